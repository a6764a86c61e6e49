// The Mech AI dialog's model over two AI vehicles of a test world: one dialog at a time, the
// side choice and the team code, edits stored for the vehicle they were made on, the "Set
// Value" boxes against the definition's "Initial" values, the strategy list and the checks that
// refuse a value and keep the old one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "../../test/aiFixture.h"
#include "ai/aivReader.h"
#include "devtools/mechAiDialog.h"
#include "devtools/netEditDialog.h"
#include "devtools/openDialogs.h"
#include "devui/plDevUi.h"
#include "qGame.h"

namespace {

using korv3test::AiTest;
using korv3test::DrivingVehicle;
using korv3test::RecordingPilot;

class MechAiDialogTest : public AiTest {
 protected:
  void SetUp() override {
    AiTest::SetUp();
    for (int i = 0; i < 2; ++i) {
      pilots[i] = std::make_unique<RecordingPilot>();
      pilots[i]->block.teamCode = 2;
      vehicles[i] = drive(pilots[i].get(), 100.0f * i, 0, 0, i == 0 ? "ai_one" : "ai_two");
    }
  }
  void TearDown() override {
    if (CMechAiDialog* d = gMechAiDialog) d->Close();
    ASSERT_EQ(gMechAiDialog, nullptr);
    SetPlayerMech(nullptr);
    AiVehicleDefList().Free();
    for (auto& p : pilots) p.reset();
    AiTest::TearDown();
  }
  CAiVehicleDef Stored(const char* name) {
    CAiVehicleDef d;
    EXPECT_NE(d.Load(name), nullptr) << name;
    return d;
  }
  std::unique_ptr<RecordingPilot> pilots[2];
  DrivingVehicle* vehicles[2] = {};
};

TEST_F(MechAiDialogTest, OpensOnceListsTheAiVehiclesAndLoadsTheFirst) {
  CMechAiDialog* d = MechAiDialogOpen();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(MechAiDialogOpen(), d);
  const CDevControl& list = d->Ctl(1239);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[0], "ai_one");
  EXPECT_EQ(list.items[1], "ai_two");
  EXPECT_EQ(d->CurrentVehicle(), 0);
  // The strategy list in key order, the chassis list with "default" first.
  const CDevControl& strategies = d->Ctl(1233, MAP_ATTACK);
  ASSERT_EQ(strategies.items.size(), 5u);
  EXPECT_EQ(strategies.items[4], "Random Move");
  EXPECT_EQ(d->Ctl(1274, MAP_P2).items.size(), 20u);
  EXPECT_EQ(d->Ctl(1274, MAP_P2).itemData[0], -1);
  // A vehicle without a definition is given one from its running pilot.
  EXPECT_EQ(Stored("ai_one").block.acquisitionRange, pilots[0]->block.acquisitionRange);
  // Every set-value state starts at "leave".
  for (int s = 0; s < MSV_COUNT; ++s) EXPECT_EQ(d->SetValueState(static_cast<MechAiSetValue>(s)), 2);
}

TEST_F(MechAiDialogTest, SideRadiosGiveTeamCodesFromThePlayersMasks) {
  DrivingVehicle* player = make<DrivingVehicle>("player", 0, -500, 1);  // team 1
  SetPlayerMech(player);
  CMechAiDialog* d = MechAiDialogOpen();
  d->SelectPage(1);         // p2
  EXPECT_EQ(d->Side(), 1);  // the vehicles' team 2 is the player's enemy
  d->Click(1199, MAP_P2);   // Other: the lowest team in neither mask is team 0
  EXPECT_EQ(d->Params().block.teamCode, 0);
  EXPECT_EQ(d->Ctl(1111, MAP_P2).text, "0");
  d->Click(1197, MAP_P2);  // Friend: the player's allies are team 1
  EXPECT_EQ(d->Params().block.teamCode, 1);
  // Typing a code and leaving the edit recomputes the side.
  d->SetText(1111, "2", MAP_P2);
  d->LeaveEdit(1111, MAP_P2);
  EXPECT_EQ(d->Side(), 1);
  EXPECT_EQ(d->Ctl(1198, MAP_P2).state, 1);
}

