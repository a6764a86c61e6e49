// Patch clipping: holes cut out of ground models, obstacles, snapping, failed runs, apply, the
// feature's node and polygons, materials and the point window.
#include <cstdlib>

#include "geoFixture.h"
#include "qClass.h"
#include "qDEClient.h"
#include "qImage.h"
#include "qMath.h"
#include "qModel.h"
#include "qRandom.h"
#include "qUtil.h"
#include "qVideo.h"

namespace {

class PatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    qVidHardwareMode = 0;
    qVidFrameNumber = 0;
    qMatStackReset();
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
    qDecSetWorld(nullptr);
    qgeo_set_point_window(0, 0, 0, 1000);
    Material t{};
    MatlNew(&t);
    t.texture = &texture_;
    t.flags |= QMATL_TEXTURED;
    textured_ = gModMatlGet(&t);
  }
  void TearDown() override {
    qDecSetWorld(nullptr);
    gClsTerminate();
    gModShutdown();
  }

  // Height of the sloped ground.
  static float height(float x, float z) { return 1 + 0.1f * x + 0.2f * z; }

  // A ground node holding one textured quad [x0, x1] x [z0, z1] on the sloped plane, texture
  // coordinates x / 10 and z / 10, colours by position.
  gw_node* groundQuad(float x0, float z0, float x1, float z1, uint32_t flags = GW_NODE_CAN_MODIFY) {
    Model3D* m = gModModelNew();
    qVec3 p[4] = {
        {x0, height(x0, z0), z0}, {x0, height(x0, z1), z1}, {x1, height(x1, z1), z1}, {x1, height(x1, z0), z0}};
    qVec2 uv[4];
    qVec3 col[4];
    for (int i = 0; i < 4; ++i) {
      uv[i] = qVec2{p[i].x / 10, p[i].z / 10};
      col[i] = qVec3{p[i].x * 10, p[i].z * 10, 100};
    }
    const gw_zone_set zone{1, {7, 255, 255}};
    EXPECT_EQ(gModModelAddPolygon(m, 4, p, nullptr, uv, 0, nullptr, nullptr, textured_, 2, 0, &zone, col), 0);
    gw_node* n = gwObject3DNew();
    n->flags |= flags;
    gwNodeSetModel(n, m);
    nodes_.push_back(n);
    return n;
  }
  gw_partition_cell* cell() {
    cell_.node_count = static_cast<int16_t>(nodes_.size());
    cell_.nodes = nodes_.data();
    return &cell_;
  }
  static std::vector<qVec3> square(float x0, float z0, float x1, float z1) {
    return {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
  }
  // Area in x-z of a model's polygons.
  static double modelArea(const Model3D* m) {
    double a = 0;
    for (int k = 0; k < m->polygonCount; ++k) {
      const ModelPolygon& p = m->polygons[k];
      const int n = static_cast<int>(p.word & QPOLY_COUNT_MASK);
      double s = 0;
      for (int i = 0; i < n; ++i) {
        const qVec3& u = m->vertices[p.vertices[i]];
        const qVec3& v = m->vertices[p.vertices[(i + 1) % n]];
        s += static_cast<double>(u.x) * v.z - static_cast<double>(v.x) * u.z;
      }
      a += std::fabs(s) / 2;
    }
    return a;
  }

  TextureEntry texture_{};
  Material* textured_ = nullptr;
  std::vector<gw_node*> nodes_;
  gw_partition_cell cell_{};
};

