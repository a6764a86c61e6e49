// Two copies of the program play one network game over ENet on 127.0.0.1, each on a run tree
// of its own, launched by a lobby's connection settings (Ana creates the session, Bo joins it)
// and driven by input scripts written here: each goes straight into the lobby room with a
// pilot of its player's name; Ana sets the weight limit to the sample chassis' 55 tons, locks the
// settings and gets ready, Bo gets ready once the lock has reached him, Ana starts; both load
// the sample world's network mission, wait until they see the other's mech, leave through the
// network game's box and end from the main menu. The scripts wait for what the other program
// does ("lobby ..." and "remote ..." lines), never for a guessed frame. The test ends what is
// still running after its time limit, by process id. A second match is cut short: Bo's program
// ends in the middle of it and Ana leaves through the network game's box.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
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
#include "playCheck.h"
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

// Both programs' exit statuses (-2: ended by the test) and logs, Ana first.
struct Outcome {
  int status[2] = {-2, -2};
  std::string out[2];
};

class NetworkMatch : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = fs::path(KORV3_PROGRAM).parent_path().parent_path();
    if (!fs::exists(source_ / "bin" / "korv3Msg.msg")) GTEST_SKIP() << "no run tree at " << source_;
  }
  // A run tree and a per-user folder for one player, the game registered and installed there.
  std::string Tree(const std::string& who) {
    const fs::path root = fs::absolute(who);
    fs::remove_all(root);  // a match run before in this process
    fs::create_directories(root / "bin");
    fs::copy(source_ / "data", root / "data", fs::copy_options::recursive);
    for (const auto& e : fs::directory_iterator(source_ / "bin"))
      if (e.path().filename() != "korv3")
        fs::copy(e.path(), root / "bin" / e.path().filename(), fs::copy_options::recursive);
    fs::create_symlink(KORV3_PROGRAM, root / "bin" / "korv3");  // the registration looks for it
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
                  "KORV3_INPUT_SCRIPT=" + bin + "/match.keys", "KORV3_EXIT_AFTER_FRAMES=200000",
                  "KORV3_EVENT_LOG=" + bin + "/events.log"});
  }

  // Ana hosts and Bo joins, each driven by its script, until both programs have ended (or the
  // time limit ended them); their statuses and logs.
  Outcome Run(const std::string& anaScript, const std::string& boScript, const std::string& anaName = "Ana",
              const std::string& boName = "Bo") {
    const std::string address = "127.0.0.1:" + std::to_string(korv3test::FreeUdpPort());
    ana_ = Tree("ana");
    bo_ = Tree("bo");
    const pid_t a = Play(ana_, Settings(ana_, true, anaName, address), anaScript);
    // Bo's lobby joins the session Ana made: her program makes it before its first frame, which
    // its log tells.
    for (int i = 0; i < 600 && korv3test::readFile(ana_ + "/korv3.out").find("first frame after") == std::string::npos;
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const pid_t b = Play(bo_, Settings(bo_, false, boName, address), boScript);

    Outcome o;
    const pid_t pids[2] = {a, b};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
    while ((o.status[0] == -2 || o.status[1] == -2) && std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < 2; ++i) {
        int st = 0;
        if (o.status[i] == -2 && ::waitpid(pids[i], &st, WNOHANG) == pids[i])
          o.status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int i = 0; i < 2; ++i)
      if (o.status[i] == -2) {
        ::kill(pids[i], SIGKILL);
        ::waitpid(pids[i], nullptr, 0);
      }
    o.out[0] = korv3test::readFile(ana_ + "/korv3.out");
    o.out[1] = korv3test::readFile(bo_ + "/korv3.out");
    return o;
  }

  fs::path source_;
  std::string ana_, bo_;
};

// Ana, once Bo is in the room: the weight limit down from 90 to 55 tons (seven steps of the
// left arrow), the time limit to 5 minutes, LOCK and the box's OK, READY, and START once
// everyone is ready.
std::string HostLobby() {
  std::string host = "10 lobby players 2\n";
  for (int i = 0; i < 7; ++i) host += Click(12 + 8 * i, 138, 138);
  host += Click(70, 138, 112);  // the time limit down from 10 to 5 minutes
  host += Click(80, 261, 273);  // LOCK
  host += Click(90, 201, 294);  // OK: lock them
  host += "100 lobby locked\n";
  host += Click(101, 458, 452);  // READY
  host += "110 lobby startable\n";
  host += Click(111, 548, 452);  // START
  return host;
}

