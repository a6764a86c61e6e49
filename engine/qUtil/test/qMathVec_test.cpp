// Math library: scalar approximations, math errors, vectors and given matrices.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "qMath.h"
#include "qMathTestUtil.h"

using namespace mathtest;

namespace {

// ---- scalars -------------------------------------------------------------------------------

TEST(MathScalar, FastSqrtDocumentedValues) {
  // Even powers of two come out exact. Between them the result runs above the root: 2 gives 1.5
  // where the root is 1.414, and 8 gives 3 where it is 2.828.
  struct Case {
    float x, want;
  } cases[] = {{1.0f, 1.0f}, {4.0f, 2.0f}, {0.25f, 0.5f}, {16.0f, 4.0f}, {2.0f, 1.5f}, {8.0f, 3.0f}};
  for (const Case& c : cases) EXPECT_EQ(qFastSqrt(c.x), c.want) << "x = " << c.x;
}

TEST(MathScalar, FastSqrtNeverBelowAndAtMostSixPercentAbove) {
  // Steps of 1.3 percent spread the samples evenly over six decades, about 1070 in all. The worst
  // excess shown by the table above is 1.5 / 1.41421 = 1.0607, just inside the 1.0615 limit; the
  // lower bound leaves only float rounding.
  for (float x = 0.001f; x < 1000.0f; x *= 1.013f) {
    float got = qFastSqrt(x), exact = std::sqrt(x);
    ASSERT_GE(got, exact * (1.0f - 1e-6f)) << "x = " << x;
    ASSERT_LE(got, exact * 1.0615f) << "x = " << x;
  }
}

TEST(MathScalar, FastExpNegTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x;
    double want;
  } cases[] = {
      {0.0f, 1.0},
      {-1.0f, 1.0},
      {1.0f, std::exp(-1.0)},
      {5.0f, std::exp(-5.0)},
      {5.0001f, 0.0},
      {100.0f, 0.0},
      {nan, 0.0},
      {0.5f, std::exp(-25.0 / 51.0)},  // trunc(0.5 * 51) = 25: a step function, not
                                       // e^-0.5
      {0.0195f, 1.0},                  // below the first step
  };
  // The argument is cut to steps of 1/51, so 5 is the last step, 255, and anything beyond it is 0.
  // Negative input counts as 0 and gives 1, while NaN gives 0. The tolerance has a fixed part for
  // results near 0 and a relative part for the others.
  for (const Case& c : cases) EXPECT_NEAR(qFastExpNeg(c.x), c.want, 2e-7 + 2e-7 * c.want) << "x = " << c.x;
}

TEST(MathScalar, TruncationGivesX86ResultOutOfRange) {
  struct Case {
    float x;
    int want;
  } cases[] = {{1.9f, 1},
               {-1.9f, -1},
               {0.0f, 0},
               {3e9f, INT_MIN},
               {-3e9f, INT_MIN},
               {2147483648.0f, INT_MIN},
               {-2147483648.0f, INT_MIN},
               {std::numeric_limits<float>::quiet_NaN(), INT_MIN},
               {std::numeric_limits<float>::infinity(), INT_MIN}};
  // INT_MIN is what the x86 conversion instruction returns for NaN and for values that do not fit.
  // For -2147483648 it is also the true result, so a caller cannot tell the two apart by the
  // return value.
  for (const Case& c : cases) EXPECT_EQ(qFtoiTrunc(c.x), c.want) << "x = " << c.x;
}

TEST(MathScalar, SaturatingTruncationHoldsToTheIntRangeAndTakesNaNAsZero) {
  struct Case {
    float x;
    int want;
  } cases[] = {{1.9f, 1},
               {-1.9f, -1},
               {2147483520.0f, 2147483520},
               {2147483648.0f, INT_MAX},
               {3e9f, INT_MAX},
               {std::numeric_limits<float>::infinity(), INT_MAX},
               {-2147483648.0f, INT_MIN},
               {-3e9f, INT_MIN},
               {-std::numeric_limits<float>::infinity(), INT_MIN},
               {std::numeric_limits<float>::quiet_NaN(), 0}};
  // 2147483520 is the largest float below 2^31, since floats there lie 128 apart. It must pass
  // unchanged, while the next float, 2^31 itself, is already held to INT_MAX.
  for (const Case& c : cases) EXPECT_EQ(qFtoiSaturate(c.x), c.want) << "x = " << c.x;
}

