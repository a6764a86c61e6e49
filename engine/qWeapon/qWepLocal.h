// State the weapon module's files share.
#pragma once

#include <cstdint>

#include "qClass.h"
#include "qWeapon.h"

// A projectile of the pool (flying, resting mine or idle on the free list).
struct QWepProjectile {
  QWepProjectile* next;  // free list or the type's active list
  QWepType* type;
  gw_node* node;
  gw_node* owner;
  float flyoutHealth;
};

// Resets the dispatch state and empties the deferred queue (start and unload).
void qWepHitReset();
