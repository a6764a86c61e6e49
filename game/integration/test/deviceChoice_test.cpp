// The display device at the first start of an installation with the 3-D accelerator: a machine
// with one usable device is not asked; one with two cards (KORV3_VIDEO_DEVICES=2) is asked in a
// dialog of the game's own look, over the main menu's picture, whose list, OK and Cancel take
// the pointer and the keys, headless and in a real window.
#include <string>
#include <vector>

#include "xDisplayScenario.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;
using playcheck::Picture;

// The device the dialog's answer named; -2 when it was not asked.
int AnsweredDevice(const std::vector<GameEvent>& events) {
  const auto answers = EventsOf(
      events, "state", [](const GameEvent& e) { return e["name"] == "device dialog" && e["change"] == "answered"; });
  return answers.empty() ? -2 : std::atoi(answers.back()["device"].c_str());
}

// The mean difference of the two pictures' grey over a rectangle (0..255).
double GreyDifference(const Picture& a, const Picture& b, int x0, int y0, int w, int h) {
  double sum = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      const uint8_t *p = a.At(x, y), *q = b.At(x, y);
      sum += std::abs((p[0] + p[1] + p[2]) - (q[0] + q[1] + q[2])) / 3.0;
    }
  return sum / (w * h);
}

class DeviceChoice : public integrationtest::PlayScenario {};

// One usable device: the start goes to the menu on the device without a question.
TEST_F(DeviceChoice, OneUsableDeviceIsNotAskedFor) {
  UseHardware(true);
  ASSERT_EQ(PlayScenarioScript("menu.keys"), 0) << Log();
  EXPECT_EQ(AnsweredDevice(Events()), -2) << "the device was asked for";
  EXPECT_TRUE(EventsOf(Events(), "screen", [](const GameEvent& e) { return e["name"] == "device dialog"; }).empty());
  EXPECT_NE(Log().find("Rendering: hardware"), std::string::npos) << Log();
}

// Two cards: the dialog stands over the menu's picture with its title, the question, both cards
// and the buttons; the second card chosen with the pointer, or with the arrow and Enter, is the
// device the game draws on; Escape (Cancel) draws in software.
TEST_F(DeviceChoice, TwoCardsAreAskedForInTheGamesOwnDialog) {
  const struct Way {
    const char* script;
    int device;
    const char* rendering;
  } ways[] = {
      {"deviceChoice.keys", 1, "Rendering: hardware"},
      {"deviceChoiceKeys.keys", 1, "Rendering: hardware"},
      {"deviceChoiceCancel.keys", -1, "Rendering: software rasteriser"},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.script);
    std::filesystem::remove(Home() + "/user.reg");
    UseHardware(true);
    ASSERT_EQ(PlayScenarioScript(w.script, {"KORV3_VIDEO_DEVICES=2"}, 3000), 0) << Log();
    const std::vector<GameEvent> events = Events();
    EXPECT_EQ(AnsweredDevice(events), w.device);
    EXPECT_NE(Log().find(w.rendering), std::string::npos) << Log();
    const Picture dialog = Shot("device.ppm"), menu = Shot("menu.ppm");
    ASSERT_FALSE(dialog.Empty() || menu.Empty()) << "a picture is missing";
    PLAY_CHECK(playcheck::CheckText(ReadText(playcheck::Crop(dialog, 110, 75, 420, 330, 8), "device"),
                                    {"Display device", "Korv3 Display", "second card", "Software", "OK", "Cancel"}, {},
                                    "the device dialog"));
    // Beside the panel the menu's picture shows, as on the menu itself.
    EXPECT_LT(GreyDifference(dialog, menu, 540, 120, 90, 260), 12.0)
        << "the dialog does not stand on the menu's picture";
    std::filesystem::rename(bin_ + "/device.ppm", bin_ + "/device-" + std::string(w.script) + ".ppm");
  }
}

// In a real window: the dialog on the display at the start, a click on the second card and on
// OK, and the menu follows on the device.
class DeviceChoiceWindow : public integrationtest::XDisplayScenario {};

TEST_F(DeviceChoiceWindow, TheRealPointerChoosesTheCard) {
  UseHardware(true);
  StartGame({"KORV3_VIDEO_DEVICES=2"});
  ASSERT_TRUE(WaitForEvent([](const GameEvent& e) { return e.Kind() == "screen" && e["name"] == "device dialog"; }, 60))
      << "no device dialog";
  EXPECT_FALSE(WaitForState("Main State", 1)) << "the menu came before the answer";
  const Picture dialog = SettledScreen("device.ppm");
  // The 640 x 480 picture fills the 1280 x 960 display twice over.
  PLAY_CHECK(playcheck::CheckText(ReadText(playcheck::Crop(dialog, 220, 150, 840, 660, 8), "device"),
                                  {"Display device", "second card", "OK", "Cancel"}, {}, "the device dialog"));
  ASSERT_NO_FATAL_FAILURE(ClickAt(500, 384));
  SettledScreen("deviceChosen.ppm");
  ASSERT_NO_FATAL_FAILURE(ClickAt(440, 760));
  EXPECT_TRUE(WaitForState("Main State", 60)) << "OK did not go on to the menu";
  EXPECT_EQ(AnsweredDevice(Events()), 1);
  EXPECT_NE(Log().find("Rendering: hardware"), std::string::npos) << Log();
}

}  // namespace
