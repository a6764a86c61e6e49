// The sample scene drawn through the hardware path on the OpenGL device, headless: the same
// picture every run (a reference from the same device), and close to the software path's
// picture of the same scene but where the two differ by design (bilinear against point-sampled
// textures, interpolated fog and light against palette levels, edge rules). Real GL pixels
// for the depth rules: the overwrite queue draws over nearer geometry, the screen polygon
// writes depth and leaves the colour.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "clsFixture.h"
#include "core/plCore.h"
#include "gl/plGl.h"
#include "glDisplay.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qTwoD.h"
#include "sampleScene.h"
#include "softwareFrame.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace {

constexpr int kW = 640, kH = 480;
using samplescene::rgb565;

// A texture of the test's own, made on the device.
struct HwTex {
  std::vector<uint16_t> texels;
  Image image{};
  TextureEntry entry{};
  HwTex(int size, const std::function<uint16_t(int, int)>& texel) {
    qImgSetSize(&image, size, size);
    texels.resize(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) texels[static_cast<size_t>(y) * size + x] = texel(x, y);
    image.flags = QIMG_TWO_BYTES;
    image.pixels = texels.data();
    qRndrSetupTexture(&image);
    entry.image = &image;
    entry.state = 1;
    std::strcpy(entry.name, "scene");
  }
  void make() { entry.texture = qVidDriver.CreateTexture(entry.name, &image, 0, 0, 0); }
  void free() {
    if (entry.texture) qVidDriver.FreeTexture(entry.texture);
    entry.texture = nullptr;
  }
};

class RenderHW : public ClsTest {
 protected:
  void SetUp() override {
    ClsTest::SetUp();
    if (korv3test::openTestDisplay("RenderHW", kW, kH, proc, &window_) != 0) {
      skipped_ = true;
      GTEST_SKIP() << "no OpenGL context could be made (EGL surfaceless); the GL pictures are not checked";
    }
    errorsBefore_ = plGlErrorCount();
    qImgInit(nullptr, 0);
    gModInit();
    gModCreateModelArray();
    for (HwTex* t : {&grass_, &brick_, &frameA_, &frameB_}) t->make();
  }
  void TearDown() override {
    if (!skipped_) {
      for (HwTex* t : {&grass_, &brick_, &frameA_, &frameB_}) t->free();
      // Every GL error fails the test (the count is the process's: only this test's are looked at).
      EXPECT_EQ(plGlErrorCount() - errorsBefore_, expectedErrors_);
    }
    ClsTest::TearDown();
    gModShutdown();
    qImgShutdown();
    korv3test::closeTestDisplay(window_);
  }
  static intptr_t proc(void*, const plMsg&) { return 0; }

  gw_node* scene() {
    const samplescene::Scene s = samplescene::build({&grass_.entry, &brick_.entry, &frameA_.entry, &frameB_.entry});
    world_ = s.world;
    return s.camera;
  }
  // Draws a frame and reads the picture.
  std::vector<uint16_t> render(gw_node* cam) {
    qVidSetClearColor(rgb565(60, 90, 160));  // the sky of the software pictures
    qVidClearRenderSurface(nullptr);
    EXPECT_EQ(gwCameraRenderHW(cam, 0), 0);
    return picture();
  }
  std::vector<uint16_t> picture() { return korv3test::renderSurfacePicture(kW, kH); }
  uint16_t at(const std::vector<uint16_t>& p, int x, int y) { return p[static_cast<size_t>(y) * kW + x]; }
  void check(const std::vector<uint16_t>& p, const char* glReference, const char* softwareReference, double share) {
    ASSERT_EQ(p.size(), static_cast<size_t>(kW) * kH);
    const std::string dir = korv3test::testDir() + "/";
    EXPECT_EQ(korv3test::comparePicture16(dir + glReference, p.data(), kW, kH, kW * 2, 6), "");
    const double agree = korv3test::pictureAgreement(dir + softwareReference, p.data(), kW, kH, kW * 2, 6, 24);
    EXPECT_GE(agree, share) << "agreement with the software picture " << softwareReference;
    RecordProperty("agreement", std::to_string(agree));
  }

