// Hardware polygon drawing: the fourteen drawing slots of the driver table build transformed-
// and-lit vertices in the model pipeline's shared vertex array (colours from the light
// formulas, fog in the specular alpha) and either draw a polygon at once with the depth
// buffer, or queue it: translucent polygons in the transparent queue (drawn back to front
// after the scene, depth-tested without depth writes), polygons under the overwrite switch in
// the overwrite queue (drawn in submission order over everything). A single overlay quad
// covers the screen with a translucent colour.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "qError.h"
#include "qMath.h"
#include "qModel.h"
#include "qVidD3DLocal.h"

// asGl hands D3DTLVERTEX arrays to the device as plGlVertex without converting them, so the two
// layouts must stay the same.
static_assert(sizeof(D3DTLVERTEX) == sizeof(plGlVertex));
static_assert(offsetof(D3DTLVERTEX, color) == offsetof(plGlVertex, color));
static_assert(offsetof(D3DTLVERTEX, tu) == offsetof(plGlVertex, u));

namespace {

// Both light formulas treat a shade at or below this as no directed light.
constexpr float kLitMin = 0.003921569f;  // 1/255
constexpr int kPrimPointList = PLGL_POINTLIST;

// Holds its own copy of the vertices, because gModD3DVertices is overwritten by the next polygon.
// The kind picks the states in flushOverwrite: 0 is translucent, 1 to 3 are untextured, 4 and up
// are textured.
struct OverwriteEntry {
  int32_t kind;
  int32_t primitive;  // kept per entry: a queued strip is drawn as a strip
  int32_t count;
  // Borrowed, not owned: the texture has to stay valid until the queue is flushed or reset.
  const VidTexture* texture;
  D3DTLVERTEX vertices[QVID_D3D_MAX_VERTICES];
};

struct TransparentEntry {
  int32_t primitive;
  int32_t count;
  const VidTexture* texture;
  int32_t first;  // index into the vertex pool
};

// Fixed arrays, so queueing a polygon allocates nothing once this exists. The counts alone say
// which entries are valid; resetting them empties the queues.
struct Queues {
  OverwriteEntry overwrite[QVID_MAX_OVERWRITE_POLYS];
  int overwriteCount = 0;
  TransparentEntry transparent[QVID_MAX_TRANSPARENT_POLYS];
  int transparentCount = 0;
  D3DTLVERTEX pool[QVID_MAX_TRANSPARENT_VERTICES];
  int poolUsed = 0;
  D3DTLVERTEX overlay[4] = {};
  bool overlayPending = false;
};
Queues* gQ = nullptr;

// Creates the queues on first use, so callers need no null test. After qVidD3DFreeQueues the next
// call builds a fresh set.
Queues& q() {
  if (!gQ) gQ = new Queues;
  return *gQ;
}

const plGlVertex* asGl(const D3DTLVERTEX* v) { return reinterpret_cast<const plGlVertex*>(v); }

int noDevice() {
  QVID_FAIL("Direct3D drawing without a Direct3D device");
  return QVID_ERR_GENERAL;
}

// The vertex count and the positions: 3..64 finite vertices (a point: 1).
bool checkPolygon(const char* slot, int n, int minimum = 3) {
  // The upper limit keeps the copies into queue entries and the layer array inside their bounds,
  // so this must run before a polygon is routed or layered.
  if (n < minimum || n > QVID_D3D_MAX_VERTICES) {
    QVID_FAIL("%s: %d vertices (%d..%d); polygon dropped", slot, n, minimum, QVID_D3D_MAX_VERTICES);
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const D3DTLVERTEX& v = gModD3DVertices[i];
    if (!std::isfinite(v.sx) || !std::isfinite(v.sy) || !std::isfinite(v.sz) || !std::isfinite(v.tu) ||
        !std::isfinite(v.tv)) {
      QVID_FAIL("%s: vertex %d is not finite; polygon dropped", slot, i);
      return false;
    }
  }
  return true;
}

// Specular alpha 255 means no fog and 0 full fog. With fog 0.5 the sum is 255.5 - 127.5 = 128,
// giving 0x80000000; the extra half rounds to nearest. Without flag 1 the vertex is left unfogged.
uint32_t fogWord(int flags, int i) {
  if (!(flags & 1)) return 0xFF000000u;
  float f = gModVertexLight[i].fog;
  f = f < 0 ? 0 : (f > 1 ? 1 : f);
  return static_cast<uint32_t>(static_cast<int>(255.5f - f * 255.0f)) << 24;
}

// Rounds and clamps a channel on 0..255, so sums that overshoot saturate instead of spilling into
// the neighbouring byte of the colour word.
uint32_t byteOf(float v) {
  int i = qFtoiRound(v);
  return static_cast<uint32_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
}

// Truncates, so alpha 0.999 gives 254 and 255 is kept for 1.0 and above, the same limit
// texturedOpaque uses. Alpha 0.5 gives 127.
uint32_t alphaByte(float alpha) {
  const int a = qFtoiTrunc(alpha * 255.0f);
  return static_cast<uint32_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
}

uint32_t rgbWord(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

// rhw := z (the depth value) for the n vertices.
void depthAsRhw(int n) {
  for (int i = 0; i < n; ++i) gModD3DVertices[i].rhw = gModD3DVertices[i].sz;
}

// Light formula A (untextured lit polygons), L on 0..255.
uint32_t formulaA(const float base[3], int flags, int i, float e, uint32_t a) {
  // The base colour is on 0..255 like the light. Lit vertices get light times shade plus e times
  // base; others get e times base, rounded and clamped.
  const VertexLight& l = gModVertexLight[i];
  if ((flags & 4) && l.shade > kLitMin) {
    int strongest = 0;
    const float* L = qVidGetLightColor(&strongest);
    float c[3];
    for (int k = 0; k < 3; ++k) c[k] = L[k] * l.shade + e * base[k];
    // The largest channel of the sum decides the scale, so no channel passes 255.
    const float top = std::max({c[0], c[1], c[2]});
    // Scaling the three channels together keeps the hue, which clamping would shift: a sum of 510,
    // 255, 0 is halved and truncated to 255, 127, 0.
    if (top > 255.0f)
      for (float& v : c) v *= 255.0f / top;
    auto t = [](float v) {
      const int x = qFtoiTrunc(v);
      return static_cast<uint32_t>(x < 0 ? 0 : (x > 255 ? 255 : x));
    };
    return rgbWord(a, t(c[0]), t(c[1]), t(c[2]));
  }
  return rgbWord(a, byteOf(e * base[0]), byteOf(e * base[1]), byteOf(e * base[2]));
}

// Light formula B (textured shaded slots), L on 0..1; e from the first vertex or each one.
void formulaB(int flags, int n, bool perVertex, uint32_t a) {
  // The light is kept on 0..255 and divided by 255 below, because here it is a factor on the
  // vertex colour. With e 0.5, full light, shade 0.25 and colour 200 the channel is (0.5 + 0.25) *
  // 200 = 150. Overshoot is clamped per channel, not scaled as in formulaA.
  const float* L255 = qVidGetLightColor(nullptr);
  const float e0 = 1.0f - gModVertexLight[0].directedShade;
  for (int i = 0; i < n; ++i) {
    const VertexLight& l = gModVertexLight[i];
    const float e = perVertex ? 1.0f - l.directedShade : e0;
    uint32_t ch[3];
    for (int k = 0; k < 3; ++k) {
      float v = e * l.color[k];
      if ((flags & 4) && l.shade > kLitMin) v = (e + L255[k] / 255.0f * l.shade) * l.color[k];
      ch[k] = byteOf(v);
    }
    // Writes both colour words of the vertex, so the slots using this formula add no fog of their
    // own.
    gModD3DVertices[i].color = rgbWord(a, ch[0], ch[1], ch[2]);
    gModD3DVertices[i].specular = fogWord(flags, i);
  }
}

// Does not set alpha blending or depth writes. It relies on the flushes, drawScreenPolygon and
// drawLayers putting back the opaque states they change.
void drawNow(int primitive, int n, const VidTexture* texture, bool flat) {
  d3dSetTexture(texture);
  d3dState(PLGL_SHADE_FLAT, flat ? 1u : 0u);
  if (texture) d3dState(PLGL_ALPHA_OP, 1);
  plGlDraw(static_cast<plGlPrimitive>(primitive), asGl(gModD3DVertices), n);
}

// When the queue is full the polygon is dropped with a warning and the result is still 0, so
// callers do not see it as an error. The word argument changes just the message.
int queueOverwrite(int kind, int primitive, int n, const VidTexture* texture, const char* word = "need") {
  Queues& Q = q();
  if (Q.overwriteCount >= QVID_MAX_OVERWRITE_POLYS) {
    qErrReport(QERR_WARNING, __FILE__, __LINE__, "Not enough QVID_MAX_OVERWRITE_POLYS: %s %d", word, Q.overwriteCount);
    return 0;
  }
  OverwriteEntry& e = Q.overwrite[Q.overwriteCount++];
  e.kind = kind;
  e.primitive = primitive;
  e.count = n;
  e.texture = texture;
  std::memcpy(e.vertices, gModD3DVertices, sizeof(D3DTLVERTEX) * n);
  return 0;
}

int queueTransparent(int primitive, int n, const VidTexture* texture) {
  Queues& Q = q();
  // Both limits are tested before anything is stored, so a refused polygon leaves the queue as it
  // was. A drop returns 0 here too.
  if (Q.transparentCount >= QVID_MAX_TRANSPARENT_POLYS) {
    qErrReport(QERR_WARNING, __FILE__, __LINE__, "Not enough MAX_TRANSPARENT_POLYS: need %d", Q.transparentCount + 1);
    return 0;
  }
  if (Q.poolUsed + n > QVID_MAX_TRANSPARENT_VERTICES) {
    qErrReport(QERR_WARNING, __FILE__, __LINE__, "Not enough MAX_TRANSPARENT_VERTICES: need %d", Q.poolUsed + n);
    return 0;
  }
  TransparentEntry& e = Q.transparent[Q.transparentCount++];
  e.primitive = primitive;
  e.count = n;
  e.texture = texture;
  // Polygons share one pool and are found by their start: after a 4-vertex and a 5-vertex polygon
  // the starts are 0 and 4, and poolUsed is 9.
  e.first = Q.poolUsed;
  std::memcpy(Q.pool + Q.poolUsed, gModD3DVertices, sizeof(D3DTLVERTEX) * n);
  Q.poolUsed += n;
  return 0;
}

// Where a polygon goes: at once, the overwrite queue (its kind, or 0 when translucent) or
// the transparent queue.
int route(bool opaque, int overwrite, int kind, int n, const VidTexture* texture, bool flat,
          const char* word = "need") {
  // The primitive type is read now and stored with a queued polygon, since the global may have
  // changed by the time of the flush. The overwrite switch wins over translucency: such a polygon
  // goes to the overwrite queue as kind 0.
  const int prim = qVidD3DPrimitiveType;
  if (opaque && !overwrite) {
    drawNow(prim, n, texture, flat);
    return 0;
  }
  if (overwrite) return queueOverwrite(opaque ? kind : 0, prim, n, texture, word);
  return queueTransparent(prim, n, texture);
}

// A texture with alphaKind 4 sends the polygon to a queue even at full alpha. A missing texture
// does not prevent opaque drawing.
bool texturedOpaque(float alpha, const VidTexture* t) { return alpha >= 1.0f && !(t && t->alphaKind == 4); }

}  // namespace

// ---- the slots --------------------------------------------------------------------------------

static int drawScreenPolygon(const VidPoint3* points, int n) {
  // Bypasses the queues and draws at once, with blending on. Input is checked in two steps: the
  // pointer and count before the shared array is filled, then the finiteness of what was filled
  // in.
  if (!gD3D.deviceOpen) return noDevice();
  if (!points || n < 3 || n > QVID_D3D_MAX_VERTICES) {
    QVID_FAIL("DrawScreenPolygon: %d vertices; polygon dropped", points ? n : 0);
    return QVID_ERR_GENERAL;
  }
  // The fallback to 1 avoids dividing by zero below. The divisions spread the texture over the
  // whole surface: x 320 on a width of 640 gives tu 0.5.
  const float W = static_cast<float>(qVidRenderSurface.width > 0 ? qVidRenderSurface.width : 1);
  const float H = static_cast<float>(qVidRenderSurface.height > 0 ? qVidRenderSurface.height : 1);
  const VidTexture* clear = gD3D.defaultClear;
  for (int i = 0; i < n; ++i) {
    // The points are taken in reverse order, as in drawColored.
    const VidPoint3& p = points[n - 1 - i];
    D3DTLVERTEX& v = gModD3DVertices[i];
    v.sx = p.x, v.sy = p.y, v.sz = p.z;
    v.rhw = clear ? p.z : 1.0f;
    v.color = clear ? 0xFFFFFFFFu : 0u;
    v.specular = 0xFF000000u;
    v.tu = p.x / W, v.tv = p.y / H;
  }
  if (!checkPolygon("DrawScreenPolygon", n)) return QVID_ERR_GENERAL;
  d3dSetTexture(clear);
  if (clear) d3dState(PLGL_ALPHA_OP, 1);
  d3dState(PLGL_SHADE_FLAT, 1);
  d3dState(PLGL_ALPHA_BLEND, 1);
  plGlDraw(static_cast<plGlPrimitive>(qVidD3DPrimitiveType), asGl(gModD3DVertices), n);
  // Blending goes back off here because drawNow draws opaque polygons without setting it.
  d3dState(PLGL_ALPHA_BLEND, 0);
  return 0;
}

// The positions must already be in gModD3DVertices; this adds one colour for the whole polygon, no
// fog, and the depth as rhw. An alpha of 255 or more counts as opaque, anything less is blended
// later from a queue.
int qVidD3DDrawFlat(uint16_t pixel, int alpha, int n, int overwrite) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!checkPolygon("DrawFlat", n)) return QVID_ERR_GENERAL;
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  const uint32_t c = a << 24 | d3dWidenPixel(pixel);
  for (int i = 0; i < n; ++i) gModD3DVertices[i].color = c, gModD3DVertices[i].specular = 0xFF000000u;
  depthAsRhw(n);
  return route(alpha >= 255, overwrite, 1, n, nullptr, true, "needs");
}

