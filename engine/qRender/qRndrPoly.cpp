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

struct PolyState {
  Plane fanDepth;  // the depth plane of the fogged fan being drawn
};
PolyState gPoly;

}  // namespace

RasterSpan* rndr::gPieces[QRNDR_MAX_PIECES];

void qRndrDrawFlatPolygon(const qRndrVertex* vertices, const qRndrVertex* plane, int count, uint32_t colour) {
  const RasterSlot* slot = qRndrRasterTable.slot;
  const qRndrSpanOp op = slot[QRNDR_SLOT_SPAN_INSERT].spanOp;
  const qRndrFillSpanFn fill = slot[QRNDR_SLOT_FILL].fill;
  if (!plane || !op || !fill || !targetReady()) return;
  depthTested(vertices, count, depthPlane(plane), op, [&](uint8_t* rowPixels, int, const RasterSpan* p) {
    qRndrSpanParams.destination = rowPixels + static_cast<std::ptrdiff_t>(p->x0) * 2;
    fill(colour, p->x1 - p->x0 + 1);
  });
}

void qRndrDrawTranslucentFlatPolygon(const qRndrVertex* vertices, const qRndrVertex* plane, int count, int alpha,
                                     uint32_t colour) {
  const RasterSlot* slot = qRndrRasterTable.slot;
  const qRndrSpanOp op = slot[QRNDR_SLOT_SPAN_TEST].spanOp;
  const qRndrAlphaSpanFn blend = slot[QRNDR_SLOT_ALPHA_FILL].alphaFill;
  if (!plane || !op || !blend || !targetReady()) return;
  depthTested(vertices, count, depthPlane(plane), op, [&](uint8_t* rowPixels, int, const RasterSpan* p) {
    qRndrSpanParams.destination = rowPixels + static_cast<std::ptrdiff_t>(p->x0) * 2;
    blend(colour, alpha, p->x1 - p->x0 + 1);
  });
}

void qRndrDrawFoggedTriangle(const qRndrVertex* vertices, const qRndrVertex* plane, const float* fog, int count,
                             uint32_t colour, int fanIndex) {
  const RasterSlot* slot = qRndrRasterTable.slot;
  const qRndrSpanOp op = slot[QRNDR_SLOT_SPAN_INSERT].spanOp;
  const qRndrFillSpanFn fill = slot[QRNDR_SLOT_FILL].fill;
  const qRndrFogSpanFn fogSpan = slot[QRNDR_SLOT_FOG].fog;
  if (fanIndex == 0 && plane) gPoly.fanDepth = depthPlane(plane);
  if (!vertices || !fog || count < 3 || !op || !fill || !fogSpan || !targetReady()) return;
  const Plane fogPlane = planeOf(vertices, fog);
  depthTested(vertices, count, gPoly.fanDepth, op, [&](uint8_t* rowPixels, int row, const RasterSpan* p) {
    const int n = p->x1 - p->x0 + 1;
    uint8_t* dest = rowPixels + static_cast<std::ptrdiff_t>(p->x0) * 2;
    const float l = std::clamp(fogPlane.at(row, p->x0), 0.0f, 255.0f);
    const float m = std::clamp(fogPlane.at(row, p->x1), 0.0f, 255.0f);
    qRndrSpanParams.destination = dest;
    fill(colour, n);
    fogSpan(reinterpret_cast<uint16_t*>(dest), n, fixed(l), qFtoiRound((m - l) * 65536.0f / static_cast<float>(n)));
  });
}

void qRndrInsertOccluder(const qRndrVertex* vertices, int count) {
  const qRndrSpanOp op = qRndrRasterTable.slot[QRNDR_SLOT_SPAN_INSERT].spanOp;
  if (!vertices || count < 1 || !op) return;
  const float w = vertices[0].w;
  scanConvert(vertices, count, rndrSpanBufferHeight(), INT32_MIN, INT32_MAX, [&](int row, int x0, int x1) {
    RasterSpan* s = qRndrSpanNext();
    *s = RasterSpan{nullptr, x0, x1, w, w, 0.0f};
    int n = QRNDR_MAX_PIECES;
    op(gPieces, row, &n);
  });
}

void qRndrFillPolygon(const qRndrVertex* vertices, int count, uint32_t colour) {
  if (!targetReady()) return;
  const RenderTarget& t = gRndr.target;
  scanConvert(vertices, count, t.height, 0, t.width - 1, [&](int row, int x0, int x1) {
    qRndrSpanParams.destination =
        t.pixels + static_cast<std::ptrdiff_t>(row) * t.pitch + static_cast<std::ptrdiff_t>(x0) * 2;
    qRndrFillSpan(colour, x1 - x0 + 1);
  });
}
