// Orders to the lancemates: the command keys with the order menu closed and open, the menu's
// rows and command entries, the closing sequence, the command-target marker and what happens
// when a lancemate on the menu is deleted. A fixture lance of two follows the player's mech.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../../engine/qInput/test/inputTest.h"
#include "../../engine/qTwoD/test/twodFixture.h"
#include "ai/lancemateOrders.h"
#include "ai/pocketState.h"
#include "common/axes.h"
#include "common/commands.h"
#include "common/messageText.h"
#include "common/options.h"
#include "mech/playerController.h"
#include "messageCatalogue.h"
#include "pilot/pilotRecords.h"
#include "qImage.h"
#include "qInput.h"
#include "qList.h"
#include "qReader.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "world/aiOrderNets.h"
#include "world/gameCamera.h"
#include "world/mapBitmap.h"
#include "world/sensors.h"
#include "world/worldEvents.h"
#include "worldFakes.h"

namespace {

using korv3test::FakeMech;
using korv3test::FakePilot;
using korv3test::FakeVehicle;

// A pilot that records the radio commands it is given and the cues it answers with.
class OrderedPilot : public FakePilot {
 public:
  int32_t record(const char* what, SensorContact* c) {
    orders.push_back(std::string(what) + ":" + (c && c->other ? c->GetEntity()->GetName() : "-"));
    return answer;
  }
  int32_t FollowA(SensorContact* c) override { return record("follow", c); }
  int32_t Hold(SensorContact* c) override { return record("hold", c); }
  int32_t AttackIfHostileB(SensorContact* c) override { return record("attack", c); }
  int32_t EscortIfFriendlyB(SensorContact* c) override { return record("escort", c); }
  int32_t Repair(SensorContact* c) override { return record("repair", c); }
  bool HasRadioSet() override { return true; }
  void PlayCue(const char* cue) override { cues.emplace_back(cue); }
  std::vector<std::string> orders, cues;
  int32_t answer = 1;
};

class Lancemate : public FakeMech {
 public:
  using FakeMech::FakeMech;
  const char* GetDisplayName() override { return display.empty() ? nullptr : display.c_str(); }
  std::string display;
};

class PocketMech : public StandingVehicle<CMech> {
 public:
  using StandingVehicle::StandingVehicle;
};

class PocketTest : public inputtest::InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    world.SetUp();
    ASSERT_NE(qInCmdMapInit(CMD_COUNT, nullptr), nullptr);
    CmdMapSetDefaults();
    AxisMapInit();
    SetPilotRecord(false, -1);
    ASSERT_TRUE(korv3test::OpenMessageCatalogue({{2205, "nav point"},
                                                 {2142, "Follow me"},
                                                 {2143, "Hold"},
                                                 {2195, "Attack"},
                                                 {2196, "Defend"},
                                                 {2197, "Repair"},
                                                 {2204, "Menu"}}));
    player = world.make<PocketMech>("player", 500, -500, DefaultTeamCode(0));
    player->isPlayer = 1;
    SetPlayerMech(player);
    controller = CPlayerMechController::Get(0);
    player->SetController(controller);
    for (int i = 0; i < 2; ++i) {
      Lancemate* l = world.make<Lancemate>(i ? "l2" : "l1", 520.0f + 20 * i, -500, DefaultTeamCode(0));
      l->display = i ? "Bravo" : "Alpha";
      l->controller.pilot = &pilots[i];
      pilots[i].SetOwner(l);
      l->entityFlags |= ENT_LANCEMATE | ENT_SEEN_BY_PLAYER;
      l->playerContact = contact(l, player);
      lance[i] = l;
    }
    enemy = world.make<FakeVehicle>("enemy", 500, -700, DefaultTeamCode(1));
    WorldEventsMissionLoaded();
  }
  void TearDown() override {
    WorldEventsMissionUnloaded();
    player->controller = nullptr;
    CPlayerMechController::Destroy();
    world.TearDown();
    qLocTerm();
    InputTest::TearDown();
  }
  SensorContact* contact(CWorldEntity* observer, CWorldEntity* other) {
    auto* c = new SensorContact(observer, other);
    observer->contacts.push_back(c);
    return c;
  }
  CPocketCommander* open() {
    player->OnCommand(79);
    return ActivePocketCommander();
  }
  CPocketItem& entry(const char* text) {
    for (auto& e : ActivePocketCommander()->menu->entries)
      if (e->label.find(text) != std::string::npos) return *e;
    ADD_FAILURE() << "no entry " << text;
    static CPocketItem none(nullptr, CPocketItem::kUnit, "", 0, 0);
    return none;
  }

  // The entity-test world, driven from this fixture.
  struct World : korv3test::WorldTest {
    void TestBody() override {}
    using WorldTest::make;
    using WorldTest::SetUp;
    using WorldTest::TearDown;
    using WorldTest::world_;
  } world;
  PocketMech* player = nullptr;
  CPlayerMechController* controller = nullptr;
  OrderedPilot pilots[2];
  Lancemate* lance[2] = {};
  FakeVehicle* enemy = nullptr;
};

