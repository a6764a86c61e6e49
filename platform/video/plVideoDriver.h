// The record of functions a video backend fills in. Private to platform/video.
#pragma once

#include "video/plVideo.h"

struct plVideoDriver {
  const char* name;
  // Takes the window for the display; width x height is the picture the game will present.
  bool (*setMode)(plWindow window, int width, int height, bool fullScreen);
  // Gives the window back as it was (leaves full screen, frees what setMode made).
  void (*restoreMode)();
  // Shows a frame (rows pitch bytes apart) in the window.
  void (*present)(const uint16_t* pixels, int width, int height, int pitch, const plVidPixelFormat& format);
};

const plVideoDriver* plVideoHeadlessDriver();
const plVideoDriver* plVideoSdlDriver();  // null when SDL2 is not built in
