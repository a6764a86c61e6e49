// The sixteen node lists: pooled entries, removal by marking, purges, the deletion queue and
// the searches by name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qClsLocal.h"
#include "qPool.h"

namespace {

constexpr int kEntriesPerBlock = 2500;

bool validList(int list) { return list >= 0 && list < GW_LIST_COUNT; }

// The first entry block of the last scene, taken up by the next scene's first block: a scene
// started per mission (or per fuzz input) then faults in no fresh pages for its entries.
QKeptBlock& keptEntryBlock() {
  static QKeptBlock kept;
  return kept;
}

// Adds a block of entries: the first is returned, the others are chained in address order.
Q_POOL_LOOP gw_list_entry* growEntryPool() {
  auto** table =
      static_cast<gw_list_entry**>(std::realloc(gCls.entryBlocks, sizeof(gw_list_entry*) * (gCls.entryBlockCount + 1)));
  if (table) gCls.entryBlocks = table;
  auto* block =
      table ? static_cast<gw_list_entry*>(keptEntryBlock().Take(kEntriesPerBlock, sizeof(gw_list_entry))) : nullptr;
  if (!block) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  gCls.entryBlocks[gCls.entryBlockCount++] = block;
  for (int i = 1; i < kEntriesPerBlock; ++i) {
    block[i].prev = (i > 1) ? &block[i - 1] : nullptr;
    block[i].next = (i + 1 < kEntriesPerBlock) ? &block[i + 1] : nullptr;
  }
  gCls.entryFree = &block[1];
  return &block[0];
}

// Links an entry for the node at the front or the tail.
gw_list_entry* linkEntry(int list, gw_node* node, bool front) {
  gw_list_entry* e = gwListEntryAlloc();
  e->node = node;
  gwList& l = gCls.lists[list];
  if (list == GW_LIST_UPDATE) {
    // Only the update list needs the order of its entries (the flush goes on from a key).
    if (!l.head) gCls.frontKey = gCls.backKey = 0;
    e->key = front ? --gCls.frontKey : ++gCls.backKey;
    if (front && gCls.flush.active) gCls.flush.rewind = 1;
  }
  if (front) {
    e->next = l.head;
    if (l.head) l.head->prev = e;
    l.head = e;
    if (!l.tail) l.tail = e;
  } else {
    e->prev = l.tail;
    if (l.tail) l.tail->next = e;
    l.tail = e;
    if (!l.head) l.head = e;
  }
  return e;
}

void unlinkEntry(int list, gw_list_entry* e) {
  gwList& l = gCls.lists[list];
  if (e->prev)
    e->prev->next = e->next;
  else
    l.head = e->next;
  if (e->next)
    e->next->prev = e->prev;
  else
    l.tail = e->prev;
  // The search cursor never stays on an entry that goes back to the pool.
  if (gCls.findCursor == e) gCls.findCursor = e->next;
  if (list == GW_LIST_UPDATE && gCls.flush.active) gCls.flush.rewind = 1;
}

// The update-list bookkeeping after an entry is linked: the node's entry, flag bit 0, the
// entry's mark, and the ancestors that are not worlds appended behind it (walked without
// recursion, in the order the recursive append would take them).
void enterUpdateList(gw_node* node, gw_list_entry* e) {
  node->update_entry = e;
  node->flags |= GW_NODE_ON_UPDATE_LIST;
  e->removed = (node->flags & GW_NODE_NEEDS_UPDATE) ? 0 : 1;
  // One stack kept per thread (every moved node comes here every frame); entries above base
  // are this call's.
  thread_local std::vector<gw_node*> pending;
  const size_t base = pending.size();
  auto pushParents = [](gw_node* n) {
    for (int i = n->parent_count - 1; i >= 0; --i) pending.push_back(n->parents[i]);
  };
  pushParents(node);
  while (pending.size() > base) {
    gw_node* p = pending.back();
    pending.pop_back();
    if (!p || p->class_type == GW_CLASS_WORLD || (p->flags & GW_NODE_ON_UPDATE_LIST)) continue;
    gw_list_entry* pe = linkEntry(GW_LIST_UPDATE, p, false);
    p->update_entry = pe;
    p->flags |= GW_NODE_ON_UPDATE_LIST;
    pe->removed = (p->flags & GW_NODE_NEEDS_UPDATE) ? 0 : 1;
    pushParents(p);
  }
}

// An entry taken off its list. While purging is allowed, an entry of any list but the update
// list (whose flush keeps its place in the list across updates) goes at once: the purge that
// would follow walks the whole list, once for every node deleted, and deleting the nodes of a
// large scene one by one cost the square of their number. Under a walk it is only marked.
void markEntry(int list, gw_list_entry* e) {
  if (list != GW_LIST_UPDATE && gCls.purgeAllowed) {
    unlinkEntry(list, e);
    gwListEntryFree(e);
    return;
  }
  e->node = nullptr;
  e->removed = 1;
  gCls.lists[list].purge_pending = 1;
}

// Class code -> class list, -1 for classes without one, -2 for unknown codes.
int classList(uint32_t cls) {
  switch (cls) {
    case GW_CLASS_CAMERA: return GW_LIST_CAMERAS;
    case GW_CLASS_WORLD: return GW_LIST_WORLDS;
    case GW_CLASS_WINDOW: return GW_LIST_WINDOWS;
    case GW_CLASS_DISPLAY: return GW_LIST_DISPLAYS;
    case GW_CLASS_SEQUENCE: return GW_LIST_SEQUENCES;
    case GW_CLASS_ANIMATE: return GW_LIST_ANIMATES;
    case GW_CLASS_LIGHT: return GW_LIST_LIGHTS;
    case GW_CLASS_SOUND: return GW_LIST_SOUNDS;
    case GW_CLASS_OBJECT3D:
    case GW_CLASS_LOD:
    case GW_CLASS_SWITCH: return -1;
    default: return -2;
  }
}

int acceptPrefix(const char* description, const char* pattern, int length) {
  return std::strncmp(description, pattern, static_cast<size_t>(length)) == 0;
}

int acceptExact(const char* description, const char* pattern, int) { return std::strcmp(description, pattern) == 0; }

int acceptWildcard(const char* description, const char* pattern, int) {
  for (;; ++description, ++pattern) {
    if (*description == 0) return *pattern == 0;
    if (*pattern == '*') {
      if (*description < '0' || *description > '9') return 0;
    } else if (*pattern != *description) {
      return 0;
    }
  }
}

// The node's description, bounded by the record even when it lacks its terminator.
std::string describe(const gw_node* n) { return std::string(n->description, strnlen(n->description, 36)); }

}  // namespace

