// The world node: the partition grid and its cells, placement of children, cell moves at the
// update flush, the virtual partition's wrap, fog hand-over and the fog save record.
#include <cstring>
#include <limits>
#include <vector>

#include "clsFixture.h"
#include "qModel.h"
#include "qSave.h"

namespace {

class WorldTest : public ClsTest {
 protected:
  void SetUp() override {
    ClsTest::SetUp();
    gModInit();
    gModCreateModelArray();
  }
  void TearDown() override {
    ClsTest::TearDown();
    gModShutdown();
  }

  // The sample world: origin (-1024, 1024), extents (2048, -2048), cells of the given size.
  static gw_node* grid(float cell = 512) {
    gw_node* w = gwWorldNew();
    gwNodeSetDescription(w, "world1");
    gwWorldSetOrigin(w, -1024, 1024);
    gwWorldSetExtents(w, 2048, -2048);
    EXPECT_EQ(gwWorldSetPartition(w, cell, -cell), 0);
    return w;
  }

  // A flat square of the given half size in x and z at height 0..h, as a model.
  static Model3D* square(float half, float h = 4) {
    Material t{};
    MatlNew(&t);
    Material* flat = gModMatlGet(&t);
    Model3D* m = gModModelNew();
    qVec3 p[4] = {{-half, 0, -half}, {half, 0, -half}, {half, h, half}, {-half, h, half}};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, flat, 0, 0, nullptr, nullptr);
    return m;
  }

  // An object with a square model at (x, z), its box up to date.
  static gw_node* thing(const char* name, float x, float z, float half = 5, float h = 4) {
    gw_node* n = object(name, x, 0, z);
    gwNodeSetModel(n, square(half, h));
    gwListFlushUpdates();
    return n;
  }
};

TEST_F(WorldTest, GridSizeAndCellCorners) {
  struct {
    float cell;
    int columns, rows;
  } cases[] = {{512, 4, 4}, {600, 4, 4}, {2048, 1, 1}, {1000, 3, 3}};
  for (const auto& c : cases) {
    gw_node* w = grid(c.cell);
    auto* d = static_cast<gw_world*>(w->class_data);
    EXPECT_EQ(d->columns, c.columns) << c.cell;
    EXPECT_EQ(d->rows, c.rows) << c.cell;
    EXPECT_FLOAT_EQ(d->far_corner[0], 1024);
    EXPECT_FLOAT_EQ(d->far_corner[1], -1024);
    EXPECT_FLOAT_EQ(d->tolerance[0], c.cell / 8);
    EXPECT_FLOAT_EQ(d->tolerance[1], c.cell / 8);
    gwNodeFree(w);
  }
  gw_node* w = grid(512);
  gw_partition_cell* cell = gwWorldGetCell(w, 1, 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_FLOAT_EQ(cell->corner_x, -512);
  EXPECT_FLOAT_EQ(cell->corner_z, 0);
  EXPECT_VEC3_NEAR(cell->box.min, -512, 0, -512);
  EXPECT_VEC3_NEAR(cell->box.max, 0, 0, 0);
  EXPECT_EQ(cell->visibility, 0xFFFFFFFFu);
  EXPECT_TRUE(cell->flags & GW_CELL_BOX_VALID);
  EXPECT_VEC3_NEAR(cell->sphere_centre, -256, 0, -256);
  EXPECT_EQ(gwWorldGetCell(w, 4, 0), nullptr);
  EXPECT_EQ(gwWorldGetCell(w, 0, -1), nullptr);
}

TEST_F(WorldTest, PartitionsThatCannotBeBuiltAreRefused) {
  gw_node* w = gwWorldNew();
  gwWorldSetOrigin(w, -1024, 1024);
  gwWorldSetExtents(w, 2048, -2048);
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float extents[2], size[2];
  };
  const Case cases[] = {
      {{2048, -2048}, {0, -512}},
      {{2048, -2048}, {512, 512}},
      {{2048, -2048}, {-512, -512}},
      {{2048, -2048}, {512, 0}},
      {{2048, -2048}, {0.0001f, -0.0001f}},
      // No columns beside more rows than an int holds, and the other way round.
      {{512, -6e37f}, {inf, -2}},
      {{6e37f, -512}, {2, -inf}},
  };
  for (const Case& k : cases) {
    qErrClearRecords();
    gwWorldSetExtents(w, k.extents[0], k.extents[1]);
    EXPECT_EQ(gwWorldSetPartition(w, k.size[0], k.size[1]), 1) << k.size[0] << " " << k.size[1];
    EXPECT_EQ(static_cast<gw_world*>(w->class_data)->row_table, nullptr);
  }
}

