// Intersection queries: the ground under a point, the segment's cell walk and its options, the
// nearest hit, several points and segments at once, the radius query's name and sight rules,
// placed instances and wrapped cells, coordinates that must not hang or overflow a query, and
// what a neighbouring cell holds that reaches over the edge.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "clsFixture.h"
#include "qModel.h"

namespace {

constexpr uint32_t kTested = GW_NODE_WORLD_STALE;  // cleared on every node a query tests

class DITest : public ClsTest {
 protected:
  void SetUp() override {
    ClsTest::SetUp();
    gModInit();
    gModCreateModelArray();
    Material t{};
    MatlNew(&t);
    t.color[0] = 200;
    flat_ = gModMatlGet(&t);
  }
  void TearDown() override {
    ClsTest::TearDown();
    gModShutdown();
  }

  // A horizontal square of half size h at height y, facing up (two-sided when asked).
  Model3D* square(float h, float y, const gw_zone_set* zone = nullptr, int twoSided = 0) {
    Model3D* m = gModModelNew();
    qVec3 p[4] = {{-h, y, -h}, {-h, y, h}, {h, y, h}, {h, y, -h}};
    EXPECT_EQ(gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, flat_, 0, twoSided, zone, nullptr),
              0);
    return m;
  }
  // A two-sided wall in the y, z plane at x = 0, half size h.
  Model3D* wall(float h) {
    Model3D* m = gModModelNew();
    qVec3 p[4] = {{0, -h, -h}, {0, h, -h}, {0, h, h}, {0, -h, h}};
    EXPECT_EQ(gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, flat_, 0, 1, nullptr, nullptr), 0);
    return m;
  }
  // A world of n x n cells of 100 units from (0, 0) toward +x and -z.
  static gw_node* grid(int n, bool wrapping = false) {
    gw_node* w = gwWorldNew();
    gwNodeSetDescription(w, "world");
    gwWorldSetOrigin(w, 0, 0);
    gwWorldSetExtents(w, 100.0f * n, -100.0f * n);
    EXPECT_EQ(gwWorldSetPartition(w, 100, -100), 0);
    if (wrapping) {
      EXPECT_EQ(gwWorldSetVirtualPartition(w, 1), 0);
    }
    return w;
  }
  static gw_node* put(gw_node* world, Model3D* m, float x, float y, float z, const char* name = "n") {
    gw_node* n = object(name, x, y, z);
    gwNodeSetModel(n, m);
    gwListFlushUpdates();
    gwNodeAddChild(world, n);
    return n;
  }
  static gw_partition_cell* cell(gw_node* world, int c, int r) { return gwWorldGetCell(world, c, r); }

  Material* flat_ = nullptr;
};

// ---- ground height ----------------------------------------------------------------------------------

