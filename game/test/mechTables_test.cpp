// Engine ratings and the built-in chassis, weapon and equipment tables.
#include <cmath>

#include "common/fileIo.h"
#include "mech/engineRating.h"
#include "mechFixture.h"

namespace {

// Row 0 is rating 10 and each row adds 5, up to row 78 at 400. So 203 gives (203 - 10) / 5 = 38.6,
// rounded down to row 38, which reads back as 200. Ratings beyond either end take the end row.
TEST(EngineRating, RowsFromRatingsClampAndRoundDown) {
  const struct {
    int rating, row;
  } cases[] = {{5, 0}, {10, 0}, {14, 0}, {203, 38}, {200, 38}, {400, 78}, {1000, 78}, {-50, 0}};
  for (const auto& c : cases) EXPECT_EQ(CEngineRating::RowFromRating(c.rating), c.row) << c.rating;
  CEngineRating e;
  e.xl = 1;
  EXPECT_EQ(e.SetRating(203), 38);
  EXPECT_EQ(e.GetRating(), 200);
  EXPECT_EQ(e.xl, 1);  // setting the rating keeps the flag
}

TEST(EngineRating, StepsStopAtTheEnds) {
  CEngineRating e;
  e.row = 78;
  e.StepUp();
  EXPECT_EQ(e.row, 78);
  e.row = 0;
  e.StepDown();
  EXPECT_EQ(e.row, 0);
  e.StepUp();
  // One step up from row 0 is row 1, rating 10 + 5.
  EXPECT_EQ(e.GetRating(), 15);
}

// The xl flag trades mass for space: at row 38 the mass drops from 8.5 to 4.5, while the slots
// rise from 6 to 10 for tech base 1 and to 12 for tech base 2. The slots do not depend on the row.
TEST(EngineRating, MassSlotsAndSpeed) {
  const struct {
    int row;
    uint8_t xl;
    float mass;
    int clanSlots, sphereSlots;
  } cases[] = {{38, 0, 8.5f, 6, 6}, {38, 1, 4.5f, 10, 12}, {0, 1, 0.5f, 10, 12}, {78, 0, 52.5f, 6, 6}};
  for (const auto& c : cases) {
    CEngineRating e;
    e.row = c.row;
    e.xl = c.xl;
    EXPECT_FLOAT_EQ(e.GetMass(), c.mass) << c.row;
    EXPECT_EQ(e.GetCriticalSlots(1), c.clanSlots);
    EXPECT_EQ(e.GetCriticalSlots(2), c.sphereSlots);
  }
  CEngineRating e;
  // Speed follows rating over tonnage: 200 / 50 = 4, times 16.2 with the second argument 1 and
  // times 10.8 with 0. GetSpeed gives the same value in metres per second, about 18 for 64.8 km/h.
  e.SetRating(200);
  EXPECT_FLOAT_EQ(e.GetSpeedKmh(50, 1), 64.8f);
  EXPECT_FLOAT_EQ(e.GetSpeedKmh(50, 0), 43.2f);
  EXPECT_FLOAT_EQ(e.GetSpeed(50, 1), 64.8f * 0.2778f);
}

// The record is a four byte row followed by the one byte xl flag. Rating 305 lies exactly on row
// 59, so rounding plays no part in the comparison.
TEST(EngineRating, FiveBytesWrittenReadAndWrittenAgainAreIdentical) {
  CEngineRating e;
  e.SetRating(305);
  e.xl = 1;
  plFileHandle f = plFileCreate("engine.bin");
  ASSERT_EQ(e.Write(f), 5);
  plFileClose(f);
  const auto first = korv3test::readBytes("engine.bin");
  ASSERT_EQ(first.size(), 5u);
  f = plFileOpenRead("engine.bin");
  CEngineRating back;
  ASSERT_TRUE(back.Read(f));
  EXPECT_FALSE(back.Read(f));  // nothing left: the value stays
  plFileClose(f);
  EXPECT_EQ(back.row, e.row);
  EXPECT_EQ(back.xl, 1);
  f = plFileCreate("engine2.bin");
  back.Write(f);
  plFileClose(f);
  EXPECT_EQ(korv3test::readBytes("engine2.bin"), first);
}

// A row below the table, one just past its end and the largest integer all read successfully, and
// the row is then brought into 0 to 78. The test leaves open which row is chosen, but GetMass must
// work with it.
TEST(EngineRating, ADamagedRowIsBroughtIntoTheTable) {
  for (int32_t stored : {-7, 79, 0x7FFFFFFF}) {
    plFileHandle f = plFileCreate("engine.bin");
    // The record is written field by field because SetRating clamps and could not produce these
    // rows.
    fileio::writeI32(f, stored);
    fileio::writeU8(f, 0);
    plFileClose(f);
    f = plFileOpenRead("engine.bin");
    CEngineRating e;
    ASSERT_TRUE(e.Read(f));
    plFileClose(f);
    EXPECT_GE(e.row, 0);
    EXPECT_LE(e.row, 78);
    EXPECT_GT(e.GetMass(), 0.0f);
  }
}

// Lookups by name return -1 when nothing matches, and case matters for some tables only. Index 19
// of the chassis and 37 of the weapons are placeholder entries with names of their own, so code
// that walks the tables can meet them.
TEST(MechLib, NamesAndLookups) {
  EXPECT_EQ(CMechLib::FindChassis("RASKEL"), 9);
  EXPECT_EQ(CMechLib::FindChassis("raskel"), 9);
  EXPECT_EQ(CMechLib::FindChassis(nullptr), -1);
  EXPECT_EQ(CMechLib::FindEquipment("AMS"), -1);  // equipment names are case-sensitive
  EXPECT_EQ(CMechLib::FindEquipment("ams"), 0);
  EXPECT_EQ(CMechLib::FindWeapon("lrm20"), 20);
  EXPECT_EQ(CMechLib::FindWeapon(""), -1);
  EXPECT_STREQ(CMechLib::ChassisName(19), "notmech");
  EXPECT_STREQ(CMechLib::WeaponName(37), "noweapon");
  EXPECT_FLOAT_EQ(CMechLib::ChassisTonnage(19), 10.0f);
  EXPECT_EQ(CMechLib::ChassisTechBase(-1), 3);
  EXPECT_EQ(CMechLib::PartFromName("lleg"), 4);
  EXPECT_EQ(CMechLib::PartFromName("Larm"), -1);
  EXPECT_STREQ(CMechLib::PartName(15), "hip");
  EXPECT_STREQ(CMechLib::PartName(16), "none");
  const struct {
    const char* name;
    int tech;
  } techs[] = {{nullptr, 2}, {"clan", 1}, {"sphere", 2}, {"Clan", 3}, {"x", 3}};
  // A missing name counts as sphere, but an unknown one gives 3, and so does "Clan" with a
  // capital.
  for (const auto& t : techs) EXPECT_EQ(CMechLib::TechBaseFromName(t.name), t.tech);
}

// The argument is a chassis index, not a tonnage; the tonnage is looked up from it. The
// placeholder chassis 19 weighs 10 tons and so still gets a valid answer.
TEST(MechLib, InternalStructureByTonnage) {
  EXPECT_EQ(CMechLib::InternalArm(11), 6);  // 35 tons
  EXPECT_EQ(CMechLib::InternalArm(7), 1);   // 10 tons
  EXPECT_EQ(CMechLib::InternalCentreTorso(0), 31);
  EXPECT_EQ(CMechLib::InternalLeg(3), 13);        // 55 tons
  EXPECT_EQ(CMechLib::InternalSideTorso(19), 3);  // no chassis: 10 tons
}

// NextMission advances both numbers in place. After an operation's last mission it moves to
// mission 1 of the next: operation 2 ends with mission 4. It returns true when operation 4 ends,
// and even then the operation has already moved on to 5.
TEST(MechLib, Missions) {
  const struct {
    int op, mission, nextOp, nextMission;
    bool over;
  } cases[] = {{2, 4, 3, 1, false}, {4, 6, 5, 1, true}, {1, 2, 1, 3, false}, {3, 5, 3, 6, false}};
  for (const auto& c : cases) {
    int op = c.op, m = c.mission;
    EXPECT_EQ(CMechLib::NextMission(&op, &m), c.over);
    EXPECT_EQ(op, c.nextOp);
    EXPECT_EQ(m, c.nextMission);
  }
  EXPECT_STREQ(CMechLib::MissionKindName(4), "c4b");
  EXPECT_STREQ(CMechLib::MissionKindName(9), "none");
}

TEST(MechLib, EquipmentRulesByTechBase) {
  EXPECT_EQ(CMechLib::EquipmentSlots(10, 1), 2);
  EXPECT_EQ(CMechLib::EquipmentSlots(10, 2), 3);
  EXPECT_EQ(CMechLib::EquipmentSlots(10, 3), 3);  // anything but clan counts as sphere
  EXPECT_FLOAT_EQ(CMechLib::EquipmentTonnage(12, 1), 2.0f);
  EXPECT_FLOAT_EQ(CMechLib::EquipmentTonnage(15, 1), 0.0f);
  EXPECT_TRUE(CMechLib::EquipmentAvailable(4, 2));
  EXPECT_FALSE(CMechLib::EquipmentAvailable(4, 1));
  EXPECT_FALSE(CMechLib::WeaponAvailable(32, 3));
}

// A weapon without a block for the tech base, without an engine type or with an index outside the
// table weighs zero and raises no error. Callers therefore cannot tell zero from missing data.
TEST_F(MechDataTest, WeaponTonnageComesFromTheWeaponsFile) {
  EXPECT_FLOAT_EQ(CMechLib::WeaponTonnage(2, 2), 12.0f);  // AC10, sphere
  EXPECT_FLOAT_EQ(CMechLib::WeaponTonnage(2, 1), 0.0f);   // no clan block
  EXPECT_EQ(CMechLib::WeaponSlots(20, false, 1), 4);
  EXPECT_EQ(CMechLib::WeaponSlots(20, true, 1), 0);
  // Six rounds to the ton.
  EXPECT_FLOAT_EQ(CMechLib::AmmoTonnagePerRound(20), 1.0f / 6);
  EXPECT_FLOAT_EQ(CMechLib::AmmoTonnagePerRound(11), 0.0f);  // a laser uses none
  EXPECT_FLOAT_EQ(CMechLib::WeaponTonnage(0, 2), 0.0f);      // AC2: no engine type
  EXPECT_FLOAT_EQ(CMechLib::AmmoTonnagePerRound(-1), 0.0f);
}

}  // namespace
