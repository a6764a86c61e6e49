// Module start, the driver table, opening and closing the display, video modes and their
// surfaces, and the screen's pixel format.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qError.h"
#include "qMath.h"
#include "qModel.h"
#include "qRender.h"
#include "qVidState.h"

VidPrivate gVid;

namespace {

struct ModeSize {
  int renderW, renderH, displayW, displayH, doubled;
};

// Mode ids 2..10.
constexpr ModeSize kModes[] = {
    {320, 200, 640, 400, 1},   {320, 240, 640, 480, 1},     {640, 400, 640, 400, 0},
    {640, 480, 640, 480, 0},   {800, 600, 800, 600, 0},     {1024, 768, 1024, 768, 0},
    {1152, 864, 1152, 864, 0}, {1280, 1024, 1280, 1024, 0}, {1600, 1200, 1600, 1200, 0},
};

void clearDescriptor(VidSurface& s) {
  s.surface = nullptr;
  s.pixels = nullptr;
  s.locked = 0;
  s.ready = 0;
  s.pageLocked = 0;
  s.attached = 0;
}

// Releases the surfaces of the mode. With stopOnError a failing page-unlock ends the release
// (the mode change then fails); without, everything is released regardless (closing).
int releaseSurfaces(bool stopOnError) {
  qVidD3DReleaseDevice();
  if (gVid.zbuffer) {
    plVidReleaseSurface(gVid.zbuffer);
    gVid.zbuffer = nullptr;
  }
  for (VidSurface* s : {&qVidRenderSurface, &qVidDisplaySurface}) {
    if (s->surface && s->pageLocked) {
      int r = plVidPageUnlock(s->surface);
      if (r != PLV_OK) {
        QVID_REPORT_ERROR(r);
        if (stopOnError) return r;
      }
    }
    if (s->surface && !s->attached) plVidReleaseSurface(s->surface);
    clearDescriptor(*s);
  }
  if (qVidWindowSurface.surface) plVidReleaseSurface(qVidWindowSurface.surface);
  clearDescriptor(qVidWindowSurface);
  return 0;
}

// The memory an offscreen surface asks for. All of them are heap memory on our layer, so
// the "all video buffers" detail flag changes nothing and is not read.
unsigned offscreenMemory() {
  if (gVid.selectedDevice && gVid.selectedDevice->hasAGP) return PLV_CAPS_NONLOCALVIDMEM | PLV_CAPS_VIDEOMEMORY;
  return PLV_CAPS_SYSTEMMEMORY;
}

int createSurface(unsigned caps, int width, int height, int backBuffers, plVidSurface** out) {
  plVidSurfaceDesc desc;
  desc.caps = caps;
  desc.width = width;
  desc.height = height;
  desc.backBuffers = backBuffers;
  int r = plVidCreateSurface(gVid.dd, desc, out);
  if (r != PLV_OK) QVID_REPORT_ERROR(r);
  return r;
}

int restoreSurface(VidSurface& s) { return s.surface ? plVidRestore(s.surface) : PLV_OK; }

// Large blits (the picture of a large mode to the screen) go in parts on the render workers,
// which wait between frames.
bool blitInParts(void (*work)(void* context, int part), void* context, int parts) {
  return qRndrRunParts(work, context, parts) != 0;
}

}  // namespace

// ---- module start and the driver table -------------------------------------------------------

int qVidInitState() {
  qVidInit();
  return 0;
}

void qVidInit() {
  // Nothing of an earlier display may outlive the module start.
  if (qVidIsOpen) qVidClose();
  gVid = VidPrivate{};
  qVidRenderSurface = {};
  qVidDisplaySurface = {};
  qVidWindowSurface = {};
  qVidDriver = {};
  qVidHardwareMode = 0;
  qVidFullScreen = 1;
  qVidPixelDoubled = 0;
  qVidDoubleBuffer = 0;
  qVidHoldCount = 0;
  qVidSceneOpen = 0;
  qVidIsOpen = 0;
  qVidBitsPerPixel = 0;
  qVidClearEnabled = 0;
  qVidClearColor = 0;
  qVidFrameNumber = 0;
  qVidDither = -1;
  qVidPaletteBrightness = 4;
  qVidD3DResetState();
  qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  qVidInstallDriver(0, 1);
  qVidSelectFirstDevice();
}

int qVidSetHardwareMode(int value) {
  int old = qVidHardwareMode;
  qVidHardwareMode = value;
  return old;
}

