// Span routines: the inner loops that fill one horizontal run of 16-bit pixels from texels,
// palettes, a colour, an alpha or fog. One routine per texture width (the width's mask and
// shift are constants of its loop) and per screen format (the channel masks).
//
// These loops are worth the compiler's full optimisation, the vectoriser's cost model
// included (the build's -O2 uses a cheaper one that leaves the fills scalar); the results are
// the same pixels either way.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("O3", "vect-cost-model=dynamic")
#endif
#include <algorithm>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qMath.h"
#include "qRndrBands.h"

namespace {

// ---- screen formats ----------------------------------------------------------------------------

struct F565 {
  static constexpr uint32_t red = 0xF800, green = 0x07E0;
  static constexpr int32_t redLow = 0x7FF;  // bits below the red field
  // Pair blends: the two groups of a pixel pair's channels, and where the results land.
  static constexpr uint32_t pairLow = 0x07E0F81F, pairHigh = 0x07C0F83F, pairHighOut = 0xF81F07E0;
  // Fog: a pixel spread as red and blue above bit 11 and green below it.
  static constexpr uint32_t redBlue = 0xF81F;
};

struct F555 {
  static constexpr uint32_t red = 0x7C00, green = 0x03E0;
  static constexpr int32_t redLow = 0x3FF;
  static constexpr uint32_t pairLow = 0x03E07C1F, pairHigh = 0x03E0F81F, pairHighOut = 0x7C1F03E0;
  static constexpr uint32_t redBlue = 0x7C1F;
};

// d + (t - d) x a / 256 per channel, rounded toward minus infinity.
template <class F>
inline uint16_t blendPixel(uint32_t t, uint32_t d, int a) {
  const int32_t r = ((static_cast<int32_t>(t & F::red) - static_cast<int32_t>(d & F::red)) * a >> 8) & ~F::redLow;
  const int32_t g = ((static_cast<int32_t>(t & F::green) - static_cast<int32_t>(d & F::green)) * a >> 8) & ~0x1F;
  const int32_t b = (static_cast<int32_t>(t & 0x1F) - static_cast<int32_t>(d & 0x1F)) * a >> 8;
  return static_cast<uint16_t>(d + static_cast<uint32_t>(r + g + b));
}

// Both pixels of the pair dd toward the texel t by w / 31 (w 0..30).
template <class F>
inline uint32_t blendPair(uint32_t t, uint32_t dd, uint32_t w) {
  const uint32_t tt = t * 0x10001u;
  const uint32_t low = (((dd & F::pairLow) * (31 - w) + (tt & F::pairLow) * w) >> 5) & F::pairLow;
  const uint32_t high = (((dd >> 5) & F::pairHigh) * (31 - w) + ((tt >> 5) & F::pairHigh) * w) & F::pairHighOut;
  return low | high;
}

// ---- texture addressing ------------------------------------------------------------------------

// Texel index of (u, v) for a texture 2^L texels wide; u and v wrap.
template <int L>
inline uint32_t texelIndex(uint32_t u, uint32_t v, uint32_t vMask) {
  return ((v & vMask) >> (20 - L)) + ((u >> 20) & ((1u << L) - 1u));
}

inline uint16_t* destPixels() { return reinterpret_cast<uint16_t*>(qRndrSpanParams.destination); }

// ---- form A: from the run's last pixel leftward, every pixel written ----------------------------

template <int L>
void affine(int32_t u0, int32_t v0, int count) {
  const SpanParams& p = qRndrSpanParams;
  const uint16_t* tex = static_cast<const uint16_t*>(p.texels);
  const uint32_t vMask = static_cast<uint32_t>(p.vMask);
  const uint32_t du = static_cast<uint32_t>(p.uStep), dv = static_cast<uint32_t>(p.vStep);
  uint32_t u = static_cast<uint32_t>(u0), v = static_cast<uint32_t>(v0);
  uint16_t* d = destPixels();
  int i = count - 1;
#if defined(__SSE2__)
  // Four pixels at a time: their texel indices worked out side by side (the same wrapping
  // 32-bit sums as one at a time), the texels fetched one by one.
  if (count >= 8) {
    __m128i uu = _mm_setr_epi32(static_cast<int>(u), static_cast<int>(u + du), static_cast<int>(u + 2 * du),
                                static_cast<int>(u + 3 * du));
    __m128i vv = _mm_setr_epi32(static_cast<int>(v), static_cast<int>(v + dv), static_cast<int>(v + 2 * dv),
                                static_cast<int>(v + 3 * dv));
    const __m128i du4 = _mm_set1_epi32(static_cast<int>(4 * du)), dv4 = _mm_set1_epi32(static_cast<int>(4 * dv));
    const __m128i vm = _mm_set1_epi32(static_cast<int>(vMask)), um = _mm_set1_epi32((1 << L) - 1);
    alignas(16) uint32_t k[4];
    for (; i >= 3; i -= 4) {
      const __m128i index =
          _mm_add_epi32(_mm_srli_epi32(_mm_and_si128(vv, vm), 20 - L), _mm_and_si128(_mm_srli_epi32(uu, 20), um));
      _mm_store_si128(reinterpret_cast<__m128i*>(k), index);
      d[i] = tex[k[0]];
      d[i - 1] = tex[k[1]];
      d[i - 2] = tex[k[2]];
      d[i - 3] = tex[k[3]];
      uu = _mm_add_epi32(uu, du4);
      vv = _mm_add_epi32(vv, dv4);
    }
    u = static_cast<uint32_t>(_mm_cvtsi128_si32(uu));
    v = static_cast<uint32_t>(_mm_cvtsi128_si32(vv));
  }
#endif
  for (; i >= 0; --i) {
    d[i] = tex[texelIndex<L>(u, v, vMask)];
    u += du;
    v += dv;
  }
}

template <int L>
void affinePal(int32_t u0, int32_t v0, int count) {
  const SpanParams& p = qRndrSpanParams;
  const uint8_t* tex = static_cast<const uint8_t*>(p.texels);
  const uint16_t* pal = p.palette;
  const uint32_t vMask = static_cast<uint32_t>(p.vMask);
  const uint32_t du = static_cast<uint32_t>(p.uStep), dv = static_cast<uint32_t>(p.vStep);
  uint32_t u = static_cast<uint32_t>(u0), v = static_cast<uint32_t>(v0);
  uint16_t* d = destPixels();
  for (int i = count - 1; i >= 0; --i) {
    d[i] = pal[tex[texelIndex<L>(u, v, vMask)]];
    u += du;
    v += dv;
  }
}

// Palette 0..31 of the block chosen per pixel by bits 19..23 of the fog value.
template <int L>
void affineFogged(int32_t u0, int32_t v0, int count) {
  SpanParams& p = qRndrSpanParams;
  const uint8_t* tex = static_cast<const uint8_t*>(p.texels);
  const uint16_t* pal = p.palette;
  const uint32_t vMask = static_cast<uint32_t>(p.vMask);
  const uint32_t du = static_cast<uint32_t>(p.uStep), dv = static_cast<uint32_t>(p.vStep);
  const uint32_t df = static_cast<uint32_t>(p.fogStep);
  uint32_t u = static_cast<uint32_t>(u0), v = static_cast<uint32_t>(v0), fog = static_cast<uint32_t>(p.fogStart);
  uint16_t* d = destPixels();
  for (int i = count - 1; i >= 0; --i) {
    d[i] = pal[(((fog >> 19) & 31) << 8) + tex[texelIndex<L>(u, v, vMask)]];
    u += du;
    v += dv;
    fog += df;
  }
  p.fogStart = static_cast<int32_t>(fog);
}

// ---- form B: from the first pixel rightward ----------------------------------------------------

// Calls f with the texel level L (std::integral_constant) of the texture shift 10..17 (widths
// 1024..8: L = 20 - shift); another shift returns what a value-initialised result is.
template <class F>
inline auto withLevel(int shift, F&& f) {
  switch (shift) {
    case 10: return f(std::integral_constant<int, 10>{});
    case 11: return f(std::integral_constant<int, 9>{});
    case 12: return f(std::integral_constant<int, 8>{});
    case 13: return f(std::integral_constant<int, 7>{});
    case 14: return f(std::integral_constant<int, 6>{});
    case 15: return f(std::integral_constant<int, 5>{});
    case 16: return f(std::integral_constant<int, 4>{});
    case 17: return f(std::integral_constant<int, 3>{});
    default: return decltype(f(std::integral_constant<int, 10>{}))();
  }
}

// Runs Loop<L> for the texture shift 10..17; another shift draws nothing.
template <template <int> class Loop>
inline void byShift(int shift, uint32_t u, uint32_t v, int count) {
  withLevel(shift, [&](auto level) { Loop<decltype(level)::value>::run(u, v, count); });
}

// Texel sources: 16-bit texels, or 8-bit indexes through the palette (index 0 is the key).
struct Direct {
  static uint32_t fetch(const SpanParams& p, uint32_t i, bool* key) {
    const uint32_t t = static_cast<const uint16_t*>(p.texels)[i];
    *key = t == 0;
    return t;
  }
};
struct Paletted {
  static uint32_t fetch(const SpanParams& p, uint32_t i, bool* key) {
    const uint8_t index = static_cast<const uint8_t*>(p.texels)[i];
    *key = index == 0;
    return p.palette[index];
  }
};

template <class Src>
struct Keyed {
  template <int L>
  struct Loop {
    static void run(uint32_t u, uint32_t v, int count) {
      const SpanParams& p = qRndrSpanParams;
      const uint32_t vMask = static_cast<uint32_t>(p.vMask);
      const uint32_t du = static_cast<uint32_t>(p.uStep), dv = static_cast<uint32_t>(p.vStep);
      uint16_t* d = destPixels();
      for (int i = 0; i < count; ++i) {
        bool key;
        const uint32_t t = Src::fetch(p, texelIndex<L>(u, v, vMask), &key);
        if (!key) d[i] = static_cast<uint16_t>(t);
        u += du;
        v += dv;
      }
    }
  };
};

// Alpha sources of the blend routines.
struct AlphaMap {
  static int get(const SpanParams& p, uint32_t i) { return p.alphaMap[i]; }
};
struct Opacity {
  static int get(const SpanParams& p, uint32_t) { return p.opacity; }
};
struct AlphaMapOpacity {
  static int get(const SpanParams& p, uint32_t i) {
    return qFtoiRound(static_cast<float>(p.alphaMap[i]) * p.opacityFraction);
  }
};

// Blends in pairs: a first pixel off a 4-byte boundary alone, then pairs sharing one sample
// (the steps in the parameters are doubled for the rest of the call), then a last pixel alone.
template <class F, class Src, class Alpha>
struct Blend {
  template <int L>
  struct Loop {
    static void single(const SpanParams& p, uint8_t* d, uint32_t u, uint32_t v) {
      bool key;
      const uint32_t i = texelIndex<L>(u, v, static_cast<uint32_t>(p.vMask));
      const uint32_t t = Src::fetch(p, i, &key);
      const int a = Alpha::get(p, i);
      if (a < 8) return;
      uint16_t* px = reinterpret_cast<uint16_t*>(d);
      *px = a >= 248 ? static_cast<uint16_t>(t) : blendPixel<F>(t, *px, a);
    }
    static void run(uint32_t u, uint32_t v, int count) {
      SpanParams& p = qRndrSpanParams;
      uint8_t* d = p.destination;
      if (reinterpret_cast<uintptr_t>(d) & 3) {
        single(p, d, u, v);
        u += static_cast<uint32_t>(p.uStep);
        v += static_cast<uint32_t>(p.vStep);
        d += 2;
        --count;
      }
      if (count >= 2) {
        p.uStep = static_cast<int32_t>(static_cast<uint32_t>(p.uStep) * 2u);
        p.vStep = static_cast<int32_t>(static_cast<uint32_t>(p.vStep) * 2u);
        const uint32_t du = static_cast<uint32_t>(p.uStep), dv = static_cast<uint32_t>(p.vStep);
        const uint32_t vMask = static_cast<uint32_t>(p.vMask);
        for (; count >= 2; count -= 2, d += 4) {
          bool key;
          const uint32_t i = texelIndex<L>(u, v, vMask);
          const uint32_t t = Src::fetch(p, i, &key);
          const int a = Alpha::get(p, i);
          u += du;
          v += dv;
          if (a < 8) continue;
          rndrStore32(d, a >= 248 ? t * 0x10001u : blendPair<F>(t, rndrLoad32(d), static_cast<uint32_t>(a) >> 3));
        }
      }
      if (count) single(p, d, u, v);
    }
  };
};

// One pixel at a time: key or opacity <= 3 leaves the pixel, >= 252 writes the texel.
template <class F, class Src>
struct KeyedOpacity {
  template <int L>
  struct Loop {
    static void run(uint32_t u, uint32_t v, int count) {
      const SpanParams& p = qRndrSpanParams;
      const int a = p.opacity;
      if (a <= 3) return;
      const uint32_t vMask = static_cast<uint32_t>(p.vMask);
      const uint32_t du = static_cast<uint32_t>(p.uStep), dv = static_cast<uint32_t>(p.vStep);
      uint16_t* d = destPixels();
      for (int i = 0; i < count; ++i) {
        bool key;
        const uint32_t t = Src::fetch(p, texelIndex<L>(u, v, vMask), &key);
        u += du;
        v += dv;
        if (key) continue;
        d[i] = a >= 252 ? static_cast<uint16_t>(t) : blendPixel<F>(t, d[i], a);
      }
    }
  };
};

template <class Family>
void spanB(int32_t u, int32_t v, int count, int shift) {
  byShift<Family::template Loop>(shift, static_cast<uint32_t>(u), static_cast<uint32_t>(v), count);
}

// ---- fog ----------------------------------------------------------------------------------------

// Each channel of p becomes (p x k + c x (31 - k)) / 32, the colour's share from its ramp.
template <class F>
inline uint16_t fogPixel(uint32_t p, int k, uint32_t ramp) {
  const uint32_t spread = ((p & F::redBlue) << 11) | ((p & F::green) >> 5);
  const uint32_t x = spread * static_cast<uint32_t>(k) + ramp;
  return static_cast<uint16_t>(((x >> 16) & F::redBlue) | (x & F::green));
}

template <class F>
inline void fogOne(uint16_t* d, uint32_t fog, const qRndrColorRecord& c) {
  const int32_t f = static_cast<int32_t>(fog);
  if (f >= 0x1000000) {
    *d = c.pixel;
  } else if (f >= 0x80000) {
    const int k = (0x1000000 - f) >> 19;
    *d = fogPixel<F>(*d, k, c.ramp[k]);
  }
}

#if defined(__SSE2__)
// Four pixel pairs of a fog span at once, each pair at its own fog value (fog, fog + 2 step,
// fog + 4 step, fog + 6 step): the pixels fogOne leaves, makes the colour or mixes, channel by
// channel as fogPixel does (a channel times k and the colour's times 31 - k fit 16 bits).
// The fog colour's pixel and channels in each 16-bit lane, made once for each colour a thread
// fogs with (spans come by the thousand with the same colour).
struct FogColourLanes {
  __m128i colour, red, green, blue;
  uint32_t pixel, spread;  // what they were made from
  bool made;
};
template <class F>
const FogColourLanes& fogColourLanes(const qRndrColorRecord& c) {
  // Zero at the start of each thread: nothing made.
  static thread_local FogColourLanes lanes;
  // The colour's channels from its ramp: ramp[30] is the colour spread once.
  const uint32_t spread = c.ramp[30];
  if (lanes.made && lanes.pixel == c.pixel && lanes.spread == spread) return lanes;
  constexpr int redShift = F::red == 0xF800 ? 11 : 10;
  const uint32_t q = ((spread >> 11) & F::redBlue) | ((spread << 5) & F::green);
  lanes.colour = _mm_set1_epi16(static_cast<int16_t>(c.pixel));
  lanes.red = _mm_set1_epi16(static_cast<int16_t>((q & F::red) >> redShift));
  lanes.green = _mm_set1_epi16(static_cast<int16_t>((q & F::green) >> 5));
  lanes.blue = _mm_set1_epi16(static_cast<int16_t>(q & 0x1F));
  lanes.pixel = c.pixel;
  lanes.spread = spread;
  lanes.made = true;
  return lanes;
}

template <class F>
struct FogQuad {
  static constexpr int redShift = F::red == 0xF800 ? 11 : 10;
  __m128i colour, red, green, blue;
  __m128i fog, step8;
  FogQuad(const qRndrColorRecord& c, uint32_t fog0, uint32_t step) {
    const FogColourLanes& lanes = fogColourLanes<F>(c);
    colour = lanes.colour;
    red = lanes.red;
    green = lanes.green;
    blue = lanes.blue;
    fog = _mm_setr_epi32(static_cast<int32_t>(fog0), static_cast<int32_t>(fog0 + 2 * step),
                         static_cast<int32_t>(fog0 + 4 * step), static_cast<int32_t>(fog0 + 6 * step));
    step8 = _mm_set1_epi32(static_cast<int32_t>(8 * step));
  }
  // The eight pixels in p, the next four pairs' fog values taken.
  __m128i mixed(__m128i p) {
    // Per pair: full fog, some fog, and k, each in both 16-bit halves of the pair's lane.
    const __m128i full = _mm_cmpgt_epi32(fog, _mm_set1_epi32(0xFFFFFF));
    const __m128i some = _mm_cmpgt_epi32(fog, _mm_set1_epi32(0x7FFFF));
    const __m128i k32 = _mm_srai_epi32(_mm_sub_epi32(_mm_set1_epi32(0x1000000), fog), 19);
    const __m128i k = _mm_or_si128(_mm_and_si128(k32, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(k32, 16));
    const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(31), k);
    fog = _mm_add_epi32(fog, step8);
    auto mix = [&](__m128i channel, __m128i of) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channel, k), _mm_mullo_epi16(of, rest)), 5);
    };
    const __m128i r =
        mix(_mm_srli_epi16(_mm_and_si128(p, _mm_set1_epi16(static_cast<int16_t>(F::red))), redShift), red);
    const __m128i g = mix(_mm_srli_epi16(_mm_and_si128(p, _mm_set1_epi16(static_cast<int16_t>(F::green))), 5), green);
    const __m128i b = mix(_mm_and_si128(p, _mm_set1_epi16(0x1F)), blue);
    const __m128i fogged = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, redShift), _mm_slli_epi16(g, 5)), b);
    const __m128i kept = _mm_or_si128(_mm_and_si128(some, fogged), _mm_andnot_si128(some, p));
    return _mm_or_si128(_mm_and_si128(full, colour), _mm_andnot_si128(full, kept));
  }
  void run(uint16_t* d) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), mixed(p));
  }
  // The last one to three pairs of a span: only their pixels are read and written.
  void runPairs(uint16_t* d, int pairs) {
    auto load32 = [](const uint16_t* at) {
      int32_t v;
      std::memcpy(&v, at, 4);
      return _mm_cvtsi32_si128(v);
    };
    auto store32 = [](uint16_t* at, __m128i v) {
      const int32_t w = _mm_cvtsi128_si32(v);
      std::memcpy(at, &w, 4);
    };
    if (pairs == 1) {
      store32(d, mixed(load32(d)));
      return;
    }
    const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d));
    const __m128i out = mixed(pairs == 2 ? low : _mm_unpacklo_epi64(low, load32(d + 4)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), out);
    if (pairs == 3) store32(d + 4, _mm_srli_si128(out, 8));
  }
};
#endif

