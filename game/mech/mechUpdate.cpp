// The mech's per-frame update, its placement, engine and wading sounds, and what it frees.
#include <cmath>

#include "common/forceFeedback.h"
#include "common/hudCalls.h"
#include "common/shellUtil.h"
#include "common/worldState.h"
#include "entity/gameCamera.h"
#include "entity/lightOcclusion.h"
#include "entity/vehicleDynamics.h"
#include "mech/mech.h"
#include "mech/mechAnim.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/mechReader.h"
#include "mech/mechSkis.h"
#include "mech/playerController.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"
#include "qEntity.h"
#include "qSound.h"

using namespace mechmath;

namespace {
// The order follows the motion state numbers, since MotionStateName indexes this table directly.
// Its bound is kSuspended, so a state added before that one needs its name inserted at the same
// place here.
const char* const kStateNames[] = {"limp", "stand",     "stand_step", "step",        "step_walk",
                                   "walk", "walk_trot", "trot",       "trot_run",    "run",
                                   "dead", "falling",   "fallenback", "fallenfront", "suspended"};
}  // namespace

const char* CMech::MotionStateName(int state) { return state >= 0 && state <= kSuspended ? kStateNames[state] : ""; }

// Outside holders (pool, dead list, HUD, camera) are told first, while the mech is still whole,
// and the owned objects are deleted after that. The pointers are cleared as they go, so nothing
// called later in the destructor can follow one to a freed object.
CMech::~CMech() {
  RemoveThermal();  // the glow light goes back to its pool, not with the node tree
  LeaveDeadList(this);
  HudForgetMech(this);
  StopVoices();
  CloseChat();
  // The camera lets go of a mech that goes.
  if (CGameCamera* cam = CGameCamera::Get(); cam && cam->target == this) {
    cam->target = nullptr;
    cam->currentMode = nullptr;
  }
  for (CBodyMotion*& m : bodyMotions) {
    delete m;
    m = nullptr;
  }
  for (CCannedMotion*& m : cannedMotions) {
    delete m;
    m = nullptr;
  }
  // The body parts are deleted as one set, and just when bodyReady says the body was set up.
  if (bodyReady) {
    delete hip;
    delete torso;
    delete legs[0];
    delete legs[1];
    delete arms[0];
    delete arms[1];
    delete skis;
    delete head;
    hip = nullptr;
    torso = nullptr;
    legs[0] = legs[1] = nullptr;
    arms[0] = arms[1] = nullptr;
    skis = nullptr;
    head = nullptr;
  }
  delete antiMissile;
  antiMissile = nullptr;
  delete lightFade;
  lightFade = nullptr;
  // A mech controller that is not owned by its vehicle belongs to someone else, so the mech merely
  // drops its pointer. Any other kind of controller is deleted here.
  if (controller) {
    CMechController* mc = controller->AsMechController();
    if (!mc || mc->IsOwnedByVehicle()) delete controller;
    controller = nullptr;
  }
  if (ownsChassisData) FreeBuilt();
}

// Setting the current state again changes nothing, which keeps previousMotionState at the last
// different state. Going walk, trot, trot leaves it at walk; without the early return it would
// become trot.
void CMech::SetMotionState(int state) {
  if (state == motionState) return;
  previousMotionState = motionState;
  motionState = state;
}

bool CMech::IsViewed() { return GetFollowedEntity() == this; }

void CMech::RefreshHudWeapons(const char* cause) {
  ++hudRefreshes;
  if (weaponSet) HudWeaponSetChanged(weaponSet, cause);
}

// Gives 2 for the left side, 3 for the right and -1 when no side is singled out. A side view of
// the camera following this mech decides first, and the torso's twist is looked at after that.
int CMech::WeaponArcSide() {
  // Looking out to the left or the right, only that arm's weapons bear.
  CGameCamera* cam = CGameCamera::Get();
  const CCameraMode* view = cam && cam->target == this ? cam->GetMode() : nullptr;
  if (view && view->view == 0) return 2;
  if (view && view->view == 1) return 3;
  if (createModeWord < 1 || createModeWord > 3 || !torso) return -1;
  static const float kTurned = std::cos(35.0f * 3.14159265f / 180.0f);
  // The torso's forward axis in the legs' frame (forward is -z, left is -x).
  const qVec3 ahead{0, 0, -1};
  qVec3 f;
  qQuatRotateVector(&torso->twistRotation, &ahead, &f);
  // -f.z is the cosine of the angle between the torso's and the legs' forward axes, so a larger
  // value means less twist. The limit is about 0.819: at 20 degrees the cosine is 0.94 and the
  // result is -1; at 40 degrees to the left it is 0.77 with f.x negative, which gives 2.
  if (-f.z >= kTurned) return -1;
  return f.x < 0 ? 2 : 3;
}

