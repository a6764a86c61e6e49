// Static sun shadows, computed once for a whole world: every model vertex that cannot see the
// sun (a segment toward it meets the scene) darkens the cached colours of its polygon corners.
#include <cstring>

#include "qClass.h"
#include "qError.h"
#include "qModLocal.h"

namespace {

// Shared by MakeShadows and gModShadowModelStatic. The world pointer also serves as the switch: it
// is set only while MakeShadows runs, and gModShadowModelStatic returns at once while it is null.
struct StaticShadows {
  qVec3 sunOffset{};
  gw_node* world = nullptr;
};

StaticShadows gShadow;

constexpr float kShadowed = 0.2f;
constexpr float kSunDistance = 1000.0f;

// Shadows the models of a subtree, building each object's matrix on the way down. An inactive
// node, or one without the surface flag, cuts off everything below it.
void visit(gw_node* node, int depth) {
  if (!node || depth > GW_MAX_TREE_DEPTH) return;
  if (!(node->flags & GW_NODE_ACTIVE) || !(node->flags & GW_NODE_INTERSECT_SURFACE)) return;
  // An LOD node passes on all its children, not one chosen level, so each level of detail gets its
  // own darkened colours.
  if (node->class_type == GW_CLASS_LOD) {
    for (int i = 0; i < node->child_count; ++i) visit(node->children[i], depth + 1);
    return;
  }
  if (node->class_type != GW_CLASS_OBJECT3D) return;
  qMat34 level;
  const qMat34* own = gwNodeOwnMatrix(node);
  if (own) {
    // The saved level lives in this stack frame, so the qMatPop below has to run before visit
    // returns.
    qMatPush(&level);
    qMatMult(own, 1);
  }
  gModShadowModelStatic(node->graphics_data);
  for (int i = 0; i < node->child_count; ++i) {
    gw_node* child = node->children[i];
    if (child && (child->class_type == GW_CLASS_OBJECT3D || child->class_type == GW_CLASS_LOD)) visit(child, depth + 1);
  }
  if (own) qMatPop();
}

}  // namespace

void gModShadowModelStatic(Model3D* model) {
  if (!model || model->displayMode != 0 || model->polygonCount <= 0 || !model->polygons || !gShadow.world) return;
  const int n = model->vertexCount;
  if (n > Q_WORK_VERTICES) {
    Q_REPORT(QERR_WARNING, "Static shadows: model of %d vertices is beyond %d; left unshadowed", n,
             static_cast<int>(Q_WORK_VERTICES));
    return;
  }
  // Overwritten by each call; the count check above keeps n within both arrays.
  static qVec3 world[Q_WORK_VERTICES];
  static uint8_t dark[Q_WORK_VERTICES];
  const bool morphing = (model->flags & QMODEL_MORPH) && model->morphWeight != 0.0f && model->morphCount != 0;
  for (int i = 0; i < n; ++i) {
    world[i] = model->vertices[i];
    // Only the first morphCount vertices have a morph offset; the others keep their base position.
    if (morphing && i < model->morphCount && model->morph) {
      world[i].x += model->morphWeight * model->morph[i].x;
      world[i].y += model->morphWeight * model->morph[i].y;
      world[i].z += model->morphWeight * model->morph[i].z;
    }
  }
  if (!qMatTopIsIdentity()) qMatTransformPointsBy(qMatTop(), world, n);
  const qVec3& o = gShadow.sunOffset;
  for (int i = 0; i < n; ++i) {
    gw_di_result hits;
    const qVec3& v = world[i];
    // A nonzero result from the segment test leaves the vertex lit, even if hits were counted.
    dark[i] = gwDISegment(gShadow.world, &hits, v.x, v.y, v.z, v.x + o.x, v.y + o.y, v.z + o.z) == 0 && hits.count > 0;
  }
  for (int p = 0; p < model->polygonCount; ++p) {
    ModelPolygon& poly = model->polygons[p];
    const int count = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
    if (!poly.colors || !poly.vertices) continue;
    for (int k = 0; k < count; ++k) {
      const int v = poly.vertices[k];
      if (v < 0 || v >= n || !dark[v]) continue;
      // Scaled in place, 255 to 51 for instance, so running twice over the same polygon would
      // darken it twice (255 to 10.2).
      poly.colors[k] = {poly.colors[k].x * kShadowed, poly.colors[k].y * kShadowed, poly.colors[k].z * kShadowed};
    }
  }
}

void MakeShadows() {
  gw_node* sun = gwListFindNode(GW_LIST_LIGHTS, "sunlight");
  if (!sun || sun->class_type != GW_CLASS_LIGHT || !sun->class_data) return;
  auto* light = static_cast<gw_light*>(sun->class_data);
  gwLightComputeWorld(sun, light);
  // The aim points away from the sun, hence the minus: an aim of (0, -1, 0) gives the offset (0,
  // 1000, 0).
  gShadow.sunOffset = {-kSunDistance * light->world_aim.x, -kSunDistance * light->world_aim.y,
                       -kSunDistance * light->world_aim.z};
  gw_node* worldNode = gwListFindNode(GW_LIST_WORLDS, "world1");
  if (!worldNode || worldNode->class_type != GW_CLASS_WORLD || !worldNode->class_data) return;
  auto* w = static_cast<gw_world*>(worldNode->class_data);
  gShadow.world = worldNode;
  gwListFlushUpdates();
  // One hit is enough to darken a vertex, so the search may stop there; the mode is set back to 0
  // after the walk.
  gwDISetFirstHitOnly(1);
  qMat34 level;
  qMatPush(&level);
  // Starting from identity makes the matrices pushed in visit lead to world space, where the sun
  // offset and the segment test work.
  qMatIdentity();
  for (int r = 0; r < w->rows && w->row_table; ++r) {
    if (!w->row_table[r]) continue;
    for (int c = 0; c < w->columns; ++c) {
      const gw_partition_cell& cell = w->row_table[r][c];
      for (int i = 0; i < cell.node_count; ++i) visit(cell.nodes[i], 0);
    }
  }
  for (int i = 0; i < worldNode->child_count; ++i) visit(worldNode->children[i], 0);
  qMatPop();
  gwDISetFirstHitOnly(0);
  gShadow.world = nullptr;
}
