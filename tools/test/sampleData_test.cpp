// The sample world and library load through the engine as the program loads them: the world
// draws ground, buildings and fog from its camera, the library gives the walker, and making
// the set twice gives the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../imgSample.h"
#include "../sampleData.h"
#include "qRandom.h"
#include "qRender.h"
#include "softwareFrame.h"
#include "testSupport.h"

namespace {

class SampleData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sampledata::make(std::string(KORV3_SOURCE_DIR) + "/data/sample", "run"), 0);
    // The program runs in bin\, beside data\.
    std::filesystem::current_path("run/bin");
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    ASSERT_EQ(korv3test::startSoftwareFrame(frame_, 640, 480), 0);
    qImgInit(nullptr, 0);
    SetTextureDirectory(sampledata::kTextureDir);
    qImgAddTextureArchive(sampledata::kTextureFamily, 0, 0);
    gModInit();
    gModCreateModelArray();
    gClsInit();
    gClsStartScene();
  }
  void TearDown() override {
    library_.Close();
    gClsTerminate();
    gModShutdown();
    qImgShutdown();
    qRndrShutdown();
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
    std::filesystem::current_path("../..");
  }

  std::vector<uint16_t> frame_;
  CNodeTreeArchive library_;
};

TEST_F(SampleData, TheWorldDrawsAndTheWalkerLoads) {
  ASSERT_EQ(gClsReadQBDFile(sampledata::kWorldPath), 0);
  gw_node* camera = gwListFindNode(GW_LIST_CAMERAS, "camera");
  ASSERT_NE(camera, nullptr);
  gw_node* world = gwCameraGetWorld(camera);
  ASSERT_NE(world, nullptr);
  const auto* w = static_cast<const gw_world*>(world->class_data);
  EXPECT_EQ(w->columns * w->rows, 16);
  EXPECT_EQ(w->light_count, 1);
  EXPECT_EQ(w->fog_state, 1u);
  // Ground tiles sit in several cells; buildings are there by name.
  int cellsWithNodes = 0;
  for (int r = 0; r < w->rows; ++r)
    for (int c = 0; c < w->columns; ++c) cellsWithNodes += w->row_table[r][c].node_count > 0;
  EXPECT_EQ(cellsWithNodes, 16);
  EXPECT_NE(gwListFindNode(GW_LIST_ALL, "tower"), nullptr);
  // The limb stubs a mech shows where it lost a limb wait, unseen, in the world.
  for (const char* stub : {"larm_stub01.flt", "rarm_stub01.flt", "lleg_stub01.flt", "rleg_stub01.flt"}) {
    gw_node* n = gwListFindNode(GW_LIST_ALL, stub);
    ASSERT_NE(n, nullptr) << stub;
    EXPECT_FALSE(n->flags & GW_NODE_ACTIVE) << stub;
  }

  ASSERT_EQ(library_.Open(sampledata::kLibraryPath), 1);
  for (const char* tree : {"mech_threnn.flt", "mech_threnn_1.flt", "mech_threnn_hud.flt"})
    EXPECT_GE(library_.Find(tree), 0) << tree;
  gw_node* walker = library_.GetTree("walker");
  ASSERT_NE(walker, nullptr);
  EXPECT_EQ(walker->child_count, 5);
  gwNodeAddChild(world, walker);
  qImgLoadTextureGroup(-1);
  EXPECT_EQ(qErrCount("the default texture is used"), 0);
  for (int i = 0; i < qImgTextureCount(); ++i)
    EXPECT_NE(qImgTextureFromIndex(i)->image, qImgGetDefaultImage()) << qImgTextureFromIndex(i)->name;

  for (auto& p : frame_) p = 0;
  ASSERT_EQ(gwCameraRender(camera, 0, 1), 0);
  // Sky and fog, ground, and the buildings' colours: many colours, nothing left unpainted
  // below the horizon.
  std::set<uint16_t> colours(frame_.begin(), frame_.end());
  EXPECT_GT(colours.size(), 50u);
  for (int x = 0; x < 640; x += 7) EXPECT_NE(frame_[static_cast<size_t>(470) * 640 + x], 0) << x;
  EXPECT_TRUE(walker->flags & GW_NODE_DRAWN);
}

