// Large blits made in parts of their rows by a runner the caller sets (the engine's render
// workers): the same pixels as the blit made on the calling thread, whatever the blit stretches,
// keys or cuts, whichever thread runs a part and in whatever order; a runner that runs none
// leaves the blit to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "video/plVideo.h"

namespace {

// What the test runners saw of the last blit.
std::atomic<int> gRuns{0}, gParts{0};

// Each part on a thread of its own, all at once.
bool runOnThreads(void (*work)(void*, int), void* context, int parts) {
  ++gRuns;
  gParts = parts;
  std::vector<std::thread> threads;
  for (int k = 0; k < parts; ++k) threads.emplace_back([=] { work(context, k); });
  for (std::thread& t : threads) t.join();
  return true;
}

// The last part first, on the calling thread.
bool runBackwards(void (*work)(void*, int), void* context, int parts) {
  ++gRuns;
  gParts = parts;
  for (int k = parts - 1; k >= 0; --k) work(context, k);
  return true;
}

// Runs nothing: the blit is the caller's.
bool runNone(void (*)(void*, int), void*, int parts) {
  ++gRuns;
  gParts = parts;
  return false;
}

class BlitParts : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(plCoreInit());
    plVidResetDeviceList();
    plVidRequestPixelFormat({});
    plVidClearFaults();
    ASSERT_EQ(plVidCreate(nullptr, &dev), PLV_OK);
  }
  void TearDown() override {
    plVidSetBlitRunner(nullptr);
    for (plVidSurface* s : made) plVidReleaseSurface(s);
    plVidRelease(dev);
    plCoreShutdown();
  }
  // A surface filled with a pattern of its own (seed), every pixel different along a row.
  plVidSurface* patterned(int w, int h, uint16_t seed) {
    plVidSurfaceDesc d;
    d.caps = PLV_CAPS_OFFSCREEN;
    d.width = w;
    d.height = h;
    plVidSurface* s = nullptr;
    EXPECT_EQ(plVidCreateSurface(dev, d, &s), PLV_OK);
    made.push_back(s);
    plVidLockInfo l;
    EXPECT_EQ(plVidLock(s, &l), PLV_OK);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(l.pixels) + static_cast<size_t>(y) * l.pitch)[x] =
            static_cast<uint16_t>(seed + x * 7 + y * 131);
    EXPECT_EQ(plVidUnlock(s), PLV_OK);
    return s;
  }
  std::vector<uint16_t> pixels(plVidSurface* s) {
    plVidLockInfo l;
    EXPECT_EQ(plVidLock(s, &l), PLV_OK);
    std::vector<uint16_t> out;
    for (int y = 0; y < l.height; ++y) {
      const auto* r =
          reinterpret_cast<const uint16_t*>(reinterpret_cast<uint8_t*>(l.pixels) + static_cast<size_t>(y) * l.pitch);
      out.insert(out.end(), r, r + l.width);
    }
    EXPECT_EQ(plVidUnlock(s), PLV_OK);
    return out;
  }
  plVidDevice* dev = nullptr;
  std::vector<plVidSurface*> made;
};

TEST_F(BlitParts, PartsGiveTheCallersPixels) {
  struct Case {
    const char* name;
    int srcW, srcH, dstW, dstH;
    plRect srcRect, dstRect;  // right 0: the whole surface
    bool keyed;
    bool inParts;  // large enough to go in parts
  };
  const Case cases[] = {
      {"a large mode's picture", 1600, 1200, 1600, 1200, {}, {}, false, true},
      {"800 x 600", 800, 600, 800, 600, {}, {}, false, true},
      {"stretched to twice its size", 400, 300, 800, 600, {}, {}, false, true},
      {"keyed", 800, 600, 800, 600, {}, {}, true, true},
      {"a rectangle of rows", 800, 600, 800, 600, {10, 7, 790, 583}, {0, 13, 780, 589}, false, true},
      {"too small to share", 64, 48, 64, 48, {}, {}, false, false},
  };
  using Runner = bool (*)(void (*)(void*, int), void*, int);
  const std::pair<const char*, Runner> runners[] = {
      {"threads", runOnThreads}, {"backwards", runBackwards}, {"none", runNone}};
  for (const Case& c : cases) {
    plVidSurface* src = patterned(c.srcW, c.srcH, 0x1111);
    if (c.keyed) {
      ASSERT_EQ(plVidSetColorKey(src, 0x2000, 0x6000), PLV_OK);
    }
    const plRect* sr = c.srcRect.right ? &c.srcRect : nullptr;
    const plRect* dr = c.dstRect.right ? &c.dstRect : nullptr;
    const unsigned flags = c.keyed ? PLV_BLT_KEYSRC : 0u;
    plVidSetBlitRunner(nullptr);
    plVidSurface* alone = patterned(c.dstW, c.dstH, 0x0777);
    ASSERT_EQ(plVidBlt(alone, dr, src, sr, flags), PLV_OK);
    const std::vector<uint16_t> expected = pixels(alone);
    for (const auto& [runnerName, runner] : runners) {
      SCOPED_TRACE(std::string(c.name) + ", runner " + runnerName);
      plVidSurface* dst = patterned(c.dstW, c.dstH, 0x0777);
      gRuns = 0;
      gParts = 0;
      plVidSetBlitRunner(runner);
      ASSERT_EQ(plVidBlt(dst, dr, src, sr, flags), PLV_OK);
      plVidSetBlitRunner(nullptr);
      EXPECT_EQ(pixels(dst), expected);
      EXPECT_EQ(gRuns.load(), c.inParts ? 1 : 0);
      if (c.inParts) {
        EXPECT_GT(gParts.load(), 1);
        EXPECT_LE(gParts.load(), 16);
      }
    }
  }
}

}  // namespace
