// What the rooms below the AI read of or set on a vehicle's AI pilot (entity/aiCalls.h).
#include <cfloat>

#include "ai/aiPilot.h"
#include "entity/aiCalls.h"
#include "world/aiOrderNets.h"

const char* AiPilotName(const CAiPilot* pilot) { return pilot->GetPilotName(); }

// The returned text belongs to the pilot's parameters and is valid only as long as their name
// string is unchanged.
const char* AiPilotDisplayName(CAiPilot* pilot) {
  CAiPilotParams* params = pilot->GetPilotParams();
  return params ? params->pilotName.c_str() : nullptr;
}

int AiPilotLancemateState(const CAiPilot* pilot) { return pilot->GetLancemateState(); }
void AiPilotSensorReset(CAiPilot* pilot) { pilot->OnSensorReset(); }
bool AiPilotAlive(CAiPilot* pilot) { return pilot->IsPilotAlive(); }
bool AiPilotSensorActive(CAiPilot* pilot) { return pilot->IsSensorActive(); }

void AiPilotSetSwitch(CAiPilot* pilot, AiPilotSwitch which, bool on) {
  const int32_t value = on ? 1 : 0;
  switch (which) {
    case AiPilotSwitch::ScanOnAim: pilot->block.scanOnAim = value; break;
    case AiPilotSwitch::ScanOnHit: pilot->block.scanOnHit = value; break;
    case AiPilotSwitch::ScanOnTime: pilot->block.scanOnTime = value; break;
    case AiPilotSwitch::Active:
      // Switching by hand in either direction also moves the re-enable time to FLT_MAX, so an
      // earlier time no longer stands.
      pilot->block.enabled = value;
      pilot->reEnableTime = FLT_MAX;
      break;
  }
}

void AiPilotSetAttackMode(CAiPilot* pilot, int32_t mode) { pilot->block.attackMode = mode; }

// Assigns the top layer's own net to the pilot again. The layer count is checked before the top is
// asked for, and a pilot without layers or without a net on top is left as it is.
void AiPilotRestartOrders(CAiPilot* pilot) {
  if (pilot->LayerCount() < 1) return;
  CAiPilotLayer* top = pilot->TopLayer();
  if (COrderNet* net = top ? top->Net() : nullptr) pilot->AssignOrderNet(net);
}

// Overwrites the switches without saving them, so a caller wanting the old values back must keep
// them. Unlike AiPilotSetSwitch, it leaves the re-enable time untouched.
void AiPilotDriveFieldBase(CAiPilot* pilot) {
  pilot->block.enabled = 0;
  pilot->block.timeoutRule = 0;
  pilot->block.foreverRule = 1;
  pilot->block.collisionAvoidance = 1;
  pilot->block.alwaysActive = 1;
  pilot->block.scanOnAim = 0;
  pilot->block.scanOnHit = 0;
  pilot->block.scanOnTime = 0;
}
