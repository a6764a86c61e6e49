// Entities: their marker children, integration of the angular velocity, the registry's rotating
// start, budget and re-entry guard, the ground zone, and the scene node holders.
#include <cmath>
#include <vector>

#include "../../qClass/test/clsFixture.h"
#include "qEntity.h"
#include "qModel.h"
#include "qTwoD.h"

namespace {

// Each test gets a fresh fixture with the model module running. Tests create registered entities
// with new and never delete them; the qEntDestroyAll in TearDown does that, so none reaches the
// next test.
class EntityTest : public ClsTest {
 protected:
  void SetUp() override {
    ClsTest::SetUp();
    gModInit();
    gModCreateModelArray();
  }
  void TearDown() override {
    qEntDestroyAll();
    ClsTest::TearDown();
    gModShutdown();
  }
  // An Object3d under a world node, so that its entity counts as attached.
  gw_node* placed(const char* name) {
    // Created on the first call, so all nodes placed by one test share a single world.
    if (!world_) world_ = gwWorldNew();
    gw_node* n = object(name);
    gwNodeAddChild(world_, n);
    return n;
  }
  gw_node* world_ = nullptr;
};

// Records the order in which the registry integrates its entities.
std::vector<int> gOrder;
// Logs its id and then integrates as usual. The log is global, so a test clears it before the
// updates it wants to check.
class Recorder : public CQMovingEntity {
 public:
  Recorder(gw_node* n, int id) : CQMovingEntity(n), id_(id) {}
  void Integrate(float dt) override {
    gOrder.push_back(id_);
    CQMovingEntity::Integrate(dt);
  }
  int id_;
};

TEST_F(EntityTest, MarkersAreReusedOrCreated) {
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "existing markers" : "new markers");
    gw_node* n = placed("body");
    gw_node* centroid = nullptr;
    gw_node* target = nullptr;
    if (existing) {
      gw_node* arm = object("arm");
      // The centroid hangs one level deeper, under the arm, so finding it takes a search through
      // descendants and not just direct children.
      gwNodeAddChild(n, arm);
      centroid = object("centroid");
      target = object("target");
      gwNodeAddChild(arm, centroid);
      gwNodeAddChild(n, target);
    }
    // Counted after the scene is built, so any difference comes from the entity's constructor:
    // none when both markers exist, two when both must be made.
    const int before = gwNodeCountUsed();
    CQEntity e(n);
    EXPECT_EQ(e.GetNode(), n);
    ASSERT_NE(e.GetCentroid(), nullptr);
    ASSERT_NE(e.GetTarget(), nullptr);
    EXPECT_STREQ(e.GetCentroid()->description, "centroid");
    EXPECT_STREQ(e.GetTarget()->description, "target");
    if (existing) {
      EXPECT_EQ(e.GetCentroid(), centroid);
      EXPECT_EQ(e.GetTarget(), target);
      EXPECT_EQ(gwNodeCountUsed(), before);
    } else {
      EXPECT_EQ(gwNodeCountUsed(), before + 2);
      EXPECT_EQ(e.GetCentroid()->parents[0], n);
      EXPECT_EQ(e.GetCentroid()->class_type, GW_CLASS_OBJECT3D);
    }
  }
}

TEST_F(EntityTest, AngularVelocityTurnsTheNode) {
  gw_node* n = placed("walker");
  CQMovingEntity e(n);
  // One radian per second for 0.1 s turns the node by 0.1 rad, and 10 units per second moves it by
  // 1 unit. That is why the translation is compared with the unit forward vector itself.
  e.angularVelocity = {0, 1, 0};
  e.localVelocity = {0, 0, -10};
  e.Integrate(0.1f);
  const qMat34* m = gwObject3DGetMatrix(n);
  EXPECT_NEAR(m->X.x, std::cos(0.1f), 1e-5f);
  // The absolute value leaves the sign of the turn unchecked.
  EXPECT_NEAR(std::fabs(m->X.z), std::sin(0.1f), 1e-5f);
  EXPECT_VEC3_NEAR(m->Y, 0, 1, 0);
  // The cached forward follows, and the node moved one step along it.
  qVec3 f;
  e.GetForward(&f);
  // Forward starts along -z, so the arc cosine of -f.z is the angle turned.
  EXPECT_NEAR(std::acos(-f.z), 0.1f, 1e-4f);
  EXPECT_NEAR(m->T.x, f.x, 1e-4f);
  EXPECT_NEAR(m->T.z, f.z, 1e-4f);
  // The velocity follows the heading after the turn, not the one before it.
  EXPECT_VEC3_NEAR(*e.VelocityPtr(), 10 * f.x, 0, 10 * f.z);
  // The centroid marker's cached world position follows its parent.
  EXPECT_VEC3_NEAR(*e.GetWorldPosition(), m->T.x, m->T.y, m->T.z);
}

