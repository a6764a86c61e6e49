// The weapon set on a small mech: trigger edges in the three fire modes, group cycling, salvos,
// shared and unlimited bins, beams and their charge, aiming, the AI's choice, timed volleys,
// destruction by location, and the vehicles that read their weapons from a reader block.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../../engine/qWeapon/qWepLocal.h"
#include "ai/aiParams.h"
#include "common/hudLine.h"
#include "common/worldState.h"
#include "qModel.h"
#include "qUtil.h"
#include "weaponFixture.h"

namespace {

// Two ways to arm a mech. sampleMech lays out named firepoints and binds the chassis slots, which
// sampleSet then builds on; mount adds one weapon at a time, so a test can pick type, part and
// group itself. In both, part 1 is the torso, 2 the left arm and 3 the right arm, and ahead is
// negative z.
class WeaponSetTest : public WeaponTest {
 protected:
  // A mech with firepoint nodes under its parts, the sample weapons and chassis slots bound to
  // them.
  TestMech* sampleMech() {
    EXPECT_EQ(loadSampleWeapons(), 0);
    TestMech* m = makeMech();
    struct F {
      const char* name;
      int part;
      float x, z;
    };
    // Both torso firepoints hang under part 1, 1.5 to either side, so weapons there share one
    // location. Each node carries its part's number and pointer, which tie a weapon at that node
    // to the part that can be hit, submerged or destroyed.
    for (const F& f :
         {F{"fp_larm", 2, 0, -1}, F{"fp_rarm", 3, 0, -1}, F{"fp_ltorso", 1, -1.5f, -1}, F{"fp_rtorso", 1, 1.5f, -1}}) {
      CMechPart* part = m->GetPart(f.part);
      gw_node* n = object(f.name, f.x, 0, f.z, part->node);
      n->kind_bits = uint32_t(f.part);
      n->environment_data = part;
    }
    gwNodeUpdate(m->GetNode());
    if (CMechDefinition* def = sampleDefinition(m)) def->BindFirepoints(m->GetNode());
    return m;
  }
  // A weapon at a fresh firepoint under the part, in the group.
  CWeapon* mount(TestMech* m, const char* weapon, int part, int group) {
    // The counter lives as long as the process, so a firepoint name does not recur within a mech
    // or across tests. The closing underscore also keeps one name from being the start of another,
    // as gun1 would be of gun10.
    static int serial = 0;
    const std::string name = "gun" + std::to_string(serial++) + "_";
    gw_node* n = object(name.c_str(), 0, 0, -1, m->GetPart(part)->node);
    n->kind_bits = uint32_t(part);
    n->environment_data = m->GetPart(part);
    // The first mount creates the set, so a test must mount something before it reads weaponSet.
    if (!m->weaponSet) m->weaponSet = new CWeaponSet(m);
    return m->weaponSet->AddWeaponAt(CMechLib::FindWeapon(weapon), m->GetNode(), name.c_str(), group);
  }
};

TEST_F(WeaponSetTest, TheTriggerStartsRepeatsAndStopsInEachFireMode) {
  struct Case {
    int mode;
    const char* fired;  // frame:weapon of every shot, frames from 1
  };
  // Presses begin in frames 1, 4 and 6. CHAIN has a fresh gun for each. SINGLE stays on weapon 0
  // and GROUP has spent all three in frame 1, so their later presses find guns still recharging
  // and fire nothing.
  const Case cases[] = {
      {CWeaponSet::CHAIN, "1:0 4:1 6:2 "},  // each release moves to the next weapon that can fire
      {CWeaponSet::SINGLE, "1:0 "},
      {CWeaponSet::GROUP, "1:0 1:1 1:2 "},
  };
  // Frame 2 holds the trigger down without a new press, so a shot logged there would mean that
  // holding counts as pressing.
  const int trigger[] = {1, 1, 0, 1, 0, 1, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TestMech* m = sampleMech();
    for (int i = 0; i < 3; ++i) ASSERT_NE(mount(m, "AC10", 1, 0), nullptr);
    CWeaponSet* set = m->weaponSet;
    // The three guns share one bin, so loading it through weapon 0 loads them all, and the count
    // read at the end covers the shots of all three: 29 left after SINGLE, 27 after the other
    // modes.
    set->GetWeapon(0)->GetBin()->SetRounds(30);
    set->SetFireMode(c.mode);
    WeaponEventLog().clear();
    std::string fired;
    for (int f = 0; f < 7; ++f) {
      // The size is taken before SetTrigger, so a shot is credited to this frame whether it is
      // logged by the trigger change or by the update.
      const size_t before = WeaponEventLog().size();
      set->SetTrigger(trigger[f]);
      frames(set, 1);
      for (size_t e = before; e < WeaponEventLog().size(); ++e)
        fired += std::to_string(f + 1) + ":" + std::to_string(WeaponEventLog()[e].weaponIndex) + " ";
    }
    EXPECT_EQ(fired, c.fired);
    EXPECT_EQ(set->GetWeapon(0)->GetRounds(), 30 - (c.mode == CWeaponSet::SINGLE ? 1 : 3));
    // Each mode needs a world without the last mode's mech and shots. Tearing down before setting
    // up keeps the calls paired: the framework's own SetUp serves the first pass, and its final
    // TearDown clears what the last SetUp here made. Nothing taken from the mech may be used past
    // this point.
    TearDown();
    SetUp();
  }
}

TEST_F(WeaponSetTest, GroupCyclingSkipsEmptyGroupsAndWeaponsOutOfRoundsButNeverBeams) {
  TestMech* m = sampleMech();
  mount(m, "AC10", 1, 0)->GetBin()->SetRounds(5);
  // Group 1 now holds a weapon that cannot fire and group 2 holds none, so stepping forward from 0
  // lands on 3, and the next step wraps round to 0. The laser needs no rounds and keeps group 3
  // selectable.
  CWeapon* streak = mount(m, "StreakSRM4", 1, 1);  // no rounds
  mount(m, "Laser_Medium", 2, 3);
  CWeaponSet* set = m->weaponSet;
  ASSERT_EQ(set->selectedGroup, 0);
  EXPECT_TRUE(set->NextGroup());
  EXPECT_EQ(set->selectedGroup, 3);
  EXPECT_TRUE(set->NextGroup());
  EXPECT_EQ(set->selectedGroup, 0);
  EXPECT_TRUE(set->PrevGroup());
  EXPECT_EQ(set->selectedGroup, 3);
  // Two rounds make group 1 selectable again: from 3 the cycle now goes to 0 and then to 1, where
  // it used to jump from 0 to 3.
  streak->GetBin()->SetRounds(2);
  EXPECT_TRUE(set->NextGroup());
  EXPECT_EQ(set->selectedGroup, 0);
  EXPECT_TRUE(set->NextGroup());
  EXPECT_EQ(set->selectedGroup, 1);
  // A refused selection returns false and leaves the former group selected.
  EXPECT_FALSE(set->SelectGroup(2));  // holds nothing
  EXPECT_EQ(set->selectedGroup, 1);
}

TEST_F(WeaponSetTest, ASalvoTakesItsRoundsOnceAndSendsItsFollowUpsOnTheNextFrames) {
  TestMech* m = sampleMech();
  CWeaponSet* set = sampleSet(m);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetCount(), 4);
  CWeapon* lrm = set->FindWeaponById(20);
  ASSERT_NE(lrm, nullptr);
  const CWeaponDef* def = lrm->GetDef();
  EXPECT_EQ(def->salvoTrueCount, 4);
  EXPECT_EQ(def->roundsPerTon, 24);  // MASS ammo 6 x 4
  lrm->GetBin()->SetRounds(24);
  ASSERT_TRUE(set->SelectGroup(2));
  set->SetTrigger(true);
  frames(set, 1);
  // The whole salvo is paid for when it starts, 24 - 4 = 20, although one missile has left so far.
  // The count must still be 20 after the last missile.
  EXPECT_EQ(lrm->GetRounds(), 20);
  EXPECT_EQ(eventsOf(lrm->GetIndex()), 1);
  // Missiles out after each following frame. The trigger is already released, so the follow-ups
  // come from the salvo itself; the repeated 4 shows that it ends there.
  const int shots[] = {2, 3, 4, 4};
  set->SetTrigger(false);
  for (int expected : shots) {
    frames(set, 1);
    EXPECT_EQ(eventsOf(lrm->GetIndex()), expected);
  }
  EXPECT_EQ(lrm->GetRounds(), 20);
}

