/*
 * Runs a network mission on one machine: what the local mech does goes out as messages, and the
 * messages of the other machines are applied here. Most incoming ones pass through
 * MpDispatchMissionMessage, which finds the sender's CRemoteMech and picks a handler; outgoing
 * traffic starts mainly in MpLocalMechUpdate and MpSendEvent. The host counts the kills, relays
 * craters and sends results, and the others follow it. All of it shares the MpGame of the current
 * peer. MpRegisterMissionHandlers has to run before updates or events have any effect, and
 * MpEndGame finishes by unregistering, which deletes the remote mechs.
 */
#include "net/multiplayerGame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "common/appCalls.h"
#include "common/eventLog.h"
#include "common/forceFeedback.h"
#include "common/options.h"
#include "common/worldLinks.h"
#include "core/plCore.h"
#include "entity/cameraMission.h"
#include "hud/hudMessages.h"
#include "mech/mech.h"
#include "mech/mechParts.h"
#include "mech/weaponSet.h"
#include "net/multiplayerGameState.h"
#include "net/netRemote.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qError.h"
#include "qModel.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "ui/dialogState.h"
#include "world/mission.h"
#include "world/sensors.h"

MpGame gMpGames[kMpPeers];
// ApplyCrater reads a return of 0 as "crater made" and relays it only then, so a replacement put
// here has to keep that meaning.
int (*gMpCraterMaker)(const QDecCraterRequest*) = qDecMakeCraterChecked;

// The state is looked up anew by peer index on each call, so a reference belongs to the peer that
// was current when it was taken. An index out of range is clamped to the nearest valid entry.
MpGame& MpCurrentGame() { return gMpGames[std::clamp(qNetCurrentPeer(), 0, kMpPeers - 1)]; }

namespace {

constexpr uint32_t kHostRelay = 0x80;  // world effect flags: the host made the crater

// ---- bytes ----------------------------------------------------------------------------------------

uint32_t U32(const NetMsgHeader* m, int at) {
  uint32_t v;
  // Copied bytewise because fields need not lie on a 4-byte boundary: the entries of a score
  // message begin at byte 6.
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(m) + at, 4);
  return v;
}
int32_t I32(const NetMsgHeader* m, int at) { return static_cast<int32_t>(U32(m, at)); }
float F32(const NetMsgHeader* m, int at) { return std::bit_cast<float>(U32(m, at)); }
void Put(uint8_t* b, int at, uint32_t v) { std::memcpy(b + at, &v, 4); }
void PutF(uint8_t* b, int at, float v) { Put(b, at, std::bit_cast<uint32_t>(v)); }
// Type and size are written low byte first, and the size counts these four header bytes too. A
// size of 300 becomes the bytes 44 and 1.
void Header(uint8_t* b, int type, int size) {
  b[0] = static_cast<uint8_t>(type);
  b[1] = static_cast<uint8_t>(type >> 8);
  b[2] = static_cast<uint8_t>(size);
  b[3] = static_cast<uint8_t>(size >> 8);
}

// A message that is malformed or not the sender's to send: dropped, reported once per sender
// and type.
int Drop(uint32_t from, const NetMsgHeader* m, const char* why) {
  MpGame& g = MpCurrentGame();
  ++g.dropped;
  const int type = m ? m->type : -1;
  // The insert succeeds only for a sender and type not seen before, so a peer that repeats a bad
  // message raises the counter each time but the report once. The 0 returned lets a handler end
  // with "return Drop(...)".
  if (g.reported.insert({from, type}).second)
    Q_REPORT(1, "network game: message %d from player %u dropped: %s", type, from, why);
  return 0;
}

CMultiplayerRecord* Record() {
  CPilotProfile* p = GetCurrentPilot();
  return p ? p->GetMultiplayerRecord() : nullptr;
}

MultiplayerPlayer* Entry(CMultiplayerRecord* r, int32_t id) { return r ? r->players.Find(id) : nullptr; }

void ShowLine(float seconds, const char* text) {
  std::vector<std::string>& lines = MpCurrentGame().hudLines;
  // The oldest line makes room for the new one, so the kept list stays within kMpHudLinesKept.
  if (lines.size() >= kMpHudLinesKept) lines.erase(lines.begin());
  lines.emplace_back(text);
  HudMessage(seconds, text);
}
template <class... A>
void ShowMessage(float seconds, int id, const A&... args) {
  char buffer[256];
  if (qLocFormat(buffer, sizeof buffer, id, args...) > 0) ShowLine(seconds, buffer);
}

// The result is borrowed: for a remote player it points into that mech's own name and is good only
// as long as the mech lives. An id that is neither the local player's nor a known mech's gives
// "Unknown".
const char* NameOf(uint32_t id) {
  if (id && id == qNetGetLocalPlayerId() && MpCurrentGame().local) {
    const char* n = qNetGetPlayerName(id);
    return n ? n : "Unknown";
  }
  if (CRemoteMech* r = MpFindRemoteMech(id)) return r->net.name.c_str();
  return "Unknown";
}

void RefreshScores(CMultiplayerRecord* r) {
  r->UpdateScores();
  r->FillScoreRows(20, 6);
  // The score table's rows that changed go to the event log.
  for (const MultiplayerPlayer& p : r->players) {
    auto& logged = MpCurrentGame().loggedScores[p.id];
    // Only a changed pair of counts is logged. After MpStartGame clears the table, a player still
    // at 0 kills and 0 self-kills therefore produces no entry until the first change.
    if (logged == std::pair{p.kills, p.selfKills}) continue;
    logged = {p.kills, p.selfKills};
    EventLog("state", {{"score", p.name},
                       {"kills", static_cast<long long>(p.kills)},
                       {"selfKills", static_cast<long long>(p.selfKills)}});
  }
}

// ---- kills, scores, the result ----------------------------------------------------------------------

}  // namespace