template <class F>
void fogSpan(uint16_t* d, int count, int32_t fog0, int32_t step0) {
  const qRndrColorRecord& c = rndr::tFogColour ? *rndr::tFogColour : rndrColors().current;
  uint32_t fog = static_cast<uint32_t>(fog0);
  const uint32_t step = static_cast<uint32_t>(step0);
  if (count & 1) {
    fogOne<F>(d++, fog, c);
    fog += step;
    --count;
  }
#if defined(__SSE2__)
  if (count >= 2) {
    FogQuad<F> quad(c, fog, step);
    for (; count >= 8; count -= 8, d += 8) quad.run(d);
    if (count > 0) quad.runPairs(d, count >> 1);
    return;
  }
#endif
  for (; count > 0; count -= 2, d += 2, fog += 2 * step) {
    fogOne<F>(d, fog, c);
    fogOne<F>(d + 1, fog, c);
  }
}

// ---- alpha fill ----------------------------------------------------------------------------------

template <class F>
void alphaFill(uint32_t colour, int alpha, int count, int keepBelow) {
  if (alpha <= keepBelow) return;
  if (alpha >= 252) {
    qRndrFillSpan(colour, count);
    return;
  }
  uint16_t* d = destPixels();
  const int32_t c = static_cast<int32_t>(colour);
  const int32_t cr = c & static_cast<int32_t>(F::red), cg = c & static_cast<int32_t>(F::green), cb = c & 0x1F;
  for (int i = 0; i < count; ++i) {
    const int32_t p = static_cast<int16_t>(d[i]);
    const int32_t dr = ((cr - (p & static_cast<int32_t>(F::red))) * alpha >> 8) & ~F::redLow;
    int32_t dg = ((cg - (p & static_cast<int32_t>(F::green))) * alpha >> 8) & ~0x1F;
    // 5-6-5: the green change's lowest bit (0x20) carries its sign.
    if constexpr (F::green == 0x07E0) dg = (dg & ~0x3F) | ((dg >> 31) & 0x20);
    const int32_t db = (cb - (p & 0x1F)) * alpha >> 8;
    d[i] = static_cast<uint16_t>(static_cast<uint32_t>(p + dr + dg + db));
  }
}

