// The game camera: following, smoothing, obstacles, ground clearance, underwater fog and the
// sky overlay.
#include "world/gameCamera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/eventLog.h"
#include "common/hudCalls.h"
#include "common/options.h"
#include "common/shellUtil.h"
#include "entity/cameraMission.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "qClass.h"
#include "qEffect.h"
#include "qTwoD.h"
#include "world/vehicles.h"

namespace {

// Set by the constructor and returned by Get; the newest camera wins, and the death hook reads it
// at call time.
CGameCamera* gCamera = nullptr;

float length(const qVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

float distance(const qVec3& a, const qVec3& b) { return length({a.x - b.x, a.y - b.y, a.z - b.z}); }

qVec3 rotate(const qQuat& q, const qVec3& v) {
  qVec3 out{};
  qQuatRotateVector(&q, &v, &out);
  return out;
}

qQuat multiply(const qQuat& a, const qQuat& b) {
  qQuat out{};
  qQuatMultiply(&a, &b, &out);
  return out;
}

// The stored rotation turned towards the target by the fraction t of the angle between them.
qQuat towards(const qQuat& from, const qQuat& to, float t) {
  // The step is the turn that leads from one rotation to the other, so t = 0 stays put and t = 1
  // arrives. The result is normalised because callers store it and feed it back next frame, where
  // rounding errors would otherwise build up.
  qQuat step{}, scaled{};
  qQuatMultiplyConj(&to, &from, &step);
  qQuatScaleAngle(&step, &scaled, t);
  qQuat out = multiply(scaled, from);
  qQuatNormalize(&out, &out);
  return out;
}

void toCameraNode(gw_node* camera, const qVec3& position, const qQuat& view) {
  if (!camera) return;
  gwCameraSetTranslate(camera, position.x, position.y, position.z);
  qVec3 angles{};
  qQuatToEuler(&view, &angles);
  gwCameraSetRotate(camera, angles.x, angles.y, angles.z);
}

// A water surface: polygon attribute 1.
bool solid(const gw_di_hit& hit) { return hit.attribute != 1; }

// The moving part of a vehicle: orientation and velocity.
const CQMovingEntity* moving(CVehicle* v) { return v ? v->AsMovingEntity() : nullptr; }

}  // namespace

// Asks for the node's matrix to be built before the position is read. A null node gives the
// origin, so callers need no check of their own.
qVec3 CameraNodeWorldPosition(gw_node* node) {
  qVec3 p{};
  if (!node) return p;
  gwNodeBuildNodeToAncestorMatrix(node, 0);
  gwNodeGetWorldPosition(node, &p);
  return p;
}

// Only a mech with chassis data has camera modes; for anything else this is null, and SelectMode
// then leaves the camera as it is.
CCameraMode* VehicleCameraMode(CVehicle* vehicle, int id) {
  CMech* mech = vehicle ? vehicle->AsMech() : nullptr;
  return mech && mech->chassisData ? mech->chassisData->FindCameraMode(id) : nullptr;
}

CCameraMode* VehicleDefaultCameraMode(CVehicle* vehicle) {
  CMech* mech = vehicle ? vehicle->AsMech() : nullptr;
  return mech && mech->chassisData ? mech->chassisData->GetDefaultCameraMode() : nullptr;
}

// ---- the base mode -----------------------------------------------------------------------------

bool CCameraMode::Update(float dt, CGameCamera* camera) {
  CVehicle* t = camera ? camera->target : nullptr;
  if (!t) return false;
  qVec3 v{};
  t->GetVelocity(&v);
  const float speed = length(v);
  // How far the speed is ahead of its smoothed value, taken before that value moves. With
  // smoothedSpeed 10, speed 20, distanceCatchUp 2 and dt 0.05, diff is 10 and smoothedSpeed
  // becomes 11.
  const float diff = speed - camera->smoothedSpeed;
  camera->smoothedSpeed += dt * diff * distanceCatchUp;
  // With positive factors the camera drops back while the target accelerates and closes in while
  // it brakes; at a steady speed diff fades and only the speed term remains. Here distance is the
  // mode's field, not the helper function above.
  const float d = distance + speed * distanceFactor + diff * distanceVary * distanceVaryFactor;
  const CQMovingEntity* m = moving(t);
  const qQuat q = m ? m->orientation : qQuat{1, 0, 0, 0};
  camera->MoveTowards(CameraNodeWorldPosition(t->GetNode()), d, q, desiredPosition, q, deltaRotation);
  return true;
}

// The unsmoothed counterpart of Update: the pose is set at once, and smoothedSpeed starts at the
// current speed so that the next Update sees no false acceleration.
void CCameraMode::Place(CGameCamera* camera) {
  CVehicle* t = camera ? camera->target : nullptr;
  if (!t) return;
  qVec3 v{};
  t->GetVelocity(&v);
  camera->smoothedSpeed = length(v);
  const CQMovingEntity* m = moving(t);
  const qQuat q = m ? m->orientation : qQuat{1, 0, 0, 0};
  camera->SetPose(CameraNodeWorldPosition(t->GetNode()), distance, q, desiredPosition, q, deltaRotation);
}

// ---- the camera -----------------------------------------------------------------------------------

CGameCamera::CGameCamera(gw_node* cameraNode) : CSceneCamera(cameraNode, nullptr, nullptr) {
  if (gw_node* horizon = gwListFindNode(GW_LIST_ALL, "horizon"); horizon && camera) gwCameraSetHorizon(camera, horizon);
  gCamera = this;
  // The followed mech's death takes the camera out of the cockpit.
  CMech::ViewHooks().cameraDied = [](CMech* mech) {
    // The hook captures no camera but asks for the current one when a mech dies, so it does
    // nothing once the camera is destroyed.
    CGameCamera* c = Get();
    if (c && c->target == mech && c->currentMode && c->currentMode->id == 1) c->SelectMode(2);
  };
}

CGameCamera::~CGameCamera() {
  // A newer camera may have taken the pointer over; it must not be cleared then.
  if (gCamera == this) gCamera = nullptr;
  // No HUD reticle picks through a camera that is gone.
  HudForgetReticleCamera(camera);
}

// Runs at the end of each Update, so a change of target reaches the HUD without a call of its own.
// A target that is no mech, or none, passes a null mech.
void CGameCamera::GiveHudCamera() {
  CWorldEntity* e = target;
  CMech* mech = e ? e->AsMech() : nullptr;
  HudSetReticleCamera(mech, camera);
}

CGameCamera* CGameCamera::Get() { return gCamera; }

gw_node* CGameCamera::World() const {
  return camera && camera->class_type == GW_CLASS_CAMERA ? gwCameraGetWorld(camera) : nullptr;
}

// The order matters: lastFrameTime is what MoveTowards scales its turns by, and modePlaced is
// cleared before the mode runs so that a mode setting it skips the clearance check for this frame.
// The sky test comes after both, from the corrected position.
void CGameCamera::Update(float dt) {
  lastFrameTime = dt;
  modePlaced = 0;
  if (currentMode) currentMode->Update(dt, this);
  if (!modePlaced && currentMode && target) CheckClearance();
  UpdateSkyOverlay();
  GiveHudCamera();
}

// The old mode is deactivated while target still names the old vehicle, and the new one is
// activated once target and currentMode name the new pair. A null vehicle drops the mode as well.
void CGameCamera::SetTarget(CVehicle* vehicle, CCameraMode* mode) {
  if (target) {
    if (currentMode) currentMode->OnDeactivate(this);
    target->OnCameraDetach();
  }
  target = vehicle;
  currentMode = mode;
  if (vehicle) {
    vehicle->OnCameraAttach();
    if (mode) mode->OnActivate(this);
  } else {
    currentMode = nullptr;
  }
  // Runs one more step with the last frame's time, so the camera and the HUD take up the new
  // target without waiting for the next frame.
  Update(lastFrameTime);
}

void CGameCamera::SelectMode(int id) {
  if (!target) return;
  CCameraMode* mode = VehicleCameraMode(target, id);
  // Checked before anything changes: a refused mode leaves the current one active and
  // previousModeId untouched.
  if (!mode || !mode->CanSelect(this)) return;
  if (currentMode) {
    previousModeId = currentMode->id;
    currentMode->OnDeactivate(this);
  }
  currentMode = mode;
  mode->OnActivate(this);
  if (EventLogOn()) EventLog("camera", {{"mode", id}, {"cockpitForced", CameraForceCockpit()}});
}

void CGameCamera::PlaceMode() {
  if (currentMode) currentMode->Place(this);
}

void CGameCamera::ApplyViewKind() {
  if (!currentMode) return;
  if (currentMode->id == 0) {
    OptionsSetCameraMode(1);
  } else if (currentMode->id == 1) {
    // A forced cockpit is not written to the options, so the setting from before survives it.
    if (!CameraForceCockpit()) OptionsSetCameraMode(2);
  } else {
    OptionsSetCameraMode(0);
  }
}

// Jumps to the pose without smoothing or obstacle checks, and stores both rotations as the start
// for later MoveTowards calls. The offset is scaled by dist: with no rotation, dist 10 and offset
// (0, 0.3, -1), the camera stands at (0, 3, -10) from the anchor.
void CGameCamera::SetPose(const qVec3& anchor, float dist, const qQuat& positionRot, const qVec3& offset,
                          const qQuat& lookRot, const qQuat& delta) {
  lastDistance = dist;
  positionRotation = positionRot;
  const qVec3 o = rotate(positionRot, offset);
  cameraPosition = {anchor.x + dist * o.x, anchor.y + dist * o.y, anchor.z + dist * o.z};
  lookRotation = lookRot;
  viewRotation = multiply(lookRot, delta);
  toCameraNode(camera, cameraPosition, viewRotation);
}

void CGameCamera::MoveTowards(const qVec3& anchor, float dist, const qQuat& positionRot, const qVec3& offset,
                              const qQuat& lookRot, const qQuat& delta) {
  const float posRate = currentMode ? currentMode->positionRotationRate : 2.0f;
  const float lookRate = currentMode ? currentMode->lookRotationRate : 3.0f;
  lastDistance = dist;
  if (dist != 0.0f) {
    // Covers a share of the remaining angle: at rate 2 a frame of 0.02 s turns 4% of it, so the
    // camera eases in.
    positionRotation = towards(positionRotation, positionRot, lastFrameTime * posRate);
    const qVec3 o = rotate(positionRotation, offset);
    cameraPosition = {anchor.x + dist * o.x, anchor.y + dist * o.y, anchor.z + dist * o.z};
    const int id = currentMode ? currentMode->id : -1;
    // Only modes 0, 2 and 5 are kept clear of obstacles. The negated offset points from the camera
    // to the anchor.
    if (id == 0 || id == 2 || id == 5) AvoidObstacles(&cameraPosition, anchor, {-o.x, -o.y, -o.z});
  } else {
    // At distance zero the offset is added as it is, neither scaled nor rotated.
    cameraPosition = {anchor.x + offset.x, anchor.y + offset.y, anchor.z + offset.z};
  }
  lookRotation = towards(lookRotation, lookRot, lastFrameTime * lookRate);
  if (const float most = currentMode ? currentMode->maxLookLag : 0.0f; most > 0.0f) {
    // The angle still between the two: beyond the bound, the rest is made up at once.
    qQuat left{};
    qQuatMultiplyConj(&lookRot, &lookRotation, &left);
    // The absolute value picks the shorter way round, since q and -q are the same rotation; the
    // minimum keeps rounding from pushing acos out of its range.
    const float angle = 2.0f * std::acos(std::min(1.0f, std::fabs(left.w)));
    // Leaves exactly the bound: with angle 0.5 and most 0.2 the fraction is 0.6, which turns 0.3
    // and leaves 0.2. A bound of zero switches this off.
    if (angle > most) lookRotation = towards(lookRotation, lookRot, 1.0f - most / angle);
  }
  viewRotation = multiply(lookRotation, delta);
  toCameraNode(camera, cameraPosition, viewRotation);
}

void CGameCamera::AvoidObstacles(qVec3* position, const qVec3& anchor, const qVec3& direction) {
  gw_node* world = World();
  if (!world) return;
  gw_node* targetNode = target ? target->GetNode() : nullptr;
  // The target's own surface must not count as an obstacle. It is switched on again at the end, so
  // a return added in between would have to do the same.
  if (targetNode) gwNodeSetIntersectSurface(targetNode, 0);
  qVec3 dir = direction;
  if (const float l = length(dir); l > 0) dir = {dir.x / l, dir.y / l, dir.z / l};
  // The line from just behind the camera to the anchor, and back: the solid hit nearest the
  // camera end. The ground the target stands on (within a metre of the anchor) is no obstacle.
  const qVec3 behind{position->x - dir.x, position->y - dir.y, position->z - dir.z};
  const qVec3 back[4] = {behind, anchor, anchor, behind};
  gw_di_result hits[2]{};
  gwDISegments(world, back, 4, hits);
  const gw_di_hit* found = nullptr;
  float best = 0;
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < hits[s].count; ++i) {
      const gw_di_hit& h = hits[s].hits[i];
      if (!solid(h) || distance(h.point, anchor) < 1.0f) continue;
      const float d = distance(h.point, behind);
      if (!found || d < best) {
        found = &h;
        best = d;
      }
    }
  // One metre past the hit, towards the anchor: a wall 9 m from the anchor puts the camera at 8 m.
  // As the line starts a metre behind the camera, a surface just behind it also pulls it in.
  if (found) *position = {found->point.x + dir.x, found->point.y + dir.y, found->point.z + dir.z};
  // Sideways: two metres each way; the first side with a solid hit pushes the camera back by
  // what the line lost, in x and z.
  qVec3 perp{}, h{};
  qVecPerpXZ(&dir, &perp);
  qVecHeadingXZ(&perp, &h);
  const qVec3 right{position->x + 2 * h.x, position->y, position->z + 2 * h.z};
  const qVec3 left{position->x - 2 * h.x, position->y, position->z - 2 * h.z};
  const qVec3 sides[4] = {*position, right, *position, left};
  gw_di_result side[2]{};
  gwDISegments(world, sides, 4, side);
  for (int s = 0; s < 2; ++s) {
    const qVec3& end = s == 0 ? right : left;
    const gw_di_hit* near = nullptr;
    float nearest = 0;
    for (int i = 0; i < side[s].count; ++i) {
      if (!solid(side[s].hits[i])) continue;
      const float d = distance(side[s].hits[i].point, *position);
      if (!near || d < nearest) {
        near = &side[s].hits[i];
        nearest = d;
      }
    }
    if (near) {
      // With the camera at x = 10, the line's end at 12 and a wall at 11.5, the camera moves by
      // -0.5 to 9.5 and is two metres clear again.
      position->x += near->point.x - end.x;
      position->z += near->point.z - end.z;
      // Only one side corrects the position, the right one if both are hit.
      break;
    }
  }
  if (targetNode) gwNodeSetIntersectSurface(targetNode, 1);
}

