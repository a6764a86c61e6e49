// Collision tests against model polygons: vertical lines (ground following), segments (sight
// lines, shots) and several of each at once, segments against a node's box, and the x, z
// point-in-polygon test of the camera footprint. Each model remembers the polygon it was hit
// on last and tries that one first, so repeated queries against the same ground usually end
// after one polygon. A model of many polygons (a ground patch) also gets a grid over its x, z
// extent, so that a query with a box walks only the polygons near it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qClass.h"
#include "qModLocal.h"

namespace {

constexpr float kEdgeTolerance = 0.0001f;
constexpr int kMaxPrepared = 64;
constexpr int kMaxPolyVerts = 64;  // a stored polygon has at most 48 vertices

struct CollideState {
  qVec3 work[Q_MODEL_MAX_VERTS];  // the model's vertices when morphed or transformed
  const qVec3* verts = nullptr;   // the vertices under test: work, or the model's own array
  int workCount = 0;
  qVec3 poly[kMaxPolyVerts];  // the polygon or triangle under test
  qVec2 polyUV[kMaxPolyVerts];
  int prepared = 0;  // points of the prepared x, z polygon
  qVec3 points[kMaxPrepared];
  qVec3 normals[kMaxPrepared];
};
CollideState gCol;

// The model's vertex positions to test against: morphed when the model says so, then
// transformed by the stack top when asked. A model that is neither (a ground patch placed at
// the identity, the usual case) is read where it lies instead of being copied on every query.
void loadVertices(const Model3D* m, bool transform) {
  int n = m->vertexCount;
  if (n > Q_MODEL_MAX_VERTS) n = Q_MODEL_MAX_VERTS;
  if (n < 0 || !m->vertices) n = 0;
  gCol.workCount = n;
  const bool morph = (m->flags & QMODEL_MORPH) && m->morphWeight != 0 && m->morphCount != 0 && m->morph;
  const bool moved = transform && !qMatTopIsIdentity();
  if (!morph && !moved) {
    gCol.verts = m->vertices;
    return;
  }
  std::memcpy(gCol.work, m->vertices, sizeof(qVec3) * n);
  if (morph) {
    const int k = m->morphCount < n ? m->morphCount : n;
    qVecArrayAddScaled(gCol.work, gCol.work, m->morph, k, m->morphWeight);
  }
  if (moved) qMatTransformPoints(gCol.work, n);
  gCol.verts = gCol.work;
}

// One shape to test: a whole convex polygon, or one triangle of a strip.
struct Shape {
  const ModelPolygon* poly;
  int n;
  int index[3];  // the polygon's vertex slots of a strip triangle
  bool strip;
};

// Fills gCol.poly (and the texture coordinates) with the shape's vertices; false when an index
// lies outside the model's vertices.
bool loadShape(const Shape& s, bool uv) {
  for (int i = 0; i < s.n; ++i) {
    const int slot = s.strip ? s.index[i] : i;
    const int v = s.poly->vertices[slot];
    if (v < 0 || v >= gCol.workCount) return false;
    gCol.poly[i] = gCol.verts[v];
    if (uv) gCol.polyUV[i] = s.poly->texCoords ? s.poly->texCoords[slot] : qVec2{0, 0};
  }
  return true;
}

// Calls fn(shape) for the polygon, or for each triangle of a strip, until fn returns true;
// true when it did.
template <typename Fn>
bool forEachShape(const ModelPolygon* p, Fn fn) {
  int n = static_cast<int>(p->word & QPOLY_COUNT_MASK);
  if (n < 3 || !p->vertices) return false;
  if (n > kMaxPolyVerts) n = kMaxPolyVerts;
  if (!(p->word & QPOLY_STRIP)) return fn(Shape{p, n, {0, 0, 0}, false});
  for (int k = 0; k + 2 < n; ++k) {
    if (fn(Shape{p, 3, {k, (k + 1) | 1, (k + 2) & ~1}, true})) return true;
  }
  return false;
}

// Calls fn(index) for the cached polygon first, then every other polygon in order, until fn
// returns true; the polygon it stopped at, or -1.
template <typename Fn>
int forEachPolygon(const Model3D* m, Fn fn) {
  const int count = m->polygonCount;
  const int cached = (m->hitCache >= 0 && m->hitCache < count) ? m->hitCache : 0;
  if (fn(cached)) return cached;
  for (int i = 0; i < count; ++i)
    if (i != cached && fn(i)) return i;
  return -1;
}

// The box around the segments to test, widened by a margin over the polygon test's edge
// tolerance and the rounding of the hit point.
struct SegmentBox {
  qVec3 min{}, max{};
  bool any = false;
  void add(const qVec3& a, const qVec3& b) {
    if (!any) min = max = a, any = true;
    for (const qVec3* p : {&a, &b}) {
      min = {std::fmin(min.x, p->x), std::fmin(min.y, p->y), std::fmin(min.z, p->z)};
      max = {std::fmax(max.x, p->x), std::fmax(max.y, p->y), std::fmax(max.z, p->z)};
    }
  }
  void widen() {
    constexpr float kMargin = 0.01f;
    min = {min.x - kMargin, min.y - kMargin, min.z - kMargin};
    max = {max.x + kMargin, max.y + kMargin, max.z + kMargin};
  }
};

// ---- the polygon grid -------------------------------------------------------------------------

// The polygons of a model sorted into cells of its x, z extent by their boxes. A query whose
// box is known walks the polygons of the cells its box meets, in the model's order: a polygon
// whose box lies beside the query's in x or z has every vertex beyond one face of it, so each
// of its shapes fails shapeOutside and takes no hit; leaving it out changes nothing.
//
// The grid is used only while the model still holds what it was made from: the same arrays
// and counts, the same shape stamp (renewed by whatever makes or changes the polygons' vertex
// lists in place) and the same vertex positions, compared with a copy (vertices are moved in
// place, by the zone transform for one). A model changed in any of these gets a new grid, or
// is walked whole.
struct PolygonGrid {
  // What it was made from.
  const qVec3* vertices = nullptr;
  int vertexCount = 0;  // the model's count (the tests read at most Q_MODEL_MAX_VERTS)
  const ModelPolygon* polygons = nullptr;
  int polygonCount = 0;
  uint32_t shapeStamp = 0;
  std::vector<qVec3> positions;  // the vertices the tests read
  // The cells: cellsX x cellsZ of size 1 / scale from origin; cells at the edges reach on
  // without end, so every x, z falls in one.
  float originX = 0, originZ = 0, scaleX = 0, scaleZ = 0;
  int cellsX = 1, cellsZ = 1;
  std::vector<int32_t> cellStart;  // cell c's polygons are cellPolygons[cellStart[c] .. cellStart[c + 1])
  std::vector<int32_t> cellPolygons;
  std::vector<uint64_t> always;  // polygons with no box (a vertex not a number): in every walk
  std::vector<uint64_t> picked;  // a walk's polygons, one bit each
  int rebuilds = 0;              // times the model was found changed
};

// Models with fewer polygons are walked whole; a model found changed this often is walked whole
// from then on (it changes all the time).
constexpr int kGridMinPolygons = 24;
constexpr int kGridMaxRebuilds = 4;
constexpr size_t kGridMaxModels = 512;

struct GridCache {
  std::unordered_map<const Model3D*, std::unique_ptr<PolygonGrid>> grids;
  bool on = true;
};
GridCache gGrid;

// The slots of polygon p that its shapes read: the first min(n, kMaxPolyVerts); none when it
// has no shape.
int shapeSlots(const ModelPolygon* p) {
  const int n = static_cast<int>(p->word & QPOLY_COUNT_MASK);
  if (n < 3 || !p->vertices) return 0;
  return n > kMaxPolyVerts ? kMaxPolyVerts : n;
}

// Whether the model still holds what the grid was made from.
bool gridCurrent(const PolygonGrid& g, const Model3D* m, int workCount) {
  return g.shapeStamp == m->shapeStamp && g.vertices == m->vertices && g.vertexCount == m->vertexCount &&
         g.polygons == m->polygons && g.polygonCount == m->polygonCount &&
         (workCount == 0 || std::memcmp(g.positions.data(), m->vertices, sizeof(qVec3) * workCount) == 0);
}

// The cell of x along an axis of `cells` cells from origin, 1 / scale wide; never decreasing
// in x.
inline int cellOf(float x, float origin, float scale, int cells) {
  const float c = (x - origin) * scale;
  if (!(c >= 1.0f)) return 0;
  if (c >= static_cast<float>(cells - 1)) return cells - 1;
  return static_cast<int>(c);
}

void buildGrid(PolygonGrid& g, const Model3D* m, int workCount) {
  const int count = m->polygonCount;
  g.vertices = m->vertices;
  g.vertexCount = m->vertexCount;
  g.polygons = m->polygons;
  g.polygonCount = count;
  g.shapeStamp = m->shapeStamp;
  g.positions.assign(m->vertices, m->vertices + workCount);
  // Each polygon's box over the vertices its shapes read (an index outside the vertices fails
  // every test of its shape and adds nothing).
  struct Box {
    float x0, z0, x1, z1;
  };
  std::vector<Box> boxes(count);
  std::vector<uint8_t> placed(count, 0);  // 0 no vertex, 1 a box, 2 in every walk
  float minX = HUGE_VALF, minZ = HUGE_VALF, maxX = -HUGE_VALF, maxZ = -HUGE_VALF;
  for (int i = 0; i < count; ++i) {
    const ModelPolygon* p = &m->polygons[i];
    const int n = shapeSlots(p);
    Box b{HUGE_VALF, HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
    for (int k = 0; k < n; ++k) {
      const int v = p->vertices[k];
      if (v < 0 || v >= workCount) continue;
      const qVec3& q = m->vertices[v];
      if (std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z)) placed[i] = 2;
      if (placed[i] == 2) continue;
      placed[i] = 1;
      b = {std::min(b.x0, q.x), std::min(b.z0, q.z), std::max(b.x1, q.x), std::max(b.z1, q.z)};
    }
    boxes[i] = b;
    if (placed[i] != 1) continue;
    // The extent from finite coordinates only (an infinite one still has its box).
    for (float x : {b.x0, b.x1})
      if (std::isfinite(x)) minX = std::min(minX, x), maxX = std::max(maxX, x);
    for (float z : {b.z0, b.z1})
      if (std::isfinite(z)) minZ = std::min(minZ, z), maxZ = std::max(maxZ, z);
  }
  // About two polygons a cell along each axis of a square grid.
  int side = static_cast<int>(std::sqrt(static_cast<float>(count) * 0.5f));
  side = std::clamp(side, 1, 64);
  g.cellsX = g.cellsZ = side;
  g.originX = minX <= maxX ? minX : 0.0f;
  g.originZ = minZ <= maxZ ? minZ : 0.0f;
  const float spanX = minX < maxX ? maxX - minX : 0.0f, spanZ = minZ < maxZ ? maxZ - minZ : 0.0f;
  g.scaleX = spanX > 0 && std::isfinite(spanX) ? static_cast<float>(side) / spanX : 0.0f;
  g.scaleZ = spanZ > 0 && std::isfinite(spanZ) ? static_cast<float>(side) / spanZ : 0.0f;
  const size_t words = (static_cast<size_t>(count) + 63) / 64;
  g.always.assign(words, 0);
  g.picked.assign(words, 0);
  const size_t cells = static_cast<size_t>(g.cellsX) * g.cellsZ;
  g.cellStart.assign(cells + 1, 0);
  // Two passes over the boxes: the cells' sizes, then their polygons in the model's order.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<int32_t> fill;
    if (pass == 1) {
      for (size_t c = 0; c < cells; ++c) g.cellStart[c + 1] += g.cellStart[c];
      g.cellPolygons.resize(static_cast<size_t>(g.cellStart[cells]));
      fill.assign(g.cellStart.begin(), g.cellStart.end() - 1);
    }
    for (int i = 0; i < count; ++i) {
      if (placed[i] == 2 && pass == 0) g.always[i >> 6] |= uint64_t{1} << (i & 63);
      if (placed[i] != 1) continue;
      const Box& b = boxes[i];
      const int cx0 = cellOf(b.x0, g.originX, g.scaleX, g.cellsX), cx1 = cellOf(b.x1, g.originX, g.scaleX, g.cellsX);
      const int cz0 = cellOf(b.z0, g.originZ, g.scaleZ, g.cellsZ), cz1 = cellOf(b.z1, g.originZ, g.scaleZ, g.cellsZ);
      for (int cz = cz0; cz <= cz1; ++cz)
        for (int cx = cx0; cx <= cx1; ++cx) {
          const size_t c = static_cast<size_t>(cz) * g.cellsX + cx;
          if (pass == 0)
            ++g.cellStart[c + 1];
          else
            g.cellPolygons[static_cast<size_t>(fill[c]++)] = i;
        }
    }
  }
}

