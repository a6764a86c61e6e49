// Intersection queries over a world: the vertical line under a point (ground following, the
// zone under the camera), several such points at once, a segment (sight lines, shots), several
// segments at once, and the proximity nodes within a radius. Each query walks the world's
// partition cells it touches (their nodes and placed instances), then the world's direct
// children, descends each node tree by class with box prefilters, and hands the models it
// reaches to the model module's collision tests. A virtual (wrapping) partition maps a cell
// outside the grid onto a real one: the query geometry is moved there for that cell's tests and
// the hits found are moved back into the caller's coordinates.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qClsLocal.h"
#include "qModel.h"

namespace {

constexpr int kMaxTestPoints = 24;
constexpr int kMaxSegments = kMaxTestPoints / 2;
// A segment on a virtual partition repeats the grid without end: its walk is cut after this
// many cells (a fixed grid's walk is clipped to the grid and needs no cut).
constexpr int kMaxVirtualWalk = 4096;
// The multi-segment query's rectangle of cells on a virtual partition, per side.
constexpr int64_t kMaxVirtualSpan = 128;
// The empty zone set as an attribute word: count 0, ids 255.
constexpr uint32_t kEmptyZoneWord = 0xFFFFFF00u;

struct Options {
  int firstHitOnly = 0;
  int staticOnly = 0;
  int64_t movedAfter = -1;  // -1: every model is tested
  uint32_t exclude = 0;
};
Options gOpt;

enum class Kind { Vertical, Points, Segment, Segments };

struct Query {
  Kind kind;
  gw_di_result* result = nullptr;   // vertical, segment
  gw_di_result* results = nullptr;  // points, segments
  qVec3 point{};                    // vertical
  qVec3 p0{}, p1{};                 // segment
  qBox box{};                       // the segment's box
  int count = 0;                    // points or segments
  qVec3 pts[kMaxTestPoints]{};      // points, or segment ends (2i, 2i + 1)
  qBox boxes[kMaxSegments]{};
  float heightLimit = 0;
  uint32_t frame = 0;
  bool fullSaid = false;  // "array is full" reported: once per query, not once per node after it
};

std::string describe(const gw_node* n) { return std::string(n->description, strnlen(n->description, 36)); }

bool finite3(float x, float y, float z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

gw_world* worldData(gw_node* world) {
  if (!world) {
    Q_REPORT(QERR_FAILURE, "Null node pointer.");
    return nullptr;
  }
  if (world->class_type != GW_CLASS_WORLD || !world->class_data) {
    Q_REPORT(QERR_FAILURE, "Null class data pointer");
    return nullptr;
  }
  return static_cast<gw_world*>(world->class_data);
}

// The update list flushed and an identity level pushed for the query's duration.
struct QueryFrame {
  qMat34 level;
  QueryFrame() {
    if (gCls.lists[GW_LIST_UPDATE].head) gwListFlushUpdates();
    qMatPush(&level);
    qMatIdentity();
  }
  ~QueryFrame() { qMatPop(); }
  QueryFrame(const QueryFrame&) = delete;
  QueryFrame& operator=(const QueryFrame&) = delete;
};

qBox segmentBox(const qVec3& a, const qVec3& b) {
  return {{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)},
          {std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)}};
}

bool overlapsWorldXZ(const gw_world* w, const qBox& b) {
  return b.max.x >= w->origin[0] && b.min.x <= w->far_corner[0] && b.max.z >= w->far_corner[1] &&
         b.min.z <= w->origin[1];
}

bool segmentDone(const Query& q) {
  if (!gOpt.firstHitOnly) return false;
  return q.kind == Kind::Segments ? q.results[0].count > 0 : q.result->count > 0;
}

// Whether the query's result is full (the node is skipped). The report is given once per query: every
// node the query goes on to pass would otherwise report it again.
bool fullReported(Query& q) {
  if (q.result->count < GW_DI_MAX_HITS) return false;
  if (!q.fullSaid) Q_REPORT(QERR_WARNING, "Database intersections array is full");
  q.fullSaid = true;
  return true;
}

bool staticRuleFails(const Query& q, const gw_node* n) { return gOpt.staticOnly && n->moved_until > q.frame; }

bool modelTakesPart(const gw_node* n) { return static_cast<int64_t>(n->moved_until) > gOpt.movedAfter; }

bool isSegment(const Query& q) { return q.kind == Kind::Segment || q.kind == Kind::Segments; }

// ---- box prefilters ---------------------------------------------------------------------------

enum class Box { Fail, Pass, Hit };

// The axis-aligned box of a box under a matrix: the box of its eight transformed corners,
// computed from the box's centre and half sizes.
inline qBox boxUnder(const qMat34& m, const qBox& b) {
  const qVec3 c{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f};
  const qVec3 e{(b.max.x - b.min.x) * 0.5f, (b.max.y - b.min.y) * 0.5f, (b.max.z - b.min.z) * 0.5f};
  const qVec3 cc{c.x * m.X.x + c.y * m.Y.x + c.z * m.Z.x + m.T.x, c.x * m.X.y + c.y * m.Y.y + c.z * m.Z.y + m.T.y,
                 c.x * m.X.z + c.y * m.Y.z + c.z * m.Z.z + m.T.z};
  const qVec3 ee{e.x * std::fabs(m.X.x) + e.y * std::fabs(m.Y.x) + e.z * std::fabs(m.Z.x),
                 e.x * std::fabs(m.X.y) + e.y * std::fabs(m.Y.y) + e.z * std::fabs(m.Z.y),
                 e.x * std::fabs(m.X.z) + e.y * std::fabs(m.Y.z) + e.z * std::fabs(m.Z.z)};
  return {{cc.x - ee.x, cc.y - ee.y, cc.z - ee.z}, {cc.x + ee.x, cc.y + ee.y, cc.z + ee.z}};
}

// The axis-aligned box of the node's box under its own matrix and then the stack top.
bool nodeBox(gw_node* n, qBox* out) {
  if (!n->class_data) return false;
  const qMat34* own = gwNodeOwnMatrix(n);
  const bool identityTop = qMatTopIsIdentity() != 0;
  qMat34 m;
  if (own && !identityTop) {
    const qMat34& t = *qMatTop();
    auto rotate = [&](const qVec3& v) {
      return qVec3{v.x * t.X.x + v.y * t.Y.x + v.z * t.Z.x, v.x * t.X.y + v.y * t.Y.y + v.z * t.Z.y,
                   v.x * t.X.z + v.y * t.Y.z + v.z * t.Z.z};
    };
    m.X = rotate(own->X), m.Y = rotate(own->Y), m.Z = rotate(own->Z);
    const qVec3 p = rotate(own->T);
    m.T = {p.x + t.T.x, p.y + t.T.y, p.z + t.T.z};
  } else if (own) {
    m = *own;
  } else if (!identityTop) {
    m = *qMatTop();
  } else {
    *out = n->bounds;
    return true;
  }
  *out = boxUnder(m, n->bounds);
  return true;
}

