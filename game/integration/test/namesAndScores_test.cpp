// What a player reads of a mission's end: a death is told with the name of what caused it as a
// player knows it (a turret by its kind, never its scene node), a lost mission reads and sounds
// lost, and a battle left early or lost earns no objective points. The lobby registration the
// installer makes names the program file as it is on disk.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "net/plLobby.h"
#include "playScenario.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;
using playcheck::Picture;

class NamesAndScores : public integrationtest::PlayScenario {
 protected:
  // The music track the sound configuration plays for a lost mission's result (data/sounds.qrd:
  // "loss").
  static constexpr const char* kLossTrack = "5";

  // Whether the loss track starts as the result screen comes (in the frame of its switch, which
  // logs the music first, or later), and the win track does not.
  static bool LossMusicAfterResult(const std::vector<GameEvent>& events) {
    long shown = -1;
    for (const GameEvent& e : events)
      if (shown < 0 && e.Kind() == "state" && e["name"] == "Win State" && e["change"] == "switched")
        shown = std::stol(e["frame"]);
    if (shown < 0) return false;
    bool loss = false;
    for (const GameEvent& e : events)
      if (e.Kind() == "music" && e["playing"] == "true" && std::stol(e["frame"]) >= shown) {
        if (e["track"] != kLossTrack) return false;
        loss = true;
      }
    return loss;
  }

  // The columns of the picture's rectangle that hold light text (all three channels above 150).
  static std::vector<int> TextColumns(const Picture& p, int x0, int y0, int x1, int y1) {
    std::vector<int> columns;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if (const uint8_t* c = p.At(x, y); std::min({c[0], c[1], c[2]}) > 150) {
          columns.push_back(x);
          break;
        }
    return columns;
  }
};

// Walking down the first mission's road past the beacon with every weapon group fired, the
// player reaches the beacon, which completes the primary objectives; then the road's gun and the
// base's lance destroy the mech. The gun's hits are logged by its kind ("Gun Turret"), the
// death is told on the HUD by the killer's name as the log names it, and no message a player
// reads holds a scene node's name ("gun1"). The mission is lost however far it had got: its
// result screen reads "Mission failed", to the loss's music, on both drawing paths.
TEST_F(NamesAndScores, WalkingPastTheBeaconToADeathIsToldByNamesAndReadsLost) {
  for (const bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "the 3-D device" : "the software rasteriser");
    UseHardware(hardware);
    ASSERT_EQ(PlayScenarioScript("walkPastTheBeacon.keys"), 0) << Log();
    const auto events = Events();
    EXPECT_FALSE(EventsOf(events, "message",
                          [](const GameEvent& e) {
                            return e["text"].find("Objective complete: Reach the beacon") != std::string::npos;
                          })
                     .empty())
        << "the player did not reach the beacon first";
    EXPECT_FALSE(EventsOf(events, "damage", [](const GameEvent& e) { return e["source"] == "Gun Turret"; }).empty())
        << "the road's gun never hit the player under its kind's name";
    EXPECT_TRUE(EventsOf(events, "damage", [](const GameEvent& e) { return e["source"] == "gun1"; }).empty());
    const auto deaths = EventsOf(events, "death", [](const GameEvent& e) { return e["player"] == "true"; });
    ASSERT_EQ(deaths.size(), 1u) << "the player's mech was not destroyed";
    const std::string killer = deaths[0]["killer"];
    EXPECT_NE(killer, "gun1");
    const auto told = EventsOf(events, "message", [](const GameEvent& e) {
      return e["where"] == "hud" && e["text"].find("Your mech was destroyed") != std::string::npos;
    });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0]["text"],
              killer.empty() ? "Your mech was destroyed." : "Your mech was destroyed by " + killer + ".")
        << "the death's cause: " << deaths[0]["cause"];
    for (const GameEvent& m : EventsOf(events, "message"))
      EXPECT_EQ(m["text"].find("gun1"), std::string::npos) << "a node's name on the screen: " << m["text"];
    PLAY_CHECK(playcheck::CheckText(ReadText("result.ppm"), {"Mission failed", "Mission score"}, {"Mission complete"},
                                    "the lost mission's result"));
    EXPECT_TRUE(LossMusicAfterResult(events)) << "the result screen of a lost mission plays the won one's music";
  }
}

// A player who leaves the lake basin's battle from the pause screen after 14 s, without a kill,
// has won nothing: the result screen counts no mission points ("Mission score 0") and reads its
// primary objectives "Failed", to the loss's music.
TEST_F(NamesAndScores, QuittingTheLakeBattleEarlyEarnsNoObjectivePoints) {
  ASSERT_EQ(PlayScenarioScript("quitLakeBattle.keys"), 0) << Log();
  const auto events = Events();
  EXPECT_TRUE(EventsOf(events, "death").empty()) << "the battle was to be left, not fought";
  const Picture result = Shot("result.ppm");
  ASSERT_FALSE(result.Empty());
  // The score list's first rows: the mission score (70), then the primary objectives (100),
  // label column 225 to the value column's right edge at 414.
  const std::string scores = ReadText(playcheck::Crop(result, 265, 68, 200, 50, 10), "scores");
  std::string squeezed;
  for (char c : scores)
    if (c != ' ' && c != '\n') squeezed += c;
  PLAY_CHECK(playcheck::CheckText(squeezed, {"Missionscore", "Primaryobjectives", "Failed"}, {"1000"},
                                  "the result of a battle left early"));
  // The mission score's value, right-aligned at 460 on its row: one digit (a "0" some 7 pixels
  // wide; "1000" takes four times that), which the reader does not take on its own.
  const std::vector<int> value = TextColumns(result, 380, 70, 464, 90);
  ASSERT_FALSE(value.empty()) << "no mission score written";
  EXPECT_LE(value.back() - value.front(), 10) << "the mission score is more than one digit, from x " << value.front();
  EXPECT_TRUE(LossMusicAfterResult(events)) << "a battle left early plays the won one's music";
}

// The installer registers the game for lobby launches with the program file the run tree holds
// ("korv3"), where the registration record gives the Windows name ("Korv3.exe"); a lobby then
// starts that file.
TEST_F(NamesAndScores, TheLobbyRegistrationNamesTheProgramFileOnDiskAndStartsIt) {
  const std::string reg = korv3test::readFile(Home() + "/lobby.reg");
  EXPECT_NE(reg.find("\nfile=korv3\n"), std::string::npos) << reg;
  EXPECT_EQ(reg.find(".exe"), std::string::npos) << reg;
  EXPECT_NE(reg.find("\npath=" + bin_ + "\n"), std::string::npos) << reg;
  // The lobby's start of the registered game: headless, a few passes of its loop, status 0.
  const plGuid game = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};
  setenv("KORV3_HOME", Home().c_str(), 1);
  setenv("KORV3_EXIT_AFTER_FRAMES", "30", 1);
  pid_t pid = 0;
  const int32_t started = plLobbyRunApplication(game, {}, &pid);
  unsetenv("KORV3_EXIT_AFTER_FRAMES");
  RestoreHome();
  ASSERT_EQ(started, PL_DP_OK) << plLobbyLastError();
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Log();
}

}  // namespace
