// The mech object: its canned-motion queue and falls, knock-down thresholds, jump jets, the
// speed and turn conversions, turning, the level of detail and the per-frame update's rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "entity/worldConditions.h"
#include "mech/mech.h"
#include "mech/mechAnim.h"
#include "mech/standingVehicleBase.h"
#include "motionFixture.h"
#include "qModel.h"
#include "qUtil.h"
#include "world/groundVehicle.h"
#include "world/mission.h"
#include "world/nodeObjectRef.h"
#include "world/sensors.h"
#include "world/vehicleDynamics.h"
#include "worldFakes.h"

namespace {

// Commands as the test sets them; Update answers `run`.
class FakeController : public CController {
 public:
  // Counts the calls and answers `run`, so a test can tell both whether the mech consulted its
  // controller and make it hold back: with `run` at 0 the mech saves up its time instead of
  // moving.
  int Update(float) override {
    ++updates;
    return run;
  }
  float GetThrottle() override { return throttle; }
  // The mech writes back through this setter, so a test that reads `throttle` after a step sees
  // the mech's correction and not its own command; one that loops must set the command again each
  // frame.
  void SetThrottle(float t) override {
    throttle = t;
    ++throttleSets;
  }
  float GetTurn() override { return turn; }
  float GetJumpJet() override { return jump; }
  float GetJumpJetForward() override { return jumpForward; }
  // Reversing follows the sign of the throttle alone, so a throttle of exactly 0 counts as not
  // reversing.
  bool IsReversing() override { return throttle < 0; }
  bool IsDriving() override { return driving; }
  bool driving = false;
  int run = 1, updates = 0, throttleSets = 0;
  float throttle = 0, turn = 0, jump = 0, jumpForward = 0;
};

// A mech cut off from the network and driven by a controller it does not own. NetUpdate is counted
// and NetSendEvent is recorded as (code, value) pairs, which lets a test check what would have
// been sent and how often.
class ObjectMech : public CMech {
 public:
  ObjectMech(gw_node* node, FakeController* c) : CMech(node, 1) { controller = c; }
  // A derived destructor runs before its base's, so CMech's destructor finds a null controller.
  // That matters doubly because several mechs in one test may share the same FakeController.
  ~ObjectMech() override { controller = nullptr; }  // the test owns it
  void NetUpdate(float) override { ++netUpdates; }
  void NetSendEvent(int code, intptr_t value) override { events.push_back({code, int(value)}); }
  int netUpdates = 0;
  std::vector<std::pair<int, int>> events;
};

// Adds nothing but the inherited constructors, so the answers seen through it are CRemoteMech's
// own.
class RemoteObjectMech : public CRemoteMech {
 public:
  using CRemoteMech::CRemoteMech;
};

// Sets up a world holding one mech at the origin, whose canned motions all come from a single
// small script written to disk. The tests then set the mech's public fields directly to reach the
// state they need.
class MechObjectTest : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    qUtlInit();
    WorldGravity() = 30.0f;
    // The process id keeps test processes running side by side out of each other's directory.
    dir = ::testing::TempDir() + "mechObject" + std::to_string(getpid()) + "/";
    plMkdirs(dir.c_str());
    // The search path and the script file must both be in place before MakeMech, which loads the
    // motion by its bare name "canned".
    CQSIScript::AddPaths(dir.c_str());
    ASSERT_TRUE(
        plWriteFileAtomic((dir + "canned.qan").c_str(),
                          motionfixture::script({.frames = 15, .extra = {"lthigh", "rthigh", "lcalf", "rcalf"}})));
    mech = MakeMech(0, 0, 0);
  }
  void TearDown() override {
    CQSIScript::ClearPaths();
    qPathListFreeDefault();
    WorldTest::TearDown();
  }
  ObjectMech* MakeMech(float x, float y, float z) {
    auto* m = new ObjectMech(place("mech", x, y, z), &controller);
    // Slot 0 is left out because QueueMotion refuses index 0. Each slot gets its own
    // CCannedMotion, so a test may delete one without touching the others.
    for (int i = 1; i < CMech::kCannedMotions; ++i) m->cannedMotions[i] = CCannedMotion::Create("canned", 60);
    return m;
  }
  std::string dir;
  FakeController controller;
  ObjectMech* mech = nullptr;
};

// The refused indexes sit just below and above the valid range, and even the forced flag does not
// let them in. A refusal leaves no trace in the queue or the events, while an accepted motion
// sends event 23 with its index as the value.
TEST_F(MechObjectTest, QueueMotionRefusesIndexesOutsideOneToEight) {
  for (int index : {-1, 0, 9}) EXPECT_FALSE(mech->QueueMotion(index, true)) << index;
  EXPECT_TRUE(mech->cannedQueue.empty());
  EXPECT_TRUE(mech->events.empty());
  EXPECT_TRUE(mech->QueueMotion(8, false));
  EXPECT_EQ(mech->events.back(), (std::pair<int, int>{23, 8}));
}

