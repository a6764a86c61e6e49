// The instant-action battles on the lake basin at dusk ("c2") and the snowfield ("c3"), reached
// the way a player reaches them: the menu, I and a new pilot, the set-up screen's world arrow
// stepped to the world (the list starts at the valley), FIGHT and the briefing's L. Each battle
// loads its own world (its land, its sky under the node "horizon", the snowfield's falling
// snow), and
// - loads the animations every world has: the missiles' trails, the ground vehicles' ends and
//   the mechs' deaths;
// - shows its own map: the briefing's and, once Shift+R turns the radar to its map view, the
//   radar's picture of the world from above (the lake's water, the snowfield's snow), not the
//   valley's;
// - is won: the test destroys every enemy mech, credited to the player, as the player's fire
//   would; the battle's objective is met, Ctrl+Q ends it and the result screen shows;
// - is lost: the player, with three enemy threnns chosen on the set-up screen, stands still until
//   they kill it and its mech dies in its chassis' death animation; the battle fades into the
//   result screen;
// - has its own air: the player's mech sheds its heat faster on the snowfield than on a mild
//   day, and slower in the training ground's heat lesson, on a hot afternoon.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "../../test/gameRun.h"
#include "common/worldState.h"
#include "entity/worldConditions.h"
#include "eventLogReader.h"
#include "mech/mech.h"
#include "mech/mechLib.h"
#include "mech/mechParts.h"
#include "playCheck.h"
#include "qClass.h"
#include "qEffect.h"
#include "qEntity.h"
#include "qTwoD.h"
#include "qUtil.h"
#include "runTreeFixture.h"
#include "world/entities.h"
#include "world/mission.h"

namespace fs = std::filesystem;
using integrationtest::EventsOf;
using integrationtest::GameEvent;

namespace {

struct WorldBattle {
  const char* name;
  int clicks;  // on the world list's right arrow
  const char* kind;
  const char* briefing;
  bool snow;
};

void PrintTo(const WorldBattle& b, std::ostream* os) { *os << b.name; }

// The share of the box's pixels that show the world's own ground on its map: the snowfield's
// white snow, or the lake basin's blue water.
double OwnGroundShare(const playcheck::Picture& p, int x0, int y0, int w, int h, bool snow) {
  int own = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint8_t* c = p.At(x, y);
      own += snow ? c[0] > 180 && c[1] > 185 && c[2] > 200 : c[2] > c[0] + 40 && c[2] > c[1] + 10;
    }
  return double(own) / (w * h);
}

const WorldBattle kBattles[] = {
    {"LakeBasinAtDusk", 1, "c2", "brief_iac21", false},
    {"Snowfield", 2, "c3", "brief_iac31", true},
};

// What the won battle's passes saw.
struct BattleRoad {
  std::vector<std::string> tops;  // the states on top, one entry per change
  std::string kind;               // the world kind loaded
  bool sky = false, snow = false;
  bool weatherHidden = false;     // the test hid the snow once the battle ran
  bool snowBack = false;          // and the camera, under the open sky, showed it again
  int destroyed = -1;             // enemy mechs destroyed, -1 before the mission ran
  bool sharedAnimations = false;  // the world's animation file loaded with the shared pieces' own
  bool won = false;               // the battle's objective met, not failed
};

void onBattlePass(uint64_t, void* ctx) {
  auto* road = static_cast<BattleRoad*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  const std::string name = top && top->GetName() ? top->GetName() : "";
  if (road->tops.empty() || road->tops.back() != name) road->tops.push_back(name);
  if (name != "Core State" || !Mission().loaded) return;
  CWorldEntity* player = GetPlayerMech();
  if (!player) return;
  if (road->destroyed >= 0) {
    road->won = road->won || (Mission().finished && !Mission().failed);
    if (CQTwoDElement* weather = Mission().settings.weather) {
      if (!road->weatherHidden) weather->Hide();
      road->snowBack = road->snowBack || (road->weatherHidden && !weather->IsHidden());
      road->weatherHidden = true;
    }
    return;
  }
  road->kind = CMechLib::MissionKindName(Mission().worldKind);
  gw_node* horizon = gwListFindNode(GW_LIST_ALL, "horizon");
  road->sky = horizon && horizon->child_count > 0 && gwListFindNode(GW_LIST_ALL, ("sky_" + road->kind).c_str());
  road->snow = Mission().settings.weather != nullptr;
  road->sharedAnimations =
      qEffAnimIsLoaded() && qEffAnimFind("missile_trail") && qEffAnimFind("tank") && qEffAnimFind("threnn_mdisable");
  road->destroyed = gametest::destroyEnemyMechs(player);
}

