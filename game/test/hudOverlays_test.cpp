// The overlays drawn after the world: the frame-rate line, the debug panel with its
// information page and the overlay list's switch.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "hud/hud.h"
#include "hud/hudOverlays.h"
#include "qClass.h"
#include "qModel.h"
#include "worldFakes.h"

namespace {

class HudOverlaysTest : public twodtest::LibraryScreenTest {
 protected:
  void SetUp() override {
    LibraryScreenTest::SetUp();
    qTwoDSetOptions(0, 640, 480);
  }
  void TearDown() override {
    HudProcessReset();
    LibraryScreenTest::TearDown();
  }
};

TEST_F(HudOverlaysTest, TheFrameRateChangesOncePerSecond) {
  CFrameRateText& fps = HudFrameRate();
  EXPECT_TRUE(fps.IsHidden()) << "hidden until shown";
  fps.Show(-1.0f);
  // 1/8 s frames: the first second ends on the eighth, the rate stays until the next one.
  const struct {
    int frames;
    float step, rate;
  } steps[] = {{7, 0.125f, 0.0f}, {1, 0.125f, 8.0f}, {7, 0.125f, 8.0f},
               {1, 0.125f, 8.0f}, {1, 0.5f, 8.0f},   {1, 0.5f, 2.0f}};
  for (const auto& s : steps) {
    for (int i = 0; i < s.frames; ++i) fps.Update(s.step);
    EXPECT_NEAR(fps.rate, s.rate, 1e-3f) << s.frames << " x " << s.step;
  }
  EXPECT_EQ(CFrameRateText::Format(4.0f, 3, 12), "4.0 (3/12)");
  EXPECT_EQ(CFrameRateText::FormatNetwork(30.0f, 12, 1, 3), "30.000000 (12 / 1 / 3 )");
  EXPECT_STREQ(fps.GetLastText(), "2.0 (0/0)");
}

TEST_F(HudOverlaysTest, TheDebugPanelHoldsTwentyFiveLinesAndThePageClearsThem) {
  CDebugTextPanel& panel = HudDebugPanel();
  const struct {
    int line;
    const char* text;
    const char* read;
  } rows[] = {{0, "a", "a"}, {24, "last", "last"}, {25, "beyond", ""}, {-1, "before", ""}};
  for (const auto& r : rows) {
    HudDebugPanelSetLine(r.line, r.text);
    if (r.line >= 0 && r.line < kHudDebugPanelLines)
      EXPECT_EQ(panel.texts[r.line], r.read) << r.line;
    else
      EXPECT_EQ(std::count(std::begin(panel.texts), std::end(panel.texts), r.text), 0) << r.line << " is ignored";
  }
  EXPECT_FALSE(panel.lines[24].IsHidden());
  EXPECT_TRUE(panel.lines[1].IsHidden()) << "never written";
  EXPECT_EQ(panel.lines[3].y, 95 + 3 * 12);
  // The page's first line: no game camera, no zones.
  DebugInfoPage(2);
  EXPECT_EQ(HudDebugPanel().texts[0], "a") << "the page is off";
  DebugInfoPage(1);
  DebugInfoPage(2);
  EXPECT_EQ(HudDebugPanel().texts[0], "Last Camera zones  none");
  EXPECT_EQ(HudDebugPanel().texts[1].rfind("node/m3d/matl: ", 0), 0u) << HudDebugPanel().texts[1];
  EXPECT_EQ(HudDebugPanel().texts[2].rfind("weapons: ", 0), 0u) << HudDebugPanel().texts[2];
  DebugInfoPage(0);
  DebugInfoPage(2);  // the page is off: nothing is written again
  for (int i = 0; i < kHudDebugPanelLines; ++i) {
    EXPECT_EQ(HudDebugPanel().texts[i], "") << i;
    EXPECT_TRUE(panel.lines[i].IsHidden()) << i;
  }
}

TEST_F(HudOverlaysTest, OverlaysSwitchTheListAndThePanel) {
  EXPECT_TRUE(OverlaysActive());
  HideOverlays();
  EXPECT_FALSE(OverlaysActive());
  EXPECT_EQ(HudDebugPanel().active, 0);
  ShowOverlays();
  EXPECT_TRUE(OverlaysActive());
  EXPECT_EQ(HudDebugPanel().active, 1);
  // A frame with no player mech draws the overlays and touches no HUD.
  UpdateOverlays(0.1f);
}

// The page's second line counts scene nodes, models and materials, used and allocated, as the
// frame finds them.
class HudInfoPageTest : public korv3test::WorldTest {
 protected:
  void TearDown() override {
    HudProcessReset();
    WorldTest::TearDown();
  }
  static std::string expected(int nodes, int models, int materials) {
    char text[128];
    std::snprintf(text, sizeof text, "node/m3d/matl: %d/%d, %d/%d, %d/%d", nodes, gwNodeCountAllocated(), models,
                  gModGetModel3DArraySize(), materials, gModMatlGetCapacity());
    return text;
  }
};

TEST_F(HudInfoPageTest, TheNodeLineCountsNodesModelsAndMaterials) {
  DebugInfoPage(1);
  const int nodes = gwNodeCountUsed(), models = gModModelCount(), materials = gModMatlGetUsedCount();
  DebugInfoPage(2);
  EXPECT_EQ(HudDebugPanel().texts[1], expected(nodes, models, materials));
  // A wall brings a node, a model and a material of its own.
  wall(10.0f, 0.0f, 5.0f);
  place("thing", 0, 0, -20);
  DebugInfoPage(2);
  EXPECT_EQ(HudDebugPanel().texts[1], expected(nodes + 2, models + 1, materials + 1));
  EXPECT_GT(gModGetModel3DArraySize(), 0);
  EXPECT_GE(gwNodeCountAllocated(), nodes + 2);
}

}  // namespace
