// Least stand-in for the AI pilot as the entity code sees it: its lancemate state (bit 1
// automatic, else bit 0 decides) and its name. The AI pilot code replaces it.
#pragma once

class CAiPilot {
 public:
  virtual ~CAiPilot() = default;
  virtual int GetLancemateState() const { return 0; }
  virtual const char* GetPilotName() const { return ""; }
};
class COrderSet {
 public:
  explicit COrderSet(class CWorldEntity* owner) : owner(owner) {}
  class CWorldEntity* owner;
};
