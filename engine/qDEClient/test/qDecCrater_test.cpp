// Craters and quicksand on the 2 x 2 cell fixture: placing inside the cell, refusals that
// leave nothing behind, the bowl's shape, texture coordinates and colours, the configured
// materials, the crater hook, and removal.
#include <cmath>
#include <utility>
#include <vector>

#include "decFixture.h"

namespace {

// Polygons of a model and the vertex nearest a point (by x and z).
int nearestVertex(const Model3D* m, float x, float z) {
  int best = -1;
  float bestD = 1e30f;
  for (int i = 0; i < m->vertexCount; ++i) {
    const float d = std::hypot(m->vertices[i].x - x, m->vertices[i].z - z);
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

TEST_F(DecTest, CraterIsMovedInsideItsCellWithOneToSpare) {
  ASSERT_EQ(start(), 0);
  struct Case {
    float x, z, radius;
    float wantX, wantZ;
  } cases[] = {
      {95, -50, 10, 89, -50},      // past the cell's right edge
      {103, -50, 10, 111, -50},    // the left edge of cell (1, 0)
      {50, -3, 10, 50, -11},       // past the top (largest z)
      {150, -196, 10, 150, -189},  // past the bottom of cell (1, 1)
      {50, -50, 10, 50, -50},      // well inside: not moved
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.z);
    qDecRemoveAllFeatures();
    const QDecCraterRequest r = crater(c.x, c.z, c.radius);
    ASSERT_EQ(qDecMakeCrater(&r, 0), 0);
    const QDecWork* w = lastWork();
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->centre.x, c.wantX);
    EXPECT_FLOAT_EQ(w->centre.z, c.wantZ);
    // The request itself is kept as it was asked for.
    EXPECT_FLOAT_EQ(w->request.crater.position[0], c.x);
  }
}

TEST_F(DecTest, RefusedRequestsLeaveNothing) {
  ASSERT_EQ(start(), 0);
  gwWorldSetPartitionMaxDECFeatureCount(world, 2);
  const QDecCraterRequest first = crater(30, -30);
  ASSERT_EQ(qDecMakeCrater(&first, 0), 0);
  const QDecCraterRequest second = crater(70, -70);
  ASSERT_EQ(qDecMakeCrater(&second, 0), 0);  // the cell is full now
  struct Case {
    const char* name;
    QDecCraterRequest request;
    const char* message;
  } cases[] = {
      {"full cell", crater(30, -75, 5), "Build Failed"},
      {"within 5 of another", crater(160, -50, 10), nullptr},
      {"outside the world", crater(250, -50), "outside the world"},
      {"two rim points", crater(150, -150, 10, 4, 2), "rim points"},
      {"49 rim points", crater(150, -150, 10, 4, 49), "rim points"},
      {"radius not finite", crater(150, -150, NAN), "radius"},
      {"radius beyond a cell", crater(150, -150, 49.5f), "does not fit"},
      {"depth not finite", crater(150, -150, 10, INFINITY), "radius"},
      {"negative depth", crater(150, -150, 10, -1), "radius"},
      {"depth too large", crater(150, -150, 10, 1001), "radius"},
  };
  // The neighbour that the "within 5" case meets: a crater in cell (1, 0) whose box ends at 145.
  const QDecCraterRequest neighbour = crater(135, -50, 10);
  ASSERT_EQ(qDecMakeCrater(&neighbour, 0), 0);
  cases[1].request = crater(159, -50, 10);  // its box starts at 149.x: closer than 5
  cases[1].message = "Build Failed";
  const int features = qDecFeatureCount();
  const size_t nodes = featureNodes().size();
  const int polygons = ground[1][1]->graphics_data->polygonCount;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qErrClearRecords();
    EXPECT_EQ(qDecMakeCrater(&c.request, 1), -1);
    EXPECT_GE(qErrCount(c.message), 1);
    EXPECT_EQ(qDecFeatureCount(), features);
    EXPECT_EQ(featureNodes().size(), nodes);
    EXPECT_EQ(ground[1][1]->graphics_data->polygonCount, polygons);
  }
  // 5 apart exactly is allowed.
  const float edge = lastWork()->box[2];
  const QDecCraterRequest apart = crater(edge + 5 + 10 + 0.01f, -50, 10);
  EXPECT_EQ(qDecMakeCrater(&apart, 0), 0);
}

