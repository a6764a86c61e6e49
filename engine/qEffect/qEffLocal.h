// The effect module's private state: the animation definitions and the state machine's
// program-wide values in one record, cleared by the module start.
#pragma once

#include <cstdint>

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
// The frame callback of a running animation's control node.
int qEffAnimFrameCallback(gw_node* node);
// The control node "_<name>" with the animation's priority, owned by the animation.
gw_node* qEffAnimMakeControlNode(QEffAnimation* animation);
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
// Smallest record size of a type code (header plus the payload its handler reads).
uint32_t qEffAnimEventMinSize(int type);
// The handlers of the scene and motion events, complete at once until they are built.
int qEffAnimEventSceneLeast(QEffAnimation* animation, QEffSequence* sequence, uint8_t* event);
// Activation records (the emitters record nothing until saved games and network play need them).
void qEffRecordStart(QEffAnimation* animation, gw_node* node, const qVec3* position, const qVec3* rotation,
                     const qVec3* velocity);
void qEffRecordStartMoving(QEffAnimation* animation, gw_node* node, const qVec3* velocity);
void qEffRecordStartAtNode(QEffAnimation* animation, gw_node* node, gw_node* startNode, const qVec3* position,
                           const qVec3* direction);
void qEffRecordStartLinked(QEffAnimation* animation, gw_node* node, gw_node* startNode, const qVec3* position,
                           gw_node* secondNode, const qVec3* secondPosition);
void qEffRecordEnable(QEffAnimation* animation, gw_node* node);

// Copies a name into a fixed field, always terminated.
void qEffCopyName(char* out, int size, const char* name);

// Little-endian field access inside event records (records need not be aligned).
uint32_t qEffGetU32(const uint8_t* p);
float qEffGetF32(const uint8_t* p);
void qEffPutU32(uint8_t* p, uint32_t v);