TEST_F(DITest, GroundHeightTakesTheHighestSurfaceBelowThePoint) {
  gw_node* w = grid(2);
  put(w, square(40, 0), 50, 0, -50, "floor");
  put(w, square(40, 5), 50, 0, -50, "ceiling");
  gw_di_result r{};
  const qVec3 p{50, 1, -50};
  EXPECT_EQ(gwDIGroundHeight(w, &p, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_FLOAT_EQ(r.hits[0].point.y, 0);
  EXPECT_STREQ(r.hits[0].node->description, "floor");
  // Over nothing: no hit and the empty zone set in the first hit's attribute word.
  const qVec3 off{150, 1, -150};
  EXPECT_EQ(gwDIGroundHeight(w, &off, &r), 0);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.hits[0].attribute, 0xFFFFFF00u);
}

TEST_F(DITest, OfTwoCoplanarGroundHitsTheOneWithZonesWins) {
  gw_node* w = grid(2);
  const gw_zone_set none{0, {255, 255, 255}}, zoned{1, {7, 255, 255}};
  put(w, square(40, 2, &none), 50, 0, -50, "plain");
  put(w, square(40, 2, &zoned), 50, 0, -50, "zoned");
  gw_di_result r{};
  const qVec3 p{50, 10, -50};
  gwDIGroundHeight(w, &p, &r);
  ASSERT_EQ(r.count, 1);
  EXPECT_STREQ(r.hits[0].node->description, "zoned");
  EXPECT_EQ(r.hits[0].attribute & 0xFFFF, 0x0701u);
}

TEST_F(DITest, PointAndPointsFindEveryAltitudeSurface) {
  gw_node* w = grid(2);
  put(w, square(40, 0), 50, 0, -50, "low");
  put(w, square(40, 3), 50, 0, -50, "high");
  gw_di_result r{};
  EXPECT_EQ(gwDIPoint(w, &r, 50, 10, -50), 0);
  EXPECT_EQ(r.count, 2);
  EXPECT_EQ(gwDIPoint(w, &r, 50, 1, -50), 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(gwDIPoint(w, &r, 150, 10, -150), 1);

  // 30 points: the first 24 are tested, the rest of the results are left alone.
  qVec3 pts[30];
  gw_di_result rs[30];
  for (int i = 0; i < 30; ++i) {
    pts[i] = {50, 10, -50};
    rs[i].count = 99;
  }
  pts[3] = {150, 10, -150};  // over nothing
  EXPECT_EQ(gwDIPoints(w, pts, 30, 2.0f, rs), 0);
  EXPECT_EQ(qErrCount("More test pnts than space for: 30"), 1);
  EXPECT_EQ(rs[0].count, 1);  // the height limit 2 leaves the surface at 3 out
  EXPECT_EQ(rs[0].hits[0].point.y, 0);
  EXPECT_EQ(rs[3].count, 0);
  EXPECT_EQ(rs[23].count, 1);
  EXPECT_EQ(rs[24].count, 99);
  EXPECT_EQ(rs[29].count, 99);
}

// A node whose zone the model module's filter hides is passed over: by segments always, by the
// ground and point queries only while its zone check is on; with zone switching off, with an
// empty filter or in the any-zone every node counts. Both for a node in a cell and for one held
// by the world itself (a landmark).
TEST_F(DITest, NodesOfZonesTheFilterHidesArePassedOver) {
  const struct {
    const char* name;
    int switching;
    gw_zone_set filter;
    int zone;
    bool check;
    bool pointHits, segmentHits;
  } cases[] = {
      {"switching off", 0, {1, {7, 255, 255}}, 3, true, true, true},
      {"hidden zone", 1, {1, {7, 255, 255}}, 3, true, false, false},
      {"hidden zone, check off", 1, {1, {7, 255, 255}}, 3, false, true, false},
      {"zone in the filter", 1, {2, {5, 3, 255}}, 3, true, true, true},
      {"empty filter", 1, {0, {255, 255, 255}}, 3, true, true, true},
      {"any zone", 1, {1, {7, 255, 255}}, 255, true, true, true},
  };
  for (const auto& c : cases) {
    for (const bool landmark : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (landmark ? ", landmark" : ", in a cell"));
      gw_node* w = grid(2);
      gw_node* n = object("zoned", 50, 0, -50);
      gwNodeSetModel(n, square(40, 2));
      gwListFlushUpdates();
      if (landmark) gwNodeSetLandmark(n, 1);
      ASSERT_EQ(gwNodeAddChild(w, n), 0);
      ASSERT_EQ(n->cell_column, landmark ? -1 : 0);
      gwNodeSetZoneID(n, c.zone);
      if (!c.check) gwNodeSetZoneCheck(n, 0);
      gModSetZoneFilter(&c.filter);
      gModZoneSwitching = c.switching;
      gw_di_result r{};
      const int point = gwDIPoint(w, &r, 55, 10, -45);
      const int pointCount = r.count;
      gwDISegment(w, &r, 45, 10, -55, 45, -10, -55);
      const int segmentCount = r.count;
      gModZoneSwitching = 0;
      EXPECT_EQ(point, c.pointHits ? 0 : 1);
      EXPECT_EQ(pointCount, c.pointHits ? 1 : 0);
      EXPECT_EQ(segmentCount, c.segmentHits ? 1 : 0);
      gwNodeDeleteTree(w);
      gwListPurge();
    }
  }
  const gw_zone_set none{0, {255, 255, 255}};
  gModSetZoneFilter(&none);
}

// Nodes of one cell in mixed zones: each is kept or passed over by its own zone, whatever the
// zone of the node before it, by every query kind (a cell's scan asks about a zone once per run
// of equal zones).
TEST_F(DITest, EachNodeOfACellIsJudgedByItsOwnZone) {
  const struct {
    const char* name;
    bool hiddenCheck;  // the zone check of the nodes in the hidden zone
    std::vector<float> pointHeights, segmentHeights;
  } cases[] = {
      {"hidden zone checked", true, {2, 4, 5, 6}, {2, 4, 5, 6}},
      {"hidden zone not checked", false, {1, 2, 3, 4, 5, 6}, {2, 4, 5, 6}},
  };
  const int zones[] = {3, 5, 3, 5, 255, 5};  // the node at height i + 1 is in zones[i]
  const gw_zone_set shown{1, {5, 255, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gw_node* w = grid(1);
    for (int i = 0; i < 6; ++i) {
      gw_node* n = put(w, square(40, float(i + 1)), 50, 0, -50);
      gwNodeSetZoneID(n, zones[i]);
      if (zones[i] == 3 && !c.hiddenCheck) gwNodeSetZoneCheck(n, 0);
    }
    ASSERT_EQ(cell(w, 0, 0)->node_count, 6);
    gModSetZoneFilter(&shown);
    gModZoneSwitching = 1;
    auto heights = [](const gw_di_result& r) {
      std::vector<float> h;
      for (int i = 0; i < r.count; ++i) h.push_back(r.hits[i].point.y);
      return h;
    };
    gw_di_result r[2]{};
    gwDIPoint(w, &r[0], 50, 10, -50);
    EXPECT_EQ(heights(r[0]), c.pointHeights) << "one point";
    const qVec3 p{50, 10, -50};
    gwDIPoints(w, &p, 1, 1000.0f, r);
    EXPECT_EQ(heights(r[0]), c.pointHeights) << "several points";
    gwDISegment(w, &r[0], 50, 10, -50, 50, -10, -50);
    EXPECT_EQ(heights(r[0]), c.segmentHeights) << "one segment";
    const qVec3 ends[2] = {{50, 10, -50}, {50, -10, -50}};
    gwDISegments(w, ends, 2, r);
    EXPECT_EQ(heights(r[0]), c.segmentHeights) << "several segments";
    gModZoneSwitching = 0;
    gClsFreeScene();
  }
  const gw_zone_set none{0, {255, 255, 255}};
  gModSetZoneFilter(&none);
}

TEST_F(DITest, PlacedInstancesAreFoundWhereTheyArePlaced) {
  gw_node* w = grid(2);
  gw_node* proto = object("proto");
  gwNodeSetModel(proto, square(10, 0));
  gwListFlushUpdates();
  gw_partition_cell* c = cell(w, 1, 1);
  c->instances = static_cast<gw_partition_instance*>(std::calloc(1, sizeof(gw_partition_instance)));
  c->instance_count = 1;
  c->instances[0].node = proto;
  c->instances[0].matrix = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {150, 4, -150}};
  c->instances[0].zone_id = 9;
  gw_di_result r{};
  ASSERT_EQ(gwDIPoint(w, &r, 155, 10, -145), 0);
  EXPECT_FLOAT_EQ(r.hits[0].point.y, 4);
  EXPECT_EQ(proto->zone_id, 9);
  ASSERT_EQ(gwDISegment(w, &r, 145, 10, -155, 145, -10, -155), 0);
  EXPECT_VEC3_NEAR(r.hits[0].point, 145, 4, -155);
  EXPECT_EQ(gwDIPoint(w, &r, 50, 10, -50), 1);
}

// ---- the segment walk and its options -------------------------------------------------------------

struct WalkCase {
  const char* what;
  qVec3 p0, p1;
  bool visited[4];  // cells (0,0), (1,0), (0,1), (1,1)
};

TEST_F(DITest, TheSegmentWalkTestsTheCellsItCrosses) {
  const WalkCase cases[] = {
      {"ends in its first cell", {20, 5, -20}, {80, 5, -80}, {true, false, false, false}},
      {"along a row", {20, 5, -20}, {180, 5, -20}, {true, true, false, false}},
      {"through the corner", {50, 5, -50}, {150, 5, -150}, {true, false, false, true}},
      {"back along a column", {20, 5, -180}, {20, 5, -20}, {true, false, true, false}},
      {"from outside the grid", {-500, 5, -150}, {150, 5, -150}, {false, false, true, true}},
  };
  for (const WalkCase& k : cases) {
    SCOPED_TRACE(k.what);
    gw_node* w = grid(2);
    gw_node* marks[4];
    for (int i = 0; i < 4; ++i) marks[i] = put(w, square(30, -50), 50 + 100.0f * (i % 2), 0, -50 - 100.0f * (i / 2));
    for (gw_node* m : marks) m->flags |= kTested;
    gw_di_result r{};
    gwDISegment(w, &r, k.p0.x, k.p0.y, k.p0.z, k.p1.x, k.p1.y, k.p1.z);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(!(marks[i]->flags & kTested), k.visited[i]) << "cell " << i;
    gClsFreeScene();
  }
}

TEST_F(DITest, SegmentOptionsFirstHitExclusionAndTheStaticFilters) {
  gw_node* w = grid(2);
  // Two walls in one cell; the far one comes first in the cell.
  gw_node* far = put(w, wall(20), 70, 0, -50, "far");
  gw_node* near = put(w, wall(20), 30, 0, -50, "near");
  gw_di_result r{};
  ASSERT_EQ(gwDISegment(w, &r, 5, 0, -50, 95, 0, -50), 0);
  EXPECT_EQ(r.count, 2);
  gwDISetFirstHitOnly(1);
  gwDISegment(w, &r, 5, 0, -50, 95, 0, -50);
  gwDISetFirstHitOnly(0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, far);

  // The exclusion mask holds for one query only.
  near->flags |= GW_NODE_SIGHT_EXCLUDE;
  gwDISetExcludeFlags(GW_NODE_SIGHT_EXCLUDE);
  gwDISegment(w, &r, 5, 0, -50, 95, 0, -50);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, far);
  gwDISegment(w, &r, 5, 0, -50, 95, 0, -50);
  EXPECT_EQ(r.count, 2);

  // A building that never moved stops a segment unless the moved-after filter is switched on.
  far->moved_until = near->moved_until = 0;
  EXPECT_EQ(gwDISegment(w, &r, 5, 0, -50, 95, 0, -50), 0);
  gwDISetMovedAfter(1, 0);
  EXPECT_EQ(gwDISegment(w, &r, 5, 0, -50, 95, 0, -50), 1);
  gwDISetMovedAfter(0, 0);
  // Static-only skips nodes still counted as moving.
  far->moved_until = 100;
  qVidFrameNumber = 50;
  gwDISetStaticOnly(1);
  gwDISegment(w, &r, 5, 0, -50, 95, 0, -50);
  gwDISetStaticOnly(0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, near);
}