  bool skipped_ = false;
  int errorsBefore_ = 0, expectedErrors_ = 0;
  plWindow window_ = nullptr;
  gw_node* world_ = nullptr;
  HwTex grass_{64, samplescene::grass};
  HwTex brick_{32, samplescene::brick};
  HwTex frameA_{16, samplescene::signA};
  HwTex frameB_{16, samplescene::signB};
};

TEST_F(RenderHW, LitFoggedSceneMatchesItsReferenceAndTheSoftwarePicture) {
  gw_node* cam = scene();
  gwWorldSetFogState(world_, 1);
  gwWorldSetFogColor(world_, 0.7f, 0.7f, 0.75f);
  gwWorldSetFogRange(world_, 120, 500);
  gwWorldSetFogAltitude(world_, 1000, 2000);
  gwWorldUpdate(world_);
  check(render(cam), "scene_fog_gl.ppm", "scene_fog.ppm", 0.90);
}

TEST_F(RenderHW, TexturedLitCubeAcrossTheNearPlaneMatchesItsReferenceAndTheSoftwarePicture) {
  gw_node* cam = scene();
  gwCameraSetTranslate(cam, -60, 100, 0);
  gwCameraSetRotate(cam, -0.8f, 0, 0);
  gwCameraSetNearFarClip(cam, 105, 1500);
  check(render(cam), "scene_near_gl.ppm", "scene_near.ppm", 0.95);
}

TEST_F(RenderHW, TexturedLitFoggedCubeMatchesItsReferenceAndTheSoftwarePicture) {
  // The brick cube close up, lit by the sun and fogged. The software path leaves fogged
  // polygons unlit and the hardware path lights them as well, so its lit faces are darker:
  // the pictures agree less than unfogged ones do.
  gw_node* cam = scene();
  gwWorldSetFogState(world_, 1);
  gwWorldSetFogColor(world_, 0.7f, 0.7f, 0.75f);
  gwWorldSetFogRange(world_, 40, 200);
  gwWorldSetFogAltitude(world_, 1000, 2000);
  gwWorldUpdate(world_);
  gwCameraSetTranslate(cam, -70, 50, -15);  // in front of the cube, above it
  gwCameraSetRotate(cam, -0.5f, -0.15f, 0);
  check(render(cam), "scene_cube_fog_gl.ppm", "scene_cube_fog.ppm", 0.75);
}

TEST_F(RenderHW, OverwriteDrawsOverNearerDepthAndTheScreenPolygonWritesDepthOnly) {
  qVidSetClearColor(0);
  qVidClearRenderSurface(nullptr);
  qVidBeginScene();
  auto square = [](float z, float x0, float x1) {
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {100, 100, 200, 200};
    for (int i = 0; i < 4; ++i) gModD3DVertices[i] = D3DTLVERTEX{xs[i], ys[i], z, z, 0, 0, 0, 0};
  };
  square(0.9f, 100, 300);  // near, red
  qVidDriver.DrawFlat(rgb565(255, 0, 0), 255, 4, 0);
  square(0.1f, 100, 300);  // far, green: hidden
  qVidDriver.DrawFlat(rgb565(0, 255, 0), 255, 4, 0);
  square(0.1f, 200, 300);  // far, blue, under the overwrite switch: drawn over
  qVidDriver.DrawFlat(rgb565(0, 0, 255), 255, 4, 1);
  qVidDriver.FlushOverwrite();
  // The mask writes depth 1 over x 400..500 and leaves the black there.
  const VidPoint3 mask[4] = {{400, 100, 1}, {500, 100, 1}, {500, 200, 1}, {400, 200, 1}};
  qVidDriver.DrawScreenPolygon(mask, 4);
  square(0.5f, 400, 500);
  qVidDriver.DrawFlat(rgb565(255, 255, 0), 255, 4, 0);
  qVidEndScene();
  const std::vector<uint16_t> p = picture();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(at(p, 150, 150), rgb565(255, 0, 0));
  EXPECT_EQ(at(p, 250, 150), rgb565(0, 0, 255));
  EXPECT_EQ(at(p, 450, 150), 0);
  EXPECT_EQ(at(p, 50, 50), 0);
}

