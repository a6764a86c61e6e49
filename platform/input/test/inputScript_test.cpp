// Input scripts: the line kinds and their arguments, the reports of malformed lines, a missing
// file, and the playing: events on their frames, the clock 1/30 s per pass, a kind that holds
// the script back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "input/plInputDriver.h"
#include "input/plInputScript.h"

namespace {

class InputScript : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    ASSERT_TRUE(plInInit());
    ASSERT_EQ(plInKbdCreate(64), PL_IN_OK);
    ASSERT_EQ(plInKbdAcquire(), PL_IN_OK);
    ASSERT_EQ(plInMouseCreate(PL_IN_NONEXCLUSIVE | PL_IN_BACKGROUND), PL_IN_OK);
    ASSERT_EQ(plInMouseAcquire(), PL_IN_OK);
  }
  void TearDown() override {
    plInScriptStop();
    plTimeSetManual(false);
    plInShutdown();
    plCoreShutdown();
  }
  // Runs passes as the main loop notes them.
  static void passes(int n) {
    for (int i = 0; i < n; ++i) plAppNotePass();
  }
  static int keysWaiting(plKeyEvent* ev, int max) {
    int count = max;
    plInKbdGetData(ev, &count);
    return count;
  }
};

TEST(InputScriptParse, GoodLinesOfEveryKind) {
  plInScript s;
  plInScriptParse(
      "# a walk\n"
      "\n"
      "30 key 0x0B down   # full throttle\n"
      "31 KEY 11 up\n"
      "5 mouse move 40 -3\n"
      "5 mouse button 1 down\n"
      "6 mouse wheel -2\n"
      "0 joy attach 6 1 12\n"
      "1 joy axis 2 -32768\n"
      "2 joy hat 0 9000\n"
      "3 joy hat 0 centre\n"
      "4 joy button 3 up\n"
      "7 joy detach\n"
      "8 focus off\n"
      "9 key 0x1E down a\n",
      "walk.keys", &s);
  EXPECT_TRUE(s.problems.empty()) << s.problems.front();
  ASSERT_EQ(s.events.size(), 13u);
  // In frame order; the file's order among equal frames.
  for (size_t i = 1; i < s.events.size(); ++i) EXPECT_LE(s.events[i - 1].frame, s.events[i].frame);
  EXPECT_EQ(s.events[0].line, 8);
  EXPECT_EQ(s.events[3].frame, 3u);
  EXPECT_EQ(s.events[4].line, 12);
  EXPECT_EQ(s.events[5].line, 5);
  EXPECT_EQ(s.events[6].line, 6);
}

TEST(InputScriptParse, MalformedLinesAreReportedWithFileAndLineAndSkipped) {
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"key 0x1E down", "does not start with a frame number"},
      {"-1 key 0x1E down", "does not start with a frame number"},
      {"12", "missing the kind"},
      {"12 sing loudly", "unknown kind of event \"sing\""},
      {"12 key", "missing scan code"},
      {"12 key 0x100 down", "bad scan code"},
      {"12 key 0 down", "bad scan code"},
      {"12 key 0x1E sideways", "expected down or up"},
      {"12 key 0x1E up a", "one character, on a press"},
      {"12 key 0x1E down ab", "one character"},
      {"12 key 0x1E down a b", "unexpected"},
      {"12 key 0xZZ down", "bad scan code"},
      {"12 key 99999999999999999999999 down", "bad scan code"},
      {"12 mouse jump 1 1", "move, button or wheel"},
      {"12 mouse move 1", "missing dy"},
      {"12 mouse move 1 x", "bad dy"},
      {"12 mouse button 4 down", "bad button"},
      {"12 joy axis 8 0", "bad axis"},
      {"12 joy axis 0 40000", "bad axis value"},
      {"12 joy hat 0 36000", "bad hat direction"},
      {"12 joy hat 4 0", "bad hat"},
      {"12 joy attach 9", "bad axis count"},
      {"12 joy wiggle", "attach, detach"},
      {"12 focus maybe", "on or off"},
  };
  for (const auto& c : cases) {
    plInScript s;
    plInScriptParse(std::string("0 key 0x10 down\n") + c.line + "\n1 key 0x10 up\n", "bad.keys", &s);
    ASSERT_EQ(s.problems.size(), 1u) << c.line;
    EXPECT_EQ(s.problems[0].rfind("bad.keys:2: ", 0), 0u) << s.problems[0];
    EXPECT_NE(s.problems[0].find(c.says), std::string::npos) << c.line << " -> " << s.problems[0];
    EXPECT_EQ(s.events.size(), 2u) << c.line;
  }
}

