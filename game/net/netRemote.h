// Network missions on the game side: the local mech's state messages and events, remote mechs
// made from the records their owners publish, their state messages and motion, spawn points
// and respawning. The records sit behind the network layer's current-peer switch, so several
// machines can play in one process (tests, benchmarks).
//
// - netRemote.cpp: per machine (the network layer's peer switch), the remote mechs made from
//   published records (version 28 and a configuration that unpacks and is valid, else none and the
//   next state message tries again; team mask by TeamMasksFromCode): with the chassis models loaded
//   a whole mech of the owner's chassis, configuration and skin in the mission's world (seen,
//   sensed and targeted as any mech, named by its owner), else only the record. Their state
//   messages (CRemoteMech::ApplyState: throttle and turn to the controller, the torso's rotation,
//   the weapons' aim point and target, fire records fired, part records set, crouch and shutdown;
//   a dead mech takes only part records, a torso at 0 collapses it) and motion
//   (CRemoteMech::NetUpdate), respawn messages (a dead mech is rebuilt in place, whole), the local mech's events and
//   state sending (MpLocalNetSendEvent, MpLocalNetUpdate: what CMech::NetSendEvent and CMech::NetUpdate do),
//   MpPublishLocalMech, MpRespawnLocalMech (the spawn record farthest from the remote mechs) and
//   the mission's handlers of remote mechs (MpRegisterRemoteHandlers). A remote mech is a
//   CRemoteMech (a CMech, mech/mech.h); the network fields (RemoteMechNet) hold what the messages
//   said.
//
// - netSpawn.cpp: the spawn records "remote_%d" of the mission's AI vehicle definitions
//   (MpLoadSpawnRecord; records a test sets come first). MpLaunchNetworkGame (the mission launch's
//   network step) publishes the mech, places it at its slot's record and starts the game clock; the
//   Load state registers the mission's handlers before the launch. The weapons engine names each
//   impact's shooter (qWepSetImpactOwnerHook), which sets the crater owner.
#pragma once

#include <cstdint>
#include <vector>

#include "mech/mech.h"
#include "net/netMechState.h"

class CMechConfig;

// What publishing and respawning need of the player's mission data.
struct MpLocalPlayer {
  CMech* mech = nullptr;
  int slot = 1;  // the player's slot in the multiplayer record (1-8)
  uint32_t teamValue = 0;
  int chassis = 0;
  int skin = 0;
  bool respawn = true;
  bool unlimitedAmmo = false;
  bool cockpit = false;  // the room's camera setting: the mission is played from the cockpit
  const CMechConfig* config = nullptr;
};

// A spawn record: the AI vehicle definition "remote_%d" (position and yaw).
struct MpSpawnRecord {
  qVec3 position{};
  float yaw = 0;
};
// Loads the spawn record of that name ("remote_<n>") from the records set in place of the
// mission's (netSpawnRecords.h), else from the mission's AI vehicle definitions; false when
// there is none.
bool MpLoadSpawnRecord(const char* name, MpSpawnRecord* out);

// Publishes the local mech (header, team value, configuration) and places it at its spawn
// point; false when no spawn record exists.
bool MpPublishLocalMech(const MpLocalPlayer& player);
// Creates the player's remote mech from its published record: -1 when the record is 8 bytes
// or less, 0 otherwise (with or without a mech).
int MpCreateRemoteMech(uint32_t playerId);
// Places the local mech again after its death at the spawn point farthest from the remote
// mechs; false when respawning is off.
bool MpRespawnLocalMech(const MpLocalPlayer& player);
float MpNearestRemoteDistance(const qVec3& point);
CRemoteMech* MpFindRemoteMech(uint32_t playerId);
void MpDeleteRemoteMechs();
// Takes the player's remote mech out of the list (the caller deletes it); null without one.
CRemoteMech* MpDetachRemoteMech(uint32_t playerId);
// The remote mechs' handlers of the mission (state 15, respawn 18, a player leaving 6, send
// completions 14).
void MpRegisterRemoteHandlers();
void MpUnregisterRemoteHandlers();

// ---- the local mech's network use (what CMech::NetUpdate and CMech::NetSendEvent do) ----

// Every frame of a network mission: sends the state message when it is due.
void MpLocalNetUpdate(float gameTime, const NetMechStateIn& state);
// Codes: 15 state message (its message id), 18 respawn at state.position, 21 part id damaged,
// 22 a weapon fired (value: weapon index | mode << 4 | has target << 6); others nothing.
uint32_t MpLocalNetSendEvent(int code, uint32_t value, const NetMechStateIn& state);
