// The attack behaviour's target choice and line-of-fire test: which sensed contact a pilot
// shoots at (lower score is better: near, level, ahead, in the aim arc, weak, hot and in
// sight), how the search radius follows the last choice, and whether another contact stands
// in the line of fire nearer than the target.
//
// - The attack behaviour runs after AfterThink (UpdateAttack); ResetAttackState is the hit scan's
//   and a lost target's reset. A mech answers IsAimedWithin from its torso's aim measure and takes
//   the attack's aim direction (its own frame) as the torso's aim target. The world tick resets the
//   per-frame count of thinking pilots with the AI update counter.
#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>

#include "qMath.h"

class CAiPilot;
class CVehicle;
class CWorldEntity;
class SensorContact;

// What target choice keeps between choices.
struct AttackSearch {
  float searchRadius = 50.0f;                  // the vehicle's effective sensor range once started
  CWorldEntity* friendlyFireVictim = nullptr;  // the team-mate last hit, until a contact clears it
};

// One contact weighed by the target choice: its score (lower is better) and the in-arc and
// line-of-sight flags found on the way.
struct TargetCandidate {
  SensorContact* contact = nullptr;
  float score = 0;
  bool inArc = false;
  bool lineOfSight = false;
};

// The contact's score; false when it is rejected (no live entity, nearer than 1, an ally,
// more than 30 degrees above or below the horizontal). Beyond the acquisition range it is
// rejected and ends the scan (*endScan).
bool AttackScoreContact(CAiPilot* pilot, CVehicle* vehicle, SensorContact* contact, TargetCandidate* out,
                        bool* endScan);
// Scores the contacts (the first 256, nearest first), skips those whose line passes near the
// remembered friendly-fire victim, and offers the best to the vehicle's SetTarget. The search
// radius shrinks toward the chosen contact or doubles (up to the acquisition range) when none
// was taken. False when no contact was taken.
bool AttackChooseTarget(CAiPilot* pilot, CVehicle* vehicle, AttackSearch* search, TargetCandidate* out);
// Whether no other contact nearer than the target stands in the cone around the line of fire
// (about 18.4 degrees at 30 units narrowing to 2.9 degrees from 200 units).
bool AttackLineOfFireClear(CVehicle* vehicle, SensorContact* target);

class CWeapon;
class CWeaponSet;

// The wandering aim error: the aim point drifts over a disc across the line of fire (radius
// accuracy x intensity factor x 0.02 x the range) and turns back toward the centre whenever it
// leaves it. With accuracy 0 the aim is the target's own point.
class CAiAimError {
 public:
  // A new drift from a random point of the disc; nothing when the error is off.
  void Roll(CWorldEntity* target, CWeapon* weapon, CAiPilot* pilot);
  // Moves the offset by the drift and gives the weapon set its aim point.
  void Apply(float dt, CWorldEntity* target, CWeapon* weapon, CWeaponSet* set, CAiPilot* pilot);

  float offset[3] = {0, 0, 0};
  float drift[3] = {1, 0, 0};
  uint8_t enabled = 0;
  float radiusSquared = 1.0f;
  // The point the shot must go to, the lead of the last aim (ComputeImpact); without one the
  // error centres on the target's own point.
  bool hasLead = false;
  qVec3 lead{0, 0, 0};

 private:
  // e, muzzle M, target point P, w = unit (M - P), D = |M - P|; false when the error is off.
  // A weapon without a firepoint measures from its mount (its part, else the vehicle).
  bool Measure(CWorldEntity* target, CWeapon* weapon, CAiPilot* pilot);
  const qVec3* AimPoint(CWorldEntity* target) const;
  void Drift(const float u[3], const float v[3]);
  float e = 0, D = 0, M[3] = {0, 0, 0}, P[3] = {0, 0, 0}, w[3] = {0, 0, 1};
};

// What the attack aims at: always the vehicle's current target (through its target field), with
// the fire mode the weapon set chose for it and the last aim direction in the vehicle's frame.
class CAiAim {
 public:
  CAiAim(CVehicle* vehicle, const TargetCandidate& choice, int fireMode);
  virtual ~CAiAim() = default;
  CAiAim(const CAiAim&) = delete;
  CAiAim& operator=(const CAiAim&) = delete;

  // Null when the target is gone (*gone set), out of sight, out of every weapon's reach or
  // without an impact point; else the aim itself with a fresh fire mode.
  virtual CAiAim* Validate(bool* gone);
  virtual bool IsAimedWithin(float cosine);
  // Points the vehicle's aim device at the selected weapon's impact point on the target;
  // false when there is none (the tolerance is not used).
  virtual bool Aim(float tolerance = 1.0f);
  // Refreshes and returns the line-of-sight flag.
  virtual bool CheckLineOfSight();

  SensorContact* Target() const { return targetSlot ? *targetSlot : nullptr; }

  SensorContact** targetSlot = nullptr;
  float score = 0;
  uint8_t inArc = 0;
  uint8_t lineOfSight = 0;
  int32_t fireMode = 0;  // 1 one weapon, 2 a group, 3 all together
  CVehicle* vehicle = nullptr;
  qVec3 aimDirection{0, 0, 0};
  // The selected weapon's impact point on the target found by the last Aim (with its lead).
  bool hasImpact = false;
  qVec3 impact{0, 0, 0};
};

// The attack behaviour of one pilot: it chooses a target, closes its aim on it, fires bursts,
// sustained fire or an alpha strike, cools down and chooses again. States: 8 start, 1 acquire,
// 2 close in, 3 ready, 4 burst, 5 cool down, 6 acquire again, 7 sustained fire. It never steers.
class CAiAttackState {
 public:
  CAiAttackState();
  ~CAiAttackState();
  CAiAttackState(const CAiAttackState&) = delete;
  CAiAttackState& operator=(const CAiAttackState&) = delete;

  // Stores the pilot and releases the trigger.
  void BindPilot(CAiPilot* pilot);
  // One frame of the state machine; nothing without a weapon set.
  void Update(float dt);
  // Trigger released, aim dropped (a preset aim is kept), the weapon set's aim point cleared,
  // the scan flag cleared; the next acquisition after the delay.
  void Reset(float delay);
  void Reset() { Reset(retryDelay); }
  // The pilot hit a team-mate: contacts whose line passes near it are skipped for a while.
  void OnFriendlyFire(CWorldEntity* victim);
  // Target choice: a new aim on the chosen contact, or none (also when the vehicle took a
  // target that no weapon can engage).
  CAiAim* ChooseTarget(CVehicle* vehicle);
  // The entity is going: nothing keeps pointing at it.
  void ForgetEntity(CWorldEntity* entity);

  int32_t state = 8;
  float timer = FLT_MAX;
  float engageDelayInArc = 3.0f;
  float engageDelayOutOfArc = 6.0f;
  float retryDelay = 1.0f;
  CAiAim* currentAim = nullptr;
  float cos20, cos30, cos45;
  AttackSearch search;  // the search radius and the friendly-fire victim
  CAiPilot* pilot = nullptr;
  CAiAim* presetAim = nullptr;
  std::unique_ptr<CAiAimError> aimError;

 private:
  void FireStep(float dt, CWorldEntity* target, CWeapon* weapon, CWeaponSet* set);
  // The aim error centres on the current aim's impact point (the lead), when it has one.
  void SyncLead();
  void DropCurrentAim();
};
