// plVideo: the display services the engine's video module needs: display devices with their
// 3-D drivers and modes, 16-bit surfaces with lock and unlock, blits, fills, flips, and the
// presentation of the visible surface on the screen.
//
// The layer is deliberately small and predictable:
// - One device list for every backend (a single display device with one hardware-like 3-D
//   driver and enough memory for the 16-bit modes up to 1600 x 1200), so what the engine
//   prints and chooses at start-up is the same everywhere. Tests may replace the list.
// - Surfaces are plain heap memory of 16-bit pixels that live until they are released. They
//   are never lost (restoring always succeeds), and locking one returns the same pointer and
//   pitch every time, so a pointer taken under a lock stays valid after the unlock, for as
//   long as the surface exists. The pitch is larger than 2 x width: always step rows by it.
// - The pixel format is 5-6-5 unless another one is requested (plVidRequestPixelFormat).
// - Whatever reaches the primary surface (a blit, a fill, a flip, an unlock) is presented:
//   the headless backend keeps the last frame for tests to read, the sdl backend shows it in
//   the main window, scaled to fit with its aspect kept (whole multiples where they fit).
//   Full screen is the desktop's full screen; KORV3_WINDOWED=1 asks for a resizable window.
//
// Results are ints: PLV_OK (0) or one of the PLVERR_ codes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/plCore.h"

// ---------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------

enum : int {
  PLV_OK = 0,
  PLVERR_GENERIC = 0x70010001,        // an unspecified failure
  PLVERR_INVALIDPARAMS = 0x70010002,  // a null or out-of-range argument
  PLVERR_INVALIDRECT = 0x70010003,    // a rectangle outside its surface, or empty
  PLVERR_OUTOFMEMORY = 0x70010004,
  PLVERR_OUTOFVIDEOMEMORY = 0x70010005,
  PLVERR_SURFACELOST = 0x70010006,      // never produced by our surfaces; tests inject it
  PLVERR_SURFACEBUSY = 0x70010007,      // blit or fill while the surface is locked
  PLVERR_NOTLOCKED = 0x70010008,        // unlock without a lock
  PLVERR_NOTPAGELOCKED = 0x70010009,    // page-unlock without a page lock
  PLVERR_WASSTILLDRAWING = 0x7001000A,  // never produced; tests inject it
  PLVERR_NOEXCLUSIVEMODE = 0x7001000B,  // display mode set before taking the display
  PLVERR_UNSUPPORTEDMODE = 0x7001000C,  // a mode the device does not list
  PLVERR_NOTFLIPPABLE = 0x7001000D,     // flip of a surface without a back buffer
  PLVERR_NODEVICE = 0x7001000E,         // no device with that identifier
  PLVERR_NOZBUFFER = 0x7001000F,        // depth fill of a surface that is not a depth buffer
  PLVERR_NOTFOUND = 0x70010010,         // an attached surface asked for is not there
};
// The symbolic name of a result ("PLVERR_SURFACELOST"), or null for an unknown code.
const char* plVidResultName(int code);

// ---------------------------------------------------------------------------------------
// Devices, their 3-D drivers and display modes
// ---------------------------------------------------------------------------------------

struct plVidGuid {
  uint8_t bytes[16];
};

// The capabilities of a 3-D driver, as the engine reads them to choose one.
enum : uint32_t { PLV_COLORMODEL_MONO = 1, PLV_COLORMODEL_RGB = 2 };
enum : uint32_t { PLV_DEPTH_8 = 0x800, PLV_DEPTH_16 = 0x400, PLV_DEPTH_24 = 0x200, PLV_DEPTH_32 = 0x100 };
enum : uint32_t {  // blend factors offered
  PLV_BLEND_ZERO = 0x1,
  PLV_BLEND_ONE = 0x2,
  PLV_BLEND_SRCCOLOR = 0x4,
  PLV_BLEND_SRCALPHA = 0x10,
  PLV_BLEND_INVSRCALPHA = 0x20,
};
enum : uint32_t { PLV_TADDRESS_WRAP = 0x1, PLV_TADDRESS_CLAMP = 0x4 };
struct plVid3DDriverDesc {
  uint32_t flags = 0;          // 0: not a hardware driver
  uint32_t colorModel = 0;     // PLV_COLORMODEL_*, 0 when none is declared
  uint32_t depthBits = 0;      // PLV_DEPTH_* the depth buffer can have
  uint32_t srcBlendCaps = 0;   // PLV_BLEND_* for the source factor
  uint32_t destBlendCaps = 0;  // PLV_BLEND_* for the destination factor
  uint32_t textureAddressCaps = 0;
  uint32_t maxTextureWidth = 0, maxTextureHeight = 0;
};

