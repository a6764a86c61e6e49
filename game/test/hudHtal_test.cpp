// The mech status widget: spacing by bar width, whole locations at the full height, zero maxima
// and the fills' limits.
#include "hud/hudHtal.h"

#include <algorithm>
#include <iterator>

#include "../../engine/qTwoD/test/twodFixture.h"

namespace {

class HudHtalTest : public twodtest::LibraryScreenTest {};

const int kMaxima[kHtalBars] = {40, 30, 30, 12, 10, 10, 9, 20, 20, 25, 25};

TEST_F(HudHtalTest, SpacingByBarWidth) {
  struct Case {
    int barWidth, spacing;
  } cases[] = {{11, 2}, {12, 3}, {16, 4}};
  for (const Case& c : cases) {
    CHudHtal w(10, 50, 40, c.barWidth, 5);
    const int right = w.SetMaxima(kMaxima);
    const int g = c.barWidth / 2;
    // Inside the torso group the half-width bars stand g + spacing apart.
    EXPECT_EQ(w.bars[2].x - w.bars[1].x, g + c.spacing) << c.barWidth;
    // The two arms: spacing between the full-width bars.
    EXPECT_EQ(w.bars[8].x - (w.bars[7].x + c.barWidth), c.spacing) << c.barWidth;
    EXPECT_EQ(w.bars[10].x - (w.bars[9].x + c.barWidth), c.spacing) << c.barWidth;
    EXPECT_EQ(w.bars[1].x, 10 + 5 + c.barWidth);
    EXPECT_EQ(right, w.rect.right + 1);
    EXPECT_EQ(w.rect.right, w.baseLine.endX + 1);
  }
}

// A whole mech reads whole: every location's bar is the full height, the head's (9 points)
// as the centre torso's (40), so no bar stands shorter as if part of it were gone; a location
// without armour or structure has no bar.
TEST_F(HudHtalTest, EveryWholeLocationIsTheFullHeightAndZeroMaximaHaveNoBar) {
  CHudHtal w(0, 20, 40, 12, 4);
  int zero[kHtalBars] = {};
  w.SetMaxima(zero);
  for (const CHudHtalBar& b : w.bars) EXPECT_EQ(b.length, 0);
  w.SetMaxima(kMaxima);
  for (const CHudHtalBar& b : w.bars) EXPECT_EQ(b.length, 40);
  int headless[kHtalBars];
  std::copy(std::begin(kMaxima), std::end(kMaxima), headless);
  headless[6] = 0;
  w.SetMaxima(headless);
  EXPECT_EQ(w.bars[0].length, 0) << "the head's bar";
  EXPECT_EQ(w.bars[3].length, 40);
  w.SetMaxima(kMaxima);
  EXPECT_EQ(w.SetMech(nullptr), 0);
  struct Fill {
    float fraction;
    int filled;
  } fills[] = {{1.5f, 40}, {-0.5f, 0}, {0.5f, 20}, {0.99f, 39}};
  for (const Fill& f : fills) {
    w.bars[3].SetFill(f.fraction);
    EXPECT_EQ(w.bars[3].filled, f.filled) << f.fraction;
    EXPECT_EQ(int(w.bars[3].lost.points[0].y), 20 + f.filled);
    EXPECT_EQ(int(w.bars[3].lost.points[1].y), 60);
  }
}

}  // namespace

namespace {

// Narrow bars leave the captions less room than their text needs: none may run into another
// (same line and overlapping spans), whatever the bar width.
TEST_F(HudHtalTest, CaptionsNeverOverlap) {
  WinFont* font = qImgWinFontGet("plain");
  ASSERT_NE(font, nullptr);
  for (int barWidth : {3, 4, 6, 8, 11, 16}) {
    CHudHtal w(10, 80, 40, barWidth, 4);
    const char* texts[4] = {"HD", "TORSO", "ARMS", "LEGS"};
    for (int i = 0; i < 4; ++i) {
      w.captions[i].SetWinFont(font, 1);
      w.captions[i].SetText(texts[i]);
    }
    w.SetMaxima(kMaxima);
    ASSERT_GT(w.captions[1].GetWidth(), 0) << "the captions are measured";
    for (int i = 0; i < 4; ++i)
      for (int k = i + 1; k < 4; ++k) {
        CQTwoDTextWindow& a = w.captions[i];
        CQTwoDTextWindow& b = w.captions[k];
        const bool sameLine = a.GetY() == b.GetY();
        const bool spansMeet = a.GetX() < b.GetX() + b.GetWidth() + 2 && b.GetX() < a.GetX() + a.GetWidth() + 2;
        EXPECT_FALSE(sameLine && spansMeet) << "bar width " << barWidth << ": captions " << i << " and " << k;
      }
    // The captions keep above the bars, in order from the head to the legs, and none rises
    // above the first line over the place the layout gave (the target's name stands there):
    // the bars make room for a second line instead.
    const int th = w.captions[0].GetTextHeight();
    for (int i = 0; i < 4; ++i) {
      EXPECT_LE(w.captions[i].GetY() + th, w.y) << barWidth;
      EXPECT_GE(w.captions[i].GetY(), 80 - th) << barWidth;
    }
    EXPECT_LE(w.y + w.height, 80 + 40) << "the bars end where the layout's place ends";
    // On a line the captions keep the order of their groups.
    for (int i = 0; i < 4; ++i)
      for (int k = i + 1; k < 4; ++k)
        if (w.captions[i].GetY() == w.captions[k].GetY()) {
          EXPECT_GT(w.captions[k].GetX(), w.captions[i].GetX()) << barWidth << ": captions " << i << " and " << k;
        }
  }
  qImgWinFontRelease(font);
}

// The displays choose their bars' width from their own: the widest whose span stays inside.
// In displays as wide as the sample layout's (96, 100 and 115 pixels) every caption, in the
// sample's 9-pixel caption font, ends inside the display, on at most two lines, the last one
// moved back inside where it would have run past the display's edge.
TEST_F(HudHtalTest, InTheDisplaysTheCaptionsStayInside) {
  korv3test::writeFile("captions.qrd", "WINDOWS_FONTS (\"caption\" (face \"Arial\" height -9 color (1 162 31)))\n");
  qImgFreeFonts();
  qImgLoadFonts("captions.qrd");
  WinFont* font = qImgWinFontGet("caption");
  ASSERT_NE(font, nullptr);
  for (int width : {96, 100, 115}) {
    const int barWidth = HudHtalBarWidthFor(width, 4);
    EXPECT_LT(HudHtalSpan(barWidth, 4), width) << width;
    EXPECT_GE(HudHtalSpan(barWidth + 1, 4), width) << width;
    CHudHtal w(10, 80, 50, barWidth, 4);
    const char* texts[4] = {"HD", "TORSO", "ARMS", "LEGS"};
    for (int i = 0; i < 4; ++i) {
      w.captions[i].SetWinFont(font, 1);
      w.captions[i].SetText(texts[i]);
    }
    w.SetMaxima(kMaxima);
    EXPECT_LE(w.rect.right, 10 + width) << width;
    const int th = w.captions[0].GetTextHeight();
    for (int i = 0; i < 4; ++i) {
      EXPECT_GE(w.captions[i].GetX(), 10) << width << ", caption " << i;
      EXPECT_LE(w.captions[i].GetX() + w.captions[i].GetWidth(), 10 + width) << width << ", caption " << i;
      EXPECT_LE(w.captions[i].GetY(), 80 - th + th) << width << ": more than two lines";
    }
  }
  qImgWinFontRelease(font);
}

}  // namespace
