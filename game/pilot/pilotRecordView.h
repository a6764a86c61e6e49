// The mission's view of the current career record: its mission kind and number (copied from the
// pilot profile's record when the load starts), the instant-action and training fields, the
// player's mech slot and the field-base stock. The kind of the current record is in
// common/worldState.h (GetPilotRecordKind). CampaignRecord() and InstantActionRecord() give the
// current pilot's records (pilotRecords.h), or records of no pilot while none is current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/worldState.h"
#include "entity/objective.h"
#include "mech/mechSalvage.h"
#include "pilot/pilotRecords.h"

class CWorldEntity;
class CMech;

struct PilotRecordView {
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
PilotRecordView& PilotRecord();
// Attaches the mech to the pilot profile (null detaches it).
void PilotProfileSetMech(CWorldEntity* mech);
// The mission-kind names of the chassis library: "c1" ... "dev2"; -1 for an unknown name.
int MissionKindIndex(const char* name);
// The current record when it is the campaign's (record kind 1), else null.
PilotRecordView* GetCampaignRecord();

// The campaign and instant-action records the mission reads: the current pilot's (its current
// campaign game, else its newest) while one is current, else records of no pilot (a mission
// started without the front end: the developer's direct start, tests).
CCampaignRecord& CampaignRecord();
CInstantActionRecord& InstantActionRecord();
// Fresh records of no pilot.
void ResetNoPilotRecords();
