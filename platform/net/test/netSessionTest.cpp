// The session object: the loopback link model (loss, jitter, rate cap, repeatability),
// compound addresses, connection-settings files, hostile frames, two processes over ENet, and
// hostile peers over ENet.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#if __has_include(<enet/enet.h>)
#include <enet/enet.h>
#endif

#include "../../../test_support/freeUdpPort.h"
#include "net/netBytes.h"
#include "net/plNet.h"
#include "net/plNetTransport.h"

namespace {

const plGuid kSessionGame = {0x50889200, 0x2F90, 0x11D3, {0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0}};

std::vector<uint8_t> Address(const plGuid& provider, const std::string& inet) {
  plNetAddressElement e[2] = {{PL_DPAID_SERVICEPROVIDER, 16, &provider},
                              {PL_DPAID_INET, static_cast<uint32_t>(inet.size() + 1), inet.c_str()}};
  uint32_t size = 0;
  EXPECT_EQ(plNetCreateCompoundAddress(e, 2, nullptr, &size), PL_DPERR_BUFFERTOOSMALL);
  std::vector<uint8_t> out(size);
  EXPECT_EQ(plNetCreateCompoundAddress(e, 2, out.data(), &size), PL_DP_OK);
  return out;
}

struct Machine {
  std::unique_ptr<plNetDp> dp;
  uint32_t player = 0;
};

// A host and members in one process on the loopback backend, all in one session.
std::vector<Machine> Session(int members, const std::string& backend = "loopback",
                             const std::string& address = "127.0.0.1:5000") {
  std::vector<Machine> m(members + 1);
  for (auto& x : m) {
    x.dp = plNetDp::Create(backend);
    EXPECT_EQ(x.dp->InitializeConnection(Address(PL_DPSPGUID_TCPIP, address)), PL_DP_OK);
  }
  plNetSessionDesc d;
  d.application = kSessionGame;
  d.name = "Test";
  d.flags = PL_DPSESSION_MIGRATEHOST | PL_DPSESSION_KEEPALIVE;
  EXPECT_EQ(m[0].dp->Open(d, PL_DPOPEN_CREATE), PL_DP_OK);
  EXPECT_EQ(m[0].dp->CreatePlayer(&m[0].player, "host", "host"), PL_DP_OK);
  for (int i = 1; i <= members; ++i) {
    std::vector<plNetSessionDesc> found;
    EXPECT_EQ(m[i].dp->EnumSessions(kSessionGame, 0, &found), PL_DP_OK);
    EXPECT_EQ(found.size(), 1u);
    if (found.empty()) continue;
    int32_t r;
    do r = m[i].dp->Open(found[0], PL_DPOPEN_JOIN);
    while (r == PL_DPERR_CONNECTING);
    EXPECT_EQ(r, PL_DP_OK);
    EXPECT_EQ(m[i].dp->CreatePlayer(&m[i].player, "m" + std::to_string(i), ""), PL_DP_OK);
  }
  return m;
}

struct Got {
  uint32_t from;
  std::vector<uint8_t> bytes;
};
std::vector<Got> Drain(plNetDp& dp, bool systemToo = false) {
  std::vector<Got> out;
  std::vector<uint8_t> buf(16);
  for (;;) {
    uint32_t from = 0, to = 0, size = static_cast<uint32_t>(buf.size());
    int32_t r = dp.Receive(&from, &to, buf.data(), &size);
    if (r == PL_DPERR_BUFFERTOOSMALL) {
      buf.resize(size);
      continue;
    }
    if (r != PL_DP_OK) break;
    if (from || systemToo) out.push_back({from, {buf.begin(), buf.begin() + size}});
  }
  return out;
}

std::vector<uint8_t> Numbered(uint32_t n, size_t size = 8) {
  std::vector<uint8_t> b(size, 0xAB);
  std::memcpy(b.data(), &n, 4);
  return b;
}
uint32_t NumberOf(const std::vector<uint8_t>& b) {
  uint32_t n = 0;
  std::memcpy(&n, b.data(), 4);
  return n;
}

class NetLoopback : public ::testing::Test {
 protected:
  void TearDown() override { plNetLoopbackConfigure(plNetLinkModel{}); }
};

// Guaranteed messages under loss and jitter arrive once and in order; lossy ones may not.
// The same seed gives the same arrivals, message for message and millisecond for millisecond.
TEST_F(NetLoopback, GuaranteedOnceInOrderUnderLossAndJitterAndTheSeedRepeats) {
  auto run = [](uint32_t seed) {
    plNetLinkModel model;
    model.seed = seed;
    model.loss = 0.05;
    model.jitterMs = 250;
    model.delayMs = 20;
    model.manualClock = true;
    plNetLoopbackConfigure(plNetLinkModel{});
    auto m = Session(1);
    Drain(*m[0].dp, true);
    plNetLoopbackConfigure(model);
    std::vector<std::pair<uint32_t, uint32_t>> arrivals;  // (number, time)
    int lossy = 0;
    for (uint32_t i = 0; i < 200; ++i) {
      EXPECT_EQ(m[1].dp->SendEx(m[1].player, 0, PL_DPSEND_GUARANTEED, Numbered(i), nullptr), PL_DP_OK);
      m[1].dp->SendEx(m[1].player, 0, 0, Numbered(100000 + i), nullptr);
      plNetLoopbackAdvance(7);
      for (auto& g : Drain(*m[0].dp)) {
        if (NumberOf(g.bytes) >= 100000)
          ++lossy;
        else
          arrivals.emplace_back(NumberOf(g.bytes), plNetLoopbackNow());
      }
    }
    for (int k = 0; k < 400; ++k) {
      plNetLoopbackAdvance(10);
      for (auto& g : Drain(*m[0].dp))
        if (NumberOf(g.bytes) < 100000)
          arrivals.emplace_back(NumberOf(g.bytes), plNetLoopbackNow());
        else
          ++lossy;
    }
    EXPECT_LT(lossy, 200);
    EXPECT_GT(lossy, 170);
    return arrivals;
  };
  const auto a = run(7);
  ASSERT_EQ(a.size(), 200u);
  for (uint32_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].first, i);
  EXPECT_EQ(run(7), a);
  EXPECT_NE(run(8), a);
}