// ---- entries ----------------------------------------------------------------------------------

gw_list_entry* gwListEntryAlloc() {
  gw_list_entry* e;
  if (!gCls.entryFree) {
    e = growEntryPool();
  } else {
    e = gCls.entryFree;
    gCls.entryFree = e->next;
    if (gCls.entryFree) gCls.entryFree->prev = nullptr;
  }
  *e = {};
  return e;
}

void gwListEntryFree(gw_list_entry* e) {
  if (!e) return;
  *e = {};
  e->next = gCls.entryFree;
  if (gCls.entryFree) gCls.entryFree->prev = e;
  gCls.entryFree = e;
}

// ---- linking and removal ----------------------------------------------------------------------

int gwListPush(int list, gw_node* node) {
  if (!validList(list) || !node) return 1;
  gw_list_entry* e = linkEntry(list, node, true);
  if (list == GW_LIST_UPDATE) {
    gwNodeMarkMovedIfDue(node);
    enterUpdateList(node, e);
  }
  return 0;
}

int gwListAppend(int list, gw_node* node) {
  if (!validList(list) || !node) return 1;
  gw_list_entry* e = linkEntry(list, node, false);
  if (list == GW_LIST_UPDATE) enterUpdateList(node, e);
  return 0;
}

void gwNodeRequestUpdate(gw_node* node) {
  if (!node) return;
  if (!(node->flags & GW_NODE_ON_UPDATE_LIST)) {
    gwListPush(GW_LIST_UPDATE, node);
    node->flags |= GW_NODE_ON_UPDATE_LIST;
  }
  if (!(node->flags & GW_NODE_NEEDS_UPDATE)) gwNodeNoteNeedsUpdate(node);
  node->flags |= GW_NODE_NEEDS_UPDATE;
  if (node->update_entry) gwUpdateEntryRevive(node->update_entry);
}

