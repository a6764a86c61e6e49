// The first rendered frames: a small world drawn from a camera into a 640 x 480 5-6-5 frame,
// compared with reference pictures; the footprint's shape by pitch; the tiler's ring limit.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../gwRenderLocal.h"
#include "clsFixture.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "testSupport.h"

namespace {

constexpr int kW = 640, kH = 480;

uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// A 16-bit texture made by the test.
struct Tex {
  std::vector<uint16_t> texels;
  Image image{};
  TextureEntry entry{};
  Tex(int size, const std::function<uint16_t(int, int)>& texel) {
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
};

class RenderScene : public ClsTest {
 protected:
  void SetUp() override {
    ClsTest::SetUp();
    qImgInit(nullptr, 0);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrInit();
    qRndrSetGfxFlags(nullptr, -1);
    frame_.assign(static_cast<size_t>(kW) * kH, 0);
    qRndrRect rect{0, 0, kW, kH};
    qRndrSetTarget(frame_.data(), &rect, 16, kW * 2);
    qRndrOpen();
    ASSERT_EQ(qRndrSpanBufferOpen(kH), 0);
    gModInit();
    gModCreateModelArray();
  }
  void TearDown() override {
    ClsTest::TearDown();
    gModShutdown();
    qRndrShutdown();
    qImgShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }

  Material* flat(int r, int g, int b) {
    Material t{};
    MatlNew(&t);
    t.color[0] = static_cast<float>(r), t.color[1] = static_cast<float>(g), t.color[2] = static_cast<float>(b);
    t.pixel = rgb565(r, g, b);
    return gModMatlGet(&t);
  }
  Material* textured(Tex& tex) {
    Material t{};
    MatlNew(&t);
    t.texture = &tex.entry;
    t.flags |= QMATL_TEXTURED;
    return gModMatlGet(&t);
  }

  // A box of the given half sizes centred on the origin, one material per face.
  static Model3D* box(qVec3 half, Material* const mats[6], float tile = 1) {
    Model3D* m = gModModelNew();
    qVec3 c[8];
    qMat34 id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    qBox b{{-half.x, -half.y, -half.z}, {half.x, half.y, half.z}};
    qMatTransformBox(&id, &b, c);
    static constexpr int faces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6},
                                        {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
    const qVec2 uv[4] = {{0, tile}, {0, 0}, {tile, 0}, {tile, tile}};
    for (int f = 0; f < 6; ++f) {
      qVec3 p[4] = {c[faces[f][0]], c[faces[f][1]], c[faces[f][2]], c[faces[f][3]]};
      gModModelAddPolygon(m, 4, p, nullptr, uv, 0, nullptr, nullptr, mats[f], 0, 0, nullptr, nullptr);
    }
    return m;
  }

  gw_node* place(gw_node* world, Model3D* m, float x, float y, float z, float yaw = 0) {
    gw_node* n = gwObject3DNew();
    gwNodeSetModel(n, m);
    gwObject3DSetTranslate(n, x, y, z);
    gwObject3DSetRotate(n, 0, yaw, 0);
    gwListFlushUpdates();
    gwNodeAddChild(world, n);
    return n;
  }

  // The sample scene; returns the camera.
  gw_node* scene() {
    world_ = gwWorldNew();
    gwNodeSetDescription(world_, "world1");
    gwWorldSetOrigin(world_, -1024, 1024);
    gwWorldSetExtents(world_, 2048, -2048);
    gwWorldSetPartition(world_, 512, -512);

    gw_node* window = gwWindowNew();
    gwWindowSetResolution(window, kW, kH);
    gw_node* display = gwDisplayNew();
    gwDisplaySetResolution(display, kW, kH);
    gwNodeAddChild(display, window);
    gw_node* cam = gwCameraNew();
    gwNodeSetDescription(cam, "camera");
    gwCameraSetWorld(cam, world_);
    gwCameraSetWindow(cam, window);
    gwCameraSetFOV(cam, 1.2f, 0.9f);
    gwCameraSetNearFarClip(cam, 1, 1500);
    gwCameraSetLODMultiplier(cam, 1);
    gwCameraSetTranslate(cam, 0, 60, 120);
    gwCameraSetRotate(cam, -0.25f, 0, 0);

    gw_node* sun = gwLightNew();
    gwNodeSetDescription(sun, "sunlight");
    gwLightSetDirectedSource(sun);
    gwLightSetOrientation(sun, -0.9f, 0.6f, 0);
    gwLightSetColor(sun, 1, 0.95f, 0.85f);
    gwLightSetDiffuse(sun, 0.8f);
    gwLightSetAmbient(sun, 0.35f);
    gwLightSetRanges(sun, 4000, 5000);  // the whole world lies in its range
    gwWorldAddLight(world_, sun);

    // Ground: 8 x 8 textured tiles, each in the cell it lies in.
    Material* grass = textured(grass_);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        Model3D* tile = gModModelNew();
        qVec3 g[4] = {{-128, 0, -128}, {-128, 0, 128}, {128, 0, 128}, {128, 0, -128}};
        const qVec2 guv[4] = {{0, 0}, {0, 4}, {4, 4}, {4, 0}};
        gModModelAddPolygon(tile, 4, g, nullptr, guv, 0, nullptr, nullptr, grass, 0, 0, nullptr, nullptr);
        place(world_, tile, -896.0f + 256.0f * static_cast<float>(i), 0, -896.0f + 256.0f * static_cast<float>(j));
      }

