// Effects on the effect target: the ripple into the work buffer, the three blurs, the two
// colour filters, the depth-masked copy and the half-size copy.
#pragma GCC optimize("O3")
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qMath.h"
#include "qRndrBands.h"
#include "qRndrEffectLocal.h"
#include "qVideo.h"

// ---- ripple ---------------------------------------------------------------------------------------

namespace {

// The square root from the float's bits: half the pattern plus 0x1FC00000.
inline float bitSqrt(float v) { return std::bit_cast<float>((std::bit_cast<uint32_t>(v) >> 1) + 0x1FC00000u); }

// Radii beyond this take their displacement without the table (only for huge radii).
constexpr int kRippleTable = 4096;

}  // namespace

void qRndrRipple(int cx, int cy, int innerRadius, int outerRadius, int amplitude, float wavelength, float phase,
                 const qRndrRect* rect) {
  rndr::rndrSettle();
  EffectSurface s;
  if (!rndrEffectSurface(&s)) return;
  const int64_t R = outerRadius >= 1 ? outerRadius : 0;
  const int64_t r = std::clamp<int64_t>(innerRadius, 0, R);
  if (r == R) return;
  EffectState& e = gRndr.effect;
  const qRndrRect b = rndrEffectRect(s, rect, s.width, s.height);
  e.rippleX = cx;
  e.rippleY = cy;
  e.rippleBounds = b;
  if (b.left >= b.right || b.top >= b.bottom) return;
  const int64_t reach = R + std::abs(static_cast<int64_t>(amplitude));
  if (cx - reach > b.right || cx + reach < b.left || cy - reach > b.bottom || cy + reach < b.top) return;
  uint16_t* work = rndrWorkBuffer();
  if (!work) return;
  const float amp = static_cast<float>(amplitude);
  // Displacement per radius: D[d] x K[d], with D[0] = amplitude x sin(phase) and K[0] = 1.
  auto displacement = [&](int64_t d) {
    if (d == 0) return amp * std::sin(phase);
    return amp * std::sin(static_cast<float>(d) / wavelength + phase) * (1.0f / static_cast<float>(d));
  };
  const int64_t tableTop = std::min<int64_t>(R, kRippleTable);
  std::vector<float> k(static_cast<size_t>(tableTop) + 1);
  for (int64_t d = 0; d <= tableTop; ++d) k[static_cast<size_t>(d)] = displacement(d);
  const float r2 = static_cast<float>(r * r), R2 = static_cast<float>(R * R);
  // When the square widened by the amplitude lies inside the bounds no pixel needs a test.
  const bool inside = cx - reach >= b.left && cx + reach < b.right && cy - reach >= b.top && cy + reach < b.bottom;
  auto put = [&](int64_t dx, int64_t dy, int64_t sx, int64_t sy) {
    if (!inside) {
      if (dx < b.left || dx >= b.right || dy < b.top || dy >= b.bottom) return;
      if (sx < b.left || sx >= b.right || sy < b.top || sy >= b.bottom) return;
    }
    work[dy * s.width + dx] = s.pixels[sy * s.stride + sx];
  };
  // The square is walked in one octant (0 <= y <= x), each point's displacement written at its
  // eight mirror positions (trunc(-v) = -trunc(v), so each mirror gets its own value), as far
  // out as the bounds reach. Far-off centres with huge radii visit the bounds instead.
  const int64_t reachX =
      std::max(std::abs(b.left - static_cast<int64_t>(cx)), std::abs(b.right - 1 - static_cast<int64_t>(cx)));
  const int64_t reachY =
      std::max(std::abs(b.top - static_cast<int64_t>(cy)), std::abs(b.bottom - 1 - static_cast<int64_t>(cy)));
  const int64_t top = std::min(R, std::max(reachX, reachY));
  const int64_t area = static_cast<int64_t>(b.right - b.left) * (b.bottom - b.top);
  if ((top + 1) * (top + 1) <= 4 * area) {
    for (int64_t x = 0; x <= top; ++x)
      for (int64_t y = 0; y <= x; ++y) {
        const float q = static_cast<float>(x * x + y * y);
        int64_t mx = 0, my = 0;
        if (q > r2 && q < R2) {
          int64_t d = qFtoiTrunc(bitSqrt(q));
          if (d > R) d = R;
          const float kd = d <= tableTop ? k[static_cast<size_t>(d)] : displacement(d);
          mx = qFtoiTrunc(static_cast<float>(x) * kd);
          my = qFtoiTrunc(static_cast<float>(y) * kd);
        }
        for (int m = 0; m < 8; ++m) {
          const int64_t sxn = (m & 1) ? -1 : 1, syn = (m & 2) ? -1 : 1;
          const int64_t px = (m & 4) ? y : x, py = (m & 4) ? x : y;
          const int64_t ox = (m & 4) ? my : mx, oy = (m & 4) ? mx : my;
          const int64_t dx = cx + sxn * px, dy = cy + syn * py;
          put(dx, dy, dx + sxn * ox, dy + syn * oy);
        }
      }
    return;
  }
  // Only destinations inside the bounds are visited (the others are skipped anyway).
  const int64_t x0 = std::max<int64_t>(-R, b.left - static_cast<int64_t>(cx));
  const int64_t x1 = std::min<int64_t>(R, b.right - 1 - static_cast<int64_t>(cx));
  const int64_t y0 = std::max<int64_t>(-R, b.top - static_cast<int64_t>(cy));
  const int64_t y1 = std::min<int64_t>(R, b.bottom - 1 - static_cast<int64_t>(cy));
  const int64_t W = s.width;
  for (int64_t y = y0; y <= y1; ++y) {
    const int64_t dy = cy + y;
    uint16_t* out = work + dy * W;
    for (int64_t x = x0; x <= x1; ++x) {
      const int64_t dx = cx + x;
      const float q = static_cast<float>(x * x + y * y);
      int64_t sx = dx, sy = dy;
      if (q > r2 && q < R2) {
        int64_t d = qFtoiTrunc(bitSqrt(q));
        if (d > R) d = R;
        const float kd = d <= tableTop ? k[static_cast<size_t>(d)] : displacement(d);
        const int mx = qFtoiTrunc(static_cast<float>(x) * kd), my = qFtoiTrunc(static_cast<float>(y) * kd);
        sx = dx + mx;
        sy = dy + my;
        if (sx < b.left || sx >= b.right || sy < b.top || sy >= b.bottom) continue;
      }
      out[dx] = s.row(static_cast<int>(sy))[sx];
    }
  }
}

