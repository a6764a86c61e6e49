// The video layer on the headless backend: surfaces, blits, fills, flips and presentation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "video/plVideo.h"

namespace {

// The pitch counts bytes, not pixels, so the step to row y goes through a byte pointer; adding it
// to a uint16_t pointer would land twice as far down. Neither y nor the column used on the result
// is checked.
uint16_t* row(const plVidLockInfo& l, int y) {
  return reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(l.pixels) + static_cast<size_t>(y) * l.pitch);
}

// The video layer keeps its state for the whole process, so each test starts by putting back the
// device list, pixel format, faults and presentation record. An overlay is not put back here: a
// test that sets one must clear it itself.
class PlVideo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    plVidResetDeviceList();
    plVidRequestPixelFormat({});
    plVidClearFaults();
    // Zeroes the count and empties the kept frame, which lets tests expect absolute counts and
    // lets the blank-picture test start with nothing shown.
    plVidResetPresented();
    ASSERT_EQ(plVidCreate(nullptr, &dev), PLV_OK);
  }
  void TearDown() override {
    for (plVidSurface* s : made) plVidReleaseSurface(s);
    plVidRelease(dev);
    // The count takes in back buffers too. They go with their primary, so a test puts only the
    // primary in made.
    EXPECT_EQ(plVidLiveSurfaceCount(), 0);
    plCoreShutdown();
  }
  // Checks with EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
  // If creation fails a null goes into made, which the release ignores.
  plVidSurface* offscreen(int w, int h, unsigned extra = 0) {
    plVidSurfaceDesc d;
    d.caps = PLV_CAPS_OFFSCREEN | extra;
    d.width = w;
    d.height = h;
    plVidSurface* s = nullptr;
    EXPECT_EQ(plVidCreateSurface(dev, d, &s), PLV_OK);
    made.push_back(s);
    return s;
  }
  // The order matters: without the cooperative level the mode is refused, and without a mode no
  // primary surface can be created. A failed ASSERT leaves only this helper, not the test that
  // called it.
  void setMode(int w, int h) {
    ASSERT_EQ(plVidSetCooperativeLevel(dev, nullptr, true), PLV_OK);
    ASSERT_EQ(plVidSetDisplayMode(dev, w, h, 16), PLV_OK);
  }
  plVidDevice* dev = nullptr;
  std::vector<plVidSurface*> made;
};

TEST_F(PlVideo, LockGivesTheSamePaddedMemoryEveryTime) {
  plVidSurface* s = offscreen(320, 240);
  plVidLockInfo a, b;
  ASSERT_EQ(plVidLock(s, &a), PLV_OK);
  row(a, 239)[319] = 0x1234;
  ASSERT_EQ(plVidUnlock(s), PLV_OK);
  ASSERT_EQ(plVidLock(s, &b), PLV_OK);
  EXPECT_EQ(a.pixels, b.pixels);
  EXPECT_EQ(a.pitch, b.pitch);
  // 320 pixels take 640 bytes, already a multiple of 32, and 32 more are added: the pitch is 672.
  // Code that assumes 2 x width would therefore go wrong from the second row on.
  EXPECT_GT(a.pitch, 2 * 320);
  EXPECT_EQ(row(b, 239)[319], 0x1234);
  EXPECT_EQ(b.format.greenMask, 0x07E0u);
  EXPECT_EQ(plVidUnlock(s), PLV_OK);
  // The first unlock brought the lock count back to 0, so a second one has nothing to undo.
  EXPECT_EQ(plVidUnlock(s), PLVERR_NOTLOCKED);
  EXPECT_FALSE(plVidIsLost(s));
}

TEST_F(PlVideo, StretchedBlitRepeatsEachPixel) {
  plVidSurface* src = offscreen(4, 3);
  plVidSurface* dst = offscreen(8, 6);
  plVidLockInfo l;
  ASSERT_EQ(plVidLock(src, &l), PLV_OK);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) row(l, y)[x] = static_cast<uint16_t>(y * 16 + x);
  plVidUnlock(src);
  // Each destination position maps back by whole-number division: column 5 reads source column 5 *
  // 4 / 8 = 2 and row 3 reads row 3 * 3 / 6 = 1, the same as halving both.
  ASSERT_EQ(plVidBlt(dst, nullptr, src, nullptr, PLV_BLT_WAIT), PLV_OK);
  ASSERT_EQ(plVidLock(dst, &l), PLV_OK);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(row(l, y)[x], (y / 2) * 16 + x / 2) << x << "," << y;
  plVidUnlock(dst);
}

