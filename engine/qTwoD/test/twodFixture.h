// The 2-D tests' screen: the headless display opened in 5-6-5 at 640 x 480 (or the video mode a
// test's fixture asks for), the display surface the drawing target (as the front-end screens
// draw), and small procedural images.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "qRender.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace twodtest {

inline uint16_t rgb(int r, int g, int b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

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
  return makeImage(
      w, h, [](int x, int y) { return rgb(40 + x * 4 % 200, 60 + y * 5 % 180, ((x / 4 + y / 4) & 1) ? 220 : 90); });
}

// The display size of the video modes a screen test can open (mode 5 640 x 480, 6 800 x 600,
// 7 1024 x 768).
inline plRect modeRect(int mode) {
  switch (mode) {
    case 6: return plRect{0, 0, 800, 600};
    case 7: return plRect{0, 0, 1024, 768};
    default: return plRect{0, 0, 640, 480};
  }
}

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() = default;
  // A fixture of another display size passes its video mode.
  explicit ScreenTest(int mode) : videoMode(mode) {}

  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    plTimeSetManual(true);
    plVidResetDeviceList();
    plVidRequestPixelFormat({});
    const plRect size = modeRect(videoMode);
    window = plWindowCreate("TwoDTest", "2-D", size, proc, nullptr);
    ASSERT_NE(window, nullptr);
    testing::internal::CaptureStdout();
    qVidInit();
    testing::internal::GetCapturedStdout();
    qRndrInit();
    qErrSetEcho(0);
    ASSERT_EQ(qVidOpen(window, 0, 1, videoMode), 0);
    ASSERT_EQ(qVidGetDisplayWidth(), size.right);
    ASSERT_EQ(qVidGetDisplayHeight(), size.bottom);
    qRndrRect rect{0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};
    qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, qVidGetDisplayPitch());
    qRndrOpen();
    ASSERT_EQ(qVidLockDisplaySurface(), 0);
    qTwoDSetDoubleBuffered(1);
    qTwoDSetOptions(0, size.right, size.bottom);
    qErrClearRecords();
  }
  void TearDown() override {
    for (Image* i : images) qImgFree(i);
    qRndrShutdown();
    // The rasteriser forgets the display, which goes now: a later test of the process that
    // draws without a target of its own draws nothing rather than into freed memory.
    qRndrSetTarget(nullptr, nullptr, 16, 0);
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
    return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(pixels()) +
                                             static_cast<size_t>(y) * pitch())[x];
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

  int videoMode = 5;
  plWindow window = nullptr;
  std::vector<Image*> images;
};

// A bitmap font sheet: the glyphs '!' to '~', glyph k a 3 + k % 4 wide block with a notch
// pattern from k's bits, each followed by an empty column; 9 rows.
inline qImgArchiveItem fontSheet() {
  const int h = 9;
  std::vector<std::vector<uint16_t>> glyphs;
  int width = 0;
  for (int k = 0; k < QIMG_FONT_GLYPHS - 1; ++k) {
    const int w = 3 + k % 4;
    std::vector<uint16_t> g(static_cast<size_t>(w) * h, 0);
    for (int y = 1; y < h - 1; ++y)
      for (int x = 0; x < w; ++x)
        if (x == 0 || y == 1 || y == h - 2 || ((k >> (y % 5)) & 1))
          g[static_cast<size_t>(y) * w + x] = rgb(250, 230, 120);
    width += w + 1;
    glyphs.push_back(std::move(g));
  }
  width = std::max(width, QIMG_FONT_GLYPHS * 5);
  std::vector<uint16_t> px(static_cast<size_t>(width) * h, 0);
  int x0 = 0;
  for (const auto& g : glyphs) {
    const int w = static_cast<int>(g.size()) / h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * width + x0 + x] = g[static_cast<size_t>(y) * w + x];
    x0 += w + 1;
  }
  return qImgArchiveItem16("sheet", width, h, px.data());
}

// A lamp frame (blink_1 .. blink_3) and a small named picture for the library.
inline qImgArchiveItem lamp(int frame) {
  std::vector<uint16_t> px(12 * 12);
  for (int i = 0; i < 144; ++i) px[static_cast<size_t>(i)] = rgb(80 * frame, 40 + 60 * frame, 200 - 60 * frame);
  return qImgArchiveItem16("blink_" + std::to_string(frame), 12, 12, px.data());
}

// The screen with the image module started over an archive of a font sheet, lamp frames and
// a picture, and a font file of bitmap and outline fonts.
class LibraryScreenTest : public ScreenTest {
 protected:
  using ScreenTest::ScreenTest;

  void SetUp() override {
    ScreenTest::SetUp();
    qListPoolInit(64);
    qRdrInit(nullptr);
    qImgInit(nullptr, 0);
    qImgArchiveContents c;
    c.images = {fontSheet(), lamp(1), lamp(2), lamp(3)};
    std::vector<uint16_t> px(20 * 14);
    for (int i = 0; i < 20 * 14; ++i) px[static_cast<size_t>(i)] = rgb(i % 20 * 12, i / 20 * 18, 128);
    c.images.push_back(qImgArchiveItem16("picture", 20, 14, px.data()));
    std::filesystem::create_directories("tex");
    ASSERT_EQ(qImgArchiveWrite("tex/rimage.qbd", c), 1);
    SetTextureDirectory("tex");
    qImgAddImageArchive("image", 0, 1);
    korv3test::writeFile("fonts.qrd",
                         "FONTS (\"sheet\")\n"
                         "WINDOWS_FONTS (\n"
                         "  \"plain\" (face \"Arial\" height -14 color (230 230 230))\n"
                         "  \"fancy\" (face \"Arial\" height -18 weight 700 color (255 220 60) gradient (255 60 20) "
                         "shadow true)\n"
                         "  \"mech_string\" (face \"Arial\" height -11 weight 700 color (120 255 140) shadow true)\n"
                         ")\n");
    qImgLoadFonts("fonts.qrd");
    qErrClearRecords();
  }
  void TearDown() override {
    qImgShutdown();
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
    ScreenTest::TearDown();
  }
  // The top-left 320 x 240 of the screen against a reference ("" when equal).
  static std::string quarter(const std::string& name) {
    return korv3test::comparePicture16(korv3test::testDir() + "/" + name, pixels(), 320, 240, pitch(), 6);
  }
};

}  // namespace twodtest
