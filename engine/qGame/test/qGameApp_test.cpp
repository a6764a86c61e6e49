// The application object's main loop and state stack, driven pass by pass on the headless
// backend through the pass hook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "qError.h"
#include "qGame.h"
#include "qUtil.h"

namespace {

// Checks the order in which the application calls its states and what remains on the stack,
// including refused, overflowing and inactive cases. RecState writes its calls to the shared gLog
// as "name.call", while PassScript acts at chosen passes and posts the quit message that bounds a
// run. A typical test queues commands from a state's onFrame, boots TestApp and compares the log
// afterwards. The fixture empties the log and sets the manual clock before each test, so runs are
// repeatable.
std::vector<std::string> gLog;

// A state that records every call made on it.
class RecState : public CQGameState {
 public:
  // accept is what Enter returns; 0 makes the state refuse a push or switch.
  explicit RecState(const char* n, int accept = 1) : CQGameState(n), accept_(accept) {}
  void PrepareEnter() override { rec("PrepareEnter"); }
  int Enter() override {
    rec("Enter");
    return accept_;
  }
  int Frame() override {
    rec("Frame");
    // Counted before onFrame runs, so a script recognises the first frame by frames == 1.
    ++frames;
    if (onFrame) onFrame();
    return quitOnFrame;
  }
  void PrepareExit() override { rec("PrepareExit"); }
  void Exit() override { rec("Exit"); }
  void Suspend(int a) override { rec("Suspend(" + std::to_string(a) + ")"); }
  void Resume(int a) override { rec("Resume(" + std::to_string(a) + ")"); }
  void OnActivate(int a) override { rec("OnActivate(" + std::to_string(a) + ")"); }
  int frames = 0;
  int quitOnFrame = 0;
  std::function<void()> onFrame;
  int accept_;

 private:
  void rec(const std::string& what) { gLog.push_back(std::string(GetName()) + "." + what); }
};

class TestFrame : public CQGameFrame {
 public:
  // The null name makes qUtlRedirectOutput return early, so test output is not sent to log files.
  TestFrame() : CQGameFrame(nullptr) { Create("TestClass", "test", plRect{0, 0, 640, 480}); }
};

class TestApp : public CQGameApp {
 public:
  explicit TestApp(CQGameState* start) { startState_ = start; }
  CQGameFrame* CreateMainFrame() override {
    frame = std::make_unique<TestFrame>();
    // The application gets a plain pointer; the unique_ptr member keeps ownership.
    return frame.get();
  }
  void OnInactiveIdle(int first) override { idle.push_back(first); }
  int ExitInstance() override {
    exited = true;
    // A distinctive value, so a test can tell that the loop's result came from ExitInstance.
    return 42;
  }
  // Starts like a game does: frame, engine, then the loop.
  int Boot() {
    if (!InitInstance()) return -1;
    if (!StartEngine()) return -2;
    return Run();
  }
  std::unique_ptr<TestFrame> frame;
  std::vector<int> idle;
  bool exited = false;
};

// Runs a function on every pass of the loop; quits after `passes` passes.
struct PassScript {
  std::function<void(uint64_t)> step;
  uint64_t quitAfter = 1000;
  uint64_t first = 0;
  static void hook(uint64_t pass, void* ctx) {
    auto* s = static_cast<PassScript*>(ctx);
    // Zero means no pass seen yet. Passes are numbered from the first one this script sees, so n
    // starts at 1 whatever the application's own count is.
    if (!s->first) s->first = pass;
    uint64_t n = pass - s->first + 1;
    // The clock is manual under the fixture, so this is what moves time: 10 ms a pass.
    plTimeAdvanceMicros(10000);
    if (s->step) s->step(n);
    // The hook runs inside the pass, before its command or frame, so pass quitAfter still does its
    // work and the loop ends at the next message check.
    if (n == s->quitAfter) plMsgPostQuit(0);
  }
};

class GameAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    qErrClearRecords();
    plTimeSetManual(true);
    plCoreInit();
  }
  void TearDown() override {
    // The hook points at a script local to the test body, which is already gone here, so it is
    // removed before the shutdown.
    plAppSetPassHook(nullptr, nullptr);
    plCoreShutdown();
    plTimeSetManual(false);
  }
  // Only the address is kept, so the script must outlive the run.
  void script(PassScript& s) { plAppSetPassHook(&PassScript::hook, &s); }
  // The log from the first entry that starts with `from`.
  static std::vector<std::string> logFrom(const std::string& from) {
    for (size_t i = 0; i < gLog.size(); ++i)
      if (gLog[i] == from) return std::vector<std::string>(gLog.begin() + static_cast<long>(i), gLog.end());
    // An empty result makes the callers' size assertions fail before anything is indexed.
    return {};
  }
};