bool CGameCamera::CheckClearance() {
  gw_node* world = World();
  if (!world || !camera) return false;
  qVec3 p{};
  gwCameraGetTranslate(camera, &p.x, &p.y, &p.z);
  gw_di_result hits{};
  if (gwDIPoint(world, &hits, p.x, p.y + 50.0f, p.z) != 0) return false;
  float step = 12.0f;
  if (target) {
    const qVec3 t = CameraNodeWorldPosition(target->GetNode());
    CMech* mech = target->AsMech();
    // Makes p.y + step the target's height above its own position, wherever the camera is: target
    // at 100, height 10 and camera at 104 give step 6, hence 110.
    step = (mech ? mech->height : 10.0f) - (p.y - t.y);
  }
  int index = -1;
  gw_node* water = nullptr;
  float waterHeight = -1.0e30f;
  const float ground = FindSupportHeight(&hits, p.y, step, &index, false, &water, &waterHeight);
  SetUnderwaterFog(water && p.y < waterHeight && waterHeight > ground);
  // Mode 1 is never lifted. Otherwise the camera ends half a unit above the ground: at 18 over
  // ground at 20 it rises by 2.5. Node and cameraPosition take the same shift so that they agree.
  if ((!currentMode || currentMode->id != 1) && p.y < ground) {
    gwCameraAddTranslate(camera, 0, ground - p.y + 0.5f, 0);
    cameraPosition.y += ground - p.y + 0.5f;
  }
  // The ground's zone: the chosen hit's zone set becomes the camera's (a set the camera
  // refuses, empty or with a wildcard, leaves it as it was); the zone the camera then holds
  // is the current camera zone, the target's ground and the effects' zone gating.
  if (index >= 0 && index < hits.count) {
    gw_zone_set chosen{};
    static_assert(sizeof chosen == sizeof hits.hits[index].attribute);
    std::memcpy(&chosen, &hits.hits[index].attribute, sizeof chosen);
    gwCameraSetZoneSet(camera, &chosen);
  }
  if (camera->class_type == GW_CLASS_CAMERA && camera->class_data) {
    const auto* data = static_cast<const gw_camera*>(camera->class_data);
    gw_zone_set zone{};
    std::memcpy(&zone, data->zone, sizeof zone);
    std::memcpy(&cameraZone, data->zone, sizeof cameraZone);
    // The target gets the first zone of the set, or 255 when the set is empty.
    if (target) target->SetGroundInfo(&cameraZone, zone.count > 0 ? zone.ids[0] : 255);
    qEffAnimSetZoneSet(&zone);
  }
  return true;
}

