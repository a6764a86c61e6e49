// Another player's mech on this machine, built from the sample chassis: two machines in one
// process, the host publishes its mech and sends state messages, the member shows the mech in
// its world and applies what the messages say (motion, torso, throttle, parts, shots, death
// and respawn).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechConfig.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechParts.h"
#include "mech/mechWrecks.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "net/netMechState.h"
#include "net/netRemote.h"
#include "net/plNet.h"
#include "qNetwork.h"
#include "qWeapon.h"
#include "sampleChassisFixture.h"
#include "world/mission.h"

namespace {

class NetRemoteBodyTest : public SampleChassisTest {
 protected:
  void SetUp() override {
    SampleChassisTest::SetUp();
    SetMissionWorld(world);
    plNetLoopbackConfigure(plNetLinkModel{});
    static const unsigned char app[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (int n = 0; n < 2; ++n) {
      qNetSelectPeer(n);
      qNetInit(app);
      for (NetConnectionInfo* i : qNetEnumConnections())
        if (i->kind == 2) conn[n] = qNetCreateConnection(i);
      conn[n]->SetAddress("127.0.0.1:6201");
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
    ASSERT_EQ(qNetJoinSession(&info), Q_S_OK);
    ASSERT_NE(qNetCreateLocalPlayer("Mo"), 0u);
    MpRegisterRemoteHandlers();
    data = CMechData::Acquire(kThrenn, true);
    ASSERT_NE(data, nullptr);
    config = data->GetConfig(0);
    ASSERT_NE(config, nullptr);
  }
  void TearDown() override {
    for (int n = 1; n >= 0; --n) {
      qNetSelectPeer(n);
      MpUnregisterRemoteHandlers();
      qNetShutdown();
      delete conn[n];
    }
    qNetSelectPeer(0);
    if (data && data->Release()) delete data;
    CMissileList::Destroy();
    SetMissionWorld(nullptr);
    SampleChassisTest::TearDown();
  }
  void Publish() {
    qNetSelectPeer(0);
    MpPublishedRecord rec;
    rec.chassis = static_cast<uint8_t>(kThrenn);
    rec.skin = 0;
    rec.teamValue = 2;
    rec.configuration = config->Pack();
    const auto bytes = MpEncodeRecord(rec);
    qNetSetLocalPlayerData(static_cast<uint32_t>(bytes.size()), bytes.data());
  }
  void Send(const uint8_t* bytes, uint32_t size) {
    qNetSelectPeer(0);
    qNetSend(bytes, size, true, 0);
    qNetSelectPeer(1);
    qNetReceive(-1, false);
  }
  void State(const NetMechStateIn& in) {
    const auto b = NetBuildMechState(in);
    Send(b.data(), static_cast<uint32_t>(b.size()));
  }
  // The first message makes the mech, the second is applied to it.
  CRemoteMech* Arrive(NetMechStateIn in) {
    Publish();
    State(in);
    State(in);
    qNetSelectPeer(1);
    return MpFindRemoteMech(host);
  }
  // A whole mech standing at (100, -100), placed exactly, its messages stamped from 1.
  static NetMechStateIn Whole() {
    NetMechStateIn in;
    in.position = {100, 0, -100};
    in.noContact = true;
    for (int id = 1; id <= 8; ++id) in.parts[id][0] = in.parts[id][1] = in.parts[id][2] = 1.0f;
    in.order = 1;
    return in;
  }
  // The message `in` stamped `order`, saying the mech is dead or alive, with the part records of
  // `parts` (bit n: part n).
  void Stamped(NetMechStateIn in, uint16_t order, bool dead, uint32_t parts = 0) {
    in.order = order;
    in.dead = dead;
    in.motionState = dead ? CMech::kDead : 0;
    in.damagedParts = parts;
    State(in);
  }
  CNetConnection* conn[2] = {};
  uint32_t host = 0;
  CMechData* data = nullptr;
  CMechConfig* config = nullptr;
};

TEST_F(NetRemoteBodyTest, TheOwnersMechStandsInTheWorldAndDoesWhatItsMessagesSay) {
  NetMechStateIn in;
  in.position = {100, 0, -100};
  in.noContact = true;  // placed exactly
  in.throttle = 0.5f;
  in.turn = -0.25f;
  const float twist = 0.4f;
  in.torso = {std::cos(twist / 2), 0, std::sin(twist / 2), 0};
  CRemoteMech* r = Arrive(in);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->bodyReady) << "the remote mech has its chassis' body";
  ASSERT_NE(r->GetNode(), nullptr);
  EXPECT_GT(r->GetNode()->parent_count, 0) << "it stands in the world";
  EXPECT_STREQ(r->GetDisplayName(), "Hana");
  EXPECT_EQ(r->networkId, static_cast<int32_t>(host));
  EXPECT_TRUE(r->teamMask & (1u << 2));
  EXPECT_EQ(r->chassis, kThrenn);
  CController* c = r->GetController();
  ASSERT_NE(c, nullptr);
  EXPECT_NEAR(c->GetThrottleCommand(), 63 / 127.0f, 1e-5f);
  EXPECT_NEAR(c->GetTurnCommand(), -31 / 127.0f, 1e-5f);
  ASSERT_NE(r->torso, nullptr);
  const qQuat& t = r->torso->twistRotation;
  EXPECT_NEAR(std::fabs(t.w * in.torso.w + t.x * in.torso.x + t.y * in.torso.y + t.z * in.torso.z), 1.0f, 1e-4f)
      << "the torso turned as the owner's: " << t.w << " " << t.x << " " << t.y << " " << t.z;
  r->NetUpdate(0.1f);
  ASSERT_NE(r->GetWorldPosition(), nullptr);
  EXPECT_NEAR(r->GetWorldPosition()->x, 100, 1e-3f);
  EXPECT_NEAR(r->GetWorldPosition()->z, -100, 1e-3f);

  ASSERT_NE(r->weaponSet, nullptr);
  EXPECT_EQ(r->weaponSet->GetAimPoint(), nullptr) << "no aim point sent: the weapons fire along their parts";
  in.torsoPosition = in.position;
  in.aimPoint = {100, 0, -400};
  State(in);
  ASSERT_NE(r->weaponSet->GetAimPoint(), nullptr);
  EXPECT_NEAR(r->weaponSet->GetAimPoint()->z - r->GetWorldPosition()->z, -300, 15.0f) << "300 ahead, as sent";

  // A shot of the owner's first weapon is fired here too.
  CWeapon* w = r->weaponSet ? r->weaponSet->GetWeapon(0) : nullptr;
  ASSERT_NE(w, nullptr);
  const int rounds = w->GetRounds();
  in.fires = {{0, 0, false}};
  State(in);
  EXPECT_TRUE(w->IsBeam() ? w->IsFiring() : w->GetRounds() < rounds) << "the fire record fired the weapon";
  in.fires.clear();
  // The owner counts its rounds: the copy's never run out, however many shots its messages tell.
  for (int i = 0; i < r->weaponSet->count; ++i)
    if (CWeapon* p = r->weaponSet->GetWeapon(i); p && p->ammunition && !p->IsBeam()) {
      EXPECT_TRUE(p->ammunition->unlimited) << "weapon " << i;
    }

  // Part records: a left arm at 0 falls off; a low torso stands.
  in.damagedParts = (1u << 2) | (1u << 1);
  for (int id = 1; id <= 8; ++id) in.parts[id][0] = in.parts[id][1] = in.parts[id][2] = 1.0f;
  in.parts[2][0] = in.parts[2][1] = 0;
  in.parts[1][0] = 0.001f;  // a sliver of structure: still standing on the owner's machine
  State(in);
  ASSERT_NE(r->arms[0], nullptr);
  EXPECT_TRUE(r->arms[0]->destroyed);
  EXPECT_NE(r->motionState, CMech::kDead);
  EXPECT_GT(r->torso->GetInternal(0), 0);

  // The torso at 0: the mech collapses here as it did on its owner's machine.
  in.damagedParts = 1u << 1;
  in.parts[1][0] = 0;
  State(in);
  EXPECT_EQ(r->motionState, CMech::kDead);
  r->Integrate(0.1f);  // its frame takes the wreck to the dead list
  EXPECT_NE(std::find(gMechDead.begin(), gMechDead.end(), r), gMechDead.end());

  // The owner respawns: the same mech, whole again, at the received position.
  uint8_t respawn[16] = {18, 0, 16, 0};
  const float at[3] = {300, 0, -300};
  std::memcpy(respawn + 4, at, sizeof at);
  Send(respawn, 16);
  ASSERT_EQ(MpFindRemoteMech(host), r);
  EXPECT_NE(r->motionState, CMech::kDead);
  EXPECT_TRUE(r->IsAlive());
  ASSERT_NE(r->arms[0], nullptr);
  EXPECT_FALSE(r->arms[0]->destroyed);
  EXPECT_STREQ(r->GetDisplayName(), "Hana");
  EXPECT_EQ(r->networkId, static_cast<int32_t>(host));
  EXPECT_NEAR(r->GetWorldPosition()->x, 300, 1e-3f);
  for (int i = 0; i < r->weaponSet->count; ++i)
    if (CWeapon* p = r->weaponSet->GetWeapon(i); p && p->ammunition && !p->IsBeam()) {
      EXPECT_TRUE(p->ammunition->unlimited) << "rebuilt weapon " << i;
    }
  EXPECT_EQ(std::find(gMechDead.begin(), gMechDead.end(), r), gMechDead.end());
}

// Lossy messages come in any order and the guaranteed respawn overtakes the last ones of a
// death: the copy goes by the senders' order stamps. A late living message does not stand the
// dead copy up, a late dead one does not fell the copy that has got up, and a late message's
// shots and damage still count.
TEST_F(NetRemoteBodyTest, StateMessagesThatComeLateNeitherRaiseNorFellTheCopy) {
  NetMechStateIn in = Whole();
  CRemoteMech* r = Arrive(in);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->bodyReady);
  ASSERT_NE(r->torso, nullptr);
  auto send = [&](uint16_t order, bool dead, uint32_t parts = 0) { Stamped(in, order, dead, parts); };

