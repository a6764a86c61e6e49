// Turrets: made from "aiTurrets.qrd" on the scene's nodes, their turns, idle and node codes,
// the firing cone, bursts, the charge-up effect, alternating firepoints, switching off,
// damage with the kill's credit, and definitions with bad values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "weaponFixture.h"
#include "world/turret.h"
#include "world/turretShared.h"

namespace {

// The player: counts the kills credited to it.
class TurretPlayer : public StandingVehicle<CVehicle> {
 public:
  using StandingVehicle::StandingVehicle;
  void CreditKill(CWorldEntity* victim) override { credited.push_back(victim); }
  std::vector<CWorldEntity*> credited;
};

class Turrets : public WeaponTest {
 protected:
  void SetUp() override {
    WeaponTest::SetUp();
    SetMissionWorld(world);
    ASSERT_EQ(loadSampleWeapons(), 0);
  }
  void TearDown() override {
    for (CTurret* t : made) delete t;
    made.clear();
    SetPlayerMech(nullptr);
    delete player;
    UnloadTurrets();
    SetMissionWorld(nullptr);
    WeaponTest::TearDown();
  }
  // A turret model at z: base, barrel (1 up), two firepoints, "healthy" and an effect node.
  gw_node* model(const char* name, float x = 0, float z = 0) {
    gw_node* n = object(name, x, 0, z);
    object("healthy", 0, 0, 0, n);
    gw_node* base = object("base", 0, 0, 0, n);
    gw_node* barrel = object("barrel", 0, 1, 0, base);
    object("fp1", -0.5f, 0, -2, barrel);
    object("fp2", 0.5f, 0, -2, barrel);
    gw_node* flash = object("flash", 0, 0, -2, barrel);
    Model3D* m = gModModelNew();
    gwNodeSetModel(flash, m);
    gwListFlushUpdates();
    return n;
  }
  // Writes the definition file and makes the turrets; the player 50 ahead of the origin.
  bool create(const std::string& definitions) {
    korv3test::writeFile("aiTurrets.qrd", definitions);
    const int before = qEntCount();
    const bool ok = CreateTurrets("aiTurrets.qrd");
    for (int i = before; i < qEntCount(); ++i)
      if (CWorldEntity* w = qEntAt(i)->AsWorldEntity())
        if (CTurret* t = w->AsTurret()) made.push_back(t);
    return ok;
  }
  void makePlayer(float z = -50) {
    player = new TurretPlayer(object("player", 0, 1, z), 1);
    player->Update();
    SetPlayerMech(player);
    // The turrets see the player.
    for (CTurret* t : made) t->contacts.push_back(new SensorContact(t, player));
  }
  // One game frame of dt for every turret.
  void step(float dt) {
    ++qVidFrameNumber;
    qTimerFrameTime = dt;
    qTimerGameTime += dt;
    for (CTurret* t : made) t->Integrate(dt);
  }
  // Aims straight at the player (no smoothing lag).
  void aimAtPlayer(CTurret* t) { t->aim = {0, 0, -1}; }

