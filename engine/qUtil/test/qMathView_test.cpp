// Math library: projection, unprojection and screen gradients.
#include <gtest/gtest.h>

#include <cmath>

#include "qMath.h"
#include "qMathTestUtil.h"
#include "qVideo.h"

using namespace mathtest;

namespace {

// The 640x480 view: origin (0, 0), half size (320, 240), projection factors (1, 1).
class ViewTest : public ::testing::Test {
 protected:
  // The matrix stack, the mode flag and the projection are shared by the whole program, so each
  // test starts from the same known values. The last two arguments of the projection are the near
  // and far distances.
  void SetUp() override {
    qMatStackReset();
    qVidHardwareMode = 0;
    qViewSetProjection(0, 0, 320, 240, 1, 1, 1, 1000);
  }
  // Resetting again keeps a changed mode, or a level left on the stack by a test that stopped
  // early, from reaching later tests.
  void TearDown() override {
    qVidHardwareMode = 0;
    qMatStackReset();
  }
};

TEST_F(ViewTest, ProjectsToTheScreen) {
  struct Case {
    qVec3 view, screen;
  } cases[] = {
      {{0, 0, 10}, {320, 240, 0.1f}},
      {{10, 0, 10}, {640, 240, 0.1f}},
      {{-10, 10, 10}, {0, 480, 0.1f}},  // y down
      {{1, -2, 4}, {400, 120, 0.25f}},
  };
  for (const Case& c : cases) {
    qVec3 out;
    // Screen x is 320x/z + 320, screen y is 240y/z + 240, and the third value is 1/z. For (1, -2,
    // 4) that is 80 + 320 = 400, -120 + 240 = 120 and 0.25.
    qViewProject(&c.view, &out, 1);
    expectVec(out, c.screen, 0.0f);
  }
}

TEST_F(ViewTest, UnprojectInvertsProject) {
  qVec3 view[4] = {{0, 0, 10}, {3.5f, -2, 7}, {-100, 40, 250}, {0.01f, 0.02f, 1.5f}};
  qVec3 screen[4], back[4];
  qViewProject(view, screen, 4);
  qViewUnprojectView(screen, back, 4);
  // The error grows with distance, so the tolerance does too: 0.025 at depth 250, but 0.0007 at
  // depth 7.
  for (int i = 0; i < 4; ++i) expectVec(back[i], view[i], 1e-4f * std::fabs(view[i].z));
  // In place, too.
  qViewProject(view, view, 4);
  expectVec(view[1], screen[1], 0.0f);
}

TEST_F(ViewTest, NearProjectionInHardwareMode) {
  qVidHardwareMode = 1;
  // The projection is set again because SetUp ran in software mode with a near distance of 1. With
  // 2, the expected z of 2 / 4 = 0.5 can be told from the plain 1 / 4.
  qViewSetProjection(0, 0, 320, 240, 1, 1, 2, 1000);
  qVec3 p = {4, 0, 4}, near, plain, back;
  qViewProjectNear(&p, &near, 1);
  qViewProject(&p, &plain, 1);
  EXPECT_FLOAT_EQ(near.z, 0.5f);
  // In hardware mode the near distance changes z alone; x and y agree with the plain projection, 4
  // x 320 / 4 + 320 = 640.
  EXPECT_FLOAT_EQ(near.x, plain.x);
  EXPECT_FLOAT_EQ(near.y, plain.y);
  EXPECT_FLOAT_EQ(near.x, 320.0f + 320.0f);
  qViewUnprojectNear(&near, &back, 1);
  expectVec(back, p, 1e-5f);
}

TEST_F(ViewTest, NearProjectionInSoftwareModeKeepsTheScale) {
  qViewSetProjection(0, 0, 320, 240, 1, 1, 2, 1000);
  qVec3 p = {1, 0, 4}, near;
  qViewProjectNear(&p, &near, 1);
  EXPECT_FLOAT_EQ(near.z, 0.5f);
  // In software mode x is multiplied by the near-scaled z, so the near distance enters the
  // position as well: 480, where the plain projection would give 400.
  EXPECT_FLOAT_EQ(near.x, 1 * 320 * 0.5f + 320);
}

TEST_F(ViewTest, SetOriginKeepsTheCentre) {
  // Moving the origin must not move the projection's centre or change the half size: a point
  // straight ahead still lands on (320, 240).
  qViewSetOrigin(100, 50);
  qVec3 p = {0, 0, 10}, out;
  qViewProject(&p, &out, 1);
  expectVec(out, {320, 240, 0.1f}, 0.0f);
  EXPECT_EQ(qViewGetOrigin().x, 100.0f);
  EXPECT_EQ(qViewGetHalfSize().y, 240.0f);
}

TEST_F(ViewTest, ScalesAndQueries) {
  qViewSetProjection(10, 20, 160, 100, 2, 0.5f, 1, 100);
  // The scale is half size times projection factor: 160 x 2 = 320 and 100 x 0.5 = 50.
  EXPECT_EQ(qViewGetProjScale().x, 320.0f);
  EXPECT_EQ(qViewGetProjScale().y, 50.0f);
  EXPECT_FLOAT_EQ(qViewGetInvProjScale().x, 1 / 320.0f);
  qVec3 v[1] = {{1, 4, 3}};
  // Points are scaled by the factors 2 and 0.5 alone, without the half size, and z is left as it
  // is. Unscaling must restore the input exactly.
  qViewScalePoints(v, 1);
  expectVec(v[0], {2, 2, 3}, 0.0f);
  qViewUnscalePoints(v, 1);
  expectVec(v[0], {1, 4, 3}, 0.0f);
  qViewSetFov(1.2f, 0.9f);
  EXPECT_EQ(qViewGetFov().x, 1.2f);
  EXPECT_EQ(qViewGetFov().y, 0.9f);
}

TEST_F(ViewTest, ProjectionFromFieldOfViewScalesTheTop) {
  qMat34 level;
  qMatPushUse(&level);
  qMatIdentity();
  // Each factor is 1 / tan(fov / 2): a quarter turn gives 1, and 2 atan(0.5) gives 1 / 0.5 = 2.
  const float half[2] = {320, 240}, fov[2] = {kPi / 2, 2 * std::atan(0.5f)};
  qViewSetProjectionFromFov(half, fov);
  // The top was marked as identity; scaling it has to clear that mark, or later operations could
  // skip the matrix.
  EXPECT_EQ(qMatTopIsIdentity(), 0);
  expectMat(level, {{1, 0, 0}, {0, 2, 0}, {0, 0, 1}, {0, 0, 0}}, 1e-6f);
  EXPECT_FLOAT_EQ(qViewGetProjScale().y, 2.0f);

  qMatLoad(&kIdentity);
  // The level is the top's own storage, so this write changes the top directly. X keeps its y of 1
  // while row Y doubles, which shows that whole rows are scaled; scaling the y column would have
  // made X (1, 2, 0).
  level.X = {1, 1, 0};
  qViewSetProjectionFromFov(half, fov);
  expectVec(level.X, {1, 1, 0}, 1e-6f);
  expectVec(level.Y, {0, 2, 0}, 1e-6f);
  qMatPop();
}

TEST_F(ViewTest, UnprojectToWorldThroughTheCamera) {
  qMat34 camera;
  qMatFromEuler(&camera, 0.2f, -0.6f, 0.1f);
  camera.T = {5, 2, -3};
  qMatSetView(&camera);
  qVec3 world = {1, 1, -20};
  qVec3 view = apply(*qMatWorldToView(), world), screen, back;
  qViewProject(&view, &screen, 1);
  qViewUnproject(&screen, &back, 1);
  expectVec(back, world, 1e-4f);
  // Unprojecting must leave the stack as deep as it found it, here empty.
  EXPECT_EQ(qMatStackDepth(), 0);
}

TEST_F(ViewTest, UnprojectIntoTheTopsFrame) {
  qMat34 camera = kIdentity;
  camera.T = {0, 0, 30};
  qMatSetView(&camera);
  qMat34 model;
  qMatFromEuler(&model, 0.3f, 1.0f, 0);
  model.T = {2, -1, 4};
  qMat34 level;
  qMatPushUse(&level);
  qMatLoad(&model);
  qVec3 local[3] = {{1, 0, 0}, {0, 2, -1}, {-3, 1, 2}}, screen[3], back[3];
  for (int i = 0; i < 3; ++i) {
    // The point goes from model to world to view and is then projected. The call below has to undo
    // all three steps, taking the model matrix from the top of the stack.
    qVec3 view = apply(*qMatWorldToView(), apply(model, local[i]));
    qViewProject(&view, &screen[i], 1);
  }
  qViewUnprojectLocal(screen, back, 3);
  for (int i = 0; i < 3; ++i) expectVec(back[i], local[i], 1e-4f);
  EXPECT_EQ(qMatStackDepth(), 1);
  qMatPop();
}

// ---- gradients -----------------------------------------------------------------------------

TEST(MathGradient, ScreenTriangle) {
  struct Case {
    float xa, ya, va, xb, yb, vb, xc, yc, vc, dx, dy;
  } cases[] = {
      {0, 0, 1, 1, 0, 3, 0, 1, 5, 2, 4},
      {0, 0, 1, 1, 1, 3, 2, 2, 5, 0, 0},  // collinear
      {10, 10, 0, 20, 10, 0, 10, 30, 0, 0, 0},
      {0, 0, 0, 4, 0, 2, 0, 8, -4, 0.5f, -0.5f},
  };
  for (const Case& c : cases) {
    // The 9s show that a triangle without area still gets its gradients written, as 0. In the last
    // case the value rises by 2 over 4 in x and falls by 4 over 8 in y, giving 0.5 and -0.5.
    float dx = 9, dy = 9, g[2];
    qTriGradient(&dx, &dy, c.xa, c.ya, c.xb, c.yb, c.xc, c.yc, c.va, c.vb, c.vc);
    EXPECT_FLOAT_EQ(dx, c.dx);
    EXPECT_FLOAT_EQ(dy, c.dy);
    qVec2 a = {c.xa, c.ya}, b = {c.xb, c.yb}, cc = {c.xc, c.yc};
    // The form taking points must give exactly the same gradients as the one taking separate
    // coordinates.
    qTriGradientP(&a, &b, &cc, c.va, c.vb, c.vc, g);
    EXPECT_EQ(g[0], dx);
    EXPECT_EQ(g[1], dy);
  }
}

TEST_F(ViewTest, GradientsReproduceEachVertex) {
  // Evaluated at a vertex's screen position, every plane gives that vertex's 1/z, u/z, v/z, s/z.
  qVec3 tris[][3] = {
      {{-1, -1, 5}, {2, -1, 6}, {0, 2, 9}},
      {{10, 3, 40}, {-4, 8, 12}, {1, -6, 20}},
      {{0, 0, 2}, {0.5f, 0, 2}, {0, 0.5f, 2.5f}},
  };
  const qVec2 uv[3] = {{0, 0}, {1, 0}, {0.25f, 1}};
  const float shade[3] = {0.2f, 0.9f, 0.5f};
  for (const auto& tri : tris) {
    float dz[2], zc, du[2], uc, dv[2], vc, ds[2], sc;
    qViewTexShadeGradients(tri, uv, shade, dz, &zc, du, &uc, dv, &vc, ds, &sc);
    qVec3 screen[3];
    qViewProject(tri, screen, 3);
    for (int i = 0; i < 3; ++i) {
      // The constant terms hold at the screen centre, so positions are measured from (320, 240).
      // Depth and attributes are linear across the screen only after division by z, hence each
      // attribute is compared as its value times w, which is 1/z.
      float X = screen[i].x - 320, Y = screen[i].y - 240, w = screen[i].z;
      EXPECT_NEAR(zc + dz[0] * X + dz[1] * Y, w, 1e-5f * w + 1e-7f);
      EXPECT_NEAR(uc + du[0] * X + du[1] * Y, uv[i].x * w, 1e-4f * w);
      EXPECT_NEAR(vc + dv[0] * X + dv[1] * Y, uv[i].y * w, 1e-4f * w);
      EXPECT_NEAR(sc + ds[0] * X + ds[1] * Y, shade[i] * w, 1e-4f * w);
    }
    float dz2[2], zc2;
    qViewDepthGradients(tri, dz2, &zc2);
    // The depth-only call must agree exactly with the call that computes depth along with the
    // attributes.
    EXPECT_EQ(dz2[0], dz[0]);
    EXPECT_EQ(zc2, zc);
  }
}

TEST_F(ViewTest, PlaneThroughTheEyeAndDegenerateTriangles) {
  // A plane containing the eye: no depth gradient, centre value 1000.
  qVec3 edgeOn[3] = {{0, -1, 5}, {0, 1, 5}, {0, 0, 9}};
  const qVec2 uv[3] = {{0, 0}, {1, 0}, {0, 1}};
  float dz[2], zc, du[2], uc, dv[2], vc;
  qViewTexGradients(edgeOn, uv, dz, &zc, du, &uc, dv, &vc);
  EXPECT_EQ(dz[0], 0.0f);
  EXPECT_EQ(dz[1], 0.0f);
  EXPECT_EQ(zc, 1000.0f);

  // Three points on a line: the attributes have no plane.
  qVec3 line[3] = {{0, 0, 5}, {1, 1, 6}, {2, 2, 7}};
  qViewTexGradients(line, uv, dz, &zc, du, &uc, dv, &vc);
  // Without a plane the texture gradients and centre values are all set to 0 rather than divided
  // by a zero area.
  for (float f : {du[0], du[1], uc, dv[0], dv[1], vc}) EXPECT_EQ(f, 0.0f);
}

}  // namespace
