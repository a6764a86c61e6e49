// The lobby room with three machines in one process over the loopback: the lists rebuilt from
// the session, the host's settings and their lock, colours and teams, readiness and the start
// with the slots of message 29, kicking, chat, and lobby messages refused for their sender or
// values.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "gtest/gtest.h"
#include "input/plInputScript.h"
#include "lab/labState.h"
#include "mech/mechLib.h"
#include "mech/mechSalvage.h"
#include "messageLog.h"
#include "mpPeers.h"
#include "net/multiplayerGame.h"
#include "net/plNet.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qNetwork.h"
#include "qUtil.h"
#include "shell/multiplayerLobby.h"
#include "shell/scriptLines.h"
#include "testSupport.h"

namespace {

// The settings block as its 16 bytes lay it out (little-endian): flags, world, kills, time,
// weight, random.
MpSettingsBlock readSettingsBlock(const uint8_t in[16]) {
  auto u16 = [&](int at) { return static_cast<uint16_t>(in[at] | in[at + 1] << 8); };
  auto u32 = [&](int at) { return static_cast<uint32_t>(u16(at) | uint32_t(u16(at + 2)) << 16); };
  MpSettingsBlock b;
  b.flags = u32(0);
  b.world = u16(4);
  b.kills = u16(6);
  b.time = u16(8);
  b.weight = u16(10);
  b.random = u32(12);
  return b;
}

constexpr int kLobbyPeers = 3;
const char* const kLobbyNames[kLobbyPeers] = {"Ana", "Bo", "Cy"};

class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    korv3test::writeFile("korv3Msg.msg", korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg"));
    qLocInit("korv3Msg.msg");
    qUtlInit();
    plMkdirs(PilotGamesDirectory().c_str());
    asked.clear();
    starts = 0;
    CMpLobbyDialog::ask = [this](int caption, int text) {
      asked.push_back(text);
      (void)caption;
      return answer;
    };
    CMpLobbyDialog::startGame = [this] { ++starts; };
  }
  void TearDown() override {
    for (int n = kLobbyPeers - 1; n >= 0; --n) {
      if (!started) break;
      MpSelectPeer(n);
      delete room[n];
      qNetShutdown();
      delete conn[n];
      SetCurrentPilot(nullptr);
    }
    MpSelectPeer(0);
    SetCurrentPilot(nullptr);
    PilotProfileFreeAll();
    MpResetForTests();
    CMpLobbyDialog::ask = nullptr;
    CMpLobbyDialog::startGame = nullptr;
    qLocTerm();
  }

