// The play scenarios: the program played by the scripts of play/ and checked as a player sees,
// hears and plays it (docs/testing.md). A scenario named DISABLED_ waits for a capability of
// the game that its comment names; CTest lists it as disabled, and it runs with
//   build/dev/tests/test_game_integration --gtest_also_run_disabled_tests --gtest_filter='PlayScenarios.*'
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "playScenario.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;
using playcheck::NotConsoleGrey;
using playcheck::Picture;

class PlayScenarios : public integrationtest::PlayScenario {
 protected:
  // The campaign's four missions played from the menu and checked, the game perturbed by the
  // options of `env` (none: as it is).
  void PlayTheCampaign(const std::vector<std::string>& env);

 public:
  // For the checks shared by a software and a 3-D device scenario: the script played on the
  // path, a picture, its text.
  void Play(bool hardware, const std::string& script) {
    UseHardware(hardware);
    ASSERT_EQ(PlayScenarioScript(script), 0) << Log();
  }
  Picture Pictured(const std::string& name) const { return Shot(name); }
  std::string Text(const std::string& name) { return ReadText(name); }
  std::string Text(const Picture& part, const std::string& name) { return ReadText(part, name); }
  std::vector<GameEvent> Logged() const { return Events(); }
};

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

// The main menu: the log says it is shown, with no error reported on the way to it (the screens
// made with the menu bind only what their definitions name), its picture fills the window and
// its music is heard from the moment the log says it starts.
TEST_F(PlayScenarios, TheMainMenuIsShownWholeWithItsMusic) {
  ASSERT_EQ(PlayScenarioScript("menu.keys"), 0) << Log();
  const auto events = Events();
  const auto menu = std::find_if(events.begin(), events.end(),
                                 [](const GameEvent& e) { return e.Kind() == "screen" && e["section"] == "MAINMENU"; });
  ASSERT_NE(menu, events.end()) << "the log names no MAINMENU screen";
  for (auto e = events.begin(); e != menu; ++e)
    if (e->Kind() == "error") ADD_FAILURE() << "reported before the menu: " << (*e)["text"];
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

// On a fresh installation each way into the game first asks for a pilot; Escape on the pilot
// screen (its name bar holding the keyboard) goes back to the main menu, which stays: the one
// key press leaves one screen, and the game runs on.
TEST_F(PlayScenarios, EscapeOnTheFirstPilotScreenGoesBackToTheMenuWhichStays) {
  ASSERT_EQ(PlayScenarioScript("pilotEscape.keys"), 0) << Log();
  const auto events = Events();
  for (const char* entry : {"Campaign State", "Training State", "Action State", "Multiplayer State"}) {
    const auto pushed = [&](const GameEvent& e) { return e["name"] == entry && e["change"] == "pushed"; };
    EXPECT_NE(First(events, "state", pushed), nullptr) << entry << " never opened";
  }
  const GameEvent* menuLeft =
      First(events, "state", [](const GameEvent& e) { return e["name"] == "Main State" && e["change"] != "switched"; });
  EXPECT_EQ(menuLeft, nullptr) << "the main menu was left: " << (menuLeft ? (*menuLeft)["change"] : "");
  const GameEvent* underflow =
      First(events, "error", [](const GameEvent& e) { return e["text"].find("Underflow") != std::string::npos; });
  EXPECT_EQ(underflow, nullptr) << "the game popped more screens than it had";
  PLAY_CHECK(playcheck::CheckFillsFrame(Shot("menu.ppm")));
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

// The controls screen names its columns: a caption over each, read in the row above the lists.
TEST_F(PlayScenarios, TheControlsScreenCaptionsItsColumns) {
  ASSERT_EQ(PlayScenarioScript("controlsBack.keys"), 0) << Log();
  const Picture controls = Shot("controls.ppm");
  ASSERT_FALSE(controls.Empty()) << "no picture of the controls screen";
  PLAY_CHECK(playcheck::CheckText(ReadText(playcheck::Crop(controls, 8, 88, 624, 22, 10), "captions"),
                                  {"Command", "Key", "Second key", "Joystick", "Mouse"}, {},
                                  "the controls screen's column captions"));
}

// ---- text in its boxes ----------------------------------------------------------------------------

// The options, graphics and controls screens (each group of commands in turn), the pilot screen,
// instant action's set-up, its briefing and the lab: every text placed inside a button's
// picture fits it. A text that runs out is cut at the box's edge and reported with its file,
// dialog and box (an `error` event); none is.
TEST_F(PlayScenarios, EveryTextOfTheScreensFitsItsBox) {
  ASSERT_EQ(PlayScenarioScript("textInBoxes.keys"), 0) << Log();
  const auto events = Events();
  const std::vector<std::string> screens = Screens(events);
  for (const char* section :
       {"GAME_OPTION_DIALOG", "GFX_AUDIO_OPTIONDIALOG", "CTL_CFG_DIALOG", "PILOTDIALOG", "ACTIONDIALOG"})
    EXPECT_NE(std::find(screens.begin(), screens.end(), section), screens.end()) << section << " was not shown";
  EXPECT_NE(First(events, "state", [](const GameEvent& e) { return e["name"] == "Lab State"; }), nullptr)
      << "the lab was not shown";
  EXPECT_FALSE(Shot("lab.ppm").Empty()) << "the walk did not reach its end";
  std::string outside;
  for (const GameEvent& e : EventsOf(events, "error"))
    if (e["text"].find("its box") != std::string::npos) outside += e["text"] + "\n";
  EXPECT_EQ(outside, "") << "texts that run out of their boxes";
}

// The game's screens past the main menu: each shows its words, and the screen a way back leads
// to shows none of the screen left (the instant-action set-up, its briefing while the mission
// loads, the result screen, the network game screen). Played on the software rasteriser or on
// the 3-D device.
void CheckGameScreens(PlayScenarios& t, bool hardware) {
  const struct {
    const char* picture;
    std::vector<std::string> must, gone;
  } screens[] = {
      {"setup.ppm", {"Instant action", "Your lance", "Enemies", "Back", "Fight"}, {}},
      {"briefing.ppm", {"Mech lab", "Launch", "Loading"}, {"Your lance", "Enemies"}},
      {"result.ppm", {"Kills", "Mechs", "Vehicles", "Mission score", "Salvage", "Back", "Continue"}, {}},
      {"setup-after-result.ppm", {"Your lance", "Fight"}, {"Mission score", "Salvage", "Vehicles", "Rank"}},
      {"menu-after-briefing.ppm", {}, {"Launch", "Mech lab", "Abort"}},
      {"menu-after-setup.ppm", {}, {"Your lance", "Enemies", "Fight"}},
      {"multiplayer.ppm", {"Network game", "Connection", "Players", "Cancel"}, {}},
      {"menu-after-multiplayer.ppm", {}, {"Network game", "Connection", "Cancel"}},
  };
  const std::string path = hardware ? "the 3-D device" : "software";
  t.Play(hardware, "gameScreens.keys");
  for (const auto& s : screens) {
    ASSERT_FALSE(t.Pictured(s.picture).Empty()) << s.picture << " (" << path << ")";
    PLAY_CHECK(playcheck::CheckText(t.Text(s.picture), s.must, s.gone, std::string(s.picture) + ", " + path));
  }
}

TEST_F(PlayScenarios, TheGameScreensShowTheirWordsAndTheirWayBackLeavesNothingOfThem) {
  CheckGameScreens(*this, false);
}

TEST_F(PlayScenarios, OnThe3DDeviceTheGameScreensShowTheirWordsAndTheirWayBackLeavesNothingOfThem) {
  CheckGameScreens(*this, true);
}

// ---- the mission ---------------------------------------------------------------------------------

// Escape in the mission shows the pause screen over the blurred view with its choices, in the
// middle of the mission's display, also after a visit to the options; RESUME takes it away again.
TEST_F(PlayScenarios, ThePauseScreenShowsItsChoicesAndGoesAwayOnResume) {
  ASSERT_EQ(PlayScenarioScript("pause.keys"), 0) << Log();
  const std::vector<std::string> screens = Screens(Events());
  EXPECT_NE(std::find(screens.begin(), screens.end(), "PAUSEDIALOG"), screens.end()) << "the log shows no pause screen";
  PLAY_CHECK(playcheck::CheckFillsFrame(Shot("pause.ppm")));
  PLAY_CHECK(playcheck::CheckText(ReadText("pause.ppm"), {"Resume", "Options", "Quit"}, {}, "the pause screen"));
  // The screen, laid out for 640 x 480, stands in the middle of the 800 x 600 mission display:
  // RESUME's box (132 x 24 from (334, 240)) read on its own.
  // After the options screens (shown in the menus' 640 x 480), the same again: the mission's
  // mode comes back with the pause screen.
  for (const char* name : {"pause.ppm", "pause-after-options.ppm"}) {
    const Picture pause = Shot(name);
    ASSERT_EQ(pause.width, 800) << name << ": the mission display";
    PLAY_CHECK(
        playcheck::CheckText(ReadText(playcheck::Crop(pause, 336, 242, 128, 20, 10), std::string("resume-") + name),
                             {"Resume"}, {}, std::string("the middle of ") + name));
  }
  PLAY_CHECK(playcheck::CheckText(ReadText("resumed.ppm"), {}, {"Resume", "Quit mission"}, "the mission resumed"));
}

// F12 in the first campaign mission opens the objectives panel over the mission: its title is
// the mission's number (the career record's name and number formatted by its message), then
// the objectives and the prompt that closes it.
TEST_F(PlayScenarios, TheObjectivesPanelIsTitledWithTheMission) {
  ASSERT_EQ(PlayScenarioScript("objectives.keys"), 0) << Log();
  PLAY_CHECK(playcheck::CheckText(ReadText("objectives.ppm"), {"Mission 1", "objectives"}, {"%1", "%2"},
                                  "the objectives panel"));
}

// ---- the mech lab -----------------------------------------------------------------------------------

// The lab opened from the instant-action briefing shows the player's mech: the bar over its
// loadout names the sample chassis, and its data a tonnage above 0. DONE goes back to the
// briefing, with nothing of the lab left on it.
TEST_F(PlayScenarios, TheLabFromTheInstantActionBriefingShowsThePlayersMech) {
  ASSERT_EQ(PlayScenarioScript("labFromBriefing.keys"), 0) << Log();
  const auto events = Events();
  const GameEvent* briefing = First(events, "state", [](const GameEvent& e) { return e["name"] == "Load State"; });
  ASSERT_NE(briefing, nullptr) << "the log shows no briefing";
  const GameEvent* opened =
      First(events, "state", [](const GameEvent& e) { return e["name"] == "Lab State" && e["change"] == "pushed"; });
  ASSERT_NE(opened, nullptr) << "the log shows no lab";
  EXPECT_GT(opened->Number("frame"), briefing->Number("frame")) << "the lab opened from the briefing";
  const Picture lab = Shot("lab.ppm");
  ASSERT_FALSE(lab.Empty()) << "no picture of the lab";
  // The bar over the loadout (140 x 16 from (214, 292)), then the mech's data rows.
  PLAY_CHECK(playcheck::CheckText(ReadText(playcheck::Crop(lab, 214, 292, 140, 16, 10), "current"), {"Threnn"}, {},
                                  "the lab's current mech"));
  const std::string data = ReadText(playcheck::Crop(lab, 40, 308, 160, 60, 10), "data");
  PLAY_CHECK(playcheck::CheckText(data, {"Tonnage", "Total mass"}, {}, "the lab's mech data"));
  const size_t at = data.find("Tonnage");
  ASSERT_NE(at, std::string::npos) << data;
  const size_t digit = data.find_first_of("0123456789", at);
  ASSERT_NE(digit, std::string::npos) << "no tonnage after \"Tonnage\": " << data;
  EXPECT_GT(std::atoi(data.c_str() + digit), 0) << "the tonnage read: " << data.substr(at);
  // The mech slot's caption stands under its icon (28 px wide at (4, 70)) at the screen's left
  // edge: read there (its small type is read "renn" reliably, its "th" less so), and no white
  // of it on the chassis list's frame beside.
  PLAY_CHECK(playcheck::CheckText(ReadText(playcheck::Crop(lab, 0, 148, 34, 14, 10), "slot"), {"renn"}, {},
                                  "the mech slot's caption"));
  int white = 0;
  for (int y = 148; y < 162; ++y)
    for (int x = 34; x < 46; ++x) {
      const uint8_t* p = lab.At(x, y);
      white += p[0] > 200 && p[1] > 200 && p[2] > 200;
    }
  EXPECT_EQ(white, 0) << "the mech slot's caption runs past its icon into the chassis list";
  PLAY_CHECK(playcheck::CheckText(ReadText("briefing-after-lab.ppm"), {"Launch", "Abort"},
                                  {"Tonnage", "Running", "Walking", "Done"}, "the briefing after the lab"));
}

// Each page of the lab opened from the instant-action briefing reads whole, part by part: the
// chassis list offers only the sample's chassis, the loadout counts each weapon's rounds, the
// slots page's stock list (weapons, only those the data has, equipment, armour), critical slots, location toggles and
// engine table, and the groups page's groups with each weapon's location. A click on a grouped
// weapon takes it out of its group. No text of the lab is cut at its box. On the software
// rasteriser or on the 3-D device.
void CheckLabPages(PlayScenarios& t, bool hardware) {
  const std::string path = hardware ? ", the 3-D device" : ", software";
  t.Play(hardware, "labPages.keys");
  struct Part {
    const char* picture;
    int x, y, w, h;
    std::vector<std::string> must, gone;
  };
  // The side panels' parts start past their light bevels, where the rows' words begin; the
  // right panel's rows are 198 wide.
  const Part parts[] = {
      {"lab-chassis.ppm", 40, 60, 172, 196, {"Grondar", "Quenlet", "Dellor"}, {"Velisk", "Corrask", "Mordal"}},
      {"lab-chassis.ppm", 214, 306, 216, 96, {"6 rounds", "Medium Laser", "10 Heat Sink"}, {"(0 rounds"}},
      {"lab-slots.ppm",
       35,
       52,
       172,
       232,
       {"Free critical slots", "Tons", "Autocannon 10", "Medium Laser", "Weapons", "Armour"},
       {"Autocannon 5", "Extended"}},
      {"lab-slots.ppm", 435, 52, 198, 232, {"Critical slots", "Life support", "Cockpit", "Gyro"}, {}},
      {"lab-slots.ppm", 214, 308, 216, 80, {"Left torso", "Centre torso", "Right torso", "Left arm", "Right leg"}, {}},
      {"lab-equipment.ppm", 35, 52, 172, 232, {"Active Probe", "Fire Control", "Safety Case"}, {"Autocannon"}},
      {"lab-equipment.ppm", 440, 300, 200, 90, {"Rating", "Maker", "Standard", "Critical slots"}, {}},
      {"lab-armour.ppm", 435, 52, 205, 276, {"Armour", "Allowed", "Front", "Rear", "Centre torso", "Right leg"}, {}},
      {"lab-groups.ppm", 435, 52, 198, 232, {"Group 2", "Medium Laser", "Left Arm", "Right Torso", "Group 5"}, {}},
      {"lab-groups-after.ppm", 35, 52, 172, 232, {"Not grouped", "Medium Laser", "Left Arm"}, {}},
      {"lab-groups-after.ppm", 435, 52, 198, 232, {"Group 2", "Right Arm"}, {"Left Arm"}},
  };
  int n = 0;
  for (const Part& p : parts) {
    const Picture shot = t.Pictured(p.picture);
    ASSERT_FALSE(shot.Empty()) << "no picture " << p.picture << path;
    const std::string name = std::string(p.picture) + "-" + std::to_string(++n);
    PLAY_CHECK(
        playcheck::CheckText(t.Text(playcheck::Crop(shot, p.x, p.y, p.w, p.h, 10), name), p.must, p.gone, name + path));
  }
  for (const GameEvent& e : t.Logged()) {
    if (e.Kind() == "error") {
      EXPECT_EQ(e["text"].find("cut at its box"), std::string::npos) << e["text"];
    }
  }
}

TEST_F(PlayScenarios, EachPageOfTheLabReadsWhole) { CheckLabPages(*this, false); }

TEST_F(PlayScenarios, OnThe3DDeviceEachPageOfTheLabReadsWhole) { CheckLabPages(*this, true); }

// The briefing while its mission loads, on both drawing paths: the progress bar under the map
// fills as the load goes on, the "Loading ..." box beside it, and L (launch) and M (mech lab),
// pressed as the briefing shows, do nothing: the briefing stays, no lab opens. Once loaded the
// box is gone, the bar is full, the buttons are lit and L starts the mission. The bar (100 x 8
// from (10, 405) of the 640 x 480 picture) is measured by its amber pixels along its middle row.
TEST_F(PlayScenarios, TheBriefingShowsItsMissionLoadingAndLaunchesOnlyOnceLoaded) {
  // The bar's filled part in pixels, and whether the Launch button (530..626 x 436..460) is lit
  // (blue) rather than greyed.
  const auto filled = [](const Picture& p) {
    const double k = std::min(p.width / 640.0, p.height / 480.0);
    const double left = (p.width - 640 * k) / 2, top = (p.height - 480 * k) / 2;
    const int y = static_cast<int>(top + 409 * k);
    int n = 0;
    for (int x = static_cast<int>(left + 8 * k); x < static_cast<int>(left + 112 * k); ++x) {
      const uint8_t* c = p.At(x, y);
      n += c[0] > 180 && c[1] > 120 && c[2] < 120;
    }
    return n;
  };
  const auto launchLit = [](const Picture& p) {
    const double k = std::min(p.width / 640.0, p.height / 480.0);
    const uint8_t* c =
        p.At(static_cast<int>((p.width - 640 * k) / 2 + 540 * k), static_cast<int>((p.height - 480 * k) / 2 + 440 * k));
    return c[2] > c[0] + 30;
  };
  // The device's frames take far longer than the software path's: its script launches sooner.
  for (const bool device : {false, true}) {
    SCOPED_TRACE(device ? "OpenGL" : "software");
    Play(device, device ? "briefingLoadDevice.keys" : "briefingLoad.keys");
    const auto events = Events();
    EXPECT_EQ(First(events, "state", [](const GameEvent& e) { return e["name"] == "Lab State"; }), nullptr)
        << "M opened the lab before the mission had loaded";
    const Picture keys = Shot("keys.ppm");
    ASSERT_FALSE(keys.Empty()) << "no picture after L and M";
    ASSERT_FALSE(launchLit(keys)) << "the mission had loaded before L was pressed: the scenario shows nothing";
    PLAY_CHECK(playcheck::CheckText(ReadText(keys, device ? "gl-keys" : "sw-keys"), {"Loading", "Launch", "Mech lab"},
                                    {}, "the briefing after L and M, still loading"));
    // The loading pictures: the bar never falls back and rises while the box is shown.
    std::vector<int> bars = {filled(keys)};
    for (int i = 1; i <= 16; ++i) {
      const Picture p = Shot("loading" + std::to_string(i) + ".ppm");
      ASSERT_FALSE(p.Empty()) << "no picture loading" << i;
      if (launchLit(p)) break;
      bars.push_back(filled(p));
    }
    std::string seen;
    for (int b : bars) seen += std::to_string(b) + " ";
    EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end())) << "the bar fell back while loading: " << seen;
    EXPECT_GE(bars.size(), 3u) << "too few pictures while loading: " << seen;
    EXPECT_GT(bars.back(), bars.front()) << "the bar did not rise while loading: " << seen;
    const Picture loaded = Shot("loaded.ppm");
    ASSERT_FALSE(loaded.Empty()) << "no picture of the loaded briefing";
    ASSERT_TRUE(launchLit(loaded)) << "the mission had not loaded by the picture loaded.ppm";
    EXPECT_GE(filled(loaded), 95) << "the bar of the loaded mission is not full";
    PLAY_CHECK(playcheck::CheckText(ReadText(loaded, device ? "gl-loaded" : "sw-loaded"), {"Launch", "Mech lab"},
                                    {"Loading"}, "the loaded briefing"));
    const auto core = [](const GameEvent& e) { return e["name"] == "Core State" && e["change"] != "popped"; };
    EXPECT_NE(First(events, "state", core), nullptr) << "L did not start the loaded mission";
  }
}

