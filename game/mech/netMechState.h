// The mech state message (type 15): what a machine says of its own mech several times a
// second, how it is read back with every field bounded, the send interval that adapts to the
// link, and the motion of a remote mech between messages. Also the spawn ring, the team mask
// and the published mech record.
//
// - netMechState.cpp: the state message (type 15) built field by field (velocity x 127 toward zero
//   and held within 16 bits, throttle and turn clamped, parts x 255, part bits 0 and 9 as all-zero
//   records, the sender's order stamp in the spare bytes 22-23) and read back bounded (size
//   60 + f + 4 d of its flags, finite floats, fire records naming a weapon of the set); the
//   adaptive interval (NetStateClock: 0.05 s, a send still pending when the next is due is
//   cancelled and the interval grows by 0.05 up to 0.25, a completed one shrinks it by 0.001);
//   the motion between messages (NetRemoteMotion, with the float-pattern exponential
//   NetFastExp); MpSpawnOffset (slot 8 at (-10, +10)); the published record (MpEncodeRecord,
//   MpDecodeRecord).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "qMath.h"

inline constexpr uint16_t kNetVersion = 28;
inline constexpr int kStateFixedSize = 60;

// ---- the state message ----------------------------------------------------------------------------

struct NetFireRecord {
  uint8_t weapon;  // index in the weapon set (0-15)
  uint8_t mode;    // the weapon set's fire mode (0-3)
  bool hasTarget;
};

// What the sender reads off its mech.
struct NetMechStateIn {
  qVec3 position{}, velocity{};
  qQuat orientation{1, 0, 0, 0}, torso{1, 0, 0, 0};
  float throttle = 0, turn = 0;
  qVec3 aimPoint{}, torsoPosition{};
  uint32_t target = 0;  // the player id of a remote-mech target
  bool noContact = false, dead = false, gait = false, flagBit2 = false, shutDown = false, boost = false,
       flagByte = false, effectTimer = false, auxiliary = false, crouched = false;
  int motionState = 0;   // 0-31
  int cannedMotion = 0;  // 0-15
  // The message's place in its sender's sequence (bytes 22-23), counting up from 1 and wrapping
  // past 0; 0 leaves the message without a place (its receiver applies it as it comes).
  uint16_t order = 0;
  std::vector<NetFireRecord> fires;
  uint32_t damagedParts = 0;  // bit n: part n
  // Per part id 1-8: structure, armour of section s, armour of section s + 3 (0..1).
  float parts[9][3] = {};
};

// The message's bytes: 60, or 60 + f + 4 d with fire and part records.
std::vector<uint8_t> NetBuildMechState(const NetMechStateIn& in);

struct NetPartRecord {
  uint8_t part, structure, armour, armourBack;
};
// Whether order stamp a was sent after b (both nonzero, within half the 16-bit range of each
// other).
inline bool NetOrderAfter(uint16_t a, uint16_t b) { return static_cast<int16_t>(a - b) > 0; }
// A received message, read field by field.
struct NetMechState {
  qVec3 position;
  int16_t velocity[3];
  float heading;
  float torso[2];
  int8_t throttle, turn;
  float aim[2];
  float aimDistance;
  uint32_t target;
  uint32_t flags;
  uint16_t order = 0;  // 0: the sender gave none
  std::vector<NetFireRecord> fires;
  std::vector<NetPartRecord> parts;
  int MotionState() const { return (flags >> 2) & 31; }
  bool Dead() const { return flags & 2; }
};
// Reads a state message that came from a peer: the size must be 60 + f + 4 d of its flags,
// every float finite, every weapon index below weaponCount. False (nothing to apply) otherwise.
bool NetReadMechState(std::span<const uint8_t> bytes, int weaponCount, NetMechState* out);

// ---- the send interval ------------------------------------------------------------------------------

// Time between state messages: 0.05 s on a clean link; a send still pending when the next is
// due is cancelled and the interval grows by 0.05 (at most 0.25); a completed one shrinks it
// by 0.001.
struct NetStateClock {
  float interval = 0.05f;
  float nextStateTime = 0;
  uint32_t pendingId = 0;
  bool sendComplete = true;
  // Whether a state message is due; cancel is called with the pending id to take it back.
  bool Due(float gameTime, int32_t (*cancel)(uint32_t));
  // After sending: the message id the send answered.
  void Sent(float gameTime, uint32_t messageId);
};

// ---- remote motion ---------------------------------------------------------------------------------

// e^x through the float bit pattern 0x3F800000 + trunc(x * 12102200) (for the small negative
// exponents of the motion).
float NetFastExp(float x);

