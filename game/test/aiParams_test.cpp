// Pilot parameters: the built-in defaults, unit conversion, copies of the condition list, and
// the conditional valve settings evaluated on a vehicle.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aiParams.h"
#include "ai/aiRegion.h"
#include "aiFixture.h"
#include "world/valves.h"

namespace {

// A rectangle in x and z as a region of four half-planes, clockwise seen from above.
class RectRegion : public CNamedRegion {
 public:
  RectRegion(const char* name, float minX, float minZ, float maxX, float maxZ) : CNamedRegion(name, 10000, 4) {
    // The corners run around the rectangle from (minX, maxZ). Each side is built from a corner and
    // the next one, so their order matters.
    const qVec3 c[4] = {{minX, 0, maxZ}, {maxX, 0, maxZ}, {maxX, 0, minZ}, {minX, 0, minZ}};
    ResetHalfPlanes(4);
    // The modulo closes the outline: side 3 runs from corner 3 back to corner 0.
    for (int i = 0; i < 4; ++i) SetHalfPlane(i, new CRegionHalfPlane(&c[i], &c[(i + 1) % 4]));
  }
};

using korv3test::AiTest;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;

TEST(AiParams, DefaultsAndReset) {
  CAiPilotParams p;
  EXPECT_EQ(p.block.flags, 0xC1u);
  EXPECT_EQ(p.block.lancemate, 2u);
  EXPECT_EQ(p.block.activationRange, 250000.0f);
  EXPECT_EQ(p.block.alertDistance, 900.0f);
  EXPECT_EQ(p.block.defaultChassis, -1);
  // A new record has team code 0, but Reset gives 2, so a reset record does not equal a new one.
  EXPECT_EQ(p.block.teamCode, 0);
  p.pilotName = "Ash";
  // AddForValve also makes the valve in the global registry, which outlives this record; hence the
  // clearing at the end.
  p.EnsureConditions()->AddForValve("v1");
  p.block.fireTime = 9;
  p.Reset();
  EXPECT_EQ(p.block.teamCode, 2);
  EXPECT_EQ(p.block.fireTime, 2.0f);
  // Reset drops the list itself and does not just empty it.
  EXPECT_EQ(p.conditions, nullptr);
  EXPECT_TRUE(p.pilotName.empty());
  ValveClearAll();
}

TEST(AiParams, EditUnitsAndBack) {
  CAiPilotParams p;
  p.block.initialYaw = 1.25f;
  p.block.leaveNetRange = 1234.5f;
  CAiParamCondition c;
  c.sightDistance = 400;
  p.EnsureConditions()->Add(c);
  // Copied before the conversion, with its own condition list, so it keeps the runtime values to
  // compare with after the round trip.
  const CAiPilotParams runtime(p);
  p.ToEditUnits();
  // Runtime distances are squares and edit units are plain lengths: 250000 becomes 500, 900
  // becomes 30, and the condition's 400 becomes 20. The yaw goes from radians to degrees.
  EXPECT_FLOAT_EQ(p.block.activationRange, 500.0f);
  EXPECT_FLOAT_EQ(p.block.alertDistance, 30.0f);
  EXPECT_FLOAT_EQ(p.block.initialYaw, 1.25f * 180.0f / 3.14159265f);
  EXPECT_FLOAT_EQ(p.conditions->items[0].sightDistance, 20.0f);
  EXPECT_FLOAT_EQ(p.conditions->items[0].targetDistance, 60.0f);
  // Roots and squares in float do not return the exact value, so the bound below is relative: it
  // allows 0.25 at 250000 but about a millionth at 1.25.
  p.ToRuntimeUnits();
  for (auto [a, b] : {std::pair{p.block.activationRange, runtime.block.activationRange},
                      {p.block.leaveNetRange, runtime.block.leaveNetRange},
                      {p.block.returnRange, runtime.block.returnRange},
                      {p.block.alertDistance, runtime.block.alertDistance},
                      {p.block.initialYaw, runtime.block.initialYaw},
                      {p.conditions->items[0].targetDistance, runtime.conditions->items[0].targetDistance}})
    EXPECT_NEAR(a, b, std::fabs(b) * 1e-6f);
}

TEST(AiParams, CopiesKeepTheConditionsInOrder) {
  CAiPilotParams a;
  CAiParamConditionList* list = a.EnsureConditions();
  for (const char* name : {"first", "second", "third"}) list->AddForValve(name);
  list->items[1].heatThreshold = 0.5f;
  a.soundTag = "fox";
  CAiPilotParams b;
  b.Assign(a);
  ASSERT_NE(b.conditions, nullptr);
  // The copy must own a separate list, or the swap and the clearing below would change both
  // records.
  EXPECT_NE(b.conditions, a.conditions);
  EXPECT_TRUE(b.conditions->Equals(*a.conditions));
  EXPECT_STREQ(b.soundTag.c_str(), "fox");
  EXPECT_EQ(b.conditions->FindByValveName("second")->heatThreshold, 0.5f);
  EXPECT_EQ(b.conditions->FindByValveName("fourth"), nullptr);
  // The same three conditions in another order are not equal.
  std::swap(b.conditions->items[0], b.conditions->items[2]);
  EXPECT_FALSE(b.conditions->Equals(*a.conditions));
  // Only the items go; the list object stays, so the copy below starts from a list that exists but
  // is empty.
  a.conditions->items.clear();
  CAiPilotParams c(a);  // an empty list gives none
  EXPECT_EQ(c.conditions, nullptr);
  ValveClearAll();
}

class ConditionTest : public AiTest {
 protected:
  void TearDown() override {
    // Valves are global and found by name, so one left over would bring its old value into the
    // next test that uses the name.
    ValveClearAll();
    AiTest::TearDown();
  }
};

TEST_F(ConditionTest, EachTestFiresOnlyPastItsThreshold) {
  RectRegion region("reg_inside_yard", 900, -4000, 1100, 0);
  struct Case {
    const char* what;
    uint8_t flags, regionFlags;
    float enemyDistance;  // 0: no enemy
    bool wall, hit, insideRegion;
    float heat, health, ammo;
    int expected;
  };
  // Each pair of rows brackets a default threshold: heat between 0.7 and 0.8, health between 0.1
  // and 0.2, ammo between 0.25 and 0.3. The default target distance is 60, so an enemy at 50 fires
  // and one at 70 does not.
  const Case cases[] = {
      {"hit", AIC_FIRED_ON, 0, 0, false, true, true, 0, 1, 1, 1},
      {"not hit", AIC_FIRED_ON, 0, 0, false, false, true, 0, 1, 1, 0},
      {"hot", AIC_HEAT, 0, 0, false, false, true, 0.8f, 1, 1, 1},
      {"warm", AIC_HEAT, 0, 0, false, false, true, 0.7f, 1, 1, 0},
      {"hurt", AIC_HEALTH, 0, 0, false, false, true, 0, 0.1f, 1, 1},
      {"healthy", AIC_HEALTH, 0, 0, false, false, true, 0, 0.2f, 1, 0},
      {"dry", AIC_AMMO, 0, 0, false, false, true, 0, 1, 0.25f, 1},
      {"stocked", AIC_AMMO, 0, 0, false, false, true, 0, 1, 0.3f, 0},
      {"enemy near", AIC_TARGET_DISTANCE, 0, 50, false, false, true, 0, 1, 1, 1},
      {"enemy far", AIC_TARGET_DISTANCE, 0, 70, false, false, true, 0, 1, 1, 0},
      {"no enemy", AIC_TARGET_DISTANCE, 0, 0, false, false, true, 0, 1, 1, 0},
      {"enemy in sight", AIC_SIGHT, 0, 150, false, false, true, 0, 1, 1, 1},
      {"enemy past a wall", AIC_SIGHT, 0, 150, true, false, true, 0, 1, 1, 0},
      {"enters, inside", 0, AIC_REGION_ENTERS, 0, false, false, true, 0, 1, 1, 1},
      {"enters, outside", 0, AIC_REGION_ENTERS, 0, false, false, false, 0, 1, 1, 0},
      {"exits, outside", 0, AIC_REGION_EXITS, 0, false, false, false, 0, 1, 1, 1},
      {"exits, inside", 0, AIC_REGION_EXITS, 0, false, false, true, 0, 1, 1, 0},
      {"both", 0, AIC_REGION_ENTERS | AIC_REGION_EXITS, 0, false, false, false, 0, 1, 1, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    RecordingPilot pilot;
    // Each case on a row of its own, so that no wall stands between the others.
    const float x = c.insideRegion ? 1000.0f : 1500.0f, z = -300.0f - 150.0f * n;
    // Counts up only after z was computed, so row and name agree: ai0 stands at z = -300 and the
    // last, ai17, at -2850, still within the region's z range. The unique name also gives each
    // case a new valve.
    std::string name = "ai" + std::to_string(n++);
    DrivingVehicle* v = drive(&pilot, x, z, 0, name.c_str());
    v->heat = c.heat;
    v->health = c.health;
    pilot.ammo = c.ammo;
    pilot.hitRecently = c.hit;
    // Halfway to the enemy: for 150 from x = 1000, the wall stands at 1075.
    if (c.wall) wall(x + c.enemyDistance / 2, z, 50);
    if (c.enemyDistance > 0) {
      auto* enemy = make<korv3test::FakeVehicle>(("e" + name).c_str(), x + c.enemyDistance, z, 1);
      // Contacts are placed by hand, as the test runs no sensor update before the conditions are
      // evaluated.
      v->contacts.push_back(new SensorContact(v, enemy));
    }
    CAiParamCondition cond;
    // With AIC_VALUE a condition that fires sets its valve to 1, so a valve still at 0 means that
    // no test fired.
    cond.flags = static_cast<uint8_t>(c.flags | AIC_VALUE);
    cond.regionFlags = c.regionFlags;
    // Squared like the other runtime distances: a sight range of 200, which an enemy at 150 is
    // within.
    cond.sightDistance = 200 * 200;
    cond.region = &region;
    cond.valve = ValveFindOrCreate(name.c_str());
    pilot.EnsureConditions()->Add(cond);
    pilot.UpdateConditions();
    EXPECT_EQ(cond.valve->GetValue(), c.expected) << c.what;
    v->ClearContacts();
  }
}

TEST_F(ConditionTest, AValveThatHoldsTheValueAlreadyIsNotTested) {
  RecordingPilot pilot;
  DrivingVehicle* v = drive(&pilot, 1000, -1000);
  // Low enough for the health test to fire whenever it is run.
  v->health = 0.05f;
  for (int value : {1, 0}) {
    CAiParamCondition cond;
    cond.flags = static_cast<uint8_t>(AIC_TARGET_DISTANCE | AIC_HEALTH | (value ? AIC_VALUE : 0));
    cond.valve = ValveFindOrCreate("gate");
    cond.valve->SetValue(value);
    NearestEnemyCache nearest;
    cond.Evaluate(&pilot, v, &nearest);
    // The valve already holds the wanted value, so Evaluate returns before the enemy search that
    // the target distance test would need.
    EXPECT_FALSE(nearest.looked);
    EXPECT_EQ(cond.valve->GetValue(), value);
    cond.valve->SetValue(1 - value);  // now it differs: the health test closes or opens it
    // No contact was added, so the target distance test cannot fire. The health test alone moves
    // the valve, which shows that one firing test is enough.
    cond.Evaluate(&pilot, v, &nearest);
    EXPECT_EQ(cond.valve->GetValue(), value);
  }
}

TEST(AiParams, SwitchesOfTheNodeOrders) {
  RecordingPilot pilot;
  struct Case {
    PilotCallback fn;
    int32_t AiParamBlock::*field;
    int32_t value;
  };
  // The pilot is not reset between rows. Each On row follows its Off row and so starts from 0, and
  // PilotDisable starts from the 1 that PilotEnable wrote.
  const Case cases[] = {
      {PilotScanOnAimOff, &AiParamBlock::scanOnAim, 0},   {PilotScanOnAimOn, &AiParamBlock::scanOnAim, 1},
      {PilotScanOnHitOff, &AiParamBlock::scanOnHit, 0},   {PilotScanOnHitOn, &AiParamBlock::scanOnHit, 1},
      {PilotScanOnTimeOff, &AiParamBlock::scanOnTime, 0}, {PilotScanOnTimeOn, &AiParamBlock::scanOnTime, 1},
      {PilotEnable, &AiParamBlock::enabled, 1},           {PilotDisable, &AiParamBlock::enabled, 0},
  };
  for (const Case& c : cases) {
    // A value other than FLT_MAX, so that the check below sees the write. Both enabling and
    // disabling put FLT_MAX here.
    pilot.reEnableTime = 5;
    c.fn(&pilot);
    EXPECT_EQ(pilot.block.*c.field, c.value);
    if (c.field == &AiParamBlock::enabled) {
      EXPECT_EQ(pilot.reEnableTime, FLT_MAX);
    }
  }
}

TEST(AiParams, RegionsOfTheCockpitByPrefix) {
  // The last name is one letter short of the inside prefix and must not match, although it is
  // added last.
  RectRegion in1("reg_inside_a", 0, 0, 1, 1), in2("reg_inside_b", 0, 0, 1, 1), out("reg_outside_c", 0, 0, 1, 1),
      other("reg_insid", 0, 0, 1, 1);
  CAiParamConditionList list;
  for (CNamedRegion* r : {&in1, &out, &in2, &other}) {
    CAiParamCondition c;
    c.region = r;
    list.Add(c);
  }
  // The last match wins: in1 and in2 both carry the inside prefix, and in2 was added later.
  // Passing true asks for the outside prefix instead.
  EXPECT_EQ(list.FindRegionWithPrefix(false), &in2);
  EXPECT_EQ(list.FindRegionWithPrefix(true), &out);
}

}  // namespace
