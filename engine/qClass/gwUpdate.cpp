// Boxes, the update of a changed node and its recursions, and world transforms built by
// walking a node's ancestors.
#include <cmath>
#include <cstring>
#include <string>

#include "qClsLocal.h"

namespace {

// Carries changes through the node graph and works out where nodes stand in the world. A node's
// model box and its children's boxes merge into its own box, which then selects its world cell or
// marks its other parents for update. gwNodeUpdate does this for one node, updateSubtree runs it
// children first, and updateUpward continues through parents that are not worlds. World transforms
// are multiplied root first on the shared matrix stack, reusing an object's cached world matrix
// while it is not stale. Queries that need the stack push an identity first and pop it before
// returning.
std::string describe(const gw_node* n) { return std::string(n->description, strnlen(n->description, 36)); }

constexpr qVec3 kUnitScale = {1, 1, 1};
constexpr qVec3 kZero = {0, 0, 0};

void mergeBox(qBox* into, const qBox& b) {
  into->min.x = std::fmin(into->min.x, b.min.x);
  into->min.y = std::fmin(into->min.y, b.min.y);
  into->min.z = std::fmin(into->min.z, b.min.z);
  into->max.x = std::fmax(into->max.x, b.max.x);
  into->max.y = std::fmax(into->max.y, b.max.y);
  into->max.z = std::fmax(into->max.z, b.max.z);
}

// Rebuilds a local matrix from rotation, the matrix's own translation and scale.
void rebuildMatrix(qMat34* m, const qVec3* rotate, const qVec3* scale) {
  // Copied out first because the identity load below overwrites the matrix in place, translation
  // included.
  const qVec3 t = m->T;
  qMatPushUse(m);
  qMatIdentity();
  qMatTransform(rotate, &t, scale);
  qMatPop();
}

// Decides whether boxCorners looks for an own matrix and whether it reports 3. Class values above
// GW_CLASS_SWITCH count as having no transform.
bool hasBoxTransform(uint32_t cls) {
  switch (cls) {
    case GW_CLASS_WINDOW:
    case GW_CLASS_DISPLAY:
    case GW_CLASS_SWITCH:
    case GW_CLASS_NONE: return false;
    default: return cls <= GW_CLASS_SWITCH;
  }
}

// The eight corners of the node box under its own matrix and then the stack top.
int boxCorners(gw_node* node, qVec3 out[8]) {
  // Status 5 is the only one that leaves the corners unwritten. Callers get filled corners along
  // with 1 (box not valid) and 3 (class without a box transform).
  if (!node || !node->class_data) return 5;
  const int valid = (node->flags & GW_NODE_BOUNDS_VALID) != 0;
  const qMat34* own = hasBoxTransform(node->class_type) ? gwNodeOwnMatrix(node) : nullptr;
  // With an identity on top the node's matrix alone is enough, which saves a push and a multiply.
  if (own && qMatTopIsIdentity()) {
    qMatTransformBox(own, &node->bounds, out);
  } else if (own) {
    qMat34 m;
    // The product is formed on a pushed matrix, so the caller's stack top is unchanged afterwards.
    qMatPush(&m);
    qMatMult(own, 1);
    qMatTransformBox(qMatTop(), &node->bounds, out);
    qMatPop();
  } else {
    static const qMat34 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    qMatTransformBox(qMatTopIsIdentity() ? &kIdentity : qMatTop(), &node->bounds, out);
  }
  // The class test comes first, so a node with neither a transform nor a valid box reports 3, not
  // 1.
  if (!hasBoxTransform(node->class_type)) return 3;
  return valid ? 0 : 1;
}

// Updates flagged children before the node itself, because the node's box is merged from theirs
// and would otherwise use old ones.
void updateSubtree(gw_node* node, int depth) {
  if (depth > GW_MAX_TREE_DEPTH) {
    // The rest is reached from the update list itself, starting again from these nodes.
    Q_REPORT(QERR_FAILURE, "Node tree deeper than %d levels; update of %s deferred", GW_MAX_TREE_DEPTH,
             describe(node).c_str());
    return;
  }
  if (node->class_type == GW_CLASS_WORLD && node->class_data) {
    // A world's own children (wake nodes and the like, mostly idle) are walked only when one
    // of them was asked for an update since the last walk: the world is updated after every
    // move in its cells, and a walk per move would grow with the number of children.
    auto* w = static_cast<gw_world*>(node->class_data);
    if (w->children_current) {
      gwNodeUpdate(node);
      gwListRemove(GW_LIST_UPDATE, node);
      return;
    }
    // Set before the walk: a child asked for an update again during it clears it again.
    w->children_current = depth < GW_MAX_TREE_DEPTH ? 1 : 0;
  }
  // Nothing changes the child list before the first child that needs an update: the copy that
  // stays valid while the children are updated starts there (and is not made when none does).
  int first = 0;
  while (first < node->child_count && !(node->children[first]->flags & GW_NODE_NEEDS_UPDATE)) ++first;
  if (first < node->child_count) {
    gwNodeSnapshot children(node->children + first, node->child_count - first);
    // The flag is tested again for each child, since updating an earlier sibling may already have
    // dealt with this one.
    for (int i = 0; i < children.size(); ++i)
      if (children[i]->flags & GW_NODE_NEEDS_UPDATE) updateSubtree(children[i], depth + 1);
  }
  gwNodeUpdate(node);
  gwListRemove(GW_LIST_UPDATE, node);
}

// Brings a node and then its ancestors up to date. The climb goes on even when this node needs
// nothing, as a parent may still be waiting; world parents are left out.
void updateUpward(gw_node* node, int depth) {
  if (depth > GW_MAX_TREE_DEPTH) {
    Q_REPORT(QERR_FAILURE, "Node tree deeper than %d levels; update above %s deferred", GW_MAX_TREE_DEPTH,
             describe(node).c_str());
    return;
  }
  if (node->flags & GW_NODE_NEEDS_UPDATE) updateSubtree(node, 0);
  // Updating a parent can change links, so the loop runs over a copy of the parent list.
  gwNodeSnapshot parents(node->parents, node->parent_count);
  for (int i = 0; i < parents.size(); ++i)
    if (parents[i]->class_type != GW_CLASS_WORLD) updateUpward(parents[i], depth + 1);
  gwListPurge();
}

}  // namespace