TEST_F(DITest, NearestHitIndexAndDistances) {
  gw_node* w = grid(2);
  put(w, wall(20), 70, 0, -50, "far");
  gw_di_result r{};
  const qVec3 a{5, 0, -50}, b{95, 0, -50};
  for (auto& h : r.hits) h.distance = 123;
  ASSERT_EQ(gwDISegmentNearest(w, &a, &b, &r), 0);
  EXPECT_EQ(r.nearest_count, 1);
  EXPECT_EQ(r.count, 0);
  EXPECT_EQ(r.hits[0].distance, 123);  // one hit: no distance computed

  put(w, wall(20), 30, 0, -50, "near");
  ASSERT_EQ(gwDISegmentNearest(w, &a, &b, &r), 0);
  EXPECT_EQ(r.nearest_count, 2);
  EXPECT_EQ(r.count, 1);
  EXPECT_STREQ(r.hits[1].node->description, "near");
  EXPECT_FLOAT_EQ(r.hits[1].distance, 25 * 25);
  EXPECT_FLOAT_EQ(r.hits[0].distance, 65 * 65);
  const qVec3 c{5, 0, -150}, d{95, 0, -150};
  EXPECT_EQ(gwDISegmentNearest(w, &c, &d, &r), 1);
}

TEST_F(DITest, BoxIntersectNodesAreTheirOwnHit) {
  gw_node* w = grid(2);
  gw_node* crate = put(w, wall(5), 50, 0, -50, "crate");
  // The box is the model's, flattened in x; widen it to a cube to see the box, not the wall.
  crate->bounds = {{-10, -10, -10}, {10, 10, 10}};
  gwNodeSetIntersectBBox(crate, 1);
  gw_di_result r{};
  ASSERT_EQ(gwDISegment(w, &r, 5, 0, -50, 95, 0, -50), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, crate);
  EXPECT_EQ(r.hits[0].material, nullptr);
  EXPECT_NEAR(r.hits[0].point.x, 40, 1e-3f);
  // A segment through the box's corner region that misses its faces hits nothing.
  EXPECT_EQ(gwDISegment(w, &r, 5, 20, -50, 95, 20, -50), 1);
}

