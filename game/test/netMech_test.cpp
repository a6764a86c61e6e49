// Network missions on the game side: the state message field by field and its refusals, the
// send interval, the motion between messages, spawn slots, published records that make remote
// mechs, and respawning at the farthest spawn point.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/forceFeedback.h"
#include "gtest/gtest.h"
#include "mech/mechConfig.h"
#include "mech/standingVehicleBase.h"
#include "mechFixture.h"
#include "net/netRemote.h"
#include "net/netSpawnRecords.h"
#include "net/plNet.h"
#include "qNetwork.h"
#include "testSupport.h"

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
int16_t I16(const std::vector<uint8_t>& b, size_t at) {
  int16_t v;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}

TEST(NetState, FieldsAreQuantisedAsTheyShouldBe) {
  struct Case {
    float velocity, throttle;
    int16_t wantVelocity;
    int8_t wantThrottle;
  } cases[] = {
      {1.5f, 0.5f, 190, 63},  // x 127 toward zero
      {-1.5f, -0.5f, -190, -63},
      {300.0f, 2.0f, 32767, 127},  // beyond the field: held at its end; throttle clamped
      {-300.0f, -2.0f, -32767, -127},
  };
  for (const Case& c : cases) {
    NetMechStateIn in;
    in.velocity = {c.velocity, 0, 0};
    in.throttle = c.throttle;
    const auto b = NetBuildMechState(in);
    ASSERT_EQ(b.size(), 60u);
    EXPECT_EQ(I16(b, 16), c.wantVelocity) << c.velocity;
    EXPECT_EQ(static_cast<int8_t>(b[36]), c.wantThrottle) << c.throttle;
  }
}

TEST(NetState, FireAndPartRecordsAndTheirPlaces) {
  NetMechStateIn in;
  in.damagedParts = (1u << 2) | (1u << 7);  // f = 0, d = 2
  in.parts[2][0] = 0.5f;
  in.parts[7][1] = 1.0f;
  in.parts[7][2] = 0.25f;
  auto b = NetBuildMechState(in);
  ASSERT_EQ(b.size(), 68u);
  EXPECT_EQ(U32(b, 56) >> 19 & 15, 2u);
  EXPECT_EQ(U32(b, 60), 2u | 127u << 8);  // at offset 60: no fire records before it
  EXPECT_EQ(U32(b, 64), 7u | 255u << 16 | 63u << 24);

  in.fires = {{3, 2, true}, {15, 1, false}};
  in.damagedParts = 1u | (1u << 9);  // bits 0 and 9 give all-zero records
  b = NetBuildMechState(in);
  ASSERT_EQ(b.size(), 70u);
  EXPECT_EQ(b[60], 3 | 2 << 4 | 0x40);
  EXPECT_EQ(b[61], 15 | 1 << 4);
  EXPECT_EQ(U32(b, 62), 0u);
  EXPECT_EQ(U32(b, 66), 0u);
  NetMechState s;
  ASSERT_TRUE(NetReadMechState(b, 16, &s));
  EXPECT_EQ(s.fires.size(), 2u);
  EXPECT_EQ(s.parts.size(), 2u);
}

TEST(NetState, ReaderRefusesWhatDoesNotAddUp) {
  NetMechStateIn in;
  in.fires = {{5, 0, false}};
  in.damagedParts = 1u << 3;
  const auto good = NetBuildMechState(in);
  NetMechState s;
  ASSERT_TRUE(NetReadMechState(good, 6, &s));
  auto cut = good;
  cut.resize(64);
  cut[2] = 64;
  auto nan = good;
  const uint32_t bits = 0x7FC00000;
  std::memcpy(nan.data() + 4, &bits, 4);
  auto lies = good;
  lies[2] = 70;  // the size field disagrees with the length
  struct Case {
    std::vector<uint8_t> bytes;
    int weapons;
  } bad[] = {{cut, 6}, {nan, 6}, {lies, 6}, {good, 5}, {std::vector<uint8_t>(good.begin(), good.begin() + 40), 6}};
  for (const Case& c : bad) EXPECT_FALSE(NetReadMechState(c.bytes, c.weapons, &s));
}

