// The Boolean polygon clipper: rings and copy rings of both polygons, coincident edges weeded,
// crossings found and classified, the rings relinked at every crossing and the contours
// gathered by mode; the keyhole when the region lies inside the subject.
//
// Both polygons are worked on counter-clockwise. Each has a ring and a copy ring (flag 4);
// relinking at the crossings joins them into four kinds of contours: the intersection (ring
// edges of both, flags 3), the subject outside the region (subject ring and region copy walked
// backwards, 2 or 6), the region outside the subject (region ring and subject copy walked
// backwards, 1 or 5) and the union's boundary (copies only, 4).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qgeoWeilerLocal.h"

namespace {

constexpr float kHuge = 1.0e7f;   // coordinates beyond this lose the clipper's tolerances
constexpr float kSnap = 1.0e-5f;  // a crossing this near an edge's end is at the end

// Type of a pair of edges by the signs of h, o, t and u (0 negative, 1 zero, 2 positive).
constexpr int8_t kPairTable[81] = {
    0, 0,  0, 0,  2, 0,  0, 0,  0,  //
    0, 2,  2, 14, 2, 2,  8, 23, 2,  //
    0, 2,  2, 13, 2, 2,  5, 22, 0,  //
    0, 18, 6, 2,  2, 15, 2, 2,  0,  //
    0, 2,  2, 2,  3, 2,  2, 2,  0,  //
    0, 2,  2, 12, 2, 2,  7, 21, 0,  //
    0, 19, 4, 2,  2, 16, 2, 2,  0,  //
    2, 20, 9, 2,  2, 17, 2, 2,  0,  //
    0, 0,  0, 0,  2, 0,  0, 0,  0,
};

// A side value within the tolerance by which edges count as coincident is on the line.
double sideOf(const float* p, const float* p2, const float* q) {
  const double v = weiler_side(p, p2, q);
  return std::fabs(v) < 0.00001 ? 0 : v;
}

int sgn3(double v) { return v < 0 ? 0 : (v == 0 ? 1 : 2); }

bool near2(const float* a, const float* b, float tol) {
  return std::fabs(a[0] - b[0]) <= tol && std::fabs(a[1] - b[1]) <= tol;
}

void errLine(const char* what, int line) { std::fprintf(stderr, "%s %d: %s", __FILE__, line, what); }

// ---- nodes, rings and contours ------------------------------------------------------------

void nodeBox(WNode* n) {
  n->box[0] = std::fmin(n->start[0], n->end[0]);
  n->box[1] = std::fmin(n->start[1], n->end[1]);
  n->box[3] = std::fmax(n->start[0], n->end[0]);
  n->box[4] = std::fmax(n->start[1], n->end[1]);
  n->boxDirty = 0;
}

bool boxesOverlap(WNode* a, WNode* b) {
  if (a->boxDirty) nodeBox(a);
  if (b->boxDirty) nodeBox(b);
  return a->box[0] <= b->box[3] && b->box[0] <= a->box[3] && a->box[1] <= b->box[4] && b->box[1] <= a->box[4];
}

WContour* newContour(WeilerClipper* c, WNode* n) {
  if (n->contour) return n->contour;
  WContour* k = bufEntry(c->contours);
  k->first = n;
  n->contour = k;
  return k;
}

// Ring and copy ring over n points; returns the ring's contour (the copy's in *copyOut).
WContour* weilerInit(WeilerClipper* c, float* pts, int n, uint32_t flag, WContour** copyOut) {
  WNode* first[2] = {};
  for (int r = 0; r < 2; ++r) {
    WNode* prev = nullptr;
    for (int i = 0; i < n; ++i) {
      WNode* nd = bufEntry(c->nodes);
      nd->flags = r == 0 ? flag : 4u;
      nd->start = pts + i * 3;
      nd->end = pts + ((i + 1) % n) * 3;
      nd->la = nd->start;
      nd->lb = nd->end;
      nd->boxDirty = 1;
      if (prev) {
        prev->next = nd;
        nd->prev = prev;
      } else {
        first[r] = nd;
      }
      prev = nd;
    }
    prev->next = first[r];
    first[r]->prev = prev;
  }
  *copyOut = newContour(c, first[1]);
  return newContour(c, first[0]);
}

// Inserts after n a node from p to n's end with n's flags and end crossing.
WNode* insertAfter(WeilerClipper* c, WNode* n, float* p) {
  WNode* k = bufEntry(c->nodes);
  k->flags = n->flags;
  k->start = p;
  k->end = n->end;
  k->la = n->la;
  k->lb = n->lb;
  k->xEnd = n->xEnd;
  k->boxDirty = 1;
  k->prev = n;
  k->next = n->next;
  n->next->prev = k;
  n->next = k;
  n->end = p;
  n->xEnd = nullptr;
  n->boxDirty = 1;
  return k;
}

// Divides a ring edge and its copy at the crossing's point. A point within kSnap of an end
// belongs to the edge beside it, unless a crossing is there already: two crossings never
// share a junction (the second would lose the first's links), the edge is divided exactly.
// (A wider snap, such as 0.001, merges a crossing into a vertex next to which the polygons
// cross again, and that second crossing is then never looked for.) A crossing exactly on an
// end that already has one would make an edge of no length: false, the clip is refused.
// With marks the edge before the point ends at the crossing and the one after starts there.
bool divideEdges(WeilerClipper* c, WNode* n, WNode* nc, WXing* x, bool marks, bool copyMarks) {
  auto freeAt = [](WNode* a, WNode* b) { return !a->xEnd && !b->xStart; };
  int where = 0;
  if (near2(x->p, n->end, kSnap) && freeAt(n, n->next) && freeAt(nc, nc->next))
    where = 1;
  else if (near2(x->p, n->start, kSnap) && freeAt(n->prev, n) && freeAt(nc->prev, nc))
    where = -1;
  if (where == 0 && (near2(x->p, n->end, 0) || near2(x->p, n->start, 0))) return false;
  WNode* e[2] = {n, nc};
  const bool m[2] = {marks, copyMarks};
  for (int k = 0; k < 2; ++k) {
    WNode *before, *after;
    if (where == 1) {
      before = e[k];
      after = e[k]->next;
    } else if (where == -1) {
      before = e[k]->prev;
      after = e[k];
    } else {
      before = e[k];
      after = insertAfter(c, e[k], x->p);
    }
    if (m[k]) {
      before->xEnd = x;
      after->xStart = x;
    }
  }
  return true;
}

// Gives the crossing to the nodes of the listed kinds (bit k = link Lk).
void markLinks(WXing* x, WNode* const cand[8], unsigned bits) {
  for (int k = 0; k < 8; ++k) {
    if (!(bits & (1u << k)) || !cand[k]) continue;
    if (k == WL_R_END || k == WL_RC_END || k == WL_S_END || k == WL_SC_END)
      cand[k]->xEnd = x;
    else
      cand[k]->xStart = x;
  }
}

constexpr unsigned B(int a) { return 1u << a; }
constexpr unsigned kAll = 0xFF;

}  // namespace

// ---- classifiers --------------------------------------------------------------------------

int weiler_turn_class(WNode* X, WNode* Y, WNode* Z) {
  if (X->end != Y->start) return 0;
  const double a = sideOf(Z->la, Z->lb, X->start), b = sideOf(Z->la, Z->lb, Y->end);
  if ((a > 0 && b < 0) || (a < 0 && b > 0)) return 7;
  return sideOf(X->start, Y->end, X->end) < 0 ? 1 : 2;
}

