// The camera render traversal with a recording draw routine: levels of detail (distance,
// fade, scale, the LOD multiplier), dynamic LOD, landmarks beyond the far plane, zones and
// hooks, placed instances and their fade.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "../../qModel/qModLocal.h"
#include "clsFixture.h"
#include "qModel.h"

namespace {

struct Drawn {
  gw_node* node;
  float opacity;
  float scaleX;
};
std::vector<Drawn> gDrawn;

int recordDraw(gw_node* node, int) {
  gDrawn.push_back({node, gMod.opacity, qMatTop()->X.x});
  return 0;
}

std::vector<gw_node*> gHooked;
void hook(gw_node* node) { gHooked.push_back(node); }

class RenderTest : public ClsTest {
 protected:
  void SetUp() override {
    ClsTest::SetUp();
    gModInit();
    gModCreateModelArray();
    gModDrawModel = recordDraw;
    gwCameraSetObjectHSETest(0);
    gDrawn.clear();
    gHooked.clear();
    world_ = gwWorldNew();
    gwWorldSetOrigin(world_, -1024, 1024);
    gwWorldSetExtents(world_, 2048, -2048);
    gwWorldSetPartition(world_, 512, -512);
    gw_node* window = gwWindowNew();
    gwWindowSetResolution(window, 640, 480);
    cam_ = gwCameraNew();
    gwCameraSetWorld(cam_, world_);
    gwCameraSetWindow(cam_, window);
    gwCameraSetFOV(cam_, 1.2f, 0.9f);
    gwCameraSetNearFarClip(cam_, 1, 1000);
    gwCameraSetLODMultiplier(cam_, 1);
    gwCameraSetTranslate(cam_, 0, 0, 0);
  }
  void TearDown() override {
    gwCameraSetDynamicLOD(0, 0);
    gwRenderReset();
    ClsTest::TearDown();
    gModShutdown();
  }

  // A small flat box model.
  static Model3D* model(float half = 2) {
    Material t{};
    MatlNew(&t);
    Material* m = gModMatlGet(&t);
    Model3D* md = gModModelNew();
    qVec3 p[4] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    gModModelAddPolygon(md, 4, p, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 1, nullptr, nullptr);
    return md;
  }
  static gw_node* thing(float x, float y, float z) {
    gw_node* n = gwObject3DNew();
    gwNodeSetModel(n, model());
    gwObject3DSetTranslate(n, x, y, z);
    return n;
  }
  // A LOD node over one object at distance d straight ahead.
  gw_node* lodAhead(float d, gw_node** child) {
    gw_node* lod = gwLODNew();
    *child = thing(0, 0, -d);
    gwNodeAddChild(lod, *child);
    auto* L = static_cast<gw_lod*>(lod->class_data);
    L->measure = 1;
    L->near_sq = 0;
    L->far_range = 80;
    L->far_sq = 6400;
    gwListFlushUpdates();
    gwNodeAddChild(world_, lod);
    return lod;
  }
  bool drawn(gw_node* n) {
    for (const Drawn& d : gDrawn)
      if (d.node == n) return true;
    return false;
  }
  const Drawn* find(gw_node* n) {
    for (const Drawn& d : gDrawn)
      if (d.node == n) return &d;
    return nullptr;
  }

  gw_node* world_ = nullptr;
  gw_node* cam_ = nullptr;
};

TEST_F(RenderTest, FarFadeAndScaleOfALevelOfDetail) {
  gw_node* child = nullptr;
  gw_node* lod = lodAhead(64, &child);
  auto* L = static_cast<gw_lod*>(lod->class_data);
  L->fade_out_band = 32;
  L->fade_out_switch = 1;
  ASSERT_EQ(gwCameraRender(cam_, 0, 0), 0);
  const Drawn* d = find(child);
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d->opacity, 0.5f);    // 64 squared is 4096, whose fast root is exactly 64
  EXPECT_FLOAT_EQ(gMod.opacity, 1.0f);  // restored after the subtree

  L->fade_out_switch = 0;
  L->scale_band.x = 32;
  L->scale_switch.x = 1;
  L->scale_target.x = 0;
  gDrawn.clear();
  gwCameraRender(cam_, 0, 0);
  ASSERT_NE(find(child), nullptr);
  EXPECT_FLOAT_EQ(find(child)->scaleX, 0.5f);
  EXPECT_FLOAT_EQ(find(child)->opacity, 1.0f);

  // Without the scale the child's cached matrix is not the scaled one of the last frame.
  L->scale_switch.x = 0;
  gDrawn.clear();
  gwCameraRender(cam_, 0, 0);
  ASSERT_NE(find(child), nullptr);
  EXPECT_FLOAT_EQ(find(child)->scaleX, 1.0f);
}

