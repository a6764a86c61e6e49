// Vehicle path nets read from fixture text and the fixture net files: header values, node
// records and their damage, link resolution, segments, the list, and link choice.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ai/aiNetEdit.h"
#include "ai/aiNetReader.h"
#include "qError.h"
#include "qList.h"
#include "qPathNet.h"
#include "qRandom.h"
#include "qReader.h"
#include "testSupport.h"
#include "vehicleFixture.h"
#include "world/vehiclePathNet.h"
#include "world/vehiclePathNetList.h"

namespace {

using vehiclefixture::LoadNet;

// Feeds path nets written as text through LoadNet, and one from a file through the numbered
// loader, then checks the nodes, links and segments that result. Loaded nets share one global list
// and a registry keyed by number, so each test gives its nets numbers of their own and can leave
// deletion to TearDown. SetUp needs the list pool and the reader up before a net is loaded;
// TearDown deletes the nets first and then takes both down in reverse order. The link choice tests
// work on bare nodes on the stack and need none of this.
class PathNetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    // Several tests expect an exact number of reports, so records left by an earlier test must go
    // first.
    qErrClearRecords();
    qListPoolInit(64);
    qRdrInit(nullptr);
  }
  void TearDown() override {
    VehiclePathNetDeleteAll();
    PathNetDeleteMissionNets();
    AiNetFileRegistryClear();
    qRdrTerm();
    qListPoolTerm();
  }
};

// A chain 0 - 1 - 2 in which each link is given from both ends; -1 fills a slot that links
// nowhere.
const char* kThree =
    "node_00 ( 12 ( 0 0 0 ) ( 1 -1 -1 ) )\n"
    "node_01 ( 12 ( 10 0 0 ) ( 0 2 -1 ) )\n"
    "node_02 ( 12 ( 10 0 10 ) ( 1 -1 -1 ) )\n";

TEST_F(PathNetTest, HeaderValues) {
  // Case does not matter and a longer word such as FIRE is accepted; a number, an unknown word or
  // no entry at all gives VPN_ST.
  const struct {
    const char* text;
    int type;
  } types[] = {{"type ( hi )", VPN_HI}, {"type ( FIRE )", VPN_FI}, {"type ( st )", VPN_ST},
               {"type ( 1 )", VPN_ST},  {"type ( xx )", VPN_ST},   {"", VPN_ST}};
  int n = 1;
  for (const auto& t : types) {
    CVehiclePathNet* net = LoadNet(n++, t.text);
    EXPECT_EQ(net->type, t.type) << t.text;
  }
  // The two ranges may come in either order: the larger becomes the outer one.
  for (const char* pursuit : {"pursuit_range ( 70.0 68.0 )", "pursuit_range ( 68.0 70.0 )"}) {
    CVehiclePathNet* net = LoadNet(n++, pursuit);
    EXPECT_EQ(net->outerPursuit, 70.0f) << pursuit;
    EXPECT_EQ(net->innerPursuit, 68.0f) << pursuit;
  }
  CVehiclePathNet* net = LoadNet(40,
                                 "name ( a_name_that_is_far_too_long ) path_width ( wide ) attack_rad ( 40 ) "
                                 "attack_dwell ( 2.5 ) return_range ( 300.0 ) activate_rad ( 100 )",
                                 "net_40");
  EXPECT_STREQ(net->GetName(), "a_name_that_is_far_");
  EXPECT_EQ(std::string(net->GetName()).size(), 19u);
  EXPECT_EQ(net->pathWidth, 10.0f) << "a value of another type keeps the default";
  EXPECT_EQ(net->attackRadius, 40.0f) << "ints count as floats";
  EXPECT_EQ(net->attackDwell, 2.5f);
  EXPECT_EQ(net->returnRange, 300.0f);
  EXPECT_EQ(net->activationRadius, 100.0f);
  // Not in the text, so this is the default.
  EXPECT_EQ(net->notPursuitDwell, 0.0f);
  EXPECT_EQ(net->GetId(), 40);
  EXPECT_STREQ(LoadNet(41, "", "net_41")->GetName(), "net_41") << "the file's name without one";
  // A float too large for a float reads as infinite: such a value counts as none.
  const std::string huge = "1" + std::string(40, '0') + ".0";
  // 1 followed by 40 zeros is above the largest float, about 3.4e38. In pursuit_range the first
  // value drops to 0 and the pair is then put in order, so 68 becomes the outer range and 0 the
  // inner.
  net = LoadNet(42, "path_width ( " + huge + " ) attack_rad ( " + huge + " ) pursuit_range ( " + huge + " 68.0 )");
  EXPECT_EQ(net->pathWidth, 10.0f);
  EXPECT_EQ(net->attackRadius, 0.0f);
  EXPECT_EQ(net->outerPursuit, 68.0f);
  EXPECT_EQ(net->innerPursuit, 0.0f);
  // None of the odd header values above is reported as an error; they fall back silently.
  EXPECT_EQ(qErrCount(), 0);
}

