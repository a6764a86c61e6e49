// Rebuilding an edited net over the running one: the vehicles running it let go of it and are
// given the new net; when there is none, they stand on the idle net.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ai/aiNetEdit.h"
#include "ai/aiNetReader.h"
#include "aiFixture.h"
#include "qError.h"
#include "world/aiOrderNets.h"
#include "world/aiOrders.h"

namespace {

using korv3test::AiTest;
using korv3test::DrivingVehicle;

// A controller that runs one net by id and records what it is given.
class HoldingController : public CController {
 public:
  bool ReleaseOrderNet(int id) override {
    released.push_back(id);
    return id == held;
  }
  bool AssignOrderNet(CAiNet* net) override {
    assigned.push_back(net);
    return true;
  }
  int held = -1;
  std::vector<int> released;
  std::vector<CAiNet*> assigned;
};

class NetRebuildTest : public AiTest {
 protected:
  void TearDown() override {
    AiNetFileRegistryClear();
    AiTest::TearDown();
  }
};

TEST_F(NetRebuildTest, HoldersOfTheRunningNetStandOnTheIdleNetWithoutANewOne) {
  qErrSetEcho(0);
  // A node with more orders than a net may hold: the rebuild fails.
  std::string links;
  for (int i = 0; i < 140000; ++i) links += "1 ";
  std::ofstream("net_03.qrd") << "version ( 106 ) node_00 ( 12 ( 0 0 0 ) ( " << links
                              << ") speed ( 1 1 ) wait_time ( 1 1 ) wait_interval ( 1 1 ) jump ( 1 5 ) shunt "
                                 "gate ( \"g\" ) canleave ( 1 1 ) scan_hit ( 1 1 ) ) node_01 ( 12 ( 5 0 0 ) ( 0 ) )\n";
  auto* running = new COrderNet(3);
  HoldingController runs, other;
  runs.held = 3;
  other.held = 8;
  DrivingVehicle* a = drive(nullptr, 0, 0, 0, "a");
  DrivingVehicle* b = drive(nullptr, 10, 0, 0, "b");
  a->controller = &runs;
  b->controller = &other;
  CQAiNetEdit edit(3, nullptr, 0);
  ASSERT_EQ(edit.BuiltNet(), running);
  EXPECT_EQ(edit.AsOrderNet(), running);
  // The running net goes and, with no new one, its holder idles.
  EXPECT_EQ(edit.RebuildOrderNet(), nullptr);
  EXPECT_EQ(edit.BuiltNet(), nullptr);
  EXPECT_EQ(PathNetFind(3), nullptr);
  EXPECT_EQ(runs.released, (std::vector<int>{3}));
  EXPECT_EQ(other.released, (std::vector<int>{3}));
  EXPECT_EQ(runs.assigned, (std::vector<CAiNet*>{IdleNet()}));
  EXPECT_TRUE(other.assigned.empty());
  a->controller = nullptr;
  b->controller = nullptr;
}

TEST_F(NetRebuildTest, HoldersOfTheRunningNetAreGivenTheRebuiltOne) {
  std::ofstream("net_04.qrd") << "version ( 106 ) node_00 ( 12 ( 0 0 0 ) ( 1 ) ) node_01 ( 12 ( 5 0 0 ) ( 0 ) )\n";
  auto* running = new COrderNet(4);
  HoldingController runs;
  runs.held = 4;
  DrivingVehicle* a = drive(nullptr, 0, 0, 0, "a");
  a->controller = &runs;
  CQAiNetEdit edit(4, nullptr, 0);
  ASSERT_EQ(edit.BuiltNet(), running);
  COrderNet* fresh = edit.RebuildOrderNet();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(PathNetFind(4), fresh);
  EXPECT_EQ(fresh->ChildCount(), 2);
  EXPECT_EQ(runs.assigned, (std::vector<CAiNet*>{fresh}));
  a->controller = nullptr;
}

}  // namespace
