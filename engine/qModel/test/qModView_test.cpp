// The view state set from a camera: clip bounds of both rendering modes, projection, tuning
// values; the sphere cull, the screen projection helpers and the occlusion test.
#include <cmath>
#include <cstring>
#include <vector>

#include "modFixture.h"
#include "qClass.h"
#include "qRender.h"

namespace {

constexpr float kViewPi = 3.14159265f;

// A started scene with one camera at the origin looking along world -Z: field of view
// (pi/2, pi/2), near 1, far 100; the display is 640 x 480.
class ViewTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    qMatStackReset();
    gClsInit();
    qVidDisplaySurface.width = 640;
    qVidDisplaySurface.height = 480;
    cam = gwCameraNew();
    gwCameraSetNearFarClip(cam, 1, 100);
    gwCameraSetFOV(cam, kViewPi / 2, kViewPi / 2);
    gwCameraUpdateView(cam);
  }
  void TearDown() override {
    gClsTerminate();
    qVidDisplaySurface.width = qVidDisplaySurface.height = 0;
    ModTest::TearDown();
  }
  gw_camera* data() const { return static_cast<gw_camera*>(cam->class_data); }
  // Gives the camera a window of that origin and size.
  void window(int x, int y, int w, int h) {
    gw_node* win = gwWindowNew();
    gwWindowSetOrigin(win, x, y);
    gwWindowSetResolution(win, w, h);
    gwCameraSetWindow(cam, win);
  }
  gw_node* cam = nullptr;
};

TEST_F(ViewTest, StartValues) {
  const ViewState& v = gModView;
  EXPECT_EQ(v.camera, nullptr);
  EXPECT_EQ(v.clip.min_x, 0.0f);
  EXPECT_EQ(v.clip.min_y, 0.0f);
  EXPECT_EQ(v.clip.max_x, 320.0f);
  EXPECT_EQ(v.clip.max_y, 200.0f);
  EXPECT_EQ(v.clip.limit_x, 319.0f);
  EXPECT_EQ(v.clip.limit_y, 199.0f);
  EXPECT_EQ(v.reject_area2, 4.0f);
  EXPECT_EQ(gModGetSmallPolygonRejectArea(), 2.0f);
  SetSmallPolygonRejectArea(3.5f);
  EXPECT_EQ(gModGetSmallPolygonRejectArea(), 3.5f);
  EXPECT_EQ(gModView.reject_area2, 7.0f);
  SetInverseZTolerance(0.05f);
  EXPECT_EQ(gModGetInverseZTolerance(), 0.05f);
  gModInit();
  EXPECT_EQ(gModView.reject_area2, 4.0f);
}