// Unlike the slots that take positions from the shared array, this one fills it from the caller's
// points, rhw included, so depthAsRhw is not needed.
static int drawColored(const VidPoint3* points, const uint16_t* pixels, int alpha, int n, int overwrite) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!points || !pixels || n < 3 || n > QVID_D3D_MAX_VERTICES) {
    QVID_FAIL("DrawColored: %d vertices; polygon dropped", n);
    return QVID_ERR_GENERAL;
  }
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  for (int i = 0; i < n; ++i) {
    // Point and pixel are reversed together, so a colour stays with its corner: for n = 4 the
    // order is 3, 2, 1, 0.
    const int k = n - 1 - i;
    D3DTLVERTEX& v = gModD3DVertices[i];
    v.sx = points[k].x, v.sy = points[k].y, v.sz = points[k].z, v.rhw = points[k].z;
    v.color = a << 24 | d3dWidenPixel(pixels[k]);
    v.specular = 0xFF000000u;
    v.tu = v.tv = 0;
  }
  if (!checkPolygon("DrawColored", n)) return QVID_ERR_GENERAL;
  return route(alpha >= 255, overwrite, 2, n, nullptr, true);
}

// The factor e comes from the first vertex and holds for the whole polygon, while the shade and
// fog are taken per vertex.
int qVidD3DDrawFlatShaded(const float* base, int flags, int alpha, int n, int overwrite) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!base || !checkPolygon("DrawLit", n)) return QVID_ERR_GENERAL;
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  const float e = 1.0f - gModVertexLight[0].directedShade;
  for (int i = 0; i < n; ++i) {
    gModD3DVertices[i].color = formulaA(base, flags, i, e, a);
    gModD3DVertices[i].specular = fogWord(flags, i);
  }
  depthAsRhw(n);
  return route(alpha >= 255, overwrite, 3, n, nullptr, false);
}

