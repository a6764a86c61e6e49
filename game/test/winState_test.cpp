// The mission result: the time text, ranks, instant-action points, the pilot entries, the
// campaign's salvage and the stored lance totals (on disk too), and the instant-action booking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/plCore.h"
#include "mech/mech.h"
#include "mech/standingVehicleBase.h"
#include "mechFixture.h"
#include "pilot/pilotProfile.h"
#include "qError.h"
#include "qReader.h"
#include "qSave.h"
#include "qUtil.h"
#include "sampleChassis.h"
#include "shell/winState.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks the rules behind the result screen one by one: time text, ranks, points, lance names,
// pilot entries, salvage, stored totals and the instant-action booking. Mechs are handed to these
// functions as explicit lists, so the simple mech here needs only a chassis, a team and its allies
// and is not registered as an entity. The fixture supplies messages, chassis data and a save
// directory of its own. Tests that store something free all profiles and load them again, which
// shows that the values reached the disk. The last test parses menu text to see when a pilot
// button gets its status widget.
class TeamMech : public StandingVehicle<CMech> {
 public:
  TeamMech(int chassisId, uint32_t team, uint32_t alliesMask) : StandingVehicle<CMech>(nullptr, 0) {
    chassis = chassisId;
    teamMask = team;
    allies = alliesMask;
  }
  int GetChassisId() const override { return chassis; }
  bool HasPart(int part) const override { return part >= 1 && part <= 8; }
  bool IsPartDestroyed(int) const override { return false; }
  const CMechConfig* GetFittedConfig() const override { return nullptr; }
  // There is no fitted config to take heat sink figures from, so these three answers are
  // constants.
  int GetHeatSinkTotal() const override { return 10; }
  int GetTechBase() const override { return 2; }
  int GetHeatSinkTech() const override { return 1; }
  int chassis;
};

class WinStateTest : public MechDataTest {
 protected:
  void SetUp() override {
    MechDataTest::SetUp();
    home = (fs::current_path() / "winhome").string();
    if (const char* old = std::getenv("KORV3_HOME")) oldHome = old;
    // Set before qSaveInit and the first use of the games directory, so that both work with the
    // test's own home.
    setenv("KORV3_HOME", home.c_str(), 1);
    const std::string src = std::string(KORV3_SOURCE_DIR) + "/data/";
    korv3test::writeFile("dfn_threnn.qrd", korv3test::readFile(src + "sample/dfn_threnn.qrd"));
    korv3test::writeFile("korv3Msg.msg", korv3test::readFile(src + "korv3Msg.msg"));
    // The lancemates' names come from this table, so it must be loaded before any name is looked
    // up.
    qLocInit("korv3Msg.msg");
    qSaveInit();
    plMkdirs(PilotGamesDirectory().c_str());
  }
  void TearDown() override {
    // Taken down in the order of dependence: first the pointer to the current pilot, then the
    // profiles, then the save system.
    SetCurrentPilot(nullptr);
    PilotProfileFreeAll();
    qSaveTerm();
    qLocTerm();
    oldHome.empty() ? unsetenv("KORV3_HOME") : setenv("KORV3_HOME", oldHome.c_str(), 1);
    MechDataTest::TearDown();
  }
  std::string home, oldHome;
};

