// The sample chassis as the game meets it: its models and cockpit cage from the sample
// library, its motions from the motion archive, its skins and hole stamps from the mech
// texture archive, its limb stubs in the world. Acquiring its record sets up every piece, and
// the chassis walks through its gaits and blends.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../../tools/imgSample.h"
#include "../../tools/motionSample.h"
#include "../../tools/sampleData.h"
#include "common/msgBox.h"
#include "hud/hud.h"
#include "mech/mechCamera.h"
#include "mech/mechConfig.h"
#include "mech/mechData.h"
#include "mech/mechLib.h"
#include "mech/mechReader.h"
#include "mech/mechSkin.h"
#include "mech/weaponDef.h"
#include "qArchive.h"
#include "qSIScript.h"
#include "qWeapon.h"
#include "sampleChassisFixture.h"

namespace {

// How many HUDs exist now, counted through the walk the program runs over them.
int liveHuds() {
  int n = 0;
  HudForEach([&n](CHud*) { ++n; });
  return n;
}

using SampleChassis = SampleChassisTest;

TEST_F(SampleChassis, AcquireSetsUpEveryPieceOfTheRecord) {
  CMechData* d = CMechData::Acquire(kThrenn, true);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(qErrCount("Motion"), 0);
  EXPECT_EQ(qErrCount("not loaded"), 0);
  EXPECT_EQ(qErrCount("AnimTransition"), 0);
  ASSERT_TRUE(d->models[0] && d->models[1]);
  EXPECT_EQ(d->primaryModel, d->models[0]);
  // Cameras: the six modes, the tether the default.
  for (int id = 0; id < 6; ++id) EXPECT_NE(d->FindCameraMode(id), nullptr) << id;
  EXPECT_EQ(d->GetDefaultCameraMode(), d->FindCameraMode(0));
  // Every gait and canned motion, at 60 frames; the forced ranges.
  for (int k = 0; k <= CMechData::kRun; ++k) {
    ASSERT_NE(d->motions[k], nullptr) << CMechData::MotionName(k);
    EXPECT_EQ(d->motions[k]->frameCount, CMechData::kMotionFrames) << k;
  }
  for (int k = 1; k < CMechData::kCannedKinds; ++k) EXPECT_NE(d->canned[k], nullptr) << k;
  EXPECT_FLOAT_EQ(d->canned[CMechData::kCollapseL]->frameRate, 15.0f);
  EXPECT_FLOAT_EQ(d->canned[CMechData::kFallB]->frameRate, 20.0f);
  EXPECT_FLOAT_EQ(d->gaitRanges[CMechData::kStand][1], 0.01f);
  EXPECT_FLOAT_EQ(d->gaitRanges[CMechData::kStep][0], 0.0f);
  EXPECT_FLOAT_EQ(d->gaitRanges[CMechData::kStep][1], 0.05f);
  EXPECT_FLOAT_EQ(d->gaitRanges[CMechData::kWalk][0], 0.02f);
  // The definition's switch distances (120, 110), squared.
  EXPECT_FLOAT_EQ(d->farSwitchDistance, 120.0f * 120.0f);
  EXPECT_FLOAT_EQ(d->nearSwitchDistance, 110.0f * 110.0f);
  // The limb stubs of the world.
  for (int part = 2; part <= 5; ++part) EXPECT_NE(d->stubNodes[part], nullptr) << part;
  EXPECT_EQ(d->stubNodes[1], nullptr);
  // Configurations.
  EXPECT_EQ(d->GetConfigList()->GetCount(), 3);
  EXPECT_NE(d->GetConfig(0), nullptr);
  EXPECT_EQ(d->GetConfig(3), nullptr);
  EXPECT_EQ(d->GetConfig(-1), nullptr);
  // A second holder, then both let go.
  EXPECT_EQ(CMechData::Acquire(kThrenn, true), d);
  EXPECT_EQ(d->refCount, 2);
  EXPECT_FALSE(d->Release());
  EXPECT_TRUE(d->Release());
  EXPECT_EQ(CMechData::ShowPendingMessages(), 0);
}

TEST_F(SampleChassis, ModelCopiesCarryThePartsAndWearTheDefaultSkin) {
  CMechData* d = CMechData::Acquire(kThrenn, true);
  ASSERT_NE(d, nullptr);
  CMechSkin* skin = nullptr;
  gw_node* body = d->CopyModelTree(&skin);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->GetCount(), 3);
  gw_node* far = d->CopyVariantTree(1);
  ASSERT_NE(far, nullptr);
  for (gw_node* tree : {body, far})
    for (const char* name :
         {"hip", "torso", "head", "larm", "rarm", "lhand", "rhand", "lthigh", "rthigh", "lcalf", "rcalf", "lfoot",
          "rfoot", "butt", "ltoe01", "rtoe02", "fp_larm", "fp_rtorso", "torso_polys"})
      EXPECT_NE(gwNodeFindSubNode(tree, name), nullptr) << tree->description << " " << name;
  // The mech faces -z: its head and guns lie ahead of the hip.
  gw_node* head = gwNodeFindSubNode(body, "head");
  EXPECT_LT(static_cast<gw_object3d*>(head->class_data)->matrix.T.z, 0.0f);
  gwNodeDeleteTree(body);
  gwNodeDeleteTree(far);
  delete skin;
}

