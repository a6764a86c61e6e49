// Ground vehicles: every vehicle of a mission that is not a mech (tanks, trucks, hovercraft),
// moved by the ground dynamics and driven by a vehicle controller (the patrol AI unless it is
// given another). Creation from a named scene node or a copy of the type's tree, the per-frame
// update with the motion animation, hits with knock-back, destruction, the motion-model
// answers the AI plans with, the class's camera modes and radar icons, and the engine sounds
// that all vehicles of one sound share.
//
// - groundVehicle.*: CGroundVehicle (a CVehicle; the full constructor takes a vehicle controller,
//   else makes a CVehicleAiController on net 0, binds and registers the node and owns both; the
//   (node, team) constructor is the bare base the field base and test fakes use: no controller, the
//   entity's own integration). Integrate is the per-frame update (the controller's update, then,
//   while it drives, DynamicsStep, the motion animation above |throttle| 0.9, the aim point at the
//   player's target marker, the weapons). OnWeaponHit (health, status-effect freezing, kill credit,
//   knock-back above 5 damage), Crush (a hit without a weapon: no credit, no knock), Destroy, the
//   motion model, tint, radar icons (SetRadarIcons; null until the debug vehicle makes them), the
//   camera modes 0, 1 and 3 (overhead: BASIC vehicles strafe). Engine sounds: EngineSoundRegistry
//   (one slot per sound name for the run, emptied by UnloadMissionVehicles), EngineSoundHandle (the
//   first to play owns the one held voice; Release sends it to (c, -c, c)). CreateGroundVehicle
//   finds the node of the vehicle's name, else copies the type's node into the world. Also the
//   vehicle controller's record reading (CVehicleController::ReadParams: bind, "start_anims",
//   "health", weapons).
#pragma once

#include <cstdint>

#include "entity/vehicles.h"
#include "qWeapon.h"

class CCameraModeList;
struct QImage;
struct QSndSound;
struct QSndVoice;
struct QEffAnimation;
struct qRdrValue;

// ---- engine sounds ------------------------------------------------------------------------
// One slot per distinct engine sound name, kept for the whole run: the vehicle that plays it
// first owns its one voice until it lets go.
struct EngineSoundHandle;
struct EngineSoundSlot {
  EngineSoundHandle* owner = nullptr;
  QSndSound* sound = nullptr;
  QSndVoice* voice = nullptr;
};

struct EngineSoundHandle {
  EngineSoundSlot* slot = nullptr;
  // The slot of the name (none when the sound does not exist).
  void Init(const char* name);
  // Forgets the slot (the voice stays with whoever owns it).
  void Clear() { slot = nullptr; }
  // -1 without a slot or while another handle owns it; else the voice moved (its result), or
  // started and held (-1).
  int Play(const qVec3* position, const qVec3* velocity, int doppler);
  // The slot's owner cleared and its voice moved out of hearing.
  void Release();
};

namespace EngineSoundRegistry {
// The slot whose sound has exactly this name, else a new one when the sound exists; null.
EngineSoundSlot* FindOrAdd(const char* name);
// Mission unload: every voice released from hold and stopped; the registry emptied.
void StopAll();
}  // namespace EngineSoundRegistry

// Where a silenced engine voice is sent: far beyond hearing, still playing.
inline constexpr float kEngineSoundFar = 5.0518491e18f;

class CGroundVehicle : public CVehicle {
 public:
  // A vehicle on the node driven by the controller (owned); without one it makes its own
  // patrol controller on net 0. With a node the vehicle binds and registers.
  CGroundVehicle(CVehicleController* controller, gw_node* node);
  // A vehicle of the family that keeps its own controller (the field base, test fakes): no
  // controller, no camera modes, the node left to the caller.
  CGroundVehicle(gw_node* node, uint32_t team);
  ~CGroundVehicle() override;

