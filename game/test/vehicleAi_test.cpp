// The patrol AI on nets built from fixture text: the patrol loop, the attack radius, the
// pursuit rings, giving up, detours, the wall that turns a vehicle, the fire decision, nets
// released and assigned again, and the path operations behind them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hud/hudOverlays.h"
#include "mech/weapon.h"
#include "qEntity.h"
#include "qUtil.h"
#include "vehicleFixture.h"
#include "world/vehicleDynamics.h"
#include "worldTick.h"

namespace {

using vehiclefixture::kDt;
using vehiclefixture::kFlatX;
using vehiclefixture::kWallX;
using vehiclefixture::LoadNet;

// A gun the tests hand the AI: range 100, no minimum.
class TestGun : public CWeapon {
 public:
  TestGun() {
    gunType.range = 100.0f;
    // The type points into this same object, so it is valid only as long as the gun lives.
    // GunnerAi holds the gun as a member for that reason.
    type = &gunType;
  }
  QWepType gunType{};
};

// Overriding CurrentWeapon gives the AI a weapon without mounting one on the vehicle. Clearing
// armed makes it return null, which is how a test gets an unarmed vehicle.
class GunnerAi : public CVehicleAiController {
 public:
  GunnerAi() : CVehicleAiController(nullptr, 0) {}
  CWeapon* CurrentWeapon() override { return armed ? &gun : nullptr; }
  TestGun gun;
  bool armed = true;
};

const char* kDynamics = "mode ( track ) rates ( 20.0 20.0 ) turns ( 4.0 2.0 )";

class VehicleAiTest : public vehiclefixture::VehicleWorld {
 protected:
  void SetUp() override {
    VehicleWorld::SetUp();
    // The player starts 140 off on both axes, about 198 from the middle of the flat ground and
    // beyond the gun's range of 100. Tests that want contact bring it nearer with MovePlayer.
    player_ = make<korv3test::FakeVehicle>("player", kFlatX + 140.0f, 140.0f, 1);
    SetPlayerMech(player_);
  }
  // The player moved, its markers refreshed.
  void MovePlayer(float x, float z) {
    const qVec3 p{x, 0.0f, z};
    player_->SetPosition(&p);
  }
  // The controller is made here and handed to MakeTank. The tests delete only the vehicle, so the
  // pointer given back in ai is for use while that vehicle lives.
  CGroundVehicle* Gunner(const char* name, float x, float z, float yaw, int net, GunnerAi** ai) {
    *ai = new GunnerAi();
    return MakeTank(name, x, z, yaw, kDynamics, net, "health ( 100.0 )", *ai);
  }
  // The clock and the frame number move on before each step, so the vehicle never integrates twice
  // in the same frame. Only this vehicle is stepped; the rest of the world stands still.
  void Frames(CGroundVehicle* v, int n) {
    for (int i = 0; i < n; ++i) {
      qTimerGameTime += kDt;
      ++qVidFrameNumber;
      v->Integrate(kDt);
    }
  }
  korv3test::FakeVehicle* player_ = nullptr;
};

// A loop 0 -> 1 -> 2 -> 0 on the flat ground.
const char* kLoop =
    "type ( ST )\n"
    "node_00 ( 12 ( 0 0 -50 ) ( 1 2 ) )\n"
    "node_01 ( 12 ( 50 0 30 ) ( 2 0 ) )\n"
    "node_02 ( 12 ( -50 0 30 ) ( 0 1 ) )\n";

TEST_F(VehicleAiTest, PatrolDrivesTheLoopInOrder) {
  LoadNet(3, kLoop);
  CGroundVehicle* v = MakeTank("t", kFlatX, -45, 0, kDynamics, 3);
  ASSERT_NE(v, nullptr);
  CVehicleAiController* k = CVehicleAiController::Of(v);
  ASSERT_TRUE(k->IsDriving());
  EXPECT_EQ(k->aiState, VAI_PATROL);
  EXPECT_EQ(k->GetGoalNodeId(), 0);
  // A goal is added only when it differs from the last one, so the list holds changes and not
  // frames. Seven entries are two full rounds and the return to node 0; the 1800 frames are only a
  // limit for a vehicle that gets stuck. The order follows the first link of each node.
  std::vector<int> order{0};
  for (int i = 0; i < 1800 && order.size() < 7; ++i) {
    Frames(v, 1);
    if (k->GetGoalNodeId() != order.back()) order.push_back(k->GetGoalNodeId());
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  EXPECT_TRUE(v->alive);
}

TEST_F(VehicleAiTest, APlayerInSightIsAttackedWithinTheAttackRadius) {
  LoadNet(3, kLoop);
  // With a weapon of range 100 the attack radius ends between 38 and 39, far inside the range
  // itself.
  const struct {
    float distance;
    int state;
  } cases[] = {{38.0f, VAI_PURSUE}, {39.0f, VAI_PATROL}};
  int i = 0;
  for (const auto& c : cases) {
    GunnerAi* ai = nullptr;
    CGroundVehicle* v = Gunner(i++ ? "b" : "a", kFlatX, -50, 0, 3, &ai);
    ASSERT_NE(v, nullptr);
    // Distances are measured from where the vehicle really stands after it was made, because one
    // unit decides between the two cases.
    const qVec3 at = *v->GetWorldPosition();
    MovePlayer(at.x + c.distance, at.z);
    qTimerGameTime += 1.0f;
    ai->AttackCheck();
    EXPECT_EQ(ai->aiState, c.state) << c.distance;
    delete v;
  }
  GunnerAi* unarmed = nullptr;
  CGroundVehicle* w = Gunner("c", kFlatX, -50, 0, 3, &unarmed);
  unarmed->armed = false;
  // Ten units is well inside the radius, so only the missing weapon can keep it from attacking.
  MovePlayer(kFlatX + 10.0f, -50.0f);
  EXPECT_FALSE(unarmed->AttackCheck()) << "no weapon, no pursuit";
  delete w;
}

// The world tick starts the count afresh; each vehicle AI's update adds one; the developer's
// frame-rate line shows the frame's count beside the live entities other than the player's.
TEST_F(VehicleAiTest, TheFrameRateLineShowsTheFramesAiUpdates) {
  LoadNet(3, kLoop);
  ASSERT_NE(MakeTank("a", kFlatX, -45, 0, kDynamics, 3), nullptr);
  ASSERT_NE(MakeTank("b", kFlatX + 20.0f, -45, 0, kDynamics, 3), nullptr);
  // If the tick did not start the count afresh, the two updates would bring it to 9.
  VehicleAiUpdateCount() = 7;  // the last frame's
  qTimerFrameTime = kDt;
  GameTimeTick(nullptr);
  EXPECT_EQ(VehicleAiUpdateCount(), 2);
  // The number is taken from the entity count less the player, not written as 2, so the test still
  // holds if the fixture's world has other entities.
  const std::string others = std::to_string(qEntCount() - 1);
  EXPECT_EQ(CFrameRateText::Line(30.0f), "30.0 (2/" + others + ")");
  TickWithoutEntityUpdates();  // nothing updated this frame
  EXPECT_EQ(CFrameRateText::Line(30.0f), "30.0 (0/" + others + ")");
}

TEST_F(VehicleAiTest, PursuitRingsSetTheThrottle) {
  LoadNet(3, kLoop);
  GunnerAi* ai = nullptr;
  CGroundVehicle* v = Gunner("t", kFlatX, -50, 0, 3, &ai);
  ASSERT_NE(v, nullptr);
  const qVec3 at = *v->GetWorldPosition();
  // Too near at 60 it backs away, at 69 it holds its distance, and at 80 it closes in again.
  const struct { float distance, throttle; } cases[] = {{60.0f, -1.0f}, {69.0f, 0.0f}, {80.0f, 1.0f}};
  for (const auto& c : cases) {
    MovePlayer(at.x, at.z - c.distance);  // straight ahead
    ai->aiState = VAI_PURSUE;
    ai->nextCheckTime = qTimerGameTime + 100.0f;
    // AttackCheck normally sets home when a pursuit starts. The state is forced by hand here, so
    // home has to be filled in too.
    ai->home = at;
    ai->Update(kDt);
    EXPECT_EQ(ai->aiState, VAI_PURSUE) << c.distance;
    EXPECT_EQ(ai->throttle, c.throttle) << c.distance;
    EXPECT_NEAR(ai->turn, 0.0f, 1e-5f);
  }
  MovePlayer(at.x, at.z + 60.0f);  // behind: turns in place
  ai->Update(kDt);
  EXPECT_EQ(ai->throttle, 0.0f);
  // With the player exactly behind, either way round is equally short, so only the size of the
  // turn is checked and not its sign.
  EXPECT_EQ(std::fabs(ai->turn), 1.0f);
}

TEST_F(VehicleAiTest, ADamagedPursuerGivesUpAtTheNextCheck) {
  LoadNet(3, kLoop);
  const struct {
    float health;
    int state;
  } cases[] = {{79.0f, VAI_PATROL}, {80.0f, VAI_PURSUE}};
  int i = 0;
  for (const auto& c : cases) {
    GunnerAi* ai = nullptr;
    CGroundVehicle* v = Gunner(i++ ? "b" : "a", kFlatX, -50, 0, 3, &ai);
    const qVec3 at = *v->GetWorldPosition();
    MovePlayer(at.x, at.z - 75.0f);
    ai->aiState = VAI_PURSUE;
    ai->nextCheckTime = qTimerGameTime + 100.0f;
    ai->home = at;
    ai->health = c.health;
    // A single update is enough to give up, although nextCheckTime lies 100 seconds ahead. Giving
    // up then sets that time to 3 seconds from now. The limit is 80: a vehicle at exactly 80
    // carries on and one at 79 returns to its patrol.
    ai->Update(kDt);
    EXPECT_EQ(ai->aiState, c.state) << c.health;
    if (c.state == VAI_PATROL) {
      EXPECT_NEAR(ai->nextCheckTime, qTimerGameTime + 3.0f, 1e-4f);
    }
    delete v;
  }
}

TEST_F(VehicleAiTest, APursuitNearItsNodeInsertsNoDetour) {
  LoadNet(3, kLoop);
  const struct {
    float offset;
    bool detour;
  } cases[] = {{5.0f, false}, {30.0f, true}};
  int i = 0;
  for (const auto& c : cases) {
    GunnerAi* ai = nullptr;
    CGroundVehicle* v = Gunner(i++ ? "b" : "a", kFlatX, -50, 0, 3, &ai);
    ASSERT_EQ(ai->GetGoalNodeId(), 0);
    // The vehicle is moved sideways from node 0, where it started. At 5 it still counts as being
    // at its node, while at 30 it needs a detour node to lead it back to its path.
    const qVec3 moved{kFlatX + c.offset, 0.1f, -50.0f};
    v->SetPosition(&moved);
    MovePlayer(moved.x + 20.0f, moved.z);
    qTimerGameTime += 1.0f;
    ASSERT_TRUE(ai->AttackCheck());
    // Detour nodes carry negative numbers and the nodes of these nets count from 0, so the sign
    // tells them apart.
    EXPECT_EQ(ai->currentNode->number < 0, c.detour) << c.offset;
    EXPECT_EQ(ai->home.x, 50.0f) << "home is the link's end node";
    if (c.detour) {
      // The detour leads on to node 1, the end of the link the vehicle was following, and not back
      // to node 0.
      EXPECT_EQ(ai->currentNode->links[0]->number, 1);
    }
    delete v;  // its detour nodes go with it
  }
}

TEST_F(VehicleAiTest, BlockedByTheWallItTurnsToTheNextNode) {
  // From node 0 the only way to node 1 runs through the wall; node 1 leads back.
  LoadNet(4,
          "type ( ST )\n"
          "node_00 ( 12 ( 800 0 0 ) ( 1 ) )\n"
          "node_01 ( 12 ( 800 0 -120 ) ( 0 ) )\n");
  CGroundVehicle* v = MakeTank("t", kWallX, -10, 0, kDynamics, 4);
  ASSERT_NE(v, nullptr);
  CVehicleAiController* k = CVehicleAiController::Of(v);
  bool turned = false;
  for (int i = 0; i < 600; ++i) {
    Frames(v, 1);
    // Node 1 lies at z -120 behind the wall, so a vehicle that got past -60 would have driven
    // through it.
    ASSERT_GT(v->GetWorldPosition()->z, -60.0f) << i;
    if (k->aiState == VAI_TURN) {
      turned = true;
      EXPECT_EQ(k->GetGoalNodeId(), 1);
      // The goal is still node 1, which was never reached. What changed is the link chosen from
      // it, and that one leads to node 0.
      EXPECT_EQ(k->currentNode->links[k->linkIndex]->number, 0) << "the next node";
      break;
    }
  }
  ASSERT_TRUE(turned);
  EXPECT_EQ(k->turnToHeading, 1);
  // The heading runs from node 1 at z -120 to node 0 at z 0, which is straight along +z and so
  // close to 1 once normalized.
  EXPECT_NEAR(k->goalHeadingZ, 1.0f, 0.05f) << "back toward node 0";
  Frames(v, 120);
  EXPECT_EQ(k->aiState, VAI_PATROL) << "the heading reached, it drives on";
}

TEST_F(VehicleAiTest, ANodeWithoutLinksHoldsTheVehicle) {
  LoadNet(5, "node_00 ( 12 ( 0 0 40 ) ( ) )");
  CGroundVehicle* v = MakeTank("t", kFlatX, 40, 0, kDynamics, 5);
  ASSERT_NE(v, nullptr);
  Frames(v, 30);
  CVehicleAiController* k = CVehicleAiController::Of(v);
  EXPECT_EQ(k->throttle, 0.0f);
  EXPECT_EQ(k->GetGoalNodeId(), 0);
  // With no link to follow there is no next node: the call returns false and the goal stays where
  // it was.
  EXPECT_FALSE(VehiclePathAdvance(v));
}

TEST_F(VehicleAiTest, NetTypesChooseTheStartingState) {
  const struct {
    const char* type;
    int state;
  } cases[] = {{"ST", VAI_PATROL}, {"HI", VAI_WAIT}, {"FI", VAI_HOLD}};
  int n = 10;
  for (const auto& c : cases) {
    // kLoop already begins with a type of its own, so this text holds two. The expected states
    // show that the first one counts, which is why the type is put in front.
    LoadNet(n, std::string("type ( ") + c.type + " ) " + kLoop);
    CGroundVehicle* v = MakeTank(c.type, kFlatX, -50, 0, kDynamics, n++);
    EXPECT_EQ(CVehicleAiController::Of(v)->aiState, c.state) << c.type;
    delete v;
  }
  CGroundVehicle* lost = MakeTank("lost", kFlatX, -50, 0, kDynamics, 77);
  EXPECT_TRUE(CVehicleAiController::Of(lost)->IsInert()) << "no net 77";
  // A vehicle whose controller has no net to run on does not survive its first frame.
  Frames(lost, 1);
  EXPECT_EQ(lost->alive, 0);
}

TEST_F(VehicleAiTest, WaitingVehicleWakesAndHolderFires) {
  LoadNet(6, std::string("type ( HI ) ") + kLoop);
  GunnerAi* waiter = nullptr;
  CGroundVehicle* v = Gunner("w", kFlatX, -50, 0, 6, &waiter);
  ASSERT_EQ(waiter->aiState, VAI_WAIT);
  const qVec3 at = *v->GetWorldPosition();
  // The player is 30 away, inside the attack radius that ends just above 38.
  MovePlayer(at.x, at.z - 30.0f);
  qTimerGameTime += 1.0f;
  waiter->Update(kDt);
  EXPECT_EQ(waiter->aiState, VAI_PURSUE);
  // The update that wakes the vehicle only changes its state; it does not drive off in the same
  // step.
  EXPECT_EQ(waiter->throttle, 0.0f);

  LoadNet(7, std::string("type ( FI ) ") + kLoop);
  GunnerAi* holder = nullptr;
  CGroundVehicle* h = Gunner("h", kFlatX + 60, -50, 0, 7, &holder);
  const qVec3 hp = *h->GetWorldPosition();
  MovePlayer(hp.x, hp.z - 200.0f);  // out of range
  holder->Update(kDt);
  EXPECT_EQ(holder->fireTrigger, 0);
  MovePlayer(hp.x, hp.z - 50.0f);
  qTimerGameTime += 1.0f;
  holder->Update(kDt);
  EXPECT_EQ(holder->fireTrigger, 1);
  // Unlike the waiting vehicle, this one fires from where it stands and does not take up the
  // pursuit.
  EXPECT_EQ(holder->aiState, VAI_HOLD);
  // The next shot may be up to one second away, so a span is accepted here instead of one exact
  // time.
  EXPECT_NEAR(holder->nextFireTime, qTimerGameTime + 0.0f, 1.0f + 1e-3f);
}

TEST_F(VehicleAiTest, ReleasedNetsAreAssignedAgain) {
  CVehiclePathNet* old = LoadNet(8, kLoop);
  CGroundVehicle* v = MakeTank("t", kFlatX, -50, 0, kDynamics, 8);
  CVehicleAiController* k = CVehicleAiController::Of(v);
  // An odd value that a fresh vehicle would not have, so a reset during the change of nets would
  // show.
  k->health = 55.0f;
  EXPECT_FALSE(k->ReleaseOrderNet(9));
  EXPECT_FALSE(k->AssignOrderNet(old)) << "only an inert controller takes a net";
  EXPECT_TRUE(k->ReleaseOrderNet(8));
  EXPECT_TRUE(k->IsInert());
  EXPECT_EQ(k->net, nullptr);
  // The old net may go only after the release has cleared the controller's pointer to it. The new
  // one is assigned before any frame runs, because an inert vehicle would be lost in its next
  // frame.
  VehiclePathNetDelete(old);
  CVehiclePathNet* fresh = LoadNet(8, kLoop);
  EXPECT_TRUE(k->AssignOrderNet(fresh));
  EXPECT_TRUE(k->IsDriving()) << "it runs on the new net";
  EXPECT_EQ(k->net, fresh);
  EXPECT_EQ(k->GetGoalNodeId(), 0);
  EXPECT_EQ(k->health, 55.0f) << "nothing else of the vehicle is reset";
  Frames(v, 10);
  EXPECT_TRUE(v->alive);
}

TEST_F(VehicleAiTest, AdvancingFromADetourOnAWaitNetWaitsAgain) {
  LoadNet(9, std::string("type ( HI ) ") + kLoop);
  CGroundVehicle* v = MakeTank("t", kFlatX + 40, -50, 0, kDynamics, 9);
  CVehicleAiController* k = CVehicleAiController::Of(v);
  // The net starts its vehicles waiting, so patrol is forced by hand. The return to VAI_WAIT below
  // can then only come from the advance.
  k->aiState = VAI_PATROL;
  k->linkIndex = 0;
  ASSERT_TRUE(VehiclePathInsertDetour(v, k->currentNode));
  EXPECT_EQ(k->detourTime, qTimerGameTime + 1.0f);
  ASSERT_TRUE(VehiclePathAdvance(v));
  EXPECT_EQ(k->GetGoalNodeId(), 0);
  EXPECT_EQ(k->aiState, VAI_WAIT);
  // Two detours in a row, then dropped back to the net.
  const qVec3 far1{kFlatX + 60, 0.1f, 0}, far2{kFlatX + 60, 0.1f, 40};
  v->SetPosition(&far1);
  ASSERT_TRUE(VehiclePathInsertDetour(v, k->currentNode));
  v->SetPosition(&far2);
  ASSERT_TRUE(VehiclePathInsertDetour(v, k->currentNode));
  VehiclePathDropDetours(v);
  EXPECT_EQ(k->GetGoalNodeId(), 0);
}

}  // namespace
