// The cockpit gauges: the speed text, the throttle bar forward and back, fuel only with jump
// jets, and the smoothed coolant.
#include <cmath>
#include <string>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "hud/hudCoolant.h"
#include "hud/hudGauges.h"
#include "qVideo.h"

namespace {

class HudGaugesTest : public twodtest::LibraryScreenTest {
 protected:
  void TearDown() override {
    HudSmoothedCoolantReset();
    LibraryScreenTest::TearDown();
  }
};

TEST_F(HudGaugesTest, SpeedAndThrottle) {
  CHudGauges g;
  g.SetSpeed(10.0f);
  EXPECT_FLOAT_EQ(g.speed, 36.0f);
  EXPECT_EQ(std::string(g.speedText.GetLastText()).rfind("36.0\n", 0), 0u) << g.speedText.GetLastText();
  EXPECT_FALSE(g.speedBackward);
  g.SetSpeed(-2.0f);
  EXPECT_TRUE(g.speedBackward);
  struct Case {
    float throttle;
    int top;  // offset of the top edge from the base line
    bool red;
  } cases[] = {{1.0f, -47, false}, {0.5f, -24, false}, {0.0f, 0, false},
               {-1.0f, 24, true},  {-5.0f, 24, true},  {3.0f, -47, false}};
  for (const Case& c : cases) {
    g.SetThrottle(c.throttle);
    EXPECT_EQ(int(g.throttleBar.points[0].y) - g.throttleBottom, c.top) << c.throttle;
    EXPECT_EQ(int(g.throttleBar.points[3].y) - g.throttleBottom, c.top) << c.throttle;
    EXPECT_EQ(g.throttleBar.colour == uint16_t(qVidRGBToPixel(255, 0, 0)), c.red) << c.throttle;
  }
  EXPECT_EQ(g.throttleBottom, 256 + 5 + 47);
}

TEST_F(HudGaugesTest, FuelOnlyWithJumpJetsAndCoolantSmoothing) {
  CHudGauges g;
  g.SetFuel(false, 0.5f);
  EXPECT_FALSE(g.fuelShown);
  g.SetFuel(true, 0.5f);
  EXPECT_TRUE(g.fuelShown);
  EXPECT_EQ(gHudSmoothedCoolant, 1.0f);
  int frames = 0;
  while (gHudSmoothedCoolant >= 0.1f && frames < 100) {
    g.SetCoolant(0.0f);
    ++frames;
  }
  EXPECT_EQ(frames, 22);
  // Shared by every gauge of the process.
  CHudGauges other;
  other.SetCoolant(0.0f);
  EXPECT_LT(gHudSmoothedCoolant, 0.09f);
  g.SetHeat(2.0f, 1e30f);  // clipped, never overflowing
  g.SetHeat(0.5f, NAN);
}

}  // namespace
