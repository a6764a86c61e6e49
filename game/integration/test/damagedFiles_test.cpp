// Damaged data: every file a player's first mission reads (menus, the campaign's briefing, the
// mission and back to the menu, as data/sample/campaign.keys plays it), emptied, cut to half
// and overwritten with random bytes, one at a time. The program never stalls on it: the run
// ends or plays on to its scripted end (at the latest its frame limit, on the game's clock;
// the wall clock only ends a hang), with status 0 or 1 (cannot go on), and
// the error log names the file it could not use; a mission that could not start says so in a
// box that names it too. A run is watched and ended as soon as its outcome is known: once the
// mission has failed to start and the menu is back, the script would only wait for a mission
// that never comes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../../../test_support/childProcess.h"
#include "eventLogReader.h"
#include "testSupport.h"

namespace {

namespace fs = std::filesystem;

// The files a run of campaign.keys opens (from a trace of the program), relative to bin/.
const char* const kFiles[] = {
    "korv3Msg.msg",
    "c1.gs",
    "support/c1base.gs",
    "support/c1ground.gs",
    "support/c1lights.gs",
    "support/c1size.gw",
    "support/c1tank.gs",
    "qbd/c1/anim.qbd",
    "qbd/c1/lights.qbd",
    "qbd/interp.qbd",
    "qbd/mechlib.qbd",
    "qbd/motion.qbd",
    "../data/c1/qrdr/aiTurrets.qrd",
    "../data/c1/qrdr/aipath/net_01.qrd",
    "../data/c1/qrdr/aipath/net_05.qrd",
    "../data/c1/qrdr/aipath/reg_inside_base.qrd",
    "../data/c1/qrdr/aipath/waynet_1.qrd",
    "../data/c1/qrdr/aiv.qrd",
    "../data/c1/qrdr/objectives.qrd",
    "../data/c1/qrdr/player.qrd",
    "../data/c1/qrdr/targets.qrd",
    "../data/c1/qrdr/valves.qrd",
    "../data/c1/qrdr/vehicle.qrd",
    "../data/c1/qrdr/world.qrd",
    "../data/common/fonts/rimage.qbd",
    "../data/common/movies/c1m1.avi",
    "../data/common/movies/campaign.avi",
    "../data/common/music/track01.ogg",
    "../data/common/music/track03.ogg",
    "../data/common/qrdr/briefing.qrd",
    "../data/common/qrdr/declient.qrd",
    "../data/common/qrdr/detail.qrd",
    "../data/common/qrdr/dialog.qrd",
    "../data/common/qrdr/dlgMessage.qrd",
    "../data/common/qrdr/dlgOptions.qrd",
    "../data/common/qrdr/dlgPause.qrd",
    "../data/common/qrdr/effects.qrd",
    "../data/common/qrdr/fmv.qrd",
    "../data/common/qrdr/fonts.qrd",
    "../data/common/qrdr/hud.qrd",
    "../data/common/qrdr/intensity.qrd",
    "../data/common/qrdr/landmines.qrd",
    "../data/common/qrdr/maps.qrd",
    "../data/common/qrdr/mechs/dfn_grondar.qrd",
    "../data/common/qrdr/mechs/dfn_quenlet.qrd",
    "../data/common/qrdr/mechs/dfn_threnn.qrd",
    "../data/common/qrdr/sounds.qrd",
    "../data/common/qrdr/weapons.qrd",
    "../data/common/sounds/soundsH.qbd",
    "../data/common/textures/mechtexS.qbd",
    "../data/common/textures/texture.qbd",
};

enum class Damage { Empty, Half, Noise };

struct Case {
  const char* file;
  Damage damage;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.file
       << (c.damage == Damage::Empty  ? " emptied"
           : c.damage == Damage::Half ? " cut to half"
                                      : " overwritten");
}

// The folder's tree made again under `to`: folders of its own, links to the files.
void LinkTree(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const auto& e : fs::recursive_directory_iterator(from)) {
    const fs::path target = to / fs::relative(e.path(), from);
    if (e.is_directory())
      fs::create_directories(target);
    else
      fs::create_symlink(e.path(), target);
  }
}

std::string CaseName(const Case& c) {
  std::string n = fs::path(c.file).filename().string();
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n + (c.damage == Damage::Empty ? "_empty" : c.damage == Damage::Half ? "_half" : "_noise");
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const char* f : kFiles)
    for (Damage d : {Damage::Empty, Damage::Half, Damage::Noise}) cases.push_back({f, d});
  return cases;
}

