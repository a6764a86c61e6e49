// The pause screen and the in-mission message box.
#include "shell/pause.h"

#include <algorithm>

#include "common/options.h"
#include "common/shellUtil.h"
#include "common/worldState.h"
#include "net/multiplayerGame.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qImage.h"
#include "qInput.h"
#include "qRender.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/app.h"
#include "shell/missionExit.h"
#include "shell/optionsScreens.h"
#include "shell/states.h"

// ---- pause dialog -------------------------------------------------------------------------------

CPauseDialog::CPauseDialog(CPauseState* s) : state(s) {}

// RESUME and QUIT null voices and groups once they have dealt with them, so nothing is freed or
// restored twice here. REPLAY leaves both lists to this destructor.
CPauseDialog::~CPauseDialog() {
  if (voices) qSndFreeList(voices);
  if (groups) qSndRestoreRunningGroups(groups);
  voices = groups = nullptr;
  // The picture is detached from the element before it is freed, so frozen never points at a freed
  // image.
  Image* picture = frozen.image;
  frozen.SetImage(nullptr);
  qImgFree(picture);
  // Both elements are members and die with this dialog, so each leaves its owner first.
  for (CQTwoDElement* e : {static_cast<CQTwoDElement*>(&pauseText), static_cast<CQTwoDElement*>(&frozen)})
    if (e->owner) e->owner->Remove(e);
}

void CPauseDialog::OnCommand(int command, int, intptr_t) {
  CQMechApp* app = qMechApp();
  switch (command) {
    case 0:  // RESUME
      // The lines below still use this dialog's members, so the dialog has to outlive the pop
      // requested here.
      if (state) state->OnEscape();
      if (voices) {
        qSndResumeList(voices);
        qSndFreeList(voices);
        voices = nullptr;
      }
      if (groups) qSndRestoreRunningGroups(groups);
      groups = nullptr;
      break;
    case 1: {  // QUIT
      // The list is freed without being resumed, so the voices stopped in Enter stay stopped. The
      // groups are put back before qSndStopGroups, which is given no list, while the detached ones
      // are held only here.
      if (voices) qSndFreeList(voices);
      voices = nullptr;
      if (groups) {
        qSndRestoreRunningGroups(groups);
        qSndStopGroups();
      }
      groups = nullptr;
      if (!app) break;
      app->PopState(0);
      // The record kind picks the way out: kind 2 fades to the instant-action result and does not
      // call MissionEndNow here, while the others switch to GS_MAIN and end the mission at once,
      // kind 1 after rolling the campaign back.
      switch (GetPilotRecordKind()) {
        case 1:
          CampaignRollBack();
          app->SwitchState(CQMechApp::GetState(GS_MAIN), 0);
          MissionEndNow(false);
          break;
        case 2: SwitchFadeState(InstantActionResultState(), 0, 1, 2, 2.0f, 0, 0, 0); break;
        case 4: {
          // A lesson left from here is not passed: the picker says so.
          CPilotProfile* pilot = GetCurrentPilot();
          const CTrainingRecord* record = pilot ? pilot->GetTrainingRecord() : nullptr;
          app->SetReturnToTraining(true);
          // Without a pilot or a training record the lesson is 0, and the picker tells a result
          // only for lessons 1 to 4.
          app->SetLessonResult(record ? record->scenario : 0, false);
          app->SwitchState(CQMechApp::GetState(GS_MAIN), 0);
          MissionEndNow(false);
          break;
        }
        default:
          app->SwitchState(CQMechApp::GetState(GS_MAIN), 0);
          MissionEndNow(false);
          break;
      }
      break;
    }
    case 2:  // OPTIONS
      if (!state || !app) break;
      // The three states are made on first use and kept, so opening the options again during the
      // same pause reuses them. All three must exist before they are linked.
      if (!state->gameOptions) state->gameOptions = CreateGameOptionsState();
      if (!state->graphicsOptions) state->graphicsOptions = CreateGraphicsOptionsState();
      if (!state->controls) state->controls = CreateControlsState();
      LinkOptionStates(state->gameOptions, state->graphicsOptions, state->controls);
      app->PushState(state->gameOptions, 0);
      break;
    case 3:  // REPLAY
      if (app) app->PopState(0);
      // The true is what sets REPLAY apart from QUIT, which passes false.
      MissionEndNow(true);
      break;
    default: break;
  }
}

// ---- pause state --------------------------------------------------------------------------------

CPauseState::~CPauseState() { DeleteOptionStates(); }

// Runs from Exit and again from the destructor. The nulls make the second call harmless and let
// OPTIONS create the states anew.
void CPauseState::DeleteOptionStates() {
  delete gameOptions;
  delete graphicsOptions;
  delete controls;
  gameOptions = graphicsOptions = controls = nullptr;
}