// An asynchronous send completes once it has left; under a rate cap a send that has not left
// yet can be taken back.
TEST_F(NetLoopback, AsynchronousSendsCompleteAndCanBeCancelledUnderARateCap) {
  plNetLinkModel model;
  model.bytesPerSecond = 1000;
  model.manualClock = true;
  plNetLoopbackConfigure(model);
  auto m = Session(1);
  plNetLoopbackAdvance(10000);  // the session's own start-up traffic has left
  Drain(*m[0].dp, true);
  Drain(*m[1].dp, true);
  uint32_t first = 0, second = 0;
  EXPECT_EQ(m[0].dp->SendEx(m[0].player, 0, PL_DPSEND_ASYNC, Numbered(1, 468), &first), PL_DPERR_PENDING);
  EXPECT_EQ(m[0].dp->SendEx(m[0].player, 0, PL_DPSEND_ASYNC, Numbered(2, 468), &second), PL_DPERR_PENDING);
  EXPECT_NE(first, second);
  // The first leaves at once, the second half a second later.
  EXPECT_NE(m[0].dp->CancelMessage(first), PL_DP_OK);  // it has left
  EXPECT_EQ(m[0].dp->CancelMessage(second), PL_DP_OK);
  plNetLoopbackAdvance(2000);
  std::map<uint32_t, int32_t> done;
  for (auto& g : Drain(*m[0].dp, true)) {
    plNetSysMsg s;
    ASSERT_TRUE(plNetSysMsgDecode(g.bytes, &s));
    if (s.type == PL_DPSYS_SENDCOMPLETE) done[s.messageId] = s.result;
  }
  EXPECT_EQ(done[first], PL_DP_OK);
  EXPECT_EQ(done[second], PL_DPERR_CANCELLED);
  auto got = Drain(*m[1].dp);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(NumberOf(got[0].bytes), 1u);
}

