// The mech library's node trees looked up by entry name, and a skin applied to a whole mech.
#include <gtest/gtest.h>

#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/mechSkin.h"
#include "sampleChassisFixture.h"

namespace {

using SampleLibrary = SampleChassisTest;

TEST_F(SampleLibrary, ModelsAreFoundByTheirEntryName) {
  gw_node* tree = CMechLib::FindModel("mech_threnn.flt");
  ASSERT_NE(tree, nullptr);
  EXPECT_STREQ(tree->description, "mech_threnn.flt");
  EXPECT_EQ(CMechLib::FindModel("mech_threnn.flt"), tree) << "the library keeps what it read";
  EXPECT_EQ(CMechLib::FindModel("mech_nosuch.flt"), nullptr);
  EXPECT_EQ(CMechLib::FindModel(nullptr), nullptr);
  CMechLib::CloseModelLibrary();
  EXPECT_EQ(CMechLib::FindModel("mech_threnn.flt"), nullptr) << "no library";
}

// The mech's two trees move from its current instance to one of the new skin; without a mech,
// a current instance or a skin nothing changes.
TEST_F(SampleLibrary, ASkinIsAppliedToAMechThroughItsCurrentInstance) {
  CMechData* d = CMechData::Acquire(kThrenn, true);
  ASSERT_NE(d, nullptr);
  CMechDefinition* def = CMechLib::ChassisDefinition(kThrenn);
  ASSERT_TRUE(def && def->skins && def->skins->GetCount() > 0);
  CMechSkinList* skins = def->skins.get();
  CMech mech(nullptr, 1);
  EXPECT_FALSE(skins->ApplyToMech(nullptr, skins->GetSkin(0)));
  EXPECT_FALSE(skins->ApplyToMech(&mech, skins->GetSkin(0))) << "no current instance";
  CMechSkin* first = CMechSkinList::MakeInstance(skins->GetSkin(0), nullptr);
  ASSERT_NE(first, nullptr);
  mech.currentSkin = first;
  EXPECT_FALSE(skins->ApplyToMech(&mech, nullptr));
  EXPECT_EQ(mech.currentSkin, first);
  EXPECT_TRUE(skins->ApplyToMech(&mech, skins->GetSkin(skins->GetCount() - 1)));
  EXPECT_NE(mech.currentSkin, nullptr);
  EXPECT_STREQ(mech.currentSkin->GetName(), skins->GetSkin(skins->GetCount() - 1)->GetName());
  delete mech.currentSkin;
  mech.currentSkin = nullptr;
}

}  // namespace