void qRndrRippleCopyPixel(int x, int y, int sx, int sy) {
  rndr::rndrSettle();
  EffectSurface s;
  if (!rndrEffectSurface(&s)) return;
  const EffectState& e = gRndr.effect;
  const qRndrRect& b = e.rippleBounds;
  const int64_t dx = static_cast<int64_t>(e.rippleX) + x, dy = static_cast<int64_t>(e.rippleY) + y;
  const int64_t fx = static_cast<int64_t>(e.rippleX) + sx, fy = static_cast<int64_t>(e.rippleY) + sy;
  auto inside = [&](int64_t px, int64_t py) { return px >= b.left && px < b.right && py >= b.top && py < b.bottom; };
  if (!inside(dx, dy) || !inside(fx, fy)) return;
  uint16_t* work = rndrWorkBuffer();
  if (!work) return;
  work[dy * s.width + dx] = s.row(static_cast<int>(fy))[fx];
}

// ---- blurs ------------------------------------------------------------------------------------------

namespace {

// floor((x + y) / 2) per channel: the common bits plus half the differing ones, each field's
// lowest differing bit dropped so nothing crosses into the field below (and 5-5-5's top bit
// kept out).
template <uint32_t G>
QRNDR_SPAN_INLINE inline uint16_t halfSum(uint16_t x, uint16_t y) {
  constexpr uint16_t keep = G == 0x07E0 ? 0xFFFF : 0x7FFF;
  constexpr uint16_t high = G == 0x07E0 ? 0xF7DE : 0x7BDE;
  return static_cast<uint16_t>((x & y & keep) + (((x ^ y) & high) >> 1));
}

// (a + 2b + c) / 4 per channel, as floor((floor((a + c) / 2) + b) / 2): with a + c = 2m + e the
// two agree whether m + b is even or odd.
template <uint32_t RB, uint32_t G>
QRNDR_SPAN_INLINE inline uint16_t blur3(uint16_t a, uint16_t b, uint16_t c) {
  return halfSum<G>(halfSum<G>(a, c), b);
}

// The spans each row blur reads and writes: columns from..to - 1, the horizontal one reading
// one column more on each side.
inline void checkBlurH(uint16_t* out, const uint16_t* in, int from, int to) {
  rndrCheckSpan(in + from - 1, to - from + 2, false);
  rndrCheckSpan(out + from, to - from, true);
}
inline void checkBlurV(uint16_t* out, const uint16_t* above, const uint16_t* row, const uint16_t* below, int from,
                       int to) {
  for (const uint16_t* in : {above, row, below}) rndrCheckSpan(in + from, to - from, false);
  rndrCheckSpan(out + from, to - from, true);
}

QRNDR_SPAN_LOOP void blurRowH565(uint16_t* out, const uint16_t* in, int from, int to) {  // columns from..to - 1
  checkBlurH(out, in, from, to);
  for (int x = from; x < to; ++x) out[x] = blur3<0xF81F, 0x07E0>(in[x - 1], in[x], in[x + 1]);
}
QRNDR_SPAN_LOOP void blurRowH555(uint16_t* out, const uint16_t* in, int from, int to) {
  checkBlurH(out, in, from, to);
  for (int x = from; x < to; ++x) out[x] = blur3<0x7C1F, 0x03E0>(in[x - 1], in[x], in[x + 1]);
}
QRNDR_SPAN_LOOP void blurRowV565(uint16_t* out, const uint16_t* above, const uint16_t* row, const uint16_t* below,
                                 int from, int to) {
  checkBlurV(out, above, row, below, from, to);
  for (int x = from; x < to; ++x) out[x] = blur3<0xF81F, 0x07E0>(above[x], row[x], below[x]);
}
QRNDR_SPAN_LOOP void blurRowV555(uint16_t* out, const uint16_t* above, const uint16_t* row, const uint16_t* below,
                                 int from, int to) {
  checkBlurV(out, above, row, below, from, to);
  for (int x = from; x < to; ++x) out[x] = blur3<0x7C1F, 0x03E0>(above[x], row[x], below[x]);
}

template <uint32_t RB, uint32_t G>
void blurRowH(uint16_t* out, const uint16_t* in, int from, int to) {
  if constexpr (RB == 0xF81F)
    blurRowH565(out, in, from, to);
  else
    blurRowH555(out, in, from, to);
}

template <uint32_t RB, uint32_t G>
void blurRowV(uint16_t* out, const uint16_t* above, const uint16_t* row, const uint16_t* below, int from, int to) {
  if constexpr (RB == 0xF81F)
    blurRowV565(out, above, row, below, from, to);
  else
    blurRowV555(out, above, row, below, from, to);
}

template <uint32_t RB, uint32_t G>
void blur(const EffectSurface& s, uint16_t* work, const qRndrRect* rect, int type) {
  const int W = s.width;
  auto wrow = [&](int y) { return work + static_cast<size_t>(y) * W; };
  if (type == 1) {
    qRndrRect r = rndrEffectRect(s, rect, s.width - 1, s.height - 1);
    r.left = std::max(r.left, 1);
    if (r.left >= r.right) return;
    for (int y = r.top; y <= r.bottom; ++y) {
      blurRowH<RB, G>(wrow(y), s.row(y), r.left, r.right);
      std::copy(wrow(y) + r.left, wrow(y) + r.right, s.row(y) + r.left);
    }
    return;
  }
  qRndrRect r = rndrEffectRect(s, rect, s.width - 1, s.height - 1);
  r.top = std::max(r.top, 1);
  if (r.left > r.right || r.top > r.bottom) return;
  const int from = r.left, to = r.right + 1;  // columns left..right
  if (type == 2) {
    for (int y = r.top; y < r.bottom; ++y) blurRowV<RB, G>(wrow(y), s.row(y - 1), s.row(y), s.row(y + 1), from, to);
    for (int y = r.top; y < r.bottom; ++y) std::copy(wrow(y) + from, wrow(y) + to, s.row(y) + from);
    return;
  }
  // Both: rows top - 1 .. bottom are blurred along columns (the outer two only copied), then
  // along rows back into the target, first and last columns copied. Row by row: the column
  // blur of a row needs the row above as it was, which the work buffer keeps (two rows of it
  // take turns), so both passes run on rows still in the cache.
  uint16_t* keep[2] = {wrow(0), wrow(1)};  // the original of the row above, the row blurred
  uint16_t* above = keep[0];
  uint16_t* column = keep[1];
  std::copy(s.row(r.top - 1) + from, s.row(r.top - 1) + to, above + from);
  for (int y = r.top - 1; y <= r.bottom; ++y) {
    uint16_t* d = s.row(y);
    if (y == r.top - 1 || y == r.bottom)
      std::copy(d + from, d + to, column + from);
    else
      blurRowV<RB, G>(column, above, d, s.row(y + 1), from, to);
    if (y >= r.top) std::copy(d + from, d + to, above + from);  // this row as it was, for the next
    d[from] = column[from];
    if (to - 1 > from) {
      blurRowH<RB, G>(d, column, from + 1, to - 1);
      d[to - 1] = column[to - 1];
    }
  }
}

}  // namespace