void qVidInstallDriver(int hardware, int fullScreen) {
  qVidSetHardwareMode(hardware);
  qVidFullScreen = fullScreen;
  VidDriverTable& t = qVidDriver;
  t.Open = qVidDDOpen;
  t.Close = qVidDDClose;
  t.Present = qVidHardwareMode == 1 ? qVidD3DPresent : qVidDDPresent;
  t.PresentDone = qVidHardwareMode == 1 ? qVidD3DPresentDone : qVidDDPresentDone;
  t.SetPalette = qVidDDSetPalette;
  t.SetMode = qVidDDSetMode;
  t.Unlock = qVidDDUnlock;
  t.Lock = qVidDDLock;
  t.Clear = qVidDDClear;
  t.ClearZ = qVidDDClearZ;
  t.BlitRenderToDisplay = qVidDDBlitRenderToDisplay;
  t.BlitDisplayToRender = qVidDDBlitDisplayToRender;
  t.BlitImage = qVidDDBlitImage;
  t.CreateImageSurface = qVidDDCreateImageSurfaceFast;
  t.FreeImageSurface = qVidDDFreeImageSurface;
  t.QueryVideoMemory = qVidQueryVideoMemory;
  t.QueryTextureMemory = qVidQueryTextureMemory;
  t.DeviceHasAGP = qVidDeviceHasAGP;
  t.GetTextDC = qVidDDGetTextDC;
  t.CopyTextImage = qVidDDCopyTextImage;
  qVidD3DInstallSlots(&t);
  qVidD3DPrimitiveType = QVID_PRIM_TRIANGLEFAN;
  if (gVid.selectedDevice && gVid.selectedDevice->hasAGP) gVid.selectedDevice->hasAGP = 0;
}

// ---- opening and closing ------------------------------------------------------------------------

int qVidOpen(plWindow window, int hardware, int fullScreen, int modeId) {
  if (qVidIsOpen) return QVID_ERR_ALREADY_OPEN;
  gVid.window = window;
  // The frame stamp starts at the first open only: a later mode change must not send it
  // back, or every once-per-frame guard that compares against it would skip frames.
  if (!gVid.everOpened) {
    qVidFrameNumber = 0;
    gVid.everOpened = true;
  }
  qVidInstallDriver(hardware, fullScreen);
  int r = qVidDriver.Open();
  if (r != 0) {
    QVID_FAIL("Failed to open video mode");
    return r;
  }
  plCursorShow(false);
  qVidIsOpen = 1;
  r = qVidSetMode(modeId);
  if (r != 0) {
    QVID_FAIL("Failed to set video mode");
    qVidClose();
    return r;
  }
  qVidUpdateClientRect();
  qVidCreateTextBitmap();
  // Strips pay only where models go to the 3-D device.
  gModSetStripBuilding(hardware ? 1 : 0);
  if (qVidHardwareMode == 1 && qVidDriver.Clear) qVidDriver.Clear(nullptr, &qVidRenderSurface);
  return 0;
}

int qVidClose() {
  if (!qVidIsOpen) return QVID_ERR_NOT_OPEN;
  qVidIsOpen = 0;
  if (qVidDriver.Close) qVidDriver.Close();
  plCursorShow(true);
  return 0;
}

int qVidIsOpenQuery() { return qVidIsOpen; }

int qVidDDOpen() {
  // The window becomes the display's when the mode is set (plVidSetCooperativeLevel).
  if (gVid.dd) return 0;
  plVidGuid guid;
  const plVidGuid* g = nullptr;
  if (gVid.selectedDevice && gVid.selectedDevice->guidPointer) {
    std::memcpy(guid.bytes, gVid.selectedDevice->guid.bytes, 16);
    g = &guid;
  }
  int r = plVidCreate(g, &gVid.dd);
  if (r != PLV_OK) {
    QVID_REPORT_ERROR(r);
    gVid.dd = nullptr;
    return r;
  }
  plVidSetBlitRunner(blitInParts);
  return 0;
}

int qVidDDClose() {
  plVidSetBlitRunner(nullptr);
  qVidFreeTextBitmap();
  qVidDDReleaseAll();
  return 0;
}

int qVidDDSetPalette(int, int, const VidPaletteEntry*) { return 0; }  // 16-bit modes only

void qVidDDReleaseAll() {
  gVid.renderFill = false;  // the surfaces go
  qVidD3DFreeDefaultTextures();
  // Our surfaces are released whatever the full-screen switch, so a windowed display
  // leaves nothing behind either.
  releaseSurfaces(false);
  qVidDropDrawTargets();
  if (gVid.dd) {
    plVidRestoreDisplayMode(gVid.dd);
    plVidRelease(gVid.dd);
    gVid.dd = nullptr;
  }
}

int qVidDDReleaseSurfaces() { return releaseSurfaces(true); }

plVidDevice* qVidGetDeviceObject() { return gVid.dd; }

// ---- video modes --------------------------------------------------------------------------------

