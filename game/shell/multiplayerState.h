// The Multiplayer State: the dialog state of network play. It owns the session screen, the
// lobby room and the new-team screen, shows the one asked for, and hands a started game over
// to the Load state. The pilot is chosen first, on the pilot screen in its multiplayer mode.
//
// - multiplayerState.cpp: the Multiplayer State the main menu's MULTIPLAYER button pushes: pilot
//   screen in its multiplayer mode, then the session screen, the lobby room and the new-team screen
//   (their models of multiplayerSession/multiplayerLobby) by request, and the start into the Load
//   state.
//
// - multiplayerScript.cpp: input-script lines for network runs ("lobby players N", "lobby locked",
//   "lobby startable", "lobby chat WORD", "remote N"): a script holds until the other machines have
//   done their part.
//   The two-program match of game/integration uses them.
#pragma once

#include <memory>

#include "shell/multiplayerLobby.h"
#include "shell/multiplayerScreens.h"
#include "shell/multiplayerSession.h"
#include "ui/dialogState.h"

class CMultiplayerState : public CDialogState {
 public:
  enum Screen { kNone = 0, kSession = 1, kLobby = 2, kNewTeam = 3 };

  CMultiplayerState();
  ~CMultiplayerState() override;
  int Enter() override;
  int Frame() override;
  void Resume(int argument) override;
  // The drawn screens' own Cancel buttons leave them and Escape does nothing; without their
  // definition file Escape does what the shown screen's Cancel does, so the player is never
  // stuck.
  void OnEscape() override;

  void SelectScreen(int screen, bool enter);
  // Leaves the state and lets the Load state brief and load the network mission.
  void StartGame();
  // A command of the lobby room: its new-team and pick-colour buttons open the new-team
  // screen; everything else is the room's own.
  void LobbyCommand(int id);

  CMpSessionDialog& Session() { return session_; }
  CMpLobbyDialog& Lobby() { return lobby_; }
  CMpNewTeamDialog& NewTeam() { return newTeam_; }
  int Requested() const { return requested_; }
  int Shown() const { return shown_; }
  CPilotProfile* Pilot() const { return pilot_; }
  // The drawn screens (null until the first frame; each shows only when its definition loaded).
  CMpScreen* Screen(int screen) const;

 private:
  // Takes up what a screen asked for in its last command.
  void FollowScreens();
  // Makes the shown screen's drawn dialog the state's dialog.
  void ShowScreen();

  CMpSessionDialog session_;
  CMpLobbyDialog lobby_;
  CMpNewTeamDialog newTeam_;
  std::unique_ptr<CMpScreen> screens_[3];
  CPilotProfile* pilot_ = nullptr;
  int requested_ = kSession, shown_ = kNone;
  bool enter_ = true;
  bool modeNewTeam_ = false, modePickColour_ = false, modeJoin_ = false;
};
