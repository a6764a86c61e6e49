// The 2-D tests' screen: the headless display opened at 640 x 480 in 5-6-5, the display
// surface the drawing target (as the front-end screens draw), and small procedural images.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace twodtest {

inline uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// A 16-bit image owning its pixels, filled by f(x, y); keyed on 0 when keyed is set.
template <class F>
Image* makeImage(int w, int h, F&& f, bool keyed = false) {
  Image* image = qImgCreate();
  auto* px = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(w) * h * 2));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px[y * w + x] = f(x, y);
  qImgSetSize(image, w, h);
  qImgSetFlags(image, static_cast<uint8_t>(QIMG_TWO_BYTES | QIMG_OWNS_PIXELS | (keyed ? QIMG_HAS_ALPHA : 0)));
  qImgSetPixels(image, px, nullptr);
  return image;
}

// A picture with colour everywhere: bands and a checker, so that misplaced pixels show.
inline Image* patternImage(int w, int h) {
  return makeImage(w, h, [](int x, int y) { return rgb(40 + x * 4 % 200, 60 + y * 5 % 180, ((x / 4 + y / 4) & 1) ? 220 : 90); });
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    plTimeSetManual(true);
    plVidResetDeviceList();
    plVidRequestPixelFormat({});
    window = plWindowCreate("TwoDTest", "2-D", plRect{0, 0, 640, 480}, proc, nullptr);
    ASSERT_NE(window, nullptr);
    testing::internal::CaptureStdout();
    qVidInit();
    testing::internal::GetCapturedStdout();
    qRndrInit();
    qErrSetEcho(0);
    ASSERT_EQ(qVidOpen(window, 0, 1, 5), 0);
    qRndrRect rect{0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};
    qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, qVidGetDisplayPitch());
    qRndrOpen();
    ASSERT_EQ(qVidLockDisplaySurface(), 0);
    qTwoDSetDoubleBuffered(1);
    qTwoDSetOptions(0, 640, 480);
    qErrClearRecords();
  }
  void TearDown() override {
    for (Image* i : images) qImgFree(i);
    qRndrShutdown();
    qVidClose();
    plWindowDestroy(window);
    plCoreShutdown();
  }
  static intptr_t proc(void*, const plMsg&) { return 0; }

  Image* keep(Image* i) {
    images.push_back(i);
    return i;
  }
  static uint16_t* pixels() { return qVidGetDisplayPixels(); }
  static int pitch() { return qVidGetDisplayPitch(); }
  static uint16_t at(int x, int y) {
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels()) + static_cast<size_t>(y) * pitch())[x];
  }
  static void clear(uint16_t c = 0) {
    for (int y = 0; y < qVidGetDisplayHeight(); ++y)
      for (int x = 0; x < qVidGetDisplayWidth(); ++x)
        reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels()) + static_cast<size_t>(y) * pitch())[x] = c;
  }
  static std::vector<uint16_t> snapshot() {
    std::vector<uint16_t> s;
    for (int y = 0; y < qVidGetDisplayHeight(); ++y)
      for (int x = 0; x < qVidGetDisplayWidth(); ++x) s.push_back(at(x, y));
    return s;
  }
  // The screen against a reference picture beside the test ("" when equal).
  static std::string picture(const std::string& name) {
    return korv3test::comparePicture16(korv3test::testDir() + "/" + name, pixels(), qVidGetDisplayWidth(),
                                       qVidGetDisplayHeight(), pitch(), 6);
  }

  plWindow window = nullptr;
  std::vector<Image*> images;
};

}  // namespace twodtest
