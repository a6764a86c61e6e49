// The attack behaviour's target choice and line-of-fire test: which sensed contact a pilot
// shoots at (lower score is better: near, level, ahead, in the aim arc, weak, hot and in
// sight), how the search radius follows the last choice, and whether another contact stands
// in the line of fire nearer than the target.
#pragma once

#include <cstdint>

class CAiPilot;
class CVehicle;
class CWorldEntity;
class SensorContact;

// What target choice keeps between choices.
struct AttackSearch {
  float searchRadius = 50.0f;                  // the vehicle's effective sensor range once started
  CWorldEntity* friendlyFireVictim = nullptr;  // the team-mate last hit, until a contact clears it
};

struct TargetChoice {
  SensorContact* contact = nullptr;
  float score = 0;
  bool inArc = false;
  bool lineOfSight = false;
};

// The contact's score; false when it is rejected (no live entity, nearer than 1, an ally,
// more than 30 degrees above or below the horizontal). Beyond the acquisition range it is
// rejected and ends the scan (*endScan).
bool AttackScoreContact(CAiPilot* pilot, CVehicle* vehicle, SensorContact* contact, TargetChoice* out, bool* endScan);
// Scores the contacts (the first 256, nearest first), skips those whose line passes near the
// remembered friendly-fire victim, and offers the best to the vehicle's SetTarget. The search
// radius shrinks toward the chosen contact or doubles (up to the acquisition range) when none
// was taken. False when no contact was taken.
bool AttackChooseTarget(CAiPilot* pilot, CVehicle* vehicle, AttackSearch* search, TargetChoice* out);
// Whether no other contact nearer than the target stands in the cone around the line of fire
// (about 18.4 degrees at 30 units narrowing to 2.9 degrees from 200 units).
bool AttackLineOfFireClear(CVehicle* vehicle, SensorContact* target);

class CWeapon;
class CWeaponSet;
struct qVec3;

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

 private:
  // e, muzzle M, target point P, w = unit (M - P), D = |M - P|; false when the error is off.
  bool Measure(CWorldEntity* target, CWeapon* weapon, CAiPilot* pilot);
  void Drift(const float u[3], const float v[3]);
  float e = 0, D = 0, M[3] = {0, 0, 0}, P[3] = {0, 0, 0}, w[3] = {0, 0, 1};
};
