// Drawing primitives: polylines (with the per-segment circle clip), triangles, circles,
// lines, points and filled polygons, all drawn straight into the rasteriser's target.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "qReader.h"
#include "qTwoD.h"
#include "qVideo.h"

// ---- polyline -----------------------------------------------------------------------------------

CQTwoDPolyline::CQTwoDPolyline() = default;

void CQTwoDPolyline::SetPoint(int index, int px, int py) {
  if (index < 0 || index >= QTWOD_MAX_POINTS) return;
  points[index] = {px, py};
  // Setting a high index first also counts the points below it, whatever they hold, so all of them
  // should be filled before drawing.
  if (pointCount < index + 1) pointCount = index + 1;
  if (index == 0) {
    x = px;
    y = py;
  }
  Invalidate();
}

// The circle is centred in the rectangle and its radius is half the width; the height affects only
// the centre. The ends are changed in place, and false means there is nothing to draw.
bool qTwoDClipSegmentToCircle(const qTwoDRect& rect, qRndrPoint* p0, qRndrPoint* p1) {
  const float cx = (static_cast<float>(rect.left) + static_cast<float>(rect.right)) * 0.5f;
  const float cy = (static_cast<float>(rect.top) + static_cast<float>(rect.bottom)) * 0.5f;
  const float r = (static_cast<float>(rect.right) - static_cast<float>(rect.left)) * 0.5f;
  const float ox = static_cast<float>(p0->x) - cx, oy = static_cast<float>(p0->y) - cy;
  const float dx = static_cast<float>(p1->x - p0->x), dy = static_cast<float>(p1->y - p0->y);
  // These are the terms of a*t*t + 2*b*t + k, which is negative inside the circle. As b is half
  // the usual linear term, the discriminant is b*b - k*a. For the rectangle 0, 0, 20, 20 and a
  // segment from (-10, 10) to (30, 10), the roots are 0.25 and 0.75, so the ends become x = 0 and
  // x = 20.
  const float a = dx * dx + dy * dy, b = ox * dx + oy * dy, k = ox * ox + oy * oy - r * r;
  // A segment of no length would divide by zero below, so it is kept only if its point lies in or
  // on the circle.
  if (a == 0.0f) return k <= 0.0f;
  float roots[2];
  int rootCount = 0;
  const float disc = b * b - k * a;
  if (disc >= 0.0f) {
    const float s = std::sqrt(disc);
    roots[0] = (-b - s) / a;
    roots[1] = (s - b) / a;
    rootCount = 2;
  }
  // The start is saved because p0 may be moved, while the second crossing is still measured from
  // the original start.
  const qRndrPoint start = *p0;
  int next = 0;
  // A start outside the circle needs a crossing strictly between the ends. The smaller root comes
  // first, so it is the entry point.
  if (k > 0.0f) {
    while (next < rootCount && !(roots[next] > 0.0f && roots[next] < 1.0f)) ++next;
    if (next == rootCount) return false;
    *p0 = {static_cast<int>(static_cast<float>(start.x) + roots[next] * dx),
           static_cast<int>(static_cast<float>(start.y) + roots[next] * dy)};
    ++next;
  }
  // This is the quadratic at t = 1, so it tells whether the end is inside and can stay as it is.
  if (k + 2.0f * b + a <= 0.0f) return true;
  while (next < rootCount && !(roots[next] > 0.0f && roots[next] < 1.0f)) ++next;
  // A start exactly on the circle with the segment heading outwards ends here, as no crossing lies
  // beyond the start.
  if (next == rootCount) return false;
  *p1 = {static_cast<int>(static_cast<float>(start.x) + roots[next] * dx),
         static_cast<int>(static_cast<float>(start.y) + roots[next] * dy)};
  return true;
}

void CQTwoDPolyline::Draw() {
  DrawBackground();
  if (pointCount <= 0) return;
  // Here the rasteriser clips the whole line to the rectangle, and it is given the number of
  // segments, one less than the points.
  if (clipRect && !clipEachSegment) {
    qRndrDrawPolyline(points, pointCount - 1, clipRect, colour);
    return;
  }
  for (int i = 0; i + 1 < pointCount; ++i) {
    // Clipping works on copies, so the stored points stay unchanged for the next draw.
    qRndrPoint a = points[i], b = points[i + 1];
    if (clipRect && clipEachSegment && !qTwoDClipSegmentToCircle(*clipRect, &a, &b)) continue;
    qRndrDrawLine(a.x, a.y, b.x, b.y, colour);
  }
}

// ---- triangle -----------------------------------------------------------------------------------

namespace {
// An equilateral triangle of side 1 around the origin, with its tip up because y grows downwards.
const float kUnitTriangle[3][2] = {{0.0f, -0.57735f}, {-0.5f, 0.288675f}, {0.5f, 0.288675f}};
}

CQTwoDTriangle::CQTwoDTriangle(int px, int py, float size_, uint16_t colour_) : size(size_) {
  colour = colour_;
  centre[0] = static_cast<float>(px);
  centre[1] = static_cast<float>(py);
  x = px;
  y = py;
}

