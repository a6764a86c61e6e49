// The world's light effect of a mission's settings: its weather, its sunlight node and the
// directed light's fluctuation switched together, and the fluctuation advanced.
#include <gtest/gtest.h>

#include <string>

#include "missionFixture.h"
#include "qClass.h"
#include "qModel.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "testSupport.h"

namespace {

class WorldLightEffect : public ::testing::Test {
 protected:
  void SetUp() override {
    qListPoolInit(64);
    qRdrInit(nullptr);
    qErrSetEcho(0);
    gClsInit();
    gModInit();
    sun_ = gwObject3DNew();
    gwNodeSetDescription(sun_, "sunlight");
  }
  void TearDown() override {
    Mission().ResetWorldSettings();
    qVidHardwareMode = 0;
    gClsTerminate();
    gModShutdown();
    qRdrTerm();
    qListPoolTerm();
  }
  // The mission's settings with snow and a fluctuation read, and the sunlight node given.
  WorldSettings& read() {
    missiontest::writeText("world.qrd", "m1 ( weather ( type ( SNOW ) particles 20 ) fluctuate ( ) )");
    Mission().ResetWorldSettings();
    EXPECT_TRUE(Mission().ReadWorldSettings("world.qrd", "m1"));
    Mission().settings.sunlight = sun_;
    return Mission().settings;
  }
  static bool active(gw_node* n) { return (n->flags & GW_NODE_ACTIVE) != 0; }
  gw_node* sun_ = nullptr;
};

TEST_F(WorldLightEffect, SwitchTurnsTheWeatherTheSunAndTheFluctuation) {
  const struct {
    int hardware;
    bool on, weatherShown, sunActive, fluctuating;
  } cases[] = {
      {0, true, true, false, true},  // the sunlight node only on the 3-D device
      {0, false, false, false, false},
      {1, true, true, true, true},
      {1, false, false, false, false},
  };
  for (const auto& c : cases) {
    qVidHardwareMode = c.hardware;
    WorldSettings& s = read();
    ASSERT_NE(s.weather, nullptr);
    WorldLightEffectSwitch(&s, c.on);
    EXPECT_EQ(!s.weather->IsHidden(), c.weatherShown) << c.hardware << c.on;
    EXPECT_EQ(active(sun_), c.sunActive) << c.hardware << c.on;
    EXPECT_EQ(gModFluctuateIsOn() != 0, c.fluctuating) << c.hardware << c.on;
  }
  // A block with none of the three, and no block at all, change nothing.
  WorldSettings none;
  WorldLightEffectSwitch(&none, true);
  WorldLightEffectSwitch(nullptr, true);
  EXPECT_FALSE(gModFluctuateIsOn());
}

TEST_F(WorldLightEffect, AdvanceMovesTheFluctuationOnlyWhenTheBlockHasOne) {
  WorldSettings& s = read();
  WorldLightEffectSwitch(&s, true);
  const float before = gModFluctuateFactor(40.0f, -25.0f);
  WorldLightEffectAdvance(&s, 0.5f);
  EXPECT_NE(gModFluctuateFactor(40.0f, -25.0f), before) << "the phases moved";
  WorldSettings none;
  const float now = gModFluctuateFactor(40.0f, -25.0f);
  WorldLightEffectAdvance(&none, 0.5f);
  WorldLightEffectAdvance(nullptr, 0.5f);
  EXPECT_EQ(gModFluctuateFactor(40.0f, -25.0f), now);
}

}  // namespace