// Gives the matrix that takes the node's box into its parent's space. Null means there is nothing
// to apply, and callers then use the box as it is; this covers identity objects, animate nodes
// that are inactive or off, and classes without a matrix here.
const qMat34* gwNodeOwnMatrix(const gw_node* node) {
  if (!node || !node->class_data) return nullptr;
  switch (node->class_type) {
    case GW_CLASS_CAMERA: return &static_cast<const gw_camera*>(node->class_data)->matrix;
    case GW_CLASS_OBJECT3D: {
      auto* o = static_cast<const gw_object3d*>(node->class_data);
      return (o->flags & GW_OBJ_IDENTITY) ? nullptr : &o->matrix;
    }
    case GW_CLASS_ANIMATE: {
      auto* a = static_cast<const gw_animate*>(node->class_data);
      return ((node->flags & GW_NODE_ACTIVE) && (a->flags & GW_ANIM_ON)) ? &a->matrix : nullptr;
    }
    default: return nullptr;
  }
}

// ---- boxes ------------------------------------------------------------------------------------

int gwNodeGetBounds(gw_node* node, float out[6]) {
  if (!node || !node->class_data) return 5;
  // Reads the box as six consecutive floats, so qBox must keep min x, y, z followed by max x, y,
  // z. The values are copied even when the status is 1.
  const float* b = &node->bounds.min.x;
  for (int i = 0; i < 6; ++i) out[i] = b[i];
  return (node->flags & GW_NODE_BOUNDS_VALID) ? 0 : 1;
}

int gwNodeGetBoundsRef(gw_node* node, qBox** out) {
  if (!node || !node->class_data) return 5;
  // Unlike gwNodeGetBounds, an invalid box is not handed out: *out stays untouched and the caller
  // must check the status.
  if (!(node->flags & GW_NODE_BOUNDS_VALID)) return 1;
  *out = &node->bounds;
  return 0;
}

int gwNodeGetBoxCorners(gw_node* node, qVec3 out[8]) { return boxCorners(node, out); }

int gwNodeGetBoxCornersXZ(gw_node* node, float out[16]) {
  qVec3 corners[8];
  const int rc = boxCorners(node, corners);
  if (rc == 5) return rc;
  // Height is dropped and the pairs are packed: corner 3 lands in out[6] and out[7].
  for (int i = 0; i < 8; ++i) {
    out[2 * i] = corners[i].x;
    out[2 * i + 1] = corners[i].z;
  }
  return rc;
}

