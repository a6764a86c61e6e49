// Hardware textures: the rules by which an image becomes a texture (size, powers of two,
// aspect ratio, square-only devices, palettes, the 16-bit layout), the staging copy that
// locks and refills write into, the managed copy the device draws from, and the device
// textures themselves, which are made only on the device's thread: a texture made on the
// mission loader's thread is loaded when the device's thread first draws with it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "qError.h"
#include "qImage.h"
#include "qVidD3DLocal.h"

namespace {

// The record carries its two copies as untyped pointers, so these casts rely on makeRecord having
// set them. The staging pointer turns null after releaseTextureSurface, so callers test the
// result.
D3DStaging* stagingOf(const VidTexture* t) { return t ? static_cast<D3DStaging*>(t->staging) : nullptr; }
D3DDeviceTexture* deviceOf(const VidTexture* t) {
  return t ? static_cast<D3DDeviceTexture*>(t->deviceSurface) : nullptr;
}

// A power of two has one bit set, so v & (v - 1) is 0: 64 & 63 is 0, while 96 & 95 is 64. A side
// of 1 is refused.
bool isPow2(int v) { return v >= 2 && (v & (v - 1)) == 0; }

// The largest power of two not above the square root of w x h.
int squareSide(int w, int h) {
  // The widening to double comes before the multiplication, so large sides cannot overflow int.
  // For 256 x 64 the root is 128 and the side 128; for 128 x 64 it is about 90.5 and the side 64.
  const double root = std::sqrt(static_cast<double>(w) * h);
  int side = 1;
  while (side * 2 <= root) side *= 2;
  return side;
}

}  // namespace

// Reads s.width x s.height pixels, so the image must have pixels and be at least that large.
// makeRecord takes the size from the image, and updateTexture refuses an image of another size.
void qVidD3DFillTexture(D3DStaging& s, const Image* image, int alphaMode) {
  const int w = s.width, h = s.height;
  s.texels.assign(static_cast<size_t>(w) * h, 0);
  // Counted in pixels, not bytes, and used for the alpha rows too; an image without a stride has
  // packed rows.
  const int stride = image->stride > 0 ? image->stride : image->width;
  uint32_t rm = 0, gm = 0, bm = 0;
  qVidGetChannelMasks(&rm, &gm, &bm);
  // A green mask of 0 counts as 5-6-5, which agrees with the format makeRecord picks for alphaMode
  // 0.
  const bool is565 = gm == 0x07E0 || gm == 0;
  for (int y = 0; y < h; ++y) {
    const uint16_t* src = image->pixels + static_cast<size_t>(y) * stride;
    const uint8_t* alpha = image->alpha ? image->alpha + static_cast<size_t>(y) * stride : nullptr;
    uint16_t* dst = s.texels.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      const uint16_t p = src[x];
      if (alphaMode == 0) {
        dst[x] = p;
        continue;
      }
      // The top bits of each channel of the screen pixel.
      const uint32_t r5 = is565 ? (p >> 11) & 31 : (p >> 10) & 31;
      // Green has 6 bits in 5-6-5, and the shift by 6 drops the lowest, so that all three channels
      // have 5 bits from here on.
      const uint32_t g5 = is565 ? (p >> 6) & 31 : (p >> 5) & 31;
      const uint32_t b5 = p & 31;
      if (s.format == PLGL_TEX_4444) {
        const uint32_t a = alpha ? alpha[x] : 255;
        // Pure red 0xF800 with alpha 128 gives 8 << 12 | 15 << 8, which is 0x8F00.
        dst[x] = static_cast<uint16_t>((a / 16) << 12 | (r5 >> 1) << 8 | (g5 >> 1) << 4 | (b5 >> 1));
      } else if (alpha) {
        // Alpha 127 gives bit 0 and alpha 128 gives bit 1.
        dst[x] = static_cast<uint16_t>(((alpha[x] >> 7) & 1) << 15 | r5 << 10 | g5 << 5 | b5);
      } else {
        // From a 5-6-5 screen, pure red 0xF800 becomes 0xFC00, and black stays 0 with its alpha
        // bit clear.
        dst[x] = static_cast<uint16_t>((p != 0 ? 1u : 0u) << 15 | r5 << 10 | g5 << 5 | b5);
      }
    }
  }
}

