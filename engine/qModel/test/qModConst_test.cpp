// Model construction: the polygon rules, welding, the model's limits, texture coordinates and
// morph vectors.
#include <cmath>
#include <string>
#include <vector>

#include "modFixture.h"

namespace {

// Each test starts with its own empty model and one material interned without a texture entry.
// Tests that need several models assign a new one to the member, because both helpers work on
// whatever model it holds at that moment.
class ConstTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    model = gModModelNew();
    flat = intern(128);
  }
  // Hands over the vector's own storage, so a polygon that loses a colinear corner comes back with
  // the caller's positions shifted while the vector keeps its old size. Pass a copy when the
  // original corners are needed afterwards.
  int add(std::vector<qVec3>& p, Material* m = nullptr, const std::vector<qVec2>* tex = nullptr) {
    return gModModelAddPolygon(model, static_cast<int>(p.size()), p.data(), nullptr, tex ? tex->data() : nullptr, 0,
                               nullptr, nullptr, m ? m : flat, 0, 0, nullptr, nullptr);
  }
  // The positions of a stored polygon's vertices.
  std::vector<qVec3> corners(int polygon) const {
    // The vertex count shares its word with flag bits, so it has to be masked out before it can
    // bound the loop.
    const ModelPolygon& p = model->polygons[polygon];
    std::vector<qVec3> out;
    for (uint32_t i = 0; i < (p.word & QPOLY_COUNT_MASK); ++i) out.push_back(model->vertices[p.vertices[i]]);
    return out;
  }
  Model3D* model = nullptr;
  Material* flat = nullptr;
};

// Exact equality on purpose: stored corners must carry the input values unchanged, not merely come
// close to them.
bool same(const qVec3& a, const qVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// n points on a circle of radius 10 in the plane y = 0.
std::vector<qVec3> circle(int n) {
  std::vector<qVec3> p;
  for (int i = 0; i < n; ++i) {
    double a = 2 * M_PI * i / n;
    p.push_back({static_cast<float>(10 * std::cos(a)), 0.0f, static_cast<float>(10 * std::sin(a))});
  }
  return p;
}

TEST_F(ConstTest, PolygonRules) {
  // A result of 0 means stored as one polygon, 1 refused, and 2 stored but split into pieces.
  // Empty pieces mean that the model must stay without polygons, and a null report leaves the
  // error records unchecked.
  struct Case {
    const char* what;
    std::vector<qVec3> given;
    int result;
    std::vector<std::vector<int>> pieces;  // stored polygons as indices into given
    const char* report;
  };
  std::vector<std::vector<int>> fifty, fortyNine;
  // Quadrilaterals fanned from corner 0, each starting on the last corner of the one before:
  // {0,1,2,3}, {0,3,4,5}, up to {0,47,48,49}.
  for (int h = 1; h < 49; h += 2) fifty.push_back({0, h, h + 1, h + 2});
  // With 49 corners the last step, h = 47, would need corner 49, which does not exist, so the fan
  // ends in the triangle {0,47,48}.
  for (int h = 1; h < 48; h += 2)
    fortyNine.push_back(h + 2 < 49 ? std::vector<int>{0, h, h + 1, h + 2} : std::vector<int>{0, h, h + 1});
  std::vector<int> all48;
  for (int i = 0; i < 48; ++i) all48.push_back(i);
  const Case cases[] = {
      {"two vertices", {{0, 0, 0}, {1, 0, 0}}, 1, {}, "only (2) verts"},
      {"58 vertices", circle(58), 1, {}, "approaching limit (58 / 64)"},
      {"middle of an edge dropped",
       {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}},
       0,
       {{0, 2, 3, 4}},
       nullptr},
      {"four colinear points", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, 1, {}, "Discarding Polygon: (1 of 4)"},
      {"quadrilateral within the coplanar tolerance",
       {{0, 0, 0}, {4, 0, 0}, {4, 4, 0.004f}, {0, 4, 0}},
       0,
       {{0, 1, 2, 3}},
       nullptr},
      {"non-planar quadrilateral fanned",
       {{0, 0, 0}, {4, 0, 0}, {4, 4, 0.5f}, {0, 4, 0}},
       2,
       {{0, 1, 2}, {0, 2, 3}},
       "non-planar polygon (4 verts)"},
      {"48 vertices stored whole", circle(48), 0, {all48}, nullptr},
      {"50 vertices become 24 quadrilaterals", circle(50), 2, fifty, nullptr},
      {"49 vertices become 23 quadrilaterals and a triangle", circle(49), 2, fortyNine, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The member is replaced as well as the local, since the helpers read the member. Clearing the
    // records afterwards lets the report be counted for this case alone.
    Model3D* m = model = gModModelNew();
    qErrClearRecords();
    // A copy, because the add may shift its input, while the piece indices below refer to the
    // corners as first given.
    std::vector<qVec3> given = c.given;
    // The query without adding answers "no area" exactly where the add refuses for want of it.
    const bool arealess = given.size() < 3 || (c.report && std::string(c.report).find("Discarding") == 0);
    // Asked before the add, while the corners are still untouched. The 58-vertex circle is refused
    // by the add but does have area, so here it answers 0.
    EXPECT_EQ(gModPolygonIsDegenerate(static_cast<int>(given.size()), given.data()), arealess ? 1 : 0);
    EXPECT_EQ(add(given), c.result);
    ASSERT_EQ(m->polygonCount, static_cast<int>(c.pieces.size()));
    for (size_t p = 0; p < c.pieces.size(); ++p) {
      std::vector<qVec3> got = corners(static_cast<int>(p));
      ASSERT_EQ(got.size(), c.pieces[p].size()) << "piece " << p;
      for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same(got[i], c.given[c.pieces[p][i]])) << "piece " << p;
    }
    if (c.report) {
      EXPECT_EQ(qErrCount(c.report), 1);
    }
  }
}

