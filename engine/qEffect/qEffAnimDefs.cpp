// Animation definitions in memory: lookups by name, the lights, sound nodes and puffers an
// animation makes, per-node copies (instances), rebinding, freeing and unloading.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qClass.h"
#include "qEffLocal.h"
#include "qError.h"
#include "qWeapon.h"

// Keeps the animation definitions in one array and manages the heap copies chained from each
// through its next pointer. Searches start at index 1, as slot 0 is a placeholder, and the lists
// inside a definition mostly follow the same convention. A copy takes the source's fields, drops
// the pointers it must not share, settles its root and target, and then rebuilds its lists against
// them. Freeing empties an animation but leaves the struct to the caller, because definitions live
// inside the array while copies are separate allocations. Unloading frees the chains, then the
// definitions, then the array.
QEffAnimModule qEffAnim;

// ---- small helpers ------------------------------------------------------------------------------

void qEffCopyName(char* out, int size, const char* name) {
  // A null name is treated as an empty one, so the field is cleared, not left as it was.
  if (!out || size <= 0) return;
  if (!name) name = "";
  // A longer name keeps its first size - 1 characters; the rest of the field is zeroed.
  const size_t length = strnlen(name, static_cast<size_t>(size) - 1);
  std::memcpy(out, name, length);
  // At least one zero byte is written even for an overlong name: with size 36, a 40-character name
  // keeps 35 characters and the terminator.
  std::memset(out + length, 0, static_cast<size_t>(size) - length);
}

// Assembled byte by byte, so the pointer need not be aligned and the host's byte order does not
// matter: bytes 01 02 00 00 give 513.
uint32_t qEffGetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
float qEffGetF32(const uint8_t* p) {
  const uint32_t u = qEffGetU32(p);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}
void qEffPutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

