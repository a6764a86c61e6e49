// Math library: quaternions, the Hermite cubic, directions and the geometric helpers.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "qMath.h"
#include "qMathTestUtil.h"

using namespace mathtest;

namespace {

// Checks quaternions, cubics, directions, planes, turns and hulls against values worked out by
// hand or against a second route to the same result, such as Euler angles taken through a
// quaternion and through a matrix. Quaternions are written with the scalar part first, so the
// identity is {1, 0, 0, 0}. Angle vectors hold pitch, yaw, roll, while qQuatFromEuler takes yaw
// before pitch. A tolerance of zero marks results that must come out exactly; the others leave
// room for float rounding. The hull cases run once for each of two tie rules, and a last test
// shows where the rules part.
struct Euler {
  float pitch, yaw, roll;
};
// Pitch stays within a quarter turn and yaw and roll within a half turn, so the way back from the
// quaternion yields these same angles and not an equivalent set.
const Euler kAngles[] = {{0.3f, -1.2f, 0.5f}, {-1.1f, 2.9f, -2.2f}, {0, 0, 0}, {1.4f, 0.2f, 3.0f}};

// ---- quaternions ---------------------------------------------------------------------------

TEST(MathQuat, EulerQuaternionMatchesEulerMatrix) {
  for (const Euler& a : kAngles) {
    qQuat q;
    qQuatFromEuler(&q, a.yaw, a.pitch, a.roll);  // yaw first
    qMat34 fromQuat = kIdentity, fromEuler;
    // Set before the conversion, so a qQuatToMatrix that cleared or overwrote the translation
    // would fail the comparison.
    fromQuat.T = {7, 8, 9};
    qQuatToMatrix(&q, &fromQuat);
    qMatFromEuler(&fromEuler, a.pitch, a.yaw, a.roll);
    fromEuler.T = {7, 8, 9};  // the translation is not touched
    expectMat(fromQuat, fromEuler, 2e-6f);

    qVec3 back;
    qQuatToEuler(&q, &back);
    expectVec(back, {a.pitch, a.yaw, a.roll}, 5e-5f);
  }
  qQuat yp, full;
  qQuatFromYawPitch(&yp, 0.7f, -0.2f);
  qQuatFromEuler(&full, 0.7f, -0.2f, 0.0f);
  expectQuat(yp, full, 0.0f);
}

TEST(MathQuat, SingleAxisRotations) {
  qQuat q, e;
  qVec3 axisY = {0, 1, 0};
  // A turn about X is pitch, the second argument of qQuatFromEuler; Y is yaw, the first, and Z is
  // roll, the third.
  qQuatFromAngleX(&q, 0.8f);
  qQuatFromEuler(&e, 0, 0.8f, 0);
  expectQuat(q, e, 1e-7f);
  qQuatFromAngleY(&q, -1.3f);
  qQuatFromEuler(&e, -1.3f, 0, 0);
  expectQuat(q, e, 1e-7f);
  qQuatFromAxisAngle(&axisY, &e, -1.3f);
  expectQuat(q, e, 0.0f);
  qQuatFromAngleZ(&q, 2.0f);
  qQuatFromEuler(&e, 0, 0, 2.0f);
  expectQuat(q, e, 1e-7f);
}

TEST(MathQuat, ProductAppliesRightOperandFirst) {
  qQuat a, b, ab;
  qQuatFromEuler(&a, 0.4f, -0.3f, 1.0f);
  qQuatFromEuler(&b, -1.5f, 0.9f, 0.2f);
  qQuatMultiply(&a, &b, &ab);
  qVec3 v = {1, -2, 0.5f}, viaB, both, direct;
  qQuatRotateVector(&b, &v, &viaB);
  qQuatRotateVector(&a, &viaB, &both);
  qQuatRotateVector(&ab, &v, &direct);
  expectVec(direct, both, 1e-5f);

  // The matrix of q rotates like q does.
  qMat34 m;
  qQuatToMatrix(&ab, &m);
  // The conversion leaves T alone and m was never initialised, so it has to be cleared before
  // apply() adds it.
  m.T = {0, 0, 0};
  expectVec(apply(m, v), direct, 1e-5f);

  // a * conj(b) takes b's orientation to a's, in place too.
  qQuat diff, back;
  qQuatMultiplyConj(&a, &b, &diff);
  qQuatMultiply(&diff, &b, &back);
  expectQuat(back, a, 1e-6f);
  // diff is both left operand and output here: the product must read all its inputs before it
  // stores a component. The return value is the output pointer.
  EXPECT_EQ(qQuatMultiply(&diff, &b, &diff), &diff);
  expectQuat(diff, a, 1e-6f);
}

TEST(MathQuat, ComponentOperations) {
  qQuat a = {1, 2, 3, 4}, b = {0.5f, -1, 0, 2}, out;
  qQuatAdd(&a, &b, &out);
  expectQuat(out, {1.5f, 1, 3, 6}, 0.0f);
  qQuatSub(&a, &b, &out);
  expectQuat(out, {0.5f, 3, 3, 2}, 0.0f);
  qQuatNegate(&a, &out);
  expectQuat(out, {-1, -2, -3, -4}, 0.0f);
  qQuatScale(&a, &out, 2);
  expectQuat(out, {2, 4, 6, 8}, 0.0f);
  qQuatConjugate(&a, &out);
  expectQuat(out, {1, -2, -3, -4}, 0.0f);
  EXPECT_EQ(qQuatDot(&a, &b), 0.5f - 2 + 8);
  EXPECT_EQ(qQuatLengthSq(&a), 30.0f);
}

// The result is only roughly of unit length when the squared length is not a power of 4. For {1,
// 1, 0, 0} the squared length is 2, the root is taken as 1.5 and each component becomes 1 / 1.5 =
// 2/3, giving a length of about 0.94. The zero quaternion stays zero and is not divided.
TEST(MathQuat, NormalizeUsesTheFastRoot) {
  struct Case {
    qQuat q, want;
  } cases[] = {
      {{2, 0, 0, 0}, {1, 0, 0, 0}},                // 4 is a power of 4: exact
      {{1, 1, 0, 0}, {2.0f / 3, 2.0f / 3, 0, 0}},  // fast root of 2 is 1.5
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{0, 0, -0.5f, 0}, {0, 0, -1, 0}},
  };
  for (const Case& c : cases) {
    qQuat out;
    qQuatNormalize(&c.q, &out);
    expectQuat(out, c.want, 1e-7f);
  }
}

