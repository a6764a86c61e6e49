// Vehicles and their controllers. Everything of a mission that drives, walks or flies and
// carries weapons is a CVehicle, driven by a CController: throttle, turn, trigger, a per-frame
// update, hit notifications and access to an AI pilot. The controller is inherited virtually,
// so that a controller built from several controller classes holds one CController part.
// CVehicleController drives every vehicle that is not a mech.
//
// - CController and CVehicle are each one C++ interface with named operations; callers that count
//   slots map them thus. Controller: 1 AssignOrderNet, 2 SetOwner, 3 Update, 4 SetCommandFlag (the
//   fire trigger), 5 StopAll, 6 IsReversing, 7-10 throttle and turn, 11/12 the commands, 13-18
//   jump jets, 19 Reset(one argument), 20 AsMechController, 21 GetAiPilot, 22/23
//   AsVehicleController, 24 ForgetEntity, 25 ReleaseOrderNet, 26/27 PushOrderNet/PopOrderNet, 28
//   IsDriving, 29-31 IsHolding, HoldPosition, CancelCommand, 32 OnTargetOutOfArc, 33 OnTargetGone,
//   34 CopyParams, 35/36 GetAiParams (the pilot parameters), 37 OnHit, 38 OnFriendlyFire, 39
//   GetAmmoMassFactor, 40 WasHitRecently, 41 UpdateConditions, 42 OnOwnerDestroyed, 43 OnFallen,
//   44 ResetMotion, 45 OnKill. Entity
//   operations counted from 0 by the mech code: its k is the entity list's k + 1; its node query
//   (49) is GetName, its per-frame step (50) OnSensorReset, its level of detail (52)
//   IsSensorActive, its light switch SetHighlight; vehicle slot 59 is AsGroundVehicle. BindNode is
//   CQEntity::Attach.
//
// - A controller's hit record starts "never hit" (a time far in the past), so WasHitRecently is
//   false before the first hit.
#pragma once

#include <cstdint>

#include "common/vehicleDynamicsState.h"
#include "entity/arcLimit.h"
#include "entity/entities.h"

class CAiPilot;
class CAiPilotParams;
class CAiNet;
class CGroundVehicle;
class CMobileFieldBase;
class CMechController;
class CVehicleController;
class CVehicle;
class CWeaponSet;
struct QWepType;
struct gw_di_hit;
struct qRdrValue;

// Where the inside/outside clamp last pushed the vehicle (filled by the boundary nets).
struct InOutContactRecord {
  uint32_t latestFrame = 0;
  uint32_t previousFrame = 0;
  uint8_t valid[2] = {};
  qVec3 normal{};
  qVec3 point{};
};

// The latest hit on a controlled vehicle, and when the current run of hits by one attacker
// (gaps of at most 3 seconds) began.
struct HitRecord {
  float latestHit = -1.0e30f;
  float runStart = -1.0e30f;
  CWorldEntity* attacker = nullptr;
};

class CController {
 public:
  explicit CController(CVehicle* vehicle = nullptr) : vehicle_(vehicle) {}
  virtual ~CController() = default;
  CController(const CController&) = delete;
  CController& operator=(const CController&) = delete;

