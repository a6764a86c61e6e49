// Mech configurations: how one chassis is fitted out (engine, structure, armour, heat sinks,
// weapons, ammunition and equipment), their mass, slot and validity rules and checksum; the
// per-chassis list of the player's own configurations in configs\<chassis>.kv3 under the
// per-user data directory; single configurations exported to .k3c files; and the packed form
// that travels over the network.
//
// - mechConfig.cpp: CMechConfig (a CSalvageInventory of the fitted items with engine, structure,
//   armour, heat sinks and motion tuning), its mass, slot and validity rules, CRC-32 checksum and
//   packed form; CMechConfigList with the list file "configs/<chassis>.kv3" in plUserDataDir(),
//   written through a temporary file; only a list that differs from what was loaded is saved on
//   shutdown, and never over a file that did not load whole. Export files (.k3c) are written as
//   user configurations so that they import again; the dialogs are the platform's
//   plFileDialogSave/plFileDialogOpen (the game's own file dialog), in the player's data folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/plFile.h"
#include "mech/engineRating.h"
#include "mech/mechSalvage.h"

class CMechConfig : public CSalvageInventory {
 public:
  enum { kArmorLocations = 11, kFormatVersion = 15 };
  // Armour locations.
  enum {
    CT_FRONT = 0,
    LT_FRONT = 1,
    RT_FRONT = 2,
    CT_REAR = 3,
    LT_REAR = 4,
    RT_REAR = 5,
    HEAD = 6,
    LARM = 7,
    RARM = 8,
    LLEG = 9,
    RLEG = 10
  };

  int32_t chassis;
  std::string name;
  uint8_t user = 0;      // read from a file, copied or received; only these are saved
  uint8_t saved = 0;     // kept in the files
  uint8_t spare = 0;     // not saved: the training ("hidden") flag of built-in configurations
  uint8_t modified = 0;  // items were added or the copy reduced
  uint8_t endoSteel = 0;
  CEngineRating engine;
  float armorTons = 0;
  int32_t armorKind;
  uint8_t ferro = 0;
  int32_t armorPoints[kArmorLocations] = {};
  int32_t heatSinkTech;
  int32_t heatSinkCount = 10;
  uint8_t doubleSinks = 0;
  float motionVector[3] = {0, 1.2566369f, 0};
  float motionValues[3] = {0.5f, 1.3f, 3.0f};
  uint32_t checksum = 0;
  int32_t freeSlots = 0;
  int32_t freeSlotsAt[9] = {};

  CMechConfig(int chassis, const char* name);
  // A user configuration: deep copies of the items and every field.
  CMechConfig(const CMechConfig& other);
  CMechConfig& operator=(const CMechConfig&) = delete;
  ~CMechConfig() override = default;

  // A copy under a new name with the modified flag clear and the free slots recomputed; null
  // for a null source. With a stock that cannot supply every item, each item is cut to what
  // the stock holds (items left with none are dropped, the modified flag set, the heat sinks
  // counted again); with take the items then leave the stock.
  static CMechConfig* CreateCopy(const char* newName, const CMechConfig* source, CSalvageInventory* stock = nullptr,
                                 bool take = false);

  // The armour of a configuration as the lab edits it.
  struct ArmorBlock {
    float tons = 0;
    int32_t kind = 3;
    bool ferro = false;
    int32_t points[kArmorLocations] = {};
  };
  // Spreads the points the tons give over the locations in the proportions they have now,
  // the head first, within each location's maximum for the chassis.
  static void DistributeArmor(ArmorBlock* block, int chassis);

  // The inventory operations as a configuration keeps them: armour and heat-sink bookkeeping,
  // ammunition in bins of at most a ton, every weapon its own item, no engines.
  CSalvageItem* AddItem(const CSalvageItem* item, int n) override;
  CSalvageItem* AddEngine(int row, bool xl) override;
  CSalvageItem* AddAmmo(int weaponId, int rounds) override;
  CSalvageItem* AddEquipment(int id, int tech, int n) override;
  CSalvageItem* AddWeapon(int id, int tech) override;
  bool RemoveItem(CSalvageItem* item, int n) override;

