// Carried salvage: the lab's stock, fitting mech slots from it and the allowance.
#include "pilot/carriedSalvage.h"

#include <algorithm>

#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "pilot/pilotRecords.h"

namespace {

CCampaignRecord* campaignOf(CPilotRecord* r) {
  return r && r->GetKind() == PILOT_RECORD_CAMPAIGN ? static_cast<CCampaignRecord*>(r) : nullptr;
}

// The most units of the item, up to count, whose tonnage fits into tons (0 when none).
int unitsThatFit(const CSalvageItem& item, int count, float tons) {
  // Binary search: lo units fit and more than hi do not, which needs a tonnage that never falls as
  // the count grows. The middle is rounded up, so that with lo 2 and hi 3 it tries 3 and cannot
  // loop for ever on 2.
  int lo = 0, hi = std::max(0, count);
  if (tons < 0.0f) return 0;
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    // The small tolerance keeps float rounding from refusing a load that exactly fills the
    // allowance.
    if (item.GetTonnage(mid) <= tons + 1e-4f)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// Takes n units of what matches key out of the inventory.
void removeUnits(CSalvageInventory* from, const CSalvageItem& key, int n) {
  // The units may be spread over several matching entries, so each pass looks up an entry afresh
  // and takes what it can. It stops early when none is left.
  while (n > 0) {
    CSalvageItem* it = from->FindItem(key);
    if (!it || it->count <= 0) return;
    const int take = std::min(n, it->count);
    from->RemoveItem(it, take);
    n -= take;
  }
}

}  // namespace

float CarriedTonnage(const CSalvageInventory& inventory) {
  float t = 0.0f;
  for (const CSalvageItem* i : inventory.Items())
    if (i->GetKind() != SALVAGE_CHASSIS) t += i->GetTonnage(-1);
  return t;
}

CSalvageInventory* PrepareLabInventory(CPilotRecord* record, CSalvageInventory* combined) {
  if (!record) return nullptr;
  CCampaignRecord* c = campaignOf(record);
  if (!c || !combined) return &record->inventory;
  // The record's own two lists stay unchanged here; they are rewritten by
  // ReallocateCarriedSalvage.
  combined->Clear();
  combined->AddAll(c->inventory);
  combined->AddAll(c->missionSalvage);
  return combined;
}

void TakeWithinAllowance(const CSalvageInventory& list, CSalvageInventory* source, CSalvageInventory* target,
                         float tons, int chassis) {
  // Two zeros mean no limit at all. With just one of them nonzero, the other is a real limit of
  // none.
  const bool limited = tons != 0.0f || chassis != 0;
  for (const CSalvageItem* item : list.Items()) {
    int u = std::min(source->CountMatching(item), item->count);
    if (limited) {
      // The room left is worked out again from target for each item, so earlier items in the list
      // have first claim. With 300 tons allowed and 290 taken, 2 units of a 4-ton part still fit.
      if (item->GetKind() == SALVAGE_CHASSIS)
        u = std::min(u, std::max(0, chassis - target->CountChassis()));
      else
        u = unitsThatFit(*item, u, tons - CarriedTonnage(*target));
    }
    if (u <= 0) continue;
    target->AddItem(item, u);
    removeUnits(source, *item, u);
  }
}

void ReallocateCarriedSalvage(CPilotRecord* record, CSalvageInventory* combined, CSalvageInventory* overflow) {
  CCampaignRecord* c = campaignOf(record);
  if (!c || !combined) return;
  const float tons = SalvageTonnageFactor() * float(c->fieldBaseAllowance);
  const int chassis = SalvageCountFactor() * c->fieldBaseAllowance;
  CSalvageInventory kept, rest;
  // What the pilot already carried claims the allowance first, then the former mission salvage
  // stays where it was without limit. Both passes take from combined, so no unit is handed out
  // twice.
  TakeWithinAllowance(c->inventory, combined, &kept, tons, chassis);
  TakeWithinAllowance(c->missionSalvage, combined, &rest, 0.0f, 0);
  // The record's lists may be replaced only now, since the two passes above read them.
  c->inventory.Assign(kept);
  c->missionSalvage.Assign(rest);
  kept.Clear();
  rest.Clear();
  // Parts in neither list (such as those the lab took off a mech) fill what is left of the
  // allowance; the rest goes to the mission salvage.
  for (const CSalvageItem* item : combined->Items()) {
    int u;
    if (item->GetKind() == SALVAGE_CHASSIS) {
      // Never below none: the pilot may already hold more than the allowance.
      u = std::clamp(chassis - c->inventory.CountChassis() - kept.CountChassis(), 0, std::max(0, item->count));
    } else {
      // This goes below zero when the inventory is already over the allowance; unitsThatFit then
      // answers 0 and the whole item goes to rest.
      const float freeTons = tons - CarriedTonnage(c->inventory) - CarriedTonnage(kept);
      u = unitsThatFit(*item, item->count, freeTons);
    }
    if (u > 0) kept.AddItem(item, u);
    if (item->count - u > 0) rest.AddItem(item, item->count - u);
  }
  // The overflow lists just these leftovers, not the mission salvage the record held before.
  if (overflow) overflow->Assign(rest);
  c->inventory.AddAll(kept);
  c->missionSalvage.AddAll(rest);
}

void PrepareMechSlots(CPilotRecord* record, CSalvageInventory* combined, CSalvageInventory* overflow) {
  if (!record) return;
  CSalvageInventory* inv = PrepareLabInventory(record, combined);
  CCampaignRecord* c = campaignOf(record);
  // In mission 6 of operation 4 the slots after the first are fitted from the chassis definitions
  // without drawing on the stock.
  const bool final = c && c->operation == 4 && c->mission == 6;
  const int n = record->GetFriendlySlotCount();
  for (int b = 0; b < n; ++b) {
    CMechSlot* slot = record->GetMechSlot(b);
    if (!slot || slot->chassisId == -1) continue;
    const bool free = b > 0 && final;
    int id = slot->chassisId;
    if (!free) {
      // The asked chassis or the next one the stock holds, round the 19 ids.
      int found = -1;
      for (int k = 0; k < CMechLib::kChassisCount && found < 0; ++k) {
        // Asking for 17 tries 17, 18, 0, 1 and so on. The second modulo keeps a negative id in
        // range: -2 becomes 17.
        const int candidate = ((id + k) % CMechLib::kChassisCount + CMechLib::kChassisCount) % CMechLib::kChassisCount;
        CSalvageChassis key;
        key.id = candidate;
        if (inv && inv->CountMatching(&key) > 0) found = candidate;
      }
      id = found;
    }
    const CMechDefinition* def = id != -1 ? CMechLib::ChassisDefinition(id) : nullptr;
    // Neither the asked chassis nor a substitute can be had, so the slot is emptied.
    if (!def) {
      slot->SetConfig(nullptr);
      slot->chassisId = -1;
      continue;
    }
    // A configuration belongs to one chassis. After a substitution it is dropped, and the slot
    // gets the first configuration of the new chassis below.
    if (slot->config && slot->config->chassis != id) slot->SetConfig(nullptr, inv, true);
    slot->chassisId = id;
    if (!slot->config) {
      const CMechConfig* first = def->configs ? def->configs->Get(0) : nullptr;
      if (free)
        slot->SetConfig(first);
      else
        slot->SetConfig(first, inv, true);
    } else if (!free) {
      // The copy reads the old configuration, so it is made before that one is deleted. The
      // pointer is cleared so that SetConfig does not meet a deleted object, and the copy is still
      // owned here afterwards.
      CMechConfig* copy = CMechConfig::CreateCopy(slot->config->name.c_str(), slot->config, inv, false);
      delete slot->config;
      slot->config = nullptr;
      slot->SetConfig(copy, inv, true);
      delete copy;
    }
    // Taking the chassis out of the stock now keeps a later slot from being given the same one.
    if (!free && inv) inv->RemoveChassis(id);
  }
  ReallocateCarriedSalvage(record, combined, overflow);
}
