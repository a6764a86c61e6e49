// The enemies fight: the program itself plays the sample mission and an instant-action battle
// with the player standing still, and its event log shows the AI pilots at work: they leave
// their nets, close in, fire at the player and hurt it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "eventLogReader.h"
#include "playCheck.h"
#include "runTreeFixture.h"

namespace fs = std::filesystem;
using integrationtest::EventsOf;
using integrationtest::GameEvent;

namespace {

class AiBattle : public integrationtest::RunTreeTest {
 protected:
  // Plays the script with the event log on; the events written up to the mission time given.
  // The script ends the program two seconds past that time, counted from its wait for the
  // mission's fade-in, so a load slowed by a busy machine never shortens the mission played.
  // The mission runs to that time unless the player's death, the mission's end (its result
  // screen) or the script's own quit ends it sooner.
  // wayInOnly: only the script's way into the mission is played (its lines up to the wait for
  // the fade-in); the player then touches nothing.
  // endsWith (with wayInOnly): a wait (kind and tests, docs/input-scripts.md) for what ends the
  // battle, such as the result screen, after the way in; the program quits once it comes.
  // drawEveryFrame: the world drawn in every frame, as with a display (a scripted run without
  // one draws only some).
  std::vector<GameEvent> PlayLogged(const char* script, double until, bool wayInOnly = false,
                                    const std::string& endsWith = "", bool drawEveryFrame = false) {
    const std::string path = bin_ + "/events.log";
    fs::remove(path);
    std::ifstream in(ScriptPath(script));
    std::vector<std::string> lines;
    long fadeIn = 0;
    for (std::string line; std::getline(in, line);) {
      if (fadeIn != 0 && wayInOnly) break;
      lines.push_back(line);
      if (line.find(" state Fade State") != std::string::npos && fadeIn == 0) fadeIn = std::stol(line);
    }
    // The script's lines from the quit's frame on are left out: a wait among them would hold the
    // quit back, and the run would go on to its frame limit.
    const long quit = fadeIn + static_cast<long>((until + 2.0) * 30.0);
    std::string played;
    for (const std::string& line : lines)
      if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0])) || std::stol(line) < quit)
        played += line + "\n";
    if (!endsWith.empty())
      played += std::to_string(fadeIn + 1) + " wait " + endsWith + " limit " + std::to_string(static_cast<int>(until)) +
                "\n" + std::to_string(fadeIn + 2) + " quit\n";
    const std::string timed = bin_ + "/timed.keys";
    std::ofstream(timed) << played << quit << " quit\n";
    const int rc = integrationtest::run(
        {KORV3_PROGRAM}, bin_,
        {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + timed, "KORV3_EXIT_AFTER_FRAMES=200000",
         "KORV3_EVENT_LOG=" + path, std::string("KORV3_DRAW_EVERY_FRAME=") + (drawEveryFrame ? "1" : "0")});
    EXPECT_EQ(rc, 0) << Log();
    std::vector<GameEvent> events;
    for (GameEvent& e : integrationtest::ReadGameEvents(path))
      if (e.Time() <= until) events.push_back(std::move(e));
    double reached = 0;
    bool playerDied = false, ended = false;
    for (const GameEvent& e : events) {
      reached = std::max(reached, e.Time());
      playerDied = playerDied || (e.Kind() == "death" && e["player"] == "true");
      ended = ended || (e.Kind() == "state" && e["name"] == "Win State");  // won or lost
    }
    if (!playerDied && !ended) {
      EXPECT_GE(reached, until * 0.95) << "the mission ran to " << until << " s";
    }
    return events;
  }

  // The distance each vehicle of the side walked, by name (mechs only when asked).
  static std::map<std::string, double> Walked(const std::vector<GameEvent>& events, const std::string& side,
                                              bool mechsOnly) {
    std::map<std::string, double> walked;
    for (const GameEvent& e : EventsOf(events, "move"))
      if (e["side"] == side && (!mechsOnly || e["mech"] == "true")) walked[e["vehicle"]] += e.Number("distance");
    return walked;
  }

  // The name the log gives the player's mech (its pilot's).
  static std::string PlayerName(const std::vector<GameEvent>& events) {
    for (const GameEvent& e : EventsOf(events, "move"))
      if (e["side"] == "player") return e["vehicle"];
    return "";
  }

  static std::set<std::string> Names(const std::map<std::string, double>& walked) {
    std::set<std::string> names;
    for (const auto& [name, d] : walked) names.insert(name);
    return names;
  }
};

