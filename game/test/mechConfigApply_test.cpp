// Fitting a configuration to a mech: weapons and their ammunition, equipment counts with the
// jump-jet limit and anti-missile rounds, refusals, and the firepoint markers taken out.
#include <gtest/gtest.h>

#include <memory>

#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechSkin.h"
#include "weaponFixture.h"

namespace {

class ConfigApplyTest : public WeaponTest {
 protected:
  // Returns the mech with an empty weapon set and its own node as model tree 0, ready for
  // ApplyConfig. A failed weapon load is reported with EXPECT, since ASSERT can't be used in a
  // function that returns a value, so the helper runs on and hands out whatever definition it got.
  // Tests that use the definition therefore check it for null first.
  TestMech* Fitted(CMechDefinition** def) {
    EXPECT_EQ(loadSampleWeapons(), 0);
    TestMech* m = makeMech();
    m->chassis = kThrenn;
    *def = sampleDefinition(m);
    m->weaponSet = new CWeaponSet(m);
    m->modelTrees[0] = m->GetNode();
    return m;
  }
};

TEST_F(ConfigApplyTest, EquipmentCountsJumpJetLimitAndAntiMissileRounds) {
  CMechDefinition* def = nullptr;
  TestMech* m = Fitted(&def);
  ASSERT_NE(def, nullptr);
  const CMechConfig* standard = def->configs->Find("standard");
  ASSERT_NE(standard, nullptr);
  // The test applies its own copy and keeps it alive through both calls, because the mech stores
  // this very pointer, as the last check shows.
  std::unique_ptr<CMechConfig> c(CMechConfig::CreateCopy("more", standard));
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(m->ApplyConfig(c.get()));
  EXPECT_EQ(m->antiMissileRounds, 100);
  // The limit comes from the configuration itself: with MaxJumpJets() at 1 the mech would get 1
  // jet, with 3 it would get 2.
  EXPECT_EQ(m->jumpJets, std::min(2, c->MaxJumpJets()));
  EXPECT_EQ(m->EquipmentCount("ams"), 1);
  EXPECT_EQ(m->weaponSet->GetCount(), 4);
  CWeapon* ac = m->weaponSet->FindWeaponById(CMechLib::FindWeapon("AC10"), 0);
  ASSERT_NE(ac, nullptr);
  EXPECT_GT(ac->GetRounds(), 0) << "the ammunition fills the bin";
  // Applying again starts from an empty set.
  ASSERT_TRUE(m->ApplyConfig(c.get()));
  EXPECT_EQ(m->weaponSet->GetCount(), 4);
  EXPECT_EQ(m->antiMissileRounds, 100);
  EXPECT_EQ(m->EquipmentCount("ams"), 1) << "counts start from zero";
  EXPECT_EQ(static_cast<CMech*>(m)->config, c.get());
}

TEST_F(ConfigApplyTest, AnotherChassisOrNoneChangesNothing) {
  CMechDefinition* def = nullptr;
  TestMech* m = Fitted(&def);
  ASSERT_NE(def, nullptr);
  // Any chassis id but the mech's own will do; the refused call must leave the weapon set and the
  // config pointer as Fitted left them.
  CMechConfig other(kThrenn + 1, "other");
  EXPECT_FALSE(m->ApplyConfig(&other));
  EXPECT_FALSE(m->ApplyConfig(static_cast<CMechConfig*>(nullptr)));
  EXPECT_EQ(m->weaponSet->GetCount(), 0);
  EXPECT_EQ(static_cast<CMech*>(m)->config, nullptr);
}

TEST_F(ConfigApplyTest, EachApplyRemovesOneFirepointMarkerPerName) {
  CMechDefinition* def = nullptr;
  TestMech* m = Fitted(&def);
  // Two markers share a name and one stands alone, so the first pass leaves one firepoint03 and no
  // firepoint41, and the second pass takes the last one.
  object("firepoint03", 0, 0, 0, m->GetNode());
  object("firepoint03", 0, 1, 0, m->GetNode());
  object("firepoint41", 0, 2, 0, m->GetNode());
  m->RemoveFirepointMarkers();
  EXPECT_NE(gwNodeFindSubNode(m->GetNode(), "firepoint03"), nullptr) << "the second of a name stays";
  EXPECT_EQ(gwNodeFindSubNode(m->GetNode(), "firepoint41"), nullptr);
  m->RemoveFirepointMarkers();
  EXPECT_EQ(gwNodeFindSubNode(m->GetNode(), "firepoint03"), nullptr);
}

}  // namespace

namespace {

TEST_F(ConfigApplyTest, ASkinNeedsTheChassisListAndACurrentSkin) {
  CMechDefinition* def = nullptr;
  TestMech* m = Fitted(&def);
  ASSERT_NE(def, nullptr);
  ASSERT_NE(m->GetSkinList(), nullptr);
  ASSERT_GT(m->GetSkinList()->GetCount(), 0);
  // Even a skin from the mech's own list is refused here, so this check has to run while no skin
  // is current.
  EXPECT_FALSE(m->SetSkin(m->GetSkinList()->GetSkin(0))) << "no current skin to switch from";
  EXPECT_FALSE(m->SetSkin(static_cast<CMechSkin*>(nullptr)));
  m->SetSkin(1);
  EXPECT_EQ(m->GetSkin(), 1);
  // The list is reached through the definition, so without one there is no list to return.
  m->definition = nullptr;
  EXPECT_EQ(m->GetSkinList(), nullptr);
}

}  // namespace
