// Salvage: counted stocks of mech parts of five kinds (chassis, weapons, ammunition, equipment
// and engines). One class serves as a mission's salvage, an objective's reward list, a pilot's
// career stock, the unlimited stock of the free-parts game modes and the base of the mech
// configuration record. Here: the items and their names, the inventory and its operations, the
// reader-list form, the inventory block that pilot and configuration files embed, the salvage
// rules for destroyed mechs and vehicles, taking and returning a configuration's parts, and the
// allowances one mobile field base carries.
//
// - mechSalvage.*: CSalvageItem and its five kinds (chassis, weapon, ammunition, equipment,
//   engine), their weights, slots and names (counts shown as each kind asks; armour in half tons
//   with a decimal comma); CSalvageInventory (add, remove, find, count, bulk operations, FillAll
//   for the free-parts modes, CreateFromReader from the lists "mechs", "equipment", "weapons",
//   "ammo", "engines"); the inventory block of pilot and configuration files (u32 count, then
//   tagged entries of 20, 24, 20, 24 and 21 bytes; an unlimited stock writes 0 entries); the
//   salvage rules for destroyed mechs and vehicles; taking, returning and checking a
//   configuration's parts; SalvageTonnageFactor (300 t) and SalvageCountFactor (2 chassis) per
//   field base; and CMechConfig's overrides (armour and heat-sink bookkeeping, ammunition bins of
//   at most a ton, one item per weapon, no engines).
//
// - Reading a block: an unknown tag takes its 4 bytes only; an entry whose id lies outside its
//   table (engine rows excepted: kept and clamped where used) or whose count is negative is dropped
//   with a report naming the file; the first failed read ends the block, reported, and the read
//   answers false. Nothing reads past the bytes left. Fuzz targets salvageBlock (read, write, read,
//   write gives the same bytes) and salvageList.
#pragma once

#include <cstdint>
#include <vector>

#include "core/plFile.h"

class CMech;
class CVehicle;
class CWeaponSet;
struct qRdrValue;

enum SalvageKind : int32_t {
  SALVAGE_CHASSIS = 0,
  SALVAGE_WEAPON = 1,
  SALVAGE_AMMO = 2,
  SALVAGE_EQUIPMENT = 3,
  SALVAGE_ENGINE = 4,
};

// ---- items -----------------------------------------------------------------------------------
// Names come from one static buffer per kind and operation: copy a name before the next call.
class CSalvageItem {
 public:
  int32_t count = 0;      // rounds for ammunition, half tons for armour; never below 0
  int32_t aux = 0;        // kept and copied, never interpreted here (a weapon's fire group)
  int32_t location = -1;  // weapons: mount index; others: body location
  bool unlimited = false;

  virtual ~CSalvageItem() = default;
  virtual float GetTonnage(int n) const { return 0.0f; }  // n = -1: count
  virtual void SetLocation(int32_t l) { location = l; }
  virtual int32_t GetLocation(int chassis) const { return location; }
  virtual int32_t GetKind() const { return -1; }
  virtual void SetId(int32_t) {}
  virtual int32_t GetId() const { return 0; }
  virtual int32_t GetCriticalSlots() const { return 0; }
  virtual const char* GetDisplayName() const { return "salvage"; }  // with the count
  virtual const char* GetName() const { return "salvage"; }
  virtual bool Matches(const CSalvageItem& other) const {
    return GetKind() == other.GetKind() && GetId() == other.GetId();
  }
  // The entry after its tag; bytes written (0 on failure).
  virtual int Write(plFileHandle file) const;
  virtual bool Read(plFileHandle file);
  // Bytes of the entry after its tag.
  virtual uint32_t EntrySize() const { return 16; }
  // A fresh item of the same kind, id and tech (count 0, aux 0, not placed).
  virtual CSalvageItem* CloneKey() const = 0;
  // The tech base of weapons and equipment (the packed configuration carries it).
  virtual int32_t GetSubValue() const { return 0; }
  virtual void SetSubValue(int32_t) {}

