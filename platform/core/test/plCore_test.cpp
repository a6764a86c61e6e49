// Paths, message formatting and the headless window and message queue.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/plApp.h"
#include "core/plCore.h"
#include "core/plSeed.h"
#include "testSupport.h"

namespace {

// Runs the platform layer against real files, a live message queue and the process clock. The path
// tests create mixed-case files and ask for them in other spellings. The formatting test passes
// its arguments as a typed list and compares both the finished text and the count of inserts that
// could not be filled. The window and message box tests work between plCoreInit and
// plCoreShutdown, and the clock tests must turn the manual clock off again, because that setting
// outlives the test body.
TEST(Paths, WindowsPathsFindFilesWhateverTheCase) {
  korv3test::writeFile("Data/Common/QRDR/Detail.qrd", "x");
  struct Case {
    const char* in;
    // Where a name exists the wanted text has its spelling on disk; a part that is missing keeps
    // the caller's, so "data\missing\new.txt" gives "Data/missing/new.txt". The drive letter goes,
    // doubled separators become one, and a trailing separator stays.
    const char* want;
  } cases[] = {
      {"data\\common\\qrdr\\detail.qrd", "Data/Common/QRDR/Detail.qrd"},
      {"DATA\\COMMON\\QRDR\\DETAIL.QRD", "Data/Common/QRDR/Detail.qrd"},
      {".\\data\\common\\qrdr\\", "./Data/Common/QRDR/"},
      {"data\\missing\\new.txt", "Data/missing/new.txt"},
      {"C:\\tmp", "/tmp"},
      {"Data/Common/QRDR/Detail.qrd", "Data/Common/QRDR/Detail.qrd"},  // as written
      {"Data//Common/qrdr//Detail.qrd", "Data/Common/QRDR/Detail.qrd"},
      {"Data/Common/QRDR/", "Data/Common/QRDR/"},
      {"./Data/../Data/Common", "./Data/../Data/Common"},
  };
  for (auto& c : cases) EXPECT_EQ(plPathNative(c.in), c.want) << c.in;
  std::filesystem::create_directories("sub");
  // "sub" has to exist, since the file system follows "sub/.." only through a real directory.
  // Existence is checked here, not the exact spelling.
  std::string up = plPathNative("sub\\..\\DATA\\common");
  EXPECT_TRUE(std::filesystem::exists(up)) << up;
}

TEST(Paths, FopenAndStatGoThroughTheSamePath) {
  korv3test::writeFile("Saves/Game.KV3", "abc");
  FILE* f = plFopen("saves\\game.kv3", "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  plStatInfo st;
  ASSERT_TRUE(plStat("SAVES\\GAME.kv3", &st));
  EXPECT_EQ(st.size, 3u);
  EXPECT_FALSE(st.isDir);
  // A directory counts as existing too, and is found whatever its case.
  EXPECT_EQ(plFileExists("saves"), 1);
}

// Formats a text with a typed argument list, as every formatting call does.
template <typename... A>
std::string formatText(const char* text, int* unfit, const A&... args) {
  char buf[256];
  // One element more than the arguments, because C++ allows no array of length zero; the span
  // below carries the true count.
  const plMsgArg list[sizeof...(A) + 1] = {plMsgArg(args)...};
  plMsgArgs span(list, sizeof...(A));
  int n = plFormatMessageText(text, buf, sizeof buf, &span, unfit);
  // A result of zero or less becomes "<fail>", so a failed call cannot pass for an empty text.
  return n > 0 ? std::string(buf) : std::string("<fail>");
}

TEST(FormatMessage, Inserts) {
  struct Case {
    std::string got;
    const char* want;
    int unfit;
  };
  // One counter per case. A braced list is evaluated from left to right, so u[i] belongs to
  // cases[i]; the array must stay at least as long as the list, now 24 cases.
  int u[32] = {};
  int k = 0;
  // An insert that cannot be filled is written out unchanged and counted: "%1 %2 %3!d! %99" with
  // one argument leaves three. In the 64-bit case 0x100000002 prints whole as 4294967298, while
  // !d! takes the low 32 bits, which are 2.
  Case cases[] = {
      {formatText("%1 and %2", &u[k++], "a", "b"), "a and b", 0},
      {formatText("%2 and %1", &u[k++], "a", "b"), "b and a", 0},
      {formatText("%1!d!/%2!04x!", &u[k++], 7, 255), "7/00ff", 0},
      {formatText("100%% sure%0 hidden", &u[k++]), "100% sure", 0},
      {formatText("a%nb", &u[k++]), "a\r\nb", 0},
      {formatText("%1!n!", &u[k++], "safe"), "safe", 0},  // an unsafe conversion reads as a string
      // One insert used twice: the same conversion, and two conversions of one type.
      {formatText("%1!d! and %1!d!", &u[k++], 12), "12 and 12", 0},
      {formatText("%1!d! is %1!x! is %1!I64u!", &u[k++], 255), "255 is ff is 255", 0},
      {formatText("%1 units (%1)", &u[k++], "five"), "five units (five)", 0},
      // Two conversions of different types: the later one is written as it stands.
      {formatText("%1 units (%1!d!)", &u[k++], "five"), "five units (%1!d!)", 1},
      {formatText("%1!d! units (%1)", &u[k++], 5), "5 units (%1)", 1},
      // An argument that does not fit its insert's first use.
      {formatText("%1 units", &u[k++], 5), "%1 units", 1},
      {formatText("%1!d! units", &u[k++], "five"), "%1!d! units", 1},
      {formatText("%1!d!", &u[k++], 2.5), "%1!d!", 1},
      // Inserts beyond the arguments given.
      {formatText("%1 %2 %3!d! %99", &u[k++], "a"), "a %2 %3!d! %99", 3},
      {formatText("%1", &u[k++]), "%1", 1},
      // 64-bit values, and a 32-bit conversion of one.
      {formatText("%1!I64d! %1!d!", &u[k++], 0x100000002LL), "4294967298 2", 0},
      {formatText("%1!u!", &u[k++], -1), "4294967295", 0},
      // "%0", "%%", an unterminated "!", a trailing '%', a huge width.
      {formatText("x%0", &u[k++]), "x", 0},
      {formatText("%%1", &u[k++], "a"), "%1", 0},
      {formatText("%1!d and", &u[k++], "a"), "a!d and", 0},
      {formatText("end %", &u[k++]), "end %", 0},
      {formatText("[%1!99999d!]", &u[k++], 5), "[%1!99999d!]", 1},
      {formatText("%1!s!", &u[k++], nullptr), "(null)", 0},
  };
  for (int i = 0; i < k; ++i) {
    EXPECT_EQ(cases[i].got, cases[i].want) << i;
    EXPECT_EQ(u[i], cases[i].unfit) << i << " " << cases[i].want;
  }
  // A zero byte inside a conversion is no flag, length or type (the catalogue is a data file):
  // the insert reads as a string.
  const char zeros[] = "%1! \0l\0u! end";
  char line[64];
  const plMsgArg one[] = {plMsgArg("x")};
  const plMsgArgs oneSpan(one, 1);
  // Starts at -1 so that the 0 expected below shows the call stored a count.
  int unfit = -1;
  // The explicit length carries the text past its zero bytes, and the -1 drops only the literal's
  // own terminator.
  EXPECT_GT(plFormatMessageText(std::string_view(zeros, sizeof zeros - 1), line, sizeof line, &oneSpan, &unfit), 0);
  EXPECT_STREQ(line, "x end");
  EXPECT_EQ(unfit, 0);
  char buf[8];
  // With no argument list the insert stays as written, and the result is its length, 2.
  EXPECT_EQ(plFormatMessageText("%1", buf, sizeof buf, nullptr), 2);
  EXPECT_STREQ(buf, "%1");
}

// Notes what reaches the window, in order of arrival. Creation, activation and destruction come
// through their own hooks and other messages through OnMessage, so one list shows the order across
// all of them.
struct Recorder : plFrameWnd {
  std::vector<int> kinds;
  intptr_t OnMessage(const plMsg& m) override {
    kinds.push_back(m.kind);
    return 0;
  }
  int OnCreate() override {
    kinds.push_back(PL_MSG_CREATE);
    return 0;
  }
  // 100 and 101 are the test's own marks for active and for any other state.
  void OnActivate(int state, bool) override { kinds.push_back(state == PL_WA_ACTIVE ? 100 : 101); }
  void OnDestroy() override { kinds.push_back(PL_MSG_DESTROY); }
};

TEST(Headless, WindowLifecycleAndQueue) {
  ASSERT_TRUE(plCoreInit());
  EXPECT_STREQ(plCoreBackendName(), "headless");
  {
    Recorder r;
    ASSERT_TRUE(r.Create("RecClass", "rec", plRect{0, 0, 320, 200}));
    EXPECT_EQ(plWindowFind("RecClass"), r.GetSafeHwnd());
    r.ShowWindow(true);
    // The queue is empty although the window was created and shown: both hooks ran inside those
    // calls, not through the pump.
    EXPECT_FALSE(plMsgPeek());
    plMsgPost(r.GetSafeHwnd(), PL_MSG_USER + 1);
    EXPECT_TRUE(plMsgPeek());
    EXPECT_TRUE(plMsgPump());
    plMsgPostQuit(3);
    int code = 0;
    // A quit request makes the pump return false and hand over the exit code; it never reaches the
    // window, so the list below has no entry for it.
    EXPECT_FALSE(plMsgPump(&code));
    EXPECT_EQ(code, 3);
    r.DestroyWindow();
    std::vector<int> want = {PL_MSG_CREATE, 100, PL_MSG_USER + 1, PL_MSG_DESTROY};
    EXPECT_EQ(r.kinds, want);
    EXPECT_EQ(plWindowFind("RecClass"), nullptr);
  }
  plCoreShutdown();
}

// A box goes to standard error and takes its first button; a question is answered Yes.
TEST(Headless, MessageBoxesGoToStandardErrorAndTakeTheFirstButton) {
  const struct {
    unsigned flags;
    int answer;
  } cases[] = {{PL_MB_OK | PL_MB_ICONHAND, PL_IDOK},
               {PL_MB_OKCANCEL | PL_MB_ICONEXCLAMATION, PL_IDOK},
               {PL_MB_YESNO | PL_MB_ICONQUESTION, PL_IDYES}};
  plCoreInit();
  for (const auto& c : cases) {
    // Captured afresh for each box, so the exact comparison sees one line only.
    testing::internal::CaptureStderr();
    EXPECT_EQ(plMessageBox(nullptr, "text: more", "caption", c.flags), c.answer) << c.flags;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[message box] caption: text: more\n");
    // The text itself holds ": ", so the line must be split at the first one to get the caption
    // back.
    const std::vector<korv3test::PlatformBox> boxes = korv3test::platformBoxes(err);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "caption");
    EXPECT_EQ(boxes[0].text, "text: more");
  }
  plCoreShutdown();
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  plTimeSetManual(true);
  uint64_t t0 = plTimeMicros();
  plTimeAdvanceMicros(1500);
  EXPECT_EQ(plTimeMicros() - t0, 1500u);
  plSleepMs(2);
  // Sleeping moves the manual clock instead of waiting: 1500 + 2 * 1000 = 3500 microseconds.
  EXPECT_EQ(plTimeMicros() - t0, 3500u);
  plTimeSetManual(false);
  // Going back to the real clock must not make time run backwards.
  EXPECT_GE(plTimeMicros(), t0 + 3500);
}

TEST(Clock, TheTimeOfDaySeedIsFixedOnTheManualClock) {
  plTimeSetManual(true);
  const uint32_t scripted = plTimeRandomSeed();
  plTimeAdvanceMicros(5000000);
  EXPECT_EQ(plTimeRandomSeed(), scripted) << "a scripted run seeds alike whenever it runs";
  plTimeSetManual(false);
  const uint32_t wall = plTimeRandomSeed();
  // A billion seconds after 1970 falls in September 2001, so this needs a machine whose clock is
  // set later than that.
  EXPECT_GT(wall, 1000000000u) << "otherwise the wall clock's seconds";
}

// The directory is the variable's value with a slash added. KORV3_HOME must be set, as a string
// cannot be built from a null pointer.
TEST(UserDir, HomeVariableWins) { EXPECT_EQ(plUserDir(), std::string(std::getenv("KORV3_HOME")) + "/"); }

}  // namespace
