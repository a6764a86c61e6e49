// The result screen over the sample WINMENU: the time, the score list's mission and career
// scores, the rank icon, and what failed or assisted play shows, for a campaign and an
// instant-action wave game; a won campaign mission of four pilots drawn as its reference.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/options.h"
#include "common/worldState.h"
#include "core/plText.h"
#include "mech/mech.h"
#include "mech/standingVehicleBase.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecordView.h"
#include "pilot/pilotRecords.h"
#include "qEntity.h"
#include "qSave.h"
#include "qSettings.h"
#include "qUtil.h"
#include "shell/winState.h"
#include "testSupport.h"
#include "world/mission.h"
#include "world/vehicleNames.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

// Builds the result dialog over a finished mission kept in shared state and reads its fields,
// labels and icons right after construction. The fixture loads the options and messages and puts
// three objectives, two of them completed, into the mission. Each test then picks the campaign or
// instant-action record and sets flags, scores, salvage or mechs before the dialog exists, since
// the dialog works from that state. A second fixture adds a pilot profile with its own save
// directory and runs the whole win state, then loads the profile again from disk. The mission and
// records outlive a test, so changed values are put back at its end.
class WinDialogTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    const std::string src = std::string(KORV3_SOURCE_DIR) + "/data/";
    // The three files are copied into the working directory first, because the options and message
    // loaders below open them by bare name.
    fs::copy_file(src + "sample/detail.qrd", "detail.qrd", fs::copy_options::overwrite_existing);
    fs::copy_file(src + "sample/dlgWin.qrd", "dlgWin.qrd", fs::copy_options::overwrite_existing);
    fs::copy_file(src + "korv3Msg.msg", "korv3Msg.msg", fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
    qLocInit("korv3Msg.msg");
    CMission& m = Mission();
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds, which the dialog must show as
    // 01:02:05.
    m.elapsed = 3725.0f;
    primary = new CObjectiveGroup;
    for (int k = 0; k < 3; ++k) {
      auto* o = new CObjective;
      o->text = "Objective " + std::to_string(k);
      // Objectives 0 and 1 are done and 2 is not, so a mission is worth 2 x 2500 = 5000.
      o->completed = k < 2;
      primary->Append(o);
    }
    // The group's own flag is set by hand, although its third objective is still open.
    primary->completed = true;
    m.objectives.primary = primary;
  }
  void TearDown() override {
    CMission& m = Mission();
    // The mission lets go of the group before it is deleted, so the shared mission never points at
    // freed memory.
    m.objectives.primary = nullptr;
    delete primary;
    m.elapsed = 0.0f;
    m.salvage.Clear();
    m.failed = m.finished = m.cheat = false;
    SetPilotRecord(false, -1);
    qLocTerm();
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }
  // Counts labels from 1, so n must be at least 1. A label past the end gives "?", which fails the
  // comparison instead of reading outside the vector.
  static std::string label(CQTwoDButton& b, int n) {
    return n <= static_cast<int>(b.normalLabels.size()) ? b.normalLabels[size_t(n - 1)]->GetLastText() : "?";
  }
  CObjectiveGroup* primary = nullptr;
};

