// The mech's heat: the warning and critical machines, the automatic shutdown with its heat
// lock and start-up, heat without heat management, the override at critical heat and the
// coolant flush, and how the world's temperature sets how fast the heat goes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/options.h"
#include "common/worldState.h"
#include "entity/nodeObjectRef.h"
#include "entity/worldConditions.h"
#include "mech/hudValues.h"
#include "mech/mech.h"
#include "mech/weaponDef.h"
#include "qInput.h"
#include "qRandom.h"
#include "qReader.h"
#include "qSettings.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "worldFakes.h"

namespace {

// Records the voices and the heat's ammunition explosions instead of playing them.
class HeatMech : public CMech {
 public:
  explicit HeatMech(gw_node* node) : CMech(node, 1) {}
  void StartVoice(int index, float) override {
    started.push_back(index);
    playing[index] = true;
  }
  void StopVoice(int index) override { playing[index] = false; }
  bool ExplodeHeatAmmo() override {
    ++explosions;
    return true;
  }
  void DestroyPart(int part) override { destroyed.push_back(part); }
  bool Started(int index) const {
    for (int i : started)
      if (i == index) return true;
    return false;
  }
  std::vector<int> started, destroyed;
  bool playing[kVoices] = {};
  int explosions = 0;
};

class HeatTest : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    qListPoolInit(64);
    qRdrInit(".");
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    qInCmdMapInit(167, "DefaultCmdMap");
    ASSERT_EQ(OptionsInit(nullptr), 1);
    OptionsSetHeatMgmt(1);
    qTimerGameTime = 100;
    SetAmbientTemperature(20.0f);  // a mild day, whatever an earlier case left
    HudValuesLast() = {};
    mech = new HeatMech(place("mech", 0, 0, 0));
    mech->heatSinks.count = 8;  // factor 1.0: 0.05 heat per second
  }
  void TearDown() override {
    SetAmbientTemperature(20.0f);
    qInCmdMapTerm();
    OptionsShutdown();
    qSettingsTerm();
    qRdrTerm();
    qListPoolTerm();
    WorldTest::TearDown();
  }
  // Heat set, then one update of dt seconds at the time given.
  void At(float time, float heat, float dt = 0) {
    qTimerGameTime = time;
    mech->heat = heat;
    mech->UpdateHeat(dt);
  }
  int Warning() const { return int(mech->heatState & 7u); }
  int Critical() const { return int((mech->heatState >> 3) & 7u); }
  HeatMech* mech = nullptr;
};

TEST_F(HeatTest, WarningShutdownLockAndStartUp) {
  At(100, 0.75f);
  EXPECT_TRUE(mech->Started(5)) << "past 0.7 the warning voice";
  EXPECT_EQ(Warning(), 2);
  At(101, 0.96f);
  EXPECT_TRUE(mech->Started(20)) << "past 0.95 the shutdown warning";
  EXPECT_EQ(Critical(), 1);
  EXPECT_NE(mech->GetHeatWarningFlags(), 0u);
  At(103, 0.96f);
  EXPECT_EQ(Critical(), 1) << "the critical timer holds it for 4 s";
  At(105.5f, 0.96f);
  EXPECT_TRUE(mech->Started(21));
  EXPECT_EQ(mech->heatLock, 1);
  EXPECT_EQ(mech->shutdownRequested, 1);
  mech->CheckShutdown();
  EXPECT_EQ(mech->shutDown, 1);
  mech->SetShutdown(false);
  EXPECT_EQ(mech->shutDown, 1) << "the heat lock refuses the pilot's start-up";
  At(106, 0.5f);
  EXPECT_EQ(mech->shutDown, 1) << "above 0.4 it stays down";
  EXPECT_EQ(Warning(), 0) << "while shut down the warning machine rests";
  At(106.1f, 0.4f);
  EXPECT_EQ(mech->shutDown, 1) << "the critical timer has not passed";
  At(109, 0.4f);
  EXPECT_EQ(mech->shutDown, 0) << "automatic start-up";
  EXPECT_EQ(mech->heatLock, 0);
  EXPECT_EQ(Critical(), 0);
}

TEST_F(HeatTest, DissipationAndAddedHeat) {
  mech->heat = 1.0f;
  mech->AddHeat(0.3f);
  mech->UpdateHeat(2.0f);
  EXPECT_FLOAT_EQ(mech->heat, 1.0f - 0.1f + 0.3f);
  EXPECT_FLOAT_EQ(mech->heatAdded, 0.0f);
  mech->AddHeat(5.0f);
  mech->invincible = 1;  // no torso lost at critical heat
  mech->UpdateHeat(0);
  EXPECT_FLOAT_EQ(mech->heat, 2.0f) << "heat stops at 2";
}

