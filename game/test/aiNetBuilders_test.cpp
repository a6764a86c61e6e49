// Order nets built from AI net files: travel orders and the chains of node orders between them,
// the field base's deployment points, damaged and oversized nets; then the node orders and
// travel orders running in a pilot.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <typeinfo>

#include "ai/aiNetEdit.h"
#include "ai/aiNetReader.h"
#include "ai/aiNodeOrders.h"
#include "ai/aiTravelOrders.h"
#include "aiFixture.h"
#include "mech/mech.h"
#include "qError.h"
#include "qRandom.h"
#include "world/aiOrderNets.h"
#include "world/aiWaynet.h"
#include "world/mission.h"
#include "world/valves.h"
#include "world/worldEvents.h"

namespace {

using korv3test::AiTest;
using korv3test::CountingOrder;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;
using korv3test::TestPlace;

// Builds order nets from net text. A test checks a net by the index of its children, so the slot
// order matters: a node's travel order comes first, then the chain of orders for its first link,
// then for its second, then the next node.
class BuilderTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    // Echo is switched off and the records are emptied, so an error a test provokes stays quiet
    // and a later qErrCount sees only the errors of that test.
    qErrSetEcho(0);
    qErrClearRecords();
  }
  // The valves go last: valve orders in the built nets hold pointers to them, and the base
  // TearDown is what sweeps those nets.
  void TearDown() override {
    AiNetFileRegistryClear();
    MobileBaseWaynetDelete();
    AiTest::TearDown();
    ValveClearAll();
  }
  // Net "net_NN" of the text, built; the order net (null when none was built).
  COrderNet* Build(int number, const std::string& text) {
    // The number is padded to two digits and must be the one handed to the editor below, which
    // gets no file name: 11 gives "net_11.qrd". A test that builds more than one net uses a new
    // number for each.
    char name[16];
    std::snprintf(name, sizeof name, "net_%02d.qrd", number);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the editor reads it.
    std::ofstream(name) << "version ( 106 ) " << text << "\n";
    // The editor is only needed for the build. The net it made outlives it, which is why the
    // pointer is fetched before the delete and used after it.
    auto* edit = new CQAiNetEdit(number, nullptr, 1);
    CAiNet* built = edit->BuiltNet();
    delete edit;
    return built ? built->AsOrderNet() : nullptr;
  }
  static CAiOrder* At(COrderNet* net, int i) { return NodeAsOrder(net->ChildAt(i)); }
  static CAiOrder* LinkOf(CAiOrder* o, int i) { return NodeAsOrder(o->Link(i)); }
  // The cast is unchecked, so it is valid only for orders derived from CAiLinkedOrder. The callers
  // compare the typeid first.
  static CAiOrder* NextOf(CAiOrder* o) { return static_cast<CAiLinkedOrder*>(o)->next; }
};

// Nodes 1 and 2, ten units from the origin along x and along z, each with one link back to node 0.
// A test puts its own node 0 in front.
const char* kTwoNeighbours = "node_01 ( 12 ( 10 0 0 ) ( 0 ) ) node_02 ( 12 ( 0 0 10 ) ( 0 ) ) ";

TEST_F(BuilderTest, ANodesActionsChainEachLinkToItsNeighbour) {
  // Two links with one action each give the slots 0 travel, 1 speed for link 0, 2 speed for link
  // 1, 3 node 1 and 4 node 2. Link k therefore runs from the travel order to slot 1 + k and on to
  // slot 3 + k.
  COrderNet* net = Build(11, std::string("node_00 ( 12 ( 0 0 0 ) ( 1 2 ) speed ( 1 0.5 ) ) ") + kTwoNeighbours);
  ASSERT_NE(net, nullptr);
  ASSERT_EQ(net->ChildCount(), 5);  // travel and one speed order per link, then the neighbours
  CAiOrder* travel = At(net, 0);
  ASSERT_EQ(typeid(*travel), typeid(CTravelOrder));
  ASSERT_EQ(travel->LinkCount(), 2);
  for (int k = 0; k < 2; ++k) {
    CAiOrder* speed = LinkOf(travel, k);
    ASSERT_EQ(speed, At(net, 1 + k));
    ASSERT_EQ(typeid(*speed), typeid(CSpeedOrder));
    EXPECT_EQ(static_cast<CSpeedOrder*>(speed)->factor, 0.5f);
    EXPECT_EQ(NextOf(speed), At(net, 3 + k));
  }
  EXPECT_EQ(typeid(*At(net, 3)), typeid(CTravelOrder));
  EXPECT_EQ(LinkOf(At(net, 3), 0), travel);  // a link without actions leads straight on
  EXPECT_EQ(At(net, 3)->OwnPosition()->x, 10.0f);
}

