// Salvage items and inventories, the inventory block, reader lists, the salvage rules and the
// configuration overrides of the inventory operations.
#include "mech/mechSalvage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/fileIo.h"
#include "common/shellUtil.h"
#include "mech/engineRating.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qError.h"
#include "qRandom.h"
#include "qReader.h"
#include "qUtil.h"

namespace {

// A count with n added, kept between 0 and the largest int: counts come from saved files and
// salvage lists a player can edit, so a sum must not wrap.
int addCount(int count, long long n) {
  // The sum is done in 64 bits so that the clamp sees the true value: 2147483647 with 1 added
  // stays 2147483647, and 5 with -8 added gives 0.
  const long long sum = static_cast<long long>(count) + n;
  return static_cast<int>(std::clamp<long long>(sum, 0, std::numeric_limits<int>::max()));
}

// The fallback keeps the text readable when the string table has no entry for the id.
const char* localised(int id, const char* fallback) {
  const char* text = qLocGetString(id);
  return text ? text : fallback;
}

// "name (count)" unless unlimited or a single one.
const char* countedName(char* buf, size_t size, const CSalvageItem& item) {
  // A count of 0 takes the other branch and shows as "name (0)"; just a single or an unlimited
  // item goes without its count.
  if (item.unlimited || item.count == 1) {
    std::snprintf(buf, size, "%s", item.GetName());
  } else {
    // The name is cut to 159 characters first, so that the count and its brackets still fit in the
    // 192 bytes the callers pass.
    char name[160];
    std::snprintf(name, sizeof name, "%s", item.GetName());
    std::snprintf(buf, size, "%s (%d)", name, item.count);
  }
  return buf;
}

// Engine rows reach an item unchecked, from a file or a caller, so the row is held to the table
// here, before mass, rating or name is looked up. A row of -1 is treated as row 0.
CEngineRating engineOf(int32_t row, bool xl) {
  CEngineRating e;
  e.row = std::clamp(row, 0, kEngineRowCount - 1);
  e.xl = xl;
  return e;
}

}  // namespace

// ---- items -----------------------------------------------------------------------------------

int CSalvageItem::Write(plFileHandle file) const {
  // Four 32-bit fields make the 16 bytes returned; 0 means a failed write. The order has to stay
  // the one Read uses, and the item types that carry more write it after these fields.
  if (!fileio::writeI32(file, count) || !fileio::writeI32(file, GetId()) || !fileio::writeI32(file, location) ||
      !fileio::writeI32(file, aux))
    return 0;
  return 16;
}

