// The main frame made by its class for the running application: it reads that application's
// command line and has its window. A frame sends the process's output to its logs, so it is
// made in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "core/plCore.h"
#include "shell/app.h"

namespace {

// 0 when the frame was made with its window and took the application's command line.
int MakeTheFrame() {
  plCoreInit();
  CQMechApp app;
  char program[] = "korv3", noMovies[] = "-nofmv", cd[] = "-cd7";
  char* argv[] = {program, noMovies, cd, nullptr};
  app.argc_ = 3;
  app.argv_ = argv;
  std::unique_ptr<CQMechFrame> frame(CQMechFrame::CreateObject());
  int failures = 0;
  failures += !frame || !frame->Created();
  failures += app.playMovies_ ? 2 : 0;  // "-nofmv" read from the running application's line
  failures += app.cdTrack_ != 7 ? 4 : 0;
  frame.reset();
  app.argv_ = nullptr;
  app.argc_ = 0;
  return failures;
}

TEST(MechFrameObject, CreateObjectMakesTheRunningApplicationsFrame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(MakeTheFrame()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