// The model's grid, made or made again when the model changed; null when the model is walked
// whole (few polygons, vertices morphed or moved for the test, a model that keeps changing).
PolygonGrid* gridFor(const Model3D* m) {
  if (!gGrid.on || m->polygonCount < kGridMinPolygons || gCol.verts != m->vertices) return nullptr;
  auto it = gGrid.grids.find(m);
  if (it == gGrid.grids.end()) {
    if (gGrid.grids.size() >= kGridMaxModels) gGrid.grids.clear();
    it = gGrid.grids.emplace(m, std::make_unique<PolygonGrid>()).first;
    buildGrid(*it->second, m, gCol.workCount);
    return it->second.get();
  }
  PolygonGrid& g = *it->second;
  if (g.rebuilds > kGridMaxRebuilds) return nullptr;
  if (!gridCurrent(g, m, gCol.workCount)) {
    if (++g.rebuilds > kGridMaxRebuilds) {
      // Let go of its copies; the record stays to say the model is walked whole.
      const int rebuilds = g.rebuilds;
      g = PolygonGrid{};
      g.rebuilds = rebuilds;
      return nullptr;
    }
    buildGrid(g, m, gCol.workCount);
  }
  return &g;
}

// forEachPolygon for a query inside the box: the polygons of the grid's cells that the box's
// x, z extent meets, with the cached polygon first as always. Without a grid, or for a box
// that is not a number, every polygon.
template <typename Fn>
int forEachPolygonNear(const Model3D* m, const SegmentBox& box, Fn fn) {
  PolygonGrid* g = gridFor(m);
  if (!g || std::isnan(box.min.x) || std::isnan(box.min.z) || std::isnan(box.max.x) || std::isnan(box.max.z))
    return forEachPolygon(m, fn);
  const int count = m->polygonCount;
  const int cached = (m->hitCache >= 0 && m->hitCache < count) ? m->hitCache : 0;
  if (fn(cached)) return cached;
  std::copy(g->always.begin(), g->always.end(), g->picked.begin());
  const int cx0 = cellOf(box.min.x, g->originX, g->scaleX, g->cellsX);
  const int cx1 = cellOf(box.max.x, g->originX, g->scaleX, g->cellsX);
  const int cz0 = cellOf(box.min.z, g->originZ, g->scaleZ, g->cellsZ);
  const int cz1 = cellOf(box.max.z, g->originZ, g->scaleZ, g->cellsZ);
  uint64_t* picked = g->picked.data();
  for (int cz = cz0; cz <= cz1; ++cz)
    for (int cx = cx0; cx <= cx1; ++cx) {
      const size_t c = static_cast<size_t>(cz) * g->cellsX + cx;
      for (int32_t k = g->cellStart[c]; k < g->cellStart[c + 1]; ++k) {
        const int i = g->cellPolygons[static_cast<size_t>(k)];
        picked[i >> 6] |= uint64_t{1} << (i & 63);
      }
    }
  picked[cached >> 6] &= ~(uint64_t{1} << (cached & 63));
  const size_t words = g->picked.size();
  for (size_t w = 0; w < words; ++w)
    for (uint64_t bits = picked[w]; bits; bits &= bits - 1) {
      const int i = static_cast<int>(w * 64) + std::countr_zero(bits);
      if (fn(i)) return i;
    }
  return -1;
}

