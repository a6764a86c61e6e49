// A play scenario in a real window: the program on the SDL backend on a virtual X display
// (Xvfb) of its own, driven by xdotool's pointer and keys as a player drives it, its screen read
// with ImageMagick's import. Skipped when one of the three is missing (make test installs them).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "playScenario.h"

namespace integrationtest {

class XDisplayScenario : public PlayScenario {
 protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (playcheck::Which(tool).empty())
        GTEST_SKIP() << tool << " is not installed (apt-get install xvfb xdotool imagemagick; make test installs them)";
    PlayScenario::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    display_ = ":" + std::to_string(500 + ::getpid() % 400);
    server_ = korv3test::StartChild(
        {playcheck::Which("Xvfb"), display_, "-screen", "0", "1280x960x24", "-nolisten", "tcp"}, ".", {});
    const std::string socket = "/tmp/.X11-unix/X" + display_.substr(1);
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(socket)) FAIL() << "Xvfb did not start on " << display_;
  }

  void TearDown() override {
    StopGame();
    StopServer();
    PlayScenario::TearDown();
  }

  // Starts the program full screen on the display with the event log on.
  void StartGame(const std::vector<std::string>& env = {}) {
    std::filesystem::remove(EventsPath());
    // On an X display the picture goes through GL on Mesa's llvmpipe, whose compiled shader
    // code and the desktop's message bus library (which SDL loads) keep allocations to the end
    // that the sanitizer build's leak checker cannot tell from ours: it would give a program
    // that ended well status 1. The headless scenarios keep the check.
    std::vector<std::string> all = {home_,
                                    "KORV3_BACKEND=sdl",
                                    "DISPLAY=" + display_,
                                    "KORV3_EVENT_LOG=" + EventsPath(),
                                    "SDL_AUDIODRIVER=dummy",
                                    "ALSOFT_DRIVERS=null",
                                    "KORV3_WINDOWED=0",
                                    "ASAN_OPTIONS=detect_leaks=0"};
    all.insert(all.end(), env.begin(), env.end());
    // The program's own output beside its logs: what it says before they open.
    game_ = korv3test::StartChild({"/bin/sh", "-c", "exec \"$0\" >early.out 2>early.err", KORV3_PROGRAM}, bin_, all);
  }
  // Waits at most `seconds` for the program to end by itself: its exit status, -1 when a
  // signal ended it, -2 when it is still running.
  int WaitForExit(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (game_ > 0) {
      int status = 0;
      if (::waitpid(game_, &status, WNOHANG) == game_) {
        game_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > end) return -2;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -2;
  }
  void StopGame() {
    if (game_ <= 0) return;
    ::kill(game_, SIGKILL);
    korv3test::WaitChild(game_);
    game_ = -1;
  }
  void StopServer() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    korv3test::WaitChild(server_);
    server_ = -1;
  }

  // xdotool on the display ("key", "alt+F4"; "mousemove", "10", "20"; "click", "1").
  void Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> all = {playcheck::Which("xdotool")};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_EQ(korv3test::RunChild(all, ".", {"DISPLAY=" + display_}), 0) << "xdotool " << args[0];
  }
  // The pointer to (x, y) of the display, a moment for the game to see it, a click.
  void ClickAt(int x, int y) {
    ASSERT_NO_FATAL_FAILURE(Xdo({"mousemove", std::to_string(x), std::to_string(y)}));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    ASSERT_NO_FATAL_FAILURE(Xdo({"click", "1"}));
  }

  // The whole display as it shows now, kept as `name` in the run folder.
  playcheck::Picture Screen(const std::string& name) {
    const std::string path = bin_ + "/" + name;
    korv3test::RunChild({playcheck::Which("import"), "-window", "root", "-depth", "8", path}, ".",
                        {"DISPLAY=" + display_});
    return playcheck::ReadPpm(path);
  }
  // The display after the program has drawn a few frames more.
  playcheck::Picture SettledScreen(const std::string& name) {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    return Screen(name);
  }

  // Waits (at most `seconds`) for an event that passes the test; whether one came.
  bool WaitForEvent(const std::function<bool(const GameEvent&)>& test, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    do {
      for (const GameEvent& e : Events())
        if (test(e)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  // The state named was entered (pushed or switched to).
  bool WaitForState(const std::string& name, double seconds) {
    return WaitForEvent(
        [&](const GameEvent& e) {
          return e.Kind() == "state" && e["name"] == name && (e["change"] == "pushed" || e["change"] == "switched");
        },
        seconds);
  }

  // The briefing's mission has loaded (its buttons light).
  static bool BriefingLoaded(const GameEvent& e) { return e.Kind() == "screen" && e["name"] == "briefing loaded"; }

  // From the main menu to the campaign's first mission as a new pilot "Ann", with the keyboard
  // and the pointer: C, the name typed, Enter, the pilot screen's ACCEPT; Space over the
  // cut-scenes; on the briefing, once it has loaded, L tapped.
  void IntoFirstMission() {
    ASSERT_TRUE(WaitForState("Main State", 90)) << "the main menu never showed";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_NO_FATAL_FAILURE(Xdo({"key", "c"}));
    ASSERT_TRUE(WaitForState("Pilot State", 20)) << "C opened no pilot screen";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_NO_FATAL_FAILURE(Xdo({"type", "Ann"}));
    ASSERT_NO_FATAL_FAILURE(Xdo({"key", "Return"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // ACCEPT at (500, 430) of the 640 x 480 picture, shown twice over on the display.
    ASSERT_NO_FATAL_FAILURE(ClickAt(1000, 860));
    // The cut-scenes go with Space (on the briefing it only stops the voice), until the
    // briefing's mission has loaded.
    for (int i = 0; i < 180 && !WaitForEvent(BriefingLoaded, 1); ++i) ASSERT_NO_FATAL_FAILURE(Xdo({"key", "space"}));
    ASSERT_TRUE(WaitForEvent(BriefingLoaded, 1)) << "the briefing's mission never loaded";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_NO_FATAL_FAILURE(Xdo({"key", "l"}));
    ASSERT_TRUE(WaitForState("Core State", 60)) << "L on the loaded briefing started no mission";
  }

  std::string display_;
  pid_t server_ = -1, game_ = -1;
};

}  // namespace integrationtest
