// Aim and rotation arc limits: the variant chosen by the yaw span, tests, clamps, the holder.
#include <gtest/gtest.h>

#include <cmath>

#include "mech/arcLimit.h"
#include "qClass.h"
#include "qError.h"
#include "qMath.h"

namespace {

// The direction at pitch p and yaw a (forward -z, yaw to the left).
qVec3 dir(float pitch, float yaw) {
  return {-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
}

void expectNear(const qVec3& got, const qVec3& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

enum Kind { kHeading, kNarrow, kWide, kFull };

Kind kindOf(const CArcLimit* l) {
  if (dynamic_cast<const CArcLimitHeading*>(l)) return kHeading;
  if (dynamic_cast<const CArcLimitWide*>(l)) return kWide;
  if (dynamic_cast<const CArcLimitNarrow*>(l)) return kNarrow;
  return kFull;
}

TEST(ArcLimit, TheYawSpanChoosesTheVariant) {
  struct Case {
    float yawMin, yawMax;
    Kind kind;
  };
  const Case cases[] = {
      {0.0f, 0.001f, kHeading},  {0.3f, 0.3f, kHeading},  {0.0f, 0.0011f, kNarrow},  {-1.0f, 1.0f, kNarrow},
      {0.0f, 3.1415927f, kWide}, {-1.5f, 1.6f, kNarrow},  {0.0f, 6.2831855f, kFull}, {-3.1415927f, 3.1415927f, kFull},
      {-2.0f, 2.0f, kWide},      {1.0f, -1.0f, kHeading},
  };
  CArcLimitHolder h;
  for (const Case& c : cases) {
    CArcLimit::Create(&h, -0.5f, 0.5f, c.yawMin, c.yawMax);
    ASSERT_NE(h.Limit(), nullptr);
    EXPECT_EQ(kindOf(h.Limit()), c.kind) << c.yawMin << ".." << c.yawMax;
    // Built in the holder's own storage.
    const auto* base = reinterpret_cast<const unsigned char*>(&h);
    const auto* at = reinterpret_cast<const unsigned char*>(h.Limit());
    EXPECT_TRUE(at > base && at < base + sizeof h);
  }
}

TEST(ArcLimit, ANewHolderAcceptsEveryDirection) {
  CArcLimitHolder h;
  EXPECT_EQ(kindOf(h.Limit()), kFull);
  for (float p = -1.5707f; p <= 1.5707f; p += 0.1f)
    for (float a = -3.2f; a <= 3.2f; a += 0.1f) {
      const qVec3 d = dir(p, a);
      qVec3 out{};
      EXPECT_TRUE(h->Test(d));
      EXPECT_TRUE(h->Clamp(d, &out));
      expectNear(out, d, "unchanged");
    }
  EXPECT_TRUE(h->Test({0, 1, 0}));
  EXPECT_TRUE(h->Test({0, -1, 0}));
}

TEST(ArcLimit, FullArcClampsPitchToTheViolatedBound) {
  CArcLimitHolder h;
  CArcLimit::Create(&h, -0.2f, 0.4f, -4.0f, 4.0f);
  qVec3 out{};
  // Straight up has no heading: forward at the upper bound.
  EXPECT_FALSE(h->Clamp({0, 1, 0}, &out));
  expectNear(out, {0, std::sin(0.4f), -std::cos(0.4f)}, "straight up");
  EXPECT_FALSE(h->Clamp({0, -1, 0}, &out));
  expectNear(out, {0, std::sin(-0.2f), -std::cos(-0.2f)}, "straight down");
  // Otherwise the direction's own heading at the bound.
  EXPECT_FALSE(h->Clamp(dir(1.0f, 2.0f), &out));
  expectNear(out, dir(0.4f, 2.0f), "own heading");
  EXPECT_TRUE(h->Clamp(dir(0.1f, 3.0f), &out));
}

TEST(ArcLimit, HeadingVariantKeepsItsLine) {
  CArcLimitHolder h;
  CArcLimit::Create(&h, -0.3f, 0.3f, 0.5f, 0.5f);
  qVec3 out{};
  EXPECT_TRUE(h->Test(dir(0.1f, 0.5f)));
  EXPECT_TRUE(h->Test(dir(0.1f, 0.5f + 3.1415927f))) << "the opposite way along the line";
  EXPECT_FALSE(h->Test(dir(0.1f, 0.7f)));
  // Off the line: yaw min's heading at the direction's own pitch, never the opposite one.
  for (float a : {0.7f, 0.5f + 2.5f, -2.0f}) {
    EXPECT_FALSE(h->Clamp(dir(0.2f, a), &out));
    expectNear(out, dir(0.2f, 0.5f), "own pitch");
  }
  EXPECT_FALSE(h->Clamp(dir(1.0f, 0.5f + 3.1415927f), &out));
  expectNear(out, dir(0.3f, 0.5f), "pitch bound");
}

TEST(ArcLimit, NarrowAndWideArcs) {
  CArcLimitHolder h;
  h.SetSymmetric(0.3f, 0.6f);  // narrow: yaw -0.6 .. 0.6
  ASSERT_EQ(kindOf(h.Limit()), kNarrow);
  qVec3 out{};
  EXPECT_TRUE(h->Clamp(dir(0.1f, 0.2f), &out));
  // Inside the pitch band, outside the span: unchanged, false.
  const qVec3 side = dir(0.1f, 1.5f);
  EXPECT_FALSE(h->Clamp(side, &out));
  expectNear(out, side, "kept");
  // Above the band and right of the span (negative yaw): the level heading of the nearer limit.
  EXPECT_FALSE(h->Clamp(dir(0.9f, -1.0f), &out));
  expectNear(out, dir(0.0f, -0.6f), "nearer limit, right");
  EXPECT_FALSE(h->Clamp(dir(-0.9f, 1.2f), &out));
  expectNear(out, dir(0.0f, 0.6f), "nearer limit, left");
  // Outside the band but inside the span: its own heading, level.
  EXPECT_FALSE(h->Clamp(dir(0.9f, 0.3f), &out));
  expectNear(out, dir(0.0f, 0.3f), "own heading");

  CArcLimit::Create(&h, -0.3f, 0.3f, -2.0f, 2.0f);  // wide: behind is outside
  ASSERT_EQ(kindOf(h.Limit()), kWide);
  EXPECT_TRUE(h->Test(dir(0.0f, 1.9f)));
  EXPECT_TRUE(h->Test(dir(0.0f, -1.9f)));
  EXPECT_FALSE(h->Test(dir(0.0f, 3.1f)));
  EXPECT_FALSE(h->Clamp(dir(0.8f, 2.9f), &out));
  expectNear(out, dir(0.0f, 2.0f), "wide, nearer max");
  EXPECT_FALSE(h->Clamp(dir(0.8f, -2.9f), &out));
  expectNear(out, dir(0.0f, -2.0f), "wide, nearer min");
}

TEST(ArcLimit, TestInFrameTurnsByTheEntityRows) {
  qErrSetEcho(0);
  gClsInit();
  gClsStartScene();
  gw_node* mount = gwObject3DNew();
  ASSERT_NE(mount, nullptr);
  // Rows that turn the world's +x into the mount's forward (-z).
  qMat34 m{};
  m.X = {0, 0, 1};
  m.Y = {0, 1, 0};
  m.Z = {-1, 0, 0};
  ASSERT_EQ(gwObject3DSetMatrix(mount, &m), 0);
  CArcLimitHolder h;
  h.SetSymmetric(0.3f, 0.2f);
  EXPECT_TRUE(h->TestInFrame({1, 0, 0}, mount));
  EXPECT_FALSE(h->Test({1, 0, 0}));
  EXPECT_FALSE(h->TestInFrame({0, 0, -1}, mount));
  qVec3 out{};
  EXPECT_FALSE(h->ClampInFrame({0.6f, 0.8f, 0}, mount, &out));  // above the band
  expectNear(out, {0, 0, -1}, "level, in the mount's frame");
  EXPECT_TRUE(h->TestInFrame({0, 0, -1}, nullptr)) << "no entity: unturned";
  gClsTerminate();
}

}  // namespace