TEST_F(BuilderTest, AValveWithoutItsValueOpensOnlyTheLastLinkOnOne) {
  COrderNet* net = Build(12,
                         "node_00 ( 12 ( 0 0 0 ) ( 1 2 3 ) valve ( 1 \"door\" ) ) node_01 ( 12 ( 10 0 0 ) ( 0 ) ) "
                         "node_02 ( 12 ( 0 0 10 ) ( 0 ) ) node_03 ( 12 ( -10 0 0 ) ( 0 ) )");
  ASSERT_NE(net, nullptr);
  // The key names no value, so it depends on the link's place: with three links the first two get
  // 0 and only the last gets 1.
  const int32_t expected[] = {0, 0, 1};
  for (int k = 0; k < 3; ++k) {
    auto* v = dynamic_cast<CValveOrder*>(LinkOf(At(net, 0), k));
    ASSERT_NE(v, nullptr) << k;
    EXPECT_EQ(v->valve, ValveFind("door"));
    EXPECT_EQ(v->value, expected[k]) << k;
  }
  COrderNet* given =
      Build(13, "node_00 ( 12 ( 0 0 0 ) ( 1 2 ) valve ( 1 \"door\" 5 ) ) " + std::string(kTwoNeighbours));
  ASSERT_NE(given, nullptr);
  // A value given in the key applies to both links alike, with no exception for the last one.
  EXPECT_EQ(static_cast<CValveOrder*>(LinkOf(At(given, 0), 0))->value, 5);
  EXPECT_EQ(static_cast<CValveOrder*>(LinkOf(At(given, 0), 1))->value, 5);
}

TEST_F(BuilderTest, ALinkNodeAddsItsActionsAfterTheNodesOwnOnTheLinksItNames) {
  // Nodes 3 and 4 have no position, only a list: its first number is the node the links start
  // from, the others are the neighbours they lead to. Node 3 thus adds a speed order to the links
  // 0-1 and 0-2, and node 4 a shunt to the link 1-0.
  COrderNet* net = Build(14, std::string("node_00 ( 12 ( 0 0 0 ) ( 1 2 ) wait_time ( 1 30 ) ) ") + kTwoNeighbours +
                                 "node_03 ( ( 0 1 2 ) speed ( 1 0.5 ) ) node_04 ( ( 1 0 ) shunt )");
  ASSERT_NE(net, nullptr);
  // node 0: travel, (wait, speed) per link; node 1: travel and the shunt of node 4; node 2.
  ASSERT_EQ(net->ChildCount(), 8);
  for (int k = 0; k < 2; ++k) {
    CAiOrder* wait = LinkOf(At(net, 0), k);
    ASSERT_EQ(typeid(*wait), typeid(CWaitTimeOrder));
    CAiOrder* speed = NextOf(wait);
    ASSERT_EQ(typeid(*speed), typeid(CSpeedOrder));
    // The slots are 0 travel, 1 and 2 wait and speed for link 0, 3 and 4 the same for link 1, 5
    // node 1, 6 its shunt and 7 node 2. So k = 0 ends at slot 5 and k = 1 at slot 7.
    EXPECT_EQ(NextOf(speed), At(net, 5 + 2 * k));  // the travel orders of nodes 1 and 2
  }
  CAiOrder* shunt = LinkOf(At(net, 5), 0);
  ASSERT_EQ(typeid(*shunt), typeid(CShuntOrder));
  EXPECT_EQ(NextOf(shunt), At(net, 0));
  EXPECT_EQ(LinkOf(At(net, 7), 0), At(net, 0));  // node 4 starts at node 1: nothing on node 2
}

