// qWeapon: the engine weapon module: weapon types, projectiles, beams and hit callbacks.
#pragma once

#include <cstdint>

#include "qDEClient.h"
#include "qMath.h"

struct gw_node;
struct gw_di_hit;
struct qRdrValue;
struct QEffAnimation;
struct QSndSound;
struct QWepProjectile;

// ---- weapon types -------------------------------------------------------------------------------

// Type flags.
enum : uint32_t {
  QWEP_REFLECTS = 1u << 0,
  QWEP_BEAM = 1u << 1,
  QWEP_TIMED_DAMAGE = 1u << 2,
  QWEP_SHOOTABLE = 1u << 3,
  QWEP_CRATER = 1u << 4,
  QWEP_HEAT = 1u << 6,
  QWEP_EXPIRES = 1u << 7,
  QWEP_FIXED_ROTATE = 1u << 8,
  QWEP_TURN_MODEL = 1u << 9,
  QWEP_FREEZE = 1u << 10,
  QWEP_INSTANT = 1u << 11,
  QWEP_DESIGNATE = 1u << 12,
  QWEP_CATCHES_FIRE = 1u << 13,
  QWEP_MINE = 1u << 14,
  QWEP_LOCK_ON = 1u << 15,
  QWEP_LOCK_ON_LEAD = 1u << 16,
  QWEP_MULTI_TARGET = 1u << 17,
  QWEP_QUICKSAND = 1u << 18,
  QWEP_RELOAD = 1u << 19,
  QWEP_REMOTE_DETONATE = 1u << 20,
  QWEP_TETHER_GUIDED = 1u << 21,
  QWEP_THERMAL = 1u << 22,
  QWEP_ANIMATION_ALWAYS = 1u << 23,
  QWEP_RELATIVE_SPEED = 1u << 24,
  QWEP_DETONATE_AT_RANGE = 1u << 25,
  QWEP_HIT_OWNER = 1u << 26,
  QWEP_RANDOM_DEVIATION = 1u << 27,
  QWEP_SHOW_ON_RADAR = 1u << 28,
  QWEP_DETONATE_ON_WATER = 1u << 30,
  QWEP_RANGE_MINIMUM = 1u << 31,
};

// Surface kinds of impacts (the surface number of the material hit), in IMPACT sub-block order.
enum : int { QWEP_SURFACE_COUNT = 6 };
extern const char* const qWepSurfaceNames[QWEP_SURFACE_COUNT];  // "default", "water", ...

enum : int { QWEP_MAX_SOUNDS = 4, QWEP_MAX_BOUNCE_SOUNDS = 6, QWEP_MAX_DAMAGE_ANIMS = 4 };

// What happens at one moment of a shot's life (FIRE, FLYOUT, one surface of IMPACT).
struct QWepEffect {
  uint32_t flags;  // bit 0 random rotation, bit 1 the second ANIMATION value
  QEffAnimation* animation;
  QEffAnimation* running;  // beams' FIRE block: the fire animation while the beam runs
  QEffAnimation* attached;
  QEffAnimation* modelAnimation;
  QEffAnimation* surfaceAnimation;
  QEffAnimation* minRangeAnimation;
  int32_t effect;  // effect-table entry, -1 none
  gw_node* model;
  uint32_t soundCount;
  QSndSound* sounds[QWEP_MAX_SOUNDS];
  uint32_t bounceSoundCount;
  QSndSound* bounceSounds[QWEP_MAX_BOUNCE_SOUNDS];
  int32_t chosenSound;      // FIRE: the sound of the next shot, -1 none
  int32_t chosenAnimation;  // FIRE: 0 animation, 1 running slot, -1 none; FLYOUT: -1 suppresses
  gw_node* attachNode;      // FIRE: where the next shot's fire animation starts
  void* attachData;
};

struct QWepDamageAnim {
  float threshold;  // health fraction at or below which the animation plays
  QEffAnimation* animation;
};

struct QWepType;
using QWepImpactHook = int (*)(QWepType* type, QWepProjectile* shot, const gw_di_hit* hit);

