// The campaign, training and instant-action entry states.
#include "shell/entryStates.h"

#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qFMV.h"
#include "shell/actionDialog.h"
#include "shell/app.h"
#include "shell/pilotScreen.h"
#include "shell/states.h"

namespace {

// Borrowed, not owned: the main menu sets it when it makes the pilot state and clears it before
// deleting that state.
CPilotState* gPilotState = nullptr;

// Pops the entry state and lets the Load state replace the menu beneath it.
void toLoadState(CQMechApp* app) {
  app->PopState(0);
  app->SwitchState(CQMechApp::GetState(GS_LOAD), 0);
}

// The mode is set before the push, so the screen opens with the right kind of record. Without a
// pilot state or an app nothing is pushed.
void pushPilotScreen(int mode) {
  CQMechApp* app = qMechApp();
  if (!gPilotState || !app) return;
  gPilotState->SetMode(mode);
  app->PushState(gPilotState, 0);
}

// GetRecord is called for its effect on the pilot; its result is dropped. Without a current pilot
// nothing happens.
void makeCurrent(int kind) {
  if (CPilotProfile* p = GetCurrentPilot()) p->GetRecord(kind);
}

}  // namespace

CPilotState* EntryPilotState() { return gPilotState; }
void SetEntryPilotState(CPilotState* state) { gPilotState = state; }

// ---- Campaign ---------------------------------------------------------------------------------------

CCampaignState::~CCampaignState() { delete movie; }

int CCampaignState::Enter() {
  CDialogState::Enter();
  // The same state object is entered again for later campaigns, so the flag of the last hand-over
  // must be cleared.
  leaving_ = false;
  pushPilotScreen(PILOT_RECORD_CAMPAIGN);
  return 1;
}

// The argument is what the pilot screen was popped with: 2 for an accepted pilot, 3 for a cancel.
// Other values are ignored. The hand-over to the Load state is left to Frame, since a movie may
// have to run first.
void CCampaignState::Resume(int argument) {
  if (argument == 2) {
    CQMechApp* app = qMechApp();
    CPilotProfile* pilot = GetCurrentPilot();
    CPilotRecord* record = pilot ? pilot->CurrentRecord() : nullptr;
    // A new campaign (first mission of the first operation) opens with its introduction.
    if (app && app->playMovies_ && record && record->GetKind() == PILOT_RECORD_CAMPAIGN &&
        record->GetOperation() == 1 && record->GetMission() == 1) {
      delete movie;
      movie = new CQFmvScript(nullptr, nullptr, nullptr);
      if (movie->Load("fmv.qrd", "campaign") != -1) movie->Start();
    }
    CDialogState::Resume(1);
  } else if (argument == 3) {
    if (CQMechApp* app = qMechApp()) app->PopState(1);
  }
}

int CCampaignState::Frame() {
  if (movie) {
    // While the movie's Update returns nonzero, the hand-over below is not reached. Once it
    // returns 0 the movie is deleted and the hand-over follows in the same call.
    if (movie->Update()) return CDialogState::Frame();
    movie->Stop(1);
    delete movie;
    movie = nullptr;
  }
  if (CQMechApp* app = qMechApp(); app && !leaving_) {
    // Set before the hand-over, so that a further Frame does not pop and switch a second time.
    leaving_ = true;
    toLoadState(app);
  }
  return CDialogState::Frame();
}

void CCampaignState::Exit() {
  CDialogState::Exit();
  // Covers leaving while the movie still runs.
  delete movie;
  movie = nullptr;
}

// ---- Training ---------------------------------------------------------------------------------------

int CTrainingState::Enter() {
  CDialogState::Enter();
  pushPilotScreen(PILOT_RECORD_TRAINING);
  return 1;
}

void CTrainingState::Resume(int argument) {
  CQMechApp* app = qMechApp();
  if (argument == 2) {
    CDialogState::Resume(1);
    // The record must be current before the hand-over, because the Load state takes the kind of
    // mission from the pilot's current record.
    makeCurrent(PILOT_RECORD_TRAINING);
    if (app) toLoadState(app);
  } else if (argument == 3) {
    CDialogState::Resume(0);
    if (app) app->PopState(1);
  }
}

void CTrainingState::OnEscape() {
  if (CQMechApp* app = qMechApp()) app->PopState(1);
}

// ---- Action -------------------------------------------------------------------------------------------

CActionState::CActionState() : CDialogState("Action State") { dialog_ = new CActionDialog(this); }

int CActionState::Enter() {
  CDialogState::Enter();
  CQMechApp* app = qMechApp();
  // Set here as well as in pushPilotScreen, because the way back from a mission does not push the
  // screen.
  if (gPilotState) gPilotState->SetMode(PILOT_RECORD_INSTANT_ACTION);
  if (app && app->returnToActionOption_) {
    // Back from an instant-action mission: the same pilot goes on without the pilot screen.
    makeCurrent(PILOT_RECORD_INSTANT_ACTION);
    // The flag counts for one entry; the next one from the menu shows the pilot screen again.
    app->returnToActionOption_ = 0;
    static_cast<CActionDialog*>(dialog_)->Refresh();
  } else {
    pushPilotScreen(PILOT_RECORD_INSTANT_ACTION);
  }
  return 1;
}

void CActionState::Resume(int argument) {
  switch (argument) {
    case 2:
      makeCurrent(PILOT_RECORD_INSTANT_ACTION);
      CDialogState::Resume(1);
      // Refresh comes after makeCurrent, so the dialog is refreshed with the instant-action record
      // already chosen.
      static_cast<CActionDialog*>(dialog_)->Refresh();
      break;
    case 3:
      CDialogState::Resume(0);
      if (CQMechApp* app = qMechApp()) app->PopState(1);
      break;
    // Comes back to the setup screen without choosing a record or refreshing the dialog.
    case 4: CDialogState::Resume(1); break;
    default: break;
  }
}

void CActionState::OnEscape() {
  if (CQMechApp* app = qMechApp()) app->PopState(1);
}