namespace {

bool usable(const QEffAnimation* a) { return a && a->state != ANIM_STATE_CORRUPT; }

// Detaches the node from its last parent until none is left. A world parent is first asked through
// the world module; rc starts at 1 so that other parents go straight to the generic removal. The
// plain unlink is the last resort, and if that fails too the loop stops, since the parent count
// would no longer shrink.
void unlinkFromParents(gw_node* node) {
  while (node && node->parent_count > 0) {
    gw_node* parent = node->parents[node->parent_count - 1];
    int rc = 1;
    if (parent->class_type == GW_CLASS_WORLD) rc = gwWorldRemoveChild(parent, node);
    if (rc != 0) rc = gwNodeRemoveChild(parent, node);
    if (rc != 0 && gwNodeUnlinkChild(parent, node) != 0) break;
  }
}

// Takes a light or sound node the animation made out of every world and tree and frees it.
void freeMadeNode(gw_node* node) {
  if (!node) return;
  if (node->class_type == GW_CLASS_LIGHT) {
    // The light is taken out of the worlds' light lists before it is deleted, or those lists would
    // keep a pointer to a freed node.
    auto* l = static_cast<gw_light*>(node->class_data);
    while (l && l->world_count > 0) gwWorldRemoveLight(l->worlds[l->world_count - 1], node);
  } else if (node->class_type == GW_CLASS_SOUND) {
    auto* s = static_cast<gw_sound*>(node->class_data);
    while (s && s->world_count > 0) gwWorldRemoveSound(s->worlds[s->world_count - 1], node);
  }
  unlinkFromParents(node);
  gwNodeDeleteTree(node);
}

// Copies the elements bytewise, so pointers inside them still refer to the source's objects and
// the caller must redirect them where that matters. An empty source and a failed allocation both
// give null, which is why callers set the count to 0 when they get null.
template <typename T>
T* copyList(const T* source, int count) {
  if (!source || count <= 0) return nullptr;
  auto* out = static_cast<T*>(std::calloc(static_cast<size_t>(count), sizeof(T)));
  if (out) std::memcpy(out, source, sizeof(T) * static_cast<size_t>(count));
  return out;
}

// Gives the output its own event data. The old contents of the output are overwritten, not freed.
// If the allocation fails, the size stays set while data is null, so readers must test data first,
// as the callback event walk does.
bool copySequence(QEffSequence* out, const QEffSequence& in) {
  *out = in;
  out->data = nullptr;
  if (!in.data || in.size == 0) {
    out->size = 0;
    return true;
  }
  out->data = static_cast<uint8_t*>(std::malloc(in.size));
  if (!out->data) return false;
  std::memcpy(out->data, in.data, in.size);
  return true;
}

// Adds an entry to a light, sound-node or puffer list (placeholder 0 made with the first).
int appendNamed(QEffNamedNode** list, uint8_t* count, const char* name, gw_node* node, gModPuffer* puffer,
                const char* overflow, const char* animName) {
  int n = *count;
  // The count is stored in a uint8_t, so 255 is the most it can hold, and that includes the
  // placeholder.
  if (n >= 255) {
    Q_REPORT(QERR_FAILURE, overflow, animName);
    return -1;
  }
  // The first entry grows the list from 0 to 2, so it lands at index 1 behind the placeholder; the
  // next makes 3 and lands at index 2. Index 0 therefore never names a real entry.
  const int newCount = n == 0 ? 2 : n + 1;
  // The caller's pointer and count change only after this succeeds, so on failure the old list
  // remains valid.
  auto* grown = static_cast<QEffNamedNode*>(std::realloc(*list, sizeof(QEffNamedNode) * static_cast<size_t>(newCount)));
  if (!grown) return -1;
  if (n == 0) std::memset(&grown[0], 0, sizeof grown[0]);
  QEffNamedNode& e = grown[newCount - 1];
  std::memset(&e, 0, sizeof e);
  // Puffer names are limited to 35 characters and a terminator; the other kinds may use the whole
  // field.
  qEffCopyName(e.name, puffer ? 36 : static_cast<int>(sizeof e.name), name);
  e.node = node;
  e.puffer = puffer;
  *list = grown;
  *count = static_cast<uint8_t>(newCount);
  return newCount - 1;
}

// Lights and sound nodes are matched by their node's current description, puffers by the name
// stored in the entry. An entry without a node or puffer cannot match, so the zeroed placeholder
// is passed over even when the search starts at 0.
int findNamed(const QEffNamedNode* list, int count, const char* name, int from, bool byNodeName) {
  if (!list || !name) return -1;
  for (int i = from; i < count; ++i) {
    const QEffNamedNode& e = list[i];
    if (byNodeName) {
      if (e.node && std::strcmp(e.node->description, name) == 0) return i;
    } else if (e.puffer && std::strcmp(e.name, name) == 0) {
      return i;
    }
  }
  return -1;
}

}  // namespace

// ---- lookups ------------------------------------------------------------------------------------

int qEffAnimCount() { return qEffAnim.count; }

// Index 0 is valid here although the searches by name skip it.
QEffAnimation* qEffAnimAt(int index) {
  return qEffAnim.defs && index >= 0 && index < qEffAnim.count ? &qEffAnim.defs[index] : nullptr;
}

int qEffAnimIsLoaded() { return qEffAnim.loaded; }

QEffAnimation* qEffAnimFind(const char* name) {
  if (!name || !qEffAnim.defs) return nullptr;
  for (int i = 1; i < qEffAnim.count; ++i) {
    QEffAnimation* a = &qEffAnim.defs[i];
    if (a->state != ANIM_STATE_CORRUPT && std::strcmp(a->name, name) == 0) return a;
  }
  return nullptr;
}

// Compares only the first length characters of the name, and the root must be this very node. Just
// the definitions are searched, not the copies chained to them; the first match in array order is
// returned.
QEffAnimation* qEffAnimFindForNode(const char* prefix, int length, gw_node* node) {
  if (!prefix || length <= 0 || !node || !qEffAnim.defs) return nullptr;
  for (int i = 1; i < qEffAnim.count; ++i) {
    QEffAnimation* a = &qEffAnim.defs[i];
    if (a->state != ANIM_STATE_CORRUPT && a->root == node &&
        std::strncmp(a->name, prefix, static_cast<size_t>(length)) == 0)
      return a;
  }
  return nullptr;
}