// The edge rule of the vertical tests: q inside when it lies right of (or within the tolerance
// over) every edge in x, z.
bool insideXZ(const qVec3* v, int n, float x, float z) {
  for (int i = 0; i < n; ++i) {
    const qVec3& a = v[i];
    const qVec3& b = v[i + 1 == n ? 0 : i + 1];
    if ((b.x - a.x) * (z - a.z) - (b.z - a.z) * (x - a.x) >= kEdgeTolerance) return false;
  }
  return true;
}

// The plane height at x, z of the plane through v0 with unit normal n.
float planeHeight(const qVec3& v0, const qVec3& n, float x, float z) {
  if (n.y == 0) return v0.y;
  return v0.y - (n.x * (x - v0.x) + n.z * (z - v0.z)) / n.y;
}

qVec3 sub(const qVec3& a, const qVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const qVec3& a, const qVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
qVec3 cross(const qVec3& a, const qVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The plane normal segmentPolygon works with: computed once per polygon when several segments
// are tested against it.
inline qVec3 polygonNormal(const qVec3& v0, const qVec3& v1, const qVec3& v2) {
  return cross(sub(v1, v0), sub(v2, v0));
}
inline qVec3 polygonNormal(const qVec3* v) { return polygonNormal(v[0], v[1], v[2]); }

// The start of segmentPolygon's test: whether the segment p0 -> p1 crosses the plane through v0
// with the normal N (from behind only when one-sided).
bool crossesPlane(const qVec3& p0, const qVec3& p1, const qVec3& v0, const qVec3& N, bool twoSided) {
  const float d1 = dot(sub(p1, v0), N);
  if (d1 >= 0 && !twoSided) return false;
  const float d0 = dot(sub(p0, v0), N);
  return std::signbit(d0) != std::signbit(d1);
}

// Whether every vertex of the shape lies beyond one face of the box, so that no segment inside
// it can meet the shape: most shapes of a ground patch lie far from a query's segments, and
// this is cheaper than their planes. False when an index lies outside the model's vertices
// (the tests after it reject the shape).
bool shapeOutside(const Shape& s, const SegmentBox& box) {
  // One bit per face of the box: kept while every vertex so far lies beyond that face, so the
  // walk ends at the first vertex that leaves no face (a shape near the box).
  unsigned beyond = 0x3f;
#if defined(__SSE2__)
  // Bits 0..2: below the box in x, y, z; bits 3..5: above it. The fourth lanes compare 0
  // with 0 and set nothing; a coordinate that is not a number is neither below nor above.
  const __m128 low = _mm_setr_ps(box.min.x, box.min.y, box.min.z, 0.0f);
  const __m128 high = _mm_setr_ps(box.max.x, box.max.y, box.max.z, 0.0f);
#endif
  for (int i = 0; i < s.n; ++i) {
    const int k = s.poly->vertices[s.strip ? s.index[i] : i];
    if (k < 0 || k >= gCol.workCount) return false;
    const qVec3& v = gCol.verts[k];
#if defined(__SSE2__)
    double x_y;  // x and y side by side
    std::memcpy(&x_y, &v.x, sizeof x_y);
    const __m128 xy = _mm_castpd_ps(_mm_set_sd(x_y));
    const __m128 p = _mm_movelh_ps(xy, _mm_load_ss(&v.z));
    beyond &=
        static_cast<unsigned>(_mm_movemask_ps(_mm_cmplt_ps(p, low)) | _mm_movemask_ps(_mm_cmpgt_ps(p, high)) << 3);
#else
    beyond &= static_cast<unsigned>(v.x < box.min.x) | static_cast<unsigned>(v.y < box.min.y) << 1 |
              static_cast<unsigned>(v.z < box.min.z) << 2 | static_cast<unsigned>(v.x > box.max.x) << 3 |
              static_cast<unsigned>(v.y > box.max.y) << 4 | static_cast<unsigned>(v.z > box.max.z) << 5;
#endif
    if (!beyond) return false;
  }
  return true;
}

// The shape's first three vertices where they lie, and the normal segmentPolygon takes from
// them; false when one of their indices lies outside the model's vertices.
bool shapePlane(const Shape& s, const qVec3** v0, qVec3* N) {
  const qVec3* v[3];
  for (int i = 0; i < 3; ++i) {
    const int slot = s.strip ? s.index[i] : i;
    const int k = s.poly->vertices[slot];
    if (k < 0 || k >= gCol.workCount) return false;
    v[i] = &gCol.verts[k];
  }
  *v0 = v[0];
  *N = polygonNormal(*v[0], *v[1], *v[2]);
  return true;
}

// The segment against the convex polygon v[0..n) with the plane normal N: the hit point and
// the plane's unnormalised normal, and the 2-D projection axes used for the texture coordinates.
bool segmentPolygon(const qVec3& p0, const qVec3& p1, const qVec3* v, const qVec3& N, int n, bool twoSided,
                    qVec3* point, qVec3* normal) {
  const float d1 = dot(sub(p1, v[0]), N);
  if (d1 >= 0 && !twoSided) return false;
  const float d0 = dot(sub(p0, v[0]), N);
  if (std::signbit(d0) == std::signbit(d1)) return false;
  const float t = d0 / (d0 - d1);
  const qVec3 hit{p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y), p0.z + t * (p1.z - p0.z)};
  // Project along the normal's largest component onto the other two axes.
  const float ax = std::fabs(N.x), ay = std::fabs(N.y), az = std::fabs(N.z);
  int u, w;
  float sign;
  if (ax >= ay && ax >= az) {
    u = 1, w = 2, sign = N.x;
  } else if (ay >= az) {
    u = 2, w = 0, sign = N.y;
  } else {
    u = 0, w = 1, sign = N.z;
  }
  const float flip = sign < 0 ? -1.0f : 1.0f;
  auto c = [](const qVec3& p, int axis) { return axis == 0 ? p.x : (axis == 1 ? p.y : p.z); };
  const float hu = c(hit, u), hw = c(hit, w);
  for (int i = 0; i < n; ++i) {
    const qVec3& a = v[i];
    const qVec3& b = v[i + 1 == n ? 0 : i + 1];
    const float e = ((c(b, u) - c(a, u)) * (hw - c(a, w)) - (c(b, w) - c(a, w)) * (hu - c(a, u))) * flip;
    if (e <= -kEdgeTolerance) return false;
  }
  *point = hit;
  *normal = N;
  return true;
}

bool segmentPolygon(const qVec3& p0, const qVec3& p1, const qVec3* v, int n, bool twoSided, qVec3* point,
                    qVec3* normal) {
  return segmentPolygon(p0, p1, v, polygonNormal(v), n, twoSided, point, normal);
}

// The texture coordinates at a point of the plane of the first three vertices, interpolated
// linearly from theirs.
void planeUV(const qVec3& p, const qVec3* v, const qVec2* uv, const qVec3& N, float* u, float* w) {
  const float ax = std::fabs(N.x), ay = std::fabs(N.y), az = std::fabs(N.z);
  auto proj = [&](const qVec3& q, float* a, float* b) {
    if (ax >= ay && ax >= az) {
      *a = q.y, *b = q.z;
    } else if (ay >= az) {
      *a = q.z, *b = q.x;
    } else {
      *a = q.x, *b = q.y;
    }
  };
  float x0, y0, x1, y1, x2, y2, px, py;
  proj(v[0], &x0, &y0);
  proj(v[1], &x1, &y1);
  proj(v[2], &x2, &y2);
  proj(p, &px, &py);
  const float det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
  float s = 0, t = 0;
  if (det != 0) {
    s = ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) / det;
    t = ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) / det;
  }
  *u = uv[0].x + s * (uv[1].x - uv[0].x) + t * (uv[2].x - uv[0].x);
  *w = uv[0].y + s * (uv[1].y - uv[0].y) + t * (uv[2].y - uv[0].y);
}