TEST_F(RenderHW, GLErrorsAreCaughtAndCounted) {
  const uint16_t texels[4] = {};
  plGlLoadTexture(0x3FFF0000u, texels, 4);  // no such texture: binding and loading it fail
  EXPECT_GE(plGlErrorCount() - errorsBefore_, 1);
  expectedErrors_ = plGlErrorCount() - errorsBefore_;
}

// The device fills the pixels the software rasteriser fills: a pixel's centre lies half a pixel
// right of and below its whole coordinates, and a centre on a quad's top or left edge is
// inside, one on its bottom or right edge outside.
TEST_F(RenderHW, AQuadFillsTheRowsAndColumnsTheSoftwarePathFills) {
  const struct {
    float left, top, right, bottom;
    int firstColumn, lastColumn, firstRow, lastRow;
  } cases[] = {
      {200, 150, 290, 240, 200, 289, 150, 239},                  // whole coordinates
      {200.5f, 150.5f, 290.5f, 240.5f, 200, 289, 150, 239},      // edges on pixel centres
      {100.25f, 100.25f, 110.75f, 110.75f, 100, 110, 100, 110},  // edges short of a centre
      {100.6f, 100.6f, 110.4f, 110.4f, 101, 109, 101, 109},      // edges past a centre
      {0, 0, 640, 480, 0, 639, 0, 479},                          // the whole picture
      {-20, -10, 5, 3, 0, 4, 0, 2},                              // off the top-left corner
      {630.5f, 470.5f, 700, 500, 630, 639, 470, 479},            // off the bottom-right corner
  };
  for (const auto& c : cases) {
    qVidSetClearColor(0);
    qVidClearRenderSurface(nullptr);
    qVidBeginScene();
    const float xs[4] = {c.left, c.right, c.right, c.left}, ys[4] = {c.top, c.top, c.bottom, c.bottom};
    for (int i = 0; i < 4; ++i) gModD3DVertices[i] = D3DTLVERTEX{xs[i], ys[i], 0.5f, 0.5f, 0, 0, 0, 0};
    qVidDriver.DrawFlat(rgb565(255, 0, 0), 255, 4, 0);
    qVidEndScene();
    const std::vector<uint16_t> p = picture();
    ASSERT_EQ(p.size(), static_cast<size_t>(kW) * kH);
    int left = kW, right = -1, top = kH, bottom = -1, filled = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (at(p, x, y) != 0) {
          ++filled;
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    const std::string quad = std::to_string(c.left) + "," + std::to_string(c.top) + " .. " + std::to_string(c.right) +
                             "," + std::to_string(c.bottom);
    EXPECT_EQ(left, c.firstColumn) << quad;
    EXPECT_EQ(right, c.lastColumn) << quad;
    EXPECT_EQ(top, c.firstRow) << quad;
    EXPECT_EQ(bottom, c.lastRow) << quad;
    EXPECT_EQ(filled, (right - left + 1) * (bottom - top + 1)) << quad << ": a solid rectangle";
  }
}

// The picture goes through memory (a lock reads it, an unlock writes it back) pixel for
// pixel, the top row first; a clear of a rectangle changes that rectangle's pixels alone.
TEST_F(RenderHW, LockedPixelsGoBackAsTheyAreAndAClearKeepsToItsRectangle) {
  auto pattern = [](int x, int y) { return static_cast<uint16_t>((x * 7 + y * 131) & 0xFFFF); };
  ASSERT_EQ(qVidLockRenderSurface(), 0);
  for (int y = 0; y < kH; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(qVidRenderSurface.pixels) +
                                            static_cast<size_t>(y) * qVidRenderSurface.pitch);
    for (int x = 0; x < kW; ++x) row[x] = pattern(x, y);
  }
  qVidUnlockRenderSurface();
  std::vector<uint16_t> p = picture();
  ASSERT_EQ(p.size(), static_cast<size_t>(kW) * kH);
  int moved = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) moved += at(p, x, y) != pattern(x, y);
  EXPECT_EQ(moved, 0);

  const VidRect rects[] = {{10, 20, 30, 25}, {600, 0, 640, 3}, {0, 470, 5, 480}, {-5, -5, 2, 1}};
  for (const VidRect& r : rects) {
    qVidSetClearColor(0);
    qVidClearRenderSurface(nullptr);
    qVidSetClearColor(rgb565(255, 255, 255));
    qVidClearRenderSurface(&r);
    p = picture();
    int wrong = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool inside = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        wrong += at(p, x, y) != (inside ? rgb565(255, 255, 255) : 0);
      }
    EXPECT_EQ(wrong, 0) << r.left << "," << r.top << " .. " << r.right << "," << r.bottom;
  }
}

