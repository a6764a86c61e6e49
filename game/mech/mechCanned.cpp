// Canned motions (falls, landings, getting up, collapses) played from a queue, the knock-down
// by accumulated hits, the landing after a jump or a drop, a wreck's physics, and limping.
#include <cmath>

#include "common/forceFeedback.h"
#include "mech/mech.h"
#include "mech/mechAnim.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "mech/mechSkis.h"
#include "qRandom.h"

using namespace mechmath;

namespace {
// Plays queued body motions one at a time and ties them to the mech's state and physics. Fall and
// GetUp put motion numbers into cannedQueue through QueueMotion. PlayCannedMotions runs the front
// one, turns its hip travel into velocity, applies the consequences at its end and picks the next
// one the state permits. UpdateLanding, called from there and from UpdateWreck, detects touchdown
// and can start a fall itself. StartLimp and StopLimp manage a blended body motion apart from the
// queue.
int gLastFinishedCanned = 0;
constexpr int kChassisHavrik = 7;
constexpr int kEventMotionQueued = 23;

// Motion state a canned motion starts; -1 keeps the current one.
int startState(int index, bool crippled) {
  // A crippled mech goes to kDead where others fall or lie, so it doesn't get up again; 7 and 8 do
  // this to any mech.
  switch (index) {
    case 1:
    case 2: return crippled ? CMech::kDead : CMech::kFalling;
    case 3: return crippled ? CMech::kDead : CMech::kFallenFront;
    case 4: return crippled ? CMech::kDead : CMech::kFallenBack;
    case 7:
    case 8: return CMech::kDead;
    default: return -1;
  }
}
int startSound(int index) {
  if (index == 3 || index == 4) return 19;
  return index >= 1 && index <= 8 ? 18 : -1;
}
}  // namespace

// One value for all mechs: the motion that finished last, whichever mech played it.
int CMech::LastFinishedCanned() { return gLastFinishedCanned; }

float CMech::Tonnage() const { return CMechLib::ChassisTonnage(chassis); }

// Rises in a straight line from entry 3 at 10 tons or less to the sum of entries 3 and 4 at 100.
// With 5 and 75, 55 tons give 5 + 45 / 90 * 75 = 42.5.
float CMech::KnockDownThreshold() const {
  const float m = std::max(Tonnage(), 10.0f);
  return impactThresholds[3] + (m - 10.0f) / 90.0f * impactThresholds[4];
}

// Only t[0] is scaled; the rest is rebuilt from it, in this order. t[0] = 1.25 and x = 1 give 1,
// 80, 5 and 75, so the knock-down threshold reaches t[2] at 100 tons. Calls compound: 2 and then 3
// scale by 6.
void CMech::ScaleImpactThresholds(float x) {
  float* t = impactThresholds;
  t[0] = x * t[0];
  t[1] = 0.8f * t[0];
  t[2] = 80.0f * t[1];
  t[3] = 5.0f * t[1];
  t[4] = t[2] - t[3];
}

bool CMech::QueueMotion(int index, bool force) {
  if (index < 1 || index >= kCannedMotions || !cannedMotions[index]) return false;
  if (!alive) return false;
  if (IsRemote() && !force) return false;
  // Only the back of the queue is compared, so 3, 3 is refused but 1, 3, 1 is not.
  if (!cannedQueue.empty() && cannedQueue.back() == index) return false;
  cannedQueue.push_back(index);
  NetSendEvent(kEventMotionQueued, index);
  return true;
}

bool CMech::QueueFallMotion(int index) {
  if (motionState == kDead || motionState == kFalling || IsLying()) return false;
  bool ok = QueueMotion(index, false);
  if (index == 1) ok = QueueMotion(3, false);
  if (index == 2) ok = QueueMotion(4, false);
  return ok;
}

// Kind 3 queues motions 1 and 3, kind 4 queues 2 and 4. Other kinds queue nothing but still reset
// the crouch and play the feedback.
bool CMech::Fall(int kind) {
  bool ok = false;
  if (motionState != kDead && motionState != kFalling && !IsLying()) {
    if (kind == 3)
      ok = QueueMotion(1, false) && QueueMotion(3, false);
    else if (kind == 4)
      ok = QueueMotion(2, false) && QueueMotion(4, false);
    else
      ok = true;
    if (ok && hip) hip->SetCrouchTarget({0, 0, 0});
    if (ok && (kind == 3 || kind == 4)) NotifyFallView();
    if (ok)
      if (CForceFeedback* ff = PlayerFeedback()) ff->PlayFall();
  }
  // Cleared even when the fall is refused, so hits on a mech that is already down don't count
  // towards a later one.
  impactMagnitude = 0;
  impactDirection = {};
  return ok;
}

