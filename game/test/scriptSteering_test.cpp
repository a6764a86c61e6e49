// The steering lines of input scripts: how their words are read, how event conditions match,
// and what a player at the keys and the mouse does next (turn, throttle, aim, trigger).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/eventLog.h"
#include "input/plInputScript.h"
#include "shell/scriptLines.h"
#include "shell/scriptSteering.h"

namespace {

constexpr float kSteerTestDegree = 0.017453293f;

std::vector<std::string> SteerTestSplit(const std::string& line) {
  std::vector<std::string> out;
  std::string w;
  for (char c : line + " ") {
    if (c == ' ') {
      if (!w.empty()) out.push_back(w);
      w.clear();
    } else {
      w += c;
    }
  }
  return out;
}

TEST(SteerWords, QuotesHoldBlanks) {
  const struct {
    const char* line;
    std::vector<std::string> words;  // empty: an error
  } cases[] = {
      {"to 10 -20", {"to", "10", "-20"}},
      {"to \"Varga Tess\" within 5", {"to", "Varga Tess", "within", "5"}},
      {"message text=\"Objective complete: Reach the beacon\"",
       {"message", "text=Objective complete: Reach the beacon"}},
      {"\"the radio tower\"", {"the radio tower"}},
      {"death who=\"Varga", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> words;
    std::string error;
    const bool ok = SteerWords(SteerTestSplit(c.line), &words, &error);
    EXPECT_EQ(ok, !c.words.empty()) << error;
    if (ok) {
      EXPECT_EQ(words, c.words);
    }
  }
}

TEST(SteerCondition, ParsesAndMatchesTheLogsFields) {
  SteerEvent death{"death", {{"who", "Varga Tess"}, {"cause", "weapon"}, {"killer", "Ann"}, {"player", "false"}}};
  SteerEvent move{"move", {{"vehicle", "Ann"}, {"x", "-12.5"}, {"health", "0.75"}, {"heat", "0"}}};
  SteerEvent state{"state", {{"score", "Ravenna"}, {"kills", "1"}}};
  const struct {
    const char* condition;
    const SteerEvent* event;
    bool matches;
  } cases[] = {
      {"death", &death, true},
      {"DEATH who=\"Varga Tess\"", &death, true},
      {"death who=Varga", &death, false},  // equal is the whole value
      {"death who~varga", &death, true},   // holds, letter case ignored
      {"death who=\"Varga Tess\" killer=Ann", &death, true},
      {"death who=\"Varga Tess\" killer=Bo", &death, false},
      {"death killer!=Bo", &death, true},
      {"death reason!=x", &death, true},  // a missing field is not equal
      {"death reason=x", &death, false},
      {"message", &death, false},
      {"move x<-10", &move, true},
      {"move x>-10", &move, false},
      {"move health<0.8 heat=0.0", &move, true},  // numbers by value
      {"move distance>1", &move, false},          // a missing field compares as nothing
      {"state kills=1.0 score=Ravenna", &state, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    std::vector<std::string> words;
    std::string error;
    SteerCondition condition;
    ASSERT_TRUE(SteerWords(SteerTestSplit(c.condition), &words, &error) &&
                SteerParseCondition(words, &condition, &error))
        << error;
    EXPECT_EQ(SteerConditionMatches(condition, *c.event), c.matches);
  }
  SteerCondition back;
  std::vector<std::string> words;
  std::string error;
  ASSERT_TRUE(SteerWords(SteerTestSplit("message text=\"Objective complete: X\" where=hud"), &words, &error));
  ASSERT_TRUE(SteerParseCondition(words, &back, &error));
  EXPECT_EQ(SteerConditionText(back), "message text=\"Objective complete: X\" where=hud");
}

TEST(SteerCondition, RefusesWhatIsNoCondition) {
  for (const char* line : {"", "who=Ann", "death Ann", "death =Ann", "move x<near", "death who!Ann"}) {
    SCOPED_TRACE(line);
    std::vector<std::string> words = SteerTestSplit(line);
    SteerCondition c;
    std::string error;
    EXPECT_FALSE(SteerParseCondition(words, &c, &error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(SteerTurn, HoldsTheTurnKeyOutsideTheDeadBandAllowingForTheCoast) {
  const struct {
    const char* what;
    float errorDegrees, coastDegrees;
    int turning, want;
  } cases[] = {
      {"on course", 0, 0, 0, 0},
      {"inside the dead band", 2.5f, 0, 0, 0},
      {"off to the left", 5, 0, 0, 1},
      {"off to the right", -5, 0, 0, -1},
      {"the legs' coast will bring it round", 10, 8, 0, 0},
      {"a coast the other way adds to it", 2, -2, 0, 1},
      {"held until within half a degree", 1, 0, 1, 1},
      {"let go within half a degree", 0.4f, 0, 1, 0},
      {"let go early for the coast", 6, 5.8f, 1, 0},
      {"let go when the way flips", -1, 0, 1, 0},
      {"a held right turn goes on", -20, -5, -1, -1},
      {"behind: the nearer way", 170, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SteerTurnView v;
    v.error = c.errorDegrees * kSteerTestDegree;
    v.coast = c.coastDegrees * kSteerTestDegree;
    v.turning = c.turning;
    EXPECT_EQ(SteerTurn(v), c.want);
  }
  SteerTurnView wide;
  wide.band = 10 * kSteerTestDegree;
  wide.error = 8 * kSteerTestDegree;
  EXPECT_EQ(SteerTurn(wide), 0) << "a wider dead band";
}

SteerWalkView SteerTestWalk(float distance, float errorDegrees, float within, float pace = 0, float cruise = 1) {
  SteerWalkView v;
  v.distance = distance;
  v.error = errorDegrees * kSteerTestDegree;
  v.within = within;
  v.pace = pace;
  v.cruise = cruise;
  return v;
}

TEST(SteerWalk, ThrottleTurnsOnTheSpotNearAndSlowsFarOff) {
  const struct {
    const char* what;
    SteerWalkView view;
    float want;
  } walks[] = {
      {"straight on at the walk's own setting", SteerTestWalk(300, 0, 10), 1.0f},
      {"far and well off its heading: almost on the spot", SteerTestWalk(300, 60, 10), 0.2f},
      {"never faster than the walk's own setting", SteerTestWalk(300, 60, 10, 0, 0.1f), 0.1f},
      {"off and inside three radii, yet beyond the stopping way: slower", SteerTestWalk(35, 30, 15), 0.5f},
      {"far from it: on", SteerTestWalk(100, 30, 10), 1.0f},
      {"near and well off: a turn on the spot", SteerTestWalk(10, 60, 3, 1), 0.0f},
      {"near, a little off, the straight way passing it: on the spot", SteerTestWalk(10, -15, 3, 0.5f), 0.0f},
      {"near, 15 degrees off, the straight way within its radius: on", SteerTestWalk(10, 15, 8, 0.5f), 1.0f},
      {"near and nearly ahead: on", SteerTestWalk(10, 8, 3), 1.0f},
      {"behind within 60 m: on the spot", SteerTestWalk(40, -120, 10, 1), 0.0f},
      {"behind and far: round at the slowest walk", SteerTestWalk(80, 120, 10, 1), 0.2f},
  };
  for (const auto& w : walks) {
    SCOPED_TRACE(w.what);
    EXPECT_FLOAT_EQ(SteerWalkThrottle(w.view), w.want);
  }
  // Turned on the spot, it walks once it heads within 8 degrees and the legs' coast (their turn
  // input x (1 - 0.8 x pace)) brings it round to the place within twice the dead band.
  const struct {
    const char* what;
    float errorDegrees, turn;
    float want;
  } turns[] = {
      {"the coast would take it 22 degrees past the place", 6, 0.5f, 0.0f},
      {"the coast brings it round", 6, 0.1f, 1.0f},
      {"still 10 degrees off, no coast", 10, 0, 0.0f},
      {"heading at it, still turning away", 2, -0.2f, 0.0f},
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(t.what);
    SteerWalkView v = SteerTestWalk(10, t.errorDegrees, 3, 0.02f);
    v.onTheSpot = true;
    v.turn = t.turn;
    EXPECT_FLOAT_EQ(SteerWalkThrottle(v), t.want);
  }
}

// Walking past a near place, the way to it swings round by speed x sin(error) / distance a
// second; the turn keys allow for what it swings while the legs coast (a second over the turn
// rate), at most half a radian.
TEST(SteerWalk, TheTurnKeysLeadANearPlace) {
  EXPECT_FLOAT_EQ(SteerLead(0.5f, 10, 6, 0.6f), 6 * std::sin(0.5f) / 10 / 0.6f);
  EXPECT_FLOAT_EQ(SteerLead(-0.5f, 10, 6, 0.6f), -6 * std::sin(0.5f) / 10 / 0.6f);
  EXPECT_FLOAT_EQ(SteerLead(0.5f, 300, 6, 0.6f), 6 * std::sin(0.5f) / 300 / 0.6f) << "far off, next to nothing";
  EXPECT_FLOAT_EQ(SteerLead(1.5f, 2, 13.5f, 0.6f), 0.5f) << "at most half a radian";
  EXPECT_FLOAT_EQ(SteerLead(0.5f, 10, 0, 0.6f), 0) << "standing";
  EXPECT_FLOAT_EQ(SteerLead(0.5f, 0, 6, 0.6f), 0) << "at the place";
}

TEST(SteerWalk, ThrottleKeysMatchThePresets) {
  const struct {
    float setting;
    int key;
    float back;
  } presets[] = {{0, 0x02, 0},       {0.04f, 0x02, 0},   {0.1f, 0x03, 0.2f}, {0.2f, 0x03, 0.2f},
                 {0.4f, 0x05, 0.4f}, {0.5f, 0x06, 0.5f}, {0.9f, 0x0A, 0.9f}, {0.96f, 0x0B, 1},
                 {1, 0x0B, 1},       {7, 0x0B, 1},       {-1, 0x02, 0}};
  for (const auto& p : presets) {
    EXPECT_EQ(SteerThrottleKey(p.setting), p.key) << p.setting;
    EXPECT_FLOAT_EQ(SteerThrottleOfKey(p.key), p.back) << p.setting;
  }
}

// A walk that makes no way goes round: two seconds (here 4 passes a second) of walking that
// came less than 3 m nearer start a detour of two seconds, 45 degrees to the side the heading
// is off to; the next one goes the other way. Standing or turning on the spot is no block.
TEST(SteerWalk, AWalkThatMakesNoWayGoesRound) {
  const float left = 0.785398f;
  const struct {
    float distance, errorDegrees;
    bool walking;
    float offset;
  } passes[] = {
      {100, 0, true, 0},
      {99, 0, true, 0},
      {96, 0, true, 0},
      {94, 0, true, 0},
      {92, 0, true, 0},
      {91, 0, true, 0},
      {90, 0, true, 0},
      {89, 0, true, 0},
      {88, 0, true, 0},  // 6 m in two seconds: on its
                         // way
      {88, -5, true, 0},
      {88, -5, true, 0},
      {87.5f, -5, true, 0},
      {87.5f, -5, true, 0},
      {87.5f, -5, true, 0},
      {87.5f, -5, true, 0},
      {87, -5, true, 0},
      {87, -5, true, left},  // 1 m in two seconds, off to the right of its
                             // way: round to the left
      {86, 40, true, left},
      {84, 45, true, left},
      {82, 45, true, left},
      {80, 45, true, left},
      {78, 40, true, left},
      {76, 30, true, left},
      {74, 20, true, left},
      {72, 10, true, 0},  // the detour is over: on to the place
      {72, 0, false, 0},  // stopped: the window starts again
      {72, 0, true, 0},
      {72, 0, true, 0},
      {72, 0, true, 0},
      {72, 0, true, 0},
      {72, 0, true, 0},
      {72, 0, true, 0},
      {72, 0, true, 0},
      {72, 0, true, -left},  // blocked again: the other way round
  };
  SteerDetour d;
  int n = 0;
  for (const auto& p : passes) {
    EXPECT_FLOAT_EQ(SteerWalkDetour(&d, p.distance, p.errorDegrees * kSteerTestDegree, p.walking, 4), p.offset)
        << "pass " << n;
    ++n;
  }
  EXPECT_EQ(d.count, 2);
}

TEST(SteerWalk, JetsFireInLongBurstsAtARun) {
  const struct {
    float fuel, speed;
    bool firing;
  } frames[] = {{1.0f, 0.0f, false},  // a stand: the jets would only lift it
                {1.0f, 0.79f, false}, {1.0f, 0.8f, true},  {0.6f, 1.2f, true},   {0.06f, 1.0f, true},
                {0.05f, 1.0f, false}, {0.5f, 1.0f, false}, {0.94f, 1.0f, false}, {0.95f, 1.0f, true},
                {0.7f, 0.3f, true}};  // slowed in the air: on until the tank is empty
  bool firing = false;
  for (const auto& f : frames)
    EXPECT_EQ(SteerJets(f.fuel, f.speed, &firing), f.firing) << "fuel " << f.fuel << ", speed " << f.speed;
}

TEST(SteerAim, MovesTheMouseMostOfTheWayThere) {
  const float gain = 0.001f;  // radians a pixel
  const struct {
    const char* what;
    float across, up;
    int dx, dy;
  } cases[] = {
      {"on", 0.0004f, -0.0004f, 0, 0},
      {"off to the right", 0.1f, 0, 80, 0},
      {"off to the left and below", -0.05f, -0.02f, -40, 16},
      {"above", 0, 0.02f, 0, -16},
      {"a little off: one pixel", 0.0006f, 0, 1, 0},
      {"far off: at most 400 pixels", 3.0f, 0, 400, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SteerAimView v;
    v.across = c.across;
    v.up = c.up;
    v.tolerance = 0.0005f;
    v.gainAcross = v.gainUp = gain;
    const SteerMouse m = SteerAim(v);
    EXPECT_EQ(m.dx, c.dx);
    EXPECT_EQ(m.dy, c.dy);
  }
  // A twist input of 1.5 a second, falling off at 6 a second over frames of 1/30 s, turns the
  // torso 1.5 x 0.8 / 6 = 0.2 more; none at a frame so long that it stops at once.
  EXPECT_FLOAT_EQ(SteerTorsoCoast(1.5f, 1.0f / 30), 0.2f);
  EXPECT_FLOAT_EQ(SteerTorsoCoast(-0.3f, 1.0f / 30), -0.04f);
  EXPECT_FLOAT_EQ(SteerTorsoCoast(1.0f, 0.5f), 0.0f);
  EXPECT_NEAR(SteerTolerance(1.5f, 100, 0), std::atan(0.015f), 1e-6) << "a torso's half width at 100 m";
  EXPECT_FLOAT_EQ(SteerTolerance(1.5f, 10000, 0.005f), 0.005f) << "never finer than the floor";
  EXPECT_FLOAT_EQ(SteerTolerance(1.5f, 0, 0.005f), 0.005f);
}

TEST(SteerFire, HeatStopsTheTriggerUntilTheMechHasCooled) {
  const struct {
    float heat;
    bool fire;
  } steps[] = {{0.2f, true}, {0.74f, true}, {0.75f, false}, {0.6f, false}, {0.45f, false}, {0.44f, true}, {0.7f, true}};
  bool cooling = false;
  for (const auto& s : steps) EXPECT_EQ(SteerMayFire(s.heat, &cooling), s.fire) << "heat " << s.heat;
}

// The lines as a script holds them: the good ones become events, each bad one a problem that
// names its line and what is wrong.
TEST(SteerLines, AScriptsStepsAreReadOrReportedByLine) {
  RegisterGameScriptLines();
  plInScript s;
  plInScriptParse(
      "10 walk to 0 -200 within 15 limit 40\n"
      "11 walk to \"Varga Tess\"\n"
      "12 walk to charlie limit 90 within 25 jets\n"
      "13 face \"the radio tower\" limit 10\n"
      "14 fire 2 at \"the radio tower\" for 1\n"
      "15 fire all at Boreas limit 120\n"
      "15 fire all for 20 hot\n"
      "16 wait message text=\"Objective complete: Reach the beacon\" limit 30\n"
      "17 wait death who~Tess\n"
      "18 throttle 0.5\n"
      "19 throttle full\n"
      "20 stop\n"
      "21 face -345 12.5 limit 10\n"
      "22 fire 3 at -345 12.5 for 0.1\n"
      "23 fire all at 0 -200 for 2 limit 20\n"
      "24 fire 2 at -418 100 until destroyed what=road_bridge limit 90\n"
      "25 fire 1 at Boreas for 3 until hit target=Boreas part~torso\n"
      // the bad ones
      "30 walk 0 -200\n"
      "31 walk to 0 x\n"
      "32 walk to 0 -200 within near\n"
      "33 face\n"
      "34 fire 6 at Boreas\n"
      "35 fire 1\n"
      "36 fire all at\n"
      "37 wait who=Ann\n"
      "38 wait death who=\"Ann\n"
      "39 throttle 2\n"
      "40 stop now\n"
      "41 wait death limit soon\n"
      "42 face -345 north\n"
      "43 face 1 2 3\n"
      "44 fire 3 at -345 12.5\n"
      "45 fire 3 at -345 north for 1\n"
      "46 fire 2 at -418 100 until\n"
      "47 fire 2 at -418 100 until who=Boreas\n",
      "steer.keys", &s);
  EventLogSetListener(nullptr, nullptr);
  EXPECT_EQ(s.events.size(), 17u);
  const std::string faceTakes =
      "face takes the name of a vehicle (in quotes when it has blanks) or a point X Z, then \"limit S\"";
  const std::string fireAt =
      "fire takes \"at NAME\" (in quotes when it has blanks) or \"at X Z\", \"for S\" and \"limit S\"";
  const std::vector<std::string> want = {
      "steer.keys:18: walk: walk takes \"to X Z\" or \"to NAME\", then \"within R\", \"limit S\" and \"jets\"",
      "steer.keys:19: walk: walk to X Z takes two numbers (a name with blanks goes in quotes)",
      "steer.keys:20: walk: within takes a number of metres, not \"near\"",
      "steer.keys:21: face: " + faceTakes,
      "steer.keys:22: fire: fire takes a weapon group 1..5 or \"all\", then \"at NAME\" or \"at X Z\", \"for S\", "
      "\"until KIND ...\", \"limit S\" and \"hot\"",
      "steer.keys:23: fire: fire without a target takes \"for S\" or \"until KIND ...\"",
      "steer.keys:24: fire: " + fireAt,
      "steer.keys:25: wait: the kind of event first (state, death, message, screen ...)",
      "steer.keys:26: wait: a quote is not closed",
      "steer.keys:27: throttle: throttle takes a setting from 0 to 1, or \"full\"",
      "steer.keys:28: stop: stop takes nothing but \"limit S\"",
      "steer.keys:29: wait: limit takes a number of seconds, not \"soon\"",
      "steer.keys:30: face: " + faceTakes,
      "steer.keys:31: face: " + faceTakes,
      "steer.keys:32: fire: fire at a point takes \"for S\" or \"until KIND ...\"",
      "steer.keys:33: fire: " + fireAt,
      "steer.keys:34: fire: the kind of event first (state, death, message, screen ...)",
      "steer.keys:35: fire: the kind of event first (state, death, message, screen ...)",
  };
  EXPECT_EQ(s.problems, want);
}

}  // namespace