  virtual bool AssignOrderNet(CAiNet* /*net*/) { return false; }
  // The vehicle this controller drives.
  virtual void SetOwner(CVehicle* vehicle) { vehicle_ = vehicle; }
  // Nonzero: the vehicle runs its own update this frame.
  virtual int Update(float /*dt*/) { return 0; }
  // The fire trigger (nonzero: held).
  virtual void SetCommandFlag(int /*flag*/) {}
  virtual void StopAll() {}
  virtual bool IsReversing() { return false; }
  virtual float GetThrottle() { return 0.0f; }
  virtual void SetThrottle(float /*t*/) {}
  virtual float GetTurn() { return 0.0f; }
  virtual void SetTurn(float /*t*/) {}
  virtual float GetThrottleCommand() { return GetThrottle(); }
  virtual float GetTurnCommand() { return GetTurn(); }
  virtual void SetJumpJet(float /*t*/) {}
  virtual float GetJumpJet() { return 0.0f; }
  virtual void SetJumpJetForward(float /*t*/) {}
  virtual float GetJumpJetForward() { return 0.0f; }
  virtual void SetJumpJetSideways(float /*t*/) {}
  virtual float GetJumpJetSideways() { return 0.0f; }
  virtual void Reset(int /*how*/) {}
  virtual CMechController* AsMechController() { return nullptr; }
  virtual CAiPilot* GetAiPilot() { return nullptr; }
  virtual CVehicleController* AsVehicleController() { return nullptr; }
  virtual const CVehicleController* AsVehicleController() const { return nullptr; }
  virtual void ForgetEntity(CWorldEntity* /*entity*/) {}
  virtual bool ReleaseOrderNet(int /*id*/) { return false; }
  // The entity's order net pushed onto the pilot, or its layer popped; false without a pilot.
  virtual bool PushOrderNet(CWorldEntity* /*entity*/) { return false; }
  virtual bool PopOrderNet(CWorldEntity* /*entity*/) { return false; }
  // True: the ground-vehicle update runs the dynamics.
  virtual bool IsDriving() { return false; }
  // An AI mech's hold: standing on the hold net, pushing it, cancelling a cancellable top layer.
  virtual bool IsHolding() { return false; }
  virtual bool HoldPosition() { return false; }
  virtual bool CancelCommand() { return false; }
  // The attack found its new target outside the aim arc; true when a scan was started or runs.
  virtual bool OnTargetOutOfArc() { return false; }
  // The entity is going as a target (it died or left); false when it is a vehicle that a pilot
  // still drives.
  virtual bool OnTargetGone(CWorldEntity* /*entity*/) { return true; }
  // Copies the record into the controller's pilot parameters; the pilot, null for none.
  virtual CAiPilot* CopyParams(const CAiPilotParams* /*record*/) { return nullptr; }
  virtual CAiPilotParams* GetAiParams() { return nullptr; }
  virtual const CAiPilotParams* GetAiParams() const { return nullptr; }
  // Records the hit; a hit by a team-mate of the vehicle tells the shooter's controller.
  virtual void OnHit(const QWepType* type, const gw_di_hit* hit, float damage, CWorldEntity* attacker);
  virtual void OnFriendlyFire(CVehicle* /*victim*/) {}
  // The vehicle's (the controlled one's when null) weapon-set ammunition mass factor; 1
  // without a vehicle or weapon set.
  virtual float GetAmmoMassFactor(CVehicle* vehicle);
  // Hit at most 1 second ago.
  virtual bool WasHitRecently() { return WasHitWithin(1.0f); }
  // The valve-gated conditional parameters the controller carries, evaluated.
  virtual void UpdateConditions() {}
  // The vehicle was destroyed.
  virtual void OnOwnerDestroyed() { UpdateConditions(); }
  // The mech fell over.
  virtual void OnFallen() {}
  virtual void ResetMotion() {}
  virtual void OnKill(CWorldEntity* /*victim*/) {}

  bool WasHitWithin(float seconds) const;
  float HitRunDuration() const { return hit_.latestHit - hit_.runStart; }
  CVehicle* GetVehicle() const { return vehicle_; }
  const HitRecord& GetHitRecord() const { return hit_; }

 protected:
  qVec3 aim_{};
  CVehicle* vehicle_ = nullptr;
  HitRecord hit_;
};

class CVehicle : public CWorldEntity {
 public:
  CVehicle() : CWorldEntity(nullptr, 0) {}
  CVehicle(gw_node* node, uint32_t team) : CWorldEntity(node, team) {}
  ~CVehicle() override;

  CVehicle* AsVehicle() override { return this; }
  const CVehicle* AsVehicle() const override { return this; }
  // The AI pilot's name; none without one.
  const char* GetDisplayName() override;
  void OnSensorReset() override;
  bool IsAlive() override;
  bool IsSensorActive() override;
  // Weapon locks on the entity dropped, then the controller told, then the base.
  void ForgetEntity(CWorldEntity* entity) override;

  virtual void PlaceAt(const qVec3* /*position*/, float /*yaw*/) {}
  virtual void ShowStatus(int /*line*/) {}
  virtual void QueryHud(int /*what*/) {}
  virtual CGroundVehicle* AsGroundVehicle() { return nullptr; }
  virtual CMobileFieldBase* AsFieldBase() { return nullptr; }
  virtual const CMobileFieldBase* AsFieldBase() const { return nullptr; }
  virtual const qVec3* GetHudAimPoint(qVec3* /*out*/) { return nullptr; }
  virtual void OnCommand(int /*code*/) {}
  virtual void OnCameraAttach() {}
  virtual void OnCameraDetach() {}
  virtual void BecomeViewTarget() = 0;
  virtual int GetCameraMode(int id) = 0;
  virtual int GetDefaultCameraMode() = 0;
  // The motion model that AI planning asks.
  virtual float GetSpeed() = 0;
  virtual float ThrottleToSpeed(float throttle) = 0;
  virtual float SpeedToThrottle(float speed) = 0;
  virtual float StoppingDistance(float speed) = 0;
  virtual float GetStoppingDistance() = 0;
  virtual float StoppingDistanceAtThrottle(float throttle) = 0;
  virtual float ThrottleForStoppingDistance(float distance) = 0;
  virtual float TurnRadius(float speed, float turn) = 0;
  virtual float GetTurnRadius() = 0;
  virtual float TurnRadiusAtThrottle(float throttle, float turn) = 0;
  virtual float ThrottleForTurnRadius(float radius, float turn) = 0;
  virtual CController* GetController() { return nullptr; }
  virtual bool IsAirborne() = 0;
  virtual float GetMechGauge() { return 0.0f; }
  virtual void PeriodicCheck() {}
  virtual bool IsAimedWithin(float cosine) = 0;
  virtual void SetAimPoint(const qVec3* /*point*/, int /*flag*/) {}

