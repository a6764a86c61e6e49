// Least stand-in for the pilot profile's career records as the mission sees them, until the
// pilot profiles exist: the current record's mission kind and number, the instant-action and
// training fields, the player's mech slot and the cheat options. The kind of the current
// record stays in worldLeast.h (GetPilotRecordKind).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mech_objective.h"
#include "mech_salvage.h"

class CWorldEntity;
class CMech;

struct PilotRecordLeast {
  std::string missionKind = "c1";  // the chassis library's mission-kind name
  int kindIndex = 0;               // its index (6: "lab")
  int missionNumber = 1;
  bool restoresSavedGame = false;
  std::string chassis = "walker";  // the player's mech slot
  // Instant action.
  int32_t gameType = 0, wave = 1, bestWave = 0, wavesCompleted = 0;
  // Training.
  CObjectiveSetList trainingSets;
  int trainingMission = 0;
  uint8_t trainingPassed[16] = {};
  // The profile's mech (attached at launch, detached at unload).
  CWorldEntity* mech = nullptr;
  bool startShutDown = false;
  // Campaign: the mobile field bases left, the stock of salvage and what the lost field bases
  // took with them.
  int32_t fieldBases = 3;
  CSalvageInventory stock;
  CSalvageInventory lostParts;
  // Multiplayer: the field-base option of the game.
  bool multiplayerFieldBase = false;
};
PilotRecordLeast& PilotRecord();
// The current profile's multiplayer (kind 3) and instant-action (kind 2) records: the record
// while it is the current one, else null (always null without a current profile).
const PilotRecordLeast* PilotProfileMultiplayerRecord();
const PilotRecordLeast* PilotProfileInstantActionRecord();
// Attaches the mech to the pilot profile (null detaches it).
void PilotProfileSetMech(CWorldEntity* mech);
// The mission-kind names of the chassis library: "c1" ... "dev2"; -1 for an unknown name.
int MissionKindIndex(const char* name);
// The current record when it is the campaign's (record kind 1), else null.
PilotRecordLeast* GetCampaignRecord();

// A mech slot of a career record: chassis, configuration (an index into the chassis's
// configuration list here), the live mech while a mission runs, skin and the AI vehicle
// definition's record index; in instant action also the side (1 ally, 0 enemy).
struct CMechSlot {
  int32_t chassis = -1;
  int32_t config = -1;
  CMech* mech = nullptr;  // not owned
  int32_t skin = 0;
  int32_t definition = -1;
  uint8_t side = 1;
  // The configuration copied in (the inventory arguments are unused: a plain copy).
  void SetConfig(int32_t configIndex, void* /*inventory*/ = nullptr, int /*flags*/ = 0) { config = configIndex; }
};

// The campaign record's mech slots: slot 0 the player's, 1 to lanceCount the lance.
struct CCampaignRecord {
  std::vector<std::unique_ptr<CMechSlot>> slots;
  int32_t lanceCount = 0;
  CMechSlot* Slot(int32_t i) { return i >= 0 && i < static_cast<int32_t>(slots.size()) ? slots[i].get() : nullptr; }
  // Slot index takes the slot (owned), the slots before it made empty when missing.
  void SetLancemate(int32_t index, CMechSlot* slot);
};

// The instant-action record: slot 0 the player's, then at most ten opponents and allies.
struct CInstantActionRecord {
  enum { kMaxSlots = 10 };
  // The game type and wave number are the pilot record's (PilotRecord().gameType, .wave).
  std::vector<CMechSlot> slots{CMechSlot{}};
  bool fieldBase = false;
  int32_t SlotCount() const { return static_cast<int32_t>(slots.size()) - 1; }
  // False when ten are held.
  bool AddSlot(const CMechSlot& slot);
  void RemoveEnemies();
};

CCampaignRecord& CampaignRecord();
CInstantActionRecord& InstantActionRecord();
