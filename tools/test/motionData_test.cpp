// The sample motions read the same keys from their text and from the motion archive; the
// gaits put their feet down on the ground in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "../motionSample.h"
#include "core/plCore.h"
#include "qArchive.h"
#include "qError.h"
#include "qReader.h"
#include "qSIScript.h"
#include "qUtil.h"
#include "testSupport.h"

namespace {

TEST(MotionData, TextAndArchiveGiveTheSameKeys) {
  qErrSetEcho(0);
  qUtlInit();
  CQArchive a;
  ASSERT_TRUE(a.Create("motion.qbd"));
  for (const auto& [name, text] : motionsample::all()) {
    korv3test::writeFile("anims/" + name + ".qan", text);
    CQSIScript s;
    ASSERT_TRUE(s.ParseText(text)) << name;
    a.AddEntryWith(
        name.c_str(),
        [](plFileHandle f, void* u) -> uint32_t {
          const int64_t before = plFileSeek(f, 0, PL_SEEK_CURRENT);
          static_cast<CQSIScript*>(u)->Write(f);
          return uint32_t(plFileSeek(f, 0, PL_SEEK_CURRENT) - before);
        },
        &s);
  }
  a.Close();
  CQSIScript::AddPaths("anims");
  for (const auto& [name, text] : motionsample::all()) {
    CQSIScript fromText(name.c_str());
    ASSERT_TRUE(CQSIScript::OpenArchive("motion.qbd"));
    CQSIScript fromArchive(name.c_str());
    CQSIScript::CloseArchive();
    ASSERT_TRUE(fromText.valid && fromArchive.valid) << name;
    ASSERT_EQ(fromText.trackCount, fromArchive.trackCount);
    ASSERT_EQ(fromText.frameCount, fromArchive.frameCount);
    for (uint32_t t = 0; t < fromText.trackCount; ++t)
      for (uint32_t k = 0; k <= fromText.frameCount; ++k) {
        EXPECT_EQ(fromText.tracks[t]->translation[k].z, fromArchive.tracks[t]->translation[k].z);
        EXPECT_EQ(fromText.tracks[t]->rotation[k].w, fromArchive.tracks[t]->rotation[k].w);
      }
  }
  // The walk moves the hip toward -z.
  CQSIScript walk("threnn_walk");
  qVec3 early, late;
  walk.FindTrack("hip", true)->GetTranslation(walk.loopTime * 0.1f, &early);
  walk.FindTrack("hip", true)->GetTranslation(walk.loopTime * 0.6f, &late);
  EXPECT_LT(late.z, early.z);
  CQSIScript::ClearPaths();
  qPathListFreeDefault();
}

// Every key of a gait: a foot never sinks under its resting height (ankle 0.1 body units over
// the ground) whatever the hip's bob, and the feet take turns: each is lifted at some key
// while the other stands on the ground. A foot that follows the hip down into the ground
// touches down with the other at every bob, and the footfalls come in pairs. A planted foot
// is within the leg's reach of the thigh's joint: one out of reach hangs in the air where the
// stretched leg ends, and both feet lift at the ends of the stride together.
TEST(MotionData, TheGaitsSetTheirFeetDownInTurnAndNeverBelowTheGround) {
  qErrSetEcho(0);
  qUtlInit();
  const float rest = 0.1f * motionsample::kThrennScale, tolerance = 0.01f;
  for (const auto& [name, text] : motionsample::all()) {
    const bool gait = name == "threnn_walk" || name == "threnn_step" || name == "threnn_trot" || name == "threnn_run" ||
                      name == "threnn_limp";
    if (!gait) continue;
    CQSIScript s;
    ASSERT_TRUE(s.ParseText(text)) << name;
    const CQSITrack* hip = s.FindTrack("hip", true);
    const CQSITrack* feet[2] = {s.FindTrack("lfoot", true), s.FindTrack("rfoot", true)};
    ASSERT_TRUE(hip && feet[0] && feet[1]) << name;
    bool liftedAlone[2] = {false, false};
    for (uint32_t k = 0; k < s.frameCount; ++k) {
      float ankle[2];
      for (int i = 0; i < 2; ++i) {
        ankle[i] = hip->translation[k].y + feet[i]->translation[k].y;
        EXPECT_GE(ankle[i], rest - tolerance) << name << " key " << k << (i ? " right" : " left") << " foot";
        if (ankle[i] > rest + tolerance) continue;
        const float down = hip->translation[k].y - rest - ankle[i], along = feet[i]->translation[k].z;
        EXPECT_LE(std::sqrt(down * down + along * along), motionsample::kLegReach * motionsample::kThrennScale)
            << name << " key " << k << (i ? " right" : " left") << " foot is out of the leg's reach";
      }
      for (int i = 0; i < 2; ++i)
        if (ankle[i] > rest + 0.1f && ankle[1 - i] < rest + tolerance) liftedAlone[i] = true;
    }
    EXPECT_TRUE(liftedAlone[0] && liftedAlone[1]) << name << ": the feet do not take turns";
  }
}

}  // namespace

