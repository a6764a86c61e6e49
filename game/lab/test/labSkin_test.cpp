// The preview's mech wears the paint chosen in the lab: a private copy of the sample chassis'
// model, skin 0 at first, another skin of its list on request, the library's model untouched.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../../test/sampleChassisFixture.h"
#include "lab/labState.h"
#include "qModel.h"

namespace {

using LabSkin = SampleChassisTest;

// The names of the textures a tree's models show.
std::set<std::string> texturesOf(gw_node* node) {
  std::set<std::string> names;
  Model3D* model = nullptr;
  if (gwNodeGetModel(node, &model) == Q_OK && model)
    for (int32_t p = 0; p < model->polygonCount; ++p)
      if (const Material* m = model->polygons[p].material)
        if (m->texture) names.insert(m->texture->name);
  for (int32_t i = 0; i < node->child_count; ++i) names.merge(texturesOf(node->children[i]));
  return names;
}

TEST_F(LabSkin, ThePreviewModelWearsTheChosenSkinOnACopyOfItsOwn) {
  gw_node* library = CMechLib::LoadMechModel(kThrenn, 0);
  ASSERT_NE(library, nullptr);
  CMechSkinList* skins = CMechLib::ChassisDefinition(kThrenn)->skins.get();
  ASSERT_NE(skins, nullptr);
  ASSERT_EQ(skins->GetCount(), 2) << "default and desert";

  CLabMechModel model(kThrenn);
  gw_node* tree = model.Get();
  ASSERT_NE(tree, nullptr);
  EXPECT_NE(tree, library) << "the preview turns and tints a copy";
  EXPECT_EQ(model.Get(), tree) << "made once";
  ASSERT_NE(model.skin, nullptr);
  EXPECT_EQ(model.skinIndex, 0);
  // Every texture of the model comes from the skin in use (with skin damage off the arms show
  // their alternate texture).
  const std::set<std::string> standard = {"threnn_body", "threnn_legs", "threnn_arms_lo"};
  const std::set<std::string> desert = {"threnn_body_des", "threnn_legs_des", "threnn_arms_lo_des"};
  EXPECT_EQ(texturesOf(tree), standard);

  CMechSkin* first = model.skin;
  ASSERT_TRUE(model.SetSkin(1));
  EXPECT_EQ(model.skinIndex, 1);
  EXPECT_NE(model.skin, first) << "the old instance went";
  EXPECT_EQ(texturesOf(tree), desert);
  EXPECT_EQ(texturesOf(library), standard) << "the library's model keeps its paint";
  // The same skin again changes nothing; a skin the chassis lacks is refused.
  CMechSkin* sand = model.skin;
  EXPECT_TRUE(model.SetSkin(1));
  EXPECT_EQ(model.skin, sand);
  for (int bad : {2, -1, 99}) {
    EXPECT_FALSE(model.SetSkin(bad)) << bad;
    EXPECT_EQ(model.skinIndex, 1) << bad;
    EXPECT_EQ(texturesOf(tree), desert) << bad;
  }
  // And back.
  ASSERT_TRUE(model.SetSkin(0));
  EXPECT_EQ(texturesOf(tree), standard);

  model.Free();
  EXPECT_EQ(model.tree, nullptr);
  EXPECT_EQ(model.skin, nullptr);
  EXPECT_EQ(model.skinIndex, -1);
}

TEST_F(LabSkin, AChassisWithoutAModelShowsNothingAndTakesNoSkin) {
  CLabMechModel model(kThrenn + 1);
  EXPECT_EQ(model.Get(), nullptr);
  EXPECT_FALSE(model.SetSkin(0));
  EXPECT_EQ(model.skinIndex, -1);
}

}  // namespace