  // ---- entity
  // The per-frame update (the registry's step).
  void Integrate(float dt) override;
  QImage* RadarIcon(int relation) override;
  void SetDamageTint(bool on) override;
  void Destroy() override;
  float GetHealthFraction() override;
  // Answered by the controller's gun pitch limit (false without a controller).
  bool TestAimArc(const qVec3* direction) override;
  bool TestAimArcLocal(const qVec3* direction) override;
  bool ClampAimArc(const qVec3* direction, qVec3* out) override;
  bool ClampAimArcLocal(const qVec3* direction, qVec3* out) override;
  void OnSensorReset() override;

  // ---- vehicle
  void PlaceAt(const qVec3* position, float yaw) override;
  void ShowStatus(int line) override;
  CGroundVehicle* AsGroundVehicle() override { return this; }
  void BecomeViewTarget() override;
  int GetCameraMode(int id) override;
  int GetDefaultCameraMode() override;
  float GetSpeed() override;
  float ThrottleToSpeed(float throttle) override;
  float SpeedToThrottle(float speed) override;
  float StoppingDistance(float speed) override;
  float GetStoppingDistance() override;
  float StoppingDistanceAtThrottle(float throttle) override;
  float ThrottleForStoppingDistance(float distance) override;
  float TurnRadius(float speed, float turn) override;
  float GetTurnRadius() override;
  float TurnRadiusAtThrottle(float throttle, float turn) override;
  float ThrottleForTurnRadius(float radius, float turn) override;
  CController* GetController() override { return groundController_; }
  bool IsAirborne() override { return false; }
  bool IsAimedWithin(float cosine) override;
  void SetAimPoint(const qVec3* point, int flag) override;

  // ---- the ground family
  // The "common_mode" list: the engine sound ("sounds", entry "engine"), the motion
  // animation ("motion_anim"), then the controller's own keys.
  virtual void ReadParameters(const qRdrValue* list, const char* name, int kind);
  // A hit of damage by a weapon type (null: no weapon); 1 when a hit without a type destroyed
  // the vehicle, else 0.
  virtual int OnWeaponHit(const QWepType* type, const gw_di_hit* hit, float damage);
  // A hit without a weapon (the mech's push): true when it destroyed the vehicle; nobody is
  // credited and nothing is knocked.
  virtual bool Crush(float strength);
  // The engine sound at the vehicle's position (the sensor pass, every audible vehicle).
  virtual void PlayEngineSound();

  CVehicleController* GetVehicleController() const { return groundController_; }

  // ---- class-wide
  // The three shared radar icons (0 ally, 1 enemy, 2 other); the debug vehicle makes them.
  static void SetRadarIcons(QImage* ally, QImage* enemy, QImage* other);
  // The camera modes: 0 behind, 1 inside, 3 overhead (vehicles strafe while it is current).
  static const CCameraModeList& CameraModes();
  static constexpr int kDefaultCameraMode = 0;
  static constexpr int kOverheadCameraMode = 3;

  CGroundVehicle* groupLink = nullptr;  // the next vehicle of the AI group (a ring)
  EngineSoundHandle engineSound;
  struct MotionAnimation {
    QEffAnimation* definition = nullptr;
    QEffAnimation* running = nullptr;
    float stopTime = 0.0f;
  } motionAnimation;
  // The weapon status effect on the vehicle: its level (negative while drained, frozen below
  // -0.5) and the glow light a heat or freeze weapon hangs on it.
  QWepThermalState thermal{};

 protected:
  void StopMotionAnimation();
  // A vehicle whose bounds fit one partition cell of its world is kept in the cell it is in
  // now, so that the world's queries find it there instead of testing it everywhere.
  void KeepInCell();
  CVehicleController* groundController_ = nullptr;  // owned when ownsNode_
  bool ownsNode_ = false;
};

// The node named like the vehicle in the scene's object list, else a copy of the type's node
// tree named like the vehicle and added to the world; the vehicle on it with the controller.
// Null when neither node exists.
CGroundVehicle* CreateGroundVehicle(CVehicleController* controller, const char* type, const char* name);
