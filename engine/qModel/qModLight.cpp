// Lights and per-vertex lighting: the frame's light table, the per-model selection, and the
// light values of polygon vertices for the software rasteriser (levels 0..255) and for the
// Direct3D renderer (intensities and colours), with the static cache of the hardware path.
#include <cmath>
#include <cstring>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModLight.h"
#include "qModLocal.h"
#include "qRender.h"
#include "qVideo.h"

// Lighting runs in a fixed order: gModLightsCollect fills gModLights from the active nodes,
// gModLightsSelect marks the entries that affect one model, and the polygon functions combine
// those marks with the camera-space vertices in gModPolyCamera. The directed source is carried as
// darkness (1 minus its intensity), the other lights as brightness. The software functions also
// choose the rasteriser's colour or shade record. The hardware function splits its result into
// directed shade, intensity and saturated light in gModVertexLight, and can take static white
// lights from caches that gModLightModelStatic filled earlier.
ModLightTable gModLights;
qVec3 gModCameraNormals[Q_WORK_VERTICES];
qVec3 gModPolyNormals[Q_POLY_SLOTS];
int gModPolyHasNormals = 0;
// The -1 lies outside the 0 to 255 colour range, so the first saturated polygon after a reset
// counts as a colour change.
float gModSaturationColor[3] = {-1.0f, -1.0f, -1.0f};
uint32_t gModSaturationColorChanges = 0;

namespace {

ShadeRecord gSunRecord{};
ShadeRecord gPlainRecord{};

}  // namespace

// ---- terms shared by every path -------------------------------------------------------------------

