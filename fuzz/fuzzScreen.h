// The headless 640 x 480 screen the dialog fuzz targets draw on: the platform core on a manual
// clock, the display opened in its 16-bit mode with the rasteriser drawing into it, and the
// list pool, reader and image modules started. The window is the caller's to destroy.
#pragma once

#include "core/plCore.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "video/plVideo.h"

inline intptr_t FuzzIgnoreMessages(void*, const plMsg&) { return 0; }

inline plWindow FuzzOpenScreen(const char* windowClass, const char* title) {
  plCoreInit();
  plTimeSetManual(true);
  // The screen's 2-D overlay is made before the caller registers its exit handler, so that it
  // outlives that handler: closing the display there points the overlay at nothing.
  qTwoDOverlayList();
  plVidResetDeviceList();
  plVidRequestPixelFormat({});
  plWindow window = plWindowCreate(windowClass, title, plRect{0, 0, 640, 480}, FuzzIgnoreMessages, nullptr);
  qVidInit();
  qRndrInit();
  qVidOpen(window, 0, 1, 5);
  qRndrRect rect{0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};
  qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, qVidGetDisplayPitch());
  qRndrOpen();
  qListPoolInit(64);
  qRdrInit(nullptr);
  qImgInit(nullptr, 0);
  return window;
}

// Closes what FuzzOpenScreen opened, and the window.
inline void FuzzCloseScreen(plWindow window) {
  qImgShutdown();
  qRdrTerm();
  qPathListFreeDefault();
  qListPoolTerm();
  qRndrShutdown();
  qVidClose();
  plWindowDestroy(window);
  plCoreShutdown();
}