// The ground under a few hundred seeded points is the height field's triangle there: each
// 64-unit square of the ground is cut along its diagonal into the triangles (0,0)-(0,1)-(1,1)
// and (0,0)-(1,1)-(1,0) of the square's corners, whose heights follow data/sample/world.qrd.
TEST_F(SampleData, GroundHeightFollowsTheHeightField) {
  ASSERT_EQ(gClsReadQBDFile(sampledata::kWorldPath), 0);
  gw_node* world = gwCameraGetWorld(gwListFindNode(GW_LIST_CAMERAS, "camera"));
  ASSERT_NE(world, nullptr);
  auto height = [](double x, double z) { return 14 * std::sin(x * 0.011f) * std::cos(z * 0.009f); };
  const float buildings[][2] = {{-260, -180}, {220, -260}, {-120, 140}, {60, 220}, {340, 120}, {-380, 260}};
  qSRand(21);
  int tested = 0;
  while (tested < 300) {
    const float x = -1020 + 2040 * static_cast<float>(qRand()) / static_cast<float>(QRAND_MAX);
    const float z = -1020 + 2040 * static_cast<float>(qRand()) / static_cast<float>(QRAND_MAX);
    bool nearBuilding = false;
    for (const auto& b : buildings) nearBuilding |= std::hypot(x - b[0], z - b[1]) < 130;
    if (nearBuilding) continue;
    const double x0 = -1024 + 64 * std::floor((x + 1024) / 64), z0 = -1024 + 64 * std::floor((z + 1024) / 64);
    const double fx = (x - x0) / 64, fz = (z - z0) / 64;
    const double h00 = height(x0, z0), h10 = height(x0 + 64, z0), h01 = height(x0, z0 + 64),
                 h11 = height(x0 + 64, z0 + 64);
    const double expected =
        fz >= fx ? h00 + fz * (h01 - h00) + fx * (h11 - h01) : h00 + fx * (h10 - h00) + fz * (h11 - h10);
    gw_di_result r{};
    const qVec3 p{x, 100, z};
    ASSERT_EQ(gwDIGroundHeight(world, &p, &r), 0);
    ASSERT_EQ(r.count, 1) << x << ", " << z;
    EXPECT_NEAR(r.hits[0].point.y, expected, 0.001) << x << ", " << z;
    EXPECT_EQ(std::string(r.hits[0].node->description).rfind("ground_", 0), 0u);
    ++tested;
  }
}

TEST(SampleDataFiles, MakingTheSetAgainGivesTheSameFiles) {
  const std::string source = std::string(KORV3_SOURCE_DIR) + "/data/sample";
  ASSERT_EQ(sampledata::make(source, "one"), 0);
  ASSERT_EQ(sampledata::make(source, "two"), 0);
  for (const char* file : {sampledata::kWorld, sampledata::kLibrary, sampledata::kTextures})
    EXPECT_TRUE(korv3test::readBytes(std::string("one/") + file) == korv3test::readBytes(std::string("two/") + file))
        << file;
}

