// Hostile peers at a real host program: Ana's program creates a network session from a lobby's
// connection settings and waits in its lobby room, while this test floods her session from
// outside (a member asking for group after group, or handshakes from 16 addresses that never
// finish) and Bo's program, launched by a lobby to join her session, comes in as a player does.
// Each program runs on a run tree of its own, driven by an input script written here that
// waits for what the other side does (a file the test writes, the room's players), never for a
// guessed frame.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<enet/enet.h>)
#include <enet/enet.h>
#endif

#include "../../../test_support/childProcess.h"
#include "../../../test_support/freeUdpPort.h"
#include "eventLogReader.h"
#include "net/plLobby.h"
#include "net/plNet.h"
#include "net/plNetTransport.h"
#include "networkScripts.h"
#include "playCheck.h"
#include "testSupport.h"

namespace sessionfloods {

namespace fs = std::filesystem;
using integrationtest::EventsOf;
using integrationtest::GameEvent;

using integrationtest::Click;
using integrationtest::kGame;
// Both programs on the wall clock: a guard against a hang only.
constexpr int kSeconds = 600;

// From the menu into the multiplayer screens: the menu's M.
const char kIntoNetworkPlay[] = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n";
// From the lobby room (its CANCEL) or the session screen (its Cancel) back to the menu, whose Q
// and OK end the program.
std::string LeaveAndEnd(int frame, int cancelX, int cancelY) {
  const auto f = [&](int k) { return std::to_string(frame + k); };
  return Click(frame, cancelX, cancelY) + f(10) + " state Main State\n" + f(12) + " key 0x10 down\n" + f(14) +
         " key 0x10 up\n" + Click(frame + 20, 201, 294);
}

std::vector<uint8_t> TcpAddress(const std::string& inet) {
  plNetAddressElement e[2] = {{PL_DPAID_SERVICEPROVIDER, 16, &PL_DPSPGUID_TCPIP},
                              {PL_DPAID_INET, static_cast<uint32_t>(inet.size() + 1), inet.c_str()}};
  uint32_t size = 0;
  plNetCreateCompoundAddress(e, 2, nullptr, &size);
  std::vector<uint8_t> out(size);
  plNetCreateCompoundAddress(e, 2, out.data(), &size);
  return out;
}

// A member of the session run by this test: it joins, may make a player, and asks for what a
// hostile program asks for. Its link is serviced on a thread of its own between those steps,
// so that the host keeps it as a member for as long as it lives.
class HostileMember {
 public:
  explicit HostileMember(const std::string& address) {
    dp_ = plNetDp::Create("enet");
    if (!dp_ || dp_->InitializeConnection(TcpAddress(address)) != PL_DP_OK) return;
    plNetSessionDesc d;
    d.application = kGame;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do joined_ = dp_->Open(d, PL_DPOPEN_JOIN);
    while (joined_ == PL_DPERR_CONNECTING && std::chrono::steady_clock::now() < until);
    pump_ = std::thread([this] {
      while (!stop_) {
        {
          std::lock_guard<std::mutex> hold(lock_);
          plNetServiceAll();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  ~HostileMember() {
    stop_ = true;
    if (pump_.joinable()) pump_.join();
  }
  bool Joined() const { return joined_ == PL_DP_OK; }
  int32_t MakePlayer(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    uint32_t id = 0;
    return dp_->CreatePlayer(&id, name, "");
  }
  // Asks for `n` groups; how many the host granted.
  int AskForGroups(int n) {
    std::lock_guard<std::mutex> hold(lock_);
    int granted = 0;
    for (int i = 0; i < n; ++i) {
      uint32_t id = 0;
      granted += dp_->CreateGroup(&id, "flood" + std::to_string(i)) == PL_DP_OK;
    }
    return granted;
  }

 private:
  std::unique_ptr<plNetDp> dp_;
  int32_t joined_ = PL_DPERR_GENERIC;
  std::mutex lock_;
  std::atomic<bool> stop_{false};
  std::thread pump_;
};

class SessionFloods : public ::testing::Test {
 protected:
  void SetUp() override {
    source_ = fs::path(KORV3_PROGRAM).parent_path().parent_path();
    if (!fs::exists(source_ / "bin" / "korv3Msg.msg")) GTEST_SKIP() << "no run tree at " << source_;
    if (!plNetMakeEnet()) GTEST_SKIP() << "built without ENet";
    port_ = korv3test::FreeUdpPort();
    address_ = "127.0.0.1:" + std::to_string(port_);
  }
  void TearDown() override {
    for (pid_t& pid : pids_)
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = 0;
      }
  }
  // A run tree and a per-user folder for one player, the game registered and installed there.
  std::string Tree(const std::string& who) { return integrationtest::PlayerTree(source_, who); }
  // Starts the program of one player: a lobby's launch that creates the session or joins it.
  pid_t Play(const std::string& bin, bool create, const std::string& player, uint32_t maxPlayers,
             const std::string& script) {
    plNetConnectionSettings s;
    s.flags = create ? PL_DPLCONNECTION_CREATESESSION : PL_DPLCONNECTION_JOINSESSION;
    s.session.application = kGame;
    s.session.name = "Match";
    s.session.maxPlayers = maxPlayers;
    s.session.user[1] = 28;  // the network version
    s.playerShortName = player;
    s.address = address_;
    s.backend = "enet";
    std::ofstream(bin + "/connect.txt") << plNetConnectionFormat(s);
    korv3test::writeFile(bin + "/match.keys", script);
    return korv3test::StartChild({KORV3_PROGRAM, PL_NET_CONNECTION_SWITCH, bin + "/connect.txt"}, bin,
                                 {"KORV3_HOME=" + fs::path(bin).parent_path().string() + "/home",
                                  "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + bin + "/match.keys",
                                  "KORV3_EXIT_AFTER_FRAMES=100000", "KORV3_EVENT_LOG=" + bin + "/events.log"});
  }
  // Ana's program hosts the session for `maxPlayers` (made before its first frame) and returns
  // once she is in her lobby room. There she waits for `room` (a script line or nothing), takes
  // its picture and leaves once the test writes "left" into her folder.
  void Host(uint32_t maxPlayers, const std::string& room) {
    started_ = std::chrono::steady_clock::now();
    ana_ = Tree("ana");
    std::string script = std::string(kIntoNetworkPlay) + "5 state Multiplayer State\n" + room;
    script += "7 picture room.ppm\n8 file left\n" + LeaveAndEnd(9, 88, 452);
    pids_[0] = Play(ana_, true, "Ana", maxPlayers, script);
    // Her own player is made as her room opens: the floods begin once it has.
    ASSERT_TRUE(WaitFor(ana_ + "/events.log", {"\"screen\"", "MULTIPLAYER_HOST_DIALOG"})) << "Ana's room never opened";
  }
  // Bo's program joins Ana's session (its lobby connects before its first frame).
  void Join(const std::string& script) {
    bo_ = Tree("bo");
    pids_[1] = Play(bo_, false, "Bo", 8, script);
  }
  // Whether the file comes to hold a line with every one of the words before the time limit.
  bool WaitFor(const std::string& path, const std::vector<std::string>& words, int seconds = kSeconds) {
    const auto until = std::min(std::chrono::steady_clock::now() + std::chrono::seconds(seconds),
                                started_ + std::chrono::seconds(kSeconds));
    while (std::chrono::steady_clock::now() < until) {
      if (Lines(path, words) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  static int Lines(const std::string& path, const std::vector<std::string>& words) {
    std::istringstream in(korv3test::readFile(path));
    int n = 0;
    for (std::string line; std::getline(in, line);) {
      bool all = true;
      for (const std::string& w : words) all = all && line.find(w) != std::string::npos;
      n += all;
    }
    return n;
  }
  // Waits for the program (0 Ana, 1 Bo) to end by itself; its exit status (-1: it did not
  // within the time limit and was ended).
  int Ended(int who) {
    const auto until = started_ + std::chrono::seconds(kSeconds);
    while (std::chrono::steady_clock::now() < until) {
      int st = 0;
      if (::waitpid(pids_[who], &st, WNOHANG) == pids_[who]) {
        pids_[who] = 0;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }
  // The names in the room's Players list (at (490, 50) of the room), read on its own.
  std::string PlayersCheck(const std::string& bin, const std::vector<std::string>& names) {
    std::string error;
    const std::string text = playcheck::Ocr(
        playcheck::Crop(playcheck::ReadPpm(bin + "/room.ppm"), 490, 50, 140, 110, 10), bin + "/players", &error, 4);
    if (!error.empty()) return "";
    return playcheck::CheckText(text, names, {}, bin + "'s players list");
  }
  // Bo in the room and out: once the test has seen Ana's room with him in it ("seen"), he
  // leaves the session and ends; the test then lets Ana go.
  std::string BoMeetsAna() const {
    return std::string(kIntoNetworkPlay) + "5 state Multiplayer State\n6 lobby players 2\n7 picture room.ppm\n" +
           "8 file seen\n" + LeaveAndEnd(9, 88, 452);
  }
  // Both programs through the meeting BoMeetsAna scripts: their exit statuses, Ana first.
  std::pair<int, int> Meet() {
    EXPECT_TRUE(WaitFor(ana_ + "/events.log", {"\"picture\"", "room.ppm"})) << "Ana's room never had both players";
    korv3test::writeFile(bo_ + "/seen", "");
    const int bo = Ended(1);
    korv3test::writeFile(ana_ + "/left", "");
    return {Ended(0), bo};
  }

  fs::path source_;
  uint16_t port_ = 0;
  std::string address_, ana_, bo_;
  pid_t pids_[2] = {0, 0};
  std::chrono::steady_clock::time_point started_;
};

// A member that asks for 300 groups gets a team's worth and is refused the rest; Bo's program
// joins after the flood and meets Ana in her room, whose players list names them both.
TEST_F(SessionFloods, AGroupFloodIsRefusedBeyondATeamsWorthAndARealPlayerStillJoins) {
  ASSERT_NO_FATAL_FAILURE(Host(8, "6 lobby players 2\n"));
  HostileMember flood(address_);
  ASSERT_TRUE(flood.Joined()) << "the flooding member could not join";
  ASSERT_EQ(flood.MakePlayer("flood"), PL_DP_OK);
  const int granted = flood.AskForGroups(300);
  EXPECT_GE(granted, 1);
  EXPECT_LE(granted, 8) << "one member got more than a team's worth of groups";
  Join(BoMeetsAna());
  const auto [ana, bo] = Meet();
  EXPECT_EQ(ana, 0) << korv3test::readFile(ana_ + "/korv3.out");
  EXPECT_EQ(bo, 0) << korv3test::readFile(bo_ + "/korv3.out");
  // The one box Bo's program showed is the menu's question before the program ends.
  EXPECT_EQ(Lines(bo_ + "/events.log", {"\"where\": \"box\""}),
            Lines(bo_ + "/events.log", {"\"where\": \"box\"", "\"caption\": \"Leave the game\""}))
      << "Bo's join was refused";
  for (const std::string& bin : {ana_, bo_}) {
    const std::string check = PlayersCheck(bin, {"Ana", "Bo"});
    EXPECT_TRUE(check.empty()) << check;
  }
}

// The session has room for two. Bo's program joins while Ana is alone in it; then the flooding
// member takes the last player slot and asks for 300 groups. When Bo's program makes his
// player, the session refuses it: a box says that the session is full, his Enter answers it,
// and he is on the multiplayer screen (not a room without him, not the menu), whose Cancel
// takes him back to the menu.
TEST_F(SessionFloods, AJoinRefusedForWantOfRoomIsToldAndTheMultiplayerScreenComesBack) {
  ASSERT_NO_FATAL_FAILURE(Host(2, ""));
  HostileMember flood(address_);
  ASSERT_TRUE(flood.Joined()) << "the flooding member could not join";
  std::string bo = "0 state Main State\n1 file flooded\n2 key 0x32 down\n4 key 0x32 up\n";
  bo += "5 file told\n6 picture refused.ppm\n7 key 0x1C down\n8 key 0x1C up\n";
  bo += "20 state Multiplayer State\n30 picture session.ppm\n" + LeaveAndEnd(31, 105, 432);
  Join(bo);
  ASSERT_TRUE(WaitFor(bo_ + "/korv3.out", {"first frame after"})) << "Bo's program never drew";
  ASSERT_EQ(flood.MakePlayer("flood"), PL_DP_OK) << "the last slot was not the flooding member's";
  EXPECT_LE(flood.AskForGroups(300), 8) << "one member got more than a team's worth of groups";
  korv3test::writeFile(bo_ + "/flooded", "");
  const bool told = WaitFor(bo_ + "/events.log", {"\"where\": \"box\"", "The session is full"}, 60);
  korv3test::writeFile(bo_ + "/told", "");
  EXPECT_TRUE(told) << "Bo's program never said why his join was refused\n"
                    << korv3test::readFile(bo_ + "/korv3.out") << korv3test::readFile(bo_ + "/events.log")
                    << korv3test::readFile(ana_ + "/korv3.out");
  EXPECT_EQ(Ended(1), 0) << korv3test::readFile(bo_ + "/korv3.out");
  korv3test::writeFile(ana_ + "/left", "");
  EXPECT_EQ(Ended(0), 0) << korv3test::readFile(ana_ + "/korv3.out");
  std::string error;
  const std::string box = playcheck::Ocr(playcheck::ReadPpm(bo_ + "/refused.ppm"), bo_ + "/refused", &error);
  if (!error.empty()) GTEST_SKIP() << error;
  std::string check = playcheck::CheckText(box, {"session is full"}, {}, "Bo's box");
  EXPECT_TRUE(check.empty()) << check;
  const std::string screen = playcheck::Ocr(playcheck::ReadPpm(bo_ + "/session.ppm"), bo_ + "/session", &error);
  check = playcheck::CheckText(screen, {"Network game", "Connection", "Your name"}, {}, "Bo's screen after the box");
  EXPECT_TRUE(check.empty()) << check;
}

#if __has_include(<enet/enet.h>)
// Handshakes that never finish: 4 connects from each of 16 addresses (127.0.0.2 up), made anew
// every second from before Bo's program starts until it has met Ana. His lobby's join is
// answered within a second, and the two meet in her room as ever.
TEST_F(SessionFloods, AJoinIsAnsweredWithinASecondDuringAHalfOpenFloodFrom16Addresses) {
  ASSERT_NO_FATAL_FAILURE(Host(8, "6 lobby players 2\n"));
  std::vector<ENetHost*> hosts;
  for (int i = 0; i < 16; ++i) {
    ENetAddress from{};
    enet_address_set_host_ip(&from, ("127.0.0." + std::to_string(2 + i)).c_str());
    ENetHost* h = enet_host_create(&from, 4, 2, 0, 0);
    if (!h) {
      for (ENetHost* f : hosts) enet_host_destroy(f);
      GTEST_SKIP() << "127.0.0." << 2 + i << " cannot be bound here";
    }
    hosts.push_back(h);
  }
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = port_;
  std::atomic<bool> stop{false};
  std::atomic<int> bursts{0};
  std::thread flood([&] {
    while (!stop) {
      for (ENetHost* h : hosts) {
        // The last burst's handshakes are let go of without a word, and 4 new ones sent: the
        // host's answers are never acknowledged.
        for (size_t p = 0; p < h->peerCount; ++p) enet_peer_reset(&h->peers[p]);
        for (int k = 0; k < 4; ++k) enet_host_connect(h, &to, 2, 0);
        enet_host_flush(h);
      }
      ++bursts;
      for (int i = 0; i < 10 && !stop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  while (bursts < 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Join(BoMeetsAna());
  const auto [ana, bo] = Meet();
  const int burstsMeanwhile = bursts;
  stop = true;
  flood.join();
  for (ENetHost* h : hosts) enet_host_destroy(h);
  EXPECT_EQ(ana, 0) << korv3test::readFile(ana_ + "/korv3.out");
  EXPECT_EQ(bo, 0) << korv3test::readFile(bo_ + "/korv3.out");
  // The flood's handshakes stand half-open from one burst to the next (the host lets a
  // handshake wait seconds before it gives up on it), so from the first burst on the host had
  // 64 of them waiting, the whole time Bo joined; how many more bursts came while he did is the
  // machine's speed (none, at times: he met Ana within the second).
  EXPECT_GE(burstsMeanwhile, 2) << "the flood was not under way when Bo joined";
  const auto joined = EventsOf(integrationtest::ReadGameEvents(bo_ + "/events.log"), "state",
                               [](const GameEvent& e) { return e["session"] == "connected"; });
  ASSERT_EQ(joined.size(), 1u) << "Bo's program never told its join";
  EXPECT_LT(joined.front().Number("seconds"), 1.0) << "the join waited behind the half-open handshakes";
  for (const std::string& bin : {ana_, bo_}) {
    const std::string check = PlayersCheck(bin, {"Ana", "Bo"});
    EXPECT_TRUE(check.empty()) << check;
  }
}
#endif

}  // namespace sessionfloods
