// LEAST VERSIONS (see missionLeast.h).
#include "shell/missionLeast.h"
#include "common/forceFeedback.h"

#include "shell/app.h"
#include "shell/states.h"
#include "shell/winState.h"

namespace {

bool gOptionsLocked = false;
MissionLeastLog gLog;

}  // namespace

bool MissionOptionsLocked() { return gOptionsLocked; }
void SetMissionOptionsLocked(bool locked) { gOptionsLocked = locked; }
// Nothing is unloaded or restarted here. The conditional yields the counter itself, so
// MissionEndNow(true) adds one to restarts and leaves unloads alone; MissionLeastCalls hands the
// counts out.
void MissionEndNow(bool restart) { ++(restart ? gLog.restarts : gLog.unloads); }
void CampaignRollBack() { ++gLog.rollBacks; }
CQGameState* InstantActionResultState() { return GameWinState(); }
MissionLeastLog& MissionLeastCalls() { return gLog; }
