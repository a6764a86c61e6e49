// The segment query as far as the model module needs it (static sun shadows, the screen point
// under the cursor in hardware mode): every node of the world's cells and its direct children
// is walked down its tree and the segment is tested against the polygons of their models in
// world space. The box prefilter, the cell walk, placed instances and the query options other
// than first-hit-only come with the intersection queries' own work.
#include <cmath>
#include <cstring>

#include "qClsLocal.h"
#include "qModel.h"

namespace {

// State of the running query, refilled by gwDISegment. Being global, it lets the tree walk pass
// only node and depth, so one query has to end before another begins.
struct Query {
  gw_di_result* result;
  qVec3 p0, p1;
  int firstHitOnly = 0;
};

// Both settings outlast a query. gwDIGroundHeight therefore puts this one back to 0 after its own
// query; left at 1, it would cut later queries to one hit.
int gFirstHitOnly = 0;
uint32_t gExcludeFlags = 0;
Query gQuery;

qVec3 sub(const qVec3& a, const qVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
qVec3 cross(const qVec3& a, const qVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(const qVec3& a, const qVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The segment against one convex polygon of world-space vertices: hits only from the front
// unless two-sided.
bool segmentPolygon(const qVec3* v, int n, bool twoSided, qVec3* point, qVec3* normal) {
  // Left unnormalised: its length scales d0 and d1 alike and cancels out in t.
  const qVec3 nrm = cross(sub(v[1], v[0]), sub(v[2], v[0]));
  const float d1 = dot(sub(gQuery.p1, v[0]), nrm);
  // A one-sided polygon needs p1 strictly behind its plane; the sign test below then requires p0
  // in front of it or on it.
  if (d1 >= 0.0f && !twoSided) return false;
  const float d0 = dot(sub(gQuery.p0, v[0]), nrm);
  if (std::signbit(d0) == std::signbit(d1)) return false;
  // With d0 = 3 and d1 = -1, t is 3 / 4: the plane is met three quarters of the way from p0 to p1.
  const float t = d0 / (d0 - d1);
  const qVec3 p{gQuery.p0.x + t * (gQuery.p1.x - gQuery.p0.x), gQuery.p0.y + t * (gQuery.p1.y - gQuery.p0.y),
                gQuery.p0.z + t * (gQuery.p1.z - gQuery.p0.z)};
  // Project on the plane of the two axes other than the normal's largest component.
  const float ax = std::fabs(nrm.x), ay = std::fabs(nrm.y), az = std::fabs(nrm.z);
  // Dropping the largest component keeps the projected polygon from shrinking to a line. A normal
  // of (0, -2, 1) drops y and gives sign -1, which makes the inner side of each edge positive
  // whichever way the polygon faces.
  const int drop = ax >= ay && ax >= az ? 0 : (ay >= az ? 1 : 2);
  const float sign = (drop == 0 ? nrm.x : drop == 1 ? nrm.y : nrm.z) < 0.0f ? -1.0f : 1.0f;
  auto uv = [&](const qVec3& q, float* u, float* w) {
    if (drop == 0)
      *u = q.y, *w = q.z;
    else if (drop == 1)
      *u = q.z, *w = q.x;
    else
      *u = q.x, *w = q.y;
  };
  float pu, pw;
  uv(p, &pu, &pw);
  for (int i = 0; i < n; ++i) {
    float au, aw, bu, bw;
    uv(v[i], &au, &aw);
    uv(v[(i + 1) % n], &bu, &bw);
    // The small negative slack lets a point on an edge shared by two polygons count as inside.
    // Written as a negated comparison, the test also rejects NaN.
    if (!(sign * ((bu - au) * (pw - aw) - (bw - aw) * (pu - au)) > -0.0001f)) return false;
  }
  *point = p;
  *normal = nrm;
  Vec3Normalize(normal);
  return true;
}

bool full() {
  if (gQuery.result->count < GW_DI_MAX_HITS) return false;
  Q_REPORT(QERR_WARNING, "Database intersections array is full");
  return true;
}

// Checked by the loops at each level, so one hit ends the whole walk. The hit kept is the first in
// walk order, not one chosen by distance.
bool done() { return gQuery.firstHitOnly && gQuery.result->count > 0; }

void testModel(gw_node* node, const Model3D* model) {
  if (!model || !model->polygons || !model->vertices) return;
  const qMat34* top = qMatTopIsIdentity() ? nullptr : qMatTop();
  for (int p = 0; p < model->polygonCount && !done(); ++p) {
    const ModelPolygon& poly = model->polygons[p];
    const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
    // Fewer than three vertices give no plane, and more than Q_POLY_SLOTS would overrun v.
    if (n < 3 || n > Q_POLY_SLOTS || !poly.vertices) continue;
    qVec3 v[Q_POLY_SLOTS];
    for (int i = 0; i < n; ++i) {
      const int k = poly.vertices[i];
      // An index outside the model's vertices becomes the model's origin, so the array is not read
      // out of bounds.
      v[i] = k >= 0 && k < model->vertexCount ? model->vertices[k] : qVec3{0, 0, 0};
      if (top) qMatTransformPointsBy(top, &v[i], 1);
    }
    const bool twoSided = (poly.word & QPOLY_BACKFACE) != 0;
    qVec3 point, normal;
    bool hit = false;
    if (poly.word & QPOLY_STRIP) {
      for (int k = 0; k + 2 < n && !hit; ++k) {
        // Odd triangles swap their last two vertices to keep one winding along the strip: k = 0
        // takes 0, 1, 2; k = 1 takes 1, 3, 2; k = 2 takes 2, 3, 4.
        const qVec3 tri[3] = {v[k], v[(k + 1) | 1], v[(k + 2) & ~1]};
        hit = segmentPolygon(tri, 3, twoSided, &point, &normal);
      }
    } else {
      hit = segmentPolygon(v, n, twoSided, &point, &normal);
    }
    if (!hit || full()) continue;
    gw_di_hit& h = gQuery.result->hits[gQuery.result->count++];
    h.normal = normal;
    h.point = point;
    // Copies the raw bits, with no numeric conversion.
    std::memcpy(&h.attribute, &poly.zone, sizeof h.attribute);
    h.distance = 0.0f;
    h.material = poly.material;
    h.node = node;
  }
}

bool takesPart(const gw_node* node) {
  return node && (node->flags & GW_NODE_ACTIVE) && (node->flags & GW_NODE_INTERSECT_SURFACE) &&
         !(node->flags & gExcludeFlags) && gModZoneVisible(node->zone_id);
}

void testNode(gw_node* node, int depth) {
  // Refusing a node drops its whole subtree. This return comes before any push, so the matrix
  // stack stays balanced.
  if (!takesPart(node) || done() || depth > GW_MAX_TREE_DEPTH) return;
  gw_node** children = node->children;
  int childCount = node->child_count;
  // Declared outside the switch so that it lives until the qMatPop at the end.
  qMat34 level;
  bool pushed = false;
  switch (node->class_type) {
    case GW_CLASS_OBJECT3D:
    case GW_CLASS_ANIMATE:
    case GW_CLASS_CAMERA:
      if (const qMat34* own = gwNodeOwnMatrix(node)) {
        qMatPush(&level);
        qMatMult(own, 1);
        pushed = true;
      }
      break;
    case GW_CLASS_LOD:
      // Only near detail is tested: a near_sq of 4 is walked, one of 9 is skipped with its
      // children.
      if (auto* lod = static_cast<gw_lod*>(node->class_data); !lod || lod->near_sq > 5.0f) return;
      break;
    case GW_CLASS_SEQUENCE: {
      auto* seq = static_cast<gw_sequence*>(node->class_data);
      if (!seq || !seq->active || seq->current < 0 || seq->current >= seq->count) return;
      // The child list is replaced by the current entry alone, so the other frames cannot be hit.
      children = &gwSequenceEntries(seq)[seq->current].node;
      childCount = 1;
      break;
    }
    case GW_CLASS_LIGHT:
    case GW_CLASS_SOUND: return;
    default: break;
  }
  testModel(node, node->graphics_data);
  for (int i = 0; i < childCount && !done(); ++i) testNode(children[i], depth + 1);
  if (pushed) qMatPop();
}

}  // namespace

void gwDISetFirstHitOnly(int on) { gFirstHitOnly = on; }

uint32_t gwDISetExcludeFlags(uint32_t mask) {
  const uint32_t old = gExcludeFlags;
  gExcludeFlags = mask;
  return old;
}

int gwDISegment(gw_node* world, gw_di_result* result, float x0, float y0, float z0, float x1, float y1, float z1) {
  int rc;
  auto* w = gwData<gw_world>(world, GW_CLASS_WORLD, &rc);
  if (!w) return rc;
  if (!result) return 5;
  // Pending node updates are carried out before the walk reads the tree.
  if (gCls.lists[GW_LIST_UPDATE].head) gwListFlushUpdates();
  result->count = 0;
  gQuery = Query{result, {x0, y0, z0}, {x1, y1, z1}, gFirstHitOnly};
  qMat34 level;
  qMatPush(&level);
  // Node matrices multiply onto identity, which puts the vertices in the world space of the
  // segment; the pop gives the caller's matrix back.
  qMatIdentity();
  for (int r = 0; r < w->rows && w->row_table && !done(); ++r) {
    if (!w->row_table[r]) continue;
    for (int c = 0; c < w->columns && !done(); ++c) {
      const gw_partition_cell& cell = w->row_table[r][c];
      for (int i = 0; i < cell.node_count && !done(); ++i) testNode(cell.nodes[i], 0);
    }
  }
  for (int i = 0; i < world->child_count && !done(); ++i) testNode(world->children[i], 0);
  qMatPop();
  // 0 reports at least one hit and 1 none, so the result must not be read as a truth value.
  return result->count > 0 ? 0 : 1;
}
