// The sample campaign's own models as a player sees them (play/models.keys): the gun turret at
// the far end of the valley's road, which turns to the player walking down the road and fires,
// and the supply truck by the fuel depot of the second mission, which the player's mech walks
// into and crushes, leaving its burnt-out wreck where it stood.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "playScenario.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;
using playcheck::Picture;

class SampleModels : public integrationtest::PlayScenario {};

// The pixels of the box (x, y, w, h) of the picture whose colour passes the test.
int Count(const Picture& p, int x0, int y0, int w, int h, const std::function<bool(int, int, int)>& test) {
  int n = 0;
  for (int y = y0; y < y0 + h && y < p.height; ++y)
    for (int x = x0; x < x0 + w && x < p.width; ++x) {
      const uint8_t* c = p.At(x, y);
      n += test(c[0], c[1], c[2]);
    }
  return n;
}

// The colours of the models: the turret's olive and brown paint (neither the grass, greener, nor
// the grey rock and road), the yellow of the hazard ring round its emplacement, the khaki canvas
// over the truck's bed, and burnt-out steel, soot black to rust brown.
bool Paint(int r, int g, int b) { return r >= 60 && r <= 150 && r >= g && g >= b + 10 && r - b >= 25; }
bool Hazard(int r, int g, int b) { return r >= 180 && g >= 140 && b <= 80; }
bool Canvas(int r, int g, int b) { return r >= 120 && g >= 100 && b <= 110 && r - b >= 40 && r >= g; }
bool Scorched(int r, int g, int b) {
  return std::max({r, g, b}) < 100 && r >= g && g >= b && r - b >= 10 && r - g <= 40;
}

TEST_F(SampleModels, TheTurretStandsAtTheRoadsEndAndACrushedTruckLeavesItsWreck) {
  ASSERT_EQ(PlayScenarioScript("models.keys", {}, 20000), 0) << Log();
  const auto events = Events();
  const auto launches = EventsOf(events, "state", [](const GameEvent& e) { return e["mission"] == "launched"; });
  ASSERT_EQ(launches.size(), 2u) << "both missions launched";
  const long long second = std::stoll(launches[1]["frame"]);
  const auto own = EventsOf(events, "move", [](const GameEvent& e) { return e["player"] == "true"; });
  ASSERT_FALSE(own.empty());
  const std::string player = own.front()["vehicle"];  // the pilot's name

  // Mission 1: the turret turns to the player coming down the road and fires its bursts at him.
  const auto shots = EventsOf(events, "fire", [&](const GameEvent& e) {
    return e["shooter"] == "Gun Turret" && std::stoll(e["frame"]) < second;
  });
  ASSERT_GE(shots.size(), 2u) << "the turret fired at the player walking down the road";
  EXPECT_EQ(shots.front()["target"], player);
  EXPECT_EQ(shots.front()["weapon"], "AC10");
  // Some 180 m ahead (where the beacon is reached), straight down the road under the
  // crosshair: its painted head on the emplacement's yellow ring (the flash of a burst may
  // cover part of it).
  const Picture turret = Shot("turret.ppm");
  EXPECT_GE(Count(turret, 350, 290, 100, 55, Paint), 100) << "the turret's painted head at the road's end";
  EXPECT_GE(Count(turret, 350, 290, 100, 55, Hazard), 3) << "the hazard ring round its emplacement";
  EXPECT_LT(Count(Shot("start.ppm"), 350, 290, 100, 55, Paint), 20) << "at the start it is far off";

  // Mission 2: the truck, whole as the mech comes up to it, is crushed (a collision, no kill
  // to anyone's credit); its wreck, burnt black and rust, stands in the picture after.
  std::optional<GameEvent> crushed;
  for (const GameEvent& e : EventsOf(events, "death"))
    if (e["who"] == "Supply Truck" && std::stoll(e["frame"]) > second) crushed = e;
  ASSERT_TRUE(crushed.has_value()) << "the supply truck was not destroyed";
  EXPECT_EQ((*crushed)["cause"], "collision");
  const Picture whole = Shot("truck.ppm"), wreck = Shot("wreck.ppm");
  const int canvas = Count(whole, 100, 120, 600, 380, Canvas);
  EXPECT_GE(canvas, 1500) << "the truck's canvas ahead";
  // Before the crush the truck itself (the box round its canvas) is not burnt; the field
  // about it may hold dark stones and shadows.
  int left = whole.width, top = whole.height, right = -1, bottom = -1;
  for (int y = 120; y < 500 && y < whole.height; ++y)
    for (int x = 100; x < 700 && x < whole.width; ++x)
      if (const uint8_t* c = whole.At(x, y); Canvas(c[0], c[1], c[2]))
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
  ASSERT_GE(right, left) << "no canvas in the picture of the truck";
  const int truckW = right - left + 1, truckH = bottom - top + 1;
  const int before = Count(whole, left, top, truckW, truckH * 2, Scorched);
  const int burnt = Count(wreck, 100, 120, 600, 380, Scorched);
  EXPECT_GE(burnt, 3000) << "the wreck's scorched steel";
  EXPECT_GT(burnt, 4 * before) << "the truck scorched before the crush: " << before;
  EXPECT_LT(Count(wreck, 100, 120, 600, 380, Canvas), canvas / 2) << "the canvas burnt away";
}

}  // namespace
