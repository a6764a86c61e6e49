// A mech's camera modes: activation, selection, views, the tether, cockpit and area updates.
#include "mech/mechCamera.h"

#include <cmath>

#include "entity/cameraMission.h"
#include "mech/mech.h"
#include "mech/mechController.h"
#include "mech/mechParts.h"
#include "mech/playerController.h"
#include "qClass.h"
#include "qEffect.h"
#include "qReader.h"

namespace {

// Steers the game camera around a mech: each Update picks an anchor, a speed-dependent distance
// and an orientation and hands them to MoveTowards. The tether trails the mech, the cockpit
// variant rides on the torso, and the area variant looks from set directions. SetView stores
// viewRotation, which the next Update multiplies in, while Place sets the pose at once.
// cam->smoothedSpeed carries a lagging speed from step to step. Mech() goes through the stored
// camera pointer, so methods that are handed a camera store it before they call Mech().
constexpr float kDegrees = 3.14159265358979f / 180.0f;
constexpr float kHalfPi = 1.5707963f;

qQuat multiply(const qQuat& a, const qQuat& b) {
  qQuat out{};
  qQuatMultiply(&a, &b, &out);
  return out;
}

qQuat normalised(qQuat q) {
  qQuatNormalize(&q, &q);
  return q;
}

qQuat aboutY(float a) {
  qQuat q{};
  qQuatFromAngleY(&q, a);
  return q;
}

qQuat aboutX(float a) {
  qQuat q{};
  qQuatFromAngleX(&q, a);
  return q;
}

// Null for a missing mech, a missing controller or one that is no mech controller, so callers need
// a single test.
CMechController* controllerOf(CMech* mech) {
  return mech && mech->controller ? mech->controller->AsMechController() : nullptr;
}

// The mech's horizontal speed.
float groundSpeed(const CMech* mech) {
  return std::sqrt(mech->velocity.x * mech->velocity.x + mech->velocity.z * mech->velocity.z);
}

}  // namespace

// The dot product of velocity and facing: positive ahead, negative in reverse, zero for a pure
// sideways slide. Velocity (0, 0, -10) with forward (0, 0, -1) gives 10.
float MechForwardSpeed(const CMech* mech) {
  if (!mech) return 0;
  const qVec3& v = mech->velocity;
  const qVec3& f = mech->forward;
  return v.x * f.x + v.y * f.y + v.z * f.z;
}

bool CMechTetherCamera::ReadParams(const qRdrValue* list) {
  if (!list) return false;
  qRdrGetFloat(list, "dist", &distance);
  qRdrGetFloat(list, "dist_vary_factor", &distanceVaryFactor);
  qRdrGetFloat(list, "dist_vary", &distanceVary);
  qRdrGetFloat(list, "dist_factor", &distanceFactor);
  qRdrGetFloat(list, "dist_catch_up", &distanceCatchUp);
  float v[3];
  if (qRdrGetVec3(list, "desired_pos", v)) desiredPosition = {v[0], v[1], v[2]};
  // The list holds pitch, yaw and roll, but qQuatFromEuler takes yaw first, hence the indices 1,
  // 0, 2 below.
  float a[3] = {0, 0, 0};
  if (qRdrGetVec3(list, "delta_rot", a))
    qQuatFromEuler(&deltaRotation, a[1] * kDegrees, a[0] * kDegrees, a[2] * kDegrees);
  // The four limits only as a whole list of numbers: a list of another shape keeps them all.
  const qRdrValue* limits = qRdrFind(list, "look_limits");
  if (limits && qRdrItemCount(limits) >= 4) {
    float f[4];
    bool all = true;
    // The items start at index 1, so the limits are list[1] to list[4]: left, right, up, down.
    // They are collected in f first, and a non-finite number refuses the whole list.
    for (int i = 0; i < 4 && all; ++i) all = qRdrToFloat(&limits->list[i + 1], &f[i]) && std::isfinite(f[i]);
    if (all) {
      leftLimit = f[0] * kDegrees;
      rightLimit = f[1] * kDegrees;
      upLimit = f[2] * kDegrees;
      downLimit = f[3] * kDegrees;
    }
  }
  return true;
}

