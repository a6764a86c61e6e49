/*
 * These orders run a pilot's sequences as a stack of layers: each order builds an instance into a
 * layer's storage, and the instance steers through the pilot until it calls Finish on its layer.
 * Finish destroys the instance, so whatever is needed afterwards is copied to a local first and
 * members are left alone. Update drives the layer on top, while Resume runs when a layer above has
 * ended. The instances share the pilot's parameter block, segment tracker and start position. The
 * repair order is the largest: a state machine that borrows the collision avoidance setting and
 * has to give it back on each way out.
 */
#include "ai/aiSequenceOrders.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "ai/aiPilot.h"
#include "ai/aiSteering.h"
#include "ai/unitGroup.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "qPathNet.h"
#include "world/aiNetMechInOut.h"
#include "world/aiWaynet.h"

namespace {

class CStartOrder : public CAiOrder {
 public:
  class Instance : public CAiOrderInstance {
   public:
    using CAiOrderInstance::CAiOrderInstance;
    bool CanEngage() override { return false; }
    bool CanScan() override { return false; }
    CAiOrder* CurrentOrder() override { return PilotStartOrder(); }
    void Update(float) override {
      StopVehicle();
      CAiPilot* pilot = Pilot();
      CVehicle* v = Vehicle();
      if (!pilot || !v) return;
      // Lancemates leave through the return below on each path, so they never record a start
      // position. With no player mech, order set or escort order, nothing is pushed and the next
      // update tries again.
      if (v->entityFlags & ENT_LANCEMATE) {
        if (IsPilotProfileCurrent() && GetPilotRecordKind() == 4) {
          pilot->PushNet(HoldNet());
        } else if (CWorldEntity* player = GetPlayerMech()) {
          COrderSet* set = player->GetOrderSet();
          CAiOrder* escort = set ? set->GetEscortOrder() : nullptr;
          if (escort) pilot->PushLayer(set, escort);
        }
        return;
      }
      COrderNet* net = layer->Net();
      const qVec3 at = *v->GetWorldPosition();
      CQPathNode* node = net ? net->FindNearestNode(&at) : nullptr;
      pilot->startPosition = at;
      layer->point = at;
      // A net without nodes gives a layer without an action, which takes the default one.
      pilot->PushAction(NodeAsOrder(node));
    }
  };
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override {
    return ConstructAction<Instance>(storage, layer);
  }
  // The order is a function-local static, so releasing it must not delete anything.
  void Release() override {}
};

class CFinishOrder : public CAiOrder {
 public:
  class Instance : public CAiOrderInstance {
   public:
    using CAiOrderInstance::CAiOrderInstance;
    CAiOrder* CurrentOrder() override { return FinishOrder(); }
    void Update(float) override {
      // Set before Finish, because the pilot is reached through this instance and Finish destroys
      // it.
      if (CAiPilot* p = Pilot()) p->rerun = 1;
      layer->Finish();  // this instance is gone from here on
    }
    void Resume() override { layer->Finish(); }
  };
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override {
    return ConstructAction<Instance>(storage, layer);
  }
  void Release() override {}
};

class CGroupReleaseInstance : public CAiOrderInstance {
 public:
  CGroupReleaseInstance(CAiPilotLayer* layer, COrderGroup* group) : CAiOrderInstance(layer), group(group) {}
  void Resume() override {
    // The pointer is copied out first because Finish destroys this instance and its group member.
    // The group is deleted only after the layer has been popped, so no layer is still running on
    // it at that moment.
    COrderGroup* g = group;
    layer->Finish();  // pops this layer: the instance is gone
    delete g;
  }
  COrderGroup* group;
};

class CLeaveNetDisableInstance : public CAiOrderInstance {
 public:
  using CAiOrderInstance::CAiOrderInstance;
  void Resume() override {
    // The pilot is fetched before Finish, since Pilot() cannot be called on a destroyed instance.
    // The rules then act on the pilot itself, which outlives the layer.
    CAiPilot* p = Pilot();
    layer->Finish();
    if (!p) return;
    if (p->block.foreverRule) {
      p->block.enabled = 0;
      p->reEnableTime = FLT_MAX;
    }
    // Tested after the forever rule so that it overwrites the time when both are set. With 100
    // seconds elapsed and a timeout of 20, the pilot becomes due again at 120 instead of FLT_MAX,
    // a time that is never reached.
    if (p->block.timeoutRule) {
      p->block.enabled = 0;
      p->reEnableTime = MissionElapsedTime() + p->block.leaveNetTimeout;
    }
  }
};

class CReturnToNetInstance : public CAiOrderInstance {
 public:
  CReturnToNetInstance(CAiPilotLayer* layer, COrderNet* net) : CAiOrderInstance(layer), net(net) {}
  // The target: the own position of the net's node nearest to the vehicle. Without one the
  // vehicle stops and the layer finishes (false: the instance is gone).
  bool LookUp() {
    // On false the caller has to return at once without touching a member. On true, target holds a
    // copy of the node's position, so later frames do not search the net again.
    CVehicle* v = Vehicle();
    CQPathNode* node = v && net ? net->FindNearestNode(v->GetWorldPosition()) : nullptr;
    const qVec3* own = node ? node->OwnPosition() : nullptr;
    if (!own) {
      StopVehicle();
      layer->Finish();
      return false;
    }
    target = *own;
    hasTarget = true;
    return true;
  }
  void Resume() override { LookUp(); }
  void Update(float) override {
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    const qVec3* own = v ? v->GetWorldPosition() : nullptr;
    if (!p || !own) {
      layer->Finish();
      return;
    }
    // Run without an attack over it: the target was never looked up.
    if (!hasTarget && !LookUp()) return;
    const AiParamBlock& b = p->block;
    // An approach throttle of 0 means unset, and the pilot's own speed factor is the limit
    // instead.
    const float limit = b.approachThrottle != 0.0f ? b.approachThrottle : p->speedFactor;
    qVec3 forward, dir, clamped;
    v->GetForwardXZ(&forward);
    float throttle = 0;
    bool finish = false;
    // When the in/out nets clamp the way to the target, the vehicle is turned toward the clamped
    // point for this one frame and the layer ends. Throttle is given only when the heading is
    // within about 26 degrees (cosine 0.9).
    if (InOutNetsClamp(v, &target, &clamped)) {
      FlatDirection(own, &clamped, &dir);
      const float dot = forward.x * dir.x + forward.z * dir.z;
      turn = TurnToward(&forward, &dir, dot, nullptr, turn, TurnDeadBand());
      throttle = dot >= 0.9f ? limit : 0.0f;
      finish = true;
    } else {
      const float distance = FlatDirection(own, &target, &dir);
      float dot = 0;
      turn = TurnRate(&forward, &dir, &dot, nullptr, turn, TurnDeadBand());
      if (distance < b.approachRange) {
        finish = true;
      } else {
        // Aims to stop midway between the two ranges: with a minimum range of 10, an approach
        // range of 30 and 100 units to go, the throttle is the one that can still stop in 80.
        throttle = v->ThrottleForStoppingDistance(distance - (b.minimumRange + b.approachRange) * 0.5f);
        // Already faster than the stopping distance allows: cut the throttle to zero rather than
        // ease it down.
        if (p->GetThrottle() > throttle) throttle = 0;
        throttle = std::min(throttle, limit);
      }
    }
    p->SetTurn(turn);
    p->SetThrottle(throttle);
    // Finishing waits until the turn and throttle have been handed over, because turn is a member
    // and is gone after Finish.
    if (finish) layer->Finish();
  }
  COrderNet* net;
  qVec3 target{0, 0, 0};
  float turn = 0;
  bool hasTarget = false;
};

}  // namespace

