// The objectives panel's lines: each objective line and its mark share a row and a text style
// (complete or incomplete), further lines carry no mark, and plain lines the title's or the
// scores' style.
#include <string>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "hud/hudObjectives.h"
#include "qUtil.h"
#include "world/objective.h"

namespace {

class HudObjectivesLines : public twodtest::LibraryScreenTest {
 protected:
  void SetUp() override {
    LibraryScreenTest::SetUp();
    qImgFreeFonts();
    korv3test::writeFile("objectiveFonts.qrd",
                         "WINDOWS_FONTS (\n"
                         "  \"rtobjective_title\" (face \"Arial\" height -13 weight 700 color (230 230 230))\n"
                         "  \"rtobjective_incomplete\" (face \"Arial\" height -12 color (240 215 90))\n"
                         "  \"rtobjective_complete\" (face \"Arial\" height -12 color (120 230 120))\n"
                         "  \"rt_mp_scores\" (face \"Courier New\" height -12 color (150 220 255))\n"
                         ")\n");
    qImgLoadFonts("objectiveFonts.qrd");
    korv3test::writeFile("marks.msg", "version 1536\nmessages 2\n559 MSG_DONE [X]\n560 MSG_OPEN [ ]\n");
    ASSERT_EQ(qLocInit("marks.msg"), 1);
  }
  void TearDown() override {
    qLocTerm();
    LibraryScreenTest::TearDown();
  }
  // The text, the mark and the style of row i.
  struct Row {
    std::string text, mark, style;
  };
  static Row RowOf(CHudObjectives& p, int i) {
    auto style = [](CQTwoDLabel& l) { return std::string(l.fontRecord ? l.fontRecord->name : ""); };
    const std::string textStyle = style(p.lines[i]), markStyle = style(p.marks.lines[i]);
    EXPECT_EQ(textStyle, markStyle) << "row " << i << ": both columns in one style";
    return {p.lines[i].GetText(), p.marks.lines[i].GetText(), textStyle};
  }
};

TEST_F(HudObjectivesLines, EachPrintFillsOneRowOfBothColumnsInItsStyle) {
  CHudObjectives panel;
  panel.PrintPlain(0, "Mission 1");
  panel.PrintMarked(false, "Reach the ridge");
  panel.PrintContinued(false, "", "and hold it");
  panel.PrintMarked(true, "Find the depot");
  panel.PrintContinued(true, nullptr, "fired");  // no mark given: an empty one keeps the rows
  panel.PrintContinued(true, "*", "starred");
  panel.PrintPlain(3, "Ana  2");
  const struct {
    const char *text, *mark, *style;
  } expected[] = {
      {"Mission 1", "", "rtobjective_title"},
      {"Reach the ridge", "[ ]", "rtobjective_incomplete"},
      {"and hold it", "", "rtobjective_incomplete"},
      {"Find the depot", "[X]", "rtobjective_complete"},
      {"fired", "", "rtobjective_complete"},
      {"starred", "*", "rtobjective_complete"},
      {"Ana  2", "", "rt_mp_scores"},
  };
  int i = 0;
  for (const auto& e : expected) {
    const Row r = RowOf(panel, i++);
    EXPECT_EQ(r.text, e.text);
    EXPECT_EQ(r.mark, e.mark) << e.text;
    EXPECT_EQ(r.style, e.style) << e.text;
  }
  EXPECT_EQ(panel.currentLine, panel.marks.currentLine);
  // A row that is printed again after a clear takes the style of what it shows now.
  panel.Clear();
  panel.marks.Clear();
  panel.PrintPlain(0, "Again");
  EXPECT_EQ(RowOf(panel, 0).style, "rtobjective_title");
}

}  // namespace
