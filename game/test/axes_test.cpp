// The analogue controls: readings, dead zones and record look-ups.
#include <gtest/gtest.h>

#include "common/axes.h"

namespace {

TEST(Axes, ThrottleDefaults) {
  AxisMapInit();
  // The mouse's Z stands in for a calibrated reading: the joystick calibration is the input
  // module's, the arithmetic after it is the record's.
  AxisMapGet().record[AXIS_THROTTLE].source = 11;
  struct Case {
    float raw, expected;
  };
  const Case cases[] = {{0.95f, 0.0f}, {-1.0f, 1.0f}, {0.0f, 0.5f}, {0.8f, 0.1f}};
  for (const Case& c : cases) {
    qMouseState m{};
    m.nz = c.raw;
    EXPECT_NEAR(AxisGetValue(AXIS_THROTTLE, nullptr, &m), c.expected, 1e-6f) << c.raw;
  }
  // Source 0 (or a missing state) gives the intercept unless the dead zone swallows it.
  AxisMapGet().record[AXIS_THROTTLE].source = 0;
  EXPECT_FLOAT_EQ(AxisGetValue(AXIS_THROTTLE, nullptr, nullptr), 0.5f);
  AxisMapGet().record[AXIS_THROTTLE].source = 3;
  EXPECT_FLOAT_EQ(AxisGetValue(AXIS_THROTTLE, nullptr, nullptr), 0.5f);
  AxisMapGet().record[AXIS_THROTTLE].intercept = 0.01f;
  EXPECT_FLOAT_EQ(AxisGetValue(AXIS_THROTTLE, nullptr, nullptr), 0.0f);
  EXPECT_FLOAT_EQ(AxisGetValue(7, nullptr, nullptr), 0.0f);
}

TEST(Axes, SlidersAndVelocities) {
  AxisMapInit();
  qInJoyState j{};
  j.rglSlider[1] = 300;
  j.lVZ = 40;
  EXPECT_FLOAT_EQ(AxisReadRaw(8, &j, nullptr), 300.0f);  // sliders are not calibrated
  EXPECT_FLOAT_EQ(AxisReadRaw(12, &j, nullptr), 0.0f);
  EXPECT_FLOAT_EQ(AxisGetVelocity(AXIS_THROTTLE, &j, nullptr), 40 * -0.5f + 0.5f);
  qMouseState m{};
  m.ndx = 0.25f;
  AxisMapInitMouse();
  EXPECT_FLOAT_EQ(AxisGetVelocity(AXIS_TWIST, nullptr, &m), 0.25f);
}

TEST(Axes, SourcesAndLookups) {
  AxisMapInit();
  EXPECT_EQ(AxisFindRecordBySource(9), 4);
  AxisMapInitMouse();
  EXPECT_EQ(AxisFindRecordBySource(9), 1);
  EXPECT_EQ(AxisMapGet().autoDefaults, 1);
  EXPECT_STREQ(AxisSourceName(10), "Y");
  EXPECT_STREQ(AxisSourceName(2), "Y");
  EXPECT_STREQ(AxisSourceName(0), "");
  EXPECT_STREQ(AxisSourceName(12), "");
  EXPECT_FALSE(AxisSourceAvailable(7));
  EXPECT_TRUE(AxisSourceAvailable(11));
  EXPECT_FALSE(AxisSourceAvailable(0));
}

}  // namespace