  std::vector<CTurret*> made;
  TurretPlayer* player = nullptr;
};

const char* kGun =
    "GENERIC_DESTROY_ANIM \"boom\"\n"
    "TURRET ( \"gun\" ( PARTS ( \"base\" \"barrel\" \"fp1\" \"fp2\" ) WEAPON ( NAME \"AC10\" DETECTION_RANGE 300 ) ) "
    ")\n";

TEST_F(Turrets, EachActsOnItsTurnAndTheCountRestartsEveryMission) {
  model("gun1");
  ASSERT_TRUE(create(kGun));
  ASSERT_EQ(made.size(), 1u);
  makePlayer();
  std::string turns;
  for (int f = 1; f <= 4; ++f) {
    qVidFrameNumber = f;
    turns += made[0]->AcquireTarget(player) ? '1' : '0';
  }
  EXPECT_EQ(turns, "1111") << "a lone turret targets every frame";

  for (CTurret* t : made) delete t;
  made.clear();
  model("gun2", 20);
  ASSERT_TRUE(create(kGun));  // the next mission
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(gTurrets.count, 2);
  EXPECT_EQ(made[0]->turretIndex, 0);
  EXPECT_EQ(made[1]->turretIndex, 1);
  for (CTurret* t : made) t->contacts.push_back(new SensorContact(t, player));
  turns.clear();
  for (int f = 1; f <= 4; ++f) {
    qVidFrameNumber = f;
    for (CTurret* t : made) turns += t->AcquireTarget(player) ? '1' : '0';
    turns += ' ';
  }
  EXPECT_EQ(turns, "01 10 01 10 ");
}

TEST_F(Turrets, IdleTurretsWaitForTheirCodes) {
  model("gun1");
  ASSERT_EQ(load("ANIMATIONS ((\"boom\" root \"gun1\" sequence (\"s\" events ((NOTIFY code 7 time 5)))))"), 0);
  ASSERT_TRUE(create(
      "TURRET ( \"gun\" ( PARTS ( \"barrel\" \"fp1\" ) IS_IDLE 1 DESTROY_ANIM \"boom\" WEAPON ( NAME \"AC10\" ) ) )"));
  ASSERT_EQ(made.size(), 1u);
  CTurret* t = made[0];
  EXPECT_EQ(t->firepointCount, 1);
  EXPECT_EQ(t->yawNode, nullptr);
  EXPECT_FALSE(t->IsAlive());
  EXPECT_EQ(t->IsShutDown(), 1);
  t->OnNodeEvent(nullptr, 50);
  EXPECT_TRUE(t->IsAlive());
  t->OnNodeEvent(nullptr, 51);
  EXPECT_EQ(t->IsShutDown(), 1);
  t->OnNodeEvent(nullptr, 50);
  t->OnNodeEvent(nullptr, 52);
  EXPECT_FALSE(t->IsAlive());
  ASSERT_NE(t->destroyAnimation, nullptr);
  EXPECT_EQ(t->destroyAnimation->state, ANIM_STATE_RUNNING) << "code 52 destroys with the animation";
  // Dead with its health left, it stays dead: no more shots.
  makePlayer();
  aimAtPlayer(t);
  t->nextFireTime = 0;
  for (int f = 0; f < 8; ++f) step(0.5f);
  EXPECT_EQ(t->shots, 0);
}

// The updates that still reach a dead turret do not play its end again once it is over: the
// explosion is heard once, whether the turret died by its health or by code 52.
TEST_F(Turrets, ADeadTurretsDestroyAnimationPlaysOnce) {
  for (const bool byCode : {false, true}) {
    SCOPED_TRACE(byCode ? "code 52" : "health");
    for (CTurret* d : made) delete d;
    made.clear();
    const std::string name = byCode ? "gun2" : "gun1";
    model(name.c_str(), byCode ? 30.0f : 0.0f);
    ASSERT_EQ(load("ANIMATIONS ((\"boom\" root \"gun1\" sequence (\"s\" events ((NOTIFY cond 1 code 7 time 0.2)))))"),
              0);
    ASSERT_TRUE(
        create("GENERIC_DESTROY_ANIM \"boom\"\nTURRET ( \"" + name + "\" ( PARTS ( \"base\" \"barrel\" \"fp1\" ) ) )"));
    ASSERT_EQ(made.size(), 1u);
    CTurret* t = made[0];
    ASSERT_NE(t->destroyAnimation, nullptr);
    if (byCode)
      t->OnNodeEvent(nullptr, 52);
    else
      t->TakeDamage(1.0f);
    ASSERT_FALSE(t->alive);
    ASSERT_EQ(t->destroyAnimation->state, ANIM_STATE_RUNNING);
    for (int f = 0; f < 10; ++f) frame(0.1f);
    ASSERT_EQ(t->destroyAnimation->state, ANIM_STATE_EXECUTED) << "the animation is over";
    for (int f = 0; f < 5; ++f) {
      step(0.1f);
      frame(0.1f);
      EXPECT_NE(t->destroyAnimation->state, ANIM_STATE_RUNNING) << "update " << f;
    }
  }
}

TEST_F(Turrets, TheConeIsStrict) {
  model("gun1");
  ASSERT_TRUE(create(kGun));
  CTurret* t = made[0];
  qTimerFrameTime = 0;  // no smoothing: the aim stays where it is
  const float z = -0.89f, x = std::sqrt(1.0f - z * z);
  ASSERT_EQ(std::sqrt(x * x + z * z), 1.0f);
  struct Case {
    qVec3 aim;
    qVec3 target;
    bool inCone;
  } cases[] = {
      {{x, 0, z}, {0, 1, -50}, false},              // cosine exactly 0.89
      {{0, 0, -1}, {0, 1, -50}, true},              // straight at it
      {{0, 0, -1}, {0, 1, -400}, false},            // beyond the detection range
      {{0.4f, 0, -0.9165151f}, {0, 1, -50}, true},  // cosine 0.9165
  };
  for (const Case& c : cases) {
    t->aim = c.aim;
    EXPECT_TRUE(t->Aim(c.target));
    EXPECT_EQ(t->inCone, c.inCone ? 1 : 0) << c.aim.x << " " << c.target.z;
  }
}

TEST_F(Turrets, BurstsFireAtTheRateThenPause) {
  model("gun1");
  ASSERT_TRUE(
      create("GENERIC_DESTROY_ANIM \"boom\"\n"
             "TURRET ( \"gun\" ( PARTS ( \"base\" \"barrel\" \"fp1\" \"fp2\" ) "
             "WEAPON ( NAME \"AC10\" DETECTION_RANGE 300 FIRE_LIMITS ( 2 3 ) FIRE_RATE 0.5 ) ) )"));
  makePlayer();
  CTurret* t = made[0];
  aimAtPlayer(t);
  t->nextFireTime = 0;
  qTimerGameTime = -0.25f;
  std::string times;
  std::vector<int> firepoints;
  for (int f = 0; f < 26; ++f) {
    const int before = t->shots;
    step(0.25f);
    if (t->shots != before) {
      times += std::to_string(qTimerGameTime).substr(0, 4) + " ";
      firepoints.push_back(t->currentFirepoint);
    }
  }
  EXPECT_EQ(times, "0.00 0.50 1.00 1.50 2.00 5.00 5.50 6.00 ");
  EXPECT_EQ(firepoints, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0})) << "two firepoints alternate from the second";
}

