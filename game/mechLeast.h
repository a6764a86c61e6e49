// Least stand-in for the mech as the world code sees it: a vehicle with equipment counts by
// name ("bap", "c3", "c3slave", "ecm"). The mech code replaces it.
#pragma once

#include "vehicles.h"

class CMech : public CVehicle {
 public:
  using CVehicle::CVehicle;
  CMech* AsMech() override { return this; }
  const CMech* AsMech() const override { return this; }
  virtual int EquipmentCount(const char* /*name*/) const { return 0; }
  // Destroys one body part (1: the torso, which destroys the mech).
  virtual void DestroyPart(int /*part*/) { Destroy(); }
  // Shuts the mech down (true) or starts it up again.
  virtual void SetShutdown(bool /*on*/) {}
};
class CRemoteMech : public CMech {
 public:
  using CMech::CMech;
  CRemoteMech* AsRemoteMech() override { return this; }
  const CRemoteMech* AsRemoteMech() const override { return this; }
};
