// Convex pieces of clip results and triangulations: the recursive diagonal split for simple
// polygons and the bridge-edge triangulation of a polygon with one hole.
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "qError.h"
#include "qGeometry.h"

namespace {

// Appends a shape of count points (given by their indices into pts) to a convex result.
void appendShape(ConvexResult* r, const float* pts, const int* idx, int count) {
  r->list[r->count].count = count;
  // The start is an offset in floats, not points, and must be taken before pointCount grows: after
  // one shape of 4 points the next starts at 12. Room in both arrays is the caller's duty;
  // convexify sizes them before the first call.
  r->list[r->count].start = r->pointCount * 3;
  r->count++;
  for (int i = 0; i < count; ++i) {
    std::memcpy(&r->points[r->pointCount * 3], &pts[idx[i] * 3], 3 * sizeof(float));
    r->pointCount++;
  }
}

// The split of an index list along one diagonal: both parts, each of at least 3 vertices.
void triangulateSplit(const float* pts, const std::vector<int>& list, std::vector<int>& first,
                      std::vector<int>& second) {
  const int n = static_cast<int>(list.size());
  auto X = [&](int k) { return pts[list[k] * 3]; };
  auto Y = [&](int k) { return pts[list[k] * 3 + 1]; };
  // The leftmost vertex, the lower one on a tie, is an extreme point of the polygon, so its corner
  // can't be reflex whichever way the list winds.
  int ip = 0;
  for (int k = 1; k < n; ++k)
    if (X(k) < X(ip) || (X(k) == X(ip) && Y(k) < Y(ip))) ip = k;
  // Adding n - 1 instead of subtracting 1 keeps the remainder from going negative: with n = 5 and
  // ip = 0 the neighbours are 4 and 1.
  const int ia = (ip + n - 1) % n, ib = (ip + 1) % n;
  // These bounds reject most vertices before the exact edge tests. No lower x bound is needed,
  // since no vertex lies left of ip.
  const float ymin = std::fmin(Y(ia), std::fmin(Y(ip), Y(ib)));
  const float ymax = std::fmax(Y(ia), std::fmax(Y(ip), Y(ib)));
  const float xmax = X(ia) > X(ib) ? X(ia) : X(ib);
  // Side of point k against the edge u -> v, signed so that the triangle's inside is positive.
  auto cross = [&](int u, int v, int k) {
    return (static_cast<double>(X(v)) - X(u)) * (static_cast<double>(Y(k)) - Y(u)) -
           (static_cast<double>(Y(v)) - Y(u)) * (static_cast<double>(X(k)) - X(u));
  };
  // Multiplying by this sign lets the same inside tests serve clockwise and counter-clockwise
  // lists.
  const double orient = cross(ia, ip, ib) >= 0 ? 1.0 : -1.0;
  int best = -1;
  double bestD = 10000000.0;
  for (int k = 0; k < n; ++k) {
    if (k == ia || k == ip || k == ib) continue;
    if (Y(k) < ymin || Y(k) > ymax || X(k) >= xmax) continue;
    // Inside the triangle (a, p, b): strictly inside the two edges at p, on or inside a -> b.
    if (orient * cross(ia, ip, k) <= 0 || orient * cross(ip, ib, k) <= 0 || orient * cross(ib, ia, k) < 0) continue;
    const double dx = static_cast<double>(X(k)) - X(ip), dy = static_cast<double>(Y(k)) - Y(ip);
    const double d = dx * dx + dy * dy;
    // Of the vertices inside the corner triangle, the one nearest to ip becomes the other end of
    // the diagonal; on equal distances the earlier one stays.
    if (d < bestD) {
      bestD = d;
      best = k;
    }
  }
  int e0, e1;
  if (best >= 0) {
    e0 = ip < best ? ip : best;
    e1 = ip < best ? best : ip;
  } else {
    // With no vertex in the way the corner itself is cut off. For n = 5 and ip = 0 the diagonal
    // joins positions 1 and 4: first gets 1, 2, 3, 4 and second gets 4, 0, 1.
    e0 = ia < ib ? ia : ib;
    e1 = ia < ib ? ib : ia;
  }
  // The range needs e0 < e1, hence the ordering above. Both parts keep both ends of the diagonal,
  // so their sizes add up to n + 2, and the ends are never neighbours for n of 4 or more, so each
  // part is smaller than the list.
  first.assign(list.begin() + e0, list.begin() + e1 + 1);
  second.clear();
  for (int k = e1; k != e0; k = (k + 1) % n) second.push_back(list[k]);
  second.push_back(list[e0]);
}

// Appends n - 2 triangles as point numbers taken from list. After a failure tris may already hold
// some of them, so the caller has to discard the whole vector, as triangulate does.
bool triangulateList(const float* pts, const std::vector<int>& list, std::vector<int>& tris, int depth) {
  const int n = static_cast<int>(list.size());
  if (n < 3) return false;
  if (n == 3) {
    tris.insert(tris.end(), list.begin(), list.end());
    return true;
  }
  if (depth > 4096) return false;  // a split always shrinks both parts; never reached
  std::vector<int> first, second;
  triangulateSplit(pts, list, first, second);
  if (first.size() < 3 || second.size() < 3 || first.size() >= list.size() || second.size() >= list.size())
    return false;
  // Finished triangles are stored directly and only larger parts recurse. The number in each error
  // message tells which branch failed, and an inner failure is reported again at each level on the
  // way out.
  const bool t1 = first.size() == 3, t2 = second.size() == 3;
  if (t1 && t2) {
    tris.insert(tris.end(), first.begin(), first.end());
    tris.insert(tris.end(), second.begin(), second.end());
  } else if (t1) {
    tris.insert(tris.end(), first.begin(), first.end());
    if (!triangulateList(pts, second, tris, depth + 1)) {
      std::fprintf(stderr, "Error in recursive triangulate 1\n");
      return false;
    }
  } else if (t2) {
    tris.insert(tris.end(), second.begin(), second.end());
    if (!triangulateList(pts, first, tris, depth + 1)) {
      std::fprintf(stderr, "Error in recursive triangulate 2\n");
      return false;
    }
  } else {
    if (!triangulateList(pts, first, tris, depth + 1)) {
      std::fprintf(stderr, "Error in recursive triangulate 3\n");
      return false;
    }
    if (!triangulateList(pts, second, tris, depth + 1)) {
      std::fprintf(stderr, "Error in recursive triangulate 4\n");
      return false;
    }
  }
  return true;
}

}  // namespace

