// Objective conditions: which pairs give an objective, and when each condition holds, a table of
// cases per group over a small scene with the player's vehicle and named entities.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../../test_support/standingVehicle.h"
#include "../../test_support/worldFakes.h"
#include "entities.h"
#include "mechLeast.h"
#include "mech_objective.h"
#include "qClass.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "valves.h"
#include "worldLeast.h"

namespace {

using PlayerFake = korv3test::StandingVehicle<CMech>;

class Conditions : public korv3test::WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    qListPoolInit(64);
    qRdrInit(nullptr);
    player_ = new PlayerFake(place("player", 0, 0, 0), 1u);
    SetPlayerMech(player_);
    SetFollowedEntity(player_);
  }
  void TearDown() override {
    SetPlayerMech(nullptr);
    SetFollowedEntity(nullptr);
    ValveClearAll();
    qRdrTerm();
    WorldTest::TearDown();
  }
  // The objective of "type ( params )"; null when none.
  static std::unique_ptr<CObjective> parse(const char* type, const std::string& params) {
    qRdrValue* v = qRdrParseText(params.data(), params.size());
    // The text's items form one list: that list is the parameter list.
    CObjective* o = v ? ParseObjectiveCondition(type, v) : nullptr;
    qRdrFree(v);
    return std::unique_ptr<CObjective>(o);
  }
  void moveTo(float x, float y, float z) {
    const qVec3 p{x, y, z};
    player_->SetPosition(&p);
  }
  PlayerFake* player_ = nullptr;
};

TEST_F(Conditions, WhichPairsGiveAnObjective) {
  gw_node* gate = place("gate", 0, 0, 0);
  gw_node* leaf = gwObject3DNew();
  gwNodeSetDescription(leaf, "leaf");
  gwNodeAddChild(gate, leaf);
  struct Case {
    const char* type;
    const char* params;
    bool built;
    const char* report;
  };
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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.params);
    qErrClearRecords();
    EXPECT_EQ(parse(c.type, c.params) != nullptr, c.built);
    if (c.report) EXPECT_EQ(qErrCount(c.report), 1);
  }
}

TEST_F(Conditions, DestroyEntityOfTwoNamesIsAGroup) {
  auto* a = new CNamedEntity(place("a", 0, 0, 0));
  auto* b = new CNamedEntity(place("b", 0, 0, 0));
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
  const Case cases[] = {{10, 0, 10, true}, {10, 24.9f, 10, true}, {10, 25, 10, false}, {-20, 0, 10, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
    auto o = parse("reach_area", "point ( 10 0 10 )");
    moveTo(c.x, c.y, c.z);
    EXPECT_EQ(o->Update(), c.holds);
  }
}

TEST_F(Conditions, ReachVelocityComparesTheShownSpeed) {
  struct Case {
    const char* test;
    float metresPerSecond;  // shown x 3.6
    bool holds;
  };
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
  player_->velocity = {};
  EXPECT_FALSE(o->Update());
}

TEST_F(Conditions, FaceObjectNeedsTheDotProductAboveTheLimit) {
  // The player faces -z; the entity sits at the angle off that direction.
  struct Case {
    float degrees;
    bool holds;
  };
  const Case cases[] = {{0, true}, {11, true}, {12, false}, {180, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    const float r = c.degrees * 3.14159265f / 180.0f;
    NamedEntityListDeleteAll();
    new CNamedEntity(place("mark", 100 * std::sin(r), 0, -100 * std::cos(r)));
    auto o = parse("face_object", "entity ( mark )");
    EXPECT_EQ(o->Update(), c.holds);
  }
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
  door->flags &= ~static_cast<uint32_t>(GW_NODE_ACTIVE);
  EXPECT_TRUE(off->Update());
}

TEST_F(Conditions, ObjListTakesItsGoalCount) {
  auto o = parse("obj_list", "list ( valve_change ( valve ( a ) ) valve_change ( valve ( b ) ) ) goal_count ( 1 )");
  ASSERT_NE(o, nullptr);
  EXPECT_FALSE(o->Update());
  ValveFindOrCreate("b")->SetValue(1);
  EXPECT_TRUE(o->Update());
}

}  // namespace
