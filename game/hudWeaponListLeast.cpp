// The weapon list's "just fired" rows, read from the player's weapon set.
#include "hudWeaponListLeast.h"

#include "entities.h"
#include "vehicles.h"
#include "weapon.h"
#include "weaponSet.h"
#include "worldLeast.h"

namespace {

struct Rows {
  const CWeaponSet* set = nullptr;
  const CWeapon* weapons[CWeaponSet::kMaxWeapons] = {};
  bool full[CWeaponSet::kMaxWeapons] = {};
  bool fired[CWeaponSet::kMaxWeapons] = {};
  float stamp = -1.0f;
  bool looked = false;
};

Rows& rows() {
  static Rows r;
  return r;
}

const CWeaponSet* playerSet() {
  CWorldEntity* player = GetPlayerMech();
  const CVehicle* v = player ? player->AsVehicle() : nullptr;
  return v ? v->weaponSet : nullptr;
}

// One look per mission update: each row's bar compared with the previous look.
void look() {
  Rows& r = rows();
  const float now = MissionElapsedTime();
  const CWeaponSet* set = playerSet();
  if (r.looked && now == r.stamp && set == r.set) return;
  // A clock that went back is a new mission: nothing seen before counts.
  const bool same = r.looked && set == r.set && now >= r.stamp;
  for (int i = 0; i < CWeaponSet::kMaxWeapons; ++i) {
    const CWeapon* w = set && i < set->count ? set->weapons[i] : nullptr;
    const bool full = !w || w->GetReadyFraction() >= 1.0f;
    r.fired[i] = same && w && w == r.weapons[i] && r.full[i] && !full;
    r.full[i] = full;
    r.weapons[i] = w;
  }
  r.set = set;
  r.stamp = now;
  r.looked = true;
}

}  // namespace

bool CHudWeaponListLeast::WeaponJustFired(int weaponId) {
  look();
  const Rows& r = rows();
  if (!r.set) return false;
  for (int i = 0; i < r.set->count && i < CWeaponSet::kMaxWeapons; ++i) {
    const CWeapon* w = r.set->weapons[i];
    if (r.fired[i] && w && w == r.weapons[i] && !w->IsDestroyed() && w->GetWeaponId() == weaponId) return true;
  }
  return false;
}
