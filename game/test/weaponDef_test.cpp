// Game weapon definitions: the keys they read, the reports on bad keys, the refire gate, the
// ammunition cap, the salvo, burst and air-strike hooks, the missile list and the anti-missile
// finder.
#include <cmath>

#include "../../engine/qWeapon/qWepLocal.h"
#include "weaponFixture.h"
#include "world/worldEvents.h"

namespace {

using WeaponDefTest = WeaponTest;

// Three types in one text split the work: LRM20 sets nearly every key, while Flamer and
// Laser_Medium leave most out and so pin the values a definition has without them. A load first
// unloads the types before it, so definitions are looked up again by name after each one.
TEST_F(WeaponDefTest, DefinitionsTakeTheGameKeysOfTheirBlock) {
  ASSERT_EQ(loadGameTypes("LRM20 (SALVO (count 4 radius 10 delay 0.5) MASS (clan (5 4) sphere (10 5.7) ammo 6)"
                          "        HEAT (6 2) ZAPS_HUD (1 2.5) SHOW_ON_RADAR 1 RECOIL 0.5 IMPACT_FORCE 3 RANGE 630)"
                          "Flamer (HEAT 3 ISNARC 1 U_FIRE_TIME 2)"
                          "Laser_Medium (BEAM () FIRE_RATE 0.25 U_RECHARGE_TIME 2)"),
            0);
  const CWeaponDef* lrm = CWeaponDef::ForName("LRM20");
  ASSERT_NE(lrm, nullptr);
  EXPECT_EQ(lrm->weaponId, 20);
  EXPECT_EQ(lrm->salvoCount, 4);
  // No truecount is given, so it follows count; the two differ only when a block sets both.
  EXPECT_EQ(lrm->salvoTrueCount, 4);
  EXPECT_FLOAT_EQ(lrm->salvoDelta, 0.1f);
  // Kept squared, so that a distance between two impacts can be compared without a square root.
  EXPECT_FLOAT_EQ(lrm->salvoRadiusSquared, 100.0f);
  // The ammo number counts salvos, not missiles: 6 salvos of 4 make 24 rounds a ton, and the next
  // line expects the inverse, 1/24.
  EXPECT_EQ(lrm->roundsPerTon, 24);
  EXPECT_FLOAT_EQ(lrm->tonsPerRound, 1.0f / 24);
  EXPECT_EQ(lrm->clanAllowed, 1);
  EXPECT_EQ(lrm->sphereSlots, 5);  // truncated
  EXPECT_FLOAT_EQ(lrm->heat[0], 6);
  EXPECT_FLOAT_EQ(lrm->heat[1], 2);
  EXPECT_FLOAT_EQ(lrm->hudZap[1], 2.5f);
  EXPECT_EQ(lrm->shownOnRadar, 1);
  EXPECT_FLOAT_EQ(lrm->recoil, 0.5f);
  EXPECT_FLOAT_EQ(lrm->impactForce, 3);
  // Half the RANGE, then squared: 630 / 2 = 315, and 315 x 315 = 99225.
  EXPECT_FLOAT_EQ(lrm->halfRangeSquared, 315.0f * 315.0f);
  EXPECT_EQ(qWepFindType("LRM20")->impactHook, &CWeaponDef::SalvoImpact);

  const CWeaponDef* flamer = CWeaponDef::ForName("Flamer");
  ASSERT_NE(flamer, nullptr);
  // Each sum covers both tech bases in one check; it relies on neither side being negative, since
  // opposite values would cancel out.
  EXPECT_EQ(flamer->clanAllowed + flamer->sphereAllowed, 0);  // no MASS: neither tech base
  EXPECT_FLOAT_EQ(flamer->clanTonnage + flamer->sphereTonnage, 0);
  EXPECT_EQ(flamer->clanSlots + flamer->sphereSlots, 0);
  EXPECT_EQ(flamer->salvoCount, 0);
  EXPECT_EQ(flamer->narc, 1);
  EXPECT_FLOAT_EQ(flamer->heat[0], 3);
  EXPECT_FLOAT_EQ(flamer->fireTime, 2);

  const CWeaponDef* laser = CWeaponDef::ForName("Laser_Medium");
  ASSERT_NE(laser, nullptr);
  // The block has no U_FIRE_TIME, so 0.5 is what this beam gets without the key; Flamer above sets
  // its own 2.
  EXPECT_FLOAT_EQ(laser->fireTime, 0.5f);
  // FIRE_RATE 0.25 is a shot every 4 s, so the rate comes to 4 x 0.5 / 2 = 1.
  EXPECT_FLOAT_EQ(laser->rechargeRate, 4.0f * 0.5f / 2.0f);  // interval x fire time / recharge
}

// A bad value must not fail the load: it still returns 0, the type still gets a definition, and
// the fault shows only in the error records.
TEST_F(WeaponDefTest, DegenerateKeysAreReportedWithTheTypeAndNeverDivideByZero) {
  struct Case {
    const char* block;
    const char* message;
  };
  // The message is just a piece of the expected report. Each block must start with the type name
  // and a space, because the loop cuts the name out at the first space.
  const Case cases[] = {
      {"SRM2 (SALVO (count 0) MASS (ammo 50))", "SALVO count 0"},
      {"SRM4 (MASS (ammo 0))", "MASS ammo 0"},
      {"SRM6 (ZAPS_HUD ())", "ZAPS_HUD"},
      {"Laser_Small (BEAM () U_RECHARGE_TIME 0)", "U_RECHARGE_TIME"},
      {"Laser_Large (BEAM ())", "never recharges"},
      {"AC10 (ARMOUR_SOUND ())", "ARMOUR_SOUND names no sound"},
      {"LRM20 (SALVO (count 4 radius 10 delay 0.5) ARMOUR_SOUND \"snd_hit_armour\")", "ARMOUR_SOUND ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    // Without this the reports of earlier blocks would add to the exact count checked below.
    qErrClearRecords();
    ASSERT_EQ(loadGameTypes(c.block), 0);
    const std::string name = std::string(c.block).substr(0, std::string(c.block).find(' '));
    // At least one, since a block may draw further reports about the same type; the message itself
    // must come exactly once.
    EXPECT_GE(qErrCount((std::string("weapon ") + name).c_str()), 1);
    EXPECT_EQ(qErrCount(c.message), 1);
    const CWeaponDef* def = CWeaponDef::ForName(name.c_str());
    ASSERT_NE(def, nullptr);
    // A zero ammo or recharge time used as a divisor would give infinity or NaN here, which later
    // sums would carry on without any error.
    EXPECT_TRUE(std::isfinite(def->tonsPerRound));
    EXPECT_TRUE(std::isfinite(def->rechargeRate));
  }
  // The loop's later loads replaced SRM2, so its block is loaded again. The count of 0 is held to
  // 1, which gives 50 x 1 = 50 rounds per ton instead of 0.
  ASSERT_EQ(loadGameTypes(cases[0].block), 0);
  const CWeaponDef* srm2 = CWeaponDef::ForName("SRM2");
  ASSERT_NE(srm2, nullptr);
  EXPECT_EQ(srm2->salvoCount, 1);
  EXPECT_EQ(srm2->roundsPerTon, 50);
}

// Slot counts and rounds per ton that the lab adds up in int are held to what a mech can take.
TEST_F(WeaponDefTest, CountsBeyondWhatAMechTakesAreReportedAndHeld) {
  struct Case {
    const char* block;
    int clanSlots, sphereSlots, roundsPerTon, reports;
  };
  // Slots are held to 0..78. A fraction is cut off without a report, so 78.9 passes as 78 and -0.5
  // as 0, while 79 and -1 are reported. Values such as 3e9 or 1e38 do not fit an int, so they have
  // to be limited before the conversion. Rounds are ammo times truecount: 2 x 1073741824 is one
  // more than INT32_MAX and is held, 2 x 1073741823 = 2147483646 just fits.
  const Case cases[] = {
      {"SRM2 (MASS (clan (1 3e9) sphere (1 -3e9)))", 78, 0, 0, 2},
      {"SRM4 (MASS (clan (1 79) sphere (1 -1)))", 78, 0, 0, 2},
      {"SRM6 (MASS (clan (1 78.9) sphere (1 -0.5)))", 78, 0, 0, 0},
      {"LRM5 (MASS (clan (1 1e38 2) sphere (1 2147483648)))", 78, 78, 0, 2},
      {"LRM10 (SALVO (count 3) MASS (ammo 2147483647))", 0, 0, INT32_MAX, 1},
      {"LRM15 (SALVO (count 2 truecount 1073741824) MASS (ammo 2))", 0, 0, INT32_MAX, 1},
      {"LRM20 (SALVO (count 2 truecount 1073741823) MASS (ammo 2))", 0, 0, 2147483646, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    qErrClearRecords();
    ASSERT_EQ(loadGameTypes(c.block), 0);
    const std::string name = std::string(c.block).substr(0, std::string(c.block).find(' '));
    const CWeaponDef* def = CWeaponDef::ForName(name.c_str());
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->clanSlots, c.clanSlots);
    EXPECT_EQ(def->sphereSlots, c.sphereSlots);
    EXPECT_EQ(def->roundsPerTon, c.roundsPerTon);
    // The exact count also proves that the rows with 0 reports load in silence.
    EXPECT_EQ(qErrCount((std::string("weapon ") + name).c_str()), c.reports);
  }
}

// Cluster may burst into Pellet because Pellet has no burst of its own. Again names a type that
// bursts, and Self names itself; either would let one burst set off another.
TEST_F(WeaponDefTest, BurstsExtendTheRangeAndRefuseThemselvesAndChains) {
  ASSERT_EQ(loadGameTypes("Pellet (RANGE 60 VELOCITY 400)"
                          "Cluster (RANGE 480 BURST (wep \"Pellet\" count 10 radius 8))"
                          "Again (RANGE 100 BURST (wep \"Cluster\" count 2))"
                          "Self (RANGE 100 BURST (wep \"Self\" count 2))"),
            0);
  const QWepType* cluster = qWepFindType("Cluster");
  const CWeaponDef* def = CWeaponDef::Of(cluster);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->burstType, qWepFindType("Pellet"));
  // The sub-shots carry on from where the shell bursts, so their range is added to its own: 480 +
  // 60 = 540.
  EXPECT_FLOAT_EQ(def->range, 540);
  EXPECT_FLOAT_EQ(def->rangeSquared, 540.0f * 540.0f);
  EXPECT_TRUE(cluster->flags & QWEP_DETONATE_AT_RANGE);
  EXPECT_EQ(cluster->impactHook, &CWeaponDef::BurstImpact);
  // A refused burst leaves an ordinary weapon: no sub-type, no hook, and the range stays 100 with
  // nothing added.
  for (const char* refused : {"Again", "Self"}) {
    SCOPED_TRACE(refused);
    const QWepType* t = qWepFindType(refused);
    EXPECT_EQ(CWeaponDef::Of(t)->burstType, nullptr);
    EXPECT_EQ(t->impactHook, nullptr);
    EXPECT_FLOAT_EQ(CWeaponDef::Of(t)->range, 100);
  }
  EXPECT_EQ(qErrCount("BURST refused"), 2);
}

// Each impact fires the whole burst in one frame, so a count from the file is held to what a
// frame can carry.
TEST_F(WeaponDefTest, BurstCountsAreHeldToWhatOneImpactCanFire) {
  struct Case {
    // Kept as text so that a number too large for 32 bits reaches the reader exactly as a file
    // would hold it.
    const char* count;
    int held, reports;
  };
  // Both ends of 0..256 are accepted without a report; one step past the upper end, or anything
  // below zero, is moved to the nearest end and reported once.
  const Case cases[] = {
      {"10", 10, 0},
      {"0", 0, 0},
      {"256", 256, 0},
      {"257", 256, 1},
      {"-3", 0, 1},
      {"2147483647", 256, 1},
      {"10000000000003", 256, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    qErrClearRecords();
    ASSERT_EQ(loadGameTypes(
                  (std::string("Pellet (RANGE 60) Cluster (RANGE 480 BURST (wep \"Pellet\" count ") + c.count + "))")
                      .c_str()),
              0);
    const CWeaponDef* def = CWeaponDef::ForName("Cluster");
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->burstCount, c.held);
    EXPECT_EQ(qErrCount("BURST count"), c.reports);
  }
}

TEST_F(WeaponDefTest, TheLongRangeMissilesWaitForTheirRefireGap) {
  struct Case {
    const char* type;
    float velocity;
    float gap;
  };
  // The velocity counts within 100..5000.
  const Case cases[] = {
      {"LRM20", 70, 4.9f}, {"LRM20", 50, 4.9f}, {"LRM5", 1000, 0.49f}, {"LRM10", 9000, 0.098f}, {"SRM6", 70, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " at " + std::to_string(c.velocity));
    ASSERT_EQ(loadGameTypes(std::string(c.type) + " (RANGE 700 VELOCITY " + std::to_string(c.velocity) + ")"), 0);
    EXPECT_NEAR(CWeaponDef::ForName(c.type)->refireGap, c.gap, 1e-4f);
  }
  // The last case left only SRM6 loaded, so LRM20 has to be loaded again before its gate is tried.
  ASSERT_EQ(loadGameTypes("LRM20 (RANGE 700 VELOCITY 70)"), 0);
  CWeaponDef* def = CWeaponDef::ForName("LRM20");
  qTimerGameTime = 10;
  EXPECT_TRUE(def->CanFireNow());
  // Armed at 10 with a gap of 4.9 s, the gate opens at 14.9: shut now, open at 14.95.
  def->ArmRefire();
  EXPECT_FALSE(def->CanFireNow());
  qTimerGameTime = 14.95f;
  EXPECT_TRUE(def->CanFireNow());
  // Far beyond the current time, so only the mission reset can bring the gate back to 0.
  def->SetNextFireTime(100);
  WorldEventsMissionLoaded();  // a new mission clears every gate
  EXPECT_FLOAT_EQ(def->nextFireTime, 0);
}

TEST_F(WeaponDefTest, MaxAmmoCapsARequestByTheRoundsPerTon) {
  ASSERT_EQ(loadGameTypes("AC10 (MASS (ammo 10))"), 0);
  struct Case {
    int id;
    int requested;
    int rounds;
  };
  // AC10 has 10 rounds per ton, so 200 is cut to 10 and 4 passes unchanged. An id without a
  // definition does not return the request: 200, 30 and 5 become 100, 20 and 1, and the invalid id
  // -1 takes the same way instead of indexing a table.
  const Case cases[] = {
      {0, 200, 100},  {0, 30, 20}, {0, 5, 1},  // AC2 has no engine type
      {2, 200, 10},   {2, 4, 4},               // AC10
      {-1, 200, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " asks " + std::to_string(c.requested));
    EXPECT_EQ(CWeaponDef::MaxAmmo(c.id, c.requested), c.rounds);
  }
}

TEST_F(WeaponDefTest, OneSalvoShowsOneImpactPerAreaAndDelay) {
  ASSERT_EQ(loadGameTypes("LRM20 (SALVO (count 4 radius 10 delay 0.5))"), 0);
  QWepType* t = qWepFindType("LRM20");
  gw_di_hit a{}, b{}, far{};
  a.point = {0, 0, 0};
  b.point = {3, 0, 4};  // 5 away
  far.point = {20, 0, 0};
  qTimerGameTime = 1;
  // A return of 0 lets the impact show and records its point; 7 suppresses it. The second point is
  // 5 from the first, inside the radius of 10; the third is 20 away and counts as a new area.
  EXPECT_EQ(CWeaponDef::SalvoImpact(t, nullptr, &a), 0);
  EXPECT_EQ(CWeaponDef::SalvoImpact(t, nullptr, &b), 7);
  EXPECT_EQ(CWeaponDef::SalvoImpact(t, nullptr, &far), 0);
  qTimerGameTime = 1.6f;  // both recorded impacts expired
  EXPECT_EQ(CWeaponDef::SalvoImpact(t, nullptr, &b), 0);
  // Expired entries are dropped when a new impact comes in, so the list holds just the one added
  // at 1.6 and does not grow over a mission.
  EXPECT_EQ(CWeaponDef::Of(t)->salvoImpacts.size(), 1u);
}

// A type with an ARMOUR_SOUND hooks its impacts: what the shot struck decides the sound. Armour
// is whatever takes weapon damage (its node, or a node below it, carries a damage callback);
// the ground, a node that only takes collisions and a shot that can be shot down are not.
TEST_F(WeaponDefTest, AnArmourSoundHooksTheImpactsAndArmourIsWhatTakesWeaponDamage) {
  ASSERT_EQ(loadGameTypes("AC10 (ARMOUR_SOUND \"snd_hit_armour\" IMPACT (SOUND (\"snd_hit_ground\")))"), 0);
  QWepType* t = qWepFindType("AC10");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->impactHook, &CWeaponDef::ArmourImpact);
  // An IMPACT block with two sounds is not enough to install the hook; only the ARMOUR_SOUND key
  // does that.
  ASSERT_EQ(loadGameTypes("AC10 (IMPACT (SOUND (\"snd_hit_armour\" \"snd_hit_ground\")))"), 0);
  EXPECT_EQ(qWepFindType("AC10")->impactHook, nullptr) << "no ARMOUR_SOUND, no hook";