void unitNormal(qVec3* n) {
  const float len = std::sqrt(dot(*n, *n));
  if (len > 0) *n = {n->x / len, n->y / len, n->z / len};
}

uint32_t attributeWord(const ModelPolygon* p) {
  uint32_t w;
  std::memcpy(&w, &p->zone, 4);
  return w;
}

gw_di_hit* nextHit(gw_di_result* r) { return r->count < GW_DI_MAX_HITS ? &r->hits[r->count] : nullptr; }

// The box faces, one-sided and facing out, in the order they are tried.
constexpr int kBoxFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6}, {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};

}  // namespace

void modCollideReset() {
  gCol.prepared = 0;
  gCol.workCount = 0;
  gGrid.grids.clear();
  gGrid.on = true;
}

void modCollideForgetGrids() { gGrid.grids.clear(); }

void modCollideGridEnable(bool on) { gGrid.on = on; }

// ---- vertical lines -----------------------------------------------------------------------------

int gModDIVerticalHit(Model3D* model, gw_di_hit* slot, const qVec3* q) {
  if (!model || !slot || !q || model->polygonCount <= 0 || !model->polygons) return 0;
  loadVertices(model, true);
  const int hit = forEachPolygon(model, [&](int i) {
    const ModelPolygon* p = &model->polygons[i];
    return forEachShape(p, [&](const Shape& s) {
      if (!loadShape(s, false) || !insideXZ(gCol.poly, s.n, q->x, q->z)) return false;
      qPlaneNormal(&gCol.poly[0], &gCol.poly[1], &gCol.poly[2], &slot->normal);
      slot->point.y = planeHeight(gCol.poly[0], slot->normal, q->x, q->z);
      if (slot->point.y > q->y) return false;
      slot->attribute = attributeWord(p);
      slot->material = p->material;
      return true;
    });
  });
  if (hit < 0) return 0;
  model->hitCache = hit;
  return 1;
}

