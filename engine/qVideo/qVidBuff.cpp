// Surface descriptors, locking, clearing, presentation, hold and double buffering, image
// surfaces and blits, the text scratch bitmap and the report of layer errors.
#include <algorithm>
#include <cstring>
#include <utility>

#include "gl/plGl.h"
#include "qError.h"
#include "qImage.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qVidState.h"

int qVidHardwareMode = 0;
uint32_t qVidFrameNumber = 0;
VidSurface qVidRenderSurface{};
VidSurface qVidDisplaySurface{};
VidSurface qVidWindowSurface{};
VidDriverTable qVidDriver{};
int qVidFullScreen = 1;
int qVidPixelDoubled = 0;
int qVidDoubleBuffer = 0;
int qVidHoldCount = 0;
int qVidSceneOpen = 0;
int qVidIsOpen = 0;
int qVidBitsPerPixel = 0;
int qVidClearEnabled = 0;
uint16_t qVidClearColor = 0;
int qVidDither = -1;
uint8_t qVidPaletteBrightness = 4;

namespace {

// Lost surfaces are restored and the call repeated; a few rounds at most, so a surface that
// keeps being lost ends in a report instead of a hang.
constexpr int kLostRetries = 8;

template <typename Call>
int withRestore(plVidSurface* s, Call call) {
  int r = call();
  for (int i = 0; r == PLVERR_SURFACELOST && i < kLostRetries; ++i) {
    int rr = plVidRestore(s);
    if (rr != PLV_OK) return rr;
    r = call();
  }
  return r;
}

// Points the rasteriser, the 2-D effects and the 2-D widgets at a buffer (null: nothing).
void setTargets(uint16_t* pixels, int width, int height, int pitch) {
  qRndrSetTarget(pixels, nullptr, 0, pitch);
  // The rasteriser keeps the size its viewport gave it; after a change to a smaller mode that
  // size is the old one until the viewport is set again: drawing is held to the buffer itself.
  int tw = 0, th = 0;
  qRndrGetTarget(&tw, &th, nullptr, nullptr);
  if (pixels && (tw > width || th > height)) {
    const qRndrRect inside{0, 0, std::min(tw, width), std::min(th, height)};
    qRndrSetTargetRect(&inside);
  }
  qRndrSetEffectTarget(pixels, width, height, pitch);
  qTwoDSetDrawTarget(pixels, width, height, pitch);
}

const plRect* toPl(const VidRect* r, plRect* tmp) {
  if (!r) return nullptr;
  *tmp = qVidToPlRect(*r);
  return tmp;
}

}  // namespace

void qVidDropDrawTargets() { setTargets(nullptr, 0, 0, 0); }

// ---- getters ------------------------------------------------------------------------------

uint16_t* qVidGetRenderPixels() { return qVidRenderSurface.pixels; }
int qVidGetRenderWidth() { return qVidRenderSurface.width; }
int qVidGetRenderHeight() { return qVidRenderSurface.height; }
int qVidGetRenderPitch() { return qVidRenderSurface.pitch; }
int qVidIsRenderLocked() { return qVidRenderSurface.locked; }
uint16_t* qVidGetDisplayPixels() { return qVidDisplaySurface.pixels; }
int qVidGetDisplayWidth() { return qVidDisplaySurface.width; }
int qVidGetDisplayHeight() { return qVidDisplaySurface.height; }
int qVidGetDisplayPitch() { return qVidDisplaySurface.pitch; }
int qVidGetDisplayReady() { return qVidDisplaySurface.ready; }
int qVidGetBitsPerPixel() { return qVidBitsPerPixel; }

VidRect* qVidGetDisplayRect() {
  gVid.displayRect = {0, 0, qVidDisplaySurface.width, qVidDisplaySurface.height};
  return &gVid.displayRect;
}

// ---- lock and unlock ----------------------------------------------------------------------------