// The player's mech left standing, its enemies gone, given a heat of 0.9 at the battle's first
// pass: its heat over 4 s of game time from the first pass at which it had begun to fall (the
// mission's fade-in holds the mechs still a while).
struct HeatRoad {
  bool given = false;
  float from = -1, to = -1;  // game times
  float heatFrom = 0, heatTo = 0;
  float sinkFactor = 0, inverseT = 0;
  bool onDryGround = true;  // neither foot in water, which cools faster
};

void onHeatPass(uint64_t, void* ctx) {
  auto* road = static_cast<HeatRoad*>(ctx);
  CQMechApp* app = qMechApp();
  CQGameState* top = app ? app->GetTopState() : nullptr;
  if (!top || !top->GetName() || std::string(top->GetName()) != "Core State" || !Mission().loaded) return;
  CWorldEntity* player = GetPlayerMech();
  CMech* mech = player ? player->AsMech() : nullptr;
  if (!mech || road->to >= 0) return;
  if (!road->given) {
    gametest::destroyEnemyMechs(player);  // no hits, no fire: only the air takes heat
    mech->heat = 0.9f;
    road->sinkFactor = mech->heatSinks.GetFactor();
    road->inverseT = InverseAmbientTemperature();
    road->given = true;
    return;
  }
  if (road->from < 0) {
    if (mech->heat < 0.9f) {
      road->from = qTimerGameTime;
      road->heatFrom = mech->heat;
    }
    return;
  }
  for (int side = 0; side < 2; ++side)
    if (CMechFoot* f = mech->GetFoot(side)) road->onDryGround = road->onDryGround && !f->inWater;
  if (qTimerGameTime >= road->from + 4.0f) {
    road->to = qTimerGameTime;
    road->heatTo = mech->heat;
  }
}

class WorldBattles : public integrationtest::RunTreeTest, public ::testing::WithParamInterface<WorldBattle> {};

TEST_P(WorldBattles, TheSetUpScreenLoadsTheBattleAndDestroyingItsEnemiesWinsIt) {
  const WorldBattle& b = GetParam();
  // Once the enemies are gone and the objective is met, Ctrl+Q ends the battle.
  const std::string script = integrationtest::IntoInstantAction(b.clicks, "") + R"(113 state Core State
150 key 0x2A down
151 key 0x13 down
152 key 0x13 up
153 key 0x2A up
200 picture radar.ppm
300 key 0x1D down
301 key 0x10 down
302 key 0x10 up
303 key 0x1D up
304 state Win State
320 picture won.ppm
321 quit
)";
  const std::string path = fs::absolute("won.keys").string();
  std::ofstream(path) << script;
  BattleRoad road;
  ASSERT_EQ(PlayHere(path, [&] { return gametest::run(onBattlePass, &road); }), 0) << Log();
  const std::string out = Log();
  EXPECT_NE(out.find(std::string("Briefing: ") + b.briefing), std::string::npos) << out;
  EXPECT_EQ(road.kind, b.kind);
  EXPECT_TRUE(road.sky) << "the world's sky hangs under the camera's horizon node";
  EXPECT_EQ(road.snow, b.snow) << "snow falls on the snowfield only";
  EXPECT_EQ(road.snowBack, b.snow) << "snow hidden from the open sky shows again at the camera's next look up";
  EXPECT_GE(road.destroyed, 1) << "the set-up screen's enemy took part";
  EXPECT_TRUE(road.sharedAnimations) << "the missiles' trails, the vehicles' ends and the mechs' deaths";
  EXPECT_TRUE(road.won) << "destroying the enemies met the battle's objective";
  EXPECT_NE(std::find(road.tops.begin(), road.tops.end(), "Win State"), road.tops.end())
      << ::testing::PrintToString(road.tops);
  EXPECT_FALSE(korv3test::readFile(bin_ + "/won.ppm").empty()) << "the result screen's picture";
  // The world's map: in the middle of the briefing (the land's 320 pixels square there) and
  // inside the radar's circle at the top left of the mission's frame. The lake covers a few
  // hundredths of either; the snow most of it.
  const playcheck::Picture briefing = playcheck::ReadPpm(bin_ + "/briefing.ppm");
  const playcheck::Picture radar = playcheck::ReadPpm(bin_ + "/radar.ppm");
  ASSERT_FALSE(briefing.Empty() || radar.Empty()) << "the briefing's and the radar's pictures";
  EXPECT_GT(OwnGroundShare(briefing, 180, 180, 280, 200, b.snow), b.snow ? 0.3 : 0.01) << "the briefing's map";
  EXPECT_GT(OwnGroundShare(radar, 90, 90, 140, 140, b.snow), b.snow ? 0.3 : 0.005) << "the radar's map";
  RestoreHome();
}

