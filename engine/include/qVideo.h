// qVideo: display devices, video modes, surfaces, presentation and screen capture.
//
// Three surface descriptors stand for the display: the render surface (where the 3-D
// picture is drawn), the display surface (what is presented) and the window surface (the
// visible screen). One table of driver functions (qVidDriver) does the device work; the
// software driver presents by blitting, the Direct3D driver by flipping. Results are 0 or the
// layer's codes below; failures are reported through the engine's error reporter first.
#pragma once

#include <cstdint>

#include "core/plCore.h"

struct Image;
struct plVidSurface;
struct plVidDevice;

// ---- result codes -----------------------------------------------------------------------------

enum : int {
  QVID_OK = 0,
  QVID_ERR_GENERAL = 0x5156FFFF,       // general failure (after a report)
  QVID_ERR_NOT_OPEN = 0x51560000,      // display not open
  QVID_ERR_ALREADY_OPEN = 0x51560001,  // display already open
  QVID_ERR_NO_SURFACE = 0x400,         // Present without the window or display surface
};

// ---- records ----------------------------------------------------------------------------------

// A rectangle {left, top, right, bottom}; right and bottom are excluded.
struct VidRect {
  int32_t left, top, right, bottom;
};

// A surface descriptor.
struct VidSurface {
  int32_t width;          // pixels per row
  int32_t height;         // rows
  int32_t pitch;          // bytes per row (filled by lock)
  int32_t ready;          // set to 1 by every successful lock
  uint16_t* pixels;       // filled by lock; on our layer it stays valid while the surface exists
  int32_t locked;         // 1 between lock and unlock
  int32_t pageLocked;     // 1 while page-locked for an asynchronous blit
  int32_t attached;       // 1 when the surface belongs to the window surface's flip chain
  plVidSurface* surface;  // null when not created
};

// A display mode kept for a device.
struct VidMode {
  int32_t width, height;
  int32_t bitsPerPixel;  // always 16
  int32_t kind;          // 1
  char name[16];         // "%dx%dx%d"
};

struct VidGuid {
  uint8_t bytes[16];
};

// The capabilities of a 3-D driver as the enumeration gives them.
struct VidHardwareDesc {
  uint32_t flags;  // 0: does not interface with hardware
  uint32_t colorModel;
  uint32_t depthBits;
  uint32_t srcBlendCaps, destBlendCaps;
  uint32_t textureAddressCaps;
  uint32_t maxTextureWidth, maxTextureHeight;  // 0 is replaced by 256
};

// A usable Direct3D driver of a device.
struct VidDriver {
  char name[32];
  char description[96];
  VidGuid* guidPointer;  // points at guid, or null
  VidGuid guid;
  VidHardwareDesc hardwareDescription;
};

enum { QVID_MAX_DEVICES = 4, QVID_MAX_DRIVERS = 4, QVID_MAX_MODES = 32 };

// A kept display device.
struct VidDevice {
  VidGuid* guidPointer;  // points at guid, or null for the primary display driver
  VidGuid guid;
  char name[32];  // "[AGP]" appended when the device has AGP memory
  char description[96];
  uint32_t totalVideoMemory, freeVideoMemory;
  int32_t displayMemory;  // free video memory less free texture memory when that is smaller
  uint32_t totalTextureMemory, freeTextureMemory;
  int32_t hasAGP;
  int32_t driverCount;
  VidDriver drivers[QVID_MAX_DRIVERS];
  int32_t index;
  int32_t modeCount;
  VidMode modes[QVID_MAX_MODES];
  int32_t tex555, tex565, tex1555, tex4444;
};

// A Direct3D texture.
struct VidTexture {
  void* staging;
  void* deviceSurface;
  void* deviceTexture;
  int32_t alphaKind;  // 1 opaque, 4 alpha buffer, 5 one-bit alpha
  int32_t addressU, addressV;
};

// The text scratch bitmap: 16-bit pixels of the screen format, rows pitch bytes apart, the
// window surface's size. It stands for the device context text is drawn into.
struct VidTextBitmap {
  uint16_t* pixels;
  int32_t width, height, pitch;
};

struct VidPaletteEntry {
  uint8_t red, green, blue, flags;
};

struct VidPoint3 {
  float x, y, z;
};

