// Polygon scan conversion and the untextured polygon rasterisers: opaque flat, translucent
// flat, flat with fog, occluders and plain fills.
//
// Scan conversion runs for every row of every polygon: compiled with the full optimisation (the
// build's -O2 inlines and unswitches less); the results are the same pixels either way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#include "qRndrScan.h"

namespace {

using namespace rndr;

// The plane outlives a single call: the triangle with fan index 0 sets it and the following ones
// reuse it. A thread must therefore draw a fan from index 0 and finish it before starting another.
struct PolyState {
  Plane fanDepth;  // the depth plane of the fogged fan being drawn
};
__thread PolyState gPoly;  // the calling thread's

}  // namespace

// Scratch array of span pointers passed to the span operations, one per thread so that threads
// drawing at the same time do not share it.
__thread RasterSpan* rndr::gPieces[QRNDR_MAX_PIECES];

namespace {

// What the rows of each kind of polygon read, worked out when the polygon arrives.
struct FlatDraw {
  Plane depth;
  // The routines are copied from the raster table when the polygon arrives, so its rows use these
  // even if the table's slots change before they run.
  qRndrSpanOp op;
  qRndrFillSpanFn fill;
  uint32_t colour;
};

struct TranslucentFlatDraw {
  Plane depth;
  qRndrSpanOp op;
  qRndrAlphaSpanFn blend;
  uint32_t colour;
  int alpha;
};

struct FoggedDraw {
  Plane depth, fog;
  qRndrSpanOp op;
  qRndrFillSpanFn fill;
  qRndrFogSpanFn fogSpan;
  uint32_t colour;
};

// The payload must be a FlatDraw, since the cast is unchecked; the untyped pointer gives the three
// row functions one signature.
void flatRows(const void* payload, const qRndrVertex* vertices, int count) {
  const FlatDraw& d = *static_cast<const FlatDraw*>(payload);
  // Both ends of a piece are inclusive: x0 = 5 and x1 = 9 give 5 pixels, starting 10 bytes into
  // the row at 2 bytes a pixel.
  depthTested(vertices, count, d.depth, d.op, [&](uint8_t* rowPixels, int, const RasterSpan* p) {
    qRndrSpanParams.destination = rowPixels + static_cast<std::ptrdiff_t>(p->x0) * 2;
    d.fill(d.colour, p->x1 - p->x0 + 1);
  });
}

// Works like flatRows, but its operation comes from the span test slot instead of the insert slot,
// and each piece is blended with alpha.
void translucentFlatRows(const void* payload, const qRndrVertex* vertices, int count) {
  const TranslucentFlatDraw& d = *static_cast<const TranslucentFlatDraw*>(payload);
  depthTested(vertices, count, d.depth, d.op, [&](uint8_t* rowPixels, int, const RasterSpan* p) {
    qRndrSpanParams.destination = rowPixels + static_cast<std::ptrdiff_t>(p->x0) * 2;
    d.blend(d.colour, d.alpha, p->x1 - p->x0 + 1);
  });
}

void foggedRows(const void* payload, const qRndrVertex* vertices, int count) {
  const FoggedDraw& d = *static_cast<const FoggedDraw*>(payload);
  depthTested(vertices, count, d.depth, d.op, [&](uint8_t* rowPixels, int row, const RasterSpan* p) {
    const int n = p->x1 - p->x0 + 1;
    uint8_t* dest = rowPixels + static_cast<std::ptrdiff_t>(p->x0) * 2;
    // Fog is evaluated only at the two end columns and clamped there, so the values stepped
    // between them also stay within 0 to 255.
    const float l = std::clamp(d.fog.at(row, p->x0), 0.0f, 255.0f);
    const float m = std::clamp(d.fog.at(row, p->x1), 0.0f, 255.0f);
    qRndrSpanParams.destination = dest;
    d.fill(d.colour, n);
    // Fog goes over the pixels just filled, so the fill has to come first. The step is in 1/65536
    // units: from 10 to 50 over 5 pixels it is 40 * 65536 / 5 = 524288, or 8 a pixel. Dividing by
    // n keeps a one-pixel piece from dividing by zero.
    d.fogSpan(reinterpret_cast<uint16_t*>(dest), n, fixed(l), qFtoiRound((m - l) * 65536.0f / static_cast<float>(n)));
  });
}

}  // namespace

