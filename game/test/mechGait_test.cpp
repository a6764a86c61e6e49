// The sample chassis walking on its own motions: at full throttle it goes through every gait
// in order and settles at its top speed; in reverse it settles at 0.6 of it, backward.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../tools/imgSample.h"
#include "../../tools/motionSample.h"
#include "../../tools/sampleData.h"
#include "common/worldState.h"
#include "mech/mech.h"
#include "mech/mechController.h"
#include "mech/mechData.h"
#include "mech/mechParts.h"
#include "mech/mechSkin.h"
#include "mech/mechSkis.h"
#include "mech/weaponSet.h"
#include "qArchive.h"
#include "qModel.h"
#include "qRandom.h"
#include "qSIScript.h"
#include "sampleChassisFixture.h"

namespace {

class SampleGait : public SampleChassisTest {
 protected:
  void TearDown() override {
    delete mech;  // its motions share the chassis record's keys
    mech = nullptr;
    SampleChassisTest::TearDown();
  }

  // A sample mech with its motions and no body parts, on flat nothing, driven by a mech
  // controller of its own.
  void MakeMech() {
    CMechData* d = CMechData::Acquire(kThrenn, true);
    ASSERT_NE(d, nullptr);
    gw_node* n = gwObject3DNew();
    gwNodeAddChild(world, n);
    mech = new CMech(n, 1);
    controller = new CMechController(mech);
    mech->controller = controller;
    mech->chassis = kThrenn;
    mech->chassisData = d;
    mech->InitMotions();
    // The engine's running speed, as the chassis record plays its gaits.
    top = d->GetConfig(0)->engine.GetSpeed(CMechLib::ChassisTonnage(kThrenn), 1);
    ASSERT_GT(top, 0.0f);
    mech->SetTopSpeed(top);
    mech->bodyReady = 1;
    mech->Update();
  }

  // Runs seconds at 30 frames a second, the throttle command opened by ramp a frame (0: as
  // it stands); the motion states met, each once, in order.
  std::vector<int> Run(float seconds, float ramp = 0) {
    std::vector<int> states;
    for (int i = 0; i < int(seconds * 30); ++i) {
      if (ramp != 0) controller->SetThrottle(std::min(1.0f, controller->GetThrottleCommand() + ramp));
      mech->Integrate(1.0f / 30);
      if (states.empty() || states.back() != mech->motionState) states.push_back(mech->motionState);
    }
    return states;
  }
  float ZSpeedOver(float seconds) {
    const float z0 = mech->GetWorldPosition()->z;
    Run(seconds);
    return (mech->GetWorldPosition()->z - z0) / seconds;
  }

  CMech* mech = nullptr;
  CMechController* controller = nullptr;
  float top = 0;
};

TEST_F(SampleGait, FullThrottlePassesEveryGaitAndReachesTopSpeed) {
  MakeMech();
  // The throttle opened slowly enough to show every gait.
  const std::vector<int> states = Run(40, 0.001f);
  const std::vector<int> expected = {CMech::kStand,    CMech::kStep, CMech::kStepWalk, CMech::kWalk,
                                     CMech::kWalkTrot, CMech::kTrot, CMech::kTrotRun,  CMech::kRun};
  std::vector<int> seen;
  seen.push_back(CMech::kStand);
  for (int s : states)
    if (s != seen.back()) seen.push_back(s);
  EXPECT_EQ(seen, expected);
  // Forward is -z.
  EXPECT_NEAR(ZSpeedOver(6), -top, 0.02f * top);
}

TEST_F(SampleGait, FullReverseSettlesAtSixTenthsBackward) {
  MakeMech();
  controller->SetThrottle(-1);
  Run(15);
  EXPECT_NEAR(mech->speedFactor, 0.6f, 0.01f);
  EXPECT_NEAR(ZSpeedOver(6), 0.6f * top, 0.02f * 0.6f * top);
}

// Critical hits on the legs lower the leg factor, and with it the speed the gaits settle at.
TEST_F(SampleGait, TheLegFactorSlowsTheMech) {
  MakeMech();
  mech->legFactor = 0.85f * 0.85f;
  controller->SetThrottle(1);
  Run(20);
  EXPECT_NEAR(mech->speedFactor, 0.7225f, 0.01f);
  EXPECT_NEAR(ZSpeedOver(6), -0.7225f * top, 0.03f * top);
}

TEST_F(SampleGait, StepsWaitForAFootCrossingBeforeWalking) {
  MakeMech();
  bool held = false;
  for (int i = 0; i < 600 && mech->motionState != CMech::kStepWalk; ++i) {
    controller->SetThrottle(std::min(1.0f, controller->GetThrottleCommand() + 0.001f));
    mech->Integrate(1.0f / 30);
    // Above the blend start but still stepping: held just below it.
    if (mech->motionState == CMech::kStep &&
        std::fabs(controller->GetThrottle()) * mech->speedFactor >= mech->GaitThreshold(8))
      held = true;
  }
  EXPECT_EQ(mech->motionState, CMech::kStepWalk);
  EXPECT_TRUE(held);
}

}  // namespace

