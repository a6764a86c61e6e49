// Span routines: fills, alpha fills, the textured families, blends and fog.
#include <random>

#include "rndrFixture.h"

namespace {

using Spans = RndrTest;

// d + (t - d) x a / 256 per channel, rounded down.
uint16_t spanReferenceBlend(uint16_t t, uint16_t d, int a, bool is565) {
  const int rs = is565 ? 11 : 10, gm = is565 ? 0x3F : 0x1F;
  auto ch = [&](int shift, int mask) {
    const int tc = (t >> shift) & mask, dc = (d >> shift) & mask;
    return (dc * 256 + (tc - dc) * a) >> 8;  // floor
  };
  return static_cast<uint16_t>((ch(rs, 0x1F) << rs) | (ch(5, gm) << 5) | ch(0, 0x1F));
}

TEST_F(Spans, FillWritesTheRunOnly) {
  start();
  qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(&at(3, 2));
  qRndrFillSpan(0x1234, 5);
  for (int x = 0; x < w; ++x) EXPECT_EQ(at(x, 2), x >= 3 && x < 8 ? 0x1234 : 0) << x;
}

TEST_F(Spans, AlphaFillThresholds) {
  struct Case {
    int green, alpha;
    enum { Kept, Blended, Colour } want;
  } cases[] = {{5, 7, Case::Kept}, {5, 8, Case::Blended}, {5, 200, Case::Blended}, {5, 252, Case::Colour},
               {6, 3, Case::Kept}, {6, 4, Case::Blended}, {6, 200, Case::Blended}, {6, 252, Case::Colour},
               {6, 0, Case::Kept}, {5, 255, Case::Colour}};
  for (const Case& c : cases) {
    start(64, 48, c.green);
    // Toward black: the smallest blend already moves a channel down by one.
    const uint16_t under = c.green == 6 ? 0xFFFF : 0x7FFF, colour = 0;
    for (int x = 0; x < 4; ++x) at(x, 0) = under;
    qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(row(0));
    qRndrRasterTable.slot[QRNDR_SLOT_ALPHA_FILL].alphaFill(colour, c.alpha, 4);
    const uint16_t got = at(0, 0);
    if (c.want == Case::Kept) {
      EXPECT_EQ(got, under) << c.green << " " << c.alpha;
    } else if (c.want == Case::Colour) {
      EXPECT_EQ(got, colour) << c.green << " " << c.alpha;
    } else {
      EXPECT_TRUE(got != under && got != colour) << c.green << " " << c.alpha;
    }
    EXPECT_EQ(at(3, 0), got);
    EXPECT_EQ(at(4, 0), 0);
    qRndrShutdown();
  }
}

TEST_F(Spans, AlphaFillChannelArithmetic) {
  // 5-5-5: each channel moves by (C - P) x a >> 8; 5-6-5 green carries its sign in bit 0x20.
  start(64, 48, 5);
  at(0, 0) = (10 << 10) | (20 << 5) | 30;
  qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(row(0));
  qRndrAlphaSpan555((20 << 10) | (10 << 5) | 0, 128, 1);
  EXPECT_EQ(at(0, 0), (15 << 10) | (15 << 5) | 15);
  qRndrShutdown();
  start(64, 48, 6);
  struct Case {
    uint16_t p, c;
    int a;
    uint16_t want;
  } cases[] = {
      {static_cast<uint16_t>(40 << 5), static_cast<uint16_t>(20 << 5), 128, static_cast<uint16_t>(31 << 5)},
      {static_cast<uint16_t>(20 << 5), static_cast<uint16_t>(40 << 5), 128, static_cast<uint16_t>(30 << 5)},
      {static_cast<uint16_t>(21 << 5), static_cast<uint16_t>(40 << 5), 128, static_cast<uint16_t>(29 << 5)},
      {0x0000, 0xF800, 128, 0x7800},
  };
  for (const Case& c : cases) {
    at(0, 0) = c.p;
    qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(row(0));
    qRndrAlphaSpan565(c.c, c.a, 1);
    EXPECT_EQ(at(0, 0), c.want) << std::hex << c.p << " " << c.c;
  }
}

// A texture of 8 x 8 texels (value = index + 1, but texel 5 is 0) and its palette.
struct SpanTexture {
  uint16_t direct[64];
  uint8_t indexed[64];
  uint8_t alpha[64];
  uint16_t palette[256 * 33];
  SpanTexture() {
    for (int i = 0; i < 64; ++i) {
      direct[i] = static_cast<uint16_t>(i + 1);
      indexed[i] = static_cast<uint8_t>(i + 1);
      alpha[i] = 255;
    }
    direct[5] = 0;
    indexed[5] = 0;
    for (int i = 0; i < 256 * 33; ++i) palette[i] = static_cast<uint16_t>(0x8000 | i);
  }
  void use(bool paletted) {
    SpanParams& p = qRndrSpanParams;
    p.texels = paletted ? static_cast<const void*>(indexed) : direct;
    p.palette = palette;
    p.alphaMap = alpha;
    p.textureShift = 17;
    p.uMask = 7;
    p.vMask = 7 << 20;
    p.uStep = 1 << 20;
    p.vStep = 0;
  }
};

TEST_F(Spans, FormALaysSamplesFromTheRightAndDrawsTexelZero) {
  start();
  SpanTexture tex;
  for (bool paletted : {false, true}) {
    clear();
    tex.use(paletted);
    qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(row(1));
    // Width 8 is index 7; start at texel (3, 1): index 11, then 12, 13 ...
    (paletted ? qRndrSpanAffinePal : qRndrSpanAffine)[7](3 << 20, 1 << 20, 4);
    const uint16_t base = paletted ? 0x8000 : 0;
    EXPECT_EQ(at(3, 1), base + 12);  // the first sample: texel 11
    EXPECT_EQ(at(0, 1), base + 15);
    EXPECT_EQ(at(4, 1), 0);
    // Texel 5 (value 0) is written.
    clear(0xFFFF);
    qRndrSpanParams.texels = tex.direct;
    qRndrSpanAffine[7](5 << 20, 0, 1);
    EXPECT_EQ(at(0, 1), 0);
  }
}

// The direct form-A fill takes pixel x0 + count - 1 - j from the texel at (u0 + j du, v0 + j dv),
// the sums wrapping at 32 bits, whatever the run's length: runs long enough to be worked out
// several pixels at a time, with the pixels left over, agree with one pixel at a time.
TEST_F(Spans, FormAOfEveryLengthTakesEachPixelsOwnTexel) {
  start();
  std::vector<uint16_t> texels(64 * 64);
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint16_t>(i * 7 + 1);
  struct Case {
    int slot, log2Width;  // the routine of the table and its texture width
    int32_t u0, v0, du, dv;
  } cases[] = {
      {4, 6, 3 << 20, 5 << 20, (1 << 20) + 12345, (1 << 19) - 999},
      {4, 6, 0x7FF00000, 0x7FF00000, 0x00300000, 0x00280000},     // the sums wrap past 2^31 and 2^32
      {4, 6, 2 << 20, 60 << 20, -((3 << 20) + 777), -(1 << 18)},  // steps to the left and up
      {7, 3, 1 << 20, 2 << 20, 0x00480000, 0x00090000},
  };
  for (const Case& c : cases) {
    SpanParams& p = qRndrSpanParams;
    p.texels = texels.data();
    p.uStep = c.du;
    p.vStep = c.dv;
    p.vMask = ((1 << c.log2Width) - 1) << 20;
    for (int count = 1; count <= 21; ++count) {
      clear(0xFFFF);
      p.destination = reinterpret_cast<uint8_t*>(row(2) + 5);
      qRndrSpanAffine[c.slot](c.u0, c.v0, count);
      for (int j = 0; j < count; ++j) {
        const uint32_t u = static_cast<uint32_t>(c.u0) + static_cast<uint32_t>(j) * static_cast<uint32_t>(c.du);
        const uint32_t v = static_cast<uint32_t>(c.v0) + static_cast<uint32_t>(j) * static_cast<uint32_t>(c.dv);
        const uint32_t index =
            ((v & static_cast<uint32_t>(p.vMask)) >> (20 - c.log2Width)) + ((u >> 20) & ((1u << c.log2Width) - 1));
        EXPECT_EQ(at(5 + count - 1 - j, 2), texels[index]) << "slot " << c.slot << " count " << count << " j " << j;
      }
      EXPECT_EQ(at(4, 2), 0xFFFF);
      EXPECT_EQ(at(5 + count, 2), 0xFFFF);
    }
  }
}

TEST_F(Spans, FoggedFormAPicksThePalettePerPixelAndKeepsTheFog) {
  start();
  SpanTexture tex;
  tex.use(true);
  qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(row(0));
  qRndrSpanParams.uStep = 0;
  qRndrSpanParams.fogStart = 8 << 16;  // amount 8: palette 1
  qRndrSpanParams.fogStep = 8 << 16;
  qRndrSpanAffineFogged[7](0, 0, 3);
  EXPECT_EQ(at(2, 0), 0x8000 | (1 * 256 + 1));
  EXPECT_EQ(at(1, 0), 0x8000 | (2 * 256 + 1));
  EXPECT_EQ(at(0, 0), 0x8000 | (3 * 256 + 1));
  EXPECT_EQ(qRndrSpanParams.fogStart, 32 << 16);
}

TEST_F(Spans, KeyedSkipsZeroAndUnknownWidths) {
  start();
  SpanTexture tex;
  for (bool paletted : {false, true}) {
    clear(0x7777);
    tex.use(paletted);
    qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(row(0));
    (paletted ? qRndrSpanKeyedPal : qRndrSpanKeyed)(3 << 20, 0, 4, 17);
    const uint16_t base = paletted ? 0x8000 : 0;
    EXPECT_EQ(at(0, 0), base + 4);
    EXPECT_EQ(at(1, 0), base + 5);
    EXPECT_EQ(at(2, 0), 0x7777);  // texel 5 is the key
    EXPECT_EQ(at(3, 0), base + 7);
    clear(0x7777);
    (paletted ? qRndrSpanKeyedPal : qRndrSpanKeyed)(0, 0, 4, 9);
    EXPECT_EQ(at(0, 0), 0x7777);
  }
}

TEST_F(Spans, BlendThresholds) {
  struct Case {
    int alpha;
    enum { Kept, Blended, Texel } want;
  } cases[] = {{7, Case::Kept}, {8, Case::Blended}, {247, Case::Blended}, {248, Case::Texel}};
  for (int green : {6, 5}) {
    start(64, 48, green);
    SpanTexture tex;
    for (const Case& c : cases) {
      clear(0x7BDE);
      tex.use(false);
      for (uint8_t& a : tex.alpha) a = static_cast<uint8_t>(c.alpha);
      tex.direct[0] = 0;  // darker: the smallest blend already moves every channel
      qRndrSpanParams.uStep = 0;
      // One pixel on an odd position: the single-pixel path.
      qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(&at(1, 0));
      qRndrRasterTable.slot[36].spanB(0, 0, 1, 17);
      const uint16_t got = at(1, 0);
      uint16_t want = spanReferenceBlend(0, 0x7BDE, c.alpha, green == 6);
      if (c.want == Case::Kept) want = 0x7BDE;
      if (c.want == Case::Texel) want = 0;
      EXPECT_EQ(got, want) << c.alpha;
      if (c.want == Case::Blended) {
        EXPECT_NE(got, 0x7BDE);
      }
    }
    qRndrShutdown();
  }
}

TEST_F(Spans, BlendSinglePixelMatchesTheChannelFormula) {
  for (int green : {6, 5}) {
    start(64, 48, green);
    SpanTexture tex;
    tex.use(false);
    std::mt19937 rng(7);
    for (int i = 0; i < 500; ++i) {
      const uint16_t t = static_cast<uint16_t>(rng()), d = static_cast<uint16_t>(rng());
      const uint16_t tt = green == 6 ? t : (t & 0x7FFF), dd = green == 6 ? d : (d & 0x7FFF);
      const int a = 8 + static_cast<int>(rng() % 240);
      tex.direct[0] = tt;
      qRndrSpanParams.opacity = a;
      at(1, 0) = dd;
      qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(&at(1, 0));
      qRndrRasterTable.slot[40].spanB(0, 0, 1, 17);
      ASSERT_EQ(at(1, 0), spanReferenceBlend(tt, dd, a, green == 6)) << std::hex << tt << " " << dd << " " << a;
    }
    qRndrShutdown();
  }
}

TEST_F(Spans, BlendPairsShareOneSampleAndDoubleTheSteps) {
  start();
  SpanTexture tex;
  tex.use(false);
  tex.direct[0] = 0xF800;
  tex.direct[1] = 0x001F;
  tex.direct[2] = 0x07E0;
  qRndrSpanParams.opacity = 128;
  // Three pixels from an aligned position: one pair (texel 0) and one single (texel 2).
  clear(0);
  qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(&at(0, 0));
  qRndrRasterTable.slot[40].spanB(0, 0, 3, 17);
  const uint16_t pair = static_cast<uint16_t>(((0x1F * 16) >> 5) << 11);  // (d x 15 + t x 16) / 32, w = 16
  EXPECT_EQ(at(0, 0), pair);
  EXPECT_EQ(at(1, 0), pair);
  EXPECT_EQ(at(2, 0), spanReferenceBlend(0x07E0, 0, 128, true));
  EXPECT_EQ(qRndrSpanParams.uStep, 2 << 20);
  // A single pixel draws no pair and leaves the steps.
  tex.use(false);
  qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(&at(1, 1));
  qRndrRasterTable.slot[40].spanB(0, 0, 1, 17);
  EXPECT_EQ(qRndrSpanParams.uStep, 1 << 20);
  // From an odd position: the first pixel alone, then a pair from texel 1.
  clear(0);
  tex.use(false);
  qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(&at(1, 2));
  qRndrRasterTable.slot[40].spanB(0, 0, 3, 17);
  EXPECT_EQ(at(1, 2), spanReferenceBlend(0xF800, 0, 128, true));
  EXPECT_EQ(at(2, 2), (0x1F * 16) >> 5);
  EXPECT_EQ(at(3, 2), (0x1F * 16) >> 5);
}

TEST_F(Spans, AlphaMapWithOpacityAndKeyedOpacity) {
  start();
  SpanTexture tex;
  tex.use(false);
  tex.direct[0] = 0xFFFF;
  tex.alpha[0] = 200;
  qRndrSpanParams.opacityFraction = 0.5f;
  qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(&at(1, 0));
  qRndrRasterTable.slot[42].spanB(0, 0, 1, 17);
  EXPECT_EQ(at(1, 0), spanReferenceBlend(0xFFFF, 0, 100, true));
  struct Case {
    int opacity;
    uint16_t texel, want;
  } cases[] = {{3, 0xFFFF, 0x1111},
               {4, 0xFFFF, spanReferenceBlend(0xFFFF, 0x1111, 4, true)},
               {251, 0xFFFF, spanReferenceBlend(0xFFFF, 0x1111, 251, true)},
               {252, 0xFFFF, 0xFFFF},
               {252, 0, 0x1111}};
  for (const Case& c : cases) {
    tex.direct[0] = c.texel;
    at(0, 1) = 0x1111;
    qRndrSpanParams.opacity = c.opacity;
    qRndrSpanParams.destination = reinterpret_cast<uint8_t*>(&at(0, 1));
    qRndrRasterTable.slot[44].spanB(0, 0, 1, 17);
    EXPECT_EQ(at(0, 1), c.want) << c.opacity;
  }
}

TEST_F(Spans, FogSpan) {
  start();
  float grey[3] = {0.5f, 0.5f, 0.5f};
  qRndrSetFogColor(grey);  // rebuilt for 5-6-5
  qRndrUseLightColor();
  qRndrUseFogColor();
  const qRndrColorRecord* c = qRndrGetColor(QRNDR_COLOR_CURRENT);
  ASSERT_EQ(c->pixel, (16 << 11) | (32 << 5) | 16);
  struct Case {
    int32_t fog;
    uint16_t want;
  } cases[] = {
      {0x7FFFF, 0xFFFF},      // below 1/32: kept
      {0x1000000, c->pixel},  // full fog
      {0x2000000, c->pixel},  //
      {0x80000, static_cast<uint16_t>((((31 * 31 + 16 * 0) >> 5) << 11) | (((63 * 31) >> 5) << 5) | ((31 * 31) >> 5))},
      {0x800000, static_cast<uint16_t>((((31 * 16 + 16 * 15) >> 5) << 11) | (((63 * 16 + 32 * 15) >> 5) << 5) |
                                       ((31 * 16 + 16 * 15) >> 5))},
  };
  for (const Case& k : cases) {
    for (int count : {1, 2, 3}) {
      clear(0xFFFF);
      qRndrRasterTable.slot[QRNDR_SLOT_FOG].fog(row(0), count, k.fog, 0);
      for (int x = 0; x < count; ++x) EXPECT_EQ(at(x, 0), k.want) << std::hex << k.fog << " " << count;
      EXPECT_EQ(at(count, 0), 0xFFFF);
    }
  }
  // Pairs sample the fog once: 0, then the pair at 2 x step.
  clear(0xFFFF);
  qRndrSpanFog565(row(0), 3, 0, 0x800000);
  EXPECT_EQ(at(0, 0), 0xFFFF);
  EXPECT_EQ(at(1, 0), at(2, 0));
  EXPECT_EQ(at(1, 0), cases[4].want);
}

// Long spans (mixed several pixel pairs at once) against the fog's rule, in both formats and
// for several colours: random pixels, fog starts and steps that cross the thresholds within a
// span, negative and wrapping fog values, every length up to 40. A pair of pixels shares a fog
// value; the pixel after the span is left alone.
TEST_F(Spans, FogSpansOfEveryLengthFollowTheRule) {
  std::mt19937 rng(7);
  for (int greenBits : {6, 5}) {
    const bool is565 = greenBits == 6;
    start(64, 4, greenBits);
    const float colours[][3] = {{0.5f, 0.5f, 0.5f}, {1, 0.2f, 0}, {0, 0, 0}, {1, 1, 1}, {0.1f, 0.9f, 0.6f}};
    for (const auto& rgb : colours) {
      float colour[3] = {rgb[0], rgb[1], rgb[2]};
      qRndrSetFogColor(colour);
      qRndrUseLightColor();
      qRndrUseFogColor();
      const qRndrColorRecord c = *qRndrGetColor(QRNDR_COLOR_CURRENT);
      const int rs = is565 ? 11 : 10, gm = is565 ? 0x3F : 0x1F;
      auto rule = [&](uint16_t p, int32_t f) -> uint16_t {
        if (f >= 0x1000000) return c.pixel;
        if (f < 0x80000) return p;
        const int k = (0x1000000 - f) >> 19;
        auto ch = [&](int shift, int mask) {
          return ((((p >> shift) & mask) * k + ((c.pixel >> shift) & mask) * (31 - k)) >> 5) << shift;
        };
        return static_cast<uint16_t>(ch(rs, 0x1F) | ch(5, gm) | ch(0, 0x1F));
      };
      std::uniform_int_distribution<int32_t> start(-0x200000, 0x1200000), step(-0x80000, 0x80000);
      for (int count = 0; count <= 40; ++count)
        for (int trial = 0; trial < 12; ++trial) {
          int32_t fog = start(rng), fogStep = trial == 0 ? 0 : step(rng);
          if (trial == 1) fog = INT32_MAX - 0x100000, fogStep = 0x40000;  // wraps to negative
          // Each threshold exactly, and stepping across it one unit a pair.
          constexpr int32_t kEdges[] = {0x7FFFF, 0x80000, 0xFFFFFF, 0x1000000};
          if (trial >= 2 && trial < 6) fog = kEdges[trial - 2], fogStep = 0;
          if (trial == 6) fog = 0x7FFFE, fogStep = 1;
          if (trial == 7) fog = 0xFFFFFE, fogStep = 1;
          std::vector<uint16_t> want(48);
          for (int x = 0; x < 48; ++x) at(x, 0) = want[x] = static_cast<uint16_t>(rng());
          uint32_t f = static_cast<uint32_t>(fog);
          for (int x = 0; x < count; ++x) {
            want[x] = rule(want[x], static_cast<int32_t>(f));
            // The odd first pixel alone, then pairs.
            if ((count & 1) ? (x % 2 == 0) : (x % 2 == 1))
              f += (x == 0 && (count & 1)) ? static_cast<uint32_t>(fogStep) : 2u * static_cast<uint32_t>(fogStep);
          }
          qRndrRasterTable.slot[QRNDR_SLOT_FOG].fog(row(0), count, fog, fogStep);
          for (int x = 0; x < 48; ++x)
            ASSERT_EQ(at(x, 0), want[x]) << "green " << greenBits << " count " << count << " x " << x << std::hex
                                         << " fog " << fog << " step " << fogStep;
        }
    }
    qRndrShutdown();
  }
}

}  // namespace