TriangulateResult* triangulate(int n, const float* points, const int* indexList, int mode) {
  if (n <= 2 || !points) {
    std::fprintf(stderr, "Error in TRIANGULATE: only %d verts received\n", n);
    return nullptr;
  }
  std::vector<int> list(static_cast<size_t>(n));
  // n counts the entries of indexList when there is one, and the indices in the result refer to
  // points, not to positions in that list.
  for (int i = 0; i < n; ++i) list[i] = indexList ? indexList[i] : i;
  std::vector<int> tris;
  tris.reserve(static_cast<size_t>(n - 2) * 3);
  if (!triangulateList(points, list, tris, 0)) return nullptr;
  // Each corner is written as offsets of its single floats: point 4 gives 12, 13, 14 in mode 0 and
  // only 12, 13 in other modes.
  const int per = mode == 0 ? 3 : 2;
  auto* r = static_cast<TriangulateResult*>(std::calloc(1, sizeof(TriangulateResult)));
  if (!r) return nullptr;
  r->count = static_cast<int32_t>(tris.size() / 3);
  r->indices = static_cast<int32_t*>(std::calloc(tris.size() * per + 1, sizeof(int32_t)));
  if (!r->indices) {
    std::free(r);
    return nullptr;
  }
  for (size_t k = 0; k < tris.size(); ++k)
    for (int j = 0; j < per; ++j) r->indices[k * per + j] = tris[k] * 3 + j;
  return r;
}

void triangulate_free(TriangulateResult* result) {
  if (!result) return;
  std::free(result->indices);
  std::free(result);
}

