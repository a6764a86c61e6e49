// AI orders and the pilot's layers: links of the two template kinds, net building, hand-over
// within one frame, the nearest-node order (also on a pilot whose net is missing), the static
// orders and nets, and the stack operations.
#include <gtest/gtest.h>

#include "ai/aiSequenceOrders.h"
#include "aiFixture.h"
#include "world/aiOrderNets.h"

namespace {

using korv3test::AiTest;
using korv3test::CountingOrder;
using korv3test::RecordingPilot;
using korv3test::TestPlace;

TEST(AiOrder, LinksOfOrdersWithoutLinksOneNextOrAList) {
  CAiOrder plain;
  EXPECT_EQ(plain.Link(5), TerminalOrder());
  EXPECT_EQ(plain.NullNode(), TerminalOrder());
  EXPECT_EQ(plain.IndexOfLink(&plain), -1);
  EXPECT_EQ(plain.AddLink(&plain), 0);

  CAiLinkedOrder linked;
  CAiOrder b, c;
  EXPECT_EQ(linked.LinkCount(), 0);
  EXPECT_EQ(linked.AddLink(&b), 1);
  EXPECT_EQ(linked.Link(0), &b);
  EXPECT_EQ(linked.Link(1), TerminalOrder());
  EXPECT_EQ(linked.AddLink(&c), 0);  // refused while next is real
  EXPECT_EQ(linked.Link(0), &b);
  EXPECT_EQ(linked.RemoveLinkTo(&c), 0);
  EXPECT_EQ(linked.RemoveLinkTo(&b), 1);
  EXPECT_EQ(linked.LinkCount(), 0);
  EXPECT_EQ(linked.AddLink(&c), 1);  // taken again once the link was removed
  EXPECT_EQ(linked.IndexOfLink(&c), 0);

  CAiPlaceOrder place;
  EXPECT_EQ(place.AddLink(&b), 1);
  EXPECT_EQ(place.AddLink(&b), 0);  // already linked
  EXPECT_EQ(place.AddLink(&c), 1);
  EXPECT_EQ(place.RemoveLinkTo(&b), 1);
  EXPECT_EQ(place.Link(0), TerminalOrder());  // a hole, filled by the next link
  EXPECT_EQ(place.AddLink(&plain), 1);
  EXPECT_EQ(place.Link(0), &plain);
  EXPECT_EQ(place.LinkCount(), 2);
  EXPECT_EQ(place.Link(-1), TerminalOrder());
  EXPECT_TRUE(place.IsPlace());
  EXPECT_EQ(place.AsPlaceOrder(), &place);
}

TEST(AiOrder, NetBuildingResolvesIndexesWithinTheNet) {
  auto* b = new CAiOrder;
  auto* c = new CAiOrder;
  CAiOrder* orders[] = {new CAiOrder, b, c};
  COrderNet net(300, orders, 3);  // owns and releases them
  CAiPlaceOrder place;
  place.SetLinkIndexes({2, -1, 7});
  place.ResolveLinks(&net);
  EXPECT_EQ(place.links, (std::vector<CAiOrder*>{c}));  // -1 and 7 are no children

  CAiLinkedOrder linked, outside;
  linked.SetNextIndex(1);
  linked.ResolveLinks(&net);
  EXPECT_EQ(linked.next, b);
  outside.SetNextIndex(3);
  outside.ResolveLinks(&net);
  EXPECT_EQ(outside.next, TerminalOrder());
}

TEST(AiOrder, NamesPositionsAndSteeringWeight) {
  CAiPlaceOrder p;
  p.SetName("gate");
  EXPECT_STREQ(p.GetName(), "gate");
  p.SetName(nullptr);
  EXPECT_EQ(p.GetName(), nullptr);
  const qVec3 v{1, 2, 3};
  EXPECT_EQ(p.SetPosition(&v), 1);
  EXPECT_EQ(p.Position()->y, 2.0f);
  CAiLinkedOrder linked;
  linked.AddLink(&p);
  EXPECT_EQ(linked.Position(), p.OwnPosition());  // a linked order stands where its next is
  EXPECT_EQ(p.SteerTo(nullptr, &linked), 1048575.0f);
  EXPECT_EQ(p.CreateInstance(nullptr, nullptr), nullptr);
  EXPECT_TRUE(p.SetMark(true));
  EXPECT_TRUE(p.IsMarked());
  EXPECT_FALSE(p.SetMark(false));
}

TEST(AiOrder, StaticOrdersAndNetsExistBeforeAnyPilot) {
  COrderNet* idle = IdleNet();
  COrderNet* hold = HoldNet();
  EXPECT_EQ(idle->GetId(), PathNetPersistentIdBase);
  EXPECT_EQ(hold->GetId(), PathNetPersistentIdBase + 1);
  EXPECT_EQ(PathNetFind(PathNetPersistentIdBase), idle);
  EXPECT_EQ(idle->ChildAt(0), NearestNodeOrder());
  EXPECT_EQ(hold->ChildAt(0), StopOrder());
  EXPECT_EQ(JumpOrder()->AsSetMember(), nullptr);
  struct Case {
    COrderNet* net;
    bool cancel, interruptible;
  };
  // Mission nets: the sweep below deletes them.
  auto* plain = new COrderNet(301);
  auto* group = new COrderGroup(1);
  auto* set = new COrderSet(nullptr);
  for (const Case& c : {Case{idle, false, true}, Case{hold, true, true}, Case{plain, false, true},
                        Case{group, true, false}, Case{set, true, false}}) {
    EXPECT_EQ(c.net->CanCancel(), c.cancel) << c.net->GetId();
    EXPECT_EQ(c.net->IsInterruptible(), c.interruptible) << c.net->GetId();
  }
  PathNetDeleteMissionNets();  // the global nets outlive the sweep, the stop order the group
  EXPECT_EQ(PathNetFind(PathNetPersistentIdBase + 1), hold);
  EXPECT_EQ(hold->ChildAt(0), StopOrder());
  EXPECT_EQ(StopOrder()->LinkCount(), 0);
}

class PilotTest : public AiTest {};

TEST_F(PilotTest, AHandOverWithTheRerunFlagRunsTheSuccessorInTheSameFrame) {
  for (bool rerun : {true, false}) {
    CountingOrder first, second;
    first.next = &second;
    first.rerun = rerun;
    RecordingPilot pilot;
    drive(&pilot, 0, 0);
    pilot.PushAction(&first);
    EXPECT_TRUE(pilot.Think(0.1f));
    EXPECT_EQ(first.updates, 1);
    EXPECT_EQ(first.destroyed, 1);  // gone when SetAction returned
    EXPECT_EQ(second.updates, rerun ? 1 : 0);
    EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), &second);
    EXPECT_EQ(pilot.afterThinks, 1);
  }
}

