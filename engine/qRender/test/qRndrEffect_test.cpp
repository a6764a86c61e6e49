// The full-screen effects on the effect target: tint, waves, noise, ripple, blurs, filters,
// depth-masked copy, streaks and the half-size copy; the hardware overlays; bad input.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "qRandom.h"
#include "rndrFixture.h"
#include "testSupport.h"

namespace {

// The rasteriser started on a guard-banded buffer (its pitch wider than its width) that is
// also the effect target.
class Effect : public RndrTest {
 protected:
  // The hardware mode is a global that outlives the fixture. It is reset here because TearDown
  // also runs after a failed ASSERT has left the test body early.
  void TearDown() override {
    qVidHardwareMode = 0;
    RndrTest::TearDown();
  }
  // Stops and starts again for the next case of a table.
  void next() {
    // The framework calls SetUp and TearDown once per test, so a table loop calls them by hand.
    // Ending on SetUp leaves a state that the framework's own TearDown can close.
    TearDown();
    SetUp();
  }
  void startEffects(int width, int height, int green) {
    // The start comes first because opening the renderer leaves no effect target set; the target
    // has to be given afterwards.
    start(width, height, green);
    qRndrSetEffectTarget(pixels(), w, h, pitch());
    six = green == 6;
  }
  // The channels are not masked, so callers must stay in range: 0 to 31, or 0 to 63 for green in
  // 5-6-5. A larger value would spill into the next field.
  uint16_t pack(int r, int g, int b) const {
    return static_cast<uint16_t>(six ? (r << 11) | (g << 5) | b : (r << 10) | (g << 5) | b);
  }
  // A picture with every channel varying.
  void fillPicture() {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = pack((x * 7 + y) & 31, (x + y * 3) & (six ? 63 : 31), (x ^ y) & 31);
  }
  // Holds the visible pixels only, row after row without the pitch padding, so pixel (x, y) is at
  // y * w + x.
  std::vector<uint16_t> snapshot() {
    std::vector<uint16_t> v;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) v.push_back(at(x, y));
    return v;
  }
  // Counts the visible pixels that differ from a picture in the snapshot layout. Passing an
  // expected picture instead of an earlier one turns it into an equality check, with 0 for a
  // match.
  int changed(const std::vector<uint16_t>& before) {
    int n = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) n += at(x, y) != before[static_cast<size_t>(y) * w + x];
    return n;
  }
  bool six = true;
};

const int kGreens[] = {6, 5};

// ---- tint ------------------------------------------------------------------------------------------

// Each channel: floor(Tc x s / 32) + floor(Pc x i / 32).
uint16_t tintRef(uint16_t p, uint16_t t, double strength, bool six) {
  // Both weights are cut separately and may add up to less than 32. Strength 0.3 gives 9 and 22,
  // so white tinted with white drops from 31 to 8 + 21 = 29 in the 5-bit channels.
  const int s = static_cast<int>(strength * 32), i = static_cast<int>((1 - strength) * 32);
  const int gs = six ? 6 : 5, rs = six ? 11 : 10, gm = six ? 63 : 31;
  // Masking after the shift isolates one field. In 5-5-5 this also drops bit 15, so the expected
  // pixel has that bit clear even at strength 0.
  auto ch = [&](int v, int shift, int mask) { return (v >> shift) & mask; };
  const int r = (ch(t, rs, 31) * s >> 5) + (ch(p, rs, 31) * i >> 5);
  const int g = (ch(t, 5, gm) * s >> 5) + (ch(p, 5, gm) * i >> 5);
  const int b = (ch(t, 0, 31) * s >> 5) + (ch(p, 0, 31) * i >> 5);
  (void)gs;
  return static_cast<uint16_t>(r << rs | g << 5 | b);
}

TEST_F(Effect, TintFollowsThePerChannelRuleForEverySingleBitPixel) {
  for (int green : kGreens) {
    startEffects(34, 4, green);
    const double strengths[] = {0.0, 0.25, 0.3, 0.5, 0.77, 1.0};
    // Pairs of single-bit pixels side by side: a field's bits must not leak into the next.
    for (int bit = 0; bit < 16; ++bit)
      for (int other = 0; other < 2; ++other)
        at(2 * bit + other, 0) = static_cast<uint16_t>(1u << ((bit + other * 5) % 16));
    // Row 1 holds runs of set bits from 0xFFFF down to 0x0001, so several fields are full at once.
    for (int x = 0; x < w; ++x) at(x, 1) = static_cast<uint16_t>(0xFFFF >> (x % 16));
    for (double st : strengths) {
      for (uint16_t tint : {uint16_t{0x0000}, uint16_t{0xFFFF}, uint16_t{0x8421}, pack(17, 9, 30)}) {
        // The expected value depends on the pixel before the tint, which is overwritten in place,
        // so the picture is saved for the comparison and for the restore below.
        const std::vector<uint16_t> before = snapshot();
        qRndrSetScreenTint(tint, nullptr, st);
        qRndrApplyScreenTint();
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            ASSERT_EQ(at(x, y), tintRef(before[static_cast<size_t>(y) * w + x], tint, st, six))
                << "green " << green << " strength " << st << " tint " << tint << " at " << x << "," << y;
        // Restore the picture for the next case.
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) at(x, y) = before[static_cast<size_t>(y) * w + x];
      }
    }
    EXPECT_EQ(guardsTouched(), 0);
    next();
  }
}