// Pass null to start and the previous result to go on: given the definition at index 3, the search
// resumes at 4. A chained copy lies outside the array and ends the walk with null.
QEffAnimation* qEffAnimNextWithCallbacks(QEffAnimation* animation) {
  if (!qEffAnim.defs) return nullptr;
  int i = 1;
  if (animation) {
    if (animation < qEffAnim.defs || animation >= qEffAnim.defs + qEffAnim.count) return nullptr;
    i = static_cast<int>(animation - qEffAnim.defs) + 1;
  }
  for (; i < qEffAnim.count; ++i) {
    QEffAnimation* a = &qEffAnim.defs[i];
    if ((a->flags & QEFF_ANIM_HAS_CALLBACKS) && a->state != ANIM_STATE_CORRUPT) return a;
  }
  return nullptr;
}

// Walks the packed events of every sequence. An event has its type in byte 0 and its whole size,
// header included, at offset 4, which leads to the next event.
void qEffAnimForEachCallbackEvent(QEffAnimation* animation, QEffCallbackEventFn fn, void* argument) {
  if (!animation || !fn || !(animation->flags & QEFF_ANIM_HAS_CALLBACKS)) return;
  for (int s = 0; s < animation->sequenceCount; ++s) {
    const QEffSequence& seq = animation->sequences[s];
    uint32_t at = 0;
    while (seq.data && at + QEFF_EVENT_HEADER <= seq.size) {
      const uint32_t size = qEffGetU32(seq.data + at + 4);
      // A size below the header could leave the walk stuck in place, and one beyond the remaining
      // bytes would lead it out of the buffer. Comparing with the remainder avoids overflow in a
      // sum: in 40 bytes of data at offset 24, a size of 20 exceeds the 16 left and ends this
      // sequence.
      if (size < QEFF_EVENT_HEADER || size > seq.size - at) break;
      // The reported value occupies bytes 12 to 15, hence the minimum size of 16.
      if (seq.data[at] == QEFF_EV_NOTIFY && size >= 16) fn(animation, argument, qEffGetU32(seq.data + at + 12));
      at += size;
    }
  }
}

gw_node* qEffAnimGetNode(QEffAnimation* a) { return usable(a) ? a->root : nullptr; }
gw_node* qEffAnimGetTargetNode(QEffAnimation* a) { return usable(a) ? a->target : nullptr; }
QEffAnimation* qEffAnimValidate(QEffAnimation* a) { return usable(a) ? a : nullptr; }
// Unlike the node getters, the health getters still answer for a corrupt animation; only null
// gives 0.
float qEffAnimGetHealth(QEffAnimation* a) { return a ? a->health : 0.0f; }
float qEffAnimGetMaxHealth(QEffAnimation* a) { return a ? a->maxHealth : 0.0f; }

int qEffAnimMessageCount() { return static_cast<int>(qEffAnim.messageCount); }
const QEffMessageRef* qEffAnimMessage(int index) {
  return index >= 0 && static_cast<uint32_t>(index) < qEffAnim.messageCount ? &qEffAnim.messages[index] : nullptr;
}

gw_node* qEffAnimFindInSubtree(gw_node* node, const char* name) { return gwNodeFindByName(node, name); }

// Searches from the nearest scope outwards: the target's subtree, the root's subtree, the lights
// and sound nodes the animation made, then the global node list. When several nodes share a name,
// the one nearest the target wins.
gw_node* qEffAnimFindNode(QEffAnimation* a, const char* name) {
  if (!a || !name) return nullptr;
  if (a->target)
    if (gw_node* n = qEffAnimFindInSubtree(a->target, name)) return n;
  if (a->root)
    if (gw_node* n = qEffAnimFindInSubtree(a->root, name)) return n;
  if (a->lights)
    for (int i = 1; i < a->lightCount; ++i)
      if (gw_node* n = a->lights[i].node; n && std::strcmp(n->description, name) == 0) return n;
  if (a->soundNodes)
    for (int i = 1; i < a->soundNodeCount; ++i)
      if (gw_node* n = a->soundNodes[i].node; n && std::strcmp(n->description, name) == 0) return n;
  // With this flag a name not found in the animation's own nodes stays unresolved, so it cannot
  // bind to a namesake elsewhere in the world.
  if (a->flags & QEFF_ANIM_LOCAL_LOOKUP) return nullptr;
  return gwListFindNode(GW_LIST_ALL, name);
}

