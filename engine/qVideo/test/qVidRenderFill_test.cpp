// A frame's clear of the whole render surface left to the render workers: whatever comes after
// it (a view's polygons, polygons drawn at once, a blit, a capture, the present) finds the
// surface as if the clear had filled it there and then, on every thread count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qImage.h"
#include "vidFixture.h"

namespace {

// What happens after the clear, before the picture is read.
enum class After {
  View,         // a view of polygons (its bands fill their rows)
  AtOnce,       // polygons drawn at once, before any view begins
  FillPolygon,  // a plain fill through the rasteriser, then a view
  ToDisplay,    // the render surface blitted to the display surface (no lock first)
  Capture,      // the render surface captured (no lock first)
  PartClear,    // a clear of a part only (done at once), then a view
};

class RenderFill : public VidTest {
 protected:
  // Clears the render surface, does what `after` says and returns the render surface's (or for
  // ToDisplay the display surface's) picture, drawn on `threads` threads.
  std::vector<uint16_t> play(After after, int threads) {
    qRndrSetRenderThreads(threads);
    EXPECT_EQ(qVidOpen(window, 0, 1, 5), 0);
    const int w = qVidGetRenderWidth(), h = qVidGetRenderHeight();
    // The rasteriser draws 16-bit pixels over the whole surface (the game's viewport).
    EXPECT_EQ(qVidLockRenderSurface(), 0);
    const qRndrRect whole{0, 0, w, h};
    qRndrSetTarget(qVidRenderSurface.pixels, &whole, 16, qVidRenderSurface.pitch);
    qRndrSetGfxFlags(nullptr, -1);
    qRndrOpen();
    EXPECT_EQ(qRndrSpanBufferOpen(h), 0);
    // Last frame's picture, which the clear must cover.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) rowOf(qVidRenderSurface, y)[x] = static_cast<uint16_t>(x * 37 + y);
    qVidUnlockRenderSurface();

    qVidSetClearColor(0x3A5F);
    const int was = ClearScreenBuffer(1);
    if (after == After::PartClear) {
      const VidRect part{0, 0, w, h / 2};
      EXPECT_EQ(qVidClearRenderSurface(&part), 0);
    } else {
      EXPECT_EQ(qVidClearRenderSurface(nullptr), 0);
    }
    ClearScreenBuffer(was);
    const qRndrVertex square[4] = {{40, 40, 0.5f}, {40, 200, 0.5f}, {300, 200, 0.5f}, {300, 40, 0.5f}};
    const qRndrVertex band[4] = {{0, 100, 0.3f}, {0, 140, 0.3f}, {640, 140, 0.3f}, {640, 100, 0.3f}};
    std::vector<uint16_t> out;
    switch (after) {
      case After::ToDisplay:
        EXPECT_EQ(qVidDriver.BlitRenderToDisplay(nullptr, nullptr), 0);
        out = picture(qVidDisplaySurface, w, h);
        break;
      case After::Capture: {
        Image* shot = qVidCaptureSurface(0);
        EXPECT_NE(shot, nullptr);
        if (shot) {
          const auto* p = static_cast<const uint16_t*>(shot->pixels);
          out.assign(p, p + static_cast<size_t>(w) * h);
          qImgFree(shot);
        }
        break;
      }
      default:
        EXPECT_EQ(qVidLockRenderSurface(), 0);
        if (after == After::AtOnce) qRndrDrawFlatPolygon(square, square, 4, 0xF800);
        if (after == After::FillPolygon) qRndrFillPolygon(square, 4, 0x07E0);
        qRndrSpanBufferReset();
        qRndrDrawFlatPolygon(band, band, 4, 0x001F);
        if (after != After::AtOnce) qRndrDrawFlatPolygon(square, square, 4, 0xFFE0);
        qRndrFlushTransparent();
        qRndrFlushOverwrite();
        qVidUnlockRenderSurface();
        out = picture(qVidRenderSurface, w, h);
        break;
    }
    qRndrShutdown();
    qVidClose();
    qRndrSetRenderThreads(0);
    return out;
  }

  static std::vector<uint16_t> picture(const VidSurface& s, int w, int h) {
    std::vector<uint16_t> p;
    for (int y = 0; y < h; ++y) p.insert(p.end(), rowOf(s, y), rowOf(s, y) + w);
    return p;
  }
};

TEST_F(RenderFill, WhateverFollowsTheClearFindsTheSurfaceCleared) {
  struct Case {
    After after;
    const char* name;
  };
  for (const Case c :
       {Case{After::View, "a view"}, Case{After::AtOnce, "polygons drawn at once"},
        Case{After::FillPolygon, "a fill through the rasteriser"}, Case{After::ToDisplay, "a blit to the display"},
        Case{After::Capture, "a capture"}, Case{After::PartClear, "a clear of a part"}}) {
    SCOPED_TRACE(c.name);
    const std::vector<uint16_t> one = play(c.after, 1);
    ASSERT_FALSE(one.empty());
    // The clear is there on one thread (the part clear's lower half keeps last frame's picture),
    // and what is drawn after it.
    EXPECT_EQ(one[5], 0x3A5F);
    if (c.after != After::ToDisplay && c.after != After::Capture) {
      EXPECT_EQ(one[120 * 640 + 600], 0x001F);                                     // the band
      EXPECT_EQ(one[60 * 640 + 100], c.after == After::AtOnce ? 0xF800 : 0xFFE0);  // the square
    }
    for (const int threads : {2, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const std::vector<uint16_t> got = play(c.after, threads);
      ASSERT_EQ(got.size(), one.size());
      size_t differ = 0;
      for (size_t i = 0; i < one.size(); ++i) differ += got[i] != one[i];
      EXPECT_EQ(differ, 0u);
    }
  }
}

}  // namespace
