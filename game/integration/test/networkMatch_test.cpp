// Two copies of the program play one network game over ENet on 127.0.0.1, each on a run tree
// of its own, launched by a lobby's connection settings (Ana creates the session, Bo joins it)
// and driven by input scripts written here: each goes straight into the lobby room with a
// pilot of its player's name; Ana sets the weight limit to the sample chassis' 55 tons, locks the
// settings and gets ready, Bo gets ready once the lock has reached him, Ana starts; both load
// the sample world's network mission, wait until they see the other's mech, leave through the
// network game's box and end from the main menu. The scripts wait for what the other program
// does ("lobby ..." and "remote ..." lines), never for a guessed frame. The test ends what is
// still running after its time limit, by process id. A second match is cut short: Bo's program
// ends in the middle of it and Ana leaves through the network game's box. Others kill one of the
// programs mid-match, throw random datagrams at the host, or put a relay of the test's own that
// loses and delays between the two.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../../test_support/childProcess.h"
#include "../../../test_support/freeUdpPort.h"
#include "eventLogReader.h"
#include "net/plLobby.h"
#include "net/plNet.h"
#include "networkScripts.h"
#include "playCheck.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

using integrationtest::Click;
using integrationtest::kGame;
// The whole match, both programs, on the wall clock: only a guard against a hang, long enough
// for a match on a loaded machine (CTest's own limit is 1200 s).
constexpr int kSeconds = 900;

pid_t Start(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& env) {
  return korv3test::StartChild(args, cwd, env);
}

// The in-mission box's OK: the mission draws 800 x 600, and the box's 640 x 480 definition
// stands in its middle, 80 and 60 pixels in (its OK at (201, 294) of the definition).
std::string ClickBoxOk(int frame) { return Click(frame, 80 + 201, 60 + 294); }

