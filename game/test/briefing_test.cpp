// The briefing screen over briefing files of the test's own, with a stub loader: sections and
// their fallback, the events a section builds, locators shown at the voice's cue points and
// hidden by REPLAY, the circles' shrinking at several frame rates, the progress bar, the keys,
// the buttons by record kind and the reallocation list, and what bad entries become.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "../../tools/hudSample.h"
#include "common/briefingLoad.h"
#include "common/options.h"
#include "common/worldState.h"
#include "input/plInput.h"
#include "messageLog.h"
#include "net/multiplayerGame.h"
#include "net/multiplayerGameState.h"
#include "pilot/pilotRecordView.h"
#include "pilot/pilotRecords.h"
#include "pilotDialogFixture.h"
#include "qPathNet.h"
#include "qSettings.h"
#include "shell/briefing.h"
#include "shell/briefingCue.h"
#include "shell/states.h"
#include "world/aiWaynet.h"
#include "world/mapBitmap.h"
#include "world/mission.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

bool gLoaded = false;
bool stubLoader() { return gLoaded; }

const char* const kButtonsDef =
    "SHARED_IMAGE_PATH \"tex\"\n"
    "BRIEFINGDIALOG ( BUTTONS (\n"
    "  ABORT (POSITION (10 448) BITMAP \"btn_normal\") REPLAY (POSITION (140 448) BITMAP \"btn_normal\")\n"
    "  VANTRY (POSITION (270 448) BITMAP \"btn_normal\") SALVAGE (POSITION (400 448) BITMAP \"btn_normal\")\n"
    "  LAUNCH (POSITION (530 448) BITMAP \"btn_normal\") LOADING (POSITION (530 410) BITMAP \"btn_off\")\n"
    "  REALLOC_LIST (POSITION (200 120) BITMAP \"list_panel\" SIZE 5)\n"
    "  REALLOC_OK (POSITION (270 240) BITMAP \"btn_normal\")))\n"
    "default ( BUTTONS ( TRANSPORT_PROGRESS (POSITION (10 420) BITMAP \"slider_base\" FILLBITMAP (\"slider_fill\" 0 "
    "0))))\n";

class BriefingTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
    gLoaded = false;
    CBriefingDialog::loadPoll = stubLoader;
    ResetNoPilotRecords();  // the campaign's first mission
    SetPilotRecord(true, 1);
  }
  void TearDown() override {
    CBriefingDialog::loadPoll = [] { return Mission().WaitForLoad(); };
    Mission().missionWaynet = nullptr;
    Mission().SetMap(nullptr);
    delete waynet_;
    FreeMapList();
    ResetNoPilotRecords();
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }
  // briefing.qrd: the common buttons, "default" and the given sections.
  static void write(const std::string& sections) { korv3test::writeFile("briefing.qrd", kButtonsDef + sections); }
  // A waynet of the mission with the nodes "alpha" and "bravo".
  void makeWaynet() {
    waynet_ = new CWaynet(PathNetAllocId(PathNetPersistentIdBase, PathNetPersistentIdBase + 100, -1), "brief");
    waynet_->AppendMarker(new CNavMarker(nullptr, "alpha", {0, 0, 0}, nullptr, 0, false, true, false, false, false));
    waynet_->AppendMarker(new CNavMarker(nullptr, "bravo", {0, 0, -80}, nullptr, 0, false, true, false, false, false));
    waynet_->AppendMarker(
        new CNavMarker(nullptr, "charlie", {0, 0, -200}, nullptr, 0, false, true, false, false, false));
    Mission().missionWaynet = waynet_;
  }
  static void step(CBriefingDialog& b, int frames = 1, float dt = 0.02f) {
    for (int i = 0; i < frames; ++i) {
      qInPoll(0);
      b.Update(dt);
    }
  }
  CWaynet* waynet_ = nullptr;
};

const char* const kTwoMarkers =
    "brief_c11 ( BUTTONS ( TRANSPORT_PROGRESS (POSITION (10 420) BITMAP \"slider_base\"))\n"
    "  SOUND (\"no_such_voice\" MARKERS (\n"
    "    ( circle (at (100 100) radius (40 10)) bogus (at (0 0)) text (at (5 5) string \"MSG_GAME_TITLE\") )\n"
    "    ( game_type (at (10 10)) triangle (at (200 200) height (8 3))\n"
    "      line (points ((0 0) (10 10) \"x\" (20 0))) bitmap (at (50 50) image \"btn_normal\") ))))\n";