TEST_F(Effect, TintStrengthRectanglesAndPending) {
  for (int green : kGreens) {
    startEffects(21, 9, green);
    fillPicture();
    const uint16_t colour = pack(31, six ? 40 : 20, 3);
    std::vector<uint16_t> before = snapshot();
    // Applying without a tint set must do nothing.
    qRndrApplyScreenTint();  // none pending
    EXPECT_EQ(changed(before), 0);
    qRndrSetScreenTint(colour, nullptr, 0.0);
    qRndrApplyScreenTint();
    EXPECT_EQ(changed(before), 0) << "strength 0";
    qRndrSetScreenTint(colour, nullptr, 1.0);
    qRndrApplyScreenTint();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(at(x, y), colour) << "a null rectangle covers the target";
    // An odd-width rectangle (5 pixels: 2 pairs and one) leaves the next pixel alone.
    fillPicture();
    before = snapshot();
    // Columns 3 to 7 and rows 2 and 3 make 10 pixels. The count below works because none of them
    // already has the tint colour.
    const qRndrRect odd{3, 2, 7, 4};  // right inclusive, bottom exclusive
    qRndrSetScreenTint(colour, &odd, 1.0);
    qRndrApplyScreenTint();
    EXPECT_EQ(changed(before), 5 * 2);
    EXPECT_EQ(at(8, 2), before[2 * w + 8]);
    EXPECT_EQ(at(7, 3), colour);
    // The tint stays pending until cleared.
    uint32_t c = 0;
    double st = 0;
    // The tint was applied just above and still reports as pending, so applying does not use it
    // up.
    EXPECT_EQ(qRndrGetScreenTint(&c, &st), 1);
    EXPECT_EQ(c, colour);
    qRndrClearScreenTint();
    // Null is accepted for both outputs when only the pending state is wanted.
    EXPECT_EQ(qRndrGetScreenTint(nullptr, nullptr), 0);
    EXPECT_EQ(guardsTouched(), 0);
    next();
  }
}

// ---- hardware overlays ----------------------------------------------------------------------------

TEST_F(Effect, HardwareModeTurnsTintAndFiltersIntoOverlays) {
  startEffects(64, 48, 6);
  fillPicture();
  const std::vector<uint16_t> before = snapshot();
  // The record is reset first so that the call count below starts from zero.
  qVidD3DOverlayRecordReset();
  qVidHardwareMode = 1;
  const qRndrRect r{4, 5, 20, 30};
  qRndrSetScreenTint(0x1234, &r, 0.5);
  // This pointer is read again after each later call, so the record is updated in place rather
  // than replaced.
  const VidOverlayRecord* o = qVidD3DOverlayRecord();
  EXPECT_EQ(o->calls, 1);
  EXPECT_EQ(o->pixel, 0x1234);
  ASSERT_TRUE(o->hasRect);
  EXPECT_EQ(o->rect.left, 4);
  EXPECT_EQ(o->rect.top, 5);
  EXPECT_EQ(o->rect.right, 21);  // made exclusive
  EXPECT_EQ(o->rect.bottom, 30);
  EXPECT_FLOAT_EQ(o->alpha, 0.5f);
  EXPECT_EQ(qRndrGetScreenTint(nullptr, nullptr), 0);  // nothing pending
  // For a tint, a null rectangle is turned into the full 64 x 48 target. The green filter further
  // down passes null on as no rectangle at all.
  qRndrSetScreenTint(0x1234, nullptr, 0.25);
  ASSERT_TRUE(o->hasRect);
  EXPECT_EQ(o->rect.right, 64);
  EXPECT_EQ(o->rect.bottom, 48);
  // The filter becomes a blue overlay (0x001F) at alpha 0.3, and its right edge stays 20, where
  // the tint's inclusive edge was raised by one.
  qRndrDimRedGreen(&r);
  EXPECT_EQ(o->pixel, 0x001F);
  EXPECT_EQ(o->rect.right, 20);  // as given
  EXPECT_FLOAT_EQ(o->alpha, 0.3f);
  qRndrKeepGreen(nullptr);
  EXPECT_EQ(o->pixel, 0x07E0);
  EXPECT_FALSE(o->hasRect);
  // Two tints and two filters, each handed over as a single overlay.
  EXPECT_EQ(o->calls, 4);
  EXPECT_EQ(changed(before), 0);  // the picture itself is not touched
}

// ---- waves -----------------------------------------------------------------------------------------

// The waves as plain column and row walks.
void verticalWaveRef(std::vector<uint16_t>& p, int W, float amp, int period, float phase, qRndrRect r) {
  // Columns i, i + period, i + 2 x period and so on share one offset, and the phase advances by
  // less than one radian over a period. With amplitude 6, period 20 and phase 0.3, column 0 moves
  // by 1 (6 x sin 0.3 = 1.77) and column 10 by 4 (6 x sin 0.8 = 4.30).
  const int w = r.right - r.left, h = r.bottom - r.top;
  for (int i = 0; i < period; ++i) {
    const int o = static_cast<int>(amp * std::sin(static_cast<float>(i) / static_cast<float>(period) + phase));
    // An offset as large as the height leaves no source row inside the rectangle, so such a column
    // stays as it is.
    if (o == 0 || std::abs(o) >= h) continue;
    for (int c = i; c < w; c += period) {
      // Every move reads ahead of where it writes: a positive offset walks down from the top and a
      // negative one up from the bottom. In the other direction a pixel already moved would be
      // copied again. The rows with no source keep their old content.
      auto px = [&](int y) -> uint16_t& { return p[static_cast<size_t>(y) * W + r.left + c]; };
      if (o > 0)
        for (int y = r.top; y < r.top + h - o; ++y) px(y) = px(y + o);
      else
        for (int y = r.bottom - 1; y >= r.top - o; --y) px(y) = px(y + o);
    }
  }
}

