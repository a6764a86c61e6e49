// The campaign's scripted events as a player meets them: the valves of a mission's own files
// call in enemies and put radio lines on the HUD, and the mechs they bring fight: the reserve
// lance at the radio mast, the ambush of the convoy and the waves sent at the field base.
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
// Whether an event passes the test, for lists the caller keeps no copy of (a pointer into
// them would outlive them).
bool AnyPassing(const std::vector<GameEvent>& events, const std::function<bool(const GameEvent&)>& test) {
  return FirstPassing(events, test) != nullptr;
}
const GameEvent* FirstPassing(std::vector<GameEvent>&&, const std::function<bool(const GameEvent&)>&) = delete;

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
      } else if (e.Time() == arrives->Time()) {
        continue;  // the frame of the call's move may log it where it stood before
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
  // The HUD's message window (at the bottom middle of the 800 x 600 picture, over the console)
  // with the call, then the warning under it.
  auto messages = [&](const std::string& shot) {
    return ReadText(playcheck::Crop(Shot(shot), 236, 515, 320, 85, 10), shot + ".messages");
  };
  PLAY_CHECK(
      playcheck::CheckText(messages("reserveCall.ppm"), {"Mast crew", "Reserve lance"}, {}, "the call on the HUD"));
  PLAY_CHECK(playcheck::CheckText(messages("reserveArrives.ppm"), {"Reserve lance", "Three mechs from the south"}, {},
                                  "the call and the warning on the HUD"));
}

// The moves of one vehicle from the frame on.
std::vector<GameEvent> MovesOf(const std::vector<GameEvent>& events, const std::string& vehicle, long long frame) {
  return EventsOf(events, "move",
                  [&](const GameEvent& e) { return std::stoll(e["frame"]) >= frame && e["vehicle"] == vehicle; });
}

