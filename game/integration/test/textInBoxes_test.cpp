// Every screen of the sample game keeps its texts inside their boxes. A dialog or a lab list
// that has to cut a text at its box's edge says so in korv3.err ("... the text "..." is cut at
// its box ..."); walks through the game's screens, as a player goes through them, each want no
// such line: the main menu, the options with their graphics and controls screens, the pilot
// screen, the campaign's briefing and first mission, training's lesson picker, briefing and
// lesson, instant action's set-up, briefing, battle and result on each of its worlds, the lab
// and the network game screen. (The network match's lobby room and briefing are walked in
// networkMatch_test.cpp.)
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "playScenario.h"

namespace {

using integrationtest::GameEvent;

struct Walk {
  const char* script;
  const char* last;  // the walk's last picture: it reached its end
  const char* what;
};

void PrintTo(const Walk& w, std::ostream* os) { *os << w.script; }

class TextInBoxes : public integrationtest::PlayScenario, public ::testing::WithParamInterface<Walk> {};

TEST_P(TextInBoxes, NoScreenOfTheWalkCutsATextAtItsBox) {
  const Walk& w = GetParam();
  ASSERT_EQ(PlayScenarioScript(w.script), 0) << Log();
  EXPECT_FALSE(Shot(w.last).Empty()) << w.what << ": the walk did not reach its end";
  std::istringstream err(korv3test::readFile(bin_ + "/korv3.err"));
  std::string cut;
  for (std::string line; std::getline(err, line);)
    if (line.find("is cut at its box") != std::string::npos) cut += line + "\n";
  EXPECT_EQ(cut, "") << w.what << ": texts cut at their boxes";
}

const Walk kWalks[] = {
    {"menu.keys", "menu.ppm", "the main menu"},
    {"textInBoxes.keys", "lab.ppm", "the options, graphics, controls, pilot, set-up and briefing screens and the lab"},
    {"screens.keys", "mission.ppm", "the campaign's pilot screen, briefing and first mission"},
    {"textInBoxesTraining.keys", "pause.ppm", "training's lesson picker, briefing, lesson and pause screen"},
    {"gameScreens.keys", "menu-after-multiplayer.ppm",
     "instant action's first world: set-up, briefing, battle, result, lab; the network game screen"},
    {"textInBoxesWorld2.keys", "objectives.ppm", "instant action's second world"},
    {"textInBoxesWorld3.keys", "objectives.ppm", "instant action's third world"},
    {"labPages.keys", "lab-groups-after.ppm", "each page of the lab"},
};

INSTANTIATE_TEST_SUITE_P(EveryScreen, TextInBoxes, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<Walk>& info) {
                           std::string name = info.param.script;
                           name = name.substr(0, name.find('.'));
                           name[0] = char(std::toupper(static_cast<unsigned char>(name[0])));
                           return name;
                         });

}  // namespace
