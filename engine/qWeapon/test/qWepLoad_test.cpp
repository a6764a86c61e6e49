// The weapons file: type defaults, the keys that change them, the pool size and bad input.
#include <bit>
#include <cmath>
#include <cstring>

#include "qSave.h"
#include "wepFixture.h"

namespace {

// An empty list still makes a whole type: its name also serves as description and military name.
TEST_F(WepTest, AnEmptyBlockHasTheDefaults) {
  ASSERT_EQ(loadTypes("plain ()"), 0);
  ASSERT_EQ(qWepTypeCount(), 1);
  const QWepType* t = qWepFindType("plain");
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t->name, "plain");
  EXPECT_STREQ(t->description, "plain");
  EXPECT_STREQ(t->militaryName, "plain");
  EXPECT_EQ(t->index, 0);
  EXPECT_FLOAT_EQ(t->ammoLimit, 50);
  EXPECT_FLOAT_EQ(t->range, 500);
  EXPECT_FLOAT_EQ(t->rangeSquared, 0);  // only a given RANGE fills it
  EXPECT_FLOAT_EQ(t->velocity, 120);
  EXPECT_FLOAT_EQ(t->turnRate, 0.16f);
  EXPECT_FLOAT_EQ(t->pitchRate, 0.16f);
  EXPECT_FLOAT_EQ(t->damage, 0.1f);
  // An exact comparison, so it fails if an empty block switches on any other flag as well.
  EXPECT_EQ(t->flags, QWEP_DETONATE_ON_WATER);
  EXPECT_FLOAT_EQ(t->flyoutHealth, -1);
  // The impact table exists even though the block has no IMPACT key.
  ASSERT_NE(t->impact, nullptr);
  EXPECT_EQ(qWepFindType("Plain"), nullptr);  // case-sensitive
  EXPECT_EQ(qWepFindType(nullptr), nullptr);
}