TEST_F(MechAiDialogTest, AnEditIsStoredForTheVehicleItWasMadeOn) {
  CMechAiDialog* d = MechAiDialogOpen();
  d->SetText(1209, "123", MAP_P1);  // activation range, plain in the dialog
  d->Select(1239, 1);
  EXPECT_EQ(d->CurrentVehicle(), 1);
  EXPECT_FLOAT_EQ(Stored("ai_one").block.activationRange, 123.0f * 123.0f);
  EXPECT_FLOAT_EQ(pilots[0]->block.activationRange, 123.0f * 123.0f);
  EXPECT_FLOAT_EQ(pilots[1]->block.activationRange, CAiPilotParams().block.activationRange);
  // The second vehicle's fields show its own value.
  EXPECT_EQ(d->Ctl(1209, MAP_P1).text, "500");
}

TEST_F(MechAiDialogTest, SetValueBoxesChooseWhatTheRunningPilotGets) {
  struct Case {
    const char* name;
    int enableNow;  // the three-state box
    int32_t runningAfter;
  } cases[] = {{"indeterminate keeps the running value", 2, 0}, {"set gives 1", 1, 1}, {"clear gives 0", 0, 0}};
  for (const Case& c : cases) {
    pilots[0]->block.enabled = 0;
    CMechAiDialog* d = MechAiDialogOpen();
    d->Ctl(1217, MAP_P1).state = 1;  // "Enable Initial"
    d->Ctl(1257, MAP_P1).state = c.enableNow;
    d->Click(12321);
    EXPECT_EQ(Stored("ai_one").block.enabled, 1) << c.name;
    EXPECT_EQ(pilots[0]->block.enabled, c.runningAfter) << c.name;
    EXPECT_EQ(d->SetValueState(MSV_ENABLED), 2) << c.name;
    d->Close();
    AiVehicleDefList().Free();
  }
}

TEST_F(MechAiDialogTest, StrategyListStoresItsKeyAndTheAttackPageExchanges) {
  CMechAiDialog* d = MechAiDialogOpen();
  d->SelectPage(2);  // Attack
  CDevControl& strategy = d->Ctl(1233, MAP_ATTACK);
  d->Select(1233, strategy.SelectString("Random Move"), MAP_ATTACK);
  d->SelectAttackPage(4);  // Random Move's own page: the pattern distance
  d->SetText(1220, "75", MAP_RANDOM);
  d->Click(12321);
  EXPECT_EQ(pilots[0]->block.attackMode, 4);
  EXPECT_FLOAT_EQ(pilots[0]->block.patternDistance, 75.0f);
  EXPECT_EQ(d->Ctl(1233, MAP_ATTACK).SelectedText(), "Random Move");
}

TEST_F(MechAiDialogTest, RefusedValuesKeepTheOldOnesAndSayWhy) {
  CMechAiDialog* d = MechAiDialogOpen();
  struct Case {
    int tab, page, id;
    const char* text;
  } cases[] = {
      {1, MAP_P2, 1243, "abcdefghijklmnopqrstuvwxyz0123456"},  // 33 characters
      {1, MAP_P2, 1284, "101"},                                // skin 0..100
      {1, MAP_P2, 1203, "400"},                                // yaw -360..360
      {2, MAP_ATTACK, 1272, "1000.5"},                         // accuracy 0..1000
      {0, MAP_P1, 1209, "12x"},                                // not a number
  };
  pilots[0]->pilotName = "Ann";
  AiVehicleDefList().Free();
  d->Click(1237);  // Refresh: the definition is made again from the renamed pilot
  for (const Case& c : cases) {
    d->SelectPage(c.tab);
    const CAiPilotParams before(*pilots[0]);
    d->SetText(c.id, c.text, c.page);
    d->Click(12321);
    EXPECT_FALSE(d->Refusal().empty()) << c.text;
    EXPECT_STREQ(pilots[0]->pilotName.c_str(), "Ann") << c.text;
    EXPECT_EQ(pilots[0]->block.skin, before.block.skin) << c.text;
    EXPECT_EQ(pilots[0]->block.initialYaw, before.block.initialYaw) << c.text;
    EXPECT_EQ(pilots[0]->block.accuracy, before.block.accuracy) << c.text;
    // The field shows the kept value again.
    d->UpdateData(false);
  }
  // Within the limits the values are taken.
  d->SelectPage(1);
  d->SetText(1243, std::string(32, 'n'), MAP_P2);
  d->SetText(1203, "90", MAP_P2);
  d->Click(12321);
  EXPECT_TRUE(d->Refusal().empty());
  EXPECT_EQ(std::string(pilots[0]->pilotName.c_str()), std::string(32, 'n'));
  EXPECT_NEAR(pilots[0]->block.initialYaw, 3.14159265f / 2, 1e-6f);
}