TEST(WinRules, TimeTextRankAndInstantActionPoints) {
  // Fractions are cut off, not rounded: 59.9 seconds still read 00:00:59. Hours take two digits,
  // as 36000 / 3600 = 10 shows.
  const struct {
    float seconds;
    const char* text;
  } times[] = {{3725.0f, "01:02:05"}, {0.0f, "00:00:00"}, {59.9f, "00:00:59"}, {36000.0f, "10:00:00"}};
  for (const auto& t : times) EXPECT_EQ(WinTimeText(t.seconds), t.text) << t.seconds;

  // Rank 1 begins exactly at 100000, as 99999 is still rank 0. A negative score also gives 0, and
  // 900000 gets no higher than the 4 already reached at 499999.
  const struct { int score, rank; } ranks[] = {{250000, 2}, {900000, 4}, {-5, 0}, {99999, 0}, {100000, 1}, {499999, 4}};
  for (const auto& r : ranks) EXPECT_EQ(WinRank(r.score), r.rank) << r.score;

  // For types 1 and 2, c waves earn 1000 each plus 100 times the wave number, counted down from w.
  // With c = 3 and w = 6 but the last wave not won, the count starts at 5, so the result is again
  // 3000 + 500 + 400 + 300. Type 3 ignores both numbers and pays a flat 1000 for a win.
  const struct {
    int type, c, w;
    bool success, failed;
    int points;
  } points[] = {
      {2, 3, 5, true, false, 4200},   // 3000 + 500 + 400 + 300
      {1, 3, 6, false, false, 4200},  // the wave that was not won does not count
      {2, 3, 6, true, true, 4200},    // nor one that ended failed
      {2, 0, 5, true, false, 0},     {3, 3, 5, true, false, 1000},
      {0, 0, 0, false, true, 0},     // a lost battle earns no mission points
      {3, 0, 0, false, false, 0},    // nor one left before its end
      {3, 0, 0, true, false, 1000},  // a won one does
  };
  for (const auto& p : points)
    EXPECT_EQ(InstantActionMissionPoints(p.type, p.c, p.w, p.success, p.failed), p.points) << p.type << " " << p.w;
}

TEST_F(WinStateTest, LanceIndicesComeFromTheLancematesNames) {
  // The message numbers do not follow the lance order: 3585 is the third lancemate, although it is
  // the lowest number.
  EXPECT_EQ(WinLanceIndex(qLocGetString(3604)), 1);
  EXPECT_EQ(WinLanceIndex(qLocGetString(3605)), 2);
  EXPECT_EQ(WinLanceIndex(qLocGetString(3585)), 3);
  // An unknown name gives -1 and not 0, because 0 is the player's own slot in the stored totals.
  EXPECT_EQ(WinLanceIndex("Nobody"), -1);
  EXPECT_EQ(WinLanceIndex(""), -1);
  EXPECT_EQ(WinLanceIndex(nullptr), -1);
}

TEST_F(WinStateTest, ThePlayerComesFirstThenItsSideAtMostFour) {
  TeamMech enemy(kThrenn, 4, 4), a(kThrenn, 2, 2), player(kThrenn, 2, 2), b(kThrenn, 2, 2), c(kThrenn, 2, 2),
      d(kThrenn, 2, 2);
  // One lancemate stands before the player in this list and the enemy before both, so the result
  // must be reordered and filtered, not copied.
  const std::vector<CMech*> mechs = {&enemy, &a, &player, &b, &c, &d};
  const std::vector<CMech*> entries = WinPilotMechs(&player, mechs);
  // Checked with ASSERT because the lines below index all four entries. The fourth teammate, d, is
  // the one left out.
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0], &player);
  EXPECT_EQ(entries[1], &a);
  EXPECT_EQ(entries[2], &b);
  EXPECT_EQ(entries[3], &c);
}

TEST_F(WinStateTest, AWonMissionsSalvageGoesToCarryOverAndMissionSalvage) {
  TeamMech player(kThrenn, 2, 2), friendMech(kThrenn, 2, 2), enemy(kThrenn, 4, 4);
  const std::vector<CMech*> mechs = {&enemy, &player, &friendMech};
  for (const bool finale44 : {false, true}) {
    // The two passes use a record at 2-3 and one at 4-4, the place where mission salvage is
    // treated differently.
    CCampaignRecord record(nullptr, finale44 ? 4 : 2, finale44 ? 4 : 3);
    // Emptied first, so the count below covers only what this booking adds.
    record.carryOver.Clear();
    CSalvageInventory missionSalvage;
    WinBookCampaignSalvage(record, &player, mechs, missionSalvage);
    // Carry-over receives its chassis in both passes; only the mission salvage stays empty at 4-4.
    EXPECT_EQ(record.carryOver.CountChassis(), 1) << finale44;
    EXPECT_EQ(missionSalvage.CountChassis(), finale44 ? 0 : 1) << "friends only, not at 4-4";
  }
}