TEST_F(WinDialogTest, ACampaignMissionScoresItsObjectivesIntoTheCareer) {
  SetPilotRecord(true, PILOT_RECORD_CAMPAIGN);
  // Both career values, 245000 and 250000, give rank 2, so the rows differ in score, icons and
  // captions but not in rank.
  const struct {
    bool failed, assisted;
    int career, rank;
    bool replay, salvage;
    int result, continueCaption;
  } cases[] = {
      {false, false, 250000, 2, true, true, 385, 372},  // 245000 + 2 x 2500
      {false, true, 245000, 2, false, true, 385, 371},  // assisted: no points, no replay
      {true, false, 245000, 2, false, false, 384, 371},
  };
  for (const auto& c : cases) {
    Mission().failed = c.failed;
    Mission().cheat = c.assisted;
    // Score and salvage are set anew for each row, so that every dialog starts from 245000 points
    // and a single chassis.
    CampaignRecord().score = 245000;
    Mission().salvage.Clear();
    Mission().salvage.AddChassis(5);
    CWinDialog d(nullptr, 2, 3, false);
    ASSERT_TRUE(d.loaded);
    EXPECT_EQ(d.timeText, "01:02:05");
    EXPECT_EQ(label(d.title, 4), "01:02:05");
    EXPECT_EQ(label(d.title, 2), qLocGetString(c.result)) << c.failed;
    EXPECT_EQ(label(d.continueIcon, 1), qLocGetString(c.continueCaption)) << c.failed << c.assisted;
    // The mission score is 5000 in all three rows; failure and assistance only keep it from being
    // added to the career.
    EXPECT_EQ(d.missionScore, 5000);
    EXPECT_EQ(d.careerScore, c.career) << c.failed << c.assisted;
    EXPECT_EQ(d.rank, c.rank);
    EXPECT_EQ(d.rankIcon.imageName, "icon_rank2_green");
    EXPECT_EQ(label(d.rankIcon, 1), qLocGetString(474));
    EXPECT_EQ(!d.replayIcon.IsHidden(), c.replay) << c.failed << c.assisted;
    EXPECT_EQ(!d.salvageList.IsHidden(), c.salvage) << c.failed << c.assisted;
    if (c.salvage) {
      EXPECT_EQ(d.salvageList.ItemCount(), 2) << "the heading and the mission's chassis";
    }
    // The objectives' rows: two completed at 2500, the third marked not done.
    int completed = 0, notDone = 0;
    // Rows are found by their text, not by their position, so the check does not depend on the
    // order of the labels. Each comparison adds 1 on a match.
    for (const auto& l : d.scoreLabels) {
      completed += std::string(l->GetLastText()) == "2500";
      notDone += std::string(l->GetLastText()) == qLocGetString(387);
    }
    EXPECT_EQ(completed, 2);
    EXPECT_EQ(notDone, 1);
  }
}

TEST_F(WinDialogTest, AnInstantActionWaveGameScoresItsWaves) {
  SetPilotRecord(true, PILOT_RECORD_INSTANT_ACTION);
  CInstantActionRecord& ia = InstantActionRecord();
  // Three waves won in this run, the last being wave 5, give 3 x 1000 plus 500 + 400 + 300 for
  // waves 5, 4 and 3: 4200.
  ia.scenarioType = 2;
  ia.wavesThisRun = 3;
  ia.currentWave = 5;
  ia.SetScenarioName("Waves");
  CWinDialog d(nullptr, 1, 1, false);
  ASSERT_TRUE(d.loaded);
  EXPECT_EQ(d.missionScore, 4200);
  EXPECT_EQ(d.rank, 0);
  // Replay stays hidden here although the game is neither failed nor assisted, a state in which
  // the campaign does offer it.
  EXPECT_TRUE(d.replayIcon.IsHidden());
  EXPECT_FALSE(d.salvageList.IsHidden());
  EXPECT_EQ(label(d.abortIcon, 1), qLocGetString(3519));
  EXPECT_NE(label(d.title, 3).find("Waves"), std::string::npos);
  EXPECT_EQ(d.entryCount, 0) << "no mechs in this mission";
  // The instant-action record is shared with the tests that follow, so its scenario type and wave
  // counters go back to their starting values.
  ia.scenarioType = 0;
  ia.wavesThisRun = 0;
  ia.currentWave = 1;
}

TEST_F(WinDialogTest, ContinueAfterInstantActionStartsAgainAtTheSavedWave) {
  SetPilotRecord(true, PILOT_RECORD_INSTANT_ACTION);
  CInstantActionRecord& ia = InstantActionRecord();
  const struct {
    // The saved wave counts from 0 and the current wave from 1: a saved 4 resumes at wave 5. The
    // other two types go back to wave 1 whatever was saved.
    int type, savedWave, wave;
  } cases[] = {{2, 4, 5}, {1, 4, 1}, {0, 7, 1}};  // only the wave scenario keeps the saved wave
  for (const auto& c : cases) {
    ia.scenarioType = c.type;
    ia.selections.wave = c.savedWave;
    // Neither 9 nor 3 is an expected result in any row, so the checks pass only if both counters
    // were rewritten.
    ia.currentWave = 9;
    ia.wavesThisRun = 3;
    CWinDialog d(nullptr, 1, 1, false);
    d.OnCommand(0, 1, 0);
    EXPECT_EQ(ia.currentWave, c.wave) << c.type;
    EXPECT_EQ(ia.wavesThisRun, 0) << c.type;
  }
  ia.scenarioType = 0;
  ia.selections.wave = 0;
  ia.currentWave = 1;
}

