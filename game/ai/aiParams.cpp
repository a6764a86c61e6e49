/*
 * Checks the conditions that set valves, and manages the parameter sets that own them. A condition
 * has several triggers; if one that is switched on holds, the condition writes 0 or 1 to its
 * valve. Distances are kept squared at run time so they compare directly with a contact's
 * squaredDistance, and the two unit conversions at the end go to plain distances and back. A
 * parameter set owns its condition list, so copies get a list of their own.
 */
#include "ai/aiParams.h"

#include <cmath>
#include <cstring>

#include "ai/aiRegion.h"
#include "world/entities.h"
#include "world/valves.h"
#include "world/vehicles.h"

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979f;
}  // namespace

// ---- conditions ------------------------------------------------------------------------------

SensorContact* NearestEnemyCache::Get(CVehicle* vehicle) {
  // A search that found nothing is remembered too, so the contact is looked up once. The first
  // caller's vehicle decides the answer, which ties a cache to one vehicle and one pass.
  if (!looked) {
    looked = true;
    contact = vehicle ? vehicle->FirstContactOfKind(1) : nullptr;
  }
  return contact;
}

bool CAiParamCondition::operator==(const CAiParamCondition& o) const {
  return valve == o.valve && sightDistance == o.sightDistance && targetDistance == o.targetDistance &&
         ammoThreshold == o.ammoThreshold && healthThreshold == o.healthThreshold && heatThreshold == o.heatThreshold &&
         region == o.region && flags == o.flags && regionFlags == o.regionFlags;
}

void CAiParamCondition::Evaluate(CController* controller, CVehicle* vehicle, NearestEnemyCache* nearest) const {
  if (!valve) return;
  const int32_t value = (flags & AIC_VALUE) ? 1 : 0;
  const int32_t v = valve->GetValue();
  // For a target value of 1 any nonzero value counts as set, so a valve at 5 is left at 5.
  if (value == 1 ? v != 0 : v == 0) return;  // already holds the value to set
  // The triggers are alternatives. Each test is skipped once one has fired, which keeps the
  // contact search and the line of sight for when they are needed.
  bool fire = false;
  if ((flags & AIC_FIRED_ON) && controller && controller->WasHitRecently()) fire = true;
  if (!fire && (flags & AIC_HEAT) && vehicle && vehicle->GetHeatLevel() >= heatThreshold) fire = true;
  if (!fire && (flags & AIC_HEALTH) && vehicle && vehicle->GetHealthFraction() <= healthThreshold) fire = true;
  if (!fire && (flags & AIC_AMMO) && controller && controller->GetAmmoMassFactor(vehicle) <= ammoThreshold) fire = true;
  if (!fire && (flags & (AIC_TARGET_DISTANCE | AIC_SIGHT)) && vehicle) {
    SensorContact* c = nearest ? nearest->Get(vehicle) : vehicle->FirstContactOfKind(1);
    if (c) {
      // Both limits are squared: a distance of 100 is stored as 10000.
      if ((flags & AIC_TARGET_DISTANCE) && c->squaredDistance < targetDistance) fire = true;
      if (!fire && (flags & AIC_SIGHT) && c->squaredDistance < sightDistance &&
          vehicle->HasLineOfSightTo(c->GetEntity()))
        fire = true;
    }
  }
  if (!fire && region && (regionFlags & (AIC_REGION_ENTERS | AIC_REGION_EXITS))) {
    // A vehicle is either inside or outside, so with both flags set the position need not be
    // tested.
    if ((regionFlags & AIC_REGION_ENTERS) && (regionFlags & AIC_REGION_EXITS))
      fire = true;
    else {
      // This looks at where the vehicle is now, not at a crossing of the border, so the trigger
      // holds on every pass while the vehicle stays there. No vehicle counts as outside.
      const bool inside = vehicle && region->Contains(vehicle->GetWorldPosition());
      fire = (regionFlags & AIC_REGION_ENTERS) ? inside : !inside;
    }
  }
  if (fire) valve->SetValue(value);
}

CAiParamCondition* CAiParamConditionList::AddForValve(const char* name) {
  CAiParamCondition c;
  c.valve = ValveFindOrCreate(name);
  items.push_back(c);
  // The pointer leads into the vector and is good only until the next condition is added.
  return &items.back();
}