TEST_F(EntityTest, TheRegistryWalkStartsOneFurtherEachFrame) {
  gOrder.clear();
  new Recorder(placed("a"), 1);
  new Recorder(placed("b"), 2);
  new Recorder(placed("c"), 3);
  for (int frame = 0; frame < 3; ++frame) qEntUpdateAll(0.01f);
  // Three frames of three entities, starting at index 0, then 1, then 2 and wrapping round at the
  // end.
  EXPECT_EQ(gOrder, (std::vector<int>{1, 2, 3, 2, 3, 1, 3, 1, 2}));
  EXPECT_EQ(qEntFindByName("b"), qEntAt(1));
  EXPECT_EQ(qEntFindByName("d"), nullptr);
  // A disabled entity is skipped.
  gOrder.clear();
  qEntAt(0)->enabled = 0;
  qEntUpdateAll(0.01f);
  EXPECT_EQ(gOrder, (std::vector<int>{2, 3}));
}

// Asks for 100 units of budget per step and counts those granted. It calls qEntBudgetUse even when
// none is left, so overspending is exercised as well.
class Spender : public CQMovingEntity {
 public:
  using CQMovingEntity::CQMovingEntity;
  void Integrate(float) override {
    for (int i = 0; i < 100; ++i) {
      if (qEntBudgetAvailable()) ++granted;
      qEntBudgetUse();
    }
    // Without the guard this call would integrate the same entity again and recurse without end;
    // steps staying at 1 shows that it returned at once.
    qEntUpdateAll(0.01f);  // re-entry does nothing
    ++steps;
  }
  int granted = 0, steps = 0;
};

TEST_F(EntityTest, TheRegistrySortsByTheCallersOrder) {
  std::vector<Recorder*> made;
  for (int id : {3, 1, 2}) made.push_back(new Recorder(placed("r"), id));
  // A null ordering must be accepted, and the entities stay in creation order 3, 1, 2.
  qEntSort(nullptr);  // no ordering: left alone
  EXPECT_EQ(static_cast<Recorder*>(qEntAt(0))->id_, 3);
  qEntSort([](CQMovingEntity* a, CQMovingEntity* b) {
    // The downcast holds because this test registers nothing but Recorders.
    return static_cast<Recorder*>(a)->id_ < static_cast<Recorder*>(b)->id_;
  });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<Recorder*>(qEntAt(i))->id_, i + 1);
  gOrder.clear();
  qEntUpdateAll(0.0f);  // the walk restarts at the first entity
  EXPECT_EQ(gOrder, (std::vector<int>{1, 2, 3}));
}

TEST_F(EntityTest, TheBudgetHoldsAndReentryIsRefused) {
  auto* a = new Spender(placed("a"));
  auto* b = new Spender(placed("b"));
  EXPECT_EQ(qEntBudgetAvailable(), 1);  // outside an update
  qEntUpdateAll(0.01f);
  // The two ask for 200 units together and share 64 per update. The sum is checked because the
  // rotating start decides which of them spends first.
  EXPECT_EQ(a->granted + b->granted, 64);
  EXPECT_EQ(a->steps, 1);
  EXPECT_EQ(b->steps, 1);
  qEntUpdateAll(0.01f);  // refilled each frame
  // The counters run on across updates: 64 + 64.
  EXPECT_EQ(a->granted + b->granted, 128);
}

class Counted : public CQMovingEntity {
 public:
  // The counter lives in the test, since it is read after the entities have been destroyed.
  Counted(gw_node* n, int* notified) : CQMovingEntity(n), notified_(notified) {}
  int NotifyShutdown() override {
    ++*notified_;
    return 1;
  }
  int* notified_;
};

TEST_F(EntityTest, DestroyAllNotifiesAndEmptiesTheRegistry) {
  int notified = 0;
  gw_node* n = placed("a");
  new Counted(n, &notified);
  new Counted(placed("b"), &notified);
  EXPECT_EQ(qEntCount(), 2);
  qEntDestroyAll();
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(qEntCount(), 0);
  // The centroid marker made by the entity's constructor is still attached to its node after the
  // entity is gone.
  EXPECT_EQ(gwNodeFindByName(n, "centroid")->parents[0], n);  // nodes stay in the scene
}