int weiler_vertex_touch_class(WNode* X, WNode* Y, WNode* Z, WNode* W) {
  if (X->end != Y->start || Z->end != W->start) return 0;
  const float* Q0 = Z->start;
  const float* Q2 = W->end;
  const bool reflexSide = sideOf(Z->la, Z->lb, Q2) > 0;
  auto inside = [&](const float* P) {
    const double a = sideOf(Z->la, Z->lb, P), b = sideOf(W->la, W->lb, P);
    return reflexSide ? (a < 0 || b < 0) : (a < 0 && b < 0);
  };
  const bool p0 = inside(X->start), p2 = inside(Y->end);
  if (p0 && !p2) return 9;
  if (p2 && !p0) return 8;
  // The region's neighbours inside the subject's corner (both sides negative, or either side
  // for a reflex subject corner: testing both sides alone misses a region corner that pokes
  // into a reflex subject corner along one of its edge lines). An edge the two corners share
  // counts as outside the region for the subject's points above. Where both run the same way
  // (the polygons on one side) it counts, consistently, as inside the subject here: as if the
  // subject lay a hair outward of the shared edge. Where they run opposite ways (the polygons
  // on either side: the region's edge from V to Q2 back along X, or from Q0 to V back along
  // Y) it counts as outside the subject: as if the subject lay a hair inward, so that polygons
  // that only touch along edges stay apart, also where the region fills a reflex subject
  // corner between two such edges.
  const bool subjectReflex = sideOf(X->la, X->lb, Y->end) > 0;
  auto alongFrom = [](const float* V, const float* Q, const float* P) {
    return (static_cast<double>(Q[0]) - V[0]) * (static_cast<double>(P[0]) - V[0]) +
               (static_cast<double>(Q[1]) - V[1]) * (static_cast<double>(P[1]) - V[1]) >
           0;
  };
  const float* V = X->end;
  auto inSubject = [&](const float* Q) {
    double a = sideOf(X->la, X->lb, Q), b = sideOf(Y->la, Y->lb, Q);
    if (a == 0 && Q == Q2 && alongFrom(V, Q, X->start)) a = 1;
    if (b == 0 && Q == Q0 && alongFrom(V, Q, Y->end)) b = 1;
    return subjectReflex ? (a <= 0 || b <= 0) : (a <= 0 && b <= 0);
  };
  const bool enclosed = inSubject(Q0) && inSubject(Q2);
  if (p0 && p2) return enclosed ? 4 : 3;
  return enclosed ? 6 : 5;
}

int weiler_point_in_extent(const float* p, const float* a, const float* b) {
  if (std::fabs(a[0] - b[0]) < 0.00001f) return std::fmin(a[1], b[1]) <= p[1] && p[1] <= std::fmax(a[1], b[1]) ? 1 : 0;
  return std::fmin(a[0], b[0]) <= p[0] && p[0] <= std::fmax(a[0], b[0]) ? 1 : 0;
}

// ---- small public helpers -----------------------------------------------------------------

double weiler_area(int n, const float* pts) {
  double a = 0;
  for (int i = 0; i < n; ++i) {
    const float* p = pts + i * 3;
    const float* q = pts + ((i + 1) % n) * 3;
    a += static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1];
  }
  return a * 0.5;
}

int weiler_is_simple(int n, const float* pts) {
  if (n < 3) return 0;
  for (int i = 0; i < n * 3; ++i)
    if (!std::isfinite(pts[i]) || std::fabs(pts[i]) > kHuge) return 0;
  if (std::fabs(weiler_area(n, pts)) <= 0) return 0;
  auto orient = [](const float* a, const float* b, const float* q) {
    const double v = weiler_side(a, b, q);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
  };
  auto onSeg = [](const float* a, const float* b, const float* q) {
    return std::fmin(a[0], b[0]) <= q[0] && q[0] <= std::fmax(a[0], b[0]) && std::fmin(a[1], b[1]) <= q[1] &&
           q[1] <= std::fmax(a[1], b[1]);
  };
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (pts[i * 3] == pts[j * 3] && pts[i * 3 + 1] == pts[j * 3 + 1]) return 0;
  for (int i = 0; i < n; ++i) {
    const float* a = pts + i * 3;
    const float* b = pts + ((i + 1) % n) * 3;
    for (int j = i + 1; j < n; ++j) {
      const float* p = pts + j * 3;
      const float* q = pts + ((j + 1) % n) * 3;
      const bool neighbours = j == i + 1 || (i == 0 && j == n - 1);
      const int o1 = orient(a, b, p), o2 = orient(a, b, q), o3 = orient(p, q, a), o4 = orient(p, q, b);
      if (neighbours) {
        // Only the shared vertex: no overlap running back along the other edge.
        const float* far = j == i + 1 ? q : p;
        const float* mine = j == i + 1 ? a : b;
        const float* shared = j == i + 1 ? b : a;
        if (orient(mine, shared, far) == 0) {
          const double d = (static_cast<double>(far[0]) - shared[0]) * (static_cast<double>(mine[0]) - shared[0]) +
                           (static_cast<double>(far[1]) - shared[1]) * (static_cast<double>(mine[1]) - shared[1]);
          if (d > 0) return 0;
        }
        continue;
      }
      if (o1 * o2 < 0 && o3 * o4 < 0) return 0;
      if ((o1 == 0 && onSeg(a, b, p)) || (o2 == 0 && onSeg(a, b, q)) || (o3 == 0 && onSeg(p, q, a)) ||
          (o4 == 0 && onSeg(p, q, b)))
        return 0;
    }
  }
  return 1;
}

int weiler_point_in_polygon(const float* point, int n, const float* points) {
  if (!point || !points || n < 3) return -1;
  const double px = point[0], py = point[1];
  bool inside = false;
  for (int i = 0, j = n - 1; i < n; j = i++) {
    const double xi = points[i * 3], yi = points[i * 3 + 1];
    const double xj = points[j * 3], yj = points[j * 3 + 1];
    if (xi == px && yi == py) return 0;
    // On the edge?
    const double cr = (xj - xi) * (py - yi) - (yj - yi) * (px - xi);
    if (cr == 0 && std::fmin(xi, xj) <= px && px <= std::fmax(xi, xj) && std::fmin(yi, yj) <= py &&
        py <= std::fmax(yi, yj))
      return 0;
    if ((yi > py) != (yj > py)) {
      const double xc = xi + (py - yi) * (xj - xi) / (yj - yi);
      if (px < xc) inside = !inside;
    }
  }
  return inside ? 1 : -1;
}

// ---- clipper life -------------------------------------------------------------------------

namespace {

void applyPlaneWord(uint32_t word, float* pts, int n) {
  if (word == 0) return;
  const int a = word == 2 ? 1 : 0;
  for (int i = 0; i < n; ++i) {
    const float t = pts[i * 3 + a];
    pts[i * 3 + a] = pts[i * 3 + 2];
    pts[i * 3 + 2] = t;
  }
}

void reversePoints(std::vector<float>& v, int n) {
  for (int i = 0, j = n - 1; i < j; ++i, --j)
    for (int k = 0; k < 3; ++k) std::swap(v[i * 3 + k], v[j * 3 + k]);
}

}  // namespace

WeilerClipper* weiler_init(const float* points, int n, uint32_t planeWord) {
  if (!points || n <= 0) {
    Q_REPORT(0x400, "Bad clip region passed to Weiler Clip.");
    return nullptr;
  }
  std::vector<float> pts(points, points + static_cast<size_t>(n) * 3);
  applyPlaneWord(planeWord, pts.data(), n);
  // Points within 0.01 of their successor (cyclically) are dropped.
  bool again = true;
  while (again && n > 1) {
    again = false;
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      if (near2(&pts[i * 3], &pts[j * 3], 0.01f)) {
        pts.erase(pts.begin() + j * 3, pts.begin() + j * 3 + 3);
        --n;
        again = true;
        break;
      }
    }
  }
  if (n < 3 || !weiler_is_simple(n, pts.data())) {
    Q_REPORT(0x400, "Bad clip region passed to Weiler Clip.");
    return nullptr;
  }
  auto* c = new WeilerClipper;
  c->planeWord = planeWord;
  c->m = n;
  if (weiler_area(n, pts.data()) < 0) reversePoints(pts, n);
  c->region = std::move(pts);
  if (std::fabs(c->region[0]) >= 65536.0f || std::fabs(c->region[1]) >= 65536.0f) {
    c->offset[0] = c->region[0];
    c->offset[1] = c->region[1];
    for (int i = 0; i < n; ++i) {
      c->region[i * 3] -= c->offset[0];
      c->region[i * 3 + 1] -= c->offset[1];
    }
    c->recentred = 1;
  }
  return c;
}

WeilerClipper* weiler_reinit(WeilerClipper* clipper, const float* points, int n) {
  const uint32_t word = clipper ? clipper->planeWord : 0;
  WeilerClipper* fresh = weiler_init(points, n, word);
  weiler_free(clipper);
  return fresh;
}

void weiler_free(WeilerClipper* clipper) { delete clipper; }

void weiler_free_result(WeilerResult* r) {
  if (!r) return;
  std::free(r->inside);
  std::free(r->outside);
  std::free(r->regionOutside);
  std::free(r->points);
  std::memset(r, 0, sizeof(*r));
}

