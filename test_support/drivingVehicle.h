// AI test fakes: a pilot that keeps the commands it is given, and a vehicle with a simple
// motion model (speed proportional to the throttle, constant braking, turning at a fixed
// rate) that a test drives frame by frame with its pilot's commands.
#pragma once

#include <cmath>

#include "ai/aiPilot.h"
#include "standingVehicle.h"

namespace korv3test {

// Parameters of a pilot that only runs its layers: no scans on a timer or on hits.
inline CAiPilotParams LayerOnlyParams() {
  CAiPilotParams p;
  p.block.scanOnTime = 0;
  p.block.scanOnHit = 0;
  return p;
}

class RecordingPilot : public CAiPilot {
 public:
  explicit RecordingPilot(const CAiPilotParams& params = LayerOnlyParams(), CAiNet* net = nullptr)
      : CAiPilot(net, params) {}
  void AfterThink(float) override { ++afterThinks; }
  void StopAll() override {
    throttle = turn = 0;
    ++stops;
  }
  void SetCommandFlag(int flag) override { trigger = flag; }
  float GetThrottle() override { return throttle; }
  void SetThrottle(float t) override { throttle = t; }
  float GetTurn() override { return turn; }
  void SetTurn(float t) override { turn = t; }
  bool WasHitRecently() override { return hitRecently; }
  float GetAmmoMassFactor(CVehicle*) override { return ammo; }

  float throttle = 0, turn = 0;
  int trigger = -1, stops = 0, afterThinks = 0;
  bool hitRecently = false;
  float ammo = 1;
};

class DrivingVehicle : public StandingVehicle<CVehicle> {
 public:
  static constexpr float kMaxSpeed = 10, kBraking = 10, kTurnRate = 2;
  DrivingVehicle(gw_node* node, uint32_t team) : StandingVehicle<CVehicle>(node, team) {}

  CController* GetController() override { return controller; }
  float GetSpeed() override { return speed; }
  float ThrottleToSpeed(float t) override { return t * kMaxSpeed; }
  float SpeedToThrottle(float s) override { return s / kMaxSpeed; }
  float StoppingDistance(float s) override { return s * s / (2 * kBraking); }
  float GetStoppingDistance() override { return StoppingDistance(speed); }
  float StoppingDistanceAtThrottle(float t) override { return StoppingDistance(ThrottleToSpeed(t)); }
  float ThrottleForStoppingDistance(float d) override {
    return d > 0 ? SpeedToThrottle(std::sqrt(2 * kBraking * d)) : 0.0f;
  }
  float GetHealthFraction() override { return health; }
  float GetHeatLevel() override { return heat; }

  // Yaw 0 faces -z; a positive yaw turns toward -x.
  void Place(float x, float z, float yaw) {
    this->yaw = yaw;
    qMat34* m = gwObject3DGetMatrix(GetNode());
    const float s = std::sin(yaw), c = std::cos(yaw);
    m->X = {c, 0, -s};
    m->Y = {0, 1, 0};
    m->Z = {s, 0, c};
    m->T = {x, 0, z};
    Update();
  }
  // One frame of the controller's commands.
  void Drive(float dt) {
    if (!controller) return;
    speed = ThrottleToSpeed(controller->GetThrottle());
    yaw += controller->GetTurn() * kTurnRate * dt;
    const qVec3 p = *GetWorldPosition();
    Place(p.x - std::sin(yaw) * speed * dt, p.z - std::cos(yaw) * speed * dt, yaw);
  }

  CController* controller = nullptr;
  float speed = 0, yaw = 0;
  float health = 1, heat = 0;
};

}  // namespace korv3test