TEST_F(EntityTest, UpdateZoneOverWaterTakesTheGroundsZone) {
  gw_node* world = gwWorldNew();
  // Adds a level square, 100 units on a side and centred on the origin, at height y, with one zone
  // and the given soil; soil 1 is water.
  auto surface = [&](int soil, float y, int zone, int red) {
    Material t{};
    MatlNew(&t);
    t.color[0] = static_cast<float>(red);
    t.soil = soil;
    Material* m = gModMatlGet(&t);
    gModMatlSetSoil(m, soil);
    Model3D* model = gModModelNew();
    qVec3 p[4] = {{-50, y, -50}, {-50, y, 50}, {50, y, 50}, {50, y, -50}};
    const gw_zone_set z{1, {static_cast<uint8_t>(zone), 255, 255}};
    gModModelAddPolygon(model, 4, p, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 0, &z, nullptr);
    gw_node* n = object(soil == 1 ? "water" : "ground");
    gwNodeSetModel(n, model);
    gwListFlushUpdates();
    gwNodeAddChild(world, n);
  };
  surface(2, 0, 5, 100);
  surface(1, 2, 9, 30);
  // At height 1 the body is between the ground at 0 (zone 5) and the water at 2 (zone 9), so the
  // result shows which surface supplied the zone.
  gw_node* body = object("body", 0, 1, 0);
  gwNodeSetModel(body, nullptr);
  gwNodeAddChild(world, body);
  CQMovingEntity e(body);
  ASSERT_EQ(e.UpdateZone(world, nullptr), 0);
  EXPECT_EQ(body->zone_id, 5);
  // The upper byte of the masked word, 0x05, is the ground's zone.
  EXPECT_EQ(e.GroundWord() & 0xFFFF, 0x0501u);
  EXPECT_TRUE(body->flags & GW_NODE_ALTITUDE_SURFACE);
  // A filter sharing no zone leaves the ground's first zone.
  const gw_zone_set other{1, {3, 255, 255}};
  gModZoneSwitching = 2;
  ASSERT_EQ(e.UpdateZone(world, &other), 0);
  gModZoneSwitching = 0;
  EXPECT_EQ(body->zone_id, 5);
  // Nothing under the entity: reported.
  gwObject3DSetTranslate(body, 500, 1, 500);
  EXPECT_EQ(e.UpdateZone(world, nullptr), 1);
  EXPECT_EQ(qErrCount("No ground intersections for node \"body\""), 1);
}

TEST_F(EntityTest, SceneHolders) {
  CSceneWindow named("view");
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(named.source[i], 0);
    EXPECT_EQ(named.target[i], 0);
  }
  EXPECT_EQ(named.scaled, 0);
  EXPECT_EQ(named.scale[0], 1);
  EXPECT_EQ(named.scale[1], 1);
  EXPECT_NE(named.GetClearPolygon(3), nullptr);
  // Index 4 is one past the last clear polygon and gives null.
  EXPECT_EQ(named.GetClearPolygon(4), nullptr);

  gw_node* window = gwWindowNew();
  gwWindowSetResolution(window, 320, 200);
  gwWindowSetOrigin(window, 10, 20);
  CSceneWindow wrapped(window);
  // The third and fourth entries are the right and bottom edges, origin plus size: 10 + 320 = 330
  // and 20 + 200 = 220.
  EXPECT_EQ(wrapped.source[2], 330);
  EXPECT_EQ(wrapped.target[3], 220);

  // Declared outside the block so that the node can still be compared once its holder has been
  // destroyed.
  gw_node* worldNode = nullptr;
  {
    CSceneNode world("arena");
    worldNode = world.node;
    CSceneCamera camera("eye", &wrapped, &world);
    EXPECT_EQ(gwCameraGetWorld(camera.camera), worldNode);
    EXPECT_EQ(gwCameraGetWindow(camera.camera), window);
    // The darkening element joins the overlay's own tint and ripples once, however often it
    // is switched on.
    CQTwoDElement* const last = qTwoDOverlayList()->tail;
    camera.SetOverlay(1);
    EXPECT_EQ(qTwoDOverlayList()->tail, qTwoDDarkenElement());
    camera.SetOverlay(1);
    EXPECT_EQ(qTwoDOverlayList()->tail, qTwoDDarkenElement());
    // Still directly after the old tail, so the second SetOverlay(1) added nothing in between.
    EXPECT_EQ(last->next, qTwoDDarkenElement());
    camera.SetOverlay(0);
    EXPECT_EQ(qTwoDOverlayList()->tail, last);
    EXPECT_EQ(qTwoDDarkenElement()->owner, nullptr);

    // Without window and world holders, the new camera holder takes both from what the existing
    // camera is already attached to.
    CSceneCamera around(camera.camera, nullptr, nullptr);
    EXPECT_EQ(around.world->node, worldNode);
    EXPECT_EQ(around.window->node, window);
  }
  // The world node outlives its holder.
  EXPECT_EQ(gwListFindNode(GW_LIST_WORLDS, "arena"), worldNode);
}

}  // namespace
