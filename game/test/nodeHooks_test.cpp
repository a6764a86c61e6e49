// Scene-node event hooks: what the animations' callback codes bind at mission load, what they do
// as the events run, and how the records live across entities and missions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../engine/qEffect/test/effFixture.h"
#include "../../test_support/standingVehicle.h"
#include "common/worldState.h"
#include "world/aiNetMechInOut.h"
#include "world/entities.h"
#include "world/inOutNetsState.h"
#include "world/nodeHookRecords.h"
#include "world/nodeHooks.h"
#include "world/sensors.h"
#include "world/valves.h"
#include "world/worldEvents.h"

namespace {

// Writes the codes it hears.
struct Listener : CNamedEntity {
  using CNamedEntity::CNamedEntity;
  int OnNodeEvent(void* animation, int code) override {
    // The code is logged before the base class sees it, and the base class's result is handed back
    // unchanged, so listening does not alter what the event does.
    codes.push_back(code);
    return CNamedEntity::OnNodeEvent(animation, code);
  }
  std::vector<int> codes;
};

// Stores the value at the moment of each change, so a test can compare the whole sequence and not
// just the final state. The vector belongs to the test; the listener only borrows it.
struct HookHeard : CValveListener {
  explicit HookHeard(std::vector<int>* log) : log(log) {}
  void OnValveChanged(CValve* v) override { log->push_back(v->GetValue()); }
  std::vector<int>* log;
};

// Records a placement instead of carrying it out. The player's node therefore stays where the test
// put it, and the test reads the target position and heading from here.
struct HookPlayer : korv3test::StandingVehicle<CVehicle> {
  using StandingVehicle::StandingVehicle;
  void PlaceAt(const qVec3* p, float yaw) override {
    placed = *p;
    heading = yaw;
    ++moves;
  }
  qVec3 placed{};
  float heading = 0;
  int moves = 0;
};

class NodeHooks : public EffTest {
 protected:
  // The hook records go first, while the entities, nodes and valves they point to still exist. The
  // player may be a local of the test body, already gone by now, so the global pointer to it is
  // cleared before anything else is torn down.
  void TearDown() override {
    WorldEventsMissionUnloaded();
    WorldEventsWorldUnloaded();
    SetPlayerMech(nullptr);
    NamedEntityListDeleteAll();
    qEntDestroyAll();
    ValveClearAll();
    EffTest::TearDown();
  }
  // One animation per (name, root, codes) over the scene, loaded; then the hooks installed.
  void animations(const std::vector<std::pair<std::string, std::string>>& rootsAndCodes) {
    // Builds the script text and loads it; installing the hooks is left to the test, which may
    // want to bind an entity or set a callback in between. For {"door", "42 43"} the text is
    // ANIMATIONS (("a0" root "door" sequence ("s" events ((NOTIFY code 42)(NOTIFY code 43))))).
    std::string text = "ANIMATIONS (";
    int i = 0;
    for (const auto& [root, codes] : rootsAndCodes) {
      // Animations are named a0, a1 and so on in the order of the list, which is how the tests
      // find them again.
      text += "(\"a" + std::to_string(i++) + "\" root \"" + root + "\" sequence (\"s\" events (";
      size_t at = 0;
      // Codes are separated by exactly one space. For "17 56" the first pass takes 0 to 2 and
      // moves on to 3; the second finds no space, takes the rest and leaves the loop.
      while (at < codes.size()) {
        size_t end = codes.find(' ', at);
        if (end == std::string::npos) end = codes.size();
        text += "(NOTIFY code " + codes.substr(at, end - at) + ")";
        at = end + 1;
      }
      text += ")))";
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so the test would
    // carry on without its animations.
    ASSERT_EQ(load(text + ")"), 0);
  }
  static void play(const char* name) {
    ASSERT_NE(run(name), nullptr);
    // The events carry no times of their own, so one step of a tenth of a second runs them all and
    // also reaches the end of the animation.
    frame(0.1f);
  }
  static bool hooked(const char* name) { return qEffAnimGetCallback(qEffAnimFind(name)) == &NodeHookDispatch; }
};

// Code 43 opens the valve named after the animation's own node, 45 the one named after its parent,
// and 47 looks one level further up. An animation whose code finds no node to name a valve after
// gets no hook at all.
TEST_F(NodeHooks, ValveCodesBindTheNodeOrItsAncestors) {
  gw_node* gate = object("gate");
  object("leaf", 0, 0, 0, gate);
  animations({{"leaf", "43"}, {"leaf", "45"}, {"gate", "47"}});
  NodeHooksInstall();
  EXPECT_TRUE(hooked("a0"));
  EXPECT_TRUE(hooked("a1"));
  EXPECT_FALSE(hooked("a2")) << "gate has only the world above it: no grandparent";
  play("a0");
  EXPECT_EQ(ValveFindOrCreate("leaf")->GetValue(), 1);
  // Still 0 here, which shows that 43 touched the leaf's valve alone; the 1 found further down is
  // then the work of 45.
  EXPECT_EQ(ValveFindOrCreate("gate")->GetValue(), 0);
  play("a1");
  EXPECT_EQ(ValveFindOrCreate("gate")->GetValue(), 1);
}

TEST_F(NodeHooks, CloseAndOpenOneValveAsTheEventsRun) {
  object("door");
  animations({{"door", "42 43 42"}});
  NodeHooksInstall();
  std::vector<int> log;
  // The valve starts open so that the first 42 is a real change, and it is set before the listener
  // is added so that this write stays out of the log.
  ValveFindOrCreate("door")->SetValue(1);
  ValveFindOrCreate("door")->AddListener(new HookHeard(&log));
  play("a0");
  EXPECT_EQ(log, (std::vector<int>{0, 1, 0}));
  // Three events on one animation share a single record: records are kept per animation, not per
  // code.
  EXPECT_EQ(gNodeHookRecords.size(), 1u);
}

// The decision is made over all the codes of an animation together: 17 alone installs nothing, but
// 17 beside 0, 56 or 57 does. A listener is bound to the node in every case, so its presence alone
// is not what makes the difference.
TEST_F(NodeHooks, WhichCodesInstallAHook) {
  struct Case {
    const char* codes;
    bool hooked;
  };
  const Case cases[] = {{"17", false}, {"17 0", true}, {"17 56", true}, {"17 57", true},
                        {"5", false},  {"60", true},   {"61", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    gw_node* n = object("door");
    auto* e = new Listener(n);
    animations({{"door", c.codes}});
    NodeHooksInstall();
    EXPECT_EQ(hooked("a0"), c.hooked);
    // Each case uses the names door and a0 again, so the last case's must be gone before the next.
    // The entity goes before the node it stands on.
    delete e;
    qEffAnimUnload();
    gwNodeDeleteTree(n);
  }
}

TEST_F(NodeHooks, EntitiesHearEveryCodeUntilForgotten) {
  gw_node* door = object("door");
  auto* e = new Listener(door);
  animations({{"door", "0 43 57 9"}});
  NodeHooksInstall();
  // Code 57 switches on the type-1 boundaries named after the animation's node.
  const qVec3 loop[3] = {{0, 0, 0}, {0, 0, 10}, {10, 0, 0}};
  // One boundary of type 1 with the node's name, in the only set. The list is moved into the
  // global state, and set 0 is made the active one.
  auto sets = std::make_unique<InOutNetSetList>(1);
  (*sets)[0].Add(std::make_unique<InOutNet>("door", 1, loop));
  InOutNetsReplace(std::move(sets), 0);
  ASSERT_EQ(gInOutNets.active->nets[0]->active, 0);
  play("a0");
  // The animation's end reaches the callback as code 0.
  EXPECT_EQ(e->codes, (std::vector<int>{0, 43, 57, 9, 0}));
  EXPECT_EQ(gInOutNets.active->nets[0]->active, 1);
  EXPECT_EQ(ValveFindOrCreate("door")->GetValue(), 1);
  // Only the entity is taken out of the record. The listener itself lives on, so its log can still
  // be read below.
  ForgetEntityEverywhere(e);
  e->codes.clear();
  // Back to 0, so that the 1 expected after the second run can only come from that run.
  ValveFindOrCreate("door")->SetValue(0);
  play("a0");
  EXPECT_TRUE(e->codes.empty());
  EXPECT_EQ(ValveFindOrCreate("door")->GetValue(), 1) << "the valve binding still works";
}

TEST_F(NodeHooks, ASecondMissionReusesTheRecords) {
  object("door");
  animations({{"door", "43"}});
  NodeHooksInstall();
  ASSERT_EQ(gNodeHookRecords.size(), 1u);
  // Unloading a mission clears what a record points to but keeps the record, because the animation
  // outlives the mission. It runs before the valves are cleared, so no record is left holding a
  // deleted valve.
  WorldEventsMissionUnloaded();
  ValveClearAll();
  EXPECT_EQ(gNodeHookRecords[0]->valve, nullptr);
  NodeHooksInstall();
  ASSERT_EQ(gNodeHookRecords.size(), 1u);
  EXPECT_EQ(gNodeHookRecords[0]->valve, ValveFind("door"));
  play("a0");
  EXPECT_EQ(ValveFind("door")->GetValue(), 1);
  // Only unloading the world, which ends the animations' life too, empties the list.
  WorldEventsWorldUnloaded();
  EXPECT_TRUE(gNodeHookRecords.empty());
}

TEST_F(NodeHooks, ForeignCallbacksAreLeftAlone) {
  object("door");
  animations({{"door", "43"}});
  // A callback that is already set wins: the install passes the animation by, a direct bind is
  // refused with false, and neither leaves a record behind.
  auto other = [](QEffAnimation*, void*, int) {};
  qEffAnimSetCallback(qEffAnimFind("a0"), other, nullptr);
  NodeHooksInstall();
  EXPECT_FALSE(hooked("a0"));
  EXPECT_FALSE(NodeHookBindEntity(new Listener(object("x")), qEffAnimFind("a0")));
  EXPECT_TRUE(gNodeHookRecords.empty());
}

TEST_F(NodeHooks, BindingAnEntityDirectly) {
  gw_node* door = object("door");
  animations({{"door", "9"}});
  auto* a = new Listener(door);
  auto* b = new Listener(object("other"));
  // Binding the same entity again succeeds without a second record, while a different entity is
  // refused because the first one holds the place. The log below has each code once, so the
  // repeated bind does not deliver events twice.
  EXPECT_TRUE(NodeHookBindEntity(a, qEffAnimFind("a0")));
  EXPECT_TRUE(NodeHookBindEntity(a, qEffAnimFind("a0")));
  EXPECT_FALSE(NodeHookBindEntity(b, qEffAnimFind("a0")));
  EXPECT_EQ(gNodeHookRecords.size(), 1u);
  play("a0");
  EXPECT_EQ(a->codes, (std::vector<int>{9, 0}));
}

TEST_F(NodeHooks, Code17MovesThePlayerByTheViaNodeOffset) {
  HookPlayer p(object("player", 10, 0, 20), 1u);
  SetPlayerMech(&p);
  // The via node's position is used as an offset and its yaw as the new heading: (10, 0, 20) plus
  // (5, 1, -3) gives (15, 1, 17), facing 1.5.
  gw_node* via = object("viaNode", 5, 1, -3);
  gwObject3DSetRotate(via, 0, 1.5f, 0);
  gw_node* door = object("door");
  new Listener(door);
  // Code 17 on its own would install no hook, so a 0 goes with it.
  animations({{"door", "0 17"}});
  NodeHooksInstall();
  play("a0");
  ASSERT_EQ(p.moves, 1);
  EXPECT_FLOAT_EQ(p.placed.x, 15);
  EXPECT_FLOAT_EQ(p.placed.y, 1);
  EXPECT_FLOAT_EQ(p.placed.z, 17);
  EXPECT_FLOAT_EQ(p.heading, 1.5f);
}

}  // namespace
