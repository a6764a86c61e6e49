// The sample mech at a field base, against missiles and changing its chassis: the repair
// paid from the campaign stock, the anti-missile system, hits on the far model, dropping onto
// the ground, rebuilding in place, and the pilot profile's placing and rebuilding.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "common/forceFeedback.h"
#include "common/worldState.h"
#include "entity/lightFadeState.h"
#include "ff/plForce.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechParts.h"
#include "mech/mechSalvage.h"
#include "mech/mechSkin.h"
#include "mech/weapon.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecordView.h"
#include "qEntity.h"
#include "qModel.h"
#include "qReader.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "sampleChassisFixture.h"
#include "testSupport.h"
#include "world/lightOcclusion.h"

namespace {

// Puts the sample mech on a flat floor and takes it through damage, repair, criticals, missile
// defence, rebuilding and death, reading the results from its parts, weapons and stock. SetUp
// prepares the world, then the floor, then the mech, since placing needs ground below. Wear
// applies a known set of damage, and the repair tests compare what RepairAndRearm restores with
// what the campaign inventory held. Inventory, pilot record, player mech and mission world are
// global state, so TearDown resets them for the next test.
class MechRepairTest : public SampleChassisTest {
 protected:
  void SetUp() override {
    SampleChassisTest::SetUp();
    gwWorldSetOrigin(world, 0, 0);
    gwWorldSetExtents(world, 4000.0f, -4000.0f);
    gwWorldSetPartition(world, 100, -100);
    SetMissionWorld(world);
    Floor();
    controller = new CMechController(nullptr);
    mech = CMech::Create(kThrenn, controller, 0, "repairee");
    ASSERT_NE(mech, nullptr);
    ASSERT_TRUE(mech->PlaceOnGround(&kStart, 0));
    CampaignRecord().inventory.Clear();
  }
  // The mech goes before the missile list and the world, and the base fixture is torn down last.
  // If SetUp stopped before creating the mech, the pointer is null, which delete accepts.
  void TearDown() override {
    delete mech;
    CMissileList::Destroy();
    CampaignRecord().inventory.Clear();
    SetPilotRecord(false, -1);
    SetPlayerMech(nullptr);
    SetFollowedEntity(nullptr);
    SetMissionWorld(nullptr);
    SampleChassisTest::TearDown();
  }
  // A flat altitude floor over x 0..1000, z -1000..0 at height 0.
  void Floor() {
    Material t{};
    MatlNew(&t);
    Model3D* m = gModModelNew();
    qVec3 p[4] = {{0, 0, -1000}, {0, 0, 0}, {1000, 0, 0}, {1000, 0, -1000}};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 0, nullptr, nullptr);
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, "floor");
    gwNodeSetModel(n, m);
    // Marks the floor as a surface for altitude queries, which placing the mech depends on.
    gwNodeSetAltitudeSurface(n, 1);
    gwNodeAddChild(world, n);
    gwListFlushUpdates();
  }
  // Returns the first mounted weapon of the type, or null when the mech carries none, so callers
  // assert the result.
  CWeapon* WeaponNamed(const char* type) {
    QWepType* t = qWepFindType(type);
    for (int i = 0; i < mech->weaponSet->GetCount(); ++i)
      if (mech->weaponSet->GetWeapon(i)->GetType() == t) return mech->weaponSet->GetWeapon(i);
    return nullptr;
  }
  // Damage to mend: a leg's armour half gone, the left torso front's all gone, an arm's
  // structure at 0.3, coolant and jump fuel low, limping, ammunition fired.
  void Wear() {
    mech->legs[0]->SetArmor(0.5f, 0);
    mech->torso->SetArmor(0.0f, 1);
    mech->arms[0]->SetInternal(0.3f, 0);
    mech->coolant = 0.2f;
    mech->jumpFuel = 0.3f;
    mech->antiMissileRounds = 7;
    mech->limpLeg = 0;
    ac10 = WeaponNamed("AC10");
    // A failed ASSERT here leaves Wear alone; the calling test runs on with the damage half done.
    ASSERT_NE(ac10, nullptr);
    ASSERT_GT(ac10->GetBin()->capacity, 8);
    ac10->GetBin()->Take(8);
  }
  // Uses the same id 1 and kind 3 that the tests pass to AddEquipment. Null means the armour is
  // used up, as no item is kept with a count of zero.
  static CSalvageItem* StockArmour() {
    CSalvageEquipment key;
    key.id = 1;
    key.tech = 3;
    return CampaignRecord().inventory.FindItem(key);
  }

  static constexpr qVec3 kStart{500, 0, -500};
  CMech* mech = nullptr;
  CMechController* controller = nullptr;
  CWeapon* ac10 = nullptr;
};