// Mission 2 (campaignConvoy.keys): two fuel trucks of the player's side drive down the valley's
// east side behind him to the fuel depot. The first to come near the depot springs the ambush:
// the convoy's call shows, and three seconds later two mechs that stood shut down in the far
// corner stand on either side of the road ahead of the trucks and fire on them. A truck that
// reaches the depot stops there, the convoy reports in and the objective is met; the mission is
// not failed (one truck left is enough) and the result screen follows.
TEST_F(CampaignScripting, TheFuelTrucksDriveThroughTheAmbushToTheDepot) {
  ASSERT_EQ(PlayScenarioScript("campaignConvoy.keys", {}, 20000), 0) << Log();
  const auto events = Events();
  const auto launches = EventsOf(events, "state", [](const GameEvent& e) { return e["mission"] == "launched"; });
  ASSERT_EQ(launches.size(), 2u) << "the second mission launched";
  const long long second = std::stoll(launches[1]["frame"]);
  const auto valves = KindFrom(events, "valve", second);
  auto valveSet = [&](const std::string& name) {
    return FirstPassing(valves, [&](const GameEvent& e) { return e["name"] == name && e["value"] == "1"; });
  };
  const auto lines = KindFrom(events, "message", second);
  auto line = [&](const std::string& text) {
    return FirstPassing(lines, [&](const GameEvent& e) { return e["text"] == text; });
  };

  // The trucks: of the player's side, no mechs, waiting behind the start.
  const char* const trucks[] = {"Fuel Truck One", "Fuel Truck Two"};
  for (const char* truck : trucks) {
    SCOPED_TRACE(truck);
    const auto moves = MovesOf(events, truck, second);
    ASSERT_FALSE(moves.empty()) << "not in the second mission";
    EXPECT_EQ(moves.front()["side"], "ally");
    EXPECT_EQ(moves.front()["mech"], "false");
    EXPECT_GT(moves.front().Number("z"), 180.0) << "behind the player's start";
  }

  // The ambush, sprung by the trucks, called on the HUD in the frame its valve is set.
  const GameEvent* sprung = valveSet("convoy_ambush");
  ASSERT_NE(sprung, nullptr) << "the trucks never came near the depot";
  const GameEvent* call = line("Convoy: Mechs on the road ahead! Cover us!");
  ASSERT_NE(call, nullptr) << "the convoy's call";
  EXPECT_EQ((*call)["frame"], (*sprung)["frame"]);
  const GameEvent* strikes = valveSet("ambush_strikes");
  ASSERT_NE(strikes, nullptr);
  EXPECT_NEAR(strikes->Time() - sprung->Time(), 3.0, 0.2) << "three seconds after the call";
  for (const char* pilot : {"Hale Corran", "Ysolde Marr"}) {
    SCOPED_TRACE(pilot);
    const GameEvent *before = nullptr, *after = nullptr;
    const auto moves = MovesOf(events, pilot, second);
    for (const GameEvent& e : moves) {
      EXPECT_EQ(e["side"], "enemy");
      if (e.Time() < strikes->Time())
        before = &e;
      else if (!after)
        after = &e;
    }
    ASSERT_NE(before, nullptr) << "in the mission before the ambush";
    EXPECT_LT(before->Number("x"), -200.0) << "waiting in the far corner, out of the fight";
    ASSERT_NE(after, nullptr) << "in the mission after the ambush";
    EXPECT_NEAR(after->Number("x"), 200.0, 80.0) << "beside the convoy's road";
    EXPECT_NEAR(after->Number("z"), -45.0, 30.0) << "ahead of the trucks";
  }
  const auto hits = KindFrom(events, "hit", std::stoll((*strikes)["frame"]));
  EXPECT_NE(FirstPassing(hits,
                         [&](const GameEvent& e) {
                           return (e["target"] == trucks[0] || e["target"] == trucks[1]) &&
                                  (e["shooter"] == "Hale Corran" || e["shooter"] == "Ysolde Marr");
                         }),
            nullptr)
      << "the ambush fires on the trucks";

  // The arrival: a truck stands at the depot, the convoy reports in and the objective is met.
  const GameEvent* arrived = valveSet("convoy_arrived");
  ASSERT_NE(arrived, nullptr) << "no truck reached the depot";
  const GameEvent* in = line("Convoy: Trucks at the depot. Filling up.");
  ASSERT_NE(in, nullptr) << "the convoy's report";
  EXPECT_EQ((*in)["frame"], (*arrived)["frame"]);
  const GameEvent* met = line("Objective complete: Bring the fuel trucks to the depot");
  ASSERT_NE(met, nullptr);
  EXPECT_GE(met->Time(), arrived->Time());
  EXPECT_EQ(line("Objective complete: Both fuel trucks lost"), nullptr);
  EXPECT_EQ(line("Objective complete: Mission failure"), nullptr);
  bool atDepot = false;
  for (const char* truck : trucks)
    for (const GameEvent& e : MovesOf(events, truck, std::stoll((*arrived)["frame"])))
      atDepot |= e.Number("z") < -110.0 && e.Number("health") > 0.0;
  EXPECT_TRUE(atDepot) << "no live truck stands at the depot";
  EXPECT_TRUE(AnyPassing(KindFrom(events, "screen", std::stoll((*met)["frame"]) + 1), [](const GameEvent& e) {
    return e["section"] == "WINMENU";
  })) << "no result screen after the convoy came in";

  // What the player sees: the call over the ambush, then the report, on the HUD.
  auto messages = [&](const std::string& shot) {
    return ReadText(playcheck::Crop(Shot(shot), 236, 515, 320, 85, 10), shot + ".messages");
  };
  PLAY_CHECK(playcheck::CheckText(messages("ambush.ppm"), {"Convoy", "road ahead"}, {}, "the ambush's call"));
  PLAY_CHECK(playcheck::CheckText(messages("convoyIn.ppm"), {"Trucks at the depot", "Bring the fuel trucks"}, {},
                                  "the convoy's report and the objective"));
  PLAY_CHECK(playcheck::CheckFillsFrame(Shot("convoyComing.ppm")));
}

