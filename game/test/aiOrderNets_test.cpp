// Order nets, sets and groups: the terminal order of an empty net, the search lock, the members
// of an entity's set by attack mode, and the home point the set and group bindings redirect
// while their layers live.
#include <gtest/gtest.h>

#include "aiFixture.h"
#include "world/aiOrderNets.h"

namespace {

using korv3test::AiTest;
using korv3test::RecordingPilot;
using korv3test::TestPlace;

TEST(OrderNet, AnEmptyNetAnswersTheTerminalOrderAndIdsComeFrom300) {
  // Must be on the heap: the test never deletes its nets, the sweep at the end does. The expected
  // ids 300 and 301 also need a registry where no earlier mission net still holds them.
  COrderNet* empty = new COrderNet(nullptr, 0);
  EXPECT_EQ(empty->GetId(), 300);
  EXPECT_EQ(empty->ChildCount(), 0);
  EXPECT_EQ(empty->ChildAt(0), TerminalOrder());
  // An index out of range, negative or past the end, gives the terminal order and not null.
  EXPECT_EQ(empty->ChildAt(-1), TerminalOrder());
  EXPECT_EQ(empty->GetPosition(), nullptr);
  COrderNet* next = new COrderNet(nullptr, 0);
  EXPECT_EQ(next->GetId(), 301);
  EXPECT_STREQ(next->GetName(), "net_301");
  PathNetDeleteMissionNets();
  // Looked up by id, because both pointers dangle after the sweep.
  EXPECT_EQ(PathNetFind(300), nullptr);
}

TEST(OrderNet, TheSearchLock) {
  TestPlace a(0, 0), b(1, 0);
  CAiOrder* orders[] = {&a, &b};
  COrderNet net(5, orders, 2);
  a.SetMark(true);
  b.SetMark(true);
  struct Step {
    bool on, result, locked;
  };
  // SetSearchLock answers whether the state changed: unlocking an open net and locking a locked
  // one both give false.
  const Step steps[] = {{false, false, false}, {true, true, true}, {true, false, true}, {false, true, false}};
  for (const Step& s : steps) {
    if (s.on && net.IsSearchLocked()) a.SetMark(true);  // a second lock leaves the marks alone
    EXPECT_EQ(net.SetSearchLock(s.on), s.result);
    EXPECT_EQ(net.IsSearchLocked(), s.locked);
    if (s.on) {
      // The first lock clears a's mark, so true goes with unmarked. The second finds the mark set
      // again just above and must keep it, so false goes with marked.
      EXPECT_EQ(a.IsMarked(), !s.result);
    }
  }
  // b was marked once, before the first lock, so that sweep went past the first child.
  EXPECT_FALSE(b.IsMarked());
}

// The lock skips its sweep while no order is marked, so the count must follow every mark: set
// twice, cleared, and gone with its order.
TEST(OrderNet, TheSearchLockClearsEveryMarkTheCountKnows) {
  // The count is shared by all orders, so the checks compare against its value at the start and
  // not against zero.
  const int32_t before = CAiOrder::MarkedCount();
  TestPlace a(0, 0), b(1, 0);
  a.SetMark(true);
  a.SetMark(true);
  EXPECT_EQ(CAiOrder::MarkedCount(), before + 1);
  {
    TestPlace gone(2, 0);
    gone.SetMark(true);
    EXPECT_EQ(CAiOrder::MarkedCount(), before + 2);
  }
  EXPECT_EQ(CAiOrder::MarkedCount(), before + 1);
  CAiOrder* orders[] = {&a, &b};
  COrderNet net(5, orders, 2);
  ASSERT_TRUE(net.SetSearchLock(true));
  EXPECT_FALSE(a.IsMarked());
  EXPECT_EQ(CAiOrder::MarkedCount(), before);
  // Unlocked first, since locking a net that is already locked sweeps nothing.
  net.SetSearchLock(false);
  b.SetMark(true);
  // If this lowered the count, it would fall back to its starting value; from zero, the next lock
  // would then skip its sweep and leave b marked.
  a.SetMark(false);  // clearing an unmarked order changes nothing
  EXPECT_EQ(CAiOrder::MarkedCount(), before + 1);
  ASSERT_TRUE(net.SetSearchLock(true));
  EXPECT_FALSE(b.IsMarked());
  EXPECT_EQ(CAiOrder::MarkedCount(), before);
  net.SetSearchLock(false);
}

class OrderSetTest : public AiTest {};

TEST_F(OrderSetTest, AttackModesPickTheirMembers) {
  auto* owner = make<korv3test::FakeVehicle>("owner", 50, 50, 1);
  COrderSet* set = owner->GetOrderSet();
  EXPECT_EQ(owner->GetOrderSet(), set);
  EXPECT_EQ(set->ChildCount(), 7);
  // Compares pointers: the set has no position of its own and stands wherever its owner does.
  EXPECT_EQ(set->GetPosition(), owner->GetWorldPosition());
  EXPECT_EQ(set->GetEscortOrder(), set->Member(0));
  EXPECT_EQ(set->GetAttackOrder(), set->Member(1));
  EXPECT_EQ(set->GetAvoidanceOrder(), set->Member(5));
  EXPECT_EQ(set->Member(4)->AsSetMember(), nullptr);
  // Indexed by attack mode, -1 meaning no member: modes 0 and 5 bind none, while mode 3 picks
  // member 4, the one that is no set member.
  const int expected[] = {-1, 2, 3, 4, 6, -1};
  for (int mode = 0; mode < 6; ++mode) {
    CAiPilotParams params;
    params.block.attackMode = mode;
    RecordingPilot pilot(params);
    // The vehicle must be there before the push, or the binding stays pending and picks no member
    // yet.
    drive(&pilot, 0, 0);
    pilot.PushLayer(set, nullptr);
    COrderSetBinding* b = pilot.TopLayer()->binding->AsSetBinding();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->member, expected[mode] < 0 ? nullptr : set->Member(expected[mode])) << mode;
  }
}

