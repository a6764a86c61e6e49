// The attack state machine: acquire, close in, ready, burst, cool down and acquire again; the
// alpha strike; sustained fire and the lancemate who never sustains it; losing the target; a
// blocked line of fire; hitting a team-mate; the aim direction in the vehicle's own frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ai/aiAttack.h"
#include "aiFixture.h"
#include "mech/mech.h"
#include "mech/mechController.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qRandom.h"
#include "qWeapon.h"
#include "world/mission.h"
#include "world/sensors.h"

namespace {

using korv3test::AiTest;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;

// A driving vehicle whose aim device reports a fixed aim measure and records the directions
// it is given.
class AimingVehicle : public DrivingVehicle {
 public:
  using DrivingVehicle::DrivingVehicle;
  bool IsAimedWithin(float cosine) override { return aimMeasure > cosine; }
  void SetAimPoint(const qVec3* d, int) override {
    aimed = *d;
    ++aimCalls;
  }
  float aimMeasure = 1;
  qVec3 aimed{};
  int aimCalls = 0;
};

// A beam without a definition: always ready, never out of ammunition; counts its starts.
class TestBeam : public CWeapon {
 public:
  TestBeam(QWepType* t, gw_node* muzzle) {
    type = t;
    firepoint = muzzle;
    damageRate = 1;
  }
  bool IsBeam() const override { return true; }
  bool StartFire() override { return ++starts > 0; }
  int starts = 0;
};

// A shell weapon with unlimited rounds, at its firepoint or mounted without one.
class TestShell : public CWeapon {
 public:
  TestShell(QWepType* t, gw_node* muzzle) {
    type = t;
    firepoint = muzzle;
    damageRate = 1;
  }
  int GetRounds() const override { return -1; }
  bool StartFire() override { return true; }
};

class AttackStateTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    qSRand(3);
    beamType.name = "testbeam";
    beamType.flags = QWEP_BEAM;
    beamType.range = 1000;
    CAiPilotParams p = korv3test::LayerOnlyParams();
    p.block.alphaStrikeProbability = 0;
    p.block.scanOnAim = 0;
    pilot = std::make_unique<RecordingPilot>(p);
    v = make<AimingVehicle>("shooter", 0, 0, 2);
    v->Place(0, 0, 0);
    v->controller = pilot.get();
    pilot->SetOwner(v);
    v->weaponSet = new CWeaponSet(v);
    beam = new TestBeam(&beamType, v->GetNode());
    CWeaponSet& set = *v->weaponSet;
    set.weapons[set.count++] = beam;
    beam->set = &set;
    beam->group = 0;
    set.GetGroup(0)->Add(beam);
    set.SelectGroup(0);
    target = sense(make<DrivingVehicle>("enemy", 0, -100, 1));
  }
  void TearDown() override {
    v->contacts.clear();
    v->currentTarget = nullptr;
    v->controller = nullptr;
    for (SensorContact* c : owned) delete c;
    pilot.reset();
    AiTest::TearDown();
  }
  SensorContact* sense(CWorldEntity* other) {
    auto* c = new SensorContact(v, other);
    v->contacts.push_back(c);
    owned.push_back(c);
    return c;
  }
  // One frame at mission time t.
  int frame(float t) {
    Mission().elapsed = t;
    pilot->attack.Update(1 / 30.0f);
    return pilot->attack.state;
  }
  CAiAttackState& attack() { return pilot->attack; }
  // Arms the vehicle with one shell weapon of the type (fired from muzzle) in a group of its
  // own, selected, and forgets every contact: the caller senses its target next.
  TestShell* armWithShell(QWepType* type, gw_node* muzzle) {
    delete v->weaponSet;
    v->weaponSet = new CWeaponSet(v);
    CWeaponSet& set = *v->weaponSet;
    auto* shell = new TestShell(type, muzzle);
    set.weapons[set.count++] = shell;
    shell->set = &set;
    shell->group = 0;
    set.GetGroup(0)->Add(shell);
    set.SelectGroup(0);
    v->contacts.clear();
    v->currentTarget = nullptr;
    return shell;
  }

  QWepType beamType{};
  std::unique_ptr<RecordingPilot> pilot;
  AimingVehicle* v = nullptr;
  TestBeam* beam = nullptr;
  SensorContact* target = nullptr;
  std::vector<SensorContact*> owned;
};

