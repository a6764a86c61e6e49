// Write-texture stamps and skin damage marks: placement and wrapping of the stamp position,
// blending through alpha in both pixel formats, device textures through the driver's lock and
// update slots, and the refusals; marks cut to the image and odd-sized holes.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../qModLocal.h"
#include "modFixture.h"
#include "qClass.h"
#include "qRender.h"

namespace {

// An image with its own buffers: every pixel `fill`, alpha `alpha` when given (else none).
struct Picture {
  std::vector<uint16_t> pixels;
  std::vector<uint8_t> alpha;
  Image image{};
  TextureEntry entry{};
  Picture(int w, int h, uint16_t fill, int alphaValue = -1) : pixels(static_cast<size_t>(w) * h, fill) {
    qImgSetSize(&image, w, h);
    image.flags = QIMG_TWO_BYTES;
    image.pixels = pixels.data();
    if (alphaValue >= 0) {
      alpha.assign(pixels.size(), static_cast<uint8_t>(alphaValue));
      image.alpha = alpha.data();
    }
    entry.image = &image;
    std::strcpy(entry.name, "skin");
  }
  uint16_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * image.width + x]; }
  // The columns (or rows) of row (column) k whose pixel is not `fill`: first and last, -1 for none.
  std::pair<int, int> changedColumns(int row, uint16_t fill) const {
    int first = -1, last = -1;
    for (int x = 0; x < image.width; ++x)
      if (at(x, row) != fill) {
        if (first < 0) first = x;
        last = x;
      }
    return {first, last};
  }
};

class WriteTextureTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    use565(true);
  }
  void TearDown() override {
    qRndrShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
    ModTest::TearDown();
  }
  static void use565(bool on) {
    if (on)
      qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    else
      qVidSetPixelFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
    qRndrInit();
    qRndrSetPixelFormat();
  }
  // The hit's material: textured and owning the target's texture.
  gw_di_hit hitOn(Picture& target, uint8_t extraFlags = QMATL_OWNS_TEXTURE) {
    material_ = Material{};
    material_.flags = QMATL_TEXTURED | extraFlags;
    material_.texture = &target.entry;
    gw_di_hit h{};
    h.material = &material_;
    return h;
  }
  static void stampWith(Picture& stamp) {
    WriteTextureSetType(1);
    WriteTextureSetMap(&stamp.entry);
  }
  Material material_{};
};

// ---- placement ----------------------------------------------------------------------------------------

struct PlaceCase {
  const char* what;
  int stampSize, targetSize;
  float u;
  int first, last;  // columns of the target changed
  float storedU;
};

TEST_F(WriteTextureTest, StampsArePlacedInsideTheTexture) {
  const PlaceCase cases[] = {
      {"at the right edge", 32, 64, 0.99f, 32, 63, 0.99f},      {"wrapped from 1.5", 16, 64, 1.5f, 24, 39, 0.5f},
      {"just above 1 is kept", 16, 64, 1.005f, 48, 63, 1.005f}, {"from below zero", 16, 64, -0.75f, 8, 23, 0.25f},
      {"wider than the texture", 128, 64, 0.3f, 0, 63, 0.3f},
  };
  for (const PlaceCase& k : cases) {
    SCOPED_TRACE(k.what);
    Picture target(k.targetSize, k.targetSize, 0x1111);
    Picture stamp(k.stampSize, k.stampSize, 0);
    for (int y = 0; y < k.stampSize; ++y)
      for (int x = 0; x < k.stampSize; ++x) stamp.pixels[static_cast<size_t>(y) * k.stampSize + x] = 1000 + x;
    stampWith(stamp);
    gModWriteTextureSetUV(k.u, 0.5f);
    const gw_di_hit h = hitOn(target);
    gModWriteTextureStamp(&h);
    const auto cols = target.changedColumns(k.targetSize / 2, 0x1111);
    EXPECT_EQ(cols.first, k.first);
    EXPECT_EQ(cols.second, k.last);
    float u, v;
    gModWriteTextureGetUV(&u, &v);
    EXPECT_FLOAT_EQ(u, k.storedU);
    if (k.stampSize > k.targetSize) {
      EXPECT_EQ(target.at(0, 0), 1000 + 32);  // source columns 32..95
      EXPECT_EQ(target.at(63, 63), 1000 + 95);
    }
  }
}