// ---- lights, sound nodes and puffers ------------------------------------------------------------

int qEffAnimFindLight(QEffAnimation* a, const char* name) {
  return a ? findNamed(a->lights, a->lightCount, name, 0, true) : -1;
}
int qEffAnimFindSoundNode(QEffAnimation* a, const char* name) {
  return a ? findNamed(a->soundNodes, a->soundNodeCount, name, 0, true) : -1;
}
int qEffAnimFindPuffer(QEffAnimation* a, const char* name) {
  return a ? findNamed(a->puffers, a->pufferCount, name, 1, false) : -1;
}

int qEffAnimAddLight(QEffAnimation* a, const char* name) {
  if (!a || !name) return -1;
  // Adding a name twice returns the existing entry. The test is for above 0 because -1 means not
  // found and 0 is the placeholder.
  if (int i = qEffAnimFindLight(a, name); i > 0) return i;
  gw_node* light = gwLightNew();
  if (!light) return -1;
  gwNodeSetDescription(light, name);
  const int i =
      appendNamed(&a->lights, &a->lightCount, name, light, nullptr, "Light list overflow.\n  Animation: %s\n", a->name);
  return i;
}

int qEffAnimAddSound(QEffAnimation* a, const char* name) {
  if (!a || !name) return -1;
  if (int i = qEffAnimFindSoundNode(a, name); i > 0) return i;
  gw_node* sound = gwSoundNew();
  if (!sound) return -1;
  // The description must be set, as later searches for this sound node compare it and not the name
  // in the list entry.
  gwNodeSetDescription(sound, name);
  gwSoundSetName(sound, name);
  return appendNamed(&a->soundNodes, &a->soundNodeCount, name, sound, nullptr,
                     "Sound list overflow.\n  Animation: %s\n", a->name);
}

int qEffAnimAddPuffer(QEffAnimation* a, const char* name) {
  if (!a || !name) return -1;
  if (int i = qEffAnimFindPuffer(a, name); i > 0) return i;
  gModPuffer* puffer = gModPufferNew();
  if (!puffer) return -1;
  return appendNamed(&a->puffers, &a->pufferCount, name, nullptr, puffer, "Puffer list overflow.\n  Animation: %s\n",
                     a->name);
}

// ---- prerequisites ------------------------------------------------------------------------------

int qEffAnimResolvePrerequisites(QEffAnimation* a) {
  if (!a || !a->prereqs) return 0;
  gw_node* previous = nullptr;
  for (int i = 0; i < a->prereqCount; ++i) {
    QEffPrerequisite& p = a->prereqs[i];
    if (p.kind == QEFF_PREREQ_ANIM) {
      // An animation that is not found leaves null here and is not an error, unlike a missing
      // node. The continue also leaves a node path in progress untouched.
      p.animation = qEffAnimFind(p.name);
      continue;
    }
    if (p.kind != QEFF_PREREQ_NODE_ACTIVE && p.kind != QEFF_PREREQ_NODE_STEP) continue;
    // Step entries form a path: each node is looked for below the one before, and an active entry
    // ends the path. Step "a", step "b", active "c" finds a through the animation, b under a and c
    // under b; the entry after that starts afresh.
    gw_node* node = previous ? gwNodeFindSubNode(previous, p.name) : qEffAnimFindNode(a, p.name);
    if (!node) {
      Q_REPORT(QERR_FAILURE, "ACTIVATION_PREREQUISITE error; couldn't find node.\n  Animation: %s; node: %s\n", a->name,
               p.name);
      // One missing node drops the whole set of prerequisites, including those already resolved.
      // The array itself stays allocated and is released with the animation.
      a->prereqCount = 0;
      return -1;
    }
    p.node = node;
    previous = p.kind == QEFF_PREREQ_NODE_ACTIVE ? nullptr : node;
  }
  return 0;
}

