// The ground-dynamics parameters a vehicle controller holds (read from the vehicle file), the
// per-frame motion state the dynamics step keeps beside them, and the weapon state of the
// controller's weapon set.
#pragma once

#include <cstdint>

#include "qMath.h"

struct gw_node;
struct QEffAnimation;
struct QWepBeam;
struct QWepType;

struct VehicleDynamicsParams {
  enum { kMaxSupports = 8, kProbes = 12 };
  float gravity = 0.0f;
  // What a vehicle type's dynamics list sets (the vehicle creation reads it).
  gw_node* rightMorphs = nullptr;
  gw_node* leftMorphs = nullptr;
  gw_node* chassis = nullptr;
  gw_node* rightTracks = nullptr;
  gw_node* leftTracks = nullptr;
  int32_t supportCount = 0;
  qVec3 support[kMaxSupports]{};
  uint8_t airborne[kMaxSupports] = {};
  qVec3 supportWorld[kMaxSupports]{};     // recomputed every step
  float supportSpeed[kMaxSupports] = {};  // vertical speed of each support
  qVec3 collision[kProbes]{};
  int32_t probeCount = 0;      // the "collision" list's length
  uint8_t collisionNodes = 0;  // the twelve collide nodes gave the points (all are stored)
  qVec3 probeWorld[kProbes]{};
  float acceleration = 10.0f, topSpeed = 30.0f;
  float friction[3] = {10000.0f, 10.0f, 0.0f};
  float stopping = 8.0f;
  float quicksandSlowdown = 0.9f, lavaSlowdown = 0.8f;
  float turnAcceleration = 0.6f, maxTurnRate = 2.0f;
  float turnDamping = 30.0f;
  float rateDamping[2] = {30.0f, 30.0f};  // lateral, forward coast
  float aDamping = 8.0f;
  float mass = 1.0f, inverseMass = 1.0f;
  float gunPitch[2] = {-0.2588f, 0.5f};  // the band of the gun-pitch limit, over any yaw
  int32_t mode = 1;                      // BASIC 0, TRACK 1, HOVER 2, AMPHIB 3, SUB 4, FLY 5
  float wave[7] = {};
  float modeAlt = 2.0f;
  float chassisSmooth = 0.0f;
  float chassisPitch[3] = {}, chassisRoll[3] = {};
  float collisionBounce = 0.5f, collisionSpin = 0.15f;
  QEffAnimation* destroyAnimation = nullptr;
};

// The collision points the probe pass may read: all twelve from nodes, else the list's.
inline int StoredProbeCount(const VehicleDynamicsParams& p) {
  if (p.collisionNodes) return VehicleDynamicsParams::kProbes;
  return p.probeCount < 0                                ? 0
         : p.probeCount > VehicleDynamicsParams::kProbes ? VehicleDynamicsParams::kProbes
                                                         : p.probeCount;
}

struct VehicleDynamics {
  enum { kProbeSlots = 15 };
  qVec3 angles{};  // pitch, yaw, roll
  qVec3 anglesCopy{};
  qVec3 angularRates{};  // pitch rate, yaw rate, roll rate
  qMat34 rotation{};     // the vehicle matrix (rotation rows and position)
  qVec3 up{};
  uint32_t stateWords[4] = {};  // the first is the AI's pursuit flag
  uint8_t contactFlags[2] = {};
  VehicleDynamicsParams params;

  int32_t airborne = 0, previousAirborne = 0;
  int32_t frozen = 0;  // a status effect holds the vehicle: the step does nothing
  qVec3 worldVelocity{};
  qVec3 localVelocity{};  // lateral x, vertical y, forward z (negative forward)
  qVec3 previousWorldVelocity{};
  float maxSpeed = 0.0f, maxYawRate = 0.0f;
  qVec3 probePrevious[kProbeSlots]{};
  qMat34 previousMatrix{};
  qVec3 previousForward{};
  int32_t probeClear = 1;
  int32_t entityContact = 0, ceilingContact = 0, wallContact = 0;
  int32_t class5Contact = 0;  // a probe touched a floor of material class 5
  int32_t stepped = 0;        // 0 until the first step after placing: no probe sweep yet
};

// One weapon slot of a vehicle that fires without a weapon set: the engine type, its firepoints
// (left and right for a dual weapon), its beam with the start and direction the beam reads, the
// rounds and the element's further values.
struct VehicleWeaponSlot {
  enum { kValues = 4 };
  QWepType* type = nullptr;
  uint8_t dual = 0;
  uint8_t hasRounds = 0;
  int32_t rounds = 0;
  float values[kValues] = {};
  int32_t valueCount = 0;
  gw_node* firepoints[2] = {};
  QWepBeam* beam = nullptr;  // owned
  qVec3 beamStart{}, beamDirection{0, 0, -1};
};

struct VehicleWeaponState {
  enum { kSlots = 10 };
  VehicleWeaponSlot slots[kSlots];
  int slotCount = 0;
  int currentSlot = 0;
  int beamFiring = 0;
  uint32_t chain[4] = {};
  qVec3 beamTargetDirection{};
  uint8_t enabled[2] = {};
};

// The world's nominal gravity (the world settings set it).
float NominalGravity();
void SetNominalGravity(float gravity);
