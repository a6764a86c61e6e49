// Object3d nodes (a local transform and a cached world matrix) and LOD nodes.
#include <cstdlib>
#include <vector>

#include "qClsLocal.h"

namespace {

// Gate for the object3d calls below: they go on only with non-null data and otherwise hand back
// the status written here. gwObject3DGetMatrix has no status to return and passes null for it.
gw_object3d* obj(gw_node* node, int* status) { return gwData<gw_object3d>(node, GW_CLASS_OBJECT3D, status); }

constexpr qMat34 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

// Steps 2 to 5 of every transform change: matrix dirty, world matrices below stale, the node
// on the update list (its subtree counted as moving) and needing an update.
void transformChanged(gw_node* node, gw_object3d* o) {
  o->flags |= GW_OBJ_MATRIX_DIRTY;
  gwNodeMarkWorldStale(node);
  // A node already on the list must not be pushed a second time, so it only gets its movement mark
  // refreshed.
  if (node->flags & GW_NODE_ON_UPDATE_LIST)
    gwNodeMarkMovedIfDue(node);
  else
    gwListPush(GW_LIST_UPDATE, node);
  // Tested before the flag is set on the next line, so the note is made once per change from clear
  // to set, however many transform calls follow.
  if (!(node->flags & GW_NODE_NEEDS_UPDATE)) gwNodeNoteNeedsUpdate(node);
  node->flags |= GW_NODE_NEEDS_UPDATE;
  if (node->update_entry) gwUpdateEntryRevive(node->update_entry);
}

// Exact comparison: a scale of 1.0001 already counts as a change from identity.
bool anyNot(const qVec3& v, float value) { return v.x != value || v.y != value || v.z != value; }

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

// ---- Object3d ---------------------------------------------------------------------------------

gw_node* gwObject3DNew() {
  gw_node* node = gwNodeNew();
  node->class_type = GW_CLASS_OBJECT3D;
  node->class_data = gwCacheLineAlloc(1, sizeof(gw_object3d));
  if (!node->class_data) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  // Reset reaches the data through obj, so class type and class data must be set first. It also
  // puts the new node on the update list, which is why ReadNode preserves those flags when it
  // copies a stored record over the node.
  gwObject3DReset(node);
  return node;
}

// Restores rotation, scale, matrix and translation only; tint, opacity and their flags stay as
// they were.
int gwObject3DReset(gw_node* node) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  o->rotate = {0, 0, 0};
  o->scale = {1, 1, 1};
  o->matrix = kIdentity;
  o->flags = (o->flags | GW_OBJ_MATRIX_DIRTY | GW_OBJ_IDENTITY) & ~GW_OBJ_MATRIX_SET;
  transformChanged(node, o);
  return 0;
}

int gwObject3DAddChild(gw_node* node, gw_node* child) {
  int rc;
  if (!obj(node, &rc)) return rc;
  return gwNodeLinkChild(node, child);
}

int gwObject3DRemoveChild(gw_node* node, gw_node* child) {
  int rc;
  if (!obj(node, &rc)) return rc;
  return gwNodeUnlinkChild(node, child);
}

int gwObject3DSetTint(gw_node* node, int on) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  if (on)
    o->flags |= GW_OBJ_TINT;
  else
    o->flags &= ~GW_OBJ_TINT;
  return 0;
}

// A null rgb keeps the present colour and changes only the amount.
int gwObject3DSetTintColor(gw_node* node, const qVec3* rgb, float amount) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  o->tint_amount = clamp01(amount);
  if (rgb) o->tint = {clamp01(rgb->x), clamp01(rgb->y), clamp01(rgb->z)};
  return 0;
}

// Stored unclamped, unlike the tint. The separate "is set" flag is not touched, so callers switch
// it through gwObject3DSetOpacityIsSet.
int gwObject3DSetOpacity(gw_node* node, float opacity) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  o->opacity = opacity;
  return 0;
}

int gwObject3DGetOpacity(gw_node* node, float* out) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  *out = o->opacity;
  return 0;
}

int gwObject3DSetOpacityIsSet(gw_node* node, int on) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  if (on)
    o->flags |= GW_OBJ_OPACITY_SET;
  else
    o->flags &= ~GW_OBJ_OPACITY_SET;
  return 0;
}

int gwObject3DGetOpacityIsSet(gw_node* node, int* out) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  *out = (o->flags & GW_OBJ_OPACITY_SET) ? 1 : 0;
  return 0;
}

int gwObject3DSetScale(gw_node* node, float x, float y, float z) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  // Drops the mark left by gwObject3DSetMatrix, since scale and rotation are now given as separate
  // values.
  o->flags &= ~GW_OBJ_MATRIX_SET;
  o->scale = {x, y, z};
  // The identity flag is only cleared here: scaling back to 1 does not restore it, gwObject3DReset
  // does.
  if (anyNot(o->scale, 1)) o->flags &= ~GW_OBJ_IDENTITY;
  transformChanged(node, o);
  return 0;
}