TEST_F(WorldTest, ChildrenGoIntoTheCellTheirBoxFits) {
  gw_node* w = grid();
  gw_node* inCell = thing("in", -256, -256);          // centred in cell (1, 2)
  gw_node* nearEdge = thing("near", -10, -256, 60);   // crosses x = 0 by 50 (< 64): still fits
  gw_node* across = thing("across", 0, -256, 100);    // crosses it by 100: no cell
  gw_node* landmark = thing("landmark", -256, -256);  // always a direct child
  gwNodeSetLandmark(landmark, 1);
  for (gw_node* n : {inCell, nearEdge, across, landmark}) ASSERT_EQ(gwNodeAddChild(w, n), 0);

  EXPECT_EQ(inCell->cell_column, 1);
  EXPECT_EQ(inCell->cell_row, 2);
  EXPECT_EQ(nearEdge->cell_column, 1);
  EXPECT_EQ(across->cell_column, -1);
  EXPECT_EQ(landmark->cell_column, -1);
  EXPECT_EQ(w->child_count, 2);
  gw_partition_cell* cell = gwWorldGetCell(w, 1, 2);
  ASSERT_EQ(cell->node_count, 2);
  EXPECT_EQ(cell->nodes[0], inCell);
  EXPECT_EQ(inCell->parents[0], w);

  // After the next flush the cell's box, once read, has the y span of its contents.
  gwListFlushUpdates();
  EXPECT_FALSE(cell->flags & GW_CELL_ON_CHANGED_LIST);
  EXPECT_TRUE(cell->flags & GW_CELL_BOX_STALE);
  EXPECT_EQ(gwWorldCellBox(cell), &cell->box);
  EXPECT_FALSE(cell->flags & GW_CELL_BOX_STALE);
  EXPECT_TRUE(cell->flags & GW_CELL_BOX_VALID);
  EXPECT_FLOAT_EQ(cell->box.min.y, 0);
  EXPECT_FLOAT_EQ(cell->box.max.y, 4);
  EXPECT_FLOAT_EQ(cell->box.min.x, -512);  // x and z stay the cell's own
  EXPECT_FLOAT_EQ(cell->box.max.x, 0);

  ASSERT_EQ(gwNodeRemoveChild(w, inCell), 0);
  EXPECT_EQ(cell->node_count, 1);
  EXPECT_EQ(inCell->cell_column, -1);
  EXPECT_EQ(inCell->parent_count, 0);
}

TEST_F(WorldTest, ANodeMovedAcrossACellEdgeChangesCellAtTheNextFlush) {
  gw_node* w = grid();
  gw_node* n = thing("mover", -256, -256, 5, 30);
  gwNodeAddChild(w, n);
  gw_node* stay = thing("stay", -300, -300, 5, 2);
  gwNodeAddChild(w, stay);
  gwListFlushUpdates();
  gw_partition_cell* from = gwWorldGetCell(w, 1, 2);
  gw_partition_cell* to = gwWorldGetCell(w, 2, 2);
  EXPECT_FLOAT_EQ(gwWorldCellBox(from)->max.y, 30);

  gwObject3DSetTranslate(n, 256, 0, -256);
  EXPECT_EQ(n->cell_column, 1);  // nothing moves before the flush
  gwListFlushUpdates();
  EXPECT_EQ(n->cell_column, 2);
  EXPECT_EQ(n->cell_row, 2);
  EXPECT_EQ(from->node_count, 1);
  ASSERT_EQ(to->node_count, 1);
  EXPECT_EQ(to->nodes[0], n);
  EXPECT_EQ(n->parent_count, 1);
  // Both cells' boxes are recomputed when read.
  ASSERT_EQ(gwWorldSettleCellBoxes(w), 0);
  EXPECT_FLOAT_EQ(from->box.max.y, 2);
  EXPECT_FLOAT_EQ(to->box.max.y, 30);
}

