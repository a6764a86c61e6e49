// The weapons of vehicles that are not mechs: read from the vehicle's reader block, driven by
// the controller's fire trigger.
#include <cstdio>
#include <cstring>

#include "common/options.h"
#include "mech/mechController.h"
#include "mech/mechLib.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qError.h"
#include "qReader.h"
#include "qWeapon.h"
#include "world/vehicles.h"

namespace {

// Gives the reports a printable name: a null or empty one becomes "?".
const char* nameOf(CVehicle* v) {
  const char* n = v->GetName();
  return n && *n ? n : "?";
}

}  // namespace

// Builds the weapon set from the block's "weapons" list. The old set is replaced before anything
// is checked, so a missing or malformed list leaves an empty set, not a null one. A bad element is
// reported and skipped while the others still load.
void CVehicle::ReadWeapons(const qRdrValue* block) {
  delete weaponSet;
  weaponSet = new CWeaponSet(this);
  const qRdrValue* list = block && block->type == Q_RDR_LIST ? qRdrFindKeyFrom(block, "weapons", 1) : nullptr;
  if (!list) return;
  if (list->type != Q_RDR_LIST) {
    Q_REPORT(QERR_WARNING, "vehicle %s: weapons is not a list", nameOf(this));
    return;
  }
  // Items are numbered from 1, so the count itself is the last valid index.
  for (int i = 1; i <= qRdrItemCount(list); ++i) {
    const qRdrValue* e = &list->list[i];
    if (e->type != Q_RDR_LIST || qRdrItemCount(e) < 2 || e->list[1].type != Q_RDR_STRING ||
        e->list[2].type != Q_RDR_INT) {
      Q_REPORT(QERR_WARNING, "vehicle %s: weapon element %d is not ( type-name rounds [firepoint name] )", nameOf(this),
               i);
      continue;
    }
    const char* name = e->list[1].s;
    const int rounds = e->list[2].i;
    const char* firepoint = "firepoint";
    // The search starts at item 3, past the type name and the rounds, so neither can be mistaken
    // for the key. Without the key the node called "firepoint" is used.
    if (const qRdrValue* fp = qRdrFindKeyFrom(e, "firepoint", 3)) {
      if (fp->type != Q_RDR_STRING) {
        Q_REPORT(QERR_WARNING, "vehicle %s: weapon %s: firepoint is not a name", nameOf(this), name);
        continue;
      }
      firepoint = fp->s;
    }
    QWepType* type = qWepFindType(name);
    if (!type) {
      Q_REPORT(QERR_WARNING, "vehicle %s: weapon %s: no QWEP_ID", nameOf(this), name);
      continue;
    }
    // A weapon needs both a weapon type and an entry in the mech library, because the set adds it
    // by the library's id.
    const int id = CMechLib::FindWeapon(name);
    if (id < 0) {
      Q_REPORT(QERR_WARNING, "vehicle %s: weapon %s: no MECH_WEAPON", nameOf(this), name);
      continue;
    }
    gw_node* node = GetNode() ? gwNodeFindSubNode(GetNode(), firepoint) : nullptr;
    if (!node) {
      Q_REPORT(QERR_WARNING, "vehicle %s: weapon %s: no firepoint node named %s", nameOf(this), name, firepoint);
      continue;
    }
    CWeapon* w = weaponSet->AddWeaponAt(id, node, nullptr, 4);
    if (!w) continue;
    w->SetGroup(0);
    // Every weapon read here goes into group 0, so the selection moves there as soon as that group
    // holds one.
    if (weaponSet->selectedGroup != 0 && weaponSet->GetGroup(0)->count > 0) weaponSet->selectedGroup = 0;
    if (w->IsBeam() || !w->ammunition) continue;
    // A count of 0 means unlimited ammunition, while 40 gives 40 rounds. Beams and weapons without
    // ammunition have left the loop body before this.
    if (rounds != 0)
      w->ammunition->SetRounds(rounds);
    else
      w->ammunition->unlimited = 1;
  }
}

