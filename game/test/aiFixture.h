// The AI tests' world: the entity test world with the AI switched on, the mission clock at 0,
// a driving vehicle flown by a recording pilot, and the nets of the test swept at the end.
#pragma once

#include "ai/aiPilot.h"
#include "common/worldState.h"
#include "drivingVehicle.h"
#include "world/mission.h"
#include "worldFakes.h"

namespace korv3test {

class AiTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    AiEnable();
    Mission().elapsed = 0;
  }
  void TearDown() override {
    AiDisable();
    WorldTest::TearDown();
    PathNetDeleteMissionNets();
  }
  // A vehicle at (x, z) facing yaw, driven by the pilot.
  DrivingVehicle* drive(CAiPilot* pilot, float x, float z, float yaw = 0, const char* name = "ai") {
    DrivingVehicle* v = make<DrivingVehicle>(name, x, z, 2);
    v->Place(x, z, yaw);
    v->controller = pilot;
    if (pilot) pilot->SetOwner(v);
    return v;
  }
};

// An order whose instance counts its frames and, when told, hands over to a successor.
class CountingOrder : public CAiOrder {
 public:
  class Instance : public CAiOrderInstance {
   public:
    Instance(CAiPilotLayer* layer, CountingOrder* order) : CAiOrderInstance(layer), order(order) {}
    ~Instance() override { ++order->destroyed; }
    void Suspend() override { ++order->suspends; }
    void Resume() override { ++order->resumes; }
    CAiOrder* CurrentOrder() override { return order; }
    void Update(float) override {
      ++order->updates;
      if (order->next) {
        CAiPilot* pilot = Pilot();
        const bool rerun = order->rerun;
        layer->SetAction(order->next);  // this instance is gone from here on
        if (rerun) pilot->rerun = 1;
      } else if (order->finish) {
        layer->Finish();
      }
    }
    CountingOrder* order;
  };
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override {
    return ConstructAction<Instance>(storage, layer, this);
  }
  void Release() override {}
  CAiOrder* next = nullptr;
  bool rerun = false, finish = false;
  int updates = 0, suspends = 0, resumes = 0, destroyed = 0;
};

// A place order at a point; a gate can close it for every pilot.
class TestPlace : public CAiPlaceOrder {
 public:
  TestPlace(float x, float z) { position = {x, 0, z}; }
  bool CanPass(CAiPilot*, CQPathNode*) override { return open; }
  void Release() override {}
  bool open = true;
};

}  // namespace korv3test
