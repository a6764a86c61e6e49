// Objective conditions: which pairs give an objective, and when each condition holds, a table of
// cases per group over a small scene with the player's vehicle and named entities.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../../test_support/standingVehicle.h"
#include "../../test_support/worldFakes.h"
#include "common/worldState.h"
#include "hud/hud.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qClass.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "world/aiWaynet.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/missionServices.h"
#include "world/objective.h"
#include "world/sensors.h"
#include "world/valves.h"

namespace {

// The player's mech with the heat warnings and the targeted part the conditions read.
class ObjectivePlayer : public korv3test::StandingVehicle<CMech> {
 public:
  using StandingVehicle::StandingVehicle;
  // Both overrides hand out plain members, so a test can raise a warning or choose a part without
  // running heat or targeting. A part of -1 matches no named part.
  uint32_t GetHeatWarningFlags() const override { return heatWarnings; }
  int GetTargetedPart() const override { return targetedPart; }
  uint32_t heatWarnings = 0;
  int targetedPart = -1;
};

// A weapon of a type id whose recharge bar the test sets.
class FakeObjectiveWeapon : public CWeapon {
 public:
  // Only the id is set: the scripts name a weapon, and the id is what a name comes down to in the
  // conditions.
  explicit FakeObjectiveWeapon(int id) { weaponId = id; }
  float GetReadyFraction() const override { return ready; }
  // 1 is a full bar, a weapon ready to fire; anything below it is recharging.
  float ready = 1.0f;
};

class Conditions : public korv3test::WorldTest {
 protected:
  // The world comes first because the player needs a node in it, and the list pool and reader must
  // be up before any script text is parsed. The player is also the followed entity, since several
  // conditions hold only while the camera follows the player's mech.
  void SetUp() override {
    WorldTest::SetUp();
    qListPoolInit(64);
    qRdrInit(nullptr);
    player_ = new ObjectivePlayer(place("player", 0, 0, 0), 1u);
    SetPlayerMech(player_);
    SetFollowedEntity(player_);
  }
  void TearDown() override {
    GameCameraDelete();
    if (player_) {
      // The chassis record is taken off the player before it is deleted, so the player never
      // points at a freed one. The target and the weapon set are deleted here and nulled for the
      // same reason, which lets a test create them and simply leave them.
      player_->chassisData = nullptr;
      delete data_;
      data_ = nullptr;
      delete player_->currentTarget;
      player_->currentTarget = nullptr;
      delete player_->weaponSet;
      player_->weaponSet = nullptr;
    }
    // The mission clock, the pilot record, the player pointers and the valves are global, so a
    // value left behind would reach the next test.
    Mission().elapsed = 0;
    SetPilotRecord(false, -1);
    SetPlayerMech(nullptr);
    SetFollowedEntity(nullptr);
    ValveClearAll();
    qRdrTerm();
    WorldTest::TearDown();
  }
  // The objective of "type ( params )"; null when none.
  static std::unique_ptr<CObjective> parse(const char* type, const std::string& params) {
    // Parses the text as a mission script would give it. The returned objective belongs to the
    // caller.
    qRdrValue* v = qRdrParseText(params.data(), params.size());
    // The text's items form one list: that list is the parameter list.
    CObjective* o = v ? ParseObjectiveCondition(type, v) : nullptr;
    // The parsed text is freed before the objective is ever updated, so an objective has to copy
    // or resolve what it needs while it is being built.
    qRdrFree(v);
    return std::unique_ptr<CObjective>(o);
  }
  void moveTo(float x, float y, float z) {
    const qVec3 p{x, y, z};
    player_->SetPosition(&p);
  }
  // The player's chassis record with its HUD, as the mission's conditions read it.
  CHud* hud() {
    // The record is made on the first call only, so until a test calls this the player has no HUD.
    // The tests use that to check the conditions without one first; later calls return the HUD of
    // the same record.
    if (!data_) {
      data_ = new CMechData(3, "threnn");
      data_->valid = 1;
      player_->chassisData = data_;
    }
    return PlayerMechHud();
  }
  ObjectivePlayer* player_ = nullptr;
  CMechData* data_ = nullptr;
};

TEST_F(Conditions, WhichPairsGiveAnObjective) {
  gw_node* gate = place("gate", 0, 0, 0);
  gw_node* leaf = gwObject3DNew();
  gwNodeSetDescription(leaf, "leaf");
  gwNodeAddChild(gate, leaf);
  // The table keeps only a pointer to this text, so the string has to live as long as the table.
  const std::string weaponParams = std::string("weapon ( ") + CMechLib::WeaponName(3) + " )";
  struct Case {
    const char* type;
    const char* params;
    bool built;
    const char* report;
  };
  // Type names are case sensitive, and a description alone is not enough where a condition needs a
  // target. Weapon groups run from 1 to 5. A list with no usable member gives nothing, but one
  // good member is enough and the unknown one is dropped.
  const Case cases[] = {
      {"reach_area", "point ( 1 2 3 )", true, nullptr},
      {"Reach_Area", "point ( 1 2 3 )", false, nullptr},
      {"reach_area", "radius ( 5 )", false, nullptr},
      {"node_change", "node ( gate leaf ) state ( active )", true, nullptr},
      {"node_change", "node ( nosuch ) state ( active )", false, "Failed to find node (nosuch)"},
      {"node_change", "node ( gate twig )", false, "Failed to find subnode (twig) of root (gate)"},
      {"reach_velocity", "test ( LT )", false, nullptr},
      {"reach_velocity", "test ( LT ) velocity ( 5 )", true, nullptr},
      {"face_object", "entity ( gate )", true, nullptr},
      {"face_object", "desc ( x )", false, nullptr},
      {"obj_list", "goal_count ( 1 )", false, nullptr},
      {"obj_list", "list ( nonsense ( 1 ) )", false, nullptr},
      {"obj_list", "list ( valve_change ( valve ( a ) ) nonsense ( 1 ) )", true, nullptr},
      {"weapon_group_select", "group ( 6 )", false, nullptr},
      {"weapon_group_select", "group ( 0 )", false, nullptr},
      {"weapon_group_select", "group ( 5 )", true, nullptr},
      {"weapon_fire", "weapon ( nosuchgun )", false, nullptr},
      {"weapon_fire", weaponParams.c_str(), true, nullptr},
      {"weapon_select", weaponParams.c_str(), true, nullptr},
      {"weapon_select", "desc ( x )", false, nullptr},
      {"view_object", "entity ( gate )", true, nullptr},
      {"view_object", "desc ( x )", false, nullptr},
      {"aim_at_object", "node ( gate leaf )", true, nullptr},
      {"aim_at_object", "node ( nosuch )", false, "Failed to find node (nosuch)"},
      {"target_object", "entity ( gate ) part ( larm )", true, nullptr},
      {"target_object", "part ( larm )", false, nullptr},
      {"heat_warning", "desc ( x )", true, nullptr},
      {"time_limit", "desc ( x )", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params);
    // Cleared for every case, so the count of 1 below belongs to this case and not to an earlier
    // one with the same message.
    qErrClearRecords();
    EXPECT_EQ(parse(c.type, c.params) != nullptr, c.built);
    // A case without a report text leaves the error records unchecked.
    if (c.report) {
      EXPECT_EQ(qErrCount(c.report), 1);
    }
  }
}

TEST_F(Conditions, DestroyEntityOfTwoNamesIsAGroup) {
  auto* a = new CNamedEntity(place("a", 0, 0, 0));
  auto* b = new CNamedEntity(place("b", 0, 0, 0));
  // The names stand bare after the description, without a key. Two of them make a group with one
  // member per name, and the group is complete only when both entities are dead.
  auto o = parse("destroy_entity", "desc ( \"both\" ) a b");
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->AsGroup(), nullptr);
  EXPECT_EQ(o->AsGroup()->members.size(), 2u);
  EXPECT_FALSE(o->Update());
  a->alive = 0;
  EXPECT_FALSE(o->Update());
  b->alive = 0;
  EXPECT_TRUE(o->Update());
}

