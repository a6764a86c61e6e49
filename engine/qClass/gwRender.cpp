// The camera render traversal: once per frame a camera draws its world (or one subtree). Each
// node is culled by its bounding sphere against the planes its parent's sphere still crosses,
// pushes its transform, chooses levels of detail, keeps the opacity, tint and overwrite state
// of its subtree, and hands its model to the model module's draw routine.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gwRenderLocal.h"
#include "qModel.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"

RenderState gRnd;

namespace {

const qVec3 kUnitScale{1, 1, 1};

std::string describe(const gw_node* n) { return std::string(n->description, strnlen(n->description, 36)); }

// A step's hold on the sphere-refresh flag: set while the step's subtree is drawn.
struct RefreshHold {
  bool held = false;
  void take() {
    if (!gRnd.refresh) {
      gRnd.refresh = 1;
      held = true;
    }
  }
  ~RefreshHold() {
    if (held) gRnd.refresh = 0;
  }
};

bool refreshDue(const gw_node* n) {
  return (n->dirty & GW_DIRTY_SPHERE) || gRnd.refresh || !(n->flags & GW_NODE_SINGLE_PARENT);
}

// The node's sphere from its box's corners under its own matrix and the stack top. The corner
// query fills the corners for every node with class data (it answers 3 for classes without a
// transform of their own, such as switches and sequences): those corners are used too.
void refreshSphere(gw_node* n, RefreshHold* hold) {
  qVec3 corners[8];
  if (gwNodeGetBoxCorners(n, corners) != 5) gwSphereFromCorners(corners, &n->sphere_centre, &n->sphere_radius);
  if (n->flags & GW_NODE_SINGLE_PARENT) n->dirty &= ~GW_DIRTY_SPHERE;
  hold->take();
}

// The sphere cull with the landmark rule: a landmark is never rejected by the far plane and
// takes the far plane off its subtree's planes.
int cull(gw_node* n, int* clip) {
  int result = gModSphereCull(&n->sphere_centre, clip, n->sphere_radius);
  if (n->flags & GW_NODE_LANDMARK) {
    if (result == QCLIP_FAR) result = 0;
    *clip &= ~QCLIP_FAR;
  }
  return result;
}

void drawModel(gw_node* n, int clip) {
  Model3D* m = n->graphics_data;
  if (!m) return;
  if (gRnd.morphOn) {
    m->flags |= QMODEL_MORPH;
    m->morphWeight = gRnd.morph;
  }
  gModDrawModel(n, clip);
}

void drawChildren(gw_node* n, int clip) {
  if (n->child_count <= 0) return;
  if (gRnd.clipTop + 1 >= GW_RENDER_CLIP_DEPTH) {
    Q_REPORT(QERR_FAILURE, "Render traversal too deep below node %s", describe(n).c_str());
    return;
  }
  gRnd.clip[++gRnd.clipTop] = clip;
  // The children array may change under a hook; walk a copy.
  gwNodeSnapshot children(n->children, n->child_count);
  for (int i = 0; i < children.size(); ++i) gwRenderNode(children[i], n->child_count);
  --gRnd.clipTop;
}

// The step shared by cameras, sounds, lights and animates: the transform is pushed by push
// (which returns whether it pushed a level).
template <typename PushFn>
int renderCommon(gw_node* n, int siblings, PushFn push) {
  if (!(n->flags & GW_NODE_ACTIVE)) return 0;
  n->flags &= ~GW_NODE_WORLD_STALE;
  int clip = gwRenderClipTop();
  RefreshHold hold;
  const bool test = !(n->flags & GW_NODE_SINGLE_PARENT) || (clip != 0 && siblings > 1);
  if (test) {
    if (refreshDue(n)) refreshSphere(n, &hold);
    if (int result = cull(n, &clip)) return result;
  }
  n->flags |= GW_NODE_DRAWN;
  qMat34 storage;
  const bool pushed = push(&storage);
  if (pushed) hold.take();
  drawModel(n, clip);
  drawChildren(n, clip);
  if (pushed) qMatPop();
  return 0;
}

// Camera, sound and light nodes place their children by a rotation (none for a sound) and a
// translation of their own class data.
int renderPlaced(gw_node* n, int s, const qVec3* rotate, const qVec3* translate) {
  return renderCommon(n, s, [&](qMat34* storage) {
    qMatPush(storage);
    if (translate) qMatTransform(rotate, translate, &kUnitScale);
    return true;
  });
}

int renderCamera(gw_node* n, int s) {
  auto* c = static_cast<gw_camera*>(n->class_data);
  return renderPlaced(n, s, c ? &c->rotate : nullptr, c ? &c->translate : nullptr);
}

int renderSound(gw_node* n, int s) {
  static const qVec3 kNoRotation{0, 0, 0};
  auto* d = static_cast<gw_sound*>(n->class_data);
  return renderPlaced(n, s, &kNoRotation, d ? &d->translate : nullptr);
}

int renderLight(gw_node* n, int s) {
  auto* d = static_cast<gw_light*>(n->class_data);
  return renderPlaced(n, s, d ? &d->orientation : nullptr, d ? &d->translate : nullptr);
}

int renderAnimate(gw_node* n, int s) {
  auto* d = static_cast<gw_animate*>(n->class_data);
  return renderCommon(n, s, [&](qMat34* storage) {
    if (!d || !(d->flags & GW_ANIM_ON)) return false;
    qMatPush(storage);
    qMatMult(&d->matrix, 1);
    return true;
  });
}

// Pushes and pops the model module's tint for a subtree.
int pushTint(const qVec3& rgb, float amount) {
  if (gRnd.tintTop + 1 >= GW_RENDER_STACK_DEPTH) return 0;
  gw_tint_entry& e = gRnd.tint[++gRnd.tintTop];
  e = {{rgb.x, rgb.y, rgb.z}, amount};
  gModSetColorTint(e.rgb, amount > 1.0f / 255.0f ? amount : 0);
  return 1;
}

void popTint() {
  --gRnd.tintTop;
  if (gRnd.tintTop >= 0) {
    const gw_tint_entry& e = gRnd.tint[gRnd.tintTop];
    gModSetColorTint(e.rgb, e.amount > 1.0f / 255.0f ? e.amount : 0);
  } else {
    gModSetColorTint(nullptr, 0);
  }
}

int renderObject3D(gw_node* n, int s) {
  if (!(n->flags & GW_NODE_ACTIVE)) return 0;
  n->flags &= ~GW_NODE_WORLD_STALE;
  auto* d = static_cast<gw_object3d*>(n->class_data);
  if (!d) return 0;
  int clip = gwRenderClipTop();
  const int occlusion = gwCameraGetObjectHSETest();
  RefreshHold hold;
  const bool test = (clip != 0 || (occlusion && gRnd.ring > 0)) && s > 1;
  int result = 0;
  if (test || !(n->flags & GW_NODE_SINGLE_PARENT)) {
    if (refreshDue(n)) {
      if (!(n->flags & GW_NODE_BOUNDS_VALID)) return 0;
      refreshSphere(n, &hold);
    }
    if ((result = cull(n, &clip)) != 0) return result;
  }

  // The transform: the cached world matrix, recomputed when it cannot be trusted.
  bool pushed = false;
  if (!(d->flags & GW_OBJ_IDENTITY)) {
    pushed = true;
    if (!(n->flags & GW_NODE_SINGLE_PARENT) || gRnd.scaled) {
      // Below a scaling level of detail the cached matrix cannot be trusted either: the scale
      // changes with the distance. What is computed here holds that scale, so the cache is
      // left stale for the next visit.
      qMatPush(&d->world);
      qMatMult(&d->matrix, 1);
      if (gRnd.scaled) d->flags |= GW_OBJ_WORLD_STALE;
      hold.take();
    } else if (d->flags & GW_OBJ_WORLD_STALE) {
      qMatPush(&d->world);
      qMatMult(&d->matrix, 1);
      d->flags &= ~GW_OBJ_WORLD_STALE;
      hold.take();
    } else {
      qMatPushUse(&d->world);
    }
  }

  bool setOverwrite = false;
  if ((n->flags & GW_NODE_OVERWRITE) && !gRnd.overwrite) {
    gRnd.overwrite = 1;
    gModSetOverwrite(1);
    setOverwrite = true;
  }
  const bool opacity = (d->flags & GW_OBJ_OPACITY_SET) && gwRenderPushOpacity(d->opacity);
  const bool tint = (d->flags & GW_OBJ_TINT) && pushTint(d->tint, d->tint_amount);

  // A caster's own subtree receives no shadows (its own least of all).
  void* shadowSource = gModGetDoShadows();
  const bool caster = shadowSource && gModShadowIsActiveCaster(n);
  if (caster) ModelDoShadows(nullptr);

  bool drawn = true;
  if (occlusion && gRnd.ring > 0 && s != 1 && !gRnd.overwrite &&
      (!n->graphics_data || n->graphics_data->lightCount == 0))
    drawn = gModSphereVisibleSW(&n->sphere_centre, n->sphere_radius) != 0;
  if (drawn) {
    n->flags |= GW_NODE_DRAWN;
    drawModel(n, clip);
    drawChildren(n, clip);
  }

  if (caster) ModelDoShadows(shadowSource);
  if (tint) popTint();
  if (opacity) gwRenderPopOpacity();
  if (setOverwrite) {
    gRnd.overwrite = 0;
    gModSetOverwrite(0);
  }
  if (pushed) qMatPop();
  return result;
}

int renderLOD(gw_node* n, int s) {
  if (!(n->flags & GW_NODE_ACTIVE)) return 0;
  n->flags &= ~GW_NODE_WORLD_STALE;
  auto* L = static_cast<gw_lod*>(n->class_data);
  if (!L) return 0;
  const int d = gRnd.lodDepth < GW_RENDER_LOD_DEPTH ? gRnd.lodDepth : GW_RENDER_LOD_DEPTH - 1;
  gw_lod_ref& E = gRnd.lod[d];
  float w = E.distance;
  if (!L->measure && (w < L->near_sq || w >= L->far_sq)) return 0;
  RefreshHold hold;
  if (refreshDue(n)) refreshSphere(n, &hold);
  if (L->measure) {
    E.point = n->sphere_centre;
    w = qVecDistanceSq(&gRnd.camera->world_translate, &E.point) * gRnd.camera->inverse_lod_multiplier_squared;
    E.distance = w;
    if (w < L->near_sq || w >= L->far_sq) return 0;
  }
  gw_lod_choice choice;
  gwLODChoose(L, w, &choice);

  int clip = gwRenderClipTop();
  int result = 0;
  if (clip != 0 && s > 1 && (result = cull(n, &clip)) != 0) return result;
  n->flags |= GW_NODE_DRAWN;
  if (choice.morphed) {
    gRnd.morphOn = 1;
    gRnd.morph = choice.morph;
  }
  if (n->child_count > 0 && gRnd.lodDepth + 1 < GW_RENDER_LOD_DEPTH) {
    gRnd.lod[gRnd.lodDepth + 1] = E;
    ++gRnd.lodDepth;
    qMat34 storage;
    if (choice.scaled) {
      qMatPush(&storage);
      qMatScaleVec(&choice.scale);
      ++gRnd.scaled;
    }
    const bool opacity = choice.faded && choice.opacity < 1.0f && gwRenderPushOpacity(choice.opacity);
    void* shadowSource = gModGetDoShadows();
    const bool caster = shadowSource && gModShadowIsActiveCaster(n);
    if (caster) ModelDoShadows(nullptr);
    bool setOverwrite = false;
    if ((n->flags & GW_NODE_OVERWRITE) && !gRnd.overwrite) {
      gRnd.overwrite = 1;
      gModSetOverwrite(1);
      setOverwrite = true;
    }
    drawChildren(n, clip);
    if (setOverwrite) {
      gRnd.overwrite = 0;
      gModSetOverwrite(0);
    }
    if (caster) ModelDoShadows(shadowSource);
    if (opacity) gwRenderPopOpacity();
    if (choice.scaled) {
      qMatPop();
      --gRnd.scaled;
    }
    --gRnd.lodDepth;
  }
  gRnd.morphOn = 0;
  return result;
}

// Sequences and switches: culled only below a parent with several children; no model.
int cullGroup(gw_node* n, int s, int* clip, RefreshHold* hold) {
  if ((n->dirty & GW_DIRTY_SPHERE) || gRnd.refresh) refreshSphere(n, hold);
  n->dirty &= ~GW_DIRTY_SPHERE;
  if (*clip != 0 && s > 1) return cull(n, clip);
  return 0;
}

int renderSequence(gw_node* n, int s) {
  if (!(n->flags & GW_NODE_ACTIVE)) return 0;
  n->flags &= ~GW_NODE_WORLD_STALE;
  auto* q = static_cast<gw_sequence*>(n->class_data);
  if (!q || !q->active) return 0;
  int clip = gwRenderClipTop();
  RefreshHold hold;
  if (int result = cullGroup(n, s, &clip, &hold)) return result;
  n->flags |= GW_NODE_DRAWN;
  if (q->current < 0 || q->current >= q->count) return 0;
  gw_node* child = gwSequenceEntries(q)[q->current].node;
  if (!child || gRnd.clipTop + 1 >= GW_RENDER_CLIP_DEPTH) return 0;
  gRnd.clip[++gRnd.clipTop] = clip;
  gwRenderNode(child, n->child_count);
  --gRnd.clipTop;
  return 0;
}

int renderSwitch(gw_node* n, int s) {
  if (!(n->flags & GW_NODE_ACTIVE)) return 0;
  n->flags &= ~GW_NODE_WORLD_STALE;
  auto* sw = static_cast<gw_switch*>(n->class_data);
  if (!sw) return 0;
  int clip = gwRenderClipTop();
  RefreshHold hold;
  if (int result = cullGroup(n, s, &clip, &hold)) return result;
  n->flags |= GW_NODE_DRAWN;
  if (gRnd.clipTop + 1 >= GW_RENDER_CLIP_DEPTH) return 0;
  const uint32_t mask = gwSwitchMasks(sw)[sw->current_mask];
  gRnd.clip[++gRnd.clipTop] = clip;
  gwNodeSnapshot children(n->children, n->child_count);
  for (int i = 0; i < children.size(); ++i)
    if (mask & (1u << (i % 32))) gwRenderNode(children[i], n->child_count);
  --gRnd.clipTop;
  return 0;
}

// The dynamic level-of-detail step: the multiplier moves toward the target frame time.
void dynamicLOD(gw_node* camera) {
  if (!gRnd.dynamicLOD) return;
  float m = gRnd.lodMultiplier + (qTimerFrameTime > gRnd.targetFrameTime ? -gRnd.lodStep : gRnd.lodStep);
  if (m > 1.0f)
    m = 1.0f;
  else if (m < gRnd.lodMinimum)
    m = gRnd.lodMinimum;
  gRnd.lodMultiplier = m;
  gwCameraSetLODMultiplier(camera, m);
}

// Steps 1 to 4 of every entry point: the view of the camera and the world's lights and sounds.
void prepareView(gw_node* camera, gw_camera* c) {
  gRnd.camera = c;
  dynamicLOD(camera);
  if (c->world) gwWorldApplyLights(c->world, (c->flags & GW_CAM_UNLIT) != 0);
  gwListFlushUpdates();
  gwCameraUpdateView(camera);
  gwCameraUpdateHorizon();
  gModSetView(c);
  if (c->world) {
    gwWorldUpdateLights(c->world);
    gwWorldUpdateSounds(c->world);
  }
}

// The span buffer of a software frame: occluders from the window's clear polygons when
// several cameras draw into one frame, then the reset.
void prepareSpanBuffer(gw_camera* c) {
  if (gwListCount(GW_LIST_CAMERAS) > 1) {
    qRndrOccluderClear();
    auto* win = c->window ? static_cast<gw_window*>(c->window->class_data) : nullptr;
    if (win && c->window->class_type == GW_CLASS_WINDOW && (win->clear_index & GW_WINDOW_CLEAR_ON)) {
      for (const gw_clear_polygon& p : win->clear)
        if (p.count & GW_WINDOW_CLEAR_ON) gwRasterAddOccluder(p.vertices, static_cast<int>(p.count & 0x7FFFFFFF));
    }
  }
  qRndrSpanBufferReset();
}

// The zone filter of a whole-world render: the camera's fixed zone set, or the zone of the
// ground under the camera.
void chooseZone(gw_camera* c) {
  if (gModZoneSwitching == 0) return;
  auto* zone = reinterpret_cast<gw_zone_set*>(c->zone);
  if (gModZoneSwitching == 1 && c->zone_set != 0) {
    gModSetZoneFilter(zone);
  } else {
    const int saved = gModZoneSwitching;
    gModZoneSwitching = 0;
    gw_di_result result{};
    gwDIGroundHeight(c->world, &c->world_translate, &result);
    gModZoneSwitching = saved;
    if (result.count > 0) {
      if (result.hits[0].attribute & 0xFF) {
        std::memcpy(c->zone, &result.hits[0].attribute, 4);
        gModSetZoneFilter(zone);
      }
    } else {
      gModZoneSetClear(zone);
      gModSetZoneFilter(zone);
    }
  }
  std::memcpy(gRnd.frameZone, c->zone, 4);
}

}  // namespace