 protected:
  int n(int k) const { return k == -1 ? count : k; }
};

class CSalvageChassis : public CSalvageItem {
 public:
  int32_t id = 0;
  int32_t GetKind() const override { return SALVAGE_CHASSIS; }
  void SetId(int32_t v) override { id = v; }
  int32_t GetId() const override { return id; }
  const char* GetDisplayName() const override;
  const char* GetName() const override;
  CSalvageItem* CloneKey() const override;
};

class CSalvageWeapon : public CSalvageItem {
 public:
  int32_t id = 0;
  int32_t tech = 2;
  float GetTonnage(int k) const override;
  int32_t GetLocation(int chassis) const override;
  int32_t GetKind() const override { return SALVAGE_WEAPON; }
  void SetId(int32_t v) override { id = v; }
  int32_t GetId() const override { return id; }
  int32_t GetCriticalSlots() const override;
  const char* GetDisplayName() const override;
  const char* GetName() const override;
  bool Matches(const CSalvageItem& other) const override;
  int Write(plFileHandle file) const override;
  bool Read(plFileHandle file) override;
  uint32_t EntrySize() const override { return 20; }
  CSalvageItem* CloneKey() const override;
  int32_t GetSubValue() const override { return tech; }
  void SetSubValue(int32_t v) override { tech = v; }
};

class CSalvageAmmo : public CSalvageItem {
 public:
  int32_t id = 0;  // the weapon the rounds belong to
  float GetTonnage(int k) const override;
  int32_t GetKind() const override { return SALVAGE_AMMO; }
  void SetId(int32_t v) override { id = v; }
  int32_t GetId() const override { return id; }
  int32_t GetCriticalSlots() const override { return 1; }
  const char* GetDisplayName() const override;
  const char* GetName() const override;
  CSalvageItem* CloneKey() const override;
};

class CSalvageEquipment : public CSalvageItem {
 public:
  int32_t id = 0;
  int32_t tech = 2;  // 3: either
  float GetTonnage(int k) const override;
  int32_t GetKind() const override { return SALVAGE_EQUIPMENT; }
  void SetId(int32_t v) override { id = v; }
  int32_t GetId() const override { return id; }
  int32_t GetCriticalSlots() const override;
  const char* GetDisplayName() const override;
  const char* GetName() const override;
  bool Matches(const CSalvageItem& other) const override;
  int Write(plFileHandle file) const override;
  bool Read(plFileHandle file) override;
  uint32_t EntrySize() const override { return 20; }
  CSalvageItem* CloneKey() const override;
  int32_t GetSubValue() const override { return tech; }
  void SetSubValue(int32_t v) override { tech = v; }
};

class CSalvageEngine : public CSalvageItem {
 public:
  int32_t row = 0;  // clamped to the engine table wherever it is used
  bool xl = false;
  float GetTonnage(int k) const override;
  int32_t GetKind() const override { return SALVAGE_ENGINE; }
  void SetId(int32_t v) override { row = v; }
  int32_t GetId() const override { return row; }
  const char* GetDisplayName() const override;
  const char* GetName() const override;
  int Write(plFileHandle file) const override;
  bool Read(plFileHandle file) override;
  uint32_t EntrySize() const override { return 17; }
  CSalvageItem* CloneKey() const override;
  virtual int32_t GetRating() const;
};

// A new item of a kind (null for any other tag).
CSalvageItem* SalvageMakeItem(int32_t kind);

// ---- the inventory -----------------------------------------------------------------------------
class CSalvageInventory {
 public:
  explicit CSalvageInventory(bool unlimited = false) : unlimited_(unlimited) {}
  virtual ~CSalvageInventory();
  CSalvageInventory(const CSalvageInventory&) = delete;
  CSalvageInventory& operator=(const CSalvageInventory&) = delete;

