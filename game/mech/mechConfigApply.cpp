// Fitting a configuration to a mech: speed and motion tuning, weapons on the chassis'
// firepoints, ammunition in their bins, equipment counts, jump jets and anti-missile rounds,
// the heat sinks, the body parts, and the firepoint markers taken out of the model.
#include <cstdio>

#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "mech/mechReader.h"
#include "mech/mechSalvage.h"
#include "mech/mechSkin.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qError.h"

namespace {
enum { kEquipAms = 0, kEquipJumpJets = 11, kEquipTag = 13, kTagWeapon = 32, kTagGroup = 4 };
}

// Every refusal comes before the first assignment, so a false return leaves the mech as it was.
// Once past this check the result is true even if a weapon could not be mounted; that is only
// reported.
bool CMech::ApplyConfig(CMechConfig* c) {
  if (!c || !c->IsValid(false) || c->chassis != chassis) return false;
  for (int i = 0; i < 3; ++i) {
    motionVector[i] = c->motionVector[i];
    motionValues[i] = c->motionValues[i];
  }
  // CMechController::Update scales the gap between turn and its command by this value and dt, so a
  // larger value turns the mech's demand faster.
  turnRate = motionVector[1];
  acceleration = motionValues[1];
  // The equipment loop below only increments these counts, so without the reset a second
  // configuration would be added on top of the first.
  for (int32_t& n : equipmentCounts) n = 0;
  jumpJets = 0;
  SetTopSpeed(c->engine.GetSpeed(CMechLib::ChassisTonnage(chassis), 1));
  if (weaponSet) weaponSet->ClearWeapons();
  for (const CSalvageItem* item : c->Items()) {
    if (item->GetKind() != SALVAGE_WEAPON || !weaponSet) continue;
    if (!weaponSet->AddWeapon(item))
      Q_REPORT(QERR_WARNING, "Failed to add weapon (%s) firepoint=(%d)", CMechLib::WeaponName(item->GetId()),
               int(item->location));
  }
  config = c;
  // A second pass, because rounds go into the bin of a mounted weapon: an ammunition item listed
  // ahead of its weapon still finds it here. Ammunition with no matching weapon or bin is skipped.
  for (const CSalvageItem* item : c->Items()) {
    if (item->GetKind() == SALVAGE_AMMO) {
      if (!CMechLib::WeaponUsesAmmo(item->GetId()) || !weaponSet) continue;
      CWeapon* w = weaponSet->FindWeaponById(item->GetId(), 0);
      if (w && item->count != 0 && w->GetBin()) w->GetBin()->AddRounds(item->count);
    } else if (item->GetKind() == SALVAGE_EQUIPMENT) {
      const int e = item->GetId();
      // Keeps the id within 0 to 14 before it indexes equipmentCounts.
      if (e < 0 || e >= 15) continue;
      if (e == kEquipJumpJets)
        AddJumpJet(true);
      else
        ++equipmentCounts[e];
      // Assigned from the running count rather than added up, so two entries leave 200 rounds.
      // Entries are counted, not the units in an entry.
      if (e == kEquipAms) antiMissileRounds = equipmentCounts[kEquipAms] * 100;
      // Besides being counted, this equipment is mounted as a weapon on the definition's first
      // firepoint; with no firepoints only the count remains.
      if (e == kEquipTag && weaponSet && definition && !definition->firepoints.empty()) {
        const char* firepoint = definition->firepoints.front()->name;
        if (CWeapon* w = weaponSet->AddWeaponAt(kTagWeapon, node_, firepoint, kTagGroup))
          w->SetGroup(kTagGroup);
        else
          Q_REPORT(QERR_WARNING, "Failed to add weapon (%s) firepoint=(%s)", CMechLib::WeaponName(kTagWeapon),
                   firepoint ? firepoint : "");
      }
    }
  }
  heatSinks.techBase = c->heatSinkTech;
  heatSinks.count = c->heatSinkCount;
  heatSinks.doubleSinks = c->doubleSinks;
  c->ClearEquipmentState();
  // The casts give the braced list one element type, which the loop needs to deduce it.
  for (CMechPart* p :
       {static_cast<CMechPart*>(legs[0]), static_cast<CMechPart*>(legs[1]), static_cast<CMechPart*>(arms[0]),
        static_cast<CMechPart*>(arms[1]), static_cast<CMechPart*>(head), static_cast<CMechPart*>(torso)})
    if (p) p->SetupFromConfig(c);
  RemoveFirepointMarkers();
  return true;
}

void CMech::RemoveFirepointMarkers() {
  for (gw_node* tree : modelTrees) {
    if (!tree) continue;
    for (int n = 0; n < 100; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "firepoint%02d", n);
      gw_node* marker = gwNodeFindSubNode(tree, name);
      if (!marker) continue;
      // Unlinked before the delete, so that this parent keeps no child entry for a deleted node.
      if (marker->parent_count > 0) gwNodeRemoveChild(marker->parents[0], marker);
      gwNodeSetActive(marker, 0);
      gwNodeDeleteTree(marker);
    }
  }
}

CMechSkinList* CMech::GetSkinList() {
  CMechDefinition* d = GetChassisDefinition();
  return d ? d->skins.get() : nullptr;
}

bool CMech::SetSkin(CMechSkin* skin) {
  CMechSkinList* list = GetSkinList();
  return list && list->ApplyToMech(this, skin);
}

// The index is stored even when it is negative or matches no skin; in that case no skin is
// applied.
void CMech::SetSkin(int skin) {
  skinIndex = skin;
  CMechSkinList* list = GetSkinList();
  if (list && skin >= 0 && list->GetSkin(skin)) SetSkin(list->GetSkin(skin));
}
