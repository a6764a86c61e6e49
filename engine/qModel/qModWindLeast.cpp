// Least version of the puffers' global wind settings: stored only (no puffers move yet). The
// particle puffer module replaces this file.
#include "qMath.h"

namespace {
struct Wind {
  qVec3 velocity{0, 0, 0};
  float maxSpeed = 0, accel = 0, angVel = 0;
} gWind;
}  // namespace

void GlobalWindStaticVelocity(const qVec3* v) {
  if (v) gWind.velocity = *v;
}
void GlobalWindRandomMaxSpeed(float s) { gWind.maxSpeed = s; }
void GlobalWindRandomAccel(float a) { gWind.accel = a; }
void GlobalWindRandomAngVel(float r) { gWind.angVel = r; }
