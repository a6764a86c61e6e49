// The HUD's hardware drawing on the OpenGL device, headless: the round zoom lens masks the same
// corners as the software path's occluders, a rectangular lens masks nothing, and a
// translucent backdrop covers exactly the rectangle the software path's opaque backdrop
// covers, blended at the panel opacity over the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/plCore.h"
#include "gl/plGl.h"
#include "glDisplay.h"
#include "hud/hud.h"
#include "qError.h"
#include "qImage.h"
#include "qMath.h"
#include "qModel.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "softwareFrame.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace {

constexpr int kW = 640, kH = 480;

uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }
int red(uint16_t p) { return ((p >> 11) & 31) * 255 / 31; }
int green(uint16_t p) { return ((p >> 5) & 63) * 255 / 63; }
int blue(uint16_t p) { return (p & 31) * 255 / 31; }

class HudGl : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qMatStackReset();
    if (korv3test::openTestDisplay("HudGl", kW, kH, proc, &window_) != 0) {
      skipped_ = true;
      GTEST_SKIP() << "no OpenGL context could be made (EGL surfaceless); the HUD's GL drawing is not checked";
    }
    qImgInit(nullptr, 0);
  }
  void TearDown() override {
    if (!skipped_) {
      EXPECT_EQ(plGlErrorCount(), 0);  // every GL error fails the test
    }
    HudProcessReset();
    qImgShutdown();
    korv3test::closeTestDisplay(window_);
  }
  static intptr_t proc(void*, const plMsg&) { return 0; }

  std::vector<uint16_t> picture() { return korv3test::renderSurfacePicture(kW, kH); }
  static uint16_t at(const std::vector<uint16_t>& p, int x, int y) { return p[static_cast<size_t>(y) * kW + x]; }
  // A red square over the box at depth 0.5, as a scene drawn after the mask would be.
  static void sceneOver(const qTwoDRect& box) {
    qVidBeginScene();
    const float xs[4] = {float(box.left), float(box.right), float(box.right), float(box.left)};
    const float ys[4] = {float(box.top), float(box.top), float(box.bottom), float(box.bottom)};
    for (int i = 0; i < 4; ++i) gModD3DVertices[i] = D3DTLVERTEX{xs[i], ys[i], 0.5f, 0.5f, 0, 0, 0, 0};
    qVidDriver.DrawFlat(rgb565(255, 0, 0), 255, 4, 0);
    qVidEndScene();
  }

  bool skipped_ = false;
  plWindow window_ = nullptr;
};

// Whether the software path's lens occluders (nearer than any scene) cover the pixel.
bool softwareMasked(int x, int y) {
  for (const RasterSpan* sp = qRndrSpanRow(y); sp; sp = sp->next)
    if (x >= sp->x0 && x <= sp->x1 && sp->z0 > 100.0f) return true;
  return false;
}

