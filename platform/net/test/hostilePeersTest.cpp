// Hostile peers at a host over ENet, measured from outside: a member asking for group after
// group, joins the host refuses and why, and half-open connects from many addresses.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#if __has_include(<enet/enet.h>)
#include <enet/enet.h>
#endif

#include "../../../test_support/freeUdpPort.h"
#include "net/plNet.h"
#include "net/plNetTransport.h"

namespace hostilepeers {

const plGuid kGame = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};
const plGuid kOtherGame = {0x50889201, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};

std::vector<uint8_t> TcpAddress(const std::string& inet) {
  plNetAddressElement e[2] = {{PL_DPAID_SERVICEPROVIDER, 16, &PL_DPSPGUID_TCPIP},
                              {PL_DPAID_INET, static_cast<uint32_t>(inet.size() + 1), inet.c_str()}};
  uint32_t size = 0;
  plNetCreateCompoundAddress(e, 2, nullptr, &size);
  std::vector<uint8_t> out(size);
  plNetCreateCompoundAddress(e, 2, out.data(), &size);
  return out;
}

void Pass(uint32_t ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    plNetServiceAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

using Clock = std::chrono::steady_clock;

class HostilePeers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plNetMakeEnet()) GTEST_SKIP() << "built without ENet";
    port_ = korv3test::FreeUdpPort();
  }
  std::string Where() const { return "127.0.0.1:" + std::to_string(port_); }

  void Host(uint32_t maxPlayers = 8, const std::string& password = "") {
    host_ = plNetDp::Create("enet");
    ASSERT_EQ(host_->InitializeConnection(TcpAddress(Where())), PL_DP_OK);
    plNetSessionDesc d;
    d.application = kGame;
    d.name = "Hostile";
    d.flags = PL_DPSESSION_MIGRATEHOST;
    d.maxPlayers = maxPlayers;
    d.password = password;
    ASSERT_EQ(host_->Open(d, PL_DPOPEN_CREATE), PL_DP_OK);
    ASSERT_EQ(host_->CreatePlayer(&hostPlayer_, "host", ""), PL_DP_OK);
  }

  // A machine joins (the result of its join) and, when it got in and a name is given, makes
  // a player (the result of that, when the join went through).
  struct Joined {
    std::unique_ptr<plNetDp> dp;
    int32_t join = 0, player = 0;
  };
  Joined Join(const std::string& name, const plGuid& app = kGame, const std::string& password = "") {
    Joined j;
    j.dp = plNetDp::Create("enet");
    EXPECT_EQ(j.dp->InitializeConnection(TcpAddress(Where())), PL_DP_OK);
    plNetSessionDesc d;
    d.application = app;
    d.password = password;
    do j.join = j.dp->Open(d, PL_DPOPEN_JOIN);
    while (j.join == PL_DPERR_CONNECTING);
    uint32_t id = 0;
    if (j.join == PL_DP_OK && !name.empty()) j.player = j.dp->CreatePlayer(&id, name, "");
    return j;
  }
  static size_t Groups(plNetDp& dp) {
    std::vector<plNetPlayerInfo> groups;
    dp.EnumGroups(&groups);
    return groups.size();
  }
  static size_t Players(plNetDp& dp) {
    std::vector<plNetPlayerInfo> players;
    dp.EnumPlayers(&players);
    return players.size();
  }

  uint16_t port_ = 0;
  std::unique_ptr<plNetDp> host_;
  uint32_t hostPlayer_ = 0;
};

// A member that asks for group after group gets a team's worth and is refused the rest; the
// host and the next player go on as before, and the groups nobody is in go when it leaves.
TEST_F(HostilePeers, AMemberGetsAFewGroupsAndTheNextPlayerStillJoins) {
  Host();
  Joined flood = Join("flood");
  ASSERT_EQ(flood.player, PL_DP_OK);
  int granted = 0, refused = 0;
  for (int i = 0; i < 300; ++i) {
    uint32_t id = 0;
    const int32_t r = flood.dp->CreateGroup(&id, "g" + std::to_string(i));
    if (r == PL_DP_OK)
      ++granted;
    else if (r == PL_DPERR_CANTCREATEGROUP)
      ++refused;
  }
  EXPECT_EQ(granted, 8) << "one group for each team the game may have";
  EXPECT_EQ(refused, 300 - 8);
  Pass(50);
  EXPECT_EQ(Groups(*host_), 8u);
  EXPECT_EQ(host_->DroppedPeers(), 0) << "a member is refused, not dropped, for asking";

  // The host makes its own teams and a later player joins, sees them all and makes its team.
  uint32_t red = 0;
  EXPECT_EQ(host_->CreateGroup(&red, "Red"), PL_DP_OK);
  Joined next = Join("next");
  ASSERT_EQ(next.join, PL_DP_OK);
  EXPECT_EQ(next.player, PL_DP_OK);
  uint32_t blue = 0;
  EXPECT_EQ(next.dp->CreateGroup(&blue, "Blue"), PL_DP_OK);
  Pass(50);
  EXPECT_EQ(Players(*host_), 3u);
  EXPECT_EQ(Groups(*next.dp), 10u);

  // Nor can it take the others' teams from them: a team it did not ask for stays; a player of
  // another machine is not its to move, and asking drops it. Its player and the groups it
  // asked for, which nobody is in, go on every machine; it comes back and gets no more than a
  // team's worth again.
  EXPECT_EQ(flood.dp->DestroyGroup(red), PL_DP_OK);  // gone from its own view only
  Pass(50);
  EXPECT_EQ(Groups(*host_), 10u);
  EXPECT_EQ(Groups(*next.dp), 10u);
  EXPECT_EQ(host_->DroppedPeers(), 0);
  flood.dp->AddPlayerToGroup(blue, hostPlayer_);
  Pass(300);
  EXPECT_EQ(host_->DroppedPeers(), 1);
  flood.dp.reset();
  EXPECT_EQ(Players(*host_), 2u);
  EXPECT_EQ(Groups(*host_), 2u);
  EXPECT_EQ(Groups(*next.dp), 2u);
  Joined back = Join("back");
  ASSERT_EQ(back.player, PL_DP_OK);
  granted = 0;
  for (int i = 0; i < 20; ++i) {
    uint32_t id = 0;
    granted += back.dp->CreateGroup(&id, "again") == PL_DP_OK;
  }
  EXPECT_EQ(granted, 8);
}