bool strictOverlap(const qBox& a, const qBox& b) {
  return a.min.x < b.max.x && a.max.x > b.min.x && a.min.y < b.max.y && a.max.y > b.min.y && a.min.z < b.max.z &&
         a.max.z > b.min.z;
}

Box boxTest(Query& q, gw_node* n, uint32_t* mask) {
  if (!(n->flags & GW_NODE_BOUNDS_VALID)) return Box::Fail;
  qBox nb;
  if (!nodeBox(n, &nb)) return Box::Fail;
  // A box-intersect node's own faces are tested with its transformed corners, computed only
  // once its box meets the segment.
  qVec3 corners[8];
  switch (q.kind) {
    case Kind::Vertical:
      return q.point.x >= nb.min.x && q.point.x <= nb.max.x && q.point.z >= nb.min.z && q.point.z <= nb.max.z
                 ? Box::Pass
                 : Box::Fail;
    case Kind::Points:
      for (int i = 0; i < q.count; ++i) {
        const qVec3& p = q.pts[i];
        if ((*mask & (1u << i)) && !(p.x >= nb.min.x && p.x <= nb.max.x && p.z >= nb.min.z && p.z <= nb.max.z))
          *mask &= ~(1u << i);
      }
      return *mask ? Box::Pass : Box::Fail;
    case Kind::Segment: {
      if (!strictOverlap(nb, q.box)) return Box::Fail;
      if (!(n->flags & GW_NODE_INTERSECT_BBOX)) return Box::Pass;
      if (gwNodeGetBoxCorners(n, corners) == 5) return Box::Fail;
      gw_di_hit* slot = &q.result->hits[q.result->count];
      if (!gModDISegmentBox(corners, slot, &q.p0, &q.p1)) return Box::Fail;
      slot->attribute = 0;
      slot->node = n;
      ++q.result->count;
      return Box::Hit;
    }
    case Kind::Segments:
      for (int i = 0; i < q.count; ++i)
        if ((*mask & (1u << i)) && !strictOverlap(nb, q.boxes[i])) *mask &= ~(1u << i);
      if (!*mask) return Box::Fail;
      if (!(n->flags & GW_NODE_INTERSECT_BBOX)) return Box::Pass;
      if (gwNodeGetBoxCorners(n, corners) == 5) return Box::Fail;
      gModDISegmentsBox(n, q.results, q.pts, *mask, q.count, corners);
      return Box::Hit;
  }
  return Box::Fail;
}

// ---- model tests ------------------------------------------------------------------------------

void testModel(Query& q, gw_node* n, uint32_t mask) {
  Model3D* m = n->graphics_data;
  if (!m) return;
  switch (q.kind) {
    case Kind::Vertical: {
      if (q.result->count >= GW_DI_MAX_HITS) return;
      gw_di_hit* slot = &q.result->hits[q.result->count];
      if (gModDIVerticalHit(m, slot, &q.point)) {
        slot->node = n;
        ++q.result->count;
      }
      break;
    }
    case Kind::Points: gModDIVerticalHitPoints(n, m, q.pts, mask, q.count, q.heightLimit, q.results); break;
    case Kind::Segment: {
      if (!modelTakesPart(n) || q.result->count >= GW_DI_MAX_HITS) return;
      // Only what a hit fills is written: a distance left in the slot stays.
      gw_di_hit* slot = &q.result->hits[q.result->count];
      if (gModDISegmentHit(m, slot, &q.p0, &q.p1)) {
        slot->node = n;
        ++q.result->count;
      }
      break;
    }
    case Kind::Segments:
      if (modelTakesPart(n)) gModDISegmentsHit(n, m, q.pts, mask, q.count, q.results);
      break;
  }
}

// ---- the per-node step and the class dispatch ----------------------------------------------------

// Whether the step takes the node at all (the checks before the class dispatch); 1 = skip.
int entryCheck(Query& q, gw_node* n) {
  if (!(n->flags & GW_NODE_ACTIVE)) return 1;
  if (!isSegment(q)) {
    if (!(n->flags & GW_NODE_ALTITUDE_SURFACE)) return 1;
    if ((n->flags & GW_NODE_ZONE_CHECK) && !gModZoneVisible(n->zone_id)) return 1;
    if (q.kind == Kind::Vertical && fullReported(q)) return 1;
    return 0;
  }
  if (!(n->flags & GW_NODE_INTERSECT_SURFACE)) return 1;
  if (n->flags & gOpt.exclude) return 1;
  if (segmentDone(q)) return 2;
  if (!gModZoneVisible(n->zone_id) || staticRuleFails(q, n)) return 1;
  if (q.kind == Kind::Segment && fullReported(q)) return 1;
  return 0;
}

int visit(Query& q, gw_node* n, int siblings, uint32_t mask, int depth);

void visitChildren(Query& q, gw_node* n, uint32_t mask, int depth) {
  for (int i = 0; i < n->child_count; ++i) {
    if (isSegment(q) && segmentDone(q)) return;
    visit(q, n->children[i], n->child_count, mask, depth + 1);
  }
}

// The prefilter rule: box-tested when the node has siblings, and in segment queries whenever
// the node intersects by its box.
bool prefiltered(const Query& q, const gw_node* n, int siblings) {
  return siblings > 1 || (isSegment(q) && (n->flags & GW_NODE_INTERSECT_BBOX));
}

// Pushes an object3d's transform as the render traversal does; false when it is the identity.
bool pushObject(gw_node* n, gw_object3d* d) {
  if (d->flags & GW_OBJ_IDENTITY) return false;
  if (!(n->flags & GW_NODE_SINGLE_PARENT)) {
    qMatPush(&d->world);
    qMatMult(&d->matrix, 1);
  } else if (d->flags & GW_OBJ_WORLD_STALE) {
    qMatPush(&d->world);
    qMatMult(&d->matrix, 1);
    if (!(d->flags & GW_OBJ_MATRIX_DIRTY)) d->flags &= ~GW_OBJ_WORLD_STALE;
  } else {
    qMatPushUse(&d->world);
  }
  return true;
}

