// The world's edge, played by the program: a mech walked straight at the valley's edge
// (play/worldEdge.keys: at full throttle to the foot of the ridge, then 45 seconds on against
// the cliffs) climbs the hills, stops at the cliffs that close the world and stands on the
// ground all the while: never past the cliffs, never off the land into the void beyond it,
// never below the ground or floating above it. The same for five minutes at the cliffs of the
// lake basin and the snowfield.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "../../../tools/terrainSample.h"
#include "../../test/gameRun.h"
#include "common/worldState.h"
#include "playScenario.h"
#include "qClass.h"
#include "runTreeFixture.h"
#include "world/mission.h"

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
  // It reached the cliffs (the hills past the level floor end about 450 m out) and got no
  // further in the last 25 seconds, pressed against them (the walk there takes some 45).
  const double lastStretch = steps.back().Time() - 25.0;
  double furthest = 0, lastX = 0;
  for (const GameEvent& e : steps) {
    furthest = std::max(furthest, e.Number("x"));
    if (e.Time() >= lastStretch && lastX == 0) lastX = e.Number("x");
  }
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

// The lake basin's shore, the game running inside the test (instant action on "c2"): its sand
// is one node, held by the cell south of the line z = 0, and a strip of it runs north over that
// line into the next cell. Over the strip, clear of the lake's water, the ground probes (one
// point, the ground height, a mech's points), a shot's path (the nearest hit of a segment
// steeply down onto it) and the aim ray (a segment from a mech's height on the shore out over
// the strip) all find that sand, at the height of its triangles.
struct ShoreProbe {
  bool ran = false;
  int sandRow = -1;     // the partition row of the cell holding the sand
  float sandNorth = 0;  // how far north its box reaches
  std::vector<std::string> faults;
};

// The centres of the sand triangles north of z = 0, as tools/terrainData dresses them, clear of
// the water's disc.
std::vector<std::pair<double, double>> SandStrip() {
  using namespace terrainsample;
  const auto land = Land::lake;
  std::vector<std::pair<double, double>> out;
  for (double x0 = -kHalf; x0 < kHalf; x0 += 32) {
    const double z0 = 0, x1 = x0 + 32, z1 = 32;
    const double tris[2][6] = {{x0, z0, x0, z1, x1, z1}, {x0, z0, x1, z1, x1, z0}};
    for (const auto& t : tris) {
      const double h[3] = {heightOf(land, t[0], t[1]), heightOf(land, t[2], t[3]), heightOf(land, t[4], t[5])};
      const double rise = std::max({std::abs(h[0] - h[1]), std::abs(h[1] - h[2]), std::abs(h[0] - h[2])});
      const double cx = (t[0] + t[2] + t[4]) / 3, cz = (t[1] + t[3] + t[5]) / 3;
      if (std::string(groundTexture(land, cx, cz, rise / 32, std::min({h[0], h[1], h[2]}))) != "sand") continue;
      if (std::hypot(cx - kLakeX, cz - kLakeZ) < kLakeRadius * 1.02 + 1) continue;
      out.emplace_back(cx, cz);
    }
  }
  return out;
}

void ProbeTheShore(uint64_t, void* ctx) {
  auto* probe = static_cast<ShoreProbe*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  if (probe->ran || !top || !top->GetName() || std::string(top->GetName()) != "Core State" || !Mission().loaded) return;
  gw_node* world = GetMissionWorld();
  if (!world) return;
  probe->ran = true;
  gw_node* sand = gwListFindNode(GW_LIST_ALL, "c2_ground_sand");
  if (!sand) {
    probe->faults.push_back("no sand node");
    return;
  }
  probe->sandRow = sand->cell_row;
  probe->sandNorth = sand->bounds.max.z;
  auto isSand = [sand](const gw_di_hit& h) { return h.node == sand; };
  for (const auto& [x, z] : SandStrip()) {
    const float fx = static_cast<float>(x), fz = static_cast<float>(z);
    const float ground = static_cast<float>(meshHeight(x, z, terrainsample::Land::lake));
    const std::string at = " at " + std::to_string(x) + ", " + std::to_string(z);
    auto expect = [&](bool ok, const std::string& what) {
      if (!ok) probe->faults.push_back(what + at);
    };
    gw_di_result r{};
    gwDIPoint(world, &r, fx, ground + 50, fz);
    bool found = false;
    for (int i = 0; i < r.count; ++i)
      found = found || (isSand(r.hits[i]) && std::abs(r.hits[i].point.y - ground) < 0.05f);
    expect(found, "the probe missed the sand");
    const qVec3 above{fx, ground + 50, fz};
    gwDIGroundHeight(world, &above, &r);
    expect(r.count == 1 && isSand(r.hits[0]) && std::abs(r.hits[0].point.y - ground) < 0.05f,
           "the ground height is not the sand's");
    gw_di_result feet[2]{};
    const qVec3 pts[2] = {{fx, ground + 50, fz}, {fx + 1, ground + 50, fz + 1}};
    gwDIPoints(world, pts, 2, ground + 60, feet);
    expect(feet[0].count > 0 && isSand(feet[0].hits[0]), "the mech's points missed the sand");
    // A shot steeply down onto the strip, and the aim from 30 m above it and 40 m north over the
    // shore's grass, ending 20 m past it.
    const qVec3 from{fx, ground + 30, fz + 10}, to{fx, ground - 30, fz - 10};
    const bool shot = gwDISegmentNearest(world, &from, &to, &r) == 0 && r.count < r.nearest_count;
    expect(shot && isSand(r.hits[r.count]) && std::abs(r.hits[r.count].point.z - fz) < 1.0f,
           "the shot's path missed the sand");
    gwDISegment(world, &r, fx, ground + 30, fz + 40, fx, ground - 15, fz - 20);
    found = false;
    for (int i = 0; i < r.count; ++i) found = found || (isSand(r.hits[i]) && std::abs(r.hits[i].point.z - fz) < 2.0f);
    expect(found, "the aim ray missed the sand");
  }
}

class LakeShore : public integrationtest::RunTreeTest {};

TEST_F(LakeShore, ProbesShotsAndTheAimFindTheSandStripOverTheCellEdge) {
  ASSERT_GE(SandStrip().size(), 2u) << "the shore's sand no longer runs north of z = 0";
  const std::string script = bin_ + "/shore.keys";
  std::ofstream(script) << integrationtest::IntoInstantAction(1) << "113 state Core State\n140 quit\n";
  ShoreProbe probe;
  ASSERT_EQ(PlayHere(script, [&] { return gametest::run(ProbeTheShore, &probe); }), 0) << Log();
  RestoreHome();
  ASSERT_TRUE(probe.ran) << "the battle never ran";
  // The premise: the sand's node belongs to the cells south of z = 0 and reaches over the edge.
  EXPECT_EQ(probe.sandRow, 1);
  EXPECT_GT(probe.sandNorth, 20.0f);
  EXPECT_TRUE(probe.faults.empty()) << ::testing::PrintToString(probe.faults);
}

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