// ---- stacks shared with the cell renderer ----------------------------------------------------------

int gwRenderPushOpacity(float opacity) {
  if (gRnd.opacityTop + 1 >= GW_RENDER_STACK_DEPTH) return 0;
  gRnd.opacity[++gRnd.opacityTop] = opacity;
  gModSetOpacity(opacity);
  return 1;
}

void gwRenderPopOpacity() {
  --gRnd.opacityTop;
  gModSetOpacity(gRnd.opacityTop >= 0 ? gRnd.opacity[gRnd.opacityTop] : 1.0f);
}

// ---- one step -----------------------------------------------------------------------------------

void gwRenderNode(gw_node* node, int siblings) {
  if (!node || !gModZoneVisible(node->zone_id)) return;
  if ((node->dirty & GW_DIRTY_PRE_HOOK) && gCls.preRenderHook) gCls.preRenderHook(node);
  switch (node->class_type) {
    case GW_CLASS_CAMERA: renderCamera(node, siblings); break;
    case GW_CLASS_OBJECT3D: renderObject3D(node, siblings); break;
    case GW_CLASS_LOD: renderLOD(node, siblings); break;
    case GW_CLASS_SEQUENCE: renderSequence(node, siblings); break;
    case GW_CLASS_ANIMATE: renderAnimate(node, siblings); break;
    case GW_CLASS_LIGHT: renderLight(node, siblings); break;
    case GW_CLASS_SOUND: renderSound(node, siblings); break;
    case GW_CLASS_SWITCH: renderSwitch(node, siblings); break;
    default: std::fprintf(stderr, "Unrecognized node rendering type: %s\n", describe(node).c_str()); break;
  }
  if ((node->dirty & GW_DIRTY_POST_HOOK) && gCls.postRenderHook) gCls.postRenderHook(node);
}