    // A textured cube, an untextured block and a sign of cycled frames, each in a cell.
    Material* brick = textured(brick_);
    Material* const cubeFaces[6] = {brick, brick, brick, brick, brick, brick};
    cube_ = place(world_, box({20, 20, 20}, cubeFaces), -60, 20, -80, 0.5f);
    Material* red = flat(200, 40, 30);
    Material* const blockFaces[6] = {red, red, red, red, red, flat(240, 200, 60)};
    place(world_, box({30, 15, 20}, blockFaces), 110, 15, -150, -0.3f);
    Material t{};
    MatlNew(&t);
    t.flags |= QMATL_TEXTURED;
    t.texture = &frameA_.entry;
    Material* cycled = gModMatlNew(&t);
    gModMatlMakeCycled(cycled, 2);
    gModMatlAddCycleFrame(cycled, &frameA_.entry);
    gModMatlAddCycleFrame(cycled, &frameB_.entry);
    Material* const signFaces[6] = {cycled, cycled, cycled, cycled, cycled, cycled};
    place(world_, box({25, 25, 2}, signFaces), -200, 35, -260);
    return cam;
  }

  void render(gw_node* cam) {
    for (auto& p : frame_) p = rgb565(60, 90, 160);  // the sky
    ASSERT_EQ(gwCameraRender(cam, 0, 1), 0);
  }

  void compare(const char* name) {
    const std::string ref = korv3test::testDir() + "/" + name;
    EXPECT_EQ(korv3test::comparePicture16(ref, frame_.data(), kW, kH, kW * 2, 6), "");
  }

  std::vector<uint16_t> frame_;
  gw_node* world_ = nullptr;
  gw_node* cube_ = nullptr;
  Tex grass_{64, [](int x, int y) {
               const int v = ((x / 8 + y / 8) & 1) ? 20 : 0;
               return rgb565(60 + v + (x * 7 % 13), 140 + v, 50 + (y * 5 % 11));
             }};
  Tex brick_{32, [](int x, int y) {
               const bool mortar = (y % 8 == 0) || ((x + ((y / 8) & 1) * 8) % 16 == 0);
               return mortar ? rgb565(200, 200, 190) : rgb565(170, 70 + (x * 3 % 20), 50);
             }};
  Tex frameA_{16, [](int x, int y) { return ((x ^ y) & 4) ? rgb565(250, 250, 250) : rgb565(20, 20, 200); }};
  Tex frameB_{16, [](int x, int y) { return ((x ^ y) & 4) ? rgb565(250, 250, 0) : rgb565(20, 160, 20); }};
};

TEST_F(RenderScene, SampleSceneMatchesItsReference) {
  gw_node* cam = scene();
  render(cam);
  compare("scene_plain.ppm");
  EXPECT_TRUE(cube_->flags & GW_NODE_DRAWN);
}

TEST_F(RenderScene, FoggedSceneMatchesItsReference) {
  gw_node* cam = scene();
  gwWorldSetFogState(world_, 1);
  gwWorldSetFogColor(world_, 0.7f, 0.7f, 0.75f);
  gwWorldSetFogRange(world_, 120, 500);
  gwWorldSetFogAltitude(world_, 1000, 2000);
  gwWorldUpdate(world_);
  render(cam);
  compare("scene_fog.ppm");
}

TEST_F(RenderScene, CubeHalfBehindTheNearPlaneMatchesItsReference) {
  gw_node* cam = scene();
  gwCameraSetTranslate(cam, -60, 100, 0);
  gwCameraSetRotate(cam, -0.8f, 0, 0);     // looking down at the cube, 113 units away
  gwCameraSetNearFarClip(cam, 105, 1500);  // the near plane runs through the cube
  render(cam);
  compare("scene_near.ppm");
}

TEST_F(RenderScene, PolygonsReachTheRasteriserByFacingOpacityAndPriority) {
  gw_node* cam = scene();
  auto* c = static_cast<gw_camera*>(cam->class_data);
  gwCameraUpdateView(cam);
  gModSetView(c);
  Material* red = flat(200, 40, 30);
  struct {
    float yaw;
    int twoSided, priority;
    int queued, winding;
    float depthScale;
  } cases[] = {
      {0, 0, 0, 1, 1, 1.0f},            // facing the camera
      {0, 0, 3, 1, 1, 1.03f},           // priority 3: depth scale 3 x 0.01 + 1
      {3.14159265f, 0, 0, 0, 0, 0},     // one-sided, seen from behind: dropped
      {3.14159265f, 1, 0, 1, 0, 1.0f},  // two-sided, seen from behind: drawn as a back face
  };
  for (const auto& k : cases) {
    Model3D* m = gModModelNew();
    qVec3 p[4] = {{-10, -10, 0}, {10, -10, 0}, {10, 10, 0}, {-10, 10, 0}};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, red, k.priority, k.twoSided, nullptr, nullptr);
    gw_node* n = gwObject3DNew();
    gwNodeSetModel(n, m);
    qMat34 top;
    qMatPush(&top);
    qMatIdentity();
    qMatTranslate(0, 40, 0);
    qMatRotateY(k.yaw);
    gModSetOpacity(0.5f);  // every polygon goes to the transparent queue
    gModDrawModelSW(n, QCLIP_ALL);
    gModSetOpacity(1.0f);
    qMatPop();
    ASSERT_EQ(qRndrTransparentCount(), k.queued) << k.yaw << " " << k.twoSided;
    if (k.queued) {
      const qRndrTransparentEntry* e = qRndrGetTransparent(0);
      EXPECT_EQ(e->alpha, 127);  // trunc(255 x 0.5)
      EXPECT_EQ(e->winding, k.winding);
      EXPECT_FLOAT_EQ(e->depthScale, k.depthScale);
    }
    qRndrFlushTransparent();
    gwNodeDeleteTree(n);
  }
}

