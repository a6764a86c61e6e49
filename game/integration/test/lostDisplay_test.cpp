// The display going away under the running game (the X server ended or its connection broken):
// the program ends by itself with status 1 and says why in its error log, on the software path
// and on the 3-D device drawing into the window, instead of aborting in the teardown of what the
// connection held.
#include <signal.h>

#include <string>

#include "xDisplayScenario.h"

namespace {

class LostDisplay : public integrationtest::XDisplayScenario, public testing::WithParamInterface<bool> {};

TEST_P(LostDisplay, TheGameEndsWithAMessageAndStatusOne) {
  if (GetParam()) UseHardware(true);
  StartGame();
  ASSERT_TRUE(WaitForState("Main State", 90)) << "the main menu never showed";
  SettledScreen("menu.ppm");
  if (GetParam()) {
    EXPECT_NE(Log().find("Rendering: hardware"), std::string::npos) << Log();
  }
  StopServer();
  const int status = WaitForExit(60);
  const std::string err = korv3test::readFile(bin_ + "/korv3.err") + korv3test::readFile(bin_ + "/early.err");
  EXPECT_EQ(status, 1) << "the program's status (-1: a signal ended it, -2: it still runs)\n" << err;
  EXPECT_NE(err.find("connection to the display"), std::string::npos) << "no word of the lost display:\n" << err;
  for (const char* crash : {"double free", "AddressSanitizer", "runtime error", "Segmentation", "Aborted"})
    EXPECT_EQ(err.find(crash), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Paths, LostDisplay, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) { return i.param ? "Device" : "Software"; });

}  // namespace
