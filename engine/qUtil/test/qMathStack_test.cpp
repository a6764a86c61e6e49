// Math library: the matrix stack, the view matrices and the facades.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qError.h"
#include "qMath.h"
#include "qMathTestUtil.h"

using namespace mathtest;

namespace {

// Checks a module-wide matrix stack whose levels are matrices owned by the caller: a push makes
// the caller's matrix the top, and operations then write straight into it. A flag kept with each
// level marks a known identity and lets operations take short-cuts without looking at the
// contents. The view matrices are module state too, set first and then combined with the level
// below the top to give model-view and facade matrices. Since all of this outlives a single test,
// the fixture resets the stack around each one and expects pushes and pops to balance.
class MatStackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qMatStackReset();
    qErrClearRecords();
  }
  void TearDown() override {
    EXPECT_EQ(qMatStackDepth(), 0) << "a test left levels on the stack";
    // Runs even after the depth check has failed; otherwise the next test would inherit pointers
    // to matrices that have gone out of scope.
    qMatStackReset();
  }
};

TEST_F(MatStackTest, MultiplyOnFlaggedIdentityCopies) {
  qMat34 level, a = sampleMatrix();
  qMatPushUse(&level);
  qMatIdentity();
  EXPECT_EQ(qMatTopIsIdentity(), 1);
  qMatMult(&a, 1);
  EXPECT_EQ(qMatTopIsIdentity(), 0);
  // The stack worked in level itself, so the result can be read directly, and it stays there after
  // the pop.
  expectMat(level, a, 0.0f);
  qMatPop();
}

TEST_F(MatStackTest, NewTransformsApplyFirstInTheLocalFrame) {
  qMat34 level;
  qMatPushUse(&level);
  qMatIdentity();
  qMatTranslate(1, 2, 3);
  // A point passes through the newest operation first: (1, 0, 0) becomes (0, 0, -1), and adding
  // (1, 2, 3) gives (1, 2, 2).
  qMatRotateY(kPi / 2);
  // (1, 0, 0) is turned to (0, 0, -1), then moved.
  expectVec(apply(level, {1, 0, 0}), {1, 2, 2});

  qMatIdentity();
  qMatRotateY(kPi / 2);
  qMatTranslate(1, 0, 0);
  // The translation is taken in the turned frame.
  expectVec(apply(level, {0, 0, 0}), {0, 0, -1});
  qMatPop();
}

TEST_F(MatStackTest, ChainedMultipliesComposeInOrder) {
  qMat34 level, a = sampleMatrix(), b;
  qMatFromEuler(&b, -0.3f, 0.2f, 0.9f);
  b.T = {-4, 1, 0.5f};
  qMatPushUse(&level);
  qMatIdentity();
  qMatMult(&a, 1);
  // Mode 3 must carry the translation as well: the check runs a point through b and then a, and
  // both have one.
  qMatMult(&b, 3);
  qVec3 p = {0.5f, -1, 2};
  expectVec(apply(level, p), apply(a, apply(b, p)), 2e-5f);

  // Mode 2 gives the same rotation rows.
  qMatLoad(&a);
  qMatMult(&b, 2);
  // A copy, because level is the live top and the next load overwrites it. Only the rotation rows
  // are compared between modes 1 and 2.
  qMat34 rows = level;
  qMatLoad(&a);
  qMatMult(&b, 1);
  expectVec(rows.X, level.X, 0.0f);
  expectVec(rows.Y, level.Y, 0.0f);
  expectVec(rows.Z, level.Z, 0.0f);
  qMatPop();
}