// A mech of the mission with a name, a side and kills, standing still.
class NamedMech : public StandingVehicle<CMech> {
 public:
  // Team and allies get the same mask, so mechs made with 2 are on one side and a mech made with 4
  // shares no bit with them.
  NamedMech(std::string n, uint32_t team, int mechKills, int vehicleKills)
      : StandingVehicle<CMech>(nullptr, 0), name(std::move(n)) {
    teamMask = allies = team;
    kills[kKillMech] = mechKills;
    kills[kKillVehicle] = vehicleKills;
    // The dialog is handed no mechs, so each one registers as an entity to be found. The
    // destructor takes it out again, which keeps a dead mech off the list.
    qEntRegister(this);
  }
  ~NamedMech() override { qEntUnregister(this); }
  const char* GetName() override { return name.c_str(); }
  int GetChassisId() const override { return 3; }  // the sample chassis
  bool HasPart(int part) const override { return part >= 1 && part <= 8; }
  // Of the eight parts present, only part 3 is lost, so both intact and destroyed parts occur.
  bool IsPartDestroyed(int part) const override { return part == 3; }
  const CMechConfig* GetFittedConfig() const override { return nullptr; }
  std::string name;
};

TEST_F(WinDialogTest, AWonCampaignMissionOfFourPilotsDrawsAsItsReference) {
  // The lab's pictures (chassis and rank icons) and the sample's text styles.
  qImgArchiveContents c;
  c.images = imgsample::labPictures();
  // The archive has to be on disk before it can be added by name below.
  ASSERT_EQ(qImgArchiveWrite("tex/rlabimage.qbd", c), 1);
  qImgAddImageArchive("labimage", 0, 1);
  std::string fonts = korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/fonts.qrd");
  // If the heading were absent, find would return npos and substr would throw std::out_of_range,
  // ending the test here.
  fonts = fonts.substr(fonts.find("WINDOWS_FONTS"));  // the outline styles; no font sheets here
  korv3test::writeFile("winfonts.qrd", fonts);
  qImgLoadFonts("winfonts.qrd");

  SetPilotRecord(true, PILOT_RECORD_CAMPAIGN);
  CampaignRecord().score = 245000;
  Mission().salvage.AddChassis(3);
  // The lancemates take their names from the message table, since the lance is recognised by those
  // names.
  NamedMech enemy("Varga Tess", 4, 1, 0), player("Ann", 2, 2, 1), first(qLocGetString(3604), 2, 1, 0),
      second(qLocGetString(3605), 2, 0, 2), third(qLocGetString(3585), 2, 0, 0);
  SetPlayerMech(&player);
  clear(rgb(0, 0, 0));
  {
    // The inner block ends the dialog while the player's mech is still set and all the mechs still
    // exist.
    CWinDialog d(nullptr, 1, 1, false);
    ASSERT_TRUE(d.loaded);
    // Five mechs are registered, but the enemy on team 4 gets no entry, which leaves the player
    // and three lancemates.
    EXPECT_EQ(d.entryCount, 4);
    EXPECT_EQ(d.rankIcon.imageName, "icon_rank2_green");
    for (int i = 0; i < 3; ++i) frame(d, 630, 470);
    // The reference picture contains text, so it is compared only where text can be drawn; the
    // checks above hold either way.
    if (plTextAvailable()) {
      EXPECT_EQ(picture("winmenu.ppm"), "");
    }
  }
  SetPlayerMech(nullptr);
}