int gwObject3DGetScale(gw_node* node, float out[3]) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  out[0] = o->scale.x, out[1] = o->scale.y, out[2] = o->scale.z;
  return 0;
}

int gwObject3DSetRotate(gw_node* node, float x, float y, float z) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  o->flags &= ~GW_OBJ_MATRIX_SET;
  o->rotate = {x, y, z};
  if (anyNot(o->rotate, 0)) o->flags &= ~GW_OBJ_IDENTITY;
  transformChanged(node, o);
  return 0;
}

// Adds to the stored angles. gwObject3DSetMatrix does not update those, so after it the sum starts
// from the last angles set, not from the matrix's rotation.
int gwObject3DAddRotate(gw_node* node, float dx, float dy, float dz) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  o->flags &= ~GW_OBJ_MATRIX_SET;
  o->rotate = {o->rotate.x + dx, o->rotate.y + dy, o->rotate.z + dz};
  if (anyNot(o->rotate, 0)) o->flags &= ~GW_OBJ_IDENTITY;
  transformChanged(node, o);
  return 0;
}

int gwObject3DGetRotate(gw_node* node, float out[3]) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  out[0] = o->rotate.x, out[1] = o->rotate.y, out[2] = o->rotate.z;
  return 0;
}

int gwObject3DSetTranslate(gw_node* node, float x, float y, float z) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  // Translation has no field of its own; it lives in the matrix's last row. GW_OBJ_MATRIX_SET
  // therefore stays as it is, and a matrix given whole keeps its other rows.
  o->matrix.T = {x, y, z};
  if (anyNot(o->matrix.T, 0)) o->flags &= ~GW_OBJ_IDENTITY;
  transformChanged(node, o);
  return 0;
}

int gwObject3DAddTranslate(gw_node* node, float dx, float dy, float dz) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  qVec3& t = o->matrix.T;
  t = {t.x + dx, t.y + dy, t.z + dz};
  if (anyNot(t, 0)) o->flags &= ~GW_OBJ_IDENTITY;
  transformChanged(node, o);
  return 0;
}

int gwObject3DGetTranslate(gw_node* node, float out[3]) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  out[0] = o->matrix.T.x, out[1] = o->matrix.T.y, out[2] = o->matrix.T.z;
  return 0;
}

int gwObject3DSetMatrix(gw_node* node, const qMat34* matrix) {
  int rc;
  gw_object3d* o = obj(node, &rc);
  if (!o) return rc;
  if (!matrix) return 5;
  // A caller may edit the matrix in place through gwObject3DGetMatrix and pass the same pointer
  // here; then nothing is copied and only the flags and the update are done.
  if (matrix != &o->matrix) o->matrix = *matrix;
  o->flags = (o->flags | GW_OBJ_MATRIX_DIRTY | GW_OBJ_MATRIX_SET) & ~GW_OBJ_IDENTITY;
  transformChanged(node, o);
  return 0;
}

// Points into the node's own data. Writing through it marks nothing stale; call
// gwObject3DSetMatrix afterwards for that.
qMat34* gwObject3DGetMatrix(gw_node* node) {
  gw_object3d* o = obj(node, nullptr);
  return o ? &o->matrix : nullptr;
}

void gwNodeMarkWorldStale(gw_node* node) {
  if (!node) return;
  // One stack kept per thread: marking runs for every moved entity every frame and should not
  // go to the heap each time.
  thread_local std::vector<gw_node*> stack;
  // The walk ends at the height found on entry, not at empty, so entries already on the shared
  // stack are left alone.
  const size_t base = stack.size();
  stack.push_back(node);
  while (stack.size() > base) {
    gw_node* n = stack.back();
    stack.pop_back();
    if (n->class_type == GW_CLASS_OBJECT3D && n->class_data)
      static_cast<gw_object3d*>(n->class_data)->flags |= GW_OBJ_WORLD_STALE;
    n->dirty |= GW_DIRTY_SPHERE;
    n->flags |= GW_NODE_WORLD_STALE;
    // Pushed last to first, so child 0 is popped and walked first.
    for (int i = n->child_count - 1; i >= 0; --i) {
      gw_node* c = n->children[i];
      // Relies on everything below a stale node being stale too, so its subtree can be skipped.
      // Code that clears this flag must not leave a stale node above children that still need
      // marking. The starting node is not tested, so its children are looked at even when it is
      // already stale.
      if (c->flags & GW_NODE_WORLD_STALE) continue;
      // A moved mech's nodes are walked every frame and, with many mechs, come from memory:
      // what this child's own step will touch is fetched while its siblings are looked at.
      __builtin_prefetch(c->class_data, 1);
      __builtin_prefetch(c->children);
      stack.push_back(c);
    }
  }
}