TEST_F(WriteTextureTest, AlphaBlendsPerChannelAndZeroIsTransparentWithout) {
  Picture target(8, 8, 0x0000);
  Picture stamp(8, 8, 0xFFFF, 200);
  stamp.alpha[1] = 2;    // left
  stamp.alpha[2] = 252;  // copied
  stampWith(stamp);
  gModWriteTextureSetUV(0.5f, 0.5f);
  gw_di_hit h = hitOn(target);
  gModWriteTextureStamp(&h);
  const int r = (31 * 200) >> 8, g = (63 * 200) >> 8, b = (31 * 200) >> 8;
  EXPECT_EQ(target.at(0, 0), (r << 11) | (g << 5) | b);
  EXPECT_EQ(target.at(1, 0), 0x0000);
  EXPECT_EQ(target.at(2, 0), 0xFFFF);

  Picture plain(8, 8, 0x1234);
  Picture keyed(8, 8, 0x0F0F);
  keyed.pixels[5] = 0;
  stampWith(keyed);
  h = hitOn(plain);
  gModWriteTextureStamp(&h);
  EXPECT_EQ(plain.at(4, 0), 0x0F0F);
  EXPECT_EQ(plain.at(5, 0), 0x1234);
}

TEST_F(WriteTextureTest, WhatIsNotStamped) {
  Picture stamp(8, 8, 0x0F0F);
  stampWith(stamp);
  gModWriteTextureSetUV(0.5f, 0.5f);
  Picture target(16, 16, 0x1234);
  // A texture shared with other models, a cycled one, an untextured material, no material.
  for (uint8_t flags : {uint8_t{0}, uint8_t{QMATL_OWNS_TEXTURE | QMATL_CYCLED}}) {
    const gw_di_hit h = hitOn(target, flags);
    gModWriteTextureStamp(&h);
  }
  gw_di_hit h = hitOn(target);
  material_.flags &= ~QMATL_TEXTURED;
  gModWriteTextureStamp(&h);
  h.material = nullptr;
  gModWriteTextureStamp(&h);
  // Palette images on either side.
  h = hitOn(target);
  target.image.paletteSize = 16;
  gModWriteTextureStamp(&h);
  target.image.paletteSize = 0;
  stamp.image.paletteSize = 16;
  gModWriteTextureStamp(&h);
  stamp.image.paletteSize = 0;
  // Writing switched off.
  gModWriteTextureSetEnabled(0);
  gModWriteTextureStamp(&h);
  for (uint16_t p : target.pixels) ASSERT_EQ(p, 0x1234);
  gModWriteTextureSetEnabled(1);
  gModWriteTextureStamp(&h);
  EXPECT_NE(target.at(8, 8), 0x1234);
}

TEST_F(WriteTextureTest, SlotsAndTheirType) {
  Picture a(4, 4, 1), b(4, 4, 2);
  EXPECT_EQ(gModWriteTextureEnabled(), 0);
  EXPECT_EQ(WriteTextureSetType(2), 0);
  EXPECT_EQ(WriteTextureSetMap(&a.entry), 2);
  EXPECT_EQ(gModWriteTextureEnabled(), 1);
  EXPECT_EQ(gModIsWriteTexture(&a.entry), 1);
  EXPECT_EQ(gModIsWriteTexture(&b.entry), 0);
  EXPECT_EQ(WriteTextureSetType(3), 1);
  EXPECT_EQ(WriteTextureSetType(-1), 1);
  EXPECT_EQ(qErrCount("no write-texture slot"), 2);
  EXPECT_EQ(WriteTextureSetMap(&b.entry), 2);  // the type stayed
}

// ---- device textures ------------------------------------------------------------------------------

struct Recording {
  std::vector<std::string> calls;
  std::vector<uint16_t> staging;
  int pitch = 0;
  int lockResult = 1;  // the lock's success value
};
Recording* gWriteRec = nullptr;

int recLock(VidTexture*, uint16_t** pixels, int* pitch) {
  gWriteRec->calls.push_back("lock");
  *pixels = gWriteRec->lockResult == 1 ? gWriteRec->staging.data() : nullptr;
  *pitch = gWriteRec->pitch;
  return gWriteRec->lockResult;
}
int recUnlock(VidTexture*) {
  gWriteRec->calls.push_back("unlock");
  return 1;
}
void recUpdate(VidTexture*, Image* image) { gWriteRec->calls.push_back(image ? "update image" : "update staging"); }

