// Least version of the directed-light fluctuation settings: the values are stored as the
// fluctuation will read them (nothing reads them yet). The planar shadow module replaces it.
#include <algorithm>
#include <cmath>

namespace {
struct Fluctuation {
  int on = 0;
  float omega = 0, k = 0, base = 0, amplitude = 0, headingSin = 0, headingCos = 1;
} gFluct;
constexpr float kTwoPi = 6.2831855f;
}  // namespace

void DirectedLightFluctuate(int on) { gFluct.on = on; }
void DirectedLightFluctuatePeriod(float p) { gFluct.omega = kTwoPi / p; }
void DirectedLightFluctuateWavelength(float w) { gFluct.k = kTwoPi / w; }
void DirectedLightFluctuateBaseAndAmp(float base, float amp) {
  base = base > 1 ? 1 : (base > 0 ? base : 0);
  float a = std::fabs(amp);
  if (a > base) a = base;
  if (a + base > 1) a = 1 - base;
  gFluct.base = base;
  gFluct.amplitude = a;
}
void DirectedLightFluctuateHeading(float angle) {
  gFluct.headingSin = std::sin(angle);
  gFluct.headingCos = std::cos(angle);
}
int gModFluctuateIsOn() { return gFluct.on; }