TEST_F(WeaponSetTest, WeaponsOfATypeShareABinAndThePoolWeighsWhatIsLeft) {
  TestMech* m = sampleMech();
  CWeapon* a = mount(m, "AC10", 1, 0);
  CWeapon* b = mount(m, "AC10", 1, 1);
  CWeaponSet* set = m->weaponSet;
  ASSERT_EQ(a->GetBin(), b->GetBin());
  EXPECT_EQ(a->GetBin()->references, 2);
  // With no rounds held there is no full load to divide by, and the factor reads 1.
  EXPECT_FLOAT_EQ(set->GetAmmoMassFactor(), 1.0f);  // nothing held
  a->GetBin()->SetRounds(20);                       // 20 x damage 10
  EXPECT_FLOAT_EQ(set->GetAmmoMassFactor(), 1.0f);
  // Weapon b fires alone here, yet a's count falls with it, since both read the same bin.
  ASSERT_TRUE(set->SelectGroup(1));
  set->SetTrigger(true);
  frames(set, 1);
  EXPECT_EQ(a->GetRounds(), 19);
  EXPECT_EQ(b->GetRounds(), 19);
  // Rounds are weighted by damage: 19 x 10 left of 20 x 10 is 190 / 200. Loading the LRM adds its
  // 24 to both sides, giving 214 / 224 and not a fresh start at 1.
  EXPECT_FLOAT_EQ(set->GetAmmoMassFactor(), 0.95f);
  CWeapon* lrm = mount(m, "LRM20", 1, 2);
  lrm->GetBin()->SetRounds(24);  // 24 x damage 1
  EXPECT_FLOAT_EQ(set->GetAmmoMassFactor(), 214.0f / 224.0f);

  // While unlimited, rounds and capacity both read -1. The bin's real count is kept beneath and
  // comes back as 19, so the trigger pull in between cost nothing.
  set->SetInfiniteAmmo(true);
  EXPECT_EQ(a->GetRounds(), -1);
  EXPECT_EQ(a->GetBin()->GetCapacity(), -1);
  // The trigger has been down since the last shot; without this release the next SetTrigger would
  // be no new press.
  set->SetTrigger(false);
  frames(set, 30);  // recharged
  set->SetTrigger(true);
  frames(set, 1);
  EXPECT_EQ(a->GetRounds(), -1);
  set->SetInfiniteAmmo(false);
  EXPECT_EQ(a->GetRounds(), 19);
  // Ejected through the set, the shared bin reads 0 for b as well. A second call straight after
  // returns false.
  EXPECT_TRUE(set->EjectAmmo());
  EXPECT_EQ(b->GetRounds(), 0);
  EXPECT_FALSE(set->EjectAmmo());
}