  gw_node* mech = gwObject3DNew();
  gw_node* arm = gwObject3DNew();
  gw_node* wall = gwObject3DNew();
  gw_node* missile = gwObject3DNew();
  gw_node* ground = gwObject3DNew();
  gwNodeAddChild(mech, arm);
  const QWepDamageFn damage = [](void*, const QWepType*, const gw_di_hit*, float) { return 0; };
  const QWepCollideFn collide = [](void*, const gw_di_hit*, float amount) { return amount; };
  // Only the mech's root gets the damage callback. The arm has none of its own, so a hit on it
  // counts as armour only if the search climbs to its parent.
  ASSERT_EQ(qWepSetDestroyCallback(nullptr, mech, 1, damage), 1);
  ASSERT_EQ(qWepSetCollideCallback(nullptr, wall, collide), 1);
  // A marker that is never called: it only has to be non-null for the node to count as a shot that
  // can be shot down.
  missile->hit_callbacks = reinterpret_cast<void*>(1);
  const struct Case {
    const char* what;
    gw_node* node;
    bool armour;
  } cases[] = {
      {"the mech", mech, true},      {"the mech's arm", arm, true}, {"a wall that only takes collisions", wall, false},
      {"a missile", missile, false}, {"the ground", ground, false}, {"nothing", nullptr, false},
  };
  for (const Case& c : cases) {
    gw_di_hit hit{};
    hit.node = c.node;
    EXPECT_EQ(CWeaponDef::StruckArmour(&hit), c.armour) << c.what;
  }
  EXPECT_FALSE(CWeaponDef::StruckArmour(nullptr));
  // The marker points at nothing real, so it is taken off before the node is freed; the callbacks
  // and the child link are undone first for the same reason of leaving no node tied to another.
  missile->hit_callbacks = nullptr;
  qWepRemoveHitCallbacks(mech);
  qWepRemoveHitCallbacks(wall);
  gwNodeRemoveChild(mech, arm);
  for (gw_node* n : {arm, mech, wall, missile, ground}) gwNodeFree(n);
}