// Machines made and closed one after another (a long test or fuzz run) never run out of
// ports: the ports handed out come round again, never 0 (unbound) and never one in use.
TEST_F(NetLoopback, PortsHandedOutComeRoundAgainAndSkipThoseInUse) {
  auto host = plNetMakeLoopback();
  ASSERT_TRUE(host->Bind(40000));
  plNetEvent e;
  for (int i = 0; i < 30000; ++i) {  // more than the 25,536 ports from 40000 up
    auto m = plNetMakeLoopback();
    ASSERT_TRUE(m->Bind(0)) << i;
    ASSERT_TRUE(m->Bound()) << i;
    ASSERT_NE(m->Connect("127.0.0.1", 40000), 0u) << i;
    ASSERT_TRUE(host->Poll(&e)) << i;
    ASSERT_EQ(e.kind, plNetEvent::kConnected) << i;  // not a link to itself
    ASSERT_NE(host->LinkAddress(e.link), "127.0.0.1:40000") << i;
    m.reset();
    while (host->Poll(&e)) {
    }
  }
}

// The short numbers of the frames: any 32-bit value comes back; a number that runs past five
// bytes or past 32 bits, or ends early, is refused.
TEST(NetBytes, ShortNumbersRoundTripAndDamageIsRefused) {
  for (uint32_t v : {0u, 1u, 127u, 128u, 0x100u, 16383u, 16384u, 0x0FFFFFFFu, 0x10000000u, 0xFFFFFFFFu}) {
    plNetWriter w;
    w.Var32(v);
    plNetReader r{w.bytes};
    EXPECT_EQ(r.Var32(), v);
    EXPECT_TRUE(r.End()) << v;
  }
  const std::vector<std::vector<uint8_t>> damaged = {
      {}, {0x80}, {0xFF, 0xFF, 0xFF, 0xFF, 0x1F}, {0x80, 0x80, 0x80, 0x80, 0x80, 0x01}};
  for (const auto& b : damaged) {
    plNetReader r{b};
    r.Var32();
    EXPECT_FALSE(r.ok) << b.size();
  }
}

TEST(NetAddress, CompoundAddressRoundTripAndDamage) {
  const auto a = Address(PL_DPSPGUID_TCPIP, "127.0.0.1:7");
  std::vector<plGuid> kinds;
  EXPECT_TRUE(plNetEnumAddress(a, [&](const plGuid& k, std::span<const uint8_t>) {
    kinds.push_back(k);
    return true;
  }));
  EXPECT_EQ(kinds, (std::vector<plGuid>{PL_DPAID_SERVICEPROVIDER, PL_DPAID_INET}));
  std::vector<uint8_t> cut(a.begin(), a.end() - 3);
  EXPECT_FALSE(plNetEnumAddress(cut, [](const plGuid&, std::span<const uint8_t>) { return true; }));

  auto dp = plNetDp::Create("loopback");
  struct Case {
    std::vector<uint8_t> address;
    int32_t result;
  } cases[] = {
      {cut, PL_DPERR_INVALIDPARAMS},
      {Address(PL_DPSPGUID_TCPIP, "host:0"), PL_DPERR_INVALIDPARAMS},
      {Address(PL_DPSPGUID_TCPIP, "host:99999"), PL_DPERR_INVALIDPARAMS},
      {Address(PL_DPSPGUID_SERIAL, ""), PL_DPERR_UNAVAILABLE},
      {Address(PL_DPSPGUID_TCPIP, "127.0.0.1:5"), PL_DP_OK},
  };
  for (auto& c : cases) EXPECT_EQ(dp->InitializeConnection(c.address), c.result);
  EXPECT_EQ(plNetDp::Create("nonesuch"), nullptr);
}

