// A lobby launches the game over ENet: lobbyreg registers the game's run directory, the
// lobby's half starts korv3 headless with the connection settings; the first launch creates
// "Lobby Test" on a free port of 127.0.0.1, which a peer of the test then finds; a second
// launch joins it and keeps running; one joining an address without a session ends at once
// with "Failed to connect to the lobby.", a failure status and the reason in its event log. The
// test ends what it launched, by process id.
#include <fcntl.h>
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

#include "../../test_support/childProcess.h"
#include "../../test_support/freeUdpPort.h"
#include "core/plCore.h"
#include "net/plLobby.h"
#include "net/plNet.h"
#include "testSupport.h"

namespace fs = std::filesystem;

namespace {

const plGuid kGame = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};

int Run(const std::vector<std::string>& args, const std::string& cwd = ".") { return korv3test::RunChild(args, cwd); }

// Each launch gets its own per-user folder (a lobby start closes a running instance of the
// same folder), with the game registered there and its install options written.
void Home(const std::string& dir, const std::string& runDir) {
  fs::create_directories(dir);
  ::setenv("KORV3_HOME", dir.c_str(), 1);
  ASSERT_EQ(Run({KORV3_LOBBYREG_PROGRAM, runDir}), 0);
  ASSERT_EQ(Run({KORV3_INSTALLER, "korv3Msg.msg", "./lobbyreg"}, runDir), 0);
}

std::string Settings(const std::string& name, bool create, const std::string& address) {
  plNetConnectionSettings s;
  s.flags = create ? PL_DPLCONNECTION_CREATESESSION : PL_DPLCONNECTION_JOINSESSION;
  s.session.application = kGame;
  s.session.name = "Lobby Test";
  s.session.maxPlayers = 4;
  s.playerShortName = create ? "Hana" : "Mo";
  s.address = address;
  s.backend = "enet";
  const std::string path = fs::absolute(name).string();
  std::ofstream(path) << plNetConnectionFormat(s);
  return path;
}

bool Running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

void End(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(LobbyLaunchEnet, HostJoinAndAFailedJoin) {
  const std::string runDir = fs::path(KORV3_PROGRAM).parent_path().string();
  if (!fs::exists(fs::path(runDir) / "korv3Msg.msg")) GTEST_SKIP() << "no sample data in " << runDir;
  const std::string address = "127.0.0.1:" + std::to_string(korv3test::FreeUdpPort());
  const std::string base = fs::absolute("homes").string();

  Home(base + "/host", runDir);
  pid_t host = 0;
  const std::vector<std::string> hostArgs{PL_NET_CONNECTION_SWITCH, Settings("host.txt", true, address)};
  ASSERT_EQ(plLobbyRunApplication(kGame, hostArgs, &host), PL_DP_OK) << plLobbyLastError();

  // A peer of the test finds the session the launched game created.
  auto peer = plNetDp::Create("enet");
  ASSERT_NE(peer, nullptr);
  plNetAddressElement e[2] = {{PL_DPAID_SERVICEPROVIDER, 16, &PL_DPSPGUID_TCPIP},
                              {PL_DPAID_INET, static_cast<uint32_t>(address.size() + 1), address.c_str()}};
  uint32_t size = 0;
  plNetCreateCompoundAddress(e, 2, nullptr, &size);
  std::vector<uint8_t> bound(size);
  plNetCreateCompoundAddress(e, 2, bound.data(), &size);
  ASSERT_EQ(peer->InitializeConnection(bound), PL_DP_OK);
  std::vector<plNetSessionDesc> found;
  for (int i = 0; i < 100 && found.empty() && Running(host); ++i) peer->EnumSessions(kGame, 0, &found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Lobby Test");

  // A second launch joins and keeps running.
  Home(base + "/member", runDir);
  pid_t member = 0;
  const std::vector<std::string> joinArgs{PL_NET_CONNECTION_SWITCH, Settings("join.txt", false, address)};
  ASSERT_EQ(plLobbyRunApplication(kGame, joinArgs, &member), PL_DP_OK);
  std::this_thread::sleep_for(std::chrono::seconds(8));
  EXPECT_TRUE(Running(member));
  EXPECT_TRUE(Running(host));

  // One joining an address without a session ends at once, saying why.
  Home(base + "/lost", runDir);
  const std::string errPath = fs::absolute("lost.err").string();
  const int saved = ::dup(2);
  const int errFile = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::dup2(errFile, 2);
  const std::string eventsPath = fs::absolute("lost.events").string();
  ::setenv("KORV3_EVENT_LOG", eventsPath.c_str(), 1);
  pid_t lost = 0;
  const std::vector<std::string> lostArgs{
      PL_NET_CONNECTION_SWITCH, Settings("lost.txt", false, "127.0.0.1:" + std::to_string(korv3test::FreeUdpPort()))};
  const int32_t r = plLobbyRunApplication(kGame, lostArgs, &lost);
  ::unsetenv("KORV3_EVENT_LOG");
  ::dup2(saved, 2);
  ::close(saved);
  ::close(errFile);
  ASSERT_EQ(r, PL_DP_OK);
  bool ended = false;
  int status = 0;
  for (int i = 0; i < 300 && !ended; ++i) {
    ended = ::waitpid(lost, &status, WNOHANG) == lost;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(ended);
  if (!ended) End(lost);
  EXPECT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) != 0) << "a failed lobby start ends with status 0";
  EXPECT_NE(korv3test::readFile(errPath).find("Failed to connect to the lobby."), std::string::npos);
  const std::string events = korv3test::readFile(eventsPath);
  EXPECT_NE(events.find("error"), std::string::npos) << events;
  EXPECT_NE(events.find("Failed to connect to the lobby."), std::string::npos) << events;

  End(member);
  End(host);
}

}  // namespace