TEST_F(HeatTest, TheWorldsTemperatureSetsHowFastHeatGoes) {
  // Heat 1.0 left alone for 2 s sheds 2/T with the heat-sink factor 1.0; a temperature of 0 or
  // below is no temperature and counts as a mild day.
  struct Case {
    float t, shed;
  } cases[] = {{10, 0.2f}, {20, 0.1f}, {40, 0.05f}, {0, 0.1f}, {-12, 0.1f}};
  for (const Case& c : cases) {
    SetAmbientTemperature(c.t);
    mech->heat = 1.0f;
    mech->UpdateHeat(2.0f);
    EXPECT_NEAR(mech->heat, 1.0f - c.shed, 1e-6f) << "at " << c.t;
  }
}

TEST_F(HeatTest, TheSameVolleysRunCoolerInTheColdAndHotterInTheHeat) {
  // Four volleys of 0.3 heat two seconds apart, then three seconds of rest, in steps of a tenth
  // of a second: 1.2 heat in, 9/T shed. The cold world never reaches a warning, the mild one
  // warns, the hot one also sounds the shutdown warning (its shutdown would come 4 s later).
  struct Case {
    const char* world;
    float t, heatAfter;
    bool warned, shutdownWarned;
  } cases[] = {{"cold", 10, 0.3f, false, false}, {"mild", 20, 0.75f, true, false}, {"hot", 40, 0.975f, true, true}};
  for (const Case& c : cases) {
    SetAmbientTemperature(c.t);
    HeatMech* m = new HeatMech(place(c.world, 0, 0, 0));
    m->heatSinks.count = 8;
    float peak = 0;
    for (int step = 0; step <= 90; ++step) {
      qTimerGameTime = 100 + step * 0.1f;
      if (step % 20 == 0 && step < 80) m->AddHeat(0.3f);
      m->UpdateHeat(0.1f);
      peak = std::max(peak, m->heat);
    }
    EXPECT_NEAR(m->heat, c.heatAfter, 1e-3f) << c.world;
    EXPECT_NEAR(peak, 0.3f + 3 * (0.3f - 2.0f / c.t), 1e-3f) << c.world << ": the last volley's heat";
    EXPECT_EQ(m->Started(5), c.warned) << c.world;
    EXPECT_EQ(m->Started(20), c.shutdownWarned) << c.world;
    EXPECT_EQ(m->IsShutDown(), 0) << c.world << ": none of them shuts down";
  }
}

TEST_F(HeatTest, WithoutHeatManagementHeatStaysZeroInSinglePlay) {
  OptionsSetHeatMgmt(0);
  mech->AddHeat(1.5f);
  mech->UpdateHeat(0.1f);
  EXPECT_EQ(mech->heat, 0.0f);
  SetPilotRecord(true, 3);  // a network game keeps its heat
  mech->AddHeat(1.5f);
  mech->UpdateHeat(0.1f);
  EXPECT_GT(mech->heat, 1.0f);
}

TEST_F(HeatTest, CriticalHeatWithOverrideDestroysTheTorsoUnlessAmmunitionGoesFirst) {
  SetFollowedEntity(mech);
  // Seeds whose first roll after the critical timer comes below 0.8 (ammunition) and above it.
  for (const bool ammunitionFirst : {true, false}) {
    mech->destroyed.clear();
    mech->explosions = 0;
    mech->heatState = CMech::kHeatOverride | (3u << 3);
    mech->criticalTimer = 0;
    uint32_t seed = 1;
    for (;; ++seed) {
      qSRand(seed);
      if ((float(qRand()) / float(QRAND_MAX) < 0.8f) == ammunitionFirst) break;
    }
    qSRand(seed);
    At(200, 2.0f);
    // At 2.0 the critical step runs at once: the torso goes, no roll is made.
    EXPECT_EQ(mech->destroyed, std::vector<int>{1});
    EXPECT_EQ(mech->explosions, 0);
    mech->destroyed.clear();
    EXPECT_EQ(mech->heat, 0.0f);
    EXPECT_EQ(Critical(), 3);
    // Below critical (and below the forced shutdown at 1.5) the 80% roll is made first.
    mech->heatState = CMech::kHeatOverride | (4u << 3);
    mech->criticalTimer = 0;
    qSRand(seed);
    At(201, 1.2f);
    if (ammunitionFirst) {
      EXPECT_EQ(mech->explosions, 1);
      EXPECT_EQ(Critical(), 3);
    } else {
      EXPECT_EQ(mech->explosions, 0);
      EXPECT_EQ(mech->destroyed, std::vector<int>{1});
    }
  }
}

