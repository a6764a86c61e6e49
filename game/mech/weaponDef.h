// Game weapon definitions: what the game adds to every engine weapon type while the weapons
// file is read (heat, tonnage and critical slots per tech base, ammunition per ton, salvos,
// cluster bursts, air strikes, sounds, recoil, the long-range missiles' refire gate), and the
// small mechanisms built on them: the per-frame list of missiles that anti-missile systems
// shoot at, and the anti-missile finder.
//
// - weaponDef.*: CWeaponDef, built by CWeaponDef::CreateForType (the per-type hook given to
//   qWepLoad) from the type's block: heat, HUD zaps, tonnage and critical slots per tech base,
//   rounds per ton (times the salvo's true count), salvo, burst and air-strike rules, recoil,
//   impact force, the beam's fire and recharge times, sounds, and the refire gap of the long-range
//   missiles (ids 17-20: 0.7 x range / velocity, the velocity within 100..5000). Bad keys are
//   reported with the type's name; a burst naming its own type or a type that bursts again is
//   refused. The impact hooks: salvo spacing (one effect per area and delay), burst (sub-shots
//   spread about the flight direction), air strike (four shells locked on the designated point)
//   and armour (ARMOUR_SOUND on what takes damage, the impact block's sounds on the ground).
//   CMissileList (emptied by a node at priority 2 before the weapon tick, filled by the per-frame
//   hook of radar-shown shots) and CAntiMissile. A world-event listener clears every refire gate
//   when a mission is loaded.
//
// - Sample data: data/sample/weapons.qrd carries the game keys: a timed beam (Laser_Medium), a
//   salvo (LRM20), a burst (LB10XAC with its pellets) and a designator (TAG) with its air-strike
//   shells. The weaponsFile fuzz target runs the game hook and fires a vehicle's set.
#pragma once

#include <cstdint>
#include <vector>

#include "qMath.h"

struct QWepType;
struct QWepProjectile;
struct QSndSound;
struct gw_node;
struct gw_zone_set;
struct gw_di_hit;
struct qRdrValue;

class CWeaponDef {
 public:
  struct RecentImpact {
    qVec3 point;
    float expiry;
  };

  int32_t weaponId = -1;  // built-in weapon id of the type's name, -1 when none
  QWepType* type = nullptr;
  float heat[2] = {0, 0};
  uint8_t shownOnRadar = 0;
  float hudZap[2] = {0, 0};
  float clanTonnage = 0;
  int32_t clanSlots = 0;
  uint8_t clanAllowed = 0;
  float sphereTonnage = 0;
  int32_t sphereSlots = 0;
  uint8_t sphereAllowed = 0;
  float tonsPerRound = 0;
  int32_t roundsPerTon = 0;
  int32_t salvoCount = 0;
  float salvoDelta = 0.1f;
  int32_t salvoTrueCount = 0;
  float impactForce = 0;
  uint8_t narc = 0;
  float burstRadius = 0;
  int32_t burstCount = 0;  // shots fired per impact, 0..kMaxBurstShots
  static constexpr int32_t kMaxBurstShots = 256;
  QWepType* burstType = nullptr;
  QSndSound* loopedSound = nullptr;
  QSndSound* rechargeSound = nullptr;
  QSndSound* nameSound = nullptr;
  QSndSound* partDamageSound = nullptr;
  QSndSound* partDestroySound = nullptr;
  QSndSound* armourSound = nullptr;  // ARMOUR_SOUND: a hit on what takes damage
  float range = 0, rangeSquared = 0;
  float halfRange = 0, halfRangeSquared = 0;
  const qRdrValue* block = nullptr;
  std::vector<RecentImpact> salvoImpacts;
  float salvoRadiusSquared = 0;
  float salvoDelay = 0;
  float recoil = 0;
  float rechargeRate = 0;  // charge units regained per second by beams
  float fireTime = 0.5f;
  QWepType* airStrikeType = nullptr;
  qVec3 airStrikeTarget{};
  int32_t airStrikeLockCount = 1;
  qVec3 airStrikeLockPoint{};
  float refireGap = 0;
  float nextFireTime = 0;

