// The effect module's private state: the animation definitions and the state machine's
// program-wide values in one record, cleared by the module start.
#pragma once

#include <cstdint>

#include "qClass.h"
#include "qEffect.h"
#include "qModel.h"

struct QEffAnimModule {
  QEffAnimation* defs = nullptr;  // count records; element 0 is never used
  int16_t count = 0;
  QEffMessageRef* messages = nullptr;
  uint32_t messageCount = 0;
  char path[128] = {};
  int loaded = 0;
  gw_node* world = nullptr;
  int fileEnabled = 1;
  int saveClients = 1;
  // State machine.
  qVec3 reference{};
  int referenceSet = 0;
  gw_zone_set zoneSet{};
  int zoneSetSet = 0;
  int skipDelays = 0;
  uint8_t stagger = 0;
  int viewFlag = 1;
  int renderLevel = 0;
  int debugFrame = 0;
  // Sequencer.
  float remaining = 0.0f;
  float random[200] = {};
  int randomIndex = 0;
};
extern QEffAnimModule qEffAnim;

// Shared steps of the animation files.
// The step every start begins with: the instance that is to run (the definition, a free one of
// its chain, or a copy for the node chained after the last), bound to the node when one is
// given, its prerequisites met, reset first when its flag asks, prepared, with its control
// node's frame callback and the running state; null when nothing may start (no definition,
// disabled or corrupt, a one-shot that ran, already running on the node, prerequisites).
QEffAnimation* qEffAnimActivate(QEffAnimation* animation, gw_node* node);
// The starts behind qEffAnimStart, qEffAnimStartMoving, qEffAnimStartAtNode and
// qEffAnimStartLinked, with their points and vectors by pointer (null: zero); the scene events
// start other animations through them. Each activates, places the root, sets the velocity and
// the start and second nodes as its kind says, and emits its activation record.
QEffAnimation* qEffAnimDoStart(QEffAnimation* animation, gw_node* node, const qVec3* position, const qVec3* rotation,
                               const qVec3* velocity);
QEffAnimation* qEffAnimDoStartMoving(QEffAnimation* animation, gw_node* node, const qVec3* velocity);
QEffAnimation* qEffAnimDoStartAtNode(QEffAnimation* animation, gw_node* node, gw_node* startNode, const qVec3* position,
                                     const qVec3* direction);
QEffAnimation* qEffAnimDoStartLinked(QEffAnimation* animation, gw_node* node, gw_node* startNode, const qVec3* position,
                                     gw_node* secondNode, const qVec3* secondPosition);
// The frame callback of a running animation's control node.
int qEffAnimFrameCallback(gw_node* node);
// The control node "_<name>" with the animation's priority, owned by the animation.
gw_node* qEffAnimMakeControlNode(QEffAnimation* animation);
// Puts the definition's damage callbacks (collide, weapon) on its target; hitCallbacks says
// whether the target's record is the definition's own to remove.
void qEffAnimInstallHitCallbacks(QEffAnimation* animation);
// Prepare: free root into the world, elapsed 0, node states recorded, sequences rewound.
int qEffAnimPrepare(QEffAnimation* animation);
int qEffAnimFinish(QEffAnimation* animation);
int qEffAnimCheckPrerequisites(QEffAnimation* animation);
// Resolves the prerequisite chains again (load and rebind); 0, or -1 when a node is missing.
int qEffAnimResolvePrerequisites(QEffAnimation* animation);
// Marks the animation corrupt and reports the sequence.
void qEffAnimMarkCorrupt(QEffAnimation* animation, const QEffSequence* sequence);
// The event handler of a type code (1..42), null for none.
using QEffEventHandler = int (*)(QEffAnimation* animation, QEffSequence* sequence, uint8_t* event);
QEffEventHandler qEffAnimEventHandler(int type);
// The control events (2 done, 0 go on at once, 3 the sequence ends, -1 damaged data):
// start a dormant sequence (it waits) and stop a sequence (finished), by the index at +12;
int qEffAnimEventStartSequence(QEffAnimation* animation, QEffSequence* sequence, uint8_t* event);
int qEffAnimEventStopSequence(QEffAnimation* animation, QEffSequence* sequence, uint8_t* event);
// loop: counts the pass and its time, ends at its count (kind 1) or time (kind 2), else rewinds;
int qEffAnimEventLoop(QEffAnimation* animation, QEffSequence* sequence, uint8_t* event);
// if: goes on when its condition holds, else on at the first else-if that holds, else or endif;
int qEffAnimEventIf(QEffAnimation* animation, QEffSequence* sequence, uint8_t* event);
// else and else-if reached by the branch that ran: on past the block's endif (3 at the end);
int qEffAnimEventSkipToEnd(QEffAnimation* animation, QEffSequence* sequence, uint8_t* event);
// notify: the stop callback with the event's code; endif and the no-operations: nothing.
int qEffAnimEventNotify(QEffAnimation* animation, QEffSequence* sequence, uint8_t* event);
int qEffAnimEventNop(QEffAnimation* animation, QEffSequence* sequence, uint8_t* event);
// Smallest record size of a type code (header plus the payload its handler reads).
uint32_t qEffAnimEventMinSize(int type);
// The handlers of the scene events (sounds, lights, nodes, cameras, fog, other animations,
// screen effects, weapons, puffers) and of the motion events (ballistic motion, interpolation,
// keyed paths, stretching); null for other codes. Their smallest record sizes.
QEffEventHandler qEffAnimSceneHandler(int type);
QEffEventHandler qEffAnimMotionHandler(int type);
uint32_t qEffAnimSceneMinSize(int type);
uint32_t qEffAnimMotionMinSize(int type);

