// Activation records: every start, enable or re-arm of an animation written down as an 80-byte
// record that network play sends to the other players (who replay it) and saved games keep.
// Records that arrive from a save or a peer are checked before use: kind against size, a
// terminated name, and node slots that name a node in use of an animation node's class.
#include <cstdlib>
#include <cstring>

#include "qEffLocal.h"
#include "qError.h"

namespace {

// Holds the one list of kept records. The entry at index count is a spare that take() hands out. A
// record that is only sent stays in that spare entry uncounted, and the next take() overwrites it.
// Pointers into list hold until the list grows or is freed.
struct Records {
  QEffActivationRecord* list = nullptr;
  int count = 0;
  int capacity = 0;
  // Advances for each record that emit writes, sent or kept. Its low 24 bits go into the record.
  uint32_t nextId = 0;
  QEffActivationCallback callback = nullptr;
  int tag = 0;
  // Defaults for animations that carry no override flag of their own; see emit.
  int keep = 0;
  int send = 0;
};
Records gRec;

constexpr uint32_t kAnimNodeClasses = (1u << GW_CLASS_OBJECT3D) | (1u << GW_CLASS_CAMERA);

// A null node becomes -1, which qEffNodeFromSlot turns back into null on the receiving side.
int slotOf(gw_node* node) { return node ? gClsNodeToIndex(node) : -1; }

void putVec(QEffActivationRecord* r, int at, const qVec3* v) { qEffPutVec3(r->bytes + at, v ? *v : qVec3{}); }

// The next record of the list (grown by doubling when full), null when memory runs out.
QEffActivationRecord* take() {
  // The capacity goes 1000, 2000, 4000 and so on. The new block is filled before the old one is
  // freed, so running out of memory leaves the kept records as they were.
  if (gRec.count == gRec.capacity) {
    const int capacity = gRec.capacity ? gRec.capacity * 2 : 1000;
    auto* grown =
        static_cast<QEffActivationRecord*>(std::calloc(static_cast<size_t>(capacity), sizeof(QEffActivationRecord)));
    if (!grown) return nullptr;
    if (gRec.list) std::memcpy(grown, gRec.list, sizeof *grown * static_cast<size_t>(gRec.count));
    std::free(gRec.list);
    gRec.list = grown;
    gRec.capacity = capacity;
  }
  // The count is left alone here. A caller that wants to keep the record must raise it after
  // filling the entry.
  QEffActivationRecord* r = &gRec.list[gRec.count];
  // The entry may hold an earlier record that was sent, cleared or truncated, so its old bytes
  // must go before the arguments are written.
  std::memset(r, 0, sizeof *r);
  return r;
}

// The shared rules of the emitters; fill writes the arguments.
template <typename Fill>
const QEffActivationRecord* emit(uint32_t kind, QEffAnimation* a, gw_node* node, gw_node* other1, gw_node* other2,
                                 Fill fill) {
  // QEFF_ANIM_FREE_ROOT is set by qEffAnimPrepare when it hangs the root in the world itself. The
  // starts record after that step, so such a run leaves no record.
  if (!a || (a->flags & QEFF_ANIM_FREE_ROOT) || !a->name[0]) return nullptr;
  // A null node is allowed and is written as -1. A node that is given but has no slot above 0
  // stops the whole record, as a receiver could not find it.
  for (gw_node* n : {node, other1, other2})
    if (n && slotOf(n) <= 0) return nullptr;
  const bool startAtNode = kind == QEFF_REC_START_AT_NODE;
  // An override flag on the animation decides alone, even against a start at a node. Without one,
  // the global switch counts, and a start at a node is kept whatever the switch says. Sending
  // follows the same rule.
  const bool keep = (a->flags & QEFF_ANIM_KEEP_OVERRIDE) ? (a->flags & QEFF_ANIM_KEEP) != 0 : gRec.keep || startAtNode;
  const bool send = (a->flags & QEFF_ANIM_SEND_OVERRIDE) ? (a->flags & QEFF_ANIM_SEND) != 0 : gRec.send || startAtNode;
  if (!keep && !send) return nullptr;
  QEffActivationRecord* r = take();
  if (!r) return nullptr;
  qEffPutU32(r->bytes, kind);
  // The tag fills the top byte and the counter the lower three: tag 3 with counter 5 gives
  // 0x03000005. After 0xFFFFFF the counter part begins again at 0 without touching the tag.
  qEffPutU32(r->bytes + 4, (gRec.nextId++ & 0xFFFFFFu) | static_cast<uint32_t>(gRec.tag & 0xFF) << 24);
  std::strncpy(reinterpret_cast<char*>(r->bytes + 8), a->name, 32);
  qEffPutU32(r->bytes + 40, static_cast<uint32_t>(slotOf(node)));
  fill(r);
  if (keep) ++gRec.count;
  // The callback gets the size of the kind, not the full 80 bytes: a moving start goes out as 56
  // bytes. The pointer leads into the list, so a receiver that needs the record later must copy
  // it.
  if (send && gRec.callback) gRec.callback(r, qEffActivationRecordSize(kind));
  // A record that is kept but not sent also gives null, so null does not mean that nothing was
  // written.
  return send ? r : nullptr;
}

bool check(const void* data, uint32_t size) { return qEffActivationRecordValid(data, size) != 0; }

// A record of size bytes as a full 80-byte record (zeros past its kind's size).
QEffActivationRecord widen(const void* data, uint32_t size) {
  // Zeroing first lets the readers fetch fields at fixed offsets even when the data ends before
  // byte 80. The data must have passed check() already.
  QEffActivationRecord r{};
  std::memcpy(r.bytes, data, size < QEFF_RECORD_BYTES ? size : QEFF_RECORD_BYTES);
  return r;
}

// Gives null for a slot that is negative, not in use or of another class, so a bad slot reads the
// same as no node.
gw_node* slotNode(const QEffActivationRecord& r, int at) {
  return qEffNodeFromSlot(static_cast<int32_t>(qEffGetU32(r.bytes + at)), kAnimNodeClasses);
}

}  // namespace

