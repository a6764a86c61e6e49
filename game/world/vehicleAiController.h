// The patrol AI of the ground vehicles that run no AI pilot: a small state machine over a
// vehicle path net. The vehicle drives from node to node, watches the player, pursues and
// shoots when the player comes close and can be seen, gives up after a while, when it strays
// too far or when it is damaged, and returns to its net. "ST" nets are patrolled, "HI" nets
// waited on until the player shows up, "FI" nets hold a firing position. The only target it
// ever considers is the player's vehicle.
//
// - vehicleAiController.*: CVehicleAiController (patrol, pursue, wait, hold, turn; the attack
//   check, the fire decision over the weapon set's selected weapon with its own refire time; the
//   give-up test; AssignOrderNet rebinds only the net's part so a vehicle on a rebuilt net runs on;
//   ReleaseOrderNet drops the route's detours). A node without links holds the vehicle.
#pragma once

#include <cstdint>

#include "world/vehicles.h"

class CVehiclePathNet;
class CVehiclePathNode;
class CGroundVehicle;
class CWeapon;

enum VehicleAiState : int32_t {
  VAI_PATROL = 0,
  VAI_PURSUE = 1,
  VAI_WAIT = 2,
  VAI_HOLD = 3,
  VAI_TURN = 4,  // turning toward the next node; also the state of a destroyed vehicle
};

class CVehicleAiController : public CVehicleController {
 public:
  // Activity words.
  enum { kRunning = 2, kInert = 4 };

  CVehicleAiController(CVehicle* owner, int32_t netNumber);
  ~CVehicleAiController() override;
  // The patrol AI of the vehicle's controller; null for any other controller.
  static CVehicleAiController* Of(CVehicle* vehicle);

  // ---- CVehicleController
  void* AsAiController() override { return this; }
  int GetAiState() override { return aiState; }
  int GetGoalNodeId() override;
  // The net number, then the base's reading; the vehicle record may fill the net's zeros.
  void ReadParams(void* readerNode, const char* name, int netNumber) override;
  void BindModel() override;
  bool IsInert() override { return activity == kInert; }

  // ---- CController
  int Update(float dt) override;
  bool AssignOrderNet(CAiNet* net) override;
  bool ReleaseOrderNet(int id) override;
  bool IsDriving() override { return activity == kRunning; }
  void OnOwnerDestroyed() override;

  // The weapon the AI fires (the weapon set's selected one), or null.
  virtual CWeapon* CurrentWeapon();
  // True when a pursuit started.
  bool AttackCheck();

  int32_t netNumber = 0;
  CVehiclePathNet* net = nullptr;
  CVehiclePathNode* currentNode = nullptr;
  int32_t linkIndex = 0;
  int32_t activity = 0;
  float nextCheckTime = 0.0f;
  float attackDwell = 0.0f, notPursuitDwell = 0.0f;
  float attackRadiusSq = 0.0f, outerPursuitSq = 0.0f, innerPursuitSq = 0.0f, returnRadiusSq = 0.0f;
  qVec3 home{};
  float detourTime = 0.0f;
  float activationRadiusSq = 0.0f;
  int32_t wasAhead = 0;
  float nextFireTime = 0.0f;  // the current weapon's refire gate
  int32_t guided = 0;         // the guided weapon follows the player
  // The player's target marker and velocity, the guidance target while guided.
  qVec3 guidedPoint{}, guidedVelocity{};

 private:
  // The net's part of the binding: net, state, nearest node, radii and dwells.
  void BindNet();
  CGroundVehicle* Ground();
  void PatrolStep();
  void PursueStep(CWorldEntity* target);
  void WaitStep(CWorldEntity* target);
  void HoldStep(CWorldEntity* target);
  void FireDecision(CWorldEntity* target, float d2, float u);
  // Toward the target: d (unit, flat), its squared flat distance, u = f.d, c = cross.
  void Bearing(const qVec3& to, float* d2, float* u, float* c);
};