TEST_F(WinStateTest, StoredLanceTotalsAndScoreAreOnDisk) {
  CPilotProfile* p = PilotProfileCreate("Winner");
  ASSERT_NE(p, nullptr);
  korv3test::writeFile(PilotSavedGamePath("Winner", 2, 1), "saved");  // a filed game keeps its saved game
  auto* game = new CCampaignRecord(p, 2, 1);
  game->tallies[2] = 7;
  // Campaigns() hands out a const list; the cast lets the test file a record directly, without
  // playing a mission.
  const_cast<std::vector<CCampaignRecord*>&>(p->Campaigns()).push_back(game);
  ASSERT_TRUE(p->SaveFile());
  CCampaignRecord* record = p->Campaigns().empty() ? nullptr : p->Campaigns().back();
  ASSERT_NE(record, nullptr);
  // The two arrays run side by side: lance[i] names the tally that totals[i] goes to. Entry 1 puts
  // 4 into tally 3 and entry 3 puts 2 into tally 1. Entry 2 has index -1, so its 99 is dropped and
  // tally 2 keeps its 7.
  const int lance[4] = {0, 3, -1, 1};
  const int totals[4] = {12, 4, 99, 2};
  WinStoreTotals(*record, lance, totals, 4, 250000, p);
  EXPECT_EQ(record->tallies[0], 12);
  EXPECT_EQ(record->tallies[1], 2);
  EXPECT_EQ(record->tallies[3], 4);
  EXPECT_EQ(record->score, 250000);

  // What a later run reads back.
  SetCurrentPilot(nullptr);
  // With the profiles gone from memory, the values checked below can only come from the file.
  PilotProfileFreeAll();
  CPilotProfile* again = PilotProfileLoad("Winner");
  ASSERT_NE(again, nullptr);
  ASSERT_FALSE(again->Campaigns().empty());
  const CCampaignRecord* read = again->Campaigns().back();
  EXPECT_EQ(read->tallies[0], 12);
  EXPECT_EQ(read->tallies[1], 2);
  EXPECT_EQ(read->tallies[2], 7) << "a total without an entry keeps its value";
  EXPECT_EQ(read->tallies[3], 4);
  EXPECT_EQ(read->score, 250000);
}

