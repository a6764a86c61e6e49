// The 2-D framework's draw target.
#include "qTwoD.h"

namespace {

struct DrawTarget {
  uint16_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;
};

DrawTarget gTarget;

}  // namespace

void qTwoDSetDrawTarget(uint16_t* pixels, int width, int height, int pitch) {
  gTarget = {pixels, width, height, pitch};
}

uint16_t* qTwoDGetDrawTarget(int* width, int* height, int* pitch) {
  if (width) *width = gTarget.width;
  if (height) *height = gTarget.height;
  if (pitch) *pitch = gTarget.pitch;
  return gTarget.pixels;
}

// No overlay element exists until the 2-D manager is built: nothing to update or draw.
void qTwoDOverlayUpdate(float) {}