namespace {

TEST_F(SampleGait, CreateBuildsTheMechFromItsChassis) {
  const int before = qEntCount();
  std::vector<CMech*> built;
  for (int i = 0; i < 2; ++i) {
    CMech* m = CMech::Create(kThrenn, new CMechController(nullptr), 99, nullptr);
    ASSERT_NE(m, nullptr);
    built.push_back(m);
    EXPECT_EQ(m->GetConfigIndex(), 0) << "an unknown configuration falls back to the first";
    EXPECT_TRUE(m->bodyReady);
    EXPECT_TRUE(m->hip && m->torso && m->head && m->legs[0] && m->legs[1] && m->arms[0] && m->arms[1] && m->skis);
    EXPECT_GT(m->height, 0.0f);
    EXPECT_GT(m->topSpeed, 0.0f);
    EXPECT_NE(m->GetBodyMotion(CMechData::kWalk), nullptr);
  }
  EXPECT_EQ(qEntCount(), before + 2);
  // Unnamed mechs take the chassis name and consecutive numbers.
  int a = -1, b = -1;
  ASSERT_EQ(std::sscanf(built[0]->GetName(), "threnn%d", &a), 1);
  ASSERT_EQ(std::sscanf(built[1]->GetName(), "threnn%d", &b), 1);
  EXPECT_EQ(b, a + 1);
  for (CMech* m : built) delete m;
  EXPECT_EQ(qEntCount(), before);
}

// The arms turn their weapons toward the weapon set's aim point (within the chassis' aim
// limits), so that arm weapons fire at it instead of along an arm that points elsewhere; with
// the aim point cleared they swing back to rest.
TEST_F(SampleGait, ArmsTurnTowardTheWeaponSetsAimPoint) {
  CMech* m = CMech::Create(kThrenn, new CMechController(nullptr), 0, "aimer");
  ASSERT_NE(m, nullptr);
  ASSERT_NE(m->weaponSet, nullptr);
  auto forward = [](gw_node* n) {
    qVec3 o{0, 0, 0}, a{0, 0, -1};
    gwNodeLocalToWorld(n, &o);
    gwNodeLocalToWorld(n, &a);
    const qVec3 d{a.x - o.x, a.y - o.y, a.z - o.z};
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return qVec3{d.x / l, d.y / l, d.z / l};
  };
  struct Case {
    const char* what;
    float yaw, pitch;  // of the aim point seen from the arm, degrees (yaw to the left)
  } cases[] = {{"35 degrees left", 35, 0}, {"35 degrees right", -35, 0}, {"25 up and 20 left", 20, 25}};
  // The mech facing north, turned left and turned far right: the aim is taken in the torso's
  // frame whatever the heading.
  for (float heading : {0.0f, 80.0f, -150.0f})
    for (const Case& c : cases) {
      gwObject3DSetRotate(m->GetNode(), 0, heading * 0.017453292f, 0);
      gwNodeUpdate(m->GetNode());
      for (CMechArm* arm : m->arms) {
        ASSERT_NE(arm, nullptr);
        CMechPart* tip = arm->hand ? static_cast<CMechPart*>(arm->hand) : arm;
        qVec3 from{};
        gwNodeGetWorldPosition(arm->GetNode(), &from);
        const float y = (c.yaw + heading) * 0.017453292f, p = c.pitch * 0.017453292f;
        const qVec3 dir{-std::sin(y) * std::cos(p), std::sin(p), -std::cos(y) * std::cos(p)};
        const qVec3 aim{from.x + 200 * dir.x, from.y + 200 * dir.y, from.z + 200 * dir.z};
        m->weaponSet->SetAimPoint(&aim);
        for (int i = 0; i < 90; ++i) {
          arm->Aim(1.0f / 30);
          gwNodeUpdate(m->GetNode());
        }
        const qVec3 f = forward(tip->GetNode());
        EXPECT_GT(f.x * dir.x + f.y * dir.y + f.z * dir.z, 0.95f)
            << c.what << (arm->IsLeft() ? ", left" : ", right") << ", heading " << heading;
        m->weaponSet->SetAimPoint(nullptr);
        for (int i = 0; i < 300; ++i) arm->Aim(1.0f / 30);
        EXPECT_NEAR(arm->aimYaw, 0.0f, 0.02f) << c.what << ": back to rest without an aim point";
      }
    }
  delete m;
}

TEST_F(SampleGait, CreateRefusesWithoutControllerChassisRecordOrModelLibrary) {
  EXPECT_EQ(CMech::Create(kThrenn, nullptr, 0, "x"), nullptr);
  auto* c = new CMechController(nullptr);
  const int before = qEntCount();
  EXPECT_EQ(CMech::Create(1, c, 0, "x"), nullptr) << "no definition of chassis 1 here";
  EXPECT_EQ(qEntCount(), before);
  // Without the model library there is no body to build: no mech, and nothing in the world.
  CMechLib::CloseModelLibrary();
  ASSERT_FALSE(CMechLib::ModelLibraryOpen());
  const int children = world->child_count;
  EXPECT_EQ(CMech::Create(kThrenn, c, 0, "x"), nullptr) << "the library is closed";
  EXPECT_EQ(qEntCount(), before);
  EXPECT_EQ(world->child_count, children);
  EXPECT_EQ(c->GetVehicle(), nullptr) << "the controller drives nothing";
  delete c;  // still the caller's
}

}  // namespace

