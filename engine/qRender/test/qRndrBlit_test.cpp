// The image blitter: straight, keyed and alpha blits of 16-bit and indexed images, clipping,
// size limits, the two pixel formats, the video layer's blit for surface images, and 8-bit
// blits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/plCore.h"
#include "qError.h"
#include "qImage.h"
#include "qRender.h"
#include "qVideo.h"
#include "testSupport.h"
#include "video/plVideo.h"

namespace {

// A 16-bit target of w x h pixels with a padded pitch, filled with a pattern.
struct Target {
  int w, h, pitch;
  std::vector<uint16_t> px;
  Target(int width, int height, int padding = 8) : w(width), h(height), pitch((width + padding) * 2) {
    px.assign(static_cast<size_t>(pitch / 2) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = static_cast<uint16_t>(((x * 3) << 11) ^ ((y * 2) << 5) ^ 0x0841);
    qRndrRect r{0, 0, w, h};
    qRndrSetTarget(px.data(), &r, 16, pitch);
  }
  uint16_t& at(int x, int y) { return px[static_cast<size_t>(y) * (pitch / 2) + x]; }
  std::string compare(const char* reference, int greenBits) {
    return korv3test::comparePicture16(korv3test::testDir() + "/" + reference, px.data(), w, h, pitch, greenBits);
  }
};

// Images owning their buffers, freed with the test.
struct Images {
  std::vector<Image*> all;
  ~Images() {
    for (Image* i : all) qImgFree(i);
  }
  Image* make16(int w, int h, uint16_t (*pixel)(int, int), uint8_t (*alpha)(int, int) = nullptr) {
    Image* i = qImgCreate();
    qImgSetSize(i, w, h);
    auto* px = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(w) * h * 2));
    uint8_t* a = alpha ? static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w) * h)) : nullptr;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        px[y * w + x] = pixel(x, y);
        if (a) a[y * w + x] = alpha(x, y);
      }
    qImgSetFlags(i, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS | (a ? QIMG_OWNS_ALPHA : 0));
    qImgSetPixels(i, px, a);
    all.push_back(i);
    return i;
  }
  Image* make8(int w, int h, uint8_t (*index)(int, int), uint8_t (*alpha)(int, int) = nullptr) {
    Image* i = make16(
        w, h, [](int, int) -> uint16_t { return 0; }, alpha);
    auto* bytes = reinterpret_cast<uint8_t*>(i->pixels);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) bytes[y * w + x] = index(x, y);
    i->paletteSize = 256;
    i->palette = static_cast<uint16_t*>(std::malloc(512));
    for (int k = 0; k < 256; ++k) i->palette[k] = static_cast<uint16_t>((k << 8) | (255 - k));
    i->flags |= QIMG_OWNS_PALETTE;
    return i;
  }
};

class Blit : public ::testing::Test {
 protected:
  void SetUp() override {
    qRndrInit();
    use565();
  }
  void TearDown() override { qVidSetPixelFormat(0, 0, 0, 0, 0, 0); }
  static void use565() { qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F); }
  static void use555() { qVidSetPixelFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F); }

  // One picture of every kind of blit, some of them clipped by the target's edges.
  static void drawScene(Images& im) {
    Image* opaque =
        im.make16(20, 14, [](int x, int y) -> uint16_t { return static_cast<uint16_t>(x * 0x0C63 + y * 0x1000); });
    Image* keyed = im.make16(
        20, 14, [](int x, int y) -> uint16_t { return ((x - 10) * (x - 10) + (y - 7) * (y - 7) < 40) ? 0xFFE0 : 0; });
    keyed->flags |= QIMG_HAS_ALPHA;
    Image* indexed =
        im.make8(20, 14, [](int x, int y) -> uint8_t { return static_cast<uint8_t>((x + y) % 5 == 0 ? 0 : x * 12); });
    indexed->flags |= QIMG_HAS_ALPHA;
    Image* ramp = im.make16(
        32, 12, [](int x, int) -> uint16_t { return x < 16 ? 0xF800 : 0x07FF; },
        [](int x, int y) -> uint8_t { return static_cast<uint8_t>(y < 6 ? x * 8 : 255 - x * 8); });
    Image* rampIndexed = im.make8(
        32, 12, [](int x, int y) -> uint8_t { return static_cast<uint8_t>(x * 8 + y); },
        [](int x, int) -> uint8_t { return static_cast<uint8_t>(x * 8 + 4); });
    qRndrBlitImage(opaque, 2, 2, 0, nullptr);
    qRndrBlitImage(keyed, 26, 2, 0, nullptr);
    qRndrBlitImage(indexed, 50, 2, 0, nullptr);
    qRndrBlitImage(ramp, 2, 20, 0, nullptr);
    qRndrBlitImage(rampIndexed, 40, 20, 0, nullptr);
    qRndrBlitImage(opaque, -10, 54, 0, nullptr);  // off the left and bottom edges
    qRndrBlitImage(ramp, 80, -5, 0, nullptr);     // off the right and top edges
    const qRndrRect part{4, 3, 14, 9};            // a source rectangle
    qRndrBlitImage(keyed, 74, 40, 0, &part);
    qRndrBlitImage(indexed, 30, 40, 0, &part);
  }
};

