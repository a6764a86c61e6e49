// Polygon scan conversion shared by the polygon rasterisers: edge lists, the fill rule, the
// depth plane and the hand-off of each row's span to the span buffer.
#pragma once

#include <algorithm>
#include <cstddef>

#include "qMath.h"
#include "qRndrBands.h"
#include "qRndrLocal.h"

namespace rndr {

enum { kMaxVertices = 64 };

// 16.16 fixed point of a pixel coordinate, rounded to nearest.
inline int32_t fixed(float v) { return qFtoiRound(v * 65536.0f); }
// The first row whose centre lies at or below the fixed-point y.
inline int32_t rowFrom(int32_t y) { return static_cast<int32_t>((static_cast<int64_t>(y) + 0x7FFF) >> 16); }

struct Edge {
  int32_t step;      // x step per row, 16.16
  int32_t firstRow;  // first row the edge serves
  int32_t x;         // x at the centre of the first row, 16.16
};

struct EdgeList {
  Edge edges[kMaxVertices + 1];
  int count;
};

// The edges of the chain from top to bottom walking the vertices in direction dir (+1 or -1).
inline void buildChain(const qRndrVertex* v, int count, int top, int bottom, int dir, EdgeList& list) {
  int32_t r = rowFrom(fixed(v[top].y));
  float c = static_cast<float>(r) + 0.5f;
  list.count = 0;
  for (int a = top; a != bottom;) {
    const int b = dir > 0 ? (a + 1 == count ? 0 : a + 1) : (a == 0 ? count - 1 : a - 1);
    const float ya = v[a].y, yb = v[b].y;
    if (!(c > yb) && yb != ya) {
      const float s = (v[b].x - v[a].x) / (yb - ya);
      list.edges[list.count++] = Edge{fixed(s), r, fixed(v[a].x + s * (c - ya))};
      r = rowFrom(fixed(yb));
      c = static_cast<float>(r) + 0.5f;
    }
    a = b;
  }
  list.edges[list.count] = Edge{0, INT32_MAX, 0};
}

// One side of the polygon while its rows are walked.
struct Side {
  const EdgeList* list;
  int next = 0;     // the record that comes next
  bool on = false;  // a record is current
  uint32_t x = 0, step = 0;