// Bo: READY once the lock reached him; the host's start takes him into the mission.
std::string MemberLobby() { return "10 lobby locked\n" + Click(11, 458, 452); }

TEST_F(NetworkMatch, TwoProgramsJoinStartAndSeeEachOthersMech) {
  const Outcome o = Run(Script(HostLobby()), Script(MemberLobby()));
  const std::string &outAna = o.out[0], &outBo = o.out[1];
  EXPECT_EQ(o.status[0], 0) << "Ana's program\n" << outAna;
  EXPECT_EQ(o.status[1], 0) << "Bo's program\n" << outBo;
  EXPECT_NE(outAna.find("Launch: brief_mpc11 ok"), std::string::npos) << outAna;
  EXPECT_NE(outBo.find("Launch: brief_mpc11 ok"), std::string::npos) << outBo;
  EXPECT_NE(outAna.find("Remote mech: Bo"), std::string::npos) << outAna;
  EXPECT_NE(outBo.find("Remote mech: Ana"), std::string::npos) << outBo;
  // Both games ended by the time limit, each pilot file written with the career totals.
  EXPECT_NE(outAna.find("Network game over: career kills 0, self-kills 0, pilot file saved"), std::string::npos)
      << outAna;
  EXPECT_NE(outBo.find("Network game over: career kills 0, self-kills 0, pilot file saved"), std::string::npos)
      << outBo;
  EXPECT_TRUE(fs::exists(ana_ + "/match.ppm"));
  EXPECT_TRUE(fs::exists(bo_ + "/match.ppm"));
}

TEST_F(NetworkMatch, AProgramCutOffMidMatchLetsGoOfItAndTheOtherLeavesThroughItsBox) {
  // Bo's program ends while Ana's mech is in his mission: the leak checker (which fails the
  // program's status) finds nothing of it left. Ana, 300 frames into her mission, opens the
  // network game's box with Escape and clicks its OK: she is back in the lobby room long before
  // the time limit. (She waits for no mech: Bo may be gone before her mission starts.)
  std::string ana = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n" + HostLobby();
  ana += "200 state Core State\n";
  ana += "500 key 0x01 down\n502 key 0x01 up\n";
  ana += Click(503, 201, 294);  // the box's OK
  ana += "510 state Multiplayer State\n";
  ana += Click(511, 88, 452);  // CANCEL
  ana += "520 state Main State\n522 key 0x10 down\n524 key 0x10 up\n";
  ana += Click(530, 201, 294);  // OK: the program ends
  std::string bo = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n" + MemberLobby();
  bo += "200 state Core State\n201 remote 1\n202 quit\n";
  const Outcome o = Run(ana, bo);
  const std::string &outAna = o.out[0], &outBo = o.out[1];
  EXPECT_EQ(o.status[0], 0) << "Ana's program\n" << outAna;
  EXPECT_EQ(o.status[1], 0) << "Bo's program\n" << outBo;
  EXPECT_NE(outBo.find("Remote mech: Ana"), std::string::npos) << outBo;
  EXPECT_NE(outBo.find("Core State: "), std::string::npos) << outBo;
  EXPECT_EQ(outAna.find("Network game over"), std::string::npos) << "the time limit ended Ana's game\n" << outAna;
  EXPECT_NE(outAna.find("Core State: "), std::string::npos) << outAna;
}

// The way out of a mission for a player: Escape opens the network game's box, its OK leaves,
// the lobby room's CANCEL the session, and the menu's Q and OK end the program.
std::string LeaveAndEnd(int frame) {
  const auto f = [&](int k) { return std::to_string(frame + k); };
  std::string s = f(0) + " key 0x01 down\n" + f(2) + " key 0x01 up\n";
  s += Click(frame + 3, 201, 294);  // the box's OK
  s += f(10) + " state Multiplayer State\n";
  s += Click(frame + 11, 88, 452);  // CANCEL
  s += f(20) + " state Main State\n" + f(22) + " key 0x10 down\n" + f(24) + " key 0x10 up\n";
  s += Click(frame + 30, 201, 294);  // OK: the program ends
  return s;
}