bool CMech::IsPlayerMech() { return isPlayer || GetPlayerMech() == this; }
CForceFeedback* CMech::PlayerFeedback() { return IsPlayerMech() ? CForceFeedback::Instance() : nullptr; }
void CMech::PlayFootfallFeedback(float strength) {
  if (CForceFeedback* ff = PlayerFeedback()) ff->PlayFootfall(strength);
}

// A part pointer that is null does not count as gone, so a mech without a built body is judged by
// its state and alive flag alone. Lost arms do not cripple.
bool CMech::IsCrippled() {
  if (motionState == kDead || !alive) return true;
  auto gone = [](const CMechPart* p) { return p && p->destroyed; };
  return gone(head) || gone(legs[0]) || gone(legs[1]) || gone(torso);
}

void CMech::ResetMotion() {
  if (CController* c = GetController()) c->ResetMotion();
}

// Clearing each slot makes a second call harmless and lets PlayEngineSounds see the voice as idle
// and start it again.
void CMech::StopVoices() {
  for (QSndVoice*& v : voices) {
    if (v) qSndStop(v);
    v = nullptr;
  }
}

// ---- placement ----

bool CMech::PlaceOnGround(const qVec3* position, float yaw) {
  if (!GetNode() || !position) return false;
  ResetMotion();
  gw_node* world = GetMissionWorld();
  qVec3 at = *position;
  if (world) {
    // Dropped onto the ground under the point: the highest surface not more than 10 above it.
    gw_di_result hits{};
    if (gwDIPoint(world, &hits, at.x, at.y + 100.0f, at.z) == 0 && hits.count > 0) {
      int index = 0;
      // The extra 0.01 leaves the mech just above the surface. If the probe hits nothing, the
      // height passed in is used unchanged.
      at.y = FindSupportHeight(&hits, at.y + 10.0f, 0.0f, &index, false, nullptr, nullptr) + 0.01f;
    }
    // A node that already has a parent is left where it hangs, so placing the mech again does not
    // add it to the world twice.
    if (GetNode()->parent_count == 0) gwNodeAddChild(world, GetNode());
  }
  PlaceAt(&at, yaw);
  return true;
}

void CMech::PlaceAt(const qVec3* position, float yaw) {
  ResetMotion();
  // A quaternion holds half the angle, here about the vertical axis in w, x, y, z order: a quarter
  // turn gives {0.707, 0, 0.707, 0}. Any earlier pitch or roll is overwritten. The matrix is
  // written before ResetAt because that resets the collision points from it.
  orientation = {std::cos(yaw * 0.5f), 0, std::sin(yaw * 0.5f), 0};
  if (matrix_) qQuatToMatrix(&orientation, matrix_);
  ResetAt(position);
}

// With a null position the mech stops where it stands and its contact points are still reset.
void CMech::ResetAt(const qVec3* position) {
  ResetMotion();
  localVelocity = velocity = angularVelocity = {};
  if (position) {
    const qVec3 at = *position;  // may point into the node's own cached position
    SetPosition(&at);
  }
  UpdateIfAttached();
  if (matrix_) collision.ResetPoints(*matrix_);
  if (skis) skis->ResetPoints();
}

// ---- the update ----

