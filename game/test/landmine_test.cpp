// Landmine fields: loading the section of a mission with its refusals and fall-backs, and
// points that go off once, strictly inside the radius, for the first mech that comes near.
#include <gtest/gtest.h>

#include <string>

#include "../../engine/qWeapon/test/wepFixture.h"
#include "common/worldState.h"
#include "qError.h"
#include "testSupport.h"
#include "world/landmine.h"

namespace {

class LandmineTest : public WepTest {
 protected:
  void SetUp() override {
    WepTest::SetUp();
    ASSERT_EQ(loadTypes("Landmine (MINE 1 DAMAGE 30 RANGE 20 VELOCITY 4 IMPACT_PROXIMITY 12)"), 0);
    SetMissionWorld(world);
    field = CLandmineField{};
  }
  void TearDown() override {
    SetMissionWorld(nullptr);
    WepTest::TearDown();
  }
  bool Load(const std::string& text, const char* section = "m1") {
    korv3test::writeFile("landmines.qrd", text);
    return field.Load("landmines.qrd", section);
  }
  CLandmineField field;
};

TEST_F(LandmineTest, LoadingTheSectionOfAMission) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
    size_t points;
    float radius;
  } cases[] = {
      {"three floats each", "weapon (Landmine) radius (12.0) m1 ((1.0 0.0 2.0) (3.0 0.0 4.0)) c2 ((9.0 9.0 9.0))", true,
       2, 12},
      {"other shapes skipped", "weapon (Landmine) m1 ((1.0 0.0 2.0 4.0) (1 0.0 2.0) (5.0 0.0 5.0) 7.0)", true, 1, 20},
      {"unknown weapon", "weapon (Nothing) m1 ((1.0 0.0 2.0))", false, 0, 20},
      {"no weapon", "m1 ((1.0 0.0 2.0))", false, 0, 20},
      {"negative radius", "weapon (Landmine) radius (-5.0) m1 ((1.0 0.0 2.0))", true, 1, 20},
      {"no such section", "weapon (Landmine) c1 ((1.0 0.0 2.0))", true, 0, 20},
  };
  for (const Case& c : cases) {
    field = CLandmineField{};
    EXPECT_EQ(Load(c.text), c.ok) << c.what;
    EXPECT_EQ(field.points.size(), c.points) << c.what;
    EXPECT_FLOAT_EQ(field.radius, c.radius) << c.what;
    EXPECT_FLOAT_EQ(field.radiusSquared, c.radius * c.radius) << c.what;
  }
  field = CLandmineField{};
  EXPECT_TRUE(field.Load("nothere.qrd", "m1")) << "no file, no mines";
  EXPECT_TRUE(field.points.empty());
}

TEST_F(LandmineTest, APointGoesOffOnceInsideTheRadius) {
  ASSERT_TRUE(Load("weapon (Landmine) m1 ((0.0 0.0 0.0) (100.0 0.0 0.0))"));
  EXPECT_FALSE(field.Check({20, 0, 0})) << "not at exactly the radius";
  EXPECT_TRUE(field.points[0].armed);
  // Two mechs near the point in one frame: only the first sets it off.
  EXPECT_TRUE(field.Check({19.9f, 0, 0}));
  EXPECT_FALSE(field.Check({-5, 0, 0}));
  EXPECT_FALSE(field.points[0].armed);
  EXPECT_TRUE(field.points[1].armed);
  // Points are added to what is there; the mission's unload clears them.
  ASSERT_TRUE(Load("weapon (Landmine) m1 ((50.0 0.0 0.0))"));
  EXPECT_EQ(field.points.size(), 3u);
  field.Clear();
  EXPECT_TRUE(field.points.empty());
}

TEST_F(LandmineTest, TheSampleFileHasTheSampleMissionsMines) {
  korv3test::writeFile("landmines.qrd",
                       korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sample/landmines.qrd"));
  ASSERT_TRUE(field.Load("landmines.qrd", "m1"));
  EXPECT_EQ(field.points.size(), 3u);
  EXPECT_NE(field.weapon, nullptr);
}

}  // namespace