void gModDIVerticalHitPoints(gw_node* node, Model3D* model, const qVec3* points, uint32_t mask, int count,
                             float heightLimit, gw_di_result* results) {
  if (!model || !points || !results || model->polygonCount <= 0 || !model->polygons) return;
  if (count > 32) count = 32;
  // The points the shapes are tested at: those of the mask below count.
  const uint32_t tested = count >= 32 ? mask : (count > 0 ? mask & ((1u << count) - 1) : 0u);
  loadVertices(model, true);
  // The points' box, open in height: a shape beside it in x or z covers none of them.
  SegmentBox box;
  for (int k = 0; k < count; ++k)
    if (tested & (1u << k)) box.add(points[k], points[k]);
  box.widen();
  box.min.y = -HUGE_VALF, box.max.y = HUGE_VALF;
  auto test = [&](int i) {
    const ModelPolygon* p = &model->polygons[i];
    return forEachShape(p, [&](const Shape& s) {
      if ((tested && shapeOutside(s, box)) || !loadShape(s, false)) return false;
      // Which points the shape covers, before its plane is worked out: most shapes of a ground
      // patch cover none of them, and a shape that covers none adds nothing.
      uint32_t inside = 0;
      for (int k = 0; k < count; ++k)
        if ((mask & (1u << k)) && insideXZ(gCol.poly, s.n, points[k].x, points[k].z)) inside |= 1u << k;
      if (!inside && tested) return false;
      qVec3 n;
      qPlaneNormal(&gCol.poly[0], &gCol.poly[1], &gCol.poly[2], &n);
      if (!(n.y > 0)) return false;
      for (int k = 0; k < count; ++k) {
        if (!(inside & (1u << k))) continue;
        gw_di_hit* h = nextHit(&results[k]);
        if (!h) continue;
        h->normal = n;
        h->point.y = planeHeight(gCol.poly[0], n, points[k].x, points[k].z);
        if (h->point.y <= heightLimit) {
          h->node = node;
          h->attribute = attributeWord(p);
          h->material = p->material;
          ++results[k].count;
        }
      }
      return inside == tested;
    });
  };
  const int hit = tested ? forEachPolygonNear(model, box, test) : forEachPolygon(model, test);
  if (hit >= 0) model->hitCache = hit;
}

