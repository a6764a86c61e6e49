/*
 * Implements the salvage items, the inventory that owns them and the mech configuration built on
 * it. An item is identified by Matches, and the inventory merges equal items into one entry by
 * raising its count. The configuration instead keeps weapons, ammunition bins and most equipment
 * as separate entries, and updates its armour and heat sink figures whenever such equipment is
 * added or removed. Saving writes a count and then a kind tag before each item; loading makes an
 * empty item from the tag and lets it read itself.
 */
#include "mechSalvageLeast.h"

#include <algorithm>
#include <cstdio>

#include "engineRating.h"
#include "fileIo.h"
#include "mechConfig.h"
#include "mechLib.h"
#include "mechReader.h"
#include "qError.h"

// ---- items -----------------------------------------------------------------------------------

int CSalvageItem::Write(plFileHandle file) const {
  // The field order count, id, location, aux must stay equal to Read's. The result is the number
  // of bytes written, 0 on failure; subclasses add their own fields behind these 16 bytes.
  if (!fileio::writeI32(file, count) || !fileio::writeI32(file, GetId()) || !fileio::writeI32(file, location) ||
      !fileio::writeI32(file, aux))
    return 0;
  return 16;
}

bool CSalvageItem::Read(plFileHandle file) {
  // Reading into locals first leaves the item unchanged when the file ends midway.
  int32_t c, id, l, a;
  if (!fileio::readI32(file, &c) || !fileio::readI32(file, &id) || !fileio::readI32(file, &l) ||
      !fileio::readI32(file, &a))
    return false;
  count = c;
  SetId(id);
  location = l;
  aux = a;
  return true;
}

const char* CSalvageChassis::GetName() const { return CMechLib::ChassisDisplayName(id); }
CSalvageItem* CSalvageChassis::CloneKey() const {
  auto* i = new CSalvageChassis;
  i->id = id;
  return i;
}

float CSalvageWeapon::GetTonnage(int k) const { return CMechLib::WeaponTonnage(id, tech) * float(n(k)); }
// The stored location is an index into the chassis' firepoints, so the same weapon can map to
// different body locations on different chassis. An index outside the list gives -1.
int32_t CSalvageWeapon::GetLocation(int chassis) const {
  const CMechDefinition* def = CMechLib::ChassisDefinition(chassis);
  if (!def || location < 0 || location >= int(def->firepoints.size())) return -1;
  return def->firepoints[size_t(location)]->location;
}
int32_t CSalvageWeapon::GetCriticalSlots() const { return CMechLib::WeaponSlots(id, false, tech); }
const char* CSalvageWeapon::GetName() const {
  // The buffer is shared by all weapon items: the next call overwrites the text, so copy it before
  // asking for a second name.
  static char buf[160];
  std::snprintf(buf, sizeof buf, "%s%s", CMechLib::WeaponDisplayName(id), tech == 1 ? " (CLAN)" : "");
  return buf;
}
bool CSalvageWeapon::Matches(const CSalvageItem& other) const {
  // The base comparison has to come first, since the cast is valid only when the other item is a
  // weapon as well.
  return CSalvageItem::Matches(other) && static_cast<const CSalvageWeapon&>(other).tech == tech;
}
int CSalvageWeapon::Write(plFileHandle file) const {
  return CSalvageItem::Write(file) && fileio::writeI32(file, tech) ? 20 : 0;
}
bool CSalvageWeapon::Read(plFileHandle file) { return CSalvageItem::Read(file) && fileio::readI32(file, &tech); }
CSalvageItem* CSalvageWeapon::CloneKey() const {
  auto* i = new CSalvageWeapon;
  i->id = id;
  i->tech = tech;
  return i;
}

float CSalvageAmmo::GetTonnage(int k) const { return CMechLib::WeaponAmmoTonsPerRound(id) * float(n(k)); }
const char* CSalvageAmmo::GetName() const { return CMechLib::WeaponDisplayName(id); }
CSalvageItem* CSalvageAmmo::CloneKey() const {
  auto* i = new CSalvageAmmo;
  i->id = id;
  return i;
}