// A join the host refuses answers why: a full session, a wrong password, another game.
TEST_F(HostilePeers, ARefusedJoinSaysWhy) {
  struct Case {
    const char* what;
    uint32_t maxPlayers;
    std::string password, given;
    plGuid app;
    int32_t join;
  };
  const Case cases[] = {
      {"a session with room", 3, "", "", kGame, PL_DP_OK},
      {"a full session", 2, "", "", kGame, PL_DPERR_CANTADDPLAYER},
      {"a wrong password", 8, "secret", "guess", kGame, PL_DPERR_INVALIDPASSWORD},
      {"the right password", 8, "secret", "secret", kGame, PL_DP_OK},
      {"another game", 8, "", "", kOtherGame, PL_DPERR_NOSESSIONS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    port_ = korv3test::FreeUdpPort();
    Host(c.maxPlayers, c.password);
    Joined first = Join("first", kGame, c.password);
    ASSERT_EQ(first.player, PL_DP_OK);
    Joined late = Join("late", c.app, c.given);
    EXPECT_EQ(late.join, c.join);
    if (c.join == PL_DP_OK) {
      EXPECT_EQ(late.player, PL_DP_OK);
    }
    Pass(50);
    EXPECT_EQ(Players(*host_), c.join == PL_DP_OK ? 3u : 2u);
    host_.reset();
  }
}

// Two machines that joined a session with one player slot left: the second is refused its
// player, and says so.
TEST_F(HostilePeers, APlayerBeyondTheSessionsRoomIsRefused) {
  Host(2);
  Joined a = Join(""), b = Join("");
  ASSERT_EQ(a.join, PL_DP_OK);
  ASSERT_EQ(b.join, PL_DP_OK);
  uint32_t id = 0;
  EXPECT_EQ(a.dp->CreatePlayer(&id, "a", ""), PL_DP_OK);
  EXPECT_EQ(b.dp->CreatePlayer(&id, "b", ""), PL_DPERR_CANTADDPLAYER);
}

#if __has_include(<enet/enet.h>)
// Connects that never finish their handshake, 4 from each of 16 addresses (127.0.0.2 up),
// sent again as a burst each second: a real join meanwhile is answered within a second, every
// time.
TEST_F(HostilePeers, AJoinIsAnsweredWithinASecondDuringAHalfOpenFloodFromManyAddresses) {
  Host();
  std::vector<ENetHost*> flood;
  for (int i = 0; i < 16; ++i) {
    ENetAddress from{};
    enet_address_set_host_ip(&from, ("127.0.0." + std::to_string(2 + i)).c_str());
    ENetHost* h = enet_host_create(&from, 64, 2, 0, 0);
    if (!h) {
      for (ENetHost* f : flood) enet_host_destroy(f);
      GTEST_SKIP() << "127.0.0." << 2 + i << " cannot be bound here";
    }
    flood.push_back(h);
  }
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = port_;
  auto burst = [&] {
    for (ENetHost* h : flood) {
      for (int k = 0; k < 4; ++k) enet_host_connect(h, &to, 2, 0);
      enet_host_flush(h);  // the connects leave; the host's answers are never acknowledged
    }
  };
  std::vector<Joined> members;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    burst();
    Pass(100);
    const auto start = Clock::now();
    Joined j = Join("member" + std::to_string(round));
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::printf("join during the flood answered in %lld ms\n", static_cast<long long>(ms));
    EXPECT_EQ(j.join, PL_DP_OK);
    EXPECT_EQ(j.player, PL_DP_OK);
    EXPECT_LT(ms, 1000);
    members.push_back(std::move(j));
    Pass(1000 - 100);
  }
  Pass(50);
  EXPECT_EQ(Players(*host_), 6u);
  for (ENetHost* h : flood) enet_host_destroy(h);
}
#endif

}  // namespace hostilepeers
