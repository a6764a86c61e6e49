// The AI net editor over an editable net of eight nodes in front of the game camera: the far
// clip ruled by the camera's pitch, the commands that need a selection, line deletion of a
// two-way link, links asked from the cursor circle and the rebuild drawn in the same frame,
// and a holder asked for the net it already shows.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "ai/aiNetEdit.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "devWorldFixture.h"
#include "devtools/devDialog.h"
#include "devtools/devDialogModal.h"
#include "devtools/editorMenu.h"
#include "devtools/netEdit.h"
#include "devtools/netEditBooks.h"
#include "devui/plDevUi.h"
#include "input/plInput.h"
#include "qClass.h"
#include "qError.h"
#include "qInput.h"
#include "qMath.h"
#include "qModel.h"
#include "qPathNet.h"
#include "qSettings.h"
#include "softwareFrame.h"
#include "standingVehicle.h"
#include "testSupport.h"
#include "world/aiNet.h"
#include "world/missionServices.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class AimingVehicle : public korv3test::StandingVehicle<CVehicle> {
 public:
  using StandingVehicle<CVehicle>::StandingVehicle;
  const qVec3* GetHudAimPoint(qVec3* out) override {
    if (!hasAim) return nullptr;
    if (out) *out = aim;
    return out ? out : &aim;
  }
  bool hasAim = false;
  qVec3 aim{};
};

class NetEditTest : public DevWorldTest {
 protected:
  void SetUp() override {
    OpenWorld("net edit");
    if (HasFatalFailure()) return;
    vehicle = new AimingVehicle(nullptr, 0);
    SetFollowedEntity(vehicle);
    // Eight nodes in a row 50 units ahead (yaw 0 faces -z).
    korv3test::KeepStreams quiet;
    net = AiNetEditCreateNamed("edit_net", 0);
    ASSERT_NE(net, nullptr);
    for (int i = 0; i < 8; ++i) {
      CAiNetNode* n = net->AddNode(nullptr);
      ASSERT_NE(n, nullptr);
      const qVec3 p{-35.0f + 10.0f * i, 0, -50};
      n->SetPosition(&p);
    }
  }
  void TearDown() override {
    NetEditMainHolder().Clear();
    gDevDialogModal.answer = nullptr;
    plDevUiShutdown();
    SetFollowedEntity(nullptr);
    delete vehicle;
    PathNetDeleteMissionNets();
    CloseWorld();
  }
  CNetEditContext* context() { return NetEditMainHolder().Context(); }
  // One frame of the main holder with the mouse and its left button.
  void frame(int x, int y, bool down, bool shift = false) {
    plInScriptMouseButton(0, down);
    plInScriptKey(42, shift);
    qInPoll(0);
    qInMouseSetScreenPos(x, y);
    NetEditMainHolder().Update(0.1f);
  }
  void click(int x, int y, bool shift = false) {
    frame(x, y, true, shift);
    frame(x, y, false, shift);
  }
  void clickNode(int i, bool shift = false) {
    const CNetNodeView& v = *context()->View()->NodeViews()[i];
    ASSERT_EQ(v.state, NNV_ON_SCREEN) << i;
    click(static_cast<int>(v.projected.x + 0.5f), static_cast<int>(v.projected.y + 0.5f), shift);
  }
  std::vector<CQPathNode*> selectedNodes() {
    std::vector<CQPathNode*> out;
    for (CNetNodeView* v : context()->View()->SelectedNodes()) out.push_back(v->node);
    return out;
  }
  float farClip() {
    float n = 0, f = 0;
    gwCameraGetNearFarClip(camera, &n, &f);
    return f;
  }
  void show() {
    NetEditMainHolder().SetContext(new CNetEditContext(net));
    frame(5, 5, false);
  }

  AimingVehicle* vehicle = nullptr;
  CQAiNetEdit* net = nullptr;
};

