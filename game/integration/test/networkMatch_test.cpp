// Two copies of the program play one network game over ENet on 127.0.0.1, each on a run tree
// of its own, launched by a lobby's connection settings (Ana creates the session, Bo joins it)
// and driven by input scripts written here: each goes straight into the lobby room with a
// pilot of its player's name; Ana sets the weight limit to the sample chassis' 55 tons, locks the
// settings and gets ready, Bo gets ready once the lock has reached him, Ana starts; both load
// the sample world's network mission, wait until they see the other's mech, leave through the
// network game's box and end from the main menu. The scripts wait for what the other program
// does ("lobby ..." and "remote ..." lines), never for a guessed frame. The test ends what is
// still running after its time limit, by process id.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../../../test_support/childProcess.h"
#include "../../../test_support/freeUdpPort.h"
#include "net/plLobby.h"
#include "net/plNet.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

const plGuid kGame = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};
constexpr int kSeconds = 240;  // the whole match, both programs; far above what it takes

pid_t Start(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env) {
  return korv3test::StartChild(args, cwd, env);
}

int Wait(pid_t pid) { return korv3test::WaitChild(pid); }

// A left click at the screen point (x, y): the mouse goes to the top left corner first, and the
// game multiplies its moves by 1.3.
std::string Click(int frame, int x, int y) {
  const auto f = [&](int k) { return std::to_string(frame + k); };
  return f(0) + " mouse move -2000 -2000\n" + f(1) + " mouse move " + std::to_string(static_cast<int>(x / 1.3 + 0.5)) +
         " " + std::to_string(static_cast<int>(y / 1.3 + 0.5)) + "\n" + f(3) + " mouse button 0 down\n" + f(5) +
         " mouse button 0 up\n";
}

// A lobby's launch goes straight to the lobby room (its pilot is the one named like the
// player): the menu's M, then what the player does there. Then the mission until the other's
// mech is there, and on to its 5-minute limit: the game ends by itself on both machines and
// the lobby room comes back; CANCEL leaves the session, and the menu's Q and OK end the
// program.
std::string Script(const std::string& lobby) {
  std::string s = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n" + lobby;
  s += "200 state Core State\n201 remote 1\n202 picture match.ppm\n";
  s += "210 state Multiplayer State\n";
  s += Click(211, 88, 452);  // CANCEL
  s += "220 state Main State\n222 key 0x10 down\n224 key 0x10 up\n";
  s += Click(230, 201, 294);  // OK: the program ends
  return s;
}

class NetworkMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = fs::path(KORV3_PROGRAM).parent_path().parent_path();
    if (!fs::exists(source_ / "bin" / "korv3Msg.msg")) GTEST_SKIP() << "no run tree at " << source_;
  }
  // A run tree and a per-user folder for one player, the game registered and installed there.
  std::string Tree(const std::string& who) {
    const fs::path root = fs::absolute(who);
    fs::create_directories(root / "bin");
    fs::copy(source_ / "data", root / "data", fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(source_ / "bin"))
      if (e.path().filename() != "korv3")
        fs::copy(e.path(), root / "bin" / e.path().filename(), fs::copy_options::recursive);
    fs::create_directories(root / "home");
    const std::string home = "KORV3_HOME=" + (root / "home").string();
    const pid_t p = Start({KORV3_INSTALLER, "korv3Msg.msg", "./lobbyreg"}, (root / "bin").string(), {home});
    EXPECT_EQ(Wait(p), 0);
    return (root / "bin").string();
  }
  std::string Settings(const std::string& bin, bool create, const std::string& player, const std::string& address) {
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
  pid_t Play(const std::string& bin, const std::string& connect, const std::string& script) {
    korv3test::writeFile(bin + "/match.keys", script);
    return Start({KORV3_PROGRAM, PL_NET_CONNECTION_SWITCH, connect}, bin,
                 {"KORV3_HOME=" + fs::path(bin).parent_path().string() + "/home", "KORV3_BACKEND=headless",
                  "KORV3_INPUT_SCRIPT=" + bin + "/match.keys", "KORV3_EXIT_AFTER_FRAMES=200000"});
  }

  fs::path source_;
};

TEST_F(NetworkMatch, TwoProgramsJoinStartAndSeeEachOthersMech) {
  const std::string address = "127.0.0.1:" + std::to_string(korv3test::FreeUdpPort());
  const std::string ana = Tree("ana"), bo = Tree("bo");

  // Ana, once Bo is in the room: the weight limit down from 90 to 55 tons (seven steps of the
  // left arrow), the time limit to 5 minutes, LOCK and the box's OK, READY, and START once
  // everyone is ready.
  std::string host = "10 lobby players 2\n";
  for (int i = 0; i < 7; ++i) host += Click(12 + 8 * i, 184, 138);
  host += Click(70, 184, 112);  // the time limit down from 10 to 5 minutes
  host += Click(80, 274, 248);  // LOCK
  host += Click(90, 201, 294);  // OK: lock them
  host += "100 lobby locked\n";
  host += Click(101, 458, 452);  // READY
  host += "110 lobby startable\n";
  host += Click(111, 548, 452);  // START
  // Bo: READY once the lock reached him; the host's start takes him into the mission.
  std::string member = "10 lobby locked\n" + Click(11, 458, 452);

  const pid_t a = Play(ana, Settings(ana, true, "Ana", address), Script(host));
  // Bo's lobby joins the session Ana made: her program makes it before its first frame, which
  // its log tells.
  for (int i = 0; i < 600 && korv3test::readFile(ana + "/korv3.out").find("first frame after") == std::string::npos;
       ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const pid_t b = Play(bo, Settings(bo, false, "Bo", address), Script(member));

  int status[2] = {-2, -2};
  const pid_t pids[2] = {a, b};
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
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
    }
  const std::string outAna = korv3test::readFile(ana + "/korv3.out"), outBo = korv3test::readFile(bo + "/korv3.out");
  EXPECT_EQ(status[0], 0) << "Ana's program\n" << outAna;
  EXPECT_EQ(status[1], 0) << "Bo's program\n" << outBo;
  EXPECT_NE(outAna.find("Launch: brief_mpc11 ok"), std::string::npos) << outAna;
  EXPECT_NE(outBo.find("Launch: brief_mpc11 ok"), std::string::npos) << outBo;
  EXPECT_NE(outAna.find("Remote mech: Bo"), std::string::npos) << outAna;
  EXPECT_NE(outBo.find("Remote mech: Ana"), std::string::npos) << outBo;
  // Both games ended by the time limit, each pilot file written with the career totals.
  EXPECT_NE(outAna.find("Network game over: career kills 0, self-kills 0, pilot file saved"), std::string::npos)
      << outAna;
  EXPECT_NE(outBo.find("Network game over: career kills 0, self-kills 0, pilot file saved"), std::string::npos)
      << outBo;
  EXPECT_TRUE(fs::exists(ana + "/match.ppm"));
  EXPECT_TRUE(fs::exists(bo + "/match.ppm"));
}

}  // namespace