TEST_F(AttackStateTest, AcquiresClosesInFiresABurstCoolsDownAndAcquiresAgain) {
  EXPECT_EQ(attack().state, 8);
  EXPECT_EQ(frame(0), 2);  // start, acquire: a target and an aim, closing in
  EXPECT_EQ(v->currentTarget, target);
  ASSERT_NE(attack().currentAim, nullptr);
  EXPECT_EQ(frame(0.1f), 3);  // aimed within 20 degrees: ready
  EXPECT_EQ(frame(0.2f), 4);  // in sight: the burst fires at once
  EXPECT_EQ(pilot->trigger, 1);
  EXPECT_EQ(v->weaponSet->aiAim, 1);
  ASSERT_NE(v->weaponSet->GetAimPoint(), nullptr);
  EXPECT_EQ(frame(2.1f), 4);  // the fire time is 2 seconds
  EXPECT_EQ(pilot->trigger, 1);
  EXPECT_EQ(frame(2.3f), 5);  // over: trigger released, aim dropped, cooling down
  EXPECT_EQ(pilot->trigger, 0);
  EXPECT_EQ(attack().currentAim, nullptr);
  EXPECT_EQ(v->weaponSet->GetAimPoint(), nullptr);
  EXPECT_FLOAT_EQ(attack().timer, 2.3f + 1.0f);
  EXPECT_EQ(frame(3.2f), 5);
  EXPECT_EQ(frame(3.4f), 2);  // acquire again, in the same frame
  EXPECT_NE(attack().currentAim, nullptr);
}

TEST_F(AttackStateTest, WithoutAWeaponSetNothingHappens) {
  delete v->weaponSet;
  v->weaponSet = nullptr;
  EXPECT_EQ(frame(0), 8);
  EXPECT_EQ(v->currentTarget, nullptr);
}

TEST_F(AttackStateTest, AnAlphaStrikeFiresEveryWeaponOnceThenWaitsFireAndCooldownTime) {
  pilot->block.alphaStrikeProbability = 1;
  frame(0);
  ASSERT_NE(attack().currentAim, nullptr);
  EXPECT_EQ(attack().currentAim->fireMode, 3);
  frame(0.1f);
  EXPECT_EQ(frame(0.2f), 5);
  EXPECT_EQ(beam->starts, 1);
  EXPECT_NE(v->weaponSet->timedEnd, 0);  // every weapon fires for 0.2 s
  EXPECT_EQ(pilot->trigger, 0);
  EXPECT_FLOAT_EQ(attack().timer, 0.2f + 2.0f + 1.0f);
  EXPECT_EQ(frame(3.0f), 5);
  EXPECT_EQ(beam->starts, 1);
}

TEST_F(AttackStateTest, OnlyANonLancemateTurnsALongCloseInIntoSustainedFire) {
  struct Case {
    const char* name;
    bool lancemate;
    int state;
    int trigger;
  } cases[] = {{"ordinary pilot", false, 7, 1}, {"lancemate", true, 5, 0}};
  for (const Case& c : cases) {
    attack().Reset(0);
    attack().state = 1;
    v->entityFlags = c.lancemate ? ENT_LANCEMATE : 0;
    v->aimMeasure = 0.8f;  // within 45 degrees, not within 20
    EXPECT_EQ(frame(10), 2) << c.name;
    EXPECT_FLOAT_EQ(attack().timer, 16) << c.name;  // out of the arc: 6 seconds
    EXPECT_EQ(frame(15.9f), 2) << c.name;
    EXPECT_EQ(frame(16.1f), c.state) << c.name;
    EXPECT_EQ(pilot->trigger, c.trigger) << c.name;
  }
  // Sustained fire runs for the sustained-fire time, then cools down.
  attack().Reset(0);
  attack().state = 1;
  v->entityFlags = 0;
  frame(20);
  EXPECT_EQ(frame(26.1f), 7);
  EXPECT_EQ(frame(30.0f), 7);
  EXPECT_EQ(frame(30.2f), 5);
  EXPECT_EQ(pilot->trigger, 0);
}

