// Log files, the frame's activation handling and the module start-up lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/plCore.h"
#include "qGame.h"
#include "testSupport.h"

namespace {

using korv3test::KeepStreams;

// Both files are expected to open with the header, ahead of the first text a test writes, so
// qUtlRedirectOutput has to write it to each stream before it returns.
TEST(LogFiles, NamedLogsStartWithHeader) {
  {
    KeepStreams keep;
    qUtlRedirectOutput("brelk");
    std::fprintf(stderr, "to err\n");
    std::printf("to out\n");
  }
  EXPECT_EQ(korv3test::readFile("brelk.err"), "File started\n---\nto err\n");
  EXPECT_EQ(korv3test::readFile("brelk.out"), "File started\n---\nto out\n");
}

TEST(LogFiles, LongNamesAreNotCut) {
  // With the four-character suffix the file names reach 124 characters, so a short fixed buffer
  // for the path would show up here.
  std::string name(120, 'x');
  {
    KeepStreams keep;
    qUtlRedirectOutput(name.c_str());
  }
  EXPECT_TRUE(std::filesystem::exists(name + ".err"));
  EXPECT_TRUE(std::filesystem::exists(name + ".out"));
}

TEST(LogFiles, UnwritablePlaceFallsBackToTempDir) {
  std::filesystem::create_directories("tmp");
  std::string tmp = std::filesystem::absolute("tmp").string();
  const char* old = std::getenv("TMPDIR");
  // The value is copied before setenv runs because the pointer from getenv may no longer hold it
  // afterwards. From then on old only tells whether the variable was set at all.
  std::string saved = old ? old : "";
  ::setenv("TMPDIR", tmp.c_str(), 1);
  {
    KeepStreams keep;
    qUtlRedirectOutput("no/such/dir/korv3");
  }
  if (old)
    ::setenv("TMPDIR", saved.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  // The fallback files carry the fixed name brelk, not the last part of the requested path.
  EXPECT_EQ(korv3test::readFile(tmp + "/brelk.err"), "File started\n---\n");
  EXPECT_EQ(korv3test::readFile(tmp + "/brelk.out"), "File started\n---\n");
}

TEST(LogFiles, NullNameOnlyClearsMainWindow) {
  // A made-up non-null handle, only ever compared, so the check below can pass only if the call
  // cleared it.
  qUtlMainWnd = reinterpret_cast<plWindow>(0x10);
  qUtlRedirectOutput(nullptr);
  EXPECT_EQ(qUtlMainWnd, nullptr);
  // An empty name with the suffix appended would have created this file.
  EXPECT_FALSE(std::filesystem::exists(".err"));
}

class StartFrame : public CQGameFrame {
 public:
  StartFrame() : CQGameFrame("korv3") { Create("Korv3Class", GetCompanyName(), plRect{0, 0, 640, 480}); }
};

class StartApp : public CQGameApp {
 public:
  CQGameFrame* CreateMainFrame() override {
    frame = std::make_unique<StartFrame>();
    return frame.get();
  }
  // The application owns the frame. CreateMainFrame hands out a plain pointer that stays valid
  // until the application goes or the method is called again.
  std::unique_ptr<StartFrame> frame;
};

TEST(EngineStart, ModuleLinesInOrder) {
  plCoreInit();
  CQGameState start("start");
  {
    KeepStreams keep;
    StartApp app;
    app.InitInstance();
    ASSERT_EQ(app.StartEngine(), 1);
    EXPECT_TRUE(qUtlIsEngineDrawing());
    app.ShutdownEngine();
    qUtlSetEngineRunning(0);
  }
  plCoreShutdown();
  EXPECT_EQ(korv3test::readFile("korv3.out"),
            "File started\n---\n"
            // The video module lists the display devices when the frame is built.
            "\nENUMERATE GRAPHICS DEVICES...\n"
            "\n0: Device [display] - Korv3 Display\n"
            "\nENUMERATE DRIVERS (display)...\n"
            "DRIVER:Korv3 HAL - Korv3 Hardware Rasteriser\n"
            "+++++OK\n"
            "gModInit:  PASSED\n"
            "gClsInit:  PASSED\n"
            "qEffInit:  PASSED\n"
            "qRndrInit: PASSED\n"
            "qSndInit:  PASSED\n"
            "qUtlInit:  PASSED\n"
            "qWepInit:  PASSED\n"
            "qImgInit:  PASSED\n"
            "qInInit:  PASSED\n");
  // rfind from position 0 can match only at the start, so this is a prefix test and other error
  // output may follow the header.
  EXPECT_EQ(korv3test::readFile("korv3.err").rfind("File started\n---\n", 0), 0u);
}

TEST(Frame, ActivationWithoutApplicationOnlyRunsFrameworkHandling) {
  plCoreInit();
  {
    // The inner scope destroys the frame before plCoreShutdown runs.
    KeepStreams keep;
    StartFrame f;
    f.OnActivate(PL_WA_ACTIVE, false);  // no application yet: nothing happens
    EXPECT_EQ(f.OnMciNotify(1, 2), 0);
  }
  plCoreShutdown();
}

}  // namespace
