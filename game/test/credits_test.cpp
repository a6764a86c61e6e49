// The credits screen over a credits file of the test's own: a pass of the text takes the rate
// times the groups and starts again from the bottom, lines show only wholly inside the
// rectangle, a still text without a rate, and the state's Esc and re-entry.
#include <filesystem>
#include <string>

#include "../../engine/qTwoD/test/dialogFixture.h"
#include "common/options.h"
#include "qSettings.h"
#include "shell/credits.h"

namespace {

namespace fs = std::filesystem;
using namespace twodtest;

class CreditsTest : public DialogScreenTest {
 protected:
  void SetUp() override {
    DialogScreenTest::SetUp();
    qSettingsInit("Westmoor", "Korvath 3", "1.0");
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                  fs::copy_options::overwrite_existing);
    ASSERT_EQ(OptionsInit("detail.qrd"), 1);
    OptionsSetFastMenu(0);
  }
  void TearDown() override {
    OptionsShutdown();
    DialogScreenTest::TearDown();
  }
  // A credits file of n groups of one line each at the rate.
  static void write(int groups, const char* rate) {
    std::string text = "CREDITSDIALOG ( BUTTONS ( CREDITS_SCREEN ( POSITION (100 50) RECT ((0 0) (300 200)) ";
    text += std::string("SCROLL_RATE ") + rate + " SCROLLING_TEXT ( ";
    for (int g = 0; g < groups; ++g) text += "( ( (\"Line" + std::to_string(g) + "\") offset (0 0) font \"body\" ) ) ";
    text += ") ) ) )";
    korv3test::writeFile("dlgCredits.qrd", text);
  }
};

TEST_F(CreditsTest, TenGroupsAtFourSecondsPassInFortySecondsAndStartAgain) {
  write(10, "4.0");
  CCreditsDialog d(nullptr);
  ASSERT_TRUE(d.loaded);
  CCreditsScroller& s = d.scroller;
  ASSERT_EQ(s.Groups(), 10);
  const int lineHeight = s.groups[0][0].text->GetHeight();
  EXPECT_EQ(s.totalHeight, 10 * lineHeight);
  d.Update(0.0f);  // fraction 0: the text sits below the rectangle
  EXPECT_EQ(s.groups[0][0].text->y, s.bottom);
  EXPECT_TRUE(s.groups[0][0].text->IsHidden());
  d.Update(20.0f);  // half way
  EXPECT_EQ(s.groups[0][0].text->y, static_cast<int>((s.top - s.totalHeight) * 0.5f + s.bottom * 0.5f));
  d.Update(20.0f);  // 40 s: the end of the pass, not yet past it
  EXPECT_FLOAT_EQ(d.elapsed, 40.0f);
  d.Update(0.5f);  // past it: from the bottom again
  EXPECT_FLOAT_EQ(d.elapsed, 0.0f);
  EXPECT_EQ(s.groups[0][0].text->y, s.bottom);
}

TEST_F(CreditsTest, OnlyLinesWhollyInsideTheRectangleShow) {
  write(3, "4.0");
  CCreditsDialog d(nullptr);
  CCreditsScroller& s = d.scroller;
  ASSERT_EQ(s.Groups(), 3);
  const int h = s.groups[0][0].text->GetHeight();
  ASSERT_GT(h, 0);
  // Origins that put the first line just inside, across the top edge, across the bottom edge.
  const struct {
    int y;
    bool shown;
  } cases[] = {{s.top + 1, true},        {s.top, false},        {s.top - 1, false},
               {s.bottom - h - 1, true}, {s.bottom - h, false}, {s.bottom - 1, false}};
  for (const auto& c : cases) {
    // fraction giving origin y: y = (top - total) f + bottom (1 - f)
    const float f = static_cast<float>(s.bottom - c.y) / static_cast<float>(s.bottom - s.top + s.totalHeight);
    s.SetScroll(f);
    const int y = s.groups[0][0].text->y;
    const bool shown = !s.groups[0][0].text->IsHidden();
    EXPECT_EQ(shown, y > s.top && y + h < s.bottom) << "line at " << y;
    if (y == c.y) {
      EXPECT_EQ(shown, c.shown) << "line at " << y;
    }
  }
}

TEST_F(CreditsTest, WithoutARateOrGroupsTheTextStaysStill) {
  for (const char* rate : {"0.0", "-2.0"}) {
    write(2, rate);
    CCreditsDialog d(nullptr);
    d.Update(1.0f);
    const int y = d.scroller.groups[0][0].text->y;
    d.Update(5.0f);
    EXPECT_EQ(d.scroller.groups[0][0].text->y, y) << rate;
  }
  write(0, "4.0");
  CCreditsDialog empty(nullptr);
  empty.Update(3.0f);
  EXPECT_EQ(empty.scroller.Groups(), 0);
}

// The rectangle and the line offsets are held to the coordinate range whatever the file says,
// so that the scroll's sums with them stay inside an int.
TEST_F(CreditsTest, PlacesFarOffAnyScreenAreHeldToTheCoordinateRange) {
  korv3test::writeFile("dlgCredits.qrd",
                       "CREDITSDIALOG ( BUTTONS ( CREDITS_SCREEN ( POSITION (100 50)"
                       " RECT ((2147483647 -2147483647) (-2147483647 2147483647)) SCROLL_RATE 4.0"
                       " SCROLLING_TEXT ( ( ( (\"Line\") offset (2147483647 -2147483647) font \"body\" ) ) ) ) ) )");
  CCreditsDialog d(nullptr);
  const int far = 1 << 15;
  EXPECT_EQ(d.scroller.left, far);
  EXPECT_EQ(d.scroller.top, -far);
  EXPECT_EQ(d.scroller.right, -far);
  EXPECT_EQ(d.scroller.bottom, far);
  ASSERT_EQ(d.scroller.Groups(), 1);
  EXPECT_EQ(d.scroller.groups[0][0].x, far);
  EXPECT_EQ(d.scroller.groups[0][0].y, -far);
  d.Update(1.0f);
}

TEST_F(CreditsTest, ReEnteringStartsFromTheBottom) {
  write(4, "2.0");
  CCreditsState state;
  ASSERT_EQ(state.Enter(), 1);
  state.Screen()->Update(3.0f);
  EXPECT_GT(state.Screen()->elapsed, 0.0f);
  state.Exit();
  ASSERT_EQ(state.Enter(), 1);
  EXPECT_FLOAT_EQ(state.Screen()->elapsed, 0.0f);
  state.Exit();
}

}  // namespace