int visit(Query& q, gw_node* n, int siblings, uint32_t mask, int depth) {
  if (!n || depth > GW_MAX_TREE_DEPTH) return 1;
  switch (entryCheck(q, n)) {
    case 1: return 1;
    case 2: return 0;
    default: break;
  }
  n->flags &= ~GW_NODE_WORLD_STALE;
  const bool filter = prefiltered(q, n, siblings);
  auto prefilter = [&]() -> Box { return filter ? boxTest(q, n, &mask) : Box::Pass; };
  switch (n->class_type) {
    case GW_CLASS_CAMERA: {
      auto* c = static_cast<gw_camera*>(n->class_data);
      if (!c) return 5;
      static const qVec3 kUnit{1, 1, 1};
      qMatPush(&c->mtw_matrix);
      qMatTransform(&c->rotate, &c->translate, &kUnit);
      testModel(q, n, mask);
      visitChildren(q, n, mask, depth);
      qMatPop();
      return 0;
    }
    case GW_CLASS_OBJECT3D: {
      auto* d = static_cast<gw_object3d*>(n->class_data);
      if (!d) return 5;
      const Box b = prefilter();
      if (b != Box::Pass) return b == Box::Hit ? 0 : 1;
      const bool pushed = pushObject(n, d);
      testModel(q, n, mask);
      visitChildren(q, n, mask, depth);
      if (pushed) qMatPop();
      return 0;
    }
    case GW_CLASS_LOD: {
      auto* d = static_cast<gw_lod*>(n->class_data);
      if (!d || !(d->near_sq <= 5.0f)) return 1;
      const Box b = prefilter();
      if (b != Box::Pass) return b == Box::Hit ? 0 : 1;
      visitChildren(q, n, mask, depth);
      return 0;
    }
    case GW_CLASS_SEQUENCE: {
      auto* d = static_cast<gw_sequence*>(n->class_data);
      if (!d || !d->active) return 1;
      const Box b = prefilter();
      if (b != Box::Pass) return b == Box::Hit ? 0 : 1;
      if (d->current >= 0 && d->current < d->count)
        visit(q, gwSequenceEntries(d)[d->current].node, n->child_count, mask, depth + 1);
      return 0;
    }
    case GW_CLASS_ANIMATE: {
      auto* d = static_cast<gw_animate*>(n->class_data);
      if (!d) return 5;
      if (isSegment(q)) {
        const Box b = prefilter();
        if (b != Box::Pass) return b == Box::Hit ? 0 : 1;
        testModel(q, n, mask);
      } else {
        testModel(q, n, mask);
        if (prefilter() != Box::Pass) return 1;
      }
      qMat34 level;
      const bool pushed = (d->flags & GW_ANIM_ON) != 0;
      if (pushed) {
        qMatPush(&level);
        qMatMult(&d->matrix, 1);
      }
      visitChildren(q, n, mask, depth);
      if (pushed) qMatPop();
      return 0;
    }
    case GW_CLASS_LIGHT: {
      auto* d = static_cast<gw_light*>(n->class_data);
      if (!d) return 5;
      const Box b = prefilter();
      if (b != Box::Pass) return b == Box::Hit ? 0 : 1;
      qMat34 level;
      qMatPush(&level);
      qMatTranslate(d->translate.x, d->translate.y, d->translate.z);
      qMatRotateY(d->orientation.y);
      qMatRotateX(d->orientation.x);
      qMatRotateZ(d->orientation.z);
      testModel(q, n, mask);
      visitChildren(q, n, mask, depth);
      qMatPop();
      return 0;
    }
    case GW_CLASS_SOUND: return 0;
    default:
      Q_REPORT(QERR_WARNING, "Unrecognized node class type:  node = %s class_type = %d", describe(n).c_str(),
               static_cast<int>(n->class_type));
      return 3;
  }
}

// ---- cells ------------------------------------------------------------------------------------

// A placed instance lends its node its position, zone and matrices, as the cell renderer does.
void takeInstance(gw_partition_instance& inst) {
  gw_node* n = inst.node;
  n->sphere_centre = inst.matrix.T;
  if (n->class_type == GW_CLASS_OBJECT3D && n->class_data) {
    auto* d = static_cast<gw_object3d*>(n->class_data);
    d->flags &= ~GW_OBJ_IDENTITY;
    d->matrix = inst.matrix;
    d->world = inst.matrix;
  }
  n->zone_id = inst.zone_id;
}

// The real cell of a grid position on a virtual partition (the wrap of gwWorldWrapCell, on
// 64-bit positions).
void wrapCell(const gw_world* w, int64_t column, int64_t row, int64_t* rc, int64_t* rr) {
  const int64_t mx = w->map_size[0] < 1 ? 1 : w->map_size[0];
  const int64_t mz = w->map_size[1] < 1 ? 1 : w->map_size[1];
  if (column < 0)
    column = mx - 1 - ((-column - 1) % mx);
  else if (column >= w->columns)
    column = w->columns - mx + ((column - w->columns) % mx);
  if (row < 0)
    row = mz - 1 - ((-row - 1) % mz);
  else if (row >= w->rows)
    row = w->rows - mz + ((row - w->rows) % mz);
  *rc = std::clamp<int64_t>(column, 0, w->columns - 1);
  *rr = std::clamp<int64_t>(row, 0, w->rows - 1);
}

// A grid position of a coordinate, kept far inside the 64-bit range.
int64_t gridIndex(double offset, float inverse) {
  const double v = std::floor(offset * inverse);
  if (!(v > -1e15)) return -1000000000000000;
  if (!(v < 1e15)) return 1000000000000000;
  return static_cast<int64_t>(v);
}

// The real cell of a grid position and the x, z offset from the position to it; null on a
// fixed partition outside the grid.
gw_partition_cell* resolveCell(const gw_world* w, int64_t column, int64_t row, float* dx, float* dz) {
  *dx = *dz = 0;
  if (!w->row_table || w->columns <= 0 || w->rows <= 0) return nullptr;
  if (column >= 0 && row >= 0 && column < w->columns && row < w->rows) return &w->row_table[row][column];
  if (!w->virtual_on) return nullptr;
  int64_t rc, rr;
  wrapCell(w, column, row, &rc, &rr);
  *dx = static_cast<float>(static_cast<double>(rc - column) * w->cell_size[0]);
  *dz = static_cast<float>(static_cast<double>(rr - row) * w->cell_size[1]);
  return &w->row_table[rr][rc];
}

// What a query can reach in a cell: the box around its geometry there. A node box that misses
// it fails the query's own box test (a point's closed test in x and z, a segment's strict
// overlap), so a cell node whose box misses it is passed over without the per-node step.
struct Reach {
  qBox box;
  bool strict;  // segments: strict overlap; points: closed in x and z only
  bool any;     // false: the query reaches nothing here and every node misses
};

Reach queryReach(const Query& q, uint32_t mask) {
  Reach r{{}, isSegment(q), false};
  auto take = [&r](const qBox& b) {
    if (!r.any) {
      r.box = b;
      r.any = true;
      return;
    }
    r.box.min = {std::fmin(r.box.min.x, b.min.x), std::fmin(r.box.min.y, b.min.y), std::fmin(r.box.min.z, b.min.z)};
    r.box.max = {std::fmax(r.box.max.x, b.max.x), std::fmax(r.box.max.y, b.max.y), std::fmax(r.box.max.z, b.max.z)};
  };
  switch (q.kind) {
    case Kind::Vertical: take({q.point, q.point}); break;
    case Kind::Points:
      for (int i = 0; i < q.count; ++i)
        if (mask & (1u << i)) take({q.pts[i], q.pts[i]});
      break;
    case Kind::Segment: take(q.box); break;
    case Kind::Segments:
      for (int i = 0; i < q.count; ++i)
        if (mask & (1u << i)) take(q.boxes[i]);
      break;
  }
  return r;
}

