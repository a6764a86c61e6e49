// The game's start-up: the state road from Intro to Exit, movies asked for, the rule file from
// the reader archive, fatal start-ups, one instance per user, closing the window, the sample
// world viewer and the network notice.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../../tools/sampleData.h"
#include "common/commands.h"
#include "core/plApp.h"
#include "core/plCore.h"
#include "core/plInstance.h"
#include "core/plRegistry.h"
#include "input/plInput.h"
#include "messageLog.h"
#include "qArchive.h"
#include "qError.h"
#include "qFMV.h"
#include "qInput.h"
#include "qNetwork.h"
#include "qRandom.h"
#include "qReader.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "sampleWorldState.h"
#include "shell/app.h"
#include "shell/states.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace fs = std::filesystem;

namespace {

// What a pass hook does and what it saw.
struct Script {
  std::vector<std::string> states;  // the top state's name whenever it changed
  uint64_t escAt = 0;
  uint64_t closeAt = 0;
  uint64_t quitAt = 0;
  uint64_t forkAt = 0;
  uint64_t altF4At = 0;
  uint64_t saveAt = 0;  // the object detail is set to 1 and the settings saved
  uint64_t readAt = 0;  // the object detail in force is kept in readLod
  int readLod = -1;
  bool lockSystemKeys = false;
  bool unbindQuit = false;  // Alt+F4 taken from the quit command before it is pressed
  bool keyboardTaken = false;
  bool screenSaverHeld = false;
  int childStatus = -1;
  bool steady = false;  // the manual clock moves a thirtieth of a second each pass
  bool world = false;   // the sample world viewer replaces the menu state once it is on top
  bool switched = false;
  uint64_t drawAt = 0;  // an opaque flat square and a fogged triangle go through the rasteriser
  int flatPixels = -1;  // the pixels each of them changed
  int foggedPixels = -1;
};

// The pixels of a 64 x 64 target of its own that an opaque flat square (fogged: a triangle)
// changes, drawn through the rasteriser as the engine's start-up left it; the target comes back.
int drawnPixels(bool fogged) {
  int w = 0, h = 0, bits = 0, pitch = 0;
  void* old = qRndrGetTarget(&w, &h, &bits, &pitch);
  std::vector<uint16_t> pixels(64 * 64, 0);
  const qRndrRect rect{0, 0, 64, 64};
  qRndrSetTarget(pixels.data(), &rect, 16, 64 * 2);
  qRndrSpanBufferReset();
  const qRndrVertex square[4] = {{8, 8, 0.5f}, {8, 56, 0.5f}, {56, 56, 0.5f}, {56, 8, 0.5f}};
  if (fogged) {
    const float fog[3] = {0, 0, 0};
    qRndrDrawFoggedTriangle(square, square, fog, 3, 0xFFFF, 0);
  } else {
    qRndrDrawFlatPolygon(square, square, 4, 0xFFFF);
  }
  qRndrGetTarget(nullptr, nullptr, nullptr, nullptr);  // the drawing threads are done
  const qRndrRect back{0, 0, w, h};
  qRndrSetTarget(old, &back, bits, pitch);
  return static_cast<int>(std::count_if(pixels.begin(), pixels.end(), [](uint16_t p) { return p != 0; }));
}

void onPass(uint64_t pass, void* ctx);

// A run tree as the installer leaves it with the sample world (the menu state ends the program
// when it has no world to show): the message catalogue, the rule files, the install options
// (the software renderer).
class MechApp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", "run"), 0);
    fs::create_directories("run/bin/qbd");
    fs::create_directories("run/data/common/qrdr");
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg", "run/bin/korv3Msg.msg",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "run/data/common/qrdr/detail.qrd",
                  fs::copy_options::overwrite_existing);
    plRegKey k = plRegCreate(PL_REG_MACHINE, "SOFTWARE\\Westmoor\\Korvath 3\\1.0");
    const uint32_t options = 0xFF00;
    plRegSet(k, "InstallOptions", PL_REG_DWORD, &options, 4);
    plRegClose(k);
    top_ = fs::current_path();
    fs::current_path("run/bin");
    qFmvClearRequests();
  }
  void TearDown() override { fs::current_path(top_); }

  // Runs the program with the arguments and the script; its exit status.
  int run(std::vector<std::string> args, Script* script, bool quickStart = false, bool manualClock = true) {
    args.insert(args.begin(), "korv3");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    plTimeSetManual(manualClock);
    plAppSetPassHook(onPass, script);
    int rc;
    {
      korv3test::KeepStreams keep;
      CQMechApp app;
      app.StaticStart();
      if (quickStart) app.SetMenuState(true);
      rc = plAppMain(static_cast<int>(args.size()), argv.data());
      engineLeftRunning_ = app.EngineRunning();
    }
    plAppSetPassHook(nullptr, nullptr);
    plTimeSetManual(false);
    return rc;
  }

  std::vector<std::string> requested() const {
    std::vector<std::string> out;
    for (int i = 0; i < qFmvRequestedCount(); ++i) out.push_back(qFmvRequestedSection(i));
    return out;
  }

  fs::path top_;
  bool engineLeftRunning_ = false;
};