// Every short-cut on a flagged identity must give what the general product gives on an
// unflagged identity.
TEST_F(MatStackTest, FlaggedShortCutsMatchGeneralPath) {
  const qMat34 a = sampleMatrix();
  const qVec3 angles = {0.3f, -0.7f, 1.1f}, move = {1, -2, 3}, scaleBy = {2, 1, 0.5f}, factors = {3, 1, -1};
  struct Op {
    const char* name;
    // All operations share one signature and ignore what they do not need, so that captureless
    // lambdas fit a single function pointer type.
    void (*run)(const qMat34&, const qVec3&, const qVec3&, const qVec3&, const qVec3&);
  } ops[] = {
      {"Mult", [](const qMat34& m, const qVec3&, const qVec3&, const qVec3&, const qVec3&) { qMatMult(&m, 1); }},
      {"Translate",
       [](const qMat34&, const qVec3&, const qVec3& t, const qVec3&, const qVec3&) { qMatTranslate(t.x, t.y, t.z); }},
      {"RotateX", [](const qMat34&, const qVec3&, const qVec3&, const qVec3&, const qVec3&) { qMatRotateX(0.7f); }},
      {"RotateY", [](const qMat34&, const qVec3&, const qVec3&, const qVec3&, const qVec3&) { qMatRotateY(-1.3f); }},
      {"RotateZ", [](const qMat34&, const qVec3&, const qVec3&, const qVec3&, const qVec3&) { qMatRotateZ(2.1f); }},
      {"Scale",
       [](const qMat34&, const qVec3&, const qVec3&, const qVec3&, const qVec3& f) { qMatScale(f.x, f.y, f.z); }},
      {"ScaleVec", [](const qMat34&, const qVec3&, const qVec3&, const qVec3&, const qVec3& f) { qMatScaleVec(&f); }},
      {"Transform",
       [](const qMat34&, const qVec3& r, const qVec3& t, const qVec3& s, const qVec3&) { qMatTransform(&r, &t, &s); }},
  };
  for (const Op& op : ops) {
    SCOPED_TRACE(op.name);
    qMat34 flagged, general;
    qMatPushUse(&flagged);
    qMatIdentity();
    op.run(a, angles, move, scaleBy, factors);
    // An operation that left the flag set would make later work treat the changed level as an
    // identity.
    EXPECT_EQ(qMatTopIsIdentity(), 0);
    qMatPop();
    qMatPushUse(&general);
    // Loading the identity gives the same contents as qMatIdentity but no flag, which forces the
    // general product.
    qMatLoad(&kIdentity);
    op.run(a, angles, move, scaleBy, factors);
    qMatPop();
    expectMat(flagged, general, 1e-6f);
  }
}

// The order matters as soon as the scale is uneven: p = (0.5, 1, -2) is first scaled to (1, 3,
// -1), then rotated, then moved by (1, -2, 3).
TEST_F(MatStackTest, NodeTransformScalesThenRotatesThenMoves) {
  qMat34 level;
  qMatPushUse(&level);
  qMatIdentity();
  qVec3 zero = {0, 0, 0}, doubleX = {2, 1, 1};
  qMatTransform(&zero, &zero, &doubleX);
  expectVec(apply(level, {1, 1, 1}), {2, 1, 1}, 0.0f);

  qVec3 angles = {0.3f, -0.7f, 1.1f}, move = {1, -2, 3}, scaleBy = {2, 3, 0.5f};
  qMatIdentity();
  qMatTransform(&angles, &move, &scaleBy);
  qMat34 rot;
  qMatFromEuler(&rot, angles.x, angles.y, angles.z);
  qVec3 p = {0.5f, 1, -2};
  qVec3 scaled = {p.x * 2, p.y * 3, p.z * 0.5f};
  qVec3 want = apply(rot, scaled);
  want = {want.x + 1, want.y - 2, want.z + 3};
  expectVec(apply(level, p), want, 1e-5f);
  qMatPop();
}

// qMatPush copies the old top into the new storage along with its flag. qMatPushUse takes the
// storage as it stands and leaves the flag clear, even if the matrix happens to hold an identity.
TEST_F(MatStackTest, PushCopiesLevelAndFlag) {
  qMat34 a, b, c;
  qMatPushUse(&a);
  qMatIdentity();
  qMatPush(&b);
  EXPECT_EQ(qMatTopIsIdentity(), 1);
  expectMat(b, kIdentity, 0.0f);
  qMatTranslate(1, 2, 3);
  qMatPush(&c);
  EXPECT_EQ(qMatTopIsIdentity(), 0);
  expectVec(c.T, {1, 2, 3}, 0.0f);
  // With c on top the level below is b. Code that combines two levels relies on this order.
  EXPECT_EQ(qMatBelow(), &b);
  qMatPop();
  EXPECT_EQ(qMatTop(), &b);
  qMatPop();
  // Popping returns to the level as it was, flag included.
  EXPECT_EQ(qMatTop(), &a);
  EXPECT_EQ(qMatTopIsIdentity(), 1);

  qMat34 used = kIdentity;
  qMatPushUse(&used);
  EXPECT_EQ(qMatTopIsIdentity(), 0);
  qMatPop();
  qMatPop();
}