// Takes over the host's score table: a 16-bit count at byte 4, then 12 bytes for each player with
// id, kills and self-kills. Two players make 6 + 24 = 30 bytes, with entries at bytes 6 and 18,
// and a size that differs from the count's is dropped.
int MpOnScores(uint32_t from, const NetMsgHeader* m) {
  if (m->size < 6) return Drop(from, m, "short");
  uint16_t n;
  std::memcpy(&n, reinterpret_cast<const uint8_t*>(m) + 4, 2);
  if (m->size != 6 + 12 * n) return Drop(from, m, "count does not match the size");
  if (!qNetIsPlayerHost(from)) return Drop(from, m, "not from the host");
  CMultiplayerRecord* r = Record();
  if (!r) return 0;
  // All entries are checked before the first one is stored, so a message with one negative count
  // leaves the table as it was.
  for (int i = 0; i < n; ++i)
    if (I32(m, 6 + 12 * i + 4) < 0 || I32(m, 6 + 12 * i + 8) < 0) return Drop(from, m, "negative count");
  // A player this machine does not list is left out (the setters answer -1).
  for (int i = 0; i < n; ++i) {
    const int32_t id = I32(m, 6 + 12 * i);
    r->SetKills(id, I32(m, 6 + 12 * i + 4));
    r->SetSelfKills(id, I32(m, 6 + 12 * i + 8));
  }
  RefreshScores(r);
  return 0;
}

namespace {

// Writes the layout MpOnScores checks, for at most the first 8 players of the record, and sends it
// to everyone.
void SendScores(CMultiplayerRecord* r) {
  const size_t n = std::min<size_t>(r->players.size(), 8);
  std::vector<uint8_t> b(6 + 12 * n);
  Header(b.data(), NETMSG_SCORES, static_cast<int>(b.size()));
  b[4] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < n; ++i) {
    Put(b.data(), static_cast<int>(6 + 12 * i), static_cast<uint32_t>(r->players[i].id));
    Put(b.data(), static_cast<int>(10 + 12 * i), static_cast<uint32_t>(r->players[i].kills));
    Put(b.data(), static_cast<int>(14 + 12 * i), static_cast<uint32_t>(r->players[i].selfKills));
  }
  qNetSend(b.data(), static_cast<uint32_t>(b.size()), true, 0);
}

// The result: state bits and the remaining time. Handled here for the host's own and for
// every result the host sends.
void ApplyResult(uint32_t bits, float remaining) {
  MpGame& g = MpCurrentGame();
  g.remaining = remaining;
  bits &= 3;
  // With no bits set the match goes on and only the clock is taken over, which is how the host's
  // regular results keep the others' remaining time in step with its own.
  if (!bits) return;
  CMultiplayerRecord* r = Record();
  // The message once: a later result (bits 3, or the host's after this machine's own) only
  // moves the end.
  if (bits != 3 && !(r && r->gameOver == 3)) {
    ShowMessage(5.0f, bits == 1 ? 2474 : 2475);
    EventLog("state", {{"match", "ended"}, {"why", bits == 1 ? "time limit" : "kill limit"}});
  }
  if (r) {
    // State 3 means the end is settled: MpLocalMechUpdate calls MpEndGame once the game time has
    // passed endTime, three seconds from here, which leaves the message on screen for a while.
    r->gameOver = 3;
    r->endTime = qTimerGameTime + 3.0f;
  }
}

}  // namespace

int MpOnGameResult(uint32_t from, const NetMsgHeader* m) {
  if (m->size != 12) return Drop(from, m, "size");
  if (!qNetIsPlayerHost(from)) return Drop(from, m, "not from the host");
  const uint32_t bits = U32(m, 4);
  const float remaining = F32(m, 8);
  if (bits & ~3u) return Drop(from, m, "unknown state bits");
  if (!std::isfinite(remaining)) return Drop(from, m, "remaining time not finite");
  ApplyResult(bits, remaining);
  return 0;
}

namespace {

// The bits come from the record's gameOver: 0 running, 1 time limit, 2 kill limit, 3 already
// ended. Only the host sends them, but each machine applies its own, so a client that sees the
// time run out ends its match without waiting for the host.
void SendResult() {
  CMultiplayerRecord* r = Record();
  if (!r) return;
  const uint32_t bits = static_cast<uint32_t>(r->gameOver) & 3;
  if (qNetIsHost()) {
    uint8_t b[12] = {};
    Header(b, NETMSG_GAME_RESULT, 12);
    Put(b, 4, bits);
    PutF(b, 8, MpCurrentGame().remaining);
    qNetSend(b, 12, true, 0);
  }
  ApplyResult(bits, MpCurrentGame().remaining);
}

// ---- timing ----------------------------------------------------------------------------------------

void SendTiming() {
  MpGame& g = MpCurrentGame();
  const uint32_t sequence = g.timingSequence++;
  // On the host, sequences 10, 20, 30 and so on also compare the settings block with its checksum.
  // This comes before a target is chosen, so it happens even with no other player present.
  if (qNetIsHost() && sequence % 10 == 0) {
    // The block stays as the lock stored it: any change ends the game.
    if (CMultiplayerRecord* r = Record()) {
      unsigned crc = 0;
      qCrc32(&crc, r->settings, sizeof r->settings);
      if (crc != r->settingsCrc) {
        // MpEndGame unregisters the handlers and deletes the remote mechs, so nothing may be sent
        // after it; MpLocalMechUpdate tests g.registered for the same reason.
        MpEndGame();
        return;
      }
    }
  }
  const uint32_t to = MpNextTimingTarget();
  if (!to) return;
  g.lastTimingTarget = to;
  CRemoteMech* r = MpFindRemoteMech(to);
  const uint32_t now = plTimeTickCount();
  uint8_t b[20] = {};
  Header(b, NETMSG_TIMING, 20);
  Put(b, 4, sequence);
  // Echoes the last sequence received from this player, and at byte 16 how long ago that was, so
  // the receiver can subtract the waiting time here from its round trip. Both are 0 as long as
  // nothing has come from that player.
  Put(b, 8, r ? r->net.timingReceivedSeq : 0);
  Put(b, 12, g.lastSendTime);
  Put(b, 16, r && r->net.timingReceivedSeq ? now - r->net.timingReceivedTick : 0);
  qNetSend(b, 20, false, to);
  if (r) {
    r->net.timingSentTick = now;
    r->net.timingSentSeq = sequence;
  }
}

// A latency is worked out only if the echo names the last sample sent to this player; an older
// echo would be paired with the wrong send tick, so it gives 0. The sequence and tick stored at
// the end feed the next sample sent back.
int OnTiming(CRemoteMech* r, uint32_t from, const NetMsgHeader* m) {
  if (m->size != 20) return Drop(from, m, "size");
  const uint32_t now = plTimeTickCount();
  const uint32_t echo = U32(m, 8);
  if (r->net.timingSentSeq && echo == r->net.timingSentSeq)
    r->net.latency = MpTimingLatency(now, r->net.timingSentTick, U32(m, 16), MpCurrentGame().lastSendTime, U32(m, 12));
  else
    r->net.latency = 0;
  r->net.timingReceivedSeq = U32(m, 4);
  r->net.timingReceivedTick = now;
  return 0;
}

// ---- pushes, motions, parts ---------------------------------------------------------------------------

int OnImpulse(CRemoteMech* r, uint32_t from, const NetMsgHeader* m) {
  if (m->size != 16) return Drop(from, m, "size");
  const float damage = F32(m, 4), dx = F32(m, 8), dz = F32(m, 12);
  if (!std::isfinite(damage) || !std::isfinite(dx) || !std::isfinite(dz) || damage < 0)
    return Drop(from, m, "values out of range");
  CMech* me = MpCurrentGame().local;
  if (!me) return 0;
  me->lastAttacker = r;
  me->SetDamageCause("collision", r);  // the other's mech ran into this one
  if (me->torso) me->torso->TakeDamage(damage, 0);
  me->velocity.x += dx;
  me->velocity.z += dz;
  return 0;
}

// Receives what MpSendEvent sends for event 23; the index has to be 1 to 8 before it is queued on
// the sender's mech.
int OnMotion(CRemoteMech* r, uint32_t from, const NetMsgHeader* m) {
  if (m->size != 8) return Drop(from, m, "size");
  const uint32_t index = U32(m, 4);
  if (index < 1 || index > 8) return Drop(from, m, "motion index");
  r->QueueMotion(static_cast<int>(index), true);
  return 0;
}

}  // namespace