void horizontalWaveRef(std::vector<uint16_t>& p, int W, float amp, int period, float phase, qRndrRect r) {
  // The sign works the other way round from the vertical walk's reading offset: a positive offset
  // shifts the row to the right and is walked from the right edge, a negative one shifts it to the
  // left and is walked from the left.
  const int w = r.right - r.left, h = r.bottom - r.top;
  for (int i = 0; i < period; ++i) {
    const int o = static_cast<int>(amp * std::sin(static_cast<float>(i) / static_cast<float>(period) + phase));
    if (o == 0 || std::abs(o) >= w) continue;
    for (int c = i; c < h; c += period) {
      uint16_t* row = &p[static_cast<size_t>(r.top + c) * W];
      if (o < 0)
        for (int x = r.left; x < r.right + o; ++x) row[x] = row[x - o];
      else
        for (int x = r.right - 1; x >= r.left + o; --x) row[x] = row[x - o];
    }
  }
}

TEST_F(Effect, WavesMatchTheColumnAndRowWalks) {
  struct Case {
    float amp;
    int period;
    float phase;
    bool whole;
    qRndrRect rect;
  };
  // The cases cover both signs, a rectangle one column wide, and a period longer than the
  // rectangle. Amplitude 100 with period 1 gives an offset of 99, more than either side of the
  // target, so nothing may move.
  const Case cases[] = {
      {0.0f, 7, 0.3f, true, {}},
      {6.0f, 20, 0.3f, true, {}},
      {-9.5f, 5, 2.0f, false, {5, 3, 50, 40}},
      {30.0f, 3, 1.0f, false, {0, 0, 64, 48}},
      {100.0f, 1, 1.57f, true, {}},
      {3.0f, 64, -0.7f, false, {10, 10, 11, 47}},
      {20.0f, 48, 0.0f, true, {}},  // 17 distinct moves: each pixel taken by its own index
  };
  for (int vertical = 0; vertical < 2; ++vertical)
    for (const Case& c : cases) {
      startEffects(64, 48, 6);
      fillPicture();
      std::vector<uint16_t> ref = snapshot();
      // Without a rectangle the effect leaves out the last column and row, so the walks get w - 1
      // and h - 1 as their exclusive edges.
      const qRndrRect r = c.whole ? qRndrRect{0, 0, w - 1, h - 1} : c.rect;
      if (vertical) {
        verticalWaveRef(ref, w, c.amp, c.period, c.phase, r);
        qRndrVerticalWave(c.amp, c.period, c.phase, c.whole ? nullptr : &c.rect);
      } else {
        horizontalWaveRef(ref, w, c.amp, c.period, c.phase, r);
        qRndrHorizontalWave(c.amp, c.period, c.phase, c.whole ? nullptr : &c.rect);
      }
      // The reference picture stands in for the earlier one, so 0 means that every pixel matches
      // the walk.
      EXPECT_EQ(changed(ref), 0) << (vertical ? "vertical" : "horizontal") << " amplitude " << c.amp;
      if (c.amp == 0.0f) {
        EXPECT_EQ(changed(snapshot()), 0);
      }
      EXPECT_EQ(guardsTouched(), 0);
      next();
    }
}

// ---- noise -----------------------------------------------------------------------------------------

TEST_F(Effect, NoiseDensityRectanglesAndColourChoice) {
  startEffects(40, 30, 6);
  int size = 0;
  uint8_t* table = qRndrGetNoiseTable(&size);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(size, 25600);
  // The table is writable and shared with the effects, so filling it by hand makes the noise
  // predictable.
  for (int i = 0; i < size; ++i) table[i] = static_cast<uint8_t>(i % 3 == 0 ? 200 : 7);

  fillPicture();
  std::vector<uint16_t> before = snapshot();
  // Both densities fall short of one step of 1/256: 0.9 here, and 0.003 x 256 = 0.768 in the next
  // call. Neither may draw a pixel.
  qRndrGreyNoise(nullptr, 0.9f / 256.0f);
  qRndrColourNoise(nullptr, 1, 0.003f, 2, 3);
  EXPECT_EQ(changed(before), 0) << "below 1/256";

  // Density 1 replaces every pixel of the rectangle; without one the last row and column stay.
  qRndrGreyNoise(nullptr, 1.0f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const bool inside = x < w - 1 && y < h - 1;
      const uint16_t old = before[static_cast<size_t>(y) * w + x];
      if (!inside) {
        ASSERT_EQ(at(x, y), old) << x << "," << y;
        continue;
      }
      const uint16_t v = at(x, y);
      const int g = v & 31;
      // A 5-bit grey g becomes 2g in the 6-bit green field, hence the shift by 6. Grey 10 is
      // 0x5000 + 0x0280 + 0x000A = 0x528A.
      ASSERT_TRUE(v == ((g << 11) | (g << 6) | g)) << "grey in 5-6-5 at " << x << "," << y;
    }

  // Colour choice: the first byte picks (<= 84: 1, > 170: 3, else 2), the second decides.
  struct Choice {
    uint8_t pick;
    uint16_t expect;
  };
  // The picks sit on both sides of each limit, 84 and 85, then 170 and 171, along with the two
  // ends of the byte range.
  const Choice choices[] = {{0, 0x1111}, {84, 0x1111}, {85, 0x2222}, {170, 0x2222}, {171, 0x3333}, {255, 0x3333}};
  for (const Choice& ch : choices) {
    for (int i = 0; i < size; ++i) table[i] = static_cast<uint8_t>(i % 2 == 0 ? ch.pick : 0);
    // Pixels at even table offsets read (pick, 0): written; at odd ones (0, pick).
    qRndrColourNoise(nullptr, 0x1111, 1.0f, 0x2222, 0x3333);
    // Only the pixels that start at an even offset read the pick first, and the test does not fix
    // which ones those are, so one hit in row 5 is enough.
    bool seen = false;
    for (int x = 0; x < w - 1; ++x) seen = seen || at(x, 5) == ch.expect;
    EXPECT_TRUE(seen) << "byte " << int(ch.pick);
  }
  // A rectangle is cut to the target; a row as wide as the target reads inside the table.
  fillPicture();
  before = snapshot();
  // The cut leaves columns 0 to 39 of rows 10 and 11, which is 80 pixels. The last column is
  // included, since only a missing rectangle leaves it out.
  const qRndrRect wide{-100, 10, 1000, 12};
  qRndrColourNoise(&wide, 0x1111, 1.0f, 0x2222, 0x3333);
  EXPECT_EQ(changed(before), w * 2);
  EXPECT_EQ(guardsTouched(), 0);
}

