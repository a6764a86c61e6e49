// The effect table and spawned effects, and the start and end of the whole effect module.
//
// An effect is a template node tree holding a facade model whose texture cycles through the
// entry's "MAPS". A spawn shows a copy of the tree at a point: it grows for 0.3 s, shrinks,
// and after its lifetime goes back to the entry's pool, so the next spawn reuses it instead of
// copying the tree again.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qClass.h"
#include "qEffLocal.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "qUtil.h"

namespace {

const char* const kSource = "qEffect\\qeff_init";

// Table entries keep both bits clear, so freeInstance would neither delete such a record nor its
// tree; a spawned copy carries both.
enum : uint8_t { kHeapCopy = 0x1, kOwnsTree = 0x2 };

// One entry of the table, or a spawned instance (a heap copy of its entry with its own tree).
struct QEffEffectEntry {
  // Stays -1 until loadEntry has found both the node and its model, and a spawn ignores such an
  // entry. Copies inherit the value, which makes it the key for finding a pooled instance of the
  // same effect.
  int32_t index = -1;
  std::string nodeName;
  std::string effectName;
  uint8_t instanceFlags = 0;
  gw_node* node = nullptr;
  Model3D* model = nullptr;
  // Times are in seconds and rates in scale units per second. At full size an effect goes from 5
  // to about 5 + 0.3 * 6 = 6.8, then loses 3.75 per second until its lifetime ends.
  float growTime = 0.3f, growRate = 6.0f, shrinkRate = 3.75f, lifetime = 1.0f;
  float age = 0.0f, scale = 5.0f;
  // Squared distances from the reference node, so no root is taken: 7.5 squared is 56.25 and 40
  // squared is 1600.
  float nearSq = 56.25f, fullSq = 1600.0f;
};

// Two lists share the instances: the pool holds those waiting for reuse, while the instances
// vector holds each heap copy from creation to unload and is the one they are freed through.
struct EffectModule {
  int loaded = 0;
  std::vector<QEffEffectEntry> table;
  qRdrValue* data = nullptr;
  gw_node* world = nullptr;
  gw_node* reference = nullptr;
  qList* pool = nullptr;
  std::vector<QEffEffectEntry*> instances;  // every heap copy, pooled or showing
  int created = 0, reused = 0, spawned = 0;
};
EffectModule gEff;

// Depth-first search that returns the first node's model it meets, parents before children. The
// depth limit ends the descent in a tree nested too deeply; a null node gives null.
Model3D* firstModel(gw_node* node, int depth = 0) {
  if (!node || depth > GW_MAX_TREE_DEPTH) return nullptr;
  if (node->graphics_data) return node->graphics_data;
  for (int i = 0; i < node->child_count; ++i)
    if (Model3D* m = firstModel(node->children[i], depth + 1)) return m;
  return nullptr;
}

void unlinkFromParents(gw_node* node) {
  // Works from the last parent down and relies on each successful removal lowering parent_count. A
  // world parent gets its own removal first and falls through to the general ones if that fails;
  // when those fail too, the break keeps the loop from spinning on the same parent.
  while (node && node->parent_count > 0) {
    gw_node* parent = node->parents[node->parent_count - 1];
    if (parent->class_type == GW_CLASS_WORLD) {
      if (gwWorldRemoveChild(parent, node) == 0) continue;
    }
    if (gwNodeRemoveChild(parent, node) != 0 && gwNodeUnlinkChild(parent, node) != 0) break;
  }
}

// The callback and owner go first, so the node no longer refers to the record about to be deleted,
// and the tree is unlinked before it is destroyed.
void freeInstance(QEffEffectEntry* e) {
  if (e->node) {
    gwNodeSetActionCallback(e->node, nullptr);
    e->node->owner = nullptr;
    if (e->instanceFlags & kOwnsTree) {
      unlinkFromParents(e->node);
      gwNodeDeleteTree(e->node);
    }
  }
  if (e->instanceFlags & kHeapCopy) delete e;
}

// Reads one "EFFECTS" element into entry i.
void loadEntry(int i, const qRdrValue* item, QEffEffectEntry& e) {
  const char* nodeName = nullptr;
  // List items count from 1, so list[1] is the first one and must be the template's node name.
  if (item->type != Q_RDR_LIST || qRdrItemCount(item) < 1 || item->list[1].type != Q_RDR_STRING) {
    Q_REPORT(QERR_FAILURE, "Effect entry %d has no node name; skipped\n", i);
    return;
  }
  nodeName = item->list[1].s;
  const char* name = qRdrGetStringFrom(item, "NAME", 1);
  e.nodeName = nodeName;
  e.effectName = name ? name : "";
  if (!name) Q_REPORT(QERR_FAILURE, "Effect entry (%s) has no NAME; it cannot be spawned by name\n", nodeName);
  gw_node* node = gwListFindNode(GW_LIST_ALL, nodeName);
  // Returning here or at the missing model leaves index at -1: the entry keeps its place in the
  // table, so later indexes do not shift, but it cannot be spawned.
  if (!node) {
    std::fprintf(stderr, "%s(%d): Failed to find node (%s) for (%s)\n", kSource, __LINE__, nodeName,
                 e.effectName.c_str());
    return;
  }
  e.node = node;
  e.model = firstModel(node);
  if (!e.model) {
    Q_REPORT(QERR_FAILURE, "Failed to find gfx data for effect (%s)\n", nodeName);
    return;
  }
  // The template itself is never shown, hit or stood on.
  gwNodeSetAltitudeSurface(node, 0);
  gwNodeSetIntersectSurface(node, 0);
  gwNodeSetActive(node, 0);
  // From here on the entry can be spawned, even if the MAPS check below returns early.
  e.index = i;
  gModModelSetDisplayMode(e.model, 1);
  const qRdrValue* maps = qRdrFindKeyFrom(item, "MAPS", 1);
  const int frames = maps && maps->type == Q_RDR_LIST ? qRdrItemCount(maps) : 0;
  if (frames <= 0) {
    Q_REPORT(QERR_FAILURE, "Effect (%s) has no MAPS; its model keeps its own texture\n", nodeName);
    return;
  }
  gModModelSetCycleTexture(e.model, frames);
  float speed = 0.0f;
  qRdrGetFloat(item, "SPEED", &speed);
  CycleTextureSetSpeed(e.model, speed);
  if (const qRdrValue* looping = qRdrFindKeyFrom(item, "LOOPING", 1)) {
    const char* text = nullptr;
    qRdrToString(looping, &text);
    // Only the exact text "ON" turns looping on; other text turns it off, and an entry without the
    // key leaves the model's setting alone.
    CycleTextureSetLooping(e.model, text && std::string(text) == "ON" ? 1 : 0);
  }
  for (int k = 1; k <= frames; ++k) {
    const qRdrValue& map = maps->list[k];
    if (map.type != Q_RDR_STRING) {
      Q_REPORT(QERR_FAILURE, "Effect (%s): MAPS item %d is not a texture name; skipped\n", nodeName, k);
      continue;
    }
    gModModelAddCycleTexture(e.model, TextureAdd(map.s));
  }
}

}  // namespace

