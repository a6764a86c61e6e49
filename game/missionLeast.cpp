// LEAST VERSIONS (see missionLeast.h).
#include "missionLeast.h"
#include "forceFeedback.h"

#include "mechApp.h"
#include "states.h"
#include "winState.h"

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

}  // namespace

bool MissionOptionsLocked() { return gOptionsLocked; }
void SetMissionOptionsLocked(bool locked) { gOptionsLocked = locked; }
void MissionEndNow(bool restart) { ++(restart ? gLog.restarts : gLog.unloads); }
void CampaignRollBack() { ++gLog.rollBacks; }
CQGameState* InstantActionResultState() { return GameWinState(); }
CQGameState* CreateGameOptionsState() { return new CPlaceholderState("Game Options State"); }
CQGameState* CreateGraphicsOptionsState() { return new CPlaceholderState("Graphics Options State"); }
CQGameState* CreateControlsState() { return new CPlaceholderState("Controls State"); }
MissionLeastLog& MissionLeastCalls() { return gLog; }