// ---- copies and rebinding -----------------------------------------------------------------------

gw_node* qEffAnimMakeControlNode(QEffAnimation* a) {
  gw_node* control = gwObject3DNew();
  if (!control) return nullptr;
  char name[40];
  std::snprintf(name, sizeof name, "_%s", a->name);
  gwNodeSetDescription(control, name);
  gwNodeSetActionPriority(control, a->priority);
  control->owner = a;
  a->control = control;
  return control;
}

// Builds a separate instance, either bound to the given node or, when node is null, on its own
// copy of the source's tree. The result is not linked into any chain: next is null, and both the
// struct and its contents are the caller's to free. Null is returned when the tree cannot be
// copied or the target is not in it.
QEffAnimation* qEffAnimCopyForNode(QEffAnimation* source, gw_node* node) {
  if (!source) return nullptr;
  auto* a = static_cast<QEffAnimation*>(std::calloc(1, sizeof(QEffAnimation)));
  if (!a) return nullptr;
  *a = *source;
  // After the struct assignment the lists still point at the source's memory. They have to be
  // cleared before any early return below, since qEffAnimFree would otherwise release the source's
  // own lists.
  a->control = nullptr;
  a->next = nullptr;
  a->ownedTree = nullptr;
  // The hit callbacks belong to the source; with this left set, freeing the copy would remove them
  // from the source's target.
  a->hitCallbacks = 0;
  a->flags &= ~(QEFF_ANIM_FREE_ROOT | QEFF_ANIM_OWNS_TREE);
  a->sequences = nullptr;
  a->reset.data = nullptr;
  a->nodeStates = nullptr;
  a->nodeRefs = nullptr;
  a->lights = a->puffers = a->soundNodes = nullptr;
  a->sounds = nullptr;
  a->effects = nullptr;
  a->prereqs = nullptr;
  a->linked = nullptr;
  // The counts go to zero with the pointers, so that the first append creates the placeholder and
  // later entries follow from index 1.
  a->sequenceCount = a->nodeStateCount = a->nodeRefCount = a->lightCount = a->pufferCount = a->soundNodeCount = 0;
  a->soundCount = a->effectCount = a->prereqCount = a->linkedCount = 0;
  qEffAnimMakeControlNode(a);
  if (node) {
    a->root = node;
    qEffCopyName(a->rootName, sizeof a->rootName, node->description);
  } else {
    // Only this branch sets the ownership flag: a tree copied here is deleted with the instance,
    // while a node passed in is left to whoever supplied it.
    a->root = gwNodeCopyTreeEx(source->root, 1, 1, 1);
    if (!a->root) {
      Q_REPORT(QERR_FAILURE, "ERROR:\n  Copying Animation Node Tree: %s\n", source->name);
      qEffAnimFree(a, 0);
      // qEffAnimFree empties the animation but does not release the struct.
      std::free(a);
      return nullptr;
    }
    a->ownedTree = a->root;
    a->flags |= QEFF_ANIM_OWNS_TREE;
  }
  // When the source drives its root, so does the copy, whatever the new root is called. Otherwise
  // the target is looked up by name below the new root.
  if (source->target == source->root) {
    a->target = a->root;
    qEffCopyName(a->targetName, sizeof a->targetName, a->root->description);
  } else {
    a->target = qEffAnimFindInSubtree(a->root, source->targetName);
    if (!a->target) {
      Q_REPORT(QERR_FAILURE, "Animation node not found.\n  Animation: %s; Node: %s\n", source->name,
               source->targetName);
      qEffAnimFree(a, 0);
      std::free(a);
      return nullptr;
    }
  }
  // Lists: new lights, sound nodes and puffers; nodes found again on the copy.
  for (int i = 1; i < source->lightCount; ++i) qEffAnimAddLight(a, source->lights[i].name);
  for (int i = 1; i < source->soundNodeCount; ++i) qEffAnimAddSound(a, source->soundNodes[i].name);
  for (int i = 1; i < source->pufferCount; ++i) {
    // Entries are appended directly instead of through qEffAnimAddPuffer, which would merge equal
    // names. An entry without a puffer is copied as an empty one, so those after it do not move
    // down.
    if (source->puffers[i].puffer) {
      appendNamed(&a->puffers, &a->pufferCount, source->puffers[i].name, nullptr, gModPufferNew(),
                  "Puffer list overflow.\n  Animation: %s\n", a->name);
    } else {
      appendNamed(&a->puffers, &a->pufferCount, source->puffers[i].name, nullptr, nullptr,
                  "Puffer list overflow.\n  Animation: %s\n", a->name);
    }
  }
  // Copied after the lights and sound nodes, because qEffAnimFindNode also searches those and must
  // find the copy's own. Only entries that had a node in the source are looked up again; the
  // others stay null.
  a->nodeStates = copyList(source->nodeStates, source->nodeStateCount);
  a->nodeStateCount = a->nodeStates ? source->nodeStateCount : 0;
  for (int i = 1; i < a->nodeStateCount; ++i)
    if (a->nodeStates[i].node) a->nodeStates[i].node = qEffAnimFindNode(a, a->nodeStates[i].name);
  a->nodeRefs = copyList(source->nodeRefs, source->nodeRefCount);
  a->nodeRefCount = a->nodeRefs ? source->nodeRefCount : 0;
  for (int i = 1; i < a->nodeRefCount; ++i)
    if (a->nodeRefs[i].node) a->nodeRefs[i].node = qEffAnimFindNode(a, a->nodeRefs[i].name);
  a->sounds = copyList(source->sounds, source->soundCount);
  a->soundCount = a->sounds ? source->soundCount : 0;
  a->effects = copyList(source->effects, source->effectCount);
  a->effectCount = a->effects ? source->effectCount : 0;
  a->prereqs = copyList(source->prereqs, source->prereqCount);
  a->prereqCount = a->prereqs ? source->prereqCount : 0;
  a->linked = copyList(source->linked, source->linkedCount);
  a->linkedCount = a->linked ? source->linkedCount : 0;
  // The instance pointers were the source's and must not be shared by the copy.
  for (int i = 0; i < a->linkedCount; ++i) a->linked[i].instance = nullptr;
  copySequence(&a->reset, source->reset);
  if (source->sequenceCount > 0 && source->sequences) {
    a->sequences = static_cast<QEffSequence*>(std::calloc(source->sequenceCount, sizeof(QEffSequence)));
    if (a->sequences) {
      a->sequenceCount = source->sequenceCount;
      for (int i = 0; i < a->sequenceCount; ++i) copySequence(&a->sequences[i], source->sequences[i]);
    }
  }
  return a;
}

