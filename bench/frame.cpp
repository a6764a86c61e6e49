// KORV3_BENCH_OWN_MAIN
// Whole frames of two worlds: the sample world of `make run` (tools/sampleData, made into a
// temporary folder) seen from its circling camera, and a world of 16 x 16 cells of 512 units holding 2000 nodes (256
// textured ground tiles, one per cell, and 1744 boxes, textured or flat, scattered over the cells) drawn into a 640 x
// 480 5-6-5 frame from a camera sweeping round the world's centre, one frame per iteration, through both paths: the
// software rasteriser on one core (gwCameraRender), and the hardware path (gwCameraRenderHW) on the OpenGL device
// (Mesa's llvmpipe when no GPU is there) and on the recording device, which draws nothing: the engine's own share of a
// hardware frame. The counter fps is frames per second; a line per world sums the three up, the 16 x 16-cell world's
// last.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <filesystem>
#include <string>

#include "../tools/sampleData.h"
#include "core/plCore.h"
#include "gl/plGl.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "softwareFrame.h"
#include "video/plVideo.h"

namespace {

constexpr int kW = 640, kH = 480;

uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

struct Tex {
  std::vector<uint16_t> texels;
  Image image{};
  TextureEntry entry{};
  explicit Tex(int size, int seed) {
    qImgSetSize(&image, size, size);
    texels.resize(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        texels[static_cast<size_t>(y) * size + x] =
            ((x / 8 + y / 8) & 1) ? rgb565(60 + seed * 40, 140, 50) : rgb565(120, 90 + seed * 30, 60);
    image.flags = QIMG_TWO_BYTES;
    image.pixels = texels.data();
    qRndrSetupTexture(&image);
    entry.image = &image;
    entry.state = 1;
    std::strcpy(entry.name, "bench");
  }
};

Model3D* boxModel(float half, Material* m) {
  Model3D* model = gModModelNew();
  qVec3 c[8];
  qMat34 id{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qBox b{{-half, -half, -half}, {half, half, half}};
  qMatTransformBox(&id, &b, c);
  static constexpr int faces[6][4] = {{0, 4, 7, 3}, {0, 1, 5, 4}, {5, 1, 2, 6},
                                      {7, 6, 2, 3}, {0, 3, 2, 1}, {4, 5, 6, 7}};
  const qVec2 uv[4] = {{0, 1}, {0, 0}, {1, 0}, {1, 1}};
  for (const auto& f : faces) {
    qVec3 p[4] = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
    gModModelAddPolygon(model, 4, p, nullptr, uv, 0, nullptr, nullptr, m, 0, 0, nullptr, nullptr);
  }
  return model;
}

intptr_t windowProc(void*, const plMsg&) { return 0; }

// The display opened in hardware mode on a 3-D device ("gl" or "record").
struct HardwareDisplay {
  plWindow window = nullptr;
  bool open = false;
  explicit HardwareDisplay(const char* device) {
    plCoreInit();
    plVidResetDeviceList();
    plGlSelect(device);
    window = plWindowCreate("frame", "frame", plRect{0, 0, kW, kH}, windowProc, nullptr);
    std::fflush(stdout);
    qVidInit();
    open = qVidSelectDevice(0) == 1 && qVidOpen(window, 1, 1, 5) == 0;
    plGlRecordKeep(false);
  }
  ~HardwareDisplay() {
    qVidClose();
    qVidSelectDevice(-1);  // software rendering again for whatever runs next
    plWindowDestroy(window);
    plGlRecordKeep(true);
    plGlSelect(nullptr);
    plCoreShutdown();
  }
};

struct World {
  std::vector<uint16_t> frame;
  Tex ground{64, 0}, brick{32, 1};
  gw_node* camera = nullptr;
  bool hardware = false;

  explicit World(bool hw = false) : frame(static_cast<size_t>(kW) * kH, 0), hardware(hw) {
    qErrSetEcho(0);
    qImgInit(nullptr, 0);
    if (hardware) {
      for (Tex* t : {&ground, &brick}) t->entry.texture = qVidDriver.CreateTexture("bench", &t->image, 0, 0, 0);
    } else {
      korv3test::startSoftwareFrame(frame, kW, kH);
    }
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
    qMatStackReset();

    gw_node* world = gwWorldNew();
    gwWorldSetOrigin(world, -4096, 4096);
    gwWorldSetExtents(world, 8192, -8192);
    gwWorldSetPartition(world, 512, -512);
    gw_node* window = gwWindowNew();
    gwWindowSetResolution(window, kW, kH);
    camera = gwCameraNew();
    gwCameraSetWorld(camera, world);
    gwCameraSetWindow(camera, window);
    gwCameraSetFOV(camera, 1.2f, 0.9f);
    gwCameraSetNearFarClip(camera, 1, 2500);
    gwCameraSetLODMultiplier(camera, 1);
    gw_node* sun = gwLightNew();
    gwLightSetDirectedSource(sun);
    gwLightSetOrientation(sun, -0.9f, 0.6f, 0);
    gwLightSetColor(sun, 1, 1, 1);
    gwLightSetDiffuse(sun, 0.8f);
    gwLightSetAmbient(sun, 0.3f);
    gwLightSetRanges(sun, 20000, 30000);
    gwWorldAddLight(world, sun);

    Material t{};
    MatlNew(&t);
    t.flags |= QMATL_TEXTURED;
    t.texture = &ground.entry;
    Material* grass = gModMatlGet(&t);
    t.texture = &brick.entry;
    Material* bricks = gModMatlGet(&t);
    MatlNew(&t);
    t.color[0] = 200;
    t.pixel = rgb565(200, 40, 30);
    Material* red = gModMatlGet(&t);

    auto place = [&](Model3D* m, float x, float y, float z) {
      gw_node* n = gwObject3DNew();
      gwNodeSetModel(n, m);
      gwObject3DSetTranslate(n, x, y, z);
      gwListFlushUpdates();
      gwNodeAddChild(world, n);
    };
    // One ground tile per cell, shared by all.
    Model3D* tile = gModModelNew();
    qVec3 g[4] = {{-256, 0, -256}, {-256, 0, 256}, {256, 0, 256}, {256, 0, -256}};
    const qVec2 guv[4] = {{0, 0}, {0, 8}, {8, 8}, {8, 0}};
    gModModelAddPolygon(tile, 4, g, nullptr, guv, 0, nullptr, nullptr, grass, 0, 0, nullptr, nullptr);
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j)
        place(tile, -4096.0f + 256.0f + 512.0f * static_cast<float>(i), 0,
              -4096.0f + 256.0f + 512.0f * static_cast<float>(j));
    Model3D* texturedBox = boxModel(15, bricks);
    Model3D* flatBox = boxModel(12, red);
    uint32_t state = 12345;
    auto next = [&]() {
      state = state * 214013u + 2531011u;
      return static_cast<float>((state >> 16) & 0x7FFF) / 32767.0f;
    };
    for (int i = 0; i < 1744; ++i) {
      const float x = -4000 + 8000 * next(), z = -4000 + 8000 * next();
      place(i % 3 ? texturedBox : flatBox, x, 15, z);
    }
  }
  ~World() {
    gClsTerminate();
    gModShutdown();
    if (hardware) {
      for (Tex* t : {&ground, &brick}) qVidDriver.FreeTexture(t->entry.texture);
    } else {
      qRndrShutdown();
    }
    qImgShutdown();
  }
  void aim(float angle) {
    gwCameraSetTranslate(camera, 1500 * std::sin(angle), 80, 1500 * std::cos(angle));
    gwCameraSetRotate(camera, -0.12f, angle, 0);
  }
};

double gFps[2][3] = {};  // [sample world, cell world][software, hardware on GL, recorded]

// The sample world read from its scene file, its textures from their archive, the camera
// circling it as the start-up state's does.
struct SampleWorld {
  std::vector<uint16_t> frame;
  gw_node* camera = nullptr;
  bool hardware;
  std::filesystem::path home;
  explicit SampleWorld(bool hw) : frame(static_cast<size_t>(kW) * kH, 0), hardware(hw) {
    qErrSetEcho(0);
    home = std::filesystem::current_path();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "korv3-bench-frame";
    std::filesystem::create_directories(dir);
    if (!std::filesystem::exists(dir / "bin" / "qbd" / "world1.qbd"))
      sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", dir.string());
    std::filesystem::current_path(dir / "bin");
    qImgInit(nullptr, 0);
    if (!hardware) korv3test::startSoftwareFrame(frame, kW, kH);
    gModInit();
    SetTextureDirectory("..\\data\\common\\textures");
    qImgAddTextureArchive("world", 0, 0);
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
    qMatStackReset();
    if (gClsReadQBDFile("qbd\\world1.qbd") == 0) camera = gwListFindNode(GW_LIST_CAMERAS, "camera");
    qImgLoadTextureGroup(-1);
  }
  ~SampleWorld() {
    gClsTerminate();
    gModShutdown();
    qImgShutdown();
    if (!hardware) qRndrShutdown();
    std::filesystem::current_path(home);
  }
  void aim(float angle) {
    auto* c = static_cast<gw_camera*>(camera->class_data);
    const float radius = std::sqrt(c->translate.x * c->translate.x + c->translate.z * c->translate.z);
    gwCameraSetTranslate(camera, radius * std::sin(angle), c->translate.y, radius * std::cos(angle));
    gwCameraSetRotate(camera, c->rotate.x, angle, 0);
  }
};

void BM_SampleWorld(benchmark::State& state) {
  SampleWorld w(false);
  if (!w.camera) {
    state.SkipWithError("the sample world could not be read");
    return;
  }
  float angle = 0;
  for (auto _ : state) {
    angle += 0.01f;
    w.aim(angle);
    for (auto& p : w.frame) p = 0x3A5F;
    gwCameraRender(w.camera, 0, 1);
    benchmark::DoNotOptimize(w.frame.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SampleWorldHW(benchmark::State& state, const char* device) {
  HardwareDisplay display(device);
  if (!display.open) {
    state.SkipWithError("no 3-D device could be opened");
    return;
  }
  {
    SampleWorld w(true);
    if (!w.camera) {
      state.SkipWithError("the sample world could not be read");
      return;
    }
    float angle = 0;
    for (auto _ : state) {
      angle += 0.01f;
      w.aim(angle);
      qVidClearRenderSurface(nullptr);
      gwCameraRenderHW(w.camera, 0);
      plGlFinish();
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// One hardware frame: cleared, drawn, and waited for.
void BM_FrameHW(benchmark::State& state, const char* device) {
  HardwareDisplay display(device);
  if (!display.open) {
    state.SkipWithError("no 3-D device could be opened");
    return;
  }
  {
    World w(true);
    float angle = 0;
    for (auto _ : state) {
      angle += 0.01f;
      w.aim(angle);
      qVidClearRenderSurface(nullptr);
      gwCameraRenderHW(w.camera, 0);
      plGlFinish();
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Frame(benchmark::State& state) {
  World w;
  float angle = 0;
  for (auto _ : state) {
    angle += 0.01f;
    w.aim(angle);
    for (auto& p : w.frame) p = 0x3A5F;
    gwCameraRender(w.camera, 0, 1);
    benchmark::DoNotOptimize(w.frame.data());
  }
  // KORV3_FRAME_PPM=path keeps the last frame as a picture, to see what was measured.
  if (const char* path = std::getenv("KORV3_FRAME_PPM")) {
    if (FILE* f = std::fopen(path, "wb")) {
      std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
      for (uint16_t p : w.frame) {
        const unsigned char c[3] = {static_cast<unsigned char>((p >> 11) << 3),
                                    static_cast<unsigned char>(((p >> 5) & 63) << 2),
                                    static_cast<unsigned char>((p & 31) << 3)};
        std::fwrite(c, 1, 3, f);
      }
      std::fclose(f);
    }
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SampleWorld)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_SampleWorldHW, gl, "gl")->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_SampleWorldHW, recorded, "record")->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_FrameHW, gl, "gl")->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_FrameHW, recorded, "record")->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Keeps each run's frames per second for the summary line.
class Summary : public benchmark::ConsoleReporter {
 public:
  Summary() : benchmark::ConsoleReporter(OO_Tabular) {}  // no colours: the last line stays plain
  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      auto it = r.counters.find("fps");
      if (it == r.counters.end()) continue;
      const std::string name = r.benchmark_name();
      const int world = name.rfind("BM_Sample", 0) == 0 ? 0 : 1;
      const int slot = name.find("recorded") != std::string::npos ? 2 : name.find("/gl") != std::string::npos ? 1 : 0;
      gFps[world][slot] = it->second.value;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  setenv("KORV3_BACKEND", "headless", 0);
  benchmark::Initialize(&argc, argv);
  Summary reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const char* names[2] = {"frame (sample world)", "frame"};
  for (int w = 0; w < 2; ++w) {
    const double* f = gFps[w];
    const double share = f[2] > 0 && f[0] > 0 ? 100.0 * f[0] / f[2] : 0;
    std::printf("%s: software %.1f fps, hardware %.1f fps (llvmpipe), hardware engine share %.0f%%\n", names[w], f[0],
                f[1], share);
  }
  return 0;
}
