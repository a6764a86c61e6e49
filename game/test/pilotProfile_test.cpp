// Pilot profiles and the pilot file: the fresh and a rich file, loading damaged files, saves
// that fail or are killed half-way, renaming and deleting, the campaign games' progress and the pilot list.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/plCore.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/standingVehicleBase.h"
#include "mech/weaponSet.h"
#include "mechFixture.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotQuestion.h"
#include "qError.h"
#include "qSave.h"
#include "qUtil.h"
#include "sampleChassis.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

// Checks pilot profiles against the bytes they leave on disk. The fixture gives each test a home
// folder inside the test's own, with the rules and messages copied in. The tests make or load
// pilots there, change their records directly, save, and compare file contents or reload.
// PilotProfileFreeAll stands between writing and reading back, so that the next load comes from
// the file and not from the profile still in memory. Pilots, the current pilot, the replace
// question and the error records are shared state, so SetUp and TearDown reset them around each
// test.
class PilotFileTest : public MechDataTest {
 protected:
  // The home variable is set before qSaveInit and before the first pilot directory is asked for,
  // so that paths derived from it fall inside the test's folder.
  void SetUp() override {
    MechDataTest::SetUp();
    home = (fs::current_path() / "home").string();
    // The value is copied into a string at once, because setenv may invalidate the pointer getenv
    // returned. An unset variable leaves oldHome empty, which TearDown takes as the sign to unset
    // it again.
    if (const char* old = std::getenv("KORV3_HOME")) oldHome = old;
    setenv("KORV3_HOME", home.c_str(), 1);
    const std::string src = std::string(KORV3_SOURCE_DIR) + "/data/";
    korv3test::writeFile("dfn_threnn.qrd", korv3test::readFile(src + "sample/dfn_threnn.qrd"));
    korv3test::writeFile("korv3Msg.msg", korv3test::readFile(src + "korv3Msg.msg"));
    qLocInit("korv3Msg.msg");
    qSaveInit();
    plMkdirs(PilotGamesDirectory().c_str());
    // Tests count error records by their text, so the counts must not include what the set-up
    // itself reported.
    qErrClearRecords();
  }
  // Undoes SetUp with the pilots first: no profile may stay current once it is freed, and freeing
  // happens while the save system, the messages and the test's home are still in place. Anything
  // written at that point lands in the test's folder and not in the user's.
  void TearDown() override {
    SetCurrentPilot(nullptr);
    PilotProfileFreeAll();
    // One test installs a question that captures a local by reference. A failed ASSERT can leave
    // that test early, so the hook is dropped here and cannot be called after the local has gone.
    gPilotReplaceQuestion = nullptr;
    CampaignMissionSalvage().Clear();
    qSaveTerm();
    qLocTerm();
    oldHome.empty() ? unsetenv("KORV3_HOME") : setenv("KORV3_HOME", oldHome.c_str(), 1);
    MechDataTest::TearDown();
  }
  static std::string bytes(const CPilotProfile* p) { return korv3test::readFile(p->FileName()); }
  // Needs no loaded profile, so it works after PilotProfileFreeAll. The name has to be in its
  // sanitized form already, since it is joined to the path as it is.
  static std::string bytesOf(const char* name) { return korv3test::readFile(PilotDirectory() + name + ".kv3"); }
  // Writes the text over whatever the file held. For a filed campaign game this is enough to stand
  // for its saved game: loading the pilot file keeps the game when the file is there, whatever it
  // contains.
  static void touch(const std::string& path, const char* text = "saved") { korv3test::writeFile(path, text); }
  // A pilot with two filed games, lancemates, configurations and every kind of item.
  CPilotProfile* richPilot(const char* name) {
    // The new pilot already has its starting game at index 0, so the two games added below land at
    // 1 (operation 2) and 2 (operation 3).
    CPilotProfile* p = PilotProfileCreate(name);
    const CMechConfig* standard = CMechLib::ChassisDefinition(kThrenn)->configs->Find("standard");
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a pointer.
    EXPECT_NE(standard, nullptr);
    for (int op = 2; op <= 3; ++op) {
      // Without this file the game would be dropped when the pilot is next loaded.
      touch(PilotSavedGamePath(name, op, 2));
      auto* game = new CCampaignRecord(p, op, 2);
      game->playerSlot.SetConfig(standard);
      game->inventory.AddChassis(5);
      game->inventory.AddWeapon(11, 1);
      game->inventory.AddAmmo(17, 30);
      game->inventory.AddEquipment(1, 2, 4);
      game->inventory.AddEngine(7, true);
      game->missionSalvage.AddWeapon(3, 2);
      // Gives 2400 and 3600, so that a test can tell the two games apart after reading them back.
      game->score = 1200 * op;
      game->tallies[1] = 4;
      auto* mate = new CMechSlot(kThrenn, nullptr, 2);
      mate->SetConfig(standard);
      game->SetLancemate(0, mate);
      // This lancemate gets no configuration, unlike the first, so the file holds both forms of a
      // slot.
      game->SetLancemate(1, new CMechSlot(5, nullptr, 1));
      // Campaigns() hands out a const list. Pushing into it directly files a game at a chosen
      // mission without playing up to it.
      const_cast<std::vector<CCampaignRecord*>&>(p->Campaigns()).push_back(game);
    }
    CInstantActionRecord* ia = p->InstantAction();
    ia->playerKills = 9;
    ia->highestWave = 4;
    ia->selections.world = 2;
    // An entry off the start of both dimensions shows up a table written and read in different
    // orders.
    ia->selections.enemies[5][1] = 3;
    ia->playerSlot.SetConfig(standard);
    p->Multiplayer()->careerKills = 17;
    p->Multiplayer()->timeLimit = 12.5f;
    p->Multiplayer()->stock = 0;
    p->Training()->scenario = 3;
    p->Training()->MarkPassed(2);
    p->Training()->inventory.AddAmmo(2, 100);
    // The records were changed behind the profile's back, so the save is asked for here. Tests
    // that call richPilot can rely on the file being complete.
    EXPECT_TRUE(p->SaveFile());
    return p;
  }

