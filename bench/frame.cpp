// KORV3_BENCH_OWN_MAIN
// Whole frames of two worlds: the sample world of `make run` (tools/sampleData, made into a
// temporary folder) seen from its circling camera, and a world of 16 x 16 cells of 512 units holding 2000 nodes (256
// textured ground tiles, one per cell, and 1744 boxes, textured or flat, scattered over the cells) drawn into a 640 x
// 480 5-6-5 frame from a camera sweeping round the world's centre, one frame per iteration, through both paths: the
// software rasteriser on one core (gwCameraRender), and the hardware path (gwCameraRenderHW) on the OpenGL device
// (Mesa's llvmpipe when no GPU is there) and on the recording device, which draws nothing: the engine's own share of a
// hardware frame. The counter fps is frames per second; a line per world sums the three up, the 16 x 16-cell world's
// last. The software frames are measured on one core (KORV3_RENDER_THREADS=1) for those lines, and again on every
// core (the render workers drawing row bands), whose lines come first; so does the frame trip of a 640 x 480 display:
// a colour fill of the back buffer, the flip that copies it to the display and the hand-over to the backend.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <filesystem>
#include <string>

#include "../tools/sampleData.h"
#include "core/plCore.h"
#include "frameWorld.h"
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

using frameworld::boxModel;
using frameworld::kH;
using frameworld::kW;
using frameworld::rgb565;
using frameworld::Tex;
using frameworld::World;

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

double gFps[2][3] = {};       // [sample world, cell world][software, hardware on GL, recorded]
double gAllCoresFps[2] = {};  // [sample world, cell world] software on every core
double gTripMicros = 0;       // one clear + copy + present
int gAllCoresThreads = 0;     // threads that drew the all-cores frames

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

// The frame's clear, as the display's colour fill does it (pixel pairs stored as wide as the
// processor allows), left to the rasteriser as the view begins: on every core each band
// fills its own rows before it draws them, so the fill is not a serial part of the frame.
void clearFrame() {
  if (qRndrFillAtReset(0x3A5F) != 0) std::abort();  // the frame is 5-6-5
}

// The threads that draw a software frame: state.range(0), 0 for every core.
struct Threads {
  explicit Threads(int64_t n) { qRndrSetRenderThreads(n == 1 ? 1 : 0); }
  ~Threads() { qRndrSetRenderThreads(0); }
};

void BM_SampleWorld(benchmark::State& state) {
  Threads threads(state.range(0));
  SampleWorld w(false);
  if (!w.camera) {
    state.SkipWithError("the sample world could not be read");
    return;
  }
  if (state.range(0) == 0) gAllCoresThreads = qRndrRenderThreads();
  float angle = 0;
  for (auto _ : state) {
    angle += 0.01f;
    w.aim(angle);
    clearFrame();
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
  Threads threads(state.range(0));
  World w;
  if (state.range(0) == 0) gAllCoresThreads = qRndrRenderThreads();
  float angle = 0;
  for (auto _ : state) {
    angle += 0.01f;
    w.aim(angle);
    clearFrame();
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
// The frame trip on the headless display: fill the back buffer, flip it to the display (a
// copy), which hands the picture to the backend.
void BM_FrameTrip(benchmark::State& state) {
  plCoreInit();
  plVidResetDeviceList();
  plVidDevice* dev = nullptr;
  plVidSurface* primary = nullptr;
  plVidSurface* back = nullptr;
  plVidSurfaceDesc desc;
  desc.caps = PLV_CAPS_PRIMARY | PLV_CAPS_FLIP;
  desc.backBuffers = 1;
  if (plVidCreate(nullptr, &dev) != PLV_OK || plVidSetCooperativeLevel(dev, nullptr, true) != PLV_OK ||
      plVidSetDisplayMode(dev, kW, kH, 16) != PLV_OK || plVidCreateSurface(dev, desc, &primary) != PLV_OK ||
      plVidGetBackBuffer(primary, &back) != PLV_OK) {
    state.SkipWithError("no display surface");
  } else {
    uint16_t colour = 0x3A5F;
    for (auto _ : state) {
      plVidColorFill(back, nullptr, colour);
      plVidFlip(primary, 0);
      colour ^= 0x0101;
    }
  }
  plVidReleaseSurface(primary);
  if (dev) plVidRelease(dev);
  plCoreShutdown();
}

BENCHMARK(BM_FrameTrip)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_SampleWorld)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Frame)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_SampleWorld)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_SampleWorldHW, gl, "gl")->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_SampleWorldHW, recorded, "record")->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK(BM_Frame)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_FrameHW, gl, "gl")->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_FrameHW, recorded, "record")->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// Keeps each run's frames per second for the summary line.
class Summary : public benchmark::ConsoleReporter {
 public:
  Summary() : benchmark::ConsoleReporter(OO_Tabular) {}  // no colours: the last line stays plain
  void ReportRuns(const std::vector<Run>& runs) override {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string name = r.benchmark_name();
      if (name.rfind("BM_FrameTrip", 0) == 0) {
        gTripMicros = r.GetAdjustedRealTime();
        continue;
      }
      auto it = r.counters.find("fps");
      if (it == r.counters.end()) continue;
      // The software runs carry their thread argument: /0 every core, /1 one core.
      if (name.find("/0/") != std::string::npos || (name.size() > 2 && name.compare(name.size() - 2, 2, "/0") == 0)) {
        gAllCoresFps[name.rfind("BM_Sample", 0) == 0 ? 0 : 1] = it->second.value;
        continue;
      }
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
  std::printf("frame trip: 640 x 480 clear + copy + present %.1f us\n", gTripMicros);
  for (int w = 0; w < 2; ++w) {
    const double one = gFps[w][0], all = gAllCoresFps[w];
    std::printf("%s: software on all cores (%d threads) %.1f fps, one core %.1f fps, %.2f x one core\n", names[w],
                gAllCoresThreads, all, one, one > 0 ? all / one : 0);
  }
  for (int w = 0; w < 2; ++w) {
    const double* f = gFps[w];
    const double share = f[2] > 0 && f[0] > 0 ? 100.0 * f[0] / f[2] : 0;
    std::printf("%s: software %.1f fps, hardware %.1f fps (llvmpipe), hardware engine share %.0f%%\n", names[w], f[0],
                f[1], share);
  }
  return 0;
}
