// Leaving the game from a running mission: the quit key (Alt+F4) opens the box "Leave the
// game" over the mission, on the software path and on the 3-D device. The box takes the pointer
// and the keys as every box does; Cancel (or Escape) goes back to the mission, which runs on;
// OK (or Enter) ends the program with status 0 and the pilot saved. Told to end (SIGTERM) while
// the box asks, the program ends in order too. Headless with input scripts, and in a real window
// with a real pointer and keys.
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "xDisplayScenario.h"

namespace {

namespace fs = std::filesystem;
using integrationtest::EventsOf;
using integrationtest::GameEvent;
using playcheck::Picture;

class LeaveGame : public integrationtest::PlayScenario, public testing::WithParamInterface<bool> {
 protected:
  // The mission time at which the script's picture was written (-1 when it was not).
  double PictureTime(const std::vector<GameEvent>& events, const std::string& file) {
    for (const GameEvent& e : EventsOf(events, "picture"))
      if (e["file"].find(file) != std::string::npos) return e.Time();
    return -1;
  }
  // The words of the box's panel (its 640 x 480 definition centred on the mission's picture):
  // the title and the question, then each of the two buttons read on its own.
  std::string BoxWords(const std::string& shot) {
    const Picture p = Shot(shot);
    if (p.Empty()) return "";
    const int x = (p.width - 640) / 2, y = (p.height - 480) / 2;
    return ReadText(playcheck::Crop(p, x + 160, y + 160, 320, 110, 8), shot + "-box") + "\n" +
           ReadText(playcheck::Crop(p, x + 172, y + 282, 96, 24, 6), shot + "-ok") + "\n" +
           ReadText(playcheck::Crop(p, x + 372, y + 282, 96, 24, 6), shot + "-cancel");
  }
};

// Escape, a click on Cancel and Enter, each tapped within one frame, answer the box; between
// them the mission runs on, and the last ends the program with the pilot's file written.
TEST_P(LeaveGame, TheQuitKeyInAMissionAsksAndItsBoxTakesThePointerAndKeys) {
  UseHardware(GetParam());
  const int status = PlayScenarioScript("leaveMission.keys", {"KORV3_RENDER_THREADS=2"});
  EXPECT_EQ(status, 0) << "the program did not end by the box's OK\n" << Log();
  const std::vector<GameEvent> events = Events();
  const auto boxes = EventsOf(events, "message", [](const GameEvent& e) { return e["caption"] == "Leave the game"; });
  EXPECT_EQ(boxes.size(), 3u) << "the quit key opened " << boxes.size() << " boxes";
  EXPECT_EQ(EventsOf(events, "state", [](const GameEvent& e) { return e["cause"] == "confirmed"; }).size(), 1u)
      << "the box's OK did not end the game";
  if (GetParam()) {
    EXPECT_NE(Log().find("Rendering: hardware"), std::string::npos) << Log();
  }
  // Each box is drawn over the mission, its question and buttons readable.
  for (const char* shot : {"box1.ppm", "box2.ppm", "box3.ppm"}) {
    SCOPED_TRACE(shot);
    PLAY_CHECK(playcheck::CheckText(BoxWords(shot), {"Leave the game", "OK", "Cancel"}, {}, shot));
  }
  // After Escape and after Cancel the mission runs on without the box: its clock moves again.
  const double boxTime = PictureTime(events, "box1.ppm"), after1 = PictureTime(events, "running1.ppm"),
               after2 = PictureTime(events, "running2.ppm");
  EXPECT_GT(after1, boxTime + 0.5) << "the mission did not run on after Escape";
  EXPECT_GT(after2, after1 + 0.5) << "the mission did not run on after Cancel";
  for (const char* shot : {"running1.ppm", "running2.ppm"}) {
    SCOPED_TRACE(shot);
    const std::string words = BoxWords(shot);
    EXPECT_EQ(playcheck::Folded(words).find("leave"), std::string::npos) << "the box is still there: " << words;
  }
  EXPECT_TRUE(fs::exists(Home() + "/pilots/Ann.kv3")) << "the pilot was not saved";
  EXPECT_EQ(korv3test::readFile(bin_ + "/korv3.err").find("runtime error"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Paths, LeaveGame, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Device" : "Software"; });

// The same in a real window: the pointer and keys of the X display.
class LeaveGameWindow : public integrationtest::XDisplayScenario, public testing::WithParamInterface<bool> {
 protected:
  // The mission's 800 x 600 picture fills the 1280 x 960 display 1.6 times over; a point of the
  // box's 640 x 480 definition on the display.
  static int DisplayX(int x) { return static_cast<int>((x + 80) * 1.6); }
  static int DisplayY(int y) { return static_cast<int>((y + 60) * 1.6); }
  int Boxes() {
    return static_cast<int>(
        EventsOf(Events(), "message", [](const GameEvent& e) { return e["caption"] == "Leave the game"; }).size());
  }
  // The mission runs: its clock has passed the given time. Keys pressed during the mission's
  // fade-in are dropped when it ends (so that none held then starts the mech), Alt+F4 with them.
  bool WaitForMissionClock(double t) {
    return WaitForEvent([&](const GameEvent& e) { return e.Has("t") && e.Time() >= t; }, 60);
  }
  bool WaitForBoxes(int n) {
    return WaitForEvent([&](const GameEvent&) { return Boxes() >= n; }, 20);
  }
  std::string BoxWords(const Picture& screen, const std::string& name) {
    return ReadText(playcheck::Crop(screen, DisplayX(160), DisplayY(160), 512, 176, 8), name) + "\n" +
           ReadText(playcheck::Crop(screen, DisplayX(172), DisplayY(282), 154, 38, 8), name + "-ok") + "\n" +
           ReadText(playcheck::Crop(screen, DisplayX(372), DisplayY(282), 154, 38, 8), name + "-cancel");
  }
  // The mission's clock: the time of the last event that carries one.
  double MissionTime() {
    double t = -1;
    for (const GameEvent& e : Events())
      if (e.Has("t") && e.Time() >= 0) t = e.Time();
    return t;
  }
};

// Cancel clicked, Escape, then OK clicked: the mission runs on twice (and once more after the
// screenshot's file dialog between them) and then the game ends with status 0, the pilot saved.
TEST_P(LeaveGameWindow, TheBoxTakesTheRealPointerAndKeys) {
  if (GetParam()) UseHardware(true);
  StartGame({"KORV3_RENDER_THREADS=2"});
  ASSERT_NO_FATAL_FAILURE(IntoFirstMission());
  ASSERT_TRUE(WaitForMissionClock(2.0)) << "the mission's clock never ran";
  ASSERT_NO_FATAL_FAILURE(Xdo({"key", "alt+F4"}));
  ASSERT_TRUE(WaitForBoxes(1)) << "Alt+F4 opened no box in the mission";
  const Picture box = SettledScreen("box1.ppm");
  PLAY_CHECK(playcheck::CheckText(BoxWords(box, "box1"), {"Leave the game", "OK", "Cancel"}, {}, "the box"));
  // Cancel's middle at (420, 294) of the definition.
  ASSERT_NO_FATAL_FAILURE(ClickAt(DisplayX(420), DisplayY(294)));
  const double cancelled = MissionTime();
  ASSERT_TRUE(WaitForEvent([&](const GameEvent& e) { return e.Has("t") && e.Time() > cancelled + 1.0; }, 30))
      << "the mission did not run on after Cancel";
  const Picture running = SettledScreen("running1.ppm");
  EXPECT_EQ(playcheck::Folded(BoxWords(running, "running1")).find("leave"), std::string::npos)
      << "the box stayed after Cancel";
  ASSERT_NO_FATAL_FAILURE(Xdo({"key", "alt+F4"}));
  ASSERT_TRUE(WaitForBoxes(2)) << "Alt+F4 opened no second box";
  SettledScreen("box2.ppm");
  ASSERT_NO_FATAL_FAILURE(Xdo({"key", "Escape"}));
  const double escaped = MissionTime();
  ASSERT_TRUE(WaitForEvent([&](const GameEvent& e) { return e.Has("t") && e.Time() > escaped + 1.0; }, 30))
      << "the mission did not run on after Escape";
  EXPECT_FALSE(WaitForState("Pause State", 0.1)) << "the box's Escape paused the mission too";
  // The screenshot's file dialog, a box of its own loop too: the typed name and Enter save the
  // picture, and the mission runs on.
  ASSERT_NO_FATAL_FAILURE(Xdo({"key", "Print"}));
  ASSERT_TRUE(WaitForEvent([](const GameEvent& e) { return e.Kind() == "screen" && e["name"] == "file dialog"; }, 20))
      << "Print Screen opened no file dialog";
  SettledScreen("fileDialog.ppm");
  ASSERT_NO_FATAL_FAILURE(Xdo({"type", "shot"}));
  ASSERT_NO_FATAL_FAILURE(Xdo({"key", "Return"}));
  const double saved = MissionTime();
  ASSERT_TRUE(WaitForEvent([&](const GameEvent& e) { return e.Has("t") && e.Time() > saved + 1.0; }, 30))
      << "the mission did not run on after the file dialog";
  EXPECT_NE(Log().find("Screenshot saved as"), std::string::npos) << Log();
  ASSERT_NO_FATAL_FAILURE(Xdo({"key", "alt+F4"}));
  ASSERT_TRUE(WaitForBoxes(3)) << "Alt+F4 opened no third box";
  SettledScreen("box3.ppm");
  // OK's middle at (220, 294).
  ASSERT_NO_FATAL_FAILURE(ClickAt(DisplayX(220), DisplayY(294)));
  EXPECT_EQ(WaitForExit(60), 0) << "the box's OK did not end the game with status 0\n"
                                << korv3test::readFile(bin_ + "/korv3.err");
  EXPECT_TRUE(fs::exists(Home() + "/pilots/Ann.kv3")) << "the pilot was not saved";
}

// SIGTERM (the desktop's session end, a service manager) while the box asks: the program ends in
// order, by itself, with the pilot saved and no crash.
TEST_P(LeaveGameWindow, TerminatedWhileTheBoxAsksInAMissionTheProgramEndsInOrder) {
  if (GetParam()) UseHardware(true);
  StartGame({"KORV3_RENDER_THREADS=2"});
  ASSERT_NO_FATAL_FAILURE(IntoFirstMission());
  ASSERT_TRUE(WaitForMissionClock(1.5)) << "the mission's clock never ran";
  ASSERT_NO_FATAL_FAILURE(Xdo({"key", "alt+F4"}));
  ASSERT_TRUE(WaitForBoxes(1)) << "Alt+F4 opened no box in the mission";
  SettledScreen("box.ppm");
  ASSERT_EQ(::kill(game_, SIGTERM), 0);
  const int status = WaitForExit(60);
  const std::string err = korv3test::readFile(bin_ + "/korv3.err") + korv3test::readFile(bin_ + "/early.err");
  EXPECT_GE(status, 0) << "a signal ended the program, or it is still running (" << status << ")\n" << err;
  EXPECT_LT(status, 2) << err;
  for (const char* crash : {"AddressSanitizer", "runtime error", "Segmentation", "double free"})
    EXPECT_EQ(err.find(crash), std::string::npos) << err;
  EXPECT_TRUE(fs::exists(Home() + "/pilots/Ann.kv3")) << "the pilot was not saved";
}

INSTANTIATE_TEST_SUITE_P(Paths, LeaveGameWindow, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Device" : "Software"; });

}  // namespace
