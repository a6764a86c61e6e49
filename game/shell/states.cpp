// The game's state table and its simple states.
#include "shell/states.h"

#include <cstdio>

#include "common/appCalls.h"
#include "common/options.h"
#include "qInput.h"
#include "qRender.h"
#include "qSound.h"
#include "qVideo.h"
#include "shell/app.h"
#include "ui/dialogState.h"
#include "world/mission.h"

namespace {

// The static state objects, built in this order before the application and destroyed in the
// reverse order.
CAttractState gAttract;
CIntroState gIntro;
CMainState gMain;
CPauseState gPause;
CExitState gExit;
CCoreState gCore;
CLoadState gLoad;
CMultiExitState gMultiExit[2];

const char* const kFmvFile = "fmv.qrd";
constexpr int kKeyEscape = 0x01;

// The rasteriser and the full-screen effects draw straight onto the display surface.
void pointRasteriserAtDisplay() {
  VidRect* d = qVidGetDisplayRect();
  // Without a display rectangle or pixels, both targets stay as they were.
  if (!d || !qVidGetDisplayPixels()) return;
  qRndrRect rect{d->left, d->top, d->right, d->bottom};
  qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, qVidGetDisplayPitch());
  qRndrSetEffectTarget(qVidGetDisplayPixels(), qVidGetDisplayWidth(), qVidGetDisplayHeight(), qVidGetDisplayPitch());
}

// Takes the pointer's address so that it can be cleared: Frame, Exit and the destructor may each
// call this for the same script, and only the first call deletes.
void deleteScript(CQFmvScript** s) {
  if (!*s) return;
  (*s)->Stop(1);
  delete *s;
  *s = nullptr;
}

// A script for a section of fmv.qrd, started when the section was found.
CQFmvScript* startScript(const char* section) {
  auto* s = new CQFmvScript(nullptr, nullptr, qUtlMainWnd);
  // The script is returned even when the section didn't load, just not started; the caller owns it
  // either way.
  if (s->Load(kFmvFile, section) > 0) s->Start();
  return s;
}

}  // namespace

// The objects are static, so callers must not delete them. GS_MAIN and GS_MENU give the same
// pointer and can't be told apart by it.
CQGameState* GameStateGet(int id) {
  switch (id) {
    case GS_ATTRACT: return &gAttract;
    case GS_INTRO: return &gIntro;
    case GS_MAIN:
    case GS_MENU: return &gMain;
    case GS_PAUSE: return &gPause;
    case GS_EXIT: return &gExit;
    case GS_CORE: return &gCore;
    case GS_LOAD: return &gLoad;
    default: return nullptr;
  }
}

CMultiExitState* GameMultiExitState(int which) { return which >= 0 && which < 2 ? &gMultiExit[which] : nullptr; }

// ---- Intro ----------------------------------------------------------------------------------------

CIntroState::~CIntroState() {
  deleteScript(&intro_);
  deleteScript(&splash_);
}

int CIntroState::Enter() {
  pointRasteriserAtDisplay();
  CQMechApp* app = qMechApp();
  // When this is skipped intro_ stays null, and Frame goes straight on to the splash stage.
  if (app && !app->quickStart_ && app->playMovies_) intro_ = startScript("INTRO");
  return 1;
}

int CIntroState::Frame() {
  qInPoll(0);
  if (intro_) {
    if (!intro_->Update()) deleteScript(&intro_);
    // The splash waits for a later pass, even when the intro ended in this one.
    return 0;
  }
  CQMechApp* app = qMechApp();
  const bool quick = app && app->quickStart_;
  // splash_ is null again once the splash has ended, so splashShown_ is what keeps it from
  // starting over. A quick start passes both movies and switches on its first frame.
  if (!splash_ && !quick && !splashShown_) {
    splashShown_ = true;
    splash_ = startScript("SPLASH");
  }
  if (splash_ && !splash_->Update()) deleteScript(&splash_);
  if (!splash_ && app) app->SwitchState(CQMechApp::GetState(GS_MENU), 0);
  return 0;
}

void CIntroState::Exit() {
  deleteScript(&intro_);
  deleteScript(&splash_);
  splashShown_ = false;
}

// ---- Attract ----------------------------------------------------------------------------------------

CAttractState::~CAttractState() { deleteScript(&script_); }

int CAttractState::Enter() {
  pointRasteriserAtDisplay();
  CQMechApp* app = qMechApp();
  // With movies off script_ stays null, which Frame treats like a finished movie: it pops the
  // state on its first pass.
  if (!app || !app->playMovies_) return 1;
  qCdPause();
  script_ = startScript("ATTRACT");
  return 1;
}

int CAttractState::Frame() {
  qInPoll(0);
  if (!script_ || !script_->Update()) {
    // popQueued_ limits the pop to one per entry, however many passes run before Exit.
    if (CQMechApp* app = qMechApp(); app && !popQueued_) {
      popQueued_ = true;
      app->PopState(1);
      qCdResume(6);
    }
  }
  return 0;
}

void CAttractState::Exit() {
  deleteScript(&script_);
  // The state object is static and entered again later, so the flag must be cleared or the next
  // visit would never pop.
  popQueued_ = false;
}

// ---- Exit and Multi-Exit -------------------------------------------------------------------------------

int CExitState::Enter() {
  if (CQMechApp* app = qMechApp()) app->ShutdownEngine();
  return 1;
}

int CMultiExitState::Enter() {
  // The network mission that ended goes with its world; back to the menu.
  if (Mission().loaded) Mission().Unload(true);
  if (CQMechApp* app = qMechApp()) app->SwitchState(CQMechApp::GetState(GS_MAIN), 0);
  return 1;
}

void SwitchFadeToMultiplayerExit(bool sessionOver) {
  // The network is turned off only when the session is over, and before the fade is asked for. The
  // fade leads to the first Multi-Exit state, whose Enter unloads a loaded mission and moves on to
  // Main.
  if (CQMechApp* app = qMechApp(); app && sessionOver) app->EnableNetwork(false);
  SwitchFadeState(GameMultiExitState(0), 0, 1, 2, 2.0f, 0, 0, 0);
}
