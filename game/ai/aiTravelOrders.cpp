/*
 * Runs the nodes of an order net: each order builds an instance whose Update drives the pilot, and
 * SetAction replaces that instance with the next node's. The backup and deploy instances are phase
 * machines, several phases falling through to the next in the same update once their step is done.
 * Both end in LeaveBy, which asks ChooseNextLink for a successor and sets a retry time when there
 * is none. The order constructors size the array of running sums that ChooseNextLink uses, and the
 * deploy hand-shake goes through valves and a switch reset at each mission load.
 */
#include "ai/aiTravelOrders.h"

#include <cmath>
#include <memory>

#include "ai/aiPilot.h"
#include "ai/aiRoute.h"
#include "ai/unitGroup.h"
#include "common/worldState.h"
#include "qRandom.h"
#include "world/valves.h"
#include "world/worldEvents.h"

namespace {

// Only negative entries at the end go; one in the middle stays, so each remaining link keeps its
// position. {4, -1, 7, -1, -1} becomes {4, -1, 7}, with 7 still link 2. A null array or a count of
// zero or less gives an empty list.
std::vector<int32_t> KeptLinks(const int32_t* links, int32_t count) {
  std::vector<int32_t> kept(links && count > 0 ? links : nullptr, links && count > 0 ? links + count : nullptr);
  while (!kept.empty() && kept.back() < 0) kept.pop_back();
  return kept;
}

// Needs the cursor at its lower end as well as a vehicle close by. Closeness is the sum of the
// along and lateral offsets, not the straight distance: offsets of 3 and 2 pass only when braking
// is at least 5.
bool Arrived(CAiPilot* p, float braking) {
  const SegmentTracker& t = p->tracker;
  return t.cursor <= t.minCursor && std::fabs(t.vehicleAlong) + std::fabs(t.vehicleLateral) <= braking;
}

// Hands over to the chosen link, the node's position becoming the pilot's start; false (the
// vehicle stopped) when none was chosen.
bool LeaveBy(CAiPathTravelInstance* self, float hx, float hz) {
  CAiPilot* p = self->Pilot();
  CController* c = self->Controller();
  CAiOrder* at = self->target;
  CAiOrder* next = ChooseNextLink(p, at, hx, hz);
  if (next) {
    // A node without a position of its own leaves the pilot's old start in place.
    if (const qVec3* pos = at->OwnPosition()) p->startPosition = *pos;
    self->layer->SetAction(next);  // destroys the instance
    return true;
  }
  self->turn = self->throttle = 0;
  c->SetThrottle(0);
  c->SetTurn(0);
  self->waitUntil = MissionElapsedTime() + 5.0f;
  return false;
}

// Backs up to the node: turn the rear along the travel, back along the segment, turn the
// front back along it, then choose.
class CBackupInstance : public CAiPathTravelInstance {
 public:
  using CAiPathTravelInstance::CAiPathTravelInstance;
  void Update(float) override {
    CAiPilot* p = Pilot();
    CController* c = Controller();
    CVehicle* v = Vehicle();
    if (!p || !c || !v || !target) return;
    const SegmentTracker& t = p->tracker;
    // The segment's direction of travel; the tracker stores it pointing back to the origin.
    const qVec3 travel{-t.dirX, 0, -t.dirZ};
    qVec3 forward;
    v->GetForwardXZ(&forward);
    float dot = 0;
    switch (phase) {
      case 0: {
        const qVec3 back{-forward.x, 0, -forward.z};
        turn = TurnRate(&back, &travel, &dot, nullptr, c->GetTurnCommand(), TurnDeadBand());
        c->SetTurn(turn);
        // For unit vectors a dot of 0.9 is about 26 degrees off, so the turn ends before the
        // alignment is exact and phase 1 goes on steering.
        if (dot < 0.9f) return;
        phase = 1;
        [[fallthrough]];
      }
      case 1:
        if (!Arrived(p, brakingDistance)) {
          SteerAlongSegment(p, brakingDistance * 0.5f, inverseBraking, 0.04f, 0.04f, &turn, &throttle);
          c->SetTurn(turn);
          // The throttle is worked out for driving forward; its sign is flipped because the
          // vehicle travels rear first.
          c->SetThrottle(-throttle);
          return;
        }
        c->SetThrottle(0);
        c->SetTurn(turn);
        phase = 2;
        return;
      case 2: {
        const qVec3 reverse{-travel.x, 0, -travel.z};
        turn = TurnRate(&forward, &reverse, &dot, nullptr, c->GetTurnCommand(), TurnDeadBand());
        c->SetTurn(turn);
        if (dot < 0.9f) return;
        // After a success the instance is already destroyed, so phase may be written only when
        // LeaveBy returned false.
        if (!LeaveBy(this, reverse.x, reverse.z)) phase = 3;
        return;
      }
      default:
        if (MissionElapsedTime() < waitUntil) return;
        if (!LeaveBy(this, -travel.x, -travel.z)) phase = 3;
        return;
    }
  }
  int32_t phase = 0;
};

// Stands where it is until the time passes (link 0) or the valve holds the value (link 1).
class CMcbWaitInstance : public CAiOrderInstance {
 public:
  CMcbWaitInstance(CAiPilotLayer* layer, CMcbWaitOrder* order) : CAiOrderInstance(layer), order(order) {
    if (CController* c = Controller()) c->StopAll();
  }
  CAiOrder* CurrentOrder() override { return order; }
  void Update(float) override {
    CAiOrder* next = nullptr;
    // Time is tested first, so once it has passed link 0 is taken even if the valve also holds the
    // value. A missing or terminal link changes nothing, and the test is repeated at the next
    // update.
    if (MissionElapsedTime() > order->time)
      next = NodeAsOrder(order->Link(0));
    else if (order->valve && order->valve->GetValue() == order->value)
      next = NodeAsOrder(order->Link(1));
    if (next && next != TerminalOrder()) layer->SetAction(next);
  }
  CMcbWaitOrder* order;
};

const TurnDeadBandRecord kFineTurn{0.9998477f, 0.0174524f, 1.2f, 0.1f};

// Travels to the node, creeps onto it, settles, faces away from the target, slides into place,
// holds the deployment hand-shake, then leaves.
class CDeployInstance : public CAiPathTravelInstance {
 public:
  CDeployInstance(CAiPilotLayer* layer, CDeployOrder* order) : CAiPathTravelInstance(layer, order), order(order) {}
  void Update(float dt) override {
    CAiPilot* p = Pilot();
    CController* c = Controller();
    CVehicle* v = Vehicle();
    if (!p || !c || !v) return;
    const float now = MissionElapsedTime();
    switch (phase) {
      case 0:
        if (!Arrived(p, brakingDistance)) {
          SteerAlongSegment(p, brakingDistance * 0.5f, inverseBraking, 0.04f, 0.04f, &turn, &throttle);
          c->SetTurn(turn);
          c->SetThrottle(throttle);
          return;
        }
        p->block.collisionAvoidance = 0;
        brakingDistance = 1.0f;
        phase = 1;
        [[fallthrough]];
      case 1: {
        const SegmentTracker& t = p->tracker;
        if (std::fabs(t.vehicleAlong) + std::fabs(t.vehicleLateral) > 1.0f) {
          SteerAlongSegment(p, 0.5f, inverseBraking, 0.04f, 0.04f, &turn, &throttle);
          c->SetTurn(turn);
          c->SetThrottle(throttle);
          return;
        }
        phase = 2;
        [[fallthrough]];
      }
      case 2:
        c->SetThrottle(0);
        c->SetTurn(0);
        if (std::fabs(v->GetSpeed()) > 0.1f) return;
        FindAim();
        phase = 3;
        firstFace = true;
        [[fallthrough]];
      case 3:
        if (hasAim) {
          turn = Face(v, firstFace ? kFineTurn : TurnDeadBand());
          firstFace = false;
          c->SetTurn(turn);
          c->SetThrottle(0);
          // A turn of exactly zero is the sign that the heading lies within the band.
          if (turn != 0.0f) return;
        }
        phase = 4;
        [[fallthrough]];
      case 4: {
        // Over the ground: the vehicle's height above the node is its dynamics' (its ride height
        // over its supports), which no slide could take away.
        const qVec3* node = order->OwnPosition();
        const qVec3 here = *v->GetWorldPosition();
        // The slide covers 0.5 per unit of dt: with dt 0.02 an update moves 0.01, so a distance of
        // 1 takes about 100 updates. When the rest fits into one step, place stays on the node
        // itself and the phase ends.
        const float step = 0.5f * dt;
        qVec3 d{node->x - here.x, 0.0f, node->z - here.z};
        const float dist = std::sqrt(d.x * d.x + d.z * d.z);
        qVec3 place{node->x, here.y, node->z};
        if (dist > step) place = {here.x + d.x / dist * step, here.y, here.z + d.z / dist * step};
        const qVec3* facing = order->target ? order->target->OwnPosition() : nullptr;
        // Yaw 0 looks along -z, hence the negated components. With a target the line runs from it
        // through the current place, so the yaw follows the slide and the front points away from
        // the target.
        float yaw = 0;
        if (facing)
          yaw = std::atan2(-(place.x - facing->x), -(place.z - facing->z));
        else {
          qVec3 f;
          v->GetForwardXZ(&f);
          yaw = std::atan2(-f.x, -f.z);
        }
        v->PlaceAt(&place, yaw);
        if (dist > step) return;
        phase = 5;
        [[fallthrough]];
      }
      case 5: {
        const DeploySwitch& s = DeploymentSwitch();
        const bool on = s.valve && s.valve->GetValue() == s.valid;
        const bool waiting = order->valve2 && order->valve2->GetValue() != order->value2;
        // With the switch off, or the second valve already at its value, the hand-shake is
        // skipped. Otherwise the first valve is brought to its value, written only when it
        // differs, and the vehicle holds its heading until the second valve answers.
        if (on && waiting) {
          if (order->valve1 && order->valve1->GetValue() != order->value1) order->valve1->SetValue(order->value1);
          if (hasAim) c->SetTurn(Face(v, kFineTurn));
          return;
        }
        p->block.collisionAvoidance = 1;
        phase = 6;
        [[fallthrough]];
      }
      default:
        // Phase 6 tries to leave at once. Phase 7 waits out the delay set by LeaveBy, unless the
        // pilot has a route holder, in which case it asks again without waiting.
        if (phase == 7 && now < waitUntil && !p->routeHolder) return;
        // aim points away from the target, so the heading passed on points towards it and links on
        // that side weigh more.
        if (!LeaveBy(this, -aim.x, -aim.z)) phase = 7;
        return;
    }
  }
  void FindAim() {
    const qVec3* from = order->target ? order->target->OwnPosition() : nullptr;
    const qVec3* to = order->OwnPosition();
    hasAim = from && to && FlatDirection(from, to, &aim) > 0.0f;
    if (!hasAim) {
      // Without a target the vehicle keeps its heading; it leaves the way it faces.
      if (CVehicle* v = Vehicle()) {
        v->GetForwardXZ(&aim);
        aim = {-aim.x, 0, -aim.z};
      }
    }
  }
  float Face(CVehicle* v, const TurnDeadBandRecord& band) {
    qVec3 f;
    v->GetForwardXZ(&f);
    float dot = 0;
    return TurnRate(&f, &aim, &dot, nullptr, turn, band);
  }
  CDeployOrder* order;
  int32_t phase = 0;
  qVec3 aim{0, 0, 0};
  bool hasAim = false;
  bool firstFace = true;
};

// Re-arms the deploy switch at every mission load.
class DeployListener : public WorldEventListener {
 public:
  bool OnMissionLoaded() override {
    DeploySwitch& s = DeploymentSwitch();
    s.valve = ValveFindOrCreate("mcbdeploy");
    s.valid = 1;
    // The valve starts at 0 while the valid value is 1, so the hand-shake stays off until
    // something sets the valve to 1.
    if (s.valve) s.valve->SetValue(0);
    gFieldBaseServiceRequested = 0;
    gFieldBaseServiceReady = 0;
    return true;
  }
};
DeployListener gDeployListener;

}  // namespace

