/*
 * Builds and runs the orders hung on path nodes. Each order's CreateInstance constructs a
 * short-lived instance in the layer's storage, and that instance's Update acts on the pilot,
 * vehicle or valve until it passes control on through SetAction. SetAction destroys the instance,
 * so nothing may touch its members afterwards. Passing conditions sit in the orders' CanPass and
 * ComputeSteering; the instances do not test them again. The jump plans all its times at
 * construction, then steps through them as mission time passes.
 */
#include "ai/aiNodeOrders.h"

#include <cmath>

#include "ai/aiRoute.h"
#include "ai/aiSteering.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "qClass.h"
#include "qSound.h"
#include "world/mission.h"

// ---- instances: handing over -------------------------------------------------------------------

void CNodeOrderInstance::Continue(CAiOrder* next) {
  CAiPilot* p = Pilot();
  // Without a pilot, or when the route names no successor, the order falls back on the next order
  // passed in.
  CAiOrder* routed = p ? RouteNext(p->routeHolder, order) : nullptr;
  HandOver(routed ? routed : next);
}

// The flag must be set before Leave, because the pilot is reached through this instance and Leave
// destroys it.
void CNodeOrderInstance::HandOver(CAiOrder* next) {
  if (CAiPilot* p = Pilot()) p->rerun = 1;
  Leave(next);
}

void CNodeOrderInstance::Leave(CAiOrder* next) {
  if (layer) layer->SetAction(next);  // destroys this instance
}

namespace {

// Keeps no order of its own: its position on the route is the pilot's routeNode, which it moves
// forward one order each time it hands over.
class CRouteFollowInstance : public CAiOrderInstance {
 public:
  using CAiOrderInstance::CAiOrderInstance;
  CAiOrder* CurrentOrder() override {
    CAiPilot* p = Pilot();
    return p ? p->routeNode : nullptr;
  }
  void Update(float) override {
    CAiPilot* p = Pilot();
    CAiOrder* next = p && p->routeNode ? RouteNext(p->routeHolder, p->routeNode) : nullptr;
    if (!next) {
      // With no next order the vehicle is stopped and this instance stays in place, so the route
      // is asked again on the next update.
      StopVehicle();
      return;
    }
    // The pilot's position has to advance before SetAction; otherwise the next follow instance
    // would look up the same successor again.
    p->routeNode = next;
    p->rerun = 1;
    layer->SetAction(next);  // destroys this instance
  }
};

}  // namespace

CAiOrderInstance* CRouteFollowOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CRouteFollowInstance>(storage, layer);
}

