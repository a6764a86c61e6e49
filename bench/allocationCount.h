// The heap allocations a benchmark makes while it counts: operator new is replaced for the
// whole program (bench/support/allocationCount.cpp, linked into every benchmark that includes
// this header) and counts each call made while gCounting is set.
#pragma once

#include <atomic>

extern std::atomic<long> gAllocations;
extern std::atomic<bool> gCounting;
