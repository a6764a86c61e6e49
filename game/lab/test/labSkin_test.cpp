// The preview's mech wears the paint chosen in the lab: a private copy of the sample chassis'
// model, skin 0 at first, another skin of its list on request, the library's model untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "../../test/sampleChassisFixture.h"
#include "lab/labState.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qModel.h"
#include "qRender.h"
#include "qVideo.h"
#include "softwareFrame.h"
#include "testSupport.h"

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
  ASSERT_EQ(skins->GetCount(), 8) << "the default and seven schemes, desert the first";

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
  for (int bad : {8, -1, 99}) {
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

TEST_F(LabSkin, AChassisShownWearsThePaintKeptInSlotZero) {
  CPilotProfile profile("Ace");
  profile.unsaved = 0;
  CMechSlot* slot0 = profile.GetRecord(PILOT_RECORD_LAB)->GetMechSlot(0);
  ASSERT_NE(slot0, nullptr);
  slot0->chassisId = kThrenn;
  slot0->skin = 1;
  Lab().profile = &profile;
  CLabState& lab = LabState();
  lab.BuildPreview();
  lab.SetChassis(kThrenn);
  EXPECT_EQ(lab.CurrentModel(), nullptr) << "shown a frame later";
  lab.ShowPendingChassis();
  CLabMechModel* model = lab.CurrentModel();
  ASSERT_NE(model, nullptr);
  ASSERT_NE(model->tree, nullptr);
  EXPECT_EQ(model->skinIndex, 1);
  EXPECT_EQ(texturesOf(model->tree),
            (std::set<std::string>{"threnn_body_des", "threnn_legs_des", "threnn_arms_lo_des"}));
  // A kept index the chassis lacks leaves the model in its first skin.
  slot0->skin = 8;
  lab.SetChassis(-1);
  lab.ShowPendingChassis();
  EXPECT_EQ(lab.CurrentModel(), nullptr);
  lab.FreePreview();
  lab.BuildPreview();
  lab.SetChassis(kThrenn);
  lab.ShowPendingChassis();
  ASSERT_NE(lab.CurrentModel(), nullptr);
  EXPECT_EQ(lab.CurrentModel()->skinIndex, 0);
  lab.FreePreview();
  Lab() = LabContext{};
}

TEST_F(LabSkin, ThePreviewShowsTheMechInThePaintItWears) {
  std::vector<uint16_t> frame;
  ASSERT_EQ(korv3test::startSoftwareFrame(frame, 640, 480), 0);
  CLabState& lab = LabState();
  lab.BuildPreview();
  CLabMechModel model(kThrenn);
  ASSERT_NE(model.Get(), nullptr);
  // The fixture made the model's textures before the library was read; a world load loads
  // every pending texture as this does.
  qImgLoadTextureGroup(-1);
  lab.SetCurrentModel(&model);
  // The mean colour of what the preview draws of the mech, over a black screen: the floor the
  // lab lays under it over a running world (its two plain shades) is left out.
  const float shadeA[3] = {112, 116, 128}, shadeB[3] = {156, 160, 172};
  const uint16_t floorA = static_cast<uint16_t>(qVidColorToPixel(shadeA));
  const uint16_t floorB = static_cast<uint16_t>(qVidColorToPixel(shadeB));
  auto draw = [&] {
    std::fill(frame.begin(), frame.end(), uint16_t(0));
    lab.RenderPreview(0.0f);
    long sum[3] = {0, 0, 0}, n = 0;
    for (uint16_t p : frame)
      if (p && p != floorA && p != floorB)
        sum[0] += (p >> 11) << 3, sum[1] += ((p >> 5) & 63) << 2, sum[2] += (p & 31) << 3, ++n;
    return std::vector<long>{n, n ? sum[0] / n : 0, n ? sum[1] / n : 0, n ? sum[2] / n : 0};
  };
  const std::vector<long> olive = draw();
  ASSERT_TRUE(model.SetSkin(1));
  const std::vector<long> sand = draw();
  EXPECT_GT(olive[0], 1000) << "the mech stands in the window";
  EXPECT_EQ(sand[0], olive[0]) << "the same mech, in other paint";
  EXPECT_GT(sand[1], olive[1] + 40) << "sand is redder than olive";
  EXPECT_GT(sand[1], sand[3]) << "and yellower than blue";
  EXPECT_EQ(
      korv3test::comparePicture16(std::string(KORV3_TEST_DIR) + "/labSkin.ppm", frame.data(), 640, 480, 640 * 2, 6),
      "");
  lab.SetCurrentModel(nullptr);
  lab.FreePreview();
  qRndrShutdown();
}

}  // namespace