// The fields go into locals first, so an entry cut short here leaves the item's values as they
// were.
bool CSalvageItem::Read(plFileHandle file) {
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
const char* CSalvageChassis::GetDisplayName() const {
  // The buffer is shared by all chassis items: the text holds until the next call, so copy it
  // before asking for a second one.
  static char buf[192];
  return countedName(buf, sizeof buf, *this);
}
// Copies what identifies the item and nothing else. Count, location, aux and the unlimited mark
// keep their defaults, and the caller sets the count and owns the result.
CSalvageItem* CSalvageChassis::CloneKey() const {
  auto* i = new CSalvageChassis;
  i->id = id;
  return i;
}

float CSalvageWeapon::GetTonnage(int k) const { return CMechLib::WeaponTonnage(id, tech) * float(n(k)); }
// A weapon's location is an index into the firepoints of the chassis, not a body part. The
// definition translates it, so the same item can sit in different parts on different chassis; an
// index outside the list gives -1.
int32_t CSalvageWeapon::GetLocation(int chassis) const {
  const CMechDefinition* def = CMechLib::ChassisDefinition(chassis);
  if (!def || location < 0 || location >= int(def->firepoints.size())) return -1;
  return def->firepoints[size_t(location)]->location;
}
int32_t CSalvageWeapon::GetCriticalSlots() const { return CMechLib::WeaponCriticalSlots(id, false, tech); }
const char* CSalvageWeapon::GetName() const {
  // The next weapon asked for its name overwrites this text, so two names needed together have to
  // be copied.
  static char buf[160];
  std::snprintf(buf, sizeof buf, "%s%s", CMechLib::WeaponDisplayName(id), tech == 1 ? " (CLAN)" : "");
  return buf;
}
const char* CSalvageWeapon::GetDisplayName() const {
  static char buf[192];
  return countedName(buf, sizeof buf, *this);
}
// The base match has to come first: the cast is valid for weapons alone, so other kinds must have
// been turned away by then.
bool CSalvageWeapon::Matches(const CSalvageItem& other) const {
  return CSalvageItem::Matches(other) && static_cast<const CSalvageWeapon&>(other).tech == tech;
}
// The 16 bytes of the base and 4 for the tech base make 20, and 0 if either write fails. The size
// matters to WriteBlock, which adds it to its total.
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

float CSalvageAmmo::GetTonnage(int k) const { return CMechLib::AmmoTonnagePerRound(id) * float(n(k)); }
const char* CSalvageAmmo::GetName() const { return CMechLib::WeaponDisplayName(id); }
// Unlike the other items, ammunition shows its count even when it is 1, because the count is
// rounds and not pieces.
const char* CSalvageAmmo::GetDisplayName() const {
  static char buf[192];
  char name[160];
  std::snprintf(name, sizeof name, "%s", GetName());
  if (unlimited)
    std::snprintf(buf, sizeof buf, "%s", name);
  else
    std::snprintf(buf, sizeof buf, "%s (%d %s)", name, count, localised(4034, "rounds"));
  return buf;
}
CSalvageItem* CSalvageAmmo::CloneKey() const {
  auto* i = new CSalvageAmmo;
  i->id = id;
  return i;
}

float CSalvageEquipment::GetTonnage(int k) const { return CMechLib::EquipmentTonnage(id, tech) * float(n(k)); }
int32_t CSalvageEquipment::GetCriticalSlots() const {
  // Kind 2 keeps its slot count in aux, as read from the file: held to what a mech has.
  return id == 2 ? std::clamp<int32_t>(aux, 0, CMechLib::kMechSlots) : CMechLib::EquipmentCriticalSlots(id, tech);
}
const char* CSalvageEquipment::GetName() const {
  static char buf[160];
  std::snprintf(buf, sizeof buf, "%s%s", CMechLib::EquipmentDisplayName(id), tech == 1 ? " (CLAN)" : "");
  return buf;
}
const char* CSalvageEquipment::GetDisplayName() const {
  static char buf[224];
  char name[160];
  std::snprintf(name, sizeof name, "%s", GetName());
  if (unlimited) {
    std::snprintf(buf, sizeof buf, "%s", name);
  } else if (id == 1 || id == 2) {
    char tons[32];
    // Kinds 1 and 2 are counted in half tons: a count of 15 prints as 7.5.
    std::snprintf(tons, sizeof tons, "%.1f", double(count) * 0.5);
    DecimalPointToComma(tons);
    std::snprintf(buf, sizeof buf, "%s (%s %s)", name, tons, localised(3896, "tons"));
  } else if (count > 1) {
    std::snprintf(buf, sizeof buf, "%s (%d)", name, count);
  } else {
    std::snprintf(buf, sizeof buf, "%s", name);
  }
  return buf;
}
// Tech 3 is a wildcard on either side. A key with tech 3 finds tech 1 or 2, and a stored item with
// tech 3 answers any key of its id, while 1 and 2 do not match each other.
bool CSalvageEquipment::Matches(const CSalvageItem& other) const {
  if (!CSalvageItem::Matches(other)) return false;
  const int t = static_cast<const CSalvageEquipment&>(other).tech;
  return t == tech || t == 3 || tech == 3;
}
int CSalvageEquipment::Write(plFileHandle file) const {
  return CSalvageItem::Write(file) && fileio::writeI32(file, tech) ? 20 : 0;
}
bool CSalvageEquipment::Read(plFileHandle file) {
  if (!CSalvageItem::Read(file) || !fileio::readI32(file, &tech)) return false;
  // AddEquipment forces the same tech for this kind, so armour read from a file and armour added
  // in play end up under the same key.
  if (id == 1) tech = 3;
  return true;
}
CSalvageItem* CSalvageEquipment::CloneKey() const {
  auto* i = new CSalvageEquipment;
  i->id = id;
  i->tech = tech;
  return i;
}

float CSalvageEngine::GetTonnage(int k) const { return engineOf(row, xl).GetMass() * float(n(k)); }
int32_t CSalvageEngine::GetRating() const { return engineOf(row, xl).GetRating(); }
const char* CSalvageEngine::GetName() const {
  static char buf[160];
  std::snprintf(buf, sizeof buf, "%s", engineOf(row, xl).GetDisplayName());
  return buf;
}
const char* CSalvageEngine::GetDisplayName() const {
  static char buf[192];
  return countedName(buf, sizeof buf, *this);
}
// The flag is a single byte, so an engine takes 17 bytes where weapons and equipment take 20.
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

// Gives a new item with default values, owned by the caller, or null for a kind it does not know.
// The kind can come straight from a file's tag, so callers have to test for null.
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

// The inventory owns its items, so every pointer handed out by the find and add methods is dead
// after this. The unlimited mark of the inventory itself is left as it is.
void CSalvageInventory::Clear() {
  for (CSalvageItem* i : items_) delete i;
  items_.clear();
}

// Takes ownership and does not look for an equal entry; merging is the business of the add
// methods.
CSalvageItem* CSalvageInventory::Append(CSalvageItem* item) {
  items_.push_back(item);
  return item;
}

// Takes the item off the list without freeing it. The caller deletes it afterwards, since a
// deleted item left on the list would be read by the next search and freed again by Clear.
void CSalvageInventory::Unlink(CSalvageItem* item) {
  items_.erase(std::remove(items_.begin(), items_.end(), item), items_.end());
}

// The first match in list order wins, which matters when several entries answer the key, as with
// equipment of tech 3.
CSalvageItem* CSalvageInventory::FindItem(const CSalvageItem& key) const {
  for (CSalvageItem* i : items_)
    if (i->Matches(key)) return i;
  return nullptr;
}

// Looks for the very object before looking for an equal one. A configuration can hold several
// entries with the same key, and without the first pass a removal would hit the first of them
// instead of the one meant. The item has to be alive, as the second pass reads it.
CSalvageItem* CSalvageInventory::FindSame(const CSalvageItem* item) const {
  if (!item) return nullptr;
  for (CSalvageItem* i : items_)
    if (i == item) return i;
  return FindItem(*item);
}

// Adds up the counts of all matching entries, so a weapon held as three single entries gives 3,
// the same as one entry of 3.
int CSalvageInventory::CountMatching(const CSalvageItem* key) const {
  if (!key) return 0;
  int n = 0;
  for (const CSalvageItem* i : items_)
    if (i->Matches(*key)) n = addCount(n, i->count);
  return n;
}

int CSalvageInventory::CountChassis() const {
  int n = 0;
  for (const CSalvageItem* i : items_)
    if (i->GetKind() == SALVAGE_CHASSIS) n = addCount(n, i->count);
  return n;
}

// Counts entries and not pieces: one entry with a count of 5 adds 1. Tech 3 asks for either tech
// base, but an entry stored with tech 3 is counted just when 3 is asked for.
int CSalvageInventory::CountEquipmentItems(int id, int tech) const {
  int n = 0;
  for (const CSalvageItem* i : items_)
    if (i->GetKind() == SALVAGE_EQUIPMENT && i->GetId() == id &&
        (tech == 3 || static_cast<const CSalvageEquipment*>(i)->tech == tech))
      ++n;
  return n;
}

CSalvageItem* CSalvageInventory::AddChassis(int id) {
  // These two ids add nothing and give null; PurgeInvalid drops chassis 19 as well, should one
  // come in from a file.
  if (id == -1 || id == 19) return nullptr;
  CSalvageChassis key;
  key.id = id;
  if (CSalvageItem* i = FindItem(key)) {
    i->count = addCount(i->count, 1);
    return i;
  }
  auto* i = new CSalvageChassis;
  i->id = id;
  i->count = 1;
  return Append(i);
}

// A chassis that is not in stock gives a null item, which RemoveItem refuses. The result is true
// when the last one went, so false can also mean that one was taken and others remain.
bool CSalvageInventory::RemoveChassis(int id) {
  CSalvageChassis key;
  key.id = id;
  return RemoveItem(FindItem(key), 1);
}

CSalvageItem* CSalvageInventory::AddWeapon(int id, int tech) {
  CSalvageWeapon key;
  key.id = id;
  key.tech = tech;
  if (CSalvageItem* i = FindItem(key)) {
    i->count = addCount(i->count, 1);
    // The merged entry stands for more than one weapon, so it gives up its firepoint and
    // GetLocation answers -1.
    i->location = -1;
    return i;
  }
  auto* i = static_cast<CSalvageWeapon*>(key.CloneKey());
  i->count = 1;
  return Append(i);
}

// Rounds may be negative: an existing entry is lowered as far as 0 and stays on the list, and a
// new one starts at 0.
CSalvageItem* CSalvageInventory::AddAmmo(int weaponId, int rounds) {
  CSalvageAmmo key;
  key.id = weaponId;
  if (CSalvageItem* i = FindItem(key)) {
    i->count = addCount(i->count, rounds);
    return i;
  }
  auto* i = new CSalvageAmmo;
  i->id = weaponId;
  i->count = std::max(0, rounds);
  return Append(i);
}

CSalvageItem* CSalvageInventory::AddEquipment(int id, int tech, int n) {
  // Kind 1 is held under tech 3 whatever the caller passes, so that all of it gathers in one
  // entry.
  if (id == 1) tech = 3;
  CSalvageEquipment key;
  key.id = id;
  key.tech = tech;
  if (CSalvageItem* i = FindItem(key)) {
    i->count = addCount(i->count, n);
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
    i->count = addCount(i->count, 1);
    return i;
  }
  auto* i = new CSalvageEngine;
  i->row = row;
  i->xl = xl;
  i->count = 1;
  return Append(i);
}

// The item passed in is a pattern and stays with its owner: the inventory raises its own matching
// entry or appends a copy. It may belong to another inventory or to this one.
CSalvageItem* CSalvageInventory::AddItem(const CSalvageItem* item, int n) {
  if (!item) return nullptr;
  if (item->GetKind() < SALVAGE_CHASSIS || item->GetKind() > SALVAGE_ENGINE) {
    qErrReport(QERR_WARNING, "mech_salvage", __LINE__, "salvage: an item of no known kind was not added");
    return nullptr;
  }
  if (CSalvageItem* found = FindSame(item)) {
    found->count = addCount(found->count, n);
    if (found->GetKind() == SALVAGE_WEAPON)
      found->location = 0;
    else
      found->SetLocation(-1);
    return found;
  }
  CSalvageItem* i = item->CloneKey();
  i->count = std::max(0, n);
  // CloneKey leaves aux out, and equipment of kind 2 keeps its slot count there, so it is carried
  // over by hand.
  i->aux = item->aux;
  return Append(i);
}

// True means the entry is gone and its pointer dead; false covers both a refusal and a count that
// was lowered but not used up. Taking 5 from an entry of 3 removes it and returns true, taking 2
// leaves 1 and returns false. Unlimited entries are not lowered.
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

CSalvageInventory& CSalvageInventory::AddAll(const CSalvageInventory& other) {
  // A copy of the list: adding to itself must not walk a growing list.
  const std::vector<CSalvageItem*> items = other.items_;
  // The counts are fixed before the first addition, so adding a stock to itself turns an entry of
  // 3 into 6, whatever the loop changes on the way.
  std::vector<int> counts;
  for (const CSalvageItem* i : items) counts.push_back(i->count);
  for (size_t k = 0; k < items.size(); ++k) AddItem(items[k], counts[k]);
  return *this;
}

bool CSalvageInventory::AddAllFrom(const CSalvageInventory* other) {
  if (!other) return false;
  AddAll(*other);
  return true;
}

// Takes away what is there and passes over what is not: an entry short of the wanted count is
// emptied without a report. CheckConfiguration is the way to ask beforehand whether the stock
// covers it all.
bool CSalvageInventory::RemoveAllOf(const CSalvageInventory* other) {
  if (!other) return false;
  if (other == this) {
    // Removing a stock from itself empties it (walking its own list would free what it reads).
    std::vector<CSalvageItem*> keep;
    // Keeps the same entries RemoveItem would refuse, the unlimited ones and those with nothing to
    // take, so both branches follow one rule.
    for (CSalvageItem* i : items_) {
      if (i->unlimited || i->count <= 0)
        keep.push_back(i);
      else
        delete i;
    }
    items_ = std::move(keep);
    return true;
  }
  const std::vector<CSalvageItem*> items = other->items_;
  for (CSalvageItem* i : items) RemoveItem(i, i->count);
  return true;
}

// Carries over keys, counts and aux, but not the unlimited marks or the locations. The test for
// itself is needed because Clear would free the source before it is copied.
void CSalvageInventory::Assign(const CSalvageInventory& other) {
  if (&other == this) return;
  Clear();
  AddAll(other);
}

// Replaces the contents with one unlimited entry for everything the tables offer. The count of 1
// is nominal, since RemoveItem leaves unlimited entries alone.
void CSalvageInventory::FillAll() {
  Clear();
  unlimited_ = true;
  auto add = [this](CSalvageItem* i) {
    i->count = 1;
    i->unlimited = true;
    Append(i);
  };
  for (int c = 0; c < CMechLib::kChassisCount; ++c) {
    // Chassis 7 is not offered here, and AddSalvageFromMech yields nothing for it either.
    if (c == 7) continue;
    auto* i = new CSalvageChassis;
    i->id = c;
    add(i);
  }
  for (int w = 0; w < CMechLib::kWeaponCount; ++w) {
    for (int tech : {2, 1}) {
      if (!CMechLib::WeaponAvailable(w, uint32_t(tech))) continue;
      auto* i = new CSalvageWeapon;
      i->id = w;
      i->tech = tech;
      add(i);
    }
    // Ammunition has no tech base, so it gets one entry per weapon id, outside the loop over the
    // two.
    if (CMechLib::WeaponUsesAmmo(w)) {
      auto* i = new CSalvageAmmo;
      i->id = w;
      add(i);
    }
  }
  for (int e = 0; e < CMechLib::kEquipmentCount; ++e) {
    // A single entry with tech 3 answers keys of either tech base, so this kind needs no second
    // one.
    if (e == 1) {
      auto* i = new CSalvageEquipment;
      i->id = 1;
      i->tech = 3;
      add(i);
      continue;
    }
    // Tech 2 goes in before tech 1, so a search with the wildcard 3 meets the tech 2 entry first
    // where both exist.
    for (int tech : {2, 1}) {
      if (!CMechLib::EquipmentAvailable(e, uint32_t(tech))) continue;
      auto* i = new CSalvageEquipment;
      i->id = e;
      i->tech = tech;
      add(i);
    }
  }
}

// ---- reader lists ------------------------------------------------------------------------------

namespace {

// Items 1..n-1 of a list value (none for anything else).
int itemCount(const qRdrValue* v) { return (v && v->type == Q_RDR_LIST) ? qRdrItemCount(v) : 0; }
// Slot 0 of the list is passed over, so k = 0 reads list[1]. Stay below itemCount of the same
// value: it gives 0 for anything but a list, and nothing is checked here.
const qRdrValue* item(const qRdrValue* list, int k) { return &list->list[k + 1]; }
const char* textOf(const qRdrValue* v) { return v && v->type == Q_RDR_STRING ? v->s : nullptr; }
// A float is cut towards zero, 285.9 to 285. The limit of 2.0e9 keeps the conversion inside an
// int, where a larger value or a NaN would be undefined behaviour. On false the output is
// untouched.
bool intOf(const qRdrValue* v, int* out) {
  if (v->type == Q_RDR_INT) {
    *out = v->i;
    return true;
  }
  if (v->type == Q_RDR_FLOAT && std::isfinite(v->f) && std::fabs(v->f) < 2.0e9f) {
    *out = int(v->f);
    return true;
  }
  return false;
}

}  // namespace

// Builds an inventory, owned by the caller, from up to five named sections. A missing section is
// skipped, as is an entry that is too short or names something the tables lack, so one bad line
// does not cost the rest. Repeated entries merge through the add methods.
CSalvageInventory* CSalvageInventory::CreateFromReader(const qRdrValue* node) {
  if (!node) return nullptr;
  auto* inv = new CSalvageInventory(false);
  if (const qRdrValue* mechs = qRdrFind(node, "mechs")) {
    for (int k = 0; k < itemCount(mechs); ++k) {
      const char* name = textOf(item(mechs, k));
      const int id = name ? CMechLib::FindChassis(name) : -1;
      if (id >= 0) inv->AddChassis(id);
    }
  }
  if (const qRdrValue* list = qRdrFind(node, "equipment")) {
    for (int k = 0; k < itemCount(list); ++k) {
      const qRdrValue* e = item(list, k);
      if (itemCount(e) < 2) continue;
      const char* name = textOf(item(e, 0));
      const int id = name ? CMechLib::FindEquipment(name) : -1;
      if (id >= 0) inv->AddEquipment(id, CMechLib::TechBaseFromName(textOf(item(e, 1))), 1);
    }
  }
  if (const qRdrValue* list = qRdrFind(node, "weapons")) {
    for (int k = 0; k < itemCount(list); ++k) {
      const qRdrValue* e = item(list, k);
      if (itemCount(e) < 2) continue;
      const char* name = textOf(item(e, 0));
      const int id = name ? CMechLib::FindWeapon(name) : -1;
      if (id >= 0) inv->AddWeapon(id, CMechLib::TechBaseFromName(textOf(item(e, 1))));
    }
  }
  if (const qRdrValue* list = qRdrFind(node, "ammo")) {
    for (int k = 0; k < itemCount(list); ++k) {
      const qRdrValue* e = item(list, k);
      if (itemCount(e) < 2) continue;
      const char* name = textOf(item(e, 0));
      const int id = name ? CMechLib::FindWeapon(name) : -1;
      int rounds = 0;
      // Zero rounds are passed over, so that they do not leave an empty entry that would make the
      // list count as filled.
      if (id >= 0 && intOf(item(e, 1), &rounds) && rounds != 0) inv->AddAmmo(id, rounds);
    }
  }
  if (const qRdrValue* list = qRdrFind(node, "engines")) {
    for (int k = 0; k < itemCount(list); ++k) {
      const qRdrValue* e = item(list, k);
      int rating = 0;
      // The length is tested first because item() would otherwise read past an empty entry.
      if (itemCount(e) < 1 || !intOf(item(e, 0), &rating)) {
        qErrReport(QERR_WARNING, "mech_salvage", __LINE__, "salvage: an engines entry without a rating was skipped");
        continue;
      }
      // The rating alone is an XL engine; anything after it makes a standard one.
      inv->AddEngine(CEngineRating::RowFromRating(rating), itemCount(e) == 1);
    }
  }
  // A node that yields nothing gives null, the same as no node at all, so callers have one case to
  // test.
  if (inv->items_.empty()) {
    delete inv;
    return nullptr;
  }
  return inv;
}

// ---- the block ---------------------------------------------------------------------------------

int CSalvageInventory::WriteBlock(plFileHandle file) const {
  // An unlimited inventory is written as a block of no entries and reads back as an empty one: the
  // mark itself is not in the block.
  if (unlimited_) return fileio::writeU32(file, 0) ? 4 : 0;
  if (!fileio::writeU32(file, uint32_t(items_.size()))) return 0;
  // The total is the bytes written: 4 for the entry count, then a 4 byte tag and the item for each
  // entry. One weapon and one engine give 4 + 24 + 21 = 49. On a failure the result is 0, though
  // part of the block may be in the file.
  int total = 4;
  for (const CSalvageItem* i : items_) {
    if (!fileio::writeU32(file, uint32_t(i->GetKind()))) return 0;
    const int n = i->Write(file);
    if (!n) return 0;
    total += 4 + n;
  }
  return total;
}

bool CSalvageInventory::ReadBlock(plFileHandle file, const char* source) {
  // A block read on its own may use all that remains of the file; one inside a larger record goes
  // through ReadBlockWithin with a smaller allowance.
  uint64_t left = fileio::bytesLeft(file);
  return ReadBlockWithin(file, &left, source);
}

namespace {

// The table an item's id must lie in; engine rows are kept whatever they are.
bool idInTable(const CSalvageItem& i) {
  const int id = i.GetId();
  switch (i.GetKind()) {
    case SALVAGE_CHASSIS: return id >= 0 && id < CMechLib::kChassisCount;
    case SALVAGE_WEAPON:
    case SALVAGE_AMMO: return id >= 0 && id < CMechLib::kWeaponCount;
    case SALVAGE_EQUIPMENT: return id >= 0 && id < CMechLib::kEquipmentCount;
    default: return true;
  }
}

}  // namespace

// Reads a block without passing the bytes in left, which is lowered along the way so that the
// caller knows what remains for the data behind it. Entries are appended to what the inventory
// already holds, unmerged. A block cut short gives false and keeps the entries read so far; an
// entry with bad values is dropped and reading goes on.
bool CSalvageInventory::ReadBlockWithin(plFileHandle file, uint64_t* left, const char* source) {
  const char* from = source ? source : "a salvage block";
  uint32_t n = 0;
  if (*left < 4 || !fileio::readU32(file, &n)) {
    qErrReport(QERR_FAILURE, "mech_salvage", __LINE__, "%s: the salvage block has no entry count", from);
    return false;
  }
  *left -= 4;
  // The entry count comes from the file and is not used to reserve memory. A huge one ends at the
  // first tag the remaining bytes cannot cover.
  for (uint32_t e = 0; e < n; ++e) {
    uint32_t tag;
    if (*left < 4 || !fileio::readU32(file, &tag)) {
      qErrReport(QERR_FAILURE, "mech_salvage", __LINE__, "%s: the salvage block ends after %u of %u entries", from, e,
                 n);
      return false;
    }
    *left -= 4;
    CSalvageItem* item = SalvageMakeItem(int32_t(tag));
    if (!item) continue;  // an unknown tag stands alone
    // EntrySize has to equal what the type's Read consumes, as left is lowered by it. If a field
    // is added to an item, both must change, or the allowance drifts from the file position.
    if (*left < item->EntrySize() || !item->Read(file)) {
      delete item;
      qErrReport(QERR_FAILURE, "mech_salvage", __LINE__, "%s: salvage entry %u of %u is cut short", from, e + 1, n);
      return false;
    }
    *left -= item->EntrySize();
    // By now the entry has been consumed and charged to left, so dropping it leaves the file at
    // the next tag. A count of 0 passes here and is left to PurgeInvalid.
    if (!idInTable(*item) || item->count < 0) {
      qErrReport(QERR_WARNING, "mech_salvage", __LINE__, "%s: salvage entry %u (kind %d, id %d, count %d) dropped",
                 from, e + 1, item->GetKind(), item->GetId(), item->count);
      delete item;
      continue;
    }
    item->unlimited = false;
    Append(item);
  }
  return true;
}

// Drops entries with an id outside its table, chassis 19 and limited entries with nothing left,
// and returns how many went. They are gathered first because Unlink changes the list the loop
// walks.
int CSalvageInventory::PurgeInvalid() {
  std::vector<CSalvageItem*> gone;
  for (CSalvageItem* i : items_) {
    const bool chassis19 = i->GetKind() == SALVAGE_CHASSIS && i->GetId() == 19;
    if (!idInTable(*i) || chassis19 || (!i->unlimited && i->count <= 0)) gone.push_back(i);
  }
  for (CSalvageItem* i : gone) {
    Unlink(i);
    delete i;
  }
  return static_cast<int>(gone.size());
}

// ---- salvage rules -------------------------------------------------------------------------------

float SalvageTonnageFactor() { return 300.0f; }
int SalvageCountFactor() { return 2; }

// Adds the weapons in the set's slots and moves their ammunition over. A weapon's own tech base
// counts before the default, which stands in when the weapon has none.
bool CSalvageInventory::AddWeaponSet(CWeaponSet* set, int defaultTech) {
  if (!set) return false;
  const int slots = set->GetSlotCount();
  for (int s = 0; s < slots; ++s) {
    CWeapon* w = set->GetSlot(s);
    if (!w) continue;
    int tech = w->GetTechBase() ? w->GetTechBase() : defaultTech;
    const int id = w->GetWeaponId();
    if (id < 0 || id >= CMechLib::kWeaponCount || id == 32) continue;
    if (!CMechLib::WeaponAvailable(id, uint32_t(tech))) {
      // The tables decide when the weapon's tech base does not fit: one marked 1 that exists only
      // as 2 goes in as 2. A weapon available as neither is skipped together with its ammunition.
      tech = tech == 1 ? 2 : 1;
      if (!CMechLib::WeaponAvailable(id, uint32_t(tech))) continue;
    }
    AddWeapon(id, tech);
    if (!w->IsBeamOrInstant()) {
      const int rounds = w->GetAmmoRounds();
      if (rounds != 0 && rounds != -1) {
        AddAmmo(id, rounds);
        // Emptying the weapon makes this a move: without it the same rounds would be added again
        // if the set were salvaged twice.
        w->SetAmmoRounds(0);
      }
    }
  }
  return true;
}

bool CSalvageInventory::AddSalvageFromMech(CMech* mech) {
  if (!mech) return false;
  const int chassis = mech->GetChassisId();
  if (chassis < 0 || chassis >= CMechLib::kChassisCount || chassis == 7) return false;
  // A part the mech does not have counts as not destroyed.
  auto destroyed = [mech](int part) { return mech->HasPart(part) && mech->IsPartDestroyed(part); };
  // The loss of part 1 costs the chassis unless part 6 is destroyed too. A chassis that passes
  // still depends on an even chance when part 4 or 5 is gone. So part 1 alone destroyed gives
  // none, parts 1 and 6 give one, and part 4 alone gives one half of the time.
  bool salvaged = !destroyed(1) || destroyed(6);
  if (salvaged && (destroyed(4) || destroyed(5))) salvaged = (qRand() & 1) == 1;
  if (salvaged) AddChassis(chassis);
  AddWeaponSet(mech->weaponSet, mech->GetTechBase());
  if (const CMechConfig* config = mech->GetFittedConfig()) {
    const std::vector<CSalvageItem*> items = config->Items();
    for (const CSalvageItem* i : items) {
      // Kinds 9 and 10 are the heat sinks, which are added from the mech's total below; taking
      // them here as well would count them twice.
      if (i->GetKind() != SALVAGE_EQUIPMENT || i->GetId() == 9 || i->GetId() == 10) continue;
      const int loc = i->GetLocation(-1);
      // Equipment goes down with the part it sits in. What has no place, or a place the mech
      // lacks, is kept.
      if (loc == -1 || !mech->HasPart(loc) || !mech->IsPartDestroyed(loc)) AddItem(i, i->count);
    }
  }
  // The first ten sinks yield nothing: a mech with 14 gives 4, one with 10 or fewer gives none.
  // Configurations reckon the same way, with ten on top of their own entries.
  const int sinks = mech->GetHeatSinkTotal();
  if (sinks > 10) AddEquipment(mech->HasDoubleHeatSinks() ? 10 : 9, mech->GetHeatSinkTech(), sinks - 10);
  return true;
}

bool CSalvageInventory::AddVehicleSalvage(CVehicle* vehicle) {
  if (!vehicle) return false;
  // Half of the time the weapons are lost. The result is true either way, so it does not tell
  // whether anything was added.
  if (qRand() & 1) AddWeaponSet(vehicle->weaponSet, 1);
  return true;
}

// A chassis of -1 adds the configuration alone. An unlimited stock already has everything and
// stays as it is.
bool CSalvageInventory::AddMechWithConfig(int chassis, const CSalvageInventory* configuration) {
  if (unlimited_) return true;
  if (chassis != -1) AddChassis(chassis);
  return AddAllFrom(configuration);
}

// The configuration is looked up before anything is added, so an unknown chassis or name leaves
// the stock unchanged.
bool CSalvageInventory::AddMechByConfigName(int chassis, const char* name) {
  if (unlimited_) return true;
  const CMechDefinition* def = CMechLib::ChassisDefinition(chassis);
  if (!def || !def->configs || !name) return false;
  const CMechConfig* config = def->configs->Find(name);
  if (!config) return false;
  return AddMechWithConfig(chassis, config);
}

// The reverse of AddMechWithConfig. It does not test whether the stock covers the mech, so ask
// CheckConfiguration first if that matters.
bool CSalvageInventory::RemoveMechWithConfig(int chassis, const CSalvageInventory* configuration) {
  if (unlimited_) return true;
  if (chassis != -1) RemoveChassis(chassis);
  return RemoveAllOf(configuration);
}

// Tells whether the stock, together with the items in extra, covers a configuration; nothing is
// taken. A configuration that is itself the extra covers its own needs and passes at once. The
// chassis has to be in this stock, as extra is not searched for it.
bool CSalvageInventory::CheckConfiguration(int chassis, const CSalvageInventory* extra,
                                           const CSalvageInventory* configuration) const {
  if (!configuration || unlimited_ || extra == configuration) return true;
  if (chassis != -1) {
    CSalvageChassis key;
    key.id = chassis;
    if (!FindItem(key)) return false;
  }
  for (const CSalvageItem* item : configuration->items_) {
    // With 2 in stock and 1 in extra, an entry wanting 3 passes and one wanting 4 is reported and
    // refused.
    const int have = CountMatching(item) + (extra ? extra->CountMatching(item) : 0);
    if (have < item->count) {
      qErrReport(QERR_FAILURE, "mech_salvage", 1108, "CONFIG: want %d %s, only have %d", item->count, item->GetName(),
                 have);
      return false;
    }
  }
  return true;
}

// ---- the configuration's own bookkeeping ------------------------------------------------------

CSalvageItem* CMechConfig::AppendNew(int kind, int id, int sub, int n, int auxValue) {
  // Makes a separate entry even if an equal one exists, which lets a configuration list each
  // weapon and bin on its own. The sub value carries the tech base for weapons and equipment.
  CSalvageItem* i = SalvageMakeItem(kind);
  if (!i) return nullptr;
  i->SetId(id);
  i->SetSubValue(sub);
  i->count = n;
  i->aux = auxValue;
  return Append(i);
}

// Differs from the stock's version in that weapons and ammunition get entries of their own, aux
// included. Equipment goes through AddEquipment so that the armour and heat sink fields follow the
// items.
CSalvageItem* CMechConfig::AddItem(const CSalvageItem* item, int n) {
  if (!item) return nullptr;
  modified = 1;
  const int kind = item->GetKind();
  if (kind == SALVAGE_CHASSIS || kind == SALVAGE_ENGINE) {
    if (CSalvageItem* found = FindSame(item)) {
      found->count = addCount(found->count, n);
      return found;
    }
  }
  switch (kind) {
    case SALVAGE_CHASSIS:
    case SALVAGE_WEAPON:
    case SALVAGE_AMMO: return AppendNew(kind, item->GetId(), item->GetSubValue(), n, item->aux);
    case SALVAGE_EQUIPMENT: return AddEquipment(item->GetId(), item->GetSubValue(), n);
    // An engine gets here when the configuration holds none to raise, and is not added.
    default: return nullptr;
  }
}

CSalvageItem* CMechConfig::AddEngine(int, bool) { return nullptr; }

CSalvageItem* CMechConfig::AddAmmo(int weaponId, int rounds) {
  modified = 1;
  CSalvageAmmo key;
  key.id = weaponId;
  if (CSalvageItem* bin = FindItem(key)) {
    // A bin holds up to one ton. At 0.01 tons a round, a bin of 60 takes 30 more for 0.9 tons, but
    // 50 more would make 1.1, so they go into a new bin. Just the first matching bin is tried, and
    // a new one is not split.
    if (float(static_cast<long long>(bin->count) + rounds) * CMechLib::AmmoTonnagePerRound(weaponId) <= 1.0f) {
      bin->count = addCount(bin->count, rounds);
      return bin;
    }
  }
  return AppendNew(SALVAGE_AMMO, weaponId, 0, rounds, 0);
}

// Keeps the summary fields in step with the items. Armour of kind 1 or 2 merges into one entry,
// heat sinks are split into single ones, and other equipment gets an entry per call.
CSalvageItem* CMechConfig::AddEquipment(int id, int tech, int n) {
  modified = 1;
  if (id == 1 || id == 2) {
    if (id == 1) tech = 3;
    CSalvageEquipment key;
    key.id = id;
    key.tech = tech;
    CSalvageItem* item = FindItem(key);
    if (item)
      item->count = addCount(item->count, n);
    else
      item = AppendNew(SALVAGE_EQUIPMENT, id, tech, n, 0);
    // The fields are derived from the entry after the change, not raised by n: 17 half tons give
    // 8.5 tons. RepairAndRearm picks the armour to draw from the stock by ferro and armorKind, so
    // they have to name the same kind and tech as the entry.
    armorTons = float(item->count) * 0.5f;
    ferro = id == 2;
    armorKind = ferro ? tech : 3;
    return item;
  }
  if (id == 9 || id == 10) {
    CSalvageItem* last = nullptr;
    // One entry per sink lets each have its own location. With n at 0 or below nothing is appended
    // and the result is null.
    for (int k = 0; k < n; ++k) last = AppendNew(SALVAGE_EQUIPMENT, id, tech, 1, 0);
    // Recounted after the entries are in, with the ten that are not listed as items: four listed
    // sinks make 14.
    heatSinkCount = CountHeatSinks() + 10;
    heatSinkTech = tech;
    doubleSinks = id == 10;
    return last;
  }
  return AppendNew(SALVAGE_EQUIPMENT, id, tech, n, 0);
}

// Weapons do not merge here, since each entry carries the location of one firepoint.
CSalvageItem* CMechConfig::AddWeapon(int id, int tech) {
  modified = 1;
  return AppendNew(SALVAGE_WEAPON, id, tech, 1, 0);
}

bool CMechConfig::RemoveItem(CSalvageItem* item, int n) {
  if (!item || n <= 0) return false;
  CSalvageItem* found = FindSame(item);
  if (!found) return false;
  found->count = std::max(0, found->count - n);
  if (found->GetKind() == SALVAGE_EQUIPMENT) {
    const int id = found->GetId();
    if (id == 1 || id == 2) {
      // The fields are updated while the entry still exists, as its id, count and tech are read
      // from it. When the last half ton goes, armorTons becomes 0 before the entry is freed below.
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