// Test hooks: the device list the layer reports. Each device lists its memory figures, its
// 3-D drivers and its modes; plVidResetDeviceList brings back the built-in one.
struct plVidFakeDriver {
  plVidGuid guid{};
  const char* name = "";
  const char* description = "";
  plVid3DDriverDesc hardware;
};
struct plVidFakeMode {
  int width = 0, height = 0, bitsPerPixel = 0;
};
struct plVidFakeDevice {
  bool primary = true;  // the primary display: enumerated with a null identifier
  plVidGuid guid{};
  const char* name = "";
  const char* description = "";
  bool nonLocalMemory = false;  // has AGP-style memory
  uint32_t totalVideoMemory = 0, freeVideoMemory = 0;
  uint32_t totalTextureMemory = 0, freeTextureMemory = 0;
  bool createFails = false;  // opening the device fails
  std::vector<plVidFakeDriver> drivers;
  std::vector<plVidFakeMode> modes;
};
void plVidSetDeviceList(const std::vector<plVidFakeDevice>& devices);
void plVidResetDeviceList();

// Lists the devices: fn gets the identifier (null for the primary display), description and
// name of each; returning false stops the listing.
using plVidEnumDeviceFn = bool (*)(const plVidGuid* guid, const char* description, const char* name, void* ctx);
int plVidEnumerateDevices(plVidEnumDeviceFn fn, void* ctx);

// An opened device (what the engine creates surfaces on).
struct plVidDevice;
int plVidCreate(const plVidGuid* guid, plVidDevice** out);
void plVidRelease(plVidDevice* dev);
// True when the device has non-local (AGP-style) video memory.
bool plVidHasNonLocalMemory(plVidDevice* dev);
// Memory figures of a kind of memory.
enum : unsigned { PLV_MEM_VIDEO = 0x1, PLV_MEM_LOCAL = 0x2, PLV_MEM_TEXTURE = 0x4 };
int plVidGetAvailableMem(plVidDevice* dev, unsigned kinds, uint32_t* total, uint32_t* free);
// Lists the device's 3-D drivers; fn returns false to stop.
using plVidEnumDriverFn = bool (*)(const plVidGuid* guid, const char* description, const char* name,
                                   const plVid3DDriverDesc* hardware, void* ctx);
int plVidEnumerate3DDrivers(plVidDevice* dev, plVidEnumDriverFn fn, void* ctx);
// Lists the device's display modes; fn returns false to stop.
using plVidEnumModeFn = bool (*)(int width, int height, int bitsPerPixel, void* ctx);
int plVidEnumerateModes(plVidDevice* dev, plVidEnumModeFn fn, void* ctx);

// ---------------------------------------------------------------------------------------
// The display
// ---------------------------------------------------------------------------------------

// Takes the window for the device's display; fullScreen asks for the whole screen.
int plVidSetCooperativeLevel(plVidDevice* dev, plWindow window, bool fullScreen);
// Switches the display to a listed mode (after plVidSetCooperativeLevel).
int plVidSetDisplayMode(plVidDevice* dev, int width, int height, int bitsPerPixel);
// Gives the screen back (window as it was before the mode was set).
int plVidRestoreDisplayMode(plVidDevice* dev);
// Makes the desktop visible over a full-screen display (before a message box): nothing to do
// on our backends, whose message boxes show over the game's window.
int plVidFlipToGDI(plVidDevice* dev);