TEST_F(WeaponSetTest, ATimedBeamRunsOutItsChargeAndRechargesSlowerWhenHot) {
  ASSERT_EQ(loadGameTypes("Laser_Small (BEAM () DAMAGE 2 RANGE 100 FIRE_RATE 0.01 HEAT 4"
                          "             U_FIRE_TIME 0.5 U_RECHARGE_TIME 1)"
                          "Laser_Large (BEAM () DAMAGE 2 RANGE 100 FIRE_RATE 0.01 HEAT 4"
                          "             U_FIRE_TIME 1 U_RECHARGE_TIME 1)"),
            0);
  TestMech* m = makeMech();
  CWeapon* small = mount(m, "Laser_Small", 2, 0);
  CWeapon* large = mount(m, "Laser_Large", 3, 1);
  ASSERT_TRUE(small && large && small->IsBeam());
  auto* beam = static_cast<CBeamWeapon*>(small);
  // Half a second of fire at 0.01 s a unit makes 50 units, so a frame of 0.1 s burns 10.
  EXPECT_EQ(beam->charge.capacity, 50);  // fire time x fire interval
  // The damage is averaged over the whole cycle, 0.5 s of fire and 1 s of recharge, hence the
  // division by 1.5; the result is about 1.33.
  EXPECT_FLOAT_EQ(small->GetDamageRate(), 2.0f * 2.0f * 0.5f / 1.5f);
  CWeaponSet* set = m->weaponSet;
  set->SetTrigger(true);
  frames(set, 1);
  ASSERT_TRUE(small->IsFiring());
  // Released after one frame on purpose: a beam this short keeps firing until its charge is gone.
  set->SetTrigger(false);
  int firingFrames = 1;
  // The count includes the frame that stops the beam. Frame 1 takes 1 unit, frames 2 to 6 take 10,
  // 10, 10, 10 and 9, and frame 7 finds nothing left. The limit of 20 ends the loop if the beam
  // never stops.
  for (int i = 0; i < 20 && small->IsFiring(); ++i, ++firingFrames) frames(set, 1);
  EXPECT_EQ(firingFrames, 7);  // 1 + 49 units at 10 a frame, then the stop
  EXPECT_EQ(beam->charge.rounds, 0);
  // The part it is mounted in takes the whole heat when the beam starts, the cycle adds the
  // used fraction of it again.
  EXPECT_NEAR(m->heatGained, 4.0f + 4.0f * 49 / 50, 1e-4f);
  // An empty timed beam refuses to start; it has to recharge first.
  EXPECT_FALSE(small->StartFire());  // not full

  struct Case {
    float heat;
    int frames;
    int charge;
  };
  // Cold, 50 units come back in 1 s, or 5 a frame, so 4 frames give 20. At heat 0.8, 8 frames give
  // 25 where a cold beam would have 40; at 2.0, 4 frames give 10, half the cold rate. The charge
  // is emptied before each case so that they do not add up.
  for (const Case& c : {Case{0, 4, 20}, Case{0.8f, 8, 25}, Case{2.0f, 4, 10}}) {
    SCOPED_TRACE(c.heat);
    beam->charge.rounds = 0;
    m->heatLevel = c.heat;
    frames(set, c.frames);
    EXPECT_EQ(beam->charge.rounds, c.charge);
  }

  ASSERT_TRUE(set->SelectGroup(1));
  set->SetTrigger(true);
  frames(set, 1);
  ASSERT_TRUE(large->IsFiring());
  set->SetTrigger(false);
  frames(set, 1);
  EXPECT_FALSE(large->IsFiring());  // a longer beam stops at the release
}

