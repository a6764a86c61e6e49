// Textured polygon rasterisers: routine choice by texture width and palette, sub-span lengths
// and the values handed to the routines, mip levels, keyed and faded textures.
#include <cmath>
#include <vector>

#include "../qRndrLocal.h"
#include "qRandom.h"
#include "rndrFixture.h"
#include "texFixture.h"

namespace {

// The spies below record calls in one list: the polygons are drawn on the calling thread.
class Texture : public RndrTest {
 protected:
  void SetUp() override {
    RndrTest::SetUp();
    qRndrSetRenderThreads(1);
  }
  void TearDown() override {
    RndrTest::TearDown();
    qRndrSetRenderThreads(0);
  }
};

// What the span routines were called with.
struct Call {
  int slot;
  int32_t u, v;
  int count;
  int32_t uStep;
  int opacity;
  float fraction;
  const uint8_t* alphaMap;
};
std::vector<Call> gCalls;

template <int Slot>
void spyA(int32_t u, int32_t v, int count) {
  const SpanParams& p = qRndrSpanParams;
  gCalls.push_back({Slot, u, v, count, p.uStep, p.opacity, 0.0f, p.alphaMap});
}
template <int Slot>
void spyB(int32_t u, int32_t v, int count, int) {
  const SpanParams& p = qRndrSpanParams;
  gCalls.push_back({Slot, u, v, count, p.uStep, p.opacity, p.opacityFraction, p.alphaMap});
}

template <int... S>
void installA(std::integer_sequence<int, S...>) {
  ((qRndrRasterTable.slot[10 + S].spanA = spyA<10 + S>), ...);
}
template <int... S>
void installB(std::integer_sequence<int, S...>) {
  ((qRndrRasterTable.slot[36 + S].spanB = spyB<36 + S>), ...);
}
void installSpies() {
  gCalls.clear();
  installA(std::make_integer_sequence<int, 24>{});
  installB(std::make_integer_sequence<int, 10>{});
}

std::vector<qRndrVertex> texturedRect(float x0, float y0, float x1, float y1, float w) {
  return {{x0, y0, w}, {x0, y1, w}, {x1, y1, w}, {x1, y0, w}};
}

// uv of the rectangle's plane vertices (0: top left, 1: bottom left, 2: bottom right).
const qVec2 kUnit[3] = {{0, 0}, {0, 1}, {1, 1}};

TEST_F(Texture, RoutineByWidthPaletteAndFog) {
  start(64, 8);
  float grey[3] = {0.5f, 0.5f, 0.5f};
  qRndrSetFogBlockRGB(grey);  // a current fog palette block
  const int shades = qImgShadeCount();
  ASSERT_GE(shades, 1);
  struct Case {
    int width;
    int direct, paletted, fogPalettes;
  };
  for (const Case c : {Case{1024, 10, 18, 26}, Case{256, 12, 20, 28}, Case{8, 17, 25, 33}}) {
    std::vector<uint16_t> pal(256 + 32 * 256 * static_cast<size_t>(shades), 0x0101);
    TestTexture direct(c.width, 8, [](int x, int) { return static_cast<uint16_t>(x + 1); });
    TestTexture paletted(
        c.width, 8, [](int x, int) { return static_cast<uint16_t>(x & 255); }, pal);
    const std::vector<qRndrVertex> v = texturedRect(0, 0, 16, 4, 1);
    const float fog[3] = {50, 50, 50};
    installSpies();
    // (The span buffer is emptied between them: equal depths keep the first.)
    qRndrDrawTexturedPolygon(&direct, v.data(), nullptr, v.data(), kUnit, 4, -1);
    qRndrSpanBufferReset();
    qRndrDrawTexturedPolygon(&paletted, v.data(), nullptr, v.data(), kUnit, 4, 0);
    qRndrSpanBufferReset();
    qRndrDrawTexturedFoggedTriangle(&paletted, v.data(), nullptr, v.data(), kUnit, fog, 3, 0, -1);
    ASSERT_GE(gCalls.size(), 3u);
    EXPECT_EQ(gCalls.front().slot, c.direct) << c.width;
    bool sawPaletted = false, sawFog = false;
    for (const Call& call : gCalls) {
      sawPaletted |= call.slot == c.paletted;
      sawFog |= call.slot == c.fogPalettes;
    }
    EXPECT_TRUE(sawPaletted) << c.width;
    EXPECT_TRUE(sawFog) << c.width;
    qRndrSpanBufferReset();
  }
  // A texture outside 8..1024 texels wide is not drawn.
  TestTexture wide(2048, 1, [](int, int) { return uint16_t{1}; });
  installSpies();
  const std::vector<qRndrVertex> v = texturedRect(0, 0, 16, 4, 1);
  qRndrDrawTexturedPolygon(&wide, v.data(), nullptr, v.data(), kUnit, 4, -1);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(Texture, SubSpanLengths) {
  start(128, 8);
  TestTexture t(64, 64, [](int x, int) { return static_cast<uint16_t>(x + 1); });
  auto counts = [&](const std::vector<qRndrVertex>& v) {
    installSpies();
    qRndrSpanBufferReset();
    qRndrDrawTexturedPolygon(&t, v.data(), nullptr, v.data(), kUnit, 4, -1);
    std::vector<int> out;
    for (const Call& c : gCalls) out.push_back(c.count);  // one row
    return out;
  };
  // Depth constant along the row: adaptive subdivision takes its maximum, 64.
  EXPECT_EQ(counts(texturedRect(0, 0, 100, 1, 1)), (std::vector<int>{64, 36}));
  // A piece of exactly that length is one closing run.
  EXPECT_EQ(counts(texturedRect(0, 0, 64, 1, 1)), (std::vector<int>{64}));
  // Depth changing along the row: K = round(|w min x 0.1 / dw/dx|), clamped to 16..64.
  {
    std::vector<qRndrVertex> v = texturedRect(0, 0, 100, 1, 1);
    v[2].w = v[3].w = 2.0f;  // dw/dx = 0.01: K = 10, clamped to 16
    const std::vector<int> c = counts(v);
    EXPECT_EQ(c, (std::vector<int>{16, 16, 16, 16, 16, 16, 4}));
    v[2].w = v[3].w = 1.002f;  // dw/dx = 0.00002: K = 5000, clamped to 64
    EXPECT_EQ(counts(v), (std::vector<int>{64, 36}));
    v[2].w = v[3].w = 1.25f;  // dw/dx = 0.0025: K = 40
    EXPECT_EQ(counts(v), (std::vector<int>{40, 40, 20}));
  }
  // Adaptive subdivision off: the fixed span length.
  SetPerspectiveAdaptiveCorrection(0, 0, 0.0f);
  SetPerspectiveTextureDeltaX(20);  // 16
  EXPECT_EQ(counts(texturedRect(0, 0, 40, 1, 1)), (std::vector<int>{16, 16, 8}));
}

TEST_F(Texture, RunsEndOnThePerspectiveCorrectValues) {
  start(128, 8);
  TestTexture t(64, 64, [](int x, int) { return static_cast<uint16_t>(x + 1); });
  installSpies();
  // u runs 0..2 over 128 pixels: one texel per pixel, u = x + 0.5 at pixel centres.
  const std::vector<qRndrVertex> v = texturedRect(0, 0, 128, 1, 1);
  const qVec2 uv[3] = {{0, 0}, {0, 1.0f / 64}, {2, 1.0f / 64}};
  qRndrDrawTexturedPolygon(&t, v.data(), nullptr, v.data(), uv, 4, -1);
  ASSERT_EQ(gCalls.size(), 2u);
  // Each run's last pixel takes its own value (pixel 63, then the piece's last pixel 127);
  // the steps lead back toward each run's start, one texel per pixel in both runs.
  EXPECT_NEAR(gCalls[0].u, 63.5 * 1048576.0, 16.0);
  EXPECT_NEAR(gCalls[0].uStep, -1048576.0, 1.0);
  EXPECT_NEAR(gCalls[1].u, 127.5 * 1048576.0, 16.0);
  EXPECT_NEAR(gCalls[1].uStep, -1048576.0, 1.0);
}

// Every rasteriser maps each pixel to the texel under its own centre: a row of one texel per
// pixel drawn in full runs, a closing run and one-pixel pieces shows texel x at pixel x (the
// translucent blend takes one texel per aligned pixel pair: the pair's first).
TEST_F(Texture, EveryPixelShowsItsOwnTexel) {
  start(160, 4);
  TestTexture t(64, 64, [](int x, int) { return static_cast<uint16_t>(0x0800 * (x % 4) + x + 1); });
  enum Kind { kOpaque, kFogged, kTranslucent, kKeyed };
  struct Case {
    Kind kind;
    float x0, x1;  // the rectangle's columns
  };
  for (const Case c :
       {Case{kOpaque, 0, 150}, Case{kOpaque, 3, 4}, Case{kOpaque, 5, 70}, Case{kFogged, 0, 150}, Case{kFogged, 7, 9},
        Case{kTranslucent, 0, 150}, Case{kTranslucent, 9, 77}, Case{kKeyed, 0, 150}, Case{kKeyed, 11, 12}}) {
    qRndrSetPixelFormat();
    clear();
    qRndrSpanBufferReset();
    // u = x / 64 texture widths at every x: texel x mod 64 under pixel x.
    const std::vector<qRndrVertex> v = texturedRect(c.x0, 0, c.x1, 4, 1);
    const qVec2 uv[3] = {{c.x0 / 64, 0}, {c.x0 / 64, 4.0f / 64}, {c.x1 / 64, 4.0f / 64}};
    switch (c.kind) {
      case kOpaque: qRndrDrawTexturedPolygon(&t, v.data(), nullptr, v.data(), uv, 4, -1); break;
      case kFogged: {
        const float fog[3] = {0, 0, 0};
        const qRndrVertex a[3] = {v[0], v[1], v[2]}, b[3] = {v[0], v[2], v[3]};
        qRndrDrawTexturedFoggedTriangle(&t, a, nullptr, v.data(), uv, fog, 3, 0, -1);
        qRndrDrawTexturedFoggedTriangle(&t, b, nullptr, v.data(), uv, fog, 3, 1, -1);
        break;
      }
      case kTranslucent: qRndrDrawTranslucentTexturedPolygon(&t, v.data(), nullptr, v.data(), uv, 4, 255, -1); break;
      case kKeyed: qRndrDrawKeyedTexturedPolygon(&t, v.data(), v.data(), uv, 4, -1); break;
    }
    qRndrSettle();
    const int first = static_cast<int>(c.x0), last = static_cast<int>(c.x1) - 1;
    for (int x = first; x <= last; ++x) {
      int texel = x;
      // The second pixel of an aligned pair shares the first's texel; each run of 64 pixels (the
      // depth is constant) starts its pairs anew.
      if (c.kind == kTranslucent && (x - first) % 64 != 0 && reinterpret_cast<uintptr_t>(&at(x, 2)) % 4 != 0)
        texel = x - 1;
      ASSERT_EQ(at(x, 2), 0x0800 * (texel % 4) + texel % 64 + 1)
          << "case " << c.kind << " from " << first << ", x " << x;
    }
  }
}

// With the perspective corrected at every pixel, a piece's runs of one pixel are drawn a batch
// at a time: every kind of textured polygon (direct and paletted texels, the fog span and the
// fog palettes, translucent) in both screen formats comes out as with a routine call per pixel,
// texture coordinates far too large for the batches' conversion included.
TEST_F(Texture, RunsOfOnePixelDrawnTogetherAsOneByOne) {
  for (const int green : {6, 5}) {
    auto draw = [&](bool together) {
      start(160, 96, green);
      rndrPointsEnable(together);
      SetPerspectiveAdaptiveCorrection(1, 1, 0.1f);
      float grey[3] = {0.4f, 0.5f, 0.6f};
      qRndrSetFogColor(grey);
      qRndrUseFogColor();
      qRndrSetFogBlockRGB(grey);  // a current fog palette block
      const int shades = qImgShadeCount();
      std::vector<uint16_t> pal(256 + 32 * 256 * static_cast<size_t>(std::max(shades, 1)));
      for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
      TestTexture direct(64, 64, [](int x, int y) { return static_cast<uint16_t>((x * 37 + y * 1031) ^ (x << 9)); });
      TestTexture paletted(
          256, 32, [](int x, int y) { return static_cast<uint16_t>((x * 7 + y * 13) & 255); }, pal);
      qSRand(5);
      auto rnd = [] { return static_cast<float>(qRand()) / 32768.0f; };
      for (int i = 0; i < 400; ++i) {
        const float cx = rnd() * 180 - 10, cy = rnd() * 110 - 7, r = 3 + rnd() * 40;
        qRndrVertex v[3];
        qVec2 uv[3];
        float fog[3];
        const float scale = i % 50 == 7 ? 1.0e9f : 1.0f + rnd() * 4;  // some beyond 2^51 in 12.20
        for (int k = 0; k < 3; ++k) {
          const float a = rnd() * 0.5f + static_cast<float>(k) * 2.0943951f;
          v[k] = {cx + r * std::cos(a), cy - r * std::sin(a), 0.05f + rnd()};
          uv[k] = {rnd() * scale, rnd() * scale};
          fog[k] = rnd() * 300 - 20;
        }
        switch (i % 6) {
          case 0: qRndrDrawTexturedPolygon(&direct, v, nullptr, v, uv, 3, -1); break;
          case 1: qRndrDrawTexturedPolygon(&paletted, v, nullptr, v, uv, 3, 3); break;
          case 2: qRndrDrawTexturedFoggedTriangle(&direct, v, nullptr, v, uv, fog, 3, 0, -1); break;
          case 3: qRndrDrawTexturedFoggedTriangle(&paletted, v, nullptr, v, uv, fog, 3, 0, -1); break;
          case 4: qRndrDrawTranslucentTexturedPolygon(&direct, v, nullptr, v, uv, 3, 150, -1); break;
          case 5: qRndrDrawTranslucentTexturedPolygon(&paletted, v, nullptr, v, uv, 3, 90, 2); break;
        }
      }
      qRndrSettle();
      rndrPointsEnable(true);
      std::vector<uint16_t> picture(buffer);
      qRndrShutdown();
      return picture;
    };
    const std::vector<uint16_t> together = draw(true), oneByOne = draw(false);
    EXPECT_EQ(together, oneByOne) << "green bits " << green;
    int drawn = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) drawn += at(x, y) != 0;
    EXPECT_GT(drawn, w * h / 2);
  }
}

TEST_F(Texture, MipLevels) {
  start(64, 32);
  // A chain of levels 64, 32, 16, 8 wide, each a colour of its own.
  TestTexture levels[4] = {
      TestTexture(64, 64, [](int, int) { return uint16_t{0x1000}; }),
      TestTexture(32, 32, [](int, int) { return uint16_t{0x2000}; }),
      TestTexture(16, 16, [](int, int) { return uint16_t{0x3000}; }),
      TestTexture(8, 8, [](int, int) { return uint16_t{0x4000}; }),
  };
  for (int i = 0; i < 3; ++i) levels[i].entry.next = &levels[i + 1].entry;
  for (int i = 1; i < 4; ++i) levels[i].image.levelScale = static_cast<float>(64 >> (6 - levels[i].image.log2Width));
  struct Case {
    float size;  // of the square on screen: 64 texels over it
    uint16_t level;
  };
  for (const Case c :
       {Case{64, 0x1000}, Case{48, 0x1000}, Case{40, 0x2000}, Case{32, 0x2000}, Case{16, 0x3000}, Case{8, 0x4000}}) {
    clear();
    qRndrSpanBufferReset();
    const std::vector<qRndrVertex> v = texturedRect(0, 0, c.size, c.size, 1);
    qRndrDrawTexturedPolygon(&levels[0].entry, v.data(), nullptr, v.data(), kUnit, 4, -1);
    EXPECT_EQ(at(1, 1), c.level) << c.size;
  }
  // With the switch off the full-size image is drawn.
  qRndrSetMipMapping(0);
  clear();
  qRndrSpanBufferReset();
  const std::vector<qRndrVertex> v = texturedRect(0, 0, 8, 8, 1);
  qRndrDrawTexturedPolygon(&levels[0].entry, v.data(), nullptr, v.data(), kUnit, 4, -1);
  EXPECT_EQ(at(1, 1), 0x1000);
  EXPECT_EQ(qRndrToggleMipMapping(), 1);
}

TEST_F(Texture, KeyedAndFadedTextures) {
  start(64, 16);
  clear(0x0F0F);
  // Texel 0 is the key: those pixels keep what was there.
  TestTexture keyed(
      8, 8, [](int x, int) { return static_cast<uint16_t>(x % 2 ? 0 : 0x7000); }, {}, QIMG_HAS_ALPHA);
  const std::vector<qRndrVertex> v = texturedRect(0, 0, 8, 8, 1);
  qRndrDrawKeyedTexturedPolygon(&keyed, v.data(), v.data(), kUnit, 4, -1);
  EXPECT_EQ(at(0, 3), 0x7000);
  EXPECT_EQ(at(1, 3), 0x0F0F);
  // Faded: with an alpha map the opacity is handed on as it is, without one as 0..255.
  TestTexture mapped(8, 8, [](int, int) { return uint16_t{0x7000}; });
  mapped.setAlpha([](int, int) { return uint8_t{200}; });
  installSpies();
  qRndrDrawKeyedTexturedPolygonFaded(&mapped, v.data(), v.data(), kUnit, 4, 0.3f, -1);
  qRndrDrawKeyedTexturedPolygonFaded(&keyed, v.data(), v.data(), kUnit, 4, 0.3f, -1);
  qRndrDrawKeyedTexturedPolygon(&mapped, v.data(), v.data(), kUnit, 4, -1);
  ASSERT_FALSE(gCalls.empty());
  bool sawMapped = false, sawKeyed = false, sawFull = false;
  for (const Call& c : gCalls) {
    if (c.slot == 42) {
      sawMapped = true;
      EXPECT_EQ(c.fraction, 0.3f);
      EXPECT_EQ(c.alphaMap, mapped.alpha.data());
    }
    if (c.slot == 44) {
      sawKeyed = true;
      EXPECT_EQ(c.opacity, 76);  // 76.5 rounded to even
    }
    sawFull |= c.slot == 36;
  }
  EXPECT_TRUE(sawMapped);
  EXPECT_TRUE(sawKeyed);
  EXPECT_TRUE(sawFull);
  EXPECT_EQ(qRndrRasterTable.slot[QRNDR_SLOT_WORK].spanB, qRndrRasterTable.slot[36].spanB);
}

TEST_F(Texture, TranslucentPolygonsAreTestedNotInserted) {
  start(64, 16);
  TestTexture t(8, 8, [](int, int) { return uint16_t{0xFFFF}; });
  const std::vector<qRndrVertex> wall = texturedRect(0, 0, 32, 16, 0.5f);
  qRndrDrawFlatPolygon(wall.data(), wall.data(), 4, 0x0000);
  const std::vector<qRndrVertex> v = texturedRect(16, 0, 48, 16, 0.4f);  // behind the wall on its left
  qRndrDrawTranslucentTexturedPolygon(&t, v.data(), nullptr, v.data(), kUnit, 4, 128, -1);
  EXPECT_EQ(at(20, 5), 0x0000);
  EXPECT_NE(at(40, 5), 0x0000);
  EXPECT_NE(at(40, 5), 0xFFFF);
  EXPECT_EQ(qRndrSpanRow(5)->next, nullptr);  // only the wall is stored
}

TEST_F(Texture, BadInputDrawsNothing) {
  start();
  TestTexture t(8, 8, [](int, int) { return uint16_t{0xFFFF}; });
  const std::vector<qRndrVertex> v = texturedRect(0, 0, 16, 16, 1);
  TextureEntry empty{};
  qRndrDrawTexturedPolygon(nullptr, v.data(), nullptr, v.data(), kUnit, 4, -1);
  qRndrDrawTexturedPolygon(&empty, v.data(), nullptr, v.data(), kUnit, 4, -1);
  qRndrDrawTexturedPolygon(&t, v.data(), nullptr, v.data(), nullptr, 4, -1);
  TestTexture paletted(
      8, 8, [](int, int) { return uint16_t{1}; }, std::vector<uint16_t>(256, 0xFFFF));
  qRndrDrawTexturedPolygon(&paletted, v.data(), nullptr, v.data(), kUnit, 4, 5);  // no such palette
  qRndrDrawTexturedFoggedTriangle(&t, v.data(), nullptr, v.data(), kUnit, nullptr, 3, 0, -1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ASSERT_EQ(at(x, y), 0);
  // Huge coordinates and texture coordinates stay inside the target.
  const std::vector<qRndrVertex> huge = {{-1e9f, -1e9f, 1}, {-1e9f, 1e9f, 1}, {1e9f, 1e9f, 1e-9f}};
  const qVec2 uvHuge[3] = {{-1e12f, 3e9f}, {7e11f, -1e10f}, {1e30f, 0}};
  qRndrDrawTexturedPolygon(&t, huge.data(), nullptr, huge.data(), uvHuge, 3, -1);
  qRndrDrawTranslucentTexturedPolygon(&t, huge.data(), nullptr, huge.data(), uvHuge, 3, 100, -1);
  qRndrDrawKeyedTexturedPolygon(&t, huge.data(), huge.data(), uvHuge, 3, -1);
  EXPECT_EQ(guardsTouched(), 0);
}

}  // namespace
