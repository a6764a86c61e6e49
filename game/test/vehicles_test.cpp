// Vehicles and controllers: the hit record and its runs, friendly fire, the vehicle's answers
// through its AI pilot, forgetting an entity, and binding a controller to a model.
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "world/groundVehicle.h"
#include "world/vehicleSerial.h"
#include "worldFakes.h"

namespace {

using korv3test::FakeMech;
using korv3test::FakePilot;
using korv3test::FakeVehicle;

// Exercises vehicles and their controllers without a frame loop: a test sets the game clock or a
// flag, calls one method and reads what it left behind. Calls that pass from one object to
// another, such as from a victim's controller to the shooter's, are caught by small local
// subclasses that override a virtual and store its argument. The game clock, the nominal gravity
// and the controller serial are global, so tests that change the first two set them back to 0, and
// the one on the serial compares with the value it found.
class VehicleTest : public korv3test::WorldTest {};

// Keeps the victims in the order they are reported, so that a test can check both who was named
// and how often.
class FriendlyFireRecorder : public CController {
 public:
  void OnFriendlyFire(CVehicle* victim) override { victims.push_back(victim); }
  std::vector<CVehicle*> victims;
};

TEST_F(VehicleTest, HitRunsRestartAfterThreeSecondsOrAnotherAttacker) {
  CWorldEntity* a = make<FakeVehicle>("a", 0, 0, 2);
  CWorldEntity* b = make<FakeVehicle>("b", 0, 0, 2);
  // Each row starts from the state the one before it left; gap is the time since the previous hit.
  // From the first hit at 10 the clock runs 12.9, 16.0, 16.5, 17.0, 17.0, and the run start goes
  // 10, 16.0, 16.5, 16.5, 17.0. The last row shows that a hit without an attacker also counts as a
  // change of attacker.
  struct Case {
    float gap;
    CWorldEntity* attacker;
    bool restarts;
  } cases[] = {{2.9f, a, false}, {3.1f, a, true}, {0.5f, b, true}, {0.5f, b, false}, {0.0f, nullptr, true}};
  CController c;
  qTimerGameTime = 10.0f;
  c.OnHit(nullptr, nullptr, 1.0f, a);
  float start = 10.0f;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.gap);
    qTimerGameTime += k.gap;
    c.OnHit(nullptr, nullptr, 1.0f, k.attacker);
    if (k.restarts) start = qTimerGameTime;
    // The run start moves only on a restart, whereas the latest hit and the attacker are replaced
    // by each hit.
    EXPECT_EQ(c.GetHitRecord().runStart, start);
    EXPECT_EQ(c.GetHitRecord().latestHit, qTimerGameTime);
    EXPECT_EQ(c.GetHitRecord().attacker, k.attacker);
  }
  const float last = qTimerGameTime;
  qTimerGameTime = last + 1.0f;
  // The limit of one second is inclusive: exactly 1.0 later still counts, 1.001 does not.
  EXPECT_TRUE(c.WasHitRecently());
  qTimerGameTime = last + 1.001f;
  EXPECT_FALSE(c.WasHitRecently());
  qTimerGameTime = 0;
}

TEST_F(VehicleTest, ATeamMatesHitNotifiesTheShootersController) {
  FakeVehicle* victim = make<FakeVehicle>("victim", 0, 0, 1);
  // A shooter whose controller records what it is told.
  struct Shooter : FakeVehicle {
    using FakeVehicle::FakeVehicle;
    // The shooter is notified through this virtual, so returning the recorder puts it in place of
    // the controller the fake already has.
    CController* GetController() override { return &recorder; }
    FriendlyFireRecorder recorder;
  };
  Shooter* mate = make<Shooter>("mate", 0, 0, 1);
  Shooter* enemy = make<Shooter>("enemy", 0, 0, 2);
  CController& c = victim->controller;
  // Three hits that must stay quiet: from the other team, from nobody, and from the victim itself,
  // which is on its own team but is no team mate.
  c.OnHit(nullptr, nullptr, 1.0f, enemy);
  c.OnHit(nullptr, nullptr, 1.0f, nullptr);
  c.OnHit(nullptr, nullptr, 1.0f, victim);
  EXPECT_TRUE(enemy->recorder.victims.empty());
  c.OnHit(nullptr, nullptr, 1.0f, mate);
  EXPECT_EQ(mate->recorder.victims, (std::vector<CVehicle*>{victim}));
}