  std::string home, oldHome;
};

// Pins the file's layout twice: the section sizes add up to 249, and the bytes must match a stored
// file. A change to the format or to a new pilot's starting values fails here first.
TEST_F(PilotFileTest, FreshPilotFileIsTheGoldenFile) {
  CPilotProfile* p = PilotProfileCreate("Ann");
  ASSERT_NE(p, nullptr);
  const std::string file = bytes(p);
  ASSERT_EQ(file.size(), 249u) << "header 12, training 28, multiplayer 53, instant action 132, lab 20, count 4";
  EXPECT_EQ(file, korv3test::readFile(korv3test::testDir() + "/pilots/fresh.kv3"));
  // The new game's starting stock: one chassis 3, the stock configuration's items twice,
  // three kinds of ammunition.
  CSalvageInventory& stock = p->Campaigns()[0]->inventory;
  CSalvageChassis threnn;
  threnn.id = kThrenn;
  EXPECT_EQ(stock.CountMatching(&threnn), 1);
  CSalvageWeapon laser;
  laser.id = CMechLib::FindWeapon("Laser_Medium");
  EXPECT_EQ(stock.CountMatching(&laser), 4);
  for (auto [kind, rounds] : {std::pair{17, 750}, {21, 4000}, {2, 1000}}) {
    CSalvageAmmo a;
    a.id = kind;
    EXPECT_GE(stock.CountMatching(&a), rounds) << kind;
  }
  PilotProfileFreeAll();
  CPilotProfile* loaded = PilotProfileLoad("Ann");
  ASSERT_NE(loaded, nullptr);
  // The 249 bytes end with the count, so no game is stored after it. The one game found here is
  // the starting game, which loading makes anew.
  EXPECT_EQ(loaded->Campaigns().size(), 1u);
  EXPECT_EQ(loaded->GetRecord(5), loaded->CurrentRecord()) << "an unknown kind changes nothing";
}

// Writing, reading and writing again must give the same bytes, which catches a field lost or
// altered on the way even where no check names it.
TEST_F(PilotFileTest, RichPilotWritesReadsAndWritesTheSameBytes) {
  CPilotProfile* p = richPilot("Rich");
  const std::string first = bytes(p);
  PilotProfileFreeAll();
  CPilotProfile* again = PilotProfileLoad("Rich");
  ASSERT_NE(again, nullptr);
  // The starting game and the two filed ones.
  ASSERT_EQ(again->Campaigns().size(), 3u);
  EXPECT_EQ(again->Campaigns()[2]->score, 3600);
  EXPECT_EQ(again->Campaigns()[1]->LancemateCount(), 2);
  ASSERT_NE(again->Campaigns()[1]->lancemates[0]->config, nullptr);
  EXPECT_EQ(again->Campaigns()[1]->lancemates[0]->config->name, "standard");
  EXPECT_TRUE(again->Training()->Passed(2));
  EXPECT_EQ(again->InstantAction()->selections.enemies[5][1], 3);
  ASSERT_TRUE(again->SaveFile());
  EXPECT_EQ(bytes(again), first);
  EXPECT_EQ(qErrCount("short or damaged"), 0);
}

