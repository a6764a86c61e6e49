// What other code asks of a vehicle's controller when a pilot flies it: pushing and popping an
// entity's order set, copying parameters in, and letting go of a target that died or left.
#include <gtest/gtest.h>

#include <unistd.h>
#include <string>
#include <vector>

#include "../integration/test/eventLogReader.h"
#include "aiFixture.h"
#include "common/eventLog.h"
#include "mech/playerController.h"
#include "world/aiOrderNets.h"
#include "world/entities.h"
#include "world/sensors.h"

namespace {

using korv3test::AiTest;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;

class AttackCountingPilot : public RecordingPilot {
 public:
  using RecordingPilot::RecordingPilot;
  void ResetAttackState() override { ++attackResets; }
  int attackResets = 0;
};

CAiPilotParams InterfaceParams() {
  CAiPilotParams p;
  p.block.enabled = 1;
  p.block.alwaysActive = 1;
  p.block.scanOnTime = 0;
  p.block.scanOnHit = 0;
  p.block.collisionAvoidance = 0;
  return p;
}

class PilotInterfaceTest : public AiTest {
 protected:
  // The observer's contact with the other entity, in view, made its target.
  SensorContact* target(CVehicle* observer, CWorldEntity* other) {
    auto* c = new SensorContact(observer, other);
    c->flags |= 1;
    observer->contacts.push_back(c);
    observer->SetTarget(c, false);
    return c;
  }
};

TEST_F(PilotInterfaceTest, AnEntitysOrderSetIsPushedAndItsLayerPopped) {
  RecordingPilot pilot(InterfaceParams());
  drive(&pilot, 0, 0);
  auto* other = make<DrivingVehicle>("other", 0, -40, 2);
  CController& c = pilot;
  const int before = pilot.LayerCount();
  EXPECT_FALSE(c.PushOrderNet(nullptr));
  EXPECT_FALSE(c.PopOrderNet(other)) << "its set runs on no layer";
  ASSERT_TRUE(c.PushOrderNet(other));
  EXPECT_EQ(pilot.LayerCount(), before + 1);
  EXPECT_EQ(pilot.TopLayer()->Net(), other->GetOrderSet());
  EXPECT_TRUE(c.PopOrderNet(other));
  EXPECT_EQ(pilot.LayerCount(), before);
  EXPECT_FALSE(c.PopOrderNet(other));
  EXPECT_EQ(pilot.LayerCount(), before) << "the bottom layer stays";
}

TEST_F(PilotInterfaceTest, ParametersAreCopiedIntoThePilotAndThePlayersController) {
  RecordingPilot pilot(InterfaceParams());
  CAiPilotParams record = InterfaceParams();
  record.block.activationRange = 12345;
  record.pilotName = CNameStr("Copied");
  CController& c = pilot;
  EXPECT_EQ(c.CopyParams(&record), &pilot);
  EXPECT_EQ(pilot.block.activationRange, 12345);
  EXPECT_STREQ(pilot.GetPilotName(), "Copied");
  EXPECT_EQ(c.CopyParams(nullptr), &pilot) << "nothing to copy";
  EXPECT_EQ(pilot.block.activationRange, 12345);

  CPlayerMechController player(0);
  EXPECT_EQ(player.CopyParams(&record), nullptr) << "no pilot";
  EXPECT_EQ(player.GetAiParams()->block.activationRange, 12345);
  CController base;
  EXPECT_EQ(base.CopyParams(&record), nullptr);
}

// A target that dies: every pilot whose vehicle aimed at it clears the target and starts its
// attack again, and the event log says so; a pilot that aimed elsewhere keeps its target.
TEST_F(PilotInterfaceTest, ADeadTargetIsLetGoByThePilotsThatAimedAtIt) {
  const std::string log = ::testing::TempDir() + "targetGone_" + std::to_string(getpid()) + ".log";
  std::remove(log.c_str());
  EventLogOpenFile(log);
  AttackCountingPilot hunter(InterfaceParams()), other(InterfaceParams());
  DrivingVehicle* h = drive(&hunter, 0, 0, 0, "hunter");
  DrivingVehicle* o = drive(&other, 20, 0, 0, "other");
  auto* prey = make<DrivingVehicle>("prey", 0, -60, 1);
  auto* bystander = make<DrivingVehicle>("bystander", 20, -60, 1);
  target(h, prey);
  target(o, bystander);
  ReportDeath(prey, "weapon", o);
  EventLogOpenFile("");
  EXPECT_EQ(h->currentTarget, nullptr);
  EXPECT_EQ(hunter.attackResets, 1);
  ASSERT_NE(o->currentTarget, nullptr);
  EXPECT_EQ(o->currentTarget->GetEntity(), bystander);
  EXPECT_EQ(other.attackResets, 0);
  std::vector<integrationtest::GameEvent> gone;
  for (const integrationtest::GameEvent& e : integrationtest::ReadGameEvents(log))
    if (e.Kind() == "ai" && e["change"] == "target gone") gone.push_back(e);
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0]["pilot"], "hunter");
  EXPECT_EQ(gone[0]["target"], "prey");
  std::remove(log.c_str());
}

// Leaving the mission is going as a target too; what the controller answers: false only for a
// vehicle that a pilot still drives (and that was not the target).
TEST_F(PilotInterfaceTest, AnEntityLeavingIsGoneAsATargetToo) {
  AttackCountingPilot hunter(InterfaceParams());
  DrivingVehicle* h = drive(&hunter, 0, 0, 0, "hunter");
  RecordingPilot driver(InterfaceParams());
  DrivingVehicle* driven = drive(&driver, 0, -50, 0, "driven");
  auto* parked = make<DrivingVehicle>("parked", 0, -60, 1);
  CController& c = hunter;
  EXPECT_TRUE(c.OnTargetGone(parked));
  EXPECT_FALSE(c.OnTargetGone(driven));
  target(h, driven);
  ForgetEntityEverywhere(driven);
  EXPECT_EQ(h->currentTarget, nullptr);
  EXPECT_EQ(hunter.attackResets, 1);
  CController base;
  EXPECT_TRUE(base.OnTargetGone(parked)) << "a controller without a pilot lets anything go";
}

}  // namespace
