// The image blitter on a 640 x 480 target: the kinds of blit a 2-D screen and the HUD make
// every frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "qImage.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

// Builds a 5-6-5 target and one image of the asked size and kind, then times blitting that image
// over and over at a fixed place. The pixel, alpha and palette buffers come from malloc and are
// handed to the image by the ownership flags, so the destructor frees only the image. The target
// is not cleared between blits, and every image lies wholly inside it: a 256-pixel one at 100 ends
// at 356.
struct Scene {
  std::vector<uint16_t> target = std::vector<uint16_t>(640 * 480);
  Image* image = nullptr;
  Scene(int w, int h, bool indexed, bool keyed, bool alpha) {
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qRndrRect r{0, 0, 640, 480};
    qRndrSetTarget(target.data(), &r, 16, 640 * 2);
    image = qImgCreate();
    qImgSetSize(image, w, h);
    const size_t n = static_cast<size_t>(w) * h;
    auto* px = static_cast<uint16_t*>(std::malloc(n * 2));
    // Every seventh pixel is 0, which breaks the keyed images into short runs; the others take
    // bits 16 to 31 of a product, so i = 1 gives 0x9E37.
    for (size_t i = 0; i < n; ++i) px[i] = static_cast<uint16_t>(i % 7 == 0 ? 0 : i * 2654435761u >> 16);
    uint8_t* a = nullptr;
    if (alpha) {
      a = static_cast<uint8_t*>(std::malloc(n));
      // As 37 is odd, the values pass through all 256 opacities before they repeat.
      for (size_t i = 0; i < n; ++i) a[i] = static_cast<uint8_t>(i * 37);
    }
    qImgSetFlags(image,
                 QIMG_TWO_BYTES | QIMG_OWNS_PIXELS | (alpha ? QIMG_OWNS_ALPHA : 0) | (keyed ? QIMG_HAS_ALPHA : 0));
    qImgSetPixels(image, px, a);
    if (indexed) {
      image->paletteSize = 256;
      image->palette = static_cast<uint16_t*>(std::malloc(512));
      for (int k = 0; k < 256; ++k) image->palette[k] = static_cast<uint16_t>(k * 257);
      image->flags |= QIMG_OWNS_PALETTE;
    }
  }
  ~Scene() { qImgFree(image); }
};

void run(benchmark::State& state, Scene& s, int x, int y) {
  for (auto _ : state) {
    qRndrBlitImage(s.image, x, y, 0, nullptr);
    benchmark::DoNotOptimize(s.target.data());
  }
  // Counting pixels as items makes the reported rate pixels per second, comparable between image
  // sizes.
  state.SetItemsProcessed(state.iterations() * s.image->pixelCount);
}

void BM_OpaqueFullScreen(benchmark::State& state) {
  Scene s(640, 480, false, false, false);
  run(state, s, 0, 0);
}
void BM_Opaque256(benchmark::State& state) {
  Scene s(256, 256, false, false, false);
  run(state, s, 100, 100);
}
void BM_Keyed256(benchmark::State& state) {
  Scene s(256, 256, false, true, false);
  run(state, s, 100, 100);
}
void BM_KeyedIndexed256(benchmark::State& state) {
  Scene s(256, 256, true, true, false);
  run(state, s, 100, 100);
}
void BM_Alpha256(benchmark::State& state) {
  Scene s(256, 256, false, false, true);
  run(state, s, 100, 100);
}
void BM_AlphaIndexed256(benchmark::State& state) {
  Scene s(256, 256, true, false, true);
  run(state, s, 100, 100);
}

BENCHMARK(BM_OpaqueFullScreen);
BENCHMARK(BM_Opaque256);
BENCHMARK(BM_Keyed256);
BENCHMARK(BM_KeyedIndexed256);
BENCHMARK(BM_Alpha256);
BENCHMARK(BM_AlphaIndexed256);

}  // namespace
