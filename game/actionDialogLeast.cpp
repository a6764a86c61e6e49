// The least instant-action setup screen.
#include "actionDialogLeast.h"

#include "mechApp.h"
#include "states.h"

CActionDialog::CActionDialog(void* state) : CQTwoDCommandDialog(state) {
  loaded = LoadFile("dialog.qrd", "ACTIONDIALOG", 1);
  // Buttons are bound only when the dialog's file loaded; the destructor removes them either way.
  if (loaded) {
    BindButton(&cancel, "CANCEL");
    BindButton(&accept, "ACCEPT");
  }
}

CActionDialog::~CActionDialog() {
  Remove(&cancel);
  Remove(&accept);
}

// Without an app the command is dropped, and ids other than cancel and accept do nothing.
void CActionDialog::OnCommand(int id, int, intptr_t) {
  CQMechApp* app = qMechApp();
  if (!app) return;
  if (id == kCancel) {
    app->PopState(1);
  } else if (id == kAccept) {
    app->PopState(0);
    app->SwitchState(CQMechApp::GetState(GS_LOAD), 0);
  }
}
