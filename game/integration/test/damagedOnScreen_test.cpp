// Damaged files a player meets, told on the screen and for what they are: a mission whose AI
// path net is damaged says on its HUD which file it could not use (not only korv3.err) as it
// starts; a message catalogue with one bit flipped is refused as the damaged catalogue, not
// taken for a missing software renderer; a mission that fails to load gives its pictures back
// without complaints of pictures given back when the image library is gone.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "flaggedScript.h"

namespace {

namespace fs = std::filesystem;
using integrationtest::EventsOf;
using integrationtest::GameEvent;

class DamagedOnScreen : public integrationtest::FlaggedScriptScenario {
 protected:
  // The run tree's file replaced by what `damage` makes of it.
  void Damage(const std::string& file, const std::function<std::string(std::string)>& damage) {
    const std::string path = bin_ + "/" + file;
    const std::string whole = korv3test::readFile(path);
    ASSERT_FALSE(whole.empty()) << path << " is not in the run tree";
    fs::remove(path);
    std::ofstream(path, std::ios::binary) << damage(whole);
  }
  // Runs the program with the script, its standard error kept in early.err; the status.
  int PlayKeepingErrors(const std::string& script, int frames) {
    fs::remove(EventsPath());
    return integrationtest::run({"/bin/sh", "-c", "exec \"$0\" 2>early.err", KORV3_PROGRAM}, bin_,
                                {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + PlayScriptPath(script),
                                 "KORV3_EXIT_AFTER_FRAMES=" + std::to_string(frames), "KORV3_EVENT_LOG=" + EventsPath(),
                                 "KORV3_RENDER_THREADS=2"});
  }
  std::string Errors() const {
    return korv3test::readFile(bin_ + "/early.err") + korv3test::readFile(bin_ + "/korv3.err");
  }
};

// The first mission's path net emptied: the HUD's message window names the file as the mission
// starts, on the picture as in the event log.
TEST_F(DamagedOnScreen, ADamagedPathNetIsNamedOnTheScreen) {
  ASSERT_NO_FATAL_FAILURE(Damage("../data/c1/qrdr/aipath/net_01.qrd", [](std::string) { return std::string(); }));
  ASSERT_EQ(PlayKeepingErrors("damagedNet.keys", 3000), 0) << Errors();
  const auto lines = EventsOf(Events(), "message", [](const GameEvent& e) {
    return e["where"] == "hud" && e["text"].find("net_01.qrd") != std::string::npos;
  });
  ASSERT_FALSE(lines.empty()) << "no HUD line names the damaged net\n" << Errors();
  // The message window in the bottom middle of the 800 x 600 picture.
  const playcheck::Picture shot = Shot("damaged.ppm");
  ASSERT_EQ(shot.width, 800) << "the mission is not drawn at 800 x 600";
  PLAY_CHECK(playcheck::CheckText(ReadText(playcheck::Crop(shot, 236, 532, 320, 50, 8), "damaged-window"),
                                  {"Damaged data file: net_", ".qrd", "korv3.err", "may not play"}, {},
                                  "the message window"));
}

// One bit of the installed catalogue flipped, in the game's title (which names the settings'
// place), in a message's number, in the version and in the seal: each start ends with status 1
// and the player is told that the catalogue is damaged, by its name.
TEST_F(DamagedOnScreen, ACatalogueWithOneFlippedBitIsReportedAsTheCatalogue) {
  const std::string whole = korv3test::readFile(bin_ + "/korv3Msg.msg");
  const struct Flip {
    const char* what;
    size_t at;
    int bit;
  } flips[] = {
      {"the game's title", whole.find("MSG_GAME_TITLE Korvath") + 16, 0},
      {"a message's number", whole.find("\n3905 ") + 2, 1},
      {"the version", whole.find("version ") + 9, 2},
      {"the seal", whole.find(" seal ") + 8, 0},
  };
  for (const Flip& f : flips) {
    SCOPED_TRACE(f.what);
    ASSERT_LT(f.at, whole.size());
    std::string damaged = whole;
    damaged[f.at] = static_cast<char>(damaged[f.at] ^ (1 << f.bit));
    korv3test::writeFile(bin_ + "/korv3Msg.msg", damaged);
    EXPECT_EQ(PlayKeepingErrors("menu.keys", 200), 1);
    const std::string err = Errors();
    EXPECT_NE(err.find("korv3Msg.msg"), std::string::npos) << err;
    EXPECT_NE(err.find("damaged"), std::string::npos) << err;
    EXPECT_EQ(err.find("software renderer"), std::string::npos) << err;
  }
  korv3test::writeFile(bin_ + "/korv3Msg.msg", whole);
  EXPECT_EQ(PlayKeepingErrors("menu.keys", 200), 0) << "the sealed catalogue itself is refused\n" << Errors();
}

// A mission whose scene script is emptied cannot start: the box says so, the menu comes back,
// and the pictures its load had taken (the waynet's HUD icons) go back while the image library
// is there, without a report of pictures given back after it was shut down.
TEST_F(DamagedOnScreen, AMissionThatFailsToLoadGivesItsPicturesBackQuietly) {
  ASSERT_NO_FATAL_FAILURE(Damage("c1.gs", [](std::string) { return std::string(); }));
  EXPECT_EQ(PlayFlagged("damagedLoad.keys", "briefingLoaded.flag", BriefingLoaded, 3000), 0) << Errors();
  const auto boxes = EventsOf(Events(), "message", [](const GameEvent& e) {
    return e["where"] == "box" && e["text"].find("could not be started") != std::string::npos;
  });
  EXPECT_FALSE(boxes.empty()) << "the mission started after all\n" << Errors();
  EXPECT_EQ(Errors().find("lazy programmer"), std::string::npos) << Errors();
}

}  // namespace
