// The play scenarios: the program played by the scripts of play/ and checked as a player sees,
// hears and plays it (docs/testing.md). A scenario named DISABLED_ waits for a capability of
// the game that its comment names; CTest lists it as disabled, and it runs with
//   build/dev/tests/test_game_integration --gtest_also_run_disabled_tests --gtest_filter='PlayScenarios.*'
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "playScenario.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;
using playcheck::Picture;

class PlayScenarios : public integrationtest::PlayScenario {};

// The first event of the kind that passes the test, null when none does.
const GameEvent* First(const std::vector<GameEvent>& events, const std::string& kind,
                       const std::function<bool(const GameEvent&)>& test = {}) {
  for (const GameEvent& e : events)
    if (e.Kind() == kind && (!test || test(e))) return &e;
  return nullptr;
}

// The screens shown, in order, by their dialog section.
std::vector<std::string> Screens(const std::vector<GameEvent>& events) {
  std::vector<std::string> out;
  for (const GameEvent& e : EventsOf(events, "screen"))
    if (e.Has("section")) out.push_back(e["section"]);
  return out;
}

// ---- the first screen -------------------------------------------------------------------------------

// The main menu: the log says it is shown, its picture fills the window and its music is heard
// from the moment the log says it starts.
TEST_F(PlayScenarios, TheMainMenuIsShownWholeWithItsMusic) {
  ASSERT_EQ(PlayScenarioScript("menu.keys"), 0) << Log();
  const auto events = Events();
  ASSERT_NE(First(events, "screen", [](const GameEvent& e) { return e["section"] == "MAINMENU"; }), nullptr)
      << "the log names no MAINMENU screen";
  PLAY_CHECK(playcheck::CheckFillsFrame(Shot("menu.ppm")));
  const GameEvent* music = First(events, "music", [](const GameEvent& e) { return e["playing"] == "true"; });
  ASSERT_NE(music, nullptr) << "the log says no music plays on the menu";
  const double from = music->Number("audio");
  PLAY_CHECK(playcheck::CheckSoundThroughout(Capture(), from, from + 2.0, "the menu's music"));
}

// The main menu names its buttons. Each button's box (220 x 32 from (56, 146) of the 640 x 480
// picture, one every 44 pixels) is read on its own: read whole, the dusk picture around the
// column draws the reader's eye away from the buttons' words.
TEST_F(PlayScenarios, TheFirstScreenNamesItsButtons) {
  ASSERT_EQ(PlayScenarioScript("menu.keys"), 0) << Log();
  const Picture menu = Shot("menu.ppm");
  ASSERT_FALSE(menu.Empty()) << "no picture of the menu";
  const std::vector<std::string> buttons = {"Campaign", "Training", "Instant action", "Multiplayer", "Options",
                                            "Credits",  "Quit"};
  const double scale = std::min(menu.width / 640.0, menu.height / 480.0);
  const double left = (menu.width - 640 * scale) / 2, top = (menu.height - 480 * scale) / 2;
  std::string read;
  for (size_t i = 0; i < buttons.size(); ++i) {
    // Inside the button's border, framed in black.
    const int x = static_cast<int>(left + 60 * scale), y = static_cast<int>(top + (149 + 44.0 * i) * scale);
    const int w = static_cast<int>(212 * scale), h = static_cast<int>(25 * scale);
    const std::string text = ReadText(playcheck::Crop(menu, x, y, w, h, 10), "button" + std::to_string(i));
    PLAY_CHECK(playcheck::CheckText(text, {buttons[i]}, {}, "main-menu button " + std::to_string(i + 1)));
    read += text;
  }
  PLAY_CHECK(playcheck::CheckText(read + ReadText("menu.ppm"), {}, {"Every widget"}, "the main menu"));
}

// ---- screens replace each other -------------------------------------------------------------------

// The controls screen replaces the options screen, and going back leaves none of its text.
TEST_F(PlayScenarios, OptionsThenControlsThenBackLeavesNoTextOfTheControlsScreen) {
  ASSERT_EQ(PlayScenarioScript("controlsBack.keys"), 0) << Log();
  const std::vector<std::string> screens = Screens(Events());
  const std::vector<std::string> want = {"MAINMENU", "GAME_OPTION_DIALOG", "CTL_CFG_DIALOG", "GAME_OPTION_DIALOG"};
  EXPECT_TRUE(std::search(screens.begin(), screens.end(), want.begin(), want.end()) != screens.end())
      << "the log's screens are not main menu, options, controls, options";
  PLAY_CHECK(playcheck::CheckText(ReadText("controls.ppm"), {"Controls", "Throttle", "Mouse defaults"},
                                  {"Difficulty", "Unlimited ammunition"}, "the controls screen"));
  PLAY_CHECK(playcheck::CheckText(ReadText("back.ppm"), {"Difficulty", "Camera"},
                                  {"Throttle up", "Mouse defaults", "Joystick", "Key map"},
                                  "the options screen again"));
}