TEST_F(PathNetTest, NodeRecordsAndTheChildArray) {
  // Children are indexed by node number, so the count is the highest number read plus one: nodes 0
  // and 2 give 3, and the gap at 1 holds the shared null node instead of a null pointer. Code that
  // walks the children must expect it.
  CVehiclePathNet* net = LoadNet(7,
                                 "node_00 ( 12 ( 0 0 0 ) ( 2 ) )\n"
                                 "node_02 ( 9 ( 30 1 40 ) ( 0 5 -1 ) )\n"
                                 "node_99 ( 12 ( 5 5 5 ) ( 0 ) )\n");
  ASSERT_EQ(net->ChildCount(), 3);
  EXPECT_EQ(net->ChildAt(1), CVehiclePathNode::Null());
  auto* n0 = static_cast<CVehiclePathNode*>(net->ChildAt(0));
  auto* n2 = static_cast<CVehiclePathNode*>(net->ChildAt(2));
  EXPECT_EQ(n2->kind, 9);
  EXPECT_EQ(n2->position.z, 40.0f);
  // Node 0 names node 2 before that record appears in the text, so a link may point forward to a
  // later node.
  EXPECT_EQ(n0->links[0], n2);
  EXPECT_EQ(n2->links[0], n0);
  EXPECT_EQ(n2->links[1], nullptr) << "node 5 does not exist";
  EXPECT_EQ(n2->segments[1], nullptr);
  // Of the three entries 0, 5 and -1 only the first leads to a node.
  EXPECT_EQ(VehiclePathLinkCount(n2), 1);
  EXPECT_EQ(n0->next, n2) << "load order";
  EXPECT_EQ(n2->next, nullptr) << "records 0..98 only";
  const qVec3 near2{29, 0, 41};
  EXPECT_EQ(net->FindNearestNode(&near2), n2);
  const qVec3 origin{};
  EXPECT_EQ(net->FindNearestNode(&origin), n0) << "the null node is passed over";
}

TEST_F(PathNetTest, DamagedRecordsAreSkippedWithAReport) {
  const std::string bad[] = {
      "node_00 ( 12 ( 0 0 ) ( 1 ) )",                                  // two coordinates
      "node_00 ( 12 ( 0 0 0 ) )",                                      // no link list
      "node_00 ( 1.5 ( 0 0 0 ) ( 1 ) )",                               // kind not an int
      "node_00 ( 12 ( 0 0 0 ) ( 1.0 ) )",                              // a link not an int
      "node_00 ( 12 ( 0 0 0 ) ( 1 2 3 4 ) )",                          // four links
      "node_00 ( 12 ( a 0 0 ) ( 1 ) )",                                // a coordinate not a number
      "node_00 ( 12 ( 0 0 1" + std::string(40, '0') + ".0 ) ( 1 ) )",  // beyond any float
      "node_00 12",                                                    // not a list
  };
  int n = 1;
  for (const std::string& text : bad) {
    // Cleared for each text, so that the count below belongs to this record alone.
    qErrClearRecords();
    // A good node_01 follows each damaged node_00: it must still load, and its link to the dropped
    // node 0 must come out null rather than dangling.
    CVehiclePathNet* net = LoadNet(n++, text + " node_01 ( 12 ( 1 0 0 ) ( 0 ) )", "net_bad");
    EXPECT_EQ(VehiclePathNetFindNode(0, net->nodes), nullptr) << text;
    ASSERT_NE(VehiclePathNetFindNode(1, net->nodes), nullptr) << text;
    EXPECT_EQ(VehiclePathNetFindNode(1, net->nodes)->links[0], nullptr) << text;
    // Exactly one report, which names both the net's file and the record.
    EXPECT_EQ(qErrCount("net_bad: node_00"), 1) << text;
  }
}

TEST_F(PathNetTest, SegmentGeometry) {
  VehiclePathSegment s;
  const qVec3 a{0, 0, 0}, b{30, 5, 40}, c{8, 0, 0};
  // The length is measured on the ground: 30 in x and 40 in z give 50, and the rise of 5 is left
  // out. Taking off the width of 10 leaves 40 usable. The direction is 30/50 = 0.6 and 40/50 =
  // 0.8, but its y stays the plain height difference of 5, so the vector as a whole is not of unit
  // length.
  VehiclePathSegmentBuild(&s, &a, &b, 10.0f);
  EXPECT_FLOAT_EQ(s.usableLength, 40.0f);
  EXPECT_FLOAT_EQ(s.direction.x, 0.6f);
  EXPECT_FLOAT_EQ(s.direction.y, 5.0f);
  EXPECT_FLOAT_EQ(s.direction.z, 0.8f);
  EXPECT_FLOAT_EQ(s.perpendicular.x, -0.8f);
  EXPECT_FLOAT_EQ(s.perpendicular.z, 0.6f);
  EXPECT_FLOAT_EQ(s.left.x, std::cos(45.0f) * -0.8f + std::sin(45.0f) * 0.6f);
  EXPECT_FLOAT_EQ(s.right.z, std::cos(-45.0f) * 0.6f - std::sin(-45.0f) * -0.8f);
  EXPECT_FLOAT_EQ(s.width, 10.0f);
  // 8 - 10 would be -2, so the floor of half the width applies: 5.
  VehiclePathSegmentBuild(&s, &a, &c, 10.0f);
  EXPECT_FLOAT_EQ(s.usableLength, 5.0f) << "never below half the width";
  // With both ends equal, dividing by the length would be 0/0 and spread NaN into whatever uses
  // the direction.
  VehiclePathSegmentBuild(&s, &a, &a, 0.0f);
  EXPECT_TRUE(std::isfinite(s.direction.x) && std::isfinite(s.direction.z)) << "a zero-length link";
}