TEST_F(NetEditTest, FarClipFollowsThePitchAndComesBack) {
  show();
  vehicle->hasAim = true;
  vehicle->aim = {40, -30, 10};  // 40, 30 and 10 away from the camera at the origin
  struct Case {
    const char* what;
    float pitch;  // radians, as the camera holds it
    float far;
  } cases[] = {
      {"-71 degrees: just past the aim", static_cast<float>(-71 * kPi / 180), 120},
      {"-69 degrees: the saved far clip", static_cast<float>(-69 * kPi / 180), 1000},
      {"-70 degrees as a float lies below the threshold", static_cast<float>(-70 * kPi / 180), 1000},
  };
  for (const Case& c : cases) {
    gwCameraSetNearFarClip(camera, 1, 500);
    gwCameraSetRotate(camera, c.pitch, 0, 0);
    frame(5, 5, false);
    EXPECT_FLOAT_EQ(farClip(), c.far) << c.what;
  }
  // The context's end gives the saved far clip back.
  gwCameraSetRotate(camera, static_cast<float>(-71 * kPi / 180), 0, 0);
  frame(5, 5, false);
  EXPECT_FLOAT_EQ(farClip(), 120);
  NetEditMainHolder().Clear();
  EXPECT_FLOAT_EQ(farClip(), 1000);
}

TEST_F(NetEditTest, CommandsUseTheFirstOfSeveralSelectedNodes) {
  show();
  gNetEditMessages.clear();
  clickNode(4, true);
  clickNode(1, true);
  clickNode(6, true);
  ASSERT_EQ(selectedNodes().size(), 3u);
  int asked = 0;
  gDevDialogModal.answer = [&](CDevDialog& d) {
    ++asked;
    return IDCANCEL;  // the deletion is not confirmed
  };
  NetEditDelete(6, 0, 0);
  ASSERT_EQ(gNetEditMessages.size(), 2u);
  EXPECT_EQ(gNetEditMessages[0], "Using first of 3 selected nodes");
  EXPECT_EQ(gNetEditMessages[1], "Confirm node deletion");
  EXPECT_EQ(context()->FirstSelectedNode()->node, net->ChildAt(4));
  EXPECT_EQ(context()->rebuild, 0);
  EXPECT_EQ(net->ChildAt(4)->IsPlace(), true);
  // Without a selection the move asks for one.
  click(600, 20);
  gNetEditMessages.clear();
  NetEditMoveNode(5, 0, 0);
  ASSERT_EQ(gNetEditMessages.size(), 1u);
  EXPECT_EQ(gNetEditMessages[0], "Select a node first");
}

TEST_F(NetEditTest, DeletingOneLineOfATwoWayLinkLeavesTheOther) {
  CQPathNode* a = net->ChildAt(2);
  CQPathNode* b = net->ChildAt(3);
  a->AddLink(b);
  b->AddLink(a);
  ASSERT_GE(a->IndexOfLink(b), 0);
  ASSERT_GE(b->IndexOfLink(a), 0);
  show();
  ASSERT_EQ(context()->View()->LinkViews().size(), 1u);
  CNetLinkView& line = *context()->View()->LinkViews()[0];
  ASSERT_EQ(line.kind, NLV_TWO_WAY);
  // Select the line through its forward arrowhead: just behind the first arrowhead's tip.
  const qRndrPoint tip = line.forward.arrow[0][1];
  click(static_cast<int>(tip.x - line.ux * 2), static_cast<int>(tip.y - line.uy * 2));
  ASSERT_EQ(context()->View()->SelectedLines().size(), 1u);
  gDevDialogModal.answer = [](CDevDialog&) { return IDOK; };
  NetEditDelete(6, 0, 0);
  EXPECT_EQ(context()->rebuild, 1);
  EXPECT_LT(a->IndexOfLink(b), 0);
  EXPECT_GE(b->IndexOfLink(a), 0);
  frame(5, 5, false);  // rebuilt: one one-way line from b
  ASSERT_EQ(context()->View()->LinkViews().size(), 1u);
  EXPECT_EQ(context()->View()->LinkViews()[0]->kind, NLV_ONE_WAY);
  EXPECT_EQ(context()->View()->LinkViews()[0]->first->node, b);
}

