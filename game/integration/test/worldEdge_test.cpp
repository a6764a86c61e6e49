// The world's edge, played by the program: a mech walked straight at the valley's edge
// (play/worldEdge.keys: 70 seconds at full throttle, the last 30 against the cliffs) climbs the
// hills, stops at the cliffs that close the world and stands on the ground all the while: never
// past the cliffs, never off the land into the void beyond it, never below the ground or
// floating above it. The same for five minutes at the cliffs of the lake basin and the snowfield.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "../../../tools/terrainSample.h"
#include "playScenario.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;

class WorldEdge : public integrationtest::PlayScenario {};

// The height of the ground as tools/terrainData builds it: the land's height at the corners of
// cells 32 units a side, two triangles a cell split along the diagonal from (x0, z0) to (x1, z1).
double meshHeight(double x, double z, terrainsample::Land land = terrainsample::Land::valley) {
  constexpr double kCell = 32.0;
  const double x0 = std::floor((x + terrainsample::kHalf) / kCell) * kCell - terrainsample::kHalf;
  const double z0 = std::floor((z + terrainsample::kHalf) / kCell) * kCell - terrainsample::kHalf;
  const double fx = (x - x0) / kCell, fz = (z - z0) / kCell;
  auto h = [land](double hx, double hz) { return terrainsample::heightOf(land, hx, hz); };
  const double h00 = h(x0, z0), h11 = h(x0 + kCell, z0 + kCell);
  if (fz >= fx) {
    const double h01 = h(x0, z0 + kCell);
    return h00 + fz * (h01 - h00) + fx * (h11 - h01);
  }
  const double h10 = h(x0 + kCell, z0);
  return h00 + fx * (h10 - h00) + fz * (h11 - h10);
}

// The share of the picture's upper half in the sky's blue-grey (the colour the frame is cleared
// to where no land is drawn): blue above red and green, neither dark nor white.
double skyShare(const playcheck::Picture& p) {
  int sky = 0, all = 0;
  for (int y = 0; y < p.height / 2; ++y)
    for (int x = 0; x < p.width; ++x, ++all) {
      const uint8_t* c = p.At(x, y);
      if (c[2] > c[0] + 15 && c[2] >= c[1] + 5 && c[0] > 90 && c[0] < 220) ++sky;
    }
  return all ? static_cast<double>(sky) / all : 0.0;
}

// Each second of the player's walk (its move events): inside the world, short of its cliffs'
// crest, and on the land's surface, within a metre and a half of the ground's height there (the
// feet settle on a slope a little after the body).
void ExpectOnTheGroundInside(const std::vector<GameEvent>& steps,
                             terrainsample::Land land = terrainsample::Land::valley) {
  int onGround = 0;
  for (const GameEvent& e : steps) {
    const double x = e.Number("x"), y = e.Number("y"), z = e.Number("z");
    SCOPED_TRACE("at " + std::to_string(e.Time()) + " s: " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                 std::to_string(z));
    EXPECT_LT(std::max(std::abs(x), std::abs(z)), terrainsample::kHalf - 20);
    const double ground = meshHeight(x, z, land);
    if (std::abs(y - ground) < 1.5) ++onGround;
    EXPECT_GT(y, ground - 1.5) << "below the ground";
    EXPECT_LT(y, ground + 1.5) << "above the ground";
  }
  EXPECT_EQ(onGround, static_cast<int>(steps.size()));
}

// Five minutes of the player's walk (its move events) at a world's cliffs: on the land's ground
// inside the world all the while, at the foot of the ridge within a minute, never up into it.
void ExpectFiveMinutesAtTheRidge(const std::vector<GameEvent>& events, terrainsample::Land land) {
  const auto steps = EventsOf(events, "move", [](const GameEvent& e) { return e["side"] == "player"; });
  ASSERT_FALSE(steps.empty()) << "the player's mech never moved";
  EXPECT_GE(steps.back().Time(), 295.0) << "five minutes of walking";
  ExpectOnTheGroundInside(steps, land);
  double atMinute = 0, furthest = 0;
  for (const GameEvent& e : steps) {
    const double out = std::max(std::abs(e.Number("x")), std::abs(e.Number("z")));
    if (e.Time() >= 60.0 && atMinute == 0) atMinute = out;
    furthest = std::max(furthest, out);
  }
  EXPECT_GT(atMinute, 420.0) << "at the foot of the ridge within a minute";
  EXPECT_LT(furthest, terrainsample::kCliff) << "it climbed into the cliffs";
}

