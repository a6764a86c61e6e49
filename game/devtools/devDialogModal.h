// The developer dialogs' modal runs: who answers them and how many ran. A set answerer stands
// in for the player: given the dialog after OnInitDialog, it returns IDOK or IDCANCEL (or a
// control id to click, and is then called again). Unset, a run pumps the display (headless:
// cancelled at once).
#pragma once

#include <functional>

class CDevDialog;

struct DevDialogModal {
  std::function<int(CDevDialog&)> answer;
  int runs = 0;
};
extern DevDialogModal gDevDialogModal;
