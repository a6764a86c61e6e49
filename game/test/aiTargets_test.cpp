// Targets and traps over a scene built in code: name matching, damage and thresholds through
// the weapon module's entries, destruction, visibility flags, and nodes whose damage entries
// belong to something else.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../../engine/qEffect/test/effFixture.h"
#include "../../test_support/worldFakes.h"
#include "ai/aiTarget.h"
#include "missionFixture.h"
#include "qWeapon.h"
#include "world/entities.h"
#include "world/objective.h"
#include "world/sensors.h"
#include "world/valveReader.h"
#include "world/valves.h"
#include "world/worldEvents.h"

namespace {

// An existing file is replaced, so a test can write a new record under the same name. The stream
// closes on return, which puts the whole text on disk before a loader opens it.
void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class Targets : public EffTest {
 protected:
  // The entities go first, while the nodes that carry their damage entries still exist; the base
  // class takes the scene down last.
  void TearDown() override {
    NamedEntityListDeleteAll();
    UnloadTargetMarkers();
    ValveClearAll();
    EffTest::TearDown();
  }
  // Finds the first entity whose node has exactly this description. The result is null when no
  // entity matches, and also when the matching one is not a target.
  static CQAiTarget* targetOn(const char* node) {
    for (CNamedEntity* e : NamedEntityList())
      if (e && e->GetNode() && std::string(e->GetNode()->description) == node)
        return static_cast<CQAiTarget*>(e->AsAiTarget());
    return nullptr;
  }
  // Damage goes in through the weapon module with only the node filled in, so it reaches a target
  // solely through the entries hung on that node. Calling the target directly would skip what
  // these tests check.
  static void hit(gw_node* n, float damage) {
    gw_di_hit h{};
    h.node = n;
    qWepApplyDamage(nullptr, nullptr, nullptr, &h, damage);
  }
  // Reading a valve by name creates it if it isn't there, so a misspelt name reads as an untouched
  // valve instead of failing.
  static int valve(const char* name) { return ValveFindOrCreate(name)->GetValue(); }
  // The tower and its destroy animation.
  gw_node* tower() {
    // The node has to exist before the animation is loaded, because the animation names it as its
    // root.
    gw_node* t = object("tower1", 10, 0, -20);
    EXPECT_EQ(load("ANIMATIONS ((\"towerdie\" root \"tower1\" kind BOTH max_health 80 sequence (\"main\" events "
                   "((NOTIFY code 1)))))"),
              0);
    return t;
  }
};

TEST_F(Targets, DamageFiresThresholdsThenDestroys) {
  // With 100 health, hits of 30, 30 and 40 leave 70, 40 and 0: the first passes 75 and sets A, the
  // second passes 50 and sets B, the third destroys. A single hit of 200 passes both thresholds at
  // once, and a hit of 10 leaves 90 and sets nothing.
  struct Case {
    std::vector<float> hits;
    std::vector<std::pair<int, int>> valvesAfter;  // (A, B) after each hit
    bool destroyed;
  } cases[] = {
      {{30, 30, 40}, {{1, 0}, {1, 1}, {1, 1}}, true},
      {{200}, {{1, 1}}, true},
      {{10}, {{0, 0}}, false},
  };
  // One tower per case, each with its own destroy animation and valves.
  std::string anims = "ANIMATIONS (", records;
  std::vector<gw_node*> towers;
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    towers.push_back(object(("tower" + n).c_str(), 10.0f * i, 0, -20));
    anims += "(\"towerdie" + n + "\" root \"tower" + n +
             "\" kind BOTH max_health 80 sequence (\"main\" events ((NOTIFY code 1))))";
    // The B threshold of 50 is written before the A threshold of 75 on purpose, so that the order
    // checked below can only come from sorting. The record says towerdie without a number, yet
    // each tower has to end up with its own numbered animation.
    records += "tower" + n + " ( 2 health ( 100.0 ) destroy_anim ( towerdie ) health_below ( B" + n + " 1 50.0 A" + n +
               " 1 75.0 ) name ( \"Tower\" ) )\n";
  }
  // Animations are loaded before the targets, since a record whose destroy animation can't be
  // found on the node makes no target.
  ASSERT_EQ(load(anims + ")"), 0);
  writeText("targets.qrd", records);
  LoadTargets();
  for (int i = 0; i < 3; ++i) {
    const Case& c = cases[i];
    const std::string n = std::to_string(i + 1);
    CQAiTarget* target = targetOn(("tower" + n).c_str());
    ASSERT_NE(target, nullptr) << n;
    EXPECT_TRUE(target->HandlesDamage());
    EXPECT_STREQ(target->GetName(), "Tower");
    EXPECT_EQ(target->maxHealth, 100.0f) << "the definition's health stands over the animation's";
    ASSERT_EQ(target->thresholds.size(), 2u);
    EXPECT_EQ(target->thresholds[0].threshold, 75.0f) << "highest first";
    for (size_t k = 0; k < c.hits.size(); ++k) {
      hit(towers[i], c.hits[k]);
      EXPECT_EQ(valve(("A" + n).c_str()), c.valvesAfter[k].first) << "tower " << n << " hit " << k;
      EXPECT_EQ(valve(("B" + n).c_str()), c.valvesAfter[k].second) << "tower " << n << " hit " << k;
    }
    EXPECT_EQ(target->destroyed, c.destroyed) << n;
    EXPECT_EQ(target->IsAlive(), !c.destroyed) << n;
    EXPECT_EQ(qEffAnimFind(("towerdie" + n).c_str())->state == ANIM_STATE_RUNNING, c.destroyed) << n;
    if (c.destroyed) {
      // Health stops at 0: the hit of 200 on 100 health must not leave -100.
      EXPECT_EQ(target->health, 0.0f);
    }
    // The expected values over the three towers are 1, 1 and 0, so kills from earlier towers must
    // not add up here.
    EXPECT_EQ(qWepGetKilled(), c.destroyed ? 1 : 0) << n;
  }
  // Deleting the entities has to take their damage entries off the nodes, which live on; an entry
  // left behind would point at a deleted target.
  NamedEntityListDeleteAll();
  for (gw_node* t : towers) EXPECT_EQ(t->hit_callbacks, nullptr) << "the targets' entries left the nodes";
}

