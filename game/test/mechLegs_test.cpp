// The lower body: the hip's crouch and drop, the legs' two-bone solution, the feet's contact
// cycle, water and wakes, limping and the loss of a leg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "mechBodyFixture.h"

namespace {

using bodyfixture::BodyTest;
using bodyfixture::Options;

class LegsTest : public BodyTest {
 protected:
  // The foot position the leg's angles give, relative to the thigh joint (y, z).
  static void ForwardKinematics(const CMechLeg& leg, float* y, float* z) {
    const float a = leg.thighAngle, k = leg.kneeAngle;
    *y = -(leg.thighLength * std::cos(a) + leg.shinLength * std::cos(a + k));
    *z = -(leg.thighLength * std::sin(a) + leg.shinLength * std::sin(a + k));
  }
  // Ground under the left ski at the height that leaves the left foot h above it.
  void GroundForHeight(float h) {
    CMechFoot* foot = mech->legs[0]->foot;
    const float g = foot->GetWorldMatrix().T.y - foot->soleDepth - h;
    for (int k = 0; k < 3; ++k) mech->skis->support[k] = g;
    mech->skis->UpdateCurve(0);
  }
};

TEST_F(LegsTest, TheLegReachesItsTargetOrStraightensTowardIt) {
  MakeMech(50, 0, -50);
  CMechLeg* leg = mech->legs[0];
  ASSERT_TRUE(leg->IsPosable());
  EXPECT_FLOAT_EQ(leg->thighLength, 2.5f);
  EXPECT_FLOAT_EQ(leg->shinLength, 2.5f);
  struct Row {
    const char* what;
    qVec3 target;  // in the hip's frame; the joint is at (-1, 0, 0)
    bool chicken;
    bool reached;
  } rows[] = {
      {"below, bent", {-1, -4, 0}, false, true},          {"forward and below, bent", {-1, -3, -2}, false, true},
      {"chicken knees", {-1, -4, 0}, true, true},         {"chicken, behind", {-1, -3.5f, 1.5f}, true, true},
      {"beyond reach, down", {-1, -10, 0}, false, false}, {"beyond reach, forward", {-1, -8, -6}, false, false},
  };
  for (const Row& r : rows) {
    leg->chicken = r.chicken;
    leg->SolveIK(r.target);
    float y, z;
    ForwardKinematics(*leg, &y, &z);
    if (r.reached) {
      EXPECT_NEAR(y, r.target.y, 1e-4f) << r.what;
      EXPECT_NEAR(z, r.target.z, 1e-4f) << r.what;
      if (r.chicken)
        EXPECT_GT(leg->kneeAngle, 0.0f) << r.what;
      else
        EXPECT_LT(leg->kneeAngle, 0.0f) << r.what;
    } else {
      EXPECT_FLOAT_EQ(leg->kneeAngle, 0.0f) << r.what;
      // Straight, pointing at the target.
      const float len = std::sqrt(y * y + z * z), tl = std::sqrt(r.target.y * r.target.y + r.target.z * r.target.z);
      EXPECT_NEAR(len, 5.0f, 1e-4f) << r.what;
      EXPECT_NEAR(y / len, r.target.y / tl, 1e-5f) << r.what;
      EXPECT_NEAR(z / len, r.target.z / tl, 1e-5f) << r.what;
    }
  }
  // A target at the hip joint has no direction: the last pose stays.
  leg->chicken = 0;
  leg->SolveIK({-1, -4, 0});
  const float thigh = leg->thighAngle, knee = leg->kneeAngle;
  leg->SolveIK({-1, 0, 0});
  EXPECT_EQ(leg->thighAngle, thigh);
  EXPECT_EQ(leg->kneeAngle, knee);
  // SetFootTarget poses the thigh and the calf.
  EXPECT_TRUE(leg->SetFootTarget({-1, -4, -1}, qQuat{1, 0, 0, 0}));
  EXPECT_TRUE(std::isfinite(leg->LocalMatrix()->Y.y));
  EXPECT_LT(leg->calf->LocalMatrix()->Y.y, 1.0f);
}

TEST_F(LegsTest, ALegWithABoneOfLengthZeroIsRefusedAndStaysUnposed) {
  Options o;
  o.shin = 0;
  qErrClearRecords();
  MakeMech(50, 0, -50, 20, o);
  CMechLeg* leg = mech->legs[1];
  EXPECT_FALSE(leg->IsPosable());
  EXPECT_GE(qErrCount("length 0"), 1);
  const qMat34 before = *leg->LocalMatrix();
  leg->SetFootTarget({1, -2, 0}, qQuat{1, 0, 0, 0});
  EXPECT_EQ(std::memcmp(&before, leg->LocalMatrix(), sizeof before), 0);
}

// The feet's collision probes (what a mech treads on: a vehicle, another mech) stand as far to
// each side as the feet. Here, as on the sample chassis, each foot hangs straight under its
// calf and thigh and only the thigh sits 1 m to the side of the hip: probes placed by the
// foot's own offset stood both on the middle line, and a mech walked through a truck between
// its wheels.
TEST_F(LegsTest, TheFeetProbesStandUnderTheFeet) {
  MakeMech(50, 0, -50);
  ASSERT_NE(mech->GetFoot(0), nullptr);
  ASSERT_NE(mech->GetFoot(0)->node, nullptr);
  mech->SetupCollisionProbes();
  const qVec3* p = mech->collision.local;
  EXPECT_NEAR(std::fabs(p[6].x), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(p[7].x, -p[6].x);
  EXPECT_FLOAT_EQ(p[8].x, p[6].x);
  EXPECT_FLOAT_EQ(p[9].x, p[7].x);
  for (int k = 6; k < 10; ++k) EXPECT_FLOAT_EQ(p[k].y, 0.75f) << k;
}

TEST_F(LegsTest, TheFootTouchesDownOncePerContactCycle) {
  MakeMech(50, 0, -50);
  mech->skis = new CMechSkis(mech, 1.0f, 12.0f);
  CMechFoot* foot = mech->legs[0]->foot;
  EXPECT_NEAR(foot->soleDepth, 0.3f, 1e-6f);
  struct Step {
    float h;
    int state;  // after the ground pass and the foot's update
    int footfalls;
  } steps[] = {
      {0.10f, 3, 0},                 // planted
      {0.18f, 3, 0},                 // not above 0.2: still planted
      {0.50f, 0, 0},                 // lifted
      {0.30f, 0, 0},                 // falling but not below 0.25
      {0.20f, 2, 1},                 // touch-down, then on to the footstep
      {0.20f, 3, 1}, {0.10f, 3, 1},  // staying low: no second footfall
      {0.05f, 3, 1}, {0.24f, 0, 1},  // above 0.2: lifted again
      {0.10f, 2, 2},
  };
  int frame = 0;
  for (const Step& s : steps) {
    GroundForHeight(s.h);
    EXPECT_NEAR(foot->GroundContact(), s.h, 1e-4f) << "frame " << frame;
    foot->Update(0.05f);
    EXPECT_EQ(foot->contactState, s.state) << "frame " << frame;
    EXPECT_EQ(foot->footfalls, s.footfalls) << "frame " << frame;
    ++frame;
  }
  // A foot whose update does not run stays touching down, and is counted once.
  mech->detailFlags &= ~0x10u;
  foot->contactState = 0;
  for (int i = 0; i < 3; ++i) {
    foot->GroundContact();
    foot->Update(0.05f);
  }
  EXPECT_EQ(foot->contactState, 1);
  EXPECT_EQ(foot->footfalls, 3);
  mech->detailFlags |= 0x10u;
  // Rising while low does not touch down.
  foot->contactState = 0;
  GroundForHeight(0.1f);
  foot->GroundContact();
  foot->contactState = 0;
  GroundForHeight(0.15f);
  foot->GroundContact();
  EXPECT_EQ(foot->contactState, 0);
}

TEST_F(LegsTest, FootstepsOnGroundWakesInWater) {
  MakeMech(50, 0, -50);
  mech->skis = new CMechSkis(mech, 1.0f, 12.0f);
  CMechFoot* foot = mech->legs[0]->foot;
  ASSERT_NE(foot->wake, nullptr);
  // Wake bands by throttle.
  struct Band {
    float throttle;
    int band;
  } bands[] = {{0, 0}, {0.19f, 0}, {0.2f, 1}, {-0.49f, 1}, {0.5f, 2}, {-0.9f, 2}};
  for (const Band& b : bands) EXPECT_EQ(WakeIndexForSpeed(std::fabs(b.throttle)), b.band) << b.throttle;

  auto footfall = [&](bool water, float throttle) {
    for (int k = 0; k < 3; ++k) {
      mech->skis->waterFlag[k] = water ? 1 : 0;
      mech->skis->waterHeight[k] = water ? 1.5f : -300.0f;
      mech->skis->hasGround[k] = 1;
      mech->skis->groundHit[k] = gw_di_hit{};
      mech->skis->groundHit[k].normal = {0, 1, 0};
    }
    mech->controller.throttle = throttle;
    foot->contactState = 0;
    foot->lastFootstepMaterial = -1;
    GroundForHeight(0.22f);
    foot->GroundContact();
    GroundForHeight(0.1f);
    foot->GroundContact();
    foot->Update(0.05f);
    foot->Update(0.05f);
    ASSERT_EQ(foot->contactState, 3);
  };
  footfall(true, 0.3f);
  EXPECT_TRUE(foot->inWater);
  EXPECT_GT(foot->waterDepth, 0.0f);
  EXPECT_EQ(foot->material, 1);
  EXPECT_EQ(foot->lastFootstepMaterial, -1) << "no footstep in water";
  EXPECT_EQ(foot->wake->band, 1);
  footfall(true, 0.6f);
  EXPECT_EQ(foot->wake->band, 2);
  footfall(false, 0.6f);
  EXPECT_FALSE(foot->inWater);
  EXPECT_EQ(foot->waterDepth, 0.0f) << "out of the water no depth is left to slow the gait";
  EXPECT_EQ(foot->lastFootstepMaterial, 0);
  EXPECT_EQ(foot->wake->band, -1) << "out of water the wake stops";
}

TEST_F(LegsTest, HitsLimpByChanceOrBelowTheThreshold) {
  MakeMech(50, 0, -50);
  CMechLeg* leg = mech->legs[1];
  struct Row {
    const char* what;
    float internal;
    int motionState;
    bool player;
    bool always, never;
  } rows[] = {
      {"intact", 1.0f, 4, false, false, true},
      {"below the threshold", 0.39f, 4, false, true, false},
      {"player, above its chance", 0.5f, 4, true, false, true},  // (1 - i)(0.35 - i) < 0
      {"fallen", 0.1f, 0, false, false, true},
      {"getting up", 0.1f, 1, false, false, true},
  };
  for (const Row& r : rows) {
    mech->isPlayer = r.player;
    mech->motionState = r.motionState;
    int limps = 0;
    for (int i = 0; i < 40; ++i) {
      leg->internal = r.internal;
      leg->armour = r.internal;
      mech->limpLeg = -1;
      leg->OnHit(nullptr, 0, 0.0f, nullptr);
      if (mech->limpLeg == 1) ++limps;
    }
    if (r.always) {
      EXPECT_EQ(limps, 40) << r.what;
    }
    if (r.never) {
      EXPECT_EQ(limps, 0) << r.what;
    }
  }
}

TEST_F(LegsTest, LosingALegFellsAndDestroysTheMech) {
  MakeMech(50, 0, -50);
  CMechLeg* leg = mech->legs[0];
  // Calf and foot count as the leg.
  leg->calf->SetInternal(0.6f, 0);
  EXPECT_FLOAT_EQ(leg->internal, 0.6f);
  EXPECT_EQ(leg->calf->DamageGroup(0), 10);
  EXPECT_EQ(mech->legs[1]->DamageGroup(0), 11);
  gw_node* footNode = leg->foot->node;
  leg->foot->OnDestroyed(0, 1);
  EXPECT_TRUE(leg->destroyed);
  EXPECT_TRUE(leg->foot->destroyed);
  EXPECT_TRUE(leg->calf->destroyed);
  EXPECT_EQ(leg->foot->node, nullptr);
  EXPECT_FALSE(footNode->flags & GW_NODE_ACTIVE);
  EXPECT_EQ(mech->falls, 1);
  EXPECT_EQ(mech->destroyCalls, 1);
}

TEST_F(LegsTest, OnSomeChassisALostLegTakesTheArmOnItsSide) {
  MakeMech(50, 0, -50);
  mech->chassis = 2;
  qVec3 p, r, v;
  mech->legs[1]->CopyStub(&p, &r, &v, false);
  EXPECT_TRUE(mech->arms[1]->destroyed);
  EXPECT_FALSE(mech->arms[0]->destroyed);
}

TEST_F(LegsTest, TheHipCrouchesAndDrops) {
  MakeMech(50, 0, -50);
  CMechHip* hip = mech->hip;
  EXPECT_FLOAT_EQ(mech->hipHeight, 5.0f);
  EXPECT_FLOAT_EQ(mech->crouchDepth, 3.5f);
  EXPECT_FLOAT_EQ(hip->legSpacing, 2.0f);
  hip->SetCrouchTarget({0, -9, 0});
  EXPECT_FLOAT_EQ(hip->targetOffset.y, -3.5f);
  hip->Update(0.1f);
  EXPECT_FLOAT_EQ(hip->offset.y, -0.7f);
  for (int i = 0; i < 100; ++i) hip->Update(0.1f);
  EXPECT_FLOAT_EQ(hip->offset.y, -3.5f);
  hip->SetCrouchTarget({0, 0, 0});
  for (int i = 0; i < 100; ++i) hip->Update(0.1f);
  EXPECT_EQ(hip->offset.y, 0.0f);
  hip->Drop(0.5f);
  EXPECT_FLOAT_EQ(hip->offset.y, -1.75f);
  hip->Drop(7.0f);
  EXPECT_FLOAT_EQ(hip->offset.y, -3.5f);
  // The hip's translation carries the offset; a hit on it is the torso's.
  const qVec3 t{0, 5, 0};
  const qQuat q{1, 0, 0, 0};
  hip->SetWorldTransform(&t, &q);
  EXPECT_FLOAT_EQ(hip->LocalMatrix()->T.y, 1.5f);
  mech->torso->armourScale = 1.0f;
  hip->OnHit(nullptr, 0, 10.0f, nullptr);
  EXPECT_LT(mech->torso->armour, 1.0f);
  EXPECT_FLOAT_EQ(hip->armour, 1.0f);
}

}  // namespace
