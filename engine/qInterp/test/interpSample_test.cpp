// The sample world script (data/sample/scene.gw): it builds and writes its scene; a fresh
// engine reads the file back to the same tree and writes the same bytes; compiled into the
// archive it gives the same file.
#include <filesystem>
#include <string>
#include <vector>

#include "../../../tools/interpCompile.h"
#include "interpFixture.h"

using interptest::InterpTest;

namespace {

// Runs the sample scene script through a live engine and judges it by the printed node trees, a
// few fields of the built objects and the bytes of the written files. The fixture copies the
// scripts beneath the starting directory and then works from bin, which is what the relative
// script and qbd paths in both tests count on. Each test builds from text first, then calls
// FreshEngine, so that the second half depends on files alone and not on nodes left in memory.
const char* const kScripts[] = {"scene.gw", "materials.gs"};

class InterpSample : public InterpTest {
 protected:
  void SetUp() override {
    InterpTest::SetUp();
    std::filesystem::create_directories("bin/qbd");
    std::filesystem::create_directories("data/scripts");
    for (const char* name : kScripts)
      std::filesystem::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/" + name,
                                 std::string("data/scripts/") + name);
    // Comes last because the directories and copies above are given relative to the starting
    // directory.
    std::filesystem::current_path("bin");
  }
  void TearDown() override {
    InterpTest::TearDown();
    std::filesystem::current_path("..");
  }
  void FreshEngine() {
    // The interpreter goes before the engine stops, and a new one is made only once the engine
    // runs again.
    interp_.reset();
    interptest::stopEngine();
    interptest::startEngine();
    NewInterp();
  }
  // The trees below the world (its direct children), the cube and the display.
  std::vector<std::string> Tree() {
    interptest::gOutput.clear();
    for (const char* root : {"scripted_world", "scripted_cube", "scripted_display"}) {
      // PrintTree is given no name, so each root has to be found just before it is printed.
      interp_->Execute((std::string("FindNode ") + root).c_str());
      interp_->Execute("PrintTree");
    }
    return interptest::gOutput;
  }
};

TEST_F(InterpSample, TheScriptBuildsWritesAndReadsBackItsScene) {
  interp_->SetUseCompiled(false);
  ASSERT_TRUE(interp_->Source("..\\data\\scripts\\scene.gw"));
  EXPECT_TRUE(interptest::gOutput.empty()) << interptest::gOutput.front();
  const std::vector<std::string> built = Tree();
  EXPECT_EQ(built, (std::vector<std::string>{"scripted_world", "  scripted_ground", "scripted_cube",
                                             "  scripted_beacon", "scripted_display", "  scripted_window"}));

  // The scene's parts: fog, the light in the world, the cycled beacon.
  gw_node* world = gwListFindNode(GW_LIST_WORLDS, "scripted_world");
  ASSERT_NE(world, nullptr);
  const auto* w = static_cast<const gw_world*>(world->class_data);
  EXPECT_EQ(w->fog_state, 1u);
  // Only the product is fixed: 2 by 2 and 4 by 1 would both pass.
  EXPECT_EQ(w->columns * w->rows, 4);
  EXPECT_EQ(w->light_count, 1);
  gw_node* beacon = gwListFindNode(GW_LIST_ALL, "scripted_beacon");
  ASSERT_NE(beacon, nullptr);
  ASSERT_NE(beacon->graphics_data, nullptr);
  const Material* flash = beacon->graphics_data->polygons[0].material;
  ASSERT_NE(flash->cycle, nullptr);
  EXPECT_EQ(flash->cycle->count, 2);
  EXPECT_EQ(gwListFindNode(GW_LIST_ALL, "scripted_cube")->graphics_data->polygonCount, 5);

  FreshEngine();
  interp_->Execute("BrelkReadQBDFile qbd\\scripted.qbd");
  ASSERT_FALSE(interp_->LineFailed());
  EXPECT_EQ(Tree(), built);
  interp_->Execute("BrelkWriteQBDFile qbd\\again.qbd");
  ASSERT_FALSE(interp_->LineFailed());
  EXPECT_EQ(korv3test::readBytes("qbd/again.qbd"), korv3test::readBytes("qbd/scripted.qbd"));
}

TEST_F(InterpSample, CompiledTheScriptWritesTheSameFile) {
  interp_->SetUseCompiled(false);
  ASSERT_TRUE(interp_->Source("..\\data\\scripts\\scene.gw"));
  // Moves the text run's result aside, so the file compared at the end must come from the compiled
  // run.
  std::filesystem::rename("qbd/scripted.qbd", "qbd/fromText.qbd");

  std::vector<interpcompile::Script> scripts;
  for (const char* name : kScripts) scripts.push_back({std::string("..\\data\\scripts\\") + name});
  std::string error;
  ASSERT_TRUE(interpcompile::write("qbd/interp.qbd", scripts, &error)) << error;

  FreshEngine();
  interptest::gOutput.clear();
  ASSERT_TRUE(interp_->Source("..\\data\\scripts\\scene.gw"));
  // The path still names the text script; a count of zero shows that no text file was opened for
  // it.
  EXPECT_EQ(interp_->TextScriptsOpened(), 0);
  EXPECT_TRUE(interptest::gOutput.empty());
  EXPECT_EQ(korv3test::readBytes("qbd/scripted.qbd"), korv3test::readBytes("qbd/fromText.qbd"));
}

}  // namespace