// A configuration's stored name that starts with a zero byte is no name: it loads as "temp"
// at once, so that the file written from it reads back and writes the same bytes (the file is
// the fuzz seed that found it: before, the first save wrote an empty name, the second "temp").
TEST_F(PilotFileTest, AConfigurationNameStartingWithZeroWritesTheSameBytesTwice) {
  // A file and not a literal, since the damaged name sits inside an otherwise complete pilot.
  const std::string seed =
      korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/fuzz/corpus/pilotFile/config-name-starting-with-zero.kv3");
  ASSERT_FALSE(seed.empty());
  korv3test::writeFile(PilotDirectory() + "Zero.kv3", seed);
  CPilotProfile* p = PilotProfileLoad("Zero");
  ASSERT_NE(p, nullptr);
  ASSERT_TRUE(p->SaveFile());
  const std::string first = bytes(p);
  // The name is stored as a four-byte length, low byte first, and then its letters. The length 4
  // passed to the string is needed because the literal contains zero bytes and would otherwise end
  // after the first character.
  EXPECT_NE(first.find(std::string("\x04\0\0\0", 4) + "temp"), std::string::npos);
  PilotProfileFreeAll();
  CPilotProfile* again = PilotProfileLoad("Zero");
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(again->SaveFile());
  EXPECT_EQ(bytes(again), first);
}

// Two pilots with different selections are loaded together and freed. If the selections were
// shared, or if freeing rewrote unchanged pilots, A's file would come back with B's 5 in place of
// 2.
TEST_F(PilotFileTest, EachPilotKeepsItsOwnSelectionsAndUnchangedFilesAreNotRewritten) {
  CPilotProfile* a = PilotProfileCreate("A");
  a->InstantAction()->selections.scenario = 2;
  a->SaveFile();
  CPilotProfile* b = PilotProfileCreate("B");
  b->InstantAction()->selections.scenario = 5;
  b->SaveFile();
  PilotProfileFreeAll();
  const std::string fileA = bytesOf("A");
  ASSERT_NE(PilotProfileLoad("A"), nullptr);
  ASSERT_NE(PilotProfileLoad("B"), nullptr);
  PilotProfileFreeAll();
  EXPECT_EQ(bytesOf("A"), fileA);
  EXPECT_EQ(PilotProfileLoad("A")->InstantAction()->selections.scenario, 2);
  EXPECT_EQ(PilotProfileLoad("B")->InstantAction()->selections.scenario, 5);
}

// The header is three words, 1, 47 and 0. The refused files have a wrong first word, 6 of the 12
// bytes, and a second word of 46: the escapes are octal, so \57 is 47 and \56 is 46. The lengths
// are given because the bytes contain zeros.
TEST_F(PilotFileTest, BadHeadersAreNotLoadedAndShortFilesLoadWhatTheyHold) {
  const struct {
    const char* name;
    std::string bytes;
  } refused[] = {{"Zero", std::string(12, '\0')},
                 {"Short", std::string("\1\0\0\0\57\0", 6)},
                 {"Old", std::string("\1\0\0\0\56\0\0\0\0\0\0\0", 12)}};
  for (const auto& r : refused) {
    korv3test::writeFile(PilotDirectory() + r.name + ".kv3", r.bytes);
    EXPECT_EQ(PilotProfileLoad(r.name), nullptr) << r.name;
    // A single load leaves a refused file where it is. Moving it aside happens in
    // PilotProfileLoadAll and PilotProfileCreate, which other tests cover.
    EXPECT_EQ(bytesOf(r.name), r.bytes) << "left as it was";
  }
  // A rich file cut inside its instant-action section: the sections before load, the damage
  // is reported, and the file is kept aside before the first rewrite.
  richPilot("Cut");
  PilotProfileFreeAll();
  const std::string whole = bytesOf("Cut");
  const std::string cut = whole.substr(0, 400);
  korv3test::writeFile(PilotDirectory() + "Cut.kv3", cut);
  qErrClearRecords();
  CPilotProfile* p = PilotProfileLoad("Cut");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(qErrCount("Cut.kv3 is short or damaged"), 1);
  EXPECT_EQ(p->Multiplayer()->careerKills, 17);
  EXPECT_TRUE(p->Training()->Passed(2));
  // The filed games stood after the cut and are lost, so just the starting game remains.
  EXPECT_EQ(p->Campaigns().size(), 1u);
  EXPECT_TRUE(p->SaveFile());
  // The copy holds the cut bytes and not the rewritten ones, so it has to be made before the save
  // replaces the file.
  EXPECT_EQ(korv3test::readFile(PilotDirectory() + "Cut.kv3.damaged"), cut);
  // A campaign count larger than the bytes left allows reserves nothing.
  std::string huge = bytesOf("Cut");
  // The pilot just saved has no filed games, so its last four bytes are the campaign count. They
  // become 0x7fffffff, over two thousand million games with no bytes behind them.
  huge.replace(huge.size() - 4, 4, std::string("\xff\xff\xff\x7f", 4));
  korv3test::writeFile(PilotDirectory() + "Huge.kv3", huge);
  ASSERT_NE(PilotProfileLoad("Huge"), nullptr);
  EXPECT_EQ(PilotProfileFind("Huge")->Campaigns().size(), 1u);
}