void CMech::Integrate(float seconds) {
  // A mech without its body (the box mech, fixtures) only moves as the engine moves any entity.
  if (!bodyReady) {
    CVehicle::Integrate(seconds);
    return;
  }
  // Time is gathered until a full update has run. If the budget is spent on a 0.02 s frame and the
  // next lasts 0.03 s, that next update works with dt = 0.05, so no movement is lost.
  accumulatedTime += seconds;
  const float dt = accumulatedTime;
  force = {};
  if (!qEntBudgetAvailable()) return;
  CheckShutdown();
  timeAlive += dt;
  const bool queued = !cannedQueue.empty();
  if (motionState == kSuspended) return;
  if (beaconTimer >= 0) beaconTimer -= dt;
  // A dead mech with queued motions goes on below until they have played out; once the queue is
  // empty it turns into a wreck and is no longer updated.
  if (motionState == kDead && !queued) {
    alive = 0;
    StopVoices();
    if (IsPlayerMech())
      for (int i = 0; i < kAlertCount; ++i) StopAlert(i, false);
    AddToDeadList();
    return;
  }
  CController* c = GetController();
  CMechController* mc = c ? c->AsMechController() : nullptr;
  // Death is tested first, so a dead mech's controller is not run while the last motions play.
  const bool run = motionState == kDead || (c && c->Update(dt) != 0);
  if (run) {
    qEntBudgetUse();
    // The developer's frame-rate line counts a dead mech still playing its queued motions
    // among the frame's full updates.
    if (motionState == kDead && queued) ++VehicleAiUpdateCount();
    const bool viewed = IsViewed();
    if (viewed) FollowReticle();
    // Yaw damps out; pitch and roll rates are never kept.
    angularVelocity.y -= angularVelocity.y * 3.0f * dt;
    if (std::fabs(angularVelocity.y) < 0.05f) angularVelocity.y = 0;
    angularVelocity.x = angularVelocity.z = 0;
    if (!jetsFiring && !airborne) localVelocity.x = 0;
    if (!mc || mc->motionEnable[0] || mc->motionEnable[1]) {
      if (queued)
        PlayCannedMotions(dt);
      else
        UpdateGait(dt);
    }
    // Busy means a queued motion or lying on the ground drives the body. Steering, torso, hip and
    // limb updates are then skipped, but collisions, weapons and heat still run.
    bool busy = queued;
    if (!queued && IsLying() && !IsShutDown()) {
      getUpDelay -= dt;
      busy = true;
      if (!IsRemote() && getUpDelay < 0) GetUp();
    }
    // Saved before UpdateMotion and the collision pass can change it; the blocked case below takes
    // its vertical speed from here.
    const qVec3 kept = localVelocity;
    if (!busy) {
      UpdateMotion(dt);
      if (torso && mc) {
        torso->SetTwistCommand(mc->twistInput, mc->torsoTwistInput);
        torso->SetPitchCommand(mc->pitchInput, mc->torsoPitchInput);
      }
      if (torso) torso->Update(dt);
      if (hip) hip->Update(dt);
    }
    bool placed = false, blocked = false;
    if (collisionEnabled) {
      placed = ResolveCollisions();
      blocked = collision.flags[0] || collision.flags[1] || collision.flags[2] || collision.flags[3];
    }
    if (!busy) {
      for (CMechPart* p : {static_cast<CMechPart*>(legs[0]), static_cast<CMechPart*>(legs[1]),
                           static_cast<CMechPart*>(arms[0]), static_cast<CMechPart*>(arms[1])})
        if (p) p->Update(dt);
    }
    if (shutDown) {
      angularVelocity = {};
      localVelocity = {};
    }
    // Body roll into turns.
    hasLean = 0;
    if (Detail(5)) {
      const CMechDefinition* d = GetChassisDefinition();
      float target = 0;
      if (angularVelocity.y != 0 && limpLeg < 0 && d && c)
        target = d->leanAngle * std::fabs(c->GetThrottle()) * c->GetTurn() * speedFactor;
      // Closes a part of the gap each update: with a rate of 2 and dt = 0.05 the lean moves a
      // tenth of the way to its target. A limp leg or no turning makes the target zero, so the
      // mech straightens up gradually.
      lean += (target - lean) * (d ? d->leanRate : 1.0f) * dt;
      if (viewed && cockpitView) lean *= 0.5f;
      if (std::fabs(lean) < 0.01f) lean = 0;
      if (lean != 0) {
        leanRotation = {std::cos(lean * 0.5f), 0, 0, std::sin(lean * 0.5f)};
        hasLean = 1;
      }
    }
    // When the collision pass has placed the mech, both this turn and the push velocity further
    // down are left out. The exponential takes half the rotation vector, and normalizing stops
    // rounding errors from building up in the orientation.
    if (!placed) {
      const qVec3 half = mul(angularVelocity, dt * 0.5f);
      qQuat step, turned;
      qQuatExp(&half, &step);
      qQuatMultiply(&step, &orientation, &turned);
      qQuatNormalize(&turned, &orientation);
    }
    // A blocked mech loses its horizontal speed but keeps the vertical speed it had before this
    // update's motion, so it can still rise or fall.
    if (blocked) localVelocity = {0, kept.y, 0};
    qQuatRotateVector(&orientation, &localVelocity, &velocity);
    if (!placed) velocity = add(velocity, pushVelocity);
    if (node_) gwObject3DAddTranslate(node_, velocity.x * dt, velocity.y * dt, velocity.z * dt);
    if (!blocked && matrix_) {
      qQuat q = orientation;
      // The lean goes into the drawn matrix but not into orientation; stored there, it would be
      // added again every update and would tilt the direction of travel.
      if (hasLean) qQuatMultiply(&orientation, &leanRotation, &q);
      qQuatToMatrix(&q, matrix_);
    }
    UpdateIfAttached();
    // Knock-back and conveyors fade out, unless the ground contact is sliding the mech.
    if (skis && skis->sliding) {
      // A negative dot product on the ground plane means the mech is travelling against the push.
      if (velocity.x * pushVelocity.x + velocity.z * pushVelocity.z < 0 && mc) mc->throttle = 0;
    } else if (pushVelocity.x != 0 || pushVelocity.z != 0) {
      // With dt = 0.1 a push of 2 drops to 1.1.
      pushVelocity = add(pushVelocity, mul(pushVelocity, -4.5f * dt));
      if (std::fabs(pushVelocity.x) < 0.01f) pushVelocity.x = 0;
      if (std::fabs(pushVelocity.z) < 0.01f) pushVelocity.z = 0;
    }
    TestLandmines();
    // At most once a second: the marker others aim at follows the torso.
    RefreshTargetMarker();
    // The player's weapons that cannot bear (another side's, a gun under water) are switched
    // off; the cockpit's list shows them so.
    if (weaponSet && IsPlayerMech() && weaponSet->UpdateArcFlags(WeaponArcSide()) && viewedWithHud)
      RefreshHudWeapons("arc");
    UpdateWeapons(dt);
    UpdateAntiMissile(dt);
    UpdateHeat(dt);
    if (!IsShutDown()) PlayEngineSounds();
    // The swap waits until the weapons, heat and sounds are done, because c and mc are used
    // throughout the update. The request is cleared even if no usable successor is found.
    if (mc && mc->replacementRequest) {
      mc->replacementRequest = 0;
      if (auto* next = dynamic_cast<CController*>(mc->NextController()); next && next != c) {
        controller = next;
        next->SetOwner(this);
      }
    }
    if (lightFade) lightFade->Update(dt);
    accumulatedTime = 0;
  }
  NetUpdate(dt);
  // Hits felt recently fade out.
  if (impactMagnitude > 0) {
    const float v = impactMagnitude - 6.0f * dt;
    if (v < 0.2f) {
      impactMagnitude = 0;
      impactDirection = {};
    } else {
      impactDirection = mul(impactDirection, v / impactMagnitude);
      impactMagnitude = v;
    }
  }
}

