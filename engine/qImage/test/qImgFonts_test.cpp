// Fonts: bitmap font sheets and their glyph scan, text sizes, FontIDs, and the Windows fonts
// of the font file.
#include "core/plText.h"
#include "imgFixture.h"
#include "testSupport.h"

namespace {

// A sheet of `glyphs` glyphs in cells of 10 columns: glyph k is 1 + k % 8 columns of colour,
// then empty columns; the sheet is glyphs x 10 + tail columns wide.
qImgArchiveItem sheet(const std::string& name, int glyphs, int tail, int height = 12) {
  // The tail can be negative to cut the last glyph short of its cell: sheet("edge", 3, -7) is 3 *
  // 10 - 7 = 23 columns wide, and its glyph 2 fills columns 20 to 22, right up to the edge.
  const int width = glyphs * 10 + tail;
  std::vector<uint16_t> px(static_cast<size_t>(width) * height, 0);
  // Only the middle row gets colour, so a scan has to look down the whole height of a column to
  // find a glyph.
  for (int k = 0; k < glyphs; ++k)
    for (int x = 0; x < 1 + k % 8 && k * 10 + x < width; ++x)
      px[static_cast<size_t>(height / 2) * width + k * 10 + x] = 0xFFFF;
  return qImgArchiveItem16(name, width, height, px.data());
}

// Registers one image archive holding four sheets that differ in glyph count, width and height.
// Each test then writes its own fonts.qrd, and the order of the names in it sets the FontIDs.
class ImgFonts : public ImgTest {
 public:
  void SetUp() override {
    ImgTest::SetUp();
    writeArchive("rimage.qbd",
                 with({sheet("full", 94, 10), sheet("short", 50, 1), sheet("edge", 3, -7), sheet("tall", 94, 10, 20)}));
    qImgAddImageArchive("image", 0, 1);
  }
  static void fontFile(const std::string& text) { korv3test::writeFile("fonts.qrd", text); }
};

TEST_F(ImgFonts, AWholeSheetGivesEveryGlyph) {
  fontFile("FONTS (\"full\" \"tall\")\n");
  qImgLoadFonts("fonts.qrd");
  EXPECT_EQ(qErrCount("Only found"), 0);
  BitmapFont* f = qImgFontGet(0);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->sheet, nullptr);
  EXPECT_EQ(f->sheet->width, 950);
  // Equals the widest advance in this sheet, that of a glyph with k % 8 == 7: 8 columns of colour
  // and 1 empty one.
  EXPECT_EQ(f->spaceWidth, 9);
  EXPECT_TRUE(f->sheet->flags & QIMG_HAS_ALPHA);  // drawn keyed
  for (int k = 0; k < 94; ++k) {
    EXPECT_EQ(f->glyphs[k].left, k * 10) << k;
    // The right edge is exclusive: glyph 0 has colour in column 0 and its empty column is 1, so
    // right is 2 and right - left is the advance.
    EXPECT_EQ(f->glyphs[k].right, k * 10 + 1 + k % 8 + 1) << k;  // one transparent column included
    EXPECT_EQ(f->glyphs[k].top, 0);
    // Unlike right, bottom is inclusive: the last row of a sheet 12 high.
    EXPECT_EQ(f->glyphs[k].bottom, 11);
  }
  // The scan returns one more than the number of glyphs it found, here 94 + 1; the short sheets
  // below give 51 for 50 and 3 for 2.
  EXPECT_EQ(qImgScanFontGlyphs(f), 95);
  EXPECT_EQ(qImgFontGet(1)->sheet->height, 20);
}

TEST_F(ImgFonts, AShortSheetEndsTheScanAtItsWidth) {
  fontFile("FONTS (\"short\" \"edge\")\n");
  qImgLoadFonts("fonts.qrd");
  EXPECT_EQ(qErrCount("Only found 50 characters in font short"), 1);
  // The last glyph of "edge" has no empty column after it: it is not a glyph.
  EXPECT_EQ(qErrCount("Only found 2 characters in font edge"), 1);
  EXPECT_EQ(qImgScanFontGlyphs(qImgFontGet(0)), 51);
  EXPECT_EQ(qImgScanFontGlyphs(qImgFontGet(1)), 3);
}