// Fills write whole words where they can: every start column, width and colour (bytes equal
// or not) fills exactly its rectangle.
TEST_F(PlVideo, FillsOfEveryAlignmentAndWidthStayInTheirRectangle) {
  // A row of 21 pixels has a pitch of 96 bytes, so each row is filled on its own. With 0x1234,
  // left 1 and width 4, the row starts off a 4-byte boundary: one pixel goes first, then one pair,
  // then the odd last pixel. The other two colours have equal bytes and take the byte fill.
  plVidSurface* dst = offscreen(21, 3);
  plVidLockInfo l;
  for (const uint16_t colour : {uint16_t{0x1234}, uint16_t{0x5A5A}, uint16_t{0}})
    for (int left = 0; left < 6; ++left)
      for (int width = 1; left + width <= 21; ++width) {
        // The background is laid again each round, so a pixel left by an earlier rectangle can't
        // be taken for a spill of this one.
        ASSERT_EQ(plVidColorFill(dst, nullptr, 0xBEEF), PLV_OK);
        plRect r{left, 1, left + width, 3};
        ASSERT_EQ(plVidColorFill(dst, &r, colour), PLV_OK);
        ASSERT_EQ(plVidLock(dst, &l), PLV_OK);
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 21; ++x) {
            const bool inside = y >= 1 && x >= left && x < left + width;
            ASSERT_EQ(row(l, y)[x], inside ? colour : 0xBEEF) << left << "+" << width << " at " << x << "," << y;
          }
        // Needed before the next round, as a fill of a locked surface is refused as busy.
        plVidUnlock(dst);
      }
}

