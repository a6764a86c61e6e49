// Screen capture: surfaces into images, and the screenshot bitmap file.
#include <cstdlib>
#include <string>
#if defined(KORV3_SANITIZED_BUILD)
#include <sanitizer/asan_interface.h>
#endif

#include "qImage.h"
#include "testSupport.h"
#include "vidFixture.h"

namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

class CaptureTest : public VidTest {
 protected:
  // Opens mode 5 in the requested format and shows a picture: a gradient with a white
  // square at the top left, so that rows and channels are told apart.
  void showPicture(const plVidPixelFormat& format = {}) {
    plVidRequestPixelFormat(format);
    open(5);
    ASSERT_EQ(qVidLockRenderSurface(), 0);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        rowOf(qVidRenderSurface, y)[x] =
            (x < 16 && y < 16) ? static_cast<uint16_t>(qVidRGBToPixel(255, 255, 255))
                               : static_cast<uint16_t>(qVidRGBToPixel(static_cast<uint8_t>(x * 255 / 639),
                                                                      static_cast<uint8_t>(y * 255 / 479), 96));
    qVidUnlockRenderSurface();
    ASSERT_EQ(qVidDriver.BlitRenderToDisplay(nullptr, nullptr), 0);
    ASSERT_EQ(qVidPresent(nullptr, nullptr, 1, 0), 0);
  }
};

TEST_F(CaptureTest, ScreenBecomesABottomUpBitmap) {
  showPicture();
  CaptureImage cap;
  ASSERT_EQ(cap.CaptureScreen(), 1);
  ASSERT_EQ(cap.WriteFile("screen.bmp"), 1);
  std::vector<uint8_t> b = korv3test::readBytes("screen.bmp");
  ASSERT_EQ(b.size(), 640u * 480 * 3 + 54);
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(le32(b, 2), b.size());
  EXPECT_EQ(le32(b, 10), 54u);
  EXPECT_EQ(le32(b, 18), 640u);
  EXPECT_EQ(le32(b, 22), 480u);
  EXPECT_EQ(le32(b, 34), 640u * 480 * 3);
  // The file starts with the bottom row; the white square is in the last rows of the file.
  const size_t topRow = 54 + static_cast<size_t>(479) * 640 * 3;
  EXPECT_EQ(b[topRow + 0], 0xF8);  // blue
  EXPECT_EQ(b[topRow + 1], 0xFC);  // green
  EXPECT_EQ(b[topRow + 2], 0xF8);  // red
  EXPECT_NE(b[54 + 2], 0xF8);
}

TEST_F(CaptureTest, CapturedRegionMatchesTheGoldenBitmap) {
  showPicture();
  VidRect r{0, 0, 64, 48};
  Image* img = qVidCaptureRect(2, &r, nullptr);
  ASSERT_NE(img, nullptr);
  CaptureImage cap;
  qVidGetChannelBits(&cap.redBits, &cap.greenBits, &cap.blueBits);
  qVidGetChannelMasks(&cap.redMask, &cap.greenMask, &cap.blueMask);
  ASSERT_EQ(cap.SetImage(img), 1);
  qImgFree(img);
  ASSERT_EQ(cap.WriteFile("region.bmp"), 1);
  const std::string golden = korv3test::testDir() + "/capture_region.bmp";
  const char* update = std::getenv("KORV3_UPDATE_REFERENCES");
  if (update && std::string(update) == "1") {
    ASSERT_EQ(cap.WriteFile(golden.c_str()), 1);
  }
  EXPECT_EQ(korv3test::readBytes("region.bmp"), korv3test::readBytes(golden));
}

