// An object node's kept world matrix, rebuilt on demand when it is stale and left alone when
// it is current.
#include <gtest/gtest.h>

#include "common/shellUtil.h"
#include "qClass.h"
#include "qMath.h"
#include "worldFakes.h"

namespace {

class NodeMatrix : public korv3test::WorldTest {};

gw_object3d* nodeObject3d(gw_node* n) { return static_cast<gw_object3d*>(n->class_data); }

TEST_F(NodeMatrix, RefreshNodeMatrixRebuildsOnlyAStaleMatrix) {
  gw_node* parent = place("parent", 10, 0, 0);
  gw_node* child = gwObject3DNew();
  gwNodeSetDescription(child, "child");
  gwObject3DSetTranslate(child, 0, 2, -3);
  gwNodeAddChild(parent, child);
  const qMat34* stackTop = qMatTop();

  // Stale after being moved: rebuilt from the parent down, the stale mark gone.
  gwNodeMarkWorldStale(parent);
  ASSERT_TRUE(nodeObject3d(child)->flags & GW_OBJ_WORLD_STALE);
  RefreshNodeMatrix(child);
  EXPECT_FALSE(nodeObject3d(child)->flags & GW_OBJ_WORLD_STALE);
  EXPECT_FLOAT_EQ(nodeObject3d(child)->world.T.x, 10.0f);
  EXPECT_FLOAT_EQ(nodeObject3d(child)->world.T.y, 2.0f);
  EXPECT_FLOAT_EQ(nodeObject3d(child)->world.T.z, -3.0f);
  EXPECT_EQ(qMatTop(), stackTop) << "the caller's matrix stack is left as it was";

  // Current: not rebuilt (a mark in the kept matrix stays).
  nodeObject3d(child)->world.T.x = 99.0f;
  RefreshNodeMatrix(child);
  EXPECT_FLOAT_EQ(nodeObject3d(child)->world.T.x, 99.0f);

  // Moved again: stale again, and rebuilt at the new place.
  gwObject3DSetTranslate(parent, -4, 0, 0);
  gwNodeMarkWorldStale(parent);
  RefreshNodeMatrix(child);
  EXPECT_FLOAT_EQ(nodeObject3d(child)->world.T.x, -4.0f);

  // Nodes of other classes and none at all are left alone.
  RefreshNodeMatrix(world_);
  RefreshNodeMatrix(nullptr);
  EXPECT_EQ(qMatTop(), stackTop);
}

}  // namespace