// Only the last entry is compared, not the whole queue: 1 after 1 is refused, but 1 after 3 is
// taken again, giving 1, 3, 1.
TEST_F(MechObjectTest, QueueRefusesTheMotionAlreadyLast) {
  EXPECT_TRUE(mech->QueueMotion(1, false));
  EXPECT_FALSE(mech->QueueMotion(1, false));
  EXPECT_TRUE(mech->QueueMotion(3, false));
  EXPECT_TRUE(mech->QueueMotion(1, false));
  EXPECT_EQ(mech->cannedQueue, (std::vector<int>{1, 3, 1}));
  // No such motion on the chassis, or a dead mech: refused.
  delete mech->cannedMotions[5];
  // The slot must be nulled after the delete, both because a null slot is what stands for a
  // missing motion and so that nothing reaches the freed object later.
  mech->cannedMotions[5] = nullptr;
  EXPECT_FALSE(mech->QueueMotion(5, false));
  mech->alive = 0;
  EXPECT_FALSE(mech->QueueMotion(2, true));
}

// The same index is tried unforced and then forced. The refusal of the first must not put the
// motion in the queue, or the second would be turned down as a repeat of the last entry.
TEST_F(MechObjectTest, ARemoteMechTakesOnlyForcedMotions) {
  auto* remote = new RemoteObjectMech(place("remote", 50, 0, 0), 1);
  remote->cannedMotions[1] = CCannedMotion::Create("canned", 60);
  EXPECT_FALSE(remote->QueueMotion(1, false));
  EXPECT_TRUE(remote->QueueMotion(1, true));
}

TEST_F(MechObjectTest, MovingForwardFallsForward) {
  // Forward is local -z: falls 3 (forward: motions 1 then 3) and 4 (backward: 2 then 4).
  const struct {
    float z;
    std::vector<int> queue;
  } rows[] = {{-10, {1, 3}}, {10, {2, 4}}};
  // State and queue are set afresh for each row, since a fall is refused in some states and its
  // motions are added to whatever is queued. The fall also uses up the impact, which goes from 3
  // back to 0.
  for (const auto& r : rows) {
    mech->cannedQueue.clear();
    mech->motionState = CMech::kWalk;
    mech->localVelocity = {0, 0, r.z};
    mech->impactMagnitude = 3;
    mech->FallByMotion();
    EXPECT_EQ(mech->cannedQueue, r.queue) << r.z;
    EXPECT_EQ(mech->impactMagnitude, 0) << r.z;
  }
  // Falling, lying or dead: refused, and the queue is left alone.
  for (int state : {CMech::kFalling, CMech::kFallenBack, CMech::kFallenFront, CMech::kDead}) {
    mech->cannedQueue.clear();
    mech->motionState = state;
    EXPECT_FALSE(mech->Fall(3)) << state;
    EXPECT_FALSE(mech->QueueFallMotion(1)) << state;
    EXPECT_TRUE(mech->cannedQueue.empty()) << state;
  }
}

TEST_F(MechObjectTest, KnockDownThresholdsFollowTonnageAndGyroCriticals) {
  const struct {
    int chassis;
    float plain, afterCritical;
  } rows[] = {{0, 15.04f, 25.568f}, {7, 3.76f, 1.598f}};  // 100 and 10 tons
  for (const auto& r : rows) {
    mech->chassis = r.chassis;
    const float initial[5] = {0.47f, 0.376f, 15.04f, 3.76f, 11.28f};
    // Scaling changes the mech's own table, so it is written again for each row; otherwise the
    // second chassis would start from the first one's scaled numbers.
    for (int i = 0; i < 5; ++i) mech->impactThresholds[i] = initial[i];
    EXPECT_NEAR(mech->KnockDownThreshold(), r.plain, 1e-4f) << r.chassis;
    mech->ScaleImpactThresholds(0.85f);
    EXPECT_NEAR(mech->KnockDownThreshold(), r.afterCritical, 1e-3f) << r.chassis;
  }
}

TEST_F(MechObjectTest, KnockDownFellsTheMechBackwardFromAHitInFront) {
  mech->chassis = 0;
  // Update comes before GetForward so that the direction is read from an up-to-date transform.
  mech->Update();
  qVec3 f{};
  mech->GetForward(&f);
  // A hit from ahead pushes along -forward; one from behind along forward.
  const struct {
    float sign;
    std::vector<int> queue;
  } rows[] = {{1, {2, 4}}, {-1, {1, 3}}};
  for (const auto& r : rows) {
    mech->cannedQueue.clear();
    mech->motionState = CMech::kStand;
    // The argument is horizontal and built from the mech's own forward vector, so the result does
    // not hang on its heading. Sign 1, along forward, is expected to queue the backward fall 2
    // then 4, and sign -1 the forward fall 1 then 3.
    mech->KnockDown({f.x * r.sign, 0, f.z * r.sign});
    EXPECT_EQ(mech->cannedQueue, r.queue) << r.sign;
  }
}