// The table of driver functions, filled whole by qVidInstallDriver.
struct VidDriverTable {
  // Group 1: the display driver.
  int (*Open)();
  int (*Close)();
  int (*Present)(const VidRect* source, const VidRect* dest, int wait, int composedOnDisplay);
  int (*PresentDone)();
  int (*SetPalette)(int first, int count, const VidPaletteEntry* entries);
  int (*SetMode)(int modeId);
  int (*Unlock)(VidSurface* surface);
  int (*Lock)(VidSurface* surface);
  int (*Clear)(const VidRect* rect, VidSurface* surface);
  int (*ClearZ)(const VidRect* rect);
  // Group 2: services.
  int (*BlitRenderToDisplay)(const VidRect* source, const VidRect* dest);
  int (*BlitDisplayToRender)(const VidRect* source, const VidRect* dest);
  int (*BlitImage)(Image* image, int keyed, const VidRect* source, const VidRect* dest);
  VidTexture* (*CreateTexture)(const char* name, Image* image, int alphaMode, int clampU, int clampV);
  int (*LockTexture)(VidTexture* texture, uint16_t** pixels, int* pitch);
  int (*UnlockTexture)(VidTexture* texture);
  void (*ReleaseTextureSurface)(VidTexture* texture);
  void (*UpdateTexture)(VidTexture* texture, Image* image);
  void (*FreeTexture)(VidTexture* texture);
  void (*Unused10)();
  plVidSurface* (*CreateImageSurface)(Image* image);
  plVidSurface* (*FreeImageSurface)(Image* image);
  int (*QueryVideoMemory)(int device, uint32_t* total, uint32_t* free);
  int (*QueryTextureMemory)(int device, uint32_t* total, uint32_t* free);
  int (*DeviceHasAGP)(int device);
  int (*GetTextDC)(Image* image, VidTextBitmap** dc);
  int (*CopyTextImage)(Image* image);
  void (*SetFogEnable)(int on);
  void (*SetFogStart)(float value);
  void (*SetFogEnd)(float value);
  void (*EnableLinearFog)(float start, float end);
  int (*DrawScreenPolygon)(const VidPoint3* points, int n);
  int (*DrawFlat)(uint16_t pixel, int alpha, int n, int overwrite);
  int (*DrawColored)(const VidPoint3* points, const uint16_t* pixels, int alpha, int n, int overwrite);
  int (*DrawLit)(const float* baseColor, int flags, int alpha, int n, int overwrite);
  int (*DrawTextured)(int n, VidTexture* texture, float alpha, int overwrite);
  int (*DrawTexturedLit)(int n, VidTexture* texture, float alpha, int overwrite);
  int (*DrawTexturedShaded)(int flags, int n, VidTexture* texture, float alpha, int overwrite);
  int (*DrawTexturedShadedPerVertex)(int flags, int n, VidTexture* texture, float alpha, int overwrite);
  int (*DrawColorLit)(const float (*colors)[3], int flags, int n, VidTexture* texture, float alpha, int overwrite);
  int (*DrawLayered)(int n, VidTexture* texture);
  int (*DrawLayeredShaded)(int flags, int n, VidTexture* texture);
  int (*DrawLayeredShadedPerVertex)(int flags, int n, VidTexture* texture);
  int (*DrawLayeredColorLit)(const float (*colors)[3], int flags, int n, VidTexture* texture);
  int (*DrawPoint)(const VidPoint3* point, uint16_t pixel, int alpha);
  void (*FlushTransparent)();
  void (*FlushOverwrite)();
  void (*FlushOverlay)();
  void (*ApplyFogColor)();
};

// ---- module state -----------------------------------------------------------------------------

extern int qVidHardwareMode;      // 0 software rasteriser, 1 Direct3D, 2 further hardware mode
extern uint32_t qVidFrameNumber;  // frames presented: the engine's frame stamp; never goes back
// The same count under the name the scene graph, the camera and the model module read it by:
// their current frame number (lighting stamps, the moving window of nodes, the once-per-frame
// guards of cycled textures, texture scrolling and static relighting).
inline uint32_t& qVidFrameCount = qVidFrameNumber;
extern VidSurface qVidRenderSurface;
extern VidSurface qVidDisplaySurface;
extern VidSurface qVidWindowSurface;
extern VidDriverTable qVidDriver;
extern int qVidFullScreen;
extern int qVidPixelDoubled;
extern int qVidDoubleBuffer;
extern int qVidHoldCount;
extern int qVidSceneOpen;
extern int qVidIsOpen;
extern int qVidBitsPerPixel;
extern int qVidClearEnabled;
extern uint16_t qVidClearColor;
extern int qVidDither;                 // -1: dithering on
extern uint8_t qVidPaletteBrightness;  // 4 leaves palettes unchanged