TEST_F(Conditions, ReachAreaMeasuresInThreeDimensions) {
  struct Case {
    float x, y, z;
    bool holds;
  };
  // Without a radius the limit is 25, and the distance must be below it: 24.9 up holds, 25 up does
  // not. A flat measurement would give 0 for both. The last case is 30 away along x.
  const Case cases[] = {{10, 0, 10, true}, {10, 24.9f, 10, true}, {10, 25, 10, false}, {-20, 0, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
    // A new objective for every case, because a completed one stays complete and would hide a
    // later failure.
    auto o = parse("reach_area", "point ( 10 0 10 )");
    moveTo(c.x, c.y, c.z);
    EXPECT_EQ(o->Update(), c.holds);
  }
}

TEST_F(Conditions, NavPointsAreReachedAndNamed) {
  auto* w = new CWaynet(PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, -1), "w");
  w->AppendMarker(new CNavMarker("Alpha", "alpha", {100, 0, 0}, nullptr, 0, false, true, false, false, false));
  Mission().missionWaynet = w;
  // The marker is found whatever the case of its name, and the waynet is told that the marker
  // belongs to an objective. The radius of 10 replaces the default, so 11 away is outside and 9 is
  // inside.
  auto reach = parse("reach_area", "nav ( ALPHA ) radius ( 10 ) desc ( \"Go\" )");
  ASSERT_NE(reach, nullptr);
  EXPECT_EQ(reach->nav, w->MarkerAt(0));
  EXPECT_EQ(w->objectiveNavs, (std::vector<CNavMarker*>{w->MarkerAt(0)}));
  moveTo(100, 0, 11);
  EXPECT_FALSE(reach->Update());
  moveTo(100, 0, 9);
  EXPECT_TRUE(reach->Update());
  const std::string text = reach->GetText(true);
  // With the flag set, the text is the description, two spaces and then something that names the
  // marker; without it, the description alone.
  EXPECT_EQ(text.rfind("Go  ", 0), 0u) << text;
  EXPECT_NE(text.find("alpha"), std::string::npos) << text;
  EXPECT_EQ(reach->GetText(false), "Go");
  // A nav point the waynet lacks, or no waynet: no objective from the nav key alone.
  EXPECT_EQ(parse("reach_area", "nav ( zulu )"), nullptr);
  // Taken off the mission before the waynet is deleted at the end, so the global never points at
  // freed memory.
  Mission().missionWaynet = nullptr;
  EXPECT_EQ(parse("reach_area", "nav ( alpha )"), nullptr);
  delete w;
}

