// The play scenarios' perturbation options: their distances read with bounds, and the enemies'
// shifts each of the length asked, no two alike.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/missionPerturbation.h"

namespace {

TEST(MissionPerturbation, ShiftOptionsReadADistanceOf0To50Metres) {
  const struct {
    const char* text;
    float metres;
  } cases[] = {{nullptr, 0}, {"", 0},   {"8", 8},     {"2.5", 2.5f}, {"50", 50},
               {"51", 0},    {"-3", 0}, {"eight", 0}, {"8m", 0},     {"nan", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(PerturbMetres("KORV3_ENEMY_SHIFT", c.text), c.metres) << (c.text ? c.text : "(unset)");
}

TEST(MissionPerturbation, EachEnemyMovesTheDistanceAskedNoTwoAlike) {
  const int enemies = 10;
  qVec3 shifts[enemies];
  for (int k = 0; k < enemies; ++k) {
    shifts[k] = PerturbEnemyShift(k, 8.0f);
    EXPECT_NEAR(std::hypot(shifts[k].x, shifts[k].z), 8.0, 1e-4) << "enemy " << k;
    EXPECT_EQ(shifts[k].y, 0.0f);
    for (int j = 0; j < k; ++j)
      EXPECT_GT(std::hypot(shifts[k].x - shifts[j].x, shifts[k].z - shifts[j].z), 1.0) << "enemies " << j << ", " << k;
  }
}

}  // namespace
