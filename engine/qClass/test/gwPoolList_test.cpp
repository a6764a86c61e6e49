// The node pool, the node lists, the per-frame callback pass and the deletion of a whole scene.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if defined(KORV3_SANITIZED_BUILD)
#include <sanitizer/asan_interface.h>
#endif

#include "clsFixture.h"

namespace {

using PoolTest = ClsTest;

TEST_F(PoolTest, GrowsBlockByBlockAndReusesTheLastReleasedSlot) {
  std::vector<gw_node*> nodes;
  for (int i = 0; i < 2500; ++i) {
    nodes.push_back(gwNodeNew());
    ASSERT_EQ(gwNodeSlotIndex(nodes.back()), i);
  }
  EXPECT_EQ(gwNodeCountAllocated(), 2500);
  EXPECT_EQ(gwNodeCountUsed(), 2500);

  gw_node* next = gwNodeNew();  // the next block
  EXPECT_EQ(gwNodeSlotIndex(next), 2500);
  EXPECT_EQ(gwNodeCountAllocated(), 5000);
  EXPECT_EQ(gwNodeCountUsed(), 2501);

  gw_node* seven = nodes[7];
  gwNodeSetDescription(seven, "old");
  seven->flags = 0xFFFFFFFF;
  gwListRemove(GW_LIST_ALL, seven);
  ASSERT_EQ(gwNodeRelease(seven), 0);
  EXPECT_EQ(gwNodeCountUsed(), 2500);

  gw_node* again = gwNodeNew();
  EXPECT_EQ(again, seven);
  EXPECT_EQ(gwNodeSlotIndex(again), 7);
  EXPECT_STREQ(again->description, "Default_node_name");
  EXPECT_EQ(again->flags, 0x0108001Cu);
  EXPECT_EQ(again->action_priority, 1);
  EXPECT_EQ(again->cell_column, -1);
  EXPECT_EQ(again->cell_row, -1);
  EXPECT_EQ(again->zone_id, 255);
  EXPECT_EQ(again->class_type, GW_CLASS_NONE);
  EXPECT_EQ(gwListHead(GW_LIST_ALL)->node, again);  // newest first
  EXPECT_EQ(gwNodeSlotIndex(gwNodeNew()), 2501);    // then the chain goes on where it was
}

// A scene started after a freed one takes the freed pool block up again: it must come back
// as a fresh pool (a slot still marked live from the old scene would have its old arrays freed
// a second time when this scene ends), and until then the old scene's nodes are out of reach.
TEST_F(PoolTest, ASceneAfterAFreedOneGetsAFreshPool) {
  gw_node* parent = object("parent");
  for (int i = 0; i < 40; ++i) ASSERT_EQ(gwNodeAddChild(parent, object("child")), 0);
  gw_node* loose = gwNodeNew();
  loose->extra_block = std::malloc(16);
  gClsTerminate();
#if defined(KORV3_SANITIZED_BUILD)
  EXPECT_TRUE(__asan_address_is_poisoned(&parent->description[0])) << "a freed scene's node is still in reach";
#endif

  gClsInit();
  gClsStartScene();
  gw_node* first = gwNodeNew();
  EXPECT_EQ(gwNodeSlotIndex(first), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);  // the block taken up again is aligned too
  EXPECT_EQ(gwNodeCountAllocated(), 2500);
  EXPECT_EQ(gwNodeCountUsed(), 1);
  for (int i = 1; i < 2500; ++i) ASSERT_EQ(gwNodeFromSlot(i), nullptr) << i;  // no slot live but the new one
  for (int i = 1; i < 2500; ++i) ASSERT_EQ(gwNodeSlotIndex(gwNodeNew()), i);  // the chain runs in order
  EXPECT_EQ(first->children, nullptr);
  EXPECT_EQ(first->extra_block, nullptr);
  gClsTerminate();  // frees nothing of the old scene's a second time
  EXPECT_EQ(gwNodeCountAllocated(), 0);
}

// Nodes start on a cache line, in the first block and in later ones, so that what the scans
// and tree walks read of a node lies in as few lines as its layout allows.
TEST_F(PoolTest, NodesStartOnACacheLine) {
  for (int i = 0; i < 2600; ++i) {
    gw_node* n = gwNodeNew();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(n) % 64, 0u) << "slot " << gwNodeSlotIndex(n);
  }
}

