// The services of other parts of the game that the mission calls while it loads, runs and
// unloads: waynets, path nets, mines, the field-base service, the debug vehicle, the chassis
// library and mech resources, and the game camera.
#pragma once

#include "world/aiWaynet.h"

class CWorldEntity;
struct gw_node;

// Waynets.
CWaynet* WaynetCreate(const char* name);
void WaynetDelete(CWaynet* waynet);
void WaynetLeakCheck();

// Nets, regions, inside/outside.
void PathNetsDeleteMission();
void RegionsDeleteAll();

// Mines.
void MinesLoad(const char* file, const char* section);
void MinesClear();

// The field base.
void FieldBasePrepare();
// The field-base group's mission start and its frame.
void FieldBaseStep(float dt);

// The chassis library, the shared mech resources and records, mech models.
void ChassisLibraryLoad();
void ChassisLibraryUnload();
void MechResourcesLoad();
void MechResourcesUnload();
void MechDataPrepare();
void MechDataFreeAll();
void MechModelsFree();

// The debug vehicle: a node of the world (named "stealth" by the loader).
gw_node* DebugVehicleCreate(gw_node* world);
gw_node* DebugVehicleNode();
void DebugVehicleDelete();

// The game camera over the camera node: its view target (null: none) and mode.
void GameCameraCreate(gw_node* camera, gw_node* world);
void GameCameraDelete();
gw_node* GameCameraNode();
// The camera's view angles {pitch, yaw} in radians, from its node's world attitude; false
// without a camera.
bool GameCameraGetViewAngles(float angles[2]);
void GameCameraSetTarget(CWorldEntity* entity);
void GameCameraSetMode(int mode);
