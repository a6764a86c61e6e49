// The campaign the installed data holds: its missions are those whose world settings name them,
// an operation ends with its world's last mission, and the campaign with the last one the data
// holds (or the table's last, without any campaign data).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pilot/campaignMissions.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

// A run tree of its own: the program's folder "bin" and the worlds' settings under "data",
// each world given as its kind and the text of its world.qrd.
class CampaignMissionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = fs::current_path();
    root_ = top_ / "campaignTree";
    fs::remove_all(root_);
    fs::create_directories(root_ / "bin");
    fs::current_path(root_ / "bin");
  }
  void TearDown() override {
    fs::current_path(top_);
    fs::remove_all(root_);
  }
  void World(const std::string& kind, const std::string& settings) {
    korv3test::writeFile((root_ / "data" / kind / "qrdr" / "world.qrd").string(), settings);
  }

  fs::path top_, root_;
};

struct Step {
  int op, mission;
  bool over;
  int nextOp, nextMission;
};

void expectSteps(const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE("operation " + std::to_string(s.op) + ", mission " + std::to_string(s.mission));
    int op = s.op, m = s.mission;
    EXPECT_EQ(CampaignNextMission(&op, &m), s.over);
    EXPECT_EQ(CampaignIsLastMission(s.op, s.mission), s.over);
    if (!s.over) {
      EXPECT_EQ(op, s.nextOp);
      EXPECT_EQ(m, s.nextMission);
    }
  }
}

const char* const kFourMissions =
    "; the settings\nm1 ( ambient_temperature 12 )\nm2 ( )\nm3 ( )\nm4 ( jet_ceiling 160 )\nia1 ( )\n";

TEST_F(CampaignMissionsTest, WithoutCampaignDataTheTableHoldsFourOperations) {
  EXPECT_FALSE(CampaignMissionInData(1, 1));
  expectSteps({{1, 4, false, 2, 1}, {2, 4, false, 3, 1}, {3, 6, false, 4, 1}, {4, 6, true, 0, 0}});
}

TEST_F(CampaignMissionsTest, OneWorldOfFourMissionsEndsWithItsFourth) {
  World("c1", kFourMissions);
  EXPECT_TRUE(CampaignMissionInData(1, 4));
  EXPECT_FALSE(CampaignMissionInData(1, 5));
  EXPECT_FALSE(CampaignMissionInData(2, 1)) << "no world c2";
  EXPECT_FALSE(CampaignMissionInData(1, 0));
  EXPECT_FALSE(CampaignMissionInData(5, 1));
  expectSteps({{1, 1, false, 1, 2}, {1, 3, false, 1, 4}, {1, 4, true, 0, 0}});
}

TEST_F(CampaignMissionsTest, TheCampaignRunsOnIntoTheNextWorldAsFarAsItsMissionsGo) {
  World("c1", kFourMissions);
  World("c2", "m1 ( )\nm2 ( )\n");
  expectSteps({{1, 4, false, 2, 1}, {2, 1, false, 2, 2}, {2, 2, true, 0, 0}});
}

TEST_F(CampaignMissionsTest, AnOperationEndsWithTheLastMissionItsWorldHolds) {
  World("c1", "m1 ( )\nm2 ( )\n");
  expectSteps({{1, 1, false, 1, 2}, {1, 2, true, 0, 0}});
  World("c2", "m1 ( )\n");
  expectSteps({{1, 2, false, 2, 1}, {2, 1, true, 0, 0}});
}

TEST_F(CampaignMissionsTest, TheFourthOperationsLastMissionsAreAWorldOfTheirOwn) {
  World("c1", kFourMissions);
  World("c2", kFourMissions);
  World("c3", "m1 ( )\nm2 ( )\nm3 ( )\nm4 ( )\nm5 ( )\nm6 ( )\n");
  World("c4", "m1 ( )\nm2 ( )\nm3 ( )\nm4 ( )\n");  // m4 is c4b's, not this world's
  expectSteps({{3, 6, false, 4, 1}, {4, 3, true, 0, 0}});
  World("c4b", "m4 ( )\nm5 ( )\nm6 ( )\n");
  expectSteps({{4, 3, false, 4, 4}, {4, 5, false, 4, 6}, {4, 6, true, 0, 0}});
}

TEST_F(CampaignMissionsTest, ADamagedOrEmptySettingsFileHoldsNoMission) {
  World("c1", kFourMissions);
  World("c2", "m1 ( fog ( range ( 250 900 ) \n");
  EXPECT_FALSE(CampaignMissionInData(2, 1));
  World("c2", "");
  EXPECT_FALSE(CampaignMissionInData(2, 1));
  expectSteps({{1, 4, true, 0, 0}});
}

}  // namespace