TEST(MathScalar, RoundingToNearestTiesToEvenGivesX86ResultOutOfRange) {
  struct Case {
    float x;
    int want;
  } cases[] = {{1.4f, 1},
               {1.5f, 2},
               {2.5f, 2},
               {-0.5f, 0},
               {-1.5f, -2},
               {-1.6f, -2},
               {655360.5f, 655360},
               {8388607.5f, 8388608},
               {2147483520.0f, 2147483520},
               {-2147483648.0f, INT_MIN},
               {2147483648.0f, INT_MIN},
               {-3e9f, INT_MIN},
               {std::numeric_limits<float>::quiet_NaN(), INT_MIN},
               {-std::numeric_limits<float>::infinity(), INT_MIN}};
  // The ties tell this from adding a half and truncating, which would turn 2.5 into 3. 8388607.5
  // is the largest float that still has a fraction, and its tie goes to the even 8388608.
  for (const Case& c : cases) EXPECT_EQ(qFtoiRound(c.x), c.want) << "x = " << c.x;
}

TEST(MathErrors, HandlerRepairsAsinCeilFloorOnly) {
  struct Case {
    const char* name;
    double arg, retvalIn;
    int handled;
    double retvalOut;
  } cases[] = {
      {"asin", 1.0000001, 0.0, 1, 1.5707963267948966},
      {"asin", -1.5, 0.0, 1, -1.5707963267948966},
      {"ceil", 1e300, 7.0, 1, 0.0},
      {"floor", -1e300, 7.0, 1, 0.0},
      {"log", -1.0, 7.0, 0, 7.0},
      {"asinh", 2.0, 7.0, 0, 7.0},  // the name must match exactly
  };
  // An unhandled name must return 0 and leave retval at the 7 it came in with, yet the message is
  // still printed. For ceil and floor the 7 must be replaced by 0, and for asin the result takes
  // the sign of the argument.
  for (const Case& c : cases) {
    qMathException e{QMATH_DOMAIN, c.name, c.arg, 0.0, c.retvalIn};
    testing::internal::CaptureStderr();
    EXPECT_EQ(qMatherr(&e), c.handled) << c.name;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_DOUBLE_EQ(e.retval, c.retvalOut) << c.name;
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test;
    // the numbers after the bracket are not compared.
    EXPECT_EQ(err.rfind("Math Exception: type=1, [" + std::string(c.name) + "(", 0), 0u) << err;
  }
}

