// The scene events of animation sequences: sounds and sound nodes, spawned effects, lights and
// their fades, node activity, placement, scale, rotation and opacity, parent-child links,
// cycled texture frames, camera settings and their fades, world fog, starting and stopping
// other animations, the screen tint and ripple, centred messages, weapon detonations and the
// puffer settings. Records are checked against their type's size by the sequencer; fields
// whose place depends on the record (lists, message and slot indices) are checked here.
#include <cmath>
#include <cstring>

#include "qEffLocal.h"
#include "qError.h"
#include "qImage.h"
#include "qMath.h"
#include "qSound.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"

namespace {

using Handler = int (*)(QEffAnimation*, QEffSequence*, uint8_t*);

// The length counts from the start of the record, so an offset compared with it is an offset from
// e; pufferSettings relies on this for its bounds checks.
uint32_t recordSize(const uint8_t* e) { return qEffGetU32(e + 4); }

// Handlers return this result directly: -1 marks a damaged record, where 1 means the event goes on
// and 2 means it is finished.
int damaged(QEffAnimation* a, const uint8_t* e, const char* what) {
  Q_REPORT(QERR_FAILURE, "Invalid event data (%s) in an event of type %d\n  Animation: %s\n", what, e[0], a->name);
  return -1;
}

// The entry of a named light, sound node or puffer, resolving the cached index at +44.
QEffNamedNode* namedEntry(QEffAnimation* a, uint8_t* e, int which) {
  // One byte more than the 32-byte name field, which leaves room for a terminator.
  char name[33];
  qEffGetName(name, e + 12, 32);
  QEffNamedNode* list = which == 0 ? a->lights : which == 1 ? a->soundNodes : a->puffers;
  int count = which == 0 ? a->lightCount : which == 1 ? a->soundNodeCount : a->pufferCount;
  int32_t index = static_cast<int32_t>(qEffGetU32(e + 44));
  // Index 0 means unresolved, so a usable entry starts at 1. The cached value comes from the
  // record and may be stale, so the range is checked before the entry is touched and the name is
  // compared after that.
  bool valid = index > 0 && index < count && list;
  if (valid) {
    const QEffNamedNode& n = list[index];
    // Puffers carry the name in the entry itself, while lights and sound nodes are recognised by
    // the description of their node.
    valid = which == 2 ? (n.puffer && std::strcmp(n.name, name) == 0)
                       : (n.node && std::strcmp(n.node->description, name) == 0);
  }
  if (!valid) {
    // With neither a valid index nor a name there is nothing to look up or add.
    if (!name[0]) return nullptr;
    index = which == 0   ? qEffAnimAddLight(a, name)
            : which == 1 ? qEffAnimAddSound(a, name)
                         : qEffAnimAddPuffer(a, name);
    // A failed result is stored too; being 0 or less it fails the range check on the next run, so
    // the lookup is tried again.
    qEffPutU32(e + 44, static_cast<uint32_t>(index));
    if (index <= 0) return nullptr;
    // The list may have been null above or been changed by the add, so its pointer is read again
    // before it is indexed.
    list = which == 0 ? a->lights : which == 1 ? a->soundNodes : a->puffers;
  }
  return &list[index];
}

// The definition of a cached index (16 or 32 bits at at), resolved by exact name.
QEffAnimation* cachedDefinition(uint8_t* e, int nameAt, int at, bool wide) {
  // Both widths exist because the records differ: types 19 and 24 keep 16 bits at +48 with the
  // linked slot right behind at +50, which a 32-bit write would overwrite, while types 25 to 27
  // keep 32 bits at +44.
  char name[33];
  qEffGetName(name, e + nameAt, 32);
  int32_t index = wide ? static_cast<int32_t>(qEffGetU32(e + at)) : qEffGetI16(e + at);
  // The name comparison catches an index that is in range but belongs to another definition;
  // either failure leads to a full search.
  if (index <= 0 || index >= qEffAnim.count || std::strcmp(qEffAnim.defs[index].name, name) != 0) {
    // The search starts at 1 and takes the first match. If there is none, 0 is written back, so
    // the next run searches again.
    index = 0;
    for (int i = 1; i < qEffAnim.count; ++i)
      if (std::strcmp(qEffAnim.defs[i].name, name) == 0) {
        index = i;
        break;
      }
    if (wide)
      qEffPutU32(e + at, static_cast<uint32_t>(index));
    else
      qEffPutI16(e + at, static_cast<int16_t>(index));
  }
  // A corrupt definition is treated like a missing one, which spares the callers a state check of
  // their own.
  if (index <= 0) return nullptr;
  QEffAnimation* d = &qEffAnim.defs[index];
  return d->state == ANIM_STATE_CORRUPT ? nullptr : d;
}

// A linked slot index inside the animation's list, else -1 (negative: no slot).
int linkedSlot(QEffAnimation* a, int16_t slot) { return slot >= 0 && slot < a->linkedCount && a->linked ? slot : -1; }

// Accepts null, so startAnimation can pass a linked slot's instance without testing it first.
bool running(const QEffAnimation* a) {
  return a && (a->state == ANIM_STATE_RUNNING || a->state == ANIM_STATE_RUNNING_INVALID);
}

// ---- sounds and effects ---------------------------------------------------------------------

int playSound(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  // Usable sounds run from 1 to soundCount - 1. Another index, or an entry with no sound loaded,
  // ends the event quietly instead of reporting damage.
  const int16_t index = qEffGetI16(e + 12);
  if (index <= 0 || index >= a->soundCount || !a->sounds || !a->sounds[index].sound) return 2;
  QSndSound* sound = a->sounds[index].sound;
  const int16_t nodeIndex = qEffGetI16(e + 14);
  // Without a resolved node the sound is played unpositioned and the offset at +16 is ignored.
  gw_node* node = nodeIndex > 0 ? qEffEventNode(a, nodeIndex, false, false) : nullptr;
  if (node) {
    qVec3 p{};
    gwNodeGetWorldPosition(node, &p);
    // The offset is added along the world axes; the node's rotation does not turn it.
    const qVec3 off = qEffGetVec3(e + 16);
    p = {p.x + off.x, p.y + off.y, p.z + off.z};
    qSndPlay3D(sound, &p, 1.0f, nullptr);
  } else {
    qSndPlay(sound, 1.0f);
  }
  return 2;
}

// Active state with its world membership (events 2 and 4).
void setNamedActive(QEffNamedNode* entry, uint32_t active, bool light) {
  gwNodeSetActive(entry->node, active ? 1 : 0);
  if (active == 1)
    qEffNamedJoinWorld(entry, light);
  else
    qEffNamedLeaveWorld(entry, light);
}

// Flag 1 places the sound at the record's position and flag 2 at a node's world position plus that
// same vector. With both set the node placement comes later and wins, but if the node does not
// resolve the first placement stands.
int soundNode(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  QEffNamedNode* entry = namedEntry(a, e, 1);
  if (!entry || !entry->node) return 2;
  setNamedActive(entry, qEffGetU32(e + 52), false);
  const uint8_t flags = e[48];
  const qVec3 position = qEffGetVec3(e + 60);
  if (flags & 1) gwSoundSetTranslate(entry->node, position.x, position.y, position.z);
  if (flags & 2) {
    const int32_t nodeIndex = static_cast<int32_t>(qEffGetU32(e + 56));
    if (gw_node* n = nodeIndex > 0 ? qEffEventNode(a, nodeIndex, false, false) : nullptr) {
      qVec3 p{};
      gwNodeGetWorldPosition(n, &p);
      gwSoundSetTranslate(entry->node, p.x + position.x, p.y + position.y, p.z + position.z);
    }
  }
  return 2;
}

// The record's index selects an entry of the animation's own effect list, and the index stored in
// that entry is what goes to the spawner. Index 0 is not used.
int spawnEffect(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  const int16_t index = qEffGetI16(e + 12);
  if (index <= 0 || index >= a->effectCount || !a->effects) return 2;
  qVec3 p{};
  qEffEventPoint(a, qEffGetI16(e + 14), qEffGetVec3(e + 16), &p);
  qEffSpawnEffect(a->effects[index].index, &p);
  return 2;
}

// ---- lights ---------------------------------------------------------------------------------

int lightSettings(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  QEffNamedNode* entry = namedEntry(a, e, 0);
  if (!entry || !entry->node) return 2;
  gw_node* l = entry->node;
  const uint32_t flags = qEffGetU32(e + 48);
  // Activity and the choice of point or directed source are applied on every run; the flags guard
  // only the settings that follow.
  setNamedActive(entry, qEffGetU32(e + 52), true);
  if (qEffGetU32(e + 56))
    gwLightSetPointSource(l);
  else
    gwLightSetDirectedSource(l);
  // This vector has two uses: flag 1 takes it as the position itself, flag 2 as the input for a
  // point based on the node at +76. With both set, the second call overrides the first when the
  // point can be resolved.
  const qVec3 position = qEffGetVec3(e + 80);
  if (flags & 1) gwLightSetTranslate(l, position.x, position.y, position.z);
  if (flags & 2) {
    qVec3 p{};
    if (qEffEventPoint(a, static_cast<int32_t>(qEffGetU32(e + 76)), position, &p))
      gwLightSetTranslate(l, p.x, p.y, p.z);
  }
  if (flags & 4) {
    const qVec3 o = qEffGetVec3(e + 92);
    gwLightSetOrientation(l, o.x, o.y, o.z);
  }
  if (flags & 8) gwLightSetRanges(l, qEffGetF32(e + 104), qEffGetF32(e + 108));
  if (flags & 0x10) {
    const qVec3 c = qEffGetVec3(e + 112);
    gwLightSetColor(l, c.x, c.y, c.z);
  }
  if (flags & 0x20) gwLightSetAmbient(l, qEffGetF32(e + 124));
  if (flags & 0x40) gwLightSetDiffuse(l, qEffGetF32(e + 128));
  if (flags & 0x80) gwLightSetDirectional(l, static_cast<int>(qEffGetU32(e + 60)));
  if (flags & 0x100) gwLightSetSaturated(l, static_cast<int>(qEffGetU32(e + 64)));
  if (flags & 0x200) gwLightSetSubdivide(l, static_cast<int>(qEffGetU32(e + 68)));
  if (flags & 0x400) gwLightSetStatic(l, static_cast<int>(qEffGetU32(e + 72)));
  return 2;
}

// Moves ranges and colour by rates that themselves change at a constant rate. The working rates
// live in the record (+64, +68, +96) and carry over from run to run. For example, rate 10 with
// change -4 and a slice of 0.5 adds 5 to the range, then becomes 8, so the next equal slice adds
// 4.
int lightFade(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  QEffNamedNode* entry = namedEntry(a, e, 0);
  const float D = qEffGetF32(e + 108);
  // The working rates are reset from the initial ones, which stay untouched, so a replayed event
  // does not continue with the rates its last run ended on.
  if (qEffEventStarting(s)) {
    qEffPutF32(e + 64, qEffGetF32(e + 48));
    qEffPutF32(e + 68, qEffGetF32(e + 52));
    qEffPutVec3(e + 96, qEffGetVec3(e + 72));
  }
  float T = 0.0f;
  // Time is taken before the light is tested, so an event whose light cannot be resolved still
  // lasts until T reaches D.
  const float slice = qEffEventSlice(s, D, &T);
  if (entry && entry->node) {
    gw_node* l = entry->node;
    float ranges[2] = {0, 0};
    gwLightGetRanges(l, ranges);
    float r1 = qEffGetF32(e + 64), r2 = qEffGetF32(e + 68);
    ranges[0] += slice * r1;
    ranges[1] += slice * r2;
    // Keeps the pair ordered and not negative: ranges of -0.5 and 0.8 become 1 and then 2. The
    // first value must be corrected before the second is compared with it.
    if (ranges[0] < 0.0f) ranges[0] = 1.0f;
    if (ranges[1] < ranges[0]) ranges[1] = ranges[0] + 1.0f;
    gwLightSetRanges(l, ranges[0], ranges[1]);
    // The rates advance after the ranges have used the old ones, and the colour loop below keeps
    // the same order.
    qEffPutF32(e + 64, r1 + slice * qEffGetF32(e + 56));
    qEffPutF32(e + 68, r2 + slice * qEffGetF32(e + 60));
    float colour[3] = {0, 0, 0};
    gwLightGetColor(l, colour);
    qVec3 rate = qEffGetVec3(e + 96);
    const qVec3 change = qEffGetVec3(e + 84);
    // Pointers let the loop change rate in place, so the vector stored back after the loop holds
    // the new rates.
    float* rates[3] = {&rate.x, &rate.y, &rate.z};
    const float changes[3] = {change.x, change.y, change.z};
    for (int i = 0; i < 3; ++i) {
      colour[i] += slice * *rates[i];
      *rates[i] += slice * changes[i];
      // Only the colour is clamped, not its rate, so a channel held at 0 or 1 moves away again
      // once its rate has changed sign.
      colour[i] = colour[i] < 0.0f ? 0.0f : colour[i] > 1.0f ? 1.0f : colour[i];
    }
    gwLightSetColor(l, colour[0], colour[1], colour[2]);
    qEffPutVec3(e + 96, rate);
  }
  return T < D ? 1 : 2;
}

// ---- nodes ----------------------------------------------------------------------------------

int nodeActive(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  if (gw_node* n = qEffEventNode(a, qEffGetI16(e + 16), false, true))
    gwNodeSetActive(n, static_cast<int>(qEffGetU32(e + 12)));
  return 2;
}

int nodePosition(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  gw_node* n = qEffEventNode(a, qEffGetI16(e + 28), false, false);
  if (!n) return 2;
  qVec3 p{};
  // The target point is derived from a second node index at +30 and the vector at +16; bit 1 then
  // decides whether it is added to the node's translation or replaces it.
  qEffEventPoint(a, qEffGetI16(e + 30), qEffGetVec3(e + 16), &p);
  if (e[12] & 1)
    qEffAddTranslate(n, p);
  else
    qEffSetTranslate(n, p);
  return 2;
}

int nodeScale(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  qEffSetScale(qEffEventNode(a, qEffGetI16(e + 24), false, false), qEffGetVec3(e + 12));
  return 2;
}

int nodeRotation(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  gw_node* n = qEffEventNode(a, qEffGetI16(e + 28), false, false);
  if (!n) return 2;
  const uint32_t flags = qEffGetU32(e + 12);
  qVec3 angles = qEffGetVec3(e + 16);
  // Cameras know only bit 1, add or set. The reference node and bits 2 and 4 are ignored for them.
  if (n->class_type == GW_CLASS_CAMERA) {
    if (flags & 1)
      qEffAddRotate(n, angles);
    else
      qEffSetRotate(n, angles);
    return 2;
  }
  if (n->class_type != GW_CLASS_OBJECT3D) return 2;
  gw_node* ref = qEffEventNode(a, qEffGetI16(e + 30), true, false);
  // Bits 2 and 4 take precedence over bit 1. Bit 2 adds the angles to the reference's own
  // rotation, bit 4 to its world rotation, and bit 2 wins if both are set. The sum is per
  // component: a base y of 1.5 and an angle y of 0.25 give 1.75. Without a reference the base
  // stays zero and the angles are used as they are.
  if (flags & 6) {
    qVec3 base{};
    if (ref) {
      if (flags & 2)
        qEffGetRotate(ref, &base);
      else
        gwNodeGetWorldRotation(ref, &base);
    }
    qEffSetRotate(n, {angles.x + base.x, angles.y + base.y, angles.z + base.z});
  } else if (flags & 1) {
    qEffAddRotate(n, angles);
  } else {
    qEffSetRotate(n, angles);
  }
  return 2;
}

int nodeOpacity(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  gw_node* n = qEffEventNode(a, qEffGetI16(e + 20), false, true);
  if (!n || n->class_type != GW_CLASS_OBJECT3D) return 2;
  // A three-way field: 0 and 1 switch the opacity setting off or on, while another value leaves
  // the switch alone. The opacity value has its own switch at +14.
  const int16_t isSet = qEffGetI16(e + 12);
  if (isSet == 1 || isSet == 0) gwObject3DSetOpacityIsSet(n, isSet);
  if (qEffGetI16(e + 14) == 1) gwObject3DSetOpacity(n, qEffGetF32(e + 16));
  return 2;
}

int opacityFade(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  gw_node* n = qEffEventNode(a, static_cast<int32_t>(qEffGetU32(e + 12)), false, true);
  const float D = qEffGetF32(e + 32);
  float opacity = 0.0f;
  // The node's current opacity is the fade's running state, as nothing is kept in the record.
  // Unlike lightFade, a node that is missing or has no readable opacity ends the event at once.
  if (!n || gwObject3DGetOpacity(n, &opacity) != 0) return 2;
  // The first run replaces the opacity just read with the record's start value, so the fade does
  // not depend on what the node had before.
  if (qEffEventStarting(s)) {
    gwObject3DSetOpacityIsSet(n, qEffGetI16(e + 16) ? 1 : 0);
    opacity = qEffGetF32(e + 20);
  }
  float T = 0.0f;
  const float slice = qEffEventSlice(s, D, &T);
  // The end value is written exactly, so rounding in the summed steps cannot leave the node
  // slightly off. Before that, a rate of -0.5 and a slice of 0.1 take an opacity of 1 to 0.95.
  if (T >= D) {
    gwObject3DSetOpacityIsSet(n, qEffGetI16(e + 18) ? 1 : 0);
    gwObject3DSetOpacity(n, qEffGetF32(e + 24));
    return 2;
  }
  gwObject3DSetOpacity(n, opacity + qEffGetF32(e + 28) * slice);
  return 1;
}

int addChild(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  gw_node* parent = qEffEventNode(a, qEffGetI16(e + 12), false, false);
  gw_node* child = qEffEventNode(a, qEffGetI16(e + 14), false, false);
  if (!parent || !child || parent == child) return 2;
  // An existing link is left as it is, so a repeated event does not attach the child twice.
  for (int i = 0; i < parent->child_count; ++i)
    if (parent->children[i] == child) return 2;
  gwNodeAddChild(parent, child);
  return 2;
}

int removeChild(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  gw_node* parent = qEffEventNode(a, qEffGetI16(e + 12), false, false);
  gw_node* child = qEffEventNode(a, qEffGetI16(e + 14), false, false);
  if (parent && child) gwNodeRemoveChild(parent, child);
  return 2;
}

int textureFrame(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  gw_node* n = qEffEventNode(a, qEffGetI16(e + 16), false, false);
  // Bit 1 enables the event. A node without graphics data has no cycle to set and is skipped.
  if (!(e[12] & 1) || !n || !n->graphics_data) return 2;
  gModModelRewindCycle(n->graphics_data);
  gModModelSetCycleFrame(n->graphics_data, qEffGetI16(e + 18));
  return 2;
}

// ---- other animations -----------------------------------------------------------------------

int startLinked(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  QEffAnimation* d = cachedDefinition(e, 16, 48, false);
  if (!d) return 2;
  const uint32_t f = qEffGetU32(e + 12);
  // A slot of -1 does not prevent the start; the new instance is just not remembered.
  const int slot = linkedSlot(a, qEffGetI16(e + 50));
  // Each point comes from the record, from this animation's own stored point, or is zero; the
  // record wins when both bits are set.
  qVec3 position = (f & 0x10) ? qEffGetVec3(e + 56) : (f & 0x20) ? a->startPosition : qVec3{};
  qVec3 second = (f & 0x400) ? qEffGetVec3(e + 68) : (f & 0x800) ? a->secondPosition : qVec3{};
  gw_node* startNode = nullptr;
  // Bits 1 and 4 hand a node on to the new animation along with the position unchanged. Bits 2 and
  // 8 hand on no node and use it here to turn the position from its local space into world space.
  // The lowest set bit wins.
  if (f & 1) {
    startNode = qEffEventNode(a, qEffGetI16(e + 52), false, false);
  } else if (f & 2) {
    if (gw_node* n = qEffEventNode(a, qEffGetI16(e + 52), false, false)) gwNodeLocalToWorld(n, &position);
  } else if (f & 4) {
    startNode = a->startNode;
  } else if ((f & 8) && a->startNode) {
    gwNodeLocalToWorld(a->startNode, &position);
  }
  // The second node and point follow the same scheme, with bits 0x40 to 0x200 in place of 1 to 8.
  gw_node* secondNode = nullptr;
  if (f & 0x40) {
    secondNode = qEffEventNode(a, qEffGetI16(e + 54), false, false);
  } else if (f & 0x80) {
    if (gw_node* n = qEffEventNode(a, qEffGetI16(e + 54), false, false)) gwNodeLocalToWorld(n, &second);
  } else if (f & 0x100) {
    secondNode = a->secondNode;
  } else if ((f & 0x200) && a->secondNode) {
    gwNodeLocalToWorld(a->secondNode, &second);
  }
  QEffAnimation* started = qEffAnimDoStartLinked(d, nullptr, startNode, &position, secondNode, &second);
  // The slot takes whatever the start returned, replacing the instance it held before.
  if (slot >= 0) a->linked[slot].instance = started;
  return 2;
}

// Starts the other animation on the event's first run. With flag 0x10 and a valid slot, the event
// then stays open on later runs until that instance stops running.
int startAnimation(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  const int slot = linkedSlot(a, qEffGetI16(e + 50));
  const int16_t flags = qEffGetI16(e + 46);
  if (qEffEventStarting(s)) {
    // Cleared before the lookup, so a failed start cannot leave an older instance in the slot for
    // the wait to follow.
    if (slot >= 0) a->linked[slot].instance = nullptr;
    QEffAnimation* d = cachedDefinition(e, 12, 48, false);
    if (!d) return 2;
    const int16_t nodeIndex = qEffGetI16(e + 44);
    gw_node* node = nodeIndex > 0 ? qEffEventNode(a, nodeIndex, false, false) : nullptr;
    const int16_t positionIndex = qEffGetI16(e + 52);
    const qVec3 offset = qEffGetVec3(e + 56);
    const qVec3 v = a->velocity;
    QEffAnimation* started = nullptr;
    if (flags & 1) {
      qVec3 p{};
      // A position node that does not resolve starts nothing, except for -200, which is not an
      // ordinary node index. The slot then holds null and a waiting event finishes at once.
      if (positionIndex == -200 || qEffEventNode(a, positionIndex, false, false)) {
        qEffEventPoint(a, positionIndex, offset, &p);
        qVec3 r{};
        if (flags & 4) {
          // The record's angles are added to the node's world rotation; if no node is found they
          // are used alone.
          if (gw_node* pn = qEffEventNode(a, positionIndex, true, false)) gwNodeGetWorldRotation(pn, &r);
          const qVec3 add = qEffGetVec3(e + 68);
          r = {r.x + add.x, r.y + add.y, r.z + add.z};
        }
        started = qEffAnimDoStart(d, node, &p, &r, &v);
      }
    } else if (flags & 8) {
      gw_node* startNode;
      qVec3 p = offset;
      // Here -200 means this animation's own start: its start node, with its start position added
      // to the offset. For other nodes the offset is passed as it stands.
      if (positionIndex == -200) {
        startNode = a->startNode;
        p = {a->startPosition.x + offset.x, a->startPosition.y + offset.y, a->startPosition.z + offset.z};
      } else {
        startNode = qEffEventNode(a, positionIndex, false, false);
      }
      started = qEffAnimDoStartAtNode(d, node, startNode, &p, &v);
    } else {
      started = qEffAnimDoStartMoving(d, node, &v);
    }
    if (slot >= 0) a->linked[slot].instance = started;
  }
  // Waiting needs a slot to watch, so flag 0x10 without a valid slot finishes at once.
  if (!(flags & 0x10) || slot < 0) return 2;
  if (running(a->linked[slot].instance)) return 1;
  // Dropped once it has stopped, so the slot no longer names an instance that has ended.
  a->linked[slot].instance = nullptr;
  return 2;
}

// One handler for types 25 (stop), 26 (enable) and 27 (disable); the last branch needs no test
// because sceneEntry sends no other type here.
int stopEnableDisable(QEffAnimation*, QEffSequence*, uint8_t* e) {
  QEffAnimation* d = cachedDefinition(e, 12, 44, true);
  if (!d) return 2;
  if (e[0] == 25)
    qEffAnimStop(d);
  else if (e[0] == 26)
    qEffAnimEnable(d, nullptr);
  else
    qEffAnimDisable(d);
  return 2;
}

// ---- cameras and fog ------------------------------------------------------------------------

gw_node* cameraAt(QEffAnimation* a, const uint8_t* p) {
  gw_node* n = qEffEventNode(a, static_cast<int32_t>(qEffGetU32(p)), false, false);
  // The class check keeps the camera calls away from nodes of another kind; such a node counts as
  // no camera.
  return n && n->class_type == GW_CLASS_CAMERA ? n : nullptr;
}

// Applies the values (near, far, LOD, fov h, fov v, zoom x, zoom y) that the flags select.
void applyCamera(gw_node* c, uint32_t flags, const float v[7]) {
  // Clip planes, field of view and zoom are set in pairs, so the half that is not selected is read
  // first and written back. With flags 1, the near plane becomes v[0] and the far plane keeps its
  // value.
  float nearClip = 0, farClip = 0, h = 0, vv = 0, zx = 0, zy = 0;
  if (flags & 3) {
    gwCameraGetNearFarClip(c, &nearClip, &farClip);
    gwCameraSetNearFarClip(c, (flags & 1) ? v[0] : nearClip, (flags & 2) ? v[1] : farClip);
  }
  if (flags & 4) gwCameraSetLODMultiplier(c, v[2]);
  if (flags & 0x18) {
    gwCameraGetFOV(c, &h, &vv);
    gwCameraSetFOV(c, (flags & 8) ? v[3] : h, (flags & 0x10) ? v[4] : vv);
  }
  if (flags & 0x60) {
    gwCameraGetZoom(c, &zx, &zy);
    gwCameraSetZoom(c, (flags & 0x20) ? v[5] : zx, (flags & 0x40) ? v[6] : zy);
  }
}

int cameraSettings(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  if (gw_node* c = cameraAt(a, e + 16)) {
    float v[7];
    // The seven floats follow each other from +20 in applyCamera's order and end at +48, the
    // minimum size of this record.
    for (int i = 0; i < 7; ++i) v[i] = qEffGetF32(e + 20 + 4 * i);
    applyCamera(c, e[12], v);
  }
  return 2;
}

// Each of the seven values has a triple of start, end and rate, 12 bytes apart from +20, ending at
// +104 where the duration lies. The camera itself holds the running values between runs. Without a
// camera the event still takes its full time.
int cameraFade(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  gw_node* c = cameraAt(a, e + 16);
  const uint32_t flags = e[12];
  const float D = qEffGetF32(e + 104);
  float v[7] = {};
  if (c) {
    gwCameraGetNearFarClip(c, &v[0], &v[1]);
    gwCameraGetLODMultiplier(c, &v[2]);
    gwCameraGetFOV(c, &v[3], &v[4]);
    gwCameraGetZoom(c, &v[5], &v[6]);
  }
  // All seven start values are loaded, selected or not; applyCamera later passes on just those the
  // flags name.
  if (qEffEventStarting(s))
    for (int i = 0; i < 7; ++i) v[i] = qEffGetF32(e + 20 + 12 * i);
  float T = 0.0f;
  const float slice = qEffEventSlice(s, D, &T);
  const bool done = T >= D;
  // At the end the stored end value replaces the sum, so rounding does not add up. With a rate of
  // -10, a slice of 0.5 takes 60 to 55.
  for (int i = 0; i < 7; ++i) v[i] = done ? qEffGetF32(e + 24 + 12 * i) : v[i] + qEffGetF32(e + 28 + 12 * i) * slice;
  if (c) applyCamera(c, flags, v);
  return done ? 2 : 1;
}

int worldFog(QEffAnimation*, QEffSequence*, uint8_t* e) {
  gw_node* w = qEffAnim.world;
  if (!w) return 2;
  // Each bit covers one group of fog fields; a group whose bit is clear keeps the world's current
  // values.
  const uint8_t f = e[44];
  if (f & 1) gwWorldSetFogState(w, qEffGetU32(e + 48));
  if (f & 2) gwWorldSetFogColor(w, qEffGetF32(e + 52), qEffGetF32(e + 56), qEffGetF32(e + 60));
  if (f & 4) gwWorldSetFogAltitude(w, qEffGetF32(e + 64), qEffGetF32(e + 68));
  if (f & 8) gwWorldSetFogRange(w, qEffGetF32(e + 72), qEffGetF32(e + 76));
  return 2;
}

// ---- screen effects and messages ------------------------------------------------------------

// A damaged file's colour may be NaN: it counts as 0, so the channel conversion stays defined.
float clamp01(float v) { return !(v > 0.0f) ? 0.0f : v > 1.0f ? 1.0f : v; }

// Each value is computed afresh as start plus rate times T, so nothing is carried between runs and
// the returned slice is not needed. The four triples of start, end and rate begin at +12 and end
// at +60, where the duration lies.
int screenTint(QEffAnimation*, QEffSequence* s, uint8_t* e) {
  const float D = qEffGetF32(e + 60);
  float T = 0.0f;
  qEffEventSlice(s, D, &T);
  const bool done = T >= D;
  float c[4];
  for (int i = 0; i < 4; ++i) {
    const uint8_t* p = e + 12 + 12 * i;
    c[i] = clamp01(done ? qEffGetF32(p + 4) : qEffGetF32(p) + qEffGetF32(p + 8) * T);
  }
  // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. Clamping beforehand keeps
  // the result within 0 to 255.
  auto channel = [](float v) { return static_cast<uint8_t>(static_cast<int>(v * 255.0f + 0.5f)); };
  // The first three values form the pixel colour; the fourth is passed separately to the overlay.
  qTwoDOverlaySetTint(static_cast<uint16_t>(qVidRGBToPixel(channel(c[0]), channel(c[1]), channel(c[2]))), c[3], 0);
  return done ? 2 : 1;
}

// The screen point of a world point through the current view; false when off screen.
bool project(const qVec3& world, float* x, float* y) {
  const qMat34* W = qMatWorldToView();
  if (!W) return false;
  qVec3 v{world.x * W->X.x + world.y * W->Y.x + world.z * W->Z.x + W->T.x,
          world.x * W->X.y + world.y * W->Y.y + world.z * W->Z.y + W->T.y,
          world.x * W->X.z + world.y * W->Y.z + world.z * W->Z.z + W->T.z};
  // Points behind the viewer or almost at its plane are rejected before projection. The negated
  // test also rejects a NaN depth.
  if (!(v.z > 0.0001f)) return false;
  qVec3 sp{};
  qViewProject(&v, &sp, 1);
  const qVec2 o = qViewGetOrigin(), h = qViewGetHalfSize();
  // The view spans its origin to origin plus twice the half size, edges included: origin 0 and
  // half size 320 accept x from 0 to 640. The outputs are written only when the point passes.
  if (sp.x < o.x || sp.y < o.y || sp.x > o.x + 2.0f * h.x || sp.y > o.y + 2.0f * h.y) return false;
  *x = sp.x;
  *y = sp.y;
  return true;
}

int screenRectangle(QEffAnimation* a, QEffSequence* s, uint8_t* e) {
  const int16_t flags = qEffGetI16(e + 12);
  const float D = qEffGetF32(e + 108);
  // With flag 8 the first triple (+60, +64, +68) is not taken as stored but computed from the
  // sizes at +52 and +56 and the target's distance. These sources stay untouched, so each new
  // start can compute it again.
  if (qEffEventStarting(s) && (flags & 8)) {
    gw_node* target = qEffEventNode(a, qEffGetI16(e + 14), false, false);
    // The animation's target stands in for an unresolved node; with neither, the distance is
    // measured to the world origin.
    if (!target) target = a->target;
    qVec3 p{};
    if (target) gwNodeGetWorldPosition(target, &p);
    const qVec3 r = qEffAnim.reference;
    const float dx = p.x - r.x, dy = p.y - r.y, dz = p.z - r.z;
    const float d = qFastSqrt(dx * dx + dy * dy + dz * dz);
    const float factor = qViewGetProjScale().x;
    // A quarter of the larger render dimension: 1920 by 1080 gives 480.
    const float cap = 0.25f * static_cast<float>(std::max(qVidGetRenderWidth(), qVidGetRenderHeight()));
    // A target at the reference point gets the largest width, not an infinite one.
    float w0 = d > 0.0f ? qEffGetF32(e + 52) / d * factor : cap;
    float w1 = d > 0.0f ? qEffGetF32(e + 56) / d * factor : cap;
    // Written as a negated comparison so that NaN is replaced by the cap as well.
    if (!(w0 <= cap)) w0 = cap;
    if (!(w1 <= cap)) w1 = cap;
    qEffPutF32(e + 60, w0);
    qEffPutF32(e + 64, w1);
    // Rate from start to end over the duration; a duration of zero gets rate 0 instead of a
    // division by zero.
    qEffPutF32(e + 68, D > 0.0f ? (w1 - w0) / D : 0.0f);
  }
  float T = 0.0f;
  qEffEventSlice(s, D, &T);
  const bool done = T >= D;
  float x = 0.0f, y = 0.0f;
  if (flags & 2) {
    qVec3 p{};
    gw_node* n = qEffEventNode(a, qEffGetI16(e + 14), false, false);
    // A missing node or an off-screen point skips the ripple for this run but does not end the
    // event, so it can reappear if the point comes back into view.
    if (!n) return done ? 2 : 1;
    // p is still zero here, so the conversion yields the node's origin in world space. The offset
    // is then added along the world axes. This is done on each run, so the ripple follows a moving
    // node.
    gwNodeLocalToWorld(n, &p);
    p = {p.x + qEffGetF32(e + 16), p.y + qEffGetF32(e + 20), p.z + qEffGetF32(e + 24)};
    if (!project(p, &x, &y)) return done ? 2 : 1;
  } else if (flags & 1) {
    // The fixed path uses one triple per axis, x from +28 and y from +40, and needs no projection.
    // With neither flag the ripple stays at 0, 0.
    x = done ? qEffGetF32(e + 32) : qEffGetF32(e + 28) + qEffGetF32(e + 36) * T;
    y = done ? qEffGetF32(e + 44) : qEffGetF32(e + 40) + qEffGetF32(e + 48) * T;
  }
  // Reads a triple of start, end and rate at the given offset. The four used below start at 60,
  // 72, 84 and 96, and the last ends at +108, where the duration lies.
  auto value = [&](int at) { return done ? qEffGetF32(e + at + 4) : qEffGetF32(e + at) + qEffGetF32(e + at + 8) * T; };
  qTwoDOverlayAddRipple(qFtoiTrunc(x), qFtoiTrunc(y), 0, qFtoiTrunc(value(60)), qFtoiTrunc(value(72)),
                        qFtoiTrunc(value(84)), qFtoiTrunc(value(96)));
  return done ? 2 : 1;
}

int showMessage(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  const int32_t index = static_cast<int32_t>(qEffGetU32(e + 12));
  const QEffMessageRef* m = index >= 0 ? qEffAnimMessage(index) : nullptr;
  // A bad index is reported, yet the event finishes with 2 instead of the -1 of a damaged record.
  if (!m) {
    Q_REPORT(QERR_FAILURE, "Message index %d out of range\n  Animation: %s\n", index, a->name);
    return 2;
  }
  // The text looked up by id is preferred; an id of 0 or a failed lookup falls back to the
  // message's name.
  const char* text = nullptr;
  if (m->id) text = qLocGetString(static_cast<int>(m->id));
  char name[33];
  // The copy is terminated by hand because the 32 bytes may be completely filled.
  std::memcpy(name, m->name, 32);
  name[32] = '\0';
  qTwoDCenterPrint(text ? text : name, 3.0f);
  return 2;
}

int detonate(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  // The name field is 10 bytes long, up to the node index at +22. It is used in place as a C
  // string, so without a terminator the lookup would read on into the following fields.
  if (!std::memchr(e + 12, 0, 10)) return damaged(a, e, "weapon name not terminated");
  const char* name = reinterpret_cast<const char*>(e + 12);
  QWepType* type = qWepFindType(name);
  if (!type) return 2;
  const int16_t nodeIndex = qEffGetI16(e + 22);
  qVec3 p{};
  // An index that is neither positive nor -200 is passed as 0.
  qEffEventPoint(a, nodeIndex > 0 || nodeIndex == -200 ? nodeIndex : 0, qEffGetVec3(e + 24), &p);
  qWepDetonateAt(type, &p);
  return 2;
}

// ---- puffers --------------------------------------------------------------------------------

int pufferSettings(QEffAnimation* a, QEffSequence*, uint8_t* e) {
  // All bounds and counts are checked before the puffer is looked up or changed, so a damaged
  // record leaves it untouched.
  const uint32_t size = recordSize(e);
  const uint32_t f = qEffGetU32(e + 48);
  // Every field a flag reads must lie inside the record.
  static const struct {
    uint32_t flag, end;
  } kEnds[] = {{1, 72},         {8, 84},        {0x10, 96},     {0x20, 108},    {0x40, 120},
               {0x10000, 132},  {0x180, 140},   {0x200, 148},   {0x400, 156},   {0x8000, 164},
               {0x800, 168},    {0x80000, 176}, {0x1000, 184},  {0x20000, 188}, {0x100000, 192},
               {0x200000, 196}, {0x4000, 416},  {0x40000, 420}, {0x2000, 544}};
  // end is the offset just past the last fixed field a flag reads: 0x200 reads floats at 140 and
  // 144, hence 148. Flags 2 and 4 are not in the table because their fields at +52 and +56 lie
  // within the minimum size of 60. A new flag with fields beyond that needs a row here.
  for (const auto& k : kEnds)
    if ((f & k.flag) && k.end > size) return damaged(a, e, "puffer field past the record");
  int32_t keyed = 0, paired = 0;
  if (f & 0x40000) {
    keyed = static_cast<int32_t>(qEffGetU32(e + 416));
    // Entries end where the paired list begins.
    const uint32_t room = (std::min<uint32_t>(size, 540) - 420) / 20;
    // The table check has ensured at least 420 bytes, so the subtraction cannot wrap. Entries take
    // 20 bytes: a size of 460 has room for 2, and 540 or more for 6. Negative counts are caught
    // before the cast would make them huge.
    if (keyed < 0 || static_cast<uint32_t>(keyed) > room) return damaged(a, e, "keyed list count");
  }
  if (f & 0x2000) {
    paired = static_cast<int32_t>(qEffGetU32(e + 540));
    // Pairs take 8 bytes from +544 on, so a record of 560 bytes holds at most 2. The table check
    // guarantees that size is at least 544 here.
    if (paired < 0 || static_cast<uint32_t>(paired) > (size - 544) / 8) return damaged(a, e, "paired list count");
  }
  QEffNamedNode* entry = namedEntry(a, e, 2);
  if (!entry || !entry->puffer) return 2;
  gModPuffer* p = entry->puffer;
  qVec3 scratch{};
  // All calls return the address of the same scratch vector, so each overwrites the last; two of
  // them must not be used in one argument list.
  auto vec = [&](int at) {
    scratch = qEffGetVec3(e + at);
    return &scratch;
  };
  if (f & 4) gModPufferSetOn(p, static_cast<int>(qEffGetU32(e + 56)));
  if (f & 1) gModPufferSetPosition(p, vec(60));
  if (f & 8) gModPufferSetDirection(p, vec(72));
  if (f & 0x10) gModPufferSetVelocityOffset(p, vec(84));
  if (f & 0x20) gModPufferSetRandomVelocityMin(p, vec(96));
  if (f & 0x40) gModPufferSetRandomVelocityMax(p, vec(108));
  if (f & 0x10000) gModPufferSetAcceleration(p, vec(120));
  // Either of the two bits applies both fields. An interval of zero leaves the puffer's current
  // one in place.
  if (f & 0x180) {
    gModPufferSetSpawnByDistance(p, static_cast<int>(qEffGetU32(e + 132)));
    if (qEffGetF32(e + 136) != 0.0f) gModPufferSetInterval(p, qEffGetF32(e + 136));
  }
  if (f & 0x200) {
    gModPufferSetSizeMin(p, qEffGetF32(e + 140));
    gModPufferSetSizeMax(p, qEffGetF32(e + 144));
  }
  if (f & 0x400) {
    gModPufferSetLifetimeMin(p, qEffGetF32(e + 148));
    gModPufferSetLifetimeMax(p, qEffGetF32(e + 152));
  }
  if (f & 0x8000) {
    gModPufferSetStartAgeMin(p, qEffGetF32(e + 156));
    gModPufferSetStartAgeMax(p, qEffGetF32(e + 160));
  }
  if (f & 0x800) gModPufferSetJitter(p, qEffGetF32(e + 164));
  if (f & 0x80000) gModPufferSetFadeIn(p, qEffGetF32(e + 168), qEffGetF32(e + 172));
  if (f & 0x1000) gModPufferSetFadeOut(p, qEffGetF32(e + 176), qEffGetF32(e + 180));
  if (f & 0x20000) gModPufferSetDrag(p, qEffGetF32(e + 184));
  if (f & 0x100000) gModPufferSetWindFactor(p, qEffGetF32(e + 188));
  if (f & 0x200000) gModPufferSetCount(p, static_cast<int32_t>(qEffGetU32(e + 192)));
  // The new list replaces the old one. It has six slots of 36 bytes, a float key followed by a
  // 32-byte name, and the first empty name ends it. The keys count only if the word at +196 is not
  // zero.
  if (f & 0x4000) {
    gModPufferClearTextures(p);
    const bool keyedTextures = qEffGetU32(e + 196) != 0;
    for (int i = 0; i < 6; ++i) {
      const uint8_t* slot = e + 200 + 36 * i;
      char name[33];
      qEffGetName(name, slot + 4, 32);
      if (!name[0]) break;
      TextureEntry* t = qImgFindTexture(name);
      // A texture that cannot be found is replaced by the default one instead of being skipped, so
      // the list keeps its length and its keys.
      if (!t) t = qImgGetDefaultTexture();
      if (keyedTextures)
        gModPufferAddTextureKey(p, t, qEffGetF32(slot));
      else
        gModPufferAddTexture(p, t);
    }
  }
  if (f & 0x40000) {
    // Old keys are removed first, so a count of 0 leaves the puffer with no colour keys; the size
    // keys below work the same way.
    gModPufferClearColourKeys(p);
    for (int i = 0; i < keyed; ++i) {
      const uint8_t* k = e + 420 + 20 * i;
      gModPufferAddColourKey(p, qEffGetF32(k), qEffGetF32(k + 4), qEffGetF32(k + 8), qEffGetF32(k + 12),
                             qEffGetF32(k + 16));
    }
  }
  if (f & 0x2000) {
    gModPufferClearSizeKeys(p);
    for (int i = 0; i < paired; ++i) gModPufferAddSizeKey(p, qEffGetF32(e + 544 + 8 * i), qEffGetF32(e + 548 + 8 * i));
  }
  if (f & 2) {
    const int32_t index = static_cast<int32_t>(qEffGetU32(e + 52));
    // As in startAnimation, -200 selects this animation's own start node.
    gModPufferSetNode(p, index == -200 ? a->startNode : qEffEventNode(a, index, false, false));
  }
  return 2;
}

// minSize covers the fields a handler reads without a check of its own: lightFade's last is the
// float at +108, hence 112. It must grow when a handler reads further.
struct Entry {
  Handler handler;
  uint32_t minSize;
};

// The single table behind both lookups below, so handler and size cannot disagree. A type not
// listed gives a null handler and size 0.
Entry sceneEntry(int type) {
  switch (type) {
    case 1: return {playSound, 28};
    case 2: return {soundNode, 72};
    case 3: return {spawnEffect, 28};
    case 4: return {lightSettings, 132};
    case 5: return {lightFade, 112};
    case 6: return {nodeActive, 18};
    case 7: return {nodePosition, 32};
    case 8: return {nodeScale, 26};
    case 9: return {nodeRotation, 32};
    case 13: return {nodeOpacity, 22};
    case 14: return {opacityFade, 36};
    case 15: return {addChild, 16};
    case 16: return {removeChild, 16};
    case 17: return {textureFrame, 20};
    case 19: return {startLinked, 80};
    case 20: return {cameraSettings, 48};
    case 21: return {cameraFade, 108};
    case 24: return {startAnimation, 80};
    case 25:
    case 26:
    case 27: return {stopEnableDisable, 48};
    case 28: return {worldFog, 80};
    case 36: return {screenTint, 64};
    case 37: return {screenRectangle, 112};
    case 38: return {showMessage, 16};
    case 41: return {detonate, 36};
    // 60 covers just the name, flags and first two fields; pufferSettings checks the rest against
    // the actual record size.
    case 42: return {pufferSettings, 60};
    default: return {nullptr, 0};
  }
}

}  // namespace

// Null tells the caller that the type is not a scene event, so the result must be tested before it
// is called.
QEffEventHandler qEffAnimSceneHandler(int type) { return sceneEntry(type).handler; }
uint32_t qEffAnimSceneMinSize(int type) { return sceneEntry(type).minSize; }
