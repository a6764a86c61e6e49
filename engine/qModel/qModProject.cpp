// Per-view services on the current camera: the bounding-sphere cull against its clip planes,
// the software occlusion test, world points to screen positions for overlays and back.
#include <algorithm>
#include <cstdint>

#include "qClass.h"
#include "qModLocal.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

float dot(const qVec3& a, const qVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
qVec3 minus(const qVec3& a, const qVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A world point in camera space (through the world-to-view matrix on a pushed level).
qVec3 toCamera(const qVec3& world) {
  qMat34 level;
  qMatPush(&level);
  qMatLoadView();
  qVec3 p = world;
  qMatTransformPoints(&p, 1);
  qMatPop();
  return p;
}

// A point at or behind the near plane, shown on the bottom edge by its side: flag 8.
uint32_t placeBehind(qVec3 p, qVec3* out) {
  const ViewState& v = gModView;
  p.z = p.z < -v.clip.near ? -p.z : v.clip.near;
  qViewProject(&p, out, 1);
  out->y = v.last_y;
  float x = out->x;
  x = x < -5000.0f ? -5000.0f : (x > 5000.0f ? 5000.0f : x);
  out->x = (x + v.origin_x + 5000.0f) * (v.clip.limit_x - v.origin_x) / 10000.0f;
  return QCLIP_BOTTOM;
}

// A screen distance or place truncated toward zero as a 64-bit int, held to +-1e15 pixels: a
// sphere just past the eye, or far to one side, projects beyond the int range, and the span
// arithmetic below must neither wrap nor lose the sphere. NaN gives 0 (its callers refuse it).
int64_t screenInt(float v) {
  if (!(v == v)) return 0;
  if (v >= 1e15f) return 1000000000000000;
  if (v <= -1e15f) return -1000000000000000;
  return static_cast<int64_t>(v);
}

}  // namespace

// ---- culling ----------------------------------------------------------------------------------------

int gModSphereCull(const qVec3* center, int* planes, float radius) {
  const gw_camera* cam = gModView.camera;
  if (!cam || !center || !planes) return 0;
  const int test = *planes;
  *planes = 0;
  const float r = radius;
  if (test & QCLIP_NEAR) {
    const float d = dot(minus(*center, cam->near_clip_view_vector), cam->view_vector);
    if (d <= -r) return QCLIP_NEAR;
    if (d < r) *planes |= QCLIP_NEAR;
  }
  const qVec3 fromEye = minus(*center, cam->world_translate);
  for (int k = 0; k < 4; ++k) {
    const int bit = 1 << k;
    if (!(test & bit)) continue;
    const float d = dot(fromEye, cam->world_clip_normals[k]);
    if (d <= -r) return bit;
    if (d < r) *planes |= bit;
  }
  if (test & QCLIP_FAR) {
    const float d = dot(minus(*center, cam->far_clip_view_vector), cam->world_clip_normals[5]);
    if (d <= -r) return QCLIP_FAR;
    if (d < r) *planes |= QCLIP_FAR;
  }
  return 0;
}

int gModSphereVisibleSW(const qVec3* center, float radius) {
  const ViewClip& c = gModView.clip;
  const qVec3 p = toCamera(*center);
  const float zn = p.z - radius;
  if (zn <= 0.0001f) return 1;
  qVec3 s;
  qViewProject(&p, &s, 1);
  const float halfSize = qViewGetProjScale().x * radius / zn;
  if (!(halfSize >= 1.0f) || s.x != s.x || s.y != s.y) return 0;
  const int64_t half = screenInt(halfSize);
  const int64_t sx = screenInt(s.x), sy = screenInt(s.y);
  const int64_t top64 = sy - half, bottom64 = sy + half;
  if (static_cast<float>(sx - half) >= c.max_x || static_cast<float>(sx + half) < c.min_x ||
      static_cast<float>(top64) > c.max_y - 2.0f || static_cast<float>(bottom64) <= c.min_y) {
    return 0;
  }
  // From here on every place is held to the clip rectangle, so it fits an int.
  const int64_t minX = qFtoiTrunc(c.min_x), maxX = qFtoiTrunc(c.max_x - 2.0f);
  const int left = static_cast<int>(std::max(sx - half, minX));
  const int right = static_cast<int>(std::min(sx + half, maxX));
  RasterSpan* span = qRndrSpanNext();
  if (!span) return 1;
  const float w = 1.0f / zn;
  auto visible = [&](int row) {
    // The test span is rewritten for every row: a test may leave the cursor's node changed.
    *span = RasterSpan{nullptr, left, right, w, w, 0.0f};
    int seen = 0;
    qRndrTestSpan(row, &seen);
    return seen != 0;
  };
  const int64_t minRow = qFtoiTrunc(c.min_y + 1.0f), maxRow = qFtoiTrunc(c.max_y - 2.0f);
  const int t = static_cast<int>(std::max(top64, minRow));
  const int b = static_cast<int>(std::min(bottom64, maxRow));
  if (visible(t) || visible(b)) return 1;
  if (b - t > 1) {
    const int middle = t + (b - t) / 2;
    if (visible(middle)) return 1;
    for (int row = middle - 8; row > t; row -= 8) {
      if (visible(row)) return 1;
    }
    for (int row = middle + 8; row < b; row += 8) {
      if (visible(row)) return 1;
    }
  }
  return 0;
}

// ---- world points to the screen and back ------------------------------------------------------------

uint32_t gModProjectToScreen(const qVec3* world, qVec3* screen) {
  const ViewState& v = gModView;
  const qVec3 p = toCamera(*world);
  if (!(p.z > v.clip.near)) return placeBehind(p, screen);
  qViewProject(&p, screen, 1);
  uint32_t flags = 0;
  if (screen->x < v.origin_x) {
    screen->x = v.origin_x;
    flags |= QCLIP_LEFT;
  } else if (screen->x > v.last_x) {
    screen->x = v.last_x;
    flags |= QCLIP_RIGHT;
  }
  if (screen->y < v.origin_y) {
    screen->y = v.origin_y;
    return flags | QCLIP_TOP;
  }
  if (screen->y >= v.last_y) {
    screen->y = v.last_y - 1.0f;
    flags |= QCLIP_BOTTOM;
  }
  return flags;
}

uint32_t gModProjectToScreenNoFlags(const qVec3* world, qVec3* screen) { return gModProjectToScreen(world, screen); }

uint32_t gModProjectArrayToScreen(const qVec3* world, qVec3* screen, int n) {
  const ViewState& v = gModView;
  uint32_t all = 0;
  for (int i = 0; i < n; ++i) {
    const qVec3 p = toCamera(world[i]);
    if (!(p.z > v.clip.near)) {
      all |= placeBehind(p, &screen[i]);
      continue;
    }
    qViewProject(&p, &screen[i], 1);
    if (screen[i].x < v.origin_x) {
      all |= QCLIP_LEFT;
    } else if (screen[i].x > v.last_x) {
      all |= QCLIP_RIGHT;
    }
    if (screen[i].y < v.origin_y) {
      all |= QCLIP_TOP;
    } else if (screen[i].y >= v.last_y) {
      all |= QCLIP_BOTTOM;
    }
  }
  return all;
}

void gModGetClipVolume(qVec3* minCorner, qVec3* maxCorner) {
  const ViewClip& c = gModView.clip;
  if (minCorner) *minCorner = {c.min_x, c.min_y, c.near};
  if (maxCorner) *maxCorner = {c.max_x, c.max_y, c.far};
}

void gModGetViewportInt(int rect[4], int* nearOut, int* farOut) {
  const ViewState& v = gModView;
  auto round = [](float f) { return qFtoiTrunc(f + 0.5f); };
  if (rect) {
    rect[0] = round(v.origin_x);
    rect[1] = round(v.origin_y);
    rect[2] = round(v.last_x);
    rect[3] = round(v.last_y);
  }
  if (nearOut) *nearOut = round(v.clip.near);
  if (farOut) *farOut = round(v.clip.far);
}

int gModScreenToWorld(gw_node* world, const qVec3* screen, qVec3* out) {
  const ViewState& v = gModView;
  if (!screen || !out) return 1;
  if (!qVidHardwareMode) {
    if (screen->x < v.origin_x || screen->x > v.last_x || screen->y < v.origin_y || screen->y > v.last_y) return 1;
    float w = 0.0f;
    qRndrSpanBufferInvZAt(qFtoiTrunc(screen->x), qFtoiTrunc(screen->y), &w);
    const qVec3 pixel{screen->x, screen->y, w};
    qViewUnproject(&pixel, out, 1);
    return 0;
  }
  const qVec3 pixel{screen->x, screen->y, 1.0f / 1500.0f};
  qVec3 farPoint;
  qViewUnproject(&pixel, &farPoint, 1);
  // The eye from the math library's view (a copy, valid whatever happened to the camera).
  const qVec3 eye = qMatViewToWorld()->T;
  gw_di_result hits{};
  if (world && gwDISegment(world, &hits, eye.x, eye.y, eye.z, farPoint.x, farPoint.y, farPoint.z) == 0 &&
      hits.count > 0) {
    *out = hits.hits[0].point;
    return 0;
  }
  *out = farPoint;
  return 1;
}