namespace {

class CSpeedInstance : public CNodeOrderInstance {
 public:
  using CNodeOrderInstance::CNodeOrderInstance;
  void Update(float) override {
    auto* o = static_cast<CSpeedOrder*>(order);
    // The factor stays on the pilot after this order ends; a later jump multiplies the mech's top
    // speed by it.
    if (CAiPilot* p = Pilot()) p->speedFactor = o->factor;
    HandOver(o->next);
  }
};

// Stands still from construction until the mission time passes the deadline.
class CWaitInstance : public CNodeOrderInstance {
 public:
  // `until` is an absolute mission time, not a duration. The controls are stopped once, here, even
  // if that time has already passed.
  CWaitInstance(CAiPilotLayer* layer, CAiOrder* order, float until)
      : CNodeOrderInstance(layer, order), start(MissionElapsedTime()), until(until) {
    if (CController* c = Controller()) c->StopAll();
  }
  void Update(float) override {
    // The test is strict, and the wait ends through Leave, so the pilot's rerun flag is left as it
    // was.
    if (MissionElapsedTime() > until) Leave(static_cast<CAiLinkedOrder*>(order)->next);
  }
  float start;
  float until;
};

class CContinueInstance : public CNodeOrderInstance {
 public:
  using CNodeOrderInstance::CNodeOrderInstance;
  void Update(float) override { Continue(static_cast<CAiLinkedOrder*>(order)->next); }
};

class CValveAssignInstance : public CNodeOrderInstance {
 public:
  using CNodeOrderInstance::CNodeOrderInstance;
  void Update(float) override {
    auto* o = static_cast<CValveAssignOrder*>(order);
    // Written before Continue, so the new value is in place when the successor is looked up. A
    // null valve is skipped and the chain still moves on.
    if (o->valve) o->valve->SetValue(o->value);
    Continue(o->next);
  }
};

class CPilotFlagInstance : public CNodeOrderInstance {
 public:
  using CNodeOrderInstance::CNodeOrderInstance;
  void Update(float) override {
    auto* o = static_cast<CPilotFlagOrder*>(order);
    if (CAiPilot* p = Pilot())
      for (const auto& s : o->setters)
        if (s.apply) s.apply(p);
    HandOver(o->next);
  }
};

class CSoundInstance : public CNodeOrderInstance {
 public:
  using CNodeOrderInstance::CNodeOrderInstance;
  void Update(float) override {
    auto* o = static_cast<CSoundOrder*>(order);
    CVehicle* v = Vehicle();
    // Playback is not waited for, and a missing sound or vehicle only means silence; the chain
    // goes on in the same update.
    if (o->sound && v) qSndPlay3D(o->sound, v->GetWorldPosition(), 1.0f, nullptr);
    HandOver(o->next);
  }
};

// Goes straight to the linked order, without asking the route as CContinueInstance does.
class CHandOverInstance : public CNodeOrderInstance {
 public:
  using CNodeOrderInstance::CNodeOrderInstance;
  void Update(float) override { HandOver(static_cast<CAiLinkedOrder*>(order)->next); }
};

float WholeNext(CAiLinkedOrder* o, CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) {
  // The qualified call bypasses virtual dispatch. A plain call would reach the override that
  // called this function and recurse without end. The weight is cut toward zero: 2.7 becomes 2.
  return std::trunc(o->CAiLinkedOrder::ComputeSteering(pilot, from, target));
}

CMech* MechOf(CAiPilot* pilot) {
  CVehicle* v = pilot ? pilot->GetVehicle() : nullptr;
  return v ? v->AsMech() : nullptr;
}

}  // namespace

// ---- templates ------------------------------------------------------------------------------------

CAiOrderInstance* CSpeedOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CSpeedInstance>(storage, layer, this);
}

CAiOrderInstance* CWaitIntervalOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  // The interval counts from the instance's creation: 5 started at mission time 12 gives a
  // deadline of 17. The order itself is unchanged, so each visit waits the full duration.
  return ConstructAction<CWaitInstance>(storage, layer, this, MissionElapsedTime() + duration);
}

CAiOrderInstance* CWaitTimeOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CWaitInstance>(storage, layer, this, time);
}

CAiOrderInstance* CValveOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CContinueInstance>(storage, layer, this);
}
// A missing valve counts as closed.
bool CValveOrder::CanPass(CAiPilot*, CQPathNode*) { return valve && valve->GetValue() == value; }
float CValveOrder::ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) {
  return CanPass(pilot, from) ? WholeNext(this, pilot, from, target) : 0.0f;
}

CAiOrderInstance* CPilotFlagOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CPilotFlagInstance>(storage, layer, this);
}

CAiOrderInstance* CSoundOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CSoundInstance>(storage, layer, this);
}

// hasGate remembers whether a text was given at all; an order built from null lets no vehicle
// pass.
CGateOrder::CGateOrder(const char* text) : gate(text ? text : ""), hasGate(text != nullptr) {}
CAiOrderInstance* CGateOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CHandOverInstance>(storage, layer, this);
}
bool CGateOrder::CanPass(CAiPilot* pilot, CQPathNode*) {
  CVehicle* v = pilot ? pilot->GetVehicle() : nullptr;
  gw_node* node = v ? v->GetNode() : nullptr;
  return hasGate && node && gate == node->description;
}
float CGateOrder::ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) {
  return CanPass(pilot, from) ? CAiLinkedOrder::ComputeSteering(pilot, from, target) : 0.0f;
}