TEST_F(PatchTest, SquareHoleLeavesTheQuadMinusTheHoleOnItsPlane) {
  gw_node* g = groundQuad(0, 0, 10, 10);
  qgeo_patch* patch = qgeo_patch_new();
  const std::vector<qVec3> hole = square(4, 4, 6, 6);
  ASSERT_EQ(ClipPatch(4, hole.data(), cell(), patch), 1);
  ASSERT_EQ(patch->entryCount, 1);
  ASSERT_EQ(patch->entries[0].pairCount, 1);
  EXPECT_EQ(patch->entries[0].pairs[0].node, g);
  const Model3D* m = patch->entries[0].pairs[0].model;
  ASSERT_NE(m, nullptr);
  EXPECT_GE(m->polygonCount, 8);  // n + m triangles round the hole
  EXPECT_NEAR(modelArea(m), 100 - 4, 1e-3);
  for (int i = 0; i < m->vertexCount; ++i)
    EXPECT_NEAR(m->vertices[i].y, height(m->vertices[i].x, m->vertices[i].z), 1e-3);
  for (int k = 0; k < m->polygonCount; ++k) {
    const ModelPolygon& p = m->polygons[k];
    EXPECT_EQ(p.material, textured_);
    EXPECT_EQ(p.priority, 2);
    EXPECT_EQ(p.zone.ids[0], 7);
    ASSERT_NE(p.texCoords, nullptr);
    ASSERT_NE(p.colors, nullptr);
    for (int i = 0; i < static_cast<int>(p.word & QPOLY_COUNT_MASK); ++i) {
      const qVec3& v = m->vertices[p.vertices[i]];
      EXPECT_NEAR(p.texCoords[i].x, v.x / 10, 1.0 / 256);  // stored in 1/256ths
      EXPECT_NEAR(p.texCoords[i].y, v.z / 10, 1.0 / 256);
      EXPECT_NEAR(p.colors[i].x, v.x * 10, 1e-2);
    }
  }
  // The adjusted outline is the hole's corners on the ground's plane.
  EXPECT_EQ(patch->pointCount, 4);
  // The point window recorded the rim with its colours.
  qVec3 colour{};
  ASSERT_EQ(qgeo_find_window_point(&hole[0], &colour), 1);
  EXPECT_NEAR(colour.x, 40, 1e-2);
  // Nothing changes before apply; apply swaps the model in and counts the feature.
  EXPECT_NE(g->graphics_data, m);
  const int used = gModModelCount();
  EXPECT_EQ(qgeo_patch_apply(patch), 0);
  EXPECT_EQ(g->graphics_data, m);
  EXPECT_EQ(gModModelCount(), used - 1);  // the old model freed
  EXPECT_EQ(cell_.features, 1);
  EXPECT_EQ(patch->entries[0].pairCount, 0);
  EXPECT_EQ(patch->entries[0].pairs, nullptr);
  std::free(patch->points);
  qgeo_patch_free(patch);
}

TEST_F(PatchTest, CraterAcrossFourQuadsKeepsTheGroundClosed) {
  groundQuad(0, 0, 10, 10);
  groundQuad(10, 0, 20, 10);
  groundQuad(0, 10, 10, 20);
  groundQuad(10, 10, 20, 20);
  std::vector<qVec3> crater;
  for (int i = 0; i < 16; ++i) {
    const float a = 6.2831853f * i / 16;
    crater.push_back({10 + 4 * std::cos(a) + 0.3f, 0, 10 + 4 * std::sin(a) + 0.2f});
  }
  qgeo_patch* patch = qgeo_patch_new();
  ASSERT_EQ(ClipPatch(16, crater.data(), cell(), patch), 4);
  double area = 0;
  for (int i = 0; i < 4; ++i) area += modelArea(patch->entries[0].pairs[i].model);
  // The outline grew by the points where it crossed the quads' edges.
  EXPECT_GT(patch->pointCount, 16);
  Poly outline;
  for (int i = 0; i < patch->pointCount; ++i)
    outline.insert(outline.end(), {patch->points[i].x, -patch->points[i].z, 0});
  EXPECT_NEAR(area, 400 - std::fabs(polyArea(outline)), 1e-2);
  qgeo_patch_apply(patch);
  std::free(patch->points);
  qgeo_patch_free(patch);
}

