// The common part of the video layer: the device list, surfaces in heap memory, blits and
// fills, flips, and the hand-over of the visible surface to the backend.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "core/plCore.h"
#include "video/plVideo.h"
#include "video/plVideoDriver.h"

struct plVidDevice {
  size_t index = 0;  // into the device list
  plWindow window = nullptr;
  bool exclusive = false;
  bool fullScreen = false;
  bool modeSet = false;
};

struct plVidSurface {
  unsigned caps = 0;
  int width = 0, height = 0, pitch = 0;
  std::unique_ptr<uint16_t[]> own;  // null for a surface over the caller's memory
  uint16_t* pixels = nullptr;
  plVidPixelFormat format;
  int locks = 0;
  int pageLocks = 0;
  bool keyed = false;
  uint16_t keyLow = 0, keyHigh = 0;
  plVidSurface* backBuffer = nullptr;  // owned by a flipping primary
  bool isBackBuffer = false;
};

namespace {

// Fills n 16-bit pixels at memory speed: a byte fill when both bytes match, else a fill of
// 32-bit pixel pairs, which the C library stores as wide as the processor allows.
void fill16(uint16_t* p, size_t n, uint16_t v) {
  if ((v & 0xFF) == (v >> 8)) {
    std::memset(p, v & 0xFF, n * 2);
    return;
  }
  if (n > 0 && (reinterpret_cast<uintptr_t>(p) & 3)) {
    *p++ = v;
    --n;
  }
  static_assert(sizeof(wchar_t) == 4, "pixel pairs are filled as 4-byte wide characters");
  const uint32_t pair = 0x00010001u * v;
  std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(pair), n / 2);
  if (n & 1) p[n - 1] = v;
}

// Fills the rectangle of a surface's rows; rows that lie end to end are filled as one run.
void fillRect16(void* pixels, int pitch, const plRect& r, uint16_t v) {
  const size_t width = static_cast<size_t>(r.right - r.left);
  auto* base =
      reinterpret_cast<uint8_t*>(pixels) + static_cast<size_t>(r.top) * pitch + static_cast<size_t>(r.left) * 2;
  if (static_cast<size_t>(pitch) == width * 2) {
    fill16(reinterpret_cast<uint16_t*>(base), width * static_cast<size_t>(r.bottom - r.top), v);
    return;
  }
  for (int y = r.top; y < r.bottom; ++y, base += pitch) fill16(reinterpret_cast<uint16_t*>(base), width, v);
}

// Copies height rows of width pixels; one copy when both sides' rows lie end to end.
void copyRows16(void* dst, int dstPitch, const void* src, int srcPitch, int width, int height) {
  const size_t row = static_cast<size_t>(width) * 2;
  if (static_cast<size_t>(dstPitch) == row && static_cast<size_t>(srcPitch) == row) {
    std::memcpy(dst, src, row * static_cast<size_t>(height));
    return;
  }
  for (int y = 0; y < height; ++y)
    std::memcpy(reinterpret_cast<uint8_t*>(dst) + static_cast<size_t>(y) * dstPitch,
                reinterpret_cast<const uint8_t*>(src) + static_cast<size_t>(y) * srcPitch, row);
}

constexpr uint32_t kMiB = 1024 * 1024;

