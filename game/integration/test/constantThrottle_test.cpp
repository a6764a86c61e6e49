// The constant-throttle option as a player meets it (play/constantThrottle.keys): in the first
// campaign mission the throttle key let go runs the throttle down to a stop; with the option
// turned on from the pause screen's options the same press leaves the throttle where it stood
// and the mech walks on. The player's `move` events carry the throttle the cockpit's gauge shows.
#include <algorithm>
#include <string>
#include <vector>

#include "playScenario.h"

namespace constantthrottletest {

using integrationtest::EventsOf;
using integrationtest::GameEvent;

class ConstantThrottle : public integrationtest::PlayScenario {};

TEST_F(ConstantThrottle, WithTheOptionOnAReleasedThrottleHoldsAndWithoutItRunsDown) {
  ASSERT_EQ(PlayScenarioScript("constantThrottle.keys", {"KORV3_RENDER_THREADS=1"}, 3000), 0) << Log();
  const std::vector<GameEvent> events = Events();
  const auto options = EventsOf(events, "state", [](const GameEvent& e) { return e["name"] == "Game Options State"; });
  ASSERT_FALSE(options.empty()) << "the pause screen's options were never shown";
  const double switched = options.front().Time();
  ASSERT_GT(switched, 0) << "the options were opened before the mission";
  const auto moves = EventsOf(events, "move", [](const GameEvent& e) { return e["player"] == "true"; });
  std::vector<GameEvent> before, after;
  for (const GameEvent& e : moves) (e.Time() < switched ? before : after).push_back(e);
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());

  // Without the option: up to the throttle the key gave, then down to 0 and a standstill.
  auto highest = [](const std::vector<GameEvent>& v) {
    return std::max_element(v.begin(), v.end(), [](const GameEvent& a, const GameEvent& b) {
      return a.Number("throttle") < b.Number("throttle");
    });
  };
  const auto peak = highest(before);
  EXPECT_GT(peak->Number("throttle"), 0.4) << "the throttle key gave no throttle";
  EXPECT_EQ(before.back().Number("throttle"), 0.0) << "the released throttle did not run down";
  EXPECT_LT(before.back().Number("distance"), 0.1) << "the mech still walked with the throttle down";

  // With it: the throttle reached stays to the end of the mission, the mech walking all along.
  const auto reached = highest(after);
  const double held = reached->Number("throttle");
  EXPECT_GT(held, 0.6) << "the throttle key gave no throttle after the option";
  int seconds = 0;
  for (auto it = reached; it != after.end(); ++it) {
    if (it->Time() < reached->Time() + 1.0) continue;
    ++seconds;
    EXPECT_NEAR(it->Number("throttle"), held, 0.01) << "at " << it->Time() << " s";
    EXPECT_GT(it->Number("distance"), 0.5) << "the mech stood at " << it->Time() << " s";
  }
  EXPECT_GE(seconds, 7) << "too short a time after the key was let go";
}

}  // namespace constantthrottletest