int qVidD3DDrawTextured(int n, VidTexture* texture, float alpha, int overwrite) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!checkPolygon("DrawTextured", n)) return QVID_ERR_GENERAL;
  // White leaves the texture's colours unchanged; alpha is the part of this word that varies. The
  // specular value below means no fog.
  const uint32_t c = alphaByte(alpha) << 24 | 0xFFFFFFu;
  for (int i = 0; i < n; ++i) gModD3DVertices[i].color = c, gModD3DVertices[i].specular = 0xFF000000u;
  depthAsRhw(n);
  return route(texturedOpaque(alpha, texture), overwrite, 4, n, texture, true);
}

// The vertex light colours are used directly, on 0..255, without a light formula, and the polygon
// gets no fog.
static int drawTexturedLit(int n, VidTexture* texture, float alpha, int overwrite) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!checkPolygon("DrawTexturedLit", n)) return QVID_ERR_GENERAL;
  const uint32_t a = alphaByte(alpha);
  for (int i = 0; i < n; ++i) {
    const float* c = gModVertexLight[i].color;
    gModD3DVertices[i].color = rgbWord(a, byteOf(c[0]), byteOf(c[1]), byteOf(c[2]));
    gModD3DVertices[i].specular = 0xFF000000u;
  }
  depthAsRhw(n);
  return route(texturedOpaque(alpha, texture), overwrite, 4, n, texture, false);
}

