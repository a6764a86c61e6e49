// Sensor contacts: one entity's knowledge of another, rebuilt by the sensor pass every frame.
//
// - The engine's per-entity update flag is CQEntity::enabled; the sensor pass writes it.
//
// - Contacts come from a pool of their own (SensorContact::operator new): a pass frees and makes
//   hundreds; freed slots are poisoned for ASan so stale contact pointers are still caught.
//
// - The generic pairs first find, without a branch, which partners are in range either way (the
//   positions and ranges side by side), then visit only those in the usual order. Contact lists of
//   17 to 320 are sorted by rank (each contact's place counted eight keys at a time), longer ones
//   by a key sort; ties have no order.
//
// - The sharing merge's scratch table is sized to both lists being merged (named entities can make
//   them longer than the registry). With no player (no pilot yet) the pass runs without the
//   player's pairs.
//
// - Every in-mission frame runs SensorPass before the mission update.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qMath.h"

class CQMovingEntity;
class CWorldEntity;
class CMech;
class CRemoteMech;

class SensorContact {
 public:
  SensorContact() = default;
  // Built outside the pass (the lancemate menu): squared distance and offset between the two
  // entities' node world positions, distance not yet computed, in view.
  SensorContact(CWorldEntity* observer, CWorldEntity* other);

  // The other entity as a world entity, mech or remote mech; null when it is none of them.
  CWorldEntity* GetEntity() const;
  CMech* GetMech() const;
  // The distance, computed with the direction on first use.
  float GetDistance();
  // The entity's radius; 5 without a world entity.
  float GetTargetRadius() const;
  bool InView() const { return (flags & 1) != 0; }

  // Contacts come from a pool of their own: the sensor pass makes and frees them by the
  // hundred every frame without going to the heap once the pool has grown.
  static void* operator new(size_t size);
  static void operator delete(void* p);

  CWorldEntity* observer = nullptr;
  CQMovingEntity* owner = nullptr;  // lookups by entity compare this
  CQMovingEntity* other = nullptr;
  float squaredDistance = 0.0f;
  qVec3 offset{};
  float distance = -1.0f;
  qVec3 direction{};
  uint8_t flags = 0;  // bit 0 in view
};

// Once a frame before the mission update: every taking part entity's contacts rebuilt, its
// targets found again, contacts shared by the sharing equipment, the player and group
// contacts kept, the engine's update flags written, the engine sound handed over.
void SensorPass();

// Tells every registered entity that the entity is going away (before it is deleted).
void ForgetEntityEverywhere(CWorldEntity* entity);
// The entity is going as a target (it died, or it leaves the mission): the controller of every
// registered vehicle is told (an AI pilot that had it as target lets go of it and starts its
// attack again).
void TargetGoneEverywhere(CWorldEntity* entity);