int32_t g_cancels = 0;
int32_t CountCancel(uint32_t) { return ++g_cancels, 0; }

TEST(NetState, IntervalAdaptsToCompletions) {
  NetStateClock sync;
  for (int i = 0; i < 50; ++i) {
    const float t = i * 0.05f;
    if (sync.Due(t, CountCancel)) sync.Sent(t, 0);  // synchronous sends answer 0
  }
  EXPECT_FLOAT_EQ(sync.interval, 0.05f);

  NetStateClock lagging;
  g_cancels = 0;
  std::vector<float> seen;
  float t = 0;
  for (int i = 0; i < 7; ++i) {
    ASSERT_TRUE(lagging.Due(t, CountCancel));
    lagging.Sent(t, 100 + i);  // never completes
    seen.push_back(lagging.interval);
    t = lagging.nextStateTime;
  }
  EXPECT_EQ(g_cancels, 6);
  EXPECT_NEAR(seen[1], 0.10f, 1e-6f);
  EXPECT_NEAR(seen[4], 0.25f, 1e-6f);
  EXPECT_NEAR(seen[6], 0.25f, 1e-6f);
  lagging.sendComplete = true;
  ASSERT_TRUE(lagging.Due(t, CountCancel));
  EXPECT_NEAR(lagging.interval, 0.249f, 1e-6f);
}

TEST(NetMotion, FastExponentialAgainstExp) {
  for (float dt : {0.0f, 0.001f, 0.016f, 0.033f, 0.1f, 0.25f, 1.0f}) {
    const float x = -6.5f * dt;
    const float want = std::bit_cast<float>(0x3F800000 + static_cast<int32_t>(x * 12102200.0f));
    EXPECT_EQ(NetFastExp(x), want);
    EXPECT_NEAR(NetFastExp(x), std::exp(x), 0.07f * std::exp(x)) << dt;
  }
}

TEST(NetMotion, ExactDeadOrEased) {
  NetMechState s{};
  s.position = {10, 0, 0};
  s.velocity[0] = 127;
  s.heading = 0.5f;
  struct Case {
    uint32_t flags;
    float x;  // after one 0.1 s step from 0
  } cases[] = {{1, 10}, {2, 0}, {0, 10 * (1 - NetFastExp(-0.65f))}};
  for (const Case& c : cases) {
    NetRemoteMotion m;
    s.flags = c.flags;
    m.Take(s);
    m.Step(0.1f);
    EXPECT_NEAR(m.position.x, c.x, 1e-4f) << c.flags;
    if (c.flags == 0) {
      EXPECT_NEAR(m.received.x, 10.1f, 1e-5f);
    }
  }
}

TEST(NetSpawn, OffsetsOfTheSlots) {
  const qVec3 want[9] = {{-10, 0, 10}, {0, 0, 10},    {10, 0, 10}, {10, 0, 0},  {10, 0, -10},
                         {0, 0, -10},  {-10, 0, -10}, {-10, 0, 0}, {-10, 0, 10}};
  for (int n = 0; n <= 8; ++n) {
    const qVec3 p = MpSpawnOffset({0, 0, 0}, n);
    EXPECT_EQ(p.x, want[n].x) << n;
    EXPECT_EQ(p.z, want[n].z) << n;
  }
}

TEST(NetRecord, PublishedRecordsAreBounded) {
  MpPublishedRecord r;
  r.chassis = 200;
  r.skin = 15;
  r.teamValue = 131;
  r.configuration = {12, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};  // its first word gives its length, 12
  const auto good = MpEncodeRecord(r);
  MpPublishedRecord back;
  ASSERT_TRUE(MpDecodeRecord(good, &back));
  EXPECT_EQ(back.chassis, 200);
  EXPECT_EQ(back.skin, 15);
  EXPECT_EQ(back.configuration, r.configuration);
  auto high = good;
  high[3] |= 0x01;  // bits 24-27 of the header are zero
  auto longer = good;
  longer[8] = 13;  // longer than what follows
  const std::vector<uint8_t> cases[] = {std::vector<uint8_t>(good.begin(), good.begin() + 8), high, longer,
                                        std::vector<uint8_t>(good.begin(), good.begin() + 10)};
  for (const auto& c : cases) EXPECT_FALSE(MpDecodeRecord(c, &back)) << c.size();
}