float CSalvageEquipment::GetTonnage(int k) const { return CMechLib::EquipmentTonnage(id, tech) * float(n(k)); }
int32_t CSalvageEquipment::GetCriticalSlots() const { return id == 2 ? aux : CMechLib::EquipmentSlots(id, tech); }
const char* CSalvageEquipment::GetName() const {
  static char buf[160];
  std::snprintf(buf, sizeof buf, "%s%s", CMechLib::EquipmentDisplayName(id), tech == 1 ? " (CLAN)" : "");
  return buf;
}
bool CSalvageEquipment::Matches(const CSalvageItem& other) const {
  if (!CSalvageItem::Matches(other)) return false;
  const int t = static_cast<const CSalvageEquipment&>(other).tech;
  // Tech 3 matches every tech, on either side: 3 matches 0 and 1, but 0 does not match 1. A lookup
  // with tech 3 therefore finds the first entry of that id.
  return t == tech || t == 3 || tech == 3;
}
int CSalvageEquipment::Write(plFileHandle file) const {
  return CSalvageItem::Write(file) && fileio::writeI32(file, tech) ? 20 : 0;
}
bool CSalvageEquipment::Read(plFileHandle file) {
  if (!CSalvageItem::Read(file) || !fileio::readI32(file, &tech)) return false;
  // AddEquipment forces the same tech for id 1, so loaded and added entries merge.
  if (id == 1) tech = 3;
  return true;
}
CSalvageItem* CSalvageEquipment::CloneKey() const {
  auto* i = new CSalvageEquipment;
  i->id = id;
  i->tech = tech;
  return i;
}

float CSalvageEngine::GetTonnage(int k) const {
  CEngineRating e;
  // A row outside the rating table is pulled to its nearest end, so -1 is weighed as row 0.
  e.row = std::clamp(row, 0, kEngineRowCount - 1);
  e.xl = xl;
  return e.GetMass() * float(n(k));
}
const char* CSalvageEngine::GetName() const {
  CEngineRating e;
  e.row = std::clamp(row, 0, kEngineRowCount - 1);
  e.xl = xl;
  return e.GetDisplayName();
}
int CSalvageEngine::Write(plFileHandle file) const {
  return CSalvageItem::Write(file) && fileio::writeU8(file, xl ? 1 : 0) ? 17 : 0;
}
bool CSalvageEngine::Read(plFileHandle file) {
  uint8_t x;
  if (!CSalvageItem::Read(file) || !fileio::readU8(file, &x)) return false;
  xl = x != 0;
  return true;
}
CSalvageItem* CSalvageEngine::CloneKey() const {
  auto* i = new CSalvageEngine;
  i->row = row;
  i->xl = xl;
  return i;
}

// The caller owns the new item. The kind doubles as the tag in saved blocks, so an unknown tag
// ends up as null here.
CSalvageItem* SalvageMakeItem(int32_t kind) {
  switch (kind) {
    case SALVAGE_CHASSIS: return new CSalvageChassis;
    case SALVAGE_WEAPON: return new CSalvageWeapon;
    case SALVAGE_AMMO: return new CSalvageAmmo;
    case SALVAGE_EQUIPMENT: return new CSalvageEquipment;
    case SALVAGE_ENGINE: return new CSalvageEngine;
    default: return nullptr;
  }
}

// ---- inventory -------------------------------------------------------------------------------

CSalvageInventory::~CSalvageInventory() { Clear(); }

void CSalvageInventory::Clear() {
  for (CSalvageItem* i : items_) delete i;
  items_.clear();
}

CSalvageItem* CSalvageInventory::Append(CSalvageItem* item) {
  items_.push_back(item);
  return item;
}

// Takes the pointer out of the list without deleting it; ownership passes to the caller.
void CSalvageInventory::Unlink(CSalvageItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
}

CSalvageItem* CSalvageInventory::FindItem(const CSalvageItem& key) const {
  for (CSalvageItem* i : items_)
    if (i->Matches(key)) return i;
  return nullptr;
}

// Identity goes before equality, so a caller holding one of several matching entries gets exactly
// that one. An item from elsewhere falls back to the first match, and is dereferenced for it, so
// it must still be alive.
CSalvageItem* CSalvageInventory::FindSame(const CSalvageItem* item) const {
  if (!item) return nullptr;
  for (CSalvageItem* i : items_)
    if (i == item) return i;
  return FindItem(*item);
}