// Moves an animation onto another node in place. Root and target are settled first because the
// lookups that follow search below them. Only a missing target makes the call fail; other missing
// nodes are reported and left null.
QEffAnimation* qEffAnimBindNodes(QEffAnimation* a, gw_node* node) {
  if (!a || !node || a->state == ANIM_STATE_CORRUPT) return nullptr;
  // Has to be read before the root changes, as the comparison would mean nothing afterwards.
  const bool targetWasRoot = a->target == a->root;
  gw_node* const oldTarget = a->target;
  a->root = node;
  qEffCopyName(a->rootName, sizeof a->rootName, node->description);
  if (targetWasRoot) {
    a->target = node;
    qEffCopyName(a->targetName, sizeof a->targetName, node->description);
  } else {
    gw_node* target = qEffAnimFindInSubtree(node, a->targetName);
    if (!target) {
      Q_REPORT(QERR_FAILURE, "Animation node not found.\n  Animation: %s; Node: %s\n", a->name, a->targetName);
      // The root has already been replaced by this point, so the animation is marked corrupt,
      // which makes the searches by name and the node getters pass over it.
      a->state = ANIM_STATE_CORRUPT;
      return nullptr;
    }
    a->target = target;
  }
  if (a->hitCallbacks && a->target != oldTarget) {
    // The damage callbacks follow the target: left on the old node, its record would outlive
    // the definition (nothing removes it there) and start this animation from a node it no
    // longer drives.
    qWepRemoveHitCallbacks(oldTarget);
    qEffAnimInstallHitCallbacks(a);
  }
  // Every entry is looked up again, even one that had no node before, unlike in
  // qEffAnimCopyForNode.
  for (int i = 1; i < a->nodeStateCount; ++i) {
    a->nodeStates[i].node = qEffAnimFindNode(a, a->nodeStates[i].name);
    if (!a->nodeStates[i].node)
      Q_REPORT(QERR_FAILURE, "Animation node not found.\n  Animation: %s; Node: %s\n", a->name, a->nodeStates[i].name);
  }
  for (int i = 1; i < a->nodeRefCount; ++i) {
    a->nodeRefs[i].node = qEffAnimFindNode(a, a->nodeRefs[i].name);
    if (!a->nodeRefs[i].node)
      Q_REPORT(QERR_FAILURE, "Animation node not found.\n  Animation: %s; Node: %s\n", a->name, a->nodeRefs[i].name);
  }
  qEffAnimResolvePrerequisites(a);
  return a;
}

