// Helpers for the modules' record pools (scene nodes, list entries, models, materials).
//
// QKeptBlock: a large zeroed block a module frees when a scene ends and asks for again, the
// same size, when the next one starts (the node pool's blocks, the model records). The last
// block given back is kept and handed out again, zeroed, instead of mapping and faulting in
// fresh pages each time. While kept, the block is poisoned for the address checker: a pointer
// left over from the old scene that reads it is reported, until the next scene takes the
// block up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// (KORV3_SANITIZED_BUILD: a test body of an instrumented build, compiled without the
// instrumentation; its copies of the inline functions below must do what the engine's do.)
#if defined(__SANITIZE_ADDRESS__) || defined(KORV3_SANITIZED_BUILD)
#define Q_KEPT_BLOCK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define Q_KEPT_BLOCK_ASAN 1
#endif
#endif
#ifdef Q_KEPT_BLOCK_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Marks a function that only links, clears or frees a whole pool's fixed-size array. Under
// clang it carries no coverage hooks: the loop does the same for every input a fuzz target
// gives, so a hook per slot tells the fuzzer nothing and costs more than the loop. Address
// and undefined-behaviour checks stay. It is never inlined: the hooks are added after
// inlining, so a copy inlined into its caller would carry them after all.
#if defined(__clang__)
#define Q_POOL_LOOP __attribute__((no_sanitize("coverage"), noinline))
#else
#define Q_POOL_LOOP
#endif

// Whether every byte of a record is zero, in one pass with no branch per byte: most records of
// a file that holds a whole pool are free ones, all zero.
Q_POOL_LOOP inline bool qPoolAllZero(const uint8_t* p, size_t n) {
  uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, p + i, 8);
    any |= v;
  }
  for (; i < n; ++i) any |= p[i];
  return any == 0;
}

struct QKeptBlock {
  void* block = nullptr;
  size_t bytes = 0;

  // A zeroed block of the size asked for: the kept one when it has that size, else a new one
  // (nullptr when none can be had), starting on a multiple of align when align is given (a
  // power of two; the kept block is always one the same caller took).
  void* Take(size_t count, size_t size, size_t align = 0) {
    if (count != 0 && size > SIZE_MAX / count) return nullptr;
    const size_t want = count * size;
    if (block && bytes == want) {
      void* p = block;
      block = nullptr;
#ifdef Q_KEPT_BLOCK_ASAN
      ASAN_UNPOISON_MEMORY_REGION(p, want);
#endif
      std::memset(p, 0, want);
      return p;
    }
    if (align == 0) return std::calloc(count, size);
    const size_t bytes = (want + align - 1) & ~(align - 1);
    void* p = std::aligned_alloc(align, bytes == 0 ? align : bytes);
    if (p) std::memset(p, 0, bytes == 0 ? align : bytes);
    return p;
  }

  // Gives a block of that many bytes back to be kept in place of the one kept before (freed).
  // Null is ignored.
  void Give(void* p, size_t count, size_t size) {
    if (!p) return;
    Release();
    block = p;
    bytes = count * size;
#ifdef Q_KEPT_BLOCK_ASAN
    ASAN_POISON_MEMORY_REGION(p, bytes);
#endif
  }

  // Frees the kept block.
  void Release() {
#ifdef Q_KEPT_BLOCK_ASAN
    if (block) ASAN_UNPOISON_MEMORY_REGION(block, bytes);
#endif
    std::free(block);
    block = nullptr;
    bytes = 0;
  }
};