// One axis of boxUnder: the node box's extent along output axis k under m.
inline void boxUnderAxis(const qMat34& m, const qBox& b, int k, float* lo, float* hi) {
  const qVec3 c{(b.min.x + b.max.x) * 0.5f, (b.min.y + b.max.y) * 0.5f, (b.min.z + b.max.z) * 0.5f};
  const qVec3 e{(b.max.x - b.min.x) * 0.5f, (b.max.y - b.min.y) * 0.5f, (b.max.z - b.min.z) * 0.5f};
  const float* X = &m.X.x;
  const float* Y = &m.Y.x;
  const float* Z = &m.Z.x;
  const float* T = &m.T.x;
  const float cc = c.x * X[k] + c.y * Y[k] + c.z * Z[k] + T[k];
  const float ee = e.x * std::fabs(X[k]) + e.y * std::fabs(Y[k]) + e.z * std::fabs(Z[k]);
  *lo = cc - ee;
  *hi = cc + ee;
}

// Whether a cell's object3d node at the top of an identity stack misses the reach: the box of
// nodeBox there against the reach, worked out one axis at a time (x, then z, then y for
// segments) so that most nodes are passed over after the first axis. False when the node is not
// such a node (the full step decides).
inline bool topObjectMisses(const gw_node* n, const Reach& reach) {
  if (n->class_type != GW_CLASS_OBJECT3D || !n->class_data || !(n->flags & GW_NODE_BOUNDS_VALID)) return false;
  if (!reach.any) return true;
  const auto* o = static_cast<const gw_object3d*>(n->class_data);
  const bool identity = (o->flags & GW_OBJ_IDENTITY) != 0;
  const float* rmin = &reach.box.min.x;
  const float* rmax = &reach.box.max.x;
  const float* bmin = &n->bounds.min.x;
  const float* bmax = &n->bounds.max.x;
  for (const int k : {0, 2, 1}) {
    if (k == 1 && !reach.strict) break;
    float lo, hi;
    if (identity) {
      lo = bmin[k];
      hi = bmax[k];
    } else {
      boxUnderAxis(o->matrix, n->bounds, k, &lo, &hi);
    }
    const bool overlaps = reach.strict ? (lo < rmax[k] && hi > rmin[k]) : (rmax[k] >= lo && rmin[k] <= hi);
    if (!overlaps) return true;
  }
  return false;
}

// Which of a cell's nodes a query tests: all of them and its placed instances; only its nodes
// that reach over its edges (a neighbour's, where they reach into the query's cell); all but
// those (a cell whose reaching nodes were tested so already).
enum class Part { All, Reaching, NotReaching };

// Whether the node is one of the cell's nodes that reach over its edges.
bool reachesOver(const gw_partition_cell* cell, const gw_node* n) {
  const gw_cell_reach* r = cell->reach;
  for (int i = 0; r && i < r->count; ++i)
    if (r->nodes[i].node == n) return true;
  return false;
}

// The nodes and placed instances of a cell through the per-node step, or the part asked for.
void testCellContents(Query& q, gw_partition_cell* cell, uint32_t mask, Part part = Part::All) {
  // A cell whose nodes all stay inside it has nothing that reaches over: its nodes are all
  // that is left.
  if (part == Part::NotReaching && !(cell->reach && cell->reach->count > 0)) part = Part::All;
  if (part == Part::Reaching && !(cell->reach && cell->reach->count > 0)) return;
  const bool segment = isSegment(q);
  // Non-finite query geometry is never in the mask; a reach with NaN coordinates rejects
  // nothing and leaves every node to the full step.
  const Reach reach = queryReach(q, mask);
  const bool quick = qMatTopIsIdentity() != 0 && (q.kind == Kind::Vertical || q.kind == Kind::Segment || mask);
  // The nodes of a cell mostly share a zone: its visibility is asked once per run of equal
  // zones, and asked again after anything else has run (the per-node step, a report).
  bool zoneKnown = false, zoneShown = false;
  uint8_t knownZone = 0;
  auto zoneVisible = [&](uint8_t zone) {
    if (!zoneKnown || zone != knownZone) {
      zoneShown = gModZoneVisible(zone) != 0;
      knownZone = zone;
      zoneKnown = true;
    }
    return zoneShown;
  };
  // The reaching nodes are the cell's own record of them; the rest are its node array.
  const bool reaching = part == Part::Reaching;
  const int count = reaching ? cell->reach->count : cell->node_count;
  auto nodeAt = [&](int i) { return reaching ? cell->reach->nodes[i].node : cell->nodes[i]; };
  for (int i = 0; i < count; ++i) {
    if (segment && segmentDone(q)) return;
    // The nodes of a busy cell are far apart in memory: what the next ones need is fetched
    // while this one is tested (the node's flags and box a few nodes ahead, then its matrix).
    if (i + 4 < count)
      if (const gw_node* ahead = nodeAt(i + 4)) {
        __builtin_prefetch(ahead);
        __builtin_prefetch(&ahead->bounds);
      }
    if (i + 2 < count)
      if (const gw_node* ahead = nodeAt(i + 2); ahead && ahead->class_data)
        __builtin_prefetch(&static_cast<const gw_object3d*>(ahead->class_data)->matrix);
    gw_node* n = nodeAt(i);
    if (!n) continue;
    const uint32_t flags = n->flags;
    if (segment && (!(flags & GW_NODE_INTERSECT_SURFACE) || staticRuleFails(q, n))) continue;
    if (quick) {
      // The per-node step's own checks in its own order (entryCheck, written out here: most
      // nodes of a busy cell stop at them or at the box, and this loop runs for every node of
      // the cell in every query), then the box test; the step runs whole only for a node the
      // query reaches. A segment's intersect flag and static rule were checked just above and
      // whether it is done at the top of this turn, with nothing run since.
      if (!(flags & GW_NODE_ACTIVE)) continue;
      if (segment) {
        if ((flags & gOpt.exclude) || !zoneVisible(n->zone_id)) continue;
        if (q.kind == Kind::Segment && fullReported(q)) {
          zoneKnown = false;
          continue;
        }
      } else {
        if (!(flags & GW_NODE_ALTITUDE_SURFACE)) continue;
        if ((flags & GW_NODE_ZONE_CHECK) && !zoneVisible(n->zone_id)) continue;
        if (q.kind == Kind::Vertical && fullReported(q)) {
          zoneKnown = false;
          continue;
        }
      }
      n->flags &= ~GW_NODE_WORLD_STALE;
      if (topObjectMisses(n, reach)) continue;
    }
    // Asked only of a node the query may reach: most are passed over before.
    if (part == Part::NotReaching && reachesOver(cell, n)) continue;
    visit(q, n, cell->node_count + 1, mask, 0);
    zoneKnown = false;
  }
  for (int i = 0; i < cell->instance_count && part != Part::Reaching; ++i) {
    if (segment && segmentDone(q)) return;
    gw_partition_instance& inst = cell->instances[i];
    gw_node* n = inst.node;
    if (!n || !(n->flags & GW_NODE_ACTIVE) || !(n->flags & GW_NODE_INTERSECT_SURFACE)) continue;
    if (segment && staticRuleFails(q, n)) continue;
    if (!segment && (n->flags & GW_NODE_ZONE_CHECK) && !gModZoneVisible(inst.zone_id)) continue;
    takeInstance(inst);
    visit(q, n, cell->instance_count + 1, mask, 0);
  }
}

