// The session screen over the loopback: hosting, finding a host's session, the rows of closed
// and started sessions, a taken name, a version mismatch, a join the host refuses, a modem's
// player count, hanging up; and the new-team screen's default name and refusals.
#include <cstring>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "gtest/gtest.h"
#include "messageLog.h"
#include "mpPeers.h"
#include "net/multiplayerGame.h"
#include "net/plNet.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qNetwork.h"
#include "qUtil.h"
#include "shell/multiplayerSession.h"
#include "testSupport.h"

namespace {

class SessionScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    korv3test::writeFile("korv3Msg.msg", korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg"));
    qLocInit("korv3Msg.msg");
    plMkdirs(PilotGamesDirectory().c_str());
    plNetLinkModel link;
    link.manualClock = true;  // the session list asks again every second of this clock
    plNetLoopbackConfigure(link);
    static const unsigned char app[16] = {5, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int n = 0; n < 2; ++n) {
      MpSelectPeer(n);
      qNetInit(app);
      pilot[n] = PilotProfileCreate(n ? "Bo" : "Ana");
      screen[n] = new CMpSessionDialog;
      screen[n]->SetProfile(pilot[n]);
    }
  }
  void TearDown() override {
    for (int n = 1; n >= 0; --n) {
      MpSelectPeer(n);
      delete screen[n];
      qNetShutdown();
    }
    MpSelectPeer(0);
    PilotProfileFreeAll();
    qLocTerm();
  }
  int KindIndex(int kind) {
    const auto& list = qNetEnumConnections();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]->kind == kind) return static_cast<int>(i);
    return -1;
  }
  void HostAna(bool team) {
    MpSelectPeer(0);
    screen[0]->connectionSelection = KindIndex(2);
    ASSERT_TRUE(screen[0]->SelectConnection(true));
    EXPECT_TRUE(screen[0]->hostShown);
    EXPECT_TRUE(screen[0]->findShown);
    screen[0]->teamChecked = team;
    screen[0]->OnCommand(kSessionHost);
    ASSERT_EQ(screen[0]->requestedScreen, 2);
    EXPECT_TRUE(qNetIsHost());
  }
  void FindOnBo() {
    MpSelectPeer(1);
    screen[1]->connectionSelection = KindIndex(2);
    ASSERT_TRUE(screen[1]->SelectConnection(true));
    screen[1]->connectInfo = "127.0.0.1";
    screen[1]->OnCommand(kSessionFind);
    EXPECT_TRUE(screen[1]->connectInfoLocked);
    Refresh();
  }
  void Refresh() {
    for (int i = 0; i < 6; ++i) {
      plNetLoopbackAdvance(1100);
      MpSelectPeer(0);
      qNetReceive(-1, false);
      MpSelectPeer(1);
      screen[1]->Frame(3.1f);
    }
  }
  void SetState(uint32_t state, uint32_t version = 28, uint32_t maxPlayers = 8) {
    MpSelectPeer(0);
    NetSessionInfo info{};
    ASSERT_TRUE(qNetGetSessionInfo(&info));
    info.user[3] = state;
    info.user[1] = version;
    info.maxPlayers = maxPlayers;
    ASSERT_TRUE(qNetSetSessionInfo(&info));
    Refresh();
  }
  CPilotProfile* pilot[2] = {};
  CMpSessionDialog* screen[2] = {};
  MessageLog messages;  // the message boxes shown
};

TEST_F(SessionScreenTest, FindJoinAndTheRowsOfClosedAndStartedSessions) {
  HostAna(true);
  FindOnBo();
  ASSERT_EQ(screen[1]->sessions.size(), 1u);
  EXPECT_EQ(screen[1]->sessions[0].text, "Ana's game <1/8>");
  EXPECT_EQ(screen[1]->sessionSelection, 0);  // the first row is selected
  EXPECT_TRUE(screen[1]->joinShown);
  SetState(3);  // locked: never joinable
  ASSERT_EQ(screen[1]->sessions.size(), 1u);
  EXPECT_EQ(screen[1]->sessions[0].text, "Ana's game <closed>");
  EXPECT_EQ(screen[1]->sessionSelection, 0);  // kept by name through the refresh
  EXPECT_FALSE(screen[1]->joinShown);
  screen[1]->OnCommand(kSessionJoin);
  EXPECT_EQ(screen[1]->requestedScreen, 0);
  SetState(2);  // started: joinable again
  ASSERT_EQ(screen[1]->sessions.size(), 1u);
  EXPECT_EQ(screen[1]->sessions[0].text, "Ana's game <started>");
  EXPECT_TRUE(screen[1]->joinShown);
  // A taken name is refused before joining.
  MpSelectPeer(1);
  screen[1]->playerName = " Ana ";
  screen[1]->OnCommand(kSessionJoin);
  ASSERT_EQ(messages.Boxes().size(), 1u);
  EXPECT_NE(messages.Boxes()[0].text.find("in the game already"), std::string::npos);
  EXPECT_EQ(screen[1]->requestedScreen, 0);
  screen[1]->playerName = "Bo";
  screen[1]->OnCommand(kSessionJoin);
  EXPECT_EQ(screen[1]->requestedScreen, 2);
  EXPECT_EQ(std::string(qNetGetPlayerName(qNetGetLocalPlayerId())), "Bo");
  pilot[1]->GetRecord(PILOT_RECORD_MULTIPLAYER);
  EXPECT_TRUE(pilot[1]->Multiplayer()->teamPlay);
}

