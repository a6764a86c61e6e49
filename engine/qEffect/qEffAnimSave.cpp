// The animation module's save clients: "AnimActivation" (the kept activation records with the
// state and node arrangement of each animation they started), "RunningAnim" (every running
// instance: its clock, sequences with their event data, lights and sound nodes) and "Anim"
// (the state and node arrangement of every animation). Items are read field by field and
// checked whole before anything changes: a damaged item is reported with its client and name
// and refused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qEffLocal.h"
#include "qError.h"
#include "qSave.h"

namespace {

// An activation or animation item is an 88-byte head followed by 68-byte node entries, so two
// entries make 88 + 136 = 224 bytes. A running item is a 104-byte head, then 64 bytes plus event
// data for each sequence, then 56 bytes a light and 60 a sound. Savers and loaders share these
// sizes, so changing one makes items already saved fail the size checks.
constexpr uint32_t kEntry = 68, kItemHead = 88, kRunHead = 104, kSeq = 64, kLight = 56, kSound = 60;
// One bit for each accepted node class, used when a saved slot is turned back into a node.
constexpr uint32_t kAnimNodeClasses = (1u << GW_CLASS_OBJECT3D) | (1u << GW_CLASS_CAMERA);
constexpr uint32_t kAnyClass = 0xFFFFFFFFu;

// Returns nothing, so a loader can refuse and leave in one statement.
void refuse(const char* client, const char* item, const char* why) {
  Q_REPORT(QERR_FAILURE, "Save client %s: item %s refused (%s)\n", client, item ? item : "", why);
}

// Each at() call appends n zeroed bytes and returns their start. The call may move the buffer, so
// pointers from earlier calls must not be used after it.
struct Bytes {
  std::vector<uint8_t> b;
  uint8_t* at(size_t n) {
    const size_t old = b.size();
    b.resize(old + n, 0);
    return b.data() + old;
  }
};

// The cast keeps the bits, so -1 is stored as 0xFFFFFFFF and getI32 reads it back as -1.
void putI32(uint8_t* p, int32_t v) { qEffPutU32(p, static_cast<uint32_t>(v)); }
int32_t getI32(const uint8_t* p) { return static_cast<int32_t>(qEffGetU32(p)); }
// A name into a zeroed field: at most n characters, the rest of the field left zero.
void putName(uint8_t* p, const char* name, size_t n) { std::memcpy(p, name, strnlen(name, n)); }

// ---- node-state entries ---------------------------------------------------------------------

void putNodeState(uint8_t* p, gw_node* node, bool transparency) {
  // A node that can't be described still takes up an entry with slot -1, because the count in the
  // head and the item size were fixed beforehand.
  if (!node || node->class_type != GW_CLASS_OBJECT3D || !node->class_data) {
    putI32(p, -1);
    return;
  }
  putI32(p, gClsNodeToIndex(node));
  qEffPutU32(p + 4, (node->flags & GW_NODE_ACTIVE) ? 1 : 0);
  const auto* o = static_cast<const gw_object3d*>(node->class_data);
  // The flag tells the loader how to read the twelve floats: as a whole matrix, or as translate,
  // rotate and scale in the first nine with the last three zero.
  const bool matrix = (o->flags & GW_OBJ_MATRIX_SET) != 0;
  qEffPutU32(p + 8, matrix ? 1 : 0);
  float values[12] = {};
  if (matrix) {
    // This relies on qMat34 filling no more than the 48 bytes of values.
    std::memcpy(values, &o->matrix, sizeof(qMat34));
  } else {
    gwObject3DGetTranslate(node, &values[0]);
    gwObject3DGetRotate(node, &values[3]);
    gwObject3DGetScale(node, &values[6]);
  }
  for (int i = 0; i < 12; ++i) qEffPutF32(p + 12 + 4 * i, values[i]);
  if (transparency) {
    int isSet = 0;
    float opacity = 1.0f;
    gwObject3DGetOpacityIsSet(node, &isSet);
    gwObject3DGetOpacity(node, &opacity);
    qEffPutU32(p + 60, isSet ? 1 : 0);
    // The entry stores transparency, not opacity: an opacity of 0.75 is written as 0.25, and
    // applyNodeState turns it back with 1 - 0.25.
    qEffPutF32(p + 64, isSet ? 1.0f - opacity : 0.0f);
  }
}

// The transparency argument must match the one the entry was written with. Entries of "Anim" items
// leave bytes 60 to 67 zero, and reading those as transparency would clear the node's opacity
// setting.
void applyNodeState(const uint8_t* p, bool transparency) {
  gw_node* node = qEffNodeFromSlot(getI32(p), 1u << GW_CLASS_OBJECT3D);
  if (!node) return;
  const uint32_t active = qEffGetU32(p + 4);
  Q_REPORT(QERR_COPY, "Restore node: %s %d\n", node->description, static_cast<int>(active));
  gwNodeSetActive(node, active ? 1 : 0);
  // The transform is put back only on nodes saved as active; an inactive one keeps its present
  // transform. Opacity, below, is handled in both cases.
  if (active) {
    float v[12];
    for (int i = 0; i < 12; ++i) v[i] = qEffGetF32(p + 12 + 4 * i);
    if (qEffGetU32(p + 8)) {
      qMat34 m;
      std::memcpy(&m, v, sizeof m);
      gwObject3DSetMatrix(node, &m);
    } else {
      gwObject3DSetTranslate(node, v[0], v[1], v[2]);
      gwObject3DSetRotate(node, v[3], v[4], v[5]);
      gwObject3DSetScale(node, v[6], v[7], v[8]);
    }
  }
  if (transparency) {
    if (qEffGetU32(p + 60) & 1) {
      gwObject3DSetOpacityIsSet(node, 1);
      gwObject3DSetOpacity(node, 1.0f - qEffGetF32(p + 64));
    } else {
      gwObject3DSetOpacityIsSet(node, 0);
    }
  }
}

// An item of 88 + 68 x n bytes: n from +85 checked against the size.
bool stateItemFits(const uint8_t* b, uint32_t size) {
  // The first test must come first, since it makes byte 85 readable. The size has to match
  // exactly: a count of 3 needs 88 + 204 = 292 bytes, and one byte more or less fails.
  return size >= kItemHead && size == kItemHead + kEntry * static_cast<uint32_t>(b[85]);
}

// Calls fn for the definition at each index and then for the copies linked behind it through next.
// Index 0 is passed over, as it is in the savers.
template <typename Fn>
void forEachInstance(Fn fn) {
  for (int i = 1; i < qEffAnimCount(); ++i)
    for (QEffAnimation* a = qEffAnimAt(i); a; a = a->next) fn(a);
}

// RUNNING_INVALID counts as running too, so code that needs plain RUNNING must compare the state
// itself.
bool isRunning(const QEffAnimation* a) {
  return a->state == ANIM_STATE_RUNNING || a->state == ANIM_STATE_RUNNING_INVALID;
}
// True when the override bit is set without the keep bit; the "RunningAnim" and "Anim" savers then
// leave the animation out.
bool keepNever(const QEffAnimation* a) { return (a->flags & QEFF_ANIM_KEEP_OVERRIDE) && !(a->flags & QEFF_ANIM_KEEP); }

// The instance of the chain running on node, else the definition.
QEffAnimation* instanceOn(QEffAnimation* def, gw_node* node) {
  // A null node skips the loop, so the definition is returned and not a copy that has no root.
  for (QEffAnimation* a = def; node && a; a = a->next)
    if (a->root == node) return a;
  return def;
}

// The node is passed apart from a->root because the activation loader resets an instance onto the
// record's node, which may differ from its current root or be null.
void resetOn(QEffAnimation* a, gw_node* node) {
  Q_REPORT(QERR_COPY, "_qEffAnimReset: %s\n", a->name);
  _qEffAnimReset(a, node, 1);
}

}  // namespace

