// The sample motions read the same keys from their text and from the motion archive.
#include <gtest/gtest.h>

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

}  // namespace