// A session of another version is told and left: the screen starts again from its first
// step, and network play goes on.
TEST_F(SessionScreenTest, AVersionMismatchIsToldAndTheScreenStartsAgain) {
  HostAna(false);
  FindOnBo();
  SetState(1, 30);
  MpSelectPeer(1);
  screen[1]->OnCommand(kSessionJoin);
  ASSERT_EQ(messages.Boxes().size(), 1u);
  EXPECT_NE(messages.Boxes()[0].text.find("newer"), std::string::npos);
  EXPECT_FALSE(screen[1]->leave);
  EXPECT_EQ(screen[1]->requestedScreen, 0);
  EXPECT_EQ(screen[1]->connection, nullptr);
  EXPECT_TRUE(screen[1]->connectionListEnabled);
}

std::string gSessionNotice;
int KeepSessionNotice(uint32_t, const NetMsgHeader* m) {
  gSessionNotice.assign(reinterpret_cast<const char*>(m) + sizeof(NetMsgHeader), m->size - sizeof(NetMsgHeader));
  gSessionNotice.resize(std::strlen(gSessionNotice.c_str()));
  return 1;
}

// A join the host refuses for want of room says so in the network's notice, and the player
// stays on the screen with the session still listed, free to join again.
TEST_F(SessionScreenTest, AJoinToAFullSessionIsToldAndTheScreenStays) {
  HostAna(false);
  FindOnBo();
  SetState(1, 28, 1);
  MpSelectPeer(1);
  gSessionNotice.clear();
  qNetAddHandler(12, KeepSessionNotice);
  screen[1]->OnCommand(kSessionJoin);
  EXPECT_NE(gSessionNotice.find("full"), std::string::npos) << gSessionNotice;
  EXPECT_FALSE(screen[1]->leave);
  EXPECT_EQ(screen[1]->requestedScreen, 0);
  NetSessionInfo in{};
  EXPECT_FALSE(qNetGetSessionInfo(&in)) << "no session is held after the refusal";
  SetState(1, 28, 2);  // room again
  MpSelectPeer(1);
  screen[1]->OnCommand(kSessionJoin);
  EXPECT_EQ(screen[1]->requestedScreen, 2);
  qNetRemoveHandler(12, KeepSessionNotice);
}

TEST_F(SessionScreenTest, ModemOffersTwoPlayersAndASecondFindHangsUp) {
  MpSelectPeer(0);
  EXPECT_EQ(screen[0]->maxPlayers.size(), 7u);
  EXPECT_EQ(screen[0]->maxPlayers[size_t(screen[0]->maxPlayersSelection)], 8);
  screen[0]->connectionSelection = KindIndex(0);
  ASSERT_TRUE(screen[0]->SelectConnection(true));
  EXPECT_EQ(screen[0]->maxPlayers, std::vector<int>{2});
  EXPECT_TRUE(screen[0]->dialShown);
  EXPECT_TRUE(screen[0]->answerShown);
  screen[0]->SelectConnection(false);
  EXPECT_EQ(screen[0]->maxPlayers.size(), 7u);
  screen[0]->connectionSelection = KindIndex(2);
  ASSERT_TRUE(screen[0]->SelectConnection(true));
  screen[0]->connectInfo = "127.0.0.1";
  screen[0]->OnCommand(kSessionFind);
  EXPECT_FALSE(screen[0]->firstPress);
  screen[0]->OnCommand(kSessionFind);  // the second press hangs up
  EXPECT_FALSE(screen[0]->connectChecked);
  EXPECT_EQ(screen[0]->connection, nullptr);
  EXPECT_FALSE(screen[0]->connectInfoShown);
}

TEST_F(SessionScreenTest, NewTeamScreenNamesAndRefusals) {
  CMpNewTeamDialog d;
  d.Init(nullptr, true, true, true);
  EXPECT_EQ(d.name, "Team A");
  EXPECT_EQ(d.colours.size(), 8u);
  EXPECT_EQ(d.image, "popup_box1");
  EXPECT_TRUE(d.joinChecked);
  d.colourSelection = 2;
  d.OnCommand(2);
  EXPECT_EQ(d.image, "popup_box3");
  d.name = "   ";
  d.OnCommand(0);
  EXPECT_FALSE(d.done);
  ASSERT_EQ(messages.Boxes().size(), 1u);
  EXPECT_NE(messages.Boxes()[0].text.find("give the team a name"), std::string::npos);
  d.OnCommand(1);
  EXPECT_TRUE(d.done);
  d.Init(nullptr, false, true, false);
  EXPECT_EQ(d.name, "");
  EXPECT_FALSE(d.nameShown);
}

}  // namespace
