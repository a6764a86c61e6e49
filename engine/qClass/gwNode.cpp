// Node tree operations: deletion, lookup, the node's fields, model and callback, links
// between parents and children, and the lighting stamps.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qClsLocal.h"

namespace {

// Reads at most 36 characters, so a description with no terminating zero in that range still gives
// a bounded string.
std::string describe(const gw_node* n) { return std::string(n->description, strnlen(n->description, 36)); }

// Treats a nonzero value as on, so 2 sets the bit just as 1 does. A null node gives 5, the code
// most setters here use for a missing argument.
int setFlag(gw_node* node, uint32_t bit, int value) {
  if (!node) return 5;
  if (value)
    node->flags |= bit;
  else
    node->flags &= ~bit;
  return 0;
}

int getFlag(gw_node* node, uint32_t bit, int* value) {
  if (!node) return 5;
  // The result is reduced to 1 or 0, whatever the position of the bit. A caller may pass a null
  // pointer and still learn from the return code whether the node was there.
  if (value) *value = (node->flags & bit) ? 1 : 0;
  return 0;
}

// Visits every node of the subtree once (a node reached along two paths is visited once).
template <typename Visit>
void forSubtreeOnce(gw_node* root, Visit visit) {
  // An explicit stack replaces recursion, so a deep tree does not use up the call stack and no
  // depth limit is needed here.
  std::vector<gw_node*> stack{root};
  std::vector<gw_node*> seenShared;
  while (!stack.empty()) {
    gw_node* n = stack.back();
    stack.pop_back();
    // In a tree without cycles, a node below the root can be reached twice only if it or an
    // ancestor is shared. Skipping the shared node also skips the second walk below it, so nodes
    // with one parent need no entry and the linear search stays short.
    if (n->parent_count > 1) {
      bool seen = false;
      for (gw_node* s : seenShared) seen = seen || s == n;
      if (seen) continue;
      seenShared.push_back(n);
    }
    // A visitor that returns false keeps the walk out of the node's children; the rest of the
    // stack is still processed.
    if (!visit(n)) continue;
    // Pushed from last to first, so that the first child is popped, and therefore visited, first.
    for (int i = n->child_count - 1; i >= 0; --i) stack.push_back(n->children[i]);
  }
}

// Deletes from the leaves up: each child is unlinked first and deleted only if that left it
// without parents, so a subtree shared with another parent survives. The node itself must already
// be unlinked; with a parent left the call returns 1 and changes nothing.
int deleteTree(gw_node* node, int depth) {
  if (!node || node->parent_count > 0) return 1;
  if (depth > GW_MAX_TREE_DEPTH) {
    Q_REPORT(QERR_FAILURE, "Node tree deeper than %d levels; node %s not deleted", GW_MAX_TREE_DEPTH,
             describe(node).c_str());
    return 1;
  }
  while (node->child_count > 0) {
    gw_node* child = node->children[0];
    const int before = node->child_count;
    // The removal runs through class-specific code, so the count is compared as well as the return
    // code. Without that check, a removal that reports success but leaves the child in place would
    // repeat forever on children[0].
    if (gwNodeRemoveChild(node, child) != 0 || node->child_count >= before) break;
    if (child->parent_count == 0 && deleteTree(child, depth + 1) != 0) break;
  }
  if (Model3D* model = node->graphics_data) {
    // The node's reference has to go before the count is read. A model used by two nodes then
    // still counts 1 and is kept; when the second node goes, the count is 0 and the model is
    // freed.
    if (int rc = gwNodeSetModel(node, nullptr)) return rc;
    if (gwModelRefCount(model) == 0)
      if (int rc = gwModelFree(model)) return rc;
  }
  return gwNodeFree(node);
}

// Searches depth first, testing the node before its children, so the first match in child order
// wins. The comparison is exact and case sensitive, and sees no more than the 36 characters
// describe() returns. Each level adds one to depth, which bounds the recursion.
gw_node* findByName(gw_node* node, const char* name, int depth) {
  if (depth > GW_MAX_TREE_DEPTH) {
    Q_REPORT(QERR_FAILURE, "Node tree deeper than %d levels; search stopped at %s", GW_MAX_TREE_DEPTH,
             describe(node).c_str());
    return nullptr;
  }
  if (describe(node) == name) return node;
  for (int i = 0; i < node->child_count; ++i)
    if (gw_node* found = findByName(node->children[i], name, depth + 1)) return found;
  return nullptr;
}

int setCallback(gw_node* node, gwActionCallback callback, bool append) {
  if (!node) return 5;
  // The priority picks the list: priority 2 uses GW_LIST_ACTION0 + 2. The range check comes before
  // either list call, so a bad priority leaves both the lists and the callback untouched.
  const int p = node->action_priority;
  if (p < 0 || p > 5) {
    Q_REPORT(QERR_FAILURE, "ERROR setting action callback; priority = %d", p);
    return 1;
  }
  // List membership follows whether a callback is set. Going from none to one adds the node, going
  // back to none removes it, and swapping one callback for another leaves its place in the list
  // alone, so append has no effect then.
  if (!node->action_callback && callback) {
    if (append)
      gwListAppend(GW_LIST_ACTION0 + p, node);
    else
      gwListPush(GW_LIST_ACTION0 + p, node);
  } else if (node->action_callback && !callback) {
    gwListRemove(GW_LIST_ACTION0 + p, node);
  }
  node->action_callback = callback;
  return 0;
}

}  // namespace

