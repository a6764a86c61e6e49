// The program itself on a copy of the run tree, driven by the sample input scripts: from the
// main menu through a new pilot into the sample mission and out again. The picture the
// mission script writes equals the reference beside this test, and a second run writes the
// same bytes.
#include <cstdlib>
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
  const std::string reference = std::string(KORV3_TEST_DIR) + "/mission.ppm";
  if (const char* u = std::getenv("KORV3_UPDATE_REFERENCES"); u && std::string(u) == "1")
    korv3test::writeFile(reference, first);
  EXPECT_TRUE(first == korv3test::readFile(reference)) << "the picture differs from " << reference;
  // The same script again (the pilot now exists: the screen selects it) writes the same bytes.
  fs::remove(bin_ + "/mission.ppm");
  fs::remove_all(Home());
  fs::create_directories(Home());
  Install();
  ASSERT_EQ(play("mission.keys"), 0) << log();
  EXPECT_TRUE(korv3test::readFile(bin_ + "/mission.ppm") == first) << "a second run wrote other bytes";
}

TEST_F(MissionKeys, TheCampaignScriptMakesPilotAnnAndLaunchesTheMission) {
  ASSERT_EQ(play("campaign.keys"), 0) << log();
  const std::string out = log();
  EXPECT_NE(out.find("Launch: brief_c11 ok"), std::string::npos) << out;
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