struct QWepType {
  const char* key;   // in the kept reader tree
  const char* name;  // NAME, else the key
  char* description;
  char* militaryName;
  int32_t index;
  float fireInterval;
  float ammoLimit;
  float range;
  float rangeSquared;
  float minRange;
  float minRangeDamage;
  float velocity;
  float turnRate;
  float pitchRate;
  float acceleration;
  float impactProximity;
  float impactProximitySquared;
  float detonationDistanceSquared;  // designators: the dwell time
  float damage;
  float gravity;
  float lockOnTime;
  float turnSuspendTime;
  float beamEnergy;
  float pulseLow;
  float pulseHigh;
  float pulseRate;
  float damageAtMaxRange;
  uint32_t flags;
  float leadStart;
  float leadEnd;
  float leadRamp;
  QWepProjectile* active;
  float flyoutHealth;  // -1 when the shot cannot be shot down
  QWepEffect fire;
  QWepEffect flyout;
  QWepEffect* impact;  // QWEP_SURFACE_COUNT blocks
  gw_node* spareFlyouts;
  uint32_t damageAnimCount;
  QWepDamageAnim damageAnims[QWEP_MAX_DAMAGE_ANIMS];
  QEffAnimation* destroyAnimation;
  QEffAnimation* killAnimation;
  int32_t impactType;
  QDecRequest crater;
  QDecRequest craterSpread;
  float thermal[6];  // light range 1, range 2, third value, glow red, green, blue
  float peakHeight;
  float heightAboveGround;
  QWepImpactHook impactHook;
  void* gameDefinition;  // the game's weapon definition; not owned
};

// Called with each type's reader block while the file is read (the game builds its weapon
// definition), and with each type before it is freed at unload.
using QWepTypeHook = void (*)(const qRdrValue* block, QWepType* type);
using QWepCleanupHook = void (*)(QWepType* type);

// ---- module -----------------------------------------------------------------------------------

// The save switch (before qWepInit); 0.
int qWepSetSaveRegistry(int flag);
// Resets the module state and registers the save client "Weapons" when saving is on; 0.
int qWepInit();
// Reads the weapons file: every type, the projectile pool and the weapons node (whose frame
// callback is weapon_tick); 0, or -1 (reported) for a missing file, missing VERSION or a
// version other than 2, with no types.
int qWepLoad(gw_node* world, const char* fileName, QWepTypeHook hook);
// Destroys every shot and type, the hook called with each type first (may be null); 0.
int qWepUnload(QWepCleanupHook hook);
// qWepUnload without a hook; 0.
int qWepTerminate();

// The type whose key is the name exactly (case-sensitive); null for none.
QWepType* qWepFindType(const char* name);
// The type count and type i (null outside).
int qWepTypeCount();
QWepType* qWepTypeAt(int index);
// Pool size, free projectiles, active projectiles, 0.
void qWepGetStats(int32_t out[4]);
// The FIRE block's next sound (below its sound count) or animation slot (below 2): 1, else 0.
int qWepSetFireSound(QWepType* type, int index);
int qWepSetFireAnimation(QWepType* type, int slot);
void qWepSetFireAttachNode(QWepType* type, gw_node* node);
void qWepSetFireAttachNodeData(QWepType* type, gw_node* node, void* data);
void qWepSetImpactHook(QWepType* type, QWepImpactHook hook);
// Told the node that fired each impact (null for none) before the impact's damage and craters;
// the game learns from it whose weapon a crater request comes from. Returns the previous one.
using QWepImpactOwnerHook = void (*)(gw_node* owner);
QWepImpactOwnerHook qWepSetImpactOwnerHook(QWepImpactOwnerHook hook);
// The damage scale the next shot or beam takes (then back to 1.0).
void qWepSetNextDamageScale(float scale);
// The lock target the next homing shot takes (then cleared).
void qWepSetLockTarget(int* count, const qVec3* point);
// The turn and pitch rate scales and the terrain-following flag the next shot takes (then
// back to 1, 1 and 0).
void qWepSetNextHoming(float turnScale, float pitchScale, int terrainFollow);
// Sets the count from which the next wobbling (RANDOM_DEVIATION) shot seeds its own random
// numbers (each shot counts one on); every load sets 1. A wobble never draws the shared
// sequence (qRand).
void qWepSetWobbleSeed(uint32_t seed);
// The range scale the next beam start takes (then back to 1.0).
void qWepSetNextBeamRangeScale(float scale);
// The maximum crater radius (MAX_CRATER_RADIUS, 30 by default).
float qWepMaxCraterRadius();
// The hit counter the "Weapons" save client keeps.
int32_t qWepGetHitCounter();
void qWepSetHitCounter(int32_t value);
// The weapons node (null before a load or when it could not be made).
gw_node* qWepGetWeaponsNode();
// The per-frame callback of the weapons node: dispatches the deferred damage, then moves shots.
int weapon_tick(gw_node* node);

// ---- shots ----------------------------------------------------------------------------------------