int gwNodeGetTransformedBounds(gw_node* node, float out[6]) {
  qVec3 corners[8];
  const int rc = boxCorners(node, corners);
  if (rc == 5) return rc;
  // Starting from corner 0 rather than from zeros keeps the origin out of the result unless the
  // box really covers it.
  qBox box = {corners[0], corners[0]};
  for (int i = 1; i < 8; ++i) mergeBox(&box, qBox{corners[i], corners[i]});
  const float* b = &box.min.x;
  for (int i = 0; i < 6; ++i) out[i] = b[i];
  return rc;
}

// Leaves the y members of out as they were. Status 1 or 3 still comes with x and z filled in; only
// 5 writes nothing.
int gwNodeGetBoundsXZ(gw_node* node, qBox* out) {
  float b[6];
  const int rc = gwNodeGetTransformedBounds(node, b);
  if (rc == 5) return rc;
  // min x, min z, max x, max z in the x and z places of the record.
  out->min.x = b[0];
  out->min.z = b[2];
  out->max.x = b[3];
  out->max.z = b[5];
  return rc;
}

// ---- update -----------------------------------------------------------------------------------

int gwNodeUpdateModelBounds(gw_node* node) {
  if (!node) return 5;
  if (node->graphics_data) {
    gwModelComputeBounds(node->graphics_data, &node->model_bounds);
    node->flags |= GW_NODE_MODEL_BOUNDS_VALID;
  } else {
    // The old model box stays in memory, so readers have to test the flag before using it.
    node->flags &= ~GW_NODE_MODEL_BOUNDS_VALID;
  }
  return 0;
}

int gwNodeUpdateChildBounds(gw_node* node) {
  if (!node) return 5;
  // The flag also serves as the loop's marker for the first usable child: that box is copied, and
  // later ones are merged into it.
  node->flags &= ~GW_NODE_CHILDREN_BOUNDS_VALID;
  if (node->class_type == GW_CLASS_WORLD || node->child_count == 0) return 0;
  for (int i = 0; i < node->child_count; ++i) {
    const gw_node* c = node->children[i];
    if (!(c->flags & GW_NODE_BOUNDS_VALID)) continue;
    qBox box = c->bounds;
    // Child boxes are kept in the child's own space. A box spanning x 0 to 2 under a matrix that
    // only moves it by 5 enters the merge as 5 to 7.
    if (const qMat34* m = gwNodeOwnMatrix(c)) qMatBounds(m, &c->bounds, &box);
    if (node->flags & GW_NODE_CHILDREN_BOUNDS_VALID) {
      mergeBox(&node->children_bounds, box);
    } else {
      node->children_bounds = box;
      node->flags |= GW_NODE_CHILDREN_BOUNDS_VALID;
    }
  }
  return 0;
}

// Merges the model and child boxes into the node's box, then tells the parents. Both source boxes
// must already be current, which is why gwNodeUpdate refreshes them first.
int gwNodeUpdateBounds(gw_node* node) {
  if (!node) return 5;
  if (node->class_type == GW_CLASS_WORLD) return 0;
  const bool model = node->flags & GW_NODE_MODEL_BOUNDS_VALID;
  const bool children = node->flags & GW_NODE_CHILDREN_BOUNDS_VALID;
  if (model && children) {
    node->bounds = node->model_bounds;
    mergeBox(&node->bounds, node->children_bounds);
  } else if (model) {
    node->bounds = node->model_bounds;
  } else if (children) {
    node->bounds = node->children_bounds;
  } else {
    node->flags &= ~GW_NODE_BOUNDS_VALID;
    // Without a box the node reaches nothing over its cell's edges.
    for (int i = 0; i < node->parent_count; ++i)
      if (gw_node* p = node->parents[i]; p->class_type == GW_CLASS_WORLD && p->class_data)
        gwReachPlace(static_cast<gw_world*>(p->class_data), node->cell_column, node->cell_row, node, nullptr);
    return 0;
  }
  node->flags |= GW_NODE_BOUNDS_VALID;
  node->dirty |= GW_DIRTY_SPHERE;

  bool haveWorldBox = false;
  qBox worldBox{};
  // The loop takes the node out of worlds and places it again, so it must not walk the live parent
  // list.
  gwNodeSnapshot parents(node->parents, node->parent_count);
  for (int i = 0; i < parents.size(); ++i) {
    gw_node* parent = parents[i];
    if (parent->class_type != GW_CLASS_WORLD) {
      // Other parents are only marked and queued here; their boxes are merged again when their own
      // update runs.
      parent->dirty |= GW_DIRTY_CHILDREN;
      gwNodeRequestUpdateAppend(parent);
      continue;
    }
    // The box in the parent's space is needed only for world parents, so it is worked out at the
    // first one and reused for the rest.
    if (!haveWorldBox) {
      worldBox = node->bounds;
      if (const qMat34* m = gwNodeOwnMatrix(node)) qMatBounds(m, &node->bounds, &worldBox);
      haveWorldBox = true;
    }
    // Column and row -1 stand for no cell. Landmarks keep that value whatever their box covers.
    int column = -1, row = -1;
    if (!(node->flags & GW_NODE_LANDMARK))
      gwWorldCellForBox(parent, &column, worldBox.min.x, worldBox.max.x, worldBox.min.z, worldBox.max.z, &row);
    // A node going from cell (2, 3) to (3, 3) is removed and placed again. If the cell is
    // unchanged, only the cell and the node's reach are refreshed, and for -1 nothing is done.
    if (column != node->cell_column || row != node->cell_row) {
      gwWorldRemoveChild(parent, node);
      gwWorldPlaceChild(parent, node, column, row);
    } else if (column >= 0 && row >= 0) {
      gwWorldTouchCell(parent, column, row);
      gwReachPlace(static_cast<gw_world*>(parent->class_data), column, row, node, &worldBox);
    }
  }
  return 0;
}

