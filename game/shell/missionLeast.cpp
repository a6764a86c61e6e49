// LEAST VERSIONS (see missionLeast.h).
#include "missionLeast.h"
#include "forceFeedback.h"

#include "mechApp.h"
#include "states.h"
#include "winState.h"

namespace {

bool gOptionsLocked = false;
MissionLeastLog gLog;

}  // namespace

bool MissionOptionsLocked() { return gOptionsLocked; }
void SetMissionOptionsLocked(bool locked) { gOptionsLocked = locked; }
void MissionEndNow(bool restart) { ++(restart ? gLog.restarts : gLog.unloads); }
void CampaignRollBack() { ++gLog.rollBacks; }
CQGameState* InstantActionResultState() { return GameWinState(); }
MissionLeastLog& MissionLeastCalls() { return gLog; }
