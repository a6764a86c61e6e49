// The pause screen of a single-player mission, the in-mission message box of a network game.
#pragma once

#include "qTwoD.h"
#include "ui/dialogState.h"

struct qList;
class CPauseState;

// The pause screen's dialog: RESUME 0, QUIT 1, OPTIONS 2, REPLAY 3, over the frozen picture.
class CPauseDialog : public CQTwoDCommandDialog {
 public:
  explicit CPauseDialog(CPauseState* state);
  ~CPauseDialog() override;
  void OnCommand(int commandId, int a, intptr_t b) override;

  CPauseState* state;
  CQTwoDCommandButton resume{0}, quit{1}, options{2}, replay{3};
  CQTwoDTextWindow pauseText;
  CQTwoDImage frozen;
  qList* voices = nullptr;  // playing when the pause began
  qList* groups = nullptr;  // the running sound groups, detached
};

class CPauseState : public CDialogState {
 public:
  CPauseState() : CDialogState("Pause State") {}
  ~CPauseState() override;
  int Enter() override;
  void Exit() override;
  void Resume(int argument) override;
  void OnEscape() override;
  CPauseDialog* PauseDialog() const { return static_cast<CPauseDialog*>(dialog_); }

  CQGameState* gameOptions = nullptr;
  CQGameState* graphicsOptions = nullptr;
  CQGameState* controls = nullptr;

 private:
  void DeleteOptionStates();
  int missionMode_ = 0;  // the video mode the mission was paused in
};

// Escape in a network game: the mission goes on behind a box asking whether to leave it.
class CPopupBox : public CQTwoDMessageBox {
 public:
  CPopupBox();
  ~CPopupBox() override;
  void Open();
  void Close();
  void OnOk() override;
  void OnCancel() override;
  void OnUserButton() override;

  CQTwoDImage extra;
  int mouseCommand = 0;  // the command of mouse button 1 while the box is open
  int mouseBinding = 0;
  int steering = 1;  // whether the mouse steered the mech before the box opened
};