// The first `remote` event of the log that names the mech as seen, its mission time (0 before
// the mission's clock starts, -1: none).
double SeenAt(const std::vector<integrationtest::GameEvent>& events, const std::string& mech) {
  for (const auto& e : integrationtest::EventsOf(events, "remote"))
    if (e["mech"] == mech && e["change"] == "seen") return std::max(0.0, e.Time());
  return -1;
}

// A network match that plays: both players meet in the lobby room, whose Players list names
// them both; in the mission each sees the other's mech (the remote event within 10 s of the
// start), targets it with the target key (E) and reads its name on the screen 20 s in.
TEST_F(NetworkMatch, EachPlayerSeesAndTargetsTheOthersMech) {
  const std::string start = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n";
  std::string host = HostLobby();
  host.insert(host.find('\n') + 1, "11 picture lobby.ppm\n");
  const std::string member = "6 lobby players 2\n7 picture lobby.ppm\n" + MemberLobby();
  // Both spawn points face away from the middle: Ravenna turns right, Boreas left, to face each
  // other. Ravenna's nearest enemy is the radio tower: her second E (the next enemy) takes Boreas.
  auto turning = [](int key, int frames) {
    const std::string k = " key " + std::to_string(key) + " ";
    return "200 state Core State\n201 remote 1\n210" + k + "down\n" + std::to_string(210 + frames) + k + "up\n";
  };
  const std::string see = "830 picture sees.ppm\n";
  const std::string ana =
      turning(0xCD, 60) + "790 key 0x12 down\n792 key 0x12 up\n800 key 0x12 down\n802 key 0x12 up\n";
  const std::string bo = turning(0xCB, 60) + "800 key 0x12 down\n802 key 0x12 up\n";
  // Each program's clock runs at its own pace (1/30 s a frame, however long the frame takes):
  // the players leave long after the pictures, so that the faster one is still there for the
  // slower one's picture.
  const Outcome o = Run(start + host + ana + see + LeaveAndEnd(2400), start + member + bo + see + LeaveAndEnd(2500),
                        "Ravenna", "Boreas");
  EXPECT_EQ(o.status[0], 0) << o.out[0];
  EXPECT_EQ(o.status[1], 0) << o.out[1];
  const auto anaEvents = integrationtest::ReadGameEvents(ana_ + "/events.log");
  const auto boEvents = integrationtest::ReadGameEvents(bo_ + "/events.log");
  const double anaSaw = SeenAt(anaEvents, "Boreas"), boSaw = SeenAt(boEvents, "Ravenna");
  EXPECT_GE(anaSaw, 0) << "Ravenna never saw Boreas's mech";
  EXPECT_LT(anaSaw, 10);
  EXPECT_GE(boSaw, 0) << "Boreas never saw Ravenna's mech";
  EXPECT_LT(boSaw, 10);
  for (const std::string& who : {ana_, bo_}) {
    std::string error;
    const std::string text = playcheck::Ocr(playcheck::ReadPpm(who + "/lobby.ppm"), who + "/lobby", &error);
    if (!error.empty()) GTEST_SKIP() << error;
    const std::string check = playcheck::CheckText(text, {"Ravenna", "Boreas"}, {}, who + "'s lobby room");
    EXPECT_TRUE(check.empty()) << check;
    // The map's name whole inside its box (132 x 24 from (150, 48)), read on its own.
    const std::string map = playcheck::Ocr(
        playcheck::Crop(playcheck::ReadPpm(who + "/lobby.ppm"), 152, 50, 128, 20, 10), who + "/map", &error);
    const std::string mapCheck = playcheck::CheckText(map, {"Lowland Valley"}, {}, who + "'s map box");
    EXPECT_TRUE(mapCheck.empty()) << mapCheck;
  }
  for (const auto& [who, other] : {std::pair{ana_, std::string("Boreas")}, std::pair{bo_, std::string("Ravenna")}}) {
    std::string error;
    // The target panel at the lower left (the name and chassis over the damage bars), read on
    // its own: over rock or grass the whole picture's reading loses its small red words.
    const std::string text =
        playcheck::Ocr(playcheck::Crop(playcheck::ReadPpm(who + "/sees.ppm"), 0, 420, 300, 60), who + "/sees", &error);
    if (!error.empty()) GTEST_SKIP() << error;
    const std::string check = playcheck::CheckText(text, {other, "Threnn"}, {"left the game"}, who + "'s target");
    EXPECT_TRUE(check.empty()) << check;
  }
}

