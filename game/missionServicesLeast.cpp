// The services the mission calls, recorded until their owners exist.
#include "missionServicesLeast.h"

#include "QAiNetEdit.h"
#include "aiRegion.h"
#include "dynamicsLeast.h"
#include "qClass.h"
#include "qEntity.h"
#include "qPathNet.h"
#include "qReader.h"
#include "worldLeast.h"

namespace {
struct Services {
  gw_node* debugVehicle = nullptr;
  gw_node* camera = nullptr;
} gServices;

void note(std::string what) { MissionServicesLog().push_back(std::move(what)); }
}  // namespace

std::vector<std::string>& MissionServicesLog() {
  static std::vector<std::string> log;
  return log;
}

CWaynet* WaynetCreate(const char* name) {
  note(std::string("waynet ") + (name ? name : ""));
  // An id of the persistent range: the mission deletes its waynet itself, so the sweep of the
  // mission's nets must not.
  const int32_t low = PathNetPersistentIdBase + 100;
  return new CWaynet(PathNetAllocId(low, low + 1000, low), name ? name : "");
}
void WaynetDelete(CWaynet* waynet) { delete waynet; }
void WaynetLeakCheck() {}

void InOutNetsSelect() { note("inout"); }
void PathNetsDeleteMission() {}
void RegionsDeleteAll() { RegionDeleteAll(); }
void AiSwitch(bool on) { note(on ? "ai on" : "ai off"); }

void MinesLoad(const char* file, const char* section) { note(std::string("mines ") + file + " " + section); }
void MinesClear() {}
void WeaponsTickNodeCreate() {}
void WeaponsTickNodeRemove() {}

void CreateMissionVehicles(bool singlePlayer) {
  note(singlePlayer ? "vehicles single" : "vehicles multi");
  // The numbered nets of the mission's net files, before any vehicle asks for one.
  AiNetsLoadNumbered();
  // The nominal vehicle gravity of "player.qrd" (60 when absent).
  float gravity = 60.0f;
  if (qRdrValue* f = qRdrOpen("player.qrd", nullptr, 0)) {
    float v = 0;
    if (qRdrGetFloat(f, "nom_gravity", &v)) gravity = v;
    qRdrFree(f);
  }
  SetNominalGravity(gravity);
}
void UnloadMissionVehicles() { qEntDestroyAll(); }
void CreateTurrets(const char* file) { note(std::string("turrets ") + file); }
void UnloadTurrets() {}
void LoadTargets() { note("targets"); }
void LoadTraps() { note("traps"); }
void UnloadTargetMarkers() {}
void StopEngineSounds() {}

void FieldBasePrepare() {}
void FieldBaseStep() {}
void LightOcclusionFadeOff() {}

void ChassisLibraryLoad() {}
void ChassisLibraryUnload() {}
void MechResourcesLoad() {}
void MechResourcesUnload() {}
void MechDataPrepare() {}
void MechDataFreeAll() {}
void MechModelsFree() {}

gw_node* DebugVehicleCreate(gw_node* world) {
  if (gServices.debugVehicle || !world) return gServices.debugVehicle;
  gServices.debugVehicle = gwObject3DNew();
  if (gServices.debugVehicle) gwNodeAddChild(world, gServices.debugVehicle);
  return gServices.debugVehicle;
}
gw_node* DebugVehicleNode() { return gServices.debugVehicle; }
// The node goes with the scene.
void DebugVehicleDelete() { gServices.debugVehicle = nullptr; }

void GameCameraCreate(gw_node* camera, gw_node* /*world*/) { gServices.camera = camera; }
void GameCameraDelete() { gServices.camera = nullptr; }
gw_node* GameCameraNode() { return gServices.camera; }
void GameCameraSetTarget(CWorldEntity* entity) { SetFollowedEntity(entity); }
void GameCameraSetMode(int /*mode*/) {}
