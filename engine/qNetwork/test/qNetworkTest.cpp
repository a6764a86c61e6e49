// The network layer over the loopback backend: three machines in one process, the local
// messages of the roster's changes, the receive loop's edge cases, hostile messages,
// connections and discovery, and lobby launches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../qNetLocal.h"
#include "core/plCore.h"
#include "qNetwork.h"
#include "testSupport.h"

namespace {

constexpr unsigned char kApp[16] = {0x00, 0x92, 0x88, 0x50, 0x90, 0x2F, 0xD3, 0x11,
                                    0x95, 0xAF, 0x00, 0x60, 0x08, 0x98, 0x77, 0xF0};
constexpr unsigned char kOtherApp[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct Seen {
  int peer;
  int type;
  uint32_t from;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
std::vector<std::string> g_notices;

int Record(uint32_t from, const NetMsgHeader* m) {
  g_seen.push_back({qNetCurrentPeer(), m->type, from});
  if (m->type == NETMSG_NOTICE) g_notices.emplace_back(reinterpret_cast<const char*>(m) + 4);
  return 0;
}

void Listen(int type) { qNetAddHandler(type, Record); }
void ListenAll() {
  for (int t = 2; t <= 32; ++t) Listen(t);
}

NetConnectionInfo* Kind(int kind) {
  for (NetConnectionInfo* i : qNetEnumConnections())
    if (i->kind == kind) return i;
  return nullptr;
}

// Machine n: starts the layer and binds TCP/IP to the address.
CNetConnection* Bind(int n, const char* address = "127.0.0.1:6000", const void* app = kApp) {
  qNetSelectPeer(n);
  qNetInit(app);
  CNetConnection* c = qNetCreateConnection(Kind(2));
  EXPECT_NE(c, nullptr);
  c->SetAddress(address);
  EXPECT_TRUE(c->Connect(false));
  return c;
}

uint32_t Host(int n, const char* name = "host") {
  NetSessionInfo info{};
  info.maxPlayers = 8;
  info.user[1] = 28;
  std::snprintf(info.name, sizeof info.name, "Arena");
  qNetSelectPeer(n);
  EXPECT_EQ(qNetHostSession(&info), Q_S_OK);
  return qNetCreateLocalPlayer(name);
}

uint32_t Join(int n, CNetConnection* c, const char* name) {
  qNetSelectPeer(n);
  int count = 0;
  EXPECT_EQ(qNetEnumSessions(&count, c), Q_S_OK);
  EXPECT_EQ(count, 1);
  NetSessionInfo info{};
  info.index = 0;
  EXPECT_EQ(qNetJoinSession(&info), Q_S_OK);
  EXPECT_STREQ(info.name, "Arena");
  return qNetCreateLocalPlayer(name);
}

void Pump(int peers) {
  for (int round = 0; round < 3; ++round)
    for (int n = 0; n < peers; ++n) {
      qNetSelectPeer(n);
      qNetReceive(-1, false);
    }
}

std::vector<Seen> SeenBy(int peer, int type) {
  std::vector<Seen> out;
  for (const Seen& s : g_seen)
    if (s.peer == peer && s.type == type) out.push_back(s);
  return out;
}

class Net : public ::testing::Test {
 protected:
  void SetUp() override {
    plNetLoopbackConfigure(plNetLinkModel{});
    g_seen.clear();
    g_notices.clear();
  }
  void TearDown() override {
    for (int n = 7; n >= 0; --n) {
      qNetSelectPeer(n);
      qNetShutdown();
    }
    for (CNetConnection* c : connections) delete c;
    qNetSelectPeer(0);
  }
  std::vector<CNetConnection*> connections;
};

TEST_F(Net, ThreeMachinesSeeTheRosterChangesAsLocalMessages) {
  connections = {Bind(0), Bind(1), Bind(2)};
  for (int n = 0; n < 3; ++n) {
    qNetSelectPeer(n);
    ListenAll();
  }
  const uint32_t host = Host(0);
  ASSERT_NE(host, 0u);
  qNetSelectPeer(0);
  EXPECT_TRUE(qNetIsHost());
  const uint32_t a = Join(1, connections[1], "Ann");
  const uint32_t b = Join(2, connections[2], "Bob");
  ASSERT_TRUE(a && b);
  Pump(3);
  // Each machine hears of the players that came after it (3), and every one learns the host (13).
  EXPECT_EQ(SeenBy(0, NETMSG_PLAYER_JOINED), (std::vector<Seen>{{0, 3, a}, {0, 3, b}}));
  EXPECT_EQ(SeenBy(1, NETMSG_PLAYER_JOINED), (std::vector<Seen>{{1, 3, b}}));
  qNetSelectPeer(1);
  EXPECT_FALSE(qNetIsHost());
  EXPECT_STREQ(qNetGetPlayerName(host), "host");
  EXPECT_STREQ(qNetGetPlayerName(b), "Bob");
  EXPECT_EQ(qNetState().hostId, host);

  // Groups and data: created (4), member added (5), player data (9), group data (10),
  // member removed (2, with the group), group destroyed (8).
  g_seen.clear();
  qNetSelectPeer(0);
  const uint32_t red = qNetCreateGroup("Red");
  ASSERT_NE(red, 0u);
  EXPECT_TRUE(qNetAddPlayerToGroup(red, a));
  const uint8_t record[12] = {28, 0, 1, 0, 3};
  qNetSelectPeer(1);
  Pump(3);
  qNetSelectPeer(1);
  EXPECT_TRUE(qNetSetLocalPlayerData(sizeof record, record));
  Pump(3);  // the member's change reaches the others through the host
  qNetSelectPeer(0);
  EXPECT_TRUE(qNetSetGroupData(red, record, 4));
  EXPECT_TRUE(qNetRemovePlayerFromGroup(red, a));
  EXPECT_TRUE(qNetDestroyGroup(red));
  Pump(3);
  std::vector<int> types2;
  for (const Seen& s : g_seen)
    if (s.peer == 2 && s.type != NETMSG_HOST) types2.push_back(s.type);
  EXPECT_EQ(types2, (std::vector<int>{4, 5, 9, 10, 2, 8}));
  qNetSelectPeer(2);
  EXPECT_EQ(qNetGetPlayerDataSize(a), sizeof record);
  uint8_t back[12] = {};
  EXPECT_TRUE(qNetGetPlayerData(a, back, sizeof back));
  EXPECT_EQ(0, std::memcmp(back, record, sizeof record));

  // A kicked player sees 7, the others 6.
  g_seen.clear();
  qNetSelectPeer(0);
  EXPECT_TRUE(qNetDestroyPlayer(b));
  Pump(3);
  EXPECT_EQ(SeenBy(2, NETMSG_LOCAL_PLAYER_LEFT), (std::vector<Seen>{{2, 7, b}}));
  EXPECT_EQ(SeenBy(1, NETMSG_PLAYER_LEFT), (std::vector<Seen>{{1, 6, b}}));
  qNetSelectPeer(2);
  EXPECT_EQ(qNetGetLocalPlayerId(), 0u);
  // Only the host removes another machine's player.
  qNetSelectPeer(1);
  EXPECT_FALSE(qNetDestroyPlayer(host));

  // The host leaves: the earliest joiner takes over and says so (13).
  g_seen.clear();
  qNetSelectPeer(0);
  qNetShutdown();
  for (int i = 0; i < 3; ++i) Pump(3);
  qNetSelectPeer(1);
  EXPECT_TRUE(qNetIsHost());
  EXPECT_EQ(SeenBy(1, NETMSG_PLAYER_LEFT), (std::vector<Seen>{{1, 6, host}}));
  EXPECT_FALSE(SeenBy(1, NETMSG_HOST).empty());
  EXPECT_EQ(qNetGetPlayerName(host), nullptr);
}

// What the receive loop takes from a peer, as a table: the size field must be the length, a
// type must be one a peer may send with its size, shorter than a header is nothing at all.
TEST_F(Net, ReceiveLoopTakesOnlySoundMessagesFromPeers) {
  connections = {Bind(0), Bind(1)};
  Host(0);
  Join(1, connections[1], "Ann");
  Pump(2);
  qNetSelectPeer(1);
  ListenAll();
  Listen(40);
  qNetReceive(-1, true);
  EXPECT_EQ(qNetReceiveBufferSize(), 0u);
  struct Case {
    std::vector<uint8_t> bytes;
    int counted, dispatched;
  } cases[] = {
      {{13, 0, 4}, 0, 0},                                          // 3 bytes: neither counted nor dispatched
      {{40, 0, 4, 0}, 1, 0},                                       // an unknown type: counted, no handler
      {{6, 0, 4, 0}, 1, 0},                                        // a local-only type from a peer
      {{14, 0, 8, 0, 1, 2, 3, 4}, 1, 0},                           // send complete with a reference: dropped
      {{18, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0},  // size field is not the length
      {{19, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 0},  // a fixed type of the wrong size
      {{18, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 1},  // a sound respawn message
  };
  for (const Case& c : cases) {
    qNetSelectPeer(0);
    qNetSend(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), true, 0);
    qNetSelectPeer(1);
    g_seen.clear();
    EXPECT_EQ(qNetReceive(-1, false), c.counted) << int(c.bytes[0]);
    EXPECT_EQ(static_cast<int>(g_seen.size()), c.dispatched) << int(c.bytes[0]);
  }
  // The buffer grew from nothing to the largest message and stays.
  EXPECT_EQ(qNetReceiveBufferSize(), 16u);
  qNetReceive(0, true);
  EXPECT_EQ(qNetReceiveBufferSize(), 0u);
  // A positive count limits what one pass dispatches.
  qNetSelectPeer(0);
  const uint8_t respawn[16] = {18, 0, 16, 0};
  for (int i = 0; i < 3; ++i) qNetSend(respawn, 16, true, 0);
  qNetSelectPeer(1);
  EXPECT_EQ(qNetReceive(2, false), 2);
  EXPECT_EQ(qNetReceive(-1, false), 1);
  EXPECT_NE(std::string(qNetLastTrace()).find("Receiving buffer size increased from 0 to 16"), std::string::npos);
}

TEST_F(Net, HandlersRunInOrderAndRemovalKeepsTheOthers) {
  static std::vector<int> order;
  order.clear();
  NetHandler h1 = [](uint32_t, const NetMsgHeader*) { return order.push_back(1), 0; };
  NetHandler h2 = [](uint32_t, const NetMsgHeader*) { return order.push_back(2), 0; };
  NetHandler h3 = [](uint32_t, const NetMsgHeader*) { return order.push_back(3), 0; };
  qNetInit(kApp);
  qNetAddHandler(20, h1);
  qNetAddHandler(20, h2);
  qNetAddHandler(20, h1);
  qNetAddHandler(20, h3);
  qNetAddHandler(21, h1);
  const NetMsgHeader m{20, 4};
  EXPECT_EQ(qNetDispatch(5, &m), 4);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 3}));
  order.clear();
  qNetRemoveHandler(20, h1);
  qNetDispatch(5, &m);
  EXPECT_EQ(order, (std::vector<int>{2, 3}));
  const NetMsgHeader other{21, 4};
  EXPECT_EQ(qNetDispatch(5, &other), 1);
  // Not active: the receive loop touches nothing.
  EXPECT_FALSE(qNetIsActive());
  EXPECT_EQ(qNetReceive(-1, false), 0);
  EXPECT_FALSE(qNetIsHost());
  qNetState().hostId = 1;
  EXPECT_FALSE(qNetIsHost());  // a recorded host id without a local player
}

// Only the session's host may say it is host; a member that claims it changes nothing.
TEST_F(Net, OnlyTheSessionsHostIsTakenAsHost) {
  connections = {Bind(0), Bind(1), Bind(2)};
  const uint32_t host = Host(0);
  const uint32_t a = Join(1, connections[1], "Ann");
  Join(2, connections[2], "Bob");
  Pump(3);
  qNetSelectPeer(1);
  const NetMsgHeader claim{NETMSG_HOST, 4};
  qNetSend(&claim, 4, true, 0);
  Pump(3);
  qNetSelectPeer(2);
  EXPECT_EQ(qNetState().hostId, host);
  EXPECT_NE(qNetState().hostId, a);
}

// Asynchronous sends answer the message id the session object wrote; the completion (14)
// carries it with its send time.
TEST_F(Net, AsynchronousSendReturnsItsIdAndCompletes) {
  connections = {Bind(0), Bind(1)};
  Host(0);
  Join(1, connections[1], "Ann");
  Pump(2);
  qNetSelectPeer(1);
  ASSERT_TRUE(qNetAsyncSends());
  static uint32_t completed = 0;
  completed = 0;
  qNetAddHandler(NETMSG_SEND_COMPLETE, [](uint32_t, const NetMsgHeader* m) {
    uint32_t id = 0, at = 0;
    int32_t r = 1;
    if (qNetGetSendComplete(m, &id, &at, &r) && r == 0) completed = id;
    return 0;
  });
  const uint8_t timing[20] = {16, 0, 20, 0};
  const uint32_t id = qNetSend(timing, 20, false, 0);
  EXPECT_NE(id, 0u);
  qNetReceive(-1, false);
  EXPECT_EQ(completed, id);
  // Outside its handler the reference says nothing.
  const NetMsgHeader stale[2] = {{NETMSG_SEND_COMPLETE, 8}, {0, 0}};
  EXPECT_FALSE(qNetGetSendComplete(stale, &completed, nullptr, nullptr));
}

TEST_F(Net, ConnectionsAndDiscovery) {
  qNetInit(kApp);
  std::vector<int> kinds;
  for (NetConnectionInfo* i : qNetEnumConnections()) kinds.push_back(i->kind);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<int>{0, 1, 2}));                   // the serial cable is not listed
  EXPECT_STREQ(Kind(2)->displayName, "MSG_QNET_TCPIPCONNECTION");  // no message library here
  EXPECT_EQ(qNetCreateConnection(nullptr), nullptr);
  NetConnectionInfo odd = *Kind(2);
  odd.kind = 7;
  EXPECT_EQ(qNetCreateConnection(&odd), nullptr);
  qNetShutdown();

