// The camera node: its placement, clip distances, field of view and zoom, zone set, and the
// view it derives once per frame (camera-to-world matrix, clip-plane normals, footprint,
// sound listener).
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qClsLocal.h"
#include "qModel.h"
#include "qSound.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// Shared by every camera.
struct CameraModule {
  int objectHSETest = 1;       // the render traversal's occlusion test of objects
  void* hseAux = nullptr;      // kept, never read
  uint32_t listenerStamp = 0;  // frame from which the listener may move again
  qVec3 listenerPosition{};
  qVec3 eyeOffset{};              // the offset of the last view update (zero without one)
  gw_node* lastViewed = nullptr;  // the camera whose view was updated last
};

CameraModule gCam;

// In radians, as half of it goes to tan: about 80 degrees. The cap applies only when
// gwCameraSetZoom derives the fields of view; gwCameraSetFOV stores a wider one as given.
constexpr float kMaxZoomedFov = 1.396f;

gw_camera* camera(gw_node* node, int* status) { return gwData<gw_camera>(node, GW_CLASS_CAMERA, status); }

// A camera without a parent only has its placement stored; no update is requested for it here.
void markMovedIfLinked(gw_node* node) {
  if (node->parent_count > 0) gwCameraMarkMoved(node);
}

// h_fov, half_fov and the projection factors from base_fov and zoom_factor.
void deriveFov(gw_camera* c, bool capped) {
  // Each axis is worked out from its base, so the zoom does not build up over calls: zoom 2 and
  // then 4 gives base / 4, not base / 8. A base of 1.2 at zoom 2 gives 0.6, half 0.3 and a
  // projection factor of 1 / tan(0.3), about 3.23.
  for (int i = 0; i < 2; ++i) {
    float fov = c->base_fov[i] / c->zoom_factor[i];
    if (capped && fov > kMaxZoomedFov) fov = kMaxZoomedFov;
    c->h_fov[i] = fov;
    c->half_fov[i] = fov / 2;
    c->proj_factor[i] = 1.0f / std::tan(c->half_fov[i]);
  }
  // Nothing is rebuilt here. The next gwCameraUpdateViewOffset sees the flags, so several changes
  // between two updates cost one rebuild.
  c->clip_normals_dirty = 1;
  c->footprint_dirty = 1;
}

// Moves the sound listener at most once per presented frame, whichever camera comes first.
void updateListener(gw_camera* c) {
  // The stamp is the frame of the last move plus one. If a camera moves the listener in frame 100,
  // the stamp becomes 101 and a second listener camera in frame 100 returns here.
  if (!(c->flags & GW_CAM_LISTENER) || qVidFrameCount < gCam.listenerStamp) return;
  qVec3 velocity{0, 0, 0};
  // With a frame time of zero there is nothing to divide by, so the velocity stays zero and only
  // the position is passed on.
  if (qTimerFrameTime != 0.0f) {
    const float inv = 1.0f / qTimerFrameTime;
    velocity = {(c->world_translate.x - gCam.listenerPosition.x) * inv,
                (c->world_translate.y - gCam.listenerPosition.y) * inv,
                (c->world_translate.z - gCam.listenerPosition.z) * inv};
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // A jump at or above the speed of sound counts as standing still instead of being capped: 5
    // units in a frame time of 0.01 is a speed of 500. The negated comparison sends a NaN speed to
    // zero as well.
    if (!(speed < qSndGetSpeedOfSound())) velocity = {0, 0, 0};
  }
  // Stored only after the velocity is computed, which needs the previous position. It is shared,
  // so when another camera takes over, the difference is taken between the two cameras' places.
  gCam.listenerPosition = c->world_translate;
  qSndSetListener(&c->mtw_matrix, &velocity);
  gCam.listenerStamp = qVidFrameCount + 1;
}

}  // namespace

// Besides the defaults this forgets the last viewed camera, so gwCameraUpdateHorizon does nothing
// until a view is updated again. The cameras' own data is not touched.
void gwCameraResetModule() { gCam = CameraModule{}; }

// ---- creation and children ------------------------------------------------------------------------