// A lobby's launch goes straight to the lobby room (its pilot is the one named like the
// player): the menu's M, then what the player does there. Then the mission until the other's
// mech is there, and on to its 5-minute limit: the game ends by itself on both machines (the
// script presses nothing, it only waits for the end) and the lobby room comes back with the
// match's scores (result.ppm, once the other is back in it);
// then what `after` says (the other's picture must be taken before this one leaves), CANCEL
// leaves the session, and the menu's Q and OK end the program.
std::string Script(const std::string& lobby, const std::string& after) {
  std::string s = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n" + lobby;
  s += "200 state Core State\n201 remote 1\n202 picture match.ppm\n";
  s += "203 wait state match=ended why=\"time limit\" limit 900\n209 picture over.ppm\n";
  s += "210 state Multiplayer State\n211 lobby players 2\n212 picture result.ppm\n" + after;
  s += Click(240, 88, 452);  // CANCEL
  s += "250 state Main State\n252 key 0x10 down\n254 key 0x10 up\n";
  s += Click(260, 201, 294);  // OK: the program ends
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
  std::string Tree(const std::string& who) { return integrationtest::PlayerTree(source_, who); }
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
  // The player's program; `more` adds to its environment (a scenario option of that machine's).
  pid_t Play(const std::string& bin, const std::string& connect, const std::string& script,
             const std::vector<std::string>& more = {}) {
    korv3test::writeFile(bin + "/match.keys", script);
    std::vector<std::string> env = {"KORV3_HOME=" + fs::path(bin).parent_path().string() + "/home",
                                    "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + bin + "/match.keys",
                                    "KORV3_EXIT_AFTER_FRAMES=200000", "KORV3_EVENT_LOG=" + bin + "/events.log"};
    env.insert(env.begin(), more.begin(), more.end());
    return Start({KORV3_PROGRAM, PL_NET_CONNECTION_SWITCH, connect}, bin, env);
  }

  // Ana hosts and Bo joins, each driven by its script; their process ids, Ana first.
  // Bo's lobby names boAddress when it is given (a proxy in front of Ana's session).
  void Launch(const std::string& anaScript, const std::string& boScript, const std::string& anaName,
              const std::string& boName, uint16_t port = 0, const std::string& boAddress = "") {
    port_ = port ? port : korv3test::FreeUdpPort();
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    ana_ = Tree("ana");
    bo_ = Tree("bo");
    pids_[0] = Play(ana_, Settings(ana_, true, anaName, address), anaScript, env_[0]);
    // Bo's lobby joins the session Ana made: her program makes it before its first frame, which
    // its log tells.
    for (int i = 0; i < 600 && korv3test::readFile(ana_ + "/korv3.out").find("first frame after") == std::string::npos;
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pids_[1] = Play(bo_, Settings(bo_, false, boName, boAddress.empty() ? address : boAddress), boScript, env_[1]);
    started_ = std::chrono::steady_clock::now();
  }

  // Waits until both programs have ended (or the time limit ended them); their statuses and
  // logs. A program the test killed has the status -1.
  Outcome Finish() {
    Outcome o;
    for (int i = 0; i < 2; ++i)
      if (killed_[i]) o.status[i] = -1;
    const auto until = started_ + std::chrono::seconds(seconds_);
    while ((o.status[0] == -2 || o.status[1] == -2) && std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < 2; ++i) {
        int st = 0;
        if (o.status[i] == -2 && ::waitpid(pids_[i], &st, WNOHANG) == pids_[i])
          o.status[i] = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (int i = 0; i < 2; ++i)
      if (o.status[i] == -2) {
        ::kill(pids_[i], SIGKILL);
        ::waitpid(pids_[i], nullptr, 0);
      }
    o.out[0] = korv3test::readFile(ana_ + "/korv3.out");
    o.out[1] = korv3test::readFile(bo_ + "/korv3.out");
    return o;
  }

  Outcome Run(const std::string& anaScript, const std::string& boScript, const std::string& anaName = "Ana",
              const std::string& boName = "Bo") {
    Launch(anaScript, boScript, anaName, boName);
    return Finish();
  }

  // The lines of the program's event log that hold every one of the words.
  static int Lines(const std::string& bin, const std::vector<std::string>& words) {
    std::istringstream in(korv3test::readFile(bin + "/events.log"));
    int n = 0;
    for (std::string line; std::getline(in, line);)
      n += std::all_of(words.begin(), words.end(),
                       [&](const std::string& w) { return line.find(w) != std::string::npos; });
    return n;
  }

  // Seconds until the program's event log holds more than `before` lines with every one of the
  // words (-1: not within the limit, or the time limit of the whole match ran out).
  double SecondsUntil(const std::string& bin, const std::vector<std::string>& words, double limit, int before = 0) {
    const auto from = std::chrono::steady_clock::now();
    for (;;) {
      if (Lines(bin, words) > before)
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
      const auto now = std::chrono::steady_clock::now();
      if (std::chrono::duration<double>(now - from).count() > limit || now > started_ + std::chrono::seconds(seconds_))
        return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // Watches the programs' logs until each of the conditions is met or `limit` seconds pass (or
  // the time limit of the whole match runs out): for each, the real seconds since the watch
  // began at which the log in bins[i] first held a line with every one of words[i] (-1: never).
  std::vector<double> Watch(const std::vector<std::string>& bins, const std::vector<std::vector<std::string>>& words,
                            double limit) {
    const auto from = std::chrono::steady_clock::now();
    std::vector<double> at(words.size(), -1);
    for (;;) {
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
      bool all = true;
      for (size_t i = 0; i < words.size(); ++i) {
        if (at[i] < 0 && Lines(bins[i], words[i]) > 0) at[i] = now;
        all = all && at[i] >= 0;
      }
      if (all || now > limit || std::chrono::steady_clock::now() > started_ + std::chrono::seconds(seconds_)) return at;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // Ends one of the two programs at once, as a crash or a pulled cable would.
  void Kill(int who) {
    ::kill(pids_[who], SIGKILL);
    ::waitpid(pids_[who], nullptr, 0);
    killed_[who] = true;
  }

  fs::path source_;
  std::string ana_, bo_;
  pid_t pids_[2] = {0, 0};
  bool killed_[2] = {false, false};
  uint16_t port_ = 0;  // the session's, on 127.0.0.1
  std::chrono::steady_clock::time_point started_;
  int seconds_ = kSeconds;  // the time limit of the match
  // What each program's environment has besides (a scenario option of that machine's), Ana's first.
  std::vector<std::string> env_[2];
};

// Lowers the priority of every thread the program has (threads it starts later take that of
// the thread that starts them).
void Lower(pid_t pid, int nice) {
  std::error_code gone;
  for (fs::directory_iterator task("/proc/" + std::to_string(pid) + "/task", gone), end; !gone && task != end;
       task.increment(gone))
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(std::atoi(task->path().filename().c_str())), nice);
}

// The lobby room's scores list ("name ( kills )" a line, at (490, 184) of the room) on its own,
// and read with its blanks dropped: "Ravenna(1)".
playcheck::Picture ScoresList(const playcheck::Picture& room) { return playcheck::Crop(room, 490, 184, 140, 110, 10); }
std::string ScoresRead(const playcheck::Picture& room, const std::string& work, std::string* error) {
  std::string text = playcheck::Ocr(ScoresList(room), work, error);
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
  return text;
}

// The set-1 scan code of a lower-case letter or a blank.
int KeyOf(char c) {
  static const char* const kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const int kFirst[] = {0x10, 0x1E, 0x2C};
  if (c == ' ') return 0x39;
  for (int r = 0; r < 3; ++r)
    if (const char* p = std::strchr(kRows[r], c)) return kFirst[r] + static_cast<int>(p - kRows[r]);
  return 0x39;
}

// The keys that type the word (lower-case letters) into the field that has the keyboard, a key
// each 2 frames from `frame`, and Enter after them: 2 x (length + 1) frames.
std::string TypeLine(int frame, const std::string& word) {
  std::string s;
  for (char c : word) {
    const std::string key = " key " + std::to_string(KeyOf(c));
    s += std::to_string(frame) + key + " down " + c + "\n" + std::to_string(frame + 1) + key + " up\n";
    frame += 2;
  }
  return s + std::to_string(frame) + " key 0x1C down\n" + std::to_string(frame + 1) + " key 0x1C up\n";
}

// Ana, once Bo is in the room: the weight limit down from 90 to 55 tons (seven steps of the
// left arrow), the time limit to 5 minutes, LOCK and the box's OK, READY, and START once
// everyone is ready.
// With `readyPicture` she takes that picture once everyone is ready. With `chat` she then types
// that line into the chat field (clicked at (60, 398)), sends it with Enter and starts once the
// other has answered "thanks" (by then his room has shown her line).
std::string HostLobby(const std::string& chat = "", const std::string& readyPicture = "") {
  std::string host = "10 lobby players 2\n";
  for (int i = 0; i < 7; ++i) host += Click(12 + 8 * i, 138, 138);
  host += Click(70, 138, 112);  // the time limit down from 10 to 5 minutes
  host += Click(80, 261, 273);  // LOCK
  host += Click(90, 201, 294);  // OK: lock them
  host += "100 lobby locked\n";
  host += Click(101, 458, 452);  // READY
  host += "110 lobby startable\n";
  if (!readyPicture.empty()) host += "110 picture " + readyPicture + "\n";
  if (chat.empty()) return host + Click(111, 548, 452);  // START
  host += Click(111, 60, 398) + TypeLine(118, chat) + "150 lobby chat thanks\n";
  return host + Click(151, 548, 452);  // START
}

// Bo: READY once the lock reached him; the host's start takes him into the mission.
std::string MemberLobby() { return "10 lobby locked\n" + Click(11, 458, 452); }

// The lobby room kept in step on both machines: Ana changes the settings and locks them, both
// get ready (Ana's room shows each of them ready), then she types "welcome" in the chat; Bo's
// room shows her line, the 5-minute time limit and the 55-ton weight limit as hers does, and
// both players, and he answers "thanks" before she starts. The match ends by its time limit on
// both, and each room shows the same result: no kills for either.
TEST_F(NetworkMatch, TwoProgramsJoinStartAndSeeEachOthersMech) {
  const std::string member = "10 lobby locked\n" + Click(11, 458, 452) +
                             "20 lobby chat welcome\n21 picture room.ppm\n" + Click(22, 60, 398) +
                             TypeLine(29, "thanks");
  // Back in the room after the match, each takes the picture once the other is back in his room;
  // then Ana says "done" in the chat, Bo, once he reads it, says "bye" and leaves at once, and
  // she leaves once she reads that.
  const std::string anaEnd = Click(213, 60, 398) + TypeLine(220, "done") + "235 lobby chat bye\n";
  const std::string boEnd = "213 lobby chat done\n" + Click(214, 60, 398) + TypeLine(221, "bye");
  const Outcome o = Run(Script(HostLobby("welcome", "ready.ppm"), anaEnd), Script(member, boEnd));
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
  for (const std::string& bin : {ana_, bo_})
    EXPECT_EQ(Lines(bin, {"\"message\"", "Time is up: the game is over."}), 1) << bin;
  EXPECT_TRUE(fs::exists(ana_ + "/match.ppm"));
  EXPECT_TRUE(fs::exists(bo_ + "/match.ppm"));
  std::string error;
  const playcheck::Picture room = playcheck::ReadPpm(bo_ + "/room.ppm");
  const struct {
    int x, y, w, h;
    std::vector<std::string> words;
    const char* what;
  } boxes[] = {
      {40, 276, 150, 112, {"welcome"}, "Bo's chat list"},
      {490, 50, 140, 110, {"Ana", "Bo"}, "Bo's players list"},
  };
  for (const auto& b : boxes) {
    const std::string text = playcheck::Ocr(playcheck::Crop(room, b.x, b.y, b.w, b.h, 10), bo_ + "/room", &error);
    if (!error.empty()) GTEST_SKIP() << error;
    const std::string check = playcheck::CheckText(text, b.words, {}, b.what);
    EXPECT_TRUE(check.empty()) << check;
  }
  // Her settings on his screen: the time and weight limit boxes alike to the pixel on both.
  const playcheck::Picture anaRoom = playcheck::ReadPpm(ana_ + "/ready.ppm");
  for (const int y : {102, 128})
    EXPECT_TRUE(playcheck::Crop(room, 152, y, 128, 20).rgb == playcheck::Crop(anaRoom, 152, y, 128, 20).rgb)
        << "Bo's room shows another setting than Ana's at y " << y;
  // Ana's players list once both are ready: the host's row ("(host)") and Bo's read "(ready)",
  // and no row writes out its colour as markup.
  const std::string ready = playcheck::Ocr(
      playcheck::Crop(playcheck::ReadPpm(ana_ + "/ready.ppm"), 490, 50, 140, 110, 10), ana_ + "/ready", &error, 4);
  std::string squeezed;
  for (char c : ready)
    if (!std::isspace(static_cast<unsigned char>(c))) squeezed += c;
  const std::string readyCheck =
      playcheck::CheckText(squeezed, {"Ana(host)(ready)", "Bo(ready)"}, {"++", "{", "}"}, "Ana's players list");
  EXPECT_TRUE(readyCheck.empty()) << readyCheck;
  // The same result on both: the scores lists alike to the pixel, both names in them (their
  // career lines above say no kills).
  EXPECT_EQ(Lines(bo_, {"\"match\": \"ended\"", "host left"}), 0) << "Bo lost the host's link mid-match";
  ASSERT_TRUE(fs::exists(ana_ + "/result.ppm") && fs::exists(bo_ + "/result.ppm")) << "a room after the match unseen";
  const playcheck::Picture resultAna = playcheck::ReadPpm(ana_ + "/result.ppm"),
                           resultBo = playcheck::ReadPpm(bo_ + "/result.ppm");
  EXPECT_TRUE(ScoresList(resultAna).rgb == ScoresList(resultBo).rgb) << "the two rooms show different scores";
  const std::string text = ScoresRead(resultAna, ana_ + "/result", &error);
  const std::string check = playcheck::CheckText(text, {"Ana", "Bo"}, {}, "Ana's result");
  EXPECT_TRUE(check.empty()) << check;
  // No screen of the match (the network game screen, the lobby room, the network briefing, the
  // mission, the room after it) cut a text at its box on either machine.
  for (const std::string& bin : {ana_, bo_}) {
    std::istringstream err(korv3test::readFile(bin + "/korv3.err"));
    for (std::string line; std::getline(err, line);)
      EXPECT_EQ(line.find("is cut at its box"), std::string::npos) << bin << ": " << line;
  }
}

TEST_F(NetworkMatch, AProgramCutOffMidMatchLetsGoOfItAndTheOtherLeavesThroughItsBox) {
  // Bo's program ends while Ana's mech is in his mission: the leak checker (which fails the
  // program's status) finds nothing of it left. Ana, 300 frames into her mission and once Bo
  // has seen her mech (the test then writes "seen" into her folder; his mission may start
  // long after hers), opens the network game's box with Escape and clicks its OK: she is back
  // at the menu long before the time limit. (She waits for the file, not for his mech: Bo may
  // be gone before her mission starts.)
  std::string ana = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n" + HostLobby();
  ana += "200 state Core State\n499 file seen\n";
  ana += "500 key 0x01 down\n502 key 0x01 up\n503 picture box.ppm\n";
  ana += ClickBoxOk(504);  // the network game and the session end
  ana += "520 state Main State\n522 key 0x10 down\n524 key 0x10 up\n";
  ana += Click(530, 201, 294);  // OK: the program ends
  std::string bo = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n" + MemberLobby();
  bo += "200 state Core State\n201 remote 1\n202 quit\n";
  Launch(ana, bo, "Ana", "Bo");
  SecondsUntil(bo_, {"\"remote\"", "Ana", "seen"}, kSeconds);
  korv3test::writeFile(ana_ + "/seen", "");
  const Outcome o = Finish();
  const std::string &outAna = o.out[0], &outBo = o.out[1];
  EXPECT_EQ(o.status[0], 0) << "Ana's program\n" << outAna;
  EXPECT_EQ(o.status[1], 0) << "Bo's program\n" << outBo;
  EXPECT_NE(outBo.find("Remote mech: Ana"), std::string::npos) << outBo;
  EXPECT_NE(outBo.find("Core State: "), std::string::npos) << outBo;
  EXPECT_EQ(outAna.find("Network game over"), std::string::npos) << "the time limit ended Ana's game\n" << outAna;
  EXPECT_NE(outAna.find("Core State: "), std::string::npos) << outAna;
  // The box stands in the middle of her mission's picture, its question and buttons readable.
  const playcheck::Picture box = playcheck::ReadPpm(ana_ + "/box.ppm");
  ASSERT_FALSE(box.rgb.empty()) << "Ana's box unseen";
  std::string error;
  const std::string words =
      playcheck::Ocr(playcheck::Crop(box, (box.width - 640) / 2 + 160, (box.height - 480) / 2 + 150, 320, 160, 8),
                     ana_ + "/box", &error);
  if (!error.empty()) GTEST_SKIP() << error;
  const std::string check = playcheck::CheckText(words, {"leave the game", "OK", "Cancel"}, {}, "Ana's box");
  EXPECT_TRUE(check.empty()) << check;
}

// The way out of a mission for a player: Escape opens the network game's box, whose OK leaves
// the network game and the session for the menu, and the menu's Q and OK end the program.
std::string LeaveAndEnd(int frame) {
  const auto f = [&](int k) { return std::to_string(frame + k); };
  std::string s = f(0) + " key 0x01 down\n" + f(2) + " key 0x01 up\n";
  s += ClickBoxOk(frame + 3);
  s += f(20) + " state Main State\n" + f(22) + " key 0x10 down\n" + f(24) + " key 0x10 up\n";
  s += Click(frame + 30, 201, 294);  // OK: the program ends
  return s;
}

// The lobby's map list steps on from the valley to the lake basin ("Ember Lake", two clicks of
// its right arrow): both programs load that world's network mission, see each other's mech and
// stand on its ring of spawn points, 190 units round the middle of the level ground; then each
// leaves through the network game's box.
TEST_F(NetworkMatch, TwoProgramsMeetOnTheLakeBasinsMapAtItsSpawnPoints) {
  const std::string start = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n";
  std::string host = "10 lobby players 2\n" + Click(12, 292, 60) + Click(18, 292, 60);
  for (int i = 0; i < 7; ++i) host += Click(24 + 8 * i, 138, 138);
  host += Click(80, 138, 112);  // the time limit down from 10 to 5 minutes
  host += Click(86, 261, 273);  // LOCK
  host += Click(92, 201, 294);  // OK: lock them
  host += "100 lobby locked\n" + Click(101, 458, 452) + "110 lobby startable\n" + Click(111, 548, 452);
  const std::string meet = "200 state Core State\n201 remote 1\n202 picture match.ppm\n";
  // The host stays a little longer, so that the member sees its mech whatever their paces.
  const Outcome o = Run(start + host + meet + LeaveAndEnd(500), start + MemberLobby() + meet + LeaveAndEnd(300));
  const std::string &outAna = o.out[0], &outBo = o.out[1];
  EXPECT_EQ(o.status[0], 0) << "Ana's program\n" << outAna;
  EXPECT_EQ(o.status[1], 0) << "Bo's program\n" << outBo;
  EXPECT_NE(outAna.find("Launch: brief_mpc21 ok"), std::string::npos) << outAna;
  EXPECT_NE(outBo.find("Launch: brief_mpc21 ok"), std::string::npos) << outBo;
  EXPECT_NE(outAna.find("Remote mech: Bo"), std::string::npos) << outAna;
  EXPECT_NE(outBo.find("Remote mech: Ana"), std::string::npos) << outBo;
  for (const std::string& bin : {ana_, bo_}) {
    const auto launched = integrationtest::EventsOf(integrationtest::ReadGameEvents(bin + "/events.log"), "state",
                                                    [](const auto& e) { return e["mission"] == "launched"; });
    ASSERT_FALSE(launched.empty()) << bin;
    const double r = std::hypot(launched.front().Number("x"), launched.front().Number("z") + 90.0);
    EXPECT_NEAR(r, 190.0, 12.0) << bin << ": the mech starts on the ring of spawn points";
  }
}

// The strongly red pixels of the picture white, the rest black: the HUD's words about an enemy
// picked out of whatever the view shows behind them.
playcheck::Picture RedWords(playcheck::Picture p) {
  for (size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
    const bool red = p.rgb[i] > 150 && p.rgb[i] - std::max(p.rgb[i + 1], p.rgb[i + 2]) > 100;
    std::fill_n(p.rgb.begin() + static_cast<long>(i), 3, red ? uint8_t{255} : uint8_t{0});
  }
  return p;
}

// A network match that plays, on the lake basin's level ground (the lobby's map list two clicks
// on from the valley): both players meet in the lobby room, whose Players list names them both
// and whose map box the lake's; in the mission each sees the other's mech within 10 s of both
// being in it, walks toward him, targets him with the target key (E) and reads his name on the
// screen 20 s in.
TEST_F(NetworkMatch, EachPlayerSeesAndTargetsTheOthersMech) {
  const std::string start = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n";
  std::string host = "10 lobby players 2\n" + Click(12, 292, 60) + Click(18, 292, 60);
  for (int i = 0; i < 7; ++i) host += Click(24 + 8 * i, 138, 138);
  host += Click(80, 138, 112);  // the time limit down from 10 to 5 minutes
  host += Click(86, 261, 273);  // LOCK
  host += Click(92, 201, 294);  // OK: lock them
  host += "100 lobby locked\n100 picture lobby.ppm\n" + Click(101, 458, 452) + "110 lobby startable\n" +
          Click(111, 548, 452);
  // The member's room once the lock has brought him the host's settings.
  const std::string member = "6 lobby players 2\n10 lobby locked\n10 picture lobby.ppm\n" + Click(11, 458, 452);
  // The two spawn points face each other, some 130 m apart: each walks toward the other until he
  // is 95 m off, stops and puts the crosshair on him, targeted (E).
  const std::string ana =
      "200 state Core State\n201 remote 1\n330 walk to Boreas within 95 limit 30\n331 stop\n790 face Boreas\n";
  const std::string bo =
      "200 state Core State\n201 remote 1\n340 walk to Ravenna within 95 limit 30\n341 stop\n790 face Ravenna\n";
  // Each takes his picture, then leaves once the test has seen both pictures taken (it writes
  // "pictured" into both folders): whichever leaves first, the other's picture is already his.
  const std::string see = "830 picture sees.ppm\n831 file pictured\n" + LeaveAndEnd(832);
  const std::vector<std::vector<std::string>> watched = {
      {"\"launched\""}, {"\"remote\"", "Boreas", "seen"}, {"\"launched\""}, {"\"remote\"", "Ravenna", "seen"}};
  Launch(start + host + ana + see, start + member + bo + see, "Ravenna", "Boreas");
  const std::vector<double> at = Watch({ana_, ana_, bo_, bo_}, watched, 180);
  const std::vector<double> pictured =
      Watch({ana_, bo_}, {{"\"picture\"", "sees.ppm"}, {"\"picture\"", "sees.ppm"}}, kSeconds);
  for (const std::string& bin : {ana_, bo_}) korv3test::writeFile(bin + "/pictured", "");
  const Outcome o = Finish();
  EXPECT_GE(*std::min_element(pictured.begin(), pictured.end()), 0) << "a picture of the target never taken";
  EXPECT_EQ(o.status[0], 0) << o.out[0];
  EXPECT_EQ(o.status[1], 0) << o.out[1];
  // Each program's clock runs at its own pace (1/30 s a frame, however long the frame takes),
  // and each starts when its own load ends: the times are real seconds from the later start.
  ASSERT_GE(at[0], 0) << "Ravenna's mission never started";
  ASSERT_GE(at[2], 0) << "Boreas's mission never started";
  const double bothIn = std::max(at[0], at[2]);
  EXPECT_GE(at[1], 0) << "Ravenna never saw Boreas's mech";
  EXPECT_LT(at[1] - bothIn, 10);
  EXPECT_GE(at[3], 0) << "Boreas never saw Ravenna's mech";
  EXPECT_LT(at[3] - bothIn, 10);
  // They walked toward each other: Ravenna's log places both mechs every second.
  const auto anaMoves = integrationtest::EventsOf(integrationtest::ReadGameEvents(ana_ + "/events.log"), "move");
  std::vector<double> apart;
  for (size_t i = 0; i + 1 < anaMoves.size(); ++i)
    if (anaMoves[i]["vehicle"] == "Ravenna" && anaMoves[i + 1]["vehicle"] == "Boreas" &&
        anaMoves[i].Time() == anaMoves[i + 1].Time())
      apart.push_back(std::hypot(anaMoves[i].Number("x") - anaMoves[i + 1].Number("x"),
                                 anaMoves[i].Number("z") - anaMoves[i + 1].Number("z")));
  ASSERT_GE(apart.size(), 2u) << "Ravenna's log places the two mechs at most once";
  EXPECT_GT(apart.front(), 110) << "the mechs start on the ring of spawn points";
  EXPECT_LT(apart.back(), apart.front() - 40) << "the mechs walked toward each other";
  EXPECT_GT(apart.back(), 40) << "the mechs stopped apart";
  for (const std::string& who : {ana_, bo_}) {
    std::string error;
    const std::string text = playcheck::Ocr(playcheck::ReadPpm(who + "/lobby.ppm"), who + "/lobby", &error);
    if (!error.empty()) GTEST_SKIP() << error;
    const std::string check = playcheck::CheckText(text, {"Ravenna", "Boreas"}, {}, who + "'s lobby room");
    EXPECT_TRUE(check.empty()) << check;
    // The map's name whole inside its box (132 x 24 from (150, 48)), read on its own.
    const std::string map = playcheck::Ocr(
        playcheck::Crop(playcheck::ReadPpm(who + "/lobby.ppm"), 152, 50, 128, 20, 10), who + "/map", &error);
    const std::string mapCheck = playcheck::CheckText(map, {"Ember Lake"}, {}, who + "'s map box");
    EXPECT_TRUE(mapCheck.empty()) << mapCheck;
  }
  for (const auto& [who, other] : {std::pair{ana_, std::string("Boreas")}, std::pair{bo_, std::string("Ravenna")}}) {
    std::string error;
    // The target panel at the lower left (the name and chassis above the cockpit console), read on
    // its own and by its red words alone: the cockpit view puts the land behind them, against
    // which their reading comes apart.
    const std::string text = playcheck::Ocr(
        RedWords(playcheck::Crop(playcheck::ReadPpm(who + "/sees.ppm"), 0, 462, 300, 42)), who + "/sees", &error);
    if (!error.empty()) GTEST_SKIP() << error;
    const std::string check = playcheck::CheckText(text, {other, "Threnn"}, {"left the game"}, who + "'s target");
    EXPECT_TRUE(check.empty()) << check;
  }
}

// The scripts of a match that plays to a kill, Ravenna's and Boreas's: with unlimited ammunition
// ticked in the room, Ravenna plays as a player does, by what her screen shows: she walks toward
// Boreas, who stands still where the match started him, face to face with her down the
// valley's road, until he is 90 m off, stops, and fires every weapon at him (the alpha strike
// whenever the crosshair is on him, the coolant flushed as she runs hot) with the crosshair on
// the middle of his torso, until she sees his mech collapse: his centre torso goes. She then
// waits until he stands up again at his spawn point and stops firing, long before a second kill
// could be due. The match ends by its time limit of 5 minutes (Boreas's program may run far
// ahead of hers). The kill limit cannot end it sooner with the respawn seen: a free-for-all
// room's kill list steps from 1 (the kill ends the match before he stands up again) to 5, and
// five kills, each respawned mech whole again and Ravenna hot from the last fight, take as long
// to play as the idle minutes of the time limit (some 135 s against 140 s on two cores).
// With KillEnd::KillLimit the host sets the kill limit to 1 in the room instead: the kill ends
// the match on both machines.
// Either way each program shows that the game is over (over.ppm) and goes back to the lobby room
// by itself, the scripts only waiting for it; the room's scores list is the match's result
// (result.ppm), and each leaves the session from there.
// With KillEnd::HostLeaves Ravenna closes her program once she has seen him stand again (the
// time limit's end is the plain match's to show): Boreas's program says that she left, goes
// back to the menu and is closed there.
enum class KillEnd { TimeLimit, KillLimit, HostLeaves };

std::pair<std::string, std::string> KillScripts(KillEnd end = KillEnd::TimeLimit) {
  const bool toKillLimit = end == KillEnd::KillLimit;
  const std::string start = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n";
  std::string ana = "200 state Core State\n201 remote 1\n";
  ana += "210 walk to Boreas within 90 limit 90\n211 picture near.ppm\n212 stop\n";
  ana += "213 face Boreas\n214 picture aim.ppm\n";
  ana += "215 fire all at Boreas limit 150\n216 picture firing.ppm\n";
  if (!toKillLimit) ana += "217 wait remote mech=Boreas change=respawned limit 30\n218 picture after.ppm\n";
  // Out of the lobby room: CANCEL, the menu's Q and OK.
  const auto leaveRoom = [](int frame) {
    std::string s = Click(frame, 88, 452);  // CANCEL
    s += std::to_string(frame + 8) + " state Main State\n" + std::to_string(frame + 10) + " key 0x10 down\n" +
         std::to_string(frame + 12) + " key 0x10 up\n";
    return s + Click(frame + 18, 201, 294);  // OK: the program ends
  };
  // The match's end: no key, no click; the program leaves the mission by itself.
  const std::string over =
      std::string("wait state match=ended why=\"") + (toKillLimit ? "kill" : "time") + " limit\" limit 900\n";
  // Each takes the picture once the other is back in his room; then Ravenna says "done" in the
  // chat, Boreas, once he reads it, says "bye" and leaves at once, and she once she reads that.
  std::string bo = "200 state Core State\n201 remote 1\n";
  if (end == KillEnd::HostLeaves) {
    ana += "219 quit\n";
    bo +=
        "202 wait message text~\"Ravenna has left\" limit 900\n203 state Main State\n204 picture back.ppm\n205 quit\n";
  } else {
    ana += "219 " + over + "225 picture over.ppm\n";
    ana += "301 state Multiplayer State\n302 lobby players 2\n303 picture result.ppm\n";
    ana += Click(304, 60, 398) + TypeLine(311, "done") + "325 lobby chat bye\n" + leaveRoom(326);
    bo += "202 " + over + "209 picture over.ppm\n" +
          "210 state Multiplayer State\n211 lobby players 2\n212 picture result.ppm\n213 lobby chat done\n" +
          Click(214, 60, 398) + TypeLine(221, "bye") + leaveRoom(230);
  }
  // The host's room as ever, with unlimited ammunition ticked and the kill or the time limit
  // lowered before the lock (the time limit left at 10 minutes with the kill limit: the
  // programs' clocks run apart).
  std::string host = "10 lobby players 2\n" + Click(12, 207, 228);
  for (int i = 0; i < 7; ++i) host += Click(20 + 8 * i, 184, 138);
  if (toKillLimit)
    host += Click(76, 138, 86);  // the kill limit down from 5 to 1
  else
    host += Click(76, 138, 112);  // the time limit down from 10 to 5 minutes
  host += Click(84, 261, 273);    // LOCK
  host += Click(94, 201, 294);    // OK: lock them
  host += "104 lobby locked\n";
  host += Click(105, 458, 452);  // READY
  host += "114 lobby startable\n";
  host += Click(115, 548, 452);  // START
  return {start + host + ana, start + MemberLobby() + bo};
}

// What both machines show of the kill match (the scripts above): Boreas's program decides his
// damage and death with Ravenna as the killer, both show the kill, Ravenna sees him collapse and
// stand again, and Boreas's program lives on after his respawn, to the match's end by its time
// limit or until Ravenna leaves.
void ExpectTheKillAndTheRespawn(const Outcome& o, const std::string& ana, const std::string& bo,
                                KillEnd end = KillEnd::TimeLimit) {
  EXPECT_EQ(o.status[0], 0) << o.out[0];
  EXPECT_EQ(o.status[1], 0) << o.out[1];
  const auto anaEvents = integrationtest::ReadGameEvents(ana + "/events.log");
  const auto boEvents = integrationtest::ReadGameEvents(bo + "/events.log");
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
  // Both score tables count the kill: Ravenna's row reads one kill on each machine.
  for (const auto* events : {&anaEvents, &boEvents})
    EXPECT_FALSE(
        EventsOf(*events, "state", [](const GameEvent& e) { return e["score"] == "Ravenna" && e["kills"] == "1"; })
            .empty())
        << "a score table without Ravenna's kill";
  EXPECT_FALSE(EventsOf(anaEvents, "remote", [](const GameEvent& e) { return e["change"] == "died"; }).empty());
  EXPECT_FALSE(EventsOf(anaEvents, "remote", [](const GameEvent& e) { return e["change"] == "respawned"; }).empty());
  if (end == KillEnd::HostLeaves) {
    // Boreas's match went on after his respawn until Ravenna left, which ended it there.
    EXPECT_TRUE(EventsOf(anaEvents, "state", [](const GameEvent& e) { return e["match"] == "ended"; }).empty());
    const auto ends = EventsOf(boEvents, "state", [](const GameEvent& e) { return e["match"] == "ended"; });
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["why"], "host left");
    EXPECT_FALSE(EventsOf(boEvents, "message", [](const GameEvent& e) {
                   return e["text"] == "Ravenna has left the game.";
                 }).empty());
    return;
  }
  // The match went on after the respawn until its time limit ended it on each machine.
  for (const auto* events : {&anaEvents, &boEvents}) {
    const auto ends = EventsOf(*events, "state", [](const GameEvent& e) { return e["match"] == "ended"; });
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0]["why"], "time limit");
  }
}

TEST_F(NetworkMatch, APlayerShootsTheOtherDeadAndHeRespawns) {
  const auto [anaScript, boScript] = KillScripts();
  const Outcome o = Run(anaScript, boScript, "Ravenna", "Boreas");
  ExpectTheKillAndTheRespawn(o, ana_, bo_);
}

// The kill match with one machine's game perturbed and the scripts as they are: Ravenna plays
// by what she sees, so she walks to Boreas, faces him and kills him wherever he starts and
// whatever mech she drives. Once she has seen him stand again she leaves (the match's end by its
// time limit is the plain run's above). Each case names what its programs' environments add
// (Ravenna's, Boreas's) and what the perturbed program prints of it.
struct KillPerturbation {
  const char* name;
  std::vector<std::string> env[2];
  int who;           // the program perturbed: 0 Ravenna's, 1 Boreas's
  const char* says;  // on that program's output
};

void PrintTo(const KillPerturbation& p, std::ostream* os) { *os << p.name; }

class PerturbedKill : public NetworkMatch, public ::testing::WithParamInterface<KillPerturbation> {};

TEST_P(PerturbedKill, APlayerShootsTheOtherDeadAndHeRespawns) {
  const KillPerturbation& p = GetParam();
  env_[0] = p.env[0];
  env_[1] = p.env[1];
  const auto [anaScript, boScript] = KillScripts(KillEnd::HostLeaves);
  const Outcome o = Run(anaScript, boScript, "Ravenna", "Boreas");
  EXPECT_NE(o.out[p.who].find(p.says), std::string::npos) << "the game was not perturbed\n" << o.out[p.who];
  ExpectTheKillAndTheRespawn(o, ana_, bo_, KillEnd::HostLeaves);
}

INSTANTIATE_TEST_SUITE_P(
    NetworkMatch, PerturbedKill,
    ::testing::Values(KillPerturbation{"BoreasStarts8mOff", {{}, {"KORV3_SPAWN_SHIFT=8"}}, 1, "(KORV3_SPAWN_SHIFT)"},
                      KillPerturbation{"RavennaInAQuenlet",
                                       {{"KORV3_PLAYER_CHASSIS=quenlet"}, {}},
                                       0,
                                       "Player chassis: quenlet (KORV3_PLAYER_CHASSIS)"}),
    [](const ::testing::TestParamInfo<KillPerturbation>& info) { return std::string(info.param.name); });

// A player whose program dies mid-match is reported on the other machine, and the match goes
// on there: Boreas's program is killed once both see each other; Ravenna's shows "Boreas has
// left the game." within 5 s, his mech goes from her mission, and she walks on, takes a
// picture and leaves through the network game's box as ever.
TEST_F(NetworkMatch, TheJoinerKilledMidMatchIsReportedAndTheHostPlaysOn) {
  const std::string start = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n";
  std::string ana = "200 state Core State\n201 remote 1\n210 remote none\n";
  ana += "211 walk to 0 0 within 10 limit 60\n212 stop\n";  // she plays on: a walk to the valley's middle
  ana += "300 picture alone.ppm\n301 state Core State\n" + LeaveAndEnd(302);
  const std::string bo = "200 state Core State\n201 remote 1\n";
  Launch(start + HostLobby() + ana, start + MemberLobby() + bo, "Ravenna", "Boreas");
  ASSERT_GE(SecondsUntil(bo_, {"\"remote\"", "Ravenna", "seen"}, kSeconds), 0) << "Boreas never saw Ravenna";
  ASSERT_GE(SecondsUntil(ana_, {"\"remote\"", "Boreas", "seen"}, 30), 0) << "Ravenna never saw Boreas";
  Kill(1);
  const double told = SecondsUntil(ana_, {"\"message\"", "Boreas has left the game."}, 20);
  EXPECT_GE(told, 0) << "Ravenna's program never says that Boreas left";
#if defined(KORV3_SANITIZED_BUILD)
  // The sanitizers slow both programs several times over: 5 s is the optimised build's bound.
  EXPECT_LE(told, 10.0);
#else
  EXPECT_LE(told, 5.0);
#endif
  const Outcome o = Finish();
  EXPECT_EQ(o.status[0], 0) << o.out[0];
  EXPECT_EQ(o.out[0].find("Network game over"), std::string::npos) << "Ravenna's match ended with Boreas\n" << o.out[0];
  EXPECT_TRUE(fs::exists(ana_ + "/alone.ppm")) << "Ravenna did not play on\n" << o.out[0];
  const auto anaEvents = integrationtest::ReadGameEvents(ana_ + "/events.log");
  EXPECT_FALSE(integrationtest::EventsOf(anaEvents, "remote", [](const integrationtest::GameEvent& e) {
                 return e["mech"] == "Boreas" && e["change"] == "lost";
               }).empty());
}

// When the host's program dies mid-match and nobody else is left, the session is over for the
// joiner: Boreas's program shows "Ravenna has left the game." and is back on the main menu
// within 10 s (not in a lobby room with no host), whose Q and OK end it as ever.
TEST_F(NetworkMatch, TheHostKilledMidMatchSendsTheJoinerBackToTheMenu) {
  const std::string start = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n";
  const std::string ana = "200 state Core State\n201 remote 1\n";
  std::string bo = "200 state Core State\n201 remote 1\n210 state Main State\n211 picture back.ppm\n";
  bo += "220 key 0x10 down\n222 key 0x10 up\n";
  bo += Click(230, 201, 294);  // OK: the program ends
  Launch(start + HostLobby() + ana, start + MemberLobby() + bo, "Ravenna", "Boreas");
  ASSERT_GE(SecondsUntil(ana_, {"\"remote\"", "Boreas", "seen"}, kSeconds), 0) << "Ravenna never saw Boreas";
  ASSERT_GE(SecondsUntil(bo_, {"\"remote\"", "Ravenna", "seen"}, 30), 0) << "Boreas never saw Ravenna";
  const std::vector<std::string> menu = {"\"screen\"", "\"state\": \"Main State\""};
  const int menuBefore = Lines(bo_, menu);
  const int lobbyBefore = Lines(bo_, {"\"state\"", "Multiplayer State"});
  Kill(0);
  const auto killed = std::chrono::steady_clock::now();
  const double told = SecondsUntil(bo_, {"\"message\"", "Ravenna has left the game."}, 20);
  EXPECT_GE(told, 0) << "Boreas's program never says that Ravenna left";
  const double back = SecondsUntil(bo_, menu, 20, menuBefore);
  EXPECT_GE(back, 0) << "Boreas is not back on the main menu";
  EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - killed).count(), 10.0 + 0.5)
      << "Boreas took more than 10 s to get back";
  const Outcome o = Finish();
  EXPECT_EQ(o.status[1], 0) << o.out[1];
  EXPECT_EQ(Lines(bo_, {"\"state\"", "Multiplayer State"}), lobbyBefore) << "Boreas went on to a lobby room";
  EXPECT_TRUE(fs::exists(bo_ + "/back.ppm")) << o.out[1];
}