// Sound a player hears: every sound the log says starts is heard over the music in the capture,
// through a quiet mission (the training ground's first lesson, where the trainee stands alone):
// the menus' buttons and screens, the briefing's music, the power-up, three weapon groups, the
// pause screen.
TEST_F(PlayScenarios, EverySoundTheLogNamesIsHeard) {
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

// Pixels of the rectangle that pass the test.
int CountPixels(const Picture& p, int x0, int y0, int x1, int y1, const std::function<bool(const uint8_t*)>& test) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += test(p.At(x, y));
  return n;
}

// A picture of a cut-scene as the engine renders the valley: the sky's blue along the top (a
// peak of the hills may reach into it), the land below it no sky, the scene's things in the
// middle of the picture (the mechs' camouflage: the light patches no meadow, road or sky has;
// the fuel trucks' tan canvas) and its caption read along the bottom with the words given.
struct CutsceneShot {
  const char* picture;
  std::vector<std::string> words;
  int camouflage, canvas;  // at least so many pixels of each
};
void CheckCutscene(const Picture& p, const CutsceneShot& c,
                   const std::function<std::string(const Picture&, const std::string&)>& read) {
  SCOPED_TRACE(c.picture);
  ASSERT_FALSE(p.Empty()) << "no picture of the movie";
  const int w = p.width, h = p.height;
  const auto sky = [](const uint8_t* c) { return c[2] > c[0] + 40 && c[2] > 170; };
  EXPECT_GT(CountPixels(p, 0, 0, w, h / 20, sky), w * (h / 20) / 2) << "the top of the picture is not the valley's sky";
  EXPECT_LT(CountPixels(p, 0, h * 6 / 10, w, h * 6 / 10 + 1, sky), w / 4) << "no land below the sky";
  const auto middle = [&](const std::function<bool(const uint8_t*)>& test) {
    return CountPixels(p, w / 10, h / 4, w * 9 / 10, h * 85 / 100, test);
  };
  EXPECT_GE(
      middle([](const uint8_t* c) {
        return std::min({c[0], c[1], c[2]}) > 140 && std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 30;
      }),
      c.camouflage)
      << "no mech in the scene";
  EXPECT_GE(middle([](const uint8_t* c) { return c[0] > 170 && c[1] > 140 && c[0] - c[2] > 40 && c[0] >= c[1]; }),
            c.canvas)
      << "no fuel truck in the scene";
  PLAY_CHECK(playcheck::CheckText(read(playcheck::Crop(p, 0, h * 7 / 8, w, h / 8, 10), c.picture), c.words, {},
                                  "the caption"));
}

