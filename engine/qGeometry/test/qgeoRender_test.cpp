// The sample world with a crater: a 12-point hole cut into a ground tile and filled with a
// bowl of generated polygons draws as its reference picture, with no gap between the ground
// and the bowl.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../../../tools/sampleData.h"
#include "geoFixture.h"
#include "qDEClient.h"
#include "qRender.h"
#include "softwareFrame.h"
#include "testSupport.h"

namespace {

constexpr int kW = 640, kH = 480;
constexpr uint16_t kGap = 0xF81F;  // magenta: whatever shows it was never drawn

TEST(PatchRender, CraterInTheSampleWorldHasNoCracks) {
  qErrSetEcho(0);
  const std::string sources = std::string(KORV3_SOURCE_DIR) + "/data/sample";
  ASSERT_EQ(sampledata::make(sources, "run"), 0);
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path("run/bin");
  std::vector<uint16_t> frame;
  qListPoolInit(64);
  ASSERT_EQ(korv3test::startSoftwareFrame(frame, kW, kH), 0);
  qImgInit(nullptr, 0);
  SetTextureDirectory(sampledata::kTextureDir);
  qImgAddTextureArchive(sampledata::kTextureFamily, 0, 0);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  ASSERT_EQ(gClsReadQBDFile(sampledata::kWorldPath), 0);
  qImgLoadTextureGroup(-1);
  gw_node* camera = gwListFindNode(GW_LIST_CAMERAS, "camera");
  gw_node* tile = gwListFindNode(GW_LIST_ALL, "ground_4_4");  // centred on (128, 128)
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(tile, nullptr);
  tile->flags |= GW_NODE_CAN_MODIFY;

  // A 12-point crater in world space, at (-20, 10) in the tile's own space (the tile stands
  // at (128, 0, 128)), its rim on the ground once cut.
  const qVec3 at{128, 0, 128};
  std::vector<qVec3> outline;
  for (int i = 0; i < 12; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / 12;
    outline.push_back({at.x - 20 + 45 * std::cos(a), 0, at.z + 10 + 45 * std::sin(a)});
  }
  gw_node* cellNodes[1] = {tile};
  gw_partition_cell cell{};
  cell.node_count = 1;
  cell.nodes = cellNodes;
  qgeo_set_point_window(at.x - 20, 0, at.z + 10, 45);
  qgeo_patch* patch = qgeo_patch_new();
  ASSERT_EQ(ClipPatch(12, outline.data(), &cell, patch), 1);
  gw_node* bowl = nullptr;
  Model3D* model = qgeo_patch_make_node(&patch->entries[0], tile, &bowl);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(qgeo_patch_apply(patch), 0);

  // The bowl, under the tile in its space: a triangle from each rim edge down to the centre,
  // wound as the ground is (counter-clockwise in x and -z), coloured as the rim's ground where
  // the window (in world space) knows it.
  const int n = patch->pointCount;
  std::vector<qVec3> rim(patch->points, patch->points + n);
  double turn = 0;
  for (int i = 0; i < n; ++i) turn += rim[i].x * -rim[(i + 1) % n].z - rim[(i + 1) % n].x * -rim[i].z;
  if (turn < 0) std::reverse(rim.begin(), rim.end());
  float depth = 0;
  for (const qVec3& p : rim) depth += p.y / static_cast<float>(n);
  const qVec3 centre{-20, depth - 18, 10};
  Material* earth = qgeo_rgb_material(110, 80, 50);
  for (int i = 0; i < n; ++i) {
    const qVec3 a = rim[i], b = rim[(i + 1) % n];
    qVec3 tri[3] = {centre, {a.x - at.x, a.y, a.z - at.z}, {b.x - at.x, b.y, b.z - at.z}};
    qVec3 colours[3] = {{70, 50, 30}, {110, 80, 50}, {110, 80, 50}};
    qgeo_find_window_point(&a, &colours[1]);
    qgeo_find_window_point(&b, &colours[2]);
    EXPECT_NE(qgeo_generate_polygon(model, 3, tri, earth, nullptr, nullptr, colours), 1);
  }
  gwNodeSetModel(bowl, model);  // bounds of the filled model
  gwListFlushUpdates();

  // Looking down into the crater from above its rim: nothing but ground in view.
  gwCameraSetTranslate(camera, 108, 95, 225);
  gwCameraSetRotate(camera, -0.95f, 0, 0);
  for (auto& p : frame) p = kGap;
  ASSERT_EQ(gwCameraRender(camera, 0, 1), 0);
  int gaps = 0;
  for (uint16_t p : frame) gaps += p == kGap;
  EXPECT_EQ(gaps, 0);
  EXPECT_EQ(korv3test::comparePicture16(korv3test::testDir() + "/crater.ppm", frame.data(), kW, kH, kW * 2, 6), "");

  std::free(patch->points);
  qgeo_patch_free(patch);
  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  qRndrShutdown();
  qPathListFreeDefault();
  qListPoolTerm();
  std::filesystem::current_path(home);
}

}  // namespace