TEST_F(Turrets, TheChargeUpEffectShowsBeforeEveryShot) {
  model("gun1");
  ASSERT_TRUE(
      create("GENERIC_DESTROY_ANIM \"boom\"\n"
             "TURRET ( \"gun\" ( PARTS ( \"base\" \"barrel\" \"fp1\" ) EFFECT ( \"flash\" 1.5 ) "
             "WEAPON ( NAME \"AC10\" DETECTION_RANGE 300 ) ) )"));
  makePlayer();
  CTurret* t = made[0];
  ASSERT_NE(t->effect, nullptr);
  EXPECT_FALSE(t->effect->flags & GW_NODE_ACTIVE);
  aimAtPlayer(t);
  t->nextFireTime = 0;
  qTimerGameTime = -0.5f;
  std::string log;
  for (int f = 0; f < 10; ++f) {
    const int before = t->shots;
    step(0.5f);
    log += t->shots != before ? 'F' : (t->effect->flags & GW_NODE_ACTIVE) ? 'e' : '.';
  }
  // Shown at 0 (shot at 1.5), the interval of 1.0 passes, shown at 2.5 (shot at 4.0).
  EXPECT_EQ(log, "eeeF.eeeF.");
}

TEST_F(Turrets, SwitchingOffAndDamageKill) {
  model("gun1");
  gw_node* power = object("power");
  gw_node* inner = object("switch", 0, 0, 0, power);
  ASSERT_TRUE(
      create("GENERIC_DESTROY_ANIM \"boom\"\n"
             "TURRET ( \"gun\" ( PARTS ( \"base\" \"barrel\" \"fp1\" ) DEACTIVATE ( \"power\" \"switch\" ) HEALTH 2.0 "
             "WEAPON ( NAME \"AC10\" ) ) )"));
  makePlayer();
  CTurret* t = made[0];
  EXPECT_EQ(t->deactivate, inner);
  EXPECT_FLOAT_EQ(t->damageScale, 0.5f);
  t->lastAttacker = player;
  t->TakeDamage(1.0f);
  EXPECT_TRUE(t->alive);
  EXPECT_FLOAT_EQ(t->health, 0.5f);
  t->lastAttacker = player;
  t->TakeDamage(1.0f);
  EXPECT_FALSE(t->alive);
  ASSERT_EQ(player->credited.size(), 1u);
  EXPECT_EQ(player->credited[0], t);
  EXPECT_EQ(t->lastAttacker, nullptr);

  for (CTurret* d : made) delete d;
  made.clear();
  model("gun2", 30);
  ASSERT_TRUE(create(
      "TURRET ( \"gun2\" ( PARTS ( \"base\" \"barrel\" \"fp1\" ) DEACTIVATE \"power\" WEAPON ( NAME \"AC10\" ) ) )"));
  t = made[0];
  step(0.1f);
  EXPECT_TRUE(t->alive);
  gwNodeSetActive(power, 0);
  step(0.1f);
  EXPECT_FALSE(t->alive) << "switched off without the animation";
}