TEST(NetConnectionFile, RoundTripAndRefusals) {
  plNetConnectionSettings s;
  s.flags = PL_DPLCONNECTION_CREATESESSION;
  s.session.application = kSessionGame;
  s.session.name = "Lobby Test";
  s.session.maxPlayers = 8;
  s.session.user[1] = 28;
  s.playerShortName = "Ann";
  s.address = "127.0.0.1:4000";
  s.backend = "enet";
  plNetConnectionSettings back;
  std::string why;
  ASSERT_TRUE(plNetConnectionParse(plNetConnectionFormat(s), &back, &why)) << why;
  EXPECT_EQ(back.session.name, "Lobby Test");
  EXPECT_EQ(back.session.user[1], 28u);
  EXPECT_EQ(back.address, s.address);
  EXPECT_EQ(back.flags, s.flags);
  EXPECT_EQ(back.session.application, kSessionGame);

  const std::string app = "application={50889200-2F90-11D3-95AF-0060089877F0}\n";
  // Line ends written over twice (CR CR LF) are no part of the value, which then reads back
  // the same once written.
  ASSERT_TRUE(plNetConnectionParse("mode=join\r\n" + app + "address=127.0.0.1:4000\r\r\n", &back, &why)) << why;
  EXPECT_EQ(back.address, "127.0.0.1:4000");
  struct Bad {
    std::string text, why;
  } bad[] = {
      {app, "no mode"},
      {"mode=join\n", "no application"},
      {"mode=both\n" + app, "mode is neither"},
      {"mode=join\napplication={5088}\n", "not a GUID"},
      {"mode=join\n" + app + "maxplayers=-1\n", "maxplayers"},
      {"mode=join\n" + app + "user5=1\n", "unknown key"},
      {"mode=join\n" + app + "no equals\n", "no '='"},
      {"mode=join\n" + app + std::string("session=a\0b\n", 12), "NUL"},
      {"mode=join\n" + app + "backend=carrier-pigeon\n", "backend"},
  };
  for (auto& b : bad) {
    why.clear();
    EXPECT_FALSE(plNetConnectionParse(b.text, &back, &why)) << b.text;
    EXPECT_NE(why.find(b.why), std::string::npos) << why;
  }

  // Without the switch the program was not started by a lobby; with it, a missing file is refused.
  const char* plain[] = {"korv3"};
  plNetSetCommandLine(1, plain);
  EXPECT_EQ(plNetGetConnectionSettings(&back, &why), PL_DPERR_NOTLOBBIED);
  const char* lobby[] = {"korv3", PL_NET_CONNECTION_SWITCH, "missing.txt"};
  plNetSetCommandLine(3, lobby);
  EXPECT_EQ(plNetGetConnectionSettings(&back, &why), PL_DPERR_INVALIDPARAMS);
  plNetSetCommandLine(1, plain);
}

// Whatever a machine of the session sends, the roster stays sound: frames that are short, of
// unknown kinds, from machines that are not the host, or that name players of others.
TEST_F(NetLoopback, HostileFramesOfAMemberChangeNothingOnAnother) {
  auto m = Session(2);
  Drain(*m[0].dp, true);
  Drain(*m[1].dp, true);
  Drain(*m[2].dp, true);
  const uint32_t link = m[1].dp->LinkForTests(3);  // member 1's link to member 2
  ASSERT_NE(link, 0u);
  std::vector<plNetPlayerInfo> before;
  m[1].dp->EnumPlayers(&before);
  const std::vector<std::vector<uint8_t>> frames = {
      {},
      {11},                                           // a destroy without its id
      {11, 1, 1, 0, 0, 0, 0, 0, 0},                   // a member may not destroy the host's player
      {10, 9, 9, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'x'},  // nor create players
      {21, 0, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4},       // a message in the name of the host's player
      {99, 1, 2, 3},
  };
  for (const auto& f : frames) m[1].dp->InjectDatagram(link, f, true);
  std::vector<plNetPlayerInfo> after;
  m[1].dp->EnumPlayers(&after);
  EXPECT_EQ(after.size(), before.size());
  EXPECT_TRUE(Drain(*m[1].dp, true).empty());
}

