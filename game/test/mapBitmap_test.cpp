// The mission map pictures: reading maps.qrd, the world-to-pixel mapping and which map the
// radar and the briefing get.
#include <filesystem>
#include <string>

#include "../../engine/qTwoD/test/twodFixture.h"
#include "../../tools/hudSample.h"
#include "qError.h"
#include "testSupport.h"
#include "world/mapBitmap.h"
#include "world/mapList.h"

namespace {

class MapListTest : public twodtest::LibraryScreenTest {
 protected:
  void TearDown() override {
    FreeMapList();
    LibraryScreenTest::TearDown();
  }
  static bool Reported(const std::string& part) {
    for (const qErrRecord& r : qErrRecords())
      if (r.message.find(part) != std::string::npos) return true;
    return false;
  }
};

TEST_F(MapListTest, ReadsMapsAndSkipsBadOnes) {
  korv3test::writeFile("maps.qrd",
                       "maps (\n"
                       "  (name \"world small\" bitmap \"picture\" offset (100 0 200) mpp 2.5)\n"
                       "  (name \"world large\" bitmap \"nothere\" offset (1 2) mpp 1)\n"
                       "  (bitmap \"picture\")\n"
                       "  (name \"odd\" bitmap \"picture\" mpp \"x\")\n"
                       ")\n");
  ASSERT_TRUE(LoadMapList("maps.qrd"));
  EXPECT_TRUE(LoadMapList("maps.qrd"));  // a second call does nothing
  ASSERT_EQ(gMapList.maps.size(), 3u);
  const CMapBitmap* m = gMapList.maps.at(0);
  EXPECT_STREQ(m->name, "world small");
  EXPECT_EQ(m->offset.z, 200.0f);
  EXPECT_FLOAT_EQ(m->inverseMpp, 0.4f);
  EXPECT_EQ(gMapList.maps.at(1)->offset.x, 0.0f);  // two numbers: offset kept at its default
  EXPECT_TRUE(Reported("maps.qrd: map world large: \"offset\""));
  EXPECT_TRUE(Reported("has no \"name\" or \"bitmap\""));
  EXPECT_TRUE(Reported("map odd: \"mpp\""));
  EXPECT_EQ(gMapList.maps.at(2)->mpp, 0.0f);
  FreeMapList();
  EXPECT_FALSE(gMapList.loaded);
  EXPECT_TRUE(gMapList.maps.empty());
}

TEST_F(MapListTest, MissingFileOrKey) {
  std::filesystem::remove("maps.qrd");
  EXPECT_FALSE(LoadMapList("maps.qrd"));
  korv3test::writeFile("maps.qrd", "other (1)\n");
  EXPECT_FALSE(LoadMapList("maps.qrd"));
  EXPECT_FALSE(gMapList.loaded);
}

TEST_F(MapListTest, WorldToMapRange) {
  CMapBitmap zero(nullptr);
  int px = -5, py = -5;
  EXPECT_TRUE(zero.WorldToMap({1234, 5, -987}, &px, &py));  // mpp 0: every point is pixel (0, 0)
  EXPECT_EQ(px, 0);
  EXPECT_EQ(py, 0);
  korv3test::writeFile("maps.qrd", "maps ((name \"m\" bitmap \"b\" offset (0 0 0) mpp -1))\n");
  ASSERT_TRUE(LoadMapList("maps.qrd"));
  const CMapBitmap* m = gMapList.maps.at(0);
  struct Case {
    float x, z;
    bool in;
    int px, py;
  } cases[] = {{640, 0, true, 640, 0}, {641, 0, false, 641, 0}, {-1, 0, false, -1, 0},
               {0, 640, true, 0, 640}, {0, 641, false, 0, 641}, {12.7f, 3.2f, true, 12, 3}};
  for (const Case& c : cases) {
    qErrClearRecords();
    EXPECT_EQ(m->WorldToMap({c.x, 0, c.z}, &px, &py), c.in) << c.x << " " << c.z;
    EXPECT_EQ(px, c.px);
    EXPECT_EQ(py, c.py);
    EXPECT_EQ(Reported("Map Coordinates out of range"), !c.in);
  }
  EXPECT_FALSE(m->WorldToMap({1e30f, 0, 0}, &px, &py));  // far out of int range: no overflow
  qVec3 p{};
  EXPECT_FALSE(m->MapToWorld(3, 4, &p, nullptr));  // no world loaded
}

TEST_F(MapListTest, FindPrefersLoadedLarge) {
  korv3test::writeFile("maps.qrd",
                       "maps (\n"
                       "  (name \"alpha small\" bitmap \"picture\")\n"
                       "  (name \"beta large\" bitmap \"picture\")\n"
                       "  (name \"alpha large\" bitmap \"missing\")\n"
                       "  (name \"alpha extra\" bitmap \"picture\")\n"
                       ")\n");
  ASSERT_TRUE(LoadMapList("maps.qrd"));
  EXPECT_EQ(FindMap(nullptr), nullptr);  // nothing loaded yet
  // "alpha": its maps load; "alpha large" has no picture, so the first loaded one is taken.
  EXPECT_EQ(FindMapPreferLarge("alpha"), gMapList.maps.at(0));
  EXPECT_FALSE(gMapList.maps.at(1)->HasImage());
  EXPECT_EQ(FindMap("large"), nullptr);
  // Once "beta large" is loaded it wins even for another pattern.
  LoadMapsMatching("beta");
  EXPECT_EQ(FindMapPreferLarge("alpha"), gMapList.maps.at(1));
  EXPECT_EQ(FindMap("extra"), gMapList.maps.at(3));
  EXPECT_EQ(gMapList.maps.at(0)->clip.right, 19);
  EXPECT_EQ(gMapList.maps.at(0)->clip.bottom, 13);
  UnloadAllMaps();
  EXPECT_EQ(FindMap(nullptr), nullptr);
  EXPECT_EQ(FindMapPreferLarge(nullptr), nullptr);
}

// The sample maps.qrd against the sample pictures: each world's pair found by the pattern its
// briefings name, the large one preferred, the offset on each picture's first pixel and the
// whole land (the 1024 m square about the world's middle) on it; the small one reaches the
// world's far corner, and the large one, which the briefing shows from the screen's corner,
// ends above the briefing's buttons (y 398).
TEST_F(MapListTest, SampleMapsFitTheirPictures) {
  qImgArchiveContents c;
  c.images = hudPictures();
  ASSERT_EQ(qImgArchiveWrite("tex/rhudimage.qbd", c), 1);
  qImgAddImageArchive("hudimage", 0, 1);
  ASSERT_TRUE(LoadMapList(KORV3_SOURCE_DIR "/data/sample/maps.qrd"));
  ASSERT_EQ(gMapList.maps.size(), 6u);
  for (const std::string world : {"sample", "c2", "c3"}) {
    SCOPED_TRACE(world);
    UnloadAllMaps();
    CMapBitmap* large = FindMapPreferLarge(world.c_str());
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(std::string(large->name), world + " large");
    CMapBitmap* small = FindMap("small");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(std::string(small->name), world + " small");
    for (CMapBitmap* m : {large, small}) {
      int px = -1, py = -1;
      EXPECT_TRUE(m->WorldToMap(m->offset, &px, &py));
      EXPECT_EQ(px, 0);
      EXPECT_EQ(py, 0);
      for (const qVec3& corner : {qVec3{-512, 0, -512}, qVec3{511, 0, 511}}) {
        EXPECT_TRUE(m->WorldToMap(corner, &px, &py));
        EXPECT_TRUE(px >= 0 && px <= m->clip.right && py >= 0 && py <= m->clip.bottom)
            << m->name << ": the land's corner at (" << px << ", " << py << ")";
      }
    }
    int px = 0, py = 0;
    EXPECT_TRUE(small->WorldToMap({1023, 0, 1023}, &px, &py));
    EXPECT_EQ(px, small->clip.right);
    EXPECT_EQ(py, small->clip.bottom);
    EXPECT_LE(large->clip.bottom + 1, 398) << "the briefing's map runs under its buttons";
    EXPECT_EQ(large->clip.right + 1, 640);
  }
}

}  // namespace
