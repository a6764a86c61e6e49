// Ground dynamics of the vehicles that are not mechs. Once a frame the ground vehicle's
// update runs the step on its controller: throttle and turn become yaw rate and local
// velocity, the vehicle moves, its collision probes are swept against the world and it is
// settled on the terrain. BASIC snaps the vehicle to the highest support below it and keeps
// it level; TRACK rides four supports, fits pitch and roll to the ground from their vertical
// motion, falls and noses down off a ledge and scrolls the track textures. Also here: the
// world tick that sets the frame time, placing a vehicle on the ground and its status lines.
//
// - vehicleDynamics.*: DynamicsStep (BASIC: highest support + ride height, level; TRACK: four
//   supports fitted from their vertical motion, airborne nose-down within ±0.5236, track
//   scrolling), UpdateTurnRate, the collision pass (SweepProbes, ProbeSegments sorting hits into
//   entity, ceiling and wall lists; floors of material class 5 set a flag; slide with bounce and
//   spin; the boundary clamp's persistent contact), VehiclePlaceAt, VehicleStatusLine (shown on the
//   HUD's debug panel, hud/hudOverlays.*), FindSupportHeight, GameTimeTick (frame time; the
//   player's vehicle first, updated by the tick itself since the sensor pass leaves it out of the
//   registry's walk; AI counter reset; every registered entity the last sensor pass flagged) and
//   the frame time the vehicles step with (VehicleInverseFrameTime). Collinear supports leave the attitude
//   unchanged; a block without four supports steps as BASIC; the probe pass reads only the stored
//   collision points (all twelve when the collide nodes gave them, StoredProbeCount); a two-sided
//   wall's normal is turned to face the probe; the first step after placing sweeps no probe from
//   stale points.
#pragma once

#include <string>

#include "entity/vehicles.h"
#include "qClass.h"

class CGroundVehicle;

// The inverse of the frame time the vehicles step with (10000 for a frame time of 0).
float VehicleInverseFrameTime();
// Tests and tools set the frame time directly.
void SetVehicleFrameTime(float dt);

// The world tick (the tick node's action callback): frame time, the player's vehicle, the
// followed debug vehicle, the AI counter reset, every registered entity.
int GameTimeTick(gw_node* node);

// One step of the vehicle's dynamics (nothing without a controller or while frozen).
void DynamicsStep(CGroundVehicle* vehicle);
// The controller's yaw-rate step from its turn command.
void UpdateTurnRate(CVehicleController* controller);

// The collision pass: probes swept, contacts answered. Used by the step and the AI look-ahead.
void SweepProbes(CGroundVehicle* vehicle);
// The segments (pairs of points) queried at once with the vehicle's own node left out; hits
// sorted into the controller's entity, ceiling and wall lists. True when none of the three
// got a hit.
struct ProbeHit {
  gw_di_hit hit;
  qVec3 start, end;
  ProbeHit* next;
};
struct ProbeHits {
  ProbeHit* entity = nullptr;
  ProbeHit* ceiling = nullptr;
  ProbeHit* wall = nullptr;
  ~ProbeHits();
};
bool ProbeSegments(CGroundVehicle* vehicle, const qVec3* points, int count, ProbeHits* hits);

// Drops the vehicle onto the ground at the point with the yaw and stops it.
void VehiclePlaceAt(CGroundVehicle* vehicle, const qVec3* position, float yaw);
// The status line (0..3) as the developer overlay shows it.
std::string VehicleStatusLine(CGroundVehicle* vehicle, int line);

// The highest hit not more than step above the reference height (water, soil 1, left out
// unless waterCounts), else the lowest hit; 0 without hits. The chosen index, whether water
// was met within the step, and the water height (-200 without).
float FindSupportHeight(const gw_di_result* hits, float reference, float step, int* index, int waterCounts, int* water,
                        float* waterHeight);

// The AI update counter: counted by the patrol AI, reset by the world tick.
int& VehicleAiUpdateCount();
