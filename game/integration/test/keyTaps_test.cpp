// Keys tapped within one frame (down and up in the same pass) count as one press each: the
// briefing's L launches the loaded mission, the torso mode's key turns it on, the mission's
// free-look key toggles once per press (a tap as a long press), Space tapped fires. The real window's taps (xdotool's,
// whose down and up the SDL backend delivers in one pump) launch the briefing in the window scenarios
// (xDisplayScenario.h, IntoFirstMission).
#include <string>
#include <vector>

#include "flaggedScript.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;

class KeyTaps : public integrationtest::FlaggedScriptScenario {};

TEST_F(KeyTaps, KeysTappedWithinOneFrameCountAsOnePressEach) {
  ASSERT_EQ(PlayFlagged("keyTaps.keys", "briefingLoaded.flag", BriefingLoaded, 3000), 0) << Log();
  const std::vector<GameEvent> events = Events();
  ASSERT_FALSE(EventsOf(events, "state",
                        [](const GameEvent& e) {
                          return e["name"] == "Core State" && (e["change"] == "switched" || e["change"] == "pushed");
                        })
                   .empty())
      << "L tapped on the loaded briefing started no mission";
  // The player's control mode in the mission: free look after the torso mode's tap, cursor
  // look after L's tap, held through the frames after it, and free look again after the long
  // press; nothing else.
  std::vector<std::string> modes;
  for (const GameEvent& e : EventsOf(events, "control", [](const GameEvent& e) { return e["player"] == "true"; }))
    if (e.Time() >= 0) modes.push_back(e["mode"]);
  EXPECT_EQ(modes, (std::vector<std::string>{"free look", "cursor look", "free look"}));
  const auto fired = EventsOf(events, "fire", [](const GameEvent& e) { return e["player"] == "true"; });
  EXPECT_FALSE(fired.empty()) << "Space tapped fired nothing";
}

}  // namespace