// ---- entry points -------------------------------------------------------------------------------

namespace {

// The camera's record when it has a world to draw; otherwise null and the status in *rc.
gw_camera* cameraToRender(gw_node* camera, int* rc) {
  gw_camera* c = gwData<gw_camera>(camera, GW_CLASS_CAMERA, rc);
  if (c && !c->world) {
    Q_REPORT(QERR_FAILURE, "Camera %s has no world to draw", describe(camera).c_str());
    *rc = 1;
    return nullptr;
  }
  return c;
}

}  // namespace

int gwCameraRender(gw_node* camera, int overlay, int spanBuffer) {
  int rc;
  gw_camera* c = cameraToRender(camera, &rc);
  if (!c) return rc;
  qMat34 frame;
  qMatPush(&frame);
  qMatIdentity();
  prepareView(camera, c);
  gRnd.lodDepth = 0;
  if (spanBuffer) prepareSpanBuffer(c);
  chooseZone(c);
  gwCameraRenderWorld(c->world, camera, c);
  gModPuffDrawAll();
  qMatPop();
  qRndrFlushTransparent();
  if (overlay) qTwoDOverlayUpdate(qTimerFrameTime);
  qRndrFlushOverwrite();
  qRndrFlushTransparent();
  if (overlay) qRndrApplyScreenTint();
  return 0;
}

