// The image blitter: 2-D pictures into the render target, straight, colour-keyed or blended
// by their alpha map. The kind of copy and the pixel format are chosen once per blit, so the
// row loops test nothing but the pixels.
#include <algorithm>
#include <cstring>

#include "qImage.h"
#include "qRender.h"
#include "qVideo.h"
#include "video/plVideo.h"

namespace {

constexpr int kMaxBlitSize = 2048;

// The clipped area: target rectangle [x0, x0 + w) x [y0, y0 + h), source origin (sx, sy).
struct Area {
  int x0, y0, w, h;
  int sx, sy;
};

// Source rectangle, size limit, rejection and clipping against a target of tw x th pixels.
bool clipArea(const Image* image, int x, int y, const qRndrRect* source, int tw, int th, Area* out) {
  qRndrRect r = source ? *source : qRndrRect{0, 0, image->width, image->height};
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w < 0 || h < 0 || w > kMaxBlitSize || h > kMaxBlitSize) return false;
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

// Source pixel fetchers: 16-bit pixels, or 8-bit indices through the palette.
struct Direct {
  const uint16_t* row;
  uint16_t operator()(int x) const { return row[x]; }
};
struct Indexed {
  const uint8_t* row;
  const uint16_t* palette;
  uint16_t operator()(int x) const { return palette[row[x]]; }
};

template <bool k565, class Fetch>
void alphaRow(uint16_t* d, Fetch fetch, const uint8_t* alpha, int w) {
  constexpr int kLow = k565 ? 3 : 7;
  for (int x = 0; x < w; ++x) {
    const int a = alpha[x];
    if (a <= kLow) continue;
    const uint16_t c = fetch(x);
    if (a >= 252)
      d[x] = c;
    else
      d[x] = k565 ? blend565(d[x], c, a) : blend555(d[x], c, a);
  }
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
  const bool indexed = image->palette != nullptr;
  const auto* bytes = reinterpret_cast<const uint8_t*>(image->pixels);
  for (int row = 0; row < a.h; ++row) {
    const size_t at = (a.sy + row) * stride + a.sx;
    uint16_t* d = targetRow(t, a, row);
    if (indexed)
      alphaRow<k565>(d, Indexed{bytes + at, image->palette}, image->alpha + at, a.w);
    else
      alphaRow<k565>(d, Direct{image->pixels + at}, image->alpha + at, a.w);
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
      for (int x = 0; x < a.w; ++x)
        if (s[x] != key) d[x] = pal[s[x]];
    }
    return;
  }
  const auto k = static_cast<uint16_t>(key);
  for (int row = 0; row < a.h; ++row) {
    const uint16_t* s = image->pixels + (a.sy + row) * stride + a.sx;
    uint16_t* d = targetRow(t, a, row);
    for (int x = 0; x < a.w; ++x) d[x] = s[x] != k ? s[x] : d[x];  // written so it vectorises
  }
}

}  // namespace

void qRndrBlitImage(Image* image, int x, int y, int key, const qRndrRect* source) {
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
  qRndrBlitImage(image, x, y, key, source);
}

void qRndrBlitImage8(Image* image, int x, int y, int transparent) {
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