TEST_F(DecTest, BowlShapeTextureAndColours) {
  ASSERT_EQ(start("CRATER (DEFAULT_TEXTURE \"dirt\" TEXTURE_ANIM (\"grass\" (\"scorched\")))\n"), 0);
  Material* dirt = gModMatlFindByTextureName("dirt");
  Material* scorched = gModMatlFindByTextureName("scorched");
  ASSERT_NE(dirt, nullptr);
  ASSERT_NE(scorched, nullptr);
  EXPECT_TRUE(dirt->flags & QMATL_PERMANENT);
  struct Case {
    uint32_t key;
    Material* want;
  } cases[] = {{0, dirt}, {qDecMaterialKey(grass), scorched}, {12345, dirt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    qDecRemoveAllFeatures();
    QDecCraterRequest r = crater(40, -60, 12, 3, 8);
    r.groundKey = c.key;
    ASSERT_EQ(qDecMakeCrater(&r, 0), 0);
    const QDecWork* w = lastWork();
    ASSERT_NE(w, nullptr);
    const Model3D* m = featureNodes().back()->graphics_data;
    ASSERT_NE(m, nullptr);
    const int n = static_cast<int>(w->rim.size());
    EXPECT_GE(n, 8);
    EXPECT_EQ(m->polygonCount, 2 * n);
    for (int k = 0; k < m->polygonCount; ++k) EXPECT_EQ(m->polygons[k].material, c.want);
    // Centre 2 depths down with texture coordinates (0.5, 0.5); a middle point 1.5 down
    // halfway to the rim.
    const int centre = nearestVertex(m, 40, -60);
    EXPECT_FLOAT_EQ(m->vertices[centre].y, -6);
    const qVec3 rim0 = w->rim[0];
    const int middle = nearestVertex(m, (rim0.x + 40) / 2, (rim0.z - 60) / 2);
    EXPECT_NEAR(m->vertices[middle].y, -4.5f, 1e-4);
    for (int k = 0; k < m->polygonCount; ++k) {
      const ModelPolygon& p = m->polygons[k];
      ASSERT_NE(p.texCoords, nullptr);
      ASSERT_NE(p.colors, nullptr);
      for (int i = 0; i < static_cast<int>(p.word & QPOLY_COUNT_MASK); ++i) {
        const qVec3& v = m->vertices[p.vertices[i]];
        EXPECT_NEAR(p.texCoords[i].x, (v.x - 40 + 12) / 24, 1.0 / 128);
        EXPECT_NEAR(p.texCoords[i].y, (v.z + 60 + 12) / 24, 1.0 / 128);
        if (std::fabs(v.y) < 1e-4f) {  // a rim vertex: the ground's colour there
          EXPECT_NEAR(p.colors[i].x, v.x, 0.5);
          EXPECT_NEAR(p.colors[i].z, -v.z, 0.5);
        }
      }
    }
  }
}

TEST_F(DecTest, NewCratersStartTheirAnimationWhenAsked) {
  ASSERT_EQ(load("ANIMATIONS ((\"dust\" root \"world\" sequence (\"m\" events ((NOTIFY code 1)))))"), 0);
  ASSERT_EQ(start("CRATER (DEFAULT_ANIM \"dust\")\n"), 0);
  QEffAnimation* dust = qEffAnimFind("dust");
  ASSERT_NE(dust, nullptr);
  const int idle = dust->state;
  const QDecCraterRequest quiet = crater(50, -50), loud = crater(150, -150);
  ASSERT_EQ(qDecMakeCrater(&quiet, 0), 0);  // a crater rebuilt from a save starts nothing
  EXPECT_EQ(dust->state, idle);
  ASSERT_EQ(qDecMakeCrater(&loud, 1), 0);
  EXPECT_NE(dust->state, idle);
}

TEST_F(DecTest, WithoutAConfiguredTextureTheBowlIsPlain) {
  ASSERT_EQ(start(), 0);  // no texture configured: the bowl is plain
  QDecCraterRequest r = crater(40, -60);
  ASSERT_EQ(qDecMakeCrater(&r, 0), 0);
  const Model3D* m = featureNodes().back()->graphics_data;
  for (int k = 0; k < m->polygonCount; ++k) {
    EXPECT_EQ(m->polygons[k].texCoords, nullptr);
    EXPECT_FALSE(m->polygons[k].material->flags & QMATL_TEXTURED);
  }
}

TEST_F(DecTest, QuicksandHasABankAndASurface) {
  ASSERT_EQ(start("QUICK_SAND (DEFAULT_TEXTURE (4 \"mud_1\" \"mud_2\" \"mud_3\") POINTS 6 DEPTH 2)\n"), 0);
  ASSERT_EQ(qDecQuicksandConfigured(), 1);
  QDecQuicksandRequest r = sand(150, -150);
  EXPECT_EQ(r.points, 6);
  EXPECT_FLOAT_EQ(r.slope, 40);
  ASSERT_EQ(qDecMakeQuicksand(&r), 0);
  const std::vector<gw_node*> nodes = featureNodes();
  ASSERT_EQ(nodes.size(), 2u);
  const Model3D* bank = nodes[0]->graphics_data;
  const Model3D* surface = nodes[1]->graphics_data;
  const QDecWork* w = lastWork();
  const int n = static_cast<int>(w->rim.size());
  EXPECT_EQ(bank->polygonCount, 2 * n);
  EXPECT_EQ(surface->polygonCount, n);
  const Material* water = surface->polygons[0].material;
  EXPECT_EQ(water->soil, 3);
  ASSERT_NE(water->cycle, nullptr);
  EXPECT_EQ(water->cycle->count, 3);
  EXPECT_FLOAT_EQ(water->cycle->speed, 4);
  EXPECT_EQ(bank->polygons[0].material->soil, 0);
  // The bank takes no colours of the ground.
  for (int k = 0; k < bank->polygonCount; ++k)
    if (const qVec3* c = bank->polygons[k].colors) {
      EXPECT_EQ(c[0].x, 255);
    }
  // Texture coordinates repeat 4.5 times across (the model keeps them shifted by whole
  // repeats); the surface is flat at the request's height.
  for (int i = 0; i < surface->vertexCount; ++i) EXPECT_FLOAT_EQ(surface->vertices[i].y, 0);
  const ModelPolygon& p = surface->polygons[0];
  const qVec3& v0 = surface->vertices[p.vertices[0]];
  for (int i = 1; i < 3; ++i) {
    const qVec3& v = surface->vertices[p.vertices[i]];
    EXPECT_NEAR(p.texCoords[i].x - p.texCoords[0].x, (v.x - v0.x) * 4.5f / 20, 1.0 / 64);
    EXPECT_NEAR(p.texCoords[i].y - p.texCoords[0].y, (v.z - v0.z) * 4.5f / 20, 1.0 / 64);
  }
  EXPECT_EQ(qDecFeatureAt(0)->kind, static_cast<uint32_t>(QDEC_KIND_QUICKSAND));
}

TEST_F(DecTest, QuicksandNeedsItsSection) {
  ASSERT_EQ(start("CRATER (POINTS 9)\n"), 0);
  EXPECT_EQ(qDecQuicksandConfigured(), 0);
  const QDecQuicksandRequest r = sand(50, -50);
  EXPECT_EQ(qDecMakeQuicksand(&r), -1);
  EXPECT_TRUE(featureNodes().empty());
}

TEST_F(DecTest, ConfigurationValues) {
  struct Case {
    const char* text;
    int points;
    float depth, radius;
    int warnings;
  } cases[] = {
      {nullptr, 7, 4, 20, 1},  // "Failed to read (declient.qrd), using defaults"
      {"CRATER (POINTS 5 DEPTH 2.5 RADIUS 8 SLOPE 1)\n", 5, 2.5f, 8, 0},
      {"CRATER (POINTS 2 DEPTH -1 RADIUS 0)\n", 7, 4, 20, 3},
      {"CRATER (POINTS 1000 DEPTH 1e30 RADIUS nan)\n", 7, 4, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    std::remove("declient.qrd");
    qErrClearRecords();
    ASSERT_EQ(start(c.text), 0);
    QDecCraterRequest r{};
    qDecCraterDefaults(&r);
    EXPECT_EQ(r.flags, 0x100Cu);
    EXPECT_EQ(r.points, c.points);
    EXPECT_FLOAT_EQ(r.depth, c.depth);
    EXPECT_FLOAT_EQ(r.radius, c.radius);
    EXPECT_GE(qErrCount("declient.qrd"), c.warnings);
    qDecShutdown();
  }
  qErrClearRecords();
  EXPECT_EQ(qDecInit(nullptr), -1);
  EXPECT_EQ(qErrCount("Failed to DEClient: world node is NULL."), 1);
}

TEST_F(DecTest, SampleConfiguration) {
  korv3test::writeFile("declient.qrd", korv3test::readFile(KORV3_SOURCE_DIR "/data/sample/declient.qrd"));
  qErrClearRecords();
  ASSERT_EQ(start(), 0);
  EXPECT_EQ(qErrCount("declient.qrd"), 0);
  QDecCraterRequest c{};
  qDecCraterDefaults(&c);
  EXPECT_EQ(c.points, 8);
  EXPECT_FLOAT_EQ(c.radius, 20);
  QDecQuicksandRequest q{};
  qDecQuicksandDefaults(&q);
  EXPECT_EQ(q.points, 9);
  EXPECT_FLOAT_EQ(q.depth, 3);
  ASSERT_EQ(qDecQuicksandConfigured(), 1);
  for (const char* name : {"scorched", "rockface", "qsand_a", "qsand_b", "qsand_c"})
    EXPECT_NE(qImgFindTexture(name), nullptr) << name;
  // Craters in the land's grass are lined with the scorched texture, those in its rock faces
  // with the rock.
  ASSERT_EQ(qDecState().textures.size(), 4u);
  EXPECT_EQ(qDecState().textures[1].key, qDecMaterialKey(gModMatlFindByTextureName("grass")));
  EXPECT_EQ(qDecState().textures[1].material, gModMatlFindByTextureName("scorched"));
  EXPECT_EQ(qDecState().textures[3].key, qDecMaterialKey(gModMatlFindByTextureName("rockface")));
  EXPECT_EQ(qDecState().textures[3].material, gModMatlFindByTextureName("rockface"));
}

int gHookCalls = 0;
int refuse(const QDecCraterRequest*) {
  ++gHookCalls;
  return 0;
}
int accept(const QDecCraterRequest*) {
  ++gHookCalls;
  return 1;
}

TEST_F(DecTest, CraterHookDecidesForCheckedCraters) {
  ASSERT_EQ(start(), 0);
  const QDecCraterRequest r = crater(50, -50);
  EXPECT_EQ(qDecSetCraterHook(refuse), nullptr);
  EXPECT_EQ(qDecMakeCraterChecked(&r), -1);
  EXPECT_EQ(gHookCalls, 1);
  EXPECT_EQ(qDecFeatureCount(), 0);
  EXPECT_EQ(qDecMakeCrater(&r, 0), 0);  // the unchecked call does not ask
  EXPECT_EQ(gHookCalls, 1);
  qDecRemoveAllFeatures();
  qDecClearFeatureRecords();
  EXPECT_EQ(qDecSetCraterHook(accept), refuse);
  EXPECT_EQ(qDecMakeCraterChecked(&r), 0);
  EXPECT_EQ(gHookCalls, 2);
  EXPECT_EQ(qDecFeatureCount(), 1);
}

// The x-z area of a node's ground in world space, and whether any of its polygons has its
// middle within `inside` of (x, z).
struct GroundShape {
  double area = 0;
  int piecesInside = 0;
};
GroundShape groundShape(gw_node* node, float x, float z, float inside) {
  GroundShape out;
  const Model3D* m = node->graphics_data;
  for (int k = 0; m && k < m->polygonCount; ++k) {
    const ModelPolygon& p = m->polygons[k];
    const int n = static_cast<int>(p.word & QPOLY_COUNT_MASK);
    std::vector<qVec3> w(static_cast<size_t>(n));
    qVec3 middle{};
    for (int i = 0; i < n; ++i) {
      w[i] = m->vertices[p.vertices[i]];
      gwNodeLocalToWorld(node, &w[i]);
      middle = qVec3{middle.x + w[i].x / n, 0, middle.z + w[i].z / n};
    }
    double a = 0;
    for (int i = 0; i < n; ++i) a += w[i].x * -w[(i + 1) % n].z - w[(i + 1) % n].x * -w[i].z;
    out.area += std::fabs(a) / 2;
    out.piecesInside += std::hypot(middle.x - x, middle.z - z) < inside;
  }
  return out;
}

// A crater on the edge between cells (0, 0) and (1, 0), where the ground under the cell's own
// side of the edge is split between a tile of cell (0, 0) (x 0..90) and a tile that cell (1, 0)
// holds (x 90..200, within the partition's tolerance of its cell): the rim covers both, and
// both are cut, whether the neighbour's tile lies where its model says, is moved and turned,
// or hangs moved under a moved node of its own; the crater itself stays in its centre's cell.
TEST_F(DecTest, CraterCutsEveryTileItCoversWhicheverCellHoldsIt) {
  // The base tiles of the two cells make way for the split ones.
  for (gw_node* g : {ground[0][0], ground[0][1]}) {
    ASSERT_EQ(gwWorldRemoveChild(world, g), 0);
    gwNodeDeleteTree(g);
  }
  // A flat ground rectangle in its node's space, from its world corners through the node's
  // placement (translation (tx, tz), turned half a turn when asked), coloured (x, 100, -z) of
  // the world.
  auto tile = [&](const char* name, float x0, float x1, float tx, float tz, bool turned) {
    qVec3 p[4] = {{x0, 0, 0}, {x1, 0, 0}, {x1, 0, -100}, {x0, 0, -100}};
    qVec3 local[4];
    qVec2 uv[4];
    qVec3 colour[4];
    for (int i = 0; i < 4; ++i) {
      local[i] = qVec3{p[i].x - tx, 0, p[i].z - tz};
      if (turned) local[i] = qVec3{-local[i].x, 0, -local[i].z};
      uv[i] = qVec2{p[i].x / 50, -p[i].z / 50};
      colour[i] = qVec3{p[i].x, 100, -p[i].z};
    }
    if (turned) {  // the same corners in the order that keeps the winding seen from above
      std::swap(local[1], local[3]), std::swap(uv[1], uv[3]), std::swap(colour[1], colour[3]);
    }
    Model3D* m = gModModelNew();
    EXPECT_EQ(gModModelAddPolygon(m, 4, local, nullptr, uv, 0, nullptr, nullptr, grass, 0, 0, nullptr, colour), 0);
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, name);
    n->flags |= GW_NODE_CAN_MODIFY;
    gwNodeSetModel(n, m);
    gwObject3DSetTranslate(n, tx, 0, tz);
    if (turned) gwObject3DSetRotate(n, 0, 3.14159265f, 0);
    return n;
  };
  struct Case {
    const char* name;
    bool moved, turned, nested;
  } cases[] = {
      {"beside", false, false, false},
      {"moved and turned", true, true, false},
      {"nested under a moved node", true, true, true},
  };
  gw_node* own = tile("own", 0, 90, 0, 0, false);
  gwWorldPlaceChild(world, own, 0, 0);
  const double ownArea = 90 * 100, otherArea = 110 * 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gw_node* other = c.moved ? tile("other", 90, 200, 145, -50, c.turned) : tile("other", 90, 200, 0, 0, false);
    gw_node* top = other;
    if (c.nested) {
      // The holder stands at (100, 0, 0); the tile keeps its world place.
      top = gwObject3DNew();
      gwNodeSetDescription(top, "holder");
      gwObject3DSetTranslate(top, 100, 0, 0);
      gwObject3DSetTranslate(other, 45, 0, -50);
      gwObject3DAddChild(top, other);
    }
    gwListFlushUpdates();
    ASSERT_EQ(gwWorldAddChild(world, top), 0);
    ASSERT_EQ(top->cell_column, 1);
    ASSERT_EQ(top->cell_row, 0);
    ASSERT_EQ(gClsWriteQBDFile("scene.qbd"), 0);  // removal reloads the cut ground from it
    ASSERT_EQ(start(), 0);
    ASSERT_NEAR(groundShape(other, 0, 0, 0).area, otherArea, 1e-3);

    // Asked for at the edge, the crater is moved to (89, -50): its rim runs from x 79 to 99.
    const QDecCraterRequest r = crater(99, -50, 10, 4, 8);
    ASSERT_EQ(qDecMakeCrater(&r, 0), 0);
    const QDecWork* w = lastWork();
    ASSERT_NE(w, nullptr);
    ASSERT_FLOAT_EQ(w->centre.x, 89);
    // Both tiles are cut: no piece left inside the rim (an octagon: 9.24 from its middle to an
    // edge), and together they keep the ground minus the octagon's area.
    gwListFlushUpdates();
    const GroundShape a = groundShape(own, 89, -50, 9.2f), b = groundShape(other, 89, -50, 9.2f);
    EXPECT_GT(own->graphics_data->polygonCount, 1);
    EXPECT_GT(other->graphics_data->polygonCount, 1);
    EXPECT_EQ(a.piecesInside, 0);
    EXPECT_EQ(b.piecesInside, 0);
    const double hole = 2 * std::sqrt(2.0) * 10 * 10;
    EXPECT_NEAR(a.area + b.area, ownArea + otherArea - hole, 0.05);
    EXPECT_LT(b.area, otherArea - 1);
    // The bowl's rim takes the colours of the ground under it on both sides of x 90 (where the
    // colour window, 14 round the position asked for, reaches).
    const Model3D* bowl = featureNodes().back()->graphics_data;
    int rimOther = 0;
    for (int k = 0; k < bowl->polygonCount; ++k) {
      const ModelPolygon& p = bowl->polygons[k];
      for (int i = 0; i < static_cast<int>(p.word & QPOLY_COUNT_MASK); ++i) {
        const qVec3& v = bowl->vertices[p.vertices[i]];
        if (std::fabs(v.y) > 1e-4f || v.x < 85.5f) continue;
        rimOther += v.x > 90.5f;
        EXPECT_NEAR(p.colors[i].x, v.x, 0.5);
        EXPECT_NEAR(p.colors[i].z, -v.z, 0.5);
      }
    }
    EXPECT_GT(rimOther, 0);
    // The crater lives in its centre's cell; both cells count it.
    ASSERT_EQ(featureNodes().size(), 1u);
    EXPECT_EQ(featureNodes()[0]->cell_column, 0);
    EXPECT_EQ(cell(0, 0)->features, 1);
    EXPECT_EQ(cell(1, 0)->features, 1);

    // Removal gives both tiles back whole.
    EXPECT_EQ(qDecRemoveAllFeatures(), 0);
    EXPECT_EQ(own->graphics_data->polygonCount, 1);
    EXPECT_EQ(other->graphics_data->polygonCount, 1);
    EXPECT_NEAR(groundShape(other, 0, 0, 0).area, otherArea, 1e-3);
    EXPECT_EQ(cell(1, 0)->features, 0);
    qDecShutdown();
    ASSERT_EQ(gwWorldRemoveChild(world, top), 0);
    gwNodeDeleteTree(top);
  }
}