// ---- the mission ---------------------------------------------------------------------------------

// Escape in the mission shows the pause screen over the blurred view with its choices; RESUME
// takes it away again.
TEST_F(PlayScenarios, ThePauseScreenShowsItsChoicesAndGoesAwayOnResume) {
  ASSERT_EQ(PlayScenarioScript("pause.keys"), 0) << Log();
  const std::vector<std::string> screens = Screens(Events());
  EXPECT_NE(std::find(screens.begin(), screens.end(), "PAUSEDIALOG"), screens.end()) << "the log shows no pause screen";
  PLAY_CHECK(playcheck::CheckFillsFrame(Shot("pause.ppm")));
  PLAY_CHECK(playcheck::CheckText(ReadText("pause.ppm"), {"Resume", "Options", "Quit"}, {}, "the pause screen"));
  PLAY_CHECK(playcheck::CheckText(ReadText("resumed.ppm"), {}, {"Resume", "Quit mission"}, "the mission resumed"));
}

// Sound a player hears: every sound the log says starts is heard over the music in the capture,
// through a quiet mission (instant action with no enemy): the menus' buttons and screens, the
// briefing's voice and its cue points, the power-up, three weapon groups, the pause screen.
// Waits for a quiet set-up again ("sound a player hears"): the sample's "Defend" battle now
// places the set-up screen's first enemy, whose steps and shots cover the player's sounds.
TEST_F(PlayScenarios, DISABLED_EverySoundTheLogNamesIsHeard) {
  ASSERT_EQ(PlayScenarioScript("quietPause.keys"), 0) << Log();
  const auto events = Events();
  const playcheck::Sound capture = Capture();
  const auto sounds = EventsOf(events, "sound");
  ASSERT_FALSE(sounds.empty()) << "the log names no sound";
  for (const GameEvent& e : sounds)
    PLAY_CHECK(
        playcheck::CheckSoundHeard(capture, e.Number("audio"), "sound \"" + e["name"] + "\" of frame " + e["frame"]));
}

// Standing still, the player meets the enemy lance: it walks in and fires within a minute.
TEST_F(PlayScenarios, StandingStillTheEnemyLanceClosesInAndFiresWithinAMinute) {
  ASSERT_EQ(PlayScenarioScript("standStill.keys"), 0) << Log();
  const auto events = Events();
  const auto inMinute = [](const GameEvent& e) { return e.Time() >= 0 && e.Time() <= 60.0; };
  PLAY_CHECK(playcheck::CheckAiSwitchedOn(events));
  PLAY_CHECK(playcheck::CheckEnemyEngages(events, 60.0));
  // The enemies walk: their distances over the minute, summed.
  std::map<std::string, double> walked;
  for (const GameEvent& e : EventsOf(events, "move"))
    if (inMinute(e) && e["player"] == "false") walked[e["vehicle"]] += e.Number("distance");
  double most = 0;
  for (const auto& [name, metres] : walked) most = std::max(most, metres);
  EXPECT_GT(most, 30.0) << "no enemy walked 30 m within the minute";
  const GameEvent* fire =
      First(events, "fire", [&](const GameEvent& e) { return inMinute(e) && e["player"] == "false"; });
  if (fire) {
    const GameEvent* sound = First(events, "sound", [&](const GameEvent& e) { return e.Time() >= fire->Time(); });
    ASSERT_NE(sound, nullptr) << "no sound after the enemy's first shot";
    PLAY_CHECK(playcheck::CheckSoundHeard(Capture(), sound->Number("audio"), "the sound after the enemy's shot"));
  }
}