// The campaign's four missions: each loads on its own start with its own enemies, light and
// objectives, the player wins it as the script plays it (walking to the beacon, to the fuel
// depot, bringing down the radio mast with the autocannon, walking through the base to the way
// out), and the result screen follows each. The fourth is the campaign's last: its result
// screen's FINALE plays the closing movie and the credits open by themselves. In the second
// mission the player stays by the start until the first of the two fuel trucks of his side has
// driven half way down the valley, then walks to the depot past the two scouts that come out to
// meet him, arriving about when the trucks do (a mech that ran ahead of them would stand alone
// under the depot's guard); the depot's circle is met about 15 m from its centre. The depot's
// armoured carrier and supply truck stand by its fuel tanks, in view as the player arrives, and
// outlive the mission; the mission is won once a fuel truck stands at the depot. In the third
// the mast's first hit calls the base's reserve lance, which is still on its way when the mast
// falls; the first wave sent at the field base north of the start is called before the mast
// falls, and the mast falls before the wave has destroyed the field base. In the fourth the
// base's commander and his two escorts hold the way out beyond the far wall: the marshal's
// challenge shows as the player comes near, and his large lasers fire on him.
// The run plays as well with the game perturbed (docs/testing.md); the enemies a run left out
// (KORV3_ENEMIES_FEWER) are not looked for.
void PlayScenarios::PlayTheCampaign(const std::vector<std::string>& env) {
  ASSERT_EQ(PlayScenarioScript("campaignFour.keys", env, 40000), 0) << Log();
  const auto events = Events();
  const std::string out = Log();
  const auto leftOut = [&](const std::string& name) {
    return out.find(": " + name + " (KORV3_ENEMIES_FEWER)") != std::string::npos;
  };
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
    if (!leftOut(missions[m].enemy)) {
      EXPECT_NE(First(events, "move",
                      [&](const GameEvent& e) {
                        return within(e) && e["side"] == "enemy" && e["vehicle"] == missions[m].enemy;
                      }),
                nullptr)
          << missions[m].enemy << " fights in the mission";
    }
  }
  // The second mission's depot vehicles, under the names a player reads: the armoured carrier
  // and the supply truck of the enemy's team stand parked by the fuel tanks on either side of
  // the way in, and live through the mission (each is in every second's moves the player is).
  {
    const long long from = std::stoll(launches[1]["frame"]), to = std::stoll(launches[2]["frame"]);
    auto inSecond = [&](const GameEvent& e) {
      const long long f = std::stoll(e["frame"]);
      return f > from && f < to;
    };
    const size_t seconds =
        EventsOf(events, "move", [&](const GameEvent& e) { return inSecond(e) && e["player"] == "true"; }).size();
    ASSERT_GT(seconds, 20u) << "the player's moves in the second mission";
    for (const char* name : {"Armoured Carrier", "Supply Truck"}) {
      SCOPED_TRACE(name);
      const auto moves =
          EventsOf(events, "move", [&](const GameEvent& e) { return inSecond(e) && e["vehicle"] == name; });
      ASSERT_FALSE(moves.empty()) << "not in the second mission";
      EXPECT_EQ(moves.size(), seconds) << "destroyed before the mission's end";
      EXPECT_EQ(moves.back()["side"], "enemy");
      EXPECT_EQ(moves.back()["mech"], "false");
      EXPECT_NEAR(moves.back().Number("x"), 190.0, 40.0) << "not by the depot";
      EXPECT_NEAR(moves.back().Number("z"), -185.0, 15.0) << "not by the depot";
      EXPECT_GT(moves.back().Number("health"), 0.0);
    }
  }
  // The second mission's convoy: the ambush called, a fuel truck at the depot and its report
  // before the objective, the mission not failed.
  {
    const long long from = std::stoll(launches[1]["frame"]), to = std::stoll(launches[2]["frame"]);
    auto inSecond = [&](const GameEvent& e) {
      const long long f = std::stoll(e["frame"]);
      return f > from && f < to;
    };
    auto line = [&](const char* text) {
      return First(events, "message", [&](const GameEvent& e) { return inSecond(e) && e["text"] == text; });
    };
    EXPECT_NE(line("Convoy: Mechs on the road ahead! Cover us!"), nullptr) << "the ambush's call";
    const GameEvent* in = line("Convoy: Trucks at the depot. Filling up.");
    const GameEvent* met = line("Objective complete: Bring the fuel trucks to the depot");
    ASSERT_NE(in, nullptr) << "the convoy never reported in";
    ASSERT_NE(met, nullptr);
    EXPECT_LE(in->Time(), met->Time());
    EXPECT_EQ(line("Objective complete: Mission failure"), nullptr);
  }
  // The third mission's reserve lance, called by the mast's first hit.
  {
    const long long from = std::stoll(launches[2]["frame"]), to = std::stoll(launches[3]["frame"]);
    auto inThird = [&](const GameEvent& e) {
      const long long f = std::stoll(e["frame"]);
      return f > from && f < to;
    };
    EXPECT_NE(First(events, "message",
                    [&](const GameEvent& e) {
                      return inThird(e) && e["text"] == "Mast crew: We're hit! Reserve lance, to the mast!";
                    }),
              nullptr)
        << "the mast crew's call for the reserve";
    // The first wave at the field base: called before the mast falls; the field base stands.
    const GameEvent* wave = First(events, "message", [&](const GameEvent& e) {
      return inThird(e) && e["text"] == "Field base: Two mechs from the north-west, coming at us!";
    });
    const GameEvent* mast = First(events, "message", [&](const GameEvent& e) {
      return inThird(e) && e["text"] == "Objective complete: Destroy the radio tower";
    });
    ASSERT_NE(wave, nullptr) << "the first wave's call";
    ASSERT_NE(mast, nullptr);
    EXPECT_LT(wave->Time(), mast->Time());
    EXPECT_EQ(First(events, "death", [&](const GameEvent& e) { return inThird(e) && e["who"] == "Field Base"; }),
              nullptr)
        << "the field base was destroyed";
  }
  // The fourth mission's commander and escorts: enemies beyond the far wall (z -300) at the
  // start, the marshal's challenge on the HUD before the way out is reached, and his fire.
  {
    const long long from = std::stoll(launches[3]["frame"]);
    auto inFourth = [&](const GameEvent& e) { return std::stoll(e["frame"]) > from; };
    for (const char* name : {"Marshal Teodor Grask", "Brenna Holt", "Cadoc Rey"}) {
      SCOPED_TRACE(name);
      if (leftOut(name)) continue;
      const GameEvent* first =
          First(events, "move", [&](const GameEvent& e) { return inFourth(e) && e["vehicle"] == name; });
      ASSERT_NE(first, nullptr) << "not in the fourth mission";
      EXPECT_EQ((*first)["side"], "enemy");
      EXPECT_EQ((*first)["mech"], "true");
      EXPECT_LT(first->Number("z"), -380.0) << "beyond the base's far wall";
    }
    const GameEvent* challenge = First(events, "message", [&](const GameEvent& e) {
      return inFourth(e) && e["text"] == "Grask: No one leaves this valley. Lance, on me!";
    });
    ASSERT_NE(challenge, nullptr) << "the marshal's challenge";
    const GameEvent* out = First(events, "message", [&](const GameEvent& e) {
      return inFourth(e) && e["text"] == "Objective complete: Reach the way out";
    });
    ASSERT_NE(out, nullptr);
    EXPECT_LT(challenge->Time(), out->Time());
    EXPECT_NE(First(events, "fire",
                    [&](const GameEvent& e) {
                      return inFourth(e) && e["shooter"] == "Marshal Teodor Grask" && e["target"] == "Ann";
                    }),
              nullptr)
        << "the marshal fires at the player";
  }
  PLAY_CHECK(playcheck::CheckFillsFrame(Shot("fourthWon.ppm")));
  // After the last result screen: the closing movie, then the credits.
  const long long last = std::stoll(launches[3]["frame"]);
  const GameEvent* movie = First(events, "state", [&](const GameEvent& e) {
    return std::stoll(e["frame"]) > last && e["name"] == "Win Movie State";
  });
  ASSERT_NE(movie, nullptr) << "the finale's movie";
  EXPECT_NE(First(events, "screen",
                  [&](const GameEvent& e) {
                    return std::stoll(e["frame"]) >= std::stoll((*movie)["frame"]) && e["section"] == "CREDITSDIALOG";
                  }),
            nullptr)
      << "the credits after the finale";
  // Each mission from the second on begins with its cut-scene in the valley, the campaign ends
  // with its closing movie: the convoy and its escort, the field base and the reserve lance, the
  // marshal's heavy lance, the victorious lance by the taken base.
  const auto read = [&](const Picture& p, const std::string& name) { return ReadText(p, name); };
  const CutsceneShot shots[] = {{"cutConvoy.ppm", {"Mission two", "convoy", "depot"}, 250, 1000},
                                {"cutReserve.ppm", {"Mission three", "field base"}, 2000, 0},
                                {"cutBossLance.ppm", {"Mission four", "way out"}, 2000, 0},
                                {"finale.ppm", {"base is ours"}, 2000, 0}};
  for (const CutsceneShot& c : shots) CheckCutscene(Shot(c.picture), c, read);
}

