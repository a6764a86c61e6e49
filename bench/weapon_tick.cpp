// KORV3_BENCH_OWN_MAIN. The weapons' frame on the whole-frame benchmark's world: 2000 live
// shots (straight, homing, ballistic and mines, a quarter each) and 200 firing beams (a quarter
// reflecting over 8 segments, a quarter chains jumping between 4 targets, the rest straight). One iteration is
// one frame of weapon_tick plus the flush of the nodes it moved, on one core; finished shots are
// replaced between frames, outside the timing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "frameWorld.h"
#include "qEffect.h"
#include "qReader.h"
#include "qWeapon.h"

namespace {

constexpr int kShots = 2000, kBeams = 200;
double gMsPerFrame = 0;

const char* const kTypes =
    "VERSION 2 BALLISTICS ("
    " straight (VELOCITY 120 RANGE 100000 FIRE_RATE 1 DAMAGE 1)"
    " homing (LOCK_ON 1 TURN_RATE 1 VELOCITY 100 RANGE 100000 FIRE_RATE 1 DAMAGE 1)"
    " ballistic (GRAVITY 2 VELOCITY 80 RANGE 100000 FIRE_RATE 1 DAMAGE 1)"
    " mine (MINE 1 REMOTE_DETONATE 1 VELOCITY 4 RANGE 100000 FIRE_RATE 1 DAMAGE 1)"
    " laser (BEAM (TIME_TO_MAX_RANGE 0.5) DAMAGE 1 RANGE 400)"
    " bouncer (BEAM (BOUNCES 1) DAMAGE 1 RANGE 400)"
    " chain (BEAM () MULTI_TARGET 1 DAMAGE 1 RANGE 400))";

// The module setup, world contents and random state of one benchmark run. The vectors get their
// full size in the constructor's initialiser list and are not resized, so the element addresses
// handed to the weapon calls stay valid as long as this object.
struct Bench {
  frameworld::World w;
  std::vector<qVec3> beamStarts, beamDirs, lockPoints, chainTargets;
  std::vector<QWepBeam*> beams;
  uint32_t state = 777;
  // Linear congruential step from a fixed seed, so each run places the same shots and beams. The
  // result covers 0 to 1 with both ends included: 32767 / 32767 gives exactly 1.
  float next() {
    state = state * 214013u + 2531011u;
    return static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f;
  }
  Bench() : beamStarts(kBeams), beamDirs(kBeams), lockPoints(64), chainTargets(kBeams * 4) {
    qListPoolInit(64);
    qRdrInit(nullptr);
    qEffInit();
    qWepInit();
    if (FILE* f = std::fopen("weapon_tick.qrd", "wb")) {
      std::fputs(kTypes, f);
      std::fclose(f);
    }
    if (qWepLoad(w.world, "weapon_tick.qrd", nullptr) != 0) std::abort();
    std::remove("weapon_tick.qrd");
    for (auto& p : lockPoints) p = {-3000 + 6000 * next(), 20, -3000 + 6000 * next()};
    const char* beamTypes[4] = {"bouncer", "chain", "laser", "laser"};
    for (int i = 0; i < kBeams; ++i) {
      beamStarts[i] = {-3500 + 7000 * next(), 10, -3500 + 7000 * next()};
      const float a = 6.2831853f * next();
      // About unit length and tilted slightly down: from height 10 a beam reaches y = 0 after
      // roughly 10 / 0.0998 = 100 units, well inside its range of 400.
      beamDirs[i] = {std::sin(a) * 0.995f, -0.0998f, std::cos(a) * 0.995f};
      QWepBeam* b = qWepBeamCreate(qWepFindType(beamTypes[i % 4]), nullptr, nullptr, &beamStarts[i], &beamDirs[i], 8);
      // Remainder 1 is the "chain" slot of beamTypes.
      if (i % 4 == 1) {
        // A chain's 4 targets within reach of its start.
        qVec3* t = &chainTargets[static_cast<size_t>(i) * 4];
        // The farthest possible target is sqrt(150² + 150² + 20²), about 213 units from the start,
        // so the type's range of 400 covers it.
        for (int k = 0; k < 4; ++k)
          t[k] = {beamStarts[i].x - 150 + 300 * next(), 10 + 20 * next(), beamStarts[i].z - 150 + 300 * next()};
        // Static, because its address is passed on and must not dangle once this block ends.
        static int chainCount = 4;
        qWepSetLockTarget(&chainCount, t);
      }
      qWepBeamStart(b);
      beams.push_back(b);
    }
    refill();
  }
  ~Bench() {
    for (QWepBeam* b : beams) {
      qWepBeamStop(b);
      qWepBeamFree(b);
    }
    qWepUnload(nullptr);
    qEffTerminate();
  }
  void fire(int kind) {
    static const char* const names[4] = {"straight", "homing", "ballistic", "mine"};
    QWepType* t = qWepFindType(names[kind]);
    const qVec3 from{-3500 + 7000 * next(), 40 + 60 * next(), -3500 + 7000 * next()};
    const float a = 6.2831853f * next();
    qVec3 dir{std::sin(a), kind == 2 ? 0.3f : 0.0f, std::cos(a)};
    if (kind == 3) dir = {0, -1, 0};
    if (kind == 1) {
      static int count = 1;
      // The factor is 63, not 64, because next() can return exactly 1: the index then is 63, the
      // last of the 64 points.
      qWepSetLockTarget(&count, &lockPoints[static_cast<size_t>(next() * 63)]);
    }
    qWepFireProjectile(t, nullptr, nullptr, &from, &dir, nullptr, 0, nullptr);
  }
  void refill() {
    int32_t stats[4];
    qWepGetStats(stats);
    // Tops the live count up to kShots. The kind follows the running number, not the shots that
    // ended: from 1997 live shots it fires kinds 1, 2 and 3.
    for (int i = stats[2]; i < kShots; ++i) fire(i % 4);
  }
};

void BM_WeaponTick(benchmark::State& state) {
  Bench b;
  double total = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    // A fixed step keeps the simulated work independent of how fast the machine runs.
    qTimerFrameTime = 1.0f / 30;
    const auto t0 = std::chrono::steady_clock::now();
    weapon_tick(qWepGetWeaponsNode());
    gwListFlushUpdates();
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    // Only the measured span is reported, which is why the benchmark is registered with manual
    // time; refill() below stays out of it.
    state.SetIterationTime(s);
    total += s;
    ++frames;
    b.refill();
  }
  // Each call overwrites this, so main prints the last run's mean.
  gMsPerFrame = frames ? total * 1000.0 / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_WeaponTick)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("weapon_tick: %d shots + %d beams: %.2f ms per frame\n", kShots, kBeams, gMsPerFrame);
  return 0;
}
