// The pause screen's ways out of a mission (see missionExit.h).
#include "shell/missionExit.h"

#include "common/eventLog.h"
#include "common/forceFeedback.h"
#include "common/worldState.h"
#include "pilot/pilotRecordView.h"
#include "qEffect.h"
#include "shell/app.h"
#include "shell/briefing.h"
#include "shell/states.h"
#include "shell/winState.h"
#include "world/mission.h"

bool gMissionOptionsLocked = false;

namespace {

bool gEndPending = false;  // a mission ended from the pause screen, to unload

}  // namespace

bool MissionOptionsLocked() { return gMissionOptionsLocked; }

void MissionEndNow(bool restart) {
  EventLog("state", {{"mission", "ended"}, {"then", restart ? "replay" : "unload"}});
  if (restart)
    Mission().RequestRestart();
  else
    // Not here: the pause screen that asked is still drawing its buttons with the images the
    // unload frees. The next screen's start does it (MissionFinishEnd).
    gEndPending = true;
}

void MissionFinishEnd() {
  if (!gEndPending) return;
  gEndPending = false;
  Mission().Unload(true);
}

void MissionRestartNow() {
  CMission& m = Mission();
  m.restartRequested = false;
  if (!m.loaded) return;
  if (GetPilotRecordKind() == 1) CampaignRollBack();
  m.Unload(false);
  // Animations the mission ran (doors, destroyed towers) start from their first frame again.
  qEffAnimResetAll(1);
  CQMechApp* app = qMechApp();
  auto* load = dynamic_cast<CLoadState*>(CQMechApp::GetState(GS_LOAD));
  if (!app || !load) return;
  load->launchWhenLoaded = true;
  EventLog("state", {{"state", "Load State"}, {"cause", "replay"}});
  app->SwitchState(load, 0);
}

void CampaignRollBack() {
  CCampaignRecord& c = CampaignRecord();
  EventLog("state", {{"campaign", "rolled back"}, {"operation", c.operation}, {"number", c.mission}});
  c.RollBack();
  c.ClearLancemates(false);
}

CQGameState* InstantActionResultState() { return GameWinState(); }
