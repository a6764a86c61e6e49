// Collision tests against model polygons: segments and vertical lines against a box model and
// a floor, several at once, strips as triangles, node boxes, and the x, z point-in-polygon test.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "../qModLocal.h"
#include "modFixture.h"
#include "qClass.h"

namespace {

// The faces of a box by corner (qMatTransformBox order), each wound to face out.
constexpr int kFaces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6}, {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};

class CollideTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    qMatStackReset();
    qMatPush(&base_);
    qMatIdentity();
  }
  void TearDown() override {
    qMatPop();
    ModTest::TearDown();
  }

  static void corners(const qBox& box, qVec3 out[8]) {
    qMat34 id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    qMatTransformBox(&id, &box, out);
  }

  // The cube -1..1 as a model of six outward faces.
  Model3D* cube() {
    Model3D* m = gModModelNew();
    qVec3 c[8];
    corners(qBox{{-1, -1, -1}, {1, 1, 1}}, c);
    for (const auto& f : kFaces) {
      qVec3 p[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
      EXPECT_EQ(gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, material_, 0, 0, nullptr, nullptr),
                0);
    }
    return m;
  }

  // One quad (given in its winding), optionally two-sided.
  Model3D* quad(qVec3 a, qVec3 b, qVec3 c, qVec3 d, int twoSided = 0, Material* mat = nullptr,
                const qVec2* uv = nullptr) {
    Model3D* m = gModModelNew();
    qVec3 p[4] = {a, b, c, d};
    gw_zone_set zone{1, {7, 255, 255}};
    EXPECT_EQ(gModModelAddPolygon(m, 4, p, nullptr, uv, 0, nullptr, nullptr, mat ? mat : material_, 0, twoSided, &zone,
                                  nullptr),
              0);
    return m;
  }
  // The floor -1..1 at height y, facing up.
  Model3D* floorAt(float y) { return quad({-1, y, -1}, {-1, y, 1}, {1, y, 1}, {1, y, -1}); }

  qMat34 base_{};
  Material* material_ = intern(100, 50, 25);
};

TEST_F(CollideTest, SegmentsAgainstABoxModelHitTheFacesTheyCross) {
  Model3D* m = cube();
  struct {
    qVec3 p0, p1;
    int hit;
    qVec3 point, normal;
  } cases[] = {
      {{5, 0, 0}, {0, 0, 0}, 1, {1, 0, 0}, {1, 0, 0}},
      {{-5, 0.5f, 0}, {0, 0.5f, 0}, 1, {-1, 0.5f, 0}, {-1, 0, 0}},
      {{0, 5, 0}, {0, 0, 0}, 1, {0, 1, 0}, {0, 1, 0}},
      {{0.5f, -3, 0.5f}, {0.5f, 0, 0.5f}, 1, {0.5f, -1, 0.5f}, {0, -1, 0}},
      {{0, 0, 4}, {0, 0, -4}, 1, {0, 0, 1}, {0, 0, 1}},  // through: the front face counts
      {{0, 0, 0}, {5, 0, 0}, 0, {}, {}},                 // from inside: no face is crossed from its front
      {{5, 0, 0}, {1, 0, 0}, 0, {}, {}},                 // ends on the face's plane
      {{5, 5, 0}, {5, -5, 0}, 0, {}, {}},                // misses
      {{1.00005f, 3, 0}, {1.00005f, 0, 0}, 1, {1.00005f, 1, 0}, {0, 1, 0}},  // on an edge, within 0.0001
  };
  for (const auto& c : cases) {
    gw_di_hit slot{};
    const int got = gModDISegmentHit(m, &slot, &c.p0, &c.p1);
    EXPECT_EQ(got, c.hit) << c.p0.x << "," << c.p0.y << "," << c.p0.z;
    if (!got || !c.hit) continue;
    EXPECT_NEAR(slot.point.x, c.point.x, 1e-5f);
    EXPECT_NEAR(slot.point.y, c.point.y, 1e-5f);
    EXPECT_NEAR(slot.point.z, c.point.z, 1e-5f);
    EXPECT_NEAR(slot.normal.x, c.normal.x, 1e-6f);
    EXPECT_NEAR(slot.normal.y, c.normal.y, 1e-6f);
    EXPECT_NEAR(slot.normal.z, c.normal.z, 1e-6f);
    EXPECT_EQ(slot.material, material_);
    // The face hit is now the one tried first.
    const ModelPolygon& cached = m->polygons[m->hitCache];
    qVec3 n;
    qPlaneNormal(&m->vertices[cached.vertices[0]], &m->vertices[cached.vertices[1]], &m->vertices[cached.vertices[2]],
                 &n);
    EXPECT_NEAR(n.x, c.normal.x, 1e-6f);
    EXPECT_NEAR(n.y, c.normal.y, 1e-6f);
  }
}

