// The objectives panel's rows: split texts with one mark, hidden objectives, the success and
// failure prompts, and a network game's scores in place of the fail set and prompts.
#include <string>
#include <vector>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "hud/hudObjectives.h"
#include "qUtil.h"
#include "world/objective.h"

namespace {

class HudObjectivesTest : public twodtest::LibraryScreenTest {
 protected:
  void TearDown() override {
    for (CObjectiveGroup* g : {sets.primary, sets.secondary, sets.final, sets.fail}) delete g;
    LibraryScreenTest::TearDown();
  }
  static CObjective* Add(CObjectiveGroup* g, const char* text, bool done, bool visible = true) {
    auto* o = new CObjective;
    o->text = text;
    o->hasText = true;
    o->completed = done;
    o->visible = visible;
    g->Append(o);
    return o;
  }
  static int Marks(const std::vector<HudObjectiveRow>& rows, int mark) {
    int n = 0;
    for (const HudObjectiveRow& r : rows) n += r.mark == mark;
    return n;
  }
  ObjectiveSets sets;
};

TEST_F(HudObjectivesTest, RowsAndPrompts) {
  sets.primary = new CObjectiveGroup;
  CObjective* three = Add(sets.primary, "Reach the ridge\nhold it\nand wait", false);
  Add(sets.primary, "secret", false, false);  // hidden: not listed, not counted
  auto rows = HudObjectiveRows(sets, false, false, {});
  // Heading, three rows of one objective (one mark), close prompt.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1].text, "Reach the ridge");
  EXPECT_EQ(rows[1].mark, 560);
  EXPECT_EQ(rows[2].text, "hold it");
  EXPECT_EQ(rows[2].mark, 0);
  EXPECT_EQ(rows[3].text, "and wait");
  EXPECT_EQ(Marks(rows, 560), 1);
  three->completed = true;
  sets.primary->completed = true;
  rows = HudObjectiveRows(sets, false, false, {});
  EXPECT_EQ(rows[1].mark, 559);
  EXPECT_EQ(rows[1].font, 2);
  EXPECT_EQ(rows.size(), 8u);  // + empty line, 571, 570 prompt
  // A final set appears once the primary set is complete and counts toward completion.
  sets.final = new CObjectiveGroup;
  Add(sets.final, "Return home", false);
  rows = HudObjectiveRows(sets, false, false, {});
  EXPECT_EQ(Marks(rows, 560), 1);
  EXPECT_EQ(rows.size(), 7u);  // no success prompt
  // Failure: the failure prompt and the fired fail set.
  sets.fail = new CObjectiveGroup;
  Add(sets.fail, "The convoy was lost", true);
  Add(sets.fail, "not fired", false);
  sets.fail->completed = true;
  rows = HudObjectiveRows(sets, true, false, {});
  bool listed = false;
  for (const HudObjectiveRow& r : rows) listed |= r.text == "The convoy was lost";
  EXPECT_TRUE(listed);
  for (const HudObjectiveRow& r : rows) EXPECT_NE(r.text, "not fired");
  // Network game: scores, no fail set, no prompts besides the close prompt.
  rows = HudObjectiveRows(sets, true, true, {"alpha 3", "beta 1"});
  for (const HudObjectiveRow& r : rows) EXPECT_NE(r.text, "The convoy was lost");
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[rows.size() - 3].text, "alpha 3");
  EXPECT_EQ(rows[rows.size() - 3].font, 3);
  EXPECT_EQ(rows[rows.size() - 2].text, "beta 1");
}

TEST_F(HudObjectivesTest, TheTitleFollowsTheCareerRecordsKind) {
  const struct {
    int kind;
    size_t rows;
    int font;
  } cases[] = {{-1, 0, 0}, {0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 2, 3}, {4, 1, 0}, {5, 0, 0}};
  for (const auto& c : cases) {
    const auto rows = HudObjectiveTitle(c.kind, "Op Two", 3);
    ASSERT_EQ(rows.size(), c.rows) << c.kind;
    for (const HudObjectiveRow& r : rows) {
      EXPECT_EQ(r.font, c.font) << c.kind;
      EXPECT_EQ(r.mark, 0) << c.kind;
    }
  }
  EXPECT_EQ(HudObjectiveTitle(2, nullptr, 0).size(), 1u) << "no name, number 0";
}

