// The numbers the lab's panels show of a configuration: the engine's top speeds and the armour
// maxima of the locations.
#include <gtest/gtest.h>

#include "mech/engineRating.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"

namespace {

TEST(LabNumbers, TopSpeedRunningAndWalking) {
  const struct {
    int rating;
    float tonnage;
    bool running;
    float kmh;
  } cases[] = {
      {200, 50.0f, true, 64.8f},   // 200 / 50 x 1.5 x 10.8
      {200, 50.0f, false, 43.2f},  // walking: x 1.0
      {300, 100.0f, true, 48.6f},
      {100, 20.0f, false, 54.0f},
  };
  for (const auto& c : cases) {
    CEngineRating e;
    e.SetRating(c.rating);
    EXPECT_NEAR(e.TopSpeed(c.tonnage, c.running), c.kmh, 1e-3f) << c.rating << " / " << c.tonnage;
    // The mech's own top speed is the same running figure in metres per second.
    if (c.running) {
      EXPECT_NEAR(e.GetSpeed(c.tonnage, 1), c.kmh * 0.2778f, 1e-3f);
    }
  }
}

TEST(LabNumbers, MaxArmorPointsByLocation) {
  for (int chassis : {0, 3, 7, 18}) {
    const int centre = 2 * CMechLib::InternalCentreTorso(chassis), side = 2 * CMechLib::InternalSideTorso(chassis),
              arm = 2 * CMechLib::InternalArm(chassis), leg = 2 * CMechLib::InternalLeg(chassis);
    const int expected[CMechConfig::kArmorLocations] = {centre, side, side, centre, side, side, 9, arm, arm, leg, leg};
    for (int loc = 0; loc < CMechConfig::kArmorLocations; ++loc)
      EXPECT_EQ(MaxArmorPoints(chassis, loc), expected[loc]) << "chassis " << chassis << " location " << loc;
    // A torso's rear shares its front's maximum.
    for (int front = 0; front < 3; ++front)
      EXPECT_EQ(MaxArmorPoints(chassis, front + 3), MaxArmorPoints(chassis, front));
  }
}

}  // namespace
