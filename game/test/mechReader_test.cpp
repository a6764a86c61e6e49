// Mech definition files: tuning, skins, firepoints and built-in configurations.
#include <cmath>

#include "mechFixture.h"
#include "sampleChassis.h"

namespace {

// Feeds short definition texts through the fixture's define and compares the CMechDefinition that
// comes back with worked values, from tuning and skins to firepoints and configurations.
// Configurations are looked up by name and judged by their fields and item lists. Where input is
// faulty, the tests look at what the definition still holds and, if it is reported, at the number
// of matching error records. The last test loads the sample data files instead. Angles are written
// in degrees and held in radians, hence kDeg.
constexpr float kDeg = 3.14159265358979f / 180.0f;

// Null covers both a refused definition and a text without a configurations block, where configs
// itself is null.
CMechConfig* config(CMechDefinition* def, const char* name) {
  return def && def->configs ? def->configs->Find(name) : nullptr;
}

int itemsOf(const CMechConfig* c, int kind) {
  int n = 0;
  for (const CSalvageItem* i : c->Items()) n += i->GetKind() == kind;
  return n;
}

TEST_F(MechDataTest, OnlyVersionTwoIsRead) {
  // Both refused texts carry a valid key, so it is the version that turns them down, wrong or
  // missing.
  EXPECT_EQ(define(kThrenn, "version 1 chicken 1"), nullptr);
  EXPECT_EQ(define(kThrenn, "chicken 1"), nullptr);
  CMechDefinition* def = define(kThrenn, "version 2 chicken 1");  // tried again after a refusal
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->chicken, 1);
  EXPECT_EQ(def->configs, nullptr);
  EXPECT_TRUE(def->firepoints.empty());
}

TEST_F(MechDataTest, MissingFileGivesNoDefinition) { EXPECT_EQ(CMechLib::ChassisDefinition(kThrenn), nullptr); }

TEST_F(MechDataTest, TuningKeysAndDefaults) {
  CMechDefinition* def =
      define(kThrenn, "version 2 engine_minmax (50 300) torso_limits (90 -10 15) recoil_bend 90 lod_range (7 6)");
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->engineMin, 50);
  EXPECT_EQ(def->engineMax, 400);
  EXPECT_FLOAT_EQ(def->torsoLimits[0], 90 * kDeg);
  // The text gives the pitch limits as -10 and 15, but the array holds the highest first, so code
  // indexing it must not follow the text's order.
  EXPECT_FLOAT_EQ(def->torsoLimits[1], 15 * kDeg);   // highest pitch
  EXPECT_FLOAT_EQ(def->torsoLimits[2], -10 * kDeg);  // lowest pitch
  EXPECT_FLOAT_EQ(def->recoilBend, 1.0f);
  EXPECT_FLOAT_EQ(def->switchDistances[0], 7);
  // The text sets none of the values from here on, so these are defaults, also in radians.
  EXPECT_FLOAT_EQ(def->leanAngle, 25 * kDeg);
  EXPECT_FLOAT_EQ(def->shakeAmp[2], 12.6f * kDeg);
  EXPECT_FLOAT_EQ(def->aimYaw[1], 80 * kDeg);
  EXPECT_STREQ(def->parts[15].name, "hip");
  EXPECT_EQ(def->parts[7].partId, -1);  // side torsos have no descriptor
  EXPECT_EQ(def->parts[7].name, nullptr);
}

TEST_F(MechDataTest, EngineBlockAndTurnRate) {
  CMechDefinition* def = define(kThrenn,
                                "version 2 max_turn_rate 1.0 configurations ("
                                " plain ()"
                                " fast (engine (rating 305 xl 1 max_turn_rate 2.0))"
                                ")");
  ASSERT_NE(def, nullptr);
  const CMechConfig* plain = config(def, "plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->engine.GetRating(), 200);
  EXPECT_EQ(plain->engine.xl, 0);
  EXPECT_FLOAT_EQ(plain->motionVector[1], 0.5f);
  const CMechConfig* fast = config(def, "fast");
  // The block inside the configuration wins over the chassis-wide key: motionVector[1] gets this
  // engine's 2.0, not the 1.0 given at the top.
  EXPECT_EQ(fast->engine.GetRating(), 305);
  EXPECT_EQ(fast->engine.xl, 1);
  EXPECT_FLOAT_EQ(fast->motionVector[1], 2.0f);
}

TEST_F(MechDataTest, EquipmentTechBaseCarriesOverWithinTheList) {
  CMechDefinition* def = define(kThrenn,
                                "version 2 configurations ("
                                " c (equipment (ams (ecm ltorso clan) fcs nothing_such))"
                                ")");
  const CMechConfig* c = config(def, "c");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->Items().size(), 3u);  // the unknown name is skipped
  // The tech base runs on to the next entry, the location does not: ams has the default 2, ecm
  // names clan and gets 1, and fcs names nothing, so it stays at 1 with location -1.
  const int expectTech[3] = {2, 1, 1};
  const int expectLoc[3] = {-1, 7, -1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(c->Items()[size_t(i)]->GetSubValue(), expectTech[i]) << i;
    EXPECT_EQ(c->Items()[size_t(i)]->location, expectLoc[i]) << i;
  }
}