TEST_F(Turrets, WeaponHitsDamageItAndTheShooterIsCredited) {
  gw_node* n = model("gun1");
  ASSERT_EQ(load("ANIMATIONS ((\"boom\" root \"gun1\" sequence (\"s\" events ((NOTIFY code 7 time 5)))))"), 0);
  ASSERT_TRUE(
      create("GENERIC_DESTROY_ANIM \"boom\"\n"
             "TURRET ( \"gun\" ( PARTS ( \"base\" \"barrel\" \"fp1\" ) HEALTH 2.0 ) )"));
  makePlayer();
  CTurret* t = made[0];
  gw_di_hit hit{};
  hit.node = gwNodeFindByName(n, "barrel");
  const qVec3 from{0, 1, -50};
  qWepApplyDamage(qWepFindType("AC10"), player->GetNode(), &from, &hit, 1.0f);
  EXPECT_TRUE(t->alive);
  EXPECT_FLOAT_EQ(qWepGetHealthFraction(), 0.5f);
  qWepApplyDamage(qWepFindType("AC10"), player->GetNode(), &from, &hit, 1.0f);
  EXPECT_FALSE(t->alive);
  EXPECT_EQ(qWepGetKilled(), 1);
  ASSERT_EQ(player->credited.size(), 1u);
  EXPECT_EQ(player->credited[0], t);
  EXPECT_EQ(t->destroyAnimation->state, ANIM_STATE_RUNNING);
  EXPECT_FALSE(qWepHasOwnHitRecord(n)) << "a dead turret takes no more damage";
}

