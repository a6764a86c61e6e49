// The game's nets: nearest node, the preparation passes with substituted nodes, line of sight
// between nodes over the mission world, and the field base's waypoint net.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aiFixture.h"
#include "qClass.h"
#include "world/aiNet.h"
#include "world/aiOrderNets.h"

namespace {

// A node that records the passes run over it and may stand in for another.
class PassNode : public CAiNode {
 public:
  // A node built without placed answers false from IsPlace and null from OwnPosition, so x counts
  // only for placed nodes. The log is borrowed and must outlive the node.
  PassNode(std::vector<std::string>* log, const char* name, bool placed = false, float x = 0)
      : log(log), name(name), placed(placed), pos{x, 0, 0} {}
  int32_t LinkCount() override { return 0; }
  CQPathNode* Link(int32_t) override { return nullptr; }
  CQPathNode* NullNode() override { return nullptr; }
  bool IsPlace() override { return placed; }
  qVec3* OwnPosition() override { return placed ? &pos : nullptr; }
  // Logs this node's own name even when it hands back a replacement, so the log shows which node
  // each pass reached.
  CQPathNode* PreparedNode() override {
    log->push_back(std::string("prepare ") + name);
    return replacement ? replacement : this;
  }
  CQPathNode* FinalNode() override {
    log->push_back(std::string("final ") + name);
    return this;
  }
  void ResolveLinks(CAiNet*) override { log->push_back(std::string("links ") + name); }
  void RebindLinks() override { log->push_back(std::string("rebind ") + name); }
  std::vector<std::string>* log;
  const char* name;
  bool placed;
  qVec3 pos;
  CQPathNode* replacement = nullptr;
};

class TestAiNet : public CAiNet {
 public:
  using CAiNet::CAiNet;
};

TEST(AiNet, NearestNodeAndName) {
  std::vector<std::string> log;
  PassNode a(&log, "a"), b(&log, "b", true, 50), c(&log, "c", true, -20), d(&log, "d", true, 20);
  TestAiNet empty(12);
  const qVec3 origin{0, 0, 0};
  EXPECT_EQ(empty.FindNearestNode(&origin), nullptr);
  EXPECT_STREQ(empty.GetName(), "net_12");
  TestAiNet unplaced(3);
  unplaced.AppendChild(&a);
  // With no placed child there is no distance to compare, and the answer falls back to the first
  // child.
  EXPECT_EQ(unplaced.FindNearestNode(&origin), &a);
  TestAiNet net(4);
  for (PassNode* n : {&a, &b, &c, &d}) net.AppendChild(n);
  EXPECT_EQ(net.FindNearestNode(&origin), &c);  // c and d tie: the earlier child
  const qVec3 right{45, 0, 0};
  // From x = 45, b at 50 is 5 away, d at 20 is 25 away and c at -20 is 65 away.
  EXPECT_EQ(net.FindNearestNode(&right), &b);
  EXPECT_EQ(net.AsAiNet(), &net);
  EXPECT_EQ(net.AsOrderNet(), nullptr);
}

TEST(AiNet, PreparationPassesRunInOrderOverTheSubstitutedNodes) {
  std::vector<std::string> log;
  PassNode a(&log, "a"), b(&log, "b"), stand(&log, "stand-in");
  a.replacement = &stand;
  TestAiNet net(4);
  net.AppendChild(&a);
  net.AppendChild(&b);
  AiNetsPrepareAll();
  EXPECT_EQ(net.ChildAt(0), &stand);
  EXPECT_EQ(log, (std::vector<std::string>{"prepare a", "prepare b", "links stand-in", "links b", "rebind stand-in",
                                           "rebind b"}));
  // Emptied so that the second check sees only the finalizing passes, which rebind the links once
  // more after the final nodes are fixed.
  log.clear();
  AiNetsFinalizeAll();
  EXPECT_EQ(log, (std::vector<std::string>{"final stand-in", "final b", "rebind stand-in", "rebind b"}));
}

class AiNetWorldTest : public korv3test::AiTest {};

TEST_F(AiNetWorldTest, LineOfSightGivesTheHitRecordWheneverTheQueryRan) {
  std::vector<std::string> log;
  PassNode a(&log, "a", true, 1000), b(&log, "b", true, 1200), none(&log, "none");
  // Puts both nodes on the row where the wall will stand, at x = 1100, midway between 1000 and
  // 1200.
  a.pos.z = b.pos.z = -1000;
  gw_di_result hits{};
  EXPECT_EQ(a.HasLineOfSight(&b, &hits), &hits);  // nothing in between: still the record
  EXPECT_EQ(hits.count, 0);
  wall(1100, -1000, 50);
  EXPECT_EQ(a.HasLineOfSight(&b, &hits), &hits);
  // The returned pointer only tells that the query ran; whether something blocks the view has to
  // be read from count.
  EXPECT_GT(hits.count, 0);
  EXPECT_EQ(a.HasLineOfSight(&none, &hits), nullptr);
  EXPECT_EQ(a.HasLineOfSight(&b, nullptr), nullptr);
  // Comes last, because without a mission world every later query would answer null.
  SetMissionWorld(nullptr);
  EXPECT_EQ(a.HasLineOfSight(&b, &hits), nullptr);
}

TEST(AiNet, TheFieldBasesWaynetIsMadeOnceAndDeletedAtUnload) {
  COrderNet* w = MobileBaseWaynet();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(MobileBaseWaynet(), w);
  EXPECT_STREQ(w->GetName(), "mcbwaynet");
  EXPECT_NE(w->AsWaynet(), nullptr);
  EXPECT_EQ(w->AsOrderNet(), w);
  EXPECT_GE(w->GetId(), PathNetPersistentIdBase);
  EXPECT_NE(w->GetId(), IdleNet()->GetId());
  PathNetDeleteMissionNets();  // not a mission net
  EXPECT_EQ(PathNetFind(w->GetId()), w);
  // The id is saved first, since w dangles after the delete.
  const int32_t id = w->GetId();
  MobileBaseWaynetDelete();
  EXPECT_EQ(PathNetFind(id), nullptr);
  COrderNet* again = MobileBaseWaynet();
  EXPECT_EQ(again->GetId(), id);
  MobileBaseWaynetDelete();
}

}  // namespace