// The software and Direct3D view bounds for a window at (100, 50) of 200 x 100, and for a
// camera without a window (the display's 640 x 480).
TEST_F(ViewTest, BoundsTable) {
  struct Case {
    const char* what;
    int hardware;
    bool withWindow;
    float minX, minY, maxX, maxY, limitX, limitY, originX, originY, lastX, lastY;
  };
  const Case cases[] = {
      {"software, window", 0, true, 99.5009995f, 49.5009995f, 301.498993f, 151.498993f, 300.498993f, 150.498993f, 100,
       50, 299.998993f, 149.998993f},
      {"Direct3D, window", 1, true, 100, 50, 300.001007f, 150.001007f, 300.001007f, 150.001007f, 100, 50, 299.998993f,
       149.998993f},
      {"software, no window", 0, false, -0.499f, -0.499f, 641.499f, 481.499f, 640.499f, 480.499f, 0, 0, 639.999023f,
       479.998993f},
      {"Direct3D, no window", 1, false, 0, 0, 640.000977f, 480.001007f, 640.000977f, 480.001007f, 0, 0, 639.999023f,
       479.998993f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    qVidHardwareMode = k.hardware;
    gwCameraSetWindow(cam, nullptr);
    if (k.withWindow) window(100, 50, 200, 100);
    gModView.clip.clip_flags = 0x2A;
    gModSetView(data());
    const ViewState& v = gModView;
    EXPECT_EQ(v.camera, data());
    EXPECT_FLOAT_EQ(v.clip.min_x, k.minX);
    EXPECT_FLOAT_EQ(v.clip.min_y, k.minY);
    EXPECT_FLOAT_EQ(v.clip.max_x, k.maxX);
    EXPECT_FLOAT_EQ(v.clip.max_y, k.maxY);
    EXPECT_FLOAT_EQ(v.clip.limit_x, k.limitX);
    EXPECT_FLOAT_EQ(v.clip.limit_y, k.limitY);
    EXPECT_EQ(v.origin_x, k.originX);
    EXPECT_EQ(v.origin_y, k.originY);
    EXPECT_FLOAT_EQ(v.last_x, k.lastX);
    EXPECT_FLOAT_EQ(v.last_y, k.lastY);
    EXPECT_EQ(v.clip.near, 1.0f);
    EXPECT_EQ(v.clip.far, 100.0f);
    EXPECT_EQ(v.clip.clip_flags, 0x2Au);  // not the view's to set
    if (k.hardware && !k.withWindow) {
      EXPECT_EQ(v.clip.min_x, 0.0f);
      EXPECT_EQ(v.clip.limit_x, v.clip.max_x);
    }
    // The projection centre is the viewport's middle; the field of view is the camera's.
    const qVec3 ahead{0, 0, 10};
    qVec3 s;
    qViewProject(&ahead, &s, 1);
    EXPECT_FLOAT_EQ(s.x, k.withWindow ? 200.0f : 320.0f);
    EXPECT_FLOAT_EQ(s.y, k.withWindow ? 100.0f : 240.0f);
    EXPECT_FLOAT_EQ(qViewGetFov().x, kViewPi / 2);
  }
}

// A window of a damaged scene can sit anywhere with any size: its far edge may lie beyond the
// int range and is still where the window ends.
TEST_F(ViewTest, AWindowEndingBeyondTheIntRange) {
  window(2000000000, -2000000000, 2000000000, -2000000000);
  for (int hardware : {0, 1}) {
    qVidHardwareMode = hardware;
    gModSetView(data());
    EXPECT_FLOAT_EQ(gModView.last_x, 4e9f) << hardware;
    EXPECT_FLOAT_EQ(gModView.last_y, -4e9f) << hardware;
  }
  qVidHardwareMode = 0;
}

// In software mode the left clip bound lies half a pixel less 0.001 left of the viewport.
TEST_F(ViewTest, SoftwareBoundsDecideTheLeftCut) {
  window(100, 50, 200, 100);
  gModSetView(data());
  struct Case {
    float leftX;
    int count;
  };
  for (const Case& k : {Case{99.7f, 3}, Case{99.2f, 4}}) {
    gModPolyScreen[0] = {k.leftX, 80, 0.5f};
    gModPolyScreen[1] = {200, 60, 0.5f};
    gModPolyScreen[2] = {200, 120, 0.5f};
    int n = 3;
    EXPECT_EQ(gModClipScreenSW(&gModView.clip, &n), 1);
    EXPECT_EQ(n, k.count) << k.leftX;
    if (k.count == 4) {
      EXPECT_EQ(gModPolyScreen[0].x, gModView.clip.min_x);
    }
  }
}

TEST_F(ViewTest, ClipNormalsOfACamera) {
  gw_camera c{};
  c.half_fov[0] = c.half_fov[1] = kViewPi / 4;
  gModCameraViewClipNormals(&c);
  const float s = std::sqrt(0.5f);
  const qVec3 expected[6] = {{s, 0, -s}, {-s, 0, -s}, {0, -s, -s}, {0, s, -s}, {0, 0, -1}, {0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(c.view_clip_normals[i].x, expected[i].x, 1e-6f) << i;
    EXPECT_NEAR(c.view_clip_normals[i].y, expected[i].y, 1e-6f) << i;
    EXPECT_NEAR(c.view_clip_normals[i].z, expected[i].z, 1e-6f) << i;
  }
  // World normals: rotation only (the translation row does not move them).
  c.mtw_matrix = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {100, 200, 300}};  // a quarter turn about Y
  gModCameraWorldClipNormals(&c);
  EXPECT_NEAR(c.world_clip_normals[4].x, -1, 1e-6f);  // near: camera -Z, here world -X
  EXPECT_NEAR(c.world_clip_normals[4].z, 0, 1e-6f);
  EXPECT_NEAR(c.world_clip_normals[0].x, -s, 1e-6f);
  EXPECT_NEAR(c.world_clip_normals[0].z, -s, 1e-6f);
  EXPECT_EQ(qMatStackDepth(), 0);
}

TEST_F(ViewTest, SphereCull) {
  gModSetView(data());
  struct Case {
    const char* what;
    qVec3 centre;
    float radius;
    int test;
    int result;
    int crossed;
  };
  const Case cases[] = {
      {"inside", {0, 0, -50}, 1, 63, 0, 0},
      {"exactly r in front of near", {0, 0, -1.5f}, 0.5f, 63, 0, 0},
      {"crossing near", {0, 0, -1.5f}, 0.6f, 63, 0, 16},
      {"behind the camera", {0, 0, 3}, 1, 63, 16, 0},
      {"exactly r behind near", {0, 0, -0.5f}, 0.5f, 63, 16, 0},
      {"left", {-10, 0, -5}, 1, 63, 1, 0},
      {"right", {10, 0, -5}, 1, 63, 2, 0},
      {"above", {0, 10, -5}, 1, 63, 4, 0},
      {"below", {0, -10, -5}, 1, 63, 8, 0},
      {"crossing the left edge", {-5, 0, -5}, 1, 63, 0, 1},
      {"exactly r inside far", {0, 0, -98}, 2, 63, 0, 0},
      {"crossing far", {0, 0, -98}, 3, 63, 0, 32},
      {"beyond far", {0, 0, -103}, 2, 63, 32, 0},
      {"left, only near and far tested", {-10, 0, -5}, 1, 48, 0, 0},
      {"large: crosses everything", {0, 0, -50}, 1000, 63, 0, 63},
  };
  for (const Case& k : cases) {
    int planes = k.test;
    EXPECT_EQ(gModSphereCull(&k.centre, &planes, k.radius), k.result) << k.what;
    if (k.result == 0) {
      EXPECT_EQ(planes, k.crossed) << k.what;
    }
  }
}

TEST_F(ViewTest, WorldPointsToTheScreen) {
  gModSetView(data());
  const ViewState& v = gModView;
  struct Case {
    const char* what;
    qVec3 world;
    uint32_t flags;
    float x, y;
  };
  const float bottomX = (5000 + v.origin_x + 5000) * (v.clip.limit_x - v.origin_x) / 10000;
  const Case cases[] = {
      {"ahead", {0, 0, -10}, 0, 320, 240},
      {"off the left", {-100, 0, -10}, 1, 0, 240},
      {"off the right", {100, 0, -10}, 2, v.last_x, 240},
      {"above", {0, 100, -10}, 4, 320, 0},
      {"off the left and above", {-100, 100, -10}, 5, 0, 0},
      {"below", {0, -100, -10}, 8, 320, v.last_y - 1},
      {"behind, far to the right: x 10000", {302.5f, 0, 10}, 8, bottomX, v.last_y},
      {"behind, at the left", {-302.5f, 0, 10}, 8, 0, v.last_y},
      {"behind, ahead of the middle", {0, 0, 10}, 8, (320 + 5000) * v.clip.limit_x / 10000, v.last_y},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    qVec3 s{};
    EXPECT_EQ(gModProjectToScreen(&k.world, &s), k.flags);
    EXPECT_FLOAT_EQ(s.x, k.x);
    EXPECT_FLOAT_EQ(s.y, k.y);
  }
  // The array form collects the flags and moves no point ahead of the camera.
  const qVec3 points[3] = {{-100, 0, -10}, {0, -100, -10}, {0, 0, 10}};
  qVec3 out[3];
  EXPECT_EQ(gModProjectArrayToScreen(points, out, 3), 1u | 8u);
  EXPECT_FLOAT_EQ(out[0].x, 320 - 3200);
  EXPECT_FLOAT_EQ(out[1].y, 240 + 2400);  // y scale: half height x 1
  EXPECT_FLOAT_EQ(out[2].y, v.last_y);
  EXPECT_EQ(qMatStackDepth(), 0);
}

TEST_F(ViewTest, ViewportAndClipVolume) {
  window(100, 50, 200, 100);
  gModSetView(data());
  int rect[4], n, f;
  gModGetViewportInt(rect, &n, &f);
  EXPECT_EQ(rect[0], 100);
  EXPECT_EQ(rect[1], 50);
  EXPECT_EQ(rect[2], 300);
  EXPECT_EQ(rect[3], 150);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(f, 100);
  qVec3 lo, hi;
  gModGetClipVolume(&lo, &hi);
  EXPECT_FLOAT_EQ(lo.x, 99.5009995f);
  EXPECT_EQ(lo.z, 1.0f);
  EXPECT_FLOAT_EQ(hi.y, 151.498993f);
  EXPECT_EQ(hi.z, 100.0f);
}

// A wall across the view at depth 10 drawn into the span buffer (a constant-depth polygon).
class SpanViewTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    qRndrInit();
    const qRndrRect rect{0, 0, 640, 480};
    qRndrSetTarget(pixels_.data(), &rect, 16, 640 * 2);
    ASSERT_EQ(qRndrSpanBufferOpen(480), 0);
    qRndrSpanBufferReset();
    gModSetView(data());
  }
  void TearDown() override {
    qRndrShutdown();
    ViewTest::TearDown();
  }
  std::vector<uint16_t> pixels_ = std::vector<uint16_t>(640 * 480);
  static void wall(float x0, float x1, float y0, float y1, float w) {
    // Forward from the top runs down the left side (the rasteriser's winding 1).
    const qRndrVertex v[4] = {{x0, y0, w}, {x0, y1, w}, {x1, y1, w}, {x1, y0, w}};
    qRndrInsertOccluder(v, 4);
  }
};