DeploySwitch& DeploymentSwitch() {
  static DeploySwitch s;
  return s;
}

// ---- templates ---------------------------------------------------------------------------------

CTravelOrder::CTravelOrder(const qVec3& where, const int32_t* links, int32_t count) {
  position = where;
  SetLinkIndexes(KeptLinks(links, count));
  // The shared sums only grow, to the largest link count of the travel orders built so far, so a
  // choice that is not nested finds enough room without allocating.
  std::vector<float>& w = RouteChoiceScratch();
  if (w.size() < pendingLinks.size()) w.resize(pendingLinks.size());
}

CAiOrderInstance* CTravelOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CAiPathTravelInstance>(storage, layer, this);
}

CAiOrderInstance* CBackupOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CBackupInstance>(storage, layer, this);
}

CMcbWaitOrder::CMcbWaitOrder(const qVec3& where, const int32_t* links, int32_t count, const char* text, CValve* v,
                             uint8_t value, float time)
    : CTravelOrder(where, links, count), valve(v), value(value), time(time) {
  SetName(text);
}

CAiOrderInstance* CMcbWaitOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CMcbWaitInstance>(storage, layer, this);
}

CDeployOrder::CDeployOrder(const qVec3& where, const int32_t* links, int32_t count, const char* text, CValve* v1,
                           uint8_t value1, CValve* v2, uint8_t value2, int32_t targetSlot)
    : CTravelOrder(where, links, count),
      valve1(v1),
      value1(value1),
      valve2(v2),
      value2(value2),
      pendingTarget(targetSlot) {
  if (text) SetName(text);
}