  // ---- files ----
  // The configuration record; writing first recomputes the checksum. Bytes written, 0 on
  // failure (an invalid handle writes nothing).
  int Write(plFileHandle file);
  // Reads a record of at most limit bytes into this new record (chassis -1): sets the user
  // flag and returns whether it is whole and valid with its checksum.
  bool Read(plFileHandle file, uint64_t limit);
  // A new record named name read from the handle; null (nothing kept) for an invalid handle,
  // a null name or a record that is not valid.
  static CMechConfig* ReadEntry(const char* name, plFileHandle file, uint64_t limit);
  static int FormatVersion() { return kFormatVersion; }
  // Export file: the name as a string, then the record, written as a user configuration.
  bool ExportToFile(const char* path) const;
  // Null unless the file holds one whole, valid record whose checksum matches.
  static CMechConfig* ImportFromFile(const char* path);
  // The save and open dialogs of the export file.
  bool ExportDialog(bool allowed) const;
  static CMechConfig* ImportDialog();

  // ---- rules ----
  static int ArmorPointsFromTons(int armorKind, bool ferro, float tons);
  // 0 engine, 1 heat sinks, 2 jump jets, 3 structure, 4 armour, 5 weapons, 6 ammunition,
  // 7 other equipment, 8 chassis; -1 the total.
  float GetMass(int category) const;
  bool IsValid(bool checkChecksum) const;
  uint32_t ComputeChecksum() const;
  void UpdateChecksum() { checksum = ComputeChecksum(); }
  std::vector<uint8_t> Pack() const;
  // A user configuration "remote config" from a packed form; null when the form does not fit
  // its buffer or names a chassis, kind or type outside the tables.
  static CMechConfig* Unpack(const uint8_t* data, size_t size);
  int UpdateFreeSlots();
  int GetFreeSlots() const;
  int GetLocationFreeSlots(int location) const;
  int GetLocationUsedSlots(int location) const;
  float GetExtraValue() const { return 0.0f; }
  int CountHeatSinks() const;
  int CountJumpJets() const;
  int MaxJumpJets() const;
  int CountWeaponsAndTag() const;
  // Equipment entries (not units) of an id; tech 3 counts every tech base.
  int CountEquipment(int id, int tech) const { return CountEquipmentItems(id, tech); }
  static int BaseHeatSinks() { return 10; }
  static bool IsBattleArmour(int chassisId) { return chassisId == 7; }
  bool HasUnplacedItem() const;
  void ClearEquipmentState();
  int SumArmorPoints() const;

  // Appends a new item as it stands (count n, aux, not placed), bypassing the bookkeeping:
  // how definition files and packed forms list their items.
  CSalvageItem* AppendNew(int kind, int id, int sub, int n, int auxValue);
};

// The most armour points location loc may hold on the chassis: twice the internal structure of
// its part, 9 for the head; a torso's rear (3, 4, 5) shares the maximum of its front (0, 1, 2).
int MaxArmorPoints(int chassis, int loc);

class CMechConfigList {
 public:
  CMechConfigList(int chassis, int capacity);
  ~CMechConfigList();
  CMechConfigList(const CMechConfigList&) = delete;
  CMechConfigList& operator=(const CMechConfigList&) = delete;

  // "<user data>configs/<chassis>.kv3".
  std::string FilePath() const;
  // Appends the user configurations of the chassis' list file; true when the file was opened.
  // A file of another version, a damaged entry or a refused record marks the file as not
  // loaded whole, and it is then never overwritten.
  bool Load();
  // Writes every user configuration to the list file through a temporary file that replaces
  // the old one only when complete; false (the old file untouched) on failure.
  bool Save();
  // Saves only when the user configurations differ from what Load found, and never over a
  // file that did not load whole. True when nothing needed saving or the save succeeded.
  bool SaveIfChanged();
  bool LoadedWhole() const { return loadedWhole_; }

  void Append(CMechConfig* config);  // takes ownership
  CMechConfig* Find(const char* name) const;
  int IndexOf(const CMechConfig* config) const;
  // Unlinks a user configuration (the caller then owns it); false for built-in ones.
  bool Remove(CMechConfig* config);
  int GetCount() const { return int(configs_.size()); }
  CMechConfig* Get(int i) const { return (i >= 0 && i < GetCount()) ? configs_[size_t(i)] : nullptr; }
  int GetChassis() const { return chassis_; }

 private:
  std::string UserSignature() const;

  int chassis_;
  std::vector<CMechConfig*> configs_;
  bool loadedWhole_ = true;
  std::string loadedSignature_;
};
