// The node-tree archive: trees written by the tools' writer come back with their structure,
// transforms, models and materials; the cache; refused libraries and damaged trees.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../../tools/nodeTreeWrite.h"
#include "clsFixture.h"
#include "qImage.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "sampleScene.h"

namespace {

// Stores v over four existing bytes, least significant first, so 1025 (0x0401) becomes 01 04 00
// 00. There is no bounds check: at + 3 must lie inside b.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Brings up the scene, list, render, image and model tables for each test and holds one archive
// that the tests open and close. A usual test builds a tree with walker(), passes it to
// writeAndStartOver(), then opens lib.qbd and compares what GetTree returns with values noted
// beforehand.
class NodeTreeTest : public ClsTest {
 protected:
  void SetUp() override {
    ClsTest::SetUp();
    qListPoolInit(64);
    qRdrInit(nullptr);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    qImgInit(nullptr, 0);
    gModInit();
    gModCreateModelArray();
  }
  void TearDown() override {
    // Closed while the scene and the model tables still exist; the member's own destructor would
    // run only after TearDown has shut them down.
    library_.Close();
    ClsTest::TearDown();
    gModShutdown();
    qImgShutdown();
    qRdrTerm();
    qPathListFreeDefault();
    qListPoolTerm();
    // Clears the 5-6-5 format chosen in SetUp, which is not held in the fixture and would
    // otherwise carry over to the next test.
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }

  // A walker: a body with two legs, each with a foot; the body textured, the rest flat red.
  gw_node* walker(const char* name) {
    Material* metal = samplescene::textured(TextureAdd("metal"));
    Material* red = samplescene::flat(200, 30, 30);
    Material* const bodyFaces[6] = {metal, metal, metal, metal, metal, metal};
    Material* const legFaces[6] = {red, red, red, red, red, red};
    gw_node* body = object(name, 0, 30, 0);
    gwNodeSetModel(body, samplescene::box({10, 6, 8}, bodyFaces));
    // The left leg is added first, so children[0] is leg_l at x = -6 and children[1] is leg_r at x
    // = 6. With a foot under each leg, the tree has five nodes.
    for (int side : {-1, 1}) {
      gw_node* leg = object(side < 0 ? "leg_l" : "leg_r", 6.0f * side, -12, 0);
      gwObject3DSetRotate(leg, 0.2f * side, 0, 0);
      gwNodeSetModel(leg, samplescene::box({2, 10, 2}, legFaces));
      gw_node* foot = object(side < 0 ? "foot_l" : "foot_r", 0, -11, 1);
      gwNodeSetModel(foot, samplescene::box({3, 1, 4}, legFaces));
      gwNodeAddChild(leg, foot);
      gwNodeAddChild(body, leg);
    }
    gwListFlushUpdates();
    return body;
  }

  // Lists the names depth first, parent before children: walker, leg_l, foot_l, leg_r, foot_r.
  // Comparing two such lists checks the names and the order of siblings together.
  static std::vector<std::string> names(const gw_node* n) {
    std::vector<std::string> out{n->description};
    for (int i = 0; i < n->child_count; ++i)
      for (const std::string& s : names(n->children[i])) out.push_back(s);
    return out;
  }

  // Writes the trees, then empties the scene and the tables the way a new world starts.
  void writeAndStartOver(const std::vector<const gw_node*>& roots) {
    // A failed ASSERT here leaves only this helper, not the test that called it. After a
    // successful write the scene is freed, so the pointers in roots are dead on return and callers
    // must copy beforehand whatever they want to compare.
    ASSERT_EQ(nodetree::write("lib.qbd", roots), 1);
    gClsFreeScene();
    gModReset();
    gModCreateModelArray();
  }

