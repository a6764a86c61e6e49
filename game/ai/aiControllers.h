// The controllers of mechs and ground vehicles that no player steers: each is the vehicle's
// ordinary controller and an AI pilot at once, over one virtual CController, so the vehicle
// sees a single controller. The vehicle half steers (throttle, turn, trigger, smoothing,
// turret); the pilot half thinks (its Update is the pilot's Think).
//
// - AI controllers (aiControllers.*): CAiMechController (over CAiMechControllerBase: CMechController
//   + CAiPilot) and CAiVehicleController (over CAiVehicleControllerBase: CVehicleController +
//   CAiPilot), each over the one virtual CController; Update
//   is the pilot's Think, AfterThink the mech's smoothing or the turret turning (the remaining
//   angle halves every 0.125 s, the decay from the float's bits). AI ground vehicles refuse every
//   command. The definition factories of world/player.* build them without a vehicle.
#pragma once

#include "ai/aiPilot.h"
#include "mech/mechController.h"
#include "world/vehicles.h"

class CAiNet;
class CMech;

// The mech controller and the pilot combined over the one CController: the vehicle half steers,
// the pilot's Think is the per-frame update. What follows a thought (AfterThink) is left to the
// final class, so this layer is never used alone.
class CAiMechControllerBase : public CMechController, public CAiPilot {
 public:
  // provider: the order net to start on (none: the parameters' home net, else IdleNet).
  CAiMechControllerBase(CMech* mech, CAiNet* provider, const CAiPilotParams& params);

  int Update(float dt) override { return Think(dt) ? 1 : 0; }
  bool IsTriggerPulled() override { return trigger != 0; }

  CAiNet* provider = nullptr;  // the order net it was built with; not owned
};

class CAiMechController : public CAiMechControllerBase {
 public:
  CAiMechController(CMech* mech, CAiNet* provider, const CAiPilotParams& params);

  // The mech controller's smoothing of throttle and turn toward their commands.
  void AfterThink(float dt) override { CMechController::Update(dt); }
  void OnFallen() override;
  void ResetMotion() override {}
  // The player's mech takes over the dead pilot's conditionals, then the pilot's own call.
  void OnOwnerDestroyed() override;

  // Stores the attack's preset aim; the previous one.
  int32_t SetCommandValue(int32_t value) override;
  // On HoldNet: standing, pushing it, and cancelling a cancellable top layer.
  bool IsHolding() override;
  bool HoldPosition() override;
  bool CancelCommand() override;
  // A new target outside the aim arc: a scan at most once per aim-scan interval, never while
  // one runs. True when a scan was started or runs.
  bool OnTargetOutOfArc() override;
  CAiMechController* AsAiMechController() { return this; }

  int32_t presetAim = 0;
};

// The vehicle controller and the pilot combined over the one CController, as for the mech;
// never used alone.
class CAiVehicleControllerBase : public CVehicleController, public CAiPilot {
 public:
  CAiVehicleControllerBase(CVehicle* vehicle, CAiNet* provider, const CAiPilotParams& params);

  int Update(float dt) override { return Think(dt) ? 1 : 0; }
  bool IsTriggerPulled() override { return fireTrigger != 0; }

  CAiNet* provider = nullptr;  // not owned
};

class CAiVehicleController : public CAiVehicleControllerBase {
 public:
  CAiVehicleController(CVehicle* vehicle, CAiNet* provider, const CAiPilotParams& params);

  // Turns the turret toward the aim direction (the vehicle's forward one until aimed): the
  // remaining angle halves every 0.125 s.
  void AfterThink(float dt) override;
  bool IsInert() override;
  bool IgnoresCollisions() override { return false; }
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

  qVec3 aimDirection{0, 0, 0};
  uint8_t aimFlag = 0;
  int32_t aiState = 2;
};

// e^(-g dt) from the float's bits: trunc(-g dt x 12102200) added to 1.0's bit pattern.
float TurretDecay(float g, float dt);

CAiMechController* CreateAiMechController(CMech* mech, CAiNet* provider, const CAiPilotParams& params);
CAiVehicleController* CreateAiVehicleController(CVehicle* vehicle, CAiNet* provider, const CAiPilotParams& params);
