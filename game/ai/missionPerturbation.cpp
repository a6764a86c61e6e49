// Scenario options that perturb a mission (missionPerturbation.h).
#include "ai/missionPerturbation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

float PerturbMetres(const char* option, const char* text) {
  if (!text || !*text) return 0.0f;
  char* end = nullptr;
  const double m = std::strtod(text, &end);
  // strtod stops at the first character it can't use, so the end pointer must reach the
  // terminator: "5m" is refused. The range test is negated so that NaN, which fails both
  // comparisons, is refused too.
  if (end == text || *end != '\0' || !(m >= 0.0 && m <= 50.0)) {
    std::fprintf(stderr, "%s: \"%s\" is no distance of 0 to 50 m; left at 0\n", option, text);
    return 0.0f;
  }
  return static_cast<float>(m);
}

float PerturbMetresFromEnvironment(const char* option) { return PerturbMetres(option, std::getenv(option)); }

int PerturbEnemiesFewer() {
  const char* text = std::getenv("KORV3_ENEMIES_FEWER");
  if (!text || !*text) return 0;
  if (text[0] >= '0' && text[0] <= '9' && text[1] == '\0') return text[0] - '0';
  std::fprintf(stderr, "KORV3_ENEMIES_FEWER: \"%s\" is no count of 0 to 9; left at 0\n", text);
  return 0;
}

qVec3 PerturbEnemyShift(int k, float metres) {
  // The bearing is in radians, measured from -z towards +x: k = 0 at 10 m gives (0, 0, -10).
  const float bearing = static_cast<float>(k) * 2.3999632f;  // 137.5 degrees
  return {metres * std::sin(bearing), 0.0f, -metres * std::cos(bearing)};
}