ConvexResult* convexify(int listCount, const WeilerPolyEntry* list, int pointCount, const float* points) {
  if (pointCount <= 0 || !points || !list || listCount < 0) {
    std::fprintf(stderr, "convexify(): One or more inputs are null\n");
    return nullptr;
  }
  // Room for every piece's n - 2 triangles (at least as many as any other split needs).
  long long triangles = 0;
  for (int e = 0; e < listCount; ++e) {
    const WeilerPolyEntry& pe = list[e];
    // The filling loop below skips the same short entries, so the room counted here matches what
    // is written.
    if (pe.count < 3) continue;
    // start is an offset in floats and has to fall on a whole point; divided by 3 it is a point
    // number. The sum is made in long long so that a huge count can't wrap past the check.
    if (pe.start < 0 || pe.start % 3 != 0 || pe.start / 3 + static_cast<long long>(pe.count) > pointCount) {
      std::fprintf(stderr, "convexify(): One or more inputs are null\n");
      return nullptr;
    }
    triangles += pe.count - 2;
  }
  auto* r = static_cast<ConvexResult*>(std::calloc(1, sizeof(ConvexResult)));
  if (!r) return nullptr;
  // A triangle takes 3 points of 3 floats, hence 9. A quad kept whole needs 4 points, which fits
  // in the 6 counted for its two triangles. The extra elements keep the sizes above zero when no
  // entry qualifies.
  r->list = static_cast<WeilerPolyEntry*>(std::calloc(static_cast<size_t>(triangles) + 1, sizeof(WeilerPolyEntry)));
  r->points = static_cast<float*>(std::calloc(static_cast<size_t>(triangles) * 9 + 3, sizeof(float)));
  if (!r->list || !r->points) {
    // calloc left the missing array's pointer null, so the ordinary free routine also handles a
    // half-built result.
    convexify_free(r);
    return nullptr;
  }
  for (int e = 0; e < listCount; ++e) {
    const int n = list[e].count;
    const float* p = points + list[e].start;
    if (n < 3) continue;
    if (n == 3) {
      const int idx[3] = {0, 1, 2};
      appendShape(r, p, idx, 3);
    } else if (n == 4) {
      int reflex = -1;
      for (int i = 0; i < 4 && reflex < 0; ++i) {
        const float* a = p + i * 3;
        const float* b = p + ((i + 1) % 4) * 3;
        const float* c = p + ((i + 2) % 4) * 3;
        // Positive means a clockwise turn at b, which is the reflex corner of a counter-clockwise
        // quad. For (0,0), (1,0), (1,1) it is 1 * 0 - 1 * 1 = -1, a convex corner. Collinear
        // points give 0 and count as convex.
        const float v = (c[0] - a[0]) * (b[1] - a[1]) - (b[0] - a[0]) * (c[1] - a[1]);
        if (v > 0) reflex = (i + 1) % 4;
      }
      if (reflex < 0) {
        const int idx[4] = {0, 1, 2, 3};
        appendShape(r, p, idx, 4);
      } else if (reflex == 1 || reflex == 3) {
        // The diagonal has to start at the reflex corner to stay inside the quad: corners 1 and 3
        // are split along 1-3, corners 0 and 2 along 0-2. Both triangles keep the quad's winding.
        const int t1[3] = {0, 1, 3}, t2[3] = {1, 2, 3};
        appendShape(r, p, t1, 3);
        appendShape(r, p, t2, 3);
      } else {
        const int t1[3] = {0, 1, 2}, t2[3] = {0, 2, 3};
        appendShape(r, p, t1, 3);
        appendShape(r, p, t2, 3);
      }
    } else {
      TriangulateResult* t = triangulate(n, p, nullptr, 0);
      if (!t) {
        convexify_free(r);
        return nullptr;
      }
      for (int k = 0; k < t->count; ++k) {
        // Mode 0 gives 9 offsets per triangle, and those at 0, 3 and 6 are the x offsets of its
        // corners. Dividing by 3 turns them back into point numbers relative to p, so 12 becomes
        // point 4.
        const int idx[3] = {t->indices[k * 9] / 3, t->indices[k * 9 + 3] / 3, t->indices[k * 9 + 6] / 3};
        appendShape(r, p, idx, 3);
      }
      triangulate_free(t);
    }
  }
  return r;
}

void convexify_free(ConvexResult* result) {
  if (!result) return;
  std::free(result->list);
  std::free(result->points);
  std::free(result);
}