TEST_F(PatchTest, ObstaclesUntouchedGroundAndBadOutlines) {
  groundQuad(0, 0, 10, 10);
  gw_node* wall = groundQuad(5, 5, 7, 7, GW_NODE_CLIP_TO);
  (void)wall;
  qgeo_patch* patch = qgeo_patch_new();
  const int used = gModModelCount();
  // Touching the obstacle: 0 and no entry.
  const std::vector<qVec3> onWall = square(6, 6, 8, 8);
  EXPECT_EQ(ClipPatch(4, onWall.data(), cell(), patch), 0);
  EXPECT_EQ(patch->entryCount, 0);
  // Away from everything: no pair, 0.
  const std::vector<qVec3> far = square(50, 50, 52, 52);
  EXPECT_EQ(ClipPatch(4, far.data(), cell(), patch), 0);
  EXPECT_EQ(patch->entryCount, 0);
  // Bad outlines are refused; null ones give -1.
  const float nan = std::nanf("");
  const std::vector<std::vector<qVec3>> bad = {
      {{1, 0, 1}, {2, 0, 2}},
      {{1, 0, 1}, {3, 0, 1}, {nan, 0, 3}},
      {{1, 0, 1}, {3, 0, 1}, {INFINITY, 0, 3}},
      {{1, 0, 1}, {3e30f, 0, 1}, {2, 0, 3}},
      {{1, 0, 1}, {3, 0, 3}, {3, 0, 1}, {1, 0, 3}},  // crossing itself
      {{1, 0, 1}, {1, 0, 1}, {1, 0, 1}},             // one point
  };
  for (const auto& o : bad) EXPECT_EQ(ClipPatch(static_cast<int>(o.size()), o.data(), cell(), patch), 0);
  EXPECT_EQ(ClipPatch(4, nullptr, cell(), patch), -1);
  EXPECT_EQ(ClipPatch(4, far.data(), nullptr, patch), -1);
  EXPECT_EQ(patch->entryCount, 0);
  EXPECT_EQ(gModModelCount(), used);
  qgeo_patch_free(patch);
}

TEST_F(PatchTest, FailedRunsFreeTheModelsTheyMade) {
  groundQuad(0, 0, 10, 10);
  // A second ground node whose polygon crosses itself: its clip fails after the first node's
  // model was made.
  Model3D* m = gModModelNew();
  qVec3 bow[4] = {{0, 1, 0}, {10, 1, 10}, {10, 1, 0}, {0, 1, 10}};
  gModModelAddPolygon(m, 4, bow, nullptr, nullptr, 0, nullptr, nullptr, textured_, 0, 0, nullptr, nullptr);
  ASSERT_GT(m->polygonCount, 0);
  gw_node* n = gwObject3DNew();
  n->flags |= GW_NODE_CAN_MODIFY;
  gwNodeSetModel(n, m);
  nodes_.push_back(n);
  qgeo_patch* patch = qgeo_patch_new();
  const std::vector<qVec3> hole = square(4, 3, 6, 4);
  const int used = gModModelCount();
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ClipPatch(4, hole.data(), cell(), patch), 0);
  EXPECT_EQ(gModModelCount(), used);
  EXPECT_EQ(patch->entryCount, 0);
  qgeo_patch_free(patch);
}

TEST_F(PatchTest, OutlinePointNearAVertexSnapsOntoIt) {
  groundQuad(0, 0, 10, 10);
  groundQuad(10, 0, 20, 10);
  // A square round the shared corner (10, 10)'s neighbour (10, 5): one point 0.05 off it.
  const std::vector<qVec3> outline = {{8, 0, 3}, {12, 0, 3}, {12, 0, 7}, {10.05f, 0, 5.02f}, {8, 0, 7}};
  qgeo_patch* patch = qgeo_patch_new();
  // (10.05, 5.02) is not a vertex: 0.05 from the edge x = 10, it moves onto the edge.
  ASSERT_EQ(ClipPatch(5, outline.data(), cell(), patch), 2);
  bool onEdge = false;
  for (int i = 0; i < patch->pointCount; ++i)
    if (patch->points[i].x == 10.0f && std::fabs(patch->points[i].z - 5.02f) < 1e-4f) onEdge = true;
  EXPECT_TRUE(onEdge);
  qgeo_patch_apply(patch);
  std::free(patch->points);
  qgeo_patch_free(patch);
  // A point 0.05 from the corner (10, 0) in both directions becomes the corner.
  const std::vector<qVec3> corner = {{8, 0, -2}, {12, 0, -2}, {12, 0, 2}, {10.05f, 0, 0.05f}, {8, 0, 2}};
  patch = qgeo_patch_new();
  ASSERT_GT(ClipPatch(5, corner.data(), cell(), patch), 0);
  bool atCorner = false;
  for (int i = 0; i < patch->pointCount; ++i)
    if (patch->points[i].x == 10.0f && patch->points[i].z == 0.0f) atCorner = true;
  EXPECT_TRUE(atCorner);
  qgeo_patch_apply(patch);
  std::free(patch->points);
  qgeo_patch_free(patch);
}