TEST_F(DecTest, RemovalReloadsTheCutGroundAndFreesTheFeatures) {
  ASSERT_EQ(start("QUICK_SAND (DEFAULT_TEXTURE (\"mud\"))\n"), 0);
  const QDecCraterRequest a = crater(50, -50);
  const QDecQuicksandRequest b = sand(150, -50);
  ASSERT_EQ(qDecMakeCrater(&a, 0), 0);
  ASSERT_EQ(qDecMakeQuicksand(&b), 0);
  EXPECT_GT(ground[0][0]->graphics_data->polygonCount, 1);
  EXPECT_EQ(cell(0, 0)->features, 1);
  EXPECT_EQ(featureNodes().size(), 3u);
  const int allocated = gwNodeCountUsed();
  EXPECT_EQ(qDecRemoveAllFeatures(), 0);
  EXPECT_TRUE(featureNodes().empty());
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "QDEC_FEATURE"), nullptr);
  EXPECT_EQ(gwNodeCountUsed(), allocated - 3);
  for (gw_node* g : {ground[0][0], ground[0][1]}) {
    ASSERT_NE(g->graphics_data, nullptr);
    EXPECT_EQ(g->graphics_data->polygonCount, 1);
  }
  EXPECT_EQ(cell(0, 0)->features, 0);
  EXPECT_EQ(cell(1, 0)->features, 0);
  EXPECT_EQ(qDecFeatureCount(), 2);  // the records stay for the caller to clear
  // The same place takes a crater again.
  EXPECT_EQ(qDecMakeCrater(&a, 0), 0);
}

}  // namespace