// The second start, made in a child process while the first one runs: it must end at once,
// with status 0, before any window or log of its own (a frame would start the logs afresh).
int secondStart() {
  plInstanceRelease();  // the child's copy of the first instance's socket
  const std::string logBefore = korv3test::readFile("korv3.out");
  CQMechApp second;
  char name[] = "korv3";
  char* argv[] = {name, nullptr};
  second.StaticStart();
  const int rc = plAppMain(1, argv);
  if (second.GetMainFrame() || korv3test::readFile("korv3.out") != logBefore) return 11;
  return rc;
}

void onPass(uint64_t pass, void* ctx) {
  auto* s = static_cast<Script*>(ctx);
  if (s->steady) {
    plTimeAdvanceMicros(33333);
    qSRand(1);  // the animations seed the generator from the date; the smoke must not vary
  }
  if (CQMechApp* app = qMechApp()) {
    CQGameState* top = app->GetTopState();
    const std::string name = top && top->GetName() ? top->GetName() : "";
    if (s->states.empty() || s->states.back() != name) s->states.push_back(name);
    if (s->world && !s->switched && top == CQMechApp::GetState(GS_MAIN)) {
      app->SwitchState(&gSampleWorld, 0);
      s->switched = true;
    }
  }
  if (pass == s->escAt) plInScriptKey(0x01, true);
  if (pass == s->escAt + 2) plInScriptKey(0x01, false);
  if (pass == s->closeAt) plMsgPost(qUtlMainWnd, PL_MSG_CLOSE);
  if (pass == s->quitAt) plMsgPostQuit(0);
  if (pass == s->saveAt) {
    OptionsSetObjectLOD(1);
    qSettingsSave();
  }
  if (pass == s->readAt) s->readLod = OptionsGetObjectLOD();
  if (pass == s->drawAt) {
    s->flatPixels = drawnPixels(false);
    s->foggedPixels = drawnPixels(true);
  }
  if (pass == s->altF4At) {
    if (CQMechApp* app = qMechApp()) {
      app->SetSystemKeyLock(s->lockSystemKeys);
      if (s->unbindQuit) qInCmdSetKeyA(0, CMD_QUIT);
      s->keyboardTaken = plWindowKeyboardGrabbed(qUtlMainWnd);
      s->screenSaverHeld = plScreenSaverReportedRunning();
    }
    plMsgPost(qUtlMainWnd, PL_MSG_SYSKEYDOWN, 0x3E);
  }
  if (pass == s->forkAt) {
    // The child is a copy of this process taken while the render workers and the sound
    // library's thread exist: when one of them holds the sanitizer allocator's lock at that
    // instant, the child waits on it for ever. Such a child is stopped after a minute and the
    // second start taken again.
    for (int attempt = 0; attempt < 3; ++attempt) {
      std::fflush(nullptr);
      const pid_t pid = ::fork();
      if (pid == 0) ::_exit(secondStart());
      int status = 0;
      bool ended = false;
      for (int waited = 0; waited < 6000 && !ended; ++waited) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) ::usleep(10000);
      }
      if (ended) {
        s->childStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 100;
        break;
      }
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    }
  }
}