int CSalvageInventory::CountMatching(const CSalvageItem* key) const {
  if (!key) return 0;
  int n = 0;
  for (const CSalvageItem* i : items_)
    if (i->Matches(*key)) n += i->count;
  return n;
}

// Counts entries, not units: two matching entries with counts 3 and 1 give 2 here, where
// CountMatching gives 4.
int CSalvageInventory::CountEquipmentItems(int id, int tech) const {
  int n = 0;
  for (const CSalvageItem* i : items_)
    if (i->GetKind() == SALVAGE_EQUIPMENT && i->GetId() == id &&
        (tech == 3 || static_cast<const CSalvageEquipment*>(i)->tech == tech))
      ++n;
  return n;
}

CSalvageItem* CSalvageInventory::AddChassis(int id) {
  if (id == -1 || id == 19) return nullptr;
  CSalvageChassis key;
  key.id = id;
  if (CSalvageItem* i = FindItem(key)) {
    ++i->count;
    return i;
  }
  auto* i = new CSalvageChassis;
  i->id = id;
  i->count = 1;
  return Append(i);
}

CSalvageItem* CSalvageInventory::AddWeapon(int id, int tech) {
  CSalvageWeapon key;
  key.id = id;
  key.tech = tech;
  if (CSalvageItem* i = FindItem(key)) {
    ++i->count;
    // A merged weapon loses its firepoint; GetLocation answers -1 for a negative index.
    i->location = -1;
    return i;
  }
  auto* i = static_cast<CSalvageWeapon*>(key.CloneKey());
  i->count = 1;
  return Append(i);
}

CSalvageItem* CSalvageInventory::AddAmmo(int weaponId, int rounds) {
  CSalvageAmmo key;
  key.id = weaponId;
  if (CSalvageItem* i = FindItem(key)) {
    // Negative rounds take ammunition away, stopping at zero: 10 with -15 added becomes 0. The
    // emptied entry stays in the list.
    i->count = std::max(0, i->count + rounds);
    return i;
  }
  auto* i = new CSalvageAmmo;
  i->id = weaponId;
  i->count = std::max(0, rounds);
  return Append(i);
}

CSalvageItem* CSalvageInventory::AddEquipment(int id, int tech, int n) {
  if (id == 1) tech = 3;
  CSalvageEquipment key;
  key.id = id;
  key.tech = tech;
  if (CSalvageItem* i = FindItem(key)) {
    i->count = std::max(0, i->count + n);
    return i;
  }
  auto* i = static_cast<CSalvageEquipment*>(key.CloneKey());
  i->count = std::max(0, n);
  return Append(i);
}

CSalvageItem* CSalvageInventory::AddEngine(int row, bool xl) {
  CSalvageEngine key;
  key.row = row;
  if (CSalvageItem* i = FindItem(key)) {
    ++i->count;
    return i;
  }
  auto* i = new CSalvageEngine;
  i->row = row;
  i->xl = xl;
  i->count = 1;
  return Append(i);
}

CSalvageItem* CSalvageInventory::AddItem(const CSalvageItem* item, int n) {
  if (!item || item->GetKind() < 0) return nullptr;
  if (CSalvageItem* found = FindSame(item)) {
    found->count = std::max(0, found->count + n);
    if (found->GetKind() == SALVAGE_WEAPON)
      found->location = 0;
    else
      found->SetLocation(-1);
    return found;
  }
  // CloneKey copies only what identifies the item, so count and aux are set by hand and the
  // location is not carried over.
  CSalvageItem* i = item->CloneKey();
  i->count = std::max(0, n);
  i->aux = item->aux;
  return Append(i);
}

// True means the entry was deleted, not merely reduced: taking 2 from 3 leaves 1 and returns
// false, taking 5 from 3 deletes it and returns true. After true the passed pointer may dangle, as
// it may have been the entry itself. Unlimited entries are left untouched.
bool CSalvageInventory::RemoveItem(CSalvageItem* item, int n) {
  if (!item || n <= 0) return false;
  CSalvageItem* found = FindSame(item);
  if (!found || found->unlimited) return false;
  found->count = std::max(0, found->count - n);
  if (found->count > 0) return false;
  Unlink(found);
  delete found;
  return true;
}

