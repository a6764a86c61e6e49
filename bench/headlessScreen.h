// What the benchmarks that draw 2-D screens share: the headless display opened at 640 x 480 in
// its 16-bit mode with the rasteriser drawing straight into its locked pixels, and the median
// of a number of timed runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/plCore.h"
#include "qRender.h"
#include "qVideo.h"

namespace benchscreen {

inline intptr_t ignoreMessages(void*, const plMsg&) { return 0; }

// The window of the display; null (said on standard error with the benchmark's name) when
// the display did not open.
inline plWindow Open(const char* bench) {
  setenv("KORV3_BACKEND", "headless", 1);
  plCoreInit();
  plWindow window = plWindowCreate("Bench", "bench", plRect{0, 0, 640, 480}, ignoreMessages, nullptr);
  FILE* keep = stdout;
  stdout = std::fopen("/dev/null", "w");  // the device list
  qVidInit();
  std::fclose(stdout);
  stdout = keep;
  qRndrInit();
  if (qVidOpen(window, 0, 1, 5) != 0) {
    std::fprintf(stderr, "%s: the display did not open\n", bench);
    return nullptr;
  }
  qRndrRect screen{0, 0, 640, 480};
  qRndrSetTarget(qVidGetDisplayPixels(), &screen, 16, qVidGetDisplayPitch());
  qRndrOpen();
  qVidLockDisplaySurface();
  return window;
}

// The median duration of runs calls of f(run index), in microseconds.
template <class F>
double MedianMicros(int runs, F&& f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f(i);
    t.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

}  // namespace benchscreen
