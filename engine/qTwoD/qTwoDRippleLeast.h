// LEAST VERSION of the ripple element: it hands its parameters to the rasteriser's ripple.
// The screen-effect overlays replace this file.
#pragma once

#include "qTwoD.h"

// A ring of displaced pixels around a point of the effect target.
class CQTwoDRipple : public CQTwoDElement {
 public:
  void SetRipple(int x, int y, int inner, int outer, int amplitude, float wavelength, float phase);
  virtual void Render();
  void Draw() override;
  const qTwoDRect* clipRect = nullptr;
  int inner = 0, outer = 0, amplitude = 0;
  float wavelength = 12.0f, phase = 0.0f;
};
