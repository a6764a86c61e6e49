// Scene graph module start and stop, scenes, and the helpers the node files share.
#include "qClass.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qClsLocal.h"
#include "qPool.h"
#include "qSave.h"
#include "qVideo.h"

// Holds the scene graph's one shared state and takes it through its life: gClsInit sets the start
// values, gClsStartScene opens a scene, gClsFreeScene empties it, and gClsTerminate does that
// before it puts the state back to its defaults. That order matters, since the node pool hangs off
// gCls and its blocks would be lost if the state were overwritten first. The remaining functions
// check a node's class, report errors and edit or copy arrays of node pointers.
ClsState gCls;

// ---- module and scene -------------------------------------------------------------------------

int gClsInit() {
  gCls.lightStamp = 1;
  gCls.lightFreeze = 0;
  gCls.relight = 0;
  gwCameraResetModule();
  gwDIResetOptions();
  return 0;
}

int gClsTerminate() {
  gClsFreeScene();
  gCls = ClsState{};
  gwCameraResetModule();
  gwRenderReset();
  gwDIResetOptions();
  return 0;
}

void gClsSetSaveRegistry(void* registry) { gCls.saveRegistry = registry; }

int gClsStartScene() {
  gwSetPreRenderHook(nullptr);
  gwSetPostRenderHook(nullptr);
  // The registry has to be set before the scene starts, or the world's save and restore calls are
  // not registered; gClsTerminate forgets it with the rest of gCls.
  if (gCls.saveRegistry) qSaveRegisterClient("GWWorld", gwWorldSaveAll, gwWorldRestore, 1000, nullptr);
  gCls.sceneStarted = 1;
  return 0;
}

int gClsSceneStarted() { return gCls.sceneStarted; }

Q_POOL_LOOP void gClsFreeNodes() {
  gwListFreeAllNodes();
  if (!gCls.pool.slotsAllocated) return;
  // Nodes the deletion refused (no class, or still linked) give their heap blocks back
  // before their slots go.
  for (int b = 0; b < gCls.pool.blockCount; ++b)
    for (int i = 0; i < gCls.pool.slotsPerBlock; ++i)
      if (gCls.pool.blocks[b][i].live) gwNodeFreeOwned(&gCls.pool.blocks[b][i].node);
  // A second pass, so that every slot is still there while the first frees what live nodes own.
  for (int b = 0; b < gCls.pool.blockCount; ++b) gwNodePoolGiveBlock(gCls.pool.blocks[b]);
  std::free(gCls.pool.blocks);
  gCls.pool.blocks = nullptr;
  gCls.pool.blockCount = 0;
  gCls.pool.slotsAllocated = 0;
  gCls.pool.nodesInUse = 0;
  // -1 is the empty chain; 0 would name a slot in a block already given back.
  gCls.pool.freeHead = -1;
}

int gClsFreeScene() {
  gClsFreeNodes();
  gwSetPreRenderHook(nullptr);
  gwSetPostRenderHook(nullptr);
  gClsClearSceneFileName();
  gCls.sceneStarted = 0;
  return 0;
}

// Leaves the node's slot and its entries in other nodes' arrays alone. Pointers are nulled as they
// go, so a second call frees nothing twice.
void gwNodeFreeOwned(gw_node* node) {
  if (node->graphics_data) {
    gwModelRelease(node->graphics_data);
    node->graphics_data = nullptr;
  }
  if (void* data = node->class_data) {
    // These arrays are reached through the class data, so they go before it.
    switch (node->class_type) {
      case GW_CLASS_LIGHT: std::free(static_cast<gw_light*>(data)->worlds); break;
      case GW_CLASS_SOUND: std::free(static_cast<gw_sound*>(data)->worlds); break;
      case GW_CLASS_WORLD: gwWorldFreeOwned(static_cast<gw_world*>(data)); break;
      default: break;
    }
    std::free(data);
    node->class_data = nullptr;
  }
  std::free(node->children);
  std::free(node->parents);
  std::free(node->extra_block);
  node->children = node->parents = nullptr;
  node->extra_block = nullptr;
  node->child_count = node->parent_count = 0;
}

// ---- shared helpers ---------------------------------------------------------------------------

void* gwClassData(gw_node* node, uint32_t cls, int* status) {
  if (!node) {
    Q_REPORT(QERR_FAILURE, "Null node pointer.");
    if (status) *status = 5;
    return nullptr;
  }
  if (node->class_type != cls) {
    Q_REPORT(QERR_FAILURE, "Bad Class Found.\n Wanted (%d)\n Found (%d)", static_cast<int>(cls),
             static_cast<int>(node->class_type));
    if (status) *status = 3;
    return nullptr;
  }
  // Shares status 5 with a null node; only the report tells them apart.
  if (!node->class_data) {
    Q_REPORT(QERR_FAILURE, "Null class data pointer");
    if (status) *status = 5;
    return nullptr;
  }
  if (status) *status = 0;
  return node->class_data;
}

void gwReportOld(const char* source, int line, const char* format, ...) {
  int n = std::snprintf(qErrBuffer, sizeof qErrBuffer, "%s: Line %d: ", source, line);
  // snprintf returns the length it wanted. A prefix that failed or did not fit is dropped, which
  // keeps the size left below from wrapping round.
  if (n < 0 || n >= static_cast<int>(sizeof qErrBuffer)) n = 0;
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(qErrBuffer + n, sizeof qErrBuffer - n, format, ap);
  va_end(ap);
  qErrReportOld(QERR_FAILURE);
}

uint32_t gwFrameCount() { return qVidFrameCount; }

int gwArrayAppend(gw_node*** array, int32_t* count, gw_node* node) {
  auto* grown = static_cast<gw_node**>(std::realloc(*array, sizeof(gw_node*) * (*count + 1)));
  // A failed realloc leaves the old block valid, so array and count still match.
  if (!grown) return 1;
  grown[(*count)++] = node;
  *array = grown;
  return 0;
}

int gwArrayRemove(gw_node** array, int32_t* count, const gw_node* node) {
  for (int i = 0; i < *count; ++i)
    if (array[i] == node) {
      // With 5 entries and a match at 1, the 3 after it move down; a match at the end moves none.
      std::memmove(&array[i], &array[i + 1], sizeof(gw_node*) * (*count - i - 1));
      --*count;
      return 0;
    }
  return 1;
}

gwNodeSnapshot::gwNodeSnapshot(gw_node* const* nodes, int count) : data_(local_), count_(count > 0 ? count : 0) {
  // Up to 8 pointers stay in the object and a ninth needs the heap. Only pointers are copied, not
  // the nodes.
  if (count_ > 8) data_ = new gw_node*[count_];
  if (count_) std::memcpy(data_, nodes, sizeof(gw_node*) * count_);
}

gwNodeSnapshot::~gwNodeSnapshot() {
  if (data_ != local_) delete[] data_;
}