// The host drops a machine that floods (a burst, or ten times a match's rate for 5 s), sends
// frames that are no frames of ours, or speaks for another machine's player; its player leaves
// the session on every machine (the game tells its players), and the match goes on for the
// others. A machine that keeps to a match's rate, or sends a stray damaged frame, stays.
TEST_F(NetLoopback, TheHostDropsAMachineThatMisbehavesAndTheOthersPlayOn) {
  struct Case {
    const char* what;
    uint32_t frames, everyMs;  // that many frames, one each so many ms of the clock
    bool guaranteed;
    bool claim;  // in the name of the host's player, else a frame of an unknown kind
    bool dropped;
  };
  const Case cases[] = {
      {"a burst of 5000 frames in no time", 5000, 0, false, false, true},
      {"400 frames a second for 5 s", 2500, 2, false, false, true},
      {"40 frames a second for 10 s", 400, 25, false, false, false},
      {"20 frames of unknown kinds", 20, 10, true, false, true},
      {"3 frames of unknown kinds", 3, 10, true, false, false},
      {"a message in the name of the host's player", 1, 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plNetLinkModel manual;
    manual.manualClock = true;
    plNetLoopbackConfigure(manual);
    auto m = Session(2);
    for (auto& x : m) Drain(*x.dp, true);
    const uint32_t link = m[0].dp->LinkForTests(2);  // the host's link to member 1
    ASSERT_NE(link, 0u);
    std::vector<uint8_t> frame = {99, 1, 2, 3};
    if (c.claim) {
      frame = {21, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};  // to everyone, from the host's player
      std::memcpy(frame.data() + 1, &m[0].player, 4);
    } else if (!c.guaranteed) {
      frame = {21, 0, 0, 0, 0, 0, 0, 0, 0, 7};  // member 1's own game message
      std::memcpy(frame.data() + 1, &m[1].player, 4);
    }
    for (uint32_t i = 0; i < c.frames; ++i) {
      m[0].dp->InjectDatagram(link, frame, c.guaranteed);
      plNetLoopbackAdvance(c.everyMs);
    }
    EXPECT_EQ(m[0].dp->DroppedPeers(), c.dropped ? 1 : 0);
    plNetLoopbackAdvance(50);
    std::vector<plNetPlayerInfo> host, other;
    bool told = false;
    for (auto& g : Drain(*m[0].dp, true)) {
      plNetSysMsg sys;
      told |= !g.from && plNetSysMsgDecode(g.bytes, &sys) && sys.type == PL_DPSYS_DESTROYPLAYERORGROUP &&
              sys.id == m[1].player;
    }
    Drain(*m[2].dp, true);
    m[0].dp->EnumPlayers(&host);
    m[2].dp->EnumPlayers(&other);
    EXPECT_EQ(told, c.dropped) << "the host's game hears that member 1's player left";
    EXPECT_EQ(host.size(), c.dropped ? 2u : 3u);
    EXPECT_EQ(other.size(), c.dropped ? 2u : 3u) << "member 2 hears of it from the host";
    // The match goes on between the host and member 2.
    ASSERT_EQ(m[2].dp->SendEx(m[2].player, m[0].player, PL_DPSEND_GUARANTEED, Numbered(42), nullptr), PL_DP_OK);
    plNetLoopbackAdvance(50);
    const auto got = Drain(*m[0].dp);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(NumberOf(got[0].bytes), 42u);
  }
}

// ---- two processes over ENet ------------------------------------------------------------------------

TEST(NetEnet, TwoProcessesHostJoinAndTheMemberSucceedsTheEndedHost) {
  auto probe = plNetDp::Create("enet");
  if (!probe) GTEST_SKIP() << "built without ENet";
  probe.reset();
  const uint16_t port = korv3test::FreeUdpPort();
  const std::string address = "127.0.0.1:" + std::to_string(port);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    auto dp = plNetDp::Create("enet");
    plNetSessionDesc d;
    d.application = kSessionGame;
    d.name = "Over ENet";
    d.flags = PL_DPSESSION_MIGRATEHOST;
    uint32_t id = 0;
    const bool ok = dp->InitializeConnection(Address(PL_DPSPGUID_TCPIP, address)) == PL_DP_OK &&
                    dp->Open(d, PL_DPOPEN_CREATE) == PL_DP_OK && dp->CreatePlayer(&id, "host", "") == PL_DP_OK;
    char c = ok ? 1 : 0;
    (void)!::write(ready[1], &c, 1);
    for (int i = 0; i < 20000 && ok; ++i) {  // at most 20 s; the test ends it sooner
      Drain(*dp, true);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(c, 1);

  auto dp = plNetDp::Create("enet");
  ASSERT_EQ(dp->InitializeConnection(Address(PL_DPSPGUID_TCPIP, address)), PL_DP_OK);
  std::vector<plNetSessionDesc> found;
  for (int i = 0; i < 10 && found.empty(); ++i) dp->EnumSessions(kSessionGame, 0, &found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].name, "Over ENet");
  int32_t r;
  do r = dp->Open(found[0], PL_DPOPEN_JOIN);
  while (r == PL_DPERR_CONNECTING);
  ASSERT_EQ(r, PL_DP_OK);
  uint32_t me = 0;
  ASSERT_EQ(dp->CreatePlayer(&me, "member", ""), PL_DP_OK);
  std::vector<plNetPlayerInfo> players;
  dp->EnumPlayers(&players);
  EXPECT_EQ(players.size(), 2u);

  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  bool host = false;
  for (int i = 0; i < 8000 && !host; ++i) {
    for (auto& g : Drain(*dp, true)) {
      plNetSysMsg s;
      host |= plNetSysMsgDecode(g.bytes, &s) && s.type == PL_DPSYS_HOST;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(host);
  plNetCaps caps;
  ASSERT_EQ(dp->GetCaps(&caps, 0), PL_DP_OK);
  EXPECT_TRUE(caps.flags & PL_DPCAPS_ISHOST);
  dp->EnumPlayers(&players);
  EXPECT_EQ(players.size(), 1u);
}

// ---- hostile peers over ENet --------------------------------------------------------------------------

// Lets every session object and the given raw transport run for a while.
void Service(uint32_t ms, plNetTransport* raw = nullptr, std::vector<plNetEvent>* got = nullptr) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    plNetServiceAll();
    plNetEvent ev;
    while (raw && raw->Poll(&ev))
      if (got) got->push_back(ev);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

class NetEnetHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!plNetMakeEnet()) GTEST_SKIP() << "built without ENet";
    port_ = korv3test::FreeUdpPort();
    host_.dp = plNetDp::Create("enet");
    ASSERT_EQ(host_.dp->InitializeConnection(Address(PL_DPSPGUID_TCPIP, Where())), PL_DP_OK);
    plNetSessionDesc d;
    d.application = kSessionGame;
    d.name = "Hostile";
    d.flags = PL_DPSESSION_MIGRATEHOST;
    ASSERT_EQ(host_.dp->Open(d, PL_DPOPEN_CREATE), PL_DP_OK);
    ASSERT_EQ(host_.dp->CreatePlayer(&host_.player, "host", ""), PL_DP_OK);
  }
  std::string Where() const { return "127.0.0.1:" + std::to_string(port_); }

  // A machine that joins the session at the address and makes a player; null when it cannot.
  std::unique_ptr<plNetDp> Join(const std::string& name) {
    auto dp = plNetDp::Create("enet");
    if (dp->InitializeConnection(Address(PL_DPSPGUID_TCPIP, Where())) != PL_DP_OK) return nullptr;
    plNetSessionDesc d;
    d.application = kSessionGame;
    int32_t r;
    do r = dp->Open(d, PL_DPOPEN_JOIN);
    while (r == PL_DPERR_CONNECTING);
    uint32_t id = 0;
    if (r != PL_DP_OK || dp->CreatePlayer(&id, name, "") != PL_DP_OK) return nullptr;
    return dp;
  }
  size_t HostPlayers() {
    std::vector<plNetPlayerInfo> players;
    host_.dp->EnumPlayers(&players);
    return players.size();
  }

  uint16_t port_ = 0;
  Machine host_;
};

