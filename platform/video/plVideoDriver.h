// The record of functions a video backend fills in. Private to platform/video.
#pragma once

#include "video/plVideo.h"

struct plVideoDriver {
  const char* name;
  // Takes the window for the display; width x height is the picture the game will present.
  bool (*setMode)(plWindow window, int width, int height, bool fullScreen);
  // Gives the window back as it was (leaves full screen, frees what setMode made).
  void (*restoreMode)();
  // Shows a frame (rows pitch bytes apart) in the window. The backend may read the pixels after
  // it returns, until finish.
  void (*present)(const uint16_t* pixels, int width, int height, int pitch, const plVidPixelFormat& format);
  // Returns once the backend no longer reads the pixels of the last frame presented (they are
  // about to be written or freed).
  void (*finish)();
};

const plVideoDriver* plVideoHeadlessDriver();
const plVideoDriver* plVideoSdlDriver();  // null when SDL2 is not built in