TEST_F(CollideTest, SegmentsUnderAMatrixComeBackInWorldSpace) {
  Model3D* m = cube();
  qMatTranslate(10, 0, 0);
  qMatScale(2, 1, 1);  // the cube spans x 8..12 in the world
  gw_di_hit slot{};
  const qVec3 p0{15, 0.5f, 0}, p1{10, 0.5f, 0};
  ASSERT_EQ(gModDISegmentHit(m, &slot, &p0, &p1), 1);
  EXPECT_NEAR(slot.point.x, 12, 1e-5f);
  EXPECT_NEAR(slot.point.y, 0.5f, 1e-5f);
  EXPECT_NEAR(slot.normal.x, 1, 1e-6f);  // renormalised after the scale
  EXPECT_NEAR(slot.normal.y, 0, 1e-6f);

  qMatScale(0, 1, 1);  // singular: nothing can be hit
  EXPECT_EQ(gModDISegmentHit(m, &slot, &p0, &p1), 0);
}

TEST_F(CollideTest, SegmentsAgainstANodeBoxHitItsFacesFromOutside) {
  qVec3 c[8];
  corners(qBox{{-1, -1, -1}, {1, 1, 1}}, c);
  struct {
    qVec3 p0, p1;
    int hit;
    qVec3 point, normal;
  } cases[] = {
      {{5, 0, 0}, {0, 0, 0}, 1, {1, 0, 0}, {1, 0, 0}},
      {{-5, 0, 0}, {0, 0, 0}, 1, {-1, 0, 0}, {-1, 0, 0}},
      {{0, 5, 0}, {0, 0, 0}, 1, {0, 1, 0}, {0, 1, 0}},
      {{0, -5, 0}, {0, 0, 0}, 1, {0, -1, 0}, {0, -1, 0}},
      {{0, 0, 5}, {0, 0, 0}, 1, {0, 0, 1}, {0, 0, 1}},
      {{0, 0, -5}, {0, 0, 0}, 1, {0, 0, -1}, {0, 0, -1}},
      {{0, 0, 0}, {0, 0, 5}, 0, {}, {}},
      {{3, 3, 3}, {2, 2, 2}, 0, {}, {}},
  };
  for (const auto& k : cases) {
    gw_di_hit slot{};
    slot.material = material_;
    EXPECT_EQ(gModDISegmentBox(c, &slot, &k.p0, &k.p1), k.hit);
    if (!k.hit) continue;
    EXPECT_EQ(slot.material, nullptr);
    EXPECT_NEAR(slot.point.x, k.point.x, 1e-6f);
    EXPECT_NEAR(slot.point.y, k.point.y, 1e-6f);
    EXPECT_NEAR(slot.point.z, k.point.z, 1e-6f);
    EXPECT_NEAR(slot.normal.x, k.normal.x, 1e-6f);
    EXPECT_NEAR(slot.normal.y, k.normal.y, 1e-6f);
    EXPECT_NEAR(slot.normal.z, k.normal.z, 1e-6f);
  }

  // Several segments at once: each result gets its own hit.
  gw_node* node = reinterpret_cast<gw_node*>(&base_);  // only stored in the hits
  const qVec3 segs[6] = {{5, 0, 0}, {0, 0, 0}, {0, 5, 0}, {0, 0, 0}, {5, 5, 5}, {6, 6, 6}};
  gw_di_result results[3]{};
  gModDISegmentsBox(node, results, segs, 0x7, 3, c);
  EXPECT_EQ(results[0].count, 1);
  EXPECT_EQ(results[1].count, 1);
  EXPECT_EQ(results[2].count, 0);
  EXPECT_EQ(results[0].hits[0].node, node);
  EXPECT_NEAR(results[1].hits[0].normal.y, 1, 1e-6f);
}