// A lancemate whose mech died: its wreck's node is called "deadmech", yet the result screen
// names it by its pilot and its kills still reach that lancemate's total.
TEST_F(WinDialogTest, ALancemateWhoseMechDiedIsNamedByItsPilotAndKeepsItsKills) {
  SetPilotRecord(true, PILOT_RECORD_CAMPAIGN);
  CampaignRecord().score = 0;
  NamedMech player("Ann", 2, 0, 0), wreck("deadmech", 2, 3, 0);
  // GetName still answers "deadmech"; the display name set here is what the dialog must prefer.
  SetVehicleDisplayName(&wreck, qLocGetString(3604));
  SetPlayerMech(&player);
  {
    CWinDialog d(nullptr, 1, 1, false);
    ASSERT_TRUE(d.loaded);
    ASSERT_EQ(d.entryCount, 2);
    EXPECT_EQ(d.lance[1], 1) << "the first lancemate, by its pilot's name";
    // Compared with the record's present tally, not a fixed number, so an earlier value there does
    // not matter: the wreck's 3 mech kills come on top.
    EXPECT_EQ(d.newTotals[1], CampaignRecord().tallies[1] + 3);
    int named = 0, wreckNamed = 0;
    for (const auto& l : d.scoreLabels) {
      named += std::string(l->GetLastText()) == qLocGetString(3604);
      wreckNamed += std::string(l->GetLastText()) == "deadmech";
    }
    EXPECT_EQ(named, 1);
    EXPECT_EQ(wreckNamed, 0);
  }
  SetPlayerMech(nullptr);
  // The display name was set for this mech's address, so it is dropped before the mech goes out of
  // scope.
  SetVehicleDisplayName(&wreck, nullptr);
}

// The Win State's booking of a campaign mission into the current pilot's career.
class WinBookingTest : public WinDialogTest {
 protected:
  void SetUp() override {
    WinDialogTest::SetUp();
    home = (fs::current_path() / "bookhome").string();
    if (const char* old = std::getenv("KORV3_HOME")) oldHome = old;
    // The home is switched before the save system starts and before the games directory is asked
    // for, so both see the test's own home.
    setenv("KORV3_HOME", home.c_str(), 1);
    qSaveInit();
    plMkdirs(PilotGamesDirectory().c_str());
    pilot = PilotProfileCreate("Booked");
    ASSERT_NE(pilot, nullptr);
    ASSERT_TRUE(pilot->SelectCampaign(0));
    SetCurrentPilot(pilot);
    SetPilotRecord(true, PILOT_RECORD_CAMPAIGN);
  }
  void TearDown() override {
    // The current pilot is cleared before the profiles are freed, so it cannot be left pointing at
    // a deleted one.
    SetCurrentPilot(nullptr);
    PilotProfileFreeAll();
    CampaignMissionSalvage().Clear();
    Mission().salvage.Clear();
    qSaveTerm();
    // An empty oldHome stands for a variable that was not set, so it is removed instead of
    // restored.
    oldHome.empty() ? unsetenv("KORV3_HOME") : setenv("KORV3_HOME", oldHome.c_str(), 1);
    WinDialogTest::TearDown();
  }
  CPilotProfile* pilot = nullptr;
  std::string home, oldHome;
};

TEST_F(WinBookingTest, AWinFilesTheNextRecordWithTheScoreAndSalvageAndFailureRollsBack) {
  // The failure runs first: it must leave the record as it was, so the win then starts from the
  // same one.
  for (const bool failed : {true, false}) {
    CCampaignRecord* game = pilot->GetCampaignRecord();
    ASSERT_NE(game, nullptr);
    game->score = 1000;
    Mission().failed = failed;
    Mission().salvage.Clear();
    Mission().salvage.AddChassis(5);
    const size_t before = pilot->Campaigns().size();
    CWinState state;
    state.Enter();
    state.Exit();
    if (failed) {
      EXPECT_EQ(pilot->Campaigns().size(), before) << "a failed mission files nothing";
      EXPECT_EQ(pilot->GetCampaignRecord(), game);
      EXPECT_EQ(game->score, 1000);
      continue;
    }
    ASSERT_EQ(pilot->Campaigns().size(), before + 1);
    const CCampaignRecord* next = pilot->Campaigns().back();
    // The win does not change which record is last only; the newly filed one also becomes the
    // pilot's current record.
    EXPECT_EQ(pilot->GetCampaignRecord(), next);
    EXPECT_EQ(next->score, 6000) << "two objectives of 2500 added";
    EXPECT_EQ(next->missionSalvage.CountChassis(), 1) << "the mission's salvage goes on";
  }
  // What the file holds.
  SetCurrentPilot(nullptr);
  // Freeing every profile forces the load below to read the file. The pilot, game and record
  // pointers from before must not be used after this.
  PilotProfileFreeAll();
  CPilotProfile* again = PilotProfileLoad("Booked");
  ASSERT_NE(again, nullptr);
  ASSERT_GE(again->Campaigns().size(), 2u);
  EXPECT_EQ(again->Campaigns().back()->score, 6000);
}

}  // namespace
