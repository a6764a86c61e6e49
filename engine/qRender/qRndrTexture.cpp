// Textured polygon rasterisers: perspective-correct texturing with mip levels, fog palettes and
// per-pixel fog, constant opacity, and the keyed and alpha-mapped textures. Perspective is
// corrected once per sub-span; the runs between are drawn with fixed-point steps.
//
// The per-row and per-piece set-up runs for every row of every polygon: compiled with the full
// optimisation (the build's -O2 inlines and unswitches less); the same pixels either way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3")
#endif
#include <cmath>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif
#include <algorithm>

#include "qImage.h"
#include "qRndrScan.h"

using namespace rndr;

namespace {

// The three texture planes: W (the depth plane), U = u x w x width, V = v x w x height, each
// with its value at the centre of pixel (0, 0).
struct TexPlanes {
  Plane w, u, v;
};

// How a polygon's spans are drawn.
struct TexSetup {
  const Image* level = nullptr;
  float factor = 1048576.0f;  // 2^20 / level scale
  int slot = 0;               // the routine's slot
  const uint16_t* palette = nullptr;
  bool fogPalettes = false;  // slot shift + 16: the fog picks the palette
};

// The calling thread's (shares of work set fans up on several threads).
struct TexState {
  TexPlanes fan;      // the planes of the fogged fan being drawn
  TexSetup fanSetup;  // and its span set-up
  bool fanReady = false;
};
__thread TexState gTex;

// A 12.20 coordinate from a float, rounded to nearest; the integer wraps at 32 bits, which
// keeps the texel (widths divide 2^12); not-a-number gives 0.
inline int32_t fix20(float x) {
  const double d = x;
  if (std::fabs(d) < 2251799813685248.0) {
#if defined(__SSE2__) && defined(__x86_64__)
    // The conversion rounds to the nearest integer, ties to even (the default rounding).
    return static_cast<int32_t>(static_cast<uint32_t>(_mm_cvtsd_si64(_mm_set_sd(d))));
#else
    // Adding and taking away 1.5 x 2^52 rounds to the nearest integer, ties to even.
    const double r = (d + 6755399441055744.0) - 6755399441055744.0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r)));
#endif
  }
  if (!(std::fabs(d) < 9.2e18)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(std::llrint(d))));
}

#if defined(__SSE2__) && defined(__x86_64__)
// fix20 of four floats at once (beyond 2^31, adding 1.5 x 2^52 leaves the rounded integer's low
// 32 bits in a double's low bits, as the conversion rounds); false when any lies beyond 2^51 or
// is not a number, which fix20 takes apart.
inline bool fix20x4(__m128 x, __m128i* out) {
  // Below 2^31 the single conversion of the floats rounds them alike (ties to even).
  const __m128 size = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
  if (_mm_movemask_ps(_mm_cmplt_ps(size, _mm_set1_ps(2147483648.0f))) == 15) {
    *out = _mm_cvtps_epi32(x);
    return true;
  }
  const __m128d lo = _mm_cvtps_pd(x), hi = _mm_cvtps_pd(_mm_movehl_ps(x, x));
  const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
  const __m128d limit = _mm_set1_pd(2251799813685248.0);
  const __m128d inside =
      _mm_and_pd(_mm_cmplt_pd(_mm_and_pd(lo, magnitude), limit), _mm_cmplt_pd(_mm_and_pd(hi, magnitude), limit));
  if (_mm_movemask_pd(inside) != 3) return false;
  const __m128d magic = _mm_set1_pd(6755399441055744.0);
  const __m128 a = _mm_castpd_ps(_mm_add_pd(lo, magic)), b = _mm_castpd_ps(_mm_add_pd(hi, magic));
  *out = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
  return true;
}

// The four values one pixel back: (carry, x0, x1, x2).
inline __m128 oneBack(__m128 x, float carry) {
  return _mm_move_ss(_mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 1, 0, 0)), _mm_set_ss(carry));
}

inline float lastOf(__m128 x) { return _mm_cvtss_f32(_mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 3, 3, 3))); }

// std::clamp(x, 0, 255) of four values (not-a-number stays).
inline __m128 clampFog(__m128 x) {
  const __m128 lo = _mm_setzero_ps(), hi = _mm_set1_ps(255.0f);
  const __m128 below = _mm_cmplt_ps(x, lo), above = _mm_cmplt_ps(hi, x);
  const __m128 upper = _mm_or_ps(_mm_and_ps(above, hi), _mm_andnot_ps(above, x));
  return _mm_or_ps(_mm_and_ps(below, lo), _mm_andnot_ps(below, upper));
}
#endif