TEST_F(PocketTest, ClosedMenuKeysOrderTheMarkedOrFriendlyTargetedLancemate) {
  // No mark and no friendly target: nobody is addressed.
  player->OnCommand(82);
  EXPECT_TRUE(pilots[0].orders.empty());
  EXPECT_TRUE(pilots[1].orders.empty());
  // Shift+F11 marks the targeted lancemate; F8 has it follow the player, its reply playing.
  player->currentTarget = contact(player, lance[1]);
  player->OnCommand(87);
  player->currentTarget = nullptr;
  player->OnCommand(82);
  EXPECT_EQ(pilots[1].orders, std::vector<std::string>{"follow:player"});
  EXPECT_EQ(pilots[1].cues, std::vector<std::string>{"follow"});
  // Ctrl+F11 unmarks; the last friendly target is addressed then.
  player->OnCommand(88);
  player->friendlyTarget = contact(player, lance[0]);
  player->OnCommand(81);
  EXPECT_EQ(pilots[0].orders, std::vector<std::string>{"hold:player"});
  EXPECT_EQ(pilots[0].cues, std::vector<std::string>{"stop"});
  // A refusal is answered on the radio.
  pilots[0].answer = 0;
  player->OnCommand(82);
  EXPECT_EQ(pilots[0].cues.back(), "disregard_order");
  // The controller stays the player's; in a network game the keys do nothing.
  EXPECT_EQ(player->controller, static_cast<CController*>(controller));
  SetPilotRecord(true, 3);
  player->OnCommand(82);
  EXPECT_EQ(pilots[0].orders.size(), 2u);
  SetPilotRecord(false, -1);
}

TEST_F(PocketTest, ClosedMenuTargetCommandsNeedALancemateAndATarget) {
  player->friendlyTarget = contact(player, lance[0]);
  player->OnCommand(84);  // attack, nothing aimed at
  EXPECT_TRUE(pilots[0].orders.empty());
  player->currentTarget = contact(player, enemy);
  player->OnCommand(84);
  player->OnCommand(85);
  EXPECT_EQ(pilots[0].orders, (std::vector<std::string>{"attack:enemy", "escort:enemy"}));
}

TEST_F(PocketTest, TheMenuListsSeenLancematesPadsToThreeRowsAndBoundCommands) {
  lance[1]->display.clear();  // no display name: no row
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  CPocketMenu& m = *pc->menu;
  EXPECT_EQ(m.candidates, 2);
  EXPECT_EQ(m.rows, 3);
  ASSERT_GE(m.entries.size(), 3u);
  EXPECT_EQ(m.entries[0]->label, "  1 Alpha");
  EXPECT_EQ(m.entries[1]->unit, nullptr);
  EXPECT_EQ(m.entries[2]->unit, nullptr);
  EXPECT_EQ(m.header.label, "   target");
  EXPECT_EQ(m.header.state, 7u);
  // The command entries start after the rows, one line each, keys and texts; the menu key has
  // no entry.
  std::vector<std::string> commands;
  for (size_t i = 3; i < m.entries.size(); ++i) {
    EXPECT_EQ(m.entries[i]->kind, CPocketItem::kCommand);
    EXPECT_EQ(m.entries[i]->y, m.y + 12 * static_cast<int>(i + 1));
    commands.push_back(m.entries[i]->label);
  }
  EXPECT_EQ(commands, (std::vector<std::string>{"F6 Attack", "F7 Defend", "F8 Follow me", "F9 Hold", "F10 Repair"}));
  EXPECT_EQ(m.bottom, m.y + 12 * (3 + 6));
  player->OnCommand(79);
}

