// Steering: turn rates with their dead band, completed steering targets, the segment tracker
// giving way to a vehicle ahead, approach throttles, and a travel that finds no link to take.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aiSteering.h"
#include "aiFixture.h"
#include "world/mission.h"

namespace {

using korv3test::AiTest;
using korv3test::CountingOrder;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;
using korv3test::TestPlace;

// Where dot is negative the target lies behind, and the dead band no longer applies: a cross of
// -0.01 already gives a full turn of -1, and a cross of exactly 0 picks +1, so the vehicle never
// sits still facing away.
TEST(Steering, TurnFromCrossOutsideTheDeadBand) {
  struct Case {
    float cross, dot, turn;
  };
  const Case cases[] = {
      {0.1f, 1, 0.1f},  {0.2f, 1, 0.1354f}, {1.0f, 1, 1.0f},   {-0.2f, 1, -0.1354f}, {-1.0f, 1, -1.0f},
      {0.05f, 1, 0.0f}, {-0.08f, 1, 0.0f},  {0.05f, -0.1f, 1}, {-0.01f, -0.1f, -1},  {0.0f, -1, 1},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(TurnFromCross(c.cross, TurnDeadBand(), c.dot), c.turn, 1e-4f) << c.cross << " " << c.dot;
  // The sweep guards the edge of the dead band: a turn is either exactly 0 or at least 0.1 in
  // size, with no faint rates in between.
  for (float cross = -1; cross <= 1; cross += 0.001f) {
    const float t = std::fabs(TurnFromCross(cross, TurnDeadBand(), 1));
    EXPECT_TRUE(t == 0 || t >= 0.1f) << cross;
  }
}

TEST(Steering, TurnRateNearTheNoseAndRightBehind) {
  const qVec3 forward{0, 0, -1};  // yaw 0
  // Yaw 0 looks along -z and positive angles swing toward -x, so at(90) is (-1, 0, 0) and at(180)
  // is (0, 0, 1).
  auto at = [](float degrees) {
    const float r = degrees * 3.14159265f / 180;
    return qVec3{-std::sin(r), 0, -std::cos(r)};  // degrees to the left (positive yaw)
  };
  struct Case {
    float degrees, previous, turn;
  };
  // Within about 5 degrees of the nose the turn is 0 whatever the previous one was. Nearly
  // straight behind, the previous turn is kept, as 179 degrees with -0.5 shows, so small changes
  // of side don't flip the direction; with no previous turn, 180 degrees gives +1.
  const Case cases[] = {{4.9f, 0, 0}, {-4.9f, 0.7f, 0}, {180, 0, 1}, {179, -0.5f, -0.5f}, {90, 0, 1}, {-90, 0, -1}};
  for (const Case& c : cases) {
    const qVec3 d = at(c.degrees);
    float dot = 0;
    EXPECT_NEAR(TurnRate(&forward, &d, &dot, nullptr, c.previous, TurnDeadBand()), c.turn, 1e-5f) << c.degrees;
  }
  bool reverse = false;
  // At 170 degrees to the left the tail is only 10 degrees off the target, so reversing is chosen.
  // The dot then comes from the tail, cos(10) or about 0.985, and the turn has the opposite sign
  // to the one the nose would need.
  const qVec3 behindLeft = at(170);
  float dot = 0;
  const float t = TurnRateWithReverse(&forward, &behindLeft, &dot, nullptr, 0, TurnDeadBand(), &reverse);
  EXPECT_TRUE(reverse);
  EXPECT_GT(dot, 0.9f);  // measured with the tail
  EXPECT_LT(t, 0.0f);    // the tail swings toward the target
}

TEST(Steering, CompletedTargetsAndTheirFallbacks) {
  struct Case {
    qVec3 start, end, fallback, direction;
    float length;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 5, -10}, {1, 0, 0}, {0, 0, -1}, 10},    // long enough: its own direction, y ignored
      {{0, 0, 0}, {0.5f, 0, 0}, {3, 7, 0}, {1, 0, 0}, 0.5f},  // short: the fallback, flattened
      {{0, 0, 0}, {0.5f, 0, 0}, {0, 2, 0}, {0, 0, 1}, 0.5f},  // a zero fallback: (0, 0, 1)
      {{2, 0, 2}, {2, 0, 2}, {0, 0, -1}, {0, 0, -1}, 0.1f},   // never shorter than 0.1
  };
  for (const Case& c : cases) {
    SteeringTarget t;
    StartSteeringTarget(&t, &c.start);
    CompleteSteeringTarget(&t, &c.end, &c.fallback, 3);
    EXPECT_EQ(t.tag, 3);
    EXPECT_FLOAT_EQ(t.length, c.length);
    EXPECT_FLOAT_EQ(t.direction.x, c.direction.x);
    EXPECT_FLOAT_EQ(t.direction.z, c.direction.z);
    // Start, direction and length must agree on the end point even when a fallback replaced the
    // direction, so the start may move. In the third case the end (0.5, 0, 0) with direction (0,
    // 0, 1) and length 0.5 needs a start at (0.5, 0, -0.5).
    EXPECT_FLOAT_EQ(t.start.x + t.length * t.direction.x, c.end.x);
    EXPECT_FLOAT_EQ(t.start.z + t.length * t.direction.z, c.end.z);
  }
}

