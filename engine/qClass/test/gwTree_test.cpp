// Tree operations: fields, links and their refusals, deletion, the update pass, world
// transforms, copies and walks.
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "clsFixture.h"

namespace {

using TreeTest = ClsTest;

// A name of up to 35 characters is stored whole, but from 36 on it is cut to 34, so a cut name
// ends up one shorter than the longest whole one. The cases sit on both sides of that edge.
TEST_F(TreeTest, DescriptionKeepsShortNamesAndCutsLongOnes) {
  struct Case {
    size_t length;
    size_t stored;
  } cases[] = {{0, 0}, {35, 35}, {36, 34}, {40, 34}};
  gw_node* n = gwNodeNew();
  // The one node is reused for the whole table, so each text also has to replace the one before it
  // completely.
  for (const Case& c : cases) {
    const std::string text(c.length, 'x');
    ASSERT_EQ(gwNodeSetDescription(n, text.c_str()), 0);
    EXPECT_EQ(std::string(n->description), std::string(c.stored, 'x')) << c.length;
  }
  EXPECT_EQ(gwNodeSetDescription(nullptr, "x"), 5);
}

TEST_F(TreeTest, FlagSettersAndGetters) {
  struct Case {
    int (*set)(gw_node*, int);
    uint32_t bit;
  } cases[] = {{gwNodeSetAltitudeSurface, 0x8}, {gwNodeSetIntersectSurface, 0x10}, {gwNodeSetIntersectBBox, 0x20},
               {gwNodeSetProximity, 0x40},      {gwNodeSetLandmark, 0x80},         {gwNodeSetCanModify, 0x10000},
               {gwNodeSetClipTo, 0x20000},      {gwNodeSetOverwrite, 0x800000}};
  gw_node* n = gwNodeNew();
  for (const Case& c : cases) {
    // None of the bits in the table is part of the value 7, so the flag can be set only if the
    // setter takes a non-zero value as "on" instead of storing it as it is.
    ASSERT_EQ(c.set(n, 7), 0);
    EXPECT_TRUE(n->flags & c.bit);
    ASSERT_EQ(c.set(n, 0), 0);
    EXPECT_FALSE(n->flags & c.bit);
    EXPECT_EQ(c.set(nullptr, 1), 5);
  }
  // Starts at -1, which no flag getter should report, so a getter that wrote nothing would show
  // up. The loop left the flags of the table cleared, which is why the second getter reads 0.
  int v = -1;
  gwNodeSetAltitudeSurface(n, 1);
  gwNodeGetAltitudeSurface(n, &v);
  EXPECT_EQ(v, 1);
  gwNodeGetIntersectSurface(n, &v);
  EXPECT_EQ(v, 0);
  // The zone check can be cleared but never set again.
  gwNodeSetZoneCheck(n, 0);
  gwNodeSetZoneCheck(n, 1);
  EXPECT_FALSE(n->flags & GW_NODE_ZONE_CHECK);
  // The zone ID keeps the low eight bits of its argument: 0x1234 is read back as 0x34.
  gwNodeSetZoneID(n, 0x1234);
  gwNodeGetZoneID(n, &v);
  EXPECT_EQ(v, 0x34);
  // Two mode bits are kept, so 7 becomes 3. They live in the dirty word at bits 3 and 4, and 3
  // shifted left by 3 gives 0x18.
  gwNodeSetModeBits(n, 7);
  EXPECT_EQ(gwNodeGetModeBits(n), 3);
  EXPECT_EQ(n->dirty, 0x18u);
  // The hook switches share the dirty word with the mode bits: 0x20 for the pre-render hook and
  // 0x40 for the post-render one, so 0x18 grows to 0x78. Unlike the flag setters above, these look
  // at the lowest bit of the argument: 3 switches the hook on, while 2 switches it off and leaves
  // 0x58.
  gwNodeEnablePreRenderHook(n, 3);
  gwNodeEnablePostRenderHook(n, 1);
  EXPECT_EQ(n->dirty, 0x78u);
  gwNodeEnablePreRenderHook(n, 2);
  EXPECT_EQ(n->dirty, 0x58u);
}

TEST_F(TreeTest, SetActiveByClass) {
  struct Case {
    gw_node* (*make)();
    int result;
  } cases[] = {{gwObject3DNew, 0}, {gwLODNew, 0},    {gwCameraNew, 0},  {gwWorldNew, 0},    {gwLightNew, 0},
               {gwSoundNew, 0},    {gwWindowNew, 3}, {gwDisplayNew, 3}, {gwSequenceNew, 3}, {gwNodeNew, 3}};
  testing::internal::CaptureStdout();  // windows print their buffer
  for (const Case& c : cases) {
    gw_node* n = c.make();
    EXPECT_EQ(gwNodeSetActive(n, 0), c.result) << n->class_type;
    // New nodes start active. A class that takes the call loses the flag, and one that answers 3
    // must still have it.
    EXPECT_EQ((n->flags & GW_NODE_ACTIVE) == 0, c.result == 0) << n->class_type;
    gwNodeSetActive(n, 2);  // neither 0 nor 1: nothing changes
    EXPECT_EQ((n->flags & GW_NODE_ACTIVE) == 0, c.result == 0) << n->class_type;
  }
  testing::internal::GetCapturedStdout();
}

// ---- links -------------------------------------------------------------------------------------

TEST_F(TreeTest, LinksThatWouldMakeACycleAreRefused) {
  // A, B and C become a chain, so a link from C back to A or B, or from a node to itself, would
  // close a loop. Adding and linking have to refuse it alike.
  gw_node* a = object("A");
  gw_node* b = object("B");
  gw_node* c = object("C");
  ASSERT_EQ(gwNodeAddChild(a, b), 0);
  ASSERT_EQ(gwNodeAddChild(b, c), 0);
  EXPECT_EQ(gwNodeAddChild(a, a), 1);
  EXPECT_EQ(gwNodeLinkChild(a, a), 1);
  EXPECT_EQ(gwNodeAddChild(c, a), 1);
  EXPECT_EQ(gwNodeLinkChild(c, b), 1);
  EXPECT_EQ(qErrCount("would make a cycle"), 3);
  // A refused link must leave both ends as they were: A gains no parent and C gains no child.
  EXPECT_EQ(a->parent_count, 0);
  EXPECT_EQ(c->child_count, 0);
  // A world refuses it too.
  gw_node* w = gwWorldNew();
  // The world now hangs below C, so putting A under it would close the longer loop A, B, C, world,
  // A.
  ASSERT_EQ(gwNodeAddChild(c, w), 0);
  EXPECT_EQ(gwNodeAddChild(w, a), 1);
  // A diamond is no cycle.
  gw_node* d = object("D");
  // D is reached from A both directly and through B. Two ways down are allowed as long as none
  // leads back up.
  EXPECT_EQ(gwNodeAddChild(b, d), 0);
  EXPECT_EQ(gwNodeAddChild(a, d), 0);
  EXPECT_EQ(d->parent_count, 2);
}

// The single-parent bit speaks for the whole line of ancestors, not just the node's own parent
// count. The grandchild has one parent throughout, yet loses the bit when the node above it
// becomes shared.
TEST_F(TreeTest, SharedChildLosesAndRegainsTheSingleParentBit) {
  gw_node* p1 = object("P1");
  gw_node* p2 = object("P2");
  gw_node* child = object("child", 1, 0, 0);
  gw_node* grandchild = object("grandchild");
  gwNodeAddChild(child, grandchild);
  gwNodeAddChild(p1, child);
  EXPECT_TRUE(grandchild->flags & GW_NODE_SINGLE_PARENT);
  gwNodeAddChild(p2, child);
  EXPECT_FALSE(child->flags & GW_NODE_SINGLE_PARENT);
  EXPECT_FALSE(grandchild->flags & GW_NODE_SINGLE_PARENT);

  qMat34 m;
  qMatPushUse(&m);
  qMatIdentity();
  // With two parents there is no single path to follow upwards, so the matrix cannot be built and
  // the call returns 1. The root lookup below has the same problem and returns null.
  EXPECT_EQ(gwNodeBuildNodeToAncestorMatrix(child, 1), 1);
  qMatPop();
  EXPECT_EQ(qErrCount("node has multiple parents; count = 2"), 1);
  EXPECT_EQ(gwNodeGetRoot(grandchild), nullptr);

  // Removing one of the two parents makes the path unique again. The bit has to come back on the
  // node and everything below it, after which the root can be found.
  ASSERT_EQ(gwNodeRemoveChild(p2, child), 0);
  EXPECT_TRUE(child->flags & GW_NODE_SINGLE_PARENT);
  EXPECT_TRUE(grandchild->flags & GW_NODE_SINGLE_PARENT);
  EXPECT_EQ(gwNodeGetRoot(grandchild), p1);
  // The link is already gone, so a second removal fails and reports the names of both nodes.
  EXPECT_EQ(gwNodeRemoveChild(p2, child), 1);
  EXPECT_EQ(qErrCount("ERROR deleting child node child from parent node P2"), 1);
}

TEST_F(TreeTest, SequenceParentsNeedTheirOwnAdd) {
  gw_node* seq = gwSequenceNew();
  gw_node* child = object("child");
  // A sequence refuses the general call, and the refusal comes before either node's lists are
  // touched, as the two counts below show.
  EXPECT_EQ(gwNodeAddChild(seq, child), 1);
  EXPECT_EQ(qErrCount("Please use dedicated function gwSequenceAddChild()"), 1);
  EXPECT_EQ(seq->child_count, 0);
  EXPECT_EQ(child->parent_count, 0);
  EXPECT_EQ(gwNodeAddChild(gwNodeNew(), child), 1);
  EXPECT_EQ(qErrCount("Unrecognized node class type"), 1);
  EXPECT_EQ(gwNodeAddChild(nullptr, child), 5);
}

// ---- deletion ----------------------------------------------------------------------------------

TEST_F(TreeTest, DeleteTreeKeepsChildrenSharedWithAnotherTree) {
  gw_node* root = object("root");
  gw_node* other = object("other");
  gw_node* mine = object("mine");
  gw_node* shared = object("shared");
  gwNodeAddChild(root, mine);
  gwNodeAddChild(root, shared);
  gwNodeAddChild(other, shared);
  // Counted with all four nodes alive, so the later difference shows exactly how many were freed.
  const int used = gwNodeCountUsed();

  EXPECT_EQ(gwNodeDeleteTree(mine), 1);  // still has a parent
  EXPECT_EQ(gwNodeFree(shared), 1);
  // Deleting the root frees the root and "mine", hence two fewer nodes. "shared" merely loses this
  // parent, because "other" still holds it.
  EXPECT_EQ(gwNodeDeleteTree(root), 0);
  EXPECT_EQ(gwNodeCountUsed(), used - 2);
  EXPECT_EQ(shared->parent_count, 1);
  EXPECT_EQ(shared->parents[0], other);
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "root"), nullptr);
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "shared"), shared);
  EXPECT_EQ(gwNodeDeleteTree(nullptr), 1);
}

