// qEffect: scripted scene animations (definitions read from the binary animation file, their
// state machine and their timed event sequences) and the effect table (short-lived facade
// effects spawned at points of the world and pooled for reuse).
//
// Results: 0 success, -1 failure (null or unusable animation, damaged file); every failure is
// handed to the central reporter (qError.h) with QERR_FAILURE and the caller carries on.
#pragma once

#include <cstdint>

#include "qMath.h"

struct gw_node;
struct QSndSound;
struct gModPuffer;
struct QWepType;
struct gw_di_hit;
struct gw_zone_set;

// ---- records ------------------------------------------------------------------------------------

// State byte of an animation.
enum : uint8_t {
  ANIM_STATE_NEW = 0,              // bound to its nodes; not reset since
  ANIM_STATE_READY = 1,            // idle, can be started
  ANIM_STATE_RUNNING = 2,          // its control node carries the frame callback
  ANIM_STATE_EXECUTED = 3,         // ran to its end; stays until reset
  ANIM_STATE_INVALID = 4,          // disabled
  ANIM_STATE_CORRUPT = 5,          // broken definition; skipped everywhere
  ANIM_STATE_RUNNING_INVALID = 6,  // disabled while running
};

// Activation kind: what starts it.
enum : uint8_t {
  ANIM_KIND_WEAPON = 0,
  ANIM_KIND_COLLIDE = 1,
  ANIM_KIND_BOTH = 2,
  ANIM_KIND_NONE = 3,  // started only by callers
  ANIM_KIND_AUTO = 4,  // started at load and by the reset of all
};

// Flag bits of QEffAnimation::flags.
enum : uint32_t {
  QEFF_ANIM_RANGE_GATED = 0x2,
  QEFF_ANIM_DRAW_GATED = 0x4,
  QEFF_ANIM_ZONE_GATED = 0x8,
  QEFF_ANIM_HAS_CALLBACKS = 0x10,  // holds notify events
  QEFF_ANIM_RESET_FIRST = 0x20,    // reset before start, and at load
  QEFF_ANIM_RESTORE = 0x40,        // restore node states on reset
  QEFF_ANIM_VELOCITY = 0x80,
  QEFF_ANIM_FREE_ROOT = 0x100,  // the root is added to the world while it runs
  QEFF_ANIM_FACADE = 0x200,     // the root's subtree holds a facade model: never rotated
  QEFF_ANIM_SEND_OVERRIDE = 0x400,
  QEFF_ANIM_SEND = 0x800,
  QEFF_ANIM_KEEP_OVERRIDE = 0x1000,
  QEFF_ANIM_KEEP = 0x2000,
  QEFF_ANIM_RESTORED = 0x4000,
  QEFF_ANIM_COPY_ON_LOAD = 0x8000,
  QEFF_ANIM_STATES_RESTORABLE = 0x10000,
  QEFF_ANIM_OWNS_TREE = 0x20000,  // this instance deletes its copied tree when freed
  QEFF_ANIM_NO_STATE_RECORD = 0x40000,
  QEFF_ANIM_LOCAL_LOOKUP = 0x80000,  // node lookup never falls back to the list of all nodes
  QEFF_ANIM_FIND_BY_RADIUS = 0x100000,
};

// Sequence status.
enum : uint8_t { QEFF_SEQ_WAITING = 0, QEFF_SEQ_IN_PROGRESS = 1, QEFF_SEQ_FINISHED = 2, QEFF_SEQ_DORMANT = 3 };

// A timed sequence: a byte stream of event records (QEffEvent layout below). The data is
// writable (handlers keep working values in it) and private to each instance.
struct QEffSequence {
  char name[32];
  uint8_t status;
  uint8_t mode;  // the status a rewind gives: 0 runs at once, 3 dormant
  float clock;
  float sincePrevious;
  float loopTime;
  int16_t loopCount;
  uint32_t current;  // byte offset of the current event in data (size: past the end)
  uint8_t* data;
  uint32_t size;
};