TEST_F(CollideTest, OneSidedPolygonsAreHitOnlyFromTheFront) {
  Model3D* one = floorAt(0);
  Model3D* two = quad({-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, 1);
  const qVec3 above{0, 2, 0}, below{0, -2, 0};
  gw_di_hit slot{};
  EXPECT_EQ(gModDISegmentHit(one, &slot, &above, &below), 1);
  EXPECT_EQ(gModDISegmentHit(one, &slot, &below, &above), 0);
  EXPECT_EQ(gModDISegmentHit(two, &slot, &below, &above), 1);
  EXPECT_NEAR(slot.point.y, 0, 1e-6f);
}

TEST_F(CollideTest, VerticalLinesFindTheSurfaceBelow) {
  Model3D* floor = floorAt(2);
  struct {
    qVec3 q;
    int hit;
  } cases[] = {
      {{0, 5, 0}, 1},        {{0.5f, 2, -0.5f}, 1},  // at the height itself
      {{0, 1.9f, 0}, 0},                             // below the floor
      {{1, 5, 0}, 1},                                // on an edge
      {{1.00005f, 5, 0}, 1}, {{1.001f, 5, 0}, 0},    // within and beyond the tolerance
  };
  for (const auto& c : cases) {
    gw_di_hit slot{};
    slot.point = {-7, -7, -7};
    EXPECT_EQ(gModDIVerticalHit(floor, &slot, &c.q), c.hit) << c.q.x << " " << c.q.y;
    if (!c.hit) continue;
    EXPECT_NEAR(slot.point.y, 2, 1e-6f);
    EXPECT_EQ(slot.point.x, -7);  // x and z are left as they were
    EXPECT_NEAR(slot.normal.y, 1, 1e-6f);
    EXPECT_EQ(slot.attribute & 0xFF, 1u);  // the zone set: count 1, zone 7
    EXPECT_EQ((slot.attribute >> 8) & 0xFF, 7u);
    EXPECT_EQ(slot.material, material_);
  }
  // The box model: the top face from above.
  Model3D* box = cube();
  qMatTranslate(0, 10, 0);  // placed in the world by the matrix
  gw_di_hit slot{};
  const qVec3 q{0.25f, 20, 0.25f};
  ASSERT_EQ(gModDIVerticalHit(box, &slot, &q), 1);
  EXPECT_NEAR(slot.point.y, 11, 1e-5f);
}

TEST_F(CollideTest, SeveralPointsTakeOnlyUpwardSurfaces) {
  // Wall, downward face and a floor at 3 that is tilted: y = 3 + 0.5 x.
  Model3D* m = gModModelNew();
  qVec3 wall[4] = {{-1, 0, 0}, {-1, 5, 0}, {1, 5, 0}, {1, 0, 0}};
  qVec3 down[4] = {{-1, 8, -1}, {1, 8, -1}, {1, 8, 1}, {-1, 8, 1}};
  qVec3 floor[4] = {{-1, 2.5f, -1}, {-1, 2.5f, 1}, {1, 3.5f, 1}, {1, 3.5f, -1}};
  for (qVec3* p : {wall, down, floor})
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, material_, 0, 0, nullptr, nullptr);
  const qVec3 pts[3] = {{0, 9, 0}, {0.8f, 9, 0.5f}, {5, 9, 5}};
  gw_di_result results[3]{};
  gw_node* node = reinterpret_cast<gw_node*>(&base_);
  gModDIVerticalHitPoints(node, m, pts, 0x7, 3, 100, results);
  ASSERT_EQ(results[0].count, 1);  // the floor only: the wall and the face below never count
  EXPECT_NEAR(results[0].hits[0].point.y, 3, 1e-5f);
  EXPECT_EQ(results[0].hits[0].node, node);
  ASSERT_EQ(results[1].count, 1);
  EXPECT_NEAR(results[1].hits[0].point.y, 3.4f, 1e-5f);
  EXPECT_GT(results[1].hits[0].normal.y, 0);
  EXPECT_EQ(results[2].count, 0);

  // Above the height limit a point's hit is not taken; a masked-out point gets nothing.
  gw_di_result again[3]{};
  gModDIVerticalHitPoints(node, m, pts, 0x3, 3, 3.2f, again);
  EXPECT_EQ(again[0].count, 1);
  EXPECT_EQ(again[1].count, 0);
  EXPECT_EQ(again[2].count, 0);
}