void qRndrBlur(const qRndrRect* rect, int type) {
  rndr::rndrSettle();
  EffectSurface s;
  if (!rndrEffectSurface(&s)) return;
  uint16_t* work = rndrWorkBuffer();
  if (!work) return;
  if (rndrGreen6())
    blur<0xF81F, 0x07E0>(s, work, rect, type);
  else
    blur<0x7C1F, 0x03E0>(s, work, rect, type);
}

// ---- colour filters ---------------------------------------------------------------------------------

namespace {

// The filters' pixels: rows top..bottom - 1, from the left column in pairs,
// ((right - left - 1) >> 1) + 1 of them, cut to the target.
template <class Op>
void filter(const qRndrRect* rect, Op&& op) {
  EffectSurface s;
  if (!rndrEffectSurface(&s)) return;
  const qRndrRect r = rndrEffectRect(s, rect, s.width, s.height);
  if (r.right <= r.left || r.bottom <= r.top) return;
  const int64_t pairs = ((static_cast<int64_t>(r.right) - r.left - 1) >> 1) + 1;
  const int end = static_cast<int>(std::min<int64_t>(r.left + 2 * pairs, s.width));
  for (int y = r.top; y < r.bottom; ++y) op(s.row(y) + r.left, end - r.left);
}

// p = ((p >> 1) & keep) | (p & blue) over a row; p & green.
QRNDR_WIDE_LOOP void dimRow(uint16_t* p, int n, uint16_t keep, uint16_t blue) {
  for (int x = 0; x < n; ++x) p[x] = static_cast<uint16_t>(((p[x] >> 1) & keep) | (p[x] & blue));
}
QRNDR_WIDE_LOOP void maskRow(uint16_t* p, int n, uint16_t mask) {
  for (int x = 0; x < n; ++x) p[x] = static_cast<uint16_t>(p[x] & mask);
}

// In hardware mode the filters are an overlay of the blue or green mask at 0.3.
void filterOverlay(const qRndrRect* rect, uint32_t mask) {
  VidRect v{};
  if (rect) v = {rect->left, rect->top, rect->right, rect->bottom};
  qVidD3DSetOverlay(static_cast<uint16_t>(mask), rect ? &v : nullptr, 0.3f);
}

}  // namespace

