// Drawing one model through the hardware renderer. The set-up and the back-face rule are the
// software path's; the rest concerns the device: vertex fog as device fog factors computed
// once per model, lighting kept from a static pass for unshared models at rest, shadow layers,
// triangle strips sent whole unless clipping, transparency or subdivision split them, and
// every polygon ends in one of the Direct3D drawing slots of the video driver table.
#include <cmath>
#include <cstring>

#include "qClass.h"
#include "qImage.h"
#include "qModLocal.h"
#include "qUtil.h"
#include "qVideo.h"

int gModStaticLighting = 1;

namespace {

constexpr float kBackFaceTolerance = 0.005f;
constexpr float kFogMin = Q_FOG_MIN;

qVec3 sub(const qVec3& a, const qVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const qVec3& a, const qVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
qVec3 cross(const qVec3& a, const qVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// What one model's polygons share.
struct ModelPass {
  Model3D* model;
  int classBits;
  int vertexCount;
  bool normals;         // camera-space vertex normals exist
  bool receive;         // shadow receiving
  bool subdivPossible;  // a subdividing point light affects the model
  bool staticValid;     // the polygons' light caches hold this frame's static lighting
};

// One polygon (or strip triangle) as it goes through lighting, layers, clipping and drawing.
struct PolyWork {
  const ModelPolygon* poly;
  int n;
  qVec3 N;  // face normal (unit)
  bool front;
  int fogKind;  // 1 fogged, + 2 lit
  int varies;   // nonzero: per-vertex values differ
  int state2;   // the lighting's report (saturated lights)
  bool subdivide;
};

// Rotation of a vector by a matrix's rows.
qVec3 rotate(const qMat34& m, const qVec3& v) {
  return {v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x, v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y,
          v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z};
}

bool subdividingLightNear() {
  for (int i = 0; i < gModLights.count; ++i) {
    const ModLightEntry& e = gModLights.entries[i];
    if (e.affects && e.light && (e.light->flags & GW_LIGHT_POINT) && (e.light->flags & GW_LIGHT_SUBDIVIDE)) return true;
  }
  return false;
}

// The back-face rule on the working vertices (filled in reverse order, so the cross product's
// operands are swapped): 1 front, 0 double-sided back face (N negated), -1 skipped.
int facing(qVec3* N, bool twoSided) {
  const qVec3& v0 = gModPolyCamera[0];
  const qVec3& v1 = gModPolyCamera[1];
  const qVec3& v2 = gModPolyCamera[2];
  *N = cross(sub(v0, v1), sub(v2, v1));
  const float d = dot(*N, v0);
  if (d < -kBackFaceTolerance) return 1;
  if (twoSided && d > kBackFaceTolerance) {
    *N = {-N->x, -N->y, -N->z};
    return 0;
  }
  return -1;
}

// Fog factors of the polygon's vertices (reverse order) into the work records.
void loadFog(const ModelPass& mp, const ModelPolygon& p, int n, PolyWork& w) {
  w.fogKind = 0;
  w.varies = 0;
  if (!(mp.classBits & 1)) return;
  for (int i = 0; i < n; ++i) {
    const int v = p.vertices[n - 1 - i];
    gModVertexLight[i].fog = gModVertexFog[v];
    if (gModVertexFog[v] > kFogMin) w.fogKind = 1;
  }
  for (int i = 1; i < n; ++i) {
    const float d = gModVertexLight[i].fog - gModVertexLight[0].fog;
    if (d > kFogMin || d < -kFogMin) {
      w.varies = 2;
      break;
    }
  }
}

void light(const ModelPass& mp, PolyWork& w, int n, const float* cached) {
  if (mp.classBits & 6) {
    if (mp.model->flags & QMODEL_SUN_AMBIENT_ONLY) w.varies |= 4;
    w.state2 = 0;
    if (gModLightPolygonHW(cached, &w.N, n, &w.state2, &w.varies, w.subdivide ? 1 : 0, mp.classBits)) w.fogKind += 2;
    w.varies &= ~4;
  } else if (w.fogKind) {
    const int last = w.varies ? n : 1;
    for (int i = 0; i < last; ++i) gModVertexLight[i].directedShade = gModVertexLight[i].shade = 0;
  }
}

// The device's flags from the fog kind: bit 0 fog, bit 2 lighting.
int deviceFlags(int fogKind) { return ((fogKind & 1) ? 1 : 0) | ((fogKind & 2) ? 4 : 0); }

// Projects the n working vertices into the device vertices.
void project(int n) {
  for (int i = 0; i < n; ++i) {
    qVec3 s;
    qViewProjectNear(&gModPolyCamera[i], &s, 1);
    D3DTLVERTEX& d = gModD3DVertices[i];
    d.sx = s.x, d.sy = s.y, d.sz = s.z, d.rhw = s.z;
  }
}

void raise(int n, int priority) {
  if (priority == 0) return;
  const float scale = static_cast<float>(priority) * gMod.priorityDepthStep + 1.0f;
  for (int i = 0; i < n; ++i) gModD3DVertices[i].sz *= scale, gModD3DVertices[i].rhw *= scale;
}

// New vertices of a uniform polygon take vertex 0's light and fog.
void uniformFromFirst(int n) {
  for (int i = 1; i < n; ++i) {
    VertexLight& l = gModVertexLight[i];
    l.directedShade = gModVertexLight[0].directedShade;
    l.shade = gModVertexLight[0].shade;
    l.fog = gModVertexLight[0].fog;
  }
}

// The shadow layers of the n working vertices (camera space) from the frame's casters.
void shadowLayers(int n, const qVec3& N) {
  gModShadowLayers.count = 0;
  const int casters = gModShadowActiveCount();
  if (casters <= 0) return;
  ShadowCaster* const* list = gModShadowActiveList();
  // Caster rectangles are in world coordinates; the view's are moved by the eye offset.
  const qVec3* eye = gwCameraEyeOffset();
  const float shiftX = eye ? eye->x : 0.0f, shiftZ = eye ? eye->z : 0.0f;
  qVec3 world[Q_POLY_SLOTS];
  float lowest = 0;
  for (int i = 0; i < n; ++i) {
    world[i] = gModPolyCamera[i];
    qMatTransformPointsBy(qMatViewToWorld(), &world[i], 1);
    if (i == 0 || world[i].y < lowest) lowest = world[i].y;
  }
  for (int c = casters - 1; c >= 0 && gModShadowLayers.count < Q_SHADOW_LAYERS_MAX; --c) {
    const ShadowCaster& k = *list[c];
    if (lowest > k.rect_max.y) continue;
    if (dot(N, k.view_light_dir) <= 0) continue;
    const float cut = (k.position.x + shiftX) * k.slope.x + (k.position.z + shiftZ) * k.slope.y + 2 * k.extent;
    bool all = false;
    for (int i = 0; i < n && !all; ++i) all = world[i].x * k.slope.x + world[i].z * k.slope.y <= cut;
    qVec2 flat[Q_POLY_SLOTS];
    float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
    for (int i = 0; i < n; ++i) {
      flat[i] = {world[i].x, world[i].z};
      if (all || world[i].y < k.ground_y) {
        const float dy = k.ground_y - world[i].y;
        flat[i] = {world[i].x + dy * k.slope.x, world[i].z + dy * k.slope.y};
      }
      if (i == 0 || flat[i].x < x0) x0 = flat[i].x;
      if (i == 0 || flat[i].x > x1) x1 = flat[i].x;
      if (i == 0 || flat[i].y < z0) z0 = flat[i].y;
      if (i == 0 || flat[i].y > z1) z1 = flat[i].y;
    }
    const float rx0 = k.rect_min.x + shiftX, rx1 = k.rect_max.x + shiftX;
    const float rz0 = k.rect_min.z + shiftZ, rz1 = k.rect_max.z + shiftZ;
    if (!(x1 > rx0 && x0 < rx1 && z1 > rz0 && z0 < rz1)) continue;
    const int layer = gModShadowLayers.count++;
    gModShadowLayers.textures[layer] = k.texture;
    for (int i = 0; i < n; ++i)
      gModShadowLayers.uv[layer][i] = {(flat[i].x - rx0) * k.scale_u, (flat[i].y - rz0) * k.scale_v};
  }
}

// Steps after the strip decision for one textured polygon or strip triangle of n vertices.
void finishTextured(const ModelPass& mp, PolyWork& w, int n, Material* mat, VidTexture* texture) {
  const ModelPolygon& p = *w.poly;
  const ViewClip* clip = &gModView.clip;
  const uint32_t flags = clip->clip_flags;
  const bool alphaTex = texture && texture->alphaKind == 4;
  gModShadowLayers.count = 0;
  if (mp.receive && !alphaTex) shadowLayers(n, w.N);
  const bool layers = gModShadowLayers.count > 0;
  const bool varying = w.fogKind != 0 && w.varies != 0;
  const int before = n;
  if (flags & (QCLIP_NEAR | QCLIP_FAR)) {
    int kept;
    if (varying)
      kept = layers ? gModClipNearTexShadedShadowHW(clip, &n) : gModClipNearTexShadedHW(clip, &n);
    else
      kept = layers ? gModClipNearTexShadowHW(clip, &n) : gModClipNearTexHW(clip, &n);
    if (!kept) return;
  }
  project(n);
  if (flags & QCLIP_SIDES) {
    int kept;
    if (varying)
      kept = layers ? gModClipScreenTexShadedShadowHW(clip, &n) : gModClipScreenTexShadedHW(clip, &n);
    else
      kept = layers ? gModClipScreenTexShadowHW(clip, &n) : gModClipScreenTexHW(clip, &n);
    if (!kept) return;
  }
  if (!varying && n != before) uniformFromFirst(n);
  raise(n, p.priority);
  if (w.subdivide && gModLightSubdividePolygon(n, w.state2, w.fogKind, mat, p.priority)) return;
  const VidDriverTable& d = qVidDriver;
  const int devFlags = deviceFlags(w.fogKind);
  if (w.fogKind == 0) {
    if (layers) {
      if (d.DrawLayered) d.DrawLayered(n, texture);
    } else if (d.DrawTextured) {
      d.DrawTextured(n, texture, gMod.opacity, gMod.overwrite);
    }
  } else if (!w.varies) {
    if (layers) {
      if (d.DrawLayeredShaded) d.DrawLayeredShaded(devFlags, n, texture);
    } else if (d.DrawTexturedShaded) {
      d.DrawTexturedShaded(devFlags, n, texture, gMod.opacity, gMod.overwrite);
    }
  } else {
    if (layers) {
      if (d.DrawLayeredShadedPerVertex) d.DrawLayeredShadedPerVertex(devFlags, n, texture);
    } else if (d.DrawTexturedShadedPerVertex) {
      d.DrawTexturedShadedPerVertex(devFlags, n, texture, gMod.opacity, gMod.overwrite);
    }
  }
}

// Loads the working arrays of a polygon from vertex slots (reverse order), with texture
// coordinates and colours.
bool loadReversed(const ModelPolygon& p, int n, int vertexCount, const ModelPass& mp) {
  for (int i = 0; i < n; ++i) {
    const int k = n - 1 - i;
    const int v = p.vertices[k];
    if (v < 0 || v >= vertexCount) return false;
    gModPolyCamera[i] = gModCameraVertices[v];
    VertexLight& l = gModVertexLight[i];
    l = VertexLight{};
    if (p.colors) {
      l.color[0] = p.colors[k].x, l.color[1] = p.colors[k].y, l.color[2] = p.colors[k].z;
    } else {
      l.color[0] = l.color[1] = l.color[2] = 255.0f;
    }
    D3DTLVERTEX& d = gModD3DVertices[i];
    d = D3DTLVERTEX{};
    if (p.texCoords) d.tu = p.texCoords[k].x, d.tv = p.texCoords[k].y;
  }
  gModPolyHasNormals = 0;
  if (mp.normals && (p.word & QPOLY_NORMALS) && p.normals) {
    for (int i = 0; i < n; ++i) {
      const int k = p.normals[n - 1 - i];
      if (k < 0 || k >= mp.model->normalCount || k >= Q_WORK_VERTICES) return false;
      gModPolyNormals[i] = gModCameraNormals[k];
    }
    gModPolyHasNormals = 1;
  }
  return true;
}

void drawTexturedPolygon(const ModelPass& mp, PolyWork& w, bool strip) {
  const ModelPolygon& p = *w.poly;
  Material* mat = p.material;
  if (mat->flags & QMATL_CYCLED) gModMatlCycleUpdate(mat);
  TextureEntry* entry = mat->texture;
  VidTexture* texture = entry ? entry->texture : nullptr;
  const bool alphaTex = (texture && texture->alphaKind == 4) || (entry && entry->image && entry->image->alpha);
  w.subdivide = mp.subdivPossible && !alphaTex && (!strip || gModLightNeedsSubdiv(w.n));
  const float* cached = (mp.staticValid && !(p.word & QPOLY_BACKFACE)) ? p.lightCache : nullptr;
  light(mp, w, w.n, cached);
  const bool split =
      strip && (gModView.clip.clip_flags != 0 || gMod.opacity < 1.0f || alphaTex || (w.fogKind != 0 && w.subdivide));
  if (!split) {
    qVidD3DPrimitiveType = strip ? QVID_PRIM_TRIANGLESTRIP : QVID_PRIM_TRIANGLEFAN;
    finishTextured(mp, w, w.n, mat, texture);
    return;
  }
  // The strip's triangles, each with one winding, its own back-face test, drawn as a fan.
  qVec3 cam[Q_POLY_SLOTS];
  VertexLight lights[Q_POLY_SLOTS];
  D3DTLVERTEX verts[Q_POLY_SLOTS];
  qVec3 normals[Q_POLY_SLOTS];
  const int n = w.n;
  std::memcpy(cam, gModPolyCamera, sizeof(qVec3) * n);
  std::memcpy(lights, gModVertexLight, sizeof(VertexLight) * n);
  std::memcpy(verts, gModD3DVertices, sizeof(D3DTLVERTEX) * n);
  std::memcpy(normals, gModPolyNormals, sizeof(qVec3) * n);
  qVidD3DPrimitiveType = QVID_PRIM_TRIANGLEFAN;
  for (int t = 0; t + 2 < n; ++t) {
    // The working array holds the strip reversed: triangle t is the strip's triangle
    // n - 3 - t turned round, so the odd ones of the strip's own count are exchanged.
    int idx[3] = {t, t + 1, t + 2};
    if ((n - 3 - t) & 1) std::swap(idx[0], idx[1]);
    for (int k = 0; k < 3; ++k) {
      gModPolyCamera[k] = cam[idx[k]];
      gModVertexLight[k] = lights[idx[k]];
      gModD3DVertices[k] = verts[idx[k]];
      gModPolyNormals[k] = normals[idx[k]];
    }
    PolyWork tri = w;
    tri.n = 3;
    if (facing(&tri.N, false) != 1) continue;
    Vec3Normalize(&tri.N);
    finishTextured(mp, tri, 3, mat, texture);
  }
}

void drawFlatPolygon(const ModelPass& mp, PolyWork& w, bool strip) {
  const ModelPolygon& p = *w.poly;
  const Material* mat = p.material;
  w.subdivide = false;
  const float* cached = (mp.staticValid && !(p.word & QPOLY_BACKFACE)) ? p.lightCache : nullptr;
  light(mp, w, w.n, cached);
  qVidD3DPrimitiveType = strip ? QVID_PRIM_TRIANGLESTRIP : QVID_PRIM_TRIANGLEFAN;
  const ViewClip* clip = &gModView.clip;
  const uint32_t flags = clip->clip_flags;
  int n = w.n;
  const int alpha = qFtoiTrunc(static_cast<float>(mat->alpha) * gMod.opacity);
  if (w.fogKind == 0) {
    if ((flags & (QCLIP_NEAR | QCLIP_FAR)) && !gModClipNearHW(clip, &n)) return;
    project(n);
    if ((flags & QCLIP_SIDES) && !gModClipScreenHW(clip, &n)) return;
    raise(n, p.priority);
    if (qVidDriver.DrawFlat) qVidDriver.DrawFlat(mat->pixel, alpha, n, gMod.overwrite);
    return;
  }
  const int before = n;
  if ((flags & (QCLIP_NEAR | QCLIP_FAR)) && !gModClipNearShadedHW(clip, &n)) return;
  project(n);
  if ((flags & QCLIP_SIDES) && !gModClipScreenShadedHW(clip, &n)) return;
  if (!w.varies && n != before) uniformFromFirst(n);
  raise(n, p.priority);
  if (qVidDriver.DrawLit) qVidDriver.DrawLit(mat->color, deviceFlags(w.fogKind), alpha, n, gMod.overwrite);
}

// Fog, normals, static lighting: what every polygon of the model shares.
ModelPass setUp(gw_node* node, Model3D* m) {
  ModelPass mp{m, 0, 0, false, false, false, false};
  if (m->polygonCount <= 0 || !m->polygons) return mp;
  mp.classBits = gModModelClassify(m);
  mp.vertexCount = modTransformVertices(m);
  if ((mp.classBits & 1) && !gModFogVerticesHW(mp.vertexCount)) mp.classBits &= ~1;
  if (gMod.vertexShading && m->normalCount > 0 && m->normals) {
    const qMat34* top = qMatTop();
    const int count = m->normalCount < Q_WORK_VERTICES ? m->normalCount : Q_WORK_VERTICES;
    for (int i = 0; i < count; ++i) {
      gModCameraNormals[i] = top ? rotate(*top, m->normals[i]) : m->normals[i];
      Vec3Normalize(&gModCameraNormals[i]);
    }
    mp.normals = true;
  }
  const bool lit = (m->flags & QMODEL_LIT) != 0;
  mp.receive = gMod.shadowSource && lit && gMod.opacity >= 1.0f;
  mp.subdivPossible = gMod.opacity >= 1.0f && lit && subdividingLightNear();
  if (gwGetRelightFlag()) {
    node->lit_stamp = 0;
  } else if (gModStaticLighting && m->displayMode == 0 && m->refCount < 2 && (mp.classBits & 2)) {
    const uint32_t stamp = gwLightStamp();
    if (node->lit_stamp >= stamp) {
      mp.staticValid = true;
    } else if (node->moved_until <= qVidFrameCount) {
      gModLightModelStatic(m);
      gwNodeStampLit(node);
      mp.staticValid = true;
    }
  }
  return mp;
}

}  // namespace

int gModDrawModelHW(gw_node* node, int clipFlags) {
  Model3D* m = node ? node->graphics_data : nullptr;
  if (!m) return 0;
  qMat34 level;
  qMatPush(&level);
  if (m->displayMode == 2) {
    qMatLoadModelView();
    modDrawPoints(node, m);
    qMatPop();
    return 0;
  }
  if (m->displayMode == 1)
    modFacade(m);
  else
    qMatLoadModelView();
  const ModelPass mp = setUp(node, m);
  modAnimatePointLights(m);
  gModView.clip.clip_flags = static_cast<uint32_t>(clipFlags);

  for (int i = 0; i < m->polygonCount && m->polygons; ++i) {
    const ModelPolygon& p = m->polygons[i];
    const int n = static_cast<int>(p.word & QPOLY_COUNT_MASK);
    if (n < 3 || n > Q_POLY_SLOTS || !p.vertices || !p.material) continue;
    if (!loadReversed(p, n, mp.vertexCount, mp)) continue;
    const bool strip = (p.word & QPOLY_STRIP) != 0;
    PolyWork w{&p, n, {0, 0, 0}, true, 0, 0, 0, false};
    if (!strip) {
      const int f = facing(&w.N, (p.word & QPOLY_BACKFACE) != 0);
      if (f < 0) continue;
      w.front = f == 1;
    } else {
      // The whole strip's normal, for lighting only.
      const qVec3& v0 = gModPolyCamera[0];
      w.N = cross(sub(v0, gModPolyCamera[1]), sub(gModPolyCamera[2], gModPolyCamera[1]));
    }
    Vec3Normalize(&w.N);
    loadFog(mp, p, n, w);
    if (p.material->flags & QMATL_TEXTURED)
      drawTexturedPolygon(mp, w, strip);
    else
      drawFlatPolygon(mp, w, strip);
  }
  qMatPop();
  return 0;
}
