// LEAST VERSION of the global overlay's tint and ripples and of the centred message lines: they
// keep what they are given (for the animation events and the tests) and draw nothing. The
// screen-effect overlays and the message lines replace this file.
#include <cstring>

#include "qTwoD.h"

namespace {

struct ScreenFx {
  qTwoDTintState tint{};
  qTwoDRipple ripples[QTWOD_RIPPLES]{};
  int rippleCount = 0;
  int rippleCalls = 0;
  char message[256] = {};
  float messageTime = 0.0f;
  int messages = 0;
};
ScreenFx gFx;

}  // namespace

void qTwoDOverlaySetTint(uint16_t colour, float strength, int second) {
  gFx.tint = {colour, strength, second, gFx.tint.calls + 1};
}

void qTwoDOverlayAddRipple(int x, int y, int inner, int outer, int amplitude, int wavelength, int phase) {
  // Five slots a frame; every further ripple replaces the last one.
  gFx.ripples[gFx.rippleCount] = {x, y, inner, outer, amplitude, wavelength, phase};
  if (gFx.rippleCount < QTWOD_RIPPLES - 1) ++gFx.rippleCount;
  ++gFx.rippleCalls;
}

void qTwoDCenterPrint(const char* text, float seconds) {
  std::strncpy(gFx.message, text ? text : "", sizeof gFx.message - 1);
  gFx.message[sizeof gFx.message - 1] = '\0';
  gFx.messageTime = seconds;
  ++gFx.messages;
}

const qTwoDTintState* qTwoDOverlayTint() { return &gFx.tint; }
const qTwoDRipple* qTwoDOverlayRipple(int slot) {
  return slot >= 0 && slot < QTWOD_RIPPLES ? &gFx.ripples[slot] : nullptr;
}
int qTwoDOverlayRippleCalls() { return gFx.rippleCalls; }
const char* qTwoDCenterMessage(float* seconds, int* count) {
  if (seconds) *seconds = gFx.messageTime;
  if (count) *count = gFx.messages;
  return gFx.message;
}
void qTwoDScreenFxReset() { gFx = ScreenFx{}; }