TEST_F(Turrets, ShellsAreLiftedBeamsStopOutOfTheConeAndArcsHoldTheGun) {
  model("gun1");
  model("beam1", 0, -100);
  model("arc1", 0, -200);
  ASSERT_TRUE(
      create("TURRET ( \"gun\" ( PARTS ( \"base\" \"barrel\" \"fp1\" ) WEAPON ( NAME \"AC10\" DETECTION_RANGE 300 ) )\n"
             "\"beam\" ( PARTS ( \"base\" \"barrel\" \"fp1\" ) WEAPON ( NAME \"Laser_Medium\" FIRE_LIMITS ( 1 2 ) ) )\n"
             "\"arc\" ( PARTS ( \"base\" \"barrel\" \"fp1\" ) LIMITS ( -10 10 ) ) )"));
  ASSERT_EQ(made.size(), 3u);
  CTurret* gun = made[0];
  CTurret* beam = made[1];
  CTurret* arc = made[2];
  makePlayer(-50);

  // A shell with gravity leaves upward of the straight line, its direction of unit length.
  gun->aim = {0, 0, -1};
  gun->nextFireTime = 0;
  for (int f = 0; f < 3 && gun->shots == 0; ++f) step(0.1f);
  ASSERT_EQ(gun->shots, 1);
  const qVec3 d = gun->fireDirection;
  EXPECT_GT(d.y, 0.0f);
  EXPECT_NEAR(d.x * d.x + d.y * d.y + d.z * d.z, 1.0f, 1e-5f);

  // The beam: the detection range is the weapon's (270), its burst length the fire interval.
  ASSERT_NE(beam->beam, nullptr);
  EXPECT_EQ(beam->detectionRange, 270.0f);
  EXPECT_EQ(beam->fireInterval, 1.0f);
  beam->aim = {0, 0, 1};  // the player lies behind it (+z)
  beam->nextFireTime = 0;
  for (int f = 0; f < 6 && !beam->beamFiring; ++f) step(0.1f);
  EXPECT_EQ(beam->beamFiring, 1);
  // The player leaves the range: out of the cone, the beam stops.
  const qVec3 far{0, 1, 400};
  player->SetPosition(&far);
  for (int f = 0; f < 6 && beam->beamFiring; ++f) step(0.1f);
  EXPECT_EQ(beam->beamFiring, 0);

  // A target outside the arc's 20 degrees: refused, the aim kept.
  arc->aim = {0, 0, -1};
  qTimerFrameTime = 0.5f;
  EXPECT_FALSE(arc->Aim({300, 1, -200}));
  EXPECT_EQ(arc->aim.x, 0.0f);
  EXPECT_EQ(arc->inCone, 0);
  EXPECT_TRUE(arc->Aim({0, 1, -400}));
}

TEST_F(Turrets, BadDefinitionsAreReportedAndDefaultsKept) {
  struct Case {
    const char* block;
    const char* report;
  } cases[] = {
      {"PARTS ( \"barrel\" )", "aiTurrets.qrd: gun: gun1: PARTS: wants 2 to 4 node names"},
      {"PARTS \"barrel\"", "PARTS: wants 2 to 4 node names"},
      {"HEALTH 0", "HEALTH: must be a finite number above 0; 1.0 kept"},
      {"HEALTH -3", "HEALTH: must be a finite number above 0"},
      {"LIMITS ( 10 )", "LIMITS: wants two numbers"},
      {"WEAPON \"AC10\"", "WEAPON: wants a sub-list"},
      {"WEAPON ( FIRE_RATE -1 )", "gun1: WEAPON: FIRE_RATE: must be a finite number not below 0"},
      {"WEAPON ( FIRE_RATE 1e39 )", "WEAPON: FIRE_RATE: must be a finite number not below 0"},
      {"WEAPON ( FIRE_LIMITS ( 1 ) )", "WEAPON: FIRE_LIMITS: wants two finite times"},
      {"WEAPON ( DETECTION_RANGE \"far\" )", "WEAPON: DETECTION_RANGE: not a number"},
      {"AMS_RANGE -5", "AMS_RANGE: must be a finite number not below 0"},
      {"EFFECT ( \"flash\" -1 )", "EFFECT: wants a node name and a time not below 0"},
      {"NAME 3", "NAME: wants a name"},
  };
  model("gun1");
  for (const Case& c : cases) {
    qErrClearRecords();
    ASSERT_TRUE(create(std::string("TURRET ( \"gun\" ( ") + c.block + " ) )"));
    ASSERT_FALSE(made.empty());
    CTurret* t = made.back();
    EXPECT_EQ(qErrCount(c.report), 1) << c.block;
    EXPECT_EQ(t->damageScale, 1.0f) << c.block;
    EXPECT_EQ(t->fireInterval, 1.0f) << c.block;
    EXPECT_EQ(t->detectionRange, 200.0f) << c.block;
    EXPECT_EQ(t->antiMissile, 0) << c.block;
    for (CTurret* d : made) delete d;
    made.clear();
  }
  qErrClearRecords();
  EXPECT_FALSE(CreateTurrets("missing.qrd"));
  EXPECT_EQ(qErrCount("Failed to read missing.qrd"), 1);
}

