// The lab's 3-D preview over a running world (a mission's, as under the briefing): the current
// model turns on the lab's own floor in the preview window of a 640 x 480 screen, nothing is
// drawn outside it, and the floor the lab made goes with the preview.
#include <gtest/gtest.h>

#include <vector>

#include "../../../engine/qClass/test/sampleScene.h"
#include "lab/labState.h"
#include "qError.h"
#include "qRender.h"
#include "qUtil.h"
#include "softwareFrame.h"
#include "testSupport.h"
#include "world/mission.h"

namespace {

using samplescene::kHeight;
using samplescene::kWidth;

class LabPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qMatStackReset();
    qVidFrameNumber = 0;
    qTimerFrameTime = 0;
    qImgInit(nullptr, 0);
    ASSERT_EQ(korv3test::startSoftwareFrame(frame_, kWidth, kHeight), 0);
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
  }
  void TearDown() override {
    LabState().FreePreview();
    gClsTerminate();
    gModShutdown();
    qRndrShutdown();
    qImgShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }
  std::vector<uint16_t> frame_;
};

TEST_F(LabPreviewTest, TheModelTurnsInsideThePreviewWindow) {
  CLabState& lab = LabState();
  lab.BuildPreview();
  ASSERT_NE(lab.PreviewCamera(), nullptr);
  EXPECT_EQ(gwCameraGetWindow(lab.PreviewCamera()), lab.PreviewWindow());
  EXPECT_EQ(gwCameraGetWorld(lab.PreviewCamera()), lab.PreviewWorld());
  // A world runs (a mission's, as under the briefing): the lab loads none of its own and makes
  // a floor like the lab world's.
  EXPECT_FALSE(lab.WorldLoadedHere());
  EXPECT_EQ(Mission().worldKind, -1);
  ASSERT_NE(lab.PreviewFloor(), nullptr);
  EXPECT_STREQ(lab.PreviewFloor()->description, "lab_floor");
  EXPECT_EQ(lab.PreviewLight(), nullptr);

  // A two-coloured block stands in for the mech.
  Material* red = samplescene::flat(200, 40, 30);
  Material* yellow = samplescene::flat(240, 200, 60);
  Material* const faces[6] = {red, yellow, red, yellow, red, yellow};
  gw_node* body = gwObject3DNew();
  gwNodeSetModel(body, samplescene::box({1.5f, 3.0f, 1.0f}, faces));
  gwObject3DSetTranslate(body, 0, 4, 0);
  gwListFlushUpdates();
  CLabMechModel model(3);
  model.tree = body;

  const uint16_t background = samplescene::rgb565(60, 90, 160);
  for (auto& p : frame_) p = background;
  lab.RenderPreview(0.5f);  // no model yet: nothing drawn
  for (uint16_t p : frame_) ASSERT_EQ(p, background);

  lab.SetCurrentModel(&model);
  lab.RenderPreview(0.5f);
  EXPECT_FLOAT_EQ(lab.ModelYaw(), 0.4f);
  const int* r = CLabState::kPreviewRect;
  int inside = 0, outside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      if (frame_[size_t(y * kWidth + x)] == background) continue;
      if (x >= r[0] && x < r[2] && y >= r[1] && y < r[3])
        ++inside;
      else
        ++outside;
    }
  EXPECT_GT(inside, 500);
  EXPECT_EQ(outside, 0);
  // The floor fills the lower part of the window beside the model.
  const int floorRow = r[3] - 10;
  int floorPixels = 0;
  for (int x = r[0]; x < r[2]; ++x) floorPixels += frame_[size_t(floorRow * kWidth + x)] != background;
  EXPECT_GT(floorPixels, (r[2] - r[0]) / 2);
  EXPECT_EQ(korv3test::comparePicture16(std::string(KORV3_TEST_DIR) + "/labPreview.ppm", frame_.data(), kWidth, kHeight,
                                        kWidth * 2, 6),
            "");

  lab.SetCurrentModel(nullptr);
  model.tree = nullptr;
  gwNodeDeleteTree(body);
  // What the lab made it frees: its floor's model goes back to the array.
  const int modelsBefore = gModModelCount();
  lab.FreePreview();
  EXPECT_EQ(lab.PreviewFloor(), nullptr);
  EXPECT_EQ(lab.PreviewLight(), nullptr);
  EXPECT_EQ(gModModelCount(), modelsBefore - 1);
}

}  // namespace