// The motion depends on the side the mech lies on: 6 from its back, 5 from its front. Standing or
// still falling, GetUp queues nothing.
TEST_F(MechObjectTest, GetUpOnlyFromLying) {
  const struct {
    int state;
    std::vector<int> queue;
  } rows[] = {{CMech::kFallenBack, {6}}, {CMech::kFallenFront, {5}}, {CMech::kStand, {}}, {CMech::kFalling, {}}};
  for (const auto& r : rows) {
    mech->cannedQueue.clear();
    mech->motionState = r.state;
    mech->GetUp();
    EXPECT_EQ(mech->cannedQueue, r.queue) << r.state;
  }
}

TEST_F(MechObjectTest, FallAndGetUpPlayThroughTheQueue) {
  mech->chassis = 0;
  mech->bodyReady = 1;
  mech->motionState = CMech::kWalk;
  ASSERT_TRUE(mech->Fall(3));
  std::vector<int> states;
  // At most 400 steps of 0.05 s, or 20 s, so a mech that never stands up fails the comparison
  // below instead of looping forever. A state is recorded only when it differs from the last,
  // which leaves the bare sequence of changes.
  for (int i = 0; i < 400 && (states.empty() || states.back() != CMech::kStand); ++i) {
    mech->Integrate(0.05f);
    if (states.empty() || states.back() != mech->motionState) states.push_back(mech->motionState);
  }
  EXPECT_EQ(states, (std::vector<int>{CMech::kFalling, CMech::kFallenFront, CMech::kStand}));
  // It lay for the get-up delay before getting up.
  EXPECT_EQ(CMech::LastFinishedCanned(), 5);
}

TEST_F(MechObjectTest, ACrippledMechFallsDeadAndNeverGetsUp) {
  mech->chassis = 0;
  mech->bodyReady = 1;
  mech->motionState = CMech::kWalk;
  ASSERT_TRUE(mech->Fall(4));
  // The order counts: Fall refuses a mech that is already dead, so the fall is queued first and
  // the state changed afterwards.
  mech->motionState = CMech::kDead;  // destroyed as it fell
  for (int i = 0; i < 400 && mech->alive; ++i) mech->Integrate(0.05f);
  EXPECT_EQ(mech->alive, 0) << "leaves the update once the queue is played";
  EXPECT_EQ(mech->motionState, CMech::kDead);
  EXPECT_TRUE(mech->cannedQueue.empty());
}

// The frame-rate line's count of full updates: a dead mech playing out its queued fall counts
// each frame; once the queue is played, and while it walks, it does not.
TEST_F(MechObjectTest, ADeadMechPlayingItsQueueCountsAmongTheFramesFullUpdates) {
  mech->chassis = 0;
  mech->bodyReady = 1;
  mech->motionState = CMech::kWalk;
  // The counter is reached by reference and outlives the mech, so it is zeroed here and again at
  // the end to keep counts from leaking between tests.
  VehicleAiUpdateCount() = 0;
  mech->Integrate(0.05f);
  EXPECT_EQ(VehicleAiUpdateCount(), 0) << "a walking mech";
  ASSERT_TRUE(mech->Fall(4));
  mech->motionState = CMech::kDead;
  mech->Integrate(0.05f);
  EXPECT_EQ(VehicleAiUpdateCount(), 1);
  for (int i = 0; i < 400 && mech->alive; ++i) mech->Integrate(0.05f);
  ASSERT_TRUE(mech->cannedQueue.empty());
  // The loop has just run until the mech stopped being alive, so this is the final count; one more
  // Integrate must leave it unchanged.
  const int played = VehicleAiUpdateCount();
  EXPECT_GT(played, 1);
  mech->Integrate(0.05f);
  EXPECT_EQ(VehicleAiUpdateCount(), played) << "the queue played out";
  VehicleAiUpdateCount() = 0;
}

// A normal step first gives the mech a velocity from the motion; a step of 0 s must then leave it
// as it was. The check for a finite value guards against a division by the step length, which
// would give infinity or NaN.
TEST_F(MechObjectTest, AZeroLengthCannedStepKeepsTheVelocity) {
  mech->bodyReady = 1;
  mech->motionState = CMech::kWalk;
  ASSERT_TRUE(mech->QueueMotion(1, false));
  mech->PlayCannedMotions(0.05f);
  const qVec3 before = mech->localVelocity;
  ASSERT_TRUE(std::isfinite(before.z));
  mech->PlayCannedMotions(0.0f);
  EXPECT_TRUE(std::isfinite(mech->localVelocity.z));
  EXPECT_NEAR(mech->localVelocity.z, before.z, 1e-5f);
}