// Takes e from the first vertex for the whole polygon; qVidD3DDrawTexturedShadedVarying takes it
// from each vertex. formulaB fills colour and fog, so the positions are what the caller must
// supply.
int qVidD3DDrawTexturedShaded(int flags, int n, VidTexture* texture, float alpha, int overwrite) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!checkPolygon("DrawTexturedShaded", n)) return QVID_ERR_GENERAL;
  formulaB(flags, n, false, alphaByte(alpha));
  depthAsRhw(n);
  return route(texturedOpaque(alpha, texture), overwrite, 5, n, texture, false);
}

int qVidD3DDrawTexturedShadedVarying(int flags, int n, VidTexture* texture, float alpha, int overwrite) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!checkPolygon("DrawTexturedShadedPerVertex", n)) return QVID_ERR_GENERAL;
  formulaB(flags, n, true, alphaByte(alpha));
  depthAsRhw(n);
  return route(texturedOpaque(alpha, texture), overwrite, 6, n, texture, false);
}

// The optional colours are factors on the vertex light, one row of three per vertex: 0.5 on a
// light of 200 gives 100. A null array uses the light alone.
static void colorLit(const float (*colors)[3], int flags, int n, uint32_t a) {
  for (int i = 0; i < n; ++i) {
    const float* base = gModVertexLight[i].color;
    uint32_t ch[3];
    for (int k = 0; k < 3; ++k) ch[k] = byteOf(colors ? colors[i][k] * base[k] : base[k]);
    gModD3DVertices[i].color = rgbWord(a, ch[0], ch[1], ch[2]);
    gModD3DVertices[i].specular = fogWord(flags, i);
  }
}