TEST_F(RenderHW, PresentShowsTheDevicesPicture) {
  qVidSetClearColor(rgb565(0, 255, 0));
  qVidClearRenderSurface(nullptr);
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  const plVidFrame& f = plVidLastFrame();
  ASSERT_EQ(f.width, kW);
  EXPECT_EQ(f.pixels[1000], rgb565(0, 255, 0));
}

// The display surface is the 2-D layer over the device's picture: laid whole on a frame without
// a scene, keyed over a frame's scene (its empty pixels holes, black drawn on it black); the
// first lock after a presented scene starts from the picture presented.
TEST_F(RenderHW, TheDisplaySurfaceIsLaidOverTheDevicesPicture) {
  auto drawOnDisplay = [](int x0, int x1, uint16_t pixel, bool whole) {
    qVidLockDisplaySurface();
    uint16_t* d = qVidGetDisplayPixels();
    const int pitch = qVidGetDisplayPitch() / 2;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (x >= x0 && x < x1)
          d[static_cast<size_t>(y) * pitch + x] = pixel;
        else if (whole)
          d[static_cast<size_t>(y) * pitch + x] = 0;
    qVidUnlockDisplaySurface();
  };
  auto shown = [](int x, int y) { return plVidLastFrame().pixels[static_cast<size_t>(y) * kW + x]; };
  // A 2-D screen: the layer whole, its black too.
  qVidSetClearColor(rgb565(0, 255, 0));
  qVidClearRenderSurface(nullptr);
  drawOnDisplay(100, 200, rgb565(255, 0, 0), true);
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(shown(150, 50), rgb565(255, 0, 0));
  EXPECT_EQ(shown(300, 50), 0) << "the screen's black is shown";
  // A scene frame: green through the layer's holes, the layer's red over it.
  qVidClearRenderSurface(nullptr);
  qVidBeginScene();
  qVidEndScene();
  ASSERT_EQ(qVidTargetSceneLayer(), 0);
  {
    int w = 0, h = 0, bits = 0, pitch = 0;
    auto* px = static_cast<uint16_t*>(qRndrGetTarget(&w, &h, &bits, &pitch));
    ASSERT_NE(px, nullptr) << "the 2-D drawing targets the layer";
    EXPECT_EQ(px[0], qVidSceneLayerKey) << "the first scene layer after 2-D screens starts empty";
    for (int x = 100; x < 200; ++x) px[static_cast<size_t>(60) * (pitch / 2) + x] = rgb565(0, 0, 255);
    // Black drawn over the scene (a panel's frame, a text's shadow) is black, as in software.
    for (int x = 200; x < 250; ++x) px[static_cast<size_t>(60) * (pitch / 2) + x] = 0;
  }
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(shown(150, 60), rgb565(0, 0, 255));
  EXPECT_EQ(shown(220, 60), 0) << "black drawn on the layer is shown black";
  EXPECT_EQ(shown(300, 60), rgb565(0, 255, 0)) << "the scene through the layer's empty pixels";
  // A 2-D screen after the scene starts from the picture presented.
  qVidLockDisplaySurface();
  const uint16_t* d = qVidGetDisplayPixels();
  EXPECT_EQ(d[static_cast<size_t>(60) * (qVidGetDisplayPitch() / 2) + 300], rgb565(0, 255, 0));
  qVidUnlockDisplaySurface();
}

