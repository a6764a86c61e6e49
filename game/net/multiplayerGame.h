// The network game inside a mission: the handlers of the in-mission messages and their
// dispatcher, the timing samples behind the latency estimate, kills and the score table, the
// end of the game, collision pushes, craters, effect activations, canned motions, destroyed
// parts, chat and players who leave. Only the host scores kills, sends the score table and the
// result, makes craters for everyone and checks the settings block; what it sends is accepted
// only from the transport's host. Every record here sits behind the network layer's
// current-peer switch, so several machines can play in one process (tests, the fuzzer).
//
// - multiplayerGame.cpp: the network game inside a mission, per machine like the remote mechs:
//   MpRegisterMissionHandlers puts one dispatcher (MpDispatchMissionMessage) on the in-mission
//   types, the crater hook and the activation callback; kills (each machine reports only its own
//   mech's death: a kill is taken only with victim = sender), the host's scoring and score table,
//   the result and the end of the game (MpEndGame: career totals, pilot file, Multi-Exit), timing
//   samples and latency (signed, never below 0), pushes, craters (made by the host, relayed with
//   bit 7), activations (a recorded one is not replayed), canned motions, part damage, chat
//   (MpSendChat) and leaving players. Results, score tables and crater relays are accepted only
//   from the transport's host (qNetIsPlayerHost); the result and the table go guaranteed; every
//   message is checked against its size, counts and values, and a dropped one is reported once per
//   sender and type. The records are kept per machine of the network layer (multiplayerGameState.h);
//   the mission clock of the game is kept here per machine (MpStartGame). mechNet.cpp
//   hangs CMech::NetUpdate, NetSendEvent and SendCollision on it (only the machine's local mech
//   sends), and CMech::RespawnPlayer: once the local mech's wreck has faded the dead list calls
//   MpRespawnPlayer (the pilot rebuilds the mech in place, it stands at the spawn point farthest
//   from the others and the others are told; without the respawn setting the wreck stays and the
//   camera leaves it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mech/netMechState.h"
#include "qDEClient.h"
#include "qEffect.h"
#include "qNetwork.h"

class CMech;
struct gw_node;
class CRemoteMech;
class CMultiplayerRecord;
class CPilotProfile;

// ---- registration -------------------------------------------------------------------------------

// Registers the mission's handlers, the crater hook and the activation callback, and resets
// the record's game-over state; nothing when registered already.
void MpRegisterMissionHandlers();
// Removes them, deletes every remote mech (each forgotten by every entity first) and clears
// the published data; nothing when not registered.
void MpUnregisterMissionHandlers();

// The start of a network mission: the local player's mech and the mission clock (a time limit
// in seconds, 0 for none: the clock then counts up).
void MpStartGame(CMech* localMech, float timeLimitSeconds);
CMech* MpLocalMech();
// The local mech's wreck has faded: without the respawn setting the camera setting goes, the
// camera takes mode 4 and the result is false (the wreck stays). Otherwise the pilot rebuilds
// the mech (same chassis), its team, ammunition and options are set again, it stands at the
// spawn point farthest from the remote mechs, the others are told, and the mission's network
// objectives are read again: true.
bool MpRespawnPlayer();

// ---- handlers ------------------------------------------------------------------------------------

int MpDispatchMissionMessage(uint32_t from, const NetMsgHeader* message);
int MpOnPlayerLeft(uint32_t from, const NetMsgHeader* message);
int MpOnSendComplete(uint32_t from, const NetMsgHeader* message);

// ---- what the local mech sends --------------------------------------------------------------------

// The local mech's frame in a network mission: state message, timing sample every 5.1 s, the
// one-minute warning, the time limit, the host's result messages and the end of the game.
void MpLocalMechUpdate(CMech* mech, float dt);
// The codes of the mission's messages: 16 timing, 17 result, 19 kill (value: the destroyer or
// null), 23 canned motion (value: its index), 32 destroyed part of a remote mech (value: the
// part). The others go to the state message's sender. The message id of a state message, else 0.
uint32_t MpSendEvent(CMech* mech, int code, intptr_t value);
// The player to send the next timing sample to: the one after the last in the remote-mech
// list, wrapping; 0 without remote mechs.
uint32_t MpNextTimingTarget();
// One-way latency of a timing echo (all in ms, scaled by 0.0005): never below 0.
float MpTimingLatency(uint32_t now, uint32_t sendTick, uint32_t holdTime, uint32_t ownLastSend,
                      uint32_t messageSendTime);
// The local mech hit the other one (a remote mech): its owner takes the damage and the push.
void MpSendImpulse(CMech* other, float damage, float dx, float dz);
// Sends a chat line (to everyone, or to the player's team) and shows it here.
void MpSendChat(const char* text, bool toEveryone);

// ---- kills, scores and the end ---------------------------------------------------------------------

int MpOnKill(uint32_t from, const NetMsgHeader* message);
// The host's score table (type 20): each listed player's kills and self-kills taken, the
// totals recomputed; from anyone but the host, or malformed, it is dropped.
int MpOnScores(uint32_t from, const NetMsgHeader* message);
// The host's result (type 17): the remaining time, and with state bits 1 or 2 the end of the
// game 3 seconds on (the message shown once).
int MpOnGameResult(uint32_t from, const NetMsgHeader* message);
// A part of this machine's mech destroyed by another player (type 32): only on the victim's
// machine, the attacker becomes the mech's last attacker.
int MpOnPartDestroyed(uint32_t from, const NetMsgHeader* message);
// A chat line (type 30) shown on the HUD: "<sender to-whom> text" for 5 seconds.
int MpShowChat(uint32_t from, const NetMsgHeader* message);
// Host only: scores a kill and sends the score table.
void MpScoreKill(int32_t victim, int32_t killer);
// Ends the game: career totals, the pilot file, the fade to the Multi-Exit state, the
// handlers go.
void MpEndGame();

// ---- craters and activations --------------------------------------------------------------------

// The deformable-terrain client's hook: 0 refuses the request.
int MpCraterHook(const QDecCraterRequest* request);
// Who fired the weapon whose impact asks for a crater next (the weapon sets it before the
// impact; null for none).
void MpSetCraterOwner(const CMech* owner);
// The weapons engine's word before each impact: sets the crater owner to this machine's mech
// when the shot is its own, else to none.
void MpImpactOwner(gw_node* owner);
// A crater message (type 25): the host makes the crater and relays it to all (bit 7); the
// others make only the host's relays.
int MpOnCrater(uint32_t from, const NetMsgHeader* message);
// Host: an existing crater sent to all as the host's relay (a new remote mech sees it).
void MpSendCrater(const QDecCraterRequest* crater);
// Host: every recorded effect activation sent again (a new remote mech).
void MpResendActivations();
void MpSendActivation(const QEffActivationRecord* record, uint32_t size);
// An effect activation (type 26) replayed here unless it is recorded already.
int MpOnActivation(uint32_t from, const NetMsgHeader* message);

// ---- what the player sees (per machine) ---------------------------------------------------------------