// A null colors pointer is allowed. Besides the positions, the vertex lights must be filled in for
// n vertices, since colorLit multiplies them in.
static int drawColorLit(const float (*colors)[3], int flags, int n, VidTexture* texture, float alpha, int overwrite) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!checkPolygon("DrawColorLit", n)) return QVID_ERR_GENERAL;
  colorLit(colors, flags, n, alphaByte(alpha));
  depthAsRhw(n);
  return route(texturedOpaque(alpha, texture), overwrite, 6, n, texture, false);
}

// The base pass, then each layer multiplied over it with its own coordinates.
static int drawLayers(const char* slot, int n, VidTexture* texture) {
  // The count is tested before the base pass, so a bad one draws nothing at all. Layered polygons
  // do not go through route: they are drawn at once, and their slots give the vertices alpha 255.
  const int layers = gModShadowLayers.count;
  if (layers < 0 || layers > QVID_D3D_MAX_LAYERS) {
    QVID_FAIL("%s: %d layers (at most %d); polygon dropped", slot, layers, QVID_D3D_MAX_LAYERS);
    return QVID_ERR_GENERAL;
  }
  depthAsRhw(n);
  const int prim = qVidD3DPrimitiveType;
  d3dState(PLGL_SHADE_FLAT, 0);
  d3dSetTexture(texture);
  d3dState(PLGL_ALPHA_OP, 1);
  d3dState(PLGL_FILTER_LINEAR, 1);
  plGlDraw(static_cast<plGlPrimitive>(prim), asGl(gModD3DVertices), n);
  // Returning here is fine because the multiply states have not been touched yet.
  if (layers == 0) return 0;
  d3dState(PLGL_BLEND_MULTIPLY, 1);
  d3dState(PLGL_ALPHA_BLEND, 1);
  d3dState(PLGL_COLOR_OP, 1);
  // The base pass already carries the fog; fogging the layers as well would bring the fog colour
  // into the multiplication.
  d3dState(PLGL_FOG, 0);
  D3DTLVERTEX layer[QVID_D3D_MAX_VERTICES];
  // A copy takes the layer coordinates, so the shared array keeps the base texture's. Positions
  // and depths stay the same, which lets the layers pass the greater-or-equal depth test against
  // the base pass.
  std::memcpy(layer, gModD3DVertices, sizeof(D3DTLVERTEX) * n);
  for (int i = 0; i < layers; ++i) {
    // The layer coordinates are indexed by layer, then by vertex, in the same vertex order as
    // gModD3DVertices.
    for (int k = 0; k < n; ++k) layer[k].tu = gModShadowLayers.uv[i][k].x, layer[k].tv = gModShadowLayers.uv[i][k].y;
    d3dSetTexture(gModShadowLayers.textures[i]);
    d3dState(PLGL_ADDRESS_U, 3);
    d3dState(PLGL_ADDRESS_V, 3);
    plGlDraw(static_cast<plGlPrimitive>(prim), asGl(layer), n);
  }
  d3dState(PLGL_BLEND_MULTIPLY, 0);
  d3dState(PLGL_ALPHA_BLEND, 0);
  d3dState(PLGL_COLOR_OP, 0);
  d3dState(PLGL_FOG, 1);
  return 0;
}

