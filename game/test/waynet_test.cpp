// Waypoint nets: building them from net files, stepping through the nav points, arrival and
// its sounds, the objective nav list, the field base's point command and the edge arrow.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "ai/aiNetEdit.h"
#include "ai/aiNetReader.h"
#include "ai/unitGroup.h"
#include "aiFixture.h"
#include "qError.h"
#include "world/aiWaynet.h"
#include "world/mission.h"
#include "world/valves.h"
#include "world/waynetHud.h"

namespace {

using korv3test::AiTest;
using korv3test::DrivingVehicle;

// Builds small waypoint nets, moves the selection or places a vehicle near a marker, and checks
// which marker is current and which count as reached. Each test keeps its net in the fixture's one
// pointer, which TearDown deletes while the world still stands. Make overwrites that pointer
// without freeing the old net, so a test that builds a second one must delete the first itself.
// Commands reach the net through the mission, whose pointer is cleared as well because it does not
// own up to the net being gone.
class WaynetTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    qErrSetEcho(0);
  }
  void TearDown() override {
    delete net;
    AiNetFileRegistryClear();
    MobileBaseWaynetDelete();
    // A waynet that is still active after the fixture's own has gone is switched off, so that the
    // next test starts with none.
    if (CWaynet* active = ActiveWaynet()) active->Deactivate();
    Mission().waynet = nullptr;
    AiTest::TearDown();
    ValveClearAll();
  }
  // A waynet of n markers labelled p0, p1 ... 100 units apart along x.
  CWaynet* Make(int n, bool autonext = false) {
    net = new CWaynet(PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, -1), "w");
    for (int i = 0; i < n; ++i) {
      const std::string label = "p" + std::to_string(i);
      // Of the flags only autonext varies; the markers are otherwise alike, so a test can tell
      // them apart by label and position alone.
      net->AppendMarker(
          new CNavMarker("Point", label.c_str(), {100.0f * i, 0, 0}, nullptr, 0, false, true, false, autonext, false));
    }
    return net;
  }
  CWaynet* net = nullptr;
};

TEST_F(WaynetTest, AWaypointNetFileBuildsMarkersInNodeOrder) {
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before LoadWaynet opens the file.
  std::ofstream("waynet_9.qrd")
      << "version ( 107 ) name ( waynet_9 ) "
         "node_00 ( 12 ( 0 0 0 ) ( 1 ) name ( \"Alpha\" ) auxname ( \"alpha\" ) autonext ( 1 ) ) "
         "node_01 ( 12 ( 40 0 0 ) ( 0 ) auxname ( \"bravo\" ) autonext ( 0 ) hidden ( 1 ) )\n";
  net = LoadWaynet("waynet_9");
  ASSERT_NE(net, nullptr);
  EXPECT_STREQ(net->GetName(), "waynet_9");
  ASSERT_EQ(net->ChildCount(), 2);
  // The label comes from auxname, not from name, which is written with a capital here.
  EXPECT_STREQ(net->MarkerAt(0)->GetLabel(), "alpha");
  EXPECT_TRUE(net->MarkerAt(0)->autonext);
  EXPECT_FALSE(net->MarkerAt(1)->autonext);
  EXPECT_TRUE(net->MarkerAt(1)->hidden);
  EXPECT_EQ(net->MarkerPosition(1).x, 40.0f);
  // Loading a waynet also registers a holder with the waynet display; others may hold it too,
  // hence at least one.
  EXPECT_GE(gWaynetHud.holders, 1);
  // A file of another kind builds no waynet.
  std::ofstream("waynet_8.qrd") << "version ( 106 ) node_00 ( 12 ( 0 0 0 ) ( ) )\n";
  EXPECT_EQ(LoadWaynet("waynet_8"), nullptr);
  EXPECT_EQ(LoadWaynet("waynet_none"), nullptr);
}

TEST_F(WaynetTest, SelectionWrapsBothWaysAndFindsLabelsIgnoringCase) {
  Make(4);
  net->SelectIndex(3);
  net->Next();
  EXPECT_EQ(net->currentIndex, 0);
  net->Previous();
  EXPECT_EQ(net->currentIndex, 3);
  // An index out of range is refused and the selection stays where it was.
  EXPECT_FALSE(net->SelectIndex(4));
  EXPECT_FALSE(net->SelectIndex(-1));
  EXPECT_EQ(net->currentIndex, 3);
  // 10 along x from marker 1 at 100, but 90 from marker 2 at 200.
  const qVec3 near1{110, 0, 5};
  net->SelectNearest(&near1);
  EXPECT_EQ(net->currentIndex, 1);
  EXPECT_EQ(net->FindNodeByName("P2"), net->MarkerAt(2));
  EXPECT_EQ(net->FindNodeByName("p9"), nullptr);
}

