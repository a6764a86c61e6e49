// The event sequencer: runs one sequence's event records for the frame's remaining time, in
// order, each when its start condition holds, and the control events (sequences woken and
// finished, loops, conditional blocks, notifications). Every record is checked before it is
// used: a size below the 12-byte header, past the data or short of its type's payload makes
// the sequence corrupt instead of looping in place or reading beyond the data.
#include <cmath>
#include <cstring>

#include "qClass.h"
#include "qEffLocal.h"
#include "qError.h"
#include "qRandom.h"
#include "qVideo.h"

namespace {

// Smallest size of each type's record: the header plus what its handler reads.
uint32_t minSize(int type) {
  if (const uint32_t n = qEffAnimSceneMinSize(type)) return n;
  if (const uint32_t n = qEffAnimMotionMinSize(type)) return n;
  switch (type) {
    case QEFF_EV_START_SEQUENCE:
    case QEFF_EV_STOP_SEQUENCE: return 48;
    case QEFF_EV_LOOP: return 20;
    case QEFF_EV_IF:
    case QEFF_EV_ELSE_IF: return 24;
    case QEFF_EV_NOTIFY: return 16;
    default: return QEFF_EVENT_HEADER;
  }
}

// The record at offset `at`, or null when it does not fit (reported).
uint8_t* recordAt(QEffAnimation* a, QEffSequence* s, uint32_t at) {
  if (!s->data || at >= s->size || s->size - at < QEFF_EVENT_HEADER) {
    Q_REPORT(QERR_FAILURE, "Invalid event record at byte %u (a header needs 12 bytes)\n  Animation: %s\n", at, a->name);
    return nullptr;
  }
  uint8_t* e = s->data + at;
  const uint32_t size = qEffGetU32(e + 4);
  if (size < QEFF_EVENT_HEADER || size > s->size - at || size < minSize(e[0])) {
    Q_REPORT(QERR_FAILURE, "Invalid event size %u for type %d at byte %u\n  Animation: %s\n", size, e[0], at, a->name);
    return nullptr;
  }
  return e;
}

int sequenceIndex(QEffAnimation* a, uint8_t* e) {
  int32_t index = static_cast<int32_t>(qEffGetU32(e + 44));
  if (index < 0 || index >= a->sequenceCount ||
      std::strncmp(a->sequences[index].name, reinterpret_cast<const char*>(e + 12), 32) != 0) {
    char name[33];
    std::memcpy(name, e + 12, 32);
    name[32] = '\0';
    index = -1;
    for (int i = 0; i < a->sequenceCount; ++i)
      if (std::strcmp(a->sequences[i].name, name) == 0) {
        index = i;
        break;
      }
    qEffPutU32(e + 44, static_cast<uint32_t>(index));
  }
  return index;
}

gw_node* nodeAt(QEffAnimation* a, int32_t index) {
  if (index == -200) return a->startNode;
  if (index <= 0 || index >= a->nodeRefCount || !a->nodeRefs) return nullptr;
  return a->nodeRefs[index].node;
}

bool condition(QEffAnimation* a, uint32_t kind, int32_t nodeIndex, const uint8_t* value) {
  const float v = qEffGetF32(value);
  if (kind & 0x1) return qEffAnimNextRandom() <= v;
  if (kind & 0x20) return qVidHardwareMode != 0;
  if (kind & 0x40) return qEffAnim.viewFlag != 0;
  if (kind & 0x2) {
    if (!qEffAnim.referenceSet || !a->target) return false;
    qVec3 p{};
    gwNodeGetWorldPosition(a->target, &p);
    const float dx = p.x - qEffAnim.reference.x, dy = p.y - qEffAnim.reference.y, dz = p.z - qEffAnim.reference.z;
    return dx * dx + dy * dy + dz * dz <= v;
  }
  if (kind & 0x8) return qEffAnim.referenceSet && qEffAnimCoverTest(&qEffAnim.reference, v, nullptr);
  if (kind & 0x10) {
    gw_node* node = nodeAt(a, nodeIndex);
    if (!node) return false;
    qVec3 p{};
    gwNodeGetWorldPosition(node, &p);
    return qEffAnimCoverTest(&p, v, node);
  }
  if (kind & 0x80) return qEffAnim.referenceSet && qEffAnim.reference.y < v;
  if (kind & 0x100) {
    gw_node* node = nodeAt(a, nodeIndex);
    if (!node) return false;
    qVec3 p{};
    gwNodeGetWorldPosition(node, &p);
    return p.y < v;
  }
  if (kind & 0x4) return qEffAnim.renderLevel >= static_cast<int32_t>(qEffGetU32(value));
  return false;
}

// Moves the current event forward to the next record of one of the wanted types (or the end);
// -1 when a record on the way is damaged.
int skipTo(QEffAnimation* a, QEffSequence* s, bool elseToo) {
  uint32_t at = s->current;
  uint8_t* e = recordAt(a, s, at);
  if (!e) return -1;
  at += qEffGetU32(e + 4);
  while (at < s->size) {
    e = recordAt(a, s, at);
    if (!e) return -1;
    const uint8_t t = e[0];
    if (t == QEFF_EV_END_IF || (elseToo && (t == QEFF_EV_ELSE || t == QEFF_EV_ELSE_IF))) break;
    at += qEffGetU32(e + 4);
  }
  s->current = at;
  return 0;
}

}  // namespace

