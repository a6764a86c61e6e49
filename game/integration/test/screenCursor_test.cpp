// The cursor shows where the pointer is on every screen that takes clicks, the briefing
// included: on the way into a mission headless (the main menu, the game options, the pilot
// screen, the loaded briefing, the pause screen), on both drawing paths, and on the briefing of
// a real window moved by a real pointer.
#include <string>
#include <vector>

#include "flaggedScript.h"
#include "xDisplayScenario.h"

namespace {

using integrationtest::GameEvent;
using playcheck::Picture;

// The screens' arrow (12 x 18, its tip at the pointer; tools/imgSample.h) drawn with its tip at
// (x, y) of the picture, each of its pixels `scale` pixels of the picture: its row 6 is dark at
// columns 0 and 6 and light between, its row 10 dark at 0 and 10 and light between.
bool CursorDrawnAt(const Picture& p, int x, int y, int scale = 1) {
  const auto at = [&](int col, int row) {
    const int px = x + col * scale + scale / 2, py = y + row * scale + scale / 2;
    return px >= 0 && py >= 0 && px < p.width && py < p.height ? p.At(px, py) : nullptr;
  };
  const auto light = [&](int col, int row) {
    const uint8_t* c = at(col, row);
    return c && c[0] > 200 && c[1] > 200 && c[2] > 180;
  };
  const auto dark = [&](int col, int row) {
    const uint8_t* c = at(col, row);
    return c && c[0] < 60 && c[1] < 60 && c[2] < 60;
  };
  for (const int row : {6, 10}) {
    if (!dark(0, row) || !dark(row, row)) return false;
    for (int col = 1; col < row; ++col)
      if (!light(col, row)) return false;
  }
  return true;
}

class ScreenCursor : public integrationtest::FlaggedScriptScenario, public testing::WithParamInterface<bool> {};

TEST_P(ScreenCursor, TheCursorShowsOnEveryScreenOfTheWayIntoAMission) {
  UseHardware(GetParam());
  ASSERT_EQ(PlayFlagged("screenCursor.keys", "briefingLoaded.flag", BriefingLoaded, 4000), 0) << Log();
  for (const char* shot : {"menu.ppm", "options.ppm", "pilot.ppm", "briefing.ppm", "pause.ppm"}) {
    SCOPED_TRACE(shot);
    const Picture p = Shot(shot);
    ASSERT_FALSE(p.Empty()) << "no picture";
    EXPECT_TRUE(CursorDrawnAt(p, 390, 260)) << "no cursor at the pointer (390, 260)";
  }
  // The briefing's cursor follows the pointer.
  const Picture moved = Shot("briefing2.ppm");
  EXPECT_TRUE(CursorDrawnAt(moved, 442, 299)) << "the briefing's cursor did not follow the pointer";
  EXPECT_FALSE(CursorDrawnAt(moved, 390, 260)) << "the briefing's cursor stayed where the pointer was";
}

INSTANTIATE_TEST_SUITE_P(Paths, ScreenCursor, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Device" : "Software"; });

// In a real window: the pointer moved over the loaded briefing (shown twice over on the 1280 x
// 960 display) carries the cursor with it.
class ScreenCursorWindow : public integrationtest::XDisplayScenario {};

TEST_F(ScreenCursorWindow, TheBriefingsCursorFollowsTheRealPointer) {
  StartGame({"KORV3_RENDER_THREADS=2"});
  ASSERT_TRUE(WaitForState("Main State", 90)) << "the main menu never showed";
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_NO_FATAL_FAILURE(Xdo({"key", "c"}));
  ASSERT_TRUE(WaitForState("Pilot State", 20)) << "C opened no pilot screen";
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_NO_FATAL_FAILURE(Xdo({"type", "Ann"}));
  ASSERT_NO_FATAL_FAILURE(Xdo({"key", "Return"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  ASSERT_NO_FATAL_FAILURE(ClickAt(1000, 860));
  for (int i = 0; i < 180 && !WaitForEvent(BriefingLoaded, 1); ++i) ASSERT_NO_FATAL_FAILURE(Xdo({"key", "space"}));
  ASSERT_TRUE(WaitForEvent(BriefingLoaded, 1)) << "the briefing's mission never loaded";
  for (const auto& place : std::vector<std::pair<int, int>>{{780, 520}, {900, 600}}) {
    SCOPED_TRACE(std::to_string(place.first) + ", " + std::to_string(place.second));
    ASSERT_NO_FATAL_FAILURE(Xdo({"mousemove", std::to_string(place.first), std::to_string(place.second)}));
    bool drawn = false;
    Picture screen;
    // A busy machine may take a moment to draw the next frames.
    for (int tries = 0; tries < 20 && !drawn; ++tries) {
      screen = SettledScreen("briefing-" + std::to_string(place.first) + ".ppm");
      drawn = CursorDrawnAt(screen, place.first, place.second, 2);
    }
    EXPECT_TRUE(drawn) << "no cursor under the pointer on the briefing";
  }
}

}  // namespace
