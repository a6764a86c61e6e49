// Copying node trees, searching and walking subtrees, and the bounding-sphere helpers.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qClsLocal.h"

namespace {

// A description may fill all 36 bytes without a terminator, so the length is bounded before the
// string is built.
std::string describe(const gw_node* n) { return std::string(n->description, strnlen(n->description, 36)); }

// Narrowed to fit the %x of the reports; a 64-bit address loses its upper half, so the value is
// good only for messages.
unsigned addr(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// True means stop. Depth GW_MAX_TREE_DEPTH itself still passes. The limit also ends the recursion
// should a tree contain a loop.
bool deepEnough(const gw_node* node, int depth) {
  if (depth <= GW_MAX_TREE_DEPTH) return false;
  Q_REPORT(QERR_FAILURE, "Node tree deeper than %d levels at node %s", GW_MAX_TREE_DEPTH, describe(node).c_str());
  return true;
}

// Declared ahead because the copy is mutually recursive: copyNode picks the class copier, which
// calls copyChildren, which comes back here one level deeper.
gw_node* copyNode(gw_node* node, int depth);

// Copies the children in order and adds them; a child that cannot be copied fails the copy
// when `strict`, else it is left out.
bool copyChildren(gw_node* source, gw_node* copy, int depth, bool strict, int (*add)(gw_node*, gw_node*)) {
  gwNodeSnapshot children(source->children, source->child_count);
  for (int i = 0; i < children.size(); ++i) {
    gw_node* c = copyNode(children[i], depth + 1);
    if (!c) {
      if (strict) return false;
      continue;
    }
    // Without `strict` a refused link is ignored, just as a failed copy is, and the loop goes on.
    if (add(copy, c) != 0 && strict) return false;
  }
  return true;
}

gw_node* copyFailed(gw_node* source) {
  Q_REPORT(QERR_COPY, "ERROR copying node base data.");
  Q_REPORT(QERR_COPY, "  Source Node: (address =%x) (desc = %s)", addr(source), describe(source).c_str());
  return nullptr;
}

gw_node* copyCamera(gw_node* source, int depth) {
  auto* s = static_cast<gw_camera*>(source->class_data);
  if (!s) return nullptr;
  gw_node* copy = gwCameraNew();
  if (!copy) return nullptr;
  if (gwNodeCopyBase(source, copy) != 0) return copyFailed(source);
  // gwCameraSetWorld insists on a world node, so a camera without one skips the call; the window
  // setter takes null as it is.
  if (s->world) gwCameraSetWorld(copy, s->world);
  gwCameraSetWindow(copy, s->window);
  float x, y, z;
  // Read through the getter because the source may keep its translation in a matrix. The new
  // camera has no matrix set, so the value lands in its plain translation.
  gwCameraGetTranslate(source, &x, &y, &z);
  gwCameraSetTranslate(copy, x, y, z);
  gwCameraSetRotate(copy, s->rotate.x, s->rotate.y, s->rotate.z);
  gwCameraSetNearFarClip(copy, s->near_far[0], s->near_far[1]);
  gwCameraSetLODMultiplier(copy, s->lod_multiplier);
  // The copy is at the zoom of 1 that gwCameraNew gives it, so its effective angles equal the
  // source's base angles, not its zoomed ones.
  gwCameraSetFOV(copy, s->base_fov[0], s->base_fov[1]);
  if (!copyChildren(source, copy, depth, true, gwCameraAddChild)) return nullptr;
  return copy;
}

gw_node* copyObject3D(gw_node* source, int depth) {
  auto* s = static_cast<gw_object3d*>(source->class_data);
  if (!s) return nullptr;
  gw_node* copy = gwObject3DNew();
  if (gwNodeCopyBase(source, copy) != 0) return copyFailed(source);
  gwObject3DSetOpacity(copy, s->opacity);
  // Written after the value, so the copy ends with the source's flag whatever the opacity setter
  // does to it.
  gwObject3DSetOpacityIsSet(copy, (s->flags & GW_OBJ_OPACITY_SET) ? 1 : 0);
  // An identity source needs no transform calls. Otherwise a whole matrix is copied as one, while
  // separate parts go through their own setters; the translation is in matrix.T in both cases.
  if (!(s->flags & GW_OBJ_IDENTITY)) {
    if (s->flags & GW_OBJ_MATRIX_SET) {
      gwObject3DSetMatrix(copy, &s->matrix);
    } else {
      gwObject3DSetTranslate(copy, s->matrix.T.x, s->matrix.T.y, s->matrix.T.z);
      gwObject3DSetRotate(copy, s->rotate.x, s->rotate.y, s->rotate.z);
      gwObject3DSetScale(copy, s->scale.x, s->scale.y, s->scale.z);
    }
  }
  // The result is ignored on purpose of the false `strict`: a light below an object, for instance,
  // is left out and the object's copy still succeeds.
  copyChildren(source, copy, depth, false, gwObject3DAddChild);
  return copy;
}

gw_node* copyLOD(gw_node* source, int depth) {
  auto* s = static_cast<gw_lod*>(source->class_data);
  if (!s) return nullptr;
  gw_node* copy = gwLODNew();
  if (gwNodeCopyBase(source, copy) != 0) return copyFailed(source);
  // The block copy below depends on the field order of gw_lod: it takes the bytes from near_sq up
  // to, but not including, morph_on. A field moved into or out of that span changes what is
  // copied.
  auto* c = static_cast<gw_lod*>(copy->class_data);
  gwLODSetMeasure(copy, s->measure);
  // The ranges, bands, switches and targets as they are: near range to the uniform-scale word.
  std::memcpy(&c->near_sq, &s->near_sq, offsetof(gw_lod, morph_on) - offsetof(gw_lod, near_sq));
  // The block copy stops before morph_on, so the morph settings go through the setter. It takes a
  // plain distance while the node stores the square: a stored 25 is passed as about 5.
  gwLODSetMorphBand(copy, s->morph_on, qFastSqrt(s->morph_band_sq));
  if (!copyChildren(source, copy, depth, true, gwLODAddChild)) return nullptr;
  return copy;
}

gw_node* copyNode(gw_node* node, int depth) {
  if (!node) {
    Q_REPORT(QERR_COPY, "Null node pointer.");
    return nullptr;
  }
  // A shared node stands for itself: it is returned uncopied, with its subtree, and the caller
  // links it under the new parent too. This comes before the depth check, as nothing below it is
  // visited.
  if (node->flags & GW_NODE_SHARED) return node;
  if (deepEnough(node, depth)) return nullptr;
  // Classes without a copier report and return null. What that costs depends on the parent: a
  // camera or LOD fails as a whole, an object3d only loses that child.
  switch (node->class_type) {
    case GW_CLASS_CAMERA: return copyCamera(node, depth);
    case GW_CLASS_OBJECT3D: return copyObject3D(node, depth);
    case GW_CLASS_LOD: return copyLOD(node, depth);
    case GW_CLASS_WORLD: Q_REPORT(QERR_COPY, "ERROR cannot copy world class nodes."); return nullptr;
    case GW_CLASS_LIGHT: Q_REPORT(QERR_COPY, "Can't copy light node; Function not yet implemented"); return nullptr;
    case GW_CLASS_SOUND: Q_REPORT(QERR_COPY, "Can't copy sound node; Function not yet implemented"); return nullptr;
    case GW_CLASS_ANIMATE:
      Q_REPORT(QERR_COPY, "ERROR copying animate node; Function not implemented yet.");
      return nullptr;
    case GW_CLASS_SEQUENCE:
      Q_REPORT(QERR_COPY, "ERROR copying sequence node; Function not implemented yet.");
      return nullptr;
    case GW_CLASS_SWITCH:
      Q_REPORT(QERR_COPY, "ERROR copying switch node; Function not implemented yet.");
      return nullptr;
    default:
      Q_REPORT(QERR_COPY, "ERROR Unrecognized node in copying process: %s", describe(node).c_str());
      return nullptr;
  }
}

// Tests the node before its children and takes the children from last to first, so among equal
// names the later sibling's branch wins. The match is exact, and a name longer than 36 characters
// cannot match.
gw_node* findSubNode(gw_node* node, const char* name, int depth) {
  if (deepEnough(node, depth)) return nullptr;
  if (describe(node) == name) return node;
  for (int i = node->child_count - 1; i >= 0; --i)
    if (gw_node* found = findSubNode(node->children[i], name, depth + 1)) return found;
  return nullptr;
}

int walk(gw_node* node, gwNodeWalkFn fn, int depth) {
  if (deepEnough(node, depth)) return 0;
  // Only a return of exactly 1 ends the walk, and it does so at every level. The node is read
  // again after the call, so the callback must not free it.
  if (fn(node) == 1) return 1;
  // The callback may shorten the child list, so the index is checked again before use. With 5
  // children cut to 3 during i = 4, i = 3 is passed over and the walk goes on at 2.
  for (int i = node->child_count - 1; i >= 0; --i)
    if (i < node->child_count && walk(node->children[i], fn, depth + 1) == 1) return 1;
  return 0;
}

void setLighting(gw_node* node, int on, int depth) {
  if (deepEnough(node, depth)) return;
  if (node->graphics_data) gwModelSetLighting(node->graphics_data, on);
  for (int i = 0; i < node->child_count; ++i) setLighting(node->children[i], on, depth + 1);
}

}  // namespace

gw_node* gwNodeCopyTree(gw_node* node, int copyModels, int remapMaterials) {
  return gwNodeCopyTreeEx(node, copyModels, remapMaterials, gCls.onlyWhenNeeded);
}

gw_node* gwNodeCopyTreeEx(gw_node* node, int copyModels, int remapMaterials, int onlyWhenNeeded) {
  if (!node) return nullptr;
  // The settings travel in gCls because gwNodeCopyModel reads them deep inside the recursion. They
  // are put back after a failed copy as well, which comes back as a plain null.
  const int savedCopy = gCls.copyModels, savedRemap = gCls.remapMaterials, savedOnly = gCls.onlyWhenNeeded;
  gCls.copyModels = copyModels;
  gCls.remapMaterials = remapMaterials;
  gCls.onlyWhenNeeded = onlyWhenNeeded;
  gw_node* copy = gwNodeCopy(node);
  gCls.copyModels = savedCopy;
  gCls.remapMaterials = savedRemap;
  gCls.onlyWhenNeeded = savedOnly;
  return copy;
}

// Uses the model settings that gCls holds at the time of the call.
gw_node* gwNodeCopy(gw_node* node) { return copyNode(node, 0); }

// Goes through the setters one by one; the first non-zero status is reported and returned, which
// leaves the copy partly filled. Class data and children are the class copiers' work.
int gwNodeCopyBase(gw_node* source, gw_node* copy) {
  if (!source || !copy) return 5;
  auto fail = [source](const char* what, int rc) {
    Q_REPORT(QERR_COPY, "%s  Source Node: (address =%x) (desc = %s)", what, addr(source), describe(source).c_str());
    return rc;
  };
  const uint32_t f = source->flags;
  auto bit = [f](uint32_t b) { return (f & b) ? 1 : 0; };
  if (int rc = gwNodeSetDescription(copy, source->description))
    return fail("ERROR copying node while setting description field.", rc);
  if (int rc = gwNodeSetActive(copy, bit(GW_NODE_ACTIVE)))
    return fail("ERROR copying node while setting active field.", rc);
  if (int rc = gwNodeSetAltitudeSurface(copy, bit(GW_NODE_ALTITUDE_SURFACE)))
    return fail("ERROR copying node while setting altitude surface field.", rc);
  if (int rc = gwNodeSetIntersectSurface(copy, bit(GW_NODE_INTERSECT_SURFACE)))
    return fail("ERROR copying node while setting intersection field.", rc);
  if (int rc = gwNodeSetIntersectBBox(copy, bit(GW_NODE_INTERSECT_BBOX)))
    return fail("ERROR copying node while setting intersect bbox field.", rc);
  if (int rc = gwNodeSetProximity(copy, bit(GW_NODE_PROXIMITY)))
    return fail("ERROR copying node while setting proximity flag", rc);
  if (int rc = gwNodeSetLandmark(copy, bit(GW_NODE_LANDMARK)))
    return fail("ERROR copying node while setting landmark flag", rc);
  if (int rc = gwNodeSetCanModify(copy, bit(GW_NODE_CAN_MODIFY)))
    return fail("ERROR copying node while setting can_modify flag", rc);
  if (int rc = gwNodeSetClipTo(copy, bit(GW_NODE_CLIP_TO)))
    return fail("ERROR copying node while setting clip_to flag", rc);
  if (int rc = gwNodeSetZoneCheck(copy, bit(GW_NODE_ZONE_CHECK)))
    return fail("ERROR copying node while setting DI zone check flag", rc);
  if (int rc = gwNodeSetOverwrite(copy, bit(GW_NODE_OVERWRITE)))
    return fail("ERROR copying node while setting overwrite flag", rc);
  // These bits are only added: one already set on the copy stays set even if the source lacks it.
  copy->flags |= f & GW_NODE_GAME_BITS;
  copy->kind_bits = source->kind_bits;
  gwNodeSetModeBits(copy, gwNodeGetModeBits(source));
  // Only the two hook bits come from the source; the copy keeps its other dirty bits, which
  // describe its own state.
  copy->dirty = (copy->dirty & ~(GW_DIRTY_PRE_HOOK | GW_DIRTY_POST_HOOK)) |
                (source->dirty & (GW_DIRTY_PRE_HOOK | GW_DIRTY_POST_HOOK));
  if (int rc = gwNodeCopyModel(source, copy)) return fail("ERROR copying node graphics data.", rc);
  // Environment data is left behind with a report, and the copy still counts as successful.
  copy->environment_data = nullptr;
  if (source->environment_data)
    Q_REPORT(QERR_COPY, "Source node (%s) has environment data.  Ignoring.", describe(source).c_str());
  if (int rc = gwNodeSetActionPriority(copy, source->action_priority))
    return fail("ERROR copying node while setting action callback priority field.", rc);
  if (int rc = gwNodeSetActionCallback(copy, source->action_callback))
    return fail("ERROR copying node while setting action callback field", rc);
  if (int rc = gwNodeSetZoneID(copy, source->zone_id)) return fail("ERROR copying node while setting zone ID.", rc);
  return 0;
}

int gwNodeCopyModel(gw_node* source, gw_node* copy) {
  if (!source || !copy) return 5;
  Model3D* model = source->graphics_data;
  if (!model) return 0;
  // The model is shared when copying is off, or when copies are made only as needed and this model
  // needs none. Otherwise the node gets its own copy, and a failed model copy returns 1.
  if (!gCls.copyModels || (gCls.onlyWhenNeeded && !gwModelNeedsCopy(model))) return gwNodeSetModel(copy, model);
  Model3D* own = gwModelCopy(model, gCls.remapMaterials, gCls.onlyWhenNeeded);
  if (!own) return 1;
  return gwNodeSetModel(copy, own);
}

gw_node* gwNodeFindSubNode(gw_node* node, const char* name) {
  if (!node || !name) return nullptr;
  return findSubNode(node, name, 0);
}

int gwNodeWalk(gw_node* node, gwNodeWalkFn fn) {
  if (!node || !fn) return 0;
  return walk(node, fn, 0);
}

int gwNodeIsUprightFacade(gw_node* node) {
  return (node && node->graphics_data && gwModelIsUprightFacade(node->graphics_data)) ? 1 : 0;
}

void gwNodeSetLighting(gw_node* node, int on) {
  if (node) setLighting(node, on, 0);
}

// The radius is half the box's diagonal, so the sphere passes through the corners: a box from (0,
// 0, 0) to (2, 4, 4) has its centre at (1, 2, 2), half sizes 1, 2, 2 and a radius of 3.
void gwSphereFromBox(const qBox* box, qVec3* centre, float* radius) {
  centre->x = (box->min.x + box->max.x) * 0.5f;
  centre->y = (box->min.y + box->max.y) * 0.5f;
  centre->z = (box->min.z + box->max.z) * 0.5f;
  const float hx = (box->max.x - box->min.x) * 0.5f;
  const float hy = (box->max.y - box->min.y) * 0.5f;
  const float hz = (box->max.z - box->min.z) * 0.5f;
  *radius = qFastSqrt(hx * hx + hy * hy + hz * hz);
}

void gwSphereFromCorners(const qVec3 corners[8], qVec3* centre, float* radius) {
  // Starting from the first corner makes the box valid at once, without extreme start values. It
  // is aligned to the axes, so for rotated corners the sphere can be larger than the tightest one.
  qBox box = {corners[0], corners[0]};
  for (int i = 1; i < 8; ++i) {
    const qVec3& p = corners[i];
    if (p.x < box.min.x) box.min.x = p.x;
    if (p.y < box.min.y) box.min.y = p.y;
    if (p.z < box.min.z) box.min.z = p.z;
    if (p.x > box.max.x) box.max.x = p.x;
    if (p.y > box.max.y) box.max.y = p.y;
    if (p.z > box.max.z) box.max.z = p.z;
  }
  gwSphereFromBox(&box, centre, radius);
}