TEST_F(Conditions, ReachVelocityComparesTheShownSpeed) {
  struct Case {
    const char* test;
    float metresPerSecond;  // shown x 3.6
    bool holds;
  };
  // The limit is 4.5 as shown to the player: 1.0 m/s shows as 3.6, 1.5 as 5.4 and 1.25 as exactly
  // 4.5. The pairs at 1.25 therefore decide whether a test includes equality, and an unknown test
  // name includes it.
  const Case cases[] = {
      {"LT", 1.0f, true},  {"LT", 1.5f, false},  {"GT", 1.5f, true},
      {"GT", 1.0f, false}, {"XX", 1.25f, true},  {"XX", 1.0f, false},  // unknown: GE
      {"LE", 1.25f, true}, {"NE", 1.25f, false}, {"EQ", 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.test) + " " + std::to_string(c.metresPerSecond));
    auto o = parse("reach_velocity", std::string("test ( ") + c.test + " ) velocity ( 4.5 )");
    player_->velocity = {c.metresPerSecond, 0, 0};
    EXPECT_EQ(o->Update(), c.holds);
  }
  // Not while the camera follows something else.
  auto o = parse("reach_velocity", "test ( LT ) velocity ( 5 )");
  SetFollowedEntity(nullptr);
  // At rest the speed is 0, which is below 5, so only the missing followed entity can make this
  // false.
  player_->velocity = {};
  EXPECT_FALSE(o->Update());
}