  // A late message's damage counts, but only where it lowers what the part holds.
  in.parts[2][1] = 0.25f;
  send(5, false, 1u << 2);
  in.parts[2][1] = 0.5f;
  send(4, false, 1u << 2);
  EXPECT_NEAR(r->net.parts[2][1], 0.25f, 1e-2f) << "an older record raised the arm's armour";
  in.parts[3][1] = 0.5f;
  send(3, false, 1u << 3);
  EXPECT_NEAR(r->net.parts[3][1], 0.5f, 1e-2f) << "the late record's damage was lost";
  in.parts[2][1] = in.parts[3][1] = 1.0f;

  // The fatal record lost on the way: the owner's word that its mech is dead fells the copy.
  send(10, true);
  EXPECT_EQ(r->motionState, CMech::kDead);
  EXPECT_TRUE(r->net.collapsed);
  send(9, false);  // overtaken by the death
  EXPECT_EQ(r->motionState, CMech::kDead) << "a message of the living mech stood the dead one up";

  // The respawn overtakes the last messages of the death; they and older ones change nothing.
  uint8_t respawn[16] = {18, 0, 16, 0};
  const float at[3] = {300, 0, -300};
  std::memcpy(respawn + 4, at, sizeof at);
  Send(respawn, 16);
  ASSERT_EQ(MpFindRemoteMech(host), r);
  ASSERT_NE(r->motionState, CMech::kDead);
  for (const auto& [order, dead] : {std::pair<uint16_t, bool>{12, true}, {11, true}, {8, false}}) {
    in.parts[1][0] = 0;  // the fatal record, late
    send(order, dead, 1u << 1);
    EXPECT_NE(r->motionState, CMech::kDead) << "message " << order << " felled the copy that had got up";
    EXPECT_FALSE(r->net.collapsed);
  }
  send(60, false);
  send(13, true, 1u << 1);
  EXPECT_NE(r->motionState, CMech::kDead) << "a dead message of the last life came after the first living one";
  in.parts[1][0] = 1.0f;
  r->NetUpdate(0.1f);
  EXPECT_NEAR(r->GetWorldPosition()->x, 100, 1e-3f) << "the living messages move the copy again";