// Recorded state of one node (restored by a reset with restore).
struct QEffNodeState {
  char name[36];
  gw_node* node;
  uint32_t active;
  uint32_t matrixMode;  // values holds the 3x4 local matrix instead of translate, rotate, scale
  float values[12];
};
// A node the events address by index (entry 0 is a placeholder).
struct QEffNodeRef {
  char name[36];
  gw_node* node;
};
// A light, puffer or sound node made for the animation (entry 0 is a placeholder).
struct QEffNamedNode {
  char name[36];
  gw_node* node;       // light or sound node
  gModPuffer* puffer;  // puffer entries
  uint32_t inWorld;    // added to the world by an event
};
struct QEffSoundRef {
  char name[32];
  QSndSound* sound;
};
struct QEffEffectRef {
  char name[32];
  int32_t index;  // in the effect table
};
// Prerequisite kinds.
enum : uint8_t { QEFF_PREREQ_ANIM = 1, QEFF_PREREQ_NODE_ACTIVE = 2, QEFF_PREREQ_NODE_STEP = 3 };
struct QEffAnimation;
struct QEffPrerequisite {
  uint32_t counted;  // 1 counted, 0 mandatory
  uint8_t kind;
  uint32_t wanted;  // kind 2: the active state wanted
  char name[32];    // kind 1: animation name; kinds 2, 3: node name
  QEffAnimation* animation;
  gw_node* node;
};
struct QEffLinkedAnim {
  uint32_t stopWithParent;
  QEffAnimation* instance;  // started into this slot by a start event
};
struct QEffMessageRef {
  char name[32];
  uint32_t id;
};

using QEffStopCallback = void (*)(QEffAnimation* animation, void* userData, int code);

// An animation definition, or a per-node copy of one (an instance, chained through next).
struct QEffAnimation {
  char name[32];
  char rootName[32];
  gw_node* root;
  char targetName[32];
  gw_node* target;   // takes the damage; may equal the root
  gw_node* control;  // carries the per-frame callback
  QEffStopCallback callback;
  void* userData;
  gw_node* startNode;  // events address it as node index -200
  qVec3 startPosition;
  gw_node* secondNode;
  qVec3 secondPosition;
  uint32_t flags;
  uint8_t state;
  uint8_t kind;
  uint8_t priority;          // 0..5
  uint8_t gating;            // countdown in frames
  float rangeMin, rangeMax;  // squared distances
  float rearm;               // seconds; below 0 none; -99: one-shot until reset
  float elapsed;
  float maxHealth, health, threshold;
  qVec3 velocity;
  QEffSequence* sequences;
  QEffSequence reset;
  uint8_t sequenceCount, nodeStateCount, nodeRefCount, lightCount, pufferCount, soundNodeCount, soundCount, effectCount,
      prereqCount, prereqRequired, linkedCount;
  QEffNodeState* nodeStates;
  QEffNodeRef* nodeRefs;
  QEffNamedNode* lights;
  QEffNamedNode* puffers;
  QEffNamedNode* soundNodes;
  QEffSoundRef* sounds;
  QEffEffectRef* effects;
  QEffPrerequisite* prereqs;
  QEffLinkedAnim* linked;
  QEffAnimation* next;
  gw_node* ownedTree;    // the copied tree deleted with this instance (QEFF_ANIM_OWNS_TREE)
  uint8_t hitCallbacks;  // the damage callbacks it installed on its target (removed when freed)
};

// ---- the animation file -------------------------------------------------------------------------
// Little-endian: a 12-byte header (magic, version 39, skip count N), N skipped 84-byte
// records, the 68-byte globals (i16 definition count at 10, u32 message count at 16), the
// definition blocks (316-byte record, its lists, the reset sequence and every sequence each with
// its event data), then the message records.