TEST_F(BriefingTest, ASectionBuildsItsEventsAndAnUnknownSetUsesTheDefault) {
  write(kTwoMarkers);
  {
    CBriefingDialog b("brief_c11");
    ASSERT_NE(b.section, nullptr);
    // play, wait 0, circle, text, wait 1, game_type, triangle, line, bitmap, wait for the end.
    EXPECT_EQ(b.events.size(), 10u);
    EXPECT_EQ(b.locators.size(), 6u) << "the unknown type is skipped, the entries after it are made";
    ASSERT_EQ(b.reports.size(), 1u);
    EXPECT_EQ(b.reports[0], "Failed to create locator (bogus)");
    // The line skips the point that is not two numbers and keeps the others' order.
    auto* line = dynamic_cast<CBriefingLine*>(b.locators[4].get());
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->pointCount, 3);
    EXPECT_EQ(line->points[2].x, 20);
    // The buttons come from BRIEFINGDIALOG and start disabled; the screen is loading.
    EXPECT_EQ(b.launchButton.x, 530);
    EXPECT_EQ(b.launchButton.enabled, 0);
    EXPECT_FALSE(b.loaded);
    EXPECT_EQ(CurrentBriefing(), &b);
  }
  EXPECT_EQ(CurrentBriefing(), nullptr);
  CBriefingDialog d("brief_zz9");
  EXPECT_EQ(d.section, qRdrFind(d.fileRoot, "default"));
  EXPECT_TRUE(d.events.empty()) << "no SOUND: no events";
}

TEST_F(BriefingTest, LocatorsShowAtTheirCuesReplayHidesThemAndSpaceStopsTheVoiceOnly) {
  write(kTwoMarkers);
  CBriefingDialog b("brief_c11");
  b.StartSequence();
  CQTwoDElement* circle = b.locators[0].get();
  CQTwoDElement* gameType = b.locators[2].get();
  EXPECT_FALSE(gameType->IsHidden()) << "the record's texts show from the start";
  step(b);  // the voice: not found, every cue passes
  EXPECT_EQ(gBriefingCue.load(), 999);
  gBriefingCue.store(-1);  // as a voice that has reached no cue yet
  step(b, 3);
  EXPECT_TRUE(circle->IsHidden());
  gBriefingCue.store(0);
  step(b, 3);  // wait 0, circle, text
  EXPECT_FALSE(circle->IsHidden());
  EXPECT_FALSE(b.locators[1]->IsHidden());
  EXPECT_TRUE(b.locators[3]->IsHidden()) << "the triangle waits for cue 1";
  // REPLAY: everything hidden, game_type too, then shown again at the cues.
  b.OnCommand(CBriefingDialog::kReplay, 1, 0);
  for (auto& l : b.locators) EXPECT_TRUE(l->IsHidden());
  step(b, 12);  // the voice again (not found: 999), every marker
  for (auto& l : b.locators) EXPECT_FALSE(l->IsHidden());
  // Space: the voice and the sequence stop, the locators stay.
  plInScriptKey(57, true);
  step(b);
  plInScriptKey(57, false);
  EXPECT_EQ(gBriefingCue.load(), -1);
  EXPECT_FALSE(b.running);
  for (auto& l : b.locators) EXPECT_FALSE(l->IsHidden());
}

TEST_F(BriefingTest, ACircleShrinksThirtyFramesAtTwentyFramesASecondOrMore) {
  const struct {
    float dt;
    int frames;     // frames from 40 to 10
    int firstStep;  // pixels lost on the first frame
  } cases[] = {{0.05f, 30, 1}, {1.0f / 60, 30, 1}, {0.1f, 15, 2}, {1.0f / 15, 30, 1}};
  for (const auto& c : cases) {
    CBriefingCircle circle(100, 100, 40, 10, 0xFFFF, nullptr);
    circle.Show(-1.0f);
    circle.Update(c.dt);
    EXPECT_EQ(circle.radius, 40 - c.firstStep) << c.dt;
    EXPECT_EQ(circle.caption.x, 100 + circle.radius) << "the caption follows the radius";
    int frames = 1;
    while (circle.radius > 10 && frames < 100) {
      circle.Update(c.dt);
      ++frames;
    }
    EXPECT_EQ(frames, c.frames) << c.dt;
    circle.Update(c.dt);
    EXPECT_EQ(circle.radius, 10) << "it stays at its final radius";
  }
  CBriefingCircle small(100, 100, 2, 5, 0xFFFF, nullptr);
  small.Show(-1.0f);
  small.Update(0.02f);
  EXPECT_EQ(small.radius, 5) << "a starting radius below the final one jumps to it";
}