TEST_F(HeatTest, AnInvincibleMechAtCriticalHeatGetsAMessage) {
  mech->invincible = 1;
  At(100, 2.0f);
  EXPECT_EQ(HudValuesLast().messageId, 524);
  EXPECT_FLOAT_EQ(HudValuesLast().messageSeconds, 2.0f);
  EXPECT_EQ(Critical(), 0);
}

TEST_F(HeatTest, OverrideOnlyWhileAWarningShows) {
  SetFollowedEntity(mech);
  mech->SetShutdownOverride(true);
  EXPECT_EQ(mech->heatState & CMech::kHeatOverride, 0u);
  At(100, 0.75f);
  mech->SetShutdownOverride(true);
  mech->SetShutdownOverride(true);
  EXPECT_NE(mech->heatState & CMech::kHeatOverride, 0u);
  int offVoices = 0;
  for (int i : mech->started) offVoices += i == 22;
  EXPECT_EQ(offVoices, 1) << "the override voice plays once";
  At(101, 0.96f);
  At(106, 0.96f);
  EXPECT_EQ(mech->shutdownRequested, 0) << "the override holds the automatic shutdown";
  EXPECT_EQ(Critical(), 3);
}

TEST_F(HeatTest, FlushCoolant) {
  struct Case {
    float heat, coolant, heatAfter, coolantAfter;
  } cases[] = {{1.5f, 0.5f, 0.5f, 0.0f}, {0.6f, 0.5f, 0.0f, 0.2f}, {0.6f, 0.0f, 0.6f, 0.0f}, {0.0f, 0.5f, 0.0f, 0.5f}};
  for (const Case& c : cases) {
    mech->heat = c.heat;
    mech->coolant = c.coolant;
    mech->FlushCoolant();
    EXPECT_FLOAT_EQ(mech->heat, c.heatAfter) << c.heat << " " << c.coolant;
    EXPECT_NEAR(mech->coolant, c.coolantAfter, 1e-6f) << c.heat << " " << c.coolant;
  }
}

TEST_F(HeatTest, AShutdownRequestedInFlightWaitsForTheGround) {
  mech->airborne = 1;
  mech->SetShutdown(true);
  EXPECT_EQ(mech->shutdownRequested, 0) << "not while airborne";
  mech->airborne = 0;
  mech->SetShutdown(true);
  mech->airborne = 1;
  mech->CheckShutdown();
  EXPECT_EQ(mech->shutDown, 0);
  mech->airborne = 0;
  mech->CheckShutdown();
  EXPECT_EQ(mech->shutDown, 1);
  mech->SetShutdown(false);
  EXPECT_EQ(mech->IsShutDown(), 0);
}

// Heating and freezing weapons: a hit brings the heat the weapon gives its target (a freezing
// one takes it away) and hangs a light of the weapon's colour under the mech, by the struck
// side; the light keeps its colour and loses its strength as the mech cools (a darkened colour
// would shade what it lights brown on the software path), and goes once it has, or when the mech
// dies.
class ThermalTest : public HeatTest {
 protected:
  void SetUp() override {
    HeatTest::SetUp();
    CNodeObjectRef(mech->GetNode()).Tag(mech);
    mech->InstallDamageHook();
    Weapon(fire, fireDef, QWEP_HEAT, {10, 20, 0, 1.0f, 0.5f, 0.1f}, 0.3f);
    Weapon(ice, iceDef, QWEP_FREEZE, {8, 16, 0, 0.2f, 0.6f, 1.0f}, 0.2f);
    Weapon(gun, gunDef, 0, {}, 0.1f);
  }
  void TearDown() override {
    mech->RemoveThermal();
    qWepRemoveHitCallbacks(mech->GetNode());
    qWepTerminate();  // the glow lights go with this test's world, and so does their pool
    HeatTest::TearDown();
  }
  static void Weapon(QWepType& t, CWeaponDef& d, uint32_t kind, std::initializer_list<float> glow, float heat) {
    t.flags = kind ? (QWEP_THERMAL | kind) : 0;
    int i = 0;
    for (float v : glow) t.thermal[i++] = v;
    d.heat[1] = heat;
    t.gameDefinition = &d;
  }
  // A hit on the mech's front, from a shooter 40 ahead of it, then the heat taken in.
  void Hit(QWepType& type) {
    gw_di_hit hit{};
    hit.node = mech->GetNode();
    hit.point = {0, 5, -3};
    const qVec3 start{0, 5, -40};
    qWepApplyDamage(&type, nullptr, &start, &hit, 1.0f);
    mech->UpdateHeat(0);
  }
  const qVec3& Colour() const { return static_cast<gw_light*>(mech->thermal.light->class_data)->color; }
  float Strength() const { return static_cast<gw_light*>(mech->thermal.light->class_data)->ambient; }

