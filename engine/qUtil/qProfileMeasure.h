// The rules of the machine profile, over readings passed in: the real profile feeds them
// from CPUID, the monotonic clock and the time-stamp counter; tests feed their own.
#pragma once

#include <cstdint>

#include "qProfile.h"

// What CPUID answered.
struct qCpuIdReadings {
  bool hasCpuid = false;
  char vendor[13] = {};   // EBX, EDX, ECX of CPUID(0), terminated
  uint32_t maxLevel = 0;  // EAX of CPUID(0)
  uint32_t eax1 = 0;      // EAX and EDX of CPUID(1) (0 when maxLevel < 1)
  uint32_t edx1 = 0;
};

// A performance counter (ticks at `frequency` per second; 0: none) and the processor's
// time-stamp counter.
struct qCpuClockSource {
  uint64_t frequency = 0;
  uint64_t (*counter)(void* user) = nullptr;
  uint64_t (*timestamp)(void* user) = nullptr;
  void* user = nullptr;
};

// One measuring pass: cycles counted (low 32 bits of the time stamps) over ticks of the counter.
struct qCpuPassReading {
  uint32_t cycles;
  uint64_t ticks;
};

// The readings of this machine.
qCpuIdReadings qCpuReadId();
qCpuClockSource qCpuSystemClock();

// The class word of these readings.
uint32_t qCpuClassOf(const qCpuIdReadings& id);
// The whole measurement: vendor check, then the time-stamp method or the timed loop.
qCpuSpeedResult qCpuSpeedOf(const qCpuIdReadings& id, const qCpuClockSource& clock);

// ticks of a counter at frequency as microseconds: ticks x 100000 / (frequency / 10).
uint32_t qCpuTicksToMicros(uint64_t ticks, uint64_t frequency);
// A pass's MHz: cycles / micros rounded to nearest (up when the remainder exceeds half).
uint32_t qCpuMhzNearest(uint32_t cycles, uint32_t micros);
// The final MHz: cycles / micros plus 1 when the first decimal, itself rounded up when the
// second decimal is 6 or more, is 6 or more (299.55 -> 299, 299.56 -> 300).
uint32_t qCpuMhzRounded(uint32_t cycles, uint32_t micros);
// True when each of the last three passes' m satisfies |3m - (sum of the three)| <= 3.
bool qCpuPassesSettled(const uint32_t last3[3]);
// Runs passes (numbered from 1) until they settle, from pass 3 on, or after pass 20.
qCpuSpeedResult qCpuSpeedFromPasses(uint64_t frequency, qCpuPassReading (*pass)(void* user), void* user);
// One time-stamp pass: spin 50 counter ticks, then time-stamp 1000 ticks.
qCpuPassReading qCpuTscPass(const qCpuClockSource& clock);
// The time-stamp method (all 0 without a counter).
qCpuSpeedResult qCpuSpeedTsc(const qCpuClockSource& clock);
// The timed-loop method for a cycle count: the fewest ticks of 10 runs of 4000 bit scans.
qCpuSpeedResult qCpuSpeedLoop(const qCpuClockSource& clock, uint32_t cycles);
