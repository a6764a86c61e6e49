// The motion events of animation sequences: ballistic pieces that are launched, fall, bounce
// on the ground and come to rest (10), straight interpolation of translation, rotation, scale
// and transparency (11), keyed paths of linear or cubic keys (12) and a node placed, aimed and
// stretched between two points (18). Handlers return 1 while moving and 2 when done.
#include <cmath>
#include <cstring>

#include "qEffLocal.h"
#include "qError.h"
#include "qMath.h"
#include "qModel.h"
#include "qSound.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Returns -1, apart from the 1 and 2 of a healthy event. The type in the report is the record's
// first byte.
int damaged(QEffAnimation* a, const uint8_t* e, const char* what) {
  Q_REPORT(QERR_FAILURE, "Invalid event data (%s) in an event of type %d\n  Animation: %s\n", what, e[0], a->name);
  return -1;
}

qVec3 add(const qVec3& a, const qVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
qVec3 scale(const qVec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float lengthSq(const qVec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// A direction turned by the rotation of Euler angles (row vectors).
qVec3 rotateBy(const qVec3& angles, const qVec3& v) {
  qMat34 m{};
  qMatFromEuler(&m, angles.x, angles.y, angles.z);
  // A sum of the matrix rows weighted by v: (0, 0, 1) comes out as row Z.
  return {v.x * m.X.x + v.y * m.Y.x + v.z * m.Z.x, v.x * m.X.y + v.y * m.Y.y + v.z * m.Z.y,
          v.x * m.X.z + v.y * m.Y.z + v.z * m.Z.z};
}

// ---- ballistic motion -----------------------------------------------------------------------

// The sequence of a bounce entry (resolved by name and written back), -1 when none.
int bounceSequence(QEffAnimation* a, uint8_t* entry) {
  // An index in range is used without comparing names, so the search below runs only until it has
  // succeeded once. Unlike sounds and node references, sequence 0 is a real entry.
  int16_t index = qEffGetI16(entry + 32);
  if (index >= 0 && index < a->sequenceCount) return index;
  char name[33];
  qEffGetName(name, entry, 32);
  if (!name[0]) return -1;
  for (int i = 0; i < a->sequenceCount; ++i)
    if (std::strcmp(a->sequences[i].name, name) == 0) {
      qEffPutI16(entry + 32, static_cast<int16_t>(i));
      return i;
    }
  return -1;
}

QSndSound* bounceSound(QEffAnimation* a, const uint8_t* entry) {
  const int16_t index = qEffGetI16(entry + 34);
  if (index < 1 || index >= a->soundCount || !a->sounds) return nullptr;
  return a->sounds[index].sound;
}

// Each ground kind has a 40-byte entry from offset 208, so kinds 0, 1 and 2 sit at 208, 248 and
// 288 and end where the time field at 328 starts. A kind without a sequence or sound of its own
// falls back to that of kind 0.
void bounceEffects(QEffAnimation* a, uint8_t* e, gw_node* n, int kind, float speed) {
  const uint32_t f = qEffGetU32(e + 12);
  uint8_t* entry = e + 208 + 40 * kind;
  uint8_t* first = e + 208;
  if (f & 0x800) {
    int seq = bounceSequence(a, entry);
    if (seq < 0 && kind != 0) seq = bounceSequence(a, first);
    // Only a dormant sequence is woken, so further bounces do not restart one that is already
    // waiting or running.
    if (seq >= 0 && a->sequences[seq].status == QEFF_SEQ_DORMANT) a->sequences[seq].status = QEFF_SEQ_WAITING;
  }
  if (f & 0x1000) {
    const uint8_t* used = entry;
    QSndSound* sound = bounceSound(a, entry);
    // The loudness reference has to come from the same entry as the sound, hence used moves along
    // with it.
    if (!sound) sound = bounceSound(a, first), used = first;
    if (!sound) return;
    float full = qEffGetF32(used + 36);
    // Below 0: ten times the gravity's magnitude (the usual gravity is negative).
    if (full < 0.0f) full = 10.0f * std::fabs(qEffGetF32(e + 24));
    // Volume grows linearly with speed: with a gravity of -9.8 and a negative reference, full is
    // 98, so a speed of 24.5 plays at 0.25. A reference of 0 means full volume.
    float volume = full > 0.0f ? speed / full : 1.0f;
    if (!(volume <= 1.0f)) volume = 1.0f;
    qVec3 p{};
    gwNodeGetWorldPosition(n, &p);
    qSndPlay3D(sound, &p, volume, nullptr);
  }
}

int groundKind(const gw_di_hit& hit) {
  const int soil = hit.material ? hit.material->soil : 0;
  return soil == 1 ? 1 : soil == 4 ? 2 : 0;
}

// Moves a piece by one time step. Its running state lives in the event record: velocity at 88,
// acceleration at 100, roll rate at 132, spin at 160 and scale rate at 196. The start block fills
// these from the launch values, and later frames only advance them.
int ballistic(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  uint32_t f = qEffGetU32(e + 12);
  gw_node* n = qEffEventNode(a, qEffGetI16(e + 16), false, false);
  if (!n) return 2;
  const float gravity = qEffGetF32(e + 24);
  if (qEffEventStarting(s)) {
    // The field at 328 has two uses: with 0x400 it is the duration and must be kept, without it it
    // counts the time spent falling with no ground below.
    if (!(f & 0x400)) qEffPutF32(e + 328, 0.0f);
    if (f & 0x100) qEffPutVec3(e + 196, qEffGetVec3(e + 172));
    if (f & 0x20) qEffPutVec3(e + 160, qEffGetVec3(e + 136));
    if (f & 4) {
      qEffPutVec3(e + 88, qEffGetVec3(e + 64));
      qEffPutVec3(e + 100, qEffGetVec3(e + 76));
    }
    if (f & 8) {
      // Blends between a low and a high value stored side by side; equal bounds give a fixed
      // value. The order of the four draws decides which random number each quantity gets.
      auto draw = [&](int at) {
        const float lo = qEffGetF32(e + at), hi = qEffGetF32(e + at + 4);
        return lo + qEffAnimNextRandom() * (hi - lo);
      };
      const float h = draw(32) * kPi / 180.0f;
      const float el = draw(40) / 90.0f;
      const float speed = draw(48);
      const float accel = draw(56);
      // Elevation is mapped linearly, not by sine, so the direction is not of unit length: heading
      // 0 and elevation 45 give (0, 0.5, -0.5), about 0.71 long, and the launch speed shrinks with
      // it.
      const float u = 1.0f - std::fabs(el);
      const qVec3 dir{-u * std::sin(h), el, -u * std::cos(h)};
      qEffPutVec3(e + 112, dir);
      qEffPutVec3(e + 64, scale(dir, speed));
      qEffPutVec3(e + 76, scale(dir, accel));
      qEffPutVec3(e + 88, scale(dir, speed));
      qEffPutVec3(e + 100, scale(dir, accel));
    }
    if (f & 0xC0) qEffPutF32(e + 132, qEffGetF32(e + 124));
    // Adds the animation's own velocity, turned by the parent's world rotation. It must follow the
    // launch blocks above, which overwrite the velocity, and it needs exactly one parent to have a
    // definite frame.
    if ((f & 2) && (a->flags & QEFF_ANIM_VELOCITY) && n->parent_count == 1) {
      qVec3 angles{};
      gwNodeGetWorldRotation(n->parents[0], &angles);
      qEffPutVec3(e + 88, add(qEffGetVec3(e + 88), rotateBy(angles, a->velocity)));
    }
    // Gravity is folded into the acceleration once, at the start, so the frame step below has no
    // separate gravity term. With 0x2000 it pulls along the node's own y axis as it was at launch.
    if (f & 1) {
      qVec3 acc = qEffGetVec3(e + 100);
      if (f & 0x2000) {
        qVec3 angles{};
        gwNodeGetWorldRotation(n, &angles);
        acc = add(acc, rotateBy(angles, {0.0f, gravity, 0.0f}));
      } else {
        acc.y += gravity;
      }
      qEffPutVec3(e + 100, acc);
    }
  }
  float T = s->sincePrevious;
  float dt;
  if (f & 0x400) {
    dt = qEffEventSlice(s, qEffGetF32(e + 328), &T);
  } else {
    // Without a duration the piece takes all that is left of the frame, and nothing remains for
    // events after it.
    dt = qEffAnim.remaining;
    qEffAnim.remaining = 0.0f;
  }
  bool finished = false;
  qVec3 disp{};
  if (f & 0xC) {
    qVec3 v = qEffGetVec3(e + 88);
    const qVec3 acc = qEffGetVec3(e + 100);
    disp = scale(v, dt);
    bool contact = false, bouncedUp = false;
    int kind = 0;
    // Only a falling piece under gravity looks for ground, and 0x4000 turns the test off.
    if ((f & 1) && !(f & 0x4000) && disp.y < 0.0f) {
      qVec3 pos{};
      gwNodeGetWorldPosition(n, &pos);
      // The animation's own root is no ground for its pieces.
      gw_node* root = a->root;
      const bool rootSurface = root && (root->flags & GW_NODE_ALTITUDE_SURFACE);
      if (rootSurface) root->flags &= ~GW_NODE_ALTITUDE_SURFACE;
      gw_di_hit hit{};
      const bool found = qEffAnimGroundProbe(pos, &hit);
      if (rootSurface) root->flags |= GW_NODE_ALTITUDE_SURFACE;
      if (found && pos.y + disp.y < hit.point.y) {
        // With hardly any sideways speed the piece is put exactly on the ground. Otherwise it ends
        // above it by half the step: at y 1 over ground 0 with a step of -2, disp.y becomes 1 - 1
        // = 0 and the piece stays at 1.
        if (std::fabs(v.x) < 0.1f && std::fabs(v.z) < 0.1f) {
          disp.y = hit.point.y - pos.y;
        } else {
          disp.y = std::fabs(disp.y) * 0.5f + (hit.point.y - pos.y);
          bouncedUp = true;
        }
        contact = true;
        kind = groundKind(hit);
      } else if (!found && !(f & 0x400)) {
        const float fall = qEffGetF32(e + 328) + dt;
        qEffPutF32(e + 328, fall);
        // Ends a piece that has spent 15 time units falling over nothing. Setting contact makes
        // the landing effects of kind 0 fire although no ground was hit.
        if (fall >= 15.0f) finished = contact = true;
      }
    }
    qEffAddTranslate(n, disp);
    if (contact) {
      // The piece rests once its speed is below the size of its acceleration, compared as numbers:
      // with 9.8, a speed of 8 stops it, while 20 is cut to a fifth and goes on at 4.
      if (lengthSq(v) < lengthSq(acc)) {
        finished = true;
      } else {
        v = scale(v, 0.2f);
        if (bouncedUp) v.y = std::fabs(v.y);
      }
      // The speed passed on is the one after damping, so a bounce at 20 sounds like 4; a piece
      // coming to rest passes its undamped speed.
      bounceEffects(a, e, n, kind, std::sqrt(lengthSq(v)));
    }
    // The velocity changes after the move, so each step travels at the speed the frame began with.
    v = add(v, scale(acc, dt));
    qEffPutVec3(e + 88, v);
  }
  if (f & 0x20) {
    const qVec3 spin = qEffGetVec3(e + 160);
    qEffAddRotate(n, scale(spin, dt));
    qEffPutVec3(e + 160, add(spin, scale(qEffGetVec3(e + 148), dt)));
  }
  // Rolls by distance covered: a step of 2 along z at a roll rate of 3 turns the node by 6 about
  // x. The 0x80 form below rolls by time along the launch direction instead.
  if (f & 0x40) {
    const float roll = qEffGetF32(e + 132);
    qEffAddRotate(n, {disp.z * roll, 0.0f, -(roll * disp.x)});
  }
  if (f & 0x80) {
    const float roll = qEffGetF32(e + 132);
    const qVec3 dir = qEffGetVec3(e + 112);
    qEffAddRotate(n, {dir.z * dt * roll, 0.0f, -(dt * dir.x * roll)});
    qEffPutF32(e + 132, roll + qEffGetF32(e + 128) * dt);
  }
  if (f & 0x100) {
    qVec3 sc{1, 1, 1};
    qEffGetScale(n, &sc);
    qVec3 rate = qEffGetVec3(e + 196);
    const qVec3 change = qEffGetVec3(e + 184);
    sc = add(sc, scale(rate, dt));
    // The floor keeps a shrinking piece from reaching zero size or turning inside out.
    sc = {std::max(sc.x, 0.001f), std::max(sc.y, 0.001f), std::max(sc.z, 0.001f)};
    qEffPutVec3(e + 196, add(rate, scale(change, dt)));
    qEffSetScale(n, sc);
  }
  if (f & 0x200) {
    float level = 0.0f;
    if (qEffGetTransparency(n, &level)) qEffSetTransparency(n, level + qEffGetF32(e + 28) * dt);
  }
  if (finished) return 2;
  if ((f & 0x400) && T >= qEffGetF32(e + 328)) return 2;
  return 1;
}

// ---- transform interpolation ----------------------------------------------------------------

int interpolate(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  gw_node* n = qEffEventNode(a, static_cast<int32_t>(qEffGetU32(e + 16)), false, false);
  if (!n) return 2;
  const uint8_t ch = e[12];
  const float D = qEffGetF32(e + 140);
  if (qEffEventStarting(s)) {
    if (ch & 1) qEffSetTranslate(n, qEffGetVec3(e + 32));
    if (ch & 2) qEffSetRotate(n, qEffGetVec3(e + 68));
    if (ch & 4) qEffSetScale(n, qEffGetVec3(e + 104));
    if (ch & 8) qEffSetTransparency(n, qEffGetF32(e + 20));
  }
  float T = 0.0f;
  const float slice = qEffEventSlice(s, D, &T);
  // Setting the end values outright removes the rounding gathered by the steps. With a duration of
  // 0 this happens in the first call and the rates are never used.
  if (T >= D) {
    if (ch & 1) qEffSetTranslate(n, qEffGetVec3(e + 44));
    if (ch & 2) qEffSetRotate(n, qEffGetVec3(e + 80));
    if (ch & 4) qEffSetScale(n, qEffGetVec3(e + 116));
    if (ch & 8) qEffSetTransparency(n, qEffGetF32(e + 24));
    return 2;
  }
  if (ch & 1) qEffAddTranslate(n, scale(qEffGetVec3(e + 56), slice));
  if (ch & 2) qEffAddRotate(n, scale(qEffGetVec3(e + 92), slice));
  if (ch & 4) {
    qVec3 sc{1, 1, 1};
    if (qEffGetScale(n, &sc)) {
      sc = add(sc, scale(qEffGetVec3(e + 128), slice));
      qEffSetScale(n, {std::max(sc.x, 0.001f), std::max(sc.y, 0.001f), std::max(sc.z, 0.001f)});
    }
  }
  if (ch & 8) {
    float level = 0.0f;
    if (qEffGetTransparency(n, &level)) qEffSetTransparency(n, level + qEffGetF32(e + 28) * slice);
  }
  return 1;
}

// ---- keyed paths ----------------------------------------------------------------------------

constexpr uint32_t kKeyHeader = 12, kChannel = 76;

// Each of the three low bits stands for one 76-byte channel block: flags 5 mean two blocks and a
// key of 12 + 152 = 164 bytes.
int channelCount(uint32_t flags) { return (flags & 1) + ((flags >> 1) & 1) + ((flags >> 2) & 1); }

// Value of a channel block at local time t: base + rate x t, or the cubic per component.
qVec3 channelValue(const uint8_t* block, float t, bool cubic, bool rotation) {
  // Four coefficients per component from offset 28, lowest power first, fill the block up to byte
  // 76. Coefficients 1, 2, 3, 0 at t = 2 give 1 + 2 x (2 + 2 x 3) = 17.
  if (cubic) {
    float out[3];
    for (int i = 0; i < 3; ++i) {
      const uint8_t* c = block + 28 + 16 * i;
      out[i] = qEffGetF32(c) + t * (qEffGetF32(c + 4) + t * (qEffGetF32(c + 8) + t * qEffGetF32(c + 12)));
    }
    return {out[0], out[1], out[2]};
  }
  // A rotation returns only the turn since the key began; applyKey combines it with the base
  // quaternion, which takes the first 16 bytes of the block.
  const qVec3 rate = scale(qEffGetVec3(block + 16), t);
  return rotation ? rate : add(qEffGetVec3(block), rate);
}

// Absent channels occupy no bytes, so block moves on only past those present, and the order
// translation, rotation, scale must hold.
void applyKey(gw_node* n, const uint8_t* key, float t, bool cubic) {
  const uint32_t flags = qEffGetU32(key);
  const uint8_t* block = key + kKeyHeader;
  if (flags & 1) {
    qEffSetTranslate(n, channelValue(block, t, cubic, false));
    block += kChannel;
  }
  if (flags & 2) {
    const qVec3 r = channelValue(block, t, cubic, true);
    // The vector's length is the angle and its direction the axis. At zero length there is no axis
    // to divide out, so q stays the identity.
    const float angle = std::sqrt(lengthSq(r));
    qQuat q{1, 0, 0, 0};
    if (angle > 0.0f) {
      const qVec3 axis = scale(r, 1.0f / angle);
      qQuatFromAxisAngle(&axis, &q, angle);
    }
    const qQuat base{qEffGetF32(block), qEffGetF32(block + 4), qEffGetF32(block + 8), qEffGetF32(block + 12)};
    qQuat product{};
    qQuatMultiply(&q, &base, &product);
    qMat34 m{};
    qQuatToMatrix(&product, &m);
    qVec3 angles{};
    qMatToEuler(&m, &angles);
    qEffSetRotate(n, angles);
    block += kChannel;
  }
  if (flags & 4) qEffSetScale(n, channelValue(block, t, cubic, false));
}

// Plays keys of varying length one after another. The record remembers the time within the key at
// 24, the offset of the current key at 28 and the number of keys passed at 32; keys begin at byte
// 36.
int keyedPath(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  gw_node* n = qEffEventNode(a, static_cast<int32_t>(qEffGetU32(e + 12)), false, false);
  if (!n) return 2;
  const uint32_t size = qEffGetU32(e + 4);
  const bool cubic = qEffGetU32(e + 20) != 0;
  if (qEffEventStarting(s)) {
    qEffPutF32(e + 24, 0.0f);
    qEffPutU32(e + 28, 36);
    qEffPutU32(e + 32, 0);
  }
  const float T = s->sincePrevious;
  const float R = qEffAnim.remaining;
  // One long frame may pass several keys. The loop ends because every round returns or moves the
  // offset on by at least the key header.
  for (;;) {
    const uint32_t at = qEffGetU32(e + 28);
    if (at >= size) return 2;
    if (at < 36 || size - at < kKeyHeader) return damaged(a, e, "key header past the record");
    const uint8_t* key = e + at;
    const uint32_t keySize = kKeyHeader + kChannel * static_cast<uint32_t>(channelCount(qEffGetU32(key)));
    if (size - at < keySize) return damaged(a, e, "key channels past the record");
    const float start = qEffGetF32(key + 4), end = qEffGetF32(key + 8);
    if (T < start) {
      // Waiting for the key charges the whole frame.
      qEffAnim.remaining = 0.0f;
      return 1;
    }
    if (T <= end) {
      qEffPutF32(e + 24, T - start);
      applyKey(n, key, T - start, cubic);
      qEffAnim.remaining = 0.0f;
      return 1;
    }
    const uint32_t next = at + keySize;
    // A next key with the same channel bits sets those channels itself. If it differs or there is
    // none, the end pose is applied now, so that a channel the next key lacks is left at its final
    // value.
    const bool sameNext = next <= size - 4 && qEffGetU32(e + next) == qEffGetU32(key);
    if (!sameNext) applyKey(n, key, end - start, cubic);
    qEffPutU32(e + 28, next);
    qEffPutU32(e + 32, qEffGetU32(e + 32) + 1);
    qEffPutF32(e + 24, 0.0f);
    if (next >= size) {
      // Time past the last key goes back to the frame: with the end at 2.0, an elapsed time of 2.1
      // and 0.25 remaining, about 0.1 is left for the next event.
      const float left = T - end;
      qEffAnim.remaining = left > 0.0f ? (left < R ? left : R) : 0.0f;
      return 2;
    }
  }
}

// ---- stretch between points -----------------------------------------------------------------

int stretch(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  gw_node* n = qEffEventNode(a, qEffGetI16(e + 16), false, false);
  if (!n) return 2;
  uint32_t f = qEffGetU32(e + 12);
  if (qEffEventStarting(s)) {
    if (f & 0x800) qEffPutF32(e + 60, qEffGetF32(e + 48));
    if (f & 0x2000) qEffPutF32(e + 76, qEffGetF32(e + 64));
    // Flag 4 freezes the first point: it is turned into a world point once, stored in the record
    // and marked as fixed by flag 8, so later movement of the start node has no effect. Flag 0x80
    // does the same for the second point.
    if (f & 4) {
      qVec3 p = (f & 8) ? qEffGetVec3(e + 24) : (f & 0x10) ? a->startPosition : qVec3{};
      if (a->startNode) gwNodeLocalToWorld(a->startNode, &p);
      qEffPutVec3(e + 24, p);
      f = (f | 8) & ~(4u | 0x10u);
    }
    if (f & 0x80) {
      qVec3 p = (f & 0x100) ? qEffGetVec3(e + 36) : (f & 0x200) ? a->secondPosition : qVec3{};
      if (a->secondNode) gwNodeLocalToWorld(a->secondNode, &p);
      qEffPutVec3(e + 36, p);
      f = (f | 0x100) & ~(0x80u | 0x200u);
    }
    qEffPutU32(e + 12, f);
  }
  const float D = qEffGetF32(e + 80);
  float T = 0.0f;
  const float slice = qEffEventSlice(s, D, &T);
  // Ends that are not frozen are worked out anew each frame, so the node follows the nodes it is
  // tied to. A point is local to its node, and with no point given the node's origin serves.
  qVec3 from = (f & 8) ? qEffGetVec3(e + 24) : (f & 0x10) ? a->startPosition : qVec3{};
  gw_node* fromNode = (f & 1) ? qEffEventNode(a, qEffGetI16(e + 18), false, false) : (f & 2) ? a->startNode : nullptr;
  if (fromNode) gwNodeLocalToWorld(fromNode, &from);
  qVec3 to = (f & 0x100) ? qEffGetVec3(e + 36) : (f & 0x200) ? a->secondPosition : qVec3{};
  gw_node* toNode = (f & 0x20)   ? qEffEventNode(a, qEffGetI16(e + 20), false, false)
                    : (f & 0x40) ? a->secondNode
                                 : nullptr;
  if (toNode) gwNodeLocalToWorld(toNode, &to);
  const bool startFraction = f & 0xC00, endFraction = f & 0x3000;
  float sf = 0.0f, ef = 1.0f;
  if (f & 0x400) {
    sf = qEffGetF32(e + 48);
  } else if (f & 0x800) {
    sf = qEffGetF32(e + 60) + qEffGetF32(e + 56) * slice;
    qEffPutF32(e + 60, sf);
  }
  if (f & 0x1000) {
    ef = qEffGetF32(e + 64);
  } else if (f & 0x2000) {
    ef = qEffGetF32(e + 76) + qEffGetF32(e + 72) * slice;
    qEffPutF32(e + 76, ef);
  }
  // The running fractions are replaced by their stored end values once the time is up, whatever
  // the steps added up to.
  if (T >= D) {
    if (startFraction) sf = qEffGetF32(e + 52);
    if (endFraction) ef = qEffGetF32(e + 68);
  }
  const qVec3 span{to.x - from.x, to.y - from.y, to.z - from.z};
  qVec3 p0 = from, p1 = to;
  // Fractions cut a part out of the line: from z 0 to z 10 with 0.2 and 0.7, the node sits at 2
  // and is 5 long.
  if (startFraction || endFraction) {
    p0 = add(from, scale(span, sf));
    p1 = add(from, scale(span, ef));
  }
  qVec3 angles{};
  // Aims along the whole line, not the cut part, so the direction holds even when both fractions
  // are equal.
  qVecAnglesTo(&from, &to, &angles);
  angles.z = 0.0f;
  qEffSetTranslate(n, p0);
  qEffSetRotate(n, angles);
  const float length = qFastSqrt(lengthSq({p1.x - p0.x, p1.y - p0.y, p1.z - p0.z}));
  qVec3 sc{1, 1, 1};
  // The length becomes the z scale as it is, which fits a model one unit long in z; the thickness
  // in x and y is kept.
  if (qEffGetScale(n, &sc)) qEffSetScale(n, {sc.x, sc.y, length});
  if (T < D) return 1;
  // With 0x8000 the event outlives its duration for as long as the length does not exceed the
  // limit at 84.
  if ((f & 0x8000) && length <= qEffGetF32(e + 84)) return 1;
  return 2;
}

}  // namespace

QEffEventHandler qEffAnimMotionHandler(int type) {
  switch (type) {
    case 10: return ballistic;
    case 11: return interpolate;
    case 12: return keyedPath;
    case 18: return stretch;
    default: return nullptr;
  }
}

// Smallest record each handler can read without passing its end, set by its last fixed field: 328
// + 4 for type 10, 140 + 4 for 11 and 84 + 4 for 18. For type 12 it is the part before the first
// key.
uint32_t qEffAnimMotionMinSize(int type) {
  switch (type) {
    case 10: return 332;
    case 11: return 144;
    case 12: return 36;
    case 18: return 88;
    default: return 0;
  }
}
