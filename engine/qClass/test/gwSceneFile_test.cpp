// The binary scene file: the sample scene written, read into a fresh engine and drawn again;
// nodes the file cannot hold; reloading models; refused and damaged files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../gwSceneFile.h"
#include "clsFixture.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qRender.h"
#include "sampleScene.h"
#include "softwareFrame.h"
#include "testSupport.h"

namespace {

using samplescene::kHeight;
using samplescene::kWidth;

// Reads a little-endian word, low byte first. The top byte is widened to unsigned before the
// shift, because a byte of 128 or more shifted by 24 would not fit a signed int. The index is not
// checked, so at + 3 must lie inside the vector.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// The counterpart of get32: it overwrites four bytes in place and does not grow the vector, so at
// + 3 must already exist. A value of 26 is stored as 1A 00 00 00.
void scenePut32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The view is given its length explicitly, since scene files are full of zero bytes that would end
// a C string.
void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
  korv3test::writeFile(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}
// The file written again is the same, and the first bytes where it is not are shown.
void expectSameBytes(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second) {
  // Equal sizes make second[i] valid in the loop. Being fatal, a mismatch here returns from this
  // helper, but the test that called it goes on.
  ASSERT_EQ(second.size(), first.size());
  // After 20 differing bytes the loop stops, so one shifted section does not flood the log. The
  // comma before ++shown keeps the failure and its count under the same if.
  for (size_t i = 0, shown = 0; i < first.size() && shown < 20; ++i)
    if (first[i] != second[i])
      ADD_FAILURE() << "byte " << i << ": " << int(first[i]) << " then " << int(second[i]), ++shown;
}

// The scene graph, models, images and the rasteriser started, with the sample scene's
// textures in a texture archive.
class SceneFileTest : public ClsTest {
 protected:
  // The archive has to be on disk before startImages adds it, and the reader is up before either.
  // If the frame cannot be started, the fatal check leaves the remaining steps undone and
  // googletest skips the test body.
  void SetUp() override {
    ClsTest::SetUp();
    qListPoolInit(64);
    qRdrInit(nullptr);
    ASSERT_EQ(korv3test::startSoftwareFrame(frame_, kWidth, kHeight), 0);
    writeTextures();
    startImages();
    gModInit();
    gModCreateModelArray();
  }
  // The scene goes first, then the models its nodes point to, then the rasteriser and the images.
  // restart stops its modules in the same relative order.
  void TearDown() override {
    ClsTest::TearDown();
    gModShutdown();
    qRndrShutdown();
    qImgShutdown();
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }

  // Each texel function is sampled over an n by n square, row by row, to make the 16-bit pixels of
  // one archive item.
  static void writeTextures() {
    auto item = [](const char* name, int n, uint16_t (*texel)(int, int)) {
      std::vector<uint16_t> px(static_cast<size_t>(n) * n);
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) px[static_cast<size_t>(y) * n + x] = texel(x, y);
      return qImgArchiveItem16(name, n, n, px.data());
    };
    qImgArchiveContents c;
    // These names are the ones sampleScene asks for with TextureAdd, so the two lists must stay in
    // step.
    c.images = {item("grass", 64, samplescene::grass), item("brick", 32, samplescene::brick),
                item("signa", 16, samplescene::signA), item("signb", 16, samplescene::signB)};
    std::filesystem::create_directories("tex");
    // The archive writer reports success with 1, unlike the scene file functions, which return 0.
    ASSERT_EQ(qImgArchiveWrite("tex/texture.qbd", c), 1);
  }
  // Shared by SetUp and restart. The archive is named without folder or extension, so the texture
  // directory is set before it is added; the file is tex/texture.qbd from writeTextures.
  static void startImages() {
    qImgInit(nullptr, 0);
    SetTextureDirectory("tex");
    qImgAddTextureArchive("texture", 0, 0);
  }
  // A fresh engine: every module stopped and started again.
  void restart() {
    // The frame buffer, the list pool and the reader started in SetUp stay as they are, and the
    // files on disk survive too, which is what lets a test write a scene, restart and read it
    // back.
    gClsTerminate();
    gModShutdown();
    qImgShutdown();
    gClsInit();
    gClsStartScene();
    startImages();
    gModInit();
    gModCreateModelArray();
  }

  // The textures are registered and loaded before the scene is built from their handles. The world
  // is left in world_ as a side effect, while the camera is returned for drawing.
  gw_node* sampleScene() {
    samplescene::Textures t{TextureAdd("grass"), TextureAdd("brick"), TextureAdd("signa"), TextureAdd("signb")};
    qImgLoadTextureGroup(-1);
    const samplescene::Scene s = samplescene::build(t);
    world_ = s.world;
    return s.camera;
  }

