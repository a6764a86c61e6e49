// The sample worlds' land and sky as tools/terrainData and tools/propData write them: each land
// is level where the battles and bases stand and closed by cliffs on every side, the lake's
// water lies over its bed, each land is dressed by its own materials, and every polygon of the
// scene scripts is one the interpreter's model builder takes (three to ten corners).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "../propSample.h"
#include "../terrainSample.h"

namespace {

using terrainsample::Land;

struct LandCase {
  const char* kind;
  Land land;
};

const LandCase kLands[] = {{"c1", Land::valley}, {"c2", Land::lake}, {"c3", Land::snowfield}};

TEST(TerrainSample, EachKindHasItsLand) {
  for (const LandCase& c : kLands) EXPECT_EQ(terrainsample::landOf(c.kind), c.land) << c.kind;
  EXPECT_EQ(terrainsample::landOf("t1"), Land::valley) << "the training ground is the valley";
}

TEST(TerrainSample, EachLandIsLevelInTheMiddleAndClosedByCliffsOnEverySide) {
  for (const LandCase& c : kLands) {
    SCOPED_TRACE(c.kind);
    // The level ground of the battles' arena, the bases and the network spawn ring.
    for (double x = -240; x <= 240; x += 16)
      for (double z = -400; z <= 230; z += 16) ASSERT_EQ(terrainsample::heightOf(c.land, x, z), 0.0) << x << ", " << z;
    // The cliffs, 500 units out on all four sides: sixty units and more above the level ground,
    // risen over the last fifty, far steeper than a mech climbs.
    for (double t = -500; t <= 500; t += 8)
      for (const auto& [x, z] : {std::pair{t, 500.0}, {t, -500.0}, {500.0, t}, {-500.0, t}})
        ASSERT_GT(terrainsample::heightOf(c.land, x, z), 60.0) << x << ", " << z;
  }
}

TEST(TerrainSample, TheLakesWaterLiesOverItsBedBelowItsShore) {
  using namespace terrainsample;
  EXPECT_LT(heightOf(Land::lake, kLakeX, kLakeZ), kLakeLevel - 5) << "the bed";
  for (int k = 0; k < 16; ++k) {
    const double a = k * 2 * M_PI / 16, r = kLakeRadius * 1.6;
    EXPECT_GT(heightOf(Land::lake, kLakeX + r * std::cos(a), kLakeZ + r * std::sin(a)), kLakeLevel) << "the shore";
  }
}

// The creek's water sheet lies over its bed and under the ground round it: along its line the
// bed is below the water from the lake up to where the sheet ends, and there the bed has risen
// over it; beyond the lake the sheet's edges lie under the ravine's banks. The Road Bridge's
// deck meets the land at the ravine's edges.
TEST(TerrainSample, TheCreeksWaterLiesInItsRavineAndTheBridgeSpansIt) {
  using namespace terrainsample;
  for (double z = kLakeZ; z <= kCreekWaterEnd - 8; z += 8) {
    SCOPED_TRACE(z);
    EXPECT_LT(meshHeight(Land::lake, kCreekX, z), kLakeLevel) << "the bed";
    for (double side : {-1.0, 1.0}) {
      const double x = kCreekX + side * kCreekWaterHalf;
      if (std::hypot(x - kLakeX, z - kLakeZ) < kLakeRadius * 1.02) continue;  // the lake's own water
      EXPECT_GT(meshHeight(Land::lake, x, z), kLakeLevel) << "the bank at " << x;
    }
  }
  EXPECT_GT(meshHeight(Land::lake, kCreekX, kCreekWaterEnd), kLakeLevel) << "the bed at the water's end";
  for (double x : {-kCreekBankHalf, kCreekBankHalf})
    EXPECT_NEAR(propsample::bridgeDeck(x), meshHeight(Land::lake, kCreekX + x, kBridgeZ), 0.5) << x;
  EXPECT_GT(propsample::bridgeDeck(0), kLakeLevel + 5) << "the deck high over the water";
}

// The models a scene script makes, in order.
std::vector<std::string> Models(const std::string& script) {
  std::vector<std::string> names;
  std::istringstream in(script);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("ModelNew ", 0) == 0) names.push_back(line.substr(9));
  return names;
}

