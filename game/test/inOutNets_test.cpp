// Inside/outside boundary nets: set names by record kind, the sets built from a world's "inout"
// node, the clamp's answers, the contact record, switching nets by name and the wall view.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pilot/pilotRecordView.h"
#include "qGeometry.h"
#include "world/aiNetMechInOut.h"
#include "world/inOutNetsState.h"
#include "world/worldEvents.h"
#include "worldFakes.h"

namespace {

using korv3test::FakeVehicle;

// A square of the model's winding (clockwise with x right and z up) from (x0, z0) to (x1, z1).
std::vector<qVec3> box(float x0, float z0, float x1, float z1, float y = 0) {
  // The first corner isn't repeated at the end, as a net closes its own loop: a box of side 10 has
  // a perimeter of 40.
  return {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
}

// The set that receives the pointer owns the net. The type alone decides whether it starts
// switched on and whether vehicles belong inside it.
std::unique_ptr<InOutNet> net(const char* name, int type, const std::vector<qVec3>& loop) {
  return std::make_unique<InOutNet>(name, type, loop);
}

class InOutNets : public korv3test::WorldTest {
 protected:
  // Nets, wall view and pilot records are global and would leak into the next test. The view goes
  // first, while the world its nodes hang under still exists, and the base fixture's own teardown
  // comes last.
  void TearDown() override {
    InOutNetView::Hide();
    InOutNetsReplace(nullptr, -1);
    ResetNoPilotRecords();
    SetPilotRecord(false, -1);
    WorldTest::TearDown();
  }
  // A model node of one polygon of that colour, under the parent.
  gw_node* polygonNode(gw_node* parent, const char* name, const std::vector<qVec3>& loop, float r, float g, float b) {
    Model3D* m = gModModelNew();
    std::vector<qVec3> v = loop;
    // The material's colour is what later picks the net's type: pure red 0, yellow 1, blue 2, cyan
    // 3.
    gModModelAddPolygon(m, static_cast<int>(v.size()), v.data(), nullptr, nullptr, 0, nullptr, nullptr,
                        qgeo_rgb_material(r, g, b), 0, 1, nullptr, nullptr);
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwNodeSetModel(n, m);
    gwNodeAddChild(parent, n);
    return n;
  }
  // A node without a model, used for the "inout" root and for the mission groups whose names
  // choose a set.
  gw_node* group(gw_node* parent, const char* name) {
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    gwNodeAddChild(parent, n);
    return n;
  }
  // The campaign game at that operation (1..4) and mission.
  void campaign(int operation, int mission) {
    // Record kind 1 is the one that matches mission names. Operation and mission count from 1,
    // while the matcher's missionIndex counts from 0.
    SetPilotRecord(true, 1);
    CampaignRecord().operation = operation;
    CampaignRecord().mission = mission;
  }
};

// For kind 1 the number after "inoutm" must be readable to its end, and the index is one less:
// "inoutm03" gives 2 and the hexadecimal "inoutm0x4" gives 3. A missing number or trailing letters
// give -1. Kinds 2 and 4 each accept one fixed name, kinds 0 and 3 accept none of these, and case
// does not matter.
TEST_F(InOutNets, ChildNamesChooseTheirSetByRecordKind) {
  struct Case {
    int kind;
    const char* name;
    int index;
  } cases[] = {
      {1, "inoutm1", 0},  {1, "inoutM3", 2},  {1, "inoutm03", 2}, {1, "inoutm0x4", 3}, {1, "inoutm3x", -1},
      {1, "inoutm", -1},  {1, "other", -1},   {2, "INOUTIA", 0},  {2, "inoutia1", -1}, {4, "inoutt", 0},
      {4, "inoutm1", -1}, {0, "inoutm1", -1}, {3, "inoutm1", -1},
  };
  for (const Case& c : cases) {
    ResetNoPilotRecords();
    SetPilotRecord(true, c.kind);
    // The matcher is made anew after each record change, because its answer depends on the kind in
    // force.
    const InOutNetNameMatcher m;
    EXPECT_EQ(m.Match(c.name), c.index) << c.kind << " " << c.name;
  }
  campaign(3, 3);  // operation 3: six missions
  const InOutNetNameMatcher m;
  EXPECT_EQ(m.count, 6);
  EXPECT_EQ(m.missionIndex, 2);
  // Without a record there is no prefix to match, even though the kind passed is 1.
  SetPilotRecord(false, 1);
  EXPECT_FALSE(InOutNetNameMatcher().hasPrefix);
}

// Only the exact colours count, so blue at 254 falls back to type 0 like any unlisted colour.
// Types 2 and 3 keep vehicles inside; the even types start active, the odd ones switched off.
TEST_F(InOutNets, ColoursGiveTypesAndFlags) {
  struct Case {
    float r, g, b;
    int type;
    uint8_t inside, active;
  } cases[] = {{255, 0, 0, 0, 0, 1},   {255, 255, 0, 1, 0, 0}, {0, 0, 255, 2, 1, 1},
               {0, 255, 255, 3, 1, 0}, {10, 20, 30, 0, 0, 1},  {0, 0, 254, 0, 0, 1}};
  for (const Case& c : cases) {
    const int type = InOutNetTypeOfColour(c.r, c.g, c.b);
    EXPECT_EQ(type, c.type) << c.r << " " << c.g << " " << c.b;
    const InOutNet n(nullptr, type, box(0, 0, 10, 10));
    EXPECT_EQ(n.inside, c.inside);
    EXPECT_EQ(n.active, c.active);
  }
}

TEST_F(InOutNets, TheWorldsInoutNodeFillsTheMissionsSetsAndGoes) {
  campaign(1, 1);  // operation 1: four missions
  gw_node* inout = group(world_, "inout");
  gw_node* m1 = group(inout, "inoutm1");
  gwObject3DSetTranslate(m1, 1000, 0, 0);
  // A net's name loses the group's name when it starts with it, leaving "_lake". The next one,
  // "inout12", does not start with "inoutm1" and stays whole.
  polygonNode(m1, "inoutm1_lake", box(0, 0, 10, 10), 255, 0, 0);
  polygonNode(m1, "inout12", box(20, 0, 30, 10), 0, 0, 255);
  gw_node* off = polygonNode(m1, "hidden", box(40, 0, 50, 10), 255, 0, 0);
  // An inactive node gives no net, which is why the first set ends up with two and not three.
  gwNodeSetActive(off, 0);
  polygonNode(group(inout, "inoutm03"), "a", box(0, 0, 5, 5), 255, 255, 0);
  polygonNode(group(inout, "inoutm3x"), "b", box(0, 0, 5, 5), 255, 0, 0);
  // Operation 1 has four missions, so mission 7 has no set to go to and its polygon is dropped,
  // like that of the malformed "inoutm3x" above.
  polygonNode(group(inout, "inoutm7"), "c", box(0, 0, 5, 5), 255, 0, 0);
  gwListFlushUpdates();

  // Loading builds the sets and removes the "inout" tree from the world, so its polygons don't
  // stay behind as scenery.
  WorldEventsWorldLoaded();
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "inout"), nullptr);
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "inoutm1_lake"), nullptr);
  InOutNetSetList* list = gInOutNets.list.get();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 4u);
  const InOutNetSet& s0 = (*list)[0];
  ASSERT_EQ(s0.nets.size(), 2u);
  EXPECT_EQ(s0.nets[0]->name, "_lake");
  EXPECT_EQ(s0.nets[1]->name, "inout12");
  EXPECT_EQ(s0.nets[1]->type, 2);
  EXPECT_FLOAT_EQ(s0.nets[0]->points[0].position.x, 1000.0f);  // the group's move applies
  EXPECT_FLOAT_EQ(s0.nets[0]->perimeter, 40.0f);
  EXPECT_TRUE((*list)[1].nets.empty());
  ASSERT_EQ((*list)[2].nets.size(), 1u);
  EXPECT_EQ((*list)[2].nets[0]->type, 1);
  EXPECT_TRUE((*list)[3].nets.empty());

  // Loading only builds the list. InOutNetsSelect must follow to make the current mission's set
  // active, here mission 1 and so index 0.
  EXPECT_EQ(gInOutNets.active, nullptr);
  InOutNetsSelect();
  EXPECT_EQ(gInOutNets.active, &(*list)[0]);
  // The active pointer points into the list, so both have to be cleared together.
  WorldEventsWorldUnloaded();
  EXPECT_EQ(gInOutNets.list.get(), nullptr);
  EXPECT_EQ(gInOutNets.active, nullptr);
}