void gwNodeRequestUpdateAppend(gw_node* node) {
  if (!(node->flags & GW_NODE_ON_UPDATE_LIST)) gwListAppend(GW_LIST_UPDATE, node);
  if (!(node->flags & GW_NODE_NEEDS_UPDATE)) gwNodeNoteNeedsUpdate(node);
  node->flags |= GW_NODE_NEEDS_UPDATE;
  if (node->update_entry) gwUpdateEntryRevive(node->update_entry);
}

int gwListRemove(int list, gw_node* node) {
  if (!validList(list)) return 1;
  if (!gCls.lists[list].head) return 1;
  gw_list_entry* e = nullptr;
  if (list == GW_LIST_UPDATE && node && node->update_entry) {
    if (node->flags & GW_NODE_NEEDS_UPDATE) return 0;
    e = node->update_entry;
    node->update_entry = nullptr;
    node->flags &= ~GW_NODE_ON_UPDATE_LIST;
  } else {
    for (gw_list_entry* it = gCls.lists[list].head; it; it = it->next)
      if (it->node == node && it->removed == 0) {
        e = it;
        break;
      }
    if (!e) return 0;
  }
  markEntry(list, e);
  return 0;
}

void gwListPurgeOne(int list) {
  if (!gCls.purgeAllowed || !validList(list)) return;
  gw_list_entry* e = gCls.lists[list].head;
  while (e) {
    gw_list_entry* next = e->next;
    if (e->removed || !e->node) {
      if (list == GW_LIST_UPDATE && e->node && (e->node->flags & GW_NODE_NEEDS_UPDATE)) {
        gwUpdateEntryRevive(e);  // asked for an update again since it was marked
      } else {
        if (list == GW_LIST_UPDATE && e->node && e->node->update_entry == e) {
          e->node->flags &= ~GW_NODE_ON_UPDATE_LIST;
          e->node->update_entry = nullptr;
        }
        unlinkEntry(list, e);
        gwListEntryFree(e);
      }
    }
    e = next;
  }
  gCls.lists[list].purge_pending = 0;
}

int gwListPurge() {
  if (!gCls.purgeAllowed) return 1;
  for (int i = 0; i < GW_LIST_COUNT; ++i)
    if (gCls.lists[i].purge_pending) gwListPurgeOne(i);
  if (gCls.deleteQueue) gwListFreeQueued();
  return 0;
}

int gwNodeQueueDelete(gw_node* node) {
  // A node deleted twice during one walk is released once.
  for (gw_list_entry* e = gCls.deleteQueue; e; e = e->next)
    if (e->node == node) return 0;
  gw_list_entry* e = gwListEntryAlloc();
  e->node = node;
  e->next = gCls.deleteQueue;
  if (gCls.deleteQueue) gCls.deleteQueue->prev = e;
  gCls.deleteQueue = e;
  return 0;
}

void gwListFreeQueued() {
  while (gCls.deleteQueue) {
    gw_list_entry* e = gCls.deleteQueue;
    gCls.deleteQueue = e->next;
    gw_node* node = e->node;
    gwListEntryFree(e);
    gwNodeRelease(node);
  }
}

int gwNodeRemoveFromClassList(gw_node* node) {
  if (!node) return 5;
  const int cls = classList(node->class_type);
  if (cls >= 0) {
    gwListRemove(cls, node);
  } else if (cls == -2) {
    gwReportOld("qClass\\List", __LINE__, "Unknown class type while deleting node from lists.\n");
  }
  if (node->flags & GW_NODE_ON_UPDATE_LIST) gwListRemove(GW_LIST_UPDATE, node);
  if (node->action_callback && node->action_priority >= 0 && node->action_priority <= 5)
    gwListRemove(GW_LIST_ACTION0 + node->action_priority, node);
  gwListRemove(GW_LIST_ALL, node);
  return 0;
}

// ---- per-frame passes -------------------------------------------------------------------------

