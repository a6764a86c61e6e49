// The game shell's developer dialogs as models: the device choice, the vehicle node dialog's
// team and yaw, the node parameter window, the scene tree, the view commands and the nearest
// intersection hit.
#include <gtest/gtest.h>

#include <cmath>

#include "common/worldState.h"
#include "devtools/devDialog.h"
#include "devtools/devDialogModal.h"
#include "devtools/devDialogs.h"
#include "devtools/openDialogs.h"
#include "devtools/shellDialogs.h"
#include "devui/plDevUi.h"
#include "hud/hudMessages.h"
#include "qClass.h"
#include "qError.h"
#include "qModel.h"
#include "qVideo.h"
#include "standingVehicle.h"
#include "video/plVideo.h"
#include "world/entities.h"

namespace {

// Drives each dialog in-process with no person at the screen. Where a dialog runs modally, the
// callback in gDevDialogModal.answer fills its controls and returns the button; elsewhere a test
// calls OnInitDialog itself, then edits or clicks controls and reads the fields. The tests share
// process-wide state: the player mech, the answer callback, the node parameter window and the UI,
// which TearDown resets. The scene tree test also sets the mission world and puts that back
// itself.
class ShellDialogs : public ::testing::Test {
 protected:
  // Runs after the test body's locals are destroyed, so the player mech pointer and a callback
  // capturing locals must be dropped here before another test can use them.
  void TearDown() override {
    SetPlayerMech(nullptr);
    gDevDialogModal.answer = nullptr;
    // Closed while the UI is still up; closing also nulls gNodeParamsDialog, so the next test
    // starts without a window.
    if (CNodeParamsDialog* d = gNodeParamsDialog) d->Close();
    plDevUiShutdown();
  }
};

TEST_F(ShellDialogs, NoHardwareDriverGivesSoftwareWithoutAsking) {
  const int runs = gDevDialogModal.runs;
  // One display without a 3-D driver, enumerated afresh: a device list left by an earlier
  // test in this process must not count.
  plVidFakeDevice display;
  display.name = "display";
  display.modes = {{640, 480, 16}};
  // The fake list must be in place before qVidInit enumerates. Resetting it afterwards leaves the
  // enumerated result, which the driver count then checks.
  plVidSetDeviceList({display});
  qVidInit();
  plVidResetDeviceList();
  ASSERT_EQ(qVidGetDriverCount(), 0);
  // A dialog shown by mistake would be accepted and counted, so the unchanged run count proves
  // that -1 came without asking.
  gDevDialogModal.answer = [](CDevDialog&) { return IDOK; };
  EXPECT_EQ(SelectVideoDevice(1, 1), -1);
  EXPECT_EQ(gDevDialogModal.runs, runs);
}

TEST_F(ShellDialogs, VehicleNodeTeamChoosesItsSide) {
  korv3test::StandingVehicle<CVehicle> player(nullptr, 0);
  struct Case {
    const char* what;
    bool hasPlayer;
    // A team number is a bit position: team 5 is 1u << 5. The last two rows fill the friends mask,
    // so a shift that wrapped 40 to 8 would find a set bit and give side 0 instead of 2.
    uint32_t friends, enemies;
    int team;
    int side;
  } cases[] = {
      {"friend bit 5", true, 1u << 5, 0, 5, 0},
      {"enemy bit 5", true, 0, 1u << 5, 5, 1},
      {"in neither", true, 1u << 2, 1u << 3, 5, 2},
      {"no player mech: both masks 0", false, 0, 0, 5, 2},
      {"beyond the team bits", true, 0xFFFFFFFFu, 0, 40, 2},
      {"negative", true, 0xFFFFFFFFu, 0, -1, 2},
  };
  for (const Case& c : cases) {
    player.allies = c.friends;
    player.enemies = c.enemies;
    SetPlayerMech(c.hasPlayer ? &player : nullptr);
    CVehicleNodeDialog d;
    d.OnInitDialog();
    d.SetText(1111, std::to_string(c.team));
    // Leaving the edit is what makes the dialog take the typed team and choose the side.
    d.LeaveEdit(1111);
    EXPECT_EQ(d.side, c.side) << c.what;
    // The side buttons have consecutive ids, so side 1 must light 1042.
    EXPECT_EQ(d.Ctl(1041 + c.side).state, 1) << c.what;
  }
  // "Foe" with an enemy mask of 0 gives team -1; "Other" the lowest bit in neither.
  player.allies = 1u << 1;
  player.enemies = 0;
  SetPlayerMech(&player);
  CVehicleNodeDialog d;
  d.OnInitDialog();
  // With allies 0b10 and no enemies, the three clicks expect -1, 0 and 1. Each differs from the
  // one before, so a click that did nothing would fail.
  d.Click(1042);
  EXPECT_EQ(d.team, -1);
  d.Click(1043);
  EXPECT_EQ(d.team, 0);
  d.Click(1041);
  EXPECT_EQ(d.team, 1);
}

TEST_F(ShellDialogs, VehicleNodeYawInDegreesComesBackInRadians) {
  gDevDialogModal.answer = [](CDevDialog& dlg) {
    dlg.SetText(1203, "90");
    dlg.Select(1086, 1);  // the first type after "None"
    return IDOK;
  };
  CVehicleNodeDialog d;
  ASSERT_EQ(d.DoModal(), IDOK);
  EXPECT_NEAR(d.yaw, 3.14159265f / 2, 1e-6f);
  // Item 0 of the list is "None", so list index 1 is type name 0.
  EXPECT_EQ(d.typeName, CVehicleNodeDialog::TypeNames()[0]);
  EXPECT_EQ(d.Ctl(1086).items[0], "None");
  // 400 is refused: OK does not close, the run is then cancelled.
  int turns = 0;
  // The callback is asked again after a refused OK. The counter is captured by reference to
  // survive between calls, and the second answer cancels so that the run ends.
  gDevDialogModal.answer = [&](CDevDialog& dlg) {
    dlg.SetText(1203, "400");
    return ++turns == 1 ? IDOK : IDCANCEL;
  };
  CVehicleNodeDialog e;
  EXPECT_EQ(e.DoModal(), IDCANCEL);
  EXPECT_FALSE(e.Refusal().empty());
  EXPECT_EQ(e.yaw, 0.0f);
}

TEST_F(ShellDialogs, NodeParametersOpenOneWindow) {
  ShowNodeParams(nullptr);
  CNodeParamsDialog* first = gNodeParamsDialog;
  ASSERT_NE(first, nullptr);
  ShowNodeParams(nullptr);
  EXPECT_EQ(gNodeParamsDialog, first);
  // The unchanged pointer alone would not rule out a second window; the count does.
  EXPECT_EQ(plDevUiWindowCount(), 1);
  first->Close();
  EXPECT_EQ(gNodeParamsDialog, nullptr);
  ShowNodeParams(nullptr);  // made again after its window went
  EXPECT_NE(gNodeParamsDialog, nullptr);
}

TEST_F(ShellDialogs, SceneTreeListsTheWorldAndItsAreas) {
  qErrSetEcho(0);
  gClsInit();
  gClsStartScene();
  gModInit();
  gw_node* world = gwWorldNew();
  gwNodeSetDescription(world, "world1");
  gwWorldSetOrigin(world, 0, 0);
  // Extents of 200 by -100 cut into cells of 100 by -100 give two cells in one row, hence the
  // areas "0 0" and "0 1" below.
  gwWorldSetExtents(world, 200.0f, -100.0f);
  gwWorldSetPartition(world, 100, -100);
  gw_node* a = gwObject3DNew();
  gwNodeSetDescription(a, "tower");
  gwNodeAddChild(world, a);
  gw_node* b = gwObject3DNew();
  gwNodeSetDescription(b, "door");
  gwNodeAddChild(a, b);
  SetMissionWorld(world);
  CSceneTreeDialog* owner = nullptr;
  // The constructor writes the dialog into the caller's pointer and PostNcDestroy nulls it again.
  auto* d = new CSceneTreeDialog(&owner);
  EXPECT_EQ(owner, d);
  d->OnInitDialog();
  ASSERT_FALSE(d->root.children.empty());
  const CSceneTreeDialog::Item& w = d->root.children[0];
  EXPECT_EQ(w.text, "world1");
  bool tower = false;
  for (const auto& c : w.children)
    if (c.text == "tower") tower = !c.children.empty() && c.children[0].text == "door";
  EXPECT_TRUE(tower);
  std::vector<std::string> areas;
  // Areas sit beside the world under the root, not inside it; rfind from position 0 is a prefix
  // test.
  for (const auto& c : d->root.children)
    if (c.text.rfind("area ", 0) == 0) areas.push_back(c.text);
  EXPECT_EQ(areas, (std::vector<std::string>{"area 0 0", "area 0 1"}));
  d->PostNcDestroy();
  EXPECT_EQ(owner, nullptr);
  SetMissionWorld(nullptr);
  gClsTerminate();
  gModShutdown();
}

TEST_F(ShellDialogs, ViewCommandsActOnTheirThreeIds) {
  CreateHudMessages();
  const bool open = HudMessages()->open;
  struct Case {
    int id;
    bool toggles;
  } cases[] = {{112, true}, {112, true}, {97, false}, {154, false}, {157, false}, {0, false}};
  // The expected state carries over from row to row: 112 twice returns to the start, and the other
  // ids must leave it there.
  bool expect = open;
  for (const Case& c : cases) {
    ViewCommand(c.id);
    if (c.toggles) expect = !expect;
    EXPECT_EQ(HudMessages()->open, expect) << c.id;
  }
}

TEST_F(ShellDialogs, NearestIntersectionHitSkipsSoilOneAndKeepsTheFirstOfEquals) {
  Material water{}, rock{};
  water.soil = 1;
  rock.soil = 3;
  gw_node* node = reinterpret_cast<gw_node*>(&rock);  // only compared with null
  auto hit = [&](float x, Material* m, gw_node* n) {
    gw_di_hit h{};
    h.point = {x, 0, 0};
    h.material = m;
    h.node = n;
    return h;
  };
  struct Case {
    const char* what;
    std::vector<gw_di_hit> hits;
    int found;
    float x;
  } cases[] = {
      {"none", {}, 0, 0},
      {"water dropped", {hit(1, &water, node), hit(5, &rock, node)}, 1, 5},
      {"nearest wins", {hit(9, &rock, node), hit(-2, &rock, node), hit(4, nullptr, node)}, 1, -2},
      {"first of equals", {hit(3, &rock, node), hit(-3, nullptr, node)}, 1, 3},
      {"hits without a node skipped", {hit(1, &rock, nullptr)}, 0, 0},
  };
  for (const Case& c : cases) {
    // Built anew for each case because the call changes the hits it is given.
    gw_di_result r{};
    r.count = static_cast<uint8_t>(c.hits.size());
    for (size_t i = 0; i < c.hits.size(); ++i) r.hits[i] = c.hits[i];
    const qVec3 origin{0, 0, 0};
    qVec3 out{99, 99, 99};
    // From an origin of 0 the distance is |x|: -2 beats 4 and 9, while 3 and -3 tie and the
    // earlier hit stays.
    EXPECT_EQ(NearestIntersectionHit(&r, 1, &origin, &out), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(out.x, c.x) << c.what;
    }
    for (int i = 0; i < r.count; ++i)
      if (r.hits[i].material == &water) {
        // A soil 1 hit is dropped by nulling its node in the caller's result, so later readers of
        // the result see it as a hit without a node.
        EXPECT_EQ(r.hits[i].node, nullptr) << c.what;
      }
  }
}

}  // namespace