// The fuel rate is the share of the tank burned per second and depends on both jet count and
// chassis. AddJumpJet(false) works the rate out without adding a jet, so with none fitted it is 0.
TEST_F(MechObjectTest, JumpJetFuel) {
  const struct {
    int chassis, jets;
    float rate;
  } rates[] = {{2, 5, 0.1f}, {7, 2, 0.225f}, {2, 0, 0.0f}};
  for (const auto& r : rates) {
    mech->chassis = r.chassis;
    mech->jumpJets = 0;
    for (int i = 0; i < r.jets; ++i) mech->AddJumpJet(true);
    if (r.jets == 0) mech->AddJumpJet(false);
    EXPECT_FLOAT_EQ(mech->fuelRate, r.rate) << r.chassis << " " << r.jets;
  }
  // 5 on 50 tons: 10 s of thrust, 20 s to refill.
  mech->chassis = 2;
  // Setting the count to 4 and adding one brings it to 5 and makes AddJumpJet work the rate out
  // again, since the last row of the table left it at 0. At 0.1 per second, 100 steps of 0.1 s
  // empty a full tank.
  mech->jumpJets = 4;
  mech->AddJumpJet(true);
  controller.jump = 1;
  mech->airborne = 1;
  for (int i = 0; i < 100; ++i) mech->UpdateJumpJets(0.1f);
  EXPECT_NEAR(mech->jumpFuel, 0.0f, 1e-4f);
  controller.jump = 0;
  mech->airborne = 0;
  // Refilling runs at half the burning rate, 0.05 per second: 10 s on the ground brings the tank
  // to 0.5 and the next 10 s to 1.
  for (int i = 0; i < 100; ++i) mech->UpdateJumpJets(0.1f);
  EXPECT_NEAR(mech->jumpFuel, 0.5f, 1e-4f);
  for (int i = 0; i < 100; ++i) mech->UpdateJumpJets(0.1f);
  EXPECT_NEAR(mech->jumpFuel, 1.0f, 1e-4f);
}

TEST_F(MechObjectTest, JetsNeedAQuarterTankToStartAndLiftIsCapped) {
  mech->chassis = 2;
  for (int i = 0; i < 5; ++i) mech->AddJumpJet(true);
  controller.jump = 1;
  // 0.2 is just under the quarter needed to take off, yet enough to go on with. The same fuel is
  // therefore refused on the ground and accepted once the mech is airborne.
  mech->jumpFuel = 0.2f;
  EXPECT_EQ(mech->UpdateJumpJets(0.1f), 0) << "on the ground";
  EXPECT_EQ(mech->lift, 0.0f);
  mech->airborne = 1;
  EXPECT_EQ(mech->UpdateJumpJets(0.1f), 1) << "already in the air";
  // At command 1 the lift gained is (8 + 30) x 0.1 s = 3.8, where the 30 equals the gravity set in
  // SetUp. The much larger command and step that follow would go far beyond 6, where the lift is
  // cut off.
  EXPECT_NEAR(mech->lift, (8 + 30) * 0.1f, 1e-5f);
  controller.jump = 100;
  mech->UpdateJumpJets(0.5f);
  EXPECT_EQ(mech->lift, 6.0f);
  EXPECT_FLOAT_EQ(CMech::JumpCommandFromLift(CMech::JumpLiftFromCommand(0.7f)), 0.7f);
}

// With throttle 0.5 and top speed 20 the speed is 10. The stopping figure is speed over
// acceleration, 10 / 4 = 2.5, and it keeps the sign of the throttle: -20 / 4 = -5. The inverse is
// capped at full throttle, so 10 x 4 / 20 = 2 becomes 1, while 2 x 4 / 20 gives 0.4.
TEST_F(MechObjectTest, SpeedAndTurnConversions) {
  mech->topSpeed = 20;
  mech->turnRate = 1.5f;
  mech->acceleration = 4;
  controller.throttle = 0.5f;
  controller.turn = 1;
  EXPECT_FLOAT_EQ(mech->GetSpeed(), 10);
  EXPECT_FLOAT_EQ(mech->ThrottleToSpeed(0.25f), 5);
  EXPECT_FLOAT_EQ(mech->SpeedToThrottle(5), 0.25f);
  EXPECT_FLOAT_EQ(mech->GetStoppingDistance(), 2.5f);
  EXPECT_FLOAT_EQ(mech->StoppingDistanceAtThrottle(-1), -5);
  EXPECT_FLOAT_EQ(mech->ThrottleForStoppingDistance(10), 1);
  EXPECT_FLOAT_EQ(mech->ThrottleForStoppingDistance(2), 0.4f);
  EXPECT_FLOAT_EQ(mech->GetTurnRate(), (1 - 0.8f * 0.5f) * 1.5f);
  // Slot 76: a speed over the turn rate at that speed.
  EXPECT_FLOAT_EQ(mech->TurnRadius(10, 1), 10 / ((1 - 0.8f * 0.5f) * 1.5f));
  EXPECT_FLOAT_EQ(mech->GetTurnRadius(), mech->TurnRadius(10, 1));
  EXPECT_FLOAT_EQ(mech->TurnRadiusAtThrottle(-0.5f, 1), mech->TurnRadius(10, 1));
  // With no turn command the divisor is held at 0.0001, so the radius comes out very large but
  // finite.
  EXPECT_FLOAT_EQ(mech->TurnRadius(10, 0), 10 / 0.0001f);
  // The inverse takes the turn rate at the present throttle, 0.6 x 1.5 = 0.9, and does not solve
  // for the rate at the new one: 10 x 0.9 / 20 = 0.45.
  EXPECT_FLOAT_EQ(mech->ThrottleForTurnRadius(10, 1), 0.45f);
  qVec3 v{};
  mech->bodyReady = 1;
  mech->Update();
  mech->GetVelocity(&v);
  EXPECT_NEAR(v.z, -10, 1e-5f) << "along the forward vector";
}

