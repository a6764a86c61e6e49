// The pilot's own frame: activation, ammunition calls, engagement and the unwinding of the
// return orders after a fight, the retreat rules, scans, and what happens to layers when a
// net is rebuilt or an entity they act on is removed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai/aiPilotCount.h"
#include "ai/aiSequenceOrders.h"
#include "aiFixture.h"
#include "mech/weaponSet.h"
#include "world/aiOrderNets.h"
#include "world/mission.h"
#include "world/sensors.h"

namespace {

using korv3test::AiTest;
using korv3test::CountingOrder;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;
using korv3test::TestPlace;

// A pilot that keeps the radio cues it would play.
class TalkingPilot : public RecordingPilot {
 public:
  using RecordingPilot::RecordingPilot;
  // Reports a radio set unconditionally, so that cues reach the list below.
  bool HasRadioSet() override { return true; }
  void PlayCue(const char* cue) override { cues.emplace_back(cue); }
  // Counts the resets instead of doing them, so a test can tell one reset from several.
  void ResetAttackState() override { ++attackResets; }
  std::vector<std::string> cues;
  int attackResets = 0;
};

// The base setup for these tests: always active, with scans and collision avoidance off. A test
// then switches on just the rule it is about, and no other rule can add a layer.
CAiPilotParams Params(bool enabled = true) {
  CAiPilotParams p;
  p.block.enabled = enabled ? 1 : 0;
  p.block.alwaysActive = 1;
  p.block.scanOnTime = 0;
  p.block.scanOnHit = 0;
  p.block.collisionAvoidance = 0;
  return p;
}

class PilotThinkTest : public AiTest {
 protected:
  // The observer's contact with the other entity, in view, nearest first.
  SensorContact* see(CVehicle* observer, CWorldEntity* other) {
    auto* c = new SensorContact(observer, other);
    c->flags |= 1;
    // The contacts stay in the order of the calls, as nothing sorts them here. A test that adds
    // several has to add the nearer one first. The distance is not filled in either, so tests that
    // depend on it set squaredDistance themselves.
    observer->contacts.push_back(c);
    return c;
  }
  // A net of one place order at (x, z).
  COrderNet* netAt(float x, float z) {
    // There is one slot for the place. A second call in the same test would destroy the place that
    // the first net still uses.
    place = std::make_unique<TestPlace>(x, z);
    CAiOrder* orders[] = {place.get()};
    auto* net = new COrderNet(orders, 1);
    return net;
  }
  std::unique_ptr<TestPlace> place;  // outlives the net, which leaves it alone
};

TEST_F(PilotThinkTest, WithTheSwitchOffThePilotOnlyStops) {
  CountingOrder order;
  RecordingPilot pilot(Params());
  drive(&pilot, 0, 0);
  pilot.PushAction(&order);
  // The switch is global to all pilots, so it has to be turned on again before the test ends.
  AiDisable();
  EXPECT_TRUE(pilot.Think(0.1f));
  EXPECT_EQ(pilot.stops, 1);
  // The frame still runs to its end and returns true. Just the order's update is skipped.
  EXPECT_EQ(pilot.afterThinks, 1);
  EXPECT_EQ(order.updates, 0);
  AiEnable();
  pilot.Think(0.1f);
  EXPECT_EQ(order.updates, 1);
}

TEST_F(PilotThinkTest, ActivationByRangeAndWhetherThePlayerSeesTheVehicle) {
  struct Case {
    int alwaysActive;
    float distance;
    float playerSensorRange;
    // The result and the running of orders are separate: in the second case Think returns true
    // although the order gets no update.
    bool result;
    bool runs;
  } cases[] = {
      {0, 400, 300, false, false},  // out of range, unseen: dormant
      {0, 400, 1000, true, false},  // out of range, seen: stands
      {0, 100, 300, true, true},    // in range
      {1, 400, 300, true, true},    // always active: range never consulted
  };
  for (const Case& c : cases) {
    CountingOrder order;
    CAiPilotParams p = Params();
    p.block.alwaysActive = c.alwaysActive;
    // The range is kept squared, like the contact's distance: 400 units gives 160000 against 40000
    // and is outside, 100 units gives 10000 and is inside.
    p.block.activationRange = 200 * 200;
    RecordingPilot pilot(p);
    DrivingVehicle* v = drive(&pilot, 0, 0);
    auto* player = make<DrivingVehicle>("player", 0, -c.distance, 1);
    // At 400 units a sensor range of 300 does not reach the vehicle and one of 1000 does, which
    // separates the dormant case from the standing one.
    player->sensorRange = c.playerSensorRange;
    v->playerContact = see(v, player);
    v->playerContact->squaredDistance = c.distance * c.distance;
    pilot.PushAction(&order);
    // The counter is global, so it is cleared to make the check below count this one Think. A
    // pilot that merely stands is not counted.
    AiResetThinkingPilotCount();
    EXPECT_EQ(pilot.Think(0.1f), c.result) << c.distance;
    EXPECT_EQ(order.updates, c.runs ? 1 : 0) << c.distance;
    EXPECT_EQ(gAiThinkingPilots, c.runs ? 1 : 0);
    EXPECT_EQ(pilot.IsActivationInRange(), c.alwaysActive == 1 || c.distance < 200);
    // The contact refers to the player, so the vehicle lets go of it before both are deleted. The
    // next case builds its own pair.
    v->playerContact = nullptr;
    delete v;
    delete player;
  }
}

TEST_F(PilotThinkTest, AmmunitionCallsBelowAQuarterAndATenth) {
  struct Case {
    float ammo;
    // The values lie just under the two limits. At 0.09 both limits are passed, yet the expected
    // list holds "out_of_ammo" alone, so the lower limit takes precedence.
    const char* cue;
  } cases[] = {{0.5f, nullptr}, {0.24f, "low_ammo"}, {0.09f, "out_of_ammo"}};
  for (const Case& c : cases) {
    TalkingPilot pilot(Params());
    DrivingVehicle* v = drive(&pilot, 0, 0);
    // The weapon set gets no weapons here; the fraction that matters is the one set on the pilot
    // in the next line.
    v->weaponSet = new CWeaponSet(v);
    pilot.ammo = c.ammo;
    pilot.Think(0.1f);
    EXPECT_EQ(pilot.cues, c.cue ? std::vector<std::string>{c.cue} : std::vector<std::string>{}) << c.ammo;
    delete v;
  }
}

// Follows one fight through the layer stack: 2 layers while travelling, 6 while attacking, 5 when
// the attack ends, and 2 again once the pilot is back at its net. The checks depend on each other,
// so the order of the steps matters.
TEST_F(PilotThinkTest, EngagementPushesTheReturnOrdersAndUnwindsThemAfterTheFight) {
  CAiPilotParams p = Params();
  p.block.flags |= AIP_TIME_RETREAT;
  p.block.timeoutRule = 1;
  p.block.leaveNetTimeout = 30;
  // Small ranges make the pilot come close to the place before the return order is satisfied, so
  // that the position check of 6 units further down can hold.
  p.block.approachRange = 5;
  p.block.minimumRange = 2;
  COrderNet* net = netAt(0, -40);
  RecordingPilot pilot(p, net);
  DrivingVehicle* v = drive(&pilot, 0, 0);
  auto* enemy = make<DrivingVehicle>("enemy", 0, -80, 1);
  SensorContact* c = see(v, enemy);
  c->squaredDistance = 80 * 80;

  v->currentTarget = nullptr;
  // The start order neither engages nor scans: it pushes the nearest node's order over itself.
  pilot.Think(0.1f);
  ASSERT_EQ(pilot.LayerCount(), 2);
  v->currentTarget = c;
  Mission().elapsed = 2;
  pilot.Think(0.1f);
  // Engaging adds four layers at once: three on a separate group net, at indices 2 to 4, and the
  // attack on the enemy's own order set on top. The two layers on the pilot's net stay below,
  // ready to be resumed.
  ASSERT_EQ(pilot.LayerCount(), 6);
  COrderNet* group = pilot.layers[2].Net();
  ASSERT_NE(group, nullptr);
  EXPECT_NE(group, net);
  EXPECT_EQ(pilot.layers[0].Net(), net);
  EXPECT_EQ(pilot.layers[1].Net(), net);
  EXPECT_EQ(pilot.layers[3].Net(), group);
  EXPECT_EQ(pilot.layers[4].Net(), group);
  EXPECT_EQ(pilot.layers[5].Net(), enemy->GetOrderSet());
  // The fight began at 2 and may last 20, so it ends at 22. The 20 and the 0.5 taken off full
  // health are not set in this test and come from the default parameters.
  EXPECT_FLOAT_EQ(pilot.attackUntil, 2 + 20);
  EXPECT_FLOAT_EQ(pilot.healthFloor, 1 - 0.5f);

  // No second engagement over the attack layer, and none past the retreat time.
  pilot.Think(0.1f);
  EXPECT_EQ(pilot.LayerCount(), 6);
  // One second past the limit of 22.
  Mission().elapsed = 23;
  EXPECT_TRUE(pilot.ShouldRetreat(v));

  // Past the retreat time the attack ends itself: back to the net, then the timeout disables
  // the pilot and the group goes.
  pilot.Think(0.1f);
  ASSERT_EQ(pilot.LayerCount(), 5);
  // The mission clock is left at 23 while the vehicle drives home, which is why the re-enable time
  // below is exactly 23 + 30. The cap of 400 frames, about 13 s of driving, makes a pilot that
  // never arrives fail the test instead of hanging it.
  for (int i = 0; i < 400 && pilot.LayerCount() > 2; ++i) {
    pilot.Think(1 / 30.0f);
    v->Drive(1 / 30.0f);
  }
  // The three group layers have gone together, leaving the two that were there before the fight.
  EXPECT_EQ(pilot.LayerCount(), 2);
  EXPECT_EQ(pilot.TopLayer()->Net(), net);
  EXPECT_LT(std::abs(v->GetWorldPosition()->z + 40), 6.0f);
  EXPECT_EQ(pilot.block.enabled, 0);
  EXPECT_FLOAT_EQ(pilot.reEnableTime, 23 + 30);
  EXPECT_EQ(pilot.attackUntil, FLT_MAX);  // the group binding put the engagement's state back

  // The pilot was disabled until 53, so the first Think after that switches it on and sets the
  // time back to FLT_MAX, meaning none is pending.
  Mission().elapsed = 54;
  pilot.Think(0.1f);
  EXPECT_EQ(pilot.block.enabled, 1);
  EXPECT_EQ(pilot.reEnableTime, FLT_MAX);
  v->currentTarget = nullptr;
}

// Each rule is tried on its own, with values on both sides of its limit where the limit matters.
// ShouldEngage has to give the opposite of ShouldRetreat in each case.
TEST_F(PilotThinkTest, RetreatRules) {
  struct Case {
    const char* name;
    uint32_t flags;
    float health;
    float distanceFromHome;
    float attackUntil;
    float floor;
    bool retreat;
  } cases[] = {
      {"none", 0, 0.05f, 500, 0, 0.9f, false},
      {"net distance", AIP_NET_DISTANCE_RETREAT, 1, 201, FLT_MAX, 0, true},
      {"inside return range", AIP_NET_DISTANCE_RETREAT, 1, 199, FLT_MAX, 0, false},
      {"health", AIP_HEALTH_RETREAT, 0.05f, 0, FLT_MAX, 0, true},
      {"health at the threshold", AIP_HEALTH_RETREAT, 0.1f, 0, FLT_MAX, 0, false},
      {"time", AIP_TIME_RETREAT, 1, 0, 10, 0, true},
      {"before the time", AIP_TIME_RETREAT, 1, 0, 10.5f, 0, false},
      {"health change", AIP_HEALTH_CHANGE_RETREAT, 0.4f, 0, FLT_MAX, 0.5f, true},
  };
  // With the clock at 10, an end time of 10 already means retreat and 10.5 does not, so this limit
  // is inclusive. Health of exactly 0.1 does not trigger, so that limit is exclusive.
  Mission().elapsed = 10;
  for (const Case& c : cases) {
    CAiPilotParams p = Params();
    p.block.flags = c.flags;
    // The return range is squared: 201 units gives 40401 against 40000 and retreats, 199 gives
    // 39601 and stays.
    p.block.returnRange = 200 * 200;
    RecordingPilot pilot(p);
    DrivingVehicle* v = drive(&pilot, 0, c.distanceFromHome);
    v->health = c.health;
    qVec3 home{0, 0, 0};
    pilot.homePoint = &home;
    pilot.attackUntil = c.attackUntil;
    pilot.healthFloor = c.floor;
    pilot.healthRetreatState = 2;
    EXPECT_EQ(pilot.ShouldRetreat(v), c.retreat) << c.name;
    EXPECT_EQ(pilot.ShouldEngage(v, nullptr, nullptr), !c.retreat) << c.name;
    // A disabled pilot retreats and refuses to engage whatever the flags say, which turns the
    // result round for the cases that were false above.
    pilot.block.enabled = 0;
    EXPECT_TRUE(pilot.ShouldRetreat(v)) << c.name;
    EXPECT_FALSE(pilot.ShouldEngage(v, nullptr, nullptr)) << c.name;
    // The home point is a local declared after the pilot and is destroyed first, so the pilot must
    // not keep pointing at it.
    pilot.homePoint = nullptr;
    delete v;
  }
}

TEST_F(PilotThinkTest, TargetsThatAreNoVehicleAreNeverEngaged) {
  COrderNet* net = netAt(0, -40);
  RecordingPilot pilot(Params(), net);
  DrivingVehicle* v = drive(&pilot, 0, 0);
  pilot.Think(0.1f);
  // Counted after the first Think, which has already pushed the nearest node's order, so a change
  // from here on could come only from the target.
  const int before = pilot.LayerCount();
  CWorldEntity* thing = make<CWorldEntity>("thing", 0, -10, 1);
  v->currentTarget = see(v, thing);
  // The thing is in view and just 10 units away, so distance cannot be the reason that nothing is
  // pushed.
  v->currentTarget->squaredDistance = 100;
  pilot.Think(0.1f);
  EXPECT_EQ(pilot.LayerCount(), before);
  v->currentTarget = nullptr;
}

TEST_F(PilotThinkTest, TimerScanArmsOnlyWithoutARunningScanAndFiresOnce) {
  // A fixed seed makes the drawn delay the same in each run.
  qSRand(1);
  CAiPilotParams p = Params();
  p.block.scanOnTime = 1;
  p.block.scanMinDelay = 5;
  p.block.scanMaxDelay = 15;
  CountingOrder order;
  RecordingPilot pilot(p);
  drive(&pilot, 0, 0);
  // The start order does no scanning, so an order is put over it to let the timer work.
  pilot.PushAction(&order);
  // While a scan is counted as running, the timer stays unarmed at FLT_MAX.
  pilot.scanCount = 1;
  pilot.Think(0.1f);
  EXPECT_EQ(pilot.nextTimerScan, FLT_MAX);
  pilot.scanCount = 0;
  pilot.Think(0.1f);
  // The delay is drawn between the two limits, so the check is for a range and not for one value.
  EXPECT_GE(pilot.nextTimerScan, 5);
  EXPECT_LE(pilot.nextTimerScan, 15);
  const int before = pilot.LayerCount();
  // Just past the drawn time: one scan layer is pushed and the timer is disarmed, not drawn again.
  Mission().elapsed = pilot.nextTimerScan + 0.01f;
  pilot.Think(0.1f);
  EXPECT_EQ(pilot.LayerCount(), before + 1);
  EXPECT_EQ(pilot.nextTimerScan, FLT_MAX);
}

TEST_F(PilotThinkTest, HitScanResetsTheAttackAndPushesTheScan) {
  CAiPilotParams p = Params();
  p.block.scanOnHit = 1;
  p.block.hitScanInterval = 4;
  CountingOrder order;
  TalkingPilot pilot(p);
  drive(&pilot, 0, 0);
  pilot.PushAction(&order);
  pilot.hitRecently = true;
  Mission().elapsed = 1;
  pilot.Think(0.1f);
  EXPECT_EQ(pilot.attackResets, 1);
  // The next hit scan is allowed at 1 + 4 = 5. The three layers are the start order, the counting
  // order and the scan.
  EXPECT_FLOAT_EQ(pilot.nextHitScan, 5);
  EXPECT_EQ(pilot.LayerCount(), 3);
  // With the count back at 0, a running scan cannot be what holds back a second one; the clock is
  // still at 1, before 5.
  pilot.scanCount = 0;
  pilot.Think(0.1f);  // within the interval: nothing more
  EXPECT_EQ(pilot.attackResets, 1);
}

TEST_F(PilotThinkTest, ReleasingANetKeepsTheBottomLayerIdle) {
  COrderNet* net = netAt(0, -40);
  CountingOrder order;
  RecordingPilot pilot(Params(), net);
  drive(&pilot, 0, 0);
  pilot.PushAction(&order);
  pilot.PushAction(&order);
  // A different id must change nothing. With the right id all three layers are on the net, so the
  // two upper ones go and the bottom one is moved to IdleNet, because the stack must keep one
  // layer to run.
  EXPECT_FALSE(pilot.ReleaseOrderNet(net->GetId() + 1));
  EXPECT_EQ(pilot.LayerCount(), 3);
  EXPECT_TRUE(pilot.ReleaseOrderNet(net->GetId()));
  ASSERT_EQ(pilot.LayerCount(), 1);
  EXPECT_EQ(pilot.TopLayer()->Net(), IdleNet());
  EXPECT_TRUE(pilot.Think(0.1f));  // never an empty stack
  EXPECT_TRUE(pilot.AssignOrderNet(net));
  EXPECT_EQ(pilot.TopLayer()->Net(), net);
}

TEST_F(PilotThinkTest, ARemovedEntityTakesTheLayersOnItsOrderSetWithIt) {
  COrderNet* net = netAt(0, -40);
  CountingOrder order;
  RecordingPilot escort(Params(), net), avoider(Params(), net);
  DrivingVehicle* a = drive(&escort, 0, 0);
  drive(&avoider, 20, 0);
  auto* leader = make<DrivingVehicle>("leader", 10, 0, 2);
  COrderSet* set = leader->GetOrderSet();
  escort.PushAction(&order);
  escort.PushLayer(set, set->GetEscortOrder());
  escort.PushAction(&order);  // keeps travelling the set
  ASSERT_EQ(escort.LayerCount(), 4);
  // The avoidance layer is held outside the stack, so it has to be cleared separately from the
  // layers that are popped.
  avoider.avoidance.ResetLayer(set, set->GetAvoidanceOrder());
  a->currentTarget = see(a, leader);

  // This has to come before the delete, while the entity still exists. It takes away the two
  // layers on the leader's order set, so four become two and the counting order below is on top
  // again.
  ForgetEntityEverywhere(leader);
  delete leader;
  EXPECT_EQ(escort.LayerCount(), 2);
  EXPECT_EQ(escort.TopLayer()->action->CurrentOrder(), &order);
  EXPECT_EQ(avoider.avoidance.binding, nullptr);
  EXPECT_EQ(avoider.avoidance.action, nullptr);
  // The set is still read after its entity has been deleted. It outlives the owner and answers
  // with no owner and no position.
  EXPECT_EQ(set->owner, nullptr);
  EXPECT_EQ(set->GetPosition(), nullptr);
  // Both pilots run one more frame, to show that nothing they still hold leads back to the deleted
  // leader.
  escort.Think(0.1f);
  avoider.Think(0.1f);

  // A set layer at the bottom is reset onto IdleNet.
  RecordingPilot bottom(Params(), nullptr);
  drive(&bottom, -20, 0);
  auto* other = make<DrivingVehicle>("other", 40, 0, 2);
  bottom.AssignOrderNet(other->GetOrderSet());
  ForgetEntityEverywhere(other);
  delete other;
  ASSERT_EQ(bottom.LayerCount(), 1);
  EXPECT_EQ(bottom.TopLayer()->Net(), IdleNet());
  bottom.Think(0.1f);
}

TEST_F(PilotThinkTest, TargetGoneClearsTheTargetAndTheAttack) {
  TalkingPilot pilot(Params());
  DrivingVehicle* v = drive(&pilot, 0, 0);
  RecordingPilot otherPilot(Params());
  DrivingVehicle* driven = drive(&otherPilot, 0, -50, 0, "driven");
  auto* parked = make<DrivingVehicle>("parked", 0, -60, 1);
  // A vehicle with no pilot counts as gone even when it is not the target. A driven one does so
  // only once it is the current target, and then the target is cleared.
  EXPECT_TRUE(pilot.OnTargetGone(parked));
  EXPECT_FALSE(pilot.OnTargetGone(driven));
  v->currentTarget = see(v, driven);
  EXPECT_TRUE(pilot.OnTargetGone(driven));
  EXPECT_EQ(v->currentTarget, nullptr);
  // Three calls, one reset in total.
  EXPECT_EQ(pilot.attackResets, 1);
}

}  // namespace
