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

class CVehicleController;

// Least creation until the ground vehicles are built: a standing ground vehicle on a new node
// under the mission world, driven by the controller (owned) or, without one, by a plain
// vehicle controller of its own. Null without a world.
CGroundVehicle* CreateGroundVehicle(CVehicleController* controller, const char* type, const char* name);
// The world tick: every registered entity, the player's vehicle among them (qEntUpdateAll),
// over the engine's frame time.
int GameTimeTick(struct gw_node* node);
// Every vehicle path net deleted (none are built yet).
void VehiclePathNetDeleteAll();
