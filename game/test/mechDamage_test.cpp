// The mech's death and kill credit: kill scores, the destroyer's credit, hits through the
// weapons engine, the special weapon of the message library, the health shown to others, the
// beacon mark, wrecks fading by game kind and the debris of destroyed parts.
#include <gtest/gtest.h>

#include <vector>

#include "common/options.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/mechWrecks.h"
#include "mech/standingVehicleBase.h"
#include "messageCatalogue.h"
#include "qClass.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "world/groundVehicle.h"
#include "world/mission.h"
#include "world/nodeObjectRef.h"
#include "world/sensors.h"
#include "worldFakes.h"

namespace {

class DamageMech : public CMech {
 public:
  DamageMech(gw_node* node, int chassisId) : CMech(node, 1) {
    chassis = chassisId;
    CNodeObjectRef(node).Tag(this);
  }
  int EquipmentCount(const char* name) const override { return std::string(name) == "ecm" ? ecm : 0; }
  bool RespawnPlayer() override {
    ++respawns;
    return true;
  }
  int ecm = 0, respawns = 0;
};

class GroundVictim : public StandingVehicle<CGroundVehicle> {
 public:
  using StandingVehicle<CGroundVehicle>::StandingVehicle;
};

class DamageTest : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    qTimerGameTime = 0;
    CMech::ClearDeadList();
  }
  void TearDown() override {
    CMech::ClearDeadList();
    CMech::FreeDebris();
    WorldTest::TearDown();
  }
  DamageMech* Make(int chassisId, float x = 0) { return new DamageMech(place("mech", x, 0, 0), chassisId); }
  // A chassis id of the size class (-1 when the library has none).
  static int ChassisOfSize(int size) {
    for (int id = 0; id < 64; ++id)
      if (CMechLib::ChassisName(id) && *CMechLib::ChassisName(id) && id != 7 && CMechLib::ChassisSizeClass(id) == size)
        return id;
    return -1;
  }
};

TEST_F(DamageTest, KillScoresBySizeClassAndDestroyer) {
  for (int size = 0; size < 4; ++size) ASSERT_GE(ChassisOfSize(size), 0) << size;
  DamageMech* killer = Make(ChassisOfSize(0));
  const int expected[4] = {300, 400, 500, 700};
  for (int size = 0; size < 4; ++size) {
    const int id = ChassisOfSize(size);
    if (id < 0) continue;
    DamageMech* victim = Make(id, 50.0f + float(size) * 20);
    EXPECT_EQ(killer->KillScore(victim), expected[size]) << "size " << size;
    DamageMech* havrik = Make(7, 200);
    EXPECT_EQ(havrik->KillScore(victim), 100) << "a destroyer on chassis 7";
  }
  GroundVictim* vehicle = new GroundVictim(place("tank", 0, 0, 90), 2);
  EXPECT_EQ(killer->KillScore(vehicle), 75);
  killer->CreditKill(vehicle);
  EXPECT_EQ(killer->kills[CMech::kKillVehicle], 1);
  EXPECT_EQ(killer->scores[CMech::kKillVehicle], 75);
}

TEST_F(DamageTest, DeathCreditsTheLastAttackerOnce) {
  DamageMech* killer = Make(ChassisOfSize(1));
  DamageMech* victim = Make(ChassisOfSize(2), 30);
  killer->targetedPart = 6;
  victim->lastAttacker = killer;
  victim->Destroy();
  EXPECT_EQ(victim->motionState, CMech::kDead);
  EXPECT_EQ(killer->kills[CMech::kKillMech], 1);
  EXPECT_EQ(killer->scores[CMech::kKillMech], 500);
  EXPECT_EQ(killer->targetedPart, -1) << "the targeted part is cleared";
  victim->Destroy();
  EXPECT_EQ(killer->kills[CMech::kKillMech], 1) << "a dead mech dies once";
  EXPECT_EQ(victim->GetHealthFraction(), 0.0f);
}

TEST_F(DamageTest, AnAttackerFreedBeforeItsVictimDiesIsNotCredited) {
  DamageMech* attacker = Make(ChassisOfSize(1));
  DamageMech* victim = Make(ChassisOfSize(2), 30);
  victim->lastAttacker = attacker;
  ForgetEntityEverywhere(attacker);  // as a dead mech's removal tells every entity
  EXPECT_EQ(victim->lastAttacker, nullptr);
  delete attacker;
  victim->Destroy();  // would credit the freed attacker (ASan: use after free)
  EXPECT_EQ(victim->motionState, CMech::kDead);
}

TEST_F(DamageTest, HitsThroughTheWeaponsEngineRecordTheAttacker) {
  DamageMech* shooter = Make(ChassisOfSize(1));
  DamageMech* victim = Make(ChassisOfSize(2), 30);
  victim->InstallDamageHook();
  QWepType type{};
  type.name = "gun";
  gw_di_hit hit{};
  hit.node = victim->GetNode();
  const qVec3 start{0, 1, 0};
  qWepApplyDamage(&type, shooter->GetNode(), &start, &hit, 10.0f);
  EXPECT_EQ(victim->lastAttacker, shooter);
  // Its own splash is recorded but does no damage to the body.
  qWepApplyDamage(&type, victim->GetNode(), &start, &hit, 10.0f);
  EXPECT_EQ(victim->lastAttacker, victim);
  EXPECT_EQ(victim->motionState, CMech::kStand);
  victim->Destroy();
  EXPECT_EQ(qWepApplyDamage(&type, shooter->GetNode(), &start, &hit, 10.0f), 0) << "a dead mech takes nothing";
  qWepRemoveHitCallbacks(victim->GetNode());
}

