// Text elements: bitmap-font text, outline-font text windows rendered through the video
// layer's text bitmap, labels and scrolling text.
#include <cstring>
#include <string>
#include <thread>

#include "qUtil.h"
#include "twodFixture.h"

namespace {

using namespace twodtest;

class TextTest : public LibraryScreenTest {
 protected:
  void SetUp() override {
    LibraryScreenTest::SetUp();
    if (!plTextAvailable()) GTEST_SKIP() << "no outline fonts";
  }
  static WinFont* font(const char* name) {
    WinFont* f = qImgWinFontGet(name);
    qImgWinFontRelease(f);
    return f;
  }
};

// Counts renders and draws.
template <class Base>
class Counting : public Base {
 public:
  using Base::Base;
  void Render() override {
    ++renders;
    Base::Render();
  }
  void Draw() override {
    ++draws;
    Base::Draw();
  }
  int renders = 0, draws = 0;
};
using CountingWindow = Counting<CQTwoDTextWindow>;
using CountingLabel = Counting<CQTwoDLabel>;

TEST_F(TextTest, Picture) {
  clear(rgb(20, 28, 40));
  CQTwoDText bitmap("Bitmap 2-D text: {ok}\nsecond line \xE9\x01!", 6, 4, 0);
  CQTwoDTextWindow fancy("Gradient & shadow", 6, 30);
  fancy.SetFont(font("fancy"));
  CQTwoDTextWindow opaque("Opaque background", 6, 60);
  opaque.SetFont(font("plain"));
  opaque.SetBackgroundMode(2, 0x603010);
  CQTwoDTextWindow centre("Centred", 250, 84);
  centre.SetFont(font("plain"));
  centre.SetAlignment(1);
  CQTwoDTextWindow right("Right aligned", 314, 104);
  right.SetFont(font("plain"));
  right.SetAlignment(2);
  CQTwoDTextWindow wrapped("Words wrap at spaces inside the layout rectangle of this window", 6, 126);
  wrapped.SetFont(font("plain"));
  const qTwoDRect layout{0, 0, 150, 80};
  wrapped.SetLayoutRect(&layout);
  CQTwoDTextWindow cut("A text much wider than 100 pixels", 170, 200);
  cut.SetFont(font("plain"));
  cut.SetMaxWidth(100);

  CQTwoDElementList list;
  CQTwoDElement* all[] = {&bitmap, &fancy, &opaque, &centre, &right, &wrapped, &cut};
  for (CQTwoDElement* e : all) list.Add(e);
  list.SetActive(1);
  list.Update(0.02f);
  EXPECT_EQ(quarter("text.ppm"), "");
  for (CQTwoDElement* e : all) list.Remove(e);

  // The cut window: the text is wider than 100, the window exactly 100.
  CQTwoDTextWindow uncut("A text much wider than 100 pixels");
  uncut.SetFont(font("plain"));
  EXPECT_GT(uncut.GetWidth(), 140);
  EXPECT_EQ(cut.GetWidth(), 100);
  // Wrapped lines: more than one line, none wider than the layout.
  EXPECT_LE(wrapped.GetWidth(), 150);
  EXPECT_GE(wrapped.GetHeight(), 3 * (fancy.GetHeight() > 0 ? 12 : 0));
  // The gradient: white letters took the blend, the shadow kept its colour.
  bool white = false, shadowSeen = false;
  const uint16_t shadowPixel = rgb(0x14, 0x14, 0x14);
  for (int i = 0; i < fancy.rendered->pixelCount; ++i) {
    white = white || fancy.rendered->pixels[i] == 0xFFFF;
    shadowSeen = shadowSeen || fancy.rendered->pixels[i] == shadowPixel;
  }
  EXPECT_FALSE(white);
  EXPECT_TRUE(shadowSeen);
}

TEST_F(TextTest, SameTextRendersOnceAndEmptyTextOnlyErases) {
  Image* back = keep(makeImage(200, 30, [](int x, int) { return rgb(x, 90, 60); }));
  CountingWindow w(nullptr, 10, 10);
  w.flags = QTWOD_REDRAW_INVALID;
  w.SetBackground(back, nullptr);
  w.backgroundRect = {0, 0, 200, 30};
  CQTwoDElementList list;
  list.Add(&w);
  list.SetActive(1);
  w.Printf("Score %d", 10);
  list.Update(0.02f);
  list.Update(0.02f);
  EXPECT_EQ(w.renders, 1);
  EXPECT_EQ(w.flags & (QTWOD_INVALID_1 | QTWOD_INVALID_2), 0u);
  w.Printf("Score %d", 10);
  EXPECT_EQ(w.flags & (QTWOD_INVALID_1 | QTWOD_INVALID_2), 0u);
  list.Update(0.02f);
  EXPECT_EQ(w.renders, 1);

  w.SetText("");
  list.Update(0.02f);
  EXPECT_EQ(w.GetWidth(), 0);
  EXPECT_EQ(w.GetHeight(), 0);
  for (int x = 10; x < 210; x += 17) EXPECT_EQ(at(x, 15), back->pixels[5 * 200 + x - 10]) << x;
  list.Remove(&w);
}

// Text laid out wider or taller than the blitter draws gets no image (many lines of a large
// font made one of tens of megabytes per window); its background is still drawn, and text
// that fits is rendered as ever.
TEST_F(TextTest, TextTooLargeToDrawIsNotRendered) {
  const struct {
    int fontHeight;
    const char* text;
    bool rendered;
  } cases[] = {
      {20, "Score", true},
      {1400, "MSG_CONTROLS_JOYSTICK", false},         // wider than 2048
      {3000, "W\nW\nW\nW\nW\nW\nW\nW\nW\nW", false},  // taller than 2048: ten lines of the largest font
  };
  Image* back = keep(makeImage(200, 30, [](int x, int) { return rgb(x, 90, 60); }));
  for (const auto& c : cases) {
    CountingWindow w(nullptr, 10, 10);
    ASSERT_EQ(w.CreateFont(nullptr, c.fontHeight, 400, 0, 0, 0, 0), 1) << c.fontHeight;
    w.SetBackground(back, nullptr);
    w.backgroundRect = {0, 0, 200, 30};
    CQTwoDElementList list;
    list.Add(&w);
    list.SetActive(1);
    w.SetText(c.text);
    list.Update(0.02f);
    EXPECT_EQ(w.renders, 1) << c.fontHeight;
    EXPECT_EQ(w.rendered != nullptr, c.rendered) << c.fontHeight;
    if (!c.rendered) {
      EXPECT_EQ(at(30, 15), back->pixels[5 * 200 + 20]) << c.fontHeight;
    }
    list.Remove(&w);
  }
}

TEST_F(TextTest, ScrollTextKeepsTheNewestLines) {
  for (int newestFirst = 0; newestFirst < 2; ++newestFirst) {
    SCOPED_TRACE(newestFirst ? "newest first" : "newest last");
    CQTwoDScrollText s(3);
    s.SetNewestFirst(newestFirst);
    for (int i = 1; i <= 4; ++i) s.Printf("line %d", i);
    s.SetPosition(20, 40);
    const int pitch = s.LinePitch();
    ASSERT_GT(pitch, 0);
    EXPECT_STREQ(s.lines[0].GetText(), "line 2");
    EXPECT_STREQ(s.lines[1].GetText(), "line 3");
    EXPECT_STREQ(s.lines[2].GetText(), "line 4");
    EXPECT_STREQ(s.GetCurrentLine(), "line 4");
    EXPECT_EQ(s.lines[2].y, newestFirst ? 40 : 40 + 2 * pitch);
    EXPECT_EQ(s.lines[0].y, newestFirst ? 40 + 2 * pitch : 40);
    EXPECT_EQ(s.GetTotalHeight(), 3 * pitch);
    s.Clear();
    EXPECT_TRUE(s.lines[1].IsHidden());
    s.Printf("again");
    EXPECT_STREQ(s.lines[0].GetText(), "again");
    s.SetLineCount(5);
    EXPECT_EQ(s.lines.size(), 5u);
    for (int i = 0; i < 6; ++i) s.Printf("row %d", i);
    EXPECT_EQ(s.currentLine, 4);
    s.SetLineCount(2);  // the current line moves inside the fewer lines
    EXPECT_EQ(s.currentLine, 1);
    s.Printf("after");
    EXPECT_STREQ(s.GetCurrentLine(), "after");
  }
}

TEST_F(TextTest, BlinkingLabelSkipsItsOffPhase) {
  CountingLabel label("Warning", 10, 10);
  label.flags = QTWOD_REDRAW_INVALID;  // labels draw every update whatever their flags
  label.StartBlink(0.2f);              // 0.1 s on, 0.1 s off
  const int pattern[] = {1, 1, 1, 0, 0, 0, 1, 1};
  int n = 0;
  for (int expected : pattern) {
    const int before = label.draws;
    label.Update(0.03f);
    EXPECT_EQ(label.draws - before, expected) << "update " << n;
    ++n;
  }
  label.StopFlash();
  label.Update(0.03f);
  EXPECT_EQ(label.draws, 6);
}

TEST_F(TextTest, TextsAreNeverReadAsFormatsTwice) {
  korv3test::writeFile("korv3Msg.msg", "version 1536\n200 MSG_JOINED %1 joined the game\n");
  ASSERT_EQ(qLocInit("korv3Msg.dll"), 1);
  CQTwoDTextWindow w;
  w.Print(200, "Ace %s%n%x%%");
  EXPECT_STREQ(w.GetText(), "Ace %s%n%x%% joined the game");
  CQTwoDScrollText s(2);
  s.Print(200, "50%s");
  EXPECT_STREQ(s.GetCurrentLine(), "50%s joined the game");
  qLocTerm();

  // Texts longer than the window's 511 characters are cut, never written beyond.
  const std::string longText(700, 'x');
  w.Printf("%s", longText.c_str());
  EXPECT_EQ(std::strlen(w.GetText()), 511u);
  w.SetText(longText.c_str());
  EXPECT_EQ(std::strlen(w.GetText()), 511u);
  CQTwoDText plain(nullptr, 0, 0, 0);
  plain.Printf("%s", longText.c_str());
  EXPECT_EQ(std::strlen(plain.GetText()), 511u);
}

TEST_F(TextTest, LoaderThreadPrintsWhileTheScreenDraws) {
  CQTwoDTextWindow w("start", 10, 10);
  w.SetFont(font("plain"));
  CQTwoDElementList list;
  list.Add(&w);
  list.SetActive(1);
  std::thread loader([&] {
    for (int i = 0; i < 300; ++i) w.Printf("Loading %d%%", i);
  });
  for (int i = 0; i < 300; ++i) list.Update(0.01f);
  loader.join();
  list.Update(0.01f);
  EXPECT_STREQ(w.GetLastText(), "Loading 299%");
  list.Remove(&w);
}

TEST_F(TextTest, BitmapFontEdges) {
  clear();
  const std::vector<uint16_t> before = snapshot();
  qTwoDFontDrawText("cut", 0, 480 - 9, 0);  // would reach the bottom: nothing at all
  qTwoDFontDrawText("x", 0, 0, 55);         // no such font: font 0
  EXPECT_NE(snapshot(), before);
  CQTwoDText t("ab", 100, 50, 0);
  int w = 0, h = 0;
  BitmapFont* f = qImgFontGet(0);
  ASSERT_NE(f, nullptr);
  w = (f->glyphs['a' - '!'].right - f->glyphs['a' - '!'].left) +
      (f->glyphs['b' - '!'].right - f->glyphs['b' - '!'].left);
  h = f->sheet->height;
  EXPECT_TRUE(t.HitTest(100 + w, 50 + h));
  EXPECT_FALSE(t.HitTest(101 + w, 50));
  // Typed text wraps at the rectangle's edge and stops once a line starts below its bottom
  // (lines at 10, 19 and 28; none at 37).
  clear();
  const qTwoDRect box{10, 10, 60, 30};
  qTwoDFontTypeText("aaaa bbbb cccc dddd eeee ffff gggg hhhh", &box, 0, 0.0f);
  bool below = false;
  for (int y = 37; y < 60; ++y)
    for (int x = 0; x < 100; ++x) below = below || at(x, y) != 0;
  EXPECT_FALSE(below);
  EXPECT_NE(at(10, 12 + 9), 0);  // the second line
}

TEST(TextBlend, Table) {
  struct Case {
    uint32_t a, b;
    float t;
    uint32_t out;
  } cases[] = {{0x102030, 0xF0E0D0, 0.0005f, 0x102030},
               {0x102030, 0xF0E0D0, 0.9995f, 0xF0E0D0},
               {0x000000, 0xFF00FF, 0.5f, 0x7F007F},
               {0x0000FF, 0x000000, 0.25f, 0x0000BF}};
  for (const Case& c : cases) EXPECT_EQ(qTwoDBlendColor(c.a, c.b, c.t), c.out) << c.t;
}

}  // namespace