// Gives an animation marked for it a private copy of the tree. Returns 1 on success or when the
// flag is not set, and 0 for a null animation or a failed copy.
int qEffAnimCopyTreeOnLoad(QEffAnimation* a, gw_node* root) {
  if (!a) return 0;
  if (!(a->flags & QEFF_ANIM_COPY_ON_LOAD)) return 1;
  // Copied before the old tree is deleted: a failure leaves the animation as it was, and root may
  // itself lie in the old tree.
  gw_node* copy = gwNodeCopyTreeEx(root, 1, 1, 1);
  if (!copy) return 0;
  if (a->flags & QEFF_ANIM_OWNS_TREE) {
    unlinkFromParents(a->ownedTree);
    gwNodeDeleteTree(a->ownedTree);
  }
  a->ownedTree = copy;
  a->flags |= QEFF_ANIM_OWNS_TREE;
  qEffAnimBindNodes(a, copy);
  // Cleared so that a second call does not copy the tree again.
  a->flags &= ~QEFF_ANIM_COPY_ON_LOAD;
  return 1;
}

// ---- freeing ------------------------------------------------------------------------------------

namespace {

// Releases what the animation owns, but neither the struct nor the chain behind next. Pointers,
// counts and flags are reset on the way, so a second call finds nothing left to free.
void freeOne(QEffAnimation* a) {
  if (gw_node* control = a->control) {
    // The callback and the owner pointer are cut first, so the node no longer leads back to this
    // animation while it is being taken apart.
    gwNodeSetActionCallback(control, nullptr);
    control->owner = nullptr;
    unlinkFromParents(control);
    // A restored save item may name the control node as the parent of a light or sound node
    // it makes. Those are freed by their animation; hung under the control node they would
    // make the node module refuse to give the control node's slot back, and it would be lost.
    while (control->child_count > 0) {
      gw_node* child = control->children[control->child_count - 1];
      if (gwNodeRemoveChild(control, child) != 0 && gwNodeUnlinkChild(control, child) != 0) break;
    }
    gwNodeFree(control);
    a->control = nullptr;
  }
  // Must run before the owned tree is deleted below, since the target may be a node in it.
  if (a->hitCallbacks && a->target) qWepRemoveHitCallbacks(a->target);
  a->hitCallbacks = 0;
  std::free(a->reset.data);
  a->reset.data = nullptr;
  a->reset.size = 0;
  // The event blocks are separate allocations and have to go before the array that holds their
  // pointers.
  for (int i = 0; i < a->sequenceCount && a->sequences; ++i) std::free(a->sequences[i].data);
  std::free(a->sequences);
  a->sequences = nullptr;
  for (int i = 1; i < a->lightCount && a->lights; ++i) freeMadeNode(a->lights[i].node);
  for (int i = 1; i < a->soundNodeCount && a->soundNodes; ++i) freeMadeNode(a->soundNodes[i].node);
  for (int i = 1; i < a->pufferCount && a->puffers; ++i) gModPufferDelete(a->puffers[i].puffer);
  std::free(a->nodeStates);
  std::free(a->nodeRefs);
  std::free(a->lights);
  std::free(a->puffers);
  std::free(a->soundNodes);
  std::free(a->sounds);
  std::free(a->effects);
  std::free(a->prereqs);
  std::free(a->linked);
  a->nodeStates = nullptr;
  a->nodeRefs = nullptr;
  a->lights = a->puffers = a->soundNodes = nullptr;
  a->sounds = nullptr;
  a->effects = nullptr;
  a->prereqs = nullptr;
  a->linked = nullptr;
  a->sequenceCount = a->nodeStateCount = a->nodeRefCount = a->lightCount = a->pufferCount = a->soundNodeCount = 0;
  a->soundCount = a->effectCount = a->prereqCount = a->linkedCount = 0;
  if ((a->flags & QEFF_ANIM_OWNS_TREE) && a->ownedTree) {
    // Root and target inside the deleted tree go with it.
    unlinkFromParents(a->ownedTree);
    // This relies on the unlink just above: once the tree has no parent it is its own topmost
    // node, so gwNodeGetRoot ends there. While still attached, the search would climb past it and
    // leave root and target dangling.
    if (a->root && gwNodeGetRoot(a->root) == a->ownedTree) a->root = nullptr;
    if (a->target && gwNodeGetRoot(a->target) == a->ownedTree) a->target = nullptr;
    gwNodeDeleteTree(a->ownedTree);
  }
  a->ownedTree = nullptr;
  a->flags &= ~QEFF_ANIM_OWNS_TREE;
}

}  // namespace

