// Lines, dashes, clipped lines, circles, jittered shapes, pixels, the point test and the
// plotting of point sprites.
#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "qModel.h"
#include "qRandom.h"
#include "rndrFixture.h"

namespace {

using Line = RndrTest;
using Pixels = std::set<std::pair<int, int>>;

constexpr uint16_t kInk = 0x1234;

Pixels written(RndrTest& t) {
  Pixels p;
  for (int y = 0; y < t.h; ++y)
    for (int x = 0; x < t.w; ++x)
      if (t.at(x, y) != 0) p.insert({x, y});
  return p;
}

TEST_F(Line, ExactPixelsOfLinesAndDashes) {
  start();
  struct Case {
    int x0, y0, x1, y1, dashes;  // dashes 0: a plain line
    Pixels expected;
  };
  const Case cases[] = {
      {0, 0, 3, 1, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}}},
      {5, 5, 5, 5, 0, {{5, 5}}},
      {0, 0, 1, 3, 0, {{0, 0}, {0, 1}, {0, 2}, {1, 3}}},
      {0, 0, 2, 2, 0, {{0, 0}, {1, 1}, {2, 2}}},  // a tie steps along y
      {3, 1, 0, 0, 0, {{3, 1}, {2, 1}, {1, 1}, {0, 0}}},
      {2, 4, 2, 1, 0, {{2, 4}, {2, 3}, {2, 2}, {2, 1}}},
      // 10 pixels in 2 dashes: L = 5, pixels 1 to 6 on, 7 to 10 off.
      {0, 0, 9, 0, 2, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
      // 10 pixels in 3 dashes: L = 3: on 4, off 4, on 2.
      {0, 2, 9, 2, 3, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {8, 2}, {9, 2}}},
      {0, 0, 4, 0, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
  };
  for (const Case& c : cases) {
    clear();
    if (c.dashes)
      qRndrDrawDashedLine(c.x0, c.y0, c.x1, c.y1, kInk, c.dashes);
    else
      qRndrDrawLine(c.x0, c.y0, c.x1, c.y1, kInk);
    EXPECT_EQ(written(*this), c.expected) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
  }
  // A dash count below 1 counts as 1: the whole line.
  clear();
  qRndrDrawDashedLine(0, 0, 9, 0, kInk, 0);
  EXPECT_EQ(written(*this).size(), 10u);
}

TEST_F(Line, ClippedLinesDrawOnlyInsideTheRectangle) {
  start();
  const qRndrRect clip{10, 10, 20, 20};  // inclusive
  struct Case {
    int x0, y0, x1, y1;
    int ex0, ey0, ex1, ey1;  // the plain line expected, or ex0 < 0 for nothing
  };
  const Case cases[] = {
      {0, 15, 30, 15, 10, 15, 20, 15},   // across
      {12, 12, 18, 14, 12, 12, 18, 14},  // inside
      {0, 0, 5, 30, -1, 0, 0, 0},        // both left
      {0, 30, 30, 25, -1, 0, 0, 0},      // both below
      {15, 0, 15, 40, 15, 10, 15, 20},   // top to bottom
      {5, 16, 16, 5, 10, 11, 11, 10},    // through the top-left corner region
      {12, 25, 30, 5, 16, 20, 20, 16},   // through the right and the bottom
  };
  for (const Case& c : cases) {
    clear();
    const qRndrPoint pts[2] = {{c.x0, c.y0}, {c.x1, c.y1}};
    qRndrDrawPolyline(pts, 1, &clip, kInk);
    const Pixels got = written(*this);
    clear();
    if (c.ex0 >= 0) qRndrDrawLine(c.ex0, c.ey0, c.ex1, c.ey1, kInk);
    EXPECT_EQ(got, written(*this)) << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    for (auto [x, y] : got) EXPECT_TRUE(qRndrPointInRect(x, y, &clip));
  }
  // A polyline of n segments joins n + 1 points.
  clear();
  const qRndrPoint path[4] = {{10, 10}, {14, 10}, {14, 13}, {11, 13}};
  qRndrDrawPolyline(path, 3, &clip, kInk);
  EXPECT_EQ(written(*this).size(), 5u + 3u + 3u);
  // Without a rectangle the target is the rectangle.
  clear();
  const qRndrPoint across[2] = {{-10, 5}, {100, 5}};
  qRndrDrawPolyline(across, 1, nullptr, kInk);
  EXPECT_EQ(written(*this).size(), static_cast<size_t>(w));
}