int gwCameraRenderHW(gw_node* camera, int overlay) {
  int rc;
  gw_camera* c = cameraToRender(camera, &rc);
  if (!c) return rc;
  qMat34 frame;
  qMatPush(&frame);
  qMatIdentity();
  prepareView(camera, c);
  if (gModGetDoShadows()) {
    gModShadowCollect();
    gModShadowPrepareView();
  }
  gRnd.lodDepth = 0;
  chooseZone(c);
  qVidBeginScene();
  gwCameraRenderWorld(c->world, camera, c);
  gModPuffDrawAll();
  qMatPop();
  if (qVidDriver.FlushTransparent) qVidDriver.FlushTransparent();
  if (overlay) qTwoDOverlayUpdate(qTimerFrameTime);
  if (qVidDriver.FlushTransparent) qVidDriver.FlushTransparent();
  if (qVidDriver.FlushOverwrite) qVidDriver.FlushOverwrite();
  qVidEndScene();
  // Clear polygons of a window shared by several cameras: the depth under them is cleared.
  auto* win = c->window ? static_cast<gw_window*>(c->window->class_data) : nullptr;
  if (gwListCount(GW_LIST_CAMERAS) > 1 && win && c->window->class_type == GW_CLASS_WINDOW &&
      (win->clear_index & GW_WINDOW_CLEAR_ON)) {
    for (const gw_clear_polygon& p : win->clear) {
      if (!(p.count & GW_WINDOW_CLEAR_ON)) continue;
      const int n = static_cast<int>(p.count & 0x7FFFFFFF) < 4 ? static_cast<int>(p.count & 0x7FFFFFFF) : 4;
      if (n <= 0) continue;
      float x0 = p.vertices[0].x, x1 = x0, y0 = p.vertices[0].y, y1 = y0;
      for (int i = 1; i < n; ++i) {
        x0 = std::fmin(x0, p.vertices[i].x), x1 = std::fmax(x1, p.vertices[i].x);
        y0 = std::fmin(y0, p.vertices[i].y), y1 = std::fmax(y1, p.vertices[i].y);
      }
      VidRect r{qFtoiTrunc(x0), qFtoiTrunc(y0), qFtoiTrunc(x1), qFtoiTrunc(y1)};
      qVidClearZBuffer(&r);
    }
  }
  return 0;
}

