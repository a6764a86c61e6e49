// Mounted weapons: one CWeapon per weapon a vehicle carries. Projectile weapons launch shots
// through the engine's weapon module with salvos and lock-on; beam weapons drive a beam and
// spend a charge that recharges. Weapons of one type on one vehicle share an ammunition bin.
//
// - weapon.*: CWeapon with CProjectileWeapon and CBeamWeapon; CAmmoBin, shared by the weapons of
//   one type on a vehicle and feeding the set's pooled ammunition damage. A weapon is made from a
//   configuration item (the chassis' weapon slot names its part) or at a firepoint node; the muzzle
//   is the slot's offset in the part's node; shots leave along the part node's -z, toward the aim
//   point only for torso weapons or within about 27 degrees. Salvo follow-ups leave one a frame
//   without fire sound or animation; beams spend a charge of trunc(fire time x fire interval) units
//   (at least 1) and recharge slower above heat 0.5 (the fraction of a unit is carried between
//   frames). A frame spends at least one unit, so a beam's FIRE_RATE is one over its charge units a
//   second and must be small (the sample's 1/64) for the beam to last its fire time. HEAT values
//   are on the mech's heat level (0.7 warns, 1.5 critical), the scale the AI fire choice's budget
//   of 0.9 is in. CMech::CreateParts binds the chassis' firepoints to the mech's model before the
//   configuration's weapons are made on them.
#pragma once

#include <cstdint>

#include "qMath.h"

struct gw_node;
struct QWepType;
struct QWepBeam;
struct QSndVoice;
struct CMechFirepoint;
class CMech;
class CVehicle;
class CMechPart;
class CSalvageItem;
class CWeaponDef;
class CWeaponSet;
class CWorldEntity;
class SensorContact;

// Rounds shared by the weapons of one type on one vehicle (or a beam's charge).
class CAmmoBin {
 public:
  CAmmoBin(CWeaponSet* set, float damagePerRound) : set(set), damagePerRound(damagePerRound) {}

  int GetRounds() const { return unlimited ? -1 : rounds; }
  int GetCapacity() const { return unlimited ? -1 : capacity; }
  // Sets the rounds (growing the capacity and the set's pooled ammunition damage); the rounds.
  int SetRounds(int n);
  int AddRounds(int n) { return SetRounds(rounds + n); }
  // Takes up to n rounds (never below 0; an unlimited bin keeps its rounds); what was taken.
  int Take(int n);
  bool IsEmpty() const { return !unlimited && rounds <= 0; }

  int32_t references = 1;
  int32_t rounds = 0;
  int32_t capacity = 0;
  uint8_t unlimited = 0;
  uint8_t emptyWarned = 0;
  CWeaponSet* set;
  float damagePerRound;
};

class CWeapon {
 public:
  // Makes the weapon a configuration item names on the set's owner (its slot, part and
  // firepoint); null when the weapon has no engine type.
  static CWeapon* Create(const CSalvageItem* item, CWeaponSet* set);
  // Makes weapon id at a firepoint node; null when the weapon has no engine type.
  static CWeapon* CreateById(int weaponId, gw_node* firepoint, CWeaponSet* set);

  virtual ~CWeapon();
  CWeapon(const CWeapon&) = delete;
  CWeapon& operator=(const CWeapon&) = delete;

  // ---- virtual operations
  // Launches one shot (or nothing for the base); whether it fired.
  virtual bool Fire() { return false; }
  virtual bool IsBeam() const { return false; }
  virtual bool IsFiring() const { return false; }
  virtual float GetDamageRate() const { return damageRate; }
  // Rounds left: -1 unlimited, 0 without a bin.
  virtual int GetRounds() const;
  virtual void Update(float /*dt*/) {}
  virtual void LockOn(CWorldEntity* /*target*/, const uint8_t* /*bonus*/) {}
  virtual void LockOnCurrent(SensorContact* target, const uint8_t* bonus);
  virtual bool AimAndFire(const qVec3* /*point*/, bool /*force*/) { return false; }
  virtual bool StartFire() { return false; }
  virtual void StopFire() {}
  virtual bool ContinueFire() { return false; }
  virtual float GetReadyFraction() const { return 1.0f; }
  // What the lead aim asks of a weapon.
  virtual gw_node* GetFirepoint() { return firepoint; }
  virtual bool IsBeamOrInstant() const;
  virtual float GetProjectileSpeed() const;

