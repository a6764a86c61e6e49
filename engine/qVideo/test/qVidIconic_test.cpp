// The frame window's video calls: the reset of the module's state before the window exists,
// and the restore from the icon on activation, which only a full-screen display does.
#include "vidFixture.h"

TEST_F(VidTest, RestoreFromTheIconOnlyForAnOpenFullScreenDisplay) {
  struct Case {
    const char* what;
    bool open;
    int fullScreen;
    bool minimised;
    int result;
    bool minimisedAfter;
  };
  const Case cases[] = {
      {"no display", false, 1, true, 0, true},
      {"full screen, not minimised", true, 1, false, 0, false},
      {"full screen, minimised", true, 1, true, 1, false},
      {"in a window, minimised", true, 0, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qVidClose();
    plWindowRestore(window);
    if (c.open) open(5, c.fullScreen);
    if (c.minimised) plWindowMinimize(window);
    ASSERT_EQ(plWindowIsMinimized(window), c.minimised);
    EXPECT_EQ(qVidRestoreIconic(), c.result);
    EXPECT_EQ(plWindowIsMinimized(window), c.minimisedAfter);
  }
  // A state's activation does the same and answers 0.
  qVidClose();
  plWindowMinimize(window);
  open(5);
  EXPECT_EQ(qVidOnActivate(), 0);
  EXPECT_FALSE(plWindowIsMinimized(window));
}

TEST_F(VidTest, InitStateResetsTheModule) {
  open(5);
  ASSERT_EQ(qVidPresent(nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(qVidFrameCount, 1u);
  EXPECT_EQ(&qVidFrameCount, &qVidFrameNumber);

  testing::internal::CaptureStdout();
  EXPECT_EQ(qVidInitState(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(qVidIsOpen, 0) << "a display of before is closed";
  EXPECT_EQ(qVidFrameCount, 0u);
  EXPECT_EQ(qVidHardwareMode, 0);
  EXPECT_EQ(qVidFullScreen, 1);
  EXPECT_EQ(qVidDriver.Present, qVidDDPresent) << "the software driver is installed";
}
