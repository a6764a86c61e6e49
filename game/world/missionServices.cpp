// The services the mission calls while it loads, runs and unloads.
#include "world/missionServices.h"

#include "world/gameCamera.h"
#include "world/vehicles.h"

#include "common/vehicleDynamicsState.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/mechSkin.h"
#include "qClass.h"
#include "qEntity.h"
#include "qPathNet.h"
#include "qReader.h"
#include "world/debugVehicle.h"
#include "world/landmine.h"
#include "world/mission.h"

namespace {
struct Services {
  gw_node* debugVehicle = nullptr;
  CStealthVehicle* stealth = nullptr;
  gw_node* camera = nullptr;
  CGameCamera* gameCamera = nullptr;  // owned
} gServices;
}  // namespace

CWaynet* WaynetCreate(const char* name) {
  // Loaded with an id of the persistent range: the mission deletes its waynet itself, so the
  // sweep of the mission's nets must not.
  return name ? LoadWaynet(name) : nullptr;
}
void WaynetDelete(CWaynet* waynet) { delete waynet; }
void WaynetLeakCheck() { CWaynet::FreeHudResources(); }

// The mission's nets (ids below the persistent range) go at unload.
void PathNetsDeleteMission() { PathNetDeleteMissionNets(); }

// The mission's landmines: the section of its mission suffix.
void MinesLoad(const char* file, const char* section) { LandmineField().Load(file, section); }
void MinesClear() { LandmineField().Clear(); }

// The mech library and the chassis records are built; the mission calls them from here.
void ChassisLibraryLoad() { CMechLib::Load(); }
void ChassisLibraryUnload() { CMechLib::Unload(); }
void MechResourcesLoad() {
  // The world's texture budget chose whether hits cut holes into skins ("HOLES").
  SetSkinDamage(SkinDamageHoles());
  CMech::LoadShared();
}
void MechResourcesUnload() { CMech::UnloadShared(); }
void MechDataPrepare() { CMechData::ReloadAll(); }
void MechDataFreeAll() { CMechData::FreeAll(); }
void MechModelsFree() { CMechData::FreeSpawnedNodes(); }

// The debug vehicle is the real one: made with the world, its node named by every mission load.
gw_node* DebugVehicleCreate(gw_node* world) {
  if (gServices.debugVehicle || !world) return gServices.debugVehicle;
  auto* vehicle = new CStealthVehicle(new CStealthController, world);
  gServices.stealth = vehicle;
  gServices.debugVehicle = vehicle->GetNode();
  SetDebugVehicle(vehicle);
  return gServices.debugVehicle;
}
gw_node* DebugVehicleNode() { return gServices.debugVehicle; }
// Before the scene goes: the vehicle takes its node with it.
void DebugVehicleDelete() {
  if (GetDebugVehicle() == gServices.stealth) SetDebugVehicle(nullptr);
  if (GetFollowedEntity() == gServices.stealth) SetFollowedEntity(nullptr);
  delete gServices.stealth;
  gServices.stealth = nullptr;
  gServices.debugVehicle = nullptr;
}
CStealthVehicle* DebugVehicleGet() { return gServices.stealth; }

// The game camera proper over the node: the Core state's frames update it.
void GameCameraCreate(gw_node* camera, gw_node* /*world*/) {
  gServices.camera = camera;
  // The player hears from where the game camera looks: positioned sounds pan, fade with
  // distance and shift with speed around it.
  if (camera) gwCameraSetListener(camera, 1);
  delete gServices.gameCamera;
  gServices.gameCamera = camera ? new CGameCamera(camera) : nullptr;
}
void GameCameraDelete() {
  delete gServices.gameCamera;
  gServices.gameCamera = nullptr;
  gServices.camera = nullptr;
}
gw_node* GameCameraNode() { return gServices.camera; }
bool GameCameraGetViewAngles(float angles[2]) {
  if (!gServices.camera) return false;
  qVec3 point{}, attitude{};
  if (gwNodeGetWorldAttitude(gServices.camera, &point, &attitude) != 0) return false;
  angles[0] = attitude.x;
  angles[1] = attitude.y;
  return true;
}
void GameCameraSetTarget(CWorldEntity* entity) {
  SetFollowedEntity(entity);
  if (CGameCamera* cam = gServices.gameCamera) {
    CVehicle* vehicle = entity ? entity->AsVehicle() : nullptr;
    cam->SetTarget(vehicle, VehicleDefaultCameraMode(vehicle));
  }
}
void GameCameraSetMode(int mode) {
  if (gServices.gameCamera) gServices.gameCamera->SelectMode(mode);
}
