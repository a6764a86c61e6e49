// The image blitter: 2-D pictures into the render target, straight, colour-keyed or blended
// by their alpha map. The kind of copy and the pixel format are chosen once per blit, so the
// row loops test nothing but the pixels.
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "qImage.h"
#include "qRender.h"
#include "qRndrBands.h"
#include "qRndrEffectLocal.h"
#include "qVideo.h"
#include "video/plVideo.h"

namespace {

// The clipped area: target rectangle [x0, x0 + w) x [y0, y0 + h), source origin (sx, sy).
struct Area {
  int x0, y0, w, h;
  int sx, sy;
};

// Source rectangle, size limit, rejection and clipping against a target of tw x th pixels.
bool clipArea(const Image* image, int x, int y, const qRndrRect* source, int tw, int th, Area* out) {
  qRndrRect r = source ? *source : qRndrRect{0, 0, image->width, image->height};
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w < 0 || h < 0 || w > qRndrMaxBlitSize || h > qRndrMaxBlitSize) return false;
  // A rectangle reaching beyond the image draws only the part that exists, where it lies.
  if (r.left < 0) {
    x -= r.left;
    r.left = 0;
  }
  if (r.top < 0) {
    y -= r.top;
    r.top = 0;
  }
  r.right = std::min<int32_t>(r.right, image->width);
  r.bottom = std::min<int32_t>(r.bottom, image->height);
  const int cw = r.right - r.left, ch = r.bottom - r.top;
  if (cw <= 0 || ch <= 0) return false;
  if (x + cw <= 0 || x >= tw || y + ch <= 0 || y >= th) return false;
  const int c0 = std::max(x, 0), c1 = std::min(x + cw - 1, tw - 1);
  const int r0 = std::max(y, 0), r1 = std::min(y + ch - 1, th - 1);
  *out = {c0, r0, c1 - c0 + 1, r1 - r0 + 1, r.left + (c0 - x), r.top + (r0 - y)};
  return true;
}

// The alpha fill span's blend of colour c over pixel p by alpha a (4..251 on 5-6-5).
inline uint16_t blend565(int p, int c, int a) {
  p = static_cast<int16_t>(p);
  const int dR = (((c & 0xF800) - (p & 0xF800)) * a >> 8) & ~0x7FF;
  int dG = (((c & 0x7E0) - (p & 0x7E0)) * a >> 8) & ~0x1F;
  dG = dG < 0 ? (dG | 0x20) : (dG & ~0x20);
  const int dB = ((c & 0x1F) - (p & 0x1F)) * a >> 8;
  return static_cast<uint16_t>(p + dR + dG + dB);
}

// The same on 5-5-5 (8..251).
inline uint16_t blend555(int p, int c, int a) {
  p = static_cast<int16_t>(p);
  const int dR = (((c & 0x7C00) - (p & 0x7C00)) * a >> 8) & ~0x3FF;
  const int dG = (((c & 0x3E0) - (p & 0x3E0)) * a >> 8) & ~0x1F;
  const int dB = ((c & 0x1F) - (p & 0x1F)) * a >> 8;
  return static_cast<uint16_t>(p + dR + dG + dB);
}