std::vector<plVidFakeDevice> builtInDevices() {
  plVidFakeDevice d;
  d.primary = true;
  d.name = "display";
  d.description = "Korv3 Display";
  d.nonLocalMemory = false;
  // One pool for the display and the textures: 64 MiB keeps every 16-bit mode up to
  // 1600 x 1200 (which needs 24 x 1600 x 1200 bytes by the engine's rule).
  d.totalVideoMemory = d.freeVideoMemory = 64 * kMiB;
  d.totalTextureMemory = d.freeTextureMemory = 64 * kMiB;
  plVidFakeDriver drv;
  for (int i = 0; i < 16; ++i) drv.guid.bytes[i] = static_cast<uint8_t>(0x40 + i);
  drv.name = "Korv3 HAL";
  drv.description = "Korv3 Hardware Rasteriser";
  drv.hardware.flags = 0x7FF;
  drv.hardware.colorModel = PLV_COLORMODEL_RGB;
  drv.hardware.depthBits = PLV_DEPTH_16 | PLV_DEPTH_24;
  drv.hardware.srcBlendCaps = PLV_BLEND_ZERO | PLV_BLEND_ONE | PLV_BLEND_SRCALPHA | PLV_BLEND_INVSRCALPHA;
  drv.hardware.destBlendCaps = PLV_BLEND_ZERO | PLV_BLEND_ONE | PLV_BLEND_SRCCOLOR | PLV_BLEND_INVSRCALPHA;
  drv.hardware.textureAddressCaps = PLV_TADDRESS_WRAP | PLV_TADDRESS_CLAMP;
  drv.hardware.maxTextureWidth = drv.hardware.maxTextureHeight = 1024;
  d.drivers.push_back(drv);
  d.modes = {{320, 200, 8},   {320, 200, 16},   {320, 240, 16},  {640, 400, 16}, {640, 480, 8},
             {640, 480, 16},  {640, 480, 32},   {800, 600, 16},  {800, 600, 32}, {1024, 768, 16},
             {1152, 864, 16}, {1280, 1024, 16}, {1600, 1200, 16}};
  std::vector<plVidFakeDevice> list = {d};
  // KORV3_VIDEO_DEVICES=2: a machine with a second display card like the first (the same 3-D
  // device draws for both), where the game asks which one to use.
  const char* wanted = std::getenv("KORV3_VIDEO_DEVICES");
  if (wanted && std::atoi(wanted) >= 2) {
    plVidFakeDevice second = d;
    second.primary = false;
    second.guid.bytes[0] = 2;
    second.name = "display2";
    second.description = "Korv3 Display (second card)";
    second.drivers[0].guid.bytes[15] = 0x60;
    list.push_back(second);
  }
  return list;
}

struct Fault {
  int result = PLV_OK;
  int count = 0;
};

struct VideoState {
  std::vector<plVidFakeDevice> devices = builtInDevices();
  plVidPixelFormat requested;
  const plVideoDriver* driver = nullptr;
  plVidDisplayState display;
  plVidFrame frame;
  std::vector<uint16_t> underlay;  // the frame without the overlay (re-presented with a new one)
  plVidOverlayFn overlay = nullptr;
  void* overlayCtx = nullptr;
  // The primary surface whose last presented picture the frame record has yet to take: the
  // copy is made when the record is read or before the surface is locked or released, so a
  // frame nobody reads costs no copy (with an overlay the copy is made at once: the overlay
  // draws over it).
  plVidSurface* pending = nullptr;
  uint64_t presented = 0;
  double presentSeconds = 0.0;  // in the backend's present
  plVidPartsFn blitRunner = nullptr;
  int liveSurfaces = 0;
  Fault faults[PLV_OP_COUNT];
};

VideoState& vs() {
  static VideoState s;
  return s;
}

// A pending injected failure of the operation, or PLV_OK.
int takeFault(plVidOp op) {
  Fault& f = vs().faults[op];
  if (f.count <= 0) return PLV_OK;
  --f.count;
  return f.result;
}

const plVideoDriver* driver() {
  VideoState& s = vs();
  if (!s.driver) {
    const plVideoDriver* sdl = plVideoSdlDriver();
    s.driver = (sdl && std::strcmp(plCoreBackendName(), "sdl") == 0) ? sdl : plVideoHeadlessDriver();
  }
  return s.driver;
}

// Rows of 16-bit pixels, padded so that the pitch is never just 2 x width.
int pitchFor(int width) { return ((width * 2 + 31) & ~31) + 32; }

bool resolveRect(const plVidSurface* s, const plRect* r, plRect* out) {
  if (!r) {
    *out = {0, 0, s->width, s->height};
    return s->width > 0 && s->height > 0;
  }
  if (r->left < 0 || r->top < 0 || r->right > s->width || r->bottom > s->height) return false;
  if (r->right <= r->left || r->bottom <= r->top) return false;
  *out = *r;
  return true;
}

void presentWithOverlay();