TEST_F(WeaponDefTest, ABurstFiresItsSubShotsAndADesignatorCallsFourLockedShells) {
  ASSERT_EQ(loadGameTypes("Pellet (RANGE 60 VELOCITY 400 FIRE_RATE 1)"
                          "Cluster (RANGE 480 VELOCITY 400 FIRE_RATE 1 BURST (wep \"Pellet\" count 6 radius 8))"
                          "Shell (RANGE 2000 VELOCITY 300 FIRE_RATE 10 LOCK_ON 0)"
                          "TAG (BEAM (TIMED_DAMAGE 0) RANGE 450 IMPACT (DESIGNATE (40 80 0 1 0.2 0.2 3))"
                          "     U_DESIGNATE_AIRSTRIKE \"Shell\" U_RECHARGE_TIME 5)"),
            0);
  const qVec3 from{0, 10, 0}, ahead{0, 0, -1};
  QWepType* cluster = qWepFindType("Cluster");
  QWepProjectile* shell = qWepFireProjectile(cluster, nullptr, nullptr, &from, &ahead, nullptr, 0, nullptr);
  ASSERT_NE(shell, nullptr);
  gw_di_hit hit{};
  hit.point = {0, 10, -480};
  int32_t before[4], after[4];
  // The counters run on across shots, so each check takes the difference between a reading before
  // and one after the hook.
  qWepGetStats(before);
  EXPECT_EQ(CWeaponDef::BurstImpact(cluster, shell, &hit), 0);
  qWepGetStats(after);
  EXPECT_EQ(after[2] - before[2], 6);
  for (QWepProjectile* s = qWepFindType("Pellet")->active; s; s = s->next) {
    const qVec3 d = qWepShotDirection(s);
    // Even a full 8 sideways against 400 forward leaves a z of about -0.9998, so the limit of
    // -0.99 has ample room.
    EXPECT_LT(d.z, -0.99f);  // spread by at most 8 around a speed of 400
  }

  QWepType* tag = qWepFindType("TAG");
  ASSERT_EQ(tag->impactHook, &CWeaponDef::AirStrikeImpact);
  hit.point = {100, 0, -200};
  qWepGetStats(before);
  EXPECT_EQ(CWeaponDef::AirStrikeImpact(tag, shell, &hit), 0);
  qWepGetStats(after);
  EXPECT_EQ(after[2] - before[2], 4);
  int shells = 0;
  for (QWepProjectile* s = qWepFindType("Shell")->active; s; s = s->next) {
    ++shells;
    EXPECT_NE(s->lockPoint, nullptr);  // locked on the designated point
    // The shells start 400 above and 1500 behind the point at z -200, so near y 400 and z 1300;
    // the looser limits leave room for their scatter.
    EXPECT_GT(s->position.y, 350.0f);  // from 400 above, 1500 back
    EXPECT_GT(s->position.z, 1200.0f);
  }
  EXPECT_EQ(shells, 4);
  // The lock was cleared after the four: the next homing shot flies without one.
  QWepProjectile* plain =
      qWepFireProjectile(qWepFindType("Shell"), nullptr, nullptr, &from, &ahead, nullptr, 0, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->lockPoint, nullptr);
}