// ---- segments -----------------------------------------------------------------------------------

int gModDISegmentHit(Model3D* model, gw_di_hit* slot, const qVec3* p0, const qVec3* p1) {
  if (!model || !slot || !p0 || !p1 || model->polygonCount <= 0 || !model->polygons) return 0;
  const bool identity = qMatTopIsIdentity();
  const qMat34 top = *qMatTop();
  qVec3 a = *p0, b = *p1;
  if (!identity) {
    qMat34 inv;
    if (!qMat33Inverse(&top, &inv, 1)) return 0;
    qMatTransformPointsBy(&inv, &a, 1);
    qMatTransformPointsBy(&inv, &b, 1);
  }
  loadVertices(model, false);
  SegmentBox box;
  box.add(a, b);
  box.widen();
  qVec3 point{}, normal{};
  const int hit = forEachPolygonNear(model, box, [&](int i) {
    const ModelPolygon* p = &model->polygons[i];
    const bool owns = p->material && (p->material->flags & QMATL_OWNS_TEXTURE);
    return forEachShape(p, [&](const Shape& s) {
      // A shape away from the segment, or whose plane the segment does not cross, is passed
      // over before it is copied.
      const qVec3* v0;
      qVec3 N;
      if (shapeOutside(s, box) || !shapePlane(s, &v0, &N) || !crossesPlane(a, b, *v0, N, p->word & QPOLY_BACKFACE))
        return false;
      if (!loadShape(s, owns)) return false;
      if (!segmentPolygon(a, b, gCol.poly, s.n, p->word & QPOLY_BACKFACE, &point, &normal)) return false;
      if (owns) {
        float u, v;
        planeUV(point, gCol.poly, gCol.polyUV, normal, &u, &v);
        gModWriteTextureSetUV(u, v);
      }
      slot->attribute = attributeWord(p);
      slot->material = p->material;
      return true;
    });
  });
  if (hit < 0) return 0;
  unitNormal(&normal);
  if (!identity) {
    qMatTransformPointsBy(&top, &point, 1);
    qMat34 rot = top;
    rot.T = {0, 0, 0};
    qMatTransformPointsBy(&rot, &normal, 1);
    unitNormal(&normal);
  }
  slot->point = point;
  slot->normal = normal;
  model->hitCache = hit;
  return 1;
}