TEST_F(DITest, SeveralSegmentsGetOneResultEach) {
  gw_node* w = grid(2);
  put(w, wall(20), 50, 0, -50, "a");
  put(w, wall(20), 150, 0, -150, "b");
  const qVec3 pts[6] = {{5, 0, -50}, {95, 0, -50}, {105, 0, -150}, {195, 0, -150}, {5, 0, -150}, {95, 0, -150}};
  gw_di_result rs[3];
  EXPECT_EQ(gwDISegments(w, pts, 6, rs), 0);
  ASSERT_EQ(rs[0].count, 1);
  EXPECT_STREQ(rs[0].hits[0].node->description, "a");
  ASSERT_EQ(rs[1].count, 1);
  EXPECT_STREQ(rs[1].hits[0].node->description, "b");
  EXPECT_EQ(rs[2].count, 0);

  // 30 points are cut to 24: twelve segments, the results after them left alone.
  qVec3 many[30];
  gw_di_result more[15];
  for (int i = 0; i < 30; ++i) many[i] = pts[i % 2];
  for (auto& r : more) r.count = 99;
  EXPECT_EQ(gwDISegments(w, many, 30, more), 0);
  EXPECT_EQ(more[11].count, 1);
  EXPECT_EQ(more[12].count, 99);
  EXPECT_EQ(qErrCount("More test pnts than space for: 30"), 1);
}

TEST_F(DITest, WrappedCellsAnswerInTheCallersCoordinates) {
  gw_node* w = grid(2, true);
  put(w, square(40, 0, nullptr, 1), 50, 0, -50, "floor");
  gw_di_result r{};
  // One map size to the left of the grid lies the copy of its first column.
  ASSERT_EQ(gwDISegment(w, &r, -50, 10, -50, -50, -10, -50), 0);
  EXPECT_VEC3_NEAR(r.hits[0].point, -50, 0, -50);
  ASSERT_EQ(gwDIPoint(w, &r, -450, 10, -50), 0);
  EXPECT_FLOAT_EQ(r.hits[0].point.y, 0);
  const qVec3 pts[4] = {{-50, 10, -50}, {-50, -10, -50}, {50, 10, 250}, {50, -10, 250}};
  gw_di_result rs[2];
  gwDISegments(w, pts, 4, rs);
  ASSERT_EQ(rs[0].count, 1);
  EXPECT_VEC3_NEAR(rs[0].hits[0].point, -50, 0, -50);
  ASSERT_EQ(rs[1].count, 1);
  EXPECT_VEC3_NEAR(rs[1].hits[0].point, 50, 0, 250);
}

// ---- radius ---------------------------------------------------------------------------------------

TEST_F(DITest, RadiusPrefixDistanceAndSight) {
  gw_node* w = grid(2);
  gwNodeSetDescription(w, "tgt_world");
  auto target = [&](const char* name, float x) {
    gw_node* n = put(w, square(2, 0), x, 0, -50, name);
    gwNodeSetProximity(n, 1);
    return n;
  };
  gw_node* a = target("tgt_a", 30);
  gw_node* b = target("tgt_b", 80);
  // A landmark is a direct child of the world, never in a cell.
  gw_node* land = object("tgt_land", 150, 0, -150);
  gwNodeSetModel(land, square(2, 0));
  gwNodeSetProximity(land, 1);
  gwNodeSetLandmark(land, 1);
  gwListFlushUpdates();
  gwNodeAddChild(w, land);
  ASSERT_EQ(land->cell_column, -1);
  // A proximity node under a parent whose name does not match is never found by prefix.
  gw_node* group = object("group", 50, 0, -150);
  gw_node* hidden = object("tgt_hidden");
  gwNodeSetModel(hidden, square(2, 0));
  gwNodeSetProximity(hidden, 1);
  gwNodeAddChild(group, hidden);
  gwListFlushUpdates();
  gwNodeAddChild(w, group);

  gw_di_result r{};
  const qVec3 centre{10, 0, -50};
  ASSERT_EQ(gwDIRadius(w, &centre, "tgt", 500, 1, 0, &r), 0);
  EXPECT_EQ(r.count, 3);
  for (int i = 0; i < r.count; ++i) EXPECT_NE(r.hits[i].node, hidden);
  ASSERT_EQ(gwDIRadius(w, &centre, nullptr, 500, 1, 0, &r), 0);
  EXPECT_EQ(r.count, 4);
  // The distance test: to the sphere's surface, squared.
  ASSERT_EQ(gwDIRadius(w, &centre, "tgt_a", 50, 1, 0, &r), 0);
  ASSERT_EQ(r.count, 1);
  EXPECT_EQ(r.hits[0].node, a);
  qVec3 sphereCentre;
  float sphereRadius;
  gwSphereFromBox(&a->bounds, &sphereCentre, &sphereRadius);
  EXPECT_NEAR(r.hits[0].distance, (20 - sphereRadius) * (20 - sphereRadius), 1e-2f);
  EXPECT_EQ(gwDIRadius(w, &centre, "tgt_b", 30, 1, 0, &r), 1);
  // A world whose name does not match hides its direct children from the prefix search.
  gwNodeSetDescription(w, "world");
  ASSERT_EQ(gwDIRadius(w, &centre, "tgt", 500, 1, 0, &r), 0);
  EXPECT_EQ(r.count, 2);
  for (int i = 0; i < r.count; ++i) EXPECT_NE(r.hits[i].node, land);
  gwNodeSetDescription(w, "tgt_world");

  // Behind a wall, a node with the sight-test flag fails the sight test.
  put(w, wall(20), 55, 0, -50, "wall");
  b->flags |= GW_NODE_SIGHT_TEST;
  a->flags |= GW_NODE_SIGHT_TEST;
  ASSERT_EQ(gwDIRadius(w, &centre, "tgt_", 500, 1, 1, &r), 0);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.hits[0].node, a);  // its own model does not block the sight line
  EXPECT_EQ(r.hits[1].node, land);
  EXPECT_TRUE(a->flags & GW_NODE_INTERSECT_SURFACE);
}

