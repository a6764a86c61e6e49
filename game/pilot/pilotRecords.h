// A pilot's career records, one per game mode, each writing itself as one section of the pilot
// file: the record base (the player's mech slot and an owned inventory), the mech slot, the
// campaign record (one per filed campaign game, with its lancemates, inventories and saved
// game) and the instant-action, multiplayer, training and lab records. The profile that owns
// them (pilotProfile.h) holds the open file they read and write.
//
// - pilotRecords.*: CMechSlot, CPilotRecord (record base: player slot + inventory block),
//   CCampaignRecord (starting stock, CompleteMission, RollBack, lancemates and their limit, saved
//   games), CInstantActionRecord (extra slots with side flags, statistics, and its own set-up
//   selections, so two pilots never share them), CMultiplayerRecord (career totals, host settings,
//   the score table over the player and team entries of playerLists.h), CTrainingRecord
//   (scenario, passed flags, objective sets read in three forms) and CLabRecord. The IA and MP
//   inventories are disabled (unlimited: written as empty).
//
// - A won mission's saved game is written as "<saved game>.pending" and put in place only when the
//   new record is filed; declining message 4019 keeps the old record and its saved game.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entity/objective.h"
#include "mech/mechSalvage.h"
#include "pilot/playerLists.h"

class CMech;
class CMechConfig;
class CPilotProfile;
class CRecordFile;

enum PilotRecordKind : int {
  PILOT_RECORD_BASE = -1,
  PILOT_RECORD_LAB = 0,
  PILOT_RECORD_CAMPAIGN = 1,
  PILOT_RECORD_INSTANT_ACTION = 2,
  PILOT_RECORD_MULTIPLAYER = 3,
  PILOT_RECORD_TRAINING = 4,
};

// Bytes a mech slot block takes at least (four words), and a campaign section.
inline constexpr uint32_t kMechSlotMinBytes = 16;
inline constexpr uint32_t kCampaignSectionMinBytes = 77;

// ---- the mech slot --------------------------------------------------------------------------
class CMechSlot {
 public:
  int32_t chassisId = -1;         // -1: empty
  CMechConfig* config = nullptr;  // owned private copy; null: the chassis default
  CMech* mech = nullptr;          // borrowed: the live mech while a mission or the lab runs
  int32_t skin = 0;               // into the chassis's skin list
  int32_t vehicleIndex = 0;       // a lancemate's entry in the mission's vehicle list

  CMechSlot() = default;
  // Takes the configuration as the slot's own.
  CMechSlot(int32_t chassis, CMechConfig* configuration, int32_t skinIndex);
  virtual ~CMechSlot();
  CMechSlot(const CMechSlot&) = delete;
  CMechSlot& operator=(const CMechSlot&) = delete;

  // A new slot with this one's chassis, skin, vehicle index and a copy of its configuration.
  CMechSlot* Clone() const;
  void CopyFrom(const CMechSlot& other);
  // False (nothing changes) for a configuration of another chassis. With an enabled stock and
  // returnParts the old configuration's parts go back to the stock and the new one's are taken
  // from it; otherwise plain copies. Null leaves the slot without a configuration.
  bool SetConfig(const CMechConfig* configuration, CSalvageInventory* stock = nullptr, bool returnParts = false);
  void SetMech(CMech* m) { mech = m; }

  // The mech slot block: chassis, vehicle index, skin, 1 + configuration record or 0.
  virtual bool WriteFile(CRecordFile& file) const;
  virtual bool ReadFile(CRecordFile& file);
};

// ---- the record base ------------------------------------------------------------------------
class CPilotRecord {
 public:
  explicit CPilotRecord(CPilotProfile* owner, bool inventoryEnabled = true);
  virtual ~CPilotRecord();
  CPilotRecord(const CPilotRecord&) = delete;
  CPilotRecord& operator=(const CPilotRecord&) = delete;

  virtual const char* GetModeName() { return nullptr; }
  virtual const char* GetTitle() { return nullptr; }
  virtual const char* GetDescription() { return nullptr; }
  virtual const char* GetDetails() { return nullptr; }
  virtual const char* GetSavedGamePath() { return nullptr; }
  // The record's section through the owner's open file; false when a write failed or the
  // section was short or damaged (what was read is kept).
  virtual bool WriteFile();
  virtual bool ReadFile();
  virtual bool HasSavedGame() { return true; }
  virtual CPilotRecord* CompleteMission(bool /*success*/) { return nullptr; }
  virtual bool RestoreSavedGame() { return true; }
  virtual int GetKind() const { return PILOT_RECORD_BASE; }
  virtual bool Permits(int) { return true; }
  virtual CMechSlot* GetMechSlot(int i) { return i == 0 ? &playerSlot : nullptr; }
  virtual int GetMechSlotCount() { return 1; }
  virtual int GetFriendlySlotCount() { return GetMechSlotCount(); }
  virtual bool LoadObjectives(const char* file, const char* list, ObjectiveSets* out);
  virtual void ResetObjectives() {}
  virtual int GetOperation() { return 0; }
  virtual int GetMission() { return 0; }
  virtual void SetMissionKind(int) {}
  virtual int GetMissionKind() { return -1; }