// ---- runs of one pixel ---------------------------------------------------------------------------

// Pixel i of n from d rightward as the form-A routines draw a run of one pixel at (u[i], v[i]):
// affine and affinePal ignore fog; affineFogged takes fog[i] as the run's fog start.
template <int L>
void affinePoints(uint16_t* d, const int32_t* u, const int32_t* v, const int32_t* fog, int n) {
  const SpanParams& p = qRndrSpanParams;
  const uint16_t* tex = static_cast<const uint16_t*>(p.texels);
  const uint32_t vMask = static_cast<uint32_t>(p.vMask);
  for (int i = 0; i < n; ++i)
    d[i] = tex[texelIndex<L>(static_cast<uint32_t>(u[i]), static_cast<uint32_t>(v[i]), vMask)];
}

template <int L>
void affinePalPoints(uint16_t* d, const int32_t* u, const int32_t* v, const int32_t* fog, int n) {
  const SpanParams& p = qRndrSpanParams;
  const uint8_t* tex = static_cast<const uint8_t*>(p.texels);
  const uint16_t* pal = p.palette;
  const uint32_t vMask = static_cast<uint32_t>(p.vMask);
  for (int i = 0; i < n; ++i)
    d[i] = pal[tex[texelIndex<L>(static_cast<uint32_t>(u[i]), static_cast<uint32_t>(v[i]), vMask)]];
}

