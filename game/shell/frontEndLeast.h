// Least stand-ins for the front-end screens the main menu creates (instant action, pilot,
// campaign, training, the three options screens, multiplayer, credits) until their own screens
// exist: each is a dialog state with no dialog whose Escape returns to the menu.
#pragma once

#include "ui/dialogState.h"

class CFrontEndStateLeast : public CDialogState {
 public:
  explicit CFrontEndStateLeast(const char* name) : CDialogState(name) {}
  void OnEscape() override;
};