TEST_F(Blit, KeyedAlphaAndClippedBlitsMatchTheReference565) {
  Target t(96, 64);
  Images im;
  drawScene(im);
  EXPECT_EQ(t.compare("blit_565.ppm", 6), "");
}

TEST_F(Blit, KeyedAlphaAndClippedBlitsMatchTheReference555) {
  use555();
  Target t(96, 64);
  Images im;
  drawScene(im);
  EXPECT_EQ(t.compare("blit_555.ppm", 5), "");
}

TEST_F(Blit, AlphaFollowsTheFillSpanBlend) {
  struct Case {
    int green;
    uint16_t target, colour;
    uint8_t alpha;
    uint16_t result;
  };
  const Case cases[] = {
      {6, 0x0000, 0xFFFF, 128, 0x7BCF},  // green moves by whole steps only: 0x3E0 loses bit 0x20
      {6, 0xFFFF, 0x0000, 128, 0x7C0F},  // negative green gets bit 0x20 set
      {6, 0xFFFF, 0x0000, 3, 0xFFFF},    // 5-6-5: alpha 3 leaves the pixel
      {6, 0xFFFF, 0x0000, 4, 0xF7DE},    // 4 blends
      {6, 0x1234, 0xF81F, 200, 0xC09C}, {6, 0x1234, 0xABCD, 252, 0xABCD},  // from 252 on: written
      {5, 0x7FFF, 0x0000, 7, 0x7FFF},                                      // 5-5-5: alpha 7 leaves the pixel
      {5, 0x7FFF, 0x0000, 8, 0x7BDE},                                      // 8 blends
      {5, 0x0000, 0x7FFF, 128, 0x3DEF}, {5, 0x7FFF, 0x0000, 251, 0x0000},
  };
  Images im;
  for (const Case& c : cases) {
    if (c.green == 6)
      use565();
    else
      use555();
    Target t(1, 1, 0);
    t.at(0, 0) = c.target;
    static uint16_t colour;
    static uint8_t alpha;
    colour = c.colour;
    alpha = c.alpha;
    Image* i = im.make16(
        1, 1, [](int, int) { return colour; }, [](int, int) { return alpha; });
    qRndrBlitImage(i, 0, 0, 0, nullptr);
    EXPECT_EQ(t.at(0, 0), c.result) << std::hex << c.target << " " << c.colour << " a=" << std::dec << int(c.alpha);
  }
}

// The fill span's blend as written for one pixel, to check the blitter's rows against.
uint16_t referenceBlend(int p, int c, int a, bool f565) {
  if (a <= (f565 ? 3 : 7)) return static_cast<uint16_t>(p);
  if (a >= 252) return static_cast<uint16_t>(c);
  p = static_cast<int16_t>(p);
  int dR, dG, dB = ((c & 0x1F) - (p & 0x1F)) * a >> 8;
  if (f565) {
    dR = (((c & 0xF800) - (p & 0xF800)) * a >> 8) & ~0x7FF;
    dG = (((c & 0x7E0) - (p & 0x7E0)) * a >> 8) & ~0x1F;
    dG = dG < 0 ? (dG | 0x20) : (dG & ~0x20);
  } else {
    dR = (((c & 0x7C00) - (p & 0x7C00)) * a >> 8) & ~0x3FF;
    dG = (((c & 0x3E0) - (p & 0x3E0)) * a >> 8) & ~0x1F;
  }
  return static_cast<uint16_t>(p + dR + dG + dB);
}

TEST_F(Blit, EveryAlphaOfRandomPixelsBlendsAsTheFillSpan) {
  for (bool f565 : {true, false}) {
    if (f565)
      use565();
    else
      use555();
    Target t(259, 16);  // rows of 8 pixels and a tail
    uint32_t seed = 12345;
    auto next = [&seed] {
      seed = seed * 214013u + 2531011u;
      return static_cast<uint16_t>(seed >> 8);
    };
    for (uint16_t& v : t.px) v = next();
    const std::vector<uint16_t> before = t.px;
    Images im;
    static uint32_t* sharedSeed;
    sharedSeed = &seed;
    Image* i = im.make16(
        259, 16,
        [](int, int) {
          *sharedSeed = *sharedSeed * 214013u + 2531011u;
          return static_cast<uint16_t>(*sharedSeed >> 8);
        },
        [](int x, int y) { return static_cast<uint8_t>(x + y * 7); });
    qRndrBlitImage(i, 0, 0, 0, nullptr);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 259; ++x) {
        const size_t at = static_cast<size_t>(y) * (t.pitch / 2) + x;
        ASSERT_EQ(t.px[at], referenceBlend(before[at], i->pixels[y * 259 + x], i->alpha[y * 259 + x], f565))
            << (f565 ? "565 " : "555 ") << x << "," << y;
      }
  }
}

