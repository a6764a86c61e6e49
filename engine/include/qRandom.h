// The engine's random numbers: a linear congruential generator that gives the sequence the
// original C library's rand() gave (15-bit results). Every thread has its own state, starting
// at seed 1; the C library's own rand() is never used.
#pragma once

#include <cstdint>

enum { QRAND_MAX = 32767 };

// The next number of this thread's sequence, 0..QRAND_MAX: state = state x 214013 + 2531011
// (mod 2^32), result = (state >> 16) & 0x7FFF.
int qRand();
// Restarts this thread's sequence at seed (seed 1 gives 41, 18467, 6334, 26500, 19169, ...).
void qSRand(uint32_t seed);
// This thread's state (tests, and callers that must save and restore a sequence).
uint32_t qRandState();