// A fire rate near 0 gives a beam of the largest charge, used up in its first frames.
TEST_F(WeaponSetTest, ABeamOfAVanishingFireRateSpendsItsChargeAtOnce) {
  ASSERT_EQ(loadGameTypes("Laser_Small (BEAM () DAMAGE 2 RANGE 100 FIRE_RATE 1e-20 U_FIRE_TIME 0.5 U_RECHARGE_TIME 1)"),
            0);
  TestMech* m = makeMech();
  auto* beam = static_cast<CBeamWeapon*>(mount(m, "Laser_Small", 2, 0));
  ASSERT_TRUE(beam && beam->IsBeam());
  // 0.5 / 1e-20 is 5e19 units, far more than an int holds, so the capacity is held to a million.
  EXPECT_EQ(beam->charge.capacity, 1000000);
  m->weaponSet->SetTrigger(true);
  frames(m->weaponSet, 1);  // the start takes one unit, the next frame all the rest
  m->weaponSet->SetTrigger(false);
  frames(m->weaponSet, 1);
  EXPECT_EQ(beam->charge.rounds, 0);
  // As with any timed beam here, the frame that uses up the charge still counts as firing; the
  // next one stops it.
  frames(m->weaponSet, 1);
  EXPECT_FALSE(beam->IsFiring());
}

TEST_F(WeaponSetTest, UnderWaterABeamHasHalfItsRangeAndAProjectileWeaponCannotFire) {
  TestMech* m = sampleMech();
  CWeaponSet* set = sampleSet(m);
  ASSERT_NE(set, nullptr);
  CWeapon* laser = set->GetWeapon(0);
  CWeapon* ac10 = set->FindWeaponById(2);
  ac10->GetBin()->SetRounds(10);
  EXPECT_TRUE(ac10->CanFire());
  for (auto& p : m->parts) p->submerged = 1;
  EXPECT_FLOAT_EQ(laser->GetRange(), 135);
  EXPECT_FLOAT_EQ(ac10->GetRange(), 540);
  // UpdateArcFlags returns whether any weapon's state changed, so the first call after the dive is
  // true and a repeat with nothing new is false. The ranges above are already right before this
  // call, but CanFire is checked after it.
  EXPECT_TRUE(set->UpdateArcFlags(-1));
  EXPECT_FALSE(ac10->CanFire());
  EXPECT_TRUE(laser->CanFire());
  EXPECT_FALSE(set->UpdateArcFlags(-1));
  for (auto& p : m->parts) p->submerged = 0;
  // All parts are dry again, so the right arm's laser is refused for its side alone.
  EXPECT_TRUE(set->UpdateArcFlags(2));  // only the left arm's side
  EXPECT_TRUE(laser->CanFire());
  EXPECT_FALSE(set->GetWeapon(1)->CanFire());
}

TEST_F(WeaponSetTest, AnArmWeaponFiresAlongItsArmATorsoWeaponAtTheAimPoint) {
  TestMech* m = sampleMech();
  CWeaponSet* set = sampleSet(m);
  ASSERT_NE(set, nullptr);
  CWeapon* arm = set->GetWeapon(0);
  CWeapon* torso = set->FindWeaponById(2);
  ASSERT_EQ(arm->GetLocation(), 2);
  ASSERT_EQ(torso->GetLocation(), 1);
  const float a = 40.0f * float(M_PI) / 180.0f;
  for (CWeapon* w : {arm, torso}) {
    // The first call, without an aim point, only finds the muzzle. The aim point is then set 100
    // units from it, 40 degrees to the right, so the expected torso direction is exactly the sine
    // and cosine of that angle, about (0.64, 0, -0.77).
    ASSERT_TRUE(w->ComputeMuzzle(nullptr));
    const qVec3 mz = w->GetMuzzle();
    const qVec3 aim{mz.x + 100 * std::sin(a), mz.y, mz.z - 100 * std::cos(a)};
    ASSERT_TRUE(w->ComputeMuzzle(&aim));
    const qVec3 d = w->GetDirection();
    if (w == arm) {
      EXPECT_NEAR(d.z, -1.0f, 1e-5f);
      EXPECT_NEAR(d.x, 0.0f, 1e-5f);
    } else {
      EXPECT_NEAR(d.x, std::sin(a), 1e-4f);
      EXPECT_NEAR(d.z, -std::cos(a), 1e-4f);
    }
  }
  // The slot's offset places the muzzle: fp_larm sits 1 ahead of the left arm.
  ASSERT_TRUE(arm->ComputeMuzzle(nullptr));
  EXPECT_NEAR(arm->GetMuzzle().x, -3, 1e-5f);
  EXPECT_NEAR(arm->GetMuzzle().z, -1, 1e-5f);
}