gw_node* gwCameraNew() {
  gw_node* node = gwNodeNew();
  if (!node) {
    gwReportOld("qClass\\Camera", __LINE__, "Null node pointer.");
    return nullptr;
  }
  // The zeroed block supplies the other defaults: no flags, world, window or horizon, and clip
  // distances and fields of view of 0 until their setters run.
  auto* c = static_cast<gw_camera*>(std::calloc(1, sizeof(gw_camera)));
  if (!c) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  // deriveFov divides by the zoom, so it has to be non-zero before the first field of view is set.
  c->zoom_factor[0] = c->zoom_factor[1] = 1;
  c->footprint_dirty = 1;
  c->clip_normals_dirty = 1;
  c->rotate_changed = 1;
  gw_zone_set cleared;
  gModZoneSetClear(&cleared);
  std::memcpy(c->zone, &cleared, sizeof c->zone);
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

int gwCameraSetActive(gw_node* node, int on) { return gwNodeSetActive(node, on); }

// ---- switches ---------------------------------------------------------------------------------------

int gwCameraSetListener(gw_node* node, int on) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  if (on) {
    c->flags |= GW_CAM_LISTENER;
    // The stamp is shared, so clearing it lets the listener move again in the current frame even
    // if a camera has already moved it.
    gCam.listenerStamp = 0;
  } else {
    c->flags &= ~GW_CAM_LISTENER;
  }
  return 0;
}

int gwCameraSetUnlit(gw_node* node, int on) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  if (on) {
    c->flags |= GW_CAM_UNLIT;
  } else {
    c->flags &= ~GW_CAM_UNLIT;
  }
  return 0;
}

int gwCameraSetObjectHSETest(int value) {
  gCam.objectHSETest = value != 0;
  return 0;
}
int gwCameraGetObjectHSETest() { return gCam.objectHSETest; }

void* gwCameraSetHSEAux(void* pointer) {
  gCam.hseAux = pointer;
  return pointer;
}

// Points into the shared state: what it reads changes with the next gwCameraBuildViewMatrix,
// whichever camera that is for.
const qVec3* gwCameraEyeOffset() { return &gCam.eyeOffset; }

// ---- world, window, horizon ------------------------------------------------------------------------

int gwCameraSetWorld(gw_node* node, gw_node* worldNode) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  // The node must prove to be a world before it is stored; on failure the camera keeps the world
  // it had.
  if (!gwData<gw_world>(worldNode, GW_CLASS_WORLD, &rc)) return rc;
  c->world = worldNode;
  return 0;
}

gw_node* gwCameraGetWorld(gw_node* node) {
  gw_camera* c = node ? camera(node, nullptr) : nullptr;
  return c ? c->world : nullptr;
}

int gwCameraSetWindow(gw_node* node, gw_node* windowNode) {
  // Any node may be current in a script: only a camera's data takes a window.
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->window = windowNode;
  return 0;
}

gw_node* gwCameraGetWindow(gw_node* node) {
  gw_camera* c = camera(node, nullptr);
  return c ? c->window : nullptr;
}

int gwCameraSetHorizon(gw_node* node, gw_node* horizon) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  // Null detaches the horizon, and gwCameraUpdateHorizon then skips it.
  c->horizon = horizon;
  return 0;
}

int gwCameraSetHorizonXZ(gw_node* node, gw_node* horizon) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->horizon_xz = horizon;
  return 0;
}

// ---- placement --------------------------------------------------------------------------------------

int gwCameraSetRotate(gw_node* node, float x, float y, float z) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->rotate = {x, y, z};
  c->rotate_changed = 1;
  // From here on the translation calls work on c->translate again and no longer on the matrix's T.
  c->flags &= ~GW_CAM_MATRIX_SET;
  markMovedIfLinked(node);
  return 0;
}

int gwCameraAddRotate(gw_node* node, float x, float y, float z) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->rotate = {c->rotate.x + x, c->rotate.y + y, c->rotate.z + z};
  c->rotate_changed = 1;
  markMovedIfLinked(node);
  return 0;
}

