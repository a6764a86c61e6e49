// Module state: start values, the target, perspective settings, flags and the raster table.
#include "qSettings.h"
#include "rndrFixture.h"

namespace {

using State = RndrTest;

TEST_F(State, StartValues) {
  qRndrInit();
  EXPECT_EQ(qRndrDepthScale, 1.0f);
  EXPECT_EQ(qRndrDepthOffset, 0.0f);
  EXPECT_EQ(qRndrWinding, 1);
  const qRndrPerspectiveState* p = qRndrGetPerspective();
  EXPECT_EQ(p->requestedLength, 32);
  EXPECT_EQ(p->spanLength, 32);
  EXPECT_EQ(p->spanLog2, 5);
  EXPECT_EQ(p->spanBytes, 32);  // bytes per pixel 1 until a target says otherwise
  // Stored as a reciprocal, so 0.00333 corresponds to a far z of about 300, just as a far z of 100
  // is kept as 0.01.
  EXPECT_FLOAT_EQ(p->inverseFarZ, 0.00333f);
  EXPECT_EQ(p->adaptiveMin, 0);
  EXPECT_FLOAT_EQ(qRndrSpanTolerance.up, 1.0001f);
  EXPECT_EQ(qRndrRasterTable.slot[2].value, 1);
  EXPECT_EQ(qRndrRasterTable.slot[QRNDR_SLOT_MIPMAP].value, 1);
  EXPECT_EQ(qRndrGetGfxFlags(), -1);  // no flags setting: every bit
  int bpp = 0;
  // Null out-pointers are skipped, so a caller may ask for the depth alone. Before a target is set
  // the pixel pointer is null, but the depth already reads 8 bits, which agrees with the 32-byte
  // span above.
  EXPECT_EQ(qRndrGetTarget(nullptr, nullptr, &bpp, nullptr), nullptr);
  EXPECT_EQ(bpp, 8);
  float range = 0;
  qRndrGetShadeRange(&range);
  EXPECT_EQ(range, 255.0f);
}

TEST_F(State, PerspectiveSettings) {
  qRndrInit();
  struct Case {
    // The length is the largest power of two not above n, with a floor of 8: 100 gives 64 with
    // log2 6, while 5 and -3 both end at 8. The requested n is kept unrounded for
    // qRndrGetPerspectiveDeltaX.
    int n, length, log2;
  } cases[] = {{5, 8, 3}, {8, 8, 3}, {100, 64, 6}, {128, 128, 7}, {-3, 8, 3}};
  for (const Case& c : cases) {
    SetPerspectiveTextureDeltaX(c.n);
    const qRndrPerspectiveState* p = qRndrGetPerspective();
    EXPECT_EQ(qRndrGetPerspectiveDeltaX(), c.n);
    EXPECT_EQ(p->spanLength, c.length) << c.n;
    EXPECT_EQ(p->spanLog2, c.log2) << c.n;
    EXPECT_EQ(p->spanLengthF, static_cast<float>(c.length));
  }
  SetPerspectiveTextureFarZ(100.0f);
  // Zero has no reciprocal, so the call is ignored and the 0.01 from the far z of 100 stays.
  SetPerspectiveTextureFarZ(0.0f);
  EXPECT_FLOAT_EQ(qRndrGetPerspective()->inverseFarZ, 0.01f);
  // The upper factor is one plus the tolerance, so -1 brings it to 0. The lower factor must be 0
  // too, which neither 1 minus the tolerance (2) nor a plain reciprocal of the upper one would
  // give.
  SetPerspectiveInverseZTolerance(-1.0f);
  EXPECT_EQ(qRndrSpanTolerance.up, 0.0f);
  EXPECT_EQ(qRndrSpanTolerance.down, 0.0f);
  SetPerspectiveInverseZTolerance(0.0f);
  EXPECT_EQ(qRndrSpanTolerance.up, 1.0f);
  EXPECT_EQ(qRndrSpanTolerance.down, 1.0f);
  SetPerspectiveAdaptiveCorrection(8, 128, 0.5f);
  EXPECT_EQ(qRndrGetPerspective()->adaptiveMin, 8);
  EXPECT_EQ(qRndrGetPerspective()->adaptiveMax, 128);
  EXPECT_EQ(qRndrGetPerspective()->adaptiveFactor, 0.5f);
}

TEST_F(State, TargetKeepsWhatIsNotGiven) {
  qRndrInit();
  uint16_t pixels[4];
  qRndrRect rect{10, 20, 50, 80};
  EXPECT_EQ(qRndrSetTarget(pixels, &rect, 16, 128), 64);  // 32 pixels of 2 bytes
  int w = 0, h = 0, bpp = 0, pitch = 0;
  // A null rectangle and a depth of 0 mean "keep": the size stays 50 - 10 by 80 - 20 and the depth
  // 16, while the pixel pointer and the pitch are replaced.
  qRndrSetTarget(pixels + 1, nullptr, 0, 256);
  EXPECT_EQ(qRndrGetTarget(&w, &h, &bpp, &pitch), pixels + 1);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 60);
  EXPECT_EQ(bpp, 16);
  EXPECT_EQ(pitch, 256);
  SetPerspectiveTextureDeltaX(16);
  // 16 pixels of 2 bytes: the span's byte count follows the target's depth when the length changes
  // later.
  EXPECT_EQ(qRndrGetPerspective()->spanBytes, 32);
  qRndrSetTargetRect(nullptr);
  qRndrRect small{0, 0, 8, 4};
  qRndrSetTargetRect(&small);
  qRndrGetTarget(&w, &h, nullptr, nullptr);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 4);
}