// A peer slot that a machine left, or a raw link that only shook hands, serves the next joiner.
TEST_F(NetEnetHostile, APlayerWhoLeftComesBackAndAStrayHandshakeLocksNoSlot) {
  for (int round = 0; round < 3; ++round) {
    auto member = Join("member");
    ASSERT_NE(member, nullptr) << "round " << round;
    Service(50);
    EXPECT_EQ(HostPlayers(), 2u) << "round " << round;
    member.reset();
    Service(200);
    EXPECT_EQ(HostPlayers(), 1u) << "round " << round;
  }
  auto raw = plNetMakeEnet();
  ASSERT_TRUE(raw->Bind(0));
  const uint32_t link = raw->Connect("127.0.0.1", port_);
  std::vector<plNetEvent> got;
  Service(200, raw.get(), &got);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].kind, plNetEvent::kConnected);
  raw->Disconnect(link);
  Service(200, raw.get());
  auto back = Join("back");
  ASSERT_NE(back, nullptr);
  Service(50);
  EXPECT_EQ(HostPlayers(), 2u);
}

// A hello on a fresh link is no join: the host neither admits the link nor answers it, passes
// none of its messages on, and lets the link go.
TEST_F(NetEnetHostile, AHelloWithoutAJoinIsNoMemberAndIsLetGo) {
  auto raw = plNetMakeEnet();
  ASSERT_TRUE(raw->Bind(0));
  const uint32_t link = raw->Connect("127.0.0.1", port_);
  std::vector<plNetEvent> got;
  Service(200, raw.get(), &got);
  ASSERT_FALSE(got.empty());
  ASSERT_EQ(got[0].kind, plNetEvent::kConnected);
  got.clear();
  const std::vector<std::vector<uint8_t>> frames = {
      {4, 2, 0, 0, 0, 0, 0, 0, 0},                                    // hello: machine 2
      {5, 1, 0, 0, 0, 1, 0, 0, 0, 'x', 0, 0, 0, 0},                   // make a player
      {21, 0, 1, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x7F, 1, 2, 3},  // a game message
  };
  for (const auto& f : frames) raw->Send(link, true, f);
  Service(300, raw.get(), &got);
  EXPECT_EQ(HostPlayers(), 1u);
  EXPECT_TRUE(Drain(*host_.dp).empty());
  bool answered = false, dropped = false;
  for (int i = 0; i < 80 && !dropped; ++i) {
    for (auto& e : got) {
      answered |= e.kind == plNetEvent::kReceived;
      dropped |= e.kind == plNetEvent::kDisconnected;
    }
    got.clear();
    Service(100, raw.get(), &got);
  }
  EXPECT_FALSE(answered);
  EXPECT_TRUE(dropped) << "the link that never joined is still open after 8 s";
  // A real joiner is still welcome.
  EXPECT_NE(Join("member"), nullptr);
}

