// The mode records (instant action, multiplayer, training), salvage item records, the lab's
// part toggle, and the carried-salvage allowance with mech slot preparation.
#include <gtest/gtest.h>

#include <string>

#include "core/plCore.h"
#include "mech/mechConfig.h"
#include "mechFixture.h"
#include "pilot/carriedSalvage.h"
#include "pilot/pilotProfile.h"
#include "qList.h"
#include "qReader.h"
#include "qUtil.h"
#include "sampleChassis.h"
#include "testSupport.h"
#include "world/valves.h"

namespace {

// Survivors close up behind the player, who is slot 0. With sides {true, false, true}, chassis 0
// and 2 end in slots 1 and 2.
TEST(InstantActionRecord, RemoveEnemiesKeepsTheAlliesInOrder) {
  const struct {
    std::vector<bool> sides;
    std::vector<int> kept;  // chassis of the slots left
  } cases[] = {{{true, false, false}, {0}}, {{true, false, true}, {0, 2}}, {{false, false}, {}}, {{}, {}}};
  for (const auto& c : cases) {
    CInstantActionRecord r(nullptr);
    // The chassis number is the index of the mech in the row, so the slots left over show which
    // mechs survived and in what order.
    for (size_t i = 0; i < c.sides.size(); ++i) r.AddMech(int32_t(i), c.sides[i], nullptr, 0);
    r.RemoveEnemies();
    // The 1 is the player's own slot, which RemoveEnemies leaves even when no other mech was
    // added.
    ASSERT_EQ(r.GetMechSlotCount(), 1 + int(c.kept.size()));
    for (size_t i = 0; i < c.kept.size(); ++i) {
      EXPECT_EQ(r.GetMechSlot(int(i) + 1)->chassisId, c.kept[i]);
      EXPECT_TRUE(r.IsFriendly(int(i) + 1));
    }
  }
  CInstantActionRecord r(nullptr);
  // Three friends and then seven enemies fill slots 1 to 10. With the player, four slots are
  // friendly, and slot 11 lies past the end, so it counts as not friendly.
  for (int i = 0; i < 10; ++i) ASSERT_NE(r.AddMech(1, i < 3, nullptr, 0), nullptr);
  EXPECT_EQ(r.AddMech(1, true, nullptr, 0), nullptr) << "ten extra slots at most";
  EXPECT_EQ(r.GetFriendlySlotCount(), 4);
  EXPECT_FALSE(r.IsFriendly(11));
  // The return value is the total number of slots, so no extras still gives 1.
  EXPECT_EQ(r.SetExtraSlotCount(0), 1);
  // The operation is the world plus one while the world is in range: 2 gives 3, but 7 gives 0 and
  // not 8.
  r.world = 2;
  EXPECT_EQ(r.GetOperation(), 3);
  r.world = 7;
  EXPECT_EQ(r.GetOperation(), 0);
}

// Fills the record by hand, without a network game. A player's team field holds the team's id, the
// first number of a team entry; the third number is what GetPlayerTeam reports in team play.
// Player 11 has id 2 and so reports 5.
CMultiplayerRecord* scoreTable(CMultiplayerRecord* r, bool teams) {
  r->teamPlay = teams;
  r->teams = {{1, "Red", 3, 0, {}, 0, {}}, {2, "Blue", 5, 0, {}, 0, {}}};
  const struct {
    int id, team, kills, self;
    const char* name;
  } players[] = {{10, 1, 3, 0, "ra"}, {11, 2, 4, 0, "ba"}, {12, 2, 2, 1, "bb"}, {13, 1, 2, 5, "rb"}};
  for (const auto& p : players) {
    MultiplayerPlayer e;
    e.id = p.id, e.team = p.team, e.kills = p.kills, e.selfKills = p.self, e.name = p.name, e.colour = 6, e.slot = 2;
    r->players.push_back(e);
  }
  r->UpdateScores();
  r->FillScoreRows(6, 4);
  return r;
}

TEST(MultiplayerRecord, ScoreRowsSortTeamsThenTheirPlayers) {
  CMultiplayerRecord r(nullptr);
  scoreTable(&r, true);
  // Blue 4 + 1 = 5, Red 3 + 0 = 3.
  std::vector<std::string> order;
  // Six characters are enough to tell the rows apart: team rows start with the name and a bracket,
  // while player rows are indented by two blanks.
  for (const ScoreRow* row : r.ScoreRows()) order.push_back(row->text.substr(0, 6));
  EXPECT_EQ(order, (std::vector<std::string>{"Blue (", "  ba  ", "  bb  ", "Red ( ", "  ra  ", "  rb  "}))
      << "team 5, its players, team 3, its players";
  // Player 13 alone would have 2 - 5 = -3, but in team play the answer is Red's 3.
  EXPECT_EQ(r.GetScore(13), 3) << "team play: the team's score";
  EXPECT_EQ(r.GetPlayerTeam(11), 5);
  // An unknown player id is no error: kills read or added give -1, the colour gives 0.
  EXPECT_EQ(r.GetKills(99), -1);
  EXPECT_EQ(r.AddKills(99, 1), -1);
  EXPECT_EQ(r.GetPlayerColour(99), 0);

  CMultiplayerRecord solo(nullptr);
  scoreTable(&solo, false);
  EXPECT_EQ(solo.GetScore(13), -3) << "kills minus self-kills";
  // Player rb has the lowest score and so comes last. The row's number is held at 0, although
  // GetScore gives -3 for the same player; the text then shows score 0, kills 2 and self-kills 5.
  const ScoreRow* last = solo.ScoreRows().back();
  EXPECT_EQ(last->score, 0) << "the score list never goes below 0";
  EXPECT_EQ(last->text, "rb     0   2   5");
  EXPECT_EQ(solo.GetPlayerTeam(13), 2);
  // The new total comes back, 5 + 1 = 6, not the amount added.
  EXPECT_EQ(solo.AddSelfKills(13, 1), 6);
  EXPECT_STREQ(solo.JoinNames({"a", "b"}), "a\nb\n");
}

// Scenarios are numbered 1 to 4 and stored from index 0, so scenario 4 sets passed[3]. The numbers
// 0 and 5 are the nearest ones outside on either side.
TEST(TrainingRecord, ScenariosOutsideTheRangeChangeNothing) {
  CTrainingRecord r(nullptr);
  for (int s : {0, 5, -1, 100}) r.MarkPassed(s);
  for (uint8_t p : r.passed) EXPECT_EQ(p, 0);
  r.MarkPassed(4);
  EXPECT_TRUE(r.Passed(4));
  EXPECT_EQ(r.passed[3], 1);
}

TEST(TrainingRecord, ObjectivesInTheirThreeForms) {
  // The list pool comes up before the reader and goes down after it, because the parsed file is
  // made of lists.
  qListPoolInit(64);
  qRdrInit(nullptr);
  korv3test::writeFile("objectives.qrd",
                       "one ( primary ( valve_change ( valve ( a ) ) ) )\n"
                       "list_set ( ( primary ( valve_change ( valve ( b ) ) ) ) 7"
                       " ( primary ( valve_change ( valve ( c ) ) ) ) )\n"
                       "num1 ( primary ( valve_change ( valve ( d ) ) ) )\n"
                       "num2 ( primary ( valve_change ( valve ( e ) ) ) )\n"
                       "num4 ( primary ( valve_change ( valve ( f ) ) ) )\n");
  // A name is found as itself, as name_set or as name1, name2 and so on. In list_set the bare 7 is
  // no objective list and is passed over, which leaves two sets. The numbered form stops at the
  // first gap: num3 is absent, so num4 is not reached and two sets remain.
  const struct {
    const char* list;
    bool found;
    int sets;  // added to the record
  } cases[] = {{"one", true, 0}, {"list", true, 2}, {"num", true, 2}, {"none", false, 0}};
  for (const auto& c : cases) {
    CTrainingRecord r(nullptr);
    ObjectiveSets out;
    EXPECT_EQ(r.LoadObjectives("objectives.qrd", c.list, &out), c.found) << c.list;
    EXPECT_EQ(out.primary != nullptr, c.found) << c.list;
    // A single block adds nothing to the record, so the caller must destroy it. Sets that were
    // added stay with the record and are not destroyed here.
    if (c.sets == 0) ObjectiveSetsDestroy(&out);
    EXPECT_EQ(r.objectives.Count(), c.sets) << c.list;
    if (c.sets == 2) {
      // Loading has already delivered the first of the two sets, so one more call succeeds. The
      // call after the last set fails and leaves the output empty instead of repeating the old
      // set.
      EXPECT_TRUE(r.NextObjectives(&out));
      EXPECT_FALSE(r.NextObjectives(&out));
      EXPECT_EQ(out.primary, nullptr);
    }
  }
  CTrainingRecord r(nullptr);
  ObjectiveSets out;
  EXPECT_FALSE(r.LoadObjectives("missing.qrd", "one", &out));
  // Valves outlive the record that named them, so they are cleared before the next test.
  ValveClearAll();
  qRdrTerm();
  qListPoolTerm();
}

// Opens a copy of the game's real message catalogue in the working directory, so the tests can
// compare texts by message number.
class RecordTexts : public ::testing::Test {
 protected:
  void SetUp() override {
    korv3test::writeFile("korv3Msg.msg", korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg"));
    qLocInit("korv3Msg.msg");
  }
  void TearDown() override { qLocTerm(); }
};

TEST_F(RecordTexts, MessagesOfTheRecords) {
  CTrainingRecord t(nullptr);
  t.scenario = 7;
  const std::string seven = t.GetDescription();
  t.scenario = 4;
  EXPECT_EQ(seven, t.GetDescription()) << "scenario 7 shows scenario 4's texts";
  t.scenario = 0;
  EXPECT_STREQ(t.GetDetails(), qLocGetString(543));
  CMultiplayerRecord m(nullptr);
  // Worlds in range follow 800 + 2 * world, plus 1 for a map other than the first: world 3 with
  // map 9 gives 800 + 6 + 1 = 807. Worlds 4 and -1 are outside the range and share message 3445.
  const struct {
    int world, map, id;
  } maps[] = {{0, 1, 800}, {0, 2, 801}, {3, 1, 806}, {3, 9, 807}, {4, 1, 3445}, {-1, 1, 3445}};
  for (const auto& c : maps) {
    m.world = c.world, m.mapNumber = c.map;
    EXPECT_STREQ(m.GetMapName(), qLocGetString(c.id)) << c.world << " " << c.map;
  }
  CCampaignRecord g(nullptr, 3, 6);
  EXPECT_STREQ(g.GetDescription(), "Operation 3, mission 6");
}

// A weapon goes through a file and back, and then the matching rule is tried: weapons of the same
// id differ when their tech differs.
TEST(SalvageItems, RecordsKeepCountIdLocationAndGroup) {
  const std::string path = "items.bin";
  CSalvageWeapon w;
  w.id = 11, w.tech = 1, w.count = 2, w.location = 5, w.aux = 3, w.unlimited = true;
  plFileHandle f = plFileCreate(path.c_str());
  ASSERT_GT(w.Write(f), 0);
  // The file is closed before it is opened again, so that everything written is there to read.
  plFileClose(f);
  f = plFileOpenRead(path.c_str());
  CSalvageWeapon back;
  ASSERT_TRUE(back.Read(f));
  plFileClose(f);
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.id, 11);
  EXPECT_EQ(back.location, 5);
  EXPECT_EQ(back.aux, 3);
  EXPECT_FALSE(back.unlimited) << "not part of the record";
  CSalvageWeapon sphere = back;
  sphere.tech = 2;
  EXPECT_FALSE(back.Matches(sphere)) << "tech bases differ";
  CSalvageEquipment e1, e2;
  e1.id = e2.id = 4;
  EXPECT_TRUE(e1.Matches(e2));
}

// ---- the allowance ------------------------------------------------------------------------------

// An item of fixed tons per unit.
class TonItem : public CSalvageAmmo {
 public:
  // A k of -1 asks for the whole stack, here count * 8 tons; other values ask for that many units.
  float GetTonnage(int k) const override { return 8.0f * float(k == -1 ? count : k); }
  // Without this override the inventory's copies would lose the fixed tonnage. The count is not
  // copied, since AddItem is given the number of units separately.
  CSalvageItem* CloneKey() const override {
    auto* c = new TonItem;
    c->id = id;
    return c;
  }
};

class Allowance : public MechDataTest {
 protected:
  void SetUp() override {
    MechDataTest::SetUp();
    korv3test::writeFile("dfn_threnn.qrd",
                         korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sample/dfn_threnn.qrd"));
  }
};

// Three units weigh 24 tons, over the 20 allowed, and two weigh 16. Two therefore move from source
// to target and one stays behind; a stack may be split, but a unit may not.
TEST_F(Allowance, TakeWithinAllowanceFitsUnitsByTonnage) {
  CSalvageInventory source, target, list;
  TonItem three;
  three.id = 1, three.count = 3;
  // AddItem copies through CloneKey, so the list and source hold TonItems.
  list.AddItem(&three, 3);
  source.AddItem(&three, 3);
  ASSERT_EQ(list.Items().size(), 1u);
  ASSERT_FLOAT_EQ(list.Items()[0]->GetTonnage(2), 16.0f);
  TakeWithinAllowance(list, &source, &target, 20.0f, 2);
  // An empty inventory counts as 0 here, so a failed take is reported as a wrong number and no
  // missing element is read.
  EXPECT_EQ(target.Items().empty() ? 0 : target.Items()[0]->count, 2) << "16 of 24 tons fit into 20";
  EXPECT_EQ(source.Items().empty() ? 0 : source.Items()[0]->count, 1);
}

// When the chassis a slot asks for is not in stock, the search goes upward by number and wraps
// round. A slot that ends without a usable chassis holds -1.
TEST_F(Allowance, MechSlotsTakeTheNextChassisTheStockHolds) {
  const struct {
    int owned;
    int got;
  } cases[] = {{5, -1}, {kThrenn, kThrenn}, {2, -1}};
  // Only the threnn has a definition here: other chassis found empty the slot.
  for (const auto& c : cases) {
    CCampaignRecord r(nullptr, 2, 2);
    r.inventory.AddChassis(c.owned);
    CSalvageInventory combined, overflow;
    r.playerSlot.chassisId = kThrenn;
    PrepareMechSlots(&r, &combined, &overflow);
    EXPECT_EQ(r.playerSlot.chassisId, c.got) << c.owned;
  }
  // The chassis search: 3 asked, 5 owned finds 5 (before its definition is asked for); 2
  // owned wraps past 18.
  CCampaignRecord r(nullptr, 2, 2);
  r.inventory.AddChassis(kThrenn);
  // Chassis 4 is not owned, so the search has to pass every other number before it comes back to
  // the one in stock.
  r.playerSlot.chassisId = 4;
  CSalvageInventory combined, overflow;
  PrepareMechSlots(&r, &combined, &overflow);
  EXPECT_EQ(r.playerSlot.chassisId, kThrenn) << "4, 5 ... 18, 0, 1, 2, 3";
  ASSERT_NE(r.playerSlot.config, nullptr) << "the chassis's first configuration";
  CSalvageChassis key;
  key.id = kThrenn;
  // A campaign's stock is limited: giving a chassis to a slot takes it out of the inventory.
  EXPECT_EQ(r.inventory.CountMatching(&key), 0) << "the chassis is in use";
}

// Instant action holds every part: the chassis the player chose on the set-up screen stays on
// the slot, with its first configuration, and the lab opened from its briefing finds it in the
// stock. (The multiplayer stock is the lobby's weight rule's, and a campaign owns only what it
// earns.)
TEST_F(Allowance, InstantActionKeepsTheChosenChassis) {
  CInstantActionRecord ia(nullptr);
  ia.playerSlot.chassisId = kThrenn;
  CSalvageInventory combined, overflow;
  // In instant action the lab works on the record's own inventory, and this call is what the later
  // stock checks rely on. The slots are prepared after it, from the same stock.
  CSalvageInventory* stock = PrepareLabInventory(&ia, &combined);
  ASSERT_EQ(stock, &ia.inventory);
  CSalvageChassis key;
  key.id = kThrenn;
  EXPECT_GT(stock->CountMatching(&key), 0) << "the stock holds the chassis";
  PrepareMechSlots(&ia, &combined, &overflow);
  EXPECT_EQ(ia.playerSlot.chassisId, kThrenn);
  EXPECT_NE(ia.playerSlot.config, nullptr) << "the chassis's first configuration";
  EXPECT_GT(stock->CountMatching(&key), 0) << "an unlimited stock keeps what a slot takes";
  CCampaignRecord campaign(nullptr, 2, 2);
  EXPECT_TRUE(campaign.inventory.Items().empty()) << "a campaign owns only what it earns";
  CMultiplayerRecord mp(nullptr);
  EXPECT_TRUE(mp.inventory.Items().empty()) << "the lobby fills the network game's stock";
}

TEST_F(Allowance, FinalMissionLancematesNeedNoStock) {
  // In operation 4, mission 6 a lancemate keeps its chassis and still gets a configuration
  // although the inventory is empty. The player's slot follows the usual rule and is emptied.
  CCampaignRecord r(nullptr, 4, 6);
  r.SetLancemate(0, new CMechSlot(kThrenn, nullptr, 0));
  r.SetLancemateLimit(1);
  r.playerSlot.chassisId = kThrenn;
  CSalvageInventory combined, overflow;
  PrepareMechSlots(&r, &combined, &overflow);
  EXPECT_EQ(r.playerSlot.chassisId, -1) << "the player still needs a chassis in stock";
  EXPECT_EQ(r.lancemates[0]->chassisId, kThrenn);
  EXPECT_NE(r.lancemates[0]->config, nullptr);
}

TEST_F(Allowance, OverflowGoesToTheMissionSalvageAndNeverBelowNone) {
  // The lab's combined stock is divided again into what the pilot may carry and what is left over.
  // With allowance 0 the three chassis already held stay, and the fourth goes to both the overflow
  // and the mission salvage.
  CCampaignRecord r(nullptr, 2, 2);
  r.fieldBaseAllowance = 0;
  for (int c : {1, 2, 4}) r.inventory.AddChassis(c);
  CSalvageInventory combined, overflow;
  PrepareLabInventory(&r, &combined);
  combined.AddChassis(6);  // taken off a mech in the lab
  ReallocateCarriedSalvage(&r, &combined, &overflow);
  EXPECT_EQ(r.inventory.CountChassis(), 3) << "allowance 0: what the pilot held stays";
  EXPECT_EQ(overflow.CountChassis(), 1) << "the new chassis goes to the salvage whole";
  EXPECT_EQ(r.missionSalvage.CountChassis(), 1);
  // An entry may remain with a count of 0; only a negative count would be wrong.
  for (const CSalvageItem* i : overflow.Items()) EXPECT_GE(i->count, 0);
  r.fieldBaseAllowance = 1;
  r.inventory.Clear();
  r.missionSalvage.Clear();
  r.inventory.AddChassis(1);
  // Preparing again rebuilds the combined stock from the inventory. It then holds chassis 1, 6 and
  // 7: allowance 1 keeps two and one is left over.
  PrepareLabInventory(&r, &combined);
  combined.AddChassis(6);
  combined.AddChassis(7);
  ReallocateCarriedSalvage(&r, &combined, &overflow);
  EXPECT_EQ(r.inventory.CountChassis(), 2) << "two chassis per unit";
  // The overflow was not emptied between the two calls, so a count of 1 also shows that each call
  // starts it afresh.
  EXPECT_EQ(overflow.CountChassis(), 1);
}

}  // namespace
