// The clipper's pieces on their own: the stores that hand out records which never move, the
// extent test of collinear edges, and the two corner classifiers of end-point crossings.
#include <gtest/gtest.h>

#include <vector>

#include "../qgeoWeilerLocal.h"

namespace {

// An edge from a to b on the line through them.
WNode weilerEdgeOf(float* a, float* b) {
  WNode n{};
  n.start = a;
  n.end = b;
  n.la = a;
  n.lb = b;
  return n;
}

}  // namespace

TEST(WeilerParts, StoreHandsOutConsecutiveEntriesThatNeverMove) {
  WStore<WXing> store;
  const size_t requests[] = {1, 100, 30, 1, 200, 5};
  std::vector<WXing*> firsts;
  for (size_t n : requests) {
    WXing* e = bufEntry(store, n);
    ASSERT_NE(e, nullptr);
    for (size_t k = 0; k < n; ++k) {
      EXPECT_EQ(e[k].type, 0);
      EXPECT_EQ(e[k].L[7], nullptr);
      e[k].type = static_cast<int>(n);  // marks the entries of this request
    }
    firsts.push_back(e);
  }
  EXPECT_EQ(bufEntry(store, 0), nullptr);
  EXPECT_EQ(store.size(), 337u);
  // Every entry handed out is still where it was, with what was written into it.
  for (size_t r = 0; r < firsts.size(); ++r)
    for (size_t k = 0; k < requests[r]; ++k) EXPECT_EQ(firsts[r][k].type, static_cast<int>(requests[r]));
  // The store counts them in the order handed out.
  EXPECT_EQ(&store.at(0), firsts[0]);
  EXPECT_EQ(&store.at(1), firsts[1]);
  EXPECT_EQ(&store.at(101), firsts[2]);
  EXPECT_EQ(&store.at(336), firsts[5] + 4);

  // Forgotten entries are handed out again, zeroed, in the same places.
  store.truncate(1);
  EXPECT_EQ(store.size(), 1u);
  WXing* again = bufEntry(store, 100);
  EXPECT_EQ(again, firsts[1]);
  EXPECT_EQ(again[99].type, 0);
  store.truncate(0);
  EXPECT_EQ(bufEntry(store), firsts[0]);
}

TEST(WeilerParts, PointInExtent) {
  struct Case {
    const char* what;
    float p[3], a[3], b[3];
    int within;
  };
  const Case cases[] = {
      {"inside along x", {1, 5, 0}, {0, 0, 0}, {2, 0, 0}, 1},
      {"on the start", {0, 0, 0}, {0, 0, 0}, {2, 0, 0}, 1},
      {"on the end, ends reversed", {2, 0, 0}, {2, 0, 0}, {0, 0, 0}, 1},
      {"beyond the end", {2.5f, 0, 0}, {0, 0, 0}, {2, 0, 0}, 0},
      {"vertical segment: along y", {0, 1, 0}, {0, 0, 0}, {0.000001f, 2, 0}, 1},
      {"vertical segment: beyond", {0, 3, 0}, {0, 0, 0}, {0, 2, 0}, 0},
      {"x inside whatever y", {1, 100, 0}, {0, 0, 0}, {2, 2, 0}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(weiler_point_in_extent(c.p, c.a, c.b), c.within) << c.what;
}

TEST(WeilerParts, TurnClassOfACornerAgainstAnEdgeThroughIt) {
  // The other polygon's edge runs along y = 0 through the corner's point V.
  float z0[3] = {-1, 0, 0}, z1[3] = {1, 0, 0};
  WNode Z = weilerEdgeOf(z0, z1);
  struct Case {
    const char* what;
    float a[3], b[3];
    int cls;
  };
  const Case cases[] = {
      {"crossing the edge's line", {0, 1, 0}, {0, -1, 0}, 7},
      {"both ends on one side, turning one way", {-1, 1, 0}, {1, 1, 0}, 2},
      {"both ends on one side, turning the other", {1, 1, 0}, {-1, 1, 0}, 1},
      {"one end on the line", {-1, 0, 0}, {1, 1, 0}, 2},
  };
  for (const Case& c : cases) {
    float a[3] = {c.a[0], c.a[1], c.a[2]}, v[3] = {0, 0, 0}, b[3] = {c.b[0], c.b[1], c.b[2]};
    WNode X = weilerEdgeOf(a, v), Y = weilerEdgeOf(v, b);
    EXPECT_EQ(weiler_turn_class(&X, &Y, &Z), c.cls) << c.what;
  }
  // Edges that meet at equal coordinates but not at one point record are no corner.
  float a[3] = {0, 1, 0}, v1[3] = {0, 0, 0}, v2[3] = {0, 0, 0}, b[3] = {0, -1, 0};
  WNode X = weilerEdgeOf(a, v1), Y = weilerEdgeOf(v2, b);
  EXPECT_EQ(weiler_turn_class(&X, &Y, &Z), 0);
}

TEST(WeilerParts, VertexTouchClassOfTwoCornersAtOnePoint) {
  // The region is the unit square, counter-clockwise; its corner at the origin comes from
  // (0, 1) and goes on to (1, 0).
  float v[3] = {0, 0, 0}, q0[3] = {0, 1, 0}, q2[3] = {1, 0, 0};
  WNode Z = weilerEdgeOf(q0, v), W = weilerEdgeOf(v, q2);
  struct Case {
    const char* what;
    float p0[2], p2[2];
    int cls;
  };
  const Case cases[] = {
      {"arriving from inside the region", {0.5f, 0.5f}, {-1, -1}, 9},
      {"leaving into the region", {-1, -1}, {0.5f, 0.5f}, 8},
      {"a narrow corner inside the region", {0.2f, 0.8f}, {0.8f, 0.2f}, 3},
      {"a reflex corner holding the region's corner", {0.8f, 0.2f}, {0.2f, 0.8f}, 4},
      {"a wide corner around the region's corner", {-0.5f, 2}, {2, -0.5f}, 6},
      {"a corner turned away from the region", {0, -1}, {-1, 0}, 5},
  };
  for (const Case& c : cases) {
    float p0[3] = {c.p0[0], c.p0[1], 0}, p2[3] = {c.p2[0], c.p2[1], 0};
    WNode X = weilerEdgeOf(p0, v), Y = weilerEdgeOf(v, p2);
    EXPECT_EQ(weiler_vertex_touch_class(&X, &Y, &Z, &W), c.cls) << c.what;
  }
  // The subject's edges not joined at one point record: no class.
  float p0[3] = {0.5f, 0.5f, 0}, other[3] = {0, 0, 0}, p2[3] = {-1, -1, 0};
  WNode X = weilerEdgeOf(p0, v), Y = weilerEdgeOf(other, p2);
  EXPECT_EQ(weiler_vertex_touch_class(&X, &Y, &Z, &W), 0);
}