TEST_F(AttackStateTest, LosingTheTargetOrABlockedLineOfFireReleasesTheTrigger) {
  frame(0);
  frame(0.1f);
  ASSERT_EQ(frame(0.2f), 4);
  ASSERT_EQ(pilot->trigger, 1);
  // A vehicle steps in between, 30 units ahead: the burst goes on, the trigger is released.
  sense(make<DrivingVehicle>("between", 0, -30, 2));
  std::rotate(v->contacts.begin(), v->contacts.end() - 1, v->contacts.end());  // nearest first
  EXPECT_EQ(frame(0.3f), 4);
  EXPECT_EQ(pilot->trigger, 0);
  v->contacts.erase(v->contacts.begin());
  EXPECT_EQ(frame(0.4f), 4);
  EXPECT_EQ(pilot->trigger, 1);
  // The target goes.
  v->currentTarget = nullptr;
  EXPECT_EQ(frame(0.5f), 5);
  EXPECT_EQ(pilot->trigger, 0);
  EXPECT_EQ(v->weaponSet->GetAimPoint(), nullptr);
  EXPECT_FLOAT_EQ(attack().timer, 1.5f);
}

TEST_F(AttackStateTest, HittingATeamMateResetsAndRemembersItUntilItIsGone) {
  auto* mate = make<DrivingVehicle>("mate", 0, -50, 2);
  frame(0);
  pilot->scanContactFlag = 1;
  pilot->OnFriendlyFire(mate);
  EXPECT_EQ(attack().state, 5);
  EXPECT_EQ(attack().search.friendlyFireVictim, mate);
  EXPECT_EQ(pilot->scanContactFlag, 0);
  EXPECT_FLOAT_EQ(attack().timer, 1.0f);  // re-acquires after the retry delay
  pilot->ForgetEntity(mate);
  EXPECT_EQ(attack().search.friendlyFireVictim, nullptr);
}

TEST_F(AttackStateTest, TheAimDirectionIsGivenInTheVehiclesOwnFrame) {
  // Turned 90 degrees to the left (facing -x), the target straight ahead at (-100, 0, 0).
  v->Place(0, 0, 1.5707964f);
  v->contacts.clear();
  target = sense(make<DrivingVehicle>("ahead", -100, 0, 1));
  frame(0);
  ASSERT_GT(v->aimCalls, 0);
  EXPECT_NEAR(v->aimed.x, 0, 1e-4);
  EXPECT_NEAR(v->aimed.y, 0, 1e-4);
  EXPECT_NEAR(v->aimed.z, -1, 1e-4);
}

TEST_F(AttackStateTest, AMechsWeaponsTakeTheTriggerOfItsMechController) {
  auto* mech = make<StandingVehicle<CMech>>("mech", 50, 0, 2);
  CMechController controller(mech);
  mech->SetController(&controller);
  mech->weaponSet = new CWeaponSet(mech);
  CWeaponSet& set = *mech->weaponSet;
  auto* laser = new TestBeam(&beamType, mech->GetNode());
  set.weapons[set.count++] = laser;
  laser->set = &set;
  laser->group = 0;
  set.GetGroup(0)->Add(laser);
  set.SelectGroup(0);
  controller.SetCommandFlag(1);
  mech->UpdateWeapons(0);
  EXPECT_EQ(laser->starts, 1);  // pressed: the group starts
  controller.SetCommandFlag(0);
  mech->UpdateWeapons(0);
  EXPECT_EQ(set.trigger, 0);
  mech->SetController(nullptr);
}

