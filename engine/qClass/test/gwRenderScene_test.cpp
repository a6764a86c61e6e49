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
#include "qRandom.h"
#include "qRender.h"
#include "sampleScene.h"
#include "softwareFrame.h"
#include "testSupport.h"

namespace {

constexpr int kSceneW = 640, kSceneH = 480;

using samplescene::rgb565;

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
    ASSERT_EQ(korv3test::startSoftwareFrame(frame_, kSceneW, kSceneH), 0);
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

  static Material* flat(int r, int g, int b) { return samplescene::flat(r, g, b); }

  // The sample scene; returns the camera.
  gw_node* scene() {
    const samplescene::Scene s = samplescene::build({&grass_.entry, &brick_.entry, &frameA_.entry, &frameB_.entry});
    world_ = s.world;
    cube_ = s.cube;
    return s.camera;
  }

  void render(gw_node* cam) {
    for (auto& p : frame_) p = rgb565(60, 90, 160);  // the sky
    ASSERT_EQ(gwCameraRender(cam, 0, 1), 0);
  }

  void compare(const char* name) {
    const std::string ref = korv3test::testDir() + "/" + name;
    EXPECT_EQ(korv3test::comparePicture16(ref, frame_.data(), kSceneW, kSceneH, kSceneW * 2, 6), "");
  }

  // The camera's picture drawn on 1, 2, 3 and 8 threads, each compared with the reference.
  // On one thread and on several, where the models' polygons are also worked out in shares of
  // one and of three polygons (a share of the default size holds more than these models have).
  void renderOnThreads(gw_node* cam, const char* name, int overlay = 0) {
    for (const int threads : {1, 2, 3, 8}) {
      for (const int perShare : {0, 1, 3}) {
        if (threads == 1 && perShare != 0) continue;
        SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(perShare) + " polygons a share");
        qRndrSetRenderThreads(threads);
        gModSetPolygonsPerShare(perShare);
        for (auto& p : frame_) p = rgb565(60, 90, 160);
        ASSERT_EQ(gwCameraRender(cam, overlay, 1), 0);
        compare(name);
      }
    }
    gModSetPolygonsPerShare(0);
    qRndrSetRenderThreads(0);
  }

  std::vector<uint16_t> frame_;
  gw_node* world_ = nullptr;
  gw_node* cube_ = nullptr;
  Tex grass_{64, samplescene::grass};
  Tex brick_{32, samplescene::brick};
  Tex frameA_{16, samplescene::signA};
  Tex frameB_{16, samplescene::signB};
};

TEST_F(RenderScene, SampleSceneMatchesItsReference) {
  gw_node* cam = scene();
  renderOnThreads(cam, "scene_plain.ppm");
  EXPECT_TRUE(cube_->flags & GW_NODE_DRAWN);
}

TEST_F(RenderScene, SmokePufferOverTheSceneMatchesItsReference) {
  gw_node* cam = scene();
  Tex smoke{16, [](int x, int y) {
              const int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
              return d < 40 ? rgb565(220, 220, 215) : rgb565(150, 150, 155);
            }};
  qSRand(5);
  ASSERT_EQ(gModPuffInit(), 0);
  const qVec3 wind{6, 0, 1};
  GlobalWindStaticVelocity(&wind);
  gModPuffer* p = gModPufferNew();
  const qVec3 at{-60, 42, -80}, up{0, 10, 0}, lo{-2, 0, -2}, hi{2, 3, 2};
  gModPufferSetPosition(p, &at);
  gModPufferSetDirection(p, &up);
  gModPufferSetRandomVelocityMin(p, &lo);
  gModPufferSetRandomVelocityMax(p, &hi);
  gModPufferSetInterval(p, 0.1f);
  gModPufferSetLifetimeMin(p, 2);
  gModPufferSetLifetimeMax(p, 3);
  gModPufferSetSizeMin(p, 3);
  gModPufferSetSizeMax(p, 4);
  gModPufferSetDrag(p, 0.5f);
  gModPufferAddSizeKey(p, 0, 0.5f);
  gModPufferAddSizeKey(p, 1, 2.0f);
  gModPufferAddTexture(p, &smoke.entry);
  gModPufferSetOn(p, 1);
  qTimerFrameTime = 1.0f / 30;
  for (int i = 0; i < 60; ++i) gwListRunActionCallbacks();  // the tick node's action
  EXPECT_GT(gModPuffParticleCount(), 10);
  renderOnThreads(cam, "scene_puffer.ppm");
  gModPuffShutdown();
}