// The message goes to everyone, but only the machine whose player is the victim acts on it. A
// sender can report only its own hits, and part -1, sent for a part without a positive id, passes
// the check but has no effect.
int MpOnPartDestroyed(uint32_t from, const NetMsgHeader* m) {
  if (m->size != 16) return Drop(from, m, "size");
  const int32_t attacker = I32(m, 4), victim = I32(m, 8), part = I32(m, 12);
  if (static_cast<uint32_t>(attacker) != from) return Drop(from, m, "attacker is not the sender");
  if (part != -1 && (part < 1 || part > 15)) return Drop(from, m, "part id");
  CMech* me = MpCurrentGame().local;
  if (static_cast<uint32_t>(victim) != qNetGetLocalPlayerId() || !me || part < 0) return 0;
  CMechPart* p = me->FindPart(part);
  if (!p) return 0;
  me->lastAttacker = MpFindRemoteMech(static_cast<uint32_t>(attacker));
  // The attacker's shots destroyed the part on his machine: a death that follows is his.
  me->SetDamageCause("weapon", me->lastAttacker);
  p->SetInternal(0, 0);
  return 0;
}

namespace {

// ---- chat ------------------------------------------------------------------------------------------

void ShowChat(const char* sender, bool team, const char* text) {
  // The line is built as "<sender tag> text", where the tag is localized string 2201 for the team
  // and 2202 for everyone, or empty if the string is absent.
  const char* to = qLocGetString(team ? 2201 : 2202);
  std::string line = "<";
  line += sender;
  line += " ";
  line += to ? to : "";
  line += "> ";
  line += text;
  ShowLine(5.0f, line.c_str());
}

}  // namespace

int MpShowChat(uint32_t from, const NetMsgHeader* m) {
  if (m->size < 12) return Drop(from, m, "short");
  const uint32_t flags = U32(m, 4);
  if (flags & ~1u) return Drop(from, m, "unknown flags");
  const char* text = reinterpret_cast<const char*>(m) + 8;
  const size_t room = m->size - 8u;
  // The text is used as a C string from here on, so a zero has to lie within the message or
  // reading would run past its end.
  if (!std::memchr(text, 0, room)) return Drop(from, m, "text without its end");
  const char* name = qNetGetPlayerName(from);
  ShowChat(name ? name : NameOf(from), flags & 1, text);
  return 0;
}

namespace {

// ---- craters -------------------------------------------------------------------------------------

struct CraterMessage {
  uint32_t flags;
  int32_t material;
  float position[3];
  float radius;
};

void BuildCrater(uint8_t* b, const CraterMessage& c) {
  Header(b, NETMSG_WORLD_EFFECT, 28);
  Put(b, 4, c.flags);
  Put(b, 8, static_cast<uint32_t>(c.material));
  for (int i = 0; i < 3; ++i) PutF(b, 12 + 4 * i, c.position[i]);
  PutF(b, 24, c.radius);
}

CraterMessage FromRequest(const QDecCraterRequest* r, uint32_t flags) {
  // A groundKey is the material index plus one, with 0 for none: key 5 travels as 4 and key 0 as
  // -1. ApplyCrater turns it back.
  CraterMessage c{flags, r->groundKey ? static_cast<int32_t>(r->groundKey - 1) : -1, {}, r->radius};
  std::memcpy(c.position, r->position, sizeof c.position);
  return c;
}

// On the host the crater is made first and relayed to the others only if the maker answered 0, so
// a refused request reaches nobody. Elsewhere only a relay is carried out.
void ApplyCrater(uint32_t from, const CraterMessage& c) {
  (void)from;
  QDecCraterRequest r{};
  qDecCraterDefaults(&r);
  r.groundKey = c.material >= 0 ? static_cast<uint32_t>(c.material) + 1 : 0;
  std::memcpy(r.position, c.position, sizeof r.position);
  r.radius = c.radius;
  MpGame& g = MpCurrentGame();
  if (qNetIsHost()) {
    // The flag is held around the maker so that MpCraterHook, if called from within, answers 1 and
    // does not send the same crater again.
    g.replayingCrater = true;
    const int made = gMpCraterMaker(&r);
    g.replayingCrater = false;
    if (made == 0) {
      CraterMessage relay = c;
      relay.flags = kHostRelay;
      uint8_t b[28];
      BuildCrater(b, relay);
      qNetSend(b, 28, true, 0);
    }
  } else if (c.flags & kHostRelay) {
    g.replayingCrater = true;
    gMpCraterMaker(&r);
    g.replayingCrater = false;
  }
}

}  // namespace