// One row of colours blended over the target by their alpha bytes: from 4 (5-6-5) or 8
// (5-5-5) on, written from 252 on. Eight pixels at a time on SSE2: every product of a channel
// difference and an alpha fits 16 bits, and (d << s) x a >> 8 with the low s bits cleared is
// (d x a >> 8) << s.
template <bool k565>
void alphaRow(uint16_t* d, const uint16_t* c, const uint8_t* alpha, int w) {
  int x = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), five = _mm_set1_epi16(31), six = _mm_set1_epi16(63);
  const __m128i low = _mm_set1_epi16(k565 ? 3 : 7), high = _mm_set1_epi16(251), one = _mm_set1_epi16(1);
  for (; x + 8 <= w; x += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
    const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha + x)), zero);
    __m128i qR, qG, qB;
    if (k565) {
      qR = _mm_sub_epi16(_mm_srli_epi16(s, 11), _mm_srli_epi16(p, 11));
      qG = _mm_sub_epi16(_mm_and_si128(_mm_srli_epi16(s, 5), six), _mm_and_si128(_mm_srli_epi16(p, 5), six));
    } else {
      qR = _mm_sub_epi16(_mm_and_si128(_mm_srli_epi16(s, 10), five), _mm_and_si128(_mm_srli_epi16(p, 10), five));
      qG = _mm_sub_epi16(_mm_and_si128(_mm_srli_epi16(s, 5), five), _mm_and_si128(_mm_srli_epi16(p, 5), five));
    }
    qB = _mm_sub_epi16(_mm_and_si128(s, five), _mm_and_si128(p, five));
    qR = _mm_srai_epi16(_mm_mullo_epi16(qR, a), 8);
    qG = _mm_srai_epi16(_mm_mullo_epi16(qG, a), 8);
    qB = _mm_srai_epi16(_mm_mullo_epi16(qB, a), 8);
    if (k565)  // green moves by even steps up, odd steps down
      qG = _mm_or_si128(_mm_andnot_si128(one, qG), _mm_and_si128(_mm_srai_epi16(qG, 15), one));
    const __m128i blended =
        _mm_add_epi16(p, _mm_add_epi16(_mm_slli_epi16(qR, k565 ? 11 : 10), _mm_add_epi16(_mm_slli_epi16(qG, 5), qB)));
    const __m128i drawn = _mm_cmpgt_epi16(a, low), whole = _mm_cmpgt_epi16(a, high);
    __m128i out = _mm_or_si128(_mm_and_si128(drawn, blended), _mm_andnot_si128(drawn, p));
    out = _mm_or_si128(_mm_and_si128(whole, s), _mm_andnot_si128(whole, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), out);
  }
#endif
  constexpr int kLow = k565 ? 3 : 7;
  for (; x < w; ++x) {
    const int a = alpha[x];
    if (a <= kLow) continue;
    if (a >= 252)
      d[x] = c[x];
    else
      d[x] = k565 ? blend565(d[x], c[x], a) : blend555(d[x], c[x], a);
  }
}

// A row of 16-bit pixels, skipping those equal to the key. A span loop: under clang's address
// sanitizer both rows are checked whole before it (every text and keyed picture of a screen
// comes through here).
QRNDR_SPAN_LOOP void keyedRow(uint16_t* d, const uint16_t* s, int w, uint16_t key) {
  rndrCheckSpan(s, w, false);
  rndrCheckSpan(d, w, true);
  int x = 0;
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi16(static_cast<short>(key));
  for (; x + 8 <= w; x += 8) {
    const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
    const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
    const __m128i eq = _mm_cmpeq_epi16(sv, k);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_or_si128(_mm_and_si128(eq, dv), _mm_andnot_si128(eq, sv)));
  }
#endif
  for (; x < w; ++x)
    if (s[x] != key) d[x] = s[x];
}

struct Target {
  uint8_t* pixels;
  int width, height, pitch;
};

uint16_t* targetRow(const Target& t, const Area& a, int row) {
  return reinterpret_cast<uint16_t*>(t.pixels + static_cast<ptrdiff_t>(a.y0 + row) * t.pitch) + a.x0;
}

template <bool k565>
void blitAlpha(const Image* image, const Target& t, const Area& a) {
  const size_t stride = static_cast<size_t>(image->stride);
  const auto* bytes = reinterpret_cast<const uint8_t*>(image->pixels);
  uint16_t colours[qRndrMaxBlitSize];
  for (int row = 0; row < a.h; ++row) {
    const size_t at = (a.sy + row) * stride + a.sx;
    const uint16_t* c = image->pixels + at;
    if (image->palette) {  // the palette colours of the row's indices first
      for (int x = 0; x < a.w; ++x) colours[x] = image->palette[bytes[at + x]];
      c = colours;
    }
    alphaRow<k565>(targetRow(t, a, row), c, image->alpha + at, a.w);
  }
}

void blitOpaque(const Image* image, const Target& t, const Area& a) {
  const size_t stride = static_cast<size_t>(image->stride);
  if (image->palette) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(image->pixels);
    for (int row = 0; row < a.h; ++row) {
      const uint8_t* s = bytes + (a.sy + row) * stride + a.sx;
      uint16_t* d = targetRow(t, a, row);
      for (int x = 0; x < a.w; ++x) d[x] = image->palette[s[x]];
    }
    return;
  }
  const uint16_t* src = image->pixels + a.sy * stride + a.sx;
  // Whole target rows of an image as wide as its rows: one block.
  if (a.x0 == 0 && a.w == t.width && static_cast<size_t>(t.pitch) == stride * 2 && static_cast<size_t>(a.w) == stride) {
    std::memcpy(targetRow(t, a, 0), src, static_cast<size_t>(a.w) * a.h * 2);
    return;
  }
  for (int row = 0; row < a.h; ++row)
    std::memcpy(targetRow(t, a, row), src + row * stride, static_cast<size_t>(a.w) * 2);
}