void moveSegments(Query& q, float dx, float dz) {
  if (q.kind == Kind::Segment) {
    q.p0.x += dx, q.p0.z += dz, q.p1.x += dx, q.p1.z += dz;
    q.box.min.x += dx, q.box.max.x += dx, q.box.min.z += dz, q.box.max.z += dz;
    return;
  }
  for (int i = 0; i < 2 * q.count; ++i) q.pts[i].x += dx, q.pts[i].z += dz;
  for (int i = 0; i < q.count; ++i)
    q.boxes[i].min.x += dx, q.boxes[i].max.x += dx, q.boxes[i].min.z += dz, q.boxes[i].max.z += dz;
}

void moveHitsBack(gw_di_result* r, int from, float dx, float dz) {
  for (int i = from; i < r->count; ++i) r->hits[i].point.x -= dx, r->hits[i].point.z -= dz;
}

// ---- neighbours that reach into a cell ------------------------------------------------------------

// The neighbour in direction d of the cell holding the reach record (always inside the grid:
// only real neighbours reach into a cell).
gw_partition_cell* neighbourOf(const gw_world* w, const gw_cell_reach* r, int d) {
  return &w->row_table[r->row + kGwReachStep[d][1]][r->column + kGwReachStep[d][0]];
}

bool pointInRect(const float rect[4], float x, float z) {
  return x >= rect[0] && x <= rect[1] && z >= rect[2] && z <= rect[3];
}

// Whether the segment's x, z projection meets the rectangle (edges included).
bool segmentMeetsRect(const qVec3& a, const qVec3& b, const float rect[4]) {
  double t0 = 0, t1 = 1;
  const double s[2] = {a.x, a.z}, d[2] = {static_cast<double>(b.x) - a.x, static_cast<double>(b.z) - a.z};
  for (int k = 0; k < 2; ++k) {
    const double lo = rect[2 * k], hi = rect[2 * k + 1];
    if (d[k] == 0) {
      if (s[k] < lo || s[k] > hi) return false;
      continue;
    }
    double ta = (lo - s[k]) / d[k], tb = (hi - s[k]) / d[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return true;
}

// The neighbours of a vertical query's cell whose nodes reach under its point (already moved
// into the cell's real place).
void pointNeighbours(Query& q, const gw_world* w, const gw_partition_cell* cell) {
  const gw_cell_reach* r = cell->reach;
  for (int d = 0; d < 8; ++d)
    if ((cell->reach_in & (1u << d)) && pointInRect(r->in[d], q.point.x, q.point.z))
      testCellContents(q, neighbourOf(w, r, d), 0, Part::Reaching);
}

// Which of the segments in the mask meet the rectangle.
uint32_t segmentsMeetingRect(const Query& q, uint32_t mask, const float rect[4]) {
  if (q.kind == Kind::Segment) return segmentMeetsRect(q.p0, q.p1, rect) ? 1u : 0u;
  uint32_t out = 0;
  for (int i = 0; i < q.count; ++i)
    if ((mask & (1u << i)) && segmentMeetsRect(q.pts[2 * i], q.pts[2 * i + 1], rect)) out |= 1u << i;
  return out;
}

// The cells a segment walk has tested, by cell and wrap offset (each such pair is one place of
// the grid), kept for the last steps only: a neighbour whose reaching nodes were tested because
// they reach into a cell of the walk has only the rest of its nodes tested when the walk comes to
// it, and they are not tested again when they reach into the next cell too. The walk moves each
// step one column, one row or both ways, always the same way, so a cell next to the current one
// was tested at most 4 steps back.
struct WalkLog {
  static constexpr int kSize = 64;  // more than 5 steps of a cell and its 8 neighbours
  static constexpr int kSteps = 4;
  struct Entry {
    const gw_partition_cell* cell;
    float dx, dz;
    int step;
  };
  Entry entries[kSize];  // entries[i % kSize] for the last n
  int n = 0;
  int neighbours = 0;  // how many neighbours were tested: until then the walk repeats no cell
  bool seen(const gw_partition_cell* cell, float dx, float dz, int step) const {
    for (int k = n - 1; k >= 0 && k >= n - kSize; --k) {
      const Entry& e = entries[k % kSize];
      if (e.step < step - kSteps) break;
      if (e.cell == cell && e.dx == dx && e.dz == dz) return true;
    }
    return false;
  }
  void add(const gw_partition_cell* cell, float dx, float dz, int step) { entries[n++ % kSize] = {cell, dx, dz, step}; }
};

// A neighbour a multi-segment query tests after its rectangle of cells, for the segments that
// meet what it reaches into the rectangle.
struct ExtraCell {
  gw_partition_cell* cell;
  float dx, dz;
  uint32_t mask;
};

// The cell's nodes tested with the query's geometry moved by (dx, dz) into its real place; the
// hits found there are moved back into the caller's coordinates.
void testMovedCell(Query& q, gw_partition_cell* cell, float dx, float dz, uint32_t mask, Part part = Part::All) {
  const bool moved = dx != 0 || dz != 0;
  uint8_t before[kMaxSegments] = {};
  if (q.kind == Kind::Segment)
    before[0] = q.result->count;
  else
    for (int i = 0; i < q.count; ++i) before[i] = q.results[i].count;
  if (moved) moveSegments(q, dx, dz);
  testCellContents(q, cell, mask, part);
  if (!moved) return;
  moveSegments(q, -dx, -dz);
  if (q.kind == Kind::Segment)
    moveHitsBack(q.result, before[0], dx, dz);
  else
    for (int i = 0; i < q.count; ++i) moveHitsBack(&q.results[i], before[i], dx, dz);
}

// One cell of a segment walk (the wrapped geometry moved there and back), then the neighbours
// whose nodes reach into it where the segments pass. The single walk tests such a neighbour at
// once (log: what it tested lately); the multi-segment query gathers them (extras) for after
// its rectangle of cells, c0..c1 by r0..r1, leaving out those the rectangle tests itself.
struct Rectangle {
  int64_t c0, c1, r0, r1;
};
void testSegmentCell(Query& q, const gw_world* w, int64_t column, int64_t row, uint32_t mask, WalkLog* log, int step,
                     std::vector<ExtraCell>* extras = nullptr, const Rectangle* rect = nullptr) {
  float dx, dz;
  gw_partition_cell* cell = resolveCell(w, column, row, &dx, &dz);
  if (!cell) return;
  if (log) {
    // A cell whose reaching nodes were tested as a neighbour's has the rest tested now.
    const bool reachingDone = log->neighbours && log->seen(cell, dx, dz, step);
    testMovedCell(q, cell, dx, dz, mask, reachingDone ? Part::NotReaching : Part::All);
    log->add(cell, dx, dz, step);
  } else {
    testMovedCell(q, cell, dx, dz, mask);
  }
  if (!cell->reach_in) return;
  const gw_cell_reach* r = cell->reach;
  if (dx != 0 || dz != 0) moveSegments(q, dx, dz);
  uint32_t meets[8] = {};
  for (int d = 0; d < 8; ++d)
    if (cell->reach_in & (1u << d)) meets[d] = segmentsMeetingRect(q, q.kind == Kind::Segment ? 1u : mask, r->in[d]);
  if (dx != 0 || dz != 0) moveSegments(q, -dx, -dz);
  for (int d = 0; d < 8; ++d) {
    if (!meets[d]) continue;
    gw_partition_cell* n = neighbourOf(w, r, d);
    if (log) {
      if (segmentDone(q)) return;
      if (log->seen(n, dx, dz, step)) continue;
      log->add(n, dx, dz, step);
      ++log->neighbours;
      testMovedCell(q, n, dx, dz, mask, Part::Reaching);
      continue;
    }
    // The neighbour's place in the grid; inside the rectangle it is tested there, unless the
    // wrap puts another cell there.
    const int64_t nc = column + kGwReachStep[d][0], nr = row + kGwReachStep[d][1];
    if (nc >= rect->c0 && nc <= rect->c1 && nr >= rect->r0 && nr <= rect->r1) {
      float ndx, ndz;
      if (resolveCell(w, nc, nr, &ndx, &ndz) == n && ndx == dx && ndz == dz) continue;
    }
    auto same = [&](const ExtraCell& e) { return e.cell == n && e.dx == dx && e.dz == dz; };
    if (auto it = std::find_if(extras->begin(), extras->end(), same); it != extras->end())
      it->mask |= meets[d];
    else
      extras->push_back({n, dx, dz, meets[d]});
  }
}

// Clips a-b to the world rectangle in x, z; false when nothing of it is inside.
bool clipToWorld(const gw_world* w, qVec3* a, qVec3* b) {
  double t0 = 0, t1 = 1;
  const double d[2] = {static_cast<double>(b->x) - a->x, static_cast<double>(b->z) - a->z};
  const double s[2] = {a->x, a->z};
  const double lo[2] = {w->origin[0], w->far_corner[1]}, hi[2] = {w->far_corner[0], w->origin[1]};
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (s[k] < lo[k] || s[k] > hi[k]) return false;
      continue;
    }
    double ta = (lo[k] - s[k]) / d[k], tb = (hi[k] - s[k]) / d[k];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  const qVec3 o = *a;
  *a = {static_cast<float>(o.x + t0 * d[0]), o.y, static_cast<float>(o.z + t0 * d[1])};
  *b = {static_cast<float>(o.x + t1 * d[0]), o.y, static_cast<float>(o.z + t1 * d[1])};
  return true;
}

// The grid cells the segment's x, z projection crosses, in order from p0.
void segmentWalk(Query& q, const gw_world* w) {
  qVec3 a = q.p0, b = q.p1;
  if (!w->virtual_on && !clipToWorld(w, &a, &b)) return;
  int64_t column = gridIndex(static_cast<double>(a.x) - w->origin[0], w->inv_cell[0]);
  int64_t row = gridIndex(static_cast<double>(a.z) - w->origin[1], w->inv_cell[1]);
  const double dx = static_cast<double>(b.x) - a.x, dz = static_cast<double>(b.z) - a.z;
  const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0), sz = dz > 0 ? 1 : (dz < 0 ? -1 : 0);
  const int stepColumn = w->inv_cell[0] < 0 ? -sx : sx;
  const int stepRow = w->inv_cell[1] < 0 ? -sz : sz;
  const int limit = w->virtual_on ? kMaxVirtualWalk : w->columns + w->rows + 4;
  WalkLog log;
  for (int steps = 0;; ++steps) {
    testSegmentCell(q, w, column, row, 0, &log, steps);
    if (segmentDone(q)) return;
    double tx = 2, tz = 2;
    if (stepColumn) {
      const int64_t boundary = stepColumn > 0 ? column + 1 : column;
      tx = (static_cast<double>(boundary) * w->cell_size[0] + w->origin[0] - a.x) / dx;
    }
    if (stepRow) {
      const int64_t boundary = stepRow > 0 ? row + 1 : row;
      tz = (static_cast<double>(boundary) * w->cell_size[1] + w->origin[1] - a.z) / dz;
    }
    if (tx > 1 && tz > 1) return;
    if (steps >= limit) {
      Q_REPORT(QERR_WARNING, "Segment crosses more than %d cells; the walk stops", limit);
      return;
    }
    const bool stepX = tx <= tz, stepZ = tz <= tx;
    if (stepX) column += stepColumn;
    if (stepZ) row += stepRow;
  }
}

