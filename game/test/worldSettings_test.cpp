// World settings read from "world.qrd", the terrain material map of the game world, and the
// texture budget of a world load.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "entity/cameraMission.h"
#include "missionFixture.h"
#include "qModel.h"
#include "qTwoD.h"
#include "qVideo.h"
#include "testSupport.h"

namespace {

class WorldSettingsRead : public ::testing::Test {
 protected:
  void SetUp() override {
    qListPoolInit(64);
    qRdrInit(nullptr);
    qErrSetEcho(0);
    qErrClearRecords();
    gModInit();
  }
  void TearDown() override {
    Mission().ResetWorldSettings();
    qVidHardwareMode = 0;
    gModShutdown();
    qRdrTerm();
    qListPoolTerm();
  }
  WorldSettings& read(const std::string& entry) {
    missiontest::writeText("world.qrd", "m1 ( " + entry + " )");
    Mission().ResetWorldSettings();
    EXPECT_TRUE(Mission().ReadWorldSettings("world.qrd", "m1"));
    return Mission().settings;
  }
};

TEST_F(WorldSettingsRead, TemperatureKeepsAPositiveValueElseTwenty) {
  struct Case {
    const char* text;
    float t;
  } cases[] = {{"ambient_temperature 0", 20.0f},
               {"ambient_temperature ( -5 )", 20.0f},
               {"ambient_temperature ( 40 )", 40.0f},
               {"ambient_temperature ( nan_word )", 20.0f},
               {"", 20.0f}};
  for (const Case& c : cases) {
    read(c.text);
    EXPECT_FLOAT_EQ(InverseAmbientTemperature(), 1.0f / c.t) << c.text;
  }
}

// The sample worlds' temperatures are on the heat sinks' scale (20 a mild day, heat shed as
// 20/T): each one the game takes as written (a thermometer's 0 or below would silently become a
// mild day), none so low or so high that heat comes and goes out of all measure, and a world
// where it snows colder than a mild day.
TEST_F(WorldSettingsRead, TheSampleWorldsTemperaturesSuitTheHeatSinks) {
  int entries = 0;
  for (const char* kind : {"c1", "c2", "c3", "t1"}) {
    const std::string text = korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/" + kind + "/qrdr/world.qrd");
    ASSERT_FALSE(text.empty()) << kind;
    missiontest::writeText("world.qrd", text);
    // Each entry: its name at the start of a line, its temperature, whether snow falls in it.
    std::istringstream lines(text);
    std::string line, entry;
    float t = 0;
    bool snow = false;
    auto check = [&] {
      if (entry.empty()) return;
      SCOPED_TRACE(std::string(kind) + " " + entry);
      ++entries;
      EXPECT_GE(t, 10.0f);
      EXPECT_LE(t, 40.0f);
      if (snow) {
        EXPECT_LT(t, 20.0f) << "it snows on a mild day";
      }
      Mission().ResetWorldSettings();
      ASSERT_TRUE(Mission().ReadWorldSettings("world.qrd", entry.c_str()));
      EXPECT_FLOAT_EQ(InverseAmbientTemperature(), 1.0f / t) << "the game takes the temperature as written";
    };
    while (std::getline(lines, line)) {
      if (!line.empty() && line[0] != ';' && line[0] != ' ' && line.find('(') != std::string::npos) {
        check();
        entry = line.substr(0, line.find(' '));
        t = 0;
        snow = false;
      }
      const size_t at = line.find("ambient_temperature ");
      if (at != std::string::npos) t = std::stof(line.substr(at + 20));
      snow = snow || line.find("type \"SNOW\"") != std::string::npos;
    }
    check();
  }
  EXPECT_GE(entries, 10);
}

TEST_F(WorldSettingsRead, FogRangesWeatherAndFluctuation) {
  const char* fog = "fog ( range ( 100 200 ) hwrange ( 300 400 ) color ( 1 2 3 ) )";
  EXPECT_FLOAT_EQ(read(fog).fogRange[1], 200.0f) << "software: range only";
  qVidHardwareMode = 1;
  EXPECT_FLOAT_EQ(read(fog).fogRange[1], 400.0f) << "hardware: hwrange";
  qVidHardwareMode = 0;
  EXPECT_TRUE(Mission().settings.fogDefined);
  // Weather: the type is case-sensitive; a count outside 0..10000 is reported and not taken.
  EXPECT_EQ(read("weather ( type ( snow ) )").weather, nullptr);
  WorldSettings& snow = read("weather ( type ( SNOW ) particles ( 50000 ) )");
  ASSERT_NE(snow.weather, nullptr);
  EXPECT_EQ(snow.weather->count, 100);
  EXPECT_NE(dynamic_cast<CQTwoDDriftParticles*>(snow.weather), nullptr);
  EXPECT_NE(dynamic_cast<CQTwoDStreakParticles*>(read("weather ( type ( RAIN ) particles 10 )").weather), nullptr);
  // An empty fluctuation section gives its defaults.
  EXPECT_TRUE(read("fluctuate ( )").fluctuate);
  float base = 0, amplitude = 0;
  gModFluctuateGetBaseAndAmp(&base, &amplitude);
  EXPECT_FLOAT_EQ(base, 0.7f);
  EXPECT_FLOAT_EQ(amplitude, 0.3f);
  // Non-finite and malformed numbers are reported and leave the value as it was.
  read("fog ( range ( 10 20 ) ) underwater ( range ( 1 ) color ( 1 2 x ) )");
  EXPECT_FLOAT_EQ(Mission().settings.waterRange[1], 250.0f);
  EXPECT_FLOAT_EQ(Mission().settings.waterColor[2], 80.0f);
  EXPECT_GE(qErrRecords().size(), 2u);
}

// The game camera's two fog sets are the block's: the fog it sees above water and the
// underwater values (their default colour 50, 50, 80 on the 0..255 scale, brought to 0..1).
TEST_F(WorldSettingsRead, TheCameraTakesTheBlocksFogAndUnderwaterSets) {
  struct Case {
    const char* text;
    CameraFogSet normal, under;
  } cases[] = {
      {"fog ( range ( 250 900 ) color ( 0.59 0.63 0.69 ) altitude ( 300 600 ) )",
       {{250, 900}, {0.59f, 0.63f, 0.69f}, {300, 600}},
       {{0, 250}, {50 / 255.0f, 50 / 255.0f, 80 / 255.0f}, {0, 100}}},
      {"fog ( range ( 10 20 ) color ( 0.5 0.5 0.5 ) altitude ( 7 8 ) ) underwater ( range ( 5 60 ) color ( 0.1 0.2 0.3 "
       ") "
       "altitude ( 1 2 ) )",
       {{10, 20}, {0.5f, 0.5f, 0.5f}, {7, 8}},
       {{5, 60}, {0.1f, 0.2f, 0.3f}, {1, 2}}},
  };
  for (const Case& c : cases) {
    read(c.text);
    const CameraFogSet* got[2] = {&CameraMission().normalFog, &CameraMission().underwaterFog};
    const CameraFogSet* want[2] = {&c.normal, &c.under};
    for (int k = 0; k < 2; ++k) {
      for (int i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(got[k]->range[i], want[k]->range[i]) << c.text << " set " << k;
        EXPECT_FLOAT_EQ(got[k]->altitude[i], want[k]->altitude[i]) << c.text << " set " << k;
      }
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[k]->color[i], want[k]->color[i], 1e-6f) << c.text << " set " << k;
    }
  }
}

