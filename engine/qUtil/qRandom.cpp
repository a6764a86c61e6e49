// The engine's random generator: one state per thread.
#include "qRandom.h"

namespace {
thread_local uint32_t tRandState = 1;
}

int qRand() {
  tRandState = tRandState * 214013u + 2531011u;
  return static_cast<int>((tRandState >> 16) & 0x7FFFu);
}

void qSRand(uint32_t seed) { tRandState = seed; }

uint32_t qRandState() { return tRandState; }