TEST_F(PoolTest, ReleaseRefusesLinkedNodesAndDoubleReleases) {
  gw_node* parent = object("parent");
  gw_node* child = object("child");
  ASSERT_EQ(gwNodeAddChild(parent, child), 0);
  EXPECT_EQ(gwNodeRelease(parent), 1);
  EXPECT_EQ(gwNodeRelease(child), 1);
  EXPECT_EQ(gwNodeRelease(nullptr), 5);
  EXPECT_EQ(parent->class_type, GW_CLASS_OBJECT3D);  // unchanged

  gw_node* loose = gwNodeNew();
  gwListRemove(GW_LIST_ALL, loose);
  const int used = gwNodeCountUsed();
  ASSERT_EQ(gwNodeRelease(loose), 0);
  gwNodePoolFree(loose);  // a second release would chain the slot twice
  EXPECT_EQ(qErrCount("released twice"), 1);
  EXPECT_EQ(gwNodeCountUsed(), used - 1);
  gw_node* a = gwNodeNew();
  gw_node* b = gwNodeNew();
  EXPECT_NE(a, b);
}

TEST_F(PoolTest, FatalAbortShowsTheBoxAndExitsNonzero) {
  // The box (standard error is where the platform shows it here), then the text in the logs.
  EXPECT_EXIT(gwFatalAbort("Brelk node resource failure: restarting your game usually solves this."),
              testing::ExitedWithCode(1),
              "This program must Abort\\.: Brelk node resource failure: restarting your game usually solves "
              "this\\.\n(.|\n)*Brelk node resource failure: restarting your game usually solves this\\.ABORT\\.  "
              "Shutting down");
  // Hardware mode 2 shows no box: the text in the logs is the first thing written.
  EXPECT_EXIT(
      {
        qVidHardwareMode = 2;
        gwFatalAbort("Stop here.");
      },
      testing::ExitedWithCode(1), "^Stop here\\.ABORT\\.  Shutting down\\.\\.\\.\n$");
}

// ---- callbacks ---------------------------------------------------------------------------------

std::string gCalls;
gw_node* gVictim = nullptr;
gw_node* gLate = nullptr;

int record(gw_node* n) {
  gCalls += n->description;
  return 0;
}

int deleteSelf(gw_node* n) {
  gCalls += n->description;
  EXPECT_EQ(gwNodeDeleteTree(n), 0);
  return 0;
}

// Gives gLate a callback at priority 3 (this node runs at 1) and gVictim one at its own priority.
int armOthers(gw_node* n) {
  gCalls += n->description;
  gwNodeSetActionCallback(gLate, record);
  gwNodeSetActionCallback(gVictim, record);
  return 0;
}

class CallbackTest : public ClsTest {
 protected:
  void SetUp() override {
    ClsTest::SetUp();
    gCalls.clear();
  }
};

TEST_F(CallbackTest, SetRunsNewestFirstAppendRunsInOrder) {
  struct Case {
    int (*attach)(gw_node*, gwActionCallback);
    const char* expected;
  } cases[] = {{gwNodeSetActionCallback, "CBA"}, {gwNodeAppendActionCallback, "ABC"}};
  for (const Case& c : cases) {
    gCalls.clear();
    std::vector<gw_node*> nodes;
    for (const char* name : {"A", "B", "C"}) {
      nodes.push_back(object(name));
      ASSERT_EQ(c.attach(nodes.back(), record), 0);
    }
    gwListRunActionCallbacks();
    EXPECT_EQ(gCalls, c.expected);
    for (gw_node* n : nodes) gwNodeDeleteTree(n);
  }
}

TEST_F(CallbackTest, ACallbackDeletingItsOwnNodeIsReleasedAtTheEndOfThePass) {
  gw_node* a = object("A");
  gw_node* b = object("B");
  gw_node* c = object("C");
  gwNodeAppendActionCallback(a, record);
  gwNodeAppendActionCallback(b, deleteSelf);
  gwNodeAppendActionCallback(c, record);
  const int used = gwNodeCountUsed();
  const int slot = gwNodeSlotIndex(b);

  gwListRunActionCallbacks();
  EXPECT_EQ(gCalls, "ABC");  // the others of that priority still ran
  EXPECT_EQ(gwNodeCountUsed(), used - 1);
  EXPECT_EQ(gwNodeFromSlot(slot), nullptr);
  EXPECT_EQ(gwListCount(GW_LIST_ACTION0 + 1), 2);

  gCalls.clear();
  gwListRunActionCallbacks();
  EXPECT_EQ(gCalls, "AC");
}

TEST_F(CallbackTest, CallbacksSetDuringThePass) {
  gw_node* arm = object("X");
  gVictim = object("V");  // same priority (1): goes to the front, not run in this pass
  gLate = object("L");    // priority 3: runs after the priority 1 list in the same frame
  gwNodeSetActionPriority(gLate, 3);
  gwNodeSetActionCallback(arm, armOthers);
  gwListRunActionCallbacks();
  EXPECT_EQ(gCalls, "XL");
  gCalls.clear();
  gwNodeSetActionCallback(arm, record);
  gwListRunActionCallbacks();
  EXPECT_EQ(gCalls, "VXL");
}