TEST_F(PilotFileTest, AFailedSaveKeepsThePreviousFileAndIsReported) {
  CPilotProfile* p = richPilot("Kept");
  const std::string before = bytes(p);
  p->Training()->scenario = 4;
  qErrClearRecords();
  {
    // Even a fresh pilot file is 249 bytes, so a limit of 100 stops the write part of the way
    // through. The limit ends with its block, before the test reads and writes again.
    korv3test::FileSizeLimit limit(100);
    EXPECT_FALSE(p->SaveFile());
  }
  EXPECT_EQ(bytes(p), before);
  EXPECT_EQ(qErrCount("Could not save pilot file"), 1);
  EXPECT_GE(qErrCount("Kept.kv3"), 1);
  // A pilot created while writes fail exists, unsaved; the next save writes it.
  CPilotProfile* later = nullptr;
  {
    // Ten bytes are fewer than the 12 of the header, so not even that can be written whole.
    korv3test::FileSizeLimit limit(10);
    later = PilotProfileCreate("Later");
  }
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->unsaved, 1);
  EXPECT_TRUE(later->SaveFile());
  EXPECT_EQ(bytes(later).size(), 249u);
}

// Forbidden characters and control characters each become an underscore. A name of two dots
// becomes "__", while the dots of ".a." stay, and in "../evil" it is enough to replace the slash:
// the file is then inside the pilot folder.
TEST_F(PilotFileTest, NamesAreFilteredAndExact) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a:b|c\\d<e>f/g?h\"i*j\tk", "a_b_c_d_e_f_g_h_i_j_k"}, {"..", "__"}, {".a.", ".a."}, {"x\x01y", "x_y"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(PilotNameSanitize(c.in), c.out) << c.in;
  // Longer names are cut to 63 characters.
  EXPECT_EQ(PilotNameSanitize(std::string(80, 'n').c_str()).size(), 63u);
  EXPECT_EQ(PilotProfileCreate(""), nullptr);
  EXPECT_EQ(PilotProfileCreate(nullptr), nullptr);
  ASSERT_NE(PilotProfileCreate("../evil"), nullptr);
  EXPECT_TRUE(fs::exists(PilotDirectory() + ".._evil.kv3"));
  // Letter case makes two pilots and two files.
  CPilotProfile* upper = PilotProfileCreate("Pilot");
  // The upper-case pilot gets 2 while a new pilot starts with 1, so the loads at the end show
  // which file each name reached. The file system has to tell letter case apart.
  upper->Training()->scenario = 2;
  upper->SaveFile();
  CPilotProfile* lower = PilotProfileCreate("pilot");
  ASSERT_NE(upper, lower);
  EXPECT_EQ(PilotProfileFind("pilot"), lower);
  PilotProfileFreeAll();
  EXPECT_EQ(PilotProfileLoad("Pilot")->Training()->scenario, 2);
  EXPECT_EQ(PilotProfileLoad("pilot")->Training()->scenario, 1);
}

// Renaming to the pilot's own name succeeds, and another pilot's name is refused with both pilots
// unchanged. A real rename has to take the saved games along, because their paths are built from
// the pilot's name and a game whose file is not found is dropped on loading.
TEST_F(PilotFileTest, RenameMovesEveryFileAndRefusesAnotherPilotsName) {
  CPilotProfile* p = richPilot("Old");
  PilotProfileCreate("Other");
  const std::string other = bytesOf("Other");
  EXPECT_TRUE(p->Rename("Old"));
  EXPECT_FALSE(p->Rename("Other"));
  EXPECT_EQ(bytesOf("Other"), other);
  EXPECT_STREQ(p->Name(), "Old");
  ASSERT_TRUE(p->Rename("New"));
  EXPECT_FALSE(fs::exists(PilotDirectory() + "Old.kv3"));
  EXPECT_TRUE(fs::exists(PilotDirectory() + "New.kv3"));
  EXPECT_FALSE(fs::exists(PilotSavedGamePath("Old", 2, 2)));
  EXPECT_TRUE(fs::exists(PilotSavedGamePath("New", 2, 2)));
  EXPECT_TRUE(fs::exists(PilotSavedGamePath("New", 3, 2)));
  // Operation and mission are each written with two digits after the name: 3 and 6 give "0306".
  EXPECT_EQ(PilotSavedGamePath("New", 3, 6), PilotGamesDirectory() + "New0306.kv3");
  // Delete: every file goes and the current pilot is cleared.
  SetCurrentPilot(p);
  EXPECT_TRUE(PilotProfileDelete("New"));
  EXPECT_EQ(GetCurrentPilot(), nullptr);
  EXPECT_FALSE(fs::exists(PilotDirectory() + "New.kv3"));
  EXPECT_FALSE(fs::exists(PilotSavedGamePath("New", 2, 2)));
  // Deleting a pilot that does not exist counts as done.
  EXPECT_TRUE(PilotProfileDelete("Nobody"));
}