// A flush only marks a changed cell; its box is recomputed when read, to what it would have
// been had every flush recomputed it, and the stale list holds each cell once.
TEST_F(WorldTest, ACellBoxIsRecomputedOnlyWhenRead) {
  gw_node* w = grid();
  auto* d = static_cast<gw_world*>(w->class_data);
  gw_node* low = thing("low", -300, -300, 5, 2);
  gw_node* mover = thing("mover", -256, -256, 5, 10);
  gwNodeAddChild(w, low);
  gwNodeAddChild(w, mover);
  gwListFlushUpdates();
  gw_partition_cell* cell = gwWorldGetCell(w, 1, 2);
  EXPECT_FLOAT_EQ(gwWorldCellBox(cell)->max.y, 10);

  // Several moves and flushes with no reader: nothing is recomputed, the cell is listed once.
  for (float y : {20.0f, 40.0f, 5.0f}) {
    gwObject3DSetTranslate(mover, -256, y, -256);
    gwListFlushUpdates();
    EXPECT_TRUE(cell->flags & GW_CELL_BOX_STALE);
    EXPECT_FLOAT_EQ(cell->box.max.y, 10);
  }
  EXPECT_EQ(d->stale_count, 1);
  const qBox* box = gwWorldCellBox(cell);
  EXPECT_FLOAT_EQ(box->min.y, 0);
  EXPECT_FLOAT_EQ(box->max.y, 15);  // the last place: 5 up, 10 high
  EXPECT_FLOAT_EQ(cell->sphere_centre.y, 7.5f);

  // Read one at a time, a cell is not listed again while it is on the list.
  for (int i = 0; i < 5; ++i) {
    gwObject3DSetTranslate(mover, -256, static_cast<float>(i), -256);
    gwListFlushUpdates();
    EXPECT_FLOAT_EQ(gwWorldCellBox(cell)->max.y, 10.0f + static_cast<float>(i));
  }
  EXPECT_EQ(d->stale_count, 1);
  ASSERT_EQ(gwWorldSettleCellBoxes(w), 0);
  EXPECT_EQ(d->stale_count, 0);
  EXPECT_FALSE(cell->flags & (GW_CELL_BOX_STALE | GW_CELL_ON_STALE_LIST));

  // Emptied, the cell's box is no longer valid once read.
  gwNodeRemoveChild(w, low);
  gwNodeRemoveChild(w, mover);
  gwListFlushUpdates();
  EXPECT_TRUE(cell->flags & GW_CELL_BOX_VALID);
  gwWorldCellBox(cell);
  EXPECT_FALSE(cell->flags & GW_CELL_BOX_VALID);
  EXPECT_EQ(gwWorldCellBox(nullptr), nullptr);
  gwNodeFree(low);
  gwNodeFree(mover);
}

TEST_F(WorldTest, CellLookups) {
  gw_node* w = grid();
  int c = 0, r = 0;
  gwWorldCellAtClamped(w, &c, -256, -256, &r);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(r, 2);
  gwWorldCellAtClamped(w, &c, 5000, -5000, &r);  // kept inside the world
  EXPECT_EQ(c, 3);
  EXPECT_EQ(r, 3);
  gwWorldCellAtClamped(w, &c, -5000, 5000, &r);
  EXPECT_EQ(c, 0);
  EXPECT_EQ(r, 0);

  int wc = 0, wr = 0, inside = 0;
  gwWorldCellAt(w, &c, -1100, 1100, &r, &wc, &wr, &inside);  // one beyond the corner
  EXPECT_EQ(c, -1);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(inside, 0);
  gwWorldCellAt(w, &c, 100, -100, &r, &wc, &wr, &inside);
  EXPECT_EQ(c, 2);
  EXPECT_EQ(r, 2);
  EXPECT_EQ(wc, 2);
  EXPECT_EQ(inside, 1);
}