namespace {

// Standing, the arms and hands rest where the model has them; walking, trotting and running
// the hands swing along the arms against the legs (the left hand back while the left foot is
// ahead), further the faster the gait, while the shoulders, which carry the guns' firepoints,
// stay where the model puts them.
TEST(MotionData, TheGaitsSwingTheHandsAgainstTheLegsAndTheStandRestsThem) {
  qErrSetEcho(0);
  qUtlInit();
  for (const motionsample::Rig& rig : motionsample::kRigs) {
    SCOPED_TRACE(rig.name);
    const std::string n = rig.name;
    float lastSwing = 0;
    for (const std::string gait : {"stand", "walk", "trot", "run"}) {
      SCOPED_TRACE(gait);
      std::string text;
      for (const auto& [name, t] : motionsample::all())
        if (name == n + "_" + gait) text = t;
      CQSIScript s;
      ASSERT_TRUE(s.ParseText(text));
      const CQSITrack* arm[2] = {s.FindTrack("larm", true), s.FindTrack("rarm", true)};
      const CQSITrack* hand[2] = {s.FindTrack("lhand", true), s.FindTrack("rhand", true)};
      const CQSITrack* foot[2] = {s.FindTrack("lfoot", true), s.FindTrack("rfoot", true)};
      ASSERT_TRUE(arm[0] && arm[1] && hand[0] && hand[1] && foot[0] && foot[1]);
      float low = 1e9f, high = -1e9f;
      int against = 0, keys = 0;
      for (uint32_t k = 0; k < s.frameCount; ++k) {
        for (int side = 0; side < 2; ++side) {
          const float mirror = side == 0 ? 1.0f : -1.0f;
          const qVec3& a = arm[side]->translation[k];
          EXPECT_NEAR(a.x, mirror * rig.arm[0] * rig.scale, 1e-3f);
          EXPECT_NEAR(a.y, rig.arm[1] * rig.scale, 1e-3f);
          EXPECT_NEAR(a.z, rig.arm[2] * rig.scale, 1e-3f);
          EXPECT_NEAR(hand[side]->translation[k].x, mirror * rig.hand[0] * rig.scale, 1e-3f);
        }
        const float z = hand[0]->translation[k].z / rig.scale;
        low = std::min(low, z);
        high = std::max(high, z);
        const float footAhead = foot[1]->translation[k].z - foot[0]->translation[k].z;
        const float handBehind = hand[0]->translation[k].z - hand[1]->translation[k].z;
        if (std::fabs(footAhead) > 0.01f) {
          ++keys;
          if ((footAhead > 0) == (handBehind > 0)) ++against;
        }
      }
      if (gait == "stand") {
        EXPECT_NEAR(low, rig.hand[2], 1e-4f);
        EXPECT_NEAR(high, rig.hand[2], 1e-4f);
        continue;
      }
      EXPECT_EQ(against, keys);
      EXPECT_GT(high - low, lastSwing) << "swings further than the slower gait";
      lastSwing = high - low;
    }
  }
}

}  // namespace