// Over a scene only what this frame drew on the layer is shown: a mark of the frame before,
// not drawn again, leaves the scene showing there; pixels in the picture's corners show.
TEST_F(RenderHW, TheSceneLayerShowsWhatThisFrameDrewAndNothingOfTheFrameBefore) {
  auto shown = [](int x, int y) { return plVidLastFrame().pixels[static_cast<size_t>(y) * kW + x]; };
  const uint16_t green = rgb565(0, 255, 0), blue = rgb565(0, 0, 255), red = rgb565(255, 0, 0);
  auto sceneFrame = [](const std::vector<std::pair<int, int>>& marks, uint16_t colour) {
    qVidClearRenderSurface(nullptr);
    qVidBeginScene();
    qVidEndScene();
    ASSERT_EQ(qVidTargetSceneLayer(), 0);
    int pitch = 0;
    auto* px = static_cast<uint16_t*>(qRndrGetTarget(nullptr, nullptr, nullptr, &pitch));
    ASSERT_NE(px, nullptr);
    for (const auto& [x, y] : marks) px[static_cast<size_t>(y) * (pitch / 2) + x] = colour;
    ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  };
  qVidSetClearColor(green);
  sceneFrame({{150, 60}, {151, 60}}, blue);
  EXPECT_EQ(shown(150, 60), blue);
  sceneFrame({{0, 0}, {kW - 1, kH - 1}, {kW - 1, 0}}, red);
  EXPECT_EQ(shown(150, 60), green) << "the frame before's mark is shown again";
  EXPECT_EQ(shown(151, 60), green);
  EXPECT_EQ(shown(0, 0), red);
  EXPECT_EQ(shown(kW - 1, kH - 1), red);
  EXPECT_EQ(shown(kW - 1, 0), red);
  EXPECT_EQ(shown(1, 0), green) << "the key beside a drawn pixel";
  EXPECT_EQ(shown(kW / 2, kH / 2), green);
}

// The layer goes over the scene a tile of 32 x 32 pixels at a time, only the tiles that hold a
// drawn pixel: at 800 x 600 the last row of tiles is cut short (600 is not a whole number of
// them). Marks at the screen's edges and corners, in whole tiles and in the short ones, show
// over the scene; the key beside them shows the scene.
TEST(RenderHWLayer, MarksInTheScreensEdgeTilesShowOverTheScene) {
  constexpr int w = 800, h = 600;
  plWindow window = nullptr;
  if (korv3test::openTestDisplay(
          "RenderHWLayer", w, h, [](void*, const plMsg&) -> intptr_t { return 0; }, &window, true, 6) != 0) {
    korv3test::closeTestDisplay(window);
    GTEST_SKIP() << "no OpenGL context could be made (EGL surfaceless); the GL pictures are not checked";
  }
  const uint16_t green = rgb565(0, 255, 0), red = rgb565(255, 0, 0);
  const std::vector<std::pair<int, int>> marks = {{0, 0},       {w - 1, 0}, {0, h - 1}, {w - 1, h - 1},
                                                  {400, h - 1}, {31, 575},  {32, 576},  {w - 1, 300}};
  qVidSetClearColor(green);
  qVidClearRenderSurface(nullptr);
  qVidBeginScene();
  qVidEndScene();
  ASSERT_EQ(qVidTargetSceneLayer(), 0);
  ASSERT_EQ(qVidGetDisplayWidth(), w);
  ASSERT_EQ(qVidGetDisplayHeight(), h);
  int pitch = 0;
  auto* px = static_cast<uint16_t*>(qRndrGetTarget(nullptr, nullptr, nullptr, &pitch));
  ASSERT_NE(px, nullptr);
  for (const auto& [x, y] : marks) px[static_cast<size_t>(y) * (pitch / 2) + x] = red;
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  const plVidFrame& frame = plVidLastFrame();
  ASSERT_EQ(frame.width, w);
  auto shown = [&frame](int x, int y) { return frame.pixels[static_cast<size_t>(y) * w + x]; };
  for (const auto& [x, y] : marks) {
    EXPECT_EQ(shown(x, y), red) << x << ", " << y;
    const int nx = x > 0 ? x - 1 : x + 1;
    EXPECT_EQ(shown(nx, y), green) << "the key beside " << x << ", " << y;
  }
  EXPECT_EQ(shown(w / 2, h / 2), green);
  EXPECT_EQ(shown(600, 590), green) << "a short tile with no mark";
  korv3test::closeTestDisplay(window);
}

