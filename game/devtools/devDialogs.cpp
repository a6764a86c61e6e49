// The device dialog, the view commands, the dialog run over the game and the nearest hit.
#include "devtools/devDialogs.h"

#include "common/shellUtil.h"
#include "core/plCore.h"
#include "devtools/cameraProperties.h"
#include "hud/hudMessages.h"
#include "qClass.h"
#include "qGame.h"
#include "qInput.h"
#include "qMath.h"
#include "qModel.h"
#include "qVideo.h"
#include "ui/deviceDialog.h"
#include "video/plVideo.h"
#include "world/gameCamera.h"

CSelectVideoDeviceDialog::CSelectVideoDeviceDialog() : CDevDialog(162, "Select Video Device", 0, 0) {
  Add(1164, DevCtlKind::Combo, "Device");
  Add(IDOK, DevCtlKind::Button, "OK");
  Add(IDCANCEL, DevCtlKind::Button, "Cancel");
}

bool CSelectVideoDeviceDialog::OnInitDialog() {
  CDevControl& list = Ctl(1164);
  list.ResetContent();
  for (int i = 0; i < qVidGetDeviceCount(); ++i) list.AddString(qVidGetDeviceDescription(i), i);
  list.selection = list.items.empty() ? -1 : 0;
  plCursorShow(true);
  return CDevDialog::OnInitDialog();
}

void CSelectVideoDeviceDialog::OnOK() {
  chosen = static_cast<int>(Ctl(1164).SelectedData(-1));
  plCursorShow(false);
  CDevDialog::OnOK();
}

int RunDialogOverGame(CDevDialog* dialog) {
  if (!dialog) return 0;
  qVidFlipToGDI();
  return dialog->DoModal();
}

int SelectVideoDevice(int ask, int alwaysAsk) {
  const int drivers = qVidGetDriverCount();
  if (drivers == 0) return -1;
  if (!ask && !alwaysAsk) return drivers - 1;
  // One usable device leaves nothing to choose: a newcomer is not asked.
  if (!alwaysAsk && qVidGetDeviceCount() == 1) return 0;
  // The question in the game's own look; the developer dialog below only where the game's
  // dialog cannot be shown (its definition missing) or a test answers it.
  if (!CDevDialog::HasModalAnswer()) {
    const int chosen = AskVideoDevice();
    if (chosen != kDeviceNotAsked) return chosen;
  }
  // The dialog needs a picture to stand on and the keyboard and mouse (or a test to answer it):
  // asked at start-up, before the engine runs, it stands on a black picture and reads the
  // devices for as long as it is up.
  const bool early = (ask || alwaysAsk) && !plCoreIsHeadless() && !CDevDialog::HasModalAnswer();
  if (early) plVidPresentBlank(qUtlMainWnd, 640, 480);
  const bool canShow = CDevDialog::HasModalAnswer() || (!plCoreIsHeadless() && plVidLastFrame().width > 0);
  if ((ask || alwaysAsk) && canShow) {
    const bool ownInput = early && qInInit(qUtlMainWnd, nullptr) == 0;
    if (ownInput) {
      qInMouseSetSteering(0);  // the pointer where the desktop's is, as on the screens
      qInAcquire();
    }
    CSelectVideoDeviceDialog dialog;
    const int result = dialog.DoModal();
    plCursorShow(false);
    if (ownInput) qInTerm();
    return result == IDOK ? dialog.chosen : -1;
  }
  return drivers - 1;
}

void ViewCommand(int command) {
  // CMD_CYCLE_CAM: the camera's current mode becomes the options' view kind.
  if (command == 97) {
    if (CGameCamera* camera = CGameCamera::Get()) camera->ApplyViewKind();
  }
  if (command == 108) FitVideoModeToMemory();
  if (command == 112) HudMessagesToggle();  // CMD_MESSAGE_TOGGLE
  if (command == 143) CameraPropertiesOpen();
}

int NearestIntersectionHit(gw_di_result* results, int count, const qVec3* point, qVec3* out) {
  if (!results || !point) return 0;
  bool found = false;
  float best = 0;
  for (int r = 0; r < count; ++r) {
    gw_di_result& result = results[r];
    const int n = result.count < GW_DI_MAX_HITS ? result.count : GW_DI_MAX_HITS;
    for (int i = 0; i < n; ++i) {
      gw_di_hit& hit = result.hits[i];
      if (hit.material && hit.material->soil == 1) hit.node = nullptr;
      if (!hit.node) continue;
      const float d = qVecDistanceSq(&hit.point, point);
      if (!found || d < best) {
        found = true;
        best = d;
        if (out) *out = hit.point;
      }
    }
  }
  return found ? 1 : 0;
}