  // Messages without a stamp (a sender that gives none) are taken as they come.
  in.order = 0;
  send(0, true);
  EXPECT_EQ(r->motionState, CMech::kDead);
}

// The owner's death motion is guaranteed and its state messages are not: the motion can fell the
// copy while messages of the living mech, sent before the death, are still on their way. They
// leave the copy down, and the word of the death that follows tells its collapse once. A copy
// that its owner's messages say has lived on for a second stands again.
TEST_F(NetRemoteBodyTest, ACopyFelledAheadOfItsOwnersWordWaitsForIt) {
  const NetMechStateIn in = Whole();
  CRemoteMech* r = Arrive(in);
  ASSERT_NE(r, nullptr);
  ASSERT_TRUE(r->bodyReady);
  auto send = [&](uint16_t order, bool dead) { Stamped(in, order, dead); };
  auto fell = [&] {
    ASSERT_TRUE(r->QueueMotion(8, true));
    for (int i = 0; i < 10 && r->motionState != CMech::kDead; ++i) r->Integrate(0.05f);
    ASSERT_EQ(r->motionState, CMech::kDead) << "the owner's death motion fells the copy";
  };
  fell();
  send(2, false);
  send(3, false);
  EXPECT_EQ(r->motionState, CMech::kDead) << "a message sent before the death stood the copy up";
  EXPECT_FALSE(r->net.collapsed);
  send(4, true);
  send(5, true);
  EXPECT_EQ(r->motionState, CMech::kDead);
  EXPECT_TRUE(r->net.collapsed) << "the word of the death was not taken";

  uint8_t respawn[16] = {18, 0, 16, 0};
  const float at[3] = {300, 0, -300};
  std::memcpy(respawn + 4, at, sizeof at);
  Send(respawn, 16);
  ASSERT_NE(r->motionState, CMech::kDead);
  send(6, false);
  fell();
  plTimeSetManual(true);
  send(7, false);
  plTimeAdvanceMicros(1'100'000);
  send(8, false);
  plTimeSetManual(false);
  EXPECT_NE(r->motionState, CMech::kDead) << "the owner's mech lives on and its copy stays down";
  send(9, false);
  send(10, true);
  EXPECT_TRUE(r->net.collapsed) << "the death after standing again was not taken";
}

// A network mission that fails for the player goes on: the player's mech loses its torso's
// structure and collapses, as any other death in the match.
TEST_F(NetRemoteBodyTest, AFailedNetworkMissionDestroysThePlayersMechThroughItsTorso) {
  CMech* mech = CMech::Create(kThrenn, new CMechController(nullptr), 0, "player");
  ASSERT_NE(mech, nullptr);
  SetPlayerMech(mech);
  SetPilotRecord(true, 3);
  Mission().OnFailed();
  EXPECT_FALSE(Mission().failed) << "the network game goes on";
  ASSERT_NE(mech->torso, nullptr);
  EXPECT_EQ(mech->torso->GetInternal(0), 0);
  EXPECT_EQ(mech->motionState, CMech::kDead);
  Mission().OnFailed();  // a dead mech is left as it is
  EXPECT_EQ(mech->motionState, CMech::kDead);
  SetPilotRecord(false, -1);
  SetPlayerMech(nullptr);
  delete mech;
}

}  // namespace
