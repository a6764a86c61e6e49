// The lab's own world: opened where no world runs, the preview loads the sample mission kind
// "lab" and draws its floor under the turning model, lit by its light (over a running world the
// model turns alone: labPreview_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../../engine/qClass/test/sampleScene.h"
#include "../../test/sampleMissionFixture.h"
#include "lab/labState.h"
#include "qRender.h"
#include "qUtil.h"
#include "softwareFrame.h"

namespace {

using samplescene::kHeight;
using samplescene::kWidth;

class LabWorld : public missiontest::SampleMissionTest {
 protected:
  void SetUp() override {
    SampleMissionTest::SetUp();  // leaves the test in the run directory
    const std::string src = std::string(KORV3_SOURCE_DIR) + "/data/lab/";
    std::filesystem::copy_file(src + "lab.gs", "lab.gs");
    std::filesystem::copy_file(src + "support/labsize.gw", "support/labsize.gw");
    qMatStackReset();
    qVidFrameNumber = 0;
    qTimerFrameTime = 0;
    ASSERT_EQ(korv3test::startSoftwareFrame(frame_, kWidth, kHeight), 0);
  }
  void TearDown() override {
    LabState().FreePreview();
    qRndrShutdown();
    SampleMissionTest::TearDown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }
  // A two-coloured block standing on the floor, in place of the mech.
  gw_node* block() {
    Material* red = samplescene::flat(200, 40, 30);
    Material* yellow = samplescene::flat(240, 200, 60);
    Material* const faces[6] = {red, yellow, red, yellow, red, yellow};
    gw_node* body = gwObject3DNew();
    gwNodeSetModel(body, samplescene::box({1.5f, 3.0f, 1.0f}, faces));
    gwObject3DSetTranslate(body, 0, 3, 0);
    gwListFlushUpdates();
    return body;
  }
  // Pixels that are not the background, inside and outside the preview rectangle.
  void count(uint16_t background, int* inside, int* outside) const {
    const int* r = CLabState::kPreviewRect;
    *inside = *outside = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        if (frame_[size_t(y * kWidth + x)] == background) continue;
        ++(x >= r[0] && x < r[2] && y >= r[1] && y < r[3] ? *inside : *outside);
      }
  }
  std::vector<uint16_t> frame_;
};

TEST_F(LabWorld, WithNoWorldRunningTheLabsFloorAndLightAreLoadedAndDrawnUnderTheModel) {
  ASSERT_FALSE(gClsSceneStarted());
  CLabState& lab = LabState();
  lab.BuildPreview();
  EXPECT_TRUE(lab.WorldLoadedHere());
  EXPECT_EQ(Mission().worldKind, 6) << "the mission kind \"lab\"";
  ASSERT_NE(lab.PreviewFloor(), nullptr);
  ASSERT_NE(lab.PreviewLight(), nullptr);
  EXPECT_NE(gwListFindNode(GW_LIST_ALL, "camera1"), nullptr) << "what every world has";

  const uint16_t background = samplescene::rgb565(20, 20, 28);
  for (auto& p : frame_) p = background;
  gw_node* body = block();
  CLabMechModel model(3);
  model.tree = body;
  model.ownsTree = false;
  lab.SetCurrentModel(&model);
  lab.RenderPreview(0.5f);
  int inside = 0, outside = 0;
  count(background, &inside, &outside);
  EXPECT_EQ(outside, 0);
  // The floor fills the lower part of the window beside the model.
  const int* r = CLabState::kPreviewRect;
  const int floorRow = r[3] - 10;
  int floorPixels = 0;
  for (int x = r[0]; x < r[2]; ++x) floorPixels += frame_[size_t(floorRow * kWidth + x)] != background;
  EXPECT_GT(floorPixels, (r[2] - r[0]) / 2);
  EXPECT_EQ(korv3test::comparePicture16(std::string(KORV3_TEST_DIR) + "/labWorld.ppm", frame_.data(), kWidth, kHeight,
                                        kWidth * 2, 6),
            "");

  lab.SetCurrentModel(nullptr);
  lab.FreePreview();
  EXPECT_FALSE(lab.WorldLoadedHere());
  EXPECT_EQ(lab.PreviewFloor(), nullptr);
  EXPECT_EQ(Mission().worldKind, 6) << "the world stays for the next mission to replace";
  gwNodeDeleteTree(body);
}

}  // namespace