CAiOrder* PilotStartOrder() {
  static CStartOrder order;
  return &order;
}

CAiOrder* FinishOrder() {
  static CFinishOrder order;
  return &order;
}

CAiOrderInstance* CGroupReleaseOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CGroupReleaseInstance>(storage, layer, group);
}

CAiOrderInstance* CLeaveNetDisableOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CLeaveNetDisableInstance>(storage, layer);
}

CAiOrderInstance* CReturnToNetOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  return ConstructAction<CReturnToNetInstance>(storage, layer, net);
}

// ---- repair at the field base --------------------------------------------------------------------

namespace {

// The field base's selected waypoint position, when the base's waynet has one.
qVec3* RepairPoint() {
  CWaynet* w = FieldBaseWaynet();
  CNavMarker* m = w ? w->SelectedMarker() : nullptr;
  return m ? m->OwnPosition() : nullptr;
}

class CRepairInstance : public CAiOrderInstance {
 public:
  // Without a base point or a vehicle the state stays 0, which makes the first update finish the
  // layer. The staging point is fixed here from where the mech stands now, while base remains a
  // pointer that is read afresh and is not owned.
  CRepairInstance(CAiPilotLayer* layer, qVec3* base) : CAiOrderInstance(layer), base(base) {
    CVehicle* v = Vehicle();
    if (!base || !v) return;
    staging = RepairStagingPoint(*v->GetWorldPosition(), *base);
    state = 1;
  }
  // Covers a layer that is dropped midway. Avoidance is borrowed from state 4 on and the shutdown
  // belongs to state 7, so only those are undone. After End the state is 0 and nothing is restored
  // twice.
  ~CRepairInstance() override {
    CAiPilot* p = Pilot();
    if (!p || state < 4) return;
    p->block.collisionAvoidance = savedAvoidance;
    if (state == 7) {
      if (CMech* m = Mech()) m->SetShutdown(false);
      p->activeWhileShutDown = 0;
    }
  }
  bool CanEngage() override { return false; }
  bool CanScan() override { return false; }
  CAiOrder* CurrentOrder() override { return RepairOrder(); }