TEST_F(WeaponSetTest, TheAiChoiceReachesEveryAnswerAndNeverOverheats) {
  ASSERT_EQ(loadGameTypes("Laser_Medium (BEAM () DAMAGE 5 RANGE 300 FIRE_RATE 1 HEAT 0.1 U_RECHARGE_TIME 1)"
                          "AC10 (DAMAGE 10 RANGE 500 VELOCITY 300 FIRE_RATE 0.5 HEAT 0.2)"
                          "SRM6 (DAMAGE 6 RANGE 250 VELOCITY 200 FIRE_RATE 0.5 HEAT 0.3)"),
            0);
  TestMech* m = makeMech();
  mount(m, "Laser_Medium", 2, 0);
  mount(m, "AC10", 1, 1)->GetBin()->SetRounds(10);
  mount(m, "SRM6", 1, 2)->GetBin()->SetRounds(10);
  // 10000 is beyond the longest range of 500, while 100 is within the shortest of 250, so range
  // rules out every weapon or none.
  gw_node* far = object("far", 0, 0, -10000);
  gw_node* near = object("near", 0, 0, -100);
  auto* farTarget = new TestMech(far, 0);
  auto* nearTarget = new TestMech(near, 0);
  vehicles_.push_back(farTarget);
  vehicles_.push_back(nearTarget);
  struct Case {
    float skill;
    float heat;
    CWorldEntity* target;
    std::set<int> answers;
  };
  const Case cases[] = {
      {1.0f, 0.0f, nearTarget, {3}},     // total heat 0.6 within the budget of 0.9
      {0.0f, 0.0f, nearTarget, {1, 2}},  // a group four times in five, else one weapon
      {0.0f, 2.0f, nearTarget, {0}},     // too hot for anything
      {1.0f, 0.0f, farTarget, {0}},      // out of every range
  };
  CWeaponSet* set = m->weaponSet;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.skill) + " " + std::to_string(c.heat));
    m->heatLevel = c.heat;
    std::set<int> seen;
    // The choice is partly random, so it is repeated and the answers are collected. At four groups
    // to one single weapon, 40 draws miss the single weapon about once in 7500 runs.
    for (int i = 0; i < 40; ++i) {
      const int r = set->ChooseFire(c.target, c.skill, 1.0f);
      seen.insert(r);
      // The answer also leaves the set ready to fire: 2 goes with GROUP mode, 1 with SINGLE mode
      // and a selected weapon.
      if (r == 2) {
        EXPECT_EQ(set->fireMode, CWeaponSet::GROUP);
      }
      if (r == 1) {
        EXPECT_EQ(set->fireMode, CWeaponSet::SINGLE);
        ASSERT_NE(set->GetSelectedWeapon(), nullptr);
      }
    }
    EXPECT_EQ(seen, c.answers);
  }
  // From the pilot's parameters: the alpha-strike probability is the skill.
  struct Pilot : CController {
    CAiPilotParams* GetAiParams() override { return &params; }
    CAiPilotParams params;
  } pilot;
  pilot.params.block.alphaStrikeProbability = 1.0f;
  m->controller = &pilot;
  m->heatLevel = 0;
  EXPECT_EQ(set->ChooseFire(nearTarget), 3);
  // The pilot is a local of this test, while the mech lives on until TearDown, so the pointer must
  // be cleared before the pilot goes.
  m->controller = nullptr;
}

// The AI's heat budget counts what a volley really adds: every missile of a salvo heats, and a
// timed beam heats as it starts and again over its firing. HEAT 0.2 on a four-missile salvo and
// 0.1 on a timed beam make 1.0, past the budget of 0.9: no alpha strike, whatever the skill;
// each alone still fits.
TEST_F(WeaponSetTest, TheAiHeatBudgetCountsEveryMissileOfASalvoAndBothHeatsOfATimedBeam) {
  ASSERT_EQ(loadGameTypes("Laser_Medium (BEAM (TIMED_DAMAGE 1) DAMAGE 5 RANGE 300 FIRE_RATE 1 HEAT 0.1 "
                          "U_RECHARGE_TIME 1)"
                          "LRM20 (SALVO (count 4 radius 10 delay 0.5) DAMAGE 1 RANGE 600 VELOCITY 120 FIRE_RATE 0.2 "
                          "HEAT 0.2)"),
            0);
  TestMech* m = makeMech();
  mount(m, "Laser_Medium", 2, 0);
  mount(m, "LRM20", 1, 1)->GetBin()->SetRounds(10);
  auto* near = new TestMech(object("near", 0, 0, -100), 0);
  vehicles_.push_back(near);
  m->heatLevel = 0;
  std::set<int> seen;
  // Full skill would take the alpha strike whenever the heat allowed it. The beam counts 2 x 0.1
  // and the salvo 4 x 0.2: 0.2 and 0.8 each pass under 0.9, but their sum of 1.0 does not.
  for (int i = 0; i < 40; ++i) seen.insert(m->weaponSet->ChooseFire(near, 1.0f, 1.0f));
  EXPECT_EQ(seen.count(3), 0u) << "an alpha strike past the budget";
  EXPECT_FALSE(seen.count(0)) << "each weapon alone fits";
}