  void Start(bool teamPlay, int32_t killLimit = 5) {
    plNetLoopbackConfigure(plNetLinkModel{});
    static const unsigned char app[16] = {7, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int n = 0; n < kLobbyPeers; ++n) {
      MpSelectPeer(n);
      qNetInit(app);
      for (NetConnectionInfo* i : qNetEnumConnections())
        if (i->kind == 2) conn[n] = qNetCreateConnection(i);
      conn[n]->SetAddress("127.0.0.1:6400");
      ASSERT_TRUE(conn[n]->Connect(false));
    }
    started = true;
    for (int n = 0; n < kLobbyPeers; ++n) {
      MpSelectPeer(n);
      if (n == 0) {
        NetSessionInfo info{};
        info.maxPlayers = 8;
        info.user[0] = teamPlay;
        ASSERT_EQ(qNetHostSession(&info), Q_S_OK);
      } else {
        int count = 0;
        ASSERT_EQ(qNetEnumSessions(&count, conn[n]), Q_S_OK);
        NetSessionInfo join{};
        ASSERT_EQ(qNetJoinSession(&join), Q_S_OK);
      }
      id[n] = qNetCreateLocalPlayer(kLobbyNames[n]);
      ASSERT_NE(id[n], 0u);
      pilot[n] = PilotProfileCreate((std::string("lobby") + kLobbyNames[n]).c_str());
      ASSERT_NE(pilot[n], nullptr);
      SetCurrentPilot(pilot[n]);
      pilot[n]->GetRecord(PILOT_RECORD_MULTIPLAYER);
      pilot[n]->Multiplayer()->teamPlay = teamPlay;
      pilot[n]->Multiplayer()->killLimit = killLimit;
      room[n] = new CMpLobbyDialog(pilot[n]);
      room[n]->Enter();
      Frames(2);
    }
    Frames(3);
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i)
      for (int n = 0; n < kLobbyPeers; ++n) {
        if (!room[n]) continue;
        MpSelectPeer(n);
        if (!qNetIsActive()) continue;
        qNetReceive(-1, false);
        if (MpLobby() == room[n]) room[n]->Frame();
      }
  }
  CMultiplayerRecord& Rec(int n) {
    MpSelectPeer(n);
    return *pilot[n]->Multiplayer();
  }
  int RowOf(const std::vector<CMpLobbyDialog::Row>& rows, uint32_t rowId, bool team) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].id == rowId && rows[i].team == team) return static_cast<int>(i);
    return -1;
  }
  const MultiplayerPlayer* Player(int on, int of) {
    for (const MultiplayerPlayer& p : Rec(on).players)
      if (p.id == static_cast<int32_t>(id[of])) return &p;
    return nullptr;
  }

  CNetConnection* conn[kLobbyPeers] = {};
  uint32_t id[kLobbyPeers] = {};
  CPilotProfile* pilot[kLobbyPeers] = {};
  CMpLobbyDialog* room[kLobbyPeers] = {};
  bool started = false;
  std::vector<int> asked;
  int answer = 1;
  int starts = 0;
  MessageLog messages;  // the message boxes shown
};