// ---- module -------------------------------------------------------------------------------------

int qEffInit() {
  // Pointers are only forgotten here, not released, so a loaded table must go through
  // qEffUnloadEffectTable first, which ends by calling this.
  gEff.loaded = 0;
  gEff.table.clear();
  gEff.data = nullptr;
  gEff.pool = nullptr;
  gEff.instances.clear();
  gEff.world = gEff.reference = nullptr;
  gEff.created = gEff.reused = gEff.spawned = 0;
  return qEffAnimInit();
}

void qEffTerminate() {
  // The unload ends in qEffInit, which starts the animation part again, so qEffAnimTerminate has
  // to come after it.
  qEffUnloadEffectTable();
  qEffAnimTerminate();
}

// ---- table --------------------------------------------------------------------------------------

int qEffLoadEffectTable(gw_node* world, gw_node* reference, const char* path) {
  // A second load reports success without reading its path; changing tables takes an unload first.
  if (gEff.loaded) return 0;
  qRdrValue* data = path ? qRdrOpen(path, nullptr, 0) : nullptr;
  if (!data) {
    std::fprintf(stderr, "%s(%d): Failed to read %s\n", kSource, __LINE__, path ? path : "(null)");
    return -1;
  }
  gEff.data = data;
  gEff.world = world;
  gEff.reference = reference;
  const qRdrValue* effects = qRdrFind(data, "EFFECTS");
  const int count = effects && effects->type == Q_RDR_LIST ? qRdrItemCount(effects) : 0;
  if (!effects || effects->type != Q_RDR_LIST)
    Q_REPORT(QERR_FAILURE, "%s has no EFFECTS list; the effect table is empty\n", path);
  gEff.table.assign(static_cast<size_t>(count), QEffEffectEntry{});
  for (int i = 0; i < count; ++i) loadEntry(i, &effects->list[i + 1], gEff.table[static_cast<size_t>(i)]);
  // Runs once, after the loop above has added the texture names of all entries.
  qImgLoadTextures();
  gEff.pool = qListCreate();
  // Set last, because qEffSpawnEffect takes this flag to mean that the table and pool exist.
  gEff.loaded = 1;
  return 0;
}

