// How a pilot starts a net (a lancemate holds in training or escorts the player's mech, any
// other pilot pushes its nearest node's order), the escort member closing on its owner, the
// repair order's staging point and who it accepts, and the route-following order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/aiPilotCount.h"
#include "ai/aiRoute.h"
#include "ai/aiSequenceOrders.h"
#include "aiFixture.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/standingVehicleBase.h"
#include "qClass.h"
#include "world/aiOrderNets.h"
#include "world/aiWaynet.h"
#include "world/mission.h"
#include "world/vehicleDynamics.h"
#include "worldTick.h"

namespace {

using korv3test::AiTest;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;
using korv3test::TestPlace;

// A place whose instance names it.
class NamedPlace : public TestPlace {
 public:
  using TestPlace::TestPlace;
  class Instance : public CAiOrderInstance {
   public:
    Instance(CAiPilotLayer* layer, CAiOrder* order) : CAiOrderInstance(layer), order(order) {}
    CAiOrder* CurrentOrder() override { return order; }
    CAiOrder* order;
  };
  CAiOrderInstance* CreateInstance(void* storage, CAiPilotLayer* layer) override {
    return ConstructAction<Instance>(storage, layer, this);
  }
};

class PilotStartTest : public AiTest {
 protected:
  void TearDown() override {
    net_.reset();
    SetPlayerMech(nullptr);
    SetPilotRecord(false, -1);
    MobileBaseWaynetDelete();
    AiTest::TearDown();
  }
  // An order net of two places, at (0, 0, -50) and (0, 0, -200).
  COrderNet* TwoPlaces() {
    net_.reset();  // the old net before its places
    near_ = std::make_unique<NamedPlace>(0, -50);
    far_ = std::make_unique<NamedPlace>(0, -200);
    CAiOrder* orders[] = {near_.get(), far_.get()};
    net_ = std::make_unique<COrderNet>(7, orders, 2);
    return net_.get();
  }
  std::unique_ptr<NamedPlace> near_, far_;
  std::unique_ptr<COrderNet> net_;
};

TEST_F(PilotStartTest, ALancemateHoldsInTrainingEscortsThePlayerOtherwiseAndOthersGoToTheirNearestNode) {
  struct Case {
    const char* name;
    bool lancemate;
    int recordKind;  // -1: no profile
    bool playerMech;
    int layers;
    const char* top;  // "hold", "player", "net"
  } cases[] = {
      {"lancemate in training", true, 4, true, 2, "hold"},
      {"lancemate in a campaign", true, 1, true, 2, "player"},
      {"lancemate without a player mech", true, 1, false, 1, "net"},
      {"enemy pilot", false, 4, true, 2, "net"},
  };
  for (const Case& c : cases) {
    COrderNet* net = TwoPlaces();
    auto* player = make<DrivingVehicle>("player", 300, 0, 2);
    SetPlayerMech(c.playerMech ? player : nullptr);
    SetPilotRecord(c.recordKind >= 0, c.recordKind);
    RecordingPilot pilot(korv3test::LayerOnlyParams(), net);
    DrivingVehicle* v = drive(&pilot, 10, 0);
    v->entityFlags = c.lancemate ? ENT_LANCEMATE : 0;
    pilot.Think(1 / 30.0f);
    EXPECT_GT(pilot.stops, 0) << c.name;
    EXPECT_EQ(pilot.LayerCount(), c.layers) << c.name;
    CAiPilotLayer* top = pilot.TopLayer();
    const std::string t = c.top;
    if (t == "hold") {
      EXPECT_EQ(top->Net(), HoldNet()) << c.name;
    }
    if (t == "player") {
      EXPECT_EQ(top->Net(), player->GetOrderSet()) << c.name;
      ASSERT_NE(top->action, nullptr) << c.name;
      EXPECT_EQ(top->action->CurrentOrder(), nullptr) << c.name;  // the escort answers none
    }
    if (t == "net") {
      EXPECT_EQ(top->Net(), net) << c.name;
    }
    if (!c.lancemate) {
      // The vehicle's position became the start position; the nearest node's order runs.
      EXPECT_FLOAT_EQ(pilot.startPosition.x, 10) << c.name;
      ASSERT_NE(top->action, nullptr) << c.name;
      EXPECT_EQ(top->action->CurrentOrder(), near_.get()) << c.name;
    }
    v->controller = nullptr;
    pilot.SetOwner(nullptr);
    SetPlayerMech(nullptr);
  }
}

TEST_F(PilotStartTest, AnEscortClosesOnItsOwnerAndStopsInsideTheApproachRange) {
  auto* owner = make<DrivingVehicle>("owner", 0, -200, 2);
  COrderSet* set = owner->GetOrderSet();
  ASSERT_NE(set, nullptr);
  RecordingPilot pilot;
  pilot.block.minimumRange = 20;
  pilot.block.approachRange = 40;
  DrivingVehicle* v = drive(&pilot, 0, 0);
  pilot.PushLayer(set, set->GetEscortOrder());
  float t = 0;
  for (int i = 0; i < 30 * 60; ++i) {
    t += 1 / 30.0f;
    Mission().elapsed = t;
    pilot.Think(1 / 30.0f);
    v->Drive(1 / 30.0f);
  }
  const qVec3 a = *v->GetWorldPosition(), b = *owner->GetWorldPosition();
  const float d = std::hypot(a.x - b.x, a.z - b.z);
  EXPECT_LT(d, 60.0f);  // it came from 200 units away
  EXPECT_GT(d, 10.0f);  // and keeps short of the owner
  EXPECT_NEAR(pilot.throttle, 0, 0.2f);
  v->controller = nullptr;
}

TEST_F(PilotStartTest, TheRepairStagingPointIsFortyUnitsOutAtAThirdOfATurn) {
  const qVec3 W{100, 5, 100};
  struct Case {
    float x, z;     // the mech's offset from the waypoint
    float degrees;  // the staging point's heading from the waypoint
  } cases[] = {{0, -100, 0}, {-100, -20, 120}, {100, -20, 240}, {3, 100, 240}, {-3, 100, 120}};
  for (const Case& c : cases) {
    const qVec3 s = RepairStagingPoint({W.x + c.x, 0, W.z + c.z}, W);
    const float a = c.degrees * 3.14159265f / 180;
    EXPECT_NEAR(std::hypot(s.x - W.x, s.z - W.z), 40, 1e-3) << c.degrees;
    EXPECT_NEAR(s.x, W.x - std::sin(a) * 40, 1e-3) << c.x << "," << c.z;
    EXPECT_NEAR(s.z, W.z - std::cos(a) * 40, 1e-3) << c.x << "," << c.z;
    EXPECT_EQ(s.y, W.y);
  }
}

TEST_F(PilotStartTest, OnlyAMechIsTakenForRepairsAndOnlyToASelectedFieldBasePoint) {
  RecordingPilot mechPilot, carPilot;
  auto* mech = make<StandingVehicle<CMech>>("mech", 0, 0, 2);
  mech->Update();
  mechPilot.SetOwner(mech);
  drive(&carPilot, 10, 0);
  EXPECT_FALSE(CRepairOrder::Accepts(mechPilot.TopLayer()));  // no field-base waynet
  CWaynet* w = MobileBaseWaynet()->AsWaynet();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(CRepairOrder::Accepts(mechPilot.TopLayer()));  // no point in it
  w->AppendMarker(new CNavMarker("pad", "pad", {0, 0, -100}, nullptr, 0, true, false, true, false, false));
  w->SelectIndex(0);
  EXPECT_TRUE(CRepairOrder::Accepts(mechPilot.TopLayer()));
  EXPECT_FALSE(CRepairOrder::Accepts(carPilot.TopLayer()));
  EXPECT_FALSE(CRepairOrder::Accepts(nullptr));
  // Without a living field base the command is refused; an order built where Accepts fails
  // ends its layer on its first update.
  EXPECT_EQ(mechPilot.Repair(nullptr), 0);
  const int before = carPilot.LayerCount();
  carPilot.PushAction(RepairOrder());
  carPilot.Think(1 / 30.0f);
  EXPECT_EQ(carPilot.LayerCount(), before);
  mechPilot.SetOwner(nullptr);
  static_cast<DrivingVehicle*>(carPilot.GetVehicle())->controller = nullptr;
}

TEST_F(PilotStartTest, TheRouteFollowingOrderTakesTheRoutesNextOrderOrStands) {
  COrderNet* net = TwoPlaces();
  near_->links.push_back(far_.get());
  RecordingPilot pilot(korv3test::LayerOnlyParams(), net);
  DrivingVehicle* v = drive(&pilot, 0, 0);
  // Without a route it stands.
  pilot.PushLayer(net, &pilot.routeFollow);
  pilot.Think(1 / 30.0f);
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), nullptr);
  // On a route from the near place, it takes the far one.
  ASSERT_TRUE(RouteStart(pilot.routeHolder, &pilot, net, near_.get(), far_.get()));
  pilot.routeNode = near_.get();
  pilot.TopLayer()->SetAction(&pilot.routeFollow);
  pilot.TopLayer()->action->Update(1 / 30.0f);
  EXPECT_EQ(pilot.routeNode, far_.get());
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), far_.get());
  EXPECT_EQ(pilot.routeHolder, nullptr);  // the goal reached ends the route
  v->controller = nullptr;
}

