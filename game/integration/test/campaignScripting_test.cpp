// The campaign's scripted events as a player meets them: the valves of a mission's own files
// call in enemies and put radio lines on the HUD, and the mechs they bring fight.
#include <functional>
#include <string>
#include <vector>

#include "playScenario.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;

class CampaignScripting : public integrationtest::PlayScenario {};

// The reserve lance's pilots, as the log and the HUD name them.
const char* const kReservePilots[] = {"Rask Tolven", "Ilse Marrow", "Jory Kade"};

// The events of the kind from the frame on.
std::vector<GameEvent> KindFrom(const std::vector<GameEvent>& events, const std::string& kind, long long frame) {
  return EventsOf(events, kind, [&](const GameEvent& e) { return std::stoll(e["frame"]) >= frame; });
}

// The first event that passes the test; null when none does.
const GameEvent* FirstPassing(const std::vector<GameEvent>& events, const std::function<bool(const GameEvent&)>& test) {
  for (const GameEvent& e : events)
    if (test(e)) return &e;
  return nullptr;
}

// Mission 3 (campaignReserve.keys): one burst of the autocannon hits the radio mast without
// bringing it down. Its first hit sets the mast's first threshold, and the mission's valves have
// the mast crew call their reserve: the call shows on the HUD at once. Six seconds later the
// reserve lance (three mechs that waited shut down, out of every sensor's sight, in the valley's
// far corner) stands beyond the base's far end, starts up and the lancemate's warning shows;
// each of the three then walks up the valley and fires on the player or his lancemate.
TEST_F(CampaignScripting, TheMastsFirstHitsCallTheReserveLanceWhichArrivesAndFights) {
  ASSERT_EQ(PlayScenarioScript("campaignReserve.keys", {}, 20000), 0) << Log();
  const auto events = Events();
  const auto launches = EventsOf(events, "state", [](const GameEvent& e) { return e["mission"] == "launched"; });
  ASSERT_EQ(launches.size(), 3u) << "the third mission launched";
  const long long third = std::stoll(launches[2]["frame"]);
  EXPECT_EQ(launches[2]["x"], "-105") << "the third mission's own start";

  // Before the call the reserve stands shut down in the far corner, seen by no sensor.
  const auto valves = KindFrom(events, "valve", third);
  auto valveSet = [&](const std::string& name) {
    return FirstPassing(valves, [&](const GameEvent& e) { return e["name"] == name && e["value"] == "1"; });
  };
  const GameEvent* struck = valveSet("tower_struck");
  ASSERT_NE(struck, nullptr) << "the mast's first hit set no valve";
  // The mast's first damage sets it, within the half second its health takes to drop below 99.5.
  const auto hits = KindFrom(events, "hit", third);
  const GameEvent* hit = FirstPassing(hits, [](const GameEvent& e) { return e["target"] == "the radio tower"; });
  ASSERT_NE(hit, nullptr) << "the mast was hit";
  EXPECT_GE(struck->Time(), hit->Time());
  EXPECT_LT(struck->Time(), hit->Time() + 0.5) << "the valve is set by the mast's first damage";
  const GameEvent* arrives = valveSet("reserve_arrives");
  ASSERT_NE(arrives, nullptr) << "the reserve was never called in";
  EXPECT_NEAR(arrives->Time() - struck->Time(), 6.0, 0.2) << "six seconds after the call";
  EXPECT_EQ(valveSet("tower_hit"), nullptr) << "the burst brought the mast down to three quarters";

  // The two radio lines, each as its valve is set.
  const auto lines = KindFrom(events, "message", third);
  auto line = [&](const std::string& text) {
    return FirstPassing(lines, [&](const GameEvent& e) { return e["text"] == text; });
  };
  const GameEvent* callLine = line("Mast crew: We're hit! Reserve lance, to the mast!");
  ASSERT_NE(callLine, nullptr) << "the mast crew's call";
  EXPECT_EQ((*callLine)["frame"], (*struck)["frame"]);
  const GameEvent* warning = line("Selka Dov: Three mechs from the south-west!");
  ASSERT_NE(warning, nullptr) << "the lancemate's warning";
  EXPECT_EQ((*warning)["frame"], (*arrives)["frame"]);

  // Each of the reserve: still and far off before the call; beyond the base's far end as it
  // arrives; then it walks and fires on the player.
  const auto moves = KindFrom(events, "move", third);
  const GameEvent* own = FirstPassing(moves, [](const GameEvent& e) { return e["player"] == "true"; });
  ASSERT_NE(own, nullptr) << "the player's mech in the third mission";
  const std::string player = (*own)["vehicle"];
  const auto fires = KindFrom(events, "fire", std::stoll((*arrives)["frame"]));
  for (const char* pilot : kReservePilots) {
    SCOPED_TRACE(pilot);
    const GameEvent *before = nullptr, *first = nullptr;
    double walked = 0;
    for (const GameEvent& e : moves) {
      if (e["vehicle"] != pilot) continue;
      EXPECT_EQ(e["side"], "enemy");
      EXPECT_EQ(e["mech"], "true");
      if (e.Time() < arrives->Time()) {
        before = &e;
        EXPECT_LT(e.Number("distance"), 0.5) << "it stood shut down until it was called, at " << e.Time();
      } else if (!first) {
        first = &e;
      } else {
        walked += e.Number("distance");
      }
    }
    ASSERT_NE(before, nullptr) << "in the mission before the call";
    EXPECT_GT(before->Number("x"), 250.0) << "waiting in the valley's far corner";
    EXPECT_GT(before->Number("z"), 190.0);
    ASSERT_NE(first, nullptr) << "in the mission after the call";
    EXPECT_LT(first->Number("x"), -180.0) << "beyond the base's far end, south-west of the mast";
    EXPECT_LT(first->Number("z"), -380.0);
    EXPECT_GT(walked, 60.0) << "it came on";
    EXPECT_NE(FirstPassing(fires,
                           [&](const GameEvent& e) {
                             return e["shooter"] == pilot && (e["target"] == player || e["target"] == "Selka Dov");
                           }),
              nullptr)
        << "it fired on the player or his lancemate";
  }
  // The HUD's message window (below the crosshair, across the middle of the 800 x 600 picture)
  // with the call, then the warning under it.
  auto messages = [&](const std::string& shot) {
    return ReadText(playcheck::Crop(Shot(shot), 150, 412, 335, 70, 10), shot + ".messages");
  };
  PLAY_CHECK(
      playcheck::CheckText(messages("reserveCall.ppm"), {"Mast crew", "Reserve lance"}, {}, "the call on the HUD"));
  PLAY_CHECK(playcheck::CheckText(messages("reserveArrives.ppm"), {"Reserve lance", "Three mechs from the south"}, {},
                                  "the call and the warning on the HUD"));
}

}  // namespace
