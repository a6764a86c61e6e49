// Every screen of the sample game keeps its texts inside their boxes. A dialog or a lab list
// that has to cut a text at its box's edge says so in korv3.err ("... the text "..." is cut at
// its box ..."); walks through the game's screens, as a player goes through them, each want no
// such line: the main menu, the options with their graphics and controls screens, the pilot
// screen, the campaign's briefing and first mission, training's lesson picker, briefing and
// lesson, instant action's set-up, briefing, battle and result on each of its worlds, the lab
// and the network game screen, some on the 3-D device and the mission in other video modes.
// (The network match's lobby room and briefing are walked in networkMatch_test.cpp.)
#include <sstream>
#include <string>
#include <vector>

#include "playScenario.h"

namespace {

using integrationtest::GameEvent;

struct Walk {
  const char* name;
  const char* script;
  const char* last;  // the walk's last picture: it reached its end
  const char* what;
  bool hardware;  // drawn by the 3-D device
  int width = 0;  // the last picture's width, where the walk changes the video mode
};

void PrintTo(const Walk& w, std::ostream* os) { *os << w.script << (w.hardware ? " on the 3-D device" : ""); }

class TextInBoxes : public integrationtest::PlayScenario, public ::testing::WithParamInterface<Walk> {};

TEST_P(TextInBoxes, NoScreenOfTheWalkCutsATextAtItsBox) {
  const Walk& w = GetParam();
  UseHardware(w.hardware);
  ASSERT_EQ(PlayScenarioScript(w.script), 0) << Log();
  const playcheck::Picture last = Shot(w.last);
  EXPECT_FALSE(last.Empty()) << w.what << ": the walk did not reach its end";
  if (w.width != 0) {
    EXPECT_EQ(last.width, w.width) << w.what << ": drawn in another mode";
  }
  std::istringstream err(korv3test::readFile(bin_ + "/korv3.err"));
  std::string cut;
  for (std::string line; std::getline(err, line);)
    if (line.find("is cut at its box") != std::string::npos) cut += line + "\n";
  EXPECT_EQ(cut, "") << w.what << ": texts cut at their boxes";
}

const Walk kWalks[] = {
    {"Menu", "menu.keys", "menu.ppm", "the main menu", false},
    {"OptionsAndLab", "textInBoxes.keys", "lab.ppm",
     "the options, graphics, controls, pilot, set-up and briefing screens and the lab", false},
    {"Campaign", "screens.keys", "mission.ppm", "the campaign's pilot screen, briefing and first mission", false},
    {"CampaignOnTheDevice", "screens.keys", "mission.ppm", "the same on the 3-D device", true},
    {"Training", "textInBoxesTraining.keys", "pause.ppm", "training's lesson picker, briefing, lesson and pause screen",
     false},
    {"FirstWorld", "gameScreens.keys", "menu-after-multiplayer.ppm",
     "instant action's first world: set-up, briefing, battle, result, lab; the network game screen", false},
    {"FirstWorldOnTheDevice", "gameScreens.keys", "menu-after-multiplayer.ppm", "the same on the 3-D device", true},
    {"SecondWorld", "textInBoxesWorld2.keys", "objectives.ppm", "instant action's second world", false},
    {"ThirdWorld", "textInBoxesWorld3.keys", "objectives.ppm", "instant action's third world", false},
    {"LabPages", "labPages.keys", "lab-groups-after.ppm", "each page of the lab", false},
    // The graphics screen's resolution stepped round: the mission at 640 x 480 in software,
    // at 1024 x 768 on the device.
    {"MissionIn640By480", "videoMode.keys", "mission.ppm", "the campaign's mission at 640 x 480", false, 640},
    {"MissionIn1024By768", "videoModeUp.keys", "mission.ppm", "the campaign's mission at 1024 x 768", true, 1024},
};

INSTANTIATE_TEST_SUITE_P(EveryScreen, TextInBoxes, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) { return std::string(info.param.name); });

}  // namespace
