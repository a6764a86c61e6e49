// Least stand-in for the instant-action setup screen until it is built: ACTIONDIALOG of
// "dialog.qrd" with its CANCEL (pops back to the menu) and ACCEPT (on to the Load state); the
// choices of worlds, scenarios and mechs are not offered yet.
#pragma once

#include "qTwoD.h"
#include "widgets.h"

class CActionDialog : public CQTwoDCommandDialog {
 public:
  enum : int { kCancel = 3, kAccept = 4 };
  explicit CActionDialog(void* state);
  ~CActionDialog() override;
  void OnCommand(int commandId, int a, intptr_t b) override;
  // Refills the screen from the pilot's instant-action record (nothing to refill yet).
  void Refresh() {}

  bool loaded = false;
  CMenuButton cancel{kCancel}, accept{kAccept};
};
