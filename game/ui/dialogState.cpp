// The dialog state and the Fade State.
#include "ui/dialogState.h"

#include <cmath>

#include "common/appCalls.h"
#include "common/eventLog.h"
#include "qImage.h"
#include "qInput.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// One object serves every fade: setUp rewrites its fields and the state stack is handed its
// address, so a request made during a fade rewrites the running one.
CFadeState gFade;

void present() { qVidPresent(nullptr, nullptr, 0, 0); }

// The event log's "state" event, then "screen" when the state on top shows a dialog: after
// the state's own Enter or Resume, so that the dialog it made there is the one named.
void logStateAndScreen(const char* state, const char* change) {
  EventLog("state", {{"name", state}, {"change", change}});
  CQGameApp* app = qGameGetApp();
  // A top state that is not a CDialogState, such as the Fade State, gives null here and logs no
  // screen event.
  auto* top = app ? dynamic_cast<CDialogState*>(app->GetTopState()) : nullptr;
  if (!top || !top->Dialog()) return;
  const CQTwoDDialog* dialog = top->Dialog();
  EventLog("screen", {{"state", top->GetName()}, {"section", dialog->dialogName}, {"file", dialog->fileName}});
}

}  // namespace

// ---- dialog state -------------------------------------------------------------------------------

CDialogState::CDialogState(const char* name, CQTwoDCommandDialog* dialog) : CQGameState(name), dialog_(dialog) {}

CDialogState::~CDialogState() { DropDialog(); }

// The state owns the dialog it was given. The pointer is cleared because the destructor calls this
// again after an earlier drop.
void CDialogState::DropDialog() {
  delete dialog_;
  dialog_ = nullptr;
}

void CDialogState::ResetViewport() {
  qVidSetDoubleBuffer(0);
  qTwoDSetDoubleBuffered(0);
  if (uint16_t* pixels = qVidGetDisplayPixels()) {
    const VidRect* d = qVidGetDisplayRect();
    const qRndrRect rect{d->left, d->top, d->right, d->bottom};
    qRndrSetTarget(pixels, &rect, qVidGetBitsPerPixel(), qVidGetDisplayPitch());
  }
}

int CDialogState::Enter() {
  // The old setting must be taken here, before ResetViewport switches double buffering off again
  // and discards the result. Exit puts it back.
  savedDoubleBuffer_ = qVidSetDoubleBuffer(0);
  qTwoDSetDoubleBuffered(0);
  qInFlush();
  ResetViewport();
  qInMouseEnable();
  if (dialog_) {
    dialog_->SetActive(1);
    dialog_->InvalidateAll();
  }
  screenSoundDue_ = true;
  return 1;
}

// The flag is cleared before the lookup, so a missing sound is not searched for every frame.
// Without a dialog it stays set until a frame has one.
void CDialogState::PlayScreenSoundWhenDue() {
  if (!screenSoundDue_ || !dialog_) return;
  screenSoundDue_ = false;
  if (QSndSound* sound = qSndFind("screen_change")) qSndPlay(sound, 1.0f);
}

// Polling comes first, so Escape and the dialog work from this frame's input. OnEscape may drop
// the dialog, which is why dialog_ is tested only after it.
int CDialogState::Frame() {
  qInPoll(0);
  PlayScreenSoundWhenDue();
  qSndUpdate(0);
  if (qInKeyState(0x01) & 1) OnEscape();
  qVidLockDisplaySurface();
  if (dialog_) dialog_->Update(qTimerFrameTime);
  qVidUnlockDisplaySurface();
  present();
  return 0;
}

void CDialogState::Exit() {
  qVidLockDisplaySurface();
  if (dialog_) {
    dialog_->SetActive(0);
    dialog_->DrawSnapshot();
  }
  qVidUnlockDisplaySurface();
  qVidSetDoubleBuffer(savedDoubleBuffer_);
  qTwoDSetDoubleBuffered(savedDoubleBuffer_);
  qInKbdFlush();
  qInMouseDisable();
}

// With argument 0 nothing happens: the dialog stays active and no snapshot is drawn.
void CDialogState::Suspend(int argument) {
  if (!dialog_ || !argument) return;
  qVidLockDisplaySurface();
  dialog_->SetActive(0);
  dialog_->DrawSnapshot();
  qVidUnlockDisplaySurface();
  present();
}

// The raster target is set again whatever the argument, but only an argument of exactly 1
// reactivates and redraws the dialog.
void CDialogState::Resume(int argument) {
  ResetViewport();
  if (!dialog_ || argument != 1) return;
  screenSoundDue_ = true;
  // This extra update of zero seconds is there to draw, so input is locked around it. The former
  // lock value is restored rather than a plain 0, in case the dialog was already locked.
  const int old = dialog_->SetInputLocked(1);
  qVidLockDisplaySurface();
  dialog_->SetActive(1);
  dialog_->InvalidateAll();
  dialog_->Update(0.0f);
  qVidUnlockDisplaySurface();
  dialog_->SetInputLocked(old);
  present();
}

