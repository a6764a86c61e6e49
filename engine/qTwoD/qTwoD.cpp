// The 2-D framework's module values: the draw target, the game options it needs and the
// page mask of invalidation.
#include "qTwoD.h"

namespace {

struct TwoDState {
  uint16_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;
  int fastMenu = 0;
  int displayWidth = 640, displayHeight = 480;
  int pageMask = QTWOD_INVALID_1 | QTWOD_INVALID_2;
};

TwoDState gTwoD;

}  // namespace

// The video lock hands the locked buffer to the widgets and to the screen overlay.
void qTwoDSetDrawTarget(uint16_t* pixels, int width, int height, int pitch) {
  gTwoD.pixels = pixels;
  gTwoD.width = width;
  gTwoD.height = height;
  gTwoD.pitch = pitch;
  qTwoDOverlaySetEffectTarget(pixels, width, height, pitch);
}

uint16_t* qTwoDGetDrawTarget(int* width, int* height, int* pitch) {
  if (width) *width = gTwoD.width;
  if (height) *height = gTwoD.height;
  if (pitch) *pitch = gTwoD.pitch;
  return gTwoD.pixels;
}

void qTwoDSetOptions(int fastMenu, int displayWidth, int displayHeight) {
  gTwoD.fastMenu = fastMenu != 0;
  if (displayWidth > 0) gTwoD.displayWidth = displayWidth;
  if (displayHeight > 0) gTwoD.displayHeight = displayHeight;
}

int qTwoDGetFastMenu() { return gTwoD.fastMenu; }
int qTwoDGetDisplayWidth() { return gTwoD.displayWidth; }
int qTwoDGetDisplayHeight() { return gTwoD.displayHeight; }

void qTwoDSetDoubleBuffered(int on) { gTwoD.pageMask = on ? (QTWOD_INVALID_1 | QTWOD_INVALID_2) : QTWOD_INVALID_1; }
int qTwoDGetPageMask() { return gTwoD.pageMask; }