void qEffUnloadEffectTable() {
  gEff.data = qRdrFree(gEff.data);
  gEff.table.clear();
  // Pooled and showing instances alike: every heap copy and its tree.
  if (gEff.pool) {
    // Items are popped without being freed, since each one is also in the instances vector and
    // would otherwise be deleted twice.
    while (qListPopFront(gEff.pool)) {
    }
    gEff.pool = qListDestroy(gEff.pool);
  }
  std::vector<QEffEffectEntry*> instances;
  instances.swap(gEff.instances);
  for (QEffEffectEntry* e : instances) freeInstance(e);
  qEffInit();
}

// With duplicate names the first entry wins. The result may be an entry that failed to load, which
// qEffSpawnEffect then ignores.
int qEffFindEffect(const char* name) {
  if (!name) return -1;
  for (const QEffEffectEntry& e : gEff.table)
    if (e.effectName == name) return static_cast<int>(&e - gEff.table.data());
  return -1;
}

int qEffEffectCount() { return static_cast<int>(gEff.table.size()); }

// Each output may be null. While a table is loaded, created minus pooled gives the instances
// currently out of the pool.
void qEffEffectCounters(int* created, int* reused, int* spawned, int* pooled) {
  if (created) *created = gEff.created;
  if (reused) *reused = gEff.reused;
  if (spawned) *spawned = gEff.spawned;
  if (pooled) *pooled = qListCount(gEff.pool);
}

int qEffEffectGetState(gw_node* node, QEffEffectState* out) {
  // The callback comparison is what makes the cast below valid: it shows that the owner is an
  // effect instance. One that has returned to the pool has lost its callback and gives -1.
  if (!node || !out || node->action_callback != qEffEffectCallback || !node->owner) return -1;
  const auto* e = static_cast<const QEffEffectEntry*>(node->owner);
  *out = {e->scale, e->growRate, e->age, e->lifetime};
  return 0;
}

// ---- spawning -----------------------------------------------------------------------------------

