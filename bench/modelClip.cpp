// The polygon clippers, one benchmark per member. Each iteration refills the working arrays
// with one polygon and clips it, so the figure is the cost of one polygon through the member
// (the refill, a few stores per vertex, is measured alone as "refill").
//   near:   a hexagon with two vertices behind the near plane (6 in, 6 out)
//   screen: a hexagon over the left and the right screen edges (2 passes, 6 in, 6 out)
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

#include "qModel.h"

namespace {

using ClipFn = int (*)(const ViewClip*, int*);

constexpr int kVertices = 6;
qVec3 gCamera[kVertices];
qRndrVertex gScreen[kVertices];
const ViewClip kClip{QCLIP_NEAR | QCLIP_FAR, 0.0f, 0.0f, 1.0f, 641.0f, 481.0f, 1000.0f, 640.0f, 480.0f};

void setUp() {
  for (int i = 0; i < kVertices; ++i) {
    const float a = 6.2831853f * (static_cast<float>(i) + 0.5f) / kVertices;
    gCamera[i] = {4.0f * std::cos(a), 4.0f * std::sin(a), 2.0f + 3.0f * std::cos(a)};
    gScreen[i] = {320.0f + 400.0f * std::cos(a), 240.0f + 200.0f * std::sin(a), 0.25f + 0.05f * std::cos(a)};
  }
  gModShadowLayers.count = 2;
}

void refill() {
  for (int i = 0; i < kVertices; ++i) {
    gModPolyCamera[i] = gCamera[i];
    gModPolyScreen[i] = gScreen[i];
    gModD3DVertices[i].sx = gScreen[i].x;
    gModD3DVertices[i].sy = gScreen[i].y;
    gModD3DVertices[i].sz = gScreen[i].w;
  }
}

void run(benchmark::State& state, ClipFn fn) {
  setUp();
  int kept = 0;
  for (auto _ : state) {
    refill();
    int n = kVertices;
    benchmark::DoNotOptimize(fn(&kClip, &n));
    kept = n;
  }
  state.counters["vertices_out"] = kept;
}

void BM_refill(benchmark::State& state) {
  setUp();
  for (auto _ : state) {
    refill();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_refill);

#define CLIP_BENCH(name)                                        \
  void BM_##name(benchmark::State& state) { run(state, name); } \
  BENCHMARK(BM_##name)

CLIP_BENCH(gModClipNearSW);
CLIP_BENCH(gModClipNearShadedSW);
CLIP_BENCH(gModClipNearTexSW);
CLIP_BENCH(gModClipNearTexShadedSW);
CLIP_BENCH(gModClipNearHW);
CLIP_BENCH(gModClipNearShadedHW);
CLIP_BENCH(gModClipNearTexHW);
CLIP_BENCH(gModClipNearTexShadedHW);
CLIP_BENCH(gModClipNearTexShadowHW);
CLIP_BENCH(gModClipNearTexShadedShadowHW);
CLIP_BENCH(gModClipScreenSW);
CLIP_BENCH(gModClipScreenShadedSW);
CLIP_BENCH(gModClipScreenHW);
CLIP_BENCH(gModClipScreenShadedHW);
CLIP_BENCH(gModClipScreenTexHW);
CLIP_BENCH(gModClipScreenTexShadedHW);
CLIP_BENCH(gModClipScreenTexShadowHW);
CLIP_BENCH(gModClipScreenTexShadedShadowHW);

}  // namespace