// ---- ripple ----------------------------------------------------------------------------------------

TEST_F(Effect, RippleWritesTheWorkBufferOnly) {
  startEffects(64, 48, 6);
  fillPicture();
  const std::vector<uint16_t> before = snapshot();
  int n = 0;
  uint16_t* work = qRndrGetWorkBuffer(&n);
  ASSERT_NE(work, nullptr);
  ASSERT_GE(n, 1024 * 768);
  std::fill(work, work + n, 0xBEEF);
  // The work buffer has rows of w pixels, without the padding of the target's pitch.
  auto workAt = [&](int x, int y) { return work[static_cast<size_t>(y) * w + x]; };
  // Counts the entries that no longer hold the 0xBEEF marker, so 0 means that nothing was written.
  auto untouched = [&] {
    int k = 0;
    for (int i = 0; i < n; ++i) k += work[i] != 0xBEEF;
    return k;
  };

  qRndrRipple(30, 20, 10, 10, 5, 3.0f, 0.0f, nullptr);
  EXPECT_EQ(untouched(), 0) << "inner radius equal to outer";

  // The square reaches the outer radius on each side of the centre with both ends included: 20 to
  // 40 across and 10 to 30 down, 21 x 21 entries, the unmoved ones as well.
  qRndrRipple(30, 20, 2, 10, 0, 3.0f, 0.0f, nullptr);  // amplitude 0: the square unchanged
  for (int y = 10; y <= 30; ++y)
    for (int x = 20; x <= 40; ++x) ASSERT_EQ(workAt(x, y), at(x, y)) << x << "," << y;
  EXPECT_EQ(untouched(), 21 * 21);

  std::fill(work, work + n, 0xBEEF);
  qRndrRipple(30, 20, 4, 12, 6, 2.0f, 0.5f, nullptr);
  // Counts the entries that were written with something other than the pixel at the same place,
  // which is what a displacement leaves behind.
  int moved = 0;
  for (int y = 8; y <= 32; ++y)
    for (int x = 18; x <= 42; ++x) moved += workAt(x, y) != 0xBEEF && workAt(x, y) != at(x, y);
  EXPECT_GT(moved, 0) << "the ring is displaced";
  // The single-pixel copy, relative to the centre, inside the bounds only.
  qRndrRippleCopyPixel(1, 1, 5, 5);
  EXPECT_EQ(workAt(31, 21), at(35, 25));
  qRndrRippleCopyPixel(100, 0, 0, 0);  // outside: nothing
  EXPECT_EQ(changed(before), 0);

  // A ripple at a corner writes nothing outside the bounds (target: right and bottom excluded).
  std::fill(work, work + n, 0xBEEF);
  // The centres lie in opposite corners and the amplitudes have opposite signs, so both the square
  // and the displaced sources reach past the target.
  qRndrRipple(0, 0, 0, 40, 30, 4.0f, 1.0f, nullptr);
  qRndrRipple(w - 1, h - 1, 0, 40, -30, 4.0f, 1.0f, nullptr);
  for (int i = 0; i < n; ++i) {
    // The index is turned back into a position; a write past the right edge would show up at the
    // start of the next row.
    const int x = i % w, y = i / w;
    if (work[i] != 0xBEEF) {
      ASSERT_LT(y, h - 1) << i;
      ASSERT_LT(x, w - 1) << i;
    }
  }
  EXPECT_EQ(guardsTouched(), 0);
}

// ---- blurs and filters ---------------------------------------------------------------------------