// Sprites of the hardware path go to the lit textured slot; default fades draw fully, so the
// opacity is 1 - age / lifetime.
std::vector<float> gQuadOpacity;
TEST_F(RenderScene, HardwareSpritesThroughTheDriverWithFullFades) {
  gw_node* cam = scene();
  render(cam);  // the camera's view stays set
  Tex smoke{16, [](int, int) { return rgb565(200, 200, 200); }};
  VidTexture device{};
  smoke.entry.texture = &device;
  ASSERT_EQ(gModPuffInit(), 0);
  gModPuffer* p = gModPufferNew();
  const qVec3 at{0, 40, 0};
  gModPufferSetPosition(p, &at);
  gModPufferSetLifetimeMin(p, 4);
  gModPufferSetLifetimeMax(p, 4);
  gModPufferSetSizeMin(p, 5);
  gModPufferSetSizeMax(p, 5);
  gModPufferAddTexture(p, &smoke.entry);
  gModPufferSetOn(p, 1);
  gModPuffTick(0.5f);
  gModPuffTick(1.0f);  // one particle, aged 1 s of 4
  gModPufferSetOn(p, 0);
  ASSERT_EQ(gModPuffParticleCount(), 1);
  const VidDriverTable saved = qVidDriver;
  qVidDriver.DrawTexturedLit = [](int n, VidTexture* t, float alpha, int) {
    EXPECT_EQ(n, 4);
    EXPECT_NE(t, nullptr);
    gQuadOpacity.push_back(alpha);
    return 0;
  };
  qVidHardwareMode = 1;
  gModPuffDrawAll();
  qVidHardwareMode = 0;
  qVidDriver = saved;
  ASSERT_EQ(gQuadOpacity.size(), 1u);
  EXPECT_FLOAT_EQ(gQuadOpacity[0], 0.75f);
  EXPECT_LT(gModD3DVertices[2].sx, gModD3DVertices[0].sx);  // left of right
  gModPuffShutdown();
}

// A caster's own subtree is drawn with the shadow source cleared; other nodes receive shadows.
std::vector<std::pair<gw_node*, void*>> gDrawnWithSource;
TEST_F(RenderScene, CastersDrawTheirOwnSubtreeUnshadowed) {
  gw_node* cam = scene();
  gw_node* child = gwObject3DNew();
  gwNodeSetModel(child, gModModelCopy(cube_->graphics_data, 0, 0));
  gwNodeAddChild(cube_, child);
  gw_node* other = gwObject3DNew();
  gwNodeSetModel(other, gModModelCopy(cube_->graphics_data, 0, 0));
  gwListFlushUpdates();
  int source = 0;
  ModelDoShadows(&source);
  ShadowCaster* caster = gModShadowCreate();
  gModShadowSetNode(caster, cube_);
  gModShadowSetEnabled(caster, 1);
  const gModDrawRoutine saved = gModDrawModel;
  gModDrawModel = [](gw_node* n, int) {
    gDrawnWithSource.emplace_back(n, gModGetDoShadows());
    return 0;
  };
  ASSERT_EQ(gwCameraRenderNode(cam, cube_, 0), 0);
  EXPECT_EQ(gModShadowActiveCount(), 1);  // collected and active
  ASSERT_EQ(gwCameraRenderNode(cam, other, 0), 0);
  gModDrawModel = saved;
  ASSERT_EQ(gDrawnWithSource.size(), 3u);
  EXPECT_EQ(gDrawnWithSource[0], std::make_pair(cube_, static_cast<void*>(nullptr)));
  EXPECT_EQ(gDrawnWithSource[1], std::make_pair(child, static_cast<void*>(nullptr)));
  EXPECT_EQ(gDrawnWithSource[2], std::make_pair(other, static_cast<void*>(&source)));
  EXPECT_EQ(gModGetDoShadows(), &source);
  ModelDoShadows(nullptr);
  gModShadowFree(caster);
  gwNodeDeleteTree(other);
}

TEST_F(RenderScene, PendingScreenTintIsAppliedUnderTheOverlayFlag) {
  gw_node* cam = scene();
  qRndrSetEffectTarget(frame_.data(), kSceneW, kSceneH, kSceneW * 2);
  const qRndrRect lower{0, 240, kSceneW - 1, kSceneH};
  qRndrSetScreenTint(rgb565(255, 60, 0), &lower, 0.5);
  render(cam);  // overlay flag 0: no tint
  compare("scene_plain.ppm");
  renderOnThreads(cam, "scene_tint.ppm", 1);
  EXPECT_EQ(qRndrGetScreenTint(nullptr, nullptr), 1);  // still pending for the next frame
}

TEST_F(RenderScene, FoggedSceneMatchesItsReference) {
  gw_node* cam = scene();
  gwWorldSetFogState(world_, 1);
  gwWorldSetFogColor(world_, 0.7f, 0.7f, 0.75f);
  gwWorldSetFogRange(world_, 120, 500);
  gwWorldSetFogAltitude(world_, 1000, 2000);
  gwWorldUpdate(world_);
  renderOnThreads(cam, "scene_fog.ppm");
}

TEST_F(RenderScene, CubeHalfBehindTheNearPlaneMatchesItsReference) {
  gw_node* cam = scene();
  gwCameraSetTranslate(cam, -60, 100, 0);
  gwCameraSetRotate(cam, -0.8f, 0, 0);     // looking down at the cube, 113 units away
  gwCameraSetNearFarClip(cam, 105, 1500);  // the near plane runs through the cube
  renderOnThreads(cam, "scene_near.ppm");
}

TEST_F(RenderScene, FoggedCubeCloseUpMatchesItsReference) {
  gw_node* cam = scene();
  gwWorldSetFogState(world_, 1);
  gwWorldSetFogColor(world_, 0.7f, 0.7f, 0.75f);
  gwWorldSetFogRange(world_, 40, 200);
  gwWorldSetFogAltitude(world_, 1000, 2000);
  gwWorldUpdate(world_);
  gwCameraSetTranslate(cam, -70, 50, -15);  // in front of the cube, above it
  gwCameraSetRotate(cam, -0.5f, -0.15f, 0);
  renderOnThreads(cam, "scene_cube_fog.ppm");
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