// Two floors, at 2 and (placed by the matrix) 5: the query ends at the first floor that covers
// every masked point, and goes on to the next while one of them lies outside.
TEST_F(CollideTest, SeveralPointsStopAtTheFirstSurfaceCoveringThemAll) {
  const qVec3 pts[3] = {{0, 9, 0}, {0.5f, 9, 0.5f}, {5, 9, 5}};
  struct {
    uint32_t mask;
    float lift;  // the matrix's height
    int counts[3];
    float y;  // the first hit's height
  } cases[] = {
      {0x3, 0, {1, 1, 0}, 2},                          // both points on the first floor: it ends there
      {0x7, 0, {2, 2, 0}, 2},                          // the third point on neither: both floors are taken
      {0x5, 0, {2, 0, 0}, 2}, {0x3, 1, {1, 1, 0}, 3},  // the model under a matrix
      {0x0, 0, {0, 0, 0}, 0},                          // no point: nothing taken
  };
  for (const auto& c : cases) {
    Model3D* m = gModModelNew();
    for (float y : {2.0f, 5.0f}) {
      qVec3 p[4] = {{-1, y, -1}, {-1, y, 1}, {1, y, 1}, {1, y, -1}};
      gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, material_, 0, 0, nullptr, nullptr);
    }
    qMat34 level;
    qMatPush(&level);
    qMatTranslate(0, c.lift, 0);
    gw_di_result results[3]{};
    gModDIVerticalHitPoints(nullptr, m, pts, c.mask, 3, 100, results);
    qMatPop();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(results[k].count, c.counts[k]) << "mask " << c.mask << " point " << k;
    if (results[0].count > 0) {
      EXPECT_NEAR(results[0].hits[0].point.y, c.y, 1e-5f) << "mask " << c.mask;
      EXPECT_NEAR(results[0].hits[0].normal.y, 1, 1e-6f);
    }
  }
}

TEST_F(CollideTest, ManySegmentsStopAtAPolygonAllOfThemCross) {
  Model3D* m = cube();
  const qVec3 segs[4] = {{0.5f, 5, 0}, {0.5f, 0, 0}, {-0.5f, 5, 0.5f}, {-0.5f, 0, 0.5f}};
  gw_di_result results[2]{};
  gw_node* node = reinterpret_cast<gw_node*>(&base_);
  gModDISegmentsHit(node, m, segs, 0x3, 2, results);
  ASSERT_EQ(results[0].count, 1);
  ASSERT_EQ(results[1].count, 1);
  EXPECT_NEAR(results[0].hits[0].point.y, 1, 1e-6f);
  EXPECT_NEAR(results[1].hits[0].normal.y, 1, 1e-6f);
  EXPECT_EQ(results[1].hits[0].material, material_);

  // A full result takes no more hits.
  gw_di_result full[2]{};
  full[0].count = GW_DI_MAX_HITS;
  gModDISegmentsHit(node, m, segs, 0x3, 2, full);
  EXPECT_EQ(full[0].count, GW_DI_MAX_HITS);
  EXPECT_EQ(full[1].count, 1);
}

