// The mech's network operations: the local player's mech in a network mission sends its state,
// timing samples and events through the network game; every other mech sends nothing.
#include "mech/mech.h"
#include "net/multiplayerGame.h"

void CMech::NetUpdate(float dt) { MpLocalMechUpdate(this, dt); }

void CMech::NetSendEvent(int code, intptr_t value) { MpSendEvent(this, code, value); }

// Only the machine's own mech comes back; the network game decides where and whether.
bool CMech::RespawnPlayer() { return this == MpLocalMech() && MpRespawnPlayer(); }

void CMech::SendCollision(CMech* other, float damage, float pushX, float pushZ) {
  if (this == MpLocalMech()) MpSendImpulse(other, damage, pushX, pushZ);
}