namespace {

// Makes no device call, so another thread may refill a texture. The lock keeps the device's thread
// from loading the texels while they are replaced, and the dirty mark makes that thread load them
// later.
void loadManaged(D3DDeviceTexture& d, const D3DStaging& s) {
  std::lock_guard<std::mutex> g(gD3D.lock);
  d.texels = s.texels;
  d.dirty = true;
}

// Makes or refreshes the device texture (device thread, lock held).
void serviceOne(D3DDeviceTexture& d) {
  // An existing id is kept, so a refill loads into the same device texture. The pitch passed on
  // the next line is in bytes, two per texel.
  if (d.id == 0) d.id = plGlCreateTexture(d.width, d.height, d.format);
  if (d.id && d.dirty && !d.texels.empty()) plGlLoadTexture(d.id, d.texels.data(), d.width * 2);
  d.dirty = false;
}

VidTexture* makeRecord(const char* name, Image* image, int alphaMode, int clampU, int clampV, bool isDefault);

// The format must take a string and two ints, in that order. The caller gets the shared default
// texture, which freeTexture leaves alone, so a refused texture can be drawn with and freed like
// another.
VidTexture* refuse(const char* format, const char* name, const Image* image) {
  Q_REPORT(QERR_WARNING, format, name ? name : "", image->width, image->height);
  return gD3D.defaultTexture;
}

}  // namespace

VidTexture* qVidCreateTexture(const char* name, Image* image, int alphaMode, int clampU, int clampV) {
  // Comes first because the refusals below return the default texture.
  d3dMakeDefaultTextures();
  if (!image || !image->pixels || image->width <= 0 || image->height <= 0) {
    Q_REPORT(QERR_WARNING, "Texture [%s] has no pixels.  Using default texture.", name ? name : "");
    return gD3D.defaultTexture;
  }
  const int w = image->width, h = image->height;
  uint32_t maxW = gVid.selectedDriver ? gVid.selectedDriver->hardwareDescription.maxTextureWidth : 256;
  uint32_t maxH = gVid.selectedDriver ? gVid.selectedDriver->hardwareDescription.maxTextureHeight : 256;
  // A limit reported by the open device replaces the driver's, for both sides.
  if (gD3D.caps.maxTextureSize > 0) maxW = maxH = static_cast<uint32_t>(gD3D.caps.maxTextureSize);
  if (static_cast<uint32_t>(w) > maxW || static_cast<uint32_t>(h) > maxH)
    return refuse("Texture [%s] dimensions [%d x %d] are too large.  Using default texture.", name, image);
  // The height is tested on its own only when it differs from the width.
  if (gD3D.caps.pow2Only && (!isPow2(w) || (h != w && !isPow2(h))))
    return refuse("Texture [%s] dimensions [%d x %d] are not power of 2.Using default texture.", name, image);
  // A ratio of 8 to 1 still passes: 256 x 32 is taken, 256 x 16 refused.
  if (w != h && (w > 8 * h || h > 8 * w))
    return refuse("Texture [%s] dimensions [%d x %d] have bad aspect ratio.Using default texture.", name, image);
  // Follows the ratio test, so a long strip is refused and not squeezed. 256 x 64 asks for a side
  // of 128; makeRecord then reads the size from the image, not from w and h.
  if (gD3D.caps.squareOnly && w != h) {
    if (qImgResampleSquare(image, squareSide(w, h)) != 0) return gD3D.defaultTexture;
  }
  if (image->paletteSize != 0 || image->palette)
    return refuse("Texture [%s] Palettes not supported  Using default texture.", name, image);
  return makeRecord(name, image, alphaMode, clampU, clampV, false);
}