 public:
  QWepType fire{}, ice{}, gun{};
  CWeaponDef fireDef, iceDef, gunDef;
};

TEST_F(ThermalTest, HeatRaisesAndFreezeLowersTheMechsHeatUnderAGlowOfTheWeaponsColour) {
  struct Case {
    const char* what;
    QWepType ThermalTest::*weapon;
    float heatBefore, heatAfter, level;
    bool glows;
    float colour[3];  // the weapon's
    float strength;   // the root of the level's share of 0.25, at most 1
  } cases[] = {
      {"a heating hit on a cold mech", &ThermalTest::fire, 0, 0.3f, 0.3f, true, {1.0f, 0.5f, 0.1f}, 1.0f},
      {"a freezing hit on a warm mech", &ThermalTest::ice, 0.5f, 0.3f, -0.2f, true, {0.2f, 0.6f, 1.0f}, 0.894427f},
      {"a freezing hit cannot take heat below 0",
       &ThermalTest::ice,
       0.1f,
       0,
       -0.2f,
       true,
       {0.2f, 0.6f, 1.0f},
       0.894427f},
      {"an ordinary weapon heats but does not glow", &ThermalTest::gun, 0, 0.1f, 0, false, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mech->heat = c.heatBefore;
    Hit(this->*c.weapon);
    EXPECT_FLOAT_EQ(mech->heat, c.heatAfter);
    EXPECT_FLOAT_EQ(mech->thermal.level, c.level);
    ASSERT_EQ(mech->thermal.light != nullptr, c.glows);
    if (c.glows) {
      gw_node* light = mech->thermal.light;
      ASSERT_EQ(light->parent_count, 1);
      EXPECT_EQ(light->parents[0], mech->GetNode()) << "the glow hangs under the mech";
      EXPECT_NEAR(Colour().x, c.colour[0], 1e-5f);
      EXPECT_NEAR(Colour().y, c.colour[1], 1e-5f);
      EXPECT_NEAR(Colour().z, c.colour[2], 1e-5f);
      EXPECT_NEAR(Strength(), c.strength, 1e-5f);
      // Two out from the struck front, toward the shooter.
      const qVec3& at = static_cast<gw_light*>(light->class_data)->translate;
      EXPECT_NEAR(at.x, 0, 1e-4f);
      EXPECT_NEAR(at.y, 5, 1e-4f);
      EXPECT_NEAR(at.z, -5, 1e-4f);
    }
    mech->RemoveThermal();
  }
}

TEST_F(ThermalTest, TheGlowDimsAsTheMechCoolsAndGoesOnceItHasOrTheMechDies) {
  Hit(fire);
  gw_node* light = mech->thermal.light;
  ASSERT_NE(light, nullptr);
  Hit(fire);
  EXPECT_FLOAT_EQ(mech->thermal.level, 0.6f) << "hits add up";
  EXPECT_EQ(mech->thermal.light, light) << "one glow for any number of hits";
  EXPECT_EQ(light->parent_count, 1);
  mech->UpdateHeat(8.0f);  // 0.05 a second: 0.2 is left, below the full glow
  EXPECT_NEAR(mech->thermal.level, 0.2f, 1e-5f);
  ASSERT_NE(mech->thermal.light, nullptr);
  EXPECT_NEAR(Colour().x, 1.0f, 1e-4f) << "the weapon's colour, not darkened";
  EXPECT_NEAR(Colour().y, 0.5f, 1e-4f);
  EXPECT_NEAR(Strength(), std::sqrt(0.8f), 1e-4f) << "weaker";
  mech->UpdateHeat(4.0f);
  EXPECT_EQ(mech->thermal.light, nullptr) << "cooled down, the glow has gone";
  EXPECT_EQ(mech->thermal.flags, 0u);
  EXPECT_EQ(light->parent_count, 0) << "the light is off the mech, back in its pool";
  EXPECT_FLOAT_EQ(static_cast<gw_light*>(light->class_data)->ambient, 1.0f) << "at full strength for its next use";

  // Frozen through, the mech warms back to 0 the same way.
  Hit(ice);
  mech->UpdateHeat(3.0f);
  EXPECT_NEAR(mech->thermal.level, -0.05f, 1e-5f);
  mech->UpdateHeat(1.0f);
  EXPECT_EQ(mech->thermal.light, nullptr);

  Hit(fire);
  ASSERT_NE(mech->thermal.light, nullptr);
  mech->Destroy();
  EXPECT_EQ(mech->thermal.light, nullptr) << "a wreck does not glow";
  EXPECT_EQ(mech->thermal.level, 0.0f);
  Hit(fire);
  EXPECT_EQ(mech->thermal.light, nullptr) << "nor does a hit on it light one";
}

}  // namespace