// The image's texture values are those of a power-of-two texture 8 to 1024 texels wide.
bool drawable(const Image* im) {
  if (!im || !im->pixels || im->textureShift < 10 || im->textureShift > 17) return false;
  if (im->width != (1 << im->log2Width) || im->height != (1 << im->log2Height)) return false;
  return im->paletteSize == 0 || im->palette != nullptr;
}

bool paletted(const Image* im) { return im->paletteSize != 0; }

// Palette c after the base palette (c < 0: the base palette); null when the palette has no
// such entry.
const uint16_t* paletteAt(const Image* im, int c) {
  if (c < 0) return im->palette;
  if (c >= qImgShadeCount() * 32) return nullptr;
  return im->palette + 256 + static_cast<std::ptrdiff_t>(c) * 256;
}

// Moves a plane's value at (x0, y0) to the centre of pixel (0, 0).
inline void toPixelCentres(Plane& p, float value, float x0, float y0) {
  p.k = value - (y0 - 0.5f) * p.dy - (x0 - 0.5f) * p.dx;
}

TexPlanes texturePlanes(const Image* full, const qRndrVertex* plane, const qVec3* view, const qVec2* uv) {
  TexPlanes t;
  float x0, y0, w0, u0, v0;
  const bool fromView = view && (view[0].z < 10.0f || view[1].z < 10.0f || view[2].z < 10.0f);
  if (fromView) {
    float dW[2], dU[2], dV[2];
    qViewTexGradients(view, uv, dW, &w0, dU, &u0, dV, &v0);
    t.w.dx = dW[0];
    t.w.dy = dW[1];
    t.u.dx = dU[0];
    t.u.dy = dU[1];
    t.v.dx = dV[0];
    t.v.dy = dV[1];
    const qVec2 c = qViewGetCentre();
    x0 = c.x;
    y0 = c.y;
  } else {
    const float ws[3] = {plane[0].w, plane[1].w, plane[2].w};
    const float us[3] = {uv[0].x * ws[0], uv[1].x * ws[1], uv[2].x * ws[2]};
    const float vs[3] = {uv[0].y * ws[0], uv[1].y * ws[1], uv[2].y * ws[2]};
    t.w = planeOf(plane, ws);
    t.u = planeOf(plane, us);
    t.v = planeOf(plane, vs);
    x0 = plane[0].x;
    y0 = plane[0].y;
    w0 = ws[0];
    u0 = us[0];
    v0 = vs[0];
  }
  const float width = static_cast<float>(full->width), height = static_cast<float>(full->height);
  t.u.dx *= width;
  t.u.dy *= width;
  u0 *= width;
  t.v.dx *= height;
  t.v.dy *= height;
  v0 *= height;
  toPixelCentres(t.w, w0, x0, y0);
  toPixelCentres(t.u, u0, x0, y0);
  toPixelCentres(t.v, v0, x0, y0);
  return t;
}

// The level image and the coordinate factor for a polygon.
void chooseLevel(TextureEntry* texture, const qRndrVertex* plane, const qVec2* uv, const TexPlanes& t, TexSetup& s) {
  const float wg[2] = {t.w.dx, t.w.dy}, ug[2] = {t.u.dx, t.u.dy}, vg[2] = {t.v.dx, t.v.dy};
  s.level = qRndrChooseMipLevel(texture, plane, 3, uv, wg, ug, vg);
  s.factor = 1048576.0f;
  if (s.level && s.level != texture->image && s.level->levelScale > 0.0f) s.factor = 1048576.0f / s.level->levelScale;
}

// The sub-span length for a polygon.
int subSpanLength(const qRndrVertex* vertices, int count, float dWdx) {
  const qRndrPerspectiveState& p = gRndr.perspective;
  if (p.adaptiveMin == 0) return p.spanLength;
  if (dWdx == 0.0f) return std::max(1, p.adaptiveMax);
  float wMin = 1000.0f;
  for (int i = 0; i < count; ++i)
    if (vertices[i].w > 0.0f && vertices[i].w < wMin) wMin = vertices[i].w;
  const float k = std::fabs(wMin * p.adaptiveFactor / dWdx);
  const int d = k < 1.0e9f ? qFtoiRound(k) : p.adaptiveMax;
  return std::max(1, std::clamp(d, p.adaptiveMin, p.adaptiveMax));
}