// ---- update pass and transforms ---------------------------------------------------------------

TEST_F(TreeTest, FlushUpdatesChildrenBeforeParents) {
  // Light nodes carry a fixed box (1, 1, -2)-(2, 2, -1): it gives the Object3d nodes boxes.
  gw_node* parent = object("parent");
  gw_node* child = object("child");
  gwNodeAddChild(parent, child);
  gwNodeAddChild(child, gwLightNew());
  gwListFlushUpdates();
  EXPECT_TRUE(parent->flags & GW_NODE_CHILDREN_BOUNDS_VALID);
  EXPECT_VEC3_NEAR(parent->children_bounds.min, 1, 1, -2);

  // The setter marks nodes and queues them; the boxes stay as they were until the flush.
  gwObject3DSetTranslate(child, 10, 0, 0);
  EXPECT_TRUE(child->flags & GW_NODE_NEEDS_UPDATE);
  EXPECT_TRUE(parent->flags & GW_NODE_ON_UPDATE_LIST);  // its ancestors follow it onto the list
  gwListFlushUpdates();
  // The parent's box for its children is in the parent's own space: the light's x range of 1 to 2,
  // shifted by the child's 10, becomes 11 to 12. That needs the child to be done before the
  // parent, or the parent would gather the old box.
  EXPECT_VEC3_NEAR(parent->children_bounds.min, 11, 1, -2);
  EXPECT_VEC3_NEAR(parent->children_bounds.max, 12, 2, -1);
  EXPECT_VEC3_NEAR(parent->bounds.max, 12, 2, -1);
  EXPECT_FALSE(child->flags & (GW_NODE_NEEDS_UPDATE | GW_NODE_ON_UPDATE_LIST));
  EXPECT_FALSE(parent->flags & (GW_NODE_NEEDS_UPDATE | GW_NODE_ON_UPDATE_LIST));
  EXPECT_EQ(gwListCount(GW_LIST_UPDATE), 0);
}