  CPilotProfile* GetOwner() const { return owner; }
  CSalvageInventory& Inventory() { return inventory; }
  bool InventoryEnabled() const { return inventoryEnabled; }

 protected:
  // The base block: the player slot, then the inventory block.
  bool WriteBase(CRecordFile& file);
  bool ReadBase(CRecordFile& file, const char* section);
  bool WriteInventory(CRecordFile& file, const CSalvageInventory& inv, bool enabled) const;
  bool ReadInventory(CRecordFile& file, CSalvageInventory* inv, bool enabled, const char* section);

 public:
  CPilotProfile* owner;
  CSalvageInventory inventory;
  std::string text;  // scratch for formatted texts
  CMechSlot playerSlot;

 protected:
  bool inventoryEnabled;
};

// ---- campaign games -------------------------------------------------------------------------
class CCampaignRecord : public CPilotRecord {
 public:
  // A game at that operation and mission; operation 1 mission 1 receives the starting stock.
  CCampaignRecord(CPilotProfile* owner, int32_t operation, int32_t mission);
  // Reads its section from the owner's open file at once.
  explicit CCampaignRecord(CPilotProfile* owner);
  ~CCampaignRecord() override;

  const char* GetDescription() override;
  const char* GetSavedGamePath() override;
  bool WriteFile() override;
  bool ReadFile() override;
  bool HasSavedGame() override;
  CPilotRecord* CompleteMission(bool success) override;
  bool RestoreSavedGame() override;
  int GetKind() const override { return PILOT_RECORD_CAMPAIGN; }
  CMechSlot* GetMechSlot(int i) override;
  int GetMechSlotCount() override;
  int GetOperation() override { return operation; }
  int GetMission() override { return mission; }
  int GetMissionKind() override;
  bool IsLive() const { return live != 0; }

  // index equal to the lancemate count appends the slot; a smaller one keeps the lancemate's
  // configuration and takes the slot's vehicle index (the slot is deleted); a larger one is
  // refused (deleted).
  void SetLancemate(int index, CMechSlot* slot);
  void SetLancemateLimit(int count) { lancemateLimit = count; }
  void ClearLancemates(bool deleteThem);
  int LancemateCount() const { return static_cast<int>(lancemates.size()); }
  void RollBack();

  // The saved game CompleteMission(true) wrote for this record under a temporary name,
  // until the profile files the record (PutSavedGameInPlace) or drops it (DropPendingSavedGame).
  bool HasPendingSavedGame() const { return !pendingSave.empty(); }
  bool PutSavedGameInPlace();
  void DropPendingSavedGame();

  uint8_t reserved = 0;
  CSalvageInventory missionSalvage;
  CSalvageInventory checkpoint;
  CSalvageInventory carryOver;
  CSalvageInventory held;
  std::vector<CMechSlot*> lancemates;  // owned
  int32_t lancemateLimit = 0;
  int32_t mission = 1;
  int32_t operation = 1;
  int32_t fieldBaseAllowance = 3;
  int32_t checkpointAllowance = 3;
  uint8_t live = 0;
  int32_t tallies[4] = {};
  int32_t score = 0;

 private:
  std::string pendingSave;
};

// The salvage the mission just played collected: what a won mission's next record copies.
CSalvageInventory& CampaignMissionSalvage();

// ---- instant action -------------------------------------------------------------------------
// The set-up screen's choices, kept with the record: world, scenario and wave list indices,
// five allies, six (enemy, configuration) pairs.
struct InstantActionSelections {
  int32_t world = 0, scenario = 0, wave = 0;
  int32_t allies[5] = {-1, -1, -1, -1, -1};
  int32_t enemies[6][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
};

class CInstantActionRecord : public CPilotRecord {
 public:
  enum { kMaxExtraSlots = 10 };
  explicit CInstantActionRecord(CPilotProfile* owner);
  ~CInstantActionRecord() override;

  const char* GetModeName() override;
  const char* GetTitle() override { return title.empty() ? nullptr : title.c_str(); }
  const char* GetDescription() override { return scenarioName.empty() ? nullptr : scenarioName.c_str(); }
  const char* GetDetails() override { return scenarioDescription.empty() ? nullptr : scenarioDescription.c_str(); }
  bool WriteFile() override;
  bool ReadFile() override;
  int GetKind() const override { return PILOT_RECORD_INSTANT_ACTION; }
  CMechSlot* GetMechSlot(int i) override;
  int GetMechSlotCount() override { return 1 + extraSlotCount; }
  int GetFriendlySlotCount() override;
  int GetOperation() override { return world >= 0 && world <= 3 ? world + 1 : 0; }
  int GetMission() override { return iaNumber; }
  int GetMissionKind() override { return world; }

