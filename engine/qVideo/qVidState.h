// The video module's private state, shared by its source files.
#pragma once

#include <vector>

#include "qVideo.h"
#include "video/plVideo.h"

struct VidPrivate {
  // The display.
  plWindow window = nullptr;
  VidRect clientRect{0, 0, 0, 0};
  plVidDevice* dd = nullptr;
  bool everOpened = false;  // qVidFrameNumber starts at 0 only at the first open
  plVidSurface* zbuffer = nullptr;
  VidRect displayRect{0, 0, 0, 0};

  // The screen pixel format.
  int redBits = 0, greenBits = 0, blueBits = 0;
  uint32_t redMask = 0, greenMask = 0, blueMask = 0;
  int redShift = 0, greenShift = 0, blueRightShift = 0;
  uint32_t red8Mask = 0, green8Mask = 0, blue8Mask = 0;

  // Devices (built once at module start).
  VidDevice devices[QVID_MAX_DEVICES] = {};
  int deviceCount = 0;
  int usableDriverCount = 0;
  int devicesSeen = 0;
  VidDevice* selectedDevice = nullptr;
  VidDriver* selectedDriver = nullptr;

  // The text scratch bitmap.
  std::vector<uint16_t> textPixels;
  VidTextBitmap textBitmap{nullptr, 0, 0, 0};

  // A whole clear of the render surface left to the rasteriser's render workers: the next lock
  // of the surface asks the rasteriser to fill it as its next view begins (each band its own
  // rows); anything else that reaches the surface first fills it at once.
  bool renderFill = false;
  uint16_t renderFillPixel = 0;
};

extern VidPrivate gVid;

// Fills the render surface now when its clear was left to the rasteriser (renderFill) and the
// rasteriser has not taken it yet, and has the rasteriser finish what it was asked to draw.
void qVidFinishRenderFill();

// Reports a failing layer call with the caller's place.
#define QVID_REPORT_ERROR(code) qVidReportError((code), __FILE__, __LINE__)
// Reports an engine failure of the video module.
#define QVID_FAIL(...) Q_REPORT(QERR_FAILURE, __VA_ARGS__)

// Converts between the engine's and the layer's rectangles.
inline plRect qVidToPlRect(const VidRect& r) { return plRect{r.left, r.top, r.right, r.bottom}; }

// Frees the text scratch bitmap.
void qVidFreeTextBitmap();
// Points the rasteriser, the 2-D effects and the 2-D widgets at nothing: called when the surfaces
// they drew into are released, so a late draw does nothing instead of writing freed memory.
void qVidDropDrawTargets();
// Makes the text scratch bitmap of the window surface's size, filled with black.
void qVidCreateTextBitmap();

// The hardware renderer's hold on the render surface: with a device, the render surface's
// picture lives in the device's framebuffer. Locks read it into the surface's memory, unlocks
// write the memory back, presentation reads it; clears go to the device.
bool qVidD3DOwnsSurface(const VidSurface* s);
void qVidD3DReadInto(VidSurface* s);
void qVidD3DWriteFrom(VidSurface* s);
int qVidD3DClear(const VidRect* rect, bool color, bool depth);

// The 2-D layer of the hardware path: what the software path draws onto the display surface
// (dialogs, fonts, movies, the HUD's 2-D parts) is drawn over the device's picture at
// presentation. A frame that began a 3-D scene and drew its 2-D parts through
// qVidTargetSceneLayer lays it keyed (black is a hole the scene shows through); otherwise it is
// laid whole. The first lock of the layer (fromLock) after a presented scene fills it with the
// picture presented last, so a 2-D screen opened over a mission (pause, blur, capture) starts
// from what the player saw, as the software path's display surface does; the first scene layer
// after 2-D screens starts empty.
void qVidD3DTouchLayer(bool fromLock);
// Draws a pending screen tint (except on a scene layer's frame) and then the layer over the
// picture when it was drawn into since the last presentation.
void qVidD3DComposeLayer();