TEST_F(GameAppTest, StartSwitchLandsInSlotZeroWithoutExit) {
  RecState a("A");
  TestApp app(&a);
  PassScript s;
  // Pass 1 performs the queued switch and passes 2 and 3 each run a frame, hence two Frame
  // entries.
  s.quitAfter = 3;
  script(s);
  EXPECT_EQ(app.Boot(), 42);
  EXPECT_TRUE(app.exited);
  EXPECT_EQ(app.GetStackIndex(), 0);
  EXPECT_EQ(app.GetStackSlot(0), &a);
  std::vector<std::string> want = {"A.PrepareEnter", "A.Enter", "A.Frame", "A.Frame"};
  EXPECT_EQ(gLog, want);
}

TEST_F(GameAppTest, PushAndPopQueuedInOneFrameRunOnTheNextTwoPasses) {
  RecState a("A"), b("B");
  TestApp app(&a);
  float realBefore = 0;
  std::vector<float> realAtPass;
  a.onFrame = [&] {
    // Pass 2 runs this frame, pass 3 pushes B, pass 4 pops it and pass 5 is A's next frame.
    // PrepareEnter and PrepareExit are logged at once, during the first frame.
    if (a.frames == 1) {
      app.PushState(&b, 7);
      app.PopState(9);
    }
  };
  PassScript s;
  s.quitAfter = 6;
  // The timer has already ticked when the hook runs, so the 10 ms added in this pass show in the
  // next reading.
  s.step = [&](uint64_t) { realAtPass.push_back(qTimerRealTime); };
  script(s);
  realBefore = qTimerRealTime;
  app.Boot();
  std::vector<std::string> want = {"A.PrepareEnter", "A.Enter", "A.Frame", "B.PrepareEnter", "A.PrepareExit",
                                   "A.Suspend(7)",   "B.Enter", "B.Exit",  "A.Resume(9)",    "A.Frame"};
  ASSERT_GE(gLog.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(gLog.begin(), gLog.begin() + static_cast<long>(want.size())), want);
  // The clock ticks on every pass, command passes included.
  for (size_t i = 1; i < realAtPass.size(); ++i) EXPECT_GT(realAtPass[i], realAtPass[i - 1]);
  (void)realBefore;
}

// The state observer hears each change performed, after the state's own Enter, Exit or
// Resume; a refused push or switch changes nothing and is not heard.
TEST_F(GameAppTest, TheStateObserverHearsEachPerformedChangeAndNoRefusedOne) {
  RecState a("A"), b("B"), c("C", 0);
  TestApp app(&a);
  a.onFrame = [&] {
    if (a.frames == 1) {
      app.PushState(&b, 0);
      app.PopState(0);
      app.PushState(&c, 0);
      app.SwitchState(&c, 0);
    }
  };
  qGameSetStateObserver(
      [](const char* state, const char* change) { gLog.push_back(std::string("seen ") + state + " " + change); });
  PassScript s;
  // Pass 1 switches to A, pass 2 queues four commands and passes 3 to 6 perform them. The last two
  // are refused by C; A is entered again after the refused switch, which is not reported as a
  // change.
  s.quitAfter = 8;
  script(s);
  app.Boot();
  // The observer is global, so it is removed to keep its entries out of later tests.
  qGameSetStateObserver(nullptr);
  std::vector<std::string> seen;
  for (const std::string& line : gLog)
    if (line.rfind("seen ", 0) == 0) seen.push_back(line);
  EXPECT_EQ(seen, (std::vector<std::string>{"seen A switched", "seen B pushed", "seen B popped"}));
  // Heard after the state's own Enter.
  const auto enter = std::find(gLog.begin(), gLog.end(), "B.Enter");
  const auto heard = std::find(gLog.begin(), gLog.end(), "seen B pushed");
  EXPECT_LT(enter, heard);
}

