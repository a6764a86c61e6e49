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
