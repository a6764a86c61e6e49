// The instant-action set-up's tables and rules: the scenario rows offered (ia number, scenario
// type, name and description messages), the worlds, the highest wave a pilot may start from,
// and the fall-back to a scenario row whose mission data the world holds.
#pragma once

#include <functional>
#include <string>

struct ActionScenarioRow {
  int iaNumber;
  int type;  // -1 none, 2 the wave scenario
  int nameMessage;
  int descriptionMessage;
};
inline constexpr int kActionScenarioRows = 6;  // row 0 is never offered
const ActionScenarioRow& ActionScenario(int row);
inline constexpr int kActionWorlds = 4;
// The world list's message of world value 0..3.
int ActionWorldMessage(int world);
// The wave rows a pilot sees: waves 0 .. ActionLastWaveRow(highest reached), at most 20 rows.
int ActionLastWaveRow(int highestWave);
// The mission data probed for a world kind and ia number: the path net directory and the
// reader archive.
std::string ActionProbeDirectory(const char* kindName, int iaNumber);
std::string ActionProbeArchive(const char* kindName, int iaNumber);
// The scenario row to start: the chosen row, else the nearest lower row whose data exists
// (by either probe), down to row 1, used even without data. A kind name that is not a plain
// name (empty, or holding a path separator or "..") has no data.
int ActionScenarioWithData(int row, const char* kindName, const std::function<bool(const std::string&)>& exists);
// Whether any scenario row of the world has its data (by either probe). The set-up screen
// offers the first world always and the others only with data: a world the data lacks would
// fail to load once chosen.
bool ActionWorldHasData(const char* kindName, const std::function<bool(const std::string&)>& exists);