// A hit by the weapon type that message 773 of the game's message library names is a special
// kill; any other type, or no such message, is not.
TEST_F(DamageTest, TheSpecialWeaponIsTheOneMessage773Names) {
  DamageMech* shooter = Make(ChassisOfSize(1));
  DamageMech* victim = Make(ChassisOfSize(2), 30);
  victim->InstallDamageHook();
  gw_di_hit hit{};
  hit.node = victim->GetNode();
  const qVec3 start{0, 1, 0};
  struct Case {
    bool catalogue;
    const char* weapon;
    int special;
  } cases[] = {{true, "death_ray", 1}, {true, "gun", 0}, {false, "death_ray", 0}};
  for (const Case& c : cases) {
    if (c.catalogue)
      ASSERT_TRUE(korv3test::OpenMessageCatalogue({{773, "death_ray"}}));
    else
      qLocTerm();
    QWepType type{};
    type.name = c.weapon;
    victim->killedBySpecial = 7;
    qWepApplyDamage(&type, shooter->GetNode(), &start, &hit, 1.0f);
    EXPECT_EQ(victim->killedBySpecial, c.special) << c.weapon << " catalogue " << c.catalogue;
  }
  qLocTerm();
  qWepRemoveHitCallbacks(victim->GetNode());
}

TEST_F(DamageTest, HealthOfAnInvincibleMechAndTheBeaconMark) {
  DamageMech* m = Make(ChassisOfSize(1));
  m->invincible = 1;
  EXPECT_EQ(m->GetHealthFraction(), 1.0f);
  m->SetBeaconMark(true);
  EXPECT_EQ(m->beaconTimer, 30.0f);
  m->ecm = 1;
  m->SetBeaconMark(true);
  EXPECT_EQ(m->beaconTimer, 0.0f) << "the jamming equipment hides the mech";
}

// The option turned on or off in the middle of a mission (the options screen over the pause
// screen) reaches the player's mech in play, and only that mech.
TEST_F(DamageTest, TheInvincibleOptionReachesThePlayersMechInPlay) {
  DamageMech* player = Make(ChassisOfSize(1));
  DamageMech* enemy = Make(ChassisOfSize(1), 30);
  SetPlayerMech(player);
  for (const int on : {1, 0}) {
    OptionsSetInvincible(on);
    EXPECT_EQ(player->invincible, on);
    EXPECT_EQ(enemy->invincible, 0);
  }
  SetPlayerMech(nullptr);
}

TEST_F(DamageTest, WrecksFadeByGameKind) {
  // Instant action: fading from 170 s to 180 s, then deleted (the sanitiser watches).
  SetPilotRecord(true, 2);
  DamageMech* wreck = Make(ChassisOfSize(1));
  wreck->alive = 0;
  wreck->AddToDeadList();
  wreck->AddToDeadList();
  ASSERT_EQ(gMechDead.size(), 1u);
  float opacity = 0;
  int set = 0;
  struct Step {
    float time, opacity;
  } steps[] = {{169, 1.0f}, {175, 0.5f}, {179, 0.1f}};
  for (const Step& s : steps) {
    qTimerGameTime = s.time;
    CMech::UpdateDeadList(0.1f);
    gwObject3DGetOpacity(wreck->GetNode(), &opacity);
    gwObject3DGetOpacityIsSet(wreck->GetNode(), &set);
    EXPECT_NEAR(opacity, s.opacity, 1e-4f) << s.time;
    EXPECT_EQ(set, 1);
  }
  // The mission's update of every frame takes the wreck away.
  qTimerGameTime = 181;
  Mission().Update(0.1f);
  EXPECT_TRUE(gMechDead.empty());
  CMech::UpdateDeadList(0.1f);

  // A network game: the player's wreck fades between 6.1 and 7.1 s, then the respawn.
  SetPilotRecord(true, 3);
  qTimerGameTime = 0;
  DamageMech* player = Make(ChassisOfSize(1), 40);
  SetPlayerMech(player);
  player->alive = 0;
  player->AddToDeadList();
  qTimerGameTime = 6.6f;
  CMech::UpdateDeadList(0.1f);
  gwObject3DGetOpacity(player->GetNode(), &opacity);
  EXPECT_NEAR(opacity, 0.5f, 1e-4f);
  EXPECT_EQ(player->respawns, 0);
  qTimerGameTime = 7.2f;
  CMech::UpdateDeadList(0.1f);
  EXPECT_EQ(player->respawns, 1);
  gwObject3DGetOpacityIsSet(player->GetNode(), &set);
  EXPECT_EQ(set, 0);
  EXPECT_TRUE(gMechDead.empty());
  SetPlayerMech(nullptr);
}

TEST_F(DamageTest, DebrisWaitsThenFades) {
  SetPilotRecord(true, 2);
  DamageMech* m = Make(ChassisOfSize(1));
  gw_node* piece = place("debris", 5, 0, 5);
  m->AddDebris(piece);
  ASSERT_EQ(gMechDebris.size(), 1u);
  int set = 1;
  CMech::UpdateDebris(280.0f);
  gwObject3DGetOpacityIsSet(piece, &set);
  EXPECT_EQ(set, 0) << "waits 290 s";
  CMech::UpdateDebris(10.5f);
  gwObject3DGetOpacityIsSet(piece, &set);
  EXPECT_EQ(set, 1);
  CMech::UpdateDebris(5.0f);
  EXPECT_EQ(gMechDebris.size(), 1u);
  CMech::UpdateDebris(5.1f);
  EXPECT_EQ(gMechDebris.size(), 0u) << "gone after fading 10 s";
}

}  // namespace
