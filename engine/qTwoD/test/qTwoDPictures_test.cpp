// Pictures of the image elements and the primitives at 640 x 480 in 5-6-5, compared with
// references kept beside the test; and the small geometric rules behind them.
#include <cstdlib>
#include <cstring>

#include "qRandom.h"
#include "twodFixture.h"

namespace {

using namespace twodtest;

class PictureTest : public LibraryScreenTest {};

TEST_F(PictureTest, Images) {
  clear(rgb(16, 16, 40));
  Image* pic = keep(patternImage(21, 15));
  // Centred: 21 wide at x 40 is stored at 30 and reports 40.
  CQTwoDImage centred(pic, 40, 30, 1);
  EXPECT_EQ(centred.x, 30);
  EXPECT_EQ(centred.GetX(), 40);
  EXPECT_EQ(centred.y, 23);
  EXPECT_EQ(centred.GetY(), 30);
  CQTwoDImage wide(keep(patternImage(101, 3)), 100, 10, 1);
  EXPECT_EQ(wide.x, 50);
  EXPECT_EQ(wide.GetX(), 100);
  CQTwoDImage part(pic, 80, 20, 0);
  const qTwoDRect window{4, 4, 14, 10};
  part.sourceRect = &window;
  CQTwoDImage queued(pic, 200, 60, 0);
  EXPECT_EQ(queued.QueueBlit(2, 120, 60, {0, 0, 8, 8}), 1);
  EXPECT_EQ(queued.QueueBlit(1, 140, 60, {8, 8, 21, 15}), 1);
  CQTwoDImage named("picture", 40, 100, 1);  // from the library, released by the element
  ASSERT_NE(named.image, nullptr);
  EXPECT_EQ(named.owned, 1);
  CQTwoDImage none(0);
  none.SetPosition(5, 6);
  none.UpdateBackgroundRect();
  EXPECT_EQ(none.backgroundRect.left, 5);
  EXPECT_EQ(none.backgroundRect.right, 5);

  CQTwoDElementList list;
  for (CQTwoDElement* e : std::initializer_list<CQTwoDElement*>{&centred, &part, &queued, &named, &none}) list.Add(e);
  list.SetActive(1);
  list.Update(0.02f);
  EXPECT_EQ(queued.pendingBlits, 1);
  list.Update(0.02f);
  EXPECT_EQ(queued.pendingBlits, 0);
  list.Update(0.02f);  // the whole image again
  EXPECT_EQ(quarter("images.ppm"), "");
  for (CQTwoDElement* e : std::initializer_list<CQTwoDElement*>{&centred, &part, &queued, &named, &none})
    list.Remove(e);
}

TEST_F(PictureTest, ScrollImageWrapsBothEdges) {
  qTwoDSetOptions(0, 320, 240);
  clear();
  CQTwoDScrollImage scroll;
  scroll.SetImage(keep(patternImage(360, 260)));
  for (int i = 0; i < 300; ++i) scroll.Update(0.02f);
  // x 300 of a 360-wide image: the right edge wraps; y 300 wrapped to 40, bottom 280 wraps.
  EXPECT_EQ(scroll.scrollX, 300);
  EXPECT_EQ(scroll.scrollY, 40);
  EXPECT_EQ(at(0, 0), scroll.image->pixels[40 * 360 + 300]);
  EXPECT_EQ(at(60, 0), scroll.image->pixels[40 * 360 + 0]);
  EXPECT_EQ(at(0, 220), scroll.image->pixels[0 * 360 + 300]);
  EXPECT_EQ(at(60, 220), scroll.image->pixels[0]);
  EXPECT_EQ(quarter("scroll.ppm"), "");

  // As wide as the display: the right edge is clamped at once and piece 1 fills the column.
  CQTwoDScrollImage exact;
  exact.SetImage(keep(patternImage(320, 480)));
  exact.Update(0.02f);
  EXPECT_TRUE(exact.pieces[1].right == 1);
  EXPECT_EQ(at(319, 5), exact.image->pixels[6 * 320 + 0]);

  // With the fast menu the scroll image stands still and draws as a plain image.
  qTwoDSetOptions(1, 320, 240);
  CQTwoDScrollImage still;
  EXPECT_EQ(still.enabled, 0);
}

// A particle field moved by a fixed camera motion instead of a camera node.
class FixedMotionSnow : public CQTwoDDriftParticles {
 public:
  using CQTwoDDriftParticles::CQTwoDDriftParticles;
  int CameraMotion(float out[3]) override {
    out[0] = 0.4f;
    out[1] = 0.0f;
    out[2] = 0.8f;
    return 1;
  }
};

TEST_F(PictureTest, Primitives) {
  clear(rgb(8, 24, 16));
  const uint16_t white = rgb(255, 255, 255), red = rgb(255, 40, 40), green = rgb(40, 255, 80), blue = rgb(60, 120, 255);
  CQTwoDElementList list;

  // A zig-zag clipped segment by segment to the circle inscribed in its rect.
  const qTwoDRect circleClip{20, 20, 120, 120};
  CQTwoDPolyline zigzag;
  for (int i = 0; i < 8; ++i) zigzag.SetPoint(i, 5 + i * 20, (i & 1) ? 130 : 10);
  zigzag.SetPoint(25, 0, 0);  // ignored
  EXPECT_EQ(zigzag.pointCount, 8);
  zigzag.colour = white;
  zigzag.SetClipRect(&circleClip);
  zigzag.SetClipEachSegment(1);
  CQTwoDCircle rim(70, 70, 50, rgb(60, 60, 60), nullptr);
  CQTwoDTriangle triangle(190, 70, 60.0f, green);
  CQTwoDCircle circle(260, 60, 30, red, nullptr);
  const qTwoDRect halfClip{0, 0, 639, 150};
  CQTwoDCircle clipped(260, 140, 25, red, &halfClip);
  qSRand(7);
  CQTwoDJitterCircle jitter(40, 190, 25, blue, nullptr, 0.6f);

  // A line loaded from a definition: the relative end is taken from the position before
  // "POSITION" moves the start.
  CQTwoDLine loaded(0, 0, 0, 0, 0);
  const char def[] = "(COLOR (255 200 0) ENDP_REL (10 0) POSITION (100 100))";
  qRdrValue* node = qRdrParseText(def, std::strlen(def));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(loaded.Load(node, nullptr), 1);
  qRdrFree(node);
  EXPECT_EQ(loaded.x, 100);
  EXPECT_EQ(loaded.y, 100);
  EXPECT_EQ(loaded.endX, 10);
  EXPECT_EQ(loaded.endY, 0);
  EXPECT_EQ(loaded.colour, rgb(255, 200, 0));
  CQTwoDLine wide(150, 230, 300, 170, white);
  wide.SetWidth(3);
  CQTwoDWideLine thick(90, 160, 150, 225, blue, 5.5f);
  const qTwoDRect lineClip{100, 150, 140, 215};
  CQTwoDLine cut(80, 140, 160, 235, red);
  cut.SetClip(1, &lineClip);
  CQTwoDPolygon pentagon;
  const float pts[5][2] = {{220, 170}, {250, 180}, {245, 215}, {205, 220}, {195, 190}};
  for (int i = 0; i < 5; ++i) pentagon.SetPoint(i, pts[i][0], pts[i][1]);
  pentagon.SetPoint(21, 0, 0);  // ignored
  EXPECT_EQ(pentagon.pointCount, 5);
  pentagon.colour = rgb(200, 120, 255);
  CQTwoDPoint dot(300, 230, white);

  qSRand(3);
  FixedMotionSnow snow(60);
  const qTwoDRect snowView{330, 0, 639, 239};
  snow.SetClipRect(&snowView);
  snow.SetColour(rgb(230, 240, 255));

  CQTwoDElement* all[] = {&rim,  &zigzag, &triangle, &circle,   &clipped, &jitter, &loaded,
                          &wide, &thick,  &cut,      &pentagon, &dot,     &snow};
  for (CQTwoDElement* e : all) list.Add(e);
  list.SetActive(1);
  for (int i = 0; i < 4; ++i) list.Update(0.02f);
  EXPECT_EQ(picture("primitives.ppm"), "");
  for (CQTwoDElement* e : all) list.Remove(e);
}

// A triangle drawn straight away, without an update, stands at the centre and size it was
// last given: a radar stamps its target symbol that way.
TEST_F(PictureTest, ATriangleDrawnWithoutAnUpdateStandsWhereItWasPut) {
  CQTwoDTriangle t(0, 0, 6.0f, 0xFFFF);
  const struct {
    int x, y;
    float size;
  } places[] = {{50, 50, 6.0f}, {120, 80, 12.0f}};
  for (const auto& p : places) {
    clear(0);
    t.SetSize(p.size);
    t.SetCentre(p.x, p.y);
    t.Draw();
    // The base's row: 1/3 of the height below the centre; the apex 2/3 above it.
    const int base = int(0.288675f * (p.size * 1.154701f) + float(p.y));
    EXPECT_EQ(at(p.x, base), 0xFFFF) << p.x;
    EXPECT_EQ(at(0, 0), 0) << "nothing at the origin";
    int lit = 0;
    for (int y = 0; y < qVidGetDisplayHeight(); ++y)
      for (int x = 0; x < qVidGetDisplayWidth(); ++x)
        if (at(x, y)) {
          ++lit;
          EXPECT_LE(std::abs(x - p.x), int(p.size)) << x << "," << y;
          EXPECT_LE(std::abs(y - p.y), int(p.size)) << x << "," << y;
        }
    EXPECT_GT(lit, 0);
  }
}

TEST_F(PictureTest, HitTestsAndTheCircleClip) {
  CQTwoDTriangle t(100, 100, 60.0f, 0xFFFF);
  // Apex at y 100 - 60 x 1.1547 x 0.57735 = 60, base at 120.
  struct Case {
    int x, y;
    bool hit;
  } tri[] = {{100, 61, true},   {100, 60, false}, {100, 119, true}, {100, 121, false},
             {135, 115, false}, {130, 115, true}, {118, 90, false}, {117, 90, true}};
  for (const Case& c : tri) EXPECT_EQ(t.HitTest(c.x, c.y) != 0, c.hit) << c.x << "," << c.y;
  CQTwoDCircle c(50, 50, 10, 0xFFFF, nullptr);
  EXPECT_TRUE(c.HitTest(59, 50));
  EXPECT_FALSE(c.HitTest(60, 50));  // the rim
  EXPECT_FALSE(c.HitTest(50, 40));

  const qTwoDRect r{0, 0, 100, 100};  // circle centre (50, 50), radius 50
  struct Seg {
    qRndrPoint a, b;
    bool kept;
    qRndrPoint ca, cb;
  } segs[] = {
      {{50, 50}, {60, 60}, true, {50, 50}, {60, 60}},    // inside
      {{-20, 50}, {50, 50}, true, {0, 50}, {50, 50}},    // starts outside
      {{50, 50}, {150, 50}, true, {50, 50}, {100, 50}},  // ends outside
      {{-50, 50}, {150, 50}, true, {0, 50}, {100, 50}},  // through
      {{0, 0}, {5, 0}, false, {0, 0}, {5, 0}},           // outside the circle, inside the rect
      {{40, 40}, {40, 40}, true, {40, 40}, {40, 40}},    // a point inside
      {{0, 0}, {0, 0}, false, {0, 0}, {0, 0}},           // a point outside
  };
  for (const Seg& s : segs) {
    qRndrPoint a = s.a, b = s.b;
    EXPECT_EQ(qTwoDClipSegmentToCircle(r, &a, &b), s.kept) << s.a.x << "," << s.a.y;
    if (!s.kept) continue;
    EXPECT_EQ(a.x, s.ca.x);
    EXPECT_EQ(a.y, s.ca.y);
    EXPECT_EQ(b.x, s.cb.x);
    EXPECT_EQ(b.y, s.cb.y);
  }
}

TEST_F(PictureTest, AVideoWithoutItsFileDrawsNothing) {
  clear(rgb(1, 2, 3));
  const std::vector<uint16_t> before = snapshot();
  CQTwoDVideo video;
  video.Open("..\\movies\\nothere.avi");
  EXPECT_EQ(video.player, nullptr);
  EXPECT_STREQ(video.path, "..\\movies\\nothere.avi");
  video.SetPosition(10, 10);
  video.Update(0.1f);
  EXPECT_EQ(snapshot(), before);
}

}  // namespace