int MpOnCrater(uint32_t from, const NetMsgHeader* m) {
  if (m->size != 28) return Drop(from, m, "size");
  CraterMessage c{U32(m, 4), I32(m, 8), {F32(m, 12), F32(m, 16), F32(m, 20)}, F32(m, 24)};
  if (c.flags & ~kHostRelay) return Drop(from, m, "unknown flags");
  // Index -1 stands for no material; any other has to be one this machine can look up.
  if (c.material < -1 || (c.material >= 0 && !gModMatlFromIndex(c.material))) return Drop(from, m, "material index");
  for (float v : {c.position[0], c.position[1], c.position[2], c.radius})
    if (!std::isfinite(v)) return Drop(from, m, "not finite");
  if (c.radius <= 0 || c.radius > 1000) return Drop(from, m, "radius");
  // The host makes craters from its peers' requests; the others take only its relays.
  if ((c.flags & kHostRelay) && !qNetIsPlayerHost(from)) return Drop(from, m, "relay not from the host");
  // A request is meant for the host, so the other machines ignore it quietly without counting it
  // as dropped; they will get the relay if the crater is made.
  if (!(c.flags & kHostRelay) && !qNetIsHost()) return 0;
  ApplyCrater(from, c);
  return 0;
}

// Sends an existing crater as a host relay. MpDispatchMissionMessage calls it on the host for each
// feature when a new player appears.
void MpSendCrater(const QDecCraterRequest* crater) {
  if (!crater) return;
  uint8_t b[28];
  BuildCrater(b, FromRequest(crater, kHostRelay));
  qNetSend(b, 28, true, 0);
}

namespace {

// ---- activations ----------------------------------------------------------------------------------

void ActivationCallback(const QEffActivationRecord* record, uint32_t size) { MpSendActivation(record, size); }

}  // namespace

int MpOnActivation(uint32_t from, const NetMsgHeader* m) {
  if (m->size < 8) return Drop(from, m, "short");
  const uint8_t* record = reinterpret_cast<const uint8_t*>(m) + 4;
  const uint32_t size = m->size - 4u;
  // The record's first four bytes name its kind, which fixes the size. The size is compared first,
  // so the validity test and the calls below get a record of the expected length.
  if (size != qEffActivationRecordSize(U32(m, 4)) || !qEffActivationRecordValid(record, size))
    return Drop(from, m, "record");
  // A record already present is skipped. This matters because MpResendActivations sends to
  // everyone, not just to the newcomer who needs them.
  if (qEffHasActivationRecord(record, size)) return 0;
  MpGame& g = MpCurrentGame();
  // While this is set MpSendActivation returns at once, so replaying a received record does not
  // send it back out.
  g.replayingActivation = true;
  qEffProcessActivationRecord(record, size);
  g.replayingActivation = false;
  return 0;
}

namespace {

// ---- handler table ----------------------------------------------------------------------------------

constexpr int kDispatched[] = {15, 16, 17, 22, 21, 24, 18, 19, 23, 26, 25, 32, 20, 30};

int Nothing(uint32_t, const NetMsgHeader*) { return 0; }

}  // namespace

// ---- registration ------------------------------------------------------------------------------------

void MpRegisterMissionHandlers() {
  MpGame& g = MpCurrentGame();
  // A second call changes nothing, so handlers are not added twice and a running match keeps its
  // gameOver state.
  if (g.registered) return;
  for (int t : kDispatched) qNetAddHandler(t, MpDispatchMissionMessage);
  qNetAddHandler(NETMSG_PLAYER_LEFT, MpOnPlayerLeft);
  qNetAddHandler(1, Nothing);
  qNetAddHandler(NETMSG_SEND_COMPLETE, MpOnSendComplete);
  qDecSetCraterHook(MpCraterHook);
  qWepSetImpactOwnerHook(MpImpactOwner);
  g.registered = true;
  g.hostLeft = false;
  qEffSetActivationCallback(ActivationCallback, 12);
  if (CMultiplayerRecord* r = Record()) {
    r->gameOver = 0;
    r->endTime = 0;
    r->nextResultTime = 0;
  }
}

void MpUnregisterMissionHandlers() {
  MpGame& g = MpCurrentGame();
  if (!g.registered) return;
  // The same table drives adding and removing, so a type added to it is taken care of in both
  // places.
  for (int t : kDispatched) qNetRemoveHandler(t, MpDispatchMissionMessage);
  qNetRemoveHandler(NETMSG_PLAYER_LEFT, MpOnPlayerLeft);
  qNetRemoveHandler(1, Nothing);
  qNetRemoveHandler(NETMSG_SEND_COMPLETE, MpOnSendComplete);
  qDecSetCraterHook(nullptr);
  qWepSetImpactOwnerHook(nullptr);
  MpSetCraterOwner(nullptr);
  g.registered = false;
  while (!MpRemoteMechs().empty()) {
    // Each mech leaves the list first, then every reference to it is dropped, and only then is it
    // deleted. The loop takes the front again each time because detaching shortens the list.
    CRemoteMech* r = MpDetachRemoteMech(MpRemoteMechs().front()->playerId);
    ForgetEntityEverywhere(r);
    delete r;
  }
  MpDeleteRemoteMechs();  // their configurations
  qNetSetLocalPlayerData(0, nullptr);
  qEffSetActivationCallback(nullptr, 0);
  if (CForceFeedback* ff = CForceFeedback::Instance()) ff->StopAll();
  CameraForceCockpit() = false;
  g.local = nullptr;
}

void MpStartGame(CMech* local, float limit) {
  MpGame& g = MpCurrentGame();
  g.local = local;
  // Weapons of the others' mechs find this machine's mech as their target by its player id.
  if (local) local->networkId = static_cast<int32_t>(qNetGetLocalPlayerId());
  g.timeLimit = limit > 0;
  // Without a limit the clock starts at 0 and MpLocalMechUpdate counts it up; with one it starts
  // at the limit and runs down.
  g.remaining = g.timeLimit ? limit : 0;
  g.warned = false;
  g.nextTimingTime = 0;
  // Sequences start at 1 because 0 stands for "nothing sent or received yet" in the timing
  // messages.
  g.timingSequence = 1;
  g.lastTimingTarget = 0;
  g.loggedScores.clear();
  g.hudLines.clear();  // a new game's lines only
}