TEST_F(Effect, BlursAndFiltersOnPlainColours) {
  for (int green : kGreens) {
    startEffects(33, 21, green);
    // A plain colour has to survive the 1-2-1 weights exactly: (13 + 2 x 13 + 13) / 4 = 13. Any
    // loss or leak between fields shows at once.
    const uint16_t red = pack(31, 0, 0), blue = pack(0, 0, 31), grey = pack(13, six ? 40 : 20, 7);
    for (int type : {1, 2, 3}) {
      clear(grey);
      qRndrBlur(nullptr, type);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(at(x, y), grey) << "blur " << type;
    }
    clear(red);
    qRndrKeepGreen(nullptr);
    // Pairs from the left over ((right - left - 1) >> 1) + 1 pairs: an odd width keeps its
    // last column.
    for (int y = 0; y < h - 1; ++y)
      for (int x = 0; x < w - 1; ++x) ASSERT_EQ(at(x, y), 0) << "keep green on red";
    // With no rectangle the edges are 0 and 32, which gives ((32 - 1) >> 1) + 1 = 16 pairs. They
    // cover columns 0 to 31, so column 32 stays red.
    EXPECT_EQ(at(w - 1, 0), red);
    EXPECT_EQ(at(0, h - 1), red);
    clear(blue);
    qRndrDimRedGreen(nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(at(x, y), blue) << "dim on blue";
    clear(pack(31, six ? 63 : 31, 31));
    qRndrDimRedGreen(nullptr);
    // Red and green are halved and cut, 31 to 15 and 63 to 31, while blue keeps its full 31.
    EXPECT_EQ(at(0, 0), pack(15, six ? 31 : 15, 31));
    EXPECT_EQ(guardsTouched(), 0);
    next();
  }
}

// (a + 2b + c) / 4 per channel, 5-6-5.
uint16_t blurRef(uint16_t a, uint16_t b, uint16_t c) {
  // Each field is added up on its own and cut only once, after the division: 10, 20 and 11 give 61
  // / 4 = 15.
  auto ch = [&](int shift, int mask) {
    return ((((a >> shift) & mask) + 2 * ((b >> shift) & mask) + ((c >> shift) & mask)) / 4) << shift;
  };
  return static_cast<uint16_t>(ch(11, 31) | ch(5, 63) | ch(0, 31));
}

TEST_F(Effect, BlursMatchTheirNeighbourhoods) {
  startEffects(40, 30, 6);
  for (int type : {1, 2, 3}) {
    fillPicture();
    // The neighbours must come from the picture before the blur; reading back blurred pixels would
    // smear the result along the walk.
    const std::vector<uint16_t> p = snapshot();
    auto P = [&](int x, int y) { return p[static_cast<size_t>(y) * w + x]; };
    const qRndrRect r{5, 4, 30, 20};
    qRndrBlur(&r, type);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint16_t want = P(x, y);
        // The three types treat the far edges differently. Type 1 mixes left and right and
        // includes row 20 but not column 30; type 2 mixes up and down and includes column 30 but
        // not row 20.
        if (type == 1 && y >= 4 && y <= 20 && x >= 5 && x < 30) want = blurRef(P(x - 1, y), P(x, y), P(x + 1, y));
        if (type == 2 && y >= 4 && y < 20 && x >= 5 && x <= 30) want = blurRef(P(x, y - 1), P(x, y), P(x, y + 1));
        // Type 3 blurs down the columns first and then along the rows. Rows 3 and 20 get only the
        // second pass, columns 5 and 30 only the first. Each pass cuts its result, so swapping
        // them could change the low bits.
        if (type == 3 && y >= 3 && y <= 20 && x >= 5 && x <= 30) {
          auto v = [&](int xx) { return y >= 4 && y < 20 ? blurRef(P(xx, y - 1), P(xx, y), P(xx, y + 1)) : P(xx, y); };
          want = x == 5 || x == 30 ? v(x) : blurRef(v(x - 1), v(x), v(x + 1));
        }
        ASSERT_EQ(at(x, y), want) << "type " << type << " at " << x << "," << y;
      }
  }
}

// ---- depth-masked copy -------------------------------------------------------------------------

TEST_F(Effect, DepthMaskedCopyTakesTheImageWhereTheSceneIsNearer) {
  startEffects(40, 30, 6);
  // The scene depth comes from the span buffer, so it is emptied before the polygon fills it.
  qRndrSpanBufferReset();
  const qRndrVertex quad[4] = {{10, 5, 0.5f}, {10, 25, 0.5f}, {30, 25, 0.5f}, {30, 5, 0.5f}};
  qRndrDrawFlatPolygon(quad, quad, 4, 0x0001);
  // The image and the depth array use the target's row length. The pitch is in bytes, so half of
  // it is the step in 16-bit pixels.
  const int stride = pitch() / 2;
  std::vector<uint16_t> image(static_cast<size_t>(stride) * h, 0xF00F);
  std::vector<float> depth(static_cast<size_t>(stride) * h, 0.25f);
  for (int x = 0; x < w; ++x) depth[static_cast<size_t>(15) * stride + x] = 0.75f;  // row 15: image behind
  // Larger depth values are nearer. The image replaces the target where the scene's value exceeds
  // the image's own, so its 0.25 gives way to the polygon's 0.5 everywhere but in row 15.
  qRndrDepthMaskedCopy(image.data(), depth.data(), nullptr);
  float inside = 0;
  // Confirms that the polygon really left 0.5 in the span buffer, on which the expectations below
  // depend.
  qRndrSpanBufferInvZAt(20, 10, &inside);
  ASSERT_FLOAT_EQ(inside, 0.5f);
  EXPECT_EQ(at(20, 10), 0xF00F);  // scene depth 0.5 > 0.25
  EXPECT_EQ(at(20, 15), 0x0001);  // 0.5 < 0.75
  EXPECT_EQ(at(5, 10), 0);        // nothing drawn there: the far value is below 0.25
  EXPECT_EQ(at(20, h - 1), 0);    // the default rectangle leaves the last row
  EXPECT_EQ(guardsTouched(), 0);
}

