// The salvage screen's moves: units per click both ways, the tonnage and chassis allowance,
// and the tons labels.
#include <gtest/gtest.h>

#include "mech/mechSalvage.h"
#include "mechFixture.h"
#include "sampleChassis.h"
#include "shell/salvageScreen.h"

namespace {

class SalvageScreenTest : public MechDataTest {};

TEST_F(SalvageScreenTest, OneFieldBaseCarriesTwoChassisAndTakesAgainAfterAReturn) {
  CSalvageInventory mission, pilot;
  for (int k = 0; k < 3; ++k) mission.AddChassis(kThrenn + k);
  // Index 0 is read afresh for each take, because a chassis that is taken leaves the mission list:
  // three become two, then one.
  EXPECT_TRUE(SalvageTakeItem(mission.Items()[0], mission, pilot, 1));
  EXPECT_TRUE(SalvageTakeItem(mission.Items()[0], mission, pilot, 1));
  ASSERT_EQ(pilot.CountChassis(), 2);
  EXPECT_FALSE(SalvageTakeItem(mission.Items()[0], mission, pilot, 1)) << "a third chassis";
  EXPECT_EQ(pilot.CountChassis(), 2);
  // A refused take must leave both sides as they were, here two carried and one left behind.
  EXPECT_EQ(mission.CountChassis(), 1);
  EXPECT_TRUE(SalvageReturnItem(pilot.Items()[0], pilot, mission));
  EXPECT_EQ(pilot.CountChassis(), 1);
  EXPECT_TRUE(SalvageTakeItem(mission.Items()[0], mission, pilot, 1)) << "room again after a return";
  EXPECT_EQ(pilot.CountChassis(), 2);

  // Without a field base nothing can be taken, everything returned.
  CSalvageInventory none;
  // The mission list still holds one chassis (1 + 1 returned - 1 taken), so index 0 is valid and
  // the refusal comes from the allowance of 0.
  EXPECT_FALSE(SalvageTakeItem(mission.Items()[0], mission, none, 0));
  EXPECT_TRUE(none.Items().empty());
}

TEST_F(SalvageScreenTest, ArmourMovesByTheFreeTonsAndByItsAmount) {
  // 292.5 of 300 tons used: 7.5 free take 14 half tons at most.
  CSalvageInventory mission, pilot;
  pilot.AddEquipment(1, 3, 585);
  mission.AddEquipment(1, 3, 100);
  ASSERT_FLOAT_EQ(SalvageInventoryTonnage(pilot), 292.5f);
  EXPECT_EQ(SalvageTakeUnits(*mission.Items()[0], 7.5f), 14);
  EXPECT_TRUE(SalvageTakeItem(mission.Items()[0], mission, pilot, 1));
  // The units join the pilot's existing armour entry: 585 + 14 = 599, and 100 - 14 = 86 stay
  // behind.
  EXPECT_EQ(pilot.Items()[0]->count, 599);
  EXPECT_EQ(mission.Items()[0]->count, 86);
  EXPECT_FALSE(SalvageTakeItem(mission.Items()[0], mission, pilot, 1)) << "half a ton free takes nothing";

  // The return step grows with the amount: 39/40, 399/400 and 999/1000 sit on both sides of a
  // change, and a single unit moves alone.
  const struct {
    int count, units;
  } returns[] = {{60, 10}, {1000, 100}, {1, 1}, {39, 2}, {40, 10}, {399, 20}, {400, 40}, {999, 40}};
  for (const auto& r : returns) {
    CSalvageInventory inv;
    inv.AddEquipment(1, 3, r.count);
    EXPECT_EQ(SalvageReturnUnits(*inv.Items()[0]), r.units) << r.count;
  }
  // The move itself must use the same step as the table: 60 gives up 10 and keeps 50.
  CSalvageInventory back, home;
  back.AddEquipment(1, 3, 60);
  EXPECT_TRUE(SalvageReturnItem(back.Items()[0], back, home));
  EXPECT_EQ(back.Items()[0]->count, 50);
  EXPECT_EQ(home.Items()[0]->count, 10);
}

TEST_F(SalvageScreenTest, TheTonsLabelsKeepOneDecimal) {
  EXPECT_EQ(SalvageTonsText(123.5f, "t"), "123.5 t");
  EXPECT_EQ(SalvageTonsText(123.0f, "t"), "123.0 t");
  EXPECT_EQ(SalvageTonsText(0.0f, "t"), "0.0 t");
}

}  // namespace