int gwCameraSetTranslate(gw_node* node, float x, float y, float z) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  // While a whole matrix is set, the translation lives in its T. The setter, the adder and the
  // getter choose the store by the same flag, so a value written is the value read back.
  qVec3& t = (c->flags & GW_CAM_MATRIX_SET) ? c->matrix.T : c->translate;
  t = {x, y, z};
  markMovedIfLinked(node);
  return 0;
}

int gwCameraAddTranslate(gw_node* node, float x, float y, float z) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  qVec3& t = (c->flags & GW_CAM_MATRIX_SET) ? c->matrix.T : c->translate;
  t = {t.x + x, t.y + y, t.z + z};
  markMovedIfLinked(node);
  return 0;
}

int gwCameraGetTranslate(gw_node* node, float* x, float* y, float* z) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  const qVec3& t = (c->flags & GW_CAM_MATRIX_SET) ? c->matrix.T : c->translate;
  if (x) *x = t.x;
  if (y) *y = t.y;
  if (z) *z = t.z;
  return 0;
}

void gwCameraMarkMoved(gw_node* node) {
  gw_camera* c = camera(node, nullptr);
  if (!c) return;
  c->flags |= GW_CAM_MATRIX_STALE;
  gwNodeRequestUpdate(node);
  for (int i = 0; i < node->child_count; ++i) gwNodeMarkWorldStale(node->children[i]);
}

// ---- clip distances, level of detail, field of view, zoom ---------------------------------------------

int gwCameraSetNearFarClip(gw_node* node, float nearClip, float farClip) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->near_far[0] = nearClip;
  c->near_far[1] = farClip;
  // Only the footprint is cached from these distances; the near and far points are worked out anew
  // in each view update.
  c->footprint_dirty = 1;
  return 0;
}

int gwCameraGetNearFarClip(gw_node* node, float* nearClip, float* farClip) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  if (nearClip) *nearClip = c->near_far[0];
  if (farClip) *farClip = c->near_far[1];
  return 0;
}

int gwCameraSetLODMultiplier(gw_node* node, float m) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->lod_multiplier = m;
  // The inverse square is kept ready beside the multiplier, so both must change together: m = 2
  // stores 0.25.
  c->inverse_lod_multiplier_squared = 1.0f / (m * m);
  return 0;
}

int gwCameraGetLODMultiplier(gw_node* node, float* m) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  if (m) *m = c->lod_multiplier;
  return 0;
}

int gwCameraSetFOV(gw_node* node, float h, float v) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->base_fov[0] = h;
  c->base_fov[1] = v;
  deriveFov(c, false);
  return 0;
}

int gwCameraGetFOV(gw_node* node, float* h, float* v) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  // This is the base as set, without zoom or cap; the effective angle is in h_fov.
  if (h) *h = c->base_fov[0];
  if (v) *v = c->base_fov[1];
  return 0;
}

int gwCameraSetZoom(gw_node* node, float h, float v) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  c->zoom_factor[0] = h;
  c->zoom_factor[1] = v;
  deriveFov(c, true);
  return 0;
}

int gwCameraGetZoom(gw_node* node, float* h, float* v) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  if (h) *h = c->zoom_factor[0];
  if (v) *v = c->zoom_factor[1];
  return 0;
}

int gwCameraSetZoneSet(gw_node* node, const gw_zone_set* set) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  // A null or empty set is accepted with status 0 and leaves the camera's earlier zones in place.
  if (!set || set->count == 0) return 0;
  // At most the first three ids are checked, and a 255 among them drops the whole set, again with
  // status 0. With a count of 2, the third id may be 255.
  const int n = set->count > 3 ? 3 : set->count;
  for (int i = 0; i < n; ++i) {
    if (set->ids[i] == 255) return 0;
  }
  std::memcpy(c->zone, set, sizeof c->zone);
  c->zone_set = 1;
  return 0;
}

// ---- the view update -----------------------------------------------------------------------------------