float modLightDot(const qVec3& a, const qVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

float modLightDistanceSq(const qVec3& a, const qVec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

float modLightRoot(float squared) { return squared == 0.0f ? 0.0f : qFastSqrt(squared); }

// Falls linearly between the two ranges: with range1 100, range2 300 and inv_range 0.005, a
// distance of 250 gives 50 * 0.005 = 0.25.
float modLightRangeWeight(const gw_light* l, float distance) {
  if (distance <= l->range1) return 1.0f;
  if (distance >= l->range2) return 0.0f;
  return (l->range2 - distance) * l->inv_range;
}

// Combines the facing term g with the light's diffuse and ambient parts: diffuse 0.6, g 0.5 and
// ambient 0.3 give 0.6. The ambient floor is applied after the cap at 1, so a negative g still
// yields the ambient. On false *out is not written, so callers must not read it.
bool modLightIntensity(const gw_light* l, float g, bool software, float* out) {
  const float a = l->ambient;
  if (g == 0.0f && (software ? !(a > 0.00001f) : !(a > 0.0f))) return false;
  float i = l->diffuse * g + a;
  if (i > 1.0f) i = 1.0f;
  if (i < a) i = a;
  *out = i;
  return true;
}

float modLightPointTerm(const gw_light* l, const qVec3& v, const qVec3& n) {
  if (!(l->flags & GW_LIGHT_DIRECTIONAL)) return 1.0f;
  // The normal only decides whether the surface is lit at all. The value returned below is how
  // well the direction from the vertex to the light agrees with camera_direction, so tilting a
  // surface that passes this test does not change it.
  const float f = modLightDot(n, l->camera_direction);
  if (!(f > Q_FOG_MIN)) return 0.0f;
  qVec3 toLight{l->camera_position.x - v.x, l->camera_position.y - v.y, l->camera_position.z - v.z};
  Vec3Normalize(&toLight);
  const float b = modLightDot(toLight, l->camera_direction);
  return b < Q_FOG_MIN ? 0.0f : b;
}

bool modLightPointAt(const ModLightEntry& e, const qVec3& v, const qVec3& n, bool software, float* out) {
  const gw_light* l = e.light;
  float w = 1.0f;
  // A full entry lies wholly inside range1, so its weight is 1 and the distance work is skipped.
  // Otherwise the weight scales the whole intensity, ambient included.
  if (!e.full) {
    const float d2 = modLightDistanceSq(l->camera_position, v);
    if (!(d2 < l->range2_sq)) return false;
    w = modLightRangeWeight(l, modLightRoot(d2));
  }
  float i;
  if (!modLightIntensity(l, modLightPointTerm(l, v, n), software, &i)) return false;
  *out = w * i;
  return true;
}

// ---- collection and selection -----------------------------------------------------------------------

void modLightsReset() {
  gModLights.count = 0;
  gModLights.any = 0;
  gModLights.sun = -1;
  gModLights.sunPartial = 0;
  gModPolyHasNormals = 0;
  gModSaturationColor[0] = gModSaturationColor[1] = gModSaturationColor[2] = -1.0f;
  gModSaturationColorChanges = 0;
  gSunRecord = ShadeRecord{};
  gPlainRecord = ShadeRecord{};
  modSubdivReset();
}

// Rebuilds the table from parallel arrays; null arrays leave it empty. If several directed lights
// are active, the last one collected becomes the sun. The software shade records copy
// gMod.fogColor, so it must be set before this call.
void gModLightsCollect(gw_node** nodes, gw_light** records, int n) {
  ModLightTable& t = gModLights;
  t.count = 0;
  t.sun = -1;
  for (int i = 0; i < n && nodes && records; ++i) {
    gw_node* node = nodes[i];
    gw_light* light = records[i];
    if (!node || !light || !(node->flags & GW_NODE_ACTIVE)) continue;
    // Tested before the write so that entries cannot overflow; the active lights later in the
    // arrays are dropped with one warning.
    if (t.count == MAX_LIGHTS) {
      Q_REPORT(QERR_WARNING, "Not enough MAX_LIGHTS: %d; requesting more.", MAX_LIGHTS);
      break;
    }
    t.entries[t.count] = ModLightEntry{light, node, 0, 0, 0};
    if (light->flags & GW_LIGHT_DIRECTED) t.sun = t.count;
    ++t.count;
  }
  t.any = t.count > 0;
  if (qVidHardwareMode) return;
  const float* fog = gMod.fogColor;
  if (t.sun >= 0) {
    const gw_light* sun = t.entries[t.sun].light;
    const float c[3] = {sun->color.x, sun->color.y, sun->color.z};
    // The third value, 1 minus the ambient, matches the darkest shade the sun gives without
    // fluctuation: ambient 0.3 gives 0.7.
    gSunRecord = ShadeRecord{{c[0], c[1], c[2]}, {fog[0], fog[1], fog[2]}, 1.0f - sun->ambient, 1.0f};
    gPlainRecord = ShadeRecord{{c[0], c[1], c[2]}, {c[0], c[1], c[2]}, 0.0f, 1.0f};
  } else {
    gSunRecord = ShadeRecord{{fog[0], fog[1], fog[2]}, {fog[0], fog[1], fog[2]}, 0.0f, 1.0f};
    gPlainRecord = ShadeRecord{{0, 0, 0}, {0, 0, 0}, 0.0f, 1.0f};
  }
}

const ShadeRecord* gModLightSunRecord() { return &gSunRecord; }
const ShadeRecord* gModLightPlainRecord() { return &gPlainRecord; }

// Works in two passes, because whether the sun is partial must be known before the other lights
// are weighed. It overwrites affects and full in the shared table, so the marks hold for one model
// only and must be renewed before the next is lit. A return of 0 leaves the old weights in place.
int gModLightsSelect(const qVec3* center, float radius) {
  ModLightTable& t = gModLights;
  float nearEnd[MAX_LIGHTS];
  int count = 0;
  t.sunPartial = 0;
  for (int i = 0; i < t.count; ++i) {
    ModLightEntry& e = t.entries[i];
    const gw_light* l = e.light;
    const bool directed = (l->flags & GW_LIGHT_DIRECTED) != 0;
    nearEnd[i] = 0.0f;
    if ((qVidHardwareMode && directed) || !(l->flags & GW_LIGHT_RANGE_LIMITED)) {
      e.affects = e.full = 1;
      ++count;
      continue;
    }
    e.affects = e.full = 0;
    if (!(l->flags & GW_LIGHT_ENABLED)) continue;
    float d;
    if (directed) {
      // For the directed source the range is measured from the viewer, here by the depth of the
      // centre, because it models a fade with viewing distance and not with distance from a lamp.
      d = center->z;
      t.sun = i;
    } else {
      d = modLightRoot(modLightDistanceSq(l->camera_position, *center));
    }
    nearEnd[i] = d - radius;
    const float farEnd = d + radius;
    // The directed source stays selected even beyond range2, since there its shade fades to 1
    // minus the ambient and not to nothing.
    if (nearEnd[i] < l->range2 || directed) {
      e.affects = 1;
      // Full needs the far side of the sphere inside range1: d 50 and radius 20 give 70, which is
      // full for a range1 of 80 and partial for 60.
      if (farEnd < l->range1) e.full = 1;
      if (directed && !e.full) t.sunPartial = 1;
      ++count;
    }
  }
  if (count == 0) return 0;
  for (int i = 0; i < t.count; ++i) {
    ModLightEntry& e = t.entries[i];
    if (!e.affects) continue;
    const gw_light* l = e.light;
    // With palette shading a partly faded sun excludes the other lights, so they are taken out of
    // the count again.
    if (t.sunPartial && gMod.paletteShading && !(l->flags & GW_LIGHT_DIRECTED)) {
      e.affects = 0;
      --count;
      continue;
    }
    float w;
    if (e.full) {
      w = 1.0f;
    } else if (nearEnd[i] >= l->range2) {
      w = 0.0f;
    } else if (nearEnd[i] <= l->range1) {
      w = 1.0f;
    } else {
      w = (l->range2 - nearEnd[i]) * l->inv_range;
    }
    // The weight is taken at the sphere's near side and cannot exceed what the light can give: a
    // range weight of 0.5 with diffuse 0.3 and ambient 0.1 becomes 0.4.
    const float cap = l->diffuse + l->ambient;
    if (w > cap) w = cap;
    t.weight[i] = w < 0.0f ? 0.0f : (w > 1.0f ? 1.0f : w);
  }
  return count;
}

// ---- software path ------------------------------------------------------------------------------

namespace {

constexpr float kSunFloor = 0.004021569f;  // the sun always lights a little

}  // namespace

// The fluctuation factor of the directed light at a camera-space vertex (its world x and z).
float modSunFactor(const qVec3& v) {
  if (!gModFluctuateIsOn()) return 1.0f;
  // The transform works in place, so a copy keeps the caller's camera-space vertex intact.
  qVec3 w = v;
  qMatTransformPointsBy(qMatViewToWorld(), &w, 1);
  return gModFluctuateFactor(w.x, w.z);
}

namespace {

float clamp01(float f) { return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f); }

// Compares with the first value only, so two later values may lie almost twice Q_FOG_MIN apart and
// still count as equal. Fewer than two values never differ.
bool differ(const float* v, int n) {
  for (int i = 1; i < n; ++i) {
    const float d = v[i] - v[0];
    if (d > Q_FOG_MIN || d < -Q_FOG_MIN) return true;
  }
  return false;
}

// The directed source's shade at a vertex (software): 1 - I, faded toward 1 - a with the
// vertex's distance from the camera when the model is not wholly in range. False when it adds
// nothing.
bool sunShadeSW(const ModLightEntry& e, const qVec3& v, const qVec3& n, bool ambientOnly, float* out) {
  const gw_light* l = e.light;
  float f = modLightDot(n, l->camera_direction);
  if (f < kSunFloor) f = kSunFloor;
  float i;
  if (!modLightIntensity(l, ambientOnly ? 0.0f : f, true, &i)) return false;
  float shade = 1.0f - (ambientOnly ? 1.0f : modSunFactor(v)) * i;
  if (!e.full) {
    const float w = modLightRangeWeight(l, modLightRoot(modLightDot(v, v)));
    const float dark = 1.0f - l->ambient;
    // Blends toward the ambient-only darkness as the range weight w drops. With ambient 0.3 (dark
    // 0.7), shade 0.2 and w 0.25 the result is 0.75 * 0.5 + 0.2 = 0.575.
    shade = (1.0f - w) * (dark - shade) + shade;
    if (shade > dark) shade = dark;
  }
  *out = shade;
  return true;
}

// Which lights reach which vertices (pass 1 of the software lighting), the calling thread's.
__thread bool gReached[MAX_LIGHTS][Q_POLY_SLOTS];

// Pass 1: marks the pairs of affecting lights and vertices in reach; true when any is.
bool markReached(int n, bool skipSaturated) {
  bool any = false;
  for (int i = 0; i < gModLights.count; ++i) {
    const ModLightEntry& e = gModLights.entries[i];
    bool* row = gReached[i];
    // The table keeps its contents between polygons, so a row is cleared even when its light does
    // not affect the model.
    for (int v = 0; v < n; ++v) row[v] = false;
    if (!e.affects) continue;
    const gw_light* l = e.light;
    const bool directed = (l->flags & GW_LIGHT_DIRECTED) != 0;
    if (skipSaturated && (l->flags & GW_LIGHT_SATURATED) && !directed) continue;
    for (int v = 0; v < n; ++v) {
      const qVec3& p = gModPolyCamera[v];
      // The camera is the origin of camera space, so the squared length of p is its squared
      // distance from the viewer, the measure used for the directed source.
      const float d2 = directed ? modLightDot(p, p) : modLightDistanceSq(l->camera_position, p);
      row[v] = e.full || d2 < l->range2_sq;
      any = any || row[v];
    }
  }
  return any;
}

// What pass 2 found: per-vertex sums, and which sources lit the polygon.
struct SoftwareSums {
  float directed[Q_POLY_SLOTS];
  float light[Q_POLY_SLOTS];
  int sources = 0;
  int lastPoint = -1;  // the last point light that lit it
  int sunLit = -1;     // the directed source, when it did
};

// Pass 2: the terms of every reached pair.
void sumReached(int n, const qVec3& normal, bool ambientOnly, SoftwareSums* s) {
  for (int v = 0; v < n; ++v) s->directed[v] = s->light[v] = 0.0f;
  for (int i = 0; i < gModLights.count; ++i) {
    const ModLightEntry& e = gModLights.entries[i];
    if (!e.affects) continue;
    const bool directed = (e.light->flags & GW_LIGHT_DIRECTED) != 0;
    float total = 0.0f;
    for (int v = 0; v < n; ++v) {
      if (!gReached[i][v]) continue;
      float value;
      if (directed) {
        if (!sunShadeSW(e, gModPolyCamera[v], normal, ambientOnly, &value)) continue;
        s->directed[v] += value;
      } else {
        if (!modLightPointAt(e, gModPolyCamera[v], normal, true, &value)) continue;
        s->light[v] += value;
      }
      total += value;
    }
    // A light counts as a source only if its terms over the whole polygon add up to something
    // visible. This count later decides between a single light's colour and the combined one.
    if (total > Q_FOG_MIN) {
      ++s->sources;
      if (directed) {
        s->sunLit = i;
      } else {
        s->lastPoint = i;
      }
    }
  }
}

// The colour of the only source: the last point light, else the directed source, else the
// tint.
void useSingleColor(const SoftwareSums& s) {
  float c[3];
  const int which = s.lastPoint >= 0 ? s.lastPoint : s.sunLit;
  if (which >= 0) {
    const qVec3& rgb = gModLights.entries[which].light->color;
    c[0] = rgb.x, c[1] = rgb.y, c[2] = rgb.z;
  } else {
    std::memcpy(c, gMod.tintColor, sizeof c);
  }
  qRndrSetLightColor(c);
  qRndrUseLightColor();
}

}  // namespace

// Returns 0 when nothing was lit. On entry bit 0 of *inState makes the pass skip saturated point
// lights and use the combined colour; *state is read as a permission for varying palette shades
// and may be rewritten as the flag for varying light. The shade in gModVertexLight must already
// hold its starting level, because light is added to it.
int gModLightPolygonSW(const qVec3* normal, int n, int* inState, int* state, const void* palette, int options) {
  n = n < 0 ? 0 : (n > Q_POLY_SLOTS ? Q_POLY_SLOTS : n);
  const bool sunSelected = inState && (*inState & 1);
  const bool tint = (options & QLIGHT_TINT) != 0;
  const bool reached = (options & QLIGHT_LIGHTS) && markReached(n, sunSelected);
  if (!reached && !tint) return 0;
  SoftwareSums s;
  if (reached) {
    sumReached(n, *normal, (options & QLIGHT_SUN_AMBIENT_ONLY) != 0, &s);
  } else {
    for (int v = 0; v < n; ++v) s.directed[v] = s.light[v] = 0.0f;
  }
  if (tint) {
    for (int v = 0; v < n; ++v) s.light[v] += gMod.tintStrength;
    ++s.sources;
  }
  for (int v = 0; v < n; ++v) {
    s.directed[v] = clamp01(s.directed[v]);
    gModVertexLight[v].directedShade = s.directed[v];
  }
  if (gMod.paletteShading && palette) {
    // Uneven sun shade under a palette takes the polygon for itself: the shade is assigned, not
    // added, and the call returns before the other lights are applied. Bit 0 of *inState records
    // this for a later call.
    if (differ(s.directed, n) && state && *state) {
      for (int v = 0; v < n; ++v) gModVertexLight[v].shade = 255.0f * s.directed[v];
      qRndrSelectShadeRecord(&gPlainRecord);
      if (inState) *inState |= 1;
      return 1;
    }
    // The shades are even here or may not vary, so the first vertex's level stands for the whole
    // polygon and the other lights are still added below.
    qRndrSelectShadeLevel(&gPlainRecord, 255.0f * s.directed[0]);
  } else if (!tint) {
    // With no palette record and no tint, darkness and light are merged into one level per vertex.
    bool shaded = false;
    for (int v = 0; v < n; ++v) {
      s.light[v] += s.directed[v];
      shaded = shaded || s.directed[v] > Q_FOG_MIN;
    }
    // A directed source already counted by sumReached is counted again here, which takes the total
    // to 2 and leads to the combined colour below.
    if (shaded) ++s.sources;
    qRndrSelectShadeRecord(nullptr);
  }
  if (state) *state = differ(s.light, n) ? 1 : 0;
  int result = 0;
  for (int v = 0; v < n; ++v) {
    const float sum = clamp01(s.light[v]);
    if (sum > Q_FOG_MIN) {
      // Added to the level already there: a sum of 0.4 raises the shade by 102.
      gModVertexLight[v].shade += 255.0f * sum;
      result = 1;
    }
  }
  if (result) {
    if (sunSelected || s.sources >= 2) {
      qRndrUseCombinedLightColor();
    } else if (s.sources == 1) {
      useSingleColor(s);
    }
  }
  return result;
}

// Lights the polygon with one level, the brightest vertex sum, and blends it straight into *color.
// A null color skips the blend but still selects the light colour.
int gModLightPolygonFlatSW(const qVec3* normal, int n, uint16_t* color, float level, int ambientOnly, int options) {
  n = n < 0 ? 0 : (n > Q_POLY_SLOTS ? Q_POLY_SLOTS : n);
  const bool tint = (options & QLIGHT_TINT) != 0;
  const bool reached = (options & QLIGHT_LIGHTS) && markReached(n, false);
  SoftwareSums s;
  float m = 0.0f;
  if (reached) {
    sumReached(n, *normal, ambientOnly != 0, &s);
    for (int v = 0; v < n; ++v) {
      const float sum = s.light[v] + s.directed[v];
      if (sum > m) m = sum;
    }
  }
  // Must be read before the tint raises the source count, or a tint alone would look like a light.
  const bool lit = s.sources > 0;
  if (!lit && !tint) return 0;
  if (tint) ++s.sources;
  if (!(level > 0.0f) || !lit) {
    if (s.sources == 1) {
      useSingleColor(s);
    } else {
      qRndrUseCombinedLightColor();
    }
  } else if (m < level) {
    // For a lit polygon, level acts as a minimum: a sum of 0.2 with level 0.5 is raised to 0.5. A
    // sum already at or above it leaves the rasteriser's colour selection untouched.
    m = level;
    qRndrUseCombinedLightColor();
  }
  m = clamp01(m);
  if (color) {
    uint32_t pixel = *color;
    // The level is truncated to an integer from 0 to 254: 0.5 gives 127.
    qRndrFogPixel(&pixel, qFtoiTrunc(254.0f * m));
    *color = static_cast<uint16_t>(pixel);
  }
  return 1;
}

// ---- hardware path ------------------------------------------------------------------------------

namespace {

// The facing term of the directed source for the hardware path: the ambient alone when the
// surface faces away (or the model takes the ambient only).
bool sunIntensityHW(const gw_light* l, const qVec3& n, bool ambientOnly, float* out) {
  const float f = modLightDot(n, l->camera_direction);
  return modLightIntensity(l, ambientOnly || !(f > 0.0f) ? 0.0f : f, false, out);
}

// The unit facet normal of three camera-space vertices (toward the viewer for a front face).
qVec3 facetNormal(const qVec3& v0, const qVec3& v1, const qVec3& v2) {
  // The vertex order sets the sign: v0 (0,1,0), v1 (0,0,0) and v2 (1,0,0) give a normal of
  // (0,0,1), and reversing the order flips it.
  const qVec3 a{v2.x - v1.x, v2.y - v1.y, v2.z - v1.z};
  const qVec3 b{v0.x - v1.x, v0.y - v1.y, v0.z - v1.z};
  qVec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  Vec3Normalize(&n);
  return n;
}

}  // namespace

// Fills each polygon's lightCache from the static white lights. Camera-space vertices, any vertex
// normals and the light selection for this model must be ready first. The sun's fluctuation is
// left out, because gModLightPolygonHW applies it when the cache is used and the pattern can then
// keep moving.
void gModLightModelStatic(Model3D* model) {
  if (!model || !model->polygons) return;
  const bool ambientOnly = (model->flags & QMODEL_SUN_AMBIENT_ONLY) != 0;
  for (int p = 0; p < model->polygonCount; ++p) {
    ModelPolygon& poly = model->polygons[p];
    const int n = static_cast<int>(poly.word & QPOLY_COUNT_MASK);
    if (!poly.lightCache || !poly.vertices || n < 3) continue;
    auto vertex = [&](int i) -> const qVec3& {
      const int k = poly.vertices[i];
      // An index outside the work array falls back to slot 0, which keeps the read in bounds.
      return gModCameraVertices[k >= 0 && k < Q_WORK_VERTICES ? k : 0];
    };
    const qVec3 facet = facetNormal(vertex(0), vertex(1), vertex(2));
    const bool vertexNormals = gMod.vertexShading && (poly.word & QPOLY_NORMALS) && poly.normals;
    auto normalAt = [&](int i) -> const qVec3& {
      if (!vertexNormals) return facet;
      const int k = poly.normals[i];
      return gModCameraNormals[k >= 0 && k < Q_WORK_VERTICES ? k : 0];
    };
    bool sun = false;
    // Starting at 1 means fully lit, so a polygon the sun does not touch later gets no darkness.
    // If the sun contributes, that 1 is taken off again below: sun 0.6 and lamp 0.2 give 1.8 - 1 =
    // 0.8, which is read back as a shade of 0.2.
    for (int v = 0; v < n; ++v) poly.lightCache[v] = 1.0f;
    for (int i = 0; i < gModLights.count; ++i) {
      const ModLightEntry& e = gModLights.entries[i];
      if (!e.affects || !(e.light->flags & GW_LIGHT_STATIC_WHITE)) continue;
      const bool directed = (e.light->flags & GW_LIGHT_DIRECTED) != 0;
      for (int v = 0; v < n; ++v) {
        float value;
        const bool adds = directed ? sunIntensityHW(e.light, normalAt(v), ambientOnly, &value)
                                   : modLightPointAt(e, vertex(v), normalAt(v), false, &value);
        if (!adds) continue;
        poly.lightCache[v] += value;
        sun = sun || directed;
      }
    }
    if (sun) {
      for (int v = 0; v < n; ++v) poly.lightCache[v] -= 1.0f;
    }
  }
}

// The flag words work both ways. On entry bit 4 of *varies asks for ambient sun only and bit 1 of
// *state2 skips saturated lights. On return *varies gains 1 for uneven intensity and 2 for uneven
// saturated light, while *state2 gains 1 and 8 for saturated light and 4 for intensity. Bits are
// only added, so the caller must clear old ones.
int gModLightPolygonHW(const float* cached, const qVec3* normal, int n, int* state2, int* varies, int subdivided,
                       int classBits) {
  n = n < 0 ? 0 : (n > Q_POLY_SLOTS ? Q_POLY_SLOTS : n);
  const bool ambientOnly = varies && (*varies & 4);
  const bool skipSaturated = state2 && (*state2 & 1);
  float directed[Q_POLY_SLOTS], sum[Q_POLY_SLOTS], saturated[Q_POLY_SLOTS];
  for (int v = 0; v < n; ++v) {
    directed[v] = cached ? 1.0f - (ambientOnly ? 1.0f : modSunFactor(gModPolyCamera[v])) * cached[v] : 0.0f;
    sum[v] = saturated[v] = 0.0f;
  }
  int lastLit = -1;
  for (int i = 0; i < gModLights.count; ++i) {
    const ModLightEntry& e = gModLights.entries[i];
    if (!e.affects) continue;
    const uint32_t flags = e.light->flags;
    // The cache already holds the static white lights; adding them here would count them twice.
    if (cached && (flags & GW_LIGHT_STATIC_WHITE)) continue;
    if (subdivided && (flags & GW_LIGHT_SUBDIVIDE)) continue;
    if (skipSaturated && (flags & GW_LIGHT_SATURATED)) continue;
    const bool isSun = (flags & GW_LIGHT_DIRECTED) != 0;
    bool lit = false;
    for (int v = 0; v < n; ++v) {
      const qVec3& nv = gModPolyHasNormals ? gModPolyNormals[v] : *normal;
      float value;
      if (isSun) {
        if (!sunIntensityHW(e.light, nv, ambientOnly, &value)) continue;
        // Scaled by the fluctuation as the cached sun is: a model lit statically and one lit
        // every frame show the same moving pattern.
        directed[v] += 1.0f - (ambientOnly ? 1.0f : modSunFactor(gModPolyCamera[v])) * value;
      } else {
        if (!modLightPointAt(e, gModPolyCamera[v], nv, false, &value)) continue;
        (flags & GW_LIGHT_SATURATED ? saturated : sum)[v] += value;
      }
      lit = lit || value > Q_FOG_MIN;
    }
    if (lit) lastLit = i;
  }
  if (classBits & QLIGHT_TINT) {
    for (int v = 0; v < n; ++v) saturated[v] += gMod.tintStrength;
  }
  bool anySaturated = false, anyIntensity = false, anyShade = false;
  for (int v = 0; v < n; ++v) {
    directed[v] = clamp01(directed[v]);
    sum[v] = clamp01(sum[v]);
    saturated[v] = clamp01(saturated[v]);
    VertexLight& l = gModVertexLight[v];
    l.directedShade = directed[v];
    // Intensity too faint to see is set to exactly 0, while the saturated part keeps its small
    // values.
    l.shade = sum[v] > Q_FOG_MIN ? sum[v] : 0.0f;
    l.saturated = saturated[v];
    anySaturated = anySaturated || saturated[v] > Q_FOG_MIN;
    anyIntensity = anyIntensity || l.shade > Q_FOG_MIN;
    anyShade = anyShade || directed[v] > Q_FOG_MIN;
  }
  if (varies) {
    if (differ(sum, n)) *varies |= 1;
    if (differ(saturated, n)) *varies |= 2;
  }
  if (anySaturated && state2) {
    *state2 |= 1 | 8;
    float c[3];
    if (lastLit >= 0) {
      const qVec3& rgb = gModLights.entries[lastLit].light->color;
      c[0] = rgb.x * 255.0f, c[1] = rgb.y * 255.0f, c[2] = rgb.z * 255.0f;
    } else {
      for (int k = 0; k < 3; ++k) c[k] = gMod.tintColor[k] * 255.0f;
    }
    // The counter rises only when the colour really changes, so comparing counts is enough to
    // detect a new one.
    if (std::memcmp(c, gModSaturationColor, sizeof c) != 0) {
      std::memcpy(gModSaturationColor, c, sizeof c);
      ++gModSaturationColorChanges;
    }
  }
  if (anyIntensity && state2) *state2 |= 4;
  return anySaturated || anyIntensity || anyShade ? 1 : 0;
}
