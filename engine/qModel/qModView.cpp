// The view every model of a frame is drawn through: the camera, its viewport and the clip
// bounds of the rendering mode; the camera's clip-plane normals; the view's tuning values.
#include <cstdint>

#include "qClass.h"
#include "qModLocal.h"
#include "qRender.h"
#include "qVideo.h"

ViewState gModView;

void modViewReset() {
  gModView = ViewState{};
  gModView.clip.max_x = 320.0f;
  gModView.clip.max_y = 200.0f;
  gModView.clip.limit_x = 319.0f;
  gModView.clip.limit_y = 199.0f;
  gModView.reject_area2 = 4.0f;
}

void gModSetView(gw_camera* camera) {
  if (!camera) return;
  ViewState& v = gModView;
  ViewClip& c = v.clip;
  v.camera = camera;
  c.near = camera->near_far[0];
  c.far = camera->near_far[1];
  int origin[2] = {0, 0};
  int size[2];
  if (!camera->window || gwWindowGetOrigin(camera->window, origin) != 0) origin[0] = origin[1] = 0;
  if (!camera->window || gwWindowGetResolution(camera->window, size) != 0) {
    size[0] = qVidGetDisplayWidth();
    size[1] = qVidGetDisplayHeight();
  }
  const int x0 = origin[0], y0 = origin[1];
  const float left = static_cast<float>(x0), top = static_cast<float>(y0);
  // In 64 bits: a window read from a damaged scene can sit anywhere with any size.
  const float right = static_cast<float>(int64_t{x0} + size[0]), bottom = static_cast<float>(int64_t{y0} + size[1]);
  if (qVidHardwareMode) {
    c.min_x = left;
    c.min_y = top;
    c.max_x = c.limit_x = right + 0.001f;
    c.max_y = c.limit_y = bottom + 0.001f;
  } else {
    // Half a pixel less 0.001 beyond each edge: the rasteriser's conversion to whole pixels
    // maps that onto the edge pixels. 1.4990001 is the float next above 1.499.
    c.min_x = (left + 0.5f) - 0.999f;
    c.min_y = (top + 0.5f) - 0.999f;
    c.max_x = right + 1.4990001f;
    c.max_y = bottom + 1.4990001f;
    c.limit_x = (right + 0.5f) - 0.001f;
    c.limit_y = (bottom + 0.5f) - 0.001f;
  }
  v.origin_x = left;
  v.origin_y = top;
  v.last_x = right - 0.001f;
  v.last_y = bottom - 0.001f;
  qViewSetProjection(left, top, static_cast<float>(size[0]) * 0.5f, static_cast<float>(size[1]) * 0.5f,
                     camera->proj_factor[0], camera->proj_factor[1], c.near, c.far);
  qViewSetFov(camera->h_fov[0], camera->h_fov[1]);
}

void gModCameraViewClipNormals(gw_camera* camera) {
  if (!camera) return;
  qVec3* n = camera->view_clip_normals;
  qMat34 level;
  qMatPush(&level);
  qMatIdentity();
  qMatRotateY(camera->half_fov[0]);
  n[0] = {1, 0, 0};
  qMatRotateVectors(&n[0], 1);
  qMatPop();
  n[1] = {-n[0].x, n[0].y, n[0].z};
  qMatPush(&level);
  qMatIdentity();
  qMatRotateX(camera->half_fov[1]);
  n[2] = {0, -1, 0};
  qMatRotateVectors(&n[2], 1);
  qMatPop();
  n[3] = {n[2].x, -n[2].y, n[2].z};
  n[4] = {0, 0, -1};
  n[5] = {0, 0, 1};
}

void gModCameraWorldClipNormals(gw_camera* camera) {
  if (!camera) return;
  qMatPushUse(&camera->mtw_matrix);
  qMatRotateVectorsTo(camera->view_clip_normals, camera->world_clip_normals, 6);
  qMatPop();
}

void SetInverseZTolerance(float t) { gMod.priorityDepthStep = t; }
float gModGetInverseZTolerance() { return gMod.priorityDepthStep; }

void SetSmallPolygonRejectArea(float a) { gModView.reject_area2 = 2.0f * a; }
float gModGetSmallPolygonRejectArea() { return gModView.reject_area2 * 0.5f; }

void gModApplyFogColor() { qRndrSetFogColor(gMod.fogColor); }
