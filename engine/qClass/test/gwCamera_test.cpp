// The camera node: creation values, setters and their errors, zoom and field of view, the
// view update (matrix, clip normals, footprint), zone sets, horizon nodes and the listener.
#include <cmath>

#include "clsFixture.h"
#include "qModel.h"
#include "qSound.h"

namespace {

// Drives a camera node through its setters and view updates, then reads the raw gw_camera record
// to check both what was stored and what was derived from it. The fixture starts models after the
// scene graph and stops them before it, and shuts sound down at both ends so that no listener
// position carries over between tests. Most tests share cam, which data() reads through, so a test
// that ends the camera early sets cam to null.
class CameraTest : public ClsTest {
 protected:
  void SetUp() override {
    ClsTest::SetUp();
    gModInit();
    qSndShutdown();  // the listener back to its start
    cam = gwCameraNew();
  }
  void TearDown() override {
    qSndShutdown();
    gModShutdown();
    ClsTest::TearDown();
  }
  gw_camera* data() const { return static_cast<gw_camera*>(cam->class_data); }
  gw_node* cam = nullptr;
};

TEST_F(CameraTest, CreationValues) {
  const gw_camera* c = data();
  EXPECT_EQ(cam->class_type, GW_CLASS_CAMERA);
  EXPECT_EQ(gwListHead(GW_LIST_CAMERAS)->node, cam);
  EXPECT_EQ(c->zoom_factor[0], 1.0f);
  EXPECT_EQ(c->zoom_factor[1], 1.0f);
  // The three marks start set, so the first view update has to work everything out.
  EXPECT_EQ(c->footprint_dirty, 1u);
  EXPECT_EQ(c->clip_normals_dirty, 1u);
  EXPECT_EQ(c->rotate_changed, 1u);
  EXPECT_EQ(c->zone_set, 0u);
  EXPECT_EQ(c->zone[0], 0);
  // zone[0] is the count of ids, and 255 fills a place that holds none.
  EXPECT_EQ(c->zone[1], 255);
  EXPECT_EQ(c->zone[3], 255);
  EXPECT_EQ(c->near_far[1], 0.0f);
  EXPECT_EQ(c->inverse_lod_multiplier_squared, 0.0f);
  EXPECT_EQ(gwCameraGetObjectHSETest(), 1);
}

TEST_F(CameraTest, BadNodesAreReported) {
  gw_node* obj = object("o");
  gw_node* world = gwWorldNew();
  struct Case {
    const char* what;
    int result;
    int expected;
    const char* report;
  };
  float f;
  // The calls run while this table is being filled, so their results and reports all exist before
  // the first check.
  const Case cases[] = {
      {"null zoom", gwCameraSetZoom(nullptr, 1, 1), 5, "Null node pointer."},
      {"object3d zoom", gwCameraSetZoom(obj, 1, 1), 3, "Bad Class Found.\n Wanted (1)\n Found (5)"},
      {"object3d rotate", gwCameraSetRotate(obj, 1, 1, 1), 3, "Wanted (1)"},
      {"null view update", gwCameraUpdateView(nullptr), 5, "Null node pointer."},
      {"object3d view update", gwCameraUpdateView(obj), 3, "Found (5)"},
      {"world of another class", gwCameraSetWorld(cam, obj), 3, "Wanted (2)\n Found (5)"},
      {"null world", gwCameraSetWorld(cam, nullptr), 5, "Null node pointer."},
      {"object3d getter", gwCameraGetLODMultiplier(obj, &f), 3, "Wanted (1)"},
      // A script may make any node current: a window set on a world must not write into it.
      {"window on a world", gwCameraSetWindow(world, cam), 3, "Wanted (1)\n Found (2)"},
      {"window on an object3d", gwCameraSetWindow(obj, cam), 3, "Wanted (1)\n Found (5)"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(k.result, k.expected) << k.what;
  }
  // Several cases give the same report text, so the count is at least 1 rather than exactly 1.
  for (const Case& k : cases) EXPECT_GE(qErrCount(k.report), 1) << k.what;
  // These getters return a pointer and have no status to give, so a bad node shows as null.
  EXPECT_EQ(gwCameraGetWindow(obj), nullptr);
  EXPECT_EQ(gwCameraGetWindow(nullptr), nullptr);
  EXPECT_EQ(gwCameraGetWorld(world), nullptr);
  EXPECT_EQ(gwCameraGetWorld(nullptr), nullptr);
  const auto* w = static_cast<const gw_world*>(world->class_data);
  // The refused gwCameraSetWindow on the world must have left these fields as they were at
  // creation.
  EXPECT_EQ(w->changed, nullptr);
  EXPECT_EQ(w->changed_count, 0);
  EXPECT_EQ(w->changed_capacity, 0);
  EXPECT_EQ(gwCameraAddChild(nullptr, obj), 5);
  gwNodeDeleteTree(obj);
  gwWorldFree(world);
}

TEST_F(CameraTest, ZoomCapsTheFieldOfViewAndSettingItDoesNot) {
  struct Case {
    const char* what;
    float baseH, baseV, zoomH, zoomV;
    bool zoomLast;
    float fovH, fovV;
  };
  // Zoom divides the base angle and cuts the result at 1.396: 3 / 2 = 1.5 becomes 1.396, while 2 /
  // 2 = 1 stays. Zoom 0 ends at the cap as well. An angle set after the zoom is not cut, so 3
  // stays 3 in the second case.
  const Case cases[] = {
      {"zoom 2 over (3, 2)", 3.0f, 2.0f, 2.0f, 2.0f, true, 1.396f, 1.0f},
      {"field of view (3, 2) at zoom 1", 3.0f, 2.0f, 1.0f, 1.0f, false, 3.0f, 2.0f},
      {"zoom 0 gives the cap", 1.0f, 1.0f, 0.0f, 0.5f, true, 1.396f, 1.396f},
      {"zoom 4 over (2, 1)", 2.0f, 1.0f, 4.0f, 4.0f, true, 0.5f, 0.25f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.zoomLast) {
      gwCameraSetFOV(cam, k.baseH, k.baseV);
      gwCameraSetZoom(cam, k.zoomH, k.zoomV);
    } else {
      gwCameraSetZoom(cam, k.zoomH, k.zoomV);
      gwCameraSetFOV(cam, k.baseH, k.baseV);
    }
    const gw_camera* c = data();
    EXPECT_FLOAT_EQ(c->h_fov[0], k.fovH);
    EXPECT_FLOAT_EQ(c->h_fov[1], k.fovV);
    EXPECT_FLOAT_EQ(c->half_fov[0], k.fovH / 2);
    // Follows the angle after zoom: for 1.0 it is 1 / tan(0.5), about 1.83.
    EXPECT_FLOAT_EQ(c->proj_factor[1], 1.0f / std::tan(k.fovV / 2));
    float h, v;
    gwCameraGetFOV(cam, &h, &v);
    // The getter gives back the base angle, not the zoomed or capped one: 3 in the first case,
    // where h_fov holds 1.396.
    EXPECT_EQ(h, k.baseH);
    gwCameraGetZoom(cam, &h, &v);
    EXPECT_EQ(v, k.zoomV);
  }
}

TEST_F(CameraTest, FootprintAndNormalsAfterTheViewUpdate) {
  const float pi = 3.14159265f;
  gwCameraSetNearFarClip(cam, 1, 100);
  gwCameraSetFOV(cam, pi / 2, pi / 2);
  ASSERT_EQ(gwCameraUpdateView(cam), 0);
  const gw_camera* c = data();
  EXPECT_EQ(c->footprint_dirty, 0u);
  EXPECT_EQ(c->clip_normals_dirty, 0u);
  EXPECT_EQ(c->rotate_changed, 0u);
  // The eye, then the four corners of the far plane. Half of pi/2 has tangent 1, so at distance
  // 100 the corners lie 100 to each side, at z = -100.
  const qVec3 expected[5] = {{0, 0, 0}, {100, -100, -100}, {-100, -100, -100}, {100, 100, -100}, {-100, 100, -100}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(c->footprint[i].x, expected[i].x, 1e-3f);
    EXPECT_NEAR(c->footprint[i].y, expected[i].y, 1e-3f);
    EXPECT_EQ(c->footprint[i].z, expected[i].z);
  }
  // Half field of view pi/4: s = sqrt(1/2).
  const float s = std::sqrt(0.5f);
  // Normals point into the view. For the left plane, (s, 0, -s) dotted with a point straight ahead
  // at (0, 0, -10) gives 10s, which is positive. The last two are the near and far planes, which
  // face each other.
  const qVec3 normals[6] = {{s, 0, -s}, {-s, 0, -s}, {0, -s, -s}, {0, s, -s}, {0, 0, -1}, {0, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_VEC3_NEAR(c->view_clip_normals[i], normals[i].x, normals[i].y, normals[i].z);
    // An unrotated camera at the origin: world normals equal the camera's.
    EXPECT_VEC3_NEAR(c->world_clip_normals[i], normals[i].x, normals[i].y, normals[i].z);
  }
  EXPECT_VEC3_NEAR(c->view_vector, 0, 0, -1);
  EXPECT_VEC3_NEAR(c->near_clip_view_vector, 0, 0, -1);
  EXPECT_VEC3_NEAR(c->far_clip_view_vector, 0, 0, -100);
}

// The view matrix comes from the root down, and the eye offset moves only the eye.
TEST_F(CameraTest, ViewMatrixFromTheTreeAndTheEyeOffset) {
  const float half = 1.5707963f;
  gw_node* carrier = object("carrier", 10, 0, 0);
  gwObject3DSetRotate(carrier, 0, half, 0);  // a quarter turn about Y
  gwObject3DAddChild(carrier, cam);
  gwCameraSetTranslate(cam, 0, 2, 0);
  gwCameraSetNearFarClip(cam, 1, 50);
  gwCameraSetFOV(cam, 1, 1);
  const qVec3 offset{0.5f, 0, 0};
  ASSERT_EQ(gwCameraUpdateViewOffset(cam, &offset), 0);
  const gw_camera* c = data();
  // Carrier x 10 plus offset 0.5, with the camera's own y of 2. The offset is added along world
  // axes; turned with the carrier it would have shown up in z.
  EXPECT_VEC3_NEAR(c->world_translate, 10.5f, 2, 0);
  // Looking along local -Z, turned a quarter about Y: world -X.
  EXPECT_VEC3_NEAR(c->view_vector, -1, 0, 0);
  // A point rather than a direction: the eye's x of 10.5 less the far distance 50 gives -39.5.
  EXPECT_VEC3_NEAR(c->far_clip_view_vector, -39.5f, 2, 0);
  EXPECT_NEAR(c->world_rotate.y, half, 1e-5f);
  EXPECT_VEC3_NEAR(*gwCameraEyeOffset(), 0.5f, 0, 0);
  // The math library's view: its T is the eye.
  EXPECT_VEC3_NEAR(qMatViewToWorld()->T, 10.5f, 2, 0);
  // The left plane's normal turned with the camera.
  qVec3 left = c->view_clip_normals[0];
  qVecRotateY(&left, &left, half);
  EXPECT_VEC3_NEAR(c->world_clip_normals[0], left.x, left.y, left.z);
  // An update without an offset puts the eye offset back to zero, so the one given before does not
  // linger.
  gwCameraUpdateView(cam);
  EXPECT_VEC3_NEAR(*gwCameraEyeOffset(), 0, 0, 0);
  gwNodeDeleteTree(carrier);
}

TEST_F(CameraTest, RotationQueuesOnlyLinkedCameras) {
  gwCameraSetRotate(cam, 0, 0.5f, 0);
  // A camera with no parent is not queued; the view update below takes its rotation directly.
  EXPECT_FALSE(cam->flags & GW_NODE_ON_UPDATE_LIST);
  gwCameraUpdateView(cam);
  EXPECT_NEAR(data()->world_rotate.y, 0.5f, 1e-5f);  // read straight from rotate

  gw_node* parent = object("p");
  gwObject3DAddChild(parent, cam);
  // Linking may have queued the camera already. Emptying the list first means the mark checked
  // below comes from the rotation.
  gwListFlushUpdates();
  gwCameraAddRotate(cam, 0, 0.25f, 0);
  EXPECT_TRUE(cam->flags & GW_NODE_ON_UPDATE_LIST);
  EXPECT_TRUE(data()->flags & GW_CAM_MATRIX_STALE);
  gwListFlushUpdates();
  EXPECT_FALSE(data()->flags & GW_CAM_MATRIX_STALE);
  gwNodeDeleteTree(parent);
}

TEST_F(CameraTest, GivenMatrixTakesThePosition) {
  // With this flag set the camera's place is matrix.T: the setter writes x = 1 there, the add
  // makes it 2, and translate stays at zero.
  data()->flags |= GW_CAM_MATRIX_SET;
  data()->matrix = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  gwCameraSetTranslate(cam, 1, 2, 3);
  gwCameraAddTranslate(cam, 1, 0, 0);
  EXPECT_VEC3_NEAR(data()->matrix.T, 2, 2, 3);
  EXPECT_VEC3_NEAR(data()->translate, 0, 0, 0);
  float x, y, z;
  gwCameraGetTranslate(cam, &x, &y, &z);
  EXPECT_EQ(x, 2.0f);
  gwCameraUpdateView(cam);
  EXPECT_VEC3_NEAR(data()->world_translate, 2, 2, 3);
  // Setting a rotation, even a zero one, gives up the matrix, so the next translation goes to
  // translate again.
  gwCameraSetRotate(cam, 0, 0, 0);
  EXPECT_FALSE(data()->flags & GW_CAM_MATRIX_SET);
  gwCameraSetTranslate(cam, 7, 0, 0);
  EXPECT_VEC3_NEAR(data()->translate, 7, 0, 0);
}

TEST_F(CameraTest, FixedZoneSets) {
  struct Case {
    gw_zone_set set;
    bool taken;
  };
  // A set is taken when its count is not zero and each id within the count is not 255. Count 2
  // with {3, 255, 255} fails on its second id, while count 1 with {9, 255, 255} passes because ids
  // past the count do not matter.
  const Case cases[] = {
      {{2, {3, 255, 255}}, false}, {{0, {3, 4, 5}}, false},    {{1, {255, 4, 5}}, false},
      {{2, {3, 4, 255}}, true},    {{1, {9, 255, 255}}, true},
  };
  for (const Case& k : cases) {
    gw_node* c = gwCameraNew();
    // A refused set returns 0 too, so only zone_set shows whether it was taken.
    EXPECT_EQ(gwCameraSetZoneSet(c, &k.set), 0);
    auto* d = static_cast<gw_camera*>(c->class_data);
    EXPECT_EQ(d->zone_set, k.taken ? 1u : 0u);
    EXPECT_EQ(d->zone[0], k.taken ? k.set.count : 0);
    if (k.taken) {
      EXPECT_EQ(d->zone[1], k.set.ids[0]);
    }
    gwNodeDeleteTree(c);
  }
}

TEST_F(CameraTest, HorizonNodesFollowTheCamera) {
  gw_node* sky = object("sky");
  gw_node* ground = object("ground", 0, -5, 0);
  gwCameraSetHorizon(cam, sky);
  gwCameraSetHorizonXZ(cam, ground);
  gwCameraSetTranslate(cam, 3, 4, 5);
  // Runs before the horizon update so that the camera's world position is current when the nodes
  // are moved to it.
  gwCameraUpdateView(cam);
  gwCameraUpdateHorizon();
  float t[3];
  gwObject3DGetTranslate(sky, t);
  EXPECT_EQ(t[0], 3.0f);
  EXPECT_EQ(t[1], 4.0f);
  gwObject3DGetTranslate(ground, t);
  EXPECT_EQ(t[0], 3.0f);
  // The XZ horizon node takes the camera's x and z but keeps its own height of -5.
  EXPECT_EQ(t[1], -5.0f);
  EXPECT_EQ(t[2], 5.0f);
  // A deleted camera moves nothing any more.
  gwCameraSetHorizon(cam, nullptr);
  gwCameraSetHorizonXZ(cam, nullptr);
  gwNodeDeleteTree(cam);
  cam = nullptr;
  // Nothing is checked after this; the call only has to get through with the camera gone.
  gwCameraUpdateHorizon();
  gwNodeDeleteTree(sky);
  gwNodeDeleteTree(ground);
}

TEST_F(CameraTest, ListenerMovesOncePerFrame) {
  struct Step {
    const char* what;
    gw_node* which;  // null: the first camera
    qVec3 position;
    float frameTime;
    uint32_t frame;
    bool moves;
    qVec3 velocity;
  };
  gw_node* second = gwCameraNew();
  gwCameraSetListener(cam, 1);
  gwCameraSetListener(second, 1);
  gwCameraSetTranslate(second, 50, 0, 0);
  // The steps build on each other. Velocity is distance over frame time: 2 / 0.1 = 20. The jump
  // from 2 to 100 would be 980, faster than sound, so the listener moves but its velocity is zero.
  // A frame of no duration has nothing to divide by and gives zero as well.
  const Step steps[] = {
      {"first update", nullptr, {0, 0, 0}, 0.1f, 1, true, {0, 0, 0}},
      {"second camera in the same frame", second, {50, 0, 0}, 0.1f, 1, false, {0, 0, 0}},
      {"next frame, 2 units in 0.1 s", nullptr, {2, 0, 0}, 0.1f, 2, true, {20, 0, 0}},
      {"faster than sound", nullptr, {100, 0, 0}, 0.1f, 3, true, {0, 0, 0}},
      {"a frame of no duration", nullptr, {101, 0, 0}, 0.0f, 4, true, {0, 0, 0}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    gw_node* c = s.which ? s.which : cam;
    gwCameraSetTranslate(c, s.position.x, s.position.y, s.position.z);
    qTimerFrameTime = s.frameTime;
    qVidFrameNumber = s.frame;
    qMat34 before;
    // Kept for the step that must not move the listener, which is compared with this.
    qSndGetListener(&before, nullptr);
    gwCameraUpdateView(c);
    qMat34 m;
    qVec3 v;
    EXPECT_EQ(qSndGetListener(&m, &v), 1);
    if (s.moves) {
      EXPECT_VEC3_NEAR(m.T, s.position.x, s.position.y, s.position.z);
      EXPECT_VEC3_NEAR(v, s.velocity.x, s.velocity.y, s.velocity.z);
    } else {
      EXPECT_VEC3_NEAR(m.T, before.T.x, before.T.y, before.T.z);
    }
  }
  // Switching a listener camera on again lets it move at once.
  gwCameraSetListener(second, 1);
  // The frame is still 4, in which the first camera has already moved the listener, so without the
  // switch above this update would leave it alone. The 50 was set in the second step.
  gwCameraUpdateView(second);
  qMat34 m;
  qSndGetListener(&m, nullptr);
  EXPECT_VEC3_NEAR(m.T, 50, 0, 0);
  gwNodeDeleteTree(second);
}

TEST_F(CameraTest, ProgramWideSwitchesAndSmallSetters) {
  EXPECT_EQ(gwCameraSetObjectHSETest(0), 0);
  EXPECT_EQ(gwCameraGetObjectHSETest(), 0);
  int token = 0;
  EXPECT_EQ(gwCameraSetHSEAux(&token), &token);
  gwCameraSetUnlit(cam, 1);
  EXPECT_TRUE(data()->flags & GW_CAM_UNLIT);
  gwCameraSetUnlit(cam, 0);
  EXPECT_FALSE(data()->flags & GW_CAM_UNLIT);
  gwCameraSetLODMultiplier(cam, 2);
  float m;
  gwCameraGetLODMultiplier(cam, &m);
  EXPECT_EQ(m, 2.0f);
  // 1 / (2 * 2), which a float holds exactly.
  EXPECT_EQ(data()->inverse_lod_multiplier_squared, 0.25f);
  gwCameraSetNearFarClip(cam, 2, 300);
  float n, f;
  gwCameraGetNearFarClip(cam, &n, &f);
  EXPECT_EQ(n, 2.0f);
  EXPECT_EQ(f, 300.0f);
  gwCameraSetActive(cam, 0);
  EXPECT_FALSE(cam->flags & GW_NODE_ACTIVE);
  // A module start puts the switch back.
  gClsTerminate();
  // The camera went with the node pool, so the old pointer must not be used. TearDown stops the
  // module a second time, which has to work on an empty pool.
  cam = nullptr;
  gClsInit();
  EXPECT_EQ(gwCameraGetObjectHSETest(), 1);
}

}  // namespace