TEST_F(PlVideo, KeyedBlitSkipsTheKeyAndFillsStayInTheirRectangle) {
  plVidSurface* src = offscreen(2, 1);
  plVidSurface* dst = offscreen(4, 2);
  ASSERT_EQ(plVidColorFill(dst, nullptr, 0x7777), PLV_OK);
  // Right and bottom are exclusive: this covers columns 1 and 2 of row 1 only.
  plRect r{1, 1, 3, 2};
  ASSERT_EQ(plVidColorFill(dst, &r, 0x1111), PLV_OK);
  plVidLockInfo l;
  plVidLock(src, &l);
  row(l, 0)[0] = 0;  // black: the key
  row(l, 0)[1] = 0xF800;
  plVidUnlock(src);
  // The key is a range with both ends included, so 0 to 0 matches black alone. It takes effect
  // only when the blit also passes PLV_BLT_KEYSRC.
  plVidSetColorKey(src, 0, 0);
  plRect to{0, 0, 2, 1};
  ASSERT_EQ(plVidBlt(dst, &to, src, nullptr, PLV_BLT_KEYSRC), PLV_OK);
  plVidLock(dst, &l);
  const uint16_t expect[2][4] = {{0x7777, 0xF800, 0x7777, 0x7777}, {0x7777, 0x1111, 0x1111, 0x7777}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(row(l, y)[x], expect[y][x]) << x << "," << y;
  plVidUnlock(dst);
}

TEST_F(PlVideo, BlitAndFillErrors) {
  plVidSurface* a = offscreen(8, 8);
  plVidSurface* b = offscreen(8, 8);
  plVidSurface* z = offscreen(8, 8, PLV_CAPS_ZBUFFER);
  struct Case {
    const char* what;
    plRect rect;
  } cases[] = {{"beyond the right", {4, 0, 9, 4}}, {"negative", {-1, 0, 4, 4}}, {"empty", {2, 2, 2, 4}}};
  // A rectangle that leaves the surface or has no area is refused whole, not cut to fit: on 8 x 8,
  // a right edge of 9 is already an error.
  for (const Case& c : cases) {
    EXPECT_EQ(plVidBlt(a, &c.rect, b, nullptr, 0), PLVERR_INVALIDRECT) << c.what;
    EXPECT_EQ(plVidColorFill(a, &c.rect, 1), PLVERR_INVALIDRECT) << c.what;
  }
  plVidLockInfo l;
  plVidLock(b, &l);
  // Only the source is locked here; a lock on either side is enough to refuse a blit.
  EXPECT_EQ(plVidBlt(a, nullptr, b, nullptr, 0), PLVERR_SURFACEBUSY);
  EXPECT_EQ(plVidColorFill(b, nullptr, 0), PLVERR_SURFACEBUSY);
  plVidUnlock(b);
  EXPECT_EQ(plVidDepthFill(a, nullptr, 0), PLVERR_NOZBUFFER);
  EXPECT_EQ(plVidDepthFill(z, nullptr, 0xABCD), PLV_OK);
  plVidLock(z, &l);
  EXPECT_EQ(row(l, 7)[7], 0xABCD);
  plVidUnlock(z);
  // Page locks have a count of their own, apart from plVidLock's, and it is still 0 here.
  EXPECT_EQ(plVidPageUnlock(a), PLVERR_NOTPAGELOCKED);
  EXPECT_EQ(plVidPageLock(a), PLV_OK);
  EXPECT_EQ(plVidPageUnlock(a), PLV_OK);
  EXPECT_EQ(plVidFlip(a, 0), PLVERR_NOTFLIPPABLE);
}

TEST_F(PlVideo, WhatReachesThePrimaryIsPresented) {
  setMode(640, 480);
  plVidSurfaceDesc d;
  d.caps = PLV_CAPS_PRIMARY | PLV_CAPS_FLIP;
  // A flipping surface must ask for exactly one back buffer. Width and height stay unset because a
  // primary takes them from the display mode.
  d.backBuffers = 1;
  plVidSurface* primary = nullptr;
  ASSERT_EQ(plVidCreateSurface(dev, d, &primary), PLV_OK);
  made.push_back(primary);
  plVidSurface* back = nullptr;
  ASSERT_EQ(plVidGetBackBuffer(primary, &back), PLV_OK);
  ASSERT_EQ(plVidColorFill(back, nullptr, 0x001F), PLV_OK);
  EXPECT_EQ(plVidPresentCount(), 0u);  // drawing into the back buffer shows nothing
  // A flip copies the back buffer into the primary rather than swapping the two, so both pointers
  // keep their roles afterwards.
  ASSERT_EQ(plVidFlip(primary, 0), PLV_OK);
  EXPECT_EQ(plVidPresentCount(), 1u);
  const plVidFrame& f = plVidLastFrame();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  EXPECT_EQ(f.pixels.front(), 0x001F);
  EXPECT_EQ(f.pixels.back(), 0x001F);
  plRect r{0, 0, 1, 1};
  // Changing one pixel still presents the whole picture and counts as one presentation.
  ASSERT_EQ(plVidColorFill(primary, &r, 0xF800), PLV_OK);
  EXPECT_EQ(plVidPresentCount(), 2u);
  EXPECT_EQ(plVidLastFrame().pixels.front(), 0xF800);
  plVidLockInfo l;
  plVidLock(primary, &l);
  row(l, 479)[639] = 0x07E0;
  // Writes through a lock are presented when the last lock is undone, not when they are made.
  plVidUnlock(primary);
  EXPECT_EQ(plVidPresentCount(), 3u);
  EXPECT_EQ(plVidLastFrame().pixels.back(), 0x07E0);
  // The record is the picture as presented, whatever reaches the surface before it is read:
  // a lock's writes not yet presented, or the surface's release.
  ASSERT_EQ(plVidColorFill(back, nullptr, 0x0123), PLV_OK);
  ASSERT_EQ(plVidFlip(primary, 0), PLV_OK);
  // The flip only marked the picture as pending; this lock copies it into the record before
  // handing out the pixels. Without that, the write below would show up in the frame read next.
  plVidLock(primary, &l);
  row(l, 0)[0] = 0x4567;
  EXPECT_EQ(plVidLastFrame().pixels.front(), 0x0123);
  plVidUnlock(primary);
  EXPECT_EQ(plVidLastFrame().pixels.front(), 0x4567);
  ASSERT_EQ(plVidColorFill(back, nullptr, 0x089A), PLV_OK);
  ASSERT_EQ(plVidFlip(primary, 0), PLV_OK);
  plVidReleaseSurface(primary);
  // The primary is already released, so TearDown must not find it in made again.
  made.clear();
  // Three from before, then a flip, an unlock and a flip.
  EXPECT_EQ(plVidPresentCount(), 6u);
  EXPECT_EQ(plVidLastFrame().pixels.back(), 0x089A);
}

TEST_F(PlVideo, DisplayModesAndFormats) {
  EXPECT_EQ(plVidSetDisplayMode(dev, 640, 480, 16), PLVERR_NOEXCLUSIVEMODE);
  ASSERT_EQ(plVidSetCooperativeLevel(dev, nullptr, true), PLV_OK);
  EXPECT_EQ(plVidSetDisplayMode(dev, 641, 480, 16), PLVERR_UNSUPPORTEDMODE);
  // A surface takes the requested format when it is created, so the request has to come before the
  // primary is made.
  plVidRequestPixelFormat({16, 0x7C00, 0x03E0, 0x001F});
  ASSERT_EQ(plVidSetDisplayMode(dev, 800, 600, 16), PLV_OK);
  EXPECT_TRUE(plVidCurrentDisplay().modeSet);
  EXPECT_EQ(plVidCurrentDisplay().width, 800);
  plVidSurfaceDesc d;
  d.caps = PLV_CAPS_PRIMARY;
  plVidSurface* p = nullptr;
  ASSERT_EQ(plVidCreateSurface(dev, d, &p), PLV_OK);
  made.push_back(p);
  plVidPixelFormat f;
  plVidGetPixelFormat(p, &f);
  EXPECT_EQ(f.greenMask, 0x03E0u);
  EXPECT_EQ(f.redMask, 0x7C00u);
  plVidRestoreDisplayMode(dev);
  EXPECT_FALSE(plVidCurrentDisplay().modeSet);
}

TEST_F(PlVideo, InjectedFaultsFailTheNextCallsOnly) {
  plVidSurface* s = offscreen(4, 4);
  plVidInjectFault(PLV_OP_LOCK, PLVERR_SURFACELOST, 2);
  plVidLockInfo l;
  EXPECT_EQ(plVidLock(s, &l), PLVERR_SURFACELOST);
  EXPECT_EQ(plVidLock(s, &l), PLVERR_SURFACELOST);
  // The count of 2 is used up. The failed calls returned before raising the lock count, so one
  // unlock balances all three.
  EXPECT_EQ(plVidLock(s, &l), PLV_OK);
  EXPECT_EQ(plVidUnlock(s), PLV_OK);
  EXPECT_STREQ(plVidResultName(PLVERR_SURFACELOST), "PLVERR_SURFACELOST");
  EXPECT_EQ(plVidResultName(12345), nullptr);
}

TEST_F(PlVideo, SurfaceOverCallerMemory) {
  uint16_t mem[6] = {1, 2, 3, 4, 5, 6};
  plVidSurface* s = nullptr;
  // A pitch of 6 bytes is the least that 3 pixels allow. TearDown releases this surface after mem
  // has gone out of scope, which works because the release neither reads nor frees the caller's
  // pixels.
  ASSERT_EQ(plVidCreateSurfaceOver(dev, 3, 2, mem, 6, &s), PLV_OK);
  made.push_back(s);
  plVidLockInfo l;
  plVidLock(s, &l);
  EXPECT_EQ(l.pixels, mem);
  EXPECT_EQ(l.pitch, 6);
  plVidUnlock(s);
  // 4 bytes can't hold 3 pixels. The failed call also sets s to null, but made still holds the
  // first surface.
  EXPECT_EQ(plVidCreateSurfaceOver(dev, 3, 2, mem, 4, &s), PLVERR_INVALIDPARAMS);
}

TEST(PlVideoDialog, SaveAnswerGetsTheDefaultExtension) {
  char buf[64];
  struct Case {
    const char* answer;
    const char* expect;
  } cases[] = {{"shot", "shot.bmp"}, {"dir.v2/shot", "dir.v2/shot.bmp"}, {"a.bmp", "a.bmp"}};
  for (const Case& c : cases) {
    // An answer serves one call only, so it is set anew for each case.
    plVidSetSaveDialogAnswer(c.answer);
    ASSERT_TRUE(plVidSaveFileDialog(nullptr, "Save", "Bitmap Images", "*.bmp", ".bmp", buf, sizeof buf));
    EXPECT_STREQ(buf, c.expect);
  }
  plVidSetSaveDialogAnswer(nullptr);
  EXPECT_FALSE(plVidSaveFileDialog(nullptr, "Save", "Bitmap Images", "*.bmp", ".bmp", buf, sizeof buf));
}

TEST_F(PlVideo, OverlayDrawsOverTheShownCopyAndRepresents) {
  setMode(640, 480);
  plVidSurfaceDesc d;
  d.caps = PLV_CAPS_PRIMARY;
  plVidSurface* primary = nullptr;
  ASSERT_EQ(plVidCreateSurface(dev, d, &primary), PLV_OK);
  made.push_back(primary);
  struct Ctx {
    uint16_t mark = 0xFFFF;
    int calls = 0;
  } ctx;
  // The overlay gets a copy of the frame, with the pitch in bytes, hence pitch / 2 to step in
  // pixels. At 640 x 480 the marked index is 479 * 640 + 639 = 307199, the last pixel.
  plVidSetPresentOverlay(
      [](uint16_t* px, int w, int h, int pitch, const plVidPixelFormat&, void* c) {
        auto* x = static_cast<Ctx*>(c);
        px[(h - 1) * (pitch / 2) + w - 1] = x->mark;
        ++x->calls;
      },
      &ctx);
  ASSERT_EQ(plVidColorFill(primary, nullptr, 0x001F), PLV_OK);
  EXPECT_EQ(ctx.calls, 1);
  EXPECT_EQ(plVidLastFrame().pixels.back(), 0xFFFF);
  EXPECT_EQ(plVidLastFrame().pixels.front(), 0x001F);
  plVidLockInfo l;
  plVidLock(primary, &l);
  EXPECT_EQ(row(l, 479)[639], 0x001F);  // the game's picture keeps its pixel
  plVidUnlock(primary);
  // Presenting again draws the overlay afresh over the frame without the old one.
  ctx.mark = 0x07E0;
  // Taken after the unlock above, since that presented the primary once more.
  const uint64_t before = plVidPresentCount();
  EXPECT_TRUE(plVidRepresent());
  EXPECT_EQ(plVidPresentCount(), before + 1);
  EXPECT_EQ(plVidLastFrame().pixels.back(), 0x07E0);
  // The layer would otherwise keep a pointer to ctx, a local of this test, and call the overlay in
  // later tests.
  plVidSetPresentOverlay(nullptr, nullptr);
  ASSERT_EQ(plVidColorFill(primary, nullptr, 0x0001), PLV_OK);
  EXPECT_EQ(plVidLastFrame().pixels.back(), 0x0001);
}

// Before the game has shown a picture a dialog asked at start-up stands on a black one; once a
// picture is shown the blank one is refused and the picture stays.
TEST_F(PlVideo, ABlankPictureIsPresentedOnlyBeforeAnyOther) {
  EXPECT_FALSE(plVidRepresent()) << "nothing to show again yet";
  // A size without area is refused before anything is recorded, so the count read next is
  // unchanged.
  EXPECT_FALSE(plVidPresentBlank(nullptr, 0, 480));
  const uint64_t before = plVidPresentCount();
  // With a null window the backend is not asked to set a mode; the blank frame is only recorded
  // and presented.
  ASSERT_TRUE(plVidPresentBlank(nullptr, 640, 480));
  EXPECT_EQ(plVidPresentCount(), before + 1);
  EXPECT_EQ(plVidLastFrame().width, 640);
  EXPECT_EQ(plVidLastFrame().height, 480);
  EXPECT_EQ(std::count(plVidLastFrame().pixels.begin(), plVidLastFrame().pixels.end(), 0), 640 * 480);
  EXPECT_TRUE(plVidRepresent()) << "a modal dialog can now show itself over it";
  EXPECT_FALSE(plVidPresentBlank(nullptr, 320, 240));
  EXPECT_EQ(plVidLastFrame().width, 640);

  setMode(640, 480);
  plVidSurfaceDesc d;
  d.caps = PLV_CAPS_PRIMARY;
  plVidSurface* primary = nullptr;
  ASSERT_EQ(plVidCreateSurface(dev, d, &primary), PLV_OK);
  made.push_back(primary);
  ASSERT_EQ(plVidColorFill(primary, nullptr, 0x001F), PLV_OK);
  // The pending picture is copied into the record before the check, so a fill that nobody has read
  // yet still counts as shown.
  EXPECT_FALSE(plVidPresentBlank(nullptr, 640, 480));
  EXPECT_EQ(plVidLastFrame().pixels.front(), 0x001F);
}

}  // namespace