// Uses the plain vertex lights with no fog; the two shaded variants below get colour and fog from
// formulaB instead.
int qVidD3DDrawTexturedLayers(int n, VidTexture* texture) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!checkPolygon("DrawLayered", n)) return QVID_ERR_GENERAL;
  for (int i = 0; i < n; ++i) {
    const float* c = gModVertexLight[i].color;
    gModD3DVertices[i].color = rgbWord(255, byteOf(c[0]), byteOf(c[1]), byteOf(c[2]));
    gModD3DVertices[i].specular = 0xFF000000u;
  }
  return drawLayers("DrawLayered", n, texture);
}

int qVidD3DDrawTexturedShadedLayers(int flags, int n, VidTexture* texture) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!checkPolygon("DrawLayeredShaded", n)) return QVID_ERR_GENERAL;
  formulaB(flags, n, false, 255);
  return drawLayers("DrawLayeredShaded", n, texture);
}

int qVidD3DDrawTexturedShadedVaryingLayers(int flags, int n, VidTexture* texture) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!checkPolygon("DrawLayeredShadedPerVertex", n)) return QVID_ERR_GENERAL;
  formulaB(flags, n, true, 255);
  return drawLayers("DrawLayeredShadedPerVertex", n, texture);
}

// The layered counterpart of drawColorLit: same colours and fog, but fixed alpha and no overwrite
// switch.
static int drawLayeredColorLit(const float (*colors)[3], int flags, int n, VidTexture* texture) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!checkPolygon("DrawLayeredColorLit", n)) return QVID_ERR_GENERAL;
  colorLit(colors, flags, n, 255);
  return drawLayers("DrawLayeredColorLit", n, texture);
}

// Points use a point list rather than the current primitive type, and there is no overwrite
// switch. The finite test is done here on the argument, before vertex 0 of the shared array is
// written.
int qVidD3DDrawPoint(const VidPoint3* point, uint16_t pixel, int alpha) {
  if (!gD3D.deviceOpen) return noDevice();
  if (!point || !std::isfinite(point->x) || !std::isfinite(point->y) || !std::isfinite(point->z)) {
    QVID_FAIL("DrawPoint: no finite point; point dropped");
    return QVID_ERR_GENERAL;
  }
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  D3DTLVERTEX& v = gModD3DVertices[0];
  v = D3DTLVERTEX{point->x, point->y, point->z, point->z, a << 24 | d3dWidenPixel(pixel), 0xFF000000u, 0, 0};
  if (alpha < 255) return queueTransparent(kPrimPointList, 1, nullptr);
  drawNow(kPrimPointList, 1, nullptr, true);
  return 0;
}

