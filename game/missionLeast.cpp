// LEAST VERSIONS (see missionLeast.h).
#include "missionLeast.h"
#include "forceFeedback.h"

#include "mechApp.h"
#include "states.h"

namespace {

bool gOptionsLocked = false;
MissionLeastLog gLog;

// A screen that is not built yet: it goes back at once, asking the one below to redraw.
class CPlaceholderState : public CQGameState {
 public:
  explicit CPlaceholderState(const char* name) : CQGameState(name) {}
  int Frame() override {
    if (!left_)
      if (CQMechApp* app = qMechApp()) app->PopState(1);
    left_ = true;
    return 0;
  }
  int Enter() override {
    left_ = false;
    return 1;
  }

 private:
  bool left_ = false;
};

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
CQGameState* CreateGameOptionsState() { return new CPlaceholderState("Game Options State"); }
CQGameState* CreateGraphicsOptionsState() { return new CPlaceholderState("Graphics Options State"); }
CQGameState* CreateControlsState() { return new CPlaceholderState("Controls State"); }
MissionLeastLog& MissionLeastCalls() { return gLog; }