// The game at index 1 stands at 2-3 and is the current one. After the restart the same index holds
// a game at 1-1, and the current record has to follow to it, or it would still refer to the game
// that was replaced.
TEST_F(PilotFileTest, ARestartedCampaignGameStartsAtTheFirstMissionInItsPlace) {
  CPilotProfile* p = PilotProfileCreate("Again");
  auto* later = new CCampaignRecord(p, 2, 3);
  const_cast<std::vector<CCampaignRecord*>&>(p->Campaigns()).push_back(later);
  CCampaignRecord* first = p->Campaigns()[0];
  ASSERT_TRUE(p->SelectCampaign(1));
  // With two games the valid indexes are 0 and 1, so 2 and -1 test both ends.
  EXPECT_FALSE(p->RestartCampaign(2));
  EXPECT_FALSE(p->RestartCampaign(-1));
  ASSERT_TRUE(p->RestartCampaign(1));
  ASSERT_EQ(p->Campaigns().size(), 2u);
  EXPECT_EQ(p->Campaigns()[0], first) << "the other game stays";
  CCampaignRecord* fresh = p->Campaigns()[1];
  EXPECT_EQ(fresh->GetOperation(), 1);
  EXPECT_EQ(fresh->GetMission(), 1);
  EXPECT_EQ(p->CurrentRecord(), fresh) << "the current game was the restarted one";
}

// Follows one campaign through winning a mission, rolling back, winning the same mission again and
// finishing, then reloads it. The list grows from the starting game and 4-3 to include 4-4 and the
// last mission, and the indexes used below depend on that order.
TEST_F(PilotFileTest, CampaignProgress) {
  CPilotProfile* p = PilotProfileCreate("Camp");
  auto* game = new CCampaignRecord(p, 4, 3);
  const_cast<std::vector<CCampaignRecord*>&>(p->Campaigns()).push_back(game);
  ASSERT_TRUE(p->SelectCampaign(1));
  EXPECT_FALSE(p->SelectCampaign(2));
  game->fieldBaseAllowance = 1;
  // False means that the campaign goes on. Winning 4-3 files a new game at 4-4 and makes it
  // current, while the 4-3 game stays in the list.
  EXPECT_FALSE(p->SaveProgress(true));
  CCampaignRecord* next = p->GetCampaignRecord();
  ASSERT_NE(next, game);
  EXPECT_EQ(next->GetOperation(), 4);
  EXPECT_EQ(next->GetMission(), 4);
  // The new game starts with an allowance of 3, not the 1 left over from the game before it.
  EXPECT_EQ(next->fieldBaseAllowance, 3);
  EXPECT_EQ(next->GetMissionKind(), 4);
  // The saved game of 4-4 exists, as the next line shows, but this mission does not restore from
  // it.
  EXPECT_FALSE(next->RestoreSavedGame());
  EXPECT_TRUE(fs::exists(PilotSavedGamePath("Camp", 4, 4)));
  EXPECT_EQ(p->Campaigns().size(), 3u);

  // Mission start takes a checkpoint; rolling back returns the mechs' parts.
  game->inventory.Clear();
  game->playerSlot.chassisId = 5;
  ASSERT_EQ(game->CompleteMission(false), game);
  game->RollBack();
  CSalvageChassis five;
  five.id = 5;
  EXPECT_EQ(game->inventory.CountMatching(&five), 1);

  // Winning 4-3 again: the filed 4-4 is asked about; declining keeps its record and game.
  touch(PilotSavedGamePath("Camp", 4, 4), "old game");
  // The score marks the record and "old game" marks the file, so the test can see separately
  // whether each was kept or replaced.
  next->score = 77;
  int asked = 0;
  gPilotReplaceQuestion = [&](int, int, int text) {
    asked = text;
    // Any answer but 1 could stand for declining; the test uses 2.
    return 2;
  };
  // SaveProgress made 4-4 current, so 4-3 has to be selected again before it can be won again.
  ASSERT_TRUE(p->SelectCampaign(1));
  p->SaveProgress(true);
  EXPECT_EQ(asked, 4019);
  // Declining still moves the pilot on, to the 4-4 game that was already filed.
  EXPECT_EQ(p->GetCampaignRecord(), next);
  EXPECT_EQ(next->score, 77);
  EXPECT_EQ(korv3test::readFile(PilotSavedGamePath("Camp", 4, 4)), "old game");
  // Answer 1 replaces both.
  gPilotReplaceQuestion = [](int, int, int) { return 1; };
  ASSERT_TRUE(p->SelectCampaign(1));
  p->SaveProgress(true);
  EXPECT_NE(p->GetCampaignRecord(), next);
  // The new 4-4 takes the place of the old one, so the count stays at three.
  EXPECT_EQ(p->Campaigns().size(), 3u);
  EXPECT_NE(korv3test::readFile(PilotSavedGamePath("Camp", 4, 4)), "old game");

  // The last mission files nothing and ends the campaign.
  auto* last = new CCampaignRecord(p, 4, CMechLib::MissionsInOperation(4));
  const_cast<std::vector<CCampaignRecord*>&>(p->Campaigns()).push_back(last);
  ASSERT_TRUE(p->SelectCampaign(3));
  // True means that the campaign is over.
  EXPECT_TRUE(p->SaveProgress(true));
  EXPECT_EQ(p->Campaigns().size(), 4u);

  // A game whose saved game has gone is dropped on loading; the next save writes one fewer.
  PilotProfileFreeAll();
  // fs::remove returns false for a file that is not there, so both calls are fine whether or not a
  // saved game was ever written.
  fs::remove(PilotSavedGamePath("Camp", 4, 3));
  fs::remove(PilotSavedGamePath("Camp", 4, CMechLib::MissionsInOperation(4)));
  CPilotProfile* loaded = PilotProfileLoad("Camp");
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->Campaigns().size(), 2u);
  EXPECT_EQ(loaded->Campaigns()[1]->GetMission(), 4);
  ASSERT_TRUE(loaded->SaveFile());
  const std::string file = bytes(loaded);
  // The sections before the count add up to 245 bytes, the sizes of a fresh pilot, since this test
  // leaves those sections alone. The count is 1 although two games are loaded, because the
  // starting game is not stored.
  EXPECT_EQ(file.substr(12 + 28 + 53 + 132 + 20, 4), std::string("\1\0\0\0", 4)) << "n = 1";
}