TEST_F(MechApp, EscapeGoesIntroMainExit) {
  MessageLog messages;
  Script s;
  s.escAt = 20;
  s.quitAt = 400;  // a safety net: the run must end by itself long before
  EXPECT_EQ(run({}, &s), 0);
  EXPECT_EQ(s.states, (std::vector<std::string>{"", "Intro State", "Main State", "Exit State"}));
  EXPECT_FALSE(engineLeftRunning_);
  const std::vector<MessageLog::Box> boxes = messages.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Leave the game");
  const std::string out = korv3test::readFile("korv3.out");
  const char* const lines[] = {
      "qEffInit:  PASSED\ngClsInit:  PASSED\ngModInit:  PASSED\nqRndrInit: PASSED\n"
      "qSndInit:  PASSED\nqUtlInit:  PASSED\nqWepInit:  PASSED\ndshell(void): STARTING\n",
      "first frame after "};
  for (const char* line : lines) EXPECT_NE(out.find(line), std::string::npos) << out;
  EXPECT_EQ(qInCmdMapCurrent(), nullptr);  // the map went with the application
}

TEST_F(MechApp, MoviesAskedFor) {
  struct Case {
    std::vector<std::string> args;
    bool quickStart;
    std::vector<std::string> sections;
  };
  const Case cases[] = {
      {{}, false, {"INTRO", "SPLASH"}},
      {{"-nofmv"}, false, {"SPLASH"}},
      {{"-nofmvx", "-cd", "7"}, false, {"SPLASH"}},
      {{}, true, {}},
  };
  for (const Case& c : cases) {
    qFmvClearRequests();
    Script s;
    s.quitAt = 10;
    EXPECT_EQ(run(c.args, &s, c.quickStart), 0);
    EXPECT_EQ(requested(), c.sections);
    ASSERT_GE(s.states.size(), 3u);
    EXPECT_EQ(s.states[2], "Main State");
  }
}