// ---- "AnimActivation" -----------------------------------------------------------------------

void _AnimActivationSaver(qSaveContext* context, void*) {
  for (int i = 0; i < qEffActivationRecordCount(); ++i) {
    const QEffActivationRecord* r = qEffGetActivationRecord(i);
    const uint32_t kind = qEffGetU32(r->bytes);
    char name[33];
    qEffGetName(name, r->bytes + 8, 32);
    QEffAnimation* def = qEffAnimFind(name);
    // The record names only the animation and a node slot, so the state to save is taken from
    // whichever instance now runs on that node.
    QEffAnimation* a = def ? instanceOn(def, qEffNodeFromSlot(getI32(r->bytes + 40), kAnimNodeClasses)) : nullptr;
    // Node entries are written only for kinds 1 to 4 and only when an instance with node states
    // was found; otherwise the item is the bare 88-byte head.
    const int n = a && kind >= 1 && kind <= 4 && a->nodeStates ? a->nodeStateCount : 0;
    Bytes out;
    uint8_t* head = out.at(kItemHead + kEntry * static_cast<size_t>(n));
    std::memcpy(head, r->bytes, QEFF_RECORD_BYTES);
    head[84] = a ? a->state : 0;
    head[85] = static_cast<uint8_t>(n);
    for (int k = 0; k < n; ++k) putNodeState(head + kItemHead + kEntry * k, a->nodeStates[k].node, true);
    // Numbering must start at 0: the loader takes "Activation0000" as the sign to clear what the
    // current game kept.
    char item[32];
    std::snprintf(item, sizeof item, "Activation%04d", i);
    Q_REPORT(QERR_COPY, "_AnimActivationSaver: saving %s\n", name);
    qSaveWriteItem(context, item, out.b.data(), static_cast<uint32_t>(out.b.size()));
  }
}

