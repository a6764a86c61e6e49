// The frame clock.
#include "qUtil.h"

#include "core/plCore.h"

float qTimerFrameTime = 0.0f;
float qTimerGameTime = 0.0f;
float qTimerRealFrameTime = 0.0f;
float qTimerRealTime = 0.0f;
float qTimerMaxFrameTime = 0.125f;
int qTimerClampEnabled = 1;

namespace {
// Time of the last tick, in seconds since program start. Kept in double so that frame times
// stay exact however long the program runs; the public values stay 32-bit floats.
double gPreviousTick = 0.0;
}  // namespace

void qTimerInit() {
  qTimerFrameTime = 0.0f;
  qTimerGameTime = 0.0f;
  qTimerRealFrameTime = 0.0f;
  qTimerRealTime = 0.0f;
  gPreviousTick = plTimeSeconds();
}

void qTimerTick() {
  double t = plTimeSeconds();
  double dt = t - gPreviousTick;
  if (dt < 0.0) dt = 0.0;  // the clock is monotonic; never let a step run backwards
  qTimerRealFrameTime = static_cast<float>(dt);
  qTimerRealTime += qTimerRealFrameTime;
  qTimerFrameTime = qTimerRealFrameTime;
  if (qTimerClampEnabled && qTimerFrameTime > qTimerMaxFrameTime) qTimerFrameTime = qTimerMaxFrameTime;
  qTimerGameTime += qTimerFrameTime;
  gPreviousTick = t;
}

float qTimerSetMinFrameRate(float rate) {
  if (rate > 0.0f) {
    qTimerMaxFrameTime = 1.0f / rate;
    return rate;
  }
  return 1.0f / qTimerMaxFrameTime;
}

void qTimerEnableClamp(int on) { qTimerClampEnabled = on; }