TEST_F(PocketTest, AnUnseenLancemateGetsNoRowAndTheRowsNumberFromOne) {
  lance[0]->entityFlags &= ~ENT_SEEN_BY_PLAYER;
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(pc->menu->entries[0]->label, "  1 Bravo");
  EXPECT_EQ(pc->menu->entries[1]->unit, nullptr);
  player->OnCommand(79);
}

TEST_F(PocketTest, EnableRulesOverSelectionsAndTargets) {
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  CPocketMenu& m = *pc->menu;
  auto enabled = [&](const char* text) { return (entry(text).state & CPocketItem::kEnabled) != 0; };
  EXPECT_FALSE(enabled("Follow me"));
  player->OnCommand(27);  // key 1 ticks row 1
  EXPECT_EQ(m.selected, 1);
  EXPECT_TRUE(enabled("Follow me"));
  EXPECT_FALSE(enabled("Attack"));
  EXPECT_FALSE(enabled("Repair"));  // no field base alive
  // An enemy becomes the command target: attack, not defend.
  player->currentTarget = contact(player, enemy);
  pc->Update(0.0f);  // the key's frame: a press on the menu, no target choice
  EXPECT_EQ(gPocket.commandTarget, nullptr);
  pc->Update(0.0f);
  EXPECT_EQ(gPocket.commandTarget, enemy);
  EXPECT_EQ(m.header.label, "   nav point");  // no display name: the marker message's text
  EXPECT_TRUE(enabled("Attack"));
  EXPECT_FALSE(enabled("Defend"));
  // A friend: defend, not attack.
  player->currentTarget = contact(player, lance[1]);
  pc->Update(0.0f);
  EXPECT_EQ(m.header.label, "   Bravo");
  EXPECT_FALSE(enabled("Attack"));
  EXPECT_TRUE(enabled("Defend"));
  // The marker (a picked point) enables both.
  gPocket.commandTarget = gPocket.marker;
  m.RefreshCommands();
  EXPECT_TRUE(enabled("Attack"));
  EXPECT_TRUE(enabled("Defend"));
  // Keys 5-9 do nothing; key 1 again unticks.
  for (int code = 31; code <= 35; ++code) player->OnCommand(code);
  EXPECT_EQ(m.selected, 1);
  ++qVidFrameNumber;
  player->OnCommand(27);
  EXPECT_EQ(m.selected, 0);
  EXPECT_FALSE(enabled("Follow me"));
  player->OnCommand(79);
}

TEST_F(PocketTest, ARowKeyReachingTheControllerTwiceInAFrameTogglesOnce) {
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  OnPlayerCommand(28);  // the player's controller, then the followed mech (none here)
  player->OnCommand(28);
  EXPECT_EQ(pc->menu->selected, 1);
  player->OnCommand(79);
}

TEST_F(PocketTest, ACommandGoesToTheTickedRowsAndClosesTheMenu) {
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  EXPECT_EQ(PocketDispatch(pc, POCKET_FOLLOW), 2);  // nobody ticked
  player->OnCommand(27);
  player->OnCommand(28);
  EXPECT_EQ(PocketDispatch(pc, POCKET_HOLD), 1);
  EXPECT_EQ(pilots[0].orders, std::vector<std::string>{"hold:player"});
  EXPECT_EQ(pilots[1].orders, std::vector<std::string>{"hold:player"});
  player->OnCommand(82);  // F8 with the menu open: follow, then closed
  EXPECT_EQ(pilots[1].orders.back(), "follow:player");
  EXPECT_EQ(ActivePocketCommander(), nullptr);
  EXPECT_EQ(player->controller, static_cast<CController*>(controller));
  EXPECT_EQ(CPlayerMechController::Existing(), controller);
}

TEST_F(PocketTest, ACommandWithNoRowTickedStillClosesTheMenu) {
  ASSERT_NE(open(), nullptr);
  player->OnCommand(81);
  EXPECT_EQ(ActivePocketCommander(), nullptr);
  EXPECT_EQ(player->controller, static_cast<CController*>(controller));
  EXPECT_TRUE(pilots[0].orders.empty());
}

