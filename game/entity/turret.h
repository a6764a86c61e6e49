// Turrets: fixed gun emplacements of a mission's world. A model whose name begins with a prefix
// listed in "aiTurrets.qrd" becomes a CTurret: a rotating base, a gun that pitches, one or two
// firepoints and a weapon type. On its turn (one frame in N, N the mission's turret count) it
// picks the nearest visible enemy from its sensor contacts, turns base and gun towards it with
// exponential smoothing inside its arc limits, and fires at a fixed rate, in bursts, optionally
// after a charge-up effect. It takes damage through the weapon module's damage callback, plays
// a destroy animation when it dies and credits the kill. An anti-missile turret instead shoots
// down the missiles flying at the side it is hostile to.
//
// - turret.*: CTurret (a CWorldEntity without controller; its per-frame update is the registry's
//   Integrate), CreateTurrets/UnloadTurrets (the shared icons and the kept definition tree),
//   and the count of turrets made. A turret's turn is the displayed-frame number modulo the mission's turret count
//   equal to its index; count and indices restart at each CreateTurrets and every turn chooses a
//   target.
//
// - Definitions are read by type: PARTS a list of 2 to 4 names, LIMITS and FIRE_LIMITS two numbers,
//   WEAPON and EFFECT sub-lists; a wrong shape, a non-finite or negative rate, range or time, and a
//   HEALTH not above 0 are reported as "file: prefix: node: key: problem" and the default kept.
//   NAME (a message name, or a text) is the name a player reads for the turret, its kind; a
//   turret without one has no display name.
//
// - A turret without PARTS or without its "healthy" node is not alive and its update does nothing;
//   a turret killed without losing its health (code 52, switched off) stays dead.
//
// - The lock-on record handed to the weapon module is the turret's lock flag and its copy of the
//   target point (qWepSetLockTarget). The type fires from a node when its FIRE block's flag bit 1
//   is set (qWepSetFireAttachNode with the current firepoint).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entity/arcLimit.h"
#include "entity/entities.h"

struct QEffAnimation;
struct QSndSound;
struct QWepBeam;
struct QWepType;
struct gw_di_hit;
struct gw_zone_set;
struct qRdrValue;
class CAntiMissile;
class CQTwoDImage;

class CTurret : public CWorldEntity {
 public:
  // Bound to the node and registered; then the definition block is read (where names the file
  // and prefix in reports).
  CTurret(gw_node* node, QEffAnimation* defaultDestroy, const qRdrValue* block, const char* where = "aiTurrets.qrd");
  ~CTurret() override;

  // Unbinding first takes the weapon damage callbacks off the node.
  gw_node* Attach(gw_node* node, const char* name = nullptr, const char* centroidName = nullptr,
                  const char* targetName = nullptr) override;
  // The per-frame update (the registry's step); timing runs on game time.
  void Integrate(float dt) override;
  QImage* RadarIcon(int relation) override;
  CTurret* AsTurret() override { return this; }
  const CTurret* AsTurret() const override { return this; }
  void SetDamageTint(bool on) override;
  void Destroy() override;
  // 50 wakes the turret, 51 puts it to sleep, 52 destroys it.
  int OnNodeEvent(void* animation, int code) override;
  void Die() override {}
  void Reset() override {}
  void CreditKill(CWorldEntity* /*victim*/) override {}
  bool TestAimArc(const qVec3* direction) override;
  bool TestAimArcLocal(const qVec3* direction) override;
  bool ClampAimArc(const qVec3* direction, qVec3* out) override;
  bool ClampAimArcLocal(const qVec3* direction, qVec3* out) override;
  int IsShutDown() override { return disabled; }
  // The definition's NAME (the turret's kind); none without one.
  const char* GetDisplayName() override { return displayName.empty() ? nullptr : displayName.c_str(); }
  bool IsAlive() override;
  bool IsSensorActive() override;

  void EnableAuxiliaryAnimations();
  // The target of this frame (the player's vehicle handed in); false without one.
  bool AcquireTarget(CWorldEntity* player);
  // Smoothed aim at the target point inside the arc; false when the arc refuses it.
  bool Aim(const qVec3& target);
  // Dies: the attacker credited, the destroy animation started when asked for.
  void Kill(bool withAnimation);
  // Weapon damage (the damage callback); 0.
  int TakeDamage(float damage);

  CWorldEntity* lastAttacker = nullptr;
  // An entity about to be freed is no longer the last attacker.
  void ForgetEntity(CWorldEntity* entity) override;
  int32_t turretIndex = 0;
  gw_node* healthy = nullptr;
  qVec3 position{};
  gw_node* deactivate = nullptr;
  gw_node* yawNode = nullptr;
  qMat34* yawMatrix = nullptr;
  gw_node* pitchNode = nullptr;
  qMat34* pitchMatrix = nullptr;
  qVec3 firepoints[2]{};
  qVec3 aim{};  // smoothed aim direction, turret node frame
  gw_node* effect = nullptr;
  float effectDelay = 0;
  uint8_t antiMissile = 0;
  uint8_t antiMissileHasTarget = 0;
  std::unique_ptr<CAntiMissile> antiMissileRecord;
  QWepType* weapon = nullptr;
  int32_t ammunition = 50;
  float detectionRange = 200.0f;
  uint8_t inCone = 0;
  int32_t currentFirepoint = 0;
  int32_t firepointCount = 0;
  gw_node* firepointNodes[2]{};
  qVec3 fireDirection{0, 0, -1};
  qVec3 fireOrigin{};
  qVec3 shooterVelocity{};
  float fireInterval = 1.0f;
  float nextFireTime = 1.0f;
  float burstEnd = 0;
  float burstLength = 0;
  float burstPause = 0;
  QWepBeam* beam = nullptr;
  uint8_t beamFiring = 0;
  int32_t lockFlag = 0;
  CWorldEntity* lockTarget = nullptr;
  const qVec3* lockPosition = nullptr;
  float yawMin = -6.2831855f, yawMax = 6.2831855f;
  CArcLimitHolder arcLimit;
  QEffAnimation* destroyAnimation = nullptr;
  float health = 1.0f;
  float damageScale = 1.0f;
  std::vector<QEffAnimation*> wakeUp, onFire, auxiliary, sleep;
  uint8_t disabled = 0;
  QSndSound* fireSound = nullptr;
  int32_t shots = 0;  // shots fired (beam starts included)
  std::string displayName;

 private:
  void ReadDefinition(QEffAnimation* defaultDestroy, const qRdrValue* block, const char* where);
  void Fire(CWorldEntity* player, const qVec3& target);
  qVec3 targetPoint_{};
};

// Every turret of the definition file on the scene's nodes (zones for their ground); false and
// "Failed to read %s" when the file cannot be read. The count and indices start again.
bool CreateTurrets(const char* fileName, const gw_zone_set* zones = nullptr);
// The shared icons and the definition tree released; true.
bool UnloadTurrets();
// The side whose missiles a turret hostile (or not) to the player shoots down: 1 the player's.
int TurretMissileSide(bool hostileToPlayer);