// A pilot whose answers are plain fields, so that a test can make it disagree with the vehicle's
// own state.
class TestPilot : public FakePilot {
 public:
  CAiPilotParams* GetPilotParams() override { return &params; }
  void OnSensorReset() override { ++resets; }
  bool IsPilotAlive() override { return pilotAlive; }
  bool IsSensorActive() override { return sensing; }
  CAiPilotParams params;
  int resets = 0;
  bool pilotAlive = true, sensing = true;
};

TEST_F(VehicleTest, AVehicleAnswersThroughItsPilot) {
  FakeVehicle* v = make<FakeVehicle>("v", 0, 0, 1);
  EXPECT_EQ(v->AsVehicle(), v);
  EXPECT_EQ(v->GetDisplayName(), nullptr);
  EXPECT_TRUE(v->IsAlive());
  v->alive = 0;
  EXPECT_FALSE(v->IsAlive());  // without a pilot: exactly the flag
  v->alive = 1;
  TestPilot pilot;
  pilot.params.pilotName = "Ridge";
  v->controller.pilot = &pilot;
  EXPECT_STREQ(v->GetDisplayName(), "Ridge");
  // The vehicle's own flag is still 1 here, so the false answers below can only come from the
  // pilot.
  pilot.pilotAlive = false;
  pilot.sensing = false;
  EXPECT_FALSE(v->IsAlive());
  EXPECT_FALSE(v->IsSensorActive());
  v->OnSensorReset();
  EXPECT_EQ(pilot.resets, 1);
}

TEST_F(VehicleTest, ForgettingDropsLocksAndTellsTheController) {
  struct Locks : CWeaponSet {
    void DropLocksOn(CWorldEntity* e) override { dropped.push_back(e); }
    float GetAmmoMassFactor() override { return 0.75f; }
    std::vector<CWorldEntity*> dropped;
  };
  // Overrides only the forgetting; the ammo mass factor asked for below still comes from
  // CController itself.
  struct Forgetful : CController {
    void ForgetEntity(CWorldEntity* e) override { forgotten.push_back(e); }
    std::vector<CWorldEntity*> forgotten;
  };
  struct V : FakeVehicle {
    using FakeVehicle::FakeVehicle;
    CController* GetController() override { return &forgetful; }
    Forgetful forgetful;
  };
  V* v = make<V>("v", 0, 0, 1);
  FakeVehicle* other = make<FakeVehicle>("o", 0, 0, 2);
  auto* locks = new Locks;
  v->weaponSet = locks;
  // A null argument to GetAmmoMassFactor stands for the controller's owner, so the owner has to be
  // set before the 0.75 of its weapon set can be found.
  v->forgetful.SetOwner(v);
  EXPECT_EQ(v->forgetful.GetAmmoMassFactor(nullptr), 0.75f);
  EXPECT_EQ(v->forgetful.GetAmmoMassFactor(other), 1.0f);  // no weapon set
  v->contacts.push_back(new SensorContact(v, other));
  // One call has to clear three places that may hold the entity: the weapon locks, the controller
  // and the contact list. A pointer left in one of them would dangle once the entity is deleted.
  v->ForgetEntity(other);
  EXPECT_EQ(locks->dropped, (std::vector<CWorldEntity*>{other}));
  EXPECT_EQ(v->forgetful.forgotten, (std::vector<CWorldEntity*>{other}));
  EXPECT_TRUE(v->contacts.empty());
  EXPECT_NE(v->GetContactRecord(), nullptr);
  EXPECT_EQ(v->GetContactRecord(), v->contactRecord);
}

TEST_F(VehicleTest, TheVehicleControllerStoresWhatItIsGiven) {
  FakeVehicle* v = make<FakeVehicle>("v", 0, 0, 1);
  CVehicleController vc(v);
  // Calls go through the base reference, so the overrides are reached as they are by code that
  // knows only CController.
  CController& c = vc;
  EXPECT_EQ(c.GetVehicle(), v);
  EXPECT_EQ(c.AsVehicleController(), &vc);
  // Stored as given, even beyond -1; the sign alone makes the controller count as reversing.
  c.SetThrottle(-1.7f);
  c.SetTurn(0.4f);
  EXPECT_EQ(c.GetThrottle(), -1.7f);  // unclamped
  EXPECT_EQ(c.GetThrottleCommand(), -1.7f);
  EXPECT_EQ(c.GetTurnCommand(), 0.4f);
  EXPECT_TRUE(c.IsReversing());
  // Command flag 5 is the one that sets the fire trigger.
  c.SetCommandFlag(5);
  EXPECT_EQ(vc.fireTrigger, 1);
  c.StopAll();
  EXPECT_EQ(c.GetThrottle(), 0.0f);
  EXPECT_EQ(c.GetTurn(), 0.0f);
  EXPECT_FALSE(c.IsDriving());
  EXPECT_EQ(c.Update(0.1f), 0);
  EXPECT_TRUE(vc.IsInert());
  EXPECT_EQ(vc.GetGoalNodeId(), -1);
  // Reset clears the state words and takes the gravity in force at that moment, so it has to be
  // set before the call.
  SetNominalGravity(-9.8f);
  vc.dynamics.stateWords[0] = 7;
  vc.Reset();
  EXPECT_EQ(vc.dynamics.stateWords[0], 0u);
  EXPECT_EQ(vc.dynamics.params.gravity, -9.8f);
  SetNominalGravity(0);
}