namespace {

// A flat altitude floor over x 0..1000, z -1000..0 at height 0.
void Floor(gw_node* world) {
  Material t{};
  MatlNew(&t);
  Model3D* m = gModModelNew();
  qVec3 p[4] = {{0, 0, -1000}, {0, 0, 0}, {1000, 0, 0}, {1000, 0, -1000}};
  gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 0, nullptr, nullptr);
  gw_node* n = gwObject3DNew();
  gwNodeSetDescription(n, "floor");
  gwNodeSetModel(n, m);
  gwNodeSetAltitudeSurface(n, 1);
  gwNodeAddChild(world, n);
  gwListFlushUpdates();
}

TEST_F(SampleGait, ABuiltMechWalksForwardOnTheFloor) {
  gwWorldSetOrigin(world, 0, 0);
  gwWorldSetExtents(world, 4000.0f, -4000.0f);
  gwWorldSetPartition(world, 100, -100);
  SetMissionWorld(world);
  Floor(world);
  auto* c = new CMechController(nullptr);
  CMech* m = CMech::Create(kThrenn, c, 0, "walker");
  ASSERT_NE(m, nullptr);
  const qVec3 start{500, 0, -500};
  ASSERT_TRUE(m->PlaceOnGround(&start, 0));
  c->SetThrottle(1);
  for (int i = 0; i < 300; ++i) m->Integrate(1.0f / 30);
  const qVec3 at = *m->GetWorldPosition();
  EXPECT_TRUE(std::isfinite(at.x + at.y + at.z));
  EXPECT_LT(at.z, start.z - 20.0f) << "walked forward (-z)";
  EXPECT_NEAR(at.x, start.x, 1.0f);
  EXPECT_NEAR(at.y, 0.0f, 1.0f) << "on the floor";
  EXPECT_FALSE(m->IsLying());
  delete m;
  SetMissionWorld(nullptr);
}

}  // namespace

