// The scene graph's module state and the helpers its files share.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qClass.h"
#include "qError.h"

// A pool slot: the node record and its slot word, plus whether the slot is handed out (the
// pool refuses to chain a slot twice). Slots start on a cache line (blocks come from
// gwCacheLineAlloc), so a node's first 48 bytes are one line and its first 128 two.
struct alignas(64) gwSlot {
  gw_node node;
  uint32_t slot_word;
  uint32_t live;
};

// Zeroed memory for count records of size bytes starting on a cache line; freed with std::free.
inline void* gwCacheLineAlloc(size_t count, size_t size) {
  if (count != 0 && size > SIZE_MAX / count) return nullptr;
  const size_t bytes = (count * size + 63) & ~size_t{63};
  void* p = std::aligned_alloc(64, bytes == 0 ? 64 : bytes);
  if (p) std::memset(p, 0, bytes == 0 ? 64 : bytes);
  return p;
}

struct gwList {
  gw_list_entry* head;
  gw_list_entry* tail;
  int purge_pending;
};

// The node pool: slot i lies in block i / slotsPerBlock at i mod slotsPerBlock; free slots
// are chained through their slot words from freeHead (-1: none).
struct gw_node_pool {
  int slotsPerBlock = GW_POOL_BLOCK_SLOTS;
  gwSlot** blocks = nullptr;  // one heap block of slots per element
  int blockCount = 0;
  int slotsAllocated = 0;  // blockCount x slotsPerBlock
  int nodesInUse = 0;      // handed out and not released
  int freeHead = -1;
};

// The whole module state; gClsTerminate puts it back to these values.
struct ClsState {
  gw_node_pool pool;

  // Lists.
  gwList lists[GW_LIST_COUNT] = {};
  int purgeAllowed = 1;
  int maintenance = 1;
  gw_list_entry* deleteQueue = nullptr;
  gw_list_entry** entryBlocks = nullptr;
  int entryBlockCount = 0;
  gw_list_entry* entryFree = nullptr;
  gw_list_entry* findCursor = nullptr;
  std::string findPattern;
  int64_t frontKey = 0;  // keys of the entries pushed and appended last
  int64_t backKey = 0;
  // The flush in progress: it goes on from the entry it took last (key) unless an entry before
  // that one may have come alive again or the list was unlinked under it (rewind).
  struct {
    int active;
    int64_t cursorKey;
    int rewind;
  } flush = {};

  // Tree operations.
  uint32_t lightStamp = 1;
  int lightFreeze = 0;
  int relight = 0;
  uint32_t movedStamp = 0;
  int sceneStarted = 0;
  void* saveRegistry = nullptr;

  // Tree copies.
  int copyModels = 1;
  int remapMaterials = 0;
  int onlyWhenNeeded = 0;

  // Render hooks and the scene file name.
  gwRenderHook preRenderHook = nullptr;
  gwRenderHook postRenderHook = nullptr;
  std::string sceneFileName;  // any length
};

extern ClsState gCls;

// Moving window of a changed node, in presented frames.
inline constexpr uint32_t GW_MOVED_FRAMES = 160;

// The class data of a node of the given class; null (reported, *status 3 or 5) otherwise.
void* gwClassData(gw_node* node, uint32_t cls, int* status);
template <typename T>
T* gwData(gw_node* node, uint32_t cls, int* status) {
  return static_cast<T*>(gwClassData(node, cls, status));
}

