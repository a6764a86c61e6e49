// The AI-driven controllers: the turret's turning and aim test of an AI ground vehicle, its
// refusal of commands, and the AI mech's hold operations and out-of-arc scans.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aiControllers.h"
#include "aiFixture.h"
#include "qClass.h"
#include "world/aiOrderNets.h"
#include "world/mission.h"

namespace {

using korv3test::AiTest;
using korv3test::DrivingVehicle;

CAiPilotParams quietParams() {
  CAiPilotParams p;
  p.block.scanOnTime = p.block.scanOnHit = 0;
  return p;
}

class AiControllerTest : public AiTest {
 protected:
  // A vehicle at the origin facing -z with a turret child node.
  CAiVehicleController* tank(bool withTurret) {
    v = make<DrivingVehicle>("tank", 0, 0, 2);
    v->Place(0, 0, 0);
    auto* k = CreateAiVehicleController(v, nullptr, quietParams());
    v->controller = k;
    if (withTurret) {
      gw_node* t = gwObject3DNew();
      gwNodeSetDescription(t, "turret");
      gwNodeAddChild(v->GetNode(), t);
      k->turret = t;
    }
    return k;
  }
  float turretYaw(CAiVehicleController* k) {
    float r[3] = {0, 0, 0};
    gwObject3DGetRotate(k->turret, r);
    return r[1];
  }
  DrivingVehicle* v = nullptr;
};

TEST_F(AiControllerTest, ATurretClosesHalfItsAngleInAnEighthOfASecond) {
  auto* k = tank(true);
  const qVec3 left{-1, 0, 0};  // in the vehicle's frame: 90 degrees to the left
  k->SetAimPoint(&left, 0);
  k->AfterThink(0.125f);
  EXPECT_NEAR(turretYaw(k), 0.5f * 1.5707963f, 0.05f);
  for (int i = 0; i < 40; ++i) k->AfterThink(0.125f);
  EXPECT_NEAR(turretYaw(k), 1.5707963f, 0.002f);
  EXPECT_TRUE(k->IsAimedWithin(0.99f));
  const float settled = turretYaw(k);
  k->AfterThink(0.125f);  // within 0.001 rad: not moved
  EXPECT_EQ(turretYaw(k), settled);
  EXPECT_NEAR(TurretDecay(-std::log(0.5f) / 0.125f, 0.125f), 0.5f, 0.03f);
  EXPECT_EQ(TurretDecay(5, 0), 1.0f);
  delete k;
}

TEST_F(AiControllerTest, NeverAimedTheTurretReturnsToTheVehiclesNose) {
  auto* k = tank(true);
  gwObject3DAddRotate(k->turret, 0, 1.0f, 0);
  EXPECT_FALSE(k->IsAimedWithin(0.9f));  // the stored aim (none) gives no direction
  for (int i = 0; i < 60; ++i) k->AfterThink(0.125f);
  EXPECT_NEAR(turretYaw(k), 0, 0.002f);
  delete k;
}

TEST_F(AiControllerTest, WithoutATurretEveryAimHoldsAndNoCommandIsTaken) {
  auto* k = tank(false);
  for (float c : {-1.0f, 0.0f, 0.999f}) EXPECT_TRUE(k->IsAimedWithin(c));
  auto* other = make<DrivingVehicle>("other", 0, -50, 2);
  SensorContact c(v, other);
  for (int entry = 3; entry <= 13; ++entry) EXPECT_EQ(k->RadioCommand(entry, &c), 0) << entry;
  EXPECT_EQ(k->LayerCount(), 1);
  EXPECT_EQ(k->GetAiPilot(), static_cast<CAiPilot*>(k));
  EXPECT_EQ(k->AsVehicleController(), static_cast<CVehicleController*>(k));
  EXPECT_EQ(k->aiState, 2);
  EXPECT_FALSE(k->IsInert());
  v->alive = 0;
  EXPECT_TRUE(k->IsInert());
  k->turn = 0.5f;
  k->dynamics.maxYawRate = 2;
  k->UpdateTurnRate(&k->dynamics.params);
  EXPECT_EQ(k->dynamics.angularRates.y, 1.0f);
  delete k;
}

TEST_F(AiControllerTest, AMechHoldsCancelsAndScansOutOfArcOncePerInterval) {
  CAiPilotParams p = quietParams();
  p.block.scanOnAim = 1;
  p.block.aimScanInterval = 4;
  CAiMechController k(nullptr, nullptr, p);
  EXPECT_EQ(k.AsMechController(), static_cast<CMechController*>(&k));
  EXPECT_EQ(k.GetAiPilot(), static_cast<CAiPilot*>(&k));
  EXPECT_FALSE(k.IsHolding());
  EXPECT_TRUE(k.HoldPosition());
  EXPECT_TRUE(k.IsHolding());
  EXPECT_TRUE(k.CancelCommand());
  EXPECT_FALSE(k.IsHolding());
  EXPECT_FALSE(k.CancelCommand());  // the bottom layer's net cannot be cancelled
  EXPECT_EQ(k.SetCommandValue(7), 0);
  EXPECT_EQ(k.SetCommandValue(3), 7);

  Mission().elapsed = 1;
  const int layers = k.LayerCount();
  EXPECT_TRUE(k.OnTargetOutOfArc());  // the first fires at once
  EXPECT_EQ(k.LayerCount(), layers + 1);
  k.PopLayer();
  Mission().elapsed = 3;
  EXPECT_FALSE(k.OnTargetOutOfArc());
  k.scanCount = 1;
  EXPECT_TRUE(k.OnTargetOutOfArc());  // a scan runs
  k.scanCount = 0;
  Mission().elapsed = 5.5f;
  EXPECT_TRUE(k.OnTargetOutOfArc());
  EXPECT_EQ(k.LayerCount(), layers + 1);
}

}  // namespace