namespace {

// The gait's feet are carried by the skis' poses; the toes that the motion has turn the feet's
// toe nodes while toe posing is on, and are left alone while it is off.
TEST_F(SampleGait, TheFeetRideTheSkisAndTheToesFollowTheMotion) {
  gwWorldSetOrigin(world, 0, 0);
  gwWorldSetExtents(world, 4000.0f, -4000.0f);
  gwWorldSetPartition(world, 100, -100);
  SetMissionWorld(world);
  Floor(world);
  auto* c = new CMechController(nullptr);
  CMech* m = CMech::Create(kThrenn, c, 0, "skier");
  ASSERT_NE(m, nullptr);
  const qVec3 start{500, 0, -500};
  ASSERT_TRUE(m->PlaceOnGround(&start, 0));
  for (int i = 0; i < 5; ++i) m->Integrate(1.0f / 30);
  ASSERT_NE(m->skis, nullptr);
  ASSERT_NE(m->legs[0], nullptr);
  CMechFoot* foot = m->legs[0]->foot;
  ASSERT_NE(foot, nullptr);
  CBodyMotion* stand = m->GetBodyMotion(2);
  ASSERT_NE(stand, nullptr);
  ASSERT_NE(stand->parts[CBodyMotion::kLFoot], nullptr);

  // Each foot track is carried by its ski's pose as the ground pass left it.
  m->SetDetailFlags(0xFFFFFFFFu);  // full detail, as for a mech close to the player
  for (int i = 0; i < 2; ++i) stand->SetPartTransform(CBodyMotion::kLFoot + i, nullptr);
  m->AnimateBody(0, stand, 0);
  for (int i = 0; i < 2; ++i) {
    const CQSITrack* track = stand->parts[CBodyMotion::kLFoot + i];
    ASSERT_NE(track, nullptr);
    ASSERT_TRUE(track->hasTransform) << i;
    const qMat34* ski = gwNodeOwnMatrix(m->skis->skis[i]);
    ASSERT_NE(ski, nullptr);
    EXPECT_EQ(std::memcmp(&track->transform, ski, sizeof *ski), 0) << i;
  }

  // A toe node on the left foot, and a toe track in the walk.
  gw_node* toe = gwObject3DNew();
  gwObject3DSetTranslate(toe, 1, 2, 3);
  delete[] foot->toes;
  delete[] foot->toeRotations;
  foot->toeCount = 1;
  foot->toes = new gw_node* [1] { toe };
  foot->toeRotations = new qQuat[1]{{1, 0, 0, 0}};
  // The walk, part way through its cycle, lends a turned track as the toe's.
  CBodyMotion* walk = m->GetBodyMotion(4);
  ASSERT_NE(walk, nullptr);
  walk->SetClock(0.3f);
  qQuat torso{1, 0, 0, 0};
  for (int part : {CBodyMotion::kTorso, CBodyMotion::kHip, CBodyMotion::kLFoot, CBodyMotion::kRFoot}) {
    walk->parts[CBodyMotion::kLToe] = walk->parts[part];
    if (walk->GetToe(0, 0, &torso) && std::fabs(torso.w) < 0.9999f) break;
  }
  ASSERT_LT(std::fabs(torso.w), 0.9999f) << "a walk track turns";
  m->SetDetailFlags(0xFFFFFFFDu);  // toe posing off
  m->AnimateBody(0, walk, 0);
  EXPECT_FLOAT_EQ(foot->toeRotations[0].w, 1.0f);
  EXPECT_EQ(gwNodeOwnMatrix(toe)->T.x, 1.0f);

  m->SetDetailFlags(0xFFFFFFFFu);
  m->AnimateBody(0, walk, 0);
  ASSERT_TRUE(walk->GetToe(0, 0, &torso));  // where the walk stands now
  EXPECT_FLOAT_EQ(foot->toeRotations[0].w, torso.w);
  EXPECT_FLOAT_EQ(foot->toeRotations[0].x, torso.x);
  qMat34 expected{};
  qQuatToMatrix(&torso, &expected);
  const qMat34* placed = gwNodeOwnMatrix(toe);
  ASSERT_NE(placed, nullptr);
  EXPECT_NEAR(placed->X.y, expected.X.y, 1e-5f);
  EXPECT_NEAR(placed->Z.x, expected.Z.x, 1e-5f);
  EXPECT_NEAR(placed->Y.z, expected.Y.z, 1e-5f);
  EXPECT_FLOAT_EQ(placed->T.x, 1.0f) << "the toe keeps its place";
  EXPECT_FLOAT_EQ(placed->T.z, 3.0f);

  walk->parts[CBodyMotion::kLToe] = nullptr;
  foot->toeCount = 0;
  delete m;
  gwNodeFree(toe);
  SetMissionWorld(nullptr);
}

TEST_F(SampleGait, LandingHardHurtsTheLegsUnlessTheRollFellsTheMech) {
  gwWorldSetOrigin(world, 0, 0);
  gwWorldSetExtents(world, 4000.0f, -4000.0f);
  gwWorldSetPartition(world, 100, -100);
  SetMissionWorld(world);
  Floor(world);
  // Each landing from vy on a fresh mech, with its own random seed: legs hurt, fallen.
  auto land = [this](float vy, uint32_t seed) {
    auto* c = new CMechController(nullptr);
    CMech* m = CMech::Create(kThrenn, c, 0, "lander");
    EXPECT_NE(m, nullptr);
    if (!m) return std::pair{false, false};
    const qVec3 start{500, 0, -500};
    m->PlaceOnGround(&start, 0);
    for (int i = 0; i < 10; ++i) m->Integrate(1.0f / 30);
    const float before = m->legs[0]->armour + m->legs[0]->internal;
    qSRand(seed);
    m->airborne = 1;
    m->localVelocity = {0, vy, 0};
    m->UpdateLanding(1.0f / 30);
    EXPECT_EQ(m->airborne, 0);
    const std::pair out{m->legs[0]->armour + m->legs[0]->internal < before, !m->cannedQueue.empty()};
    delete m;
    return out;
  };
  int hurt = 0, fell = 0;
  for (uint32_t i = 1; i <= 30; ++i) {
    const uint32_t seed = i * 2654435761u;  // spread: nearby seeds give nearby first rolls
    EXPECT_EQ(land(-40, seed), (std::pair{false, false})) << "a gentle landing does nothing";
    const auto [h, f] = land(-80, seed);
    EXPECT_NE(h, f) << "a hard landing hurts the legs unless the roll fells the mech";
    hurt += h;
    fell += f;
  }
  EXPECT_GT(hurt, fell) << "the roll fells one in five";
  EXPECT_GT(fell, 0);
  SetMissionWorld(nullptr);
}

}  // namespace

