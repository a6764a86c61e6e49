// The shell's matrix reset and the unit vector that keeps its length when its height changes.
#include <gtest/gtest.h>

#include <cmath>

#include "common/shellUtil.h"

namespace {

TEST(ShellMath, MatrixIdentityClearsTheTranslationOnlyWhenAsked) {
  for (const bool withTranslation : {false, true}) {
    float m[13];
    for (float& v : m) v = 5.0f;
    MatrixIdentity(m, withTranslation);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], i % 4 == 0 ? 1.0f : 0.0f) << i;
    for (int i = 9; i < 12; ++i) EXPECT_EQ(m[i], withTranslation ? 0.0f : 5.0f) << i;
    EXPECT_EQ(m[12], 5.0f) << "nothing past the translation";
  }
  MatrixIdentity(nullptr, true);  // ignored
}

float UnitLength(const qVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST(ShellMath, Vec3SetYKeepLengthStaysAUnitVector) {
  const struct {
    qVec3 v;
    float y;
    qVec3 expected;  // within the rough square root's 6 percent
  } cases[] = {
      {{1, 0, 0}, 0.0f, {1, 0, 0}},  // exact where the square root is of 1
      {{0.6f, 0.0f, 0.8f}, 0.6f, {0.48f, 0.6f, 0.64f}},
      {{0, 1, 0}, 0.5f, {0.612f, 0.5f, 0.612f}},  // no x and z: both take an equal share
      {{0, 0, 0}, -1.0f, {0, -1, 0}},
      {{0, 0, 0}, 0.0f, kVec3DefaultUnit},  // no direction at all
      {{3, 0, 4}, 2.0f, {0, 1, 0}},         // a height above 1 is held to 1
      {{3, 0, 4}, -7.0f, {0, -1, 0}},
  };
  for (const auto& c : cases) {
    qVec3 v = c.v;
    Vec3SetYKeepLength(&v, c.y);
    EXPECT_EQ(v.y, c.expected.y) << c.y;
    EXPECT_NEAR(v.x, c.expected.x, 0.06f * std::abs(c.expected.x) + 1e-6f) << c.y;
    EXPECT_NEAR(v.z, c.expected.z, 0.06f * std::abs(c.expected.z) + 1e-6f) << c.y;
    EXPECT_NEAR(UnitLength(v), 1.0f, 0.06f) << c.y;
    EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.z)) << c.y;
  }
  Vec3SetYKeepLength(nullptr, 0.5f);  // ignored
}

}  // namespace
