// The main window's command line and its placement in the desktop's usable area.
#include <gtest/gtest.h>

#include "shell/app.h"

namespace {

TEST(MechFrame, CommandLine) {
  struct Case {
    const char* line;
    bool noMovies, fastMenu;
    int cdTrack;
  };
  const Case cases[] = {
      {"", false, false, 0},
      {"-nofmv", true, false, 0},
      {"-nofmvx", true, false, 0},  // only the first six characters are compared
      {"-nof", false, false, 0},
      {"-cd", false, false, 0},
      {"-cd 7", false, false, 7},
      {"-cd7", false, false, 7},
      {"-cdx", false, false, 0},
      {"-nofmv -cd 7 -seasick", true, true, 7},
      {"-seasickly  -cd12", false, true, 12},
      {"game.map -cd", false, false, 0},
      {nullptr, false, false, 0},
  };
  for (const Case& c : cases) {
    const CommandLine cl = ParseCommandLine(c.line);
    const char* what = c.line ? c.line : "(null)";
    EXPECT_EQ(cl.noMovies, c.noMovies) << what;
    EXPECT_EQ(cl.fastMenu, c.fastMenu) << what;
    EXPECT_EQ(cl.cdTrack, c.cdTrack) << what;
  }
}

TEST(MechFrame, PlacementInTheUsableArea) {
  struct Case {
    plRect area;
    plRect expected;
  };
  const Case cases[] = {
      {{0, 0, 800, 600}, {0, 0, 640, 480}},     {{0, 30, 800, 600}, {0, 30, 640, 510}},  // a task bar at the top
      {{0, 0, 600, 400}, {0, 0, 640, 480}},  // too small: the left and top edges win
      {{20, 10, 600, 400}, {20, 10, 660, 490}}, {{100, 0, 1000, 800}, {100, 0, 740, 480}},  // a second screen's area
  };
  for (const Case& c : cases) {
    const plRect r = PlaceWindow(0, 0, 640, 480, c.area);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

}  // namespace
