// The zoom window's magnified view in software: the light points it draws are culled by the
// round lens's masked corners and plotted after the view, inside the box.
#include <gtest/gtest.h>

#include <vector>

#include "../../engine/qClass/test/sampleScene.h"
#include "common/options.h"
#include "common/worldState.h"
#include "hud/hud.h"
#include "qClass.h"
#include "qError.h"
#include "qModel.h"
#include "qRender.h"
#include "qUtil.h"
#include "softwareFrame.h"

namespace {

constexpr int kZoomW = 640, kZoomH = 480;
const uint16_t kPoint = samplescene::rgb565(255, 0, 255);
const uint16_t kSky = samplescene::rgb565(60, 90, 160);

class HudZoomView : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qMatStackReset();
    qVidFrameNumber = 0;
    qTimerFrameTime = 0;
    ASSERT_EQ(korv3test::startSoftwareFrame(frame_, kZoomW, kZoomH), 0);
    OptionsSetHardware(0);
    OptionsSetDisplaySize(kZoomW, kZoomH);
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
    world_ = gwWorldNew();
    gwNodeSetDescription(world_, "world1");
    gwWorldSetOrigin(world_, -1024, 1024);
    gwWorldSetExtents(world_, 2048, -2048);
    gwWorldSetPartition(world_, 512, -512);
    SetMissionWorld(world_);
    window_ = gwWindowNew();
    gwWindowSetResolution(window_, kZoomW, kZoomH);
    main_ = gwCameraNew();
    gwCameraSetWorld(main_, world_);
    gwCameraSetWindow(main_, window_);
    gwCameraSetFOV(main_, 1.2f, 0.9f);
    gwCameraSetLODMultiplier(main_, 1);
    gwCameraSetTranslate(main_, 0, 10, 0);
    gwCameraSetNearFarClip(main_, 1.0f, 900.0f);
    gwListFlushUpdates();
  }
  void TearDown() override {
    gwNodeDeleteTree(main_);
    gwNodeDeleteTree(window_);
    SetMissionWorld(nullptr);
    gClsTerminate();
    gModShutdown();
    qRndrShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }
  // Three light points 100 units ahead: one on the aim, two 3.5 units off it diagonally, which
  // the 5-degree zoom camera puts about 36 pixels off the box's centre on both axes: in two
  // corners outside the lens's circle.
  void points() {
    Model3D* m = gModModelNew();
    qVec3 p[3] = {{0, 0, 0}, {3.5f, 3.5f, 0}, {-3.5f, -3.5f, 1.0f}};  // not in one line: a polygon
    gModModelAddPolygon(m, 3, p, nullptr, nullptr, 0, nullptr, nullptr, samplescene::flat(255, 0, 255), 0, 1, nullptr,
                        nullptr);
    gw_node* n = gwObject3DNew();
    gwObject3DSetTranslate(n, 0, 10, -100);
    gwNodeSetModel(n, m);  // the node's box from the vertices
    gwListFlushUpdates();
    m->displayMode = 2;
    gwNodeAddChild(world_, n);
  }
  // A grey wall behind the points, filling the view.
  void wall() {
    Model3D* m = gModModelNew();
    qVec3 p[4] = {{-20, -20, 0}, {20, -20, 0}, {20, 20, 0}, {-20, 20, 0}};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, samplescene::flat(128, 128, 128), 0, 1, nullptr,
                        nullptr);
    gw_node* n = gwObject3DNew();
    gwObject3DSetTranslate(n, 0, 10, -110);
    gwNodeSetModel(n, m);
    gwListFlushUpdates();
    gwNodeAddChild(world_, n);
  }
  // The zoom window open over the screen's centre, its view drawn; the point pixels counted.
  int drawZoom(bool round) {
    for (auto& px : frame_) px = kSky;
    CHudZoomWindow zoom;
    zoom.round = round;
    zoom.Show(-1.0f);
    zoom.open = 1.0f;
    zoom.centre[0] = kZoomW / 2;
    zoom.centre[1] = kZoomH / 2;
    zoom.Update(0.0f);
    EXPECT_EQ(zoom.rect.left, kZoomW / 2 - 45);
    EXPECT_EQ(zoom.rect.top, kZoomH / 2 - 45);
    EXPECT_EQ(zoom.Render(main_, {0, 10, -100}, 100.0f, nullptr), 0);
    // The view was drawn from the main camera's place, not from the world's origin.
    qVec3 eye{};
    gwNodeGetWorldPosition(zoom.camera, &eye);
    EXPECT_FLOAT_EQ(eye.y, 10.0f);
    EXPECT_EQ(qRndrSpriteCount(), 0) << "the view's sprites are plotted and gone";
    int count = 0;
    for (int y = 0; y < kZoomH; ++y)
      for (int x = 0; x < kZoomW; ++x) {
        if (frame_[static_cast<size_t>(y) * kZoomW + x] != kPoint) continue;
        ++count;
        EXPECT_GE(x, zoom.rect.left);
        EXPECT_LT(x, zoom.rect.right);
        EXPECT_GE(y, zoom.rect.top);
        EXPECT_LT(y, zoom.rect.bottom);
      }
    EXPECT_EQ(frame_[static_cast<size_t>(kZoomH / 2) * kZoomW + kZoomW / 2], kPoint) << "the point on the aim";
    return count;
  }

  std::vector<uint16_t> frame_;
  gw_node* world_ = nullptr;
  gw_node* window_ = nullptr;
  gw_node* main_ = nullptr;
};

TEST_F(HudZoomView, TheRoundLensCullsTheLightPointsInItsCornersAndPlotsTheRest) {
  points();
  EXPECT_EQ(drawZoom(true), 1);
  EXPECT_EQ(drawZoom(false), 3) << "a rectangular lens hides nothing";
}

// The lens's occluders go through the banded rasteriser like any span: the same picture on one
// thread as on several.
TEST_F(HudZoomView, TheMaskedViewIsTheSameOnEveryCoreCount) {
  points();
  wall();
  std::vector<std::vector<uint16_t>> pictures;
  for (int threads : {1, 3}) {
    qRndrSetRenderThreads(threads);
    drawZoom(true);
    pictures.push_back(frame_);
  }
  qRndrSetRenderThreads(0);
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

}  // namespace