  // Each returns the item that received the addition. An item of no known kind adds nothing.
  virtual CSalvageItem* AddItem(const CSalvageItem* item, int n);
  virtual CSalvageItem* AddEngine(int row, bool xl);
  virtual CSalvageItem* AddAmmo(int weaponId, int rounds);
  virtual CSalvageItem* AddEquipment(int id, int tech, int n);
  virtual CSalvageItem* AddWeapon(int id, int tech);
  // Lowers the count (floor 0); true only when the item was used up and deleted. Unlimited
  // items are refused.
  virtual bool RemoveItem(CSalvageItem* item, int n);
  virtual bool RemoveEquipment(int id, int tech);

  // Ids -1 and 19 add nothing (null).
  CSalvageItem* AddChassis(int id);
  bool RemoveChassis(int id);
  CSalvageItem* FindItem(const CSalvageItem& key) const;
  // This very item when listed, else the first matching one.
  CSalvageItem* FindSame(const CSalvageItem* item) const;
  int CountMatching(const CSalvageItem* key) const;
  int CountChassis() const;
  // Equipment items (not their counts) of that id and tech; tech 3 counts every one.
  int CountEquipmentItems(int id, int tech) const;
  CSalvageInventory& AddAll(const CSalvageInventory& other);
  bool AddAllFrom(const CSalvageInventory* other);
  bool RemoveAllOf(const CSalvageInventory* other);
  void Assign(const CSalvageInventory& other);
  // Every part once, unlimited: every chassis but 7, every weapon in the techs that may use
  // it with its ammunition, every equipment in its techs (standard armour once); no engines.
  void FillAll();
  void Clear();
  // Deletes the items nobody can use: an id outside its table (chassis 19 too) or a count
  // used up (unlimited items keep theirs). How many went.
  int PurgeInvalid();

  // A new inventory from the reader lists "mechs", "equipment", "weapons", "ammo" and
  // "engines"; null when it would hold nothing.
  static CSalvageInventory* CreateFromReader(const qRdrValue* node);

  // ---- the block: u32 entry count, then each entry with its kind tag (0 entries when
  // unlimited). Bytes written, 0 on a failed write.
  int WriteBlock(plFileHandle file) const;
  // Appends the block's items (the unlimited flag stays). An unknown tag takes its 4 bytes
  // only; an entry whose id lies outside its table (engine rows excepted) or whose count is
  // negative is dropped, reported with source's name. The first failed read ends the block,
  // reported; false then.
  bool ReadBlock(plFileHandle file, const char* source = nullptr);
  // The same within *left bytes, which the read lowers.
  bool ReadBlockWithin(plFileHandle file, uint64_t* left, const char* source = nullptr);

  // ---- salvage rules
  // What a destroyed mech yields; false for none, a mech without chassis, or chassis 7.
  bool AddSalvageFromMech(CMech* mech);
  // A destroyed vehicle yields its weapon set's parts on a coin toss; false for none.
  bool AddVehicleSalvage(CVehicle* vehicle);
  // The weapons and the rounds of a weapon set (its bins are emptied); false for none.
  bool AddWeaponSet(CWeaponSet* set, int defaultTech);

  // ---- configurations (an unlimited stock gives and takes nothing and answers true)
  bool AddMechWithConfig(int chassis, const CSalvageInventory* configuration);
  bool AddMechByConfigName(int chassis, const char* name);
  bool RemoveMechWithConfig(int chassis, const CSalvageInventory* configuration);
  // Whether this stock, with the extra one (may be null), holds every part the configuration
  // needs; the first shortfall is reported.
  bool CheckConfiguration(int chassis, const CSalvageInventory* extra, const CSalvageInventory* configuration) const;

  bool IsUnlimited() const { return unlimited_; }
  const std::vector<CSalvageItem*>& Items() const { return items_; }

 protected:
  CSalvageItem* Append(CSalvageItem* item);
  void Unlink(CSalvageItem* item);

  std::vector<CSalvageItem*> items_;
  bool unlimited_;
};

// Tons of salvage one mobile field base carries, and mech chassis.
float SalvageTonnageFactor();
int SalvageCountFactor();
