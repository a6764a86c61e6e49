// The Load state: the campaign cut-scene, then the briefing while the mission loads.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "common/soundCue.h"
#include "common/worldState.h"
#include "input/plInputScript.h"
#include "mech/mechLib.h"
#include "pilot/carriedSalvage.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecordView.h"
#include "pilot/pilotRecords.h"
#include "qFMV.h"
#include "qImage.h"
#include "qInput.h"
#include "qRandom.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/app.h"
#include "shell/briefing.h"
#include "shell/states.h"
#include "world/mission.h"

std::string BriefingSetName(int kind, const char* kindName, int mission) {
  const char* format = kind == PILOT_RECORD_INSTANT_ACTION                              ? "brief_ia%s%d"
                       : kind == PILOT_RECORD_MULTIPLAYER                               ? "brief_mp%s%d"
                       : kind == PILOT_RECORD_CAMPAIGN || kind == PILOT_RECORD_TRAINING ? "brief_%s%d"
                                                                                        : nullptr;
  if (!format) return "default";
  char name[128];
  std::snprintf(name, sizeof name, format, kindName ? kindName : "", mission);
  return name;
}

void LoadStateFollowCurrentRecord() {
  CPilotProfile* pilot = GetCurrentPilot();
  CPilotRecord* record = pilot ? pilot->CurrentRecord() : nullptr;
  if (!record) return;
  SetPilotRecord(true, record->GetKind());
}

CLoadState::~CLoadState() { delete cutScene; }

int CLoadState::Enter() {
  CDialogState::Enter();
  next = -1;
  pending = true;
  LoadStateFollowCurrentRecord();
  const int kind = GetPilotRecordKind();
  setName = BriefingSetName(kind, MissionKindName(), MissionNumber());
  if (CPilotProfile* p = GetCurrentPilot())
    if (CCampaignRecord* c = p->GetCampaignRecord())
      std::printf("Load State: campaign operation %d, mission %d of pilot %s\n", c->GetOperation(), c->GetMission(),
                  p->Name());
  delete cutScene;
  cutScene = nullptr;
  CQMechApp* app = qMechApp();
  if (kind == PILOT_RECORD_CAMPAIGN && app && app->playMovies_ && !launchWhenLoaded)
    cutScene = new CQFmvScript(nullptr, nullptr, nullptr);
  return 1;
}

int CLoadState::Frame() {
  if (cutScene) {
    if (pending) {
      pending = false;
      CPilotProfile* p = GetCurrentPilot();
      CCampaignRecord* c = p ? p->GetCampaignRecord() : nullptr;
      char section[32];
      std::snprintf(section, sizeof section, "c%dm%d", c ? c->GetOperation() : 1,
                    c ? c->GetMission() : MissionNumber());
      if (cutScene->Load("fmv.qrd", section) != -1) cutScene->Start();
      return 0;
    }
    qInPoll(0);
    {
      std::lock_guard<std::mutex> hold(SoundLookupLock());
      qSndUpdate(0);
    }
    if (cutScene->Update()) return 0;
    cutScene->Stop(1);
    delete cutScene;
    cutScene = nullptr;
    pending = true;
    return 0;
  }
  if (!pending) {
    // The briefing runs; the loader thread may look sounds up meanwhile.
    qInPoll(0);
    {
      std::lock_guard<std::mutex> hold(SoundLookupLock());
      PlayScreenSoundWhenDue();
      qSndUpdate(0);
    }
    qVidLockDisplaySurface();
    if (dialog_) dialog_->Update(qTimerFrameTime);
    qVidUnlockDisplaySurface();
    qVidPresent(nullptr, nullptr, 0, 0);
    auto* briefing = dynamic_cast<CBriefingDialog*>(dialog_);
    if (!briefing || !briefing->loaded) {
      // While the loader's thread works, the briefing is drawn at most 60 times a second:
      // passes beyond that show nothing new and take the processor from the load.
      // Real time, also in a scripted run, whose game clock stands still between passes.
      using Clock = std::chrono::steady_clock;
      static Clock::time_point last;
      std::this_thread::sleep_until(last + std::chrono::microseconds(1000000 / 60));
      last = Clock::now();
    }
    if (launchWhenLoaded && next == -1 && briefing && briefing->loaded) {
      launchWhenLoaded = false;
      // The salvage of the mission was offered before the first launch.
      briefing->salvageVisited = true;
      briefing->StopSequence();
      briefing->Launch();
    }
    return 0;
  }
  // The set-up: texture folders, waynets, the briefing's sounds and screen, then the loader.
  // A run played from an input script loads alike whatever the date: the random numbers that
  // place the instant-action opponents start from one seed.
  if (plInScriptPlaying()) qSRand(1);
  const int kind = GetPilotRecordKind();
  const std::string kindName = MissionKindName();
  SetTextureDirectory(("qbd;qbd\\" + kindName).c_str());
  CMission& m = Mission();
  // A world of another kind kept from the last mission goes before the briefing is built: its
  // unload frees every library picture, which the loader's thread would otherwise do under the
  // briefing's feet (the next operation's first mission).
  if (m.worldKind >= 0 && m.worldKind != MissionKindIndex(kindName.c_str())) m.UnloadWorld();
  m.LoadWaynets();
  setName = BriefingSetName(kind, kindName.c_str(), MissionNumber());
  {
    // The briefing's own sounds, and the front end's (its screen and buttons sound as the
    // menus' do; the main menu unloads them again when it goes).
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    qSndLoadSet(setName.c_str());
    qSndLoadSet("MENU");
  }
  DropDialog();
  auto* briefing = new CBriefingDialog(setName.c_str(), this);
  dialog_ = briefing;
  CQTwoDElement* cursor = briefing->cursor;
  briefing->SetCursor(nullptr);
  briefing->InvalidateAll();
  briefing->StartSequence();
  if (!m.StartLoader()) std::fprintf(stderr, "Load State: the mission loader did not start\n");
  briefing->SetCursor(cursor);
  pending = false;
  return 0;
}

void CLoadState::Resume(int argument) {
  if (argument == 4) {
    if (auto* b = CurrentBriefing()) {
      CPilotProfile* p = GetCurrentPilot();
      ReallocateCarriedSalvage(p ? p->CurrentRecord() : nullptr, &b->carried, &b->overflow);
      b->ShowReallocation(true);
    }
  }
  CDialogState::Resume(1);
}

void CLoadState::Exit() {
  launchWhenLoaded = false;
  // The loader may still be calling into the briefing (the window was closed while loading):
  // wait for it before the briefing goes.
  Mission().JoinLoader();
  CDialogState::Exit();
  DropDialog();
  delete cutScene;
  cutScene = nullptr;
  if (unloadOnExit) {
    unloadOnExit = false;
    Mission().Unload(true);
  }
}