// The mode is taken from the old mech when the pilot lets go of it, and is in the new mech's
// weapon set once that mech has been placed.
TEST_F(PilotFileTest, TheFireModeCarriesFromMissionToMission) {
  CPilotProfile p("Fm");
  // This pilot is a local outside the pilot list, marked as having nothing to save.
  p.unsaved = 0;
  StandingVehicle<CMech> a(nullptr, 0);
  a.weaponSet = new CWeaponSet(&a);
  a.weaponSet->SetFireMode(CWeaponSet::GROUP);
  p.SetMech(&a);
  p.SetMech(nullptr);
  EXPECT_EQ(p.savedFireMode, CWeaponSet::GROUP);
  StandingVehicle<CMech> b(nullptr, 0);
  b.weaponSet = new CWeaponSet(&b);
  p.SetMech(&b);
  const qVec3 at{1, 2, 3};
  EXPECT_EQ(p.PlaceMech(&at, 0.5f), 1);
  EXPECT_EQ(b.weaponSet->fireMode, CWeaponSet::GROUP);
  // Locals are destroyed in reverse order, so b goes before p. The pilot has to let go of it
  // first, or it would hold a pointer to a dead mech.
  p.SetMech(nullptr);
}

TEST_F(PilotFileTest, LoadAllReadsEveryPilotFileOnceAndKeepsUnreadableOnesAside) {
  PilotProfileCreate("One");
  PilotProfileCreate("Two");
  PilotProfileFreeAll();
  // A file with another extension must give neither a pilot nor a problem.
  touch(PilotDirectory() + "notes.txt");
  const struct {
    const char* name;
    std::string bytes;
    // The three reasons are told apart by the bytes: 8 of the 12 header bytes, none at all, and a
    // full header whose first word is 2 in place of 1.
    const char* why;
  } bad[] = {{"Broken", "no pilot", "cut short in its header"},
             {"Empty", "", "empty"},
             {"Alien", std::string("\2\0\0\0\57\0\0\0\0\0\0\0", 12), "not a pilot file"}};
  for (const auto& b : bad) korv3test::writeFile(PilotDirectory() + b.name + ".kv3", b.bytes);
  // An earlier copy kept aside stays as it was.
  touch(PilotDirectory() + "Broken.kv3.damaged", "older");
  qErrClearRecords();
  PilotProfileLoadAll();
  // The second call must add nothing: still two pilots, three problems and one error record for
  // each bad file.
  PilotProfileLoadAll();
  EXPECT_EQ(PilotProfileList().size(), 2u);
  EXPECT_NE(PilotProfileFind("One"), nullptr);
  EXPECT_NE(PilotProfileFind("Two"), nullptr);
  const std::vector<std::string> problems = PilotProfileTakeProblems();
  ASSERT_EQ(problems.size(), 3u);
  for (const auto& b : bad) {
    const std::string file = PilotDirectory() + b.name + ".kv3";
    EXPECT_FALSE(fs::exists(file)) << b.name;
    // "Broken.kv3.damaged" is taken by the earlier copy, so the new one gets the next free name,
    // ending in ".damaged.2".
    const std::string aside = file + (std::string(b.name) == "Broken" ? ".damaged.2" : ".damaged");
    EXPECT_EQ(korv3test::readFile(aside), b.bytes) << b.name;
    EXPECT_EQ(qErrCount(file.c_str()), 1) << b.name;
    // The message has to name the file, the reason and the copy kept aside. The problems are
    // searched because their order is not part of what is tested.
    const auto named = std::find_if(problems.begin(), problems.end(), [&](const std::string& p) {
      return p.find(file) != std::string::npos && p.find(b.why) != std::string::npos &&
             p.find(fs::path(aside).filename().string()) != std::string::npos;
    });
    EXPECT_NE(named, problems.end()) << b.name;
  }
  EXPECT_EQ(korv3test::readFile(PilotDirectory() + "Broken.kv3.damaged"), "older");
  EXPECT_TRUE(PilotProfileTakeProblems().empty()) << "each told once";
}

