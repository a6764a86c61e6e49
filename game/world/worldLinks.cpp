// What the options hand the player's mech, the game camera and the mission: each value is kept,
// and passed on where its owner takes it.
#include "common/worldLinks.h"

#include "common/worldState.h"
#include "entity/gameCamera.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "mech/playerController.h"
#include "world/mission.h"

WorldLinkValues& WorldLinksGet() {
  static WorldLinkValues links;
  return links;
}

// The options screen reached from the pause screen sets it in the middle of a mission: the
// mech in play takes it at once, as a new one takes it when it is made.
void PlayerMechSetInvulnerable(bool on) {
  WorldLinksGet().invulnerable = on;
  CWorldEntity* player = GetPlayerMech();
  if (CMech* mech = player ? player->AsMech() : nullptr) mech->invincible = on ? 1 : 0;
}
void PlayerMechSetInfiniteAmmo(bool on) {
  WorldLinksGet().infiniteAmmo = on;
  CWorldEntity* player = GetPlayerMech();
  if (CMech* mech = player ? player->AsMech() : nullptr) mech->SetInfiniteAmmo(on);
}
void PlayerMechSetTorsoAutoReturn(bool on) { WorldLinksGet().torsoAutoReturn = on; }
// Off (the constant-throttle option on): a throttle key released leaves the throttle where it
// stood. The run's one player controller takes it at once; PlayerMechCreate hands it to the
// controller when that is made after the options were applied.
void PlayerMechSetThrottleReturn(bool on) {
  WorldLinksGet().throttleReturn = on;
  if (CPlayerMechController* c = CPlayerMechController::Existing()) c->throttleSpringsBack = on ? 1 : 0;
}
void PlayerMechSetControlFlags(int flags) {
  WorldLinksGet().controlFlags = flags;
  CWorldEntity* player = GetPlayerMech();
  if (CMech* mech = player ? player->AsMech() : nullptr) mech->SetControlFlags(static_cast<uint32_t>(flags));
}
void MechSetDetailFactor(float factor) { WorldLinksGet().detailFactor = factor; }
void MechSetLodScale(float scale) { CMechData::SetLodScale(scale); }
// The mission's cheat flag: the result screens read it as "assisted".
void MissionSetAssisted() {
  WorldLinksGet().assisted = true;
  Mission().cheat = true;
}
void GameCameraSelectMode(int mode) {
  WorldLinksGet().previousCameraMode = WorldLinksGet().cameraMode;
  WorldLinksGet().cameraMode = mode;
  // The game camera takes the mode when the vehicle it follows has one of that id.
  if (CGameCamera* camera = CGameCamera::Get()) camera->SelectMode(mode);
}
int GameCameraModeId() { return WorldLinksGet().cameraMode; }
int GameCameraPreviousModeId() { return WorldLinksGet().previousCameraMode; }
void EffectsSetDetail(int detail) { WorldLinksGet().effectDetail = detail; }