// A display and a window hold no bounds: a window linked under a display, or unlinked again,
// puts neither on the update list, and the update pass finds nothing it does not know.
TEST_F(TreeTest, DisplaysAndWindowsTakeChildrenWithoutAnUpdate) {
  gw_node* display = gwDisplayNew();
  gw_node* window = gwWindowNew();
  // Anything queued or reported while the nodes were created is cleared first, so the checks below
  // see just the effects of linking and unlinking.
  gwListFlushUpdates();
  qErrClearRecords();
  ASSERT_EQ(gwNodeAddChild(display, window), 0);
  EXPECT_FALSE(display->flags & (GW_NODE_NEEDS_UPDATE | GW_NODE_ON_UPDATE_LIST));
  gwListFlushUpdates();
  ASSERT_EQ(gwNodeRemoveChild(display, window), 0);
  EXPECT_FALSE(display->flags & (GW_NODE_NEEDS_UPDATE | GW_NODE_ON_UPDATE_LIST));
  gwListFlushUpdates();
  EXPECT_EQ(qErrCount("Unrecognized node class type"), 0);
  EXPECT_EQ(display->child_count, 0);
}

TEST_F(TreeTest, WorldPositionsFollowTheAncestors) {
  gw_node* grand = object("grand");
  gw_node* parent = object("parent", 0, 0, -5);
  gw_node* child = object("child", 0, 2, 0);
  gwNodeAddChild(grand, parent);
  gwNodeAddChild(parent, child);
  EXPECT_VEC3_NEAR(worldPosition(child), 0, 2, -5);  // the sum of both translations
  EXPECT_FALSE(static_cast<gw_object3d*>(child->class_data)->flags & GW_OBJ_WORLD_STALE);  // cached

  // A quarter turn of the grandparent about Y takes -Z to -X.
  gwObject3DSetRotate(grand, 0, static_cast<float>(M_PI / 2), 0);
  // The change reaches down two levels at once, before any flush, so a cached position is not
  // taken for a current one.
  EXPECT_TRUE(static_cast<gw_object3d*>(child->class_data)->flags & GW_OBJ_WORLD_STALE);
  gwListFlushUpdates();
  // The unrotated offset (0, 2, -5) has its z turned into x, giving (-5, 2, 0). The height lies
  // along the axis and does not change.
  EXPECT_VEC3_NEAR(worldPosition(child), -5, 2, 0);

  gwObject3DSetTranslate(parent, 0, 0, -6);
  gwListFlushUpdates();
  EXPECT_VEC3_NEAR(worldPosition(child), -6, 2, 0);
  // The point adds one more unit along -Z to the child's offset: (0, 2, -7) before the turn, (-7,
  // 2, 0) after it.
  qVec3 p = {0, 0, -1};
  gwNodeLocalToWorld(child, &p);
  EXPECT_VEC3_NEAR(p, -7, 2, 0);
  qVec3 angles;
  gwNodeGetWorldRotation(child, &angles);
  EXPECT_NEAR(angles.y, M_PI / 2, 1e-4);
}