void gwListRunActionCallbacks() {
  for (int p = 0; p <= 5; ++p) {
    if (!gCls.lists[p].head) continue;
    gwListRunCallbacks(gCls.lists[p].head);
    gwListUpdateAll();
  }
}

int gwListRunCallbacks(gw_list_entry* first) {
  const int saved = gCls.purgeAllowed;
  gCls.purgeAllowed = 0;
  for (gw_list_entry* e = first; e; e = e->next) {
    gw_node* node = e->node;
    if (!node || !node->action_callback) {
      e->removed = 1;
    } else if (!e->removed && (node->flags & GW_NODE_ACTIVE)) {
      node->action_callback(node);
    }
  }
  gCls.purgeAllowed = saved;
  return gwListPurge();
}

void gwListUpdateAll() {
  gwListRunSequences();
  gwListRunAnimates();
  gwListFlushUpdates();
}

int gwListRunSequences() {
  if (!gCls.lists[GW_LIST_SEQUENCES].head) return 0;
  const int saved = gCls.purgeAllowed;
  gCls.purgeAllowed = 0;
  for (gw_list_entry* e = gCls.lists[GW_LIST_SEQUENCES].head; e; e = e->next)
    if (!e->removed && e->node) gwSequenceUpdate(e->node);
  gCls.purgeAllowed = saved;
  gwListPurge();
  return 0;
}

int gwListRunAnimates() {
  if (!gCls.lists[GW_LIST_ANIMATES].head) return 0;
  const int saved = gCls.purgeAllowed;
  gCls.purgeAllowed = 0;
  for (gw_list_entry* e = gCls.lists[GW_LIST_ANIMATES].head; e; e = e->next)
    if (!e->removed && e->node && (e->node->flags & GW_NODE_ACTIVE)) gwAnimateUpdate(e->node);
  gCls.purgeAllowed = saved;
  gwListPurge();
  return 0;
}

void gwUpdateEntryRevive(gw_list_entry* e) {
  e->removed = 0;
  // An entry behind the flush's position has to be found again from the head.
  if (gCls.flush.active && e->key <= gCls.flush.cursorKey) gCls.flush.rewind = 1;
}

int gwListFlushUpdates() {
  // Each entry taken is the first pending one from the head: the walk goes on from the entry
  // taken last as long as nothing before it came alive again and nothing was unlinked under it
  // (then it starts again at the head). Each node's update brings its pending children up to
  // date first; the parents it asks to be updated are on the list behind it, so each of them is
  // updated once, after all of its changed children, instead of once per changed child.
  const auto saved = gCls.flush;
  gCls.flush.active = 1;
  gCls.flush.rewind = 1;
  gw_list_entry* at = nullptr;
  for (;;) {
    if (gCls.flush.rewind) {
      at = gCls.lists[GW_LIST_UPDATE].head;
      gCls.flush.rewind = 0;
    }
    while (at && (at->removed || !at->node)) {
      if (!at->node) at->removed = 1;
      at = at->next;
    }
    if (!at) break;
    gw_node* node = at->node;
    gCls.flush.cursorKey = at->key;
    node->flags |= GW_NODE_ON_UPDATE_LIST;
    if (!(node->flags & GW_NODE_NEEDS_UPDATE)) {
      gwNodeNoteNeedsUpdate(node);
      node->flags |= GW_NODE_NEEDS_UPDATE;
      if (node->update_entry) node->update_entry->removed = 0;
    }
    gwNodeUpdateSubtree(node);
    // An entry that is not the node's own (a second entry of one node) is not marked by the
    // update: mark it here so that the flush always moves on.
    if (!gCls.flush.rewind && !at->removed && at->node == node && !(node->flags & GW_NODE_NEEDS_UPDATE))
      markEntry(GW_LIST_UPDATE, at);
  }
  gCls.flush = saved;
  if (saved.active) gCls.flush.rewind = 1;  // the outer flush finds the list changed
  gwListPurge();
  return 0;
}

// ---- inspection and searches ------------------------------------------------------------------

int gwListCount(int list) {
  if (!validList(list)) return 0;
  int n = 0;
  for (gw_list_entry* e = gCls.lists[list].head; e; e = e->next) ++n;
  return n;
}