// With several conditions on one valve the first in the list is returned.
CAiParamCondition* CAiParamConditionList::FindByValveName(const char* name) {
  if (!name) return nullptr;
  for (CAiParamCondition& c : items)
    if (c.valve && std::strcmp(c.valve->GetName(), name) == 0) return &c;
  return nullptr;
}

bool CAiParamConditionList::Evaluate(CController* controller, CVehicle* vehicle, NearestEnemyCache* nearest) const {
  // List order matters: a later condition sees the valves that earlier ones have set.
  for (const CAiParamCondition& c : items) c.Evaluate(controller, vehicle, nearest);
  // Tells whether there were conditions at all, not whether one fired.
  return !items.empty();
}

void UpdateConditionsFromParams(CController* controller, CAiPilotParams* params) {
  CAiParamConditionList* list = params ? params->Conditions() : nullptr;
  if (!list) return;
  NearestEnemyCache nearest;
  list->Evaluate(controller, controller ? controller->GetVehicle() : nullptr, &nearest);
}

CNamedRegion* CAiParamConditionList::FindRegionWithPrefix(bool outside) const {
  const char* prefix = outside ? "reg_outside_" : "reg_inside_";
  // The lengths of the two prefixes, so that strncmp ignores the rest of the region's name.
  const size_t n = outside ? 12 : 11;
  CNamedRegion* found = nullptr;
  // The search runs to the end, so the last matching region wins.
  for (const CAiParamCondition& c : items)
    if (c.region && std::strncmp(c.region->GetName(), prefix, n) == 0) found = c.region;
  return found;
}

// ---- parameter sets ----------------------------------------------------------------------------

CAiPilotParams::CAiPilotParams(const CAiPilotParams& o) { Assign(o); }

CAiPilotParams::~CAiPilotParams() {
  pilotName.Clear();
  soundTag.Clear();
  ClearConditions();
}

void CAiPilotParams::ClearConditions() {
  delete conditions;
  conditions = nullptr;
}

// The list is made on first need; a null pointer means no conditions.
CAiParamConditionList* CAiPilotParams::EnsureConditions() {
  if (!conditions) conditions = new CAiParamConditionList;
  return conditions;
}

void CAiPilotParams::Assign(const CAiPilotParams& o) {
  // Assigning a set to itself would otherwise delete the list about to be copied.
  if (&o == this) return;
  block = o.block;
  ClearConditions();
  // An empty source list becomes null here, which spares later passes the walk.
  if (o.conditions && !o.conditions->items.empty()) EnsureConditions()->items = o.conditions->items;
  pilotName = o.pilotName;
  soundTag = o.soundTag;
}

void CAiPilotParams::Reset() {
  block = AiParamBlock{};
  block.teamCode = 2;
  ClearConditions();
  pilotName.Clear();
  soundTag.Clear();
}

// Inverse of ToRuntimeUnits: a stored range of 90000 becomes 300, and the yaw goes from radians to
// degrees. Call the two in turn, since a second call in a row would take the root of a root.
void CAiPilotParams::ToEditUnits() {
  block.activationRange = std::sqrt(block.activationRange);
  block.leaveNetRange = std::sqrt(block.leaveNetRange);
  block.returnRange = std::sqrt(block.returnRange);
  block.alertDistance = std::sqrt(block.alertDistance);
  block.initialYaw *= kRadToDeg;
  if (conditions)
    for (CAiParamCondition& c : conditions->items) {
      c.sightDistance = std::sqrt(c.sightDistance);
      c.targetDistance = std::sqrt(c.targetDistance);
    }
}

// A range of 300 becomes 90000 and a yaw of 180 degrees about 3.14159. Squaring drops the sign, so
// a range of -5 would come back as 5.
void CAiPilotParams::ToRuntimeUnits() {
  auto sq = [](float& v) { v *= v; };
  sq(block.activationRange);
  sq(block.leaveNetRange);
  sq(block.returnRange);
  sq(block.alertDistance);
  block.initialYaw *= kDegToRad;
  if (conditions)
    for (CAiParamCondition& c : conditions->items) {
      sq(c.sightDistance);
      sq(c.targetDistance);
    }
}