TEST_F(MechRepairTest, AMechAnswersWhatSalvageAndTheResultScreenAsk) {
  EXPECT_EQ(mech->GetChassisId(), kThrenn);
  EXPECT_EQ(mech->GetFittedConfig(), mech->GetConfig());
  EXPECT_TRUE(mech->HasPart(1));
  EXPECT_TRUE(mech->HasPart(6));
  // 0 is not a part, and the unknown id 99 below is likewise answered with false rather than an
  // error.
  EXPECT_FALSE(mech->HasPart(0));
  EXPECT_FALSE(mech->IsPartDestroyed(2));
  mech->DestroyPart(2);
  EXPECT_TRUE(mech->IsPartDestroyed(2)) << "the left arm";
  EXPECT_FALSE(mech->IsPartDestroyed(99)) << "no such part";
}

TEST_F(MechRepairTest, TheCampaignStockPaysForAmmunitionAndArmourAsFarAsItHolds) {
  // The second argument decides who pays: with 1 the repair draws on the campaign stock, with 2,
  // as in the test outside a campaign, it is free.
  SetPilotRecord(true, 1);
  ASSERT_GT(mech->jumpJets, 0);
  ASSERT_EQ(mech->EquipmentCount("ams"), 1);
  Wear();
  const int full = ac10->GetBin()->capacity;
  CSalvageInventory& stock = CampaignRecord().inventory;
  // 3 of the 8 rounds fired; the 27.5 armour points lost weigh 4 half tons: 10 held.
  stock.AddAmmo(ac10->GetWeaponId(), 3);
  // 27.5 points at 8 to the half ton are about 3.4, charged as 4 whole half tons, so 10 leaves 6.
  // Ammunition runs short instead: 3 rounds go into a bin missing 8, leaving it 5 below full.
  stock.AddEquipment(1, 3, 10);
  mech->RepairAndRearm();
  EXPECT_EQ(ac10->GetBin()->rounds, full - 5) << "only the rounds the stock held";
  CSalvageAmmo ammoKey;
  ammoKey.id = ac10->GetWeaponId();
  EXPECT_EQ(stock.FindItem(ammoKey), nullptr) << "used up";
  ASSERT_NE(StockArmour(), nullptr);
  EXPECT_EQ(StockArmour()->count, 6);
  EXPECT_FLOAT_EQ(mech->legs[0]->GetArmor(0), 1.0f);
  EXPECT_FLOAT_EQ(mech->torso->GetArmor(1), 1.0f);
  EXPECT_FLOAT_EQ(mech->arms[0]->GetInternal(0), 1.0f);
  EXPECT_FLOAT_EQ(mech->coolant, 1.0f);
  EXPECT_FLOAT_EQ(mech->jumpFuel, 1.0f);
  EXPECT_EQ(mech->antiMissileRounds, 100);
  EXPECT_EQ(mech->limpLeg, -1);
  // 510 has bits 1 to 8 set and bit 0 clear, so parts that Wear did not touch are flagged as
  // changed too.
  EXPECT_EQ(mech->netChangedParts, 510u);

  // Two half tons for four: half of what each location misses comes back.
  Wear();
  const int rounds = ac10->GetBin()->rounds;
  stock.Clear();
  stock.AddEquipment(1, 3, 2);
  mech->RepairAndRearm();
  EXPECT_EQ(StockArmour(), nullptr);
  // With 2 of 4 half tons the share is 0.5 of each loss, and no location is filled first: the leg
  // misses 0.5 and regains 0.25, the torso front misses 1.0 and regains 0.5.
  EXPECT_NEAR(mech->legs[0]->GetArmor(0), 0.75f, 1e-5f);
  EXPECT_NEAR(mech->torso->GetArmor(1), 0.5f, 1e-5f);
  EXPECT_EQ(ac10->GetBin()->rounds, rounds) << "no rounds in the stock";
  EXPECT_FLOAT_EQ(mech->arms[0]->GetInternal(0), 1.0f) << "structure is free";

  // No armour of the kind: the armour stays as it is.
  Wear();
  stock.Clear();
  mech->RepairAndRearm();
  EXPECT_FLOAT_EQ(mech->legs[0]->GetArmor(0), 0.5f);
}