int qVidDDLock(VidSurface* s) {
  if (!s) return QVID_ERR_GENERAL;
  if (!qVidFullScreen && s == &qVidWindowSurface) return 0;
  if (s->locked) return 0;
  if (!s->surface) {
    QVID_FAIL("Lock of a surface that does not exist");
    return QVID_ERR_GENERAL;
  }
  plVidLockInfo info;
  int r = withRestore(s->surface, [&] { return plVidLock(s->surface, &info); });
  if (r != PLV_OK) {
    QVID_REPORT_ERROR(r);
    return QVID_ERR_GENERAL;
  }
  s->width = info.width;
  s->height = info.height;
  s->pitch = info.pitch;
  s->pixels = info.pixels;
  s->ready = 1;
  s->locked = 1;
  // With the 3-D device the render surface's picture is the device's.
  if (qVidD3DOwnsSurface(s)) qVidD3DReadInto(s);
  return 0;
}

int qVidDDUnlock(VidSurface* s) {
  if (!s) return QVID_ERR_GENERAL;
  if (!qVidFullScreen && s == &qVidWindowSurface) return 0;
  if (!s->locked) return 0;
  if (qVidD3DOwnsSurface(s)) qVidD3DWriteFrom(s);
  s->locked = 0;
  if (!s->surface) return 0;
  int r = withRestore(s->surface, [&] { return plVidUnlock(s->surface); });
  if (r != PLV_OK) {
    QVID_REPORT_ERROR(r);
    return QVID_ERR_GENERAL;
  }
  return 0;
}

static int callLock(VidSurface* s) { return qVidDriver.Lock ? qVidDriver.Lock(s) : QVID_ERR_GENERAL; }
static int callUnlock(VidSurface* s) { return qVidDriver.Unlock ? qVidDriver.Unlock(s) : QVID_ERR_GENERAL; }

int qVidLockRenderSurface() {
  VidSurface& s = qVidRenderSurface;
  int r = callLock(&s);
  if (r != 0) {
    qVidFinishRenderFill();
    setTargets(nullptr, 0, 0, 0);
    return r;
  }
  setTargets(s.pixels, s.width, s.height, s.pitch);
  if (gVid.renderFill) {
    // The clear goes to the rasteriser's bands as its next view begins.
    gVid.renderFill = false;
    if (qRndrFillAtReset(gVid.renderFillPixel) != 0) {
      for (int y = 0; y < s.height; ++y)
        std::fill_n(
            reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + static_cast<size_t>(y) * s.pitch),
            s.width, gVid.renderFillPixel);
    }
  }
  return 0;
}

int qVidUnlockRenderSurface() { return callUnlock(&qVidRenderSurface); }

int qVidLockDisplaySurface() {
  VidSurface& s = qVidDisplaySurface;
  const bool lock = qVidHardwareMode || qVidPixelDoubled;
  if (lock) {
    int r = callLock(&s);
    if (r != 0) {
      setTargets(nullptr, 0, 0, 0);
      return r;
    }
  }
  // With the 3-D device the display surface is the 2-D layer drawn over its picture.
  if (qVidHardwareMode == 1) qVidD3DTouchLayer(true);
  setTargets(s.pixels, s.width, s.height, s.pitch);
  // The pixel-doubled display is drawn into unlocked: our surfaces keep their memory, so the
  // pointer of this lock stays valid.
  if (qVidPixelDoubled) callUnlock(&s);
  return 0;
}

int qVidUnlockDisplaySurface() { return callUnlock(&qVidDisplaySurface); }

int qVidTargetSceneLayer() {
  VidSurface& s = qVidDisplaySurface;
  if (qVidHardwareMode != 1 || !qVidD3DIsOpen() || !s.surface) return 1;
  qVidD3DTouchLayer(false);
  plVidLockInfo info;
  if (plVidLock(s.surface, &info) != PLV_OK) return 1;
  plVidUnlock(s.surface);
  // Our surfaces keep their memory: the pointer stays valid while unlocked.
  setTargets(info.pixels, info.width, info.height, info.pitch);
  return 0;
}
int qVidLockWindowSurface() { return callLock(&qVidWindowSurface); }
int qVidUnlockWindowSurface() { return callUnlock(&qVidWindowSurface); }