void gwListPrint(int list) {
  if (!validList(list)) return;
  int n = 0;
  for (gw_list_entry* e = gCls.lists[list].head; e; e = e->next, ++n)
    if (e->node) std::printf("Node %d desc: %s\n", n, describe(e->node).c_str());
}

gw_list_entry* gwListHead(int list) { return validList(list) ? gCls.lists[list].head : nullptr; }

gw_node* gwListFindNode(int list, const char* name) {
  if (!validList(list) || !name) return nullptr;
  for (gw_list_entry* e = gCls.lists[list].head; e; e = e->next)
    if (e->node && describe(e->node) == name) return e->node;
  return nullptr;
}

gw_node* gwListFindNext(const char* pattern, int list, gwListPredicate accept) {
  if (pattern) {
    gCls.findPattern = pattern;
    gCls.findCursor = validList(list) ? gCls.lists[list].head : nullptr;
    return nullptr;
  }
  while (gCls.findCursor) {
    gw_list_entry* e = gCls.findCursor;
    if (!e->node) {
      gCls.findCursor = e->next;
      continue;
    }
    gCls.findCursor = e->next;
    const std::string description = describe(e->node);
    if (accept(description.c_str(), gCls.findPattern.c_str(), static_cast<int>(gCls.findPattern.size())))
      return e->node;
  }
  return nullptr;
}

gw_node* gwListFindPrefix(const char* pattern, int list) { return gwListFindNext(pattern, list, acceptPrefix); }
gw_node* gwListFindExact(const char* pattern, int list) { return gwListFindNext(pattern, list, acceptExact); }
gw_node* gwListFindWildcard(const char* pattern, int list) { return gwListFindNext(pattern, list, acceptWildcard); }

// ---- resets -----------------------------------------------------------------------------------

void gwListReset() {
  gCls.purgeAllowed = 1;
  for (gwList& l : gCls.lists) l = {};
  gCls.entryFree = nullptr;
  gCls.deleteQueue = nullptr;
  gCls.findCursor = nullptr;
}

void gwListSetMaintenance(int value) { gCls.maintenance = value; }
int gwListGetMaintenance() { return gCls.maintenance; }