// The campaign's four missions: each loads on its own start with its own enemies, light and
// objectives, the player wins it as the script plays it (walking to the beacon, to the fuel
// depot, bringing down the radio mast with the autocannon, walking through the base to the way
// out), and the result screen follows each.
// Waits for the third mission's shots to find the mast again ("a sample campaign worth
// playing"): since the player's weapons follow the crosshair, the script's autocannon bursts
// pass the mast and its objective is never met.
TEST_F(PlayScenarios, DISABLED_TheCampaignsFourMissionsLoadAndAreWonInTurn) {
  ASSERT_EQ(PlayScenarioScript("campaignFour.keys", {}, 40000), 0) << Log();
  const auto events = Events();
  const auto launches = EventsOf(events, "state", [](const GameEvent& e) { return e["mission"] == "launched"; });
  ASSERT_EQ(launches.size(), 4u) << "the four missions launched";
  const struct {
    const char *x, *z, *objective, *enemy;
  } missions[] = {{"0", "100", "Reach the beacon", "Varga Tess"},
                  {"190", "200", "Reach the fuel depot", "Mira Kest"},
                  {"-105", "-120", "Destroy the radio tower", "Dov Arran"},
                  {"0", "200", "Reach the way out", "Orrin Vale"}};
  for (size_t m = 0; m < 4; ++m) {
    SCOPED_TRACE("mission " + std::to_string(m + 1));
    const long long from = std::stoll(launches[m]["frame"]);
    const long long to = m + 1 < 4 ? std::stoll(launches[m + 1]["frame"]) : (1LL << 62);
    auto within = [&](const GameEvent& e) {
      const long long f = std::stoll(e["frame"]);
      return f > from && f < to;
    };
    EXPECT_EQ(launches[m]["x"], missions[m].x) << "the mission's own start";
    EXPECT_EQ(launches[m]["z"], missions[m].z);
    const std::string met = std::string("Objective complete: ") + missions[m].objective;
    const GameEvent* done = First(events, "message", [&](const GameEvent& e) { return within(e) && e["text"] == met; });
    ASSERT_NE(done, nullptr) << met;
    EXPECT_NE(First(events, "screen",
                    [&](const GameEvent& e) {
                      return within(e) && e["section"] == "WINMENU" &&
                             std::stoll(e["frame"]) > std::stoll((*done)["frame"]);
                    }),
              nullptr)
        << "no result screen after the objective";
    EXPECT_NE(First(events, "move",
                    [&](const GameEvent& e) {
                      return within(e) && e["side"] == "enemy" && e["vehicle"] == missions[m].enemy;
                    }),
              nullptr)
        << missions[m].enemy << " fights in the mission";
  }
  PLAY_CHECK(playcheck::CheckFillsFrame(Shot("fourthWon.ppm")));
}

// The pixels of the band of rows [top, bottom) between an eighth and three quarters of the
// width (clear of the HUD's damage display) that are not a dark, nearly colourless grey.
int NotConsoleGrey(const Picture& p, int top, int bottom) {
  int off = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = p.width / 8; x < p.width * 3 / 4; ++x) {
      const uint8_t* c = p.At(x, y);
      const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
      off += hi > 90 || hi - lo > 20;
    }
  return off;
}

// Combat a player can read: the player's shot, what it hits, what it looks and sounds like. The
// live-fire lesson of training: its one enemy, a tank, carries no weapon, so the player's shot
// is the only one and its sound stands out of the mission's own. The view is the cockpit's: its
// console runs across the bottom of the picture.
TEST_F(PlayScenarios, ThePlayersFireHitsAndTheLogPictureAndSoundAgree) {
  for (const bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "OpenGL" : "software");
    UseHardware(hardware);
    ASSERT_EQ(PlayScenarioScript("playerFire.keys"), 0) << Log();
    ASSERT_EQ(Log().find("Rendering: hardware") != std::string::npos, hardware) << "the run drew on the other path";
    const auto events = Events();
    const GameEvent* fire = First(events, "fire", [](const GameEvent& e) { return e["player"] == "true"; });
    ASSERT_NE(fire, nullptr) << "the log has no shot of the player's";
    const GameEvent* hit = First(events, "hit", [&](const GameEvent& e) { return e["shooter"] == (*fire)["shooter"]; });
    ASSERT_NE(hit, nullptr) << "the player's shot hit nothing";
    EXPECT_FALSE((*hit)["target"].empty()) << "the hit names no target";
    const Picture before = Shot("before.ppm");
    ASSERT_FALSE(before.Empty());
    EXPECT_EQ(NotConsoleGrey(before, before.height * 9 / 10, before.height), 0) << "no cockpit console at the bottom";
    EXPECT_GT(NotConsoleGrey(before, before.height / 2, before.height * 3 / 4), 0) << "the view above it is the scene";
    // A beam or tracer in the frame of the shot, in the middle of the view.
    PLAY_CHECK(playcheck::CheckColourAppeared(Shot("before.ppm"), Shot("shot.ppm"), 40, "the frame of the shot"));
    const GameEvent* sound = First(events, "sound", [&](const GameEvent& e) {
      return std::stoll(e["frame"]) >= std::stoll((*fire)["frame"]) &&
             std::stoll(e["frame"]) <= std::stoll((*fire)["frame"]) + 3;
    });
    ASSERT_NE(sound, nullptr) << "no sound started with the player's shot";
    PLAY_CHECK(playcheck::CheckSoundHeard(Capture(), sound->Number("audio"), "the sound of the player's shot"));
    // The hit target shows in the target display's camera window: the mission's frames report
    // no error for it (nor for anything else).
    const GameEvent* error = First(events, "error", [](const GameEvent& e) { return e.Time() >= 0; });
    EXPECT_EQ(error, nullptr) << "the mission reports \"" << (error ? (*error)["text"] : "") << "\"";
  }
}

