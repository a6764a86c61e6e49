// KORV3_BENCH_OWN_MAIN
// Particle puffers and planar shadows against a software frame, in one run on one core:
// whole ticks and draws of 5,000 live particles (small software sprites) per second, 64 x 64
// caster renders (render, blur, ramp) of the sample walker's tree per second, and the time of
// one 640 x 480 software frame of the sample world (made by tools/sampleData into a temporary
// folder) from its camera. The last line gives the rates and
// what 5,000 particles (one tick and one draw) and 20 casters cost in frames.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "../engine/qClass/test/sampleScene.h"
#include "../tools/sampleData.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qModel.h"
#include "qRandom.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"
#include "softwareFrame.h"

namespace {

constexpr int kW = 640, kH = 480;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

struct Tex {
  std::vector<uint16_t> texels;
  Image image{};
  TextureEntry entry{};
  Tex(int size, uint16_t (*texel)(int, int)) {
    qImgSetSize(&image, size, size);
    texels.resize(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) texels[static_cast<size_t>(y) * size + x] = texel(x, y);
    image.flags = QIMG_TWO_BYTES;
    image.pixels = texels.data();
    qRndrSetupTexture(&image);
    entry.image = &image;
    entry.state = 1;
  }
};

}  // namespace

int main() {
  qErrSetEcho(0);
  qImgInit(nullptr, 0);
  std::vector<uint16_t> frame(static_cast<size_t>(kW) * kH, 0);
  qRndrSetRenderThreads(1);  // measured on one core
  korv3test::startSoftwareFrame(frame, kW, kH);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  qMatStackReset();
  {
    Tex brick(32, samplescene::brick);
    namespace fs = std::filesystem;
    const fs::path run = fs::temp_directory_path() / "korv3_bench_puffers";
    if (sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", run.string()) != 0) {
      std::fprintf(stderr, "the sample data could not be made\n");
      return 1;
    }
    fs::current_path(run / "bin");
    SetTextureDirectory(sampledata::kTextureDir);
    qImgAddTextureArchive("world", 0, 0);
    if (gClsReadQBDFile("qbd\\world1.qbd") != 0) return 1;
    gw_node* camera = gwListFindNode(GW_LIST_CAMERAS, "camera");
    gw_node* world = camera ? gwCameraGetWorld(camera) : nullptr;
    CNodeTreeArchive library;
    gw_node* walker = library.Open(sampledata::kLibraryPath) ? library.GetTree("walker") : nullptr;
    if (!world || !walker) return 1;
    gwNodeAddChild(world, walker);
    qImgLoadTextureGroup(-1);

    // The software frame.
    auto render = [&] {
      for (auto& p : frame) p = samplescene::rgb565(60, 90, 160);
      gwCameraRender(camera, 0, 1);
    };
    render();
    const int frames = 40;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) render();
    const double frameTime = seconds(t0) / frames;

    // 5,000 live particles in front of the camera.
    qSRand(1);
    gModPuffInit();
    gModPuffer* p = gModPufferNew();
    const qVec3 at{0, 80, 300}, lo{-1, -1, -1}, hi{1, 1, 1};
    gModPufferSetPosition(p, &at);
    gModPufferSetRandomVelocityMin(p, &lo);
    gModPufferSetRandomVelocityMax(p, &hi);
    gModPufferSetJitter(p, 160);
    gModPufferSetCount(p, 250);
    gModPufferSetInterval(p, 0.01f);
    gModPufferSetLifetimeMin(p, 1000);
    gModPufferSetLifetimeMax(p, 1000);
    gModPufferSetSizeMin(p, 0.4f);
    gModPufferSetSizeMax(p, 0.8f);
    gModPufferSetDrag(p, 0.5f);
    gModPufferAddColourKey(p, 1, 1, 1, 0.8f, 0);
    gModPufferAddColourKey(p, 1, 1, 1, 0.2f, 1);
    gModPufferAddTexture(p, &brick.entry);
    gModPufferSetOn(p, 1);
    while (gModPuffParticleCount() < 5000) gModPuffTick(0.01f);
    gModPufferSetOn(p, 0);
    const int live = gModPuffParticleCount();
    const int ticks = 200;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < ticks; ++i) gModPuffTick(0.001f);
    const double tickTime = seconds(t0) / ticks;
    render();  // leaves the camera's view set
    const int draws = 100;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < draws; ++i) {
      gModPuffDrawAll();
      qRndrFlushTransparent();
    }
    const double drawTime = seconds(t0) / draws;
    gModPuffShutdown();

    // The walker's shadow, 64 x 64.
    ShadowCaster* c = gModShadowCreate();
    gModShadowSetImageSize(c, 64, 64);
    gModShadowSetNode(c, walker);
    gModShadowSetEnabled(c, 1);
    const qVec3 sun{0.4f, -1, 0.3f};
    const int casters = 2000;
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < casters; ++i) gModShadowRender(c, &sun, 0);
    const double casterTime = seconds(t0) / casters;
    int covered = 0;
    for (int i = 0; i < 64 * 64; ++i) covered += c->image->pixels[i] != c->image->pixels[0];
    gModShadowFree(c);
    library.Close();

    std::printf("software frame of the sample world: %.3f ms (%d frames)\n", frameTime * 1e3, frames);
    std::printf("%d particles: tick %.3f ms, draw %.3f ms\n", live, tickTime * 1e3, drawTime * 1e3);
    std::printf("64 x 64 caster: %.3f ms, %d shaded pixels\n", casterTime * 1e3, covered);
    std::printf(
        "puffers: ticks %.0f/s, draws %.0f/s, casters %.0f/s, 5000 particles %.2f frames, 20 casters %.2f frames\n",
        1.0 / tickTime, 1.0 / drawTime, 1.0 / casterTime, (tickTime + drawTime) / frameTime,
        20 * casterTime / frameTime);
  }
  gClsTerminate();
  gModShutdown();
  qRndrShutdown();
  qImgShutdown();
  return 0;
}