TEST(TerrainSample, EachLandIsDressedInItsOwnMaterials) {
  const struct {
    Land land;
    std::vector<std::string> models;
  } cases[] = {
      // The valley's models keep the names the missions and tests know.
      {Land::valley, {"g", "g_rock"}},
      {Land::lake, {"g", "g_rock", "g_sand", "g_water"}},
      {Land::snowfield, {"g_rock", "g_snow", "g_ice"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Models(terrainsample::groundScript("world1", "g", 32.0, c.land)), c.models);
}

// The corner counts of the script's polygons outside 3..10, with the line each one ends on.
std::string BadPolygons(const std::string& script) {
  std::string bad;
  std::istringstream in(script);
  int corners = -1, lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    if (line == "ModelPolygonBegin") corners = 0;
    if (line.rfind("ModelPolygonVertex ", 0) == 0) ++corners;
    if (line == "ModelPolygonEnd" && (corners < 3 || corners > 10))
      bad += std::to_string(corners) + " corners at line " + std::to_string(lineNo) + "\n";
  }
  return bad;
}

TEST(TerrainSample, EveryPolygonOfTheScriptsHasThreeToTenCorners) {
  for (const LandCase& c : kLands) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(BadPolygons(terrainsample::groundScript("world1", "g", 32.0, c.land)), "");
    EXPECT_EQ(BadPolygons(terrainsample::skyScript("world1", "sky", terrainsample::skyOf(c.land), true)), "");
    if (c.land != Land::valley) {
      EXPECT_EQ(BadPolygons(propsample::landScript("world1", c.land)), "");
    }
  }
  // The valley's base with its gun turret, and the ground vehicles with their wrecks.
  EXPECT_EQ(BadPolygons(propsample::baseScript("world1")), "");
  EXPECT_EQ(BadPolygons(propsample::tankScript()), "");
}

TEST(TerrainSample, TheSkyHangsUnderTheHorizonNodeOutOfEveryQuery) {
  const std::string sky = terrainsample::skyScript("world1", "sky_c1", terrainsample::skyOf(Land::valley), true);
  // The horizon node is made once, a landmark no query finds, under the world.
  EXPECT_NE(sky.find("NewObject3D horizon\nSetLandmark 1\nSetAltitudeSurface 0\nSetIntersectSurface 0\nFindNode "
                     "world1\nAddChild horizon\n"),
            std::string::npos);
  // The sky itself: unlit, no ground, no target, a child of the horizon node.
  EXPECT_NE(
      sky.find("NodeSetLighting 0\nSetAltitudeSurface 0\nSetIntersectSurface 0\nFindNode horizon\nAddChild sky_c1\n"),
      std::string::npos);
  const std::string second = terrainsample::skyScript("world1", "sky_b", terrainsample::skyOf(Land::lake), false);
  EXPECT_EQ(second.find("NewObject3D horizon"), std::string::npos) << "a second sky joins the same node";
  EXPECT_EQ(Models(sky), std::vector<std::string>{"sky_c1"});
}

// The suns of the valley and the lake basin stand low enough that a mech turned towards one
// sees it (the game camera's view is 52 degrees high, level at the start), and above the hills.
TEST(TerrainSample, TheClearSkiesSunsStandInALevelView) {
  for (Land land : {Land::valley, Land::lake}) {
    const terrainsample::Sky& sky = terrainsample::skyOf(land);
    EXPECT_LT(sky.sunElevation, 26 - 5.5) << "its halo wholly below the view's top";
    EXPECT_GT(sky.sunElevation, 10) << "above the hills";
  }
}

}  // namespace