TEST_F(AiBattle, TheSampleLanceClosesInFiresAndHurtsAPlayerStandingStill) {
  const std::vector<GameEvent> events = PlayLogged("standStill.keys", 60.0);
  ASSERT_FALSE(EventsOf(events, "ai", [](const GameEvent& e) { return e["change"] == "on"; }).empty())
      << "the mission switched the AI on";

  const std::map<std::string, double> walked = Walked(events, "enemy", true);
  int movers = 0;
  for (const auto& [name, d] : walked) movers += d > 50.0;
  EXPECT_GE(movers, 2) << "enemy mechs that walked more than 50 m in the first minute";
  for (const auto& [name, d] : Walked(events, "player", false)) EXPECT_LT(d, 1.0) << "the player stood still";

  const std::set<std::string> enemies = Names(walked);
  const std::string player = PlayerName(events);
  const auto shots = EventsOf(
      events, "fire", [&](const GameEvent& e) { return enemies.count(e["shooter"]) != 0 && e["target"] == player; });
  EXPECT_FALSE(shots.empty()) << "an enemy mech fired at the player";
  const auto hurt = EventsOf(
      events, "damage", [&](const GameEvent& e) { return e["target"] == player && enemies.count(e["source"]) != 0; });
  EXPECT_FALSE(hurt.empty()) << "the player took damage from an enemy";

  // The pilots changed what they do: each enemy pilot left its start order at least once.
  std::map<std::string, int> changes;
  for (const GameEvent& e : EventsOf(events, "ai"))
    if (e["change"] == "order") ++changes[e["pilot"]];
  for (const std::string& name : enemies) EXPECT_GE(changes[name], 2) << name;
}

// The battle's log without the pass numbers (the menu's and the loader's passes run in real
// time before the mission's first frame).
// The log's lines from the mission's launch on, without their frame numbers: the briefing
// before it plays for as long as the load takes in real time.
std::vector<std::string> Lines(const std::vector<GameEvent>& events) {
  std::vector<std::string> lines;
  bool launched = false;
  for (const GameEvent& e : events) {
    launched = launched || (e.Kind() == "state" && e["mission"] == "launched");
    if (!launched) continue;
    std::string line;
    for (const auto& [key, value] : e.fields)
      if (key != "frame") line += key + "=" + value + " ";
    lines.push_back(line);
  }
  return lines;
}

// The scripted clock makes a battle repeat: the same script gives the same mission log, and
// drawing the world in every frame (the second run) or only in some (the first) changes nothing
// of the game.
TEST_F(AiBattle, ASecondRunOfTheDuelWritesTheSameLog) {
  const std::vector<GameEvent> first = PlayLogged("duel.keys", 120.0);
  EXPECT_EQ(Names(Walked(first, "enemy", true)).size(), 2u) << "the set-up screen's two enemies took part";
  ASSERT_FALSE(EventsOf(first, "fire").empty());
  fs::remove_all(Home());
  fs::create_directories(Home());
  Install();
  const std::vector<GameEvent> second = PlayLogged("duel.keys", 120.0, false, "", true);
  // The first line that differs, rather than both logs whole.
  const std::vector<std::string> a = Lines(first), b = Lines(second);
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  EXPECT_EQ(a.size(), b.size());
  if (i < a.size() || i < b.size())
    ADD_FAILURE() << "line " << i << " differs:\n  first:  " << (i < a.size() ? a[i] : "(none)")
                  << "\n  second: " << (i < b.size() ? b[i] : "(none)");
}

