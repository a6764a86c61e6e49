// The input scripts' steering lines in the running game: the player's mech walks to a vehicle
// that drives its own way, stops, faces it and keeps its fire on it, each step judged by what
// the game shows; a step whose time limit passes ends the run at once, saying what it waited
// for.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "playScenario.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;

class SteeringLines : public integrationtest::PlayScenario {
 protected:
  std::string Errors() const { return korv3test::readFile(bin_ + "/korv3.err"); }
};

// The moves logged at the first second's mark after the time.
std::vector<GameEvent> SteeringMovesAfter(const std::vector<GameEvent>& events, double t) {
  double at = -1;
  for (const GameEvent& e : EventsOf(events, "move"))
    if (e.Time() > t) {
      at = e.Time();
      break;
    }
  return EventsOf(events, "move", [&](const GameEvent& e) { return e.Time() == at; });
}

// The live-fire lesson (steerTank.keys): the patrol tank drives its round; the player walks
// towards it until it is 60 m off, stops, faces and targets it and keeps the medium lasers on
// it for five seconds of fire while it drives on. Every shot and every hit is the player's at
// the tank, fired from a mech standing some 60 to 80 m off; the run ends by the script's own
// quit.
TEST_F(SteeringLines, ThePlayerWalksToTheTankFacesItAndKeepsHisFireOnItAsItDrives) {
  ASSERT_EQ(PlayScenarioScript("steerTank.keys", {}, 20000), 0) << Log() << Errors();
  const auto events = Events();
  const auto shots = EventsOf(events, "fire", [](const GameEvent& e) { return e["player"] == "true"; });
  ASSERT_GE(shots.size(), 3u) << "five seconds of fire are a few shots";
  for (const GameEvent& s : shots) EXPECT_EQ(s["target"], "Patrol Tank") << "a shot at " << s["target"];
  const std::string player = shots.front()["shooter"];
  const auto hits = EventsOf(events, "hit", [&](const GameEvent& e) { return e["shooter"] == player; });
  ASSERT_GE(hits.size(), 30u) << "the beams hit the tank for a second at least";
  for (const GameEvent& h : hits) EXPECT_EQ(h["target"], "Patrol Tank") << "a hit on " << h["target"];
  // Where the mech stood for the first shot: some 60 m from the tank, still.
  const double first = shots.front().Time();
  const GameEvent *me = nullptr, *tank = nullptr;
  const auto moves = SteeringMovesAfter(events, first);
  for (const GameEvent& e : moves) {
    if (e["vehicle"] == player) me = &e;
    if (e["vehicle"] == "Patrol Tank") tank = &e;
  }
  ASSERT_TRUE(me && tank) << "no moves in the second after the first shot, " << first;
  const double apart = std::hypot(me->Number("x") - tank->Number("x"), me->Number("z") - tank->Number("z"));
  EXPECT_LT(apart, 90.0) << "the mech fired from afar";
  EXPECT_LT(me->Number("distance"), 1.5) << "the mech walked on as it fired";
  // The tank drove on meanwhile: the aim followed it.
  double driven = 0;
  for (const GameEvent& e : EventsOf(events, "move", [&](const GameEvent& e) {
         return e["vehicle"] == "Patrol Tank" && e.Time() > first && e.Time() <= hits.back().Time() + 1;
       }))
    driven += e.Number("distance");
  EXPECT_GT(driven, 10.0) << "the tank stood still under the fire";
  EXPECT_EQ(EventsOf(events, "error").size(), 0u) << Errors();
  EXPECT_FALSE(Shot("fired.ppm").Empty());
}