  void SetTitle(const char* t) { title = t ? t : ""; }
  void SetScenarioName(const char* t) { scenarioName = t ? t : ""; }
  void SetScenarioDescription(const char* t) { scenarioDescription = t ? t : ""; }
  // n is clamped to 0..10; the slot count.
  int SetExtraSlotCount(int n);
  // The next extra slot with that chassis, side, a copy of the configuration and the skin;
  // null when ten are in use.
  CMechSlot* AddMech(int32_t chassis, bool friendly, const CMechConfig* configuration, int32_t skinIndex);
  bool IsFriendly(int position) const;
  void RemoveEnemies();

  std::string title, scenarioName, scenarioDescription;
  int32_t scenarioType = 0;
  int32_t mobileFieldBase = 0;
  int32_t playerKills = 0, alliedKills = 0, enemyKills = 0;
  int32_t type3Wins = 0, type3Losses = 0, type4Wins = 0, type4Losses = 0;
  int32_t highestWave = 0;
  int32_t currentWave = 1;
  int32_t wavesThisRun = 0;
  int32_t world = -1;
  int32_t iaNumber = 0;
  int32_t extraSlotCount = 0;
  std::array<CMechSlot, kMaxExtraSlots> extraSlots;
  uint8_t sideFlags[kMaxExtraSlots] = {};
  InstantActionSelections selections;
};

// ---- multiplayer ----------------------------------------------------------------------------
class CMultiplayerRecord : public CPilotRecord {
 public:
  explicit CMultiplayerRecord(CPilotProfile* owner);

  const char* GetModeName() override;
  const char* GetTitle() override { return GetMapName(); }
  const char* GetDescription() override { return sessionName.empty() ? nullptr : sessionName.c_str(); }
  const char* GetDetails() override { return namesText.c_str(); }
  bool WriteFile() override;
  bool ReadFile() override;
  int GetKind() const override { return PILOT_RECORD_MULTIPLAYER; }
  int GetMission() override { return mapNumber; }
  int GetMissionKind() override { return world; }

  int GetPlayerTeam(int32_t player) const;
  int GetPlayerColour(int32_t player) const;
  int AddKills(int32_t player, int n);
  int AddSelfKills(int32_t player, int n);
  // The player's count set to n: n, or -1 for an unknown player (nothing changes). The scores
  // are recomputed.
  int SetKills(int32_t player, int n);
  int SetSelfKills(int32_t player, int n);
  int GetKills(int32_t player) const;
  int GetSelfKills(int32_t player) const;
  int GetScore(int32_t player);
  void UpdateScores();
  void FillScoreRows(int nameWidth, int numberWidth);
  // The score rows, highest key first, after FillScoreRows.
  const std::vector<const ScoreRow*>& ScoreRows() const { return rows; }
  const char* JoinNames(const std::vector<std::string>& names);
  const char* GetMapName();

  CPlayerList<MultiplayerPlayer> players;
  CPlayerList<MultiplayerTeam> teams;
  bool teamPlay = false;  // the network screens' switch
  std::string sessionName;
  uint8_t settings[16] = {};
  int32_t killLimit = 0;
  float timeLimit = 10.0f;
  int32_t weightLimit = 90;
  float nextResultTime = 0, endTime = 0;
  int32_t gameOver = 0;
  uint32_t settingsCrc = 0;
  uint8_t regen = 1, ammo = 0, select = 0, stock = 1;
  int32_t world = 0;
  int32_t mapNumber = 1;
  int32_t careerKills = 0, careerSelfKills = 0;
  uint8_t mobile = 0;
  std::string namesText;

 private:
  std::vector<const ScoreRow*> rows;
};

// The text that follows every name in JoinNames: one name a line.
inline constexpr const char* kNameSeparator = "\n";

// ---- training -------------------------------------------------------------------------------
// The training record's objective set: the objective-set tuples of the running scenario and
// the current one, as the world keeps such a sequence.
using CObjectiveSet = CObjectiveSetList;

class CTrainingRecord : public CPilotRecord {
 public:
  explicit CTrainingRecord(CPilotProfile* owner);

  const char* GetModeName() override;
  const char* GetTitle() override { return title.empty() ? nullptr : title.c_str(); }
  const char* GetDescription() override;
  const char* GetDetails() override;
  bool WriteFile() override;
  bool ReadFile() override;
  int GetKind() const override { return PILOT_RECORD_TRAINING; }
  bool LoadObjectives(const char* file, const char* list, ObjectiveSets* out) override;
  void ResetObjectives() override { objectives.ClearSets(); }
  int GetMission() override { return scenario; }
  int GetMissionKind() override { return 5; }

  // The next objective set into out; false (out cleared, no set current) when none follows.
  bool NextObjectives(ObjectiveSets* out);
  // Scenario 1..4 passed; other scenarios change nothing.
  void MarkPassed(int scenarioNumber);
  bool Passed(int scenarioNumber) const;

  std::string title;
  uint8_t passed[4] = {};
  int32_t scenario = 1;
  CObjectiveSet objectives;
};

// ---- the lab --------------------------------------------------------------------------------
class CLabRecord : public CPilotRecord {
 public:
  explicit CLabRecord(CPilotProfile* owner) : CPilotRecord(owner) {}
  int GetKind() const override { return PILOT_RECORD_LAB; }
};
