// Node orders: the actions an AI-net node carries (speed, waits, valves, pilot switches, jump,
// sound, gate, shunt), one order per action and outgoing link, chained between the travel
// orders of an order net. A pilot runs them one at a time: each does its work and hands over
// to the next order of its chain. Some also close the chain: their CanPass keeps route
// searches out and their ComputeSteering weighs the link 0 while the condition fails.
//
// - aiNodeOrders.*: the twelve node orders (CSpeedOrder ... CValveAssignOrder), each a
//   CAiLinkedOrder with a CNodeOrderInstance built in the layer's storage (*Continue* uses
//   RouteNext first). Valve, valve-union, gate and jump orders close their chains through CanPass
//   and a 0 weight. JumpPlan is a pure function; with gravity at or below 0 it plans nothing and
//   the jump hands over at once. The jump's air-speed error takes forward as -z and commands 0
//   inside its dead band. The jump order steers by the mech's motion vector (CMech::MotionVector).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ai/aiPilot.h"
#include "world/aiOrders.h"
#include "world/valves.h"

struct QSndSound;

// Every node order's instance: its layer and its template.
class CNodeOrderInstance : public CAiOrderInstance {
 public:
  CNodeOrderInstance(CAiPilotLayer* layer, CAiOrder* order) : CAiOrderInstance(layer), order(order) {}
  CAiOrder* CurrentOrder() override { return order; }
  // The route's next order, else the template's; the re-run flag set, then SetAction (which
  // destroys this instance).
  void Continue(CAiOrder* next);
  // The re-run flag set, then SetAction of the next order.
  void HandOver(CAiOrder* next);
  // SetAction of the next order without the re-run flag.
  void Leave(CAiOrder* next);

  CAiOrder* order;
};

class CSpeedOrder : public CAiLinkedOrder {
 public:
  explicit CSpeedOrder(float factor) : factor(factor) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  float factor;
};

class CWaitIntervalOrder : public CAiLinkedOrder {
 public:
  explicit CWaitIntervalOrder(float duration) : duration(duration) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  float duration;
};

class CWaitTimeOrder : public CAiLinkedOrder {
 public:
  explicit CWaitTimeOrder(float time) : time(time) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  float time;
};

// Continues at once; closed (weight 0, not passable) while the valve lacks the value.
class CValveOrder : public CAiLinkedOrder {
 public:
  CValveOrder(CValve* valve, int32_t value) : valve(valve), value(value) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  bool CanPass(CAiPilot* pilot, CQPathNode* from) override;
  float ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) override;
  CValve* valve;  // not owned
  int32_t value;
};

// Applies its pilot setters in order, then hands over.
class CPilotFlagOrder : public CAiLinkedOrder {
 public:
  explicit CPilotFlagOrder(int32_t capacity) { setters.reserve(capacity > 0 ? size_t(capacity) : 0); }
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  struct Setter {
    PilotCallback apply;
    int32_t offset;  // into the pilot; always 0
  };
  void AddSetter(PilotCallback apply) { setters.push_back({apply, 0}); }
  std::vector<Setter> setters;
};

class CCanLeaveOrder : public CPilotFlagOrder {
 public:
  explicit CCanLeaveOrder(bool enable) : CPilotFlagOrder(1) { AddSetter(enable ? PilotEnable : PilotDisable); }
};

// The jump's timing: burn, coast up, hover, fall and brake times and the horizontal speed.
struct JumpPlanTimes {
  float up = 0, down = 0;  // heights risen and fallen
  float t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0;
  float speed = 0;
  bool ok = false;  // false: no gravity to plan with, the jump hands over at once
};
// From the horizontal distance, the rise to the landing point, the jump's height above the
// higher end, the world gravity and the mech's reachable top speed.
JumpPlanTimes JumpPlan(float horizontal, float rise, float height, float gravity, float topSpeed);

class CNodeJumpOrder : public CAiLinkedOrder {
 public:
  explicit CNodeJumpOrder(float height) : height(height) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  // Only a mech with a working jump jet passes.
  bool CanPass(CAiPilot* pilot, CQPathNode* from) override;
  float ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) override;
  float height;
};

class CJumpInstance : public CNodeOrderInstance {
 public:
  CJumpInstance(CAiPilotLayer* layer, CNodeJumpOrder* order);
  bool CanEngage() override { return false; }
  bool CanScan() override { return false; }
  void Update(float dt) override;

  int32_t state = 0;
  float deadline[5] = {};
  float speed = 0;
  float topThrust = 0;
  float turn = 0;
  bool steering = true;
  bool handOverNow = false;  // no gravity: nothing to plan
};

class CSoundOrder : public CAiLinkedOrder {
 public:
  explicit CSoundOrder(QSndSound* sound) : sound(sound) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  QSndSound* sound;  // not owned
};

// Passable only by the vehicle whose scene node carries the gate's name.
class CGateOrder : public CAiLinkedOrder {
 public:
  explicit CGateOrder(const char* text);
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  bool CanPass(CAiPilot* pilot, CQPathNode* from) override;
  float ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) override;
  std::string gate;
  bool hasGate = false;
};

class CShuntOrder : public CAiLinkedOrder {
 public:
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
};

// Open while some valve of the union holds its value.
class CValveUnionOrder : public CAiLinkedOrder {
 public:
  explicit CValveUnionOrder(const CValveUnion& u) : mode(0), valves(u) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  // Open while any valve of the union has its value.
  bool CanPass(CAiPilot* pilot, CQPathNode* from) override;
  float ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) override;
  uint8_t mode;
  CValveUnion valves;  // a copy of the node's union
};

class CValveAssignOrder : public CAiLinkedOrder {
 public:
  CValveAssignOrder(CValve* valve, int32_t value) : valve(valve), value(value) {}
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override;
  CValve* valve;  // not owned
  int32_t value;
};