// Corner 1 lies between corners 0 and 2. Dropping it moves each later corner down one slot, so
// (2,0,0) lands in slot 1 and (0,2,0) in slot 3.
TEST_F(ConstTest, ColinearRemovalEditsTheInputsInPlace) {
  std::vector<qVec3> p = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
  std::vector<qVec3> colors = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}};
  ASSERT_EQ(gModModelAddPolygon(model, 5, p.data(), nullptr, nullptr, 0, nullptr, nullptr, flat, 0, 0, nullptr,
                                colors.data()),
            0);
  EXPECT_TRUE(same(p[1], {2, 0, 0}));
  EXPECT_TRUE(same(p[3], {0, 2, 0}));
  // The colour of the dropped vertex went with it.
  const qVec3* c = model->polygons[0].colors;
  // Colours 1 to 5 lose the 2 and are stored as 1, 3, 4, 5.
  EXPECT_EQ(c[0].x, 1);
  EXPECT_EQ(c[1].x, 3);
  EXPECT_EQ(c[3].x, 5);
}

TEST_F(ConstTest, WeldTolerance) {
  // The triangles can share only their first corner: 3 + 3 - 1 = 5 vertices when it welds, 6 when
  // it does not. The two offsets bracket the default tolerance.
  const struct {
    float offset;
    int vertices;
  } cases[] = {{0.0005f, 5}, {0.002f, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    model = gModModelNew();
    std::vector<qVec3> a = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    std::vector<qVec3> b = {{c.offset, c.offset, c.offset}, {-1, 0, 0}, {0, -1, 0}};
    ASSERT_EQ(add(a), 0);
    ASSERT_EQ(add(b), 0);
    EXPECT_EQ(model->vertexCount, c.vertices);
    EXPECT_EQ(model->polygons[0].vertices[0] == model->polygons[1].vertices[0], c.vertices == 5);
  }
  // The crater builders widen it while they build.
  EXPECT_EQ(gModSetVertexWeldTolerance(0.005f), 0.005f);
  // The offset of 0.004 is beyond the 0.002 that stayed separate above, so five vertices show that
  // the wider tolerance is in use.
  model = gModModelNew();
  std::vector<qVec3> a = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  std::vector<qVec3> b = {{0.004f, 0, 0}, {-1, 0, 0}, {0, -1, 0}};
  add(a);
  add(b);
  EXPECT_EQ(model->vertexCount, 5);
}

TEST_F(ConstTest, ModelFullAfter922Vertices) {
  // 307 triangles of fresh vertices hold 921.
  for (int t = 0; t < 307; ++t) {
    // Triangle t uses x = 10t and 10t + 1, far enough apart that nothing welds and each one adds
    // exactly three vertices.
    std::vector<qVec3> p = {{t * 10.0f, 0, 0}, {t * 10.0f + 1, 0, 0}, {t * 10.0f, 1, 0}};
    ASSERT_EQ(add(p), 0);
  }
  EXPECT_EQ(model->vertexCount, 921);
  qErrClearRecords();
  // The 922nd vertex is stored, the 923rd refused, and the polygon with them.
  std::vector<qVec3> p = {{5000, 0, 0}, {5001, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(add(p), 1);
  // The refusal does not roll back: (5000,0,0) stays in the model although no polygon uses it.
  EXPECT_EQ(model->vertexCount, 922);
  EXPECT_EQ(model->polygonCount, 307);
  EXPECT_GE(qErrCount("WARNING: Model vertex count = 922"), 1);
  // Later polygons are refused even when all their vertices exist.
  std::vector<qVec3> old = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(add(old), 1);
  EXPECT_EQ(model->polygonCount, 307);
}

TEST_F(ConstTest, NormalsAreWeldedAndCounted) {
  std::vector<qVec3> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  // The second normal is 0.00005 off the first and shares its entry; the third is 0.0002 off and
  // gets its own, which makes two.
  qVec3 n[3] = {{0, 0, 1}, {0, 0, 1.00005f}, {0, 0.0002f, 1}};
  ASSERT_EQ(gModModelAddPolygon(model, 3, p.data(), n, nullptr, 0, nullptr, nullptr, flat, 7, 1, nullptr, nullptr), 0);
  const ModelPolygon& poly = model->polygons[0];
  EXPECT_EQ(poly.word, 3u | QPOLY_BACKFACE | QPOLY_NORMALS);
  EXPECT_EQ(poly.priority, 7);
  EXPECT_EQ(model->normalCount, 2);
  EXPECT_EQ(poly.normals[0], poly.normals[1]);
  EXPECT_EQ(poly.texCoords, nullptr);
  // With no colours passed, the stored ones are filled in at 255.
  EXPECT_EQ(poly.colors[2].y, 255.0f);
  // A new polygon belongs to no zone, and its id slots hold 255.
  EXPECT_EQ(poly.zone.count, 0);
  EXPECT_EQ(poly.zone.ids[2], 255);
}

TEST_F(ConstTest, TextureCoordinatesFittedAndSnapped) {
  TextureEntry* wall = TextureAdd("wall");
  Material* textured = intern(1, 1, 1, wall);
  std::vector<qVec3> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // The fourth coordinate is off the map of the first three; it is refitted.
  std::vector<qVec2> tex = {{2.3f, -0.6f}, {3.3f, -0.6f}, {3.3f, 0.4f}, {9.0f, 9.0f}};
  ASSERT_EQ(add(quad, textured, &tex), 0);
  const qVec2* t = model->polygons[0].texCoords;
  float minU = 9, minV = 9;
  for (int i = 0; i < 4; ++i) {
    minU = std::fmin(minU, t[i].x);
    minV = std::fmin(minV, t[i].y);
    // Multiplying by 256 must leave a whole number, so each coordinate sits exactly on the 1/256
    // grid.
    EXPECT_EQ(t[i].x * 256, std::trunc(t[i].x * 256)) << i;
    EXPECT_EQ(t[i].y * 256, std::trunc(t[i].y * 256)) << i;
  }
  // The whole polygon is shifted by whole texture repeats until its smallest u and v fall in the
  // range from 0 up to but not including 1.
  EXPECT_GE(minU, 0.0f);
  EXPECT_LT(minU, 1.0f);
  EXPECT_GE(minV, 0.0f);
  EXPECT_LT(minV, 1.0f);
  // u: 2.3 - 2 = 0.3, and 0.3 * 256 = 76.8 rounds to 77. v: -0.6 + 1 = 0.4, and 0.4 * 256 = 102.4
  // rounds to 102.
  EXPECT_FLOAT_EQ(t[0].x, 77 / 256.0f);   // 0.3 snapped
  EXPECT_FLOAT_EQ(t[0].y, 102 / 256.0f);  // 0.4 snapped
  // On the affine map: t3 = t0 + t2 - t1, within one grid step.
  EXPECT_NEAR(t[3].x, t[0].x + t[2].x - t[1].x, 1 / 256.0f);
  EXPECT_NEAR(t[3].y, t[0].y + t[2].y - t[1].y, 1 / 256.0f);

  // A textured triangle given no coordinates gets zeros.
  std::vector<qVec3> tri = {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}};
  ASSERT_EQ(add(tri, textured, nullptr), 0);
  EXPECT_EQ(model->polygons[1].texCoords[2].y, 0.0f);
}

TEST_F(ConstTest, MorphVerticesKeepTheirTargets) {
  std::vector<qVec3> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  qVec3 targets[3] = {{0, 2, 0}, {1, 0, 0}, {0, 1, 0}};
  ASSERT_EQ(
      gModModelAddPolygon(model, 3, p.data(), nullptr, nullptr, 1, targets, nullptr, flat, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(model->morphCount, 3);
  EXPECT_TRUE(same(model->morph[0], {0, 2, 0}));
  // The same position with another morph vector is a new vertex.
  std::vector<qVec3> q = {{0, 0, 0}, {-1, 0, 0}, {0, -1, 0}};
  // The positions double as morph vectors here, so the corner at the origin brings (0,0,0) where
  // the stored one has (0,2,0). That keeps them apart, giving 3 + 3 = 6 vertices with one morph
  // vector each.
  ASSERT_EQ(
      gModModelAddPolygon(model, 3, q.data(), nullptr, nullptr, 1, q.data(), nullptr, flat, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(model->vertexCount, 6);
  EXPECT_EQ(model->morphCount, 6);
}

TEST_F(ConstTest, MorphSetupFixesRarelyUsedAndListedVertices) {
  // A fan of four triangles around vertex 0: it is used 4 times, the rim ones once or twice.
  std::vector<qVec3> rim = {{1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, -1}};
  for (int i = 0; i < 4; ++i) {
    // The index wraps round, closing the fan, so each rim vertex ends up in two triangles.
    std::vector<qVec3> tri = {{0, 0, 0}, rim[(i + 1) % 4], rim[i]};
    ASSERT_EQ(add(tri), 0);
  }
  // No list, and a use threshold of 3: the rim vertices, used twice, stay fixed, while the centre,
  // used four times, moves by 3 along y. The vectors are displacements, so a fixed vertex has
  // zero, not its own position.
  gModModelSetMorphVertices(model, nullptr, 3.0f, 0, 3);
  EXPECT_TRUE(model->flags & QMODEL_MORPH);
  EXPECT_EQ(model->morphWeight, 1.0f);
  ASSERT_EQ(model->morphCount, 5);
  EXPECT_TRUE(same(model->morph[0], {0, 3, 0}));
  for (int v = 1; v < 5; ++v) EXPECT_TRUE(same(model->morph[v], {0, 0, 0})) << v;
  // The model has five vertices, so 99 names none of them and must do no harm. With the threshold
  // at 0 only the list fixes anything: vertex 0 goes back to zero and vertex 1, fixed by the first
  // call, now moves.
  int fixedList[] = {0, 99};
  gModModelSetMorphVertices(model, fixedList, 3.0f, 2, 0);
  EXPECT_TRUE(same(model->morph[0], {0, 0, 0}));
  EXPECT_TRUE(same(model->morph[1], {0, 3, 0}));
}

}  // namespace
