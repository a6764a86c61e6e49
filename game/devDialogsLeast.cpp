// The device choice until the developer dialogs exist: nothing is shown; the first device
// when a hardware driver is there, else the software rasteriser.
#include "devDialogs.h"
#include "qVideo.h"

int SelectVideoDevice(int, int) { return qVidGetDriverCount() > 0 ? 0 : -1; }