TEST_F(WorldTest, VirtualPartitionWrapsColumnsAndRows) {
  gw_node* w = grid();
  ASSERT_EQ(gwWorldSetVirtualPartitionMapSize(w, 2, 2), 0);
  struct {
    int in, out, inside;
  } cases[] = {{-1, 1, 0}, {-3, 1, 0}, {-2, 0, 0}, {4, 2, 0}, {5, 3, 0}, {6, 2, 0}, {0, 0, 1}, {3, 3, 1}};
  for (const auto& k : cases) {
    int c = -9, r = -9, inside = -9;
    gwWorldWrapCell(w, k.in, 1, &c, &r, &inside);
    EXPECT_EQ(c, k.out) << k.in;
    EXPECT_EQ(r, 1);
    EXPECT_EQ(inside, k.inside) << k.in;
    gwWorldWrapCell(w, 1, k.in, &c, &r, &inside);
    EXPECT_EQ(r, k.out) << k.in;
    EXPECT_EQ(inside, k.inside) << k.in;
  }
  // Map sizes that would address cells beyond the grid are refused.
  for (auto s : {std::pair{0, 2}, std::pair{2, 0}, std::pair{5, 2}, std::pair{-1, 1}}) {
    EXPECT_EQ(gwWorldSetVirtualPartitionMapSize(w, s.first, s.second), 1);
    EXPECT_EQ(static_cast<gw_world*>(w->class_data)->map_size[0], 2);
  }
}

TEST_F(WorldTest, SettingUpAVirtualPartitionMarksTheNodesInCells) {
  gw_node* bare = gwWorldNew();
  EXPECT_EQ(gwWorldSetVirtualPartition(bare, 1), 5);
  EXPECT_EQ(qErrCount("NULL area partitions"), 1);

  gw_node* w = grid();
  gw_node* inCell = thing("in", -256, -256);
  gw_node* direct = thing("direct", 0, 0, 400);
  gwNodeAddChild(w, inCell);
  gwNodeAddChild(w, direct);
  ASSERT_EQ(gwWorldSetVirtualPartition(w, 1), 0);
  EXPECT_TRUE(inCell->flags & GW_NODE_VIRTUAL_CELL);
  EXPECT_FALSE(direct->flags & GW_NODE_VIRTUAL_CELL);
  // A patch the terrain cuts later carries its own mark, never the virtual-cell one.
  EXPECT_NE(GW_NODE_TERRAIN_PATCH, GW_NODE_VIRTUAL_CELL);
  auto* d = static_cast<gw_world*>(w->class_data);
  EXPECT_EQ(d->virtual_on, 1);
  EXPECT_EQ(d->map_margin[0], 3);
}

TEST_F(WorldTest, FeatureLimitIsClampedTo255) {
  gw_node* w = gwWorldNew();
  gwWorldSetPartitionMaxDECFeatureCount(w, 200);
  EXPECT_EQ(static_cast<gw_world*>(w->class_data)->max_features, 200);
  gwWorldSetPartitionMaxDECFeatureCount(w, 300);
  EXPECT_EQ(static_cast<gw_world*>(w->class_data)->max_features, 255);
  EXPECT_EQ(qErrCount("overflow limit at 255"), 1);
}

// The world's update brings its own children (those outside the cells) up to date first,
// whichever way one of them came to need it, the first time and again after a walk; idle
// children (an inactive node without a box, like a wake) are left as they are.
TEST_F(WorldTest, TheWorldsUpdateReachesItsOwnChildrenHoweverTheyChanged) {
  enum class Way { Moved, Asked, AddedWaiting, LinkedWaiting, LeftItsCell };
  const struct {
    const char* name;
    Way way;
  } cases[] = {
      {"moved", Way::Moved},
      {"asked for an update", Way::Asked},
      {"added while waiting", Way::AddedWaiting},
      {"linked while waiting", Way::LinkedWaiting},
      {"moved out of its cell", Way::LeftItsCell},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    gw_node* w = grid();
    std::vector<gw_node*> idle;
    for (int i = 0; i < 3; ++i) {
      idle.push_back(object("wake"));
      ASSERT_EQ(gwNodeAddChild(w, idle.back()), 0);
      gwNodeSetActive(idle.back(), 0);
    }
    gw_node* child = nullptr;
    if (c.way == Way::LeftItsCell) {
      child = thing("mover", -256, -256, 5);
      ASSERT_EQ(gwNodeAddChild(w, child), 0);
      ASSERT_EQ(child->cell_column, 1);
    } else if (c.way != Way::AddedWaiting && c.way != Way::LinkedWaiting) {
      child = object("child");
      ASSERT_EQ(gwNodeAddChild(w, child), 0);
    }
    gwListFlushUpdates();
    ASSERT_EQ(gwNodeUpdateSubtree(w), 0);  // a walk with nothing waiting
    if (c.way == Way::LeftItsCell) {
      // Wider than a cell and across the line x = 0: no cell holds it any more.
      gwObject3DSetScale(child, 20, 1, 20);
      gwObject3DSetTranslate(child, 0, 0, -256);
      gwListFlushUpdates();
      ASSERT_EQ(child->cell_column, -1);
      ASSERT_EQ(gwNodeUpdateSubtree(w), 0);
    }

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round);
      const float x = 10.0f * static_cast<float>(round + 1);
      switch (c.way) {
        case Way::Moved: gwObject3DSetTranslate(child, x, 0, 0); break;
        case Way::LeftItsCell: gwObject3DSetTranslate(child, x, 0, -256); break;
        case Way::Asked: gwNodeRequestUpdate(child); break;
        case Way::AddedWaiting:
          child = object("added", x, 0, 0);
          ASSERT_EQ(gwNodeAddChild(w, child), 0);
          break;
        case Way::LinkedWaiting:
          child = object("linked", x, 0, 0);
          ASSERT_EQ(gwNodeLinkChild(w, child), 0);
          break;
      }
      ASSERT_TRUE(child->flags & GW_NODE_NEEDS_UPDATE);
      ASSERT_EQ(gwNodeUpdateSubtree(w), 0);
      EXPECT_FALSE(child->flags & GW_NODE_NEEDS_UPDATE);
      EXPECT_FALSE(static_cast<gw_object3d*>(child->class_data)->flags & GW_OBJ_MATRIX_DIRTY);
      for (gw_node* n : idle) EXPECT_FALSE(n->flags & GW_NODE_NEEDS_UPDATE);
    }
    gwListFlushUpdates();
    gwNodeDeleteTree(w);
    gwListPurge();
  }
}