// A colour-keyed sprite whose key is not black, blitted into a scene frame's 2-D layer: the
// scene shows where its key is, its other colours over the scene.
TEST_F(RenderHW, ASpriteKeyedWithAColourShowsTheSceneThroughItsKey) {
  auto shown = [](int x, int y) { return plVidLastFrame().pixels[static_cast<size_t>(y) * kW + x]; };
  const uint16_t key = rgb565(255, 0, 255), red = rgb565(255, 0, 0), blue = rgb565(0, 0, 255);
  uint16_t pixels[4] = {key, red, key, blue};
  Image sprite{};
  qImgSetSize(&sprite, 4, 1);
  sprite.flags = QIMG_TWO_BYTES | QIMG_HAS_ALPHA;
  sprite.pixels = pixels;
  qVidSetClearColor(rgb565(0, 255, 0));
  qVidClearRenderSurface(nullptr);
  qVidBeginScene();
  qVidEndScene();
  ASSERT_EQ(qVidTargetSceneLayer(), 0);
  {
    // The rasteriser's target as a mode set leaves it: the screen's size, 16 bits.
    int pitch = 0;
    void* layer = qRndrGetTarget(nullptr, nullptr, nullptr, &pitch);
    ASSERT_NE(layer, nullptr) << "the 2-D drawing targets the layer";
    const qRndrRect all{0, 0, kW, kH};
    qRndrSetTarget(layer, &all, 16, pitch);
  }
  qRndrBlitImage(&sprite, 300, 200, key, nullptr);
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(shown(300, 200), rgb565(0, 255, 0)) << "the scene through the key";
  EXPECT_EQ(shown(301, 200), red);
  EXPECT_EQ(shown(302, 200), rgb565(0, 255, 0)) << "the scene through the key";
  EXPECT_EQ(shown(303, 200), blue);
}

// A hit on the brick cube stamps the write texture (8 x 8 texels of blue) into the cube's
// texture on the device: the picture after the hit shows blue over the cube where the picture
// before it showed brick, and nowhere else.
TEST_F(RenderHW, AHitMarksTheDeviceTextureWhereItStruck) {
  gw_node* cam = scene();
  const std::vector<uint16_t> before = render(cam);
  std::vector<uint16_t> blue(64, rgb565(0, 0, 255));
  Image stampImage{};
  qImgSetSize(&stampImage, 8, 8);
  stampImage.flags = QIMG_TWO_BYTES;
  stampImage.pixels = blue.data();
  TextureEntry stamp{};
  stamp.image = &stampImage;
  std::strcpy(stamp.name, "mark");
  WriteTextureSetType(1);
  WriteTextureSetMap(&stamp);
  Material struck{};
  struck.flags = QMATL_TEXTURED | QMATL_OWNS_TEXTURE;
  struck.texture = &brick_.entry;
  gw_di_hit hit{};
  hit.material = &struck;
  // The middle of the cube's faces, each of which shows half the texture across.
  gModWriteTextureSetUV(0.25f, 0.25f);
  gModWriteTextureStamp(&hit);
  const std::vector<uint16_t> after = render(cam);
  auto isBlue = [](uint16_t p) {
    const int r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
    return b > r + 40 && b > g + 40;
  };
  int marked = 0, elsewhere = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint16_t a = at(before, x, y), b = at(after, x, y);
      if (a == b) continue;
      if (isBlue(b) && !isBlue(a))
        ++marked;
      else
        ++elsewhere;
    }
  EXPECT_GT(marked, 20) << "no blue mark on the cube's faces after the hit";
  EXPECT_LT(elsewhere, marked / 2) << "pixels changed that are not the mark";
  WriteTextureSetMap(nullptr);
  gModWriteTextureSetEnabled(0);
}

