// The rooms' shared view of the running game, set by the profile, the mission and the camera.
#include "common/worldState.h"

namespace {
struct WorldState {
  CWorldEntity* player = nullptr;
  CWorldEntity* followed = nullptr;
  CWorldEntity* debugVehicle = nullptr;
  bool profile = false;
  int kind = -1;
} gState;
}  // namespace

CWorldEntity* GetPlayerMech() { return gState.player; }
void SetPlayerMech(CWorldEntity* mech) { gState.player = mech; }
bool IsPilotProfileCurrent() { return gState.profile; }
int GetPilotRecordKind() { return gState.kind; }
void SetPilotRecord(bool current, int kind) {
  gState.profile = current;
  gState.kind = kind;
}
CWorldEntity* GetFollowedEntity() { return gState.followed; }
void SetFollowedEntity(CWorldEntity* entity) { gState.followed = entity; }
CWorldEntity* GetDebugVehicle() { return gState.debugVehicle; }
void SetDebugVehicle(CWorldEntity* vehicle) { gState.debugVehicle = vehicle; }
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