// Refreshes the source boxes, then any matrix the class keeps, and merges the node's box last,
// since the box passed to a world depends on that matrix.
int gwNodeUpdate(gw_node* node) {
  if (!node) return 5;
  bool boxUpdate = false;
  if (node->dirty & GW_DIRTY_MODEL) {
    gwNodeUpdateModelBounds(node);
    boxUpdate = true;
  }
  if (node->dirty & GW_DIRTY_CHILDREN) {
    gwNodeUpdateChildBounds(node);
    boxUpdate = true;
  }
  // Cleared before the class step, so a bit set from here on stays for a later update.
  node->dirty &= ~(GW_DIRTY_MODEL | GW_DIRTY_CHILDREN);

  int result = 0;
  bool classUpdatedBox = false;
  switch (node->class_type) {
    case GW_CLASS_CAMERA:
      if (auto* c = static_cast<gw_camera*>(node->class_data); c && (c->flags & GW_CAM_MATRIX_STALE)) {
        // A matrix that was set directly is kept; only one derived from rotation and translation
        // is rebuilt.
        if (!(c->flags & GW_CAM_MATRIX_SET)) {
          qMatPushUse(&c->matrix);
          qMatIdentity();
          qMatTransform(&c->rotate, &c->translate, &kUnitScale);
          qMatPop();
        }
        gwNodeUpdateBounds(node);
        classUpdatedBox = true;
        c->flags &= ~GW_CAM_MATRIX_STALE;
      }
      break;
    case GW_CLASS_OBJECT3D:
      if (auto* o = static_cast<gw_object3d*>(node->class_data); o && (o->flags & GW_OBJ_MATRIX_DIRTY)) {
        if (!(o->flags & GW_OBJ_MATRIX_SET)) rebuildMatrix(&o->matrix, &o->rotate, &o->scale);
        // A new matrix moves the node within its parent even when its own box is the same, so the
        // parents have to be told.
        gwNodeUpdateBounds(node);
        classUpdatedBox = true;
        o->flags &= ~GW_OBJ_MATRIX_DIRTY;
      }
      break;
    case GW_CLASS_ANIMATE:
      if (auto* a = static_cast<gw_animate*>(node->class_data)) {
        if ((node->flags & GW_NODE_ACTIVE) && (a->flags & GW_ANIM_ON) && (a->change & GW_ANIM_MATRIX_DIRTY)) {
          qMatPushUse(&a->matrix);
          qMatIdentity();
          qMatTransform(&a->player.rotate, &a->player.translate, &a->player.scale);
          qMatPop();
          gwNodeUpdateBounds(node);
          classUpdatedBox = true;
        }
        // Cleared even when the node is inactive or off and no matrix was built.
        a->change = 0;
      }
      break;
    case GW_CLASS_WORLD: gwWorldUpdate(node); break;
    case GW_CLASS_SOUND: gwSoundUpdate(node); break;
    case GW_CLASS_LOD:
    case GW_CLASS_SEQUENCE: break;
    default:
      // An unrecognized class still has its box merged and its update flag cleared below; only the
      // status shows the difference.
      Q_REPORT(QERR_FAILURE, "gwNodeUpdate(): Unrecognized node class type:\n  node = %s class_type = %d\n",
               describe(node).c_str(), static_cast<int>(node->class_type));
      result = 3;
      break;
  }
  // Skipped when the class step has already merged the box, so parents are not notified twice.
  if (boxUpdate && !classUpdatedBox) gwNodeUpdateBounds(node);
  node->flags &= ~GW_NODE_NEEDS_UPDATE;
  if (node->update_entry) node->update_entry->removed = 1;
  return result;
}