// ---- deletion ---------------------------------------------------------------------------------

int gwNodeFree(gw_node* node) {
  if (!node) return 5;
  // A node still held by a parent is refused, since freeing it would leave a dangling pointer in
  // that parent's children array.
  if (node->parent_count > 0) return 1;
  std::free(node->extra_block);
  // Cleared because the class routines called below still work on this node and must not find the
  // freed block.
  node->extra_block = nullptr;
  switch (node->class_type) {
    case GW_CLASS_CAMERA:
    case GW_CLASS_WINDOW:
    case GW_CLASS_DISPLAY:
    case GW_CLASS_OBJECT3D:
    case GW_CLASS_LOD:
    case GW_CLASS_SEQUENCE:
    case GW_CLASS_SWITCH: return gwNodeFreeDefault(node);
    case GW_CLASS_WORLD: return gwWorldFree(node);
    case GW_CLASS_ANIMATE: return gwAnimateFree(node);
    case GW_CLASS_LIGHT: return gwLightFree(node);
    case GW_CLASS_SOUND: return gwSoundFree(node);
    default:
      Q_REPORT(QERR_FAILURE, "ERROR: Unrecognized node class type for node: %s\n", describe(node).c_str());
      return 1;
  }
}

// Classes without cleanup of their own come straight here from gwNodeFree.
int gwNodeFreeDefault(gw_node* node) { return gwNodeUnlinkAndRelease(node); }

int gwNodeUnlinkAndRelease(gw_node* node) {
  if (!node) return 5;
  node->flags &= ~GW_NODE_NEEDS_UPDATE;
  // The update entry is marked rather than taken out here, so the update list itself is not
  // altered by this call.
  if (node->update_entry) node->update_entry->removed = 1;
  // With list maintenance on, the node leaves its class list before its memory goes. A nonzero
  // result from the purge puts off the release, so a walk in progress does not step onto freed
  // memory.
  if (gwListGetMaintenance()) {
    gwNodeRemoveFromClassList(node);
    if (gwListPurge() != 0) {
      gwNodeQueueDelete(node);  // a list walk is under way: released when it ends
      return 0;
    }
  }
  gwNodeRelease(node);
  return 0;
}

int gwNodeDeleteTree(gw_node* node) { return deleteTree(node, 0); }

// ---- lookup -----------------------------------------------------------------------------------

gw_node* gwNodeFindByName(gw_node* node, const char* name) {
  if (!node || !name) return nullptr;
  return findByName(node, name, 0);
}