  void Update(float dt) override {
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    if (!p || !v || !base || state == 0) {
      state = 0;
      layer->Finish();
      return;
    }
    const float now = MissionElapsedTime();
    // States 1 and 2 get the mech out of a clamped area, 3 drives to the staging point, 4 and 5
    // drive onto the base point, 6 waits for the service and 7 is being serviced.
    switch (state) {
      case 1:
      case 2: {
        qVec3 clamped;
        if (InOutNetsClamp(v, &staging, &clamped)) {
          qVec3 forward, dir;
          v->GetForwardXZ(&forward);
          FlatDirection(v->GetWorldPosition(), &clamped, &dir);
          float dot = 0;
          const float turn = TurnRate(&forward, &dir, &dot, nullptr, p->GetTurnCommand(), TurnDeadBand());
          p->SetTurn(turn);
          // Drives only when facing within 45 degrees of the clamped point; otherwise it turns on
          // the spot.
          p->SetThrottle(dot > 0.70710678f ? p->speedFactor : 0.0f);
          state = 2;
          return;
        }
        StartSegment(staging);
        state = 3;
        return;
      }
      case 3:
      case 4:
      case 5:
        if (!Steer(dt)) return;
        if (state == 3) {
          // Avoidance is switched off for the last stretch. The old value is saved before it is
          // overwritten, and state 4 is what tells End and the destructor that there is something
          // to restore.
          savedAvoidance = p->block.collisionAvoidance == 1 ? 1 : 0;
          p->block.collisionAvoidance = 0;
          StartSegment(*base);
          state = 4;
        } else if (state == 4) {
          // The first arrival on the base segment only tightens the arrival radius. A braking
          // distance of 20 becomes 5 and its inverse goes from 0.05 to 0.2, so the same segment is
          // driven on until the mech is within 5.
          braking *= 0.25f;
          inverseBraking *= 4.0f;
          state = 5;
        } else {
          StopVehicle();
          state = 6;
        }
        return;
      case 6:
        if (!gFieldBaseServiceRequested) {
          End();
          return;
        }
        if (!gFieldBaseServiceReady) return;
        p->SetThrottle(0);
        if (CMech* m = Mech()) m->SetShutdown(true);
        p->activeWhileShutDown = 1;
        // The 30 seconds start with the service, not with the wait in state 6, which has no time
        // limit of its own.
        deadline = now + 30.0f;
        state = 7;
        return;
      case 7: {
        const qVec3* V = v->GetWorldPosition();
        const float dx = V->x - base->x, dz = V->z - base->z;
        // 144 is 12 squared, compared with the squared ground distance to avoid a square root;
        // height is ignored.
        const bool done = now > deadline || dx * dx + dz * dz > 144.0f;
        if (gFieldBaseServiceRequested && gFieldBaseServiceReady && v->IsShutDown() && !done) return;
        End();
        return;
      }
      default: return;
    }
  }