int qgeo_clip_region_points(WeilerClipper* clipper, const float** pointsOut) {
  if (!clipper) return 0;
  if (pointsOut) *pointsOut = clipper->region.data();
  return clipper->m;
}

// ---- the clip -----------------------------------------------------------------------------

namespace {

struct Clip {
  WeilerClipper* c;
  bool failed = false;

  WNode* head(int k) { return c->ring[k]->first; }

  // ---- coincident edges ----

  // Coincident edges are weeded by splitting: edges that overlap along a line are split at
  // each other's ends, so that every shared part runs between two vertices of both polygons,
  // where the crossings are made from both corners (a shared part counts as outside the region
  // for the subject's corner and inside the subject for the region's, as if the subject lay a
  // hair outward; it ends in contours of no area, which are not output). Cutting one polygon's
  // edges out and merging the other's flags onto the shared part leaves gaps whose contours
  // do not close.
  void weedBySplitting() {
    const double eps = 0.00001;
    auto strictlyWithin = [](const float* p, WNode* e) {
      if (near2(p, e->start, 0) || near2(p, e->end, 0)) return false;
      return weiler_point_in_extent(p, e->start, e->end) != 0;
    };
    const size_t maxNodes = c->nodes.size() + 8 * static_cast<size_t>(c->m + c->sn) + 64;
    WNode* r = head(0);
    WNode* rc = head(1);
    do {
      WNode* s = head(2);
      WNode* sc = head(3);
      do {
        float* C0 = r->start;
        float* C1 = r->end;
        float* S0 = s->start;
        float* S1 = s->end;
        if (std::fabs(weiler_side(C0, C1, S0)) < eps && std::fabs(weiler_side(C0, C1, S1)) < eps &&
            std::fabs(weiler_side(S0, S1, C0)) < eps && std::fabs(weiler_side(S0, S1, C1)) < eps) {
          // The region edge at the subject edge's ends (the nearer end first along it).
          float* cut[2] = {S0, S1};
          const double d0 = std::fabs(S0[0] - C0[0]) + std::fabs(S0[1] - C0[1]);
          const double d1 = std::fabs(S1[0] - C0[0]) + std::fabs(S1[1] - C0[1]);
          if (d1 < d0) std::swap(cut[0], cut[1]);
          for (float* p : cut)
            if (strictlyWithin(p, r)) {
              insertAfter(c, r, p);
              insertAfter(c, rc, p);
              break;  // the rest of the edge is visited as a node of its own
            }
          // The subject edge at the region edge's (possibly shortened) ends.
          float* scut[2] = {r->start, r->end};
          const double e0 = std::fabs(scut[0][0] - S0[0]) + std::fabs(scut[0][1] - S0[1]);
          const double e1 = std::fabs(scut[1][0] - S0[0]) + std::fabs(scut[1][1] - S0[1]);
          if (e1 < e0) std::swap(scut[0], scut[1]);
          for (float* p : scut)
            if (strictlyWithin(p, s)) {
              insertAfter(c, s, p);
              insertAfter(c, sc, p);
              break;
            }
        }
        s = s->next;
        sc = sc->next;
        if (c->nodes.size() > maxNodes) {
          failed = true;
          return;
        }
      } while (s != head(2));
      r = r->next;
      rc = rc->next;
    } while (r != head(0));
  }

  // ---- crossings ----

  WXing* newXing(const float* p, int type) {
    // Two simple polygons cross at most m x n times (and touch at their vertices): more
    // means the input is degenerate beyond what the clipper resolves.
    if (c->xings.size() > static_cast<size_t>(c->m + 1) * static_cast<size_t>(c->sn + 1) * 2 + 16) failed = true;
    WXing* x = bufEntry(c->xings);
    x->p[0] = p[0];
    x->p[1] = p[1];
    x->p[2] = p[2];
    x->type = type;
    return x;
  }

  static bool shareCrossing(WNode* r, WNode* rc, WNode* s, WNode* sc) {
    WXing* rx[4] = {r->xStart, r->xEnd, rc->xStart, rc->xEnd};
    WXing* sx[4] = {s->xStart, s->xEnd, sc->xStart, sc->xEnd};
    for (WXing* a : sx)
      for (WXing* b : rx)
        if (a && a == b) return true;
    return false;
  }

  // Handles one pair; returns the subject node behind which the walk continues.
  WNode* pair(WNode* r, WNode* rc, WNode* s, WNode* sc) {
    float* C0 = r->start;
    float* C1 = r->end;
    float* S0 = s->start;
    float* S1 = s->end;
    if (near2(C0, C1, 0) || near2(S0, S1, 0)) return s;  // a piece of no length crosses nothing
    double h = weiler_side(s->la, s->lb, C0), o = weiler_side(s->la, s->lb, C1);
    double t = weiler_side(r->la, r->lb, S0), u = weiler_side(r->la, r->lb, S1);
    // Pieces of edges the weeding found coincident are collinear.
    if (std::fabs(h) < 0.00001 && std::fabs(o) < 0.00001 && std::fabs(t) < 0.00001 && std::fabs(u) < 0.00001)
      h = o = t = u = 0;
    if ((h < 0 && o < 0) || (h > 0 && o > 0) || (t < 0 && u < 0) || (t > 0 && u > 0)) return s;
    const int zeros = (h == 0) + (o == 0) + (t == 0) + (u == 0);
    if (zeros == 2) {
      const float f = t != 0 ? 0.99999f : 0.00001f;
      const float probe[3] = {S0[0] + f * (S1[0] - S0[0]), S0[1] + f * (S1[1] - S0[1]), 0};
      const int pip = weiler_point_in_polygon(probe, c->m, c->region.data());
      double& v = t != 0 ? t : u;
      if ((v > 0 && pip == 1) || (v < 0 && pip == -1)) {
        h = -h;
        o = -o;
        v = -v;
      }
    }
    const int type = kPairTable[27 * sgn3(h) + 9 * sgn3(o) + 3 * sgn3(t) + sgn3(u)];
    switch (type) {
      case 3: collinear(r, rc, s, sc); return s;
      case 4:
      case 5: {
        if (h == o) return s;
        const double k = h / (h - o);
        float p[3] = {static_cast<float>(C0[0] + k * (static_cast<double>(C1[0]) - C0[0])),
                      static_cast<float>(C0[1] + k * (static_cast<double>(C1[1]) - C0[1])), 0};
        const double dx = static_cast<double>(S1[0]) - S0[0], dy = static_cast<double>(S1[1]) - S0[1];
        const double ks = dx != 0 ? (p[0] - S0[0]) / dx : (dy != 0 ? (p[1] - S0[1]) / dy : 0);
        p[2] = static_cast<float>(S0[2] + ks * (static_cast<double>(S1[2]) - S0[2]));
        WXing* x = newXing(p, type);
        WNode* sNextBefore = s->next;
        if (!divideEdges(c, s, sc, x, true, true) || !divideEdges(c, r, rc, x, true, true)) failed = true;
        return s->next != sNextBefore ? s->next : s;
      }
      case 6:
      case 7:
      case 8:
      case 9: return regionVertexOnSubject(type, r, rc, s, sc);
      case 13:
      case 16:
      case 19:
      case 22: subjectVertexOnRegion(type, r, rc, s, sc); return s;
      case 12:
      case 14:
      case 15:
      case 17:
      case 18:
      case 20:
      case 21:
      case 23: vertexOfBoth(type, r, rc, s, sc); return s;
      default: return s;
    }
  }