TEST_F(NetEditTest, CursorReleaseLinksTheSelectionToANewNodeOrTheOneUnderIt) {
  struct Case {
    const char* what;
    bool onNode7;
  } cases[] = {{"open ground: a new node at the aim point", false}, {"node 7 under the cursor", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show();
    const int before = net->ChildCount();
    vehicle->hasAim = true;
    vehicle->aim = c.onNode7 ? *net->ChildAt(7)->Position() : qVec3{0, 10, -50};
    frame(5, 5, false);
    clickNode(2, true);
    clickNode(5, true);
    const CNetNodeView& cursor = *context()->View()->CursorView();
    ASSERT_EQ(cursor.state, NNV_ON_SCREEN);
    click(static_cast<int>(cursor.projected.x + 0.5f), static_cast<int>(cursor.projected.y + 0.5f));
    CQPathNode* target = c.onNode7 ? net->ChildAt(7) : net->ChildAt(before);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(net->ChildCount(), c.onNode7 ? before : before + 1);
    if (!c.onNode7) {
      EXPECT_EQ(target->Position()->y, 10.0f);
    }
    EXPECT_GE(net->ChildAt(2)->IndexOfLink(target), 0);
    EXPECT_GE(net->ChildAt(5)->IndexOfLink(target), 0);
    // Rebuilt in the same frame, the node under the cursor selected.
    EXPECT_EQ(context()->rebuild, 0);
    EXPECT_EQ(selectedNodes(), std::vector<CQPathNode*>{target});
    NetEditMainHolder().Clear();
    net = AiNetEditCreateNamed("edit_net_again", 0);  // the cleared context deleted the net
    for (int i = 0; i < 8; ++i) {
      const qVec3 p{-35.0f + 10.0f * i, 0, -50};
      net->AddNode(nullptr)->SetPosition(&p);
    }
  }
}

TEST_F(NetEditTest, NewNetStartsWithOneSelectedNodeAtThePoint) {
  const qVec3 p{5, 0, -40};
  CNetEditContext* c = NetEditCreateNewNet(50, &p);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Net()->ChildCount(), 1);
  EXPECT_FLOAT_EQ(c->Net()->ChildAt(0)->Position()->x, 5.0f);
  ASSERT_EQ(c->View()->SelectedNodes().size(), 1u);
  delete c;
}

}  // namespace

namespace {

// A holder asked for the running net it already shows keeps its context (and the view's
// selection); another holder is not given a second context over the same running net.
TEST_F(NetEditTest, AHolderKeepsTheRunningNetItShows) {
  korv3test::KeepStreams quiet;
  auto* running = new CAiNet(7);
  CNetEditHolder& main = NetEditMainHolder();
  main.ShowNet(running);
  ASSERT_NE(main.Context(), nullptr);
  CNetEditContext* first = main.Context();
  EXPECT_EQ(first->Net()->BuiltNet(), running);
  EXPECT_EQ(NetEditFindHolder(running), &main);
  main.ShowNet(running);
  EXPECT_EQ(main.Context(), first);
  {
    CNetEditHolder other;
    other.ShowNet(running);
    EXPECT_EQ(other.Context(), nullptr);
  }
  main.ShowNet(nullptr);
  EXPECT_EQ(main.Context(), nullptr);
  delete running;
}

// A holder asked to show an editor's working net (its own or another's: the Mech AI dialog's
// home net number can name one) opens no view over it, and its own is not used once freed.
TEST_F(NetEditTest, AnEditorsWorkingNetIsNotShownAsARunningNet) {
  korv3test::KeepStreams quiet;
  auto* running = new CAiNet(7);
  CNetEditHolder& main = NetEditMainHolder();
  CNetEditHolder other;
  main.ShowNet(running);
  ASSERT_NE(main.Context(), nullptr);
  CAiNet* working = main.Context()->Net();
  const int32_t workingId = working->GetId();
  other.ShowNet(working);
  EXPECT_EQ(other.Context(), nullptr);
  EXPECT_NE(main.Context(), nullptr);
  main.ShowNet(working);
  EXPECT_EQ(main.Context(), nullptr);
  EXPECT_EQ(PathNetFind(workingId), nullptr) << "the working net is freed";
  delete running;
}

}  // namespace