// Forward is local -z.
void CMech::FallByMotion() { Fall(localVelocity.z < 0 ? 3 : 4); }

void CMech::KnockDown(const qVec3& d) {
  qVec3 f = forward;
  // A d along the facing gives kind 4, onto the back; one against it, or zero, gives kind 3.
  Fall(d.x * f.x + d.z * f.z > 0 ? 4 : 3);
}

void CMech::GetUp() {
  if (!IsLying() || !alive || IsShutDown()) return;
  QueueMotion(motionState == kFallenBack ? 6 : 5, false);
}

void CMech::PlayCannedMotions(float dt) {
  if (cannedQueue.empty()) return;
  int f = cannedQueue.front();
  CCannedMotion* m = f >= 0 && f < kCannedMotions ? cannedMotions[f] : nullptr;
  if (!m) return;
  CController* c = GetController();
  CMechController* mc = c ? c->AsMechController() : nullptr;
  if (m->finished) {
    gLastFinishedCanned = f;
    if ((f == 3 || f == 4) && !IsRemote()) {
      // Heavier mechs hurt their legs more: 100 tons give k = 0 and damage 0.01, 20 tons give k =
      // 0.8 and 0.002.
      const float k = clampf((100.0f - Tonnage()) * 0.01f, 0.0f, 1.0f);
      SetDamageCause("fall", nullptr);
      for (CMechLeg* leg : legs)
        if (leg) leg->TakeDamage((1.0f - k) * 0.01f, 0);
      if (c) c->OnFallen();
      getUpDelay = 5.0f;
      localVelocity = angularVelocity = velocity = force = pushVelocity = {};
    }
    if (f == 5 || f == 6) {
      if (motionState != kDead) {
        const int prev = previousMotionState;
        SetMotionState(kStand);
        previousMotionState = prev;
      }
      impactMagnitude = 0;
      impactDirection = {};
      weaponsMayFire = 1;
      holdAim = 0;
      NotifyGetUpView();
    }
    m->Rewind();
    cannedQueue.erase(cannedQueue.begin());
    m = nullptr;
    // Entries the state forbids are dropped until one fits. gLastFinishedCanned was set above in
    // this same call, so here it speaks of this mech.
    while (!cannedQueue.empty()) {
      const int q = cannedQueue.front();
      CCannedMotion* next = q > 0 && q < kCannedMotions ? cannedMotions[q] : nullptr;
      bool allowed = false;
      if (next) {
        switch (q) {
          case 1:
          case 2:
          case 7:
          case 8: allowed = motionState != kDead && motionState != kFalling && motionState != kFallenBack; break;
          // The second test serves a crippled mech: its fall set kDead, not kFalling, and motion 3
          // must still follow 1.
          case 3: allowed = motionState == kFalling || gLastFinishedCanned == 1; break;
          case 4: allowed = motionState == kFalling || gLastFinishedCanned == 2; break;
          default: allowed = !IsCrippled() && IsLying() && gLastFinishedCanned != 5 && gLastFinishedCanned != 6;
        }
      }
      if (allowed) {
        f = q;
        m = next;
        m->Rewind();
        break;
      }
      cannedQueue.erase(cannedQueue.begin());
    }
    if (!m) return;
  }
  // Start actions, run while the motion stands at its beginning. The hip's first position becomes
  // the reference, so the first step measures real travel and doesn't jump.
  if (!m->IsOffStart()) {
    const int state = startState(f, IsCrippled());
    if (state >= 0) SetMotionState(state);
    const int sound = startSound(f);
    if (Detail(0) && sound >= 0 && chassisData)
      voices[sound] = chassisData->PlaySound(sound, 1.0f, GetWorldPosition(), nullptr);
    if (mc) mc->throttle = 0;
    if (f == 1 || f == 2 || f == 7 || f == 8) {
      if (torso) torso->CenterTorso(0);
      weaponsMayFire = 0;
      holdAim = 1;
    }
    m->Rewind();
    qQuat r;
    m->GetHip(&hipReference, &r);
    velocityReference = localVelocity;
  }
  // Horizontal speed from before the motion fades by 0.6 a call, 10 to 6 to 3.6.
  velocityReference = mul(velocityReference, 0.6f);
  velocityReference.y = localVelocity.y;
  UpdateLanding(dt);
  m->Advance(dt);
  qVec3 hipPos{};
  qQuat hipRot{1, 0, 0, 0};
  m->GetHip(&hipPos, &hipRot);
  // The hip's travel becomes the body's velocity; a zero-length step leaves it as it was.
  if (dt > 0) {
    // Hip travel of 0.5 in 0.1 s adds 5 to the speed.
    localVelocity.x = (hipPos.x - hipReference.x) / dt + velocityReference.x;
    localVelocity.z = (hipPos.z - hipReference.z) / dt + velocityReference.z;
  }
  hipReference = hipPos;
  // The velocity already moves the body by this travel; left in the hip too, it would count twice.
  hipPos.x = hipPos.z = 0;
  if (hip) hip->SetWorldTransform(&hipPos, &hipRot);
  qQuat torsoRot{1, 0, 0, 0};
  m->GetTorsoRotation(&torsoRot);
  if (torso) torso->SetWorldTransform(nullptr, &torsoRot);
  for (int i = 0; i < 2; ++i) {
    if (!legs[i]) continue;
    qQuat thigh{1, 0, 0, 0}, calf{1, 0, 0, 0};
    if (m->GetThigh(i, nullptr, &thigh)) legs[i]->SetWorldTransform(nullptr, &thigh);
    if (legs[i]->calf && m->GetCalf(i, nullptr, &calf)) legs[i]->calf->SetWorldTransform(nullptr, &calf);
  }
}

