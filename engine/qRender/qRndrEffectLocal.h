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
