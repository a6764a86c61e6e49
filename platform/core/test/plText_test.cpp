// The outline-font text service: faces, measures, and text drawn into 16-bit surfaces.
#include "core/plText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "testSupport.h"

namespace {

class PlText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plTextAvailable()) GTEST_SKIP() << "no outline fonts on this machine";
  }
  static plFont* font(const char* face, int height, int weight = 0, bool italic = false, int quality = 0,
                      bool underline = false) {
    plFontDesc d;
    std::strncpy(d.face, face, sizeof d.face - 1);
    d.height = height;
    d.weight = weight;
    d.italic = italic;
    d.quality = quality;
    d.underline = underline;
    return plTextCreateFont(d);
  }
};

TEST_F(PlText, FacesMapOntoTheDejaVuFamily) {
  struct Case {
    const char* face;
    int weight, pitchAndFamily;
    const char* file;
  };
  const Case cases[] = {
      {"Arial", 0, 0, "DejaVuSans.ttf"},
      {"Arial", 700, 0, "DejaVuSans-Bold.ttf"},
      {"Times New Roman", 400, 0, "DejaVuSerif.ttf"},
      {"Courier New", 0, 0, "DejaVuSansMono.ttf"},
      {"Whatever", 0, 0x31, "DejaVuSansMono.ttf"},
      {"Whatever", 800, 0x12, "DejaVuSerif-Bold.ttf"},
      {"MS Sans Serif", 0, 0, "DejaVuSans.ttf"},
      {"", 0, 0, "DejaVuSans.ttf"},
  };
  for (const Case& c : cases) {
    plFontDesc d;
    std::strncpy(d.face, c.face, sizeof d.face - 1);
    d.weight = c.weight;
    d.pitchAndFamily = c.pitchAndFamily;
    plFont* f = plTextCreateFont(d);
    ASSERT_NE(f, nullptr) << c.face;
    const std::string file = plTextFontFile(f);
    EXPECT_EQ(file.substr(file.rfind('/') + 1), c.file) << c.face << " " << c.weight;
    plTextFreeFont(f);
  }
}

TEST_F(PlText, HeightsFollowTheDesktopsRules) {
  plFont* cell = font("Arial", 20);
  plFont* em = font("Arial", -20);
  plFont* standard = font("Arial", 0);
  plTextMetrics m{}, e{}, s{};
  ASSERT_TRUE(plTextGetMetrics(cell, &m));
  ASSERT_TRUE(plTextGetMetrics(em, &e));
  ASSERT_TRUE(plTextGetMetrics(standard, &s));
  EXPECT_NEAR(m.height, 20, 1);   // positive: the cell (ascent + descent)
  EXPECT_GT(e.height, m.height);  // negative: the character height, so the cell is taller
  EXPECT_NEAR(s.height, 16, 1);
  EXPECT_EQ(m.height, m.ascent + m.descent);
  int w = 0, h = 0;
  plTextMeasure(em, "Hello", &w, &h);
  EXPECT_GT(w, 30);
  EXPECT_EQ(h, e.height);
  plFontDesc narrow;
  std::strcpy(narrow.face, "Arial");
  narrow.height = -20;
  narrow.width = 4;
  plFont* thin = plTextCreateFont(narrow);
  int tw = 0;
  plTextMeasure(thin, "Hello", &tw, nullptr);
  EXPECT_LT(tw, w);
  for (plFont* f : {cell, em, standard, thin}) plTextFreeFont(f);
}

// A font far taller or wider than any screen is made at the largest size: each of its glyphs
// would otherwise be rendered, and kept, at megabytes.
TEST_F(PlText, SizesBeyondTheLargestAreHeldToIt) {
  plFont* largest = font("Arial", kMaxFontPixels);
  plFont* largestEm = font("Arial", -kMaxFontPixels);
  ASSERT_NE(largest, nullptr);
  ASSERT_NE(largestEm, nullptr);
  for (const int height : {kMaxFontPixels + 1, 100000, INT_MAX}) {
    plFont* tall = font("Arial", height);
    plFont* tallEm = font("Arial", -height);
    EXPECT_EQ(tall, largest) << height;
    EXPECT_EQ(tallEm, largestEm) << height;
    plTextFreeFont(tall);
    plTextFreeFont(tallEm);
  }
  plFontDesc wide;
  std::strcpy(wide.face, "Arial");
  wide.height = -20;
  wide.width = 1 << 30;
  plFont* stretched = plTextCreateFont(wide);
  int w = 0;
  plTextMeasure(stretched, "W", &w, nullptr);
  EXPECT_GT(w, 20);
  EXPECT_LE(w, 2 * kMaxFontPixels);
  for (plFont* f : {largest, largestEm, stretched}) plTextFreeFont(f);
}