TEST_F(InOutNets, VerticesSnapToTheGroundAndOddNodesAreReported) {
  campaign(1, 1);
  // Ground at height 5 under the boundary.
  Model3D* g = gModModelNew();
  // The ground spans -100 to 100 on both axes and so lies under both rings, whose own points are
  // at height 0.
  qVec3 ground[4] = {{-100, 5, -100}, {-100, 5, 100}, {100, 5, 100}, {100, 5, -100}};
  Material t{};
  MatlNew(&t);
  gModModelAddPolygon(g, 4, ground, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, nullptr, nullptr);
  gw_node* gn = gwObject3DNew();
  gwNodeSetModel(gn, g);
  gwNodeAddChild(world_, gn);
  gw_node* inout = group(world_, "inout");
  gw_node* m1 = group(inout, "inoutm1");
  polygonNode(m1, "ring", box(0, 0, 10, 10, 0), 255, 0, 0);
  // Neither the camera nor the window is a model, so neither becomes a net. The "twice" polygon
  // added after them shows that the walk goes on past such children.
  gw_node* cam = gwCameraNew();
  gwNodeAddChild(m1, cam);
  gw_node* window = gwWindowNew();
  gwNodeSetDescription(window, "odd");
  gwNodeAddChild(m1, window);
  polygonNode(m1, "twice", {{0, 0, 50}, {0, 0, 60}, {10, 0, 60}, {10, 0, 50}}, 255, 0, 0);
  gwListFlushUpdates();
  // Clearing the records first makes the count below cover this build alone.
  qErrClearRecords();
  // Passing index 0 makes the first set active at once, without a call to InOutNetsSelect; -1
  // would leave none active.
  InOutNetsReplace(InOutNetsBuild(), 0);
  ASSERT_NE(gInOutNets.active, nullptr);
  ASSERT_EQ(gInOutNets.active->nets.size(), 2u);
  EXPECT_FLOAT_EQ(gInOutNets.active->nets[0]->points[0].position.y, 5.0f);
  EXPECT_EQ(qErrCount("Unknown class type 3 for node odd"), 1);
}