TEST_F(PlayScenarios, TheCampaignsFourMissionsLoadAndAreWonInTurn) { PlayTheCampaign({}); }

// The same script wins the campaign with the game perturbed (docs/testing.md): each enemy mech
// starting 8 m from its place, the player in a dellor (slower, without jump jets, its autocannon
// spent before the mast falls, so that the fire goes on with its other weapons), the last enemy
// mech of each mission left out. The program says what it changed, so a run that was not
// perturbed does not pass for one.
struct CampaignPerturbation {
  const char* name;
  const char* env;
  const char* says;  // on the program's output
};

void PrintTo(const CampaignPerturbation& p, std::ostream* os) { *os << p.name; }

class PerturbedCampaign : public PlayScenarios, public ::testing::WithParamInterface<CampaignPerturbation> {};

TEST_P(PerturbedCampaign, TheFourMissionsAreWonInTurn) {
  const CampaignPerturbation& p = GetParam();
  PlayTheCampaign({p.env});
  EXPECT_NE(Log().find(p.says), std::string::npos) << "the game was not perturbed\n" << Log();
}

INSTANTIATE_TEST_SUITE_P(
    PlayScenarios, PerturbedCampaign,
    ::testing::Values(CampaignPerturbation{"EnemiesStart8mOff", "KORV3_ENEMY_SHIFT=8", "(KORV3_ENEMY_SHIFT)"},
                      CampaignPerturbation{"PlayerInADellor", "KORV3_PLAYER_CHASSIS=dellor",
                                           "Player chassis: dellor (KORV3_PLAYER_CHASSIS)"},
                      CampaignPerturbation{"OneEnemyFewer", "KORV3_ENEMIES_FEWER=1", "(KORV3_ENEMIES_FEWER)"}),
    [](const ::testing::TestParamInfo<CampaignPerturbation>& info) { return std::string(info.param.name); });

