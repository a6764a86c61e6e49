// Least stand-ins for the AI-driven mech and vehicle controllers until the AI pilots drive
// them: each holds its definition's parameters and the order-net provider it was given, and
// drives nothing (no pilot), so its vehicle stands.
#pragma once

#include "aiParams.h"
#include "vehicles.h"

class CAiNet;
class CMech;

class CAiMechController : public virtual CController {
 public:
  CAiMechController(CMech* mech, CAiNet* provider, const CAiPilotParams& params);
  CAiPilotParams* GetAiParams() override { return &params; }
  const CAiPilotParams* GetAiParams() const override { return &params; }
  bool AssignOrderNet(CAiNet* net) override {
    provider = net;
    return net != nullptr;
  }
  void SetOwner(CMech* mech);

  CAiPilotParams params;
  CAiNet* provider = nullptr;  // not owned
};

class CAiVehicleController : public CVehicleController {
 public:
  CAiVehicleController(CAiNet* provider, const CAiPilotParams& params);
  CAiPilotParams* GetAiParams() override { return &params; }
  const CAiPilotParams* GetAiParams() const override { return &params; }
  bool AssignOrderNet(CAiNet* net) override {
    provider = net;
    return net != nullptr;
  }

  CAiPilotParams params;
  CAiNet* provider = nullptr;  // not owned
};