TEST_F(MechApp, RuleFileFromTheReaderArchive) {
  // detail.qrd only inside qbd\reader.qbd.
  const std::string text = korv3test::readFile("../data/common/qrdr/detail.qrd");
  fs::remove("../data/common/qrdr/detail.qrd");
  qListPoolInit(16);
  qRdrValue* tree = qRdrParseText(text.data(), text.size());
  ASSERT_NE(tree, nullptr);
  std::vector<uint8_t> bytes;
  qRdrEncode(tree, &bytes);
  qRdrFree(tree);
  {
    CQArchive archive;
    ASSERT_TRUE(archive.Create("qbd/reader.qbd"));
    ASSERT_TRUE(archive.AddEntry("detail.qrd", bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_TRUE(archive.Close());
  }
  qListPoolTerm();
  Script s;
  s.quitAt = 10;
  EXPECT_EQ(run({}, &s), 0);
  EXPECT_EQ(s.states.back(), "Main State");
}

TEST_F(MechApp, SavedOptionBeatsTheRuleFileAtTheNextStart) {
  korv3test::writeFile("../data/common/qrdr/detail.qrd", "ObjectLOD_SW ((DEFAULT LOW))\n");
  Script first;
  first.readAt = 5;
  first.saveAt = 6;
  first.quitAt = 10;
  EXPECT_EQ(run({}, &first), 0);
  EXPECT_EQ(first.readLod, 2);  // the rule's value
  Script second;
  second.readAt = 5;
  second.quitAt = 10;
  EXPECT_EQ(run({}, &second), 0);
  EXPECT_EQ(second.readLod, 1);  // the first start's saved value
}

TEST_F(MechApp, FatalStartUpsEndWithAFailureStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fs::remove("../data/common/qrdr/detail.qrd");
  Script s;
  EXPECT_EXIT(run({}, &s), testing::ExitedWithCode(1), "found neither in the data folder nor in qbd");
  // The message catalogue emptied, cut short inside a message or between two (fewer than it
  // counts), then gone: named as it lies beside the program.
  korv3test::writeFile("korv3Msg.msg", "# nothing here\nversion 1536\n");
  EXPECT_EXIT(run({}, &s), testing::ExitedWithCode(1), "holds none(.|\n)*korv3Msg.msg");
  for (const char* cut : {"version 1536\n1 MSG_PROGRAM_NAME Korv3\n7 MSG_GAME_TI",
                          "version 1536\nmessages 3\n1 MSG_PROGRAM_NAME Korv3\n7 MSG_GAME_TITLE Korvath 3\n"}) {
    korv3test::writeFile("korv3Msg.msg", cut);
    EXPECT_EXIT(run({}, &s), testing::ExitedWithCode(1), "cut short(.|\n)*korv3Msg.msg") << cut;
  }
  fs::remove("korv3Msg.msg");
  EXPECT_EXIT(run({}, &s), testing::ExitedWithCode(1), "No such file(.|\n)*korv3Msg.msg");
}

TEST_F(MechApp, FailedEngineStartEndsWithAFailureStatus) {
  // No software renderer installed: the warning, then the video failure; the start fails.
  plRegKey k = plRegCreate(PL_REG_MACHINE, "SOFTWARE\\Westmoor\\Korvath 3\\1.0");
  const uint32_t none = 0;
  plRegSet(k, "InstallOptions", PL_REG_DWORD, &none, 4);
  plRegClose(k);
  Script s;
  s.quitAt = 10;
  EXPECT_EQ(run({}, &s), 1);
  // The platform's boxes, in the error log the engine frame keeps in the run folder.
  const std::vector<korv3test::PlatformBox> boxes = korv3test::platformBoxes(korv3test::readFile("korv3.err"));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[0].text.find("software renderer was not installed"), std::string::npos);
  EXPECT_NE(boxes[1].text.find("display could not be opened"), std::string::npos);
  EXPECT_FALSE(engineLeftRunning_);
}

TEST_F(MechApp, SecondStartBringsTheFirstForward) {
  Script s;
  s.forkAt = 10;
  s.quitAt = 30;
  EXPECT_EQ(run({}, &s), 0);
  EXPECT_EQ(s.childStatus, 0);
  // One request a second start made (two when a stopped child had sent its own).
  EXPECT_GE(plInstanceRequestsServed(), 1);
  EXPECT_LE(plInstanceRequestsServed(), 3);
  EXPECT_EQ(s.states.back(), "Main State");  // the first ran on to its own end
  // It let the instance go: a new start is the first again.
  EXPECT_TRUE(plInstanceClaim("korv3"));
  plInstanceRelease();
}

TEST_F(MechApp, ClosingTheWindowStopsTheEngine) {
  Script s;
  s.closeAt = 10;
  s.quitAt = 400;
  EXPECT_EQ(run({}, &s), 0);
  EXPECT_EQ(s.states.back(), "Main State");
  EXPECT_FALSE(engineLeftRunning_);
  EXPECT_EQ(qVidIsOpenQuery(), 0);
}

TEST_F(MechApp, SystemKeyLockKeepsAltF4FromTheWindow) {
  const struct {
    bool lock, unbindQuit, closes;
  } cases[] = {
      // The quit command holds Alt+F4: the window leaves it to the command's exit box.
      {false, false, false},
      {true, false, false},
      // Without the command the desktop's Alt+F4 closes the window at once, unless the lock
      // holds it back.
      {false, true, true},
      {true, true, false},
  };
  for (const auto& c : cases) {
    Script s;
    s.altF4At = 10;
    s.lockSystemKeys = c.lock;
    s.unbindQuit = c.unbindQuit;
    s.quitAt = 30;
    EXPECT_EQ(run({}, &s), 0);
    EXPECT_EQ(plAppPassCount() < 30, c.closes) << c.lock << c.unbindQuit;
    EXPECT_EQ(s.keyboardTaken, c.lock);
    EXPECT_EQ(s.screenSaverHeld, c.lock) << "the screen saver is reported running while the lock holds";
  }
}

TEST_F(MechApp, TheSampleWorldViewerShowsTheSampleWorld) {
  // The same picture whatever the number of threads that draw it; the log names the count.
  for (const int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    setenv("KORV3_RENDER_THREADS", std::to_string(threads).c_str(), 1);
    Script s;
    s.quitAt = 41;  // the viewer takes over one pass after the menu: its 40th pass
    s.world = true;
    s.steady = true;  // a thirtieth of a second a pass: the same frames on every run
    EXPECT_EQ(run({}, &s), 0);
    const plVidFrame& f = plVidLastFrame();
    EXPECT_GT(std::set<uint16_t>(f.pixels.begin(), f.pixels.end()).size(), 50u);  // ground, buildings, walker, fog
    // The picture itself: the world as the circling camera sees it after 40 passes.
    const int greenBits = f.format.greenMask == 0x07E0 ? 6 : 5;
    EXPECT_EQ(korv3test::comparePicture16(korv3test::testDir() + "/boot_world.ppm", f.pixels.data(), f.width, f.height,
                                          f.width * 2, greenBits),
              "");
    const std::string path =
        threads == 1 ? "software rasteriser, one core" : "software rasteriser, " + std::to_string(threads) + " threads";
    EXPECT_NE(korv3test::readFile("korv3.out").find("frames per second (" + path + ")"), std::string::npos);
  }
  unsetenv("KORV3_RENDER_THREADS");
}

TEST_F(MechApp, TheStartedRasteriserDrawsOpaquePolygons) {
  // The game's start-up, not a scene of its own, readies the rasteriser's span fillers and fog:
  // a mission's opaque ground and buildings are drawn through them.
  Script s;
  s.drawAt = 10;
  s.quitAt = 20;
  EXPECT_EQ(run({}, &s, true), 0);
  EXPECT_GT(s.flatPixels, 1000);
  EXPECT_GT(s.foggedPixels, 500);
}

TEST_F(MechApp, WithoutTheSampleTheProgramSaysWhyAndEndsWithAFailingStatus) {
  fs::remove("qbd/world1.qbd");
  qErrSetEcho(1);  // the program's reports go to its .err log, as they do when it runs alone
  Script s;
  s.world = true;
  s.quitAt = 10;
  EXPECT_NE(run({}, &s), 0);
  const std::string err = korv3test::readFile("korv3.err");
  EXPECT_NE(err.find("could not be read"), std::string::npos) << err;
  EXPECT_NE(err.find("Scene file qbd\\world1.qbd not found"), std::string::npos) << err;
  EXPECT_NE(err.find("the program ends"), std::string::npos) << err;
}

TEST(MechAppTable, StatesByIdAndNetworkSwitching) {
  const struct {
    int id;
    const char* name;
  } cases[] = {{0, "Attract State"}, {1, "Intro State"}, {2, "Main State"}, {3, "Pause State"},
               {4, "Exit State"},    {5, "Core State"},  {6, "Load State"}, {12, "Main State"},
               {7, nullptr},         {11, nullptr},      {13, nullptr},     {-1, nullptr}};
  for (const auto& c : cases) {
    CQGameState* s = CQMechApp::GetState(c.id);
    if (!c.name) {
      EXPECT_EQ(s, nullptr) << c.id;
    } else {
      ASSERT_NE(s, nullptr) << c.id;
      EXPECT_STREQ(s->GetName(), c.name);
    }
  }
  EXPECT_STREQ(GetProgramVersion(), "1.1.0.0");  // the build's project version
  const struct {
    const char* text;
    const char* shown;
  } versions[] = {{"1.2.3.4", "1.2.3.4"},     {"2.0", "2.0.0.0"}, {"65535.0.0.1", "65535.0.0.1"},
                  {"65536.0.0.0", "1.1.0.0"}, {"", "1.1.0.0"},    {nullptr, "1.1.0.0"},
                  {"1.2.3.4.5", "1.1.0.0"},   {"1.x", "1.1.0.0"}, {"-1.0", "1.1.0.0"}};
  for (const auto& v : versions)
    EXPECT_EQ(CVersionInfo(v.text).FileVersionText(), v.shown) << (v.text ? v.text : "null");

  CQMechApp app;
  app.EnableNetwork(true);
  app.EnableNetwork(true);  // a second switch on changes nothing
  EXPECT_FALSE(app.aiEnabled_);
  // A peer's notice is shown as text, bounded by its size, never used as a format.
  MessageLog messages;
  struct {
    NetMsgHeader h;
    char text[12];
  } notice{{12, 4 + 5}, {'%', 'n', '%', 's', '!', 'X', 'X', 'X', 'X', 'X', 'X', 'X'}};
  EXPECT_EQ(qNetDispatch(7, &notice.h), 1);
  const std::vector<MessageLog::Box> boxes = messages.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "%n%s!");
  app.EnableNetwork(false);
  EXPECT_TRUE(app.aiEnabled_);
  EXPECT_EQ(qNetDispatch(7, &notice.h), 0);
}

}  // namespace