int CPauseState::Enter() {
  CDialogState::Enter();
  missionMode_ = OptionsGetVideoMode();
  // The picture of the mission is blurred in four passes, each shown.
  for (int round = 0; round < 4; ++round) {
    // The lock covers the drawing only and is released before each present. The blur comes before
    // the capture below, so the frozen picture is the blurred one.
    qVidLockDisplaySurface();
    qRndrBlur(nullptr, 0);
    qVidUnlockDisplaySurface();
    qVidPresent(nullptr, nullptr, 0, 0);
  }
  auto* d = new CPauseDialog(this);
  d->voices = qSndListPlaying();
  if (d->voices) qSndStopList(d->voices);
  d->groups = qSndTakeRunningGroups();
  if (uint16_t* pixels = qVidGetDisplayPixels())
    qRndrSetEffectTarget(pixels, qVidGetDisplayWidth(), qVidGetDisplayHeight(), qVidGetDisplayPitch());
  d->frozen.SetPosition(0, 0);
  qVidLockDisplaySurface();
  d->frozen.SetImage(qVidCaptureSurface(1));  // the capture is freed with the dialog
  qVidUnlockDisplaySurface();
  d->Add(&d->frozen);
  // The screen is laid out for 640 x 480: on a larger mission display it stands in the middle.
  d->originX = std::max(0, (qVidGetDisplayWidth() - 640) / 2);
  // On an 800 x 600 display the origin is (80, 60); at 640 x 480 or smaller it stays at 0 and
  // never goes negative.
  d->originY = std::max(0, (qVidGetDisplayHeight() - 480) / 2);
  // If the definition does not load, the dialog still opens over the picture, with no buttons
  // bound.
  if (d->LoadFile("dlgPause.qrd", "PAUSEDIALOG", 0)) {
    d->BindPrimitive(&d->pauseText, "PAUSETEXT");
    d->BindButton(&d->quit, "QUIT");
    d->BindButton(&d->resume, "RESUME");
    d->BindButton(&d->options, "OPTIONS");
    const int kind = GetPilotRecordKind();
    if (kind == 1 || kind == 2) d->BindButton(&d->replay, "REPLAY");
    d->FreeDefinition();
  }
  if (MissionOptionsLocked()) {
    d->options.Hide();
    d->options.GetRect();
  }
  dialog_ = d;
  d->SetActive(1);
  return 1;
}

// The options screens show in the menus' mode: coming back from them, the mission's mode
// returns with the paused picture and the screen over it.
void CPauseState::Resume(int argument) {
  // A changed mode brings other display pixels, so the effect target is set again. This comes
  // before the base class resumes the dialog.
  if (missionMode_ != 0 && OptionsGetVideoMode() != missionMode_) {
    ChangeVideoMode(missionMode_);
    if (uint16_t* pixels = qVidGetDisplayPixels())
      qRndrSetEffectTarget(pixels, qVidGetDisplayWidth(), qVidGetDisplayHeight(), qVidGetDisplayPitch());
  }
  CDialogState::Resume(argument);
}

void CPauseState::Exit() {
  CDialogState::Exit();
  DropDialog();
  DeleteOptionStates();
}

void CPauseState::OnEscape() {
  if (CQMechApp* app = qMechApp()) app->PopState(6);
}

// ---- in-mission message box ---------------------------------------------------------------------

CPopupBox::CPopupBox() : CQTwoDMessageBox("dlgMessage.qrd", "MESSAGEBOX", 1) {
  for (int k = 0; k < kButtons; ++k) {
    if (k == kOk || k == kCancel)
      buttons[k]->Show(-1.0f);
    else
      buttons[k]->Hide();
  }
  message.SetTextId(3553);
  title.SetTextId(7);
}

// Close gives the mouse button its command back if the box is destroyed while open.
CPopupBox::~CPopupBox() {
  Close();
  if (extra.owner) Remove(&extra);
}

// A second call while open must do nothing: it would save the cleared binding over the real one,
// and Close could no longer restore it.
void CPopupBox::Open() {
  if (active) return;
  SetActive(1);
  mouseCommand = qInCmdForMouseButton(1);
  mouseBinding = mouseCommand ? qInCmdGetMouseButton(mouseCommand) : 0;
  // A click on the box must not also fire the command of the button.
  if (mouseCommand) qInCmdSetMouseButton(0, mouseCommand);
}

void CPopupBox::Close() {
  if (!active) return;
  if (mouseCommand) qInCmdSetMouseButton(mouseBinding, mouseCommand);
  mouseCommand = mouseBinding = 0;
  SetActive(0);
}

void CPopupBox::OnOk() {
  MpUnregisterMissionHandlers();
  if (CQMechApp* app = qMechApp()) app->EnableNetwork(false);
  SwitchFadeState(GameMultiExitState(0), 0, 1, 2, 2.0f, 0, 0, 0);
  result = QTWOD_IDOK;
  Close();
}

void CPopupBox::OnCancel() {
  result = QTWOD_IDCANCEL;
  Close();
}

void CPopupBox::OnUserButton() { framesLeft = 1; }
