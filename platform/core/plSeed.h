// The seed of the generators that the engine seeds from the time of day.
#pragma once

#include <cstdint>

// The wall clock's seconds; while the clock is manual (a scripted run, tests) a fixed value,
// so that the run repeats exactly.
uint32_t plTimeRandomSeed();
