// Body parts: binding and tagging, the damage model (armour, internal structure, floors,
// invincibility), critical hits and their kinds, destruction with stubs and lost equipment,
// and the weapon-fired hook.
#include <gtest/gtest.h>

#include <cmath>

#include "mechBodyFixture.h"
#include "qWeapon.h"
#include "world/nodeObjectRef.h"

namespace {

using bodyfixture::BodyMech;
using bodyfixture::BodyTest;

// A part that records the critical hits and destructions it is given instead of acting.
class RecordingPart : public CMechPart {
 public:
  using CMechPart::CMechPart;
  bool OnCritical(int kind, int section) override {
    criticalKind = kind;
    criticalSection = section;
    return true;
  }
  void OnDestroyed(int mode, int flag) override {
    destroyMode = mode;
    destroyed = 1;
  }
  int criticalKind = -1, criticalSection = -1, destroyMode = -1;
};

class PartsTest : public BodyTest {
 protected:
  static QWepType Weapon(uint32_t flags = 0) {
    QWepType t{};
    t.flags = flags;
    return t;
  }
};

TEST_F(PartsTest, PartsBindTheirNodesAndTagTheirSubtrees) {
  MakeMech(50, 0, -50);
  CMechArm* arm = mech->arms[0];
  ASSERT_NE(arm->node, nullptr);
  EXPECT_STREQ(arm->node->description, "larm");
  // The arm's node is tagged for the arm; its hand's node for the hand.
  EXPECT_EQ(CNodeObjectRef(arm->node).AsMechPart(), arm);
  ASSERT_NE(arm->hand, nullptr);
  EXPECT_EQ(CNodeObjectRef(arm->hand->node).AsMechPart(), arm->hand);
  EXPECT_EQ(arm->hand->node->kind_bits, uint32_t(PART_LHAND));
  EXPECT_EQ(CNodeObjectRef(arm->node).AsMech(), mech);
  // Every part registered with the mech.
  EXPECT_EQ(mech->FindPart(PART_HEAD), mech->head);
  EXPECT_EQ(mech->FindPart(PART_RCALF), mech->legs[1]->calf);

  // A part whose node is missing stays unbound and does nothing.
  CMechPartDescriptor missing;
  missing.name = "nosuchnode";
  missing.partId = PART_LARM;
  CMechArm lost(mech, &missing, nullptr);
  EXPECT_EQ(lost.node, nullptr);
  EXPECT_FALSE(lost.Init());
  lost.Update(0.1f);
  lost.SetWorldTransform(nullptr, nullptr);
  EXPECT_EQ(lost.CopyStub(nullptr, nullptr, nullptr, false), nullptr);
}

TEST_F(PartsTest, SetupFromConfigTakesTheScalesOfTheLocation) {
  MakeMech(50, 0, -50, 25);
  config->armorPoints[CMechConfig::RARM] = 0;
  mech->arms[1]->SetupFromConfig(config.get());
  struct Row {
    CMechPart* part;
    int internalPoints;
    float armourScale;
  } rows[] = {
      {mech->arms[0], CMechLib::InternalArm(4), 4.0f},
      {mech->arms[1], CMechLib::InternalArm(4), 100.0f},  // no armour points: scale 100
      {mech->legs[0], CMechLib::InternalLeg(4), 4.0f},
      {mech->head, 3, 4.0f},
      {mech->torso, CMechLib::InternalCentreTorso(4), 4.0f},
  };
  for (const Row& r : rows) {
    EXPECT_FLOAT_EQ(r.part->internal, 1.0f);
    EXPECT_FLOAT_EQ(r.part->armour, 1.0f);
    EXPECT_FLOAT_EQ(r.part->internalScale, 1.0f / (float(r.internalPoints) * 0.01f)) << r.part->node->description;
    EXPECT_FLOAT_EQ(r.part->armourScale, r.armourScale) << r.part->node->description;
  }
  EXPECT_FALSE(mech->head->SetupFromConfig(nullptr));
}

TEST_F(PartsTest, TakeDamageLowersArmourAndInternalNeverBelowTheArmourLeft) {
  MakeMech(50, 0, -50);
  CMechHead* head = mech->head;
  struct Row {
    const char* what;
    float armour, internal, armourScale, internalScale, x;
    bool invincible;
    float expectArmour, expectInternal;
  } rows[] = {
      // Full armour: 0.62 x 5 x 0.1 of armour; internal 1 - 2 x 0.2 x 0.1 = 0.96.
      {"full armour", 1.0f, 1.0f, 5.0f, 2.0f, 0.1f, false, 0.69f, 0.96f},
      // Internal held up by the armour left.
      {"floor", 0.5f, 0.6f, 5.0f, 10.0f, 0.05f, false, 0.345f, 0.345f},
      // No armour points: the first hit strips the armour.
      {"no armour points", 1.0f, 1.0f, 100.0f, 2.0f, 0.02f, false, 0.0f, 0.992f},
      {"bare", 0.0f, 0.5f, 5.0f, 2.0f, 0.1f, false, 0.0f, 0.26f},
      // Invincible: internal never below 0.01.
      {"invincible", 0.0f, 0.1f, 5.0f, 10.0f, 1.0f, true, 0.0f, 0.01f},
  };
  for (const Row& r : rows) {
    head->armour = r.armour;
    head->internal = r.internal;
    head->armourScale = r.armourScale;
    head->internalScale = r.internalScale;
    mech->invincible = r.invincible;
    head->TakeDamage(r.x, 0);
    EXPECT_NEAR(head->armour, r.expectArmour, 1e-5f) << r.what;
    EXPECT_NEAR(head->internal, r.expectInternal, 1e-5f) << r.what;
    EXPECT_FALSE(head->destroyed) << r.what;
  }
}

TEST_F(PartsTest, TheTorsoFloorIsTheWeakerOfFrontAndRear) {
  MakeMech(50, 0, -50);
  CMechTorso* t = mech->torso;
  t->sectionArmour[3] = 0.1f;  // centre rear nearly gone
  t->armour = 0.5f;
  t->internal = 0.05f;
  t->TakeDamage(0.05f, 0);
  // Front armour 0.5 - 0.62 x 5 x 0.05; internal would drop below 0 but is held at the
  // weaker of front and rear armour: the rear's 0.1.
  EXPECT_NEAR(t->GetArmor(0), 0.345f, 1e-5f);
  ASSERT_LT(0.05f - t->internalScale * 0.7f * 0.05f, 0.0f);
  EXPECT_NEAR(t->GetInternal(0), 0.1f, 1e-6f);
  EXPECT_FALSE(t->destroyed);
}

TEST_F(PartsTest, CriticalRollsNeedLowArmourAndFollowTheThresholds) {
  MakeMech(50, 0, -50);
  CMechPartDescriptor d;
  d.Init(PART_HEAD);
  RecordingPart part(mech, &d);
  part.Init();
  part.SetupFromConfig(config.get());
  const QWepType ballistic = Weapon(0), beam = Weapon(0x2);
  struct Row {
    float lo, hi;
    int kind;
  } rows[] = {{0.0f, 0.008f, 0}, {0.008f, 0.013f, 2}, {0.013f, 0.016f, 3}, {0.016f, 0.019f, 1}, {0.019f, 0.02f, 4}};
  for (const Row& r : rows) {
    const uint32_t seed = SeedForRoll(r.lo, r.hi);
    ASSERT_NE(seed, 0u);
    part.armour = 0.15f;
    part.internal = 1.0f;
    part.criticalKind = -1;
    const float threshold = mech->impactThresholds[0];
    qSRand(seed);
    part.OnHit(&ballistic, 0, 100.0f, nullptr);
    EXPECT_EQ(part.criticalKind, r.kind) << r.lo;
    // Every critical scales the mech's impact thresholds by 0.85.
    EXPECT_FLOAT_EQ(mech->impactThresholds[0], 0.85f * threshold) << r.lo;
    // A critical does no ordinary damage.
    EXPECT_FLOAT_EQ(part.armour, 0.15f);
    EXPECT_FLOAT_EQ(part.internal, 1.0f);
  }
  const uint32_t critical = SeedForRoll(0.0f, 0.008f);
  struct Blocked {
    const char* why;
    float armour;
    const QWepType* type;
    bool invincible;
  } blocked[] = {{"armour left", 0.16f, &ballistic, false},
                 {"beam", 0.1f, &beam, false},
                 {"no weapon type", 0.1f, nullptr, false},
                 {"invincible", 0.1f, &ballistic, true}};
  for (const Blocked& b : blocked) {
    part.armour = b.armour;
    part.internal = 1.0f;
    part.destroyed = 0;
    part.criticalKind = -1;
    mech->invincible = b.invincible;
    const float threshold = mech->impactThresholds[0];
    qSRand(critical);
    part.OnHit(b.type, 0, 100.0f, nullptr);
    EXPECT_EQ(part.criticalKind, -1) << b.why;
    EXPECT_FLOAT_EQ(mech->impactThresholds[0], threshold) << b.why;
    EXPECT_LT(part.internal, 1.0f) << b.why;  // damaged instead
  }
}

TEST_F(PartsTest, HitDamageIsScaledByTheGameKind) {
  MakeMech(50, 0, -50);
  CMechHead* head = mech->head;
  head->armourScale = 1.0f;
  const QWepType w = Weapon(0x2);
  head->OnHit(&w, 0, 10.0f, nullptr);
  EXPECT_NEAR(head->armour, 1.0f - 0.62f * 10.0f * DamageScale, 1e-6f);
}

TEST_F(PartsTest, InternalAtZeroDestroysTheBlownOffOrInPlaceByTheRoll) {
  MakeMech(50, 0, -50);
  CMechPartDescriptor d;
  d.Init(PART_HEAD);
  RecordingPart part(mech, &d);
  struct Row {
    const char* what;
    bool network;
    float lo, hi;
    int mode;
  } rows[] = {{"high roll", false, 0.41f, 1.0f, 0},
              {"low roll", false, 0.0f, 0.4f, 1},
              {"network game, low roll", true, 0.0f, 0.4f, 0}};
  for (const Row& r : rows) {
    SetPilotRecord(r.network, r.network ? 3 : -1);
    part.destroyed = 0;
    part.internal = 0.5f;
    part.destroyMode = -1;
    qSRand(SeedForRoll(r.lo, r.hi));
    part.SetInternal(0.0f, 0);
    EXPECT_EQ(part.destroyMode, r.mode) << r.what;
    EXPECT_EQ(mech->lastPartEvent, PART_HEAD) << r.what;
    EXPECT_EQ(mech->damageChanged, 1) << r.what;
  }
  SetPilotRecord(false, -1);
}

TEST_F(PartsTest, ADestroyedPartIgnoresDamageCriticalsAndDestruction) {
  MakeMech(50, 0, -50);
  CMechArm* arm = mech->arms[1];
  arm->OnDestroyed(0, 0);
  ASSERT_TRUE(arm->destroyed);
  const int lost = mech->partsDestroyed;
  arm->TakeDamage(5.0f, 0);
  EXPECT_EQ(arm->internal, 0.0f);
  EXPECT_EQ(arm->armour, 0.0f);
  arm->OnDestroyed(1, 1);
  EXPECT_EQ(mech->partsDestroyed, lost);
  arm->SetArmor(0.7f, 0);
  EXPECT_EQ(arm->armour, 0.0f);
}

TEST_F(PartsTest, ABlownOffArmLeavesAStubAndItsNodeFliesOff) {
  MakeMech(50, 0, -50);
  mech->velocity = {4, 0, -8};
  CMechArm* arm = mech->arms[0];
  gw_node* old = arm->node;
  gw_node* torsoNode = mech->torso->node;
  qVec3 position, rotation, velocity;
  gw_node* flying = arm->CopyStub(&position, &rotation, &velocity, false);
  ASSERT_EQ(flying, old);
  // The stub took the arm's place under the torso, with its name and tags.
  ASSERT_NE(arm->node, old);
  EXPECT_STREQ(arm->node->description, "larm");
  EXPECT_EQ(arm->node->parents[0], torsoNode);
  EXPECT_EQ(CNodeObjectRef(arm->node).AsMechPart(), arm);
  // The old node is debris in the world, untagged, at its old place.
  EXPECT_EQ(old->parents[0], world_);
  EXPECT_EQ(old->kind_bits, 0u);
  EXPECT_EQ(mech->debris.back(), old);
  qVec3 p;
  gwNodeGetWorldPosition(old, &p);
  EXPECT_NEAR(p.x, 50 - 2.5f, 1e-4f);
  EXPECT_NEAR(p.y, 6.5f, 1e-4f);
  // Outward (-x for the left arm) at 20, plus 0.75 of the mech's velocity, lifted by 2.
  EXPECT_NEAR(velocity.x, 0.75f * 4 - 20, 1e-4f);
  EXPECT_NEAR(velocity.y, 2.0f, 1e-4f);
  EXPECT_NEAR(velocity.z, 0.75f * -8, 1e-4f);
}

TEST_F(PartsTest, DestructionByChassisLeavesStubsOrNot) {
  for (int chassis : {4, 7}) {
    MakeMech(50, 0, -50);
    mech->chassis = chassis;
    CMechArm* arm = mech->arms[1];
    gw_node* before = arm->node;
    const size_t debris = mech->debris.size();
    arm->OnDestroyed(1, 1);
    EXPECT_TRUE(arm->destroyed);
    EXPECT_EQ(arm->hand, nullptr) << "the hand goes with its arm";
    EXPECT_EQ(mech->weaponsLostAt, PART_RARM);
    if (chassis == 7) {
      EXPECT_EQ(arm->node, before) << "chassis 7 leaves no stub";
      EXPECT_EQ(mech->debris.size(), debris);
    } else {
      EXPECT_NE(arm->node, before);
      EXPECT_EQ(mech->debris.size(), debris + 1);
    }
    DeleteParts();
    delete mech;
    mech = nullptr;
  }
}

TEST_F(PartsTest, LosingThePartLosesItsEquipment) {
  MakeMech(50, 0, -50);
  mech->heatSinks.count = 12;
  mech->equipmentCounts[3] = 2;
  for (auto [id, count] : {std::pair{9, 4}, std::pair{3, 1}}) {
    CSalvageItem* item = config->AddEquipment(id, 2, 1);
    ASSERT_NE(item, nullptr);
    item->count = count;
    item->location = PART_LTHIGH;
  }
  mech->legs[0]->MarkDestroyed();
  EXPECT_EQ(mech->heatSinks.count, 12 - 4);
  EXPECT_EQ(mech->equipmentCounts[3], 1);
}

TEST_F(PartsTest, CriticalKindsAct) {
  MakeMech(50, 0, -50);
  mech->topSpeed = 20.0f;
  mech->heatSinks.count = 3;
  // 0: a heat sink, and no alert follows.
  EXPECT_FALSE(mech->torso->OnCritical(0, 0));
  EXPECT_EQ(mech->heatSinks.count, 2);
  // 1 and 2: the weapon set's crit at the part's location.
  EXPECT_TRUE(mech->arms[0]->OnCritical(1, 0));
  EXPECT_EQ(mech->critLocation, PART_LARM);
  EXPECT_FALSE(mech->critAmmo);
  EXPECT_TRUE(mech->arms[1]->OnCritical(2, 0));
  EXPECT_TRUE(mech->critAmmo);
  // 2 with CASE (equipment 5) in the part: nothing.
  config->AddEquipment(5, 2, 1)->location = PART_TORSO;
  mech->critLocation = -1;
  EXPECT_FALSE(mech->torso->OnCritical(2, 0));
  EXPECT_EQ(mech->critLocation, -1);
  // 4 on the torso: the top speed drops, and the gyro's knock-down thresholds with it
  // (0.47 scaled by 0.85, the others following from it).
  mech->impactThresholds[0] = 0.47f;
  EXPECT_TRUE(mech->torso->OnCritical(4, 0));
  EXPECT_FLOAT_EQ(mech->topSpeed, 17.0f);
  EXPECT_NEAR(mech->impactThresholds[0], 0.3995f, 1e-5f);
  EXPECT_NEAR(mech->impactThresholds[3], 1.598f, 1e-4f);
  EXPECT_NEAR(mech->impactThresholds[4], 25.568f - 1.598f, 1e-3f);
  // 4 on a leg limps while the mech walks.
  mech->motionState = 4;
  EXPECT_TRUE(mech->legs[1]->OnCritical(4, 0));
  EXPECT_EQ(mech->limpLeg, 1);
  mech->motionState = 0;
  EXPECT_FALSE(mech->legs[0]->OnCritical(4, 0));
  // 4 on the head kills.
  EXPECT_TRUE(mech->head->OnCritical(4, 0));
  EXPECT_TRUE(mech->torso->destroyed);
  EXPECT_EQ(mech->destroyCalls, 1);
  // An inactive mech takes no criticals.
  mech->active = 0;
  EXPECT_FALSE(mech->arms[0]->OnCritical(1, 0));
}

TEST_F(PartsTest, AnEquipmentCriticalDamagesOneUndamagedItemOfThePart) {
  MakeMech(50, 0, -50);
  mech->equipmentCounts[3] = 1;
  CSalvageItem* sink = config->AddEquipment(9, 2, 1);
  sink->location = PART_RARM;
  CSalvageItem* item = config->AddEquipment(3, 2, 1);
  item->location = PART_RARM;
  ASSERT_GT(item->GetCriticalSlots(), 0);
  EXPECT_TRUE(mech->arms[1]->OnCritical(3, 0));
  EXPECT_EQ(item->aux, 1);
  EXPECT_EQ(sink->aux, 0) << "heat sinks are never chosen";
  EXPECT_EQ(mech->equipmentCounts[3], 0);
  // Nothing undamaged is left.
  EXPECT_FALSE(mech->arms[1]->OnCritical(3, 0));
}

TEST_F(PartsTest, HeatSinkRecordAndWeaponFire) {
  CHeatSinkRecord r;
  r.count = 10;
  EXPECT_FLOAT_EQ(r.GetFactor(), 1.25f);
  r.doubleSinks = 1;
  EXPECT_FLOAT_EQ(r.GetFactor(), 2.5f);
  EXPECT_FALSE(r.Remove(20));
  EXPECT_EQ(r.count, 0);

  MakeMech(50, 0, -50);
  SetPartWeaponValuesSource([](const QWepType*, PartWeaponValues* v) {
    v->heat = 3.0f;
    v->recoil = 0.4f;
    return true;
  });
  const QWepType gun = Weapon(0), beam = Weapon(0x2);
  mech->arms[0]->OnWeaponFired(&gun);
  EXPECT_FLOAT_EQ(mech->heatAdded, 3.0f);
  EXPECT_FLOAT_EQ(mech->arms[0]->spare, 0.4f);
  mech->arms[1]->OnWeaponFired(&beam);
  EXPECT_FLOAT_EQ(mech->heatAdded, 6.0f);
  EXPECT_FLOAT_EQ(mech->arms[1]->spare, 0.0f) << "beams do not kick";
  SetPartWeaponValuesSource(nullptr);
}

TEST_F(PartsTest, DamageTintAndDeletion) {
  MakeMech(50, 0, -50);
  CMechLeg* leg = mech->legs[0];
  leg->internal = 0.5f;
  EXPECT_FLOAT_EQ(leg->SetLightOn(true), 0.5f);
  auto* o = static_cast<gw_object3d*>(leg->node->class_data);
  EXPECT_TRUE(o->flags & GW_OBJ_TINT);
  EXPECT_NEAR(o->tint_amount, 0.3f, 1e-6f);
  EXPECT_FLOAT_EQ(o->tint.x, 1.0f);
  EXPECT_TRUE(static_cast<gw_object3d*>(leg->foot->node->class_data)->flags & GW_OBJ_TINT);
  leg->SetLightOn(false);
  EXPECT_FALSE(o->flags & GW_OBJ_TINT);
  // A deleted part leaves its node renamed and untagged.
  gw_node* head = mech->head->node;
  delete mech->head;
  mech->head = nullptr;
  EXPECT_STREQ(head->description, "deletedpart");
  EXPECT_EQ(head->kind_bits, 0u);
  EXPECT_EQ(head->environment_data, nullptr);
}

// The mech's part lights (the HUD switches them on while it draws the mech in a display):
// the six main parts tint together, and a dead mech is left alone.
TEST_F(PartsTest, PartLightsTintTheSixMainPartsWhileAlive) {
  MakeMech(50, 0, -50);
  CMechPart* parts[] = {mech->legs[0], mech->legs[1], mech->arms[0], mech->arms[1], mech->head, mech->torso};
  auto tinted = [](CMechPart* p) { return (static_cast<gw_object3d*>(p->node->class_data)->flags & GW_OBJ_TINT) != 0; };
  mech->SetPartLightsOn(true);
  for (CMechPart* p : parts) EXPECT_TRUE(tinted(p));
  mech->SetPartLightsOn(false);
  for (CMechPart* p : parts) EXPECT_FALSE(tinted(p));
  // The entity's damage tint of a mech is its part lights.
  static_cast<CWorldEntity*>(mech)->SetDamageTint(true);
  for (CMechPart* p : parts) EXPECT_TRUE(tinted(p));
  mech->SetPartLightsOn(false);
  mech->alive = 0;
  mech->SetPartLightsOn(true);
  for (CMechPart* p : parts) EXPECT_FALSE(tinted(p)) << "dead";
}

}  // namespace