// Writing to a level's storage behind the stack's back does not clear the flag, so array functions
// keep passing points through unchanged. A matrix filled by hand has to come in through qMatLoad
// or qMatPushUse to take effect.
TEST_F(MatStackTest, FlagNotContentsDecidesForArrays) {
  qMat34 level;
  qMatPushUse(&level);
  qMatIdentity();
  level = sampleMatrix();  // the flag still says identity
  qVec3 pts[2] = {{1, 2, 3}, {4, 5, 6}}, copy[2];
  qMatTransformPoints(pts, 2);
  qMatRotateVectors(pts, 2);
  qMatInvRotateVectors(pts, 2);
  qMatUntransformPointsAxes(pts, 2);
  expectVec(pts[0], {1, 2, 3}, 0.0f);
  expectVec(pts[1], {4, 5, 6}, 0.0f);
  qMatRotateVectorsTo(pts, copy, 2);
  expectVec(copy[1], pts[1], 0.0f);
  qMatInvTransformPointsTo(pts, copy, 2);
  expectVec(copy[0], pts[0], 0.0f);
  qVec2 flat[1] = {{7, 8}}, flatOut[1];
  qMatTransformPoints2D(flat, flatOut, 1);
  EXPECT_EQ(flatOut[0].x, 7.0f);
  EXPECT_EQ(flatOut[0].y, 8.0f);
  qMatPop();
}

TEST_F(MatStackTest, ArrayTransformsAndTheirInverses) {
  qMat34 level, m;
  // The inverse forms use the rows as a transposed rotation, which undoes it only when the rows
  // are unit length and at right angles. A scaled matrix would not round-trip.
  qMatFromEuler(&m, 0.5f, 1.0f, -0.25f);  // orthonormal, as the inverse forms expect
  m.T = {3, -4, 5};
  qMatPushUse(&level);
  qMatLoad(&m);

  const qVec3 src[3] = {{1, 0, 0}, {0.5f, -2, 3}, {-1, 1, 10}};
  qVec3 pts[3] = {src[0], src[1], src[2]}, back[3];
  qMatTransformPoints(pts, 3);
  for (int i = 0; i < 3; ++i) expectVec(pts[i], apply(m, src[i]), 0.0f);
  qMatInvTransformPointsTo(pts, back, 3);
  for (int i = 0; i < 3; ++i) expectVec(back[i], src[i], 2e-5f);

  qVec3 dirs[3] = {src[0], src[1], src[2]}, dst[3];
  qMatRotateVectorsTo(src, dst, 3);
  qMatRotateVectors(dirs, 3);
  qMatInvRotateVectors(dirs, 3);
  for (int i = 0; i < 3; ++i) {
    // Taking the translation (3, -4, 5) off the full transform leaves the pure rotation expected
    // for directions.
    expectVec(dst[i], {apply(m, src[i]).x - 3, apply(m, src[i]).y + 4, apply(m, src[i]).z - 5}, 1e-5f);
    expectVec(dirs[i], src[i], 2e-5f);
  }

  qVec3 axes[1] = {src[1]};
  qMatUntransformPointsAxes(axes, 1);
  const qVec3& p = src[1];
  // Not the inverse of the point transform: p is projected on the axes first and the translation
  // subtracted afterwards, unrotated. The true inverse subtracts the translation before
  // projecting.
  expectVec(axes[0], {m.X.x * p.x + m.X.y * p.y + m.X.z * p.z - 3, m.Y.x * p.x + m.Y.y * p.y + m.Y.z * p.z + 4,
                      m.Z.x * p.x + m.Z.y * p.y + m.Z.z * p.z - 5});

  qVec2 flat[1] = {{2, -1}}, out[1];
  qMatTransformPoints2D(flat, out, 1);
  // A 2D point counts as z = 0, so the Z row drops out: x = 2 * X.x - 1 * Y.x + 3.
  EXPECT_FLOAT_EQ(out[0].x, 2 * m.X.x - m.Y.x + 3);
  EXPECT_FLOAT_EQ(out[0].y, 2 * m.X.y - m.Y.y - 4);
  qMatPop();
}

// ---- view matrices -------------------------------------------------------------------------

TEST_F(MatStackTest, SetViewFromIdentityCamera) {
  qMatSetView(&kIdentity);
  qMat34 flip = {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {0, 0, 0}};
  expectMat(*qMatViewToWorld(), flip, 0.0f);
  expectMat(*qMatWorldToView(), flip, 0.0f);
  // A point in front of the camera is at positive view z.
  expectVec(apply(*qMatWorldToView(), {0, 0, -5}), {0, 0, 5}, 0.0f);
}

