// The torso (rate and position control, aiming within its arcs, springs, sections, death)
// and the arms, hands and head.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "mech/mechData.h"
#include "mechBodyFixture.h"
#include "qEffect.h"
#include "qModel.h"
#include "testSupport.h"

namespace {

using bodyfixture::BodyTest;

constexpr float kTorsoDeg = 0.017453292f;

class TorsoTest : public BodyTest {
 protected:
  void SetUp() override {
    BodyTest::SetUp();
    definition = std::make_unique<CMechDefinition>(4, nullptr);
    definition->torsoLimits[0] = 0.5f;   // twist
    definition->torsoLimits[1] = 0.3f;   // highest pitch
    definition->torsoLimits[2] = -0.2f;  // lowest pitch
    definition->aimYaw[0] = -10 * kTorsoDeg;
    definition->aimYaw[1] = 80 * kTorsoDeg;
    MakeMech(50, 0, -50);
    mech->definition = definition.get();
    torso = mech->torso;
  }
  void TearDown() override {
    DeleteParts();
    BodyTest::TearDown();
  }
  // Re-initialises the parts that read the definition.
  void Reinit() {
    for (CMechPart* p : {static_cast<CMechPart*>(mech->torso), static_cast<CMechPart*>(mech->arms[0]),
                         static_cast<CMechPart*>(mech->arms[1])})
      p->Init();
  }
  std::unique_ptr<CMechDefinition> definition;
  CMechTorso* torso = nullptr;
};

TEST_F(TorsoTest, AHeldTwistStopsAtItsLimitAndSoDoesTheServo) {
  Reinit();
  torso->SetControlMode(1);
  torso->SetTwistCommand(1.0f, 0);
  torso->Update(0.1f);
  EXPECT_FLOAT_EQ(torso->twist, 0.1f);
  EXPECT_TRUE(torso->servoRunning);
  for (int i = 0; i < 3; ++i) torso->Update(0.1f);
  EXPECT_TRUE(torso->servoRunning);
  torso->Update(0.2f);
  EXPECT_FLOAT_EQ(torso->twist, 0.5f);
  EXPECT_FALSE(torso->servoRunning);
  EXPECT_EQ(torso->GetYawCommandIfFree(), 0.0f);
  // Pitch the same way, down to the lowest pitch.
  torso->SetPitchCommand(-1.0f, 0);
  for (int i = 0; i < 10; ++i) torso->Update(0.1f);
  EXPECT_FLOAT_EQ(torso->pitch, -0.2f);
  // The node carries the twist: the aim direction turns toward -x for a positive twist.
  EXPECT_LT(torso->aimDirection.x, 0.0f);
  EXPECT_NEAR(torso->flatAimDirection.y, 0.0f, 1e-6f);
}

TEST_F(TorsoTest, InPositionModeAReleasedStickReturnsTheTwist) {
  Reinit();
  torso->SetControlMode(1);
  torso->autoReturn = 1;
  torso->SetTwistCommand(1.0f, 0);
  for (int i = 0; i < 200; ++i) torso->Update(0.05f);
  EXPECT_FLOAT_EQ(torso->twist, 0.5f) << "the command is a position: the limit times the stick";
  torso->SetTwistCommand(0.0f, 0);
  float before = torso->twist;
  torso->Update(0.1f);
  EXPECT_NEAR(torso->twist, before - before * 1.75f * 0.1f, 1e-6f);
  int frames = 0;
  while (torso->twist != 0 && frames < 1000) {
    before = torso->twist;
    torso->Update(0.1f);
    ++frames;
  }
  EXPECT_EQ(torso->twist, 0.0f);
  EXPECT_LT(before, 0.0115f) << "snapped only within 0.01 of the target";
}

TEST_F(TorsoTest, AimingStaysInsideTheArcs) {
  Reinit();
  torso->SetControlMode(0);
  // A point ahead and a little right: inside, reached.
  const qVec3 ahead{50 + 5, 5.5f, -50 - 30};
  EXPECT_TRUE(torso->SetAimTarget(&ahead, true));
  for (int i = 0; i < 200; ++i) torso->Update(0.05f);
  const float yaw = std::atan2(5.0f, 30.0f);
  EXPECT_NEAR(torso->twist, -yaw, 1e-3f);
  EXPECT_GT(torso->GetAimMeasure(), 0.999f);
  // Straight behind: outside, clamped, and the answer is false.
  const qVec3 behind{50 + 1, 5.5f, -50 + 30};
  EXPECT_FALSE(torso->SetAimTarget(&behind, true));
  for (int i = 0; i < 200; ++i) {
    torso->Update(0.05f);
    ASSERT_LE(std::fabs(torso->twist), 0.5f + 1e-6f);
  }
  EXPECT_NEAR(std::fabs(torso->twist), 0.5f, 1e-3f);
  float p, y;
  EXPECT_FALSE(torso->ClampToArcs({0, 0.9f, -0.1f}, &p, &y));
  EXPECT_FLOAT_EQ(p, 0.3f);
  EXPECT_TRUE(torso->ClampToArcs({0, 0, -1}, &p, &y));
  // Clearing the target: true.
  EXPECT_TRUE(torso->SetAimTarget(nullptr, false));
  EXPECT_EQ(torso->aimValid, 0);
}

TEST_F(TorsoTest, ShotsStrikeTheSectionOfTheSideTheyComeFrom) {
  Reinit();
  EXPECT_FLOAT_EQ(torso->halfWidth, 2.0f);
  EXPECT_FLOAT_EQ(torso->halfDepth, 1.5f);
  // Torso centre at (50, 5.5, -50); local offsets (x, z) of hit point and shot direction.
  struct Row {
    const char* from;
    float hx, hz;  // hit point, torso frame
    float dx, dz;  // from the hit back toward the shooter
    int section;
  } rows[] = {
      {"front", 0, 0, 0, -1, 0},
      {"straight behind", 0, 0, 0, 1, 3},
      {"left", 0, 0, -1, 0, 1},
      {"right", 0, 0, 1, 0, 2},
      {"front left corner", -1.6f, -1.4f, -0.15f, -1, 1},
      {"rear left corner", -1.6f, 1.4f, -0.15f, 1, 4},
      {"front right corner", 1.6f, -1.4f, 0.15f, -1, 2},
      {"rear right corner", 1.6f, 1.4f, 0.15f, 1, 5},
      {"rear, slightly from the right", 0.1f, 0.5f, 0.2f, 1, 3},
  };
  for (const Row& r : rows) {
    const qVec3 hit{50 + r.hx, 5.5f, -50 + r.hz};
    const qVec3 start{hit.x + 30 * r.dx, 5.5f, hit.z + 30 * r.dz};
    EXPECT_EQ(torso->HitSection(start, hit), r.section) << r.from;
  }
  // The left side torso gone: its front and rear read as the centre's.
  torso->sideInternal[0] = 0;
  EXPECT_EQ(torso->HitSection({20, 5.5f, -50}, {50, 5.5f, -50}), 0);
  EXPECT_EQ(torso->HitSection({50 - 1.6f - 4.5f, 5.5f, -50 + 1.4f + 30}, {50 - 1.6f, 5.5f, -50 + 1.4f}), 3);
}

TEST_F(TorsoTest, SideTorsosTakeTheirArmsAndTheCentreKills) {
  Reinit();
  torso->SetInternal(0.0f, 4);  // left rear: the left column
  EXPECT_EQ(torso->GetInternal(1), 0.0f);
  EXPECT_EQ(torso->GetArmor(1), 0.0f);
  EXPECT_EQ(torso->GetArmor(4), 0.0f);
  EXPECT_TRUE(mech->arms[0]->destroyed);
  EXPECT_FALSE(mech->arms[1]->destroyed);
  EXPECT_EQ(mech->lastPartEvent, PART_LTORSO);
  EXPECT_FALSE(torso->destroyed);
  EXPECT_EQ(mech->destroyCalls, 0);
  torso->SetArmor(0.8f, 1);
  EXPECT_EQ(torso->GetArmor(1), 0.0f);
  // Sections above 5 have nothing.
  EXPECT_EQ(torso->GetInternalScale(6), 0.0f);
  EXPECT_EQ(torso->DamageGroup(2), 7);

  torso->SetInternal(0.0f, 3);  // centre rear: the centre column
  EXPECT_TRUE(torso->destroyed);
  EXPECT_EQ(mech->destroyCalls, 1);
  EXPECT_STREQ(mech->GetNode()->description, "deadmech");
  EXPECT_EQ(mech->ejected, 1);
  EXPECT_TRUE(mech->queuedFall == CMechData::kCollapseL || mech->queuedFall == CMechData::kCollapseR);
  // Dying again does nothing.
  torso->OnDestroyed(0, 0);
  EXPECT_EQ(mech->destroyCalls, 1);
}

// A chassis without a death animation of its own blows up: three fireballs of the effect
// table's "explosion" show around the torso as it dies, once.
TEST_F(TorsoTest, AMechWithoutADeathAnimationBlowsUpWithTheEffectTablesExplosion) {
  Material t{};
  MatlNew(&t);
  Model3D* square = gModModelNew();
  qVec3 p[4] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
  gModModelAddPolygon(square, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, nullptr, nullptr);
  gwNodeSetModel(place("blast_fx", 0, 0, 0), square);
  gw_node* eye = place("eye", 50, 20, 100);  // 150 units from the mech: full size
  const char* table = "torsoBlastEffects.qrd";
  korv3test::writeFile(table, "EFFECTS ((\"blast_fx\" NAME \"explosion\" MAPS (\"blast_1\") SPEED 4))\n");
  ASSERT_EQ(qEffLoadEffectTable(world_, eye, table), 0);
  std::remove(table);
  ASSERT_EQ(qEffFindEffect("explosion"), 0);
  int before = 0, after = 0;
  qEffEffectCounters(nullptr, nullptr, &before, nullptr);
  torso->OnDestroyed(0, 0);
  qEffEffectCounters(nullptr, nullptr, &after, nullptr);
  EXPECT_EQ(after - before, 3) << "three fireballs";
  torso->OnDestroyed(0, 0);
  qEffEffectCounters(nullptr, nullptr, &after, nullptr);
  EXPECT_EQ(after - before, 3) << "dying again shows nothing more";
  qEffUnloadEffectTable();
}

TEST_F(TorsoTest, TheDeathFallFollowsTheSpeed) {
  struct Row {
    float forward;  // local z velocity
    bool airborne;
    int mode;
    int fall;
  } rows[] = {{20.0f, false, 0, CMechData::kFallB},
              {-20.0f, false, 0, CMechData::kFallF},
              {0.0f, true, 0, CMechData::kFallF},
              {0.0f, false, 1, -1}};
  for (const Row& r : rows) {
    DeleteParts();
    MakeMech(50, 0, -50);
    mech->localVelocity.z = r.forward;
    mech->airborne = r.airborne;
    mech->torso->OnDestroyed(r.mode, 1);
    EXPECT_EQ(mech->queuedFall, r.fall) << r.forward;
    EXPECT_EQ(mech->killedBySpecial, r.mode) << r.forward;
    EXPECT_EQ(mech->destroyCalls, 1);
  }
}

TEST_F(TorsoTest, ShakeIsIntegratedInStepsOfAtMostAFifteenthOfASecond) {
  Reinit();
  torso->shakeFrequency = 14.0f;
  torso->shakeDamping = 2.9f;
  const qVec3 kick{0.3f, -0.2f, 0.1f};
  torso->shakeVelocity = kick;
  torso->Update(0.2f);
  const qVec3 once = torso->shakePosition;
  torso->shakeVelocity = kick;
  torso->shakePosition = {};
  for (int i = 0; i < 3; ++i) torso->Update(1.0f / 15.0f);
  EXPECT_NEAR(torso->shakePosition.x, once.x, 1e-5f);
  EXPECT_NEAR(torso->shakePosition.y, once.y, 1e-5f);
  // A long frame stays bounded (one big step would overshoot wildly).
  torso->shakeVelocity = kick;
  torso->shakePosition = {};
  torso->Update(2.0f);
  EXPECT_LT(std::fabs(torso->shakePosition.x), 0.1f);
  // Hits sway the torso; a vertical one clears the sway.
  torso->shakeAmp[0] = 0.5f;
  const qVec3 fromFront{0, 0, 1};
  torso->OnImpact(&fromFront, 2.0f);
  EXPECT_NEAR(torso->swayTarget.x, 1 * 2.0f * 0.2617994f * -0.5f, 1e-5f);
  EXPECT_NEAR(torso->shakeVelocity.x, 0.5f * -0.5f, 1e-5f);
  const qVec3 down{0, -1, 0};
  torso->OnImpact(&down, 2.0f);
  EXPECT_EQ(torso->swayTarget.x, 0.0f);
  // The impact vector is the mech's accumulated push (its length a force): the sway's size comes
  // from the weapon's force alone, 7.5 degrees a unit, however hard the mech was pushed.
  const struct {
    qVec3 push;
    float force;
  } pushes[] = {{{2.3f, 0, -5.54f}, 6.0f}, {{0.33f, 0, -0.94f}, 1.0f}, {{-40, 0, 0}, 2.0f}};
  for (const auto& p : pushes) {
    torso->OnImpact(&p.push, p.force);
    const qVec3& s = torso->swayTarget;
    EXPECT_NEAR(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z), p.force * 0.2617994f * 0.5f, 1e-4f) << p.force;
  }
}