TEST_F(MechDataTest, WeaponsSlotsGroupsAndAmmunition) {
  CMechDefinition* def = define(kThrenn,
                                "version 2 firepoints (fp_a (part larm radius 0.5 share 0.25))"
                                " configurations ( c (weapons ("
                                "  (Laser_Medium fp_a group 0)"
                                "  (Laser_Medium fp_new group 1)"
                                "  (LRM20 fp_new group 9 ammo (6 part ltorso extra (12 x 3)))"
                                "  (Blaster fp_a)"
                                " )))");
  ASSERT_NE(def, nullptr);
  // A weapon naming an undeclared firepoint creates it, and the next one reuses it. With no share
  // or part declared, both stay at -1.
  ASSERT_EQ(def->firepoints.size(), 2u);
  EXPECT_FLOAT_EQ(def->firepoints[0]->share, 0.25f);
  EXPECT_EQ(def->firepoints[0]->location, 2);
  EXPECT_STREQ(def->firepoints[1]->name, "fp_new");
  EXPECT_FLOAT_EQ(def->firepoints[1]->share, -1.0f);
  EXPECT_EQ(def->firepoints[1]->location, -1);
  const CMechConfig* c = config(def, "c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(qErrCount("Unrecognized Weapon (Blaster)"), 1);
  // Weapons: group in aux, slot index as location.
  const struct {
    int kind, id, count, aux, location;
  } expect[] = {{1, 11, 1, 0, 0}, {1, 11, 1, 0, 1},  {1, 20, 1, 4, 1},
                {2, 20, 6, 0, 7}, {2, 20, 12, 0, 7}, {2, 20, 3, 0, 7}};
  // Group 9 comes back as 4, while 0 and 1 pass unchanged. The LRM20's ammo list gives one item
  // for the leading 6 and one for each number in extra, 12 and 3, skipping the x. With the Blaster
  // dropped, that makes three weapons and three ammunition items.
  ASSERT_EQ(c->Items().size(), std::size(expect));
  for (size_t i = 0; i < std::size(expect); ++i) {
    const CSalvageItem* item = c->Items()[i];
    EXPECT_EQ(item->GetKind(), expect[i].kind) << i;
    EXPECT_EQ(item->GetId(), expect[i].id) << i;
    EXPECT_EQ(item->count, expect[i].count) << i;
    EXPECT_EQ(item->aux, expect[i].aux) << i;
    EXPECT_EQ(item->location, expect[i].location) << i;
  }
}

TEST_F(MechDataTest, SeventeenWeaponsAreCutToSixteen) {
  std::string weapons;
  for (int i = 0; i < 17; ++i) weapons += " (Laser_Medium fp)";
  CMechDefinition* def = define(kThrenn, "version 2 configurations (many (weapons (" + weapons + ")))");
  const CMechConfig* c = config(def, "many");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(itemsOf(c, SALVAGE_WEAPON), 16);
  // The message counts what the text asked for, 17, not the 16 that were kept.
  EXPECT_EQ(qErrCount("Too Many Weapons (17>16) in (threnn:many)"), 1);
  EXPECT_EQ(def->firepoints.size(), 1u);  // every weapon shares the slot it created
}

TEST_F(MechDataTest, ArmourThatDoesNotAddUpIsReportedAndKept) {
  // Points for torsolr, arms and legs are per side and count twice. First row: 9 + 33 + 48 + 32 +
  // 38 = 160, what 10 tons of kind 3 give. One point less on each leg makes 158, which is
  // reported. Last row: 9 + 24 + 26 + 14 + 16 = 89 for 5 tons of kind 2.
  const struct {
    const char* armor;
    bool reported;
    float tons;
    int kind;
  } cases[] = {
      {"(mass 10 head 9 torso (25 8) torsolr (18 6) arms 16 legs 19)", false, 10, 3},
      {"(mass 10 head 9 torso (25 8) torsolr (18 6) arms 16 legs 18)", true, 10, 3},
      {"(mass 0)", true, 0, 3},
      {"(mass 5 ferro-fibrous 1 head 9 torso (19 5) torsolr (10 3) arms 7 legs 8)", false, 5, 2},
  };
  for (const auto& c : cases) {
    // Each row defines the same chassis, so the previous definition must go first, and old error
    // records would spoil the count of exactly one.
    CMechLib::Unload();
    qErrClearRecords();
    CMechDefinition* def = define(kThrenn, std::string("version 2 configurations (c (armor ") + c.armor + "))");
    const CMechConfig* cfg = config(def, "c");
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(qErrCount("ARMOR ALLOCATION ERROR") == 1, c.reported) << c.armor;
    EXPECT_FLOAT_EQ(cfg->armorTons, c.tons);
    EXPECT_EQ(cfg->armorKind, c.kind);
  }
}

TEST_F(MechDataTest, SkinsFullDamageAndDerived) {
  CMechDefinition* def = define(kThrenn,
                                "version 2 skins ("
                                " plain (body 0 (arm arm_lo) 2.5)"
                                " damage (body_d x arm_d)"
                                " sand (_s)"
                                ")");
  ASSERT_NE(def, nullptr);
  ASSERT_NE(def->skins, nullptr);
  // The damage block is held apart from the list, so three blocks make two skins and Find does not
  // see it.
  EXPECT_EQ(def->skins->GetCount(), 2);
  EXPECT_EQ(def->skins->Find("damage"), nullptr);
  ASSERT_NE(def->skins->GetDamageSkin(), nullptr);
  EXPECT_EQ(def->skins->GetDamageSkin()->GetCount(), 3);
  const CMechSkin* plain = def->skins->GetSkin(0);
  ASSERT_EQ(plain->GetCount(), 3);  // the float is skipped, the int is a placeholder
  EXPECT_EQ(plain->GetTexture(1)->name, nullptr);
  // A skin given as a lone suffix is derived from the plain one: arm and arm_lo become arm_s and
  // arm_lo_s. body has no alternate written, so body_s serves as both.
  const CMechSkin* sand = def->skins->Find("sand");
  ASSERT_NE(sand, nullptr);
  EXPECT_STREQ(sand->GetTexture(0)->name, "body_s");
  EXPECT_STREQ(sand->GetTexture(0)->alternate, "body_s");
  EXPECT_STREQ(sand->GetTexture(2)->name, "arm_s");
  EXPECT_STREQ(sand->GetTexture(2)->alternate, "arm_lo_s");
}

TEST_F(MechDataTest, TrainingConfigurationsAreMarked) {
  CMechDefinition* def = define(kThrenn, "version 2 configurations (train_a () Train_b () x ())");
  // The mark depends on the lower-case prefix train_, so case matters when naming a configuration.
  EXPECT_EQ(config(def, "train_a")->spare, 1);
  EXPECT_EQ(config(def, "Train_b")->spare, 0);
  EXPECT_EQ(config(def, "x")->spare, 0);
  EXPECT_EQ(config(def, "x")->user, 0);
}

TEST_F(MechDataTest, FirepointsBindToTheirNodes) {
  CMechDefinition* def = define(kThrenn, "version 2 firepoints (fp_a (part larm) fp_gone (part rarm))");
  ASSERT_NE(def, nullptr);
  gw_node* root = object("mech");
  gw_node* arm = object("larm_node", 0, 0, 0, root);
  arm->kind_bits = 2;
  object("fp_a", 1, 2, -3, arm)->kind_bits = 2;
  // Nodes are matched by firepoint name below root. fp_a takes its part and position from the
  // tree; fp_gone has no node, so it keeps part -1 and a zero offset and is reported once.
  def->BindFirepoints(root);
  EXPECT_EQ(def->firepoints[0]->partId, 2);
  EXPECT_FLOAT_EQ(def->firepoints[0]->offset[2], -3);
  EXPECT_EQ(def->firepoints[1]->partId, -1);
  EXPECT_FLOAT_EQ(def->firepoints[1]->offset[0], 0);
  EXPECT_EQ(qErrCount("fp_gone"), 1);
}

TEST_F(MechDataTest, SampleDefinitionIsWholeAndValid) {
  korv3test::writeFile("weapons.qrd", korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sample/weapons.qrd"));
  // The sample's weapon types must be loaded before the definition is read, because its weapons
  // are looked up by name among them.
  qWepUnload(CWeaponDef::DestroyForType);
  ASSERT_EQ(qWepLoad(world, "weapons.qrd", CWeaponDef::CreateForType), 0);
  korv3test::writeFile("dfn_threnn.qrd",
                       korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sample/dfn_threnn.qrd"));
  qErrClearRecords();
  CMechDefinition* def = CMechLib::ChassisDefinition(kThrenn);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(qErrCount("ARMOR"), 0);
  EXPECT_EQ(qErrCount("Weapon"), 0);
  ASSERT_EQ(def->configs->GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    const CMechConfig* c = def->configs->Get(i);
    EXPECT_TRUE(c->IsValid(true)) << c->name << " weighs " << c->GetMass(-1);
    EXPECT_LE(c->GetMass(-1), 55.0f);
    // The allocated points must equal what the tonnage buys, neither left over nor overspent.
    EXPECT_EQ(c->SumArmorPoints(), CMechConfig::ArmorPointsFromTons(c->armorKind, c->ferro, c->armorTons));
  }
  EXPECT_EQ(def->configs->Get(1)->spare, 1);
  EXPECT_EQ(def->configs->Get(1)->heatSinkCount, 12);
  EXPECT_EQ(def->configs->Get(2)->spare, 0) << "the firebrand is offered in the lab";
  EXPECT_EQ(def->skins->GetCount(), 8) << "the default and seven paints";
}

}  // namespace
