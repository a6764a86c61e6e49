// The net editor's overlay over a small net in front of a camera at the origin (640 x 480,
// near 1, far 1000): node sizes by distance, the link views a net gets, selection with plain
// and Shift clicks, link requests from the cursor circle, and the drawn picture.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/plCore.h"
#include "input/plInput.h"
#include "qError.h"
#include "qInput.h"
#include "qNetEditView.h"
#include "qSettings.h"
#include "softwareFrame.h"
#include "testSupport.h"

namespace {

class TNode : public CQPathNode {
 public:
  explicit TNode(qVec3 p) : pos(p) {}
  int32_t LinkCount() override { return static_cast<int32_t>(links.size()); }
  CQPathNode* Link(int32_t i) override { return i >= 0 && i < LinkCount() ? links[i] : nullptr; }
  CQPathNode* NullNode() override { return nullptr; }
  bool IsPlace() override { return true; }
  qVec3* OwnPosition() override { return &pos; }
  int32_t SetPosition(const qVec3* p) override {
    pos = *p;
    return 1;
  }
  CQPathNode* ResolvedLink(int32_t i) override { return Link(i); }
  CQPathNode* Self() override { return this; }
  CQPathNode* Resolve() override { return this; }
  qVec3 pos;
  std::vector<CQPathNode*> links;
};

class TNet : public CQPathNet {
 public:
  TNet() : CQPathNet(20001) {}
  CQPathNet* AsGameNet() override { return this; }
  CAiNet* AsAiNet() override { return nullptr; }
};

class NetEditViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    window = plWindowCreate("ViewTest", "view", plRect{0, 0, 640, 480}, nullptr, nullptr);
    ASSERT_EQ(qInInit(window, nullptr), 0);
    ASSERT_EQ(korv3test::startSoftwareFrame(frame, 640, 480), 0);
    qMatStackReset();
    qMatIdentity();  // the camera at the origin looking along +z
    qViewSetProjection(0, 0, 320, 240, 1, 1, 1, 1000);
    const qVec3 lo{0, 0, 1}, hi{640 - 0.9375f, 480 - 0.9375f, 1000};
    qClipSetVolume(&lo, &hi);
  }
  void TearDown() override {
    view.reset();
    net.reset();
    nodes.clear();
    qRndrShutdown();
    qInCmdMapTerm();
    qSettingsTerm();
    qInTerm();
    plWindowDestroy(window);
    plCoreShutdown();
  }
  // A node at screen point (sx, sy) seen at depth z.
  TNode* nodeAt(float sx, float sy, float z) {
    nodes.push_back(std::make_unique<TNode>(qVec3{(sx - 320) * z / 320, (sy - 240) * z / 240, z}));
    return nodes.back().get();
  }
  void build() {
    net = std::make_unique<TNet>();
    for (auto& n : nodes) net->AppendChild(n.get());
    view = std::make_unique<CNetEditView>(net.get(), nullptr);
  }
  // One frame with the mouse, its left button and Shift as given.
  void frame_(int x, int y, bool down, bool shift = false, const qVec3* aim = nullptr) {
    plInScriptMouseButton(0, down);
    plInScriptKey(42, shift);
    qInPoll(0);
    qInMouseSetScreenPos(x, y);
    view->Update(0.1f, aim);
  }
  void click(int x, int y, bool shift = false, const qVec3* aim = nullptr) {
    frame_(x, y, true, shift, aim);
    frame_(x, y, false, shift, aim);
  }
  std::vector<int> selected() {
    std::vector<int> out;
    for (CNetNodeView* v : view->SelectedNodes())
      for (size_t i = 0; i < nodes.size(); ++i)
        if (v->node == nodes[i].get()) out.push_back(static_cast<int>(i));
    return out;
  }

  plWindow window = nullptr;
  std::vector<uint16_t> frame;
  std::vector<std::unique_ptr<TNode>> nodes;
  std::unique_ptr<TNet> net;
  std::unique_ptr<CNetEditView> view;
};

