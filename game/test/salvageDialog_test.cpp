// The salvage screen over the sample SALVAGEDIALOG with a campaign pilot of one field base:
// the tons and allowance labels, the carried-chassis icons, and clicks on the two lists.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "mech/mechSalvage.h"
#include "pilotDialogFixture.h"
#include "shell/salvageScreen.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

class SalvageDialogTest : public PilotDialogTest {
 protected:
  void SetUp() override {
    SetUpPilot("dlgSalvage.qrd", "salvagehome", "Salvor");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pilot->SelectCampaign(0));
    SetCurrentPilot(pilot);
    game = pilot->GetCampaignRecord();
    ASSERT_NE(game, nullptr);
    game->fieldBaseAllowance = 1;
    game->inventory.Clear();
    game->missionSalvage.Clear();
    game->inventory.AddChassis(3);
    game->inventory.AddEquipment(1, 3, 100);  // 50 tons of armour
    game->missionSalvage.AddChassis(5);
    game->missionSalvage.AddChassis(2);
  }
  static std::string label(CQTwoDButton& b, int n) {
    return n <= static_cast<int>(b.normalLabels.size()) ? b.normalLabels[size_t(n - 1)]->GetLastText() : "?";
  }
  CCampaignRecord* game = nullptr;
};

TEST_F(SalvageDialogTest, TheScreenShowsTheAllowanceAndMovesChassisWithinIt) {
  CSalvageDialog d(nullptr);
  ASSERT_TRUE(d.loaded);
  const std::string tons = qLocGetString(580);
  EXPECT_EQ(label(d.text, 4), "50.0 " + tons);
  EXPECT_EQ(label(d.text, 5), "300.0 " + tons);
  char one[64] = {};
  qLocFormat(one, sizeof one, 356, 1);
  EXPECT_EQ(label(d.text, 6), one);
  // One carried chassis, one empty place (two per field base), the rest hidden.
  EXPECT_EQ(d.carried[0].chassis, 3);
  EXPECT_FALSE(d.carried[1].IsHidden());
  EXPECT_EQ(d.carried[1].chassis, int(CMechSlotIcon::kNone));
  for (int i = 2; i < 6; ++i) EXPECT_TRUE(d.carried[i].IsHidden()) << i;
  EXPECT_EQ(d.missionList.ItemCount(), 3) << "heading and two chassis";

  d.OnCommand(12, 0, 0);  // the heading row moves nothing
  EXPECT_EQ(game->inventory.CountChassis(), 1);
  d.OnCommand(12, 0, 1);
  EXPECT_EQ(game->inventory.CountChassis(), 2);
  EXPECT_EQ(game->missionSalvage.CountChassis(), 1);
  EXPECT_EQ(d.carried[1].chassis, 5);
  d.OnCommand(12, 0, 1);  // a third chassis is refused
  EXPECT_EQ(game->inventory.CountChassis(), 2);
  EXPECT_EQ(game->missionSalvage.CountChassis(), 1);

  // Returning the armour (100 half tons, h = 50) moves 20 half tons: 10 tons.
  int armourRow = -1;
  for (int r = 1; r < d.pilotList.ItemCount(); ++r)
    if (d.pilotList.ItemOfRow(r) && d.pilotList.ItemOfRow(r)->GetKind() == SALVAGE_EQUIPMENT) armourRow = r;
  ASSERT_GT(armourRow, 0);
  d.OnCommand(11, 0, armourRow);
  EXPECT_EQ(label(d.text, 4), "40.0 " + tons);
}

}  // namespace
