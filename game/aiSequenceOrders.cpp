#include "aiSequenceOrders.h"

#include <algorithm>
#include <cfloat>

#include "QAiNetMechInOut.h"
#include "aiPilot.h"
#include "aiSteering.h"
#include "worldLeast.h"

namespace {

class CFinishOrder : public CAiOrder {
 public:
  class Instance : public CAiOrderInstance {
   public:
    using CAiOrderInstance::CAiOrderInstance;
    CAiOrder* CurrentOrder() override { return FinishOrder(); }
    void Update(float) override {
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
    CAiPilot* p = Pilot();
    layer->Finish();
    if (!p) return;
    if (p->block.foreverRule) {
      p->block.enabled = 0;
      p->reEnableTime = FLT_MAX;
    }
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
    const float limit = b.approachThrottle != 0.0f ? b.approachThrottle : p->speedFactor;
    qVec3 forward, dir, clamped;
    v->GetForwardXZ(&forward);
    float throttle = 0;
    bool finish = false;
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
        throttle = v->ThrottleForStoppingDistance(distance - (b.minimumRange + b.approachRange) * 0.5f);
        if (p->GetThrottle() > throttle) throttle = 0;
        throttle = std::min(throttle, limit);
      }
    }
    p->SetTurn(turn);
    p->SetThrottle(throttle);
    if (finish) layer->Finish();
  }
  COrderNet* net;
  qVec3 target{0, 0, 0};
  float turn = 0;
  bool hasTarget = false;
};

}  // namespace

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