// Looked up afresh on each call, so a new camera target takes effect without a notice.
CMech* CMechTetherCamera::Mech() const {
  CVehicle* t = camera ? camera->target : nullptr;
  return t ? t->AsMech() : nullptr;
}

qQuat CMechTetherCamera::Orientation(const CMech* mech) const {
  qQuat q = mech->orientation;
  // The order matters: mech, then twist, then view, so that a side view turns along with the
  // torso. A w of exactly 1 means no view turn and skips the product.
  if (followTorso && mech->torso) q = normalised(multiply(q, mech->torso->twistRotation));
  if (viewRotation.w != 1.0f) q = multiply(q, viewRotation);
  return q;
}

// Sets up torso, controls and effects for the mode. Without a mech only the camera pointer is
// stored.
void CMechTetherCamera::OnActivate(CGameCamera* cam) {
  camera = cam;
  CMech* mech = Mech();
  if (!mech) return;
  CMechController* mc = controllerOf(mech);
  const bool joystick = mc && (mc->controlFlags & CMechController::kFlagJoystickAxes);
  switch (id) {
    case 0:
    case 2:
      if (mech->torso) mech->torso->AttachHudCage(false);
      // With joystick axes the torso goes to control mode 1 and the view follows it; otherwise the
      // controller gets the player's own setting.
      if (joystick) {
        if (mech->torso) mech->torso->SetControlMode(1);
        followTorso = 1;
      } else if (mc) {
        MechControllerSetControlMode(mc, PlayerControlModeSetting());
      }
      qEffAnimSetViewFlag(0);
      break;
    case 1:
      if (mech->torso) mech->torso->AttachHudCage(true);
      followTorso = 1;
      mech->optionBits &= ~1u;
      if (mc) MechControllerSetControlMode(mc, PlayerControlModeSetting());
      qEffAnimSetViewFlag(1);
      // A mech that is inactive or lying gets the camera hung under its torso at once. The call
      // goes to the camera's current mode, so it reaches this object only if the camera has
      // already switched to it.
      if (!mech->active || mech->IsLying()) {
        if (CCameraMode* current = cam->GetMode()) current->SetInside(cam, 1);
      }
      break;
    case 3:
    case 5:
      if (mech->torso) mech->torso->AttachHudCage(false);
      if (CCameraMode* current = cam->GetMode()) current->SetView(2);
      break;
    default: break;
  }
}

bool CMechTetherCamera::CanSelect(CGameCamera* cam) {
  CVehicle* t = cam ? cam->target : nullptr;
  if (!t || !t->AsMech()) return false;
  if (id == 1) return true;
  return !CameraForceCockpit();
}

// Ignored while the mech is shut down or inactive. With no mech the rotation is still set, just
// without the torso and HUD calls.
void CMechTetherCamera::SetView(int newView) {
  CMech* mech = Mech();
  if (mech && (mech->IsShutDown() || !mech->active)) return;
  CMechTorso* torso = mech ? mech->torso : nullptr;
  // Switched off first for every view; the two side views switch it on again.
  if (torso) torso->SetPitchReturn(false);
  switch (newView) {
    case 0:
      viewRotation = aboutY(leftLimit);
      if (torso) torso->SetPitchReturn(true);
      break;
    case 1:
      viewRotation = aboutY(rightLimit);
      if (torso) torso->SetPitchReturn(true);
      break;
    case 2:
      viewRotation = {1, 0, 0, 0};
      if (torso) torso->CenterTorso(1);
      break;
    case 4: viewRotation = aboutX(upLimit); break;
    case 5: viewRotation = aboutX(downLimit); break;
    default: break;
  }
  if (mech && camera && camera->target == mech) mech->RefreshHudWeapons("view");
  view = newView;
}