// Voice 0 sounds on dry ground, voice 1 while wading, and voice 2 is added when a leg is limp.
// Throttle sets the volume of all three.
void CMech::PlayEngineSounds() {
  auto stop = [this](int i) {
    if (voices[i]) qSndStop(voices[i]);
    voices[i] = nullptr;
  };
  if (!Detail(0) || !chassisData) {
    stop(2);
    stop(1);
    stop(0);
    return;
  }
  CController* c = GetController();
  const float volume = c ? std::fabs(c->GetThrottle()) : 0.0f;
  const qVec3* at = GetWorldPosition();
  auto idle = [this](int i) { return !voices[i] || !qSndIsPlaying(voices[i]); };
  auto fadeOut = [this](int i) {
    // The fading voice is let go at once, so its slot counts as idle on the next call.
    qSndFadeVoice(voices[i], 1, 0);
    voices[i] = nullptr;
  };
  // Either of the two ski water heights is enough. For a mech of height 10 the limit is 3.5.
  const bool wading = skis && (skis->waterHeight[1] > 0.35f * height || skis->waterHeight[4] > 0.35f * height);
  int kept = -1;
  if (!wading) {
    // A change of ground takes two calls. Leaving the water, the first call starts voice 0 and the
    // second fades out voice 1; entering it, the first fades out voice 0 and the second starts
    // voice 1. Later calls just adjust the volume.
    if (idle(0)) {
      voices[0] = chassisData->PlaySound(0, volume, at, nullptr);
      kept = 0;
    } else if (!idle(1)) {
      fadeOut(1);
    } else {
      qSndSetVoiceVolume(voices[0], volume);
      kept = 0;
    }
  } else {
    if (!idle(0)) {
      fadeOut(0);
    } else if (idle(1)) {
      voices[1] = chassisData->PlaySound(1, volume, at, nullptr);
      kept = 1;
    } else {
      qSndSetVoiceVolume(voices[1], volume);
      kept = 1;
    }
  }
  // During a fade-out call kept stays -1 and no voice is moved. The null test covers a sound that
  // did not start.
  if (kept >= 0 && voices[kept]) qSndSetVoice3D(voices[kept], at, nullptr, 0);
  if (limpLeg == 0 || limpLeg == 1) {
    if (idle(2)) {
      voices[2] = chassisData->PlaySound(2, volume, at, nullptr);
    } else {
      qSndSetVoiceVolume(voices[2], volume);
      qSndSetVoice3D(voices[2], at, nullptr, 0);
    }
  } else {
    stop(2);
  }
}