// Two machines in one process: the host publishes, the member makes its remote mech from
// the record on the first state message and applies the next ones.
class NetRemoteTest : public MechDataTest {
 protected:
  void SetUp() override {
    MechDataTest::SetUp();
    plNetLoopbackConfigure(plNetLinkModel{});
    static const unsigned char app[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int n = 0; n < 2; ++n) {
      qNetSelectPeer(n);
      qNetInit(app);
      for (NetConnectionInfo* i : qNetEnumConnections())
        if (i->kind == 2) conn[n] = qNetCreateConnection(i);
      conn[n]->SetAddress("127.0.0.1:6200");
      ASSERT_TRUE(conn[n]->Connect(false));
    }
    qNetSelectPeer(0);
    NetSessionInfo info{};
    info.maxPlayers = 8;
    ASSERT_EQ(qNetHostSession(&info), Q_S_OK);
    host = qNetCreateLocalPlayer("Hana");
    qNetSelectPeer(1);
    int count = 0;
    ASSERT_EQ(qNetEnumSessions(&count, conn[1]), Q_S_OK);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(qNetJoinSession(&info), Q_S_OK);
    ASSERT_NE(qNetCreateLocalPlayer("Mo"), 0u);
    MpRegisterRemoteHandlers();
  }
  void TearDown() override {
    for (int n = 1; n >= 0; --n) {
      qNetSelectPeer(n);
      MpUnregisterRemoteHandlers();
      qNetShutdown();
      delete conn[n];
    }
    qNetSelectPeer(0);
    MechDataTest::TearDown();
  }
  // The host publishes, then sends one state message.
  void Publish(uint16_t version, const CMechConfig* config, uint32_t team = 131) {
    qNetSelectPeer(0);
    MpPublishedRecord rec;
    rec.version = version;
    rec.chassis = config ? static_cast<uint8_t>(config->chassis) : 0;
    rec.skin = 3;
    rec.teamValue = team;
    if (config) rec.configuration = config->Pack();
    const auto bytes = MpEncodeRecord(rec);
    qNetSetLocalPlayerData(static_cast<uint32_t>(bytes.size()), bytes.data());
  }
  void State(const NetMechStateIn& in) {
    qNetSelectPeer(0);
    const auto b = NetBuildMechState(in);
    qNetSend(b.data(), static_cast<uint32_t>(b.size()), false, 0);
    qNetSelectPeer(1);
    qNetReceive(-1, false);
  }
  CNetConnection* conn[2] = {};
  uint32_t host = 0;
};

TEST_F(NetRemoteTest, PublishedRecordMakesARemoteMechAndBadOnesAreRetried) {
  CMechConfig config(2, "m");
  config.engine.SetRating(10);
  ASSERT_TRUE(config.IsValid(false));
  CMechConfig broken(2, "b");
  broken.engine.SetRating(10);
  broken.armorTons = 80;  // far over the mass limit
  NetMechStateIn in;
  in.position = {5, 0, 7};

  Publish(27, &config);
  State(in);
  EXPECT_EQ(MpFindRemoteMech(host), nullptr);  // another version: no mech
  Publish(28, &broken);
  State(in);
  EXPECT_EQ(MpFindRemoteMech(host), nullptr);  // an invalid configuration: none either
  Publish(28, &config);
  State(in);  // tried again: this one makes it
  CRemoteMech* r = MpFindRemoteMech(host);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->net.chassis, 2);
  EXPECT_EQ(r->net.skin, 3);
  EXPECT_EQ(r->teamMask, 0x18u);
  EXPECT_EQ(MpCreateRemoteMech(12345), -1);  // nothing published
  EXPECT_EQ(r->net.motion.received.x, 0);    // the first message only made the mech
  State(in);
  EXPECT_EQ(r->net.motion.received.x, 5);

  // A dead mech takes its part records but neither moves nor fires.
  in.dead = true;
  in.position = {50, 0, 50};
  in.fires = {{1, 0, false}};
  in.damagedParts = (1u << 4) | 1u;
  in.parts[4][0] = 0.2f;
  State(in);
  EXPECT_TRUE(r->net.fired.empty());
  EXPECT_NEAR(r->net.parts[4][0], 51 / 255.0f, 1e-6f);
  EXPECT_EQ(r->net.motion.received.x, 5);
  // Alive again: it moves and fires.
  in.dead = false;
  in.damagedParts = 0;
  State(in);
  EXPECT_EQ(r->net.motion.received.x, 50);
  EXPECT_EQ(r->net.fired.size(), 1u);
  // The host's player leaves: its remote mech goes.
  qNetSelectPeer(0);
  qNetShutdown();
  qNetSelectPeer(1);
  for (int i = 0; i < 3; ++i) qNetReceive(-1, false);
  EXPECT_EQ(MpFindRemoteMech(host), nullptr);
}

