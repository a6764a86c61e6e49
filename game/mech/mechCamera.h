// A mech's camera modes: the tether chasing the mech (ids 0, 2, 3, 4), the cockpit view riding
// on the torso (attach, id 1) and the area view looking at the mech from fixed sides (id 5).
// The chassis record builds them from the "camera" section of the mech definition; each has a
// view direction chosen by the look commands (0 left, 1 right, 2 front, 3 rear, 4 up, 5 down).
//
// - world/gameCamera.h (CCameraMode settings, CCameraModeList) and mechCamera.* (CMechTetherCamera
//   and its attach and area variants with ReadParams).
//
// - The mech's modes (mechCamera.*): the tether (0, 2, 3, 4), the cockpit (1, which may hang the
//   camera node under the torso) and the area view (5), built by the chassis record; views 0-5 from
//   the look commands. Camera Properties (game/devtools/cameraProperties.*, developer view command
//   143) is a dialog model on the developer-dialog layer: a modal window of ten number edits over
//   the frozen frame; OK writes the current mode's values back (an entry that is no finite number
//   keeps its value, CDataExchange::FloatOrKeep), Cancel keeps them.
#pragma once

#include "entity/gameCamera.h"

class CMech;
struct qRdrValue;

class CMechTetherCamera : public CCameraMode {
 public:
  explicit CMechTetherCamera(int32_t modeId) : CCameraMode(modeId), defaultDistance(distance) {}
  void OnActivate(CGameCamera* camera) override;
  bool Update(float dt, CGameCamera* camera) override;
  void SetView(int newView) override;
  void Place(CGameCamera* camera) override;
  // A mech's mode: the cockpit always, the others unless the network game forces the cockpit.
  bool CanSelect(CGameCamera* camera) override;
  CMechTetherCamera* AsMechCamera() override { return this; }
  // Overrides the settings the list gives ("dist", "dist_vary_factor", "dist_vary",
  // "dist_factor", "dist_catch_up", "desired_pos", "delta_rot" and "look_limits" in degrees);
  // missing or malformed keys keep the current value. False without a list.
  virtual bool ReadParams(const qRdrValue* list);

  // The mech the camera follows (null when it follows none or another kind of vehicle).
  CMech* Mech() const;
  // The orientation the tether and Place use: the mech's, or with follow torso the mech's
  // times the torso's; then the view rotation.
  qQuat Orientation(const CMech* mech) const;

  qQuat viewRotation{1, 0, 0, 0};
  uint8_t followTorso = 0;
  float defaultDistance;
  float smoothedSpeed = 0;
  CGameCamera* camera = nullptr;
  uint8_t inside = 0;
  float leftLimit = 1.5533431f;
  float rightLimit = -1.5533431f;
  float downLimit = -0.2617994f;
  float upLimit = 0.7853982f;
};

class CMechAttachCamera : public CMechTetherCamera {
 public:
  using CMechTetherCamera::CMechTetherCamera;
  bool Update(float dt, CGameCamera* camera) override;
  // Hangs the camera node under the torso (1) or back under the world (0).
  void SetInside(CGameCamera* camera, int flag) override;
};

class CMechAreaCamera : public CMechTetherCamera {
 public:
  using CMechTetherCamera::CMechTetherCamera;
  bool Update(float dt, CGameCamera* camera) override;
  void SetView(int newView) override;
};

// The mech's forward speed (along its facing), as the tether follows it.
float MechForwardSpeed(const CMech* mech);
