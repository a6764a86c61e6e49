// Sequence nodes (one entry shown at a time, stepped by time), switch nodes and animate
// nodes (a keyframe player driving the node's matrix).
#include <cstdlib>
#include <cstring>

#include "qClsLocal.h"
#include "qUtil.h"

namespace {

// Steps sequence nodes through their timed entries, guards child links on switch and animate nodes
// by class, and plays keyframes for animate nodes. Most functions first fetch their class data
// through gwData, which also supplies the status returned when that fails. A sequence's entries
// share one allocation with its header, so adding one can move the block. Both update functions
// advance their own clock by qTimerFrameTime; the animate one leaves only a pose and a dirty bit,
// from which gwNodeUpdate builds the matrix.
gw_sequence* seq(gw_node* node, int* status) { return gwData<gw_sequence>(node, GW_CLASS_SEQUENCE, status); }

size_t sequenceBytes(int entries) { return sizeof(gw_sequence) + sizeof(gw_sequence_entry) * entries; }

}  // namespace

// ---- Sequence ---------------------------------------------------------------------------------

gw_node* gwSequenceNew() {
  gw_node* node = gwNodeNew();
  auto* s = static_cast<gw_sequence*>(std::calloc(1, sequenceBytes(1)));
  if (!s) gwFatalAbort("Brelk node resource failure: restarting your game usually solves this.");
  s->step = 1;
  node->class_type = GW_CLASS_SEQUENCE;
  node->class_data = s;
  gwListPush(GW_LIST_SEQUENCES, node);
  return node;
}

int gwSequenceAddChild(gw_node* node, gw_node* child, int index, float duration) {
  int rc;
  gw_sequence* s = seq(node, &rc);
  if (!s) return rc;
  if (!child) return 5;
  if (index < 0 || index > s->count) {
    Q_REPORT(QERR_FAILURE, "ERROR adding sequence entry %d; the sequence has %d entries", index, s->count);
    return 1;
  }
  // Asking for count + 2 keeps one spare slot after the insert: with 2 entries, 4 are allocated
  // and 3 used. Success kills the old pointer, so node->class_data has to be replaced before any
  // return.
  auto* grown = static_cast<gw_sequence*>(std::realloc(s, sequenceBytes(s->count + 2)));
  if (!grown) {
    Q_REPORT(QERR_FAILURE, "ERROR adding sequence entry: out of memory");
    return 1;
  }
  node->class_data = s = grown;
  if ((rc = gwNodeLinkChild(node, child)) != 0) return rc;
  gw_sequence_entry* e = gwSequenceEntries(s);
  // Inserting at 1 among 3 entries shifts entries 1 and 2 to 2 and 3; the ranges overlap, hence
  // memmove. At index == count nothing moves.
  std::memmove(&e[index + 1], &e[index], sizeof(gw_sequence_entry) * (s->count - index));
  e[index] = {child, duration};
  ++s->count;
  return 0;
}

int gwSequenceRemoveChild(gw_node* node, gw_node* child) {
  int rc;
  gw_sequence* s = seq(node, &rc);
  if (!s) return rc;
  if (!child) return 5;
  if ((rc = gwNodeUnlinkChild(node, child)) != 0) return rc;
  gw_sequence_entry* e = gwSequenceEntries(s);
  for (int i = 0; i < s->count; ++i)
    if (e[i].node == child) {
      std::memmove(&e[i], &e[i + 1], sizeof(gw_sequence_entry) * (s->count - i - 1));
      --s->count;
      break;
    }
  // Removing the last entry while it is shown would leave current past the end, so it falls back
  // to the first.
  if (s->current >= s->count) s->current = 0;
  return 0;
}

int gwSequenceSetActive(gw_node* node, int value) {
  int rc;
  gw_sequence* s = seq(node, &rc);
  if (s) s->active = value;
  return rc;
}

int gwSequenceSetRepeat(gw_node* node, int value) {
  int rc;
  gw_sequence* s = seq(node, &rc);
  if (s) s->repeat = value;
  return rc;
}

int gwSequenceSetLoop(gw_node* node, int value) {
  int rc;
  gw_sequence* s = seq(node, &rc);
  if (s) s->loop = value;
  return rc;
}

int gwSequenceSetPause(gw_node* node, int value) {
  int rc;
  gw_sequence* s = seq(node, &rc);
  if (s) s->pause = value;
  return rc;
}

