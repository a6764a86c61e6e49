// KORV3_BENCH_OWN_MAIN. 500 running animations on the whole-frame benchmark's world, each on
// a box of its own: keyed paths, interpolations, ballistic pieces that bounce on the ground and
// are put back, light fades and opacity fades, a fifth each; half of them range-gated (in
// range). One iteration is one frame of the scene's per-frame callbacks plus the flush of the
// nodes they moved, on one core.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../tools/animCompile.h"
#include "frameWorld.h"
#include "qEffect.h"
#include "qReader.h"

namespace {

// Bench writes one text description per box, compiles them all into a single file, has the effects
// code load it, and aborts unless all of the animations report that they are running.
// BM_Animations then advances that scene by a fixed step and times only the action callbacks and
// the flush. Boxes and descriptions meet by name, so the name format in animation() and in the
// Bench constructor has to stay the same. The mean leaves the benchmark through gMsPerFrame, which
// main prints last.
constexpr int kAnimations = 500;
double gMsPerFrame = 0;

// The description of animation i on box i.
std::string animation(int i) {
  char box[16];
  std::snprintf(box, sizeof box, "anim_box_%03d", i);
  std::string d = std::string("(\"a") + std::to_string(i) + "\" root \"" + box + "\" kind AUTO nodes (\"" + box +
                  "\") lights (\"lamp" + std::to_string(i) + "\")";
  // Parity picks the gated half while the kind comes from i % 5; as 2 and 5 share no factor, each
  // kind has 50 gated and 50 ungated animations.
  if (i % 2) d += " flags (RANGE_GATED) range (0 1e12)";
  d += " sequence (\"s\" events (";
  switch (i % 5) {
    case 0:
      // The second key undoes the first: x goes from 0 to 5 at 5 a second, then back at -5, so the
      // loop restarts without a jump.
      d += "(KEYED_PATH node 1 keys ((start 0 end 1 translation (0 15 0 5 0 0) rotation (1 0 0 0 0 1 0))"
           " (start 1 end 2 translation (5 15 0 -5 0 0) rotation (1 0 0 0 0 1 0))))";
      break;
    case 1:
      // Start, end, rate and duration must agree: 15 + 5 * 2 = 25 for the height and 0 + 1.5 * 2 =
      // 3 for the rotation.
      d += "(INTERPOLATE channels 3 node 1 translation_start (0 15 0) translation_end (0 25 0)"
           " translation_rate (0 5 0) rotation_end (0 3 0) rotation_rate (0 1.5 0) duration 2)";
      break;
    case 2:
      d += "(BALLISTIC flags (1 8 0x20) node 1 gravity -40 heading (0 360) elevation (40 70) speed (20 40)"
           " spin (2 3 1)) (NOP cond 3 time 0.3) (NODE_POSITION position (0 15 0) node 1)";
      break;
    case 3:
      d += "(LIGHT name \"lamp" + std::to_string(i) +
           "\" flags (1 8 0x10) active 1 point 1 position (0 30 0) range1 10 range2 60 colour (1 1 1))"
           " (LIGHT_FADE name \"lamp" +
           std::to_string(i) + "\" range1_rate 2 range2_rate 4 colour_rate (-0.2 -0.1 0) duration 2)";
      break;
    // The same arithmetic holds here: 1 - 0.4 * 2 = 0.2.
    default: d += "(OPACITY_FADE node 1 set_start 1 set_end 0 start 1 end 0.2 rate -0.4 duration 2)"; break;
  }
  d += " (LOOP count -1))))";
  return d;
}

struct Bench {
  frameworld::World w;
  Bench() {
    qListPoolInit(64);
    qRdrInit(nullptr);
    qEffInit();
    qEffAnimSeedRandom(7);
    Material t{};
    MatlNew(&t);
    t.color[1] = 200;
    Model3D* box = frameworld::boxModel(4, gModMatlGet(&t));
    for (int i = 0; i < kAnimations; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "anim_box_%03d", i);
      gw_node* n = gwObject3DNew();
      gwNodeSetDescription(n, name);
      gwNodeSetModel(n, box);
      gwObject3DSetTranslate(n, -3000.0f + 12.0f * static_cast<float>(i), 15, -200.0f + 7.0f * (i % 60));
      gwListFlushUpdates();
      gwNodeAddChild(w.world, n);
    }
    std::string text = "ANIMATIONS (";
    for (int i = 0; i < kAnimations; ++i) text += animation(i);
    text += ")";
    std::string error;
    const std::vector<uint8_t> bytes = animcompile::compileText(text, &error);
    if (bytes.empty()) {
      std::fprintf(stderr, "animations: %s\n", error.c_str());
      std::abort();
    }
    // The loader is given a file name, so the compiled bytes pass through a file in the current
    // directory, which is removed once loaded.
    if (FILE* f = std::fopen("animations.qbd", "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    qEffAnimSetWorld(w.world);
    const qVec3 reference{0, 0, 0};
    qEffAnimSetReferencePosition(&reference);
    qEffAnimSetQBDFile("animations.qbd");
    if (qEffAnimLoad() != 0) std::abort();
    std::remove("animations.qbd");
    int running = 0;
    for (int i = 1; i < qEffAnimCount(); ++i) running += qEffAnimAt(i)->state == ANIM_STATE_RUNNING;
    // An animation that failed to start would make the frame look cheaper than it is, so a short
    // count ends the program.
    if (running != kAnimations) {
      std::fprintf(stderr, "animations: %d running\n", running);
      std::abort();
    }
  }
  // The body runs before the member w is destroyed, so the effects shut down while the world's
  // nodes still exist.
  ~Bench() { qEffTerminate(); }
};

void BM_Animations(benchmark::State& state) {
  Bench b;
  double total = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    // The scene's step is fixed whatever the real frame took, so a slow machine animates the same
    // motion as a fast one.
    qTimerFrameTime = 1.0f / 30;
    const auto t0 = std::chrono::steady_clock::now();
    gwListRunActionCallbacks();
    gwListFlushUpdates();
    const auto t1 = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(s);
    total += s;
    ++frames;
  }
  // The library may call this function several times while it settles the iteration count; each
  // call overwrites the value, so the last one is reported.
  gMsPerFrame = frames ? total * 1000.0 / static_cast<double>(frames) : 0;
}
BENCHMARK(BM_Animations)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("animations: %d running: %.3f ms per frame\n", kAnimations, gMsPerFrame);
  return 0;
}