TEST_F(RenderTest, TheLODMultiplierScalesTheDistance) {
  gw_node* child = nullptr;
  gw_node* lod = lodAhead(60, &child);
  auto* L = static_cast<gw_lod*>(lod->class_data);
  L->far_range = 100;
  L->far_sq = 10000;
  gwCameraRender(cam_, 0, 0);
  EXPECT_TRUE(drawn(child));
  gDrawn.clear();
  gwCameraSetLODMultiplier(cam_, 0.5f);  // distances count double: 120 is beyond 100
  gwCameraRender(cam_, 0, 0);
  EXPECT_FALSE(drawn(child));
}

TEST_F(RenderTest, DynamicLODFollowsTheFrameTime) {
  gwCameraSetDynamicLOD(1, 25);  // target 0.04 s
  auto* c = static_cast<gw_camera*>(cam_->class_data);
  struct {
    float frameTime;
    int frames;
    float multiplier;
  } steps[] = {{0.05f, 1, 0.95f}, {0.05f, 7, 0.6f}, {0.05f, 3, 0.6f}, {0.04f, 1, 0.65f}, {0.01f, 20, 1.0f}};
  for (const auto& s : steps) {
    qTimerFrameTime = s.frameTime;
    for (int i = 0; i < s.frames; ++i) gwCameraRender(cam_, 0, 0);
    EXPECT_NEAR(c->lod_multiplier, s.multiplier, 1e-5f) << s.frameTime << " x" << s.frames;
  }
}

TEST_F(RenderTest, LandmarksBeyondTheFarPlaneAreDrawnWithTheirChildren) {
  gw_node* far = thing(0, 0, -1500);
  gw_node* child = thing(0, 0, -5);
  gwNodeAddChild(far, child);
  gw_node* plain = thing(5, 0, -1500);
  gwNodeSetLandmark(far, 1);
  gwListFlushUpdates();
  gwNodeAddChild(world_, far);
  gwNodeAddChild(world_, plain);
  gwCameraRender(cam_, 0, 0);
  EXPECT_TRUE(drawn(far));
  EXPECT_TRUE(drawn(child));
  EXPECT_FALSE(drawn(plain));
  EXPECT_TRUE(far->flags & GW_NODE_DRAWN);
}

TEST_F(RenderTest, NodesOfAnotherZoneCallNoHookAndDrawNothing) {
  gw_node* seen = thing(0, 0, -50);
  gw_node* hidden = thing(4, 0, -50);
  gwListFlushUpdates();
  gwNodeAddChild(world_, seen);
  gwNodeAddChild(world_, hidden);
  gwNodeSetZoneID(hidden, 9);
  gwNodeEnablePreRenderHook(seen, 1);
  gwNodeEnablePreRenderHook(hidden, 1);
  gwSetPreRenderHook(hook);
  gModZoneSwitching = 1;
  gw_zone_set zone{1, {3, 255, 255}};
  gwCameraSetZoneSet(cam_, &zone);
  gwCameraRender(cam_, 0, 0);
  gModZoneSwitching = 0;
  EXPECT_TRUE(drawn(seen));
  EXPECT_FALSE(drawn(hidden));
  ASSERT_EQ(gHooked.size(), 1u);
  EXPECT_EQ(gHooked[0], seen);
  gw_zone_set frame{};
  gwCameraGetFrameZoneSet(&frame);
  EXPECT_EQ(frame.count, 1);
  EXPECT_EQ(frame.ids[0], 3);
}

TEST_F(RenderTest, PlacedInstancesFadeByTheirSquaredDistance) {
  gw_node* shared = thing(0, 0, 0);
  gwListFlushUpdates();
  gw_partition_cell* cell = gwWorldGetCell(world_, 2, 2);  // x 0..512, z 0..-512
  ASSERT_NE(cell, nullptr);
  struct {
    float distance;
    bool drawn;
    float opacity;
  } cases[] = {{10, true, 1}, {15, true, (400 - 225) / 300.0f}, {20, false, 0}, {25, false, 0}};
  for (const auto& k : cases) {
    cell->instances = static_cast<gw_partition_instance*>(std::calloc(1, sizeof(gw_partition_instance)));
    cell->instance_count = 1;
    gw_partition_instance& inst = cell->instances[0];
    inst.node = shared;
    inst.matrix = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, -k.distance}};
    inst.fade_start = 100;
    inst.fade_end = 400;
    inst.fade_scale = 1.0f / 300;
    inst.zone_id = 255;
    gwCameraSetTranslate(cam_, 1, 0, 0);
    gDrawn.clear();
    gwCameraRender(cam_, 0, 0);
    const Drawn* d = find(shared);
    EXPECT_EQ(d != nullptr, k.drawn) << k.distance;
    if (d) {
      EXPECT_NEAR(d->opacity, k.opacity, 1e-5f) << k.distance;
    }
    std::free(cell->instances);
    cell->instances = nullptr;
    cell->instance_count = 0;
  }
  gwNodeDeleteTree(shared);
}

