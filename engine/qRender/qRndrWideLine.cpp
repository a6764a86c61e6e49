// Lines for the 2-D widgets beside the plain ones: a line of a whole number of pixels in
// width, a line of float thickness filled as a quad and clipped to a rectangle, and the
// software drawer of the snow field's screen records.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "qRender.h"
#include "qRndrBands.h"
#include "qRndrLocal.h"
#include "qRndrScan.h"

namespace {

// The target's rectangle {0, 0, width - 1, height - 1} cut by an inclusive clip rectangle.
qRndrRect clipOf(const qRndrRect* clip) {
  const RenderTarget& t = gRndr.target;
  qRndrRect r{0, 0, t.width - 1, t.height - 1};
  if (clip) {
    r.left = std::max(r.left, clip->left);
    r.top = std::max(r.top, clip->top);
    r.right = std::min(r.right, clip->right);
    r.bottom = std::min(r.bottom, clip->bottom);
  }
  return r;
}

bool ready() {
  const RenderTarget& t = gRndr.target;
  return t.pixels && t.bytesPerPixel == 2 && t.width > 0 && t.height > 0 && t.pitch > 0;
}

// Fills a convex polygon inside the inclusive rectangle.
void fillClipped(const qRndrVertex* v, int count, const qRndrRect& r, uint32_t colour) {
  if (r.left > r.right || r.top > r.bottom) return;
  const RenderTarget& t = gRndr.target;
  const float turn = (v[1].y - v[0].y) * (v[2].x - v[1].x) - (v[2].y - v[1].y) * (v[1].x - v[0].x);
  const int keep = qRndrWinding;
  qRndrWinding = turn > 0.0f;
  rndr::scanConvert(v, count, r.bottom + 1, r.left, r.right, [&](int row, int x0, int x1) {
    if (row < r.top) return;
    auto* p = reinterpret_cast<uint16_t*>(t.pixels + static_cast<std::ptrdiff_t>(row) * t.pitch);
    std::fill(p + x0, p + x1 + 1, static_cast<uint16_t>(colour));
  });
  qRndrWinding = keep;
}

}  // namespace

void qRndrDrawWideLine(int x0, int y0, int x1, int y1, uint32_t colour, int width) {
  rndr::rndrSettle();
  if (!ready()) return;
  if (width < 2) {
    qRndrDrawLine(x0, y0, x1, y1, colour);
    return;
  }
  // Parallel lines side by side across the minor axis, centred on the given line.
  const bool xMajor = std::abs(static_cast<int64_t>(x1) - x0) > std::abs(static_cast<int64_t>(y1) - y0);
  const int first = -((width - 1) / 2);
  for (int k = first; k < first + width; ++k) {
    if (xMajor)
      qRndrDrawLine(x0, y0 + k, x1, y1 + k, colour);
    else
      qRndrDrawLine(x0 + k, y0, x1 + k, y1, colour);
  }
}

void qRndrDrawThickLine(int x0, int y0, int x1, int y1, uint32_t colour, float thickness, const qRndrRect* clip) {
  rndr::rndrSettle();
  if (!ready() || !(thickness > 0.0f)) return;
  const qRndrRect r = clipOf(clip);
  const float dx = static_cast<float>(x1 - x0), dy = static_cast<float>(y1 - y0);
  const float length = std::sqrt(dx * dx + dy * dy);
  if (thickness <= 1.0f || length == 0.0f) {
    qRndrClippedLine16(reinterpret_cast<uint16_t*>(gRndr.target.pixels), &r, x0, y0, x1, y1, colour);
    return;
  }
  // The line's quad: half the thickness either side, pixel centres at +0.5.
  const float h = thickness * 0.5f;
  const float nx = -dy / length * h, ny = dx / length * h;
  const float ax = static_cast<float>(x0) + 0.5f, ay = static_cast<float>(y0) + 0.5f;
  const float bx = static_cast<float>(x1) + 0.5f, by = static_cast<float>(y1) + 0.5f;
  const qRndrVertex quad[4] = {
      {ax + nx, ay + ny, 1.0f}, {bx + nx, by + ny, 1.0f}, {bx - nx, by - ny, 1.0f}, {ax - nx, ay - ny, 1.0f}};
  fillClipped(quad, 4, r, colour);
}

void qRndrDrawParticles(const qRndrParticle* particles, int count, const qRndrRect* clip) {
  rndr::rndrSettle();
  if (!ready() || !particles || count <= 0) return;
  const qRndrRect r = clipOf(clip);
  if (r.left > r.right || r.top > r.bottom) return;
  auto* pixels = reinterpret_cast<uint16_t*>(gRndr.target.pixels);
  for (int i = 0; i < count; ++i) {
    const qRndrParticle& p = particles[i];
    const int size = std::clamp(p.size, 1, 8);
    // A streak from the particle's screen point along its motion, size pixels wide.
    for (int k = 0; k < size; ++k) qRndrClippedLine16(pixels, &r, p.x + k, p.y, p.x + p.dx + k, p.y + p.dy, p.colour);
  }
}