  // Types 6 to 9: a region vertex inside a subject edge.
  WNode* regionVertexOnSubject(int type, WNode* r, WNode* rc, WNode* s, WNode* sc) {
    const bool atStart = type == 6 || type == 7;
    float* v = atStart ? r->start : r->end;
    float p[3] = {v[0], v[1], v[2]};
    // Height along the subject edge.
    const double dx = static_cast<double>(s->end[0]) - s->start[0], dy = static_cast<double>(s->end[1]) - s->start[1];
    const double ks =
        std::fabs(dx) >= std::fabs(dy) ? (dx != 0 ? (p[0] - s->start[0]) / dx : 0) : (p[1] - s->start[1]) / dy;
    p[2] = static_cast<float>(s->start[2] + ks * (static_cast<double>(s->end[2]) - s->start[2]));
    WXing* x = newXing(p, type);
    WNode* sNextBefore = s->next;
    const bool ringMarked = type == 6 || type == 8;
    if (!divideEdges(c, s, sc, x, ringMarked, !ringMarked)) failed = true;
    WNode* X = atStart ? r->prev : r;
    WNode* Y = atStart ? r : r->next;
    const int cls = weiler_turn_class(X, Y, s);
    WNode* cand[8] = {X, atStart ? rc->prev : rc, Y, atStart ? rc : rc->next, nullptr, nullptr, nullptr, nullptr};
    // The subject nodes at the point (after the division).
    WNode* sb = s->end == x->p || near2(x->p, s->end, kSnap) ? s : s->prev;
    WNode* scb = sc->end == x->p || near2(x->p, sc->end, kSnap) ? sc : sc->prev;
    cand[WL_S_END] = sb;
    cand[WL_S_START] = sb->next;
    cand[WL_SC_END] = scb;
    cand[WL_SC_START] = scb->next;
    struct Row {
      int t0;
      unsigned b0;
      int t1;
      unsigned b1;
      int t2;
      unsigned b2;
      int t7;
      unsigned b7;
    };
    static const Row rows[4] = {
        {6, B(2) | B(3), 10, B(0) | B(2), 10, B(1) | B(3), 4, B(0) | B(1) | B(2) | B(3) | B(5) | B(7)},
        {7, B(2) | B(3), 24, B(0) | B(2), 11, B(1) | B(3), 5, B(0) | B(1) | B(2) | B(3) | B(4) | B(6)},
        {8, B(0) | B(1), 10, B(0) | B(2), 10, B(1) | B(3), 5, B(0) | B(1) | B(2) | B(3) | B(5) | B(7)},
        {9, B(0) | B(1), 24, B(0) | B(2), 11, B(1) | B(3), 4, B(0) | B(1) | B(2) | B(3) | B(4) | B(6)},
    };
    const Row& row = rows[type - 6];
    switch (cls) {
      case 1:
        x->type = row.t1;
        markLinks(x, cand, row.b1);
        break;
      case 2:
        x->type = row.t2;
        markLinks(x, cand, row.b2);
        break;
      case 7:
        x->type = row.t7;
        markLinks(x, cand, row.b7);
        break;
      default:
        x->type = row.t0;
        markLinks(x, cand, row.b0);
        break;
    }
    if (x->type == 10 && (type == 6 || type == 8)) x->regionFlags = 3, x->regionAfter = cand[WL_R_START];
    return s->next != sNextBefore ? s->next : s;
  }

  // Types 13, 16, 19, 22: a subject vertex inside a region edge.
  void subjectVertexOnRegion(int type, WNode* r, WNode* rc, WNode* s, WNode* sc) {
    const bool atStart = type == 13 || type == 16;
    float* v = atStart ? s->start : s->end;
    WXing* x = newXing(v, type);
    const bool ringMarked = type == 13 || type == 19;
    if (!divideEdges(c, r, rc, x, ringMarked, !ringMarked)) failed = true;
    WNode* X = atStart ? s->prev : s;
    WNode* Y = atStart ? s : s->next;
    const int cls = weiler_turn_class(X, Y, r);
    WNode* rb = r->end == x->p || near2(x->p, r->end, kSnap) ? r : r->prev;
    WNode* rcb = rc->end == x->p || near2(x->p, rc->end, kSnap) ? rc : rc->prev;
    WNode* cand[8] = {rb, rcb, rb->next, rcb->next, X, atStart ? sc->prev : sc, Y, atStart ? sc : sc->next};
    struct Row {
      int t0;
      unsigned b0;
      int t1;
      unsigned b1;
      int t2;
      unsigned b2;
      int t7;
      unsigned b7;
    };
    static const Row r13 = {13, B(6) | B(7), 24, B(4) | B(6),
                            24, B(5) | B(7), 5,  B(1) | B(3) | B(4) | B(5) | B(6) | B(7)};
    static const Row r16 = {16, B(6) | B(7), 10, B(4) | B(6),
                            25, B(5) | B(7), 4,  B(0) | B(2) | B(4) | B(5) | B(6) | B(7)};
    static const Row r19 = {19, B(4) | B(5), 24, B(4) | B(6),
                            24, B(5) | B(7), 4,  B(1) | B(3) | B(4) | B(5) | B(6) | B(7)};
    static const Row r22 = {22, B(4) | B(5), 10, B(4) | B(6),
                            25, B(5) | B(7), 5,  B(0) | B(2) | B(4) | B(5) | B(6) | B(7)};
    const Row& row = type == 13 ? r13 : type == 16 ? r16 : type == 19 ? r19 : r22;
    switch (cls) {
      case 1:
        x->type = row.t1;
        markLinks(x, cand, row.b1);
        // A reflex subject corner touching the region edge from outside its line holds the
        // region's edge inside: the subject outside the region is pinched there (type 10),
        // and the region's edges at the point belong to the intersection.
        if (x->type == 10) x->regionFlags = 2, x->regionAfter = cand[WL_R_START];
        break;
      case 2:
        x->type = row.t2;
        markLinks(x, cand, row.b2);
        break;
      case 7:
        x->type = row.t7;
        markLinks(x, cand, row.b7);
        break;
      default:
        x->type = row.t0;
        markLinks(x, cand, row.b0);
        break;
    }
  }

  // Types 12 to 23 at a vertex of both polygons: nothing is divided. The four pairs of edges
  // that meet at such a vertex make one crossing between them: the first pair found makes it
  // from both corners, the others find it there. The corners' touch class decides: the
  // subject leaving (4) or entering (5) the region, touching it from inside (24) or outside
  // (25, or 10 when the region's corner pokes into the subject's).
  void vertexOfBoth(int type, WNode* r, WNode* rc, WNode* s, WNode* sc) {
    const bool sAtStart = type == 12 || type == 14 || type == 15 || type == 17;
    const bool cAtStart = type == 12 || type == 15 || type == 18 || type == 21;
    float* v = sAtStart ? s->start : s->end;
    WNode* cand[8];
    cand[WL_R_END] = cAtStart ? r->prev : r;
    cand[WL_RC_END] = cAtStart ? rc->prev : rc;
    cand[WL_R_START] = cAtStart ? r : r->next;
    cand[WL_RC_START] = cAtStart ? rc : rc->next;
    cand[WL_S_END] = sAtStart ? s->prev : s;
    cand[WL_SC_END] = sAtStart ? sc->prev : sc;
    cand[WL_S_START] = sAtStart ? s : s->next;
    cand[WL_SC_START] = sAtStart ? sc : sc->next;
    for (int k = 0; k < 8; ++k) {
      const bool atEnd = k == WL_R_END || k == WL_RC_END || k == WL_S_END || k == WL_SC_END;
      if (atEnd ? cand[k]->xEnd : cand[k]->xStart) return;  // the vertex has its crossing
    }
    // Inside a run of shared edges (both corners straight, all on one line) nothing changes.
    const WNode* X = cand[WL_S_END];
    if (sideOf(X->la, X->lb, cand[WL_S_START]->end) == 0 && sideOf(X->la, X->lb, cand[WL_R_END]->start) == 0 &&
        sideOf(X->la, X->lb, cand[WL_R_START]->end) == 0)
      return;
    WXing* x = newXing(v, type);
    const int cls = weiler_vertex_touch_class(cand[WL_S_END], cand[WL_S_START], cand[WL_R_END], cand[WL_R_START]);
    const unsigned inA = B(0) | B(2) | B(5) | B(7), inB = B(0) | B(2) | B(4) | B(6);
    const unsigned outA = B(1) | B(3) | B(5) | B(7), outB = B(1) | B(3) | B(4) | B(6);
    unsigned class0 = 0;
    switch (type) {
      case 12: class0 = B(2) | B(7); break;
      case 14: class0 = B(0) | B(6); break;
      case 15: class0 = B(3) | B(6); break;
      case 17: class0 = B(1) | B(7); break;
      case 18: class0 = B(2) | B(4); break;
      case 20: class0 = B(0) | B(5); break;
      case 21: class0 = B(3) | B(5); break;
      case 23: class0 = B(1) | B(4); break;
      default: break;
    }
    int t = type;
    unsigned bits = class0;
    switch (cls) {
      case 8: t = 5, bits = kAll; break;
      case 9: t = 4, bits = kAll; break;
      case 3: t = 24, bits = inA; break;
      case 4: t = 24, bits = inB; break;
      case 5: t = 25, bits = outA; break;
      case 6: t = 10, bits = outB; break;
      default: break;
    }
    x->type = t;
    markLinks(x, cand, bits);
    if (t == 10) x->regionFlags = 2, x->regionAfter = cand[WL_R_START];
  }

