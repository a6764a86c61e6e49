// The pending screen tint of the software frame (what the sprites and the frame need of it).
#include "qRndrLocal.h"
#include "qVideo.h"

void qRndrSetScreenTint(uint32_t colour, const qRndrRect* rect, double strength) {
  // The hardware path draws its tint through the 3-D device, which is not there yet.
  if (qVidHardwareMode) return;
  ScreenTint& t = gRndr.tint;
  int w = 0, h = 0;
  qRndrGetEffectTarget(&w, &h, nullptr);
  t.rect = rect ? *rect : qRndrRect{0, 0, w - 1, h};
  t.colour = colour;
  t.strength = strength;
  t.pending = true;
}

void qRndrClearScreenTint() { gRndr.tint.pending = false; }

int qRndrGetScreenTint(uint32_t* colour, double* strength) {
  const ScreenTint& t = gRndr.tint;
  if (!t.pending) return 0;
  if (colour) *colour = t.colour;
  if (strength) *strength = t.strength;
  return 1;
}