// ---- bad input --------------------------------------------------------------------------------------

TEST_F(DITest, NullWorldsAreRefused) {
  gw_di_result r{};
  qVec3 p{0, 0, 0};
  EXPECT_EQ(gwDIPoint(nullptr, &r, 0, 0, 0), 5);
  EXPECT_EQ(gwDIPoints(nullptr, &p, 1, 0, &r), 5);
  EXPECT_EQ(gwDISegment(nullptr, &r, 0, 0, 0, 1, 1, 1), 5);
  EXPECT_EQ(gwDISegmentNearest(nullptr, &p, &p, &r), 5);
  EXPECT_EQ(gwDISegments(nullptr, &p, 2, &r), 5);
  EXPECT_EQ(gwDIRadius(nullptr, &p, nullptr, 1, 1, 1, &r), 5);
  gw_node* notAWorld = object("n");
  EXPECT_EQ(gwDIPoint(notAWorld, &r, 0, 0, 0), 5);
  EXPECT_EQ(gwDIGroundHeight(nullptr, &p, &r), 0);
  EXPECT_EQ(r.count, 0);
}

TEST_F(DITest, HugeAndNonFiniteCoordinatesEndEveryQuery) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float values[] = {nan, inf, -inf, 1e30f, -1e30f, 3e38f, -3e38f};
  for (bool wrapping : {false, true}) {
    SCOPED_TRACE(wrapping ? "virtual" : "fixed");
    gw_node* w = grid(4, wrapping);
    put(w, square(40, 0, nullptr, 1), 50, 0, -50, "floor");
    for (float v : values) {
      SCOPED_TRACE(v);
      gw_di_result r{};
      gw_di_result rs[12];
      gwDIPoint(w, &r, v, 0, 50);
      EXPECT_LE(r.count, GW_DI_MAX_HITS);
      gwDISegment(w, &r, 50, 10, -50, v, -10, v);
      gwDISegment(w, &r, v, 10, -v, 50, -10, -50);
      const qVec3 seg[4] = {{v, 0, v}, {50, 0, -50}, {-v, v, 0}, {v, -v, v}};
      gwDISegments(w, seg, 4, rs);
      gwDIPoints(w, seg, 4, 100, rs);
      const qVec3 c{v, 0, -v};
      gwDIRadius(w, &c, nullptr, 10, 1, 1, &r);
      gwDIRadius(w, &seg[1], nullptr, v, 1, 1, &r);
      const qVec3 a{50, 10, -50}, b{v, v, v};
      gwDISegmentNearest(w, &a, &b, &r);
    }
    // The queries still answer afterwards.
    gw_di_result r{};
    EXPECT_EQ(gwDISegment(w, &r, 50, 10, -50, 50, -10, -50), 0);
    EXPECT_GT(qErrCount("not finite"), 0);
    gClsFreeScene();
  }
}

TEST_F(DITest, UnknownClassesAreReportedAndSkipped) {
  gw_node* w = grid(2);
  gw_node* sw = gwNodeNew();
  sw->class_type = GW_CLASS_SWITCH;
  sw->class_data = std::calloc(1, 16);
  gwNodeAddChild(w, sw);
  put(w, square(40, 0), 50, 0, -50, "floor");
  gw_di_result r{};
  EXPECT_EQ(gwDIPoint(w, &r, 50, 10, -50), 0);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(qErrCount("Unrecognized node class type"), 1);
}

TEST_F(DITest, AFullResultDropsFurtherHits) {
  gw_node* w = grid(1);
  for (int i = 0; i < 40; ++i) put(w, square(40, static_cast<float>(i) * 0.1f), 50, 0, -50);
  gw_di_result r{};
  EXPECT_EQ(gwDIPoint(w, &r, 50, 100, -50), 0);
  EXPECT_EQ(r.count, GW_DI_MAX_HITS);
  EXPECT_EQ(qErrCount("Database intersections array is full"), 1) << "once per query, not per node passed";
  EXPECT_EQ(gwDIPoint(w, &r, 50, 100, -50), 0);
  EXPECT_EQ(qErrCount("Database intersections array is full"), 2);
}

// ---- a cell node's box ------------------------------------------------------------------------------

// A query passes over a cell node whose box (under the node's matrix) it cannot reach, and goes
// down into one it reaches: points test the box closed in x and z only, segments overlap it
// strictly in all three axes. The node is turned a quarter about y, so its box of 20 x 8 lies
// along z in the world: x 46..54, z -60..-40, y -2..2.
struct ReachCase {
  const char* what;
  bool segment;
  qVec3 p0, p1;  // a point: p0 only
  bool entered;
};