void qVidSetModeSize(int modeId) {
  if (modeId < 2 || modeId > 10) return;
  const ModeSize& m = kModes[modeId - 2];
  qVidRenderSurface.width = m.renderW;
  qVidRenderSurface.height = m.renderH;
  qVidDisplaySurface.width = m.displayW;
  qVidDisplaySurface.height = m.displayH;
  qVidWindowSurface.width = m.displayW;
  qVidWindowSurface.height = m.displayH;
  qVidPixelDoubled = m.doubled;
  qVidBitsPerPixel = 16;
}

int qVidSetMode(int modeId) {
  if (!qVidIsOpen) return QVID_ERR_NOT_OPEN;
  qVidSetModeSize(modeId);
  return qVidDriver.SetMode(modeId);
}

int qVidResetMode(int modeId) {
  qVidSetModeSize(modeId);
  return qVidDriver.SetMode ? qVidDriver.SetMode(modeId) : 1;
}

int qVidDDSetMode(int) {
  restoreSurface(qVidWindowSurface);
  restoreSurface(qVidDisplaySurface);
  restoreSurface(qVidRenderSurface);
  if (qVidDDReleaseSurfaces() != 0) return 1;
  // The sizes survive the release: they were set for this mode. The 3-D device's GL context
  // takes the thread: the window shows its picture without a context of its own.
  plVidSetPresentWithoutGL(qVidHardwareMode == 1);
  int r = plVidSetCooperativeLevel(gVid.dd, gVid.window, qVidFullScreen != 0);
  if (r == PLV_OK)
    r = plVidSetDisplayMode(gVid.dd, qVidWindowSurface.width, qVidWindowSurface.height, qVidBitsPerPixel);
  if (r != PLV_OK) {
    QVID_REPORT_ERROR(r);
    return 1;
  }
  if (qVidDDCreateSurfaces() != 0) return 1;
  if (qVidHardwareMode == 1 && qVidD3DCreateDevice() != 0) return 1;
  for (VidSurface* s : {&qVidWindowSurface, &qVidDisplaySurface, &qVidRenderSurface}) {
    r = restoreSurface(*s);
    if (r != PLV_OK) {
      QVID_REPORT_ERROR(r);
      return 1;
    }
  }
  for (VidSurface* s : {&qVidRenderSurface, &qVidDisplaySurface, &qVidWindowSurface}) {
    if (qVidDDLock(s) != 0) return 1;
    if (qVidDDUnlock(s) != 0) return 1;
  }
  return 0;
}

int qVidDDCreateSurfaces() {
  if (!gVid.dd) {
    QVID_FAIL("No display device to create surfaces on");
    return QVID_ERR_GENERAL;
  }
  const unsigned mem = offscreenMemory();
  int r;
  if (qVidPixelDoubled) {
    r = createSurface(PLV_CAPS_PRIMARY | PLV_CAPS_FLIP, 0, 0, 1, &qVidWindowSurface.surface);
    if (r) return r;
    r = plVidGetBackBuffer(qVidWindowSurface.surface, &qVidDisplaySurface.surface);
    if (r) {
      QVID_REPORT_ERROR(r);
      return r;
    }
    qVidDisplaySurface.attached = 1;
    r = createSurface(PLV_CAPS_OFFSCREEN | mem, qVidRenderSurface.width, qVidRenderSurface.height, 0,
                      &qVidRenderSurface.surface);
    if (r) return r;
  } else if (qVidHardwareMode == 1) {
    r = createSurface(PLV_CAPS_PRIMARY | PLV_CAPS_FLIP | PLV_CAPS_3DDEVICE, 0, 0, 1, &qVidWindowSurface.surface);
    if (r) return r;
    r = plVidGetBackBuffer(qVidWindowSurface.surface, &qVidRenderSurface.surface);
    if (r) {
      QVID_REPORT_ERROR(r);
      return r;
    }
    qVidRenderSurface.attached = 1;
    const unsigned displayMem = (gVid.selectedDevice && gVid.selectedDevice->hasAGP)
                                    ? (PLV_CAPS_NONLOCALVIDMEM | PLV_CAPS_VIDEOMEMORY)
                                    : PLV_CAPS_SYSTEMMEMORY;
    r = createSurface(PLV_CAPS_OFFSCREEN | displayMem, qVidWindowSurface.width, qVidWindowSurface.height, 0,
                      &qVidDisplaySurface.surface);
    if (r) return r;
  } else {
    r = createSurface(PLV_CAPS_PRIMARY | PLV_CAPS_SYSTEMMEMORY, 0, 0, 0, &qVidWindowSurface.surface);
    if (r) return r;
    // A primary that cannot be locked is made again as a plain one.
    plVidLockInfo info;
    if (plVidLock(qVidWindowSurface.surface, &info) == PLV_OK) {
      plVidUnlock(qVidWindowSurface.surface);
    } else {
      plVidReleaseSurface(qVidWindowSurface.surface);
      qVidWindowSurface.surface = nullptr;
      r = createSurface(PLV_CAPS_PRIMARY, 0, 0, 0, &qVidWindowSurface.surface);
      if (r) return r;
    }
    r = createSurface(PLV_CAPS_OFFSCREEN | mem, qVidWindowSurface.width, qVidWindowSurface.height, 0,
                      &qVidDisplaySurface.surface);
    if (r) return r;
    r = createSurface(PLV_CAPS_OFFSCREEN | mem, qVidWindowSurface.width, qVidWindowSurface.height, 0,
                      &qVidRenderSurface.surface);
    if (r) return r;
  }
  return qVidDDReadPixelFormat(qVidWindowSurface.surface);
}