void qgeo_reverse_points(int n, float* points) {
  if (!points) return;
  // Point 0 keeps its place and only the rest is reversed: 0, 1, 2, 3 becomes 0, 3, 2, 1.
  for (int i = 1, j = n - 1; i < j; ++i, --j)
    for (int c = 0; c < 3; ++c) {
      const float t = points[i * 3 + c];
      points[i * 3 + c] = points[j * 3 + c];
      points[j * 3 + c] = t;
    }
}

int qgeo_make_ccw(int n, float* points, int fix) {
  if (!points || n < 3) return 0;
  const float* p = points;
  // This measures the turn at point 1 alone. It settles the winding of a triangle; for more points
  // the answer relies on that corner being convex.
  const float v = (p[3] - p[0]) * (p[7] - p[4]) - (p[4] - p[1]) * (p[6] - p[3]);
  if (v > 0) return 1;
  if (!fix) return 0;
  qgeo_reverse_points(n, points);
  return 1;
}

// ---- one hole ---------------------------------------------------------------------------

namespace {

// An edge between vertices a and b, where uses is the number of triangles that may still be built
// on it: 1 for an edge of either outline, 2 for a bridge, 0 once spent. Spent edges stay in the
// table so that indices to them remain valid.
struct HoleEdge {
  int a, b, uses;
};

// Closed segments p0-p1 and q0-q1 meet anywhere (touching and collinear overlap included).
bool segmentsMeet(const float* p0, const float* p1, const float* q0, const float* q1) {
  auto orient = [](const float* a, const float* b, const float* c) {
    const double v = (static_cast<double>(b[0]) - a[0]) * (static_cast<double>(c[1]) - a[1]) -
                     (static_cast<double>(b[1]) - a[1]) * (static_cast<double>(c[0]) - a[0]);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
  };
  // Tests only the bounding box, which is enough because it is asked only about points already
  // found collinear with the segment.
  auto onSeg = [](const float* a, const float* b, const float* c) {
    return std::fmin(a[0], b[0]) <= c[0] && c[0] <= std::fmax(a[0], b[0]) && std::fmin(a[1], b[1]) <= c[1] &&
           c[1] <= std::fmax(a[1], b[1]);
  };
  const int o1 = orient(p0, p1, q0), o2 = orient(p0, p1, q1), o3 = orient(q0, q1, p0), o4 = orient(q0, q1, p1);
  if (o1 != o2 && o3 != o4 && o1 * o2 <= 0 && o3 * o4 <= 0) {
    if (o1 != 0 || o2 != 0) return true;
  }
  // These collinear cases also serve a segment of no length: the bridge search passes one vertex
  // as both q0 and q1 to ask whether it lies on the bridge.
  if (o1 == 0 && onSeg(p0, p1, q0)) return true;
  if (o2 == 0 && onSeg(p0, p1, q1)) return true;
  if (o3 == 0 && onSeg(q0, q1, p0)) return true;
  if (o4 == 0 && onSeg(q0, q1, p1)) return true;
  return false;
}

// The edge table with a lookup of the edge between two vertices (at most one each).
struct EdgeTable {
  std::vector<HoleEdge> edges;
  std::unordered_map<uint64_t, int> index;
  static uint64_t key(int a, int b) {
    // The smaller vertex goes into the high half, so (2, 5) and (5, 2) give the same key. Vertex
    // numbers must not be negative.
    return a < b ? (static_cast<uint64_t>(a) << 32 | static_cast<uint32_t>(b))
                 : (static_cast<uint64_t>(b) << 32 | static_cast<uint32_t>(a));
  }
  void add(int a, int b, int uses) {
    index[key(a, b)] = static_cast<int>(edges.size());
    // push_back may move the table, so no reference to an edge may be held across a call to add.
    edges.push_back({a, b, uses});
  }
  // The edge between a and b with uses left, else -1.
  int live(int a, int b) const {
    const auto it = index.find(key(a, b));
    return it != index.end() && edges[it->second].uses > 0 ? it->second : -1;
  }
};

// The point lies inside or on the triangle (a, b, c) of either orientation.
bool inTriangle(const float* a, const float* b, const float* c, const float* p) {
  auto side = [](const float* u, const float* v, const float* q) {
    return (static_cast<double>(v[0]) - u[0]) * (static_cast<double>(q[1]) - u[1]) -
           (static_cast<double>(v[1]) - u[1]) * (static_cast<double>(q[0]) - u[0]);
  };
  const double s1 = side(a, b, p), s2 = side(b, c, p), s3 = side(c, a, p);
  // A zero counts for either side, which is what makes points on an edge or corner belong to the
  // triangle.
  return (s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0);
}

}  // namespace