// Handlers: 2 done, 1 in progress, 0 go on at once; -1 damaged data.
int qEffAnimEventStartSequence(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  const int i = sequenceIndex(a, e);
  if (i >= 0 && a->sequences[i].status == QEFF_SEQ_DORMANT) a->sequences[i].status = QEFF_SEQ_WAITING;
  return 2;
}

int qEffAnimEventStopSequence(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  const int i = sequenceIndex(a, e);
  if (i >= 0) a->sequences[i].status = QEFF_SEQ_FINISHED;
  return 2;
}

int qEffAnimEventLoop(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  const uint32_t kind = qEffGetU32(e + 12);
  ++s->loopCount;
  s->loopTime = s->clock + s->loopTime;
  if (kind == 1) {
    const int16_t limit = static_cast<int16_t>(e[16] | e[17] << 8);
    if (limit != -1 && limit == s->loopCount) return 2;
  } else if (kind == 2) {
    const float limit = qEffGetF32(e + 16);
    if (limit >= 0.0f && s->loopTime >= limit) return 2;
  }
  if (a->elapsed > 86400.0f) a->elapsed = 86400.0f;
  qEffAnimRewindSequence(s);
  return 0;
}

int qEffAnimEventIf(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  const int32_t nodeIndex = static_cast<int32_t>(qEffGetU32(e + 16));
  if (condition(a, qEffGetU32(e + 12), nodeIndex, e + 20)) return 2;
  // Scan to the branch that holds, or to the end of the block.
  for (;;) {
    if (skipTo(a, s, true) != 0) return -1;
    if (s->current >= s->size) return 3;  // past the data: the sequence ends
    uint8_t* r = s->data + s->current;
    if (r[0] != QEFF_EV_ELSE_IF) return 2;
    if (condition(a, qEffGetU32(r + 12), nodeIndex, r + 20)) return 2;
  }
}

int qEffAnimEventSkipToEnd(QEffAnimation* a, QEffSequence* s, uint8_t*) {
  if (skipTo(a, s, false) != 0) return -1;
  return s->current >= s->size ? 3 : 2;
}

int qEffAnimEventNotify(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  if (a->callback) a->callback(a, a->userData, static_cast<int>(qEffGetU32(e + 12)));
  return 2;
}

int qEffAnimEventNop(QEffAnimation*, QEffSequence*, uint8_t*) { return 2; }

QEffEventHandler qEffAnimEventHandler(int type) {
  switch (type) {
    case QEFF_EV_START_SEQUENCE: return qEffAnimEventStartSequence;
    case QEFF_EV_STOP_SEQUENCE: return qEffAnimEventStopSequence;
    case QEFF_EV_INVALID: return nullptr;
    case QEFF_EV_LOOP: return qEffAnimEventLoop;
    case QEFF_EV_IF: return qEffAnimEventIf;
    case QEFF_EV_ELSE:
    case QEFF_EV_ELSE_IF: return qEffAnimEventSkipToEnd;
    case QEFF_EV_NOTIFY: return qEffAnimEventNotify;
    case QEFF_EV_END_IF:
    case QEFF_EV_NOP:
    case QEFF_EV_NOP2: return qEffAnimEventNop;
    default:
      if (QEffEventHandler h = qEffAnimSceneHandler(type)) return h;
      return qEffAnimMotionHandler(type);
  }
}

uint32_t qEffAnimEventMinSize(int type) { return minSize(type); }

float* qEffAnimRemainingTime() { return &qEffAnim.remaining; }

int qEffAnimRewindSequence(QEffSequence* s) {
  if (!s) return -1;
  s->clock = 0.0f;
  s->sincePrevious = 0.0f;
  s->current = 0;
  s->status = s->mode;
  return 0;
}

