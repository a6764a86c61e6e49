// Path nets: the registry's ids and lookups, the mission sweep (also when a net deletes another
// during it), out-of-range children, and the link queries every node family shares.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "qPathNet.h"

namespace {

// A node family of its own: a position and a list of links; its null node is one shared node.
class TestNode : public CQPathNode {
 public:
  explicit TestNode(const char* name = nullptr, bool placed = false) : name_(name), placed_(placed) {}
  int32_t LinkCount() override { return static_cast<int32_t>(links.size()); }
  CQPathNode* Link(int32_t i) override { return i >= 0 && i < LinkCount() ? links[i] : NullNode(); }
  CQPathNode* NullNode() override;
  bool IsPlace() override { return placed_; }
  qVec3* OwnPosition() override { return placed_ ? &pos : nullptr; }
  const char* GetName() override { return name_; }
  int32_t SetPosition(const qVec3* p) override {
    pos = *p;
    return 1;
  }
  CQPathNode* ResolvedLink(int32_t i) override { return Link(i); }
  CQPathNode* Self() override { return this; }
  CQPathNode* Resolve() override { return this; }
  std::vector<CQPathNode*> links;
  qVec3 pos{};

 private:
  const char* name_;
  bool placed_;
};

TestNode gNullNode("null");
CQPathNode* TestNode::NullNode() { return &gNullNode; }

class TestNet : public CQPathNet {
 public:
  explicit TestNet(int32_t id) : CQPathNet(id) {}
  ~TestNet() override { delete owned; }
  CQPathNet* AsGameNet() override { return this; }
  CAiNet* AsAiNet() override { return nullptr; }
  CQPathNet* owned = nullptr;  // a net this one deletes with itself
};

class PathNetTest : public ::testing::Test {
 protected:
  void TearDown() override {
    nets_.clear();
    PathNetDeleteMissionNets();
    EXPECT_EQ(PathNetRegistryCount(), 0);
  }
  void take(int32_t from, int32_t to) {
    for (int32_t id = from; id < to; ++id) nets_.push_back(std::make_unique<TestNet>(id));
  }
  std::vector<std::unique_ptr<TestNet>> nets_;
};

TEST_F(PathNetTest, AllocatesTheFirstFreeIdOfTheRange) {
  struct Case {
    int32_t low, high, preferred;
    std::vector<std::pair<int32_t, int32_t>> taken;  // [from, to)
    int32_t expected;
  };
  const Case cases[] = {
      {400, 500, 5, {}, 5},                            // outside the range and free: kept
      {400, 500, 5, {{5, 6}}, 400},                    // outside and taken: the range from its start
      {400, 500, 5, {{5, 6}, {400, 403}}, 403},        //
      {400, 500, 450, {}, 450},                        // inside and free
      {400, 500, 450, {{400, 420}, {421, 500}}, 420},  // wraps round to the one free id
      {400, 500, 450, {{400, 500}}, -1},               // all taken
      {400, 500, -7, {{400, 401}}, 401},               // negative: from low
      {10, 10, 10, {{10, 11}}, -1},                    // empty range, preferred taken
  };
  for (const Case& c : cases) {
    nets_.clear();
    for (auto [from, to] : c.taken) take(from, to);
    EXPECT_EQ(PathNetAllocId(c.low, c.high, c.preferred), c.expected) << c.low << ".." << c.high << " " << c.preferred;
  }
}

TEST_F(PathNetTest, FindsTheFirstRegisteredNetOfAnIdAndVisitsAllInOrder) {
  take(7, 9);
  nets_.push_back(std::make_unique<TestNet>(7));
  EXPECT_EQ(PathNetFind(7), nets_[0].get());
  EXPECT_EQ(PathNetFind(8), nets_[1].get());
  EXPECT_EQ(PathNetFind(9), nullptr);
  std::vector<CQPathNet*> seen;
  PathNetVisit([](CQPathNet* n, void* ctx) { static_cast<std::vector<CQPathNet*>*>(ctx)->push_back(n); }, &seen);
  EXPECT_EQ(seen, (std::vector<CQPathNet*>{nets_[0].get(), nets_[1].get(), nets_[2].get()}));
  nets_.erase(nets_.begin());
  EXPECT_EQ(PathNetFind(7), nets_[1].get());  // destruction unregisters
}

TEST_F(PathNetTest, TheSweepDeletesMissionNetsAndThoseTheirOwnersDeleteMeanwhile) {
  // Mission nets owning a mission net registered later and a persistent one registered
  // earlier: neither may be left in the registry nor deleted twice (ASan checks the latter).
  auto* persistentOwned = new TestNet(PathNetPersistentIdBase + 1);
  auto* a = new TestNet(1);
  auto* laterOwned = new TestNet(2);
  a->owned = laterOwned;
  auto* b = new TestNet(3);
  b->owned = persistentOwned;
  TestNet keep(PathNetPersistentIdBase);
  PathNetDeleteMissionNets();
  EXPECT_EQ(PathNetRegistryCount(), 1);
  EXPECT_EQ(PathNetRegistryAt(0), &keep);
  EXPECT_EQ(PathNetFind(2), nullptr);
}

TEST_F(PathNetTest, ChildrenOutOfRangeAnswerTheFamilysNullNode) {
  TestNet net(1);
  EXPECT_EQ(net.ChildAt(0), nullptr);  // empty: nothing to ask
  EXPECT_EQ(net.GetPosition(), nullptr);
  TestNode a("a", true), b("b");
  a.pos = {1, 2, 3};
  net.AppendChild(&a);
  net.AppendChild(&b);
  for (int32_t i : {-1, 2, 1000}) EXPECT_EQ(net.ChildAt(i), &gNullNode) << i;
  EXPECT_EQ(net.ChildAt(1), &b);
  EXPECT_EQ(net.GetPosition(), &a.pos);
  EXPECT_EQ(net.FindChildByName("b"), &b);
  EXPECT_EQ(net.FindChildByName("B"), nullptr);
  EXPECT_EQ(net.IndexOfChild(&b), 1);
  EXPECT_EQ(net.IndexOfChild(&gNullNode), -1);
}

TEST(PathNode, LinkQueriesAndPositions) {
  TestNode a, b, c, placed("p", true);
  a.links = {&b, &c, &b};
  EXPECT_EQ(a.IndexOfLink(&b), 2);  // the highest index
  EXPECT_EQ(a.IndexOfLink(&placed), -1);
  placed.pos = {4, 5, 6};
  EXPECT_EQ(placed.Position(), &placed.pos);
  const qVec3* origin = a.Position();
  EXPECT_EQ(origin, a.DefaultPosition());
  EXPECT_EQ(origin->x + origin->y + origin->z, 0.0f);
  EXPECT_EQ(a.RebindLinkTo(&b), 0);  // nobody here gives the receiving halves a body
}

TEST(PathNode, NormalisesVectors) {
  qVec3 zero{0, 0, 0};
  EXPECT_EQ(Vec3Normalize(&zero), 0.0f);
  EXPECT_EQ(zero.x + zero.y + zero.z, 0.0f);
  qVec3 v{3, 0, 4};
  EXPECT_FLOAT_EQ(Vec3Normalize(&v), 5.0f);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, 0.8f);
}

}  // namespace
