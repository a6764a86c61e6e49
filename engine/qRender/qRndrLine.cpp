// 2-D primitives of the software rasteriser: lines (plain, dashed, clipped, jittered), midpoint
// circles, single pixels, the span buffer's point test and the plotting of point sprites.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <initializer_list>

#include "qMath.h"
#include "qModel.h"
#include "qRandom.h"
#include "qRndrBands.h"
#include "qRndrLocal.h"

namespace {

// Where a 16-bit primitive may write: the target's rows and columns, from the given pixels.
struct Canvas {
  uint8_t* base;
  int pitch, width, height;
  void plot(int64_t x, int64_t y, uint32_t colour) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    reinterpret_cast<uint16_t*>(base + static_cast<std::ptrdiff_t>(y) * pitch)[x] = static_cast<uint16_t>(colour);
  }
};

Canvas canvasOf(void* pixels) {
  const RenderTarget& t = gRndr.target;
  if (!pixels || t.bytesPerPixel != 2 || t.pitch <= 0) return Canvas{nullptr, 0, 0, 0};
  return Canvas{static_cast<uint8_t*>(pixels), t.pitch, t.width, t.height};
}

// The pixels a line may write: columns left..right and rows top..bottom, inclusive.
struct LineBox {
  int64_t left, top, right, bottom;
};

// The line walk: plot(x, y, i) at |major| + 1 positions i = 0, 1, ... from (x0, y0); the error
// starts at |major| / 2 and the minor axis steps when it exceeds |major|. The 8-bit line's walk
// starts its error at 0 and, along a y major axis, steps x as soon as the error exceeds 0.
// Given a box, only the positions inside it are walked, each with the state the whole walk has
// there: a line reaching far beyond the target (its ends can be anywhere in the int range)
// costs the pixels it can write, not billions of steps.
template <class Plot>
void walkLine(int x0, int y0, int x1, int y1, Plot&& plot, bool eightBit = false, const LineBox* box = nullptr) {
  const int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
  const int64_t adx = std::llabs(dx), ady = std::llabs(dy);
  const int64_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const bool xMajor = adx > ady;
  const int64_t major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
  const int64_t majorStep = xMajor ? sx : sy, minorStep = xMajor ? sy : sx;
  const int64_t majorFrom = xMajor ? x0 : y0, minorFrom = xMajor ? y0 : x0;
  const int64_t error0 = eightBit ? 0 : major >> 1;
  const int64_t limit = eightBit && !xMajor ? 0 : major;
  // The minor steps taken before position i (each step takes major off the error, which one
  // step brings back under the limit, as minor <= major).
  auto minorSteps = [&](int64_t i) -> int64_t {
    const __int128 e = static_cast<__int128>(error0) + static_cast<__int128>(i) * minor;
    return e <= limit ? 0 : static_cast<int64_t>((e - limit + major - 1) / major);
  };
  int64_t first = 0, last = major;
  if (box) {
    // Along the major axis the positions inside form one run; along the minor axis too, as
    // the minor steps only grow with i.
    const int64_t lo[2] = {xMajor ? box->left : box->top, xMajor ? box->top : box->left};
    const int64_t hi[2] = {xMajor ? box->right : box->bottom, xMajor ? box->bottom : box->right};
    first = std::max(first, majorStep > 0 ? lo[0] - majorFrom : majorFrom - hi[0]);
    last = std::min(last, majorStep > 0 ? hi[0] - majorFrom : majorFrom - lo[0]);
    const int64_t fewest = minorStep > 0 ? lo[1] - minorFrom : minorFrom - hi[1];
    const int64_t most = minorStep > 0 ? hi[1] - minorFrom : minorFrom - lo[1];
    if (first > last || fewest > most) return;
    // The first position with at least the fewest steps, the last with at most the most.
    int64_t a = first, b = last + 1;
    while (a < b) {
      const int64_t m = a + (b - a) / 2;
      if (minorSteps(m) >= fewest)
        b = m;
      else
        a = m + 1;
    }
    first = a;
    a = first, b = last + 1;
    while (a < b) {
      const int64_t m = a + (b - a) / 2;
      if (minorSteps(m) > most)
        b = m;
      else
        a = m + 1;
    }
    last = a - 1;
    if (first > last) return;
  }
  const int64_t steps = minorSteps(first);
  int64_t error = static_cast<int64_t>(static_cast<__int128>(error0) + static_cast<__int128>(first) * minor -
                                       static_cast<__int128>(steps) * major);
  int64_t along = majorFrom + first * majorStep, across = minorFrom + steps * minorStep;
  for (int64_t i = first; i <= last; ++i) {
    if (xMajor)
      plot(along, across, i);
    else
      plot(across, along, i);
    along += majorStep;
    error += minor;
    if (error > limit) {
      error -= major;
      across += minorStep;
    }
  }
}