TEST_F(ImgFonts, TextSizeAddsGlyphAdvances) {
  fontFile("FONTS (\"full\")\n");
  qImgLoadFonts("fonts.qrd");
  const BitmapFont* f = qImgFontGet(0);
  // Glyph 0 is '!', so 'A' is glyph 32 with advance 2 and 'B' is glyph 33 with advance 3.
  auto advance = [&](char c) { return f->glyphs[c - '!'].right - f->glyphs[c - '!'].left; };
  struct Case {
    const char* text;
    int width, height;
  };
  // The width is that of the widest line and the height is 12 per line: "AB\nC" is max(2 + 3, 4) =
  // 5 wide and 24 high. A carriage return adds nothing, an empty text still counts as one line,
  // and each trailing newline opens another.
  const Case cases[] = {
      {"AB\nC", advance('A') + advance('B'), 24},
      {"A B", advance('A') + 9 + advance('B'), 12},
      {"A\r\r", advance('A'), 12},
      {"\x01\t", 2 * advance('!'), 12},  // below '!' measures as '!'
      {"\xe9~", 9 + advance('~'), 12},   // above '~' measures as a space
      {"", 0, 12},
      {"x\n\n", advance('x'), 36},
  };
  for (const Case& c : cases) {
    // Start from -1, which no measurement gives, so an output left unwritten shows.
    int w = -1, h = -1;
    qImgFontTextSize(c.text, 0, &w, &h);
    EXPECT_EQ(w, c.width) << c.text;
    EXPECT_EQ(h, c.height) << c.text;
  }
  int w = -1, h = -1;
  // Measuring does not fall back to font 0 as qImgFontGet does for an unused FontID; both outputs
  // keep their values.
  qImgFontTextSize("A", 5, &w, &h);  // no such font: nothing
  EXPECT_EQ(w, -1);
  qImgFontTextSize("A", 99, &w, &h);
  EXPECT_EQ(h, -1);
}

TEST_F(ImgFonts, FontIdsOutsideTheLoadedFonts) {
  fontFile("FONTS (\"full\" \"missing\" \"tall\")\n");
  qImgLoadFonts("fonts.qrd");
  EXPECT_EQ(qErrCount("Font sheet missing not found"), 1);
  // FontIDs outside the table give null, while an unused one inside it, such as 3 here, falls back
  // to font 0 with a message.
  EXPECT_EQ(qImgFontGet(20), nullptr);
  EXPECT_EQ(qImgFontGet(-1), nullptr);
  EXPECT_EQ(qErrCount("FontID out of range (20)"), 1);
  BitmapFont* zero = qImgFontGet(0);
  EXPECT_EQ(qImgFontGet(3), zero);
  EXPECT_EQ(qErrCount("FontID (3) not found, trying default "), 1);
  EXPECT_EQ(qImgFontGet(1), zero);  // the missing sheet keeps its FontID, empty
  // "tall" stays FontID 2, its place in the file, because the missing sheet before it still takes
  // up FontID 1.
  EXPECT_EQ(qImgFontGet(2)->sheet->height, 20);
}

TEST_F(ImgFonts, AMissingFontFileIsReported) {
  qImgLoadFonts("nothing.qrd");
  EXPECT_EQ(qErrCount("Failed to read nothing.qrd"), 1);
  EXPECT_EQ(qImgWinFontGet("body"), nullptr);
  // With nothing loaded there is no font 0 to fall back on, so even FontID 0 gives null.
  EXPECT_EQ(qImgFontGet(0), nullptr);
}