namespace {
// What publishing and respawning need of this machine's player: its slot and team value in the
// multiplayer record, the current mech slot's chassis, skin and configuration, the settings.
MpLocalPlayer LocalPlayerOf(const CMultiplayerRecord& r, CMech* mech) {
  const int32_t me = static_cast<int32_t>(qNetGetLocalPlayerId());
  MpLocalPlayer p;
  p.mech = mech;
  for (const MultiplayerPlayer& e : r.players)
    if (e.id == me) p.slot = e.slot;
  p.teamValue = static_cast<uint32_t>(r.GetPlayerTeam(me));
  // The chassis the mech was built of (the slot's, else the sample's or the one the
  // environment names); the slot's paint and fitting when they are of it, else the fitting the
  // mech was built with: a record without one shows the other machines no mech at all.
  p.chassis = std::max(0, mech->chassis);
  if (const CMechSlot* s = GetCurrentMechSlot(); s && s->chassisId == mech->chassis) {
    p.skin = s->skin;
    p.config = s->config;
  }
  // Reached when the current slot is of another chassis or has no configuration of its own.
  if (!p.config) p.config = mech->GetConfig();
  p.respawn = r.regen != 0;
  p.unlimitedAmmo = r.ammo != 0;
  p.cockpit = r.select != 0;
  return p;
}
}  // namespace

bool MpLaunchNetworkGame(CMech* mech) {
  CPilotProfile* pilot = GetCurrentPilot();
  CMultiplayerRecord* r = pilot ? pilot->GetMultiplayerRecord() : nullptr;
  if (!r || !mech) return false;
  const MpLocalPlayer p = LocalPlayerOf(*r, mech);
  // The room's unlimited ammunition from the first shot on, as after every respawn.
  if (mech->weaponSet) mech->weaponSet->SetInfiniteAmmo(p.unlimitedAmmo);
  const bool placed = MpPublishLocalMech(p);
  // 100 minutes is the list's "unlimited": no count-down.
  const float minutes = r->timeLimit;
  // The limit is passed on in seconds: 20 minutes become 1200, while 0 or 100 minutes become 0,
  // which MpStartGame takes as no limit.
  MpStartGame(mech, minutes > 0 && minutes < 100 ? minutes * 60.0f : 0.0f);
  return placed;
}

// Returns true only if the mech is back in play. Without the room's regen setting nothing is
// rebuilt; otherwise the mech is rebuilt, gets its player id and ammunition setting again, and is
// then placed by MpRespawnLocalMech.
bool MpRespawnPlayer() {
  CPilotProfile* pilot = GetCurrentPilot();
  CMultiplayerRecord* r = pilot ? pilot->GetMultiplayerRecord() : nullptr;
  CMech* mech = MpCurrentGame().local;
  if (!r || !mech) return false;
  if (!r->regen) {
    // The wreck stays: the camera leaves the cockpit to show it.
    r->select = 0;
    CameraForceCockpit() = false;
    GameCameraSelectMode(4);
    return false;
  }
  // The pilot's mech is built again in place (the same storage, so every pointer to the local
  // mech stays good), alive and whole.
  if (pilot->mech == mech) pilot->RebuildMech(mech->chassis);
  mech->networkId = static_cast<int32_t>(qNetGetLocalPlayerId());  // the rebuilt mech is the same player's
  MpLocalPlayer p = LocalPlayerOf(*r, mech);
  // Set on the weapon set the mech has after the rebuild, so this has to follow RebuildMech.
  if (mech->weaponSet) mech->weaponSet->SetInfiniteAmmo(p.unlimitedAmmo);
  OptionsApplyAll();
  if (!MpRespawnLocalMech(p)) return false;
  mech->SetSensorRange(mech->sensorRange);
  if (Mission().loaded && Mission().playerMech == mech) Mission().LoadMultiplayerObjectives();
  return true;
}

CMech* MpLocalMech() { return MpCurrentGame().local; }
// ---- dispatch ------------------------------------------------------------------------------------------

int MpDispatchMissionMessage(uint32_t from, const NetMsgHeader* m) {
  if (!m || m->size < 4) return 0;
  // Craters belong to the world and not to a mech, so they are handled even if the sender has no
  // remote mech here yet.
  if (m->type == NETMSG_WORLD_EFFECT) return MpOnCrater(from, m);
  CRemoteMech* r = MpFindRemoteMech(from);
  if (!r) {
    // Only a mech state brings a new player in; whatever else arrives from an unknown sender
    // before that is ignored.
    if (m->type != NETMSG_MECH_STATE) return 0;
    MpCreateRemoteMech(from);
    r = MpFindRemoteMech(from);
    if (!r) return 0;
    // The program's log says who came into the mission.
    const char* name = qNetGetPlayerName(from);
    std::printf("Remote mech: %s\n", name ? name : "Unknown");
    // The newcomer missed what happened earlier, so the host sends the activations and craters so
    // far.
    if (qNetIsHost()) {
      MpResendActivations();
      qDecForEachFeature(MpSendCrater, nullptr);
    }
    NetMechState s;
    if (NetReadMechState({reinterpret_cast<const uint8_t*>(m), m->size}, 16, &s)) {
      // The copy is put at the reported place before ApplyState runs, so its motion starts there
      // and not from wherever a new mech is created.
      r->net.motion.position = r->net.motion.received = s.position;
      r->SetPosition(&s.position);
    }
    r->net.stateTime = plTimeTickCount();
    r->ApplyState(m);
    r->NetUpdate(qTimerFrameTime);
    return 0;
  }
  switch (m->type) {
    case NETMSG_MECH_STATE: return r->ApplyState(m);
    case NETMSG_TIMING: return OnTiming(r, from, m);
    case NETMSG_GAME_RESULT: return MpOnGameResult(from, m);
    case NETMSG_RESPAWN: {
      if (m->size != 16) return Drop(from, m, "size");
      const qVec3 p{F32(m, 4), F32(m, 8), F32(m, 12)};
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return Drop(from, m, "not finite");
      return r->OnRespawn(p);
    }
    case NETMSG_KILL: return MpOnKill(from, m);
    case NETMSG_SCORES: return MpOnScores(from, m);
    // The type names do not match their handlers: NETMSG_PART_DESTROYED carries a motion index,
    // while a destroyed part arrives as NETMSG_PART_DAMAGE below.
    case NETMSG_PART_DESTROYED: return OnMotion(r, from, m);
    case NETMSG_IMPULSE: return OnImpulse(r, from, m);
    case NETMSG_ANIM_TRIGGER: return MpOnActivation(from, m);
    case NETMSG_CHAT: return MpShowChat(from, m);
    case NETMSG_PART_DAMAGE: return MpOnPartDestroyed(from, m);
    default: return 0;
  }
}