int gwSequenceUpdate(gw_node* node) {
  int rc;
  gw_sequence* s = seq(node, &rc);
  if (!s) return rc;
  if (s->pause || !s->active || s->count <= 0) return 0;
  if (s->current < 0 || s->current >= s->count) s->current = 0;
  if (s->step != 1 && s->step != -1) s->step = 1;
  gw_sequence_entry* e = gwSequenceEntries(s);
  s->time += qTimerFrameTime;
  // Entries of no (or negative) duration take no time; once a whole round trip over the
  // entries has consumed none, the rest of the time is dropped instead of looping forever.
  int idleSteps = 0;
  // One long frame can pass several entries: time 1.2 over durations 0.5, 0.5 and 1 advances twice
  // and keeps 0.2. A time exactly equal to the duration stays on the entry.
  while (s->time > e[s->current].duration) {
    const float d = e[s->current].duration;
    if (d > 0) {
      s->time -= d;
      idleSteps = 0;
    } else if (++idleSteps > 2 * s->count + 1) {
      s->time = 0;
      break;
    }
    int next = s->current + s->step;
    if (next >= s->count) {
      if (s->loop) {
        next = 0;
      } else {
        // Without looping the direction flips and the end entry is held for another turn: 0, 1, 2,
        // 2, 1, 0.
        next = s->count - 1;
        s->step = -s->step;
      }
      // Without repeat, reaching either end switches the sequence off, after the wrap or reversal
      // has been chosen.
      if (s->repeat == 0) s->active = 0;
    } else if (next < 0) {
      if (s->loop) {
        next = s->count - 1;
      } else {
        next = 0;
        s->step = -s->step;
      }
      if (s->repeat == 0) s->active = 0;
    }
    s->current = next;
  }
  return 0;
}

// ---- Switch -----------------------------------------------------------------------------------

int gwSwitchAddChild(gw_node* node, gw_node* child) {
  int rc;
  if (!gwData<gw_switch>(node, GW_CLASS_SWITCH, &rc)) return rc;
  return gwNodeLinkChild(node, child);
}

int gwSwitchRemoveChild(gw_node* node, gw_node* child) {
  int rc;
  if (!gwData<gw_switch>(node, GW_CLASS_SWITCH, &rc)) return rc;
  return gwNodeUnlinkChild(node, child);
}

// ---- Animate ----------------------------------------------------------------------------------

int gwAnimateAddChild(gw_node* node, gw_node* child) {
  int rc;
  if (!gwData<gw_animate>(node, GW_CLASS_ANIMATE, &rc)) return rc;
  return gwNodeLinkChild(node, child);
}

int gwAnimateRemoveChild(gw_node* node, gw_node* child) {
  int rc;
  if (!gwData<gw_animate>(node, GW_CLASS_ANIMATE, &rc)) return rc;
  return gwNodeUnlinkChild(node, child);
}

int gwAnimateFree(gw_node* node) { return gwNodeUnlinkAndRelease(node); }

int gwAnimateUpdate(gw_node* node) {
  int rc;
  gw_animate* a = gwData<gw_animate>(node, GW_CLASS_ANIMATE, &rc);
  if (!a) return rc;
  if (!(a->flags & GW_ANIM_ON)) return 0;
  gw_anim_player& p = a->player;
  // State 2 means finished, and only a player with loop == -1 gets there.
  if (p.state != 2) {
    p.time += qTimerFrameTime;
    if (p.time > p.duration) {
      if (p.loop == -1) {
        p.time = 0;
        p.state = 2;
      } else {
        p.time = p.loop_start + (p.time - p.duration);
      }
    } else if (p.loop != -1 && p.time > p.loop_end) {
      // The overshoot carries into the next round: loop_start 1, loop_end 3 and time 3.2 give 1.2.
      p.time = p.loop_start + (p.time - p.loop_end);
    }
  }
  if (p.state == 2) {
    // With this flag gone gwNodeOwnMatrix returns null, so the node no longer contributes a
    // matrix.
    a->flags &= ~GW_ANIM_ON;
    return 0;
  }
  const int n = p.key_count;
  if (n <= 0 || !p.keys) return 0;
  // Keys k and k + 1 around the time; a single key (or no duration) holds the first key.
  int k = 0;
  float f = 0;
  if (n >= 2 && p.duration > 0) {
    // Keys are spaced evenly over the duration: 5 keys, duration 2 and time 0.75 give 1.5, halfway
    // between keys 1 and 2.
    const float at = p.time * static_cast<float>(n - 1) / p.duration;
    k = qFtoiTrunc(at);
    // At time == duration k would be the last key, which has no successor; the clamp to n - 2
    // makes f 1 and yields that last key exactly.
    if (k > n - 2 || k < 0) k = k < 0 ? 0 : n - 2;
    f = at - static_cast<float>(k);
  }
  // Each key is nine floats: three for rotation, three for translation, three for scale.
  const float* k0 = &p.keys[9 * k];
  const float* k1 = (n >= 2) ? &p.keys[9 * (k + 1)] : k0;
  float v[9];
  for (int i = 0; i < 9; ++i) v[i] = k0[i] + (k1[i] - k0[i]) * f;
  p.rotate = {v[0] * p.rotate_mul.x, v[1] * p.rotate_mul.y, v[2] * p.rotate_mul.z};
  p.translate = {v[3] * p.translate_mul.x, v[4] * p.translate_mul.y, v[5] * p.translate_mul.z};
  p.scale = {v[6] * p.scale_mul.x, v[7] * p.scale_mul.y, v[8] * p.scale_mul.z};
  a->change |= GW_ANIM_MATRIX_DIRTY;
  // World matrices cached below the node no longer hold.
  gwNodeMarkWorldStale(node);
  gwNodeRequestUpdate(node);
  return 0;
}
