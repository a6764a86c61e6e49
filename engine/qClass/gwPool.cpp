// The node pool: blocks of 2500 slots with a free chain through each slot's word, and the
// fatal end when no slot can be had.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/plCore.h"
#include "qClsLocal.h"
#include "qGame.h"
#include "qPool.h"
#include "qVideo.h"

namespace {

// Sign-extends the low 24 bits of a slot word: the chain's end 0xFFFFFF reads as -1.
int chainNext(uint32_t word) {
  int32_t v = static_cast<int32_t>(word & GW_SLOT_INDEX_MASK);
  // With bit 23 set, 0xFFFFFF is 16777215, and less 16777216 that gives the -1 gwNodeNew tests
  // for. A plain index such as 2501 passes through unchanged.
  return (v & 0x800000) ? v - 0x1000000 : v;
}

// Splits a pool-wide index into block and slot: with 2500 slots a block, index 5003 is slot 3 of
// block 2. Null for the chain's end (-1) and for indices past the allocated slots.
gwSlot* slotAt(int index) {
  if (index < 0 || index >= gCls.pool.slotsAllocated) return nullptr;
  return &gCls.pool.blocks[index / gCls.pool.slotsPerBlock][index % gCls.pool.slotsPerBlock];
}

const char* const kNodeResourceFailure = "Brelk node resource failure: restarting your game usually solves this.";

// A block of the last scene, taken up by the next scene's first block.
QKeptBlock& keptBlock() {
  static QKeptBlock kept;
  return kept;
}

}  // namespace

void gwNodePoolGiveBlock(gwSlot* block) { keptBlock().Give(block, gCls.pool.slotsPerBlock, sizeof(gwSlot)); }

gwSlot* gwNodePoolTakeBlock() {
  return static_cast<gwSlot*>(keptBlock().Take(gCls.pool.slotsPerBlock, sizeof(gwSlot), alignof(gwSlot)));
}

// Returns 0 when a block was added and 1 otherwise. A failure leaves the chain and the slot counts
// as they were.
Q_POOL_LOOP int gwNodePoolGrow() {
  auto** table = static_cast<gwSlot**>(std::realloc(gCls.pool.blocks, sizeof(gwSlot*) * (gCls.pool.blockCount + 1)));
  if (!table) return 1;
  // realloc may have moved the table and freed the old one, so the new pointer is stored before a
  // later step can fail. The extra entry stays unused until blockCount rises.
  gCls.pool.blocks = table;
  gwSlot* block = gwNodePoolTakeBlock();
  if (!block) return 1;
  // Slot indices must fit the 24 bits of the chain.
  if (gCls.pool.slotsAllocated + gCls.pool.slotsPerBlock >= static_cast<int>(GW_SLOT_INDEX_MASK)) {
    gwNodePoolGiveBlock(block);
    return 1;
  }
  const int first = gCls.pool.slotsAllocated;
  // The head is replaced, not linked to, so the chain must be empty here, as it is when gwNodeNew
  // calls.
  gCls.pool.freeHead = first;
  gCls.pool.slotsAllocated += gCls.pool.slotsPerBlock;
  // Links the block in index order: with first = 2500, slot 0 names 2501 and so on, and the last
  // slot gets the end mark.
  for (int i = 0; i < gCls.pool.slotsPerBlock; ++i)
    block[i].slot_word = (i + 1 < gCls.pool.slotsPerBlock) ? static_cast<uint32_t>(first + i + 1) : GW_SLOT_INDEX_MASK;
  gCls.pool.blocks[gCls.pool.blockCount++] = block;
  return 0;
}

gw_node* gwNodeNew() {
  if (gCls.pool.freeHead == -1) gwNodePoolGrow();
  // The grow's result is not looked at: if it failed, the head is still -1 and this test ends the
  // program.
  if (gCls.pool.freeHead == -1) gwFatalAbort(kNodeResourceFailure);
  gwSlot* slot = slotAt(gCls.pool.freeHead);
  gCls.pool.freeHead = chainNext(slot->slot_word);
  std::memset(&slot->node, 0, sizeof slot->node);
  slot->live = 1;
  ++gCls.pool.nodesInUse;
  gw_node* node = &slot->node;
  gwListPush(GW_LIST_ALL, node);
  node->flags = GW_NODE_FLAGS_NEW;
  node->action_priority = 1;
  // The zero left by memset would name a real cell, column 0 and row 0 of the partition.
  node->cell_column = -1;
  node->cell_row = -1;
  node->zone_id = 255;
  std::strcpy(node->description, "Default_node_name");
  return node;
}