// Criticals: a weapon critical in the AC10's location destroys a weapon there, an ammunition
// critical in the location of its ammunition empties that bin (the gun itself stays), and a
// location without ammunition takes nothing.
TEST_F(MechRepairTest, CriticalsDestroyAWeaponAndEmptyTheAmmunitionOfTheirLocation) {
  CWeapon* gun = WeaponNamed("AC10");
  ASSERT_NE(gun, nullptr);
  const CMechConfig* config = mech->GetConfig();
  ASSERT_NE(config, nullptr);
  int ammoAt = -1;
  // Keeps the location of the last matching item; -1 remains if the configuration has no
  // ammunition for this gun.
  for (const CSalvageItem* item : config->Items())
    if (item->GetKind() == SALVAGE_AMMO && item->GetId() == gun->GetWeaponId())
      ammoAt = item->GetLocation(config->chassis);
  ASSERT_GE(ammoAt, 0) << "the sample loadout carries the AC10's ammunition";
  ASSERT_GT(gun->GetRounds(), 0);
  // Tries the ammunition critical at the first location of 0 to 10 that holds none. The flag makes
  // the test fail if there is no such location, instead of skipping the check unnoticed.
  bool elsewhere = false;
  for (int location = 0; location < 11 && !elsewhere; ++location) {
    bool holds = false;
    for (const CSalvageItem* item : config->Items())
      holds = holds || (item->GetKind() == SALVAGE_AMMO && item->GetLocation(config->chassis) == location);
    if (!holds) {
      EXPECT_FALSE(mech->CritWeaponAt(location, true)) << location;
      elsewhere = true;
    }
  }
  EXPECT_TRUE(elsewhere);
  // The second argument chooses the target: true for ammunition, false for a weapon.
  EXPECT_TRUE(mech->CritWeaponAt(ammoAt, true));
  EXPECT_EQ(gun->GetRounds(), 0) << "the bin is emptied";
  EXPECT_FALSE(gun->IsDestroyed()) << "the gun itself stays";

  const int at = gun->GetLocation();
  // The test does not rely on which weapon of the location is hit: it counts the intact ones
  // before and after and expects one fewer.
  int intact = 0;
  for (int i = 0; i < mech->weaponSet->GetCount(); ++i)
    intact += mech->weaponSet->GetWeapon(i)->GetLocation() == at && !mech->weaponSet->GetWeapon(i)->IsDestroyed();
  ASSERT_GT(intact, 0);
  EXPECT_TRUE(mech->CritWeaponAt(at, false));
  int left = 0;
  for (int i = 0; i < mech->weaponSet->GetCount(); ++i)
    left += mech->weaponSet->GetWeapon(i)->GetLocation() == at && !mech->weaponSet->GetWeapon(i)->IsDestroyed();
  EXPECT_EQ(left, intact - 1) << "one weapon of the location destroyed";
}

TEST_F(MechRepairTest, OutsideACampaignTheRepairIsFree) {
  SetPilotRecord(true, 2);
  Wear();
  // SetUp left the stock empty, so the full bin and armour cannot have been paid from it.
  mech->RepairAndRearm();
  EXPECT_EQ(ac10->GetBin()->rounds, ac10->GetBin()->capacity);
  EXPECT_FLOAT_EQ(mech->legs[0]->GetArmor(0), 1.0f);
  EXPECT_FLOAT_EQ(mech->torso->GetArmor(1), 1.0f);
}