// The shot goes where the shell meets a target crossing at 200 units (the lead of
// ComputeImpact), not where the target stands; a weapon mounted without a firepoint leads from
// its mount and keeps its aim error.
TEST_F(AttackStateTest, ShellsLeadACrossingTargetAndAWeaponWithoutAFirepointKeepsItsAimError) {
  QWepType shellType{};
  shellType.name = "testshell";
  shellType.range = 1000;
  shellType.velocity = 100;
  struct Case {
    bool firepoint;
    float accuracy;
  } cases[] = {{true, 0}, {false, 0}, {false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.firepoint) + " " + std::to_string(c.accuracy));
    auto* shell = armWithShell(&shellType, c.firepoint ? v->GetNode() : nullptr);
    auto* crossing = make<DrivingVehicle>("crossing", 0, -200, 1);
    crossing->velocity = {10, 0, 0};
    target = sense(crossing);
    pilot->block.accuracy = c.accuracy;
    pilot->attack.Reset(0);
    Mission().elapsed = 0;
    for (int i = 0; i < 10 && attack().state != 4; ++i) frame(0.1f * (i + 1));
    ASSERT_EQ(attack().state, 4) << "the burst fires";
    qVec3 lead{};
    ASSERT_TRUE(v->ComputeImpact(target, shell, &lead));
    EXPECT_GT(lead.x, 15.0f) << "about two seconds of flight at 10 units a second";
    const qVec3* aim = v->weaponSet->GetAimPoint();
    ASSERT_NE(aim, nullptr);
    const float off = std::sqrt((aim->x - lead.x) * (aim->x - lead.x) + (aim->y - lead.y) * (aim->y - lead.y) +
                                (aim->z - lead.z) * (aim->z - lead.z));
    if (c.accuracy == 0) {
      EXPECT_LT(off, 1e-3f);
    } else {
      EXPECT_GT(off, 0.01f) << "the aim error is on";
      EXPECT_LT(off, 200 * 0.02f * 1.2f) << "within the error's disc round the lead";
    }
  }
}

// A shell fired with the aim error off meets a mech crossing the view 200 units away: flown
// from the muzzle at the weapon's speed toward the aim point, it crosses the target's path
// within the mech's width of the mech; aimed where the mech stood, it would fall behind it.
TEST_F(AttackStateTest, WithTheAimErrorOffAShellMeetsAMechCrossingTheViewAt200Units) {
  constexpr float kMechWidth = 6.0f;
  struct Case {
    float crossing, shellSpeed;
  } cases[] = {{8, 150}, {15, 150}, {15, 400}, {-12, 250}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.crossing) + " units/s, shell " + std::to_string(c.shellSpeed));
    QWepType shellType{};
    shellType.name = "testshell";
    shellType.range = 1000;
    shellType.velocity = c.shellSpeed;
    armWithShell(&shellType, v->GetNode());
    auto* mech = make<DrivingVehicle>("crossing", 0, -200, 1);
    mech->velocity = {c.crossing, 0, 0};
    target = sense(mech);
    pilot->block.accuracy = 0;
    pilot->attack.Reset(0);
    Mission().elapsed = 0;
    for (int i = 0; i < 10 && attack().state != 4; ++i) frame(0.1f * (i + 1));
    ASSERT_EQ(attack().state, 4) << "the burst fires";
    const qVec3* aim = v->weaponSet->GetAimPoint();
    ASSERT_NE(aim, nullptr);
    const qVec3 start = *mech->GetTargetWorldPosition();
    // The shell's flight and the mech's walk, a frame at a time, until the shell has crossed
    // the mech's path.
    const float dx = aim->x, dy = aim->y, dz = aim->z;
    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    float t = 0, shellX = 0, shellZ = 0;
    while (shellZ > start.z && t < 10) {
      t += 1 / 30.0f;
      shellX = dx / l * c.shellSpeed * t;
      shellZ = dz / l * c.shellSpeed * t;
    }
    const float mechX = start.x + c.crossing * t;
    EXPECT_LT(std::fabs(shellX - mechX), kMechWidth / 2) << "the shell crosses the path at the mech";
    const float unled = std::fabs(c.crossing * t);
    EXPECT_GT(unled, kMechWidth / 2) << "a shot at where the mech stood would miss it";
  }
}