// ---- streaks -------------------------------------------------------------------------------------

TEST_F(Effect, StreaksFadeAndStayInside) {
  startEffects(64, 48, 6);
  // The fields are the start point, the extent, the colour, the alpha at the start and at the far
  // end, and the thickness. With both alphas at 0 nothing may be drawn.
  const qRndrStreak invisible{10, 10, 30, 5, 0xFFFF, 0.0f, 0.0f, 2};
  qRndrDrawStreaks(&invisible, 1, nullptr);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(at(x, y), 0);
  // An extent of 30 covers columns 10 to 40, both ends included, and the thickness grows downwards
  // from row 10 to row 12.
  const qRndrStreak solid{10, 10, 30, 0, 0xFFFF, 1.0f, 1.0f, 3};
  qRndrDrawStreaks(&solid, 1, nullptr);
  for (int x = 10; x <= 40; ++x)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(at(x, 10 + k), 0xFFFF) << x;
  EXPECT_EQ(at(9, 10), 0);
  EXPECT_EQ(at(10, 13), 0);
  // Fading from 0 at the first end to full at (x, y): dark first, bright last.
  clear();
  // The extent is negative, so the streak runs left from column 50, where alpha is 1, to column
  // 10, where it is 0.
  const qRndrStreak fade{50, 30, -40, 0, 0xFFFF, 1.0f, 0.0f, 1};
  qRndrDrawStreaks(&fade, 1, nullptr);
  EXPECT_EQ(at(10, 30), 0);
  EXPECT_NE(at(30, 30), 0);
  EXPECT_GE(at(50, 30) & 0x1F, 30);  // the last step's alpha is just below full
  EXPECT_LT(at(30, 30) & 0x1F, at(45, 30) & 0x1F);
}

// ---- half-size copy ------------------------------------------------------------------------------

TEST_F(Effect, HalfSizeCopyIntoABufferAndInPlace) {
  startEffects(40, 30, 6);
  fillPicture();
  const std::vector<uint16_t> p = snapshot();
  // The destination is 25 wide but the copy only 20, so the last five columns must keep their
  // 0x5555.
  std::vector<uint16_t> dest(static_cast<size_t>(25) * 15, 0x5555);
  qRndrHalfSizeCopy(dest.data(), 25);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 25; ++x)
      ASSERT_EQ(dest[static_cast<size_t>(y) * 25 + x], x < 20 ? p[static_cast<size_t>(2 * y) * w + 2 * x] : 0x5555);
  // Without a destination the copy goes to the top left quarter of the target itself. Its source
  // (2x, 2y) is never before (x, y) in row order, so a forward walk does not overwrite pixels it
  // still has to read.
  qRndrHalfSizeCopy(nullptr, 0);
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(at(x, y), p[static_cast<size_t>(2 * y) * w + 2 * x]);
  EXPECT_EQ(at(20, 0), p[20]);
  EXPECT_EQ(guardsTouched(), 0);
}

// ---- bad input ------------------------------------------------------------------------------------

TEST_F(Effect, BadRectanglesRadiiAndCountsStayInsideTheTarget) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // The list holds rectangles partly and wholly outside, one with its edges swapped, and one whose
  // width, INT32_MAX - INT32_MIN, does not fit in 32 bits.
  const qRndrRect rects[] = {{-50, -50, 10, 10},
                             {30, 20, -5, -5},
                             {60, 40, 5000, 5000},
                             {-100000, 5, 100000, 6},
                             {5, -100000, 6, 100000},
                             {70, 50, 90, 60},
                             {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}};
  // These streaks have ends whose sum overflows, no length at all, alphas that are not finite, and
  // a negative or huge thickness.
  const qRndrStreak streaks[] = {
      {0, 0, 63, 47, 0xFFFF, 1, 1, 1},
      {-1000, -1000, 3000, 2000, 0x1234, 1, 0.5f, 4},
      {32, 24, 0, 0, 0xFFFF, 1, 1, 100},
      {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, 0xFFFF, 1, 1, 3},
      {INT32_MIN, 5, INT32_MAX, 5, 0xFFFF, nan, inf, 2},
      {60, 2, -80, 90, 0xFFFF, 1, 1, -4},
      {10, 10, 5, 5, 0xFFFF, 1, 1, INT32_MAX},
  };
  for (int green : kGreens) {
    startEffects(64, 48, green);
    fillPicture();
    // One step past the table stands for the null rectangle, so each effect also runs with its
    // default area.
    for (int k = 0; k <= static_cast<int>(std::size(rects)); ++k) {
      const qRndrRect* r = k < static_cast<int>(std::size(rects)) ? &rects[k] : nullptr;
      qRndrSetScreenTint(0x7777, r, 0.5);
      qRndrApplyScreenTint();
      for (float phase : {0.0f, nan, inf})
        for (int period : {0, -3, 1, 7})
          for (float amp : {5.0f, -1e9f, nan}) {
            qRndrVerticalWave(amp, period, phase, r);
            qRndrHorizontalWave(amp, period, phase, r);
          }
      qRndrGreyNoise(r, 0.5f);
      qRndrColourNoise(r, 1, nan, 2, 3);
      // Scaled by 256, this density is far beyond the range of a 32-bit integer, so it has to be
      // limited before any conversion.
      qRndrColourNoise(r, 1, 1e9f, 2, 3);
      for (int type : {1, 2, 0, -7}) qRndrBlur(r, type);
      qRndrDimRedGreen(r);
      qRndrKeepGreen(r);
      for (int radius : {0, 1, 70, 100000, -5, INT32_MAX})
        for (int c : {0, 63, -40, INT32_MAX, INT32_MIN}) {
          qRndrRipple(c, c, radius / 3, radius, 20, 0.0f, nan, r);
          qRndrRipple(c, 10, 0, radius, INT32_MIN, 4.0f, 1.0f, r);
          // Halving before the negation keeps the test itself in range, because -INT32_MIN does
          // not fit in an int.
          qRndrRippleCopyPixel(c, c, -(c / 2), 3);
        }
      qRndrDrawStreaks(streaks, static_cast<int>(std::size(streaks)), r);
      qRndrDrawStreaks(streaks, -3, r);
      qRndrDrawStreaks(nullptr, 5, r);
    }
    qRndrHalfSizeCopy(nullptr, 0);
    std::vector<uint16_t> small(4);
    qRndrHalfSizeCopy(small.data(), 2);  // too narrow for 32 pixels: nothing
    EXPECT_EQ(small, std::vector<uint16_t>(4, 0));
    // No particular picture is expected from such input; the check is that the guard bands around
    // the target are intact.
    EXPECT_EQ(guardsTouched(), 0) << "green " << green;
    next();
  }
}

