// LEAST VERSIONS (see missionLeast.h).
#include "missionLeast.h"
#include "forceFeedback.h"

#include "mechApp.h"
#include "states.h"

namespace {

bool gOptionsLocked = false;
MissionLeastLog gLog;

// Without the result screen the instant-action mission goes back to the menu.
class CWinStateLeast : public CQGameState {
 public:
  CWinStateLeast() : CQGameState("Win State") {}
  int Enter() override {
    if (CQMechApp* app = qMechApp()) app->SwitchState(CQMechApp::GetState(GS_MAIN), 0);
    return 1;
  }
};

CWinStateLeast gWin;

}  // namespace

bool MissionOptionsLocked() { return gOptionsLocked; }
void SetMissionOptionsLocked(bool locked) { gOptionsLocked = locked; }
void MissionEndNow(bool restart) { ++(restart ? gLog.restarts : gLog.unloads); }
void CampaignRollBack() { ++gLog.rollBacks; }
CQGameState* InstantActionResultState() { return &gWin; }
MissionLeastLog& MissionLeastCalls() { return gLog; }
