// Video module start and the display.
#include "qVideo.h"

int qVidHardwareMode = 0;
uint32_t qVidFrameNumber = 0;

void qVidInit() {
  qVidHardwareMode = 0;
  qVidFrameNumber = 0;
}

int qVidClose() { return 0x51560000; }
int qVidUpdateClientRect() { return 0; }
int qVidOnActivate() { return 0; }
int qVidGetDriverCount() { return 0; }