TEST_F(SpanViewTest, SphereOcclusion) {
  struct Case {
    const char* what;
    qVec3 centre;
    float radius;
    int visible;
  };
  wall(0, 640, 0, 480, 0.1f);  // the whole view, depth 10
  const Case cases[] = {
      {"behind the wall", {0, 0, -50}, 2, 0},
      {"in front of the wall", {0, 0, -5}, 1, 1},
      {"reaching the camera", {0, 0, -1}, 2, 1},
      {"too small to cover a pixel", {0, 0, -90}, 0.1f, 0},
      {"right of the screen", {200, 0, -50}, 2, 0},
      // Projected beyond the int range: far to one side, or so close that it covers the view
      // many times over (its near side just past the eye, in front of the wall).
      {"left of the screen beyond any int", {-1e9f, 0, -50}, 2, 0},
      {"just past the eye, larger than any int", {0, 0, -10000.01f}, 10000, 1},
      {"centre not a number", {std::nanf(""), 0, -50}, 2, 0},
  };
  for (const Case& k : cases) EXPECT_EQ(gModSphereVisibleSW(&k.centre, k.radius), k.visible) << k.what;
}

TEST_F(SpanViewTest, SphereSeenThroughAGap) {
  // A wall over the top half only: a sphere behind it but reaching below the middle shows.
  wall(0, 640, 0, 240, 0.1f);
  const qVec3 low{0, -5, -50};
  EXPECT_EQ(gModSphereVisibleSW(&low, 8), 1);
  const qVec3 high{0, 10, -50};
  EXPECT_EQ(gModSphereVisibleSW(&high, 2), 0);
}

