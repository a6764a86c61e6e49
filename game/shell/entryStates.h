// The three ways from the main menu into a mission: the Campaign, Training and Action (instant
// action) states. Each first puts the pilot screen over itself in its own mode; once a pilot is
// accepted the Campaign state may play the campaign's introduction movie, the Action state
// shows its setup screen, and each then hands over to the Load state. A cancelled pilot screen
// returns to the menu in one step.
//
// - Entry states (entryStates.cpp): Campaign, Training and Action push the pilot screen in their
//   mode; a pilot accepted (pop 2) leads on (Campaign: the "campaign" movie for a new campaign,
//   then pop and switch to Load; Training: its record current, Load; Action: its setup screen,
//   actionDialog.cpp: the label and row cycle-button variants, world, scenario, ally, enemy and
//   wave lists over the scenario table and wave table of actionRules.cpp and ai/missionVehicles.cpp;
//   ACCEPT writes the instant-action record and the pilot file; with FastMenu its lines and menu
//   buttons are baked under the lists, which stay live), a cancel (pop 3) returns to the menu at
//   once.
#pragma once

#include "ui/dialogState.h"

class CQFmvScript;
class CPilotState;

class CCampaignState : public CDialogState {
 public:
  CCampaignState() : CDialogState("Campaign State") {}
  ~CCampaignState() override;
  int Enter() override;
  int Frame() override;
  void Exit() override;
  void Resume(int argument) override;
  void OnEscape() override {}

  CQFmvScript* movie = nullptr;  // the campaign's introduction while it runs

 private:
  bool leaving_ = false;
};

class CTrainingState : public CDialogState {
 public:
  CTrainingState() : CDialogState("Training State") {}
  int Enter() override;
  void Resume(int argument) override;
  void OnEscape() override;
};

class CActionState : public CDialogState {
 public:
  CActionState();
  int Enter() override;
  void Resume(int argument) override;
  void OnEscape() override;
};

// The pilot screen the entry states put over themselves: the main menu's (null while the menu
// has not made it).
CPilotState* EntryPilotState();
void SetEntryPilotState(CPilotState* state);