TEST_P(WorldBattles, StandingStillAgainstThreeThrennsTheBattleIsLostOnTheResultScreen) {
  const WorldBattle& b = GetParam();
  // Four clicks on the second and third enemy rows' right arrows (at (575, 186) and (575, 226))
  // turn "No enemy" into the threnn; the player then touches nothing.
  std::string more;
  int at = 40;
  for (int row : {143, 174}) {
    more += std::to_string(at) + " mouse move -2000 -2000\n" + std::to_string(at + 1) + " mouse move 442 " +
            std::to_string(row) + "\n";
    at += 3;
    for (int i = 0; i < 4; ++i, at += 4)
      more += std::to_string(at) + " mouse button 0 down\n" + std::to_string(at + 2) + " mouse button 0 up\n";
  }
  const std::string script =
      integrationtest::IntoInstantAction(b.clicks, more) + "113 state Win State\n130 picture lost.ppm\n131 quit\n";
  const std::string path = fs::absolute("lost.keys").string();
  std::ofstream(path) << script;
  const std::string log = bin_ + "/events.log";
  ASSERT_EQ(integrationtest::run({KORV3_PROGRAM}, bin_,
                                 {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + path,
                                  "KORV3_EXIT_AFTER_FRAMES=20000", "KORV3_EVENT_LOG=" + log}),
            0)
      << Log();
  EXPECT_NE(Log().find(std::string("Briefing: ") + b.briefing), std::string::npos) << Log();
  const std::vector<GameEvent> events = integrationtest::ReadGameEvents(log);
  const auto deaths = EventsOf(events, "death", [](const GameEvent& e) { return e["player"] == "true"; });
  ASSERT_FALSE(deaths.empty()) << "the player died standing still";
  EXPECT_FALSE(deaths.front()["killer"].empty()) << "killed by an enemy";
  const auto animations = EventsOf(events, "animation", [](const GameEvent& e) { return e["player"] == "true"; });
  ASSERT_FALSE(animations.empty()) << "the player's mech died without its death animation";
  EXPECT_EQ(animations.front()["frame"], deaths.front()["frame"]);
  const auto result = EventsOf(events, "state", [](const GameEvent& e) { return e["name"] == "Win State"; });
  ASSERT_FALSE(result.empty()) << "the result screen";
  EXPECT_GE(result.front().Time(), deaths.front().Time());
  EXPECT_FALSE(korv3test::readFile(bin_ + "/lost.ppm").empty()) << "the result screen's picture";
}

INSTANTIATE_TEST_SUITE_P(NewWorlds, WorldBattles, ::testing::ValuesIn(kBattles),
                         [](const ::testing::TestParamInfo<WorldBattle>& i) { return std::string(i.param.name); });

// A mission's air and the player's heat: the snowfield's battle, and the heat lesson of the
// training ground (its third).
struct MissionAir {
  const char* name;
  std::string (*way)();
  bool cold;  // colder than the mild day the heat sinks are rated for, else hotter
};

void PrintTo(const MissionAir& m, std::ostream* os) { *os << m.name; }

const MissionAir kAirs[] = {
    {"Snowfield", [] { return integrationtest::IntoInstantAction(2, ""); }, true},
    {"HeatLesson", [] { return integrationtest::IntoLesson(3); }, false},
};

class MissionAirs : public integrationtest::RunTreeTest, public ::testing::WithParamInterface<MissionAir> {};

TEST_P(MissionAirs, TheMissionsTemperatureSetsHowFastThePlayersMechShedsItsHeat) {
  const MissionAir& m = GetParam();
  const std::string path = fs::absolute("heat.keys").string();
  std::ofstream(path) << m.way() << "113 state Core State\n330 quit\n";
  HeatRoad road;
  ASSERT_EQ(PlayHere(path, [&] { return gametest::run(onHeatPass, &road); }), 0) << Log();
  RestoreHome();
  ASSERT_GE(road.to, 0.0f) << "the mission ran 4 s with the heat falling";
  ASSERT_TRUE(road.onDryGround) << "the mech stood in water, which cools it apart from the air";
  ASSERT_GT(road.sinkFactor, 0.0f);
  // Heat shed per second, for one unit of heat-sink factor: 1/T of the mission's air.
  const float perSecond = (road.heatFrom - road.heatTo) / (road.to - road.from) / road.sinkFactor;
  EXPECT_NEAR(perSecond, road.inverseT, road.inverseT * 0.02f) << "the heat went as the mission's temperature says";
  if (m.cold)
    EXPECT_GT(perSecond, 0.05f * 1.2f) << "the cold air takes the heat faster than a mild day's";
  else
    EXPECT_LT(perSecond, 0.05f / 1.2f) << "the hot air takes it slower than a mild day's";
}

INSTANTIATE_TEST_SUITE_P(Worlds, MissionAirs, ::testing::ValuesIn(kAirs),
                         [](const ::testing::TestParamInfo<MissionAir>& i) { return std::string(i.param.name); });

}  // namespace