TEST_F(MechRepairTest, TheAntiMissileSystemShootsTheNearestEnemyMissile) {
  ASSERT_EQ(mech->EquipmentCount("ams"), 1);
  ASSERT_TRUE(CMissileList::Create(world));
  QWepType* t = qWepFindType("StreakSRM4");
  ASSERT_NE(t, nullptr);
  const qVec3 ahead{0, 0, -1};
  // The team's own missile is the nearer one, 5 away against 30, so choosing by distance alone
  // would shoot the wrong one.
  const qVec3 enemyAt{kStart.x + 30, 10, kStart.z}, ownAt{kStart.x + 5, 10, kStart.z};
  // Side 1: fired by the player's team; side 0: by its enemies.
  QWepProjectile* enemy = CWeaponDef::FireShot(t, nullptr, nullptr, &enemyAt, &ahead, nullptr, 0, nullptr, 0);
  QWepProjectile* own = CWeaponDef::FireShot(t, nullptr, nullptr, &ownAt, &ahead, nullptr, 0, nullptr, 1);
  ASSERT_TRUE(enemy && own);
  qTimerFrameTime = 0.001f;
  // The missiles are in the list once their callbacks have run; the tiny frame time keeps them
  // near where they were fired.
  gwListRunActionCallbacks();
  ASSERT_EQ(CMissileList::Entries().size(), 2u);

  // Both missiles are already listed, so the refusal comes from the missing player mech and not
  // from a lack of targets.
  EXPECT_FALSE(mech->UpdateAntiMissile(0.03f)) << "no player mech yet";
  SetPlayerMech(mech);
  qTimerGameTime = 10;
  // The player's anti-missile key (command 58) switches the system off and on again.
  mech->OnCommand(58);
  EXPECT_FALSE(mech->UpdateAntiMissile(0.03f)) << "switched off";
  mech->OnCommand(58);
  EXPECT_TRUE(mech->UpdateAntiMissile(0.03f));
  EXPECT_EQ(mech->antiMissileRounds, 99);
  gwListRunActionCallbacks();
  EXPECT_EQ(qWepShotState(enemy), 0) << "shot down";
  EXPECT_EQ(qWepShotState(own), 1) << "the player's own missile flies on";
}

TEST_F(MechRepairTest, TheFarModelTakesHitsToo) {
  CMechPart* arm = mech->arms[0];
  ASSERT_NE(arm->modelNodes[1], nullptr);
  mech->SetModelVariant(1);
  ASSERT_EQ(mech->modelVariant, 1);
  const float before = arm->GetArmor(0);
  // The hit is built by hand instead of traced. Its node is the far model's, and the damage must
  // find its way from there to the arm.
  gw_di_hit hit{};
  hit.node = arm->modelNodes[1];
  gwNodeGetWorldPosition(hit.node, &hit.point);
  const qVec3 from{hit.point.x, hit.point.y, hit.point.z - 50};
  qWepApplyDamage(qWepFindType("AC10"), nullptr, &from, &hit, 40.0f);
  // Damage waits in a queue, so the armour is read after the flush.
  qWepFlushDamageQueue();
  EXPECT_LT(arm->GetArmor(0), before) << "the hit reached the arm through the far model";
  mech->SetModelVariant(0);
}

TEST_F(MechRepairTest, PlacingDropsOntoTheGroundWithinTenAbove) {
  for (float y : {5.0f, -5.0f, 40.0f}) {
    SCOPED_TRACE(y);
    // Starting 5 above, 5 below or 40 above the floor ends the same way, 0.01 over it with x
    // unchanged.
    const qVec3 at{300, y, -300};
    ASSERT_TRUE(mech->PlaceOnGround(&at, 0));
    EXPECT_NEAR(mech->GetWorldPosition()->y, 0.01f, 1e-4f);
    EXPECT_FLOAT_EQ(mech->GetWorldPosition()->x, 300.0f);
  }
}

