// What the host's room settings make of a network match, played by two copies of the program
// over ENet on 127.0.0.1 (each on a run tree of its own, launched by a lobby's connection
// settings: Ana creates the session, Bo joins it), driven by input scripts written here that
// wait for what the other program does, never for a guessed frame.
//
// Bo likes the chase view: he sets the game options' camera to it before he joins. Ana ticks
// the room's cockpit setting, locks, and both get ready; the loads are held while each program
// shows its briefing, whose details name the match's players; in the mission both play from
// the cockpit, and Bo's camera key does not take him out of it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../test_support/childProcess.h"
#include "../../../test_support/freeUdpPort.h"
#include "eventLogReader.h"
#include "net/plLobby.h"
#include "net/plNet.h"
#include "networkScripts.h"
#include "playCheck.h"
#include "testSupport.h"

namespace networkroomsettings {

using playcheck::NotConsoleGrey;

namespace fs = std::filesystem;

using integrationtest::Click;
using integrationtest::kGame;
// The whole match, both programs: a guard against a hang only, long enough for a loaded machine
// (the match itself ends by its scripts).
constexpr int kSeconds = 600;

// A key pressed at the frame and let go two frames later.
std::string Press(int frame, int key) {
  const std::string k = " key " + std::to_string(key) + " ";
  return std::to_string(frame) + k + "down\n" + std::to_string(frame + 2) + k + "up\n";
}

// The way out of a mission: Escape opens the network game's box, whose OK leaves the network
// game and the session for the menu, and the menu's Q and OK end the program. The mission draws
// 800 x 600 and the box's 640 x 480 definition stands in its middle: its OK is 80 and 60 pixels
// further in than the menu's.
std::string LeaveAndEnd(int frame) {
  std::string s = Press(frame, 0x01) + Click(frame + 3, 80 + 201, 60 + 294);
  s += std::to_string(frame + 20) + " state Main State\n" + Press(frame + 22, 0x10);
  return s + Click(frame + 30, 201, 294);
}

// From the menu (M) into the lobby room a lobby's launch opens.
const char* const kToRoom = "2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n";

// Ana: once Bo is in the room, the cockpit setting (SELECT_CHECKBOX at (200, 240)), LOCK and the
// box's OK, READY, and START once everyone is ready, with the load held for the briefing's
// picture. In the mission she waits for Bo's mech, pictures it and leaves some seconds later.
std::string AnaScript() {
  std::string s = std::string("0 state Main State\n") + kToRoom + "10 lobby players 2\n";
  s += Click(12, 208, 248);  // the cockpit setting
  s += Click(30, 261, 273);  // LOCK
  s += Click(40, 201, 294);  // OK: lock them
  s += "50 lobby locked\n" + Click(51, 458, 452) + "60 lobby startable\n61 loading hold\n";
  s += Click(62, 548, 452);  // START
  s += "70 state Load State\n80 picture brief.ppm\n81 loading go\n";
  s += "100 state Core State\n101 remote 1\n110 picture match.ppm\n";
  return s + LeaveAndEnd(400);
}

// Bo: the options' camera one step on from the cockpit (the right arrow of CAMERA at
// (424, 118)) and ACCEPT; into the room, READY once the lock has reached him, the load held for
// the briefing's picture. In the mission he pictures the view, presses the camera key (X)
// twice, pictures it again and leaves.
std::string BoScript() {
  std::string s = "0 state Main State\n" + Press(2, 0x18) + "5 state Game Options State\n";
  s += Click(10, 430, 124);  // the camera's right arrow
  s += Click(20, 100, 432);  // ACCEPT
  s += "30 state Main State\n";
  s += "32 key 0x32 down\n34 key 0x32 up\n35 state Multiplayer State\n";
  s += "40 lobby locked\n" + Click(41, 458, 452) + "50 loading hold\n";
  s += "60 state Load State\n70 picture brief.ppm\n71 loading go\n";
  s += "100 state Core State\n101 remote 1\n110 picture match.ppm\n";
  s += Press(120, 0x2D) + Press(140, 0x2D) + "170 picture keyed.ppm\n";
  return s + LeaveAndEnd(300);
}

class NetworkRoomSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = fs::path(KORV3_PROGRAM).parent_path().parent_path();
    if (!fs::exists(source_ / "bin" / "korv3Msg.msg")) GTEST_SKIP() << "no run tree at " << source_;
  }
  // A run tree and a per-user folder for one player, the game registered and installed there.
  std::string Tree(const std::string& who) { return integrationtest::PlayerTree(source_, who); }
  static std::string Connection(const std::string& bin, bool create, const std::string& player,
                                const std::string& address) {
    plNetConnectionSettings s;
    s.flags = create ? PL_DPLCONNECTION_CREATESESSION : PL_DPLCONNECTION_JOINSESSION;
    s.session.application = kGame;
    s.session.name = "Match";
    s.session.maxPlayers = 8;
    s.session.user[1] = 28;  // the network version
    s.playerShortName = player;
    s.address = address;
    s.backend = "enet";
    const std::string path = bin + "/connect.txt";
    std::ofstream(path) << plNetConnectionFormat(s);
    return path;
  }
  static pid_t Play(const std::string& bin, const std::string& connect, const std::string& script) {
    korv3test::writeFile(bin + "/match.keys", script);
    return korv3test::StartChild(
        {KORV3_PROGRAM, PL_NET_CONNECTION_SWITCH, connect}, bin,
        {"KORV3_HOME=" + fs::path(bin).parent_path().string() + "/home", "KORV3_BACKEND=headless",
         "KORV3_RENDER_THREADS=1", "KORV3_INPUT_SCRIPT=" + bin + "/match.keys", "KORV3_EXIT_AFTER_FRAMES=200000",
         "KORV3_EVENT_LOG=" + bin + "/events.log"});
  }
  // Ana hosts and Bo joins; both run until they end or the time limit ends them. Their exit
  // statuses (-1: ended by the test).
  std::vector<int> Run(const std::string& anaScript, const std::string& boScript) {
    const std::string address = "127.0.0.1:" + std::to_string(korv3test::FreeUdpPort());
    ana_ = Tree("ana");
    bo_ = Tree("bo");
    pid_t pids[2];
    pids[0] = Play(ana_, Connection(ana_, true, "Ana", address), anaScript);
    // Bo's lobby joins the session Ana made: her program makes it before its first frame.
    for (int i = 0; i < 600 && korv3test::readFile(ana_ + "/korv3.out").find("first frame after") == std::string::npos;
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pids[1] = Play(bo_, Connection(bo_, false, "Bo", address), boScript);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
    std::vector<int> status = {-2, -2};
    while ((status[0] == -2 || status[1] == -2) && std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < 2; ++i) {
        int st = 0;
        if (status[i] == -2 && ::waitpid(pids[i], &st, WNOHANG) == pids[i])
          status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int i = 0; i < 2; ++i)
      if (status[i] == -2) {
        ::kill(pids[i], SIGKILL);
        ::waitpid(pids[i], nullptr, 0);
        status[i] = -1;
      }
    return status;
  }
  fs::path source_;
  std::string ana_, bo_;
};