template <int L>
void affineFoggedPoints(uint16_t* d, const int32_t* u, const int32_t* v, const int32_t* fog, int n) {
  const SpanParams& p = qRndrSpanParams;
  const uint8_t* tex = static_cast<const uint8_t*>(p.texels);
  const uint16_t* pal = p.palette;
  const uint32_t vMask = static_cast<uint32_t>(p.vMask);
  for (int i = 0; i < n; ++i) {
    const uint32_t f = static_cast<uint32_t>(fog[i]);
    d[i] = pal[(((f >> 19) & 31) << 8) +
               tex[texelIndex<L>(static_cast<uint32_t>(u[i]), static_cast<uint32_t>(v[i]), vMask)]];
  }
}

// Pixel i fogged as the fog span fogs a span of one pixel starting at fog[i].
template <class F>
void fogPoints(uint16_t* d, const int32_t* fog, int n) {
  const qRndrColorRecord& c = rndr::tFogColour ? *rndr::tFogColour : rndrColors().current;
  int i = 0;
#if defined(__SSE2__)
  if (n >= 8) {
    // Eight pixels at a time, each at its own fog value: what fogOne does, as FogQuad mixes.
    constexpr int redShift = F::red == 0xF800 ? 11 : 10;
    const FogColourLanes& lanes = fogColourLanes<F>(c);
    const __m128i fullFrom = _mm_set1_epi32(0xFFFFFF), someFrom = _mm_set1_epi32(0x7FFFF);
    const __m128i top = _mm_set1_epi32(0x1000000);
    for (; i + 8 <= n; i += 8) {
      const __m128i f0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fog + i));
      const __m128i f1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(fog + i + 4));
      const __m128i full = _mm_packs_epi32(_mm_cmpgt_epi32(f0, fullFrom), _mm_cmpgt_epi32(f1, fullFrom));
      const __m128i some = _mm_packs_epi32(_mm_cmpgt_epi32(f0, someFrom), _mm_cmpgt_epi32(f1, someFrom));
      // k of each pixel (only where it has some fog and not all).
      const __m128i k =
          _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(top, f0), 19), _mm_srai_epi32(_mm_sub_epi32(top, f1), 19));
      const __m128i rest = _mm_sub_epi16(_mm_set1_epi16(31), k);
      auto mix = [&](__m128i channel, __m128i of) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(channel, k), _mm_mullo_epi16(of, rest)), 5);
      };
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
      const __m128i r =
          mix(_mm_srli_epi16(_mm_and_si128(p, _mm_set1_epi16(static_cast<int16_t>(F::red))), redShift), lanes.red);
      const __m128i g =
          mix(_mm_srli_epi16(_mm_and_si128(p, _mm_set1_epi16(static_cast<int16_t>(F::green))), 5), lanes.green);
      const __m128i b = mix(_mm_and_si128(p, _mm_set1_epi16(0x1F)), lanes.blue);
      const __m128i fogged = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, redShift), _mm_slli_epi16(g, 5)), b);
      const __m128i kept = _mm_or_si128(_mm_and_si128(some, fogged), _mm_andnot_si128(some, p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                       _mm_or_si128(_mm_and_si128(full, lanes.colour), _mm_andnot_si128(full, kept)));
    }
  }
