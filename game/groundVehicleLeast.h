// Least stand-in for the ground-vehicle family: what the mech's push asks of it. The ground
// vehicles fill it.
#pragma once

#include "vehicles.h"

class CGroundVehicle : public CVehicle {
 public:
  using CVehicle::CVehicle;
  CGroundVehicle* AsGroundVehicle() override { return this; }
  // A hit without a weapon of that strength; true when it destroyed the vehicle.
  virtual bool Crush(float /*strength*/) { return false; }
  // The one shared engine sound plays at this vehicle (the sensor pass picks the vehicle).
  virtual void PlayEngineSound() {}
};