TEST_F(NetworkRoomSettings, TheCockpitSettingHoldsEveryCameraAndTheBriefingNamesThePlayers) {
  const std::vector<int> status = Run(AnaScript(), BoScript());
  const std::string outAna = korv3test::readFile(ana_ + "/korv3.out"), outBo = korv3test::readFile(bo_ + "/korv3.out");
  EXPECT_EQ(status[0], 0) << "Ana's program\n" << outAna;
  EXPECT_EQ(status[1], 0) << "Bo's program\n" << outBo;
  EXPECT_NE(outAna.find("Remote mech: Bo"), std::string::npos) << outAna;
  EXPECT_NE(outBo.find("Remote mech: Ana"), std::string::npos) << outBo;
  for (const std::string& bin : {ana_, bo_}) {
    SCOPED_TRACE(bin);
    // The camera took the cockpit at the launch, held there by the setting, and no other view
    // was chosen while the match went on (Bo's options and his camera key asked for others),
    // up to the last picture of the match; leaving the network game ends the setting's hold.
    const auto events = integrationtest::ReadGameEvents(bin + "/events.log");
    double lastPicture = -1;
    for (const auto& e : integrationtest::EventsOf(events, "picture"))
      if (e["file"].find("brief") == std::string::npos) lastPicture = std::max(lastPicture, e.Time());
    ASSERT_GT(lastPicture, 0) << "no picture of the match";
    const auto cameras =
        integrationtest::EventsOf(events, "camera", [&](const auto& e) { return e.Time() <= lastPicture; });
    ASSERT_FALSE(cameras.empty()) << "no camera was chosen in the match";
    EXPECT_EQ(cameras.front()["mode"], "1");
    EXPECT_EQ(cameras.front()["cockpitForced"], "true");
    for (const auto& c : cameras) EXPECT_EQ(c["mode"], "1") << "a view other than the cockpit at " << c["t"];
    // The mission's pictures: the cockpit's console across the bottom, the scene above it.
    for (const char* name : {"match.ppm", "keyed.ppm"}) {
      if (bin == ana_ && std::string(name) == "keyed.ppm") continue;
      const playcheck::Picture p = playcheck::ReadPpm(bin + "/" + name);
      ASSERT_FALSE(p.Empty()) << name;
      // The console between the target display at its left, which shows the other player's
      // mech (taken as the target under the crosshair), and the HUD's message window over its
      // middle (320 pixels wide and centred, its backdrop 4 pixels further left).
      const int messagesLeft = (p.width - 320) / 2 - 4;
      EXPECT_EQ(NotConsoleGrey(p, p.height * 9 / 10, p.height, p.width * 3 / 16, messagesLeft), 0)
          << name << ": no cockpit console at the bottom";
      EXPECT_GT(NotConsoleGrey(p, p.height / 2, p.height * 3 / 4), 0) << name << ": the view above it is the scene";
    }
  }
  // The briefing's details (under the game type, the map and the session, at (10, 60) above the
  // briefing's map) name the match's two players, one a line, on both machines.
  for (const std::string& bin : {ana_, bo_}) {
    std::string error;
    const playcheck::Picture brief = playcheck::ReadPpm(bin + "/brief.ppm");
    ASSERT_FALSE(brief.Empty()) << bin;
    const std::string text = playcheck::Ocr(playcheck::Crop(brief, 6, 56, 250, 48, 8), bin + "/brief", &error);
    if (!error.empty()) GTEST_SKIP() << error;
    const std::string check = playcheck::CheckText(text, {"Ana", "Bo"}, {}, bin + "'s briefing details");
    EXPECT_TRUE(check.empty()) << check;
  }
}

}  // namespace networkroomsettings