// Each sample chassis drawn alone against a plain sky, from in front at 50 m through the
// game's camera (0.9 rad high, 640 x 480), reads as a walker: it fills at least 15% of the
// frame's height, two legs stand apart below a torso wider than they are, and the near and
// far models both draw. With KORV3_PICTURE_DIR set, the pictures are written there.
TEST_F(SampleData, TheChassisReadsAsAWalkerAtFiftyMetres) {
  // The skins, as the image tool writes them, in the family the program reads them from.
  imgsample::Random rnd;
  qImgArchiveContents skins;
  skins.images = imgsample::mechSkins(rnd);
  ASSERT_TRUE(qImgArchiveWrite("../data/common/textures/mechtexS.qbd", skins));
  qImgAddTextureArchive("mechtexS", 0, 0);
  ASSERT_EQ(library_.Open(sampledata::kLibraryPath), 1);
  gw_node* world = gwWorldNew();
  gwWorldSetOrigin(world, -1024, 1024);
  gwWorldSetExtents(world, 2048, -2048);
  gwWorldSetPartition(world, 2048.0f, -2048.0f);
  gw_node* window = gwWindowNew();
  gwWindowSetResolution(window, 640, 480);
  gwWindowSetOrigin(window, 0, 0);
  gw_node* camera = gwCameraNew();
  gwCameraSetWorld(camera, world);
  gwCameraSetWindow(camera, window);
  gwCameraSetNearFarClip(camera, 1.0f, 1500.0f);
  gwCameraSetFOV(camera, 1.2f, 0.9f);
  gwNodeAddChild(world, camera);
  gwCameraSetObjectHSETest(0);
  // The camera at a cockpit's height 50 m in front of the mech, looking at it (it faces -z).
  gwCameraSetTranslate(camera, 0, 6, -50);
  gwCameraSetRotate(camera, 0, 3.14159265f, 0);
  const uint16_t sky = sampledata::rgb565(150, 180, 220);
  std::vector<std::string> names;
  for (const sampledata::ChassisModel& c : sampledata::kChassisModels)
    for (const char* suffix : {".flt", "_1.flt"}) names.push_back(std::string("mech_") + c.name + suffix);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    gw_node* mech = library_.GetTree(name.c_str());
    ASSERT_NE(mech, nullptr);
    qImgLoadTextureGroup(-1);
    EXPECT_EQ(qErrCount("the default texture is used"), 0);
    gwNodeAddChild(world, mech);
    gwListFlushUpdates();
    std::fill(frame_.begin(), frame_.end(), sky);
    ASSERT_EQ(gwCameraRenderNode(camera, mech, 0), 0);
    if (const char* dir = std::getenv("KORV3_PICTURE_DIR"))
      korv3test::writePpm16(std::string(dir) + "/" + name + "_50m.ppm", frame_.data(), 640, 480, 640 * 2, 6);
    auto solid = [&](int x, int y) { return frame_[static_cast<size_t>(y) * 640 + x] != sky; };
    int top = -1, bottom = -1;
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (solid(x, y)) {
          if (top < 0) top = y;
          bottom = y;
          break;
        }
    ASSERT_GE(top, 0) << "the mech is drawn";
    const int height = bottom - top + 1;
    EXPECT_GE(height, 480 * 15 / 100);
    // A row's runs of mech pixels and the span from its first to its last.
    struct Row {
      int runs = 0, first = -1, last = -1;
    };
    auto row = [&](int y) {
      Row r;
      for (int x = 0; x < 640; ++x)
        if (solid(x, y)) {
          if (x == 0 || !solid(x - 1, y)) ++r.runs;
          if (r.first < 0) r.first = x;
          r.last = x;
        }
      return r;
    };
    // The shins a quarter of the height up; the torso the widest row from three fifths up to
    // the top (where its arms or wings stand out).
    const Row legs = row(bottom - height / 4);
    Row torso;
    for (int y = top; y <= bottom - height * 3 / 5; ++y)
      if (const Row r = row(y); r.last - r.first > torso.last - torso.first) torso = r;
    EXPECT_EQ(legs.runs, 2) << "two legs, apart";
    EXPECT_GT(torso.last - torso.first, 3 * (legs.last - legs.first) / 2) << "a torso wider than the legs";
    EXPECT_GT(torso.first, 0);
    EXPECT_LT(torso.last, 639);
    if (const char* dir = std::getenv("KORV3_PICTURE_DIR")) {
      // And from its front left at 30 m, for a person to look at.
      gwCameraSetTranslate(camera, -21, 8, -21);
      gwCameraSetRotate(camera, 0, -2.3561945f, 0);
      std::fill(frame_.begin(), frame_.end(), sky);
      ASSERT_EQ(gwCameraRenderNode(camera, mech, 0), 0);
      korv3test::writePpm16(std::string(dir) + "/" + name + "_side.ppm", frame_.data(), 640, 480, 640 * 2, 6);
      gwCameraSetTranslate(camera, 0, 6, -50);
      gwCameraSetRotate(camera, 0, 3.14159265f, 0);
    }
    gwNodeRemoveChild(world, mech);
    gwListFlushUpdates();
  }
  gwNodeRemoveChild(world, camera);
  gwNodeFree(camera);
  gwNodeFree(window);
  gwNodeFree(world);
}

// The arm tracks of a chassis' motions are the arms' and hands' places from the torso: the
// rig the motions are written for must put them where the chassis' model has them, or a mech
// that starts to walk throws its arms off its shoulders.
TEST(SampleChassisRig, TheMotionsArmsRestWhereTheModelPutsThem) {
  for (const sampledata::ChassisModel& c : sampledata::kChassisModels) {
    SCOPED_TRACE(c.name);
    const motionsample::Rig* rig = nullptr;
    for (const motionsample::Rig& r : motionsample::kRigs)
      if (std::string(r.name) == c.name) rig = &r;
    ASSERT_NE(rig, nullptr);
    EXPECT_EQ(rig->scale, c.scale);
    const struct {
      const char* part;
      const float* at;
      float mirror;
    } rows[] = {{"larm", rig->arm, 1}, {"rarm", rig->arm, -1}, {"lhand", rig->hand, 1}, {"rhand", rig->hand, -1}};
    for (const auto& row : rows) {
      const sampledata::MechPart* p = nullptr;
      for (size_t i = 0; i < c.partCount; ++i)
        if (std::string(c.parts[i].name) == row.part) p = &c.parts[i];
      ASSERT_NE(p, nullptr) << row.part;
      EXPECT_FLOAT_EQ(p->at.x, row.mirror * row.at[0]) << row.part;
      EXPECT_FLOAT_EQ(p->at.y, row.at[1]) << row.part;
      EXPECT_FLOAT_EQ(p->at.z, row.at[2]) << row.part;
      EXPECT_EQ(p->pitch, 0.0f) << row.part << " rests unturned, as its still track";
    }
  }
}

}  // namespace