void setLevelParams(const Image* im) {
  SpanParams& p = qRndrSpanParams;
  p.texels = im->pixels;
  p.textureShift = im->textureShift;
  p.uMask = im->uMask;
  p.vMask = im->vMask;
}

// The values of the three planes along a row from column x on, stepped by whole runs.
struct RowWalk {
  float w, u, v;
  float dw, du, dv;
  RowWalk(const TexPlanes& t, int row, int x) {
    const float r = static_cast<float>(row), c = static_cast<float>(x);
    w = t.w.k + r * t.w.dy + c * t.w.dx;
    u = t.u.k + r * t.u.dy + c * t.u.dx;
    v = t.v.k + r * t.v.dy + c * t.v.dx;
    dw = t.w.dx;
    du = t.u.dx;
    dv = t.v.dx;
  }
  // n steps of df pixels, the values after each kept in ws, us and vs.
  void Steps(float df, int n, float* ws, float* us, float* vs) {
    for (int i = 0; i < n; ++i) {
      w += df * dw;
      u += df * du;
      v += df * dv;
      ws[i] = w;
      us[i] = u;
      vs[i] = v;
    }
  }
};

inline float planeAt(const Plane& p, int row, int x) {
  return p.k + static_cast<float>(row) * p.dy + static_cast<float>(x) * p.dx;
}

