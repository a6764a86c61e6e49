// KORV3_BENCH_OWN_MAIN
// The boundary clamp on one core. Straight requests: a set of 10 active nets of 50 edges each
// (round obstacles of radius 40 on a grid 200 apart), 20 vehicles between them asking for 3
// points a frame each, most of them clear, some stopped before an obstacle. Detours: paths
// straight through a 100-corner obstacle, each answered with a corner to drive round. Requests
// per second (the best of many short rounds, wall-clock time) and the heap allocations made
// during the timed rounds, which must be none.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "allocationCount.h"
#include "qError.h"
#include "world/aiNetMechInOut.h"

namespace {

using Clock = std::chrono::steady_clock;

// A round obstacle of n corners in the model's winding.
std::unique_ptr<InOutNet> ring(float cx, float cz, float radius, int n) {
  std::vector<qVec3> loop;
  for (int i = 0; i < n; ++i) {
    const float a = -6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    loop.push_back({cx + radius * std::cos(a), 0, cz + radius * std::sin(a)});
  }
  return std::make_unique<InOutNet>("ring", 0, loop);
}

struct Request {
  qVec3 P, T;
};

// Requests per second over the requests, the best of the rounds; changed answers counted.
double rate(InOutNetSet& set, const std::vector<Request>& requests, int repeats, long* changed) {
  double best = 0;
  qVec3 out{};
  for (int round = 0; round < 40; ++round) {
    long c = 0;
    gCounting = true;
    const auto t0 = Clock::now();
    for (int k = 0; k < repeats; ++k)
      for (const Request& r : requests) c += set.Clamp(r.P, r.T, &out) ? 1 : 0;
    const auto t1 = Clock::now();
    gCounting = false;
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    if (seconds > 0) best = std::max(best, static_cast<double>(requests.size()) * repeats / seconds);
    *changed = c / repeats;
  }
  return best;
}

}  // namespace

int main() {
  qErrSetEcho(0);
  InOutNetSet straight;
  for (int i = 0; i < 10; ++i) straight.Add(ring(200.0f * (i % 5), 200.0f * (i / 5), 40.0f, 50));
  std::vector<Request> frame;
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f;
  };
  for (int v = 0; v < 20; ++v) {
    const qVec3 P{100.0f + 200.0f * (v % 4), 0, 100.0f + 200.0f * ((v / 4) % 2) - 100.0f};
    for (int k = 0; k < 3; ++k) {
      const float a = 6.2831853f * next(), d = 20.0f + 60.0f * next();
      frame.push_back({P, {P.x + d * std::cos(a), 0, P.z + d * std::sin(a)}});
    }
  }
  InOutNetSet detour;
  detour.Add(ring(0, 0, 50.0f, 100));
  std::vector<Request> through;
  for (int i = 0; i < 16; ++i) {
    const float z = -30.0f + 4.0f * i;
    through.push_back({{-120, 0, z}, {120, 0, -z * 0.5f}});
  }
  long straightChanged = 0, detourChanged = 0;
  gAllocations = 0;
  const double s = rate(straight, frame, 200, &straightChanged);
  const double d = rate(detour, through, 20, &detourChanged);
  std::printf("straight requests changed: %ld of %zu a frame; detours changed: %ld of %zu\n", straightChanged,
              frame.size(), detourChanged, through.size());
  std::printf("inoutClamp: straight %.0f/s, detour %.0f/s, allocations %ld\n", s, d, gAllocations.load());
  return 0;
}