// ---- the screen pixel format ----------------------------------------------------------------------

int qVidDDReadPixelFormat(plVidSurface* surface) {
  plVidPixelFormat f;
  int r = plVidGetPixelFormat(surface, &f);
  if (r != PLV_OK) {
    QVID_REPORT_ERROR(r);
    return QVID_ERR_GENERAL;
  }
  int green;
  switch (f.greenMask) {
    case 0x07E0:
    case 0xFF00: green = 6; break;
    case 0x03E0: green = 5; break;
    default:
      qVidDDReleaseAll();
      QVID_FAIL("Unrecognized pixel format");
      return QVID_ERR_GENERAL;
  }
  qVidSetPixelFormat(5, green, 5, f.redMask, f.greenMask, f.blueMask);
  return 0;
}

void qVidSetPixelFormat(int redBits, int greenBits, int blueBits, uint32_t redMask, uint32_t greenMask,
                        uint32_t blueMask) {
  gVid.redBits = redBits;
  gVid.greenBits = greenBits;
  gVid.blueBits = blueBits;
  gVid.redMask = redMask;
  gVid.greenMask = greenMask;
  gVid.blueMask = blueMask;
  gVid.redShift = redBits + greenBits + blueBits - 8;
  gVid.greenShift = greenBits + blueBits - 8;
  gVid.blueRightShift = 8 - blueBits;
  auto mask8 = [](int w) { return w <= 0 ? 0u : w >= 8 ? 0xFFu : ((1u << w) - 1u) << (8 - w); };
  gVid.red8Mask = mask8(redBits);
  gVid.green8Mask = mask8(greenBits);
  gVid.blue8Mask = mask8(blueBits);
}

void qVidGetChannelBits(int* r, int* g, int* b) {
  if (r) *r = gVid.redBits;
  if (g) *g = gVid.greenBits;
  if (b) *b = gVid.blueBits;
}

void qVidGetChannelMasks(uint32_t* r, uint32_t* g, uint32_t* b) {
  if (r) *r = gVid.redMask;
  if (g) *g = gVid.greenMask;
  if (b) *b = gVid.blueMask;
}

void qVidGetChannelShifts(int* redShift, int* greenShift, int* blueRightShift) {
  if (redShift) *redShift = gVid.redShift;
  if (greenShift) *greenShift = gVid.greenShift;
  if (blueRightShift) *blueRightShift = gVid.blueRightShift;
}

// Shifts left by a count that is negative only before the format is known (all masks 0).
static uint32_t shiftLeft(uint32_t v, int n) { return n >= 0 ? (v << n) : (v >> -n); }

uint32_t qVidRGBToPixel(uint8_t r, uint8_t g, uint8_t b) {
  uint32_t p = shiftLeft(r & gVid.red8Mask, gVid.redShift) | shiftLeft(g & gVid.green8Mask, gVid.greenShift) |
               shiftLeft(b, -gVid.blueRightShift);
  return p & 0xFFFF;
}

uint32_t qVidColorToPixel(const float color[3]) {
  if (!color) return 0;
  return qVidRGBToPixel(static_cast<uint8_t>(qFtoiRound(color[0])), static_cast<uint8_t>(qFtoiRound(color[1])),
                        static_cast<uint8_t>(qFtoiRound(color[2])));
}

void qVidProbeDirectX(int* version, int* platform) {
  // Our platform layer offers every display, input and sound service of the newest level
  // the engine asks about, on an NT-style system.
  if (version) *version = 0x600;
  if (platform) *platform = 2;
}

// ---- the window --------------------------------------------------------------------------------------

int qVidUpdateClientRect() {
  if (gVid.window) {
    plRect r = plWindowClientRect(gVid.window);
    gVid.clientRect = {r.left, r.top, r.right, r.bottom};
  }
  return 0;
}

VidRect qVidGetClientRect() { return gVid.clientRect; }

int qVidRestoreIconic() {
  if (!qVidIsOpen || !qVidFullScreen || !gVid.window || !plWindowIsMinimized(gVid.window)) return 0;
  plWindowRestore(gVid.window);
  return 1;
}

int qVidOnActivate() {
  qVidRestoreIconic();
  return 0;
}