TEST_F(CaptureTest, ChannelsOfBothFormats) {
  struct Case {
    const char* what;
    plVidPixelFormat format;
    uint8_t bgr[3];
  } cases[] = {{"5-6-5", {16, 0xF800, 0x07E0, 0x001F}, {0xF8, 0xFC, 0xF8}},
               {"5-5-5", {16, 0x7C00, 0x03E0, 0x001F}, {0xF8, 0xF8, 0xF8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    showPicture(c.format);
    CaptureImage cap;
    ASSERT_EQ(cap.CaptureScreen(), 1);
    const uint8_t* top = cap.data + static_cast<size_t>(479) * cap.rowBytes;
    EXPECT_EQ(top[0], c.bgr[0]);
    EXPECT_EQ(top[1], c.bgr[1]);
    EXPECT_EQ(top[2], c.bgr[2]);
    qVidClose();
  }
}

TEST_F(CaptureTest, CaptureRectClipsToTheSurface) {
  showPicture();
  VidRect r{-10, -10, 20, 20};
  Image* img = qVidCaptureRect(2, &r, nullptr);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 30);
  EXPECT_EQ(img->height, 30);
  EXPECT_EQ(r.left, 0);  // the clipped rectangle is written back
  EXPECT_EQ(r.right, 20);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      const uint16_t expect = (x >= 10 && y >= 10) ? rowOf(qVidWindowSurface, y - 10)[x - 10] : 0;
      ASSERT_EQ(img->pixels[y * 30 + x], expect) << x << "," << y;
    }
  qImgFree(img);

  struct Case {
    const char* what;
    VidRect rect;
  } nothing[] = {{"left beyond the right edge", {641, 0, 700, 10}},
                 {"right before the left edge", {-20, 0, -1, 10}},
                 {"top beyond the bottom", {0, 481, 10, 500}},
                 {"empty", {5, 5, 5, 10}}};
  for (const Case& c : nothing) {
    VidRect rc = c.rect;
    EXPECT_EQ(qVidCaptureRect(1, &rc, nullptr), nullptr) << c.what;
  }
  // An image given for the copy must hold the rectangle.
  Image* small = qImgCreate();
  uint16_t px[4] = {};
  qImgSetSize(small, 2, 2);
  qImgSetFlags(small, QIMG_TWO_BYTES);
  qImgSetPixels(small, px, nullptr);
  VidRect big{0, 0, 10, 10};
  EXPECT_EQ(qVidCaptureRect(2, &big, small), nullptr);
  EXPECT_EQ(qErrCount("smaller than the rectangle"), 1);
  VidRect fits{100, 100, 102, 102};
  EXPECT_EQ(qVidCaptureRect(2, &fits, small), small);
  EXPECT_EQ(px[3], rowOf(qVidWindowSurface, 101)[101]);
  qImgFree(small);
}

TEST_F(CaptureTest, CaptureSurfaceChoices) {
  EXPECT_EQ(qVidCaptureSurface(2), nullptr);  // nothing open
  showPicture();
  EXPECT_EQ(qVidCaptureSurface(3), nullptr);
  EXPECT_EQ(qVidCaptureSurface(-1), nullptr);
  for (int which : {0, 1, 2}) {
    Image* img = qVidCaptureSurface(which);
    ASSERT_NE(img, nullptr) << which;
    EXPECT_EQ(img->width, 640);
    EXPECT_EQ(img->stride, 640);
    EXPECT_EQ(img->pixels[479 * 640 + 639], rowOf(qVidRenderSurface, 479)[639]);
    qImgFree(img);
  }
  EXPECT_EQ(qVidWindowSurface.locked, 0);
}