TEST_F(Conditions, FaceObjectNeedsTheDotProductAboveTheLimit) {
  // The player faces -z; the entity sits at the angle off that direction.
  struct Case {
    float degrees;
    bool holds;
  };
  // The limit lies between the cosines of 11 and 12 degrees, about 0.982 and 0.978.
  const Case cases[] = {{0, true}, {11, true}, {12, false}, {180, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const float r = c.degrees * 3.14159265f / 180.0f;
    // The entity of the last case has the same name and would otherwise be found by the lookup.
    NamedEntityListDeleteAll();
    new CNamedEntity(place("mark", 100 * std::sin(r), 0, -100 * std::cos(r)));
    auto o = parse("face_object", "entity ( mark )");
    EXPECT_EQ(o->Update(), c.holds);
  }
  // A name that matches no entity still gives an objective; it just never holds.
  auto never = parse("face_object", "entity ( nobody )");
  EXPECT_FALSE(never->Update());
}

TEST_F(Conditions, NodeChangeFollowsTheActiveFlag) {
  gw_node* door = place("door", 0, 0, 0);
  auto on = parse("node_change", "node ( door ) state ( active )");
  auto off = parse("node_change", "node ( door ) state ( hidden )");
  door->flags |= GW_NODE_ACTIVE;
  EXPECT_TRUE(on->Update());
  EXPECT_FALSE(off->Update());
  // The first objective has completed and would stay so, which is why only the second is asked
  // after the flag is cleared.
  door->flags &= ~static_cast<uint32_t>(GW_NODE_ACTIVE);
  EXPECT_TRUE(off->Update());
}

TEST_F(Conditions, ObjListTakesItsGoalCount) {
  // With a goal count of 1 either member will do. Only b is set, so a stays unmet when the list
  // completes.
  auto o = parse("obj_list", "list ( valve_change ( valve ( a ) ) valve_change ( valve ( b ) ) ) goal_count ( 1 )");
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->Update());
  ValveFindOrCreate("b")->SetValue(1);
  EXPECT_TRUE(o->Update());
}

TEST_F(Conditions, TimeLimitTakesTheFirstNumberAfterItsAttributes) {
  // The number after the description is the limit in mission time, and the description becomes the
  // objective's text.
  auto o = parse("time_limit", "desc ( \"Out of time\" ) 120");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->text, "Out of time");
  const struct {
    float clock;
    // The clock has to pass the limit: 120 is not enough, 120.5 is. All cases share one objective,
    // so the one that completes it must come last.
    bool holds;
  } cases[] = {{0, false}, {120, false}, {120.5f, true}};
  for (const auto& c : cases) {
    Mission().elapsed = c.clock;
    EXPECT_EQ(o->Update(), c.holds) << c.clock;
  }
}

TEST_F(Conditions, ValveChangeStartsFromZeroInMultiplayer) {
  struct Case {
    int recordKind;
    int32_t valueAfterReading;
  };
  // With record kind 3, reading the condition sets its valve back to 0; with kind 1 the valve
  // keeps its value.
  const Case cases[] = {{1, 1}, {3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recordKind);
    SetPilotRecord(true, c.recordKind);
    // Set before parsing, because the reset happens while the condition is read. For kind 3 the 1
    // becomes 0, so the wanted value of 1 is not met.
    ValveFindOrCreate("gate_open")->SetValue(1);
    auto o = parse("valve_change", "valve ( gate_open ) value ( 1 )");
    EXPECT_EQ(ValveFindOrCreate("gate_open")->GetValue(), c.valueAfterReading);
    EXPECT_EQ(o->Update(), c.valueAfterReading == 1);
  }
}