#if __has_include(<enet/enet.h>)
// Connects from one address that never complete their handshake take a few slots, not all.
TEST_F(NetEnetHostile, HalfOpenConnectsFromOneAddressLeaveSlotsForOthers) {
  ENetAddress from{};
  enet_address_set_host_ip(&from, "127.0.0.2");
  ENetHost* flood = enet_host_create(&from, 64, 2, 0, 0);
  if (!flood) GTEST_SKIP() << "127.0.0.2 cannot be bound here";
  ENetAddress to{};
  enet_address_set_host_ip(&to, "127.0.0.1");
  to.port = port_;
  for (int i = 0; i < 64; ++i) enet_host_connect(flood, &to, 2, 0);
  enet_host_flush(flood);  // the connects leave; their handshakes are never answered
  Service(300);
  auto member = Join("member");
  EXPECT_NE(member, nullptr);
  enet_host_destroy(flood);
}
#endif

// The host listens on the address of its settings only, and answers a session question only
// when it is as large as the answer, at most a few times a second to one address.
TEST_F(NetEnetHostile, TheHostListensWhereToldAndAnswersOnlyPaddedQuestionsAtABoundedRate) {
  std::ifstream udp("/proc/net/udp");
  std::string line, local;
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", port_);
  while (std::getline(udp, line))
    if (line.find(want) != std::string::npos && line.find(want) < 30) local = line.substr(line.find(':') + 2, 8);
  EXPECT_EQ(local, "0100007F") << "the host does not listen on 127.0.0.1 alone";

  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port_);
  auto ask = [&](size_t size, uint8_t pad) {
    std::vector<uint8_t> q(size, pad);
    std::memcpy(q.data(), "KV3?", 4);
    std::memset(q.data() + 4, 0, std::min<size_t>(16, size - 4));
    ::sendto(s, q.data(), q.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  };
  auto answers = [&](size_t* largest) {
    int n = 0;
    uint8_t buf[2048];
    for (ssize_t got; (got = ::recv(s, buf, sizeof buf, 0)) > 0;) {
      ++n;
      *largest = std::max(*largest, static_cast<size_t>(got));
    }
    return n;
  };
  size_t largest = 0;
  ask(20, 0);    // the bare question of old
  ask(328, 1);   // padded with something else than zeros
  ask(4000, 0);  // padded too much
  Service(200);
  EXPECT_EQ(answers(&largest), 0);
  for (int i = 0; i < 100; ++i) ask(328, 0);
  Service(200);
  const int n = answers(&largest);
  EXPECT_GE(n, 1);
  EXPECT_LE(n, 8);
  EXPECT_LE(largest, 328u);
  ::close(s);
}