inline bool inRect(int64_t x, int64_t y, const qRndrRect* r) {
  return x >= r->left && x <= r->right && y >= r->top && y <= r->bottom;
}

// 2 x rand() / 32767 - 1.
inline float jitterUnit() { return 2.0f * static_cast<float>(qRand()) / 32767.0f - 1.0f; }

// The square root taken on the float's bits: half the pattern plus 0x1FC00000.
inline float bitSqrt(float v) { return std::bit_cast<float>((std::bit_cast<uint32_t>(v) >> 1) + 0x1FC00000u); }

// The midpoint circle walk: eight(x, y) for each step from x = 0 while y >= x.
template <class Eight>
void walkCircle(int radius, Eight&& eight) {
  if (radius < 1) return;
  int64_t x = 0, y = radius, e = 1 - static_cast<int64_t>(radius);
  while (y >= x) {
    eight(x, y);
    if (e >= 0) {
      e += 2 * (x - y) + 5;
      --y;
    } else {
      e += 2 * x + 3;
    }
    ++x;
  }
}

template <class Point>
void eightPoints(int64_t cx, int64_t cy, int64_t x, int64_t y, Point&& point) {
  point(cx + y, cy + x);
  point(cx - y, cy + x);
  point(cx + y, cy - x);
  point(cx - y, cy - x);
  point(cx + x, cy + y);
  point(cx - x, cy + y);
  point(cx + x, cy - y);
  point(cx - x, cy - y);
}

// Moves an end outside the vertical edges onto the edge it crosses.
void clipToVerticalEdge(int64_t& x, int64_t& y, int64_t edge, float slope) {
  y += qFtoiTrunc(static_cast<float>(edge - x) * slope);
  x = edge;
}

}  // namespace

// ---- the line slots ------------------------------------------------------------------------------

void qRndrLine16(uint16_t* pixels, int x0, int y0, int x1, int y1, uint32_t colour) {
  rndr::rndrSettle();
  const Canvas c = canvasOf(pixels);
  if (!c.base) return;
  const LineBox box{0, 0, c.width - 1, c.height - 1};
  walkLine(
      x0, y0, x1, y1, [&](int64_t x, int64_t y, int64_t) { c.plot(x, y, colour); }, false, &box);
}

void qRndrDashedLine16(uint16_t* pixels, int x0, int y0, int x1, int y1, uint32_t colour, int dashes) {
  rndr::rndrSettle();
  const Canvas c = canvasOf(pixels);
  if (!c.base) return;
  if (dashes < 1) dashes = 1;
  const int64_t major = std::max(std::llabs(static_cast<int64_t>(x1) - x0), std::llabs(static_cast<int64_t>(y1) - y0));
  const int64_t run = (major + 1) / dashes + 1;
  // Dashes of run pixels, on and off by turns from the first end.
  const LineBox box{0, 0, c.width - 1, c.height - 1};
  walkLine(
      x0, y0, x1, y1,
      [&](int64_t x, int64_t y, int64_t i) {
        if ((i / run) % 2 == 0) c.plot(x, y, colour);
      },
      false, &box);
}