  // Returns the text of the comparison with the reference picture, which is empty when they match,
  // so callers compare it with "".
  std::string render(gw_node* cam, const char* reference) {
    // Each pixel is painted over before drawing. Without this, places the scene leaves open would
    // still show the picture drawn before.
    for (auto& p : frame_) p = samplescene::rgb565(60, 90, 160);  // the sky
    EXPECT_EQ(gwCameraRender(cam, 0, 1), 0);
    return korv3test::comparePicture16(korv3test::testDir() + "/" + reference, frame_.data(), kWidth, kHeight,
                                       kWidth * 2, 6);
  }

  // A small scene: world (2 x 2 cells), window, camera, light, an object in a cell with a
  // box model and a child of its own.
  struct Small {
    // Plain pointers to nodes of the engine's pool; the struct owns nothing, and reading another
    // scene or restarting replaces what they point to.
    gw_node *world, *window, *camera, *light, *parent, *child;
  };
  // Makes six nodes in use, a number later tests rely on. The world is made first and so sits in
  // slot 0 of a fresh pool.
  Small small() {
    Small s{};
    s.world = gwWorldNew();
    gwWorldSetOrigin(s.world, -1024, 1024);
    gwWorldSetExtents(s.world, 2048, -2048);
    // The extents of 2048 divided by cells of 1024 give two columns and two rows. The z values are
    // negative because rows run from z 1024 down to -1024.
    gwWorldSetPartition(s.world, 1024, -1024);
    s.window = gwWindowNew();
    s.camera = gwCameraNew();
    gwCameraSetWorld(s.camera, s.world);
    gwCameraSetWindow(s.camera, s.window);
    s.light = gwLightNew();
    gwWorldAddLight(s.world, s.light);
    // One material serves all six faces of both boxes.
    Material* red = samplescene::flat(200, 0, 0);
    Material* const faces[6] = {red, red, red, red, red, red};
    // At x 100 and z -100 the object is 1124 units from the origin corner along both axes. 1124 /
    // 1024 rounds down to 1, so it lies in column 1, row 1.
    s.parent = samplescene::place(s.world, samplescene::box({5, 5, 5}, faces), 100, 5, -100);
    gwNodeSetDescription(s.parent, "parent");
    s.child = object("child", 0, 10, 0);
    gwNodeSetModel(s.child, samplescene::box({1, 1, 1}, faces));
    gwNodeAddChild(s.parent, s.child);
    gwListFlushUpdates();
    return s;
  }

  // The 16-bit pixels the software rasteriser draws into. It must outlive the rasteriser, which
  // TearDown shuts down before the fixture is destroyed.
  std::vector<uint16_t> frame_;
  // Set by sampleScene; it stays null in tests that build the small scene.
  gw_node* world_ = nullptr;
};

// Runs write, draw, restart, read, write again and draw again. The slot tables taken before the
// restart are what the scene read back is measured against.
TEST_F(SceneFileTest, SampleSceneSurvivesAFreshEngineAndDrawsTheSame) {
  gw_node* cam = sampleScene();
  // Both writes in this test come before the drawing of their scene. Drawing changes nodes, for
  // instance by setting GW_NODE_DRAWN, so a file written after it might differ for reasons
  // unrelated to reading.
  ASSERT_EQ(gClsWriteQBDFile("scene.qbd"), 0);
  const std::vector<uint8_t> first = korv3test::readBytes("scene.qbd");
  ASSERT_EQ(render(cam, "scene_plain.ppm"), "");  // textures from the archive draw as the test's

  // Slot indices are kept instead of pointers, because a node read back must be in the same slot
  // but may be at another address.
  const int camIndex = gClsNodeToIndex(cam), worldIndex = gClsNodeToIndex(world_);
  const int windowIndex = gClsNodeToIndex(gwCameraGetWindow(cam));
  std::vector<std::string> names;
  std::vector<uint32_t> classes;
  for (int i = 0; i < gwNodeCountAllocated(); ++i) {
    // gClsIndexToNode hands out free slots as well, so the second call, which gives -1 for a free
    // one, decides whether there is a node. Free slots are noted with an empty name and the marker
    // class 99.
    gw_node* n = gClsNodeToIndexUsed(gClsIndexToNode(i)) >= 0 ? gClsIndexToNode(i) : nullptr;
    names.push_back(n ? n->description : "");
    classes.push_back(n ? n->class_type : 99);
  }
  const int models = gModModelCount(), materials = gModMatlGetUsedCount(), used = gwNodeCountUsed();

  restart();
  ASSERT_EQ(gClsReadQBDFile("scene.qbd"), 0);
  qImgLoadTextureGroup(-1);
  EXPECT_EQ(gwNodeCountUsed(), used);
  EXPECT_EQ(gModModelCount(), models);
  EXPECT_EQ(gModMatlGetUsedCount(), materials);
  for (int i = 0; i < gwNodeCountAllocated(); ++i) {
    gw_node* n = gClsNodeToIndexUsed(gClsIndexToNode(i)) >= 0 ? gClsIndexToNode(i) : nullptr;
    // The marker 99 makes this check cover free slots too: a slot that was free must still be
    // free, and a used one must hold the same class.
    ASSERT_EQ(n ? n->class_type : 99, classes[i]) << i;
    EXPECT_EQ(n ? n->description : "", names[i]) << i;
  }
  gw_node* readCam = gClsIndexToNode(camIndex);
  // Finding the camera by name shows that reading also enters nodes in the per-class lists, beyond
  // filling their slots.
  EXPECT_EQ(gwListFindNode(GW_LIST_CAMERAS, "camera"), readCam);
  EXPECT_EQ(gwCameraGetWorld(readCam), gClsIndexToNode(worldIndex));
  EXPECT_EQ(gwCameraGetWindow(readCam), gClsIndexToNode(windowIndex));
  const auto* w = static_cast<const gw_world*>(gClsIndexToNode(worldIndex)->class_data);
  ASSERT_EQ(w->light_count, 1);
  // A world keeps a direct pointer to the class data of its lights beside the light nodes. An
  // address cannot come from a file, so reading has to set it to the data of the light just read.
  EXPECT_EQ(w->light_data[0], w->lights[0]->class_data);

  ASSERT_EQ(gClsWriteQBDFile("again.qbd"), 0);
  expectSameBytes(first, korv3test::readBytes("again.qbd"));
  EXPECT_EQ(render(readCam, "scene_plain.ppm"), "");
}

