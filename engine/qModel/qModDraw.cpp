// Drawing one model through the software rasteriser: the model is brought into camera space,
// its point lights animate and queue their sprites, and each polygon is tested for facing,
// fogged or lit, clipped against the planes its node's sphere crossed, projected, rejected
// when too small, and handed to the rasteriser, which draws opaque polygons at once and
// queues translucent and overwrite ones.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "qClass.h"
#include "qImage.h"
#include "qModLocal.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

// The light points handed over with queued sprites: they must live until the sprite queue is
// flushed, which takes at most QRNDR_MAX_SPRITES of them.
gModLightPoint gLightPoints[QRNDR_MAX_SPRITES];
int gLightPointNext = 0;

qVec3 sub(const qVec3& a, const qVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const qVec3& a, const qVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
qVec3 cross(const qVec3& a, const qVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The model's vertices, morphed when it says so, transformed by the stack top into the camera-
// space buffer; their number.
int transformVertices(const Model3D* m) {
  int n = m->vertexCount;
  if (n > Q_WORK_VERTICES) n = Q_WORK_VERTICES;
  if (n <= 0 || !m->vertices) return 0;
  std::memcpy(gModCameraVertices, m->vertices, sizeof(qVec3) * n);
  if ((m->flags & QMODEL_MORPH) && m->morphWeight != 0 && m->morphCount != 0 && m->morph) {
    const int k = m->morphCount < n ? m->morphCount : n;
    qVecArrayAddScaled(gModCameraVertices, gModCameraVertices, m->morph, k, m->morphWeight);
  }
  qMatTransformPoints(gModCameraVertices, n);
  return n;
}

// Twice the signed screen area of the projected polygon.
float screenArea2(int n) {
  float a = 0;
  for (int i = 0; i < n; ++i) {
    const qRndrVertex& p = gModPolyScreen[i];
    const qRndrVertex& q = gModPolyScreen[i == 0 ? n - 1 : i - 1];
    a += p.y * q.x - q.y * p.x;
  }
  return a;
}

void projectPolygon(int n) { qViewProject(gModPolyCamera, reinterpret_cast<qVec3*>(gModPolyScreen), n); }

const qVec3 kZero{0, 0, 0};

// Hardware: the point goes to the device as one vertex, raised by the light's priority, its
// alpha faded between the light's near and far fade distances.
void drawPointHW(const qVec3& cam, uint16_t colour, const ModelPointLight* light) {
  qVec3 s;
  qViewProjectNear(&cam, &s, 1);
  if (light) s.z *= static_cast<float>(light->priority) * gMod.priorityDepthStep + 1.0f;
  int alpha = 255;
  if (light && light->fadeFar != 0) {
    if (cam.z >= light->fadeFar)
      alpha = 0;
    else if (cam.z > light->fadeNear)
      alpha = qFtoiTrunc((light->fadeFar - cam.z) * light->fadeInvRange);
  }
  alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
  if (alpha != 0 && qVidDriver.DrawPoint) {
    const VidPoint3 p{s.x, s.y, s.z};
    qVidDriver.DrawPoint(&p, colour, alpha);
  }
}

// Queues a point sprite of a point light (or of a points model, with no light point).
void queuePoint(const qVec3& modelPos, uint16_t colour, const ModelPointLight* light) {
  qVec3 cam = modelPos;
  qMatTransformPoints(&cam, 1);
  if (!(cam.z > gModView.clip.near)) return;
  qVec3 screen;
  qViewProject(&cam, &screen, 1);
  if (!(screen.x >= gModView.origin_x && screen.x <= gModView.last_x && screen.y >= gModView.origin_y &&
        screen.y <= gModView.last_y))
    return;
  if (qVidHardwareMode == 1) {
    drawPointHW(cam, colour, light);
    if (!light || !light->sprite) return;
  }
  qVec3 world = cam;
  qMatTransformPointsBy(qMatViewToWorld(), &world, 1);
  const float position[3] = {world.x, world.y, world.z};
  float s[3] = {screen.x, screen.y, screen.z};
  const gModLightPoint* point = nullptr;
  if (light) {
    gModLightPoint& p = gLightPoints[gLightPointNext];
    gLightPointNext = (gLightPointNext + 1) % QRNDR_MAX_SPRITES;
    p = gModLightPoint{};
    p.flare = light->sprite;
    // The record's words after the sprite flag hold the flare's view distances (float bits):
    // full size up to the first, none from the second.
    p.fullFlareDistance = std::bit_cast<float>(light->params[0]);
    p.noFlareDistance = std::bit_cast<float>(light->params[1]);
    p.fade = {light->fadeNear, light->fadeFar, light->fadeInvRange};
    point = &p;
  }
  qRndrAddSprite(position, s, colour, point);
}

void animatePointLights(Model3D* m) {
  for (int i = 0; i < m->lightCount; ++i) {
    ModelPointLight& l = m->lights[i];
    qRndrDepthOffset = 0;
    qRndrDepthScale = static_cast<float>(l.priority) * gMod.priorityDepthStep + 1.0f;
    if (!l.positions || l.positionCount <= 0) continue;
    if (l.kind == 0) {
      if (l.blink == 1) {
        l.timer += qTimerFrameTime;
        if (l.timer > l.period) {
          const uint16_t second = static_cast<uint16_t>(l.stepColor >> 16);
          l.stepColor = (l.stepColor & 0xFFFF) | (static_cast<uint32_t>(l.pixel) << 16);
          l.pixel = second;
          l.timer = 0;
        }
      }
      gModDrawPointLight(&l.positions[0], l.pixel, &l);
    } else if (l.kind == 1) {
      l.timer += qTimerFrameTime;
      uint32_t index = l.stepColor & 0xFFFF;
      if (l.timer > l.period) {
        ++index;
        if (index >= static_cast<uint32_t>(l.positionCount)) index = 0;
        l.stepColor = (l.stepColor & 0xFFFF0000u) | index;
        l.timer = 0;
      }
      if (index >= static_cast<uint32_t>(l.positionCount)) index = 0;
      gModDrawPointLight(&l.positions[index], l.pixel, &l);
      if (index > 0) gModDrawPointLight(&l.positions[index - 1], static_cast<uint16_t>(l.stepColor >> 16), &l);
    }
  }
}

void drawPoints(gw_node* node, Model3D* m) {
  const int n = transformVertices(m);
  if (m->polygonCount <= 0 || !m->polygons || !m->polygons[0].material) return;
  const uint16_t colour = m->polygons[0].material->pixel;
  // The points are already in camera space: queue them through an identity top.
  qMat34 level;
  qMatPush(&level);
  qMatIdentity();
  for (int i = 0; i < n; ++i) queuePoint(gModCameraVertices[i], colour, nullptr);
  qMatPop();
  (void)node;
}

// Rotation of a vector by a matrix's rows.
qVec3 rotate(const qMat34& m, const qVec3& v) {
  return {v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x, v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y,
          v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z};
}

void facade(Model3D* m) {
  qMat34* world = qMatBelow();
  qVec3 centroid{};
  qVec3 turned{};
  const bool pivot = (m->flags & QMODEL_FACADE_PIVOT) && world;
  if (pivot) {
    gModModelCentroid(m, &centroid);
    turned = rotate(*world, centroid);
    world->T = {world->T.x + turned.x, world->T.y + turned.y, world->T.z + turned.z};
  }
  switch (m->facadeKind) {
    case 0: qMatFacadeYaw(gModView.camera ? gModView.camera->world_rotate.y : 0); break;
    case 1: qMatFacadeAim(); break;
    case 2: qMatFacadeRollZ(); break;
    default: qMatFacadeRollX(); break;
  }
  if (pivot) {
    world->T = {world->T.x - turned.x, world->T.y - turned.y, world->T.z - turned.z};
    qMat34* top = qMatTop();
    const qVec3 t = rotate(*top, centroid);
    top->T = {top->T.x - t.x, top->T.y - t.y, top->T.z - t.z};
  }
}

// Copies the polygon's vertices into the working array.
bool loadPolygon(const ModelPolygon& p, int n, int vertexCount) {
  for (int i = 0; i < n; ++i) {
    const int v = p.vertices[i];
    if (v < 0 || v >= vertexCount) return false;
    gModPolyCamera[i] = gModCameraVertices[v];
  }
  return true;
}

// Copies the polygon's texture coordinates into the working array: only for a polygon that is
// drawn (its own array is one more read from memory).
void loadTexCoords(const ModelPolygon& p, int n) {
  for (int i = 0; i < n; ++i) gModPolyTexCoords[i] = p.texCoords ? p.texCoords[i] : qVec2{0, 0};
}

void clearShades(int n) {
  for (int i = 0; i < n; ++i) {
    gModVertexLight[i].shade = 0;
    gModVertexLight[i].fog = 0;
  }
}

void setDepth(const ModelPolygon& p, int front) {
  qRndrDepthOffset = 0;
  qRndrDepthScale = static_cast<float>(p.priority) * gMod.priorityDepthStep + 1.0f;
  qRndrWinding = front;
}

// Projection, area test and the kept plane record; false when the polygon is too small.
bool projectAndKeep(int n, qRndrVertex plane[3], qVec3 view[3], qVec2* uv) {
  projectPolygon(n);
  if (std::fabs(screenArea2(n)) < gModView.reject_area2) return false;
  for (int i = 0; i < 3; ++i) {
    plane[i] = gModPolyScreen[i];
    view[i] = gModPolyCamera[i];
    if (uv) uv[i] = gModPolyTexCoords[i];
  }
  return true;
}

void drawTextured(const Model3D* m, const ModelPolygon& p, int n, const qVec3& N, int front, int classBits) {
  Material* mat = p.material;
  if (mat->flags & QMATL_CYCLED) {
    // The cycle moves on once a frame, at the first polygon drawn with it: the model's caller
    // runs a share of its polygons that meets one again, in its turn.
    if (qRndrInShare()) {
      qRndrShareFail();
      return;
    }
    gModMatlCycleUpdate(mat);
  }
  TextureEntry* texture = mat->texture;
  Image* image = texture ? texture->image : nullptr;
  if (!image) return;
  const bool alpha = image->alpha != nullptr || (image->flags & QIMG_HAS_ALPHA);
  const bool shadingAllowed = !alpha || gMod.paletteShading;
  int perVertex = alpha ? 0 : 1;
  int kind = 0;
  int varies = 0;
  if (shadingAllowed) {
    clearShades(n);
    bool fogged = false;
    if (classBits & 1) {
      int fogVaries = 0;
      fogged = gModFogVerticesSW(n, &fogVaries) != 0;
      if (fogged) {
        varies = perVertex ? fogVaries : 0;
        const ShadeRecord* rec = gModLightSunRecord();
        if (gMod.paletteShading && !varies && image->palette) {
          qRndrSelectShadeLevel(rec, gModVertexLight[0].shade);
        } else {
          qRndrSelectShadeRecord(rec);
          kind = 1;
        }
      }
    }
    if (!fogged && (classBits & 6)) {
      qVec3 unit = N;
      Vec3Normalize(&unit);
      int state = perVertex;
      int inState = 0;
      const int options = (classBits & 6) | static_cast<int>(m->flags & QMODEL_SUN_AMBIENT_ONLY);
      if (gModLightPolygonSW(&unit, n, &inState, &state, image->palette, options)) {
        varies = state && perVertex;
        kind = 2;
      }
    }
    if (kind == 1) qRndrUseFogColor();
  }
  qRndrVertex plane[3];
  qVec3 view[3];
  qVec2 uv[3];
  const ViewClip* clip = &gModView.clip;
  const uint32_t flags = clip->clip_flags;
  if (kind == 0) {
    if ((flags & (QCLIP_NEAR | QCLIP_FAR)) && !gModClipNearTexSW(clip, &n)) return;
    qRndrWinding = front;
    if (!projectAndKeep(n, plane, view, uv)) return;
    if ((flags & QCLIP_SIDES) && !gModClipScreenSW(clip, &n)) return;
    setDepth(p, front);
    qRndrQueueTextured(gModPolyScreen, view, plane, uv, n, texture, gMod.opacity, gMod.overwrite);
  } else {
    if ((flags & (QCLIP_NEAR | QCLIP_FAR)) && !gModClipNearTexShadedSW(clip, &n)) return;
    qRndrWinding = front;
    if (!projectAndKeep(n, plane, view, uv)) return;
    if ((flags & QCLIP_SIDES) && !gModClipScreenShadedSW(clip, &n)) return;
    setDepth(p, front);
    float fog[Q_POLY_SLOTS];
    for (int i = 0; i < n; ++i) fog[i] = gModVertexLight[i].shade;
    qRndrQueueTexturedShaded(gModPolyScreen, view, plane, uv, fog, 255, n, texture, 0, gMod.overwrite);
  }
}

void drawFlat(const Model3D* m, const ModelPolygon& p, int n, const qVec3& N, int front, int classBits) {
  const Material* mat = p.material;
  uint16_t colour = mat->pixel;
  int varies = 0;
  if (gMod.opacity >= 1.0f) {
    clearShades(n);
    bool fogged = false;
    if (classBits & 1) {
      fogged = gModFogVerticesSW(n, &varies) != 0;
      if (fogged) {
        qRndrUseFogColor();
        if (!varies) {
          int level = qFtoiTrunc(gModVertexLight[0].shade);
          if (level > 254) level = 254;
          uint32_t pixel = colour;
          qRndrFogPixel(&pixel, level);
          colour = static_cast<uint16_t>(pixel);
        }
      }
    }
    if (!fogged && (classBits & 6)) {
      qVec3 unit = N;
      Vec3Normalize(&unit);
      gModLightPolygonFlatSW(&unit, n, &colour, gModVertexLight[0].shade, (m->flags & QMODEL_SUN_AMBIENT_ONLY) != 0,
                             classBits & 6);
    }
  }
  const ViewClip* clip = &gModView.clip;
  const uint32_t flags = clip->clip_flags;
  if (flags & (QCLIP_NEAR | QCLIP_FAR)) {
    const int kept = varies ? gModClipNearShadedSW(clip, &n) : gModClipNearSW(clip, &n);
    if (!kept) return;
  }
  qRndrWinding = front;
  qRndrVertex plane[3];
  qVec3 view[3];
  if (!projectAndKeep(n, plane, view, nullptr)) return;
  if (flags & QCLIP_SIDES) {
    const int kept = varies ? gModClipScreenShadedSW(clip, &n) : gModClipScreenSW(clip, &n);
    if (!kept) return;
  }
  setDepth(p, front);
  const int alpha = qFtoiTrunc(static_cast<float>(mat->alpha) * gMod.opacity);
  if (varies) {
    float fog[Q_POLY_SLOTS];
    for (int i = 0; i < n; ++i) fog[i] = gModVertexLight[i].shade;
    qRndrQueueFlatShaded(gModPolyScreen, plane, colour, alpha, fog, n, gMod.overwrite);
  } else {
    qRndrQueueFlat(gModPolyScreen, plane, colour, alpha, n, gMod.overwrite);
  }
}

// A model's polygons to draw, as gModDrawModelSW prepared them: shared by the threads that work
// them out.
struct PolygonRun {
  const Model3D* model;
  int vertexCount;
  int classBits;
  float tolerance;
  int perShare;  // polygons in each share (the last takes the rest)
};

void drawPolygons(const PolygonRun& run, int first, int end);
void drawShare(void* context, int share);

// Polygons per share: fewer make a share cost more to hand over than it saves.
constexpr int kPolygonsPerShare = 48;
int gPolygonsPerShare = kPolygonsPerShare;

}  // namespace

int modTransformVertices(const Model3D* m) { return transformVertices(m); }
void modAnimatePointLights(Model3D* m) { animatePointLights(m); }
void modDrawPoints(gw_node* node, Model3D* m) { drawPoints(node, m); }
void modFacade(Model3D* m) { facade(m); }

int gModModelClassify(Model3D* m) {
  if (!m) return 0;
  qVec3 centre = m->center;
  qMatTransformPoints(&centre, 1);
  int bits = 0;
  if (gMod.fogEnabled && (m->flags & QMODEL_FOGGED) && gModFogPoint(&centre, m->radius) > Q_FOG_MIN) bits |= 1;
  int sources = 0;
  if ((gModGetGfxFlags() & 1) && gModLights.count > 0 && (m->flags & QMODEL_LIT)) {
    sources = gModLightsSelect(&centre, m->radius);
    if (sources > 0) bits |= 2;
  }
  if (gMod.tintOn) {
    bits |= 4;
    ++sources;
  }
  if (sources >= 2) {
    float sum[3] = {0, 0, 0};
    float weights = 0;
    if (bits & 2) {
      for (int i = 0; i < gModLights.count; ++i) {
        const ModLightEntry& e = gModLights.entries[i];
        if (!e.affects || !e.light) continue;
        if ((e.light->flags & GW_LIGHT_DIRECTED) && gMod.paletteShading) continue;
        const float wgt = gModLights.weight[i];
        sum[0] += wgt * e.light->color.x;
        sum[1] += wgt * e.light->color.y;
        sum[2] += wgt * e.light->color.z;
        weights += wgt;
      }
    }
    if (bits & 4) {
      for (int k = 0; k < 3; ++k) sum[k] += gMod.tintColor[k];
      weights += gMod.tintStrength;
    }
    if (weights > 0) {
      float mix[3] = {sum[0] / weights, sum[1] / weights, sum[2] / weights};
      qRndrSetMixedLightColor(mix);
    }
  }
  return bits;
}

void gModModelCentroid(const Model3D* m, qVec3* out) {
  *out = {0, 0, 0};
  if (!m) return;
  const bool morph = (m->flags & QMODEL_MORPH) && m->morphWeight != 0 && m->morph;
  double sx = 0, sy = 0, sz = 0;
  long count = 0;
  for (int p = 0; p < m->polygonCount; ++p) {
    const ModelPolygon& poly = m->polygons[p];
    const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
    for (int i = 0; i < n; ++i) {
      const int v = poly.vertices[i];
      if (v < 0 || v >= m->vertexCount) continue;
      qVec3 q = m->vertices[v];
      if (morph && v < m->morphCount) qVecAddScaled(&q, &m->morph[v], m->morphWeight, &q);
      sx += q.x, sy += q.y, sz += q.z;
      ++count;
    }
  }
  if (count) *out = {static_cast<float>(sx / count), static_cast<float>(sy / count), static_cast<float>(sz / count)};
}

void gModDrawPointLight(const qVec3* position, uint16_t colour, const ModelPointLight* light) {
  if (!position) return;
  queuePoint(*position, colour, light);
}

void gModPivotIn(const qVec3* offset) {
  qMat34* world = qMatBelow();
  if (!world || !offset) return;
  const qVec3 t = rotate(*world, *offset);
  world->T = {world->T.x + t.x, world->T.y + t.y, world->T.z + t.z};
}

void gModPivotOut(const qVec3* offset) {
  qMat34* world = qMatBelow();
  if (!world || !offset) return;
  const qVec3 t = rotate(*world, *offset);
  world->T = {world->T.x - t.x, world->T.y - t.y, world->T.z - t.z};
  qMat34* top = qMatTop();
  const qVec3 u = rotate(*top, *offset);
  top->T = {top->T.x - u.x, top->T.y - u.y, top->T.z - u.z};
}

int gModDrawModelSW(gw_node* node, int clipFlags) {
  Model3D* m = node ? node->graphics_data : nullptr;
  if (!m) return 0;
  qMat34 level;
  qMatPush(&level);
  if (m->displayMode == 2) {
    qMatLoadModelView();
    drawPoints(node, m);
    qMatPop();
    return 0;
  }
  if (m->displayMode == 1)
    facade(m);
  else
    qMatLoadModelView();
  int classBits = 0;
  int vertexCount = 0;
  if (m->polygonCount > 0 && m->polygons) {
    classBits = gModModelClassify(m);
    vertexCount = transformVertices(m);
  }
  animatePointLights(m);
  gModView.clip.clip_flags = static_cast<uint32_t>(clipFlags);

  PolygonRun run{m, vertexCount, classBits, GetBFETolerance(), gPolygonsPerShare};
  const int count = m->polygons ? m->polygonCount : 0;
  // A large model's polygons are worked out in shares on the render workers too; a translucent
  // or overwrite model's go to the queues, which only this thread fills.
  const int shares = count / std::max(run.perShare, 1);
  if (count > 0 && (shares < 2 || gMod.opacity < 1.0f || gMod.overwrite || !qRndrShare(drawShare, &run, shares))) {
    run.perShare = count;
    drawShare(&run, 0);
  }
  qMatPop();
  return 0;
}

namespace {

// Draws polygons [first, end) of the model: each is tested for facing, fogged or lit, clipped,
// projected, rejected when too small, and handed to the rasteriser.
void drawPolygons(const PolygonRun& run, int first, int end) {
  const Model3D* m = run.model;
  const int vertexCount = run.vertexCount, classBits = run.classBits;
  const float tolerance = run.tolerance;  // SetBFETolerance
  for (int i = first; i < end; ++i) {
    if (qRndrShareFailed()) return;
    const ModelPolygon& p = m->polygons[i];
    int n = static_cast<int>(p.word & QPOLY_COUNT_MASK);
    if (n < 3 || n > Q_POLY_SLOTS || !p.vertices || !p.material) continue;
    qRndrSelectShadeLevel(nullptr, 0);
    qRndrSelectShadeRecord(nullptr);
    const bool textured = p.material->flags & QMATL_TEXTURED;
    if (!loadPolygon(p, n, vertexCount)) continue;
    const qVec3& v0 = gModPolyCamera[0];
    const qVec3& v1 = gModPolyCamera[1];
    const qVec3& v2 = gModPolyCamera[2];
    qVec3 N = cross(sub(v2, v1), sub(v0, v1));
    const float d = dot(N, v0);
    int front = 1;
    if (d < -tolerance) {
      front = 1;
    } else if (!(p.word & QPOLY_BACKFACE) || d <= tolerance) {
      continue;
    } else {
      N = {-N.x, -N.y, -N.z};
      front = 0;
    }
    if (textured) {
      loadTexCoords(p, n);
      drawTextured(m, p, n, N, front, classBits);
    } else {
      drawFlat(m, p, n, N, front, classBits);
    }
  }
}

void drawShare(void* context, int share) {
  const PolygonRun& run = *static_cast<const PolygonRun*>(context);
  const int count = run.model->polygonCount;
  // The last share takes the polygons left over.
  const int shares = count / run.perShare;
  const int first = share * run.perShare;
  const int end = share + 1 >= shares ? count : first + run.perShare;
  drawPolygons(run, first, end);
}

}  // namespace

void gModSetPolygonsPerShare(int polygons) { gPolygonsPerShare = polygons > 0 ? polygons : kPolygonsPerShare; }