TEST_F(WeaponSetTest, ATimedVolleyEndsInTheFirstUpdateAfterItsTime) {
  TestMech* m = sampleMech();
  CWeaponSet* set = sampleSet(m);
  ASSERT_NE(set, nullptr);
  // The volley starts inside this call, before any update. Six updates bring it to 1.8 s, still in
  // state 2; the seventh reaches 2.1 s and moves it to state 3 with its end time cleared; one more
  // returns it to 0.
  set->FireAll(2.0f);
  EXPECT_EQ(set->timedState, 1);
  EXPECT_TRUE(set->GetWeapon(0)->IsFiring());
  frames(set, 6, 0.3f);  // 1.8 s
  EXPECT_EQ(set->timedState, 2);
  frames(set, 1, 0.3f);
  EXPECT_EQ(set->timedState, 3);
  EXPECT_EQ(set->timedEnd, 0);
  frames(set, 1, 0.3f);
  EXPECT_EQ(set->timedState, 0);
}

TEST_F(WeaponSetTest, DestroyingAnArmLeavesTheTorsoWeaponsAndReselects) {
  TestMech* m = sampleMech();
  CWeaponSet* set = sampleSet(m);
  ASSERT_NE(set, nullptr);
  // Without these rounds group 1 would be passed over when the second laser goes, as cycling skips
  // weapons that are out of rounds.
  set->FindWeaponById(2)->GetBin()->SetRounds(10);
  ASSERT_EQ(set->selectedGroup, 0);
  EXPECT_EQ(set->DestroyAtLocation(2), 1);
  EXPECT_TRUE(set->GetWeapon(0)->IsDestroyed());
  EXPECT_FALSE(set->GetWeapon(1)->IsDestroyed());
  EXPECT_EQ(set->selectedGroup, 0);  // the right arm's laser is left
  EXPECT_EQ(set->GetSelectedWeapon(), set->GetWeapon(1));
  EXPECT_EQ(set->DestroyAtLocation(3), 1);
  EXPECT_EQ(set->selectedGroup, 1);  // the AC10's group
  EXPECT_FALSE(set->FindWeaponById(2)->IsDestroyed());
  EXPECT_FALSE(set->FindWeaponById(20)->IsDestroyed());
  EXPECT_EQ(set->destroyedCount, 2);
  // The arm's weapon is already gone, so it is not counted a second time.
  EXPECT_EQ(set->DestroyAtLocation(2), 0);

  // The weakest of what is left by damage rate times rounds: the LRM without rounds.
  EXPECT_TRUE(set->DestroyWeakest(-1, false));
  // The LRM's bin was never loaded, so its product is 0 and it goes before the AC10 with its 10
  // rounds.
  EXPECT_TRUE(set->FindWeaponById(20)->IsDestroyed());
  set->FindWeaponById(2)->Damage(0.6f);
  EXPECT_FALSE(set->FindWeaponById(2)->IsDestroyed());
  // Damage adds up and is held to 1: 0.6 + 0.6 ends at 1.0, where the weapon is destroyed. With
  // two lasers and the LRM gone before it, the count comes to 4.
  set->FindWeaponById(2)->Damage(0.6f);
  EXPECT_FLOAT_EQ(set->FindWeaponById(2)->GetDamageState(), 1.0f);
  EXPECT_EQ(set->destroyedCount, 4);
}

TEST_F(WeaponSetTest, ASeventeenthWeaponIsRefusedWithAReport) {
  TestMech* m = sampleMech();
  for (int i = 0; i < 16; ++i) ASSERT_NE(mount(m, "AC10", 1, i % 5), nullptr) << i;
  qErrClearRecords();
  EXPECT_EQ(mount(m, "AC10", 1, 0), nullptr);
  EXPECT_EQ(m->weaponSet->GetCount(), 16);
  EXPECT_EQ(qErrCount("already holds 16"), 1);
  // The refused weapon must not leave a reference behind, or the shared bin would count 17.
  EXPECT_EQ(m->weaponSet->GetWeapon(15)->GetBin()->references, 16);
}

// A wall of 40 x 40 at z = -60 whose hits are recorded.
struct Hits {
  std::vector<float> damage;
};
// The user pointer has to be the Hits given at registration; the cast does not check it.
int recordHit(void* user, const QWepType*, const gw_di_hit*, float damage) {
  static_cast<Hits*>(user)->damage.push_back(damage);
  return 0;
}

// A truck that is its own source of commands: the test sets the controller's command flag, and
// UpdateWeapons takes it as the trigger.
class Truck : public StandingVehicle<CVehicle> {
 public:
  Truck(gw_node* node, uint32_t team) : StandingVehicle<CVehicle>(node, team), controller(this) {}
  CController* GetController() override { return &controller; }
  CVehicleController controller;
};