TEST_F(BriefingTest, TheProgressRisesByAFrameStepNeverFallsAndIsWholeOnceLoaded) {
  write("");
  CBriefingDialog b("default");
  BriefingSetLoadProgress(0.012f);
  step(b);
  EXPECT_FLOAT_EQ(b.Progress(), 0.005f);
  step(b, 5);
  EXPECT_NEAR(b.Progress(), 0.015f, 1e-6f) << "passes the target by less than a step, then holds";
  BriefingSetLoadProgress(0.0f);
  step(b);
  EXPECT_NEAR(b.Progress(), 0.015f, 1e-6f) << "never falls";
  EXPECT_NEAR(b.progressBar.fraction, 0.015f, 1e-6f);
  gLoaded = true;
  step(b);
  EXPECT_TRUE(b.loaded);
  EXPECT_FLOAT_EQ(b.progressBar.fraction, 1.0f);
  EXPECT_TRUE(b.loadingButton.IsHidden());
}

TEST_F(BriefingTest, LAndMDoNothingBeforeTheMissionHasLoaded) {
  write("");
  CBriefingDialog b("default");
  testing::internal::CaptureStdout();
  for (int key : {38, 50}) {
    plInScriptKey(key, true);
    step(b);
    plInScriptKey(key, false);
    step(b);
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(b.loaded);
  for (CIconButton* button : b.buttons) EXPECT_EQ(button->enabled, 0);
}

TEST_F(BriefingTest, TheButtonsFollowTheRecordKindOnceLoaded) {
  write("");
  const struct {
    int kind, mission;
    // enabled, hidden: ABORT, LAUNCH, VANTRY, REPLAY, SALVAGE
    int enabled[5], hidden[5];
  } cases[] = {
      {0, 1, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},  // lab
      {1, 1, {1, 1, 0, 1, 0}, {0, 0, 0, 0, 0}},  // campaign operation 1 mission 1
      {1, 2, {1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}},  // campaign, later missions
      {2, 1, {1, 1, 1, 0, 0}, {0, 0, 0, 1, 1}},  // instant action
      {4, 1, {1, 1, 0, 0, 0}, {0, 0, 1, 1, 1}},  // training
  };
  for (const auto& c : cases) {
    SetPilotRecord(true, c.kind);
    CampaignRecord().mission = c.mission;
    gLoaded = false;
    CBriefingDialog b("default");
    gLoaded = true;
    step(b);
    ASSERT_TRUE(b.loaded);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(b.Button(i).enabled, c.enabled[i]) << "kind " << c.kind << " button " << i;
      EXPECT_EQ(b.Button(i).IsHidden(), c.hidden[i] != 0) << "kind " << c.kind << " button " << i;
    }
  }
}

TEST_F(BriefingTest, AnOverflowKeepsTheButtonsDisabledUntilReallocOk) {
  write("");
  SetPilotRecord(true, 0);
  CBriefingDialog b("default");
  gLoaded = true;
  step(b);
  b.overflow.AddChassis(3);
  b.ShowReallocation(true);
  EXPECT_FALSE(b.reallocList.IsHidden());
  EXPECT_FALSE(b.reallocOk.IsHidden());
  step(b, 3);
  for (CIconButton* button : b.buttons) EXPECT_EQ(button->enabled, 0);
  b.OnCommand(CBriefingDialog::kReallocOk, 1, 0);
  EXPECT_TRUE(b.reallocList.IsHidden());
  EXPECT_EQ(b.launchButton.enabled, 1);
  EXPECT_EQ(b.vantryButton.enabled, 1);
  // Nothing over the allowance: the list does not show.
  b.overflow.Clear();
  b.ShowReallocation(true);
  EXPECT_TRUE(b.reallocList.IsHidden());
}