// Empties the animation without releasing its struct. With recursive set, the copies chained
// behind it are emptied and released as well; without it, the chain stays attached.
void qEffAnimFree(QEffAnimation* a, int recursive) {
  if (!a) return;
  QEffAnimation* next = a->next;
  freeOne(a);
  a->next = nullptr;
  if (!recursive) {
    a->next = next;
    return;
  }
  while (next) {
    QEffAnimation* after = next->next;
    freeOne(next);
    std::free(next);
    next = after;
  }
}

// Removes only the copies that own their tree; those bound to a node supplied from outside stay in
// the chain.
void qEffAnimFreeCopies() {
  for (int i = 1; i < qEffAnim.count; ++i) {
    QEffAnimation* prev = &qEffAnim.defs[i];
    while (QEffAnimation* inst = prev->next) {
      if (inst->flags & QEFF_ANIM_OWNS_TREE) {
        // prev stays where it is after a removal, so neighbouring copies are both examined: a
        // chain of owned, bound, owned ends up as bound alone.
        prev->next = inst->next;
        inst->next = nullptr;
        qEffAnimFree(inst, 0);
        std::free(inst);
      } else {
        prev = inst;
      }
    }
  }
}

void qEffAnimUnload() {
  if (qEffAnim.defs) {
    // Starts at 0, unlike the searches, so anything held by the placeholder slot is freed too.
    for (int i = 0; i < qEffAnim.count; ++i) {
      QEffAnimation* a = &qEffAnim.defs[i];
      // The chain first (each instance owns its own lists), then the definition.
      while (QEffAnimation* inst = a->next) {
        a->next = inst->next;
        inst->next = nullptr;
        qEffAnimFree(inst, 0);
        std::free(inst);
      }
      qEffAnimFree(a, 0);
    }
    std::free(qEffAnim.defs);
  }
  qEffAnim.defs = nullptr;
  qEffAnim.count = 0;
  std::free(qEffAnim.messages);
  qEffAnim.messages = nullptr;
  qEffAnim.messageCount = 0;
  qEffAnim.loaded = 0;
  // Comes last, after the animations have deleted their own puffers.
  gModPuffShutdown();
}

void qEffAnimTerminate() {
  // Either sign is enough: definitions that exist without the loaded mark are unloaded too.
  if (qEffAnim.loaded || qEffAnim.defs) qEffAnimUnload();
  qEffRecordsReset();
}
