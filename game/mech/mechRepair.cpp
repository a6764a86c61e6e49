// The repair a mobile field base gives a mech (structure, ammunition and armour from the
// campaign stock, coolant, jump fuel, anti-missile rounds) and the mech's anti-missile system.
#include <algorithm>
#include <cmath>

#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechParts.h"
#include "mech/mechSalvage.h"
#include "mech/pilotCalls.h"
#include "mech/weapon.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"

namespace {
enum { kEquipAms = 0, kEquipArmour = 1, kEquipFerro = 2 };

// The parts that carry armour, with their sections: each leg, arm and the head (section 0)
// and the torso's six.
template <typename Fn>
void ForEachArmourSection(CMech& m, Fn&& fn) {
  for (CMechPart* p :
       {static_cast<CMechPart*>(m.legs[0]), static_cast<CMechPart*>(m.legs[1]), static_cast<CMechPart*>(m.arms[0]),
        static_cast<CMechPart*>(m.arms[1]), static_cast<CMechPart*>(m.head)})
    if (p) fn(p, 0);
  if (m.torso)
    for (int s = 0; s < 6; ++s) fn(m.torso, s);
}
}  // namespace

CSalvageInventory* CMech::RepairStock() { return CampaignStock(); }

void CMech::RepairAndRearm() {
  CSalvageInventory* stock = RepairStock();
  // Structure.
  for (CMechPart* p :
       {static_cast<CMechPart*>(legs[0]), static_cast<CMechPart*>(legs[1]), static_cast<CMechPart*>(arms[0]),
        static_cast<CMechPart*>(arms[1]), static_cast<CMechPart*>(head)})
    if (p) p->SetInternal(1.0f, 0);
  if (torso)
    for (int s = 0; s < 3; ++s) torso->SetInternal(1.0f, s);

  // Ammunition: each bin is filled from the stock's rounds of its weapon, as far as they go.
  if (weaponSet) {
    for (int i = 0; i < weaponSet->GetCount(); ++i) {
      CWeapon* w = weaponSet->GetWeapon(i);
      CAmmoBin* bin = w ? w->GetBin() : nullptr;
      if (!bin || bin->unlimited) continue;
      int missing = bin->capacity - bin->rounds;
      if (missing <= 0) continue;
      if (stock) {
        CSalvageAmmo key;
        key.id = w->GetWeaponId();
        CSalvageItem* item = stock->FindItem(key);
        if (!item) continue;
        if (!item->unlimited) {
          missing = std::min(missing, item->count);
          if (missing > 0) stock->RemoveItem(item, missing);
        }
      }
      if (missing > 0) bin->SetRounds(bin->rounds + missing);
    }
  }

  // Armour: the half tons the missing points weigh come out of the stock's armour of the
  // configuration's kind; what the stock cannot pay for stays missing.
  const CMechConfig* c = config;
  float share = 1.0f;
  bool repairArmour = stock == nullptr;
  if (stock && c) {
    CSalvageEquipment key;
    key.id = c->ferro ? kEquipFerro : kEquipArmour;
    key.tech = c->ferro ? c->armorKind : 3;
    if (CSalvageItem* item = stock->FindItem(key)) {
      repairArmour = true;
      float present = 0;
      ForEachArmourSection(*this, [&](CMechPart* p, int s) {
        const float scale = p->GetArmorScale(s);
        if (scale > 0) present += p->GetArmor(s) / scale;
      });
      const int missing =
          CMechConfig::ArmorPointsFromTons(c->armorKind, c->ferro, c->armorTons) - int(std::floor(100.0f * present));
      const float f = !c->ferro ? 1.0f : (c->armorKind == 1 ? 1.2f : 1.12f);
      const int halfTons = int(std::floor(0.5f + 2.0f * float(missing) / (16.0f * f)));
      if (halfTons > 0 && !item->unlimited) {
        const int paid = std::min(halfTons, item->count);
        share = float(paid) / float(halfTons);
        stock->RemoveItem(item, paid);
      }
    }
  }
  if (repairArmour)
    ForEachArmourSection(*this, [&](CMechPart* p, int s) {
      const float a = p->GetArmor(s);
      p->SetArmor(a + (1.0f - a) * share, s);
    });

  coolant = 1.0f;
  jumpFuel = jumpJets > 0 ? 1.0f : 0.0f;
  antiMissileRounds = 100 * equipmentCounts[kEquipAms];
  if (antiMissile) antiMissile->rounds = antiMissileRounds;
  StopLimp();
  if (IsPlayerMech()) {
    RefreshHudWeapons("repair");
    if (ViewHooks().repaired) ViewHooks().repaired(this);
  }
  healthDirty = 1;
  damageChanged = 1;
  netChangedParts = 510;
}

// ---- the anti-missile system ----

bool CMech::UpdateAntiMissile(float /*dt*/) {
  if (!antiMissile || !GetPlayerMech() || equipmentCounts[kEquipAms] <= 0 || !antiMissile->enabled) return false;
  antiMissile->rounds = antiMissileRounds;
  const qVec3* p = GetWorldPosition();
  if (!p) return false;
  const qVec3 point{p->x, p->y + height, p->z};
  // Missiles are listed by side: 1 for the player's team's own. A system shoots its enemies'.
  CWorldEntity* player = GetPlayerMech();
  const bool playerSide = IsPlayerMech() || (player && (player->teamMask & allies));
  bool fired = false;
  if (AntiMissileSelectTarget(antiMissile, playerSide ? 0 : 1, &point))
    fired = AntiMissileFire(antiMissile, float(equipmentCounts[kEquipAms]));
  antiMissileRounds = antiMissile->rounds;
  return fired;
}

void CMech::ToggleAntiMissile() {
  if (antiMissile) antiMissile->enabled = !antiMissile->enabled;
}

CMech::MechViewHooks& CMech::ViewHooks() {
  static MechViewHooks hooks;
  return hooks;
}