  CNodeTreeArchive library_;
};

TEST_F(NodeTreeTest, TreesComeBackWithTheirStructureModelsAndMaterials) {
  gw_node* w = walker("walker");
  const std::vector<std::string> expected = names(w);
  // Copied by value, because the node and its matrix are gone once writeAndStartOver returns.
  const qVec3 leg = *reinterpret_cast<const qVec3*>(&gwObject3DGetMatrix(w->children[1])->T);
  const int polygons = w->graphics_data->polygonCount;
  writeAndStartOver({w});

  ASSERT_EQ(library_.Open("lib.qbd"), 1);
  const int nodesBefore = gwNodeCountUsed();
  gw_node* root = library_.GetTree("walker");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(names(root), expected);
  // One body, two legs and two feet make the five new nodes.
  EXPECT_EQ(gwNodeCountUsed(), nodesBefore + 5);
  EXPECT_EQ(root->parent_count, 0);
  ASSERT_EQ(root->child_count, 2);
  EXPECT_EQ(root->children[1]->parents[0], root);
  const qMat34* m = gwObject3DGetMatrix(root->children[1]);
  EXPECT_EQ(m->T.x, leg.x);
  EXPECT_EQ(m->T.y, leg.y);
  ASSERT_NE(root->graphics_data, nullptr);
  EXPECT_EQ(root->graphics_data->polygonCount, polygons);
  // The node is the only holder of its model; a higher count would mean the reading left a
  // reference behind.
  EXPECT_EQ(gModModelRefCount(root->graphics_data), 1);
  // Materials resolved against the engine's tables: the body's texture by name, the legs'
  // untextured material shared by every leg and foot.
  Material* body = root->graphics_data->polygons[0].material;
  ASSERT_TRUE(body->flags & QMATL_TEXTURED);
  EXPECT_EQ(body->texture, qImgFindTexture("metal"));
  Material* red = root->children[0]->graphics_data->polygons[0].material;
  EXPECT_EQ(root->children[1]->children[0]->graphics_data->polygons[3].material, red);
  EXPECT_EQ(gModMatlGetUsedCount(), 2);

  // The second request reads nothing: the same root, no new nodes.
  EXPECT_EQ(library_.GetTree("walker"), root);
  EXPECT_EQ(gwNodeCountUsed(), nodesBefore + 5);
  EXPECT_EQ(library_.GetTree("runner"), nullptr);
}

TEST_F(NodeTreeTest, TheCacheComparesCaseButTheArchiveDoesNot) {
  writeAndStartOver({walker("Walker")});
  ASSERT_EQ(library_.Open("lib.qbd"), 1);
  gw_node* first = library_.GetTree("Walker");
  // The spelling differs from the cached name, so the cache misses, but the archive still finds
  // the entry "Walker" and a second, separate tree is built from it.
  gw_node* second = library_.GetTree("WALKER");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(library_.GetTree("Walker"), first);
}

TEST_F(NodeTreeTest, AMaterialOfSeveralTreesIsResolvedOnce) {
  writeAndStartOver({walker("one"), walker("two")});
  ASSERT_EQ(library_.Open("lib.qbd"), 1);
  gw_node* one = library_.GetTree("one");
  gw_node* two = library_.GetTree("two");
  ASSERT_TRUE(one && two);
  // Equal pointers, not just equal contents: both trees must end up at the same entry of the
  // engine's material table. Ten nodes therefore use two materials, the textured one and the red
  // one.
  EXPECT_EQ(one->graphics_data->polygons[0].material, two->graphics_data->polygons[0].material);
  EXPECT_EQ(gModMatlGetUsedCount(), 2);
}

// A library whose materials were marked changed writes its table back when it closes: the
// trees read afterwards resolve to the same materials, every other entry stays, and a library
// not marked is left byte for byte as it was.
TEST_F(NodeTreeTest, AChangedMaterialTableIsWrittenBackOnClose) {
  writeAndStartOver({walker("one"), walker("two")});
  auto bytes = [] {
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen("lib.qbd", "rb")) {
      // c is an int so that EOF stays distinct from a data byte of 0xFF.
      for (int c; (c = std::fgetc(f)) != EOF;) out.push_back(static_cast<uint8_t>(c));
      std::fclose(f);
    }
    return out;
  };
  const std::vector<uint8_t> original = bytes();