void reportCoordinates(const char* what) { Q_REPORT(QERR_WARNING, "%s: coordinates not finite", what); }

}  // namespace

// ---- options --------------------------------------------------------------------------------------

void gwDISetFirstHitOnly(int on) { gOpt.firstHitOnly = on; }
void gwDISetStaticOnly(int on) { gOpt.staticOnly = on; }
uint32_t gwDISetExcludeFlags(uint32_t mask) {
  const uint32_t old = gOpt.exclude;
  gOpt.exclude = mask;
  return old;
}
void gwDISetMovedAfter(int on, int frame) { gOpt.movedAfter = on ? frame : -1; }
void gwDIResetOptions() { gOpt = Options{}; }

// ---- vertical queries -------------------------------------------------------------------------------

int gwDIPoint(gw_node* world, gw_di_result* result, float x, float y, float z) {
  gw_world* w = worldData(world);
  if (!w || !result) return 5;
  result->count = 0;
  if (!finite3(x, y, z)) {
    reportCoordinates("gwDIPoint");
    return 1;
  }
  QueryFrame frame;
  if (w->reach_stale) gwReachRebuild(w);
  Query q{Kind::Vertical};
  q.result = result;
  q.point = {x, y, z};
  if (w->row_table) {
    const int64_t column = gridIndex(static_cast<double>(x) - w->origin[0], w->inv_cell[0]);
    const int64_t row = gridIndex(static_cast<double>(z) - w->origin[1], w->inv_cell[1]);
    float dx, dz;
    if (gw_partition_cell* cell = resolveCell(w, column, row, &dx, &dz)) {
      q.point.x += dx;
      q.point.z += dz;
      testCellContents(q, cell, 0);
      if (cell->reach_in) pointNeighbours(q, w, cell);
      q.point = {x, y, z};
    }
  }
  for (int i = 0; i < world->child_count; ++i) {
    gw_node* n = world->children[i];
    if (n && (n->flags & GW_NODE_ACTIVE)) visit(q, n, world->child_count + 1, 0, 0);
  }
  return result->count > 0 ? 0 : 1;
}

int gwDIGroundHeight(gw_node* world, const qVec3* point, gw_di_result* result) {
  if (!result) return 0;
  result->count = 0;
  if (point) gwDIPoint(world, result, point->x, point->y, point->z);
  if (result->count == 0) {
    result->hits[0].attribute = kEmptyZoneWord;
    return 0;
  }
  int best = 0;
  for (int i = 1; i < result->count; ++i) {
    const gw_di_hit& h = result->hits[i];
    const gw_di_hit& b = result->hits[best];
    if (h.point.y > b.point.y || (h.point.y == b.point.y && (b.attribute & 0xFF) == 0)) best = i;
  }
  if (best != 0) result->hits[0] = result->hits[best];
  result->count = 1;
  return 0;
}