// A screen tint still pending at presentation (a fade) is laid over the picture shown.
TEST_F(RenderHW, APendingTintIsShownAtPresentation) {
  qVidSetClearColor(rgb565(0, 255, 0));
  qVidClearRenderSurface(nullptr);
  qRndrSetScreenTint(rgb565(255, 0, 0), nullptr, 0.5);
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  const uint16_t p = plVidLastFrame().pixels[static_cast<size_t>(240) * kW + 320];
  const int r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63;
  EXPECT_NEAR(r, 128, 12);
  EXPECT_NEAR(g, 128, 12);
  // Spent: the next frame drawn is untinted.
  qVidClearRenderSurface(nullptr);
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(plVidLastFrame().pixels[static_cast<size_t>(240) * kW + 320], rgb565(0, 255, 0));
}

// A lens flare the world does not hide is drawn on the device by the flare test of the
// hardware frame (translucent squares, flushed in its scene).
TEST_F(RenderHW, FlaresTestedInTheHardwareFrameReachTheDevice) {
  HwTex images[4] = {HwTex(8, [](int, int) { return rgb565(255, 255, 255); }),
                     HwTex(8, [](int, int) { return rgb565(255, 255, 255); }),
                     HwTex(8, [](int, int) { return rgb565(255, 255, 255); }),
                     HwTex(8, [](int, int) { return rgb565(255, 255, 255); })};
  for (int i = 0; i < 4; ++i) {
    images[i].make();
    qRndrSetFlareImage(i, &images[i].entry);
  }
  gModView.clip.min_x = 0, gModView.clip.min_y = 0, gModView.clip.limit_x = kW, gModView.clip.limit_y = kH;
  gModView.clip.near = 1.0f;
  gModView.last_x = kW, gModView.last_y = kH;
  qVidSetClearColor(0);
  qVidClearRenderSurface(nullptr);
  gModLightPoint lp{1, 10.0f, 20.0f, {0, 0, 0}};
  // Whatever the model pipeline left in the lighting records (black here), the squares are white.
  for (int i = 0; i < 4; ++i) gModVertexLight[i] = VertexLight{};
  const float position[3] = {0, 0, 5};
  float screen[3] = {400, 300, 0.2f};
  qRndrClearSprites();
  qRndrAddSprite(position, screen, 0xFFFF, &lp);
  gw_camera camera{};  // no world: nothing hides the light
  EXPECT_EQ(gwCameraTestFlares(&camera, 0), 0);
  const std::vector<uint16_t> p = picture();
  EXPECT_GT((at(p, 400, 300) >> 11) * 255 / 31, 100) << "the first square over the light, white at half opacity";
  EXPECT_NE(at(p, 240, 300), 0) << "the mirrored square";
  EXPECT_EQ(at(p, 20, 20), 0);
  qRndrClearSprites();
  for (int i = 0; i < 4; ++i) {
    qRndrSetFlareImage(i, nullptr);
    images[i].free();
  }
}

