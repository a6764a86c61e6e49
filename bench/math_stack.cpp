// The per-model cost of the transform pipeline: a node matrix built on the matrix stack,
// the model-to-view matrix, then 1024 vertices transformed to view space and projected to
// the screen. The counter per_point is the time per vertex.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "qMath.h"

namespace {

constexpr int kPoints = 1024;

std::vector<qVec3> makeModel() {
  // Points on a small sphere in front of the camera, so every one projects.
  std::vector<qVec3> pts(kPoints);
  for (int i = 0; i < kPoints; ++i) {
    float a = 0.37f * i, b = 0.011f * i;
    pts[i] = {std::cos(a) * std::sin(b), std::cos(b), std::sin(a) * std::sin(b)};
  }
  return pts;
}

void BM_TransformAndProject(benchmark::State& state) {
  const std::vector<qVec3> model = makeModel();
  std::vector<qVec3> view(kPoints), screen(kPoints);
  qMatStackReset();
  qViewSetProjection(0, 0, 320, 240, 1.2f, 1.6f, 1, 1000);
  const qVec3 camAngles = {-0.1f, 0.3f, 0}, camPos = {0, 2, 12};
  qMatSetViewFromAngles(&camAngles, &camPos);
  const qVec3 angles = {0.2f, 1.1f, -0.05f}, pos = {1, 1.5f, -4}, scale = {1, 1, 1};

  qMat34 world, modelView;
  for (auto _ : state) {
    qMatPushUse(&world);
    qMatIdentity();
    qMatTransform(&angles, &pos, &scale);
    qMatPushUse(&modelView);
    qMatLoadModelView();
    for (int i = 0; i < kPoints; ++i) view[i] = model[i];
    qMatTransformPoints(view.data(), kPoints);
    qViewProject(view.data(), screen.data(), kPoints);
    qMatPop();
    qMatPop();
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  // Seconds per point, printed with its unit (e.g. "2.8ns").
  state.counters["per_point"] =
      benchmark::Counter(kPoints, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TransformAndProject);

}  // namespace