int gwCameraRenderNode(gw_node* camera, gw_node* root, int hardware) {
  if (!camera || !root) return 1;
  int rc;
  gw_camera* c = gwData<gw_camera>(camera, GW_CLASS_CAMERA, &rc);
  if (!c) return rc;
  qMat34 frame;
  qMatPush(&frame);
  qMatIdentity();
  prepareView(camera, c);
  if (gModGetDoShadows()) {
    gModShadowCollect();
    gModShadowPrepareView();
    gModShadowUseCollected();
  }
  gRnd.lodDepth = 0;
  if (!hardware) prepareSpanBuffer(c);
  gModSetZoneFilter(reinterpret_cast<gw_zone_set*>(c->zone));
  if (hardware) qVidBeginScene();
  gwRenderSetClipTop(QCLIP_ALL);
  qMat34 second;
  qMatPush(&second);
  qMatIdentity();
  if (root->parent_count == 1) gwNodeBuildNodeToAncestorMatrix(root->parents[0], 1);
  gwRenderNode(root, 2);
  qMatPop();
  if (hardware) {
    if (qVidDriver.FlushTransparent) qVidDriver.FlushTransparent();
    if (qVidDriver.FlushOverwrite) qVidDriver.FlushOverwrite();
    qVidEndScene();
  } else {
    qRndrFlushTransparent();
    qRndrFlushOverwrite();
  }
  qMatPop();
  return 0;
}