  // Type 3: collinear pair; a crossing by the extent code, nothing divided. Edges that meet
  // end to end along one line meet at a vertex of both: that vertex's crossing is made there.
  void collinear(WNode* r, WNode* rc, WNode* s, WNode* sc) {
    const int code =
        8 * weiler_point_in_extent(r->start, s->start, s->end) + 4 * weiler_point_in_extent(r->end, s->start, s->end) +
        2 * weiler_point_in_extent(s->start, r->start, r->end) + weiler_point_in_extent(s->end, r->start, r->end);
    switch (code) {
      case 5:  // S1 at C1
        if (near2(r->end, s->end, 0)) vertexOfBoth(20, r, rc, s, sc);
        break;
      case 6:  // S0 at C1
        if (near2(r->end, s->start, 0)) vertexOfBoth(17, r, rc, s, sc);
        break;
      case 9:  // S1 at C0
        if (near2(r->start, s->end, 0)) vertexOfBoth(21, r, rc, s, sc);
        break;
      case 10:  // S0 at C0
        if (near2(r->start, s->start, 0)) vertexOfBoth(12, r, rc, s, sc);
        break;
      default: break;
    }
  }

  void intersect() {
    WNode* r = head(0);
    WNode* rc = head(1);
    size_t guard = 0;
    do {
      WNode* s = head(2);
      WNode* sc = head(3);
      do {
        WNode* cont = s;
        if (boxesOverlap(r, s) && !shareCrossing(r, rc, s, sc)) cont = pair(r, rc, s, sc);
        if (failed) return;
        // Behind the node the pair left us at, with the copy kept beside it.
        while (sc->next != head(3) && s != cont) {
          s = s->next;
          sc = sc->next;
        }
        s = s->next;
        sc = sc->next;
        if (++guard > 4000000) {
          failed = true;
          return;
        }
      } while (s != head(2));
      r = r->next;
      rc = rc->next;
    } while (r != head(0));
    // Links from the marks.
    for (int pr = 0; pr < 2; ++pr) {
      WNode* a = head(pr * 2);
      WNode* b = head(pr * 2 + 1);
      do {
        if (a->xStart) a->xStart->L[pr ? WL_S_START : WL_R_START] = a;
        if (a->xEnd) a->xEnd->L[pr ? WL_S_END : WL_R_END] = a;
        if (b->xStart) b->xStart->L[pr ? WL_SC_START : WL_RC_START] = b;
        if (b->xEnd) b->xEnd->L[pr ? WL_SC_END : WL_RC_END] = b;
        a = a->next;
        b = b->next;
      } while (a != head(pr * 2));
    }
    // Flags for the region-ring edges at touching points, now that later divisions cannot
    // copy them onto edges further along.
    for (size_t i = 0; i < c->xings.size(); ++i) {
      WXing* x = &c->xings.at(i);
      if (!x->regionFlags || !x->regionAfter) continue;
      x->regionAfter->flags |= x->regionFlags;
      x->regionAfter->prev->flags |= x->regionFlags;
    }
  }

  // ---- validation and relinking ----

  bool validate(size_t i, WXing* x) {
    auto has = [&](unsigned bits) {
      for (int k = 0; k < 8; ++k)
        if ((bits & (1u << k)) && !x->L[k]) return false;
      return true;
    };
    bool ok = true;
    switch (x->type) {
      case 4:
      case 5: ok = has(kAll); break;
      case 6: ok = has(B(3) | B(4) | B(6)); break;
      case 7: ok = has(B(2) | B(3) | B(5) | B(7)); break;
      case 8: ok = has(B(0) | B(1) | B(4) | B(6)); break;
      case 9: ok = has(B(0) | B(1) | B(5) | B(7)); break;
      case 10: ok = x->L[1] ? has(B(3) | B(4) | B(6)) : has(B(0) | B(2) | B(4) | B(6)); break;
      case 11: ok = x->L[1] ? has(B(3) | B(5) | B(7)) : has(B(0) | B(2) | B(5) | B(7)); break;
      case 12: ok = has(B(2) | B(7)); break;
      case 13: ok = has(B(0) | B(2) | B(6) | B(7)); break;
      case 14: ok = has(B(0) | B(6)); break;
      case 15: ok = has(B(3) | B(6)); break;
      case 16: ok = has(B(1) | B(3) | B(6) | B(7)); break;
      case 17: ok = has(B(1) | B(7)); break;
      case 18: ok = has(B(2) | B(4)); break;
      case 19: ok = has(B(0) | B(2) | B(4) | B(5)); break;
      case 20: ok = has(B(0) | B(5)); break;
      case 21: ok = has(B(3) | B(5)); break;
      case 22: ok = has(B(1) | B(3) | B(4) | B(5)); break;
      case 23: ok = has(B(1) | B(4)); break;
      case 24: ok = x->L[5] ? has(B(0) | B(2)) : has(B(0) | B(2) | B(4) | B(6)); break;
      case 25: ok = x->L[5] ? has(B(1) | B(3)) : has(B(1) | B(3) | B(4) | B(6)); break;
      default: break;
    }
    if (!ok && !c->quiet) Q_REPORT(0x400, "validateXing failed (xing %d) (type = %d)", static_cast<int>(i), x->type);
    return ok;
  }

  void relink(WXing* x) {
    WNode** L = x->L;
    // Links a validated type does not need may be missing: they are left alone.
    auto n = [&](int a, int b) {
      if (L[a] && L[b]) L[a]->next = L[b];
    };
    auto p = [&](int a, int b) {
      if (L[a] && L[b]) L[a]->prev = L[b];
    };
    auto nc = [&](int a) {
      if (L[a]) newContour(c, L[a]);
    };
    switch (x->type) {
      case 4:
        n(0, 5), n(1, 7), p(2, 4), p(3, 6), n(4, 2), n(5, 0), p(6, 3), p(7, 1);
        nc(4), nc(6);
        break;
      case 5:
        n(0, 6), n(1, 4), p(2, 7), p(3, 5), n(4, 1), n(5, 3), p(6, 0), p(7, 2);
        nc(4), nc(6);
        break;
      case 6:
        p(2, 4), p(3, 6), n(4, 2), p(6, 3);
        nc(4), nc(6);
        break;
      case 7:
        p(2, 7), p(3, 5), n(5, 3), p(7, 2);
        nc(5), nc(6);
        break;
      case 8:
        n(0, 6), n(1, 4), n(4, 1), p(6, 0);
        nc(4), nc(6);
        break;
      case 9:
        n(0, 5), n(1, 7), n(5, 0), p(7, 1);
        nc(0), nc(7);
        break;
      case 10:
        if (L[1]) {
          n(1, 4), p(3, 6), n(4, 1), p(6, 3);
          nc(1), nc(3);
        } else {
          n(0, 6), p(2, 4), n(4, 2), p(6, 0);
          nc(0), nc(2);
        }
        break;
      case 11:
        if (L[1]) {
          n(1, 7), p(7, 1), p(3, 5), n(5, 3);
          nc(1), nc(3);
        } else {
          n(0, 7), p(7, 0), p(2, 5), n(5, 2);
          nc(0), nc(2);
        }
        break;
      case 12:
        p(2, 7), p(7, 2);
        nc(2);
        break;
      case 13:
        n(0, 6), p(2, 7), p(6, 0), p(7, 2);
        nc(0), nc(2);
        break;
      case 14:
        n(0, 6), p(6, 0);
        nc(0);
        break;
      case 15:
        p(3, 6), p(6, 3);
        nc(6);
        break;
      case 16:
        n(1, 7), p(3, 6), p(6, 3), p(7, 1);
        nc(1), nc(6);
        break;
      case 17:
        n(1, 7), p(7, 1);
        nc(1);
        break;
      case 18:
        p(2, 4), n(4, 2);
        nc(2);
        break;
      case 19:
        n(0, 5), p(2, 4), n(4, 2), n(5, 0);
        nc(0), nc(2);
        break;
      case 20:
        n(0, 5), n(5, 0);
        nc(0);
        break;
      case 21:
        p(3, 5), n(5, 3);
        nc(3);
        break;
      case 22:
        n(1, 4), p(3, 5), n(4, 1), n(5, 3);
        nc(4), nc(7);
        break;
      case 23:
        n(1, 4), n(4, 1);
        nc(4);
        break;
      case 24:
        if (L[5]) {
          n(0, 5), p(2, 7), n(5, 0), p(7, 2);
          nc(5), nc(7);
        } else {
          n(0, 6), p(2, 4), n(4, 2), p(6, 0);
          nc(4), nc(6);
        }
        break;
      case 25:
        if (L[5]) {
          n(5, 3), p(3, 5), p(7, 1), n(1, 7);
          nc(5), nc(7);
        } else {
          n(4, 3), p(3, 4), p(6, 1), n(1, 6);
          nc(4), nc(6);
        }
        break;
      default: break;
    }
  }

