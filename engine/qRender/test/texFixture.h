// Textures made by the tests: images of 16-bit or paletted texels in a texture entry.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "qImage.h"
#include "qRender.h"

struct TestTexture {
  std::vector<uint16_t> texels16;
  std::vector<uint8_t> texels8;
  std::vector<uint16_t> palette;
  std::vector<uint8_t> alpha;
  Image image{};
  TextureEntry entry{};

  // width x height texels of texel(x, y); paletted when palette16 has entries (texel gives the
  // index then). flags: extra image flags (QIMG_HAS_ALPHA for alpha-flagged textures).
  TestTexture(int width, int height, const std::function<uint16_t(int, int)>& texel,
              std::vector<uint16_t> palette16 = {}, uint8_t flags = 0) {
    qImgSetSize(&image, width, height);
    const size_t n = static_cast<size_t>(width) * height;
    if (palette16.empty()) {
      texels16.resize(n);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) texels16[static_cast<size_t>(y) * width + x] = texel(x, y);
      image.flags = QIMG_TWO_BYTES;
      image.pixels = texels16.data();
    } else {
      texels8.resize(n);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) texels8[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(texel(x, y));
      palette = std::move(palette16);
      image.paletteSize = 256;
      image.palette = palette.data();
      image.pixels = reinterpret_cast<uint16_t*>(texels8.data());
    }
    image.flags |= flags;
    qRndrSetupTexture(&image);
    entry.image = &image;
    entry.state = 1;
    std::strcpy(entry.name, "test");
  }
  // Attaches an alpha map of alpha(x, y) (the image becomes alpha-flagged).
  void setAlpha(const std::function<uint8_t(int, int)>& a) {
    alpha.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) alpha[static_cast<size_t>(y) * image.width + x] = a(x, y);
    image.alpha = alpha.data();
    image.flags |= QIMG_HAS_ALPHA;
  }
  TextureEntry* operator&() { return &entry; }
};
