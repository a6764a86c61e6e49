// KORV3_BENCH_OWN_MAIN
// Ground vehicles patrolling the whole-frame benchmark's world (16 x 16 ground tiles, 1744
// boxes): 30, then 120 TRACK tanks with a box hull, each on a triangle net of its own, updated by their full
// per-frame update (the patrol AI with its look-ahead, the four-point support query, the
// probe sweep of up to 12 segments, the terrain fit). Vehicle steps per second (the best of
// many short rounds, one core, wall-clock time); a line before the last gives the thread's
// processor time per step over all timed rounds.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "common/worldState.h"
#include "frameWorld.h"
#include "qEntity.h"
#include "qList.h"
#include "qReader.h"
#include "world/groundVehicle.h"
#include "world/player.h"
#include "world/vehicleAiController.h"
#include "world/vehicleDynamics.h"
#include "world/vehiclePathNet.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr float kDt = 1.0f / 30.0f;

double cpuMicros() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) * 1e-3;
}

gw_node* child(gw_node* parent, const char* name, float x, float y, float z) {
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, name);
  gwObject3DSetTranslate(n, x, y, z);
  gwNodeAddChild(parent, n);
  return n;
}

void tankModel() {
  gw_node* tank = gwObject3DNew();
  gwNodeSetDescription(tank, "tank");
  Material t{};
  MatlNew(&t);
  gw_node* hull = child(tank, "body", 0, 0, 0);
  gwNodeSetModel(hull, frameworld::boxModel(1.5f, gModMatlGet(&t)));
  gwObject3DSetTranslate(hull, 0, 1.5f, 0);
  const float sx[4] = {-1.5f, 1.5f, 1.5f, -1.5f}, sz[4] = {-2.5f, -2.5f, 2.5f, 2.5f};
  char name[24];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(name, sizeof name, "support%02d", i);
    child(tank, name, sx[i], 0, sz[i]);
  }
  const qVec3 slot[12] = {{-1, 1, -3.2f}, {0, 1, -3.2f}, {1, 1, -3.2f}, {-1, 1, 3.2f},  {0, 1, 3.2f},  {1, 1, 3.2f},
                          {1.8f, 1, -2},  {1.8f, 1, 0},  {1.8f, 1, 2},  {-1.8f, 1, -2}, {-1.8f, 1, 0}, {-1.8f, 1, 2}};
  const int nodeOfSlot[12] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9, 10, 11};
  for (int s = 0; s < 12; ++s) {
    std::snprintf(name, sizeof name, "collide%02d", nodeOfSlot[s]);
    child(tank, name, slot[s].x, slot[s].y, slot[s].z);
  }
}

// Steps per second over `count` tanks; the processor time per step through cpuPerStep.
double run(int count, double* cpuPerStep) {
  frameworld::World w;
  SetMissionWorld(w.world);
  // The tiles are the ground the supports stand on.
  for (int i = 0; i < w.world->child_count; ++i) {
    float t[3] = {};
    gwObject3DGetTranslate(w.world->children[i], t);
    if (t[1] == 0.0f) gwNodeSetAltitudeSurface(w.world->children[i], 1);
  }
  SetNominalGravity(30.0f);
  SetVehicleFrameTime(kDt);
  qTimerGameTime = 0.0f;
  tankModel();
  const char kDyn[] = "mode ( track ) rates ( 20.0 20.0 ) turns ( 4.0 2.0 )";
  std::vector<CGroundVehicle*> tanks;
  for (int i = 0; i < count; ++i) {
    // A triangle of 60 units around the tank's start, spread over the world.
    const float cx = -3600.0f + 7200.0f * float(i % 11) / 10.0f, cz = -3600.0f + 7200.0f * float(i / 11) / 10.0f;
    char text[512];
    std::snprintf(text, sizeof text,
                  "type ( ST ) node_00 ( 12 ( %g 0 %g ) ( 1 2 ) ) node_01 ( 12 ( %g 0 %g ) ( 2 0 ) ) "
                  "node_02 ( 12 ( %g 0 %g ) ( 0 1 ) )",
                  cx, cz - 60.0f, cx + 60.0f, cz + 30.0f, cx - 60.0f, cz + 30.0f);
    qRdrValue* top = qRdrParseText(text, std::char_traits<char>::length(text));
    VehiclePathNetLoad(i + 1, top, "bench");
    qRdrFree(top);
    char name[16];
    std::snprintf(name, sizeof name, "tank_%d", i);
    CGroundVehicle* v = CreateGroundVehicle(nullptr, "tank", name);
    const qVec3 at{cx, 5.0f, cz - 55.0f};
    v->PlaceAt(&at, 0.0f);
    qRdrValue* common = qRdrParseText("health ( 100.0 )", 16);
    v->ReadParameters(common, name, i + 1);
    qRdrFree(common);
    qRdrValue* dyn = qRdrParseText(kDyn, sizeof kDyn - 1);
    int32_t probes = 0;
    ReadDynamicsParams(v, dyn, name, "tank", &probes);
    qRdrFree(dyn);
    PlaceCollisionProbes(v);
    v->PlaceAt(&at, 0.0f);
    tanks.push_back(v);
  }
  auto frame = [&] {
    qTimerGameTime += kDt;
    ++qVidFrameNumber;
    for (CGroundVehicle* v : tanks) v->Integrate(kDt);
  };
  for (int i = 0; i < 60; ++i) frame();  // settled and under way

  double best = 0.0;
  const int rounds = 60, frames = 4;
  const double cpu0 = cpuMicros();
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    for (int i = 0; i < frames; ++i) frame();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    best = std::max(best, double(count) * frames / s);
  }
  *cpuPerStep = (cpuMicros() - cpu0) / (double(rounds) * frames * count);
  qEntDestroyAll();
  VehiclePathNetDeleteAll();
  SetMissionWorld(nullptr);
  return best;
}

}  // namespace

int main() {
  qErrSetEcho(0);
  qListPoolInit(256);
  qRdrInit(nullptr);
  double c30 = 0, c120 = 0;
  const double s30 = run(30, &c30);
  const double s120 = run(120, &c120);
  std::printf("processor time per step: 30 vehicles %.2f us, 120 vehicles %.2f us\n", c30, c120);
  std::printf("groundVehicles: 30 vehicles %.0f steps/s, 120 vehicles %.0f steps/s\n", s30, s120);
  qRdrTerm();
  qListPoolTerm();
  return 0;
}