class TrackerTest : public AiTest {};

TEST_F(TrackerTest, AVehicleAheadGoingAlongHoldsTheCursorBackOneGoingAgainstDoesNot) {
  struct Case {
    float otherYaw;
    float cursor;
  };
  // The travel runs toward -z; a vehicle 15 ahead at the aim point's side.
  for (const Case& c : {Case{0, 205}, Case{3.14159265f, 200}, Case{1.5707963f, 200}}) {
    RecordingPilot pilot;
    DrivingVehicle* v = drive(&pilot, 0, -10);
    auto* other = make<DrivingVehicle>("other", 0, -25, 2);
    other->Place(0, -25, c.otherYaw);
    const qVec3 from{0, 0, 0}, to{0, 0, -200};
    // The rate is 0, so the cursor would stay at the segment's length of 200 by itself. It counts
    // the distance left to the end, so 205 puts the aim point 5 behind the start. The other
    // vehicle's yaw of 0 goes along with the travel, pi comes against it and half pi crosses it.
    pilot.tracker.SetSegment(&from, &to, 0, nullptr);
    v->contacts.push_back(new SensorContact(v, other));
    pilot.tracker.Update(0.1f, v);
    EXPECT_NEAR(pilot.tracker.cursor, c.cursor, 1e-3f) << c.otherYaw;
    // The contact was built on the other vehicle, so it goes before that vehicle is deleted and
    // the next case starts with an empty list.
    v->ClearContacts();
    delete other;
  }
}

TEST_F(TrackerTest, TheCursorFallsAtItsRateAndFollowsAVehicleLeftBehind) {
  RecordingPilot pilot;
  DrivingVehicle* v = drive(&pilot, 0, 0);
  const qVec3 from{0, 0, 0}, to{0, 0, -100};
  // At a rate of 10 one second takes the cursor from 100 to 90, which puts the aim point at z -10.
  pilot.tracker.SetSegment(&from, &to, 10, nullptr);
  pilot.tracker.Update(1, v);
  EXPECT_FLOAT_EQ(pilot.tracker.cursor, 90);
  qVec3 aim = pilot.tracker.AimPoint();
  EXPECT_FLOAT_EQ(aim.z, -10);
  // Left to its rate the cursor would be at 40 after these five seconds. It stops at 70 instead,
  // because the vehicle is still at z 0 and the aim may lead it by 30 at most.
  for (int i = 0; i < 5; ++i) pilot.tracker.Update(1, v);  // the vehicle stands: the aim waits 30 ahead
  EXPECT_FLOAT_EQ(pilot.tracker.cursor, 70);
  EXPECT_FLOAT_EQ(pilot.tracker.vehicleAlong, 30);
}