TEST_F(SceneFileTest, HeaderAndSlotsOfASmallPool) {
  Small s = small();
  gw_node* gone = object("gone");
  // Taken while the node still exists, as its pointer means nothing once it has been deleted.
  const int goneIndex = gClsNodeToIndex(gone);
  gwNodeDeleteTree(gone);
  // Deletion and purge both come before the write, which is expected to find this slot free and at
  // the head of the chain.
  gwListPurge();
  ASSERT_EQ(gClsWriteQBDFile("small.qbd"), 0);
  const std::vector<uint8_t> b = korv3test::readBytes("small.qbd");
  EXPECT_EQ(get32(b, 0), GW_QBD_MAGIC);
  EXPECT_EQ(get32(b, 4), 27u);
  EXPECT_EQ(get32(b, 12), 36u);
  EXPECT_EQ(get32(b, 24), 2500u);
  EXPECT_EQ(static_cast<int>(get32(b, 28)), goneIndex);  // the slot released last is free first
  // The header word at 32 holds the byte position of the slot records. They are 212 bytes each, so
  // slot 2 starts 424 bytes further on.
  const size_t slots = get32(b, 32);
  // The camera's record names its world and window by slot index.
  const size_t camSlot = slots + 212 * static_cast<size_t>(gClsNodeToIndex(s.camera));
  // The last word of a slot record packs two things. In a used slot the low 24 bits are the byte
  // position of the node's class data, with GW_SLOT_IN_USE above them; in a free slot the low bits
  // are the index of the next free slot.
  const size_t camData = get32(b, camSlot + 208) & 0xFFFFFF;
  EXPECT_EQ(get32(b, camSlot + 208) & GW_SLOT_IN_USE, GW_SLOT_IN_USE);
  EXPECT_EQ(static_cast<int>(get32(b, camData)), gClsNodeToIndex(s.world));
  EXPECT_EQ(static_cast<int>(get32(b, camData + 4)), gClsNodeToIndex(s.window));
  // All bits set is -1 as a signed word, the same value gClsNodeToIndex gives for a null node.
  EXPECT_EQ(get32(b, camData + 8), 0xFFFFFFFFu);

  restart();
  ASSERT_EQ(gClsReadQBDFile("small.qbd"), 0);
  EXPECT_EQ(gwNodeCountAllocated(), 2500);
  // The free chain comes back in its order, so the next node made takes the slot that was at its
  // head when the file was written.
  EXPECT_EQ(gClsNodeToIndex(gwNodeNew()), goneIndex);
  gw_node* parent = gwListFindNode(GW_LIST_ALL, "parent");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(parent) % 64, 0u);  // read slots start on a cache line too
  ASSERT_EQ(parent->child_count, 1);
  EXPECT_STREQ(parent->children[0]->description, "child");
  EXPECT_EQ(parent->children[0]->parents[0], parent);
  // The count is built up from the nodes read: one node uses this model, so one reference.
  EXPECT_EQ(gModModelRefCount(parent->graphics_data), 1);
  // The object lies in its cell of the world read.
  gw_node* world = gClsIndexToNode(0);
  gw_partition_cell* cell = gwWorldGetCell(world, parent->cell_column, parent->cell_row);
  ASSERT_NE(cell, nullptr);
  // The cell holds the parent alone. The child hangs below the parent and is not entered in the
  // cell itself.
  ASSERT_EQ(cell->node_count, 1);
  EXPECT_EQ(cell->nodes[0], parent);
}