TEST_F(VehicleTest, BindingAModelFindsItsPartsAndFirepoints) {
  // The tree is built by hand with a gun and two of its three firepoints, and with no body, so
  // that both the parts found and the fallbacks for absent ones are covered. Parts are matched by
  // their node description.
  gw_node* root = place("tank", 100, 0, -100);
  gwObject3DSetRotate(root, 0.0f, 0.5f, 0.0f);
  gw_node* gun = gwObject3DNew();
  gwNodeSetDescription(gun, "gun");
  gwObject3DSetTranslate(gun, 0, 2, -1);
  gwNodeAddChild(root, gun);
  gw_node* centre = gwObject3DNew();
  gwNodeSetDescription(centre, "fpnt_c");
  gwObject3DSetTranslate(centre, 0, 0, -4);
  gwNodeAddChild(gun, centre);
  gw_node* left = gwObject3DNew();
  gwNodeSetDescription(left, "fpnt_l");
  gwObject3DSetTranslate(left, 1, 0, -3);
  gwNodeAddChild(gun, left);
  FakeVehicle* v = new FakeVehicle(root, 2);

  CVehicleController none(nullptr);
  const int serial = gVehicleControllerSerial;
  none.BindModel();  // no owner: nothing
  EXPECT_EQ(none.maxHealth, 0.0f);
  EXPECT_EQ(gVehicleControllerSerial, serial);

  CVehicleController vc(v);
  vc.BindModel();
  // Binding takes the current serial and then advances it, so the controller holds the value from
  // before the call.
  EXPECT_EQ(vc.serial, serial);
  EXPECT_EQ(gVehicleControllerSerial, serial + 1);
  EXPECT_FLOAT_EQ(vc.dynamics.angles.y, 0.5f);
  EXPECT_EQ(vc.gun, gun);
  EXPECT_EQ(vc.body, nullptr);
  EXPECT_EQ(vc.gunOffset.y, 2.0f);
  // Firepoints are kept relative to the gun. The centre one lies 4 in front of it, which gives the
  // inverse distance 1 / 4 = 0.25.
  EXPECT_EQ(vc.firepointCentre.z, -4.0f);
  EXPECT_FLOAT_EQ(vc.inverseFirepointDistance, 0.25f);
  EXPECT_EQ(vc.firepointLeft.x, 1.0f);
  EXPECT_EQ(gwNodeFindByName(gun, "fpnt_l"), nullptr);  // taken out of the model
  EXPECT_NE(gwNodeFindByName(gun, "fpnt_c"), nullptr);
  EXPECT_FLOAT_EQ(vc.beamRight.x, -1.51f);  // no right firepoint: the default beam
  EXPECT_FLOAT_EQ(vc.beamRight.z, -2.46f);
  EXPECT_EQ(vc.weapons.beamTargetDirection.z, 1.0f);
  // No record has been read, so these are the values that binding itself gives.
  EXPECT_EQ(vc.maxHealth, 100.0f);
  EXPECT_EQ(vc.health, 100.0f);
}

TEST_F(VehicleTest, TheGroundFamilyIsFoundFromAnyVehicle) {
  struct Ground : korv3test::FakeOf<CGroundVehicle> {
    using korv3test::FakeOf<CGroundVehicle>::FakeOf;
  };
  Ground* g = make<Ground>("g", 0, 0, 2);
  // Asked through the CVehicle pointer: a ground vehicle answers with itself and a mech with null,
  // so callers have to check before using the result.
  CVehicle* v = g;
  EXPECT_EQ(v->AsGroundVehicle(), g);
  EXPECT_FALSE(v->AsGroundVehicle()->Crush(10.0f));
  EXPECT_EQ(make<FakeMech>("m", 0, 0, 1)->AsGroundVehicle(), nullptr);
}

}  // namespace