// Two outline points 0.05 beyond the quad's edge z = 10 snap onto it: the outline then runs
// along the edge. The cut still succeeds (without snapping when the overlap is refused) and
// leaves exactly the quad minus the outline.
TEST_F(PatchTest, OutlineAlongAGroundEdgeStillCuts) {
  groundQuad(0, 0, 10, 10);
  groundQuad(0, 10, 10, 20);
  const std::vector<qVec3> outline = {{3, 0, 5}, {7, 0, 5}, {7, 0, 10.05f}, {3, 0, 10.05f}};
  qgeo_patch* patch = qgeo_patch_new();
  const int cut = ClipPatch(4, outline.data(), cell(), patch);
  ASSERT_GE(cut, 1);
  double area = 0;
  for (int i = 0; i < patch->entries[0].pairCount; ++i) area += modelArea(patch->entries[0].pairs[i].model);
  Poly o;
  for (int i = 0; i < patch->pointCount; ++i) o.insert(o.end(), {patch->points[i].x, -patch->points[i].z, 0});
  const double untouched = cut == 1 ? 100 : 0;  // a quad the outline misses keeps its model
  EXPECT_NEAR(area + untouched, 200 - std::fabs(polyArea(o)), 1e-3);
  qgeo_patch_apply(patch);
  std::free(patch->points);
  qgeo_patch_free(patch);
}

// A sweep of crater outlines laid where the clipper meets overlapping edges: centres on the
// ground's corners and edges or a hair beside them, regular outlines of few and many points
// turned so that their edges run along the ground's, squares whose sides sit 0.05 beside a
// ground edge (snapped onto it). Every cut succeeds and leaves the ground closed: the pieces
// and the quads the outline misses add up to the ground less the outline.
TEST_F(PatchTest, CratersWhereEdgesOverlapAllCutAndKeepTheGroundClosed) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) groundQuad(10.0f * i, 10.0f * j, 10.0f * (i + 1), 10.0f * (j + 1));
  const float centres[] = {10, 10.05f, 12.5f, 15, 20, 19.95f};
  const int counts[] = {4, 6, 8, 16};
  const float radii[] = {0.5f, 2.5f, 5, 7.5f};
  const float turns[] = {0, 0.7853982f, 0.3926991f};
  std::vector<std::vector<qVec3>> outlines;
  for (float cx : centres)
    for (float cz : centres)
      for (int n : counts)
        for (float r : radii)
          for (float t : turns) {
            std::vector<qVec3> o;
            for (int k = 0; k < n; ++k) {
              const float a = t + 6.2831853f * k / n;
              o.push_back({cx + r * std::cos(a), 0, cz + r * std::sin(a)});
            }
            outlines.push_back(o);
          }
  for (float off : {0.05f, -0.05f})
    for (float x0 : {10.0f, 12.0f}) outlines.push_back(square(x0 + off, 5 + off, 20 + off, 10 + off));
  int refused = 0;
  for (const std::vector<qVec3>& o : outlines) {
    qgeo_patch* patch = qgeo_patch_new();
    const int cut = ClipPatch(static_cast<int>(o.size()), o.data(), cell(), patch);
    if (cut <= 0) {
      ++refused;
      ADD_FAILURE() << "refused: " << o.size() << " points, first (" << o[0].x << ", " << o[0].z << ")";
    } else {
      double area = 100.0 * (9 - patch->entries[0].pairCount);
      for (int i = 0; i < patch->entries[0].pairCount; ++i) area += modelArea(patch->entries[0].pairs[i].model);
      Poly adjusted;
      for (int i = 0; i < patch->pointCount; ++i)
        adjusted.insert(adjusted.end(), {patch->points[i].x, -patch->points[i].z, 0});
      EXPECT_NEAR(area, 900 - std::fabs(polyArea(adjusted)), 2e-2)
          << o.size() << " points at (" << o[0].x << ", " << o[0].z << ")";
      for (int i = 0; i < patch->entries[0].pairCount; ++i) gModModelFree(patch->entries[0].pairs[i].model);
      std::free(patch->entries[0].pairs);
    }
    std::free(patch->points);
    qgeo_patch_free(patch);
  }
  EXPECT_EQ(refused, 0) << "of " << outlines.size();
  // A sliver left along an edge the outline shares with the ground has no area: it is not
  // handed to the model, which would refuse it with a report.
  EXPECT_EQ(qErrCount("Discarding Polygon"), 0);
  int retried = 0;
  for (const qErrRecord& r : qErrRecords()) retried += r.message.find("clip refused") != std::string::npos;
  std::printf("%zu outlines, %d clips refused and cut again\n", outlines.size(), retried);
}

