// The display device asked for at the start, in the game's own look: over the main menu's
// picture, a panel with the question, the list of the 3-D devices (and the software rasteriser
// when the installation has it), OK and Cancel, run in its own frame loop as the message box is.
//
// - Mouse: a row is chosen by a click, OK and Cancel. Keyboard: the up and down arrows move
//   through the list, Enter is OK, Escape Cancel.
// - Its definition is DEVICEDIALOG of "dialog.qrd" (640 x 480, in the middle of a larger
//   display).
#pragma once

#include "qTwoD.h"
#include "ui/widgets.h"

inline constexpr const char* kDeviceDialogFile = "dialog.qrd";
inline constexpr const char* kDeviceDialogSection = "DEVICEDIALOG";
// AskVideoDevice's answer when its dialog could not be shown (no definition, no display).
inline constexpr int kDeviceNotAsked = -2;

class CDeviceDialog : public CQTwoDMessageBox {
 public:
  CDeviceDialog();
  ~CDeviceDialog() override;
  // Runs the dialog until OK or Cancel: the chosen row's device (-1 the software rasteriser);
  // -1 on Cancel.
  int Run();
  void Update(float dt) override;

  CListControl devices{-1};
  CQTwoDTextWindow gameTitle;
};

// Asks for the display device with CDeviceDialog. Before the engine runs (no display open) the
// dialog stands on a software display with the images, fonts and input opened for it, closed
// again before the answer is returned. The device's index, -1 for the software rasteriser or
// Cancel, kDeviceNotAsked when the dialog could not be shown.
int AskVideoDevice();