int gwDIPoints(gw_node* world, const qVec3* points, int count, float heightLimit, gw_di_result* results) {
  gw_world* w = worldData(world);
  if (!w || !points || !results) return 5;
  if (count > kMaxTestPoints) {
    Q_REPORT(QERR_WARNING, "More test pnts than space for: %d", count);
    count = kMaxTestPoints;
  }
  if (count < 0) count = 0;
  for (int i = 0; i < count; ++i) results[i].count = 0;
  QueryFrame frame;
  if (w->reach_stale) gwReachRebuild(w);
  Query q{Kind::Points};
  q.results = results;
  q.count = count;
  q.heightLimit = heightLimit;
  uint32_t active = 0;
  gw_partition_cell* cellOf[kMaxTestPoints] = {};
  float offset[kMaxTestPoints][2] = {};
  for (int i = 0; i < count; ++i) {
    q.pts[i] = points[i];
    if (!finite3(points[i].x, points[i].y, points[i].z)) {
      reportCoordinates("gwDIPoints");
      continue;
    }
    if (!w->row_table) {
      active |= 1u << i;
      continue;
    }
    const int64_t column = gridIndex(static_cast<double>(points[i].x) - w->origin[0], w->inv_cell[0]);
    const int64_t row = gridIndex(static_cast<double>(points[i].z) - w->origin[1], w->inv_cell[1]);
    float dx, dz;
    gw_partition_cell* cell = resolveCell(w, column, row, &dx, &dz);
    if (!cell) continue;  // off a fixed grid
    active |= 1u << i;
    cellOf[i] = cell;
    offset[i][0] = dx;
    offset[i][1] = dz;
    q.pts[i].x += dx;
    q.pts[i].z += dz;
  }
  if (w->row_table) {
    uint32_t pending = active;
    for (int i = 0; i < count; ++i) {
      if (!(pending & (1u << i))) continue;
      uint32_t mask = 0;
      for (int k = i; k < count; ++k)
        if ((pending & (1u << k)) && cellOf[k] == cellOf[i]) mask |= 1u << k;
      pending &= ~mask;
      testCellContents(q, cellOf[i], mask);
    }
    // The neighbours whose nodes reach under points of the cells: each once, for those points.
    gw_partition_cell* near[kMaxTestPoints * 8];
    uint32_t nearMask[kMaxTestPoints * 8];
    int nearCount = 0;
    for (int i = 0; i < count; ++i) {
      if (!(active & (1u << i)) || !cellOf[i]->reach_in) continue;
      const gw_cell_reach* r = cellOf[i]->reach;
      for (int d = 0; d < 8; ++d) {
        if (!(cellOf[i]->reach_in & (1u << d)) || !pointInRect(r->in[d], q.pts[i].x, q.pts[i].z)) continue;
        gw_partition_cell* n = neighbourOf(w, r, d);
        int k = 0;
        while (k < nearCount && near[k] != n) ++k;
        if (k == nearCount) near[nearCount] = n, nearMask[nearCount++] = 0;
        nearMask[k] |= 1u << i;
      }
    }
    for (int k = 0; k < nearCount; ++k) testCellContents(q, near[k], nearMask[k], Part::Reaching);
  }
  // The world's direct children see the points where the caller put them.
  for (int i = 0; i < count; ++i) {
    q.pts[i].x -= offset[i][0];
    q.pts[i].z -= offset[i][1];
  }
  if (active)
    for (int i = 0; i < world->child_count; ++i) {
      // An inactive node is refused first thing by the per-node step: passed over here without it.
      gw_node* n = world->children[i];
      if (n && (n->flags & GW_NODE_ACTIVE)) visit(q, n, world->child_count + 1, active, 0);
    }
  return 0;
}

// ---- segment queries --------------------------------------------------------------------------------

int gwDISegment(gw_node* world, gw_di_result* result, float x0, float y0, float z0, float x1, float y1, float z1) {
  gw_world* w = worldData(world);
  if (!w || !result) {
    gOpt.exclude = 0;
    return 5;
  }
  result->count = 0;
  if (!finite3(x0, y0, z0) || !finite3(x1, y1, z1)) {
    reportCoordinates("gwDISegment");
    gOpt.exclude = 0;
    return 1;
  }
  {
    QueryFrame frame;
    Query q{Kind::Segment};
    q.result = result;
    q.p0 = {x0, y0, z0};
    q.p1 = {x1, y1, z1};
    q.box = segmentBox(q.p0, q.p1);
    q.frame = gwFrameCount();
    if (w->reach_stale) gwReachRebuild(w);
    if (w->row_table && (w->virtual_on || overlapsWorldXZ(w, q.box))) segmentWalk(q, w);
    for (int i = 0; i < world->child_count && !segmentDone(q); ++i) {
      gw_node* n = world->children[i];
      if (!n || !(n->flags & GW_NODE_ACTIVE) || !(n->flags & GW_NODE_INTERSECT_SURFACE)) continue;
      if (!gModZoneVisible(n->zone_id) || staticRuleFails(q, n)) continue;
      visit(q, n, world->child_count + 1, 0, 0);
    }
  }
  gOpt.exclude = 0;
  return result->count > 0 ? 0 : 1;
}

int gwDISegmentNearest(gw_node* world, const qVec3* start, const qVec3* end, gw_di_result* result) {
  if (!start || !end || !result) {
    gOpt.exclude = 0;
    return 5;
  }
  const int rc = gwDISegment(world, result, start->x, start->y, start->z, end->x, end->y, end->z);
  if (rc != 0) return rc;
  const int n = result->count;
  result->nearest_count = static_cast<uint8_t>(n);
  if (n == 1) {
    result->count = 0;
    return 0;
  }
  int best = 0;
  for (int i = 0; i < n; ++i) {
    gw_di_hit& h = result->hits[i];
    const float dx = h.point.x - start->x, dy = h.point.y - start->y, dz = h.point.z - start->z;
    h.distance = dx * dx + dy * dy + dz * dz;
    if (h.distance < result->hits[best].distance) best = i;
  }
  result->count = static_cast<uint8_t>(best);
  return 0;
}