// Draws one visible piece with a form-A routine (from each run's last pixel leftward). A full
// run of d pixels interpolates between the perspective-correct values at its first pixel and
// just past it, so pixel x takes the value of x; the closing run ends on the values at the
// piece's last pixel. Fog: per-pixel fog from the fog plane, through the fog palettes or the
// fog span, interpolated alike.
//
// Runs of one pixel (d = 1, the perspective corrected at every pixel) go to the routine's
// one-pixel form a batch of pixels at a time, when it has one (points; fogPoints for the fog
// span): each pixel's values are worked out exactly as for its own run, without a call each.
template <bool Fog>
void drawPieceA(const TexPlanes& t, const TexSetup& s, qRndrSpanFnA routine, const Plane* fogPlane,
                qRndrFogSpanFn fogSpan, uint8_t* rowPixels, int row, const RasterSpan* piece, int d,
                PointsA points = nullptr, PointsFog fogPoints = nullptr) {
  SpanParams& p = qRndrSpanParams;
  const float f = s.factor;
  RowWalk r(t, row, piece->x0);
  float fu = r.u / r.w * f, fv = r.v / r.w * f;
  float fog = 0.0f, fogStep = 0.0f;
  if constexpr (Fog) {
    fog = std::clamp(planeAt(*fogPlane, row, piece->x0), 0.0f, 255.0f);
    fogStep = fogPlane->dx;
  }
  float fogRaw = Fog ? planeAt(*fogPlane, row, piece->x0) : 0.0f;
  uint8_t* dest = rowPixels + static_cast<std::ptrdiff_t>(piece->x0) * 2;
  int remaining = piece->x1 - piece->x0 + 1;
  const float df = static_cast<float>(d);
  // A run of n pixels from the current values (u, v, fog at its first pixel) to (nu, nv, nfog)
  // at a distance of span pixels: span n for a full run (the values just past it), n - 1 for
  // the closing one (the values at its last pixel).
  auto run = [&](int n, int span, float nu, float nv, float nfog) {
    const float fs = static_cast<float>(std::max(span, 1));
    const int32_t uStep = fix20((fu - nu) / fs), vStep = fix20((fv - nv) / fs);
    // The last pixel lies span - n + 1 steps (0 or 1) back from the end values.
    const uint32_t back = static_cast<uint32_t>(span - n + 1);
    const int32_t u0 = static_cast<int32_t>(static_cast<uint32_t>(fix20(nu)) + back * static_cast<uint32_t>(uStep));
    const int32_t v0 = static_cast<int32_t>(static_cast<uint32_t>(fix20(nv)) + back * static_cast<uint32_t>(vStep));
    p.destination = dest;
    p.uStep = uStep;
    p.vStep = vStep;
    if constexpr (Fog) {
      if (s.fogPalettes) {
        const int32_t step = qFtoiRound((fog - nfog) * 65536.0f / fs);
        p.fogStart = qFtoiRound(nfog * 65536.0f) + static_cast<int32_t>(back) * step;
        p.fogStep = step;
        routine(u0, v0, n);
      } else {
        routine(u0, v0, n);
        fogSpan(reinterpret_cast<uint16_t*>(dest), n, qFtoiRound(fog * 65536.0f),
                qFtoiRound((nfog - fog) * 65536.0f / fs));
      }
    } else {
      routine(u0, v0, n);
    }
    dest += static_cast<std::ptrdiff_t>(n) * 2;
    fu = nu;
    fv = nv;
    fog = nfog;
  };
  if (d == 1 && points && (!Fog || s.fogPalettes || fogPoints)) {
    // Every pixel but the last is a full run of one: run(1, 1, nu, nv, nfog) draws it at the
    // values just past it stepped back once, its fog (palettes) likewise or (fog span) at its
    // own value. Dividing by a span of one changes nothing and is left out.
    enum { kBatch = 64 };
    alignas(16) float ws[kBatch], uus[kBatch], vvs[kBatch], raws[kBatch];
    alignas(16) int32_t us[kBatch], vs[kBatch], fogs[kBatch];
    while (remaining > 1) {
      const int n = std::min(remaining - 1, static_cast<int>(kBatch));
      // The planes just past each pixel, stepped a pixel at a time as the runs step them.
      r.Steps(df, n, ws, uus, vvs);
      if constexpr (Fog) {
        for (int i = 0; i < n; ++i) {
          fogRaw += df * fogStep;
          raws[i] = fogRaw;
        }
      }
      int i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
      // Four pixels at a time: the same operations lane by lane.
      const __m128 factor = _mm_set1_ps(f), scale = _mm_set1_ps(65536.0f);
      for (; i + 4 <= n; i += 4) {
        const __m128 w = _mm_load_ps(ws + i);
        const __m128 nu = _mm_mul_ps(_mm_div_ps(_mm_load_ps(uus + i), w), factor);
        const __m128 nv = _mm_mul_ps(_mm_div_ps(_mm_load_ps(vvs + i), w), factor);
        __m128i ua, ub, va, vb;
        if (!fix20x4(nu, &ua) || !fix20x4(_mm_sub_ps(oneBack(nu, fu), nu), &ub) || !fix20x4(nv, &va) ||
            !fix20x4(_mm_sub_ps(oneBack(nv, fv), nv), &vb))
          break;  // the rest one by one
        _mm_store_si128(reinterpret_cast<__m128i*>(us + i), _mm_add_epi32(ua, ub));
        _mm_store_si128(reinterpret_cast<__m128i*>(vs + i), _mm_add_epi32(va, vb));
        if constexpr (Fog) {
          const __m128 nfog = clampFog(_mm_load_ps(raws + i));
          const __m128 now = oneBack(nfog, fog);
          __m128i values;
          if (s.fogPalettes)
            values = _mm_add_epi32(_mm_cvtps_epi32(_mm_mul_ps(nfog, scale)),
                                   _mm_cvtps_epi32(_mm_mul_ps(_mm_sub_ps(now, nfog), scale)));
          else
            values = _mm_cvtps_epi32(_mm_mul_ps(now, scale));
          _mm_store_si128(reinterpret_cast<__m128i*>(fogs + i), values);
          fog = lastOf(nfog);
        }
        fu = lastOf(nu);
        fv = lastOf(nv);
      }
#endif
      for (; i < n; ++i) {
        const float nu = uus[i] / ws[i] * f, nv = vvs[i] / ws[i] * f;
        us[i] = static_cast<int32_t>(static_cast<uint32_t>(fix20(nu)) + static_cast<uint32_t>(fix20(fu - nu)));
        vs[i] = static_cast<int32_t>(static_cast<uint32_t>(fix20(nv)) + static_cast<uint32_t>(fix20(fv - nv)));
        if constexpr (Fog) {
          const float nfog = std::clamp(raws[i], 0.0f, 255.0f);
          if (s.fogPalettes)
            fogs[i] = qFtoiRound(nfog * 65536.0f) + qFtoiRound((fog - nfog) * 65536.0f);
          else
            fogs[i] = qFtoiRound(fog * 65536.0f);
          fog = nfog;
        }
        fu = nu;
        fv = nv;
      }
      points(reinterpret_cast<uint16_t*>(dest), us, vs, fogs, n);
      if constexpr (Fog) {
        if (!s.fogPalettes) fogPoints(reinterpret_cast<uint16_t*>(dest), fogs, n);
      }
      dest += static_cast<std::ptrdiff_t>(n) * 2;
      remaining -= n;
    }
  }
  while (remaining > d) {
    r.w += df * r.dw;
    r.u += df * r.du;
    r.v += df * r.dv;
    float nfog = 0.0f;
    if constexpr (Fog) {
      fogRaw += df * fogStep;
      nfog = std::clamp(fogRaw, 0.0f, 255.0f);
    }
    run(d, d, r.u / r.w * f, r.v / r.w * f, nfog);
    remaining -= d;
  }
  const float w1 = planeAt(t.w, row, piece->x1);
  const float nfog = Fog ? std::clamp(planeAt(*fogPlane, row, piece->x1), 0.0f, 255.0f) : 0.0f;
  run(remaining, remaining - 1, planeAt(t.u, row, piece->x1) / w1 * f, planeAt(t.v, row, piece->x1) / w1 * f, nfog);
}

