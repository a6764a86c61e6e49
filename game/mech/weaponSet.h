// The weapon set every weapon-carrying vehicle owns: up to 16 mounted weapons, five fire groups
// the pilot cycles through, the fire mode, the trigger, the common aim point and the pooled
// ammunition. Trigger presses become weapon starts, holds become repeats and releases stops.
//
// - weaponSet.*: CWeaponSet (16 weapons, five CFireGroups, chain, single and group fire, trigger
//   edges, timed volleys, network firing by index, destruction by location, weakest or all, arc
//   flags, the AI's ChooseFire). world/weaponVehicle.cpp: CVehicle::ReadWeapons, UpdateWeapons,
//   ScaleIncomingDamage.
//
// - The weapon code tells the HUD's weapon list of changes (CHudWeaponList::WeaponSetChanged).
#pragma once

#include <cstdint>

#include "qMath.h"

struct gw_node;
class CAmmoBin;
class CFireGroup;
class CMech;
class CSalvageItem;
class CVehicle;
class CWeapon;
class CWeaponSet;
class CWorldEntity;
struct QWepType;

class CFireGroup {
 public:
  enum { kMaxWeapons = 16 };
  CFireGroup(CWeaponSet* set, int index) : set(set), index(index) {}

  // Ignored when present or full; the current weapon is re-found.
  void Add(CWeapon* weapon);
  // Closes the gap and re-finds the current weapon.
  void Remove(CWeapon* weapon);
  bool Contains(const CWeapon* weapon) const;
  // Step to the next (previous) weapon that can fire and is not destroyed; with fewer than
  // two weapons, or none found, the index stays.
  void Next();
  void Prev();
  // Group mode: every weapon starts (only the strongest beam shows impact animations);
  // otherwise the current weapon. Whether any started.
  bool Start();
  void Continue();
  void Stop();
  // A weapon that is not destroyed and is a beam or has rounds.
  bool HasUsableWeapon() const;

  CWeaponSet* set;
  int32_t index;
  int32_t count = 0;
  int32_t current = -1;
  CWeapon* currentWeapon = nullptr;
  CWeapon* weapons[kMaxWeapons] = {};

 private:
  void Refind();
  void Step(int delta);
};

class CWeaponSet {
 public:
  enum { kMaxWeapons = 16, kGroups = 5 };
  enum FireMode { CHAIN = 0, SINGLE = 1, GROUP = 2 };

  explicit CWeaponSet(CVehicle* owner = nullptr);
  virtual ~CWeaponSet();
  CWeaponSet(const CWeaponSet&) = delete;
  CWeaponSet& operator=(const CWeaponSet&) = delete;

  // ---- contents
  // Deletes the weapons and makes fresh groups.
  void ClearWeapons();
  // The weapon a configuration item names, in the item's group (clamped to 0..4); null when
  // it cannot be made or the set is full (reported).
  CWeapon* AddWeapon(const CSalvageItem* item);
  // Weapon id at the first node of the tree whose name starts with the firepoint name (the
  // tree itself without a name), in the group.
  CWeapon* AddWeaponAt(int weaponId, gw_node* tree, const char* firepoint, int group);
  CWeapon* FindWeaponById(int weaponId, int first = 0) const;
  CWeapon* GetWeapon(int index) const { return index >= 0 && index < count ? weapons[index] : nullptr; }
  int GetCount() const { return count; }
  // The weapon slots in order, as salvage walks them (null for an empty slot).
  virtual int GetSlotCount() { return count; }
  virtual CWeapon* GetSlot(int index) { return GetWeapon(index); }
  CFireGroup* GetGroup(int index) const { return index >= 0 && index < kGroups ? groups[index] : nullptr; }
  CWeapon* GetSelectedWeapon() const;
  // The bin a new weapon of the type shares, null when none.
  CAmmoBin* FindBin(const QWepType* type) const;

  void SetAimPoint(const qVec3* point);
  const qVec3* GetAimPoint() const { return aimSet ? &aimPoint : nullptr; }
  // Disarming stops firing and clears the aim point; a disarmed set's weapons do not fire.
  void SetArmed(bool flag);
  void SetTrigger(bool held);
  void SetInfiniteAmmo(bool flag);
  // Pooled ammunition damage x scale, 1 without any.
  virtual float GetAmmoMassFactor();

  // ---- selection
  bool NextGroup();
  bool PrevGroup();
  bool SelectGroup(int index);
  void NextWeapon();
  void PrevWeapon();
  void SetFireMode(int mode) { fireMode = mode; }
  void PlayFireModeAlert();

  // ---- firing
  void Update(float dt);
  void StopFiring();
  // Every weapon fires (the AI's alpha strike, the player's fire-all command); the set counts
  // as firing for the duration.
  void FireAll(float seconds);
  void StopAll();
  // A remote vehicle's weapon (action 0 stop and advance in chain mode, 1 start, 2 continue,
  // 3 stop for beams); whether a beam is firing.
  bool FireWeaponIndex(int index, int targetId, int action);
  virtual void DropLocksOn(CWorldEntity* target);
  bool EjectAmmo();

  // ---- damage
  int DestroyAtLocation(int partId);
  int DestroyAll();
  bool DestroyWeakest(int location, bool ammunition);
  // A weapon was destroyed: counted; a selected one gives way to the next in its group.
  void OnWeaponDestroyed(CWeapon* weapon);

  // ---- queries
  // The selected weapon's range, in group mode the largest of its group; 0 without one.
  float SelectedRange() const;
  bool SelectedIsLockOn() const;
  // The selected weapon has rounds or unlimited ammunition (beams), in group mode any of its
  // group.
  bool SelectedHasAmmo() const;
  // Enables each weapon by the side (2 left, 3 right, -1 none) and the water rule; whether any
  // flag changed.
  bool UpdateArcFlags(int side);
  // The AI's choice: 0 nothing, 1 a single weapon, 2 a group, 3 everything. The skill and the
  // pilot's factor come from the owner's AI pilot parameters.
  int ChooseFire(CWorldEntity* target);
  int ChooseFire(CWorldEntity* target, float skill, float factor);

  // Whether a weapon's owner is the local player's vehicle.
  bool IsLocalPlayer() const;
  // Called by the bins: the pooled ammunition damage changed.
  void OnAmmoChanged(float damageDelta, float newScale);

  uint8_t trigger = 0;
  uint8_t previousTrigger = 0;
  int32_t timedState = 0;
  float timedEnd = 0;
  qVec3 aimPoint{};
  uint8_t aimSet = 0;
  uint8_t aiAim = 0;  // set by an AI pilot's attack in every frame it aims with its aim error
  int32_t fireMode = CHAIN;
  int32_t destroyedCount = 0;
  int32_t count = 0;
  int32_t selectedGroup = -1;
  CFireGroup* groups[kGroups] = {};
  CWeapon* weapons[kMaxWeapons] = {};
  CMech* ownerMech = nullptr;
  CVehicle* owner = nullptr;
  uint8_t lockOnEnabled = 0;
  uint8_t armed = 1;
  float ammoDamage = 0;
  float ammoDamageScale = 0;

 private:
  bool WalkGroups(int delta);
  void MakeGroups();
  CWeapon* Place(CWeapon* weapon, int group);
  void HudChanged() const;
};