void _AnimActivationLoader(qSaveContext*, const char* item, void* data, uint32_t size, void*) {
  const auto* b = static_cast<const uint8_t*>(data);
  // Size and record are both checked before the first change, so a refused item leaves the game
  // and the kept list as they were.
  if (!b || !stateItemFits(b, size)) return refuse("AnimActivation", item, "size does not match its entries");
  if (!qEffActivationRecordValid(b, QEFF_RECORD_BYTES)) return refuse("AnimActivation", item, "damaged record");
  if (item && std::strcmp(item, "Activation0000") == 0) {
    // The first item: what the current game kept is undone before the saved records replay.
    std::vector<QEffActivationRecord> kept;
    // The records are copied out first, so the resets work from copies whatever happens to the
    // live list meanwhile.
    for (int i = 0; i < qEffActivationRecordCount(); ++i) kept.push_back(*qEffGetActivationRecord(i));
    for (const QEffActivationRecord& r : kept) qEffResetActivationRecord(r.bytes, QEFF_RECORD_BYTES);
    qEffClearActivationRecords();
    // The mark shows which instances this load has already set. Marks left from an earlier load
    // would make _AnimLoader skip those animations.
    forEachInstance([](QEffAnimation* a) { a->flags &= ~QEFF_ANIM_RESTORED; });
  }
  // The replays below may keep records of their own; the kept list gets the saved record
  // instead, once, so saving again writes the same items.
  const int keptBefore = qEffActivationRecordCount();
  // The destructor runs on every return below, including the early ones. With 5 records kept
  // before and 2 added by replays, it cuts the list back to 5 and appends the saved one, giving 6.
  // The item data must stay valid until then.
  struct KeepSaved {
    const uint8_t* record;
    int before;
    ~KeepSaved() {
      qEffTruncateRecords(before);
      qEffKeepRecordCopy(record);
    }
  } keepSaved{b, keptBefore};
  const uint32_t kind = qEffGetU32(b);
  if (kind == QEFF_REC_ENABLE) {
    // An enable record is complete once processed, so no instance is looked up and no saved state
    // or node entries are applied.
    qEffProcessActivationRecord(b, QEFF_RECORD_BYTES);
    return;
  }
  QEffAnimation* def = qEffAnimFind(reinterpret_cast<const char*>(b + 8));
  if (!def) return;
  // A slot that names no usable node counts as none.
  gw_node* node = qEffNodeFromSlot(getI32(b + 40), kAnimNodeClasses);
  QEffAnimation* inst;
  if (node) {
    // The instance is reset before the record is processed, so the replay does not start on top of
    // what it was doing.
    resetOn(instanceOn(def, node), node);
    inst = qEffProcessActivationRecord(b, QEFF_RECORD_BYTES);
    if (!inst) return;
  } else {
    qEffProcessActivationRecord(b, QEFF_RECORD_BYTES);
    inst = def;
  }
  // Marked before the state is corrected, so the later loaders treat this instance as already
  // restored.
  inst->flags |= QEFF_ANIM_RESTORED;
  const uint8_t saved = b[84];
  auto replay = [&] {
    resetOn(inst, node);
    qEffProcessActivationRecord(b, QEFF_RECORD_BYTES);
  };
  // Replaying may leave another state than the saved one, and each branch acts only on a mismatch.
  // If RUNNING was saved and the instance ended up EXECUTED, it is reset and replayed once more;
  // RUNNING_INVALID already counts as running here and is left alone.
  if (saved == ANIM_STATE_RUNNING && !isRunning(inst)) {
    replay();
  } else if (saved == ANIM_STATE_EXECUTED && inst->state != ANIM_STATE_EXECUTED) {
    // The stop comes before the assignment so that the saved state is the one that stays.
    qEffAnimStop(inst);
    Q_REPORT(QERR_COPY, "Set anim_state = ANIM_STATE_EXECUTED\n");
    inst->state = ANIM_STATE_EXECUTED;
  } else if (saved == ANIM_STATE_READY && inst->state != ANIM_STATE_READY) {
    // An INVALID instance is moved to EXECUTED first, so the reset never starts from INVALID.
    if (inst->state == ANIM_STATE_INVALID) inst->state = ANIM_STATE_EXECUTED;
    resetOn(inst, node);
  } else if (saved == ANIM_STATE_RUNNING_INVALID && inst->state != ANIM_STATE_RUNNING_INVALID) {
    if (inst->state == ANIM_STATE_INVALID) inst->state = ANIM_STATE_EXECUTED;
    replay();
  } else if (saved == ANIM_STATE_INVALID && inst->state != ANIM_STATE_INVALID) {
    qEffAnimStop(inst);
    Q_REPORT(QERR_COPY, "Set anim_state = ANIM_STATE_INVALID\n");
    inst->state = ANIM_STATE_INVALID;
  }
  // Node entries go last because the resets and replays above can change the same nodes.
  for (int k = 0; k < b[85]; ++k) applyNodeState(b + kItemHead + kEntry * k, true);
}