// A turret's display name is its kind, NAME's message; without NAME it has none (never its
// node's name, which a player never reads).
TEST_F(Turrets, ATurretIsNamedByItsKind) {
  ASSERT_EQ(qLocInit((std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg").c_str()), 1);
  model("gun1");
  model("post1", 20);
  ASSERT_TRUE(create("TURRET ( \"gun\" ( NAME \"MSG_NAME_GUN_TURRET\" ) \"post\" ( HEALTH 2 ) )"));
  qLocTerm();
  ASSERT_EQ(made.size(), 2u);
  ASSERT_NE(made[0]->GetDisplayName(), nullptr);
  EXPECT_STREQ(made[0]->GetDisplayName(), "Gun Turret");
  EXPECT_STREQ(ShownName(made[0]), "Gun Turret");
  EXPECT_EQ(made[1]->GetDisplayName(), nullptr);
}

// Whole numbers past an int's range are held at its ends, not converted (the conversion of
// such a float is undefined).
TEST_F(Turrets, HugeWholeNumbersAreHeldToAnIntsRange) {
  model("gun1");
  ASSERT_TRUE(create("TURRET ( \"gun\" ( BBOX 1e12 WEAPON ( AMMO 9e9 ) ) )"));
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(made.back()->ammunition, INT32_MAX);
}

TEST_F(Turrets, WithoutItsHealthyPartsATurretDoesNothing) {
  model("gun1");
  ASSERT_TRUE(create("TURRET ( \"gun\" ( WEAPON ( NAME \"AC10\" DETECTION_RANGE 300 ) ) )"));
  makePlayer();
  CTurret* t = made[0];
  EXPECT_FALSE(t->IsAlive());
  t->nextFireTime = 0;
  for (int f = 0; f < 10; ++f) step(0.5f);
  EXPECT_EQ(t->shots, 0);
  EXPECT_TRUE(t->GetNode()->flags & GW_NODE_ACTIVE);
}

TEST_F(Turrets, AntiMissileTurretsShootAtTheSideTheyAreHostileTo) {
  model("gun1");
  ASSERT_TRUE(create("TURRET ( \"gun\" ( PARTS ( \"base\" \"barrel\" \"fp1\" ) AMS_RANGE 80 ) )"));
  makePlayer();
  CTurret* t = made[0];
  ASSERT_EQ(t->antiMissile, 1);
  EXPECT_EQ(t->antiMissileRecord->range, 80.0f);
  // Default turret team against the player's team: hostile, the player's missiles (side 1).
  EXPECT_NE(player->teamMask & t->enemies, 0u);
  EXPECT_EQ(TurretMissileSide(true), 1);
  // Re-teamed onto the player's side: the other side's missiles.
  t->SetTeamCode(1);
  EXPECT_EQ(player->teamMask & t->enemies, 0u);
  EXPECT_EQ(TurretMissileSide(false), 0);
  // Nothing flying: nothing to shoot.
  EXPECT_FALSE(t->AcquireTarget(player));
}

}  // namespace
