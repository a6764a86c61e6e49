// The order-set members: escorting, attacking (approach then pattern, ending on retreat),
// circling and moving around an owner, and keeping clear of it.
#include <gtest/gtest.h>

#include <cmath>

#include "ai/aiSetMembers.h"
#include "aiFixture.h"
#include "world/aiOrderNets.h"
#include "world/sensors.h"

namespace {

using korv3test::AiTest;
using korv3test::CountingOrder;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;

CAiPilotParams memberParams() {
  CAiPilotParams p;
  p.block.enabled = 1;
  p.block.alwaysActive = 1;
  p.block.scanOnTime = p.block.scanOnHit = 0;
  p.block.collisionAvoidance = 0;
  p.block.flags = 0;
  return p;
}

float FlatDistance(CVehicle* a, CVehicle* b) {
  const qVec3 *p = a->GetWorldPosition(), *q = b->GetWorldPosition();
  return std::hypot(p->x - q->x, p->z - q->z);
}

class SetMemberTest : public AiTest {
 protected:
  void run(RecordingPilot* pilot, DrivingVehicle* v, int frames) {
    for (int i = 0; i < frames; ++i) {
      pilot->Think(1 / 30.0f);
      v->Drive(1 / 30.0f);
    }
  }
};

TEST_F(SetMemberTest, AttackApproachesThenHandsOverToThePatternAndEndsOnRetreat) {
  CAiPilotParams p = memberParams();
  p.block.attackMode = 2;  // circle
  p.block.approachRange = 50;
  p.block.minimumRange = 42;
  p.block.patternDistance = 50;
  CountingOrder below;  // outlives the pilot's layers
  RecordingPilot pilot(p);
  DrivingVehicle* v = drive(&pilot, 0, 0);
  auto* owner = make<DrivingVehicle>("owner", 0, -200, 1);
  COrderSet* set = owner->GetOrderSet();
  pilot.PushAction(&below);
  pilot.PushLayer(set, set->GetAttackOrder());
  run(&pilot, v, 30);
  EXPECT_GT(pilot.throttle, 0);  // approaching
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), nullptr);
  for (int i = 0; i < 600 && pilot.TopLayer()->action->CurrentOrder() != set->Member(3); ++i) run(&pilot, v, 1);
  ASSERT_EQ(pilot.TopLayer()->action->CurrentOrder(), set->Member(3));
  EXPECT_LT(FlatDistance(v, owner), 60);

  // Circling keeps near the pattern distance.
  run(&pilot, v, 300);
  EXPECT_NEAR(FlatDistance(v, owner), 50, 15);

  // Retreat (the pilot disabled) ends the layer; the one below resumes.
  pilot.block.enabled = 0;
  run(&pilot, v, 1);
  EXPECT_EQ(pilot.LayerCount(), 2);
  EXPECT_EQ(below.resumes, 1);
}

TEST_F(SetMemberTest, CircleAndRandomMoveReverseOnResume) {
  for (int member : {3, 6}) {
    CAiPilotParams p = memberParams();
    p.block.patternDistance = 0;  // acts as 1: finite commands only
    RecordingPilot pilot(p);
    drive(&pilot, 0, 0, 1.5708f);  // facing -x
    auto* owner = make<DrivingVehicle>("owner", 0, -1, 1);
    COrderSet* set = owner->GetOrderSet();
    pilot.PushLayer(set, set->Member(member));
    pilot.Think(0.1f);
    const float first = pilot.turn;
    EXPECT_TRUE(std::isfinite(first));
    CountingOrder over;
    pilot.PushAction(&over);
    pilot.PopLayer();  // resumes: the other way round
    pilot.turn = 0;
    pilot.Think(0.1f);
    EXPECT_TRUE(std::isfinite(pilot.turn));
    EXPECT_NE(pilot.turn, first) << member;
    delete owner;
  }
}

