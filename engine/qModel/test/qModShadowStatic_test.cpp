// Static sun shadows: corners of the polygons under a roof are darkened, the others are not.
#include "modFixture.h"
#include "qClass.h"

namespace {

class StaticShadowTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    qMatStackReset();
    gClsInit();
  }
  void TearDown() override {
    gClsTerminate();
    ModTest::TearDown();
  }
  // An object3d with a model of the given quadrilaterals (corners in order) under the world.
  gw_node* place(gw_node* world, const std::vector<std::vector<qVec3>>& quads) {
    Model3D* model = gModModelNew();
    for (auto quad : quads) {
      const qVec3 colours[4] = {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
      EXPECT_EQ(gModModelAddPolygon(model, 4, quad.data(), nullptr, nullptr, 0, nullptr, nullptr, intern(1), 0, 0,
                                    nullptr, colours),
                0);
    }
    gw_node* obj = gwObject3DNew();
    gwNodeSetModel(obj, model);
    gwWorldAddChild(world, obj);
    return obj;
  }
};

TEST_F(StaticShadowTest, CornersUnderTheRoofAreDarkened) {
  gw_node* sun = gwLightNew();
  gwNodeSetDescription(sun, "sunlight");
  gwLightSetDirectedSource(sun);
  gwLightSetOrientation(sun, -1.5707963f, 0, 0);  // aiming straight down
  gw_node* world = gwWorldNew();
  gwNodeSetDescription(world, "world1");
  // Two floor tiles facing up, the first under a roof facing down at height 5.
  gw_node* floor = place(
      world, {{{0, 0, 0}, {0, 0, 10}, {10, 0, 10}, {10, 0, 0}}, {{20, 0, 0}, {20, 0, 10}, {30, 0, 10}, {30, 0, 0}}});
  place(world, {{{-1, 5, -1}, {11, 5, -1}, {11, 5, 11}, {-1, 5, 11}}});
  auto* light = static_cast<gw_light*>(sun->class_data);
  gwLightComputeWorld(sun, light);
  ASSERT_LT(light->world_aim.y, -0.99f);

  MakeShadows();
  const Model3D* model = floor->graphics_data;
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(model->polygons[0].colors[k].x, 51.0f) << k;  // 255 x 0.2
    EXPECT_EQ(model->polygons[1].colors[k].y, 255.0f) << k;
  }
  EXPECT_EQ(qMatStackDepth(), 0);

  // Without a world named "world1" (or without the sun) nothing changes.
  gwNodeSetDescription(world, "world2");
  MakeShadows();
  EXPECT_FLOAT_EQ(model->polygons[0].colors[0].x, 51.0f);
  gwNodeSetDescription(world, "world1");
  gwNodeSetDescription(sun, "moon");
  MakeShadows();
  EXPECT_FLOAT_EQ(model->polygons[0].colors[0].x, 51.0f);
}

}  // namespace
