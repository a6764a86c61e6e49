// A started video module with a headless window, shared by the video tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "qError.h"
#include "qRender.h"
#include "qVideo.h"
#include "video/plVideo.h"

class VidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    plTimeSetManual(true);  // holds sleep 100 ms: let them pass at once
    plVidResetDeviceList();
    plVidRequestPixelFormat({});
    plVidClearFaults();
    plVidResetPresented();
    window = plWindowCreate("VidTest", "video", plRect{0, 0, 640, 480}, proc, nullptr);
    ASSERT_NE(window, nullptr);
    startModule();
    qRndrInit();
    qErrSetEcho(0);
    qErrClearRecords();
  }
  void TearDown() override {
    qVidClose();
    plWindowDestroy(window);
    EXPECT_EQ(plVidLiveSurfaceCount(), 0);
    plCoreShutdown();
  }
  // qVidInit with its device list printed; returns what it printed.
  static std::string startModule() {
    testing::internal::CaptureStdout();
    qVidInit();
    return testing::internal::GetCapturedStdout();
  }
  static intptr_t proc(void*, const plMsg&) { return 0; }
  // Opens the software display in a mode; fails the test otherwise.
  void open(int mode, int fullScreen = 1) { ASSERT_EQ(qVidOpen(window, 0, fullScreen, mode), 0); }
  static uint16_t* rowOf(const VidSurface& s, int y) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(s.pixels) + static_cast<size_t>(y) * s.pitch);
  }

  plWindow window = nullptr;
};