int gwNodeUpdateSubtree(gw_node* node) {
  if (node) updateSubtree(node, 0);
  return 0;
}

void gwNodeUpdateUpward(gw_node* node) {
  if (node) updateUpward(node, 0);
}

// ---- world transforms -------------------------------------------------------------------------

int gwNodeBuildNodeToAncestorMatrix(gw_node* node, int mode) {
  if (!node) return 5;
  // An object with a single parent has one path to the root, so its world matrix can be cached.
  // Loading it replaces the stack top, whatever the caller had there.
  if (node->class_type == GW_CLASS_OBJECT3D && (node->flags & GW_NODE_SINGLE_PARENT) && node->class_data) {
    auto* o = static_cast<gw_object3d*>(node->class_data);
    if (!(o->flags & GW_OBJ_WORLD_STALE)) {
      qMatLoad(&o->world);
      return 0;
    }
  }
  gw_node* chain[GW_MAX_ANCESTOR_CHAIN];
  int n = 0;
  for (gw_node* at = node; at;) {
    // Several parents would mean several world transforms, so the walk gives up before touching
    // the stack.
    if (at->parent_count > 1) {
      Q_REPORT(QERR_FAILURE, "node has multiple parents; count = %d.\n  node = %s class_type = %d\n", at->parent_count,
               describe(at).c_str(), static_cast<int>(at->class_type));
      return 1;
    }
    // Tested before the store, so n never passes the end of chain.
    if (n == GW_MAX_ANCESTOR_CHAIN) {
      Q_REPORT(QERR_FAILURE, "node chain deeper than %d nodes.\n  node = %s class_type = %d\n", GW_MAX_ANCESTOR_CHAIN,
               describe(node).c_str(), static_cast<int>(node->class_type));
      return 1;
    }
    chain[n++] = at;
    at = at->parent_count ? at->parents[0] : nullptr;
  }
  // Pending changes must be applied before matrices are read. One call from the lowest queued node
  // is enough to start, because updateUpward climbs on through the parents that are not worlds.
  for (int i = 0; i < n; ++i)
    if (chain[i]->class_type != GW_CLASS_WORLD && (chain[i]->flags & GW_NODE_ON_UPDATE_LIST)) {
      gwNodeUpdateUpward(chain[i]);
      break;
    }
  // The chain was collected from the node upward, so running it backwards applies the outermost
  // transform first.
  for (int i = n - 1; i >= 0; --i) {
    gw_node* at = chain[i];
    at->flags &= ~GW_NODE_WORLD_STALE;
    void* data = at->class_data;
    switch (at->class_type) {
      case GW_CLASS_CAMERA: {
        if (!data) break;
        auto* c = static_cast<gw_camera*>(data);
        // Without a directly set matrix the transform comes straight from rotation and
        // translation, so a stale camera matrix does no harm here.
        if (c->flags & GW_CAM_MATRIX_SET)
          qMatMult(&c->matrix, 1);
        else
          qMatTransform(&c->rotate, &c->translate, &kUnitScale);
        break;
      }
      case GW_CLASS_OBJECT3D: {
        if (!data) break;
        auto* o = static_cast<gw_object3d*>(data);
        const bool cached = at->flags & GW_NODE_SINGLE_PARENT;
        const bool stale = o->flags & GW_OBJ_WORLD_STALE;
        // An identity object adds nothing, so its world matrix is simply what its ancestors have
        // built up.
        if (o->flags & GW_OBJ_IDENTITY) {
          if (cached && stale) {
            o->world = *qMatTop();
            o->flags &= ~GW_OBJ_WORLD_STALE;
          }
        } else if (cached && stale) {
          qMatMult(&o->matrix, mode);
          // The copy includes whatever the walk started from, so it is a true world matrix only
          // when the caller began with an identity.
          o->world = *qMatTop();
          o->flags &= ~GW_OBJ_WORLD_STALE;
        } else if (cached) {
          // The cached matrix already contains the ancestors and replaces the product built so
          // far.
          qMatLoad(&o->world);
        } else {
          qMatMult(&o->matrix, mode);
        }
        break;
      }
      case GW_CLASS_ANIMATE:
        if (const qMat34* m = gwNodeOwnMatrix(at)) qMatMult(m, mode);
        break;
      case GW_CLASS_LIGHT:
        if (auto* l = static_cast<gw_light*>(data)) qMatTransform(&l->orientation, &l->translate, &kUnitScale);
        break;
      case GW_CLASS_SOUND:
        if (auto* s = static_cast<gw_sound*>(data)) qMatTransform(&kZero, &s->translate, &kUnitScale);
        break;
      case GW_CLASS_WORLD:
      case GW_CLASS_LOD:
      case GW_CLASS_SEQUENCE: break;
      default:
        // The walk stops here with the stack top holding only the ancestors handled so far.
        Q_REPORT(QERR_FAILURE, "gwNodeBuildNodeToAncestorMatrix(): Unrecognized node class type: node [%s] type [%d]",
                 describe(at).c_str(), static_cast<int>(at->class_type));
        return 3;
    }
  }
  return 0;
}