TEST_F(TorsoTest, ArmsAimWithinMirroredYawLimits) {
  Reinit();
  mech->hasAimPoint = true;
  for (float side : {-1.0f, 1.0f}) {
    mech->aimPoint = {50 + side * 200, 6, -50 - 5};
    float lo[2] = {10, 10}, hi[2] = {-10, -10};
    for (int i = 0; i < 200; ++i) {
      for (int a = 0; a < 2; ++a) {
        mech->arms[a]->Update(0.05f);
        lo[a] = std::min(lo[a], mech->arms[a]->aimYaw);
        hi[a] = std::max(hi[a], mech->arms[a]->aimYaw);
      }
    }
    EXPECT_GE(lo[0], -10 * kTorsoDeg - 1e-5f);
    EXPECT_LE(hi[0], 80 * kTorsoDeg + 1e-5f);
    EXPECT_GE(lo[1], -80 * kTorsoDeg - 1e-5f);
    EXPECT_LE(hi[1], 10 * kTorsoDeg + 1e-5f);
  }
  // Far to one side each arm sits on one of its limits.
  const float l = mech->arms[0]->aimYaw, r = mech->arms[1]->aimYaw;
  EXPECT_TRUE(std::fabs(l - 80 * kTorsoDeg) < 1e-4f || std::fabs(l + 10 * kTorsoDeg) < 1e-4f) << l;
  EXPECT_TRUE(std::fabs(r + 80 * kTorsoDeg) < 1e-4f || std::fabs(r - 10 * kTorsoDeg) < 1e-4f) << r;
}