void qRndrClippedLine16(uint16_t* pixels, const qRndrRect* clip, int x0, int y0, int x1, int y1, uint32_t colour) {
  rndr::rndrSettle();
  if (!clip) return;
  auto code = [&](int64_t x, int64_t y) {
    int c = x < clip->left ? 1 : (x > clip->right ? 2 : 0);
    c |= y < clip->top ? 4 : (y > clip->bottom ? 8 : 0);
    return c;
  };
  int64_t ax = x0, ay = y0, bx = x1, by = y1;
  const int ca = code(ax, ay), cb = code(bx, by);
  if (ca & cb) return;
  if (ca | cb) {
    const float dx = static_cast<float>(bx - ax), dy = static_cast<float>(by - ay);
    const float slope = dx != 0.0f ? dy / dx : 0.0f;
    const float inverse = dy != 0.0f ? dx / dy : 0.0f;
    for (int64_t* e : {&ax, &bx}) {
      int64_t& x = *e;
      int64_t& y = e == &ax ? ay : by;
      if (x < clip->left)
        clipToVerticalEdge(x, y, clip->left, slope);
      else if (x > clip->right)
        clipToVerticalEdge(x, y, clip->right, slope);
    }
    if (ay < clip->top) {
      if (by < clip->top) return;
      ax += qFtoiTrunc(static_cast<float>(clip->top - ay) * inverse);
      ay = clip->top;
    } else if (ay > clip->bottom) {
      if (by > clip->bottom) return;
      ax += qFtoiTrunc(static_cast<float>(clip->bottom - ay) * inverse);
      ay = clip->bottom;
    }
    if (by < clip->top) {
      bx += qFtoiTrunc(static_cast<float>(clip->top - by) * inverse);
      by = clip->top;
    } else if (by > clip->bottom) {
      bx += qFtoiTrunc(static_cast<float>(clip->bottom - by) * inverse);
      by = clip->bottom;
    }
  }
  qRndrLine16(pixels, static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by), colour);
}

// ---- lines, circles and pixels ---------------------------------------------------------------------

void qRndrDrawLine(int x0, int y0, int x1, int y1, uint32_t colour) {
  rndr::rndrSettle();
  const qRndrLineFn line = qRndrRasterTable.slot[QRNDR_SLOT_LINE].line;
  if (line) line(reinterpret_cast<uint16_t*>(gRndr.target.pixels), x0, y0, x1, y1, colour);
}

void qRndrDrawDashedLine(int x0, int y0, int x1, int y1, uint32_t colour, int dashes) {
  rndr::rndrSettle();
  const qRndrDashedLineFn line = qRndrRasterTable.slot[QRNDR_SLOT_DASHED_LINE].dashedLine;
  if (line) line(reinterpret_cast<uint16_t*>(gRndr.target.pixels), x0, y0, x1, y1, colour, dashes);
}

void qRndrDrawPolyline(const qRndrPoint* points, int segments, const qRndrRect* clip, uint32_t colour) {
  rndr::rndrSettle();
  const qRndrClippedLineFn line = qRndrRasterTable.slot[QRNDR_SLOT_CLIPPED_LINE].clippedLine;
  if (!points || !line) return;
  uint16_t* pixels = reinterpret_cast<uint16_t*>(gRndr.target.pixels);
  // Without a rectangle the segments are cut to the target.
  const qRndrRect whole{0, 0, gRndr.target.width - 1, gRndr.target.height - 1};
  if (!clip) clip = &whole;
  for (int i = 0; i < segments; ++i)
    line(pixels, clip, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, colour);
}

void qRndrDrawJitteredLine(int x0, int y0, int x1, int y1, uint32_t colour, float jitter, const qRndrRect* clip) {
  rndr::rndrSettle();
  const Canvas c = canvasOf(gRndr.target.pixels);
  if (!c.base) return;
  const float dx = static_cast<float>(x1) - static_cast<float>(x0),
              dy = static_cast<float>(y1) - static_cast<float>(y0);
  const float h = bitSqrt(dx * dx + dy * dy) * jitter * 0.1f;
  walkLine(x0, y0, x1, y1, [&](int64_t x, int64_t y, int64_t) {
    const float r1 = jitterUnit();
    const float r2 = jitterUnit();
    const int64_t px = qFtoiTrunc(static_cast<float>(x) + h * r1);
    const int64_t py = qFtoiTrunc(static_cast<float>(y) + h * r2);
    if (clip && !inRect(px, py, clip)) return;
    c.plot(px, py, colour);
  });
}

void qRndrDrawCircle(int cx, int cy, int radius, uint32_t colour, const qRndrRect* clip) {
  rndr::rndrSettle();
  const Canvas c = canvasOf(gRndr.target.pixels);
  if (!c.base) return;
  walkCircle(radius, [&](int64_t x, int64_t y) {
    eightPoints(cx, cy, x, y, [&](int64_t px, int64_t py) {
      if (!clip || inRect(px, py, clip)) c.plot(px, py, colour);
    });
  });
}

