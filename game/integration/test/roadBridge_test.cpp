// The lake basin's creek and its Road Bridge as a player meets them in the basin's instant-action
// battle. play/roadBridge.keys turns the mech west from the start and walks it along the side
// track onto the bridge, stops it over the creek, then fires its autocannon at the deck until
// the bridge falls:
// - every second of the walk the mech stands on the ground or, over the ravine, on the deck at
//   the deck's height, never down in the water; and the chase view shows the deck under it with
//   the water on either side;
// - the player's shots strike the standing bridge where the script aims them and bring it down:
//   one destroyed event for it, no hit on it after that, and the mech, whose deck is gone,
//   drops into the creek; the view from the side shows the mech on the deck over the water, the
//   chase view after the fall the mech down in the water before the fallen half of the deck.
#include <cmath>
#include <string>

#include "../../../tools/propSample.h"
#include "../../../tools/terrainSample.h"
#include "playScenario.h"

// A namespace of its own: the scenarios are compiled together, one unity file for several.
namespace roadbridgetest {

using integrationtest::EventsOf;
using integrationtest::GameEvent;
using terrainsample::Land;

class RoadBridge : public integrationtest::PlayScenario {};

// The share of a box of the picture whose pixels pass `is`.
template <class Is>
double Share(const playcheck::Picture& p, int x0, int y0, int x1, int y1, Is is) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += is(p.At(x, y));
  return double(n) / ((x1 - x0) * (y1 - y0));
}

// The creek's water: a dull blue, blue over red by a margin. The deck's asphalt: an even grey,
// neither grass nor water.
bool Water(const uint8_t* p) { return p[2] >= p[0] + 20 && p[2] + 4 >= p[1] && p[2] < 170 && p[0] < 110; }
bool Asphalt(const uint8_t* p) {
  return std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12 && p[0] >= 50 && p[0] <= 140;
}

TEST_F(RoadBridge, TheMechWalksOntoTheBridgeOverTheCreekAndItsShotsBringTheBridgeDown) {
  ASSERT_EQ(PlayScenarioScript("roadBridge.keys", {}, 4000), 0) << Log();
  const auto events = Events();
  const auto fallen = EventsOf(events, "destroyed");
  ASSERT_EQ(fallen.size(), 1u) << "the bridge falls once";
  EXPECT_EQ(fallen[0]["what"], "road_bridge");
  const double fell = fallen[0].Time();

  const auto hits = EventsOf(events, "hit", [](const GameEvent& e) { return e["part"] == "road_bridge"; });
  int ownHits = 0;
  for (const GameEvent& e : hits) {
    EXPECT_LE(e.Time(), fell) << "a hit on the standing bridge after its fall";
    if (e["shooter"] != "Ann") continue;
    ++ownHits;
    // The script fires at the deck's point (-418, 100), its shells aimed above by their drop.
    EXPECT_LT(std::hypot(e.Number("x") + 418, e.Number("z") - 100), 1.5)
        << "a shell struck the deck away from the point aimed at: " << e["x"] << ", " << e["z"];
  }
  EXPECT_GE(ownHits, 2) << "the player's shots struck the bridge";

  const auto steps = EventsOf(events, "move", [](const GameEvent& e) { return e["side"] == "player"; });
  ASSERT_FALSE(steps.empty()) << "the player's mech never moved";
  int overWater = 0;
  bool dropped = false;
  for (const GameEvent& e : steps) {
    const double x = e.Number("x"), y = e.Number("y"), z = e.Number("z");
    SCOPED_TRACE("at " + std::to_string(e.Time()) + " s: " + std::to_string(x) + ", " + std::to_string(y) + ", " +
                 std::to_string(z));
    const double along = x - terrainsample::kCreekX, ground = terrainsample::meshHeight(Land::lake, x, z);
    const bool onBridge =
        std::abs(z - terrainsample::kBridgeZ) < propsample::kBridgeWidth && std::abs(along) < propsample::kBridgeHalf;
    if (e.Time() > fell) {
      // The deck under it gone: down in the ravine, on the fallen half, once it has landed.
      dropped = dropped || (e.Time() > fell + 2 && onBridge && y < propsample::bridgeDeck(along) - 3);
      continue;
    }
    if (!onBridge) {
      EXPECT_NEAR(y, ground, 1.5) << "on the ground";
      continue;
    }
    // Over the ravine: the deck carries the mech, however deep the bed below.
    EXPECT_NEAR(y, std::max(ground, propsample::bridgeDeck(along)), 1.0) << "on the deck";
    overWater += ground < terrainsample::kLakeLevel && std::abs(y - propsample::bridgeDeck(along)) < 1.0;
  }
  EXPECT_GE(overWater, 2) << "standing on the deck over the creek's water";
  EXPECT_TRUE(dropped) << "the mech stayed up where the deck was";

  const playcheck::Picture deck = Shot("deck.ppm"), wreck = Shot("wreck.ppm");
  ASSERT_FALSE(deck.Empty());
  ASSERT_FALSE(wreck.Empty());
  EXPECT_LT(fell, EventsOf(events, "picture", [](const GameEvent& e) { return e["file"] == "wreck.ppm"; }).at(0).Time())
      << "the bridge stood still when the picture of its wreck was taken";
  const int w = deck.width, h = deck.height;
  // The side view from past the deck's edge: the mech on the deck at the left, the creek's
  // water under the bridge.
  EXPECT_GT(Share(deck, w * 7 / 20, h * 17 / 20, w * 4 / 5, h, Water), 0.6) << "the creek under the bridge";
  EXPECT_GT(Share(deck, w * 3 / 50, h * 21 / 50, w / 4, h / 2, Asphalt), 0.3) << "the deck the mech stands on";
  // The chase view after the fall: the mech down in the creek, the water to either side of it,
  // and before it the fallen half of the deck rising out of the water to the far bank.
  EXPECT_GT(Share(wreck, w * 17 / 100, h * 4 / 5, w * 7 / 20, h * 22 / 25, Water), 0.5) << "the creek left";
  EXPECT_GT(Share(wreck, w * 31 / 50, h * 4 / 5, w * 4 / 5, h * 22 / 25, Water), 0.5) << "the creek right";
  EXPECT_GT(Share(wreck, w * 9 / 20, h * 2 / 5, w * 11 / 20, h / 2, Asphalt), 0.5) << "the fallen half";
}

}  // namespace roadbridgetest
