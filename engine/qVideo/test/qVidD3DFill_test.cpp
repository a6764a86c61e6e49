// The texel layouts a staging copy is filled in, from 5-6-5 and 5-5-5 screens: the screen
// layout copied, 4-4-4-4 with alpha / 16, 1-5-5-5 from bit 7 of the alpha byte, and 1-5-5-5
// with black transparent; rows are taken at the image's stride.
#include <gtest/gtest.h>

#include <vector>

#include "../qVidD3DLocal.h"
#include "qImage.h"
#include "qVideo.h"

TEST(VidD3DFill, EveryLayoutFromBothScreenFormats) {
  struct Case {
    const char* what;
    int greenBits;  // the screen format: 6 for 5-6-5, 5 for 5-5-5
    plGlTexFormat format;
    int alphaMode;
    bool withAlpha;
    uint16_t pixel;
    uint8_t alpha;
    uint16_t texel;
  };
  const Case cases[] = {
      {"screen layout copied", 6, PLGL_TEX_565, 0, false, 0x1234, 0, 0x1234},
      {"4-4-4-4, white, 200", 6, PLGL_TEX_4444, 1, true, 0xFFFF, 200, (200 / 16) << 12 | 0x0FFF},
      {"4-4-4-4, 5-6-5 red", 6, PLGL_TEX_4444, 1, true, 0xF800, 255, 0xFF00},
      {"4-4-4-4, 5-5-5 red", 5, PLGL_TEX_4444, 1, true, 0x7C00, 16, 0x1F00},
      {"1-5-5-5, alpha bit 7 set", 6, PLGL_TEX_1555, 1, true, 0x001F, 0x80, 0x801F},
      {"1-5-5-5, alpha bit 7 clear", 6, PLGL_TEX_1555, 1, true, 0x001F, 0x7F, 0x001F},
      {"1-5-5-5 keyed, black", 6, PLGL_TEX_1555, 1, false, 0x0000, 0, 0x0000},
      {"1-5-5-5 keyed, 5-6-5 red", 6, PLGL_TEX_1555, 1, false, 0xF800, 0, 0xFC00},
      {"1-5-5-5 keyed, 5-6-5 green", 6, PLGL_TEX_1555, 1, false, 0x07E0, 0, 0x83E0},
      {"1-5-5-5 keyed, 5-5-5 green", 5, PLGL_TEX_1555, 1, false, 0x03E0, 0, 0x83E0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.greenBits == 6)
      qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    else
      qVidSetPixelFormat(5, 5, 5, 0x7C00, 0x03E0, 0x001F);
    // Two rows of two pixels at a stride of three: the third pixel of a row is not the image's.
    std::vector<uint16_t> pixels = {c.pixel, c.pixel, 0x5555, c.pixel, c.pixel, 0x5555};
    std::vector<uint8_t> alpha = {c.alpha, c.alpha, 9, c.alpha, c.alpha, 9};
    Image image{};
    image.width = 2;
    image.height = 2;
    image.stride = 3;
    image.pixels = pixels.data();
    image.alpha = c.withAlpha ? alpha.data() : nullptr;
    D3DStaging staging;
    staging.width = 2;
    staging.height = 2;
    staging.format = c.format;
    qVidD3DFillTexture(staging, &image, c.alphaMode);
    ASSERT_EQ(staging.texels.size(), 4u);
    for (uint16_t t : staging.texels) EXPECT_EQ(t, c.texel) << std::hex << t;
  }
  qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
}