// ---- clearing -----------------------------------------------------------------------------------

void qVidFinishRenderFill() {
  if (gVid.renderFill) {
    gVid.renderFill = false;
    if (qVidRenderSurface.surface) plVidColorFill(qVidRenderSurface.surface, nullptr, gVid.renderFillPixel);
  }
  qRndrSettle();
}

namespace {

// True when the rectangle (null: the whole surface) covers the whole surface.
bool coversSurface(const plRect* r, const VidSurface& s) {
  return !r || (r->left <= 0 && r->top <= 0 && r->right >= s.width && r->bottom >= s.height);
}

}  // namespace

int qVidDDClear(const VidRect* rect, VidSurface* s) {
  if (qVidD3DOwnsSurface(s)) return qVidD3DClear(rect, qVidClearEnabled != 0, true);
  plRect tmp;
  const plRect* r = toPl(rect, &tmp);
  if (qVidClearEnabled) {
    if (!s || !s->surface) {
      QVID_FAIL("Clear of a surface that does not exist");
      return QVID_ERR_GENERAL;
    }
    // A frame's clear of the whole render surface is left to the render workers: the
    // rasteriser fills each band's rows as it first draws on them (on one thread there is
    // nothing to spread).
    if (s == &qVidRenderSurface && !qVidHardwareMode && !gVid.zbuffer && !s->locked && coversSurface(r, *s) &&
        qRndrRenderThreads() > 1) {
      gVid.renderFill = true;
      gVid.renderFillPixel = qVidClearColor;
      return 0;
    }
    if (s == &qVidRenderSurface) qVidFinishRenderFill();
    int e = withRestore(s->surface, [&] { return plVidColorFill(s->surface, r, qVidClearColor); });
    if (e != PLV_OK) {
      QVID_REPORT_ERROR(e);
      return e;
    }
  }
  if (gVid.zbuffer && s == &qVidRenderSurface) {
    int e = withRestore(gVid.zbuffer, [&] { return plVidDepthFill(gVid.zbuffer, r, 0); });
    if (e != PLV_OK) {
      QVID_REPORT_ERROR(e);
      return e;
    }
  }
  return 0;
}

int qVidDDClearZ(const VidRect* rect) {
  if (qVidD3DOwnsSurface(&qVidRenderSurface)) return qVidD3DClear(rect, false, true);
  if (!gVid.zbuffer) return 0;
  plRect tmp;
  const plRect* r = toPl(rect, &tmp);
  int e = withRestore(gVid.zbuffer, [&] { return plVidDepthFill(gVid.zbuffer, r, 0); });
  if (e != PLV_OK) {
    QVID_REPORT_ERROR(e);
    return e;
  }
  return 0;
}

int qVidClearRenderSurface(const VidRect* rect) {
  return qVidDriver.Clear ? qVidDriver.Clear(rect, &qVidRenderSurface) : QVID_ERR_GENERAL;
}
int qVidClearDisplaySurface(const VidRect* rect) {
  return qVidDriver.Clear ? qVidDriver.Clear(rect, &qVidDisplaySurface) : QVID_ERR_GENERAL;
}
int qVidClearZBuffer(const VidRect* rect) { return qVidDriver.ClearZ ? qVidDriver.ClearZ(rect) : QVID_ERR_GENERAL; }

void qVidSetClearColor(uint16_t pixel) { qVidClearColor = pixel; }

int ClearScreenBuffer(int on) {
  int old = qVidClearEnabled;
  qVidClearEnabled = on;
  return old;
}

// ---- presentation -------------------------------------------------------------------------------