// Climbs through parents[0], which is unambiguous only while each node on the way has a single
// parent. A shared node has no unique root, so it is reported and gives null. The step count ends
// the climb if the chain is too long.
gw_node* gwNodeGetRoot(gw_node* node) {
  for (int steps = 0; node; ++steps) {
    if (node->parent_count == 0) return node;
    if (node->parent_count > 1) {
      Q_REPORT(QERR_FAILURE, "Error getting root node; Multiple parents found.\n  Node: %s\n", describe(node).c_str());
      return nullptr;
    }
    if (steps > GW_MAX_TREE_DEPTH) {
      Q_REPORT(QERR_FAILURE, "Error getting root node; Node tree deeper than %d levels.\n  Node: %s\n",
               GW_MAX_TREE_DEPTH, describe(node).c_str());
      return nullptr;
    }
    node = node->parents[0];
  }
  return nullptr;
}

// ---- node fields ------------------------------------------------------------------------------

int gwNodeSetDescription(gw_node* node, const char* text) {
  if (!node || !text) return 5;
  const size_t len = std::strlen(text);
  // Strictly less, because the terminating zero needs a place too. Text that does not fit is cut
  // to its first 34 characters with a zero at index 34, and the call still returns 0.
  if (len < sizeof node->description) {
    std::memcpy(node->description, text, len + 1);
  } else {
    std::memcpy(node->description, text, 34);
    node->description[34] = 0;
  }
  return 0;
}

// Only 0 and 1 change the flag; other values leave it as it was, still with return code 0 for the
// classes accepted here. Sounds are handed to their own routine, and classes not listed give 3.
int gwNodeSetActive(gw_node* node, int value) {
  if (!node) return 5;
  switch (node->class_type) {
    case GW_CLASS_CAMERA:
    case GW_CLASS_WORLD:
    case GW_CLASS_OBJECT3D:
    case GW_CLASS_LOD: break;
    case GW_CLASS_LIGHT:
      if (auto* l = static_cast<gw_light*>(node->class_data)) {
        const int active = (node->flags & GW_NODE_ACTIVE) ? 1 : 0;
        // Must run before the flag is written below, since it compares the old state with the new
        // one. Setting an active light active again is no change and does not renew the light
        // stamp.
        if ((l->flags & GW_LIGHT_STATIC_WHITE) && (value == 0 || value == 1) && value != active) gwLightsChanged();
      }
      break;
    case GW_CLASS_SOUND: gwSoundSetActive(node, value); return 0;
    default:
      Q_REPORT(QERR_FAILURE, "gwNodeSetActive(): Unrecognized node class type:  node = %s class_type = %d",
               describe(node).c_str(), static_cast<int>(node->class_type));
      return 3;
  }
  if (value == 1)
    node->flags |= GW_NODE_ACTIVE;
  else if (value == 0)
    node->flags &= ~GW_NODE_ACTIVE;
  return 0;
}

int gwNodeSetAltitudeSurface(gw_node* node, int value) { return setFlag(node, GW_NODE_ALTITUDE_SURFACE, value); }
int gwNodeGetAltitudeSurface(gw_node* node, int* value) { return getFlag(node, GW_NODE_ALTITUDE_SURFACE, value); }
int gwNodeSetIntersectSurface(gw_node* node, int value) { return setFlag(node, GW_NODE_INTERSECT_SURFACE, value); }
int gwNodeGetIntersectSurface(gw_node* node, int* value) { return getFlag(node, GW_NODE_INTERSECT_SURFACE, value); }
int gwNodeSetIntersectBBox(gw_node* node, int value) { return setFlag(node, GW_NODE_INTERSECT_BBOX, value); }
int gwNodeSetProximity(gw_node* node, int value) { return setFlag(node, GW_NODE_PROXIMITY, value); }
int gwNodeSetLandmark(gw_node* node, int value) { return setFlag(node, GW_NODE_LANDMARK, value); }
int gwNodeSetCanModify(gw_node* node, int value) { return setFlag(node, GW_NODE_CAN_MODIFY, value); }
int gwNodeSetClipTo(gw_node* node, int value) { return setFlag(node, GW_NODE_CLIP_TO, value); }
int gwNodeSetOverwrite(gw_node* node, int value) { return setFlag(node, GW_NODE_OVERWRITE, value); }

int gwNodeSetZoneCheck(gw_node* node, int value) {
  if (!node) return 5;
  if (value == 0) node->flags &= ~GW_NODE_ZONE_CHECK;
  return 0;
}