// The enemies keep fighting for the whole battle: they overheat, shut down, cool and start up
// again, and go on firing until the player is dead.
TEST_F(AiBattle, TwoEnemiesKillAPlayerStandingStillWithinFiveMinutes) {
  const std::vector<GameEvent> events = PlayLogged("duel.keys", 300.0, true, "screen section=WINMENU");
  const std::set<std::string> enemies = Names(Walked(events, "enemy", true));
  const std::string player = PlayerName(events);
  const auto deaths = EventsOf(events, "death", [&](const GameEvent& e) { return e["who"] == player; });
  ASSERT_FALSE(deaths.empty()) << "the player died within five minutes";
  EXPECT_EQ(enemies.count(deaths.front()["killer"]), 1u) << "killed by an enemy";
  // The lost mission's result screen follows.
  EXPECT_NE(std::find_if(events.begin(), events.end(),
                         [&](const GameEvent& e) {
                           return e.Kind() == "screen" && e["section"] == "WINMENU" &&
                                  std::stoll(e["frame"]) > std::stoll(deaths.front()["frame"]);
                         }),
            events.end())
      << "the result screen after the player's death";
  // Neither stopped after its first bursts.
  for (const std::string& name : enemies)
    EXPECT_FALSE(
        EventsOf(events, "fire", [&](const GameEvent& e) { return e["shooter"] == name && e.Time() > 30.0; }).empty())
        << name << " fired after the first half minute";
}

// The campaign's first mission lost standing still: the enemy lance destroys the player's mech
// and the result screen follows.
TEST_F(AiBattle, TheSampleMissionIsLostStandingStillAndTheResultScreenFollows) {
  const std::vector<GameEvent> events = PlayLogged("standStill.keys", 240.0, true, "screen section=WINMENU");
  const std::string player = PlayerName(events);
  const std::set<std::string> enemies = Names(Walked(events, "enemy", true));
  const auto deaths = EventsOf(events, "death", [&](const GameEvent& e) { return e["who"] == player; });
  ASSERT_EQ(deaths.size(), 1u) << "the player died standing still";
  EXPECT_EQ(enemies.count(deaths.front()["killer"]), 1u) << "killed by an enemy";
  const long long died = std::stoll(deaths.front()["frame"]);
  const auto result = EventsOf(
      events, "screen", [&](const GameEvent& e) { return e["section"] == "WINMENU" && std::stoll(e["frame"]) > died; });
  EXPECT_EQ(result.size(), 1u) << "the result screen after the player's death";
}

// "Attack my target" from the order menu: the lancemate turns its fire onto the player's target.
TEST_F(AiBattle, TheLancemateOrderedToAttackMyTargetFiresAtIt) {
  const std::vector<GameEvent> events = PlayLogged("lanceAttack.keys", 40.0);
  const auto orders = EventsOf(events, "ai", [](const GameEvent& e) {
    return e["change"] == "command" && e["command"] == "attack" && e["taken"] == "true";
  });
  ASSERT_EQ(orders.size(), 1u) << "the lancemate took the order";
  const std::string lancemate = orders.front()["pilot"], target = orders.front()["target"];
  ASSERT_FALSE(target.empty()) << "the order names the player's target";
  const double given = orders.front().Time();
  const auto shots = EventsOf(events, "fire", [&](const GameEvent& e) {
    return e["shooter"] == lancemate && e["target"] == target && e.Time() > given;
  });
  EXPECT_FALSE(shots.empty()) << lancemate << " fired at " << target << " after the order";
}

// "Form on me" from the order menu, then a minute's walk: the lancemate keeps within 100 m.
TEST_F(AiBattle, TheLancemateOrderedToFollowKeepsNearThePlayerWalkingAMinute) {
  const std::vector<GameEvent> events = PlayLogged("lanceFollow.keys", 77.0);
  const auto orders = EventsOf(events, "ai", [](const GameEvent& e) {
    return e["change"] == "command" && e["command"] == "follow" && e["taken"] == "true";
  });
  ASSERT_EQ(orders.size(), 1u) << "the lancemate took the order";
  const std::string lancemate = orders.front()["pilot"], player = PlayerName(events);
  // Where each stood, second by second.
  std::map<double, std::pair<const GameEvent*, const GameEvent*>> at;
  for (const GameEvent& e : events) {
    if (e.Kind() != "move") continue;
    if (e["vehicle"] == player) at[e.Time()].first = &e;
    if (e["vehicle"] == lancemate) at[e.Time()].second = &e;
  }
  double walkFrom = -1, walked = 0;
  for (const auto& [t, pair] : at) {
    if (!pair.first) continue;
    if (walkFrom < 0 && pair.first->Number("distance") > 1.0) walkFrom = t - 1.0;
    if (walkFrom >= 0 && t <= walkFrom + 60.0) walked += pair.first->Number("distance");
  }
  ASSERT_GE(walkFrom, 0) << "the player walked";
  // A walk at 40 per cent throttle, some 3 m a second: the lancemate has somewhere to follow.
  EXPECT_GT(walked, 150.0) << "the player's walk in its minute";
  int seconds = 0;
  for (const auto& [t, pair] : at) {
    if (t < walkFrom || t > walkFrom + 60.0) continue;
    ASSERT_TRUE(pair.first && pair.second) << "both alive at " << t;
    const double dx = pair.first->Number("x") - pair.second->Number("x");
    const double dz = pair.first->Number("z") - pair.second->Number("z");
    EXPECT_LT(std::sqrt(dx * dx + dz * dz), 100.0) << lancemate << " at " << t << " s";
    ++seconds;
  }
  EXPECT_GE(seconds, 58) << "the whole minute was seen";
}

