// Nodes with models: boxes from the model, reference counts through copies and deletions,
// and the walks over the models of a subtree.
#include "clsFixture.h"
#include "qModel.h"

namespace {

// Each test gets a running model module on top of the base fixture. A model that is neither held
// by a node the base teardown releases nor freed by the test itself is still counted at the end
// and fails that test.
class ModelNodeTest : public ClsTest {
 protected:
  void SetUp() override {
    ClsTest::SetUp();
    gModInit();
    gModCreateModelArray();
  }
  void TearDown() override {
    // The base teardown must come first: nodes hand back their models while the model module is
    // still up, and the count has to be read before the shutdown.
    ClsTest::TearDown();
    EXPECT_EQ(gModModelCount(), 0);  // the scene gave back every model it held
    gModShutdown();
  }
  // One triangle spanning (0, 0, 0)-(2, 3, 1).
  static Model3D* triangle() {
    Material t{};
    MatlNew(&t);
    t.color[0] = 200;
    Material* flat = gModMatlGet(&t);
    Model3D* m = gModModelNew();
    qVec3 p[3] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 1}};
    EXPECT_EQ(gModModelAddPolygon(m, 3, p, nullptr, nullptr, 0, nullptr, nullptr, flat, 0, 0, nullptr, nullptr), 0);
    return m;
  }
};

TEST_F(ModelNodeTest, TheModelGivesTheNodeItsBox) {
  Model3D* m = triangle();
  gw_node* parent = object("parent");
  gw_node* n = object("n", 10, 0, 0);
  gwNodeAddChild(parent, n);
  ASSERT_EQ(gwNodeSetModel(n, m), 0);
  EXPECT_EQ(gModModelRefCount(m), 1);
  EXPECT_TRUE(n->flags & GW_NODE_MODEL_BOUNDS_VALID);
  EXPECT_VEC3_NEAR(n->model_bounds.max, 2, 3, 1);
  // The model's own box is valid as soon as it is set, but the node and parent boxes are checked
  // only after this flush. The node sits at x = 10, so the model's x range 0 to 2 becomes 10 to 12
  // in the parent.
  gwListFlushUpdates();
  EXPECT_TRUE(n->flags & GW_NODE_BOUNDS_VALID);
  EXPECT_VEC3_NEAR(parent->bounds.min, 10, 0, 0);
  EXPECT_VEC3_NEAR(parent->bounds.max, 12, 3, 1);
  Model3D* got = nullptr;
  gwNodeGetModel(n, &got);
  EXPECT_EQ(got, m);

  // Taking the model off drops its count to 0 but does not free it, hence the explicit free at the
  // end.
  ASSERT_EQ(gwNodeSetModel(n, nullptr), 0);
  EXPECT_EQ(gModModelRefCount(m), 0);
  gwListFlushUpdates();
  EXPECT_FALSE(n->flags & (GW_NODE_MODEL_BOUNDS_VALID | GW_NODE_BOUNDS_VALID));
  gModModelFree(m);
}

TEST_F(ModelNodeTest, CopiesShareOrDuplicateModels) {
  Model3D* m = triangle();
  gw_node* root = object("root");
  gw_node* child = object("child");
  gwNodeAddChild(root, child);
  gwNodeSetModel(root, m);
  gwNodeSetModel(child, m);
  EXPECT_EQ(gModModelRefCount(m), 2);

  gw_node* shared = gwNodeCopyTree(root, 0, 0);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->graphics_data, m);
  EXPECT_EQ(gModModelRefCount(m), 4);  // one more per copied node

  const int models = gModModelCount();
  // With 1 as the second argument each of the two copied nodes gets its own model, so the total
  // grows by 2 and each new model has one user.
  gw_node* own = gwNodeCopyTree(root, 1, 0);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own->graphics_data, m);
  EXPECT_EQ(gModModelCount(), models + 2);
  EXPECT_EQ(gModModelRefCount(own->graphics_data), 1);

  // Only when needed: a plain model is shared.
  gw_node* lean = gwNodeCopyTreeEx(root, 1, 0, 1);
  EXPECT_EQ(lean->graphics_data, m);
  EXPECT_EQ(gModModelCount(), models + 2);
}

TEST_F(ModelNodeTest, DeletingATreeFreesModelsNoLongerUsed) {
  Model3D* kept = triangle();
  Model3D* dropped = triangle();
  gw_node* root = object("root");
  gw_node* child = object("child");
  gw_node* elsewhere = object("elsewhere");
  gwNodeAddChild(root, child);
  gwNodeSetModel(root, dropped);
  gwNodeSetModel(child, kept);
  gwNodeSetModel(elsewhere, kept);
  const int models = gModModelCount();
  // The dropped model had root as its only user and goes with it. The kept one falls from two
  // users to one. Don't touch the dropped pointer after this call.
  ASSERT_EQ(gwNodeDeleteTree(root), 0);
  EXPECT_EQ(gModModelCount(), models - 1);
  EXPECT_EQ(gModModelRefCount(kept), 1);
}

int gFacades = 0;
// The comma makes the result 0 whatever was added, and the walk carries on past root to its
// descendants. The sum builds up across walks, so reset it before each one.
int countFacade(gw_node* n) { return gFacades += gwNodeIsUprightFacade(n), 0; }

TEST_F(ModelNodeTest, WalksOverTheModelsOfASubtree) {
  gw_node* root = object("root");
  gw_node* a = object("a");
  gw_node* b = object("b");
  gwNodeAddChild(root, a);
  gwNodeAddChild(a, b);
  Model3D* facade = triangle();
  Model3D* turned = triangle();
  gModModelSetDisplayMode(facade, 1);
  gModModelSetDisplayMode(turned, 1);
  // Both models share display mode 1; only this field sets them apart, and just one of the two is
  // counted.
  turned->facadeKind = 2;
  gwNodeSetModel(a, facade);
  gwNodeSetModel(b, turned);
  gwNodeSetModel(root, triangle());
  gFacades = 0;
  gwNodeWalk(root, countFacade);
  EXPECT_EQ(gFacades, 1);

  gwNodeSetLighting(root, 0);
  EXPECT_FALSE(facade->flags & QMODEL_LIT);
  EXPECT_FALSE(turned->flags & QMODEL_LIT);
  EXPECT_FALSE(root->graphics_data->flags & QMODEL_LIT);
  // Lighting spreads down from the given node, not up: b's model is lit again while root's stays
  // unlit. The flag sits on the model, so each node here needs its own.
  gwNodeSetLighting(a, 1);
  EXPECT_TRUE(turned->flags & QMODEL_LIT);
  EXPECT_FALSE(root->graphics_data->flags & QMODEL_LIT);
}

TEST_F(ModelNodeTest, FreeingTheSceneGivesBackItsModels) {
  gw_node* world = gwWorldNew();
  for (int i = 0; i < 3; ++i) {
    gw_node* n = object("n");
    gwNodeSetModel(n, triangle());
    gwNodeAddChild(world, n);
  }
  gwNodeSetModel(gwNodeNew(), triangle());  // a node the deletion refuses still lets go of its model
  // Four models are released here: three under the world and one on the loose node.
  gClsFreeScene();
  EXPECT_EQ(gModModelCount(), 0);
}

}  // namespace