// A puffer's particles are drawn in the hardware frame as squares of their texture: magenta
// particles over the sample scene show magenta where the picture without them shows none.
TEST_F(RenderHW, APuffersParticlesAreDrawnOnTheDevice) {
  gw_node* cam = scene();
  auto isMagenta = [](uint16_t p) {
    const int r = (p >> 11) * 255 / 31, g = ((p >> 5) & 63) * 255 / 63, b = (p & 31) * 255 / 31;
    return r > 150 && b > 150 && r > g + 80 && b > g + 80;
  };
  auto magentas = [&](const std::vector<uint16_t>& p) { return std::count_if(p.begin(), p.end(), isMagenta); };
  const std::vector<uint16_t> before = render(cam);
  ASSERT_EQ(magentas(before), 0) << "the scene itself holds magenta";
  HwTex magenta(8, [](int, int) { return rgb565(255, 0, 255); });
  magenta.make();
  ASSERT_EQ(gModPuffInit(), 0);
  gModPuffer* puffer = gModPufferNew();
  ASSERT_NE(puffer, nullptr);
  // Some 80 units before the camera, on its line of sight: particles of 3 units are squares of
  // about 17 pixels across the middle of the picture.
  const qVec3 where{0, 40, 42};
  gModPufferSetPosition(puffer, &where);
  gModPufferSetInterval(puffer, 0.05f);
  gModPufferSetLifetimeMin(puffer, 100);
  gModPufferSetLifetimeMax(puffer, 100);
  gModPufferSetSizeMin(puffer, 3);
  gModPufferSetSizeMax(puffer, 3);
  gModPufferSetJitter(puffer, 20);
  gModPufferAddTexture(puffer, &magenta.entry);
  gModPufferSetOn(puffer, 1);
  for (int i = 0; i < 4; ++i) gModPuffTick(0.1f);
  ASSERT_GT(gModPuffParticleCount(), 0);
  const std::vector<uint16_t> after = render(cam);
  EXPECT_GT(magentas(after), 100) << "no particle on the device's picture";
  // Drawn where the puffer stands: around the middle of the picture, not at its edges.
  for (int x : {0, kW - 1})
    for (int y = 0; y < kH; ++y) EXPECT_FALSE(isMagenta(at(after, x, y))) << x << "," << y;
  gModPuffShutdown();
  magenta.free();
}

// A particle field (snow) drawn in hardware mode: each flake a quad of the field's colour
// along its streak, inside the field's rectangle and nowhere else.
TEST_F(RenderHW, SnowQuadsAreDrawnOnTheDeviceInsideTheirRectangle) {
  class FixedMotionSnow : public CQTwoDDriftParticles {
   public:
    using CQTwoDDriftParticles::CQTwoDDriftParticles;
    int CameraMotion(float out[3]) override {
      out[0] = 0.4f, out[1] = 0.0f, out[2] = 0.8f;
      return 1;
    }
  };
  const uint16_t sky = rgb565(0, 40, 120), flake = rgb565(255, 255, 255);
  qVidSetClearColor(sky);
  qVidClearRenderSurface(nullptr);
  const qTwoDRect field{320, 0, 639, 239};
  {
    FixedMotionSnow snow(200);
    snow.SetClipRect(&field);
    snow.SetColour(flake);
    for (int i = 0; i < 4; ++i) snow.Update(0.02f);
    // As the HUD's overlays draw it: inside the hardware frame's scene, whose translucent
    // polygons are flushed after the overlays.
    qVidBeginScene();
    snow.Draw();
    if (qVidDriver.FlushTransparent) qVidDriver.FlushTransparent();
    qVidEndScene();
    const std::vector<uint16_t> p = picture();
    int inside = 0, outside = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        if (at(p, x, y) == sky) continue;
        const bool in = x >= field.left && x <= field.right && y >= field.top && y <= field.bottom;
        ++(in ? inside : outside);
      }
    EXPECT_GT(inside, 100) << "no flake reached the device's picture";
    EXPECT_EQ(outside, 0) << "flakes outside the field's rectangle";
  }
}

}  // namespace