#endif
  for (; i < n; ++i) fogOne<F>(d + i, static_cast<uint32_t>(fog[i]), c);
}

// Pixel i as a form-B blend routine draws a run of one pixel at (u[i], v[i]).
template <class Family>
struct BlendPoints {
  template <int L>
  struct Loop {
    static void run(uint8_t* d, const int32_t* u, const int32_t* v, int n) {
      const SpanParams& p = qRndrSpanParams;
      for (int i = 0; i < n; ++i, d += 2)
        Family::template Loop<L>::single(p, d, static_cast<uint32_t>(u[i]), static_cast<uint32_t>(v[i]));
    }
  };
};

template <template <int> class Loop>
rndr::PointsB pointsByShift(int shift) {
  return withLevel(shift, [](auto level) -> rndr::PointsB { return Loop<decltype(level)::value>::run; });
}

}  // namespace

// ---- the routines --------------------------------------------------------------------------------

const qRndrSpanFnA qRndrSpanAffine[8] = {affine<10>, affine<9>, affine<8>, affine<7>,
                                         affine<6>,  affine<5>, affine<4>, affine<3>};
const qRndrSpanFnA qRndrSpanAffinePal[8] = {affinePal<10>, affinePal<9>, affinePal<8>, affinePal<7>,
                                            affinePal<6>,  affinePal<5>, affinePal<4>, affinePal<3>};
