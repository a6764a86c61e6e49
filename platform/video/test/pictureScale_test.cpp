// The presented picture on its way into a window's memory: every 16-bit pixel widens as the
// channel formula says (the eight-at-a-time path and the rest of a row alike), and the picture
// scales into rectangles larger, smaller and of its own size with each window pixel taken from
// the picture's pixel under its centre.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "video/pictureScale.h"

namespace {

// A channel's bits on top of 8 and its high bits again below them: what SDL's conversions and
// the display's pictures have always shown.
uint32_t widenedBy(uint32_t p, bool rgb555) {
  auto wide5 = [](uint32_t v) { return (v << 3) | (v >> 2); };
  auto wide6 = [](uint32_t v) { return (v << 2) | (v >> 4); };
  const uint32_t r = rgb555 ? wide5((p >> 10) & 31) : wide5(p >> 11);
  const uint32_t g = rgb555 ? wide5((p >> 5) & 31) : wide6((p >> 5) & 63);
  return 0xFF000000u | (r << 16) | (g << 8) | wide5(p & 31);
}

TEST(PictureScale, EverySixteenBitPixelWidensToItsChannels) {
  std::vector<uint16_t> all(65536 + 5);  // a row whose length is no multiple of eight
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint16_t>(i);
  for (const bool rgb555 : {false, true}) {
    SCOPED_TRACE(rgb555 ? "5-5-5" : "5-6-5");
    std::vector<uint32_t> out(all.size(), 0);
    plvideo::widenRow(out.data(), all.data(), static_cast<int>(all.size()), rgb555);
    int wrong = 0;
    for (size_t i = 0; i < all.size(); ++i)
      if (out[i] != widenedBy(all[i], rgb555) && ++wrong <= 5)
        ADD_FAILURE() << std::hex << "pixel " << all[i] << " widened to " << out[i] << ", not "
                      << widenedBy(all[i], rgb555);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(PictureScale, EachWindowPixelIsThePicturePixelUnderItsCentre) {
  struct Case {
    int srcW, srcH, w, h;
  };
  // Up by 1.8 (800 x 600 on a 1080-row display), down by 0.9 (1600 x 1200), the same size, whole
  // multiples, odd sizes.
  for (const Case c : {Case{80, 60, 144, 108}, Case{160, 120, 144, 108}, Case{37, 23, 37, 23}, Case{13, 7, 39, 14},
                       Case{41, 29, 17, 11}}) {
    for (const bool wide : {true, false}) {
      SCOPED_TRACE(std::to_string(c.srcW) + " x " + std::to_string(c.srcH) + " into " + std::to_string(c.w) + " x " +
                   std::to_string(c.h) + (wide ? ", widened" : ", 16-bit"));
      // Each picture pixel holds its own place; rows padded past the picture's width.
      const int srcPitch = c.srcW * 2 + 6;
      std::vector<uint16_t> src(static_cast<size_t>(srcPitch / 2) * c.srcH, 0xFFFF);
      for (int y = 0; y < c.srcH; ++y)
        for (int x = 0; x < c.srcW; ++x)
          src[static_cast<size_t>(y) * (srcPitch / 2) + x] = static_cast<uint16_t>(y * 256 + x);
      const plvideo::Picture p{src.data(), c.srcW, c.srcH, srcPitch, false};
      const int bytes = wide ? 4 : 2;
      const int pitch = c.w * bytes + 8;
      std::vector<uint8_t> out(static_cast<size_t>(pitch) * c.h + 8, 0xAB);
      plvideo::PictureScaler scaler;
      scaler.draw(p, out.data(), pitch, c.w, c.h, wide);
      scaler.draw(p, out.data(), pitch, c.w, c.h, wide);  // what it keeps between pictures
      int wrong = 0;
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
          // The centre (x + 0.5, y + 0.5) of the window pixel lies over the picture's pixel
          // (floor((x + 0.5) srcW / w), floor((y + 0.5) srcH / h)).
          const int sx = static_cast<int>((x + 0.5) * c.srcW / c.w), sy = static_cast<int>((y + 0.5) * c.srcH / c.h);
          const uint16_t want = static_cast<uint16_t>(sy * 256 + sx);
          const uint8_t* at = out.data() + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * bytes;
          uint32_t got = 0;
          if (wide) {
            std::memcpy(&got, at, 4);
          } else {
            uint16_t g16 = 0;
            std::memcpy(&g16, at, 2);
            got = g16;
          }
          const uint32_t expect = wide ? widenedBy(want, false) : want;
          if (got != expect && ++wrong <= 5) ADD_FAILURE() << "window pixel (" << x << ", " << y << ")";
        }
      EXPECT_EQ(wrong, 0);
      // Nothing beyond the rectangle: the row padding and the bytes after the last row.
      for (int y = 0; y < c.h; ++y)
        for (int k = c.w * bytes; k < pitch; ++k) EXPECT_EQ(out[static_cast<size_t>(y) * pitch + k], 0xAB);
    }
  }
}

}  // namespace