// The resident memory of a running program, in KiB (0: it is gone).
long ResidentKiB(pid_t pid) {
  std::istringstream in(korv3test::readFile("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// A third program throws 20,000 datagrams of random bytes and malformed connects at the host's
// port in the middle of the match: the match goes on (neither player loses the other's mech,
// both leave as ever) and the host's memory stays within 10% of what it was before.
TEST_F(NetworkMatch, RandomDatagramsAndMalformedConnectsAtTheHostLeaveTheMatchGoingOn) {
  const std::string start = "0 state Main State\n2 key 0x32 down\n4 key 0x32 up\n5 state Multiplayer State\n";
  // Ravenna walks toward Boreas until he is 60 m off and stops; once the flood is over (the test
  // then writes "flooded" into her folder) the match runs on for 2180 frames, the stretch tested
  // (his mech still there at its end), then Ravenna leaves. The host gone, the session is over
  // for Boreas: his program is back on the main menu by itself, and its Q and OK end it.
  std::string ana = "200 state Core State\n201 remote 1\n210 walk to Boreas within 60 limit 60\n211 stop\n";
  ana += "220 file flooded\n2400 picture after.ppm\n2401 remote 1\n" + LeaveAndEnd(2402);
  std::string bo = "200 state Core State\n201 remote 1\n210 remote none\n211 state Main State\n";
  bo += "220 key 0x10 down\n222 key 0x10 up\n";
  bo += Click(230, 201, 294);  // OK: the program ends
  Launch(start + HostLobby() + ana, start + MemberLobby() + bo, "Ravenna", "Boreas");
  ASSERT_GE(SecondsUntil(ana_, {"\"remote\"", "Boreas", "seen"}, kSeconds), 0) << "Ravenna never saw Boreas";
  ASSERT_GE(SecondsUntil(bo_, {"\"remote\"", "Ravenna", "seen"}, 30), 0) << "Boreas never saw Ravenna";
  const long before = ResidentKiB(pids_[0]);
  ASSERT_GT(before, 0);

  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(port_);
  std::mt19937 random(94);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 20000; ++i) {
    bytes.resize(1 + random() % 600);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    if (i % 4 == 0 && bytes.size() >= 4) {
      // A connect of no peer (id 0xFFF) with a damaged command after it.
      bytes[0] = 0x0F;
      bytes[1] = 0xFF;
      bytes[2] = 0x82;
    } else if (i % 4 == 1 && bytes.size() >= 4) {
      std::memcpy(bytes.data(), "KV3?", 4);  // a session question of any size
    }
    ::sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::close(s);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long after = ResidentKiB(pids_[0]);
  korv3test::writeFile(ana_ + "/flooded", "");
  EXPECT_EQ(Lines(ana_, {"\"state\"", "unloaded"}), 0) << "the match was over before the datagrams were";
  EXPECT_GT(after, 0) << "Ravenna's program ended under the datagrams";
  EXPECT_LE(after, before + before / 10) << "resident memory " << before << " KiB before, " << after << " KiB after";

  const Outcome o = Finish();
  EXPECT_EQ(o.status[0], 0) << o.out[0];
  EXPECT_EQ(o.status[1], 0) << o.out[1];
  EXPECT_TRUE(fs::exists(ana_ + "/after.ppm"));
  // Boreas ended his program from the menu (its question box), not by running out of frames.
  EXPECT_EQ(Lines(bo_, {"\"where\": \"box\"", "\"caption\": \"Leave the game\""}), 1) << o.out[1];
  // Neither lost the other before Ravenna left.
  EXPECT_EQ(Lines(ana_, {"\"remote\"", "Boreas", "lost"}), 0);
  EXPECT_LT(Lines(bo_, {"\"remote\"", "Ravenna", "lost"}), 2) << "Boreas lost Ravenna more than when she left";
}

// A UDP relay of our own on 127.0.0.1 that loses and delays: what reaches its port goes on to
// the server's, what the server answers goes back to the last sender, each datagram lost with
// the given chance or held for a random time up to the jitter. It runs until destroyed.
class LossyRelay {
 public:
  LossyRelay(uint16_t server, double loss, int jitterMs) : server_(server), loss_(loss), jitterMs_(jitterMs) {
    front_ = Bind(0);
    back_ = Bind(0);
    sockaddr_in a{};
    socklen_t n = sizeof a;
    ::getsockname(front_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LossyRelay() {
    stop_ = true;
    thread_.join();
    ::close(front_);
    ::close(back_);
  }
  uint16_t port() const { return port_; }
  int lost() const { return lost_; }

 private:
  static int Bind(uint16_t port) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    return s;
  }
  struct Held {
    int socket;
    sockaddr_in to;
    std::vector<uint8_t> bytes;
  };
  void Run() {
    std::mt19937 random(5);
    std::multimap<std::chrono::steady_clock::time_point, Held> held;
    sockaddr_in client{}, server{};
    server.sin_family = AF_INET;
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    server.sin_port = htons(server_);
    uint8_t buf[65536];
    while (!stop_) {
      pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
      ::poll(fds, 2, 2);
      for (int i = 0; i < 2; ++i) {
        sockaddr_in from{};
        socklen_t n = sizeof from;
        for (ssize_t got; (got = ::recvfrom(fds[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &n)) > 0;
             n = sizeof from) {
          if (i == 0) client = from;
          if (std::uniform_real_distribution<double>(0, 1)(random) < loss_) {
            ++lost_;
            continue;
          }
          const auto due = std::chrono::steady_clock::now() +
                           std::chrono::milliseconds(std::uniform_int_distribution<int>(0, jitterMs_)(random));
          held.emplace(due, Held{i == 0 ? back_ : front_, i == 0 ? server : client, {buf, buf + got}});
        }
      }
      const auto now = std::chrono::steady_clock::now();
      while (!held.empty() && held.begin()->first <= now) {
        const Held& h = held.begin()->second;
        ::sendto(h.socket, h.bytes.data(), h.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&h.to), sizeof h.to);
        held.erase(held.begin());
      }
    }
  }
  uint16_t server_, port_ = 0;
  double loss_;
  int jitterMs_;
  int front_ = -1, back_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> lost_{0};
  std::thread thread_;
};

// The kill match over a lossy line: Boreas's program reaches Ravenna's session through the
// relay, which loses 5% of the datagrams both ways and holds each up to 250 ms. Both find and
// join the session, Ravenna sees his mech within 10 s of her mission's start, and the kill is
// counted once on each machine: one death on his, one collapse and one kill message on each.
// The state messages' order stamps keep a late one that the relay held back from standing the
// dead mech up again or felling it once it has got up. The kill limit is 1: the kill ends the
// match, and both lobby rooms show the same result.
// Ravenna's script fires until the kill comes, some 800 frames into her mission: the match
// waits on her program's pace. Once both missions run, Boreas's program, which only stands and
// takes the shots, runs a step lower, so that on a machine with few cores it does not take her
// frames (it runs far ahead of hers otherwise).
TEST_F(NetworkMatch, ThroughALossyDelayingRelayTheKillCountsOnce) {
  const uint16_t port = korv3test::FreeUdpPort();
  LossyRelay relay(port, 0.05, 250);
  const auto [anaScript, boScript] = KillScripts(KillEnd::KillLimit);
  Launch(anaScript, boScript, "Ravenna", "Boreas", port, "127.0.0.1:" + std::to_string(relay.port()));
  // Seconds of the wall clock: the headless programs' own clocks run ahead of it.
  ASSERT_GE(SecondsUntil(ana_, {"\"state\"", "Core State"}, kSeconds), 0) << "Ravenna's mission never started";
  const double anaSaw = SecondsUntil(ana_, {"\"remote\"", "Boreas", "seen"}, 30);
  EXPECT_GE(anaSaw, 0) << "Ravenna never saw Boreas";
  EXPECT_LT(anaSaw, 10);
  Lower(pids_[1], 5);
  const Outcome o = Finish();
  EXPECT_EQ(o.status[0], 0) << o.out[0];
  EXPECT_EQ(o.status[1], 0) << o.out[1];
  EXPECT_GT(relay.lost(), 0);
  double reached = -1;  // how far Ravenna's mission got, for a kill that never came
  for (const auto& e : integrationtest::ReadGameEvents(ana_ + "/events.log")) reached = std::max(reached, e.Time());
  // His machine tells his death once, whatever finished him: hits that overheat him, knock him
  // down or set off his ammunition still credit Ravenna, as the messages below check.
  EXPECT_EQ(Lines(bo_, {"\"death\"", "\"who\": \"Boreas\""}), 1)
      << "Boreas's deaths; Ravenna's mission got to " << reached << " s, and her shots hit Boreas "
      << Lines(bo_, {"\"hit\"", "\"target\": \"Boreas\""}) << " times on his machine";
  EXPECT_EQ(Lines(ana_, {"\"remote\"", "Boreas", "died"}), 1) << "his collapses Ravenna saw";
  for (const std::string& bin : {ana_, bo_}) {
    EXPECT_EQ(Lines(bin, {"\"message\"", "Boreas was destroyed by Ravenna."}), 1) << bin;
    EXPECT_EQ(Lines(bin, {"\"score\": \"Ravenna\"", "\"kills\": 2"}), 0) << bin << " counts the kill twice";
    EXPECT_EQ(Lines(bin, {"\"score\": \"Ravenna\"", "\"kills\": 1"}), 1) << bin;
  }
  // The kill limit of 1 ended the match on both machines, and both lobby rooms show the same
  // result: the scores list reads one kill for Ravenna and none for Boreas.
  ASSERT_TRUE(fs::exists(ana_ + "/result.ppm") && fs::exists(bo_ + "/result.ppm")) << "a room after the match unseen";
  EXPECT_TRUE(ScoresList(playcheck::ReadPpm(ana_ + "/result.ppm")).rgb ==
              ScoresList(playcheck::ReadPpm(bo_ + "/result.ppm")).rgb)
      << "the two rooms show different scores";
  for (const std::string& bin : {ana_, bo_}) {
    EXPECT_EQ(Lines(bin, {"\"match\": \"ended\"", "host left"}), 0) << bin << ": the match ended otherwise";
    // Each program said once that the game is over and left the mission for the room by itself.
    EXPECT_EQ(Lines(bin, {"\"match\": \"ended\"", "kill limit"}), 1) << bin;
    EXPECT_EQ(Lines(bin, {"\"message\"", "The score limit is reached: the game is over."}), 1) << bin;
    EXPECT_TRUE(fs::exists(bin + "/over.ppm")) << bin;
    std::string error;
    const std::string text = ScoresRead(playcheck::ReadPpm(bin + "/result.ppm"), bin + "/result", &error);
    if (!error.empty()) GTEST_SKIP() << error;
    const std::string check = playcheck::CheckText(text, {"Ravenna(1)", "Boreas(0)"}, {}, bin + "'s result");
    EXPECT_TRUE(check.empty()) << check;
  }
}

}  // namespace