TEST_F(TreeTest, AncestorChainsAreBounded) {
  // The chain is one node longer than the limit of 15. Each node after the first is one unit
  // higher, so the node at index 14, the last one within reach, stands at height 14.
  std::vector<gw_node*> chain{object("n0")};
  for (int i = 1; i < GW_MAX_ANCESTOR_CHAIN + 1; ++i) {
    chain.push_back(object("n", 0, 1, 0));
    gwNodeAddChild(chain[i - 1], chain[i]);
  }
  gwListFlushUpdates();
  EXPECT_VEC3_NEAR(worldPosition(chain[GW_MAX_ANCESTOR_CHAIN - 1]), 0, 14, 0);
  qVec3 p;
  // Marked stale by hand so the position cannot come from the cache and the climb through all 16
  // nodes is really tried.
  static_cast<gw_object3d*>(chain.back()->class_data)->flags |= GW_OBJ_WORLD_STALE;
  EXPECT_EQ(gwNodeGetWorldPosition(chain.back(), &p), 1);
  EXPECT_EQ(qErrCount("deeper than 15 nodes"), 1);
  // The failed climb must also leave the matrix stack balanced, or later transforms would work on
  // the wrong level.
  EXPECT_EQ(qMatStackDepth(), 0);
}

TEST_F(TreeTest, DeepTreesAreWalkedWithoutExhaustingTheStack) {
  // Well past the 1024 levels a recursive walk may go down, so walks from the root cannot reach
  // the bottom.
  const int depth = GW_MAX_TREE_DEPTH + 500;
  gw_node* root = object("root");
  gw_node* at = root;
  for (int i = 0; i < depth; ++i) {
    gw_node* n = object("deep", 0, 1, 0);
    ASSERT_EQ(gwNodeAddChild(at, n), 0);
    at = n;
  }
  // This light at the very bottom supplies the box for the whole chain, so the root's box is right
  // only if the update has passed through every level.
  gwNodeAddChild(at, gwLightNew());
  gwListFlushUpdates();  // the deepest part is updated from the list itself
  EXPECT_EQ(gwListCount(GW_LIST_UPDATE), 0);
  EXPECT_TRUE(root->flags & GW_NODE_BOUNDS_VALID);
  // The light's top at 2 is raised by one unit per level, 1524 in all, which makes 1526. The
  // tolerance is wider because so many float additions are chained.
  EXPECT_NEAR(root->bounds.max.y, depth + 2.0f, 1e-2f);
  EXPECT_EQ(gwNodeFindByName(root, "missing"), nullptr);
  EXPECT_NE(gwNodeCopy(root), nullptr);  // the part within reach; the rest is left out
  // The search and the copy each run into the depth limit, so at least two reports are expected.
  EXPECT_GE(qErrCount("deeper than 1024 levels"), 2);
  // Every node here has one parent, yet the climb to the root gives up too and returns null for a
  // chain this long.
  EXPECT_EQ(gwNodeGetRoot(at), nullptr);
  // A whole-scene deletion walks the list, not the tree.
  gClsFreeScene();
  EXPECT_EQ(gwNodeCountUsed(), 0);
}

