// The mech's targeting: the lead aim point, the part selection with the targeting computer
// and its fall-back to the target's marker, and the torso's aim arcs.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mechBodyFixture.h"
#include "world/sensors.h"

namespace {

// The aim point is where the shot and the moving target arrive together. For the crossing target,
// 100t must equal the distance to (50t, 0, -100), so t is about 1.155 and x about 57.7. A target
// receding at shot speed or faster is not caught, so no point is found. A zero or NaN speed gives
// the target's own position.
TEST(MechLead, AimPointTable) {
  const qVec3 target{0, 0, -100}, from{0, 0, 0};
  struct Case {
    const char* what;
    qVec3 relative;
    float speed;
    bool found;
    qVec3 point;
    float tolerance;
  } cases[] = {
      {"standing target", {0, 0, 0}, 100, true, {0, 0, -100}, 1e-3f},
      {"receding at shot speed", {0, 0, -100}, 100, false, {}, 0},
      {"receding faster", {0, 0, -150}, 100, false, {}, 0},
      {"crossing at half speed", {50, 0, 0}, 100, true, {57.735f, 0, -100}, 2.0f},
      {"a beam", {50, 0, 0}, FLT_MAX, true, {0, 0, -100}, 1e-3f},
      {"a shot that does not move", {50, 0, 0}, 0, true, {0, 0, -100}, 0},
      {"a broken speed", {50, 0, 0}, NAN, true, {0, 0, -100}, 0},
  };
  for (const Case& c : cases) {
    // The start value lies far from every expected point, so a call that reports success without
    // writing the point fails.
    qVec3 out{1e9f, 1e9f, 1e9f};
    const bool found = CMech::LeadAimPoint(target, from, c.relative, c.speed, &out);
    EXPECT_EQ(found, c.found) << c.what;
    // Without a solution only the return value is checked; the point has no meaning then.
    if (!c.found || !found) continue;
    EXPECT_NEAR(out.x, c.point.x, c.tolerance) << c.what;
    EXPECT_NEAR(out.y, c.point.y, c.tolerance) << c.what;
    EXPECT_NEAR(out.z, c.point.z, c.tolerance) << c.what;
  }
}

// A shooter stands 50 units along +z from the target mech, and the sensor contact joins them as
// the shooter's current target.
class MechTargetTest : public bodyfixture::BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    shooter = new CMech(place("shooter", 0, 0, 50), 1);
    MakeMech(0, 0, 0);
    // The contact refers to both mechs, so it is made after them.
    contact = std::make_unique<SensorContact>(shooter, mech);
    shooter->currentTarget = contact.get();
    tc = CMechLib::FindEquipment("tc");
    // Tests use this index directly on equipmentCounts, so a failed lookup of -1 has to stop here.
    ASSERT_GE(tc, 0);
  }
  void TearDown() override {
    // The shooter holds only a plain pointer to the contact, so it is cleared before the contact
    // is freed. The contact in turn goes before the base class tears down the mechs it refers to.
    shooter->currentTarget = nullptr;
    contact.reset();
    BodyTest::TearDown();
  }
  CMech* shooter = nullptr;
  std::unique_ptr<SensorContact> contact;
  int tc = -1;
};