// Shows the picture without a GL context of the window backend's own: the 3-D device's GL
// context lives on the same thread (set before the display mode; false at start).
void plVidSetPresentWithoutGL(bool on);
bool plVidPresentsWithoutGL();

// The save-file dialog of the screenshot: fills buf (size bytes) with the chosen path and
// returns true, or false when cancelled. Our backends have no file dialog: the answer is the
// one set by plVidSetSaveDialogAnswer (tests), else the dialog is cancelled with a note on
// standard error.
bool plVidSaveFileDialog(plWindow owner, const char* title, const char* filterName, const char* filterPattern,
                         const char* defaultExt, char* buf, size_t size);
// The next answer of the save dialog (null: cancel).
void plVidSetSaveDialogAnswer(const char* path);

// The 16-bit pixel format of new surfaces: bit count and the three channel masks.
struct plVidPixelFormat {
  int bitCount = 16;
  uint32_t redMask = 0xF800, greenMask = 0x07E0, blueMask = 0x001F;
};
// Asks for the format of the surfaces created from now on (5-6-5 until asked otherwise).
void plVidRequestPixelFormat(const plVidPixelFormat& fmt);
plVidPixelFormat plVidRequestedPixelFormat();

// ---------------------------------------------------------------------------------------
// Surfaces
// ---------------------------------------------------------------------------------------

struct plVidSurface;

enum : unsigned {
  PLV_CAPS_PRIMARY = 0x1,       // the visible surface
  PLV_CAPS_FLIP = 0x2,          // with a back buffer (backBuffers)
  PLV_CAPS_OFFSCREEN = 0x4,     // an ordinary drawing surface
  PLV_CAPS_SYSTEMMEMORY = 0x8,  // memory placement: all of them are heap memory here
  PLV_CAPS_VIDEOMEMORY = 0x10,
  PLV_CAPS_NONLOCALVIDMEM = 0x20,
  PLV_CAPS_3DDEVICE = 0x40,  // the 3-D device draws into it
  PLV_CAPS_ZBUFFER = 0x80,   // a 16-bit depth buffer
};
struct plVidSurfaceDesc {
  unsigned caps = 0;
  int width = 0, height = 0;  // ignored for the primary surface (the display mode's size)
  int backBuffers = 0;        // with PLV_CAPS_FLIP
};
int plVidCreateSurface(plVidDevice* dev, const plVidSurfaceDesc& desc, plVidSurface** out);
// A surface over memory the caller owns and keeps alive longer than the surface (rows pitch
// bytes apart). Locking it returns that memory.
int plVidCreateSurfaceOver(plVidDevice* dev, int width, int height, uint16_t* pixels, int pitch, plVidSurface** out);
// The back buffer of a flipping primary surface (owned by it, never released by itself).
int plVidGetBackBuffer(plVidSurface* primary, plVidSurface** out);
// Releases the surface (and the back buffer of a flipping surface). Null is ignored.
void plVidReleaseSurface(plVidSurface* s);

struct plVidLockInfo {
  uint16_t* pixels = nullptr;
  int width = 0, height = 0, pitch = 0;  // pitch in bytes
  plVidPixelFormat format;
};
// Locks may nest; the pointer stays valid while the surface exists (see the top).
int plVidLock(plVidSurface* s, plVidLockInfo* out);
int plVidUnlock(plVidSurface* s);
bool plVidIsLost(plVidSurface* s);
int plVidRestore(plVidSurface* s);
// Page locks (pinning the memory for an asynchronous blit); they nest.
int plVidPageLock(plVidSurface* s);
int plVidPageUnlock(plVidSurface* s);
int plVidGetPixelFormat(plVidSurface* s, plVidPixelFormat* out);
// Source colour key: pixels with a value in [low, high] are not copied by keyed blits.
int plVidSetColorKey(plVidSurface* s, uint16_t low, uint16_t high);