// Places a few metres off at an angle with a radius of 3 m (walkNear.keys): from a run at full
// throttle to one behind, then to one off to the side, each within its limit, where a walk at a
// pace whose turning circle holds the place would circle it until the limit.
TEST_F(SteeringLines, AWalkToANearPlaceAtAnAngleGetsThereInsteadOfCirclingIt) {
  ASSERT_EQ(PlayScenarioScript("walkNear.keys", {}, 20000), 0) << Log() << Errors();
  const auto events = Events();
  EXPECT_EQ(EventsOf(events, "error", [](const GameEvent& e) { return e["class"] == "script"; }).size(), 0u)
      << Errors();
}

// Places a few metres off at an angle in the first lesson of training, from a stand and from a
// run: each case walks to its start (80 m up the road from the beacon), stops and turns down the
// road; from a run it first walks 20 m on down the road towards a place 40 m ahead. Then the walk
// to the place, at the distance and angle (positive to the left) from where the mech stands (from
// a run, from where it is 20 m on), within the radius, has 15 s to get there: circling it runs
// out of time and ends the run, the error naming the case's line.
TEST_F(SteeringLines, WalksToNearPlacesAtAnAngleGetThereFromAStandAndFromARun) {
  const struct {
    float distance, degrees, within;
    bool running;
  } cases[] = {
      {5, 90, 3, false}, {10, 60, 3, false}, {10, -120, 3, false}, {15, 150, 3, false}, {8, -90, 5, false},
      {10, 60, 3, true}, {10, -90, 3, true}, {15, 150, 3, true},   {6, -30, 3, true},
  };
  // T from the menu, a new pilot "Ann", the first lesson and the briefing's L.
  std::string script = integrationtest::IntoLesson(1);
  int frame = 40;
  auto line = [&](const std::string& text) { script += std::to_string(frame++) + " " + text + "\n"; };
  for (const auto& c : cases) {
    line("walk to 0 80 within 3 limit 40");
    line("stop");
    line("turn to 0 -20");
    float z = 80;
    if (c.running) {
      line("walk to 0 40 within 20 limit 20");
      z = 60;
    }
    const double a = c.degrees * 0.017453293;
    char walk[96];
    std::snprintf(walk, sizeof walk, "walk to %.1f %.1f within %g limit 15", -c.distance * std::sin(a),
                  z - c.distance * std::cos(a), static_cast<double>(c.within));
    line(walk);
  }
  line("quit");
  const std::string path = bin_ + "/nearPlaces.keys";
  korv3test::writeFile(path, script);
  ASSERT_EQ(PlayScenarioScript(path, {}, 40000), 0) << Errors();
  EXPECT_EQ(EventsOf(Events(), "error", [](const GameEvent& e) { return e["class"] == "script"; }).size(), 0u)
      << Errors();
}

// A wait for a message that never comes (steerLimit.keys, on the main menu, with a limit of
// two seconds) ends the run two seconds on with status 3: the error log names the script's line,
// the line and what it waited for, and the event log has the error.
TEST_F(SteeringLines, AStepWhoseTimeLimitPassesEndsTheRunSayingWhatItWaitedFor) {
  ASSERT_EQ(PlayScenarioScript("steerLimit.keys", {}, 3000), 3) << Log() << Errors();
  const std::string errors = Errors();
  EXPECT_NE(errors.find("steerLimit.keys:5: the input script's step failed: wait message text=\"A line no screen "
                        "shows\" limit 2: no event \"message text=\"A line no screen shows\"\" within 2 s"),
            std::string::npos)
      << errors;
  const auto events = Events();
  const auto failed = EventsOf(events, "error", [](const GameEvent& e) { return e["class"] == "script"; });
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["line"], "5");
  EXPECT_NE(failed[0]["file"].find("steerLimit.keys"), std::string::npos);
  const auto menu = EventsOf(events, "picture");
  ASSERT_EQ(menu.size(), 1u);
  const double passes = std::stod(failed[0]["frame"]) - std::stod(menu[0]["frame"]);
  EXPECT_GE(passes, 60);
  EXPECT_LE(passes, 63) << "the run went on after the limit";
}

}  // namespace
