// A started rasteriser drawing into a small 16-bit buffer surrounded by guard bands, with the
// span buffer open and the raster table filled for the format.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qRender.h"
#include "qVideo.h"

class RndrTest : public ::testing::Test {
 public:
  static constexpr uint16_t kGuard = 0xA5C3;
  static constexpr int kBand = 16;  // guard pixels on every side

  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    qImgInit(nullptr, 0);
  }
  void TearDown() override {
    qRndrShutdown();
    qImgShutdown();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }

  // Starts the rasteriser on a width x height target of the format (green 6: 5-6-5, 5: 5-5-5)
  // with the flags; the target is cleared to 0 and its guard bands to kGuard.
  void start(int width = 64, int height = 48, int greenBits = 6, int32_t flags = -1) {
    if (greenBits == 6)
      qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    else
      qVidSetPixelFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
    qRndrInit();
    qRndrSetGfxFlags(nullptr, flags);
    w = width;
    h = height;
    stride = width + 2 * kBand;
    buffer.assign(static_cast<size_t>(stride) * (height + 2 * kBand), kGuard);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = 0;
    qRndrRect rect{0, 0, width, height};
    qRndrSetTarget(&at(0, 0), &rect, 16, stride * 2);
    qRndrOpen();
    ASSERT_EQ(qRndrSpanBufferOpen(height), 0);
  }

  uint16_t& at(int x, int y) { return buffer[static_cast<size_t>(y + kBand) * stride + x + kBand]; }
  uint16_t* row(int y) { return &at(0, y); }
  uint16_t* pixels() { return &at(0, 0); }
  int pitch() const { return stride * 2; }
  void clear(uint16_t v = 0) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) at(x, y) = v;
  }
  // Pixels of the guard bands that were written.
  int guardsTouched() const {
    int n = 0;
    for (int y = 0; y < h + 2 * kBand; ++y)
      for (int x = 0; x < stride; ++x) {
        const bool inside = y >= kBand && y < kBand + h && x >= kBand && x < kBand + w;
        if (!inside && buffer[static_cast<size_t>(y) * stride + x] != kGuard) ++n;
      }
    return n;
  }

  int w = 0, h = 0, stride = 0;
  std::vector<uint16_t> buffer;
};