int qVidDDPresent(const VidRect* source, const VidRect* dest, int wait, int composedOnDisplay) {
  if (!qVidWindowSurface.surface || !qVidDisplaySurface.surface) return QVID_ERR_NO_SURFACE;
  qVidFinishRenderFill();
  const unsigned flags = wait ? PLV_BLT_WAIT : (PLV_BLT_WAIT | PLV_BLT_ASYNC);
  plRect st, dt;
  const plRect* src = toPl(source, &st);
  const plRect* dst = toPl(dest, &dt);
  for (int attempt = 0;; ++attempt) {
    int r;
    if (qVidPixelDoubled) {
      // The blit enlarges the display's picture onto the screen.
      r = plVidBlt(qVidWindowSurface.surface, dst, qVidDisplaySurface.surface, src, flags);
    } else if (qVidDoubleBuffer) {
      if (!qVidDisplaySurface.pageLocked) {
        int p = plVidPageLock(qVidDisplaySurface.surface);
        if (p != PLV_OK) {
          QVID_REPORT_ERROR(p);
          return QVID_ERR_GENERAL;
        }
        qVidDisplaySurface.pageLocked = 1;
      }
      r = plVidBlt(qVidWindowSurface.surface, dst, qVidDisplaySurface.surface, src, PLV_BLT_ASYNC);
      if (r == PLV_OK && !composedOnDisplay) {
        // The surface just shown stays page-locked; the other one is drawn next.
        std::swap(qVidRenderSurface, qVidDisplaySurface);
        if (qVidDisplaySurface.pageLocked) {
          int p = plVidPageUnlock(qVidDisplaySurface.surface);
          if (p != PLV_OK) {
            QVID_REPORT_ERROR(p);
            return QVID_ERR_GENERAL;
          }
          qVidDisplaySurface.pageLocked = 0;
        }
      }
    } else {
      r = plVidBlt(qVidWindowSurface.surface, dst, qVidDisplaySurface.surface, src, flags);
    }
    if (r == PLV_OK) return 0;
    if (r == PLVERR_SURFACELOST && attempt < kLostRetries && plVidRestore(qVidWindowSurface.surface) == PLV_OK)
      continue;
    QVID_REPORT_ERROR(r);
    return QVID_ERR_GENERAL;
  }
}

int qVidD3DPresent(const VidRect*, const VidRect*, int wait, int composedOnDisplay) {
  if (!qVidWindowSurface.surface) return QVID_ERR_NO_SURFACE;
  // The screen tint of a fade and the 2-D layer over the device's picture, then the picture
  // into the back buffer the flip shows.
  qVidD3DComposeLayer();
  // A device drawing into the window shows the picture there itself.
  if (plGlPresent()) return 0;
  qVidD3DReadInto(&qVidRenderSurface);
  for (int attempt = 0;; ++attempt) {
    if (composedOnDisplay && qVidDisplaySurface.surface && qVidRenderSurface.surface) {
      int b = plVidBlt(qVidRenderSurface.surface, nullptr, qVidDisplaySurface.surface, nullptr,
                       wait ? static_cast<unsigned>(PLV_BLT_WAIT) : 0u);
      if (b != PLV_OK) QVID_REPORT_ERROR(b);
    }
    int r = plVidFlip(qVidWindowSurface.surface, wait ? static_cast<unsigned>(PLV_BLT_WAIT) : 0u);
    if (r == PLV_OK) return 0;
    if (attempt < kLostRetries) {
      if (r == PLVERR_WASSTILLDRAWING) continue;
      if (r == PLVERR_SURFACELOST && plVidRestore(qVidWindowSurface.surface) == PLV_OK) continue;
    }
    QVID_REPORT_ERROR(r);
    return QVID_ERR_GENERAL;
  }
}

int qVidDDPresentDone() { return qVidWindowSurface.surface && plVidGetBltStatus(qVidWindowSurface.surface) == PLV_OK; }
int qVidD3DPresentDone() {
  return qVidWindowSurface.surface && plVidGetFlipStatus(qVidWindowSurface.surface) == PLV_OK;
}

int qVidPresent(const VidRect* source, const VidRect* dest, int wait, int composedOnDisplay) {
  if (qVidHoldCount > 0) return qVidHoldCount;
  int r = qVidDriver.Present ? qVidDriver.Present(source, dest, wait, composedOnDisplay) : QVID_ERR_GENERAL;
  ++qVidFrameNumber;
  return r;
}

