// KORV3_BENCH_OWN_MAIN
// The sensor pass over 64 and 256 entities spread over a 3000 x 3000 square, sensor range
// 1000 (each senses about a quarter of the rest), two teams, the player's sharing computer
// and sharing units on its side, every entity with a target. Microseconds per pass (the best
// of many short rounds, one core, wall-clock time: a round of a few passes lasts less than a
// scheduler's time slice, so on a shared machine the best rounds are those nobody else
// interrupted) and the heap allocations made during the timed passes, which must be none once
// the contacts' pool and the lists have grown. A line before the last gives the thread's
// processor time per pass over all timed passes, which other processes do not inflate.
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#include <vector>

#include "allocationCount.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "qClass.h"
#include "qError.h"
#include "qModel.h"
#include "qUtil.h"
#include "qVideo.h"
#include "standingVehicle.h"
#include "world/entities.h"
#include "world/sensors.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

class BenchMech : public korv3test::StandingVehicle<CMech> {
 public:
  using StandingVehicle::StandingVehicle;
  int EquipmentCount(const char* name) const override {
    return (name[0] == 'c' && name[1] == '3' && name[2] == 0) ? c3 : (std::string_view(name) == "c3slave" ? slave : 0);
  }
  int c3 = 0, slave = 0;
};

double runScene(int count, long* allocations, double* cpuPerPass) {
  gClsInit();
  gClsStartScene();
  gModInit();
  gModCreateModelArray();
  gw_node* world = gwWorldNew();
  gwWorldSetOrigin(world, 0, 0);
  gwWorldSetExtents(world, 3000.0f, -3000.0f);
  gwWorldSetPartition(world, 500, -500);
  SetMissionWorld(world);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return static_cast<float>((seed >> 16) & 0x7FFF) / 32767.0f;
  };
  std::vector<BenchMech*> mechs;
  for (int i = 0; i < count; ++i) {
    gw_node* n = gwObject3DNew();
    gwObject3DSetTranslate(n, 3000.0f * next(), 0, -3000.0f * next());
    gwNodeAddChild(world, n);
    auto* m = new BenchMech(n, 1 + (i & 1));
    if (i == 0)
      m->c3 = 1;
    else if (i % 8 == 2)
      m->slave = 1;
    m->Update();
    mechs.push_back(m);
  }
  SetPlayerMech(mechs[0]);
  SetFollowedEntity(mechs[0]);
  SensorPass();
  for (BenchMech* m : mechs) m->SelectNearestContactExcept(0);
  for (int i = 0; i < 20; ++i) SensorPass();  // the pool and the lists grow

  double best = 1e30;
  gAllocations = 0;
  const int rounds = 70, passes = 5;
  const double cpu0 = cpuMicros();
  for (int round = 0; round < rounds; ++round) {
    gCounting = true;
    const auto t0 = Clock::now();
    for (int i = 0; i < passes; ++i) SensorPass();
    const auto t1 = Clock::now();
    gCounting = false;
    best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count() / passes);
  }
  *cpuPerPass = (cpuMicros() - cpu0) / (rounds * passes);
  *allocations = gAllocations;
  qEntDestroyAll();
  SetPlayerMech(nullptr);
  SetFollowedEntity(nullptr);
  SetMissionWorld(nullptr);
  gClsTerminate();
  gModShutdown();
  return best;
}

}  // namespace

int main() {
  qErrSetEcho(0);
  long a64 = 0, a256 = 0;
  double c64 = 0, c256 = 0;
  const double t64 = runScene(64, &a64, &c64);
  const double t256 = runScene(256, &a256, &c256);
  std::printf("processor time per pass: 64 entities %.1f us, 256 entities %.1f us\n", c64, c256);
  std::printf("sensorPass: 64 entities %.1f us, 256 entities %.1f us, %ld allocations\n", t64, t256, a64 + a256);
  return 0;
}