// Two ENet transports on 127.0.0.1, the caller linked to the listener at `port`.
struct EnetPair {
  std::unique_ptr<plNetTransport> listener = plNetMakeEnet(), caller = plNetMakeEnet();
  uint16_t port = korv3test::FreeUdpPort();
  uint32_t atListener = 0, atCaller = 0;  // the link's id at each end
  // Whether the link came up at both ends.
  bool Link() {
    if (!listener->Bind(port, "127.0.0.1") || !caller->Bind(0, "127.0.0.1")) return false;
    atCaller = caller->Connect("127.0.0.1", port);
    bool up = false;
    plNetEvent ev;
    for (int i = 0; i < 2000 && atCaller && !(atListener && up); ++i) {
      while (listener->Poll(&ev))
        if (ev.kind == plNetEvent::kConnected) atListener = ev.link;
      while (caller->Poll(&ev)) up |= ev.kind == plNetEvent::kConnected;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return atListener && up;
  }
};

// A link lives while one end's game thread takes no events for longer than a silent link is
// given (a long frame, a load): the other end keeps sending guaranteed frames all the while,
// and they are acknowledged and all there once the stalled end looks again.
TEST(NetEnet, ALinkOutlivesAStallOfOneEndsGameThread) {
  EnetPair pair;
  if (!pair.listener) GTEST_SKIP() << "built without ENet";
  ASSERT_TRUE(pair.Link());
  plNetTransport *stalled = pair.listener.get(), *busy = pair.caller.get();
  const uint32_t link = pair.atCaller;
  plNetEvent ev;

  int sent = 0;
  bool dropped = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
  while (std::chrono::steady_clock::now() < end && !dropped) {
    const uint8_t frame[3] = {7, static_cast<uint8_t>(sent), 0};
    if (busy->Send(link, true, frame)) ++sent;
    while (busy->Poll(&ev)) dropped |= ev.kind == plNetEvent::kDisconnected;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_FALSE(dropped) << "the link was given up while the other end's game thread was held";
  int got = 0;
  for (int i = 0; i < 200 && got < sent; ++i) {
    while (stalled->Poll(&ev)) {
      got += ev.kind == plNetEvent::kReceived;
      EXPECT_NE(ev.kind, plNetEvent::kDisconnected);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(got, sent);
}

// Lossy frames go in datagrams of their own: each arrives whole on the link of the peer that
// sent it, unguaranteed, small ones in fewer bytes than they hold; one too large for a datagram
// still goes (through ENet). The same kind of datagram from an address no peer is linked at is
// nobody's frame.
TEST(NetEnet, LossyFramesArriveWholeFromLinkedPeersOnly) {
  EnetPair pair;
  if (!pair.listener) GTEST_SKIP() << "built without ENet";
  ASSERT_TRUE(pair.Link());
  plNetTransport *a = pair.listener.get(), *b = pair.caller.get();
  const uint32_t toA = pair.atCaller, fromB = pair.atListener;
  plNetEvent ev;

  std::vector<std::vector<uint8_t>> frames = {{42}, std::vector<uint8_t>(60, 0), {}, std::vector<uint8_t>(3000, 7)};
  for (int i = 0; i < 300; ++i) frames[2].push_back(static_cast<uint8_t>(i * 7919 >> 3));  // hardly packs
  for (const auto& f : frames) {
    const uint64_t before = b->traffic.wireBytes;
    ASSERT_NE(b->Send(toA, false, f), 0u) << f.size();
    if (f.size() == 60) {
      EXPECT_LT(b->traffic.wireBytes - before, 28u + 60) << "60 zeros take their size and more";
    }
  }

  // A stranger sends the same kinds of datagram.
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(s, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(pair.port);
  for (uint8_t mark : {0x0C, 0x0D}) {
    const uint8_t junk[8] = {mark, 1, 2, 3, 4, 5, 6, 7};
    ::sendto(s, junk, sizeof junk, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  ::close(s);

  std::vector<std::vector<uint8_t>> got;
  for (int i = 0; i < 500 && got.size() < frames.size() + 2; ++i) {
    while (a->Poll(&ev)) {
      if (ev.kind != plNetEvent::kReceived) continue;
      EXPECT_EQ(ev.link, fromB);
      EXPECT_FALSE(ev.guaranteed);
      got.push_back(ev.data);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::sort(got.begin(), got.end());
  std::sort(frames.begin(), frames.end());
  EXPECT_EQ(got, frames);
}

}  // namespace