// Each kind starts with 44 bytes: kind, id, 32 bytes of name and the node slot. A moving start
// adds one vector (44 + 12 = 56), a start at a node a slot and two vectors (44 + 4 + 24 = 72), and
// a linked start two slots and two vectors (76). An enable has no arguments but still takes 80.
uint32_t qEffActivationRecordSize(uint32_t kind) {
  switch (kind) {
    case QEFF_REC_START_MOVING: return 56;
    case QEFF_REC_START_AT_NODE: return 72;
    case QEFF_REC_START_LINKED: return 76;
    default: return 80;
  }
}

int qEffActivationRecordValid(const void* data, uint32_t size) {
  // The kind and the name lie in the first 44 bytes, so the length must be settled before they are
  // read.
  if (!data || size < 44) {
    Q_REPORT(QERR_FAILURE, "Activation record of %u bytes refused: too short\n", size);
    return 0;
  }
  const auto* b = static_cast<const uint8_t*>(data);
  const uint32_t kind = qEffGetU32(b);
  // A record may be longer than its kind needs, up to 80 bytes. That lets a kept moving start pass
  // at its full 80 bytes as well as at 56.
  if (kind < QEFF_REC_START || kind > QEFF_REC_ENABLE || size < qEffActivationRecordSize(kind) ||
      size > QEFF_RECORD_BYTES) {
    Q_REPORT(QERR_FAILURE, "Activation record refused: kind %u does not fit its %u bytes\n", kind, size);
    return 0;
  }
  // The name is later used as a C string, so its end must lie inside the 32-byte field.
  if (!std::memchr(b + 8, 0, 32)) {
    Q_REPORT(QERR_FAILURE, "Activation record refused: the animation name is not terminated\n");
    return 0;
  }
  return 1;
}