// ---- "RunningAnim" --------------------------------------------------------------------------

namespace {

// Fills the head completely before the next at() call, since h may dangle afterwards. The own
// value is 1 for the definition itself and 0 for a copy, which decides how the loader picks the
// instance.
void putRunning(Bytes& out, QEffAnimation* a, int index, int own) {
  uint8_t* h = out.at(kRunHead);
  putI32(h, index);
  putI32(h + 4, own);
  // At most 31 characters are copied, so the 32-byte field keeps a closing zero for the loader's
  // comparison.
  putName(h + 8, a->name, 31);
  putI32(h + 40, a->root ? gClsNodeToIndex(a->root) : -1);
  putI32(h + 44, a->startNode ? gClsNodeToIndex(a->startNode) : -1);
  qEffPutVec3(h + 48, a->startPosition);
  putI32(h + 60, a->secondNode ? gClsNodeToIndex(a->secondNode) : -1);
  qEffPutVec3(h + 64, a->secondPosition);
  h[76] = a->state;
  qEffPutF32(h + 80, a->elapsed);
  qEffPutF32(h + 84, a->health);
  qEffPutVec3(h + 88, a->velocity);
  // Entry 0 of the light and sound lists is not saved: a lightCount of 3 gives two records, for
  // entries 1 and 2.
  const int lights = a->lightCount > 1 ? a->lightCount - 1 : 0;
  const int sounds = a->soundNodeCount > 1 ? a->soundNodeCount - 1 : 0;
  h[100] = a->sequenceCount;
  h[101] = static_cast<uint8_t>(lights);
  h[102] = static_cast<uint8_t>(sounds);
  for (int i = 0; i < a->sequenceCount; ++i) {
    const QEffSequence& s = a->sequences[i];
    uint8_t* p = out.at(kSeq);
    std::memcpy(p, s.name, 32);
    p[32] = s.status;
    p[33] = s.mode;
    qEffPutF32(p + 36, s.clock);
    qEffPutF32(p + 40, s.sincePrevious);
    qEffPutF32(p + 44, s.loopTime);
    qEffPutI16(p + 48, s.loopCount);
    qEffPutU32(p + 52, s.current);
    // The size must be the number of data bytes that follow, as layoutRunning steps over them to
    // find the next sequence. Without data it is 0.
    qEffPutU32(p + 60, s.data ? s.size : 0);
    // The record in p is finished by now; this at() call may move the buffer under it.
    if (s.data && s.size) std::memcpy(out.at(s.size), s.data, s.size);
  }
  // Only the first parent is recorded, or -1 for a node that hangs nowhere.
  auto parentSlot = [](gw_node* n) { return n->parent_count > 0 ? gClsNodeToIndex(n->parents[0]) : -1; };
  for (int i = 1; i <= lights; ++i) {
    const QEffNamedNode& e = a->lights[i];
    uint8_t* p = out.at(kLight);
    std::memcpy(p, e.name, 36);
    // Forces a closing zero, because layoutRunning refuses a whole item over one unterminated
    // name.
    p[35] = '\0';
    qEffPutU32(p + 36, e.inWorld);
    if (e.node && e.node->class_data) {
      qEffPutVec3(p + 40, static_cast<const gw_light*>(e.node->class_data)->translate);
      putI32(p + 52, parentSlot(e.node));
    } else {
      putI32(p + 52, -1);
    }
  }
  for (int i = 1; i <= sounds; ++i) {
    const QEffNamedNode& e = a->soundNodes[i];
    uint8_t* p = out.at(kSound);
    std::memcpy(p, e.name, 36);
    p[35] = '\0';
    qEffPutU32(p + 36, e.inWorld);
    if (e.node && e.node->class_data) {
      const auto* snd = static_cast<const gw_sound*>(e.node->class_data);
      // Saved so that the loader sets a position only on sounds that had one.
      qEffPutU32(p + 40, (snd->flags & GW_SOUND_POSITIONAL) ? 1 : 0);
      qEffPutVec3(p + 44, snd->translate);
      putI32(p + 56, parentSlot(e.node));
    } else {
      putI32(p + 56, -1);
    }
  }
}

// The first instance written has no number and later ones do: "Running012", then "Running012 1".
void writeRunning(qSaveContext* context, QEffAnimation* a, int index, int own, int instanceNumber) {
  Bytes out;
  putRunning(out, a, index, own);
  char item[32];
  // Instances of one definition share the item name (the loader reads it up to the blank).
  if (instanceNumber)
    std::snprintf(item, sizeof item, "Running%03d %d", index, instanceNumber);
  else
    std::snprintf(item, sizeof item, "Running%03d", index);
  Q_REPORT(QERR_COPY, "_RunningAnimSaver: saving %s\n", a->name);
  FILE* f = qSaveTmpFile();
  // Without a temporary file the item is written straight from memory, with the same bytes.
  if (!f) {
    qSaveWriteItem(context, item, out.b.data(), static_cast<uint32_t>(out.b.size()));
    return;
  }
  std::fwrite(out.b.data(), 1, out.b.size(), f);
  qSaveWriteTmpItem(f, context, item);
}

// Where each part of a "RunningAnim" item lies, checked against the item's size.
struct RunningLayout {
  // Start of each sequence record. The offsets are kept because event data varies in length, so a
  // record can't be found from its index alone.
  std::vector<uint32_t> sequenceAt;
  uint32_t lightsAt = 0, soundsAt = 0;
};

// Walks the item once and records the offsets, so that the loader can read every part without
// further size checks. On failure it sets *why and returns false, and the layout may be partly
// filled.
bool layoutRunning(const uint8_t* b, uint32_t size, RunningLayout* out, const char** why) {
  if (size < kRunHead) return *why = "shorter than its header", false;
  uint32_t at = kRunHead;
  for (int i = 0; i < b[100]; ++i) {
    // The subtraction can't wrap, because at never passes size: the head test ensures it at the
    // start and the data test below after each step.
    if (size - at < kSeq) return *why = "sequence record past the item", false;
    const uint32_t dataSize = qEffGetU32(b + at + 60);
    // Compared by subtraction, so a huge dataSize can't overflow a sum. With size 200 and at 104,
    // 96 bytes remain, 64 go to the record, and a dataSize above 32 is refused.
    if (dataSize > size - at - kSeq) return *why = "event data past the item", false;
    // A current offset equal to dataSize is allowed, meaning just past the last byte.
    if (qEffGetU32(b + at + 52) > dataSize) return *why = "current event outside its data", false;
    if (b[at + 32] > QEFF_SEQ_DORMANT) return *why = "sequence status out of range", false;
    out->sequenceAt.push_back(at);
    at += kSeq + dataSize;
  }
  out->lightsAt = at;
  // The total must match exactly, so trailing bytes are refused too. One light and one sound with
  // no sequences need 104 + 56 + 60 = 220 bytes.
  const uint64_t need = static_cast<uint64_t>(at) + kLight * b[101] + kSound * b[102];
  if (need != size) return *why = "light and sound counts do not match the item", false;
  out->soundsAt = at + kLight * b[101];
  for (uint32_t p = out->lightsAt; p < out->soundsAt; p += kLight)
    if (!std::memchr(b + p, 0, 36)) return *why = "light name not terminated", false;
  for (uint32_t p = out->soundsAt; p < size; p += kSound)
    if (!std::memchr(b + p, 0, 36)) return *why = "sound name not terminated", false;
  return true;
}

// The world entry of a light or sound node as saved.
void restoreNamed(QEffNamedNode* e, gw_node* parent, const qVec3& position, bool light, bool positioned) {
  // An entry already in the world is left as it is, so it can't join twice.
  if (!e || e->inWorld || !e->node) return;
  gwNodeSetActive(e->node, 1);
  // The saved parent is used only for a node without one; an existing attachment is never changed.
  if (e->node->parent_count == 0 && parent) gwNodeAddChild(parent, e->node);
  if (light)
    gwLightSetTranslate(e->node, position.x, position.y, position.z);
  else if (positioned)
    gwSoundSetTranslate(e->node, position.x, position.y, position.z);
  qEffNamedJoinWorld(e, light);
}

}  // namespace