TEST_F(Blit, SizesPositionsAndKeys) {
  Images im;
  Image* wide = im.make16(2049, 1, [](int x, int) { return static_cast<uint16_t>(x + 1); });
  Image* max = im.make16(2048, 1, [](int x, int) { return static_cast<uint16_t>(x + 1); });
  {
    Target t(64, 4);
    const uint16_t before = t.at(0, 0);
    qRndrBlitImage(wide, 0, 0, 0, nullptr);
    EXPECT_EQ(t.at(0, 0), before);
    qRndrBlitImage(max, 0, 0, 0, nullptr);
    EXPECT_EQ(t.at(0, 0), 1);
    EXPECT_EQ(t.at(63, 0), 64);
    qRndrBlitImage(max, -10, 1, 0, nullptr);  // shows from the eleventh column
    EXPECT_EQ(t.at(0, 1), 11);
    const qRndrRect tooTall{0, 0, 1, 2049};
    qRndrBlitImage(max, 0, 2, 0, &tooTall);
    EXPECT_EQ(t.at(0, 2), static_cast<uint16_t>(((0 * 3) << 11) ^ ((2 * 2) << 5) ^ 0x0841));
  }
  {
    Target t(8, 2);
    // A keyed indexed image with key 300 is copied whole; with key 0 its zeros are skipped.
    Image* idx = im.make8(8, 1, [](int x, int) { return static_cast<uint8_t>(x % 2 ? 0 : 5); });
    idx->flags |= QIMG_HAS_ALPHA;
    qRndrBlitImage(idx, 0, 0, 300, nullptr);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.at(x, 0), idx->palette[x % 2 ? 0 : 5]) << x;
    const uint16_t kept = t.at(1, 1);
    qRndrBlitImage(idx, 0, 1, 0, nullptr);
    EXPECT_EQ(t.at(1, 1), kept);
    EXPECT_EQ(t.at(0, 1), idx->palette[5]);
    // A 16-bit key skips exactly its value.
    Image* k = im.make16(2, 1, [](int x, int) { return static_cast<uint16_t>(x ? 0x1111 : 0x2222); });
    k->flags |= QIMG_HAS_ALPHA;
    qRndrBlitImage(k, 4, 0, 0x1111, nullptr);
    EXPECT_EQ(t.at(4, 0), 0x2222);
    EXPECT_EQ(t.at(5, 0), idx->palette[0]);
  }
  {
    // Wholly off the target, null images, rectangles beyond the image, one-byte images without
    // a palette: nothing is drawn and nothing is read outside the buffers.
    Target t(8, 8);
    const std::vector<uint16_t> before = t.px;
    Image* small = im.make16(4, 4, [](int, int) -> uint16_t { return 0xFFFF; });
    for (auto [x, y] : {std::pair{8, 0}, {-4, 0}, {0, 8}, {0, -4}}) qRndrBlitImage(small, x, y, 0, nullptr);
    qRndrBlitImage(nullptr, 0, 0, 0, nullptr);
    qRndrDrawImage(nullptr, 0, 0, 0, nullptr);
    const qRndrRect beyond{4, 4, 40, 40};
    qRndrBlitImage(small, 0, 0, 0, &beyond);
    const qRndrRect negative{3, 3, 1, 1};
    qRndrBlitImage(small, 0, 0, 0, &negative);
    Image* bytes = im.make16(4, 4, [](int, int) -> uint16_t { return 0xFFFF; });
    bytes->flags &= static_cast<uint8_t>(~QIMG_TWO_BYTES);
    qRndrBlitImage(bytes, 0, 0, 0, nullptr);
    EXPECT_EQ(t.px, before);
    const qRndrRect overlap{-2, -2, 2, 2};  // the part inside the image lands where it lies
    qRndrBlitImage(small, 0, 0, 0, &overlap);
    EXPECT_EQ(t.at(2, 2), 0xFFFF);
    EXPECT_EQ(t.at(1, 1), before[static_cast<size_t>(1) * (t.pitch / 2) + 1]);
  }
}

