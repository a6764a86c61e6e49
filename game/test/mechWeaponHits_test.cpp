// Sample mechs shooting at each other with the sample weapons: every weapon of the standard
// fitting sits on its part, a shot aimed at the other mech damages it whichever model variant
// it shows (the near one or the far one), a shot aimed wide leaves it whole, and a cool mech's
// AI fire choice finds weapons within its heat budget.
#include <gtest/gtest.h>

#include <vector>

#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechController.h"
#include "mech/mechParts.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qEntity.h"
#include "qRandom.h"
#include "qWeapon.h"
#include "sampleChassisFixture.h"

namespace {

// A mech controller that counts the hits its mech takes from another.
class CountingController : public CMechController {
 public:
  using CMechController::CMechController;
  void OnHit(const QWepType* type, const gw_di_hit* hit, float damage, CWorldEntity* attacker) override {
    if (attacker && attacker != GetVehicle()) ++hits;
    CMechController::OnHit(type, hit, damage, attacker);
  }
  int hits = 0;
};

class SampleMechFire : public SampleChassisTest {
 protected:
  void SetUp() override {
    SampleChassisTest::SetUp();
    SetMissionWorld(world);
    qSRand(55);
  }
  void TearDown() override {
    for (CMech* m : mechs) delete m;
    mechs.clear();
    qWepFreeAllShots();
    SetMissionWorld(nullptr);
    SampleChassisTest::TearDown();
  }

  // A sample mech with the standard fitting at (x, 0, z), facing yaw.
  CMech* Make(float x, float z, float yaw, int side, CountingController** controller) {
    auto* c = new CountingController(nullptr);
    CMech* m = CMech::Create(kThrenn, c, 0, nullptr);
    if (!m) {
      delete c;
      return nullptr;
    }
    m->ApplyConfig(0);
    const qVec3 at{x, 0, z};
    m->PlaceOnGround(&at, yaw);
    m->SetTeamCode(DefaultTeamCode(side));
    mechs.push_back(m);
    *controller = c;
    return m;
  }

  // Runs frames at 30 a second, the shooter's aim point held on the point each frame.
  void Run(int frames, CMech* shooter, const qVec3& aim) {
    for (int f = 0; f < frames; ++f) {
      time += 1.0f / 30;
      qTimerFrameTime = 1.0f / 30;
      qTimerGameTime = time;
      ++qVidFrameNumber;
      shooter->weaponSet->SetAimPoint(&aim);
      qEntUpdateAll(1.0f / 30);
      weapon_tick(qWepGetWeaponsNode());
    }
  }

  std::vector<CMech*> mechs;
  float time = 0;
};

TEST_F(SampleMechFire, EveryWeaponOfTheStandardFittingSitsOnItsPart) {
  CountingController* c = nullptr;
  CMech* m = Make(0, 0, 0, 0, &c);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->weaponSet->GetCount(), 4);
  // Two arm lasers, the autocannon and the missile rack on the torso's sides.
  const int parts[4] = {2, 3, 1, 1};
  for (int i = 0; i < 4; ++i) {
    const CWeapon* w = m->weaponSet->GetWeapon(i);
    ASSERT_NE(w->part, nullptr) << i;
    EXPECT_EQ(w->part->PartId(), parts[i]) << i;
    EXPECT_NE(w->firepoint, nullptr) << i;
    EXPECT_EQ(w->GetLocation(), parts[i]) << i;
  }
}

TEST_F(SampleMechFire, AShotAtTheOtherMechDamagesItAndAShotWideDoesNot) {
  struct Case {
    const char* what;
    int weapon;      // index in the standard fitting
    int variant;     // the target's model variant
    float distance;  // of the target ahead
    float wide;      // sideways offset of the aim point from the target: clear of the mech,
                     // and within the arm guns' cone, or they fire straight ahead
    bool hit;
  };
  const Case cases[] = {
      {"laser at the near model", 0, 0, 60, 0, true},
      {"laser at the far model", 0, 1, 60, 0, true},
      {"laser at 200 units: the beam lasts until it reaches", 0, 1, 200, 0, true},
      {"missiles at the near model", 3, 0, 60, 0, true},
      {"missiles at the far model", 3, 1, 60, 0, true},
      {"laser aimed wide", 0, 0, 60, 15, false},
      {"missiles aimed wide", 3, 0, 60, 15, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CountingController* shooterController = nullptr;
    CountingController* targetController = nullptr;
    CMech* shooter = Make(0, 0, 0, 0, &shooterController);
    CMech* target = Make(0, -k.distance, 3.14159265f, 1, &targetController);
    ASSERT_TRUE(shooter && target);
    Run(2, shooter, *target->GetTargetWorldPosition());
    target->SetModelVariant(k.variant);
    ASSERT_EQ(target->modelVariant, k.variant);
    qVec3 aim = *target->GetTargetWorldPosition();
    aim.x += k.wide;
    shooter->weaponSet->SetAimPoint(&aim);
    ASSERT_TRUE(shooter->weaponSet->GetWeapon(k.weapon)->StartFire());
    Run(60, shooter, aim);
    EXPECT_EQ(target->modelVariant, k.variant);
    EXPECT_EQ(targetController->hits > 0, k.hit);
    EXPECT_EQ(target->GetHealthFraction() < 1.0f, k.hit);
    EXPECT_EQ(shooterController->hits, 0);
    for (CMech* m : mechs) delete m;
    mechs.clear();
    qWepFreeAllShots();
  }
}

TEST_F(SampleMechFire, ACoolMechsFireChoiceFindsWeaponsWithinItsHeatBudget) {
  CountingController* c = nullptr;
  CMech* shooter = Make(0, 0, 0, 0, &c);
  CMech* target = Make(0, -60, 3.14159265f, 1, &c);
  ASSERT_TRUE(shooter && target);
  ASSERT_FLOAT_EQ(shooter->GetHeatLevel(), 0.0f);
  // The lowest skill: no alpha strike, a group or a single weapon that fits the budget.
  for (int i = 0; i < 8; ++i) EXPECT_NE(shooter->weaponSet->ChooseFire(target, 0.0f, 1.0f), 0) << i;
}

}  // namespace