  ASSERT_EQ(library_.Open("lib.qbd"), 1);
  ASSERT_NE(library_.GetTree("one"), nullptr);  // resolves both materials
  library_.Close();
  EXPECT_EQ(bytes(), original);

  // Marked after one tree was read: one resolved entry and, with the textured one
  // resolved too, its name is taken from the texture directory.
  ASSERT_EQ(library_.Open("lib.qbd"), 1);
  ASSERT_NE(library_.GetTree("one"), nullptr);
  library_.SetMaterialsChanged(true);
  library_.Close();
  // No file of this name may remain beside the library once Close has finished.
  EXPECT_FALSE(std::filesystem::exists("lib.qbd.new"));

  // Empties the scene and the model tables again, so that tree "two" has to resolve its materials
  // from the rewritten file and not from what reading "one" left in memory.
  gClsFreeScene();
  gModReset();
  gModCreateModelArray();
  ASSERT_EQ(library_.Open("lib.qbd"), 1);
  gw_node* two = library_.GetTree("two");
  ASSERT_NE(two, nullptr);
  Material* body = two->graphics_data->polygons[0].material;
  ASSERT_TRUE(body->flags & QMATL_TEXTURED);
  EXPECT_EQ(body->texture, qImgFindTexture("metal"));
  Material* red = two->children[0]->graphics_data->polygons[0].material;
  EXPECT_FALSE(red->flags & QMATL_TEXTURED);
  EXPECT_EQ(gModMatlGetUsedCount(), 2);
  // Find gives -1 for an absent entry, so these two lines check that the rewrite kept entries
  // other than the material table.
  EXPECT_NE(library_.Find("version"), -1);
  EXPECT_NE(library_.Find("format"), -1);
}

TEST_F(NodeTreeTest, StripsAreBuiltWhenSwitchedOn) {
  // A textured tree of two triangles with normals sharing an edge.
  gw_node* n = object("pair");
  Model3D* m = gModModelNew();
  Material* metal = samplescene::textured(TextureAdd("metal"));
  const qVec3 up[3] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  // The triangles share the edge from (0,0,0) to (1,0,0) and run along it in opposite directions,
  // which gives both the same winding. The texture coordinates at the shared corners agree as
  // well: (0,0) and (0.5,0) in both.
  qVec3 a[3] = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, b[3] = {{1, 0, 0}, {0, 0, 0}, {1, 0, -1}};
  const qVec2 uvA[3] = {{0, 0}, {0.5f, 0}, {0, 0.5f}}, uvB[3] = {{0.5f, 0}, {0, 0}, {0.5f, 0.5f}};
  gModModelAddPolygon(m, 3, a, up, uvA, 0, nullptr, nullptr, metal, 0, 0, nullptr, nullptr);
  gModModelAddPolygon(m, 3, b, up, uvB, 0, nullptr, nullptr, metal, 0, 0, nullptr, nullptr);
  gwNodeSetModel(n, m);
  writeAndStartOver({n});
  for (int on : {0, 1}) {
    // Set before GetTree, since the joining happens as the tree is read: the same stored pair
    // gives two polygons with the switch off and one with it on.
    gModSetStripBuilding(on);
    ASSERT_EQ(library_.Open("lib.qbd"), 1);
    gw_node* tree = library_.GetTree("pair");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->graphics_data->polygonCount, on ? 1 : 2);
    library_.Close();
  }
  gModSetStripBuilding(0);
}

TEST_F(NodeTreeTest, LibrariesOfAnotherVersionOrFormatAreRefused) {
  // Each case departs in one point from version 27 with format 1, the pair that opens. The last
  // has the right numbers but leaves the version entry out.
  struct Case {
    const char* what;
    int version, format;
    bool hasVersion;
  } cases[] = {{"version 26", 26, 1, true}, {"format 2", 27, 2, true}, {"no version", 27, 1, false}};
  for (const Case& c : cases) {
    nodetree::Bytes v, f;
    v.u32(static_cast<uint32_t>(c.version));
    f.u32(static_cast<uint32_t>(c.format));
    CQArchive a;
    ASSERT_EQ(a.Create("old.qbd"), 1);
    if (c.hasVersion) a.AddEntry("version", v.b.data(), 4);
    a.AddEntry("format", f.b.data(), 4);
    a.Close();
    EXPECT_EQ(library_.Open("old.qbd"), 0) << c.what;
    // After a refused Open, a request for a tree must give null and not fail in some other way.
    EXPECT_EQ(library_.GetTree("walker"), nullptr) << c.what;
  }
  EXPECT_EQ(library_.Open("missing.qbd"), 0);
}