TEST_F(Blit, FullRowsAreOneBlock) {
  Target t(16, 4, 0);  // pitch = 16 pixels = the image's stride
  Images im;
  Image* i = im.make16(16, 3, [](int x, int y) { return static_cast<uint16_t>(y * 16 + x); });
  qRndrBlitImage(i, 0, 1, 0, nullptr);
  for (int y = 1; y < 4; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(t.at(x, y), (y - 1) * 16 + x);
  Target padded(16, 4, 4);  // rows of the target are further apart: row by row
  qRndrBlitImage(i, 0, 0, 0, nullptr);
  EXPECT_EQ(padded.at(0, 2), 32);
  EXPECT_EQ(padded.at(15, 2), 47);
}

TEST_F(Blit, EightBitBlits) {
  std::vector<uint8_t> target(10 * 4, 9);
  qRndrRect r{0, 0, 10, 4};
  qRndrSetTarget(target.data(), &r, 8, 10);
  Images im;
  Image* i = im.make16(4, 2, [](int, int) -> uint16_t { return 0; });
  auto* b = reinterpret_cast<uint8_t*>(i->pixels);
  for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(k % 3 ? k : 0);
  qRndrBlitImage8(i, 8, 3, 0);  // clamped to the last column and row
  EXPECT_EQ(target[3 * 10 + 8], 0);
  EXPECT_EQ(target[3 * 10 + 9], 1);
  qRndrBlitImage8(i, 0, 0, 1);  // zeros skipped
  EXPECT_EQ(target[0], 9);
  EXPECT_EQ(target[1], 1);
  EXPECT_EQ(target[10 + 1], 5);
  EXPECT_EQ(target[10 + 2], 9);
  const std::vector<uint8_t> before = target;
  qRndrBlitImage8(i, -1, 0, 0);
  qRndrBlitImage8(i, 0, 4, 0);
  qRndrBlitImage8(i, 10, 0, 0);
  EXPECT_EQ(target, before);
  qRndrBlitImage(i, 0, 0, 0, nullptr);  // a 16-bit blit into an 8-bit target draws nothing
  EXPECT_EQ(target, before);
}

TEST(BlitDisplay, SurfaceImagesOnTheDisplayGoThroughTheVideoLayer) {
  ASSERT_TRUE(plCoreInit());
  plTimeSetManual(true);
  plVidResetDeviceList();
  plVidClearFaults();
  plWindow window = plWindowCreate(
      "Blit", "blit", plRect{0, 0, 640, 480}, [](void*, const plMsg&) -> intptr_t { return 0; }, nullptr);
  testing::internal::CaptureStdout();
  qVidInit();
  testing::internal::GetCapturedStdout();
  qRndrInit();
  qErrSetEcho(0);
  ASSERT_EQ(qVidOpen(window, 0, 1, 3), 0);  // 320 x 240 shown doubled: drawn on the display
  ASSERT_EQ(qVidLockDisplaySurface(), 0);
  // The game shell gives the target its size and depth.
  const qRndrRect whole{0, 0, qVidDisplaySurface.width, qVidDisplaySurface.height};
  qRndrSetTarget(qVidDisplaySurface.pixels, &whole, 16, qVidDisplaySurface.pitch);
  ASSERT_EQ(qRndrGetTarget(nullptr, nullptr, nullptr, nullptr), qVidGetDisplayPixels());
  Images im;
  Image* i = im.make16(4, 4, [](int, int) -> uint16_t { return 0x1234; });
  ASSERT_NE(qVidDDCreateImageSurface(i, 0), nullptr);
  auto pixel = [](int x, int y) {
    return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(qVidDisplaySurface.pixels) +
                                       y * qVidDisplaySurface.pitch)[x];
  };
  // A failing video blit shows that the software blitter was not used.
  qErrClearRecords();
  plVidInjectFault(PLV_OP_BLT, PLVERR_GENERIC);
  qRndrDrawImage(i, 10, 10, 0, nullptr);
  EXPECT_EQ(qErrCount("DirectDraw Error"), 1);
  EXPECT_NE(pixel(10, 10), 0x1234);
  qRndrDrawImage(i, 10, 10, 0, nullptr);
  EXPECT_EQ(pixel(10, 10), 0x1234);
  // Without a surface, or on another target, the software blitter draws.
  qVidDDFreeImageSurface(i);
  plVidInjectFault(PLV_OP_BLT, PLVERR_GENERIC);
  qRndrDrawImage(i, 20, 20, 0, nullptr);
  EXPECT_EQ(pixel(20, 20), 0x1234);
  EXPECT_EQ(qErrCount("DirectDraw Error"), 1);
  plVidClearFaults();
  for (Image* img : im.all) qImgFree(img);
  im.all.clear();
  qVidClose();
  plWindowDestroy(window);
  plCoreShutdown();
}

}  // namespace
