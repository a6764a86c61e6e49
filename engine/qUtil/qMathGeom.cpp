// Geometric tests and constructions: planes, triangle facing, aiming onto a sphere, 2-D
// segment and turn tests, and the convex hull in the ground plane.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "qMathLocal.h"

using namespace qmath;

void qPlaneNormal(const qVec3* p0, const qVec3* p1, const qVec3* p2, qVec3* out) {
  *out = cross(sub(*p1, *p0), sub(*p2, *p0));
  Vec3Normalize(out);
}

int qTriPlaneSide(const qVec3 p[3], int* facing, int flip, qVec3* normal) {
  qVec3 n = cross(sub(p[2], p[1]), sub(p[0], p[1]));
  *normal = n;
  float d = dot(n, p[0]);
  if (d < -0.005f) {
    *facing = 1;
    return 1;
  }
  if (flip && d > 0.005f) {
    *normal = {-n.x, -n.y, -n.z};
    *facing = 0;
    return 1;
  }
  return 0;
}

void qPlaneHeightAt(const qVec3* n, const qVec3* p0, qVec3* q) {
  if (n->y == 0.0f) {
    q->y = p0->y;
    return;
  }
  q->y = p0->y - ((q->x - p0->x) * n->x + (q->z - p0->z) * n->z) / n->y;
}

int qVecAimOnSphere(const qVec3* a, const qVec3* b, float r, const qVec3* w, qVec3* out) {
  qVec3 d = sub(*a, *b);
  float bb = dot(d, d);
  if (bb == 0.0f) return 0;
  float f = dot(*w, *w) - r * r;
  float g = dot(d, *w);
  float h;
  if (f == 0.0f) {
    if (!(g > 0.0f)) return 0;
    h = 2.0f * g / bb;
  } else {
    // A root of |w - h d|^2 = r^2 in the stable form F / (G -+ sqrt(disc)).
    float disc = g * g - bb * f;
    if (disc < 0.0f) return 0;
    float sq = qFastSqrt(disc);
    float l = f >= 0.0f ? g : -g;
    if (l > sq)
      h = std::fabs(f) / (l - sq);
    else if (l + sq > 0.0f)
      h = std::fabs(f) / (l + sq);
    else
      return 0;
  }
  *out = sub(*w, scale(d, h));
  Vec3Normalize(out);
  return 1;
}

float qVec2SegmentTest(const qVec2* a, const qVec2* b, const qVec2* c, int* pastEnd, int* behindStart) {
  qVec2 u = {b->x - a->x, b->y - a->y};
  qVec2 n = {u.y, -u.x};
  qVec2Normalize(&u);
  qVec2Normalize(&n);
  float p = u.x * (c->x - b->x) + u.y * (c->y - b->y);
  *pastEnd = p >= 0.0f ? 1 : 0;
  *behindStart = -(u.x * (c->x - a->x) + u.y * (c->y - a->y)) >= 0.0f ? 1 : 0;
  float q = n.x * (c->x - a->x) + n.y * (c->y - a->y);
  return p > q ? p : q;
}

int qVec2TurnTest(const qVec2* a, const qVec2* b, const qVec2* c) {
  return (b->y - a->y) * (c->x - b->x) - (b->x - a->x) * (c->y - b->y) >= 0.0f ? 1 : 0;
}

int qInt2TurnTest(int ax, int ay, int bx, int by, int cx, int cy) {
  // Wide enough that no int coordinates can overflow the differences or the products.
  using Wide = __int128;
  Wide abx = Wide{bx} - ax, aby = Wide{by} - ay, acx = Wide{cx} - ax, acy = Wide{cy} - ay;
  return acy * abx - acx * aby >= 0 ? 1 : 0;
}

void qVec2ProjectOnLine(qVec2* out, const qVec2* point, const qVec2* linePoint, qVec2* normal, int normalise) {
  if (normalise) qVec2Normalize(normal);
  float k = (point->x - linePoint->x) * normal->x + (point->y - linePoint->y) * normal->y;
  *out = {point->x - k * normal->x, point->y - k * normal->y};
}

// ---- convex hull in the XZ plane -------------------------------------------------------------

namespace {

// Pseudo-angle of the direction from p to q, growing from 0 (+x) through 1 (-z), 2 (-x) and
// 3 (+z) toward 4, on the truncated integer offsets.
float pseudoAngle(const qVec3& p, const qVec3& q) {
  int u = qFtoiTrunc(q.x - p.x);
  int v = qFtoiTrunc(p.z - q.z);
  // Magnitudes in 64 bits: a truncation of an out-of-range offset gives INT_MIN.
  int64_t au = std::llabs(u), av = std::llabs(v);
  float t = (au + av) == 0 ? 0.0f : static_cast<float>(v) / static_cast<float>(au + av);
  if (u < 0)
    t = 2.0f - t;
  else if (v < 0)
    t = t + 4.0f;
  return t;
}

int hull(qVec3* pts, int n, bool nearest) {
  if (n < 0) return 0;
  int start = 0;
  if (!nearest || n >= 2) {
    for (int j = 1; j < n; ++j)
      if (pts[j].z - pts[start].z > 0.1f) start = j;
  }
  pts[n] = pts[start];
  int chosen = start;
  float e = 0.0f;
  for (int i = 1; i - 1 < n; ++i) {
    std::swap(pts[i - 1], pts[chosen]);
    const qVec3& from = pts[i - 1];
    float best = 6.2831855f;
    // Nothing turns further than the last edge: the walk is back at the start.
    int pick = n;
    float pickDist = 0.0f;
    for (int j = i; j <= n; ++j) {
      float t = pseudoAngle(from, pts[j]);
      // The Near form walks a straight run of hull points one by one, nearest first, so after
      // the first edge it also accepts the direction it came from.
      if (!(t > e) && !(nearest && i > 1 && t == e)) continue;
      if (t < best) {
        best = t;
        pick = j;
        pickDist = qVecDistanceSqXZ(&from, &pts[j]);
      } else if (nearest && t == best) {
        float dist = qVecDistanceSqXZ(&from, &pts[j]);
        if (dist < pickDist) {
          pick = j;
          pickDist = dist;
        }
      }
    }
    if (pick == n) return i;
    e = best;
    chosen = pick;
  }
  return 0;
}

}  // namespace

int qHullXZ(qVec3* points, int n) { return hull(points, n, false); }

int qHullXZNear(qVec3* points, int n) {
  if (n < 1) return 0;
  return hull(points, n, true);
}