namespace {

using namespace twodtest;

class ElementDetailTest : public LibraryScreenTest {};

// Definitions with missing keys or keys of the wrong type keep the element's defaults.
TEST_F(ElementDetailTest, LoadKeepsDefaultsOnBadKeys) {
  struct Case {
    const char* def;
    bool hasImage;
    int centred;
    int x, y;
  } cases[] = {
      {"(BITMAP \"picture\" CENTER 1 POSITION (50 40))", true, 1, 40, 33},
      {"(BITMAP 5 CENTER \"maybe\" POSITION (\"a\" \"b\"))", false, 0, 7, 8},
      {"(BITMAP \"no such image\" POSITION 3)", false, 0, 7, 8},
      {"(BITMAP (\"picture\") POSITION (1))", true, 0, 7, 8},
      {"()", false, 0, 7, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.def);
    qRdrValue* node = qRdrParseText(c.def, std::strlen(c.def));
    ASSERT_NE(node, nullptr);
    CQTwoDImage image(0);
    image.SetPosition(7, 8);
    EXPECT_EQ(image.Load(node, nullptr), 1);
    EXPECT_EQ(image.image != nullptr, c.hasImage);
    EXPECT_EQ(image.centred, c.centred);
    EXPECT_EQ(image.x, c.x);
    EXPECT_EQ(image.y, c.y);
    CQTwoDLine line(1, 2, 3, 4, 0x1234);
    EXPECT_EQ(line.Load(node, nullptr), 1);
    EXPECT_EQ(line.colour, 0x1234);
    qRdrFree(node);
  }
  CQTwoDImage image(0);
  EXPECT_EQ(image.Load(nullptr, nullptr), 0);
  const char bad[] = "(COLOR (\"red\" 0 0) ENDP_ABS (\"x\" 9))";
  qRdrValue* node = qRdrParseText(bad, sizeof(bad) - 1);
  CQTwoDLine line(1, 2, 3, 4, 0x1234);
  line.Load(node, nullptr);
  EXPECT_EQ(line.colour, 0x1234);
  EXPECT_EQ(line.endX, 3);
  EXPECT_EQ(line.endY, 9);
  qRdrFree(node);
}

TEST_F(ElementDetailTest, FlashAndMarqueeImages) {
  Image* a = keep(patternImage(8, 8));
  Image* b = keep(patternImage(9, 9));
  struct Counting : CQTwoDFlashImage {
    using CQTwoDFlashImage::CQTwoDFlashImage;
    void Draw() override { ++draws; }
    int draws = 0;
  };
  Counting blink(a, b, 1, 0.1f);
  Counting alternate(a, b, 2, 0.1f);
  const int blinkDraws[] = {1, 0, 0, 1, 1, 0};  // dt 0.06: turns at 0.12, 0.24 (on), 0.36
  const Image* shown[] = {a, b, b, a, a, b};
  for (int i = 0; i < 6; ++i) {
    const int before = blink.draws, beforeAlt = alternate.draws;
    blink.Update(0.06f);
    alternate.Update(0.06f);
    EXPECT_EQ(blink.draws - before, blinkDraws[i]) << i;
    EXPECT_EQ(alternate.draws - beforeAlt, 1) << i;
    EXPECT_EQ(alternate.image, shown[i]) << i;
  }
  blink.Hide();
  blink.Update(1.0f);
  EXPECT_EQ(blink.draws, 3);

  qTwoDSetOptions(0, 320, 240);
  CQTwoDMarqueeImage marquee(nullptr, 10, 0, 4.7f);
  marquee.SetImage(a);
  marquee.Update(0.02f);
  EXPECT_EQ(marquee.x, 6);
  for (int i = 0; i < 3; ++i) marquee.Update(0.02f);
  EXPECT_EQ(marquee.x, -6);  // right edge at 2: still on the screen
  marquee.Update(0.02f);     // right edge at -2: back to the display's width
  EXPECT_EQ(marquee.x, 320);
  qTwoDSetOptions(1, 320, 240);
  marquee.Update(0.02f);
  EXPECT_EQ(marquee.x, 320);
}

// The widgets' own lines never write outside their clip rectangle or the target.
TEST_F(ElementDetailTest, ClippedLinesStayInside) {
  clear();
  const qTwoDRect clip{100, 100, 200, 180};
  qRndrDrawThickLine(-50, -40, 700, 500, 0xFFFF, 9.5f, &clip);
  qRndrDrawThickLine(150, 90, 150, 300, 0xFFFF, 3.0f, &clip);
  qRndrParticle p[3] = {
      {90, 95, 300, 10, 0xFFFF, 1, 1, 3}, {150, 150, -80, 90, 0xFFFF, 1, 1, 8}, {190, 170, 5, 5, 0xFFFF, 1, 1, 40}};
  qRndrDrawParticles(p, 3, &clip);
  int inside = 0;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      if (!at(x, y)) continue;
      ASSERT_TRUE(x >= clip.left && x <= clip.right && y >= clip.top && y <= clip.bottom) << x << "," << y;
      ++inside;
    }
  EXPECT_GT(inside, 300);
  clear();
  qRndrDrawWideLine(-10, 2, 700, 478, 0xFFFF, 6);
  qRndrDrawThickLine(620, -30, 660, 520, 0xFFFF, 12.0f, nullptr);
  EXPECT_NE(at(0, 9), 0);  // starts left of the target: its visible part is drawn
  EXPECT_NE(at(629, 100), 0);
}

// Without the video layer's text bitmap a window renders into its own image: the same picture.
TEST_F(ElementDetailTest, TextRendersTheSameWithoutTheTextBitmap) {
  if (!plTextAvailable()) GTEST_SKIP() << "no outline fonts";
  WinFont* fancy = qImgWinFontGet("fancy");
  CQTwoDTextWindow viaBitmap("Same either way");
  viaBitmap.SetFont(fancy);
  viaBitmap.Render();
  const auto slot = qVidDriver.GetTextDC;
  qVidDriver.GetTextDC = nullptr;
  CQTwoDTextWindow direct("Same either way");
  direct.SetFont(fancy);
  direct.Render();
  qVidDriver.GetTextDC = slot;
  qImgWinFontRelease(fancy);
  ASSERT_NE(viaBitmap.rendered, nullptr);
  ASSERT_NE(direct.rendered, nullptr);
  ASSERT_EQ(viaBitmap.rendered->pixelCount, direct.rendered->pixelCount);
  EXPECT_TRUE(std::equal(viaBitmap.rendered->pixels, viaBitmap.rendered->pixels + viaBitmap.rendered->pixelCount,
                         direct.rendered->pixels));
}

}  // namespace