TEST_F(HudGl, TheRoundLensMasksTheCornersTheSoftwarePathMasks) {
  CHudZoomWindow zoom;
  zoom.rect = {200, 150, 290, 240};
  zoom.round = true;
  // The software path's mask of the same box.
  ASSERT_EQ(qRndrSpanBufferOpen(kH), 0);
  zoom.MaskLens(false);
  std::vector<bool> soft;
  for (int y = zoom.rect.top; y < zoom.rect.bottom; ++y)
    for (int x = zoom.rect.left; x < zoom.rect.right; ++x) soft.push_back(softwareMasked(x, y));
  zoom.UnmaskLens(false);
  qRndrSpanBufferClose();

  qVidSetClearColor(0);
  qVidClearRenderSurface(nullptr);
  zoom.MaskLens(true);
  sceneOver(zoom.rect);
  zoom.UnmaskLens(true);
  const std::vector<uint16_t> p = picture();
  ASSERT_EQ(p.size(), size_t(kW) * kH);
  int masked = 0, differ = 0;
  size_t i = 0;
  for (int y = zoom.rect.top; y < zoom.rect.bottom; ++y)
    for (int x = zoom.rect.left; x < zoom.rect.right; ++x, ++i) {
      const bool gl = at(p, x, y) == 0;
      masked += gl;
      differ += gl != soft[i];
    }
  // The corners outside the circle: 90 x 90 less the disc, about 1,740 pixels.
  EXPECT_GT(masked, 1500);
  EXPECT_LT(masked, 2000);
  // The two paths mask the same pixels, the arc's edge included.
  EXPECT_EQ(differ, 0) << "of " << masked << " masked";
  const struct {
    int x, y;
    bool masked;
  } points[] = {{201, 151, true},  {288, 151, true},  {201, 238, true},  {288, 238, true},
                {245, 195, false}, {245, 152, false}, {202, 195, false}, {215, 165, false}};
  for (const auto& q : points) {
    EXPECT_EQ(at(p, q.x, q.y) == 0, q.masked) << q.x << "," << q.y;
    EXPECT_EQ(soft[size_t(q.y - zoom.rect.top) * 90 + size_t(q.x - zoom.rect.left)], q.masked) << q.x << "," << q.y;
  }
  // After the view the box's depth is clear: a scene drawn now covers the corners too.
  sceneOver(zoom.rect);
  EXPECT_EQ(at(picture(), 201, 151), rgb565(255, 0, 0));
}

TEST_F(HudGl, ARectangularLensMasksNothing) {
  CHudZoomWindow zoom;
  zoom.rect = {200, 150, 290, 240};
  zoom.round = false;
  qVidSetClearColor(0);
  qVidClearRenderSurface(nullptr);
  zoom.MaskLens(true);
  sceneOver(zoom.rect);
  zoom.UnmaskLens(true);
  const std::vector<uint16_t> p = picture();
  ASSERT_EQ(p.size(), size_t(kW) * kH);
  for (int y = zoom.rect.top; y < zoom.rect.bottom; ++y)
    for (int x = zoom.rect.left; x < zoom.rect.right; ++x) ASSERT_EQ(at(p, x, y), rgb565(255, 0, 0)) << x << "," << y;
}

TEST_F(HudGl, ATranslucentBackdropCoversItsRectangleAtThePanelOpacity) {
  const uint16_t under = rgb565(255, 255, 255);
  qVidSetClearColor(under);
  qVidClearRenderSurface(nullptr);
  CHudPanel panel;
  EXPECT_EQ(panel.alpha, 153) << "0.6 in hardware mode";
  const qTwoDRect r{100, 300, 200, 350};
  panel.SetLayoutRect(&r);
  panel.Show(-1.0f);
  panel.DrawTranslucent(0.0f);
  const std::vector<uint16_t> p = picture();
  ASSERT_EQ(p.size(), size_t(kW) * kH);
  // The software path draws the opaque image at (left, top), right - left by bottom - top
  // pixels: the GL quad covers the same pixels.
  int inside = 0, top = kH, bottom = -1;
  for (int y = 280; y < 370; ++y)
    for (int x = 80; x < 220; ++x) {
      const uint16_t q = at(p, x, y);
      if (q == under) continue;
      ++inside;
      ASSERT_GE(x, r.left) << x << "," << y;
      ASSERT_LT(x, r.right) << x << "," << y;
      top = std::min(top, y);
      bottom = std::max(bottom, y + 1);
      // 0.6 of RGB (0, 64, 0) over white.
      ASSERT_NEAR(red(q), 102, 10) << x << "," << y;
      ASSERT_NEAR(green(q), 140, 10) << x << "," << y;
      ASSERT_NEAR(blue(q), 102, 10) << x << "," << y;
    }
  EXPECT_EQ(inside, 100 * 50);
  EXPECT_EQ(bottom - top, r.bottom - r.top);
  EXPECT_EQ(top, r.top);
  // A hidden backdrop draws nothing.
  qVidClearRenderSurface(nullptr);
  panel.Hide();
  panel.DrawTranslucent(0.0f);
  EXPECT_EQ(at(picture(), 150, 320), under);
}

}  // namespace