// Combat a player can read: the player's shot, what it hits, what it looks and sounds like. The
// live-fire lesson of training: its one enemy, a tank, carries no weapon, so the player's shot
// is the only one and its sound stands out of the mission's own. The view is the cockpit's: its
// console runs across the bottom of the picture. The same on the software path at half size
// (the 320 x 240 picture shown doubled).
TEST_F(PlayScenarios, ThePlayersFireHitsAndTheLogPictureAndSoundAgree) {
  const struct Path {
    const char* name;
    bool hardware, halfSize;
  } paths[] = {{"software", false, false}, {"OpenGL", true, false}, {"software at half size", false, true}};
  for (const Path& p : paths) {
    SCOPED_TRACE(p.name);
    const bool hardware = p.hardware;
    UseHardware(hardware);
    std::filesystem::remove(Home() + "/user.reg");
    if (p.halfSize) {
      const std::string machine = korv3test::readFile(Home() + "/machine.reg");
      const size_t open = machine.find('['), close = machine.find(']', open);
      ASSERT_NE(close, std::string::npos) << machine;
      korv3test::writeFile(Home() + "/user.reg",
                           machine.substr(open, close - open + 1) + "\n\"InGameVMode\"=dword:00000003\n");
    }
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
    // Right of the target display at the lower left, which shows the tank the player targets.
    EXPECT_EQ(NotConsoleGrey(before, before.height * 9 / 10, before.height, before.width / 5), 0)
        << "no cockpit console at the bottom";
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
    // Left of the HUD's message window, which opens over the console's middle with the
    // mission's objectives as it starts.
    const int off = NotConsoleGrey(p, p.height * 9 / 10, p.height, p.width / 8, p.width * 9 / 32);
    if (v.cockpit)
      EXPECT_EQ(off, 0) << v.picture << ": no cockpit console at the bottom";
    else
      EXPECT_GT(off, 0) << v.picture << ": the cockpit console in a view from outside";
  }
}

// The cockpit view on both drawing paths, come back to with the view key (cockpitView.keys): the
// cockpit's console runs across the bottom of the view, where the orbit and chase views show the
// scene. The HUD's displays on the console show over it: the target display's view of the
// targeted tank and the side display's content (its bars in software, its view of the player's
// mech on the device). Looking ahead, the arms' gun pods and barrels reach into the view's lower
// corners above the console, where the orbit and chase views show the ground. Looking left, the
// mech's left arm stands below the middle of the view where the hills' grass would be.
TEST_F(PlayScenarios, TheCockpitViewShowsItsConsoleDisplaysAndArmOnBothDrawingPaths) {
  // Pixels of the part [x0, x1) x [y0, y1) (in thousandths of the picture) that pass the test.
  auto count = [](const Picture& p, int x0, int y0, int x1, int y1, bool (*test)(const uint8_t*)) {
    int n = 0;
    for (int y = p.height * y0 / 1000; y < p.height * y1 / 1000; ++y)
      for (int x = p.width * x0 / 1000; x < p.width * x1 / 1000; ++x) n += test(p.At(x, y));
    return n;
  };
  auto notConsole = [](const uint8_t* c) {
    const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    return hi > 90 || hi - lo > 20;
  };
  auto notGrass = [](const uint8_t* c) { return c[1] < c[0] + 20 || c[1] < c[2] + 20; };
  // The arms' camouflage and their barrels' dark metal: dull colours, not the grass's green nor
  // the sky's blue.
  auto arm = [](const uint8_t* c) {
    const int hi = std::max({c[0], c[1], c[2]}), lo = std::min({c[0], c[1], c[2]});
    return hi >= 30 && hi <= 150 && hi - lo <= 50 && c[1] < c[0] + 20 && c[2] <= c[1] + 12;
  };
  for (const bool hardware : {false, true}) {
    SCOPED_TRACE(hardware ? "OpenGL" : "software");
    Play(hardware, "cockpitView.keys");
    ASSERT_EQ(Log().find("Rendering: hardware") != std::string::npos, hardware) << "the run drew on the other path";
    // The view's lower corners above the console, clear of the HUD's gauges at the sides.
    const struct { int x0, x1; } corners[] = {{40, 140}, {880, 1000}};
    for (const char* name : {"orbit.ppm", "chase.ppm", "cockpit.ppm"}) {
      const Picture p = Shot(name);
      ASSERT_FALSE(p.Empty()) << name;
      const bool inside = std::string(name) == "cockpit.ppm";
      for (const auto& c : corners) {
        const int area = p.width * (c.x1 - c.x0) / 1000 * (p.height * 140 / 1000);
        const int n = count(p, c.x0, 640, c.x1, 780, arm);
        if (inside)
          EXPECT_GT(n, area / 2) << name << ": no arm in the lower corner at " << c.x0;
        else
          EXPECT_LT(n, area / 10) << name << ": an arm's colours in the lower corner at " << c.x0 << " from outside";
      }
    }
    const struct {
      const char* picture;
      bool cockpit;
    } views[] = {{"orbit.ppm", false}, {"chase.ppm", false}, {"cockpit.ppm", true}};
    for (const auto& v : views) {
      const Picture p = Shot(v.picture);
      ASSERT_FALSE(p.Empty()) << v.picture;
      // The band below the console's top edge, between the two displays.
      const int off = NotConsoleGrey(p, p.height * 9 / 10, p.height);
      if (v.cockpit)
        EXPECT_EQ(off, 0) << v.picture << ": no console across the bottom of the cockpit view";
      else
        EXPECT_GT(off, 0) << v.picture << ": the cockpit's console in a view from outside";
    }
    const Picture cockpit = Shot("cockpit.ppm"), targeted = Shot("targeted.ppm"), left = Shot("lookLeft.ppm");
    ASSERT_FALSE(targeted.Empty());
    ASSERT_FALSE(left.Empty());
    // The target display (inside its frame at the console's left): empty before E, the tank's
    // view on its backdrop after; the side display at the right shows whatever the target.
    const int area = targeted.width * 100 / 1000 * (targeted.height * 110 / 1000);
    EXPECT_EQ(count(cockpit, 63, 850, 162, 960, notConsole), 0) << "the target display shows before a target";
    EXPECT_GT(count(targeted, 63, 850, 162, 960, notConsole), area / 2)
        << "the target display's view is under the cockpit's console";
    for (const Picture* p : {&cockpit, &targeted})
      EXPECT_GT(count(*p, 838, 850, 937, 960, notConsole), area / 5) << "the side display is under the console";
    // The left arm's pod below the middle of the view turned left.
    const int below = left.width * 300 / 1000 * (left.height * 170 / 1000);
    EXPECT_GT(count(left, 300, 650, 600, 820, notGrass), below / 3) << "no arm in the view to the left";
    // Each path's pictures kept apart, for a look at both after a failure.
    for (const char* name : {"orbit.ppm", "chase.ppm", "cockpit.ppm", "targeted.ppm", "lookLeft.ppm"}) {
      std::error_code missing;
      std::filesystem::rename(bin_ + "/" + name, bin_ + "/" + (hardware ? "gl-" : "sw-") + name, missing);
    }
  }
}