TEST_F(WriteTextureTest, DeviceTexturesGoThroughTheDriversSlots) {
  const VidDriverTable saved = qVidDriver;
  Recording rec;
  gWriteRec = &rec;
  qVidDriver.LockTexture = recLock;
  qVidDriver.UnlockTexture = recUnlock;
  qVidDriver.UpdateTexture = recUpdate;
  // Rows of 20 pixels for a 16-wide texture.
  rec.pitch = 40;
  rec.staging.assign(20 * 16, 0x2222);
  Picture target(16, 16, 0x1234);
  VidTexture device{};
  device.alphaKind = 1;
  target.entry.texture = &device;
  Picture stamp(4, 4, 0x0F0F);
  stampWith(stamp);
  gModWriteTextureSetUV(0.5f, 0.5f);
  gw_di_hit h = hitOn(target);
  gModWriteTextureStamp(&h);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"lock", "unlock", "update staging"}));
  EXPECT_EQ(rec.staging[6 * 20 + 6], 0x0F0F);
  EXPECT_EQ(rec.staging[6 * 20 + 16], 0x2222);  // past the row's texture width
  for (uint16_t p : target.pixels) ASSERT_EQ(p, 0x1234);

  // A failed lock (0) ends the stamp; a pitch narrower than the texture is refused.
  rec.calls.clear();
  rec.lockResult = 0;
  gModWriteTextureStamp(&h);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"lock"}));
  rec.calls.clear();
  rec.lockResult = 1;
  rec.pitch = 16;
  gModWriteTextureStamp(&h);
  EXPECT_EQ(rec.calls, (std::vector<std::string>{"lock", "unlock"}));
  qVidDriver = saved;
  gWriteRec = nullptr;
}

// The hardware renderer's own texture slots: an opaque texture takes the stamp in its texels
// (the lock answers 1), a texture with alpha through its image and a refill of its texels.
TEST_F(WriteTextureTest, StampsReachTheHardwareRenderersTextures) {
  const VidDriverTable saved = qVidDriver;
  qVidD3DInstallSlots(&qVidDriver);
  struct Case {
    const char* what;
    int alphaMode;
    int alphaKind;
    bool imageChanged;
  } cases[] = {{"opaque", 0, 1, false}, {"one-bit alpha", 1, 5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Picture target(16, 16, 0x1234);
    VidTexture* device = qVidDriver.CreateTexture("skin", &target.image, c.alphaMode, 0, 0);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->alphaKind, c.alphaKind);
    target.entry.texture = device;
    Picture stamp(4, 4, 0x0F0F);
    stampWith(stamp);
    gModWriteTextureSetUV(0.5f, 0.5f);
    gw_di_hit h = hitOn(target);
    gModWriteTextureStamp(&h);
    uint16_t* texels = nullptr;
    int pitch = 0;
    ASSERT_EQ(qVidDriver.LockTexture(device, &texels, &pitch), 1);
    const int row = pitch / 2;
    if (c.alphaKind == 1) {
      EXPECT_EQ(texels[6 * row + 6], 0x0F0F) << "the stamp in the texels";
      EXPECT_EQ(texels[0], 0x1234);
    } else {
      // 1-5-5-5: the top five bits of each channel, opaque.
      EXPECT_NE(texels[6 * row + 6], texels[0]) << "the stamp in the texels";
      EXPECT_EQ(texels[6 * row + 6] & 0x8000, 0x8000);
    }
    qVidDriver.UnlockTexture(device);
    EXPECT_EQ(target.at(6, 6) == 0x0F0F, c.imageChanged);
    qVidDriver.FreeTexture(device);
  }
  qVidD3DResetState();
  qVidDriver = saved;
}

// ---- skin damage ------------------------------------------------------------------------------------

TEST_F(WriteTextureTest, CookieWrapsTheStampPosition) {
  struct Case {
    float u, stored;
  } cases[] = {{2.3f, 0.3f}, {1.005f, 1.005f}, {-0.5f, 0.5f}, {1e30f, 0.0f}};
  for (const Case& k : cases) {
    Picture skin(64, 64, 0), under(64, 64, 0), hole(8, 8, 0, 255);
    gModWriteTextureSetUV(k.u, 0.5f);
    ASSERT_TRUE(gModCookie(&skin.entry, &under.image, &hole.image, nullptr));
    float u, v;
    gModWriteTextureGetUV(&u, &v);
    EXPECT_NEAR(u, k.stored, 1e-6f) << k.u;
  }
}

TEST_F(WriteTextureTest, CookieCutsTheMarkAtTheHit) {
  Picture skin(256, 256, 0x0000), under(256, 256, 0xFFFF), hole(16, 16, 0, 255);
  gModWriteTextureSetUV(0, 0);
  ASSERT_TRUE(gModCookie(&skin.entry, &under.image, &hole.image, nullptr));
  EXPECT_EQ(skin.changedColumns(0, 0), std::make_pair(0, 15));
  EXPECT_EQ(skin.changedColumns(15, 0), std::make_pair(0, 15));
  EXPECT_EQ(skin.changedColumns(16, 0), std::make_pair(-1, -1));
  // u = 1: clamped inside.
  gModWriteTextureSetUV(1, 0.5f);
  ASSERT_TRUE(gModCookie(&skin.entry, &under.image, &hole.image, nullptr));
  EXPECT_EQ(skin.changedColumns(128, 0), std::make_pair(240, 255));
}