class DamagedFiles : public ::testing::TestWithParam<Case> {
 protected:
  // The run tree as links to the built one (cheap for every case), the damaged file a copy.
  void SetUp() override {
    const fs::path source = fs::path(KORV3_PROGRAM).parent_path().parent_path();
    if (!fs::exists(source / "bin" / "korv3Msg.msg")) GTEST_SKIP() << "no run tree at " << source;
    LinkTree(source / "data", "run/data");
    LinkTree(source / "bin", "run/bin");
    // The tree holds the game's program, as an installed one does; the logs are its own.
    for (const char* own : {"korv3", "korv3.err", "korv3.out"}) fs::remove(fs::path("run/bin") / own);
    fs::create_symlink(KORV3_PROGRAM, "run/bin/korv3");
    bin_ = fs::absolute("run/bin").string();
    home_ = "KORV3_HOME=" + fs::absolute("home").string();
    fs::create_directories("home");
    ASSERT_EQ(korv3test::RunChild({KORV3_INSTALLER, "korv3Msg.msg", "./lobbyreg"}, bin_, {home_}), 0);
  }

  void Spoil(const fs::path& file, Damage how) {
    const std::string whole = korv3test::readFile(file.string());
    ASSERT_FALSE(whole.empty()) << file << " is empty in the built tree";
    std::string damaged;
    if (how == Damage::Half) damaged = whole.substr(0, whole.size() / 2);
    if (how == Damage::Noise) {
      std::mt19937 random(7);
      damaged.resize(whole.size());
      for (char& c : damaged) c = static_cast<char>(random() & 0xFF);
    }
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << damaged;
  }

  // Plays the script; the status, kWentOn when the mission could not start and the menu came
  // back (the script would wait for the mission to the end of its frames), or kStalled when it
  // was still running after the time given.
  static constexpr int kWentOn = -3, kStalled = -2;
  int PlayFor(std::chrono::seconds limit) {
    const std::string script = std::string(KORV3_SOURCE_DIR) + "/data/sample/campaign.keys";
    events_ = fs::absolute("events.log").string();
    // What the program says before its logs are open (a start-up it cannot go on with) goes
    // to its standard error: kept beside the logs.
    // A whole run of the script takes about 1200 passes, the mission's load among them; 3000
    // end a run that waits for a screen the damage keeps from coming.
    const pid_t pid = korv3test::StartChild({"/bin/sh", "-c", "exec \"$0\" 2>early.err", KORV3_PROGRAM}, bin_,
                                            {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + script,
                                             "KORV3_EXIT_AFTER_FRAMES=3000", "KORV3_EVENT_LOG=" + events_});
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      const bool stalled = std::chrono::steady_clock::now() > end;
      if (stalled || MissionFailedAndMenuBack()) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        return stalled ? kStalled : kWentOn;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The launch failed ("mission not started") and the main menu's screen came after it.
  bool MissionFailedAndMenuBack() const {
    const std::string log = korv3test::readFile(events_);
    const size_t failed = log.find("\"mission not started\"");
    return failed != std::string::npos &&
           log.find("\"screen\", \"state\": \"Main State\"", failed) != std::string::npos;
  }

  std::string bin_, home_, events_;
};

TEST_P(DamagedFiles, TheRunEndsOrPlaysOnAndTheErrorLogNamesTheFile) {
  const Case c = GetParam();
  const fs::path file = fs::path(bin_) / c.file;
  const std::string name = file.filename().string();
  Spoil(file, c.damage);
  // A hang's guard, long enough for a run on a loaded machine.
  const int status = PlayFor(std::chrono::seconds(600));
  const std::string err = korv3test::readFile(bin_ + "/early.err") + korv3test::readFile(bin_ + "/korv3.err");
  ASSERT_NE(status, kStalled) << "still running after 600 s\n" << err;
  EXPECT_TRUE(status == 0 || status == 1 || status == kWentOn) << "status " << status << "\n" << err;
  EXPECT_NE(err.find(name), std::string::npos) << "korv3.err does not name the file:\n" << err;
  // A mission that could not start tells the player in a box what it could not use.
  if (status == kWentOn) {
    const auto boxes = integrationtest::EventsOf(integrationtest::ReadGameEvents(events_), "message",
                                                 [](const integrationtest::GameEvent& e) {
                                                   return e["text"].find("could not be started") != std::string::npos;
                                                 });
    ASSERT_FALSE(boxes.empty()) << "no box says the mission could not start";
    EXPECT_NE(boxes.back()["text"].find(name), std::string::npos) << boxes.back()["text"];
  }
}

std::string Name(const ::testing::TestParamInfo<Case>& info) { return CaseName(info.param); }

INSTANTIATE_TEST_SUITE_P(CampaignMission, DamagedFiles, ::testing::ValuesIn(Cases()), Name);

}  // namespace
