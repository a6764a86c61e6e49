/*
 * Holds values the rest of the game shares in file-local variables behind plain getters and
 * setters. A getter returns what was last set, or null, false, -1 or zero gravity before that. The
 * pointers are not owned here, so whoever deletes an entity has to clear it. worldState.cpp
 * defines the same functions, so a program links only one of the two.
 */
#include "common/worldLeast.h"

namespace {
struct WorldLeast {
  CWorldEntity* player = nullptr;
  CWorldEntity* followed = nullptr;
  CWorldEntity* debugVehicle = nullptr;
  bool profile = false;
  int kind = -1;
} gLeast;
}  // namespace

CWorldEntity* GetPlayerMech() { return gLeast.player; }
void SetPlayerMech(CWorldEntity* mech) { gLeast.player = mech; }
bool IsPilotProfileCurrent() { return gLeast.profile; }
int GetPilotRecordKind() { return gLeast.kind; }
void SetPilotRecord(bool current, int kind) {
  gLeast.profile = current;
  gLeast.kind = kind;
}
CWorldEntity* GetFollowedEntity() { return gLeast.followed; }
void SetFollowedEntity(CWorldEntity* entity) { gLeast.followed = entity; }
CWorldEntity* GetDebugVehicle() { return gLeast.debugVehicle; }
void SetDebugVehicle(CWorldEntity* vehicle) { gLeast.debugVehicle = vehicle; }
namespace {
gw_node* gWorldNode = nullptr;
}
gw_node* GetMissionWorld() { return gWorldNode; }
void SetMissionWorld(gw_node* world) { gWorldNode = world; }
#include "common/vehicleDynamicsState.h"
namespace {
float gNominalGravity = 0.0f;
}
float NominalGravity() { return gNominalGravity; }
void SetNominalGravity(float gravity) { gNominalGravity = gravity; }
// The mission clock lives in the mission (mission.cpp).
