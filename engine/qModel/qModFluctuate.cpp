// The directed-light fluctuation: a slowly drifting sine pattern over the ground that scales
// the sun's light (and the darkness of the planar shadows) at each world x, z.
#include <cmath>

#include "qError.h"
#include "qModLocal.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kTableScale = 20.371832f;  // 128 / (2 pi)

// The one global record of the fluctuation: its switch, frequencies in time (2 pi / period)
// and space (2 pi / wavelength), mean and half swing, phases, and the heading's sine and cosine.
struct FluctuationState {
  int on = 0;
  float omega = kTwoPi / 5.0f;
  float k = kTwoPi / 170.0f;
  float base = 0.8f;
  float amplitude = 0.2f;
  float phaseX = 0.0f, phaseZ = 0.0f;
  float headingSin = 0.0f, headingCos = 1.0f;
};

FluctuationState gFluct;

struct SineTable {
  float v[128];
  SineTable() {
    for (int i = 0; i < 128; ++i) v[i] = static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * i / 128.0));
  }
};
const SineTable kSine;

// A positive finite value, or a report naming the setting (the old value is kept).
bool positive(float v, const char* what) {
  if (v > 0.0f && std::isfinite(v)) return true;
  Q_REPORT(QERR_WARNING, "Directed light fluctuation %s %g refused: it must be above 0", what, static_cast<double>(v));
  return false;
}

}  // namespace

void gModFluctuateReset() { gFluct = FluctuationState{}; }

void DirectedLightFluctuate(int on) { gFluct.on = on; }
int gModFluctuateIsOn() { return gFluct.on; }

void DirectedLightFluctuatePeriod(float p) {
  if (positive(p, "period")) gFluct.omega = kTwoPi / p;
}

void DirectedLightFluctuateWavelength(float w) {
  if (positive(w, "wavelength")) gFluct.k = kTwoPi / w;
}

void DirectedLightFluctuateBaseAndAmp(float base, float amp) {
  if (!std::isfinite(base) || !std::isfinite(amp)) {
    Q_REPORT(QERR_WARNING, "Directed light fluctuation base %g and amplitude %g refused", static_cast<double>(base),
             static_cast<double>(amp));
    return;
  }
  base = base > 1.0f ? 1.0f : (base < 0.0f ? 0.0f : base);
  float a = std::fabs(amp);
  if (a > base) a = base;
  if (a + base > 1.0f) a = 1.0f - base;
  gFluct.base = base;
  gFluct.amplitude = a;
}

void gModFluctuateGetBaseAndAmp(float* base, float* amplitude) {
  if (base) *base = gFluct.base;
  if (amplitude) *amplitude = gFluct.amplitude;
}

void DirectedLightFluctuateHeading(float angle) {
  gFluct.headingSin = std::sin(angle);
  gFluct.headingCos = std::cos(angle);
}

void gModFluctuateAdvance(const float dir[2], float dt) {
  if (!dir || !std::isfinite(dir[0]) || !std::isfinite(dir[1]) || !std::isfinite(dt)) return;
  gFluct.phaseX = std::fmod(gFluct.phaseX + dt * gFluct.omega * dir[0], kTwoPi);
  gFluct.phaseZ = std::fmod(gFluct.phaseZ + gFluct.omega * (dir[1] * dt), kTwoPi);
}

float gModFluctuateFactor(float x, float z) {
  if (!gFluct.on) return 1.0f;
  // Huge or non-finite coordinates round through the helper (0x80000000, whose low bits are 0).
  const int ix = qFtoiRound((x * gFluct.k + gFluct.phaseX) * kTableScale) & 127;
  const int iz = qFtoiRound((z * gFluct.k + gFluct.phaseZ) * kTableScale) & 127;
  return gFluct.base + gFluct.amplitude * kSine.v[ix] * kSine.v[iz];
}