TEST(MathErrors, CheckedAsinClampsAndReports) {
  testing::internal::CaptureStderr();
  EXPECT_DOUBLE_EQ(qAsin(0.5), std::asin(0.5));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // Both calls share one capture, so the two messages are looked for in the same text. 1.0f +
  // 1e-7f rounds to the next float after 1, which is why the message shows 1.00000012.
  testing::internal::CaptureStderr();
  EXPECT_FLOAT_EQ(static_cast<float>(qAsin(1.0f + 1e-7f)), 1.5707964f);
  EXPECT_FLOAT_EQ(static_cast<float>(qAsin(-1.0000002)), -1.5707964f);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Math Exception: type=1, [asin(1.00000012, 0.00000000)]\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[asin(-1.00000020, "), std::string::npos) << err;

  testing::internal::CaptureStderr();
  // NaN cannot be clamped to either end: it comes back as NaN, but is reported all the same.
  EXPECT_TRUE(std::isnan(qAsin(std::nan(""))));
  EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

// ---- vectors -------------------------------------------------------------------------------

TEST(MathVec, Normalize) {
  struct Case {
    qVec3 v;
    float len;
    qVec3 want;
  } cases[] = {{{0, 0, 0}, 0.0f, {0, 0, 0}},
               {{3, 0, 4}, 5.0f, {0.6f, 0, 0.8f}},
               {{0, -2, 0}, 2.0f, {0, -1, 0}},
               {{-0.0f, 0, -0.0f}, 0.0f, {0, 0, 0}}};
  // The vector is normalized in place, so the loop variable is not const. A zero vector must stay
  // zero and return length 0 instead of dividing by it. With tolerance 0 the quotients must match
  // exactly, though -0 and 0 still compare equal.
  for (Case& c : cases) {
    EXPECT_FLOAT_EQ(Vec3Normalize(&c.v), c.len);
    expectVec(c.v, c.want, 0.0f);
  }
}

TEST(MathVec, DirectionBetweenPoints) {
  // The 9s show that coinciding points still write the output, as zeros, rather than leaving it
  // alone.
  qVec3 a = {1, 2, 3}, b = {1, 2, 3}, out = {9, 9, 9};
  EXPECT_EQ(qVecDirection(&a, &b, &out), 0.0f);
  expectVec(out, {0, 0, 0}, 0.0f);
  qVec3 c = {1, 6, 0};
  // The direction runs from the first point to the second: (0, 4, -3) has length 5, which gives
  // (0, 0.8, -0.6).
  EXPECT_FLOAT_EQ(qVecDirection(&a, &c, &out), 5.0f);
  expectVec(out, {0, 0.8f, -0.6f});
}

TEST(MathVec, Reflect) {
  struct Case {
    qVec3 n, v, want;
  } cases[] = {
      {{0, 1, 0}, {1, 0, 0}, {-1, 0, 0}},  // dot exactly 0: turned back
      {{0, 1, 0}, {1, -1, 0}, {1, 1, 0}},
      {{0, 0, 1}, {2, 3, 4}, {2, 3, -4}},
  };
  for (const Case& c : cases) {
    qVec3 out;
    // The general result is v - 2(v.n)n: for (2, 3, 4) and a normal along z, the dot is 4 and z
    // becomes 4 - 8 = -4. A dot of exactly 0 is a case of its own, where that formula would have
    // returned v unchanged.
    qVecReflect(&c.n, &c.v, &out);
    expectVec(out, c.want, 0.0f);
  }
}

TEST(MathVec, HeadingXZLeavesYAlone) {
  qVec3 v = {3, 100, -4}, out = {7, 7, 7};
  // Only x and z are read and written: (3, -4) has length 5, the 100 in y plays no part, and the 7
  // already in the output's y survives.
  qVecHeadingXZ(&v, &out);
  expectVec(out, {0.6f, 7, -0.8f});
  qVec3 up = {0, 5, 0};
  // A vertical vector has no heading, so x and z become 0 rather than the result of dividing by 0.
  qVecHeadingXZ(&up, &out);
  expectVec(out, {0, 7, 0}, 0.0f);
}

TEST(MathVec, SmallHelpers) {
  qVec3 v = {2, 4, 6}, out;
  // Dividing by 0 copies the vector unchanged instead of giving infinities.
  qVecDivide(&v, &out, 0.0f);
  expectVec(out, v, 0.0f);
  qVecDivide(&v, &out, 2.0f);
  expectVec(out, {1, 2, 3});

  qVec3 a = {1, 0, 0}, b = {0, 2, 0};
  // The raw cross product is (0, 0, 2); the result is scaled to length 1.
  qVecCrossNormalized(&a, &b, &out);
  expectVec(out, {0, 0, 1});

  // The perpendicular is (y, -x) in the XY plane at unit length: (1, 0) gives (0, -1), and (0, 3)
  // gives (1, 0) rather than (3, 0). The input's z is ignored.
  qVecPerpXY(&a, &out);
  expectVec(out, {0, -1, 0});
  qVec3 onY = {0, 3, 1};
  qVecPerpXY(&onY, &out);
  expectVec(out, {1, 0, 0}, 0.0f);

  qVec3 base = {1, 1, 1}, dir = {0, 1, 2};
  qVecAddScaled(&base, &dir, 2.0f, &out);
  expectVec(out, {1, 3, 5});

  qVec3 w = {0, 0, 2}, blend = {2, 0, 0};
  // The factor weights the vector being overwritten and the other one gets the rest: 0.25 x (2, 0,
  // 0) + 0.75 x (0, 0, 2) = (0.5, 0, 1.5).
  qVecBlend(&blend, &w, 0.25f);
  expectVec(blend, {0.5f, 0, 1.5f});
  // The blend enters with length about 1.58 and must leave with length 1; y is 0 throughout, so
  // the sum leaves it out.
  qVecBlendNormalized(&blend, &w, 1.0f);
  EXPECT_NEAR(std::sqrt(blend.x * blend.x + blend.z * blend.z), 1.0f, 1e-6f);

  qVec3 p = {1, 2, 3}, q = {4, 6, 100};
  EXPECT_FLOAT_EQ(qVecDistanceSqXZ(&p, &q), 9.0f + 97.0f * 97.0f);
  EXPECT_FLOAT_EQ(qVecDistanceSq(&p, &q), 9.0f + 16.0f + 97.0f * 97.0f);

  qVec3 arr[2] = {{1, 1, 1}, {2, 2, 2}}, add[2] = {{1, 0, 0}, {0, 0, 1}};
  // The array is both source and destination, so each element must be read before it is
  // overwritten.
  qVecArrayAddScaled(arr, arr, add, 2, 3.0f);
  expectVec(arr[0], {4, 1, 1});
  expectVec(arr[1], {2, 2, 5});

  qVec2 v2 = {3, 4}, p2;
  // The 2-D form keeps the input's length, turning (3, 4) into (4, -3). The vector is normalized
  // only afterwards, so the 3-D form below starts from (0.6, 0.8).
  qVec2Perp(&v2, &p2);
  EXPECT_EQ(p2.x, 4.0f);
  EXPECT_EQ(p2.y, -3.0f);
  qVec2Normalize(&v2);
  EXPECT_FLOAT_EQ(v2.x, 0.6f);
  qVec2PerpTo3(&v2, &out);
  expectVec(out, {0.8f, -0.6f, 0});
  // In the XZ plane the result is (-z, 0, x), not normalized: (1, 2, 3) gives (-3, 0, 1).
  qVecPerpXZ(&p, &out);
  expectVec(out, {-3, 0, 1}, 0.0f);
}

TEST(MathVec, Slerp) {
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* what;
    qVec3 a, b;
    float t;
    qVec3 want;
  } cases[] = {
      {"t at or below 0 gives a", {1, 0, 0}, {0, 1, 0}, -0.5f, {1, 0, 0}},
      {"t at or above 1 gives b", {1, 0, 0}, {0, 1, 0}, 1.0f, {0, 1, 0}},
      {"equal vectors: linear branch", {0, 0, 1}, {0, 0, 1}, 0.5f, {0, 0, 1}},
      {"right angle, halfway", {1, 0, 0}, {0, 1, 0}, 0.5f, {h, h, 0}},
      {"opposite: turn about a perpendicular", {1, 0, 0}, {-1, 0, 0}, 0.5f, {0, -1, 0}},
      {"opposite with a.x 0: perpendicular (1,0,0)", {0, 0, 1}, {0, 0, -1}, 0.5f, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    qVec3 out;
    // Equal and opposite vectors both make the sine of the angle 0, which the usual slerp weights
    // divide by, so each needs its own path. Halfway between opposite vectors the result is the
    // chosen perpendicular itself.
    qVecSlerp(&c.a, &c.b, c.t, &out);
    SCOPED_TRACE(c.what);
    expectVec(out, c.want, 1e-6f);
  }
}

// ---- Euler angles and given matrices -------------------------------------------------------

TEST(MathMatrix, EulerIsRollThenPitchThenYaw) {
  // The same rotation composed one axis at a time on the stack: each new rotation applies
  // first, so the last one given (roll) acts first.
  struct Angles {
    float pitch, yaw, roll;
  } cases[] = {{0.3f, -1.2f, 0.5f}, {-1.1f, 2.9f, -2.2f}, {0, 0, 0}};
  for (const Angles& a : cases) {
    qMat34 euler, level;
    qMatFromEuler(&euler, a.pitch, a.yaw, a.roll);
    qMatStackReset();
    // The pushed level uses this matrix as its storage, so the operations below write straight
    // into it and the result can still be read after the pop.
    qMatPushUse(&level);
    qMatIdentity();
    qMatRotateY(a.yaw);
    qMatRotateX(a.pitch);
    qMatRotateZ(a.roll);
    qMatPop();
    expectMat(level, euler);
  }
}

TEST(MathMatrix, ZeroAnglesLookAlongMinusZ) {
  qMat34 m;
  qMatFromEuler(&m, 0, 0, 0);
  expectMat(m, kIdentity, 0.0f);
  // Forward (0, 0, -1) turned by a yaw and a pitch is the direction of those angles.
  qMatFromEuler(&m, 0.4f, 1.0f, 0.0f);
  qVec3 fwd = {0, 0, -1}, dir;
  qMatTransformPointsBy(&m, &fwd, 1);
  // Pitch comes first and yaw second, the same values the matrix was built from. The direction is
  // thus reached in two independent ways and a sign change in either one shows up.
  float angles[2] = {0.4f, 1.0f};
  qVecFromAngles(angles, &dir);
  expectVec(fwd, dir);
}

TEST(MathMatrix, EulerRoundTrip) {
  // Pitch stays within a quarter turn and yaw and roll within a half turn either way. Outside
  // those ranges another triple describes the same rotation and would come back instead. Pitch 1.5
  // is close to the limit of 1.5708, where rounding errors grow, hence the wider tolerance.
  struct Angles {
    float pitch, yaw, roll;
  } cases[] = {{0.3f, -1.2f, 0.5f}, {-1.4f, 3.0f, -3.0f}, {1.5f, 0.1f, 2.0f}, {0, 0, 0}, {-0.2f, -2.5f, 1.0f}};
  for (const Angles& a : cases) {
    qMat34 m;
    qVec3 got;
    qMatFromEuler(&m, a.pitch, a.yaw, a.roll);
    qMatToEuler(&m, &got);
    expectVec(got, {a.pitch, a.yaw, a.roll}, 2e-5f);
  }
}

TEST(MathMatrix, GimbalLockFixesRollAtZero) {
  qMat34 m = kIdentity;
  // Only Z changes, so X and Y no longer form a rotation with it; just the pitch and the fixed
  // roll are checked here.
  m.Z = {0, -1, 0};
  qVec3 got;
  qMatToEuler(&m, &got);
  EXPECT_FLOAT_EQ(got.x, kPi / 2);
  EXPECT_EQ(got.z, 0.0f);

  // Looking straight up, yaw and roll are one turn: the angles found rebuild the matrix.
  for (float pitch : {kPi / 2, -kPi / 2}) {
    qMat34 locked, rebuilt;
    // The roll of 0.3 goes in but comes back as 0, absorbed into the yaw. The yaw therefore
    // differs from 0.8, and only the rebuilt matrix can be compared.
    qMatFromEuler(&locked, pitch, 0.8f, 0.3f);
    qMatToEuler(&locked, &got);
    EXPECT_FLOAT_EQ(got.x, pitch);
    EXPECT_EQ(got.z, 0.0f);
    qMatFromEuler(&rebuilt, got.x, got.y, got.z);
    expectMat(rebuilt, locked);
  }
}

TEST(MathMatrix, GetYaw) {
  qMat34 m;
  qMatFromEuler(&m, 0.0f, -2.0f, 0.0f);
  EXPECT_FLOAT_EQ(qMatGetYaw(&m), -2.0f);
  m.Z = {-0.0f, 1.0f, -0.0f};  // atan2(-0, -0) would be -pi
  EXPECT_EQ(qMatGetYaw(&m), 0.0f);
}

TEST(MathMatrix, InverseOfScaledRotation) {
  qMat34 m = sampleMatrix(), inv;
  // The last argument asks for the translation to be inverted too. The return value is 1 on
  // success, and the test stops otherwise because inv would hold nothing usable.
  ASSERT_EQ(qMat33Inverse(&m, &inv, 1), 1);
  qVec3 p = {1.5f, -2.0f, 0.25f};
  expectVec(apply(inv, apply(m, p)), p, 2e-5f);

  // Without the translation flag the output's translation is left alone.
  qMat34 rotOnly = kIdentity;
  rotOnly.T = {9, 9, 9};
  ASSERT_EQ(qMat33Inverse(&m, &rotOnly, 0), 1);
  expectVec(rotOnly.T, {9, 9, 9}, 0.0f);
  expectVec(rotOnly.X, inv.X, 0.0f);

  // In place.
  qMat34 same = m;
  // Source and destination are the same matrix, so the rows must not be overwritten while they are
  // still needed. The result has to equal the separate inverse exactly.
  ASSERT_EQ(qMat33Inverse(&same, &same, 1), 1);
  expectMat(same, inv, 0.0f);
}

TEST(MathMatrix, SingularInverseLeavesOutputAlone) {
  qMat34 m = sampleMatrix();
  // A zero row makes the determinant 0. The call must return 0 and write nothing, not even the
  // translation that the flag asks for.
  m.Y = {0, 0, 0};
  qMat34 out = kIdentity;
  out.T = {5, 6, 7};
  EXPECT_EQ(qMat33Inverse(&m, &out, 1), 0);
  qMat34 want = kIdentity;
  want.T = {5, 6, 7};
  expectMat(out, want, 0.0f);
}

TEST(MathMatrix, BoxCornersInDocumentedOrder) {
  qBox box = {{1, 2, 3}, {4, 5, 6}};
  qMat34 m = kIdentity;
  m.T = {10, 20, 30};
  qVec3 c[8];
  EXPECT_EQ(qMatTransformBox(&m, &box, c), c);
  // The first four corners lie at the lowest y and the last four at the highest. Within each four,
  // x goes low, high, high, low, and z is high for two and then low for two. The translation adds
  // 10, 20 and 30.
  qVec3 want[8] = {{11, 22, 36}, {14, 22, 36}, {14, 22, 33}, {11, 22, 33},
                   {11, 25, 36}, {14, 25, 36}, {14, 25, 33}, {11, 25, 33}};
  for (int i = 0; i < 8; ++i) expectVec(c[i], want[i], 0.0f);

  float xz[16];
  qMatTransformBoxXZ(&m, &box, xz);
  qVec3 ys[8];
  // The -1s prove that only y is written to each corner, while the XZ form packs x, z pairs into a
  // flat array.
  for (qVec3& y : ys) y = {-1, -1, -1};
  qMatTransformBoxY(&m, &box, ys);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(xz[2 * i], want[i].x);
    EXPECT_EQ(xz[2 * i + 1], want[i].z);
    expectVec(ys[i], {-1, want[i].y, -1}, 0.0f);
  }
}

TEST(MathMatrix, BoundsOfRotatedBox) {
  qBox box = {{-1, -1, -1}, {1, 1, 1}}, out;
  qMat34 m;
  qMatFromEuler(&m, 0, kPi / 4, 0);
  qMatBounds(&m, &box, &out);
  // Turned by 45 degrees, a corner one unit out in x and z lies on an axis at distance sqrt(2); y
  // keeps its range of -1 to 1.
  const float r2 = std::sqrt(2.0f);
  expectVec(out.min, {-r2, -1, -r2});
  expectVec(out.max, {r2, 1, r2});

  // The 7s in y must survive, since this form updates x and z only.
  qBox xz = {{7, 7, 7}, {7, 7, 7}};
  qMatBoundsXZ(&m, &box, &xz);
  expectVec(xz.min, {-r2, 7, -r2});
  expectVec(xz.max, {r2, 7, r2});
}

TEST(MathMatrix, BoundsEncloseTransformedCornersTightly) {
  qBox box = {{-2, 0.5f, -3}, {1, 4, 2}}, out;
  qMat34 m = sampleMatrix();
  qMatBounds(&m, &box, &out);
  qVec3 c[8];
  qMatTransformBox(&m, &box, c);
  // The extremes of the eight transformed corners are the tightest possible box. Matching them on
  // both sides rejects bounds that merely enclose the corners. The box is uneven about the origin,
  // so mixing up low and high ends would show.
  qVec3 lo = c[0], hi = c[0];
  for (const qVec3& p : c) {
    lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
    hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
  }
  expectVec(out.min, lo, 1e-5f);
  expectVec(out.max, hi, 1e-5f);
}

TEST(MathVec, InterceptMeetsAMovingTarget) {
  struct Case {
    const char* name;
    qVec3 target, velocity;
    float speed;
    int found;
    qVec3 want;  // checked when found
  } cases[] = {
      {"standing target", {0, 0, -100}, {0, 0, 0}, 50, 1, {0, 0, -100}},
      {"crossing at 30 with speed 50", {0, 0, -100}, {30, 0, 0}, 50, 1, {75, 0, -100}},  // t = 2.5
      {"coming closer", {0, 0, -100}, {0, 0, 25}, 50, 1, {0, 0, -66.6667f}},
      {"as fast, coming closer", {0, 0, -100}, {0, 0, 50}, 50, 1, {0, 0, -50}},
      {"as fast, running away", {0, 0, -100}, {0, 0, -50}, 50, 0, {}},
      {"faster, running away", {0, 0, -100}, {0, 0, -80}, 50, 0, {}},
      {"faster, coming closer", {0, 0, -100}, {0, 0, 150}, 50, 1, {0, 0, -25}},
      {"on the shot", {0, 0, 0}, {10, 0, 0}, 50, 0, {}},
      {"no speed", {0, 0, -100}, {0, 0, 0}, 0, 0, {}},
  };
  const qVec3 shot{0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qVec3 out{7, 7, 7};
    // The meeting time solves |target + velocity x t| = speed x t. Crossing gives 10000 + 900t² =
    // 2500t², so t = 2.5 and x = 75. At equal speeds the squared terms cancel and a linear
    // equation remains: 100 - 50t = 50t, t = 1. For the faster target coming closer, t = 0.5 and t
    // = 1 both fit, and the earlier one is wanted.
    EXPECT_EQ(qVecIntercept(&c.target, &shot, c.speed, &c.velocity, &out), c.found);
    if (!c.found) continue;
    EXPECT_NEAR(out.x, c.want.x, 1e-3);
    EXPECT_NEAR(out.y, c.want.y, 1e-3);
    EXPECT_NEAR(out.z, c.want.z, 1e-3);
  }
}

}  // namespace
