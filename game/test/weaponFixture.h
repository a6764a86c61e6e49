// The weapon module started with the game's definitions on its types, and a small mech that
// carries a weapon set: a node tree with a torso, two arms and two side torsos (each a body part
// whose node holds its part id), the sample chassis' weapon slots, and its configurations.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../../engine/qWeapon/test/wepFixture.h"
#include "common/forceFeedback.h"
#include "common/worldState.h"
#include "hud/hudWeaponList.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "mech/mechReader.h"
#include "mech/standingVehicleBase.h"
#include "mech/weapon.h"
#include "mech/weaponDef.h"
#include "mech/weaponSet.h"
#include "qEntity.h"
#include "qRandom.h"

// The fire records the test mechs' weapons sent (code 22), in order.
struct WeaponEventRecord {
  CVehicle* vehicle;
  int code;
  int weaponIndex;
  int firing;
};
inline std::vector<WeaponEventRecord>& WeaponEventLog() {
  static std::vector<WeaponEventRecord> log;
  return log;
}

class TestMech : public StandingVehicle<CMech> {
 public:
  void NetSendEvent(int code, intptr_t value) override {
    if (code == 22) WeaponEventLog().push_back({this, code, static_cast<int>(value & 15), 1});
  }
  TestMech(gw_node* node, uint32_t team) : StandingVehicle<CMech>(node, team) {}
  CMechDefinition* GetChassisDefinition() override { return definition; }
  CMechPart* GetPart(int id) override {
    for (auto& p : parts)
      if (p->node && int(p->node->kind_bits & 0xFF) == id) return p.get();
    return nullptr;
  }
  bool HasEquipmentAt(int id, int location) const override { return id == 3 && location == fireControlAt; }
  const CMechConfig* GetConfig() const override { return config; }
  void AddHeat(float amount) override { heatGained += amount; }
  float GetHeatLevel() override { return heatLevel; }
  CController* GetController() override { return controller; }

  CMechDefinition* definition = nullptr;
  const CMechConfig* config = nullptr;
  std::vector<std::unique_ptr<CMechPart>> parts;
  int fireControlAt = -1;
  float heatGained = 0;
  float heatLevel = 0;
  CController* controller = nullptr;
};

class WeaponTest : public WepTest {
 protected:
  enum { kThrenn = 3 };

  void SetUp() override {
    WepTest::SetUp();
    qSRand(1);
    qTimerGameTime = 0;
    WeaponEventLog().clear();
    // A joystick that feels the recoil: the headless recorder under a one-effect project.
    korv3test::writeFile("force_eff.ifr", "\"Recoil\" (kind constant duration 100 magnitude 10000)");
    plFfSetDriver(plFfHeadlessDriver());
    plFfHeadlessReset();
    force_ = std::make_unique<CForceFeedback>("force_eff.ifr", nullptr);
    CForceFeedback::SetInstance(force_.get());
    CHudWeaponList::changeCount() = 0;
  }
  void TearDown() override {
    force_.reset();
    plFfSetDriver(nullptr);
    SetPlayerMech(nullptr);
    for (CVehicle* v : vehicles_) delete v;
    vehicles_.clear();
    CMissileList::Destroy();
    CMechLib::Unload();
    qWepUnload(CWeaponDef::DestroyForType);
    WepTest::TearDown();
  }

  // Loads the weapons text with the game's hook.
  int loadGame(const std::string& text) {
    korv3test::writeFile("weapons.qrd", text);
    qWepUnload(CWeaponDef::DestroyForType);
    return qWepLoad(world, "weapons.qrd", CWeaponDef::CreateForType);
  }
  int loadGameTypes(const std::string& ballistics) { return loadGame("VERSION 2\nBALLISTICS (" + ballistics + ")\n"); }
  int loadSampleWeapons() {
    return loadGame(korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sample/weapons.qrd"));
  }

  // A mech at the origin facing -z, with body parts torso (1), larm (2), rarm (3), ltorso (7)
  // and rtorso (8); the arms sit 3 to the side, the side torsos 1.5.
  TestMech* makeMech(const char* name = "mech", uint32_t team = 0) {
    gw_node* root = object(name, 0, 0, 0);
    auto* m = new TestMech(root, team);
    vehicles_.push_back(m);
    struct P {
      const char* name;
      int id;
      float x, y;
    };
    const P parts[] = {
        {"torso", 1, 0, 4}, {"larm", 2, -3, 4}, {"rarm", 3, 3, 4}, {"ltorso", 7, -1.5f, 4}, {"rtorso", 8, 1.5f, 4}};
    for (const P& p : parts) {
      auto part = std::make_unique<CMechPart>(m);
      part->node = object(p.name, p.x, p.y, 0, root);
      part->node->kind_bits = uint32_t(p.id);
      part->node->environment_data = part.get();
      m->parts.push_back(std::move(part));
    }
    gwNodeUpdate(root);
    return m;
  }

  // The sample chassis definition (its slots and configurations) on the mech.
  CMechDefinition* sampleDefinition(TestMech* m) {
    korv3test::writeFile("dfn_threnn.qrd",
                         korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sample/dfn_threnn.qrd"));
    m->definition = CMechLib::ChassisDefinition(kThrenn);
    return m->definition;
  }

  // A set on the mech built from the sample configuration "standard": Laser_Medium on both arms
  // (group 0), AC10 in the right torso (group 1), LRM20 in the left torso (group 2).
  CWeaponSet* sampleSet(TestMech* m, const char* configuration = "standard") {
    CMechDefinition* def = sampleDefinition(m);
    if (!def) return nullptr;
    const CMechConfig* c = def->configs->Find(configuration);
    if (!c) return nullptr;
    m->config = c;
    m->weaponSet = new CWeaponSet(m);
    for (const CSalvageItem* item : c->Items())
      if (item->GetKind() == SALVAGE_WEAPON) m->weaponSet->AddWeapon(item);
    return m->weaponSet;
  }

  // Frames of the set: the game clock advances, then the set updates.
  static void frames(CWeaponSet* set, int n, float dt = 0.1f) {
    for (int i = 0; i < n; ++i) {
      qTimerGameTime += dt;
      set->Update(dt);
    }
  }
  static int eventsOf(int weaponIndex) {
    int n = 0;
    for (const WeaponEventRecord& e : WeaponEventLog()) n += e.weaponIndex == weaponIndex && e.firing == 1;
    return n;
  }

  std::vector<CVehicle*> vehicles_;
  std::unique_ptr<CForceFeedback> force_;
  static int forceStarts() {
    int n = 0;
    for (const std::string& line : plFfHeadlessLog()) n += line.rfind("start ", 0) == 0;
    return n;
  }
};