inline constexpr uint32_t QEFF_ANIM_MAGIC = 0x08170616;
inline constexpr uint32_t QEFF_ANIM_VERSION = 39;
enum : int {
  QEFF_FILE_HEADER = 12,
  QEFF_FILE_SKIPPED = 84,
  QEFF_FILE_GLOBALS = 68,
  QEFF_FILE_ANIMATION = 316,
  QEFF_FILE_SEQUENCE = 64,
  QEFF_FILE_NODE_STATE = 96,
  QEFF_FILE_NODE_REF = 40,
  QEFF_FILE_NAMED_NODE = 44,
  QEFF_FILE_SOUND = 36,
  QEFF_FILE_EFFECT = 36,
  QEFF_FILE_PREREQ = 48,
  QEFF_FILE_LINKED = 72,
  QEFF_FILE_MESSAGE = 36,
};
// Event record: u8 type, u8 start condition (1 animation time, 2 sequence time, 3 time since
// the previous event), 2 padding, u32 size of the whole record, f32 start time, payload.
enum : int { QEFF_EVENT_HEADER = 12, QEFF_EVENT_TYPES = 42 };
enum : uint8_t {
  QEFF_EV_START_SEQUENCE = 22,
  QEFF_EV_STOP_SEQUENCE = 23,
  QEFF_EV_INVALID = 29,
  QEFF_EV_LOOP = 30,
  QEFF_EV_IF = 31,
  QEFF_EV_ELSE = 32,
  QEFF_EV_ELSE_IF = 33,
  QEFF_EV_END_IF = 34,
  QEFF_EV_NOTIFY = 35,
  QEFF_EV_NOP = 39,
  QEFF_EV_NOP2 = 40,
};

// ---- module -------------------------------------------------------------------------------------

// Clears the effect table and starts the animation module; 0.
int qEffInit();
// Unloads the effect table, then the animations.
void qEffTerminate();

// ---- effect table -------------------------------------------------------------------------------

// Reads the effect table (reader file, "EFFECTS" list) once; 0, or -1 when the file cannot be
// read. Entries whose node or model is missing stay unusable (index -1).
int qEffLoadEffectTable(gw_node* world, gw_node* reference, const char* path);
// Frees the table and every pooled instance, then restarts the module (qEffInit).
void qEffUnloadEffectTable();
// Index of the first entry of that effect name (exact), -1 when none.
int qEffFindEffect(const char* name);
// Shows one instance of entry index at the world position (nothing for an unusable entry).
void qEffSpawnEffect(int index, const qVec3* position);
// The per-frame callback of a spawned instance's node.
int qEffEffectCallback(gw_node* node);
// Inspection: entries, instances created, reused and spawned, instances in the pool.
int qEffEffectCount();
void qEffEffectCounters(int* created, int* reused, int* spawned, int* pooled);
// The instance record shown by a spawned node (null for other nodes): its scale, grow rate,
// age and lifetime.
struct QEffEffectState {
  float scale, growRate, age, lifetime;
};
int qEffEffectGetState(gw_node* node, QEffEffectState* out);

// ---- animation definitions ----------------------------------------------------------------------