TEST_F(WorldTest, BoxYRangeFollowsTheMatrix) {
  qBox box{{-1, 0, -2}, {1, 3, 2}};
  qMat34 m{};
  qMatFromEuler(&m, 0, 0, 3.14159265f / 2);  // a quarter roll: x becomes y
  m.T = {0, 10, 0};
  float range[2];
  gwBoxYRange(&m, &box, range);
  EXPECT_NEAR(range[0], 9, 1e-5);
  EXPECT_NEAR(range[1], 11, 1e-5);
}

TEST_F(WorldTest, UpdateHandsTheFogToTheModelModule) {
  gw_node* w = grid();
  gwWorldSetFogState(w, 1);
  gwWorldSetFogRange(w, 100, 900);
  gwListFlushUpdates();  // nothing asked the world for an update yet
  gwWorldUpdate(w);
  EXPECT_EQ(gModGetFogEnabled(), 1);
  EXPECT_FLOAT_EQ(gModGetFogNear(), 100);
  EXPECT_EQ(static_cast<gw_world*>(w->class_data)->changes, 0u);

  // Unchanged values are not sent again by a lone world...
  gModSetFogNear(5);
  gwWorldUpdate(w);
  EXPECT_FLOAT_EQ(gModGetFogNear(), 5);
  // ...but every update of one of several worlds resends its whole fog.
  gw_node* other = gwWorldNew();
  gwWorldUpdate(w);
  EXPECT_FLOAT_EQ(gModGetFogNear(), 100);
  gwNodeFree(other);

  gwWorldSetFogState(w, 0);
  gwWorldUpdate(w);
  EXPECT_EQ(gModGetFogEnabled(), 0);
}

TEST_F(WorldTest, RestoreTakesOnlyWholeFogRecords) {
  gw_node* w = grid();
  uint8_t rec[40] = {};
  const float near = 77;
  rec[0] = 2;
  std::memcpy(rec + 16, &near, 4);
  for (uint32_t size : {0u, 35u, 37u, 40u}) {
    qErrClearRecords();
    gwWorldRestore(nullptr, "world1", rec, size, nullptr);
    EXPECT_EQ(static_cast<gw_world*>(w->class_data)->fog_state, 0u) << size;
    EXPECT_EQ(qErrCount("refused"), 1) << size;
  }
  gwWorldRestore(nullptr, "world1", rec, 36, nullptr);
  uint32_t state = 0;
  float n = 0, f = 0;
  gwWorldGetFogState(w, &state);
  gwWorldGetFogRange(w, &n, &f);
  EXPECT_EQ(state, 2u);
  EXPECT_FLOAT_EQ(n, 77);
  gwWorldRestore(nullptr, "no such world", rec, 36, nullptr);  // nothing happens
}

}  // namespace
