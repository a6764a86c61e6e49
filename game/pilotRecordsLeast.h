// Least stand-in for the pilot profile's career records as the mission sees them, until the
// pilot profiles exist: the current record's mission kind and number, the instant-action and
// training fields, the player's mech slot and the cheat options. The kind of the current
// record stays in worldLeast.h (GetPilotRecordKind).
#pragma once

#include <cstdint>
#include <string>

#include "mech_objective.h"

class CWorldEntity;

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
};
PilotRecordLeast& PilotRecord();
// Attaches the mech to the pilot profile (null detaches it).
void PilotProfileSetMech(CWorldEntity* mech);
// The mission-kind names of the chassis library: "c1" ... "dev2"; -1 for an unknown name.
int MissionKindIndex(const char* name);