// ---- the campaign's introduction ------------------------------------------------------------------

// The campaign's introduction, started from the main menu with a new pilot, is the valley as
// the engine draws it: the sky's blue at the top, the grass's green below it, the lance's
// camouflage (the light patches no meadow, road or sky has) where the mechs walk at the camera,
// and the caption read along the bottom; later the camera has moved on and the second caption
// shows. When it ends, the first mission's cut-scene plays as the mission loads, with its own
// caption.
TEST_F(PlayScenarios, TheCampaignsIntroductionShowsTheValleyItsMechsAndCaptions) {
  ASSERT_EQ(PlayScenarioScript("introMovie.keys"), 0) << Log();
  const auto caption = [&](const std::string& name) {
    const Picture p = Shot(name);
    return p.Empty() ? std::string()
                     : ReadText(playcheck::Crop(p, 0, p.height * 7 / 8, p.width, p.height / 8, 10), name);
  };
  const Picture early = Shot("intro2.ppm");
  ASSERT_FALSE(early.Empty()) << "no picture of the movie";
  const int w = early.width, h = early.height;
  // The sky along the top (a peak of the hills may reach into it), the meadow across the lower
  // half.
  const int sky = CountPixels(early, 0, 0, w, h / 20, [](const uint8_t* c) { return c[2] > c[0] + 40 && c[2] > 170; });
  EXPECT_GT(sky, w * (h / 20) / 2) << "the top of the picture is not the valley's sky";
  const int grass = CountPixels(early, 0, h * 6 / 10, w, h * 6 / 10 + 1,
                                [](const uint8_t* c) { return c[1] > c[0] + 8 && c[1] > c[2] + 8; });
  EXPECT_GT(grass, w / 2) << "no grass below the sky";
  const int camouflage = CountPixels(early, w / 10, h * 45 / 100, w * 9 / 10, h * 85 / 100, [](const uint8_t* c) {
    return std::min({c[0], c[1], c[2]}) > 140 && std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}) < 30;
  });
  EXPECT_GT(camouflage, 500) << "no mech walks in the valley";
  PLAY_CHECK(playcheck::CheckText(caption("intro2.ppm"), {"valley", "lance", "base"}, {}, "the first caption"));
  PLAY_CHECK(playcheck::CheckText(caption("intro5.ppm"), {"Operation one", "first shot"}, {}, "the second caption"));
  PLAY_CHECK(
      playcheck::CheckText(caption("cutscene1.ppm"), {"Operation one", "mission one"}, {}, "the cut-scene's caption"));
  const auto events = Events();
  EXPECT_NE(First(events, "state", [](const GameEvent& e) { return e["name"] == "Load State"; }), nullptr)
      << "the mission never began to load after the movie";
}

// ---- the two drawing paths -------------------------------------------------------------------------

// The screens a player meets on the way into a mission and out of it on the software
// rasteriser and on the 3-D device: the main menu, the pilot screen, the campaign's
// introduction (a movie frame), its briefing with the map, a mission frame with the HUD, the
// mech lab over instant action's briefing and the result screen after its battle. Each
// screen's words are read on both pictures, and the OpenGL picture agrees with the software
// one. Of the mission frame the band of the HUD above the buildings is compared (radar,
// compass, clock, weapon list over the sky and the hills; the backdrops of the weapon list and
// the equipment panel, translucent on the device by design, left out): the buildings are lit by the sun only on the
// device (SoftwareAndOpenGLPicturesAgree says more). Over the translucent backdrop the reader
// loses a letter here and there, so the weapons are looked for by parts of their names.
TEST_F(PlayScenarios, EachScreenShowsItsWordsOnBothDrawingPaths) {
  struct Screen {
    std::string picture;
    std::vector<std::string> words;
    double threshold;  // the worst tile's grey levels after a small blur
  };
  const std::vector<Screen> screens = {
      {"menu.ppm", {"Campaign", "Training", "Multiplayer", "Options", "Credits", "Quit"}, 4.0},
      {"pilot.ppm", {"Pilots", "Your pilots", "Delete pilot", "Rename pilot"}, 4.0},
      {"movie.ppm", {}, 6.0},
      // (The reader takes the briefing's "Abort" for "[aot" on both paths over the new map.)
      {"briefing.ppm", {"Operation", "mission", "Launch", "Mech lab"}, 6.0},
      // The device lights the hills by the valley's low morning sun, the rasteriser does not.
      {"mission.ppm", {"alpha: 41 m", "Laser", "cannon 10"}, 14.0},
      {"lab.ppm", {"Welcome to the mech lab", "Engine", "Armour", "Rename", "Save", "Done"}, 6.0},
      {"result.ppm", {"Instant action", "Ann", "Mission score", "Primary objectives", "Salvage", "Continue"}, 6.0},
  };
  std::map<std::string, Picture> software, hardware;
  for (const bool device : {false, true}) {
    UseHardware(device);
    for (const char* script : {"screens.keys", "lab.keys", "result.keys"}) {
      ASSERT_EQ(PlayScenarioScript(script), 0) << Log();
      ASSERT_NE(Log().find(device ? "Rendering: hardware" : "Rendering: software"), std::string::npos)
          << script << " did not draw on the path asked for";
    }
    for (const Screen& s : screens) {
      const std::string kept = (device ? "gl-" : "sw-") + s.picture;
      std::error_code missing;
      std::filesystem::rename(bin_ + "/" + s.picture, bin_ + "/" + kept, missing);
      (device ? hardware : software)[s.picture] = Shot(kept);
    }
  }
  for (const Screen& s : screens) {
    SCOPED_TRACE(s.picture);
    Picture sw = software[s.picture], gl = hardware[s.picture];
    if (sw.Empty() || gl.Empty()) {
      ADD_FAILURE() << "a picture of " << s.picture << " is missing";
      continue;
    }
    if (s.picture == "mission.ppm") {
      // The weapon list and the equipment panel below it (both backdrops translucent there).
      playcheck::LeaveOut(sw, gl, 615, 35, 795, 116);
      sw = playcheck::Crop(sw, 0, 0, sw.width, 135);
      gl = playcheck::Crop(gl, 0, 0, gl.width, 135);
    }
    // The lab's mech turns with the clock, and the two paths take their own time to load it:
    // its view (640 x 480) is left out.
    if (s.picture == "lab.ppm") playcheck::LeaveOut(sw, gl, 205, 45, 435, 292);
    PLAY_CHECK(playcheck::CheckPicturesAgree(sw, gl, s.threshold, s.picture));
    for (const char* path : {"sw-", "gl-"}) {
      const std::string name = path + s.picture;
      std::string text;
      if (s.picture == "menu.ppm") {
        // Each button's box read on its own (as TheFirstScreenNamesItsButtons reads them): read
        // whole, the dusk picture around the column draws the reader's eye away.
        const Picture menu = Shot(name);
        const double k = std::min(menu.width / 640.0, menu.height / 480.0);
        for (int i = 0; i < 7; ++i) {
          const int x = static_cast<int>((menu.width - 640 * k) / 2 + 60 * k);
          const int y = static_cast<int>((menu.height - 480 * k) / 2 + (149 + 44.0 * i) * k);
          text += ReadText(playcheck::Crop(menu, x, y, static_cast<int>(212 * k), static_cast<int>(25 * k), 10),
                           name + ".button" + std::to_string(i)) +
                  "\n";
        }
      } else if (!s.words.empty()) {
        text = ReadText(name);
      }
      if (s.picture == "mission.ppm") {
        // The nav line is also read on its own (800 x 600: under the radar, where the sky meets
        // the hills' crest), its green letters white on black: over the sky's blue and the rock
        // behind its first word the reader loses the letters.
        playcheck::Picture nav = playcheck::Crop(Shot(name), 0, 112, 260, 30, 10);
        for (size_t i = 0; i + 2 < nav.rgb.size(); i += 3) {
          const bool green = nav.rgb[i + 1] > 120 && nav.rgb[i + 1] - std::max(nav.rgb[i], nav.rgb[i + 2]) > 60;
          std::fill_n(nav.rgb.begin() + static_cast<long>(i), 3, green ? uint8_t{255} : uint8_t{0});
        }
        text += "\n" + ReadText(nav, name + ".nav");
      }
      if (!s.words.empty()) PLAY_CHECK(playcheck::CheckText(text, s.words, {}, name));
    }
  }
}