TEST_F(PathNetTest, TheListFindsAndDeletes) {
  CVehiclePathNet* a = LoadNet(3, kThree);
  CVehiclePathNet* b = LoadNet(4, kThree);
  // A new net goes to the end, so the first one loaded stays at the head.
  EXPECT_EQ(gVehiclePathNets, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(VehiclePathNetFind(4), b);
  EXPECT_EQ(PathNetFind(4), b) << "registered under its number";
  // Deleting leaves both the list and the registry by number; a is not to be touched after this.
  VehiclePathNetDelete(a);
  EXPECT_EQ(gVehiclePathNets, b);
  EXPECT_EQ(PathNetFind(3), nullptr);
  delete b;  // the destructor takes it out of the list too
  EXPECT_EQ(gVehiclePathNets, nullptr);
  LoadNet(5, kThree);
  LoadNet(6, kThree);
  // Both places must be emptied here too, which is why the registry is asked again below.
  VehiclePathNetDeleteAll();
  EXPECT_EQ(gVehiclePathNets, nullptr);
  EXPECT_EQ(PathNetFind(6), nullptr);
}

TEST_F(PathNetTest, VersionOneHundredFiveFilesBuildThroughTheNetLoader) {
  qRdrAddPath((korv3test::testDir() + "/nets").c_str());
  // Goes by number through the general net loader instead of LoadNet, so this also covers finding
  // the file on the reader's path and entering the net in the vehicle list.
  AiNetLoadNumbered(5);
  CVehiclePathNet* net = VehiclePathNetFind(5);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->pathWidth, 12.5f);
  EXPECT_EQ(net->outerPursuit, 300.0f);
  EXPECT_EQ(net->innerPursuit, 0.0f);
  EXPECT_EQ(net->ChildCount(), 3);
  EXPECT_EQ(VehiclePathLinkCount(VehiclePathNetFindNode(1, net->nodes)), 2);
  EXPECT_EQ(qErrCount(), 0);
}

// ---- link choice ----------------------------------------------------------------------------

struct LinkedNodes {
  // The hub links to the first few ends from slot 0 up; the other slots rely on the node's default
  // of null. The ends live in the same object, so the links stay valid as long as the hub does.
  CVehiclePathNode hub, a, b, c;
  explicit LinkedNodes(int links) {
    CVehiclePathNode* ends[3] = {&a, &b, &c};
    for (int i = 0; i < links; ++i) hub.links[i] = ends[i];
  }
};

TEST(VehiclePathChooseLink, OneOrTwoLinks) {
  LinkedNodes one(1);
  EXPECT_EQ(VehiclePathChooseLink(&one.hub, 0), 0) << "a dead end goes back";
  LinkedNodes two(2);
  // With two links the answer is the one not avoided. An avoid value that names neither, such as 4
  // or -1, gives link 0.
  const struct { int avoid, expected; } cases[] = {{0, 1}, {1, 0}, {4, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(VehiclePathChooseLink(&two.hub, c.avoid), c.expected) << c.avoid;
  LinkedNodes none(0);
  // Index 0 comes back even when the hub has no links, so the result alone does not prove that a
  // link is there.
  EXPECT_EQ(VehiclePathChooseLink(&none.hub, 4), 0);
}

TEST(VehiclePathChooseLink, ThreeLinksNeverTheAvoidedOne) {
  LinkedNodes three(3);
  // A fixed seed makes the counts the same on each run.
  qSRand(12345);
  int counts[3] = {};
  const int draws = 30000;
  for (int i = 0; i < draws; ++i) ++counts[VehiclePathChooseLink(&three.hub, 1)];
  EXPECT_EQ(counts[1], 0);
  // Each index is drawn with a chance of 1/3, and a draw of 1 moves on to 2, which so gets 2/3:
  // about 20000 of the 30000 draws, against 10000 for index 0. The spread of such a share is about
  // 0.0027, well inside the 0.01 allowed.
  EXPECT_NEAR(double(counts[2]) / draws, 2.0 / 3.0, 0.01) << "the avoided index passes its chance on";
  EXPECT_NEAR(double(counts[0]) / draws, 1.0 / 3.0, 0.01);
}

}  // namespace
