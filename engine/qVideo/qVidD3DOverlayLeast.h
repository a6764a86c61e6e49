// Least version of the 3-D device's overlay quad (tests): what qVidD3DSetOverlay was last given.
#pragma once

#include "qVideo.h"

struct VidOverlayRecord {
  int calls;  // qVidD3DSetOverlay calls since the last reset
  uint16_t pixel;
  bool hasRect;
  VidRect rect;
  float alpha;
  float depth;
};
const VidOverlayRecord* qVidD3DOverlayLeastRecord();
void qVidD3DOverlayLeastReset();
