// The instant-action set-up's tables and rules.
#include "shell/actionRules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Rows 1 to 3 share ia number 1, so one set of mission data serves all three, and the wave
// scenario (type 2) is row 3.
const ActionScenarioRow kScenarios[kActionScenarioRows] = {
    {0, -1, 639, 639}, {1, 0, 642, 643}, {1, 1, 3503, 3504}, {1, 2, 644, 645}, {2, 3, 646, 647}, {3, 4, 648, 649},
};

// The name becomes a folder in the probe paths, so anything that could lead elsewhere is refused;
// ".." is refused even inside a name, as in "a..b".
bool plainName(const char* name) {
  return name && *name && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

}  // namespace

// An out-of-range row reads the nearest end: -1 gives row 0, 9 gives row 5.
const ActionScenarioRow& ActionScenario(int row) { return kScenarios[std::clamp(row, 0, kActionScenarioRows - 1)]; }

// The four names have consecutive message ids, 3635 to 3638.
int ActionWorldMessage(int world) { return 3635 + std::clamp(world, 0, kActionWorlds - 1); }

// The list holds 20 waves: a pilot past the last starts at the last, never beyond the list.
int ActionLastWaveRow(int highestWave) { return std::clamp(highestWave, 0, 19); }

std::string ActionProbeDirectory(const char* kindName, int iaNumber) {
  char path[160];
  std::snprintf(path, sizeof path, "..\\data\\%s\\qrdr\\aipath\\ia%d", kindName ? kindName : "", iaNumber);
  return path;
}

std::string ActionProbeArchive(const char* kindName, int iaNumber) {
  char path[160];
  std::snprintf(path, sizeof path, ".\\qbd\\%s\\readeria%d.qbd", kindName ? kindName : "", iaNumber);
  return path;
}

// With data for ia 1 only, row 5 fails on ia 3, row 4 on ia 2, and row 3 is returned. Row 1 is
// returned unprobed.
int ActionScenarioWithData(int row, const char* kindName, const std::function<bool(const std::string&)>& exists) {
  row = std::clamp(row, 1, kActionScenarioRows - 1);
  auto has = [&](int r) {
    if (!plainName(kindName) || !exists) return false;
    const int ia = ActionScenario(r).iaNumber;
    return exists(ActionProbeDirectory(kindName, ia)) || exists(ActionProbeArchive(kindName, ia));
  };
  while (row > 1 && !has(row)) --row;
  return row;
}

bool ActionWorldHasData(const char* kindName, const std::function<bool(const std::string&)>& exists) {
  if (!plainName(kindName) || !exists) return false;
  // Row 0 is skipped because it is never offered.
  for (int r = 1; r < kActionScenarioRows; ++r) {
    const int ia = ActionScenario(r).iaNumber;
    if (exists(ActionProbeDirectory(kindName, ia)) || exists(ActionProbeArchive(kindName, ia))) return true;
  }
  return false;
}