void CMech::UpdateLanding(float dt) {
  const bool was = airborne;
  const float vy = localVelocity.y;
  airborne = skis ? skis->Update(dt) : 0;
  // Goes on only in the step of touchdown: airborne before, on the ground now.
  if (IsRemote() || !was || airborne) return;
  if (!(vy < 0) || chassis == kChassisHavrik) return;
  // From -80 on the strength is at its limit and the landing is hard.
  float f = -vy / 80.0f;
  const bool hard = f >= 1.0f;
  if (hard) f = 1.0f;
  if (CForceFeedback* ff = PlayerFeedback()) ff->PlayLanding(f);
  const bool sideways = std::fabs(localVelocity.x) > 20.0f;
  CController* c = GetController();
  if (c) {
    // Forward is negative z, hence the sign; the throttle then matches the speed kept from the
    // air.
    const float cmd = SpeedToThrottle(-localVelocity.z);
    c->SetThrottle(cmd);
    if (cmd > 0) SetMotionState(kWalk);
  }
  if (hard || sideways) {
    const float roll = float(qRand()) / 32767.0f;
    // If qRand spans 0 to 32767, a hard landing ends in a fall about 20 times in 100 and a
    // sideways one about 40.
    if (roll > (sideways ? 0.6f : 0.8f)) {
      Fall(localVelocity.z > 0 ? 4 : 3);
      return;
    }
  }
  // Reached at more than 56 downwards: at -60, f is 0.75 and each leg takes 0.00375. A fall has
  // returned above and does its own damage when motion 3 or 4 ends.
  if (f > 0.7f) {
    SetDamageCause("fall", nullptr);
    for (CMechLeg* leg : legs)
      if (leg) leg->TakeDamage(f * 0.005f, 0);
  }
  if (Detail(3)) {
    if (CMechController* mc = c ? c->AsMechController() : nullptr) mc->throttle = 0;
    if (CCannedMotion* land = cannedMotions[3]) {
      land->Rewind();
      qQuat r;
      land->GetHip(&hipReference, &r);
      velocityReference = localVelocity;
    }
  }
}

// force is cleared for living mechs too; the rest is for wrecks. With dt 0.1 a speed of 10 drops
// to 7, and below 0.05 it becomes zero so the wreck comes to rest.
void CMech::UpdateWreck(float dt) {
  force = {};
  if (alive) return;
  for (float* v : {&localVelocity.x, &localVelocity.z}) {
    *v -= *v * 3.0f * dt;
    if (std::fabs(*v) < 0.05f) *v = 0;
  }
  angularVelocity = {};
  UpdateLanding(dt);
}

// Tells whether the mech limps now, so a mech already limping on either leg gives true and stays
// unchanged. limpLeg is set only once the blend exists.
bool CMech::StartLimp(int leg, bool withFall) {
  if (leg != 0 && leg != 1) return false;
  if (limpLeg < 0 && !invincible) {
    if (withFall) {
      CController* c = GetController();
      Fall(c && c->GetThrottle() > 0 ? 3 : 4);
    }
    CBodyMotion* limp = bodyMotions[leg];
    if (limp && bodyMotions[4]) {
      delete bodyMotions[kLimpBlend];
      bodyMotions[kLimpBlend] = CBodyMotionBlend::Create(bodyMotions[4], limp);
      if (bodyMotions[kLimpBlend]) limpLeg = leg;
    }
  }
  return limpLeg >= 0;
}

void CMech::StopLimp() {
  if (limpLeg < 0) return;
  delete bodyMotions[kLimpBlend];
  // Nulled because StartLimp deletes this slot again before it makes a new blend.
  bodyMotions[kLimpBlend] = nullptr;
  limpLeg = -1;
}