TEST_F(MatStackTest, ViewMatricesFromAnglesAgreeWithSetView) {
  const qVec3 angles = {-0.3f, 2.0f, 0.4f}, pos = {10, 5, -20};
  qMat34 camera;
  qMatFromEuler(&camera, angles.x, angles.y, angles.z);
  camera.T = pos;
  qMatSetView(&camera);
  // Copies, because the getters return pointers to module storage that the view calls further down
  // write again.
  const qMat34 v = *qMatViewToWorld(), w = *qMatWorldToView();

  // View space: x right, y down, z forward; the camera looks along its -Z.
  qVec3 ahead = {pos.x - 3 * camera.Z.x, pos.y - 3 * camera.Z.y, pos.z - 3 * camera.Z.z};
  expectVec(apply(w, ahead), {0, 0, 3}, 1e-5f);
  qVec3 above = {pos.x + camera.Y.x, pos.y + camera.Y.y, pos.z + camera.Y.z};
  expectVec(apply(w, above), {0, -1, 0}, 1e-5f);
  qVec3 p = {1, 2, 3};
  // World to view and back must return the same point, so the two matrices are kept as a pair of
  // inverses.
  expectVec(apply(v, apply(w, p)), p, 2e-5f);

  qMat34 level;
  qMatPushUse(&level);
  // Fills the top level and also replaces both stored view matrices, as the next two checks show.
  qMatLoadViewFromAngles(&angles, &pos);
  expectMat(level, w, 2e-5f);
  expectMat(*qMatViewToWorld(), v, 1e-6f);
  qMatLoadView();
  expectMat(level, w, 0.0f);
  qMatLoadViewInverse();
  expectMat(level, v, 0.0f);
  qMatPop();

  // Puts different matrices in place first, so that the checks after the next call cannot pass on
  // what was left over.
  qMatSetView(&kIdentity);
  qMatSetViewFromAngles(&angles, &pos);  // needs no level below
  expectMat(*qMatWorldToView(), w, 2e-5f);
  expectMat(*qMatViewToWorld(), v, 1e-6f);
}

TEST_F(MatStackTest, ModelViewIsObjectThenView) {
  const qVec3 angles = {0.1f, 0.5f, 0}, pos = {0, 2, 0};
  qMatSetViewFromAngles(&angles, &pos);
  qMat34 object = sampleMatrix(), objLevel, mvLevel;
  qMatPushUse(&objLevel);
  qMatLoad(&object);
  qMatPushUse(&mvLevel);
  // Reads the object from the level below and the stored view matrix, and overwrites the top. It
  // needs two levels pushed and the view already set.
  qMatLoadModelView();
  qVec3 p = {1, -1, 0.5f};
  expectVec(apply(mvLevel, p), apply(*qMatWorldToView(), apply(object, p)), 2e-5f);
  qMatPop();
  qMatPop();
}

// ---- facades -------------------------------------------------------------------------------

class FacadeTest : public MatStackTest {
 protected:
  // Camera at the origin looking along -Z; the object on the level below, an empty top.
  qMat34 run(const qMat34& object, void (*facade)()) {
    qMatSetView(&kIdentity);
    qMat34 below = object, top;
    qMatPushUse(&below);
    qMatPushUse(&top);
    facade();
    EXPECT_EQ(qMatTopIsIdentity(), 0);
    qMatPop();
    qMatPop();
    return top;
  }
  static qMat34 placed(float pitch, float yaw, float roll, qVec3 at) {
    qMat34 m;
    qMatFromEuler(&m, pitch, yaw, roll);
    m.T = at;
    return m;
  }
  // The view-space unit direction from the model's origin to the eye.
  static qVec3 toEye(const qMat34& mv) {
    qVec3 e = {-mv.T.x, -mv.T.y, -mv.T.z};
    Vec3Normalize(&e);
    return e;
  }
  static qVec3 unit(qVec3 v) {
    Vec3Normalize(&v);
    return v;
  }
};

TEST_F(FacadeTest, AimLeavesAModelAlreadyFacingTheEye) {
  // Straight ahead, its Y axis pointing back at the camera.
  qMat34 object = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -5}};
  qMat34 mv = run(object, qMatFacadeAim);
  qMat34 plain = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, 0, 5}};
  expectMat(mv, plain, 1e-6f);
}

