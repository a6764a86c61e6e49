// Stand-ins for the player's mech, the game camera and the world until those parts of the
// game exist: each keeps the value it is given.
#include "common/worldLinks.h"

#include "common/worldLeast.h"
#include "entity/gameCamera.h"
#include "mech/mech.h"
#include "world/mission.h"

LeastLinks& LeastLinksGet() {
  static LeastLinks links;
  return links;
}

// The options screen reached from the pause screen sets it in the middle of a mission: the
// mech in play takes it at once, as a new one takes it when it is made.
void PlayerMechSetInvulnerable(bool on) {
  LeastLinksGet().invulnerable = on;
  CWorldEntity* player = GetPlayerMech();
  if (CMech* mech = player ? player->AsMech() : nullptr) mech->invincible = on ? 1 : 0;
}
void PlayerMechSetInfiniteAmmo(bool on) {
  LeastLinksGet().infiniteAmmo = on;
  CWorldEntity* player = GetPlayerMech();
  if (CMech* mech = player ? player->AsMech() : nullptr) mech->SetInfiniteAmmo(on);
}
void PlayerMechSetTorsoAutoReturn(bool on) { LeastLinksGet().torsoAutoReturn = on; }
void PlayerMechSetThrottleReturn(bool on) { LeastLinksGet().throttleReturn = on; }
void PlayerMechSetControlFlags(int flags) {
  LeastLinksGet().controlFlags = flags;
  CWorldEntity* player = GetPlayerMech();
  if (CMech* mech = player ? player->AsMech() : nullptr) mech->SetControlFlags(static_cast<uint32_t>(flags));
}
void MechSetDetailFactor(float factor) { LeastLinksGet().detailFactor = factor; }
// The mission's cheat flag: the result screens read it as "assisted".
void MissionSetAssisted() {
  LeastLinksGet().assisted = true;
  Mission().cheat = true;
}
void GameCameraSelectMode(int mode) {
  LeastLinksGet().previousCameraMode = LeastLinksGet().cameraMode;
  LeastLinksGet().cameraMode = mode;
  // The game camera takes the mode when the vehicle it follows has one of that id.
  if (CGameCamera* camera = CGameCamera::Get()) camera->SelectMode(mode);
}
int GameCameraModeId() { return LeastLinksGet().cameraMode; }
int GameCameraPreviousModeId() { return LeastLinksGet().previousCameraMode; }
void EffectsSetDetail(int detail) { LeastLinksGet().effectDetail = detail; }