TEST_F(PatchTest, FeatureNodeAndPolygons) {
  gw_node* a = groundQuad(0, 0, 10, 10);
  gw_node* b = groundQuad(10, 0, 20, 10);
  gwNodeSetZoneID(b, 9);
  qgeo_pair pairs[2] = {{a, nullptr}, {b, nullptr}};
  qgeo_patch_entry entry{2, pairs, cell()};
  gw_node* parent = gwObject3DNew();
  gw_node* node = nullptr;
  EXPECT_EQ(qgeo_patch_make_node(nullptr, parent, &node), nullptr);
  Model3D* model = qgeo_patch_make_node(&entry, parent, &node);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->graphics_data, model);
  EXPECT_EQ(node->zone_id, 9);
  EXPECT_TRUE(node->flags & GW_NODE_TERRAIN_PATCH);
  EXPECT_FALSE(node->flags & 0x8000u);
  EXPECT_TRUE(node->flags & GW_NODE_CLIP_TO);
  ASSERT_EQ(parent->child_count, 1);
  EXPECT_EQ(parent->children[0], node);

  qVec3 tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  EXPECT_EQ(qgeo_generate_polygon(model, 2, tri, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_GT(qErrCount("Attempting to generate polygon with (2) vertices"), 0);
  EXPECT_EQ(qgeo_generate_polygon(model, 3, tri, nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(model->polygonCount, 1);
  EXPECT_FALSE(model->polygons[0].material->flags & QMATL_TEXTURED);
  EXPECT_EQ(model->polygons[0].zone.count, 0);
  EXPECT_EQ(model->polygons[0].priority, 0);
  const qVec2 uv[3] = {{0, 0}, {1, 0}, {0, 1}};
  EXPECT_EQ(qgeo_generate_polygon(model, 3, tri, nullptr, uv, nullptr, nullptr), -1);
  EXPECT_EQ(qgeo_generate_polygon(model, 3, tri, textured_, uv, nullptr, nullptr), 0);
}

TEST_F(PatchTest, Materials) {
  Material* m = qgeo_rgb_material(200, 100, 50);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->color[0], 200);
  EXPECT_EQ(m->pixel, static_cast<uint16_t>(qVidColorToPixel(m->color)));
  EXPECT_NE(m->pixel, (200 % 32) << 11 | (100 % 64) << 5 | (50 % 32));
  EXPECT_EQ(qgeo_rgb_material(200, 100, 50), m);  // interned
  qSRand(1);                                      // 41, 18467, 6334: green, red, blue
  Material* r = qgeo_random_material();
  EXPECT_FLOAT_EQ(r->color[1], 41 * 255.0f / 32767.0f);
  EXPECT_FLOAT_EQ(r->color[0], 18467 * 255.0f / 32767.0f);
  EXPECT_FLOAT_EQ(r->color[2], 6334 * 255.0f / 32767.0f);
}

TEST_F(PatchTest, PointWindow) {
  qVec3 out{};
  qgeo_set_point_window(100, 5, 100, 10);  // half size 14
  const qVec3 p{101, 0, 99};
  EXPECT_EQ(qgeo_find_window_point(&p, &out), 0);
  const qVec3 red{255, 0, 0}, green{0, 255, 0};
  const qVec3 outside{120, 0, 100};
  qgeo_add_window_point(&outside, &red);
  EXPECT_EQ(qgeo_window_point_count(), 0);
  qgeo_add_window_point(&p, &red);
  const qVec3 sameXZ{101, 7, 99};
  qgeo_add_window_point(&sameXZ, &green);  // same x and z: ignored
  EXPECT_EQ(qgeo_window_point_count(), 1);
  for (int i = 0; i < 100; ++i) {
    const qVec3 q{90 + i * 0.2f, 0, 95};
    qgeo_add_window_point(&q, &green);
  }
  EXPECT_EQ(qgeo_window_point_count(), 63);
  const qVec3 nearGreen{95.1f, 0, 95.3f};
  ASSERT_EQ(qgeo_find_window_point(&nearGreen, &out), 1);
  EXPECT_EQ(out.y, 255);
  const qVec3 nowhere{112, 0, 112};
  ASSERT_EQ(qgeo_find_window_point(&nowhere, &out), 1);
  EXPECT_EQ(out.x, 255);  // the first record's
}

}  // namespace