TEST_F(NetRemoteTest, RespawnPicksTheFarthestSpawnPoint) {
  CMechConfig config(2, "m");
  config.engine.SetRating(10);
  Publish(28, &config);
  NetMechStateIn in;
  in.position = {0, 0, 0};
  State(in);
  State(in);
  ASSERT_NE(MpFindRemoteMech(host), nullptr);
  const MpSpawnRecord near{{5, 0, 0}, 0}, far{{100, 0, 0}, 1.5f}, middle{{40, 0, 0}, 0};
  gMpSpawnRecords[0] = near;
  gMpSpawnRecords[3] = far;
  gMpSpawnRecords[9] = middle;
  qNetSelectPeer(1);
  MpLocalPlayer me;
  me.slot = 5;
  static qVec3 placed;
  placed = {};
  struct Placing : StandingVehicle<CMech> {
    using StandingVehicle<CMech>::StandingVehicle;
    void PlaceAt(const qVec3* p, float) override { placed = *p; }
  } mech(nullptr, 0);
  me.mech = &mech;
  // The joystick's springs: the dead feel goes, the centring spring comes back.
  korv3test::writeFile("force_eff.ifr",
                       "\"Spring\" (kind condition duration -1 magnitude 7000)\n"
                       "\"dead spring\" (kind condition duration -1 magnitude 1500)\n");
  plFfSetDriver(plFfHeadlessDriver());
  plFfHeadlessReset();
  auto force = std::make_unique<CForceFeedback>("force_eff.ifr", nullptr);
  CForceFeedback::SetInstance(force.get());
  ASSERT_EQ(force->Get(CForceFeedback::kSpring)->Count(), 1);
  ASSERT_EQ(force->Get(CForceFeedback::kDeadSpring)->Count(), 1);
  const int spring = force->Get(CForceFeedback::kSpring)->effects[0]->id;
  const int dead = force->Get(CForceFeedback::kDeadSpring)->effects[0]->id;
  plFfHeadlessClear();
  ASSERT_TRUE(MpRespawnLocalMech(me));
  EXPECT_EQ(plFfHeadlessLog(),
            (std::vector<std::string>{"stop " + std::to_string(dead), "stop " + std::to_string(spring),
                                      "start " + std::to_string(spring) + " 1"}));
  force.reset();
  plFfSetDriver(nullptr);
  EXPECT_EQ(placed.x, 100);  // slot 5 stands at (0, -10) from it
  EXPECT_EQ(placed.z, -10);
  me.respawn = false;
  EXPECT_FALSE(MpRespawnLocalMech(me));
  for (int n : {0, 3, 9}) gMpSpawnRecords.erase(n);
}

// A remote mech walking straight at 4.5 units a second, its owner's state messages every
// 0.05 s. Each received position is where the mech was when the message left, moved on by a
// velocity that only decays, so it trails the true position by at most the speed times the
// age of the newest message applied; the shown position eases toward it, which adds at most
// the speed times the easing's time constant (exact placement, without contact, adds
// nothing). So the copy never runs ahead of the mech, and trails it by no more than those
// bounds, on a clean line and under 5% loss, 250 ms of jitter and reordering.
struct LineCase {
  const char* name;
  double loss;
  uint32_t jitterMs;
  double reorder;
  bool noContact;
};