TEST(InputScriptParse, AMissingFileSaysSo) {
  plInScript s;
  std::string error;
  EXPECT_FALSE(plInScriptLoad("no-such.keys", &s, &error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

TEST(InputScriptParse, AMissingScriptEndsTheRunWithStatus2) {
  ::setenv("KORV3_INPUT_SCRIPT", "no-such.keys", 1);
  EXPECT_EXIT(plInScriptStartFromEnvironment(), ::testing::ExitedWithCode(2),
              "the input script no-such.keys \\(KORV3_INPUT_SCRIPT\\) cannot be read");
  ::unsetenv("KORV3_INPUT_SCRIPT");
}

TEST_F(InputScript, EventsPlayOnTheirFramesAndTheClockMoves30PerSecond) {
  plInScript s;
  plInScriptParse(
      "0 key 0x10 down\n"
      "2 key 0x10 up\n"
      "2 mouse move 7 -2\n"
      "30 key 0x11 down w\n",
      "t.keys", &s);
  ASSERT_TRUE(s.problems.empty());
  passes(3);  // passes before the start do not count
  plInScriptStart(std::move(s));
  const uint64_t t0 = plTimeMicros();
  plKeyEvent ev[8];
  passes(1);  // frame 1: the frame-0 press
  ASSERT_EQ(keysWaiting(ev, 8), 1);
  EXPECT_EQ(ev[0].scan, 0x10);
  EXPECT_EQ(ev[0].data, 0x80);
  passes(1);  // frame 2
  ASSERT_EQ(keysWaiting(ev, 8), 1);
  EXPECT_EQ(ev[0].data, 0);
  plMouseData m;
  ASSERT_EQ(plInMouseGetState(&m), PL_IN_OK);
  EXPECT_EQ(m.dx, 7);
  EXPECT_EQ(m.dy, -2);
  passes(27);  // frames 3-29
  EXPECT_EQ(keysWaiting(ev, 8), 0);
  passes(1);
  ASSERT_EQ(keysWaiting(ev, 8), 1);
  EXPECT_EQ(ev[0].text, 'w');
  EXPECT_EQ(plInScriptFrame(), 30u);
  // 30 passes: exactly one second, the sleeps of the loop aside.
  EXPECT_EQ(plTimeMicros() - t0, 1000000u);
  plSleepMs(5);
  passes(30);
  EXPECT_EQ(plTimeMicros() - t0, 2005000u);
}

TEST_F(InputScript, TheJoystickOfAScriptAttachesAndMoves) {
  plInScript s;
  plInScriptParse(
      "1 joy attach 6 1 12\n"
      "2 joy axis 2 -32768\n"
      "2 joy hat 0 9000\n"
      "2 joy button 3 down\n",
      "j.keys", &s);
  plInScriptStart(std::move(s));
  passes(1);
  ASSERT_EQ(plInJoyCreate(), PL_IN_OK);
  ASSERT_EQ(plInJoyAcquire(), PL_IN_OK);
  passes(1);
  plJoyState st{};
  ASSERT_EQ(plInJoyPoll(&st), PL_IN_OK);
  EXPECT_EQ(st.lZ, 0);  // the low end of the default range
  EXPECT_EQ(st.rgdwPOV[0], 9000u);
  EXPECT_EQ(st.rgbButtons[3], 0x80);
}

// A kind that waits: the script holds until it is let go, the later events moving with it.
bool gLetGo = false;
bool parseWait(const std::vector<std::string>& args, plInScriptAction* action, std::string* error) {
  if (!args.empty()) {
    *error = "wait takes nothing";
    return false;
  }
  *action = [] { return gLetGo; };
  return true;
}

TEST_F(InputScript, AnAddedKindCanHoldTheScript) {
  plInScriptAddLineKind("Wait", parseWait);
  plInScript s;
  plInScriptParse("1 wait\n2 key 0x10 down\n", "w.keys", &s);
  ASSERT_TRUE(s.problems.empty());
  plInScriptStart(std::move(s));
  plKeyEvent ev[4];
  passes(5);
  EXPECT_EQ(keysWaiting(ev, 4), 0);
  EXPECT_EQ(plInScriptFrame(), 1u);
  gLetGo = true;
  passes(1);  // the wait ends on frame 1
  EXPECT_EQ(keysWaiting(ev, 4), 0);
  passes(1);
  EXPECT_EQ(keysWaiting(ev, 4), 1);
  EXPECT_EQ(plInScriptFrame(), 2u);
}

// The platform started again in the same process (its pass count back at 0): the script
// plays on from its frame.
TEST_F(InputScript, AScriptPlaysOnWhenThePlatformStartsAgain) {
  plInScript s;
  plInScriptParse("2 key 0x10 down\n5 key 0x11 down\n", "r.keys", &s);
  plInScriptStart(std::move(s));
  plKeyEvent ev[4];
  passes(3);
  EXPECT_EQ(plInScriptFrame(), 3u);
  EXPECT_EQ(keysWaiting(ev, 4), 1);
  plInShutdown();
  plCoreShutdown();
  ASSERT_TRUE(plCoreInit());
  ASSERT_TRUE(plInInit());
  ASSERT_EQ(plInKbdCreate(64), PL_IN_OK);
  ASSERT_EQ(plInKbdAcquire(), PL_IN_OK);
  const uint64_t t0 = plTimeMicros();
  passes(2);
  EXPECT_EQ(plInScriptFrame(), 5u);
  EXPECT_EQ(keysWaiting(ev, 4), 1);
  EXPECT_EQ(ev[0].scan, 0x11);
  EXPECT_LT(plTimeMicros() - t0, 100000u) << "two passes move the clock on by 1/15 s";
}

// The clock's steps after a wait do not depend on how long the wait lasted (a mission loads
// in real time): the 33333/33334 microsecond pattern starts again where the wait ends.
TEST_F(InputScript, TheClocksStepsAfterAWaitAreTheSameWhateverItsLength) {
  plInScriptAddLineKind("Wait", parseWait);
  std::vector<uint64_t> steps[3];
  for (int waited : {1, 2, 4}) {
    gLetGo = false;
    plInScript s;
    plInScriptParse("1 wait\n", "w.keys", &s);
    plInScriptStart(std::move(s));
    passes(waited);
    gLetGo = true;
    std::vector<uint64_t>& out = steps[waited == 1 ? 0 : waited == 2 ? 1 : 2];
    for (int i = 0; i < 30; ++i) {
      const uint64_t t0 = plTimeMicros();
      passes(1);
      out.push_back(plTimeMicros() - t0);
    }
    plInScriptStop();
  }
  EXPECT_EQ(steps[0], steps[1]);
  EXPECT_EQ(steps[0], steps[2]);
  uint64_t second = 0;
  for (uint64_t us : steps[0]) second += us;
  EXPECT_EQ(second, 1000000u) << "30 passes after the wait: one second";
  gLetGo = false;
}

// A restart of the clock's pattern (a mission's first frame) makes the steps after it the same
// however many passes ran before it.
TEST_F(InputScript, TheClocksStepsAfterARestartAreTheSameWhateverRanBefore) {
  std::vector<uint64_t> steps[3];
  const int before[3] = {1, 7, 29};
  for (int k = 0; k < 3; ++k) {
    plInScript s;
    plInScriptParse("100 key 0x10 down\n", "r.keys", &s);
    plInScriptStart(std::move(s));
    passes(before[k]);
    plInScriptRestartClock();
    for (int i = 0; i < 30; ++i) {
      const uint64_t t0 = plTimeMicros();
      passes(1);
      steps[k].push_back(plTimeMicros() - t0);
    }
    plInScriptStop();
  }
  EXPECT_EQ(steps[0], steps[1]);
  EXPECT_EQ(steps[0], steps[2]);
  EXPECT_EQ(std::accumulate(steps[0].begin(), steps[0].end(), uint64_t{0}), 1000000u);
}

}  // namespace
