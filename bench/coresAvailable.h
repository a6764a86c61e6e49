// The cores a benchmark may run on: those of its affinity mask, so that a run started under
// taskset times as many threads as it has cores (the processor's count when the mask cannot be
// read).
#pragma once

#include <sched.h>

#include <thread>

inline int benchCoresAvailable() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int>(cores);
}