int qVidHoldOutput(int release) {
  if (release) {
    // An unbalanced release must not leave the count negative: the next hold would not hold.
    if (qVidHoldCount > 0) --qVidHoldCount;
    return qVidHoldCount;
  }
  ++qVidHoldCount;
  plSleepMs(100);
  return qVidHoldCount;
}

int qVidSetDoubleBuffer(int on) {
  if (on == qVidDoubleBuffer) return on;
  if (qVidPixelDoubled) return 0;
  int old = qVidDoubleBuffer;
  qVidDoubleBuffer = on;
  if (!on && !qVidHardwareMode && qVidDriver.BlitDisplayToRender) qVidDriver.BlitDisplayToRender(nullptr, nullptr);
  return old;
}

void qVidBeginScene() {
  if (qVidSceneOpen > 0) return;
  qVidD3DBeginScene();
  ++qVidSceneOpen;
}

void qVidEndScene() {
  if (qVidSceneOpen <= 0) return;
  if (qVidSceneOpen == 1) qVidD3DEndScene();
  --qVidSceneOpen;
}

void qVidFlipToGDI() {
  if (gVid.dd && qVidWindowSurface.surface) {
    plVidSurface* back = nullptr;
    if (plVidGetBackBuffer(qVidWindowSurface.surface, &back) == PLV_OK) plVidFlipToGDI(gVid.dd);
  }
}

// ---- blits --------------------------------------------------------------------------------------

static int blitBetween(VidSurface& to, const VidRect* dest, VidSurface& from, const VidRect* source) {
  if (!to.surface || !from.surface) {
    QVID_FAIL("Blit between surfaces that do not exist");
    return QVID_ERR_GENERAL;
  }
  qVidFinishRenderFill();
  plRect st, dt;
  int r = plVidBlt(to.surface, toPl(dest, &dt), from.surface, toPl(source, &st), PLV_BLT_WAIT);
  if (r != PLV_OK) QVID_REPORT_ERROR(r);
  return r;
}

int qVidDDBlitRenderToDisplay(const VidRect* source, const VidRect* dest) {
  return blitBetween(qVidDisplaySurface, dest, qVidRenderSurface, source);
}

int qVidDDBlitDisplayToRender(const VidRect* source, const VidRect* dest) {
  return blitBetween(qVidRenderSurface, dest, qVidDisplaySurface, source);
}

int qVidClipCoord(int32_t* value, int low, int high) {
  const int32_t old = *value;
  if (old < low) {
    *value = low;
    return low - old;
  }
  if (old > high) {
    *value = high;
    return old - high;
  }
  return 0;
}

namespace {

// Clips a destination rectangle to the display and moves the source edges with it (scaled
// when the blit stretches). Returns 0 when something is left to draw; a positive amount
// when the rectangle lies beyond the right or bottom edge, a negative one when it lies left
// of or above the display; *empty is set when nothing remains.
int clipToDisplay(VidRect& d, VidRect& s, bool* empty) {
  const int W = qVidDisplaySurface.width, H = qVidDisplaySurface.height;
  const int64_t dw = std::max(1, d.right - d.left), dh = std::max(1, d.bottom - d.top);
  const int64_t sw = s.right - s.left, sh = s.bottom - s.top;
  *empty = true;
  int32_t old = d.left;
  int a = qVidClipCoord(&d.left, 0, W - 1);
  if (old > W - 1) return a;
  if (old < 0) s.left += static_cast<int32_t>(a * sw / dw);
  old = d.right;
  a = qVidClipCoord(&d.right, 0, W);
  if (old < 0) return -a;
  if (old > W) s.right -= static_cast<int32_t>(a * sw / dw);
  old = d.top;
  a = qVidClipCoord(&d.top, 0, H - 1);
  if (old > H - 1) return a;
  if (old < 0) s.top += static_cast<int32_t>(a * sh / dh);
  old = d.bottom;
  a = qVidClipCoord(&d.bottom, 0, H);
  if (old < 0) return -a;
  if (old > H) s.bottom -= static_cast<int32_t>(a * sh / dh);
  *empty = d.right <= d.left || d.bottom <= d.top || s.right <= s.left || s.bottom <= s.top;
  return 0;
}

int blitImageTo(Image* image, const VidRect& d, const VidRect& s, unsigned flags) {
  const bool relock = qVidDisplaySurface.locked != 0;
  if (relock) callUnlock(&qVidDisplaySurface);
  plRect pd = qVidToPlRect(d), ps = qVidToPlRect(s);
  int r = plVidBlt(qVidDisplaySurface.surface, &pd, image->surface, &ps, flags);
  if (relock) callLock(&qVidDisplaySurface);
  return r;
}

}  // namespace