// A description asked for again shares the font made for it (a menu screen makes dozens of
// the same); each made font is freed on its own, the shared one living while anyone holds it.
TEST_F(PlText, TheSameDescriptionSharesOneFont) {
  plFont* a = font("Arial", -16);
  plFont* b = font("Arial", -16);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // Whatever changes the look makes a font of its own.
  plFont* others[] = {font("Arial", 16),
                      font("Arial", -17),
                      font("Arial", -16, 700),
                      font("Arial", -16, 0, true),
                      font("Arial", -16, 0, false, 4),
                      font("Arial", -16, 0, false, 0, true),
                      font("Courier New", -16)};
  for (plFont* o : others) {
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o, a);
    for (plFont* p : others)
      if (p != o) {
        EXPECT_NE(p, o);
      }
  }
  for (plFont* o : others) plTextFreeFont(o);
  int before = 0;
  plTextMeasure(a, "Shared", &before, nullptr);
  plTextFreeFont(a);  // b still holds it
  int after = 0;
  plTextMeasure(b, "Shared", &after, nullptr);
  EXPECT_EQ(after, before);
  EXPECT_GT(after, 0);
  plTextFreeFont(b);
  plFont* again = font("Arial", -16);  // made anew after the last holder let it go
  ASSERT_NE(again, nullptr);
  plTextMeasure(again, "Shared", &after, nullptr);
  EXPECT_EQ(after, before);
  plTextFreeFont(again);
}

TEST_F(PlText, ALineOfTextMatchesTheReference) {
  const int W = 640, H = 480, pitch = W * 2 + 64;  // a padded pitch, as surfaces have
  std::vector<uint16_t> surface(static_cast<size_t>(pitch / 2) * H, 0x0010);
  plTextTarget t{surface.data(), W, H, pitch, 6};
  plFont* sharp = font("Arial", -16);
  plFont* smooth = font("Times New Roman", -22, 700, true, 4, true);
  plFont* mono = font("Courier New", -14);
  ASSERT_TRUE(sharp && smooth && mono);
  const char* line = "The quick brown fox jumps over the lazy dog 0123456789 !?";
  const int w = plTextDraw(sharp, t, 20, 200, line, 0x50C8FF);
  int measured = 0;
  plTextMeasure(sharp, line, &measured, nullptr);
  EXPECT_EQ(w, measured);
  plTextDraw(smooth, t, 20, 222, "Blended, bold and slanted: \xc5ngstr\xf6m", 0xFFFFFF);
  plTextDraw(mono, t, 20, 252, "mono 1234 {}[]", 0x80FF80);
  // Clipped at every edge without touching memory outside the target.
  plTextDraw(smooth, t, -8, -10, "Edge", 0xFFFFFF);
  plTextDraw(smooth, t, W - 20, H - 8, "Edge", 0xFFFFFF);
  for (plFont* f : {sharp, smooth, mono}) plTextFreeFont(f);

  // The band rows 190..269 against the reference; everything else untouched.
  const uint16_t* band = surface.data() + static_cast<size_t>(190) * (pitch / 2);
  EXPECT_EQ(korv3test::comparePicture16(korv3test::testDir() + "/text_line.ppm", band, W, 80, pitch, 6), "");
  for (int y = 30; y < 450; ++y) {
    if (y >= 190 && y < 270) continue;
    for (int x = 0; x < W; ++x) ASSERT_EQ(surface[static_cast<size_t>(y) * (pitch / 2) + x], 0x0010) << x << "," << y;
  }
  for (int y = 0; y < H; ++y)
    for (int x = W; x < pitch / 2; ++x) ASSERT_EQ(surface[static_cast<size_t>(y) * (pitch / 2) + x], 0x0010);
}