TEST_F(MechRepairTest, RebuildingInPlaceKeepsControllerNameSkinAndStanding) {
  const qVec3 at{400, 0, -400};
  ASSERT_TRUE(mech->PlaceOnGround(&at, 0.7f));
  qVec3 forward{};
  mech->GetForward(&forward);
  CMechSkinList* skins = mech->GetSkinList();
  // Skin 1 is used because a kept skin can then be told from a fall back to 0. With a single skin
  // the value is -1 and the skin checks are left out.
  const int skin = skins && skins->GetCount() > 1 ? 1 : -1;
  if (skin > 0) mech->SetSkin(skin);
  mech->legs[0]->SetArmor(0.2f, 0);
  // Compared after the rebuild, which must neither leave a second entity behind nor lose the
  // mech's own.
  const int entities = qEntCount();
  gw_node* oldNode = mech->GetNode();

  EXPECT_EQ(mech->ChangeChassis(1), mech) << "no record of chassis 1: nothing changes";
  EXPECT_EQ(mech->GetNode(), oldNode);

  // -1 rebuilds the present chassis. The CMech object stays the same while its body is renewed, so
  // pointers to it, such as the controller's, remain good.
  CMech* rebuilt = mech->ChangeChassis(-1);
  ASSERT_EQ(rebuilt, mech);
  EXPECT_TRUE(mech->bodyReady);
  EXPECT_EQ(qEntCount(), entities);
  EXPECT_STREQ(mech->GetName(), "repairee");
  EXPECT_EQ(mech->GetController(), controller);
  EXPECT_EQ(controller->GetVehicle(), mech);
  EXPECT_EQ(mech->GetConfigIndex(), 0);
  EXPECT_EQ(mech->holdAim, 0);
  EXPECT_FLOAT_EQ(mech->legs[0]->GetArmor(0), 1.0f) << "a new body";
  EXPECT_EQ(mech->GetNode()->parent_count, 1);
  EXPECT_NEAR(mech->GetWorldPosition()->x, 400.0f, 1e-3f);
  EXPECT_NEAR(mech->GetWorldPosition()->z, -400.0f, 1e-3f);
  qVec3 after{};
  mech->GetForward(&after);
  EXPECT_NEAR(after.x, forward.x, 1e-4f);
  EXPECT_NEAR(after.z, forward.z, 1e-4f);
  if (skin > 0) {
    EXPECT_EQ(mech->GetSkin(), skin);
    ASSERT_NE(mech->currentSkin, nullptr);
    EXPECT_STREQ(mech->currentSkin->GetName(), skins->GetSkin(skin)->GetName());
  }
  controller->SetThrottle(1);
  // Two seconds in steps of a thirtieth. Movement shows that the controller still drives the new
  // body.
  for (int i = 0; i < 60; ++i) mech->Integrate(1.0f / 30);
  EXPECT_LT(mech->GetWorldPosition()->z, -400.5f) << "walks on";
}

TEST_F(MechRepairTest, ThePilotPlacesItsMechShutDownAndRebuildsItWhereItStood) {
  CPilotProfile pilot("Tess");
  pilot.unsaved = 0;
  // Differs from the mode 1 set further down, so both directions show: placing copies the saved
  // mode to the weapon set, and rebuilding saves the live mode and puts it back.
  pilot.savedFireMode = 2;
  pilot.SetMech(mech);
  const qVec3 at{600, 3, -600};
  ASSERT_EQ(pilot.PlaceMech(&at, -1.2f), 1);
  EXPECT_NEAR(mech->GetWorldPosition()->y, 0.01f, 0.05f);
  EXPECT_TRUE(mech->detailFlags & CMech::kDetailSounds) << "sounds back on after the first step";
  EXPECT_EQ(mech->shutDown, 1);
  EXPECT_EQ(mech->heatLock, 0);
  EXPECT_EQ(mech->hudWasActive, 1);
  EXPECT_EQ(mech->weaponSet->fireMode, 2);

  mech->SetTeamCode(DefaultTeamCode(1));
  const uint32_t team = mech->teamMask, allies = mech->allies, enemies = mech->enemies;
  mech->weaponSet->SetFireMode(1);
  qVec3 forward{};
  mech->GetForward(&forward);
  // Copied by value, since the pointer leads into the mech about to be rebuilt.
  const qVec3 position = *mech->GetWorldPosition();
  pilot.RebuildMech(kThrenn);
  ASSERT_EQ(pilot.GetMech(), mech);
  EXPECT_EQ(mech->teamMask, team);
  EXPECT_EQ(mech->allies, allies);
  EXPECT_EQ(mech->enemies, enemies);
  EXPECT_EQ(pilot.savedFireMode, 1);
  EXPECT_EQ(mech->weaponSet->fireMode, 1);
  // Placing leaves the mech shut down, but rebuilding ends with it running.
  EXPECT_FALSE(mech->IsShutDown()) << "started up";
  EXPECT_EQ(mech->detailFlags, 0xFFFFFFFFu);
  EXPECT_NEAR(mech->GetWorldPosition()->x, position.x, 1e-3f);
  EXPECT_NEAR(mech->GetWorldPosition()->z, position.z, 1e-3f);
  qVec3 after{};
  mech->GetForward(&after);
  EXPECT_NEAR(after.x, forward.x, 1e-4f);
  EXPECT_NEAR(after.z, forward.z, 1e-4f);
  // The pilot goes out of scope before TearDown deletes the mech, so it lets go of it first.
  pilot.SetMech(nullptr);
}