gw_node* qEffNodeFromSlot(int32_t slot, uint32_t classMask) {
  if (slot < 0) return nullptr;
  gw_node* n = gClsIndexToNode(slot);
  // The slot must lead to a node that leads back to the same slot, which turns away slots whose
  // node is no longer in use.
  if (!n || gClsNodeToIndexUsed(n) != slot) return nullptr;
  // The class is tested against 32 before the shift, because shifting a 32-bit value by 32 or more
  // is undefined.
  if (n->class_type >= 32 || !(classMask & (1u << n->class_type))) return nullptr;
  return n;
}

void qEffSetActivationCallback(QEffActivationCallback callback, int tag) {
  gRec.callback = callback;
  gRec.tag = tag & 0xFF;
}

// Returns the old setting so that a caller can switch it for a while and put it back.
int qEffSetRecordActivations(int on) {
  const int old = gRec.keep;
  gRec.keep = on;
  return old;
}

int qEffSetSendActivations(int on) {
  const int old = gRec.send;
  gRec.send = on;
  return old;
}

const QEffActivationRecord* qEffRecordStart(QEffAnimation* a, gw_node* node, const qVec3* position,
                                            const qVec3* rotation, const qVec3* velocity) {
  return emit(QEFF_REC_START, a, node, nullptr, nullptr, [&](QEffActivationRecord* r) {
    putVec(r, 44, position);
    putVec(r, 56, rotation);
    putVec(r, 68, velocity);
  });
}

const QEffActivationRecord* qEffRecordStartMoving(QEffAnimation* a, gw_node* node, const qVec3* velocity) {
  return emit(QEFF_REC_START_MOVING, a, node, nullptr, nullptr,
              [&](QEffActivationRecord* r) { putVec(r, 44, velocity); });
}

const QEffActivationRecord* qEffRecordStartAtNode(QEffAnimation* a, gw_node* node, gw_node* startNode,
                                                  const qVec3* position, const qVec3* direction) {
  // The start node goes in twice: emit refuses the record if the node has no usable slot, and the
  // fill step stores that slot at byte 44.
  return emit(QEFF_REC_START_AT_NODE, a, node, startNode, nullptr, [&](QEffActivationRecord* r) {
    qEffPutU32(r->bytes + 44, static_cast<uint32_t>(slotOf(startNode)));
    putVec(r, 48, position);
    putVec(r, 60, direction);
  });
}

const QEffActivationRecord* qEffRecordStartLinked(QEffAnimation* a, gw_node* node, gw_node* startNode,
                                                  const qVec3* position, gw_node* secondNode,
                                                  const qVec3* secondPosition) {
  return emit(QEFF_REC_START_LINKED, a, node, startNode, secondNode, [&](QEffActivationRecord* r) {
    qEffPutU32(r->bytes + 44, static_cast<uint32_t>(slotOf(startNode)));
    putVec(r, 48, position);
    qEffPutU32(r->bytes + 60, static_cast<uint32_t>(slotOf(secondNode)));
    putVec(r, 64, secondPosition);
  });
}

const QEffActivationRecord* qEffRecordEnable(QEffAnimation* a, gw_node* node) {
  return emit(QEFF_REC_ENABLE, a, node, nullptr, nullptr, [](QEffActivationRecord*) {});
}