// A sequence node has no form in the file, so it must vanish from the lists of its neighbours as
// well, or those would name a slot that holds nothing.
TEST_F(SceneFileTest, SequenceNodesAreLeftOutOfEveryList) {
  Small s = small();
  gw_node* seq = gwSequenceNew();
  gwNodeSetDescription(seq, "seq");
  gw_node* shown = object("shown");
  gwSequenceAddChild(seq, shown, 0, 1.0f);
  gwNodeAddChild(s.parent, seq);
  ASSERT_EQ(s.parent->child_count, 2);
  const int seqIndex = gClsNodeToIndex(seq);
  // Cleared here so that the counts below cover the reports of this write alone.
  qErrClearRecords();
  ASSERT_EQ(gClsWriteQBDFile("seq.qbd"), 0);
  EXPECT_EQ(qErrCount("Unrecognized node class type"), 1);
  EXPECT_EQ(qErrCount("is not stored in the scene file"), 2);  // the parent's and the child's lists

  restart();
  ASSERT_EQ(gClsReadQBDFile("seq.qbd"), 0);
  gw_node* parent = gwListFindNode(GW_LIST_ALL, "parent");
  // The list had two entries before the write. It closes up over the one left out instead of
  // keeping a hole.
  ASSERT_EQ(parent->child_count, 1);
  EXPECT_STREQ(parent->children[0]->description, "child");
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "seq"), nullptr);
  // The sequence's child is stored in its own right; it loses just its link to the sequence.
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "shown")->parent_count, 0);
  // No node read names a free slot, and the sequence's slot is free for the next node.
  for (int i = 0; i < gwNodeCountAllocated(); ++i) {
    gw_node* n = gClsIndexToNode(i);
    if (gClsNodeToIndexUsed(n) < 0) continue;
    for (int c = 0; c < n->child_count; ++c) EXPECT_GE(gClsNodeToIndexUsed(n->children[c]), 0);
    for (int p = 0; p < n->parent_count; ++p) EXPECT_GE(gClsNodeToIndexUsed(n->parents[p]), 0);
  }
  EXPECT_EQ(gClsNodeToIndex(gwNodeNew()), seqIndex);
  // A link left pointing at the freed slot would now reach the node just made there, so the count
  // is checked once more.
  EXPECT_EQ(parent->child_count, 1);
}

TEST_F(SceneFileTest, ModelsReloadFromALongPath) {
  Small s = small();
  const std::string dir = "a_folder_with_a_rather_long_name/and_another_one_below_it/and_a_third_to_pass_100";
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/scene.qbd";
  ASSERT_GT(path.size(), 80u);  // far beyond the 46 characters once remembered
  ASSERT_EQ(gClsWriteQBDFile(path.c_str()), 0);
  // The terrain deforms: both models change in memory.
  const qVec3 parentCorner = s.parent->graphics_data->vertices[0];
  // Only the vertices in memory change; the file written above keeps the original corner heights.
  s.parent->graphics_data->vertices[0].y -= 3;
  s.child->graphics_data->vertices[0].y -= 3;
  const int models = gModModelCount();
  // No scene has been read in this test, so the path used here is the one remembered from the
  // write. The argument 1 takes the reload down to the child too, as its restored corner shows.
  ASSERT_EQ(gClsReloadModels(s.parent, 1), 0);
  EXPECT_EQ(s.parent->graphics_data->vertices[0].y, parentCorner.y);
  // The boxes have half sizes 5 and 1, so corresponding corners differ by a factor of five: 5 / 5
  // gives 1.
  EXPECT_EQ(s.child->graphics_data->vertices[0].y, parentCorner.y / 5);
  EXPECT_EQ(gModModelCount(), models);  // the deformed models were given back
  EXPECT_EQ(gModModelRefCount(s.parent->graphics_data), 1);
  // Freeing the scene forgets the path.
  gClsFreeScene();
  gw_node* n = gwObject3DNew();
  // With no path remembered there is nothing to reload from, and the call returns 1.
  EXPECT_EQ(gClsReloadModels(n, 0), 1);
}

