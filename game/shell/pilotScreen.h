// The pilot selection screen: PILOTDIALOG of "dialog.qrd". The player picks, creates, renames or
// deletes a pilot and sees the pilot's record of the screen's mode (campaign games, instant-
// action totals, the multiplayer summary, the training scenarios); ACCEPT makes the pilot
// current and pops with 2, CANCEL and Esc pop with 3 without a pilot.
//
// - Pilot screen (pilotScreen.cpp): CPilotState/CPilotDialog on "dialog.qrd" PILOTDIALOG: the pilot
//   list, EDITBAR and RENAMEBAR (15 characters, ten refused), the record list of the mode or the
//   four training scenarios, DELETE after the player's yes (PilotScreenAskDelete; tests set a
//   hook), Ctrl+R, Delete; ACCEPT makes the pilot current. A campaign game chosen whose mission
//   the installed data lacks starts again from the first mission, with a message. In a network session the state pops
//   itself at once without showing its screen, and its Exit then leaves the input alone (the mouse
//   stays in use for the mission's box).
#pragma once

#include <functional>
#include <string>

#include "ui/dialogState.h"
#include "ui/widgets.h"

class CPilotProfile;
class CPilotDialog;

// An edit box of the screen: a new pilot's name (EDITBAR) or a new name for one (RENAMEBAR).
class CPilotEditBox : public CEditBox {
 public:
  CPilotEditBox(CPilotDialog* dialog, bool rename);
  void OnEnter() override;
  void OnEscape() override;
  void OnLeftUp() override;

  CPilotDialog* dialog;
  bool rename;
};

// The pilot list and the record list report their selections here.
class CPilotList : public CListControl {
 public:
  CPilotList(CPilotDialog* dialog, int id) : CListControl(id), dialog_(dialog) {}
  void SetSelection(int index) override;

 private:
  CPilotDialog* dialog_;
};

// The campaign games of the selected pilot: choosing one makes it the game played.
class CGameList : public CListControl {
 public:
  CGameList(CPilotDialog* dialog, int id) : CListControl(id), dialog_(dialog) {}
  void SetSelection(int index) override;

 private:
  CPilotDialog* dialog_;
};

class CScenarioList : public CCycleButton {
 public:
  CScenarioList(CPilotDialog* dialog, int id) : CCycleButton(id), dialog_(dialog) {}
  void SetSelection(int index) override;

 private:
  CPilotDialog* dialog_;
};

class CPilotDialog : public CQTwoDCommandDialog {
 public:
  enum : int { kCancel = 23, kAccept = 24, kDelete = 25, kRename = 26, kPilotList = 30, kGameList = 31 };
  explicit CPilotDialog(CDialogState* state);
  ~CPilotDialog() override;

  void OnCommand(int commandId, int a, intptr_t b) override;
  void Update(float dt) override;

  // The state's mode applied: which of GAMELIST and the scenario controls show, the heading
  // over them and the last lesson's result.
  void ApplyMode(int mode);
  // Clears and refills PILOTLIST; selects `select`, else the selected pilot, else the first row.
  void RefreshPilots(bool openEditor, CPilotProfile* select);
  void FillGameList();
  // A PILOTLIST row chosen (by the player or a refresh).
  void SelectPilot(int row);
  // Campaign mode: the game of the GAMELIST row becomes the pilot's current record.
  void SelectGame(int row);
  // A campaign game chosen whose mission the data does not hold starts again from the first
  // mission, named in a message; the pilot's other games and records stay.
  void CheckCampaignGame();
  void SelectScenario(int index);
  // Training: the lesson's description broken into lines inside the record's panel, and the
  // completion and the last lesson's result moved down below it when it takes more room than
  // the definition leaves.
  void LayOutLesson();
  void StartRename();
  // Commits a rename or confirms a new name under way; true.
  bool FinishEdits();
  void DeletePilot();
  void Leave();
  // The edit boxes' Enter and Esc.
  void EditEntered(bool rename);
  void EditCancelled(bool rename);
  bool Editing() const { return renaming || editingNew; }
  // The reports of pilot files that could not be read, taken from the pilot list, and shown
  // in one message box by the next update.
  void TakeProblems();
  void ShowProblems();

  bool loaded = false;
  int mode = -1;
  CPilotProfile* selected = nullptr;
  bool renaming = false;
  bool editingNew = false;
  // The screen asked to be left: one Escape seen by the name bar and the screen leaves once.
  bool leaving = false;
  bool filling = false;  // selections made while the lists are filled are not the player's
  CQTwoDImage lines, lines2;
  CMenuButton cancel{kCancel}, accept{kAccept};
  CPilotList pilotList{this, kPilotList};
  CGameList gameList{this, kGameList};
  CPilotEditBox editBar{this, false}, renameBar{this, true};
  CQTwoDCommandButton deleteButton, renameButton;
  CScenarioList scenarioList{this, -1};
  CCycleButton scenarioDesc{-1}, scenarioComplete{-1};
  // The heading over the record (what it lists in the mode) and, in training, the result of
  // the lesson the pilot has just played.
  CQTwoDButton recordCaption, lessonResult;
  // Where the definition places the completion and the result, and the gap it leaves above each.
  int completeY = 0, resultY = 0, completeGap = 0, resultGap = 0;
  std::vector<std::string> gameLines;
  std::vector<std::string> problems;

 private:
  CDialogState* state_;
};

class CPilotState : public CDialogState {
 public:
  CPilotState();
  // Stores the mode (a career record kind); with the dialog made, applies it and refills
  // GAMELIST.
  void SetMode(int mode);
  int Mode() const { return mode_; }
  int Enter() override;
  // Undoes the dialog state's entry only when the screen was shown: in network play the state
  // pops itself at once and its screen never is, so the input stays as it was (the mouse in use
  // for the mission's box).
  void Exit() override;
  void OnEscape() override;
  CPilotDialog* Screen() const { return static_cast<CPilotDialog*>(dialog_); }

 private:
  int mode_ = -1;
  bool shown_ = false;
};

// Asks whether to delete the named pilot (1: yes); the game's message box unless an answerer
// stands in for the player (pilotDeleteQuestion.h).
int PilotScreenAskDelete(const char* name);
