// The network game inside a mission with three machines in one process over the loopback: kills
// through each victim's own destruction, the host's score table and result, the end of the
// game on every machine, timing and latency, pushes, craters, activations, part damage, chat,
// players who leave, and messages refused for their size, their values or their sender.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/hudLine.h"
#include "common/worldLinks.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "gtest/gtest.h"
#include "mech/mechConfig.h"
#include "mech/mechWrecks.h"
#include "mech/standingVehicleBase.h"
#include "mechFixture.h"
#include "mpPeers.h"
#include "net/multiplayerGame.h"
#include "net/netRemote.h"
#include "net/netSpawnRecords.h"
#include "net/plNet.h"
#include "pilot/pilotProfile.h"
#include "pilot/pilotRecords.h"
#include "qClass.h"
#include "qNetwork.h"
#include "qUtil.h"
#include "qWeapon.h"
#include "testSupport.h"

namespace {

constexpr int kPeers = 3;
const char* const kNames[kPeers] = {"Ana", "Bo", "Cy"};

struct Msg {
  std::vector<uint8_t> b;
  Msg(int type, int size) : b(size, 0) {
    b[0] = static_cast<uint8_t>(type);
    b[2] = static_cast<uint8_t>(size);
    b[3] = static_cast<uint8_t>(size >> 8);
  }
  Msg& u32(int at, uint32_t v) {
    std::memcpy(b.data() + at, &v, 4);
    return *this;
  }
  Msg& f32(int at, float v) {
    std::memcpy(b.data() + at, &v, 4);
    return *this;
  }
  const NetMsgHeader* h() const { return reinterpret_cast<const NetMsgHeader*>(b.data()); }
};

int g_craters = 0;
int CountCrater(const QDecCraterRequest*) {
  ++g_craters;
  return 0;
}

class MpGameTest : public MechDataTest {
 protected:
  void SetUp() override {
    MechDataTest::SetUp();
    SetPilotRecord(true, 3);
    qUtlInit();
    korv3test::writeFile("korv3Msg.msg", korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg"));
    qLocInit("korv3Msg.msg");
    plMkdirs(PilotGamesDirectory().c_str());
    config = std::make_unique<CMechConfig>(2, "m");
    config->engine.SetRating(10);
    gMpCraterMaker = CountCrater;
    MpResetForTests();
    g_craters = 0;
  }
  void TearDown() override {
    for (int n = kPeers - 1; n >= 0; --n) {
      if (!started) break;
      MpSelectPeer(n);
      MpUnregisterMissionHandlers();
      qNetShutdown();
      delete conn[n];
      SetCurrentPilot(nullptr);
    }
    MpSelectPeer(0);
    SetCurrentPilot(nullptr);
    PilotProfileFreeAll();
    MpResetForTests();
    for (auto* m : mech) delete m;
    gMpCraterMaker = qDecMakeCraterChecked;
    qLocTerm();
    MechDataTest::TearDown();
  }

  // Three machines in one session, each with its pilot's record listing the three players
  // (team play: Ana red alone, Bo and Cy blue), handlers registered and mechs published.
  void Start(bool teamPlay, int killLimit, float timeLimit, const plNetLinkModel& link = {}) {
    plNetLoopbackConfigure(link);
    static const unsigned char app[16] = {9, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int n = 0; n < kPeers; ++n) {
      MpSelectPeer(n);
      qNetInit(app);
      for (NetConnectionInfo* i : qNetEnumConnections())
        if (i->kind == 2) conn[n] = qNetCreateConnection(i);
      conn[n]->SetAddress("127.0.0.1:6300");
      ASSERT_TRUE(conn[n]->Connect(false));
    }
    started = true;
    MpSelectPeer(0);
    NetSessionInfo info{};
    info.maxPlayers = 8;
    ASSERT_EQ(qNetHostSession(&info), Q_S_OK);
    id[0] = qNetCreateLocalPlayer(kNames[0]);
    for (int n = 1; n < kPeers; ++n) {
      MpSelectPeer(n);
      int count = 0;
      ASSERT_EQ(qNetEnumSessions(&count, conn[n]), Q_S_OK);
      NetSessionInfo join{};
      ASSERT_EQ(qNetJoinSession(&join), Q_S_OK);
      id[n] = qNetCreateLocalPlayer(kNames[n]);
      ASSERT_NE(id[n], 0u);
    }
    // The teams are the session's groups: Ana red alone, Bo and Cy blue.
    MpSelectPeer(0);
    group[0] = qNetCreateGroup("Red");
    group[1] = qNetCreateGroup("Blue");
    ASSERT_NE(group[0], 0u);
    ASSERT_NE(group[1], 0u);
    for (int n = 0; n < kPeers; ++n) ASSERT_TRUE(qNetAddPlayerToGroup(group[n == 0 ? 0 : 1], id[n]));
    Pump();
    for (int n = 0; n < kPeers; ++n) {
      MpSelectPeer(n);
      pilot[n] = PilotProfileCreate((std::string("pilot") + kNames[n]).c_str());
      ASSERT_NE(pilot[n], nullptr);
      pilot[n]->GetRecord(PILOT_RECORD_MULTIPLAYER);
      SetCurrentPilot(pilot[n]);
      CMultiplayerRecord& r = *pilot[n]->GetMultiplayerRecord();
      r.teamPlay = teamPlay;
      r.killLimit = killLimit;
      r.players.clear();
      r.teams.clear();
      for (int p = 0; p < kPeers; ++p) {
        MultiplayerPlayer e;
        e.id = static_cast<int32_t>(id[p]);
        e.name = kNames[p];
        e.slot = p + 1;
        e.colour = static_cast<uint32_t>(p + 1);
        e.team = static_cast<int32_t>(group[p == 0 ? 0 : 1]);
        r.players.push_back(e);
      }
      r.teams.push_back({static_cast<int32_t>(group[0]), "Red", 1, 0, 0, 0, {}});
      r.teams.push_back({static_cast<int32_t>(group[1]), "Blue", 2, 0, 0, 0, {}});
      for (int i = 0; i < 16; ++i) r.settings[i] = static_cast<uint8_t>(i * 7 + 1);
      unsigned crc = 0;
      qCrc32(&crc, r.settings, 16);
      r.settingsCrc = crc;
      r.gameOver = 5;  // registration starts the game afresh
      mech[n] = new StandingVehicle<CMech>(nullptr, 0);
      mech[n]->isPlayer = 1;
      MpRegisterMissionHandlers();
      MpLocalPlayer me;
      me.mech = mech[n];
      me.slot = n + 1;
      me.chassis = 2;
      me.config = config.get();
      MpPublishLocalMech(me);
      MpStartGame(mech[n], timeLimit);
    }
    Pump();
    for (int i = 0; i < 3; ++i) Frame(0.1f);
  }

  void Pump() {
    for (int round = 0; round < 3; ++round)
      for (int n = 0; n < kPeers; ++n) {
        MpSelectPeer(n);
        qNetReceive(-1, false);
      }
  }
  // One frame everywhere: each machine's local mech, then the messages.
  void Frame(float dt) {
    qTimerGameTime += dt;
    plNetLoopbackAdvance(static_cast<uint32_t>(dt * 1000));
    for (int n = 0; n < kPeers; ++n) {
      MpSelectPeer(n);
      if (MpCurrentGame().registered) mech[n]->NetUpdate(dt);
    }
    Pump();
  }
  CMultiplayerRecord& Rec(int n) {
    MpSelectPeer(n);
    return *GetCurrentPilot()->Multiplayer();
  }
  CRemoteMech* Remote(int on, int of) {
    MpSelectPeer(on);
    return MpFindRemoteMech(id[of]);
  }
  // The victim's own machine destroys its mech, credited to the killer's remote mech there.
  void Kill(int victim, int killer) {
    MpSelectPeer(victim);
    mech[victim]->lastAttacker = victim == killer ? nullptr : MpFindRemoteMech(id[killer]);
    mech[victim]->Destroy();
    mech[victim]->motionState = 0;  // stands again (the respawn)
    mech[victim]->alive = 1;
    Pump();
  }
  int Count(int n, const std::string& text) {
    MpSelectPeer(n);
    int c = 0;
    for (const std::string& l : MpCurrentGame().hudLines) c += l.find(text) != std::string::npos;
    return c;
  }
  void Deliver(int to, uint32_t from, const Msg& m) {
    MpSelectPeer(to);
    MpDispatchMissionMessage(from, m.h());
  }

  std::unique_ptr<CMechConfig> config;
  CNetConnection* conn[kPeers] = {};
  uint32_t id[kPeers] = {};
  uint32_t group[2] = {};
  CPilotProfile* pilot[kPeers] = {};
  CMech* mech[kPeers] = {};
  bool started = false;
};

TEST_F(MpGameTest, EveryMachineSeesTheOthersAfterTheirFirstStateMessage) {
  Start(false, 5, 0);
  for (int on = 0; on < kPeers; ++on)
    for (int of = 0; of < kPeers; ++of) {
      if (on == of) continue;
      ASSERT_NE(Remote(on, of), nullptr) << on << " " << of;
      EXPECT_EQ(Remote(on, of)->net.name, kNames[of]);
    }
  EXPECT_EQ(Rec(1).gameOver, 0);
}

std::vector<std::string>& ownHudLines() {
  static std::vector<std::string> lines;
  return lines;
}
void keepOwnHudLine(float, const char* text) { ownHudLines().emplace_back(text); }

// A kill is told once on every machine, by the kill message the victim's machine sends ("Bo was
// destroyed by Ana."): no machine adds a line of its own for the same death, neither the
// victim's ("Your mech was destroyed by Ana.") nor one that saw the remote mech fall without
// knowing its killer ("Bo was destroyed.").
TEST_F(MpGameTest, AKillIsToldOnceOnEveryMachine) {
  Start(false, 5, 0);
  ownHudLines().clear();
  HudLineSetSink(keepOwnHudLine);
  Kill(1, 0);
  for (int i = 0; i < 3; ++i) Frame(0.1f);
  HudLineSetSink(nullptr);
  for (int n = 0; n < kPeers; ++n) {
    EXPECT_EQ(Count(n, "Bo was destroyed by Ana."), 1) << n;
    EXPECT_EQ(Count(n, "destroyed"), 1) << n;
  }
  for (const std::string& line : ownHudLines()) EXPECT_EQ(line.find("destroyed"), std::string::npos) << line;
}

// Team play, limit 2: kills through each victim's own destruction; only the host scores; the
// limit ends the game on every machine 3 s after its result.
TEST_F(MpGameTest, TeamMatchToTheScoreLimit) {
  Start(true, 2, 0);
  Kill(1, 0);  // Ana (red) destroys Bo (blue)
  for (int n = 0; n < kPeers; ++n) {
    EXPECT_EQ(Rec(n).GetKills(static_cast<int32_t>(id[0])), 1) << n;
    EXPECT_EQ(Count(n, "Bo was destroyed by Ana."), 1) << n;
  }
  Kill(2, 1);  // Bo destroys Cy: the same team, no score
  for (int n = 0; n < kPeers; ++n) EXPECT_EQ(Rec(n).GetKills(static_cast<int32_t>(id[1])), 0) << n;
  Kill(1, 1);  // Bo destroys himself
  for (int n = 0; n < kPeers; ++n) {
    EXPECT_EQ(Rec(n).GetSelfKills(static_cast<int32_t>(id[1])), 1) << n;
    EXPECT_EQ(Count(n, "Bo destroyed itself."), 1) << n;
  }
  EXPECT_EQ(Rec(0).gameOver, 0);
  Kill(2, 0);  // Ana destroys Cy: the limit
  EXPECT_EQ(Rec(0).gameOver, 2);
  Frame(0.05f);  // the result leaves in this frame
  for (int n = 0; n < kPeers; ++n) {
    EXPECT_EQ(Rec(n).gameOver, 3) << n;
    EXPECT_EQ(Count(n, "score limit"), 1) << n;
    EXPECT_EQ(Rec(n).GetKills(static_cast<int32_t>(id[0])), 2) << n;
  }
  for (int i = 0; i < 28; ++i) Frame(0.1f);
  for (int n = 0; n < kPeers; ++n) {
    MpSelectPeer(n);
    EXPECT_EQ(MpCurrentGame().ends, 0) << n;
  }
  for (int i = 0; i < 4; ++i) Frame(0.1f);
  for (int n = 0; n < kPeers; ++n) {
    MpSelectPeer(n);
    EXPECT_EQ(MpCurrentGame().ends, 1) << n;
    EXPECT_FALSE(MpCurrentGame().registered);
    EXPECT_TRUE(MpRemoteMechs().empty());
  }
  EXPECT_EQ(Rec(0).careerKills, 2);
  EXPECT_EQ(Rec(1).careerSelfKills, 1);
  // The pilot file records the game.
  for (int n = 0; n < kPeers; ++n) {
    MpSelectPeer(n);
    SetCurrentPilot(nullptr);
  }
  PilotProfileFreeAll();
  CPilotProfile* bo = PilotProfileLoad("pilotBo");
  ASSERT_NE(bo, nullptr);
  EXPECT_EQ(bo->Multiplayer()->careerSelfKills, 1);
  pilot[1] = nullptr;
}

TEST_F(MpGameTest, FreeForAllKillsAndTheTimeLimit) {
  Start(false, 0, 70);  // no score limit (0 never ends a game), 70 s
  Kill(2, 1);
  EXPECT_EQ(Rec(2).GetKills(static_cast<int32_t>(id[1])), 1);
  EXPECT_EQ(Rec(0).gameOver, 0);
  while (MpSelectPeer(0), MpCurrentGame().remaining > 59.5f) Frame(0.5f);
  for (int n = 0; n < kPeers; ++n) EXPECT_EQ(Count(n, "One minute"), 1) << n;
  while (MpSelectPeer(0), MpCurrentGame().registered) Frame(0.5f);
  for (int n = 0; n < kPeers; ++n) {
    MpSelectPeer(n);
    EXPECT_EQ(MpCurrentGame().ends, 1) << n;
    EXPECT_EQ(Count(n, "Time is up"), 1) << n;
  }
}

TEST_F(MpGameTest, ResultBitsZeroOnlySetTheTimeAndBitsThreeMoveTheEndSilently) {
  Start(false, 5, 300);
  const Msg quiet = Msg(17, 12).u32(4, 0).f32(8, 123.0f);
  Deliver(1, id[0], quiet);
  MpSelectPeer(1);
  EXPECT_EQ(MpCurrentGame().remaining, 123.0f);
  EXPECT_EQ(Rec(1).gameOver, 0);
  Deliver(1, id[0], Msg(17, 12).u32(4, 1).f32(8, 2.0f));
  EXPECT_EQ(Rec(1).gameOver, 3);
  const float end = Rec(1).endTime;
  qTimerGameTime += 1;
  MpCurrentGame().hudLines.clear();
  Deliver(1, id[0], Msg(17, 12).u32(4, 3).f32(8, 1.0f));
  EXPECT_FLOAT_EQ(Rec(1).endTime, end + 1);
  EXPECT_TRUE(MpCurrentGame().hudLines.empty());
}

// Results, scores and kills are trusted only from whom they may come; counts and values are
// checked before anything is read.
TEST_F(MpGameTest, MessagesFromTheWrongSenderOrOfTheWrongShapeAreDropped) {
  Start(false, 5, 300);
  struct Case {
    const char* what;
    int to;
    int from;
    Msg m;
  } cases[] = {
      {"result from a non-host", 2, 1, Msg(17, 12).u32(4, 2)},
      {"result with other bits", 2, 0, Msg(17, 12).u32(4, 6)},
      {"result not finite", 2, 0, Msg(17, 12).f32(8, NAN)},
      {"scores from a non-host", 2, 1, Msg(20, 18).u32(4, 1).u32(6, id[2]).u32(10, 50)},
      {"scores count above the size", 2, 0, Msg(20, 18).u32(4, 3).u32(6, id[2]).u32(10, 50)},
      {"scores negative", 2, 0, Msg(20, 18).u32(4, 1).u32(6, id[2]).u32(10, uint32_t(-4))},
      {"kill of another player", 0, 1, Msg(19, 12).u32(4, id[2]).u32(8, id[1])},
      {"kill short", 0, 1, Msg(19, 8).u32(4, id[1])},
      {"chat without its end", 2, 1,
       [] {
         Msg m(30, 14);
         std::memset(m.b.data() + 8, 'x', 6);
         return m;
       }()},
      {"chat flags", 2, 1, Msg(30, 13).u32(4, 6)},
      {"impulse not finite", 2, 1, Msg(24, 16).f32(4, INFINITY)},
      {"motion index", 2, 1, Msg(23, 8).u32(4, 200)},
      {"part of an attacker that is not the sender", 2, 1, Msg(32, 16).u32(4, id[0]).u32(8, id[2]).u32(12, 1)},
      {"activation size", 2, 1, Msg(26, 20).u32(4, 1)},
      {"crater material", 2, 0, Msg(25, 28).u32(4, 0x80).u32(8, 0x7fff0000).f32(24, 5)},
      {"crater relay from a non-host", 2, 1, Msg(25, 28).u32(4, 0x80).u32(8, uint32_t(-1)).f32(24, 5)},
      {"crater radius", 0, 1, Msg(25, 28).u32(4, 0).u32(8, uint32_t(-1)).f32(24, -5)},
  };
  for (const Case& c : cases) {
    MpSelectPeer(c.to);
    const int before = MpDroppedCount();
    MpCurrentGame().hudLines.clear();
    Deliver(c.to, id[c.from], c.m);
    EXPECT_EQ(MpDroppedCount(), before + 1) << c.what;
    EXPECT_TRUE(MpCurrentGame().hudLines.empty()) << c.what;
  }
  for (int n = 0; n < kPeers; ++n) {
    EXPECT_EQ(Rec(n).gameOver, 0) << n;
    EXPECT_EQ(Rec(n).GetKills(static_cast<int32_t>(id[1])), 0) << n;
    EXPECT_EQ(Rec(n).GetKills(static_cast<int32_t>(id[2])), 0) << n;
  }
  EXPECT_EQ(g_craters, 0);
  // A player without a remote mech here is not heard at all (but for craters).
  MpSelectPeer(2);
  const int before = MpDroppedCount();
  MpDispatchMissionMessage(4242, Msg(19, 12).u32(4, 4242).u32(8, id[1]).h());
  EXPECT_EQ(MpDroppedCount(), before);
  EXPECT_EQ(Rec(0).GetKills(static_cast<int32_t>(id[1])), 0);
}

TEST_F(MpGameTest, LatencyOfATimingEcho) {
  EXPECT_NEAR(MpTimingLatency(1000, 800, 50, 20, 10), 0.07f, 1e-6f);
  EXPECT_EQ(MpTimingLatency(1000, 800, 500, 20, 10), 0.0f);   // a negative sum
  EXPECT_EQ(MpTimingLatency(5, 4294967290u, 0, 0, 0), 0.0f);  // never wraps to millions
  Start(false, 5, 0);
  // The timing samples go round the remote mechs; a wrong echo resets the estimate.
  MpSelectPeer(0);
  const uint32_t first = MpNextTimingTarget();
  EXPECT_NE(first, 0u);
  for (int i = 0; i < 120; ++i) Frame(0.1f);  // more than two rounds of samples
  CRemoteMech* r = Remote(1, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r->net.timingReceivedSeq, 0u);
  r->net.latency = 0.5f;
  Deliver(1, id[0], Msg(16, 20).u32(4, 77).u32(8, 12345));
  EXPECT_EQ(r->net.latency, 0.0f);
  EXPECT_EQ(r->net.timingReceivedSeq, 77u);
}

TEST_F(MpGameTest, AChangedSettingsBlockEndsTheGameAtTheHostsTenthSample) {
  Start(false, 5, 0);
  for (int i = 0; i < 60 * 10; ++i) Frame(0.1f);  // the honest block: past the tenth sample
  MpSelectPeer(0);
  EXPECT_EQ(MpCurrentGame().ends, 0);
  Rec(0).settings[3] ^= 1;
  for (int i = 0; i < 60 * 10 && (MpSelectPeer(0), MpCurrentGame().registered); ++i) Frame(0.1f);
  MpSelectPeer(0);
  EXPECT_EQ(MpCurrentGame().ends, 1);
}

TEST_F(MpGameTest, CratersComeOnlyThroughTheHost) {
  Start(false, 5, 0);
  QDecCraterRequest req{};
  req.radius = 4;
  req.position[0] = 10;
  // Bo's weapon: refused on Bo's machine, sent to the host, relayed to all.
  MpSelectPeer(1);
  MpSetCraterOwner(mech[1]);
  EXPECT_EQ(MpCraterHook(&req), 0);
  EXPECT_EQ(g_craters, 0);
  Pump();
  EXPECT_EQ(g_craters, 3);  // the host's, then Bo's and Cy's from the relay
  // A crater of another machine's weapon is not made locally.
  MpSelectPeer(2);
  MpSetCraterOwner(Remote(2, 1));
  EXPECT_EQ(MpCraterHook(&req), 0);
  Pump();
  EXPECT_EQ(g_craters, 3);
  // Without the relay bit a non-host ignores a crater message.
  Deliver(2, id[1], Msg(25, 28).u32(4, 0).u32(8, uint32_t(-1)).f32(24, 3));
  EXPECT_EQ(g_craters, 3);
}

// The weapons engine names each impact's shooter: only a shot of this machine's own mech makes
// a crater request go to the host.
TEST_F(MpGameTest, TheImpactsShooterDecidesWhoseCraterItIs) {
  Start(false, 5, 0);
  QDecCraterRequest req{};
  req.radius = 4;
  MpSelectPeer(1);
  const QWepImpactOwnerHook hook = qWepSetImpactOwnerHook(nullptr);
  qWepSetImpactOwnerHook(hook);
  ASSERT_EQ(hook, &MpImpactOwner);
  hook(Remote(1, 2)->GetNode());  // Cy's shot as Bo's machine sees it
  EXPECT_EQ(MpCraterHook(&req), 0);
  hook(nullptr);  // a shot of nobody's (a mine, the world)
  EXPECT_EQ(MpCraterHook(&req), 0);
  Pump();
  EXPECT_EQ(g_craters, 0);
  // Bo's own shot: his mech's node fired it.
  gw_node* node = gwObject3DNew();
  ASSERT_NE(node, nullptr);
  mech[1]->CQEntity::Attach(node);
  MpSelectPeer(1);
  hook(node);
  EXPECT_EQ(MpCraterHook(&req), 0);
  mech[1]->CQEntity::Attach(nullptr);
  gwNodeFree(node);
  Pump();
  EXPECT_EQ(g_craters, 3);
  MpUnregisterMissionHandlers();
  EXPECT_EQ(qWepSetImpactOwnerHook(nullptr), nullptr);
}

// The mission's launch in a network game: the mech goes to its slot's spawn point and the
// clock runs from the record's minutes (100: none).
TEST_F(MpGameTest, TheLaunchPlacesTheMechAndStartsTheClock) {
  Start(true, 5, 0);
  const MpSpawnRecord spawn{{50, 0, 20}, 0};
  gMpSpawnRecords[2] = spawn;
  MpSelectPeer(1);  // Bo: slot 2, team Blue (colour 2)
  Rec(1).timeLimit = 5;
  // Only slot 2 has a spawn record here: found, so Bo's slot was asked for.
  ASSERT_TRUE(MpLaunchNetworkGame(mech[1]));
  EXPECT_TRUE(MpCurrentGame().timeLimit);
  EXPECT_FLOAT_EQ(MpCurrentGame().remaining, 300);
  Rec(1).timeLimit = 100;
  MpSelectPeer(1);
  ASSERT_TRUE(MpLaunchNetworkGame(mech[1]));
  EXPECT_FALSE(MpCurrentGame().timeLimit);
  gMpSpawnRecords.erase(2);
  // No spawn record: the mech keeps the mission's start, and the clock still starts.
  Rec(1).timeLimit = 10;
  MpSelectPeer(1);
  EXPECT_FALSE(MpLaunchNetworkGame(mech[1]));
  EXPECT_FLOAT_EQ(MpCurrentGame().remaining, 600);
  // Without the multiplayer record as the current one there is no network launch.
  MpSelectPeer(1);
  pilot[1]->GetRecord(PILOT_RECORD_INSTANT_ACTION);
  EXPECT_FALSE(MpLaunchNetworkGame(mech[1]));
  pilot[1]->GetRecord(PILOT_RECORD_MULTIPLAYER);
}

TEST_F(MpGameTest, ChatShowsTheSenderAndTheAudience) {
  Start(true, 5, 0);
  MpSelectPeer(1);
  MpSendChat("hello %s%n", false);
  Pump();
  EXPECT_EQ(Count(1, "<Bo Message to team> hello %s%n"), 1);
  EXPECT_EQ(Count(2, "<Bo Message to team> hello %s%n"), 1);
  EXPECT_EQ(Count(0, "hello"), 0);  // Ana is on the other team
  MpSelectPeer(0);
  MpSendChat("all", true);
  Pump();
  EXPECT_EQ(Count(2, "<Ana Message to all> all"), 1);
}

TEST_F(MpGameTest, PartDamageOnlyOnTheVictimsMachineAndLeavingPlayers) {
  Start(false, 5, 0);
  // Addressed to Cy, heard by Ana: ignored there.
  Deliver(0, id[1], Msg(32, 16).u32(4, id[1]).u32(8, id[2]).u32(12, 1));
  MpSelectPeer(0);
  EXPECT_EQ(MpDroppedCount(), 0);
  // Impulse: the sender's remote mech becomes the attacker and the push is added.
  Deliver(2, id[1], Msg(24, 16).f32(4, 0).f32(8, 1.5f).f32(12, -2));
  EXPECT_EQ(mech[2]->lastAttacker, Remote(2, 1));
  EXPECT_FLOAT_EQ(mech[2]->velocity.x, 1.5f);
  EXPECT_FLOAT_EQ(mech[2]->velocity.z, -2.0f);
  // Bo leaves: his mech goes everywhere with message 618.
  MpSelectPeer(1);
  MpUnregisterMissionHandlers();
  qNetShutdown();
  Pump();
  Pump();
  for (int n : {0, 2}) {
    EXPECT_EQ(Remote(n, 1), nullptr) << n;
    EXPECT_EQ(Count(n, "Bo has left the game."), 1) << n;
  }
  EXPECT_EQ(mech[2]->lastAttacker, nullptr);  // forgotten by every entity
}

// Players leaving mid-match: while others remain the match goes on; a host left alone plays on;
// a member whose host has gone with nobody else left ends the match a few seconds later (back to
// the menu).
TEST_F(MpGameTest, AMemberLeftAloneByTheHostEndsTheMatchAndTheHostPlaysOnAlone) {
  Start(false, 5, 0);
  auto leave = [&](int n) {
    MpSelectPeer(n);
    MpUnregisterMissionHandlers();
    qNetShutdown();
    Pump();
    Pump();
  };
  leave(2);  // Cy: Ana and Bo go on
  for (int n : {0, 1}) {
    EXPECT_EQ(Count(n, "Cy has left the game."), 1) << n;
    EXPECT_EQ(Rec(n).gameOver, 0) << n;
  }
  leave(0);  // Ana, the host: Bo is alone
  EXPECT_EQ(Count(1, "Ana has left the game."), 1);
  EXPECT_EQ(Rec(1).gameOver, 3);
  for (int i = 0; i < 40; ++i) Frame(0.1f);
  MpSelectPeer(1);
  EXPECT_EQ(MpCurrentGame().ends, 1);
  EXPECT_FALSE(MpCurrentGame().registered);
}

// A member whose mech is a wreck when the time runs out (respawning off, so it stays one)
// leaves the mission with the others: its dead mech still hears the result through the dead list.
TEST_F(MpGameTest, AMemberWhoseMechIsDeadAtTheEndLeavesWithTheOthers) {
  Start(false, 0, 5);
  struct Forget {
    ~Forget() { CMech::ClearDeadList(); }
  } forget;
  CMech::ClearDeadList();
  Rec(1).regen = 0;
  MpSelectPeer(1);
  mech[1]->lastAttacker = MpFindRemoteMech(id[0]);
  mech[1]->Destroy();
  mech[1]->alive = 0;  // as its update leaves it
  mech[1]->AddToDeadList();
  for (int i = 0; i < 200; ++i) {
    qTimerGameTime += 0.1f;
    plNetLoopbackAdvance(100);
    for (int n : {0, 2}) {
      MpSelectPeer(n);
      if (MpCurrentGame().registered) mech[n]->NetUpdate(0.1f);
    }
    MpSelectPeer(1);
    CMech::UpdateDeadList(0.1f);  // the wreck's only update
    Pump();
  }
  for (int n = 0; n < kPeers; ++n) {
    MpSelectPeer(n);
    EXPECT_EQ(MpCurrentGame().ends, 1) << n;
    EXPECT_FALSE(MpCurrentGame().registered) << n;
  }
}

TEST_F(MpGameTest, AHostWhoseMembersLeftPlaysOn) {
  Start(false, 5, 0);
  for (int n : {1, 2}) {
    MpSelectPeer(n);
    MpUnregisterMissionHandlers();
    qNetShutdown();
    Pump();
    Pump();
  }
  EXPECT_EQ(Count(0, "Bo has left the game."), 1);
  EXPECT_EQ(Count(0, "Cy has left the game."), 1);
  for (int i = 0; i < 40; ++i) Frame(0.1f);
  MpSelectPeer(0);
  EXPECT_EQ(Rec(0).gameOver, 0);
  EXPECT_EQ(MpCurrentGame().ends, 0);
  EXPECT_TRUE(MpCurrentGame().registered);
}

// The local mech's wreck fades out and the mech comes back through the dead list itself: at
// the spawn point farthest from the others, and the others see it there through the respawn
// message. Without the respawn setting the wreck stays and the camera leaves the mech.
TEST_F(MpGameTest, TheLocalMechRespawnsOnceItsWreckHasFaded) {
  Start(false, 10, 0);
  const MpSpawnRecord nearby{{5, 0, 0}, 0}, far{{300, 0, 0}, 1.5f}, middle{{100, 0, 0}, 0};
  gMpSpawnRecords[0] = nearby;
  gMpSpawnRecords[3] = far;
  gMpSpawnRecords[9] = middle;
  struct Forget {
    ~Forget() {
      for (int n : {0, 3, 9}) gMpSpawnRecords.erase(n);
      CMech::ClearDeadList();
    }
  } forget;
  CMech::ClearDeadList();
  MpSelectPeer(1);
  mech[1]->lastAttacker = MpFindRemoteMech(id[0]);
  mech[1]->Destroy();
  mech[1]->alive = 0;  // as its update leaves it
  mech[1]->AddToDeadList();
  ASSERT_EQ(gMechDead.size(), 1u);
  for (int i = 0; i < 10; ++i) Frame(0.1f);  // the others see the wreck
  ASSERT_EQ(Remote(0, 1)->net.motionState, CMech::kDead);
  auto deadFor = [&](float seconds) {
    for (float t = 0; t < seconds; t += 0.1f) {
      qTimerGameTime += 0.1f;
      MpSelectPeer(1);
      CMech::UpdateDeadList(0.1f);
    }
    Pump();
  };
  deadFor(5.5f);  // 6.5 s after its death: still a wreck
  ASSERT_EQ(gMechDead.size(), 1u) << "no respawn before the wreck has faded";
  deadFor(1.0f);
  EXPECT_TRUE(gMechDead.empty()) << "the respawned mech left the dead list";
  // The farthest point from Ana and Cy, Bo's slot 2 at (+10, +10) from it, as the others see it.
  for (int on : {0, 2}) {
    CRemoteMech* r = Remote(on, 1);
    ASSERT_NE(r, nullptr) << on;
    EXPECT_NE(r->net.motionState, CMech::kDead) << on;
    EXPECT_FLOAT_EQ(r->net.motion.received.x, 310.0f) << on;
    EXPECT_FLOAT_EQ(r->net.motion.received.z, 10.0f) << on;
  }

  // Respawning off: the wreck stays listed, the camera setting goes and the camera takes mode 4.
  Rec(2).regen = 0;
  Rec(2).select = 1;
  MpSelectPeer(2);
  mech[2]->Destroy();
  mech[2]->alive = 0;
  mech[2]->AddToDeadList();
  deadFor(0.0f);
  for (int i = 0; i < 80; ++i) {
    qTimerGameTime += 0.1f;
    MpSelectPeer(2);
    CMech::UpdateDeadList(0.1f);
  }
  EXPECT_EQ(gMechDead.size(), 1u);
  EXPECT_EQ(Rec(2).select, 0);
  EXPECT_EQ(GameCameraModeId(), 4);
}

// The fuzzer's seed of a real match: what Cy's machine receives from the others while Ana and
// Bo score, kill themselves and end the game (kills, score tables, results, timing, states),
// in the fuzz input's form after the published record of Ana's mech. With
// KORV3_UPDATE_REFERENCES=1 it is written to fuzz/corpus/netGame/match.bin.
std::vector<std::vector<uint8_t>> g_received;
int RecordMessage(uint32_t, const NetMsgHeader* m) {
  if (m && g_received.size() < 200)
    g_received.emplace_back(reinterpret_cast<const uint8_t*>(m), reinterpret_cast<const uint8_t*>(m) + m->size);
  return 0;
}

TEST_F(MpGameTest, TheMatchsMessagesSeedTheFuzzer) {
  Start(true, 2, 0);
  g_received.clear();
  MpSelectPeer(2);
  // Ana's published record as Cy's machine holds it (the end of the game clears it).
  std::vector<uint8_t> record(qNetGetPlayerDataSize(id[0]));
  ASSERT_GT(record.size(), 8u);
  ASSERT_TRUE(qNetGetPlayerData(id[0], record.data(), static_cast<uint32_t>(record.size())));
  const int types[] = {15, 16, 17, 18, 19, 20, 23, 24, 25, 26, 30, 32};
  for (int t : types) qNetAddHandler(t, RecordMessage);
  Kill(1, 0);
  Kill(1, 1);
  Kill(2, 0);
  for (int i = 0; i < 40; ++i) Frame(0.1f);
  MpSelectPeer(2);
  for (int t : types) qNetRemoveHandler(t, RecordMessage);
  int kills = 0, tables = 0, results = 0;
  for (const auto& m : g_received) {
    kills += m[0] == 19;
    tables += m[0] == 20;
    results += m[0] == 17;
  }
  EXPECT_EQ(kills, 2) << "Bo's two deaths (Cy's own is not received)";
  EXPECT_GE(tables, 2);
  EXPECT_GE(results, 1);
  const char* update = std::getenv("KORV3_UPDATE_REFERENCES");
  if (!update || std::string(update) != "1") return;
  std::vector<uint8_t> seed;
  auto item = [&](const uint8_t* b, size_t n) {
    seed.push_back(static_cast<uint8_t>(n));
    seed.push_back(static_cast<uint8_t>(n >> 8));
    seed.insert(seed.end(), b, b + n);
  };
  item(record.data(), record.size());
  for (const auto& m : g_received) item(m.data(), m.size());
  korv3test::writeFile(std::string(KORV3_SOURCE_DIR) + "/fuzz/corpus/netGame/match.bin",
                       std::string(seed.begin(), seed.end()));
}

// The same team match under a lossy link: 5% loss, up to 250 ms of jitter and reordering.
// Every machine ends with the same table and winner, and the careers count as in a clean run.
class MpLossyMatch : public MpGameTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(MpLossyMatch, SameTablesAndWinnerEverywhere) {
  Start(true, 2, 0);
  plNetLinkModel link;
  link.seed = GetParam();
  link.loss = 0.05;
  link.jitterMs = 250;
  link.reorder = 0.2;
  link.manualClock = true;
  plNetLoopbackConfigure(link);
  auto kill = [&](int victim, int killer) {
    Kill(victim, killer);
    for (int i = 0; i < 15; ++i) Frame(0.1f);
  };
  kill(1, 0);
  kill(2, 1);
  kill(1, 1);
  kill(2, 0);
  bool playing = true;
  for (int i = 0; i < 200 && playing; ++i) {
    Frame(0.1f);
    playing = false;
    for (int n = 0; n < kPeers; ++n) playing |= (MpSelectPeer(n), MpCurrentGame().registered);
  }
  for (int n = 0; n < kPeers; ++n) {
    MpSelectPeer(n);
    EXPECT_EQ(MpCurrentGame().ends, 1) << n;
    EXPECT_EQ(Rec(n).GetKills(static_cast<int32_t>(id[0])), 2) << n;
    EXPECT_EQ(Rec(n).GetKills(static_cast<int32_t>(id[1])), 0) << n;
    EXPECT_EQ(Rec(n).GetSelfKills(static_cast<int32_t>(id[1])), 1) << n;
    EXPECT_EQ(Rec(n).GetScore(static_cast<int32_t>(id[0])), 2) << n;
  }
  EXPECT_EQ(Rec(0).careerKills, 2);
  EXPECT_EQ(Rec(1).careerSelfKills, 1);
  EXPECT_EQ(Rec(2).careerKills, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, MpLossyMatch, ::testing::Values(7u, 1234u));

}  // namespace

namespace {

// The craters the host sends again for a newcomer arrive as its relays: every other machine
// makes them.
TEST_F(MpGameTest, TheHostsCratersSentAgainAreMadeByTheOthers) {
  Start(false, 5, 0);
  QDecCraterRequest crater{};
  crater.radius = 3;
  crater.position[0] = 7;
  MpSelectPeer(0);
  MpSendCrater(&crater);
  MpSendCrater(nullptr);  // nothing to send
  Pump();
  EXPECT_EQ(g_craters, 2) << "Bo's and Cy's machines";
}

}  // namespace