TEST_F(Line, CirclesAndTheirClipping) {
  start();
  qRndrDrawCircle(20, 20, 0, kInk, nullptr);
  EXPECT_TRUE(written(*this).empty());
  qRndrDrawCircle(20, 20, 1, kInk, nullptr);
  EXPECT_EQ(written(*this), (Pixels{{21, 20}, {19, 20}, {20, 21}, {20, 19}}));
  clear();
  qRndrDrawCircle(20, 20, 3, kInk, nullptr);
  // x = 0, y = 3, e = -2 -> e = 1, x = 1 -> y = 2, e = 0 (x = 2, y 2 < x: the walk ends after
  // writing it).
  const Pixels r3 = {{23, 20}, {17, 20}, {20, 23}, {20, 17}, {23, 21}, {17, 21}, {23, 19}, {17, 19},
                     {21, 23}, {19, 23}, {21, 17}, {19, 17}, {22, 22}, {18, 22}, {22, 18}, {18, 18}};
  EXPECT_EQ(written(*this), r3);
  clear();
  const qRndrRect clip{20, 0, 63, 20};
  qRndrDrawCircle(20, 20, 3, kInk, &clip);
  Pixels inside;
  for (auto [x, y] : r3)
    if (x >= 20 && y <= 20) inside.insert({x, y});
  EXPECT_EQ(written(*this), inside);
}

TEST_F(Line, JitteredShapes) {
  start();
  // Without jitter a jittered line is the plain line.
  qRndrDrawJitteredLine(2, 3, 30, 17, kInk, 0.0f, nullptr);
  const Pixels jittered = written(*this);
  clear();
  qRndrDrawLine(2, 3, 30, 17, kInk);
  EXPECT_EQ(jittered, written(*this));
  // The first pixel is displaced by the first two numbers of the generator, x first.
  clear();
  qSRand(1);
  qRndrDrawJitteredLine(20, 20, 20, 20, kInk, 50.0f, nullptr);  // length 0: no displacement
  EXPECT_EQ(written(*this), (Pixels{{20, 20}}));
  clear();
  qSRand(1);
  qRndrDrawJitteredCircle(30, 24, 10, kInk, 0.5f, nullptr);  // h = 0.5
  // (41, 18467) give r1 < 0 and r2 > 0: the first point (40, 24) moves to (39.5, 24.06).
  EXPECT_NE(at(39, 24), 0);
  // With a clip rectangle nothing lands outside it, whatever the jitter.
  clear();
  const qRndrRect clip{10, 10, 30, 30};
  qRndrDrawJitteredCircle(20, 20, 8, kInk, 3.0f, &clip);
  qRndrDrawJitteredLine(0, 0, 60, 40, kInk, 1.0f, &clip);
  EXPECT_FALSE(written(*this).empty());
  for (auto [x, y] : written(*this)) EXPECT_TRUE(qRndrPointInRect(x, y, &clip)) << x << "," << y;
}

TEST_F(Line, NothingIsWrittenOutsideTheTarget) {
  start();
  qRndrDrawLine(-20, -5, 80, 70, kInk);
  qRndrDrawDashedLine(70, -3, -10, 60, kInk, 3);
  qRndrDrawCircle(2, 2, 30, kInk, nullptr);
  qRndrDrawJitteredCircle(60, 40, 12, kInk, 4.0f, nullptr);
  qRndrDrawJitteredLine(0, 47, 63, 0, kInk, 2.0f, nullptr);
  qRndrSetPixel(-1, 0, kInk);
  qRndrSetPixel(64, 0, kInk);
  qRndrPutPixel(pixels(), 48, 0, kInk);
  qRndrSetPixel(63, 47, kInk);
  EXPECT_EQ(at(63, 47), kInk);
  EXPECT_EQ(guardsTouched(), 0);
}