void qRndrDimRedGreen(const qRndrRect* rect) {
  rndr::rndrSettle();
  uint32_t r = 0, g = 0, b = 0;
  qVidGetChannelMasks(&r, &g, &b);
  if (qVidHardwareMode) return filterOverlay(rect, b);
  // A shift right by one with the bit crossing into the next field masked off.
  const uint16_t keep = static_cast<uint16_t>(((r >> 1) & r) | ((g >> 1) & g));
  const uint16_t blue = static_cast<uint16_t>(b);
  filter(rect, [&](uint16_t* p, int n) { dimRow(p, n, keep, blue); });
}

void qRndrKeepGreen(const qRndrRect* rect) {
  rndr::rndrSettle();
  uint32_t r = 0, g = 0, b = 0;
  qVidGetChannelMasks(&r, &g, &b);
  if (qVidHardwareMode) return filterOverlay(rect, g);
  const uint16_t green = static_cast<uint16_t>(g);
  filter(rect, [&](uint16_t* p, int n) { maskRow(p, n, green); });
}

// ---- depth-masked copy ----------------------------------------------------------------------------

namespace {

// Columns from..to - 1 at depth z0 + (x - x0) x dz.
QRNDR_WIDE_LOOP void depthCopyRun(uint16_t* d, const uint16_t* img, const float* map, int from, int to, float z0,
                                  float dz, int x0) {
  for (int x = from; x < to; ++x) {
    const float z = z0 + static_cast<float>(x - x0) * dz;
    const uint16_t m = static_cast<uint16_t>(-static_cast<int>(z > map[x]));
    d[x] = static_cast<uint16_t>((img[x] & m) | (d[x] & ~m));
  }
}

}  // namespace