// Each row loads a file holding the single type t, then reads one field back. The rows cover
// values derived from a key as well as values copied from it.
TEST_F(WepTest, KeysSetTheirFields) {
  struct Case {
    const char* block;
    // A member pointer lets a row name the field it checks; only float fields fit in this table.
    float QWepType::*field;
    float expected;
  };
  // Rates turn into intervals: FIRE_RATE 4 gives 1 / 4 = 0.25, and TIME_TO_MAX_RANGE 0.5 gives a
  // growth rate of 1 / 0.5 = 2. A time of 0 gives 10000 instead of a division by zero. The peak
  // height is velocity squared over twice gravity, 10000 / 19.6. LOCK_ON_LEAD (1 3) ramps over 3 -
  // 1 = 2, so its ramp is 0.5, and the backward pair (5 3) starts at its smaller value, 3.
  const Case cases[] = {
      {"(BEAM (TIME_TO_MAX_RANGE 0.5))", &QWepType::velocity, 2.0f},
      {"(BEAM (TIME_TO_MAX_RANGE 0))", &QWepType::velocity, 10000.0f},
      {"(BEAM () VELOCITY 7)", &QWepType::velocity, 10000.0f},  // beams keep their growth rate
      {"(BEAM (PULSE (0 0.2 0.9)))", &QWepType::pulseRate, 0.125f},
      {"(BEAM (PULSE (4 0.2 0.9)))", &QWepType::pulseRate, 0.25f},
      {"(BEAM ())", &QWepType::damageAtMaxRange, 0.25f},
      {"(FIRE_RATE 4)", &QWepType::fireInterval, 0.25f},
      {"(RANGE 300)", &QWepType::rangeSquared, 90000.0f},
      {"(DETONATION_DISTANCE 3)", &QWepType::detonationDistanceSquared, 9.0f},
      {"(IMPACT_PROXIMITY 5)", &QWepType::impactProximitySquared, 25.0f},
      {"(GRAVITY 9.8 VELOCITY 100)", &QWepType::peakHeight, 10000.0f / 19.6f},
      {"(LOCK_ON_LEAD (5 3))", &QWepType::leadStart, 3.0f},
      {"(LOCK_ON_LEAD (1 3))", &QWepType::leadRamp, 0.5f},
      {"(RANGE_MINIMUM (40 0.5))", &QWepType::minRange, 40.0f},
      {"(FLYOUT_HEALTH 3)", &QWepType::flyoutHealth, 3.0f},
      // Negative or non-finite counts, radii and rates keep their defaults.
      {"(AMMO_LIMIT -4)", &QWepType::ammoLimit, 50.0f},
      {"(RANGE -1)", &QWepType::range, 500.0f},
      {"(TURN_RATE -2)", &QWepType::turnRate, 0.16f},
      {"(GRAVITY -9.8)", &QWepType::gravity, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    ASSERT_EQ(loadTypes(std::string("t ") + c.block), 0);
    EXPECT_FLOAT_EQ(qWepFindType("t")->*c.field, c.expected);
    // The next row names its type t again, so this one has to go first.
    qWepUnload(nullptr);
  }
}

// With gravity and no VELOCITY, the speed is estimated from 2 * 9.8 * 500 = 9800 by halving the
// float's exponent and mantissa bits together. 9800 is 2^13 * 1.1962890625; the odd exponent
// leaves a half behind, giving 2^6 * (1.5 + 0.1962890625 / 2) = 102.28125. The comparison is exact
// because a more accurate root would change the speed of each such weapon.
TEST_F(WepTest, GravityGivesTheBitLevelRootOfTwiceGravityTimesRange) {
  ASSERT_EQ(loadTypes("lob (GRAVITY 9.8 RANGE 500)"), 0);
  const QWepType* t = qWepFindType("lob");
  EXPECT_EQ(t->velocity, 102.28125f);  // the exact root would be about 99
  EXPECT_FLOAT_EQ(t->gravity, 9.8f);
}

// A bad GRAVITY costs only that key: the load still succeeds and the given VELOCITY stands.
TEST_F(WepTest, ANegativeGravityIsReportedAndKeepsGravityZero) {
  qErrClearRecords();
  ASSERT_EQ(loadTypes("lob (GRAVITY -9.8 VELOCITY 80)"), 0);
  const QWepType* t = qWepFindType("lob");
  EXPECT_EQ(t->gravity, 0.0f);
  EXPECT_FLOAT_EQ(t->velocity, 80);  // no root taken of a negative number
  // The report names the file, the type and the key, so a bad entry can be found from the log.
  EXPECT_EQ(qErrCount("weapons.qrd: lob: GRAVITY"), 1);
}

// A row lists the bits that must be set and those that must be clear; a bit in neither mask is not
// checked.
TEST_F(WepTest, FlagsFollowTheirKeys) {
  struct Case {
    const char* block;
    uint32_t set, clear;
  };
  // Some keys bring more than their own bit: BEAM adds timed damage unless TIMED_DAMAGE 0 takes it
  // away, QUICKSAND also counts as a crater, and HEAT and FREEZE each add THERMAL. MINE 2 is
  // binary 10, so its lowest bit is 0 and the flag stays clear. DESIGNATE drops the HEAT and
  // THERMAL bits that the same block has just set. ANIMATION_ALWAYS sets its bit even with the
  // value 0.
  const Case cases[] = {
      {"(DETONATE_ON_WATER 0)", 0, QWEP_DETONATE_ON_WATER},
      {"(BEAM ())", QWEP_BEAM | QWEP_TIMED_DAMAGE, 0},
      {"(BEAM (TIMED_DAMAGE 0 BOUNCES 1))", QWEP_BEAM | QWEP_REFLECTS, QWEP_TIMED_DAMAGE},
      {"(CRATER ())", QWEP_CRATER, QWEP_QUICKSAND},
      {"(QUICKSAND ())", QWEP_CRATER | QWEP_QUICKSAND, 0},
      {"(LOCK_ON 2 LOCK_ON_LEAD (1 2))", QWEP_LOCK_ON | QWEP_LOCK_ON_LEAD, 0},
      {"(MINE 1 REMOTE_DETONATE 1)", QWEP_MINE | QWEP_REMOTE_DETONATE, 0},
      {"(MINE 2)", 0, QWEP_MINE},  // the lowest bit of the value
      {"(EXPIRES 1 DETONATE_AT_RANGE 1 HIT_OWNER 1)", QWEP_EXPIRES | QWEP_DETONATE_AT_RANGE | QWEP_HIT_OWNER, 0},
      {"(FLYOUT_HEALTH 2 SHOW_ON_RADAR 1)", QWEP_SHOOTABLE | QWEP_SHOW_ON_RADAR, 0},
      {"(RANGE_MINIMUM (10 0.1))", QWEP_RANGE_MINIMUM, 0},
      {"(IMPACT (HEAT (1 2 3 4 5 6)))", QWEP_HEAT | QWEP_THERMAL, 0},
      {"(IMPACT (FREEZE (1 2 3 4 5 6)))", QWEP_FREEZE | QWEP_THERMAL, 0},
      {"(IMPACT (HEAT (1 2 3 4 5)))", 0, QWEP_HEAT | QWEP_THERMAL},  // six values or nothing
      {"(IMPACT (HEAT (1 2 3 4 5 6) DESIGNATE (10 20 0 1 0 0 3)))", QWEP_DESIGNATE, QWEP_HEAT | QWEP_THERMAL},
      {"(IMPACT (ANIMATION_ALWAYS 0))", QWEP_ANIMATION_ALWAYS, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    ASSERT_EQ(loadTypes(std::string("t ") + c.block), 0);
    const uint32_t flags = qWepFindType("t")->flags;
    // Comparing with the whole mask demands every listed bit; a test for nonzero would pass with
    // just one of them.
    EXPECT_EQ(flags & c.set, c.set);
    EXPECT_EQ(flags & c.clear, 0u);
    qWepUnload(nullptr);
  }
}

TEST_F(WepTest, ADesignatorKeepsItsDwellTime) {
  ASSERT_EQ(loadTypes("tag (BEAM () IMPACT (DESIGNATE (10 20 7 0.5 0.25 1 3)))"), 0);
  const QWepType* t = qWepFindType("tag");
  // The last of the seven values is stored here as given, 3, whereas DETONATION_DISTANCE 3 would
  // store its square, 9.
  EXPECT_FLOAT_EQ(t->detonationDistanceSquared, 3);
  EXPECT_FLOAT_EQ(t->thermal[2], 0);  // the third value is always 0
  EXPECT_FLOAT_EQ(t->thermal[3], 0.5f);
}

// A pair gives a range: the low value goes to the request and the difference to the spread, so
// points (5 9) become 5 with a spread of 4, and depth (2 2) has no spread.
TEST_F(WepTest, CraterRequestsTakeTheLowValuesAndTheSpread) {
  ASSERT_EQ(loadTypes("dig (CRATER (points (5 9) radius (10 14) depth (2 2)))"
                      " sink (QUICKSAND (radius (8 8)))"
                      " bad (CRATER (points (-3 2) radius (nan 4) depth (1 1e39)))"),
            0);
  const QWepType* dig = qWepFindType("dig");
  EXPECT_EQ(dig->crater.crater.points, 5);
  EXPECT_EQ(dig->craterSpread.crater.points, 4);
  EXPECT_FLOAT_EQ(dig->crater.crater.radius, 10);
  EXPECT_FLOAT_EQ(dig->craterSpread.crater.radius, 4);
  EXPECT_FLOAT_EQ(dig->craterSpread.crater.depth, 0);
  EXPECT_EQ(dig->crater.crater.flags, 0x100Cu);
  // Only the radius is given here, so slope and points show what a quicksand request starts from.
  const QWepType* sink = qWepFindType("sink");
  EXPECT_FLOAT_EQ(sink->crater.quicksand.radius, 8);
  EXPECT_FLOAT_EQ(sink->crater.quicksand.slope, 40);  // the quicksand defaults
  EXPECT_EQ(sink->crater.quicksand.points, 7);
  // One unusable value spoils its pair even if the other is good: -3 is negative, nan is no
  // number, and 1e39 is beyond the largest float, about 3.4e38.
  const QWepType* bad = qWepFindType("bad");  // damaged pairs keep the defaults
  EXPECT_EQ(bad->crater.crater.points, 7);
  EXPECT_FLOAT_EQ(bad->crater.crater.radius, 20);
  EXPECT_FLOAT_EQ(bad->crater.crater.depth, 4);
}

// A type needs as many records as it can have shots in the air, plus one: flight time (range /
// velocity) times fire rate. For a that is 500 / 100 * 2 = 10, for b 300 / 150 * 1 = 2.
TEST_F(WepTest, ThePoolHoldsEachTypesShotsInFlight) {
  ASSERT_EQ(loadTypes("a (RANGE 500 VELOCITY 100 FIRE_RATE 2) b (RANGE 300 VELOCITY 150 FIRE_RATE 1)"
                      " laser (BEAM ())"),
            0);
  // Starting at -1 shows up a number that qWepGetStats leaves unwritten.
  int32_t stats[4] = {-1, -1, -1, -1};
  qWepGetStats(stats);
  EXPECT_EQ(stats[0], 14);  // (10 + 1) + (2 + 1); beams take none
  EXPECT_EQ(stats[1], 14);
  EXPECT_EQ(stats[2], 0);
  EXPECT_EQ(stats[3], 0);
  qWepUnload(nullptr);
  // Without a fire rate or a speed a type still gets one record.
  ASSERT_EQ(loadTypes("a (VELOCITY 0 FIRE_RATE 2) b (FIRE_RATE 0) c ()"), 0);
  qWepGetStats(stats);
  // One record for each of the three types: a has no speed, b has a fire rate of 0 and c gives
  // neither key.
  EXPECT_EQ(stats[0], 3);
}

TEST_F(WepTest, ImpactSurfacesFallBackOnTheDefaultBlock) {
  // The animations are loaded before the types, which look them up by name while they load.
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"boom\" root \"world\"") +
                 " sequence (\"m\" events ((NOTIFY code 1))))"
                 "(\"fizz\" root \"world\" sequence (\"m\" events ((NOTIFY code 1))))"
                 "(\"dud\" root \"world\" sequence (\"m\" events ((NOTIFY code 1)))))"),
            0);
  ASSERT_EQ(loadTypes("t (IMPACT (ANIMATION \"boom\" ANIMATION_MIN_RANGE \"dud\" water (SOUND ())"
                      " lava (ANIMATION \"fizz\")))"),
            0);
  // Entry 0 is the default block, 1 water, 2 seafloor and 4 lava. A surface with a sub-block of
  // its own does not inherit ANIMATION, but it still takes the default ANIMATION_MIN_RANGE.
  const QWepType* t = qWepFindType("t");
  QEffAnimation* boom = qEffAnimFind("boom");
  // Without this check, a failed lookup would let the comparison below pass with null on both
  // sides.
  ASSERT_NE(boom, nullptr);
  EXPECT_EQ(t->impact[0].animation, boom);
  EXPECT_EQ(t->impact[1].animation, nullptr);  // water names none of its own
  EXPECT_EQ(t->impact[1].minRangeAnimation, qEffAnimFind("dud"));
  EXPECT_EQ(t->impact[2].animation, boom);  // seafloor: no sub-block, all of the default
  EXPECT_EQ(t->impact[4].animation, qEffAnimFind("fizz"));
  EXPECT_EQ(t->impact[4].minRangeAnimation, qEffAnimFind("dud"));
}