// Each case spoils one thing in the header and expects its own message, so the kind, the version
// and the length are told apart. The short case keeps 20 bytes, which ends before the words at 24,
// 28 and 32.
TEST_F(SceneFileTest, FilesOfAnotherKindOrVersionAreRefused) {
  small();
  ASSERT_EQ(gClsWriteQBDFile("good.qbd"), 0);
  const std::vector<uint8_t> good = korv3test::readBytes("good.qbd");
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    const char* report;
  } cases[] = {
      {"version 26", [](auto& b) { scenePut32(b, 4, 26); }, "incompatible file version"},
      {"other magic", [](auto& b) { scenePut32(b, 0, 0x02971223); }, "incompatible file type"},
      {"short header", [](auto& b) { b.resize(20); }, "Error reading Brelk header data."},
  };
  for (const Case& c : cases) {
    // A new copy for each case, so that changes do not add up and the report can be traced to a
    // single one.
    std::vector<uint8_t> b = good;
    c.change(b);
    writeBytes("bad.qbd", b);
    qErrClearRecords();
    EXPECT_EQ(gClsReadQBDFile("bad.qbd"), -1) << c.what;
    EXPECT_EQ(qErrCount(c.report), 1) << c.what;
  }
  EXPECT_EQ(gClsReadQBDFile("missing.qbd"), -1);
  EXPECT_EQ(gClsReadQBDFile(""), -1);
  EXPECT_EQ(gClsWriteQBDFile(""), -1);
}

TEST_F(SceneFileTest, DamagedNodeSectionsAreRefused) {
  Small s = small();
  // All indices are taken now, because the reads below replace the scene these pointers belong to.
  const int world = gClsNodeToIndex(s.world), window = gClsNodeToIndex(s.window);
  const int camera = gClsNodeToIndex(s.camera), light = gClsNodeToIndex(s.light);
  const int parent = gClsNodeToIndex(s.parent), child = gClsNodeToIndex(s.child);
  ASSERT_EQ(gClsWriteQBDFile("good.qbd"), 0);
  const std::vector<uint8_t> good = korv3test::readBytes("good.qbd");
  const size_t slots = get32(good, 32);
  auto slot = [&](int i) { return slots + 212 * static_cast<size_t>(i); };
  // Positions come from the intact file, not from the copy being damaged, so they hold whatever a
  // case has already overwritten.
  auto data = [&](int i) { return static_cast<size_t>(get32(good, slot(i) + 208) & 0xFFFFFF); };
  // The class data of an object takes 144 bytes, so the first entry of the child's parent list
  // comes right after them.
  const size_t childParents = data(child) + 144;  // the child's class data, then its parent list
  const size_t worldLights = data(world) + 188;
  // Just six slots of 2500 are used, so 1000 names a free slot and 3000 none at all. The extents
  // give 2048 / 1024 = 2 columns, which makes 3 too many. As floats, 0xBF800000 is -1 and
  // 0x7FC00000 is not a number.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"slot count beyond the file", [](auto& b) { scenePut32(b, 24, 1000000); }},
      {"free head outside the pool", [](auto& b) { scenePut32(b, 28, 2500); }},
      {"free chain through a node", [&](auto& b) { scenePut32(b, slot(2499) + 208, static_cast<uint32_t>(parent)); }},
      {"sequence node", [&](auto& b) { scenePut32(b, slot(parent) + 52, GW_CLASS_SEQUENCE); }},
      {"unknown class", [&](auto& b) { scenePut32(b, slot(parent) + 52, 40); }},
      {"model beyond the array", [&](auto& b) { scenePut32(b, slot(parent) + 60, 5000); }},
      {"free model", [&](auto& b) { scenePut32(b, slot(parent) + 60, 1000); }},
      {"negative child count", [&](auto& b) { scenePut32(b, slot(child) + 92, 0xFFFFFFFFu); }},
      {"parent beyond the pool", [&](auto& b) { scenePut32(b, childParents, 99999); }},
      {"parent in a free slot", [&](auto& b) { scenePut32(b, childParents, 1000); }},
      {"parent that does not list it", [&](auto& b) { scenePut32(b, childParents, static_cast<uint32_t>(camera)); }},
      {"camera's world is a window", [&](auto& b) { scenePut32(b, data(camera), static_cast<uint32_t>(window)); }},
      {"camera's window is beyond", [&](auto& b) { scenePut32(b, data(camera) + 4, 3000); }},
      {"world's light is an object", [&](auto& b) { scenePut32(b, worldLights, static_cast<uint32_t>(parent)); }},
      {"light's world is a camera", [&](auto& b) { scenePut32(b, data(light) + 208, static_cast<uint32_t>(camera)); }},
      {"huge partition grid", [&](auto& b) { scenePut32(b, data(world) + 140, 100000); }},
      {"rows without columns", [&](auto& b) { scenePut32(b, data(world) + 136, 0); }},
      {"virtual map size 0", [&](auto& b) { scenePut32(b, data(world) + 84, 0); }},
      {"cell size of the wrong sign", [&](auto& b) { scenePut32(b, data(world) + 100, 0xBF800000u); }},
      {"origin not a number", [&](auto& b) { scenePut32(b, data(world) + 52, 0x7FC00000u); }},
      {"more columns than the extents give", [&](auto& b) { scenePut32(b, data(world) + 136, 3); }},
      {"object in a cell it does not name", [&](auto& b) { scenePut32(b, slot(parent) + 76, 0); }},
      {"node section cut short", [&](auto& b) { b.resize(data(child) + 10); }},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.damage(b);
    writeBytes("bad.qbd", b);
    qErrClearRecords();
    EXPECT_EQ(gClsReadQBDFile("bad.qbd"), -1) << c.what;
    // Any report will do here; the exact wording is not part of this test.
    EXPECT_GT(qErrCount(), 0) << c.what;
    // A refused file leaves no nodes in use, neither those read before the damage was found nor
    // those of the scene that was there earlier.
    EXPECT_EQ(gwNodeCountUsed(), 0) << c.what;
  }
  // The unchanged file still reads after all the refusals, so none of them left the engine in a
  // state that blocks the next read.
  ASSERT_EQ(gClsReadQBDFile("good.qbd"), 0);
  EXPECT_EQ(gwNodeCountUsed(), 6);
  (void)world;
}