TEST_F(ImgFonts, WindowsFontsAreReadWithTheirKeys) {
  fontFile(
      "WINDOWS_FONTS (\n"
      "  \"body\" (face \"Arial\" height -13 color (1 2 3))\n"
      "  \"title\" (face \"Times New Roman\" height 20 width 8 weight 700 italic 1 underline 1 strikeout 1\n"
      "           charset 2 precision 3 clip 5 quality 4 pitchfamily 18 escapement 900 orientation 450\n"
      "           color (255 0 0) gradient (0 0 255) shadow true align \"Center\")\n"
      "  \"right\" (face \"x\" align \"RIGHT\") \"odd\" 12 \"noface\" (height 3)\n"
      "  \"long\" (face \"a face name far longer than thirty-one characters\")\n"
      ")\n");
  qImgLoadFonts("fonts.qrd");
  EXPECT_EQ(qErrCount("Windows font noface has no face"), 1);
  WinFont* body = qImgWinFontGet("body");
  ASSERT_NE(body, nullptr);
  EXPECT_STREQ(body->logFont.faceName, "Arial");
  EXPECT_EQ(body->logFont.height, -13);
  // Precision 4 and quality 1 are the defaults for keys the entry leaves out; "title" sets other
  // values for both.
  EXPECT_EQ(body->logFont.outPrecision, 4);
  EXPECT_EQ(body->logFont.quality, 1);
  // Red is in the lowest byte: (1 2 3) becomes 0x030201.
  EXPECT_EQ(body->color, 0x030201u);
  EXPECT_EQ(body->gradient, 0x030201u);  // the colour when not given
  EXPECT_EQ(body->align, 0);
  EXPECT_EQ(body->shadow, 0);
  WinFont* title = qImgWinFontGet("title");
  ASSERT_NE(title, nullptr);
  const qImgLogFont& lf = title->logFont;
  EXPECT_EQ(lf.height, 20);
  EXPECT_EQ(lf.width, 8);
  EXPECT_EQ(lf.weight, 700);
  EXPECT_EQ(lf.escapement, 900);
  EXPECT_EQ(lf.orientation, 450);
  // The values after the three switches all differ, so two keys stored in each other's field would
  // fail the comparison.
  EXPECT_EQ((std::vector<int>{lf.italic, lf.underline, lf.strikeOut, lf.charSet, lf.outPrecision, lf.clipPrecision,
                              lf.quality, lf.pitchAndFamily}),
            (std::vector<int>{1, 1, 1, 2, 3, 5, 4, 18}));
  EXPECT_EQ(title->color, 0x0000FFu);
  EXPECT_EQ(title->gradient, 0xFF0000u);
  EXPECT_EQ(title->align, 1);
  EXPECT_EQ(title->shadow, 1);
  // "Center" gave 1 and "RIGHT" gives 2, whatever the case of the keyword, unlike the font names.
  EXPECT_EQ(qImgWinFontGet("right")->align, 2);
  EXPECT_EQ(std::string(qImgWinFontGet("long")->logFont.faceName).size(), 31u);
  EXPECT_EQ(qImgWinFontGet("odd"), nullptr);
  EXPECT_EQ(qImgWinFontGet("Body"), nullptr);  // names are case-sensitive
}

TEST_F(ImgFonts, AWindowsFontIsCreatedOnceAndCounted) {
  if (!plTextAvailable()) GTEST_SKIP() << "no outline fonts on this machine";
  fontFile("WINDOWS_FONTS (\"a\" (face \"Arial\" height -12) \"b\" (face \"Courier New\" weight 700))\n");
  qImgLoadFonts("fonts.qrd");
  WinFont* a = qImgWinFontGet("a");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->font, nullptr);
  plFont* made = a->font;
  EXPECT_EQ(qImgWinFontGet("a"), a);
  EXPECT_EQ(a->font, made);
  EXPECT_EQ(a->refCount, 2);
  // Three releases against two gets: the count stops at 0 instead of going negative.
  qImgWinFontRelease(a);
  qImgWinFontRelease(a);
  qImgWinFontRelease(a);
  EXPECT_EQ(a->refCount, 0);
  EXPECT_EQ(a->font, made);                 // lives until the table is freed
  // "a" still has its font although its count is 0, so the search passes over it and creates the
  // one for "b". After that no entry is without a font and the next call gives null.
  WinFont* next = qImgWinFontGet(nullptr);  // the first font without one yet
  ASSERT_NE(next, nullptr);
  EXPECT_STREQ(next->name, "b");
  // The face and weight choose the outline file: Courier New at weight 700 is drawn with a bold
  // monospaced substitute.
  EXPECT_NE(std::string(plTextFontFile(next->font)).find("DejaVuSansMono-Bold"), std::string::npos);
  EXPECT_EQ(qImgWinFontGet(nullptr), nullptr);
  // A second font file does not replace the table.
  fontFile("WINDOWS_FONTS (\"c\" (face \"Arial\"))\n");
  qImgLoadFonts("fonts.qrd");
  EXPECT_EQ(qImgWinFontGet("c"), nullptr);
  EXPECT_EQ(qImgWinFontGet("a"), a);
}

}  // namespace