HoleTriangulation* qgeo_triangulate_hole(int n, const float* polygon, int m, float* hole) {
  if (n < 3 || m < 3 || !polygon || !hole) {
    Q_REPORT(0x400, "Hole triangulation needs a polygon and a hole of 3 or more points (%d, %d)", n, m);
    return nullptr;
  }
  // Vertices are numbered through both outlines: 0 to n - 1 are the polygon's, n to n + m - 1 the
  // hole's.
  const int total = n + m;
  std::vector<float> pts(static_cast<size_t>(total) * 3);
  std::memcpy(pts.data(), polygon, sizeof(float) * 3 * n);
  std::memcpy(pts.data() + 3 * n, hole, sizeof(float) * 3 * m);

  // Newell's plane of the polygon; the length by the bit-pattern square root.
  float nx = 0, ny = 0, nz = 0, sx = 0, sy = 0, sz = 0;
  for (int i = 0; i < n; ++i) {
    const float* a = polygon + i * 3;
    const float* b = polygon + ((i + 1) % n) * 3;
    nx += (a[2] + b[2]) * (a[1] - b[1]);
    ny += (a[0] + b[0]) * (a[2] - b[2]);
    nz += (a[0] - b[0]) * (a[1] + b[1]);
    sx += a[0];
    sy += a[1];
    sz += a[2];
  }
  const float len2 = nx * nx + ny * ny + nz * nz;
  // Halving the bit pattern halves the exponent, and the constant puts back the lost half of its
  // bias. A squared length of 4 gives exactly 2, but 2 gives 1.5, so the length is approximate.
  // The hole heights don't suffer, because ux, uy, uz and offset share the divisor and it cancels
  // out.
  const float len = std::bit_cast<float>((std::bit_cast<uint32_t>(len2) >> 1) + 0x1fc00000u);
  // The heights below divide by uz, so a plane standing on edge can't be used. The negated
  // comparison also catches a NaN length.
  if (!(len > 0) || !std::isfinite(len) || std::fabs(nz / len) < 1e-6f) {
    Q_REPORT(0x400, "Hole triangulation refused: the polygon's plane is vertical or degenerate");
    return nullptr;
  }
  const float ux = nx / len, uy = ny / len, uz = nz / len;
  // The plane is placed through the mean of the polygon's points, which spreads the error when
  // they aren't quite flat.
  const float offset = -(nx * sx + ny * sy + nz * sz) / (len * static_cast<float>(n));
  for (int k = 0; k < m; ++k) {
    float* h = &pts[(n + k) * 3];
    h[2] = -(ux * h[0] + uy * h[1] + offset) / uz;
    // The caller's hole is changed too: x and y stay, the height moves onto the plane. clipModel
    // relies on this to give the outline its new heights.
    hole[k * 3 + 2] = h[2];
  }

  EdgeTable table;
  std::vector<HoleEdge>& edges = table.edges;
  // The closing edge of each outline is added apart from its loop. Outline edges get one use
  // because only one side of them is to be filled.
  table.add(0, n - 1, 1);
  for (int i = 0; i + 1 < n; ++i) table.add(i, i + 1, 1);
  table.add(n, n + m - 1, 1);
  for (int i = 0; i + 1 < m; ++i) table.add(n + i, n + i + 1, 1);
  const float* P = pts.data();
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < m; ++k) {
      const int a = j, b = n + k;
      if (table.live(a, b) >= 0) continue;
      bool blocked = false;
      const float bx0 = std::fmin(P[a * 3], P[b * 3]), bx1 = std::fmax(P[a * 3], P[b * 3]);
      const float by0 = std::fmin(P[a * 3 + 1], P[b * 3 + 1]), by1 = std::fmax(P[a * 3 + 1], P[b * 3 + 1]);
      // The table already holds the bridges accepted so far, so a new one can't cross them either.
      // Which bridges are found therefore depends on the order of j and k.
      for (const HoleEdge& e : edges) {
        // Edges that share an end with the bridge always touch it there and must not count as
        // crossings.
        if (e.a == a || e.a == b || e.b == a || e.b == b) continue;
        const float* u = P + e.a * 3;
        const float* v = P + e.b * 3;
        if (std::fmax(u[0], v[0]) < bx0 || std::fmin(u[0], v[0]) > bx1 || std::fmax(u[1], v[1]) < by0 ||
            std::fmin(u[1], v[1]) > by1)
          continue;
        if (segmentsMeet(P + a * 3, P + b * 3, P + e.a * 3, P + e.b * 3)) {
          blocked = true;
          break;
        }
      }
      // A bridge that passes through another vertex is no bridge either.
      for (int v = 0; v < total && !blocked; ++v) {
        const float* q = P + v * 3;
        if (v == a || v == b || q[0] < bx0 || q[0] > bx1 || q[1] < by0 || q[1] > by1) continue;
        if (segmentsMeet(P + a * 3, P + b * 3, q, q)) blocked = true;
      }
      // A bridge has a triangle on each side, hence two uses.
      if (!blocked) table.add(a, b, 2);
    }

  std::vector<int> tris;
  for (int i = 0; i < total; ++i) {
    std::vector<int> mine;
    // The list holds the edges live at this moment. Triangles found below spend uses, so each pair
    // is checked again before it is taken.
    for (size_t e = 0; e < edges.size(); ++e)
      if (edges[e].uses > 0 && (edges[e].a == i || edges[e].b == i)) mine.push_back(static_cast<int>(e));
    for (size_t x = 0; x < mine.size(); ++x)
      for (size_t y = 0; y < mine.size(); ++y) {
        if (x == y) continue;
        HoleEdge& e1 = edges[mine[x]];
        HoleEdge& e2 = edges[mine[y]];
        if (e1.uses <= 0 || e2.uses <= 0) continue;
        const int b = e1.a == i ? e1.b : e1.a;
        const int c = e2.a == i ? e2.b : e2.a;
        // Three different vertices add up to 3 only as 0, 1 and 2. For a three-point polygon that
        // is the polygon itself, which would cover the hole.
        if (b + c + i == 3) continue;
        const int e3 = table.live(b, c);
        if (e3 < 0) continue;
        // A triangle with another vertex inside or on it would cover the hole or a neighbour.
        bool covers = false;
        for (int v = 0; v < total && !covers; ++v)
          if (v != b && v != c && v != i && inTriangle(P + b * 3, P + c * 3, P + i * 3, P + v * 3)) covers = true;
        if (covers) continue;
        tris.push_back(b);
        tris.push_back(c);
        tris.push_back(i);
        // Bridges join the polygon to the hole only, so a triangle using them has two corners on
        // one outline and spends that outline edge's single use. The same triangle can't be taken
        // again when the pair comes up in the other order.
        e1.uses--;
        e2.uses--;
        edges[e3].uses--;
      }
  }

  auto* r = static_cast<HoleTriangulation*>(std::calloc(1, sizeof(HoleTriangulation)));
  if (!r) return nullptr;
  // A fully filled ring has n + m triangles, one on each outline edge: 7 for a square with a
  // triangular hole. A smaller number is still returned as a result, so the caller has to compare
  // the count, as clipModel does.
  r->count = static_cast<int32_t>(tris.size() / 3);
  r->points = static_cast<float*>(std::calloc(tris.size() * 3 + 3, sizeof(float)));
  if (!r->points) {
    std::free(r);
    return nullptr;
  }
  // Each triangle becomes 9 floats of its own with no shared points. Its winding follows the
  // search order, so a caller that needs one direction must set it with qgeo_make_ccw.
  for (size_t k = 0; k < tris.size(); ++k) std::memcpy(&r->points[k * 3], &pts[tris[k] * 3], 3 * sizeof(float));
  return r;
}

void qgeo_triangulate_hole_free(HoleTriangulation* result) {
  if (!result) return;
  std::free(result->points);
  std::free(result);
}
