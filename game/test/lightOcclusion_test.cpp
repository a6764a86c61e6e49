// Light occlusion fade: one ray per displayed frame in turn over the existing mechs, the fade
// into shadow, worlds without a light, the option switched off, and the render hooks that
// substitute the mech's level for the light's intensity during its own draw.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "entity/lightFadeState.h"
#include "qModel.h"
#include "world/lightOcclusion.h"
#include "world/mission.h"
#include "worldFakes.h"

namespace {

using korv3test::FakeMech;

class LightFade : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    Mission().elapsed = 0;
  }
  void TearDown() override {
    LightOcclusionDisable();
    Mission().elapsed = 0;
    records.clear();
    WorldTest::TearDown();
  }
  // The world's sun shining straight down at the intensity.
  gw_light* sun(float intensity) {
    gw_node* n = gwLightNew();
    gwNodeSetDescription(n, "sunlight");
    gwLightSetDirectional(n, 1);
    gwLightSetDiffuse(n, intensity);
    gwWorldAddLight(world_, n);
    auto* l = static_cast<gw_light*>(n->class_data);
    l->world_aim = {0, -1, 0};
    return l;
  }
  // A roof 40 units up over the square around (x, z).
  void roof(float x, float z) {
    Material t{};
    MatlNew(&t);
    Model3D* m = gModModelNew();
    qVec3 p[4] = {{x - 20, 40, z - 20}, {x - 20, 40, z + 20}, {x + 20, 40, z + 20}, {x + 20, 40, z - 20}};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, nullptr, nullptr);
    gw_node* n = gwObject3DNew();
    gwNodeSetModel(n, m);
    gwListFlushUpdates();
    gwNodeAddChild(world_, n);
  }
  LightFadeRecord* mech(float x, float z) {
    FakeMech* m = make<FakeMech>("mech", x, z, 1);
    records.push_back(std::make_unique<LightFadeRecord>(m));
    return records.back().get();
  }
  void frames(int count, float dt = 0.1f) {
    for (int i = 0; i < count; ++i) {
      ++qVidFrameNumber;
      for (auto& r : records) r->Update(dt);
    }
  }
  static bool hooked(const LightFadeRecord* r) {
    return (r->entity->GetNode()->dirty & (GW_DIRTY_PRE_HOOK | GW_DIRTY_POST_HOOK)) != 0;
  }
  std::vector<std::unique_ptr<LightFadeRecord>> records;
};

TEST_F(LightFade, OneRayPerFrameInTurnOverTheMechsThatExist) {
  sun(1.0f);
  for (int i = 0; i < 4; ++i) mech(100.0f + 50 * i, -100);
  ASSERT_TRUE(LightOcclusionEnable(true));
  frames(12);
  for (auto& r : records) EXPECT_EQ(r->queries, 3);
  // A deleted mech leaves the rotation: each of the other three every third frame.
  CWorldEntity* gone = records[1]->entity;
  records.erase(records.begin() + 1);
  delete gone;
  for (auto& r : records) r->queries = 0;
  frames(12);
  for (auto& r : records) EXPECT_EQ(r->queries, 4);
}

TEST_F(LightFade, AMechFadesIntoShadowInOneSecond) {
  sun(1.0f);
  roof(200, -200);
  LightFadeRecord* lit = mech(100, -100);
  LightFadeRecord* shaded = mech(200, -200);
  ASSERT_TRUE(LightOcclusionEnable(true));
  EXPECT_EQ(shaded->state.current, 1.0f);
  frames(2, 0.0f);  // both have had their turn
  EXPECT_EQ(shaded->state.target, 0.0f);
  EXPECT_EQ(lit->state.target, 1.0f);
  EXPECT_FALSE(hooked(lit));
  frames(3, 0.25f);
  EXPECT_GT(shaded->state.current, 0.0f);
  frames(1, 0.25f);
  EXPECT_EQ(shaded->state.current, 0.0f);
  frames(1, 0.25f);
  EXPECT_EQ(shaded->state.current, 0.0f) << "no overshoot";
  EXPECT_TRUE(hooked(shaded));
  EXPECT_FALSE(hooked(lit));

  // The option off: hooks cleared, levels back to the light's.
  LightOcclusionSetOption(false);
  EXPECT_NE(gLightFade.light, nullptr) << "no mission running: stored only";
  Mission().elapsed = 5;
  LightOcclusionSetOption(false);
  EXPECT_EQ(gLightFade.light, nullptr);
  EXPECT_FALSE(hooked(shaded));
  EXPECT_EQ(shaded->state.current, 1.0f);
  frames(4, 0.25f);
  EXPECT_EQ(shaded->state.current, 1.0f);
  EXPECT_EQ(shaded->queries, 4) << "frames 1, 3, 5 and 7";
}

TEST_F(LightFade, WithoutALightNothingFades) {
  roof(200, -200);
  LightFadeRecord* r = mech(200, -200);
  EXPECT_FALSE(LightOcclusionEnable(true));
  frames(8, 0.25f);
  EXPECT_EQ(r->state.current, 1.0f);
  EXPECT_EQ(r->queries, 0);
  EXPECT_FALSE(hooked(r));
}

TEST_F(LightFade, TheHooksDrawTheMechAtItsLevelOnly) {
  gw_light* l = sun(0.8f);
  LightFadeRecord* r = mech(200, -200);
  gw_node* other = place("box", 0, 0, 0);
  ASSERT_TRUE(LightOcclusionEnable(true));
  EXPECT_EQ(r->state.current, 0.8f) << "a reset level is the light's intensity";
  r->state.current = 0.5f;
  LightOcclusionPreRender(r->entity->GetNode());
  EXPECT_EQ(l->diffuse, 0.5f);
  EXPECT_EQ(gModStaticLighting, 0);
  EXPECT_EQ(gwGetRelightFlag(), 1);
  LightOcclusionPostRender(r->entity->GetNode());
  EXPECT_EQ(l->diffuse, 0.8f);
  EXPECT_EQ(gModStaticLighting, 1);
  EXPECT_EQ(gwGetRelightFlag(), 0);
  // A node without a record keeps the light as it is.
  LightOcclusionPreRender(other);
  EXPECT_EQ(l->diffuse, 0.8f);
  LightOcclusionPostRender(other);
}

}  // namespace
