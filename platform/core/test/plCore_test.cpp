// Paths, message formatting and the headless window and message queue.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/plApp.h"
#include "core/plCore.h"
#include "testSupport.h"

namespace {

TEST(Paths, WindowsPathsFindFilesWhateverTheCase) {
  korv3test::writeFile("Data/Common/QRDR/Detail.qrd", "x");
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"data\\common\\qrdr\\detail.qrd", "Data/Common/QRDR/Detail.qrd"},
      {"DATA\\COMMON\\QRDR\\DETAIL.QRD", "Data/Common/QRDR/Detail.qrd"},
      {".\\data\\common\\qrdr\\", "./Data/Common/QRDR/"},
      {"data\\missing\\new.txt", "Data/missing/new.txt"},
      {"C:\\tmp", "/tmp"},
  };
  for (auto& c : cases) EXPECT_EQ(plPathNative(c.in), c.want) << c.in;
  std::filesystem::create_directories("sub");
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
  EXPECT_EQ(plFileExists("saves"), 1);
}

TEST(FormatMessage, Inserts) {
  auto fmt = [](const char* text, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, text);
    int n = plFormatMessageText(text, buf, sizeof buf, &ap);
    va_end(ap);
    return n > 0 ? std::string(buf) : std::string("<fail>");
  };
  EXPECT_EQ(fmt("%1 and %2", "a", "b"), "a and b");
  EXPECT_EQ(fmt("%2 and %1", "a", "b"), "b and a");
  EXPECT_EQ(fmt("%1!d!/%2!04x!", 7, 255), "7/00ff");
  EXPECT_EQ(fmt("100%% sure%0 hidden"), "100% sure");
  EXPECT_EQ(fmt("a%nb"), "a\r\nb");
  EXPECT_EQ(fmt("%1!n!", "safe"), "safe");  // an unsafe conversion reads as a string
  char buf[8];
  EXPECT_EQ(plFormatMessageText("%1", buf, sizeof buf, nullptr), 2);
  EXPECT_STREQ(buf, "%1");
}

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
    EXPECT_FALSE(plMsgPeek());
    plMsgPost(r.GetSafeHwnd(), PL_MSG_USER + 1);
    EXPECT_TRUE(plMsgPeek());
    EXPECT_TRUE(plMsgPump());
    plMsgPostQuit(3);
    int code = 0;
    EXPECT_FALSE(plMsgPump(&code));
    EXPECT_EQ(code, 3);
    r.DestroyWindow();
    std::vector<int> want = {PL_MSG_CREATE, 100, PL_MSG_USER + 1, PL_MSG_DESTROY};
    EXPECT_EQ(r.kinds, want);
    EXPECT_EQ(plWindowFind("RecClass"), nullptr);
  }
  plCoreShutdown();
}

TEST(Headless, MessageBoxesAreRecorded) {
  plCoreInit();
  plMessageBoxLogClear();
  EXPECT_EQ(plMessageBox(nullptr, "text", "caption", PL_MB_ICONHAND), PL_IDOK);
  ASSERT_EQ(plMessageBoxLog().size(), 1u);
  EXPECT_EQ(plMessageBoxLog()[0].caption, "caption");
  plCoreShutdown();
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  plTimeSetManual(true);
  uint64_t t0 = plTimeMicros();
  plTimeAdvanceMicros(1500);
  EXPECT_EQ(plTimeMicros() - t0, 1500u);
  plSleepMs(2);
  EXPECT_EQ(plTimeMicros() - t0, 3500u);
  plTimeSetManual(false);
  EXPECT_GE(plTimeMicros(), t0 + 3500);
}

TEST(UserDir, HomeVariableWins) { EXPECT_EQ(plUserDir(), std::string(std::getenv("KORV3_HOME")) + "/"); }

}  // namespace