  connections = {Bind(0, "127.0.0.1:7000")};
  Host(0);
  // A modem finds its modem and dials the number (the loopback port); IPX looks everywhere.
  qNetSelectPeer(1);
  qNetInit(kApp);
  CNetConnection* modem = qNetCreateConnection(Kind(0));
  connections.push_back(modem);
  modem->SetPhoneNumber("7000");
  ASSERT_TRUE(modem->Connect(false));
  EXPECT_TRUE(modem->Connect(false));  // a second connect does nothing and succeeds
  EXPECT_TRUE(qNetIsActive());
  int count = 0;
  ASSERT_EQ(qNetEnumSessions(&count, modem), Q_S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_STREQ(qNetGetSessionName(0), "Arena");
  EXPECT_STREQ(qNetGetSessionName(5), "");
  NetSessionInfo info{};
  ASSERT_TRUE(qNetGetListedSessionInfo(0, &info));
  EXPECT_EQ(info.user[1], 28u);
  EXPECT_EQ(info.currentPlayers, 1u);
  EXPECT_FALSE(qNetGetListedSessionInfo(3, &info));
  qNetState().sessionLists[qNetState().currentList][0]->name[0] = 0;
  ASSERT_TRUE(qNetGetListedSessionInfo(0, &info));
  EXPECT_STREQ(info.name, "Unknown");

  // A failed enumeration keeps the list shown and says why.
  Listen(NETMSG_NOTICE);
  qNetState().dp = plNetDp::Create("loopback");  // not bound to a provider
  EXPECT_NE(qNetEnumSessions(&count, modem), Q_S_OK);
  EXPECT_EQ(qNetGetListedSessionInfo(0, &info), true);
  ASSERT_EQ(g_notices.size(), 1u);
  EXPECT_EQ(g_notices[0], "MSG_DPERR_NOCONNECTION");

  qNetSelectPeer(2);
  qNetInit(kApp);
  CNetConnection* ipx = qNetCreateConnection(Kind(1));
  connections.push_back(ipx);
  ASSERT_TRUE(ipx->Connect(false));
  ASSERT_EQ(qNetEnumSessions(&count, ipx), Q_S_OK);
  EXPECT_EQ(count, 1);
  ipx->Disconnect();
  EXPECT_FALSE(qNetIsActive());
  EXPECT_EQ(qNetEnumSessions(&count, ipx), Q_E_FAIL);
}

// Names longer than the 80-byte records keep 79 characters and a NUL.
TEST_F(Net, LongNamesKeepSeventyNineCharacters) {
  connections = {Bind(0), Bind(1)};
  const std::string longName(120, 'x');
  const uint32_t host = Host(0, longName.c_str());
  ASSERT_NE(host, 0u);
  Join(1, connections[1], "Ann");
  qNetSelectPeer(1);
  ASSERT_NE(qNetGetPlayerName(host), nullptr);
  EXPECT_EQ(std::string(qNetGetPlayerName(host)), std::string(79, 'x'));
  const uint32_t group = qNetCreateGroup(longName.c_str());
  ASSERT_NE(group, 0u);
  EXPECT_FALSE(qNetGroupNameExists(longName.c_str()));
  EXPECT_TRUE(qNetGroupNameExists(std::string(79, 'x').c_str()));
}

TEST_F(Net, ErrorTextsAndChecks) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "DP_OK"},
      {PL_DPERR_SESSIONLOST, "MSG_DPERR_SESSIONLOST"},
      {PL_DPERR_PENDING, "DPERR_PENDING"},
      {PL_DPERR_CONNECTING, "DPERR_CONNECTING"},
      {PL_DPERR_NOTLOBBIED, "DPERR_NOTLOBBIED"},
      {PL_DPERR_CANTCREATEPROCESS, "DPERR_CANTCREATEPROCESS"},
      {PL_DPERR_ACCESSDENIED, "Access to Group Players Denied"},
      {0x12345, "MSG_DPERR_UNKNOWN"},
  };
  for (const Case& c : cases) EXPECT_STREQ(qNetErrorText(c.code), c.text);
  EXPECT_TRUE(qNetCheck(0));
  EXPECT_FALSE(qNetCheck(PL_DPERR_TIMEOUT));
  EXPECT_STREQ(qNetLastTrace(), "DirectPlay Error (0x887700f0)[MSG_DPERR_TIMEOUT]");
}