bool CSalvageInventory::RemoveEquipment(int id, int tech) {
  CSalvageEquipment key;
  key.id = id;
  key.tech = tech;
  return RemoveItem(FindItem(key), 1);
}

void CSalvageInventory::AddAll(const CSalvageInventory& other) {
  // Copying the pointer list keeps the loop independent of changes to items_. Adding an inventory
  // to itself finds each entry by identity and doubles its count.
  const std::vector<CSalvageItem*> items = other.items_;
  for (const CSalvageItem* i : items) AddItem(i, i->count);
}

bool CSalvageInventory::RemoveAllOf(const CSalvageInventory* other) {
  if (!other) return false;
  // The copy is needed when other is this inventory, because RemoveItem then erases from the very
  // list being walked.
  const std::vector<CSalvageItem*> items = other->items_;
  for (CSalvageItem* i : items) RemoveItem(i, i->count);
  return true;
}

// Each entry of the configuration must be covered by the stock here plus that in extra: 2 wanted
// passes with 1 in each. The chassis is looked up in this inventory alone, and -1 skips that test.
bool CSalvageInventory::CheckConfiguration(int chassis, const CSalvageInventory* extra,
                                           const CSalvageInventory* configuration) const {
  if (!configuration || unlimited_ || extra == configuration) return true;
  if (chassis != -1) {
    CSalvageChassis key;
    key.id = chassis;
    if (!FindItem(key)) return false;
  }
  for (const CSalvageItem* item : configuration->items_) {
    const int have = CountMatching(item) + (extra ? extra->CountMatching(item) : 0);
    if (have < item->count) {
      qErrReport(QERR_FAILURE, "mech_salvage", 1108, "CONFIG: want %d %s, only have %d", item->count, item->GetName(),
                 have);
      return false;
    }
  }
  return true;
}

// Returns the bytes written, 0 on failure. One weapon makes 28: 4 for the count, 4 for the tag and
// 20 for the item. An unlimited inventory is stored as an empty block of 4 bytes.
int CSalvageInventory::WriteBlock(plFileHandle file) const {
  if (unlimited_) return fileio::writeU32(file, 0) ? 4 : 0;
  if (!fileio::writeU32(file, uint32_t(items_.size()))) return 0;
  int total = 4;
  for (const CSalvageItem* i : items_) {
    if (!fileio::writeU32(file, uint32_t(i->GetKind()))) return 0;
    const int n = i->Write(file);
    if (!n) return 0;
    total += 4 + n;
  }
  return total;
}

bool CSalvageInventory::ReadBlock(plFileHandle file) {
  uint64_t left = fileio::bytesLeft(file);
  return ReadBlockWithin(file, &left);
}

// The budget left shrinks with every field consumed, so a caller can pass the same variable on to
// whatever follows the block. Entries are appended to those already held; nothing is cleared
// first.
bool CSalvageInventory::ReadBlockWithin(plFileHandle file, uint64_t* left) {
  uint32_t n = 0;
  if (*left < 4 || !fileio::readU32(file, &n)) return false;
  *left -= 4;
  // Every entry takes at least its 4-byte tag.
  if (n > *left / 4) return false;
  for (uint32_t e = 0; e < n; ++e) {
    uint32_t tag;
    if (*left < 4 || !fileio::readU32(file, &tag)) return false;
    *left -= 4;
    CSalvageItem* item = SalvageMakeItem(int32_t(tag));
    if (!item) return false;
    // The item is not in the list yet, so a failure has to delete it here.
    if (*left < item->EntrySize() || !item->Read(file)) {
      delete item;
      return false;
    }
    *left -= item->EntrySize();
    item->unlimited = false;
    Append(item);
  }
  return true;
}

// ---- the configuration's own bookkeeping ------------------------------------------------------

CSalvageItem* CMechConfig::AppendNew(int kind, int id, int sub, int n, int auxValue) {
  // Makes a new entry without looking for a match. The sub value is the tech for weapons and
  // equipment.
  CSalvageItem* i = SalvageMakeItem(kind);
  if (!i) return nullptr;
  i->SetId(id);
  i->SetSubValue(sub);
  i->count = n;
  i->aux = auxValue;
  return Append(i);
}