TEST_F(State, FlagsAndTheMmxBit) {
  start();
  qRndrSetGfxFlags(nullptr, 7);
  EXPECT_EQ(qRndrGetGfxFlags(), 7);
  qRndrSetGfxFlags("GfxFlags_SW", 0x1F);  // no settings store: the value is kept
  // This step clears the MMX bit in the stored flags, turning 0x1F into 0x1B, and picks the
  // adaptive range from the flags. It therefore runs again below once the flags are 0.
  qRndrSetPixelFormat();
  EXPECT_EQ(qRndrGetGfxFlags(), 0x1B);
  EXPECT_EQ(qRndrRasterTable.slot[QRNDR_SLOT_FLAGS_VALUE].flagsValue, 0x1B);
  EXPECT_EQ(qRndrGetPerspective()->adaptiveMin, 16);  // Perspective set
  EXPECT_EQ(qRndrGetPerspective()->adaptiveMax, 64);
  qRndrSetGfxFlags(nullptr, 0);
  qRndrSetPixelFormat();
  EXPECT_EQ(qRndrGetPerspective()->adaptiveMin, 64);
  EXPECT_EQ(qRndrGetPerspective()->adaptiveMax, 512);
  EXPECT_FLOAT_EQ(qRndrGetPerspective()->adaptiveFactor, 0.1f);
}

// With the setting registered, the table reads the setting's own value, so a change of the
// option reaches the rasteriser without a call.
TEST_F(State, FlagsFollowTheSetting) {
  // The setting has to exist before qRndrInit, which looks it up and binds it.
  qSetting* s = qSettingsAdd("GfxFlags_SW", Q_SETTING_INT, 4, Q_SCOPE_USER);
  s->value.i = 0x13;
  qRndrInit();  // the start-up binds the setting of the rendering mode
  EXPECT_EQ(qRndrGetGfxFlags(), 0x13);
  s->value.i = 0x5;
  EXPECT_EQ(qRndrGetGfxFlags(), 0x5);
  qRndrSetGfxFlags(nullptr, 0x1);  // no name: the table's own value
  EXPECT_EQ(qRndrGetGfxFlags(), 0x1);
  // The value passed here loses to the registered setting. Reading 5 also shows that the unnamed
  // call before it changed only the table's own value.
  qRndrSetGfxFlags("GfxFlags_SW", 0x1);  // a stored name: the setting again
  EXPECT_EQ(qRndrGetGfxFlags(), 0x5);
  // The table still reads the setting's value, so the rasteriser stops before the settings store
  // does.
  qRndrShutdown();
  qSettingsTerm();
}