TEST_F(WorldEdge, WalkingStraightAtTheEdgeKeepsTheMechOnTheGround) {
  ASSERT_EQ(PlayScenarioScript("worldEdge.keys", {}, 20000), 0) << Log();
  const auto events = Events();
  const auto steps = EventsOf(events, "move", [](const GameEvent& e) { return e["side"] == "player"; });
  ASSERT_FALSE(steps.empty()) << "the player's mech never moved";
  EXPECT_GE(steps.back().Time(), 65.0) << "a minute of walking and more";
  ExpectOnTheGroundInside(steps);
  double furthest = 0, lastX = 0;
  for (const GameEvent& e : steps) {
    furthest = std::max(furthest, e.Number("x"));
    if (e.Time() >= 45.0 && lastX == 0) lastX = e.Number("x");
  }
  // It reached the cliffs (the hills past the level floor end about 450 m out) in 45 seconds and
  // got no further in the 25 that followed.
  EXPECT_GT(furthest, 420.0);
  EXPECT_GT(lastX, 420.0);
  EXPECT_LT(furthest - lastX, 5.0) << "it climbed on into the cliffs";
  // On the way the sky shows above the hills; at the end the cliff face fills the view: no void
  // of the sky's colour beyond the land.
  EXPECT_GT(skyShare(Shot("hills.ppm")), 0.08);
  EXPECT_LT(skyShare(Shot("edge.ppm")), 0.02);
}

// Five minutes of game time at full throttle against the world's northern cliffs, at a slant
// (play/worldSlant.keys; the mech invincible, so that only the ground decides): it reaches the
// foot of the ridge within a minute, slides along it and stays on the ground inside the world
// all the while, never walking up into the cliffs.
TEST_F(WorldEdge, FiveMinutesAgainstTheCliffsAtASlantKeepTheMechOnTheGround) {
  ASSERT_EQ(PlayScenarioScript("worldSlant.keys", {}, 30000), 0) << Log();
  ExpectFiveMinutesAtTheRidge(Events(), terrainsample::Land::valley);
}

// Five minutes of game time at full throttle straight at the northern cliffs of the lake basin
// and of the snowfield, in each one's instant-action battle (play/worldEdgeLake.keys and
// worldEdgeSnow.keys; the mech invincible): it reaches the foot of the ridge within a minute
// and stays on that world's ground inside it all the while, never walking up into the cliffs.
struct EdgeWalk {
  const char* name;
  const char* script;
  terrainsample::Land land;
};

void PrintTo(const EdgeWalk& w, std::ostream* os) { *os << w.name; }

class WorldEdgeWalk : public integrationtest::PlayScenario, public ::testing::WithParamInterface<EdgeWalk> {};

TEST_P(WorldEdgeWalk, FiveMinutesAtTheNorthernCliffsKeepTheMechOnTheGround) {
  const EdgeWalk& w = GetParam();
  ASSERT_EQ(PlayScenarioScript(w.script, {}, 30000), 0) << Log();
  ExpectFiveMinutesAtTheRidge(Events(), w.land);
}

INSTANTIATE_TEST_SUITE_P(NewWorlds, WorldEdgeWalk,
                         ::testing::Values(EdgeWalk{"LakeBasin", "worldEdgeLake.keys", terrainsample::Land::lake},
                                           EdgeWalk{"Snowfield", "worldEdgeSnow.keys", terrainsample::Land::snowfield}),
                         [](const ::testing::TestParamInfo<EdgeWalk>& i) { return std::string(i.param.name); });

// The land has relief: in the first mission's start view the line where the hills meet the sky
// (read from above them) rises and falls by at least 5% of the frame's height across the view
// (the columns between the radar and the weapon list). The sky is its dome's blues, from the
// haze to the zenith, and its white clouds; the hills' grass and rock, hazed as they are, keep
// their blue no more than a little above their red.
TEST_F(WorldEdge, TheStartViewsHorizonIsNotFlat) {
  ASSERT_EQ(PlayScenarioScript("startView.keys", {}, 20000), 0) << Log();
  const playcheck::Picture p = Shot("start.ppm");
  ASSERT_FALSE(p.Empty());
  const int top = p.height * 6 / 100;  // below the compass
  auto isSky = [](const uint8_t* c) {
    return (c[2] >= c[0] + 20 && c[2] >= c[1]) || (c[0] > 215 && c[1] > 215 && c[2] > 215);
  };
  int highest = p.height, lowest = 0, columns = 0;
  for (int x = p.width * 15 / 100; x < p.width * 75 / 100; x += 4) {
    int y = top;
    while (y < p.height / 2 && isSky(p.At(x, y))) ++y;
    if (y == top || y >= p.height / 2) continue;  // no sky here, or no land above the middle
    ++columns;
    highest = std::min(highest, y);
    lowest = std::max(lowest, y);
  }
  ASSERT_GT(columns, 50) << "the sky meets the land across the view";
  EXPECT_GE(lowest - highest, p.height * 5 / 100) << "the horizon runs from " << highest << " to " << lowest;
}

}  // namespace