TEST_F(WaynetTest, NavPointCommandsStepTheMissionsWaynet) {
  Make(3);
  Mission().SetWaynet(net);
  // At x 190 the nearest marker is number 2 at 200, which is what command 56 has to pick below.
  DrivingVehicle* v = drive(nullptr, 190, 0);
  struct Case {
    int command;
    bool taken;
    int index;
  };
  // The rows run in sequence from index 0. Command 54 steps forward and wraps from 2 to 0, 55
  // steps back and wraps from 0 to 2, and 56 selects the marker nearest the vehicle. 57 is not a
  // waynet command, while 115 is taken but leaves the selection alone.
  const Case cases[] = {{54, true, 1}, {54, true, 2}, {54, true, 0},  {55, true, 2},
                        {55, true, 1}, {56, true, 2}, {57, false, 2}, {115, true, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(WaynetCommand(c.command, v), c.taken) << c.command;
    EXPECT_EQ(net->currentIndex, c.index) << c.command;
  }
  Mission().waynet = nullptr;
  EXPECT_TRUE(WaynetCommand(54, v));  // no waynet: nothing happens
}

TEST_F(WaynetTest, AnEmptyWaynetSelectsNothingAndReachesNothing) {
  Make(0);
  DrivingVehicle* v = drive(nullptr, 0, 0);
  // With no markers there is nothing to wrap around, so both steps must leave the index at 0,
  // although no marker has that index.
  net->Next();
  net->Previous();
  EXPECT_EQ(net->currentIndex, 0);
  const qVec3 p{0, 0, 0};
  net->SelectNearest(&p);
  EXPECT_FALSE(net->Update(0.1f, v));
  EXPECT_EQ(net->FindNodeByName("x"), nullptr);
}

TEST_F(WaynetTest, ArrivalWithinTwentyFiveUnits) {
  struct Case {
    float distance;
    bool reached;
  };
  // The limit is exclusive: 24.9 is an arrival and exactly 25 is not.
  for (const Case& c : {Case{24.9f, true}, Case{25.0f, false}}) {
    Make(2);
    // Both vehicles are made within one test, so each turn gives its own name, v1 and then v0.
    DrivingVehicle* v = drive(nullptr, 100, c.distance, 0, ("v" + std::to_string(c.reached)).c_str());
    net->SelectIndex(1);
    EXPECT_EQ(net->Update(0.1f, v), c.reached) << c.distance;
    EXPECT_EQ(net->MarkerAt(1)->reached, c.reached);
    EXPECT_EQ(net->currentIndex, 1);  // no autonext
    // Make would lose the old net, and a pointer left set after the last turn would be deleted
    // again in TearDown.
    delete net;
    net = nullptr;
  }
}

TEST_F(WaynetTest, AutonextAdvancesInTheFrameItIsReached) {
  Make(3, true);
  DrivingVehicle* v = drive(nullptr, 0, 10);
  EXPECT_TRUE(net->Update(0.1f, v));
  EXPECT_EQ(net->currentIndex, 1);
  // The second update already tests marker 1, about 100 away, so one arrival does not run on
  // through the net.
  EXPECT_FALSE(net->Update(0.1f, v));
}

TEST_F(WaynetTest, ObjectiveNavsAreKeptOnceAndTestedUpToTheSelectedMarker) {
  Make(3);
  CNavMarker* m0 = net->MarkerAt(0);
  CNavMarker* m2 = net->MarkerAt(2);
  net->SetObjectiveNav(m2, true);
  // Adding the same marker again changes nothing, and the null further down is ignored.
  net->SetObjectiveNav(m2, true);
  ASSERT_EQ(net->objectiveNavs.size(), 1u);
  net->SetObjectiveNav(m0, true);
  net->SetObjectiveNav(nullptr, true);
  ASSERT_EQ(net->objectiveNavs.size(), 2u);
  // The vehicle will stand on marker 2 while marker 1 is selected, so only the check of the
  // objective list can mark m2 as reached.
  net->SelectIndex(1);
  DrivingVehicle* v = drive(nullptr, 200, 0);
  net->Update(0.1f, v);
  EXPECT_TRUE(m2->reached);  // the selected one is not watched: every entry is tested
  net->SetObjectiveNav(m2, false);
  EXPECT_EQ(net->objectiveNavs, (std::vector<CNavMarker*>{m0}));
}

TEST_F(WaynetTest, FieldBaseMarkersAreSilentAndFixed) {
  // The sixth argument is what sets this apart from the markers Make builds. The ninth asks for
  // autonext, yet the marker comes out without it.
  CNavMarker m("Pad", "alpha", {0, 0, 0}, nullptr, 0, true, true, false, true, false);
  EXPECT_EQ(m.sound, nullptr);
  EXPECT_TRUE(m.fixed);
  EXPECT_FALSE(m.autonext);
  EXPECT_FALSE(m.visible);
  EXPECT_EQ(m.MarkReached(true), true);
}

TEST(NavArrow, TheArrowSitsAtTheEdgeClampedAlongIt) {
  // A 640 x 480 display and a 16 x 16 arrow image.
  struct Case {
    int flags, sx, sy;
    int direction, x, y;
  };
  // Flags 1, 2, 4 and 8 mean off the left, right, top and bottom, and give directions 0 to 3. The
  // image must fit whole, so x ends at 640 - 16 = 624 and y at 480 - 16 = 464: a target at 900,
  // 900 to the right puts the arrow at 624, 464.
  const Case cases[] = {
      {1, -50, 200, 0, 0, 200},     // left
      {2, 900, 900, 1, 624, 464},   // right, clamped down the edge
      {4, -30, -40, 2, 0, 0},       // up, clamped along the top
      {8, 2000, 700, 3, 624, 464},  // down
      {1 | 8, -5, 300, 0, 0, 300},  // left comes first
      {0, 10, 10, -1, 0, 0},        // on screen: no arrow
  };
  for (const Case& c : cases) {
    const NavArrowPlace a = NavArrowPlacement(c.flags, c.sx, c.sy, 640, 480, 16, 16);
    EXPECT_EQ(a.direction, c.direction) << c.flags;
    // Without an arrow the position has no meaning and is not compared.
    if (a.direction < 0) continue;
    EXPECT_EQ(a.x, c.x) << c.flags;
    EXPECT_EQ(a.y, c.y) << c.flags;
  }
}

}  // namespace