TEST(LobbyLists, KillLimitsMapOntoTheList) {
  struct Case {
    int32_t stored;
    bool team;
    int want;
  } cases[] = {
      {INT_MAX, false, 100}, {INT_MAX, true, 100},  // the stored unlimited is the list's unlimited
      {5, false, 5},         {5, true, 2},          // team play has no 5: the nearest item
      {0, false, 5},         {0, true, 2},          // never 0
      {20, true, 20},        {7, false, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(MpLobbyKillValueFor(c.stored, c.team), c.want) << c.stored << " " << c.team;
  for (bool team : {false, true})
    for (int v : MpLobbyKillValues(team)) EXPECT_NE(v, 0);
}

TEST(LobbyLists, SettingsBlockRoundTrips) {
  MpSettingsBlock b;
  b.flags = 0x29;
  b.world = 513;
  b.kills = 100;
  b.time = 30;
  b.weight = 75;
  b.random = 0xDEADBEEF;
  uint8_t raw[16];
  MpWriteSettingsBlock(b, raw);
  EXPECT_EQ(raw[4] | raw[5] << 8, 513);
  const MpSettingsBlock r = readSettingsBlock(raw);
  EXPECT_EQ(r.flags, b.flags);
  EXPECT_EQ(r.world, b.world);
  EXPECT_EQ(r.kills, b.kills);
  EXPECT_EQ(r.time, b.time);
  EXPECT_EQ(r.weight, b.weight);
  EXPECT_EQ(r.random, b.random);
}

TEST_F(LobbyTest, FreeForAllToTheStart) {
  Start(false);
  for (int n = 0; n < kLobbyPeers; ++n) {
    ASSERT_EQ(Rec(n).players.size(), 3u) << n;
    EXPECT_EQ(room[n]->playerRows.size(), 3u) << n;
    EXPECT_EQ(room[n]->killValue, 5) << n;
  }
  // Colours: Bo takes green; Cy is not offered red (everyone's first colour) nor green.
  MpSelectPeer(1);
  room[1]->SetColour(3);
  Frames(3);
  MpSelectPeer(2);
  const std::vector<int> free = room[2]->FreeColours();
  EXPECT_EQ(std::count(free.begin(), free.end(), 1), 0);
  EXPECT_EQ(std::count(free.begin(), free.end(), 3), 0);
  EXPECT_EQ(Player(2, 1)->colour, 3u);
  // A row reads the player's name, "(host)" for the host and his state, with no markup; the
  // colour goes with the row for the screen to draw beside it.
  const std::vector<CMpLobbyDialog::Row>& rows = room[2]->playerRows;
  for (const CMpLobbyDialog::Row& row : rows)
    for (const char* markup : {"{", "}", "++"}) EXPECT_EQ(row.text.find(markup), std::string::npos) << row.text;
  const CMpLobbyDialog::Row& host = rows[static_cast<size_t>(RowOf(rows, id[0], false))];
  const CMpLobbyDialog::Row& bo = rows[static_cast<size_t>(RowOf(rows, id[1], false))];
  EXPECT_EQ(host.text.rfind("Ana (host)", 0), 0u) << host.text;
  EXPECT_EQ(bo.text.rfind("Bo", 0), 0u) << bo.text;
  EXPECT_EQ(bo.text.find("(host)"), std::string::npos) << bo.text;
  EXPECT_EQ(bo.colour, 3);
  // The host's settings reach everyone through message 31 on the next frame.
  MpSelectPeer(0);
  room[0]->killValue = 20;
  room[0]->weightValue = 70;
  room[0]->ammo = true;
  room[0]->OnCommand(13);
  Frames(3);
  for (int n = 1; n < kLobbyPeers; ++n) {
    EXPECT_EQ(room[n]->killValue, 20) << n;
    EXPECT_EQ(room[n]->weightValue, 70) << n;
    EXPECT_TRUE(room[n]->ammo) << n;
    EXPECT_FALSE(room[n]->optionsLocked) << n;
    EXPECT_FALSE(room[n]->readyOn) << n;
  }
  // Locking asks once with a limit set.
  MpSelectPeer(0);
  room[0]->OnCommand(kLobbyLock);
  EXPECT_EQ(asked, std::vector<int>{708});
  Frames(3);
  for (int n = 0; n < kLobbyPeers; ++n) {
    EXPECT_TRUE(room[n]->optionsLocked) << n;
    EXPECT_TRUE(room[n]->readyOn) << n;
    const MpSettingsBlock b = readSettingsBlock(Rec(n).settings);
    EXPECT_EQ(b.kills, 20) << n;
    EXPECT_EQ(b.weight, 70) << n;
    EXPECT_EQ(b.flags & 0x28u, 0x28u) << n;  // unlimited ammunition, locked
  }
  // START only when all are ready.
  for (int n : {1, 2}) {
    MpSelectPeer(n);
    room[n]->ready = true;
    room[n]->OnCommand(kLobbyReady);
  }
  Frames(3);
  EXPECT_FALSE(room[0]->startOn);
  MpSelectPeer(0);
  room[0]->ready = true;
  room[0]->OnCommand(kLobbyReady);
  Frames(3);
  EXPECT_TRUE(room[0]->startOn);
  EXPECT_FALSE(room[0]->vantryOn);  // ready: no refit
  MpSelectPeer(0);
  const unsigned crcAtLock = Rec(0).settingsCrc;
  room[0]->OnCommand(kLobbyStart);
  Frames(3);
  EXPECT_EQ(starts, 3);
  for (int n = 0; n < kLobbyPeers; ++n) {
    EXPECT_EQ(MpLobby(), nullptr);
    for (int p = 0; p < kLobbyPeers; ++p) EXPECT_EQ(Player(n, p)->slot, Player(0, p)->slot) << n << " " << p;
    EXPECT_EQ(Rec(n).killLimit, 20) << n;
    EXPECT_EQ(Rec(n).weightLimit, 70) << n;
    EXPECT_EQ(Rec(n).ammo, 1) << n;
  }
  // The host's block stays as locked: its CRC still holds.
  unsigned crc = 0;
  qCrc32(&crc, Rec(0).settings, 16);
  EXPECT_EQ(crc, crcAtLock);
}

TEST_F(LobbyTest, TheLabButtonRefitsInTheLabAndTheOthersSeeIt) {
  Start(false);
  MpSelectPeer(0);
  room[0]->stock = true;
  room[0]->OnCommand(kLobbyLock);
  Frames(3);
  EXPECT_TRUE(room[1]->vantryOn);
  MpSelectPeer(1);
  room[1]->OnCommand(kLobbyLab);
  EXPECT_EQ(Lab().profile, pilot[1]);
  EXPECT_TRUE(Lab().stockOnly);
  Frames(3);
  EXPECT_EQ(Player(0, 1)->state, 1);
  EXPECT_NE(
      room[0]->playerRows[static_cast<size_t>(RowOf(room[0]->playerRows, id[1], false))].text.find("(in the lab)"),
      std::string::npos);
  MpSelectPeer(1);
  room[1]->ReturnFromLab();
  Frames(3);
  EXPECT_EQ(Player(0, 1)->state, 0);
}

TEST_F(LobbyTest, LockingWithoutAnyLimitAsksTwice) {
  Start(false);
  MpSelectPeer(0);
  room[0]->killValue = 100;
  room[0]->timeValue = 100;
  answer = 0;
  room[0]->OnCommand(kLobbyLock);
  EXPECT_EQ(asked, std::vector<int>{4029});
  EXPECT_FALSE(room[0]->optionsLocked);
  answer = 1;
  asked.clear();
  room[0]->OnCommand(kLobbyLock);
  EXPECT_EQ(asked, (std::vector<int>{4029, 708}));
  EXPECT_TRUE(room[0]->optionsLocked);
  Frames(2);
  MpSelectPeer(0);
  room[0]->ready = true;
  room[0]->OnCommand(kLobbyReady);
  for (int n : {1, 2}) {
    MpSelectPeer(n);
    room[n]->ready = true;
    room[n]->OnCommand(kLobbyReady);
  }
  Frames(3);
  MpSelectPeer(0);
  room[0]->OnCommand(kLobbyStart);
  Frames(3);
  EXPECT_EQ(Rec(1).killLimit, INT_MAX);  // unlimited is the largest int, never 0
}

TEST_F(LobbyTest, TeamsTheirNamesLeadersAndRemoval) {
  Start(true);
  MpSelectPeer(0);
  EXPECT_EQ(room[0]->DefaultTeamName(), "Team A");
  ASSERT_TRUE(room[0]->CreateTeam(room[0]->DefaultTeamName().c_str(), 1, true));
  Frames(3);
  MpSelectPeer(0);
  EXPECT_EQ(room[0]->DefaultTeamName(), "Team B");
  ASSERT_TRUE(room[0]->CreateTeam("Team B", 2, false));
  ASSERT_TRUE(room[0]->CreateTeam("Spare", 5, false));
  Frames(3);
  MpSelectPeer(0);
  EXPECT_EQ(room[0]->TeamWithColour(2, 2), 0u);
  EXPECT_NE(room[0]->TeamWithColour(2, 0), 0u);
  const uint32_t teamB = room[0]->TeamWithColour(2, 0);
  const uint32_t spare = room[0]->TeamWithColour(5, 0);
  // Bo joins Team B first: he leads it; Cy follows.
  for (int n : {1, 2}) {
    MpSelectPeer(n);
    room[n]->teamSelection = RowOf(room[n]->teamRows, teamB, true);
    ASSERT_GE(room[n]->teamSelection, 0) << n;
    room[n]->OnCommand(kLobbyTeamSelect);
    EXPECT_TRUE(room[n]->joinOn);
    room[n]->OnCommand(kLobbyJoinTeam);
    Frames(3);
  }
  for (int n = 0; n < kLobbyPeers; ++n) {
    MpSelectPeer(n);
    const MultiplayerTeam* t = nullptr;
    for (const MultiplayerTeam& x : Rec(n).teams)
      if (static_cast<uint32_t>(x.id) == teamB) t = &x;
    ASSERT_NE(t, nullptr) << n;
    EXPECT_EQ(t->leader, id[1]) << n;
    EXPECT_EQ(t->members, 2) << n;
    EXPECT_EQ(Player(n, 2)->team, static_cast<int32_t>(teamB)) << n;
  }
  // A team with members stays; an empty one goes.
  MpSelectPeer(0);
  room[0]->teamSelection = RowOf(room[0]->teamRows, teamB, true);
  room[0]->OnCommand(kLobbyTeamSelect);
  EXPECT_FALSE(room[0]->removeOn);
  room[0]->OnCommand(kLobbyRemoveTeam);
  room[0]->teamSelection = RowOf(room[0]->teamRows, spare, true);
  room[0]->OnCommand(kLobbyTeamSelect);
  EXPECT_TRUE(room[0]->removeOn);
  room[0]->OnCommand(kLobbyRemoveTeam);
  Frames(3);
  EXPECT_EQ(Rec(1).teams.size(), 2u);
  // Team chat reaches only the team.
  MpSelectPeer(1);
  room[1]->chatEntry = "  go %s%n  ";
  room[1]->OnCommand(kLobbyChatTeam);
  Frames(2);
  ASSERT_EQ(room[2]->chatLines.size(), 1u);
  EXPECT_EQ(room[2]->chatLines[0], "Bo (team): go %s%n");
  EXPECT_TRUE(room[0]->chatLines.empty());
}

TEST_F(LobbyTest, WithEveryColourTakenTheDefaultNameUsesZ) {
  Start(true);
  MpSelectPeer(0);
  for (int c = 1; c <= 8; ++c) ASSERT_TRUE(room[0]->CreateTeam(("T" + std::to_string(c)).c_str(), c, false));
  EXPECT_TRUE(room[0]->FreeColours().empty());
  EXPECT_EQ(room[0]->DefaultTeamName(), "Team Z");
  EXPECT_FALSE(room[0]->CreateTeam("T9", 9, false));  // not a colour of the list
}

TEST_F(LobbyTest, AKickedPlayerIsToldAndLeaves) {
  Start(false);
  MpSelectPeer(0);
  room[0]->playerSelection = RowOf(room[0]->playerRows, id[0], false);
  room[0]->OnCommand(kLobbyPlayerSelect);
  EXPECT_FALSE(room[0]->kick2On);
  room[0]->OnCommand(kLobbyKick2);  // oneself: refused
  ASSERT_EQ(messages.Boxes().size(), 1u);
  EXPECT_NE(messages.Boxes()[0].text.find("cannot remove yourself"), std::string::npos);
  room[0]->playerSelection = RowOf(room[0]->playerRows, id[2], false);
  room[0]->OnCommand(kLobbyPlayerSelect);
  EXPECT_TRUE(room[0]->kick2On);
  room[0]->OnCommand(kLobbyKick2);
  Frames(4);
  ASSERT_EQ(messages.Boxes().size(), 2u);
  EXPECT_NE(messages.Boxes()[1].text.find("removed you"), std::string::npos);
  MpSelectPeer(2);
  EXPECT_EQ(MpLobby(), nullptr);  // left the room
  EXPECT_EQ(Rec(1).players.size(), 2u);
}

TEST_F(LobbyTest, SettingsAndSlotsOnlyFromTheHostAndOnlyWhatTheListsOffer) {
  Start(true);
  auto settings = [](uint32_t flags, uint16_t world, uint16_t kills, uint16_t time, uint16_t weight) {
    std::vector<uint8_t> b(16, 0);
    b[0] = 31;
    b[2] = 16;
    std::memcpy(b.data() + 4, &flags, 4);
    const uint16_t v[4] = {world, kills, time, weight};
    std::memcpy(b.data() + 8, v, 8);
    return b;
  };
  struct Case {
    const char* what;
    int from;
    std::vector<uint8_t> m;
  } cases[] = {
      {"not from the host", 1, settings(1, 256, 10, 10, 55)},
      {"kill limit 0", 0, settings(1, 256, 0, 10, 55)},
      {"kill limit 5 in team play", 0, settings(1, 256, 5, 10, 55)},
      {"weight off the list", 0, settings(1, 256, 10, 10, 57)},
      {"world off the list", 0, settings(1, 999, 10, 10, 55)},
      {"unknown flag", 0, settings(0x41, 256, 10, 10, 55)},
  };
  MpSelectPeer(2);
  const int before = room[2]->killValue;
  for (const Case& c : cases) {
    MpSelectPeer(2);
    room[2]->OnSettings(id[c.from], reinterpret_cast<const NetMsgHeader*>(c.m.data()));
    EXPECT_EQ(room[2]->killValue, before) << c.what;
    EXPECT_FALSE(room[2]->optionsLocked) << c.what;
  }
  std::vector<uint8_t> slots(36, 0);
  slots[0] = 29;
  slots[2] = 36;
  room[2]->OnSlots(id[1], reinterpret_cast<const NetMsgHeader*>(slots.data()));
  EXPECT_FALSE(room[2]->start);
  EXPECT_FALSE(room[2]->slotsFixed);
}

}  // namespace

namespace {

// "SCORES_LIST" follows the host's score table (type 20); a table from another player changes
// nothing.
TEST_F(LobbyTest, TheScoresListFollowsTheHostsTable) {
  Start(false);
  MpSelectPeer(1);
  ASSERT_EQ(room[1]->scoreLines.size(), 3u);
  auto has = [&](const std::string& line) {
    const auto& l = room[1]->scoreLines;
    return std::find(l.begin(), l.end(), line) != l.end();
  };
  EXPECT_TRUE(has("Ana ( 0 )"));
  EXPECT_TRUE(has("Cy ( 0 )"));
  auto table = [&](int32_t kills, int32_t self) {
    std::vector<uint8_t> b(6 + 12, 0);
    b[0] = 20;
    b[2] = static_cast<uint8_t>(b.size());
    b[4] = 1;
    std::memcpy(b.data() + 6, &id[2], 4);
    std::memcpy(b.data() + 10, &kills, 4);
    std::memcpy(b.data() + 14, &self, 4);
    return b;
  };
  const std::vector<uint8_t> fromHost = table(4, 1), fromBo = table(9, 0);
  room[1]->OnScores(id[0], reinterpret_cast<const NetMsgHeader*>(fromHost.data()));
  EXPECT_TRUE(has("Cy ( 3 )"));
  room[1]->OnScores(id[1], reinterpret_cast<const NetMsgHeader*>(fromBo.data()));
  EXPECT_TRUE(has("Cy ( 3 )"));
  // No players listed: message 701.
  Rec(1).players.clear();
  room[1]->RefreshScores();
  EXPECT_EQ(room[1]->scoreLines, (std::vector<std::string>{"No scores yet"}));
}

// The room that comes back after a match shows the match's kills (the lists' rebuilds keep
// them), and the next match starts every machine's count from nothing.
TEST_F(LobbyTest, TheRoomAfterAMatchShowsItsKillsUntilTheNextMatchStarts) {
  Start(false);
  for (int n = 0; n < kLobbyPeers; ++n)
    for (MultiplayerPlayer& p : Rec(n).players)
      if (p.id == static_cast<int32_t>(id[2])) p.kills = 2;
  for (int n = 0; n < kLobbyPeers; ++n) {
    MpSelectPeer(n);
    room[n]->Enter();
  }
  Frames(3);
  for (int n = 0; n < kLobbyPeers; ++n) {
    const auto& l = room[n]->scoreLines;
    EXPECT_NE(std::find(l.begin(), l.end(), "Cy ( 2 )"), l.end()) << n;
    EXPECT_NE(std::find(l.begin(), l.end(), "Ana ( 0 )"), l.end()) << n;
    ASSERT_NE(Player(n, 2), nullptr);
    EXPECT_EQ(Player(n, 2)->kills, 2) << n;
  }
  for (int n = 0; n < kLobbyPeers; ++n) {
    MpSelectPeer(n);
    room[n]->start = true;
  }
  Frames(1);
  for (int n = 0; n < kLobbyPeers; ++n)
    for (const MultiplayerPlayer& p : Rec(n).players) EXPECT_EQ(p.kills, 0) << n << " " << p.name;
}

// The chat reaches every room over a link that loses a third of the datagrams: a line the
// player saw in his own list is not lost on the way.
TEST_F(LobbyTest, ChatLinesReachEveryRoomOverALossyLink) {
  Start(false);
  plNetLinkModel link;
  link.seed = 11;
  link.loss = 0.35;
  link.manualClock = true;
  plNetLoopbackConfigure(link);
  const std::vector<std::string> lines = {"one", "two", "three", "four", "five", "six"};
  MpSelectPeer(1);
  for (const std::string& l : lines) {
    room[1]->chatEntry = l;
    room[1]->OnCommand(kLobbyChatAll);
  }
  for (int i = 0; i < 100; ++i) {
    plNetLoopbackAdvance(50);
    Frames(1);
  }
  for (int n : {0, 2})
    for (const std::string& l : lines) {
      const auto& got = room[n]->chatLines;
      EXPECT_TRUE(std::any_of(got.begin(), got.end(), [&](const std::string& g) { return g == "Bo: " + l; }))
          << n << " misses " << l;
    }
}

// The input-script lines a network run waits on: "lobby players N" counts the players who are in
// their lobby rooms (one in the mission publishes its record instead), "lobby chat WORD" waits
// for a chat line holding the word.
TEST_F(LobbyTest, TheScriptLinesWaitForPlayersInTheRoomAndForAChatLine) {
  Start(false);
  MpRegisterScriptLines();
  plInScript script;
  plInScriptParse("0 lobby players 3\n0 lobby players 2\n0 lobby chat welcome\n0 lobby chat bye\n", "t.keys", &script);
  ASSERT_TRUE(script.problems.empty()) << script.problems.front();
  ASSERT_EQ(script.events.size(), 4u);
  const auto holds = [&](int observer) {
    MpSelectPeer(observer);
    std::vector<bool> done;
    for (const plInScriptEvent& e : script.events) done.push_back(e.play());
    return done;
  };
  EXPECT_EQ(holds(0), (std::vector<bool>{true, true, false, false}));
  // Cy goes into the mission: his record replaces his room's data.
  MpSelectPeer(2);
  const std::vector<uint8_t> record(24, 1);
  qNetSetLocalPlayerData(static_cast<uint32_t>(record.size()), record.data());
  Frames(3);
  EXPECT_EQ(holds(0), (std::vector<bool>{false, true, false, false}));
  MpSelectPeer(1);
  room[1]->chatEntry = "welcome";
  room[1]->OnCommand(kLobbyChatAll);
  Frames(3);
  EXPECT_EQ(holds(0), (std::vector<bool>{false, true, true, false}));
}

// The weight limit at the lock: every machine's pilot gets the chassis within it (never
// chassis 7), and a mech over it (or none) takes the heaviest of them, the first of equal ones.
TEST_F(LobbyTest, TheLockAppliesTheWeightLimitOnEveryMachine) {
  Start(false);
  const int chassis[kLobbyPeers] = {0 /* 100 t */, 12 /* 35 t */, -1};
  for (int n = 0; n < kLobbyPeers; ++n) {
    MpSelectPeer(n);
    pilot[n]->CurrentRecord()->GetMechSlot(0)->chassisId = chassis[n];
  }
  MpSelectPeer(0);
  room[0]->weightValue = 35;
  room[0]->OnCommand(kLobbyLock);
  ASSERT_TRUE(room[0]->optionsLocked);
  Frames(3);
  const int want[kLobbyPeers] = {11, 12, 11};  // tovel and skarr weigh 35; tovel comes first
  for (int n = 0; n < kLobbyPeers; ++n) {
    MpSelectPeer(n);
    SCOPED_TRACE(kLobbyNames[n]);
    EXPECT_TRUE(room[n]->optionsLocked);
    EXPECT_EQ(pilot[n]->CurrentRecord()->GetMechSlot(0)->chassisId, want[n]);
    CSalvageInventory* inventory = pilot[n]->GetInventory();
    ASSERT_NE(inventory, nullptr);
    for (int c = 0; c < CMechLib::kChassisCount; ++c) {
      CSalvageChassis key;
      key.id = c;
      EXPECT_EQ(inventory->FindItem(key) != nullptr, c == 8 || c == 11 || c == 12) << c;
    }
  }
}

// Before the chassis are made available, the lock purges what nobody could fit: items whose
// id lies outside their table and items used up; a good item stays.
TEST_F(LobbyTest, TheLockPurgesItemsNobodyCanFit) {
  Start(false);
  MpSelectPeer(1);
  CSalvageInventory* inventory = pilot[1]->GetInventory();
  ASSERT_NE(inventory, nullptr);
  inventory->Clear();
  static_cast<CSalvageChassis*>(inventory->AddChassis(5))->id = 40;  // no such chassis
  inventory->AddWeapon(3, 1)->count = 0;                             // used up
  inventory->AddWeapon(4, 1);
  inventory->AddAmmo(4, 20)->SetId(-2);  // rounds of no weapon
  ASSERT_EQ(inventory->Items().size(), 4u);
  MpSelectPeer(0);
  room[0]->weightValue = 35;
  room[0]->OnCommand(kLobbyLock);
  Frames(3);
  MpSelectPeer(1);
  ASSERT_TRUE(room[1]->optionsLocked);
  int weapons = 0, chassis = 0;
  for (const CSalvageItem* i : inventory->Items()) {
    EXPECT_GT(i->count, 0);
    if (i->GetKind() == SALVAGE_WEAPON) {
      ++weapons;
      EXPECT_EQ(i->GetId(), 4);
    }
    if (i->GetKind() == SALVAGE_CHASSIS) {
      ++chassis;
      EXPECT_LT(i->GetId(), CMechLib::kChassisCount);
    }
    EXPECT_NE(i->GetKind(), SALVAGE_AMMO);
  }
  EXPECT_EQ(weapons, 1);
  EXPECT_EQ(chassis, 3) << "8, 11 and 12 weigh 35 t or less";
}

}  // namespace

namespace {

// The host's slots (type 29) start the game on every other machine: its record keeps the names
// of the list the room showed (a team play room: each team with its members under it), which
// the network briefing shows as the game's details, and the camera setting of the room.
TEST_F(LobbyTest, TheSlotsStartTheGameWithTheRoomsNamesAsItsDetails) {
  Start(true);
  MpSelectPeer(0);
  ASSERT_TRUE(room[0]->CreateTeam("Red", 1, true));
  ASSERT_TRUE(room[0]->CreateTeam("Blue", 2, false));
  Frames(3);
  MpSelectPeer(0);
  const uint32_t blue = room[0]->TeamWithColour(2, 0);
  ASSERT_NE(blue, 0u);
  for (int n : {1, 2}) {
    MpSelectPeer(n);
    room[n]->teamSelection = RowOf(room[n]->teamRows, blue, true);
    room[n]->OnCommand(kLobbyTeamSelect);
    room[n]->OnCommand(kLobbyJoinTeam);
    Frames(3);
  }
  MpSelectPeer(2);
  room[2]->select = true;  // as the host's settings set it
  std::vector<uint8_t> slots(36, 0);
  slots[0] = 29;
  slots[2] = 36;
  for (int n = 0; n < kLobbyPeers; ++n) std::memcpy(slots.data() + 4 + 4 * n, &id[n], 4);
  EXPECT_EQ(MpLobbyOnSlots(id[0], reinterpret_cast<const NetMsgHeader*>(slots.data())), 0);
  EXPECT_TRUE(room[2]->start);
  Frames(1);
  EXPECT_EQ(starts, 1);
  EXPECT_STREQ(Rec(2).GetDetails(), "Red\n   Ana\nBlue\n   Bo\n   Cy\n");
  EXPECT_EQ(Rec(2).select, 1) << "the room's camera setting goes with the game";
}

}  // namespace