TEST_F(FacadeTest, AimPointsYAtTheEyeAndKeepsScale) {
  qMat34 object = placed(0.4f, -0.8f, 0.3f, {4, -3, -12});
  // Doubling one axis shows whether the turn preserves lengths; rebuilding the axes as unit
  // vectors would lose the factor 2.
  object.Z = {object.Z.x * 2, object.Z.y * 2, object.Z.z * 2};
  qMat34 mv = run(object, qMatFacadeAim);
  expectVec(unit(mv.Y), toEye(mv), 1e-5f);
  EXPECT_NEAR(std::sqrt(mv.Z.x * mv.Z.x + mv.Z.y * mv.Z.y + mv.Z.z * mv.Z.z), 2.0f, 1e-5f);
  expectVec(mv.T, {4, 3, 12}, 1e-5f);
}

TEST_F(FacadeTest, RollZTurnsYTowardTheEyeAboutZ) {
  // Eye in the model's XY plane: after the turn its Y axis points right at it.
  qMat34 mv = run(placed(0, 0, 0, {5, 0, -10}), qMatFacadeRollZ);
  // The model is at (5, 0, 10) in view space, with the eye towards (-5, 0, -10). Without the part
  // along Z that leaves -X, so Y becomes (-1, 0, 0).
  qMat34 want = {{0, -1, 0}, {-1, 0, 0}, {0, 0, -1}, {5, 0, 10}};
  expectMat(mv, want, 1e-6f);

  qMat34 tilted = placed(0.3f, 0.5f, -0.2f, {2, 1, -8});
  mv = run(tilted, qMatFacadeRollZ);
  // The model-view matrix without any facade turn, as the reference for the axis that must not
  // move.
  qMat34 plain = run(tilted, qMatLoadModelView);
  expectVec(mv.Z, plain.Z, 1e-5f);  // the Z axis is the one turned about
  // Y now lies in the plane of Z and the eye direction.
  qVec3 e = toEye(mv);
  // The cross product of Z and the eye direction is normal to their plane, so a zero dot product
  // with Y puts Y in that plane.
  qVec3 n = {plain.Z.y * e.z - plain.Z.z * e.y, plain.Z.z * e.x - plain.Z.x * e.z, plain.Z.x * e.y - plain.Z.y * e.x};
  EXPECT_NEAR(n.x * mv.Y.x + n.y * mv.Y.y + n.z * mv.Y.z, 0.0f, 1e-5f);
  // The plane test alone would also accept a Y axis pointing directly away from the eye.
  EXPECT_GT(mv.Y.x * e.x + mv.Y.y * e.y + mv.Y.z * e.z, 0.0f);
}

TEST_F(FacadeTest, RollXTurnsYTowardTheEyeAboutX) {
  qMat34 mv = run(placed(0, 0, 0, {0, 5, -10}), qMatFacadeRollX);
  expectVec(mv.X, {1, 0, 0}, 1e-6f);
  // The eye direction has no X component here, so a turn about X can bring Y exactly onto it. In
  // the tilted case below only the shared plane can be required.
  expectVec(unit(mv.Y), toEye(mv), 1e-5f);

  qMat34 tilted = placed(-0.4f, 1.2f, 0.6f, {-3, 2, -9});
  mv = run(tilted, qMatFacadeRollX);
  qMat34 plain = run(tilted, qMatLoadModelView);
  expectVec(mv.X, plain.X, 1e-5f);
  qVec3 e = toEye(mv);
  qVec3 n = {plain.X.y * e.z - plain.X.z * e.y, plain.X.z * e.x - plain.X.x * e.z, plain.X.x * e.y - plain.X.y * e.x};
  EXPECT_NEAR(n.x * mv.Y.x + n.y * mv.Y.y + n.z * mv.Y.z, 0.0f, 1e-5f);
}

// The given yaw replaces the object's own and is not added to it: an object at 0.3 ends at 1.1,
// not 1.4. Its position is kept.
TEST_F(FacadeTest, YawSetsTheObjectsYawInPlace) {
  qMat34 mv = run(placed(0, 0.3f, 0, {1, 2, -6}), [] { qMatFacadeYaw(1.1f); });
  qMat34 want = run(placed(0, 1.1f, 0, {1, 2, -6}), qMatLoadModelView);
  expectMat(mv, want, 1e-5f);

  // A flagged identity below counts as yaw 0.
  qMatSetView(&kIdentity);
  qMat34 below, top;
  qMatPushUse(&below);
  qMatIdentity();
  qMatPushUse(&top);
  qMatFacadeYaw(0.5f);
  qMatPop();
  qMatPop();
  expectMat(top, run(placed(0, 0.5f, 0, {0, 0, 0}), qMatLoadModelView), 1e-6f);
}