namespace {

// Every masked segment that crosses the polygon v[0..n) gets a hit; true when all of them did.
bool segmentsPolygon(gw_node* node, const qVec3* segments, uint32_t mask, int count, gw_di_result* results,
                     const qVec3* v, int n, bool twoSided, Material* material, uint32_t attribute, const qVec2* uv) {
  bool all = true;
  const qVec3 N = polygonNormal(v);
  for (int k = 0; k < count; ++k) {
    if (!(mask & (1u << k))) continue;
    qVec3 point, normal;
    if (!segmentPolygon(segments[2 * k], segments[2 * k + 1], v, N, n, twoSided, &point, &normal)) {
      all = false;
      continue;
    }
    if (uv) {
      float u, w;
      planeUV(point, v, uv, normal, &u, &w);
      gModWriteTextureSetUV(u, w);
    }
    gw_di_hit* h = nextHit(&results[k]);
    if (!h) continue;
    unitNormal(&normal);
    h->normal = normal;
    h->point = point;
    h->node = node;
    h->material = material;
    h->attribute = attribute;
    ++results[k].count;
  }
  return all;
}

}  // namespace

void gModDISegmentsHit(gw_node* node, Model3D* model, const qVec3* segments, uint32_t mask, int count,
                       gw_di_result* results) {
  if (!model || !segments || !results || model->polygonCount <= 0 || !model->polygons) return;
  if (count > 32) count = 32;
  const uint32_t tested = count >= 32 ? mask : (count > 0 ? mask & ((1u << count) - 1) : 0u);
  loadVertices(model, true);
  SegmentBox box;
  for (int k = 0; k < count; ++k)
    if (tested & (1u << k)) box.add(segments[2 * k], segments[2 * k + 1]);
  box.widen();
  const bool writing = gModWriteTextureEnabled();
  auto test = [&](int i) {
    const ModelPolygon* p = &model->polygons[i];
    const bool uv = writing && p->material && (p->material->flags & QMATL_TEXTURED);
    return forEachShape(p, [&](const Shape& s) {
      // A shape away from every segment, or whose plane no segment crosses, takes no hit:
      // passed over before it is copied.
      if (tested) {
        const qVec3* v0;
        qVec3 N;
        if (shapeOutside(s, box) || !shapePlane(s, &v0, &N)) return false;
        bool any = false;
        for (int k = 0; k < count && !any; ++k)
          any = (tested & (1u << k)) &&
                crossesPlane(segments[2 * k], segments[2 * k + 1], *v0, N, p->word & QPOLY_BACKFACE);
        if (!any) return false;
      }
      if (!loadShape(s, uv)) return false;
      return segmentsPolygon(node, segments, mask, count, results, gCol.poly, s.n, p->word & QPOLY_BACKFACE,
                             p->material, attributeWord(p), uv ? gCol.polyUV : nullptr);
    });
  };
  const int hit = tested ? forEachPolygonNear(model, box, test) : forEachPolygon(model, test);
  if (hit >= 0) model->hitCache = hit;
}