TEST_F(PocketTest, AttackingThePickedPointGivesTheMarkerTheUnitsLowestEnemyTeam) {
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  CWorldEntity* marker = gPocket.marker;
  ASSERT_NE(marker, nullptr);
  EXPECT_STREQ(marker->GetDisplayName(), "nav point");
  EXPECT_EQ(marker->alive, 0);
  player->OnCommand(27);
  gPocket.commandTarget = marker;
  EXPECT_EQ(PocketDispatchTarget(pc, POCKET_ATTACK), 1);
  EXPECT_EQ(pilots[0].orders, std::vector<std::string>{"attack:cmd_target.flt"});
  EXPECT_EQ(marker->teamMask, 1u << 2);  // the lance is team 1: its lowest enemy is team 2
  EXPECT_TRUE(lance[0]->IsEnemy(marker));
  EXPECT_EQ(PocketDispatchTarget(pc, POCKET_ESCORT), 1);
  EXPECT_EQ(marker->teamMask, 1u << 1);
  EXPECT_TRUE(lance[0]->IsAlly(marker));
  // A unit without enemies makes it team 31.
  lance[0]->enemies = 0;
  PocketFixMarkerTeam(lance[0], POCKET_ATTACK);
  EXPECT_EQ(marker->teamMask, 1u << 31);
  player->OnCommand(79);
}

TEST_F(PocketTest, AnEnabledEntryClosesTheMenuThroughTheClosingSequence) {
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  player->OnCommand(27);
  pc->SetJumpJet(1);
  // Frame k: the follow entry is clicked.
  entry("Follow me").OnPress();
  pc->Update(1.0f / 30);
  EXPECT_EQ(pc->closingState, 1);
  EXPECT_EQ(pc->trigger, 0);
  for (int frame = 1; frame <= 3; ++frame) {
    pc->Update(1.0f / 30);
    EXPECT_EQ(pc->flags & 1, 0) << frame;  // no fire or jump yet
    EXPECT_EQ(pc->GetJumpJet(), 0.0f);
  }
  pc->Update(1.0f / 30);  // k + 4: the camera is back
  EXPECT_EQ(pc->flags & 1, 1);
  pc->Update(1.0f / 30);
  EXPECT_EQ(pc->replacementRequest, 0);
  pc->Update(1.0f / 30);  // k + 6: finished
  EXPECT_EQ(pc->replacementRequest, 1);
  pc->throttle = 0.5f;
  // The mech takes the next controller: the order runs and the player's controller is back,
  // with the throttle kept.
  CControlInput* next = pc->NextController();
  EXPECT_EQ(next, static_cast<CControlInput*>(controller));
  EXPECT_EQ(pilots[0].orders, std::vector<std::string>{"follow:player"});
  EXPECT_EQ(ActivePocketCommander(), nullptr);
  EXPECT_FLOAT_EQ(controller->throttle, 0.5f);
  player->SetController(controller);
}

TEST_F(PocketTest, ADisabledEntryOnlyPlaysAndTheHeaderTogglesLikeARow) {
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  entry("Follow me").OnPress();
  EXPECT_EQ(pc->activation, 2);
  EXPECT_EQ(pc->chosenType, POCKET_MENU);
  pc->menu->Toggle(pc->menu->header);
  EXPECT_EQ(pc->menu->selected, 1);
  pc->menu->Toggle(pc->menu->header);
  EXPECT_EQ(pc->menu->selected, 0);
  player->OnCommand(79);
}

TEST_F(PocketTest, ADeletedLancemateLeavesNothingDangling) {
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  player->OnCommand(27);
  player->currentTarget = contact(player, lance[0]);
  pc->Update(0.0f);
  pc->Update(0.0f);
  ASSERT_EQ(gPocket.commandTarget, lance[0]);
  player->currentTarget = nullptr;
  ForgetEntityEverywhere(lance[0]);
  delete lance[0];
  lance[0] = nullptr;
  EXPECT_EQ(pc->menu->entries[0]->unit, nullptr);
  EXPECT_EQ(pc->menu->entries[0]->label, "");
  EXPECT_EQ(pc->menu->selected, 0);
  EXPECT_EQ(gPocket.commandTarget, nullptr);
  EXPECT_EQ(pc->menu->headerTarget, nullptr);
  pc->Update(0.0f);
  EXPECT_EQ(PocketDispatch(pc, POCKET_FOLLOW), 2);
  player->OnCommand(79);
}