// Turning slows with speed by the factor 1 - 0.8 x throttle: 0.2 at full throttle, 0.6 at half and
// 1 at rest. Turning at rest also writes a throttle of 0.99 x gaitTable[8] = 0.297, so the legs
// step while the mech turns.
TEST_F(MechObjectTest, TurningRateAndTurningInPlaceSteps) {
  mech->turnRate = 1.2566f;
  mech->gaitTable[8] = 0.3f;
  mech->SetDetailFlags(0);
  const struct {
    float throttle, turn, yaw, throttleAfter;
  } rows[] = {
      {1, 1, 0.2f * 1.2566f, 1},
      {0.5f, -1, -0.6f * 1.2566f, 0.5f},
      {0, 1, 1.2566f, 0.99f * 0.3f},  // on the spot: steps
  };
  for (const auto& r : rows) {
    controller.throttle = r.throttle;
    controller.turn = r.turn;
    mech->UpdateMotion(0.1f);
    EXPECT_FLOAT_EQ(mech->angularVelocity.y, r.yaw) << r.throttle;
    EXPECT_FLOAT_EQ(controller.throttle, r.throttleAfter) << r.throttle;
  }
  controller.turn = 0;
  // The yaw rate of the last row is cleared by hand, because UpdateMotion leaves it alone when
  // there is no turn command.
  mech->angularVelocity = {};
  mech->UpdateMotion(0.1f);
  EXPECT_EQ(mech->angularVelocity.y, 0) << "no turn command, nothing changes";
}

// Two skipped frames of 0.1 s are saved up as 0.2 s. When the controller answers 1 again, the
// third frame moves the mech by 10 x 0.3 = 3 in one step and empties the store, so no time is
// lost.
TEST_F(MechObjectTest, UpdateKeepsTheTimeWhileTheControllerSkips) {
  mech->bodyReady = 1;
  mech->localVelocity = {0, 0, -10};
  controller.run = 0;
  mech->Integrate(0.1f);
  mech->Integrate(0.1f);
  EXPECT_FLOAT_EQ(mech->accumulatedTime, 0.2f);
  EXPECT_EQ(mech->netUpdates, 2) << "the network update runs every call";
  controller.run = 1;
  mech->Integrate(0.1f);
  EXPECT_EQ(mech->accumulatedTime, 0);
  EXPECT_EQ(mech->netUpdates, 3);
  EXPECT_NEAR(mech->GetWorldPosition()->z, -3.0f, 1e-4f) << "one step over all three frames";
}

// With an empty canned queue a dead mech drops out on its first Integrate, before the controller
// is asked.
TEST_F(MechObjectTest, DeadMechLeavesTheUpdate) {
  mech->bodyReady = 1;
  mech->motionState = CMech::kDead;
  mech->Integrate(0.1f);
  EXPECT_EQ(mech->alive, 0);
  EXPECT_EQ(controller.updates, 0);
}

// The distances are squared, as the contact stores them. Bit 0 needs a player standing still and
// drops out when he moves; beyond 800 nothing is left, unless the mech is the player's target,
// which keeps 0x10.
TEST_F(MechObjectTest, DetailByDistanceFromThePlayer) {
  FakeController playerController;
  auto* player = new ObjectMech(place("player", 0, 0, 0), &playerController);
  SetPlayerMech(player);
  const uint32_t all = 0xFFFFFFFFu;
  const struct {
    const char* what;
    float playerThrottle;
    float d;
    bool targeted;
    uint32_t flags;
  } rows[] = {
      {"near, player still", 0, 50 * 50, false, all},
      {"near, player moving", 1, 50 * 50, false, 0x1c},
      {"middle, player still", 0, 200 * 200, false, 0x1d},
      {"middle, player moving", 1, 200 * 200, false, 0x1c},
      {"far", 0, 500 * 500, false, 0x10},
      {"beyond 800", 0, 900 * 900, false, 0},
      {"beyond 800, targeted", 0, 900 * 900, true, 0x10},
  };
  SensorContact contact(mech, player);
  SensorContact target(player, mech);
  for (const auto& r : rows) {
    playerController.throttle = r.playerThrottle;
    contact.squaredDistance = r.d;
    mech->playerContact = &contact;
    player->currentTarget = r.targeted ? &target : nullptr;
    // The reset comes before each query so that the flags are worked out anew for this row and not
    // kept from the one before.
    mech->OnSensorReset();
    mech->IsSensorActive();
    EXPECT_EQ(mech->detailFlags, r.flags) << r.what;
  }
  // The player's own mech keeps -2: none of its own 3-D sounds.
  player->IsSensorActive();
  EXPECT_EQ(player->detailFlags, 0xFFFFFFFEu);
  EXPECT_FALSE(player->Detail(0));
  // Both contacts live on this function's stack, so the pointers to them are dropped before they
  // go out of scope.
  mech->playerContact = nullptr;
  player->currentTarget = nullptr;
  delete player;
  SetPlayerMech(nullptr);
}

