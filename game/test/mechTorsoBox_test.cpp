// Where a gunner aims at a mech: the middle of its torso's box, which stands above the hip (the
// mech's middle as a whole, where the legs' height puts it) and follows the mech and the torso.
#include <gtest/gtest.h>

#include "mechBodyFixture.h"

namespace {

using bodyfixture::BodyTest;

class TorsoBoxTest : public BodyTest {
 protected:
  void TearDown() override {
    DeleteParts();
    BodyTest::TearDown();
  }
};

// The fixture's mech: hip 5 m above its foot, the torso's pivot 0.5 m above the hip and its
// box from 0 to 2 m above the pivot, centred across and along.
TEST_F(TorsoBoxTest, TheCrosshairGoesToTheTorsosMiddleWhereverTheMechStands) {
  const struct { float x, y, z; } places[] = {{0, 0, 0}, {50, 3, -50}, {-120, 0, 40}};
  for (const auto& at : places) {
    MakeMech(at.x, at.y, at.z);
    qVec3 p{};
    ASSERT_TRUE(mech->torso->BoxCentre(&p));
    EXPECT_NEAR(p.x, at.x, 1e-4f);
    EXPECT_NEAR(p.y, at.y + 6.5f, 1e-4f) << "the middle of the box, not the pivot nor the hip";
    EXPECT_NEAR(p.z, at.z, 1e-4f);
    DeleteParts();
  }
}

TEST_F(TorsoBoxTest, ATorsoWithoutANodeHasNoMiddle) {
  MakeMech(0, 0, 0);
  mech->torso->BindNode(nullptr);
  qVec3 p{1, 2, 3};
  EXPECT_FALSE(mech->torso->BoxCentre(&p));
  EXPECT_EQ(p.x, 1.0f);
}

}  // namespace