void WatchDialogScreens() {
  if (EventLogOn()) qGameSetStateObserver(logStateAndScreen);
}

// ---- Fade State ---------------------------------------------------------------------------------

CFadeState::~CFadeState() { qImgFree(captured); }

void CFadeState::PrepareEnter() {
  qImgFree(captured);
  captured = qVidCaptureSurface(captureSource);
  ended = false;
}

int CFadeState::Enter() {
  savedDoubleBuffer = qVidSetDoubleBuffer(0);
  qTwoDSetDoubleBuffered(0);
  return 1;
}

// Draws the captured picture under a tint of the computed strength. Without a picture it returns
// false at once, so Frame goes straight on to the state change. With a rate of 2 and a dt of 0.1,
// progress grows by 0.2: the first strength is 0.8 for direction -1, else 0.2.
bool CFadeState::Step(float dt) {
  if (!captured) return false;
  bool running = true;
  double strength;
  const float advance = rate * dt;
  // A step that cannot be measured (no duration, or no time yet with an infinite rate) ends
  // the fade on its end picture instead of stalling it.
  if (!std::isfinite(advance)) {
    progress = 1.0f;
    strength = direction == -1 ? 0.0 : 1.0;
    running = false;
  } else {
    progress += advance;
    if (direction == -1) {
      strength = 1.0 - progress;
      if (!(strength > 0.0)) {
        strength = 0.0;
        running = false;
      }
    } else {
      // This direction ends only past 1, so a progress of exactly 1 takes one more step; direction
      // -1 already ends at 1, where its strength is 0.
      strength = progress;
      if (progress > 1.0f) {
        strength = 1.0;
        running = false;
      }
    }
  }
  lastStrength = strength;
  if (qVidHardwareMode) {
    qVidLockRenderSurface();
    qRndrDrawImage(captured, 0, 0, 0, nullptr);
    qVidUnlockRenderSurface();
  } else {
    qVidLockDisplaySurface();
    qRndrDrawImage(captured, 0, 0, 0, nullptr);
  }
  qRndrSetScreenTint(colour, nullptr, strength);
  if (qVidHardwareMode) {
    qVidBeginScene();
    qVidEndScene();
  } else {
    // The software path tints the pixels while the surface is still locked, then clears the tint
    // so that it does not stay set for later drawing.
    qRndrApplyScreenTint();
    qRndrClearScreenTint();
    qVidUnlockDisplaySurface();
  }
  present();
  return running;
}

int CFadeState::Frame() {
  if (ended) return 0;
  if (Step(qTimerFrameTime)) return 0;
  // Set before the stack is changed, so a further Frame call cannot pop or switch twice.
  // PrepareEnter clears it for the next fade.
  ended = true;
  CQGameApp* app = AppStates();
  if (!app) return 0;
  switch (operation) {
    case 0:
      app->PopState(argument);
      if (target) app->PushState(target, argument);
      break;
    case 1:
      app->PopState(0);
      app->PopState(argument);
      break;
    default:
      // The target is entered with 0; the caller's argument counts only when there is no target
      // and the fade is popped.
      if (target)
        app->SwitchState(target, 0);
      else
        app->PopState(argument);
      break;
  }
  return 0;
}

void CFadeState::Exit() {
  qVidSetDoubleBuffer(savedDoubleBuffer);
  qTwoDSetDoubleBuffered(savedDoubleBuffer);
  qImgFree(captured);
  // The object outlives the fade, and both PrepareEnter and the destructor free this pointer, so
  // it must not keep the old address.
  captured = nullptr;
}

namespace {

void setUp(CQGameState* target, int argument, int direction, int source, float seconds, int r, int g, int b,
           int operation) {
  CFadeState& f = gFade;
  f.target = target;
  f.argument = argument;
  f.captureSource = source;
  f.operation = operation;
  f.direction = direction;
  // Each component keeps its low 8 bits only: 255 stays, 256 becomes 0.
  f.colour =
      static_cast<uint16_t>(qVidRGBToPixel(static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)));
  f.duration = seconds;
  f.progress = 0.0f;
  // Half a second gives a rate of 2 per second. Zero seconds gives an infinite rate, which Step
  // takes as an immediate end.
  f.rate = 1.0f / seconds;
}

}  // namespace

// The fields are filled before the push because the fade's PrepareEnter reads captureSource.
void PushFadeState(CQGameState* target, int argument, int direction, int source, float seconds, int r, int g, int b) {
  setUp(target, argument, direction, source, seconds, r, g, b, 0);
  if (CQGameApp* app = AppStates()) app->PushState(&gFade, 0);
}

void SwitchFadeState(CQGameState* target, int argument, int direction, int source, float seconds, int r, int g, int b) {
  setUp(target, argument, direction, source, seconds, r, g, b, 2);
  if (CQGameApp* app = AppStates()) app->SwitchState(&gFade, 0);
}

// With no target, operation 0 is left with its pop alone, which carries the argument.
void PushFadeStateNoTarget(int argument, int direction, int source, float seconds, int r, int g, int b) {
  PushFadeState(nullptr, argument, direction, source, seconds, r, g, b);
}
