// The image record, the built-in default image, resampling and the shared image library.
#include "imgFixture.h"
#include "qImgMark.h"

namespace {

class ImgLibrary : public ImgTest {
 public:
  void SetUp() override {
    ImgTest::SetUp();
    writeArchive("rimage.qbd", with({solid("logo", 2, 2)}));
    qImgAddImageArchive("image", 0, 1);
  }
};

TEST_F(ImgLibrary, ANameIsReadOnceAndFreedByItsLastRelease) {
  Image* a = qImgLibraryGet("logo");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(qImgLibraryGet("logo"), a);
  Image* other = qImgLibraryGet("Logo");  // another entry, read again (archives ignore case)
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, a);
  EXPECT_EQ(other->pixels[0], 0x1234);
  EXPECT_EQ(qImgLibraryRelease(a), nullptr);
  EXPECT_EQ(a->pixels[0], 0x1234);  // one reference left: still alive (ASan would tell)
  qImgLibraryRelease(a);            // freed: the next get reads the archive again
  Image* again = qImgLibraryGet("logo");
  ASSERT_NE(again, nullptr);
  qImgLibraryRelease(again);
  qImgLibraryRelease(other);
  EXPECT_EQ(qImgLibraryGet("missing"), nullptr);
  EXPECT_EQ(qImgLibraryGet(nullptr), nullptr);
  // qImgShutdown frees what is left.
}

TEST_F(ImgLibrary, FreeingSinceAMarkKeepsTheOlderEntries) {
  qImgLibraryFreeSince(qImgLibraryMark());  // no library yet: nothing happens
  Image* held = qImgLibraryGet("logo");
  ASSERT_NE(held, nullptr);
  const uint32_t mark = qImgLibraryMark();
  Image* later = qImgLibraryGet("Logo");  // a new entry after the mark
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(qImgLibraryGet("logo"), held);  // an older entry taken again
  qImgLibraryFreeSince(mark);
  EXPECT_EQ(held->pixels[0], 0x1234);  // still alive (ASan would tell), with both counts
  EXPECT_EQ(qImgLibraryGet("logo"), held);
  Image* again = qImgLibraryGet("Logo");  // freed: read from the archive again
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->pixels[0], 0x1234);
  qImgLibraryRelease(again);
  for (int i = 0; i < 3; ++i) qImgLibraryRelease(held);
}

TEST_F(ImgLibrary, ReleasingOtherImages) {
  EXPECT_EQ(qImgLibraryRelease(qImgGetDefaultImage()), nullptr);
  EXPECT_EQ(qErrCount("lazy programmer alert!"), 1);  // no library yet
  qImgLibraryRelease(qImgLibraryGet("logo"));
  Image* mine = qImgCreate();
  qImgSetSize(mine, 1, 1);
  qImgLibraryRelease(mine);  // not in the library: freed at once
  qImgLibraryRelease(qImgGetDefaultImage());
  Image* d = qImgGetDefaultImage();
  EXPECT_EQ(d->width, 8);
  EXPECT_EQ(d->pixels[0], 0xF800);
}

TEST_F(ImgLibrary, DefaultImageIsARedAndGreenChecker) {
  const Image* d = qImgGetDefaultImage();
  EXPECT_EQ(d->flags, 0x05);
  EXPECT_EQ(d->stride, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(d->pixels[y * 8 + x], (x / 2 + y) % 2 == 0 ? 0xF800 : 0x03E0);
  qImgFree(qImgGetDefaultImage());  // ignored
  EXPECT_EQ(qImgFreeUnlessDefault(qImgGetDefaultImage()), nullptr);
  EXPECT_EQ(qImgGetDefaultImage()->pixels[1], 0xF800);
}

TEST(ImgRecord, SizesAndFlags) {
  Image* image = qImgCreate();
  qImgSetSize(image, 10, 10);
  qImgSetFlags(image, QIMG_TWO_BYTES);
  image->paletteSize = 16;
  EXPECT_EQ(qImgDataSize(image), 100);  // indices are one byte whatever the flag
  image->paletteSize = 0;
  EXPECT_EQ(qImgDataSize(image), 200);
  EXPECT_EQ(qImgBytesPerPixel(image), 2);
  auto* alpha = static_cast<uint8_t*>(std::malloc(100));
  qImgSetPixels(image, std::malloc(200), alpha);
  EXPECT_TRUE(image->flags & QIMG_HAS_ALPHA);
  image->flags |= QIMG_OWNS_PIXELS | QIMG_OWNS_ALPHA;
  qImgFreeBuffers(image);
  EXPECT_EQ(image->pixels, nullptr);
  EXPECT_EQ(image->alpha, nullptr);
  EXPECT_EQ(image->flags, QIMG_TWO_BYTES | QIMG_HAS_ALPHA);
  qImgFree(image);
}

TEST(ImgRecord, ResamplingToASquareTakesTheNearestPixel) {
  Image* image = qImgCreate();
  qImgSetSize(image, 256, 64);
  image->flags = QIMG_TWO_BYTES | QIMG_OWNS_PIXELS | QIMG_OWNS_ALPHA;
  image->pixels = static_cast<uint16_t*>(std::malloc(256 * 64 * 2));
  image->alpha = static_cast<uint8_t*>(std::malloc(256 * 64));
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 256; ++x) {
      image->pixels[y * 256 + x] = static_cast<uint16_t>(y << 8 | x);
      image->alpha[y * 256 + x] = static_cast<uint8_t>(x ^ y);
    }
  ASSERT_EQ(qImgResampleSquare(image, 128), 0);
  EXPECT_EQ(image->width, 128);
  EXPECT_EQ(image->height, 128);
  EXPECT_EQ(image->stride, 128);
  EXPECT_EQ(image->pixelCount, 128 * 128);
  for (int i = 0; i < 128; ++i)
    for (int j = 0; j < 128; ++j) {
      const int sy = i / 2, sx = j * 2;
      ASSERT_EQ(image->pixels[i * 128 + j], sy << 8 | sx) << i << "," << j;
      ASSERT_EQ(image->alpha[i * 128 + j], sx ^ sy);
    }
  EXPECT_EQ(qImgResampleSquare(image, 0), 1);
  qImgFree(image);
}

TEST(ImgRecord, ResamplingAnIndexedImageKeepsOneBytePerPixel) {
  Image* image = qImgCreate();
  qImgSetSize(image, 3, 1);
  image->flags = QIMG_TWO_BYTES;  // the pixels are borrowed: the resampled ones are owned
  image->paletteSize = 4;
  uint8_t idx[3] = {1, 2, 3};
  image->pixels = reinterpret_cast<uint16_t*>(idx);
  ASSERT_EQ(qImgResampleSquare(image, 3), 0);
  EXPECT_TRUE(image->flags & QIMG_OWNS_PIXELS);
  const auto* b = reinterpret_cast<const uint8_t*>(image->pixels);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 9), (std::vector<uint8_t>{1, 2, 3, 1, 2, 3, 1, 2, 3}));
  qImgFree(image);
}

}  // namespace