const qRndrSpanFnA qRndrSpanAffineFogged[8] = {affineFogged<10>, affineFogged<9>, affineFogged<8>, affineFogged<7>,
                                               affineFogged<6>,  affineFogged<5>, affineFogged<4>, affineFogged<3>};

void qRndrFillSpan(uint32_t colour, int count) {
  if (count > 0) std::fill_n(destPixels(), count, static_cast<uint16_t>(colour));
}

void qRndrAlphaSpan555(uint32_t colour, int alpha, int count) { alphaFill<F555>(colour, alpha, count, 7); }
void qRndrAlphaSpan565(uint32_t colour, int alpha, int count) { alphaFill<F565>(colour, alpha, count, 3); }

void qRndrSpanKeyed(int32_t u, int32_t v, int count, int shift) { spanB<Keyed<Direct>>(u, v, count, shift); }
void qRndrSpanKeyedPal(int32_t u, int32_t v, int count, int shift) { spanB<Keyed<Paletted>>(u, v, count, shift); }

#define QRNDR_BLEND_PAIR(name, family)                                                                    \
  void name##565(int32_t u, int32_t v, int count, int shift) { spanB<family<F565>>(u, v, count, shift); } \
  void name##555(int32_t u, int32_t v, int count, int shift) { spanB<family<F555>>(u, v, count, shift); }