int gwNodeSetZoneID(gw_node* node, int value) {
  if (!node) return 5;
  // Keeps the low eight bits: 300 is stored as 44, and -1 as 255.
  node->zone_id = static_cast<uint8_t>(value & 0xFF);
  return 0;
}

int gwNodeGetZoneID(gw_node* node, int* value) {
  if (!node) return 5;
  if (value) *value = node->zone_id;
  return 0;
}

int gwNodeEnablePreRenderHook(gw_node* node, int value) {
  if (!node) return 5;
  // Only the lowest bit of value counts, so 2 switches the hook off. The other bits of dirty are
  // kept, since that word also carries the change marks and the mode bits.
  node->dirty = (node->dirty & ~GW_DIRTY_PRE_HOOK) | ((value & 1) ? uint32_t{GW_DIRTY_PRE_HOOK} : 0u);
  return 0;
}

int gwNodeEnablePostRenderHook(gw_node* node, int value) {
  if (!node) return 5;
  node->dirty = (node->dirty & ~GW_DIRTY_POST_HOOK) | ((value & 1) ? uint32_t{GW_DIRTY_POST_HOOK} : 0u);
  return 0;
}

int gwNodeSetModeBits(gw_node* node, int value) {
  if (!node) return 5;
  // The low two bits of value go to bits 3 and 4 of dirty. A value of 6 is cut to 2 and stored as
  // 16; gwNodeGetModeBits shifts it back down to 2.
  node->dirty = (node->dirty & ~GW_DIRTY_MODE_BITS) | ((static_cast<uint32_t>(value) & 3) << 3);
  return 0;
}

int gwNodeGetModeBits(gw_node* node) { return node ? static_cast<int>((node->dirty >> 3) & 3) : 0; }

// ---- model and callback -----------------------------------------------------------------------

int gwNodeSetModel(gw_node* node, Model3D* model) {
  if (!node) return 5;
  if (node->graphics_data) gwModelRelease(node->graphics_data);
  node->graphics_data = model;
  if (model) {
    gwModelAddRef(model);
    gwModelComputeBounds(model, &node->model_bounds);
    node->flags |= GW_NODE_MODEL_BOUNDS_VALID;
  } else {
    // Without a model, model_bounds keeps its former numbers, so the flag has to be tested before
    // the box is read.
    node->flags &= ~GW_NODE_MODEL_BOUNDS_VALID;
  }
  node->dirty |= GW_DIRTY_MODEL;
  gwNodeRequestUpdate(node);
  return 0;
}

int gwNodeGetModel(gw_node* node, Model3D** model) {
  if (!node) return 5;
  if (model) *model = node->graphics_data;
  return 0;
}

int gwNodeSetActionCallback(gw_node* node, gwActionCallback callback) { return setCallback(node, callback, false); }
int gwNodeAppendActionCallback(gw_node* node, gwActionCallback callback) { return setCallback(node, callback, true); }

// A node with a callback moves from the list of its old priority to that of the new one; without a
// callback only the number is stored, and setCallback picks the list later. The old priority must
// be read before it is overwritten, or the node could not be found in its list.
int gwNodeSetActionPriority(gw_node* node, int priority) {
  if (!node) return 5;
  if (node->action_callback) {
    const int old = node->action_priority;
    if (old >= 0 && old <= 5) gwListRemove(GW_LIST_ACTION0 + old, node);
    if (priority >= 0 && priority <= 5) gwListPush(GW_LIST_ACTION0 + priority, node);
  }
  node->action_priority = priority;
  return 0;
}

// ---- children ---------------------------------------------------------------------------------

int gwNodeWouldCycle(const gw_node* parent, const gw_node* child) {
  if (parent == child) return 1;
  // Walk up from the parent: the child among its ancestors closes a cycle.
  std::vector<const gw_node*> stack{parent};
  // Ancestors reachable along several paths are expanded once, which keeps the climb short in
  // graphs with many shared nodes.
  std::vector<const gw_node*> seen;
  while (!stack.empty()) {
    const gw_node* n = stack.back();
    stack.pop_back();
    for (int i = 0; i < n->parent_count; ++i) {
      const gw_node* p = n->parents[i];
      if (p == child) return 1;
      bool known = false;
      for (const gw_node* s : seen) known = known || s == p;
      if (known) continue;
      seen.push_back(p);
      stack.push_back(p);
    }
  }
  return 0;
}