TEST_F(PocketTest, TheCommandTableTakesOnlyBoundKeysAndBoundedTexts) {
  std::string longText(100, 'x');
  ASSERT_TRUE(korv3test::OpenMessageCatalogue({{2142, longText}}));
  qInCmdSetKeyA(0, 84);
  qInCmdSetKeyB(0, 84);
  BuildPocketCommandTable();
  const auto& table = PocketCommandTable();
  ASSERT_EQ(table.size(), 5u);
  EXPECT_EQ(table[0].type, POCKET_ESCORT);
  EXPECT_EQ(std::strlen(table[1].text), 63u);
  EXPECT_STREQ(table[1].keyName, "F8");
  EXPECT_EQ(table[4].type, POCKET_MENU);
}

TEST_F(PocketTest, UnloadingTheMissionWithTheMenuOpenGivesTheMechItsControllerBack) {
  ASSERT_NE(open(), nullptr);
  WorldEventsMissionUnloaded();
  EXPECT_EQ(ActivePocketCommander(), nullptr);
  EXPECT_EQ(player->controller, static_cast<CController*>(controller));
  EXPECT_EQ(CPlayerMechController::Existing(), controller);
  WorldEventsMissionLoaded();
}

TEST_F(PocketTest, TheMechsDeathOrAReleaseClosesTheMenu) {
  for (bool death : {true, false}) {
    CPocketCommander* pc = open();
    ASSERT_NE(pc, nullptr);
    if (death)
      pc->OnOwnerDestroyed();
    else
      EXPECT_TRUE(pc->Release());
    EXPECT_EQ(ActivePocketCommander(), nullptr) << death;
    EXPECT_EQ(player->controller, static_cast<CController*>(controller)) << death;
    EXPECT_EQ(CPlayerMechController::Existing(), controller) << death;
  }
}

TEST_F(PocketTest, TheMarkerListenerMakesAndDropsItsState) {
  EXPECT_NE(gPocket.marker, nullptr);
  ASSERT_NE(open(), nullptr);
  qErrClearRecords();
  WorldEventsMissionLoaded();  // loaded twice, a commander still active
  EXPECT_EQ(qErrCount("sounds are already loaded?"), 1);
  EXPECT_EQ(qErrCount("leftover pocket commander?"), 1);
  EXPECT_EQ(ActivePocketCommander(), nullptr);
  // The forgotten commander is still the mech's controller: the test takes it back.
  CController* pc = player->controller;
  player->SetController(controller);
  CPlayerMechController::SetExisting(controller);
  delete pc;
  WorldEventsMissionUnloaded();
  EXPECT_EQ(gPocket.marker, nullptr);
  EXPECT_EQ(gPocket.commandTarget, nullptr);
  WorldEventsMissionLoaded();
}

}  // namespace

