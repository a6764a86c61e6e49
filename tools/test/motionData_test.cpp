// The sample motions read the same keys from their text and from the motion archive; the
// gaits put their feet down on the ground in turn.
#include <gtest/gtest.h>

#include <cmath>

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