// A line reaching beyond the target writes the pixels of the whole line that fall on it: the
// same line moved onto a target large enough for all of it, cut to the small one's place.
TEST_F(Line, LinesReachingBeyondTheTargetDrawTheirPartOnIt) {
  start();
  constexpr int kShift = 1000, kBigW = 64 + 2 * kShift, kBigH = 48 + 2 * kShift;
  std::vector<uint16_t> big(static_cast<size_t>(kBigW) * kBigH);
  // The 8-bit line takes the target's pitch in bytes for its row length.
  std::vector<uint8_t> small8(static_cast<size_t>(pitch()) * h), big8(static_cast<size_t>(kBigW) * 2 * kBigH);
  struct Case {
    int x0, y0, x1, y1;
  };
  const Case cases[] = {
      {-900, -700, 900, 700}, {900, 40, -900, 10},      {-30, -900, 50, 900}, {60, 900, 5, -900},
      {-5, 20, 70, 21},       {-400, -380, 10, 30},     {100, 47, -100, 0},   {-1, -1, 64, 48},
      {20, -1000, 21, 1000},  {-1000, 300, 1000, -300}, {70, 50, 900, 900},   {-800, 10, -700, 30},
  };
  for (const Case& k : cases) {
    for (int kind = 0; kind < 3; ++kind) {  // plain, dashed, 8-bit
      auto draw = [&](int dx, int dy, uint8_t* eight) {
        if (kind == 0) qRndrDrawLine(k.x0 + dx, k.y0 + dy, k.x1 + dx, k.y1 + dy, kInk);
        if (kind == 1) qRndrDrawDashedLine(k.x0 + dx, k.y0 + dy, k.x1 + dx, k.y1 + dy, kInk, 7);
        if (kind == 2) qRndrDrawLine8(eight, k.x0 + dx, k.y0 + dy, k.x1 + dx, k.y1 + dy, 9);
      };
      clear();
      std::fill(small8.begin(), small8.end(), 0);
      draw(0, 0, small8.data());
      std::fill(big.begin(), big.end(), 0);
      std::fill(big8.begin(), big8.end(), 0);
      qRndrRect whole{0, 0, kBigW, kBigH};
      qRndrSetTarget(big.data(), &whole, 16, kBigW * 2);
      draw(kShift, kShift, big8.data());
      qRndrRect rect{0, 0, w, h};
      qRndrSetTarget(pixels(), &rect, 16, pitch());
      int differ = 0, inked = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < (kind == 2 ? pitch() : w); ++x) {
          const size_t at = static_cast<size_t>(y + kShift) * kBigW + x + kShift;
          const int want = kind == 2 ? big8[at + static_cast<size_t>(y + kShift) * kBigW] : big[at];
          const int got = kind == 2 ? small8[static_cast<size_t>(y) * pitch() + x] : this->at(x, y);
          differ += want != got;
          inked += want != 0;
        }
      EXPECT_EQ(differ, 0) << kind << ": " << k.x0 << "," << k.y0 << " - " << k.x1 << "," << k.y1 << " (" << inked
                           << " pixels)";
    }
  }
  // Ends at the far ends of the int range: the part on the target, at once.
  clear();
  qRndrDrawLine(INT32_MIN, 10, INT32_MAX, 20, kInk);
  qRndrDrawDashedLine(INT32_MAX, INT32_MIN, 30, 30, kInk, 2);
  qRndrDrawLine8(small8.data(), 5, INT32_MAX, 5, INT32_MIN, 9);
  const Pixels got = written(*this);
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const auto& p) { return p.second == 15; }), 64);
  EXPECT_EQ(guardsTouched(), 0);
}