// Hands a picture to the backend, timing it.
void backendPresent(const uint16_t* pixels, int width, int height, int pitch, const plVidPixelFormat& format) {
  VideoState& st = vs();
  ++st.presented;
  const auto start = std::chrono::steady_clock::now();
  driver()->present(pixels, width, height, pitch, format);
  st.presentSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Waits until the backend no longer reads the pixels it was last given: they are about to be
// written or freed.
void finishReading() { driver()->finish(); }

// Waits as finishReading before a surface is written or freed that may be the one shown.
void beforeWriting(const plVidSurface* s) {
  if (s && (s->caps & PLV_CAPS_PRIMARY)) finishReading();
}

// Copies the pending surface's picture into the frame record.
void keepPendingFrame() {
  VideoState& st = vs();
  plVidSurface* s = st.pending;
  if (!s) return;
  finishReading();
  st.pending = nullptr;
  st.frame.width = s->width;
  st.frame.height = s->height;
  st.frame.format = s->format;
  st.frame.pixels.resize(static_cast<size_t>(s->width) * s->height);
  copyRows16(st.frame.pixels.data(), s->width * 2, s->pixels, s->pitch, s->width, s->height);
}

// The primary surface changed: hand its picture to the backend and keep it.
void presentIfPrimary(plVidSurface* s) {
  if (!s || !(s->caps & PLV_CAPS_PRIMARY) || s->isBackBuffer) return;
  VideoState& st = vs();
  st.pending = s;  // its pixels change next through a lock or an operation that presents
  if (!st.overlay) {
    st.underlay.clear();  // the kept frame is the picture itself
    backendPresent(s->pixels, s->width, s->height, s->pitch, s->format);
    return;
  }
  keepPendingFrame();
  st.underlay = st.frame.pixels;
  presentWithOverlay();
}

// The kept frame with the overlay drawn over a copy of it.
void presentWithOverlay() {
  VideoState& st = vs();
  finishReading();
  st.frame.pixels = st.underlay;
  if (st.overlay)
    st.overlay(st.frame.pixels.data(), st.frame.width, st.frame.height, st.frame.width * 2, st.frame.format,
               st.overlayCtx);
  backendPresent(st.frame.pixels.data(), st.frame.width, st.frame.height, st.frame.width * 2, st.frame.format);
}

plVidSurface* newSurface(int width, int height, unsigned caps) {
  auto* s = new plVidSurface;
  s->caps = caps;
  s->width = width;
  s->height = height;
  s->pitch = pitchFor(width);
  s->own.reset(new uint16_t[static_cast<size_t>(s->pitch / 2) * height]());
  s->pixels = s->own.get();
  s->format = vs().requested;
  ++vs().liveSurfaces;
  return s;
}

// The rows of one blit: destination rows [first, end) from their source rows.
struct BlitRows {
  const uint8_t* srcBase;
  int srcPitch;
  const plVidSurface* src;
  plVidSurface* dst;
  plRect d, s;
  int dw, dh, sh;
  bool sameWidth, keyed;
  const int* cols;  // the source column of each destination column (not the same width)
  int parts = 1;

  void copy(int first, int end) const {
    for (int y = first; y < end; ++y) {
      const int sy = s.top + static_cast<int>(static_cast<int64_t>(y) * sh / dh);
      const auto* srow = reinterpret_cast<const uint16_t*>(srcBase + static_cast<size_t>(sy) * srcPitch);
      auto* drow = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(dst->pixels) +
                                               static_cast<size_t>(d.top + y) * dst->pitch) +
                   d.left;
      if (sameWidth && !keyed) {
        std::memcpy(drow, srow + s.left, static_cast<size_t>(dw) * 2);
        continue;
      }
      for (int x = 0; x < dw; ++x) {
        const uint16_t p = sameWidth ? srow[s.left + x] : srow[cols[x]];
        if (keyed && p >= src->keyLow && p <= src->keyHigh) continue;
        drow[x] = p;
      }
    }
  }
  // Part k of parts: an even share of the rows.
  static void part(void* context, int k) {
    const auto* r = static_cast<const BlitRows*>(context);
    r->copy(static_cast<int>(static_cast<int64_t>(r->dh) * k / r->parts),
            static_cast<int>(static_cast<int64_t>(r->dh) * (k + 1) / r->parts));
  }
};

}  // namespace

