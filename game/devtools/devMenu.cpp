// The developer menu bar and its commands.
#include "devtools/devMenu.h"

#include <cstdlib>
#include <cstring>

#include "common/worldState.h"
#include "devtools/cameraProperties.h"
#include "devtools/devDialog.h"
#include "devtools/editorMenu.h"
#include "devtools/mechAiDialog.h"
#include "devui/plDevUi.h"
#include "world/gameCamera.h"

// Shows a developer menu bar and turns its items into numbered commands. DevMenuAttach installs
// the bar only when KORV3_DEVTOOLS is exactly "1"; its items then call DevMenuCommand, which
// checks what each command needs and answers false when it cannot run. Command 154 refuses while
// the editor is active, because EditorEnter has no such check of its own.
bool DevMenuCommand(int id) {
  switch (id) {
    case 154:
      if (!GetMissionWorld() || EditorPanel().active) return false;
      EditorEnter();
      return true;
    case 157: return MechAiDialogOpen() != nullptr;
    case 143: {
      // Camera Properties on the game camera's current mode (modal).
      CGameCamera* camera = CGameCamera::Get();
      if (!camera || !camera->GetMode()) return false;
      CameraPropertiesOpen();
      return true;
    }
    default: return false;
  }
}

bool DevMenuAttach() {
  const char* on = std::getenv("KORV3_DEVTOOLS");
  if (!on || std::strcmp(on, "1") != 0) return false;
  plDevUiSetMainMenu(
      [](void*) {
        if (!plDevUiBeginMenu("Developer")) return;
        if (plDevUiMenuItem("Game Editor")) DevMenuCommand(154);
        if (plDevUiMenuItem("Mech AI")) DevMenuCommand(157);
        // The modal dialog runs frames of its own, so it waits until the frame drawing this menu
        // is over.
        if (plDevUiMenuItem("Camera Properties")) DevUiRunAfterFrame([] { DevMenuCommand(143); });
        plDevUiEndMenu();
      },
      nullptr);
  DevUiInstall();
  return plDevUiHasMainMenu();
}