TEST_F(OrderSetTest, StackedSetLayersRestoreTheHomePointInReverse) {
  auto* owner = make<korv3test::FakeVehicle>("owner", 50, 50, 1);
  auto* other = make<korv3test::FakeVehicle>("other", 90, 50, 1);
  RecordingPilot pilot;
  auto* v = drive(&pilot, 10, 20);
  qVec3 home{1, 2, 3};
  pilot.homePoint = &home;
  pilot.PushLayer(owner->GetOrderSet(), nullptr);
  qVec3* first = pilot.homePoint;
  EXPECT_NE(first, &home);
  // The binding points homePoint at a copy of where the vehicle stood when the layer was pushed,
  // here x = 10.
  EXPECT_EQ(first->x, 10.0f);
  // Moved between the pushes so that the two snapshots differ, 10 and 30.
  v->Place(30, 40, 0);
  pilot.PushLayer(other->GetOrderSet(), nullptr);
  EXPECT_EQ(pilot.homePoint->x, 30.0f);
  pilot.PopLayer();
  // Each binding puts back the pointer it found, so the layers must go in reverse order: first the
  // earlier snapshot, then the pilot's own home.
  EXPECT_EQ(pilot.homePoint, first);
  pilot.PopLayer();
  EXPECT_EQ(pilot.homePoint, &home);
}

TEST_F(OrderSetTest, ABindingMadeWithoutAVehicleSnapshotsAtItsFirstUpdate) {
  auto* owner = make<korv3test::FakeVehicle>("owner", 50, 50, 1);
  CAiPilotParams params;
  params.block.attackMode = 2;
  RecordingPilot pilot(params);
  qVec3 home{};
  pilot.homePoint = &home;
  pilot.PushLayer(owner->GetOrderSet(), nullptr);
  COrderSetBinding* b = pilot.TopLayer()->binding->AsSetBinding();
  EXPECT_TRUE(b->pending);
  EXPECT_EQ(b->member, nullptr);
  EXPECT_EQ(pilot.homePoint, &home);
  qVec3 later{};
  pilot.homePoint = &later;  // what is current at the first update is what comes back
  drive(&pilot, 70, 80);
  // The first update with a vehicle does what the push could not: it picks the member for mode 2,
  // saves the current home pointer and takes the snapshot at (70, 80).
  b->Update(0.1f);
  EXPECT_FALSE(b->pending);
  EXPECT_EQ(b->member, owner->GetOrderSet()->Member(3));
  EXPECT_EQ(pilot.homePoint->z, 80.0f);
  pilot.PopLayer();
  EXPECT_EQ(pilot.homePoint, &later);
}

TEST_F(OrderSetTest, AGroupBindingWithoutAnEarlierHomeClearsTheEngagementLimits) {
  RecordingPilot pilot;
  drive(&pilot, 0, 0);
  // One pilot runs both cases, so the home pointer and both limits are set afresh in each round.
  for (bool withHome : {false, true}) {
    qVec3 home{};
    pilot.homePoint = withHome ? &home : nullptr;
    pilot.attackUntil = 12;
    pilot.healthFloor = 0.4f;
    auto* group = new COrderGroup(1);
    EXPECT_EQ(group->ChildAt(0), StopOrder());
    pilot.PushLayer(group, StopOrder());
    EXPECT_NE(pilot.homePoint, withHome ? &home : nullptr);
    pilot.PopLayer();
    EXPECT_EQ(pilot.homePoint, withHome ? &home : nullptr);
    // Popping the group restores the home pointer either way, but resets the two limits only when
    // that pointer was null; with a home, 12 and 0.4 survive.
    EXPECT_EQ(pilot.attackUntil, withHome ? 12.0f : FLT_MAX);
    EXPECT_EQ(pilot.healthFloor, withHome ? 0.4f : 0.0f);
    delete group;  // the stop order it holds stays
  }
  EXPECT_EQ(HoldNet()->ChildAt(0), StopOrder());
}

}  // namespace