// ---- results ------------------------------------------------------------------------------

const char* plVidResultName(int code) {
  switch (code) {
    case PLV_OK: return "PLV_OK";
    case PLVERR_GENERIC: return "PLVERR_GENERIC";
    case PLVERR_INVALIDPARAMS: return "PLVERR_INVALIDPARAMS";
    case PLVERR_INVALIDRECT: return "PLVERR_INVALIDRECT";
    case PLVERR_OUTOFMEMORY: return "PLVERR_OUTOFMEMORY";
    case PLVERR_OUTOFVIDEOMEMORY: return "PLVERR_OUTOFVIDEOMEMORY";
    case PLVERR_SURFACELOST: return "PLVERR_SURFACELOST";
    case PLVERR_SURFACEBUSY: return "PLVERR_SURFACEBUSY";
    case PLVERR_NOTLOCKED: return "PLVERR_NOTLOCKED";
    case PLVERR_NOTPAGELOCKED: return "PLVERR_NOTPAGELOCKED";
    case PLVERR_WASSTILLDRAWING: return "PLVERR_WASSTILLDRAWING";
    case PLVERR_NOEXCLUSIVEMODE: return "PLVERR_NOEXCLUSIVEMODE";
    case PLVERR_UNSUPPORTEDMODE: return "PLVERR_UNSUPPORTEDMODE";
    case PLVERR_NOTFLIPPABLE: return "PLVERR_NOTFLIPPABLE";
    case PLVERR_NODEVICE: return "PLVERR_NODEVICE";
    case PLVERR_NOZBUFFER: return "PLVERR_NOZBUFFER";
    case PLVERR_NOTFOUND: return "PLVERR_NOTFOUND";
    default: return nullptr;
  }
}

// ---- devices ------------------------------------------------------------------------------

void plVidSetDeviceList(const std::vector<plVidFakeDevice>& devices) { vs().devices = devices; }
void plVidResetDeviceList() { vs().devices = builtInDevices(); }

int plVidEnumerateDevices(plVidEnumDeviceFn fn, void* ctx) {
  if (!fn) return PLVERR_INVALIDPARAMS;
  // A copy: a callback may change nothing of what is being listed.
  const std::vector<plVidFakeDevice> devices = vs().devices;
  for (const plVidFakeDevice& d : devices)
    if (!fn(d.primary ? nullptr : &d.guid, d.description, d.name, ctx)) break;
  return PLV_OK;
}

int plVidCreate(const plVidGuid* guid, plVidDevice** out) {
  if (!out) return PLVERR_INVALIDPARAMS;
  *out = nullptr;
  if (int f = takeFault(PLV_OP_CREATE)) return f;
  const auto& devs = vs().devices;
  size_t found = devs.size();
  for (size_t i = 0; i < devs.size(); ++i) {
    bool match = guid ? (!devs[i].primary && std::memcmp(devs[i].guid.bytes, guid->bytes, 16) == 0) : devs[i].primary;
    if (match) {
      found = i;
      break;
    }
  }
  // The primary display always exists, even when the list has no such device.
  if (found == devs.size() && guid) return PLVERR_NODEVICE;
  if (found < devs.size() && devs[found].createFails) return PLVERR_GENERIC;
  *out = new plVidDevice;
  (*out)->index = found;
  return PLV_OK;
}

void plVidRelease(plVidDevice* dev) {
  if (!dev) return;
  if (dev->modeSet) plVidRestoreDisplayMode(dev);
  delete dev;
}

static const plVidFakeDevice* deviceOf(plVidDevice* dev) {
  if (!dev || dev->index >= vs().devices.size()) return nullptr;
  return &vs().devices[dev->index];
}

bool plVidHasNonLocalMemory(plVidDevice* dev) {
  const plVidFakeDevice* d = deviceOf(dev);
  return d && d->nonLocalMemory;
}