int MpOnPlayerLeft(uint32_t from, const NetMsgHeader*) {
  // The host this machine knows is still the one it last heard of (a successor announces
  // itself later): not being host with nobody left means the host has gone.
  const bool memberHere = !qNetIsHost();
  // Detached at once, so that the test for an empty list further down counts only the players who
  // remain.
  CRemoteMech* r = MpDetachRemoteMech(from);
  if (!r) return 0;
  EventLog("remote", {{"mech", r->net.name}, {"player", static_cast<long long>(from)}, {"change", "lost"}});
  ShowMessage(4.0f, 618, r->net.name.c_str());
  ForgetEntityEverywhere(r);
  // The local mech may not be among the registered entities (it is the network's own).
  if (CMech* me = MpCurrentGame().local; me && me->lastAttacker == r) me->lastAttacker = nullptr;
  delete r;
  // The host went and nobody else is left to play against: the match ends here as by its
  // rule, a few seconds after the message, and the session with it: the player goes back to
  // the menu (there is no room to go back to). While others remain, the match goes on (one
  // of them takes the host's part).
  if (memberHere && MpRemoteMechs().empty())
    if (CMultiplayerRecord* rec = Record(); rec && rec->gameOver != 3) {
      EventLog("state", {{"match", "ended"}, {"why", "host left"}});
      MpCurrentGame().hostLeft = true;
      rec->gameOver = 3;
      rec->endTime = qTimerGameTime + 3.0f;
    }
  return 0;
}

int MpOnSendComplete(uint32_t, const NetMsgHeader* m) {
  uint32_t id = 0, sendTime = 0;
  int32_t result = 0;
  NetStateClock& c = MpLocalNetState().clock;
  // Only the completion of the state message the clock is waiting for counts. Its send time is
  // kept because the timing messages carry it and MpTimingLatency needs it.
  if (qNetGetSendComplete(m, &id, &sendTime, &result) && id && id == c.pendingId) {
    c.sendComplete = true;
    MpCurrentGame().lastSendTime = sendTime;
  }
  return 0;
}

// ---- the local mech -------------------------------------------------------------------------------------

namespace {
NetMechStateIn StateOf(CMech* mech) {
  NetMechStateIn in;
  if (const qVec3* p = mech->GetWorldPosition()) in.position = *p;
  in.velocity = mech->velocity;
  in.orientation = mech->orientation;
  if (CController* c = mech->GetController()) {
    in.throttle = c->GetThrottleCommand();
    in.turn = c->GetTurn();
  }
  in.dead = !mech->alive || mech->motionState == CMech::kDead;
  in.motionState = std::clamp(mech->motionState, 0, 31);
  // Touching nothing, the mech is placed exactly where it is said to be; in contact the others
  // ease their copy toward it.
  const uint8_t* touch = mech->collision.flags;
  in.noContact = !(touch[0] || touch[1] || touch[2] || touch[3]);
  in.shutDown = mech->IsShutDown() != 0;
  in.crouched = mech->crouched != 0;
  if (CMechTorso* t = mech->torso) {
    in.torso = t->twistRotation;
    if (t->node) gwNodeGetWorldPosition(t->node, &in.torsoPosition);
  } else {
    in.torsoPosition = in.position;
  }
  // Where the weapons aim: the weapon set's point, else the cockpit reticle's; without either the
  // weapons fire along their parts (distance 0 tells the others so).
  in.aimPoint = in.torsoPosition;
  qVec3 reticle{};
  if (const qVec3* aim = mech->weaponSet ? mech->weaponSet->GetAimPoint() : nullptr)
    in.aimPoint = *aim;
  else if (mech->GetHudAimPoint(&reticle))
    in.aimPoint = reticle;
  if (SensorContact* t = mech->currentTarget)
    if (CWorldEntity* e = t->GetEntity(); e && e->AsRemoteMech()) in.target = e->AsRemoteMech()->playerId;
  // Every part's structure and armour: the damaged ones go with the message.
  for (int id = 1; id <= 8; ++id) {
    CMechPart* part = mech->GetPart(id);
    if (!part) continue;
    // Parts 7 and 8 are read at sections 1 and 2, the others at section 0. The second armour value
    // lies three further on, so part 7 uses armour 1 and 4, part 8 uses 2 and 5.
    const int section = id == 7 ? 1 : id == 8 ? 2 : 0;
    in.parts[id][0] = part->GetInternal(section);
    in.parts[id][1] = part->GetArmor(section);
    in.parts[id][2] = part->GetArmor(section + 3);
  }
  return in;
}
}  // namespace