// Handler of the interpreter keyword AnimSetQBDFile: the path's length with terminator, or 0
// (reported) for a path of 128 characters or more.
int qEffAnimSetQBDFile(const char* path);
void qEffAnimSetFileEnabled(int on);
void qEffAnimSetSaveRegistry(int on);
void qEffAnimSetWorld(gw_node* world);
gw_node* qEffAnimGetWorld();
// Reads and binds the file: 0, or -1 (reported with the file, the definition and the fault).
int qEffAnimLoadFile();
// Once: starts the puffers, reads the file and prepares every definition (damage callbacks,
// resets, recorded node states, automatic starts); 0. A file that fails leaves nothing
// loaded: -1 (reported).
int qEffAnimLoad();
// Frees one definition or instance (its lists, sequences, control node, copied tree); with
// recursive, the chain after it too.
void qEffAnimFree(QEffAnimation* animation, int recursive);
// Unlinks and frees every chained instance that owns a copied tree.
void qEffAnimFreeCopies();
void qEffAnimUnload();
void qEffAnimTerminate();
int qEffAnimIsLoaded();
// Definitions 1..count-1 (element 0 is never used): count and access.
int qEffAnimCount();
QEffAnimation* qEffAnimAt(int index);
// Exact, case-sensitive; never element 0 or a corrupt definition.
QEffAnimation* qEffAnimFind(const char* name);
QEffAnimation* qEffAnimFindForNode(const char* prefix, int length, gw_node* node);
QEffAnimation* qEffAnimNextWithCallbacks(QEffAnimation* animation);
using QEffCallbackEventFn = void (*)(QEffAnimation* animation, void* argument, uint32_t code);
void qEffAnimForEachCallbackEvent(QEffAnimation* animation, QEffCallbackEventFn fn, void* argument);
gw_node* qEffAnimGetNode(QEffAnimation* animation);
gw_node* qEffAnimGetTargetNode(QEffAnimation* animation);
QEffAnimation* qEffAnimValidate(QEffAnimation* animation);
float qEffAnimGetHealth(QEffAnimation* animation);
float qEffAnimGetMaxHealth(QEffAnimation* animation);
// Target subtree, root subtree, lights, sound nodes, then (unless QEFF_ANIM_LOCAL_LOOKUP) the
// list of all nodes.
gw_node* qEffAnimFindNode(QEffAnimation* animation, const char* name);
// Depth first, the node itself first, children in order.
gw_node* qEffAnimFindInSubtree(gw_node* node, const char* name);
// Entry index of that light, sound node or puffer, made on first use; -1 when the list is full
// (255 entries with the placeholder).
int qEffAnimAddLight(QEffAnimation* animation, const char* name);
int qEffAnimAddSound(QEffAnimation* animation, const char* name);
int qEffAnimAddPuffer(QEffAnimation* animation, const char* name);
int qEffAnimFindLight(QEffAnimation* animation, const char* name);
int qEffAnimFindSoundNode(QEffAnimation* animation, const char* name);
int qEffAnimFindPuffer(QEffAnimation* animation, const char* name);
// A copy running on node (null: on a copy of the root's tree); null on failure.
QEffAnimation* qEffAnimCopyForNode(QEffAnimation* source, gw_node* node);
// Rebinds the animation to node; null (corrupt) when its target is not below node.
QEffAnimation* qEffAnimBindNodes(QEffAnimation* animation, gw_node* node);
int qEffAnimCopyTreeOnLoad(QEffAnimation* animation, gw_node* root);
// Number of message records and the id of record i.
int qEffAnimMessageCount();
const QEffMessageRef* qEffAnimMessage(int index);

// ---- state machine ------------------------------------------------------------------------------

QEffAnimation* qEffAnimStart(QEffAnimation* animation, gw_node* node, float px, float py, float pz, float rx, float ry,
                             float rz, float vx, float vy, float vz);
QEffAnimation* qEffAnimStartMoving(QEffAnimation* animation, gw_node* node, float vx, float vy, float vz);
QEffAnimation* qEffAnimStartAtNode(QEffAnimation* animation, gw_node* node, gw_node* startNode, const qVec3* position,
                                   const qVec3* direction);
QEffAnimation* qEffAnimStartLinked(QEffAnimation* animation, gw_node* node, gw_node* startNode, const qVec3* position,
                                   gw_node* secondNode, const qVec3* secondPosition);