int gwCameraBuildViewMatrix(gw_node* node, const qVec3* eyeOffset) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  qMat34 level;
  qMatPush(&level);
  qMatIdentity();
  gwNodeBuildNodeToAncestorMatrix(node, 1);
  qMat34 m = *qMatTop();
  qMatPop();
  if (eyeOffset) {
    // Added to the finished matrix, so the offset is in world axes and leaves the node's own
    // placement alone, but it does show in world_translate and the listener position.
    m.T = {m.T.x + eyeOffset->x, m.T.y + eyeOffset->y, m.T.z + eyeOffset->z};
    gCam.eyeOffset = *eyeOffset;
  } else {
    gCam.eyeOffset = {0, 0, 0};
  }
  c->world_translate = m.T;
  // The camera looks down its negative Z axis: an unrotated camera has the view vector (0, 0, -1).
  c->view_vector = {-m.Z.x, -m.Z.y, -m.Z.z};
  c->mtw_matrix = m;
  qMatToEuler(&c->mtw_matrix, &c->world_rotate);
  qMatIdentity();
  qMatSetView(&c->mtw_matrix);
  // Comes last because it reads the world position and matrix stored above.
  updateListener(c);
  return 0;
}

int gwCameraUpdateViewOffset(gw_node* node, const qVec3* eyeOffset) {
  int rc;
  gw_camera* c = camera(node, &rc);
  if (!c) return rc;
  gwCameraBuildViewMatrix(node, eyeOffset);
  gCam.lastViewed = node;
  if (c->clip_normals_dirty) {
    c->clip_normals_dirty = 0;
    gModCameraViewClipNormals(c);
  }
  c->rotate_changed = 0;
  // Runs on each call, as the camera can move without its field of view changing, and after the
  // view-space normals have been brought up to date.
  gModCameraWorldClipNormals(c);
  if (c->footprint_dirty) {
    c->footprint_dirty = 0;
    // Five points in camera space: the eye, then the four corners of the far plane. With h_fov[0]
    // = 1 and a far distance of 100, tx is tan(0.5) * 100, about 54.6.
    c->footprint[0] = {0, 0, 0};
    const float farDistance = c->near_far[1];
    const float tx = std::tan(c->h_fov[0] / 2) * farDistance;
    const float ty = std::tan(c->h_fov[1] / 2) * farDistance;
    c->footprint[1] = {tx, -ty, -farDistance};
    c->footprint[2] = {-tx, -ty, -farDistance};
    c->footprint[3] = {tx, ty, -farDistance};
    c->footprint[4] = {-tx, ty, -farDistance};
  }
  for (int i = 0; i < 2; ++i) {
    // The points on the view axis at the near and far distance: from (0, 5, 0) looking along (0,
    // 0, -1), a near distance of 1 gives (0, 5, -1).
    const float d = c->near_far[i];
    qVec3& out = i == 0 ? c->near_clip_view_vector : c->far_clip_view_vector;
    out = {c->world_translate.x + d * c->view_vector.x, c->world_translate.y + d * c->view_vector.y,
           c->world_translate.z + d * c->view_vector.z};
  }
  return 0;
}

int gwCameraUpdateView(gw_node* node) { return gwCameraUpdateViewOffset(node, nullptr); }

// Reads the position left by the last view update, eye offset included, so it belongs after that
// update in a frame.
void gwCameraUpdateHorizon() {
  gw_node* node = gCam.lastViewed;
  // Only while that node is still a camera of the pool (it may have been deleted since).
  if (!node || gwNodeFromSlot(gwNodeSlotIndex(node)) != node || node->class_type != GW_CLASS_CAMERA) return;
  gw_camera* c = camera(node, nullptr);
  if (!c) return;
  bool moved = false;
  if (c->horizon) {
    moved = gwObject3DSetTranslate(c->horizon, c->world_translate.x, c->world_translate.y, c->world_translate.z) == 0 ||
            moved;
  }
  if (c->horizon_xz) {
    float t[3];
    // This horizon follows in x and z but keeps its own height: with the camera at (10, 50, 20)
    // and the horizon at y = 3, it goes to (10, 3, 20).
    if (gwObject3DGetTranslate(c->horizon_xz, t) == 0) {
      moved = gwObject3DSetTranslate(c->horizon_xz, c->world_translate.x, t[1], c->world_translate.z) == 0 || moved;
    }
  }
  // One update pass serves both horizons, and none is run if neither accepted a new position.
  if (moved) gwListUpdateAll();
}
