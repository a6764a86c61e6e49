// The sample worlds' light points as tools/lightData writes them: each kind's scene file reads
// back as nodes of lamp models (the sun alone a flare source) over a model array of the size the
// kind's size script makes, every node they hang under is one the kind's scripts build, and the
// flare's images are shapes on black that never darken what they are laid over.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "../lightSample.h"
#include "../propSample.h"
#include "../terrainSample.h"

namespace {

const char* const kLightKinds[] = {"c1", "c2", "c3"};

// The node names a scene script makes ("NewObject3D", "ModelNew", "NewLOD").
std::set<std::string> LightHostsMade(const std::string& script) {
  std::set<std::string> names;
  std::istringstream in(script);
  const std::regex made(R"(^(NewObject3D|ModelNew|NewLOD) (\S+))");
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, m, made)) names.insert(m[2]);
  return names;
}

TEST(LightSample, EachFixtureHangsUnderANodeItsWorldBuilds) {
  using namespace terrainsample;
  for (const char* kind : kLightKinds) {
    SCOPED_TRACE(kind);
    const Land land = landOf(kind);
    // The kind's own land (the valley's base is its own script), its sky, and the field base's
    // tree every world shares.
    std::string scripts =
        land == Land::valley ? propsample::baseScript("world1") : propsample::landScript("world1", land);
    scripts += skyScript("world1", std::string(kind) + "_sky", skyOf(land), true);
    scripts += propsample::fieldBaseScript();
    const std::set<std::string> made = LightHostsMade(scripts);
    std::set<std::string> names;
    for (const lightsample::Fixture& f : lightsample::fixturesOf(kind)) {
      EXPECT_TRUE(made.count(f.host)) << f.name << " hangs under " << f.host << ", which the world lacks";
      EXPECT_FALSE(made.count(f.name)) << f.name << " is also a node of the world";
      EXPECT_TRUE(names.insert(f.name).second) << f.name << " twice";
      EXPECT_FALSE(f.lamps.empty()) << f.name;
    }
    // The attach script hangs each of them.
    const std::string attach = lightsample::attachScript(kind);
    for (const std::string& name : names) EXPECT_NE(attach.find("AddChild " + name + "\n"), std::string::npos) << name;
  }
}

TEST(LightSample, TheSceneFileFitsTheModelArrayOfEachKindsSizeScript) {
  for (const char* kind : kLightKinds) {
    SCOPED_TRACE(kind);
    std::ifstream in(std::string(KORV3_SOURCE_DIR) + "/data/" + kind + "/support/" + kind + "size.gw");
    ASSERT_TRUE(in) << "no size script";
    int size = -1;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("SetModel3DArraySize ", 0) == 0) size = std::stoi(line.substr(20));
    EXPECT_EQ(size, lightsample::kModelArraySize) << "the scene file's model section would resize the array";
  }
}

// The scene file of each kind read back as the world load reads it: a node per fixture, not
// attached, its model holding its lamps and nothing else; the sun's lamp the only flare source.
class LightScene : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each file as the tool writes it, with an engine of its own that it stops again.
    for (const char* kind : kLightKinds) ASSERT_EQ(lightsample::writeScene(kind, Path(kind)), 0) << kind;
    sceneengine::start(lightsample::kModelArraySize);
  }
  void TearDown() override {
    sceneengine::stop();
    qVidSetPixelFormat(0, 0, 0, 0, 0, 0);
  }
  static std::string Path(const char* kind) { return std::string(kind) + "lights.qbd"; }
};

TEST_F(LightScene, EachKindsFileReadsBackAsItsFixtures) {
  for (const char* kind : kLightKinds) {
    SCOPED_TRACE(kind);
    // Each read replaces the scene the one before read.
    ASSERT_EQ(gClsReadQBDFile(Path(kind).c_str()), 0);
    int flares = 0;
    for (const lightsample::Fixture& f : lightsample::fixturesOf(kind)) {
      SCOPED_TRACE(f.name);
      gw_node* n = gwListFindNode(GW_LIST_ALL, f.name.c_str());
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->parent_count, 0) << "the script hangs it";
      const Model3D* m = n->graphics_data;
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->polygonCount, 0);
      EXPECT_EQ(m->vertexCount, 0);
      ASSERT_EQ(m->lightCount, static_cast<int>(f.lamps.size()));
      for (int i = 0; i < m->lightCount; ++i) {
        const ModelPointLight& l = m->lights[i];
        const lightsample::Lamp& lamp = f.lamps[static_cast<size_t>(i)];
        ASSERT_EQ(l.positionCount, 1);
        EXPECT_NEAR(l.positions[0].y, lamp.y, 1e-3);
        // The packed colour is made again from the float one as the file is read.
        EXPECT_EQ(l.pixel, terrainsample::rgb565(lamp.colour[0], lamp.colour[1], lamp.colour[2]));
        EXPECT_EQ(l.blink, lamp.blinks ? 1 : 0);
        EXPECT_NE(static_cast<uint16_t>(l.stepColor >> 16), 0) << "a blinking lamp dims, it does not go black";
        if (l.fadeFar != 0) {
          EXPECT_GT(l.fadeFar, l.fadeNear);
        }
        if (l.sprite) {
          ++flares;
          EXPECT_EQ(f.host, "horizon") << "only the sun flares";
          EXPECT_GT(std::bit_cast<float>(l.params[1]), std::bit_cast<float>(l.params[0]));
          EXPECT_LT(std::hypot(l.positions[0].x, l.positions[0].y, l.positions[0].z), terrainsample::kSkyRadius - 40)
              << "in front of the sun's disc";
        }
      }
    }
    EXPECT_EQ(flares, terrainsample::landOf(kind) == terrainsample::Land::snowfield ? 0 : 1);
  }
}

TEST(LightSample, TheFlaresImagesAreBrightShapesOnBlack) {
  const std::vector<qImgArchiveItem> items = lightsample::flareTextures();
  ASSERT_EQ(items.size(), 4u);
  for (size_t i = 0; i < items.size(); ++i) {
    const qImgArchiveItem& t = items[i];
    SCOPED_TRACE(t.name);
    EXPECT_EQ(t.name, lightsample::kFlareImages[i]);
    ASSERT_EQ(t.data.size(), static_cast<size_t>(t.width * t.height) * 2);
    ASSERT_EQ(t.alpha.size(), static_cast<size_t>(t.width * t.height));
    int shown = 0;
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x) {
        const size_t k = static_cast<size_t>(y * t.width + x);
        const uint16_t p = static_cast<uint16_t>(t.data[2 * k] | t.data[2 * k + 1] << 8);
        // Black is left out by the software path: it must be where the device sees nothing.
        EXPECT_EQ(p == 0, t.alpha[k] == 0) << x << ", " << y;
        if (p == 0) continue;
        ++shown;
        // The square's edge never shows: the shape stays inside it.
        EXPECT_TRUE(x > 0 && y > 0 && x < t.width - 1 && y < t.height - 1) << x << ", " << y;
        // Laid half strong over a sky, no texel darkens it much: its brightest channel is bright.
        const int r = (p >> 11) << 3, g = ((p >> 5) & 63) << 2, b = (p & 31) << 3;
        EXPECT_GE(std::max({r, g, b}), 160) << x << ", " << y;
      }
    EXPECT_GT(shown, t.width * t.height / 20) << "a shape, not a speck";
  }
}

}  // namespace