template <class F>
using BlendAlphaMap = Blend<F, Direct, AlphaMap>;
template <class F>
using BlendAlphaMapPal = Blend<F, Paletted, AlphaMap>;
template <class F>
using BlendOpacity = Blend<F, Direct, Opacity>;
template <class F>
using BlendOpacityPal = Blend<F, Paletted, Opacity>;
template <class F>
using BlendAlphaMapOpacity = Blend<F, Direct, AlphaMapOpacity>;
template <class F>
using BlendAlphaMapOpacityPal = Blend<F, Paletted, AlphaMapOpacity>;
template <class F>
using KeyedOpacityDirect = KeyedOpacity<F, Direct>;
template <class F>
using KeyedOpacityPal = KeyedOpacity<F, Paletted>;

QRNDR_BLEND_PAIR(qRndrSpanAlphaMap, BlendAlphaMap)
QRNDR_BLEND_PAIR(qRndrSpanAlphaMapPal, BlendAlphaMapPal)
QRNDR_BLEND_PAIR(qRndrSpanOpacity, BlendOpacity)
QRNDR_BLEND_PAIR(qRndrSpanOpacityPal, BlendOpacityPal)
QRNDR_BLEND_PAIR(qRndrSpanAlphaMapOpacity, BlendAlphaMapOpacity)
QRNDR_BLEND_PAIR(qRndrSpanAlphaMapOpacityPal, BlendAlphaMapOpacityPal)
QRNDR_BLEND_PAIR(qRndrSpanKeyedOpacity, KeyedOpacityDirect)
QRNDR_BLEND_PAIR(qRndrSpanKeyedOpacityPal, KeyedOpacityPal)
#undef QRNDR_BLEND_PAIR