TEST_F(WorldSettingsRead, AMissingFileOrEntryKeepsTheDefaults) {
  EXPECT_TRUE(Mission().ReadWorldSettings("nowhere.qrd", "m1"));
  EXPECT_FLOAT_EQ(Mission().settings.waterRange[1], 250.0f);
  read("jet_ceiling 90");
  EXPECT_FLOAT_EQ(JetCeiling(), 90.0f);
  missiontest::writeText("world.qrd", "m2 ( jet_ceiling 70 )");
  EXPECT_TRUE(Mission().ReadWorldSettings("world.qrd", "m1"));
  EXPECT_FLOAT_EQ(JetCeiling(), 90.0f);
}

TEST_F(WorldSettingsRead, SoilsGetTheirTerrainCodesWhateverTheirCase) {
  missiontest::writeText("soils.qrd", "( \"WATER\" \"Grass\" \"lavaflow\" )");
  LoadSoils("soils.qrd");
  CGameWorld world(nullptr);
  const int water = gModSoilIndex("water");
  ASSERT_GE(water, 0);
  EXPECT_EQ(TerrainMaterialOfSoil(water), TM_WATER);
  EXPECT_EQ(std::string(TerrainMaterialName(8)), "lava");
  EXPECT_EQ(std::string(TerrainMaterialName(11)), "unknown");
  EXPECT_FLOAT_EQ(InverseAmbientTemperature(), 0.05f);
  gModSoilsFree();
}

TEST(TextureBudget, LevelsFollowTheMemory) {
  struct Case {
    int m;
    bool high, hw, holes;
    TextureBudget want;
  } cases[] = {
      {16, true, true, false, {0, 0, true}},   // 16 MB with high detail
      {6, false, true, true, {3, 17, false}},  // 6 MB without: no holes
      {2, true, true, true, {2, 17, true}},    {0, false, false, false, {0, 17, false}},
      {-1, true, true, false, {0, 0, true}},    // no memory known: the row of 0
      {-1, true, false, false, {0, 0, false}},  // software: never holes
  };
  for (const Case& c : cases) {
    const TextureBudget b = TextureBudgetFor(c.m, c.high, c.hw, c.holes);
    EXPECT_EQ(b.worldLevel, c.want.worldLevel) << c.m;
    EXPECT_EQ(b.mechLevel, c.want.mechLevel) << c.m;
    EXPECT_EQ(b.holes, c.want.holes) << c.m;
  }
  EXPECT_EQ(TextureMemoryMegabytes(true, 16, 0), 16);
  EXPECT_EQ(TextureMemoryMegabytes(true, 16, 4), 6);
  EXPECT_EQ(TextureMemoryMegabytes(false, 16, 0), -1);
  EXPECT_EQ(TextureMemoryMegabytes(false, 0, 5), 4);
}

TEST(MissionNames, SuffixesByRecordKind) {
  EXPECT_EQ(MissionSuffix(2, 2), "ia2");
  EXPECT_EQ(MissionSuffix(3, 4), "mp4");
  EXPECT_EQ(MissionSuffix(1, 3), "m3");
  EXPECT_EQ(MissionSuffix(-1, 1), "m1");
}

}  // namespace
