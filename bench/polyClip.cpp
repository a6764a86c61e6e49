// KORV3_BENCH_OWN_MAIN
// Terrain cuts against the frame rate: a 16-point crater outline cut out of a ground tile of
// the sample world (ClipPatch into new models, not applied, so every cut sees the same ground),
// random convex pairs through the clipper, and a software frame of the sample world drawn in
// the same run (640 x 480, 5-6-5, one core). Last line:
//   polyClip: crater C us, pairs P/s, crater cut X frames
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../tools/sampleData.h"
#include "qDEClient.h"
#include "qGeometry.h"
#include "qRandom.h"
#include "qRender.h"
#include "softwareFrame.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 640, kH = 480;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Draws n angles and sorts them, so the points run around the circle in order and the outline is
// convex. The result is flat x, y, z triples with z = 0, hence 3n floats. Equal draws are kept, so
// neighbouring points may coincide.
std::vector<float> randomConvex(float cx, float cy, float r, int n) {
  std::vector<float> a;
  for (int i = 0; i < n; ++i) a.push_back(6.2831853f * static_cast<float>(qRand()) / 32767.0f);
  std::sort(a.begin(), a.end());
  std::vector<float> p;
  for (float t : a) p.insert(p.end(), {cx + r * std::cos(t), cy + r * std::sin(t), 0});
  return p;
}

}  // namespace