struct gw_zone_set;
// Launches one shot of the type from the position along the unit direction (the shooter's
// velocity added); the caller's record is used when given, else one from the pool. The shot's
// record, or null when the pool is empty.
QWepProjectile* qWepFireProjectile(QWepType* type, gw_node* owner, const gw_zone_set* zones, const qVec3* position,
                                   const qVec3* direction, const qVec3* shooterVelocity, int user,
                                   QWepProjectile* record);
// With a point: explodes a shot of the type there (owner as source); without: explodes every
// resting shot of the type (landed mines), or only the owner's. The number of impacts.
int qWepDetonate(QWepType* type, const qVec3* point, gw_node* owner);
// Explodes a shot of the type at a point without a source.
int qWepDetonateAt(QWepType* type, const qVec3* point);
// Ballistic types: the tangent of the elevation that reaches the target, the distance written
// to distance; -1 for types without gravity and for targets beyond the range (mines aim as if
// the target were at their range).
float qWepAimElevation(const QWepType* type, const qVec3* from, const qVec3* to, float* distance);
// Applies an impact of the shot at the hit: damage, crater, sound, animation (or the override)
// and effect. The damage callback's result.
int qWepImpact(QWepType* type, const gw_di_hit* hit, QWepProjectile* shot, QEffAnimation* override);
// The crater or the quicksand patch the type makes at a point on the ground hit: the type's
// request with its random spread. Only deformable ground takes one, quicksand only on the
// default surface kind; 0 when made, -1 otherwise.
int qWepMakeCrater(const QWepType* type, const gw_di_hit* ground);
int qWepMakeQuicksand(const QWepType* type, const gw_di_hit* ground);
// Splash damage to what the radius query found around the shot, except the excluded callback
// record; whether anything was damaged.
int qWepSplashDamage(QWepType* type, QWepProjectile* shot, const void* excluded);
// The radius query around the shot (radius = impact proximity x damage scale): whether it
// counts (see the mines' rule for resting shots).
int qWepProximityQuery(QWepType* type, QWepProjectile* shot);
// Ends every active shot at once (mission teardown).
void qWepFreeAllShots();
// A shot's state: 1 flying, 0 finished, 2 resting; its position and speed (tests, the game).
int qWepShotState(const QWepProjectile* shot);
qVec3 qWepShotPosition(const QWepProjectile* shot);
float qWepShotSpeed(const QWepProjectile* shot);
qVec3 qWepShotDirection(const QWepProjectile* shot);
gw_node* qWepShotOwner(const QWepProjectile* shot);
// The per-frame hook the shot calls with itself at the start of each of its updates, and the
// caller's value kept with it (the game's missile list).
void qWepShotSetHook(QWepProjectile* shot, void (*hook)(QWepProjectile* shot), void* data);
void* qWepShotHookData(const QWepProjectile* shot);
// A flyout health of 0 destroys a shootable shot in its next update.
void qWepShotSetFlyoutHealth(QWepProjectile* shot, float health);

// ---- beams -----------------------------------------------------------------------------------------

struct QWepBeam;
// A beam of a beam type: segment nodes "BeamReflect_%d" (at most 8 segments, 1 for designators)
// in the world; the start point and direction are the caller's and read every frame. Null for
// a type that is no beam.
QWepBeam* qWepBeamCreate(QWepType* type, gw_node* owner, const gw_zone_set* zones, const qVec3* start,
                         const qVec3* direction, int segments);
void qWepBeamFree(QWepBeam* beam);
// Begins and ends one firing.
void qWepBeamStart(QWepBeam* beam);
void qWepBeamStop(QWepBeam* beam);
// The beam's current length and designator contact time (tests, the game).
float qWepBeamLength(const QWepBeam* beam);
float qWepBeamContact(const QWepBeam* beam);
// The beam damage of the type at a length for a range scale and damage scale, per second for
// timed beams.
float qWepBeamDamage(const QWepType* type, float length, float rangeScale);

// ---- hit callbacks ------------------------------------------------------------------------------
// Whatever takes damage hangs a record of two callbacks on its node; the record is shared by
// the node's subtree (hit_callbacks of gw_node; the value 1 marks a shot that can be shot down).
// Slot 0 takes weapon damage, slot 1 collision damage.

using QWepDamageFn = int (*)(void* user, const QWepType* type, const gw_di_hit* hit, float damage);
using QWepCollideFn = float (*)(void* user, const gw_di_hit* hit, float amount);
struct QWepHitCallbacks {
  void* destroyUser;
  QWepDamageFn destroy;
  void* collideUser;
  QWepCollideFn collide;
};

