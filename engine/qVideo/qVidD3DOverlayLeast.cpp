// Least version of the 3-D device's overlay quad: records what it is given (nothing draws it
// until the hardware renderer exists); the hardware renderer replaces this file.
#include "qVidD3DOverlayLeast.h"

namespace {
VidOverlayRecord gOverlay{};
}

void qVidD3DSetOverlay(uint16_t pixel, const VidRect* rect, float alpha) {
  ++gOverlay.calls;
  gOverlay.pixel = pixel;
  gOverlay.hasRect = rect != nullptr;
  gOverlay.rect = rect ? *rect : VidRect{0, 0, 0, 0};
  gOverlay.alpha = alpha;
}

void qVidD3DSetOverlayDepth(float depth) { gOverlay.depth = depth; }

const VidOverlayRecord* qVidD3DOverlayLeastRecord() { return &gOverlay; }
void qVidD3DOverlayLeastReset() { gOverlay = VidOverlayRecord{}; }