class NetRemoteMotionTest : public NetRemoteTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(NetRemoteMotionTest, TheCopyTrailsTheMechWithinTheCorrectionBounds) {
  const LineCase& c = GetParam();
  constexpr float kSpeed = 4.5f, kFrame = 0.01f;
  CMechConfig config(2, "m");
  config.engine.SetRating(10);
  Publish(28, &config);
  MpLocalNetState() = MpLocalNet{};
  MpRegisterRemoteHandlers();  // the owner hears of its sends' completion
  plNetLinkModel link;
  link.seed = 11;
  link.loss = c.loss;
  link.jitterMs = c.jitterMs;
  link.reorder = c.reorder;
  link.manualClock = true;
  plNetLoopbackConfigure(link);
  // The easing's time constant with the frame's step: b / (1 - b) frames of b = e^(-6.5 dt).
  const float b = NetFastExp(-6.5f * kFrame);
  const float easing = c.noContact ? 0.0f : kFrame * b / (1 - b);
  NetMechStateIn in;
  in.velocity = {0, 0, -kSpeed};
  in.motionState = 3;
  in.noContact = c.noContact;
  std::map<uint16_t, float> sentAt;  // order stamp: game time it left
  float oldest = 0, worstLag = 0, worstLead = 0;
  int frames = 0;
  for (int f = 0; f < 2000; ++f) {
    const float t = f * kFrame;
    qNetSelectPeer(0);
    in.position = {0, 0, -kSpeed * t};
    MpLocalNetUpdate(t, in);
    sentAt.emplace(MpLocalNetState().order, t);
    qNetReceive(-1, false);
    plNetLoopbackAdvance(10);
    qNetSelectPeer(1);
    qNetReceive(-1, false);
    CRemoteMech* r = MpFindRemoteMech(host);
    if (!r || !r->net.lastOrder) continue;
    r->NetUpdate(kFrame);
    const float now = t + kFrame, truth = -kSpeed * now;
    oldest = std::max(oldest, now - sentAt.at(r->net.lastOrder));
    const float lag = r->net.motion.position.z - truth;
    worstLead = std::max(worstLead, -lag);
    worstLag = std::max(worstLag, lag - kSpeed * (oldest + easing));
    EXPECT_NEAR(r->net.motion.position.x, 0, 1e-4f);
    ++frames;
  }
  EXPECT_GT(frames, 1900);
  EXPECT_LT(worstLead, 1e-3f) << "the copy ran ahead of the mech";
  EXPECT_LT(worstLag, 1e-2f) << "the copy fell further behind than the newest message (" << oldest << " s old) allows";
  // The lossy line did hold messages back (the bound was tried), the clean one did not.
  if (c.loss > 0) {
    EXPECT_GT(oldest, 0.15f);
  } else {
    EXPECT_LT(oldest, 0.07f);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, NetRemoteMotionTest,
                         ::testing::Values(LineCase{"clean", 0, 0, 0, false}, LineCase{"lossy", 0.05, 250, 0.2, false},
                                           LineCase{"lossyNoContact", 0.05, 250, 0.2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A long match: the remote mech keeps only its last fire records, the newest last.
TEST_F(NetRemoteTest, ALongMatchKeepsTheLastFireRecordsOnly) {
  CMechConfig config(2, "m");
  config.engine.SetRating(10);
  Publish(28, &config);
  NetMechStateIn in;
  State(in);  // makes the mech
  CRemoteMech* r = MpFindRemoteMech(host);
  ASSERT_NE(r, nullptr);
  constexpr int kMessages = 401;
  for (int i = 0; i < kMessages; ++i) {
    in.fires = {{static_cast<uint8_t>(i % 8), static_cast<uint8_t>(i % 3), false},
                {static_cast<uint8_t>((i + 1) % 8), 0, false}};
    State(in);
    ASSERT_LE(r->net.fired.size(), RemoteMechNet::kNetFiredKept) << i;
  }
  ASSERT_EQ(r->net.fired.size(), RemoteMechNet::kNetFiredKept);
  EXPECT_EQ(r->net.fired.back().weapon, kMessages % 8) << "the newest is kept";
  EXPECT_EQ(r->net.fired[r->net.fired.size() - 2].mode, (kMessages - 1) % 3);
}

}  // namespace