TEST(MathQuat, Slerp) {
  const float h = std::sqrt(0.5f);
  const qQuat a = {1, 0, 0, 0}, b = {0, 1, 0, 0};
  qQuat out;
  // The inputs are at right angles in quaternion space, so both weights at the middle are sin 45 /
  // sin 90, which is h.
  qQuatSlerp(&a, &b, 0.5f, &out);
  expectQuat(out, {h, h, 0, 0}, 1e-6f);

  // The ends are the inputs exactly, even when they lie on opposite hemispheres.
  const qQuat c = {0.6f, 0.8f, 0, 0}, d = {-0.8f, 0.0f, 0.6f, 0};
  qQuatSlerp(&c, &d, 0.0f, &out);
  expectQuat(out, c, 0.0f);
  qQuatSlerp(&c, &d, 1.0f, &out);
  expectQuat(out, d, 0.0f);

  // In between, the shorter arc: halfway to -d's side.
  qQuat negD, mid, fromNeg;
  qQuatNegate(&d, &negD);
  qQuatSlerp(&c, &d, 0.5f, &mid);
  qQuatSlerp(&c, &negD, 0.5f, &fromNeg);
  expectQuat(mid, fromNeg, 0.0f);
  // The midpoint keeps the sign of the first input; the second is the one that gets flipped.
  EXPECT_GT(qQuatDot(&mid, &c), 0.0f);

  // Close orientations blend linearly.
  const qQuat e = {0.99f, 0.1f, 0, 0};
  // The dot product is 0.99, and the weights are simply 0.75 and 0.25: w = 0.75 + 0.25 * 0.99 =
  // 0.9975 and x = 0.25 * 0.1 = 0.025.
  qQuatSlerp(&a, &e, 0.25f, &out);
  expectQuat(out, {0.9975f, 0.025f, 0, 0}, 1e-6f);
}

