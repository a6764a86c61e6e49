// The program itself on a copy of the run tree, driven by the sample input scripts: from the
// main menu through a new pilot into the sample mission and out again. The picture the
// mission script writes as the mission starts equals the reference beside this test; a second
// run writes the same bytes, also in the picture taken after the mech has walked.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "runTreeFixture.h"

namespace fs = std::filesystem;

namespace {

class MissionKeys : public integrationtest::RunTreeTest {
 protected:
  int play(const char* script) { return Play(script); }
  std::string log() const { return Log(); }
};

TEST_F(MissionKeys, ANewPilotPlaysTheSampleMissionAndTheProgramEndsByItsMenu) {
  ASSERT_EQ(play("mission.keys"), 0) << log();
  const std::string out = log();
  EXPECT_NE(out.find("Launch: brief_c11 ok"), std::string::npos) << out;
  EXPECT_NE(out.find("Core State: "), std::string::npos) << out;
  const std::string first = korv3test::readFile(bin_ + "/mission.ppm");
  ASSERT_FALSE(first.empty()) << "the mission's picture was written";
  const std::string walked = korv3test::readFile(bin_ + "/walked.ppm");
  ASSERT_FALSE(walked.empty()) << "the picture after the walk was written";
  EXPECT_FALSE(walked == first) << "the mech walked and turned: the view moved";
  const std::string reference = std::string(KORV3_TEST_DIR) + "/mission.ppm";
  if (const char* u = std::getenv("KORV3_UPDATE_REFERENCES"); u && std::string(u) == "1")
    korv3test::writeFile(reference, first);
  EXPECT_TRUE(first == korv3test::readFile(reference)) << "the picture differs from " << reference;
  // The same script again (the pilot now exists: the screen selects it) writes the same bytes.
  fs::remove(bin_ + "/mission.ppm");
  fs::remove(bin_ + "/walked.ppm");
  fs::remove_all(Home());
  fs::create_directories(Home());
  Install();
  ASSERT_EQ(play("mission.keys"), 0) << log();
  EXPECT_TRUE(korv3test::readFile(bin_ + "/mission.ppm") == first) << "a second run wrote other bytes";
  // Once the mech moves, radar, weather and footfalls draw on the engine's generators: the
  // second run's picture after the walk is the same to the byte.
  const std::string again = korv3test::readFile(bin_ + "/walked.ppm");
  size_t differ = again.size() == walked.size() ? 0 : std::max(again.size(), walked.size());
  for (size_t i = 0; i < std::min(again.size(), walked.size()); ++i) differ += again[i] != walked[i];
  EXPECT_EQ(differ, 0u) << "bytes of the picture after the walk that a second run wrote otherwise";
}

// walk.keys: presets, reverse, a turn, the hat and a mouse twist; the mech walks more than
// 20 m and a second run (the pilot now exists) writes the same line.
TEST_F(MissionKeys, TheWalkScriptWalksTheMechAndRepeats) {
  std::string lines[2];
  for (std::string& line : lines) {
    fs::remove_all(Home());
    fs::create_directories(Home());
    Install();
    ASSERT_EQ(play("walk.keys"), 0) << log();
    const std::string out = log();
    const size_t at = out.find("Player mech: walked ");
    ASSERT_NE(at, std::string::npos) << out;
    line = out.substr(at, out.find('\n', at) - at);
  }
  EXPECT_EQ(lines[0], lines[1]);
  const double metres = std::strtod(lines[0].c_str() + std::strlen("Player mech: walked "), nullptr);
  EXPECT_GT(metres, 20.0) << lines[0];
}

TEST_F(MissionKeys, TheCampaignScriptMakesPilotAnnShowsTheBriefingAndLaunchesTheMission) {
  ASSERT_EQ(play("campaign.keys"), 0) << log();
  const std::string out = log();
  // The briefing of campaign mission c1, 1 with its locators on the large map, while the
  // mission loaded; then L launched it.
  const size_t briefing = out.find("Briefing: brief_c11, 15 locators, map \"sample large\"");
  EXPECT_NE(briefing, std::string::npos) << out;
  EXPECT_GT(out.find("Launch: brief_c11 ok"), briefing) << out;
  EXPECT_NE(out.find("Core State: "), std::string::npos) << out;
  bool ann = false;  // the new pilot's file, wherever the per-user folder keeps pilots
  for (const auto& e : fs::recursive_directory_iterator(Home())) ann = ann || e.path().filename() == "Ann.kv3";
  EXPECT_TRUE(ann);
}

TEST_F(MissionKeys, TheLancemateTakesAFollowOrderFromTheOrderMenu) {
  ASSERT_EQ(play("lance.keys"), 0) << log();
  const std::string out = log();
  EXPECT_NE(out.find("Launch: brief_c11 ok"), std::string::npos) << out;
  // F11, row 1 ticked, the follow entry clicked: the order reaches the lancemate's pilot.
  EXPECT_NE(out.find("Lancemate order: follow to Selka Dov, taken"), std::string::npos) << out;
  EXPECT_FALSE(korv3test::readFile(bin_ + "/lance.ppm").empty()) << "the open menu's picture was written";
}

}  // namespace