TEST_F(CallbackTest, InactiveNodesAndPrioritiesOutsideTheLists) {
  gw_node* a = object("A");
  gwNodeSetActionCallback(a, record);
  gwNodeSetActive(a, 0);
  gwListRunActionCallbacks();
  EXPECT_EQ(gCalls, "");
  EXPECT_EQ(gwListCount(GW_LIST_ACTION0 + 1), 1);  // keeps its entry
  gwNodeSetActive(a, 1);
  gwListRunActionCallbacks();
  EXPECT_EQ(gCalls, "A");

  gwNodeSetActionPriority(a, 9);  // off every list
  gCalls.clear();
  gwListRunActionCallbacks();
  EXPECT_EQ(gCalls, "");
  EXPECT_EQ(gwNodeSetActionCallback(a, record), 1);
  EXPECT_EQ(qErrCount("priority = 9"), 1);
  gwNodeSetActionPriority(a, 0);
  gwListRunActionCallbacks();
  EXPECT_EQ(gCalls, "A");
  EXPECT_EQ(gwListCount(GW_LIST_ACTION0 + 0), 1);
}

int deleteCamera(gw_node*) {
  gw_node* cam = gwListHead(GW_LIST_CAMERAS)->node;
  EXPECT_EQ(gwNodeFree(cam), 0);
  EXPECT_EQ(gwListCount(GW_LIST_CAMERAS), 1);  // marked, not yet unlinked
  EXPECT_EQ(gwListHead(GW_LIST_CAMERAS)->node, nullptr);
  return 0;
}

TEST_F(CallbackTest, NodesDeletedDuringAWalkStayCountedUntilThePurge) {
  gwCameraNew();
  gw_node* a = object("A");
  gwNodeSetActionCallback(a, deleteCamera);
  gwListRunCallbacks(gwListHead(GW_LIST_ACTION0 + 1));
  EXPECT_EQ(gwListCount(GW_LIST_CAMERAS), 0);
}

// ---- searches ----------------------------------------------------------------------------------

TEST_F(PoolTest, FindByPatternWithOneCursor) {
  for (const char* name : {"gun1", "gun22", "gunX", "gun7", "tank"}) gwNodeSetDescription(gwNodeNew(), name);
  auto all = [](gw_node* (*find)(const char*, int), const char* pattern) {
    std::string out;
    find(pattern, GW_LIST_ALL);
    while (gw_node* n = find(nullptr, GW_LIST_ALL)) out += std::string(n->description) + " ";
    return out;
  };
  // The all-nodes list holds the newest first.
  EXPECT_EQ(all(gwListFindWildcard, "gun*"), "gun7 gun1 ");
  EXPECT_EQ(all(gwListFindPrefix, "gun"), "gun7 gunX gun22 gun1 ");
  EXPECT_EQ(all(gwListFindExact, "gunX"), "gunX ");
  EXPECT_EQ(all(gwListFindWildcard, "gun**"), "gun22 ");
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "tank"), gwListHead(GW_LIST_ALL)->node);
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "gun"), nullptr);
}

TEST_F(PoolTest, CursorSurvivesTheNodeItStandsOnBeingPurged) {
  gw_node* a = gwCameraNew();
  gw_node* b = gwCameraNew();
  gwNodeSetDescription(a, "camA");
  gwNodeSetDescription(b, "camB");
  gwListFindPrefix("cam", GW_LIST_CAMERAS);
  EXPECT_EQ(gwListFindPrefix(nullptr, GW_LIST_CAMERAS), b);  // the cursor now stands on a's entry
  gwNodeFree(a);
  EXPECT_EQ(gwListFindPrefix(nullptr, GW_LIST_CAMERAS), nullptr);
  gwListFreeAllNodes();
  EXPECT_EQ(gwListFindPrefix(nullptr, GW_LIST_CAMERAS), nullptr);
}

// ---- deleting a whole scene ------------------------------------------------------------------