// ---- module start, devices and drivers --------------------------------------------------------

// Module start: zeroes the state, installs the software driver and selects the first device.
// Run once when the engine's frame window is built.
void qVidInit();
// The engine frame window's reset of the video state to its defaults (qVidInit), before the
// window exists; 0.
int qVidInitState();
// Fills the whole driver table; sets qVidHardwareMode and qVidFullScreen.
void qVidInstallDriver(int hardware, int fullScreen);
// Sets qVidHardwareMode; returns the old value.
int qVidSetHardwareMode(int value);
// Lists the devices, their Direct3D drivers and modes (printing the list); 1, or 0 on failure.
int qVidEnumDevices();
// qVidEnumDevices, then selects the first record without a driver.
void qVidSelectFirstDevice();
// -1: software rendering on the first record (returns 0); else that device and its first
// driver with Direct3D (returns 1).
int qVidSelectDevice(int index);
int qVidGetDeviceCount();
int qVidGetDriverCount();
// The description of a kept device ("" beyond the table).
const char* qVidGetDeviceDescription(int index);
// The selected device's description, or "Default".
const char* qVidGetDeviceName();
// The selected driver's description, or "Brelk".
const char* qVidGetDriverName();
uint32_t qVidGetDeviceFreeVideoMemory(int index);
uint32_t qVidGetDeviceFreeTextureMemory(int index);
// 1 in software mode; 0 without a selected device; else 1 when every asked capability is
// there (bit 0 the multiplying blend, bit 1 clamped texture addressing).
int qVidHasCaps(int flags);
// A kept device record (null beyond the count); the selected device and driver.
const VidDevice* qVidGetDevice(int index);
const VidDevice* qVidGetSelectedDevice();
const VidDriver* qVidGetSelectedDriver();
// Driver-table memory slots: software 0; device -1 asks now; else the recorded figures.
int qVidQueryVideoMemory(int device, uint32_t* total, uint32_t* free);
// The largest total local video memory, in bytes, that any display device reports; asked of
// the devices themselves, so it needs no module start (the machine profile reads it first).
uint32_t qVidMeasureVideoMemory();
int qVidQueryTextureMemory(int device, uint32_t* total, uint32_t* free);
int qVidDeviceHasAGP(int device);

// ---- opening the display and video modes ------------------------------------------------------

// Opens the display on the window in a mode (2..10); 0 or a code. qVidFrameNumber starts
// at 0 at the first open after qVidInit and keeps counting across later ones.
int qVidOpen(plWindow window, int hardware, int fullScreen, int modeId);
// Closes the display; 0, or 0x51560000 when it was not open.
int qVidClose();
int qVidIsOpenQuery();
// 0x51560000 when not open; else sizes the mode and runs the SetMode slot (0 or 1).
int qVidSetMode(int modeId);
// Sizes the mode and runs the SetMode slot without the open test.
int qVidResetMode(int modeId);
// Sizes of the three descriptors and qVidPixelDoubled for a mode id; others change nothing.
void qVidSetModeSize(int modeId);
// When the display is open, full screen and the window minimised, restores the window from its
// icon: 1 when it did, else 0. The engine frame window calls it on every activation.
int qVidRestoreIconic();
// The activation of a state: qVidRestoreIconic; 0.
int qVidOnActivate();
// Re-reads the window's client rectangle in screen coordinates; 0.
int qVidUpdateClientRect();
// The client rectangle last read.
VidRect qVidGetClientRect();

// ---- the screen pixel format ------------------------------------------------------------------

void qVidSetPixelFormat(int redBits, int greenBits, int blueBits, uint32_t redMask, uint32_t greenMask,
                        uint32_t blueMask);
void qVidGetChannelBits(int* r, int* g, int* b);
void qVidGetChannelMasks(uint32_t* r, uint32_t* g, uint32_t* b);
// Red and green left shifts and the blue right shift of qVidRGBToPixel.
void qVidGetChannelShifts(int* redShift, int* greenShift, int* blueRightShift);
// A 16-bit pixel of the screen format from 8-bit channels.
uint32_t qVidRGBToPixel(uint8_t r, uint8_t g, uint8_t b);
// The same from channels 0..255 as floats, each rounded to the nearest integer.
uint32_t qVidColorToPixel(const float color[3]);
// The installed DirectX level (0x600 on our layer) and platform.
void qVidProbeDirectX(int* version, int* platform);

// ---- surfaces ---------------------------------------------------------------------------------