int gwCameraTestFlares(gw_camera* camera, int first) {
  if (!camera) return 5;
  qVidBeginScene();
  const int n = qRndrGatherFlares(first);
  for (int i = 0; i < n; ++i) {
    const qRndrSprite* s = qRndrGetFlare(i);
    if (!s) continue;
    gwDISetExcludeFlags(GW_NODE_SIGHT_EXCLUDE);
    gwDISetFirstHitOnly(1);
    gw_di_result result{};
    const qVec3& e = camera->world_translate;
    const int rc = gwDISegment(camera->world, &result, e.x, e.y, e.z, s->position[0], s->position[1], s->position[2]);
    gwDISetFirstHitOnly(0);
    if (rc != 0 || result.count == 0) qRndrDrawFlare(i);
  }
  if (qVidHardwareMode == 1 && qVidDriver.FlushTransparent) qVidDriver.FlushTransparent();
  qVidEndScene();
  return 0;
}

int gwCameraGetFrameZoneSet(gw_zone_set* out) {
  if (!out) return 5;
  std::memcpy(out, gRnd.frameZone, 4);
  return 0;
}

void gwCameraSetDynamicLOD(int on, float rate) {
  gRnd.dynamicLOD = on != 0;
  gRnd.targetFrameTime = rate == 0 ? 0.04f : 1.0f / rate;
}

void gwRenderReset() { gRnd = RenderState{}; }