// Hands the link to the routine for the parent's class. Classes with no rules of their own use
// gwNodeLinkChild directly, while a sequence is refused because it has a dedicated function.
int gwNodeAddChild(gw_node* parent, gw_node* child) {
  if (!parent || !child) return 5;
  if (parent == child) return 1;
  switch (parent->class_type) {
    case GW_CLASS_CAMERA: return gwCameraAddChild(parent, child);
    case GW_CLASS_WORLD: return gwWorldAddChild(parent, child);
    case GW_CLASS_OBJECT3D: return gwObject3DAddChild(parent, child);
    case GW_CLASS_LOD: return gwLODAddChild(parent, child);
    case GW_CLASS_ANIMATE: return gwAnimateAddChild(parent, child);
    case GW_CLASS_SWITCH: return gwSwitchAddChild(parent, child);
    case GW_CLASS_WINDOW:
    case GW_CLASS_DISPLAY:
    case GW_CLASS_LIGHT:
    case GW_CLASS_SOUND: return gwNodeLinkChild(parent, child);
    case GW_CLASS_SEQUENCE:
      gwReportOld("qClass\\Class", __LINE__, "ERROR: Please use dedicated function gwSequenceAddChild() for node: %s\n",
                  describe(parent).c_str());
      return 1;
    default:
      gwReportOld("qClass\\Class", __LINE__, "ERROR: Unrecognized node class type for node: %s\n",
                  describe(parent).c_str());
      return 1;
  }
}

// A parent's bounds follow its children: it is updated after a child came or went. A display
// and a window hold no bounds (their windows and cameras are drawn through them, not placed in
// them) and the update has nothing to do for them: they are not put on the update list.
namespace {
void requestUpdateOfParent(gw_node* parent) {
  if (parent->class_type == GW_CLASS_DISPLAY || parent->class_type == GW_CLASS_WINDOW) return;
  gwNodeRequestUpdate(parent);
}
}  // namespace

// Records the link on both sides, in the parent's children and in the child's parents. The cycle
// test comes first, because the recursive and upward walks in this code rely on a graph without
// loops.
int gwNodeLinkChild(gw_node* parent, gw_node* child) {
  if (!parent || !child) return 5;
  if (gwNodeWouldCycle(parent, child)) {
    Q_REPORT(QERR_FAILURE, "ERROR linking node %s under node %s: the link would make a cycle", describe(child).c_str(),
             describe(parent).c_str());
    return 1;
  }
  if (gwArrayAppend(&parent->children, &parent->child_count, child)) {
    Q_REPORT(QERR_FAILURE, "ERROR linking node %s under node %s: out of memory", describe(child).c_str(),
             describe(parent).c_str());
    return 1;
  }
  if (gwArrayAppend(&child->parents, &child->parent_count, parent)) {
    // Drops the entry just appended, so the parent does not list a child that has no record of
    // that parent.
    --parent->child_count;
    Q_REPORT(QERR_FAILURE, "ERROR linking node %s under node %s: out of memory", describe(child).c_str(),
             describe(parent).c_str());
    return 1;
  }
  // A second parent makes the child shared, so the single-parent mark is cleared from it and its
  // whole subtree.
  if (child->parent_count > 1) gwNodeSetSingleParent(child, 0);
  gwWorldChildrenChanged(parent);
  parent->dirty |= GW_DIRTY_CHILDREN;
  requestUpdateOfParent(parent);
  return 0;
}

int gwNodeUnlinkChild(gw_node* parent, gw_node* child) {
  if (!parent || !child) return 5;
  // A child that is not found in the parent's array gives 1 before anything else has changed,
  // including the dirty bits.
  if (gwArrayRemove(parent->children, &parent->child_count, child)) {
    Q_REPORT(QERR_FAILURE, "ERROR deleting child node %s from parent node %s", describe(child).c_str(),
             describe(parent).c_str());
    return 1;
  }
  if (gwArrayRemove(child->parents, &child->parent_count, parent) == 0 && child->parent_count == 1 &&
      (parent->flags & GW_NODE_SINGLE_PARENT))
    gwNodeSetSingleParent(child, 1);
  parent->dirty |= GW_DIRTY_CHILDREN;
  requestUpdateOfParent(parent);
  return 0;
}