TEST_F(RenderScene, PitchChoosesTheFootprintShape) {
  gw_node* cam = scene();
  auto* c = static_cast<gw_camera*>(cam->class_data);
  auto* w = static_cast<gw_world*>(world_->class_data);
  for (float degrees : {9.0f, 11.0f}) {
    const float pitch = -degrees * 3.14159265f / 180;
    gwCameraSetRotate(cam, pitch, 0, 0);
    gwCameraUpdateView(cam);
    gModSetView(c);
    ASSERT_EQ(gwCameraTileFootprint(world_, w, c), 0);
    // A point just inside the far edge of the upper far corners lies in the hull of all five
    // points but beyond the level triangle of the eye and the lower far corners.
    qVec3 upper[2] = {c->footprint[3], c->footprint[4]};
    qMat34 level;
    qMatPush(&level);
    qMatIdentity();
    qMatTranslate(c->world_translate.x, c->world_translate.y, c->world_translate.z);
    qMatRotateY(c->world_rotate.y);
    qMatRotateX(c->world_rotate.x);
    qMatRotateZ(c->world_rotate.z);
    qMatTransformPoints(upper, 2);
    qMatPop();
    const qVec3 probe{(upper[0].x + upper[1].x) / 2, 0, (upper[0].z + upper[1].z) / 2 + 1};
    EXPECT_EQ(gModDIPointInPolygon(&probe, 0), degrees > 10 ? 1 : 0) << degrees;
  }
}

TEST_F(RenderScene, ARingHoldsAtMostThirtyCells) {
  gw_node* w = gwWorldNew();
  gwWorldSetOrigin(w, -1024, 1024);
  gwWorldSetExtents(w, 2048, -2048);
  gwWorldSetPartition(w, 16, -16);
  gw_node* cam = gwCameraNew();
  gwCameraSetWorld(cam, w);
  gwCameraSetFOV(cam, 2.6f, 1.0f);
  gwCameraSetNearFarClip(cam, 1, 750);
  gwCameraSetTranslate(cam, 8, 0, -8);
  auto* c = static_cast<gw_camera*>(cam->class_data);
  gwCameraUpdateView(cam);
  gModSetView(c);
  ASSERT_EQ(gwCameraTileFootprint(w, static_cast<gw_world*>(w->class_data), c), 0);
  EXPECT_EQ(gwTilerRings[0].count, 1);  // the camera's own cell
  EXPECT_EQ(gwTilerRings[0].cells[0].column, 64);
  // The far rings of this wide view would hold far more than 30 cells each: the rest are
  // dropped with a report (and so are the rings beyond the 50th).
  for (int r = 20; r < GW_TILER_RINGS; ++r) EXPECT_EQ(gwTilerRings[r].count, GW_TILER_CELLS) << r;
  EXPECT_GT(qErrCount("Need more diamond tiler"), 0);
}

TEST_F(RenderScene, HullOfASquareWithAPointInside) {
  qVec3 p[6] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0.5f, 0, 0.5f}};
  ASSERT_EQ(gwFindConvexHullXZ(p, 5), 4);
  const float expected[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(p[i].x, expected[i][0]) << i;
    EXPECT_FLOAT_EQ(p[i].z, expected[i][1]) << i;
  }
}

}  // namespace
