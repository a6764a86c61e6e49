// KORV3_BENCH_OWN_MAIN
// 16, then 64 sample mechs (the sample chassis, built as the game builds them) walk the sample
// world with seeded throttles and turns, bumping into each other and the buildings, the entity
// registry and the sensor pass running. Milliseconds per frame of the mechs' own updates (the
// sensor pass is timed apart), the best of several rounds of frames, one core, wall-clock.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tools/imgSample.h"
#include "../tools/motionSample.h"
#include "../tools/sampleData.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "mech/mech.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/weaponDef.h"
#include "qArchive.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qError.h"
#include "qImage.h"
#include "qReader.h"
#include "qSIScript.h"
#include "qUtil.h"
#include "qVideo.h"
#include "qWeapon.h"
#include "sampleMechWorld.h"
#include "world/sensors.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds per frame of the mechs' updates, and of the sensor pass.
// Folds the mechs' positions and orientations into an FNV-1a hash, bit for bit: the
// simulation must give the same result whatever is done to make it faster.
void foldPositions(const std::vector<CMech*>& mechs, uint64_t* hash) {
  auto fold = [hash](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i) *hash = (*hash ^ ((bits >> (8 * i)) & 0xFF)) * 1099511628211ull;
  };
  for (CMech* m : mechs) {
    const qVec3* at = m->GetWorldPosition();
    fold(at->x);
    fold(at->y);
    fold(at->z);
    fold(m->orientation.w);
    fold(m->orientation.x);
    fold(m->orientation.y);
    fold(m->orientation.z);
  }
}

bool runScene(int count, double* mechMs, double* sensorMs, uint64_t* hash) {
  constexpr int kChassis = 3;
  constexpr float dt = 1.0f / 30;
  uint32_t seed = 20261212u + uint32_t(count);
  auto next = [&seed] {
    seed = seed * 214013u + 2531011u;
    return float((seed >> 16) & 0x7FFF) / 32767.0f;
  };
  std::vector<CMech*> mechs;
  std::vector<CMechController*> controllers;
  const int side = count <= 16 ? 4 : 8;
  for (int i = 0; i < count; ++i) {
    auto* c = new CMechController(nullptr);
    CMech* m = CMech::Create(kChassis, c, 0, nullptr);
    if (!m) {
      delete c;
      return false;
    }
    const qVec3 at{-60.0f + 16.0f * float(i % side), 0, -20.0f - 16.0f * float(i / side)};
    m->PlaceOnGround(&at, 6.2831853f * next());
    m->SetTeamCode(DefaultTeamCode(i & 1));
    mechs.push_back(m);
    controllers.push_back(c);
  }
  SetPlayerMech(mechs[0]);
  auto steer = [&] {
    for (CMechController* c : controllers) {
      c->SetThrottle(2.0f * next() - 0.6f);
      c->SetTurn(next() < 0.5f ? 0.0f : 2.0f * next() - 1.0f);
    }
  };
  steer();
  for (int i = 0; i < 60; ++i) {  // warm up: gaits started, pools grown
    SensorPass();
    qEntUpdateAll(dt);
  }
  double best = 1e30, bestSensor = 1e30;
  const int rounds = 40, frames = 30;
  for (int round = 0; round < rounds; ++round) {
    steer();
    double mech = 0, sensor = 0;
    for (int f = 0; f < frames; ++f) {
      ++qVidFrameNumber;
      const auto t0 = Clock::now();
      SensorPass();
      const auto t1 = Clock::now();
      qEntUpdateAll(dt);
      const auto t2 = Clock::now();
      sensor += std::chrono::duration<double, std::milli>(t1 - t0).count();
      mech += std::chrono::duration<double, std::milli>(t2 - t1).count();
      foldPositions(mechs, hash);
    }
    best = std::min(best, mech / frames);
    bestSensor = std::min(bestSensor, sensor / frames);
  }
  SetPlayerMech(nullptr);
  for (CMech* m : mechs) delete m;
  *mechMs = best;
  *sensorMs = bestSensor;
  return true;
}

}  // namespace

int main() {
  qErrSetEcho(0);
  char dir[] = "/tmp/mech_updateXXXXXX";
  if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
  if (!benchsample::startEngineWithSample()) {
    std::fprintf(stderr, "mech_update: the sample chassis could not be set up\n");
    return 1;
  }
  double a = 0, b = 0, sa = 0, sb = 0;
  uint64_t hash = 14695981039346656037ull;
  if (!runScene(16, &a, &sa, &hash) || !runScene(64, &b, &sb, &hash)) {
    std::fprintf(stderr, "mech_update: mechs could not be built\n");
    return 1;
  }
  std::printf("positions checksum: %016llx\n", static_cast<unsigned long long>(hash));
  std::printf("sensor pass: 16 mechs %.3f ms, 64 mechs %.3f ms per frame\n", sa, sb);
  std::printf("mech_update: 16 mechs %.3f ms, 64 mechs %.3f ms per frame, scaling %.2f\n", a, b, a > 0 ? b / a : 0.0);
  return 0;
}