// The field base of the first mission: called with the field-base command to the player, who
// shuts down at the start, it drives about 200 m to its place, backs up and opens, repairs the
// mech and closes again; the player then walks up to it and fires every weapon until it is
// destroyed, its loss costs the campaign's stock and the field-base group fails the mission.
// Each step is in the log. Once the enemies' fire has hurt the mech the player turns the option
// Invincible on from the pause screen, so that the enemy lance, still fighting, cannot destroy
// the player before the field base has served it and died; the lost mission's result screen
// ends the run. Its explosion is seen in the pictures the script takes after the death.
TEST_F(AiBattle, TheFieldBaseDrivesToThePlayerOpensRepairsAndDiesToFire) {
  const std::vector<GameEvent> events = PlayLogged("fieldBase.keys", 300.0);
  // Its steps, in order, with their times.
  std::vector<std::string> steps;
  std::map<std::string, double> at;
  for (const GameEvent& e : EventsOf(events, "ai")) {
    std::string step;
    if (e["change"] == "field base") step = e["state"];
    if (e["change"] == "doors" && e["pilot"] == "mobilehq_01") step = "doors " + e["doors"];
    if (step.empty()) continue;
    steps.push_back(step);
    if (!at.count(step)) at[step] = e.Time();
  }
  const std::vector<std::string> expected = {"contact",       "waiting",      "deploy",   "doors opening",
                                             "doors open",    "service",      "repaired", "retract",
                                             "doors closing", "doors closed", "reset"};
  EXPECT_EQ(steps, expected);
  // The drive: from its start to its place, about 200 m, before the contact ended.
  double driven = 0;
  std::vector<GameEvent> moves;
  for (const GameEvent& e : EventsOf(events, "move"))
    if (e["vehicle"] == "mobilehq_01" && e.Time() <= at["waiting"]) {
      driven += e.Number("distance");
      moves.push_back(e);
    }
  EXPECT_GT(driven, 180.0) << "the field base drove to its place";
  ASSERT_FALSE(moves.empty());
  EXPECT_NEAR(moves.back().Number("x"), 0.0, 1.0);
  EXPECT_NEAR(moves.back().Number("z"), 140.0, 1.0) << "its place, 40 m behind the service point";
  // Backed up to the ring round the point, opened; closed again out on the outer ring.
  for (const GameEvent& e : EventsOf(events, "ai")) {
    if (e["doors"] == "open") {
      EXPECT_NEAR(e.Number("centre"), 15.4, 0.5);
    }
    if (e["doors"] == "closed") {
      EXPECT_NEAR(e.Number("centre"), 45.4, 0.5);
    }
  }
  // The repair: the enemies' fire had hurt the mech, the service made it whole. (An invincible
  // mech counts as whole: its health reads 1 before the repair too.)
  std::vector<GameEvent> repaired;
  for (const GameEvent& e : EventsOf(events, "ai"))
    if (e["state"] == "repaired") repaired.push_back(e);
  ASSERT_EQ(repaired.size(), 1u);
  EXPECT_FALSE(EventsOf(events, "damage",
                        [&](const GameEvent& e) {
                          return e["target"] == PlayerName(events) && e["cause"] == "weapon" &&
                                 e.Time() < repaired[0].Time();
                        })
                   .empty())
      << "the enemies' fire hurt the mech before the repair";
  EXPECT_DOUBLE_EQ(repaired[0].Number("after"), 1.0);
  // The cockpit's weapon list is built again for the repair.
  const auto lists = EventsOf(events, "screen", [&](const GameEvent& e) {
    return e["name"] == "hud weapons" && e.Time() >= repaired[0].Time() &&
           ("," + e["cause"] + ",").find(",repair,") != std::string::npos;
  });
  EXPECT_FALSE(lists.empty()) << "the weapon list was not built again for the repair";
  // Its death to the player's fire after the service, the stock's loss and the mission lost.
  std::vector<GameEvent> deaths;
  for (const GameEvent& e : EventsOf(events, "death"))
    if (e["who"] == "mobilehq_01") deaths.push_back(e);
  ASSERT_EQ(deaths.size(), 1u) << "the field base was not destroyed";
  const double died = deaths[0].Time();
  EXPECT_GT(died, at["reset"]);
  EXPECT_EQ(deaths[0]["killer"], PlayerName(events));
  // The player walked up to it and fired every weapon at it.
  const std::string player = PlayerName(events);
  double walked = 0, range = 0;
  for (const GameEvent& e : EventsOf(events, "move"))
    if (e["vehicle"] == player && e.Time() > at["reset"] && e.Time() <= died) {
      walked += e.Number("distance");
      range = std::hypot(e.Number("x") - moves.back().Number("x"), e.Number("z") - moves.back().Number("z"));
    }
  EXPECT_GT(walked, 10.0) << "the player walked up to the field base";
  EXPECT_LT(range, 30.0);
  std::set<std::string> fired, landed;
  for (const GameEvent& e : EventsOf(events, "fire"))
    if (e["shooter"] == player && e["target"] == "mobilehq_01" && e.Time() <= died) fired.insert(e["weapon"]);
  for (const GameEvent& e : EventsOf(events, "hit"))
    if (e["shooter"] == player && e["target"] == "mobilehq_01" && e.Time() <= died) landed.insert(e["weapon"]);
  EXPECT_EQ(fired, (std::set<std::string>{"AC10", "LRM20", "Medium Laser"}));
  EXPECT_EQ(landed, fired) << "every weapon hit it";
  std::vector<std::string> told;
  for (const GameEvent& e : EventsOf(events, "message"))
    if (e.Time() >= died) told.push_back(e["text"]);
  const auto said = [&](const std::string& words) {
    return std::any_of(told.begin(), told.end(),
                       [&](const std::string& t) { return t.find(words) != std::string::npos; });
  };
  EXPECT_TRUE(said("field base was destroyed")) << "the stock's loss";
  EXPECT_TRUE(said("Salvage lost with the field base"));
  EXPECT_TRUE(said("Mission failure")) << "the field-base group fails the mission";
  bool result = false;
  for (const GameEvent& e : EventsOf(events, "state"))
    result = result || (e.Time() >= died && e["name"] == "Win State");
  EXPECT_TRUE(result) << "the result screen follows the lost mission";

  // Its end is seen: the fireballs of its explosion burst over it in the second after the death,
  // where the last picture before it shows none.
  std::string before;
  std::vector<std::string> after;
  for (const GameEvent& e : EventsOf(events, "picture")) {
    if (e.Time() < died) before = e["file"];
    if (e.Time() > died && e.Time() <= died + 1.0) after.push_back(e["file"]);
  }
  ASSERT_FALSE(before.empty()) << "no picture before the death at " << died << " s";
  ASSERT_GE(after.size(), 4u) << "pictures of the second after the death at " << died << " s";
  const playcheck::Picture last = playcheck::ReadPpm(bin_ + "/" + before);
  ASSERT_FALSE(last.Empty());
  int burning = 0;
  for (const std::string& name : after) {
    const playcheck::Picture p = playcheck::ReadPpm(bin_ + "/" + name);
    ASSERT_EQ(p.width, last.width);
    ASSERT_EQ(p.height, last.height);
    int fresh = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        fresh += playcheck::FireColour(p.At(x, y)) && !playcheck::FireColour(last.At(x, y));
    burning += fresh > 1000;
  }
  EXPECT_GE(burning, 2) << "pictures of the second after the death that show its fireballs";
}

}  // namespace
