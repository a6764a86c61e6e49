// The sample world (tools/sampleData) read from its scene file, written again, and drawn by
// gwCameraRender into a 640 x 480 5-6-5 frame from a camera circling it as the start-up state
// does (one core); and strips built over a textured height field.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../tools/sampleData.h"
#include "qRender.h"
#include "softwareFrame.h"

namespace {

// Three of the benchmarks each build a Sample, which makes its files, moves the process into their
// bin folder and starts the engine there; the relative scene and texture paths they use resolve
// only while it lives. Its destructor stops the engine and moves back, so the next benchmark
// starts from nothing. The strips benchmark makes no Sample and starts and stops just the modules
// it needs.
constexpr int kW = 640, kH = 480;

// The sample made once into a temporary run tree; the engine started in its bin folder.
struct Sample {
  std::string root;
  // Taken by the member initialiser, before the constructor body changes folder, so that the
  // destructor can return to it.
  std::filesystem::path home = std::filesystem::current_path();
  std::vector<uint16_t> frame = std::vector<uint16_t>(static_cast<size_t>(kW) * kH);

  Sample() {
    // The process id keeps two runs at once apart; Samples within one process reuse the same path,
    // one after another.
    root = (std::filesystem::temp_directory_path() / ("korv3-bench-scene-" + std::to_string(::getpid()))).string();
    const std::string sources = std::string(KORV3_SOURCE_DIR) + "/data/sample";
    if (sampledata::make(sources, root) != 0) std::abort();
    std::filesystem::current_path(root + "/bin");
    qListPoolInit(64);
    korv3test::startSoftwareFrame(frame, kW, kH);
    qImgInit(nullptr, 0);
    SetTextureDirectory(sampledata::kTextureDir);
    qImgAddTextureArchive(sampledata::kTextureFamily, 0, 0);
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
  }
  ~Sample() {
    gClsTerminate();
    gModShutdown();
    qImgShutdown();
    qRndrShutdown();
    qPathListFreeDefault();
    qListPoolTerm();
    // The process leaves the tree before it is removed, and the error code keeps a failed removal
    // from throwing out of the destructor.
    std::filesystem::current_path(home);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

void BM_ReadSampleWorld(benchmark::State& state) {
  Sample s;
  for (auto _ : state)
    if (gClsReadQBDFile(sampledata::kWorldPath) != 0) state.SkipWithError("read failed");
}
BENCHMARK(BM_ReadSampleWorld)->Unit(benchmark::kMillisecond);

void BM_WriteSampleWorld(benchmark::State& state) {
  Sample s;
  // Read once outside the loop, so that only the writing is timed.
  gClsReadQBDFile(sampledata::kWorldPath);
  for (auto _ : state)  // flushed to the disk before it is put in place
    if (gClsWriteQBDFile("qbd\\again.qbd") != 0) state.SkipWithError("write failed");
}
BENCHMARK(BM_WriteSampleWorld)->Unit(benchmark::kMillisecond);

void BM_SampleWorldFrame(benchmark::State& state) {
  Sample s;
  gClsReadQBDFile(sampledata::kWorldPath);
  qImgLoadTextureGroup(-1);
  gw_node* camera = gwListFindNode(GW_LIST_CAMERAS, "camera");
  float angle = 0;
  for (auto _ : state) {
    // At 0.01 radian a frame, one circle takes about 628 frames. The same angle sets both place
    // and heading, so the camera keeps its bearing to the centre.
    angle += 0.01f;
    gwCameraSetTranslate(camera, 520 * std::sin(angle), 90, 520 * std::cos(angle));
    gwCameraSetRotate(camera, -0.18f, angle, 0);
    // Clearing all 307,200 pixels lies inside the loop and counts toward the frame time.
    for (auto& p : s.frame) p = 0xBDFA;
    gwCameraRender(camera, 0, 1);
    benchmark::DoNotOptimize(s.frame.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleWorldFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A textured height field of 16 x 16 squares (512 triangles with normals) joined into strips.
void BM_BuildStrips(benchmark::State& state) {
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qListPoolInit(64);
  qImgInit(nullptr, 0);
  gModInit();
  gModCreateModelArray();
  Material t{};
  MatlNew(&t);
  t.texture = TextureAdd("turf");
  t.flags |= QMATL_TEXTURED;
  Material* turf = gModMatlGet(&t);
  Model3D* field = gModModelNew();
  // Height depends on the grid corner alone, so neighbouring squares agree on shared corners: p(1,
  // 0) at x = 3 equals p(0, 0) at x = 4.
  auto h = [](int x, int z) { return 3.0f * std::sin(static_cast<float>(x) * 0.7f) * std::cos(static_cast<float>(z)); };
  const qVec3 up[3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  for (int x = 0; x < 16; ++x)
    for (int z = 0; z < 16; ++z) {
      auto p = [&](int dx, int dz) { return qVec3{float(x + dx) * 8, h(x + dx, z + dz), float(z + dz) * 8}; };
      auto uv = [&](int dx, int dz) { return qVec2{float(x + dx) * 0.25f, float(z + dz) * 0.25f}; };
      // Both triangles share the diagonal from (0, 0) to (1, 1) and wind the same way.
      qVec3 a[3] = {p(0, 0), p(0, 1), p(1, 1)}, b[3] = {p(0, 0), p(1, 1), p(1, 0)};
      const qVec2 ua[3] = {uv(0, 0), uv(0, 1), uv(1, 1)}, ub[3] = {uv(0, 0), uv(1, 1), uv(1, 0)};
      gModModelAddPolygon(field, 3, a, up, ua, 0, nullptr, nullptr, turf, 0, 0, nullptr, nullptr);
      gModModelAddPolygon(field, 3, b, up, ub, 0, nullptr, nullptr, turf, 0, 0, nullptr, nullptr);
    }
  int strips = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Building strips changes the model, so each round works on a fresh copy of the 512 triangles;
    // copying and freeing stay outside the timing.
    Model3D* m = gModModelCopy(field, 0, 0);
    state.ResumeTiming();
    gModBuildStrips(m, 0x7FFFFFFF, 4);
    strips = m->polygonCount;
    state.PauseTiming();
    gModModelFree(m);
    state.ResumeTiming();
  }
  state.counters["polygons_after"] = strips;
  gModShutdown();
  qImgShutdown();
  qListPoolTerm();
}
BENCHMARK(BM_BuildStrips)->Unit(benchmark::kMicrosecond);

}  // namespace