TEST_F(BuilderTest, TheNodesKeysChooseTheTravelOrder) {
  struct Case {
    const char* keys;
    const std::type_info& type;
  };
  // Each row keeps the keys of the row before and adds one, which shows the precedence: deploy
  // wins over mcbwait, mcbwait over backup, and backup over the plain travel order.
  const Case cases[] = {
      {"", typeid(CTravelOrder)},
      {"backup", typeid(CBackupOrder)},
      {"mcbwait ( \"go\" 1 5.0 ) backup", typeid(CMcbWaitOrder)},
      {"deploy ( \"a\" 1 \"b\" 0 1 ) mcbwait ( \"go\" 1 5.0 ) backup", typeid(CDeployOrder)},
  };
  int number = 20;
  for (const Case& c : cases) {
    COrderNet* net = Build(number++, std::string("node_00 ( 12 ( 0 0 0 ) ( 1 ) auxname ( \"here\" ) ") + c.keys +
                                         " ) node_01 ( 12 ( 10 0 0 ) ( 0 ) )");
    ASSERT_NE(net, nullptr) << c.keys;
    CAiOrder* o = At(net, 0);
    EXPECT_EQ(typeid(*o), c.type) << c.keys;
    if (auto* d = dynamic_cast<CDeployOrder*>(o)) {
      // The last number in the deploy key is a node number, and it is resolved to that node's
      // travel order rather than kept as a number.
      EXPECT_EQ(d->target, At(net, 1));  // node 1's travel order
      EXPECT_EQ(d->valve1, ValveFind("a"));
      EXPECT_EQ(d->value1, 1);
      EXPECT_STREQ(o->GetName(), "here");
    }
    if (typeid(*o) == typeid(CBackupOrder)) {
      // All four nets give node 0 an auxname, but a backup order does not take it up.
      EXPECT_EQ(o->GetName(), nullptr);
    }
  }
}

TEST_F(BuilderTest, DeploymentPointsOfOneNameMakeOneFieldBaseMarker) {
  COrderNet* net = Build(30,
                         "node_00 ( 12 ( 0 0 0 ) ( 1 ) auxname ( \"pad\" ) arrangenodes ( 0 ) ) "
                         "node_01 ( 12 ( 50 0 0 ) ( 0 ) auxname ( \"PAD\" ) arrangenodes ( 0 ) ) "
                         "node_02 ( 12 ( 90 0 0 ) ( 0 ) auxname ( \"dock\" ) arrangenodes ( 0 ) )");
  ASSERT_NE(net, nullptr);
  CWaynet* w = FieldBaseWaynet();
  ASSERT_NE(w, nullptr);
  // Three nodes give two markers, since names are compared without regard to case: "PAD" joins
  // "pad", and the marker keeps the spelling that came first.
  ASSERT_EQ(w->ChildCount(), 2);
  EXPECT_STREQ(w->MarkerAt(0)->GetLabel(), "pad");
  EXPECT_STREQ(w->MarkerAt(1)->GetLabel(), "dock");
  EXPECT_TRUE(w->MarkerAt(0)->mobileBase);
  EXPECT_EQ(w->MarkerAt(1)->position.x, 90.0f);
  EXPECT_EQ(net->ChildCount(), 3);  // the markers take no slot of the order net
}

TEST_F(BuilderTest, LinksWithoutATravelOrderGetNoChain) {
  // Node 0's second link names a link node: the travel order drops it, and no chain is built
  // for it. Node 5 links node 6 twice: the link node's actions fill only the slots laid out.
  COrderNet* net = Build(31,
                         "node_00 ( 12 ( 0 0 0 ) ( 1 3 ) speed ( 1 0.5 ) ) node_01 ( 12 ( 10 0 0 ) ( 0 ) ) "
                         "node_03 ( ( 1 0 ) ) node_05 ( 12 ( 0 0 20 ) ( 6 6 ) ) node_06 ( 12 ( 0 0 30 ) ( 5 ) ) "
                         "node_07 ( ( 5 6 ) shunt )");
  ASSERT_NE(net, nullptr);
  CAiOrder* travel = At(net, 0);
  // Only the link to node 1 is left. Node 3 is a link node and has no travel order that a link
  // could lead to.
  ASSERT_EQ(travel->LinkCount(), 1);
  EXPECT_EQ(typeid(*LinkOf(travel, 0)), typeid(CSpeedOrder));
  EXPECT_EQ(At(net, 2), TerminalOrder());  // the slot laid out for link 1 stays empty
  CAiOrder* five = At(net, 4);
  ASSERT_EQ(typeid(*five), typeid(CTravelOrder));
  // The slots are 0 travel, 1 speed, 2 the empty one, 3 node 1, 4 node 5, 5 a shunt and 6 node 6.
  // Node 7 names node 6 once, so one shunt slot is laid out although node 5 links there twice.
  EXPECT_EQ(net->ChildCount(), 7);
}