  // ---- contours ----

  static void turn(WNode* n) {
    std::swap(n->la, n->lb);
    std::swap(n->prev, n->next);
    std::swap(n->start, n->end);
    std::swap(n->xStart, n->xEnd);
  }

  static WNode* weilerNext(WNode* n) {
    WNode* k = n->next;
    if (k->next == n && k != n) turn(k);
    return k;
  }

  // A copy-only start that would run into a ring node is walked the other way round.
  static bool copyStartMeetsRing(WNode* start, size_t limit) {
    WNode* n = start;
    for (size_t i = 0; i < limit; ++i) {
      WNode* k = n->next;
      if (k == start) return false;
      if (k->flags & 3) return true;
      if (k->next == n) return false;
      n = k;
    }
    return false;
  }

  bool walk(WContour* k, size_t limit) {
    WNode* start = k->first;
    if (start->flags == 6) turn(start);
    if (start->flags == 4 && copyStartMeetsRing(start, limit)) turn(start);
    k->flags = 0;
    k->count = 0;
    k->walk.clear();
    WNode* n = start;
    do {
      if (n->visited) return false;
      n->visited = 1;
      k->flags |= n->flags;
      k->count++;
      k->walk.push_back(n);
      if (n->contour && n->contour != k) n->contour->dropped = 1;
      n->contour = k;
      n = weilerNext(n);
      if (static_cast<size_t>(k->count) > limit || !n) return false;
    } while (n != start);
    return true;
  }

  bool classify() {
    const size_t limit = c->nodes.size() + 1;
    for (size_t i = 0; i < c->contours.size(); ++i) {
      WContour* k = &c->contours.at(i);
      if (k->dropped || !k->first || k->first->removed || k->first->visited) {
        k->dropped = 1;
        continue;
      }
      if (!walk(k, limit)) return false;
      if ((k->flags & 3) == 3) c->noIntersectionContour = 0;
    }
    // Pieces that no record reached get their own.
    for (size_t i = 0; i < c->nodes.size(); ++i) {
      WNode* n = &c->nodes.at(i);
      if (n->removed || n->visited) continue;
      n->contour = nullptr;
      WContour* k = newContour(c, n);
      if (!walk(k, limit)) return false;
      if ((k->flags & 3) == 3) c->noIntersectionContour = 0;
    }
    return true;
  }

  // A contour that only runs along shared edges and back has no area: it is thinner than a few
  // float steps of its coordinates (its area over its length).
  static bool onOneLine(const float* p, int count) {
    double length = 0, big = 0;
    for (int i = 0; i < count; ++i) {
      const float* q = p + ((i + 1) % count) * 3;
      length += std::hypot(static_cast<double>(q[0]) - p[i * 3], static_cast<double>(q[1]) - p[i * 3 + 1]);
      big = std::fmax(big, std::fmax(std::fabs(p[i * 3]), std::fabs(p[i * 3 + 1])));
    }
    return 2 * std::fabs(weiler_area(count, p)) <= length * 4 * 0x1p-24 * big;
  }

  void outputContour(std::vector<WeilerPolyEntry>& list, WContour* k) {
    const size_t before = c->outPoints.size();
    const float* last = nullptr;
    for (WNode* n : k->walk) {
      const float* p = n->start;
      if (last && p[0] == last[0] && p[1] == last[1]) continue;
      c->outPoints.insert(c->outPoints.end(), p, p + 3);
      last = p;
    }
    int count = static_cast<int>((c->outPoints.size() - before) / 3);
    const float* first = &c->outPoints[before];
    while (count > 1 && last && last != first && last[0] == first[0] && last[1] == first[1]) {
      c->outPoints.resize(c->outPoints.size() - 3);
      --count;
      last = &c->outPoints[c->outPoints.size() - 3];
    }
    if (count < 3 || onOneLine(&c->outPoints[before], count)) {
      c->outPoints.resize(before);
      return;
    }
    list.push_back({count, static_cast<int32_t>(before)});
  }

