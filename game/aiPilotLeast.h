// Least stand-in for the AI pilot as the entity and vehicle code see it: its lancemate state
// (bit 1 automatic, else bit 0 decides), its name, its parameters, whether it counts as alive
// and senses, and the order set an entity makes on demand. The AI pilot code replaces it.
#pragma once

#include <string>

class CWorldEntity;

class CAiPilotParams {
 public:
  virtual ~CAiPilotParams() = default;
  std::string pilotName;
};

class CAiPilot {
 public:
  virtual ~CAiPilot() = default;
  virtual int GetLancemateState() const { return 0; }
  virtual const char* GetPilotName() const { return ""; }
  virtual CAiPilotParams* GetPilotParams() { return nullptr; }
  virtual void OnSensorReset() {}
  virtual bool IsPilotAlive() { return true; }
  virtual bool IsSensorActive() { return true; }
};

class COrderSet {
 public:
  explicit COrderSet(CWorldEntity* owner) : owner(owner) {}
  CWorldEntity* owner;
};