// The title formats the career record's name and number into its message: a catalogue whose
// texts print both shows both, whatever the record's kind.
TEST_F(HudObjectivesTest, TheTitleFormatsTheRecordsNameAndNumber) {
  korv3test::writeFile("titles.msg",
                       "version 1536\n"
                       "375 MSG_WIN_MISSION [%1!s!] %2!d!\n"
                       "561 MSG_HUD_TITLE_ACTION (%1!s!) %2!d!\n"
                       "562 MSG_HUD_TITLE_ACTION_ONE (%1!s!)\n"
                       "563 MSG_HUD_TITLE_TRAINING <%1!s!>\n");
  ASSERT_EQ(qLocInit("titles.msg"), 1);
  const struct {
    int kind;
    const char* name;
    int number;
    const char* title;
  } cases[] = {{1, "Op Two", 3, "[Op Two] 3"},
               {1, nullptr, 6, "[] 6"},
               {2, "Lake", 4, "(Lake) 4"},
               {2, "Lake", 0, "(Lake)"},
               {4, "Basics", 2, "<Basics>"}};
  for (const auto& c : cases) {
    const auto rows = HudObjectiveTitle(c.kind, c.name, c.number);
    ASSERT_EQ(rows.size(), 1u) << c.kind;
    EXPECT_EQ(rows[0].text, c.title) << c.kind << " " << c.number;
  }
  qLocTerm();
}

// With the sample catalogue: the campaign title reads the mission's number (a campaign record
// has no name; the result screen prints the same message with the operation and mission), the
// primary heading follows the record's kind, and every text the HUD prints is in the catalogue.
TEST_F(HudObjectivesTest, TitlesAndHeadingsFormatTheSampleCatalogue) {
  ASSERT_EQ(qLocInit((std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg").c_str()), 1);
  const auto campaign = HudObjectiveTitle(1, nullptr, 3);
  ASSERT_EQ(campaign.size(), 1u);
  EXPECT_EQ(campaign[0].text, "Mission 3");
  EXPECT_EQ(HudObjectiveTitle(2, "Lake", 4)[0].text, "Instant action: Lake 4");
  const auto network = HudObjectiveTitle(3, nullptr, 0);
  ASSERT_EQ(network.size(), 2u);
  EXPECT_FALSE(network[1].text.empty()) << "3542 is the title's second line";
  sets.primary = new CObjectiveGroup;
  Add(sets.primary, "Reach the ridge", false);
  const struct {
    int kind;
    const char* heading;  // null: no heading row
  } kinds[] = {{1, "Primary objectives"}, {2, nullptr}, {4, "Training objectives"}, {-1, "Primary objectives"}};
  for (const auto& k : kinds) {
    const auto rows = HudObjectiveRows(sets, false, false, {}, {k.kind, "Lake", 4});
    ASSERT_FALSE(rows.empty());
    if (k.heading)
      EXPECT_EQ(rows[0].text, k.heading) << k.kind;
    else
      EXPECT_EQ(rows[0].text, "Reach the ridge") << k.kind;
  }
  for (int id : {375, 552, 553, 554, 557, 558, 559, 560,  561,  562,  563,  565,
                 566, 567, 568, 569, 570, 571, 572, 3518, 3540, 3541, 3542, 4027})
    EXPECT_NE(qLocGetString(id), nullptr) << id;
  qLocTerm();
}

TEST_F(HudObjectivesTest, PanelFollowsThePoint) {
  CHudObjectives panel;
  panel.backdrop.SetSize(320, 60);
  panel.FollowMessages(160, 400);
  EXPECT_EQ(panel.GetY(), 400 - 60 - 1);
  EXPECT_EQ(panel.marks.GetX(), 160 + 260);
  EXPECT_EQ(panel.backdrop.rect.left, 156);
  EXPECT_TRUE(panel.IsHidden());
  // A point with less room above it than the panel is tall (a long list at a death): the
  // panel starts at the display's top instead of above it.
  panel.FollowMessages(160, 40);
  EXPECT_EQ(panel.GetY(), 0);
  EXPECT_EQ(panel.backdrop.rect.top, 0);
}

}  // namespace