int plVidGetAvailableMem(plVidDevice* dev, unsigned kinds, uint32_t* total, uint32_t* free) {
  if (!dev || !total || !free) return PLVERR_INVALIDPARAMS;
  const plVidFakeDevice* d = deviceOf(dev);
  if (!d) return PLVERR_NODEVICE;
  if (kinds & PLV_MEM_TEXTURE) {
    *total = d->totalTextureMemory;
    *free = d->freeTextureMemory;
  } else if (kinds & PLV_MEM_VIDEO) {
    *total = d->totalVideoMemory;
    *free = d->freeVideoMemory;
  } else {
    return PLVERR_INVALIDPARAMS;
  }
  return PLV_OK;
}

int plVidEnumerate3DDrivers(plVidDevice* dev, plVidEnumDriverFn fn, void* ctx) {
  if (!dev || !fn) return PLVERR_INVALIDPARAMS;
  const plVidFakeDevice* d = deviceOf(dev);
  if (!d) return PLV_OK;
  const std::vector<plVidFakeDriver> drivers = d->drivers;
  for (const plVidFakeDriver& drv : drivers)
    if (!fn(&drv.guid, drv.description, drv.name, &drv.hardware, ctx)) break;
  return PLV_OK;
}

int plVidEnumerateModes(plVidDevice* dev, plVidEnumModeFn fn, void* ctx) {
  if (!dev || !fn) return PLVERR_INVALIDPARAMS;
  const plVidFakeDevice* d = deviceOf(dev);
  if (!d) return PLV_OK;
  const std::vector<plVidFakeMode> modes = d->modes;
  for (const plVidFakeMode& m : modes)
    if (!fn(m.width, m.height, m.bitsPerPixel, ctx)) break;
  return PLV_OK;
}

// ---- the display ---------------------------------------------------------------------------

int plVidSetCooperativeLevel(plVidDevice* dev, plWindow window, bool fullScreen) {
  if (!dev) return PLVERR_INVALIDPARAMS;
  dev->window = window;
  dev->exclusive = true;
  dev->fullScreen = fullScreen;
  return PLV_OK;
}

int plVidSetDisplayMode(plVidDevice* dev, int width, int height, int bitsPerPixel) {
  if (!dev) return PLVERR_INVALIDPARAMS;
  if (int f = takeFault(PLV_OP_SETMODE)) return f;
  if (!dev->exclusive) return PLVERR_NOEXCLUSIVEMODE;
  const plVidFakeDevice* d = deviceOf(dev);
  bool listed = !d;  // the primary display without a list entry shows any mode
  if (d)
    for (const plVidFakeMode& m : d->modes)
      if (m.width == width && m.height == height && m.bitsPerPixel == bitsPerPixel) listed = true;
  if (!listed) return PLVERR_UNSUPPORTEDMODE;
  if (!driver()->setMode(dev->window, width, height, dev->fullScreen)) return PLVERR_UNSUPPORTEDMODE;
  dev->modeSet = true;
  vs().display = {true, dev->fullScreen, width, height, bitsPerPixel};
  return PLV_OK;
}

int plVidRestoreDisplayMode(plVidDevice* dev) {
  if (!dev) return PLVERR_INVALIDPARAMS;
  if (dev->modeSet) {
    driver()->restoreMode();
    dev->modeSet = false;
    vs().display = {};
  }
  return PLV_OK;
}

int plVidFlipToGDI(plVidDevice* dev) { return dev ? PLV_OK : PLVERR_INVALIDPARAMS; }

void plVidRequestPixelFormat(const plVidPixelFormat& fmt) { vs().requested = fmt; }
plVidPixelFormat plVidRequestedPixelFormat() { return vs().requested; }

// ---- surfaces ------------------------------------------------------------------------------