void _RunningAnimSaver(qSaveContext* context, void*) {
  // The setter is used as a getter: the first call returns the value it replaces and the second
  // puts it back. When recording is off, nothing is saved.
  const int keep = qEffSetRecordActivations(0);
  qEffSetRecordActivations(keep);
  if (!keep) return;
  for (int i = 1; i < qEffAnimCount(); ++i) {
    QEffAnimation* def = qEffAnimAt(i);
    if (keepNever(def)) continue;
    int number = 0;
    // The definition is saved in either running state, the copies below only in plain RUNNING. The
    // number counts written items: with an idle definition and two running copies, the first copy
    // gets the name without a number.
    if (isRunning(def)) writeRunning(context, def, i, 1, number++);
    for (QEffAnimation* a = def->next; a; a = a->next)
      if (a->state == ANIM_STATE_RUNNING) writeRunning(context, a, i, 0, number++);
  }
}

void _RunningAnimLoader(qSaveContext*, const char* item, void* data, uint32_t size, void*) {
  const auto* b = static_cast<const uint8_t*>(data);
  RunningLayout layout;
  const char* why = "";
  if (!b || !layoutRunning(b, size, &layout, &why)) return refuse("RunningAnim", item, why);
  const int32_t index = getI32(b);
  QEffAnimation* def = index >= 1 && index < qEffAnimCount() ? qEffAnimAt(index) : nullptr;
  if (!def || def->state == ANIM_STATE_CORRUPT ||
      std::strncmp(def->name, reinterpret_cast<const char*>(b + 8), 32) != 0)
    return refuse("RunningAnim", item, "no such animation");
  // The restore loop pairs sequences with saved records by index, so unequal counts would read
  // past sequenceAt.
  if (b[100] != def->sequenceCount) return refuse("RunningAnim", item, "sequence count differs from the animation's");
  if (b[76] > ANIM_STATE_RUNNING_INVALID || b[76] == ANIM_STATE_CORRUPT)
    return refuse("RunningAnim", item, "state out of range");
  // The instance: the definition's own, or the one on the saved root (a new copy when the
  // chain has no free instance for it).
  QEffAnimation* inst = def;
  // For a copy, the choice falls first on the one already on the saved root, then on an idle one,
  // and last on a new one.
  if (getI32(b + 4) == 0) {
    gw_node* root = qEffNodeFromSlot(getI32(b + 40), kAnimNodeClasses);
    inst = nullptr;
    QEffAnimation* last = def;
    for (QEffAnimation* a = def->next; a; a = a->next) {
      last = a;
      if (!inst && root && a->root == root) inst = a;
    }
    // Instances already marked restored are passed over, so two saved copies don't end up in the
    // same instance.
    for (QEffAnimation* a = def->next; !inst && a; a = a->next)
      if (!isRunning(a) && !(a->flags & QEFF_ANIM_RESTORED)) inst = a;
    if (!inst) {
      inst = qEffAnimCopyForNode(def, root);
      if (!inst) return refuse("RunningAnim", item, "no instance could be made");
      // The new copy goes at the tail, where last stopped, so that walks along the chain reach it.
      last->next = inst;
    }
    // An idle copy may still be bound elsewhere and is moved to the saved root first; if that
    // fails, none of the saved values are applied.
    if (root && inst->root != root && !qEffAnimBindNodes(inst, root)) return;
  }
  inst->flags |= QEFF_ANIM_RESTORED;
  inst->startNode = qEffNodeFromSlot(getI32(b + 44), kAnyClass);
  inst->startPosition = qEffGetVec3(b + 48);
  inst->secondNode = qEffNodeFromSlot(getI32(b + 60), kAnyClass);
  inst->secondPosition = qEffGetVec3(b + 64);
  // The state is assigned directly and not reached by starting the animation, so the clock and
  // sequences below continue from their saved values.
  inst->state = b[76];
  inst->elapsed = qEffGetF32(b + 80);
  inst->health = qEffGetF32(b + 84);
  inst->velocity = qEffGetVec3(b + 88);
  for (int i = 0; i < inst->sequenceCount; ++i) {
    const uint8_t* p = b + layout.sequenceAt[static_cast<size_t>(i)];
    QEffSequence& s = inst->sequences[i];
    const uint32_t dataSize = qEffGetU32(p + 60);
    uint8_t* fresh = dataSize ? static_cast<uint8_t*>(std::malloc(dataSize)) : nullptr;
    // The new block is obtained before the old one is freed, so when memory runs out the sequence
    // keeps its own data and values.
    if (dataSize && !fresh) continue;
    if (dataSize) std::memcpy(fresh, p + kSeq, dataSize);
    // Each sequence owns its data block, which must come from malloc.
    std::free(s.data);
    s.data = fresh;
    s.size = dataSize;
    s.status = p[32];
    // Only the dormant mode is carried over; any other saved value becomes 0.
    s.mode = p[33] == QEFF_SEQ_DORMANT ? QEFF_SEQ_DORMANT : 0;
    s.clock = qEffGetF32(p + 36);
    s.sincePrevious = qEffGetF32(p + 40);
    s.loopTime = qEffGetF32(p + 44);
    s.loopCount = qEffGetI16(p + 48);
    // An offset into the data copied above, already checked by layoutRunning to be no larger than
    // its size.
    s.current = qEffGetU32(p + 52);
  }
  for (uint32_t p = layout.lightsAt; p < layout.soundsAt; p += kLight) {
    // Entries that were not in the world are saved as well, but nothing is restored for them.
    if (!qEffGetU32(b + p + 36)) continue;
    const int i = qEffAnimAddLight(inst, reinterpret_cast<const char*>(b + p));
    if (i > 0)
      restoreNamed(&inst->lights[i], qEffNodeFromSlot(getI32(b + p + 52), kAnyClass), qEffGetVec3(b + p + 40), true,
                   true);
  }
  for (uint32_t p = layout.soundsAt; p < size; p += kSound) {
    if (!qEffGetU32(b + p + 36)) continue;
    const int i = qEffAnimAddSound(inst, reinterpret_cast<const char*>(b + p));
    if (i > 0)
      restoreNamed(&inst->soundNodes[i], qEffNodeFromSlot(getI32(b + p + 56), kAnyClass), qEffGetVec3(b + p + 44),
                   false, qEffGetU32(b + p + 40) != 0);
  }
  // A root that is a library copy runs in the world.
  if (inst->root && qEffAnim.world) {
    // If the top of the tree is neither a world nor a camera, the root is not attached to a scene.
    // The flag is set only when adding it to the world succeeded.
    gw_node* top = gwNodeGetRoot(inst->root);
    if (top && top->class_type != GW_CLASS_WORLD && top->class_type != GW_CLASS_CAMERA &&
        gwWorldAddChild(qEffAnim.world, inst->root) == 0)
      inst->flags |= QEFF_ANIM_FREE_ROOT;
  }
  if (!inst->control) qEffAnimMakeControlNode(inst);
  if (inst->control) {
    inst->control->owner = inst;
    // The frame callback is set only on a running instance; otherwise null takes away one left
    // from before.
    gwNodeSetActionCallback(inst->control, isRunning(inst) ? qEffAnimFrameCallback : nullptr);
  }
}

