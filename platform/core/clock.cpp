// The monotonic clock since program start, with a manual mode for tests.
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "core/plCore.h"
#include "core/plSeed.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point kStart = Clock::now();
std::atomic<bool> gManual{false};
std::atomic<uint64_t> gManualMicros{0};
std::atomic<uint64_t> gLastMicros{0};

uint64_t realMicros() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kStart).count());
}

}  // namespace

uint64_t plTimeMicros() {
  uint64_t t = gManual ? gManualMicros.load() : realMicros();
  // Never backwards, whatever the source did.
  uint64_t last = gLastMicros.load();
  // Raises the shared high mark to t; a failed exchange reloads last, so a thread that lost the
  // race compares again. With 500 stored, t = 700 stores and returns 700, while t = 450 returns
  // 500.
  while (t > last && !gLastMicros.compare_exchange_weak(last, t)) {
  }
  return t > last ? t : last;
}

double plTimeSeconds() { return static_cast<double>(plTimeMicros()) * 1e-6; }

// Wraps to 0 after 2^32 ms, about 49.7 days.
uint32_t plTimeTickCount() { return static_cast<uint32_t>(plTimeMicros() / 1000); }

void plSleepMs(uint32_t ms) {
  if (gManual) {
    // A manual sleep returns at once and moves the clock instead: 5 ms adds 5000.
    gManualMicros += static_cast<uint64_t>(ms) * 1000;
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void plTimeSetManual(bool on) {
  // Starts from the current reading, so time does not jump; switching on twice changes nothing.
  if (on && !gManual) gManualMicros = plTimeMicros();
  if (!on && gManual) {
    // Leaving manual mode: real time continues from where the manual clock stood.
    gLastMicros = gManualMicros.load();
  }
  gManual = on;
}

void plTimeAdvanceMicros(uint64_t us) { gManualMicros += us; }

uint32_t plTimeRandomSeed() {
  // A fixed seed keeps manual runs repeatable.
  if (gManual) return 0x4B56u;
  return static_cast<uint32_t>(std::time(nullptr));
}

// Reads the real clock even in manual mode.
uint64_t plPerfCounter() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - kStart).count());
}

uint64_t plPerfFrequency() { return 1000000000ull; }