TEST_F(BuilderTest, ANetPastTheBoundIsRefusedNamingItsFile) {
  // With 100000 links and eleven action keys on the node, the chains would need about a million
  // orders.
  std::string links;
  for (int i = 0; i < 100000; ++i) links += "1 ";
  COrderNet* net =
      Build(32, "node_00 ( 12 ( 0 0 0 ) ( " + links +
                    ") speed ( 1 1 ) wait_interval ( 1 1 ) wait_time ( 1 1 ) valve ( 1 \"v\" ) "
                    "canleave ( 1 1 ) scan_aim ( 1 1 ) jump ( 1 5 ) gate ( \"g\" ) shunt "
                    "valve_assign ( \"w\" 1 ) valveunion ( ( 1 \"u\" ) ) ) node_01 ( 12 ( 1 0 0 ) ( 0 ) )");
  EXPECT_EQ(net, nullptr);
  // A refused net is not left half registered: a lookup by its number finds nothing, and the error
  // record carries the file's name.
  EXPECT_EQ(PathNetFind(32), nullptr);
  EXPECT_GE(qErrCount("net_32"), 1);
}

// ---- node orders in a pilot ------------------------------------------------------------------------

class NodeOrderTest : public AiTest {
 protected:
  void TearDown() override {
    AiTest::TearDown();
    ValveClearAll();
  }
  // Sets the mission clock to an absolute time and lets the pilot think once. The step passed to
  // Think stays 0.01 however far the clock jumps, so these tests drive the deadlines by mission
  // time and not by summed steps.
  void Frame(RecordingPilot& pilot, float now) {
    Mission().elapsed = now;
    pilot.Think(0.01f);
  }
};

TEST_F(NodeOrderTest, WaitsHandOverOnlyOnceTheMissionTimeIsPast) {
  struct Case {
    bool interval;
    float value, start;
    std::vector<float> stay;
    float leave;
  };
  // The interval counts from the start and must be exceeded: 2 s from 10 still waits at 12.0 and
  // leaves at 12.01. The wait time is an absolute mission time, so 30 is already past when the
  // order starts at 40 and the first frame leaves.
  const Case cases[] = {
      {true, 2.0f, 10.0f, {11.0f, 12.0f}, 12.01f},
      {false, 30.0f, 40.0f, {}, 40.0f},
  };
  for (const Case& c : cases) {
    CountingOrder next;
    RecordingPilot pilot;
    drive(&pilot, 0, 0);
    CWaitIntervalOrder interval(c.value);
    CWaitTimeOrder time(c.value);
    CAiLinkedOrder* wait = c.interval ? static_cast<CAiLinkedOrder*>(&interval) : &time;
    wait->next = &next;
    Mission().elapsed = c.start;
    pilot.PushAction(wait);
    EXPECT_GE(pilot.stops, 1);  // construction stops the vehicle
    for (float t : c.stay) {
      Frame(pilot, t);
      EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), wait) << t;
    }
    Frame(pilot, c.leave);
    EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), &next) << c.leave;
    // The wait orders are declared after the pilot and so are destroyed before it. Emptying the
    // layers here ends the running instances while their orders still exist.
    pilot.layers.clear();
  }
}

TEST_F(NodeOrderTest, OneFlagOrderSwitchesTheScansInKeyOrder) {
  CountingOrder next;
  RecordingPilot pilot;
  drive(&pilot, 0, 0);
  // Both flags start at the opposite of what the setters write, so each setter's effect is
  // visible.
  pilot.block.scanOnAim = 0;
  pilot.block.scanOnTime = 1;
  CPilotFlagOrder flags(2);
  flags.AddSetter(PilotScanOnAimOn);
  flags.AddSetter(PilotScanOnTimeOff);
  flags.next = &next;
  pilot.PushAction(&flags);
  Frame(pilot, 1);
  EXPECT_EQ(pilot.block.scanOnAim, 1);
  EXPECT_EQ(pilot.block.scanOnTime, 0);
  EXPECT_GE(next.updates, 1);  // handed over with a re-run in the same frame
  pilot.layers.clear();
}

