// The device choice and the view commands until the developer dialogs exist: nothing is
// shown; the first device when a hardware driver is there, else the software rasteriser; the
// view commands do nothing yet but the video-mode key and the message toggle.
#include "cameraProperties.h"
#include "devDialogs.h"
#include "hud/hudMessages.h"
#include "qVideo.h"
#include "shellUtil.h"

int SelectVideoDevice(int, int) { return qVidGetDriverCount() > 0 ? 0 : -1; }

void ViewCommand(int command) {
  if (command == 108) FitVideoModeToMemory();
  if (command == 112) HudMessagesToggle();  // CMD_MESSAGE_TOGGLE
  if (command == 143) CameraPropertiesOpen();
}