int plVidCreateSurface(plVidDevice* dev, const plVidSurfaceDesc& desc, plVidSurface** out) {
  if (!dev || !out) return PLVERR_INVALIDPARAMS;
  *out = nullptr;
  if (int f = takeFault(PLV_OP_CREATESURFACE)) return f;
  int w = desc.width, h = desc.height;
  if (desc.caps & PLV_CAPS_PRIMARY) {
    const plVidDisplayState& d = vs().display;
    if (!d.modeSet) return PLVERR_NOEXCLUSIVEMODE;
    w = d.width;
    h = d.height;
  }
  if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return PLVERR_INVALIDPARAMS;
  if ((desc.caps & PLV_CAPS_FLIP) && desc.backBuffers != 1) return PLVERR_INVALIDPARAMS;
  plVidSurface* s = newSurface(w, h, desc.caps);
  if (desc.caps & PLV_CAPS_FLIP) {
    s->backBuffer = newSurface(w, h, desc.caps & ~PLV_CAPS_FLIP);
    s->backBuffer->isBackBuffer = true;
  }
  *out = s;
  return PLV_OK;
}

int plVidCreateSurfaceOver(plVidDevice* dev, int width, int height, uint16_t* pixels, int pitch, plVidSurface** out) {
  if (!out) return PLVERR_INVALIDPARAMS;
  *out = nullptr;
  if (!dev || !pixels || width <= 0 || height <= 0 || pitch < width * 2) return PLVERR_INVALIDPARAMS;
  if (int f = takeFault(PLV_OP_CREATESURFACE)) return f;
  auto* s = new plVidSurface;
  s->caps = PLV_CAPS_OFFSCREEN;
  s->width = width;
  s->height = height;
  s->pitch = pitch;
  s->pixels = pixels;
  s->format = vs().requested;
  ++vs().liveSurfaces;
  *out = s;
  return PLV_OK;
}

int plVidGetBackBuffer(plVidSurface* primary, plVidSurface** out) {
  if (!primary || !out) return PLVERR_INVALIDPARAMS;
  *out = primary->backBuffer;
  return primary->backBuffer ? PLV_OK : PLVERR_NOTFOUND;
}

void plVidReleaseSurface(plVidSurface* s) {
  if (!s || s->isBackBuffer) return;
  if (vs().pending == s) keepPendingFrame();
  beforeWriting(s);
  if (s->backBuffer) {
    delete s->backBuffer;
    --vs().liveSurfaces;
  }
  delete s;
  --vs().liveSurfaces;
}

int plVidLock(plVidSurface* s, plVidLockInfo* out) {
  if (!s || !out) return PLVERR_INVALIDPARAMS;
  if (int f = takeFault(PLV_OP_LOCK)) return f;
  if (vs().pending == s) keepPendingFrame();  // the caller may write before it presents again
  beforeWriting(s);
  ++s->locks;
  out->pixels = s->pixels;
  out->width = s->width;
  out->height = s->height;
  out->pitch = s->pitch;
  out->format = s->format;
  return PLV_OK;
}

int plVidUnlock(plVidSurface* s) {
  if (!s) return PLVERR_INVALIDPARAMS;
  if (int f = takeFault(PLV_OP_UNLOCK)) return f;
  if (s->locks <= 0) return PLVERR_NOTLOCKED;
  if (--s->locks == 0) presentIfPrimary(s);
  return PLV_OK;
}

bool plVidIsLost(plVidSurface*) { return false; }

int plVidRestore(plVidSurface* s) {
  if (!s) return PLVERR_INVALIDPARAMS;
  return takeFault(PLV_OP_RESTORE);
}

int plVidPageLock(plVidSurface* s) {
  if (!s) return PLVERR_INVALIDPARAMS;
  if (int f = takeFault(PLV_OP_PAGELOCK)) return f;
  ++s->pageLocks;
  return PLV_OK;
}

int plVidPageUnlock(plVidSurface* s) {
  if (!s) return PLVERR_INVALIDPARAMS;
  if (int f = takeFault(PLV_OP_PAGEUNLOCK)) return f;
  if (s->pageLocks <= 0) return PLVERR_NOTPAGELOCKED;
  --s->pageLocks;
  return PLV_OK;
}

int plVidGetPixelFormat(plVidSurface* s, plVidPixelFormat* out) {
  if (!s || !out) return PLVERR_INVALIDPARAMS;
  *out = s->format;
  return PLV_OK;
}

int plVidSetColorKey(plVidSurface* s, uint16_t low, uint16_t high) {
  if (!s) return PLVERR_INVALIDPARAMS;
  s->keyed = true;
  s->keyLow = low;
  s->keyHigh = high;
  return PLV_OK;
}

