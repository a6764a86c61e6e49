// A copy of the built run tree of the test's own, installed for a per-user folder of the
// test's own: the program plays its input scripts there, as a process of its own or inside the
// test, and writes its logs and pictures beside itself.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../../../test_support/childProcess.h"
#include "testSupport.h"

namespace integrationtest {

// Runs the program (or a tool) in cwd with the environment's additions; its exit status.
inline int run(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env = {}) {
  return korv3test::RunChild(args, cwd, env);
}

// The pilot screen's new pilot "Ann" (typed, Enter, ACCEPT at (500, 430)), from the frame after
// the menu's key that opened it.
inline const std::string kNewPilotAnn = R"(5 state Pilot State
6 key 0x1E down A
7 key 0x1E up
8 key 0x31 down n
9 key 0x31 up
10 key 0x31 down n
11 key 0x31 up
12 key 0x1C down
13 key 0x1C up
14 mouse move -2000 -2000
15 mouse move 385 331
17 mouse button 0 down
19 mouse button 0 up
)";

// The menu, C and a new pilot "Ann", the cut-scenes skipped, the briefing's L: the campaign's
// first mission runs (as data/sample/mission.keys plays it).
inline const std::string kIntoMission =
    "0 state Main State\n2 key 0x2E down\n4 key 0x2E up\n" + kNewPilotAnn + R"(24 key 0x39 down
25 key 0x39 up
30 key 0x39 down
31 key 0x39 up
33 key 0x26 down
34 state Core State
35 key 0x26 up
)";

// Into instant action: the menu, I, the new pilot "Ann", then on the set-up screen the world
// arrow (at (288, 58)) clicked `clicks` times (the list starts at the valley) and `more`
// (further set-up clicks); FIGHT at (500, 430), the briefing (pictured) and its L held until the
// mission's fade-in.
inline std::string IntoInstantAction(int clicks, const std::string& more = "") {
  std::string s = "0 state Main State\n2 key 0x17 down\n4 key 0x17 up\n" + kNewPilotAnn + R"(20 state Action State
22 mouse move -2000 -2000
23 mouse move 222 45
)";
  int at = 25;
  for (int i = 0; i < clicks; ++i, at += 4)
    s += std::to_string(at) + " mouse button 0 down\n" + std::to_string(at + 2) + " mouse button 0 up\n";
  s += more;
  s += R"(100 picture setup.ppm
102 mouse move -2000 -2000
103 mouse move 385 331
105 mouse button 0 down
107 mouse button 0 up
108 state Load State
109 picture briefing.ppm
110 key 0x26 down
111 state Fade State
112 key 0x26 up
)";
  return s;
}

// The way into a training lesson (1 the first): the menu's T, a new pilot "Ann", the lesson chosen
// with the pilot screen's right arrow (483, 92), Accept, and the briefing's L, up to the
// lesson's mission on top.
inline std::string IntoLesson(int lesson) {
  std::ostringstream s;
  s << "0 state Main State\n2 key 0x14 down\n4 key 0x14 up\n5 state Pilot State\n6 key 0x1E down A\n7 key 0x1E up\n"
       "8 key 0x31 down n\n9 key 0x31 up\n10 key 0x31 down n\n11 key 0x31 up\n12 key 0x1C down\n13 key 0x1C up\n"
       "14 mouse move -2000 -2000\n15 mouse move 372 71\n";
  int t = 16;
  for (int i = 1; i < lesson; ++i, t += 4) s << t << " mouse button 0 down\n" << t + 2 << " mouse button 0 up\n";
  s << t << " mouse move -2000 -2000\n"
    << t + 1 << " mouse move 385 331\n"
    << t + 3 << " mouse button 0 down\n"
    << t + 5 << " mouse button 0 up\n"
    << t + 10 << " key 0x26 down\n"
    << t + 11 << " state Core State\n"
    << t + 12 << " key 0x26 up\n";
  return s.str();
}

// Whether a file of the built run tree's bin folder goes into a tree made from it: not the
// program (the tree links it) nor the logs a run in the built tree left there, which a test
// watching its own program's logs would take for that program's.
inline bool CopiedFromTheBuiltBin(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  return name != "korv3" && name != "korv3.out" && name != "korv3.err" && name != "events.log";
}

class RunTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    if (const char* h = std::getenv("KORV3_HOME")) processHome_ = h;
    const fs::path source = fs::path(KORV3_PROGRAM).parent_path().parent_path();
    if (!fs::exists(source / "bin" / "korv3Msg.msg")) GTEST_SKIP() << "no run tree at " << source;
    fs::create_directories("run");
    fs::copy(source / "data", "run/data", fs::copy_options::recursive);
    fs::create_directories("run/bin");
    for (const auto& e : fs::directory_iterator(source / "bin"))
      if (CopiedFromTheBuiltBin(e.path()))
        fs::copy(e.path(), fs::path("run/bin") / e.path().filename(), fs::copy_options::recursive);
    // The tree holds the game's program, as an installed one does (the lobby registration
    // looks for it).
    fs::create_symlink(KORV3_PROGRAM, "run/bin/korv3");
    bin_ = fs::absolute("run/bin").string();
    home_ = "KORV3_HOME=" + fs::absolute("home").string();
    fs::create_directories("home");
    Install();
  }
  // The installer, once more on an empty per-user folder.
  void Install() { ASSERT_EQ(run({KORV3_INSTALLER, "korv3Msg.msg", "./lobbyreg"}, bin_, {home_}), 0); }
  std::string ScriptPath(const char* script) const { return std::string(KORV3_SOURCE_DIR) + "/data/sample/" + script; }
  // Plays the script in a process of its own; the program's status.
  int Play(const char* script) {
    return run(
        {KORV3_PROGRAM}, bin_,
        {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + ScriptPath(script), "KORV3_EXIT_AFTER_FRAMES=30000"});
  }
  // Runs `game` (the program run inside this process, e.g. gametest::run with its pass hook) in
  // the run tree's bin folder with the input script at `script` and a frame limit, then puts the
  // folder back and takes the script and the limit away again; its status.
  template <class Game>
  int PlayHere(const std::string& script, Game game) {
    namespace fs = std::filesystem;
    const fs::path top = fs::current_path();
    setenv("KORV3_HOME", Home().c_str(), 1);
    setenv("KORV3_INPUT_SCRIPT", script.c_str(), 1);
    setenv("KORV3_EXIT_AFTER_FRAMES", "30000", 1);
    fs::current_path(bin_);
    const int rc = game();
    fs::current_path(top);
    unsetenv("KORV3_INPUT_SCRIPT");
    unsetenv("KORV3_EXIT_AFTER_FRAMES");
    return rc;
  }
  // Puts back the test program's own per-user folder: a test that ran the game in this process
  // with the tree's home must not leave the next one without a home, which would then write
  // pilots and settings into the real user's folders.
  void RestoreHome() const {
    processHome_.empty() ? unsetenv("KORV3_HOME") : setenv("KORV3_HOME", processHome_.c_str(), 1);
  }
  void TearDown() override { RestoreHome(); }
  std::string Log() const { return korv3test::readFile(bin_ + "/korv3.out"); }
  std::string Home() const { return home_.substr(11); }

  std::string bin_, home_;

 private:
  std::string processHome_;
};

}  // namespace integrationtest