  // Makes current the last record that has started by row. (Two records can start on the
  // same row when a vertex lies exactly on a row centre; the later one holds from there on.)
  void enter(int32_t row) {
    if (list->edges[next].firstRow > row) return;
    while (list->edges[next + 1].firstRow <= row) ++next;
    const Edge& e = list->edges[next++];
    step = static_cast<uint32_t>(e.step);
    x = static_cast<uint32_t>(e.x) + static_cast<uint32_t>(static_cast<int64_t>(row) - e.firstRow) * step;
    on = true;
  }
};

// Scan converts a polygon: calls span(row, first, last) for every row with covered pixels,
// rows kept within [0, rowLimit) and pixels within [colMin, colMax]. A pixel is covered when
// left x <= its centre < right x.
template <class SpanFn>
void scanConvert(const qRndrVertex* v, int count, int rowLimit, int colMin, int colMax, SpanFn&& span) {
  if (!v || count < 1 || count > kMaxVertices || rowLimit <= 0 || colMin > colMax) return;
  int top = 0, bottom = 0;
  for (int i = count - 1; i >= 1; --i) {
    if (v[i].y < v[top].y)
      top = i;
    else if (v[i].y > v[bottom].y)
      bottom = i;
  }
  EdgeList forward, backward;
  buildChain(v, count, top, bottom, +1, forward);
  buildChain(v, count, top, bottom, -1, backward);
  int32_t first = rowFrom(fixed(v[top].y));
  int32_t last = static_cast<int32_t>((static_cast<int64_t>(fixed(v[bottom].y)) - 0x8041) >> 16);
  // Rows outside the calling thread's band are left to the other bands.
  const int bandFirst = tBandFirst, bandEnd = tBandEnd;
  first = std::max(first, std::max(0, bandFirst));
  last = std::min(last, std::min(rowLimit, bandEnd) - 1);
  Side left{qRndrWinding ? &forward : &backward};
  Side right{qRndrWinding ? &backward : &forward};
  for (int32_t row = first; row <= last; ++row) {
    left.enter(row);
    right.enter(row);
    if (left.on && right.on) {
      const int64_t x0 = (static_cast<int64_t>(static_cast<int32_t>(left.x)) + 0x7FFF) >> 16;
      const int64_t x1 = (static_cast<int64_t>(static_cast<int32_t>(right.x)) - 0x8001) >> 16;
      const int a = static_cast<int>(std::max<int64_t>(x0, colMin));
      const int b = static_cast<int>(std::min<int64_t>(x1, colMax));
      if (a <= b) span(row, a, b);
    }
    left.x += left.step;
    right.x += right.step;
  }
}

// A plane value over the screen: value(px, row) = k + row x dy + px x dx at pixel centres.
struct Plane {
  float dx = 0, dy = 0, k = 0;
  float at(int row, int px) const { return k + static_cast<float>(row) * dy + static_cast<float>(px) * dx; }
};

inline Plane planeOf(const qRndrVertex* p, const float* w) {
  Plane pl;
  const float det = (p[0].x - p[1].x) * (p[2].y - p[1].y) - (p[2].x - p[1].x) * (p[0].y - p[1].y);
  if (det != 0.0f) {
    pl.dx = ((w[0] - w[1]) * (p[2].y - p[1].y) - (w[2] - w[1]) * (p[0].y - p[1].y)) / det;
    pl.dy = ((w[2] - w[1]) * (p[0].x - p[1].x) - (w[0] - w[1]) * (p[2].x - p[1].x)) / det;
  }
  pl.k = w[0] - (p[0].x - 0.5f) * pl.dx - (p[0].y - 0.5f) * pl.dy;
  return pl;
}

inline Plane depthPlane(const qRndrVertex* p) {
  const float w[3] = {p[0].w, p[1].w, p[2].w};
  return planeOf(p, w);
}

// Prepares the span at the span buffer's cursor with the plane's depths.
inline void prepareSpan(RasterSpan* s, const Plane& pl, int row, int x0, int x1) {
  const float base = pl.k + static_cast<float>(row) * pl.dy;
  s->x0 = x0;
  s->x1 = x1;
  s->z0 = (base + static_cast<float>(x0) * pl.dx) * qRndrDepthScale + qRndrDepthOffset;
  s->z1 = (base + static_cast<float>(x1) * pl.dx) * qRndrDepthScale + qRndrDepthOffset;
  s->dz = pl.dx;
}

// Whether the target can take 16-bit spans.
inline bool targetReady() {
  const RenderTarget& t = gRndr.target;
  return t.pixels && t.bytesPerPixel == 2 && t.width > 0 && t.height > 0;
}

// Room for the visible pieces of one row (one per thread).
extern __thread RasterSpan* gPieces[QRNDR_MAX_PIECES];

// Runs a depth-tested polygon: op is slot 5 or 6; draw(row pointer, row, piece) fills each
// visible piece.
template <class Draw>
void depthTested(const qRndrVertex* v, int count, const Plane& pl, qRndrSpanOp op, Draw&& draw) {
  const RenderTarget& t = gRndr.target;
  const int rows = std::min(t.height, rndrSpanBufferHeight());
  // Rows go to the span buffer a batch at a time: the spans each will walk first are fetched
  // for the whole batch before the first is walked (a walk is a chain of cache misses).
  RowStart starts[kRowsAhead];
  int ends[kRowsAhead];
  int queued = 0;
  auto flush = [&] {
    rndrSpanPrefetch(starts, queued);
    for (int k = 0; k < queued; ++k)
      __builtin_prefetch(t.pixels + static_cast<std::ptrdiff_t>(starts[k].row) * t.pitch + starts[k].x0 * 2, 1);
    for (int k = 0; k < queued; ++k) {
      const int row = starts[k].row;
      RasterSpan* s = qRndrSpanNext();
      prepareSpan(s, pl, row, starts[k].x0, ends[k]);
      int n = QRNDR_MAX_PIECES;
      op(gPieces, row, &n);
      uint8_t* rowPixels = t.pixels + static_cast<std::ptrdiff_t>(row) * t.pitch;
      for (int i = 0; i < n; ++i) draw(rowPixels, row, gPieces[i]);
    }
    queued = 0;
  };
  scanConvert(v, count, rows, 0, t.width - 1, [&](int row, int x0, int x1) {
    starts[queued] = RowStart{row, x0};
    ends[queued] = x1;
    if (++queued == kRowsAhead) flush();
  });
  if (queued > 0) flush();
}

}  // namespace rndr
