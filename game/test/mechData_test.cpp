// The chassis record's motions: gait and canned motions from the definition, forced and
// checked gait ranges, step aligned to walk, the collapse fallback, and a chassis walking
// through its gaits and blends.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/options.h"
#include "common/worldState.h"
#include "core/plCore.h"
#include "mech/mechCamera.h"
#include "mech/mechData.h"
#include "mech/mechDataList.h"
#include "messageLog.h"
#include "motionFixture.h"
#include "qError.h"
#include "qReader.h"
#include "qUtil.h"

namespace {

using motionfixture::script;
using motionfixture::ScriptSpec;

// Exercises CMechData on small generated motion scripts and on definition text parsed in place.
// The fixture writes one .qan file per motion, puts their directory on the script search path and
// parses the definition below; each motion test then calls SetupAnimations with that definition
// and a speed of 8, and reads the record's tables or takes copies from them. The MechDataRecord
// tests do without the fixture and set up just the part they check. Records list themselves in
// gMechDataRecords when constructed, and that list, the object-detail option and the pilot record
// outlast a test, so a test that changes them has to put them back.
const char* const kDefinition =
    "animations (motion (stand () step (trans (0.3 0.9)) walk () trot (trans (0.5 0.4)) run ()"
    " limp (anim threnn_walk)) canned ())";

// Scripts are written anew for each test, so a test may delete some of them, but it must do so
// before SetupAnimations, which is where they are loaded.
class MechDataMotions : public ::testing::Test {
 protected:
  std::string dir;
  // Owned by the fixture: parsed in SetUp, freed in TearDown.
  qRdrValue* def = nullptr;
  void SetUp() override {
    qErrSetEcho(0);
    // Error records are cleared so that the exact qErrCount checks count just what the test itself
    // provokes.
    qErrClearRecords();
    qUtlInit();
    // The process id keeps test processes that run side by side from overwriting or deleting each
    // other's scripts.
    dir = ::testing::TempDir() + "mechData" + std::to_string(getpid()) + "/";
    plMkdirs(dir.c_str());
    CQSIScript::AddPaths(dir.c_str());
    def = qRdrParseText(kDefinition, std::strlen(kDefinition));
    // Long cycles, so that the stride measured from the first to the last key is within 1%
    // of the stride the hip travels over a loop.
    write("threnn_stand", script({.frames = 12, .stride = 0.2f}));
    write("threnn_step", script({.frames = 24, .stride = 0.6f, .rearKey = 5}));
    write("threnn_walk", script({.frames = 200, .stride = 3.0f}));
    write("threnn_trot", script({.frames = 160, .stride = 4.0f}));
    write("threnn_run", script({.frames = 120, .stride = 6.0f}));
    const std::vector<std::string> legs = {"lthigh", "rthigh", "lcalf", "rcalf"};
    for (const char* c : {"fallf", "fallb", "landf", "landb", "getupf", "getupb"})
      write((std::string("threnn_") + c).c_str(), script({.frames = 10, .extra = legs}));
    // The feet stand at unequal distances, -0.5 and 0.7, so that a mirror which swaps left and
    // right can be told from one that merely changes the sign: swapped, the left foot gets -0.7;
    // unswapped, 0.5.
    write("threnn_collapser", script({.frames = 10, .lfootX = -0.5f, .rfootX = 0.7f, .extra = legs}));
  }
  void TearDown() override {
    qRdrFree(def);
    CQSIScript::ClearPaths();
    qPathListFreeDefault();
  }
  // A failed ASSERT leaves only this helper: the test is marked as failed, but SetUp goes on to
  // the next file.
  void write(const char* name, const std::string& text) {
    ASSERT_TRUE(plWriteFileAtomic((dir + name + ".qan").c_str(), text));
  }
};

TEST_F(MechDataMotions, GaitsAreLoadedWithForcedAndCheckedRanges) {
  CMechData data(3, "threnn");
  data.SetupAnimations(def, 8.0f);
  for (int k : {0, 1, 2, 3, 4, 5, 6}) {
    ASSERT_NE(data.motions[k], nullptr) << k;
    // The scripts run from 12 to 200 frames, yet each loaded gait has 60, so loading resamples
    // them to a common length.
    EXPECT_EQ(data.motions[k]->frameCount, 60u) << k;
  }
  EXPECT_EQ(data.motions[CMechData::kJump], nullptr);
  // The step's range is forced: the definition asks for 0.3 to 0.9 and the record holds 0 to 0.05.
  // The trot's reversed 0.5 to 0.4 is kept as given and only reported.
  const struct {
    int kind;
    float lo, hi;
  } ranges[] = {{2, 0, 0.01f}, {3, 0, 0.05f}, {4, 0.02f, 0.45f}, {5, 0.5f, 0.4f}, {6, 0.75f, 1.0f}};
  for (const auto& r : ranges) {
    EXPECT_FLOAT_EQ(data.gaitRanges[r.kind][0], r.lo) << r.kind;
    EXPECT_FLOAT_EQ(data.gaitRanges[r.kind][1], r.hi) << r.kind;
  }
  // One bad trot range gives two complaints: its own minimum 0.5 exceeds its maximum 0.4, and that
  // maximum lies below the run's 0.75.
  EXPECT_EQ(qErrCount("AnimTransition ( threnn ): [trot]  min = 0.500 > max = 0.400"), 1);
  EXPECT_EQ(qErrCount("[trot max = 0.400] < [run max = 0.750]"), 1);
  // Standing and stepping carry no hip velocity; the limp is the named script.
  EXPECT_EQ(data.motions[CMechData::kStand]->parts[CBodyMotion::kHip]->velocity, nullptr);
  EXPECT_FLOAT_EQ(data.motions[CMechData::kLimp]->referenceSpeed, 13.0f);
}

TEST_F(MechDataMotions, GaitHipsTravelAtTheirReferenceSpeed) {
  CMechData data(3, "threnn");
  data.SetupAnimations(def, 8.0f);
  for (int k : {CMechData::kWalk, CMechData::kTrot, CMechData::kRun}) {
    // CopyMotion hands over a copy that the caller must delete; changing its speed and clock
    // leaves the record's own motion alone.
    std::unique_ptr<CBodyMotion> m(data.CopyMotion(k));
    ASSERT_NE(m, nullptr);
    m->SetSpeed(1);
    qVec3 v{};
    // A point 37% into the loop, so the velocity is read in mid-cycle and not at a loop end.
    m->SetClock(0.37f * m->loopTime / m->timeScale);
    m->GetHipVelocity(&v);
    // Forward is -z, and 0.08 is 1% of the speed 8, the stride error that the long scripts are
    // meant to stay within.
    EXPECT_NEAR(v.z, -8.0f, 0.08f) << k;
  }
}

TEST_F(MechDataMotions, StepsFirstFootCrossingFallsOnTheWalksKey) {
  CMechData data(3, "threnn");
  data.SetupAnimations(def, 8.0f);
  CBodyMotion* step = data.motions[CMechData::kStep];
  CBodyMotion* walk = data.motions[CMechData::kWalk];
  // The start values differ, so the comparison fails if MapTime writes neither of them.
  int32_t a = -1, b = -2;
  walk->MapTime(walk->footTimes[0], &a, nullptr, nullptr);
  step->MapTime(step->footTimes[0], &b, nullptr, nullptr);
  EXPECT_EQ(a, b);
}

TEST_F(MechDataMotions, CollapsesMirrorOrFallBackToFallingBackwards) {
  for (bool withCollapse : {true, false}) {
    SCOPED_TRACE(withCollapse);
    // The second pass takes the file away before a new record is set up; the collapses then have
    // the falls' rate of 20 instead of the collapser's 15.
    if (!withCollapse) std::remove((dir + "threnn_collapser.qan").c_str());
    CMechData data(3, "threnn");
    data.SetupAnimations(def, 8.0f);
    CCannedMotion* right = data.canned[CMechData::kCollapseR];
    CCannedMotion* left = data.canned[CMechData::kCollapseL];
    ASSERT_TRUE(right && left);
    EXPECT_EQ(right->frameRate, withCollapse ? 15.0f : 20.0f);
    EXPECT_EQ(left->frameRate, withCollapse ? 15.0f : 20.0f);
    EXPECT_EQ(data.canned[CMechData::kFallF]->frameRate, 20.0f);
    for (uint32_t k = 0; k < right->frameCount; ++k)
      EXPECT_FLOAT_EQ(left->parts[CBodyMotion::kLFoot]->translation[k].x,
                      -right->parts[CBodyMotion::kRFoot]->translation[k].x)
          << k;
  }
}

TEST_F(MechDataMotions, MissingScriptsLeaveNullEntries) {
  std::remove((dir + "threnn_step.qan").c_str());
  std::remove((dir + "threnn_getupb.qan").c_str());
  CMechData data(3, "threnn");
  data.SetupAnimations(def, 8.0f);
  EXPECT_EQ(data.motions[CMechData::kStep], nullptr);
  EXPECT_NE(data.motions[CMechData::kWalk], nullptr);
  EXPECT_EQ(data.canned[CMechData::kGetUpB], nullptr);
  EXPECT_EQ(data.CopyMotion(CMechData::kStep), nullptr);
  EXPECT_EQ(data.CopyCannedMotion(CMechData::kGetUpB), nullptr);
  // An index far outside the table answers null, as an empty entry does.
  EXPECT_EQ(data.CopyMotion(99), nullptr);
}

TEST_F(MechDataMotions, TheChassisWalksThroughItsGaitsAndBlends) {
  CMechData data(3, "threnn");
  data.SetupAnimations(def, 8.0f);
  // Declared before players and so destroyed after them, because the blends are created from these
  // raw pointers. Entries 0 and 1 stay empty.
  std::unique_ptr<CBodyMotion> m[7];
  for (int k = 2; k <= 6; ++k) m[k].reset(data.CopyMotion(k));
  const std::pair<int, int> blends[] = {{2, 3}, {3, 4}, {4, 5}, {5, 6}};
  std::vector<std::unique_ptr<CBodyMotion>> players;
  for (int k = 2; k <= 6; ++k) players.emplace_back(data.CopyMotion(k));
  for (auto [a, b] : blends) players.emplace_back(CBodyMotionBlend::Create(m[a].get(), m[b].get()));
  for (auto& p : players) {
    ASSERT_NE(p, nullptr);
    SCOPED_TRACE(p->name);
    p->SetSpeed(0.8f);
    for (int i = 0; i < 180; ++i) {  // three seconds at 60 frames per second
      // Sweeps the blend over its whole range from 0 to 1: it starts at 0.5, peaks near frame 52
      // and reaches the bottom near frame 157.
      p->SetBlend(0.5f + 0.5f * std::sin(0.03f * float(i)));
      p->Advance(1.0f / 60);
      qVec3 pos{}, foot{};
      qQuat rot{};
      p->GetHip(&pos, &rot);
      p->GetPart(CBodyMotion::kLFoot, &foot, nullptr);
      // One NaN or infinity in any term makes the whole sum non-finite, so a single check covers
      // them all.
      ASSERT_TRUE(std::isfinite(pos.x + pos.y + pos.z + rot.w + rot.x + rot.y + rot.z + foot.x + foot.z)) << i;
    }
  }
}

// The object-detail option (0 high, 1 medium, 2 low) scales the distances by 1.0, 0.75 or 0.4.
TEST(MechDataRecord, SwitchDistancesAreSquaredAndFollowTheObjectDetailOption) {
  CMechData a(3, "threnn"), b(2, "corrask");
  b.lodRange[0] = 50;
  b.lodRange[1] = 40;
  // The scale is applied before squaring. Ranges of 50 and 40 at 0.4 become 20 and 16, stored as
  // 400 and 256; the first chassis' 9025 and 7225 are 95 and 85 squared.
  const struct {
    int level;
    float scale;
    float farA, nearA, farB, nearB;
  } cases[] = {{2, 0.4f, 1444, 1156, 400, 256},
               {0, 1.0f, 9025, 7225, 2500, 1600},
               {1, 0.75f, 5076.5625f, 4064.0625f, 1406.25f, 900}};
  for (const auto& c : cases) {
    // Both records already exist here, so the option has to reach records made before it changed.
    OptionsSetObjectLOD(c.level);
    EXPECT_NEAR(a.farSwitchDistance, c.farA, 0.05f) << c.scale;
    EXPECT_NEAR(a.nearSwitchDistance, c.nearA, 0.05f) << c.scale;
    EXPECT_NEAR(b.farSwitchDistance, c.farB, 0.05f) << c.scale;
    EXPECT_NEAR(b.nearSwitchDistance, c.nearB, 0.05f) << c.scale;
  }
  // The option is global; full detail is put back for the tests that follow.
  OptionsSetObjectLOD(0);
}

TEST(MechDataRecord, MultiplayerEffectsByGameKindAndChassis) {
  // The effects need a profile, game kind 2 or 3 and a suitable chassis: chassis 3 has them, while
  // chassis 7 is refused even in kind 3.
  const struct {
    bool profile;
    int kind;
    int chassis;
    bool m;
  } cases[] = {{true, 3, 3, true},  {true, 2, 3, true},   {true, 3, 7, false},
               {true, 1, 3, false}, {false, 3, 3, false}, {true, 4, 0, false}};
  for (const auto& c : cases) {
    SetPilotRecord(c.profile, c.kind);
    CMechData d(c.chassis, "threnn");
    EXPECT_EQ(d.UsesMultiplayerEffects(), c.m) << c.kind << " " << c.chassis;
  }
  // Clears the global pilot record again, so that later tests start without a profile.
  SetPilotRecord(false, -1);
}

TEST(MechDataRecord, MissingSoundsEffectsAndNodesLeaveNullEntries) {
  qErrSetEcho(0);
  CMechData d(3, "threnn");
  d.LoadSounds();
  d.LoadEffects();
  d.BuildTerrainTable();
  for (QSndSound* s : d.sounds) EXPECT_EQ(s, nullptr);
  for (int part = 2; part <= 5; ++part) {
    EXPECT_EQ(d.stubNodes[part], nullptr);
    EXPECT_EQ(d.limbEffects[part][CMechData::kLimbDestroy], nullptr);
  }
  ASSERT_NE(d.terrain, nullptr);
  EXPECT_EQ(d.terrain->volume[2], 0.9f);
  EXPECT_EQ(d.terrain->volume[1], 1.0f);
  EXPECT_EQ(d.terrain->sound[5], nullptr);
  EXPECT_EQ(d.PlaySound(0, 1.0f, nullptr, nullptr), nullptr);
  EXPECT_EQ(d.PlaySound(25, 1.0f, nullptr, nullptr), nullptr);
  // A slot without a node spawns nothing and keeps nothing.
  const qVec3 offset{1, 2, 3};
  EXPECT_EQ(d.SpawnEffect(0, nullptr, &offset, nullptr), nullptr);
  EXPECT_EQ(d.SpawnEffect(9, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(int(gMechSpawnedNodes.size()), 0);
}

TEST(MechDataRecord, FreeAllDeletesEveryRecord) {
  const int before = int(gMechDataRecords.size());
  // The pointers can be dropped because the constructor lists each record and FreeAll deletes what
  // is listed.
  new CMechData(3, "threnn");
  new CMechData(4, "mordal");
  EXPECT_EQ(int(gMechDataRecords.size()), before + 2);
  CMechData::FreeAll();
  // The list ends at 0 and not at the earlier count: FreeAll also deletes records it finds from
  // before, so no pointer to a record may be used after it.
  EXPECT_EQ(int(gMechDataRecords.size()), 0);
}

TEST(MechDataRecord, SixCameraModesInOrderWithTheDefinitionsOverrides) {
  const char* text =
      "camera (tether (dist 20 desired_pos (0 3 4)) area (dist_vary_factor 0.25)"
      " attach (look_limits (45 -45 30 -10)) godseye (delta_rot (0 0 0)))";
  qRdrValue* def = qRdrParseText(text, std::strlen(text));
  CMechData d(3, "threnn");
  d.SetupCameras(def, 1.0f);
  ASSERT_NE(d.cameras, nullptr);
  // Id 5 comes before id 4, so a mode's place in the list is not its id and lookups must go
  // through FindCameraMode.
  const int order[] = {0, 1, 2, 3, 5, 4};
  ASSERT_EQ(d.cameras->GetCount(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(d.cameras->Get(i)->id, order[i]) << i;
  EXPECT_EQ(d.GetDefaultCameraMode(), d.FindCameraMode(0));
  EXPECT_EQ(d.FindCameraMode(6), nullptr);
  const CCameraMode* tether = d.FindCameraMode(0);
  EXPECT_EQ(tether->distance, 20.0f);
  EXPECT_EQ(tether->desiredPosition.z, 4.0f);  // as given, not normalised
  EXPECT_EQ(tether->distanceCatchUp, 0.4f);
  // A quaternion holds the sine of half the angle, so a turn of -5 degrees about x gives sin(-2.5
  // degrees), about -0.0436.
  EXPECT_NEAR(tether->deltaRotation.x, std::sin(-5.0f * 3.14159265f / 360.0f), 1e-5f);
  const CCameraMode* area = d.FindCameraMode(5);
  EXPECT_EQ(area->distanceVaryFactor, 0.25f);
  EXPECT_NEAR(area->desiredPosition.y, std::tan(0.5f), 1e-6f);
  auto* attach = d.FindCameraMode(1)->AsMechCamera();
  ASSERT_NE(attach, nullptr);
  // Look limits are written in degrees and stored in radians: 45 becomes about 0.785 and -10 about
  // -0.175.
  EXPECT_NEAR(attach->leftLimit, 45.0f * 3.14159265f / 180.0f, 1e-5f);
  EXPECT_NEAR(attach->downLimit, -10.0f * 3.14159265f / 180.0f, 1e-5f);
  EXPECT_EQ(attach->lookRotationRate, 4.0f);
  EXPECT_EQ(d.FindCameraMode(3)->deltaRotation.w, 1.0f);  // overridden by a zero rotation
  const CCameraMode* orbit = d.FindCameraMode(2);
  // The orbit's position, which the text leaves alone, has unit length, whereas the tether's given
  // (0 3 4) keeps its length of 5.
  EXPECT_NEAR(orbit->desiredPosition.x * orbit->desiredPosition.x +
                  orbit->desiredPosition.y * orbit->desiredPosition.y +
                  orbit->desiredPosition.z * orbit->desiredPosition.z,
              1.0f, 1e-5f);
  EXPECT_EQ(d.FindCameraMode(4)->distance, 30.0f);
  qRdrFree(def);
}

TEST(MechDataRecord, AcquireCountsHoldersAndReleaseAnswersTheLast) {
  auto* d = new CMechData(9, "raskel");
  d->valid = 1;  // as set up
  EXPECT_EQ(CMechData::Acquire(9, false), d);
  EXPECT_EQ(CMechData::Acquire(9, true), d);
  // Two acquisitions make two holders; constructing the record counted none.
  EXPECT_EQ(d->refCount, 2);
  EXPECT_FALSE(d->Release());
  // Release only reports that the last holder has gone. The record still exists, and deleting it
  // is left to the caller.
  EXPECT_TRUE(d->Release());
  EXPECT_EQ(d->refCount, 0);
  delete d;
  // With false, Acquire only looks a record up: it answers null and lists nothing new.
  EXPECT_EQ(CMechData::Acquire(9, false), nullptr);
  EXPECT_EQ(int(gMechDataRecords.size()), 0);
}

TEST(MechDataRecord, AChassisWithoutItsModelIsShownOnceAndAnswersNull) {
  qErrSetEcho(0);
  MessageLog messages;
  EXPECT_EQ(CMechData::Acquire(5, true), nullptr);
  EXPECT_EQ(CMechData::ShowPendingMessages(), 1);
  EXPECT_EQ(messages.Boxes().size(), 1u);
  EXPECT_EQ(CMechData::Acquire(5, true), nullptr);
  EXPECT_EQ(CMechData::ShowPendingMessages(), 0);
  // The failed record stays in the list, which is how the second Acquire can answer null without
  // queueing another message.
  EXPECT_EQ(int(gMechDataRecords.size()), 1);  // listed, never set up again
  CMechData::ReloadAll();                      // an invalid record rebinds without a definition
  {
    // Starts as a non-null dummy that must not be dereferenced, so the check below proves that
    // CopyModelTree clears it even when there is nothing to copy.
    CMechSkin* skin = reinterpret_cast<CMechSkin*>(1);
    // Lives on the stack, so its block has to end before FreeAll, which would otherwise delete it
    // as a listed record.
    CMechData holder(6, "tsurev");  // no models: nothing to copy
    EXPECT_EQ(holder.CopyModelTree(&skin), nullptr);
    EXPECT_EQ(skin, nullptr);
    EXPECT_EQ(holder.CopyVariantTree(1), nullptr);
  }
  CMechData::FreeAll();
}

}  // namespace