TEST_F(WeaponSetTest, AVehicleReadsItsWeaponsAndItsShotsReachTheTarget) {
  ASSERT_EQ(loadSampleWeapons(), 0);
  gw_node* body = object("truck", 0, 0, 0);
  object("gun", 0, 0, -2, body);
  object("firepoint", 0, 1, 0, body);
  gwNodeUpdate(body);
  auto* truck = new Truck(body, 0);
  vehicles_.push_back(truck);
  // Seven elements, of which the first, second and last are kept. The others fail in turn for an
  // unknown firepoint, an unknown type, a type that is no mech weapon, and a number in place of a
  // name. Elements are counted from 1 in the report, so (5 5) is element 6, and a bad one does not
  // stop those after it.
  const char* text =
      "weapons ( (StreakSRM4 5 firepoint \"gun\") (AC10 0) (AC10 3 firepoint \"nothere\") (Nope 1)"
      "          (ArtilleryShell 1) (5 5) (Laser_Medium 0) )";
  qRdrValue* block = qRdrParseText(text, std::strlen(text));
  ASSERT_NE(block, nullptr);
  qErrClearRecords();
  truck->ReadWeapons(block);
  // The block is freed before the set is used, so the set must not keep pointers into it.
  qRdrFree(block);
  CWeaponSet* set = truck->weaponSet;
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(set->GetCount(), 3);
  for (const char* message :
       {"vehicle truck: weapon AC10: no firepoint node named nothere", "vehicle truck: weapon Nope: no QWEP_ID",
        "vehicle truck: weapon ArtilleryShell: no MECH_WEAPON", "weapon element 6"})
    EXPECT_EQ(qErrCount(message), 1) << message;
  EXPECT_EQ(set->GetWeapon(0)->GetRounds(), 5);
  EXPECT_EQ(set->GetWeapon(1)->GetRounds(), -1);  // no rounds: unlimited
  EXPECT_EQ(set->GetWeapon(0)->GetGroup(), 0);
  EXPECT_EQ(set->GetWeapon(2)->GetGroup(), 0);
  EXPECT_EQ(set->selectedGroup, 0);

  gw_node* wall = gwObject3DNew();
  gwNodeSetDescription(wall, "wall");
  gwWorldAddChild(world, wall);
  Material mat{};
  MatlNew(&mat);
  Model3D* model = gModModelNew();
  // The quad stands square across the line of fire, 58 units ahead of the gun node at z = -2.
  qVec3 quad[4] = {{-20, -20, -60}, {20, -20, -60}, {20, 20, -60}, {-20, 20, -60}};
  gModModelAddPolygon(model, 4, quad, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&mat), 0, 1, nullptr, nullptr);
  gwNodeSetModel(wall, model);
  Hits hits;
  ASSERT_EQ(qWepSetDestroyCallback(&hits, wall, 1, recordHit), 1);

  // The flag is up for a single update, so one missile leaves and the rounds fall from 5 to 4.
  truck->controller.SetCommandFlag(1);
  truck->UpdateWeapons(0.1f);
  EXPECT_EQ(set->GetWeapon(0)->GetRounds(), 4);
  truck->controller.SetCommandFlag(0);
  // Steps the world by up to ten frames of 0.1 s, stopping at the first hit, so a shot that misses
  // ends in a failed size check and not in an endless loop.
  for (int i = 0; i < 10 && hits.damage.empty(); ++i) {
    qTimerFrameTime = 0.1f;
    gwListRunActionCallbacks();
  }
  ASSERT_EQ(hits.damage.size(), 1u);
  EXPECT_FLOAT_EQ(hits.damage[0], qWepFindType("StreakSRM4")->damage);
  // The callback holds the address of the local hits and must not outlive it.
  qWepRemoveHitCallbacks(wall);

  EXPECT_FLOAT_EQ(CVehicle::ScaleIncomingDamage(8), 8);  // the default intensity
}

TEST_F(WeaponSetTest, TheNetworkFiresAWeaponByIndexLockedOnTheNamedVehicle) {
  TestMech* m = sampleMech();
  CWeapon* streak = mount(m, "StreakSRM4", 1, 0);
  streak->GetBin()->SetRounds(10);
  CWeapon* laser = mount(m, "Laser_Medium", 2, 1);
  gw_node* n = object("target", 0, 0, -100);
  auto* target = new TestMech(n, 0);
  target->networkId = 7;
  vehicles_.push_back(target);
  CWeaponSet* set = m->weaponSet;
  WeaponEventLog().clear();
  struct Case {
    int index;
    int target;
    size_t events;
  };
  // Indexes outside the set and a target id that no vehicle has fire nothing; an unknown target
  // does not turn into an unguided shot. The last case does fire and still returns false, so the
  // result is no sign of success and the event log has to be read.
  for (const Case& c : {Case{16, -1, 0}, Case{-1, -1, 0}, Case{0, 99, 0}, Case{0, 7, 1}}) {
    SCOPED_TRACE(std::to_string(c.index) + " at " + std::to_string(c.target));
    WeaponEventLog().clear();
    EXPECT_FALSE(set->FireWeaponIndex(c.index, c.target, 1));
    EXPECT_EQ(WeaponEventLog().size(), c.events);
  }
  EXPECT_TRUE(streak->HasLockOn(target));
  // One round spent over four calls: the refused ones cost nothing.
  EXPECT_EQ(streak->GetRounds(), 9);
  set->DropLocksOn(target);
  EXPECT_FALSE(streak->HasLockOn(target));
  EXPECT_TRUE(set->FireWeaponIndex(laser->GetIndex(), -1, 1));
  EXPECT_TRUE(set->FireWeaponIndex(laser->GetIndex(), -1, 2));
  EXPECT_TRUE(set->FireWeaponIndex(laser->GetIndex(), -1, 3));  // a short beam runs its cycle out
}

