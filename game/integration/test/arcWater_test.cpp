// The player's weapons that cannot bear, as a player meets them (play/arcWater.keys): in the
// cockpit of a quenlet on the lake basin, looking left switches off every weapon but the left
// arm's laser, which an alpha strike then fires alone; looking ahead again and taking a target
// give every weapon back; in the middle of the lake, where the water stands over the torso and
// the arms, the streak launcher in the torso is to be off (the lasers fire at half range under
// water) and an alpha strike there to fire the lasers and no missile. The cockpit's weapon list
// is built again on each of these (the event log's "hud weapons", with its cause and what each
// row shows).
#include <algorithm>
#include <string>
#include <vector>

#include "playScenario.h"

namespace arcwatertest {

using integrationtest::EventsOf;
using integrationtest::GameEvent;

// How many rows of a "hud weapons" event end in that state.
int RowsIn(const GameEvent& e, const std::string& state) {
  const std::string rows = "; " + e["rows"] + ";";
  int n = 0;
  for (size_t at = rows.find(" " + state + ";"); at != std::string::npos; at = rows.find(" " + state + ";", at + 1))
    ++n;
  return n;
}

bool CausedBy(const GameEvent& e, const std::string& cause) {
  return ("," + e["cause"] + ",").find("," + cause + ",") != std::string::npos;
}

// The player's shots from `from` on, up to `to` (seconds of mission time), by weapon.
std::vector<std::string> ShotsBetween(const std::vector<GameEvent>& events, double from, double to) {
  std::vector<std::string> out;
  for (const GameEvent& e : EventsOf(events, "fire", [](const GameEvent& e) { return e["player"] == "true"; }))
    if (e.Time() >= from && e.Time() < to) out.push_back(e["weapon"]);
  return out;
}

class ArcWater : public integrationtest::PlayScenario {
 protected:
  void Play() {
    ASSERT_EQ(PlayScenarioScript("arcWater.keys", {"KORV3_RENDER_THREADS=1"}, 3000), 0) << Log();
    events = Events();
    lists = EventsOf(events, "screen", [](const GameEvent& e) { return e["name"] == "hud weapons" && e.Time() >= 0; });
    ASSERT_FALSE(lists.empty()) << "the weapon list was never built again in the mission";
  }
  std::vector<GameEvent> events, lists;
};

TEST_F(ArcWater, LookingAsideSwitchesTheOtherSidesWeaponsOffOnTheListAndTheyDoNotFire) {
  Play();
  // Looking left: the left arm's laser alone bears; looking ahead again gives the rest back.
  const GameEvent* left = nullptr;
  const GameEvent* ahead = nullptr;
  for (const GameEvent& e : lists) {
    if (!CausedBy(e, "view") || !CausedBy(e, "arc")) continue;
    if (!left && RowsIn(e, "off") > 0)
      left = &e;
    else if (left && !ahead && RowsIn(e, "off") == 0)
      ahead = &e;
  }
  ASSERT_NE(left, nullptr) << "looking left switched no weapon off";
  EXPECT_EQ(RowsIn(*left, "ready"), 1) << (*left)["rows"];
  EXPECT_EQ(RowsIn(*left, "off"), 3) << (*left)["rows"];
  ASSERT_NE(ahead, nullptr) << "looking ahead again gave the weapons no bearing back";
  EXPECT_EQ(RowsIn(*ahead, "ready"), 4) << (*ahead)["rows"];
  EXPECT_EQ(ShotsBetween(events, left->Time(), ahead->Time()), std::vector<std::string>{"Medium Laser"})
      << "the alpha strike looking left";
  // Ahead, the alpha strike fires the torso's launcher and designator too.
  const std::vector<std::string> all = ShotsBetween(events, ahead->Time(), ahead->Time() + 5);
  EXPECT_EQ(std::count(all.begin(), all.end(), "StreakSRM4"), 1) << "the alpha strike looking ahead";

  // A target taken builds the list again.
  bool targeted = false;
  for (const GameEvent& e : lists) targeted |= CausedBy(e, "target") && e.Time() > ahead->Time();
  EXPECT_TRUE(targeted) << "taking a target did not build the weapon list again";
}

// DISABLED until issue 112's water case is mended. Waits for the lake to reach the parts: in
// the middle of the lake basin's lake the quenlet's torso stands a metre under the water's
// surface, but no part of the mech is ever found under water there (the list is never built
// again for water, and the launcher fires).
TEST_F(ArcWater, DISABLED_UnderWaterTheTorsosLauncherIsOffOnTheListAndDoesNotFire) {
  Play();
  const GameEvent* wet = nullptr;
  for (const GameEvent& e : lists)
    if (!wet && CausedBy(e, "water") && RowsIn(e, "off") > 0) wet = &e;
  ASSERT_NE(wet, nullptr) << "no part of the mech went under water with a weapon switched off";
  EXPECT_GE(RowsIn(*wet, "ready"), 2) << (*wet)["rows"];
  double dried = 1e9;
  for (const GameEvent& e : lists)
    if (e.Time() > wet->Time() && CausedBy(e, "water") && RowsIn(e, "off") == 0 && dried > 1e8) dried = e.Time();
  int lasers = 0;
  for (const std::string& w : ShotsBetween(events, wet->Time(), dried)) {
    EXPECT_NE(w, "StreakSRM4") << "the launcher under water fired";
    lasers += w == "Medium Laser";
  }
  EXPECT_GE(lasers, 2) << "the lasers under water";
}

}  // namespace arcwatertest
