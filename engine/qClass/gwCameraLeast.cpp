// The camera node as far as the node operations need it: creation, children, and the
// placement, clip, level-of-detail and field-of-view setters a tree copy goes through. The
// view update, the zoom and the listener come with the camera's own work.
#include <cmath>
#include <cstdlib>

#include "qClsLocal.h"

namespace {

gw_camera* camera(gw_node* node, int* status) { return gwData<gw_camera>(node, GW_CLASS_CAMERA, status); }

// Placement is stored whether or not the camera hangs in a tree; the update request is made only
// for one that has a parent.
void markMovedIfLinked(gw_node* node) {
  if (node->parent_count > 0) gwCameraMarkMoved(node);
}

}  // namespace

gw_node* gwCameraNew() {
  gw_node* node = gwNodeNew();
  auto* c = static_cast<gw_camera*>(std::calloc(1, sizeof(gw_camera)));
  if (!c) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  // gwCameraSetFOV divides by these, so the zeros left by calloc would not do.
  c->zoom_factor[0] = c->zoom_factor[1] = 1;
  c->footprint_dirty = 1;
  c->clip_normals_dirty = 1;
  c->rotate_changed = 1;
  // With the zero count byte from calloc in front, ids of 255 make this an empty zone set.
  c->zone[1] = c->zone[2] = c->zone[3] = 255;
  node->class_type = GW_CLASS_CAMERA;
  node->class_data = c;
  gwListPush(GW_LIST_CAMERAS, node);
  return node;
}

int gwCameraAddChild(gw_node* node, gw_node* child) {
  if (!node || !child) return 5;
  return gwNodeLinkChild(node, child);
}

int gwCameraRemoveChild(gw_node* node, gw_node* child) {
  if (!node || !child) return 5;
  return gwNodeUnlinkChild(node, child);
}

int gwCameraSetWorld(gw_node* node, gw_node* worldNode) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  // Checked before the assignment, so a node that is not a world leaves the previous one in place
  // and its status goes back to the caller.
  if (!gwData<gw_world>(worldNode, GW_CLASS_WORLD, &rc)) return rc;
  c->world = worldNode;
  return 0;
}

gw_node* gwCameraGetWorld(gw_node* node) {
  auto* c = node ? static_cast<gw_camera*>(node->class_data) : nullptr;
  return c ? c->world : nullptr;
}

int gwCameraSetWindow(gw_node* node, gw_node* windowNode) {
  auto* c = node ? static_cast<gw_camera*>(node->class_data) : nullptr;
  if (!c) return 5;
  c->window = windowNode;
  return 0;
}

gw_node* gwCameraGetWindow(gw_node* node) {
  gw_camera* c = camera(node, nullptr);
  return c ? c->window : nullptr;
}

int gwCameraSetRotate(gw_node* node, float x, float y, float z) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->rotate = {x, y, z};
  c->rotate_changed = 1;
  // Setting angles ends the use of a whole matrix, and later translation calls go to c->translate.
  c->flags &= ~GW_CAM_MATRIX_SET;
  markMovedIfLinked(node);
  return 0;
}

int gwCameraSetTranslate(gw_node* node, float x, float y, float z) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  // The translation is written to whichever store is in use, and gwCameraGetTranslate makes the
  // same choice when reading.
  if (c->flags & GW_CAM_MATRIX_SET)
    c->matrix.T = {x, y, z};
  else
    c->translate = {x, y, z};
  markMovedIfLinked(node);
  return 0;
}

// All three outputs are written without a check, so each pointer must be valid. On a failed lookup
// none of them is touched.
int gwCameraGetTranslate(gw_node* node, float* x, float* y, float* z) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  const qVec3& t = (c->flags & GW_CAM_MATRIX_SET) ? c->matrix.T : c->translate;
  *x = t.x, *y = t.y, *z = t.z;
  return 0;
}

int gwCameraSetNearFarClip(gw_node* node, float nearClip, float farClip) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->near_far[0] = nearClip;
  c->near_far[1] = farClip;
  c->footprint_dirty = 1;
  return 0;
}

int gwCameraSetLODMultiplier(gw_node* node, float m) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->lod_multiplier = m;
  // Must stay in step with the multiplier: m = 4 stores 0.0625.
  c->inverse_lod_multiplier_squared = 1.0f / (m * m);
  return 0;
}

int gwCameraSetFOV(gw_node* node, float h, float v) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->base_fov[0] = h;
  c->base_fov[1] = v;
  // Per axis, in radians: a base of 0.8 at zoom 1 gives a half angle of 0.4 and a factor of 1 /
  // tan(0.4), about 2.37.
  for (int i = 0; i < 2; ++i) {
    c->h_fov[i] = c->base_fov[i] / c->zoom_factor[i];
    c->half_fov[i] = c->h_fov[i] / 2;
    c->proj_factor[i] = 1.0f / std::tan(c->half_fov[i]);
  }
  // The derived clip normals and footprint are only marked here, to be rebuilt later.
  c->clip_normals_dirty = 1;
  c->footprint_dirty = 1;
  return 0;
}

// Flags the camera's own matrix as stale, asks for an update and passes the staleness to its
// direct children. A node that is not a camera is ignored.
void gwCameraMarkMoved(gw_node* node) {
  gw_camera* c = camera(node, nullptr);
  if (!c) return;
  c->flags |= GW_CAM_MATRIX_STALE;
  gwNodeRequestUpdate(node);
  for (int i = 0; i < node->child_count; ++i) gwNodeMarkWorldStale(node->children[i]);
}