void blitKeyed(const Image* image, const Target& t, const Area& a, int key) {
  const size_t stride = static_cast<size_t>(image->stride);
  if (image->palette) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(image->pixels);
    const uint16_t* pal = image->palette;
    for (int row = 0; row < a.h; ++row) {
      const uint8_t* s = bytes + (a.sy + row) * stride + a.sx;
      uint16_t* d = targetRow(t, a, row);
      for (int x = 0; x < a.w; ++x) d[x] = s[x] != key ? pal[s[x]] : d[x];  // no branch to mispredict
    }
    return;
  }
  for (int row = 0; row < a.h; ++row)
    keyedRow(targetRow(t, a, row), image->pixels + (a.sy + row) * stride + a.sx, a.w, static_cast<uint16_t>(key));
}

}  // namespace

void qRndrBlitImage(Image* image, int x, int y, int key, const qRndrRect* source) {
  rndr::rndrSettle();
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return;
  // Without a palette the pixels must be two bytes each.
  if (!image->palette && !(image->flags & QIMG_TWO_BYTES)) return;
  int tw = 0, th = 0, bits = 0, pitch = 0;
  auto* pixels = static_cast<uint8_t*>(qRndrGetTarget(&tw, &th, &bits, &pitch));
  if (!pixels || bits != 16) return;
  Area a;
  if (!clipArea(image, x, y, source, tw, th, &a)) return;
  const Target t{pixels, tw, th, pitch};
  if (image->alpha) {
    int green = 0;
    qVidGetChannelBits(nullptr, &green, nullptr);
    if (green == 5)
      blitAlpha<false>(image, t, a);
    else
      blitAlpha<true>(image, t, a);
  } else if (!(image->flags & QIMG_HAS_ALPHA)) {
    blitOpaque(image, t, a);
  } else if (key < 0 || key > (image->palette ? 0xFF : 0xFFFF)) {
    blitOpaque(image, t, a);  // no value can equal the key
  } else {
    blitKeyed(image, t, a, key);
  }
}

void qRndrDrawImage(Image* image, int x, int y, int key, const qRndrRect* source) {
  rndr::rndrSettle();
  if (!image) return;
  void* target = qRndrGetTarget(nullptr, nullptr, nullptr, nullptr);
  if (image->surface && target && target == qVidGetDisplayPixels()) {
    const auto k = static_cast<uint16_t>(key);
    plVidSetColorKey(image->surface, k, k);
    VidRect r{};
    if (source) r = {source->left, source->top, source->right, source->bottom};
    qVidBlitImage(image, x, y, source ? &r : nullptr);
    return;
  }
  if (qRndrBlitFn blit = qRndrRasterTable.slot[QRNDR_SLOT_BLIT].blit) blit(image, x, y, key, source);
}

void qRndrBlitImage8(Image* image, int x, int y, int transparent) {
  rndr::rndrSettle();
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0) return;
  int tw = 0, th = 0, bits = 0, pitch = 0;
  auto* pixels = static_cast<uint8_t*>(qRndrGetTarget(&tw, &th, &bits, &pitch));
  if (!pixels || bits != 8) return;
  if (static_cast<unsigned>(x) >= static_cast<unsigned>(tw) || static_cast<unsigned>(y) >= static_cast<unsigned>(th))
    return;
  const int w = std::min(image->width + x, tw) - x, h = std::min(image->height + y, th) - y;
  const auto* src = reinterpret_cast<const uint8_t*>(image->pixels);
  uint8_t* dst = pixels + static_cast<ptrdiff_t>(y) * pitch + x;
  if (!transparent && x == 0 && w == tw && pitch == w && image->width == w) {
    std::memcpy(dst, src, static_cast<size_t>(w) * h);
    return;
  }
  for (int row = 0; row < h; ++row) {
    const uint8_t* s = src + static_cast<size_t>(row) * image->width;
    uint8_t* d = dst + static_cast<ptrdiff_t>(row) * pitch;
    if (!transparent) {
      std::memcpy(d, s, static_cast<size_t>(w));
    } else {
      for (int c = 0; c < w; ++c)
        if (s[c]) d[c] = s[c];
    }
  }
}
