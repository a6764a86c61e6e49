// The controllers of mechs and ground vehicles that no player steers: each is the vehicle's
// ordinary controller and an AI pilot at once, over one virtual CController, so the vehicle
// sees a single controller. The vehicle half steers (throttle, turn, trigger, smoothing,
// turret); the pilot half thinks (its Update is the pilot's Think).
//
// - AI controllers (aiControllers.*): CAiMechController (CMechController + CAiPilot) and
//   CAiVehicleController (CVehicleController + CAiPilot) over the one virtual CController; Update
//   is the pilot's Think, AfterThink the mech's smoothing or the turret turning (the remaining
//   angle halves every 0.125 s, the decay from the float's bits). AI ground vehicles refuse every
//   command. The definition factories of world/player.* build them without a vehicle.
#pragma once

#include "ai/aiPilot.h"
#include "mech/mechController.h"
#include "world/vehicles.h"

class CAiNet;
class CMech;

class CAiMechController : public CMechController, public CAiPilot {
 public:
  // provider: the order net to start on (none: the parameters' home net, else IdleNet).
  CAiMechController(CMech* mech, CAiNet* provider, const CAiPilotParams& params);

  int Update(float dt) override { return Think(dt) ? 1 : 0; }
  // The mech controller's smoothing of throttle and turn toward their commands.
  void AfterThink(float dt) override { CMechController::Update(dt); }
  void OnFall() override;
  void ResetMotion() override {}
  // The player's mech takes over the dead pilot's conditionals, then the pilot's own call.
  void OnDeath() override;

  // Stores the attack's preset aim; the previous one.
  int32_t SetCommandValue(int32_t value) override;
  // A new target outside the aim arc: a scan at most once per aim-scan interval, never while
  // one runs. True when a scan was started or runs.
  bool OnTargetOutOfArc() override;
  CAiMechController* AsAiMechController() { return this; }
  bool IsTriggerPulled() override { return trigger != 0; }

  CAiNet* provider = nullptr;  // the order net it was built with; not owned
  int32_t presetAim = 0;
};

class CAiVehicleController : public CVehicleController, public CAiPilot {
 public:
  CAiVehicleController(CVehicle* vehicle, CAiNet* provider, const CAiPilotParams& params);

  int Update(float dt) override { return Think(dt) ? 1 : 0; }
  // Turns the turret toward the aim direction (the vehicle's forward one until aimed): the
  // remaining angle halves every 0.125 s.
  void AfterThink(float dt) override;
  bool IsInert() override;
  bool IgnoresCollisions() override { return false; }
  bool IsTriggerPulled() override { return fireTrigger != 0; }
  // True without a turret; else whether the aim lies within the cosine of the turret's nose.
  bool IsAimedWithin(float cosine) override;
  // The direction in the vehicle's frame, kept in world space.
  void SetAimPoint(const qVec3* direction, int flag) override;
  // Yaw rate = turn x the maximum yaw rate, at once.
  void UpdateTurnRate(VehicleDynamicsParams* params) override;

  // An AI ground vehicle takes no command.
  int32_t FollowA(SensorContact*) override { return 0; }
  int32_t FollowB(SensorContact*) override { return 0; }
  int32_t Hold(SensorContact*) override { return 0; }
  int32_t AttackIfHostileA(SensorContact*) override { return 0; }
  int32_t EscortIfFriendlyA(SensorContact*) override { return 0; }
  int32_t FollowC(SensorContact*) override { return 0; }
  int32_t Repair(SensorContact*) override { return 0; }
  int32_t Disengage(SensorContact*) override { return 0; }
  int32_t AttackIfHostileB(SensorContact*) override { return 0; }
  int32_t EscortIfFriendlyB(SensorContact*) override { return 0; }

  CAiNet* provider = nullptr;  // not owned
  qVec3 aimDirection{0, 0, 0};
  uint8_t aimFlag = 0;
  int32_t aiState = 2;
};

// e^(-g dt) from the float's bits: trunc(-g dt x 12102200) added to 1.0's bit pattern.
float TurretDecay(float g, float dt);

CAiMechController* CreateAiMechController(CMech* mech, CAiNet* provider, const CAiPilotParams& params);
CAiVehicleController* CreateAiVehicleController(CVehicle* vehicle, CAiNet* provider, const CAiPilotParams& params);
