// The screen tint: a colour laid over a rectangle with a strength. In hardware mode it goes to
// the 3-D device's overlay at once; in software mode it is kept pending and drawn into the
// effect target once per frame.
#pragma GCC optimize("O3")
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qMath.h"
#include "qRndrBands.h"
#include "qRndrEffectLocal.h"
#include "qVideo.h"

namespace {

// The pair masks of each format: the first half holds the low pixel's red and blue and the
// high pixel's green; the second half (the word shifted right by 5) the low pixel's green and
// the high pixel's blue and red. Every field has room for its value times 32, so one multiply
// serves three channels, and each product is masked back to its own fields.
struct Tint565 {
  static constexpr uint32_t low = 0x07E0F81F, high = 0x07C0F83F, highOut = 0xF81F07E0;
};
struct Tint555 {
  static constexpr uint32_t low = 0x03E07C1F, high = 0x03E0F81F, highOut = 0x7C1F03E0;
};

// floor(Pc x i / 32) for each channel of both pixels of the pair word, plus the tint terms.
template <class F>
QRNDR_SPAN_INLINE inline uint32_t tintPair(uint32_t w, uint32_t i, uint32_t tint) {
  return ((((w & F::low) * i) >> 5) & F::low) + ((((w >> 5) & F::high) * i) & F::highOut) + tint;
}

// Whole pairs of a row (two pixels per 32-bit word).
template <class F>
QRNDR_SPAN_INLINE inline void tintPairs(uint16_t* p, int pairs, uint32_t i, uint32_t tint) {
  for (int k = 0; k < pairs; ++k) {
    uint32_t w;
    std::memcpy(&w, p + 2 * k, 4);
    w = tintPair<F>(w, i, tint);
    std::memcpy(p + 2 * k, &w, 4);
  }
}
QRNDR_SPAN_LOOP void tintPairs565(uint16_t* p, int pairs, uint32_t i, uint32_t tint) {
  rndrCheckSpan(p, 2 * static_cast<std::ptrdiff_t>(pairs), true);
  tintPairs<Tint565>(p, pairs, i, tint);
}
QRNDR_SPAN_LOOP void tintPairs555(uint16_t* p, int pairs, uint32_t i, uint32_t tint) {
  rndrCheckSpan(p, 2 * static_cast<std::ptrdiff_t>(pairs), true);
  tintPairs<Tint555>(p, pairs, i, tint);
}

// The span: count = last - first; whole pairs from the first pixel, then a single pixel when
// the count of pixels is odd (nothing past the last pixel is touched).
template <class F>
void tintSpan(uint16_t* p, int count, uint32_t i, uint32_t tintPairWord) {
  const int n = count + 1;
  if constexpr (F::low == Tint565::low)
    tintPairs565(p, n >> 1, i, tintPairWord);
  else
    tintPairs555(p, n >> 1, i, tintPairWord);
  if (n & 1) p[n - 1] = static_cast<uint16_t>(tintPair<F>(p[n - 1], i, tintPairWord));
}

// trunc(v x 32) of a strength kept to 0..1 (NaN counts as 0).
inline int fraction32(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return 32;
  return static_cast<int>(v * 32.0);
}

}  // namespace

void qRndrSetScreenTint(uint32_t colour, const qRndrRect* rect, double strength) {
  if (qVidHardwareMode) {
    // The overlay takes an exclusive right edge; without a rectangle the whole effect target
    // (or, with none, the whole display).
    int w = 0, h = 0;
    qRndrGetEffectTarget(&w, &h, nullptr);
    VidRect r{0, 0, w, h};
    if (rect) r = {rect->left, rect->top, rect->right + 1, rect->bottom};
    const bool whole = !rect && (w <= 0 || h <= 0);
    const float alpha = static_cast<float>(std::isnan(strength) ? 0.0
                                           : strength < 0       ? 0.0
                                           : strength > 1       ? 1.0
                                                                : strength);
    qVidD3DSetOverlay(static_cast<uint16_t>(colour), whole ? nullptr : &r, alpha);
    return;
  }
  ScreenTint& t = gRndr.tint;
  int w = 0, h = 0;
  qRndrGetEffectTarget(&w, &h, nullptr);
  t.rect = rect ? *rect : qRndrRect{0, 0, w - 1, h};
  t.colour = colour;
  t.strength = strength;
  t.pending = true;
}

void qRndrApplyScreenTint() {
  rndr::rndrSettle();
  const ScreenTint& t = gRndr.tint;
  EffectSurface s;
  if (!t.pending || !rndrEffectSurface(&s)) return;
  const bool six = rndrGreen6();
  const double strength = std::isnan(t.strength) ? 0.0 : t.strength;
  const int sv = fraction32(strength), iv = fraction32(1.0 - strength);
  // Each channel of the tint colour scaled to floor(Tc x s / 32), placed in both halves.
  const uint32_t c = t.colour & 0xFFFF;
  uint32_t tint;
  if (six)
    tint = ((((c >> 11) & 31) * sv >> 5) << 11) | ((((c >> 5) & 63) * sv >> 5) << 5) | ((c & 31) * sv >> 5);
  else
    tint = ((((c >> 10) & 31) * sv >> 5) << 10) | ((((c >> 5) & 31) * sv >> 5) << 5) | ((c & 31) * sv >> 5);
  const uint32_t tintPairWord = tint | tint << 16;
  // Rows max(top, 0) .. min(bottom, height) - 1; columns max(left, 0) .. min(right, width - 1).
  const int top = std::max(t.rect.top, 0), bottom = std::min(t.rect.bottom, s.height);
  const int first = std::max(t.rect.left, 0), last = std::min(t.rect.right, s.width - 1);
  if (top >= bottom || first > last) return;
  for (int y = top; y < bottom; ++y) {
    if (six)
      tintSpan<Tint565>(s.row(y) + first, last - first, static_cast<uint32_t>(iv), tintPairWord);
    else
      tintSpan<Tint555>(s.row(y) + first, last - first, static_cast<uint32_t>(iv), tintPairWord);
  }
}

void qRndrClearScreenTint() { gRndr.tint.pending = false; }

int qRndrGetScreenTint(uint32_t* colour, double* strength) {
  const ScreenTint& t = gRndr.tint;
  if (!t.pending) return 0;
  if (colour) *colour = t.colour;
  if (strength) *strength = t.strength;
  return 1;
}

void qRndrDarkenRect(const qRndrRect* rect) {
  if (qVidHardwareMode) {
    qRndrSetScreenTint(0, rect, 0.3);
    return;
  }
  // Black at 0.3 through the tint's own blend, leaving the frame's pending tint as it was.
  const ScreenTint saved = gRndr.tint;
  qRndrSetScreenTint(0, rect, 0.3);
  qRndrApplyScreenTint();
  gRndr.tint = saved;
}