  int32_t state = 0;
  qVec3 staging{0, 0, 0};
  qVec3* base = nullptr;
  float braking = 1.0f, inverseBraking = 1.0f;
  uint8_t savedAvoidance = 1;
  float deadline = 0;

 private:
  CMech* Mech() {
    CVehicle* v = Vehicle();
    return v ? v->AsMech() : nullptr;
  }
  // The tracker is given the pilot's startPosition rather than a local copy of the vehicle's
  // position. Braking is the stopping distance at the pilot's speed, and its inverse falls back to
  // 1 when that distance is 0, so nothing divides by zero.
  void StartSegment(const qVec3& X) {
    CAiPilot* p = Pilot();
    CVehicle* v = Vehicle();
    p->startPosition = *v->GetWorldPosition();
    const float s = v->ThrottleToSpeed(p->speedFactor);
    p->tracker.SetSegment(&p->startPosition, &X, s, p);
    braking = v->StoppingDistance(s);
    inverseBraking = braking > 0 ? 1.0f / braking : 1.0f;
  }
  // One frame along the segment; true on arrival.
  bool Steer(float) {
    CAiPilot* p = Pilot();
    const SegmentTracker& t = p->tracker;
    // Arrival needs both the cursor run down to its minimum and the vehicle within the braking
    // distance of it, adding the along and sideways errors: 3 along and 4 sideways count as 7.
    if (t.cursor <= t.minCursor && std::fabs(t.vehicleAlong) + std::fabs(t.vehicleLateral) <= braking) return true;
    float turn = 0, throttle = 0;
    SteerAlongSegment(p, braking * 0.5f, inverseBraking, 0.04f, 0.04f, &turn, &throttle);
    p->SetTurn(turn);
    p->SetThrottle(throttle);
    return false;
  }
  // The mech starts again, avoidance comes back, the layer ends.
  void End() {
    CAiPilot* p = Pilot();
    // The state is tested before it is cleared, because it tells which changes have to be undone.
    if (CMech* m = Mech(); m && state >= 6) m->SetShutdown(false);
    p->activeWhileShutDown = 0;
    if (state >= 4) p->block.collisionAvoidance = savedAvoidance;
    state = 0;
    layer->Finish();  // the instance is gone from here on
  }
};

}  // namespace

qVec3 RepairStagingPoint(const qVec3& V, const qVec3& W) {
  const float third = 2.0943951f;  // 120 degrees
  // The angle is snapped to the nearest multiple of 120 degrees. A mech 100 units toward negative
  // x of the base gives 90 degrees, 0.75 of a step, which rounds to 120: the point lies about 34.6
  // toward negative x and 20 toward positive z.
  const float a = std::round(std::atan2(-(V.x - W.x), -(V.z - W.z)) / third) * third;
  return {W.x - std::sin(a) * 40.0f, W.y, W.z - std::cos(a) * 40.0f};
}

bool CRepairOrder::Accepts(CAiPilotLayer* layer) {
  CAiPilot* p = layer ? layer->pilot : nullptr;
  CVehicle* v = p ? p->GetVehicle() : nullptr;
  return v && v->AsMech() && RepairPoint();
}

CAiOrderInstance* CRepairOrder::CreateInstance(void* storage, CAiPilotLayer* layer) {
  // A null base is passed on purpose when the layer is not accepted: the instance then starts in
  // state 0 and ends itself.
  return ConstructAction<CRepairInstance>(storage, layer, Accepts(layer) ? RepairPoint() : nullptr);
}

CAiOrder* RepairOrder() {
  static CRepairOrder order;
  return &order;
}