TEST_F(TorsoTest, RefusedLimitsAreReportedAndTheDefaultsUsed) {
  definition->aimYaw[0] = 1.0f;
  definition->aimYaw[1] = -1.0f;
  definition->torsoLimits[0] = std::nanf("");
  qErrClearRecords();
  Reinit();
  EXPECT_FLOAT_EQ(mech->arms[0]->lowestAimYaw, -80 * kTorsoDeg);
  EXPECT_FLOAT_EQ(mech->arms[0]->highestAimYaw, 80 * kTorsoDeg);
  EXPECT_FLOAT_EQ(torso->twistLimit, 100 * kTorsoDeg);
  EXPECT_GE(qErrCount("defaults used"), 2);
}

TEST_F(TorsoTest, RecoilTwistsTheTorsoTowardTheFiringArm) {
  Reinit();
  const float twist = definition->recoilTwist;
  mech->arms[0]->OnRecoil(0.25f);
  EXPECT_FLOAT_EQ(torso->recoilYawTarget, 0.25f * twist);
  EXPECT_FLOAT_EQ(mech->arms[0]->spare, 0.25f);
  mech->arms[1]->OnRecoil(1.0f);
  EXPECT_FLOAT_EQ(torso->recoilYawTarget, -0.75f * twist);
  mech->arms[1]->OnRecoil(1.0f);
  EXPECT_FLOAT_EQ(torso->recoilYawTarget, -twist) << "held at the recoil twist";
  EXPECT_FLOAT_EQ(mech->arms[1]->spare, 1.0f);
  // The kick dies away.
  for (int i = 0; i < 100; ++i) mech->arms[1]->Update(0.1f);
  EXPECT_EQ(mech->arms[1]->spare, 0.0f);
}