TEST_F(RenderTest, WrappedCopiesDrawOnlyTheNodesOfTheVirtualSetUp) {
  gw_node* before = thing(-768, 0, 768);  // cell (0, 0)
  gwListFlushUpdates();
  gwNodeAddChild(world_, before);
  ASSERT_EQ(gwWorldSetVirtualPartitionMapSize(world_, 4, 4), 0);
  ASSERT_EQ(gwWorldSetVirtualPartition(world_, 1), 0);
  gw_node* patch = thing(-700, 0, 700);  // a terrain patch cut later into the same cell
  patch->flags |= GW_NODE_TERRAIN_PATCH;
  gwListFlushUpdates();
  gwNodeAddChild(world_, patch);
  ASSERT_EQ(patch->cell_column, 0);
  ASSERT_EQ(before->cell_column, 0);

  // From the grid's far side looking out along +x: columns 4 and 5 wrap onto 0 and 1.
  gwCameraSetTranslate(cam_, 1000, 0, 768);
  gwCameraSetRotate(cam_, 0, -1.5707963f, 0);
  gwCameraRender(cam_, 0, 0);
  EXPECT_TRUE(drawn(before));
  EXPECT_FALSE(drawn(patch));
  // The view is back where it was after the wrapped copies.
  auto* c = static_cast<gw_camera*>(cam_->class_data);
  EXPECT_NEAR(c->world_translate.x, 1000, 1e-3f);
}

TEST_F(RenderTest, ACameraFarOutInAWrappingWorldDrawsLikeAnyOther) {
  // Cells beyond the int range, or no cell at all, give the camera's cell at the range's end; a
  // map of three cells wraps that end onto a cell other than the first.
  ASSERT_EQ(gwWorldSetVirtualPartitionMapSize(world_, 3, 3), 0);
  ASSERT_EQ(gwWorldSetVirtualPartition(world_, 1), 0);
  gwCameraSetRotate(cam_, -1.5707963f, 0, 0);  // looking down onto the ground
  const float nan = std::nanf("");
  const float places[] = {-1e30f, 1e30f, nan, -1099511562240.0f, 1099511562240.0f};
  for (float x : places)
    for (float z : places) {
      gwCameraSetTranslate(cam_, x, 10, z);
      EXPECT_EQ(gwCameraRender(cam_, 0, 0), 0) << x << " " << z;
    }
  gw_node* near = thing(0, 0, 0);
  gwListFlushUpdates();
  gwNodeAddChild(world_, near);
  gwCameraSetTranslate(cam_, 0, 10, 0);
  gDrawn.clear();
  gwCameraRender(cam_, 0, 0);
  EXPECT_TRUE(drawn(near));
}

// A switch node over the given children, its only mask the given bits.
gw_node* switchOver(std::initializer_list<gw_node*> children, uint32_t mask) {
  gw_node* n = gwNodeNew();
  auto* sw = static_cast<gw_switch*>(std::calloc(1, sizeof(gw_switch) + sizeof(uint32_t)));
  gwSwitchMasks(sw)[0] = mask;
  n->class_type = GW_CLASS_SWITCH;
  n->class_data = sw;
  for (gw_node* c : children) gwNodeAddChild(n, c);
  return n;
}

TEST_F(RenderTest, ASwitchTestedAgainstTheClipPlanesDrawsTheChildrenItsMaskSelects) {
  // As the traversal's root, and below a parent with a second child: both are tested
  // against the planes, which needs a sphere from the switch's box.
  for (bool asRoot : {true, false}) {
    gDrawn.clear();
    gw_node* a = thing(-3, 0, -30);
    gw_node* b = thing(3, 0, -30);
    gw_node* sw = switchOver({a, b}, 1u);
    gw_node* other = thing(0, 5, -30);
    gwListFlushUpdates();
    if (asRoot) {
      EXPECT_EQ(gwCameraRenderNode(cam_, sw, 0), 0);
    } else {
      gwNodeAddChild(world_, sw);
      gwNodeAddChild(world_, other);
      gwCameraRender(cam_, 0, 0);
      EXPECT_TRUE(drawn(other));
    }
    EXPECT_TRUE(sw->flags & GW_NODE_DRAWN) << asRoot;
    EXPECT_TRUE(drawn(a)) << asRoot;
    EXPECT_FALSE(drawn(b)) << asRoot;
    EXPECT_GT(sw->sphere_radius, 0.0f);
    if (asRoot) {
      gwNodeDeleteTree(sw);
      gwNodeDeleteTree(other);
    }
  }
}

TEST_F(RenderTest, RenderingANodeNeedsACameraAndARoot) {
  EXPECT_EQ(gwCameraRenderNode(nullptr, world_, 0), 1);
  EXPECT_EQ(gwCameraRenderNode(cam_, nullptr, 0), 1);
  gw_node* n = thing(0, 0, -30);
  gwListFlushUpdates();
  EXPECT_EQ(gwCameraRenderNode(cam_, n, 0), 0);
  EXPECT_TRUE(drawn(n));
  gwNodeDeleteTree(n);
}

}  // namespace