TEST_F(NodeOrderTest, ConditionsCloseTheirChains) {
  RecordingPilot pilot;
  DrivingVehicle* v = drive(&pilot, 0, 0, 0, "convoy");
  // The place at the end of each chain stays open, so a closed result can come only from the order
  // under test.
  TestPlace end(0, -20);
  CValve* door = ValveFindOrCreate("door");
  CValveOrder valve(door, 1);
  CGateOrder gate("convoy"), other("scout"), none(nullptr);
  CNodeJumpOrder jump(5);
  // One matching member is enough to open the union. The valve "other" is not set to 3 here, so
  // "door" alone decides: 1 keeps the chain closed and 2 opens it.
  CValveUnion u;
  u.Add(door, 2);
  u.Add(ValveFindOrCreate("other"), 3);
  CValveUnionOrder any(u);
  for (CAiLinkedOrder* o : std::initializer_list<CAiLinkedOrder*>{&valve, &gate, &other, &none, &jump, &any})
    o->next = &end;
  struct Case {
    CAiOrder* order;
    int doorValue;
    bool open;
  };
  const Case cases[] = {
      {&valve, 0, false}, {&valve, 1, true}, {&gate, 0, true},
      {&other, 0, false}, {&none, 0, false}, {&jump, 0, false},  // not a mech
      {&any, 1, false},   {&any, 2, true},
  };
  for (const Case& c : cases) {
    door->SetValue(c.doorValue);
    EXPECT_EQ(c.order->CanPass(&pilot, nullptr), c.open) << typeid(*c.order).name() << c.doorValue;
    // The two queries must agree: the steering weight is above zero exactly when the chain can be
    // passed, because a link is chosen by its weight.
    EXPECT_EQ(c.order->SteerTo(&pilot, nullptr) > 0.0f, c.open) << typeid(*c.order).name() << c.doorValue;
  }
  (void)v;
}

TEST_F(NodeOrderTest, TheJumpPlan) {
  // The arguments are distance 20, rise 0, clearance 5, gravity 30 and top speed 100. Coasting for
  // 0.2649 s against gravity uses up a climb speed of 7.95 and covers 1.05. The burn of 0.9934 s
  // reaches that speed over the other 3.95, which makes 5 in all.
  const JumpPlanTimes level = JumpPlan(20, 0, 5, 30, 100);
  ASSERT_TRUE(level.ok);
  EXPECT_EQ(level.up, 5);
  EXPECT_EQ(level.down, 5);
  EXPECT_NEAR(level.t1, 0.9934f, 1e-4f);
  EXPECT_NEAR(level.t4, 0.9934f, 1e-4f);
  EXPECT_NEAR(level.t2, 0.2649f, 1e-4f);
  EXPECT_NEAR(level.t3, 0.2649f, 1e-4f);
  // The flight lasts 2 * 1.2583 = 2.517 s, so covering 20 needs a speed of about 7.95. That is
  // below the top speed of 100, and no hover time is added.
  EXPECT_NEAR(level.speed, 20 / (2 * (0.9934f + 0.2649f)), 1e-3f);
  EXPECT_EQ(level.t0, 0);
  const JumpPlanTimes up = JumpPlan(20, 4, 5, 30, 100);
  // The rise is added to the climb only: 4 + 5 = 9 up, but still 5 down to the higher landing
  // point.
  EXPECT_EQ(up.up, 9);
  EXPECT_EQ(up.down, 5);
  // Too slow for the plan: it hovers for the missing time.
  const JumpPlanTimes slow = JumpPlan(20, 0, 5, 30, 4);
  // At a top speed of 4 the distance of 20 takes 5 s. The climb and the fall fill 2.517 s of that,
  // and the remaining 2.483 s become the hover.
  EXPECT_EQ(slow.speed, 4);
  EXPECT_NEAR(slow.t0, 5 - 2 * (0.9934f + 0.2649f), 1e-3f);
  // No gravity: nothing to plan (no NaN deadlines).
  for (float g : {0.0f, -5.0f}) EXPECT_FALSE(JumpPlan(20, 0, 5, g, 100).ok) << g;
}

// A mech whose airborne flag the test sets, flown by a pilot that records its jump jets.
class JumpMech : public CMech {
 public:
  explicit JumpMech(gw_node* node) : CMech(node, 1) {}
  // The pilot is a local object of the test, so the mech lets go of it before the base destructor
  // runs.
  ~JumpMech() override { controller = nullptr; }
  bool IsAirborne() override { return up; }
  bool up = false;
};

class JetPilot : public RecordingPilot {
 public:
  void SetJumpJet(float t) override { jet = t; }
  void SetJumpJetForward(float t) override { forward = t; }
  // The start values lie outside the 0 and 1 the test expects of the jets, so a jet that was never
  // set cannot pass for one switched off.
  float jet = -1, forward = -9;
};