TEST_F(Effect, NoTargetOrNoBuffersDrawNothing) {
  start(16, 16, 6);
  // No effect target after the renderer opened: every effect returns at once.
  qRndrSetScreenTint(0xFFFF, nullptr, 1.0);
  qRndrApplyScreenTint();
  qRndrVerticalWave(3, 4, 0, nullptr);
  qRndrGreyNoise(nullptr, 1.0f);
  qRndrRipple(5, 5, 0, 4, 2, 1, 0, nullptr);
  qRndrBlur(nullptr, 3);
  qRndrHalfSizeCopy(nullptr, 0);
  // A pitch narrower than the width is refused.
  qRndrSetEffectTarget(pixels(), w, h, w);
  qRndrBlur(nullptr, 3);
  qRndrKeepGreen(nullptr);
  EXPECT_EQ(guardsTouched(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(at(x, y), 0);
  // The buffers go with the renderer, and a target larger than 1024 x 768 grows the work buffer.
  qRndrShutdown();
  EXPECT_EQ(qRndrGetWorkBuffer(nullptr), nullptr);
  EXPECT_EQ(qRndrGetNoiseTable(nullptr), nullptr);
  // The shutdown released the buffers, so the renderer needs both calls again before a new target
  // is set.
  qRndrInit();
  qRndrOpen();
  std::vector<uint16_t> big(static_cast<size_t>(1600) * 1200, 0x0421);
  qRndrSetEffectTarget(big.data(), 1600, 1200, 3200);
  qRndrBlur(nullptr, 3);
  int n = 0;
  qRndrGetWorkBuffer(&n);
  // The work buffer must hold the whole 1600 x 1200 target, more than the 1024 x 768 it has at
  // least from the start.
  EXPECT_GE(n, 1600 * 1200);
  // This is column 1599 of row 600, on the right edge. The plain colour must come through the blur
  // unchanged.
  EXPECT_EQ(big[1599 * 1 + 1200 * 800], 0x0421);
}

// ---- pictures ---------------------------------------------------------------------------------------

// Every effect on a 640 x 480 fixture picture, each in its own tile of 160 x 160.
TEST_F(Effect, EffectsPictureEqualsItsReference) {
  for (int green : kGreens) {
    // A fixed seed makes the random numbers repeat from run to run, without which the noise tiles
    // could not match a stored picture.
    qSRand(26);
    startEffects(640, 480, green);
    fillPicture();
    // Four tiles to a row, each cut by 4 pixels on every side, so an effect that leaves its
    // rectangle shows up in the gap. Tile 5 runs from (164, 164) to (316, 316).
    auto tile = [](int i) {
      const int x = (i % 4) * 160, y = (i / 4) * 160;
      return qRndrRect{x + 4, y + 4, x + 156, y + 156};
    };
    qRndrRect t = tile(0);
    // The tint's right edge is inclusive, unlike that of the other effects, so it is taken back by
    // one to cover the same columns.
    t.right -= 1;
    qRndrSetScreenTint(pack(31, 8, 2), &t, 0.4);
    qRndrApplyScreenTint();
    t = tile(1);
    qRndrVerticalWave(6.0f, 20, 0.3f, &t);
    t = tile(2);
    qRndrHorizontalWave(-5.0f, 16, 1.1f, &t);
    t = tile(3);
    qSRand(7);
    qRndrGreyNoise(&t, 0.3f);
    t = tile(4);
    qRndrColourNoise(&t, pack(31, 0, 0), 0.5f, pack(0, six ? 63 : 31, 0), pack(0, 0, 31));
    t = tile(5);
    qRndrRipple(t.left + 76, t.top + 76, 10, 70, 8, 6.0f, 0.5f, &t);
    // The ripple leaves its result in the work buffer only, so the square has to be copied into
    // the picture by hand. The centre at 76 and the radius of 70 give the offsets 6 to 146.
    const uint16_t* work = qRndrGetWorkBuffer(nullptr);
    for (int y = t.top + 6; y <= t.top + 146; ++y)  // the square written
      for (int x = t.left + 6; x <= t.left + 146; ++x) at(x, y) = work[static_cast<size_t>(y) * w + x];
    for (int i = 6; i <= 8; ++i) {
      t = tile(i);
      // Tiles 6, 7 and 8 get the blur types 1, 2 and 3, each applied twice so that the second pass
      // works on blurred input.
      qRndrBlur(&t, i - 5);
      qRndrBlur(&t, i - 5);
    }
    t = tile(9);
    qRndrDimRedGreen(&t);
    t = tile(10);
    qRndrKeepGreen(&t);
    t = tile(11);
    // The streaks are drawn on a plain dark ground, where their fading stands out better than on
    // the varied picture.
    for (int y = t.top; y < t.bottom; ++y)
      for (int x = t.left; x < t.right; ++x) at(x, y) = pack(4, 8, 4);
    const qRndrStreak s[] = {{t.left + 10, t.top + 10, 120, 30, pack(31, six ? 63 : 31, 31), 1.0f, 0.0f, 3},
                             {t.left + 140, t.top + 20, -100, 110, pack(31, 0, 0), 0.8f, 0.2f, 5},
                             {t.left + 70, t.top + 140, 10, -130, pack(0, 0, 31), 0.5f, 0.5f, 2}};
    qRndrDrawStreaks(s, 3, &t);
    const std::string ref = korv3test::testDir() + (six ? "/effects565.ppm" : "/effects555.ppm");
    EXPECT_EQ(korv3test::comparePicture16(ref, pixels(), w, h, pitch(), green), "");
    EXPECT_EQ(guardsTouched(), 0);
    next();
  }
}

// ---- clip volume -----------------------------------------------------------------------------------

TEST(ClipVolume, SegmentsAndPoints) {
  const qVec3 lo{-0.5f, 0, 0}, hi{100, 100, 2};
  // The volume is shared state used by all the clip calls below, so it has to be set before them.
  qClipSetVolume(&lo, &hi);
  EXPECT_EQ(qClipCurrent.left, 0);  // truncated toward zero
  EXPECT_EQ(qClipCurrent.right, 100);
  const qVec3 lo2{0, 0, 0};
  qClipSetVolume(&lo2, &hi);
  struct Line {
    // The flags tell which end was cut. The second line lies wholly to the left: both ends are
    // flagged, the result is 0 and the points keep their values.
    qVec2 a, b;
    int result, aClipped, bClipped;
    qVec2 wantA, wantB;
  };
  const Line lines[] = {
      {{-10, 5}, {10, 5}, 1, 1, 0, {0, 5}, {10, 5}},
      {{-10, 5}, {-1, 50}, 0, 1, 1, {-10, 5}, {-1, 50}},
      {{50, -50}, {50, 150}, 1, 1, 1, {50, 0}, {50, 100}},
      {{20, 20}, {30, 40}, 1, 0, 0, {20, 20}, {30, 40}},
  };
  for (const Line& l : lines) {
    // The clip moves the points in place, so it works on copies of the table's entries.
    qVec2 a = l.a, b = l.b;
    int ac = 0, bc = 0;
    EXPECT_EQ(qClipLine2D(&a, &b, &ac, &bc), l.result);
    EXPECT_EQ(ac, l.aClipped);
    EXPECT_EQ(bc, l.bClipped);
    EXPECT_FLOAT_EQ(a.x, l.wantA.x);
    EXPECT_FLOAT_EQ(a.y, l.wantA.y);
    EXPECT_FLOAT_EQ(b.x, l.wantB.x);
    EXPECT_FLOAT_EQ(b.y, l.wantB.y);
  }
  // Depth runs from -1 to 3 and the volume from 0 to 2, so the cuts fall at 1/4 and 3/4 of the
  // segment. That gives (1, 2) at depth 0 and (3, 6) at depth 2.
  qVec3 a{0, 0, -1}, b{4, 8, 3};
  EXPECT_EQ(qClipSegmentDepth(&a, &b), 1);
  EXPECT_FLOAT_EQ(a.z, 0);
  EXPECT_FLOAT_EQ(a.x, 1);
  EXPECT_FLOAT_EQ(a.y, 2);
  EXPECT_FLOAT_EQ(b.z, 2);
  EXPECT_FLOAT_EQ(b.x, 3);
  EXPECT_FLOAT_EQ(b.y, 6);
  qVec3 c{0, 0, 5}, d{1, 1, 6};
  EXPECT_EQ(qClipSegmentDepth(&c, &d), 0);
  // The limits belong to the volume: x = 100 is inside and 100.5 is outside, and likewise a depth
  // of 2 is inside and -0.1 is not.
  const qVec2 edge{100, 50}, out{100.5f, 50};
  EXPECT_EQ(qClipPointInRect(&edge), 1);
  EXPECT_EQ(qClipPointInRect(&out), 0);
  const qVec3 z1{0, 0, 2}, z2{0, 0, -0.1f};
  EXPECT_EQ(qClipPointInDepth(&z1), 1);
  EXPECT_EQ(qClipPointInDepth(&z2), 0);
}

}  // namespace