// The span depths of the W plane for the span buffer.
template <class Draw>
void texturedSpans(const qRndrVertex* vertices, int count, const Plane& w, qRndrSpanOp op, Draw&& draw) {
  depthTested(vertices, count, w, op, std::forward<Draw>(draw));
}

// What the rows of an opaque textured polygon read, worked out when it arrives.
struct OpaqueDraw {
  TexPlanes t;
  TexSetup s;
  qRndrSpanOp op;
  qRndrSpanFnA routine;
  qRndrFogSpanFn fogSpan;
  Plane fog;
  int d;
};

template <bool Fog>
void opaqueRows(const void* payload, const qRndrVertex* vertices, int count) {
  const OpaqueDraw& o = *static_cast<const OpaqueDraw*>(payload);
  // Runs of one pixel go to the routines' one-pixel forms, looked up here: the record stays
  // small (the main thread writes every record).
  const PointsA points = o.d == 1 ? rndrPointsA(o.routine) : nullptr;
  const PointsFog fogPoints = Fog && o.d == 1 ? rndrPointsFog(o.fogSpan) : nullptr;
  texturedSpans(vertices, count, o.t.w, o.op, [&](uint8_t* rowPixels, int row, const RasterSpan* piece) {
    drawPieceA<Fog>(o.t, o.s, o.routine, &o.fog, o.fogSpan, rowPixels, row, piece, o.d, points, fogPoints);
  });
}

// Opaque textured drawing shared by the plain polygon and the fogged triangle.
template <bool Fog>
void drawOpaque(const TexPlanes& t, const TexSetup& s, const qRndrVertex* vertices, int count, const Plane* fogPlane) {
  const RasterSlot* slot = qRndrRasterTable.slot;
  OpaqueDraw o{t, s, slot[QRNDR_SLOT_SPAN_INSERT].spanOp, slot[s.slot].spanA, slot[QRNDR_SLOT_FOG].fog, {}, 0};
  if (!o.op || !o.routine || (Fog && !o.fogSpan)) return;
  setLevelParams(s.level);
  qRndrSpanParams.palette = s.palette;
  if (tShare) tShare->wroteParams = true;
  o.d = subSpanLength(vertices, count, t.w.dx);
  if (fogPlane) o.fog = *fogPlane;
  if (recordOrDraw(opaqueRows<Fog>, o, vertices, count, Fog)) return;
  opaqueRows<Fog>(&o, vertices, count);
}

bool ready(const TextureEntry* texture, const qRndrVertex* vertices, const qRndrVertex* plane, const qVec2* uv,
           int count) {
  return texture && texture->image && vertices && plane && uv && count >= 1 && targetReady() &&
         drawable(texture->image);
}

}  // namespace

// ---- mip level --------------------------------------------------------------------------------------