CSalvageItem* CMechConfig::AddItem(const CSalvageItem* item, int n) {
  if (!item) return nullptr;
  modified = 1;
  const int kind = item->GetKind();
  // Only a chassis or engine already present is merged. A missing chassis is appended below, while
  // a missing engine reaches the default case and gives null.
  if (kind == SALVAGE_CHASSIS || kind == SALVAGE_ENGINE) {
    if (CSalvageItem* found = FindSame(item)) {
      found->count = std::max(0, found->count + n);
      return found;
    }
  }
  switch (kind) {
    case SALVAGE_CHASSIS:
    case SALVAGE_WEAPON:
    case SALVAGE_AMMO: return AppendNew(kind, item->GetId(), item->GetSubValue(), n, item->aux);
    case SALVAGE_EQUIPMENT: return AddEquipment(item->GetId(), item->GetSubValue(), n);
    default: return nullptr;
  }
}

CSalvageItem* CMechConfig::AddEngine(int, bool) { return nullptr; }

CSalvageItem* CMechConfig::AddAmmo(int weaponId, int rounds) {
  modified = 1;
  CSalvageAmmo key;
  key.id = weaponId;
  if (CSalvageItem* bin = FindItem(key)) {
    // A bin holds at most one ton. At 0.125 tons a round, a bin of 6 takes 2 more (1.0 ton), but 4
    // more would make 1.25, so those go into a new bin. Only the first matching bin is tried.
    if (float(bin->count + rounds) * CMechLib::WeaponAmmoTonsPerRound(weaponId) <= 1.0f) {
      bin->count += rounds;
      return bin;
    }
  }
  return AppendNew(SALVAGE_AMMO, weaponId, 0, rounds, 0);
}

CSalvageItem* CMechConfig::AddEquipment(int id, int tech, int n) {
  modified = 1;
  // Ids 1 and 2 are armour, kept as one entry counted in half tons: a count of 7 gives 3.5 tons.
  // The armour fields are derived from that entry and must follow each change of its count.
  if (id == 1 || id == 2) {
    if (id == 1) tech = 3;
    CSalvageEquipment key;
    key.id = id;
    key.tech = tech;
    CSalvageItem* item = FindItem(key);
    if (item)
      item->count = std::max(0, item->count + n);
    else
      item = AppendNew(SALVAGE_EQUIPMENT, id, tech, n, 0);
    armorTons = float(item->count) * 0.5f;
    ferro = id == 2;
    armorKind = ferro ? tech : 3;
    return item;
  }
  if (id == 9 || id == 10) {
    CSalvageItem* last = nullptr;
    // Every heat sink gets an entry of its own with count 1. The total adds a fixed 10, so a
    // CountHeatSinks of 3 makes 13. With n of 0 or less nothing is appended and the result is
    // null.
    for (int k = 0; k < n; ++k) last = AppendNew(SALVAGE_EQUIPMENT, id, tech, 1, 0);
    heatSinkCount = CountHeatSinks() + 10;
    heatSinkTech = tech;
    doubleSinks = id == 10;
    return last;
  }
  return AppendNew(SALVAGE_EQUIPMENT, id, tech, n, 0);
}

CSalvageItem* CMechConfig::AddWeapon(int id, int tech) {
  modified = 1;
  // Equal weapons stay separate entries, so each can have its own location.
  return AppendNew(SALVAGE_WEAPON, id, tech, 1, 0);
}

bool CMechConfig::RemoveItem(CSalvageItem* item, int n) {
  if (!item || n <= 0) return false;
  CSalvageItem* found = FindSame(item);
  if (!found) return false;
  found->count = std::max(0, found->count - n);
  // The derived figures are updated before the entry may be deleted below, since they read its
  // count and tech. Removing the last armour unit sets the tonnage to 0.
  if (found->GetKind() == SALVAGE_EQUIPMENT) {
    const int id = found->GetId();
    if (id == 1 || id == 2) {
      armorTons = float(found->count) * 0.5f;
      ferro = id == 2;
      armorKind = ferro ? found->GetSubValue() : 3;
    } else if (id == 9 || id == 10) {
      heatSinkCount -= n;
    }
  }
  if (found->count > 0) return false;
  Unlink(found);
  delete found;
  return true;
}