TEST_F(State, TableByFormatAndTransparency) {
  struct Case {
    int green;
    int32_t flags;
    qRndrAlphaSpanFn alphaFill;
    qRndrFogSpanFn fog;
    qRndrSpanFnB alphaMap, opacityPal, keyedOpacity;
  } cases[] = {
      {6, -1, qRndrAlphaSpan565, qRndrSpanFog565, qRndrSpanAlphaMap565, qRndrSpanOpacityPal565,
       qRndrSpanKeyedOpacity565},
      {5, -1, qRndrAlphaSpan555, qRndrSpanFog555, qRndrSpanAlphaMap555, qRndrSpanOpacityPal555,
       qRndrSpanKeyedOpacity555},
      {6, ~QRNDR_GFX_TRANSPARENCY, qRndrAlphaSpan565, qRndrSpanFog565, qRndrSpanKeyed, qRndrSpanKeyedPal,
       qRndrSpanKeyed},
  };
  for (const Case& c : cases) {
    start(64, 48, c.green, c.flags);
    const RasterSlot* s = qRndrRasterTable.slot;
    EXPECT_EQ(s[QRNDR_SLOT_ALPHA_FILL].alphaFill, c.alphaFill);
    EXPECT_EQ(s[QRNDR_SLOT_FOG].fog, c.fog);
    // Without the transparency flag these three slots fall back to the keyed routines, whereas the
    // alpha fill and the fog span still follow the green bit count.
    EXPECT_EQ(s[36].spanB, c.alphaMap);
    EXPECT_EQ(s[41].spanB, c.opacityPal);
    EXPECT_EQ(s[44].spanB, c.keyedOpacity);
    EXPECT_EQ(s[37].spanB, qRndrSpanKeyed);
    EXPECT_EQ(s[39].spanB, qRndrSpanKeyedPal);
    EXPECT_EQ(s[QRNDR_SLOT_WORK].spanB, qRndrSpanKeyed);
    EXPECT_EQ(s[QRNDR_SLOT_FILL].fill, qRndrFillSpan);
    EXPECT_EQ(s[QRNDR_SLOT_SPAN_INSERT].spanOp, qRndrSpanInsert);
    EXPECT_EQ(s[QRNDR_SLOT_SPAN_TEST].spanOp, qRndrSpanClip);
    // Each group of eight is ordered by halving texture width, from 1024 texels at index 0 to 8 at
    // index 7; a width of 256 uses index 2.
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(s[10 + i].spanA, qRndrSpanAffine[i]);
      EXPECT_EQ(s[18 + i].spanA, qRndrSpanAffinePal[i]);
      EXPECT_EQ(s[26 + i].spanA, qRndrSpanAffineFogged[i]);
    }
    qRndrShutdown();
  }
}

TEST_F(State, TableKeptForOtherPixelSizes) {
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qRndrInit();
  uint8_t pixels[16];
  qRndrSetTarget(pixels, nullptr, 8, 16);
  qRndrSetPixelFormat();
  // An 8-bit target leaves the routine slots unfilled, yet the MMX bit is still cleared from the
  // flags.
  EXPECT_EQ(qRndrRasterTable.slot[QRNDR_SLOT_FILL].fill, nullptr);
  EXPECT_EQ(qRndrGetGfxFlags(), ~QRNDR_GFX_MMX);
}

TEST_F(State, TextureValues) {
  struct Case {
    int w, h;
    // Coordinates carry 20 fraction bits, so the shift is 20 minus log2 of the width. A masked v
    // shifted right by it is already row times width: for 256 texels, row 3 gives (3 << 20) >> 12
    // = 768.
    int shift, uMask, vMask;
  } cases[] = {{256, 64, 12, 255, 63 << 20}, {1024, 1, 10, 1023, 0}, {8, 8, 17, 7, 7 << 20}, {1, 1, 20, 0, 0}};
  for (const Case& c : cases) {
    Image img{};
    qImgSetSize(&img, c.w, c.h);
    EXPECT_EQ(qRndrSetupTexture(&img), &img);
    EXPECT_EQ(img.textureShift, c.shift) << c.w;
    EXPECT_EQ(img.uMask, c.uMask);
    EXPECT_EQ(img.vMask, c.vMask);
    EXPECT_EQ(img.levelScale, 1.0f);
  }
}

TEST_F(State, MipMappingSwitch) {
  qRndrInit();
  // The return value is the new state, and mip mapping starts switched on.
  EXPECT_EQ(qRndrToggleMipMapping(), 0);
  EXPECT_EQ(qRndrToggleMipMapping(), 1);
  qRndrSetMipMapping(0);
  EXPECT_EQ(qRndrRasterTable.slot[QRNDR_SLOT_MIPMAP].value, 0);
}

TEST_F(State, StartAndStopLeaveNoTrace) {
  // Repeated rounds show that a start works on whatever the previous shutdown left.
  for (int i = 0; i < 3; ++i) {
    start();
    qRndrOccluderAdd(nullptr, 0);
    EXPECT_GT(qRndrSpanFree(), 0);
    qRndrShutdown();
    // Both queries stay callable after shutdown and report an empty span buffer.
    EXPECT_EQ(qRndrSpanFree(), 0);
    EXPECT_EQ(qRndrSpanRow(0), nullptr);
  }
}

}  // namespace
