// The mech controller: commands, smoothing of throttle, turn and jump jet, shut-down, reset.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aiControllers.h"
#include "mechBodyFixture.h"

namespace {

using bodyfixture::BodyMech;

class ControllerTest : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    mech = new BodyMech(place("mech", 50, 0, -50));
    mech->throttleUpRate = 2.0f;
    mech->throttleDownRate = 4.0f;
    mech->turnRate = 3.0f;
  }
  BodyMech* mech = nullptr;
  CMechController& c() { return mech->controller; }
};

TEST_F(ControllerTest, StartsAsDocumented) {
  EXPECT_EQ(c().controlMode, 2u);
  EXPECT_EQ(c().throttleSpringsBack, 1);
  EXPECT_EQ(c().lastHat, 1u);
  EXPECT_EQ(c().motionEnable[0], 0);
  EXPECT_EQ(c().motionEnable[1], 1);
  EXPECT_EQ(c().GetVehicle(), mech);
  EXPECT_TRUE(c().IsOwnedByVehicle());
  EXPECT_EQ(c().AsMechController(), &c());
  EXPECT_EQ(c().NextController(), static_cast<CControlInput*>(&c()));
}

TEST_F(ControllerTest, SetThrottleClampsAndKeepsTheSignOfTheLastNonZeroCommand) {
  struct Row {
    float before;  // reverse flag set by a first command
    float command;
    float stored;
    bool reverse;
  } rows[] = {
      {-0.5f, 0.0f, 0.0f, true},  {0.5f, 0.0f, 0.0f, false},  {0.5f, -0.2f, -0.2f, true},
      {-0.5f, 1.7f, 1.0f, false}, {0.5f, -3.0f, -1.0f, true},
  };
  for (const Row& r : rows) {
    c().SetThrottle(r.before);
    c().SetThrottle(r.command);
    EXPECT_FLOAT_EQ(c().GetThrottleCommand(), r.stored) << r.command;
    EXPECT_EQ(c().IsReversing(), r.reverse) << r.before << " then " << r.command;
  }
}

TEST_F(ControllerTest, ThrottleSmoothsWithTheBitLevelExponential) {
  // e^x from the bits: exact at 0, within a few per cent elsewhere, never above 1 for x < 0.
  for (float x : {0.0f, -0.01f, -0.1f, -0.5f, -1.0f, -3.0f}) {
    EXPECT_NEAR(FastExpBits(x), std::exp(x), 0.07f * std::exp(x) + 1e-6f) << x;
    EXPECT_LE(FastExpBits(x), 1.0f);
  }
  c().SetThrottle(1.0f);
  const float dt = 0.1f;
  const float h = FastExpBits(-2.0f * dt);  // speeding up: the acceleration rate
  c().Update(dt);
  EXPECT_FLOAT_EQ(c().GetThrottle(), 1.0f - h);
  // Slowing down from above the command uses the deceleration rate.
  c().throttle = 0.8f;
  c().SetThrottle(0.1f);
  const float h2 = FastExpBits(-4.0f * dt);
  c().Update(dt);
  EXPECT_FLOAT_EQ(c().GetThrottle(), h2 * 0.8f + (1 - h2) * 0.1f);
}

TEST_F(ControllerTest, CloseCommandsAreReachedAtOnceAndZeroTimeMovesNothing) {
  c().throttle = 0.5f;
  c().SetThrottle(0.508f);
  c().Update(0.0f);
  EXPECT_FLOAT_EQ(c().GetThrottle(), 0.508f);

  c().throttle = 0.0f;
  c().SetThrottle(1.0f);
  c().SetTurn(1.0f);
  c().SetJumpJet(1.0f);
  EXPECT_EQ(c().Update(0.0f), 1);
  EXPECT_FLOAT_EQ(c().GetThrottle(), 0.0f);
  EXPECT_FLOAT_EQ(c().GetTurn(), 0.0f);
  EXPECT_FLOAT_EQ(c().GetJumpJet(), 0.0f);
}

TEST_F(ControllerTest, TurnAndJumpJetApproachTheirCommands) {
  c().SetTurn(1.0f);
  c().Update(0.1f);
  EXPECT_FLOAT_EQ(c().GetTurn(), 0.3f);
  // Twice as fast with joystick axes.
  c().turn = 0;
  c().controlFlags = CMechController::kFlagJoystickAxes;
  c().Update(0.1f);
  EXPECT_FLOAT_EQ(c().GetTurn(), 0.6f);
  // Within 0.05 the command is taken.
  c().turn = 0.96f;
  c().Update(0.01f);
  EXPECT_FLOAT_EQ(c().GetTurn(), 1.0f);

  c().SetJumpJet(1.0f);
  c().Update(0.1f);
  EXPECT_FLOAT_EQ(c().GetJumpJet(), 0.7f);
  c().SetJumpJet(0.0f);
  c().Update(0.1f);
  EXPECT_NEAR(c().GetJumpJet(), 0.7f - 0.7f * 0.9f, 1e-6f);
}

TEST_F(ControllerTest, AShutDownMechReadsZeroAfterItsNextUpdate) {
  c().SetThrottle(-1.0f);
  c().SetTurn(1.0f);
  c().Update(0.5f);
  ASSERT_NE(c().GetThrottle(), 0.0f);
  mech->shutDown = 1;
  EXPECT_EQ(c().Update(0.1f), 1);
  EXPECT_EQ(c().GetThrottle(), 0.0f);
  EXPECT_EQ(c().GetTurn(), 0.0f);
  EXPECT_EQ(c().GetThrottleCommand(), 0.0f);
  EXPECT_TRUE(c().IsReversing());  // motion reset keeps the direction
}

// An AI pilot answers the controller's motion-reset hook with nothing, yet its mech must stop
// when it is asked to shut down: a walking mech shuts down only once it stands, so a throttle
// kept would walk it on for ever, never shut down, never cooled and started again.
TEST_F(ControllerTest, AShutDownAiMechReadsZeroAfterItsNextUpdate) {
  CAiPilotParams p;
  p.block.scanOnTime = p.block.scanOnHit = 0;
  CAiMechController k(mech, nullptr, p);
  k.SetThrottle(-0.5f);
  k.SetTurn(1.0f);
  k.AfterThink(0.5f);
  ASSERT_NE(k.GetThrottle(), 0.0f);
  mech->shutDown = 1;
  k.AfterThink(0.1f);
  EXPECT_EQ(k.GetThrottle(), 0.0f);
  EXPECT_EQ(k.GetTurn(), 0.0f);
  EXPECT_EQ(k.GetThrottleCommand(), 0.0f);
}

TEST_F(ControllerTest, StopAllAndResetClearTheCommands) {
  c().SetThrottle(0.7f);
  c().SetTurn(-0.4f);
  c().SetJumpJet(1);
  c().SetJumpJetForward(1);
  c().SetJumpJetSideways(-1);
  c().SetCommandFlag(1);
  c().StopAll();
  EXPECT_EQ(c().GetThrottleCommand(), 0.0f);
  EXPECT_EQ(c().GetTurnCommand(), 0.0f);
  EXPECT_EQ(c().jumpJetCommand, 0.0f);
  EXPECT_EQ(c().GetJumpJetForward(), 0.0f);
  EXPECT_EQ(c().GetJumpJetSideways(), 0.0f);
  EXPECT_EQ(c().trigger, 1);
  c().throttleAxisActive = 1;
  c().Reset(0);
  EXPECT_EQ(c().trigger, 0);
  EXPECT_EQ(c().throttleAxisActive, 0);
}

}  // namespace