TEST_F(NodeOrderTest, AJumpBurnsCoastsFallsBrakesAndLands) {
  // Gravity has to be set before the order is pushed, because the deadlines checked below are
  // already planned by then.
  WorldGravity() = 30.0f;
  TestPlace landing(20, 0);
  JetPilot pilot;
  auto* mech = new JumpMech(place("jumper", 0, 0, 0));
  mech->jumpJets = 1;
  mech->topSpeed = 100;
  pilot.SetOwner(mech);
  CNodeJumpOrder jump(5);
  jump.next = &landing;
  EXPECT_TRUE(jump.CanPass(&pilot, nullptr));
  Mission().elapsed = 0;
  pilot.PushAction(&jump);
  auto* j = static_cast<CJumpInstance*>(pilot.TopLayer()->action);
  ASSERT_FALSE(j->CanEngage());
  // The deadlines are running sums of the plan's times. The clock stood at 0 at the start, so the
  // first is the end of the burn and the last the end of the whole flight.
  EXPECT_NEAR(j->deadline[0], 0.9934f, 1e-4f);
  EXPECT_NEAR(j->deadline[4], 2 * (0.9934f + 0.2649f), 1e-3f);
  mech->velocityReference = {1, 1, 1};
  struct Step {
    float now;
    bool airborne;
    int state;
    float jet;
  };
  // The phases end at about 0.99 (burn), 1.26 (coast), 1.52 (fall) and 2.52 (brake), and each step
  // picks a time inside the next one. The jets burn only in the first phase and while braking.
  const Step steps[] = {
      {0.5f, false, 10, 1.0f},  // burn (state 0 stopped the motion on the way)
      {1.1f, true, 1, 0.0f},    // coast up
      {1.3f, true, 3, 0.0f},    // past the top (no hover: the mech is fast enough)
      {2.0f, true, 4, 1.0f},    // brake
      {2.6f, true, 6, 0.0f},    // landing
  };
  for (const Step& s : steps) {
    mech->up = s.airborne;
    Frame(pilot, s.now);
    // One instance runs through all the phases. Had it handed over, j would point at an ended
    // instance, so the test stops here before reading it.
    ASSERT_EQ(pilot.TopLayer()->action, j) << s.now;
    EXPECT_EQ(j->state, s.state) << s.now;
    EXPECT_EQ(pilot.jet, s.jet) << s.now;
  }
  EXPECT_FALSE(j->steering);
  EXPECT_EQ(mech->velocityReference.y, -2.0f);
  // In the landing phase it is the airborne flag that ends the jump, not a deadline: the next
  // frame after touching down hands over.
  mech->up = false;  // down: on to the landing point's order
  Frame(pilot, 2.7f);
  EXPECT_NE(pilot.TopLayer()->action->CurrentOrder(), &jump);
  pilot.layers.clear();
  delete mech;
}

TEST_F(NodeOrderTest, WithoutGravityAJumpHandsOverAtOnce) {
  WorldGravity() = 0.0f;
  JetPilot pilot;
  auto* mech = new JumpMech(place("jumper", 0, 0, 0));
  mech->jumpJets = 1;
  pilot.SetOwner(mech);
  TestPlace landing(20, 0);
  CNodeJumpOrder jump(5);
  jump.next = &landing;
  // With no gravity there is no plan and so no deadlines to wait for. The order has to leave in
  // its first frame, or the pilot would be stuck in it.
  pilot.PushAction(&jump);
  Frame(pilot, 0.1f);
  EXPECT_NE(pilot.TopLayer()->action->CurrentOrder(), &jump);
  pilot.layers.clear();
  delete mech;
  // Gravity is global state, so the value is put back for the tests that run after this one.
  WorldGravity() = 30.0f;
}

// ---- travel orders ---------------------------------------------------------------------------------------

TEST_F(NodeOrderTest, LinksAheadAreTakenFarMoreOftenThanLinksBack) {
  RecordingPilot pilot;
  drive(&pilot, 0, 0);
  const int32_t none[] = {-1};
  // The order is built with a count of 0 and gets its links by hand below, so no net is needed.
  CTravelOrder at(qVec3{0, 0, 0}, none, 0);
  TestPlace ahead(0, -10), back(0, 10);
  at.links = {&ahead, &back};
  // A fixed seed makes the draws the same on every run, so the shares below cannot fail by chance.
  qSRand(7);
  int taken[2] = {0, 0};
  const int draws = 20000;
  for (int i = 0; i < draws; ++i) {
    CAiOrder* o = ChooseNextLink(&pilot, &at, 0, -1);
    ASSERT_NE(o, nullptr);
    ++taken[o == &back];
  }
  // The link ahead weighs 1 and the link back 0.01, which gives shares of 0.990 and 0.0099. Of
  // 20000 draws about 198 go back.
  EXPECT_NEAR(taken[0] / double(draws), 1.0 / 1.01, 0.01);
  EXPECT_NEAR(taken[1] / double(draws), 0.01 / 1.01, 0.01);
  // A link of weight 0 is never taken.
  CValveOrder closed(ValveFindOrCreate("shut"), 1);
  // The valve is never set to the 1 it asks for, so this link is closed even though the place
  // behind it is open.
  closed.next = &back;
  at.links = {&ahead, &closed};
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ChooseNextLink(&pilot, &at, 0, 1), &ahead);
  at.links = {&closed};
  // When no link can be passed the choice is null, and the caller must be ready for it.
  EXPECT_EQ(ChooseNextLink(&pilot, &at, 0, 1), nullptr);
}

