// The HUD message window: its time, its slide at any frame rate and the toggles.
#include <string>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "common/options.h"
#include "hud/hud.h"
#include "hud/hudMessages.h"
#include "hud/hudMission.h"

namespace {

class HudMessagesTest : public twodtest::LibraryScreenTest {
 protected:
  void SetUp() override {
    LibraryScreenTest::SetUp();
    qTwoDSetOptions(0, 640, 480);
    CreateHudMessages();
    w = HudMessages();
  }
  void TearDown() override {
    HudProcessReset();
    LibraryScreenTest::TearDown();
  }
  // Frames at a rate until the window stands still; the frames it took.
  int Run(float fps, int limit = 2000) {
    const int quiet = int(fps / 30.0f) + 3;  // frames without a move that mean it stopped
    int last = w->curY, still = 0;
    for (int i = 1; i <= limit; ++i) {
      HudMessagesUpdate(1.0f / fps);
      if (w->curY == last && ++still >= quiet) return i - quiet;
      if (w->curY != last) still = 0;
      last = w->curY;
    }
    return limit;
  }
  CHudMessages* w = nullptr;
};

TEST_F(HudMessagesTest, StartsClosedBelowTheScreen) {
  int x = 0, y = 0;
  GetHudMessagesPosition(&x, &y);
  EXPECT_EQ(x, 160);
  EXPECT_EQ(y, 481);
  EXPECT_EQ(w->openY, 480 - w->WindowHeight());
  EXPECT_FALSE(w->open);
  EXPECT_EQ(CreateHudMessages(), 1);
  EXPECT_EQ(HudMessages(), w);  // one per process
}

// The window stands at the bottom of the game's display, whatever its mode: at 1024 x 768 it
// opens to the bottom edge, centred; after a change to 800 x 600 in the mission it moves to the
// new bottom, open, its lines kept, and a closed window stays closed below the new edge.
TEST_F(HudMessagesTest, TheWindowFollowsTheDisplaysSize) {
  OptionsSetDisplaySize(1024, 768);
  HudMessagesRelayout();
  EXPECT_EQ(w->openX, (1024 - w->width) / 2);
  EXPECT_EQ(w->openY, 768 - w->WindowHeight());
  EXPECT_EQ(w->closedY, 769);
  HudMessage(60.0f, "incoming");
  Run(30.0f);
  ASSERT_EQ(w->curY, w->openY);
  OptionsSetDisplaySize(800, 600);
  HudMessagesFitDisplay();
  EXPECT_EQ(w->curX, (800 - w->width) / 2);
  EXPECT_EQ(w->curY, 600 - w->WindowHeight());
  EXPECT_TRUE(w->open);
  const char* line = w->lines.at(0).GetLastText();
  EXPECT_EQ(std::string(line ? line : ""), "incoming");
  HudMessagesSetOpen(false);
  Run(30.0f);
  OptionsSetDisplaySize(640, 480);
  HudMessagesFitDisplay();
  EXPECT_EQ(w->curY, 481);
  EXPECT_FALSE(w->open);
}

TEST_F(HudMessagesTest, OpensAndClosesAtAnyFrameRate) {
  for (float fps : {30.0f, 60.0f, 120.0f, 240.0f}) {
    HudMessagesRelayout();
    HudMessage(2.0f, "incoming");
    EXPECT_TRUE(w->open);
    const int distance = w->closedY - w->openY;
    const int opening = Run(fps);
    EXPECT_EQ(w->curY, w->openY) << fps;
    EXPECT_NEAR(opening, distance * fps / 60.0f, fps / 30.0f + 2.0f) << fps;
    EXPECT_FALSE(w->IsHidden());
    // The time runs out, then the window slides down and hides, its lines cleared.
    for (int i = 0; i < int(2.0f * fps) + 2 && w->open; ++i) HudMessagesUpdate(1.0f / fps);
    EXPECT_FALSE(w->open) << fps;
    Run(fps);
    EXPECT_EQ(w->curY, w->closedY) << fps;
    EXPECT_TRUE(w->IsHidden()) << fps;
    EXPECT_TRUE(w->backdrop.IsHidden());
  }
  // 30 fps moves 2 pixels a frame.
  HudMessagesRelayout();
  HudMessage(5.0f, "x");
  HudMessagesUpdate(1.0f / 30.0f);
  EXPECT_EQ(w->curY, w->closedY - 2);
}

TEST_F(HudMessagesTest, TimeExtendsNeverShortens) {
  HudMessage(2.0f, "one");
  HudMessagesUpdate(0.5f);
  EXPECT_FLOAT_EQ(w->timer, 1.5f);
  HudMessage(1.0f, "two");  // shorter than what is left: kept
  EXPECT_FLOAT_EQ(w->timer, 1.5f);
  HudMessage(4.0f, "three");
  EXPECT_FLOAT_EQ(w->timer, 4.0f);
  EXPECT_TRUE(w->open);
  // A message while the window slides away opens it again.
  for (int i = 0; i < 300 && w->open; ++i) HudMessagesUpdate(1.0f / 30.0f);
  ASSERT_FALSE(w->open);
  HudMessagesUpdate(1.0f / 30.0f);
  ASSERT_GT(w->curY, w->openY);
  ASSERT_LT(w->curY, w->closedY);
  HudMessage(3.0f, "back");
  EXPECT_TRUE(w->open);
  EXPECT_FLOAT_EQ(w->timer, 3.0f);
  // A window flagged open but not yet shown stays open for a message.
  HudMessagesRelayout();
  HudMessagesSetOpen(true);
  w->Hide();
  HudMessage(2.0f, "shown");
  EXPECT_TRUE(w->open);
  EXPECT_FALSE(w->IsHidden());
}

// A message of the library opens the window before it is formatted: one that cannot be
// formatted (no such message) still opens it, and prints nothing.
TEST_F(HudMessagesTest, AMessageThatCannotBeFormattedStillOpensTheWindow) {
  const size_t lines = HudMissionRecordGet().lines.size();
  HudMessageFmt(2.0f, 987654);
  EXPECT_TRUE(w->open);
  EXPECT_FALSE(w->IsHidden());
  EXPECT_FLOAT_EQ(w->timer, 2.0f);
  EXPECT_EQ(HudMissionRecordGet().lines.size(), lines);
}

TEST_F(HudMessagesTest, TogglesAndLines) {
  HudMessage(3.0f, "a");
  HudMessagesToggle();  // open -> closed, its time gone
  EXPECT_FALSE(w->open);
  EXPECT_EQ(w->timer, -1.0f);
  HudMessagesToggle();
  EXPECT_TRUE(w->open);
  EXPECT_EQ(w->timer, -1.0f);
  for (int i = 0; i < 100; ++i) HudMessagesUpdate(0.1f);
  EXPECT_TRUE(w->open);  // no time: stays open
  HudMessagesSetOpen(false);
  EXPECT_FALSE(w->open);
  HudMessagesClear();
  HudPrint("%s %d not a format");  // texts are never formats
  EXPECT_EQ(HudMissionRecordGet().lines.back(), "%s %d not a format");
  EXPECT_TRUE(w->open == false);  // printing alone does not open the window
}

}  // namespace