TEST_F(SampleChassis, TheHudAndItsCageComeWithTheFirstAsk) {
  CMechData* d = CMechData::Acquire(kThrenn, true);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->hud, nullptr);
  const int before = liveHuds();
  CHud* hud = d->GetHud();
  ASSERT_NE(hud, nullptr);
  EXPECT_EQ(hud->GetMech(), nullptr);
  EXPECT_EQ(d->GetHud(), hud);
  EXPECT_EQ(liveHuds(), before + 1);
  ASSERT_NE(d->hudCage, nullptr);
  EXPECT_STREQ(d->hudCage->description, "mech_threnn_hud.flt");
  EXPECT_FALSE(d->ownsHudCage);
  CMechData::FreeAll();
  EXPECT_EQ(liveHuds(), before);
}

TEST_F(SampleChassis, WithoutItsCageTheHudGetsAnEmptyOneAndAnInvalidRecordNone) {
  CMechData d(kThrenn, "threnn");
  EXPECT_EQ(d.GetHud(), nullptr);  // not set up
  d.valid = 1;
  CMechLib::CloseModelLibrary();
  ASSERT_NE(d.GetHud(), nullptr);
  ASSERT_NE(d.hudCage, nullptr);
  EXPECT_STREQ(d.hudCage->description, "null_hud_cage");
  EXPECT_TRUE(d.ownsHudCage);
}

TEST_F(SampleChassis, TheGaitTableScalesByTheChassisTopSpeed) {
  CMechData* d = CMechData::Acquire(kThrenn, true);
  ASSERT_NE(d, nullptr);
  const CMechConfig* c = d->GetConfig(0);
  const float own = c->engine.GetSpeed(CMechLib::ChassisTonnage(kThrenn), 1);
  ASSERT_GT(own, 0.0f);
  const struct {
    float topSpeed, scale;
  } rows[] = {{own, 1.0f}, {2 * own, 0.5f}, {own / 4, 4.0f}, {0.0f, 1.0f}, {-3.0f, 1.0f}};
  for (const auto& r : rows) {
    float table[2 * CMechData::kMotionKinds];
    d->GetGaitTable(table, r.topSpeed);
    for (int k = 0; k < CMechData::kMotionKinds; ++k) {
      EXPECT_FLOAT_EQ(table[2 * k], d->gaitRanges[k][0] * r.scale) << r.topSpeed << " " << k;
      EXPECT_FLOAT_EQ(table[2 * k + 1], d->gaitRanges[k][1] * r.scale) << r.topSpeed << " " << k;
    }
  }
}