// A list that is too long is cut, not refused: six fire sounds become 4, eight bounce sounds 6 and
// five damage animations 4.
TEST_F(WepTest, ListsStopAtTheirLimits) {
  qErrClearRecords();
  ASSERT_EQ(loadTypes("t (FIRE (SOUND (a b c d e f)) FLYOUT (BOUNCE_SOUND (a b c d e f g h))"
                      " IMPACT (DAMAGE_ANIM_ON_HEALTH ((0.9 a) (0.8 b) (0.7 c) (0.6 d) (0.5 e))))"),
            0);
  const QWepType* t = qWepFindType("t");
  EXPECT_EQ(t->fire.soundCount, 4u);
  EXPECT_EQ(t->flyout.bounceSoundCount, 6u);
  EXPECT_EQ(t->damageAnimCount, 4u);
  // The first entries are the ones kept, so the fourth is 0.6 and the fifth, 0.5, is lost.
  EXPECT_FLOAT_EQ(t->damageAnims[3].threshold, 0.6f);
  // One report for each of the three lists cut.
  EXPECT_EQ(qErrCount("weapons.qrd: t:"), 3);
}

TEST_F(WepTest, FireSettingsAreBounded) {
  ASSERT_EQ(loadTypes("t (FIRE (SOUND (a b)))"), 0);
  QWepType* t = qWepFindType("t");
  // Two sounds are listed, so the indices 0 and 1 are accepted and 2 is refused.
  EXPECT_EQ(qWepSetFireSound(t, 1), 1);
  EXPECT_EQ(t->fire.chosenSound, 1);
  EXPECT_EQ(qWepSetFireSound(t, 2), 0);
  EXPECT_EQ(qWepSetFireSound(nullptr, 0), 0);
  // The animation choice has a bound of its own: 1 is accepted though this type names no fire
  // animation.
  EXPECT_EQ(qWepSetFireAnimation(t, 1), 1);
  EXPECT_EQ(qWepSetFireAnimation(t, 2), 0);
}