TEST_F(PilotStartTest, TheWorldTickStartsTheCountOfThinkingPilotsAfresh) {
  RecordingPilot a, b;
  DrivingVehicle* va = drive(&a, 0, 0);
  DrivingVehicle* vb = drive(&b, 50, 0);
  AiResetThinkingPilotCount();
  a.Think(1 / 30.0f);
  b.Think(1 / 30.0f);
  EXPECT_EQ(gAiThinkingPilots, 2);
  TickWithoutEntityUpdates();
  EXPECT_EQ(gAiThinkingPilots, 0);
  va->controller = vb->controller = nullptr;
}

// The world tick updates the player's vehicle itself, once, whether the sensor pass has left
// it out of the registry's walk or no pass has run yet.
TEST_F(PilotStartTest, TheWorldTickUpdatesThePlayersVehicleOnce) {
  struct CountingMech : StandingVehicle<CMech> {
    using StandingVehicle::StandingVehicle;
    int updates = 0;
    void Integrate(float) override { ++updates; }
  };
  auto* player = make<CountingMech>("player", 0, 0, 2);
  SetPlayerMech(player);
  for (const bool leftOut : {true, false}) {
    player->updates = 0;
    player->enabled = leftOut ? 0 : 1;
    GameTimeTick(nullptr);
    EXPECT_EQ(player->updates, 1) << (leftOut ? "left out by the sensor pass" : "before any pass");
  }
  SetPlayerMech(nullptr);
}

}  // namespace