// The camera key cycles the views: the mission starts in the cockpit, whose console runs across
// the bottom of the picture; the orbit and chase views show the scene (and the player's mech)
// there instead; a third press brings the cockpit back.
TEST_F(PlayScenarios, TheCameraKeyGoesFromTheCockpitToTheOrbitAndChaseViewsAndBack) {
  ASSERT_EQ(PlayScenarioScript("cameraCycle.keys"), 0) << Log();
  const struct {
    const char* picture;
    bool cockpit;
  } views[] = {{"cockpit.ppm", true}, {"orbit.ppm", false}, {"chase.ppm", false}, {"cockpitAgain.ppm", true}};
  for (const auto& v : views) {
    const Picture p = Shot(v.picture);
    ASSERT_FALSE(p.Empty()) << v.picture;
    const int off = NotConsoleGrey(p, p.height * 9 / 10, p.height);
    if (v.cockpit)
      EXPECT_EQ(off, 0) << v.picture << ": no cockpit console at the bottom";
    else
      EXPECT_GT(off, 0) << v.picture << ": the cockpit console in a view from outside";
  }
}

// ---- the two drawing paths -------------------------------------------------------------------------

// The main menu, the briefing and the mission's first second with its HUD on the software
// rasteriser and on the 3-D device: each OpenGL picture agrees with the software one, and the
// briefing's words are read on both.
// Waits for the two paths to agree over the sample's new base ("the OpenGL path whole"): the
// mission picture's tile over the hangars and the new chassis differs by about 23 grey levels.
TEST_F(PlayScenarios, DISABLED_SoftwareAndOpenGLPicturesAgree) {
  const std::vector<std::string> shots = {"menu.ppm", "briefing.ppm", "mission.ppm"};
  std::map<std::string, Picture> software, hardware;
  UseHardware(false);
  ASSERT_EQ(PlayScenarioScript("paths.keys"), 0) << Log();
  for (const std::string& s : shots) software[s] = Shot(s);
  for (const std::string& s : shots) std::filesystem::rename(bin_ + "/" + s, bin_ + "/software-" + s);
  UseHardware(true);
  ASSERT_EQ(PlayScenarioScript("paths.keys"), 0) << Log();
  ASSERT_NE(Log().find("Rendering: hardware"), std::string::npos) << "the second run did not draw through OpenGL";
  for (const std::string& s : shots) hardware[s] = Shot(s);
  // Two parts of the mission's HUD differ by design: the weapon list's backdrop is translucent
  // on the 3-D device (opaque in software), and the side display starts with the mech's camera
  // view there and with its damage bars in software. Both are left out (800 x 600).
  playcheck::LeaveOut(software["mission.ppm"], hardware["mission.ppm"], 615, 35, 795, 100);
  playcheck::LeaveOut(software["mission.ppm"], hardware["mission.ppm"], 660, 445, 760, 585);
  // Grey levels after a small blur: text and edges agree, the rasterisers' own rounding does not
  // count; the mission's frame has hills and fog, filtered otherwise by the device.
  const std::map<std::string, double> threshold = {{"menu.ppm", 4.0}, {"briefing.ppm", 6.0}, {"mission.ppm", 10.0}};
  for (const std::string& s : shots)
    PLAY_CHECK(playcheck::CheckPicturesAgree(software[s], hardware[s], threshold.at(s), s));
  // The briefing while its mission loads: the launch button is greyed until then, so its label
  // is not among the words looked for.
  const std::vector<std::string> words = {"Operation", "mission", "Abort", "Replay", "Salvage"};
  PLAY_CHECK(playcheck::CheckText(ReadText("software-briefing.ppm"), words, {}, "the software briefing"));
  PLAY_CHECK(playcheck::CheckText(ReadText("briefing.ppm"), words, {}, "the OpenGL briefing"));
}

}  // namespace
