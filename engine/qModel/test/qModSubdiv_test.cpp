// The subdivision mesh's two steps: an edge split at its midpoint in both triangles that share
// it (or on the outline), keeping the mesh conforming, refused when the mesh is full; and a
// vertex lit by the subdividing lights with their quadratic fall-off.
#include <cmath>

#include "../qModSubdiv.h"
#include "modFixture.h"

namespace {

class SubdivMeshTest : public ModTest {
 protected:
  // Two triangles sharing the edge a-b: (a, b, c) and (b, a, d); no lights.
  static SubdivState& twoTriangles() {
    SubdivState& s = modSubdivState();
    s.vertexCount = 4;
    s.triangleCount = 2;
    s.lightCount = 0;
    s.stages = 1;
    const qVec3 corners[4] = {{0, 0, 10}, {4, 0, 10}, {0, 4, 10}, {4, -4, 14}};
    for (int i = 0; i < 4; ++i) {
      SubdivVertex& v = s.vertices[i];
      v = SubdivVertex{};
      v.position = corners[i];
      v.uv[0] = {static_cast<float>(i), 1.0f - static_cast<float>(i)};
      v.base[0] = v.base[1] = v.base[2] = 0.1f * static_cast<float>(i + 1);
      v.fog = 0.25f * static_cast<float>(i);
    }
    s.triangles[0] = SubdivTriangle{{0, 1, 2}, {1, -1, -1}, 0};
    s.triangles[1] = SubdivTriangle{{1, 0, 3}, {0, -1, -1}, 0};
    return s;
  }
  // Every link across an edge is returned by the neighbour over the same two corners.
  static bool conforming(const SubdivState& s) {
    for (int t = 0; t < s.triangleCount; ++t) {
      for (int k = 0; k < 3; ++k) {
        const int n = s.triangles[t].neighbour[k];
        if (n < 0) continue;
        const int a = s.triangles[t].v[k], b = s.triangles[t].v[(k + 1) % 3];
        bool back = false;
        for (int j = 0; j < 3; ++j)
          back = back ||
                 (s.triangles[n].v[j] == b && s.triangles[n].v[(j + 1) % 3] == a && s.triangles[n].neighbour[j] == t);
        if (!back) return false;
      }
    }
    return true;
  }
};

TEST_F(SubdivMeshTest, SplitASharedEdge) {
  SubdivState& s = twoTriangles();
  ASSERT_EQ(gModSubdivSplitEdge(0, 0), 0);
  EXPECT_EQ(s.vertexCount, 5);
  EXPECT_EQ(s.triangleCount, 4);
  const SubdivVertex& m = s.vertices[4];
  EXPECT_FLOAT_EQ(m.position.x, 2.0f);
  EXPECT_FLOAT_EQ(m.position.y, 0.0f);
  EXPECT_FLOAT_EQ(m.uv[0].x, 0.5f);
  EXPECT_FLOAT_EQ(m.fog, 0.125f);
  EXPECT_FLOAT_EQ(m.lit[0], 0.15f) << "no light: lit as its base";
  EXPECT_EQ(m.outline, 0);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(s.triangles[t].open, 1) << t;
  EXPECT_TRUE(conforming(s));
  // Every triangle now uses the midpoint, and none the old edge a-b.
  for (int t = 0; t < 4; ++t) {
    const int* v = s.triangles[t].v;
    EXPECT_TRUE(v[0] == 4 || v[1] == 4 || v[2] == 4) << t;
    for (int k = 0; k < 3; ++k) EXPECT_FALSE((v[k] == 0 && v[(k + 1) % 3] == 1) || (v[k] == 1 && v[(k + 1) % 3] == 0));
  }
}

TEST_F(SubdivMeshTest, SplitAnOutlineEdge) {
  SubdivState& s = twoTriangles();
  ASSERT_EQ(gModSubdivSplitEdge(0, 1), 0);
  EXPECT_EQ(s.vertexCount, 5);
  EXPECT_EQ(s.triangleCount, 3);
  EXPECT_EQ(s.vertices[4].outline, 1);
  EXPECT_FLOAT_EQ(s.vertices[4].position.x, 2.0f);
  EXPECT_FLOAT_EQ(s.vertices[4].position.y, 2.0f);
  EXPECT_TRUE(conforming(s));
}

TEST_F(SubdivMeshTest, SplitsRefusedChangeNothing) {
  struct Case {
    const char* what;
    int triangleCount;  // -1: the two triangles as made
    int t, e;
  };
  const Case cases[] = {
      {"no room for the two new triangles", Q_SUBDIV_TRIANGLES - 1, 0, 0},
      {"no triangle there", -1, 2, 0},
      {"negative triangle", -1, -1, 0},
      {"no such edge", -1, 0, 3},
  };
  for (const Case& c : cases) {
    SubdivState& s = twoTriangles();
    if (c.triangleCount >= 0) s.triangleCount = c.triangleCount;
    const int triangles = s.triangleCount;
    EXPECT_EQ(gModSubdivSplitEdge(c.t, c.e), 1) << c.what;
    EXPECT_EQ(s.vertexCount, 4) << c.what;
    EXPECT_EQ(s.triangleCount, triangles) << c.what;
  }
  // Room for one more triangle is enough on the outline.
  SubdivState& s = twoTriangles();
  s.triangleCount = Q_SUBDIV_TRIANGLES - 1;
  EXPECT_EQ(gModSubdivSplitEdge(0, 1), 0);
  modSubdivState().triangleCount = 0;
}

TEST_F(SubdivMeshTest, VertexLightFallsOffQuadratically) {
  gw_light light{};
  light.diffuse = 0.5f;
  light.ambient = 0.25f;
  light.color = {1.0f, 0.5f, 0.0f};
  light.range1 = 2.0f, light.range2 = 6.0f;
  light.range1_sq = 4.0f, light.range2_sq = 36.0f;
  light.inv_range = 0.25f;
  gModLights.count = 1;
  gModLights.entries[0] = ModLightEntry{&light, nullptr, 0, 1, 0};
  SubdivState& s = modSubdivState();
  s.lights[0] = 0;
  s.lightCount = 1;
  struct Case {
    float distance;
    float strength;  // of (diffuse + ambient) added times the colour
  };
  // Distances whose squares the engine's approximate root takes exactly (powers of four).
  const Case cases[] = {{1.0f, 1.0f}, {2.0f, 1.0f}, {4.0f, 0.25f}, {6.0f, 0.0f}, {9.0f, 0.0f}};
  for (const Case& c : cases) {
    SubdivVertex v{};
    v.position = {0.0f, c.distance, 0.0f};
    v.base[0] = v.base[1] = v.base[2] = 0.2f;
    v.lit[0] = 99.0f;
    gModSubdivLightVertex(&v);
    const float added = 0.75f * c.strength;
    EXPECT_NEAR(v.lit[0], 0.2f + added * 1.0f, 1e-5f) << c.distance;
    EXPECT_NEAR(v.lit[1], 0.2f + added * 0.5f, 1e-5f) << c.distance;
    EXPECT_FLOAT_EQ(v.lit[2], 0.2f) << c.distance;
  }
  gModSubdivLightVertex(nullptr);
  s.lightCount = 0;
  gModLights.count = 0;
}

}  // namespace