TEST_F(WriteTextureTest, CookieBlendsInBothFormats) {
  struct Case {
    bool is565;
    int alpha;
    uint16_t skin, under, expected;
  } cases[] = {
      {true, 252, 0x1234, 0xFEDC, 0xFEDC},
      {true, 3, 0x1234, 0xFEDC, 0x1234},
      {false, 7, 0x1234, 0x7EDC, 0x1234},
      {false, 128, (10 << 10) | (20 << 5) | 5, (21 << 10) | (3 << 5) | 30, (15 << 10) | (11 << 5) | 17},
      // 5-6-5 green: on the way up its lowest bit is cleared, on the way down set.
      {true, 128, (0 << 5), (10 << 5), (4 << 5)},
      {true, 128, (10 << 5), (0 << 5), (5 << 5)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.alpha);
    use565(k.is565);
    Picture skin(4, 4, k.skin), under(4, 4, k.under), hole(2, 2, 0, k.alpha);
    gModWriteTextureSetUV(0.5f, 0.5f);
    ASSERT_TRUE(gModCookie(&skin.entry, &under.image, &hole.image, nullptr));
    EXPECT_EQ(skin.at(1, 1), k.expected);
    EXPECT_EQ(skin.at(0, 0), k.skin);
  }
}

TEST_F(WriteTextureTest, CookieRefusesAndCuts) {
  Picture skin(256, 256, 0x1111), small(128, 128, 0), hole(16, 16, 0, 255), bare(16, 16, 0);
  EXPECT_FALSE(gModCookie(&skin.entry, &small.image, &hole.image, nullptr));
  EXPECT_EQ(qErrCount("cookie: texture=(skin,256 x 256), underskin=(128 x 128), hole=(16 x 16)"), 1);
  EXPECT_FALSE(gModCookie(&skin.entry, &skin.image, &bare.image, nullptr));  // no alpha
  EXPECT_FALSE(gModCookie(nullptr, &skin.image, &hole.image, nullptr));
  EXPECT_EQ(qErrCount("cookie: texture=(0x"), 2);
  Picture paletted(256, 256, 0);
  paletted.image.paletteSize = 8;
  EXPECT_FALSE(gModCookie(&skin.entry, &paletted.image, &hole.image, nullptr));
  for (uint16_t p : skin.pixels) ASSERT_EQ(p, 0x1111);

  // A hole larger than the skin: the mark is cut to the image (the buffers are exact, so a
  // write outside them would be caught).
  Picture tiny(8, 8, 0), tinyUnder(8, 8, 0xFFFF), big(20, 12, 0, 255);
  gModWriteTextureSetUV(0.5f, 0.5f);
  ASSERT_TRUE(gModCookie(&tiny.entry, &tinyUnder.image, &big.image, nullptr));
  for (uint16_t p : tiny.pixels) EXPECT_EQ(p, 0xFFFF);

  // An odd-sized hole reads its rows with its own width: a 5 x 3 hole whose last column and
  // row are transparent covers 4 x 2 pixels with its first four alpha bytes of each row.
  Picture odd(5, 3, 0, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) odd.alpha[static_cast<size_t>(y) * 5 + x] = static_cast<uint8_t>(x == y ? 255 : 0);
  Picture s2(16, 16, 0), u2(16, 16, 0xFFFF);
  gModWriteTextureSetUV(0.5f, 0.5f);
  ASSERT_TRUE(gModCookie(&s2.entry, &u2.image, &odd.image, nullptr));
  EXPECT_EQ(s2.at(6, 7), 0xFFFF);  // mark origin (8 - 2, 8 - 1)
  EXPECT_EQ(s2.at(7, 8), 0xFFFF);
  EXPECT_EQ(s2.at(7, 7), 0);
  EXPECT_EQ(s2.at(6, 8), 0);
}

// Stamps and marks of every size pair stay inside the images (exact buffers: a write or read
// outside them is caught).
TEST_F(WriteTextureTest, AnySizesStayInsideTheImages) {
  const int sizes[] = {1, 2, 3, 7, 16, 33};
  const float coordinates[] = {-3.7f, 0, 0.49f, 1, 1.0099f, 250.5f};
  for (int sw : sizes)
    for (int th : sizes) {
      Picture target(th, sw, 0x1111), under(th, sw, 0xFFFF), stamp(sw, th, 0x0F0F, 200), hole(sw, th, 0, 255);
      stampWith(stamp);
      for (float u : coordinates) {
        gModWriteTextureSetUV(u, -u);
        const gw_di_hit h = hitOn(target);
        gModWriteTextureStamp(&h);
        gModWriteTextureSetUV(u, -u);
        EXPECT_TRUE(gModCookie(&target.entry, &under.image, &hole.image, nullptr));
      }
    }
}

}  // namespace