TEST_F(TreeTest, BoxCornersUnderTheNodeAndTheStack) {
  gw_node* obj = object("obj", 10, 0, 0);
  gwNodeAddChild(obj, gwLightNew());
  gwListFlushUpdates();
  // The corners go through the node's matrix and then the stack top (an identity level here).
  qMat34 base, moved;
  qMatPushUse(&base);
  qMatIdentity();
  qVec3 c[8];
  ASSERT_EQ(gwNodeGetBoxCorners(obj, c), 0);
  // The light's minimum x of 1 plus the object's 10.
  EXPECT_VEC3_NEAR(c[3], 11, 1, -2);  // corner 3 is (min x, min y, min z)
  qMatPush(&moved);
  // The shift is applied to the pushed level alone: the corner's y goes from 1 to 101, and the pop
  // brings the identity back for the calls after it.
  qMatTranslate(0, 100, 0);
  ASSERT_EQ(gwNodeGetBoxCorners(obj, c), 0);
  EXPECT_VEC3_NEAR(c[3], 11, 101, -2);
  qMatPop();
  float b[6];
  // The six floats hold the minimum corner first and then the maximum, so index 0 is the lowest x
  // and index 3 the highest.
  ASSERT_EQ(gwNodeGetTransformedBounds(obj, b), 0);
  EXPECT_FLOAT_EQ(b[0], 11);
  EXPECT_FLOAT_EQ(b[3], 12);
  qBox xz{};
  ASSERT_EQ(gwNodeGetBoundsXZ(obj, &xz), 0);
  EXPECT_FLOAT_EQ(xz.min.x, 11);
  EXPECT_FLOAT_EQ(xz.min.z, -2);
  EXPECT_FLOAT_EQ(xz.max.z, -1);
  qMatPop();

  gw_node* empty = object("empty");
  // An object with no model and no children has no box. That is answered with 1, apart from the 3
  // for a window and the 5 for a node without a class.
  EXPECT_EQ(gwNodeGetBounds(empty, b), 1);
  qBox* ref = nullptr;
  EXPECT_EQ(gwNodeGetBoundsRef(empty, &ref), 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(gwNodeGetBoxCorners(gwWindowNew(), c), 3);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(gwNodeGetBoxCorners(gwNodeNew(), c), 5);
}

TEST_F(TreeTest, ChangedNodesCountAsMovingFor160Frames) {
  gw_node* parent = object("parent");
  gw_node* child = object("child");
  gwNodeAddChild(parent, child);
  gwListFlushUpdates();
  qVidFrameNumber = 1000;
  // Any non-zero stamp would do; the change to the parent must reset it to 0, so that the child's
  // old lighting no longer counts as current.
  child->lit_stamp = 77;
  gwObject3DSetTranslate(parent, 1, 0, 0);
  // Frame 1000 plus 160. The child gets the same value although it was not touched itself, since
  // it moves along with its parent.
  EXPECT_EQ(parent->moved_until, 1160u);
  EXPECT_EQ(child->moved_until, 1160u);
  EXPECT_EQ(child->lit_stamp, 0u);

  gwLightsChanged();
  // The stamp is the current frame plus one. While frozen it keeps this value, so the change at
  // frame 2000 does not raise it to 2001.
  EXPECT_EQ(gwLightStamp(), 1001u);
  gwLightsFreeze(1);
  qVidFrameNumber = 2000;
  gwLightsChanged();
  EXPECT_EQ(gwLightStamp(), 1001u);
  gwNodeStampLit(child);
  EXPECT_EQ(child->lit_stamp, 1001u);
}

// ---- copies, searches and walks --------------------------------------------------------------

int gVisits = 0;
// Returns 2 to show that a non-zero result other than 1 lets the walk go on; 1 ends it.
int visitAll(gw_node*) { return ++gVisits, 2; }
int stopAtOnce(gw_node*) { return ++gVisits, 1; }
int noop(gw_node*) { return 0; }

TEST_F(TreeTest, CopyLinksSharedNodesAndCopiesTheRest) {
  gw_node* root = object("root", 1, 2, 3);
  gw_node* own = object("own", 0, 5, 0);
  gw_node* shared = object("shared");
  gwNodeAddChild(root, own);
  gwNodeAddChild(root, shared);
  gwNodeAddChild(shared, object("below"));
  // This flag makes a copy link to the very same node instead of duplicating it and what lies
  // below.
  shared->flags |= GW_NODE_SHARED;
  root->flags |= 0x50000000;
  root->kind_bits = 0xABC;
  gwNodeSetActionPriority(root, 4);
  gwNodeSetActionCallback(root, noop);
  gwNodeSetProximity(root, 1);
  gwNodeSetZoneID(root, 9);
  int env = 0;
  root->environment_data = &env;

  gw_node* copy = gwNodeCopyTree(root, 0, 0);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, root);
  EXPECT_STREQ(copy->description, "root");
  // The mask takes in the two high bits set above, the proximity bit 0x40 and the bit 0x20000000,
  // which was not set and must stay clear in the copy.
  EXPECT_EQ(copy->flags & 0x70000040u, 0x50000040u);
  EXPECT_EQ(copy->kind_bits, 0xABCu);
  EXPECT_EQ(copy->zone_id, 9);
  EXPECT_EQ(copy->environment_data, nullptr);
  EXPECT_EQ(qErrCount("Source node (root) has environment data.  Ignoring."), 1);
  EXPECT_EQ(copy->action_callback, noop);
  // The copy joins the action list of its own priority, so source and copy make two entries.
  EXPECT_EQ(gwListCount(GW_LIST_ACTION0 + 4), 2);
  ASSERT_EQ(copy->child_count, 2);
  EXPECT_NE(copy->children[0], own);
  EXPECT_STREQ(copy->children[0]->description, "own");
  EXPECT_EQ(copy->children[1], shared);
  // The copied root is now a second parent of the shared node, which takes the single-parent bit
  // from it and from the node below.
  EXPECT_EQ(shared->parent_count, 2);
  EXPECT_FALSE(shared->flags & GW_NODE_SINGLE_PARENT);
  EXPECT_FALSE(shared->children[0]->flags & GW_NODE_SINGLE_PARENT);
  gwListFlushUpdates();
  // The copied child keeps its own offset under the copied root: (1, 2, 3) plus (0, 5, 0).
  EXPECT_VEC3_NEAR(worldPosition(copy->children[0]), 1, 7, 3);

  // An Object3d leaves out a child it cannot copy; a LOD fails as a whole.
  gwNodeAddChild(own, gwLightNew());
  gw_node* copy2 = gwNodeCopy(own);
  ASSERT_NE(copy2, nullptr);
  EXPECT_EQ(copy2->child_count, 0);
  EXPECT_EQ(qErrCount("Can't copy light node"), 1);
  gw_node* lod = gwLODNew();
  gwNodeAddChild(lod, gwLightNew());
  EXPECT_EQ(gwNodeCopy(lod), nullptr);
  EXPECT_EQ(gwNodeCopy(gwWorldNew()), nullptr);
  EXPECT_EQ(qErrCount("ERROR cannot copy world class nodes."), 1);
  EXPECT_EQ(gwNodeCopy(shared), shared);
}

