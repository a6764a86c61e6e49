// The Multiplayer State: pilot first, then the session screen, the lobby room and the new-team
// screen in turn, and the Load state once the host starts the game.
#include "shell/multiplayerState.h"

#include <string>

#include "common/eventLog.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qNetwork.h"
#include "qUtil.h"
#include "qVideo.h"
#include "shell/app.h"
#include "shell/entryStates.h"
#include "shell/pilotScreen.h"
#include "shell/states.h"

CMultiplayerState::CMultiplayerState() : CDialogState("Multiplayer State"), lobby_(nullptr) {
  CMpLobbyDialog::startGame = [this] { StartGame(); };
}

CMultiplayerState::~CMultiplayerState() {
  // The screens are this state's own, not the dialog state's.
  dialog_ = nullptr;
  CMpLobbyDialog::startGame = nullptr;
}

void CMultiplayerState::SelectScreen(int screen, bool enter) {
  requested_ = screen;
  enter_ = enter;
}

int CMultiplayerState::Enter() {
  shown_ = kNone;
  // Still in a session (a lobby launch, whose player is made once the pilot is chosen, or one
  // kept from before): straight to the room.
  requested_ = qNetIsActive() ? kLobby : kSession;
  enter_ = true;
  CDialogState::Enter();
  if (CPilotState* pilots = EntryPilotState()) {
    pilots->SetMode(PILOT_RECORD_MULTIPLAYER);
    if (CQMechApp* app = qMechApp()) app->PushState(pilots, 0);
  }
  return 1;
}

void CMultiplayerState::Resume(int argument) {
  CQMechApp* app = qMechApp();
  switch (argument) {
    case 2: {
      CDialogState::Resume(1);
      if (app) app->EnableNetwork(true);
      const char* player = qNetGetPlayerName(qNetGetLocalPlayerId());
      std::string name = player ? player : "";
      if (app && qNetIsActive() && !qNetGetLocalPlayerId()) {
        // The session a lobby joined refused the player (its notice said why in a box): the
        // session is left and the player finds or hosts another on the multiplayer screen.
        if (const char* lobbyName = qNetGetLobbyPlayerName()) name = lobbyName;
        app->EnableNetwork(false);
        app->EnableNetwork(true);
        SelectScreen(kSession, true);
      }
      CPilotProfile* pilot = GetCurrentPilot();
      if (!pilot) {
        // A lobby launch has no pilot chosen: the one named like the local player, made when
        // missing through the careers' own checks on the name.
        if (!name.empty()) {
          pilot = PilotProfileFind(name.c_str());
          if (!pilot) pilot = PilotProfileCreate(name.c_str());
        }
        if (pilot) SetCurrentPilot(pilot);
      }
      if (!pilot) {
        if (app) {
          app->EnableNetwork(false);
          app->PopState(1);
        }
        return;
      }
      pilot_ = pilot;
      pilot->GetRecord(PILOT_RECORD_MULTIPLAYER);
      session_.SetProfile(pilot);
      lobby_.SetPilot(pilot);
      break;
    }
    case 3:
      CDialogState::Resume(0);
      if (app) {
        app->EnableNetwork(false);
        app->PopState(1);
      }
      break;
    case 4:
      CDialogState::Resume(1);
      lobby_.ReturnFromLab();
      break;
    default: break;
  }
}

void CMultiplayerState::LobbyCommand(int id) {
  switch (id) {
    case kLobbyNewTeam:
      modeNewTeam_ = modePickColour_ = modeJoin_ = true;
      lobby_.teamSelection = -1;
      SelectScreen(kNewTeam, true);
      break;
    case kLobbyPickColour:
      modeNewTeam_ = modeJoin_ = false;
      modePickColour_ = true;
      SelectScreen(kNewTeam, true);
      break;
    default: lobby_.OnCommand(id); break;
  }
}

void CMultiplayerState::OnEscape() {
  if (dialog_) return;
  switch (shown_) {
    case kLobby: lobby_.OnCommand(kLobbyCancel); break;
    case kNewTeam: newTeam_.OnCommand(1); break;
    default: session_.OnCommand(kSessionCancel); break;
  }
}

void CMultiplayerState::FollowScreens() {
  if (session_.requestedScreen) {
    SelectScreen(session_.requestedScreen, true);
    session_.requestedScreen = 0;
  }
  if (newTeam_.done) {
    newTeam_.done = false;
    SelectScreen(kLobby, false);
  }
}

void CMultiplayerState::StartGame() {
  if (CQMechApp* app = qMechApp()) {
    app->PopState(0);
    app->SwitchState(CQMechApp::GetState(GS_LOAD), 0);
  }
}

CMpScreen* CMultiplayerState::Screen(int screen) const {
  return screen >= kSession && screen <= kNewTeam ? screens_[screen - 1].get() : nullptr;
}

void CMultiplayerState::ShowScreen() {
  if (!screens_[0]) {
    // The session screen and the room keep what is on the display as their background: a
    // black one, not the menu's last picture.
    const uint16_t colour = qVidClearColor;
    qVidSetClearColor(0);
    qVidLockDisplaySurface();
    qVidClearDisplaySurface(nullptr);
    qVidUnlockDisplaySurface();
    qVidSetClearColor(colour);
    screens_[0] = std::make_unique<CMpSessionScreen>(this, &session_);
    screens_[1] = std::make_unique<CMpLobbyScreen>(this, &lobby_);
    screens_[2] = std::make_unique<CMpNewTeamScreen>(this, &newTeam_);
  }
  CMpScreen* next = Screen(shown_);
  if (next && !next->loaded) next = nullptr;
  if (next == dialog_) return;
  if (dialog_) dialog_->SetActive(0);
  dialog_ = next;
  if (next) {
    next->Sync();
    next->SetActive(1);
    next->InvalidateAll();
    EventLog("screen", {{"state", GetName()}, {"section", next->dialogName}, {"file", next->fileName}});
  }
}

int CMultiplayerState::Frame() {
  FollowScreens();
  if (requested_ != shown_) {
    if (enter_) {
      switch (requested_) {
        case kSession: session_.requestedScreen = 0; break;
        case kLobby: lobby_.Enter(); break;
        case kNewTeam: newTeam_.Init(&lobby_, modeNewTeam_, modePickColour_, modeJoin_); break;
        default: break;
      }
    }
    shown_ = requested_;
    ShowScreen();
  }
  if (shown_ == kSession) session_.Frame(qTimerFrameTime);
  if (shown_ == kLobby) lobby_.Frame();
  return CDialogState::Frame();
}