int plVidBlt(plVidSurface* dst, const plRect* dstRect, plVidSurface* src, const plRect* srcRect, unsigned flags) {
  if (!dst || !src) return PLVERR_INVALIDPARAMS;
  if (int f = takeFault(PLV_OP_BLT)) return f;
  if (dst->locks > 0 || src->locks > 0) return PLVERR_SURFACEBUSY;
  plRect d, s;
  if (!resolveRect(dst, dstRect, &d) || !resolveRect(src, srcRect, &s)) return PLVERR_INVALIDRECT;
  beforeWriting(dst);
  const int dw = d.right - d.left, dh = d.bottom - d.top;
  const int sw = s.right - s.left, sh = s.bottom - s.top;
  const bool keyed = (flags & PLV_BLT_KEYSRC) && src->keyed;
  // A blit within one surface reads from a copy of what was there before.
  std::vector<uint16_t> copy;
  const uint8_t* srcBase = reinterpret_cast<const uint8_t*>(src->pixels);
  int srcPitch = src->pitch;
  if (src == dst) {
    copy.resize(static_cast<size_t>(src->pitch / 2) * src->height);
    std::memcpy(copy.data(), src->pixels, copy.size() * 2);
    srcBase = reinterpret_cast<const uint8_t*>(copy.data());
  }
  // The source column of each destination column, worked out once per blit.
  const bool sameWidth = sw == dw;
  std::vector<int> cols;
  if (!sameWidth) {
    cols.resize(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x) cols[x] = s.left + static_cast<int>(static_cast<int64_t>(x) * sw / dw);
  }
  // Each destination row is written from its source row alone: the rows can go in parts on
  // several threads, each part some 128 KiB or more.
  constexpr size_t kPartBytes = 128 * 1024;
  const size_t height = static_cast<size_t>(std::max(dh, 0));
  const size_t bytes = static_cast<size_t>(std::max(dw, 0)) * height * 2;
  const int parts = static_cast<int>(std::min({bytes / kPartBytes, size_t{16}, height}));
  BlitRows rows{srcBase, srcPitch, src, dst, d, s, dw, dh, sh, sameWidth, keyed, cols.data(), parts};
  const plVidPartsFn run = vs().blitRunner;
  if (!(run && parts > 1 && run(BlitRows::part, &rows, parts))) rows.copy(0, dh);
  presentIfPrimary(dst);
  return PLV_OK;
}

void plVidSetBlitRunner(plVidPartsFn run) { vs().blitRunner = run; }

int plVidColorFill(plVidSurface* dst, const plRect* rect, uint16_t color) {
  if (!dst) return PLVERR_INVALIDPARAMS;
  if (int f = takeFault(PLV_OP_COLORFILL)) return f;
  if (dst->locks > 0) return PLVERR_SURFACEBUSY;
  plRect r;
  if (!resolveRect(dst, rect, &r)) return PLVERR_INVALIDRECT;
  beforeWriting(dst);
  fillRect16(dst->pixels, dst->pitch, r, color);
  presentIfPrimary(dst);
  return PLV_OK;
}

int plVidDepthFill(plVidSurface* zbuffer, const plRect* rect, uint16_t depth) {
  if (!zbuffer) return PLVERR_INVALIDPARAMS;
  if (!(zbuffer->caps & PLV_CAPS_ZBUFFER)) return PLVERR_NOZBUFFER;
  if (zbuffer->locks > 0) return PLVERR_SURFACEBUSY;
  plRect r;
  if (!resolveRect(zbuffer, rect, &r)) return PLVERR_INVALIDRECT;
  fillRect16(zbuffer->pixels, zbuffer->pitch, r, depth);
  return PLV_OK;
}

int plVidFlip(plVidSurface* primary, unsigned) {
  if (!primary) return PLVERR_INVALIDPARAMS;
  if (int f = takeFault(PLV_OP_FLIP)) return f;
  plVidSurface* back = primary->backBuffer;
  if (!back) return PLVERR_NOTFLIPPABLE;
  if (primary->locks > 0 || back->locks > 0) return PLVERR_SURFACEBUSY;
  beforeWriting(primary);
  copyRows16(primary->pixels, primary->pitch, back->pixels, back->pitch, primary->width, primary->height);
  presentIfPrimary(primary);
  return PLV_OK;
}

