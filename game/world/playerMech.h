// The player's mech: the AI vehicle definition "player" (its team code, start position, yaw and
// shut-down flag), and the player's mech made from it, named "player" (built from its chassis
// when the chassis models are open, else a box that stands still).
#pragma once

#include <cstdint>

#include "qMath.h"

class CMech;

struct PlayerDefinition {
  uint32_t teamCode = 0;
  qVec3 position{};
  float yaw = 0.0f;  // radians
  bool shutDownOnStart = false;
};
// The definition "player"; false when the file or the record is missing.
bool PlayerDefinitionLoad(PlayerDefinition* out);
// The player's mech on a new node named "player" under the world, registered; null without a
// world.
CMech* PlayerMechCreate(const PlayerDefinition& definition);
// Removes the player's mech from the registry and deletes it.
void PlayerMechDelete(CMech* mech);
void PlayerControllerReset();