Image* qRndrChooseMipLevel(TextureEntry* texture, const qRndrVertex* plane, int count, const qVec2* uv,
                           const float* wGradient, const float* uGradient, const float* vGradient) {
  if (!texture) return nullptr;
  Image* full = texture->image;
  if (!full || !texture->next || qRndrRasterTable.slot[QRNDR_SLOT_MIPMAP].value == 0) return full;
  if (!plane || !uv || count < 3 || !wGradient || !uGradient || !vGradient) return full;
  int k = 0;
  if (plane[2].w > plane[k].w) k = 2;
  if (plane[1].w > plane[k].w) k = 1;
  // u and v one pixel right of and below vertex k, in units of the texture (the gradients
  // come scaled by the texture's size, so they are scaled back); their steps in texels.
  const float width = static_cast<float>(full->width), height = static_cast<float>(full->height);
  const float uk = uv[k].x, vk = uv[k].y, wk = plane[k].w;
  const float ux = (uGradient[0] / width + uk * wk) / (wGradient[0] + wk);
  const float uy = (uGradient[1] / width + uk * wk) / (wGradient[1] + wk);
  const float vx = (vGradient[0] / height + vk * wk) / (wGradient[0] + wk);
  const float vy = (vGradient[1] / height + vk * wk) / (wGradient[1] + wk);
  const float mu = (std::max(ux, uy) - uk) * width;
  const float mv = (std::max(vx, vy) - vk) * height;
  const float m = std::max(mu, mv);
  if (!(m >= 0.0f)) return full;
  const int n = (m < 1.0e9f ? qFtoiRound(m) : 1 << 30) >> 1;
  if (n <= 0) return full;
  Image* level = qImgGetTextureLevel(texture, n);
  return drawable(level) ? level : full;
}

// ---- the rasterisers ---------------------------------------------------------------------------------

void qRndrDrawTexturedPolygon(TextureEntry* texture, const qRndrVertex* vertices, const qVec3* view,
                              const qRndrVertex* plane, const qVec2* uv, int count, int paletteChoice) {
  if (!ready(texture, vertices, plane, uv, count)) return;
  const TexPlanes t = texturePlanes(texture->image, plane, view, uv);
  TexSetup s;
  chooseLevel(texture, plane, uv, t, s);
  const Image* im = s.level;
  if (paletted(im)) {
    s.palette = paletteAt(im, paletteChoice);
    if (!s.palette) return;
    s.slot = im->textureShift + 8;
  } else {
    s.slot = im->textureShift;
  }
  drawOpaque<false>(t, s, vertices, count, nullptr);
}

void qRndrDrawTexturedFoggedTriangle(TextureEntry* texture, const qRndrVertex* vertices, const qVec3* view,
                                     const qRndrVertex* plane, const qVec2* uv, const float* fog, int count,
                                     int fanIndex, int paletteChoice) {
  if (fanIndex == 0) {
    gTex.fanReady = false;
    if (!texture || !texture->image || !plane || !uv || !drawable(texture->image)) return;
    gTex.fan = texturePlanes(texture->image, plane, view, uv);
    TexSetup& s = gTex.fanSetup;
    s = TexSetup{};
    chooseLevel(texture, plane, uv, gTex.fan, s);
    const Image* im = s.level;
    if (!paletted(im)) {
      s.slot = im->textureShift;
    } else {
      int block = -1;
      if (paletteChoice < 0) {
        block = qRndrGetFogBlock();
        if (block < 0) {
          const qRndrColorRecord& c = rndrCurrentColour();
          const float rgb[3] = {c.r, c.g, c.b};
          block = qImgFindTintShade(rgb);
        }
      }
      if (block >= 0) {
        s.fogPalettes = true;
        s.palette = paletteAt(im, block * 32);
        s.slot = im->textureShift + 16;
      } else {
        s.palette = paletteAt(im, paletteChoice);
        s.slot = im->textureShift + 8;
      }
      if (!s.palette) return;
    }
    gTex.fanReady = true;
  }
  if (!gTex.fanReady || !vertices || !fog || count < 3 || !targetReady()) return;
  const Plane fogPlane = planeOf(vertices, fog);
  drawOpaque<true>(gTex.fan, gTex.fanSetup, vertices, count, &fogPlane);
}

