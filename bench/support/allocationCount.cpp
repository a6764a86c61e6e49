// The replaced global operator new and delete of the benchmarks that count their allocations
// (bench/allocationCount.h). They stay in a translation unit of their own: inlined into a
// caller, the delete's free() would meet the pointer of the new at the call site and the pair
// would be taken for a mismatch there.
#include "../allocationCount.h"

#include <cstdlib>
#include <new>

std::atomic<long> gAllocations{0};
std::atomic<bool> gCounting{false};

void* operator new(size_t n) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
