// The developer windows drawn by ImGui's OpenGL3 backend, headless: a presented hardware frame
// shows a window drawn over it in the device's context, a presented software frame one drawn in
// the layer's spare context, while the game's own picture stays as it was drawn.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/plCore.h"
#include "devtools/devDialog.h"
#include "devui/plDevUi.h"
#include "gl/plGl.h"
#include "glDisplay.h"
#include "qError.h"
#include "qRender.h"
#include "qVideo.h"
#include "softwareFrame.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace {

constexpr int kW = 640, kH = 480;

class Button : public CDevDialog {
 public:
  Button() : CDevDialog(1, "Button", 160, 80) { Add(500, DevCtlKind::Button, "Press"); }
};

class DevUiGl : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    const int opened = korv3test::openTestDisplay("DevUiGl", kW, kH, proc, &window_, hardware_);
    if (!hardware_) {
      ASSERT_EQ(opened, 0);
      return;
    }
    if (opened != 0) {
      skipped_ = true;
      GTEST_SKIP() << "no OpenGL context could be made (EGL surfaceless); the windows' GL drawing is not checked";
    }
  }
  void TearDown() override {
    if (!skipped_) {
      EXPECT_EQ(plGlErrorCount(), 0);
    }
    plDevUiShutdown();
    korv3test::closeTestDisplay(window_);
  }
  static intptr_t proc(void*, const plMsg&) { return 0; }
  // The game's picture as the 3-D device drew it.
  std::vector<uint16_t> picture() { return korv3test::renderSurfacePicture(kW, kH); }
  bool skipped_ = false;
  bool hardware_ = true;
  plWindow window_ = nullptr;
};

class DevUiSoftware : public DevUiGl {
 protected:
  DevUiSoftware() { hardware_ = false; }
};

TEST_F(DevUiGl, AWindowIsDrawnOverThePresentedHardwareFrameByTheOpenGl3Backend) {
  Button d;
  ASSERT_TRUE(d.Create());  // at (20, 20), 160 x 80
  qVidSetClearColor(0x001F);
  for (int i = 0; i < 2; ++i) {  // the first frame lays the window out
    qVidClearRenderSurface(nullptr);
    DevUiFrame(1.0f / 30);
    qVidPresent(nullptr, nullptr, 0, 0);
  }
  EXPECT_STREQ(plDevUiRendererName(), "opengl3");
  const std::vector<uint16_t> game = picture();
  ASSERT_EQ(game.size(), size_t(kW) * kH);
  const plVidFrame& shown = plVidLastFrame();
  ASSERT_EQ(shown.width, kW);
  ASSERT_EQ(shown.height, kH);
  int inside = 0, changed = 0, outsideChanged = 0, gameChanged = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y) * kW + x;
      gameChanged += game[i] != 0x001F;
      const bool in = x >= 20 && x < 180 && y >= 20 && y < 100;
      inside += in;
      (in ? changed : outsideChanged) += shown.pixels[i] != 0x001F;
    }
  EXPECT_GT(changed, inside * 9 / 10) << "the window is drawn over the shown frame";
  EXPECT_EQ(outsideChanged, 0);
  EXPECT_EQ(gameChanged, 0) << "the game's own picture stays as the device drew it";
  d.Close();
}

// On the software path the frame goes into the layer's spare context as a texture and the
// backend draws the window over it; the rest of the shown frame and the game's picture are as
// the software path drew them, and once the window is closed the next frame is shown exactly
// as one drawn before any window was.
TEST_F(DevUiSoftware, AWindowIsDrawnOverThePresentedSoftwareFrameInTheLayersOwnContext) {
  uint16_t probe = 0;
  if (!plGlSpareDrawOver(
          &probe, 1, 1, 2, plGlPixelFormat{}, [](void*) {}, nullptr)) {
    skipped_ = true;
    GTEST_SKIP() << "no OpenGL context could be made (EGL surfaceless); the windows' GL drawing is not checked";
  }
  plGlSpareClose();
  // A pattern, so that a pixel moved or blended shows.
  auto drawFrame = [] {
    ASSERT_EQ(qVidLockRenderSurface(), 0);
    for (int y = 0; y < kH; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(qVidRenderSurface.pixels) +
                                              static_cast<size_t>(y) * qVidRenderSurface.pitch);
      for (int x = 0; x < kW; ++x) row[x] = static_cast<uint16_t>((x * 7) ^ (y * 131));
    }
    qVidUnlockRenderSurface();
  };
  auto shownFrame = [] {
    const plVidFrame& f = plVidLastFrame();
    EXPECT_EQ(f.width, kW);
    EXPECT_EQ(f.height, kH);
    return f.pixels;
  };
  drawFrame();
  qVidPresent(nullptr, nullptr, 0, 0);
  const std::vector<uint16_t> before = shownFrame();
  const std::vector<uint16_t> game = picture();
  ASSERT_EQ(game.size(), before.size());
  EXPECT_FALSE(plGlSpareIsOpen()) << "no window shown, no context made";

  Button d;
  ASSERT_TRUE(d.Create());  // at (20, 20), 160 x 80
  plDevUiUseGlOnSoftwarePath(true);
  for (int i = 0; i < 2; ++i) {  // the first frame lays the window out
    drawFrame();
    DevUiFrame(1.0f / 30);
    qVidPresent(nullptr, nullptr, 0, 0);
  }
  EXPECT_STREQ(plDevUiRendererName(), "opengl3");
  EXPECT_TRUE(plGlSpareIsOpen());
  EXPECT_FALSE(plGlIsOpen());
  const std::vector<uint16_t> shown = shownFrame();
  int inside = 0, changed = 0, outsideChanged = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const size_t i = static_cast<size_t>(y) * kW + x;
      const bool in = x >= 20 && x < 180 && y >= 20 && y < 100;
      inside += in;
      (in ? changed : outsideChanged) += shown[i] != before[i];
    }
  EXPECT_GT(changed, inside * 9 / 10) << "the window is drawn over the shown frame";
  EXPECT_EQ(outsideChanged, 0);
  EXPECT_EQ(picture(), game) << "the game's own picture stays as the software path drew it";

  d.Close();
  DevUiFrame(1.0f / 30);
  drawFrame();
  qVidPresent(nullptr, nullptr, 0, 0);
  EXPECT_EQ(shownFrame(), before) << "with the window gone the frame is shown as drawn";
  EXPECT_EQ(picture(), game);
}

}  // namespace