// The inverse of slotAt. Blocks lie anywhere in memory, so each one's address range is tried in
// turn; -1 for null or a foreign pointer.
int gwNodeSlotIndex(const gw_node* node) {
  if (!node) return -1;
  auto addr = reinterpret_cast<uintptr_t>(node);
  for (int b = 0; b < gCls.pool.blockCount; ++b) {
    auto base = reinterpret_cast<uintptr_t>(gCls.pool.blocks[b]);
    uintptr_t end = base + sizeof(gwSlot) * gCls.pool.slotsPerBlock;
    if (addr < base || addr >= end) continue;
    uintptr_t offset = addr - base;
    // A node's address is taken for its slot's, which needs node at the very start of gwSlot. A
    // pointer into the middle of a slot is refused.
    if (offset % sizeof(gwSlot) != 0) return -1;
    return b * gCls.pool.slotsPerBlock + static_cast<int>(offset / sizeof(gwSlot));
  }
  return -1;
}

// An index kept after a release gives null while the slot is free, but the new node once the slot
// is reused.
gw_node* gwNodeFromSlot(int index) {
  gwSlot* slot = slotAt(index);
  return (slot && slot->live) ? &slot->node : nullptr;
}

// The slot must not be on the chain already, or the chain would loop; gwNodePoolFree checks live
// before it calls here.
void gwNodePoolPut(int index) {
  gwSlot* slot = slotAt(index);
  if (!slot) {
    Q_REPORT(QERR_FAILURE, "Node slot %d is not in the node pool", index);
    return;
  }
  if (slot->live) --gCls.pool.nodesInUse;
  slot->live = 0;
  // Only the low 24 bits take the old head (-1 becomes 0xFFFFFF); the upper eight keep their
  // value. The slot freed last is the next one handed out.
  slot->slot_word =
      (slot->slot_word & ~GW_SLOT_INDEX_MASK) | (static_cast<uint32_t>(gCls.pool.freeHead) & GW_SLOT_INDEX_MASK);
  gCls.pool.freeHead = index;
}

void gwNodePoolFree(gw_node* node) {
  const int index = gwNodeSlotIndex(node);
  if (index < 0) {
    Q_REPORT(QERR_FAILURE, "Node %p does not lie in the node pool", static_cast<void*>(node));
    return;
  }
  if (!slotAt(index)->live) {
    Q_REPORT(QERR_FAILURE, "Node slot %d released twice", index);
    return;
  }
  gwNodePoolPut(index);
}

// Refuses with 1 while the node still has children, parents or a model, so these must be detached
// first. Null gives 5.
int gwNodeRelease(gw_node* node) {
  if (!node) return 5;
  if (node->child_count > 0 || node->parent_count > 0 || node->graphics_data) return 1;
  std::free(node->children);
  std::free(node->parents);
  node->children = nullptr;
  node->parents = nullptr;
  if (node->class_data) {
    std::free(node->class_data);
    node->class_data = nullptr;
    node->class_type = GW_CLASS_NONE;
  }
  gwNodePoolFree(node);
  return 0;
}

int gwNodeCountAllocated() { return gCls.pool.slotsAllocated; }
int gwNodeCountUsed() { return gCls.pool.nodesInUse; }

void gwFatalAbort(const char* text) {
  if (!text) text = "";
  if (qVidHardwareMode != 2) {
    qVidHoldOutput(0);
    qVidFlipToGDI();
    plCursorShow(true);
    plMessageBox(qUtlMainWnd, text, "This program must Abort.", PL_MB_ICONHAND);
    plCursorShow(false);
    qVidHoldOutput(1);
  }
  // The text goes to both logs in every mode (in mode 2 no box may be shown).
  std::fprintf(stdout, "%sABORT.  Shutting down...\n", text);
  std::fprintf(stderr, "%sABORT.  Shutting down...\n", text);
  // Flushed before the shutdown calls, so the text is out however the process ends.
  std::fflush(stdout);
  std::fflush(stderr);
  qVidClose();
  qUtlFatalExit();
}