TEST_F(Targets, NamesMatchNodes) {
  for (const char* n : {"tower1", "tower7", "tower12", "towerA", "mine", "mine_a", "mine12", "amine"}) object(n);
  // In a target record the star stands for exactly one digit: tower1 and tower7 match, tower12 and
  // towerA don't. A trap record instead matches every node whose name begins with it, so mine12 is
  // a trap and amine is not.
  writeText("targets.qrd", "tower* ( )");
  writeText("traps.qrd", "mine ( )");
  LoadTargets();
  LoadTraps();
  EXPECT_NE(targetOn("tower1"), nullptr);
  EXPECT_NE(targetOn("tower7"), nullptr);
  EXPECT_EQ(targetOn("tower12"), nullptr);
  EXPECT_EQ(targetOn("towerA"), nullptr);
  for (const char* n : {"mine", "mine_a", "mine12"}) {
    CQAiTarget* trap = targetOn(n);
    ASSERT_NE(trap, nullptr) << n;
    EXPECT_NE(trap->AsTrap(), nullptr) << n;
  }
  EXPECT_EQ(targetOn("amine"), nullptr);
  EXPECT_EQ(targetOn("tower1")->AsTrap(), nullptr);
  // Two towers and three mines make five entities, so no node was taken twice or by the wrong
  // record.
  EXPECT_EQ(NamedEntityList().size(), 5u);
  EXPECT_NE(TargetMarkerImage(1), nullptr);
}

TEST_F(Targets, FlagsAndHealthFraction) {
  tower();
  // A record that says nothing about display or radar makes a target hidden from both, while zoom
  // selection is allowed until zoom_select ( 0 ) turns it off. With a health of 0 the fraction
  // must come out as 0.
  struct Case {
    const char* record;
    bool hidden, radarHidden, zoomExcluded;
    float fraction;
  } cases[] = {
      {"tower1 ( destroy_anim ( towerdie ) )", true, true, false, 1.0f},
      {"tower1 ( destroy_anim ( towerdie ) radar ( 1 ) display ( 1 ) zoom_select ( 0 ) )", false, false, true, 1.0f},
      {"tower1 ( destroy_anim ( towerdie ) health ( 0 ) )", true, true, false, 0.0f},  // no division by 0
  };
  for (const Case& c : cases) {
    writeText("targets.qrd", c.record);
    LoadTargets();
    CQAiTarget* t = targetOn("tower1");
    ASSERT_NE(t, nullptr) << c.record;
    EXPECT_EQ(t->IsHidden(), c.hidden) << c.record;
    EXPECT_EQ(t->IsHiddenFromRadar(), c.radarHidden) << c.record;
    EXPECT_EQ(t->IsExcludedFromZoomSelect(), c.zoomExcluded) << c.record;
    EXPECT_EQ(t->GetHealthFraction(), c.fraction) << c.record;
    // Each record builds its own target on the same node, so the old one has to go or targetOn
    // would find it first.
    NamedEntityListDeleteAll();
  }
}

