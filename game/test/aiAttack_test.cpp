// The attack behaviour's target choice (scores, rejections, the search radius, the
// friendly-fire skip) and its line-of-fire test; the zig-zag pattern's throttle.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aiAttack.h"
#include "aiFixture.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qRandom.h"
#include "world/aiOrderNets.h"
#include "world/sensors.h"

namespace {

using korv3test::AiTest;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;

// Fixture with a lone shooter whose contacts are added by hand, so a test decides what is seen and
// in what order. It owns each contact it makes; v->contacts only borrows them.
class AttackTest : public AiTest {
 protected:
  // The shooter at the origin facing -z, its contacts added nearest first by the caller.
  void SetUp() override {
    AiTest::SetUp();
    pilot = std::make_unique<RecordingPilot>();
    pilot->block.acquisitionRange = 200;
    v = drive(pilot.get(), 0, 0);
  }
  void TearDown() override {
    // Emptied before the contacts are deleted, so the vehicle holds no dangling pointers while the
    // base class tears down.
    v->contacts.clear();
    for (SensorContact* c : owned) delete c;
    pilot.reset();
    AiTest::TearDown();
  }
  // Appends to the end of the list, so the order of calls is the order of contacts. The entry in
  // owned still gets the contact deleted after a test clears v->contacts.
  SensorContact* sense(DrivingVehicle* other) {
    auto* c = new SensorContact(v, other);
    c->flags |= 1;
    v->contacts.push_back(c);
    owned.push_back(c);
    return c;
  }
  // Team 1 is an enemy of the shooter, team 2 an ally.
  DrivingVehicle* at(float x, float z, float y = 0, uint32_t team = 1) {
    auto* e = make<DrivingVehicle>("e", x, z, team);
    if (y != 0) {
      gwObject3DSetTranslate(e->GetNode(), x, y, z);
      e->Update();
    }
    return e;
  }
  std::unique_ptr<RecordingPilot> pilot;
  DrivingVehicle* v = nullptr;
  std::vector<SensorContact*> owned;
};

TEST_F(AttackTest, LineOfFireConeNarrowsFromThirtyToTwoHundredUnits) {
  struct Case {
    const char* name;
    float bx, bz;  // the other contact; the target is straight ahead at 400
    bool clear;
  } cases[] = {
      {"straight between at 30", 0, -30, false},
      {"at 30 just outside 18.4 degrees", -30 * std::sin(0.33f), -30 * std::cos(0.33f), true},
      {"at 30 just inside", -30 * std::sin(0.31f), -30 * std::cos(0.31f), false},
      {"at 200 within 2.86 degrees", -200 * std::sin(0.048f), -200 * std::cos(0.048f), false},
      {"at 200 beyond 2.86 degrees", -200 * std::sin(0.052f), -200 * std::cos(0.052f), true},
  };
  for (const Case& c : cases) {
    v->contacts.clear();
    // The blocker goes in before the target, because the walk over the contacts stops at the
    // target.
    SensorContact* b = sense(at(c.bx, c.bz));
    SensorContact* t = sense(at(0, -400));
    EXPECT_EQ(AttackLineOfFireClear(v, t), c.clear) << c.name;
    (void)b;
  }
  // Behind the target: the walk ends at the target.
  v->contacts.clear();
  SensorContact* t = sense(at(0, -100));
  sense(at(0, -150));
  EXPECT_TRUE(AttackLineOfFireClear(v, t));
}

TEST_F(AttackTest, SearchRadiusFollowsTheChoiceAndWidensWithoutOne) {
  AttackSearch search;
  search.searchRadius = 1000;
  sense(at(0, -60));
  TargetCandidate choice;
  // With a contact at 60 the radius halves twice, 1000 to 500 to 250, then stops at 188 instead of
  // going on to 125. The repeated last value shows that it has settled.
  for (float expected : {500.0f, 250.0f, 188.0f, 188.0f}) {
    ASSERT_TRUE(AttackChooseTarget(pilot.get(), v, &search, &choice));
    EXPECT_FLOAT_EQ(search.searchRadius, expected);
    EXPECT_FLOAT_EQ(v->effectiveRange, expected);
  }
  EXPECT_EQ(v->currentTarget, choice.contact);
  v->contacts.clear();
  // Without contacts the radius doubles instead, 60 to 120, as long as the result stays within the
  // acquisition range of 200 from SetUp.
  search.searchRadius = 60;
  EXPECT_FALSE(AttackChooseTarget(pilot.get(), v, &search, &choice));
  EXPECT_FLOAT_EQ(search.searchRadius, 120);
  EXPECT_FALSE(AttackChooseTarget(pilot.get(), v, &search, &choice));
  EXPECT_FLOAT_EQ(search.searchRadius, 120);  // 240 would pass the acquisition range
}

TEST_F(AttackTest, ScoresRejectSteepAlliedAndFarContactsAndStayOrdered) {
  struct Case {
    const char* name;
    float x, z, y;
    uint32_t team;
    float heat;
    bool taken;
  } cases[] = {
      {"ahead", 0, -50, 0, 1, 0, true},
      {"exactly 30 degrees up", 0, -50, 50 * std::tan(0.5235988f) * 1.0001f, 1, 0, false},
      {"ally", 0, -50, 0, 2, 0, false},
      {"beyond acquisition", 0, -250, 0, 1, 0, false},
      {"nearer than 1", 0, -0.5f, 0, 1, 0, false},
      {"overheated", 0, -50, 0, 1, 3.0f, true},
  };
  for (const Case& c : cases) {
    DrivingVehicle* e = at(c.x, c.z, c.y, c.team);
    e->heat = c.heat;
    // Scored directly without entering v->contacts, so list order plays no part; owned is there to
    // free it.
    auto* k = new SensorContact(v, e);
    owned.push_back(k);
    TargetCandidate t;
    bool end = false;
    const bool taken = AttackScoreContact(pilot.get(), v, k, &t, &end);
    EXPECT_EQ(taken, c.taken) << c.name;
    if (taken) {
      EXPECT_TRUE(std::isfinite(t.score)) << c.name;
      EXPECT_GE(t.score, 0) << c.name;
    }
  }
  // Near contacts score from 100 whatever their distance; farther ones by distance.
  TargetCandidate a, b, far;
  bool end = false;
  auto* ka = new SensorContact(v, at(0, -20));
  auto* kb = new SensorContact(v, at(0, -35));
  auto* kf = new SensorContact(v, at(0, -100));
  // Handed over before the assertions, since a failed ASSERT returns from the test and would leak
  // them.
  owned.insert(owned.end(), {ka, kb, kf});
  ASSERT_TRUE(AttackScoreContact(pilot.get(), v, ka, &a, &end));
  ASSERT_TRUE(AttackScoreContact(pilot.get(), v, kb, &b, &end));
  ASSERT_TRUE(AttackScoreContact(pilot.get(), v, kf, &far, &end));
  EXPECT_FLOAT_EQ(a.score, b.score);
  EXPECT_GT(far.score, a.score);
}

TEST_F(AttackTest, AfterHittingATeamMateContactsPastItAreSkippedUntilOneClearsIt) {
  DrivingVehicle* mate = at(0, -40, 0, 2);
  AttackSearch search;
  search.searchRadius = 1000;
  // The mate is not sensed; it affects the choice only through this pointer. The contact behind it
  // is sensed first, to be met while the pointer is still set.
  search.friendlyFireVictim = mate;
  sense(at(5, -100));                         // its line passes about 2 units from the mate: skipped
  SensorContact* aside = sense(at(-100, 0));  // off to the side: taken, and it clears the victim
  TargetCandidate choice;
  ASSERT_TRUE(AttackChooseTarget(pilot.get(), v, &search, &choice));
  EXPECT_EQ(choice.contact, aside);
  EXPECT_EQ(search.friendlyFireVictim, nullptr);
}

TEST_F(AttackTest, ZigZagHoldsTheThrottleWhileTurnedAway) {
  CAiPilotParams p = korv3test::LayerOnlyParams();
  p.block.enabled = 1;
  p.block.attackThrottle = 0.8f;
  p.block.patternDistance = 0;  // acts as 1
  RecordingPilot zig(p);
  DrivingVehicle* z = drive(&zig, 300, 0, 3.1415927f);  // facing away from the owner
  auto* owner = make<DrivingVehicle>("owner", 300, -100, 1);
  COrderSet* set = owner->GetOrderSet();
  zig.PushLayer(set, set->Member(2));
  zig.Think(0.1f);
  // At the first Think the vehicle still has its back to the owner, so the throttle is held at
  // zero, while the turn must stay finite despite the zero pattern distance.
  EXPECT_EQ(zig.throttle, 0);
  EXPECT_TRUE(std::isfinite(zig.turn));
  // 200 frames of 1/30 s give about 6.7 seconds to come round. Think sets the controls and Drive
  // then moves the vehicle by them, so the next Think starts from the new heading.
  for (int i = 0; i < 200; ++i) {
    zig.Think(1 / 30.0f);
    z->Drive(1 / 30.0f);
  }
  EXPECT_TRUE(std::isfinite(zig.throttle));
  EXPECT_NE(zig.throttle, 0);  // turned toward its steering direction, it drives
}

// A weapon that is only a firepoint.
class MuzzleOnly : public CWeapon {
 public:
  explicit MuzzleOnly(gw_node* node) { firepoint = node; }
};

TEST_F(AttackTest, TheAimErrorWandersOverItsDiscAndAccuracyZeroHitsTheTarget) {
  DrivingVehicle* target = at(0, -200);
  MuzzleOnly weapon(v->GetNode());
  CWeaponSet set(v);
  const qVec3 P = *target->GetAimPoint();
  struct Case {
    float accuracy;
    bool exact;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    // Reseeded so that both cases start from the same random sequence.
    qSRand(7);
    pilot->block.accuracy = c.accuracy;
    CAiAimError error;
    error.Roll(target, &weapon, pilot.get());
    float largest = 0;
    for (int i = 0; i < 300; ++i) {
      error.Apply(1 / 30.0f, target, &weapon, &set, pilot.get());
      const qVec3* a = set.GetAimPoint();
      ASSERT_NE(a, nullptr);
      const float d =
          std::sqrt((a->x - P.x) * (a->x - P.x) + (a->y - P.y) * (a->y - P.y) + (a->z - P.z) * (a->z - P.z));
      ASSERT_TRUE(std::isfinite(d));
      if (c.exact) {
        // Zero accuracy must give the target's own point exactly, in every frame, not just nearly.
        ASSERT_EQ(d, 0) << i;
      }
      largest = std::max(largest, d);
    }
    if (!c.exact) {
      // The disc's radius is accuracy x 0.02 x the range: 4 units at 200.
      EXPECT_GT(largest, 1.0f);
      EXPECT_LT(largest, 4.0f * 1.2f);
    }
  }
}

}  // namespace
