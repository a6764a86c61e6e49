// Vehicles and their controllers.
#pragma once

#include "entities.h"

// Links vehicles to their controllers: AsVehicle answers with the object itself, and GetAiPilot
// gives null unless a controller overrides it.
class CAiPilot;

class CController {
 public:
  virtual ~CController() = default;
  virtual CAiPilot* GetAiPilot() { return nullptr; }
};

class CVehicle : public CWorldEntity {
 public:
  using CWorldEntity::CWorldEntity;
  CVehicle* AsVehicle() override { return this; }
  const CVehicle* AsVehicle() const override { return this; }
  virtual CController* GetController() = 0;
};