// ---- "Anim" ---------------------------------------------------------------------------------

void _AnimSaver(qSaveContext* context, void*) {
  const int keep = qEffSetRecordActivations(0);
  qEffSetRecordActivations(keep);
  if (!keep) return;
  for (int i = 1; i < qEffAnimCount(); ++i) {
    QEffAnimation* a = qEffAnimAt(i);
    if (a->state == ANIM_STATE_CORRUPT || keepNever(a)) continue;
    const int n = a->nodeStates ? a->nodeStateCount : 0;
    Bytes out;
    uint8_t* h = out.at(kItemHead + kEntry * static_cast<size_t>(n));
    putName(h + 8, a->name, 31);
    // The loader finds the animation by this index and checks the name against it; the item name
    // plays no part.
    putI32(h + 80, i);
    h[84] = a->state;
    h[85] = static_cast<uint8_t>(n);
    // Opacity is not saved here, so bytes 60 to 67 of each entry stay zero.
    for (int k = 0; k < n; ++k) putNodeState(h + kItemHead + kEntry * k, a->nodeStates[k].node, false);
    char item[32];
    // Numbers continue after the activation records: with 3 records, animation 1 becomes
    // "Anim0004".
    std::snprintf(item, sizeof item, "Anim%04d", i + qEffActivationRecordCount());
    Q_REPORT(QERR_COPY, "_AnimSaver: saving %s\n", a->name);
    qSaveWriteItem(context, item, out.b.data(), static_cast<uint32_t>(out.b.size()));
  }
}