struct NetRemoteMotion {
  qVec3 position{};  // where the mech is shown
  qQuat orientation{1, 0, 0, 0};
  qVec3 received{};           // the received position, moved on by the velocity
  qVec3 velocity{};           // the received velocity / 127, decaying
  qQuat heading{1, 0, 0, 0};  // (cos h, 0, sin h, 0)
  uint32_t flags = 0;         // of the last state message
  // One frame: exact with flag bit 0, eased otherwise, nothing when dead (bit 1).
  void Step(float dt);
  // Takes a state message's motion fields.
  void Take(const NetMechState& s);
};

// What a remote mech keeps of its owner's messages.
class CMechConfig;
struct RemoteMechNet {
  int chassis = 0, skin = 0;
  const CMechConfig* config = nullptr;  // the decoded configuration (kept by the network side)
  uint8_t lastState[kStateFixedSize] = {};
  float latency = 0;       // one-way latency estimate (milliseconds x 0.0005)
  uint32_t stateTime = 0;  // tick count of the last applied state message
  qQuat previousAim{1, 0, 0, 0};
  qVec3 aimPoint{};
  qQuat torso{1, 0, 0, 0};
  float throttle = 0, turn = 0, auxiliary = 0;
  uint32_t target = 0;
  int motionState = 0;
  bool collapsed = false;  // the body's death on this machine is told (once until the respawn)
  // Tick count of the owner's first word of its mech's death, or of the first message of the
  // living mech that found the copy already felled (0: alive).
  uint32_t deadSince = 0;
  // Order stamps: of the newest message applied, and of the newest one applied before the
  // last respawn (it and those before it are of a life that has ended; 0: none). While a
  // respawn waits for its first living message, a message that says the mech is dead was sent
  // before the respawn and overtaken by it.
  uint16_t lastOrder = 0, lifeOrder = 0;
  bool awaitingLife = false;
  bool boost = false, crouched = false, effectTimer = false, flagByte = false, flagBit2 = false;
  // Per part id: structure, armour of section s, of section s + 3 (whole until a record says).
  float parts[9][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1},
                       {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  // The last fire records taken, oldest first (with their mode): at most kNetFiredKept, so that
  // a long match does not pile them up.
  static constexpr size_t kNetFiredKept = 128;
  std::vector<NetFireRecord> fired;
  NetRemoteMotion motion;
  // The owner's name when the mech was made.
  std::string name;
  // Timing samples: the last one sent to the owner (tick, sequence number) and the last one
  // received from it.
  uint32_t timingSentTick = 0, timingSentSeq = 0;
  uint32_t timingReceivedTick = 0, timingReceivedSeq = 0;
};

// ---- spawn, teams and the published record -------------------------------------------------------------

// The spawn point moved onto a ring of 10 units by slot (1-8; 0 and 8 at (-10, +10)).
qVec3 MpSpawnOffset(const qVec3& position, int slot);

struct MpPublishedRecord {
  uint16_t version = kNetVersion;
  uint8_t chassis = 0;
  uint8_t skin = 0;  // 0-15
  uint32_t teamValue = 0;
  std::vector<uint8_t> configuration;  // the mech configuration blob
};
std::vector<uint8_t> MpEncodeRecord(const MpPublishedRecord& r);
// False for 8 bytes or less, a header with bits 24-27 set, or a blob whose length (the low 16
// bits of its first word) is not the bytes that follow.
bool MpDecodeRecord(std::span<const uint8_t> bytes, MpPublishedRecord* out);

// ---- what the HUD and the mission launch ask of the network game ----------------------------------
// Defined by the network room (net/netRemote.cpp, net/multiplayerGame.cpp, net/netSpawn.cpp).

class CMech;
class CRemoteMech;

// The local mech's network use (what CMech::NetUpdate and CMech::NetSendEvent do).
struct MpLocalNet {
  NetStateClock clock;
  float nextTimingTime = 0;
  std::vector<NetFireRecord> fires;
  uint32_t damagedParts = 0;
  uint32_t sentStates = 0;
  uint16_t order = 0;  // the last state message's order stamp
};
MpLocalNet& MpLocalNetState();
// The remote mechs of this machine.
const std::vector<CRemoteMech*>& MpRemoteMechs();
// Messages dropped as malformed or not allowed from their sender.
int MpDroppedCount();
// The mission launch of a network game: publishes the player's mech (the current pilot's mech
// slot, its slot and team value in the multiplayer record), places it at its spawn record and
// starts the game clock from the record's time limit (100 minutes: none). False when the mech
// keeps the mission's start position (no spawn record) or there is no multiplayer record.
bool MpLaunchNetworkGame(CMech* localMech);