TEST_F(CollideTest, StripsAreTestedTriangleByTriangle) {
  // Strip V0..V4 along x: triangles (V0, V1, V2), (V1, V3, V2), (V2, V3, V4), facing up.
  Model3D* m = gModModelNew();
  const qVec3 v[5] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {2, 0, 0}};
  for (const qVec3& p : v) gModModelAddVertex(m, &p);
  m->polygons = static_cast<ModelPolygon*>(std::calloc(1, sizeof(ModelPolygon)));
  m->polygonCount = 1;
  ModelPolygon& poly = m->polygons[0];
  poly.word = 5 | QPOLY_STRIP;
  poly.vertices = static_cast<int32_t*>(std::malloc(5 * sizeof(int32_t)));
  for (int i = 0; i < 5; ++i) poly.vertices[i] = i;
  poly.material = material_;
  struct {
    float x, z;
    int hit;
  } cases[] = {{0.2f, 0.5f, 1}, {0.8f, 0.6f, 1}, {1.2f, 0.2f, 1}, {1.8f, 0.8f, 0}, {-0.5f, 0.5f, 0}};
  for (const auto& c : cases) {
    gw_di_hit slot{};
    const qVec3 q{c.x, 3, c.z};
    EXPECT_EQ(gModDIVerticalHit(m, &slot, &q), c.hit) << c.x << " " << c.z;
    const qVec3 a{c.x, 3, c.z}, b{c.x, -3, c.z};
    EXPECT_EQ(gModDISegmentHit(m, &slot, &a, &b), c.hit) << c.x << " " << c.z;
  }
}

TEST_F(CollideTest, MorphedVerticesAreTested) {
  Model3D* m = floorAt(0);
  m->morph = static_cast<qVec3*>(std::calloc(m->vertexCount, sizeof(qVec3)));
  for (int i = 0; i < m->vertexCount; ++i) m->morph[i] = {0, 4, 0};
  m->morphCount = m->vertexCount;
  m->morphWeight = 0.5f;
  const qVec3 q{0, 10, 0};
  gw_di_hit slot{};
  ASSERT_EQ(gModDIVerticalHit(m, &slot, &q), 1);
  EXPECT_NEAR(slot.point.y, 0, 1e-6f);  // morph flag off: as stored
  m->flags |= QMODEL_MORPH;
  ASSERT_EQ(gModDIVerticalHit(m, &slot, &q), 1);
  EXPECT_NEAR(slot.point.y, 2, 1e-6f);
}