int qEffAnimRunSequence(QEffAnimation* a, QEffSequence* s) {
  if (!a || !s) return -1;
  if (!s->data || s->current >= s->size) {
    s->status = QEFF_SEQ_FINISHED;
    return s->data && s->size > 0 ? 0 : -1;
  }
  const float R = qEffAnim.remaining;
  if (s->status == QEFF_SEQ_IN_PROGRESS || s->current != 0) {
    s->clock += R;
    s->sincePrevious += R;
  }
  // Every pass either waits, or moves on by a checked record size, so the loop ends.
  for (;;) {
    uint8_t* e = recordAt(a, s, s->current);
    if (!e) {
      s->status = QEFF_SEQ_FINISHED;
      return -1;
    }
    if (s->status == QEFF_SEQ_WAITING) {
      float clock;
      switch (e[1]) {
        case 1: clock = a->elapsed; break;
        case 2: clock = s->clock; break;
        case 3: clock = s->sincePrevious; break;
        default:
          Q_REPORT(QERR_FAILURE, "Invalid Start Time\n  Animation: %s\n", a->name);
          s->status = QEFF_SEQ_FINISHED;
          return -1;
      }
      if (clock < qEffGetF32(e + 8)) return 0;
      s->sincePrevious = qEffAnim.remaining;
      if (s->current == 0) s->clock = qEffAnim.remaining;
    }
    const int type = e[0];
    QEffEventHandler handler = qEffAnimEventHandler(type);
    if (!handler) {
      Q_REPORT(QERR_FAILURE, "Invalid Sequence Event\n  Animation: %s\n", a->name);
      s->status = QEFF_SEQ_FINISHED;
      return -1;
    }
    const uint32_t at = s->current;
    const int result = handler(a, s, e);
    if (result < 0) {
      s->status = QEFF_SEQ_FINISHED;
      return -1;
    }
    if (type == QEFF_EV_LOOP) {
      s->status = static_cast<uint8_t>(result);
      if (result == 0) return 0;
    }
    if (result == 3) {
      // A block skip ran past the data: the sequence is at its end.
      s->status = QEFF_SEQ_FINISHED;
    } else {
      s->status = static_cast<uint8_t>(result);
    }
    if (s->status == QEFF_SEQ_FINISHED) {
      s->sincePrevious = 0.0f;
      if (result != 3) {
        // Control events that moved the current event left it on the record to step over.
        uint8_t* cur = s->current == at ? e : recordAt(a, s, s->current);
        if (!cur) return -1;
        s->current += qEffGetU32(cur + 4);
      }
      if (s->current < s->size) {
        s->status = QEFF_SEQ_WAITING;
        continue;
      }
      if (s->mode == QEFF_SEQ_DORMANT) qEffAnimRewindSequence(s);
      return 0;
    }
    if (s->status == QEFF_SEQ_IN_PROGRESS) return 0;
    // Status 0: go on at once with the same record.
  }
}

// ---- random table and the cover test ------------------------------------------------------------

void qEffAnimSeedRandom(uint32_t seed) {
  qSRand(seed);
  for (float& v : qEffAnim.random) v = static_cast<float>(qRand()) * (1.0f / 32767.0f);
  qEffAnim.randomIndex = 0;
}

float qEffAnimNextRandom() {
  const float v = qEffAnim.random[qEffAnim.randomIndex];
  qEffAnim.randomIndex = (qEffAnim.randomIndex + 1) % 200;
  return v;
}

int qEffAnimCoverTest(const qVec3* point, float height, gw_node* node) {
  if (!point || !qEffAnim.world) return 0;
  if (height == 0.0f) height = 50.0f;
  const uint32_t saved = gwDISetExcludeFlags(GW_NODE_SIGHT_EXCLUDE);
  gwDISetFirstHitOnly(1);
  const bool hadSurface = node && (node->flags & GW_NODE_INTERSECT_SURFACE);
  if (hadSurface) node->flags &= ~GW_NODE_INTERSECT_SURFACE;
  gw_di_result result{};
  const int rc =
      gwDISegment(qEffAnim.world, &result, point->x, point->y, point->z, point->x, point->y + height, point->z);
  if (hadSurface) node->flags |= GW_NODE_INTERSECT_SURFACE;
  gwDISetFirstHitOnly(0);
  gwDISetExcludeFlags(saved);
  return rc == 0 && result.count > 0 ? 1 : 0;
}
