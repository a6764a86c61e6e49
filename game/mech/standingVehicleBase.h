// A vehicle that stands still: every motion query of the vehicle base answers 0 (or false), and
// nothing follows it with a camera. The player's box mech (a world without chassis models),
// test fakes and benchmarks build their vehicles on it.
#pragma once

#include "entity/vehicles.h"

template <class Base>
class StandingVehicle : public Base {
 public:
  using Base::Base;
  void BecomeViewTarget() override {}
  int GetCameraMode(int) override { return 0; }
  int GetDefaultCameraMode() override { return 0; }
  float GetSpeed() override { return 0; }
  float ThrottleToSpeed(float) override { return 0; }
  float SpeedToThrottle(float) override { return 0; }
  float StoppingDistance(float) override { return 0; }
  float GetStoppingDistance() override { return 0; }
  float StoppingDistanceAtThrottle(float) override { return 0; }
  float ThrottleForStoppingDistance(float) override { return 0; }
  float TurnRadius(float, float) override { return 0; }
  float GetTurnRadius() override { return 0; }
  float TurnRadiusAtThrottle(float, float) override { return 0; }
  float ThrottleForTurnRadius(float, float) override { return 0; }
  bool IsAirborne() override { return false; }
  bool IsAimedWithin(float) override { return false; }
};