int gwDISegments(gw_node* world, const qVec3* points, int count, gw_di_result* results) {
  gw_world* w = worldData(world);
  if (!w || !points || !results) {
    gOpt.exclude = 0;
    return 5;
  }
  if (count > kMaxTestPoints) {
    Q_REPORT(QERR_WARNING, "More test pnts than space for: %d", count);
    count = kMaxTestPoints;
  }
  const int segments = count > 0 ? count / 2 : 0;
  for (int i = 0; i < segments; ++i) results[i].count = 0;
  Query q{Kind::Segments};
  q.results = results;
  q.count = segments;
  q.frame = gwFrameCount();
  uint32_t mask = 0;
  int64_t c0 = 0, c1 = -1, r0 = 0, r1 = -1;
  for (int i = 0; i < segments; ++i) {
    const qVec3 &a = points[2 * i], &b = points[2 * i + 1];
    q.pts[2 * i] = a;
    q.pts[2 * i + 1] = b;
    q.boxes[i] = segmentBox(a, b);
    if (!finite3(a.x, a.y, a.z) || !finite3(b.x, b.y, b.z)) {
      reportCoordinates("gwDISegments");
      continue;
    }
    if (!w->virtual_on && !overlapsWorldXZ(w, q.boxes[i])) continue;
    mask |= 1u << i;
    for (const qVec3* p : {&a, &b}) {
      const int64_t c = gridIndex(static_cast<double>(p->x) - w->origin[0], w->inv_cell[0]);
      const int64_t r = gridIndex(static_cast<double>(p->z) - w->origin[1], w->inv_cell[1]);
      if (c1 < c0) {
        c0 = c1 = c;
        r0 = r1 = r;
      } else {
        c0 = std::min(c0, c), c1 = std::max(c1, c), r0 = std::min(r0, r), r1 = std::max(r1, r);
      }
    }
  }
  if (!mask) {
    gOpt.exclude = 0;
    return 1;
  }
  {
    QueryFrame frame;
    if (w->row_table) {
      if (!w->virtual_on) {
        c0 = std::max<int64_t>(c0, 0), r0 = std::max<int64_t>(r0, 0);
        c1 = std::min<int64_t>(c1, w->columns - 1), r1 = std::min<int64_t>(r1, w->rows - 1);
      } else if (c1 - c0 >= kMaxVirtualSpan || r1 - r0 >= kMaxVirtualSpan) {
        Q_REPORT(QERR_WARNING, "Segments span more than %d cells a side; the walk is cut",
                 static_cast<int>(kMaxVirtualSpan));
        c1 = std::min(c1, c0 + kMaxVirtualSpan - 1);
        r1 = std::min(r1, r0 + kMaxVirtualSpan - 1);
      }
      if (w->reach_stale) gwReachRebuild(w);
      const Rectangle rect{c0, c1, r0, r1};
      std::vector<ExtraCell> extras;
      for (int64_t r = r0; r <= r1 && !segmentDone(q); ++r)
        for (int64_t c = c0; c <= c1 && !segmentDone(q); ++c)
          testSegmentCell(q, w, c, r, mask, nullptr, 0, &extras, &rect);
      for (size_t i = 0; i < extras.size() && !segmentDone(q); ++i)
        testMovedCell(q, extras[i].cell, extras[i].dx, extras[i].dz, extras[i].mask, Part::Reaching);
    }
    for (int i = 0; i < world->child_count && !segmentDone(q); ++i) {
      gw_node* n = world->children[i];
      if (!n || !(n->flags & GW_NODE_ACTIVE) || !(n->flags & GW_NODE_INTERSECT_SURFACE)) continue;
      if (!gModZoneVisible(n->zone_id) || staticRuleFails(q, n)) continue;
      visit(q, n, world->child_count + 1, mask, 0);
    }
  }
  gOpt.exclude = 0;
  for (int i = 0; i < segments; ++i)
    if (results[i].count > 0) return 0;
  return 1;
}

// ---- radius query -----------------------------------------------------------------------------------

namespace {

struct RadiusQuery {
  gw_node* world;
  qVec3 centre;
  const char* prefix;
  size_t prefixLength;
  float radius;
  int distanceTest, sightTest;
  gw_di_result* result;
};

void radiusNode(RadiusQuery& q, gw_node* n, int depth) {
  if (!n || depth > GW_MAX_TREE_DEPTH || q.result->count >= GW_DI_MAX_HITS) return;
  if (!(n->flags & GW_NODE_ACTIVE) || !gModZoneVisible(n->zone_id)) return;
  if (q.prefix && std::strncmp(n->description, q.prefix, q.prefixLength) != 0) return;
  if (!(n->flags & GW_NODE_PROXIMITY)) {
    if (n->class_type == GW_CLASS_WORLD && n != q.world) return;
    for (int i = 0; i < n->child_count && q.result->count < GW_DI_MAX_HITS; ++i)
      radiusNode(q, n->children[i], depth + 1);
    return;
  }
  if (!(n->flags & GW_NODE_BOUNDS_VALID)) return;
  qVec3 corners[8];
  {
    qMat34 level;
    qMatPushUse(&level);
    qMatIdentity();
    const int rc = gwNodeBuildNodeToAncestorMatrix(n, 1);
    if (rc == 0) qMatTransformBox(qMatTop(), &n->bounds, corners);
    qMatPop();
    if (rc != 0) return;
  }
  qVec3 centre;
  float sphereRadius;
  gwSphereFromCorners(corners, &centre, &sphereRadius);
  float stored = 0;
  if (q.distanceTest) {
    const float dx = q.centre.x - centre.x, dy = q.centre.y - centre.y, dz = q.centre.z - centre.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz) - sphereRadius;
    stored = d < 0 ? 0 : d * d;
    if (stored > q.radius * q.radius) return;
  }
  if (q.sightTest && (n->flags & GW_NODE_SIGHT_TEST)) {
    const int savedFirst = gOpt.firstHitOnly;
    gOpt.firstHitOnly = 1;
    gOpt.exclude = GW_NODE_SIGHT_EXCLUDE;
    const uint32_t own = n->flags & GW_NODE_INTERSECT_SURFACE;
    n->flags &= ~GW_NODE_INTERSECT_SURFACE;
    gw_di_result sight;
    const int rc = gwDISegment(q.world, &sight, q.centre.x, q.centre.y, q.centre.z, centre.x, centre.y, centre.z);
    n->flags |= own;
    gOpt.firstHitOnly = savedFirst;
    if (rc == 0) return;
  }
  gw_di_hit& h = q.result->hits[q.result->count++];
  h.point = centre;
  h.distance = stored;
  h.material = nullptr;
  h.node = n;
}

}  // namespace

int gwDIRadius(gw_node* world, const qVec3* centre, const char* prefix, float radius, int distanceTest, int sightTest,
               gw_di_result* result) {
  gw_world* w = worldData(world);
  if (!w || !centre || !result) return 5;
  result->count = 0;
  if (!finite3(centre->x, centre->y, centre->z) || !std::isfinite(radius)) {
    reportCoordinates("gwDIRadius");
    return 1;
  }
  QueryFrame frame;
  RadiusQuery q{world, *centre, prefix, prefix ? std::strlen(prefix) : 0, radius, distanceTest, sightTest, result};
  if (w->row_table && w->columns > 0 && w->rows > 0) {
    int c0, r0, c1, r1;
    int rc = gwWorldCellAtClamped(world, &c0, centre->x - radius, centre->z + radius, &r0);
    if (rc == 0) rc = gwWorldCellAtClamped(world, &c1, centre->x + radius, centre->z - radius, &r1);
    if (rc != 0) return rc;
    c0 = std::clamp(c0, 0, w->columns - 1), c1 = std::clamp(c1, 0, w->columns - 1);
    r0 = std::clamp(r0, 0, w->rows - 1), r1 = std::clamp(r1, 0, w->rows - 1);
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) {
        const gw_partition_cell& cell = w->row_table[r][c];
        for (int i = 0; i < cell.node_count && result->count < GW_DI_MAX_HITS; ++i) radiusNode(q, cell.nodes[i], 0);
      }
  }
  radiusNode(q, world, 0);
  return result->count > 0 ? 0 : 1;
}
