// Player and vehicle creation. Every vehicle of a mission other than the player's mech comes
// from a record of the AI vehicle file: while the mission loads, CreateMissionVehicles walks
// the records and makes AI mechs (a record that names a chassis), ground vehicles or the
// mobile field base (the record's type in "vehicle.qrd"); in a campaign the records of the
// player's own team become the player's lance, built by CreateLancemates at launch. Instant
// action takes its opponents and allies from the instant-action record (InstantAction, at
// launch and for every new wave). Also here: the dynamics parameters of a vehicle type with
// its support and collision points, the world tick node, and the player taking over the
// region-triggered duties of a lancemate that does not exist.
//
// - player.*: CreateMissionVehicles, UnloadMissionVehicles, CreateLancemates, InstantAction (one
//   20-row wave table, InstantActionWaveRow), PlayerAssumeDuties, the factories
//   (CreateVehicleFromDef, CreateAiMech, CreateAiVehicle, CreateBasicVehicle,
//   CreateAiMechController, CreateAiVehicleController), ReadParameters, ReadDynamicsParams (into
//   VehicleDynamicsParams, common/vehicleDynamicsState.h), PlaceCollisionProbes, InitGroundInfo. A
//   type with neither support nodes nor "platform", or neither collision nodes nor "collision", is
//   refused (reported, nothing made); at most 12 collision probes; a TRACK vehicle without exactly
//   four supports runs BASIC. Launch calls CreateLancemates (campaign) or InstantAction(true)
//   (instant action).
#pragma once

#include <cstdint>

#include "entity/aivReader.h"
#include "qMath.h"

class CAiNet;
class CAiPilotParams;
class CController;
class CMech;
class CVehicle;
class CVehicleController;
class CWorldEntity;
struct qRdrValue;

// Vehicle dynamics modes.
enum VehicleMode : int32_t { VM_BASIC = 0, VM_TRACK, VM_HOVER, VM_AMPHIB, VM_SUB, VM_FLY };

// Mission load (loader thread): nets, tick node, gravity, then one vehicle per record.
void CreateMissionVehicles(bool singlePlayer);
// Mission unload: every registered entity, every vehicle path net and the tick node.
void UnloadMissionVehicles();
// Campaign launch: the lance slots built next to the player. False without a campaign record
// or without records.
bool CreateLancemates();
// Instant-action launch (first) and each new wave.
bool InstantAction(bool first);
// The player's mech takes the region conditionals of a lancemate that does not exist.
void PlayerAssumeDuties(void* profile, const char* name, const CAiPilotParams* d);

// The vehicle file's entry of a type (the list after its name); null when none.
const qRdrValue* VehicleTypeEntry(const qRdrValue* vehicleFile, const char* type);

bool CreateVehicleFromDef(const qRdrValue* entry, const CAiVehicleDef* d, const char* type, const char* name,
                          const char* suffix);
CMech* CreateAiMech(const char* name, int32_t chassis, const CAiVehicleDef* d, CAiNet* provider);
bool CreateAiVehicle(const qRdrValue* entry, const char* type, const char* name, const CAiVehicleDef* d);
// The vehicle takes the controller (none: it makes its own); on failure the controller is
// deleted.
bool CreateBasicVehicle(const qRdrValue* entry, const CAiVehicleDef* d, const char* type, const char* name,
                        CController* controller, CVehicle** out);
CController* CreateAiMechController(CAiNet* provider, const CAiVehicleDef* d);
CController* CreateAiVehicleController(CAiNet* provider, const CAiVehicleDef* d);

// The "common_mode" list: engine sound, motion animation, then the controller's own keys.
void ReadParameters(CVehicle* vehicle, const qRdrValue* list, const char* name, int32_t homeNet);
// The dynamics list of a vehicle type into the controller's dynamics parameters. False (with
// a report) when the type has neither support nodes nor "platform", or neither collision
// nodes nor "collision": such a vehicle is not made.
bool ReadDynamicsParams(CVehicle* vehicle, const qRdrValue* list, const char* name, const char* type,
                        int32_t* probeCount);
// Reset, then each probe's world point at the vehicle's position plus its collision point.
void PlaceCollisionProbes(CVehicle* vehicle);
void InitGroundInfo(CVehicle* vehicle);

uint32_t TeamMaskFromCode(uint32_t code);
bool IsAllyMask(const CWorldEntity* entity, uint32_t mask);

// The order net of a home net id (its AI view's order-net view); null when none.
CAiNet* HomeOrderNet(int32_t homeNet);

// The instant-action wave table: wave w uses row min(w, 20); six (chassis, configuration)
// entries, chassis -1 empty.
struct WaveEntry {
  int8_t chassis, config;
};
const WaveEntry* InstantActionWaveRow(int32_t wave);
