// The headless display of a GL picture test: the platform core on a manual clock, a window of
// the picture's size, Mesa's llvmpipe pinned and the video and rasteriser modules started on
// the first device.
#pragma once

#include <gtest/gtest.h>

#include "core/plCore.h"
#include "gl/plGl.h"
#include "qRender.h"
#include "qVideo.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace korv3test {

// Opens the display on the 3-D device (hardware) or on the software path, the window made for
// it in *window, in the display mode given (5: 640 x 480, 6: 800 x 600). qVidOpen's result: not
// 0 when it could not be opened (on the 3-D device: no GL context could be made).
inline int openTestDisplay(const char* windowClass, int width, int height, plWndProc proc, plWindow* window,
                           bool hardware = true, int mode = 5) {
  pinLlvmpipe();
  EXPECT_TRUE(plCoreInit());
  plTimeSetManual(true);
  plVidResetDeviceList();
  plGlSelect("gl");
  *window = plWindowCreate(windowClass, windowClass, plRect{0, 0, width, height}, proc, nullptr);
  testing::internal::CaptureStdout();  // the device list's printout
  qVidInit();
  testing::internal::GetCapturedStdout();
  qRndrInit();
  EXPECT_EQ(qVidSelectDevice(0), 1);
  return qVidOpen(*window, hardware ? 1 : 0, 1, mode);
}

// Closes what openTestDisplay opened.
inline void closeTestDisplay(plWindow window) {
  qVidClose();
  qRndrShutdown();
  plWindowDestroy(window);
  plCoreShutdown();
  plGlSelect(nullptr);
}

}  // namespace korv3test