CAiOrderInstance* CShuntOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CContinueInstance>(storage, layer, this);
}

CAiOrderInstance* CValveUnionOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CContinueInstance>(storage, layer, this);
}
bool CValveUnionOrder::CanPass(CAiPilot*, CQPathNode*) { return valves.AnyMatch(); }
float CValveUnionOrder::ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) {
  return CanPass(pilot, from) ? WholeNext(this, pilot, from, target) : 0.0f;
}

CAiOrderInstance* CValveAssignOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CValveAssignInstance>(storage, layer, this);
}

// ---- the jump ---------------------------------------------------------------------------------------

JumpPlanTimes JumpPlan(float horizontal, float rise, float height, float gravity, float topSpeed) {
  JumpPlanTimes j;
  // A landing point above the start lengthens the climb, one below lengthens the fall: height 10
  // with rise 5 gives 15 up and 10 down, with rise -5 it gives 10 up and 15 down.
  j.up = height + std::max(rise, 0.0f);
  j.down = height + std::max(-rise, 0.0f);
  // Without gravity (or against it) there is no fall to plan: the deadlines would be NaN.
  if (!(gravity > 0.0f)) return j;
  const float a = 8.0f;  // the jets' net upward acceleration at full thrust, whatever G is
  const float b = -gravity;
  const float m = a / b;
  // Solves burn plus coast for the height. Burning for t1 reaches speed 8*t1, which gravity
  // removes in t2 = 8*t1/gravity. With gravity 8 and up 32, m is -1, k is 0.125 and t1 and t2 are
  // both 2: 16 units under thrust, 16 coasting. The descent mirrors this, falling for t3 and
  // braking for t4.
  const float k = 2.0f / (m * (b - a));
  j.t1 = std::sqrt(k * j.up);
  j.t2 = -m * j.t1;
  j.t4 = std::sqrt(k * j.down);
  j.t3 = -m * j.t4;
  const float total = j.t1 + j.t2 + j.t3 + j.t4;
  // A zero total would divide by zero; the largest float instead forces the top-speed branch.
  const float v = total > 0.0f ? horizontal / total : 3.4028235e38f;
  if (topSpeed > v) {
    j.speed = v;
  } else {
    j.speed = topSpeed;
    // When the mech is too slow to cover the distance in the arc's time, the shortfall becomes
    // hover at the top. With distance 80 and total 8 the needed speed is 10; a top speed of 8
    // needs 10 time units, so t0 is 2.
    j.t0 = topSpeed > 0.0f ? horizontal / topSpeed - total : 0.0f;
  }
  j.ok = true;
  return j;
}

bool CNodeJumpOrder::CanPass(CAiPilot* pilot, CQPathNode*) {
  CMech* m = MechOf(pilot);
  return m && m->jumpJets > 0;
}
float CNodeJumpOrder::ComputeSteering(CAiPilot* pilot, CQPathNode* from, SteeringTarget* target) {
  return CanPass(pilot, from) ? CAiLinkedOrder::ComputeSteering(pilot, from, target) : 0.0f;
}
CAiOrderInstance* CNodeJumpOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CJumpInstance>(storage, layer, this);
}