void qRndrDrawJitteredCircle(int cx, int cy, int radius, uint32_t colour, float jitter, const qRndrRect* clip) {
  rndr::rndrSettle();
  const Canvas c = canvasOf(gRndr.target.pixels);
  if (!c.base) return;
  const float h = static_cast<float>(radius) * jitter * 0.1f;
  walkCircle(radius, [&](int64_t x, int64_t y) {
    eightPoints(cx, cy, x, y, [&](int64_t px, int64_t py) {
      const float r1 = jitterUnit();
      const float r2 = jitterUnit();
      const int64_t jx = qFtoiTrunc(static_cast<float>(px) + h * r1);
      const int64_t jy = qFtoiTrunc(static_cast<float>(py) + h * r2);
      if (!clip || inRect(jx, jy, clip)) c.plot(jx, jy, colour);
    });
  });
}

void qRndrSetPixel(int x, int y, uint32_t colour) { canvasOf(gRndr.target.pixels).plot(x, y, colour); }

void qRndrPutPixel(uint16_t* buffer, int row, int column, uint32_t colour) {
  rndr::rndrSettle();
  const Canvas c = canvasOf(buffer);
  if (c.base) c.plot(column, row, colour);
}

int qRndrPointInRect(int x, int y, const qRndrRect* rect) { return rect && inRect(x, y, rect) ? 1 : 0; }

int qRndrPointVisible(const qRndrVertex* point) {
  RasterSpan* s = qRndrSpanNext();
  if (!point || !s) return 0;
  const int x = qFtoiTrunc(point->x);
  *s = RasterSpan{nullptr, x, x, point->w, point->w, 0.0f};
  int visible = 0;
  qRndrTestSpan(qFtoiTrunc(point->y), &visible);
  return visible > 0 ? 1 : 0;
}

void qRndrDrawLine8(uint8_t* buffer, int x0, int y0, int x1, int y1, uint8_t colour) {
  rndr::rndrSettle();
  const RenderTarget& t = gRndr.target;
  if (!buffer || t.pitch <= 0) return;
  auto plot = [&](int64_t x, int64_t y, int64_t) {
    if (x >= 0 && y >= 0 && x < t.pitch && y < t.height) buffer[static_cast<std::ptrdiff_t>(y) * t.pitch + x] = colour;
  };
  const LineBox box{0, 0, t.pitch - 1, t.height - 1};
  walkLine(x0, y0, x1, y1, plot, true, &box);
}

// ---- point sprites ----------------------------------------------------------------------------------

void qRndrPlotPointSprite(const qRndrSprite* sprite, int rowOffset, float scale) {
  rndr::rndrSettle();
  const RenderTarget& t = gRndr.target;
  const qRndrAlphaSpanFn blend = qRndrRasterTable.slot[QRNDR_SLOT_ALPHA_FILL].alphaFill;
  if (!sprite || !t.pixels || t.bytesPerPixel != 2) return;
  bool fades = false;
  float distance = 0.0f;
  const gModLightPoint* lp = sprite->point;
  if (lp && lp->fade.farDistance != 0.0f) {
    if (sprite->w == 0.0f) return;
    distance = 1.0f / sprite->w;
    if (lp->fade.farDistance <= distance) return;
    fades = distance > lp->fade.nearDistance;
  }
  const uint32_t x = static_cast<uint32_t>(qFtoiTrunc(scale * sprite->x));
  const uint32_t y = static_cast<uint32_t>(rowOffset + qFtoiTrunc(scale * sprite->y));
  if (x >= static_cast<uint32_t>(t.width) || y >= static_cast<uint32_t>(t.height)) return;
  uint16_t* pixel = reinterpret_cast<uint16_t*>(t.pixels + static_cast<std::ptrdiff_t>(y) * t.pitch) + x;
  uint16_t colour = static_cast<uint16_t>(sprite->colour);
  const ScreenTint& tint = gRndr.tint;
  SpanParams& p = qRndrSpanParams;
  if (tint.pending && blend) {
    p.destination = reinterpret_cast<uint8_t*>(&colour);
    const double a = tint.strength * 255.0;
    blend(tint.colour, a >= 0.0 && a < 2147483648.0 ? static_cast<int>(a) : 0, 1);
  }
  if (fades && blend) {
    p.destination = reinterpret_cast<uint8_t*>(pixel);
    blend(colour, qFtoiTrunc((lp->fade.farDistance - distance) * lp->fade.factor), 1);
    return;
  }
  *pixel = colour;
}