void qRndrDepthMaskedCopy(const uint16_t* image, const float* depthMap, const qRndrRect* rect) {
  rndr::rndrSettle();
  EffectSurface s;
  if (!image || !depthMap || !rndrEffectSurface(&s)) return;
  const qRndrRect r = rndrEffectRect(s, rect, s.width, s.height);
  if (r.right <= r.left || r.bottom <= r.top) return;
  float far2 = 0.0f;
  qRndrSpanBufferInvZAt(-1, -1, &far2);  // the depth where no span covers a pixel
  for (int y = r.top; y < r.bottom; ++y) {
    uint16_t* d = s.row(y);
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(s.stride);
    const uint16_t* img = image + at;
    const float* map = depthMap + at;
    // The row's spans in order: each column takes the depth of the span covering it (its ends
    // exactly, the columns between from the start depth and the step), the far value where
    // none does.
    const RasterSpan* span = qVidHardwareMode ? nullptr : qRndrSpanRow(y);
    int x = r.left;
    while (x < r.right) {
      while (span && span->x1 < x) span = span->next;
      if (!span || span->x0 > x) {
        const int end = span ? std::min(span->x0, r.right) : r.right;
        depthCopyRun(d, img, map, x, end, far2, 0.0f, x);
        x = end;
        continue;
      }
      if (x == span->x0) {
        if (span->z0 > map[x]) d[x] = img[x];
        ++x;
        continue;
      }
      const int end = std::min(span->x1, r.right);
      depthCopyRun(d, img, map, x, end, span->z0, span->dz, span->x0);
      x = end;
      if (x == span->x1 && x < r.right) {
        if (span->z1 > map[x]) d[x] = img[x];
        ++x;
      }
    }
  }
}

// ---- half-size copy -------------------------------------------------------------------------------

void qRndrHalfSizeCopy(uint16_t* destination, int destinationPitch) {
  rndr::rndrSettle();
  EffectSurface s;
  if (!rndrEffectSurface(&s)) return;
  const int w = s.width / 2, h = s.height / 2;
  uint16_t* dst = destination ? destination : s.pixels;
  const int64_t pitch = destination ? destinationPitch : s.stride;
  if (pitch < w) return;  // rows would overlap
  for (int y = 0; y < h; ++y) {
    uint16_t* d = dst + y * pitch;
    const uint16_t* src = s.row(2 * y);
    for (int x = 0; x < w; ++x) d[x] = src[2 * x];
  }
}