namespace {

// Builds the record without a device call, so it can run on the loader's thread: the device id
// stays 0 until d3dSetTexture or d3dServiceTextures makes the texture. The record owns both
// copies, and destroy deletes them.
VidTexture* makeRecord(const char* name, Image* image, int alphaMode, int clampU, int clampV, bool isDefault) {
  const bool hasAlpha = image->alpha != nullptr;
  auto* s = new D3DStaging;
  s->width = image->width;
  s->height = image->height;
  int kind = 1;
  if (alphaMode == 0) {
    uint32_t gm = 0;
    qVidGetChannelMasks(nullptr, &gm, nullptr);
    s->format = gm == 0x03E0 ? PLGL_TEX_555 : PLGL_TEX_565;
  } else {
    s->format = hasAlpha && gD3D.tex4444 ? PLGL_TEX_4444 : PLGL_TEX_1555;
    // updateTexture reads the kind back: a value other than 1 refills with alpha. It follows the
    // image, not the layout, so an image with alpha has kind 4 even where the device lacks
    // 4-4-4-4.
    kind = hasAlpha ? 4 : 5;
  }
  qVidD3DFillTexture(*s, image, alphaMode);
  auto* d = new D3DDeviceTexture;
  d->width = s->width;
  d->height = s->height;
  d->format = s->format;
  d->texels = s->texels;
  auto* t = new VidTexture{};
  t->staging = s;
  t->deviceSurface = d;
  // Both fields point at one object; destroy deletes it once, through deviceSurface.
  t->deviceTexture = d;
  t->alphaKind = kind;
  t->addressU = clampU ? 3 : 1;
  t->addressV = clampV ? 3 : 1;
  {
    // The device copy joins the list only after it is filled, since the device's thread may walk
    // the list as soon as the lock is free.
    std::lock_guard<std::mutex> g(gD3D.lock);
    gD3D.live.push_back(d);
  }
  (void)name;
  (void)isDefault;
  return t;
}

// Hands out the staging texels themselves with a pitch in bytes, 128 for a width of 64. What is
// written there reaches the device copy through updateTexture with a null image.
int lockTexture(VidTexture* t, uint16_t** pixels, int* pitch) {
  D3DStaging* s = stagingOf(t);
  if (pixels) *pixels = s ? s->texels.data() : nullptr;
  if (pitch) *pitch = s ? s->width * 2 : 0;
  return s && !s->texels.empty() ? 1 : 0;
}

// Loads nothing; it only tells whether a staging copy exists.
int unlockTexture(VidTexture* t) { return stagingOf(t) ? 1 : 0; }

// The texture can still be drawn and made again on a new context, because the device copy has its
// own texels. Later locks return 0 and updates do nothing.
void releaseTextureSurface(VidTexture* t) {
  if (!t) return;
  delete stagingOf(t);
  t->staging = nullptr;
}

void updateTexture(VidTexture* t, Image* image) {
  D3DStaging* s = stagingOf(t);
  D3DDeviceTexture* d = deviceOf(t);
  if (!s || !d) return;
  // No image: the texels written under a lock are loaded as they are.
  if (!image) {
    loadManaged(*d, *s);
    return;
  }
  if (!image->pixels) return;
  // The fill reads by the staging size, so a smaller image would be read past its end.
  if (image->width != s->width || image->height != s->height) {
    Q_REPORT(QERR_WARNING, "Texture update of %d x %d from an image of %d x %d ignored", s->width, s->height,
             image->width, image->height);
    return;
  }
  // The texels keep the layout the texture was made with.
  qVidD3DFillTexture(*s, image, t->alphaKind != 1 ? 1 : 0);
  loadManaged(*d, *s);
}

void destroy(VidTexture* t) {
  if (!t) return;
  D3DDeviceTexture* d = deviceOf(t);
  if (d) {
    // The copy leaves the list before it is deleted, so d3dServiceTextures cannot reach freed
    // memory. Its id is queued because the device texture must be deleted on the device's thread.
    std::lock_guard<std::mutex> g(gD3D.lock);
    gD3D.live.erase(std::remove(gD3D.live.begin(), gD3D.live.end(), d), gD3D.live.end());
    if (d->id) gD3D.doomed.push_back(d->id);
  }
  // The cache compares addresses, and a new record could get the address of this one and pass for
  // already set.
  if (gD3D.texture == t) {
    gD3D.texture = nullptr;
    gD3D.textureCached = false;
  }
  delete stagingOf(t);
  delete d;
  delete t;
}

// The defaults are shared by the refused textures, so they go only through
// qVidD3DFreeDefaultTextures.
void freeTexture(VidTexture* t) {
  if (!t || t == gD3D.defaultTexture || t == gD3D.defaultClear) return;
  destroy(t);
}

void unused10() {}

}  // namespace