// Installs a callback in slot 0 or 1 for the node's subtree: 1, or 0 when the node's own
// record has that slot set already, memory runs out or the slot is not 0 or 1.
int qWepSetHitCallback(void* user, gw_node* node, void* fn, int slot);
// Slot 0 (with findByRadius the node is also found by radius queries).
int qWepSetDestroyCallback(void* user, gw_node* node, int findByRadius, QWepDamageFn fn);
// Slot 1.
int qWepSetCollideCallback(void* user, gw_node* node, QWepCollideFn fn);
// Removes the record the node owns from its subtree: 1, or 0 when it owns none.
int qWepRemoveHitCallbacks(gw_node* node);
// Whether the node has a record of its own (not one inherited from a parent).
int qWepHasOwnHitRecord(gw_node* node);
// Weapon damage to the hit node's slot 0: hit mark, callback, then the animation the reports
// choose, started at the hit point; the callback's result, 0 without one.
int qWepApplyDamage(const QWepType* type, gw_node* source, const qVec3* start, const gw_di_hit* hit, float damage,
                    QEffAnimation* override = nullptr);
// Whoever watches the weapon dispatches (the game's event log): called with each dispatch that
// reaches a weapon-damage callback, before the callback runs. Null: nobody watches.
using QWepHitObserver = void (*)(const QWepType* type, gw_node* source, const gw_di_hit* hit, float damage);
void qWepSetHitObserver(QWepHitObserver observer);
// Whoever watches for destructions: called after a weapon-damage callback reports its target
// destroyed (qWepSetKilled), with the hit that destroyed it. Null: nobody watches.
void qWepSetKillObserver(QWepHitObserver observer);
// The node whose hit record `node` shares: the topmost of it and its ancestors holding that
// record (the record's owner); null when the node holds none.
gw_node* qWepHitRecordOwner(gw_node* node);
// Collision damage to the hit node's slot 1; 0 without one.
float qWepApplyCollideDamage(const qVec3* point, const gw_di_hit* hit, float amount);
// Reports of a weapon-damage callback: the target was destroyed (the hit recorded as the
// kill's); its health left as a fraction.
void qWepSetKilled(int flag, const gw_di_hit* hit);
void qWepSetHealthFraction(float fraction);
// The segment start and hit point of the last dispatch (two points).
const qVec3* qWepGetHitPoint();
// The shooter of the last weapon dispatch.
gw_node* qWepGetDamageSource();
// The last reports (tests and the impact step).
int qWepGetKilled();
// The hit the last kill recorded; null when the last dispatch killed nothing or recorded none.
const gw_di_hit* qWepGetKillHit();
float qWepGetHealthFraction();
// The animation the last weapon dispatch started (null for none).
QEffAnimation* qWepGetLastDamageAnimation();
// The flags word of a weapon type; 0 for null.
uint32_t qWepTypeFlags(const QWepType* type);

// ---- thermal glow ----------------------------------------------------------------------------
// A target that can glow keeps one of these, zeroed, with its parent node set: heat and freeze
// hits move its level and hang a glow light of the weapon's colour under the parent. The lights
// come from a pool of 16 "Thermal glow" lights the module keeps, made as hits first ask for
// them and freed at unload; with all 16 in use the level still moves, without a light.
struct QWepThermalState {
  uint32_t flags;  // bits 0 and 1 while applied
  const QWepType* type;
  float reference;  // the level the last application reached
  float level;      // -1 (frozen through) .. 1 (glowing hot)
  gw_node* light;
  gw_node* parent;
};
// Raises the level by the amount (lowers it for a freezing type), clamped to -1..1, and shows
// the glow light with the type's colour and ranges. 0 while the level is above 0, 1 while it is
// between -0.5 and 0, 2 below -0.5 (frozen).
int qWepThermalApply(const QWepType* type, QWepThermalState* state, float amount);
// Takes the glow light off the parent, back to the pool, and zeroes the state (the parent kept).
void qWepThermalRemove(QWepThermalState* state);
// Zeroes the state, the parent kept; the light, if any, goes back to the pool first.
void qWepThermalReset(QWepThermalState* state);
// Lights of the pool not in use (tests).
int qWepGlowLightsFree();

// ---- deferred damage -------------------------------------------------------------------------
// Splash damage waits for the start of the next frame in a queue of 32 records.

// Appends a record: 1, or 0 when the queue is full.
int qWepQueueDamage(const QWepType* type, gw_node* source, const qVec3* start, const gw_di_hit* hit, float damage);
// Records waiting.
int qWepQueuedDamageCount();
// Dispatches the records newest first and empties the queue.
void qWepFlushDamageQueue();
// Drops every waiting record that refers to the node (as source or hit node); a node that is
// being deleted calls it so that no record dispatches to freed memory.
void qWepForgetNode(gw_node* node);