TEST_F(TreeTest, CopiesOfCamerasAndLODs) {
  gw_node* cam = gwCameraNew();
  gw_node* w = gwWorldNew();
  gwCameraSetWorld(cam, w);
  gwCameraSetTranslate(cam, 1, 2, 3);
  gwCameraSetRotate(cam, 0.1f, 0.2f, 0.3f);
  gwCameraSetNearFarClip(cam, 1, 500);
  gwCameraSetLODMultiplier(cam, 2);
  gwCameraSetFOV(cam, 1.2f, 0.9f);
  gwNodeAddChild(cam, object("cockpit"));
  gw_node* cc = gwNodeCopy(cam);
  ASSERT_NE(cc, nullptr);
  auto* c = static_cast<gw_camera*>(cc->class_data);
  // The copy points at the same world; the world itself is not duplicated, and world nodes cannot
  // be copied anyway.
  EXPECT_EQ(c->world, w);
  EXPECT_VEC3_NEAR(c->translate, 1, 2, 3);
  EXPECT_VEC3_NEAR(c->rotate, 0.1f, 0.2f, 0.3f);
  EXPECT_FLOAT_EQ(c->near_far[1], 500);
  // A multiplier of 2 is stored as its inverse square, 1 / (2 * 2).
  EXPECT_FLOAT_EQ(c->inverse_lod_multiplier_squared, 0.25f);
  EXPECT_FLOAT_EQ(c->h_fov[0], 1.2f);
  EXPECT_EQ(cc->child_count, 1);
  EXPECT_EQ(gwListCount(GW_LIST_CAMERAS), 2);

  gw_node* lod = gwLODNew();
  auto* l = static_cast<gw_lod*>(lod->class_data);
  l->near_sq = 100;
  l->fade_out_band = 7;
  gwLODSetMeasure(lod, 0);
  gwLODSetMorphBand(lod, 1, 4);
  gw_node* lc = gwNodeCopy(lod);
  ASSERT_NE(lc, nullptr);
  auto* m = static_cast<gw_lod*>(lc->class_data);
  EXPECT_EQ(m->measure, 0);
  EXPECT_FLOAT_EQ(m->near_sq, 100);
  EXPECT_FLOAT_EQ(m->fade_out_band, 7);
  EXPECT_EQ(m->morph_on, 1);
  // The morph band is kept squared, so the 4 passed in reads as 16.
  EXPECT_FLOAT_EQ(m->morph_band_sq, 16);
}