namespace {

// Removes every child through the node class's remove-child; the failing status, else 0.
int removeAllChildren(gw_node* node) {
  while (node->child_count > 0) {
    const int before = node->child_count;
    int rc = gwNodeRemoveChild(node, node->children[0]);
    if (rc != 0) return rc;
    if (node->child_count >= before) return 1;
  }
  return 0;
}

// Removes the node from every parent.
int removeFromParents(gw_node* node) {
  while (node->parent_count > 0) {
    const int before = node->parent_count;
    int rc = gwNodeRemoveChild(node->parents[0], node);
    if (rc != 0) return rc;
    if (node->parent_count >= before) return 1;
  }
  return 0;
}

int deleteWorld(gw_node* node) {
  auto* w = static_cast<gw_world*>(node->class_data);
  if (!w) return 5;
  while (w->light_count > 0) {
    int rc = gwWorldRemoveLight(node, w->lights[w->light_count - 1]);
    if (rc != 0) return rc;
  }
  std::free(w->lights);
  std::free(w->light_data);
  w->lights = nullptr;
  w->light_data = nullptr;
  while (w->sound_count > 0) {
    int rc = gwWorldRemoveSound(node, w->sounds[w->sound_count - 1]);
    if (rc != 0) return rc;
  }
  std::free(w->sounds);
  std::free(w->sound_data);
  w->sounds = nullptr;
  w->sound_data = nullptr;
  if (int rc = removeAllChildren(node)) return rc;
  for (int r = 0; r < w->rows && w->row_table; ++r)
    for (int c = 0; c < w->columns; ++c) {
      gw_partition_cell* cell = &w->row_table[r][c];
      while (cell->node_count > 0) {
        const int before = cell->node_count;
        int rc = gwWorldRemoveChild(node, cell->nodes[0]);
        if (rc != 0) return rc;
        if (cell->node_count >= before) return 1;
      }
    }
  if (node->parent_count > 0) return 1;
  return gwWorldFree(node);
}

int deleteANode(gw_node* node) {
  if (node->graphics_data) {
    Model3D* model = node->graphics_data;
    if (int rc = gwNodeSetModel(node, nullptr)) return rc;
    if (gwModelRefCount(model) == 0)
      if (int rc = gwModelFree(model)) return rc;
  }
  switch (node->class_type) {
    case GW_CLASS_CAMERA:
    case GW_CLASS_WINDOW:
    case GW_CLASS_DISPLAY:
    case GW_CLASS_SEQUENCE:
    case GW_CLASS_SWITCH:
      if (int rc = removeAllChildren(node)) return rc;
      if (node->parent_count > 0) return 1;
      return gwNodeFreeDefault(node);
    case GW_CLASS_OBJECT3D:
    case GW_CLASS_LOD:
      if (int rc = removeAllChildren(node)) return rc;
      if (int rc = removeFromParents(node)) return rc;
      return gwNodeFreeDefault(node);
    case GW_CLASS_ANIMATE:
      if (int rc = removeAllChildren(node)) return rc;
      if (node->parent_count > 0) return 1;
      return gwAnimateFree(node);
    case GW_CLASS_LIGHT: {
      if (int rc = removeAllChildren(node)) return rc;
      if (int rc = removeFromParents(node)) return rc;
      auto* l = static_cast<gw_light*>(node->class_data);
      if ((l && l->world_count > 0) || node->parent_count > 0) return 1;
      return gwLightFree(node);
    }
    case GW_CLASS_SOUND: {
      if (int rc = removeAllChildren(node)) return rc;
      if (int rc = removeFromParents(node)) return rc;
      auto* s = static_cast<gw_sound*>(node->class_data);
      if ((s && s->world_count > 0) || node->parent_count > 0) return 1;
      return gwSoundFree(node);
    }
    case GW_CLASS_WORLD: return deleteWorld(node);
    default:
      if (gCls.maintenance)
        Q_REPORT(QERR_FAILURE,
                 "_gwListDeleteANode(): Unrecognized node class type:node = %s ptr = 0x%08x class_type = %d",
                 describe(node).c_str(), static_cast<unsigned>(reinterpret_cast<uintptr_t>(node)),
                 static_cast<int>(node->class_type));
      return 3;
  }
}

// Nodes that could not be deleted lose their entries with the entry pool.
Q_POOL_LOOP void forgetEntriesOfLiveNodes() {
  for (int b = 0; b < gCls.pool.blockCount; ++b)
    for (int i = 0; i < gCls.pool.slotsPerBlock; ++i)
      if (gCls.pool.blocks[b][i].live) {
        gCls.pool.blocks[b][i].node.update_entry = nullptr;
        gCls.pool.blocks[b][i].node.flags &= ~GW_NODE_ON_UPDATE_LIST;
      }
}

}  // namespace

int gwListFreeAllNodes() {
  const int savedMaintenance = gCls.maintenance;
  gCls.maintenance = 0;
  gwListPurge();
  // Nodes refused because they still have parents go in a later walk, after their parents.
  for (int deleted = 1; deleted;) {
    deleted = 0;
    for (gw_list_entry* e = gCls.lists[GW_LIST_ALL].head; e; e = e->next) {
      if (!e->node) continue;
      // Nodes released while list maintenance was off left their entries behind.
      if (!gwNodeFromSlot(gwNodeSlotIndex(e->node))) {
        e->node = nullptr;
        continue;
      }
      if (deleteANode(e->node) == 0) {
        e->node = nullptr;
        ++deleted;
      }
    }
  }
  gwListReset();
  forgetEntriesOfLiveNodes();
  gCls.maintenance = savedMaintenance;
  for (int i = 0; i < gCls.entryBlockCount; ++i) {
    if (i == 0)
      keptEntryBlock().Give(gCls.entryBlocks[i], kEntriesPerBlock, sizeof(gw_list_entry));
    else
      std::free(gCls.entryBlocks[i]);
  }
  std::free(gCls.entryBlocks);
  gCls.entryBlocks = nullptr;
  gCls.entryBlockCount = 0;
  return 0;
}