// The steps build on each other, because a second call with the same part switches the selection
// off. Each expectation therefore depends on the selection left by the call before.
TEST_F(MechTargetTest, PartSelection) {
  shooter->TargetPart(PART_HEAD);
  EXPECT_EQ(shooter->GetTargetedPart(), -1) << "without the targeting computer every part command clears";
  shooter->equipmentCounts[tc] = 1;
  shooter->TargetPart(PART_HEAD);
  EXPECT_EQ(shooter->GetTargetedPart(), PART_HEAD);
  qVec3 head{};
  gwNodeGetWorldPosition(mech->head->GetNode(), &head);
  EXPECT_NEAR(shooter->targetPoint.y, head.y, 1e-4f);
  shooter->TargetPart(PART_HEAD);
  EXPECT_EQ(shooter->GetTargetedPart(), -1) << "the same part twice clears";
  shooter->TargetPart(PART_LARM);
  EXPECT_EQ(shooter->GetTargetedPart(), PART_LARM);
  // The arm is destroyed after it was chosen, so the selection is stale until RefreshTargetPoint
  // notices. That call then returns false, clears the part and moves the aim point to the target's
  // marker.
  mech->arms[0]->destroyed = 1;
  EXPECT_FALSE(shooter->RefreshTargetPoint());
  EXPECT_EQ(shooter->GetTargetedPart(), -1) << "a destroyed part falls back to the marker";
  const qVec3* marker = mech->GetTargetWorldPosition();
  ASSERT_NE(marker, nullptr);
  EXPECT_FLOAT_EQ(shooter->targetPoint.x, marker->x);
  EXPECT_FLOAT_EQ(shooter->targetPoint.z, marker->z);
  shooter->TargetPart(PART_LARM);
  EXPECT_EQ(shooter->GetTargetedPart(), -1) << "a destroyed part cannot be chosen";
}

// Commands 91 and 92 aim at the target torso's left and right sides (parts 7 and 8, which
// are the torso): the point lies three quarters of the torso's half width off its centre.
TEST_F(MechTargetTest, TheSideTorsosAreTargetedByCommands91And92) {
  shooter->equipmentCounts[tc] = 1;
  // Three quarters of 2.0 gives the offset of 1.5 expected below, negative for the left side. Both
  // side parts return the same torso object, so only the part number tells them apart.
  mech->torso->halfWidth = 2.0f;
  EXPECT_EQ(mech->GetPart(PART_LTORSO), mech->torso);
  EXPECT_EQ(mech->GetPart(PART_RTORSO), mech->torso);
  EXPECT_EQ(mech->GetPart(16), nullptr);
  qVec3 centre{};
  gwNodeGetWorldPosition(mech->torso->GetNode(), &centre);
  struct Case {
    int command, part;
    float dx;
  } cases[] = {{91, PART_LTORSO, -1.5f}, {92, PART_RTORSO, 1.5f}};
  for (const Case& c : cases) {
    // The second command names a different part, so it replaces the first selection instead of
    // switching it off.
    shooter->OnCommand(c.command);
    EXPECT_EQ(shooter->GetTargetedPart(), c.part) << c.command;
    EXPECT_NEAR(shooter->targetPoint.x - centre.x, c.dx, 1e-4f) << c.command;
    EXPECT_NEAR(shooter->targetPoint.y, centre.y, 1e-4f) << c.command;
  }
}

// Angles are in radians and straight ahead is -z. The aside direction is a quarter turn, about
// 1.57, well past the twist limit of 0.5. Both directions are level, so the pitch limits do not
// come into play.
TEST_F(MechTargetTest, AimArcsClampToTheTorsoLimits) {
  mech->torso->twistLimit = 0.5f;
  mech->torso->lowestPitch = -0.2f;
  mech->torso->highestPitch = 0.2f;
  const qVec3 ahead{0, 0, -1}, aside{1, 0, 0};
  EXPECT_TRUE(mech->TestAimArcLocal(&ahead));
  EXPECT_FALSE(mech->TestAimArcLocal(&aside));
  qVec3 out{};
  EXPECT_TRUE(mech->ClampAimArcLocal(&ahead, &out));
  EXPECT_FLOAT_EQ(out.z, -1.0f);
  // False means the direction had to be clamped, yet the output is still written: the direction
  // turned to the limit, about (0.479, 0, -0.878).
  EXPECT_FALSE(mech->ClampAimArcLocal(&aside, &out));
  EXPECT_NEAR(out.x, std::sin(0.5f), 1e-5f);
  EXPECT_NEAR(out.z, -std::cos(0.5f), 1e-5f);
}

}  // namespace
