// State the weapon module's files share.
#pragma once

#include <cstdint>

#include "qClass.h"
#include "qWeapon.h"

struct gw_zone_set;

// A projectile of the pool (flying, resting mine or idle on the free list).
struct QWepProjectile {
  QWepProjectile* next;  // free list or the type's active list
  gw_node* owner;        // the shooter, left out of the shot's hit tests
  const gw_zone_set* zones;
  gw_node* node;  // the pooled "Projectile_%d" node showing the shot
  QEffAnimation* linkedFlyout;
  QEffAnimation* attachedFlyout;
  QEffAnimation* movingFlyout;
  gw_node* flyoutCopy;
  int32_t state;  // QWEP_SHOT_*
  qVec3 start;
  qVec3 baseVelocity;
  qVec3 direction;
  qVec3 position;
  qVec3 nextPosition;
  qVec3 velocity;
  const qVec3* lockPoint;  // null: no target
  const qVec3* lockVelocity;
  float homingClock;
  float speed;
  float maxSpeed;
  qVec3 wobbleVelocity;
  qVec3 wobbleOffset;
  // The wobble's random numbers: a sequence of the shot's own, seeded at launch, so that a
  // wobbling shot leaves the shared sequence (and whatever else draws from it) alone.
  uint32_t wobbleRandom;
  float travelled;
  float age;
  float flyoutHealth;
  float damageScale;
  float turnScale;
  float pitchScale;
  int32_t terrainFollow;
  int32_t user;
  void (*hook)(QWepProjectile* shot);
  void* hookData;
  QWepType* type;
  // The lock point's velocity, measured from its motion between frames (known after two).
  qVec3 lockLast;
  qVec3 lockMotion;
  int32_t lockFrames;
  // The path tested at launch: the first surface of a node that stood still then, along the
  // whole range (its distance field the squared distance from the start); in flight only the
  // nodes that moved since the launch frame are tested, step by step.
  int32_t hasPath;
  uint32_t launchFrame;
  qVec3 pathDirection;  // the line it flies: its velocity's, the shooter's motion included
  int32_t pathHasHit;
  gw_di_hit pathHit;
};

enum : int32_t { QWEP_SHOT_FINISHED = 0, QWEP_SHOT_FLYING = 1, QWEP_SHOT_RESTING = 2 };

// The module state the shot code shares with the loader.
struct QWepShared {
  gw_node* world;
  QWepProjectile* pool;
  int poolSize;
  QWepProjectile** freeList;
  float* damageScale;
  float* turnScale;
  float* pitchScale;
  int* terrainFollow;
  int** lockCount;
  const qVec3** lockPoint;
  float* beamRangeScale;
  gw_node* holder;        // the weapons node: parent of the nodes that take no part in hit tests
  float* cruiseHeight;    // the highest a terrain-following shot flies above the ground
  uint32_t* wobbleSeeds;  // the count the wobbling shots take their seeds from
};
// Puts a shot or beam node in the world: under the weapons node when it takes no part in hit
// tests (so that queries do not walk past every shot), else among the world's children.
void qWepAttach(gw_node* node, bool intersectable);
// Takes the node off whichever of the two it hangs under.
void qWepDetach(gw_node* node);
QWepShared qWepShared();
// Makes (1) or deletes (0) the pool's projectile nodes.
void qWepCreateProjectileNodes(int create);
// Moves every active shot of every type one frame.
void qWepUpdateShots();
// Updates every firing beam one frame; unlinks every beam (unload).
void qWepUpdateBeams();
void qWepForgetBeams();
// The shared hit test of shots and beams from a to b, the owner left out unless allowed.
bool qWepHitTest(QWepType* type, gw_node* owner, gw_node* own, bool excludeOwner, qVec3 a, qVec3 b, gw_di_hit* out);
// Returns the idle flyout model copies of every type (unload); deleted while a scene is started.
void qWepFreeSpareFlyouts(QWepType* type);
int qWepSurfaceOf(const gw_di_hit* hit);
// Reads the effect block under key inside parent into e (typeName names the type in reports).
// The attach node is cleared; an absent key or one that holds no list keeps the rest. EFFECT
// (an effect-table entry by name), else MODEL (a node by exact name); ANIMATION_ATTACHED,
// ANIMATION_MIN_RANGE, MODEL_ANIMATION, SURFACE_ANIMATION (animations by name); ANIMATION,
// whose second value's lowest bit is flag bit 1; RANDOM_ROTATE into flag bit 0; SOUND and
// BOUNCE_SOUND lists of sound names (at most their room, the rest reported).
void qWepReadEffect(const qRdrValue* parent, QWepEffect* e, const char* key, const char* typeName);

// Resets the dispatch state and empties the deferred queue (start and unload).
void qWepHitReset();
// The pool of glow lights: adds n "Thermal glow" lights; frees them all (only forgotten when the
// scene is already torn down).
void qWepGlowPoolAdd(int n);
void qWepGlowPoolFree();