TEST_F(CollideTest, HitsOnOwnTexturesLeaveTheStampPosition) {
  Material t = makeTemplate(10);
  t.flags |= QMATL_TEXTURED | QMATL_OWNS_TEXTURE;
  Material* own = gModMatlNew(&t);
  const qVec2 uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  Model3D* m = quad({-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, 0, own, uv);
  const qVec3 a{0.5f, 3, -0.5f}, b{0.5f, -3, -0.5f};
  gw_di_hit slot{};
  ASSERT_EQ(gModDISegmentHit(m, &slot, &a, &b), 1);
  EXPECT_NEAR(gMod.writeTextures.stampU, 0.75f, 1e-5f);
  EXPECT_NEAR(gMod.writeTextures.stampV, 0.25f, 1e-5f);

  // The multi-segment form only while writing is on.
  const qVec3 segs[2] = {{-0.5f, 3, 0.5f}, {-0.5f, -3, 0.5f}};
  gw_di_result r[1]{};
  gModDISegmentsHit(nullptr, m, segs, 1, 1, r);
  EXPECT_NEAR(gMod.writeTextures.stampU, 0.75f, 1e-5f);
  gModWriteTextureSetEnabled(1);
  r[0].count = 0;
  gModDISegmentsHit(nullptr, m, segs, 1, 1, r);
  EXPECT_NEAR(gMod.writeTextures.stampU, 0.25f, 1e-5f);
  EXPECT_NEAR(gMod.writeTextures.stampV, 0.75f, 1e-5f);
}

// A ground patch of many polygons (the queries walk those near their box through a grid):
// every query returns the same hits, in the same order, with the same polygon cached, as a
// walk over every polygon; also after the patch's vertices are changed in place.
class PatchGridTest : public CollideTest {
 protected:
  void TearDown() override {
    modCollideGridEnable(true);
    CollideTest::TearDown();
  }

  int32_t* indices(std::initializer_list<int32_t> list) {
    auto* v = static_cast<int32_t*>(std::malloc(list.size() * sizeof(int32_t)));
    std::copy(list.begin(), list.end(), v);
    return v;
  }

  // 8 x 8 cells of 2 x 2 over uneven ground, facing up: quads, but row 3 as one strip; then a
  // two-sided wall across the patch, a polygon with an index beyond the vertices, one with a
  // vertex that is not a number, and a quad far off.
  Model3D* patch() {
    Model3D* m = gModModelNew();
    auto at = [](int i, int j) { return i * 9 + j; };
    for (int i = 0; i < 9; ++i)
      for (int j = 0; j < 9; ++j) {
        const qVec3 v{2.0f * i, 0.25f * static_cast<float>((i * 3 + j * 5) % 7), 2.0f * j};
        m->vertices = static_cast<qVec3*>(std::realloc(m->vertices, sizeof(qVec3) * (m->vertexCount + 1)));
        m->vertices[m->vertexCount++] = v;
      }
    const int wall = m->vertexCount;
    const qVec3 extra[] = {{7, -1, 3},    {7, 6, 3},     {9, 6, 13},    {9, -1, 13},  {std::nanf(""), 1, 5},
                           {100, 0, 100}, {100, 0, 102}, {102, 0, 102}, {102, 0, 100}};
    m->vertices = static_cast<qVec3*>(std::realloc(m->vertices, sizeof(qVec3) * (m->vertexCount + 9)));
    for (const qVec3& v : extra) m->vertices[m->vertexCount++] = v;
    std::vector<ModelPolygon> polys;
    auto add = [&](uint32_t word, int32_t* v) {
      ModelPolygon p{};
      p.word = word;
      p.vertices = v;
      p.material = material_;
      polys.push_back(p);
    };
    for (int j = 0; j < 8; ++j) {
      if (j == 3) {
        int32_t* v = static_cast<int32_t*>(std::malloc(18 * sizeof(int32_t)));
        for (int i = 0; i < 9; ++i) v[2 * i] = at(i, j), v[2 * i + 1] = at(i, j + 1);
        add(18 | QPOLY_STRIP, v);
        continue;
      }
      for (int i = 0; i < 8; ++i) add(4, indices({at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j)}));
    }
    add(4 | QPOLY_BACKFACE, indices({wall, wall + 1, wall + 2, wall + 3}));
    add(4, indices({at(2, 2), at(2, 3), 9999, at(3, 2)}));
    add(3, indices({at(4, 4), wall + 4, at(5, 4)}));
    add(4, indices({wall + 5, wall + 6, wall + 7, wall + 8}));
    m->polygons = static_cast<ModelPolygon*>(std::calloc(polys.size(), sizeof(ModelPolygon)));
    std::copy(polys.begin(), polys.end(), m->polygons);
    m->polygonCount = static_cast<int>(polys.size());
    return m;
  }

  // Every case's results and the polygon each left cached, as bytes.
  std::vector<uint8_t> runAll(Model3D* m, bool grid) {
    modCollideGridEnable(grid);
    std::vector<uint8_t> out;
    auto keep = [&](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      out.insert(out.end(), b, b + n);
    };
    struct Points {
      qVec3 p[4];
      uint32_t mask;
      float limit;
      int cached;
    } points[] = {
        {{{1, 9, 1}, {1.5f, 9, 1.2f}, {3, 9, 3}, {0, 0, 0}}, 0x7, 100, 0},        // one cell
        {{{1, 9, 1}, {15, 9, 15}, {8, 9, 8}, {9.9f, 9, 7.1f}}, 0xF, 100, 5},      // across the patch
        {{{4, 9, 6}, {5, 9, 7}, {0, 0, 0}, {0, 0, 0}}, 0x3, 1.0f, 40},            // the strip, under a limit
        {{{9, 9, 9}, {9.2f, 9, 9.4f}, {0, 0, 0}, {0, 0, 0}}, 0x3, 100, 63},       // near the NaN vertex
        {{{5, 9, 5}, {-3, 9, 2}, {40, 9, 40}, {0, 0, 0}}, 0x6, 100, 0},           // off the patch
        {{{101, 9, 101}, {6, 9, 6}, {0, 0, 0}, {0, 0, 0}}, 0x3, 100, 66},         // the far quad
        {{{1, 9, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0x0, 100, 0},              // nothing masked
        {{{std::nanf(""), 9, 1}, {3, 9, 3}, {0, 0, 0}, {0, 0, 0}}, 0x3, 100, 0},  // a point not a number
        {{{4, 9, 4}, {4.5f, 9, 4.5f}, {2, 9, 4}, {0, 0, 0}}, 0x7, 100, 2},        // by the bad index
    };
    for (const auto& c : points) {
      m->hitCache = c.cached;
      gw_di_result r[4]{};
      gModDIVerticalHitPoints(nullptr, m, c.p, c.mask, 4, c.limit, r);
      keep(r, sizeof r);
      keep(&m->hitCache, sizeof m->hitCache);
    }
    struct Segments {
      qVec3 s[6];
      uint32_t mask;
      int cached;
    } segments[] = {
        {{{1, 9, 1}, {1, -9, 1}, {3, 9, 5}, {3, -9, 5}, {0, 0, 0}, {0, 0, 0}}, 0x3, 0},
        {{{0, 3, 8}, {16, 3, 8}, {8, 9, 0}, {8, -9, 16}, {5, 9, 7}, {5, -9, 7}}, 0x7, 30},  // through the wall
        {{{16, 2, 8}, {0, 2, 8}, {1, 9, 1}, {1, -9, 1}, {0, 0, 0}, {0, 0, 0}}, 0x1, 64},    // the wall's back
        {{{9, 9, 9}, {9, -9, 9}, {101, 5, 101}, {101, -5, 101}, {0, 0, 0}, {0, 0, 0}}, 0x3, 0},
        {{{-5, 9, -5}, {-5, -9, -5}, {50, 9, 50}, {50, -9, 50}, {0, 0, 0}, {0, 0, 0}}, 0x3, 0},  // off it
        {{{1, 9, 1}, {1, -9, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0x0, 7},
    };
    for (const auto& c : segments) {
      m->hitCache = c.cached;
      gw_di_result r[3]{};
      gModDISegmentsHit(nullptr, m, c.s, c.mask, 3, r);
      keep(r, sizeof r);
      keep(&m->hitCache, sizeof m->hitCache);
      // Each segment alone.
      for (int k = 0; k < 3; ++k) {
        if (!(c.mask & (1u << k))) continue;
        m->hitCache = c.cached;
        gw_di_hit slot{};
        const int hit = gModDISegmentHit(m, &slot, &c.s[2 * k], &c.s[2 * k + 1]);
        keep(&hit, sizeof hit);
        keep(&slot, sizeof slot);
        keep(&m->hitCache, sizeof m->hitCache);
      }
    }
    return out;
  }
};

TEST_F(PatchGridTest, QueriesFindWhatAWalkOverEveryPolygonFinds) {
  Model3D* m = patch();
  const std::vector<uint8_t> walked = runAll(m, false);
  EXPECT_EQ(runAll(m, true), walked);
  // Hits were found at all (the comparison is not between empty results).
  m->hitCache = 0;
  gw_di_result r[1]{};
  const qVec3 p{15, 9, 15};
  gModDIVerticalHitPoints(nullptr, m, &p, 1, 1, 100, r);
  EXPECT_EQ(r[0].count, 1);

  // Changed in place: a hill raised and the far quad moved over the middle of the patch
  // (nothing told), a polygon's indices pointed at the far quad with its stamp renewed (as the
  // engine's writers do), the strip split into triangles, a polygon added. The grid made before
  // must not be used.
  struct Change {
    const char* what;
    void (*apply)(Model3D*);
  } changes[] = {
      {"hill", [](Model3D* m) { m->vertices[40].y += 5; }},
      {"far quad moved",
       [](Model3D* m) {
         const qVec3 over[4] = {{7, 3, 7}, {7, 3, 9}, {9, 3, 9}, {9, 3, 7}};
         for (int k = 0; k < 4; ++k) m->vertices[81 + 5 + k] = over[k];
       }},
      {"indices changed",
       [](Model3D* m) {
         for (int k = 0; k < 4; ++k) m->polygons[1].vertices[k] = 81 + 5 + k;
         modShapeChanged(m);
       }},
      {"strips split", [](Model3D* m) { gModSplitStrips(m); }},
      {"polygon added",
       [](Model3D* m) {
         qVec3 p[4] = {{3, 4, 3}, {3, 4, 5}, {5, 4, 5}, {5, 4, 3}};
         gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, m->polygons[0].material, 0, 0, nullptr,
                             nullptr);
       }},
  };
  for (const auto& c : changes) {
    runAll(m, true);  // a grid of the model as it was
    c.apply(m);
    const std::vector<uint8_t> after = runAll(m, false);
    EXPECT_EQ(runAll(m, true), after) << c.what;
  }
}

// The patch placed by a matrix (its vertices moved for the test) and morphed: walked whole,
// as before.
TEST_F(PatchGridTest, MovedAndMorphedPatchesGiveTheSameHits) {
  Model3D* m = patch();
  qMatTranslate(0.5f, 1, -0.5f);
  const std::vector<uint8_t> walked = runAll(m, false);
  EXPECT_EQ(runAll(m, true), walked);
  qMatIdentity();
  m->morph = static_cast<qVec3*>(std::calloc(m->vertexCount, sizeof(qVec3)));
  for (int i = 0; i < m->vertexCount; ++i) m->morph[i] = {0.0f, static_cast<float>(i % 3), 1.0f};
  m->morphCount = m->vertexCount;
  m->morphWeight = 0.5f;
  m->flags |= QMODEL_MORPH;
  const std::vector<uint8_t> morphed = runAll(m, false);
  EXPECT_EQ(runAll(m, true), morphed);
}

TEST_F(CollideTest, PointInPreparedPolygon) {
  EXPECT_EQ(gModDIPointInPolygon(&base_.T, 5), 1);  // nothing prepared: inside
  // The square 0..1 wound clockwise with x right and z up.
  const qVec3 square[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
  ASSERT_EQ(gModDIPointInPolygonInit(square, 4), 1);
  struct {
    qVec3 p;
    float tolerance;
    int inside;
  } cases[] = {{{0.5f, 0, 0.5f}, 0, 1},    {{1.5f, 0, 0.5f}, 0, 0},    {{1.5f, 0, 0.5f}, -1, 1},
               {{0.5f, 0, 0.5f}, 0.4f, 1}, {{0.5f, 0, 0.5f}, 0.6f, 0}, {{1, 0, 0.5f}, 0, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(gModDIPointInPolygon(&c.p, c.tolerance), c.inside) << c.p.x << " " << c.tolerance;
  // More than 64 points are refused and the square stays.
  qVec3 many[65] = {};
  EXPECT_EQ(gModDIPointInPolygonInit(many, 65), 0);
  const qVec3 outside{1.5f, 0, 0.5f};
  EXPECT_EQ(gModDIPointInPolygon(&outside, 0), 0);
}

}  // namespace