TEST_F(PoolTest, FreeAllNodesEmptiesThePoolAndTheLists) {
  // A chain of depth 5, the root under a world, plus lights and sounds linked to the world.
  gw_node* world = gwWorldNew();
  gw_node* at = world;
  for (int i = 0; i < 5; ++i) {
    gw_node* n = object("link");
    ASSERT_EQ(gwNodeAddChild(at, n), 0);
    at = n;
  }
  gw_node* light = gwLightNew();
  gw_node* sound = gwSoundNew();
  gwWorldAddLight(world, light);
  gwWorldAddSound(world, sound);
  gwNodeAddChild(at, gwCameraNew());
  gwNodeSetActionCallback(at, record);
  gw_node* seq = gwSequenceNew();
  gwSequenceAddChild(seq, gwWindowNew(), 0, 1.0f);
  gwDisplayNew();
  gwNodeAddChild(at, gwLODNew());
  gwListFlushUpdates();

  ASSERT_EQ(gwListFreeAllNodes(), 0);
  EXPECT_EQ(gwNodeCountUsed(), 0);
  for (int list = 0; list < GW_LIST_COUNT; ++list) EXPECT_EQ(gwListCount(list), 0) << list;
  // The lists work again afterwards.
  gw_node* again = gwCameraNew();
  EXPECT_EQ(gwListHead(GW_LIST_CAMERAS)->node, again);
}

// The list entries of a freed scene are taken up again by the next one: its lists must hold
// its own nodes only, in order, and until then the old scene's entries are out of reach (a
// pointer kept across the two scenes is reported, as a freed entry was before).
TEST_F(PoolTest, ASceneAfterAFreedOneStartsWithFreshListEntries) {
  std::vector<gw_node*> old;
  for (int i = 0; i < 1500; ++i) old.push_back(object("old"));  // more entries than one block holds
  gwListFlushUpdates();
  gw_list_entry* stale = gwListHead(GW_LIST_ALL);
  while (stale->next) stale = stale->next;  // the oldest node's entry: one of the first block
  ASSERT_EQ(gwListFreeAllNodes(), 0);
#if defined(KORV3_SANITIZED_BUILD)
  EXPECT_TRUE(__asan_address_is_poisoned(&stale->node)) << "a freed scene's list entry is still in reach";
#else
  (void)stale;
#endif

  std::vector<gw_node*> fresh;
  for (int i = 0; i < 3000; ++i) fresh.push_back(object("new"));
  gw_node* camera = gwCameraNew();
  EXPECT_EQ(gwListCount(GW_LIST_CAMERAS), 1);
  EXPECT_EQ(gwListHead(GW_LIST_CAMERAS)->node, camera);
  std::vector<gw_node*> listed;
  for (gw_list_entry* e = gwListHead(GW_LIST_ALL); e; e = e->next) {
    EXPECT_EQ(e->removed, 0u);
    listed.push_back(e->node);
  }
  fresh.push_back(camera);
  EXPECT_EQ(listed, std::vector<gw_node*>(fresh.rbegin(), fresh.rend()));  // newest first
  ASSERT_EQ(gwListFreeAllNodes(), 0);                                      // frees nothing of either scene twice
  EXPECT_EQ(gwNodeCountUsed(), 0);
}

TEST_F(PoolTest, TearingDownWithoutListMaintenance) {
  // The mission unload switches list maintenance off and deletes its trees; the entries they
  // leave behind are skipped when the scene is freed, even once their slots are used again.
  gw_node* root = object("root");
  gwNodeAddChild(root, object("child"));
  gwListSetMaintenance(0);
  ASSERT_EQ(gwNodeDeleteTree(root), 0);
  gwListSetMaintenance(1);
  EXPECT_EQ(gwNodeCountUsed(), 0);
  EXPECT_EQ(gwListCount(GW_LIST_ALL), 2);
  gw_node* reused = object("reused");
  ASSERT_EQ(gwListFreeAllNodes(), 0);
  EXPECT_EQ(gwNodeCountUsed(), 0);
  EXPECT_EQ(qErrCount("released twice"), 0);
  EXPECT_NE(reused, nullptr);
}

TEST_F(PoolTest, NodesWithoutClassStayUntilTheSceneIsFreed) {
  gw_node* bare = gwNodeNew();
  EXPECT_EQ(gwNodeFree(bare), 1);
  EXPECT_EQ(qErrCount("Unrecognized node class type for node: Default_node_name"), 1);
  bare->extra_block = std::malloc(16);
  gw_node* parent = object("parent");
  gwNodeLinkChild(parent, bare);
  gwNodeRequestUpdate(bare);
  gwListFreeAllNodes();
  EXPECT_EQ(gwNodeCountUsed(), 1);
  EXPECT_EQ(gwNodeFromSlot(gwNodeSlotIndex(bare)), bare);
  EXPECT_EQ(bare->update_entry, nullptr);
  gwNodeRequestUpdate(bare);  // the lists work for it again
  EXPECT_EQ(gwListHead(GW_LIST_UPDATE)->node, bare);
  gClsFreeScene();  // gives back its slot and its blocks
  EXPECT_EQ(gwNodeCountAllocated(), 0);
}

}  // namespace