TEST_F(PilotFileTest, ANewPilotOfASavedNameIsThatPilotAndItsFileIsNeverWrittenOver) {
  richPilot("Saved");
  PilotProfileFreeAll();
  const std::string before = bytesOf("Saved");
  CPilotProfile* p = PilotProfileCreate("Saved");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Campaigns().size(), 3u);
  EXPECT_EQ(p->Multiplayer()->careerKills, 17);
  EXPECT_EQ(bytesOf("Saved"), before);
  PilotProfileFreeAll();
  EXPECT_EQ(bytesOf("Saved"), before) << "nothing unsaved to write back";
  // A file of that name that is no pilot file is kept aside and the new pilot gets a fresh one.
  korv3test::writeFile(PilotDirectory() + "Junk.kv3", "junk");
  // Creating a pilot looks at an existing file of that name first, so the junk is moved aside
  // before the fresh file is written.
  CPilotProfile* fresh = PilotProfileCreate("Junk");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->Campaigns().size(), 1u);
  EXPECT_EQ(korv3test::readFile(PilotDirectory() + "Junk.kv3.damaged"), "junk");
  EXPECT_EQ(bytesOf("Junk").size(), 249u);
  EXPECT_EQ(PilotProfileTakeProblems().size(), 1u);
}

// A child saves pilots until it is killed, at random moments: the first save of a new pilot
// and the rewrites of one already saved. Afterwards every pilot file is whole (this round's
// or an earlier one), none is empty, and the next start leaves no temporary file.
TEST_F(PilotFileTest, SavesKilledAtRandomMomentsLeaveWholeFilesAndNoTemporaries) {
  // A fixed seed repeats the sequence of random numbers, though the delays also depend on the
  // measured window.
  std::mt19937 random(96);
  // How long a child takes to make its pilots and finish a first save (much longer under the
  // sanitizers): the kills fall at random moments within twice that, so that most land among
  // the saves rather than before the first.
  const auto calibrate = std::chrono::steady_clock::now();
  const pid_t once = ::fork();
  ASSERT_GE(once, 0);
  if (once == 0) {
    PilotProfileCreate("Calibration")->SaveFile();
    // Leaves the child at once, without running exit handlers or the rest of the test in a second
    // process.
    std::_Exit(0);
  }
  ::waitpid(once, nullptr, 0);
  // The window is in microseconds and at least 20 ms: a calibration of 4 ms still gives 20 ms, and
  // one of 15 ms gives 30.
  const auto window = std::max<int64_t>(
      20000,
      2 * std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - calibrate).count());
  fs::remove(PilotDirectory() + "Calibration.kv3");
  const auto start = std::chrono::steady_clock::now();
  int kills = 0, fresh = 0;
  // Below any value a pilot file can hold here, so the first one read passes.
  int32_t steady = -1;
  // 200 kills or 30 s, but never fewer than 50 kills on a busy machine (at most five minutes).
  const auto elapsed = [&] { return std::chrono::steady_clock::now() - start; };
  for (; kills < 200 && (kills < 50 || elapsed() < std::chrono::seconds(30)) && elapsed() < std::chrono::minutes(5);
       ++kills) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // From the second finished round on, this loads the file an earlier child left, so its saves
      // are rewrites. The Fresh pilot has a new name each round, so its save is a first one.
      CPilotProfile* s = PilotProfileCreate("Steady");
      PilotProfileCreate(("Fresh" + std::to_string(kills)).c_str());
      for (int32_t i = 1;; ++i) {
        // Both fields get the same value, so a mixed file would show as a difference. The values
        // rise from round to round as well: save 5 of round 3 writes 300005, above anything round
        // 2 wrote in fewer than 100000 saves.
        s->Multiplayer()->careerKills = s->Multiplayer()->careerSelfKills = kills * 100000 + i;
        s->SaveFile();
      }
    }
    // The delay can be as short as zero, so some children are killed before they save anything.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    for (const auto& e : fs::directory_iterator(PilotDirectory())) {
      const std::string name = e.path().filename().string();
      // A temporary file may well be lying here after a kill. It is passed over now and looked for
      // after the next start.
      if (!name.ends_with(".kv3")) continue;
      EXPECT_GT(fs::file_size(e.path()), 0u) << name << ", kill " << kills;
      CPilotProfile* p = PilotProfileLoad(name.substr(0, name.size() - 4).c_str());
      ASSERT_NE(p, nullptr) << name << ", kill " << kills;
      EXPECT_FALSE(p->damaged) << name << ", kill " << kills;
      EXPECT_EQ(p->Multiplayer()->careerKills, p->Multiplayer()->careerSelfKills) << name;
      if (name == "Steady.kv3") {
        // A kill may lose the save in progress, but not bring back a file older than the one seen
        // in an earlier round.
        EXPECT_GE(p->Multiplayer()->careerKills, steady) << "an older file came back, kill " << kills;
        steady = p->Multiplayer()->careerKills;
      }
      if (name == "Fresh" + std::to_string(kills) + ".kv3") ++fresh;
    }
    PilotProfileFreeAll();
    // The next start.
    PilotProfileLoadAll();
    EXPECT_TRUE(PilotProfileTakeProblems().empty()) << "kill " << kills;
    for (const auto& e : fs::directory_iterator(PilotDirectory())) {
      const std::string name = e.path().filename().string();
      EXPECT_EQ(name.find(".tmp."), std::string::npos) << "left behind: " << name;
      EXPECT_EQ(name.find(".damaged"), std::string::npos) << "kept aside: " << name;
    }
    // The next child is forked with an empty pilot list and so has to read "Steady" from its file.
    PilotProfileFreeAll();
  }
  // The five-minute cap can end the loop before 50 kills, and the test then fails here.
  EXPECT_GE(kills, 50);
  EXPECT_GT(steady, 0) << "some rewrites finished";
  EXPECT_GT(fresh, 0) << "some first saves finished";
}

