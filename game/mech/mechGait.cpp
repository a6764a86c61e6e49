// Gaits, speed and turning: the throttle becomes a gait whose body motion sets the forward
// speed; water, heat, limping and reversing slow it; turning swings the body about the planted
// foot. Also the speed, throttle and turn conversions that AI pilots plan with.
#include <algorithm>
#include <cmath>

#include "common/forceFeedback.h"
#include "mech/mech.h"
#include "mech/mechAnim.h"
#include "mech/mechConfig.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/mechSkis.h"

using namespace mechmath;

namespace {
// Gait table floats: the thresholds of the gait choice.
enum {
  kStopSpeed = 6,
  kWalkSpeed = 7,
  kStepWalkStart = 8,
  kTrotSpeed = 9,
  kWalkTrotStart = 10,
  kRunSpeed = 11,
  kTrotRunStart = 12
};
constexpr int kChassisHavrik = 7;

float fraction(float x) { return x - std::floor(x); }
}  // namespace

void CMech::InitMotions() {
  if (!chassisData) return;
  for (CBodyMotion*& m : bodyMotions) {
    delete m;
    m = nullptr;
  }
  for (CCannedMotion*& m : cannedMotions) {
    delete m;
    m = nullptr;
  }
  for (int i : {0, 1, 2, 3, 4, 5, 6, int(kJumpMotion)}) bodyMotions[i] = chassisData->CopyMotion(i);
  for (int i = 1; i < kCannedMotions; ++i) cannedMotions[i] = chassisData->CopyCannedMotion(i);
  for (int i = 0; i < 4; ++i) bodyMotions[7 + i] = CBodyMotionBlend::Create(bodyMotions[2 + i], bodyMotions[3 + i]);
  limpLeg = -1;
}

void CMech::SetTopSpeed(float speed) {
  for (int i = 0; i < kBodyMotions; ++i)
    if (i != 0 && i != 1 && i != kLimpBlend && bodyMotions[i]) bodyMotions[i]->SetReferenceSpeed(speed);
  if (chassisData) chassisData->GetGaitTable(gaitTable, speed);
  topSpeed = speed;
  reverseTopSpeed = 0.6f * speed;
}

float CMech::GetTurnRate() {
  CController* c = GetController();
  return GetTurnRateAt(c ? c->GetThrottle() : 0.0f);
}

CMechLeg* CMech::GetPivotLeg() {
  if (airborne || !legs[0] || !legs[1] || !legs[0]->foot || !legs[1]->foot) return nullptr;
  const bool l = legs[0]->foot->contactState == 3, r = legs[1]->foot->contactState == 3;
  if (l != r) return l ? legs[0] : legs[1];
  return legs[1]->foot->heightAbove < legs[0]->foot->heightAbove ? legs[1] : legs[0];
}