// "%s: Line %d: " and the message, through the older report entry.
void gwReportOld(const char* source, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The presented-frame count used for stamps.
uint32_t gwFrameCount();
// Marks the subtree moved when the node's window has run out (moved stamp = frame + 160).
void gwNodeMarkMovedIfDue(gw_node* node);
// Clears an update-list entry's mark (its node needs an update again).
void gwUpdateEntryRevive(gw_list_entry* entry);
// Appends the node to the update list and marks it as needing an update.
void gwNodeRequestUpdateAppend(gw_node* node);
// Called as a node is marked as needing an update: a world holding it among its own children
// (outside the cells) walks them again at its next update.
inline void gwNodeNoteNeedsUpdate(gw_node* node) {
  for (int i = 0; i < node->parent_count; ++i) {
    gw_node* p = node->parents[i];
    if (p->class_type != GW_CLASS_WORLD || !p->class_data) continue;
    if (node->cell_column < 0 || node->cell_row < 0 || node->parent_count > 1)
      static_cast<gw_world*>(p->class_data)->children_current = 0;
  }
}
// The world walks its own children again at its next update (one was just linked).
inline void gwWorldChildrenChanged(gw_node* world) {
  if (world->class_type == GW_CLASS_WORLD && world->class_data)
    static_cast<gw_world*>(world->class_data)->children_current = 0;
}
// The grid a cell size gives over a world's extents: 0 with its columns and rows; 1 when the
// size gives none (a size or extent of the wrong sign, zero, NaN or an infinite size); 2 when
// it holds more cells than a partition may.
int gwPartitionGrid(const gw_world* w, float sx, float sz, int* columns, int* rows);
// Sets the values a world works out from its cell size: half a cell, its inverse, the diagonal.
void gwPartitionDerive(gw_world* w);
// ---- what partition cells reach of each other (gwWorldReach.cpp) ----
// A node sits in the cell its box fits within the partition's tolerance, so its box may reach
// over the cell's edges into the cells around it. Each cell with such nodes keeps them with their
// x, z boxes, and each cell they reach into keeps, per neighbour, the x, z rectangle of what that
// neighbour reaches into it: a query in a cell tests a neighbour only where the neighbour's
// nodes are. Cells with neither have no record.
// The eight neighbours' column and row steps; direction 7 - d is the opposite of d.
inline constexpr int kGwReachStep[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
struct gwReachNode {
  gw_node* node;
  float x0, x1, z0, z1;  // its box in world x, z
};
struct gw_cell_reach {
  int32_t column, row;  // the cell's own place in the grid
  int32_t count, capacity;
  gwReachNode* nodes;  // the cell's nodes whose boxes leave it
  float in[8][4];      // x0, x1, z0, z1 of what the neighbour at kGwReachStep[d] reaches into
                       // this cell, where the cell's reach_in has bit d
};
// The node, placed in the cell at (column, row) or moved within it, has the world box given
// (null: its box is worked out from its bounds and own matrix); the cell's record and those
// of its neighbours follow it. Cheap when the box stays inside the cell and the cell has no
// record.
void gwReachPlace(gw_world* w, int column, int row, gw_node* node, const qBox* box);
// The node left the cell at (column, row).
void gwReachRemove(gw_world* w, int column, int row, gw_node* node);
// Frees a cell's record.
void gwReachFree(gw_partition_cell* cell);
// Builds every cell's record again from its nodes; clears reach_stale.
void gwReachRebuild(gw_world* w);

// 1 when linking child under parent would make a cycle (child is parent or an ancestor of it).
int gwNodeWouldCycle(const gw_node* parent, const gw_node* child);
// Grows a node-pointer array by one element; 0, or 1 (array unchanged) when memory runs out.
int gwArrayAppend(gw_node*** array, int32_t* count, gw_node* node);
// Removes the first occurrence, keeping the order; 1 when absent.
int gwArrayRemove(gw_node** array, int32_t* count, const gw_node* node);
// Frees every heap block a node owns beyond its record (class data and the class's arrays,
// the child and parent arrays, the extra block); used when the pool is freed under it.
void gwNodeFreeOwned(gw_node* node);
void gwWorldFreeOwned(gw_world* data);
// Deletes every node and frees the pool (the rest of the scene state stays).
void gClsFreeNodes();
// Gives a freed pool block back; the next block the pool grows by reuses it.
void gwNodePoolGiveBlock(gwSlot* block);
// A zeroed pool block (the one given back last when there is one), or null.
gwSlot* gwNodePoolTakeBlock();

// A copy of a node array that stays valid while the node's own array changes.
class gwNodeSnapshot {
 public:
  gwNodeSnapshot(gw_node* const* nodes, int count);
  ~gwNodeSnapshot();
  gwNodeSnapshot(const gwNodeSnapshot&) = delete;
  gwNodeSnapshot& operator=(const gwNodeSnapshot&) = delete;
  int size() const { return count_; }
  gw_node* operator[](int i) const { return data_[i]; }

 private:
  gw_node* local_[8];
  gw_node** data_;
  int count_;
};

// The model calls of the scene graph, all in one place (gwModelCalls.cpp).
void gwModelRelease(Model3D* model);
void gwModelAddRef(Model3D* model);
int gwModelRefCount(Model3D* model);
void gwModelComputeBounds(Model3D* model, qBox* box);
int gwModelFree(Model3D* model);
Model3D* gwModelCopy(Model3D* model, int remapMaterials, int onlyWhenNeeded);
int gwModelNeedsCopy(Model3D* model);
void gwModelSetLighting(Model3D* model, int on);
int gwModelIsUprightFacade(Model3D* model);
// The world's fog colour handed on to the rasteriser after fog changes.
void gwModelApplyFogColor();
// The world's lights handed to the per-frame light collection (count 0: none).
void gwModelLightsCollect(gw_node** lights, gw_light** data, int count);

// The rasteriser calls of the scene graph, all in one place (gwRasterCalls.cpp).
void gwRasterSetLightColor(const qVec3* rgb);
void gwRasterAddOccluder(const qVec3* vertices, int count);