namespace {

// What the rows of a translucent textured polygon read.
struct TranslucentDraw {
  TexPlanes t;
  qRndrSpanOp op;
  qRndrSpanFnB routine;
  float f;
  int d;
  int shift;
};

void translucentRows(const void* payload, const qRndrVertex* vertices, int count) {
  const TranslucentDraw& o = *static_cast<const TranslucentDraw*>(payload);
  const TexPlanes& t = o.t;
  SpanParams& p = qRndrSpanParams;
  const float f = o.f, df = static_cast<float>(o.d);
  const int d = o.d, shift = o.shift;
  const qRndrSpanFnB routine = o.routine;
  const PointsB points = d == 1 ? rndrPointsB(routine, shift) : nullptr;  // runs of one pixel
  texturedSpans(vertices, count, t.w, o.op, [&](uint8_t* rowPixels, int row, const RasterSpan* piece) {
    RowWalk r(t, row, piece->x0);
    float fu = r.u / r.w * f, fv = r.v / r.w * f;
    uint8_t* dest = rowPixels + static_cast<std::ptrdiff_t>(piece->x0) * 2;
    int remaining = piece->x1 - piece->x0 + 1;
    // A run of n pixels from the current values to (nu, nv) span pixels on.
    auto run = [&](int n, int span, float nu, float nv) {
      const float fn = static_cast<float>(std::max(span, 1));
      p.destination = dest;
      p.uStep = fix20((nu - fu) / fn);
      p.vStep = fix20((nv - fv) / fn);
      routine(fix20(fu), fix20(fv), n, shift);
      dest += static_cast<std::ptrdiff_t>(n) * 2;
      fu = nu;
      fv = nv;
    };
    if (d == 1 && points) {
      // Every pixel but the last is a run of one drawn at its own values: a batch at a time.
      enum { kBatch = 64 };
      alignas(16) float ws[kBatch], uus[kBatch], vvs[kBatch];
      alignas(16) int32_t us[kBatch], vs[kBatch];
      while (remaining > 1) {
        const int n = std::min(remaining - 1, static_cast<int>(kBatch));
        r.Steps(df, n, ws, uus, vvs);
        int i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
        const __m128 factor = _mm_set1_ps(f);
        for (; i + 4 <= n; i += 4) {
          const __m128 w = _mm_load_ps(ws + i);
          const __m128 nu = _mm_mul_ps(_mm_div_ps(_mm_load_ps(uus + i), w), factor);
          const __m128 nv = _mm_mul_ps(_mm_div_ps(_mm_load_ps(vvs + i), w), factor);
          __m128i ui, vi;
          if (!fix20x4(oneBack(nu, fu), &ui) || !fix20x4(oneBack(nv, fv), &vi)) break;
          _mm_store_si128(reinterpret_cast<__m128i*>(us + i), ui);
          _mm_store_si128(reinterpret_cast<__m128i*>(vs + i), vi);
          fu = lastOf(nu);
          fv = lastOf(nv);
        }
#endif
        for (; i < n; ++i) {
          us[i] = fix20(fu);
          vs[i] = fix20(fv);
          fu = uus[i] / ws[i] * f;
          fv = vvs[i] / ws[i] * f;
        }
        points(dest, us, vs, n);
        dest += static_cast<std::ptrdiff_t>(n) * 2;
        remaining -= n;
      }
    }
    while (remaining > d) {
      r.w += df * r.dw;
      r.u += df * r.du;
      r.v += df * r.dv;
      run(d, d, r.u / r.w * f, r.v / r.w * f);
      remaining -= d;
    }
    // The closing run ends on the values at the piece's last pixel.
    const float w1 = planeAt(t.w, row, piece->x1);
    run(remaining, remaining - 1, planeAt(t.u, row, piece->x1) / w1 * f, planeAt(t.v, row, piece->x1) / w1 * f);
  });
}

// What the rows of a keyed polygon read.
struct KeyedDraw {
  TexPlanes t;
  qRndrSpanOp op;
  qRndrSpanFnB routine;
  int shift;
};

void keyedRows(const void* payload, const qRndrVertex* vertices, int count) {
  const KeyedDraw& o = *static_cast<const KeyedDraw*>(payload);
  const TexPlanes& t = o.t;
  SpanParams& p = qRndrSpanParams;
  texturedSpans(vertices, count, t.w, o.op, [&](uint8_t* rowPixels, int row, const RasterSpan* piece) {
    const int n = piece->x1 - piece->x0 + 1;
    const float wa = planeAt(t.w, row, piece->x0), wb = planeAt(t.w, row, piece->x1);
    const float ua = planeAt(t.u, row, piece->x0) / wa, va = planeAt(t.v, row, piece->x0) / wa;
    const float ub = planeAt(t.u, row, piece->x1) / wb, vb = planeAt(t.v, row, piece->x1) / wb;
    p.destination = rowPixels + static_cast<std::ptrdiff_t>(piece->x0) * 2;
    // From the values at x0 to those at x1, n - 1 pixels on.
    const float span = static_cast<float>(std::max(n - 1, 1));
    p.uStep = fix20((ub - ua) * 1048576.0f / span);
    p.vStep = fix20((vb - va) * 1048576.0f / span);
    o.routine(fix20(ua * 1048576.0f), fix20(va * 1048576.0f), n, o.shift);
  });
}

}  // namespace