void CMech::UpdateGait(float dt) {
  CController* c = GetController();
  if (!c) return;
  const float t = c->GetThrottle();
  const float h = c->GetThrottleCommand();
  const float walkSpeed = gaitTable[kWalkSpeed], stepWalk = gaitTable[kStepWalkStart];
  const bool keepMoving =
      motionState != kStand && motionState != kStandStep && motionState != kStep && std::fabs(h) >= walkSpeed;
  gaitBlend = 0;
  // A requested shutdown waits for the mech to stand (CheckShutdown): the gait runs on meanwhile,
  // with the throttle the controller let go, so that the mech comes to a stand and shuts down.
  if (IsLying() || shutDown) return;
  CMechFoot* f0 = GetFoot(0);
  CMechFoot* f1 = GetFoot(1);
  const bool planted = f0 && f1 && f0->contactState == 3 && f1->contactState == 3;
  const bool turning = c->GetTurn() != 0 || (torso && torso->controlMode == 2);
  if (airborne) {
    AnimateBody(dt, nullptr, t);
    return;
  }
  // Legs slowed by critical hits slow every gait.
  float target = legFactor;
  if (heat > 0.6f) target *= clampf(0.6f / heat, 0.6f, 1.0f);
  if (f0 && f1) {
    const float d = std::min(f0->waterDepth, f1->waterDepth), H = height;
    if (d > 0.1f * H) {
      target *= d < H ? 0.7f * (H - d) / H : 0.7f;
      SetWaterFeedback(true);
    } else {
      SetWaterFeedback(false);
    }
  }
  if (limpLeg == 0 || limpLeg == 1) target *= 0.6f;
  if (t < 0) target *= 0.6f;
  speedFactorTarget = target;
  speedFactor += (target - speedFactor) * 0.6f * dt;
  float v = t * speedFactor;
  float s = std::fabs(t) * speedFactor;
  if (crouched && s > walkSpeed) SetCrouch(false);
  paceValue = v;

  CBodyMotion* cur = bodyMotions[currentBodyMotion];
  CBodyMotion* step = bodyMotions[3];
  int crossing = -1;
  if (!keepMoving && currentBodyMotion <= 3 && s >= stepWalk) {
    if (cur) {
      if (bodyMotions[8]) bodyMotions[8]->SyncPhase(*cur);
      if (bodyMotions[4]) bodyMotions[4]->SyncPhase(*cur);
    }
    // Walking starts only when a foot of the step crosses: the feet stay planted. A foot
    // crossed when its time lies within the part of the cycle the step went through in this
    // frame (at most 1.25 times its own pace, a fraction 1.25 dt / loopTime of the cycle),
    // counted across the cycle's end; a window narrower than the frame's advance would let
    // the phase jump over both feet time after time and hold the mech stepping on the spot.
    if (step && step->loopTime > 0) {
      const float p = fraction(step->clock / step->loopTime);
      const float window = 1.25f * dt / step->loopTime;
      for (int i = 0; i < 2 && crossing < 0; ++i) {
        const float f = fraction(step->footTimes[i] / step->loopTime);
        const float passed = v > 0 ? fraction(p - f) : fraction(f - p);
        if (v != 0 && passed > 0 && passed <= window) crossing = i;
      }
    }
    if (crossing < 0) {
      const float old = v;
      s = stepWalk - 0.0001f;
      v = (old < 0 ? -1.0f : 1.0f) * s;
      paceValue = clampf(5.0f * old, -5.0f * s, 5.0f * s);
    } else {
      stepCrossingFoot = crossing;
    }
  }
  const bool stand = !turning && (s <= gaitTable[kStopSpeed] || (s <= stepWalk && h == 0)) && !keepMoving &&
                     (currentBodyMotion != 3 || planted ||
                      (step && step->loopTime > 0 && fraction(step->clock / step->loopTime) < 2.0f * dt));
  if (!Detail(4)) {
    currentBodyMotion = 4;
    SetMotionState(kWalk);
    AnimateBody(dt, bodyMotions[4], v);
    return;
  }
  auto doStand = [&] {
    SetMotionState(kStand);
    currentBodyMotion = 2;
    AnimateBody(dt, bodyMotions[2], v);
    gaitFrames = 0;
  };
  auto doStep = [&] {
    if (step) {
      if (motionState == kStand)
        step->SetClockFromFootTime(2);
      else if (currentBodyMotion != 3 && cur)
        step->SyncPhase(*cur);
    }
    SetMotionState(kStep);
    currentBodyMotion = 3;
    AnimateBody(dt, step, 2.5f * (0.4f + paceValue));
    gaitFrames = 0;
  };
  if ((limpLeg == 0 || limpLeg == 1) && bodyMotions[kLimpBlend]) {
    if (stand) return doStand();
    if (s < stepWalk) return doStep();
    SetMotionState(kLimp);
    currentBodyMotion = 8;
    bodyMotions[kLimpBlend]->SetBlend(0.5f);
    const float lim = gaitTable[kWalkTrotStart];
    AnimateBody(dt, bodyMotions[kLimpBlend], clampf(v, -lim, lim));
    return;
  }
  if (stand) return doStand();
  if (s < stepWalk && !keepMoving) return doStep();
  if (s < walkSpeed && !keepMoving) {
    CBodyMotion* blend = bodyMotions[8];
    if (blend) {
      if (currentBodyMotion == 3) {
        blend->SetClockFromFootTime(stepCrossingFoot);
        gaitFrames = 0;
      } else if (currentBodyMotion != 8 && cur) {
        blend->SyncPhase(*cur);
      }
    }
    SetMotionState(kStepWalk);
    currentBodyMotion = 8;
    gaitBlend = walkSpeed > stepWalk ? (s - stepWalk) / (walkSpeed - stepWalk) : 0.0f;
    if (blend) blend->SetBlend(gaitBlend);
    AnimateBody(dt, blend, v);
    return;
  }
  // The rows of the gait table above the step-walk blend.
  struct Row {
    float from, to;
    int motion, state;
    bool blend;
  };
  const Row rows[] = {
      {walkSpeed, gaitTable[kWalkTrotStart], 4, kWalk, false},
      {gaitTable[kWalkTrotStart], gaitTable[kTrotSpeed], 9, kWalkTrot, true},
      {gaitTable[kTrotSpeed], gaitTable[kTrotRunStart], 5, kTrot, false},
      {gaitTable[kTrotRunStart], gaitTable[kRunSpeed], 10, kTrotRun, true},
  };
  const Row* row = nullptr;
  for (const Row& r : rows)
    if (s < r.to) {
      row = &r;
      break;
    }
  if (!row) {
    if (!(s > gaitTable[kTrotRunStart])) return;
    static const Row run{0, 0, 6, kRun, false};
    row = &run;
  }
  CBodyMotion* m = bodyMotions[row->motion];
  if (row->motion != currentBodyMotion && m && cur) m->SyncPhase(*cur);
  SetMotionState(row->state);
  currentBodyMotion = row->motion;
  if (row->blend) {
    gaitBlend = row->to > row->from ? (s - row->from) / (row->to - row->from) : 0.0f;
    if (m) m->SetBlend(gaitBlend);
  }
  AnimateBody(dt, m, v);
  ++gaitFrames;
}