TEST_F(NetEditViewTest, NodeSizeFollowsDistanceWithinItsClamps) {
  struct Case {
    float z, size, clamped;
    int radius;
  } cases[] = {{10, 48, 48, 36}, {100, 4.8f, 8, 6}, {1, 480, 60, 45}};
  for (const Case& c : cases) nodeAt(320, 240, c.z);
  build();
  frame_(5, 5, false);
  ASSERT_EQ(view->ClipHeight(), 480);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CNetNodeView& v = *view->NodeViews()[i];
    EXPECT_NEAR(v.size, cases[i].size, 1e-3f) << cases[i].z;
    EXPECT_FLOAT_EQ(v.clamped, cases[i].clamped) << cases[i].z;
    EXPECT_EQ(v.Radius(), cases[i].radius) << cases[i].z;
  }
  // A node whose circle would cross the edge is not drawn and cannot be hit.
  nodes.clear();
  TNode* edge = nodeAt(10, 240, 10);
  build();
  frame_(10, 240, false);
  EXPECT_TRUE(view->NodeViews()[0]->marker.IsHidden());
  EXPECT_FALSE(view->NodeViews()[0]->marker.HitTest(10, 240));
  (void)edge;
}

TEST_F(NetEditViewTest, LinkViewsByDirection) {
  struct Case {
    const char* what;
    bool forward, backward;  // 0 -> 1, 1 -> 0
    int kind, first;
  } cases[] = {{"both ways", true, true, NLV_TWO_WAY, 0},
               {"0 to 1", true, false, NLV_ONE_WAY, 0},
               {"1 to 0", false, true, NLV_ONE_WAY, 1}};
  for (const Case& c : cases) {
    nodes.clear();
    TNode* a = nodeAt(200, 240, 10);
    TNode* b = nodeAt(400, 240, 10);
    if (c.forward) a->links.push_back(b);
    if (c.backward) b->links.push_back(a);
    a->links.push_back(a);  // a link to itself gets no view
    build();
    ASSERT_EQ(view->LinkViews().size(), 1u) << c.what;
    const CNetLinkView& l = *view->LinkViews()[0];
    EXPECT_EQ(l.kind, c.kind) << c.what;
    EXPECT_EQ(l.first->node, nodes[c.first].get()) << c.what;
  }
}

TEST_F(NetEditViewTest, ShiftClicksKeepTheOrderAndTheCursorAsksForLinks) {
  for (int i = 0; i < 4; ++i) nodeAt(100.0f + 120 * i, 240, 20);
  build();
  frame_(5, 5, false);
  click(100, 240, true);
  click(340, 240, true);
  click(220, 240, true);
  EXPECT_EQ(selected(), (std::vector<int>{0, 2, 1}));
  // A Shift-click on a selected node deselects it.
  click(340, 240, true);
  EXPECT_EQ(selected(), (std::vector<int>{0, 1}));
  click(460, 240);
  EXPECT_EQ(selected(), (std::vector<int>{3}));
  // Two selected, a release on the cursor circle over open ground: no node stays selected,
  // two link requests in selection order.
  click(100, 240, true);
  EXPECT_EQ(selected(), (std::vector<int>{3, 0}));
  const qVec3 aim{0, 150 * 20 / 240.0f, 20};  // screen (320, 390)
  click(320, 390, false, &aim);
  EXPECT_TRUE(selected().empty());
  ASSERT_EQ(view->LinkRequests().size(), 2u);
  EXPECT_EQ(view->LinkRequests()[0]->node, nodes[3].get());
  EXPECT_EQ(view->LinkRequests()[1]->node, nodes[0].get());
}

TEST_F(NetEditViewTest, FixtureNetEqualsItsReference) {
  TNode* a = nodeAt(160, 200, 10);
  TNode* b = nodeAt(480, 220, 20);
  TNode* c = nodeAt(300, 400, 40);
  TNode* behind = nodes.emplace_back(std::make_unique<TNode>(qVec3{0, 0, -50})).get();
  a->links = {b, c};
  b->links = {a};
  c->links = {behind};
  build();
  frame_(5, 5, false);
  click(160, 200);  // a selected: yellow, with a line to the cursor
  const qVec3 aim{-100, 60, 25};
  std::fill(frame.begin(), frame.end(), uint16_t{0});
  frame_(480, 220, false, false, &aim);  // b hovered: green
  EXPECT_EQ(korv3test::comparePicture16(korv3test::testDir() + "/netEditView.ppm", frame.data(), 640, 480, 1280, 6),
            "");
}

}  // namespace