// Whatever is wrong with the file, the load returns -1, leaves no types behind and makes its
// report once.
TEST_F(WepTest, BadFilesGiveNoTypes) {
  struct Case {
    const char* text;  // null: no file
    const char* report;
  };
  // A list left open counts as a file that cannot be read, with the same report as a missing one.
  const Case cases[] = {
      {nullptr, "Failed to read weapons.qrd"},
      {"BALLISTICS (a ())", "No QWEP version found"},
      {"VERSION 3 BALLISTICS (a ())", "Incorrect QWEP version (found 3, wanted 2)"},
      {"VERSION (2", "Failed to read weapons.qrd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    // A weapons file left by an earlier row or test would otherwise be read in the row that wants
    // none.
    std::remove("weapons.qrd");
    qErrClearRecords();
    if (c.text) korv3test::writeFile("weapons.qrd", c.text);
    EXPECT_EQ(qWepLoad(world, "weapons.qrd", nullptr), -1);
    EXPECT_EQ(qWepTypeCount(), 0);
    EXPECT_EQ(qWepFindType("a"), nullptr);
    EXPECT_EQ(qErrCount(c.report), 1);
    // Unloading has to work after a failed load too, when there are no types to release.
    qWepUnload(nullptr);
  }
}

TEST_F(WepTest, TheTypeHookSeesEveryBlockAndTheCleanupEveryType) {
  // Static, because the two lambdas are passed as plain callbacks and so cannot capture locals.
  static int seen, cleaned;
  seen = cleaned = 0;
  korv3test::writeFile("weapons.qrd", "VERSION 2 BALLISTICS (a (MASS 3) nameless 0 b (HEAT 2))");
  ASSERT_EQ(qWepLoad(world, "weapons.qrd",
                     [](const qRdrValue* block, QWepType* type) {
                       int mass = 0;
                       // The address of the counter is only a recognisable mark; MASS occurs in a
                       // alone, so b must not get it.
                       if (qRdrGetInt(block, "MASS", &mass)) type->gameDefinition = &seen;
                       ++seen;
                     }),
            0);
  EXPECT_EQ(seen, 2);  // the name without a block keeps the defaults, no hook
  EXPECT_EQ(qWepTypeCount(), 3);
  EXPECT_EQ(qWepFindType("a")->gameDefinition, &seen);
  qWepUnload([](QWepType*) { ++cleaned; });
  // The cleanup also runs for the type that had no block and never went through the hook.
  EXPECT_EQ(cleaned, 3);
  EXPECT_EQ(qWepTypeCount(), 0);
}

}  // namespace