TEST_F(SceneFileTest, NodesThatAreTheirOwnAncestorsAreRefused) {
  Small s = small();
  // Linked behind the scene graph's back, which refuses such links.
  gwArrayAppend(&s.child->children, &s.child->child_count, s.parent);
  // The link is made on both sides. With one side missing, the file would be refused for a parent
  // that does not list its child, and the check for loops would not be reached.
  gwArrayAppend(&s.parent->parents, &s.parent->parent_count, s.child);
  ASSERT_EQ(gClsWriteQBDFile("loop.qbd"), 0);
  // The loop now exists just in the file; the scene in memory is a tree again before anything
  // walks or frees it.
  gwArrayRemove(s.child->children, &s.child->child_count, s.parent);
  gwArrayRemove(s.parent->parents, &s.parent->parent_count, s.child);
  qErrClearRecords();
  EXPECT_EQ(gClsReadQBDFile("loop.qbd"), -1);
  EXPECT_EQ(qErrCount("Damaged scene file: node is its own ancestor"), 1);
  // The report after the section's message names the file, the section and the cause.
  EXPECT_EQ(qErrCount("loop.qbd: node section from byte "), 1);
  // The shorter text is found in both reports, the section's own message and the one naming the
  // file, hence two.
  EXPECT_EQ(qErrCount("node is its own ancestor"), 2);
}

TEST_F(SceneFileTest, AFailedWriteLeavesTheOldFile) {
  small();
  ASSERT_EQ(gClsWriteQBDFile("scene.qbd"), 0);
  const std::vector<uint8_t> before = korv3test::readBytes("scene.qbd");
  // One more node makes the new scene differ from the old file, so a write that went through would
  // show up in the comparison.
  gw_node* extra = object("extra");
  (void)extra;
  {
    // Half the old size makes the write fail partway. The braces end the limit before the checks
    // that follow.
    korv3test::FileSizeLimit limit(before.size() / 2);
    EXPECT_EQ(gClsWriteQBDFile("scene.qbd"), -1);
  }
  // Compared inside EXPECT_TRUE so that a failure does not print both files byte by byte.
  EXPECT_TRUE(korv3test::readBytes("scene.qbd") == before);
  int files = 0;
  // Counts names that begin with scene.qbd, so a temporary file formed by adding to that name
  // would be counted too.
  for (const auto& entry : std::filesystem::directory_iterator("."))
    if (entry.path().filename().string().rfind("scene.qbd", 0) == 0) ++files;
  EXPECT_EQ(files, 1);  // no temporary file left behind
}