TEST_F(BriefingTest, BadEntriesAreCutOrSkippedAndReported) {
  makeWaynet();
  std::string points;
  for (int i = 0; i < 25; ++i) points += "(" + std::to_string(i) + " 1) ";
  const std::string longVoice(85, 'v');
  write("brief_c11 ( SOUND (\"" + longVoice + "\" MARKERS ((\n" + "  line (points (" + points + "))\n" +
        "  waypoint (label \"ALPHA\") waypoint (label \"zulu\") waypoint (radius (3 1))\n" +
        "  text (string \"MSG_GAME_TITLE\") ))))\n"
        "brief_c12 ( SOUND (\"voice\") )\n");
  {
    CBriefingDialog b("brief_c11");
    ASSERT_EQ(b.locators.size(), 2u) << "the line and the waypoint whose node exists (case ignored)";
    EXPECT_EQ(dynamic_cast<CBriefingLine*>(b.locators[0].get())->pointCount, 21);
    EXPECT_NE(dynamic_cast<CBriefingWaypoint*>(b.locators[1].get()), nullptr);
    const std::vector<std::string> expected = {
        "the voice's name is 80 characters or more: cut to 79", "a line has more than 21 points: cut to 21",
        "Failed to create locator (waypoint)", "Failed to create locator (waypoint)",
        "Failed to create locator (text)"};
    EXPECT_EQ(b.reports, expected);
  }
  CBriefingDialog voiceOnly("brief_c12");
  EXPECT_EQ(voiceOnly.events.size(), 2u) << "SOUND without MARKERS: the voice, then its end";
  ASSERT_EQ(voiceOnly.reports.size(), 1u);
}

// Places and line points far off any screen are held to the coordinate range, so that a text's
// bounds (its place plus its extent) stay inside an int when it is shown and drawn.
TEST_F(BriefingTest, LocatorsFarOffAnyScreenAreHeldToTheCoordinateRange) {
  write(
      "brief_c11 ( SOUND (\"no_such_voice\" MARKERS ((\n"
      "  text (at (307777777777777777777777777777 -307777777777777777777777777777) string \"MSG_GAME_TITLE\")\n"
      "  line (points ((1e30 -1e30) (2147483648.0 0))) ))))\n");
  CBriefingDialog b("brief_c11");
  ASSERT_EQ(b.locators.size(), 2u);
  const int far = 1 << 15;
  EXPECT_EQ(b.locators[0]->GetX(), far);
  EXPECT_EQ(b.locators[0]->GetY(), -far);
  auto* line = dynamic_cast<CBriefingLine*>(b.locators[1].get());
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(line->pointCount, 2);
  EXPECT_EQ(line->points[0].x, -far) << "out of an int's range: the processor's 0x80000000, then held";
  EXPECT_EQ(line->points[0].y, -far);
  EXPECT_EQ(line->points[1].x, -far);
  step(b, 30);
  qTwoDRect r;
  b.locators[0]->GetBounds(&r);
  EXPECT_GE(r.right, far);
}

TEST_F(BriefingTest, TheSampleBriefingDrawsAsItsReference) {
  // The sample's briefing on its large map, every locator shown and the circles at their final
  // size, the mission loaded.
  qImgArchiveContents maps;
  maps.images = hudPictures();
  ASSERT_EQ(qImgArchiveWrite("tex/rbrief.qbd", maps), 1);
  qImgAddImageArchive("brief", 0, 1);
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/maps.qrd", "maps.qrd");
  ASSERT_TRUE(LoadMapList("maps.qrd"));
  fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/briefing.qrd", "briefing.qrd");
  makeWaynet();
  clear(rgb(0, 0, 0));
  CBriefingDialog b("brief_c11");
  ASSERT_EQ(b.locators.size(), 15u);
  ASSERT_NE(b.map, nullptr);
  EXPECT_STREQ(b.map->name, "sample large");
  b.StartSequence();
  step(b, 40, 0.05f);
  for (auto& l : b.locators) EXPECT_FALSE(l->IsHidden());
  gLoaded = true;
  step(b, 2, 0.05f);
  if (plTextAvailable()) {
    EXPECT_EQ(picture("briefing.ppm"), "");
  }
}

// A pilot's campaign behind the briefing: the launch asks before leaving salvage unseen, and a
// network launch that fails leaves no handler behind.
class BriefingPilotTest : public PilotDialogTest {
 protected:
  void SetUp() override {
    SetUpPilot("dialog.qrd", "home", "Ann");
    korv3test::writeFile("briefing.qrd", kButtonsDef);
    fs::remove("dlgMessage.qrd");  // the platform's box answers: OK
    gLoaded = false;
    CBriefingDialog::loadPoll = stubLoader;
    ResetNoPilotRecords();
  }
  void TearDown() override {
    CBriefingDialog::loadPoll = [] { return Mission().WaitForLoad(); };
    ResetNoPilotRecords();
    PilotDialogTest::TearDown();
  }
  static void step(CBriefingDialog& b) {
    qInPoll(0);
    b.Update(0.02f);
  }

