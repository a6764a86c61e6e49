// What the pause screen's ways out of a mission keep: the options lock the pause screen obeys
// (MissionOptionsLocked) and a count of each way out taken.
#pragma once

extern bool gMissionOptionsLocked;

struct MissionExitLog {
  int unloads = 0, restarts = 0, rollBacks = 0, unregisters = 0;
};
extern MissionExitLog gMissionExitLog;