// Captures made and freed over and over (a dialog takes two each time it opens) take the
// freed pixel buffers up again: each must come back holding the new capture, or zeroed when
// asked for directly, and a freed capture's pixels must be out of reach meanwhile.
TEST_F(CaptureTest, FreedCapturesAreTakenUpAgainFreshAndUnreachableMeanwhile) {
  showPicture();
  const size_t bytes = 640 * 480 * 2;
  Image* a = qVidCaptureSurface(1);
  Image* b = qVidCaptureSurface(1);
  ASSERT_TRUE(a && b);
  uint16_t* pa = a->pixels;
  uint16_t* pb = b->pixels;
  qImgFree(a);
  qImgFree(b);
#if defined(KORV3_SANITIZED_BUILD)
  EXPECT_TRUE(__asan_address_is_poisoned(&pa[640 * 480 - 1])) << "a freed capture's pixels are still in reach";
#endif
  // Both come back, one each, holding the screen as it is now.
  Image* c = qVidCaptureSurface(1);
  Image* d = qVidCaptureSurface(1);
  ASSERT_TRUE(c && d);
  EXPECT_TRUE((c->pixels == pa && d->pixels == pb) || (c->pixels == pb && d->pixels == pa));
  for (Image* img : {c, d}) {
    EXPECT_EQ(img->pixels[0], rowOf(qVidDisplaySurface, 0)[0]);
    EXPECT_EQ(img->pixels[479 * 640 + 639], rowOf(qVidDisplaySurface, 479)[639]);
  }
  // A buffer freed by a resample is kept too; asked for directly it comes back zeroed.
  uint16_t* pd = d->pixels;
  ASSERT_EQ(qImgResampleSquare(d, 8), 0);
  auto* again = static_cast<uint16_t*>(qImgTakePixelBuffer(bytes));
  ASSERT_EQ(again, pd);
  size_t nonZero = 0;
  for (size_t i = 0; i < 640 * 480; ++i) nonZero += again[i] != 0;
  EXPECT_EQ(nonZero, 0u);
  Image* holder = qImgCreate();
  qImgSetSize(holder, 640, 480);
  qImgSetFlags(holder, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS);
  qImgSetPixels(holder, again, nullptr);
  qImgFree(holder);
  // Other sizes, and owned buffers that were not lent, are neither kept nor handed out.
  void* other = qImgTakePixelBuffer(bytes / 2);
  EXPECT_NE(other, pa);
  EXPECT_NE(other, pb);
  std::free(other);
  Image* own = qImgCreate();
  auto* ownPixels = static_cast<uint16_t*>(std::calloc(640 * 480, 2));
  qImgSetSize(own, 640, 480);
  qImgSetFlags(own, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS);
  qImgSetPixels(own, ownPixels, nullptr);
  qImgFree(own);
  uint16_t* pc = c->pixels;
  qImgFree(c);
  Image* e = qVidCaptureSurface(1);
  Image* f = qVidCaptureSurface(1);
  ASSERT_TRUE(e && f);
  EXPECT_TRUE((e->pixels == pc && f->pixels == pd) || (e->pixels == pd && f->pixels == pc));
  EXPECT_NE(e->pixels, ownPixels);
  EXPECT_NE(f->pixels, ownPixels);
  for (Image* img : {d, e, f}) qImgFree(img);
  qImgReleasePixelBuffers();
  EXPECT_EQ(qImgTakePixelBuffer(0), nullptr);
}

TEST_F(CaptureTest, OddWidthsArePaddedAndRowsSwapSafely) {
  Image* img = qImgCreate();
  uint16_t px[3 * 2] = {0xFFFF, 0, 0, 0, 0, 0x001F};
  qImgSetSize(img, 3, 2);
  qImgSetFlags(img, QIMG_TWO_BYTES);
  qImgSetPixels(img, px, nullptr);
  CaptureImage cap;
  ASSERT_EQ(cap.SetImage(img), 1);
  EXPECT_EQ(cap.rowBytes, 12);
  EXPECT_EQ(cap.fileHeader.size, 12u * 2 + 54);
  EXPECT_EQ(cap.data[0 * 12 + 6], 0xF8);  // bottom row first: the blue pixel at (2, 1)
  EXPECT_EQ(cap.data[1 * 12 + 2], 0xF8);  // top row: white at (0, 0)
  EXPECT_EQ(cap.SwapRows(0, 2), 0);
  EXPECT_EQ(cap.SwapRows(1, 1), 1);
  EXPECT_EQ(cap.WriteFile("no/such/dir/x.bmp"), 0);
  qImgFree(img);
}

TEST_F(CaptureTest, SaveWithDialogWritesWhereThePlayerChose) {
  showPicture();
  CaptureImage cap;
  ASSERT_EQ(cap.CaptureScreen(), 1);
  plVidSetSaveDialogAnswer("picked");
  EXPECT_EQ(cap.SaveWithDialog(window), 1);
  EXPECT_EQ(korv3test::readBytes("picked.bmp").size(), 640u * 480 * 3 + 54);
  EXPECT_FALSE(plCursorVisible());
  plVidSetSaveDialogAnswer(nullptr);
  EXPECT_EQ(cap.SaveWithDialog(window), 0);
}

}  // namespace