TEST_F(MechObjectTest, ModelVariantSwitchesBothTrees) {
  gw_node* trees[2] = {gwObject3DNew(), gwObject3DNew()};
  gwNodeAddChild(mech->GetNode(), trees[0]);
  mech->modelTrees[0] = trees[0];
  mech->modelTrees[1] = trees[1];
  mech->SetModelVariant(1);
  EXPECT_EQ(mech->modelVariant, 1);
  EXPECT_EQ(trees[0]->parent_count, 0);
  EXPECT_EQ(trees[1]->parent_count, 1);
  mech->SetModelVariant(0);
  EXPECT_EQ(mech->modelVariant, 0);
  EXPECT_EQ(trees[1]->parent_count, 0);
  // Switching back to variant 0 leaves tree 1 without a parent, so nothing else would free it;
  // tree 0 hangs under the mech's node again.
  gwNodeDeleteTree(trees[1]);
}

// Without a limp motion StartLimp fails and limpLeg stays at -1, the value for no limping leg.
// StopLimp is harmless when no limp was started.
TEST_F(MechObjectTest, LimpNeedsTheChassisLimpMotion) {
  EXPECT_FALSE(mech->StartLimp(0, false));
  EXPECT_EQ(mech->limpLeg, -1);
  mech->StopLimp();
  EXPECT_EQ(mech->limpLeg, -1);
}

}  // namespace

// ---- collision response ----