TEST_F(MechAiDialogTest, ValveConditionsAreMadeForATypedName) {
  CMechAiDialog* d = MechAiDialogOpen();
  d->SelectPage(6);  // Valve
  d->SetText(1176, "v_alarm", MAP_VALVE);
  d->LeaveEdit(1176, MAP_VALVE);
  EXPECT_EQ(d->ChosenValve(), "v_alarm");
  d->Click(1180, MAP_VALVE);  // Health
  d->SetText(1192, "0.5", MAP_VALVE);
  d->Click(12321);
  ASSERT_NE(pilots[0]->Conditions(), nullptr);
  CAiParamCondition* c = pilots[0]->Conditions()->FindByValveName("v_alarm");
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->flags & AIC_HEALTH);
  EXPECT_FLOAT_EQ(c->healthThreshold, 0.5f);
  // "0" or an empty name chooses no valve.
  d->SetText(1176, "0", MAP_VALVE);
  d->LeaveEdit(1176, MAP_VALVE);
  EXPECT_EQ(d->ChosenValve(), "");
}

TEST_F(MechAiDialogTest, NetEditButtonOpensOneNetDialog) {
  CMechAiDialog* d = MechAiDialogOpen();
  d->SelectPage(1);
  d->Click(1250, MAP_P2);
  CNetEditDialog* net = gNetEditDialog;
  ASSERT_NE(net, nullptr);
  d->Click(1250, MAP_P2);
  EXPECT_EQ(gNetEditDialog, net);
  net->Click(IDCANCEL);
  EXPECT_EQ(gNetEditDialog, nullptr);
}

}  // namespace

namespace {

// The dialog's own view over every tab: drawn for a few frames with the mouse walking over
// the tab row, nothing may go wrong, and the page shown follows the tab.
TEST_F(MechAiDialogTest, ItsWindowDrawsEveryPage) {
  CMechAiDialog* d = MechAiDialogOpen();
  ASSERT_NE(d, nullptr);
  std::vector<uint16_t> px(640 * 480, 0);
  plDevUiInput in;
  std::set<int> pages;
  for (int x = 30; x < 400; x += 12)
    for (bool down : {false, true, false}) {
      in.x = x;
      in.y = 20 + 19 + 4 + 20 + 4 + 8;  // the page tabs under the vehicle list
      in.down[0] = down;
      plDevUiFrame(in, 1.0f / 30, 640, 480);
      plDevUiRender(px.data(), 640, 480, 1280, 0xF800, 0x07E0, 0x001F);
      pages.insert(d->PageTab());
    }
  EXPECT_NE(std::count(px.begin(), px.end(), uint16_t{0}), 640 * 480);
  EXPECT_GT(pages.size(), 3u) << "the clicks on the tab row change the page";
  EXPECT_EQ(gMechAiDialog, d);
}

}  // namespace

namespace {

// The "pause" box stops the game's passes and clearing it starts them again.
class PausedGameApp : public CQGameApp {
 public:
  CQGameFrame* CreateMainFrame() override { return nullptr; }
};

TEST_F(MechAiDialogTest, ThePauseBoxStopsTheGameAndClearingItRunsItAgain) {
  PausedGameApp app;
  app.Activate();
  CMechAiDialog* d = MechAiDialogOpen();
  ASSERT_NE(d, nullptr);
  d->Click(1218);
  EXPECT_EQ(app.IsActive(), 0) << "checked: the game pauses";
  d->Click(1218);
  EXPECT_EQ(app.IsActive(), 1) << "cleared: the game runs again";
}

}  // namespace