uint16_t* qVidGetRenderPixels();
int qVidGetRenderWidth();
int qVidGetRenderHeight();
int qVidGetRenderPitch();
int qVidIsRenderLocked();
uint16_t* qVidGetDisplayPixels();
int qVidGetDisplayWidth();
int qVidGetDisplayHeight();
int qVidGetDisplayPitch();
int qVidGetDisplayReady();
int qVidGetBitsPerPixel();
// {0, 0, display width, display height} in one static record each call overwrites.
VidRect* qVidGetDisplayRect();

// Locks the render surface and makes it the target of the rasteriser, the 2-D effects and
// the 2-D widgets. On failure the targets are left null (nothing may draw) and the code is
// returned; 0 on success.
int qVidLockRenderSurface();
int qVidUnlockRenderSurface();
// The same for the display surface, locked only with Direct3D or in pixel-doubled modes (where
// it is unlocked again at once: its pointer stays valid on our layer).
int qVidLockDisplaySurface();
int qVidUnlockDisplaySurface();
// The hardware path's frame with a 3-D scene: points the rasteriser, the 2-D effects and the
// 2-D widgets at the display surface, which the device lays keyed over the scene at
// presentation: its pixels of qVidSceneLayerKey are holes, every other colour (black too) is
// drawn over the scene as the software path draws it over its render surface. It is emptied
// (filled with the key) where the frame cleared the render surface, and whole when the frame
// before showed no scene. Returns 0; without the 3-D device it does nothing and returns 1.
int qVidTargetSceneLayer();
// The scene layer's empty pixel: the dimmest blue (1 of 31), all but black, so that what 2-D
// drawing blends over an empty pixel looks as it does over black, and no picture is likely to
// hold it.
constexpr uint16_t qVidSceneLayerKey = 0x0001;
int qVidLockWindowSurface();
int qVidUnlockWindowSurface();
int qVidClearRenderSurface(const VidRect* rect);
int qVidClearDisplaySurface(const VidRect* rect);
int qVidClearZBuffer(const VidRect* rect);
void qVidSetClearColor(uint16_t pixel);
// Sets qVidClearEnabled; returns the old value.
int ClearScreenBuffer(int on);

// ---- presentation -----------------------------------------------------------------------------

// Presents the frame unless output is held (then returns the hold count and changes
// nothing); counts qVidFrameNumber; returns the Present slot's result.
int qVidPresent(const VidRect* source, const VidRect* dest, int wait, int composedOnDisplay);
// release 0: hold one more (sleeps 100 ms); nonzero: release one. Returns the new count.
int qVidHoldOutput(int release);
// Double buffering of the software driver; returns the old value.
int qVidSetDoubleBuffer(int on);
void qVidBeginScene();
void qVidEndScene();
// Makes the desktop visible before a message box.
void qVidFlipToGDI();

// ---- images and blits -------------------------------------------------------------------------

// Clamps *value into [low, high]; returns by how much it moved (0 when inside).
int qVidClipCoord(int32_t* value, int low, int high);
// Blits an image with a surface at (x, y) of the display, clipped. 0, a positive amount when
// it lies right of (or below) the display, a negative one when left of (or above) it, -1 on
// a blit error.
int qVidBlitImage(Image* image, int x, int y, const VidRect* sourceRect);
// Makes an image surface over the image's own pixels (which the image keeps); null when the
// image has none, has one already, or carries alpha on a device with 4-4-4-4 textures.
plVidSurface* qVidDDCreateImageSurface(Image* image, unsigned memoryCaps);
plVidSurface* qVidDDCreateImageSurfaceFast(Image* image);
// Releases the image's surface; returns the old one (the pointer only; it is released).
plVidSurface* qVidDDFreeImageSurface(Image* image);

// Reports a layer result as "DirectDraw Error [name]"; 0 for code 0, else -1.
int qVidReportError(int code, const char* sourceFile, int line);

// ---- driver functions (what qVidInstallDriver puts in the table) ------------------------------