  // The record, made on first use.
  InOutContactRecord* GetContactRecord();

  // ---- weapons (weaponVehicle.cpp)
  // Replaces the weapon set with the weapons the reader block's "weapons" list names (each a
  // type name and rounds, with an optional "firepoint"); elements that cannot be mounted are
  // skipped and reported.
  void ReadWeapons(const qRdrValue* block);
  // The weapon slots of a vehicle controller that fires without a weapon set, from the block's
  // "weapons" list: each element a type name, a dual flag, a rounds flag and the rounds, then
  // values kept in the slot. Dual weapons fire from "<name>_L" and "<name>_R", others from the
  // node of the type's name; beams get a beam of 8 segments for kind 1, else 1. Every slot is
  // reset first; the first is the current one and only its firepoints are active. The number of
  // slots filled (0 without a vehicle controller).
  int ReadWeaponSlots(const qRdrValue* block, int kind);
  // Every weapon destroyed, then the set deleted.
  void DestroyWeapons();
  // The controller's fire trigger, then the set's update.
  void UpdateWeapons(float dt);
  // Incoming damage doubled at game intensity 0, halved at 2.
  static float ScaleIncomingDamage(float damage);

  CWeaponSet* weaponSet = nullptr;  // owned
  InOutContactRecord* contactRecord = nullptr;
  int32_t networkId = -1;  // the id network messages name the vehicle by, -1 none

 private:
  CAiPilot* Pilot();
};

// Resets every weapon slot (their beams freed).
void ClearWeaponSlots(VehicleWeaponState* weapons);

// Drives every vehicle that is not a mech: throttle and turn as given, a fire trigger, the
// ground dynamics, the weapon slots and the model's firepoints.
class CVehicleController : public virtual CController {
 public:
  explicit CVehicleController(CVehicle* owner);
  ~CVehicleController() override;

  int Update(float /*dt*/) override { return 0; }
  void SetCommandFlag(int flag) override { fireTrigger = flag ? 1 : 0; }
  void StopAll() override;
  bool IsReversing() override { return throttle < 0.0f; }
  float GetThrottle() override { return throttle; }
  void SetThrottle(float t) override { throttle = t; }
  float GetTurn() override { return turn; }
  void SetTurn(float t) override { turn = t; }
  CVehicleController* AsVehicleController() override { return this; }
  const CVehicleController* AsVehicleController() const override { return this; }

  virtual void* AsAiController() { return nullptr; }
  virtual int GetAiState() { return 0; }
  virtual int GetGoalNodeId() { return -1; }
  // The vehicle record (a reader list): binds the model, starts the "start_anims", takes
  // "health" as health and maximum, mounts the weapons. Only when the owner has a node.
  virtual void ReadParams(void* readerNode, const char* name, int kind);
  // Binds to the owner's model: pose, sub-nodes, firepoints, full health.
  virtual void BindModel();
  // The yaw-rate step from the turn command (the ground dynamics).
  virtual void UpdateTurnRate(VehicleDynamicsParams* params);
  // Clears the pursuit and three other state words, gravity back to the nominal one.
  virtual void Reset();
  virtual bool IsInert() { return true; }
  virtual bool IgnoresCollisions() { return false; }
  virtual bool IsAimedWithin(float /*cosine*/) { return false; }
  virtual void SetAimPoint(const qVec3* /*point*/, int /*flag*/) {}

  using CController::Reset;

  VehicleDynamics dynamics{};
  // What the vehicle's gun can aim at: the type's gun pitch band over any yaw (the full range
  // until the type is read). The aim-arc tests of a ground vehicle answer from it.
  CArcLimitHolder gunPitchLimit;
  float throttle = 0.0f;
  float turn = 0.0f;
  int serial = 0;
  int fireTrigger = 0;
  VehicleWeaponState weapons{};
  qVec3 beamCentre{}, beamLeft{}, beamRight{};
  qVec3 firepointCentre{}, firepointLeft{}, firepointRight{};
  qVec3 gunOffset{};
  qVec3 aimPoint{};
  gw_node* body = nullptr;
  gw_node* turret = nullptr;
  gw_node* gun = nullptr;
  gw_node* shadow = nullptr;
  float inverseFirepointDistance = 0.0f;
  float maxHealth = 0.0f;
  float health = 0.0f;
  float goalHeadingX = 0.0f, goalHeadingZ = 0.0f;
  int turnToHeading = 0;
  int aiState = 0;
};
