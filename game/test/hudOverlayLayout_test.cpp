// The overlays laid out anew for another display size: the message window's places follow it
// and an open window slides up again at its new place with its lines; a loading step shows
// nothing.
#include <string>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "common/hudCalls.h"
#include "common/options.h"
#include "hud/hud.h"
#include "hud/hudMessages.h"
#include "hud/hudOverlays.h"

namespace {

class HudOverlayLayout : public twodtest::LibraryScreenTest {
 protected:
  void SetUp() override {
    LibraryScreenTest::SetUp();
    qTwoDSetOptions(0, 640, 480);
    CreateHudMessages();
    w = HudMessages();
  }
  void TearDown() override {
    HudProcessReset();
    HudOverlaysReset();
    LibraryScreenTest::TearDown();
  }
  void Settle() {
    for (int i = 0; i < 600; ++i) HudMessagesUpdate(1.0f / 30.0f);
  }
  CHudMessages* w = nullptr;
};

TEST_F(HudOverlayLayout, TheMessageWindowFollowsTheDisplaySize) {
  HudMessage(1e6f, "Enemy mech sighted");
  Settle();
  ASSERT_EQ(w->curY, 480 - w->WindowHeight());
  const struct { int width, height; } sizes[] = {{800, 600}, {1024, 768}, {640, 480}};
  for (const auto& s : sizes) {
    qTwoDSetOptions(0, s.width, s.height);
    ViewRect display{}, render{};
    ViewRectSetSize(&display, s.width, s.height);
    ViewRectSetSize(&render, s.width / 2, s.height / 2);
    SetOverlayLayout(&display, &render);
    // At the closed place under the new display, still open: it slides up again.
    EXPECT_EQ(w->curX, (s.width - 320) / 2) << s.width;
    EXPECT_EQ(w->curY, s.height + 1) << s.width;
    EXPECT_TRUE(w->open);
    Settle();
    EXPECT_EQ(w->curY, s.height - w->WindowHeight()) << s.width;
    EXPECT_STREQ(w->GetCurrentLine(), "Enemy mech sighted") << "the lines stay";
  }
  // Without rectangles the window is laid out for the display as it is.
  SetOverlayLayout(nullptr, nullptr);
  EXPECT_EQ(w->curY, 481);
}

TEST_F(HudOverlayLayout, ALoadingStepShowsNothing) {
  HudMessage(5.0f, "kept");
  const int y = w->curY;
  LoadingProgressStep("Creating Objectives");
  EXPECT_EQ(w->curY, y);
  EXPECT_STREQ(w->GetCurrentLine(), "kept");
  EXPECT_EQ(w->currentLine, 0);
}

}  // namespace