TEST_F(Targets, OnlyARadarTargetComesIntoViewOfTheSensors) {
  gwWorldSetExtents(world, 4000.0f, -4000.0f);
  gwWorldSetPartition(world, 100, -100);
  // The sensor pass needs a mission world, so the fixture's world is lent to the mission here and
  // taken back at the end, before the fixture destroys it.
  SetMissionWorld(world);
  tower();
  auto* observer = new korv3test::FakeVehicle(object("observer", 60, 0, -20), 1u);
  for (const char* radar : {"", "radar ( 1 )"}) {
    SCOPED_TRACE(radar);
    writeText("targets.qrd", std::string("tower1 ( 2 destroy_anim ( towerdie ) ") + radar + " )");
    LoadTargets();
    CQAiTarget* target = targetOn("tower1");
    ASSERT_NE(target, nullptr);
    SensorPass();
    const SensorContact* seen = nullptr;
    for (const SensorContact* c : observer->contacts)
      if (c->GetEntity() == target) seen = c;
    // Without radar the check passes both when the observer has no contact for the tower and when
    // it has one that is out of view.
    EXPECT_EQ(seen && seen->InView(), *radar != 0);
    // The contacts refer to the target, so they are dropped before the target is deleted.
    observer->ClearContacts();
    NamedEntityListDeleteAll();
  }
  delete observer;
  SetMissionWorld(nullptr);
}

// Stands for another owner of the node's damage entry. It ignores the damage; what counts is that
// the entry isn't the target's.
int otherEntry(void*, const QWepType*, const gw_di_hit*, float) { return 0; }

TEST_F(Targets, ForeignDamageEntriesLeaveTheTargetWithout) {
  gw_node* t = object("tower1");
  ASSERT_EQ(load("ANIMATIONS ((\"towerdie\" root \"tower1\" sequence (\"main\" events ((NOTIFY code 1)))))"), 0);
  int other = 0;
  // Loading the animation may already have put entries on the node. If it did not, the test adds
  // its own, so in both cases the target meets a node that is taken.
  if (!t->hit_callbacks) {
    ASSERT_EQ(qWepSetDestroyCallback(&other, t, 0, otherEntry), 1);
  }
  writeText("targets.qrd", "tower1 ( destroy_anim ( towerdie ) health ( 10.0 ) )");
  LoadTargets();
  CQAiTarget* target = targetOn("tower1");
  ASSERT_NE(target, nullptr) << "the target exists without damage handling";
  EXPECT_FALSE(target->HandlesDamage());
  EXPECT_EQ(qErrCount("target "), 1);
  // 50 damage is far more than the 10 health, so the target survives only because the hit never
  // reaches it.
  hit(t, 50);
  EXPECT_FALSE(target->destroyed);
  // The entry holds the address of a local variable, so it must come off the node before the test
  // returns.
  qWepRemoveHitCallbacks(t);
  // A record that names no animation of that name on the node makes no target.
  NamedEntityListDeleteAll();
  writeText("targets.qrd", "tower1 ( destroy_anim ( nosuch ) )");
  LoadTargets();
  EXPECT_EQ(targetOn("tower1"), nullptr);
}