void CGameCamera::SetUnderwaterFog(bool under) {
  // CheckClearance calls this on each pass; the world's fog is written only when the camera
  // crosses the surface.
  if (uint8_t(under) == underWater) return;
  const CameraFogSet& f = under ? CameraMission().underwaterFog : CameraMission().normalFog;
  if (gw_node* world = World()) {
    gwWorldSetFogRange(world, f.range[0], f.range[1]);
    gwWorldSetFogColor(world, f.color[0], f.color[1], f.color[2]);
    gwWorldSetFogAltitude(world, f.altitude[0], f.altitude[1]);
  }
  underWater = under ? 1 : 0;
}

void CGameCamera::UpdateSkyOverlay() {
  CQTwoDElement* overlay = CameraMission().overlay;
  if (!target || !overlay) return;
  gw_node* targetNode = target->GetNode();
  if (targetNode) gwNodeSetIntersectSurface(targetNode, 0);
  // A setting of the query system, not of this one call, so it is reset right after the segment
  // test; later queries would otherwise stop at their first hit.
  gwDISetFirstHitOnly(1);
  qVec3 p{};
  if (camera) gwCameraGetTranslate(camera, &p.x, &p.y, &p.z);
  gw_di_result hits{};
  gw_node* world = World();
  // Anything within 100 units straight above the camera counts as cover. Without a world, or if
  // the query fails, the sky counts as open and the overlay is shown.
  const bool covered = world && gwDISegment(world, &hits, p.x, p.y, p.z, p.x, p.y + 100.0f, p.z) == 0 && hits.count > 0;
  gwDISetFirstHitOnly(0);
  if (targetNode) gwNodeSetIntersectSurface(targetNode, 1);
  if (covered) {
    if (!overlay->IsHidden()) overlay->Hide();
  } else if (overlay->IsHidden()) {
    overlay->Show(-1.0f);
  }
}