// The lab's turning preview on the 3-D device is the software path's: at three moments as it
// turns (the lab just opened, half a second and two seconds on) the preview's box agrees tile
// by tile with the software picture of the same moment. Flat-coloured parts drawn wrong, or
// drawn again each frame over what the last frames left, would stand out against software,
// which draws them right.
TEST_F(PlayScenarios, TheLabsTurningPreviewOnTheDeviceIsTheSoftwarePathsPicture) {
  const char* moments[] = {"lab.ppm", "lab-turned.ppm", "lab-turned-more.ppm"};
  std::map<std::string, Picture> pictures;
  for (const bool device : {false, true}) {
    Play(device, "lab.keys");
    ASSERT_NE(Log().find(device ? "Rendering: hardware" : "Rendering: software"), std::string::npos) << Log();
    for (const char* m : moments) {
      const std::string kept = (device ? "gl-" : "sw-") + std::string(m);
      std::filesystem::rename(bin_ + "/" + m, bin_ + "/" + kept);
      pictures[kept] = playcheck::Crop(Shot(kept), 208, 48, 224, 240);
    }
  }
  for (const char* m : moments) {
    SCOPED_TRACE(m);
    PLAY_CHECK(playcheck::CheckPicturesAgree(pictures[std::string("sw-") + m], pictures[std::string("gl-") + m], 8.0,
                                             std::string("the preview in ") + m));
  }
}

// The mean colour of the band of the far hills under the haze (from 15 to 38 hundredths of
// the picture's height down, across the middle half of its width, clear of the HUD).
std::vector<double> HazeColour(const Picture& p) {
  std::vector<double> sum(3, 0.0);
  long n = 0;
  for (int y = p.height * 15 / 100; y < p.height * 38 / 100; ++y)
    for (int x = p.width / 4; x < p.width * 3 / 4; ++x, ++n)
      for (int c = 0; c < 3; ++c) sum[c] += p.At(x, y)[c];
  for (double& v : sum) v /= std::max(n, 1L);
  return sum;
}

// The video mode changed in a hazy mission on the 3-D device (Shift+V): the device is made
// again, and the far hills fade into the same haze after the change as before it (a device
// made with black fog shows them dark).
// The in-mission resolution chosen on the graphics screen: its RESOLUTION field opens on the
// mode the missions run at (800 x 600 without a visit to the screen, on both paths), shows the
// mode the arrow steps to, and the campaign's mission then plays at that size, its picture
// filled to the edges and the HUD laid out for it (the compass tape's green frame centred at the
// top): on the software path the left arrow (to 640 x 480), on the 3-D device the right one
// (to 1024 x 768).
TEST_F(PlayScenarios, TheResolutionChosenOnTheGraphicsScreenIsTheMissions) {
  const struct Path {
    bool hardware;
    const char* script;
    const char* before[2];  // the field's numbers as the screen opens and after the arrow
    const char* after[2];
    int width, height;
    int compassLeft;  // the compass frame's left edge in that mode's layout
  } paths[] = {
      {false, "videoMode.keys", {"800", "600"}, {"640", "480"}, 640, 480, 258},
      {true, "videoModeUp.keys", {"800", "600"}, {"1024", "768"}, 1024, 768, 450},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.hardware ? "the 3-D device" : "software");
    // The settings the other path's run accepted (its device among them) are not this one's.
    std::filesystem::remove(Home() + "/user.reg");
    Play(p.hardware, p.script);
    if (p.hardware) {
      ASSERT_NE(Log().find("Rendering: hardware"), std::string::npos) << Log();
    }
    const Picture before = Shot("graphics-before.ppm"), after = Shot("graphics-after.ppm"),
                  mission = Shot("mission.ppm");
    ASSERT_FALSE(before.Empty() || after.Empty() || mission.Empty()) << "a picture is missing";
    PLAY_CHECK(playcheck::CheckText(ReadText(playcheck::Crop(before, 324, 146, 88, 20, 10), "resolution-before"),
                                    {p.before[0], p.before[1]}, {}, "the RESOLUTION field as the screen opens"));
    PLAY_CHECK(playcheck::CheckText(ReadText(playcheck::Crop(after, 324, 146, 88, 20, 10), "resolution-after"),
                                    {p.after[0], p.after[1]}, {p.before[0]}, "the RESOLUTION field after its arrow"));
    EXPECT_EQ(mission.width, p.width) << "the mission's picture is not the mode chosen";
    EXPECT_EQ(mission.height, p.height) << "the mission's picture is not the mode chosen";
    PLAY_CHECK(playcheck::CheckFillsFrame(mission, 0.0));
    int green = 0;
    for (int y = 6; y < 30; ++y)
      for (int x = p.compassLeft; x < p.compassLeft + 124; ++x) {
        const uint8_t* c = mission.At(x, y);
        green += c[1] > c[0] + 60 && c[1] > c[2] + 60;
      }
    EXPECT_GT(green, 100) << "the compass tape is not drawn at its place in the " << p.width << " x " << p.height
                          << " layout";
    for (const char* name : {"graphics-before.ppm", "graphics-after.ppm", "mission.ppm"})
      std::filesystem::rename(bin_ + "/" + name, bin_ + "/" + (p.hardware ? "device-" : "software-") + name);
  }
}

// The same key on the software rasteriser: the mode changes to a smaller one in the middle of
// the mission, the frame's HUD is drawn into the new buffer and not past it, and the program
// runs on to its scripted end and exits cleanly.
TEST_F(PlayScenarios, AModeChangeInSoftwareDrawsIntoTheNewPictureAndEndsCleanly) {
  UseHardware(false);
  ASSERT_EQ(PlayScenarioScript("fogModeChange.keys"), 0) << Log();
  const Picture before = Shot("before.ppm"), after = Shot("after.ppm");
  ASSERT_FALSE(before.Empty() || after.Empty()) << "a picture is missing";
  EXPECT_NE(before.width, after.width) << "the mode did not change";
  // The HUD is drawn in the new mode at that mode's places: the weapon list (485, 40 at 640 x
  // 480, where the 800 x 600 places would put it half off the picture) names the mech's
  // weapons, and the compass tape's green frame stands centred at the top (258 .. 382).
  ASSERT_EQ(after.width, 640) << "the mode fitted to the software rasteriser is 640 x 480";
  PLAY_CHECK(playcheck::CheckText(ReadText(playcheck::Crop(after, 485, 38, 150, 40, 10), "after-weapons"),
                                  {"medium laser", "autocannon"}, {}, "the weapon list after the change"));
  int green = 0;
  for (int y = 6; y < 30; ++y)
    for (int x = 258; x < 382; ++x) {
      const uint8_t* p = after.At(x, y);
      green += p[1] > p[0] + 60 && p[1] > p[2] + 60;
    }
  EXPECT_GT(green, 100) << "the compass tape is not drawn at its 640 x 480 place after the change";
}