  void gather(uint32_t mode) {
    for (size_t i = 0; i < c->contours.size(); ++i) {
      WContour* k = &c->contours.at(i);
      if (k->dropped || k->walk.empty()) continue;
      if ((mode & 1) && k->flags == 3) outputContour(c->outInside, k);
      if ((mode & 2) && (k->flags == 2 || k->flags == 6)) outputContour(c->outOutside, k);
      if ((mode & 4) && (k->flags == 1 || k->flags == 5)) outputContour(c->outRegion, k);
    }
  }
};

void outputWhole(WeilerClipper* c, std::vector<WeilerPolyEntry>& list, const float* pts, int n) {
  list.push_back({n, static_cast<int32_t>(c->outPoints.size())});
  c->outPoints.insert(c->outPoints.end(), pts, pts + static_cast<size_t>(n) * 3);
}

// The point with the largest first coordinate (ties within 0.00001: larger second).
int rightmost(const float* pts, int n) {
  int b = 0;
  for (int i = 1; i < n; ++i) {
    const float dx = pts[i * 3] - pts[b * 3];
    if (dx > 0.00001f || (std::fabs(dx) <= 0.00001f && pts[i * 3 + 1] > pts[b * 3 + 1])) b = i;
  }
  return b;
}

// Moves the region point so that no region edge separates it from the subject point.
int bridgeVertex(const float* region, int m, int ri, const float* sp) {
  int guard = 0;
  for (int e = 0; e < m && guard < m * m + 8; ++e, ++guard) {
    const int a = e == 0 ? m - 1 : e - 1, b = e == 0 ? 0 : e;
    const float* A = region + a * 3;
    const float* Bp = region + b * 3;
    const double s1 = weiler_side(A, Bp, sp), s2 = weiler_side(A, Bp, region + ri * 3);
    if ((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) {
      const int nri = Bp[0] >= sp[0] ? b : a;
      if (nri == ri) continue;
      ri = nri;
      e = -1;
    }
  }
  return ri;
}

void keyhole(WeilerClipper* c) {
  const float* S = c->subject.data();
  const float* R = c->region.data();
  const int n = c->sn, m = c->m;
  const int si = rightmost(S, n);
  int ri = rightmost(R, m);
  ri = bridgeVertex(R, m, ri, S + si * 3);
  const int start = static_cast<int>(c->outPoints.size());
  for (int k = 0; k <= n; ++k) {
    const float* p = S + ((si + k) % n) * 3;
    c->outPoints.insert(c->outPoints.end(), p, p + 3);
  }
  for (int k = 0; k <= m; ++k) {
    const float* p = R + ((ri - k + m * 2) % m) * 3;
    c->outPoints.insert(c->outPoints.end(), p, p + 3);
  }
  c->outOutside.push_back({n + m + 2, start});
}

// Every output point on the plane through the subject's first corner and the first two
// points after it that make a triangle with it.
void restoreHeights(WeilerClipper* c) {
  const float* S = c->plane;
  const int n = c->planeCount;
  const float* p0 = S;
  const float* p1 = S + 3;
  for (int k = 2; k < n; ++k) {
    const float* p2 = S + k * 3;
    const double ax = p1[0] - p0[0], ay = p1[1] - p0[1], az = p1[2] - p0[2];
    const double bx = p2[0] - p0[0], by = p2[1] - p0[1], bz = p2[2] - p0[2];
    const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    if (std::fabs(nz) <= 1e-12 * (std::fabs(ax * by) + std::fabs(ay * bx) + 1e-30)) continue;
    for (size_t i = 0; i + 2 < c->outPoints.size(); i += 3) {
      float* q = &c->outPoints[i];
      q[2] = static_cast<float>(p0[2] - (nx * (q[0] - p0[0]) + ny * (q[1] - p0[1])) / nz);
    }
    return;
  }
}

template <class T>
T* toHeap(const std::vector<T>& v) {
  if (v.empty()) return nullptr;
  T* p = static_cast<T*>(std::malloc(v.size() * sizeof(T)));
  if (p) std::memcpy(p, v.data(), v.size() * sizeof(T));
  return p;
}

// Near coincidences made exact, for a clip refused as the polygons stand: float rounding leaves
// edges that should overlap (figures turned or scaled alike) a step or two apart, and then the
// side values of their ends fall either side of the line at random. Within a few float steps
// of the largest coordinate, a subject vertex near a region vertex moves onto it, a subject
// vertex near the inside of a region edge divides that edge, and a region vertex near the
// inside of a subject edge divides that edge; the two polygons then share those points exactly
// and their overlapping edges run between the same points, which the coincidence handling
// resolves. The copies go to region and subject; false when nothing was near or when a copy is
// no longer a simple polygon.
bool snapNear(WeilerClipper* c, std::vector<float>& region, std::vector<float>& subject) {
  const std::vector<float>& R = c->region;
  const int m = c->m;
  subject = c->subject;
  int n = c->sn;
  // The points were rounded where the caller had them, before any re-centring.
  float big = 0;
  for (float v : R) big = std::fmax(big, std::fabs(v));
  for (float v : subject) big = std::fmax(big, std::fabs(v));
  big += std::fmax(std::fabs(c->offset[0]), std::fabs(c->offset[1]));
  const double tol = 32 * 0x1p-24 * big;
  auto dist2 = [](const float* a, const float* b) {
    const double dx = static_cast<double>(a[0]) - b[0], dy = static_cast<double>(a[1]) - b[1];
    return dx * dx + dy * dy;
  };
  bool changed = false;
  for (int i = 0; i < n; ++i) {
    float* p = &subject[i * 3];
    int best = -1;
    double bestD = tol * tol;
    for (int j = 0; j < m; ++j) {
      const double d = dist2(p, &R[j * 3]);
      if (d <= bestD) best = j, bestD = d;
    }
    if (best >= 0 && (p[0] != R[best * 3] || p[1] != R[best * 3 + 1])) {
      p[0] = R[best * 3];
      p[1] = R[best * 3 + 1];
      changed = true;
    }
  }
  // Vertices merged onto one region vertex are one point.
  for (int i = 0; i < n && n > 0;) {
    const int j = (i + 1) % n;
    if (j != i && near2(&subject[i * 3], &subject[j * 3], 0)) {
      subject.erase(subject.begin() + j * 3, subject.begin() + j * 3 + 3);
      --n;
      if (j < i) --i;
    } else {
      ++i;
    }
  }
  auto isVertex = [](const float* p, const std::vector<float>& pts) {
    for (size_t k = 0; k + 2 < pts.size(); k += 3)
      if (p[0] == pts[k] && p[1] == pts[k + 1]) return true;
    return false;
  };
  // Where along a -> b the point p lies within tol of the edge's inside: its fraction, or -1.
  auto along = [tol](const float* a, const float* b, const float* p) {
    const double dx = static_cast<double>(b[0]) - a[0], dy = static_cast<double>(b[1]) - a[1];
    const double len2 = dx * dx + dy * dy;
    if (len2 <= 0) return -1.0;
    const double len = std::sqrt(len2);
    const double t = ((p[0] - static_cast<double>(a[0])) * dx + (p[1] - static_cast<double>(a[1])) * dy) / len2;
    if (t * len <= tol || (1 - t) * len <= tol) return -1.0;
    return std::fabs(weiler_side(a, b, p)) / len <= tol ? t : -1.0;
  };
  struct Cut {
    int edge;
    double t;
    float p[3];
  };
  auto divided = [](const std::vector<float>& pts, std::vector<Cut>& cuts) {
    std::sort(cuts.begin(), cuts.end(),
              [](const Cut& a, const Cut& b) { return a.edge != b.edge ? a.edge < b.edge : a.t < b.t; });
    std::vector<float> out;
    const int k = static_cast<int>(pts.size() / 3);
    size_t next = 0;
    for (int i = 0; i < k; ++i) {
      out.insert(out.end(), &pts[i * 3], &pts[i * 3] + 3);
      for (; next < cuts.size() && cuts[next].edge == i; ++next) {
        const float* q = cuts[next].p;
        const float* last = &out[out.size() - 3];
        if (q[0] != last[0] || q[1] != last[1]) out.insert(out.end(), q, q + 3);
      }
    }
    return out;
  };
  std::vector<Cut> regionCuts, subjectCuts;
  for (int i = 0; i < n; ++i) {
    const float* p = &subject[i * 3];
    if (isVertex(p, R)) continue;
    for (int j = 0; j < m; ++j) {
      const double t = along(&R[j * 3], &R[((j + 1) % m) * 3], p);
      if (t >= 0) regionCuts.push_back({j, t, {p[0], p[1], p[2]}});
    }
  }
  for (int j = 0; j < m; ++j) {
    const float* q = &R[j * 3];
    if (isVertex(q, subject)) continue;
    for (int i = 0; i < n; ++i) {
      const float* a = &subject[i * 3];
      const float* b = &subject[((i + 1) % n) * 3];
      const double t = along(a, b, q);
      if (t >= 0)
        subjectCuts.push_back({i, t, {q[0], q[1], static_cast<float>(a[2] + t * (static_cast<double>(b[2]) - a[2]))}});
    }
  }
  if (!changed && regionCuts.empty() && subjectCuts.empty()) return false;
  region = divided(R, regionCuts);
  subject = divided(subject, subjectCuts);
  const int rm = static_cast<int>(region.size() / 3), sn = static_cast<int>(subject.size() / 3);
  return rm >= 3 && sn >= 3 && weiler_is_simple(rm, region.data()) && weiler_is_simple(sn, subject.data()) &&
         weiler_area(rm, region.data()) > 0 && weiler_area(sn, subject.data()) > 0;
}

int clipPrepared(WeilerClipper* c, uint32_t mode, const float* subject, int givenCount, WeilerResult* result);

}  // namespace

int weiler_clip(WeilerClipper* c, uint32_t mode, const float* subject, int n, WeilerResult* result) {
  if (result) std::memset(result, 0, sizeof(*result));
  if (!c || c->m < 3 || !subject || n <= 0 || !result) {
    std::fprintf(stderr, "%s %d: Bad parameter(s) passed to Weiler Clip.\n", __FILE__, __LINE__);
    return WEILER_CLIP_ERROR;
  }
  c->mode = mode;
  c->subject.assign(subject, subject + static_cast<size_t>(n) * 3);
  applyPlaneWord(c->planeWord, c->subject.data(), n);
  if (c->recentred)
    for (int i = 0; i < n; ++i) {
      c->subject[i * 3] -= c->offset[0];
      c->subject[i * 3 + 1] -= c->offset[1];
    }
  // Repeated points (consecutive, exactly or within a hair) make no edge.
  for (int i = 0; i < n && n > 0;) {
    const int j = (i + 1) % n;
    if (j != i && near2(&c->subject[i * 3], &c->subject[j * 3], 1e-6f)) {
      c->subject.erase(c->subject.begin() + j * 3, c->subject.begin() + j * 3 + 3);
      --n;
      if (j < i) --i;
    } else {
      ++i;
    }
  }
  if (n < 3 || !weiler_is_simple(n, c->subject.data())) {
    Q_REPORT(0x400, "Weiler Clip: the subject is not a simple polygon (%d points)", n);
    return WEILER_CLIP_ERROR;
  }
  if (weiler_area(n, c->subject.data()) < 0) reversePoints(c->subject, n);
  c->sn = n;
  c->plane = c->subject.data();
  c->planeCount = n;
  // Edges that overlap only within float rounding may be refused as they stand: such a clip is
  // tried again with the near coincidences made exact. Clips that succeed keep their pieces.
  c->quiet = 1;
  int code = clipPrepared(c, mode, subject, n, result);
  c->quiet = 0;
  if (code != WEILER_CLIP_ERROR) return code;
  weiler_free_result(result);
  std::vector<float> region, snapped;
  if (!snapNear(c, region, snapped)) return clipPrepared(c, mode, subject, n, result);
  // The original points stay alive (and c->plane valid) in the swapped vectors.
  const int m = c->m;
  std::swap(c->region, region);
  std::swap(c->subject, snapped);
  c->m = static_cast<int>(c->region.size() / 3);
  c->sn = static_cast<int>(c->subject.size() / 3);
  code = clipPrepared(c, mode, subject, n, result);
  std::swap(c->region, region);
  std::swap(c->subject, snapped);
  c->m = m;
  c->sn = n;
  return code;
}

namespace {

// One clip of the prepared subject (c->subject, c->sn) against the region.
int clipPrepared(WeilerClipper* c, uint32_t mode, const float* subject, int givenCount, WeilerResult* result) {
  const int n = c->sn;
  c->outInside.clear();
  c->outOutside.clear();
  c->outRegion.clear();
  c->outPoints.clear();
  c->noIntersectionContour = 1;

  const float* S = c->subject.data();
  const float* R = c->region.data();
  const int m = c->m;
  float sb[4] = {S[0], S[1], S[0], S[1]}, rb[4] = {R[0], R[1], R[0], R[1]};
  for (int i = 1; i < n; ++i) {
    sb[0] = std::fmin(sb[0], S[i * 3]), sb[1] = std::fmin(sb[1], S[i * 3 + 1]);
    sb[2] = std::fmax(sb[2], S[i * 3]), sb[3] = std::fmax(sb[3], S[i * 3 + 1]);
  }
  for (int i = 1; i < m; ++i) {
    rb[0] = std::fmin(rb[0], R[i * 3]), rb[1] = std::fmin(rb[1], R[i * 3 + 1]);
    rb[2] = std::fmax(rb[2], R[i * 3]), rb[3] = std::fmax(rb[3], R[i * 3 + 1]);
  }
  auto finish = [&](int code, bool wholeSubjectAsGiven) {
    if (code == WEILER_CLIP_ERROR) {
      c->outInside.clear(), c->outOutside.clear(), c->outRegion.clear(), c->outPoints.clear();
    }
    if (!wholeSubjectAsGiven && code >= 2) {
      restoreHeights(c);
      if (c->recentred)
        for (size_t i = 0; i + 2 < c->outPoints.size(); i += 3) {
          c->outPoints[i] += c->offset[0];
          c->outPoints[i + 1] += c->offset[1];
        }
    }
    result->insideCount = static_cast<int32_t>(c->outInside.size());
    result->inside = toHeap(c->outInside);
    result->outsideCount = static_cast<int32_t>(c->outOutside.size());
    result->outside = toHeap(c->outOutside);
    result->regionOutsideCount = static_cast<int32_t>(c->outRegion.size());
    result->regionOutside = toHeap(c->outRegion);
    result->pointCount = static_cast<int32_t>(c->outPoints.size() / 3);
    result->points = toHeap(c->outPoints);
    return code;
  };

  if (sb[0] >= rb[2] || sb[2] <= rb[0] || sb[1] >= rb[3] || sb[3] <= rb[1]) return finish(WEILER_CLIP_NONE, false);
  int candidate = 0;
  if (sb[0] <= rb[0] && sb[1] <= rb[1] && sb[2] >= rb[2] && sb[3] >= rb[3]) {
    bool identical = n == m;
    for (int i = 0; i < n && identical; ++i) {
      bool found = false;
      for (int j = 0; j < m && !found; ++j) found = near2(S + i * 3, R + j * 3, 0.001f);
      identical = found;
    }
    if (identical) {
      if (mode & 1) {
        // The subject as the caller gave it (in the clipper's frame).
        std::vector<float> given(subject, subject + static_cast<size_t>(givenCount) * 3);
        applyPlaneWord(c->planeWord, given.data(), givenCount);
        outputWhole(c, c->outInside, given.data(), givenCount);
      }
      return finish(WEILER_CLIP_IN_REGION, true);
    }
    bool out = false;
    for (int j = 0; j < m && !out; ++j) out = weiler_point_in_polygon(R + j * 3, n, S) < 0;
    if (!out) candidate = 4;
  } else if (rb[0] <= sb[0] && rb[1] <= sb[1] && rb[2] >= sb[2] && rb[3] >= sb[3]) {
    bool out = false;
    for (int i = 0; i < n && !out; ++i) out = weiler_point_in_polygon(S + i * 3, m, R) < 0;
    if (!out) candidate = 3;
  }

  // Rings of both polygons (the region's rebuilt for every clip: a clip cuts them up).
  c->nodes.truncate(0);
  c->contours.truncate(0);
  c->xings.truncate(0);
  c->ring[0] = weilerInit(c, c->region.data(), m, 1, &c->ring[1]);
  c->ring[2] = weilerInit(c, c->subject.data(), n, 2, &c->ring[3]);

  Clip clip{c};
  clip.weedBySplitting();
  if (clip.failed) {
    if (!c->quiet) errLine("_weed_out_coincident call to segForward failed.\n", __LINE__);  // too many splits
    finish(0, false);
    return WEILER_CLIP_ERROR;
  }
  clip.intersect();
  if (clip.failed) {
    if (!c->quiet) errLine("_weiler_intersect failed.\n", __LINE__);
    finish(0, false);
    return WEILER_CLIP_ERROR;
  }
  const bool crossings = c->xings.size() > 0;
  if (crossings) {
    for (size_t i = 0; i < c->xings.size(); ++i)
      if (!clip.validate(i, &c->xings.at(i))) {
        if (!c->quiet) Q_REPORT(0x400, "contourMerge:  Failed validation\n");
        finish(0, false);
        return WEILER_CLIP_ERROR;
      }
    for (size_t i = 0; i < c->xings.size(); ++i) clip.relink(&c->xings.at(i));
    if (!clip.classify()) {
      if (!c->quiet) Q_REPORT(0x400, "Weiler Clip: a contour could not be walked");
      finish(0, false);
      return WEILER_CLIP_ERROR;
    }
  }
  if (crossings && (!c->noIntersectionContour || candidate == 4)) {
    // The pieces must add up (within a relative 2e-5 each and the rounding of new points):
    // inside and outside to the subject, inside and region-outside to the region. A clip whose
    // contours do not is refused rather than handing out wrong pieces.
    clip.gather(7);
    auto area = [&](const std::vector<WeilerPolyEntry>& list) {
      double a = 0;
      for (const WeilerPolyEntry& e : list) a += std::fabs(weiler_area(e.count, &c->outPoints[e.start]));
      return a;
    };
    const double in = area(c->outInside), sa = std::fabs(weiler_area(n, S)), ra = std::fabs(weiler_area(m, R));
    // New points are rounded to floats: each may move by a float step of the largest
    // coordinate, which moves an area by up to that times the edges' length.
    auto perimeter = [](int k, const float* p) {
      double l = 0;
      for (int i = 0; i < k; ++i)
        l += std::hypot(static_cast<double>(p[((i + 1) % k) * 3]) - p[i * 3],
                        static_cast<double>(p[((i + 1) % k) * 3 + 1]) - p[i * 3 + 1]);
      return l;
    };
    float big = 0;
    for (int i = 0; i < n * 3; ++i) big = std::fmax(big, std::fabs(S[i]));
    for (int i = 0; i < m * 3; ++i) big = std::fmax(big, std::fabs(R[i]));
    const double step = 0x1p-24 * big, ps = perimeter(n, S), pr = perimeter(m, R);
    const double out = area(c->outOutside), rout = area(c->outRegion);
    if (std::fabs(in + out - sa) > 2e-5 * sa + step * ps + 1e-12 ||
        std::fabs(in + rout - ra) > 2e-5 * ra + 4 * step * (ps + pr) + 1e-12) {
      if (!c->quiet)
        Q_REPORT(0x400,
                 "Weiler Clip: the pieces do not add up to the polygons (inside %g, outside %g, subject %g, "
                 "region outside %g, region %g); clip refused",
                 in, out, sa, rout, ra);
      return finish(WEILER_CLIP_ERROR, false);
    }
    c->outInside.clear(), c->outOutside.clear(), c->outRegion.clear(), c->outPoints.clear();
    clip.gather(mode);
    return finish(WEILER_CLIP_CROSS, false);
  }
  if (candidate == 4) {
    if (mode & 2) keyhole(c);
    if (mode & 1) outputWhole(c, c->outInside, R, m);
    return finish(WEILER_CLIP_IN_SUBJ, false);
  }
  if (candidate == 3) {
    if (mode & 1) outputWhole(c, c->outInside, S, n);
    return finish(WEILER_CLIP_IN_REGION, false);
  }
  return finish(WEILER_CLIP_NONE, false);
}

}  // namespace
