// Least stand-in for the salvage inventory as mech configurations use it: counted items of
// five kinds (chassis, weapon, ammunition, equipment, engine), adding, removing, finding and
// counting them, and the inventory block that configuration and pilot files embed, byte for
// byte. The full salvage code (names with counts, salvage rules, reader lists) replaces it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/plFile.h"

enum SalvageKind : int32_t {
  SALVAGE_CHASSIS = 0,
  SALVAGE_WEAPON = 1,
  SALVAGE_AMMO = 2,
  SALVAGE_EQUIPMENT = 3,
  SALVAGE_ENGINE = 4,
};

class CSalvageItem {
 public:
  int32_t count = 0;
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
  // The 2-bit sub-value the packed configuration carries (tech base of weapons and equipment).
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
  int32_t id = 0;
  float GetTonnage(int k) const override;
  int32_t GetKind() const override { return SALVAGE_AMMO; }
  void SetId(int32_t v) override { id = v; }
  int32_t GetId() const override { return id; }
  int32_t GetCriticalSlots() const override { return 1; }
  const char* GetName() const override;
  CSalvageItem* CloneKey() const override;
};

class CSalvageEquipment : public CSalvageItem {
 public:
  int32_t id = 0;
  int32_t tech = 2;
  float GetTonnage(int k) const override;
  int32_t GetKind() const override { return SALVAGE_EQUIPMENT; }
  void SetId(int32_t v) override { id = v; }
  int32_t GetId() const override { return id; }
  int32_t GetCriticalSlots() const override;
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
  int32_t row = 0;
  bool xl = false;
  float GetTonnage(int k) const override;
  int32_t GetKind() const override { return SALVAGE_ENGINE; }
  void SetId(int32_t v) override { row = v; }
  int32_t GetId() const override { return row; }
  const char* GetName() const override;
  int Write(plFileHandle file) const override;
  bool Read(plFileHandle file) override;
  uint32_t EntrySize() const override { return 17; }
  CSalvageItem* CloneKey() const override;
};

// A new item of a kind (null for any other tag).
CSalvageItem* SalvageMakeItem(int32_t kind);

class CSalvageInventory {
 public:
  explicit CSalvageInventory(bool unlimited = false) : unlimited_(unlimited) {}
  virtual ~CSalvageInventory();
  CSalvageInventory(const CSalvageInventory&) = delete;
  CSalvageInventory& operator=(const CSalvageInventory&) = delete;

  virtual CSalvageItem* AddItem(const CSalvageItem* item, int n);
  virtual CSalvageItem* AddEngine(int row, bool xl);
  virtual CSalvageItem* AddAmmo(int weaponId, int rounds);
  virtual CSalvageItem* AddEquipment(int id, int tech, int n);
  virtual CSalvageItem* AddWeapon(int id, int tech);
  virtual bool RemoveItem(CSalvageItem* item, int n);
  virtual bool RemoveEquipment(int id, int tech);

  CSalvageItem* AddChassis(int id);
  CSalvageItem* FindItem(const CSalvageItem& key) const;
  CSalvageItem* FindSame(const CSalvageItem* item) const;
  int CountMatching(const CSalvageItem* key) const;
  int CountEquipmentItems(int id, int tech) const;
  void AddAll(const CSalvageInventory& other);
  bool RemoveAllOf(const CSalvageInventory* other);
  void Clear();

  // Whether this stock, with the extra one (may be null), holds every part the configuration
  // needs; a shortfall is reported.
  bool CheckConfiguration(int chassis, const CSalvageInventory* extra, const CSalvageInventory* configuration) const;

  // The block: u32 entry count, then each entry with its kind tag. Bytes written, 0 on a
  // failed write.
  int WriteBlock(plFileHandle file) const;
  // Appends the block's items; the entry count is bounded by the bytes left. False when the
  // block ends early or holds an entry of an unknown kind (the items read so far are kept).
  bool ReadBlock(plFileHandle file);
  // The same within *left bytes, which the read lowers.
  bool ReadBlockWithin(plFileHandle file, uint64_t* left);

  bool IsUnlimited() const { return unlimited_; }
  const std::vector<CSalvageItem*>& Items() const { return items_; }

 protected:
  CSalvageItem* Append(CSalvageItem* item);
  void Unlink(CSalvageItem* item);

  std::vector<CSalvageItem*> items_;
  bool unlimited_;
};