// Shared by the event handlers.
// The node of an event's node index: a node reference (1..count-1), the start node for -200
// (with allowStart), the root for -100 (with allowRoot); null otherwise.
gw_node* qEffEventNode(QEffAnimation* animation, int32_t index, bool allowStart, bool allowRoot);
// The world point of index plus offset: a node reference's origin, the start position through
// the start node for -200; the offset alone (false) when the index names no node.
bool qEffEventPoint(QEffAnimation* animation, int32_t index, const qVec3& offset, qVec3* out);
// Whether the handler is called for the event's first frame.
inline bool qEffEventStarting(const QEffSequence* s) { return s->status == QEFF_SEQ_WAITING; }
// The frame-time slice of a timed event of duration D (T: time since it started), taken from
// the remaining frame time.
float qEffEventSlice(const QEffSequence* s, float duration, float* elapsed);
// Transparency level of an object3d node (its opacity-is-set flag and 1 - opacity), and the
// setter: a level below 0.00001 clears the flag; levels are capped at 1.
bool qEffGetTransparency(gw_node* node, float* level);
void qEffSetTransparency(gw_node* node, float level);
// Translation, rotation and scale of camera and object3d nodes (others are left alone).
void qEffSetTranslate(gw_node* node, const qVec3& v);
void qEffAddTranslate(gw_node* node, const qVec3& v);
bool qEffGetTranslate(gw_node* node, qVec3* v);
void qEffSetRotate(gw_node* node, const qVec3& v);
void qEffAddRotate(gw_node* node, const qVec3& v);
bool qEffGetRotate(gw_node* node, qVec3* v);
void qEffSetScale(gw_node* node, const qVec3& v);
bool qEffGetScale(gw_node* node, qVec3* v);
// Adds a light or sound node entry to the world once (its in-world flag), or removes it.
void qEffNamedJoinWorld(QEffNamedNode* entry, bool light);
void qEffNamedLeaveWorld(QEffNamedNode* entry, bool light);
// The ground under a point: the first hit of the vertical query, replaced by later ones nearer
// in height lying less than 10 above it; false without a hit.
bool qEffAnimGroundProbe(const qVec3& point, gw_di_hit* hit);

// Activation records: the kept list, emptied by the module start.
void qEffRecordsReset();
// Appends a copy of an 80-byte record to the kept list.
void qEffKeepRecordCopy(const uint8_t* record);
// Drops the kept records from index count on.
void qEffTruncateRecords(int count);

// Copies a name into a fixed field, always terminated.
void qEffCopyName(char* out, int size, const char* name);

// Little-endian field access inside event records (records need not be aligned).
uint32_t qEffGetU32(const uint8_t* p);
float qEffGetF32(const uint8_t* p);
void qEffPutU32(uint8_t* p, uint32_t v);
inline int16_t qEffGetI16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }
inline void qEffPutI16(uint8_t* p, int16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
void qEffPutF32(uint8_t* p, float v);
inline qVec3 qEffGetVec3(const uint8_t* p) { return {qEffGetF32(p), qEffGetF32(p + 4), qEffGetF32(p + 8)}; }
inline void qEffPutVec3(uint8_t* p, const qVec3& v) {
  qEffPutF32(p, v.x);
  qEffPutF32(p + 4, v.y);
  qEffPutF32(p + 8, v.z);
}
// A name field of n bytes as a terminated string (out holds n + 1).
void qEffGetName(char* out, const uint8_t* field, int n);