TEST_F(DITest, ACellNodeIsEnteredOnlyWhenItsTurnedBoxIsReached) {
  const ReachCase cases[] = {
      {"point inside", false, {50, 10, -50}, {}, true},
      {"point on the box's x edge", false, {54, 10, -50}, {}, true},
      {"point just past the x edge", false, {54.01f, 10, -50}, {}, false},
      {"point near the z end, inside only once turned", false, {50, 10, -59}, {}, true},
      {"point past the z end", false, {50, 10, -60.01f}, {}, false},
      {"point beside the unturned box only", false, {57, 10, -50}, {}, false},
      {"point far above still counts", false, {50, 500, -50}, {}, true},
      {"segment down through it", true, {50, 10, -50}, {50, -10, -50}, true},
      {"segment down along the x edge", true, {54, 10, -50}, {54, -10, -50}, false},
      {"segment just inside the x edge", true, {53.99f, 10, -50}, {53.99f, -10, -50}, true},
      {"segment across above it", true, {40, 3, -50}, {60, 3, -50}, false},
      {"segment across at its top", true, {40, 2, -50}, {60, 2, -50}, false},
      {"segment across just under its top", true, {40, 1.99f, -50}, {60, 1.99f, -50}, true},
      {"segment along z near the end", true, {50, 0, -59.5f}, {50, 0, -70}, true},
      {"segment beside the unturned box only", true, {57, 10, -50}, {57, -10, -50}, false},
  };
  for (const ReachCase& k : cases) {
    SCOPED_TRACE(k.what);
    gw_node* w = grid(1);
    gw_node* top = object("top");
    const qMat34 turned{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {50, 0, -50}};
    gwObject3DSetMatrix(top, &turned);
    gw_node* inner = object("inner");
    gwNodeAddChild(top, inner);
    gwListFlushUpdates();
    gwNodeAddChild(w, top);
    top->bounds = {{-10, -2, -4}, {10, 2, 4}};
    top->flags |= GW_NODE_BOUNDS_VALID;
    ASSERT_EQ(cell(w, 0, 0)->node_count, 1);
    inner->flags |= kTested;
    gw_di_result r[2]{};
    if (k.segment) {
      const qVec3 pts[2] = {k.p0, k.p1};
      gwDISegments(w, pts, 2, r);
      EXPECT_EQ(!(inner->flags & kTested), k.entered) << "several segments";
      inner->flags |= kTested;
      gwDISegment(w, &r[0], k.p0.x, k.p0.y, k.p0.z, k.p1.x, k.p1.y, k.p1.z);
    } else {
      gwDIPoints(w, &k.p0, 1, 1000.0f, r);
      EXPECT_EQ(!(inner->flags & kTested), k.entered) << "several points";
      inner->flags |= kTested;
      gwDIPoint(w, &r[0], k.p0.x, k.p0.y, k.p0.z);
    }
    EXPECT_EQ(!(inner->flags & kTested), k.entered);
    gClsFreeScene();
  }
}

// ---- what a neighbouring cell reaches over -----------------------------------------------------------

// A node sits in the cell its box fits with the partition's tolerance (an eighth of a cell), so
// its box may reach a little over the cell's edges. On a grid of 3 x 3 cells the middle cell
// (x 100..200, z -100..-200) holds a floor at height 0 that reaches 5 units into each of its
// eight neighbours; every query over that strip finds it, once, and none beyond it, whether it
// is ground or a building or a mech.
class ReachTest : public DITest {
 protected:
  void SetUp() override {
    DITest::SetUp();
    world_ = grid(3);
    floor_ = put(world_, square(55, 0), 150, 0, -150, "floor");
    gwNodeSetCanModify(floor_, 1);  // deformable land: ground
    ASSERT_EQ(floor_->cell_column, 1);
    ASSERT_EQ(floor_->cell_row, 1);
  }
  // The floor's hits of every kind of query at (x, z), as counts: point, ground height, points,
  // a vertical segment, the nearest of it, segments.
  std::vector<int> hitsAt(float x, float z) {
    gw_di_result r{};
    std::vector<int> counts;
    gwDIPoint(world_, &r, x, 10, z);
    counts.push_back(floorHits(r, 0, r.count));
    const qVec3 p{x, 10, z};
    gwDIGroundHeight(world_, &p, &r);
    counts.push_back(floorHits(r, 0, r.count));
    gw_di_result rs[2]{};
    const qVec3 pts[2] = {{x, 10, z}, {x, -10, z}};
    gwDIPoints(world_, pts, 1, 100.0f, rs);
    counts.push_back(floorHits(rs[0], 0, rs[0].count));
    gwDISegment(world_, &r, x, 10, z, x, -10, z);
    counts.push_back(floorHits(r, 0, r.count));
    if (gwDISegmentNearest(world_, &pts[0], &pts[1], &r) == 0)
      counts.push_back(floorHits(r, r.count, r.count + 1));
    else
      counts.push_back(0);
    gwDISegments(world_, pts, 2, rs);
    counts.push_back(floorHits(rs[0], 0, rs[0].count));
    return counts;
  }
  int floorHits(const gw_di_result& r, int from, int to) {
    int n = 0;
    for (int i = from; i < to; ++i)
      if (r.hits[i].node == floor_) {
        EXPECT_NEAR(r.hits[i].point.y, 0, 1e-4f);
        ++n;
      }
    return n;
  }

  gw_node* world_ = nullptr;
  gw_node* floor_ = nullptr;
};

struct StripCase {
  const char* what;
  float x, z;
  int hits;  // of each query
};

