// Streaks: fading thick lines drawn into the effect target by a 2-D element.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "qMath.h"
#include "qRndrBands.h"
#include "qRndrEffectLocal.h"

namespace {

// d + (t - d) x a / 256 per channel, as the alpha fill span blends.
template <uint32_t Red, uint32_t Green, int32_t RedLow>
inline uint16_t blend(uint32_t colour, uint16_t pixel, int alpha) {
  const int32_t c = static_cast<int32_t>(colour);
  const int32_t cr = c & static_cast<int32_t>(Red), cg = c & static_cast<int32_t>(Green), cb = c & 0x1F;
  const int32_t p = static_cast<int16_t>(pixel);
  const int32_t dr = ((cr - (p & static_cast<int32_t>(Red))) * alpha >> 8) & ~RedLow;
  int32_t dg = ((cg - (p & static_cast<int32_t>(Green))) * alpha >> 8) & ~0x1F;
  if constexpr (Green == 0x07E0) dg = (dg & ~0x3F) | ((dg >> 31) & 0x20);
  const int32_t db = (cb - (p & 0x1F)) * alpha >> 8;
  return static_cast<uint16_t>(static_cast<uint32_t>(p + dr + dg + db));
}

// 0..1, NaN as 0.
inline float unit(float a) { return a > 0.0f ? (a < 1.0f ? a : 1.0f) : 0.0f; }

// trunc(v) as a 64-bit integer, for values far outside the int range too (NaN gives 0).
inline int64_t trunc64(double v) {
  if (!(std::fabs(v) < 9.0e18)) return 0;
  return static_cast<int64_t>(v);
}

// The streak's ends clipped to the rectangle L..R x T..B (inclusive) with the slopes of the
// streak walk; false when nothing of it lies inside.
bool clipStreak(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2, int64_t L, int64_t T, int64_t R, int64_t B) {
  auto code = [&](int64_t x, int64_t y) {
    int c = x < L ? 1 : (x > R ? 2 : 0);
    return c | (y < T ? 4 : (y > B ? 8 : 0));
  };
  const int c1 = code(x1, y1), c2 = code(x2, y2);
  if (c1 & c2) return false;
  if (!(c1 | c2)) return true;
  auto ratio = [](double n, double d) { return d != 0.0 ? n / d : 0.0; };
  double s = ratio(static_cast<double>(y2 - y1), static_cast<double>(x2 - x1));
  if (x1 < L || x1 > R) {
    const int64_t e = x1 < L ? L : R;
    y1 += trunc64(s * static_cast<double>(e - x1));
    x1 = e;
    s = ratio(static_cast<double>(y2 - y1), static_cast<double>(x2 - e));
  }
  double h = ratio(static_cast<double>(x2 - x1), static_cast<double>(y2 - y1));
  if (x2 < L || x2 > R) {
    const int64_t e = x2 < L ? L : R;
    y2 += trunc64(s * static_cast<double>(e - x2));
    x2 = e;
    h = ratio(static_cast<double>(e - x1), static_cast<double>(y2 - y1));
  }
  if (y1 < T || y1 > B) {
    const int64_t e = y1 < T ? T : B;
    if ((e == T && y2 < T) || (e == B && y2 > B)) return false;
    x1 += trunc64(h * static_cast<double>(e - y1));
    y1 = e;
    h = ratio(static_cast<double>(x2 - x1), static_cast<double>(y2 - e));
  }
  if (y2 < T || y2 > B) {
    const int64_t e = y2 < T ? T : B;
    x2 += trunc64(h * static_cast<double>(e - y2));
    y2 = e;
  }
  // Rounding may leave an end a pixel outside: the walk stays inside the rectangle.
  x1 = std::clamp(x1, L, R), x2 = std::clamp(x2, L, R);
  y1 = std::clamp(y1, T, B), y2 = std::clamp(y2, T, B);
  return true;
}

template <uint32_t Red, uint32_t Green, int32_t RedLow>
void drawStreak(const EffectSurface& s, const qRndrRect& clip, const qRndrStreak& k, int64_t drawAbove) {
  const int64_t t = k.thickness;
  if (t <= 0) return;
  const int64_t L = clip.left + t, T = clip.top + t, R = clip.right - t, B = clip.bottom - t;
  if (L > R || T > B) return;
  int64_t x1 = static_cast<int64_t>(k.x) + k.dx, y1 = static_cast<int64_t>(k.y) + k.dy;
  int64_t x2 = k.x, y2 = k.y;
  if (!clipStreak(x1, y1, x2, y2, L, T, R, B)) return;
  const float aStart = unit(k.alphaStart), aEnd = unit(k.alphaEnd);
  const int64_t dx = x2 - x1, dy = y2 - y1;
  const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
  const int64_t major = std::max(adx, ady);
  int64_t J = static_cast<int64_t>(aStart * 255.0f) * 65536;
  const int64_t step = static_cast<int64_t>((aEnd - aStart) / static_cast<float>(major + 1) * 16777215.0f);
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  // The thickness runs across the minor axis in the direction of the record's dy (x-major) or
  // dx (y-major).
  const bool xMajor = adx > ady;
  const int64_t across = xMajor ? (k.dy < 0 ? -1 : 1) : (k.dx < 0 ? -1 : 1);
  const auto colour = static_cast<uint16_t>(k.colour);
  auto plot = [&](int64_t x, int64_t y) {
    if (J <= drawAbove) return;
    const int alpha = static_cast<int>(J >> 16);
    for (int64_t i = 0; i < t; ++i) {
      const int64_t px = xMajor ? x : x + i * across, py = xMajor ? y + i * across : y;
      if (px < clip.left || px > clip.right || py < clip.top || py > clip.bottom) continue;
      uint16_t& d = s.row(static_cast<int>(py))[px];
      d = J >= 0xFC0000 ? colour : blend<Red, Green, RedLow>(colour, d, alpha);
    }
  };
  int64_t x = x1, y = y1;
  int64_t err = major >> 1;
  for (int64_t i = 0; i <= major; ++i) {
    plot(x, y);
    J += step;
    if (xMajor) {
      x += sx;
      err += ady;
      if (err > adx) err -= adx, y += sy;
    } else {
      y += sy;
      err += adx;
      if (err > ady) err -= ady, x += sx;
    }
  }
}

}  // namespace

void qRndrDrawStreaks(const qRndrStreak* streaks, int count, const qRndrRect* rect) {
  rndr::rndrSettle();
  EffectSurface s;
  if (!streaks || count <= 0 || !rndrEffectSurface(&s)) return;
  // The clip rectangle: the target, or the given one limited to it (all sides inclusive).
  qRndrRect clip{0, 0, s.width - 1, s.height - 1};
  if (rect) {
    clip.left = std::max(rect->left, 0);
    clip.top = std::max(rect->top, 0);
    clip.right = std::min(rect->right, s.width - 1);
    clip.bottom = std::min(rect->bottom, s.height - 1);
  }
  if (clip.left > clip.right || clip.top > clip.bottom) return;
  const bool six = rndrGreen6();
  for (int i = 0; i < count; ++i) {
    if (six)
      drawStreak<0xF800, 0x07E0, 0x7FF>(s, clip, streaks[i], 0x3FFFF);
    else
      drawStreak<0x7C00, 0x03E0, 0x3FF>(s, clip, streaks[i], 0x7FFFF);
  }
}