TEST_F(TorsoTest, WithArmsIgnoredOnlyTheHandsAim) {
  definition->aimIgnoreArms = 1;
  Reinit();
  mech->hasAimPoint = true;
  mech->aimPoint = {50 + 40, 20, -50 - 40};
  for (int i = 0; i < 50; ++i) mech->arms[0]->Update(0.05f);
  const qMat34* arm = mech->arms[0]->LocalMatrix();
  EXPECT_FLOAT_EQ(arm->X.x, 1.0f);
  EXPECT_FLOAT_EQ(arm->Z.z, 1.0f);
  const qMat34* hand = mech->arms[0]->hand->LocalMatrix();
  EXPECT_LT(hand->Z.z, 0.99f) << "the hand turned";
}

TEST_F(TorsoTest, HandsArmsAndTheHead) {
  Reinit();
  // Destroying a hand destroys its arm, which deletes the hand.
  mech->arms[1]->hand->OnDestroyed(0, 1);
  EXPECT_TRUE(mech->arms[1]->destroyed);
  EXPECT_EQ(mech->arms[1]->hand, nullptr);
  EXPECT_EQ(mech->FindPart(PART_RHAND), nullptr);
  // A hit on a hand is the arm's.
  CMechHand* hand = mech->arms[0]->hand;
  hand->TakeDamage(0, 0);
  hand->SetInternal(0.5f, 0);
  EXPECT_FLOAT_EQ(mech->arms[0]->internal, 0.5f);
  EXPECT_EQ(hand->DamageGroup(0), 8);
  // A weapon hit on the other hand that destroys its arm deletes the hand it struck, and is
  // told as a destroyed part.
  gw_di_hit struck{};
  struck.node = mech->arms[0]->hand->GetNode();
  EXPECT_EQ(mech->OnWeaponHit(nullptr, &struck, 1e6f), 1);
  EXPECT_TRUE(mech->arms[0]->destroyed);
  EXPECT_EQ(mech->arms[0]->hand, nullptr);
  // The head never leaves a stub, and its loss kills.
  EXPECT_EQ(mech->head->CopyStub(nullptr, nullptr, nullptr, true), nullptr);
  mech->head->OnDestroyed(1, 1);
  EXPECT_TRUE(mech->torso->destroyed);
  EXPECT_EQ(mech->destroyCalls, 1);
}

}  // namespace