// Mission 3 (campaignBaseLost.keys): the player neither walks nor fires. On the mission's clock
// the field base calls the first wave, whose two mechs then stand far north-west of it, come on
// and fire on it; the second wave is called while they do. The field base is destroyed, the
// mission fails for it (the player's mech still stands) and the result screen follows.
TEST_F(CampaignScripting, StandingStillTheWavesDestroyTheFieldBaseAndTheMissionFails) {
  ASSERT_EQ(PlayScenarioScript("campaignBaseLost.keys", {}, 20000), 0) << Log();
  const auto events = Events();
  const auto launches = EventsOf(events, "state", [](const GameEvent& e) { return e["mission"] == "launched"; });
  ASSERT_EQ(launches.size(), 3u) << "the third mission launched";
  const long long third = std::stoll(launches[2]["frame"]);
  const auto valves = KindFrom(events, "valve", third);
  auto valveSet = [&](const std::string& name) {
    return FirstPassing(valves, [&](const GameEvent& e) { return e["name"] == name && e["value"] == "1"; });
  };
  const auto lines = KindFrom(events, "message", third);
  auto line = [&](const std::string& text) {
    return FirstPassing(lines, [&](const GameEvent& e) { return e["text"] == text; });
  };

  // The waves, each called as its valve is set, on the mission's clock.
  const struct {
    const char *valve, *call;
    double at;
  } waves[] = {{"wave_1", "Field base: Two mechs from the north-west, coming at us!", 24.0},
               {"wave_2", "Field base: Second wave from the north-east! Hold them off!", 32.0}};
  for (const auto& w : waves) {
    SCOPED_TRACE(w.valve);
    const GameEvent* set = valveSet(w.valve);
    ASSERT_NE(set, nullptr) << "the wave was never called";
    EXPECT_NEAR(set->Time(), w.at, 0.2);
    const GameEvent* called = line(w.call);
    ASSERT_NE(called, nullptr) << "the field base's call";
    EXPECT_EQ((*called)["frame"], (*set)["frame"]);
  }
  const GameEvent* arrives = valveSet("wave_1_arrives");
  ASSERT_NE(arrives, nullptr);

  // The field base: of the player's side, standing north of the start, destroyed by the waves'
  // fire once the first has come.
  const auto base = MovesOf(events, "Field Base", third);
  ASSERT_FALSE(base.empty()) << "no field base in the third mission";
  EXPECT_EQ(base.front()["side"], "ally");
  EXPECT_NEAR(base.front().Number("x"), -100.0, 5.0);
  EXPECT_NEAR(base.front().Number("z"), 40.0, 5.0);
  const auto deaths = KindFrom(events, "death", third);
  const GameEvent* death = FirstPassing(deaths, [](const GameEvent& e) { return e["who"] == "Field Base"; });
  ASSERT_NE(death, nullptr) << "the field base stood";
  // Killed by a wave's mech: the first wave's, or the second's that joins the fight (with the
  // enemies' starting places moved a few metres, the second wave may fire the last shot).
  const std::string killer = (*death)["killer"];
  EXPECT_TRUE(killer == "Brann Ode" || killer == "Tamsin Rue" || killer == "Hale Corran" || killer == "Ysolde Marr")
      << killer;
  EXPECT_GT(death->Time(), arrives->Time());
  for (const char* pilot : {"Brann Ode", "Tamsin Rue"}) {
    SCOPED_TRACE(pilot);
    const GameEvent* first = nullptr;
    const auto moves = MovesOf(events, pilot, third);
    for (const GameEvent& e : moves)
      if (e.Time() > arrives->Time() + 0.5) {
        first = &e;
        break;
      }
    ASSERT_NE(first, nullptr) << "in the mission after the wave came";
    EXPECT_EQ((*first)["side"], "enemy");
    EXPECT_LT(first->Number("x"), -200.0) << "north-west of the field base";
    EXPECT_GT(first->Number("z"), 140.0);
  }
  const GameEvent* failed = line("Objective complete: Mission failure");
  ASSERT_NE(failed, nullptr) << "the mission was not failed";
  EXPECT_GE(failed->Time(), death->Time());
  EXPECT_EQ(line("Objective complete: Destroy the radio tower"), nullptr);
  EXPECT_FALSE(AnyPassing(deaths, [](const GameEvent& e) { return e["player"] == "true"; }))
      << "the player's mech was destroyed: the field base did not lose the mission";
  EXPECT_TRUE(AnyPassing(KindFrom(events, "screen", std::stoll((*failed)["frame"]) + 1), [](const GameEvent& e) {
    return e["section"] == "WINMENU";
  })) << "no result screen after the failed mission";

  // The HUD: the wave's call; then the objectives panel, which opens on the failure.
  PLAY_CHECK(playcheck::CheckText(ReadText(playcheck::Crop(Shot("waveCall.ppm"), 236, 515, 320, 85, 10), "waveCall"),
                                  {"Field base", "north-west"}, {}, "the first wave's call"));
  PLAY_CHECK(playcheck::CheckText(ReadText("baseLost.ppm"), {"Mission failed", "Keep your field bases alive"}, {},
                                  "the objectives panel of the lost mission"));
}

}  // namespace