TEST_F(Line, EightBitLines) {
  start();
  std::vector<uint8_t> buf(static_cast<size_t>(pitch()) * h);
  auto px = [&](int x, int y) { return buf[static_cast<size_t>(y) * pitch() + x]; };
  // x major: steps in y once the error exceeds |dx|.
  qRndrDrawLine8(buf.data(), 0, 0, 3, 1, 7);
  EXPECT_EQ(px(0, 0) + px(1, 0) + px(2, 0) + px(3, 0), 7 * 4);
  // y major: steps in x as soon as the error is above 0.
  qRndrDrawLine8(buf.data(), 10, 0, 11, 3, 9);
  EXPECT_EQ(px(10, 0), 9);
  EXPECT_EQ(px(11, 1), 9);
  EXPECT_EQ(px(11, 2), 9);
  EXPECT_EQ(px(11, 3), 9);
}

TEST_F(Line, PointVisibilityAgainstTheSpanBuffer) {
  start();
  const qRndrVertex wall[4] = {{10, 10, 0.5f}, {10, 30, 0.5f}, {30, 30, 0.5f}, {30, 10, 0.5f}};
  qRndrDrawFlatPolygon(wall, wall, 4, kInk);
  const qRndrVertex behind{20.7f, 20.2f, 0.2f}, before{20.7f, 20.2f, 0.9f}, beside{40.0f, 20.0f, 0.1f};
  EXPECT_EQ(qRndrPointVisible(&behind), 0);
  EXPECT_EQ(qRndrPointVisible(&before), 1);
  EXPECT_EQ(qRndrPointVisible(&beside), 1);
  const qRndrVertex off{20.0f, 60.0f, 1.0f};
  EXPECT_EQ(qRndrPointVisible(&off), 0);
  // Nothing was inserted by the tests.
  EXPECT_EQ(qRndrSpanRow(20)->next, nullptr);
}

TEST_F(Line, PointSpritesFadeAndTint) {
  start();
  clear(0x4208);
  gModLightPoint lp{};
  lp.fade = {10.0f, 20.0f, 25.5f};  // alpha 255 at distance 10, 0 at 20
  auto sprite = [&](float x, float y, float distance, const gModLightPoint* p) {
    return qRndrSprite{{0, 0, 0}, x, y, 1.0f / distance, 0xFFFF, p};
  };
  struct Case {
    float x, y, distance;
    bool faded;
    uint16_t expected;  // at (trunc x, trunc y)
  };
  const Case cases[] = {
      {5.5f, 6.9f, 5.0f, true, 0xFFFF},     // nearer than the fade's start
      {7.0f, 6.0f, 25.0f, true, 0x4208},    // beyond the far distance
      {8.0f, 6.0f, 20.0f, true, 0x4208},    // at it
      {9.0f, 6.0f, 19.9f, true, 0x4208},    // alpha 2: below 4
      {10.0f, 6.0f, 15.0f, true, 0x9CD3},   // alpha 127: the alpha fill's blend
      {11.0f, 6.0f, 15.0f, false, 0xFFFF},  // no fade record
  };
  for (const Case& c : cases) {
    const qRndrSprite s = sprite(c.x, c.y, c.distance, c.faded ? &lp : nullptr);
    qRndrPlotPointSprite(&s, 0, 1.0f);
    EXPECT_EQ(at(static_cast<int>(c.x), static_cast<int>(c.y)), c.expected) << c.x;
  }
  // Scale and row offset; off the target nothing is drawn (negative positions too).
  const qRndrSprite s = sprite(6.0f, 4.0f, 1.0f, nullptr);
  qRndrPlotPointSprite(&s, 3, 2.0f);
  EXPECT_EQ(at(12, 11), 0xFFFF);
  for (const qRndrSprite& o :
       {sprite(64.0f, 1.0f, 1.0f, nullptr), sprite(1.0f, 48.0f, 1.0f, nullptr), sprite(-1.0f, 1.0f, 1.0f, nullptr)})
    qRndrPlotPointSprite(&o, 0, 1.0f);
  EXPECT_EQ(guardsTouched(), 0);
  // A pending tint moves the sprite's colour toward it first.
  qRndrSetScreenTint(0x0000, nullptr, 0.5);
  const qRndrSprite t = sprite(20.0f, 20.0f, 1.0f, nullptr);
  qRndrPlotPointSprite(&t, 0, 1.0f);
  EXPECT_EQ(at(20, 20), 0x7C0F);  // white halfway to black by the alpha fill's blend
}

}  // namespace