// Rectangles are {left, top, right, bottom} with right and bottom excluded; null means the
// whole surface. A blit stretches the source rectangle onto the destination rectangle
// (nearest pixel), so a doubled destination repeats each pixel twice in each direction.
enum : unsigned {
  PLV_BLT_WAIT = 0x1,
  PLV_BLT_ASYNC = 0x2,
  PLV_BLT_KEYSRC = 0x4,  // skip source pixels in the source's colour key
};
int plVidBlt(plVidSurface* dst, const plRect* dstRect, plVidSurface* src, const plRect* srcRect, unsigned flags);
// A large blit (a picture of a large video mode to the screen) is made in parts of its rows,
// handed to the runner set here: it runs work(context, 0) .. work(context, parts - 1), on as
// many threads as it likes, and returns true once all have returned, or false having run none
// (the blit is then made on the calling thread). Null, as at start: every blit on the caller.
using plVidPartsFn = bool (*)(void (*work)(void* context, int part), void* context, int parts);
void plVidSetBlitRunner(plVidPartsFn run);
int plVidColorFill(plVidSurface* dst, const plRect* rect, uint16_t color);
int plVidDepthFill(plVidSurface* zbuffer, const plRect* rect, uint16_t depth);
// Shows the back buffer of a flipping primary surface (its pixels are copied to the front).
int plVidFlip(plVidSurface* primary, unsigned flags);
// PLV_OK when the last blit or flip of the surface has finished (always, here).
int plVidGetBltStatus(plVidSurface* s);
int plVidGetFlipStatus(plVidSurface* s);

// ---------------------------------------------------------------------------------------
// Backend and test hooks
// ---------------------------------------------------------------------------------------

// "headless" or "sdl": the backend follows the core's (plCoreBackendName).
const char* plVidBackendName();

// The last frame presented, as the player would see it (all backends keep it).
struct plVidFrame {
  std::vector<uint16_t> pixels;  // width x height, rows packed
  int width = 0, height = 0;
  plVidPixelFormat format;
};
const plVidFrame& plVidLastFrame();
// Draws over every presented picture (the developer dialogs' windows): called with a copy of
// the frame, which is what is shown and kept. null removes it.
using plVidOverlayFn = void (*)(uint16_t* pixels, int width, int height, int pitch, const plVidPixelFormat& format,
                                void* ctx);
void plVidSetPresentOverlay(plVidOverlayFn fn, void* ctx);
// Presents the last frame again with the overlay drawn afresh (a modal dialog over a frozen
// game). false before any frame was presented.
bool plVidRepresent();
// Presents a black picture of that size when no frame has been presented yet (something for a
// dialog shown at start-up to stand on), in the window when no display mode is set yet (full
// screen unless a window is asked for); false, nothing done, once there is a frame.
bool plVidPresentBlank(plWindow window, int width, int height);
// Frames presented since the start or the last reset.
uint64_t plVidPresentCount();
void plVidResetPresented();
// Wall-clock seconds the backend spent showing pictures since the start (benchmarks).
double plVidPresentSeconds();
// The display state the backend was asked for.
struct plVidDisplayState {
  bool modeSet = false;
  bool fullScreen = false;
  int width = 0, height = 0, bitsPerPixel = 0;
};
plVidDisplayState plVidCurrentDisplay();
// Surfaces alive now (tests check that everything made was released).
int plVidLiveSurfaceCount();

// Makes the next `count` calls of an operation fail with a result (tests of failure paths).
enum plVidOp : int {
  PLV_OP_LOCK,
  PLV_OP_UNLOCK,
  PLV_OP_BLT,
  PLV_OP_COLORFILL,
  PLV_OP_FLIP,
  PLV_OP_PAGELOCK,
  PLV_OP_PAGEUNLOCK,
  PLV_OP_CREATESURFACE,
  PLV_OP_SETMODE,
  PLV_OP_RESTORE,
  PLV_OP_CREATE,
  PLV_OP_COUNT
};
void plVidInjectFault(plVidOp op, int result, int count = 1);
void plVidClearFaults();