TEST_F(SampleChassis, WalksThroughItsGaitsAndBlends) {
  CMechData* d = CMechData::Acquire(kThrenn, true);
  ASSERT_NE(d, nullptr);
  // At speed ratio 1 the walk, trot and run hips travel along -z at the reference speed over
  // a whole cycle.
  for (int k : {CMechData::kWalk, CMechData::kTrot, CMechData::kRun}) {
    std::unique_ptr<CBodyMotion> m(d->CopyMotion(k));
    ASSERT_NE(m, nullptr);
    m->SetSpeed(1);
    const float cycle = m->loopTime / m->timeScale;
    const int steps = 600;
    double travel = 0;
    for (int i = 0; i < steps; ++i) {
      qVec3 v{};
      m->SetClock((i + 0.5f) * cycle / steps);
      m->GetHipVelocity(&v);
      travel += v.z * (cycle / steps);
    }
    const double expected = -m->referenceSpeed * cycle;
    EXPECT_NEAR(travel, expected, 0.01 * std::fabs(expected)) << CMechData::MotionName(k);
  }
  // The step's first foot crossing falls on the walk's key.
  int32_t a = -1, b = -2;
  d->motions[CMechData::kWalk]->MapTime(d->motions[CMechData::kWalk]->footTimes[0], &a, nullptr, nullptr);
  d->motions[CMechData::kStep]->MapTime(d->motions[CMechData::kStep]->footTimes[0], &b, nullptr, nullptr);
  EXPECT_EQ(a, b);
  // Five gaits and four blends, played for seconds each, give finite poses.
  std::unique_ptr<CBodyMotion> m[7];
  for (int k = 2; k <= 6; ++k) m[k].reset(d->CopyMotion(k));
  std::vector<std::unique_ptr<CBodyMotion>> players;
  for (int k = 2; k <= 6; ++k) players.emplace_back(d->CopyMotion(k));
  for (auto [x, y] : {std::pair{2, 3}, {3, 4}, {4, 5}, {5, 6}})
    players.emplace_back(CBodyMotionBlend::Create(m[x].get(), m[y].get()));
  for (auto& p : players) {
    ASSERT_NE(p, nullptr);
    SCOPED_TRACE(p->name);
    p->SetSpeed(0.9f);
    for (int i = 0; i < 240; ++i) {
      p->SetBlend(0.5f + 0.5f * std::sin(0.02f * float(i)));
      p->Advance(1.0f / 60);
      qVec3 hip{}, foot{};
      qQuat rot{};
      p->GetHip(&hip, &rot);
      p->GetPart(CBodyMotion::kRFoot, &foot, nullptr);
      ASSERT_TRUE(std::isfinite(hip.x + hip.y + hip.z + rot.w + rot.x + rot.y + rot.z + foot.x + foot.z)) << i;
    }
  }
  // The canned motions play to their end and stop there.
  for (int k = 1; k < CMechData::kCannedKinds; ++k) {
    std::unique_ptr<CCannedMotion> c(d->CopyCannedMotion(k));
    ASSERT_NE(c, nullptr) << k;
    for (int i = 0; i < 600 && !c->finished; ++i) c->Advance(1.0f / 60);
    EXPECT_TRUE(c->finished) << CMechData::CannedMotionName(k);
  }
}

// Every weapon a sample chassis is fitted with in its built-in configurations is a type the
// sample weapons file defines: a weapon the file lacks is left off the mech when it is made,
// so the mech would walk into the mission without it.
TEST_F(SampleChassis, EveryConfigurationsWeaponsAreTypesTheWeaponsFileDefines) {
  for (const sampledata::ChassisModel& model : sampledata::kChassisModels) {
    SCOPED_TRACE(model.name);
    const int id = CMechLib::FindChassis(model.name);
    ASSERT_GE(id, 0);
    CMechData* d = CMechData::Acquire(id, true);
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < d->GetConfigList()->GetCount(); ++i) {
      const CMechConfig* c = d->GetConfig(i);
      ASSERT_NE(c, nullptr);
      int weapons = 0;
      for (const CSalvageItem* item : c->Items()) {
        if (item->GetKind() != SALVAGE_WEAPON) continue;
        ++weapons;
        const char* name = CMechLib::WeaponName(item->GetId());
        EXPECT_NE(qWepFindType(name), nullptr) << c->name << " carries " << name << ", which weapons.qrd lacks";
        EXPECT_NE(CWeaponDef::ForName(name), nullptr) << c->name << ": " << name << " has no game definition";
      }
      EXPECT_GT(weapons, 0) << c->name;
    }
  }
}