  // The hook handed to qWepLoad: builds the definition from the type's block and hangs it on
  // the type. Degenerate keys are reported with the type's name.
  static void CreateForType(const qRdrValue* block, QWepType* type);
  // The hook handed to qWepUnload: frees the definition.
  static void DestroyForType(QWepType* type);
  // The definition hanging on the type (null for none).
  static CWeaponDef* Of(const QWepType* type);
  // The definition of the engine type named name, null when there is none.
  static CWeaponDef* ForName(const char* name);
  // The definition of built-in weapon id, null when there is none.
  static CWeaponDef* ForWeaponId(int id);

  // Rounds a bin of this weapon may hold (see the tests for the fallbacks).
  static int MaxAmmo(int weaponId, int requested);
  // The refire gate of the long-range missiles.
  bool CanFireNow() const;
  void ArmRefire();
  // The AI's fire step restarts the type-wide refire gate.
  void StartAiRefire() { ArmRefire(); }
  void SetNextFireTime(float value) { nextFireTime = value; }
  // Every built-in weapon may fire again (mission load).
  static void ResetAllRefire();

  // Launches one shot (side 1: the shooter is on the local player's side); shots of a type
  // shown on radar join the missile list every frame they fly.
  static QWepProjectile* FireShot(QWepType* type, gw_node* owner, const gw_zone_set* zones, const qVec3* position,
                                  const qVec3* direction, const qVec3* shooterVelocity, int user,
                                  QWepProjectile* record, int side);

  // Impact hooks: salvo spacing (7 suppresses sound, crater and animation), burst and air strike.
  static int SalvoImpact(QWepType* type, QWepProjectile* shot, const gw_di_hit* hit);
  static int BurstImpact(QWepType* type, QWepProjectile* shot, const gw_di_hit* hit);
  static int AirStrikeImpact(QWepType* type, QWepProjectile* shot, const gw_di_hit* hit);
  // A type with an ARMOUR_SOUND: a hit on something that takes weapon damage (a mech, a
  // vehicle, a turret, a target) plays that sound in place of the impact block's (1); a hit on
  // the ground leaves the block's sounds to the engine (0).
  static int ArmourImpact(QWepType* type, QWepProjectile* shot, const gw_di_hit* hit);
  // Whether the hit node takes weapon damage (its hit record has a damage callback).
  static bool StruckArmour(const gw_di_hit* hit);
};

// The missiles flying this frame that anti-missile systems may shoot at: emptied by a node whose
// callback runs before the weapon tick, filled by the shots' per-frame hooks.
namespace CMissileList {
struct Entry {
  QWepProjectile* shot;
  int side;
};
// Makes the clearing node under the world (again after Destroy); false without a world.
bool Create(gw_node* world);
// Takes the node out of its world and deletes it; before the world itself goes.
void Destroy();
// Appends; the new count.
int Add(QWepProjectile* shot, int side);
const std::vector<Entry>& Entries();
void Clear();
}  // namespace CMissileList

// The anti-missile finder of a vehicle that carries an anti-missile system.
class CAntiMissile {
 public:
  CAntiMissile(float range, float period, int rounds) : range(range), period(period), rounds(rounds) {}

  // The listed shot nearest to the point by |dx| + |dz| within the range: filter 0 considers
  // side-0 shots, 1 side-1 shots, anything else all. Only while rounds remain.
  bool FindTarget(int sideFilter, const qVec3* point);
  // The found shot's position, or null.
  const qVec3* TargetPosition();
  // Destroys the found shot when rounds remain and the period has passed; the found shot is
  // forgotten in every case. Whether it fired.
  bool Fire(float rate);

  uint8_t enabled = 1;
  float range;
  float nextUse = 0;
  float period;
  QWepProjectile* found = nullptr;
  int32_t rounds;

 private:
  qVec3 foundPosition_{};
};

// The anti-missile record as the turrets use it: the nearest listed missile of the kind (0 not
// marked hostile to the player, 1 marked so) within the record's range of the position by
// |dx| + |dz| is selected (false when none, or no shots are left); its position; and the shot
// that destroys the selected missile once the interval / rate has passed since the last one.
using AntiMissileRecord = CAntiMissile;
inline bool AntiMissileSelectTarget(AntiMissileRecord* record, int kind, const qVec3* position) {
  return record && record->FindTarget(kind, position);
}
inline const qVec3* AntiMissileTargetPosition(AntiMissileRecord* record) {
  return record ? record->TargetPosition() : nullptr;
}
inline bool AntiMissileFire(AntiMissileRecord* record, float rate) { return record && record->Fire(rate); }