int qEffAnimStop(QEffAnimation* animation);
// Stops every definition and instance using the node (root, target, node states or
// references); forgetNode also clears those node entries.
int qEffAnimStopForNode(gw_node* node, int skipDelays, int forgetNode);
int qEffAnimStopAll(int skipDelays);
int qEffAnimResetAll(int restart);
int _qEffAnimReset(QEffAnimation* animation, gw_node* node, int restore);
int qEffAnimEnable(QEffAnimation* animation, gw_node* node);
int qEffAnimResetRecorded(QEffAnimation* animation, gw_node* node);
void qEffAnimDisable(QEffAnimation* animation);
int qEffAnimSetCallback(QEffAnimation* animation, QEffStopCallback callback, void* userData);
QEffStopCallback qEffAnimGetCallback(QEffAnimation* animation);
void* qEffAnimGetUserData(QEffAnimation* animation);
void qEffAnimSetSkipDelays(int on);
int qEffAnimGetSkipDelays();
void qEffAnimSetReferencePosition(const qVec3* position);
void qEffAnimSetZoneSet(const gw_zone_set* set);
// The zone gating's set into out; 0 while none was set since the module's start.
int qEffAnimGetZoneSet(gw_zone_set* out);
void qEffAnimSetViewFlag(int on);
void qEffAnimSetRenderLevel(int level);
// Handler of AnimSetDebugFrame: the current frame number plus one, stored and returned.
int qEffAnimSetDebugFrame();
// The damage callbacks (installed through the weapon module with the definition as user data).
int qEffAnimApplyDestroyDamage(QEffAnimation* animation, const QWepType* type, const gw_di_hit* hit, float damage);
float qEffAnimApplyCollideDamage(QEffAnimation* animation, float damage);
// Node states: record, and restore (with QEFF_ANIM_STATES_RESTORABLE).
void qEffAnimSaveNodeStates(QEffAnimation* animation);
void qEffAnimRestoreNodeStates(QEffAnimation* animation);

// ---- sequencer ----------------------------------------------------------------------------------

// Runs the sequence for the remaining frame time: 0, or -1 when it is corrupt (reported; the
// caller marks the animation corrupt).
int qEffAnimRunSequence(QEffAnimation* animation, QEffSequence* sequence);
// Clocks to 0, the first event current, status the mode byte; -1 for null.
int qEffAnimRewindSequence(QEffSequence* sequence);
// The remaining frame time of the sequence being run; handlers that take time use a slice of
// it and subtract it.
float* qEffAnimRemainingTime();
// The next value of the 200-value random table (cycling); the table is refilled from the
// engine's generator after seeding it (tests fix the seed).
float qEffAnimNextRandom();
void qEffAnimSeedRandom(uint32_t seed);
// The cover test: a vertical segment from the point up by height (50 for 0) through the world
// hits something, nodes with flag bit 18 excluded; a node given is not tested itself.
int qEffAnimCoverTest(const qVec3* point, float height, gw_node* node);

// ---- activation records -------------------------------------------------------------------------
// Every start, enable or re-arm of an animation can be written down as an 80-byte record (the
// bytes saved games store and network play sends): u32 kind at 0 (1 start, 2 start moving,
// 3 start at node, 4 start linked, 5 enable), u32 id at 4 (record number in the low 24 bits,
// the callback's tag in the top 8), the animation name char[32] at 8, i32 node slot at 40 (-1
// none), then by kind: 1: position, rotation, velocity (f32[3] each at 44, 56, 68); 2: velocity
// at 44; 3: i32 start-node slot at 44, position at 48, direction at 60; 4: i32 start-node slot
// at 44, position at 48, i32 second-node slot at 60, second position at 64.

enum : uint32_t {
  QEFF_REC_START = 1,
  QEFF_REC_START_MOVING = 2,
  QEFF_REC_START_AT_NODE = 3,
  QEFF_REC_START_LINKED = 4,
  QEFF_REC_ENABLE = 5,
  QEFF_RECORD_BYTES = 80,
};
struct QEffActivationRecord {
  uint8_t bytes[QEFF_RECORD_BYTES];
};
// Receives every new record to send (size: the record's size by its kind).
using QEffActivationCallback = void (*)(const QEffActivationRecord* record, uint32_t size);

