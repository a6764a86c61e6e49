// Colour records, the current colour, the fog pixel and the palette selectors.
#include <limits>

#include "rndrFixture.h"

namespace {

using Color = RndrTest;

// The setters write the clamped values back into the caller's array, so both the array and the
// stored record are checked against the range 0 to 1.
TEST_F(Color, SettersClampInPlace) {
  start();
  float c[3] = {1.5f, -0.2f, 0.5f};
  qRndrSetLightColor(c);
  EXPECT_EQ(c[0], 1.0f);
  EXPECT_EQ(c[1], 0.0f);
  EXPECT_EQ(c[2], 0.5f);
  const qRndrColorRecord* r = qRndrGetColor(QRNDR_COLOR_LIGHT);
  EXPECT_EQ(r->r, 1.0f);
  EXPECT_EQ(r->g, 0.0f);
  EXPECT_EQ(r->b, 0.5f);
  // Every ordered comparison with a NaN is false, so a NaN would slip through a careless clamp;
  // here it has to come out as 0.
  float n[3] = {std::numeric_limits<float>::quiet_NaN(), 2.0f, -1.0f};
  qRndrSetMixedLightColor(n);
  EXPECT_EQ(n[0], 0.0f);
  EXPECT_EQ(n[1], 1.0f);
  EXPECT_EQ(n[2], 0.0f);
}

TEST_F(Color, SmallChangesAreIgnored) {
  start();
  float base[3] = {0.5f, 0.5f, 0.5f};
  qRndrSetLightColor(base);
  const uint16_t pixel = qRndrGetColor(QRNDR_COLOR_LIGHT)->pixel;
  struct Case {
    // The limit is about 0.01 per channel: 0.509 and 0.491 are only 0.009 away from 0.5 and leave
    // the record alone, while 0.52 in a single channel rebuilds it.
    float rgb[3];
    bool rebuilt;
  } cases[] = {{{0.509f, 0.491f, 0.509f}, false}, {{0.52f, 0.5f, 0.5f}, true}};
  for (Case& c : cases) {
    qRndrSetLightColor(base);
    qRndrSetLightColor(c.rgb);
    const qRndrColorRecord* r = qRndrGetColor(QRNDR_COLOR_LIGHT);
    // 0.5 is exact in binary, so plain inequality tells whether the record was rebuilt.
    EXPECT_EQ(r->r != 0.5f, c.rebuilt) << c.rgb[0];
  }
  EXPECT_EQ(pixel, (16 << 11) | (32 << 5) | 16);
}

TEST_F(Color, RecordParts) {
  struct Case {
    int green;
    float rgb[3];
    uint16_t pixel;
  } cases[] = {{6, {1, 1, 1}, 0xFFFF},
               {5, {1, 1, 1}, 0x7FFF},
               {6, {1, 0, 0}, 0xF800},
               {5, {0, 1, 0}, 0x03E0},
               {6, {0.2f, 0.4f, 0.6f}, (6 << 11) | (25 << 5) | 19}};
  for (Case& c : cases) {
    start(64, 48, c.green);
    qRndrSetLightColor(c.rgb);
    const qRndrColorRecord* r = qRndrGetColor(QRNDR_COLOR_LIGHT);
    EXPECT_EQ(r->pixel, c.pixel) << c.green;
    // The multiplication puts the 16-bit pixel in both halves of a 32-bit word: 0xF800 becomes
    // 0xF800F800.
    EXPECT_EQ(r->doubledPixel, c.pixel * 0x10001u);
    // One ramp step joins the three parts in one word: red and blue move up by 11 bits, green
    // moves down by 5. The ramp descends, with 31 steps at index 0 and none at index 31.
    const uint32_t step = ((static_cast<uint32_t>(r->redPart) | static_cast<uint32_t>(r->bluePart)) << 11) |
                          (static_cast<uint32_t>(r->greenPart) >> 5);
    EXPECT_EQ(r->ramp[31], 0u);
    EXPECT_EQ(r->ramp[0], 31 * step);
    // Each case has its own green depth, so the renderer is closed before the next start.
    qRndrShutdown();
  }
}

TEST_F(Color, StartColoursBeforeTheFormatIsKnown) {
  qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  qRndrInit();
  const qRndrColorRecord* fog = qRndrGetColor(QRNDR_COLOR_WORLD_FOG);
  EXPECT_FLOAT_EQ(fog->r, 0.04f);
  EXPECT_EQ(fog->pixel, 0);  // parts stay 0 until the colour changes with a format
  EXPECT_EQ(fog->ramp[0], 0u);
  EXPECT_FLOAT_EQ(qRndrGetColor(QRNDR_COLOR_LIGHT)->g, 0.04f);
  EXPECT_FLOAT_EQ(qRndrGetColor(QRNDR_COLOR_CURRENT)->b, 0.04f);
  EXPECT_EQ(qRndrGetColor(QRNDR_COLOR_LOCAL_FOG)->r, 0.0f);
  EXPECT_EQ(qRndrGetPaletteChoice(), -1);
  EXPECT_EQ(qRndrGetFogBlock(), -1);
}

TEST_F(Color, CurrentColourIsCopiedOnlyWhenItMoved) {
  start();
  float a[3] = {0.3f, 0.3f, 0.3f}, b[3] = {0.305f, 0.3f, 0.3f}, far[3] = {0.9f, 0.1f, 0.1f};
  qRndrSetLightColor(a);
  qRndrUseLightColor();
  EXPECT_EQ(qRndrGetColor(QRNDR_COLOR_CURRENT)->r, 0.3f);
  // The mixed light record itself takes 0.305; it is the copy into the current colour that is
  // skipped, because 0.305 is only 0.005 away from 0.3.
  qRndrSetMixedLightColor(b);
  qRndrUseCombinedLightColor();
  EXPECT_EQ(qRndrGetColor(QRNDR_COLOR_CURRENT)->r, 0.3f);  // within 0.01: the older copy stays
  qRndrSetFogColor(far);
  qRndrUseFogColor();
  EXPECT_EQ(qRndrGetColor(QRNDR_COLOR_CURRENT)->pixel, qRndrGetColor(QRNDR_COLOR_WORLD_FOG)->pixel);
}

TEST_F(Color, FogPixel) {
  start();
  float white[3] = {1, 1, 1};
  qRndrSetFogColor(white);
  qRndrUseFogColor();
  // The factor runs from 0 (pixel kept) to 256 (fog colour alone). Halfway from 0x8410, the
  // channels 16, 32, 16 go to 23, 47, 23, since halves are cut off: 8 + 15 = 23 and 16 + 31 = 47.
  struct Case {
    uint32_t p;
    int factor;
    uint32_t want;
  } cases[] = {{0x0000, 0, 0x0000}, {0x0000, 128, 0x7BEF}, {0x0000, 256, 0xFFFF}, {0x8410, 128, 0xBDF7}};
  for (const Case& c : cases) {
    uint32_t p = c.p;
    qRndrFogPixel(&p, c.factor);
    EXPECT_EQ(p & 0xFFFF, c.want) << std::hex << c.p << " " << c.factor;
  }
}

TEST_F(Color, PaletteChoiceAndFogBlocks) {
  start();
  const ShadeRecord fogA{{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0, 1};
  const ShadeRecord fogB{{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, 0, 1};
  // The choice is block x 32 + level, and the level is fog / 8, cut to a whole number and held
  // within 0 to 31. Fog 100 gives 12, fog 300 would give 37 and is held at 31, and fog 8 with the
  // second key gives 32 + 1.
  struct Case {
    const ShadeRecord* key;
    float fog;
    int want;
  } cases[] = {{&fogA, 300, 31},   {&fogA, -5, 0},   {&fogA, 100, 12},
               {&fogB, 8, 32 + 1}, {&fogA, 7.9f, 0}, {nullptr, 100, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(qRndrSelectShadeLevel(c.key, c.fog), c.key ? c.want % 32 : -1) << c.fog;
    EXPECT_EQ(qRndrGetPaletteChoice(), c.want);
  }
  // Repeated keys reuse their entry and the null key adds none, so six selections leave two
  // shades.
  EXPECT_EQ(qImgShadeCount(), 2);
  qRndrSelectShadeRecord(&fogB);
  EXPECT_EQ(qRndrGetFogBlock(), 1);
  const float rgb[3] = {0.5f, 0.5f, 0.5f};
  qRndrSetFogBlockRGB(rgb);  // the key {c, c, 0, 1}
  EXPECT_EQ(qRndrGetFogBlock(), 0);
  qRndrSetFogBlockRGB(nullptr);
  EXPECT_EQ(qRndrGetFogBlock(), -1);
  EXPECT_EQ(qImgShadeCount(), 2);
}

// The index of the shade asked for last is kept while the shade table stays as it was: after the
// table is emptied and filled in another order, the same key gets its new index.
TEST_F(Color, FogBlocksFollowTheShadeTableWhenItChanges) {
  start();
  const ShadeRecord fogA{{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, 0, 1};
  const ShadeRecord fogB{{0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, 0, 1};
  // -0.0f and 0.0f compare equal but differ in their bits, so a bytewise key comparison would add
  // a fourth shade here.
  const ShadeRecord fogMinusZero{{-0.0f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, 0, 1};  // equal to fogC
  const ShadeRecord fogC{{0.0f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f}, 0, 1};
  struct Step {
    const char* what;
    void (*change)();
    const ShadeRecord* key;
    int want;
  } steps[] = {
      {"A added", nullptr, &fogA, 0},
      {"A again", nullptr, &fogA, 0},
      {"B added", nullptr, &fogB, 1},
      {"table emptied, B first", [] { qImgClearTextureDirectory(); }, &fogB, 0},
      {"A after it", nullptr, &fogA, 1},
      {"C", nullptr, &fogC, 2},
      {"C by -0", nullptr, &fogMinusZero, 2},
      {"A once more", nullptr, &fogA, 1},
      {"table emptied, A first", [] { qImgClearTextureDirectory(); }, &fogA, 0},
      {"A again", nullptr, &fogA, 0},
  };
  // The steps build on each other through the shared table, so their order matters. After the
  // first emptying, B must move from 1 to 0; an index kept from before would still say 1.
  for (const Step& s : steps) {
    if (s.change) s.change();
    qRndrSelectShadeRecord(s.key);
    EXPECT_EQ(qRndrGetFogBlock(), s.want) << s.what;
    // The table is asked directly too, so the renderer's kept index and the table's own answer
    // must agree.
    EXPECT_EQ(qImgFindShade(s.key), s.want) << s.what;
  }
}

}  // namespace