// Nodes in slots on either side of the places where the slot array is read and written in
// pieces, and in a second pool block, come back in their slots with their links, and the
// file written again is the same.
TEST_F(SceneFileTest, NodesAnywhereInATwoBlockPoolReadBackInTheirSlots) {
  // 255 to 257 and 511 to 512 lie around multiples of 256. 2499 and 2500 are the last slot of the
  // first block and the first of the second, 2755 is 255 slots into the second, and 4999 ends the
  // pool.
  const int kept[] = {0, 1, 255, 256, 257, 511, 512, 2499, 2500, 2755, 4998, 4999};
  std::vector<gw_node*> made;
  // 5000 nodes fill two blocks of 2500 exactly. Slots of a fresh pool are handed out in order, so
  // made[i] sits in slot i, which the names and indices below depend on.
  for (int i = 0; i < 5000; ++i) made.push_back(gwObject3DNew());
  ASSERT_EQ(gwNodeCountAllocated(), 5000);
  std::vector<gw_node*> nodes;
  for (int i = 0; i < 5000; ++i) {
    if (std::find(std::begin(kept), std::end(kept), i) == std::end(kept)) {
      gwNodeDeleteTree(made[i]);
      continue;
    }
    // The name carries the slot number, so after reading it shows whether a node came back in its
    // own place.
    gwNodeSetDescription(made[i], ("n" + std::to_string(i)).c_str());
    nodes.push_back(made[i]);
  }
  // The deleted nodes are cleared away before the kept ones are linked and written.
  gwListPurge();
  // Each kept node is the parent of the next one; the last has two parents.
  for (size_t k = 0; k + 1 < nodes.size(); ++k) gwNodeAddChild(nodes[k], nodes[k + 1]);
  gwNodeAddChild(nodes[0], nodes.back());
  gwListFlushUpdates();
  ASSERT_EQ(gClsWriteQBDFile("two.qbd"), 0);
  const std::vector<uint8_t> first = korv3test::readBytes("two.qbd");

  restart();
  ASSERT_EQ(gClsReadQBDFile("two.qbd"), 0);
  EXPECT_EQ(gwNodeCountAllocated(), 5000);
  EXPECT_EQ(gwNodeCountUsed(), static_cast<int>(std::size(kept)));
  for (size_t k = 0; k < std::size(kept); ++k) {
    gw_node* n = gClsIndexToNode(kept[k]);
    ASSERT_GE(gClsNodeToIndexUsed(n), 0) << kept[k];
    EXPECT_EQ(n->description, "n" + std::to_string(kept[k]));
    if (k + 1 < std::size(kept)) {
      // At least one, not exactly one: node 0 has two children, the next in the chain and the last
      // node. The chain link was added first, so it is still at index 0.
      ASSERT_GE(n->child_count, 1) << kept[k];
      EXPECT_EQ(n->children[0], gClsIndexToNode(kept[k + 1])) << kept[k];
    }
  }
  EXPECT_EQ(gClsIndexToNode(4999)->parent_count, 2);
  // Slots 2 and 3000 were emptied above, one in each block, so the free chain is checked in both.
  EXPECT_EQ(gClsNodeToIndexUsed(gClsIndexToNode(2)), -1);
  EXPECT_EQ(gClsNodeToIndexUsed(gClsIndexToNode(3000)), -1);
  ASSERT_EQ(gClsWriteQBDFile("again.qbd"), 0);
  EXPECT_TRUE(korv3test::readBytes("again.qbd") == first);
}

// A list emptied in the running scene keeps its array; the file says only whether the list
// has entries, so the scene read from it writes the same file again.
TEST_F(SceneFileTest, ListsEmptiedInTheSceneWriteAsTheyReadBack) {
  Small s = small();
  gwCameraSetFOV(s.camera, 1.0f, 0.75f);  // a camera's projection is worked out again on reading
  // The light and the object are the sole entries of their lists, so removing them leaves lists
  // with a count of zero.
  ASSERT_EQ(gwWorldRemoveLight(s.world, s.light), 0);
  ASSERT_EQ(gwWorldRemoveChild(s.world, s.parent), 0);
  gwListFlushUpdates();
  ASSERT_EQ(gClsWriteQBDFile("emptied.qbd"), 0);
  const std::vector<uint8_t> first = korv3test::readBytes("emptied.qbd");

  restart();
  ASSERT_EQ(gClsReadQBDFile("emptied.qbd"), 0);
  const auto* w = static_cast<const gw_world*>(gClsIndexToNode(gClsNodeToIndex(s.world))->class_data);
  EXPECT_EQ(w->light_count, 0);
  ASSERT_EQ(gClsWriteQBDFile("again.qbd"), 0);
  // A mark taken from the kept array instead of the count would be set in the first file and clear
  // in the second.
  expectSameBytes(first, korv3test::readBytes("again.qbd"));
}