int gwNodeGetWorldPosition(gw_node* node, qVec3* out) {
  if (!node) return 1;
  if (node->class_type == GW_CLASS_OBJECT3D && (node->flags & GW_NODE_SINGLE_PARENT) && node->class_data) {
    auto* o = static_cast<gw_object3d*>(node->class_data);
    // A current cached matrix answers directly, without using the matrix stack.
    if (!(o->flags & GW_OBJ_WORLD_STALE)) {
      *out = o->world.T;
      return 0;
    }
  }
  qMat34 m;
  qMatPushUse(&m);
  qMatIdentity();
  // The output is written even on failure: when the chain is rejected for a second parent or its
  // depth, the stack still holds the identity and the position comes out as zero.
  const int rc = gwNodeBuildNodeToAncestorMatrix(node, 1);
  *out = qMatTop()->T;
  qMatPop();
  return rc;
}

int gwNodeGetWorldRotation(gw_node* node, qVec3* out) {
  if (!node) return 1;
  qMat34 m;
  qMatPushUse(&m);
  qMatIdentity();
  const int rc = gwNodeBuildNodeToAncestorMatrix(node, 1);
  qMatToEuler(qMatTop(), out);
  qMatPop();
  return rc;
}

int gwNodeLocalToWorld(gw_node* node, qVec3* point) {
  if (!node) return 1;
  // The local origin maps to the matrix's translation, so this case can use the cached shortcut in
  // gwNodeGetWorldPosition.
  if (point->x == 0 && point->y == 0 && point->z == 0) return gwNodeGetWorldPosition(node, point);
  qMat34 m;
  qMatPushUse(&m);
  qMatIdentity();
  const int rc = gwNodeBuildNodeToAncestorMatrix(node, 1);
  qMatTransformPoints(point, 1);
  qMatPop();
  return rc;
}

// Transforms point to world space in place and derives three angles from where the node's axes end
// up. A zero point receives the node's world position.
int gwNodeGetWorldAttitude(gw_node* node, qVec3* point, qVec3* angles) {
  if (!node) return 1;
  qMat34 m;
  qMatPushUse(&m);
  qMatIdentity();
  const int rc = gwNodeBuildNodeToAncestorMatrix(node, 1);
  const qVec3 origin = qMatTop()->T;
  if (point->x == 0 && point->y == 0 && point->z == 0)
    *point = origin;
  else
    qMatTransformPoints(point, 1);
  // Points one unit along local -z and +x. Seen from the origin, the first gives the x and y
  // angles and the second the z angle.
  qVec3 local[2] = {{0, 0, -1}, {1, 0, 0}};
  qMatTransformPoints(local, 2);
  qVec3 toward;
  qVecAnglesTo(&origin, &local[0], &toward);
  angles->x = toward.x;
  angles->y = toward.y;
  const float dx = local[1].x - origin.x, dz = local[1].z - origin.z;
  // Elevation of the local x axis above the horizontal plane: an offset of (0.6, 0.8, 0) gives
  // atan2(0.8, 0.6), about 0.93 radians. The root is never negative, so the angle stays within a
  // quarter turn either way.
  angles->z = std::atan2(local[1].y - origin.y, std::sqrt(dx * dx + dz * dz));
  qMatPop();
  return rc;
}