CJumpInstance::CJumpInstance(CAiPilotLayer* layer, CNodeJumpOrder* o) : CNodeOrderInstance(layer, o) {
  CAiPilot* p = Pilot();
  CVehicle* v = Vehicle();
  CMech* m = v ? v->AsMech() : nullptr;
  const qVec3* landing = o->next ? o->next->OwnPosition() : nullptr;
  if (!p || !m || !landing) {
    // Handing over here would destroy the object while it is still being constructed, so the flag
    // leaves that to the first Update. A missing pilot, mech or landing position ends the jump
    // this way too.
    handOverNow = true;
    return;
  }
  const qVec3 from = *v->GetWorldPosition();
  const float dx = landing->x - from.x, dz = landing->z - from.z;
  const JumpPlanTimes j =
      JumpPlan(std::hypot(dx, dz), landing->y - from.y, o->height, WorldGravity(), m->topSpeed * p->speedFactor);
  if (!j.ok) {
    handOverNow = true;
    return;
  }
  const float now = MissionElapsedTime();
  // Absolute mission times, each built on the one before: burn, coast, hover, fall, brake. Five
  // phases of 2 starting at 100 end at 102, 104, 106, 108 and 110.
  deadline[0] = now + j.t1;
  deadline[1] = deadline[0] + j.t2;
  deadline[2] = deadline[1] + j.t0;
  deadline[3] = deadline[2] + j.t3;
  deadline[4] = deadline[3] + j.t4;
  speed = j.speed;
  // At the top the jets hold the thrust whose lift equals gravity: by the jets' own law, none.
  topThrust = CMech::JumpCommandFromLift(WorldGravity());
}

void CJumpInstance::Update(float) {
  auto* o = static_cast<CNodeJumpOrder*>(order);
  if (handOverNow) {
    HandOver(o->next);
    return;
  }
  CController* c = Controller();
  CVehicle* v = Vehicle();
  CMech* m = v ? v->AsMech() : nullptr;
  if (!c || !m) return;
  turn = 0;
  if (steering)
    if (const qVec3* landing = o->next ? o->next->OwnPosition() : nullptr) {
      qVec3 forward, dir;
      v->GetForwardXZ(&forward);
      FlatDirection(v->GetWorldPosition(), landing, &dir);
      const float dot = forward.x * dir.x + forward.z * dir.z;
      turn = TurnToward(&forward, &dir, dot, nullptr, turn, TurnDeadBand());
    }
  c->SetTurn(turn);
  // Forward is -z: the air-speed error is the forward speed less the planned speed.
  qVec3& motion = m->MotionVector();
  const float e = -motion.z - speed;
  float command = 0;
  if (std::fabs(e) >= 1.0f) {
    // Thrust starts at 0.2 at the edge of the band and is capped at 1. Flying 1.5 too fast gives
    // 0.7, applied backward; 3 too slow gives full forward.
    command = std::min((std::fabs(e) - 1.0f) * 1.0f + 0.2f, 1.0f);
    if (e > 0) command = -command;
  }
  c->SetJumpJetForward(command);
  const float now = MissionElapsedTime();
  const bool airborne = v->IsAirborne();
  // Finished phases fall through within one update, until a phase sets the lift jets and returns.
  for (;;) {
    switch (state) {
      case 0:
        motion = {0, 0, 0};
        state = 10;
        continue;
      case 10:
        // Only this phase ignores `airborne`, since the mech still stands on the ground when the
        // burn begins.
        if (now < deadline[0]) return c->SetJumpJet(1.0f);
        state = 1;
        continue;
      case 1:
        // Touching down early skips this and the remaining timed phases at once, whatever their
        // deadlines.
        if (now < deadline[1] && airborne) return c->SetJumpJet(0.0f);
        state = 2;
        continue;
      case 2:
        // motion refers to the mech's own vector, so this cancels leftover climb, and forward
        // speed with it, before the hover.
        motion = {0, 0, 0};
        state = 11;
        continue;
      case 11:
        if (now < deadline[2] && airborne) return c->SetJumpJet(topThrust);
        state = 3;
        continue;
      case 3:
        if (now < deadline[3] && airborne) return c->SetJumpJet(0.0f);
        state = 4;
        continue;
      case 4:
        if (now < deadline[4] && airborne) return c->SetJumpJet(1.0f);
        state = 5;
        steering = false;
        continue;
      case 5:
        // Starts a steady descent in case the mech is still above ground when the braking time
        // runs out.
        motion = {0, -2.0f, 0};
        state = 6;
        continue;
      default:
        c->SetJumpJet(0.0f);
        // The order ends on ground contact, not on time; until then each update keeps the lift
        // jets off. Leave destroys this instance, so the return must follow directly.
        if (!airborne) Leave(o->next);
        return;
    }
  }
}