void CMech::AnimateBody(float dt, CBodyMotion* motion, float speed) {
  if (!airborne && !IsRemote() && impactMagnitude > 0 && impactMagnitude >= KnockDownThreshold()) {
    qVec3 d{impactDirection.x, 0, impactDirection.z};
    d = normalised(d);
    if (IsViewed()) PlayAlert(24, 1.0f);
    KnockDown(d);
    impactMagnitude = 0;
    impactDirection = {};
  }
  const qVec3 before = localVelocity;
  if (motion) {
    motion->SetSpeed(speed);
    motion->Advance(dt);
    qVec3 hv = localVelocity;
    motion->GetHipVelocity(&hv);
    localVelocity.z = hv.z;
  }
  const bool jets = UpdateJumpJets(dt) != 0;
  UpdateLanding(dt);
  if (!motion || !Detail(4)) {
    // Nothing poses the body: the feet go back to rest rather than stay where the last pose
    // left them (in mid-stride, for a mech that walked away out of sight). The jets' pose
    // stands while they fire.
    if (!jets)
      for (CMechLeg* leg : legs)
        if (leg) leg->RestFoot();
    return;
  }
  // The feet stand on the skis: each foot track is carried by its ski's pose.
  if (skis)
    for (int i = 0; i < 2; ++i)
      if (skis->skis[i]) motion->SetPartTransform(CBodyMotion::kLFoot + i, gwNodeOwnMatrix(skis->skis[i]));
  qVec3 feet[2] = {};
  qQuat footRot[2] = {{1, 0, 0, 0}, {1, 0, 0, 0}};
  qVec3 hipPos{};
  qQuat hipRot{1, 0, 0, 0}, torsoRot{1, 0, 0, 0};
  for (int i = 0; i < 2; ++i) motion->GetPart(CBodyMotion::kLFoot + i, &feet[i], &footRot[i]);
  motion->GetHip(&hipPos, &hipRot);
  motion->GetTorsoRotation(&torsoRot);
  // Toes that the motion has, for the feet's toe nodes (only with toe posing on).
  constexpr int kToes = 4;
  qQuat toeRot[2][kToes];
  bool hasToe[2][kToes] = {};
  if (Detail(1))
    for (int i = 0; i < 2; ++i)
      for (int k = 0; k < kToes; ++k) hasToe[i][k] = motion->GetToe(i, k, &toeRot[i][k]);
  // Easing into a gait from a standstill or a step.
  if (motionState >= kStepWalk && motionState <= kRun && !jets && gaitFrames < 20) {
    const float w = std::max(float(gaitFrames) / 20.0f, 0.15f);
    const qQuat rest{1, 0, 0, 0};
    for (int i = 0; i < 2; ++i) {
      const qVec3 was = legs[i] && legs[i]->foot ? legs[i]->foot->target : feet[i];
      feet[i].x = was.x + (feet[i].x - was.x) * w;
      feet[i].z = was.z + (feet[i].z - was.z) * w;
      if (!hip || hip->offset.y == 0) feet[i].y = was.y + (feet[i].y - was.y) * w;
      qQuat q;
      qQuatSlerp(&rest, &footRot[i], w, &q);
      footRot[i] = q;
      for (int k = 0; k < kToes; ++k) {
        if (!hasToe[i][k]) continue;
        qQuatSlerp(&rest, &toeRot[i][k], w, &q);
        toeRot[i][k] = q;
      }
    }
    hipPos = mul(hipPos, w);
    qQuat q;
    qQuatSlerp(&rest, &hipRot, w, &q);
    hipRot = q;
    localVelocity = add(before, mul(sub(localVelocity, before), w));
  }
  for (int i = 0; i < 2; ++i)
    if (legs[i] && !legs[i]->destroyed) legs[i]->SetFootTarget(feet[i], footRot[i]);
  for (int i = 0; i < 2; ++i) {
    CMechFoot* foot = legs[i] && !legs[i]->destroyed ? legs[i]->foot : nullptr;
    if (!foot) continue;
    for (int k = 0; k < foot->toeCount && k < kToes; ++k) {
      if (!hasToe[i][k]) continue;
      foot->toeRotations[k] = toeRot[i][k];
      if (gw_node* toe = foot->toes[k]; toe && toe->class_type == GW_CLASS_OBJECT3D) {
        const qMat34* own = gwNodeOwnMatrix(toe);
        qMat34 m = own ? *own : qMat34{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
        qQuatToMatrix(&toeRot[i][k], &m);  // the toe keeps its place and turns
        gwObject3DSetMatrix(toe, &m);
      }
    }
  }
  // The arms and hands the motion carries swing with the gait; each arm's aim then turns it
  // toward the weapons' aim point from where the swing put it.
  for (int i = 0; i < 2; ++i) {
    CMechArm* arm = arms[i];
    if (!arm || arm->destroyed) continue;
    qVec3 at{};
    qQuat turn{1, 0, 0, 0};
    if (motion->GetArm(i, &at, &turn)) arm->SetWorldTransform(&at, &turn);
    if (arm->hand && !arm->hand->destroyed && motion->GetHand(i, &at, &turn)) arm->hand->SetWorldTransform(&at, &turn);
  }
  if (hip) hip->SetWorldTransform(&hipPos, &hipRot);
  if (torso) torso->SetWorldTransform(nullptr, &torsoRot);
}

void CMech::UpdateMotion(float /*dt*/) {
  CController* c = GetController();
  if (!c || c->GetTurn() == 0) return;
  float a = 1.0f;
  if (!airborne) {
    a = std::fabs(c->GetThrottle());
    // Turning on the spot steps rather than spinning.
    const float least = 0.99f * gaitTable[kStepWalkStart];
    if (a < least) c->SetThrottle(c->IsReversing() ? -least : least);
  }
  const float yaw = (1.0f - 0.8f * a) * turnRate * c->GetTurn();
  if (Detail(2)) {
    CMechLeg* leg = GetPivotLeg();
    if (leg && leg->foot && leg->foot->node && node_) {
      const qMat34 self = nodeWorldMatrix(node_);
      const qVec3 p = unrotate(self, sub(nodeWorldMatrix(leg->foot->node).T, self.T));
      localVelocity.x += -p.z * yaw;
      localVelocity.z += p.x * yaw;
      leg->foot->RequestCounterRotation(-yaw);
    }
  }
  angularVelocity = {0, yaw, 0};
}

void CMech::SetCrouch(bool on) {
  if (chassis == kChassisHavrik) return;
  CController* c = GetController();
  if (on) {
    if (!(std::fabs(c ? c->GetThrottle() : 0.0f) < gaitTable[kWalkSpeed])) return;
    if (hip) hip->SetCrouchTarget({0, -crouchDepth, 0});
    crouched = 1;
    return;
  }
  const bool was = crouched;
  if (hip) hip->SetCrouchTarget({0, 0, 0});
  crouched = 0;
  if (was && IsViewed() && chassisData) voices[11] = chassisData->PlaySound(11, 1.0f, GetWorldPosition(), nullptr);
}

void CMech::SetMasc(bool on) {
  if (equipmentCounts[12] < 1 || !config) return;
  if (on == (mascLevel != 0)) return;
  const float engine = config->engine.GetSpeed(Tonnage(), 1);  // running speed, as the gaits play
  if (!on) {
    SetTopSpeed(engine);
    mascLevel = 0;
    return;
  }
  if (IsPlayerMech()) PlayAlert(27, 1.0f);
  const float speed = GetSpeed();
  SetTopSpeed(1.25f * engine);
  if (CController* c = GetController()) c->SetThrottle(SpeedToThrottle(speed));
  mascLevel = 0.001f;
}

// ---- the vehicle interface's motion model ----

void CMech::GetVelocity(qVec3* out) {
  if (!out) return;
  // A mech without its body moves as any entity does.
  if (!bodyReady || airborne) {
    *out = velocity;
    return;
  }
  *out = mul(forward, GetSpeed());
}

const qVec3* CMech::VelocityPtr() {
  if (!bodyReady) return CVehicle::VelocityPtr();
  GetVelocity(&velocityCache);
  return &velocityCache;
}

float CMech::GetSpeed() {
  CController* c = GetController();
  return (c ? c->GetThrottle() : 0.0f) * topSpeed;
}
float CMech::ThrottleToSpeed(float x) { return x * topSpeed; }
float CMech::SpeedToThrottle(float v) { return topSpeed != 0 ? v / topSpeed : 0.0f; }
float CMech::StoppingDistance(float v) { return acceleration != 0 ? v / acceleration : 0.0f; }
float CMech::GetStoppingDistance() { return StoppingDistance(std::fabs(GetSpeed())); }
float CMech::StoppingDistanceAtThrottle(float x) { return StoppingDistance(topSpeed * x); }
float CMech::ThrottleForStoppingDistance(float x) {
  return topSpeed != 0 ? clampf(acceleration * x / topSpeed, 0.0f, 1.0f) : 0.0f;
}
float CMech::TurnRadius(float a, float b) {
  const float k = topSpeed != 0 ? std::fabs(a) / topSpeed : 0.0f;
  return a / std::max(std::fabs((1.0f - 0.8f * k) * turnRate * b), 0.0001f);
}
float CMech::GetTurnRadius() {
  CController* c = GetController();
  return TurnRadius(std::fabs(GetSpeed()), c ? c->GetTurn() : 0.0f);
}
float CMech::TurnRadiusAtThrottle(float x, float turn) { return TurnRadius(std::fabs(topSpeed * x), turn); }
float CMech::ThrottleForTurnRadius(float a, float b) {
  if (topSpeed == 0) return 0;
  return clampf(std::fabs(GetTurnRate() * b) * a / topSpeed, 0.0f, 1.0f);
}

void CMech::SetWaterFeedback(bool in) {
  if (waterFeedback == uint8_t(in)) return;
  waterFeedback = in ? 1 : 0;
  if (CForceFeedback* ff = PlayerFeedback()) ff->SetWater(in);
}