TEST_F(WinStateTest, TheInstantActionBookingCountsKillsAndResults) {
  CPilotProfile* p = PilotProfileCreate("Booker");
  ASSERT_NE(p, nullptr);
  CInstantActionRecord* ia = p->InstantAction();
  ASSERT_NE(ia, nullptr);
  TeamMech player(kThrenn, 2, 2), ally(kThrenn, 2, 2), enemy(kThrenn, 4, 4);
  player.kills[CMech::kKillMech] = 3;
  ally.kills[CMech::kKillMech] = 2;
  enemy.kills[CMech::kKillMech] = 5;
  ia->scenarioType = 3;
  IADummyBook(*ia, &player, {&player, &ally, &enemy}, true, false, p);
  EXPECT_EQ(ia->playerKills, 3);
  // The player's own 3 kills are kept apart, so the allied count holds just the ally's 2.
  EXPECT_EQ(ia->alliedKills, 2);
  EXPECT_EQ(ia->enemyKills, 5);
  // Booking moves the kills out of the mechs, leaving zero, so booking the same mechs again would
  // not count them twice.
  for (CMech* m : {static_cast<CMech*>(&player), static_cast<CMech*>(&ally), static_cast<CMech*>(&enemy)})
    EXPECT_EQ(m->kills[CMech::kKillMech], 0);
  EXPECT_EQ(ia->type3Wins, 1);

  // The expected numbers are running totals on one record, starting from the type 3 win booked
  // above, so the order of the rows matters. In the first row success and failed are both set:
  // failed decides, and the loss goes from 0 to 1 while the win stays at 1.
  const struct {
    int type;
    bool success, failed;
    int w3, l3, w4, l4;
  } results[] = {
      {3, true, true, 1, 1, 0, 0},   // ended failed: a loss
      {3, false, true, 1, 2, 0, 0},  // a loss without the success flag too
      {4, true, false, 1, 2, 1, 0},  {4, false, true, 1, 2, 1, 1},
      {4, false, false, 1, 2, 1, 1},  // neither: nothing booked
      {2, true, false, 1, 2, 1, 1},   // a wave game has no counters
  };
  for (const auto& r : results) {
    ia->scenarioType = r.type;
    // No mechs are passed, so only results can change here and the kill counts must stay as they
    // were.
    IADummyBook(*ia, &player, {}, r.success, r.failed, p);
    // The pointer difference gives the row's index, which names the failing case.
    EXPECT_EQ(ia->type3Wins, r.w3) << &r - results;
    EXPECT_EQ(ia->type3Losses, r.l3) << &r - results;
    EXPECT_EQ(ia->type4Wins, r.w4) << &r - results;
    EXPECT_EQ(ia->type4Losses, r.l4) << &r - results;
  }
  EXPECT_EQ(ia->playerKills, 3) << "kills booked once";

  SetCurrentPilot(nullptr);
  PilotProfileFreeAll();
  CPilotProfile* again = PilotProfileLoad("Booker");
  ASSERT_NE(again, nullptr);
  CInstantActionRecord* read = again->InstantAction();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->playerKills, 3);
  EXPECT_EQ(read->enemyKills, 5);
  EXPECT_EQ(read->type3Losses, 2);
  EXPECT_EQ(read->type4Losses, 1);
}

TEST_F(WinStateTest, APilotButtonBuildsItsStatusWidgetOnlyWithWidthAndSpace) {
  const struct {
    const char* htal;
    bool widget;
    // The widget's place is the button's position plus its own offset: 20 + 60 = 80 and 80 + 5 =
    // 85. Without a pos it sits at the button's 20, 80.
    int x, y, height;
  } cases[] = {
      {"HTAL (pos (60 5) height 40 width 3 space 4)", true, 80, 85, 40},
      {"HTAL (width 3 space 4)", true, 20, 80, 0},  // no pos, no height: 0
      {"HTAL (pos (60 5) height 40 space 4)", false, 0, 0, 0},
      {"HTAL (pos (60 5) height 40 width 3)", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string text = std::string("WINMENU ( BUTTONS ( ICON_PLAYER0 (POSITION (20 80) ") + c.htal + ")))";
    qRdrValue* root = qRdrParseText(text.c_str(), text.size());
    ASSERT_NE(root, nullptr) << c.htal;
    // Cleared for each row, so an error counted below belongs to this text and not to an earlier
    // one.
    qErrClearRecords();
    {
      CQTwoDCommandDialog dialog;
      ASSERT_TRUE(dialog.Load(root, "WINMENU", 0)) << c.htal;
      CWinPilotButton button;
      dialog.BindButton(&button, "ICON_PLAYER0");
      EXPECT_EQ(button.htal != nullptr, c.widget) << c.htal;
      if (button.htal) {
        EXPECT_EQ(button.htal->x, c.x) << c.htal;
        EXPECT_EQ(button.htal->y, c.y) << c.htal;
        EXPECT_EQ(button.htal->height, c.height) << c.htal;
      } else if (*c.htal) {
        EXPECT_GE(qErrCount("HTAL"), 1) << c.htal;
      }
      // The button is declared after the dialog and so is destroyed first; it is removed here so
      // that the dialog keeps no pointer to it.
      dialog.Remove(&button);
    }
    // The parsed tree is freed only after the block has ended the dialog that was loaded from it.
    qRdrFree(root);
  }
}

}  // namespace