// A network match that plays to a kill: Ravenna turns and walks along the valley ring toward
// Boreas, who stands still, stops 230 m from him with his mech in her view, turns and pitches
// her reticle onto it and fires every weapon again and again (alpha strike, keypad Enter).
// Boreas's program decides his damage and death with Ravenna as the killer, both programs show
// the kill, Ravenna sees his mech collapse and stand again after the respawn delay. Disabled
// until the script aims over the crest in front of Boreas: from where Ravenna stops, the
// reticle's ray meets the hill 35 m short of him, so her shots (fired on his machine by her
// mech there, at the point her reticle names) land on the hill (a network match that plays to
// a kill).
TEST_F(NetworkMatch, DISABLED_APlayerShootsTheOtherDeadAndHeRespawns) {
  const std::string start = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n";
  std::string ana = "200 state Core State\n201 remote 1\n210 key 0xCD down\n285 key 0xCD up\n";
  ana += "290 key 0x12 down\n292 key 0x12 up\n300 key 0x12 down\n302 key 0x12 up\n";  // E twice: Boreas
  ana += "310 key 0x0B down\n312 key 0x0B up\n";                                      // full throttle
  for (int f = 330; f < 1500; f += 9)
    ana += std::to_string(f) + " key 0xCD down\n" + std::to_string(f + 1) + " key 0xCD up\n";
  ana += "1500 key 0x02 down\n1502 key 0x02 up\n1505 picture near.ppm\n";  // stop
  ana += "1510 key 0xCD down\n1543 key 0xCD up\n1541 key 0x0C down\n1555 key 0x0C up\n1555 picture aim.ppm\n";
  ana += "1600 picture firing.ppm\n";
  for (int f = 1556; f < 2300; f += 40)
    ana += std::to_string(f) + " key 0x9C down\n" + std::to_string(f + 2) + " key 0x9C up\n";
  const std::string bo = "200 state Core State\n201 remote 1\n";
  const Outcome o = Run(start + HostLobby() + ana + LeaveAndEnd(2400), start + MemberLobby() + bo + LeaveAndEnd(2500),
                        "Ravenna", "Boreas");
  EXPECT_EQ(o.status[0], 0) << o.out[0];
  EXPECT_EQ(o.status[1], 0) << o.out[1];
  const auto anaEvents = integrationtest::ReadGameEvents(ana_ + "/events.log");
  const auto boEvents = integrationtest::ReadGameEvents(bo_ + "/events.log");
  using integrationtest::EventsOf;
  using integrationtest::GameEvent;
  EXPECT_FALSE(EventsOf(boEvents, "damage",
                        [](const GameEvent& e) { return e["target"] == "Boreas" && e["source"] == "Ravenna"; })
                   .empty())
      << "Ravenna's shots damage Boreas's mech on his machine";
  EXPECT_FALSE(
      EventsOf(boEvents, "death", [](const GameEvent& e) { return e["who"] == "Boreas" && e["killer"] == "Ravenna"; })
          .empty())
      << "Boreas dies with Ravenna as his killer";
  for (const auto* events : {&anaEvents, &boEvents})
    EXPECT_FALSE(EventsOf(*events, "message",
                          [](const GameEvent& e) {
                            return e["text"].find("Boreas") != std::string::npos &&
                                   e["text"].find("Ravenna") != std::string::npos;
                          })
                     .empty())
        << "both programs show the kill";
  EXPECT_FALSE(EventsOf(anaEvents, "remote", [](const GameEvent& e) { return e["change"] == "died"; }).empty());
  EXPECT_FALSE(EventsOf(anaEvents, "remote", [](const GameEvent& e) { return e["change"] == "respawned"; }).empty());
}

}  // namespace
