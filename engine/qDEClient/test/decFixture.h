// A world of 2 x 2 partition cells of 100 units (x 0..200, z 0..-200), each holding one flat
// ground quad that may be cut (textured, coloured by position), with the effect module and the
// deformable-terrain client started on it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "../../qEffect/test/effFixture.h"
#include "../qDecLocal.h"
#include "qDEClient.h"
#include "qGeometry.h"

class DecTest : public EffTest {
 protected:
  void SetUp() override {
    EffTest::SetUp();
    gwWorldSetOrigin(world, 0, 0);
    gwWorldSetExtents(world, 200, -200);
    gwWorldSetPartition(world, 100, -100);
    Material t{};
    MatlNew(&t);
    t.flags |= QMATL_TEXTURED;
    t.texture = TextureAdd("grass");
    grass = gModMatlGet(&t);
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column) ground[row][column] = groundQuad(column, row);
    // The scene file from which removal reloads the cut ground.
    EXPECT_EQ(gClsWriteQBDFile("scene.qbd"), 0);
  }
  void TearDown() override {
    qDecRemoveAllFeatures();
    qDecShutdown();
    qDecSetCraterHook(nullptr);
    EffTest::TearDown();
  }

  // The ground quad of a cell, counter-clockwise in x and -z, colour (x, 100, -z).
  gw_node* groundQuad(int column, int row) {
    const float x0 = 100.0f * column, x1 = x0 + 100, z0 = -100.0f * row, z1 = z0 - 100;
    qVec3 p[4] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
    qVec2 uv[4];
    qVec3 colour[4];
    for (int i = 0; i < 4; ++i) {
      uv[i] = qVec2{p[i].x / 50, -p[i].z / 50};
      colour[i] = qVec3{p[i].x, 100, -p[i].z};
    }
    Model3D* m = gModModelNew();
    EXPECT_EQ(gModModelAddPolygon(m, 4, p, nullptr, uv, 0, nullptr, nullptr, grass, 0, 0, nullptr, colour), 0);
    gw_node* n = gwObject3DNew();
    gwNodeSetDescription(n, ("ground_" + std::to_string(column) + "_" + std::to_string(row)).c_str());
    n->flags |= GW_NODE_CAN_MODIFY;
    gwNodeSetModel(n, m);
    gwListFlushUpdates();
    gwWorldPlaceChild(world, n, column, row);
    return n;
  }

  // Starts the client with the configuration text (none: no file).
  int start(const char* config = nullptr) {
    if (config) korv3test::writeFile("declient.qrd", config);
    return qDecInit(world);
  }

  static QDecCraterRequest crater(float x, float z, float radius = 10, float depth = 4, int points = 8) {
    QDecCraterRequest r{};
    qDecCraterDefaults(&r);
    r.position[0] = x;
    r.position[1] = 0;
    r.position[2] = z;
    r.radius = radius;
    r.depth = depth;
    r.points = points;
    return r;
  }
  static QDecQuicksandRequest sand(float x, float z, float radius = 10, float depth = 3) {
    QDecQuicksandRequest r{};
    qDecQuicksandDefaults(&r);
    r.position[0] = x;
    r.position[1] = 0;
    r.position[2] = z;
    r.radius = radius;
    r.depth = depth;
    return r;
  }

  // The feature nodes in the cells, cell by cell in order of making.
  std::vector<gw_node*> featureNodes() {
    std::vector<gw_node*> out;
    for (int row = 0; row < 2; ++row)
      for (int column = 0; column < 2; ++column)
        for (int i = 0; i < cell(column, row)->node_count; ++i)
          if (std::strcmp(cell(column, row)->nodes[i]->description, "QDEC_FEATURE") == 0)
            out.push_back(cell(column, row)->nodes[i]);
    return out;
  }
  // The working record of the last feature node that has one.
  const QDecWork* lastWork() {
    const QDecWork* w = nullptr;
    for (gw_node* n : featureNodes())
      if (n->owner) w = static_cast<const QDecWork*>(n->owner);
    return w;
  }
  gw_partition_cell* cell(int column, int row) { return gwWorldGetCell(world, column, row); }

  Material* grass = nullptr;
  gw_node* ground[2][2] = {};
};