int qVidBlitImage(Image* image, int x, int y, const VidRect* sourceRect) {
  if (!image) return 0;
  VidRect s = sourceRect ? *sourceRect : VidRect{0, 0, image->width, image->height};
  VidRect d{x, y, x + (s.right - s.left), y + (s.bottom - s.top)};
  bool empty = false;
  if (int out = clipToDisplay(d, s, &empty)) return out;
  if (!qVidDisplaySurface.surface) return 0;
  if (!image->surface) {
    QVID_FAIL("qVidBlitImage: the image has no surface");
    return -1;
  }
  if (empty) return 0;
  unsigned flags = PLV_BLT_WAIT | PLV_BLT_ASYNC;
  if (image->flags & QIMG_HAS_ALPHA) flags |= PLV_BLT_KEYSRC;
  int r = blitImageTo(image, d, s, flags);
  if (r != PLV_OK) {
    QVID_REPORT_ERROR(r);
    return -1;
  }
  return 0;
}

int qVidDDBlitImage(Image* image, int keyed, const VidRect* source, const VidRect* dest) {
  if (!image) return 0;
  VidRect s = source ? *source : VidRect{0, 0, image->width, image->height};
  VidRect d = dest ? *dest : VidRect{0, 0, s.right - s.left, s.bottom - s.top};
  bool empty = false;
  if (int out = clipToDisplay(d, s, &empty)) return out;
  if (!qVidDisplaySurface.surface || empty) return 0;
  if (!image->surface) {
    const bool agp = gVid.selectedDevice && gVid.selectedDevice->hasAGP;
    qVidDDCreateImageSurface(image, agp ? (PLV_CAPS_NONLOCALVIDMEM | PLV_CAPS_VIDEOMEMORY) : PLV_CAPS_SYSTEMMEMORY);
    if (!image->surface) return QVID_ERR_GENERAL;
  }
  int r = blitImageTo(image, d, s, PLV_BLT_WAIT | (keyed ? PLV_BLT_KEYSRC : 0u));
  if (r != PLV_OK) {
    QVID_REPORT_ERROR(r);
    return r;
  }
  return 0;
}

// ---- image surfaces -----------------------------------------------------------------------------

plVidSurface* qVidDDCreateImageSurface(Image* image, unsigned) {
  if (!image) return nullptr;
  if ((image->flags & QIMG_HAS_ALPHA) && gVid.selectedDevice && gVid.selectedDevice->tex4444) return nullptr;
  if (!image->pixels || image->width <= 0 || image->height <= 0 || image->surface) return nullptr;
  // Only two-byte images are pictures of the screen's format.
  if (!(image->flags & QIMG_TWO_BYTES) || image->paletteSize != 0 || image->stride < image->width) return nullptr;
  if (!gVid.dd) return nullptr;
  // The surface lies over the image's own pixels, which the image keeps: what is drawn into
  // the image is what the blitter copies, and no pointer outlives its memory.
  plVidSurface* s = nullptr;
  int r = plVidCreateSurfaceOver(gVid.dd, image->width, image->height, image->pixels, image->stride * 2, &s);
  if (r != PLV_OK) {
    QVID_REPORT_ERROR(r);
    return nullptr;
  }
  plVidSetColorKey(s, 0, 0);  // black is transparent
  image->surface = s;
  return s;
}

plVidSurface* qVidDDCreateImageSurfaceFast(Image* image) {
  const bool agp = gVid.selectedDevice && gVid.selectedDevice->hasAGP;
  if (!qVidPixelDoubled && !agp) return nullptr;
  return qVidDDCreateImageSurface(image, agp ? (PLV_CAPS_NONLOCALVIDMEM | PLV_CAPS_VIDEOMEMORY) : PLV_CAPS_VIDEOMEMORY);
}