TEST_F(Net, LobbyLaunchHostsAndJoinsAndAWrongApplicationFails) {
  qNetSelectPeer(0);
  EXPECT_FALSE(qNetIsLobbyLaunched());
  plNetConnectionSettings s;
  s.flags = PL_DPLCONNECTION_CREATESESSION;
  s.session.application = qNetGuidFromBytes(kApp);
  s.session.name = "Lobby Test";
  s.session.maxPlayers = 4;
  s.session.user[0] = 1;
  s.playerShortName = "Ann";
  s.playerLongName = "Ann Long";
  s.address = "127.0.0.1:6100";
  s.backend = "loopback";
  plNetSetConnectionSettingsForTests(&s);
  EXPECT_TRUE(qNetIsLobbyLaunched());
  ASSERT_TRUE(qNetConnectLobby(kApp));
  EXPECT_TRUE(qNetIsActive());
  EXPECT_STREQ(qNetGetLobbyPlayerName(), "Ann Long");
  ASSERT_NE(qNetCreateLocalPlayer(qNetGetLobbyPlayerName()), 0u);
  EXPECT_TRUE(qNetIsHost());
  NetSessionInfo info{};
  ASSERT_TRUE(qNetGetSessionInfo(&info));
  EXPECT_EQ(info.user[0], 1u);
  EXPECT_STREQ(info.name, "Lobby Test");
  EXPECT_STREQ(qNetGetSessionNameBuffer(), "Lobby Test");

  qNetSelectPeer(1);
  s.flags = PL_DPLCONNECTION_JOINSESSION;
  s.playerLongName = "Bob";
  plNetSetConnectionSettingsForTests(&s);
  ASSERT_TRUE(qNetConnectLobby(kApp));
  ASSERT_NE(qNetCreateLocalPlayer(qNetGetLobbyPlayerName()), 0u);
  EXPECT_FALSE(qNetIsHost());
  EXPECT_EQ(qNetEnumPlayers(), 2);

  qNetSelectPeer(2);
  s.session.application = qNetGuidFromBytes(kOtherApp);
  plNetSetConnectionSettingsForTests(&s);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(qNetConnectLobby(kOtherApp));
  const std::vector<korv3test::PlatformBox> boxes = korv3test::platformBoxes(testing::internal::GetCapturedStderr());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Failed to connect to the lobby.");
  EXPECT_EQ(boxes[0].caption, "Network Error");
  EXPECT_FALSE(qNetIsActive());
  plNetSetConnectionSettingsForTests(nullptr);
}

}  // namespace
