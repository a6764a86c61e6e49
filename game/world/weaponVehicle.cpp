// The weapons of vehicles that are not mechs: read from the vehicle's reader block, driven by
// the controller's fire trigger.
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

const char* nameOf(CVehicle* v) {
  const char* n = v->GetName();
  return n && *n ? n : "?";
}

}  // namespace

void CVehicle::ReadWeapons(const qRdrValue* block) {
  delete weaponSet;
  weaponSet = new CWeaponSet(this);
  const qRdrValue* list = block && block->type == Q_RDR_LIST ? qRdrFindKeyFrom(block, "weapons", 1) : nullptr;
  if (!list) return;
  if (list->type != Q_RDR_LIST) {
    Q_REPORT(QERR_WARNING, "vehicle %s: weapons is not a list", nameOf(this));
    return;
  }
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
    if (weaponSet->selectedGroup != 0 && weaponSet->GetGroup(0)->count > 0) weaponSet->selectedGroup = 0;
    if (w->IsBeam() || !w->ammunition) continue;
    if (rounds != 0)
      w->ammunition->SetRounds(rounds);
    else
      w->ammunition->unlimited = 1;
  }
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
  weaponSet->Update(dt);
}

float CVehicle::ScaleIncomingDamage(float damage) {
  switch (OptionsGetIntensity()) {
    case 0: return damage * 2.0f;
    case 2: return damage * 0.5f;
    default: return damage;
  }
}