int plVidGetBltStatus(plVidSurface* s) { return s ? PLV_OK : PLVERR_INVALIDPARAMS; }
int plVidGetFlipStatus(plVidSurface* s) { return s ? PLV_OK : PLVERR_INVALIDPARAMS; }

// ---- backend and test hooks -----------------------------------------------------------------

const char* plVidBackendName() { return driver()->name; }
const plVidFrame& plVidLastFrame() {
  keepPendingFrame();
  return vs().frame;
}

void plVidSetPresentOverlay(plVidOverlayFn fn, void* ctx) {
  vs().overlay = fn;
  vs().overlayCtx = ctx;
}

bool plVidRepresent() {
  keepPendingFrame();
  VideoState& st = vs();
  if (st.frame.width <= 0 || st.frame.height <= 0) return false;
  if (st.underlay.empty()) st.underlay = st.frame.pixels;
  presentWithOverlay();
  return true;
}
bool plVidPresentBlank(plWindow window, int width, int height) {
  keepPendingFrame();
  VideoState& st = vs();
  if (st.frame.width > 0 || width <= 0 || height <= 0) return false;
  // The window shows pictures once the backend has it; the game's own mode comes later.
  if (window && !st.display.modeSet && !driver()->setMode(window, width, height, true)) return false;
  finishReading();
  st.frame.width = width;
  st.frame.height = height;
  st.frame.format = st.requested;
  st.frame.pixels.assign(static_cast<size_t>(width) * height, 0);
  st.underlay = st.frame.pixels;
  presentWithOverlay();
  return true;
}
uint64_t plVidPresentCount() { return vs().presented; }
double plVidPresentSeconds() { return vs().presentSeconds; }
void plVidResetPresented() {
  finishReading();
  vs().presented = 0;
  vs().pending = nullptr;
  vs().frame = {};
}
plVidDisplayState plVidCurrentDisplay() { return vs().display; }
int plVidLiveSurfaceCount() { return vs().liveSurfaces; }

void plVidInjectFault(plVidOp op, int result, int count) {
  if (op < 0 || op >= PLV_OP_COUNT) return;
  vs().faults[op] = {result, count};
}
void plVidClearFaults() {
  for (Fault& f : vs().faults) f = {};
}

// ---- the save dialog -----------------------------------------------------------------------
// A test's answer (plVidSetSaveDialogAnswer) comes first; otherwise the file dialog of
// platform/core asks: the game's own dialog once it installed one, else it is cancelled.

namespace {
bool gHasAnswer = false;
std::string gAnswer;
}  // namespace

bool plVidSaveFileDialog(plWindow, const char* title, const char* filterName, const char* filterPattern,
                         const char* defaultExt, char* buf, size_t size) {
  if (!buf || size == 0) return false;
  std::string path;
  if (gHasAnswer) {
    gHasAnswer = false;
    path = gAnswer;
    // As the desktop's dialog does: a name without an extension gets the default one.
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (defaultExt && *defaultExt && (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
      path += defaultExt;
  } else {
    // The game's own file dialog asks (the player's data folder first).
    plFileDialogRequest request;
    request.title = title ? title : "Save";
    request.filterName = filterName;
    request.filterPattern = filterPattern;
    request.defaultExt = defaultExt;
    if (!plFileDialogSave(request, &path)) return false;
  }
  if (path.size() + 1 > size) return false;
  std::memcpy(buf, path.c_str(), path.size() + 1);
  return true;
}

void plVidSetSaveDialogAnswer(const char* path) {
  gHasAnswer = path != nullptr;
  gAnswer = path ? path : "";
}

namespace {
bool gPresentWithoutGL = false;
}  // namespace

void plVidSetPresentWithoutGL(bool on) { gPresentWithoutGL = on; }
bool plVidPresentsWithoutGL() { return gPresentWithoutGL; }