TEST_F(GameAppTest, PrepareExitGoesToTheTopAtQueueingTime) {
  RecState a("A"), b("B");
  TestApp app(&a);
  a.onFrame = [&] {
    if (a.frames == 1) {
      app.PushState(&b, 0);  // B will be on top when the pop runs...
      app.PopState(0);       // ...but PrepareExit went to A, the top now
    }
  };
  PassScript s;
  s.quitAfter = 5;
  script(s);
  app.Boot();
  auto tail = logFrom("B.PrepareEnter");
  ASSERT_GE(tail.size(), 2u);
  EXPECT_EQ(tail[1], "A.PrepareExit");
  // The pop then exits B, the top at perform time.
  EXPECT_NE(std::find(gLog.begin(), gLog.end(), "B.Exit"), gLog.end());
}

TEST_F(GameAppTest, RefusedPushLeavesOldTopSuspendedAndOnTop) {
  RecState a("A"), b("B", 0);
  TestApp app(&a);
  a.onFrame = [&] {
    if (a.frames == 1) app.PushState(&b, 3);
  };
  PassScript s;
  s.quitAfter = 5;
  script(s);
  app.Boot();
  auto tail = logFrom("B.PrepareEnter");
  std::vector<std::string> want = {"B.PrepareEnter", "A.Suspend(3)", "B.Enter", "A.Frame"};
  ASSERT_GE(tail.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + 4), want);
  // A goes on running frames after its Suspend(3), although no Resume was called.
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "A.Resume(3)"), 0);
  EXPECT_EQ(app.GetTopState(), &a);
}

TEST_F(GameAppTest, RefusedSwitchReentersOldTop) {
  RecState a("A"), b("B", 0);
  TestApp app(&a);
  a.onFrame = [&] {
    if (a.frames == 1) app.SwitchState(&b, 0);
  };
  PassScript s;
  s.quitAfter = 5;
  script(s);
  app.Boot();
  auto tail = logFrom("A.PrepareExit");
  // The two Prepare calls come at queueing time, the top's first. The rest up to A.Enter belongs
  // to the performing pass, where B's refusal sends A back in.
  std::vector<std::string> want = {"A.PrepareExit", "B.PrepareEnter", "A.Exit", "B.Enter", "A.Enter", "A.Frame"};
  ASSERT_GE(tail.size(), want.size());
  EXPECT_EQ(std::vector<std::string>(tail.begin(), tail.begin() + 6), want);
  EXPECT_EQ(app.GetTopState(), &a);
}

TEST_F(GameAppTest, SeventeenthPushReportsOverflowAndOverwritesSlot15) {
  RecState a("A");
  std::vector<std::unique_ptr<RecState>> more;
  // A takes slot 0 and S0 to S14 fill slots 1 to 15, so S15 is the seventeenth state and replaces
  // S14.
  for (int i = 0; i < 16; ++i) more.push_back(std::make_unique<RecState>(("S" + std::to_string(i)).c_str()));
  TestApp app(&a);
  a.onFrame = [&] {
    if (a.frames == 1)
      for (auto& st : more) app.PushState(st.get(), 0);
  };
  PassScript s;
  // One switch, one frame and sixteen pushes take 18 passes, so all the pushes are performed
  // before the quit.
  s.quitAfter = 20;
  script(s);
  app.Boot();
  EXPECT_EQ(app.GetStackIndex(), 15);
  EXPECT_EQ(app.GetStackSlot(15), more[15].get());
  EXPECT_EQ(app.GetStackSlot(14), more[13].get());
  EXPECT_EQ(qErrCount("Stack Depth Overflow"), 1);
  // The state that lost slot 15 was suspended, never exited.
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "S14.Suspend(0)"), 1);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "S14.Exit"), 0);
}

TEST_F(GameAppTest, PoppingTheOnlyStateReportsUnderflowAndResumesNothing) {
  RecState a("A");
  TestApp app(&a);
  a.onFrame = [&] {
    if (a.frames == 1) app.PopState(4);
  };
  PassScript s;
  // Pass 3 performs the pop, and pass 4 finds no top state and runs no frame, so a.frames stays at
  // 1.
  s.quitAfter = 4;
  script(s);
  app.Boot();
  EXPECT_EQ(qErrCount("Stack Depth Underflow"), 1);
  EXPECT_EQ(app.GetTopState(), nullptr);
  EXPECT_EQ(std::count(gLog.begin(), gLog.end(), "A.Resume(4)"), 0);
  EXPECT_EQ(a.frames, 1);
}