  MessageLog messages;  // the message boxes of this case
};

TEST_F(BriefingPilotTest, LaunchingWithTheSalvageUnseenAsksFirst) {
  SetCurrentPilot(pilot);
  ASSERT_TRUE(pilot->SelectCampaign(0));
  CCampaignRecord* c = pilot->GetCampaignRecord();
  ASSERT_NE(c, nullptr);
  c->mission = 2;
  c->missionSalvage.AddChassis(3);
  SetPilotRecord(true, PILOT_RECORD_CAMPAIGN);
  for (bool visit : {false, true}) {
    CBriefingDialog b("default");
    gLoaded = true;
    step(b);
    ASSERT_TRUE(b.loaded);
    EXPECT_EQ(b.salvageButton.enabled, 1);
    if (visit) b.OnCommand(CBriefingDialog::kSalvage, 1, 0);
    messages.Clear();
    testing::internal::CaptureStdout();
    b.OnCommand(CBriefingDialog::kLaunch, 1, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Launch: default failed\n") << "no mission was loaded";
    // The failed launch says so in a box of its own, after the salvage's question.
    const std::vector<MessageLog::Box> boxes = messages.Boxes();
    ASSERT_EQ(boxes.size(), visit ? 1u : 2u) << (visit ? "the salvage was looked at" : "the salvage is asked about");
    if (!visit) {
      EXPECT_EQ(boxes[0].caption, qLocGetString(480));
      EXPECT_EQ(boxes[0].text, qLocGetString(481));
    }
    EXPECT_NE(boxes.back().text.find("could not be started"), std::string::npos) << boxes.back().text;
  }
}

TEST_F(BriefingPilotTest, AFailedNetworkLaunchLeavesNoHandlerRegistered) {
  SetPilotRecord(true, PILOT_RECORD_MULTIPLAYER);
  CBriefingDialog b("default");
  EXPECT_TRUE(b.abortButton.IsHidden());
  testing::internal::CaptureStdout();
  gLoaded = true;
  step(b);  // loaded: a network mission launches at once
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Launch: default failed\n");
  EXPECT_FALSE(MpCurrentGame().registered);
}

TEST_F(BriefingPilotTest, BackFromTheLabTheOverflowIsListedAndHoldsTheButtonsUntilOk) {
  SetCurrentPilot(pilot);
  ASSERT_TRUE(pilot->SelectCampaign(0));
  CCampaignRecord* c = pilot->GetCampaignRecord();
  c->mission = 2;
  c->fieldBaseAllowance = 1;
  c->inventory.Clear();
  c->missionSalvage.Clear();
  SetPilotRecord(true, PILOT_RECORD_CAMPAIGN);
  CBriefingDialog b("default");
  gLoaded = true;
  step(b);
  // The lab handed back four chassis; one field base carries two.
  b.carried.Clear();
  for (int id : {1, 2, 3, 4}) b.carried.AddChassis(id);
  CLoadState load;
  load.Resume(4);
  EXPECT_EQ(c->inventory.CountChassis(), 2);
  EXPECT_EQ(b.overflow.CountChassis(), 2);
  EXPECT_FALSE(b.reallocList.IsHidden());
  step(b);
  for (CIconButton* button : b.buttons) EXPECT_EQ(button->enabled, 0);
  b.OnCommand(CBriefingDialog::kReallocOk, 1, 0);
  EXPECT_TRUE(b.reallocList.IsHidden());
  EXPECT_EQ(b.launchButton.enabled, 1);
  EXPECT_EQ(b.salvageButton.enabled, 1);
}

TEST_F(BriefingPilotTest, AbortActsOnlyOnceLoadedAndReturnsToTheMenu) {
  SetCurrentPilot(pilot);
  ASSERT_TRUE(pilot->SelectCampaign(0));
  CCampaignRecord* c = pilot->GetCampaignRecord();
  c->missionSalvage.AddChassis(3);
  SetPilotRecord(true, PILOT_RECORD_CAMPAIGN);
  CLoadState load;
  CBriefingDialog b("default", &load);
  b.OnCommand(CBriefingDialog::kAbort, 1, 0);
  EXPECT_EQ(load.next, -1) << "not loaded yet: nothing";
  gLoaded = true;
  step(b);
  b.OnCommand(CBriefingDialog::kAbort, 1, 0);
  EXPECT_EQ(load.next, GS_MAIN);
  EXPECT_TRUE(messages.Boxes().empty()) << "leaving asks nothing, whatever the salvage";
}

}  // namespace
