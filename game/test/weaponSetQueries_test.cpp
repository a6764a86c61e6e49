// What pilots and vehicles ask of weapons besides the trigger: the selection's range and
// ammunition by fire mode, arming, the AI's volley, readiness and rounds, and the weapon slots
// of a vehicle that fires without a weapon set.
#include <cstring>
#include <string>

#include "qReader.h"
#include "qWeapon.h"
#include "weaponFixture.h"

namespace {

class WeaponQueries : public WeaponTest {
 protected:
  // A weapon at a fresh firepoint under the part, in the group.
  CWeapon* mount(TestMech* m, const char* weapon, int part, int group) {
    static int serial = 0;
    const std::string name = "gun" + std::to_string(serial++) + "_";
    gw_node* n = object(name.c_str(), 0, 0, -1, m->GetPart(part)->node);
    n->kind_bits = uint32_t(part);
    n->environment_data = m->GetPart(part);
    if (!m->weaponSet) m->weaponSet = new CWeaponSet(m);
    return m->weaponSet->AddWeaponAt(CMechLib::FindWeapon(weapon), m->GetNode(), name.c_str(), group);
  }
};

// A group of an empty autocannon and a laser: one weapon alone answers for itself, the group
// with its longest range and any weapon that can still fire.
TEST_F(WeaponQueries, TheSelectionsRangeAndAmmunitionByFireMode) {
  ASSERT_EQ(loadSampleWeapons(), 0);
  TestMech* m = makeMech();
  CWeapon* cannon = mount(m, "AC10", 1, 0);
  CWeapon* laser = mount(m, "Laser_Medium", 2, 0);
  ASSERT_TRUE(cannon && laser);
  CWeaponSet* set = m->weaponSet;
  CWeaponSet empty(m);
  EXPECT_EQ(empty.SelectedRange(), 0.0f) << "no weapon";
  EXPECT_FALSE(empty.SelectedHasAmmo());
  ASSERT_TRUE(set->SelectGroup(0));
  cannon->GetBin()->SetRounds(0);
  ASSERT_EQ(set->GetSelectedWeapon(), cannon);
  const float longest = std::max(cannon->GetRange(), laser->GetRange());
  struct Case {
    int mode;
    int rounds;
    float range;
    bool ammunition;
  } cases[] = {{CWeaponSet::SINGLE, 0, cannon->GetRange(), false},
               {CWeaponSet::CHAIN, 4, cannon->GetRange(), true},
               {CWeaponSet::GROUP, 0, longest, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    set->SetFireMode(c.mode);
    cannon->GetBin()->SetRounds(c.rounds);
    EXPECT_FLOAT_EQ(set->SelectedRange(), c.range);
    EXPECT_EQ(set->SelectedHasAmmo(), c.ammunition);
  }
}

TEST_F(WeaponQueries, ADisarmedSetStopsFiringDropsItsAimAndFiresNothing) {
  ASSERT_EQ(loadSampleWeapons(), 0);
  TestMech* m = makeMech();
  CWeapon* cannon = mount(m, "AC10", 1, 0);
  ASSERT_NE(cannon, nullptr);
  cannon->GetBin()->SetRounds(10);
  CWeaponSet* set = m->weaponSet;
  ASSERT_TRUE(set->SelectGroup(0));
  const qVec3 aim{0, 0, -50};
  set->SetAimPoint(&aim);
  // One shot a press: released and pressed again, the trigger fires again.
  auto press = [&] {
    set->SetTrigger(false);
    frames(set, 20);
    set->SetTrigger(true);
    frames(set, 1);
  };
  press();
  ASSERT_EQ(cannon->GetRounds(), 9);
  set->SetArmed(false);
  EXPECT_EQ(set->GetAimPoint(), nullptr);
  EXPECT_EQ(set->trigger, 0);
  EXPECT_EQ(set->previousTrigger, 0);
  set->SetAimPoint(&aim);
  press();
  EXPECT_EQ(cannon->GetRounds(), 9) << "disarmed";
  set->SetArmed(true);
  press();
  EXPECT_EQ(cannon->GetRounds(), 8) << "armed again";
}

TEST_F(WeaponQueries, TheAiVolleyFiresEveryWeaponForItsTime) {
  ASSERT_EQ(loadSampleWeapons(), 0);
  TestMech* m = makeMech();
  CWeapon* left = mount(m, "Laser_Medium", 2, 0);
  CWeapon* right = mount(m, "Laser_Medium", 3, 3);
  CWeaponSet* set = m->weaponSet;
  set->FireAll(0.25f);
  EXPECT_TRUE(left->IsFiring() && right->IsFiring());
  EXPECT_EQ(set->timedState, 1);
  frames(set, 2, 0.1f);
  EXPECT_EQ(set->timedState, 2);
  frames(set, 1, 0.1f);
  EXPECT_EQ(set->timedState, 3) << "over after 0.25 s";
}

// Ready by the type's AI refire gate (the long-range missiles have one, the autocannon none),
// and rounds left (a beam always has them).
TEST_F(WeaponQueries, ReadinessForTheAiAndRoundsLeft) {
  ASSERT_EQ(loadSampleWeapons(), 0);
  TestMech* m = makeMech();
  CWeapon* lrm = mount(m, "LRM20", 7, 0);
  CWeapon* cannon = mount(m, "AC10", 8, 1);
  CWeapon* laser = mount(m, "Laser_Medium", 2, 2);
  ASSERT_TRUE(lrm && cannon && laser);
  EXPECT_TRUE(lrm->IsReadyForAi());
  lrm->GetDef()->StartAiRefire();
  EXPECT_FALSE(lrm->IsReadyForAi()) << "the gate shuts for its gap";
  EXPECT_FALSE(mount(m, "LRM20", 1, 4)->IsReadyForAi()) << "the gate is the type's";
  qTimerGameTime += 100.0f;
  EXPECT_TRUE(lrm->IsReadyForAi());
  cannon->GetDef()->StartAiRefire();
  EXPECT_TRUE(cannon->IsReadyForAi()) << "no gap";
  cannon->GetBin()->SetRounds(0);
  EXPECT_FALSE(cannon->HasAmmo());
  cannon->GetBin()->SetRounds(2);
  EXPECT_TRUE(cannon->HasAmmo());
  EXPECT_TRUE(laser->HasAmmo());
}

class SlotTruck : public StandingVehicle<CVehicle> {
 public:
  SlotTruck(gw_node* node, uint32_t team) : StandingVehicle<CVehicle>(node, team), controller(this) {}
  CController* GetController() override { return &controller; }
  CVehicleController controller;
};

bool slotActive(gw_node* n) { return n && (n->flags & GW_NODE_ACTIVE); }

// Slots read from the vehicle's block: a dual weapon fires from its "_L" and "_R" nodes, a
// single one from the node of its name; a beam gets its beam; only the first slot's
// firepoints are active. A type the weapons file lacks is reported and skipped.
TEST_F(WeaponQueries, AVehicleReadsItsWeaponSlots) {
  ASSERT_EQ(loadSampleWeapons(), 0);
  const std::string cannon = qWepFindType("AC10")->name, laser = qWepFindType("Laser_Medium")->name;
  gw_node* body = object("truck", 0, 0, 0);
  gw_node* left = object((cannon + "_L").c_str(), -1, 1, 0, body);
  gw_node* right = object((cannon + "_R").c_str(), 1, 1, 0, body);
  gw_node* beam = object(laser.c_str(), 0, 2, 0, body);
  auto* truck = new SlotTruck(body, 0);
  vehicles_.push_back(truck);
  const char* text = "weapons ( (AC10 1 1 20 7 8.5) (Nope 0) (Laser_Medium 0 0 0) )";
  qRdrValue* block = qRdrParseText(text, std::strlen(text));
  ASSERT_NE(block, nullptr);
  qErrClearRecords();
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    ASSERT_EQ(truck->ReadWeaponSlots(block, kind), 2);
    const VehicleWeaponState& w = truck->controller.weapons;
    ASSERT_EQ(w.slotCount, 2);
    EXPECT_EQ(w.currentSlot, 0);
    const VehicleWeaponSlot& a = w.slots[0];
    EXPECT_EQ(a.type, qWepFindType("AC10"));
    EXPECT_TRUE(a.dual);
    EXPECT_TRUE(a.hasRounds);
    EXPECT_EQ(a.rounds, 20);
    ASSERT_EQ(a.valueCount, 2);
    EXPECT_FLOAT_EQ(a.values[1], 8.5f);
    EXPECT_EQ(a.firepoints[0], left);
    EXPECT_EQ(a.firepoints[1], right);
    EXPECT_EQ(a.beam, nullptr);
    EXPECT_TRUE(slotActive(left) && slotActive(right)) << "the current slot's firepoints";
    const VehicleWeaponSlot& b = w.slots[1];
    EXPECT_FALSE(b.dual);
    EXPECT_EQ(b.firepoints[0], beam);
    EXPECT_FALSE(slotActive(beam));
    EXPECT_NE(b.beam, nullptr);
  }
  EXPECT_EQ(qErrCount("vehicle truck: weapon Nope: no QWEP_ID"), 2);
  qRdrFree(block);
  // A mech's weapons are its weapon set: it has no slots.
  EXPECT_EQ(makeMech("walker")->ReadWeaponSlots(nullptr, 0), 0);
}

}  // namespace