void CDeployOrder::ResolveLinks(CAiNet* net) {
  CTravelOrder::ResolveLinks(net);
  // Without a net the index is kept for a later call; with one it is used up. A negative index, an
  // empty slot or the terminal order leaves no target.
  if (!net) return;
  CAiOrder* o = pendingTarget >= 0 ? NodeAsOrder(net->ChildAt(pendingTarget)) : nullptr;
  target = o && o != TerminalOrder() ? o : nullptr;
  pendingTarget = -1;
}

CAiOrderInstance* CDeployOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CDeployInstance>(storage, layer, this);
}

// ---- link choice -----------------------------------------------------------------------------------

std::vector<float>& RouteChoiceScratch() {
  static std::vector<float> weights;
  return weights;
}

CAiOrder* ChooseNextLink(CAiPilot* pilot, CAiOrder* at, float hx, float hz) {
  if (!at) return nullptr;
  // A routed order is returned as it is, without the steering test that the links go through.
  if (pilot)
    if (CAiOrder* routed = RouteNext(pilot->routeHolder, at)) return routed;
  const int32_t n = at->LinkCount();
  SteeringTarget target;
  const qVec3* here = at->OwnPosition();
  if (n == 1) {
    StartSteeringTarget(&target, here ? here : at->Position());
    CAiOrder* o = NodeAsOrder(at->Link(0));
    return o && o != TerminalOrder() && o->ComputeSteering(pilot, at, &target) > 0.0f ? o : nullptr;
  }
  if (n <= 0) return nullptr;
  // The shared running sums; a nested call (the shared array busy) gets its own.
  static bool busy = false;
  std::unique_ptr<float[]> own;
  float* sums;
  std::vector<float>& shared = RouteChoiceScratch();
  if (busy || shared.size() < size_t(n)) {
    own.reset(new float[size_t(n)]);
    sums = own.get();
  } else {
    sums = shared.data();
    busy = true;
  }
  float total = 0;
  int32_t selectable = 0, last = -1;
  for (int32_t i = 0; i < n; ++i) {
    CAiOrder* o = NodeAsOrder(at->Link(i));
    float w = 0;
    if (o && o != TerminalOrder()) {
      StartSteeringTarget(&target, here ? here : at->Position());
      const float s = o->ComputeSteering(pilot, at, &target);
      if (s > 0.0f) {
        // For unit vectors c is the cosine between the heading and the link's direction. Straight
        // ahead gives the full weight s, a right angle 0.505 s and straight back 0.01 s, so a link
        // behind is unlikely but still possible.
        const float c = hx * target.direction.x + hz * target.direction.z;
        w = s * (0.01f + 0.495f * (c + 1.0f));
      }
    }
    if (w > 0.0f) ++selectable, last = i;
    total += w;
    sums[i] = total;
  }
  CAiOrder* chosen = nullptr;
  if (selectable == 1) {
    chosen = NodeAsOrder(at->Link(last));
  } else if (selectable > 1) {
    const float r = float(qRand()) * total / 32767.0f;
    // Walks to the first link whose running sum exceeds r, passing links that added nothing.
    // Weights 0, 2, 0, 1 give sums 0, 2, 2, 3: r = 1 picks link 1 and r = 2.5 picks link 3. The
    // stop at last covers r equal to total, which no sum exceeds.
    int32_t i = 0;
    while (i < last && (sums[i] <= r || (i > 0 ? sums[i] == sums[i - 1] : sums[i] == 0.0f))) ++i;
    chosen = NodeAsOrder(at->Link(i));
  }
  // Only the call that took the shared array may release it; one with an array of its own leaves
  // busy to the outer call.
  if (!own) busy = false;
  return chosen;
}
