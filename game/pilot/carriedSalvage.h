// What a campaign pilot may carry into the next mission: the combined stock the lab is given,
// fitting the record's mech slots from it once the mission has loaded, and dividing it again
// into the pilot's inventory (within the field-base allowance: 300 tons of parts and 2
// chassis per unit) and the mission salvage, with what did not fit listed as overflow.
//
// - carriedSalvage.*: PrepareLabInventory, PrepareMechSlots, ReallocateCarriedSalvage and
//   TakeWithinAllowance as functions over a record and the briefing's combined and overflow
//   inventories. ui/widgets.* adds CPartToggle (command 18 with its part id; labels hidden while
//   checked). Fuzz target pilotFile (load, write, read, write: both writes equal).
#pragma once

class CPilotRecord;
class CSalvageInventory;

// A campaign record: combined := the pilot's inventory followed by the mission salvage, and
// returned; any other record: its own inventory.
CSalvageInventory* PrepareLabInventory(CPilotRecord* record, CSalvageInventory* combined);
// Fits the mech slots of the player's side from the lab inventory, then reallocates.
void PrepareMechSlots(CPilotRecord* record, CSalvageInventory* combined, CSalvageInventory* overflow);
// Campaign records only: divides combined into the pilot's inventory (within the allowance)
// and the mission salvage; what did not fit is also put in overflow.
void ReallocateCarriedSalvage(CPilotRecord* record, CSalvageInventory* combined, CSalvageInventory* overflow);
// Moves, item by item in list's order, what source still holds of it into target; with tons or
// chassis nonzero, chassis are limited by count and other kinds by tonnage.
void TakeWithinAllowance(const CSalvageInventory& list, CSalvageInventory* source, CSalvageInventory* target,
                         float tons, int chassis);
// The tonnage of every item but the chassis.
float CarriedTonnage(const CSalvageInventory& inventory);