TEST_F(MechRepairTest, ThePlayersDeathIsFeltAndHandedToTheCameraAndDisplay) {
  // Each built mech fades into shadows with its own record, gone with it.
  const auto& records = gLightFade.records;
  ASSERT_EQ(std::count_if(records.begin(), records.end(), [&](LightFadeRecord* r) { return r->entity == mech; }), 1);
  EXPECT_EQ(records.back()->parts.size(), mech->parts.size());

  // The headless driver keeps a log of the effects it is told to start, which the started helper
  // searches.
  plFfSetDriver(plFfHeadlessDriver());
  plFfHeadlessReset();
  plFfHeadlessAttach(true);
  korv3test::writeFile("force_eff.ifr",
                       "\"Recoil\" (kind constant duration 120 magnitude 10000)\n"
                       "\"dead spring\" (kind condition duration -1 magnitude 1500 axes 2)\n"
                       "\"dead dance\" (kind periodic duration 3000 magnitude 9000 period 150)\n"
                       "\"impact force\" (kind constant duration 200 magnitude 10000)\n");
  auto ff = std::make_unique<CForceFeedback>("force_eff.ifr", nullptr);
  CForceFeedback::SetInstance(ff.get());
  static int died = 0;
  // A static initialiser runs once per process, so the counter is set again in case the test is
  // repeated. It is static because the hook's lambda captures nothing.
  died = 0;
  CMech::ViewHooks().died = [](CMech*) { ++died; };
  auto started = [&](CForceFeedback::Effect e) {
    // The space after the id keeps id 3 from matching 30, and rfind at position 0 accepts a match
    // at the start of the line alone.
    const std::string start = "start " + std::to_string(ff->Get(e)->effects[0]->id) + " ";
    for (const std::string& line : plFfHeadlessLog())
      if (line.rfind(start, 0) == 0) return true;
    return false;
  };

  CMech* other = CMech::Create(kThrenn, new CMechController(nullptr), 0, "other");
  ASSERT_NE(other, nullptr);
  SetPlayerMech(mech);
  // Empties the log so that a start found below comes from the hit or the two deaths.
  plFfHeadlessClear();
  other->Destroy();
  EXPECT_FALSE(started(CForceFeedback::kDeadDance)) << "another mech's death is not felt";
  EXPECT_EQ(died, 0);
  // A hit on the player's mech is felt.
  gw_di_hit hit{};
  hit.node = mech->torso->GetNode();
  gwNodeGetWorldPosition(hit.node, &hit.point);
  const qVec3 from{hit.point.x, hit.point.y, hit.point.z - 50};
  qWepApplyDamage(qWepFindType("AC10"), nullptr, &from, &hit, 1.0f);
  // The effect starts as soon as the damage is applied, with no flush of the queue before this
  // check.
  EXPECT_TRUE(started(CForceFeedback::kImpactForce));
  mech->Destroy();
  EXPECT_TRUE(started(CForceFeedback::kDeadDance));
  EXPECT_TRUE(started(CForceFeedback::kDeadSpring));
  EXPECT_EQ(died, 1);
  delete other;
  // Deleting a mech must take its record along, not just clear the entity in it.
  EXPECT_EQ(std::count_if(records.begin(), records.end(), [](LightFadeRecord* r) { return r->entity == nullptr; }), 0);

  CMech::ViewHooks().died = nullptr;
  // The instance is a plain pointer to what ff owns, so it is cleared before ff is destroyed. The
  // driver goes last, after the effects that used it.
  CForceFeedback::SetInstance(nullptr);
  ff.reset();
  plFfSetDriver(nullptr);
}

}  // namespace
