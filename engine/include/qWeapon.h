// qWeapon: the engine weapon module: weapon types, projectiles, beams and hit callbacks.
#pragma once

#include <cstdint>

#include "qMath.h"

// ---- module -----------------------------------------------------------------------------------

// Starts the weapon module; 0.
int qWepInit();
// Unloads the weapon types; 0.
int qWepTerminate();

// ---- hit callbacks ------------------------------------------------------------------------------
// Whatever takes damage hangs a record of two callbacks on its node; the record is shared by
// the node's subtree (hit_callbacks of gw_node). Slot 0 takes weapon damage, slot 1 collision
// damage.

struct QWepType;
struct gw_node;
struct gw_di_hit;
using QWepDamageFn = int (*)(void* user, const QWepType* type, const gw_di_hit* hit, float damage);
using QWepCollideFn = float (*)(void* user, const gw_di_hit* hit, float amount);
struct QWepHitCallbacks {
  void* destroyUser;
  QWepDamageFn destroy;
  void* collideUser;
  QWepCollideFn collide;
};

// Installs slot 0 on the node's subtree (with findByRadius the node is also found by radius
// queries): 1, or 0 when the node's own record has that slot set already.
int qWepSetDestroyCallback(void* user, gw_node* node, int findByRadius, QWepDamageFn fn);
// Installs slot 1: 1, or 0 as above.
int qWepSetCollideCallback(void* user, gw_node* node, QWepCollideFn fn);
// Removes the record the node owns from its subtree: 1, or 0 when it owns none.
int qWepRemoveHitCallbacks(gw_node* node);
// Whether the node has a record of its own (not one inherited from a parent).
int qWepHasOwnHitRecord(gw_node* node);
// Dispatch of collision damage to the hit node's slot 1; 0 without one.
float qWepApplyCollideDamage(const qVec3* point, const gw_di_hit* hit, float amount);
// Dispatch of weapon damage to the hit node's slot 0; the callback's result, 0 without one.
int qWepApplyDamage(const QWepType* type, gw_node* source, const qVec3* start, const gw_di_hit* hit, float damage);
// Reports of a weapon-damage callback: the target was destroyed; its health left as a fraction.
void qWepSetKilled(int flag, const gw_di_hit* hit);
void qWepSetHealthFraction(float fraction);
// The last reports (tests and the impact step).
int qWepGetKilled();
float qWepGetHealthFraction();
// The flags word of a weapon type (bit 0x400: ignored by animations); 0 for null.
uint32_t qWepTypeFlags(const QWepType* type);