// The kind alone does not decide whether a game is restored: 1-1 and 1-2 are both kind 0, and 4-4
// and 4-5 both kind 4, yet the first of each pair is not. Operation 5 gives kind -1 and no
// restore.
TEST_F(PilotFileTest, SavedGamesAndMissionKindsOfCampaignGames) {
  CPilotProfile* p = PilotProfileCreate("Saver");
  const struct {
    int op, mission, kind;
    bool restores;  // with its saved game present, not live
  } cases[] = {{1, 1, 0, false}, {1, 2, 0, true},  {2, 3, 1, true}, {3, 6, 2, true},
               {4, 3, 3, true},  {4, 4, 4, false}, {4, 5, 4, true}, {5, 1, -1, false}};
  for (const auto& c : cases) {
    CCampaignRecord r(p, c.op, c.mission);
    EXPECT_EQ(r.GetMissionKind(), c.kind) << c.op << "-" << c.mission;
    EXPECT_FALSE(r.RestoreSavedGame()) << "no saved game";
    ASSERT_EQ(qSaveGame(r.GetSavedGamePath(), 2), 1);
    EXPECT_EQ(r.RestoreSavedGame(), c.restores) << c.op << "-" << c.mission;
    // A live game refuses even where the saved game exists and the table says that it restores.
    r.live = 1;
    EXPECT_FALSE(r.RestoreSavedGame()) << "the game in progress";
  }
}

// Three lancemates with a limit of 1 give two slots, the player's and one lancemate's.
TEST_F(PilotFileTest, LancematesBeyondTheMissionsLimitAreNotCounted) {
  CCampaignRecord r(nullptr, 2, 3);
  for (int i = 0; i < 3; ++i) r.SetLancemate(i, new CMechSlot(kThrenn, nullptr, 0));
  r.SetLancemateLimit(1);
  EXPECT_EQ(r.GetMechSlotCount(), 2);
  auto* moved = new CMechSlot(9, nullptr, 0);
  moved->vehicleIndex = 12;
  // Setting a place that is already filled takes over the vehicle index, 12, but not chassis 9.
  r.SetLancemate(0, moved);
  EXPECT_EQ(r.lancemates[0]->chassisId, kThrenn) << "the lancemate keeps its mech";
  EXPECT_EQ(r.lancemates[0]->vehicleIndex, 12);
  // An index past the slots gives null.
  EXPECT_EQ(r.GetMechSlot(4), nullptr);
}

}  // namespace
