// The 3-D sound listener: where the sound system hears from, and how fast it moves.
#include "qSound.h"

namespace {

struct Listener {
  qMat34 matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qVec3 velocity{0, 0, 0};
  int set = 0;  // until the first call every voice is heard flat
  float speedOfSound = 345.0f;
  float inverseSpeed = 1.0f / 345.0f;
};

Listener gListener;

}  // namespace

void qSndResetListener() { gListener = Listener{}; }

int qSndSetListener(const qMat34* matrix, const qVec3* velocity) {
  if (matrix) gListener.matrix = *matrix;
  if (velocity) gListener.velocity = *velocity;
  gListener.set = 1;
  return 1;
}

int qSndGetListener(qMat34* matrix, qVec3* velocity) {
  if (matrix) *matrix = gListener.matrix;
  if (velocity) *velocity = gListener.velocity;
  return gListener.set;
}

float qSndGetSpeedOfSound() { return gListener.speedOfSound; }

void qSndSetSpeedOfSound(float speed) {
  gListener.speedOfSound = speed;
  gListener.inverseSpeed = speed != 0.0f ? 1.0f / speed : 0.0f;
}