TEST_F(TrackerTest, ApproachKeepsItsDistance) {
  CAiPilotParams params;
  params.block.approachRange = 50;
  params.block.minimumRange = 42;
  struct Case {
    float distance;
    bool keep;
    float throttle;
    bool arrived;
  };
  // The throttle at 50 is sqrt(80) / 10, about 0.894. At 30 the keep flag decides: with it the
  // vehicle backs off and has not arrived, without it the vehicle stops and counts as arrived.
  const Case cases[] = {
      {200, false, 1, false},                             // far: full throttle (capped)
      {50, false, std::sqrt(2 * 10 * 4.0f) / 10, false},  // braking to stop 4 short
      {45, true, 0, true},                                // within the approach range
      {30, true, -1, false},                              // too close and facing it: back away
      {30, false, 0, true},
  };
  for (const Case& c : cases) {
    RecordingPilot pilot(params);
    DrivingVehicle* v = drive(&pilot, 0, 0);
    const qVec3 target{0, 0, -c.distance};
    float turn = 0, throttle = 0;
    EXPECT_EQ(ApproachTarget(&pilot, v, &target, v->GetWorldPosition(), &turn, &throttle, c.keep), c.arrived)
        << c.distance;
    EXPECT_NEAR(throttle, c.throttle, 1e-5f) << c.distance;
    // The throttle goes both to the caller's variable and to the pilot, and the two must match.
    // The target is straight ahead in each case, so no turn is expected.
    EXPECT_EQ(pilot.throttle, throttle);
    EXPECT_EQ(turn, 0.0f);
  }
}

// A place travelled to along the tracker.
class TravelPlace : public TestPlace {
 public:
  using TestPlace::TestPlace;
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override {
    // The travel instance is built in the storage the layer hands over, with this place as its
    // order.
    return ConstructAction<CAiPathTravelInstance>(storage, layer, this);
  }
};

TEST_F(TrackerTest, ATravelWithoutASelectableLinkWaitsFiveSecondsThenTriesAgain) {
  CountingOrder next;  // outlives the pilot, whose layer ends running it
  RecordingPilot pilot;
  DrivingVehicle* v = drive(&pilot, 0, -100);
  TravelPlace place(0, -100);
  pilot.PushAction(&place);
  float now = 0;
  // The mission clock moves before the pilot thinks, so the wait's deadline is measured against
  // the same time the test keeps in now.
  auto frame = [&] {
    now += 1;
    Mission().elapsed = now;
    pilot.Think(1);
  };
  for (int i = 0; i < 6; ++i) frame();
  auto* travel = static_cast<CAiPathTravelInstance*>(pilot.TopLayer()->action);
  ASSERT_EQ(travel->CurrentOrder(), &place);
  ASSERT_EQ(travel->state, 2);
  const float until = travel->waitUntil;
  EXPECT_LE(until - now, 5.0f);
  EXPECT_EQ(pilot.throttle, 0.0f);
  place.links.push_back(&next);  // a link appears while it waits
  // The new link must not cut the wait short: the place stays the current order on every frame
  // that ends before the deadline.
  while (now + 1 < until) {
    frame();
    EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), &place) << now;
  }
  // The first of these frames reaches or passes the deadline, and the second leaves room for the
  // change of order to show.
  frame();
  frame();
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), &next);
  EXPECT_EQ(pilot.startPosition.z, -100.0f);
  (void)v;
}

TEST_F(TrackerTest, ATravelDrivesTheVehicleToItsPlace) {
  RecordingPilot pilot;
  DrivingVehicle* v = drive(&pilot, 0, 0);
  TravelPlace place(60, -80);
  pilot.PushAction(&place);
  // The place is 100 away, since 60 and 80 are the sides of a right triangle, and the run gives
  // the vehicle 40 seconds to get there. Driving after each Think applies that frame's commands.
  for (int i = 0; i < 400; ++i) {
    Mission().elapsed = i * 0.1f;
    pilot.Think(0.1f);
    v->Drive(0.1f);
  }
  const qVec3* p = v->GetWorldPosition();
  EXPECT_NEAR(p->x, 60, 6);
  EXPECT_NEAR(p->z, -80, 6);
  // State 2 is also where the waiting travel above stands: this place has no link either, so the
  // travel stays on the layer and the cast remains valid.
  EXPECT_EQ(static_cast<CAiPathTravelInstance*>(pilot.TopLayer()->action)->state, 2);
}

}  // namespace