namespace {

// A box from (x0, y0, z0) to (x1, y1, z1) as the node's model.
Model3D* boxModel(float x0, float y0, float z0, float x1, float y1, float z1) {
  // Each face lists its corners counter-clockwise as seen from outside the box, so the normals
  // point outward; a new face should keep that order.
  Material t{};
  MatlNew(&t);
  Material* m = gModMatlGet(&t);
  Model3D* model = gModModelNew();
  qVec3 faces[6][4] = {
      {{x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}},
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
      {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},
      {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
      {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
      {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
  };
  for (auto& f : faces)
    gModModelAddPolygon(model, 4, f, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 1, nullptr, nullptr);
  return model;
}

// A vehicle whose Crush answer the test chooses. It records each strength it is given, so a test
// can check both the value and the number of calls.
class Crushable : public StandingVehicle<CGroundVehicle> {
 public:
  explicit Crushable(gw_node* node) : StandingVehicle<CGroundVehicle>(node, 2), vc(this) {}
  CController* GetController() override { return &vc; }
  bool Crush(float strength) override {
    strengths.push_back(strength);
    return crushes;
  }
  CVehicleController vc;
  bool crushes = false;
  std::vector<float> strengths;
};

class MechCollisionTest : public MechObjectTest {
 protected:
  // Everything sits around O, inside the world's extent.
  static constexpr float OX = 100, OZ = -100;
  void SetUp() override {
    MechObjectTest::SetUp();
    Probes(mech);
    const qVec3 o{OX, 0, OZ};
    mech->ResetAt(&o);
  }
  // Front probes 3 ahead (local -z), the top 8 up.
  static void Probes(CMech* m) {
    qVec3* p = m->collision.local;
    for (int i = 0; i < 3; ++i) {
      p[i] = {-1.0f + float(i), 2, -3};
      p[3 + i] = {-1.0f + float(i), 2, 3};
    }
    for (int i = 6; i < 10; ++i) p[i] = {0, 0.75f, 0};
    p[10] = {0, 8, 0};
    m->bodyReady = 1;
    m->topSpeed = 20;
    m->Update();
    m->ResetAt(m->GetWorldPosition());
  }
  // Deletes the entity and takes its node out of the world.
  template <class T>
  void Remove(T* entity) {
    // The node has to be fetched while the entity still exists, and it leaves the world before its
    // tree is freed, so the world never holds a freed node.
    gw_node* n = entity->GetNode();
    delete entity;
    gwNodeRemoveChild(world_, n);
    gwNodeDeleteTree(n);
  }
  // The corners are given relative to O and the box rises from 0 to 20, above the top probe at 8.
  // The flush follows the model change so that pending updates are applied before anything probes
  // the node.
  gw_node* Building(float x0, float z0, float x1, float z1) {
    gw_node* n = place("building", OX, 0, OZ);
    gwNodeSetModel(n, boxModel(x0, 0, z0, x1, 20, z1));
    gwListFlushUpdates();
    return n;
  }
};

// The wall's near face is 10 ahead of O and the front probes reach 3 ahead. Unhindered, 80 steps
// of 0.05 s at speed 10 would cover 40 units, so staying short of 9 ahead shows the wall stopping
// the mech while the sideways part of its heading carries it on.
TEST_F(MechCollisionTest, AMechWalkingIntoABuildingSlidesAlongIt) {
  Building(-100, -30, 100, -10);
  const qVec3 at = *mech->GetWorldPosition();
  mech->PlaceAt(&at, 0.6f);  // heading -z, turned toward -x
  const float x0 = mech->GetWorldPosition()->x;
  int slid = 0;
  for (int i = 0; i < 80; ++i) {
    mech->localVelocity = {0, 0, -10};
    mech->Integrate(0.05f);
    slid += mech->collision.flags[3];
    EXPECT_GT(mech->GetWorldPosition()->z, OZ - 9.0f) << "frame " << i;
  }
  EXPECT_GT(slid, 0);
  EXPECT_LT(mech->GetWorldPosition()->x, x0 - 5.0f) << "moved along the wall";
}

TEST_F(MechCollisionTest, SlidingAlongAWallCutsTheThrottleOrTurnsADriversRound) {
  Building(-100, -30, 100, -10);
  for (bool driving : {false, true}) {
    SCOPED_TRACE(driving);
    const qVec3 at{OX, 0, OZ};
    mech->PlaceAt(&at, 0.6f);
    controller.driving = driving;
    int slid = 0;
    // The loop ends at the first sliding frame, so exactly one correction is seen: 0.5 cut to a
    // tenth, 0.05, or turned round to -0.5 for a driver. The throttle is set again each frame for
    // the same reason.
    for (int i = 0; i < 80 && !slid; ++i) {
      controller.throttle = 0.5f;
      mech->localVelocity = {0, 0, -10};
      mech->Integrate(0.05f);
      slid = mech->collision.flags[3];
    }
    ASSERT_TRUE(slid);
    EXPECT_FLOAT_EQ(controller.throttle, driving ? -0.5f : 0.05f);
  }
}

// A wall in front that gives way to nothing and takes no end of pushing: every frame the
// response slides the mech off it and the probe from the old points finds it again. The mech
// is held there a few frames at most, then free to turn away.
TEST_F(MechCollisionTest, AContactNoResponseClearsHoldsTheMechAFewFramesAtMost) {
  // The block reaches from 2.5 to 3.5 ahead, so the front probes start inside it.
  gw_node* block = Building(-100, -3.5f, 100, -2.5f);
  qWepSetCollideCallback(nullptr, block, [](void*, const gw_di_hit*, float) { return 100.0f; });
  const qVec3 at{OX, 0, OZ};
  mech->PlaceAt(&at, 0.0f);
  int heldMost = 0;
  qQuat before = mech->orientation;
  float turned = 0;
  for (int i = 0; i < 40; ++i) {
    mech->localVelocity = {0, 0, -10};
    mech->angularVelocity.y = 1.0f;
    mech->Integrate(0.05f);
    heldMost = std::max(heldMost, mech->collision.held);
    // The y part of the orientation is the sine of half the yaw, so the 0.05 asked for below is
    // about 0.1 radian of the 2 radians the mech would turn unhindered.
    turned = std::max(turned, std::fabs(mech->orientation.y - before.y));
  }
  EXPECT_GT(heldMost, 0) << "the wall never held the mech";
  EXPECT_LE(heldMost, 10);
  EXPECT_GT(turned, 0.05f) << "the mech never turned away";
  qWepRemoveHitCallbacks(block);
}

TEST_F(MechCollisionTest, AStillMechTestsOnlyItsTop) {
  // A wall right across the front probes' path: found only while the mech moves.
  Building(-100, -3.5f, 100, -2.5f);
  mech->localVelocity = {};
  mech->slideVelocity = {};
  mech->ProbeCollisions();
  EXPECT_EQ(mech->collision.clear, 1);
  mech->localVelocity = {0, 0, -1};
  // The old points are put at 2 ahead, in front of the wall's near face at 2.5, while the probes
  // themselves stand at 3 ahead. The path between the two therefore crosses the face.
  for (int i = 0; i < 3; ++i) mech->collision.previous[i].z = OZ - 2;
  mech->ProbeCollisions();
  EXPECT_EQ(mech->collision.clear, 0);
  EXPECT_FALSE(mech->collision.lists[MechCollisionState::kWalls].empty());
  // ProbeCollisions is called directly here, so the lists it filled must be released by hand.
  mech->collision.FreeLists();
}

TEST_F(MechCollisionTest, MechsTradeDamageOnlyWithEnemiesButAlwaysSlide) {
  const struct {
    bool allied;
    bool touched;
  } rows[] = {{true, false}, {false, true}};
  for (const auto& r : rows) {
    auto* other = new ObjectMech(place("other", OX, 0, OZ - 4), &controller);
    other->Update();
    gwNodeSetModel(other->GetNode(), boxModel(-3, 0, -1, 3, 10, 1));
    // The tag ties the node to its mech, which is how a hit on the model ends up in the list of
    // mechs and not among the walls.
    CNodeObjectRef(other->GetNode()).Tag(other);
    gwListFlushUpdates();
    other->allies = r.allied ? mech->teamMask : 0;
    mech->lastTouched = nullptr;
    mech->localVelocity = {0, 0, -10};
    mech->velocity = {0, 0, -10};
    // The front probes are swept by hand from O to 4 ahead, through the other mech's near face at
    // 3 ahead.
    for (int i = 0; i < 3; ++i) mech->collision.previous[i] = {OX - 1.0f + float(i), 2, OZ};
    for (int i = 0; i < 3; ++i) mech->collision.current[i] = {OX - 1.0f + float(i), 2, OZ - 4};
    mech->ProbeCollisions();
    ASSERT_FALSE(mech->collision.lists[MechCollisionState::kMechs].empty()) << r.allied;
    mech->CollideWithMech(mech->collision.lists[MechCollisionState::kMechs].front());
    mech->collision.FreeLists();
    EXPECT_EQ(mech->lastTouched != nullptr, r.touched) << r.allied;
    EXPECT_EQ(mech->collision.flags[1], 1) << r.allied;
    EXPECT_NE(mech->slideVelocity.z, 0.0f) << r.allied;
    EXPECT_EQ(other->pushVelocity.z != 0.0f, r.touched) << r.allied;
    Remove(other);
    mech->slideVelocity = {};
  }
}

// The push is 1.1 times what is missing to a distance of 9: at 4 it is 5 x 1.1 = 5.5, at 8 it is
// 1.1, and at 10 nothing happens. The other mech stands on the +x side, so this one moves toward
// -x.
TEST_F(MechCollisionTest, ASensedMechCloserThanNineIsPushedApart) {
  const struct { float distance, moved; } rows[] = {{4, 5.5f}, {8, 1.1f}, {10, 0}};
  for (const auto& r : rows) {
    auto* other = new ObjectMech(place("other", OX + r.distance, 0, OZ), &controller);
    other->Update();
    const qVec3 origin{OX, 0, OZ};
    mech->SetPosition(&origin);
    mech->localVelocity = {};
    mech->slideVelocity = {};
    mech->accumulatedTime = 0;
    mech->collision.flags[1] = 0;
    mech->contacts.push_back(new SensorContact(mech, other));
    const bool pushed = mech->PushApartFromSensed();
    EXPECT_EQ(pushed, r.moved > 0) << r.distance;
    EXPECT_NEAR(mech->GetWorldPosition()->x, OX - r.moved, 1e-4f) << r.distance;
    // The contact refers to the other mech, so it goes before that mech is deleted.
    mech->ClearContacts();
    Remove(other);
  }
}

// The strength here is 100 / 400 x 20 = 5 in both rows. A vehicle that is crushed stays where it
// is; one that is not is pushed 10 x 100 x 0.5 x 0.1 x 0.1 = 5 units along the mech's velocity.
TEST_F(MechCollisionTest, VehiclesInTheWayAreCrushedOrPushed) {
  const struct {
    bool crushes;
    bool moved;
  } rows[] = {{true, false}, {false, true}};
  for (const auto& r : rows) {
    auto* v = new Crushable(place("tank", OX, 0, OZ - 4));
    v->Update();
    gwNodeSetModel(v->GetNode(), boxModel(-0.5f, 0, -1, 0.5f, 4, 1));  // only the middle probe meets it
    CNodeObjectRef(v->GetNode()).Tag(v);
    gwListFlushUpdates();
    v->crushes = r.crushes;
    v->vc.dynamics.params.inverseMass = 0.5f;
    mech->chassis = 0;  // 100 tons
    mech->velocity = {0, 0, -10};
    mech->localVelocity = {0, 0, -10};
    mech->accumulatedTime = 0.1f;
    for (int i = 0; i < 3; ++i) mech->collision.previous[i] = {OX - 1.0f + float(i), 2, OZ};
    for (int i = 0; i < 3; ++i) mech->collision.current[i] = {OX - 1.0f + float(i), 2, OZ - 4};
    mech->ProbeCollisions();
    ASSERT_FALSE(mech->collision.lists[MechCollisionState::kVehicles].empty());
    mech->PushVehicles();
    mech->collision.FreeLists();
    // The box is 1 wide and the front probes stand 1 apart, so a single probe hits and Crush is
    // expected just once.
    ASSERT_EQ(v->strengths.size(), 1u);
    EXPECT_FLOAT_EQ(v->strengths.front(), 100.0f / 400.0f * 20.0f) << "(vx^2 + vz^2) / top speed^2 x 20";
    // Pushed by the mech's velocity x its mass x the inverse mass x 0.1 x dt.
    EXPECT_NEAR(v->GetWorldPosition()->z, OZ - 4.0f - (r.moved ? 10 * 100 * 0.5f * 0.1f * 0.1f : 0.0f), 1e-4f);
    EXPECT_EQ(mech->collision.flags[0], 1);
    Remove(v);
  }
}

}  // namespace