// A shell that falls (the autocannon's: GRAVITY 9.8 and RANGE 540, about 103 units a second)
// fired with the aim error off lands on its target, still or crossing, near and far: flown from
// the muzzle toward the aim point at the shell's speed and falling as the weapon module makes
// it fall (a frame's fall taken from the speed before the frame's step), it passes within a
// metre of the target's point. Aimed at the lead alone it would fall some 18 units short at 200.
TEST_F(AttackStateTest, WithTheAimErrorOffAFallingShellLandsOnItsTargetNearAndFar) {
  constexpr float kGravity = 9.8f, kRange = 540.0f, kFrame = 1 / 30.0f;
  const float speed = std::sqrt(2 * kGravity * kRange);
  pilot->block.acquisitionRange = kRange;  // the far targets are acquired too
  struct Case {
    float distance, crossing, closing;
  } cases[] = {{100, 0, 0}, {200, 0, 0}, {400, 0, 0}, {200, 10, 0}, {300, -12, 0}, {200, 0, 8}, {400, 8, -6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.distance) + " units, crossing " + std::to_string(c.crossing) + ", closing " +
                 std::to_string(c.closing));
    QWepType shellType{};
    shellType.name = "testshell";
    shellType.range = kRange;
    shellType.velocity = speed;
    shellType.gravity = kGravity;
    armWithShell(&shellType, v->GetNode());
    auto* mech = make<DrivingVehicle>("target", 0, -c.distance, 1);
    mech->velocity = {c.crossing, 0, c.closing};
    target = sense(mech);
    pilot->block.accuracy = 0;
    pilot->attack.Reset(0);
    Mission().elapsed = 0;
    for (int i = 0; i < 30 && attack().state != 4; ++i) frame(0.1f * (i + 1));
    ASSERT_EQ(attack().state, 4) << "the burst fires";
    const qVec3* aim = v->weaponSet->GetAimPoint();
    ASSERT_NE(aim, nullptr);
    const qVec3 start = *mech->GetTargetWorldPosition();
    qVec3 muzzle{};
    ASSERT_EQ(gwNodeGetWorldPosition(v->GetNode(), &muzzle), 0);
    // The flight, a frame at a time, against the target's walk; the nearest the shell comes to
    // the target's point along each frame's step.
    const float dx = aim->x - muzzle.x, dy = aim->y - muzzle.y, dz = aim->z - muzzle.z;
    const float l = std::sqrt(dx * dx + dy * dy + dz * dz);
    qVec3 at = muzzle, velocity{dx / l * speed, dy / l * speed, dz / l * speed};
    float nearest = 1e9f, t = 0;
    for (int i = 0; i < 300; ++i) {
      const qVec3 from{at.x - (start.x + c.crossing * t), at.y - start.y, at.z - (start.z + c.closing * t)};
      velocity.y -= kGravity * kFrame;
      at = {at.x + velocity.x * kFrame, at.y + velocity.y * kFrame, at.z + velocity.z * kFrame};
      t += kFrame;
      const qVec3 to{at.x - (start.x + c.crossing * t), at.y - start.y, at.z - (start.z + c.closing * t)};
      const qVec3 step{to.x - from.x, to.y - from.y, to.z - from.z};
      const float s2 = step.x * step.x + step.y * step.y + step.z * step.z;
      const float u = std::clamp(-(from.x * step.x + from.y * step.y + from.z * step.z) / s2, 0.0f, 1.0f);
      const qVec3 p{from.x + step.x * u, from.y + step.y * u, from.z + step.z * u};
      nearest = std::min(nearest, std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
    }
    EXPECT_LT(nearest, 1.0f) << "the shell passes the target at " << nearest << " after a flight of "
                             << c.distance / speed << " s or so";
  }
}

}  // namespace