void d3dSetTexture(const VidTexture* t) {
  if (t) {
    D3DDeviceTexture* d = deviceOf(t);
    if (d) {
      std::lock_guard<std::mutex> g(gD3D.lock);
      // Here a texture made or changed on another thread gets loaded, at its first use in drawing.
      if (d->id == 0 || d->dirty) {
        serviceOne(*d);
        // A texture loaded again must be bound again.
        gD3D.textureCached = false;
      }
    }
    d3dState(PLGL_ADDRESS_U, static_cast<uint32_t>(t->addressU));
    d3dState(PLGL_ADDRESS_V, static_cast<uint32_t>(t->addressV));
  }
  if (gD3D.textureCached && gD3D.texture == t) return;
  gD3D.texture = t;
  gD3D.textureCached = true;
  const D3DDeviceTexture* d = deviceOf(t);
  plGlSetTexture(d ? d->id : 0);
}

void d3dServiceTextures() {
  if (!gD3D.deviceOpen || !plGlOnDeviceThread()) return;
  std::lock_guard<std::mutex> g(gD3D.lock);
  for (uint32_t id : gD3D.doomed) plGlDeleteTexture(id);
  gD3D.doomed.clear();
  for (D3DDeviceTexture* d : gD3D.live)
    if (d->id == 0 || d->dirty) serviceOne(*d);
  // The bound texture may have been deleted or loaded again above, so the next d3dSetTexture must
  // send it.
  gD3D.textureCached = false;
}

void d3dForgetDeviceTextures() {
  std::lock_guard<std::mutex> g(gD3D.lock);
  for (D3DDeviceTexture* d : gD3D.live) {
    d->id = 0;
    d->dirty = true;
  }
  // The queued ids belonged to the lost context; on a new one they could name other textures.
  gD3D.doomed.clear();
  gD3D.texture = nullptr;
  gD3D.textureCached = false;
}

void d3dMakeDefaultTextures() {
  if (!gD3D.defaultTexture) {
    // An opaque test pattern of red and green squares.
    Image* image = qImgGetDefaultImage();
    gD3D.defaultTexture = makeRecord("default", image, 0, 0, 0, true);
  }
  if (!gD3D.defaultClear) {
    // Every texel transparent: a 1-5-5-5 texture of black.
    uint16_t black[4] = {0, 0, 0, 0};
    // The image and its pixels may live on the stack, since makeRecord copies the texels.
    Image image{};
    image.width = image.height = 2;
    image.stride = 2;
    image.pixelCount = 4;
    image.pixels = black;
    // Alpha mode 1 without an alpha buffer gives black pixels an alpha bit of 0.
    gD3D.defaultClear = makeRecord("defaultClear", &image, 1, 0, 0, true);
  }
}

void qVidD3DFreeDefaultTextures() {
  destroy(gD3D.defaultTexture);
  destroy(gD3D.defaultClear);
  // Cleared so that d3dMakeDefaultTextures makes them again and no freed record is returned.
  gD3D.defaultTexture = gD3D.defaultClear = nullptr;
}

VidTexture* qVidDefault() { return gD3D.defaultTexture; }
VidTexture* qVidDefaultClear() { return gD3D.defaultClear; }

void d3dInstallTextureSlots(VidDriverTable* t) {
  t->CreateTexture = qVidCreateTexture;
  t->LockTexture = lockTexture;
  t->UnlockTexture = unlockTexture;
  t->ReleaseTextureSurface = releaseTextureSurface;
  t->UpdateTexture = updateTexture;
  t->FreeTexture = freeTexture;
  t->Unused10 = unused10;
}