// ---- LOD --------------------------------------------------------------------------------------

gw_node* gwLODNew() {
  gw_node* node = gwNodeNew();
  auto* l = static_cast<gw_lod*>(std::calloc(1, sizeof(gw_lod)));
  if (!l) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  l->measure = 1;
  l->far_range = 1000;
  // Must equal far_range squared: gwLODChoose tests visibility against this one and measures the
  // scale and fade bands from the other.
  l->far_sq = 1000000;
  l->uniform_scale = 1;
  node->class_type = GW_CLASS_LOD;
  node->class_data = l;
  return node;
}

int gwLODAddChild(gw_node* node, gw_node* child) {
  int rc;
  if (!gwData<gw_lod>(node, GW_CLASS_LOD, &rc)) return rc;
  return gwNodeLinkChild(node, child);
}

int gwLODRemoveChild(gw_node* node, gw_node* child) {
  int rc;
  if (!gwData<gw_lod>(node, GW_CLASS_LOD, &rc)) return rc;
  gwNodeUnlinkChild(node, child);
  return 0;
}

int gwLODSetMeasure(gw_node* node, int measure) {
  int rc;
  gw_lod* l = gwData<gw_lod>(node, GW_CLASS_LOD, &rc);
  if (!l) return rc;
  l->measure = measure;
  return 0;
}

int gwLODSetMorphBand(gw_node* node, int on, float width) {
  int rc;
  gw_lod* l = gwData<gw_lod>(node, GW_CLASS_LOD, &rc);
  if (!l) return rc;
  // Switching off leaves the stored band as it was.
  l->morph_on = on;
  if (on) l->morph_band_sq = width * width;
  return 0;
}

// Derives everything from the squared distance without changing the LOD. Scale, opacity and morph
// are worked out even when the node is not visible.
void gwLODChoose(const gw_lod* lod, float distanceSq, gw_lod_choice* out) {
  *out = {};
  out->scale = {1, 1, 1};
  out->opacity = 1;
  // Near limit included, far limit excluded, so two LODs meeting at the same distance never both
  // show there.
  out->visible = (lod->near_sq <= distanceSq && distanceSq < lod->far_sq) ? 1 : 0;
  const float far = lod->far_range;
  float d = qFastSqrt(distanceSq);
  // Holding d at the far range stops the scale at its target and keeps the fade-out from going
  // below 0.
  if (d > far) d = far;

  // Reads x, y, z as an array of three, so the vector's floats must stay adjacent and in that
  // order.
  const float* band = &lod->scale_band.x;
  const float* on = &lod->scale_switch.x;
  const float* target = &lod->scale_target.x;
  float scale[3] = {1, 1, 1};
  for (int axis = 0; axis < 3; ++axis) {
    // With uniform scaling the x settings drive all three axes.
    const int k = lod->uniform_scale == 1 ? 0 : axis;
    if (!(on[k] > 0.01f)) continue;
    out->scaled = 1;
    // Linear from 1 at the band's start to the target at the far range: far 1000, band 200, target
    // 0.5 gives 0.75 at distance 900.
    if (band[k] > 0 && d >= far - band[k]) scale[axis] = 1 + (d - (far - band[k])) * (target[k] - 1) / band[k];
  }
  out->scale = {scale[0], scale[1], scale[2]};

  if (lod->fade_out_switch > 0.01f) {
    out->faded = 1;
    // Far 1000 and band 100 give 0.5 at distance 950. A zero band never divides, because far - d
    // is not below 0.
    if (far - d < lod->fade_out_band) out->opacity = (far - d) / lod->fade_out_band;
  }
  if (lod->fade_in_switch > 0.01f) {
    out->faded = 1;
    const float nearRange = qFastSqrt(lod->near_sq);
    const float dn = d < nearRange ? nearRange : d;
    if (dn - nearRange < lod->fade_in_band) {
      const float o = (dn - nearRange) / lod->fade_in_band;
      // The lower of the two fades wins; they are not multiplied.
      if (o < out->opacity) out->opacity = o;
    }
  }
  if (lod->morph_on) {
    out->morphed = 1;
    // The band is taken off in squared distance: far 1000 and width 600 start the morph at 640000,
    // which is distance 800, not 400. At distance 900 the weight is 170000 / 360000, about 0.47.
    const float start = lod->far_sq - lod->morph_band_sq;
    out->morph = (distanceSq <= start || lod->morph_band_sq <= 0) ? 0 : (distanceSq - start) / lod->morph_band_sq;
  }
}