TEST_F(TreeTest, SearchesAndWalks) {
  gw_node* root = object("root");
  gw_node* first = object("twin");
  gw_node* second = object("twin");
  gwNodeAddChild(root, first);
  gwNodeAddChild(root, second);
  gwNodeAddChild(first, object("leaf"));
  // Both children have the same name so that the order of the search decides which is found.
  // Callers that may meet duplicate names cannot swap the two functions.
  EXPECT_EQ(gwNodeFindSubNode(root, "twin"), second);  // the children from the last
  EXPECT_EQ(gwNodeFindByName(root, "twin"), first);    // the children in order
  EXPECT_EQ(gwNodeFindSubNode(root, "leaf"), first->children[0]);
  EXPECT_EQ(gwNodeFindSubNode(root, "none"), nullptr);
  gVisits = 0;
  EXPECT_EQ(gwNodeWalk(root, visitAll), 0);
  // The root itself counts: root, both twins and the leaf.
  EXPECT_EQ(gVisits, 4);
  gVisits = 0;
  EXPECT_EQ(gwNodeWalk(root, stopAtOnce), 1);
  EXPECT_EQ(gVisits, 1);
}

TEST_F(TreeTest, SphereFromBoxUsesTheFastRoot) {
  const qBox box = {{0, 0, 0}, {2, 2, 2}};
  qVec3 centre;
  float radius;
  gwSphereFromBox(&box, &centre, &radius);
  EXPECT_VEC3_NEAR(centre, 1, 1, 1);
  // The exact half diagonal is the square root of 3, about 1.732. The fast root gives 1.75,
  // slightly too large, so the sphere still encloses this box.
  EXPECT_FLOAT_EQ(radius, 1.75f);
  qVec3 corners[8];
  static const qMat34 kIdentity = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  // Passing the box through an identity matrix yields its plain corners, so the corner version
  // must arrive at the same radius as the box version.
  qMatTransformBox(&kIdentity, &box, corners);
  gwSphereFromCorners(corners, &centre, &radius);
  EXPECT_FLOAT_EQ(radius, 1.75f);
}

}  // namespace
