// What the full-screen effects share: the effect target as rows of 16-bit pixels and the
// cutting of an effect's rectangle to it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qRndrLocal.h"

// The hot loops of the effects are compiled twice on x86-64 with GCC, once for AVX2 (eight
// 32-bit or sixteen 16-bit lanes), chosen when the program starts by what the processor has.
// Not under ThreadSanitizer: the choice runs before the sanitizer has started and crashes.
// With clang (the fuzz build) they carry no coverage hooks: a fuzz input that tints or blurs
// the screen ran a hook per pixel, most of its time, for branches on pixel values that tell
// the fuzzer nothing; the address and undefined-behaviour checks stay.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QRNDR_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#elif defined(__clang__)
#define QRNDR_WIDE_LOOP __attribute__((no_sanitize("coverage")))
#else
#define QRNDR_WIDE_LOOP
#endif

// Row loops over plain pixel spans whose extent is known before the loop starts, and the
// helpers they inline (QRNDR_SPAN_INLINE: only code with the same checks is inlined). Under
// clang's address sanitizer (the fuzz build) the span is checked once, whole, by rndrCheckSpan
// before the loop, instead of a check per pixel plus the undefined-behaviour check of every
// pointer step: the per-pixel checks kept the loop one pixel at a time and were most of a
// full-screen effect's time. A span that runs outside its buffer is reported as before.
#if defined(__clang__) && defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRNDR_CHECKED_SPANS 1
#endif
#endif
#ifdef QRNDR_CHECKED_SPANS
extern "C" void __asan_loadN(uintptr_t addr, uintptr_t size);
extern "C" void __asan_storeN(uintptr_t addr, uintptr_t size);
#define QRNDR_SPAN_LOOP __attribute__((no_sanitize("coverage", "address", "undefined")))
#define QRNDR_SPAN_INLINE QRNDR_SPAN_LOOP
// Reports a span of count pixels from p that is not wholly addressable (write: a store).
inline void rndrCheckSpan(const uint16_t* p, std::ptrdiff_t count, bool write) {
  if (count <= 0) return;
  const auto addr = reinterpret_cast<uintptr_t>(p);
  const auto size = static_cast<uintptr_t>(count) * sizeof(uint16_t);
  if (write)
    __asan_storeN(addr, size);
  else
    __asan_loadN(addr, size);
}
#else
#define QRNDR_SPAN_LOOP QRNDR_WIDE_LOOP
#define QRNDR_SPAN_INLINE
inline void rndrCheckSpan(const uint16_t*, std::ptrdiff_t, bool) {}
#endif

struct EffectSurface {
  uint16_t* pixels;
  int width, height;
  int stride;  // pixels from one row to the next (the target's own pitch)
  uint16_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
};

// The effect target, when it is one that effects can work on (pixels, sizes above 0, a pitch
// of whole pixels holding the width).
bool rndrEffectSurface(EffectSurface* s);
// The rectangle (null: left 0, top 0, right width - 1, bottom height - 1) with left and top at
// least 0 and right and bottom at most maxRight and maxBottom.
qRndrRect rndrEffectRect(const EffectSurface& s, const qRndrRect* rect, int maxRight, int maxBottom);