// Size of a record by its kind: 2 -> 56, 3 -> 72, 4 -> 76, every other kind 80.
uint32_t qEffActivationRecordSize(uint32_t kind);
// Whether size bytes hold a usable record: a kind of 1..5, at least its size (at most 80), a
// terminated name. A record that fails is reported and changes nothing anywhere below.
int qEffActivationRecordValid(const void* data, uint32_t size);
// The callback and its tag (0..255, the top byte of later record ids); null removes it.
void qEffSetActivationCallback(QEffActivationCallback callback, int tag);
// The keep and send switches; each returns the old value.
int qEffSetRecordActivations(int on);
int qEffSetSendActivations(int on);
// The emitters the starts call, with the animation asked for: the record when it was sent,
// else null. Records are kept or sent by the switches, or by the animation's own override
// flags (0x1000/0x2000 keep, 0x400/0x800 send); start-at-node records ignore the switches;
// animations with a free root, without a name, or with a node outside the pool record nothing.
const QEffActivationRecord* qEffRecordStart(QEffAnimation* animation, gw_node* node, const qVec3* position,
                                            const qVec3* rotation, const qVec3* velocity);
const QEffActivationRecord* qEffRecordStartMoving(QEffAnimation* animation, gw_node* node, const qVec3* velocity);
const QEffActivationRecord* qEffRecordStartAtNode(QEffAnimation* animation, gw_node* node, gw_node* startNode,
                                                  const qVec3* position, const qVec3* direction);
const QEffActivationRecord* qEffRecordStartLinked(QEffAnimation* animation, gw_node* node, gw_node* startNode,
                                                  const qVec3* position, gw_node* secondNode,
                                                  const qVec3* secondPosition);
const QEffActivationRecord* qEffRecordEnable(QEffAnimation* animation, gw_node* node);
// Replays a record of size bytes (a saved or received one): the named animation started or
// enabled on its nodes. Slots name a node only when it is in use and of an animation node's
// class (object3d or camera); otherwise the node is missing. The started instance, null for
// kind 5, an unknown name or a refused record.
QEffAnimation* qEffProcessActivationRecord(const void* record, uint32_t size);
// The named animation reset with restore on the record's node.
int qEffResetActivationRecord(const void* record, uint32_t size);
// Whether a kept record has the same node slot and name.
int qEffHasActivationRecord(const void* record, uint32_t size);
int qEffActivationRecordCount();
// Room of the kept list (1000 at first, doubled when full).
int qEffActivationRecordCapacity();
const QEffActivationRecord* qEffGetActivationRecord(int index);
void qEffClearActivationRecords();
void qEffFreeActivationRecords();
// The node of a saved or received slot: in use and of one of the classes in mask (bits
// 1 << class type); null for -1 and for anything else.
gw_node* qEffNodeFromSlot(int32_t slot, uint32_t classMask);

// ---- module start and save clients ---------------------------------------------------------------

// Module start of the animations: unloads, clears the path, reference position and zone set,
// view flag 1, fills the random table from a time seed and, with the save-clients switch on,
// registers the save clients "AnimActivation" (order 50), "RunningAnim" (51) and "Anim" (52); 0.
int qEffAnimInit();
// The three clients' savers and loaders (registered by qEffAnimInit; loaders refuse damaged
// items, reported with the client and the item, and change nothing for them).
struct qSaveContext;
void _AnimActivationSaver(qSaveContext* context, void* user);
void _RunningAnimSaver(qSaveContext* context, void* user);
void _AnimSaver(qSaveContext* context, void* user);
void _AnimActivationLoader(qSaveContext* context, const char* item, void* data, uint32_t size, void* user);
void _RunningAnimLoader(qSaveContext* context, const char* item, void* data, uint32_t size, void* user);
void _AnimLoader(qSaveContext* context, const char* item, void* data, uint32_t size, void* user);