// The per-frame driver of the local side: it moves the match clock, sends the mech's state when
// due, a timing sample every 5.1 seconds and, on the host, a result every 5 seconds, and finally
// ends the match. Calls for a mech other than the registered local one do nothing.
void MpLocalMechUpdate(CMech* mech, float dt) {
  MpGame& g = MpCurrentGame();
  if (!g.registered || !mech || mech != g.local) return;
  if (g.timeLimit)
    g.remaining = std::max(0.0f, g.remaining - dt);
  else
    g.remaining += dt;
  const float now = qTimerGameTime;
  NetStateClock& clock = MpLocalNetState().clock;
  // Due gets the means to cancel a send by its id, and Sent receives the id of the new one;
  // MpOnSendComplete compares completions with the clock's pendingId.
  if (clock.Due(now, [](uint32_t id) { return qNetCancelSend(id); })) clock.Sent(now, MpSendEvent(mech, 15, 0));
  if (now >= g.nextTimingTime) {
    MpSendEvent(mech, 16, 0);
    if (!g.registered) return;  // the settings check ended the game
    g.nextTimingTime = now + 5.1f;
  }
  if (g.timeLimit && g.remaining <= 60.0f && !g.warned) {
    g.warned = true;
    ShowMessage(4.0f, 3851);
  }
  CMultiplayerRecord* r = Record();
  if (!r) return;
  // The time limit is declared with under three seconds left. ApplyResult then allows three more,
  // so the match closes at about the moment the clock reaches zero.
  if (g.timeLimit && g.remaining < 3.0f && r->gameOver == 0) r->gameOver = 1;
  if (qNetIsHost() && now >= r->nextResultTime) {
    MpSendEvent(mech, 17, 0);
    r->nextResultTime = now + 5.0f;
  }
  // Catches an end not yet announced in this frame. ApplyResult moves gameOver on to 3, so this
  // does not repeat in the next one.
  if (r->gameOver == 1 || r->gameOver == 2) MpSendEvent(mech, 17, 0);
  if (r->gameOver == 3 && now > r->endTime) MpEndGame();
}

// The meaning of value depends on the code: an entity pointer for 19, a part pointer for 32, a
// number for 21, 22 and 23, and unused for the rest. Codes 15, 18, 21 and 22 return what
// MpLocalNetSendEvent gives; the others return 0.
uint32_t MpSendEvent(CMech* mech, int code, intptr_t value) {
  MpGame& g = MpCurrentGame();
  if (!g.registered || !mech || mech != g.local) return 0;
  switch (code) {
    case 15: return MpLocalNetSendEvent(15, 0, StateOf(mech));
    case 16: SendTiming(); return 0;
    case 17: SendResult(); return 0;
    case 18: return MpLocalNetSendEvent(18, 0, StateOf(mech));
    case 19: {
      const uint32_t me = qNetGetLocalPlayerId();
      const CWorldEntity* by = reinterpret_cast<const CWorldEntity*>(value);
      const CRemoteMech* killer = by ? const_cast<CWorldEntity*>(by)->AsRemoteMech() : nullptr;
      uint8_t b[12] = {};
      Header(b, NETMSG_KILL, 12);
      Put(b, 4, me);
      // A death not caused by a remote mech names the player as its own killer, which MpScoreKill
      // counts as a self-kill. Player 3 shot by player 7 sends 3 and 7; player 3 dying alone sends
      // 3 and 3.
      Put(b, 8, killer ? killer->playerId : me);
      qNetSend(b, 12, true, 0);
      // The sender handles its own message as well, so it shows the line, and if it is the host,
      // scores the kill by the same path as any other.
      MpOnKill(me, reinterpret_cast<const NetMsgHeader*>(b));
      return 0;
    }
    case 21:
    case 22: return MpLocalNetSendEvent(code, static_cast<uint32_t>(value), StateOf(mech));
    case 23: {
      uint8_t b[8] = {};
      Header(b, NETMSG_PART_DESTROYED, 8);
      Put(b, 4, static_cast<uint32_t>(value));
      qNetSend(b, 8, false, 0);
      return 0;
    }
    case 32: {
      const CMechPart* part = reinterpret_cast<const CMechPart*>(value);
      CMech* owner = part ? part->mech : nullptr;
      const CRemoteMech* victim = owner ? owner->AsRemoteMech() : nullptr;
      // Only parts of remote mechs are reported; the local mech's own parts already go out with
      // its state.
      if (!victim) return 0;
      uint8_t b[16] = {};
      Header(b, NETMSG_PART_DAMAGE, 16);
      Put(b, 4, qNetGetLocalPlayerId());
      Put(b, 8, victim->playerId);
      Put(b, 12, static_cast<uint32_t>(part->PartId() > 0 ? part->PartId() : -1));
      qNetSend(b, 16, false, 0);
      return 0;
    }
    default: return 0;
  }
}

// Takes the players in turn, one per sample. With players 5, 8 and 9 in the list, 8 is followed by
// 9 and 9 by 5; if the last one has left, the turn starts again at the front.
uint32_t MpNextTimingTarget() {
  const std::vector<CRemoteMech*>& list = MpRemoteMechs();
  if (list.empty()) return 0;
  const uint32_t last = MpCurrentGame().lastTimingTarget;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i]->playerId == last) return list[(i + 1) % list.size()]->playerId;
  return list.front()->playerId;
}

// Takes the other side's holding time and the difference of the two send times off the round trip,
// then halves it and converts milliseconds to seconds. With now 1000, sent at 800, held 50 and
// send times 30 and 20, 140 remain, giving 0.07. The 64-bit signed sums let a negative result be
// raised to 0 instead of wrapping.
float MpTimingLatency(uint32_t now, uint32_t sendTick, uint32_t hold, uint32_t ownLastSend, uint32_t messageSend) {
  const int64_t round =
      int64_t(now) - int64_t(sendTick) - int64_t(hold) - (int64_t(ownLastSend) - int64_t(messageSend));
  return static_cast<float>(std::max<int64_t>(0, round)) * 0.0005f;
}

// Goes only to the struck player, whose machine applies it in OnImpulse. A target that is not a
// remote mech sends nothing.
void MpSendImpulse(CMech* other, float damage, float dx, float dz) {
  const CRemoteMech* r = other ? other->AsRemoteMech() : nullptr;
  if (!r || !MpCurrentGame().registered) return;
  uint8_t b[16] = {};
  Header(b, NETMSG_IMPULSE, 16);
  PutF(b, 4, damage);
  PutF(b, 8, dx);
  PutF(b, 12, dz);
  qNetSend(b, 16, false, r->playerId);
}

