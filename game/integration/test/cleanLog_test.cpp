// The error log as a tool: the program on a copy of the run tree writes to korv3.err only what
// went wrong. A start to the menu and out writes nothing there; the sample mission writes
// nothing but the lines of the table below (parts the sample data does not hold yet), and
// closing the program while the pause screen is open ends it cleanly (status 0, nothing given
// back after the image library has gone, nothing reported after the reporter has gone).
#include <sstream>
#include <string>
#include <vector>

#include "runTreeFixture.h"

namespace {

// The menu: Q and OK.
const char* kStartAndQuit =
    "0 state Main State\n"
    "2 key 0x10 down\n"
    "4 key 0x10 up\n"
    "10 mouse move -2000 -2000\n"
    "11 mouse move 155 226\n"
    "13 mouse button 0 down\n"
    "15 mouse button 0 up\n";

class CleanLog : public integrationtest::RunTreeTest {
 protected:
  // Plays the script text; the program's status.
  int PlayText(const std::string& name, const std::string& text) {
    const std::string script = std::filesystem::absolute(name).string();
    korv3test::writeFile(script, text);
    return integrationtest::run(
        {KORV3_PROGRAM}, bin_,
        {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + script, "KORV3_EXIT_AFTER_FRAMES=30000"});
  }
  // The error log's lines after its header.
  std::vector<std::string> Errors() const {
    std::vector<std::string> lines;
    std::istringstream in(korv3test::readFile(bin_ + "/korv3.err"));
    std::string line;
    while (std::getline(in, line)) {
      if (line == "File started" || line == "---" || line.empty()) continue;
      lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(CleanLog, AStartToTheMenuAndOutWritesNothingToTheErrorLog) {
  ASSERT_EQ(PlayText("quit.keys", kStartAndQuit), 0) << Log();
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  // The screens made with the menu bind only what their definitions name: not even a note of a
  // missing element (that notes go to the output log, the sample mission's run below shows).
  EXPECT_EQ(Log().find("BindPrimitive"), std::string::npos) << Log();
}

TEST_F(CleanLog, TheSampleMissionWritesNothingToTheErrorLog) {
  ASSERT_EQ(Play("campaign.keys"), 0) << Log();
  EXPECT_NE(Log().find("Launch: brief_c11 ok"), std::string::npos) << Log();
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  // The mission's optional reader archives are absent from the sample: a note says so.
  EXPECT_NE(Log().find("note: no reader archive qbd\\c1\\reader.qbd"), std::string::npos) << Log();
}

TEST_F(CleanLog, AnInstantActionBattleWritesNothingToTheErrorLog) {
  ASSERT_EQ(Play("action.keys"), 0) << Log();
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(CleanLog, ClosingTheProgramUnderThePauseScreenEndsItCleanly) {
  // campaign.keys up to the pause screen, then the window closed.
  std::istringstream in(korv3test::readFile(ScriptPath("campaign.keys")));
  std::string script, line;
  while (std::getline(in, line)) {
    script += line + "\n";
    if (line.find("state Pause State") != std::string::npos) break;
  }
  script += "96 quit\n";
  ASSERT_EQ(PlayText("pausequit.keys", script), 0) << Log();
  EXPECT_NE(Log().find("Launch: brief_c11 ok"), std::string::npos) << Log();
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

}  // namespace