TEST_F(Conditions, ViewObjectNeedsTheCameraWithinTheLimit) {
  // The camera at the player looks along its yaw; the entity sits straight ahead (-z).
  new CNamedEntity(place("mark", 0, 0, -100));
  // The camera stands 40 above the ground. Seen from there the mark lies about 22 degrees down,
  // which would fail even the first case if height counted.
  gw_node* camera = place("cam", 0, 40, 0);
  GameCameraCreate(camera, world_);
  struct Case {
    float yawDegrees, pitchDegrees;
    bool holds;
  };
  // Pitch plays no part: the directions are compared flat.
  const Case cases[] = {{0, 0, true}, {11, -30, true}, {-11, 0, true}, {12, 0, false}, {180, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yawDegrees);
    const float k = 3.14159265f / 180.0f;
    // The angles are in radians, pitch before yaw. Both signs of yaw are tried, so the limit is
    // known to apply to either side.
    gwObject3DSetRotate(camera, c.pitchDegrees * k, c.yawDegrees * k, 0);
    auto o = parse("view_object", "entity ( mark )");
    EXPECT_EQ(o->Update(), c.holds);
  }
  GameCameraDelete();
  // Built afresh, so that an earlier completion cannot stand in for the missing camera.
  auto o = parse("view_object", "entity ( mark )");
  EXPECT_FALSE(o->Update()) << "no camera";
  auto never = parse("view_object", "entity ( nobody )");
  EXPECT_FALSE(never->Update());
}

TEST_F(Conditions, AimAtObjectClimbsFromTheReticleNodeThroughSingleParents) {
  gw_node* tower = place("tower", 0, 0, -50);
  gw_node* top = gwObject3DNew();
  gwNodeSetDescription(top, "top");
  gwNodeAddChild(tower, top);
  gw_node* shed = place("shed", 30, 0, -50);
  auto o = parse("aim_at_object", "node ( tower )");
  ASSERT_NE(o, nullptr);
  struct Case {
    gw_node* aimed;
    bool followed;
    bool holds;
  };
  EXPECT_FALSE(o->Update()) << "no HUD";
  ASSERT_NE(hud(), nullptr);
  // The reticle's node or one of its ancestors has to be the named one: top is a child of tower
  // and counts, shed has no such ancestor. The same node fails while the camera follows something
  // else. The case that completes the shared objective is last.
  const Case cases[] = {{shed, true, false}, {nullptr, true, false}, {top, false, false}, {top, true, true}};
  for (const Case& c : cases) {
    SetFollowedEntity(c.followed ? player_ : nullptr);
    hud()->reticle.hit.node = c.aimed;
    EXPECT_EQ(o->Update(), c.holds);
  }
}

TEST_F(Conditions, TargetObjectWantsTheContactAndThePart) {
  auto* enemy = new CNamedEntity(place("enemy", 0, 0, -80));
  new CNamedEntity(place("other", 0, 0, 80));
  auto any = parse("target_object", "entity ( enemy )");
  // With a part given, both the contact's entity and the targeted part must match.
  auto arm = parse("target_object", "entity ( enemy ) part ( larm )");
  EXPECT_FALSE(any->Update()) << "no target";
  player_->currentTarget = new SensorContact(player_, CNamedEntity::FindByName("other"));
  EXPECT_FALSE(any->Update());
  // The test owns the contact it put in, so the old one is deleted before the next takes its
  // place. The last one is left to the teardown.
  delete player_->currentTarget;
  player_->currentTarget = new SensorContact(player_, enemy);
  EXPECT_TRUE(any->Update());
  // The right enemy but the wrong arm, so only the part can make this false.
  player_->targetedPart = CMechLib::PartFromName("rarm");
  EXPECT_FALSE(arm->Update());
  player_->targetedPart = CMechLib::PartFromName("larm");
  EXPECT_TRUE(arm->Update());
}