namespace {

// A shutdown asked for while the mech runs waits until it stands: the controller lets go of
// the throttle and the gait brings the mech to a stand, where the shutdown takes effect. (A
// gait that stopped at the request left the mech running and the shutdown pending for ever.)
TEST_F(SampleGait, AShutdownAskedForOnTheMoveStopsTheMechAndThenShutsItDown) {
  MakeMech();
  controller->SetThrottle(1);
  Run(10);
  ASSERT_GE(mech->motionState, CMech::kWalk) << CMech::MotionStateName(mech->motionState);
  mech->SetShutdown(true);
  EXPECT_TRUE(mech->IsShutDown()) << "asked for";
  EXPECT_EQ(mech->shutDown, 0) << "not while running";
  Run(15);
  EXPECT_EQ(mech->motionState, CMech::kStand) << CMech::MotionStateName(mech->motionState);
  EXPECT_EQ(mech->shutDown, 1);
  EXPECT_EQ(mech->shutdownRequested, 0);
  EXPECT_NEAR(ZSpeedOver(2), 0.0f, 0.01f) << "a shut-down mech stands still";
}

}  // namespace

namespace {

// The body as a player watches a sample mech walk by: the hands swing with the gait while the
// weapons' aim holds on its point, and one walking past the distance where its far
// model takes over stands its feet at rest instead of freezing them in mid-stride.
class SampleBody : public SampleGait {
 protected:
  void TearDown() override {
    delete walker;
    walker = nullptr;
    SetMissionWorld(nullptr);
    SampleGait::TearDown();
  }
  // A mech of the chassis standing on the floor at (500, 0, -100), facing -z.
  void Place(int chassis) {
    delete walker;
    walker = nullptr;
    gwWorldSetOrigin(world, 0, 0);
    gwWorldSetExtents(world, 4000.0f, -4000.0f);
    gwWorldSetPartition(world, 100, -100);
    SetMissionWorld(world);
    if (!floor) Floor(world);
    floor = true;
    drive = new CMechController(nullptr);
    walker = CMech::Create(chassis, drive, 0, "walker");
    ASSERT_NE(walker, nullptr);
    const qVec3 start{500, 0, -100};
    ASSERT_TRUE(walker->PlaceOnGround(&start, 0));
  }
  static qVec3 Forward(gw_node* n) {
    qVec3 o{0, 0, 0}, a{0, 0, -1};
    gwNodeLocalToWorld(n, &o);
    gwNodeLocalToWorld(n, &a);
    return normalised(qVec3{a.x - o.x, a.y - o.y, a.z - o.z});
  }
  static qVec3 normalised(qVec3 d) {
    const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return l > 0 ? qVec3{d.x / l, d.y / l, d.z / l} : d;
  }