void CQTwoDTriangle::SetCentre(int px, int py) {
  centre[0] = static_cast<float>(px);
  centre[1] = static_cast<float>(py);
  // Bit 1 marks a moved centre and bit 2 a new size. Either one triggers a full Rebuild, which
  // clears both.
  changed |= 1;
  Invalidate();
}

void CQTwoDTriangle::SetSize(float s) {
  size = s;
  changed |= 2;
  Invalidate();
}

void CQTwoDTriangle::Rebuild() {
  // The factor is 2 / sqrt(3), which makes size the height and not the side. Size 30 gives sides
  // of about 34.6, with the tip 20 above the centre and the base 10 below.
  const float scale = size * 1.154701f;
  for (int i = 0; i < 3; ++i) {
    corners[i][0] = kUnitTriangle[i][0] * scale + centre[0];
    corners[i][1] = kUnitTriangle[i][1] * scale + centre[1];
    corners[i][2] = 0.0f;
    points[i] = {static_cast<int>(corners[i][0]), static_cast<int>(corners[i][1])};
  }
  // Repeating the first corner closes the outline, so four points give three segments. The
  // element's x and y then follow the tip, not the centre.
  points[3] = points[0];
  pointCount = 4;
  x = points[0].x;
  y = points[0].y;
  changed = 0;
}

void CQTwoDTriangle::Update(float dt) {
  if (changed) Rebuild();
  CQTwoDPolyline::Update(dt);
}

void CQTwoDTriangle::Draw() {
  // The centre or size may have changed since the last Update, so pending changes are applied here
  // as well.
  if (changed) Rebuild();
  CQTwoDPolyline::Draw();
}

int CQTwoDTriangle::HitTest(int px, int py) {
  if (flags & QTWOD_HIDDEN) return 0;
  if (changed) Rebuild();
  if (py > points[1].y) return 0;
  const float d = static_cast<float>(py) - corners[0][1];
  if (d <= 0.0f) return 0;
  // The half width at depth d below the tip is d * tan(30 degrees). For size 30 centred at (100,
  // 100), row 95 is 15 below the tip, so x from 92 to 108 hits.
  return d * 0.577351f >= std::fabs(static_cast<float>(px) - centre[0]);
}

// ---- circles ------------------------------------------------------------------------------------

CQTwoDCircle::CQTwoDCircle(int px, int py, int r, uint16_t colour_, const qTwoDRect* clipRect_)
    : CQTwoDElement(px, py), radius(r), radiusSquared(0), colour(colour_) {
  SetRadius(r);
  SetClipRect(clipRect_);
}

// The rectangle is copied, so the caller need not keep it. Null turns clipping off.
void CQTwoDCircle::SetClipRect(const qTwoDRect* rect) {
  clip = rect != nullptr;
  if (rect) clipRect = *rect;
}

void CQTwoDCircle::Draw() {
  DrawBackground();
  qRndrDrawCircle(x, y, radius, colour, clip ? &clipRect : nullptr);
}

int CQTwoDCircle::HitTest(int px, int py) {
  if (flags & QTWOD_HIDDEN) return 0;
  const int64_t dx = px - x, dy = py - y;
  // Squares are taken in 64 bits so that distant points do not overflow. A point exactly at the
  // radius is a miss.
  return dx * dx + dy * dy < static_cast<int64_t>(radiusSquared);
}

CQTwoDJitterCircle::CQTwoDJitterCircle(int px, int py, int r, uint16_t colour_, const qTwoDRect* clipRect_,
                                       float jitter_)
    : CQTwoDCircle(px, py, r, colour_, clipRect_), jitter(jitter_) {}

void CQTwoDJitterCircle::Draw() {
  // The plain path returns before DrawBackground because the base Draw already calls it.
  if (jitter == 0.0f) {
    CQTwoDCircle::Draw();
    return;
  }
  DrawBackground();
  qRndrDrawJitterCircle(x, y, radius, colour, jitter, clip ? &clipRect : nullptr);
}

// ---- lines --------------------------------------------------------------------------------------

namespace {

// Liang-Barsky clip of a float segment against an inclusive rectangle; false when it misses.
bool clipSegment(float* x0, float* y0, float* x1, float* y1, const qTwoDRect& r) {
  const float dx = *x1 - *x0, dy = *y1 - *y0;
  // t0 and t1 bound the visible part of the segment, and each edge can only narrow it. For x from
  // -10 to 30 against 0 to 19, the left edge gives t0 = 0.25 and the right edge t1 = 0.725, so x
  // runs from 0 to 19.
  float t0 = 0.0f, t1 = 1.0f;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {*x0 - static_cast<float>(r.left), static_cast<float>(r.right) - *x0,
                      *y0 - static_cast<float>(r.top), static_cast<float>(r.bottom) - *y0};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this edge, so it is either wholly beyond it or not limited by
    // it.
    if (p[i] == 0.0f) {
      if (q[i] < 0.0f) return false;
      continue;
    }
    const float t = q[i] / p[i];
    if (p[i] < 0.0f) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  const float sx = *x0, sy = *y0;
  *x0 = sx + t0 * dx;
  *y0 = sy + t0 * dy;
  *x1 = sx + t1 * dx;
  *y1 = sy + t1 * dy;
  return true;
}

}  // namespace

