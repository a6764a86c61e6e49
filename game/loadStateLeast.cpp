// The least Load state: cut-scene, load, launch, Core.
#include "loadStateLeast.h"

#include <cstdio>
#include <mutex>

#include "mechApp.h"
#include "mechLib.h"
#include "mission.h"
#include "multiplayerGame.h"
#include "pilotProfile.h"
#include "pilotRecords.h"
#include "pilotRecordsLeast.h"
#include "qFMV.h"
#include "qInput.h"
#include "qSound.h"
#include "qVideo.h"
#include "soundCue.h"
#include "states.h"
#include "worldLeast.h"

std::string BriefingSetName(int kind, const char* kindName, int mission) {
  // The parts are joined without a separator: instant action with kind name "x" and mission 3
  // gives "brief_iax3".
  const char* format = kind == PILOT_RECORD_INSTANT_ACTION                              ? "brief_ia%s%d"
                       : kind == PILOT_RECORD_MULTIPLAYER                               ? "brief_mp%s%d"
                       : kind == PILOT_RECORD_CAMPAIGN || kind == PILOT_RECORD_TRAINING ? "brief_%s%d"
                                                                                        : nullptr;
  if (!format) return "default";
  char name[128];
  std::snprintf(name, sizeof name, format, kindName ? kindName : "", mission);
  return name;
}

// Without a pilot or a current record the fields keep their former values. A null kind name is
// stored as an empty string, because std::string cannot be assigned from a null pointer.
void LoadStateFollowCurrentRecord() {
  CPilotProfile* pilot = GetCurrentPilot();
  CPilotRecord* record = pilot ? pilot->CurrentRecord() : nullptr;
  if (!record) return;
  const char* kindName = CMechLib::MissionKindName(record->GetMissionKind());
  PilotRecord().missionKind = kindName ? kindName : "";
  PilotRecord().kindIndex = record->GetMissionKind();
  PilotRecord().missionNumber = record->GetMission();
  SetPilotRecord(true, record->GetKind());
}

CLoadState::~CLoadState() { delete cutScene; }

int CLoadState::Enter() {
  next = -1;
  started_ = false;
  LoadStateFollowCurrentRecord();
  const int kind = GetPilotRecordKind();
  setName = BriefingSetName(kind, PilotRecord().missionKind.c_str(), PilotRecord().missionNumber);
  CQMechApp* app = qMechApp();
  delete cutScene;
  cutScene = nullptr;
  pending_ = false;
  // With a cut-scene the loader is held back until Frame has seen the script end; otherwise it
  // starts here. Either way started_ stays false if the waynets or the loader fail, which Frame
  // turns into a failed launch.
  if (kind == PILOT_RECORD_CAMPAIGN && app && app->playMovies_) {
    cutScene = new CQFmvScript(nullptr, nullptr, nullptr);
    pending_ = true;
  } else {
    CMission& m = Mission();
    started_ = m.LoadWaynets() && m.StartLoader();
  }
  return 1;
}

int CLoadState::Frame() {
  qInPoll(0);
  {
    // The inner block releases the lock before any of the mission work below.
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    qSndUpdate(0);
  }
  // Once a target is chosen, later frames only poll input and update sound, so the mission is not
  // launched twice.
  if (next >= 0) return 0;
  CMission& m = Mission();
  if (cutScene) {
    // The first frame only loads and starts the script: operation 2, mission 3 plays section
    // "c2m3". If loading fails, Start is skipped and the next frame's Update decides when to go
    // on.
    if (pending_) {
      pending_ = false;
      CCampaignRecord* c = nullptr;
      if (CPilotProfile* p = GetCurrentPilot()) c = p->GetCampaignRecord();
      char section[32];
      std::snprintf(section, sizeof section, "c%dm%d", c ? c->GetOperation() : 1,
                    c ? c->GetMission() : PilotRecord().missionNumber);
      if (cutScene->Load("fmv.qrd", section) != -1) cutScene->Start();
      return 0;
    }
    if (cutScene->Update()) return 0;
    cutScene->Stop(1);
    delete cutScene;
    cutScene = nullptr;
    started_ = m.LoadWaynets() && m.StartLoader();
    return 0;
  }
  // When the loader never started there is nothing to wait for, and control falls through to the
  // failure path.
  if (started_ && !m.WaitForLoad()) {
    qVidPresent(nullptr, nullptr, 0, 0);
    return 0;
  }
  // A network mission's messages are handled from its launch on.
  const bool network = GetPilotRecordKind() == PILOT_RECORD_MULTIPLAYER;
  if (started_ && network) MpRegisterMissionHandlers();
  const bool launched = started_ && m.Launch();
  if (network && !launched) MpUnregisterMissionHandlers();
  std::printf("Launch: %s %s\n", setName.c_str(), launched ? "ok" : "failed");
  std::fflush(stdout);
  if (!launched) m.Unload(true);
  // Set before the switch, since it selects the state; Exit leaves it readable until the next
  // Enter.
  next = launched ? GS_CORE : GS_MAIN;
  if (CQMechApp* app = qMechApp()) app->SwitchState(CQMechApp::GetState(next), 0);
  return 0;
}

void CLoadState::Exit() {
  started_ = false;
  delete cutScene;
  cutScene = nullptr;
}