// Opposite vectors have a zero cross product, so no axis follows from them and a perpendicular one
// has to be picked: -Y for a along X, X for a along Z. The inputs are unit vectors.
TEST(MathQuat, FromToRotatesAOntoB) {
  struct Case {
    const char* what;
    qVec3 a, b;
    qQuat want;
    // Set where an exact quaternion is expected; the remaining cases are judged only by whether
    // the turned a lands on b.
    bool checkWant;
  } cases[] = {
      {"half turn for opposite vectors", {1, 0, 0}, {-1, 0, 0}, {0, 0, -1, 0}, true},
      {"opposite along z: axis (1,0,0)", {0, 0, 1}, {0, 0, -1}, {0, 1, 0, 0}, true},
      {"parallel: identity", {0, 1, 0}, {0, 1, 0}, {1, 0, 0, 0}, true},
      {"right angle", {1, 0, 0}, {0, 0, -1}, {}, false},
      {"general", {0.6f, 0.8f, 0}, {0, 0.28f, 0.96f}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qQuat q;
    qQuatFromTo(&c.a, &c.b, &q);
    if (c.checkWant) expectQuat(q, c.want, 0.0f);
    qVec3 turned;
    qQuatRotateVector(&q, &c.a, &turned);
    expectVec(turned, c.b, 1e-6f);
  }
}

TEST(MathQuat, ExpAndLog) {
  qQuat q;
  qVec3 zero = {0, 0, 0}, v;
  // A zero vector has no direction to serve as axis, so Exp must return the identity without
  // dividing by the length. Log has the same problem when the vector part is zero, as in -1.
  qQuatExp(&zero, &q);
  expectQuat(q, {1, 0, 0, 0}, 0.0f);
  const qQuat minusOne = {-1, 0, 0, 0};
  qQuatLog(&minusOne, &v);
  expectVec(v, {0, 0, 0}, 0.0f);

  // Its length is about 0.54, short enough that the exponential has a positive w and Log returns r
  // itself.
  qVec3 r = {0.3f, -0.4f, 0.2f};
  qQuatExp(&r, &q);
  EXPECT_NEAR(qQuatLengthSq(&q), 1.0f, 1e-6f);
  qQuatLog(&q, &v);
  expectVec(v, r, 1e-6f);
  // -q is the same rotation: with negative w the shorter arc gives the same vector.
  qQuat neg;
  qQuatNegate(&q, &neg);
  qQuatLog(&neg, &v);
  expectVec(v, r, 1e-6f);
}

TEST(MathQuat, ScaleAngle) {
  // sin of the half angle is 0.5, whose square 0.25 the fast root takes exactly.
  const float half = kPi / 6;
  const qQuat q = {std::cos(half), 0, 0.5f, 0};
  qQuat out, want;
  qQuatScaleAngle(&q, &out, 0.5f);
  qQuatFromAngleY(&want, half);
  expectQuat(out, want, 1e-6f);

  // Negative w: scaled along the shorter arc (the rotation of -q).
  const qQuat nq = {-std::cos(half), 0, 0.5f, 0};
  // The negated quaternion has y = -0.5, a turn of -60 degrees, so half of it is -30 degrees.
  qQuatScaleAngle(&nq, &out, 0.5f);
  qQuatFromAngleY(&want, -half);
  expectQuat(out, want, 1e-6f);

  // No vector part means no axis: the input comes back unchanged, even though its length is 2.
  const qQuat still = {-2, 0, 0, 0};
  qQuatScaleAngle(&still, &out, 0.3f);
  expectQuat(out, still, 0.0f);
}

TEST(MathQuat, EulerSlerp) {
  // Yaws a third of a turn apart: the sine of the half angle between them is 0.5, which
  // the fast root takes exactly, so the midpoint is exact too.
  qVec3 a = {0, 0, 0}, b = {0, kPi / 3, 0}, out;
  // The yaws differ by 60 degrees, the quaternions by 30, and the middle is a yaw of 30 degrees.
  qEulerSlerp(&a, &b, 0.5f, &out);
  expectVec(out, {0, kPi / 6, 0}, 1e-6f);
  // Closer than cos 0.95 the blend is linear and not renormalised: only roughly halfway.
  qVec3 close = {0, 0.5f, 0};
  qEulerSlerp(&a, &close, 0.5f, &out);
  EXPECT_NEAR(out.y, 0.25f, 0.01f);
  qVec3 c = {0.3f, -1.2f, 0.5f};
  qEulerSlerp(&c, &b, 0.0f, &out);
  // Even at t = 0 the angles pass through a quaternion and back, hence the wider tolerance.
  expectVec(out, c, 5e-5f);
}

// ---- cubic ---------------------------------------------------------------------------------

TEST(MathCurve, HermiteValuesAndSlopes) {
  struct Case {
    float x0, x1, y0, y1, s0, s1;
  } cases[] = {{1, 3, 2, 6, 0, 0}, {0, 1, 0, 1, 1, 1}, {2, 4, 1, 5, -1, 3}, {-1, 0.5f, 3, -2, 0.5f, -4}};
  for (const Case& c : cases) {
    qCubic k;
    qCubicFromHermite(&k, c.x0, c.x1, c.y0, c.y1, c.s0, c.s1);
    // The coefficients are for powers of x itself, not of x - x0, so the polynomial is evaluated
    // at the original abscissa.
    auto value = [&](float x) { return k.c0 + x * (k.c1 + x * (k.c2 + x * k.c3)); };
    auto slope = [&](float x) { return k.c1 + x * (2 * k.c2 + x * 3 * k.c3); };
    EXPECT_NEAR(value(c.x0), c.y0, 1e-5f);
    EXPECT_NEAR(value(c.x1), c.y1, 1e-5f);
    EXPECT_NEAR(slope(c.x0), c.s0, 1e-5f);
    EXPECT_NEAR(slope(c.x1), c.s1, 1e-5f);
  }
  qCubic k;
  // The curve is 6 - 9x + 6x^2 - x^3: at 1 it gives 2, at 3 it gives 6, and its slope -9 + 12x -
  // 3x^2 is zero at both.
  qCubicFromHermite(&k, 1, 3, 2, 6, 0, 0);
  EXPECT_FLOAT_EQ(k.c0, 6);
  EXPECT_FLOAT_EQ(k.c1, -9);
  EXPECT_FLOAT_EQ(k.c2, 6);
  EXPECT_FLOAT_EQ(k.c3, -1);
}

// ---- directions and angles -----------------------------------------------------------------

TEST(MathDirection, AnglesToAndBack) {
  const qVec3 origin = {0, 0, 0}, ahead = {0, 0, -10};
  qVec3 angles, dir;
  EXPECT_EQ(qVecAnglesTo(&origin, &ahead, &angles), &angles);
  expectVec(angles, {0, 0, 0}, 0.0f);
  float py[2] = {0, 0};
  qVecFromAngles(py, &dir);
  expectVec(dir, {0, 0, -1}, 0.0f);

  const qVec3 from = {1, 2, 3};
  // The second target is straight above, where yaw has no definite value; the direction rebuilt
  // from the angles must be right all the same.
  const qVec3 targets[] = {{5, 2, 3}, {1, 10, 3}, {-4, -1, 8}, {1, 2, -7}, {3, 2.5f, 3.5f}};
  for (const qVec3& to : targets) {
    qVecAnglesTo(&from, &to, &angles);
    EXPECT_EQ(angles.z, 0.0f);
    EXPECT_FLOAT_EQ(qVecPitchTo(&from, &to), angles.x);
    float a2[2] = {angles.x, angles.y};
    qVecFromAngles(a2, &dir);
    qVec3 want = {to.x - from.x, to.y - from.y, to.z - from.z};
    Vec3Normalize(&want);
    expectVec(dir, want, 1e-6f);
  }

  // Yaw 0 looks along -Z, and a positive quarter turn brings that to -X.
  qVecFromYaw(&dir, kPi / 2);
  expectVec(dir, {-1, 0, 0}, 1e-6f);
}

// Rotating a unit axis yields the matching row of the matrix, so the three rows can be compared
// without any tolerance.
TEST(MathDirection, AxisRotationsMatchTheRotationRows) {
  const float a = 0.7f, c = std::cos(a), s = std::sin(a);
  struct Case {
    void (*rotate)(qVec3*, const qVec3*, float);
    qMat34 rows;
  } cases[] = {
      {qVecRotateX, {{1, 0, 0}, {0, c, s}, {0, -s, c}, {0, 0, 0}}},
      {qVecRotateY, {{c, 0, -s}, {0, 1, 0}, {s, 0, c}, {0, 0, 0}}},
      {qVecRotateZ, {{c, s, 0}, {-s, c, 0}, {0, 0, 1}, {0, 0, 0}}},
  };
  const qVec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const Case& k : cases) {
    qVec3 out[3];
    for (int i = 0; i < 3; ++i) k.rotate(&out[i], &axes[i], a);
    expectVec(out[0], k.rows.X, 0.0f);
    expectVec(out[1], k.rows.Y, 0.0f);
    expectVec(out[2], k.rows.Z, 0.0f);
    qVec3 v = {1, 2, 3};
    k.rotate(&v, &v, a);  // in place
    expectVec(v, apply(k.rows, {1, 2, 3}), 1e-6f);
  }
}