CQTwoDLine::CQTwoDLine(int x1, int y1, int x2, int y2, uint16_t colour_)
    : CQTwoDElement(x1, y1), endX(x2), endY(y2), colour(colour_) {}

void CQTwoDLine::SetEndpoints(int x1, int y1, int x2, int y2) {
  endX = x2;
  endY = y2;
  SetPosition(x1, y1);
}

void CQTwoDLine::Draw() {
  DrawBackground();
  int x0 = x, y0 = y, x1 = endX, y1 = endY;
  if (clip) {
    qTwoDRect r{};
    if (clipRect) {
      r = *clipRect;
    } else {
      int w = 0, h = 0;
      qRndrGetTarget(&w, &h, nullptr, nullptr);
      // Clipping without a rectangle uses the whole target. The bounds are inclusive, hence the
      // minus one: a width of 640 gives 0 to 639.
      r = {0, 0, w - 1, h - 1};
    }
    float fx0 = static_cast<float>(x0), fy0 = static_cast<float>(y0);
    float fx1 = static_cast<float>(x1), fy1 = static_cast<float>(y1);
    if (!clipSegment(&fx0, &fy0, &fx1, &fy1, r)) return;
    x0 = static_cast<int>(fx0);
    y0 = static_cast<int>(fy0);
    x1 = static_cast<int>(fx1);
    y1 = static_cast<int>(fy1);
  }
  if (width < 2)
    qRndrDrawLine(x0, y0, x1, y1, colour);
  else
    qRndrDrawWideLine(x0, y0, x1, y1, colour, width);
}

int CQTwoDLine::Load(const qRdrValue* node, CQTwoDDialog* dialog) {
  if (!node) return 0;
  int rgb[3] = {-1, -1, -1};
  // The colour changes only if all three parts are present and not negative; parts above 255 are
  // capped.
  if (qRdrGetInt3(node, "COLOR", rgb) && rgb[0] >= 0 && rgb[1] >= 0 && rgb[2] >= 0)
    colour = static_cast<uint16_t>(qVidRGBToPixel(static_cast<uint8_t>(rgb[0] > 255 ? 255 : rgb[0]),
                                                  static_cast<uint8_t>(rgb[1] > 255 ? 255 : rgb[1]),
                                                  static_cast<uint8_t>(rgb[2] > 255 ? 255 : rgb[2])));
  int d[2] = {0, 0};
  // The offset is added to the position held on entry, before the base Load runs at the end.
  if (qRdrGetInt2(node, "ENDP_REL", d)) {
    endX = x + d[0];
    endY = y + d[1];
  }
  int e[2] = {endX, endY};
  // The absolute end is read last, so it wins when both keys are given.
  if (qRdrGetInt2(node, "ENDP_ABS", e)) {
    endX = e[0];
    endY = e[1];
  }
  return CQTwoDElement::Load(node, dialog);
}

CQTwoDWideLine::CQTwoDWideLine(int x1, int y1, int x2, int y2, uint16_t colour_, float thickness_)
    : CQTwoDLine(x1, y1, x2, y2, colour_), thickness(thickness_) {}

void CQTwoDWideLine::Draw() {
  if (thickness == 0.0f) {
    CQTwoDLine::Draw();
    return;
  }
  DrawBackground();
  // The rectangle is passed only while the clip flag is set, and the stored endpoints go in
  // unclipped.
  qRndrDrawThickLine(x, y, endX, endY, colour, thickness, clip ? clipRect : nullptr);
}

// ---- point and polygon --------------------------------------------------------------------------

CQTwoDPoint::CQTwoDPoint(int px, int py, uint16_t colour_) : CQTwoDElement(px, py), colour(colour_) {}

void CQTwoDPoint::Draw() {
  DrawBackground();
  qRndrPlot(x, y, colour);
}

CQTwoDPolygon::CQTwoDPolygon() = default;

void CQTwoDPolygon::SetPoint(int index, float px, float py) {
  if (index < 0 || index >= QTWOD_MAX_POINTS) return;
  points[index] = {px, py, 1.0f};
  if (pointCount < index + 1) pointCount = index + 1;
  if (index == 0) {
    x = static_cast<int>(px);
    y = static_cast<int>(py);
  }
  Invalidate();
}

void CQTwoDPolygon::Draw() {
  DrawBackground();
  if (pointCount < 3) return;
  const qRndrVertex* p = points;
  // The winding setting is global to the rasteriser, so it is saved and put back for later fills.
  const int keep = qRndrWinding;
  // The turn at the first three points decides the winding for the whole polygon. (0, 0), (10, 0),
  // (10, 10) compares 0 > 100 and gives false; the reverse turn (0, 0), (10, 10), (10, 0) compares
  // 0 > -100 and gives true.
  qRndrWinding = (p[1].y - p[0].y) * (p[2].x - p[1].x) > (p[2].y - p[1].y) * (p[1].x - p[0].x);
  qRndrFillPolygon(points, pointCount, colour);
  qRndrWinding = keep;
}
