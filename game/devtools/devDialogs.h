// Developer dialogs of the game shell: the display device choice, the view commands' key
// handler, running a dialog over the game and the mech code's nearest hit.
//
// - Dialog models: CMechAiDialog (twelve pages, Apply stores the edited AI definition and gives the
//   running pilot the "Set Value" choices), CNetEditDialog with the net file chooser
//   CFileDialogNet, the shell's CAiNetSelectDialog, CVehicleNodeDialog, CSceneTreeDialog,
//   CNodeParamsDialog, CSelectVideoDeviceDialog (devDialogs.*).
#pragma once

#include "common/optionsCalls.h"
#include "devtools/devDialog.h"

struct gw_di_result;
struct qVec3;

// Template 162 "Select Video Device": list 1164 of the display devices, the first selected.
class CSelectVideoDeviceDialog : public CDevDialog {
 public:
  CSelectVideoDeviceDialog();
  bool OnInitDialog() override;
  void OnOK() override;
  int chosen = -1;
};

// The display device to use: -1 (the software rasteriser, nothing shown) without a hardware
// driver; without ask or alwaysAsk the last driver; with ask alone and one usable device that
// device, unasked. Otherwise the game's device dialog chooses (Cancel -1, ui/deviceDialog.h),
// or, where it cannot be shown, the developer dialog of template 162 when it can be; else
// the last driver.
int SelectVideoDevice(int ask, int alwaysAsk);
// A dialog over the running game: the display goes to the desktop surface, then the dialog
// runs modally; its result.
int RunDialogOverGame(CDevDialog* dialog);
// Over the results (hits of material soil 1 dropped, their node cleared): the hit point of a
// hit with a node nearest to the point (the first of equals) into out; 1 when there is one.
int NearestIntersectionHit(gw_di_result* results, int count, const qVec3* point, qVec3* out);