void qEffSpawnEffect(int index, const qVec3* position) {
  if (!gEff.loaded || !position || index < 0 || index >= static_cast<int>(gEff.table.size())) return;
  QEffEffectEntry& entry = gEff.table[static_cast<size_t>(index)];
  if (entry.index < 0) return;
  // The comparison returns 0 for a match, so this finds a pooled instance made from the same table
  // entry.
  auto* e = static_cast<QEffEffectEntry*>(qListFindIf(
      gEff.pool,
      [](const void* data, const void* key) {
        return static_cast<const QEffEffectEntry*>(data)->index == *static_cast<const int*>(key) ? 0 : 1;
      },
      &index));
  if (e) {
    ++gEff.reused;
    qListRemove(gEff.pool, e);
  } else {
    gw_node* copy = gwNodeCopyTree(entry.node, 1, 1);
    Model3D* model = firstModel(copy);
    if (!copy || !model) {
      if (copy) gwNodeDeleteTree(copy);
      return;
    }
    ++gEff.created;
    e = new QEffEffectEntry(entry);
    e->instanceFlags = kHeapCopy | kOwnsTree;
    e->node = copy;
    e->model = model;
    // Recorded at once, so the unload can free the copy whether it is showing or pooled.
    gEff.instances.push_back(e);
  }
  // A reused instance still holds values from its last spawn, where distance may have reduced the
  // scale and growth rate or zeroed the times, so all of them are set again.
  e->age = 0.0f;
  e->scale = 5.0f;
  e->growTime = 0.3f;
  e->growRate = 6.0f;
  e->shrinkRate = 3.75f;
  e->lifetime = 1.0f;
  qVec3 eye{};
  if (gEff.reference) gwNodeGetWorldPosition(gEff.reference, &eye);
  const float dx = position->x - eye.x, dy = position->y - eye.y, dz = position->z - eye.z;
  const float d = dx * dx + dy * dy + dz * dz;
  if (d < e->nearSq) {
    // Too close to be seen: it expires in its first frame.
    e->scale = e->growTime = e->lifetime = 0.0f;
  } else {
    if (d < e->fullSq) {
      // The factor is a ratio of squared distances: at distance 20 it is 400 / 1600 = 0.25, giving
      // a scale of 1.25 and a growth rate of 1.5. The shrink rate is not reduced, so such an
      // effect can reach the callback's minimum scale before its lifetime ends.
      e->scale *= d / e->fullSq;
      e->growRate *= d / e->fullSq;
    }
    gwObject3DSetScale(e->node, e->scale, e->scale, e->scale);
    gwObject3DSetTranslate(e->node, position->x, position->y, position->z);
    gModModelRewindCycle(e->model);
    // An expired instance was unlinked from its parents by the callback, so it joins the world
    // again here; the parent check prevents adding it twice.
    if (gEff.world && e->node->parent_count == 0) gwWorldAddChild(gEff.world, e->node);
    ++gEff.spawned;
  }
  gwNodeSetActive(e->node, 1);
  e->node->owner = e;
  gwNodeSetActionCallback(e->node, qEffEffectCallback);
}

// Ages the instance by the frame time, then grows, retires or shrinks it. With frames of 0.25 s at
// full size the scale runs 5, 6.5, 5.5625, 4.625, and at age 1.0 the instance returns to the pool.
int qEffEffectCallback(gw_node* node) {
  if (!node || !(node->flags & GW_NODE_ACTIVE) || !node->owner) return 0;
  auto* e = static_cast<QEffEffectEntry*>(node->owner);
  const float dt = qTimerFrameTime;
  e->age += dt;
  if (e->age < e->growTime) {
    e->scale += e->growRate * dt;
  } else if (e->age >= e->lifetime) {
    // Clearing owner, callback and active flag makes the node inert while pooled; qEffSpawnEffect
    // sets all three again.
    node->owner = nullptr;
    qListAppend(gEff.pool, e);
    gwNodeSetActionCallback(node, nullptr);
    gwNodeSetActive(node, 0);
    if (node->parent_count > 0) unlinkFromParents(node);
    return 0;
  } else {
    e->scale -= e->shrinkRate * dt;
    // The floor keeps the scale positive when shrinking would take it to zero or below.
    if (e->scale < 0.01f) e->scale = 0.01f;
  }
  gwObject3DSetScale(node, e->scale, e->scale, e->scale);
  return 0;
}