// Fills the weapon slots of a vehicle controller and returns how many were filled. Any other
// controller, or none, gives 0. Old slots are cleared first, so a missing list also leaves none
// behind.
int CVehicle::ReadWeaponSlots(const qRdrValue* block, int kind) {
  CController* c = GetController();
  CVehicleController* vc = c ? c->AsVehicleController() : nullptr;
  if (!vc) return 0;
  VehicleWeaponState& w = vc->weapons;
  ClearWeaponSlots(&w);
  const qRdrValue* list = block && block->type == Q_RDR_LIST ? qRdrFindKeyFrom(block, "weapons", 1) : nullptr;
  if (!list || list->type != Q_RDR_LIST) return 0;
  gw_node* node = GetNode();
  // Elements past the slot limit are ignored. A rejected element uses no slot, because slotCount
  // rises only after the checks.
  for (int i = 1; i <= qRdrItemCount(list) && w.slotCount < VehicleWeaponState::kSlots; ++i) {
    const qRdrValue* e = &list->list[i];
    if (e->type != Q_RDR_LIST || qRdrItemCount(e) < 1 || e->list[1].type != Q_RDR_STRING) {
      Q_REPORT(QERR_WARNING, "vehicle %s: weapon slot %d is not ( type-name dual rounds-flag rounds ... )",
               nameOf(this), i);
      continue;
    }
    QWepType* type = qWepFindType(e->list[1].s);
    if (!type) {
      Q_REPORT(QERR_WARNING, "vehicle %s: weapon %s: no QWEP_ID", nameOf(this), e->list[1].s);
      continue;
    }
    VehicleWeaponSlot& s = w.slots[w.slotCount++];
    // A missing or non-numeric item reads as 0, so a short element is accepted: ( name 1 ) gives a
    // dual slot with hasRounds false and no rounds.
    auto number = [&](int k) -> float {
      if (k > qRdrItemCount(e)) return 0.0f;
      const qRdrValue& v = e->list[k];
      return v.type == Q_RDR_INT ? float(v.i) : v.type == Q_RDR_FLOAT ? v.f : 0.0f;
    };
    s.type = type;
    s.dual = number(2) != 0.0f;
    s.hasRounds = number(3) != 0.0f;
    s.rounds = int32_t(number(4));
    // Items from the fifth on are kept in order until the slot's value array is full.
    for (int k = 5; k <= qRdrItemCount(e) && s.valueCount < VehicleWeaponSlot::kValues; ++k)
      s.values[s.valueCount++] = number(k);
    const char* shown = type->name ? type->name : e->list[1].s;
    char name[96];
    // A dual slot of type X looks for nodes X_L and X_R, a single one for X alone. Nodes found are
    // switched off here, and a missing one stays null.
    for (int side = 0; side < (s.dual ? 2 : 1); ++side) {
      if (s.dual)
        std::snprintf(name, sizeof name, "%s_%c", shown, side == 0 ? 'L' : 'R');
      else
        std::snprintf(name, sizeof name, "%s", shown);
      s.firepoints[side] = node ? gwNodeFindSubNode(node, name) : nullptr;
      if (s.firepoints[side]) gwNodeSetActive(s.firepoints[side], 0);
    }
    s.beam = qWepBeamCreate(type, node, nullptr, &s.beamStart, &s.beamDirection, kind == 1 ? 8 : 1);
  }
  w.currentSlot = 0;
  // Only the first slot's firepoints are switched on, matching currentSlot; a single slot's second
  // entry is null and is passed over.
  if (w.slotCount > 0)
    for (gw_node* f : w.slots[0].firepoints)
      if (f) gwNodeSetActive(f, 1);
  return w.slotCount;
}

// Walks the whole array, not just the used slots, and frees each beam before the reset overwrites
// the only pointer to it here.
void ClearWeaponSlots(VehicleWeaponState* w) {
  for (VehicleWeaponSlot& s : w->slots) {
    if (s.beam) qWepBeamFree(s.beam);
    s = VehicleWeaponSlot{};
  }
  w->slotCount = 0;
  w->currentSlot = 0;
}

// The pointer is cleared, so a second call does nothing and UpdateWeapons returns at once.
void CVehicle::DestroyWeapons() {
  if (!weaponSet) return;
  weaponSet->DestroyAll();
  delete weaponSet;
  weaponSet = nullptr;
}

void CVehicle::UpdateWeapons(float dt) {
  if (!weaponSet) return;
  CController* c = GetController();
  CVehicleController* vc = c ? c->AsVehicleController() : nullptr;
  // A mech's controller holds its trigger byte of its own.
  CMechController* mc = c ? c->AsMechController() : nullptr;
  // A mech shutting down or shut down holds no trigger, whatever its controller last held: the
  // player's controller stops reading the fire key while the mech is down.
  weaponSet->SetTrigger(!IsShutDown() && ((vc && vc->fireTrigger) || (mc && mc->trigger)));
  // The trigger is set before this call, so the set updates with the current state and not that of
  // the previous call.
  weaponSet->Update(dt);
}

// A hit of 10 becomes 20 at intensity 0 and 5 at intensity 2; every other setting leaves it at 10.
float CVehicle::ScaleIncomingDamage(float damage) {
  switch (OptionsGetIntensity()) {
    case 0: return damage * 2.0f;
    case 2: return damage * 0.5f;
    default: return damage;
  }
}