void qRndrSpanFog565(uint16_t* dest, int count, int32_t fog, int32_t fogStep) {
  fogSpan<F565>(dest, count, fog, fogStep);
}
void qRndrSpanFog555(uint16_t* dest, int count, int32_t fog, int32_t fogStep) {
  fogSpan<F555>(dest, count, fog, fogStep);
}

// ---- runs of one pixel ---------------------------------------------------------------------------

namespace {
bool gUsePoints = true;  // tests switch the batches off to compare with a call per pixel
const rndr::PointsA kAffinePoints[8] = {affinePoints<10>, affinePoints<9>, affinePoints<8>, affinePoints<7>,
                                        affinePoints<6>,  affinePoints<5>, affinePoints<4>, affinePoints<3>};
const rndr::PointsA kAffinePalPoints[8] = {affinePalPoints<10>, affinePalPoints<9>, affinePalPoints<8>,
                                           affinePalPoints<7>,  affinePalPoints<6>, affinePalPoints<5>,
                                           affinePalPoints<4>,  affinePalPoints<3>};
const rndr::PointsA kAffineFoggedPoints[8] = {affineFoggedPoints<10>, affineFoggedPoints<9>, affineFoggedPoints<8>,
                                              affineFoggedPoints<7>,  affineFoggedPoints<6>, affineFoggedPoints<5>,
                                              affineFoggedPoints<4>,  affineFoggedPoints<3>};
}  // namespace

void rndrPointsEnable(bool on) { gUsePoints = on; }

rndr::PointsA rndr::rndrPointsA(qRndrSpanFnA routine) {
  if (!gUsePoints) return nullptr;
  for (int i = 0; i < 8; ++i) {
    if (routine == qRndrSpanAffine[i]) return kAffinePoints[i];
    if (routine == qRndrSpanAffinePal[i]) return kAffinePalPoints[i];
    if (routine == qRndrSpanAffineFogged[i]) return kAffineFoggedPoints[i];
  }
  return nullptr;
}

rndr::PointsFog rndr::rndrPointsFog(qRndrFogSpanFn fog) {
  if (!gUsePoints) return nullptr;
  if (fog == qRndrSpanFog565) return fogPoints<F565>;
  if (fog == qRndrSpanFog555) return fogPoints<F555>;
  return nullptr;
}

rndr::PointsB rndr::rndrPointsB(qRndrSpanFnB routine, int shift) {
  if (!gUsePoints) return nullptr;
  if (routine == qRndrSpanOpacity565) return pointsByShift<BlendPoints<BlendOpacity<F565>>::Loop>(shift);
  if (routine == qRndrSpanOpacity555) return pointsByShift<BlendPoints<BlendOpacity<F555>>::Loop>(shift);
  if (routine == qRndrSpanOpacityPal565) return pointsByShift<BlendPoints<BlendOpacityPal<F565>>::Loop>(shift);
  if (routine == qRndrSpanOpacityPal555) return pointsByShift<BlendPoints<BlendOpacityPal<F555>>::Loop>(shift);
  return nullptr;
}