TEST_F(InOutNets, DeepTreesAreWalkedWithTheirTransforms) {
  campaign(1, 1);
  gw_node* inout = group(world_, "inout");
  gw_node* at = group(inout, "inoutm1");
  // A thousand nested groups each move by 1 along x, so the polygon's first corner must land at
  // 1000. A walk that stopped at some depth or lost a transform would miss it.
  for (int i = 0; i < 1000; ++i) {
    at = group(at, "step");
    gwObject3DSetTranslate(at, 1, 0, 0);
  }
  polygonNode(at, "deep", box(0, 0, 10, 10), 255, 0, 0);
  gwListFlushUpdates();
  InOutNetsReplace(InOutNetsBuild(), 0);
  ASSERT_NE(gInOutNets.active, nullptr);
  ASSERT_EQ(gInOutNets.active->nets.size(), 1u);
  EXPECT_FLOAT_EQ(gInOutNets.active->nets[0]->points[0].position.x, 1000.0f);
}

TEST_F(InOutNets, ZeroLengthEdgesAreReportedAndCounted) {
  qErrClearRecords();
  // The first two points coincide, so the first edge has no direction to take a normal from. The
  // point is still kept, and the offsets on both ends of that edge must come out finite.
  const InOutNet n("z", 0, std::vector<qVec3>{{0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {10, 0, 10}});
  EXPECT_EQ(qErrCount("zero length segment in an inside/outside net"), 1);
  EXPECT_EQ(n.Count(), 4);
  EXPECT_TRUE(std::isfinite(n.points[0].offset.x) && std::isfinite(n.points[1].offset.z));
}

// The clamp's answers on one stay-inside square from (0, 0) to (100, 100).
TEST_F(InOutNets, ClampKeepsVehiclesInsideTheirArea) {
  // Each corner of the offset loop is 3 units from its own corner along the diagonal, which puts
  // the sides 3 / sqrt(2), about 2.12, inside the net: x is about 97.88 here.
  const float in = 100.0f - 3.0f / std::sqrt(2.0f);  // the offset loop's right side
  struct Case {
    qVec3 P, T;
    bool changed;
    qVec3 out;
    uint8_t pWrong;
  } cases[] = {
      {{50, 5, 50}, {60, 0, 70}, false, {}, 0},
      {{50, 5, 50}, {150, 0, 50}, true, {97, 5, 50}, 0},
      {{120, 0, 50}, {50, 0, 50}, true, {in, 0, 50}, 1},
      {{120, 0, 50}, {130, 0, 50}, true, {in, 0, 50}, 1},
  };
  // Leaving from inside stops 3 units before the crossing, so the path to x 150 ends at 97 and
  // keeps P's height of 5. From outside, the answer is the offset loop's nearest side at x 97.88,
  // whether the target is inside or not, and pWrongSide is set.
  for (const Case& c : cases) {
    InOutNetSet set;
    set.Add(net("area", 2, box(0, 0, 100, 100)));
    qVec3 out{-1, -1, -1};
    EXPECT_EQ(set.Clamp(c.P, c.T, &out), c.changed) << c.P.x << " " << c.T.x;
    EXPECT_EQ(set.pWrongSide, c.pWrong);
    // The out point is only compared when Clamp reported a change.
    if (!c.changed) continue;
    EXPECT_NEAR(out.x, c.out.x, 1e-4f);
    EXPECT_NEAR(out.y, c.out.y, 1e-4f);
    EXPECT_NEAR(out.z, c.out.z, 1e-4f);
  }
}

TEST_F(InOutNets, TheContactRecordFollowsTheVehiclesSide) {
  auto sets = std::make_unique<InOutNetSetList>(1);
  (*sets)[0].Add(net("area", 2, box(0, 0, 100, 100)));
  InOutNetsReplace(std::move(sets), 0);
  FakeVehicle* v = make<FakeVehicle>("truck", 50, 50, 2);
  qVec3 wanted{150, 7, 50}, out{};
  qVidFrameNumber = 10;
  ASSERT_TRUE(InOutNetsClamp(v, &wanted, &out));
  EXPECT_NEAR(out.x, 97.0f, 1e-4f);
  // This differs from the set's own Clamp, which keeps the height of the starting point.
  EXPECT_EQ(out.y, 7.0f) << "the wanted point's height";
  InOutContactRecord* r = v->GetContactRecord();
  EXPECT_EQ(r->latestFrame, 10u);
  // Slot 0 marks a contact from the wrong side and slot 1 a remembered allowed position. The
  // vehicle stands inside here, so only the second is valid.
  EXPECT_EQ(r->valid[0], 0);
  EXPECT_EQ(r->valid[1], 1);
  EXPECT_EQ(r->previousFrame, 10u);

  const qVec3 outside{120, 0, 50};
  v->SetPosition(&outside);
  qVidFrameNumber = 11;
  wanted = {50, 0, 50};
  ASSERT_TRUE(InOutNetsClamp(v, &wanted, &out));
  EXPECT_EQ(r->latestFrame, 11u);
  EXPECT_EQ(r->valid[0], 1);
  // The normal points from the right side back into the area, towards smaller x.
  EXPECT_NEAR(r->normal.x, -1.0f, 1e-6f);
  EXPECT_NEAR(r->normal.z, 0.0f, 1e-6f);
  EXPECT_EQ(r->previousFrame, 10u) << "the allowed position stays from inside";
  // The remembered point is where the vehicle stood in frame 10, not the clamped x of 97.
  EXPECT_NEAR(r->point.x, 50.0f, 1e-4f);

  InOutNetsReplace(nullptr, -1);
  // With no nets nothing is clamped, but the call still clears the old contact, so a stale one
  // can't be acted on.
  EXPECT_FALSE(InOutNetsClamp(v, &wanted, &out));
  EXPECT_EQ(r->valid[0], 0);
}

// Paths through an obstacle from x 40 to 60: around the shorter side, to the last visible
// corner, or to the point before the first crossing when no corner can be seen.
TEST_F(InOutNets, ClampDrivesRoundObstacles) {
  // Corners are pushed out by 3 units along their diagonal, about 2.12 on each axis.
  const float d = 3.0f / std::sqrt(2.0f);
  struct Case {
    const char* what;
    std::vector<qVec3> obstacle;
    qVec3 P, T;
    bool blocker;
    qVec3 out;
  } cases[] = {
      {"the shorter side, its last visible corner",
       box(40, -10, 60, 10),
       {0, 0, 5},
       {100, 0, 5},
       false,
       {40 - d, 0, 10 + d}},
      {"no corner seen: before the first crossing", box(40, -10, 60, 10), {0, 0, 5}, {100, 0, 5}, true, {37, 0, 5}},
      {"equal detours go backward", box(40, -6, 60, 4), {8, 0, 0}, {72, 0, 0}, false, {40 - d, 0, -6 - d}},
  };
  for (const Case& c : cases) {
    InOutNetSet set;
    set.Add(net("rock", 0, c.obstacle));
    // A switched-off net still hides the corner behind it.
    if (c.blocker) set.Add(net("screen", 1, {{20, 0, 7}, {20, 0, 30}, {25, 0, 30}}));
    qVec3 out{};
    // In the first case the way round by z 10 is 5 + 20 + 5 along the edge against 15 + 20 + 15
    // the other way. The far corner can't be seen from P, since the line to it is at z 9.6 when it
    // reaches x 40, still inside the rock, so the near corner is the answer. With the screen
    // added, the line to the near corner meets it at x 20, z 8.8, and the answer falls back to 40
    // - 3.
    ASSERT_TRUE(set.Clamp(c.P, c.T, &out)) << c.what;
    EXPECT_NEAR(out.x, c.out.x, 1e-4f) << c.what;
    EXPECT_NEAR(out.z, c.out.z, 1e-4f) << c.what;
    EXPECT_EQ(out.y, c.P.y) << c.what;
  }
}

TEST_F(InOutNets, NodeCodesSwitchNetsOfAName) {
  InOutNetSet set;
  set.Add(net("gate", 1, box(40, -10, 60, 10)));
  // This second gate lies at z 20 to 30, clear of the path along z 0, so only the first one can
  // change Clamp's answer.
  set.Add(net("gate", 0, box(40, 20, 60, 30)));
  set.Add(net("other", 1, box(0, 0, 5, 5)));
  // A net without a name must be passed over by the name comparison.
  set.Add(net(nullptr, 1, box(0, 0, 5, 5)));
  const qVec3 P{0, 0, 0}, T{100, 0, 0};
  qVec3 out{};
  EXPECT_FALSE(set.Clamp(P, T, &out)) << "a yellow net starts off";
  // The two kinds of gate swap: 1 switches the type 1 net on and the type 0 net of the same name
  // off, and 0 does the reverse.
  set.SetActiveByName("gate", 1);  // code 57
  EXPECT_EQ(set.nets[0]->active, 1);
  EXPECT_EQ(set.nets[1]->active, 0);
  EXPECT_EQ(set.nets[2]->active, 0);
  EXPECT_EQ(set.nets[3]->active, 0);
  EXPECT_TRUE(set.Clamp(P, T, &out));
  set.SetActiveByName("gate", 0);  // code 58
  EXPECT_EQ(set.nets[0]->active, 0);
  EXPECT_EQ(set.nets[1]->active, 1);
  set.SetActiveByName("GATE", 1);
  EXPECT_EQ(set.nets[0]->active, 0) << "names compare exactly";
}

// Looks at direct children only, and each must carry a model, as its polygon count is read without
// a check.
int modelsUnder(gw_node* root, int* polygons) {
  *polygons = 0;
  for (int i = 0; i < root->child_count; ++i) *polygons += root->children[i]->graphics_data->polygonCount;
  return root->child_count;
}

TEST_F(InOutNets, TheWallViewSplitsLargeNetsOverModels) {
  campaign(1, 1);
  std::vector<qVec3> ring;
  for (int i = 0; i < 400; ++i) {
    // The negative angle runs the ring clockwise, the same winding as box.
    const float a = -6.2831853f * i / 400;
    ring.push_back({500 * std::cos(a), 0, 500 * std::sin(a)});
  }
  auto sets = std::make_unique<InOutNetSetList>(4);
  (*sets)[0].Add(net("a", 0, box(0, 0, 10, 10)));
  (*sets)[0].Add(net("b", 2, box(20, 0, 30, 10)));
  (*sets)[0].Add(net("off", 1, box(40, 0, 50, 10)));
  (*sets)[0].Add(net("ring", 0, ring));
  InOutNetsReplace(std::move(sets), 0);
  InOutNetView::Show();
  gw_node* root = InOutNetView::Root();
  ASSERT_NE(root, nullptr);
  int polygons = 0;
  EXPECT_EQ(modelsUnder(root, &polygons), 3) << "two small nets, then the ring in two parts";
  // Each edge of an active net takes four polygons. The net named "off" is of type 1, starts
  // inactive and adds none.
  EXPECT_EQ(polygons, 4 * (4 + 4 + 400));
  EXPECT_EQ(root->parents[0], world_);
  // A second Show keeps the existing view and does not hang another one under the world.
  InOutNetView::Show();
  EXPECT_EQ(InOutNetView::Root(), root);
  InOutNetView::Hide();
  EXPECT_EQ(InOutNetView::Root(), nullptr);
  // Nothing else was added to the world, so no child may be left once the view is hidden.
  EXPECT_EQ(world_->child_count, 0);
}

}  // namespace