void CMechTetherCamera::Place(CGameCamera* cam) {
  camera = cam;
  CMech* mech = Mech();
  if (!mech) {
    CCameraMode::Place(cam);
    return;
  }
  // Both speeds start at the current one, so the next Update sees no gap left over from earlier
  // motion and the distance doesn't swing.
  smoothedSpeed = std::fabs(MechForwardSpeed(mech));
  cam->smoothedSpeed = smoothedSpeed;
  const qQuat q = Orientation(mech);
  cam->SetPose(CameraNodeWorldPosition(mech->GetNode()), distance, q, desiredPosition, q, deltaRotation);
}

bool CMechTetherCamera::Update(float dt, CGameCamera* cam) {
  camera = cam;
  CMech* mech = Mech();
  if (!mech) return CCameraMode::Update(dt, cam);
  // Speed falls off slowly and rises at once.
  float a = std::fabs(MechForwardSpeed(mech));
  // The drop is eased in proportion to dt: a held speed of 20, a real one of 10 and dt 0.1 give 20
  // - 10 * 0.015 = 19.85.
  if (a < smoothedSpeed) a = smoothedSpeed + (a - smoothedSpeed) * 0.15f * dt;
  smoothedSpeed = a;
  // The lead of the held speed over the camera's lagging one, taken before the lag is reduced.
  // With a positive distanceVary it lengthens the tether while the mech accelerates.
  const float c = a - cam->smoothedSpeed;
  cam->smoothedSpeed += dt * c * distanceCatchUp;
  float d = distanceFactor * smoothedSpeed + c * distanceVary + distance;
  // A negative c can pull the camera in; the floor stops it at nine tenths, 27 for a distance of
  // 30.
  if (d < 0.9f * distance) d = 0.9f * distance;
  const qQuat q = Orientation(mech);
  cam->MoveTowards(CameraNodeWorldPosition(mech->GetNode()), d, q, desiredPosition, q, deltaRotation);
  return true;
}

// ---- area -------------------------------------------------------------------------------------------

void CMechAreaCamera::SetView(int newView) {
  CMech* mech = Mech();
  if (mech && mech->IsShutDown()) return;
  CMechTorso* torso = mech ? mech->torso : nullptr;
  auto hold = [&](bool on) {
    if (mech) mech->SetHoldAim(on);
  };
  switch (newView) {
    case 0:
    case 1:
    case 3:
      // A quarter turn either way for views 0 and 1, a half turn for 3. The aim is held so that
      // looking around doesn't move the weapons' aim along.
      viewRotation = aboutY(newView == 0 ? kHalfPi : newView == 1 ? -kHalfPi : 2 * kHalfPi);
      hold(true);
      if (torso) torso->CenterTorso(1);
      break;
    case 2:
      viewRotation = {1, 0, 0, 0};
      hold(false);
      break;
    case 4:
      // Looks the same way as view 2, but with the aim held.
      viewRotation = {1, 0, 0, 0};
      hold(true);
      break;
    case 5:
      // Quaternion parts in the order w, x, y, z use half the angle: 0.2617994 is 15 degrees, so
      // the view turns by -30 degrees about x.
      viewRotation = {std::cos(-0.2617994f), std::sin(-0.2617994f), 0, 0};
      hold(true);
      break;
    default: break;
  }
}

bool CMechAreaCamera::Update(float dt, CGameCamera* cam) {
  camera = cam;
  CMech* mech = Mech();
  if (!mech) return CCameraMode::Update(dt, cam);
  // Horizontal speed in any direction, without the tether's slow fall-off, so a stop shows in the
  // distance at once.
  const float speed = groundSpeed(mech);
  const float diff = speed - cam->smoothedSpeed;
  cam->smoothedSpeed += diff * distanceCatchUp * dt;
  const float d = diff * distanceVaryFactor * distanceVary + speed * distanceFactor + distance;
  qQuat q = mech->orientation;
  if (viewRotation.w != 1.0f) q = multiply(q, viewRotation);
  cam->MoveTowards(CameraNodeWorldPosition(mech->GetNode()), d, q, desiredPosition, q, deltaRotation);
  return true;
}

// ---- attach (cockpit) ----------------------------------------------------------------------------

