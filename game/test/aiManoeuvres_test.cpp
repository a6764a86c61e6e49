// The scan and jump manoeuvres: braking before looking, the jets' fuel hysteresis, the
// scan count while one runs, the hold time, and the end of an interrupted manoeuvre.
#include <gtest/gtest.h>

#include "ai/aiManoeuvres.h"
#include "aiFixture.h"
#include "world/aiOrderNets.h"
#include "world/mission.h"
#include "world/sensors.h"

namespace {

using korv3test::AiTest;
using korv3test::CountingOrder;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;

class ManoeuvreTest : public AiTest {};

TEST(Manoeuvre, BrakeAndThrustRules) {
  struct {
    float speed, brake;
  } brakes[] = {{0, 0}, {1, 0}, {-1, 0}, {1.5f, -0.1f}, {3, -0.4f}, {20, -1}, {-1.5f, 0.1f}, {-30, 1}};
  for (auto c : brakes) EXPECT_FLOAT_EQ(ManoeuvreBrake(c.speed), c.brake) << c.speed;
  // Fuel falling from 0.7 to 0.05, then refilling.
  float thrust = 1;
  std::vector<std::pair<float, float>> seen;
  for (float f : {0.7f, 0.5f, 0.2f, 0.1f, 0.09f, 0.05f, 0.3f, 0.59f, 0.6f, 0.4f}) {
    thrust = ManoeuvreThrust(f, thrust);
    seen.push_back({f, thrust});
  }
  const float expected[] = {1, 1, 1, 1, 0, 0, 0, 0, 1, 1};
  for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].second, expected[i]) << seen[i].first;
}

TEST_F(ManoeuvreTest, AScanBrakesThenFacesTheNearestEnemyForItsHoldTime) {
  CAiPilotParams p = korv3test::LayerOnlyParams();
  p.block.scanMinHold = 2;
  p.block.scanMaxHold = 2;
  p.block.flags &= ~AIP_QUIT_SCAN_ON_TRIGGER;
  CountingOrder below;
  RecordingPilot pilot(p);
  DrivingVehicle* v = drive(&pilot, 0, 0);
  auto* enemy = make<DrivingVehicle>("enemy", -50, 0, 1);  // to the left
  auto* c = new SensorContact(v, enemy);
  v->contacts.push_back(c);
  pilot.PushAction(&below);
  v->speed = 1.5f;
  pilot.PushAction(ScanOrder());
  EXPECT_EQ(pilot.scanCount, 1);
  pilot.TopLayer()->Update(0.1f);
  EXPECT_FLOAT_EQ(pilot.throttle, -0.1f);  // still braking: no target looked for
  EXPECT_EQ(pilot.scanContactFlag, 0);
  v->speed = 0;
  pilot.TopLayer()->Update(0.1f);
  EXPECT_EQ(pilot.scanContactFlag, 1);
  EXPECT_GT(pilot.turn, 0);  // toward -x
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), ScanOrder());
  Mission().elapsed = 1.9f;
  pilot.TopLayer()->Update(0.1f);
  EXPECT_EQ(pilot.scanCount, 1);
  Mission().elapsed = 2.0f;
  pilot.TopLayer()->Update(0.1f);  // the hold is over: the layer ends
  EXPECT_EQ(pilot.scanCount, 0);
  EXPECT_EQ(below.resumes, 1);
  v->contacts.clear();
  delete c;
}

TEST_F(ManoeuvreTest, AnInterruptedManoeuvreEndsWhenResumedAndScansNeverJet) {
  CountingOrder below, over;
  RecordingPilot pilot;
  drive(&pilot, 0, 0);
  pilot.PushAction(&below);
  const int layers = pilot.LayerCount();
  pilot.PushAction(JumpOrder());  // not a mech: no jets either
  pilot.TopLayer()->Update(0.1f);
  EXPECT_EQ(pilot.scanCount, 1);
  pilot.PushAction(&over);
  EXPECT_EQ(pilot.scanCount, 0);  // handed over to the finish order
  pilot.PopLayer();               // resumed: the finish order ends the layer
  EXPECT_EQ(pilot.LayerCount(), layers);
  EXPECT_EQ(below.resumes, 1);

  pilot.PushAction(ScanOrder());
  pilot.TopLayer()->Update(0.1f);
  EXPECT_EQ(pilot.scanCount, 1);
  pilot.PopLayer();
  EXPECT_EQ(pilot.scanCount, 0);
}

// A pilot whose trigger is held.
class FiringPilot : public RecordingPilot {
 public:
  using RecordingPilot::RecordingPilot;
  bool IsTriggerPulled() override { return firing; }
  bool firing = false;
};

// With the quit flag a scan that faces its target ends the frame after one in which the
// pilot's trigger is not pulled, and the layer below resumes; while the trigger is held, or
// without the flag, the scan keeps facing for its whole hold.
TEST_F(ManoeuvreTest, TheQuitFlagEndsAScanOnceThePilotHoldsFire) {
  struct Case {
    bool flag, firing, ends;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.flag) + " " + std::to_string(c.firing));
    CAiPilotParams p = korv3test::LayerOnlyParams();
    p.block.scanMinHold = p.block.scanMaxHold = 10;
    if (c.flag)
      p.block.flags |= AIP_QUIT_SCAN_ON_TRIGGER;
    else
      p.block.flags &= ~AIP_QUIT_SCAN_ON_TRIGGER;
    CountingOrder below;
    FiringPilot pilot(p);
    DrivingVehicle* v = drive(&pilot, 0, 0);
    auto* e = new SensorContact(v, make<DrivingVehicle>("enemy", 0, -50, 1));
    v->contacts.push_back(e);
    pilot.firing = c.firing;
    pilot.PushAction(&below);
    pilot.PushAction(ScanOrder());
    pilot.TopLayer()->Update(0.1f);  // stopped already: finds the enemy and faces it
    EXPECT_EQ(pilot.scanCount, 1) << "the facing frame itself runs";
    for (int i = 0; i < 20; ++i) pilot.TopLayer()->Update(0.1f);
    EXPECT_EQ(pilot.scanCount, c.ends ? 0 : 1);
    EXPECT_EQ(below.resumes, c.ends ? 1 : 0);
    v->contacts.clear();
    delete e;
  }
}

TEST_F(ManoeuvreTest, TheTriggerScanTakesTheScanOrJumpChoice) {
  for (int choice : {0, 1, 2}) {
    CAiPilotParams p = korv3test::LayerOnlyParams();
    p.block.scanOrJump = choice;
    RecordingPilot pilot(p);
    drive(&pilot, 0, 0);
    const int layers = pilot.LayerCount();
    pilot.nextTimerScan = 5;
    pilot.StartScanOrJump();
    if (choice == 2) {
      EXPECT_EQ(pilot.LayerCount(), layers);
      EXPECT_EQ(pilot.nextTimerScan, 5);
    } else {
      EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), choice == 0 ? ScanOrder() : JumpOrder());
      EXPECT_EQ(pilot.nextTimerScan, FLT_MAX);
    }
  }
}

}  // namespace