// ---- geometric helpers ---------------------------------------------------------------------

TEST(MathGeometry, PlaneNormalAndHeight) {
  qVec3 p0 = {0, 0, 0}, p1 = {1, 0, 0}, p2 = {0, 0, -1}, n;
  qPlaneNormal(&p0, &p1, &p2, &n);
  expectVec(n, {0, 1, 0}, 0.0f);
  // Two equal corners span no area; the result is a zero vector, not the NaN that dividing by a
  // zero length would give.
  qPlaneNormal(&p0, &p1, &p1, &n);
  expectVec(n, {0, 0, 0}, 0.0f);

  // The plane y = x through (1, 1, 0).
  qVec3 slope = {-1, 1, 0}, on = {1, 1, 0}, q = {3, -50, 9};
  // Only x and z of q are read. The -50 in y is replaced by the height of the plane at x = 3.
  qPlaneHeightAt(&slope, &on, &q);
  EXPECT_FLOAT_EQ(q.y, 3.0f);
  qVec3 wall = {1, 0, 0};
  // A vertical plane has normal.y = 0 and no single height, so q.y becomes that of the given
  // point, 1.
  qPlaneHeightAt(&wall, &on, &q);
  EXPECT_EQ(q.y, 1.0f);
}

TEST(MathGeometry, TrianglePlaneSide) {
  struct Case {
    const char* what;
    qVec3 tri[3];
    int flip, result, facing;
    qVec3 normal;
  } cases[] = {
      {"through the eye", {{0, 0, 0}, {1, 0, 5}, {0, 1, 5}}, 1, 0, -7, {-5, -5, 1}},
      {"facing the eye", {{0, 0, 5}, {0, 1, 5}, {1, 0, 5}}, 0, 1, 1, {0, 0, -1}},
      {"facing away, no flip", {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, 0, 0, -7, {0, 0, 1}},
      {"facing away, flipped", {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, 1, 1, 0, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A value the function does not store itself: still finding -7 afterwards proves that facing
    // is left alone when the result is 0. The normal is written in either case, and it is not
    // scaled to unit length.
    int facing = -7;
    qVec3 n;
    EXPECT_EQ(qTriPlaneSide(c.tri, &facing, c.flip, &n), c.result);
    EXPECT_EQ(facing, c.facing);
    expectVec(n, c.normal, 0.0f);
  }
}

TEST(MathGeometry, AimOnSphere) {
  qVec3 out = {9, 9, 9};
  const qVec3 a = {0, 0, 0}, b = {0, 0, 2}, w = {1, 0, 0};
  // d = (0, 0, -2); w - h d meets the sphere of radius sqrt 5 at h = 1: (1, 0, 2).
  ASSERT_EQ(qVecAimOnSphere(&a, &b, std::sqrt(5.0f), &w, &out), 1);
  expectVec(out, {1 / std::sqrt(5.0f), 0, 2 / std::sqrt(5.0f)}, 1e-6f);

  // w on the sphere: the other crossing.
  const qVec3 onSphere = {2, 0, 0}, pa = {1, 0, 0};
  // Here d = (1, 0, 0), and 2 - h d lies on the sphere at h = 0 and h = 4. The start itself does
  // not count, so h = 4 gives (-2, 0, 0), returned as a unit vector.
  ASSERT_EQ(qVecAimOnSphere(&pa, &a, 2.0f, &onSphere, &out), 1);
  expectVec(out, {-1, 0, 0}, 0.0f);

  // Refilled, so that the last check can show that failed calls leave the output untouched.
  out = {9, 9, 9};
  EXPECT_EQ(qVecAimOnSphere(&a, &a, 2.0f, &w, &out), 0);          // a == b
  EXPECT_EQ(qVecAimOnSphere(&a, &pa, 2.0f, &onSphere, &out), 0);  // on the sphere, moving away
  const qVec3 far = {0, 10, 0};
  EXPECT_EQ(qVecAimOnSphere(&pa, &a, 1.0f, &far, &out), 0);  // the line misses
  expectVec(out, {9, 9, 9}, 0.0f);
}

// Beside the segment, and behind its start, the result is the signed distance from the line,
// negative on the +y side here. From the end onwards it is the overshoot along the segment
// instead: 12 - 10 = 2. A point level with the end already counts as past it.
TEST(MathGeometry, SegmentTest) {
  const qVec2 a = {0, 0}, b = {10, 0};
  struct Case {
    qVec2 c;
    int pastEnd, behindStart;
    float result;
  } cases[] = {
      {{5, 3}, 0, 0, -3},
      {{12, 1}, 1, 0, 2},
      {{-2, -4}, 0, 1, 4},
      {{10, 0}, 1, 0, 0},
  };
  for (const Case& k : cases) {
    int past = -1, behind = -1;
    EXPECT_FLOAT_EQ(qVec2SegmentTest(&a, &b, &k.c, &past, &behind), k.result);
    EXPECT_EQ(past, k.pastEnd);
    EXPECT_EQ(behind, k.behindStart);
  }
}

// The two versions answer with opposite senses: the float one gives 1 for a negative cross
// product, the integer one for a positive. Both give 1 for collinear points, so one cannot replace
// the other by negating the result.
TEST(MathGeometry, TurnTests) {
  struct Case {
    qVec2 a, b, c;
    int floatTurn, intTurn;
  } cases[] = {
      {{0, 0}, {1, 0}, {1, 1}, 0, 1},   // (b - a) x (c - a) > 0
      {{0, 0}, {1, 0}, {1, -1}, 1, 0},  // < 0
      {{0, 0}, {1, 1}, {2, 2}, 1, 1},   // collinear
  };
  for (const Case& k : cases) {
    EXPECT_EQ(qVec2TurnTest(&k.a, &k.b, &k.c), k.floatTurn);
    EXPECT_EQ(qInt2TurnTest(int(k.a.x), int(k.a.y), int(k.b.x), int(k.b.y), int(k.c.x), int(k.c.y)), k.intTurn);
  }
  // Far-apart integer points must not overflow.
  EXPECT_EQ(qInt2TurnTest(INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX), 1);
  EXPECT_EQ(qInt2TurnTest(INT_MIN, INT_MIN, INT_MAX, INT_MIN, INT_MIN, INT_MIN + 1), 1);
  EXPECT_EQ(qInt2TurnTest(INT_MIN, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MIN), 0);
}

TEST(MathGeometry, ProjectOnLine) {
  qVec2 out, point = {3, 4}, on = {0, 1}, normal = {0, 2};
  // The normal has length 2. Once it is a unit vector the point lies 4 - 1 = 3 from the line and
  // drops to (3, 1).
  qVec2ProjectOnLine(&out, &point, &on, &normal, 1);
  EXPECT_FLOAT_EQ(out.x, 3);
  EXPECT_FLOAT_EQ(out.y, 1);
  EXPECT_FLOAT_EQ(normal.y, 1);  // normalised in place
}

// ---- hull ----------------------------------------------------------------------------------

struct HullForm {
  const char* name;
  int (*hull)(qVec3*, int);
};

// Runs the same cases through both hull functions, which reorder the array in place and return how
// many leading elements form the hull. The arrays passed in are one element longer than the count.
class HullTest : public ::testing::TestWithParam<HullForm> {
 protected:
  int run(qVec3* points, int n) { return GetParam().hull(points, n); }
};

TEST_P(HullTest, SquareWithCentre) {
  qVec3 pts[6] = {{0, 0, 0}, {10, 1, 0}, {10, 2, 10}, {0, 3, 10}, {5, 4, 5}};
  // The hull is taken in x and z only; the differing y values show that whole points are moved,
  // with their heights.
  ASSERT_EQ(run(pts, 5), 4);
  // The centre follows the hull points.
  expectVec(pts[4], {5, 4, 5}, 0.0f);
  // The walk starts at the largest z and goes on around the square.
  expectVec(pts[0], {10, 2, 10}, 0.0f);
  expectVec(pts[1], {10, 1, 0}, 0.0f);
  expectVec(pts[2], {0, 0, 0}, 0.0f);
  expectVec(pts[3], {0, 3, 10}, 0.0f);
}

TEST_P(HullTest, TriangleWithInnerPoints) {
  qVec3 pts[8] = {{2, 0, 2}, {0, 0, 0}, {20, 0, 0}, {5, 0, 1}, {10, 0, 20}, {10, 0, 5}, {11, 0, 8}};
  int n = run(pts, 7);
  ASSERT_EQ(n, 3);
  // The corners are looked for in any order, since this test is about which points are kept and
  // not where the walk starts.
  bool seen[3] = {};
  for (int i = 0; i < n; ++i) {
    if (pts[i].x == 0 && pts[i].z == 0) seen[0] = true;
    if (pts[i].x == 20 && pts[i].z == 0) seen[1] = true;
    if (pts[i].x == 10 && pts[i].z == 20) seen[2] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

// Fewer than three points cannot enclose an area, so they are returned as their own hull.
TEST_P(HullTest, TinyInputs) {
  qVec3 none[1] = {{1, 2, 3}};
  EXPECT_EQ(run(none, 0), 0);
  qVec3 one[2] = {{4, 0, 4}};
  EXPECT_EQ(run(one, 1), 1);
  qVec3 two[3] = {{0, 0, 0}, {5, 0, 5}};
  EXPECT_EQ(run(two, 2), 2);
}

INSTANTIATE_TEST_SUITE_P(BothTieRules, HullTest,
                         ::testing::Values(HullForm{"Earlier", qHullXZ}, HullForm{"Nearer", qHullXZNear}),
                         [](const ::testing::TestParamInfo<HullForm>& info) { return std::string(info.param.name); });

TEST(MathHull, NearRuleTakesTheNearerOfEqualDirections) {
  // From the start (10, 10) the points (10, 5) and (10, 0) lie in the same direction.
  qVec3 plain[5] = {{10, 0, 10}, {10, 0, 0}, {10, 0, 5}, {0, 0, 5}};
  qVec3 nearer[5] = {{10, 0, 10}, {10, 0, 0}, {10, 0, 5}, {0, 0, 5}};
  int n1 = qHullXZ(plain, 4), n2 = qHullXZNear(nearer, 4);
  // Under this rule a point in the middle of an edge is dropped; under the nearer rule it stays in
  // the hull, so the same outline can have a different count.
  EXPECT_EQ(n1, 3);  // the earlier slot, (10, 0), wins and (10, 5) is skipped
  expectVec(plain[1], {10, 0, 0}, 0.0f);
  // The nearer one, (10, 5), is visited first and the corner (10, 0) beyond it still follows.
  EXPECT_EQ(n2, 4);
  expectVec(nearer[1], {10, 0, 5}, 0.0f);
  expectVec(nearer[2], {10, 0, 0}, 0.0f);
}

}  // namespace