plVidSurface* qVidDDFreeImageSurface(Image* image) {
  if (!image) return nullptr;
  plVidSurface* old = image->surface;
  if (old) {
    // Our surfaces do not depend on the open display, so they are always released.
    plVidReleaseSurface(old);
    image->surface = nullptr;
  }
  return old;
}

// ---- the text scratch bitmap ----------------------------------------------------------------------

void qVidCreateTextBitmap() {
  const int w = qVidWindowSurface.width, h = qVidWindowSurface.height;
  gVid.textPixels.assign(static_cast<size_t>(std::max(w, 0)) * std::max(h, 0), 0);
  gVid.textBitmap = {gVid.textPixels.empty() ? nullptr : gVid.textPixels.data(), w, h, w * 2};
}

void qVidFreeTextBitmap() {
  gVid.textPixels.clear();
  gVid.textPixels.shrink_to_fit();
  gVid.textBitmap = {nullptr, 0, 0, 0};
}

VidTextBitmap* qVidGetTextBitmap() { return gVid.textBitmap.pixels ? &gVid.textBitmap : nullptr; }

// Clearing the text bitmap and copying its written pixels carry no coverage hooks when built
// with clang (the fuzz build): a hook per pixel of every text drawn tells the fuzzer nothing.
// The address and undefined-behaviour checks stay.
#if defined(__clang__)
#define QVID_TEXT_PIXEL_LOOP __attribute__((no_sanitize("coverage")))
#else
#define QVID_TEXT_PIXEL_LOOP
#endif

QVID_TEXT_PIXEL_LOOP int qVidDDGetTextDC(Image* image, VidTextBitmap** dc) {
  if (dc) *dc = nullptr;
  VidTextBitmap& b = gVid.textBitmap;
  if (!image || !dc || !b.pixels) return QVID_ERR_GENERAL;
  const int w = std::min<int>(image->width, b.width), h = std::min<int>(image->height, b.height);
  for (int y = 0; y < h; ++y)
    std::memset(b.pixels + static_cast<size_t>(y) * (b.pitch / 2), 0, static_cast<size_t>(std::max(w, 0)) * 2);
  *dc = &b;
  return 0;
}

QVID_TEXT_PIXEL_LOOP int qVidDDCopyTextImage(Image* image) {
  VidTextBitmap& b = gVid.textBitmap;
  if (!image || !image->pixels || !b.pixels || !(image->flags & QIMG_TWO_BYTES)) return QVID_ERR_GENERAL;
  const int w = std::min<int>(image->width, b.width), h = std::min<int>(image->height, b.height);
  for (int y = 0; y < h; ++y) {
    const uint16_t* src = b.pixels + static_cast<size_t>(y) * (b.pitch / 2);
    uint16_t* dst = image->pixels + static_cast<size_t>(y) * image->width;
    for (int x = 0; x < w; ++x)
      if (src[x] != 0) dst[x] = src[x];
  }
  return 0;
}

// ---- error reports --------------------------------------------------------------------------------

int qVidReportError(int code, const char* sourceFile, int line) {
  if (code == 0) return 0;
  const char* name = plVidResultName(code);
  qErrReport(QERR_FAILURE, sourceFile, line, "DirectDraw Error [%s]", name ? name : "Unknown Error");
  if (code == PLVERR_OUTOFVIDEOMEMORY) {
    uint32_t vt = 0, vf = 0, tt = 0, tf = 0;
    if (qVidDriver.QueryVideoMemory) qVidDriver.QueryVideoMemory(-1, &vt, &vf);
    if (qVidDriver.QueryTextureMemory) qVidDriver.QueryTextureMemory(-1, &tt, &tf);
    qErrReport(QERR_WARNING, sourceFile, line, "Video memory %u of %u free, texture memory %u of %u free", vf, vt, tf,
               tt);
  }
  return -1;
}
