// A mech's camera modes: the tether chasing the mech, the cockpit view riding on the torso
// (attach) and the area view. So far the modes carry their settings and read them from the
// chassis definition; their behaviour comes with the player's camera code.
#pragma once

#include "gameCamera.h"

struct qRdrValue;

class CMechTetherCamera : public CCameraMode {
 public:
  explicit CMechTetherCamera(int32_t modeId) : CCameraMode(modeId), defaultDistance(distance) {}
  CMechTetherCamera* AsMechCamera() override { return this; }
  // Overrides the settings the list gives ("dist", "dist_vary_factor", "dist_vary",
  // "dist_factor", "dist_catch_up", "desired_pos", "delta_rot" and "look_limits" in degrees);
  // missing or malformed keys keep the current value. False without a list.
  virtual bool ReadParams(const qRdrValue* list);

  qQuat viewRotation{1, 0, 0, 0};
  uint8_t followTorso = 0;
  float defaultDistance;
  float smoothedSpeed = 0;
  uint8_t inside = 0;
  float leftLimit = 1.5533431f;
  float rightLimit = -1.5533431f;
  float downLimit = -0.2617994f;
  float upLimit = 0.7853982f;
};

class CMechAttachCamera : public CMechTetherCamera {
 public:
  using CMechTetherCamera::CMechTetherCamera;
};

class CMechAreaCamera : public CMechTetherCamera {
 public:
  using CMechTetherCamera::CMechTetherCamera;
};
