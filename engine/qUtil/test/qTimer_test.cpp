// The frame clock.
#include <gtest/gtest.h>

#include "core/plCore.h"
#include "qUtil.h"

namespace {

// The tests run on a manual clock that moves only through plTimeAdvanceMicros, so each step has an
// exact length whatever the machine's speed.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plTimeSetManual(true);
    // qTimerInit keeps the cap, so the globals are set by hand here; otherwise a cap or switch
    // changed by one test would carry over to the next.
    qTimerMaxFrameTime = 0.125f;
    qTimerClampEnabled = 1;
    qTimerInit();
  }
  void TearDown() override { plTimeSetManual(false); }
};

TEST_F(TimerTest, StallIsCappedForSimulationButRecordedInRealTime) {
  plTimeAdvanceMicros(500000);
  qTimerTick();
  EXPECT_FLOAT_EQ(qTimerRealFrameTime, 0.5f);
  EXPECT_FLOAT_EQ(qTimerFrameTime, 0.125f);
  EXPECT_FLOAT_EQ(qTimerRealTime, 0.5f);
  EXPECT_FLOAT_EQ(qTimerGameTime, 0.125f);
}

TEST_F(TimerTest, CapOffPassesFullStep) {
  qTimerEnableClamp(0);
  plTimeAdvanceMicros(500000);
  qTimerTick();
  EXPECT_FLOAT_EQ(qTimerFrameTime, 0.5f);
}

TEST_F(TimerTest, MinFrameRate) {
  // The result is the rate in force, 1 / qTimerMaxFrameTime: 1 / 0.125 = 8. Zero and negative
  // rates change nothing, so they serve as a query.
  EXPECT_FLOAT_EQ(qTimerSetMinFrameRate(0), 8.0f);
  EXPECT_FLOAT_EQ(qTimerMaxFrameTime, 0.125f);
  EXPECT_FLOAT_EQ(qTimerSetMinFrameRate(20), 20.0f);
  EXPECT_FLOAT_EQ(qTimerMaxFrameTime, 0.05f);
  EXPECT_FLOAT_EQ(qTimerSetMinFrameRate(-1), 20.0f);
}

// After weeks of running, frame times stay exact: the clock counts from program start in
// double precision instead of a float of seconds since machine start.
TEST_F(TimerTest, FrameTimesStayExactAfterLongUptime) {
  // 60 days are 5,184,000 seconds, where neighbouring floats lie 0.5 apart, so a 0.016 step would
  // vanish. The ull suffix keeps the product from overflowing int.
  plTimeAdvanceMicros(60ull * 24 * 3600 * 1000000);  // 60 days
  qTimerTick();
  for (int i = 0; i < 3; ++i) {
    plTimeAdvanceMicros(16000);
    qTimerTick();
    EXPECT_NEAR(qTimerRealFrameTime, 0.016f, 1e-6f);
    EXPECT_GT(qTimerFrameTime, 0.0f);
  }
}

TEST_F(TimerTest, InitRestartsTotalsButKeepsCap) {
  qTimerSetMinFrameRate(10);
  plTimeAdvanceMicros(30000);
  qTimerTick();
  qTimerInit();
  EXPECT_EQ(qTimerGameTime, 0.0f);
  EXPECT_EQ(qTimerRealTime, 0.0f);
  EXPECT_FLOAT_EQ(qTimerMaxFrameTime, 0.1f);
}

}  // namespace
