// The error log as a tool: the program on a copy of the run tree writes to korv3.err only what
// went wrong, and a clean run writes nothing there: a start to the menu and out, the sample
// mission walked while its enemies fire at the player (shells land beside their own craters),
// an instant-action battle where the player walks and fires salvo after salvo into the ground
// ahead and the lasers at the enemy; and closing the program while the pause screen is open
// ends it cleanly (status 0, nothing given back after the image library has gone, nothing
// reported after the reporter has gone).
#include <sstream>
#include <string>
#include <vector>

#include "eventLogReader.h"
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

// Instant action against the set-up screen's battle with a threnn more (two clicks on the second
// enemy row's right arrow at (575, 186)): from the start at (0, 100) the mech walks up the road
// at half throttle, and walking on past (0, 80) it fires three missile salvos (F3, then the
// trigger) a few seconds apart at the road 6 m apart, some 100 m ahead, so that each lands by
// the crater of the one before, each seen to leave; then the lasers (F1) fired at whatever is
// ahead for five seconds, and on until an enemy has fired. Escape, the pause screen's QUIT, the
// result screen's ABORT, the set-up screen's CANCEL, the menu's Q and OK end the program.
std::string FightingBattle() {
  const std::string threnn =
      "40 mouse move -2000 -2000\n41 mouse move 442 143\n43 mouse button 0 down\n"
      "45 mouse button 0 up\n47 mouse button 0 down\n49 mouse button 0 up\n";
  std::string s = integrationtest::IntoInstantAction(0, threnn) + R"(113 state Core State
120 throttle 0.5
121 walk to 0 80 within 5 limit 30
160 fire 3 at 0 -10 for 0.1
161 wait fire player=true weapon=LRM20 limit 5
250 fire 3 at 0 -16 for 0.1
251 wait fire player=true weapon=LRM20 limit 5
340 fire 3 at 0 -22 for 0.1
341 wait fire player=true weapon=LRM20 limit 5
400 fire 1 for 5
401 wait fire player=false limit 60
)";
  return s + R"(600 key 0x01 down
602 key 0x01 up
603 state Pause State
604 mouse move -2000 -2000
605 mouse move 292 271
606 mouse button 0 down
607 mouse button 0 up
608 state Win State
611 mouse move -2000 -2000
612 mouse move 46 331
614 mouse button 0 down
616 mouse button 0 up
617 state Action State
620 mouse move -2000 -2000
621 mouse move 46 331
623 mouse button 0 down
625 mouse button 0 up
626 state Main State
628 key 0x10 down
630 key 0x10 up
636 mouse move -2000 -2000
637 mouse move 155 226
639 mouse button 0 down
641 mouse button 0 up
)";
}

class CleanLog : public integrationtest::RunTreeTest {
 protected:
  // Plays the script text; the program's status.
  int PlayText(const std::string& name, const std::string& text) {
    const std::string script = std::filesystem::absolute(name).string();
    korv3test::writeFile(script, text);
    return PlayScript(script);
  }
  // Plays the script at the path with the game's event log on; the program's status.
  int PlayScript(const std::string& script) {
    return integrationtest::run({KORV3_PROGRAM}, bin_,
                                {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + script,
                                 "KORV3_EXIT_AFTER_FRAMES=30000", "KORV3_EVENT_LOG=" + bin_ + "/events.log"});
  }
  // The event log's events of the kind whose field `key` reads `value`.
  std::vector<integrationtest::GameEvent> Events(const std::string& kind, const std::string& key,
                                                 const std::string& value) const {
    return integrationtest::EventsOf(integrationtest::ReadGameEvents(bin_ + "/events.log"), kind,
                                     [&](const integrationtest::GameEvent& e) { return e[key] == value; });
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

TEST_F(CleanLog, TheSampleMissionWalkedUnderFireWritesNothingToTheErrorLog) {
  ASSERT_EQ(PlayScript(ScriptPath("mission.keys")), 0) << Log();
  EXPECT_NE(Log().find("Launch: brief_c11 ok"), std::string::npos) << Log();
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  // The mission's optional reader archives are absent from the sample: a note says so.
  EXPECT_NE(Log().find("note: no reader archive qbd\\c1\\reader.qbd"), std::string::npos) << Log();
  // The run met what it is there for: the player walked and the enemies fired at him.
  EXPECT_FALSE(Events("fire", "player", "false").empty()) << "no enemy fired";
  double walked = 0;
  for (const integrationtest::GameEvent& e : Events("move", "side", "player")) walked += e.Number("distance");
  EXPECT_GT(walked, 20) << "metres the player's mech walked";
}

TEST_F(CleanLog, AnInstantActionBattleFoughtWritesNothingToTheErrorLog) {
  ASSERT_EQ(PlayText("battle.keys", FightingBattle()), 0) << Log();
  EXPECT_EQ(Errors(), std::vector<std::string>{});
  EXPECT_GE(Events("fire", "player", "true").size(), 8u) << "the player's salvos and laser shots";
  EXPECT_FALSE(Events("fire", "player", "false").empty()) << "no enemy fired";
  EXPECT_FALSE(Events("state", "name", "Win State").empty()) << "the battle's result screen";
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