TEST_F(ReachTest, EveryQueryOverTheStripFindsTheNeighboursGround) {
  const StripCase cases[] = {
      {"in its own cell", 150, -150, 1},
      {"north strip", 150, -97, 1},
      {"south strip", 150, -203, 1},
      {"west strip", 97, -150, 1},
      {"east strip", 203, -150, 1},
      {"north-west corner", 97, -97, 1},
      {"south-east corner", 203, -203, 1},
      {"just inside the floor's north edge", 150, -95.5f, 1},
      {"past the north strip", 150, -94, 0},
      {"past the east strip", 206, -150, 0},
      {"beside the corner's square", 97, -94, 0},
  };
  for (const StripCase& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(hitsAt(k.x, k.z), std::vector<int>(6, k.hits));
  }
  // Several points at once, each in another cell, each with its own result.
  const qVec3 pts[3] = {{150, 10, -97}, {97, 10, -150}, {150, 10, -94}};
  gw_di_result rs[3]{};
  gwDIPoints(world_, pts, 3, 100.0f, rs);
  EXPECT_EQ(floorHits(rs[0], 0, rs[0].count) + floorHits(rs[1], 0, rs[1].count), 2);
  EXPECT_EQ(rs[2].count, 0);
}

TEST_F(ReachTest, SegmentsFindTheStripAlongTheirWayAndTheFloorOnce) {
  const struct {
    const char* what;
    qVec3 p0, p1;
    int hits;
    qVec3 at;
  } cases[] = {
      {"sloping down along the north strip", {120, 5, -97}, {180, -5, -97}, 1, {150, 0, -97}},
      {"down from the north cell into the floor's", {150, 5, -90}, {150, -5, -110}, 1, {150, 0, -100}},
      {"down from the floor's cell into the north cell", {150, 5, -110}, {150, -5, -96}, 1, {150, 0, -103}},
      {"from the west cell into the floor's, down at the west strip",
       {20, 10, -150},
       {174, -10, -150},
       1,
       {97, 0, -150}},
      {"through the corner, down at the north-west corner", {80, 5, -80}, {116, -5, -116}, 1, {98, 0, -98}},
      {"sloping down past the strip", {120, 5, -93}, {180, -5, -93}, 0, {}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    gw_di_result r{};
    gwDISegment(world_, &r, k.p0.x, k.p0.y, k.p0.z, k.p1.x, k.p1.y, k.p1.z);
    ASSERT_EQ(floorHits(r, 0, r.count), k.hits);
    if (k.hits) {
      EXPECT_VEC3_NEAR(r.hits[0].point, k.at.x, k.at.y, k.at.z);
    }
    // The same segment among others, and as the nearest hit.
    const qVec3 pts[4] = {{20, 5, -20}, {40, -5, -40}, k.p0, k.p1};
    gw_di_result rs[2]{};
    gwDISegments(world_, pts, 4, rs);
    EXPECT_EQ(rs[0].count, 0);
    EXPECT_EQ(floorHits(rs[1], 0, rs[1].count), k.hits);
    gwDISetFirstHitOnly(1);
    gwDISegment(world_, &r, k.p0.x, k.p0.y, k.p0.z, k.p1.x, k.p1.y, k.p1.z);
    gwDISetFirstHitOnly(0);
    EXPECT_EQ(r.count, k.hits) << "first hit only";
  }
}

TEST_F(ReachTest, WhatReachesOverIsSeenWhateverItIs) {
  for (const int ground : {1, 0}) {
    SCOPED_TRACE(ground ? "ground" : "a building");
    gwNodeSetCanModify(floor_, ground);
    EXPECT_EQ(hitsAt(150, -97), std::vector<int>(6, 1));
    EXPECT_EQ(hitsAt(203, -203), std::vector<int>(6, 1));
    EXPECT_EQ(hitsAt(150, -94), std::vector<int>(6, 0));
  }
}

// What leaves a node out of a query in its own cell leaves it out over the edge too: a mech
// takes its own body out of its probes and a shot its shooter by clearing the intersect flag;
// a marker or effect has neither surface flag; an inactive node takes part in nothing.
TEST_F(ReachTest, ANodeLeftOutInItsCellIsLeftOutOverTheEdge) {
  const struct {
    const char* what;
    void (*apply)(gw_node*);
    std::vector<int> hits;  // as hitsAt counts them: three vertical queries, three segment ones
  } cases[] = {
      {"its intersect flag cleared", [](gw_node* n) { gwNodeSetIntersectSurface(n, 0); }, {1, 1, 1, 0, 0, 0}},
      {"its altitude flag cleared", [](gw_node* n) { gwNodeSetAltitudeSurface(n, 0); }, {0, 0, 0, 1, 1, 1}},
      {"a marker: neither flag",
       [](gw_node* n) {
         gwNodeSetIntersectSurface(n, 0);
         gwNodeSetAltitudeSurface(n, 0);
       },
       {0, 0, 0, 0, 0, 0}},
      {"inactive", [](gw_node* n) { gwNodeSetActive(n, 0); }, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    k.apply(floor_);
    for (const qVec3 at : {qVec3{150, 0, -150}, qVec3{150, 0, -97}, qVec3{203, 0, -203}})
      EXPECT_EQ(hitsAt(at.x, at.z), k.hits) << at.x << ", " << at.z;
    gwNodeSetIntersectSurface(floor_, 1);
    gwNodeSetAltitudeSurface(floor_, 1);
    gwNodeSetActive(floor_, 1);
  }
  // The exclusion mask of segment queries.
  gwDISetExcludeFlags(GW_NODE_CAN_MODIFY);
  gw_di_result r{};
  EXPECT_EQ(gwDISegment(world_, &r, 150, 10, -97, 150, -10, -97), 1);
  EXPECT_EQ(gwDISegment(world_, &r, 150, 10, -97, 150, -10, -97), 0) << "the mask lasts one query";
}

// A walk that tests the floor over the edge and then comes to its cell tests the rest of that
// cell there: a post in the middle cell that stays inside it is found, once, and so is the floor.
TEST_F(ReachTest, AWalkIntoTheCellAfterItsStripFindsTheRestOnce) {
  gw_node* post = put(world_, wall(20), 150, 0, -125, "post");
  ASSERT_EQ(post->cell_column, 1);
  ASSERT_EQ(post->cell_row, 1);
  // From the north cell down through the floor at its strip (146.6, 0, -97), then into the
  // middle cell and through the post's face at (150, -13, -110).
  const qVec3 a{138, 8, -89}, b{156, -23.5f, -120.5f};
  for (const int firstHitOnly : {0, 1}) {
    SCOPED_TRACE(firstHitOnly ? "first hit only" : "every hit");
    gwDISetFirstHitOnly(firstHitOnly);
    gw_di_result r{};
    gwDISegment(world_, &r, a.x, a.y, a.z, b.x, b.y, b.z);
    int floors = 0, posts = 0;
    for (int i = 0; i < r.count; ++i) {
      floors += r.hits[i].node == floor_;
      posts += r.hits[i].node == post;
    }
    EXPECT_EQ(floors, 1);
    EXPECT_EQ(posts, 1 - firstHitOnly);
    const qVec3 pts[2] = {a, b};
    gw_di_result rs[1]{};
    gwDISegments(world_, pts, 2, rs);
    EXPECT_EQ(rs[0].count, 2 - firstHitOnly);
  }
  gwDISetFirstHitOnly(0);
}

// A mech is a tree: its legs and arms move under its top node, whose box follows them. A limb
// swung out over the cell's edge is found from the next cell, and no more once it is back.
TEST_F(ReachTest, ALimbThatSwingsOverTheEdgeIsFoundWhereItIsNow) {
  gwNodeRemoveChild(world_, floor_);
  gw_node* mech = object("mech", 150, 0, -150);
  gw_node* limb = object("limb", 0, 0, 0);
  gwNodeSetModel(limb, square(10, 2));
  gwNodeAddChild(mech, limb);
  gwListFlushUpdates();
  gwNodeAddChild(world_, mech);
  ASSERT_EQ(mech->cell_column, 1);
  ASSERT_EQ(mech->cell_row, 1);
  gw_di_result r{};
  EXPECT_EQ(gwDIPoint(world_, &r, 150, 10, -150), 0);
  EXPECT_EQ(gwDIPoint(world_, &r, 150, 10, -97), 1);
  for (const float z : {45.0f, 0.0f}) {
    SCOPED_TRACE(z ? "swung north over the edge" : "back");
    gwObject3DSetTranslate(limb, 0, 0, z);
    const int over = z ? 1 : 0;
    EXPECT_EQ(gwDIPoint(world_, &r, 150, 10, -97), 1 - over);
    EXPECT_EQ(r.count, over);
    EXPECT_EQ(gwDISegment(world_, &r, 150, 10, -97, 150, -10, -97), 1 - over);
    if (over) {
      EXPECT_EQ(r.hits[0].node, limb);
      EXPECT_NEAR(r.hits[0].point.y, 2, 1e-4f);
    }
    ASSERT_EQ(mech->cell_row, 1);
  }
}

// What a cell reaches over follows its nodes: moved inside the cell, the floor reaches its north
// neighbour no more (ending on the edge is not reaching over it) and the south one further; taken
// out of the world it reaches nothing; its box gone, nothing either.
TEST_F(ReachTest, TheStripFollowsTheGroundAsItMovesAndGoes) {
  EXPECT_EQ(hitsAt(150, -97)[0], 1);
  gwObject3DSetTranslate(floor_, 150, 0, -155);
  EXPECT_EQ(hitsAt(150, -97), std::vector<int>(6, 0));
  EXPECT_EQ(hitsAt(150, -208), std::vector<int>(6, 1));
  ASSERT_EQ(floor_->cell_row, 1);
  gwObject3DSetTranslate(floor_, 150, 0, -150);
  EXPECT_EQ(hitsAt(150, -97), std::vector<int>(6, 1));
  EXPECT_EQ(hitsAt(150, -208), std::vector<int>(6, 0));

  gwNodeSetModel(floor_, nullptr);
  gwListFlushUpdates();
  ASSERT_FALSE(floor_->flags & GW_NODE_BOUNDS_VALID);
  gw_di_result r{};
  EXPECT_EQ(gwDIPoint(world_, &r, 150, 10, -97), 1);
  gwNodeSetModel(floor_, square(55, 0));
  EXPECT_EQ(hitsAt(150, -97)[0], 1);

  ASSERT_EQ(gwNodeRemoveChild(world_, floor_), 0);
  EXPECT_EQ(gwDIPoint(world_, &r, 150, 10, -97), 1);
  gwNodeAddChild(world_, floor_);
  EXPECT_EQ(hitsAt(150, -97)[0], 1);
  // Nothing else in the world reaches over: the cells around keep no record of the floor once
  // it has gone.
  gwNodeRemoveChild(world_, floor_);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const gw_partition_cell* c = cell(world_, column, row);
      EXPECT_EQ(c->reach_in, 0) << column << ", " << row;
    }
}

// A world read from a scene file works out again what its cells reach of each other.
TEST_F(ReachTest, AWorldReadFromASceneFileFindsTheStripAgain) {
  ASSERT_EQ(gClsWriteQBDFile("reach.qbd"), 0);
  ASSERT_EQ(gClsReadQBDFile("reach.qbd"), 0);
  world_ = gwListFindNode(GW_LIST_ALL, "world");
  floor_ = gwListFindNode(GW_LIST_ALL, "floor");
  ASSERT_NE(world_, nullptr);
  ASSERT_NE(floor_, nullptr);
  EXPECT_EQ(hitsAt(150, -97), std::vector<int>(6, 1));
  EXPECT_EQ(hitsAt(203, -203), std::vector<int>(6, 1));
  EXPECT_EQ(hitsAt(150, -94), std::vector<int>(6, 0));
}

}  // namespace