// ---- boxes --------------------------------------------------------------------------------------

int gModDISegmentBox(const qVec3 corners[8], gw_di_hit* slot, const qVec3* p0, const qVec3* p1) {
  if (!corners || !slot || !p0 || !p1) return 0;
  slot->material = nullptr;
  for (const auto& f : kBoxFaces) {
    const qVec3 v[4] = {corners[f[0]], corners[f[1]], corners[f[2]], corners[f[3]]};
    qVec3 point, normal;
    if (segmentPolygon(*p0, *p1, v, 4, false, &point, &normal)) {
      unitNormal(&normal);
      slot->point = point;
      slot->normal = normal;
      return 1;
    }
  }
  return 0;
}

void gModDISegmentsBox(gw_node* node, gw_di_result* results, const qVec3* segments, uint32_t mask, int count,
                       const qVec3 corners[8]) {
  if (!corners || !segments || !results) return;
  if (count > 32) count = 32;
  for (const auto& f : kBoxFaces) {
    const qVec3 v[4] = {corners[f[0]], corners[f[1]], corners[f[2]], corners[f[3]]};
    if (segmentsPolygon(node, segments, mask, count, results, v, 4, false, nullptr, 0, nullptr)) return;
  }
}

// ---- the x, z point-in-polygon test -------------------------------------------------------------

int gModDIPointInPolygonInit(const qVec3* points, int n) {
  if (n > kMaxPrepared || n < 0 || (n > 0 && !points)) return 0;
  for (int k = 0; k < n; ++k) {
    const qVec3& a = points[k];
    const qVec3& b = points[k + 1 == n ? 0 : k + 1];
    gCol.points[k] = a;
    gCol.normals[k] = {b.z - a.z, 0, a.x - b.x};
    Vec3Normalize(&gCol.normals[k]);
  }
  gCol.prepared = n;
  return 1;
}

int gModDIPointInPolygon(const qVec3* point, float tolerance) {
  for (int k = 0; k < gCol.prepared; ++k) {
    const float d =
        (point->x - gCol.points[k].x) * gCol.normals[k].x + (point->z - gCol.points[k].z) * gCol.normals[k].z;
    if (!(d >= tolerance)) return 0;
  }
  return 1;
}

// ---- write textures (the switch and the stamp position) ------------------------------------------

int gModWriteTextureEnabled() { return gMod.writeTextures.on; }
void gModWriteTextureSetEnabled(int on) { gMod.writeTextures.on = on; }
void gModWriteTextureSetUV(float u, float v) {
  gMod.writeTextures.stampU = u;
  gMod.writeTextures.stampV = v;
}
