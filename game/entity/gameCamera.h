// The game camera and its modes. One CGameCamera renders a mission's view: it follows a target
// vehicle through the vehicle's current camera mode, smooths the motion by scaled rotations,
// keeps clear of obstacles and above the ground, switches the world's fog under water, passes
// the ground zone on, and shows or hides the mission's sky overlay. A mode (CCameraMode and the
// mech's modes of mechCamera.h) decides each frame where the camera sits and looks.
//
// - CGameCamera (gameCamera.*) over CSceneCamera: the current mode's update, then ground clearance
//   (raised to 0.5 above the support, not in the cockpit), the underwater fog switch and the sky
//   overlay (the mission's fog sets and overlay are held in cameraMission.h). SetPose places
//   at once, MoveTowards turns the stored rotations by the fraction dt x rate of the angle left
//   (qQuatScaleAngle); modes 0, 2 and 5 are pushed out of solid things. The Core state's camera
//   node gets one (missionServices.cpp) that follows the mission's player's mech; the Core
//   frame updates it.
//
// - The camera's ground check hands on the ground's zone: the chosen hit's zone set becomes the
//   camera's (gwCameraSetZoneSet, which refuses empty sets and wildcards), and the zone the camera
//   then holds (cameraZone, the hit word's four bytes) goes to the target's ground information and
//   to the animation module's zone gating (qEffAnimSetZoneSet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qEntity.h"
#include "qMath.h"

class CGameCamera;
class CMechTetherCamera;
class CVehicle;
struct gw_node;

class CCameraMode {
 public:
  explicit CCameraMode(int32_t modeId) : id(modeId) {}
  virtual ~CCameraMode() = default;
  CCameraMode(const CCameraMode&) = delete;
  CCameraMode& operator=(const CCameraMode&) = delete;

  virtual void OnActivate(CGameCamera* /*camera*/) {}
  // Takes the camera out (SetInside with 0).
  virtual void OnDeactivate(CGameCamera* camera) { SetInside(camera, 0); }
  // The chase: the camera moves towards the target's node along its orientation, at a
  // distance growing with speed. False without a target.
  virtual bool Update(float dt, CGameCamera* camera);
  virtual void SetView(int newView) { view = newView; }
  // Places the camera at once.
  virtual void Place(CGameCamera* camera);
  virtual bool CanSelect(CGameCamera* /*camera*/) { return true; }
  // The mech's modes answer themselves.
  virtual CMechTetherCamera* AsMechCamera() { return nullptr; }
  virtual void SetInside(CGameCamera* /*camera*/, int /*flag*/) {}

  int32_t id;
  qQuat deltaRotation{1, 0, 0, 0};
  qVec3 desiredPosition{0, 0, 0};
  float distanceVaryFactor = 0;
  float distance = 15.0f;
  float distanceFactor = 0.1f;
  float distanceVary = 0.1f;
  float distanceCatchUp = 1.0f;
  float positionRotationRate = 2.0f;
  float lookRotationRate = 3.0f;
  // The most the look rotation may lag behind the one it moves towards, in radians (0: no
  // bound): in the cockpit the view keeps up with the torso, so that the arm pods, which turn
  // with it, stay where the pilot sees them.
  float maxLookLag = 0.0f;
  int32_t view = 2;
};

class CCameraModeList {
 public:
  CCameraModeList() = default;
  ~CCameraModeList() { Clear(); }
  CCameraModeList(const CCameraModeList&) = delete;
  CCameraModeList& operator=(const CCameraModeList&) = delete;

  // Takes the mode.
  void Add(CCameraMode* mode) {
    if (mode) modes_.push_back(mode);
  }
  CCameraMode* Find(int32_t modeId) const {
    for (CCameraMode* m : modes_)
      if (m->id == modeId) return m;
    return nullptr;
  }
  void Clear() {
    for (CCameraMode* m : modes_) delete m;
    modes_.clear();
  }
  int GetCount() const { return int(modes_.size()); }
  CCameraMode* Get(int i) const { return i >= 0 && i < GetCount() ? modes_[size_t(i)] : nullptr; }

  int32_t defaultId = 0;

 private:
  std::vector<CCameraMode*> modes_;
};

// The camera modes of a vehicle (a mech's from its chassis record); null when it has none.
CCameraMode* VehicleCameraMode(CVehicle* vehicle, int id);
CCameraMode* VehicleDefaultCameraMode(CVehicle* vehicle);

class CGameCamera : public CSceneCamera {
 public:
  // Over the camera node (of a world); the node named "horizon" becomes its horizon node.
  explicit CGameCamera(gw_node* cameraNode);
  ~CGameCamera() override;

  // The camera the game renders through; null when none exists.
  static CGameCamera* Get();

  // Once per frame: the mode's update, the ground clearance (unless the mode placed the
  // camera), the sky overlay.
  virtual void Update(float dt);
  // Follows the vehicle in the mode (null: none); the old target is told it lost the camera,
  // the new one that it has it.
  void SetTarget(CVehicle* vehicle, CCameraMode* mode);
  // The target's mode of that id, when it has one that may be selected now.
  void SelectMode(int id);
  // The followed mech's HUD reticle picks through this camera.
  void GiveHudCamera();
  // The current mode places the camera at once, without smoothing.
  void PlaceMode();
  // Records the current mode's kind in the options (tether 1, cockpit 2, others 0).
  void ApplyViewKind();
  void SetPose(const qVec3& anchor, float dist, const qQuat& positionRot, const qVec3& offset, const qQuat& lookRot,
               const qQuat& delta);
  void MoveTowards(const qVec3& anchor, float dist, const qQuat& positionRot, const qVec3& offset, const qQuat& lookRot,
                   const qQuat& delta);
  // Pushes the camera position out of solid things between it and the anchor and beside it.
  void AvoidObstacles(qVec3* position, const qVec3& anchor, const qVec3& direction);
  // Ground, water and zone; false when the query under the camera failed.
  bool CheckClearance();
  void SetUnderwaterFog(bool under);
  void UpdateSkyOverlay();

  CVehicle* GetTarget() const { return target; }
  CCameraMode* GetMode() const { return currentMode; }
  // The world the camera's queries run over.
  gw_node* World() const;

  float smoothedSpeed = 0;
  qQuat positionRotation{1, 0, 0, 0};
  qQuat lookRotation{1, 0, 0, 0};
  qQuat viewRotation{1, 0, 0, 0};
  qVec3 cameraPosition{0, 0, 0};
  CCameraMode* currentMode = nullptr;
  int32_t previousModeId = 1;
  float lastDistance = 0;
  CVehicle* target = nullptr;
  uint8_t modePlaced = 0;
  uint8_t spareFlag = 0;
  uint8_t underWater = 0;
  float lastFrameTime = 0;
  // The camera's zone set as the word a ground hit carries (count, three ids).
  uint32_t cameraZone = 0xFFFFFF00u;
};

// The world-space position of a node (its matrix rebuilt first when stale).
qVec3 CameraNodeWorldPosition(gw_node* node);