void qRndrDrawTranslucentTexturedPolygon(TextureEntry* texture, const qRndrVertex* vertices, const qVec3* view,
                                         const qRndrVertex* plane, const qVec2* uv, int count, int opacity,
                                         int paletteChoice) {
  if (!ready(texture, vertices, plane, uv, count)) return;
  const TexPlanes t = texturePlanes(texture->image, plane, view, uv);
  TexSetup s;
  chooseLevel(texture, plane, uv, t, s);
  const Image* im = s.level;
  const RasterSlot* slot = qRndrRasterTable.slot;
  qRndrSpanFnB routine = slot[QRNDR_SLOT_OPACITY].spanB;
  if (paletted(im)) {
    s.palette = paletteAt(im, paletteChoice);
    if (!s.palette) return;
    routine = slot[QRNDR_SLOT_OPACITY + 1].spanB;
  }
  TranslucentDraw d{t, slot[QRNDR_SLOT_SPAN_TEST].spanOp, routine, s.factor, 0, im->textureShift};
  if (!d.op || !d.routine) return;
  SpanParams& p = qRndrSpanParams;
  setLevelParams(im);
  p.palette = s.palette;
  p.alphaMap = nullptr;
  p.opacity = opacity;
  d.d = subSpanLength(vertices, count, t.w.dx);
  if (recordOrDraw(translucentRows, d, vertices, count, false)) return;
  translucentRows(&d, vertices, count);
}

namespace {

// The keyed rasterisers: the texture planes from the plane record, coordinates in texels of
// the full-size image, one division at each end of a piece.
void drawKeyed(TextureEntry* texture, const qRndrVertex* vertices, const qRndrVertex* plane, const qVec2* uv, int count,
               int paletteChoice, bool faded, float opacity) {
  if (!ready(texture, vertices, plane, uv, count)) return;
  const TexPlanes t = texturePlanes(texture->image, plane, nullptr, uv);
  TexSetup s;
  chooseLevel(texture, plane, uv, t, s);
  const Image* im = s.level;
  RasterSlot* slot = qRndrRasterTable.slot;
  const bool alphaMap = im->alpha != nullptr;
  if (faded) {
    slot[QRNDR_SLOT_WORK] = slot[alphaMap ? 42 : 44];
    slot[QRNDR_SLOT_WORK + 1] = slot[alphaMap ? 43 : 45];
  } else {
    slot[QRNDR_SLOT_WORK] = slot[alphaMap ? 36 : 37];
    slot[QRNDR_SLOT_WORK + 1] = slot[alphaMap ? 38 : 39];
  }
  qRndrSpanFnB routine = slot[QRNDR_SLOT_WORK].spanB;
  if (paletted(im)) {
    s.palette = paletteAt(im, paletteChoice);
    if (!s.palette) return;
    routine = slot[QRNDR_SLOT_WORK + 1].spanB;
  }
  KeyedDraw d{t, slot[QRNDR_SLOT_SPAN_TEST].spanOp, routine, im->textureShift};
  if (!d.op || !d.routine) return;
  SpanParams& p = qRndrSpanParams;
  setLevelParams(im);
  p.palette = s.palette;
  p.alphaMap = im->alpha;
  if (faded) {
    if (alphaMap)
      p.opacityFraction = opacity;
    else
      p.opacity = qFtoiRound(opacity * 255.0f);
  }
  if (recordOrDraw(keyedRows, d, vertices, count, false)) return;
  keyedRows(&d, vertices, count);
}

}  // namespace

void qRndrDrawKeyedTexturedPolygon(TextureEntry* texture, const qRndrVertex* vertices, const qRndrVertex* plane,
                                   const qVec2* uv, int count, int paletteChoice) {
  drawKeyed(texture, vertices, plane, uv, count, paletteChoice, false, 1.0f);
}

void qRndrDrawKeyedTexturedPolygonFaded(TextureEntry* texture, const qRndrVertex* vertices, const qRndrVertex* plane,
                                        const qVec2* uv, int count, float opacity, int paletteChoice) {
  drawKeyed(texture, vertices, plane, uv, count, paletteChoice, true, opacity);
}
