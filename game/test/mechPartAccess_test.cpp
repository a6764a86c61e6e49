// What other code reads of a mech's body and what it hands down to it: the heat, the part
// lights, a part's node children and pending transform, the calves, the torso's body rotation
// and its aim measure.
#include <gtest/gtest.h>

#include <cmath>

#include "mechBodyFixture.h"

namespace {

using bodyfixture::BodyTest;

class PartAccessTest : public BodyTest {};

TEST_F(PartAccessTest, TheHeatIsWhatTheEntityHeatQueryAnswers) {
  MakeMech(50, 0, -50);
  for (float h : {0.0f, 0.75f, 2.0f}) {
    mech->heat = h;
    EXPECT_FLOAT_EQ(mech->GetHeat(), h);
    EXPECT_FLOAT_EQ(static_cast<CWorldEntity*>(mech)->GetHeatLevel(), h);
  }
}

TEST_F(PartAccessTest, NodeChildrenByIndex) {
  MakeMech(50, 0, -50);
  CMechTorso* torso = mech->torso;
  ASSERT_GT(torso->node->child_count, 1);
  EXPECT_EQ(torso->GetNodeChild(0), torso->node->children[0]);
  EXPECT_EQ(torso->GetNodeChild(torso->node->child_count - 1), torso->node->children[torso->node->child_count - 1]);
  EXPECT_EQ(torso->GetNodeChild(torso->node->child_count), nullptr);
  EXPECT_EQ(torso->GetNodeChild(-1), nullptr);
  CMechPartDescriptor missing;
  missing.name = "nosuchnode";
  missing.partId = PART_LARM;
  CMechArm unbound(mech, &missing, nullptr);
  EXPECT_EQ(unbound.GetNodeChild(0), nullptr);
}

// A pending transform is written at once (the world transform that follows it takes the
// pending values instead of its own) and then forgotten; without a translation the part keeps
// its own; a destroyed part keeps everything.
TEST_F(PartAccessTest, APendingTransformIsAppliedOnceInPlaceOfTheGivenOne) {
  MakeMech(50, 0, -50);
  CMechArm* arm = mech->arms[0];
  const qVec3 rest = arm->localMatrix->T;
  qQuat turn;
  const qVec3 up{0, 1, 0};
  qQuatFromAxisAngle(&up, &turn, 1.5707964f);
  struct Case {
    bool withTranslation;
    bool destroyed;
  } cases[] = {{true, false}, {false, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.withTranslation) + std::to_string(c.destroyed));
    const qMat34 identity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, rest};
    *arm->localMatrix = identity;
    arm->destroyed = c.destroyed ? 1 : 0;
    const qVec3 moved{1, 2, 3};
    arm->SetPendingTransform(c.withTranslation ? &moved : nullptr, turn);
    EXPECT_EQ(arm->pendingSet, 0) << "forgotten once applied";
    const qVec3 t = arm->localMatrix->T;
    const qVec3 expected = c.destroyed || !c.withTranslation ? rest : moved;
    EXPECT_FLOAT_EQ(t.x, expected.x);
    EXPECT_FLOAT_EQ(t.z, expected.z);
    // A quarter turn about y carries x onto -z; a destroyed part keeps its rotation.
    EXPECT_NEAR(arm->localMatrix->X.z, c.destroyed ? 0.0f : -1.0f, 1e-5f);
  }
  arm->destroyed = 0;
}

TEST_F(PartAccessTest, TheCalvesOfBothLegs) {
  MakeMech(50, 0, -50);
  EXPECT_EQ(mech->GetCalf(0), mech->legs[0]->calf);
  EXPECT_EQ(mech->GetCalf(1), mech->legs[1]->calf);
  EXPECT_NE(mech->GetCalf(0), mech->GetCalf(1));
  EXPECT_EQ(mech->GetCalf(2), nullptr);
  EXPECT_EQ(mech->GetCalf(-1), nullptr);
}

// The body rotation the motion hands the torso: the whole of it, or a tenth of its angle
// while the camera rides in this mech's cockpit (the pilot's view does not swing with the
// walk); none given keeps the last.
TEST_F(PartAccessTest, TheTorsoTakesATenthOfTheBodyRotationInTheCockpit) {
  MakeMech(50, 0, -50);
  CMechTorso* torso = mech->torso;
  qQuat turn;
  const qVec3 up{0, 1, 0};
  qQuatFromAxisAngle(&up, &turn, 0.6f);
  struct Case {
    bool cockpit;
    float angle;
  } cases[] = {{false, 0.6f}, {true, 0.06f}};
  for (const Case& c : cases) {
    mech->cockpitView = c.cockpit ? 1 : 0;
    torso->SetBodyRotation(nullptr, &turn);
    EXPECT_NEAR(2.0f * std::acos(std::min(1.0f, std::fabs(torso->bodyRotation.w))), c.angle, 1e-4f) << c.cockpit;
    const qQuat kept = torso->bodyRotation;
    torso->SetBodyRotation(nullptr, nullptr);
    EXPECT_EQ(torso->bodyRotation.w, kept.w);
    // The part's world transform is the body rotation.
    torso->SetWorldTransform(nullptr, &turn);
    EXPECT_EQ(torso->bodyRotation.w, kept.w);
  }
  mech->cockpitView = 0;
}

TEST_F(PartAccessTest, TheAimMeasureIsTakenAgainForAValidTarget) {
  MakeMech(50, 0, -50);
  CMechTorso* torso = mech->torso;
  torso->aimMeasure = 5;
  torso->UpdateAimMeasure();
  EXPECT_EQ(torso->GetAimMeasure(), 5.0f) << "no aim target: nothing to measure";
  const qVec3 ahead{0, 0, -1}, side{1, 0, 0};
  struct Case {
    qVec3 target;
    float measure;
  } cases[] = {{ahead, 1.0f}, {side, 0.0f}};
  for (const Case& c : cases) {
    torso->SetAimTarget(&c.target, false);
    torso->aimMeasure = 5;
    torso->UpdateAimMeasure();
    EXPECT_NEAR(torso->GetAimMeasure(), c.measure, 1e-5f);
  }
}

}  // namespace
