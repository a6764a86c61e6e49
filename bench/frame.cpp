// Whole frames: a world of 16 x 16 cells of 512 units holding 2000 nodes (256 textured ground
// tiles, one per cell, and 1744 boxes, textured or flat, scattered over the cells) drawn by
// gwCameraRender into a 640 x 480 5-6-5 frame from a camera sweeping round the world's centre,
// one frame per iteration on one core. The counter fps is frames per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "frameWorld.h"

namespace {

using frameworld::kH;
using frameworld::kW;
using frameworld::World;

void BM_Frame(benchmark::State& state) {
  World w;
  float angle = 0;
  for (auto _ : state) {
    angle += 0.01f;
    gwCameraSetTranslate(w.camera, 1500 * std::sin(angle), 80, 1500 * std::cos(angle));
    gwCameraSetRotate(w.camera, -0.12f, angle, 0);
    for (auto& p : w.frame) p = 0x3A5F;
    gwCameraRender(w.camera, 0, 1);
    benchmark::DoNotOptimize(w.frame.data());
  }
  // KORV3_FRAME_PPM=path keeps the last frame as a picture, to see what was measured.
  if (const char* path = std::getenv("KORV3_FRAME_PPM")) {
    if (FILE* f = std::fopen(path, "wb")) {
      std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
      for (uint16_t p : w.frame) {
        const unsigned char c[3] = {static_cast<unsigned char>((p >> 11) << 3),
                                    static_cast<unsigned char>(((p >> 5) & 63) << 2),
                                    static_cast<unsigned char>((p & 31) << 3)};
        std::fwrite(c, 1, 3, f);
      }
      std::fclose(f);
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