namespace {

// ---- flushes ----------------------------------------------------------------------------------

uint32_t depthBits(const D3DTLVERTEX& v) {
  // For values of zero and above, the bits of a float compared as an unsigned integer sort like
  // the number: 0.5 is 0x3F000000 and 1.0 is 0x3F800000. Negative depths would sort after the
  // positive ones.
  uint32_t b;
  std::memcpy(&b, &v.sz, 4);
  return b;
}

void flushTransparent() {
  Queues& Q = q();
  if (Q.transparentCount == 0) return;
  if (gD3D.deviceOpen) {
    d3dState(PLGL_SHADE_FLAT, 0);
    d3dState(PLGL_ALPHA_BLEND, 1);
    // Depth testing stays on, so nearer solid polygons still hide these, but without writes one
    // translucent polygon cannot hide another drawn after it.
    d3dState(PLGL_DEPTH_WRITE, 0);
    // Newest first, then by increasing depth value of the first vertex: farther first.
    std::vector<int> order(Q.transparentCount);
    // Filling from the back gives 2, 1, 0 for three polygons. The sort must be stable to keep that
    // order among equal depths: with depths 0.5, 0.2, 0.5 the result is 1, 2, 0.
    std::iota(order.rbegin(), order.rend(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return depthBits(Q.pool[Q.transparent[a].first]) < depthBits(Q.pool[Q.transparent[b].first]);
    });
    for (int i : order) {
      const TransparentEntry& e = Q.transparent[i];
      d3dSetTexture(e.texture);
      if (e.texture) d3dState(PLGL_ALPHA_OP, 0);
      plGlDraw(static_cast<plGlPrimitive>(e.primitive), asGl(Q.pool + e.first), e.count);
    }
    d3dState(PLGL_ALPHA_BLEND, 0);
    d3dState(PLGL_DEPTH_WRITE, 1);
  }
  // Emptied even without a device, so entries cannot pile up or be drawn later on a new one.
  Q.transparentCount = 0;
  Q.poolUsed = 0;
}

void flushOverwrite() {
  Queues& Q = q();
  if (Q.overwriteCount == 0) return;
  if (gD3D.deviceOpen) {
    // The depth test is passed by everything in this loop, so submission order alone decides what
    // ends up on top.
    d3dState(PLGL_DEPTH_ALWAYS, 1);
    for (int i = 0; i < Q.overwriteCount; ++i) {
      const OverwriteEntry& e = Q.overwrite[i];
      const VidTexture* tex = nullptr;
      switch (e.kind) {
        // Translucent entries blend and leave the depth buffer alone. Both states are undone after
        // the draw, or the next opaque entry would be blended too.
        case 0:
          d3dState(PLGL_SHADE_FLAT, 0);
          d3dState(PLGL_ALPHA_BLEND, 1);
          d3dState(PLGL_DEPTH_WRITE, 0);
          tex = e.texture;
          if (tex) d3dState(PLGL_ALPHA_OP, 0);
          break;
        case 1:
        case 2:
        // tex stays null for these kinds, so d3dSetTexture below clears the texture left by an
        // earlier entry.
        case 3: d3dState(PLGL_SHADE_FLAT, 1); break;
        case 4:
          d3dState(PLGL_SHADE_FLAT, 1);
          tex = e.texture;
          d3dState(PLGL_ALPHA_OP, 0);
          break;
        // Takes the smooth-shaded textured kinds 5 and 6.
        default:
          d3dState(PLGL_SHADE_FLAT, 0);
          tex = e.texture;
          d3dState(PLGL_ALPHA_OP, 1);
          break;
      }
      d3dSetTexture(tex);
      plGlDraw(static_cast<plGlPrimitive>(e.primitive), asGl(e.vertices), e.count);
      if (e.kind == 0) {
        d3dState(PLGL_ALPHA_BLEND, 0);
        d3dState(PLGL_DEPTH_WRITE, 1);
      }
    }
    d3dState(PLGL_DEPTH_ALWAYS, 0);
  }
  Q.overwriteCount = 0;
}

// Draws the quad over the picture regardless of depth, then restores the states drawNow depends
// on. The fan is fixed here because the corners were laid out for it, whatever
// qVidD3DPrimitiveType holds.
void flushOverlay() {
  Queues& Q = q();
  if (!Q.overlayPending) return;
  if (gD3D.deviceOpen) {
    d3dState(PLGL_SHADE_FLAT, 0);
    d3dState(PLGL_ALPHA_BLEND, 1);
    d3dState(PLGL_DEPTH_WRITE, 0);
    d3dSetTexture(nullptr);
    d3dState(PLGL_DEPTH_ALWAYS, 1);
    plGlDraw(PLGL_TRIANGLEFAN, asGl(Q.overlay), 4);
    d3dState(PLGL_DEPTH_ALWAYS, 0);
    d3dState(PLGL_ALPHA_BLEND, 0);
    d3dState(PLGL_DEPTH_WRITE, 1);
  }
  Q.overlayPending = false;
}

}  // namespace

namespace {
// Keeps the arguments of the latest qVidD3DSetOverlay call and a count of calls. Flushing or
// resetting the queues leaves it alone; qVidD3DOverlayRecordReset clears it.
VidOverlayRecord gOverlayRecord{};
}  // namespace

