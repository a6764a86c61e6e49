// The cost of a software frame's trip to the screen on the headless backend: clear, copy
// the render surface to the display surface (stretched in pixel-doubled modes) and present;
// and of a screenshot.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "qImage.h"
#include "qVideo.h"
#include "video/plVideo.h"

namespace {

intptr_t proc(void*, const plMsg&) { return 0; }

struct Display {
  explicit Display(int mode) {
    setenv("KORV3_BACKEND", "headless", 1);
    plCoreInit();
    window = plWindowCreate("Bench", "bench", plRect{0, 0, 640, 480}, proc, nullptr);
    FILE* keep = stdout;
    stdout = std::fopen("/dev/null", "w");  // the device list
    qVidInit();
    std::fclose(stdout);
    stdout = keep;
    ok = qVidOpen(window, 0, 1, mode) == 0;
    ClearScreenBuffer(1);
  }
  ~Display() {
    qVidClose();
    plWindowDestroy(window);
    plCoreShutdown();
  }
  plWindow window = nullptr;
  bool ok = false;
};

void frame(benchmark::State& state, int mode) {
  Display d(mode);
  if (!d.ok) {
    state.SkipWithError("display did not open");
    return;
  }
  uint16_t c = 0;
  for (auto _ : state) {
    qVidSetClearColor(c++);
    qVidClearRenderSurface(nullptr);
    qVidDriver.BlitRenderToDisplay(nullptr, nullptr);
    qVidPresent(nullptr, nullptr, 0, 0);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Frame640x480(benchmark::State& state) { frame(state, 5); }
void BM_FramePixelDoubled320x240(benchmark::State& state) { frame(state, 3); }
void BM_Frame1024x768(benchmark::State& state) { frame(state, 7); }

void BM_CaptureScreen(benchmark::State& state) {
  Display d(5);
  for (auto _ : state) {
    CaptureImage cap;
    benchmark::DoNotOptimize(cap.CaptureScreen());
  }
}

BENCHMARK(BM_Frame640x480);
BENCHMARK(BM_FramePixelDoubled320x240);
BENCHMARK(BM_Frame1024x768);
BENCHMARK(BM_CaptureScreen);

}  // namespace
