// The effect table: entries read from effects.qrd, spawned copies that grow, shrink and go back
// to the pool, and instances reused.
#include "effFixture.h"

namespace {

class EffectTest : public EffTest {
 protected:
  void SetUp() override {
    EffTest::SetUp();
    eye = object("eye");
    // The template: a node holding one triangle.
    gw_node* flash = object("flash_tpl");
    Material t{};
    MatlNew(&t);
    t.color[0] = 250;
    Model3D* m = gModModelNew();
    qVec3 p[3] = {{-1, 0, 0}, {1, 0, 0}, {0, 2, 0}};
    gModModelAddPolygon(m, 3, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, nullptr, nullptr);
    gwNodeSetModel(flash, m);
    object("empty_tpl");
    korv3test::writeFile("effects.qrd",
                         "EFFECTS (\n"
                         "  (\"flash_tpl\" NAME \"flash\" MAPS (\"fx_1\" \"fx_2\") SPEED 12 LOOPING ON)\n"
                         "  (\"missing_tpl\" NAME \"ghost\" MAPS (\"fx_1\"))\n"
                         "  (\"empty_tpl\" NAME \"nothing\" MAPS (\"fx_1\"))\n"
                         "  (\"flash_tpl\" NAME \"bare\" MAPS ())\n"
                         ")\n");
    ASSERT_EQ(qEffLoadEffectTable(world, eye, "effects.qrd"), 0);
  }
  // The newest spawned node in the world.
  gw_node* lastSpawn() { return world->children[world->child_count - 1]; }
  gw_node* eye = nullptr;
};

TEST_F(EffectTest, EntriesWithoutNodeOrModelStayUnusable) {
  EXPECT_EQ(qEffEffectCount(), 4);
  EXPECT_EQ(qErrCount("has no MAPS"), 1);  // reported; the entry keeps its model's texture
  EXPECT_EQ(qEffFindEffect("bare"), 3);
  EXPECT_EQ(qEffFindEffect("flash"), 0);
  EXPECT_EQ(qEffFindEffect("Flash"), -1);
  EXPECT_EQ(qEffFindEffect("ghost"), 1);
  EXPECT_EQ(qErrCount("Failed to find gfx data for effect (empty_tpl)"), 1);
  const int children = world->child_count;
  const qVec3 at{100, 0, 0};
  qEffSpawnEffect(qEffFindEffect("ghost"), &at);
  qEffSpawnEffect(qEffFindEffect("nothing"), &at);
  qEffSpawnEffect(-1, &at);
  EXPECT_EQ(world->child_count, children);
  // The template is never shown.
  EXPECT_FALSE(gwListFindNode(GW_LIST_ALL, "flash_tpl")->flags & GW_NODE_ACTIVE);
  EXPECT_EQ(qEffLoadEffectTable(world, eye, "no_such_file.qrd"), 0);  // already loaded
  qEffUnloadEffectTable();
  EXPECT_EQ(qEffLoadEffectTable(world, eye, "no_such_file.qrd"), -1);
  EXPECT_EQ(qEffEffectCount(), 0);
}

TEST_F(EffectTest, ASpawnCloseToTheViewerStartsSmaller) {
  const qVec3 at{20, 0, 0};  // squared distance 400
  qEffSpawnEffect(0, &at);
  QEffEffectState s{};
  ASSERT_EQ(qEffEffectGetState(lastSpawn(), &s), 0);
  EXPECT_FLOAT_EQ(s.scale, 1.25f);
  EXPECT_FLOAT_EQ(s.growRate, 1.5f);
  frame(0.1f);
  ASSERT_EQ(qEffEffectGetState(lastSpawn(), &s), 0);
  EXPECT_FLOAT_EQ(s.scale, 1.25f + 0.15f);
  float scale[3];
  gwObject3DGetScale(lastSpawn(), scale);
  EXPECT_FLOAT_EQ(scale[0], s.scale);
  // A spawn beyond 40 units keeps the full size.
  const qVec3 farAway{100, 0, 0};
  qEffSpawnEffect(0, &farAway);
  ASSERT_EQ(qEffEffectGetState(lastSpawn(), &s), 0);
  EXPECT_FLOAT_EQ(s.scale, 5.0f);
}

TEST_F(EffectTest, ASpawnWithinSevenAndAHalfUnitsIsNeverShown) {
  const int children = world->child_count;
  const qVec3 at{5, 0, 0};
  qEffSpawnEffect(0, &at);
  EXPECT_EQ(world->child_count, children);
  int created, reused, spawned, pooled;
  qEffEffectCounters(&created, &reused, &spawned, &pooled);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(spawned, 0);
  EXPECT_EQ(pooled, 0);
  frame(0.02f);
  qEffEffectCounters(&created, &reused, &spawned, &pooled);
  EXPECT_EQ(pooled, 1);
}

TEST_F(EffectTest, ExpiredInstancesAreReused) {
  const qVec3 a{100, 0, 0}, b{0, 0, 100};
  qEffSpawnEffect(0, &a);
  qEffSpawnEffect(0, &b);
  const int shown = world->child_count;
  for (int f = 0; f < 5; ++f) frame(0.25f);  // lifetime 1 s
  int created, reused, spawned, pooled;
  qEffEffectCounters(&created, &reused, &spawned, &pooled);
  EXPECT_EQ(created, 2);
  EXPECT_EQ(pooled, 2);
  EXPECT_EQ(world->child_count, shown - 2);
  qEffSpawnEffect(0, &a);
  qEffSpawnEffect(0, &b);
  qEffEffectCounters(&created, &reused, &spawned, &pooled);
  EXPECT_EQ(created, 2);
  EXPECT_EQ(reused, 2);
  EXPECT_EQ(spawned, 4);
  EXPECT_EQ(pooled, 0);
  EXPECT_EQ(world->child_count, shown);
}

TEST_F(EffectTest, AnimationsResolveTheirEffectsByName) {
  object("door");
  ASSERT_EQ(load("ANIMATIONS ((\"a\" root \"door\" effects (\"ghost\" \"flash\")))"), 0);
  QEffAnimation* anim = qEffAnimFind("a");
  ASSERT_EQ(anim->effectCount, 3);
  EXPECT_EQ(anim->effects[1].index, 1);
  EXPECT_EQ(anim->effects[2].index, 0);
}

}  // namespace