// What a slot or model record holds decides nothing: the free chains say which are free. A
// free record with stray bytes stays free, and a record in use that is all zeros (but for a
// model's link word) is a node or model like any other.
TEST_F(SceneFileTest, RecordsAreFreeOnlyWhenTheirChainSaysSo) {
  Small s = small();
  ASSERT_EQ(gClsWriteQBDFile("good.qbd"), 0);
  const std::vector<uint8_t> good = korv3test::readBytes("good.qbd");
  // The header word at 20 gives the start of the model section. That section opens with words of
  // its own, the number of models in use at 4 and the head of the free model chain at 8.
  const size_t slots = get32(good, 32), models = get32(good, 20);
  const int freeSlot = static_cast<int>(get32(good, 28));  // head of the free slot chain
  const int modelsUsed = static_cast<int>(get32(good, models + 4));
  const int freeModel = static_cast<int>(get32(good, models + 8));  // head of the free model chain
  // Noted before any case runs, because one of them adds a node that uses model 0 and so one
  // reference more.
  const int model0Refs = gModModelRefCount(gModModelFromIndex(0));
  auto slot = [&](int i) { return slots + 212 * static_cast<size_t>(i); };
  // Model records start after the 12 bytes of section words and are 96 bytes long; the word at 92
  // of a free one links to the next.
  auto model = [&](int i) { return models + 12 + 96 * static_cast<size_t>(i); };
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int nodes, freeNodeSlot;  // nodes in use after the read; a slot that must be free
    int modelsInUse;
  } cases[] = {
      {"as written", [](auto&) {}, 6, freeSlot, modelsUsed},
      {"free slot with stray bytes", [&](auto& b) { std::memset(&b[slot(freeSlot)], 0x5A, 40); }, 6, freeSlot,
       modelsUsed},
      {"free slot far down the chain with stray bytes", [&](auto& b) { b[slot(2499) + 100] = 1; }, 6, 2499, modelsUsed},
      {"slot in use with a record of zeros",
       [&](auto& b) {
         // The chain's head leaves the chain and holds a node of no class, with model 0.
         scenePut32(b, 28, get32(b, slot(freeSlot) + 208) & 0xFFFFFF);
         // The next free index was read from this record just above. Clearing it first would lose
         // the rest of the chain.
         std::memset(&b[slot(freeSlot)], 0, 212);
         scenePut32(b, slot(freeSlot) + 208, GW_SLOT_IN_USE);
       },
       7, 2499, modelsUsed},
      {"model in use with a record of zeros",
       [&](auto& b) {
         // The record itself is left alone. Raising the count and moving the head on to the next
         // free record is enough to make it a model in use.
         scenePut32(b, models + 4, static_cast<uint32_t>(modelsUsed + 1));
         scenePut32(b, models + 8, get32(b, model(freeModel) + 92));
       },
       6, freeSlot, modelsUsed + 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    c.change(b);
    writeBytes("changed.qbd", b);
    // A fresh engine for each case, so that node and model counts come from this file alone.
    restart();
    qErrClearRecords();
    ASSERT_EQ(gClsReadQBDFile("changed.qbd"), 0) << c.what;
    EXPECT_EQ(gwNodeCountUsed(), c.nodes) << c.what;
    EXPECT_EQ(gClsNodeToIndexUsed(gClsIndexToNode(c.freeNodeSlot)), -1) << c.what;
    EXPECT_EQ(gModModelCount(), c.modelsInUse) << c.what;
    // Seven nodes occur in one case, the slot of zeros. Zero reads as class GW_CLASS_NONE and as
    // model index 0, so the node takes a reference to the first model.
    if (c.nodes == 7) {
      gw_node* n = gClsIndexToNode(freeSlot);
      EXPECT_EQ(n->class_type, GW_CLASS_NONE);
      EXPECT_EQ(n->graphics_data, gModModelFromIndex(0));
      EXPECT_EQ(gModModelRefCount(n->graphics_data), model0Refs + 1);
    }
    // The model made from zeros is a real entry without polygons, not a free one.
    if (c.modelsInUse != modelsUsed) {
      const Model3D* m = gModModelFromIndex(freeModel);
      ASSERT_NE(m, nullptr);
      EXPECT_TRUE(m->inUse);
      EXPECT_EQ(m->polygonCount, 0);
    }
    // Whatever was read writes and reads again.
    ASSERT_EQ(gClsWriteQBDFile("again.qbd"), 0) << c.what;
    ASSERT_EQ(gClsReadQBDFile("again.qbd"), 0) << c.what;
  }
  (void)s;
}

TEST_F(SceneFileTest, SlotIndicesOfNodes) {
  gw_node* a = gwObject3DNew();
  gw_node* b = gwObject3DNew();
  EXPECT_EQ(gClsNodeToIndex(a), 0);
  EXPECT_EQ(gClsNodeToIndex(b), 1);
  EXPECT_EQ(gClsNodeToIndex(nullptr), -1);
  EXPECT_EQ(gClsIndexToNode(1), b);
  EXPECT_EQ(gClsIndexToNode(-1), nullptr);
  // The pool has a single block of 2500 at this point, so 2499 is the last valid index.
  EXPECT_EQ(gClsIndexToNode(2500), nullptr);
  // A slot inside the pool has an address even when it is free; gClsNodeToIndexUsed is the call
  // that tells the two apart.
  EXPECT_EQ(gClsNodeToIndexUsed(gClsIndexToNode(7)), -1);
  gw_node outside{};
  // A node on the stack belongs to no pool block, so it has no index.
  EXPECT_EQ(gClsNodeToIndex(&outside), -1);
}

}  // namespace