// Each sample chassis the enemies walk in and the lab offers: its record sets up from its own
// definition, models and motions without a report, its near and far models carry every part
// the mech code looks for, its configurations are valid and within its tonnage, its walk
// travels its stride and its falls play to their end.
TEST_F(SampleChassis, EverySampleChassisSetsUpWalksAndFalls) {
  const struct {
    int id;
    const char* name;
    bool chicken;
  } rows[] = {{kThrenn, "threnn", false},
              {kQuenlet, "quenlet", true},
              {kGrondar, "grondar", false},
              {kDellor, "dellor", false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    qErrClearRecords();
    EXPECT_STREQ(CMechLib::ChassisName(r.id), r.name);
    CMechData* d = CMechData::Acquire(r.id, true);
    ASSERT_NE(d, nullptr);
    for (const char* report : {"Motion", "not loaded", "AnimTransition", "ARMOR", "Firepoint", "Unrecognized Weapon"})
      EXPECT_EQ(qErrCount(report), 0) << report;
    ASSERT_TRUE(d->models[0] && d->models[1]);
    const CMechDefinition* def = CMechLib::ChassisDefinition(r.id);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->chicken != 0, r.chicken);
    ASSERT_GE(d->GetConfigList()->GetCount(), 1);
    for (int i = 0; i < d->GetConfigList()->GetCount(); ++i) {
      const CMechConfig* c = d->GetConfig(i);
      ASSERT_NE(c, nullptr);
      EXPECT_TRUE(c->IsValid(false)) << c->name;
      EXPECT_LE(c->GetMass(-1), CMechLib::ChassisTonnage(r.id)) << c->name;
      EXPECT_GT(c->GetMass(5), 0.0f) << c->name << " carries weapons";
    }
    CMechSkin* skin = nullptr;
    gw_node* body = d->CopyModelTree(&skin);
    ASSERT_NE(body, nullptr);
    gw_node* far = d->CopyVariantTree(1);
    ASSERT_NE(far, nullptr);
    for (gw_node* tree : {body, far})
      for (const char* name : {"hip", "torso", "head", "larm", "rarm", "lhand", "rhand", "lthigh", "rthigh", "lcalf",
                               "rcalf", "lfoot", "rfoot", "butt", "fp_larm", "fp_rarm", "fp_ltorso", "fp_rtorso"})
        EXPECT_NE(gwNodeFindSubNode(tree, name), nullptr) << tree->description << " " << name;
    gwNodeDeleteTree(body);
    gwNodeDeleteTree(far);
    delete skin;
    std::unique_ptr<CBodyMotion> walk(d->CopyMotion(CMechData::kWalk));
    ASSERT_NE(walk, nullptr);
    walk->SetSpeed(1);
    const float cycle = walk->loopTime / walk->timeScale;
    double travel = 0;
    for (int i = 0; i < 600; ++i) {
      qVec3 v{};
      walk->SetClock((i + 0.5f) * cycle / 600);
      walk->GetHipVelocity(&v);
      travel += v.z * (cycle / 600);
    }
    EXPECT_NEAR(travel, -walk->referenceSpeed * cycle, 0.01 * walk->referenceSpeed * cycle);
    for (int k = 1; k < CMechData::kCannedKinds; ++k) {
      std::unique_ptr<CCannedMotion> c(d->CopyCannedMotion(k));
      ASSERT_NE(c, nullptr) << k;
      for (int i = 0; i < 600 && !c->finished; ++i) c->Advance(1.0f / 60);
      EXPECT_TRUE(c->finished) << CMechData::CannedMotionName(k);
    }
    EXPECT_TRUE(d->Release());
  }
}

}  // namespace