int qVidDDOpen();
int qVidDDClose();
int qVidDDPresent(const VidRect* source, const VidRect* dest, int wait, int composedOnDisplay);
int qVidD3DPresent(const VidRect* source, const VidRect* dest, int wait, int composedOnDisplay);
int qVidDDPresentDone();
int qVidD3DPresentDone();
int qVidDDSetPalette(int first, int count, const VidPaletteEntry* entries);
int qVidDDSetMode(int modeId);
int qVidDDLock(VidSurface* surface);
int qVidDDUnlock(VidSurface* surface);
int qVidDDClear(const VidRect* rect, VidSurface* surface);
int qVidDDClearZ(const VidRect* rect);
int qVidDDBlitRenderToDisplay(const VidRect* source, const VidRect* dest);
int qVidDDBlitDisplayToRender(const VidRect* source, const VidRect* dest);
int qVidDDBlitImage(Image* image, int keyed, const VidRect* source, const VidRect* dest);
int qVidDDGetTextDC(Image* image, VidTextBitmap** dc);
int qVidDDCopyTextImage(Image* image);
// Reads the window surface's pixel format into the screen format; 0 or 0x5156FFFF.
int qVidDDReadPixelFormat(plVidSurface* surface);
// Creates the surfaces of the current mode; releases them again.
int qVidDDCreateSurfaces();
int qVidDDReleaseSurfaces();
void qVidDDReleaseAll();
// The open device object (null when the display is closed), for the Direct3D code and tests.
plVidDevice* qVidGetDeviceObject();
// The text scratch bitmap (null when the display is closed).
VidTextBitmap* qVidGetTextBitmap();

// ---- Direct3D: the hardware renderer on the 3-D device ------------------------------------------

// The primitive type of the Direct3D polygon slots: triangle fan (6) or strip (5); points are
// drawn as a point list (1).
enum { QVID_PRIM_POINTLIST = 1, QVID_PRIM_TRIANGLESTRIP = 5, QVID_PRIM_TRIANGLEFAN = 6 };
extern int qVidD3DPrimitiveType;

// The polygon queues' sizes.
enum {
  QVID_MAX_OVERWRITE_POLYS = 384,
  QVID_MAX_TRANSPARENT_POLYS = 6000,
  QVID_MAX_TRANSPARENT_VERTICES = 24000,
};

// Makes the device on the render surface's size and format (every mode set in hardware mode),
// with a depth buffer cleared to 0 and tested greater or equal, and its fixed render states;
// the state caches start empty. 0, or a code (reported) when no 3-D device can be made.
int qVidD3DCreateDevice();
// Releases the device (nothing without one); textures stay as records.
void qVidD3DReleaseDevice();
// Frees the two default textures (only when everything is released).
void qVidD3DFreeDefaultTextures();
// Clears the Direct3D state (module start).
void qVidD3DResetState();
// Puts the texture, fog and drawing functions in the table's Direct3D slots.
void qVidD3DInstallSlots(VidDriverTable* table);
// Scene bracket: begin sends the pending fill mode and dither and makes due textures.
void qVidD3DBeginScene();
void qVidD3DEndScene();
// 1 while the device exists; the renderer's name ("" without one).
int qVidD3DIsOpen();
const char* qVidD3DRendererName();
// The default texture (opaque test pattern; what qVidCreateTexture gives for an image that
// cannot be a texture) and the clear one (every texel transparent, for screen polygons); made
// when the display opens, freed only when everything is released.
VidTexture* qVidDefault();
VidTexture* qVidDefaultClear();
// The CreateTexture slot: a texture of the image, or qVidDefault (reported) for one too large,
// not a power of two where the device needs it, more than 8 times longer than wide or
// paletted; a square-only device gets the image resampled square first. alphaMode 0: the
// screen layout; else 4-4-4-4 for an image with alpha on a device with it, 1-5-5-5 otherwise
// (black transparent without an alpha buffer). clampU, clampV: clamped addressing.
VidTexture* qVidCreateTexture(const char* name, Image* image, int alphaMode, int clampU, int clampV);

// The polygon slots, on the vertex records and the per-vertex light records the model module
// filled. An opaque polygon without the overwrite switch is drawn at once; any other waits in
// the transparent or overwrite queue. 0, or a code.
// A flat polygon of one 16-bit colour, alpha 0..255.
int qVidD3DDrawFlat(uint16_t pixel, int alpha, int n, int overwrite);
// A flat polygon of a float colour lit and fogged per vertex (fog kind in flags).
int qVidD3DDrawFlatShaded(const float* baseColor, int flags, int alpha, int n, int overwrite);
// A textured polygon at an opacity 0..1 (null texture: untextured white).
int qVidD3DDrawTextured(int n, VidTexture* texture, float alpha, int overwrite);
// Textured with one light and fog value (vertex 0's) or with each vertex's own.
int qVidD3DDrawTexturedShaded(int flags, int n, VidTexture* texture, float alpha, int overwrite);
int qVidD3DDrawTexturedShadedVarying(int flags, int n, VidTexture* texture, float alpha, int overwrite);
// The same three with the current shadow layers (0 to 7) multiplied over them, drawn at once.
int qVidD3DDrawTexturedLayers(int n, VidTexture* texture);
int qVidD3DDrawTexturedShadedLayers(int flags, int n, VidTexture* texture);
int qVidD3DDrawTexturedShadedVaryingLayers(int flags, int n, VidTexture* texture);
// A point of a 16-bit colour; alpha below 255 waits in the transparent queue.
int qVidD3DDrawPoint(const VidPoint3* point, uint16_t pixel, int alpha);

