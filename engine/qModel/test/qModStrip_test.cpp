// Strip building at load and splitting strips back into triangles.
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "../qModStrip.h"
#include "modFixture.h"

namespace {

using Tri = std::array<int32_t, 3>;

// The triangle as a cycle starting at its smallest vertex (its facing is kept).
Tri canonical(Tri t) {
  while (t[0] > t[1] || t[0] > t[2]) t = {t[1], t[2], t[0]};
  return t;
}

// Every triangle the model draws: plain triangles, and strips by the alternating rule.
std::vector<Tri> trianglesOf(const Model3D* m) {
  std::vector<Tri> out;
  for (int i = 0; i < m->polygonCount; ++i) {
    const ModelPolygon& p = m->polygons[i];
    const int n = static_cast<int>(p.word & QPOLY_COUNT_MASK);
    const int32_t* s = p.vertices;
    if (!(p.word & QPOLY_STRIP)) {
      for (int k = 1; k + 1 < n; ++k) out.push_back(canonical({s[0], s[k], s[k + 1]}));
      continue;
    }
    for (int k = 0; k + 2 < n; ++k)
      out.push_back(canonical((k & 1) ? Tri{s[k + 1], s[k], s[k + 2]} : Tri{s[k], s[k + 1], s[k + 2]}));
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<int32_t> cornersOf(const ModelPolygon& p) { return {p.vertices, p.vertices + (p.word & QPOLY_COUNT_MASK)}; }

class StripTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    wall = TextureAdd("wall");
    textured = intern(1, 1, 1, wall);
    plain = intern(200, 10, 10);
  }

  struct TriSpec {
    qVec3 p[3];
    qVec2 uv[3] = {{0, 0}, {0, 0}, {0, 0}};
    Material* material = nullptr;
    bool normals = true;
    int backFace = 0;
    int priority = 0;
  };
  // A model of the given triangles, added as they stand (vertices welded by position).
  Model3D* build(const std::vector<TriSpec>& tris) {
    Model3D* m = gModModelNew();
    const qVec3 up[3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    for (const TriSpec& t : tris) {
      qVec3 p[3] = {t.p[0], t.p[1], t.p[2]};
      EXPECT_EQ(gModModelAddPolygon(m, 3, p, t.normals ? up : nullptr, t.uv, 0, nullptr, nullptr,
                                    t.material ? t.material : textured, t.priority, t.backFace, nullptr, nullptr),
                0);
    }
    return m;
  }

  // A flat w x h grid of quads, each cut into two triangles wound the same way, texture
  // coordinates running on across the grid.
  Model3D* grid(int w, int h, float uvScale = 0.75f) {
    std::vector<TriSpec> tris;
    for (int z = 0; z < h; ++z)
      for (int x = 0; x < w; ++x) {
        auto at = [&](int dx, int dz) { return qVec3{float(x + dx), 0, float(z + dz)}; };
        auto uv = [&](int dx, int dz) { return qVec2{float(x + dx) * uvScale, float(z + dz) * uvScale}; };
        tris.push_back({{at(0, 0), at(0, 1), at(1, 1)}, {uv(0, 0), uv(0, 1), uv(1, 1)}});
        tris.push_back({{at(0, 0), at(1, 1), at(1, 0)}, {uv(0, 0), uv(1, 1), uv(1, 0)}});
      }
    return build(tris);
  }

  TextureEntry* wall = nullptr;
  Material* textured = nullptr;
  Material* plain = nullptr;
};

// p = 0, q = 1, r = 2, s = 3: A = (p, q, r) and B = (q, p, s).
const qVec3 P{0, 0, 0}, Q{1, 0, 0}, R{0, 0, 1}, S{1, 0, -1};

TEST_F(StripTest, TwoTrianglesBecomeTheStripRPQS) {
  Model3D* m = build({{{P, Q, R}}, {{Q, P, S}}});
  const std::vector<Tri> before = trianglesOf(m);
  gModBuildStrips(m, 0x7FFFFFFF, 4);
  ASSERT_EQ(m->polygonCount, 1);
  const ModelPolygon& strip = m->polygons[0];
  EXPECT_EQ(strip.word, 4u | QPOLY_NORMALS | QPOLY_STRIP);
  EXPECT_EQ(cornersOf(strip), (std::vector<int32_t>{2, 0, 1, 3}));
  EXPECT_EQ(strip.material, textured);
  EXPECT_EQ(trianglesOf(m), before);  // both triangles keep their facing
}

TEST_F(StripTest, TextureCoordinatesMustMeetByWholeNumbers) {
  // B's coordinates at the shared corners p and q: A's plus the offsets given.
  struct Case {
    qVec2 atP, atQ;
    bool merged;
  } cases[] = {
      {{0, 0}, {0, 0}, true},
      {{1, 0}, {1, 0}, true},         // shifted back by one unit in u
      {{1, 0}, {0, 0}, false},        // different offsets at the two corners
      {{0.5f, 0}, {0.5f, 0}, false},  // not a whole number
  };
  for (const Case& c : cases) {
    const qVec2 pa{0.25f, 0.25f}, qa{0.5f, 0.25f};
    TriSpec a{{P, Q, R}, {pa, qa, {0.25f, 0.5f}}};
    TriSpec b{{Q, P, S}, {{qa.x + c.atQ.x, qa.y + c.atQ.y}, {pa.x + c.atP.x, pa.y + c.atP.y}, {0.5f, 0}}};
    // Keep every stored coordinate as given (no shift towards the unit square at store).
    Model3D* m = build({a, b});
    m->polygons[1].texCoords[0] = b.uv[0];
    m->polygons[1].texCoords[1] = b.uv[1];
    m->polygons[1].texCoords[2] = {0.5f + c.atP.x, 0.0f};
    gModBuildStrips(m, 0x7FFFFFFF, 4);
    EXPECT_EQ(m->polygonCount, c.merged ? 1 : 2) << c.atP.x << " " << c.atQ.x;
    if (c.merged) {
      const ModelPolygon& s = m->polygons[0];
      // (r, p, q, s): p and q meet A's coordinates, s moved with B.
      EXPECT_FLOAT_EQ(s.texCoords[1].x, pa.x);
      EXPECT_FLOAT_EQ(s.texCoords[2].x, qa.x);
      EXPECT_FLOAT_EQ(s.texCoords[3].x, 0.5f);
    }
  }
}

TEST_F(StripTest, PolygonsThatMustStayApart) {
  struct Case {
    const char* what;
    std::function<void(TriSpec&, TriSpec&)> change;
  } cases[] = {
      {"same direction along the edge", [](TriSpec&, TriSpec& b) { b.p[0] = P, b.p[1] = Q; }},
      {"show back face", [](TriSpec& a, TriSpec&) { a.backFace = 1; }},
      {"no normal indices", [](TriSpec& a, TriSpec& b) { a.normals = b.normals = false; }},
      {"untextured", [this](TriSpec& a, TriSpec& b) { a.material = b.material = plain; }},
      {"other material", [this](TriSpec&, TriSpec& b) { b.material = intern(3, 3, 3, TextureAdd("other")); }},
      {"other priority", [](TriSpec&, TriSpec& b) { b.priority = 2; }},
  };
  for (const auto& c : cases) {
    TriSpec a{{P, Q, R}}, b{{Q, P, S}};
    c.change(a, b);
    Model3D* m = build({a, b});
    gModBuildStrips(m, 0x7FFFFFFF, 4);
    EXPECT_EQ(m->polygonCount, 2) << c.what;
    for (int i = 0; i < m->polygonCount; ++i) EXPECT_FALSE(m->polygons[i].word & QPOLY_STRIP) << c.what;
  }
}

TEST_F(StripTest, OtherColoursOrZonesStayApart) {
  for (int which = 0; which < 2; ++which) {
    Model3D* m = build({{{P, Q, R}}, {{Q, P, S}}});
    if (which == 0) m->polygons[1].colors[0] = {255, 254, 255};  // at q
    if (which == 1) m->polygons[1].zone = {1, {4, 255, 255}};
    gModBuildStrips(m, 0x7FFFFFFF, 4);
    EXPECT_EQ(m->polygonCount, 2) << which;
  }
}

TEST_F(StripTest, GridKeepsEveryTriangleAndItsFacing) {
  for (float uvScale : {0.125f, 0.75f}) {
    Model3D* m = grid(6, 5, uvScale);
    const std::vector<Tri> before = trianglesOf(m);
    ASSERT_EQ(before.size(), 60u);
    gModBuildStrips(m, 0x7FFFFFFF, 4);
    EXPECT_LT(m->polygonCount, 20) << uvScale;
    EXPECT_EQ(trianglesOf(m), before) << uvScale;
    // Every corner of a vertex lies on the same texture grid, shifted by whole numbers only.
    for (int i = 0; i < m->polygonCount; ++i) {
      const ModelPolygon& p = m->polygons[i];
      for (int c = 0; c < static_cast<int>(p.word & QPOLY_COUNT_MASK); ++c) {
        const qVec3& v = m->vertices[p.vertices[c]];
        const float du = p.texCoords[c].x - v.x * uvScale, dv = p.texCoords[c].y - v.z * uvScale;
        EXPECT_NEAR(du, std::round(du), 0.002f);
        EXPECT_NEAR(dv, std::round(dv), 0.002f);
      }
      // Within a strip the whole-number shift is one and the same.
      if (p.word & QPOLY_STRIP) {
        const qVec3& v0 = m->vertices[p.vertices[0]];
        const float du0 = std::round(p.texCoords[0].x - v0.x * uvScale);
        for (int c = 1; c < static_cast<int>(p.word & QPOLY_COUNT_MASK); ++c) {
          const qVec3& v = m->vertices[p.vertices[c]];
          EXPECT_FLOAT_EQ(std::round(p.texCoords[c].x - v.x * uvScale), du0);
        }
      }
    }
    gModSplitStrips(m);
    EXPECT_EQ(m->polygonCount, 60);
    EXPECT_EQ(trianglesOf(m), before);
    for (int i = 0; i < m->polygonCount; ++i) EXPECT_EQ(m->polygons[i].word, 3u | QPOLY_NORMALS);
  }
}

TEST_F(StripTest, QuadsJoinFacingTheSameWayAndCoveringTheSameArea) {
  // A grid of quadrilaterals (their triangles are cut afresh in a strip, so the area and the
  // facing are compared, not the triangles).
  Model3D* m = gModModelNew();
  const qVec3 up[4] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  for (int z = 0; z < 4; ++z)
    for (int x = 0; x < 5; ++x) {
      qVec3 p[4] = {{float(x), 0, float(z)},
                    {float(x), 0, float(z + 1)},
                    {float(x + 1), 0, float(z + 1)},
                    {float(x + 1), 0, float(z)}};
      qVec2 uv[4] = {{p[0].x, p[0].z}, {p[1].x, p[1].z}, {p[2].x, p[2].z}, {p[3].x, p[3].z}};
      ASSERT_EQ(gModModelAddPolygon(m, 4, p, up, uv, 0, nullptr, nullptr, textured, 0, 0, nullptr, nullptr), 0);
    }
  auto signedAreas = [m] {
    std::vector<float> areas;
    for (const Tri& t : trianglesOf(m)) {
      const qVec3 &a = m->vertices[t[0]], &b = m->vertices[t[1]], &c = m->vertices[t[2]];
      areas.push_back(((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x)) * 0.5f);
    }
    return areas;
  };
  for (float a : signedAreas()) ASSERT_LT(a, 0.0f);  // every quad is wound the same way
  gModBuildStrips(m, 0x7FFFFFFF, 4);
  EXPECT_LT(m->polygonCount, 10);
  float total = 0;
  for (float a : signedAreas()) {
    EXPECT_LT(a, 0.0f);
    total += a;
  }
  EXPECT_FLOAT_EQ(total, -20.0f);
}

TEST_F(StripTest, StripLengthsStopAtTheLimitAnd64) {
  // A ribbon of 80 triangles in a row.
  struct Case {
    int limit, longest;
  } cases[] = {{10, 10}, {0x7FFFFFFF, 64}};
  for (const Case& c : cases) {
    Model3D* m = grid(40, 1);
    const std::vector<Tri> before = trianglesOf(m);
    gModBuildStrips(m, c.limit, 4);
    int longest = 0;
    for (int i = 0; i < m->polygonCount; ++i)
      longest = std::max(longest, static_cast<int>(m->polygons[i].word & QPOLY_COUNT_MASK));
    EXPECT_EQ(longest, c.longest) << c.limit;
    EXPECT_EQ(trianglesOf(m), before);
  }
}

TEST_F(StripTest, FacadesAndNullAreLeftAlone) {
  Model3D* m = build({{{P, Q, R}}, {{Q, P, S}}});
  gModModelSetDisplayMode(m, 1);
  gModBuildStrips(m, 0x7FFFFFFF, 4);
  EXPECT_EQ(m->polygonCount, 2);
  gModBuildStrips(nullptr, 0x7FFFFFFF, 4);
  gModSplitStrips(nullptr);
}

TEST_F(StripTest, SixCornerStripSplitsInOrder) {
  // A row of eight triangles joined into strips of at most six corners.
  Model3D* six = grid(4, 1);
  gModBuildStrips(six, 6, 4);
  int at = -1;
  for (int i = 0; i < six->polygonCount; ++i)
    if ((six->polygons[i].word & QPOLY_COUNT_MASK) == 6) at = i;
  ASSERT_GE(at, 0);
  const std::vector<int32_t> s = cornersOf(six->polygons[at]);
  const int first = six->polygonCount;
  gModSplitStrips(six);
  EXPECT_EQ(cornersOf(six->polygons[at]), (std::vector<int32_t>{s[0], s[1], s[2]}));
  EXPECT_EQ(cornersOf(six->polygons[first]), (std::vector<int32_t>{s[3], s[5], s[4]}));
  EXPECT_EQ(cornersOf(six->polygons[first + 1]), (std::vector<int32_t>{s[2], s[3], s[4]}));
  EXPECT_EQ(cornersOf(six->polygons[first + 2]), (std::vector<int32_t>{s[1], s[3], s[2]}));
}

TEST_F(StripTest, EdgeKeysAndOpenEdges) {
  int d = -1;
  EXPECT_EQ(gModEdgeKey(5, 2, &d), (uint64_t{2} << 32) | 5);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(gModEdgeKey(2, 5, &d), (uint64_t{2} << 32) | 5);
  EXPECT_EQ(d, 0);
  // A 4-corner strip's open edges: s0 -> s1, s3 -> s2, s2 -> s0 and s1 -> s3, not s1 - s2.
  Model3D* m = build({{{P, Q, R}}, {{Q, P, S}}});
  gModBuildStrips(m, 0x7FFFFFFF, 4);
  const ModelPolygon* s = &m->polygons[0];  // (2, 0, 1, 3)
  struct Case {
    int32_t p, q;
    int open, direction;
  } cases[] = {{2, 0, 1, 1}, {3, 1, 1, 1}, {1, 2, 1, 0}, {0, 3, 1, 0}, {0, 1, 0, 0}};
  for (const Case& c : cases) {
    d = -1;
    EXPECT_EQ(gModStripEdgeOpen(s, gModEdgeKey(c.p, c.q, nullptr), &d), c.open) << c.p << c.q;
    if (c.open) {
      EXPECT_EQ(d, c.direction) << c.p << c.q;
    }
  }
}

TEST_F(StripTest, SwitchFollowsTheVideoMode) {
  EXPECT_EQ(gModGetStripBuilding(), 0);
  gModSetStripBuilding(1);
  EXPECT_EQ(gModGetStripBuilding(), 1);
  gModShutdown();
  EXPECT_EQ(gModGetStripBuilding(), 0);
  gModInit();
  gModCreateModelArray();
}

}  // namespace