int main() {
  // The process id in the folder name keeps two runs at the same time from sharing, and deleting,
  // each other's data.
  const std::string root =
      (std::filesystem::temp_directory_path() / ("korv3-bench-polyclip-" + std::to_string(::getpid()))).string();
  const std::string sources = std::string(KORV3_SOURCE_DIR) + "/data/sample";
  if (sampledata::make(sources, root) != 0) return 1;
  // Remembered because the run moves into the temporary tree, which is deleted at the end.
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(root + "/bin");
  std::vector<uint16_t> frame(static_cast<size_t>(kW) * kH);
  qListPoolInit(64);
  qRndrSetRenderThreads(1);  // measured on one core
  korv3test::startSoftwareFrame(frame, kW, kH);
  qImgInit(nullptr, 0);
  SetTextureDirectory(sampledata::kTextureDir);
  qImgAddTextureArchive(sampledata::kTextureFamily, 0, 0);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  if (gClsReadQBDFile(sampledata::kWorldPath) != 0) {
    std::fprintf(stderr, "polyClip: the sample world cannot be read\n");
    return 1;
  }
  qImgLoadTextureGroup(-1);
  gw_node* camera = gwListFindNode(GW_LIST_CAMERAS, "camera");
  gw_node* world = gwListFindNode(GW_LIST_WORLDS, "world1");
  // The world node serves only as a check: without it the tile is not looked up, and one message
  // covers all the missing pieces.
  gw_node* tile = world ? gwListFindNode(GW_LIST_ALL, "ground_3_3") : nullptr;
  if (!camera || !tile || !tile->graphics_data) {
    std::fprintf(stderr, "polyClip: no camera or no ground tile ground_3_3 in the sample world\n");
    return 1;
  }
  tile->flags |= GW_NODE_CAN_MODIFY;

  // Frames.
  const int frames = 60;
  float angle = 0;
  auto t0 = Clock::now();
  for (int i = 0; i < frames; ++i) {
    // The camera moves along a circle of radius 520 at height 90, and its heading follows the same
    // angle, so it keeps its attitude towards the centre. 60 steps of 0.01 cover 0.6 radians.
    angle += 0.01f;
    gwCameraSetTranslate(camera, 520 * std::sin(angle), 90, 520 * std::cos(angle));
    gwCameraSetRotate(camera, -0.18f, angle, 0);
    // Filling the 307200 pixels lies inside the timed span, so the frame figure includes it.
    for (auto& p : frame) p = 0xBDFA;
    gwCameraRender(camera, 0, 1);
  }
  const double frameUs = seconds(t0, Clock::now()) / frames * 1e6;

  // Crater cuts (the tile's model space: a circle of radius 40 off the tile's centre).
  gw_node* cellNodes[1] = {tile};
  // A hand-made cell that holds just this tile, so the cut has a single node to work on. It
  // borrows the local array, which must outlive the cuts.
  gw_partition_cell cell{};
  cell.node_count = 1;
  cell.nodes = cellNodes;
  std::vector<qVec3> crater;
  for (int i = 0; i < 16; ++i) {
    // The outline starts at (53, 7) for i = 0 and passes (13, 47) at i = 4. The first point is not
    // repeated at the end.
    const float a = 6.2831853f * static_cast<float>(i) / 16;
    crater.push_back({13 + 40 * std::cos(a), 0, 7 + 40 * std::sin(a)});
  }
  const int cuts = 200;
  double cutTotal = 0;
  int cut = 0;
  for (int i = 0; i < cuts; ++i) {
    qgeo_patch* patch = qgeo_patch_new();
    // Only ClipPatch is between the two clock readings; creating the patch and releasing it are
    // left out of the crater figure.
    auto a = Clock::now();
    cut = ClipPatch(16, crater.data(), &cell, patch);
    cutTotal += seconds(a, Clock::now());
    // The new models belong to this loop, as the patch is not applied. They are freed before the
    // pair arrays that lead to them, and those before the patch itself.
    for (int e = 0; e < patch->entryCount; ++e) {
      for (int k = 0; k < patch->entries[e].pairCount; ++k) gModModelFree(patch->entries[e].pairs[k].model);
      std::free(patch->entries[e].pairs);
    }
    std::free(patch->points);
    qgeo_patch_free(patch);
  }
  // Checks the last cut only, which speaks for the others because each one gets the same outline
  // and the same ground.
  if (cut != 1) {
    std::fprintf(stderr, "polyClip: the crater cut %d nodes\n", cut);
    return 1;
  }
  const double craterUs = cutTotal / cuts * 1e6;

  // Random convex pairs.
  qSRand(7);
  std::vector<std::vector<float>> regions, subjects;
  for (int i = 0; i < 2000; ++i) {
    // Each polygon has 4 to 12 points, on a circle of radius 3 whose centre lies in a 5 x 5
    // square. Centres can be up to about 7.07 apart, more than two radii, so a pair need not
    // overlap. The fixed seed repeats the same pairs on every run of a build.
    regions.push_back(randomConvex(5.0f * qRand() / 32767.0f, 5.0f * qRand() / 32767.0f, 3, 4 + qRand() % 9));
    subjects.push_back(randomConvex(5.0f * qRand() / 32767.0f, 5.0f * qRand() / 32767.0f, 3, 4 + qRand() % 9));
  }
  auto p0 = Clock::now();
  int rounds = 0;
  // The clock is read only after a full pass over the 2000 pairs, so at least one pass is made and
  // the span ends a little over one second. Setting up and freeing the clipper count towards each
  // pair.
  do {
    for (size_t i = 0; i < regions.size(); ++i) {
      WeilerClipper* c = weiler_init(regions[i].data(), static_cast<int>(regions[i].size() / 3), 0);
      WeilerResult r{};
      weiler_clip(c, 3, subjects[i].data(), static_cast<int>(subjects[i].size() / 3), &r);
      weiler_free_result(&r);
      weiler_free(c);
    }
    ++rounds;
  } while (seconds(p0, Clock::now()) < 1.0);
  const double pairsPerSecond = rounds * static_cast<double>(regions.size()) / seconds(p0, Clock::now());

  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  qRndrShutdown();
  qPathListFreeDefault();
  qListPoolTerm();
  // The current directory lies inside the tree about to be removed, so the process leaves it
  // first. The error code keeps a failed removal from throwing and losing the results.
  std::filesystem::current_path(home);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  std::printf("frame %.0f us (sample world, 640 x 480, software)\n", frameUs);
  // The last figure is the cost of one cut in frames: a cut of 500 us beside a frame of 2000 us
  // prints 0.250.
  std::printf("polyClip: crater %.0f us, pairs %.0f/s, crater cut %.3f frames\n", craterUs, pairsPerSecond,
              craterUs / frameUs);
  return 0;
}
