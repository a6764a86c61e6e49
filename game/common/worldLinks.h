// What the options and the application hand to parts of the game built elsewhere: the
// player's mech, the mechs' detail, the game camera, the mission's assisted mark and the
// effect detail (defined in world/worldLinks.cpp, which passes the control flags, the infinite
// ammunition and the camera mode on to the player's mech and the game camera and keeps every
// value in WorldLinkValues). The CD music volume and the screenshot key are the shell's
// (shellUtil.h).
#pragma once

void PlayerMechSetInvulnerable(bool on);
void PlayerMechSetInfiniteAmmo(bool on);
void PlayerMechSetTorsoAutoReturn(bool on);
void PlayerMechSetThrottleReturn(bool on);
// The player mech's control flags: 6 with the joystick, 3 without.
void PlayerMechSetControlFlags(int flags);
void MechSetDetailFactor(float factor);
// The distances at which every chassis switches its model's detail, scaled.
void MechSetLodScale(float scale);
void MissionSetAssisted();
// The current mode becomes the previous one.
void GameCameraSelectMode(int mode);
// The camera's current and previous mode ids (-1: none).
int GameCameraModeId();
int GameCameraPreviousModeId();
void EffectsSetDetail(int detail);
#include "common/shellUtil.h"

// The values last given (the HUD reads the assisted mark).
struct WorldLinkValues {
  bool invulnerable = false, infiniteAmmo = false, torsoAutoReturn = false, throttleReturn = true;
  int controlFlags = 0;
  float detailFactor = 1.0f;
  bool assisted = false;
  int cameraMode = -1, previousCameraMode = -1;
  int effectDetail = 0;
};
WorldLinkValues& WorldLinksGet();