void qRndrDrawFlatPolygon(const qRndrVertex* vertices, const qRndrVertex* plane, int count, uint32_t colour) {
  const RasterSlot* slot = qRndrRasterTable.slot;
  FlatDraw d{{}, slot[QRNDR_SLOT_SPAN_INSERT].spanOp, slot[QRNDR_SLOT_FILL].fill, colour};
  if (!plane || !d.op || !d.fill || !targetReady()) return;
  d.depth = depthPlane(plane);
  // A true result means nothing is left to do here; otherwise the rows are drawn at once on this
  // thread.
  if (recordOrDraw(flatRows, d, vertices, count, false)) return;
  flatRows(&d, vertices, count);
}

void qRndrDrawTranslucentFlatPolygon(const qRndrVertex* vertices, const qRndrVertex* plane, int count, int alpha,
                                     uint32_t colour) {
  const RasterSlot* slot = qRndrRasterTable.slot;
  TranslucentFlatDraw d{{}, slot[QRNDR_SLOT_SPAN_TEST].spanOp, slot[QRNDR_SLOT_ALPHA_FILL].alphaFill, colour, alpha};
  if (!plane || !d.op || !d.blend || !targetReady()) return;
  d.depth = depthPlane(plane);
  if (recordOrDraw(translucentFlatRows, d, vertices, count, false)) return;
  translucentFlatRows(&d, vertices, count);
}

void qRndrDrawFoggedTriangle(const qRndrVertex* vertices, const qRndrVertex* plane, const float* fog, int count,
                             uint32_t colour, int fanIndex) {
  const RasterSlot* slot = qRndrRasterTable.slot;
  FoggedDraw d{{},    {}, slot[QRNDR_SLOT_SPAN_INSERT].spanOp, slot[QRNDR_SLOT_FILL].fill, slot[QRNDR_SLOT_FOG].fog,
               colour};
  // Set ahead of the checks below, so a first triangle that they reject still leaves its depth
  // plane for the rest of the fan.
  if (fanIndex == 0 && plane) gPoly.fanDepth = depthPlane(plane);
  if (!vertices || !fog || count < 3 || !d.op || !d.fill || !d.fogSpan || !targetReady()) return;
  d.depth = gPoly.fanDepth;
  // Unlike the shared depth, the fog plane is worked out anew from each triangle's own vertices.
  d.fog = planeOf(vertices, fog);
  if (recordOrDraw(foggedRows, d, vertices, count, true)) return;
  foggedRows(&d, vertices, count);
}

// Writes no pixels: each row goes to the span buffer as one span at the first vertex's w with no
// slope, so the whole occluder has a single depth.
void qRndrInsertOccluder(const qRndrVertex* vertices, int count) {
  rndrSettle();
  const qRndrSpanOp op = qRndrRasterTable.slot[QRNDR_SLOT_SPAN_INSERT].spanOp;
  if (!vertices || count < 1 || !op) return;
  const float w = vertices[0].w;
  scanConvert(vertices, count, rndrSpanBufferHeight(), INT32_MIN, INT32_MAX, [&](int row, int x0, int x1) {
    RasterSpan* s = qRndrSpanNext();
    *s = RasterSpan{nullptr, x0, x1, w, w, 0.0f};
    // Reset for each row because the operation receives its address and may change it.
    int n = QRNDR_MAX_PIECES;
    op(gPieces, row, &n);
  });
}

// Ignores depth and draws straight to the target without being recorded.
void qRndrFillPolygon(const qRndrVertex* vertices, int count, uint32_t colour) {
  if (!targetReady()) return;
  rndrSettle();
  const RenderTarget& t = gRndr.target;
  scanConvert(vertices, count, t.height, 0, t.width - 1, [&](int row, int x0, int x1) {
    qRndrSpanParams.destination =
        t.pixels + static_cast<std::ptrdiff_t>(row) * t.pitch + static_cast<std::ptrdiff_t>(x0) * 2;
    qRndrFillSpan(colour, x1 - x0 + 1);
  });
}
