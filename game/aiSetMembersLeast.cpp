#include "aiSetMembersLeast.h"

#include "aiPilot.h"

namespace {

// Stores the vehicle's position as the pilot's start position, then hands over to the
// nearest-node order in the same frame.
class CLeastStartOrder : public CAiOrder {
 public:
  class Instance : public CAiOrderInstance {
   public:
    using CAiOrderInstance::CAiOrderInstance;
    bool CanEngage() override { return false; }
    bool CanScan() override { return false; }
    void Update(float) override {
      CAiPilot* pilot = Pilot();
      CVehicle* v = Vehicle();
      if (!pilot || !v) {
        StopVehicle();
        return;
      }
      pilot->startPosition = *v->GetWorldPosition();
      layer->SetAction(NearestNodeOrder());  // destroys this instance
      pilot->rerun = 1;
    }
  };
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override {
    return ConstructAction<Instance>(storage, layer);
  }
  void Release() override {}
};

}  // namespace

CAiOrder* PilotStartOrder() {
  static CLeastStartOrder order;
  return &order;
}