TEST_F(WeaponSetTest, TheLocalPlayersWeaponsTellTheHudAndTheJoystick) {
  TestMech* m = sampleMech();
  CWeaponSet* set = sampleSet(m);
  ASSERT_NE(set, nullptr);
  SetPlayerMech(m);
  set->FindWeaponById(2)->GetBin()->SetRounds(10);
  ASSERT_TRUE(set->SelectGroup(1));
  // The counter is compared with its earlier value, since other changes, such as the group
  // selection above, may already have moved it.
  const int dirty = CHudWeaponList::changeCount();
  set->SetTrigger(true);
  frames(set, 1);
  EXPECT_GT(CHudWeaponList::changeCount(), dirty);
  EXPECT_EQ(forceStarts(), 1);
  EXPECT_EQ(force_->Get(CForceFeedback::kRecoil)->Params().gain, 6000);
  SetPlayerMech(nullptr);
  // The gun gets a release and 3 s to recharge, so it could fire again. Without that, an unchanged
  // effect count would say nothing about whose weapon it is.
  set->SetTrigger(false);
  frames(set, 30);  // recharged
  set->SetTrigger(true);
  frames(set, 1);
  EXPECT_EQ(forceStarts(), 1);  // another's weapon
}

}  // namespace

namespace {

// A critical hit of kind 1 in a part destroys the weakest weapon in that part's location and
// no other; a location without a usable weapon takes nothing.
TEST_F(WeaponSetTest, ACriticalHitDestroysAWeaponInThePartsLocation) {
  TestMech* m = sampleMech();
  CWeaponSet* set = sampleSet(m);
  ASSERT_NE(set, nullptr);
  m->active = 1;
  CMechPart* leftArm = m->GetPart(2);
  ASSERT_NE(leftArm, nullptr);
  EXPECT_TRUE(leftArm->OnCritical(1, 0));
  EXPECT_TRUE(set->GetWeapon(0)->IsDestroyed()) << "the left arm's laser";
  // The AC10 and the LRM hold no rounds and would rank lowest in the whole set, so their survival
  // shows that the choice is confined to the arm.
  for (int i = 1; i < set->GetCount(); ++i) EXPECT_FALSE(set->GetWeapon(i)->IsDestroyed()) << i;
  EXPECT_FALSE(leftArm->OnCritical(1, 0)) << "nothing left in the arm";
  EXPECT_FALSE(m->CritWeaponAt(6, false)) << "the head carries no weapon";
}

}  // namespace

namespace {

// The HUD sink is a plain function with no user pointer, so the lines are kept in a static. They
// outlast a test and have to be cleared before use.
std::vector<std::string>& lockLines() {
  static std::vector<std::string> lines;
  return lines;
}
void keepLockLine(float, const char* text) { lockLines().push_back(text); }

// A homing weapon that locks on the player's mech warns the player on the HUD; a lock on
// another mech, or by a weapon that does not home, says nothing.
TEST_F(WeaponSetTest, ALockOnThePlayersMechWarnsThePlayer) {
  ASSERT_EQ(qLocInit((std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg").c_str()), 1);
  TestMech* m = sampleMech();
  CWeapon* streak = mount(m, "StreakSRM4", 1, 0);
  CWeapon* laser = mount(m, "Laser_Medium", 2, 1);
  auto* player = new TestMech(object("player", 0, 0, -100), 0);
  auto* other = new TestMech(object("other", 20, 0, -100), 0);
  vehicles_.push_back(player);
  vehicles_.push_back(other);
  SetPlayerMech(player);
  HudLineSetSink(keepLockLine);
  lockLines().clear();
  // The two silent cases come first, so the empty check covers them alone: a homing weapon on
  // another mech, then a beam on the player.
  streak->LockOn(other, nullptr);
  laser->LockOn(player, nullptr);
  EXPECT_TRUE(lockLines().empty());
  streak->LockOn(player, nullptr);
  // The sink, the player and the message library are global. They are put back before the asserts,
  // because a failed ASSERT leaves the test at once and would hand them on to the next one.
  HudLineSetSink(nullptr);
  SetPlayerMech(nullptr);
  qLocTerm();
  ASSERT_EQ(lockLines().size(), 1u);
  EXPECT_EQ(lockLines()[0], "Warning: missile lock on you!");
}

}  // namespace
