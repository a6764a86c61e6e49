// LEAST VERSIONS of what the pause screen and the in-mission box need of later work: the
// current career record's kind, the mission's options lock, ending or restarting the mission,
// the campaign roll-back, the network mission's handlers, and the instant-action result screen. The mission, pilot,
// result, options and network code replace them.
#pragma once

#include "qGame.h"

// The kind of the current career record: -1 none, 0 lab, 1 campaign, 2 instant action,
// 3 multiplayer, 4 training.
// The mission object's options-lock flag.
bool MissionOptionsLocked();
void SetMissionOptionsLocked(bool locked);
// The pause screen's end of the mission: unload (restart false) or restart it.
void MissionEndNow(bool restart);
// The campaign record drops the mission's effects on its inventories.
void CampaignRollBack();
// The instant-action result screen (the second Win State).
CQGameState* InstantActionResultState();

// What the least versions were asked, for tests.
struct MissionLeastLog {
  int unloads = 0, restarts = 0, rollBacks = 0, unregisters = 0;
};
MissionLeastLog& MissionLeastCalls();