TEST_F(PilotTest, APilotWhoseNetIsMissingStandsStillOnIdleNet) {
  CAiPilotParams params;
  params.block.homeNetId = 77;  // no such net
  RecordingPilot pilot(params);
  auto* v = drive(&pilot, 100, 100);
  pilot.throttle = 1;
  EXPECT_TRUE(pilot.Think(0.1f));  // returns: the nearest-node order never hands over to itself
  EXPECT_EQ(pilot.TopLayer()->Net(), IdleNet());
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), NearestNodeOrder());
  EXPECT_EQ(pilot.throttle, 0.0f);
  EXPECT_EQ(pilot.trigger, 0);
  EXPECT_EQ(pilot.startPosition.x, 100.0f);  // the start order recorded where it began
  EXPECT_TRUE(pilot.Think(0.1f));
  EXPECT_EQ(pilot.LayerCount(), 2);  // the start order under the nearest-node order's layer
  (void)v;
}

TEST_F(PilotTest, TheNearestNodeOrderGoesToTheNearestPlacedChildOrElseTheFirst) {
  class Placed : public CountingOrder {
   public:
    explicit Placed(float x) : at{x, 0, 0} {}
    qVec3* OwnPosition() override { return &at; }
    qVec3 at;
  };
  CountingOrder unplaced1, unplaced2;
  Placed far(500), near(20);
  CAiOrder* onlyUnplaced[] = {&unplaced1, &unplaced2};
  CAiOrder* mixed[] = {&unplaced1, &far, &near};
  COrderNet a(1, onlyUnplaced, 2), b(2, mixed, 3);
  struct Case {
    COrderNet* net;
    CAiOrder* expected;
  };
  for (const Case& c : {Case{&a, &unplaced1}, Case{&b, &near}}) {
    RecordingPilot pilot(CAiPilotParams(), c.net);
    drive(&pilot, 0, 0);
    pilot.Think(0.1f);  // the start order pushes the node's order: it runs from the next frame
    EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), c.expected);
    pilot.Think(0.1f);
  }
  EXPECT_EQ(unplaced1.updates, 1);
}