  CMech* walker = nullptr;
  CMechController* drive = nullptr;
  bool floor = false;
};

struct ChassisRow {
  int id;
  const char* name;
};
constexpr ChassisRow kSampleChassis[] = {
    {kThrenn, "threnn"}, {kQuenlet, "quenlet"}, {kGrondar, "grondar"}, {kDellor, "dellor"}};

TEST_F(SampleBody, WalkingHandsSwingWithTheGaitWhileTheArmsAimHoldsOnItsPoint) {
  for (const ChassisRow& r : kSampleChassis) {
    SCOPED_TRACE(r.name);
    Place(r.id);
    ASSERT_NE(walker, nullptr);
    // A point far ahead, up and to the left, well inside both arms' arcs.
    const qVec3 aim{500 - 140, 160, -100 - 900};
    drive->SetThrottle(1);
    float lowZ[2][2] = {{1e9f, 1e9f}, {1e9f, 1e9f}}, highZ[2][2] = {{-1e9f, -1e9f}, {-1e9f, -1e9f}};
    float worst = 1;
    for (int i = 0; i < 300; ++i) {
      walker->weaponSet->SetAimPoint(&aim);
      walker->Integrate(1.0f / 30);
      if (i < 90) continue;  // the aim turns from rest and the gait picks up
      for (int side = 0; side < 2; ++side) {
        CMechArm* arm = walker->arms[side];
        ASSERT_NE(arm, nullptr);
        ASSERT_NE(arm->hand, nullptr);
        CMechPart* pieces[2] = {arm, arm->hand};
        for (int k = 0; k < 2; ++k) {
          lowZ[side][k] = std::min(lowZ[side][k], pieces[k]->LocalMatrix()->T.z);
          highZ[side][k] = std::max(highZ[side][k], pieces[k]->LocalMatrix()->T.z);
        }
        // The arm stays in its arc; the hand points at the aim point from where it swung to.
        EXPECT_GE(arm->aimYaw, arm->IsLeft() ? arm->lowestAimYaw : -arm->highestAimYaw);
        EXPECT_LE(arm->aimYaw, arm->IsLeft() ? arm->highestAimYaw : -arm->lowestAimYaw);
        EXPECT_GE(arm->aimPitch, arm->lowestAimPitch);
        EXPECT_LE(arm->aimPitch, arm->highestAimPitch);
        qVec3 from{};
        gwNodeGetWorldPosition(arm->hand->GetNode(), &from);
        const qVec3 want = normalised({aim.x - from.x, aim.y - from.y, aim.z - from.z});
        const qVec3 f = Forward(arm->hand->GetNode());
        worst = std::min(worst, f.x * want.x + f.y * want.y + f.z * want.z);
      }
    }
    EXPECT_GE(walker->motionState, CMech::kTrot) << CMech::MotionStateName(walker->motionState);
    // Within 10 degrees all along (the target is 25 degrees off the mech's heading).
    EXPECT_GT(worst, 0.985f);
    // Each hand swung along its arm by half a metre and more; the shoulders, which carry the
    // guns' firepoints, stayed where the model has them.
    for (int side = 0; side < 2; ++side) {
      EXPECT_LT(highZ[side][0] - lowZ[side][0], 1e-4f) << (side ? "right" : "left") << " arm";
      EXPECT_GT(highZ[side][1] - lowZ[side][1], 0.5f) << (side ? "right" : "left") << " hand";
    }
  }
}

// The hands swing against the legs: while the left foot is ahead, the left hand is behind the
// right one; half a stride later it is the other way round.
TEST_F(SampleBody, TheHandsSwingAgainstTheLegs) {
  Place(kThrenn);
  ASSERT_NE(walker, nullptr);
  drive->SetThrottle(1);
  int agree = 0, frames = 0;
  for (int i = 0; i < 240; ++i) {
    walker->Integrate(1.0f / 30);
    if (i < 90) continue;
    const float footAhead = walker->legs[1]->foot->target.z - walker->legs[0]->foot->target.z;  // > 0: left ahead
    const float handBehind = walker->arms[0]->hand->LocalMatrix()->T.z - walker->arms[1]->hand->LocalMatrix()->T.z;
    if (std::fabs(footAhead) < 0.5f) continue;
    ++frames;
    if ((footAhead > 0) == (handBehind > 0)) ++agree;
  }
  ASSERT_GT(frames, 30);
  EXPECT_GT(agree, frames * 9 / 10) << agree << " of " << frames;
}

TEST_F(SampleBody, AMechPastItsSwitchDistanceStandsItsFeetAtRest) {
  for (const ChassisRow& r : kSampleChassis) {
    SCOPED_TRACE(r.name);
    Place(r.id);
    ASSERT_NE(walker, nullptr);
    // The bind pose of each leg's thigh, calf and foot, as the library's model has it.
    qMat34 bind[2][3];
    auto bones = [&](int side) {
      CMechLeg* leg = walker->legs[side];
      return std::array<CMechPart*, 3>{leg, leg->calf, leg->foot};
    };
    for (int side = 0; side < 2; ++side) {
      ASSERT_TRUE(walker->legs[side] && walker->legs[side]->calf && walker->legs[side]->foot);
      for (int k = 0; k < 3; ++k) bind[side][k] = *bones(side)[k]->LocalMatrix();
    }
    auto offRest = [&] {
      float most = 0;
      for (int side = 0; side < 2; ++side)
        for (int k = 0; k < 3; ++k) {
          const qMat34& a = *bones(side)[k]->LocalMatrix();
          const qMat34& b = bind[side][k];
          const float d[] = {a.X.x - b.X.x, a.X.y - b.X.y, a.X.z - b.X.z, a.Y.x - b.Y.x, a.Y.y - b.Y.y, a.Y.z - b.Y.z,
                             a.Z.x - b.Z.x, a.Z.y - b.Z.y, a.Z.z - b.Z.z, a.T.x - b.T.x, a.T.y - b.T.y, a.T.z - b.T.z};
          for (float v : d) most = std::max(most, std::fabs(v));
        }
      return most;
    };
    drive->SetThrottle(0.6f);
    float strode = 0;
    for (int i = 0; i < 120; ++i) {
      walker->Integrate(1.0f / 30);
      strode = std::max(strode, offRest());
    }
    ASSERT_GT(strode, 0.1f) << "the legs strode";
    // No player near: the detail pass finds it beyond every distance.
    walker->UpdateDetail();
    EXPECT_EQ(walker->modelVariant, 1) << "its far model";
    EXPECT_FALSE(walker->Detail(4));
    const float z0 = walker->GetWorldPosition()->z;
    for (int i = 0; i < 30; ++i) {
      walker->Integrate(1.0f / 30);
      EXPECT_LT(offRest(), 1e-5f) << "frame " << i;
    }
    EXPECT_LT(walker->GetWorldPosition()->z, z0 - 1.0f) << "still walks";
    for (int side = 0; side < 2; ++side) {
      EXPECT_EQ(walker->legs[side]->foot->contactState, 3) << side;
      EXPECT_EQ(walker->legs[side]->foot->counterAngle, 0.0f) << side;
    }
  }
}

}  // namespace