QEffAnimation* qEffProcessActivationRecord(const void* data, uint32_t size) {
  if (!check(data, size)) return nullptr;
  // The local copy supplies zeros for the bytes that a shorter record leaves out.
  const QEffActivationRecord r = widen(data, size);
  QEffAnimation* a = qEffAnimFind(reinterpret_cast<const char*>(r.bytes + 8));
  if (!a) return nullptr;
  Q_REPORT(QERR_COPY, "qEffProcessActivationRecord\n");
  gw_node* node = slotNode(r, 40);
  const uint8_t* b = r.bytes;
  // The kind was checked above, so the default case is an enable. It returns null even when it
  // succeeds, as no instance is started. The starts used here are the ordinary ones, so a replay
  // writes a record of its own where keeping or sending asks for it.
  switch (qEffGetU32(b)) {
    case QEFF_REC_START: {
      const qVec3 p = qEffGetVec3(b + 44), rot = qEffGetVec3(b + 56), v = qEffGetVec3(b + 68);
      return qEffAnimStart(a, node, p.x, p.y, p.z, rot.x, rot.y, rot.z, v.x, v.y, v.z);
    }
    case QEFF_REC_START_MOVING: {
      const qVec3 v = qEffGetVec3(b + 44);
      return qEffAnimStartMoving(a, node, v.x, v.y, v.z);
    }
    case QEFF_REC_START_AT_NODE: {
      const qVec3 p = qEffGetVec3(b + 48), d = qEffGetVec3(b + 60);
      return qEffAnimStartAtNode(a, node, slotNode(r, 44), &p, &d);
    }
    case QEFF_REC_START_LINKED: {
      const qVec3 p = qEffGetVec3(b + 48), q = qEffGetVec3(b + 64);
      return qEffAnimStartLinked(a, node, slotNode(r, 44), &p, slotNode(r, 60), &q);
    }
    default: qEffAnimEnable(a, node); return nullptr;
  }
}

int qEffResetActivationRecord(const void* data, uint32_t size) {
  if (!check(data, size)) return -1;
  const QEffActivationRecord r = widen(data, size);
  QEffAnimation* a = qEffAnimFind(reinterpret_cast<const char*>(r.bytes + 8));
  if (!a) return -1;
  Q_REPORT(QERR_COPY, "qEffResetActivationRecord: %s\n", a->name);
  // Calls the reset directly instead of qEffAnimResetRecorded, so this path writes no new enable
  // record.
  return _qEffAnimReset(a, slotNode(r, 40), 1);
}

int qEffHasActivationRecord(const void* data, uint32_t size) {
  if (!check(data, size)) return 0;
  const auto* b = static_cast<const uint8_t*>(data);
  for (int i = 0; i < gRec.count; ++i) {
    const uint8_t* k = gRec.list[i].bytes;
    // Two records match on node slot and name alone; kind, id and arguments are ignored. A kept
    // enable therefore answers for a start of the same animation on the same node.
    if (std::memcmp(k + 40, b + 40, 4) == 0 &&
        std::strncmp(reinterpret_cast<const char*>(k + 8), reinterpret_cast<const char*>(b + 8), 32) == 0)
      return 1;
  }
  return 0;
}

int qEffActivationRecordCount() { return gRec.count; }
int qEffActivationRecordCapacity() { return gRec.capacity; }
const QEffActivationRecord* qEffGetActivationRecord(int index) {
  return index >= 0 && index < gRec.count ? &gRec.list[index] : nullptr;
}
// The memory and the id counter stay, so later records reuse the block and carry on the numbering.
void qEffClearActivationRecords() { gRec.count = 0; }
void qEffFreeActivationRecords() {
  std::free(gRec.list);
  gRec.list = nullptr;
  gRec.count = gRec.capacity = 0;
}

// The callback, its tag and the two switches survive a reset.
void qEffRecordsReset() {
  qEffFreeActivationRecords();
  gRec.nextId = 0;
}

// The source must hold the full 80 bytes. The id inside it is kept as it is and the counter does
// not move. When memory runs out the copy is dropped without notice.
void qEffKeepRecordCopy(const uint8_t* record) {
  if (QEffActivationRecord* r = take()) {
    std::memcpy(r->bytes, record, QEFF_RECORD_BYTES);
    ++gRec.count;
  }
}

// Can only shorten the list. A negative count, or one at or above the present count, changes
// nothing.
void qEffTruncateRecords(int count) {
  if (count >= 0 && count < gRec.count) gRec.count = count;
}