TEST_F(PilotTest, WithTheSwitchOffPilotsOnlyStop) {
  CountingOrder order;
  RecordingPilot pilot;
  drive(&pilot, 0, 0);
  pilot.PushAction(&order);
  AiDisable();
  pilot.throttle = 1;
  pilot.Think(0.1f);
  EXPECT_EQ(order.updates, 0);
  EXPECT_EQ(pilot.throttle, 0.0f);
}

TEST_F(PilotTest, StackOperationsSuspendResumeAndKeepTheBottomLayer) {
  CountingOrder a, b, c;
  RecordingPilot pilot;
  drive(&pilot, 0, 0);
  CAiPilotLayer* bottom = pilot.TopLayer();
  COrderNet net(5);
  pilot.PushLayer(&net, &a);
  pilot.PushAction(&b);  // keeps travelling the same net
  EXPECT_EQ(pilot.TopLayer()->Net(), &net);
  EXPECT_EQ(a.suspends, 1);
  pilot.PushNet(HoldNet());
  EXPECT_EQ(b.suspends, 1);
  EXPECT_EQ(pilot.TopLayer()->action->CurrentOrder(), NearestNodeOrder());
  EXPECT_FALSE(pilot.PopLayerOfNet(&net));
  EXPECT_TRUE(pilot.PopLayerOfNet(HoldNet()));
  EXPECT_EQ(b.resumes, 1);
  EXPECT_EQ(pilot.LayerCount(), 3);

  pilot.PopDownTo(bottom);  // the bottom layer is never removed
  EXPECT_EQ(pilot.LayerCount(), 1);
  EXPECT_EQ(pilot.TopLayer(), bottom);
  pilot.PopDownTo(bottom);
  EXPECT_EQ(pilot.LayerCount(), 1);

  c.finish = true;  // a pushed layer that finishes pops itself
  pilot.PushLayer(&net, &c);
  pilot.Think(0.1f);
  EXPECT_EQ(pilot.LayerCount(), 1);
  EXPECT_EQ(c.destroyed, 1);

  pilot.ResetTop(&net);
  EXPECT_EQ(pilot.TopLayer()->Net(), &net);
  EXPECT_FALSE(pilot.AssignOrderNet(nullptr));
  EXPECT_TRUE(pilot.AssignOrderNet(HoldNet()));
  EXPECT_EQ(pilot.TopLayer()->Net(), HoldNet());
}

TEST_F(PilotTest, ALayerCopiedIsEmptyAndTheStorageHoldsEveryInstanceClass) {
  RecordingPilot pilot;
  CAiPilotLayer copy(*pilot.TopLayer());
  EXPECT_EQ(copy.pilot, nullptr);
  EXPECT_EQ(copy.binding, nullptr);
  EXPECT_EQ(copy.action, nullptr);
  static_assert(sizeof(CAiPathTravelInstance) <= kAiActionStorageBytes);
  static_assert(sizeof(COrderSetBinding) <= kAiBindingStorageBytes);
  static_assert(sizeof(COrderGroupBinding) <= kAiBindingStorageBytes);
}

}  // namespace