  // ---- damage and state
  // Damage state += amount, clamped to 0..1; reaching 1 destroys the weapon.
  void Damage(float amount);
  float GetDamageState() const { return damageState; }
  bool IsDestroyed() const { return damageState >= 1.0f; }
  // Stops firing, plays the destruction cue for the local player, reselects.
  void Destroyed();
  bool CanFire() const;
  // What the AI's attack asks: ready by its type's AI refire gate (a type without a definition
  // is ready whenever there is a type), and holding rounds (beams always do).
  bool IsReadyForAi() const;
  bool HasAmmo() const { return IsBeam() || GetRounds() != 0; }
  // Whether the weapon's part is under water.
  bool IsSubmerged() const;
  float GetRange() const;
  float GetRangeSquared() const;
  float GetMinRangeSquared() const;
  void SetGroup(int index);
  int GetGroup() const { return group; }
  int GetIndex() const { return index; }
  // What salvage reads: the built-in weapon id, the weapon's own tech base (0: none, the
  // mech's), the rounds of its ammunition (-1 unlimited, 0 without a bin), and emptying them.
  virtual int GetWeaponId() const { return weaponId; }
  virtual int GetTechBase() const;
  virtual int GetAmmoRounds() const { return GetRounds(); }
  virtual void SetAmmoRounds(int rounds);
  QWepType* GetType() const { return type; }
  CWeaponDef* GetDef() const;
  CAmmoBin* GetBin() const { return ammunition; }
  CMechPart* GetPart() const { return part; }
  // The body part id the weapon sits in: the slot's location, else the part's id; -1 none.
  int GetLocation() const;
  // Computes the launch point and direction toward the point (or forward); false when the
  // firepoint cannot be placed in the world.
  bool ComputeMuzzle(const qVec3* point);
  const qVec3& GetMuzzle() const { return muzzle; }
  const qVec3& GetDirection() const { return direction; }
  bool HasLockOn(const CWorldEntity* target) const { return lockActive && lockEntity == target; }
  void ClearLock();

  // ---- state (public: the set and the tests read it)
  int32_t lockActive = 0;
  CWorldEntity* lockEntity = nullptr;
  const qVec3* lockPosition = nullptr;
  const qVec3* lockVelocity = nullptr;
  int32_t lockedTargetId = -1;
  float damageRate = 0;
  int32_t index = 0;
  gw_node* firepoint = nullptr;
  CMechPart* part = nullptr;
  int32_t weaponId = -1;
  QWepType* type = nullptr;
  float rechargeLeft = 0;
  qVec3 aimPoint{};
  qVec3 muzzle{};
  qVec3 direction{0, 0, -1};
  CAmmoBin* ammunition = nullptr;
  uint8_t fired = 0;
  uint8_t lockBonus = 0;
  int32_t group = -1;
  int32_t salvoCount = 0;
  int32_t salvoShotsLeft = 0;
  float damageState = 0;
  uint8_t enabled = 1;
  QSndVoice* loopVoice = nullptr;
  QSndVoice* rechargeVoice = nullptr;
  const CMechFirepoint* slot = nullptr;
  qVec3 slotOffset{};
  const CSalvageItem* item = nullptr;
  CWeaponSet* set = nullptr;

 protected:
  CWeapon() = default;
  // Shared set-up: type, definition, slot, part, firepoint, salvo, damage rate, bin.
  void Setup(int weaponId, QWepType* type, CWeaponSet* set);
  bool IsLocalPlayer() const;
  CMech* OwnerMech() const;
  // The game event log's "fire" line of a shot or beam that left this weapon.
  void LogFired() const;
  // The owner mech's network game hears of the shot (a fire record of its next state message).
  void SendFireRecord() const;
  // Re-reads the part's node as the firepoint.
  void RefreshFirepoint();
  void TellPartFired();
  void StopVoices();
  bool inFollowUp_ = false;
};

class CProjectileWeapon : public CWeapon {
 public:
  bool Fire() override;
  int GetRounds() const override;
  void Update(float dt) override;
  void LockOn(CWorldEntity* target, const uint8_t* bonus) override;
  bool AimAndFire(const qVec3* point, bool force) override;
  bool StartFire() override;
  void StopFire() override;
  bool ContinueFire() override;
  float GetReadyFraction() const override;

 private:
  friend class CWeapon;
  void WarnEmpty();
};

class CBeamWeapon : public CWeapon {
 public:
  ~CBeamWeapon() override;
  bool IsBeam() const override { return true; }
  bool IsFiring() const override { return firing != 0; }
  int GetRounds() const override { return -1; }
  void Update(float dt) override;
  bool AimAndFire(const qVec3* point, bool force) override;
  bool StartFire() override;
  void StopFire() override;
  bool ContinueFire() override;
  float GetReadyFraction() const override;
  // Ends the running beam now (destruction and timed stops).
  void StopBeam();
  // Sets up the damage rate and the charge after the shared set-up.
  void SetupBeam();

  uint8_t firing = 0;
  const qVec3* targetPoint = nullptr;
  QWepBeam* beam = nullptr;
  CAmmoBin charge{nullptr, 0};

 private:
  float rechargeCarry_ = 0;
};