// Pending states, sent at the first scene after the next mode set: wire frame (0 solid, 1
// wire frame) and dither.
void VideoSetWireFrame(int value);
void VideoSetDither(int value);
// The light colour (0..1 per channel) the lit slots scale by; with Direct3D also its strongest
// channel (0 red, 1 green, 2 blue). The colour is kept x 255.
void qVidSetLightColor(const float* rgb);
const float* qVidGetLightColor(int* strongest);
// The pending fog colour (0..1); qVidApplyFogColor hands it to the device when it changed.
void qVidSetFogColor(const float* rgb);
void qVidApplyFogColor();

// The overlay quad: a translucent colour over the rectangle (null: the whole display), alpha
// 0..1, drawn by the FlushOverlay slot; its depth value.
void qVidD3DSetOverlay(uint16_t pixel, const VidRect* rect, float alpha);
void qVidD3DSetOverlayDepth(float depth);
// What qVidD3DSetOverlay was last given, and its calls since the last reset (tests).
struct VidOverlayRecord {
  int calls;
  uint16_t pixel;
  bool hasRect;
  VidRect rect;
  float alpha;
};
const VidOverlayRecord* qVidD3DOverlayRecord();
void qVidD3DOverlayRecordReset();
// Polygons waiting in the transparent queue (and the pool vertices they hold), and in the
// overwrite queue.
int qVidD3DQueuedTransparent(int* vertices);
int qVidD3DQueuedOverwrite();

// ---- screen capture ---------------------------------------------------------------------------

// A new image (owned by the caller) copied from the render (0), display (1) or window (2)
// surface; null for another value or when nothing can be copied.
Image* qVidCaptureSurface(int which);
// Copies a rectangle of a surface into an image (made when null, of the rectangle's size as
// given). The rectangle is clipped to the surface and written back; the visible part lands
// where it lies in the given rectangle. Null when nothing is left, or when the given image is
// too small for the rectangle.
Image* qVidCaptureRect(int which, VidRect* rect, Image* image);

// A screen picture as a 24-bit bottom-up bitmap file.
class CaptureImage {
 public:
  CaptureImage();
  ~CaptureImage();
  CaptureImage(const CaptureImage&) = delete;
  CaptureImage& operator=(const CaptureImage&) = delete;

  // Captures the window surface in the screen's format; 1, or 0 when nothing was captured.
  int CaptureScreen();
  // Converts a 16-bit image with the current masks into the bitmap; 1, or 0 on failure.
  int SetImage(const Image* image);
  // Writes the bitmap file (created or overwritten); 1, or 0 when it cannot be written.
  int WriteFile(const char* fileName);
  // Asks for a file name with the save dialog and writes the file there; 1 or 0.
  int SaveWithDialog(plWindow owner);
  // Exchanges two rows of the data; 0 for a row beyond the height, else 1.
  int SwapRows(int a, int b);
  void FreeData();

  // The bitmap headers as they are written (little-endian, field by field).
  struct FileHeader {
    uint16_t type;  // "BM"
    uint32_t size;
    uint16_t reserved1, reserved2;
    uint32_t offBits;
  };
  struct InfoHeader {
    uint32_t size;
    int32_t width, height;
    uint16_t planes, bitCount;
    uint32_t compression, sizeImage;
    int32_t xPelsPerMeter, yPelsPerMeter;
    uint32_t clrUsed, clrImportant;
  };

  int32_t width = 0, height = 0;
  FileHeader fileHeader{};
  InfoHeader infoHeader{};
  uint32_t redMask = 0xF800, greenMask = 0x07E0, blueMask = 0x001F;
  int32_t redBits = 5, greenBits = 6, blueBits = 5;
  uint8_t* data = nullptr;  // blue, green, red per pixel, bottom row first
  int32_t rowBytes = 0;     // width x 3, padded to 4 bytes
};
