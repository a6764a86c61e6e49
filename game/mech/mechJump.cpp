// Jump jets: fuel drains while they lift the mech and refills on the ground; in flight they
// steer it along its own axes. The lift is handed to the ground contact each update.
#include <algorithm>
#include <cmath>

#include "common/forceFeedback.h"
#include "common/options.h"
#include "entity/worldConditions.h"
#include "mech/mech.h"
#include "mech/mechAnim.h"
#include "mech/mechConfig.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechMath.h"
#include "mech/mechParts.h"
#include "qEffect.h"
#include "qSound.h"

using namespace mechmath;

namespace {
constexpr float kLiftPerCommand = 8.0f;
constexpr float kSteering = 5.0f;
// A grounded mech needs more than a quarter of its fuel to light its jets; once they fire or the
// mech is airborne, UpdateJumpJets lets them burn down to 0.
constexpr float kMinimumFuel = 0.25f;
constexpr float kLiftLimit = 6.0f;
constexpr float kLateralLimit = 40.0f;
constexpr int kChassisHavrik = 7;
constexpr int kJetVoice = 3;
constexpr int kJetStartSound = 14;  // "mech_jumpjet_start" of the chassis sound table
}  // namespace

// The two conversions are inverses and must change together: the lift is 8 times the command plus
// the world's gravity, and JumpCommandFromLift takes the same gravity off again before dividing by
// 8.
float CMech::JumpLiftFromCommand(float x) { return kLiftPerCommand * x + WorldGravity(); }
float CMech::JumpCommandFromLift(float a) { return (a - WorldGravity()) / kLiftPerCommand; }

void CMech::AddJumpJet(bool add) {
  if (add)
    ++jumpJets;
  else if (jumpJets > 0)
    --jumpJets;
  const int most = config ? config->MaxJumpJets() : jumpJets;
  jumpJets = std::max(0, std::min(jumpJets, most));
  // The share of the tank burnt per second: 50 tons on 5 jets gives 50 / 500 = 0.1, ten seconds of
  // thrust. The zero test keeps a mech without jets from dividing by 0.
  fuelRate = jumpJets == 0 ? 0.0f : (chassis == kChassisHavrik ? 45.0f : Tonnage()) / (float(jumpJets) * 100.0f);
}

int CMech::UpdateJumpJets(float dt) {
  auto stopVoice = [this] {
    if (voices[kJetVoice]) qSndStop(voices[kJetVoice]);
    voices[kJetVoice] = nullptr;
  };
  if (jumpJets <= 0) {
    stopVoice();
    if (jetEffect) qEffAnimStop(jetEffect);
    jetEffect = nullptr;
    lift = 0;
    return 0;
  }
  CController* c = GetController();
  // A player with the option off pushes along the throttle's direction; otherwise the controller's
  // forward and sideways jet axes steer.
  const bool steering = IsPlayerMech() && !OptionsGetKV2JJets();
  const float j = c ? c->GetJumpJet() : 0.0f;
  const float minimum = (!jetsFiring && !airborne) ? kMinimumFuel : 0.0f;
  bool firing = false;
  lift = 0;
  if (jumpFuel > minimum) {
    if (j > 0) {
      lift = JumpLiftFromCommand(j) * dt;
      firing = true;
    }
    if (steering) {
      if (firing && GetHeightAboveGround() > 0.5f * height) {
        const float s = (c && c->GetThrottle() < 0) ? -1.0f : 1.0f;
        localVelocity.z -= s * j * kSteering * dt * 0.7f;
      }
    } else if (airborne && c) {
      const float fwd = c->GetJumpJetForward(), side = c->GetJumpJetSideways();
      localVelocity.z -= kSteering * dt * fwd;
      localVelocity.x += kSteering * dt * side;
      // Steering alone counts as firing, so it burns fuel even when the command gives no lift.
      if (fwd != 0 || side != 0) firing = true;
      localVelocity.z = clampf(localVelocity.z, -topSpeed, topSpeed);
      localVelocity.x = clampf(localVelocity.x, -kLateralLimit, kLateralLimit);
    }
  }
  // The lift is already a step for this dt; the floor at 0 keeps a negative sum from pushing the
  // mech down.
  lift = clampf(lift, 0.0f, kLiftLimit);
  airborneVelocity = lift;
  // In the air with the jets out the fuel neither drains nor refills; on the ground it comes back
  // at half the burning rate.
  if (firing)
    jumpFuel -= fuelRate * dt;
  else if (!airborne && jumpFuel < 1.0f)
    jumpFuel += 0.5f * fuelRate * dt;
  jumpFuel = clampf(jumpFuel, 0.0f, 1.0f);
  if (infiniteFuel) jumpFuel = 1.0f;
  if (Detail(0)) {
    if (firing && !voices[kJetVoice] && chassisData) {
      voices[kJetVoice] = chassisData->PlaySound(kJetVoice, 0.3f, GetWorldPosition(), nullptr);
      // The jets light with a bang of their own at full volume: the roar that follows plays at a
      // third of it and would not be told from the battle around it.
      chassisData->PlaySound(kJetStartSound, 1.0f, GetWorldPosition(), nullptr);
    } else if (!firing && voices[kJetVoice]) {
      qSndFadeVoice(voices[kJetVoice], 1, 0);
      voices[kJetVoice] = nullptr;
    }
  }
  if (firing && !jetEffect && exhaustNode && chassisData) {
    jetEffect = chassisData->SpawnEffect(1, exhaustNode, nullptr, nullptr);
    if (CForceFeedback* ff = PlayerFeedback()) ff->SetJets(true);
  } else if (!firing && jetEffect) {
    qEffAnimStop(jetEffect);
    jetEffect = nullptr;
    if (CForceFeedback* ff = PlayerFeedback()) ff->SetJets(false);
  }
  // jetsFiring still holds the last update's state here, which is how the moment the jets go out
  // is caught; it must be overwritten only afterwards.
  if (jetsFiring && !firing && bodyMotions[kJumpMotion]) bodyMotions[kJumpMotion]->SetClockFromFootTime(-1);
  jetsFiring = firing ? 1 : 0;
  if (!firing) return 0;
  // The jump pose: the chassis' jump motion, or its stand.
  CBodyMotion* m = bodyMotions[kJumpMotion] ? bodyMotions[kJumpMotion] : bodyMotions[2];
  if (m) {
    qVec3 feet[2] = {};
    qQuat footRot[2] = {{1, 0, 0, 0}, {1, 0, 0, 0}};
    qVec3 hipPos{};
    qQuat hipRot{1, 0, 0, 0}, torsoRot{1, 0, 0, 0};
    m->GetHip(&hipPos, &hipRot);
    m->GetTorsoRotation(&torsoRot);
    // The legs get their targets before the hip moves, because the hip's SetWorldTransform grounds
    // the feet, and in flight that reads the rotation stored here.
    for (int i = 0; i < 2; ++i) {
      m->GetPart(CBodyMotion::kLFoot + i, &feet[i], &footRot[i]);
      if (legs[i] && !legs[i]->destroyed) legs[i]->SetFootTarget(feet[i], footRot[i]);
    }
    if (hip) hip->SetWorldTransform(&hipPos, &hipRot);
    if (torso) torso->SetWorldTransform(nullptr, &torsoRot);
  }
  return 1;
}