TEST_F(WeaponDefTest, TheAntiMissileFinderShootsTheNearestListedMissileOfTheSide) {
  // A velocity of 1 keeps the missiles almost where they were fired: a frame of 0.01 s moves them
  // 0.01, so the distances below still hold.
  ASSERT_EQ(loadGameTypes("Missile (RANGE 2000 VELOCITY 1 FIRE_RATE 10 SHOW_ON_RADAR 1 FLYOUT_HEALTH 1)"), 0);
  ASSERT_TRUE(CMissileList::Create(world));
  QWepType* t = qWepFindType("Missile");
  const qVec3 ahead{0, 0, -1};
  const qVec3 near0{10, 0, 0}, far0{50, 0, 0}, near1{5, 0, 0};
  // The last argument is the side: the missiles at 10 and 50 belong to side 0, the one at 5 to
  // side 1.
  QWepProjectile* a = CWeaponDef::FireShot(t, nullptr, nullptr, &near0, &ahead, nullptr, 0, nullptr, 0);
  CWeaponDef::FireShot(t, nullptr, nullptr, &far0, &ahead, nullptr, 0, nullptr, 0);
  QWepProjectile* c = CWeaponDef::FireShot(t, nullptr, nullptr, &near1, &ahead, nullptr, 0, nullptr, 1);
  qTimerFrameTime = 0.01f;
  gwListRunActionCallbacks();
  ASSERT_EQ(CMissileList::Entries().size(), 3u);
  gwListRunActionCallbacks();  // emptied before the tick fills it again
  ASSERT_EQ(CMissileList::Entries().size(), 3u);

  CAntiMissile ams(30, 1.0f, 2);
  const qVec3 origin{0, 0, 0};
  struct Case {
    int filter;
    QWepProjectile* found;
  };
  // Side 0 finds the missile at 10 although one of side 1 is nearer. No listed missile has side 7,
  // yet that filter finds the nearest of them all, at 5.
  for (const Case& k : {Case{0, a}, Case{1, c}, Case{7, c}}) {
    SCOPED_TRACE(k.filter);
    ASSERT_TRUE(ams.FindTarget(k.filter, &origin));
    EXPECT_EQ(ams.found, k.found);
  }
  const qVec3 away{500, 0, 0};
  // The nearest missile is about 450 away, beyond reach. A failed search also drops the earlier
  // target, so no old position is left to aim at.
  EXPECT_FALSE(ams.FindTarget(0, &away));
  EXPECT_EQ(ams.TargetPosition(), nullptr);

  qTimerGameTime = 5;
  ASSERT_TRUE(ams.FindTarget(0, &origin));
  // The argument divides the period of 1.0: fired at 5, the next use is at 5 + 1.0 / 2 = 5.5. One
  // of the two rounds is spent.
  EXPECT_TRUE(ams.Fire(2.0f));
  EXPECT_EQ(ams.rounds, 1);
  EXPECT_FLOAT_EQ(ams.nextUse, 5.5f);
  EXPECT_EQ(ams.found, nullptr);
  ASSERT_TRUE(ams.FindTarget(1, &origin));
  EXPECT_FALSE(ams.Fire(2.0f));  // within the period: nothing, and the shot is forgotten
  EXPECT_EQ(ams.found, nullptr);
  // The hit on the first missile is checked after the callbacks have run. The side 1 missile is
  // still in flight, because the second Fire was refused.
  gwListRunActionCallbacks();
  EXPECT_EQ(qWepShotState(a), 0);  // shot down
  EXPECT_EQ(qWepShotState(c), 1);
  // With no rounds the search fails at once, even though the side 1 missile is still listed and
  // within reach.
  ams.rounds = 0;
  EXPECT_FALSE(ams.FindTarget(1, &origin));
}

}  // namespace
