// The parameters that tune an AI pilot, and its conditional valve settings (set a valve when
// the vehicle is hit, runs hot, is hurt, runs dry, comes near or in sight of an enemy, or
// enters or leaves a region). A parameter set is read in edit units (plain distances,
// degrees) and run in runtime units (squared distances, radians).
#pragma once

#include <cstdint>
#include <vector>

#include "entity/aivName.h"

class CController;
class CNamedRegion;
class CValve;
class CVehicle;
class SensorContact;

// Parameter flag bits.
enum : uint32_t {
  AIP_NET_DISTANCE_RETREAT = 0x01,
  AIP_TIME_RETREAT = 0x02,
  AIP_HEALTH_RETREAT = 0x04,
  AIP_HEALTH_CHANGE_RETREAT = 0x08,
  AIP_OBJECTIVE_CONDITIONAL = 0x10,
  AIP_SHUT_DOWN_ON_START = 0x20,
  AIP_QUIT_SCAN_ON_TRIGGER = 0x40,
  AIP_CAN_CONFIGURE = 0x80,
};

// Copied as one unit. Defaults are the built-in ones, in runtime units.
struct AiParamBlock {
  int32_t homeNetId = 0;
  float initialPosition[3] = {0, 0, 0};
  float initialYaw = 0;  // radians (degrees in edit units)
  int32_t teamCode = 0;
  float activationRange = 250000;  // squared
  float leaveNetRange = 10000;     // squared
  float returnRange = 40000;       // squared
  float approachRange = 50;
  float minimumRange = 42;
  float acquisitionRange = 200;
  float fireTime = 2;
  float cooldownTime = 1;
  int32_t enabled = 0;
  int32_t attackMode = 0;  // 0 direct, 1 zig-zag, 2 circle, 3 jump, 4 random move
  float patternDistance = 50;
  float zigZagLength = 50;
  float retreatTime = 20;
  float retreatHealth = 0.1f;
  int32_t disabled = 0;
  float leaveNetTimeout = 30;
  int32_t timeoutRule = 0;
  int32_t foreverRule = 0;
  float scanMinDelay = 5;
  float scanMaxDelay = 15;
  float scanMinHold = 10;
  float scanMaxHold = 20;
  float alertDistance = 900;  // squared
  float avoidanceDistance = 15;
  float jumpCeiling = 50;
  int32_t collisionAvoidance = 1;
  float approachThrottle = 1;
  int32_t alwaysActive = 0;
  int32_t rangeToPlayer = 1;
  float alphaStrikeProbability = 0.2f;
  float attackThrottle = 1;
  int32_t scanOnAim = 1;
  int32_t scanOnHit = 1;
  int32_t scanOnTime = 1;
  int32_t scanOrJump = 0;
  float aimScanInterval = 4;
  float sustainedFireTime = 4;
  float hitScanInterval = 4;
  float healthChange = 0.5f;
  float accuracy = 1;
  int32_t configuration = 0;
  float fireControlMultiplier = 0.5f;
  int32_t defaultChassis = -1;
  int32_t skin = 0;
  uint32_t flags : 8 = AIP_NET_DISTANCE_RETREAT | AIP_QUIT_SCAN_ON_TRIGGER | AIP_CAN_CONFIGURE;
  uint32_t lancemate : 2 = 2;
  uint32_t unusedBits : 22 = 0;
};

// Condition flag bits.
enum : uint8_t {
  AIC_ACTIVE = 0x01,
  AIC_VALUE = 0x02,  // the value to set: 1 opens the valve, 0 closes it
  AIC_AMMO = 0x04,
  AIC_FIRED_ON = 0x08,
  AIC_HEALTH = 0x10,
  AIC_HEAT = 0x20,
  AIC_SIGHT = 0x40,
  AIC_TARGET_DISTANCE = 0x80,
};
enum : uint8_t { AIC_REGION_ENTERS = 0x01, AIC_REGION_EXITS = 0x02 };

// The nearest enemy contact, looked up once per update on first need and shared by the
// conditions.
struct NearestEnemyCache {
  SensorContact* Get(CVehicle* vehicle);
  bool looked = false;
  SensorContact* contact = nullptr;
};

struct CAiParamCondition {
  float ammoThreshold = 0.25f;
  float healthThreshold = 0.1f;
  float heatThreshold = 0.8f;
  float sightDistance = 0;         // squared at runtime
  float targetDistance = 3600;     // squared at runtime
  CNamedRegion* region = nullptr;  // not owned
  uint8_t flags = 0;
  uint8_t regionFlags = 0;
  CValve* valve = nullptr;  // not owned

  bool operator==(const CAiParamCondition& o) const;
  // Sets the valve when it does not hold the value to set yet and a test fires.
  void Evaluate(CController* controller, CVehicle* vehicle, NearestEnemyCache* nearest) const;
};

class CAiParamConditionList {
 public:
  void Add(const CAiParamCondition& c) { items.push_back(c); }
  // A condition with the defaults and the valve of that name (made when missing).
  CAiParamCondition* AddForValve(const char* name);
  CAiParamCondition* FindByValveName(const char* name);
  // Same count and, pairwise in order, equal conditions.
  bool Equals(const CAiParamConditionList& other) const { return items == other.items; }
  // Every condition in order; true when there is one.
  bool Evaluate(CController* controller, CVehicle* vehicle, NearestEnemyCache* nearest) const;
  // The last condition's region whose name starts with "reg_inside_" (outside: "reg_outside_").
  CNamedRegion* FindRegionWithPrefix(bool outside) const;

  std::vector<CAiParamCondition> items;
};

class CAiPilotParams {
 public:
  CAiPilotParams() = default;
  explicit CAiPilotParams(const AiParamBlock& b) : block(b) {}
  CAiPilotParams(const CAiPilotParams& o);
  CAiPilotParams& operator=(const CAiPilotParams& o) {
    Assign(o);
    return *this;
  }
  virtual ~CAiPilotParams();
  // Deletes the conditions and leaves none.
  virtual void ClearConditions();

  // The block, the conditions (copied one by one; an empty list gives none) and both names.
  void Assign(const CAiPilotParams& o);
  // Built-in defaults with the hostile team, no conditions, empty names.
  void Reset();
  // Distances kept squared become plain, yaw becomes degrees; and back.
  void ToEditUnits();
  void ToRuntimeUnits();
  CAiParamConditionList* Conditions() { return conditions; }
  CAiParamConditionList* EnsureConditions();

  AiParamBlock block;
  CAiParamConditionList* conditions = nullptr;  // owned
  CNameStr pilotName;
  CNameStr soundTag;
};

// The valve-gated conditional parameters of a record that a controller carries without being an
// AI pilot (the player's mech controller, the order menu's), evaluated with that controller and
// its vehicle.
void UpdateConditionsFromParams(CController* controller, CAiPilotParams* params);