// ---- depth checks --------------------------------------------------------------------------

TEST_F(MatStackTest, PushBeyondTheLastLevelIsReportedAndHarmless) {
  qErrSetEcho(0);
  // Two more than the stack holds: even a refused push needs storage of its own to copy the top
  // into.
  qMat34 levels[QMAT_STACK_LEVELS + 2] = {};
  qMatPushUse(&levels[0]);
  qMatIdentity();
  for (int i = 1; i < QMAT_STACK_LEVELS; ++i) {
    qMatPush(&levels[i]);
    // Each level copies the one before and moves one unit further, so the last real level ends at
    // x = QMAT_STACK_LEVELS - 1 and any stray write to it would show.
    qMatTranslate(1, 0, 0);
  }
  EXPECT_EQ(qMatStackDepth(), QMAT_STACK_LEVELS);
  EXPECT_EQ(qErrCount("overflow"), 0);
  const qMat34 deepest = levels[QMAT_STACK_LEVELS - 1];
  EXPECT_FLOAT_EQ(deepest.T.x, QMAT_STACK_LEVELS - 1.0f);

  // A level too many is reported; its storage still gets a copy of the top, and work on it
  // goes to scratch storage: nothing is written past the stack or into the levels below.
  qMatPush(&levels[QMAT_STACK_LEVELS]);
  EXPECT_EQ(qErrCount("Matrix stack overflow"), 1);
  EXPECT_EQ(qMatStackDepth(), QMAT_STACK_LEVELS);
  expectMat(levels[QMAT_STACK_LEVELS], deepest, 0.0f);
  qMatTranslate(100, 0, 0);
  qVec3 p = {0, 0, 0};
  qMatTransformPoints(&p, 1);
  // The scratch top starts from the deepest level, so the extra 100 adds to its translation while
  // the real level keeps its own value.
  EXPECT_FLOAT_EQ(p.x, deepest.T.x + 100);
  // Deeper still: the same.
  qMatPushUse(&levels[QMAT_STACK_LEVELS + 1]);
  qMatIdentity();
  EXPECT_EQ(qErrCount("Matrix stack overflow"), 2);
  // Refused pushes are counted, and these two pops only cancel them. If they removed real levels
  // instead, callers with balanced pushes and pops would lose levels after an overflow.
  qMatPop();
  qMatPop();

  // Back on the last real level, untouched.
  EXPECT_EQ(qMatTop(), &levels[QMAT_STACK_LEVELS - 1]);
  expectMat(*qMatTop(), deepest, 0.0f);
  for (int i = 0; i < QMAT_STACK_LEVELS; ++i) qMatPop();
  EXPECT_EQ(qMatStackDepth(), 0);

  // One pop too many is reported and leaves the depth at 0, not negative.
  qMatPop();
  EXPECT_EQ(qErrCount("Matrix stack underflow"), 1);
  EXPECT_EQ(qMatStackDepth(), 0);
  qErrSetEcho(1);
}

TEST_F(MatStackTest, ResetForgetsLevelsAndRefusedPushes) {
  qErrSetEcho(0);
  qMat34 levels[QMAT_STACK_LEVELS + 2] = {};
  // The last two pushes are refused. If the reset kept their count, the push of fresh afterwards
  // would not become the top.
  for (qMat34& l : levels) qMatPushUse(&l);
  qMatStackReset();
  EXPECT_EQ(qMatStackDepth(), 0);
  qMat34 fresh;
  qMatPushUse(&fresh);
  EXPECT_EQ(qMatTop(), &fresh);
  qMatPop();
  qErrSetEcho(1);
}

// With no level pushed, operations fall back on storage inside the module. qMatPush needs that as
// well, because it copies from the current top. The work done there does not count as a level, so
// the depth ends at 0.
TEST_F(MatStackTest, WorkOnAnEmptyStackStaysInModuleStorage) {
  // Misuse (no level pushed) must not write through a null pointer.
  qMatIdentity();
  qMatTranslate(1, 2, 3);
  qMat34 level;
  qMatPush(&level);
  qMatPop();
  EXPECT_EQ(qMatStackDepth(), 0);
}

}  // namespace
