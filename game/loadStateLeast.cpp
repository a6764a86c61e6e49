// The least Load state: load, launch, Core.
#include "loadStateLeast.h"

#include <mutex>

#include "mechApp.h"
#include "mission.h"
#include "qInput.h"
#include "qSound.h"
#include "qVideo.h"
#include "soundCue.h"
#include "states.h"

int CLoadState::Enter() {
  next = -1;
  CMission& m = Mission();
  started_ = m.LoadWaynets() && m.StartLoader();
  return 1;
}

int CLoadState::Frame() {
  qInPoll(0);
  {
    std::lock_guard<std::mutex> hold(SoundLookupLock());
    qSndUpdate(0);
  }
  if (next >= 0) return 0;
  CMission& m = Mission();
  if (started_ && !m.WaitForLoad()) {
    qVidPresent(nullptr, nullptr, 0, 0);
    return 0;
  }
  const bool launched = started_ && m.Launch();
  if (!launched) m.Unload(true);
  next = launched ? GS_CORE : GS_MAIN;
  if (CQMechApp* app = qMechApp()) app->SwitchState(CQMechApp::GetState(next), 0);
  return 0;
}

void CLoadState::Exit() { started_ = false; }