const VidOverlayRecord* qVidD3DOverlayRecord() { return &gOverlayRecord; }
void qVidD3DOverlayRecordReset() { gOverlayRecord = VidOverlayRecord{}; }

// Just one overlay can be pending: a second call before the flush replaces the first. Nothing is
// drawn here and no device is needed. The depth is left as qVidD3DSetOverlayDepth set it.
void qVidD3DSetOverlay(uint16_t pixel, const VidRect* rect, float alpha) {
  ++gOverlayRecord.calls;
  gOverlayRecord.pixel = pixel;
  gOverlayRecord.hasRect = rect != nullptr;
  gOverlayRecord.rect = rect ? *rect : VidRect{0, 0, 0, 0};
  gOverlayRecord.alpha = alpha;
  Queues& Q = q();
  // Without a rectangle the quad covers the whole display surface.
  float l = 0, t = 0, r = static_cast<float>(qVidDisplaySurface.width),
        b = static_cast<float>(qVidDisplaySurface.height);
  if (rect)
    l = static_cast<float>(rect->left), t = static_cast<float>(rect->top), r = static_cast<float>(rect->right),
    b = static_cast<float>(rect->bottom);
  // The corners run around the edge, as a fan needs: a rectangle 10, 20, 110, 70 gives (10,20),
  // (110,20), (110,70), (10,70).
  const float xs[4] = {l, r, r, l}, ys[4] = {t, t, b, b};
  const uint32_t c = alphaByte(alpha) << 24 | d3dWidenPixel(pixel);
  for (int i = 0; i < 4; ++i) {
    Q.overlay[i].sx = xs[i], Q.overlay[i].sy = ys[i];
    Q.overlay[i].color = c;
    Q.overlay[i].specular = 0xFF000000u;
    Q.overlay[i].tu = Q.overlay[i].tv = 0;
  }
  Q.overlayPending = true;
}

// Sets rhw along with the depth, as depthAsRhw does for polygons. The value outlives flushes and
// d3dResetQueues, so setting it once per device is enough.
void qVidD3DSetOverlayDepth(float depth) {
  Queues& Q = q();
  for (D3DTLVERTEX& v : Q.overlay) v.sz = v.rhw = depth;
}

// Returns the number of waiting polygons and, if asked, the pool vertices they use.
int qVidD3DQueuedTransparent(int* vertices) {
  if (vertices) *vertices = q().poolUsed;
  return q().transparentCount;
}
int qVidD3DQueuedOverwrite() { return q().overwriteCount; }

// Drops what is waiting without drawing it. It does not create the queues just to empty them, and
// it keeps their memory for reuse.
void d3dResetQueues() {
  if (!gQ) return;
  gQ->overwriteCount = gQ->transparentCount = gQ->poolUsed = 0;
  gQ->overlayPending = false;
}

// Safe to repeat, since deleting null does nothing. Queues made afterwards have a zeroed overlay,
// so its depth must be set again.
void qVidD3DFreeQueues() {
  delete gQ;
  gQ = nullptr;
}

// Slot and function names do not match one to one: DrawLit is qVidD3DDrawFlatShaded, and the
// PerVertex slots are the Varying functions.
void d3dInstallDrawSlots(VidDriverTable* t) {
  t->DrawScreenPolygon = drawScreenPolygon;
  t->DrawFlat = qVidD3DDrawFlat;
  t->DrawColored = drawColored;
  t->DrawLit = qVidD3DDrawFlatShaded;
  t->DrawTextured = qVidD3DDrawTextured;
  t->DrawTexturedLit = drawTexturedLit;
  t->DrawTexturedShaded = qVidD3DDrawTexturedShaded;
  t->DrawTexturedShadedPerVertex = qVidD3DDrawTexturedShadedVarying;
  t->DrawColorLit = drawColorLit;
  t->DrawLayered = qVidD3DDrawTexturedLayers;
  t->DrawLayeredShaded = qVidD3DDrawTexturedShadedLayers;
  t->DrawLayeredShadedPerVertex = qVidD3DDrawTexturedShadedVaryingLayers;
  t->DrawLayeredColorLit = drawLayeredColorLit;
  t->DrawPoint = qVidD3DDrawPoint;
  t->FlushTransparent = flushTransparent;
  t->FlushOverwrite = flushOverwrite;
  t->FlushOverlay = flushOverlay;
}