TEST_F(SpanViewTest, ScreenPointToTheWorldInSoftwareMode) {
  wall(200, 440, 140, 340, 0.1f);
  const qVec3 centre{320, 240, 0};
  qVec3 out;
  EXPECT_EQ(gModScreenToWorld(nullptr, &centre, &out), 0);
  EXPECT_NEAR(out.x, 0, 1e-4f);
  EXPECT_NEAR(out.y, 0, 1e-4f);
  EXPECT_NEAR(out.z, -10, 1e-3f);
  const qVec3 outside{700, 240, 0};
  EXPECT_EQ(gModScreenToWorld(nullptr, &outside, &out), 1);
}

TEST_F(ViewTest, ScreenPointToTheWorldInHardwareMode) {
  qVidHardwareMode = 1;
  gModSetView(data());
  // A wall of 20 x 20 at z = -20 facing the camera, in a world.
  gw_node* world = gwWorldNew();
  gw_node* obj = gwObject3DNew();
  Model3D* model = gModModelNew();
  qVec3 quad[4] = {{-10, -10, -20}, {10, -10, -20}, {10, 10, -20}, {-10, 10, -20}};
  ASSERT_EQ(
      gModModelAddPolygon(model, 4, quad, nullptr, nullptr, 0, nullptr, nullptr, intern(10), 0, 0, nullptr, nullptr),
      0);
  gwNodeSetModel(obj, model);
  gwWorldAddChild(world, obj);
  const qVec3 centre{320, 240, 0};
  qVec3 out;
  EXPECT_EQ(gModScreenToWorld(world, &centre, &out), 0);
  EXPECT_NEAR(out.x, 0, 1e-3f);
  EXPECT_NEAR(out.z, -20, 1e-3f);
  // Beside the wall: the far point 1500 ahead.
  const qVec3 corner{10, 10, 0};
  EXPECT_EQ(gModScreenToWorld(world, &corner, &out), 1);
  EXPECT_NEAR(out.z, -1500, 0.5f);
}

}  // namespace