TEST_F(NodeOrderTest, AClosedLinkStopsThePilotWhichRetriesEveryFiveSeconds) {
  CountingOrder end;
  RecordingPilot pilot;
  drive(&pilot, 0, 0);
  CValve* door = ValveFindOrCreate("door");
  CValveOrder valve(door, 1);
  valve.next = &end;
  const int32_t none[] = {-1};
  CTravelOrder at(qVec3{0, 0, 0}, none, 0);
  at.links = {&valve};
  pilot.PushAction(&at);
  auto* travel = static_cast<CAiPathTravelInstance*>(pilot.TopLayer()->action);
  float now = 0;
  // Steps the clock a second at a time until the pilot has arrived, found its only link closed and
  // gone into the waiting state 2. Ten frames are the limit.
  for (int i = 0; i < 10 && travel->state != 2; ++i) Frame(pilot, now += 1);
  ASSERT_EQ(pilot.TopLayer()->action, travel);
  ASSERT_EQ(travel->state, 2);
  EXPECT_EQ(travel->waitUntil, now + 5.0f);
  EXPECT_EQ(pilot.throttle, 0.0f);
  const float until = travel->waitUntil;
  Frame(pilot, until - 2.0f);  // closed: still standing
  // Opening the door during the wait changes nothing yet: at half a second before the deadline the
  // pilot still stands. The links are tried again only once the deadline is reached, and exactly
  // at it is enough.
  door->SetValue(1);
  Frame(pilot, until - 0.5f);
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), &at);
  Frame(pilot, until);
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), &valve);
  Frame(pilot, until + 0.1f);
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), &end);  // the valve order continues at once
  pilot.layers.clear();
}

TEST_F(NodeOrderTest, AnMcbWaitTakesLinkZeroOnceTimedOutAndLinkOneOnTheSignal) {
  CValve* go = ValveFindOrCreate("go");
  struct Case {
    float now;
    int value;
    int link;  // -1: stays
  };
  // The timeout is 5 s. At 1 s the signal decides between staying and link one. At 6 s link zero
  // is taken even with the signal set, so the timeout is tested before the signal.
  const Case cases[] = {{1, 0, -1}, {1, 1, 1}, {6, 1, 0}, {6, 0, 0}};
  for (const Case& c : cases) {
    CountingOrder zero, one;
    RecordingPilot pilot;
    drive(&pilot, 0, 0);
    const int32_t none[] = {-1};
    CMcbWaitOrder wait(qVec3{0, 0, 0}, none, 0, "w", go, 1, 5.0f);
    wait.links = {&zero, &one};
    go->SetValue(c.value);
    // The previous case left the clock at its own time. The timeout counts from the push, so the
    // clock goes back to 0 first.
    Mission().elapsed = 0;
    pilot.PushAction(&wait);
    Frame(pilot, c.now);
    CAiOrder* expected = c.link < 0 ? static_cast<CAiOrder*>(&wait) : c.link == 0 ? &zero : &one;
    EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), expected) << c.now << " " << c.value;
    pilot.layers.clear();
  }
}

// A driving vehicle that can be put in place.
class SlidingVehicle : public DrivingVehicle {
 public:
  using DrivingVehicle::DrivingVehicle;
  void PlaceAt(const qVec3* p, float yaw) override {
    Place(p->x, p->z, yaw);
    // Counts the placements, so a test can tell a vehicle that was set into place from one that
    // merely drove there.
    ++placed;
  }
  int placed = 0;
};