void _AnimLoader(qSaveContext*, const char* item, void* data, uint32_t size, void*) {
  const auto* b = static_cast<const uint8_t*>(data);
  if (!b || !stateItemFits(b, size)) return refuse("Anim", item, "size does not match its entries");
  const int32_t index = getI32(b + 80);
  QEffAnimation* def = index >= 1 && index < qEffAnimCount() ? qEffAnimAt(index) : nullptr;
  if (!def || std::strncmp(def->name, reinterpret_cast<const char*>(b + 8), 32) != 0)
    return refuse("Anim", item, "no such animation");
  if (b[84] > ANIM_STATE_RUNNING_INVALID) return refuse("Anim", item, "state out of range");
  // What the activation or running loader has set is left alone. This works only if those items
  // are loaded before the "Anim" ones.
  if (def->flags & QEFF_ANIM_RESTORED) return;
  // READY is the only saved state put back here; the others are checked for range but not
  // assigned.
  if (b[84] == ANIM_STATE_READY && def->state != ANIM_STATE_READY) {
    if (def->state == ANIM_STATE_INVALID) def->state = ANIM_STATE_EXECUTED;
    resetOn(def, def->root);
  }
  // Instances that run now but were not restored by this load don't belong to the saved game, so
  // they are reset on their own roots.
  for (QEffAnimation* a = def; a; a = a->next)
    if (isRunning(a) && !(a->flags & QEFF_ANIM_RESTORED)) resetOn(a, a->root);
  // Applied after the resets, which could otherwise undo the saved arrangement.
  for (int k = 0; k < b[85]; ++k) applyNodeState(b + kItemHead + kEntry * k, false);
}