TEST_F(GameAppTest, CommandsWaitWhileInactiveAndIdleGetsFirstThenZero) {
  RecState a("A"), b("B");
  TestApp app(&a);
  PassScript s;
  s.quitAfter = 12;
  s.step = [&](uint64_t n) {
    plWindow w = app.GetMainFrame()->GetSafeHwnd();
    if (n == 3) plMsgPost(w, PL_MSG_ACTIVATE, PL_WA_INACTIVE, 0);
    if (n == 5) app.PushState(&b, 0);
    if (n == 8) plMsgPost(w, PL_MSG_ACTIVATE, PL_WA_ACTIVE, 0);
  };
  script(s);
  app.Boot();
  // Inactive from pass 4 to pass 8: the push queued at pass 5 waited for reactivation.
  ASSERT_GE(app.idle.size(), 3u);
  // The message posted in pass 3 takes effect from pass 4. The one posted in pass 8 is caught by
  // the loop's second message check, so idle runs in passes 4 to 7 with 1, 0, 0, 0.
  EXPECT_EQ(app.idle[0], 1);
  for (size_t i = 1; i < app.idle.size(); ++i) EXPECT_EQ(app.idle[i], 0);
  auto enterB = std::find(gLog.begin(), gLog.end(), "B.Enter");
  auto inactive = std::find(gLog.begin(), gLog.end(), "A.OnActivate(0)");
  auto active = std::find(gLog.begin(), gLog.end(), "A.OnActivate(1)");
  // Once B.Enter is known to be found, the comparisons below also prove that the other two entries
  // exist, since a missing one would be at end().
  ASSERT_NE(enterB, gLog.end());
  EXPECT_LT(inactive, enterB);
  EXPECT_LT(active, enterB);
  EXPECT_EQ(app.GetTopState(), &b);
}

TEST_F(GameAppTest, NonzeroFrameQuitsAndLoopReturnsExitInstance) {
  RecState a("A");
  // No script is needed: the loop posts its own quit message after Frame returns 1.
  a.quitOnFrame = 1;
  TestApp app(&a);
  EXPECT_EQ(app.Boot(), 42);
  EXPECT_EQ(a.frames, 1);
  EXPECT_FALSE(app.IsActive());
}

TEST_F(GameAppTest, MciNotifyReachesTopStateOrGivesZero) {
  RecState a("A");
  TestApp app(&a);
  // Nothing has been pushed yet, so there is no top state to ask.
  EXPECT_EQ(app.OnMciNotify(1, 2), 0);
  app.InitInstance();
  app.StartEngine();
  PassScript s;
  s.quitAfter = 2;
  script(s);
  app.Run();
  // RecState does not override OnMciNotify, so the 1 is the base class's answer. A is still on the
  // stack because leaving the loop pops nothing.
  EXPECT_EQ(app.OnMciNotify(1, 2), 1);
}

TEST_F(GameAppTest, WindowCloseEndsTheLoop) {
  RecState a("A");
  TestApp app(&a);
  PassScript s;
  s.step = [&](uint64_t n) {
    // The close is handled after pass 3 has run its frame, so A gets frames in passes 2 and 3.
    if (n == 3) plMsgPost(app.GetMainFrame()->GetSafeHwnd(), PL_MSG_CLOSE);
  };
  script(s);
  EXPECT_EQ(app.Boot(), 42);
  EXPECT_EQ(a.frames, 2);
}

// A fatal exception ends the process with a message box and a nonzero status.
TEST(GameAppDeathTest, ExceptionsAreFatalWithNonzeroStatus) {
  struct Case {
    std::function<void()> thrower;
    const char* text;
  };
  Case cases[] = {
      {[] { throw plFileException(13); }, "File Error: The disk is full."},
      {[] { throw plFileException(2); }, "File Error: The file could not be located"},
      {[] { throw plFileException(99); }, "File Error: Unknown error"},
      {[] { throw plMemoryException(); }, "Memory Error: Fatal out-of-memory error"},
      {[] { throw plException(); }, "General Error: Fatal error, please contact tech support"},
  };
  for (auto& c : cases) {
    // The body runs in a child process, since the fatal path calls exit. It starts the core itself
    // because this test has no fixture, and the expected text is matched against the child's
    // stderr.
    EXPECT_EXIT(
        {
          plCoreInit();
          RecState a("A");
          a.onFrame = c.thrower;
          TestApp app(&a);
          app.Boot();
        },
        ::testing::ExitedWithCode(1), c.text);
  }
}

}  // namespace
