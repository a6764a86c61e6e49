// Write textures and skin damage: weapon hits paint a mark (one of three write textures,
// blended through its alpha) into the hit polygon's own texture, in memory or in the device
// texture; and a hit on a mech cuts its skin open through a hole image's alpha, showing the
// underskin image beneath. Both are centred on the texture coordinates the collision tests
// left as the stamp position. Every mark is cut to the target image.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModLocal.h"
#include "qVideo.h"

namespace {

// The screen's 16-bit format: 5-6-5 when the rasteriser's green channel has 6 bits.
bool format565() {
  int green = 0;
  qRndrGetChannelBits(nullptr, &green, nullptr);
  return green == 6;
}

// While above 1.01 one is taken away, while below -0.01 one is added: done in one step, so
// that huge values end too; a non-finite coordinate becomes 0.
float wrapCoordinate(float value) {
  if (!std::isfinite(value)) return 0;
  double d = value;
  if (d > 1.01f)
    d -= std::ceil(d - 1.01f);
  else if (d < -0.01f)
    d += std::ceil(-0.01f - d);
  return static_cast<float>(d);
}

void wrapStamp() {
  gMod.writeTextures.stampU = wrapCoordinate(gMod.writeTextures.stampU);
  gMod.writeTextures.stampV = wrapCoordinate(gMod.writeTextures.stampV);
}

bool hasPalette(const Image* image) { return image->paletteSize != 0 || image->palette; }

// d moved toward s by a / 256 per channel, each channel rounded toward minus infinity.
uint16_t blendChannels(uint16_t d, uint16_t s, int a, bool is565) {
  const int32_t red = is565 ? 0xF800 : 0x7C00, green = is565 ? 0x07E0 : 0x03E0, blue = 0x001F;
  int32_t r = (((s & red) - (d & red)) * a) >> 8;
  r &= is565 ? ~0x7FF : ~0x3FF;
  int32_t g = (((s & green) - (d & green)) * a) >> 8;
  g &= ~0x1F;
  const int32_t b = (((s & blue) - (d & blue)) * a) >> 8;
  return static_cast<uint16_t>(d + r + g + b);
}

// One axis of a stamp: source start, target start and length.
struct Span {
  int source, target, length;
};
Span placeStamp(int sourceSize, int targetSize, float coordinate) {
  if (targetSize < sourceSize) {
    const int margin = (sourceSize - targetSize) / 2;
    return {margin, 0, std::min(sourceSize - 2 * margin, targetSize)};
  }
  int left = qFtoiTrunc(coordinate * static_cast<float>(targetSize)) - sourceSize / 2;
  if (left < 0) left = 0;
  if (left + sourceSize > targetSize) left = targetSize - sourceSize;
  return {0, left, sourceSize};
}

unsigned address(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

// ---- write-texture slots ---------------------------------------------------------------------------

int WriteTextureSetType(int type) {
  if (type < 0 || type > 2) {
    Q_REPORT(QERR_WARNING, "WriteTextureSetType: no write-texture slot %d (0 to 2)", type);
    return 1;
  }
  gMod.writeTextures.type = type;
  return 0;
}

int WriteTextureSetMap(TextureEntry* texture) {
  gMod.writeTextures.slots[gMod.writeTextures.type] = texture;
  gMod.writeTextures.on = 1;
  return gMod.writeTextures.type;
}

int gModWriteTextureGetType() { return gMod.writeTextures.type; }

TextureEntry* gModWriteTextureGetMap(int type) {
  return type >= 0 && type < 3 ? gMod.writeTextures.slots[type] : nullptr;
}

int gModIsWriteTexture(const TextureEntry* texture) {
  if (!texture) return 0;
  for (const TextureEntry* slot : gMod.writeTextures.slots)
    if (slot == texture) return 1;
  return 0;
}

void gModWriteTextureGetUV(float* u, float* v) {
  if (u) *u = gMod.writeTextures.stampU;
  if (v) *v = gMod.writeTextures.stampV;
}

// ---- the stamp ---------------------------------------------------------------------------------------

void gModWriteTextureStamp(const gw_di_hit* hit) {
  if (!gMod.writeTextures.on || !hit || !hit->material) return;
  const Material* m = hit->material;
  if (!(m->flags & QMATL_TEXTURED) || !(m->flags & QMATL_OWNS_TEXTURE) || (m->flags & QMATL_CYCLED)) return;
  wrapStamp();
  const TextureEntry* slot = gMod.writeTextures.slots[gMod.writeTextures.type];
  TextureEntry* target = m->texture;
  if (!slot || !target) return;
  const Image* s = slot->image;
  Image* t = target->image;
  if (!s || !t || !s->pixels || hasPalette(s) || hasPalette(t)) return;
  if (s->width <= 0 || s->height <= 0 || t->width <= 0 || t->height <= 0) return;
  const Span x = placeStamp(s->width, t->width, gMod.writeTextures.stampU);
  const Span y = placeStamp(s->height, t->height, gMod.writeTextures.stampV);

  uint16_t* pixels = t->pixels;
  int stride = t->width;
  VidTexture* device = target->texture;
  // An opaque device texture keeps its texels in the screen's layout: the stamp is written
  // into its locked texels. A texture with alpha keeps another layout: the stamp goes into the
  // image, which the texture is then refilled from.
  const bool intoTexels = device && device->alphaKind == 1;
  if (intoTexels) {
    int pitch = 0;
    pixels = nullptr;
    // The lock answers 1 when it succeeded.
    if (!qVidDriver.LockTexture || qVidDriver.LockTexture(device, &pixels, &pitch) != 1 || !pixels) return;
    stride = pitch / 2;
    if (stride < t->width) {
      if (qVidDriver.UnlockTexture) qVidDriver.UnlockTexture(device);
      return;
    }
  }
  if (!pixels) return;

  const bool is565 = format565();
  const int lowest = is565 ? 3 : 7;
  for (int row = 0; row < y.length; ++row) {
    const int sy = y.source + row, ty = y.target + row;
    const uint16_t* from = s->pixels + static_cast<size_t>(sy) * s->width + x.source;
    const uint8_t* alpha = s->alpha ? s->alpha + static_cast<size_t>(sy) * s->width + x.source : nullptr;
    uint16_t* to = pixels + static_cast<size_t>(ty) * stride + x.target;
    for (int col = 0; col < x.length; ++col) {
      if (!alpha) {
        if (from[col]) to[col] = from[col];
        continue;
      }
      const int a = alpha[col];
      if (a <= lowest) continue;
      to[col] = a >= 252 ? from[col] : blendChannels(to[col], from[col], a, is565);
    }
  }
  if (intoTexels) {
    if (qVidDriver.UnlockTexture) qVidDriver.UnlockTexture(device);
    // The device texture takes the texels written while locked.
    if (qVidDriver.UpdateTexture) qVidDriver.UpdateTexture(device, nullptr);
  } else if (device && qVidDriver.UpdateTexture) {
    qVidDriver.UpdateTexture(device, t);
  }
}

// ---- skin damage -------------------------------------------------------------------------------------

bool gModCookie(TextureEntry* skin, Image* underskin, Image* hole, void*) {
  Image* image = skin ? skin->image : nullptr;
  if (!skin || !underskin || !hole || !image || !image->pixels || !underskin->pixels || !hole->alpha) {
    qErrReport(QERR_WARNING, "qModel\\gmod_cookie", __LINE__,
               "cookie: texture=(0x%08x,0x%08x), underskin=(0x%08x), hole=(0x%08x,0x%08x)", address(skin),
               address(image), address(underskin), address(hole), address(hole ? hole->alpha : nullptr));
    return false;
  }
  const int w = image->width, h = image->height;
  if (w != underskin->width || h != underskin->height || hasPalette(image) || hasPalette(underskin) || w <= 0 ||
      h <= 0 || hole->width <= 0 || hole->height <= 0) {
    qErrReport(QERR_WARNING, "qModel\\gmod_cookie", __LINE__,
               "cookie: texture=(%s,%d x %d), underskin=(%d x %d), hole=(%d x %d)", skin->name, w, h, underskin->width,
               underskin->height, hole->width, hole->height);
    return false;
  }
  wrapStamp();
  int cx = qFtoiTrunc(gMod.writeTextures.stampU * static_cast<float>(w));
  int cy = qFtoiTrunc(gMod.writeTextures.stampV * static_cast<float>(h));
  const int hw = hole->width / 2, hh = hole->height / 2;
  if (cx > w - hw)
    cx = w - hw;
  else if (cx < hw)
    cx = hw;
  if (cy > h - hh)
    cy = h - hh;
  else if (cy < hh)
    cy = hh;
  const bool is565 = format565();
  const int lowest = is565 ? 3 : 7;
  // The mark covers 2 hw x 2 hh pixels, each reading the hole's alpha at its own place in the
  // hole's rows; the part outside the skin is cut.
  for (int my = 0; my < 2 * hh; ++my) {
    const int y = cy - hh + my;
    if (y < 0 || y >= h) continue;
    const uint8_t* alpha = hole->alpha + static_cast<size_t>(my) * hole->width;
    for (int mx = 0; mx < 2 * hw; ++mx) {
      const int x = cx - hw + mx;
      if (x < 0 || x >= w) continue;
      const int a = alpha[mx];
      uint16_t& d = image->pixels[static_cast<size_t>(y) * w + x];
      const uint16_t s = underskin->pixels[static_cast<size_t>(y) * w + x];
      if (a <= lowest) continue;
      if (a >= 252) {
        d = s;
        continue;
      }
      if (!is565) {
        d = blendChannels(d, s, a, false);
        continue;
      }
      int32_t r = (((s & 0xF800) - (d & 0xF800)) * a) >> 8;
      r &= ~0x7FF;
      int32_t g = (((s & 0x07E0) - (d & 0x07E0)) * a) >> 8;
      g &= ~0x1F;
      g = g < 0 ? (g | 0x20) : (g & ~0x20);
      const int32_t b = (((s & 0x001F) - (d & 0x001F)) * a) >> 8;
      d = static_cast<uint16_t>(d + r + g + b);
    }
  }
  return true;
}