TEST_F(SetMemberTest, AvoidanceBacksFromAnOwnerAheadUntilPastTheFullDistance) {
  CAiPilotParams p = memberParams();
  p.block.collisionAvoidance = 1;
  p.block.avoidanceDistance = 15;
  p.block.alertDistance = 900;
  p.block.leaveNetRange = 0;  // never engages the owner
  CountingOrder top;          // gives no commands of its own
  RecordingPilot pilot(p);
  DrivingVehicle* v = drive(&pilot, 0, 0);
  auto* owner = make<DrivingVehicle>("owner", 0, -12, 1);  // ahead at 0.8 x the distance
  auto* c = new SensorContact(v, owner);
  v->contacts.push_back(c);
  pilot.PushAction(&top);
  bool sawBetween = false;
  for (int i = 0; i < 120 && FlatDistance(v, owner) <= 16; ++i) {
    c->squaredDistance = FlatDistance(v, owner) * FlatDistance(v, owner);
    const float before = FlatDistance(v, owner);
    pilot.Think(1 / 30.0f);
    if (before <= 15) {
      EXPECT_EQ(pilot.throttle, -1) << before;
      if (before > 13.5f) sawBetween = true;
    }
    v->Drive(1 / 30.0f);
  }
  EXPECT_TRUE(sawBetween);  // still backing between 0.9 x and the full distance
  // The avoidance layer beside the stack leaves the pilot's home point alone.
  EXPECT_EQ(pilot.homePoint, nullptr);
  EXPECT_GT(FlatDistance(v, owner), 15);
  // Clear of it, inside the outer distance and not closing: the top layer's commands stand.
  c->squaredDistance = FlatDistance(v, owner) * FlatDistance(v, owner);
  pilot.throttle = 0.25f;
  pilot.Think(1 / 30.0f);
  EXPECT_EQ(pilot.throttle, 0.25f);
  v->contacts.clear();
  delete c;
}

TEST_F(SetMemberTest, LancematesNeverAvoidEachOtherNorThePlayer) {
  RecordingPilot pilot(memberParams());
  DrivingVehicle* v = drive(&pilot, 0, 0);
  auto* mate = make<DrivingVehicle>("mate", 0, -10, 2);
  auto* stranger = make<DrivingVehicle>("stranger", 0, 10, 1);
  v->entityFlags |= ENT_LANCEMATE;
  mate->entityFlags |= ENT_LANCEMATE;
  CAiPilotLayer layer;
  layer.SetPilot(&pilot);
  layer.ResetLayer(mate->GetOrderSet(), nullptr);
  EXPECT_EQ(mate->GetOrderSet()->GetAvoidanceOrder()->CreateInstance(layer.ActionStorage(), &layer), nullptr);
  SetPlayerMech(stranger);
  layer.ResetLayer(stranger->GetOrderSet(), nullptr);
  EXPECT_EQ(stranger->GetOrderSet()->GetAvoidanceOrder()->CreateInstance(layer.ActionStorage(), &layer), nullptr);
  SetPlayerMech(nullptr);
  layer.DestroyAction();
  CAiOrderInstance* made = stranger->GetOrderSet()->GetAvoidanceOrder()->CreateInstance(layer.ActionStorage(), &layer);
  EXPECT_NE(made, nullptr);
  layer.action = made;  // destroyed with the layer
}

TEST_F(SetMemberTest, EscortFollowsItsOwnerAndEndsWhenItDies) {
  CAiPilotParams p = memberParams();
  p.block.approachRange = 50;
  p.block.minimumRange = 42;
  CountingOrder below;
  RecordingPilot pilot(p);
  DrivingVehicle* v = drive(&pilot, 0, 0);
  auto* owner = make<DrivingVehicle>("owner", 0, -300, 2);
  COrderSet* set = owner->GetOrderSet();
  pilot.PushAction(&below);
  pilot.PushLayer(set, set->GetEscortOrder());
  run(&pilot, v, 900);
  EXPECT_LT(FlatDistance(v, owner), 120);
  owner->alive = 0;
  run(&pilot, v, 1);
  EXPECT_EQ(pilot.LayerCount(), 2);
}

}  // namespace