// Chooses by the parent's class, as gwNodeAddChild does, but here windows, displays, lights,
// sounds and sequences have their own routines too. deleteTree takes its children off through this
// call.
int gwNodeRemoveChild(gw_node* parent, gw_node* child) {
  if (!parent || !child) return 5;
  switch (parent->class_type) {
    case GW_CLASS_CAMERA: return gwCameraRemoveChild(parent, child);
    case GW_CLASS_WORLD: return gwWorldRemoveChild(parent, child);
    case GW_CLASS_WINDOW: return gwWindowRemoveChild(parent, child);
    case GW_CLASS_DISPLAY: return gwDisplayRemoveChild(parent, child);
    case GW_CLASS_OBJECT3D: return gwObject3DRemoveChild(parent, child);
    case GW_CLASS_LOD: return gwLODRemoveChild(parent, child);
    case GW_CLASS_SEQUENCE: return gwSequenceRemoveChild(parent, child);
    case GW_CLASS_ANIMATE: return gwAnimateRemoveChild(parent, child);
    case GW_CLASS_LIGHT: return gwLightRemoveChild(parent, child);
    case GW_CLASS_SOUND: return gwSoundRemoveChild(parent, child);
    case GW_CLASS_SWITCH: return gwSwitchRemoveChild(parent, child);
    default:
      gwReportOld("qClass\\Class", __LINE__, "ERROR: Unrecognized node class type for node: %s\n",
                  describe(parent).c_str());
      return 1;
  }
}

// Clearing and setting do not reach equally far: clearing covers the whole subtree, while setting
// stops at shared nodes. A null node gives 1 here, not 5.
int gwNodeSetSingleParent(gw_node* node, int value) {
  if (!node) return 1;
  forSubtreeOnce(node, [value](gw_node* n) {
    if (!value) {
      n->flags &= ~GW_NODE_SINGLE_PARENT;
      return true;
    }
    if (n->parent_count > 1) return false;  // a shared node and its subtree stay as they are
    n->flags |= GW_NODE_SINGLE_PARENT;
    return true;
  });
  return 0;
}

// ---- lighting stamps --------------------------------------------------------------------------

void gwLightsChanged() {
  // The stamp lies one frame ahead of the current count, so a change in frame 100 gives 101. While
  // frozen, the stamp stays put, and gwLightsFreeze does not make up for changes skipped in the
  // meantime.
  if (!gCls.lightFreeze) gCls.lightStamp = gwFrameCount() + 1;
}

void gwLightsFreeze(int value) { gCls.lightFreeze = value; }

void gwSetRelightFlag(int on) { gCls.relight = on ? 1 : 0; }
int gwGetRelightFlag() { return gCls.relight; }

uint32_t gwLightStamp() { return gCls.lightStamp; }

void gwNodeStampLit(gw_node* node) {
  if (node) node->lit_stamp = gCls.lightStamp;
}

// Takes the end of the moved period from gCls.movedStamp and does not compute it, so the caller
// sets that first, as gwNodeMarkMovedIfDue does. Zeroing lit_stamp discards the stamp left by
// gwNodeStampLit throughout the subtree.
void gwNodeMarkMoved(gw_node* node) {
  if (!node) return;
  const uint32_t stamp = gCls.movedStamp;
  forSubtreeOnce(node, [stamp](gw_node* n) {
    n->lit_stamp = 0;
    n->moved_until = stamp;
    return true;
  });
}

void gwNodeMarkMovedIfDue(gw_node* node) {
  const uint32_t frame = gwFrameCount();
  // Limits how often the subtree is walked. Marked in frame 100, the node holds 100 +
  // GW_MOVED_FRAMES, and further calls do nothing until the frame count reaches that number. Only
  // this node's own value is tested, and node must not be null.
  if (node->moved_until <= frame) {
    gCls.movedStamp = frame + GW_MOVED_FRAMES;
    gwNodeMarkMoved(node);
  }
}
