// LEAST VERSION of the ripple element (see qTwoDRippleLeast.h).
#include <algorithm>

#include "qTwoD.h"

void CQTwoDRipple::SetRipple(int px, int py, int in, int out, int amp, float wave, float ph) {
  x = px;
  y = py;
  inner = in;
  outer = out;
  amplitude = amp;
  wavelength = wave;
  phase = ph;
}

void CQTwoDRipple::Render() {
  // Settling the outer radius first keeps the bounds of std::clamp in order: outer -5 with inner 3
  // gives 0 and 0, outer 20 with inner 30 gives 20 and 20.
  const int o = std::max(outer, 0);
  const int i = std::clamp(inner, 0, o);
  qRndrRipple(x, y, i, o, amplitude, wavelength, phase, clipRect);
}

void CQTwoDRipple::Draw() {
  DrawBackground();
  Render();
}