TEST_F(NodeOrderTest, WithTheDeploySwitchOffADeployOrderSlidesInAndLeaves) {
  WorldEventsMissionLoaded();  // "mcbdeploy" armed at 0
  ASSERT_NE(DeploymentSwitch().valve, nullptr);
  EXPECT_EQ(DeploymentSwitch().valve->GetValue(), 0);
  CValve* first = ValveFindOrCreate("first");
  CValve* second = ValveFindOrCreate("second");
  CountingOrder out;
  RecordingPilot pilot;
  auto* v = make<SlidingVehicle>("base", 0, -3, 2);
  v->Place(0, -3, 3.14159265f);  // facing +z, toward the node
  v->controller = &pilot;
  pilot.SetOwner(v);
  pilot.startPosition = {0, 0, -30};
  TestPlace target(0, -30);
  const int32_t none[] = {-1};
  CDeployOrder deploy(qVec3{0, 0, 0}, none, 0, "pad", first, 1, second, 1, -1);
  deploy.target = &target;
  deploy.links = {&out};
  pilot.PushAction(&deploy);
  float now = 0;
  // The order decides first and the vehicle then moves by the same tenth of a second that the
  // clock advanced. The loop ends with the first frame that changes the order, or after 40 s.
  for (int i = 0; i < 400 && pilot.TopLayer()->action->CurrentOrder() == &deploy; ++i) {
    Frame(pilot, now += 0.1f);
    v->Drive(0.1f);
  }
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), &out);
  EXPECT_GE(v->placed, 1);
  const qVec3* p = v->GetWorldPosition();
  EXPECT_NEAR(p->x, 0, 0.5f);
  EXPECT_NEAR(p->z, 0, 0.5f);
  EXPECT_EQ(first->GetValue(), 0);  // the hand-shake never ran
  EXPECT_EQ(second->GetValue(), 0);
  EXPECT_EQ(pilot.block.collisionAvoidance, 1);
  pilot.layers.clear();
  // The fixture owns the vehicle and keeps it until TearDown, while the pilot ends with this
  // function. Without this line the vehicle would keep a pointer to a dead pilot.
  v->controller = nullptr;
}

// A vehicle riding above the ground: wherever it is put or drives, it stands 1.2 over the place.
class RidingVehicle : public SlidingVehicle {
 public:
  using SlidingVehicle::SlidingVehicle;
  void PlaceAt(const qVec3* p, float yaw) override {
    SlidingVehicle::PlaceAt(p, yaw);
    // The base placement puts the vehicle back on the ground, so the ride height has to be
    // restored after it.
    Ride();
  }
  void Ride() {
    // The height is written straight into the node's matrix, so Update has to follow for the
    // vehicle to take it up.
    gwObject3DGetMatrix(GetNode())->T.y = 1.2f;
    Update();
  }
};

// The slide into place goes over the ground: a vehicle riding above its node still comes to
// rest on it and holds the deployment hand-shake (its first valve set) while the switch is on.
TEST_F(NodeOrderTest, ADeployOrderRidingAboveItsNodeSlidesInAndHoldsTheHandShake) {
  WorldEventsMissionLoaded();
  ASSERT_NE(DeploymentSwitch().valve, nullptr);
  // Any difference from the test before starts here: with the switch at 1 the order must stay and
  // run the hand-shake instead of leaving.
  DeploymentSwitch().valve->SetValue(1);
  CValve* first = ValveFindOrCreate("first");
  CValve* second = ValveFindOrCreate("second");
  CountingOrder out;
  RecordingPilot pilot;
  auto* v = make<RidingVehicle>("base", 0, -3, 2);
  v->Place(0, -3, 3.14159265f);
  v->Ride();
  v->controller = &pilot;
  pilot.SetOwner(v);
  pilot.startPosition = {0, 0, -30};
  TestPlace target(0, -30);
  const int32_t none[] = {-1};
  CDeployOrder deploy(qVec3{0, 0, 0}, none, 0, "pad", first, 1, second, 1, -1);
  deploy.target = &target;
  deploy.links = {&out};
  pilot.PushAction(&deploy);
  float now = 0;
  // The first valve going to 1 marks the start of the hand-shake. A slide that measured its
  // distance in height as well would stay 1.2 away from the node and run into the limit of 400
  // frames.
  for (int i = 0; i < 400 && first->GetValue() == 0; ++i) {
    Frame(pilot, now += 0.1f);
    v->Drive(0.1f);
    // Driving may change the height, so it is restored each frame before the order looks at the
    // position again.
    v->Ride();
  }
  EXPECT_EQ(first->GetValue(), 1) << "the hand-shake was never reached";
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), &deploy) << "it holds its place while the switch is on";
  const qVec3* p = v->GetWorldPosition();
  EXPECT_NEAR(p->x, 0, 0.05f);
  EXPECT_NEAR(p->z, 0, 0.05f);
  // Only x and z are brought to the node. Its height of 0 is not taken over.
  EXPECT_FLOAT_EQ(p->y, 1.2f) << "its height stays its own";
  DeploymentSwitch().valve->SetValue(0);
  pilot.layers.clear();
  v->controller = nullptr;
}

}  // namespace