// A turned line: its ink runs from the anchor in the escapement's direction, its length along
// the line is the measured width, and an unturned description of the same font is not changed
// by the turned one being made.
TEST_F(PlText, EscapementTurnsTheLineAndOrientationTheCharacters) {
  struct Case {
    int escapement, orientation;
    bool tall;       // the ink's box is taller than wide
    int dirX, dirY;  // where the ink lies from the anchor (sign), 0 for "straddles"
  } cases[] = {
      {0, 0, false, 1, 1},                                     // to the right, below the anchor's line
      {900, 900, true, 1, -1},                                 // upwards; the characters' feet face right
      {1800, 1800, false, -1, -1}, {2700, 2700, true, -1, 1},  // downwards; the feet face left
      {900, 0, true, 1, -1},                                   // upright characters stacked upwards
  };
  const int W = 400, H = 400, ax = 200, ay = 200;
  for (const Case& c : cases) {
    std::vector<uint16_t> px(static_cast<size_t>(W) * H, 0);
    plTextTarget t{px.data(), W, H, W * 2, 6};
    plFontDesc d;
    std::strncpy(d.face, "Arial", sizeof d.face - 1);
    d.height = -20;
    d.escapement = c.escapement;
    d.orientation = c.orientation;
    plFont* f = plTextCreateFont(d);
    ASSERT_NE(f, nullptr);
    const char* text = "HHHHHHHH";
    const int drawn = plTextDraw(f, t, ax, ay, text, 0xFFFFFF);
    int measured = 0;
    plTextMeasure(f, text, &measured, nullptr);
    EXPECT_EQ(drawn, measured) << c.escapement;
    int x0 = W, x1 = -1, y0 = H, y1 = -1;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (px[static_cast<size_t>(y) * W + x]) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    ASSERT_GE(x1, 0) << c.escapement << "/" << c.orientation << ": nothing drawn";
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    EXPECT_EQ(h > w, c.tall) << c.escapement << "/" << c.orientation << ": " << w << " x " << h;
    // The line's length along its direction is about the measured width.
    EXPECT_NEAR(c.tall ? h : w, measured, measured / 8 + 2) << c.escapement << "/" << c.orientation;
    const int cx = (x0 + x1) / 2 - ax, cy = (y0 + y1) / 2 - ay;
    EXPECT_EQ(cx > 0 ? 1 : -1, c.dirX) << c.escapement << "/" << c.orientation << " centre " << cx << "," << cy;
    EXPECT_EQ(cy > 0 ? 1 : -1, c.dirY) << c.escapement << "/" << c.orientation << " centre " << cx << "," << cy;
    plTextFreeFont(f);
  }
}

TEST_F(PlText, ColoursFollowTheTargetFormat) {
  std::vector<uint16_t> px(64 * 32, 0);
  plFont* f = font("Arial", -24);
  plTextTarget t565{px.data(), 64, 32, 128, 6};
  plTextDraw(f, t565, 0, 0, "I", 0xFFFFFF);
  EXPECT_NE(std::find(px.begin(), px.end(), 0xFFFF), px.end());
  std::fill(px.begin(), px.end(), 0);
  plTextTarget t555{px.data(), 64, 32, 128, 5};
  plTextDraw(f, t555, 0, 0, "I", 0x0000FF);  // red
  EXPECT_NE(std::find(px.begin(), px.end(), 0x7C00), px.end());
  EXPECT_EQ(std::find(px.begin(), px.end(), 0xFFFF), px.end());
  plTextFreeFont(f);
}

TEST(PlTextNoFont, NullFontsDoNothing) {
  std::vector<uint16_t> px(16, 7);
  plTextTarget t{px.data(), 4, 4, 8, 6};
  EXPECT_EQ(plTextDraw(nullptr, t, 0, 0, "x", 0xFFFFFF), 0);
  int w = -1, h = -1;
  plTextMeasure(nullptr, "x", &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 0);
  plTextFreeFont(nullptr);
  EXPECT_STREQ(plTextFontFile(nullptr), "");
  EXPECT_EQ(std::count(px.begin(), px.end(), 7), 16);
}

}  // namespace