TEST_F(Targets, TheRootMovesOntoTheAnimationTarget) {
  gw_node* root = object("depot1");
  gw_node* body = object("depot_body", 5, 0, -7, root);
  gw_node* lamp = object("depot_lamp", 1, 2, 0, root);
  ASSERT_EQ(load("ANIMATIONS ((\"depotdie\" root \"depot1\" target \"depot_body\" kind BOTH max_health 10 "
                 "sequence (\"main\" events ((NOTIFY code 1)))))"),
            0);
  writeText("targets.qrd", "depot1 ( destroy_anim ( depotdie ) translate_to_anim_root ( ) )");
  LoadTargets();
  ASSERT_NE(targetOn("depot1"), nullptr);
  // The root takes over the position of depot_body, from the origin to (5, 0, -7).
  const qVec3 r = position(root);
  EXPECT_FLOAT_EQ(r.x, 5.0f);
  EXPECT_FLOAT_EQ(r.z, -7.0f);
  qVec3 w{};
  // Children keep their place in the world while the root moves under them. The lamp stays at (1,
  // 2, 0), so its offset from the root has to become (-4, 2, 7), and the body's offset shrinks to
  // zero.
  gwNodeGetWorldPosition(lamp, &w);
  EXPECT_NEAR(w.x, 1.0f, 1e-5);
  EXPECT_NEAR(w.y, 2.0f, 1e-5);
  EXPECT_NEAR(w.z, 0.0f, 1e-5);
  gwNodeGetWorldPosition(body, &w);
  EXPECT_NEAR(w.x, 5.0f, 1e-5);
  EXPECT_NEAR(w.z, -7.0f, 1e-5);
}

// The scripted run: the target's thresholds set valves, one valve starts an animation, another
// sets a third after a delay, and an objective on that one ends the mission.
TEST_F(Targets, AScriptedRunFromTheFirstHitToTheEndOfTheMission) {
  // The mission is one shared object, so its clock, objectives and finished flag are reset before
  // the run and again after it.
  missiontest::resetMission();
  gw_node* tower = object("tower1", 10, 0, -20);
  object("lamp", 0, 5, 0);
  ASSERT_EQ(load("ANIMATIONS ((\"towerdie\" root \"tower1\" kind BOTH max_health 80 sequence (\"main\" events "
                 "((NOTIFY code 1))))"
                 "(\"lamp_on\" root \"lamp\" nodes (\"lamp\") sequence (\"on\" events ((NODE_ACTIVE active 1 node 1)"
                 " (NOP cond 3 time 100))))"
                 ")"),
            0);
  writeText("targets.qrd",
            "tower1 ( 2 health ( 100.0 ) destroy_anim ( towerdie ) health_below ( A 1 75.0 B 1 50.0 ) )");
  // Valve A starts the lamp's animation at once, while B sets T two seconds later. T is the valve
  // that the primary objective waits for.
  writeText("valves.qrd", "A ( animation ( lamp_on 1 ) ) B ( delayupdate ( T 2.0 ) )");
  writeText("objectives.qrd", "m1 ( primary ( valve_change ( valve ( T ) ) ) )");
  LoadTargets();
  LoadValves();
  CMission& m = Mission();
  ASSERT_TRUE(ObjectivesLoad("objectives.qrd", "m1", &m.objectives));
  CQAiTarget* target = targetOn("tower1");
  ASSERT_NE(target, nullptr);
  QEffAnimation* lamp = qEffAnimFind("lamp_on");
  // Starting at 9.5 makes the first update land on 10, a clock well away from 0, so a delay
  // counted from 0 instead of from the moment B was set would show.
  m.elapsed = 9.5f;

  m.Update(0.5f);  // 10
  // The three hits take the health from 100 to 70, 40 and 0, passing 75, then 50, then destroying
  // the tower.
  hit(tower, 30);
  EXPECT_EQ(valve("A"), 1);
  EXPECT_EQ(valve("B"), 0);
  EXPECT_EQ(lamp->state, ANIM_STATE_RUNNING) << "A's animation started";
  hit(tower, 30);
  EXPECT_EQ(valve("B"), 1);
  EXPECT_TRUE(target->IsAlive());
  hit(tower, 40);
  EXPECT_FALSE(target->IsAlive());
  EXPECT_EQ(qEffAnimFind("towerdie")->state, ANIM_STATE_RUNNING);

  // B was set at 10: T follows on the first update after 12, and the mission ends with it.
  while (m.elapsed < 11.99f) {
    // Eight steps of 0.25, which a float holds exactly, run from 10 to 12. T is still 0 at exactly
    // 12, so the delay must be passed and not merely reached.
    m.Update(0.25f);
    EXPECT_EQ(valve("T"), 0) << m.elapsed;
    EXPECT_FALSE(m.finished) << m.elapsed;
  }
  // The same update has to set T and let the objective see it, as the mission is expected to be
  // finished right after.
  m.Update(0.25f);  // 12.25
  EXPECT_EQ(valve("T"), 1);
  EXPECT_TRUE(m.finished);
  missiontest::resetMission();
}

}  // namespace