namespace {

TEST_F(PocketTest, TheTextsComeFromTheGamesMessageLibrary) {
  qLocTerm();
  ASSERT_EQ(qLocInit((std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg").c_str()), 1);
  BuildPocketCommandTable();
  EXPECT_STREQ(PocketCommandTable()[2].text, "Order: form on me");
  WorldEventsMissionUnloaded();
  WorldEventsMissionLoaded();
  ASSERT_NE(gPocket.marker, nullptr);
  EXPECT_STREQ(gPocket.marker->GetDisplayName(), "Picked point");
  qLocTerm();
}

}  // namespace

namespace {

// The menu drawn on the headless display in software, with the menu's font: the lancemates'
// places and the picked point come from a map picture of 1 m a pixel.
class PocketPictureTest : public PocketTest {
 protected:
  void SetUp() override {
    PocketTest::SetUp();
    if (HasFatalFailure()) return;
    plTimeSetManual(true);
    plVidResetDeviceList();
    plVidRequestPixelFormat({});
    testing::internal::CaptureStdout();
    qVidInit();
    testing::internal::GetCapturedStdout();
    qRndrInit();
    ASSERT_EQ(qVidOpen(window_, 0, 1, 5), 0);
    qRndrRect rect{0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};
    qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, qVidGetDisplayPitch());
    qRndrOpen();
    ASSERT_EQ(qVidLockDisplaySurface(), 0);
    qTwoDSetOptions(0, 640, 480);
    OptionsSetDisplaySize(640, 480);
    qListPoolInit(64);
    qRdrInit(nullptr);
    qImgInit(nullptr, 0);
    korv3test::writeFile("fonts.qrd",
                         "WINDOWS_FONTS (\"ia_small_grey\" (face \"Arial\" height -11 color (190 190 190)))\n");
    qImgLoadFonts("fonts.qrd");
    map.offset = {800, 0, -200};
    map.mpp = map.inverseMpp = 1.0f;
    started = true;
  }
  void TearDown() override {
    if (ActivePocketCommander()) player->OnCommand(79);
    if (started) {
      qImgShutdown();
      qRdrTerm();
      qPathListFreeDefault();
      qListPoolTerm();
      qRndrShutdown();
      qVidClose();
    }
    PocketTest::TearDown();
  }
  static void fill(uint16_t c) {
    for (int y = 0; y < qVidGetDisplayHeight(); ++y) {
      auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(qVidGetDisplayPixels()) +
                                              static_cast<size_t>(y) * qVidGetDisplayPitch());
      for (int x = 0; x < qVidGetDisplayWidth(); ++x) row[x] = c;
    }
  }
  // The mouse at a screen point, its left button as given, one input frame.
  void mouse(int x, int y, int leftChange = 0) {
    if (leftChange) plInScriptMouseButton(0, leftChange > 0);
    qInPoll(1);
    const plRect client = plWindowClientRect(window_);
    qInMouseSetScreenPos(x + client.left, y + client.top);
  }
  CMapBitmap map{nullptr};
  bool started = false;
};

TEST_F(PocketPictureTest, TheOpenMenuWithLinesToTheUnitsAndTheTargetTriangle) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  CPocketMenu& m = *pc->menu;
  EXPECT_EQ(m.x, 500);
  EXPECT_EQ(m.y, 95);
  EXPECT_GT(m.right, m.x);
  player->OnCommand(27);  // row 1 ticked
  pc->Update(0.0f);
  // The point picked on the map is the command target; the cursor rests on the follow entry.
  pc->mapBitmap = &map;
  pc->pickedPoint = {600, 0, -400};
  pc->targetPoint = &pc->pickedPoint;
  gPocket.commandTarget = gPocket.marker;
  m.header.label = "   nav point";
  m.header.SetText(m.header.label.c_str());
  m.RefreshCommands();
  CPocketItem& follow = entry("Follow me");
  mouse(follow.x + 2, follow.y + 3);
  m.RouteMouse();
  pc->mapBitmap = &map;  // the step takes the map from the HUD (there is none here)
  EXPECT_EQ(follow.state, CPocketItem::kEnabled | CPocketItem::kMouseOver);
  fill(twodtest::rgb(20, 24, 28));
  pc->activation = 2;
  PocketMenuDraw(0.0f);
  EXPECT_EQ(pc->activation, 0);  // what was pressed has been seen
  EXPECT_TRUE(m.entries[0]->lineShown);
  EXPECT_TRUE(m.entries[1]->lineShown);
  EXPECT_FALSE(m.entries[2]->lineShown);  // an empty row has no line
  EXPECT_TRUE(m.triangleShown);
  EXPECT_EQ(korv3test::comparePicture16(korv3test::testDir() + "/pocket_menu.ppm", qVidGetDisplayPixels(), 640, 480,
                                        qVidGetDisplayPitch(), 6),
            "");
  pc->mapBitmap = nullptr;
}

// The game's own texts ("F6 Order: attack my target" ...) are wider than the 140 pixels the
// menu is given from the display's right edge: the menu moves left until its widest line ends
// inside the display, at 640 and at 800 pixels, and its lines keep their order and spacing.
TEST_F(PocketPictureTest, WithTheGamesTextsEveryLineEndsInsideTheDisplay) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
  qLocTerm();
  ASSERT_EQ(qLocInit((std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg").c_str()), 1);
  BuildPocketCommandTable();
  for (int width : {640, 800}) {
    SCOPED_TRACE(width);
    OptionsSetDisplaySize(width, width * 3 / 4);
    CPocketCommander* pc = open();
    ASSERT_NE(pc, nullptr);
    const CPocketMenu& m = *pc->menu;
    int widest = 0;
    for (const auto& e : m.entries)
      if (!e->label.empty()) {
        widest = std::max(widest, e->GetWidth());
        EXPECT_LE(e->x + e->GetWidth(), width) << e->label;
        EXPECT_EQ(e->x, m.x) << e->label;
      }
    EXPECT_GT(widest, 140) << "the texts this test is about";
    EXPECT_LE(m.right, width - 8);
    EXPECT_LT(m.x, width - 140);
    EXPECT_EQ(m.y, 95);
    player->OnCommand(79);
  }
  OptionsSetDisplaySize(640, 480);
}

TEST_F(PocketPictureTest, TheMouseTicksARowAndClicksAnEnabledEntry) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  CPocketMenu& m = *pc->menu;
  CPocketItem& row = *m.entries[1];
  // A click on row 2 ticks it; the cursor on it shows as bit 0.
  mouse(row.x + 2, row.y + 3, +1);
  pc->Update(0.0f);
  EXPECT_EQ(row.state & CPocketItem::kMouseOver, CPocketItem::kMouseOver);
  EXPECT_EQ(m.selected, 0);
  mouse(row.x + 2, row.y + 3, -1);
  pc->Update(0.0f);
  EXPECT_EQ(m.selected, 1);
  EXPECT_EQ(row.state & CPocketItem::kSelected, CPocketItem::kSelected);
  // Away from it: the cursor bit goes.
  mouse(10, 10);
  pc->Update(0.0f);
  EXPECT_EQ(row.state & CPocketItem::kMouseOver, 0u);
  // A click on the follow entry starts the closing sequence with that order.
  CPocketItem& follow = entry("Follow me");
  mouse(follow.x + 2, follow.y + 3, +1);
  pc->Update(0.0f);
  mouse(follow.x + 2, follow.y + 3, -1);
  pc->Update(0.0f);
  EXPECT_EQ(pc->chosenType, POCKET_FOLLOW);
  EXPECT_EQ(pc->closingState, 1);
  // A click on open screen does nothing to the lines.
  mouse(10, 10, +1);
  mouse(10, 10, -1);
  pc->Update(0.0f);
  EXPECT_EQ(m.selected, 1);
}

// The same menu over the mission camera's view: the lines end on the units' projections and
// the triangle on an aimed entity takes its size from the depth; behind the camera it has none.
TEST_F(PocketPictureTest, OnTheCamerasViewTheLinesAndTheTriangleFollowTheProjection) {
  if (!plTextAvailable()) GTEST_SKIP() << "no text rendering";
  gw_node* cameraNode = gwCameraNew();
  gwCameraSetWorld(cameraNode, world.world_);
  gwNodeAddChild(world.world_, cameraNode);
  gwCameraSetFOV(cameraNode, 1.5707964f, 1.2f);
  gwCameraSetNearFarClip(cameraNode, 1.0f, 800.0f);
  auto camera = std::make_unique<CGameCamera>(cameraNode);
  CPocketCommander* pc = open();
  ASSERT_NE(pc, nullptr);
  // Placed after the menu has chosen its camera mode: 120 m behind the lance, facing -z.
  gwCameraSetTranslate(cameraNode, 520, 20, -380);
  gwCameraSetRotate(cameraNode, 0, 0, 0);
  gwListFlushUpdates();
  player->OnCommand(28);  // row 2 ticked
  pc->Update(0.0f);
  // The enemy ahead is the command target.
  player->currentTarget = contact(player, enemy);
  pc->Update(0.0f);
  ASSERT_EQ(gPocket.commandTarget, enemy);
  fill(twodtest::rgb(20, 24, 28));
  PocketMenuDraw(0.0f);
  CPocketMenu& m = *pc->menu;
  EXPECT_TRUE(m.entries[0]->lineShown);
  EXPECT_TRUE(m.triangleShown);
  EXPECT_GT(m.triangle.size, 0.0f);
  EXPECT_LT(m.triangle.GetX(), 320) << "the enemy stands left of the camera's line";
  EXPECT_EQ(korv3test::comparePicture16(korv3test::testDir() + "/pocket_menu_view.ppm", qVidGetDisplayPixels(), 640,
                                        480, qVidGetDisplayPitch(), 6),
            "");
  // Turned round, the enemy is behind the camera: the triangle has no size.
  gwCameraSetRotate(cameraNode, 0, 3.1415927f, 0);
  gwListFlushUpdates();
  PocketMenuDraw(0.0f);
  EXPECT_EQ(m.triangle.size, 0.0f);
  player->OnCommand(79);
  camera.reset();
}

}  // namespace
