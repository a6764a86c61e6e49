// Least stand-in for the ground-dynamics state and parameters a vehicle controller holds
// (the vehicle ground dynamics fill it), and the weapon state of its weapon set.
#pragma once

#include <cstdint>

#include "qMath.h"

struct VehicleDynamicsParams {
  float gravity = 0.0f;
  void* gunPitchLimit = nullptr;  // owned by the parameters
};

struct VehicleDynamics {
  qVec3 angles{};  // pitch, yaw, roll
  qVec3 anglesCopy{};
  qVec3 angularRates{};
  qMat34 rotation{};
  qVec3 up{};
  uint32_t stateWords[4] = {};  // the first is the AI's pursuit flag
  uint8_t contactFlags[2] = {};
  VehicleDynamicsParams params;
};

struct VehicleWeaponState {
  void* slots[10] = {};
  int currentSlot = 0;
  int beamFiring = 0;
  uint32_t chain[4] = {};
  qVec3 beamTargetDirection{};
  uint8_t enabled[2] = {};
};

// The world's nominal gravity (the world settings set it).
float NominalGravity();
void SetNominalGravity(float gravity);