TEST_F(PlayScenarios, AModeChangeOnTheDeviceKeepsTheMissionsHaze) {
  UseHardware(true);
  ASSERT_EQ(PlayScenarioScript("fogModeChange.keys"), 0) << Log();
  const std::string log = Log();
  ASSERT_NE(log.find("Rendering: hardware"), std::string::npos) << log;
  const size_t first = log.find("3-D device: drawing");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("3-D device: drawing", first + 1), std::string::npos) << "the device was not made again: " << log;
  const Picture before = Shot("before.ppm"), after = Shot("after.ppm");
  ASSERT_FALSE(before.Empty() || after.Empty()) << "a picture is missing";
  EXPECT_NE(before.width, after.width) << "the mode did not change";
  const std::vector<double> a = HazeColour(before), b = HazeColour(after);
  for (int c = 0; c < 3; ++c)
    EXPECT_NEAR(a[c], b[c], 8.0) << "channel " << c << " of the haze over the hills before and after the change";
  // The haze is the mission's grey-blue (0.59, 0.63, 0.69), not black.
  EXPECT_GT(b[2], 100.0) << "the hills are dark after the change";
}

// A hit on a mech on the 3-D device with the high-detail textures installed (the install
// options' accelerator byte 0x07: with them the mission turns skin damage on) cuts a hole into
// the mech's own skin texture where the shot struck: the player's mech, seen from the chase
// view while the enemy lance's lasers strike it. The same script on the same device without
// the high-detail textures (0x01: no holes) is the picture the hits would leave unmarked; the
// two runs are the same but for the marks.
TEST_F(PlayScenarios, OnTheDeviceAHitOnAMechMarksItsTextureWhereTheShotStruck) {
  struct Run {
    Picture before, after;
    std::vector<GameEvent> events;
  };
  Run runs[2];
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "high-detail textures" : "without them");
    UseHardware(true, i == 0 ? 0x07 : 0x01);
    ASSERT_EQ(PlayScenarioScript("hitMarks.keys"), 0) << Log();
    ASSERT_NE(Log().find("Rendering: hardware"), std::string::npos) << "the run did not draw through OpenGL";
    runs[i] = {Shot("before.ppm"), Shot("after.ppm"), Events()};
    ASSERT_FALSE(runs[i].before.Empty() || runs[i].after.Empty()) << "a picture is missing";
    std::filesystem::rename(bin_ + "/before.ppm", bin_ + (i == 0 ? "/holes-before.ppm" : "/plain-before.ppm"));
    std::filesystem::rename(bin_ + "/after.ppm", bin_ + (i == 0 ? "/holes-after.ppm" : "/plain-after.ppm"));
  }
  const Run &holes = runs[0], &plain = runs[1];
  // The player's mech was struck between the two pictures (the before picture is taken less
  // than a second into the mission, the after picture ten seconds in).
  const GameEvent* player = First(holes.events, "move", [](const GameEvent& e) { return e["player"] == "true"; });
  ASSERT_NE(player, nullptr) << "the log names no player's mech";
  const std::string name = (*player)["vehicle"];
  int struck = 0;
  for (const GameEvent& e : EventsOf(holes.events, "hit"))
    if (e["target"] == name && e.Time() > 1.0 && e.Time() < 10.0) ++struck;
  ASSERT_GT(struck, 0) << "no shot struck the player's mech between the pictures";
  const Picture& a = holes.after;
  ASSERT_EQ(a.width, 800);
  ASSERT_EQ(a.height, 600);
  auto differ = [](const Picture& p, const Picture& q, int x, int y) {
    int most = 0;
    for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(int(p.At(x, y)[c]) - int(q.At(x, y)[c])));
    return most > 24;
  };
  auto grey = [](const Picture& p, int x, int y) { return p.At(x, y)[0] + p.At(x, y)[1] + p.At(x, y)[2]; };
  // Without the high-detail textures the arms wear their low-detail alternates (shared by every
  // mech, never marked): the pixels where the two pictures before the shots differ are left
  // out. The marks: where the two after pictures differ among the rest. The chase view shows
  // the mech in the middle of the lower picture (the side display at the lower right shows it
  // too, and is left out); next to nothing else differs (an enemy mech come near enough to
  // show its own arms would wear their alternates in the plain run, and take marks of its own).
  auto onMech = [](int x, int y) { return x >= 250 && x < 550 && y >= 250; };
  auto sideDisplay = [](int x, int y) { return x >= 640 && y >= 430; };
  // The enemies wear crimson: their skins' two texture sets differ in a few texels too, so the
  // pixels near their paint are left out of what must not differ.
  auto crimson = [](const Picture& p, int x, int y) {
    const uint8_t* c = p.At(x, y);
    return c[0] > 110 && c[0] > c[1] + 50 && c[0] > c[2] + 40;
  };
  auto nearEnemy = [&](int x, int y) {
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const int u = x + dx, v = y + dy;
        if (u >= 0 && v >= 0 && u < a.width && v < a.height && (crimson(a, u, v) || crimson(plain.after, u, v)))
          return true;
      }
    return false;
  };
  int marks = 0, darker = 0, elsewhere = 0, changed = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (sideDisplay(x, y) || differ(holes.before, plain.before, x, y) || !differ(a, plain.after, x, y)) continue;
      if (!onMech(x, y)) {
        if (nearEnemy(x, y)) continue;
        ++elsewhere;
        continue;
      }
      ++marks;
      if (grey(a, x, y) < grey(plain.after, x, y)) ++darker;
      if (differ(holes.before, a, x, y)) ++changed;
    }
  EXPECT_GT(marks, 100) << "the hits left no mark on the mech";
  EXPECT_LT(elsewhere, marks / 10) << "pixels away from the player's mech differ";
  // The scorched metal under the paint: the marks are darker than the paint they cut (where a
  // mark falls on the camouflage's darkest patches the two greys are close, either way).
  EXPECT_GT(darker, marks * 85 / 100) << "the marks are not the dark underskin";
  // The mech's pixels changed there since the picture before the shots.
  EXPECT_GT(changed, marks * 9 / 10) << "the marked pixels did not change from the picture before";
}

// The main menu, the briefing and the mission's first second with its HUD on the software
// rasteriser and on the 3-D device: each OpenGL picture agrees with the software one, and the
// briefing's words are read on both.
TEST_F(PlayScenarios, SoftwareAndOpenGLPicturesAgree) {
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
  // The cockpit view's arms reach into the lower corners: the camouflage of their pods is drawn
  // from other texture sets on the two paths, in other patches.
  playcheck::LeaveOut(software["mission.ppm"], hardware["mission.ppm"], 0, 335, 150, 490);
  playcheck::LeaveOut(software["mission.ppm"], hardware["mission.ppm"], 645, 335, 800, 490);
  // Grey levels after a small blur: text and edges agree, the rasterisers' own rounding does not
  // count; the mission's frame has hills and fog, filtered otherwise by the device, and the sun
  // lights the world only on the device: the east hangar's door and the wall before it, turned
  // from the sun, are about a fifth darker there than in software (about 12 grey levels over
  // their tile).
  const std::map<std::string, double> threshold = {{"menu.ppm", 4.0}, {"briefing.ppm", 6.0}, {"mission.ppm", 13.0}};
  for (const std::string& s : shots)
    PLAY_CHECK(playcheck::CheckPicturesAgree(software[s], hardware[s], threshold.at(s), s));
  // The briefing while its mission loads: the launch button is greyed until then, so its label
  // is not among the words looked for.
  // The button row is read on its own (over the whole screen the map beside it hides the
  // buttons' words from the reader); of its labels the reader takes "Mech lab" reliably.
  for (const auto& [file, path] : {std::pair{"software-briefing.ppm", "software"}, {"briefing.ppm", "OpenGL"}}) {
    const std::string which = std::string("the ") + path + " briefing";
    PLAY_CHECK(playcheck::CheckText(ReadText(file), {"Operation", "mission"}, {}, which));
    PLAY_CHECK(
        playcheck::CheckText(ReadText(playcheck::Crop(Shot(file), 0, 432, 640, 32, 4), path + std::string("-buttons")),
                             {"Mech lab"}, {}, which + "'s buttons"));
  }
}

}  // namespace