TEST_F(NodeTreeTest, DamagedTreesGiveNothing) {
  gw_node* w = walker("walker");
  nodetree::Writer writer;
  writer.collect(w);
  // Tree and material table come from the same writer, so the material indexes in the tree's bytes
  // fit that table.
  const std::vector<uint8_t> good = writer.tree(w);
  const std::vector<uint8_t> materials = writer.materials();
  // These offsets follow the writer's layout and must change with it. The model header starts at
  // 208 + 144 = 352; after its 92 bytes and 8 vertices of 12 bytes each, the polygons start at
  // 540.
  constexpr size_t kModel = 208 + 144;                    // the root's model header
  constexpr size_t kPolygons = kModel + 92 + 12 * 8 + 0;  // 8 vertices, no normals, no morph
  // Most damages sit just past a limit or well beyond it: 1025 vertices against 1024, two corners
  // where a polygon needs three, material 9 in a table of two. The last skips six polygon records
  // of 36 bytes to reach the vertex indexes at 756, where 8 is the first invalid value for 8
  // vertices.
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"cut in the root", [](auto& b) { b.erase(b.begin() + 100, b.end()); }},
      {"cut in a child", [](auto& b) { b.erase(b.end() - 30, b.end()); }},
      {"not an object3d", [](auto& b) { put32(b, 52, GW_CLASS_LOD); }},
      {"huge child count", [](auto& b) { put32(b, 92, 1u << 30); }},
      {"vertex count above 1024", [](auto& b) { put32(b, kModel + 20, 1025); }},
      {"polygon of two corners", [](auto& b) { put32(b, kPolygons, 2); }},
      {"material beyond the table", [](auto& b) { put32(b, kPolygons + 28, 9); }},
      {"vertex index beyond", [](auto& b) { put32(b, kPolygons + 6 * 36, 8); }},
  };
  gwListFlushUpdates();
  // The intact walker is still alive and included in both counts, so a refused read has to return
  // to these numbers, not to zero.
  const int nodesBefore = gwNodeCountUsed(), modelsBefore = gModModelCount();
  for (const Case& c : cases) {
    std::vector<uint8_t> tree = good;
    c.damage(tree);
    nodetree::Bytes v, f;
    // Version and format are valid, so Open succeeds and the damage is met only in GetTree.
    v.u32(27);
    f.u32(1);
    CQArchive a;
    ASSERT_EQ(a.Create("bad.qbd"), 1);
    a.AddEntry("version", v.b.data(), 4);
    a.AddEntry("format", f.b.data(), 4);
    a.AddEntry("materials", materials.data(), static_cast<uint32_t>(materials.size()));
    a.AddEntry("walker", tree.data(), static_cast<uint32_t>(tree.size()));
    a.Close();
    ASSERT_EQ(library_.Open("bad.qbd"), 1) << c.what;
    // Drops the records of earlier cases, so that the count below shows that this case reported an
    // error.
    qErrClearRecords();
    EXPECT_EQ(library_.GetTree("walker"), nullptr) << c.what;
    EXPECT_GT(qErrCount(), 0) << c.what;
    // Nodes deleted by the refused read may wait on the lists until a purge, so the purge comes
    // before counting. Both counts then show that a partly built tree gave back its nodes and
    // models.
    gwListPurge();
    EXPECT_EQ(gwNodeCountUsed(), nodesBefore) << c.what;
    EXPECT_EQ(gModModelCount(), modelsBefore) << c.what;
    // Closed before the next case creates bad.qbd anew under the same name.
    library_.Close();
  }
}

}  // namespace