void MpSendChat(const char* text, bool toEveryone) {
  if (!text) return;
  // The message's size is a 16-bit field: longer lines are cut.
  const size_t length = std::min<size_t>(std::strlen(text), 1000);
  // Four header bytes, four flag bytes and the text, followed by at least four zeros that give the
  // text the end MpShowChat insists on. A line of 5000 characters is cut to 1000 and makes 1012
  // bytes.
  std::vector<uint8_t> b(length + 12, 0);
  Header(b.data(), NETMSG_CHAT, static_cast<int>(b.size()));
  uint32_t to = 0;
  if (!toEveryone) {
    // Flag 1 marks a team line for the receiver, and the team id becomes the address; for a line
    // to everyone both stay 0.
    Put(b.data(), 4, 1);
    if (const MultiplayerPlayer* p = Entry(Record(), static_cast<int32_t>(qNetGetLocalPlayerId())))
      to = static_cast<uint32_t>(p->team);
  }
  std::memcpy(b.data() + 8, text, length);
  if (qNetIsActive()) qNetSend(b.data(), static_cast<uint32_t>(b.size()), false, to);
  const char* me = qNetGetPlayerName(qNetGetLocalPlayerId());
  // Shown from the message buffer, so the player sees the line as cut, and sees it even when no
  // network session is active.
  ShowChat(me ? me : "Unknown", !toEveryone, reinterpret_cast<const char*>(b.data() + 8));
}

// ---- kills and the end --------------------------------------------------------------------------------------

int MpOnKill(uint32_t from, const NetMsgHeader* m) {
  if (m->size != 12) return Drop(from, m, "size");
  const int32_t victim = I32(m, 4), killer = I32(m, 8);
  // Each machine reports only its own mech's death.
  if (static_cast<uint32_t>(victim) != from) return Drop(from, m, "victim is not the sender");
  if (victim == killer)
    ShowMessage(5.0f, 3850, NameOf(static_cast<uint32_t>(victim)));
  else
    ShowMessage(5.0f, 3849, NameOf(static_cast<uint32_t>(victim)), NameOf(static_cast<uint32_t>(killer)));
  // The message appears on each machine that gets it, but only the host counts; the others wait
  // for its score table.
  if (qNetIsHost()) MpScoreKill(victim, killer);
  return 0;
}

// Kills of a teammate and by a killer not in the record add nothing, yet the table is still
// refreshed and sent. A self-kill goes to the victim's own count and never triggers the kill
// limit.
void MpScoreKill(int32_t victim, int32_t killer) {
  CMultiplayerRecord* r = Record();
  if (!r || !qNetIsHost()) return;
  if (victim == killer) {
    r->AddSelfKills(victim, 1);
  } else if (r->GetPlayerTeam(victim) != r->GetPlayerTeam(killer) && Entry(r, killer)) {
    r->AddKills(killer, 1);
    // A limit of 0 or less is no limit (a settings block without a selection carries 0).
    if (r->killLimit > 0 && r->GetScore(killer) >= r->killLimit && r->gameOver == 0) {
      r->gameOver = 2;
      // Makes the host's next result due at once, so the others learn of the end without waiting
      // out the five seconds.
      r->nextResultTime = qTimerGameTime;
    }
  }
  RefreshScores(r);
  SendScores(r);
}

// The order matters: the match's counts go into the career totals before the pilot file is
// written, and unregistering comes last because it removes the remote mechs and the local mech's
// link.
void MpEndGame() {
  MpGame& g = MpCurrentGame();
  ++g.ends;
  if (CMultiplayerRecord* r = Record()) {
    const int32_t me = static_cast<int32_t>(qNetGetLocalPlayerId());
    if (const MultiplayerPlayer* p = Entry(r, me)) {
      r->careerKills += p->kills;
      r->careerSelfKills += p->selfKills;
    }
  }
  CPilotProfile* pilot = GetCurrentPilot();
  const bool saved = pilot && pilot->SaveFile();
  if (CMultiplayerRecord* r = Record())
    std::printf("Network game over: career kills %d, self-kills %d, pilot file %s\n", r->careerKills,
                r->careerSelfKills, saved ? "saved" : "not saved");
  // The hostLeft mark is read and cleared in one step, so it affects this exit and not that of a
  // later match.
  SwitchFadeToMultiplayerExit(std::exchange(g.hostLeft, false));
  MpUnregisterMissionHandlers();
}

// ---- craters and activations ------------------------------------------------------------------------

int MpCraterHook(const QDecCraterRequest* request) {
  MpGame& g = MpCurrentGame();
  if (!request) return 0;
  if (g.replayingCrater) return 1;
  // Craters of other mechs' shots are left to the machines that own those mechs; otherwise each
  // machine would report the same hit.
  if (!g.local || g.craterOwner != g.local) return 0;
  uint8_t b[28];
  const CraterMessage c = FromRequest(request, 0);
  // The host makes the crater itself and relays it. A client only asks and answers 0; its crater
  // appears when the host's relay arrives.
  if (qNetIsHost()) {
    ApplyCrater(qNetGetLocalPlayerId(), c);
  } else {
    BuildCrater(b, c);
    qNetSend(b, 28, true, 0);
  }
  return 0;
}

void MpSetCraterOwner(const CMech* owner) { MpCurrentGame().craterOwner = owner; }

// Sets the owner that MpCraterHook compares with the local mech, so it has to run before the
// crater of the same impact is requested.
void MpImpactOwner(gw_node* owner) {
  MpGame& g = MpCurrentGame();
  // Only whether the shot is this machine's own mech's matters to the crater hook.
  MpSetCraterOwner(g.local && owner && owner == g.local->GetNode() ? g.local : nullptr);
}

void MpResendActivations() {
  for (int i = 0; i < qEffActivationRecordCount(); ++i)
    if (const QEffActivationRecord* a = qEffGetActivationRecord(i)) {
      uint32_t kind;
      // The kind at the start of the record decides how many bytes of it are sent.
      std::memcpy(&kind, a->bytes, 4);
      MpSendActivation(a, qEffActivationRecordSize(kind));
    }
}

void MpSendActivation(const QEffActivationRecord* record, uint32_t size) {
  // Records being replayed are held back here, and a size beyond the buffer's room is refused
  // before anything is copied.
  if (!record || MpCurrentGame().replayingActivation || size > QEFF_RECORD_BYTES) return;
  uint8_t b[4 + QEFF_RECORD_BYTES];
  Header(b, NETMSG_ANIM_TRIGGER, static_cast<int>(4 + size));
  std::memcpy(b + 4, record->bytes, size);
  qNetSend(b, 4 + size, true, 0);
}

// ---- what the player sees ----------------------------------------------------------------------------

int MpDroppedCount() { return MpCurrentGame().dropped; }