bool CMechAttachCamera::Update(float dt, CGameCamera* cam) {
  camera = cam;
  CMech* mech = Mech();
  if (!mech) return CCameraMode::Update(dt, cam);
  const float speed = groundSpeed(mech);
  const float diff = speed - cam->smoothedSpeed;
  cam->smoothedSpeed += diff * distanceCatchUp * dt;
  const float d = diff * distanceVaryFactor * distanceVary + speed * distanceFactor + distance;
  CMechTorso* torso = mech->torso;
  // The cockpit sits in the torso: the view turns with all of its rotation (the twist, the
  // recoil, the sway and shake of hits), so that the arm pods it carries stay in their places
  // and the hits shake the view instead of swinging the pods across it.
  const qQuat t = torso ? torso->ComposeRotation() : qQuat{1, 0, 0, 0};
  qQuat q{1, 0, 0, 0};
  qVec3 anchor{0, 0, 0};
  // While inside, the camera node is a child of the torso and inherits its movement. Rotation and
  // anchor stay neutral then, as adding the torso's would count it twice.
  if (!inside) {
    q = followTorso ? normalised(multiply(mech->orientation, t)) : mech->orientation;
    anchor = CameraNodeWorldPosition(torso && torso->GetNode() ? torso->GetNode() : mech->GetNode());
  }
  qVec3 offset{0, 0, 0};
  // With no distance the eye sits at the anchor itself, so desiredPosition is turned by the view's
  // rotation and used as an offset. At other distances the offset is zero and there is no sway.
  if (d == 0.0f) {
    qQuat g = q;
    qVec3 rotated{};
    qQuatRotateVector(&g, &desiredPosition, &rotated);
    offset = rotated;
    // Cockpit sway from the mech's turning and the torso's free movement.
    const float p = torso ? torso->GetPitchCommandIfFree() : 0.0f;
    const float y = torso ? torso->GetYawCommandIfFree() : 0.0f;
    const qVec3& w = mech->angularVelocity;
    // A torso command counts a fifth as much as the mech's turning: angular velocity 0.4 and a yaw
    // command of 0.5 give (0.4 + 0.1) * 0.15 = 0.075.
    const qVec3 s{(w.x + 0.2f * p) * 0.15f, (w.y + 0.2f * y) * 0.15f, w.z * 0.15f};
    qQuat sway{};
    qQuatExp(&s, &sway);
    q = multiply(q, sway);
  }
  if (viewRotation.w != 1.0f) q = multiply(q, viewRotation);
  cam->MoveTowards(anchor, d, q, offset, q, deltaRotation);
  return true;
}

// Returns early when the state already matches. Without a mech or camera node only the flag is
// recorded.
void CMechAttachCamera::SetInside(CGameCamera* cam, int flag) {
  if (uint8_t(flag ? 1 : 0) == inside || !cam) return;
  camera = cam;
  CMech* mech = Mech();
  gw_node* node = cam->camera;
  if (!mech || !node) {
    inside = flag ? 1 : 0;
    return;
  }
  // The node must leave its old parent before it gets a new one, or it would hang in two places.
  if (node->parent_count > 0 && node->parents[0]) gwNodeRemoveChild(node->parents[0], node);
  const qQuat identity{1, 0, 0, 0};
  if (flag) {
    if (mech->torso && mech->torso->GetNode()) gwNodeAddChild(mech->torso->GetNode(), node);
    // Under the torso the pose is local, so the rotations are identity and the torso's node
    // supplies the rest.
    cam->SetPose(desiredPosition, distance, identity, {0, 0, 0}, identity, identity);
    if (CMechController* mc = controllerOf(mech); mc && mc->controlMode == 1) MechControllerSetControlMode(mc, 0);
  } else {
    if (gw_node* world = cam->World()) gwNodeAddChild(world, node);
    qVec3 offset{};
    qQuatRotateVector(&mech->orientation, &desiredPosition, &offset);
    cam->SetPose(desiredPosition, distance, mech->orientation, offset, mech->orientation, deltaRotation);
  }
  inside = flag ? 1 : 0;
}