namespace {

// Guards the shipped sample: a key or value in it that the loader reports fails this test.
TEST_F(WepTest, TheSampleWeaponsFileLoadsCleanly) {
  qErrClearRecords();
  ASSERT_EQ(qWepLoad(world, KORV3_SOURCE_DIR "/data/sample/weapons.qrd", nullptr), 0);
  // The table below names these twelve types, so adding one to the sample means changing both.
  EXPECT_EQ(qWepTypeCount(), 12);
  EXPECT_EQ(qErrCount("weapons.qrd"), 0);
  struct Case {
    const char* name;
    uint32_t flags;
  };
  // These are required bits, not the full set; a row with 0 checks only that the type exists.
  const Case cases[] = {
      {"Laser_Medium", QWEP_BEAM},
      {"Laser_Large", QWEP_BEAM},
      {"Flamer", QWEP_BEAM | QWEP_HEAT | QWEP_THERMAL},
      {"TAG", QWEP_BEAM | QWEP_DESIGNATE},
      {"StreakSRM4", QWEP_LOCK_ON_LEAD},
      {"AC10", QWEP_RANGE_MINIMUM},
      {"LRM20", QWEP_CRATER},
      {"ArtilleryShell", QWEP_LOCK_ON},
      {"LB10XAC_Pellet", 0},
      {"LB10XAC", 0},
      {"Landmine", QWEP_MINE | QWEP_CRATER},
      {"QuicksandMine", QWEP_MINE | QWEP_QUICKSAND},
  };
  for (const Case& c : cases) {
    const QWepType* t = qWepFindType(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->flags & c.flags, c.flags) << c.name;
  }
}

}  // namespace

namespace {

TEST_F(WepTest, TheHitCounterIsSavedAndRestored) {
  // The save manager has to be up before qWepInit registers its client with it.
  qSaveInit();
  qWepInit();  // registers the "Weapons" client with the manager
  qWepSetHitCounter(5);
  ASSERT_EQ(qSaveGame("game.sav", 1), 1);
  // Overwritten after saving, so that the 5 read back can only have come from the saved game.
  qWepSetHitCounter(0);
  ASSERT_EQ(qLoadGame("game.sav", 1), 1);
  EXPECT_EQ(qWepGetHitCounter(), 5);
  qSaveTerm();
}

}  // namespace