TEST_F(Conditions, HeatWarningHoldsOnAnyFlag) {
  // An empty parameter list is enough, since this condition has nothing to look up.
  auto o = parse("heat_warning", "");
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->Update());
  // Any bit will do; the condition does not look for a particular warning.
  player_->heatWarnings = 4;
  EXPECT_TRUE(o->Update());
  player_->heatWarnings = 0;
  EXPECT_TRUE(o->Update()) << "complete stays complete";
}

TEST_F(Conditions, WeaponConditionsReadThePlayersWeapons) {
  auto* set = player_->weaponSet = new CWeaponSet(player_);
  auto* gun = new FakeObjectiveWeapon(3);
  auto* laser = new FakeObjectiveWeapon(5);
  // The set is filled by hand, so the count has to be raised along with the slots.
  set->weapons[0] = gun;
  set->weapons[1] = laser;
  set->count = 2;
  // Groups are counted from 0 here and from 1 in the scripts, so the laser's group 2 is the one a
  // script calls group 3.
  set->GetGroup(1)->Add(gun);
  set->GetGroup(2)->Add(laser);
  const std::string gunName = CMechLib::WeaponName(3), laserName = CMechLib::WeaponName(5);

  // Selection: the selected weapon's id, the selected group's index.
  auto selectLaser = parse("weapon_select", "weapon ( " + laserName + " )");
  auto group3 = parse("weapon_group_select", "group ( 3 )");
  // Group 1 holds only the gun, so neither the laser nor script group 3 is selected yet.
  set->selectedGroup = 1;
  EXPECT_FALSE(selectLaser->Update());
  EXPECT_FALSE(group3->Update());
  set->selectedGroup = 2;
  EXPECT_TRUE(selectLaser->Update());
  EXPECT_TRUE(group3->Update());

  // Firing: a bar the HUD's weapon list saw leave the full state in its last update.
  auto fireGun = parse("weapon_fire", "weapon ( " + gunName + " )");
  auto fireLaser = parse("weapon_fire", "weapon ( " + laserName + " )");
  gun->ready = laser->ready = 1;
  fireGun->Update();
  EXPECT_FALSE(fireGun->completed) << "no HUD";
  CHud* h = hud();
  ASSERT_NE(h, nullptr);
  // The firing conditions read what the HUD's weapon list recorded, so the panels are shown before
  // the first update.
  h->ShowPanels(true);
  auto update = [&](float gunReady, float laserReady) {
    // Firing tells the HUD's list, as the weapon code does.
    const bool fired = (gun->ready == 1 && gunReady < 1) || (laser->ready == 1 && laserReady < 1);
    // The new values go in only after the old ones have been compared, since firing means that a
    // bar was at 1 and now is not.
    gun->ready = gunReady;
    laser->ready = laserReady;
    if (fired) CHudWeaponList::WeaponSetChanged(set);
    // The HUD is updated before the conditions, because they ask what its list saw in the latest
    // update. The other way round they would be one frame behind.
    h->Update(0.1f);
    fireGun->Update();
    fireLaser->Update();
  };
  // Full bars in two updates running give the list a starting state in which nothing has fired.
  update(1, 1);
  update(1, 1);
  EXPECT_FALSE(fireGun->completed);
  SetFollowedEntity(nullptr);
  update(0, 1);  // fired while the camera follows something else: not tested
  EXPECT_FALSE(fireGun->completed);
  SetFollowedEntity(player_);
  // The bar goes from 0 to 0.2 and so does not leave the full state in this update. The shot made
  // while the camera was elsewhere is not counted afterwards.
  update(0.2f, 1);  // still recharging: not "just" fired
  EXPECT_FALSE(fireGun->completed);
  // Both bars have to be seen full again before another shot can be noticed.
  update(1, 1);
  // Both leave the full state in the same update, and a drop to 0.9 counts as much as one to 0.
  update(0, 0.9f);
  EXPECT_TRUE(fireGun->completed);
  EXPECT_TRUE(fireLaser->completed);
}

}  // namespace
