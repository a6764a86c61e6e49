// Scripted animations: the time mapping, text and binary forms, lookups and resampling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/plCore.h"
#include "qArchive.h"
#include "qError.h"
#include "qReader.h"
#include "qSIScript.h"
#include "qUtil.h"
#include "testSupport.h"

namespace {

// Two objects over `frames` frames; hip moves 1 unit in -z per frame.
std::string walkText(int frames) {
  std::string s;
  for (int f = 0; f < frames; ++f) {
    s += "Frame " + std::to_string(f) + "\n";
    s += " Object hip Scaling 1 1 1 Rotation 0 0 0 Translation 0 0 " + std::to_string(-f) + "\n";
    // The foot turns by 0.1 rad more in each frame, so neighbouring rotation keys differ and a key
    // stored in the wrong place shows up.
    s += " Object lfoot Scaling 1 1 1 Rotation 0 " + std::to_string(0.1 * f) + " 0 Translation 1 0 0\n";
  }
  return s;
}

// The archive and the search paths belong to the module and outlive a single script, so TearDown
// drops them to keep one test from steering the loads of the next. Clearing the error records in
// SetUp lets a test count only its own reports.
class SiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qErrSetEcho(0);
    qErrClearRecords();
    qUtlInit();
  }
  void TearDown() override {
    CQSIScript::CloseArchive();
    CQSIScript::ClearPaths();
    qPathListFreeDefault();
  }
};

TEST_F(SiTest, TextTimingIsThirtyFramesPerSecond) {
  CQSIScript s;
  ASSERT_TRUE(s.ParseText(walkText(10)));
  EXPECT_EQ(s.frameCount, 10u);
  EXPECT_EQ(s.trackCount, 2u);
  EXPECT_FLOAT_EQ(s.loopTime, 10.0f / 30.0f);
  EXPECT_FLOAT_EQ(s.frameRate, 30.0f);
  qVec3 p;
  // A quarter of the loop over 10 frames is key position 2.5, so z lies halfway between -2 and -3.
  s.FindTrack("hip", true)->GetTranslation(s.loopTime * 0.25f, &p);  // between keys 2 and 3
  EXPECT_NEAR(p.z, -2.5f, 1e-4f);
}

TEST_F(SiTest, TimeMappingLoopingAndNot) {
  CQSIScript s;
  ASSERT_TRUE(s.ParseText(walkText(10)));
  s.SetLoopTime(1.0f);
  // At t = 0 the mapping takes its early exit with keys 0 and 1. At t = 1 the looping script wraps
  // to position 0 by the general path, where both keys are 0. At t = 1.5 half the loop is 5 of 10
  // frames when looping and 4.5 of 9 when not.
  const struct {
    bool looping;
    float t;
    int a, b;
    float fraction;
  } cases[] = {
      {true, 0.0f, 0, 1, 0},  {true, 1.0f, 0, 0, 0},   {true, 1.5f, 5, 5, 0},     {true, 0.25f, 2, 3, 0.5f},
      {false, 0.0f, 0, 1, 0}, {false, 1.0f, 9, 10, 0}, {false, 1.5f, 4, 5, 0.5f},
  };
  for (const auto& c : cases) {
    s.looping = c.looping;
    // Forced, because looping has just changed and an unchanged t would otherwise keep the old
    // keys.
    s.SetTime(c.t, true);
    EXPECT_EQ(s.keyA, c.a) << c.looping << " " << c.t;
    EXPECT_EQ(s.keyB, c.b) << c.looping << " " << c.t;
    EXPECT_NEAR(s.fraction, c.fraction, 1e-5f) << c.looping << " " << c.t;
  }
  s.looping = 0;
  qVec3 p;
  s.FindTrack("hip", true)->GetTranslation(1.0f, &p);  // key F - 1
  EXPECT_FLOAT_EQ(p.z, -9.0f);
}

TEST_F(SiTest, KeywordOrderAndExtraTokensReadTheSameKeys) {
  const char* a = "Frame 0 Object hip Scaling 1 1 1 Rotation 0.1 0.2 0.3 Translation 1 2 3";
  // Keywords match by their beginning, so "FrameX" and "ObjectY" count. Stray words are skipped,
  // and the different scaling must make no difference because its values are not kept.
  const char* b = "FrameX 7 ObjectY hip junk Translation 1 2 3 more Rotation 0.1 0.2 0.3 Scaling 2 2 2 tail";
  CQSIScript sa, sb;
  ASSERT_TRUE(sa.ParseText(a));
  ASSERT_TRUE(sb.ParseText(b));
  const CQSITrack* ta = sa.tracks[0];
  const CQSITrack* tb = sb.tracks[0];
  EXPECT_STREQ(tb->name, "hip");
  // One frame gives two keys, the second being the closing copy of the first.
  for (int k = 0; k <= 1; ++k) {
    EXPECT_FLOAT_EQ(ta->translation[k].y, tb->translation[k].y);
    EXPECT_FLOAT_EQ(ta->rotation[k].w, tb->rotation[k].w);
    EXPECT_FLOAT_EQ(ta->rotation[k].z, tb->rotation[k].z);
  }
  // The key is qz * qy * qx, normalised.
  const float c = std::cos(0.15f), sn = std::sin(0.15f);
  const CQSITrack* only = sa.tracks[0];
  EXPECT_NEAR(only->rotation[0].w * only->rotation[0].w + only->rotation[0].x * only->rotation[0].x +
                  only->rotation[0].y * only->rotation[0].y + only->rotation[0].z * only->rotation[0].z,
              1.0f, 1e-5f);
  CQSIScript sx;
  ASSERT_TRUE(sx.ParseText("Frame 0 Object a Rotation 0.3 0 0 Translation 0 0 0 Scaling 1 1 1"));
  EXPECT_NEAR(sx.tracks[0]->rotation[0].w, c, 1e-5f);
  EXPECT_NEAR(sx.tracks[0]->rotation[0].x, sn, 1e-5f);
}

TEST_F(SiTest, BadTextIsRefused) {
  // The cases cover refusals before any track is allocated and refusals in the middle of an
  // object. In the last one the third scaling number is the word "Rotation", which does not
  // convert.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"", false},
      {"Object hip Scaling 1 1 1", false},                         // no frame
      {"Frame 0", false},                                          // no object
      {"Frame 0 Object hip Scaling 1 1 1 Rotation 0 0 0", false},  // ends inside
      {"Frame 0 Object a Scaling 1 1 1 Rotation 0 0 0 Translation 0 0 0 "
       "Frame 1 Object a Scaling 1 1 1 Rotation 0 0 0 Translation 0 0 0 Object b",
       false},                                                                   // more objects
      {"Frame 0 Object a Scaling 1 1 Rotation 0 0 0 Translation 0 0 0", false},  // missing number
  };
  for (const auto& c : cases) {
    CQSIScript s;
    EXPECT_EQ(s.ParseText(c.text), c.ok) << c.text;
    // A refused text leaves no half-filled tracks behind, whichever pass noticed the fault.
    EXPECT_EQ(s.trackCount, 0u);
  }
}

TEST_F(SiTest, AFrameWithFewerObjectsRepeatsThePreviousKeys) {
  CQSIScript s;
  ASSERT_TRUE(
      s.ParseText("Frame 0 Object a Scaling 1 1 1 Rotation 0 0 0 Translation 1 0 0"
                  " Object b Scaling 1 1 1 Rotation 0 0 0 Translation 5 0 0"
                  " Frame 1 Object a Scaling 1 1 1 Rotation 0 0 0 Translation 2 0 0"));
  // Object b is absent from frame 1, so its key from frame 0 is carried over, while a keeps the
  // value it was given.
  EXPECT_FLOAT_EQ(s.tracks[1]->translation[1].x, 5.0f);
  EXPECT_FLOAT_EQ(s.tracks[0]->translation[1].x, 2.0f);
  EXPECT_FLOAT_EQ(s.tracks[0]->translation[2].x, 1.0f);  // key F is key 0
}

TEST_F(SiTest, LongNamesAreCut) {
  const std::string longName(100, 'n');
  CQSIScript s;
  ASSERT_TRUE(s.ParseText("Frame 0 Object " + longName + " Scaling 1 1 1 Rotation 0 0 0 Translation 0 0 0"));
  EXPECT_EQ(std::string(s.tracks[0]->name), std::string(66, 'n'));
  CQSIScript named;
  // The script's own name is cut to 66 characters and no longer matches the file, so this load
  // succeeds through the full path it was given.
  korv3test::writeFile(longName + ".qan", walkText(2));
  ASSERT_TRUE(named.Load((longName + ".qan").c_str()));
  EXPECT_EQ(std::string(named.name), std::string(66, 'n'));
}

TEST_F(SiTest, FindTrackIgnoresCase) {
  CQSIScript s;
  ASSERT_TRUE(
      s.ParseText("Frame 0 Object Toe_L Translation 0 0 0 Rotation 0 0 0 Scaling 1 1 1"
                  " Object toe Translation 0 0 0 Rotation 0 0 0 Scaling 1 1 1"));
  // Without exact matching "TOE" is the start of "Toe_L", which comes first. The exact lookup
  // passes over it and finds the second track.
  EXPECT_EQ(s.FindTrack("TOE", false), s.tracks[0]);
  EXPECT_EQ(s.FindTrack("TOE", true), s.tracks[1]);
  // A name longer than the track's own does not match it: "toes" is not the start of "toe".
  EXPECT_EQ(s.FindTrack("toes", false), nullptr);
  // Both lookups marked their tracks as used, so nothing is freed. The 2 is the number of slots.
  EXPECT_EQ(s.FreeUnusedTracks(), 2);
  EXPECT_NE(s.tracks[0], nullptr);
}

TEST_F(SiTest, ResamplingTenToTwentyFrames) {
  CQSIScript s;
  ASSERT_TRUE(s.ParseText(walkText(10)));
  s.SetLoopTime(1.0f);
  // A scale other than 1 shows that resampling ignores it and puts it back to 1. If it took part,
  // new key 3 would be sampled at 0.3 s and not at 0.15 s.
  s.timeScale = 2.0f;
  ASSERT_TRUE(s.SetFrameCount(20));
  EXPECT_EQ(s.frameCount, 20u);
  EXPECT_FLOAT_EQ(s.timeScale, 1.0f);
  EXPECT_FLOAT_EQ(s.loopTime, 1.0f);
  const CQSITrack* hip = s.tracks[0];
  EXPECT_FLOAT_EQ(hip->translation[20].z, hip->translation[0].z);
  // New key 3 lies at 3 / 20 s, which is position 1.5 among the old 10 keys.
  EXPECT_NEAR(hip->translation[3].z, -1.5f, 1e-4f);
  EXPECT_FALSE(s.SetFrameCount(0));
}

TEST_F(SiTest, VelocityKeys) {
  CQSIScript s;
  ASSERT_TRUE(s.ParseText(walkText(4)));
  qVec3 v;
  s.tracks[0]->GetVelocity(0.05f, &v);
  EXPECT_EQ(v.z, 0.0f);  // no velocity keys: zero
  ASSERT_TRUE(s.ComputeVelocity(s.tracks[0]));
  // The hip moves -1 per frame at 30 frames per second.
  EXPECT_FLOAT_EQ(s.tracks[0]->velocity[2].z, -30.0f);
  EXPECT_FALSE(s.ComputeVelocity(nullptr));
  ASSERT_TRUE(s.FreeVelocity(s.tracks[0]));
  EXPECT_EQ(s.tracks[0]->velocity, nullptr);
}

TEST_F(SiTest, BadLoopTimeIsReportedAndIgnored) {
  CQSIScript s;
  ASSERT_TRUE(s.ParseText(walkText(3)));
  s.SetLoopTime(0.0f);
  EXPECT_EQ(qErrCount("CQSIScript::SetLoopTime( t=0.00 )"), 1);
  // Three frames at 30 per second: the timing set by ParseText is still there.
  EXPECT_FLOAT_EQ(s.loopTime, 0.1f);
}

TEST_F(SiTest, BinaryWrittenReadAndWrittenAgainIsIdentical) {
  CQSIScript s;
  ASSERT_TRUE(s.ParseText(walkText(6)));
  s.cycleDistance = 4.5f;
  s.rateFactor = 0.75f;
  // Only the hip gets velocities, so the file holds one track of each mask and the reader must
  // handle both.
  s.ComputeVelocity(s.tracks[0]);
  plFileHandle f = plFileCreate("walk.bin");
  ASSERT_TRUE(s.Write(f));
  plFileClose(f);
  const auto first = korv3test::readBytes("walk.bin");
  // The header is six 4-byte fields. Each track adds its name length, name and mask, then 7 keys
  // for 6 frames: 12 bytes for a translation or velocity and 16 for a rotation. That makes 24 +
  // 291 + 209 = 524 bytes.
  EXPECT_EQ(first.size(), 24u + (4 + 3 + 4 + 7 * 12 * 2 + 7 * 16) + (4 + 5 + 4 + 7 * 12 + 7 * 16));
  CQSIScript back;
  f = plFileOpenRead("walk.bin");
  ASSERT_TRUE(back.Read(f));
  plFileClose(f);
  EXPECT_EQ(back.frameCount, 6u);
  EXPECT_FLOAT_EQ(back.cycleDistance, 4.5f);
  EXPECT_FLOAT_EQ(back.rateFactor, 0.75f);
  EXPECT_STREQ(back.tracks[1]->name, "lfoot");
  EXPECT_EQ(back.tracks[1]->velocity, nullptr);
  f = plFileCreate("walk2.bin");
  ASSERT_TRUE(back.Write(f));
  plFileClose(f);
  // Equal bytes cover every stored field at once, including those not checked one by one above.
  EXPECT_EQ(korv3test::readBytes("walk2.bin"), first);
}

// Keys are read a block at a time (340 translations or velocities, 255 rotations): scripts of
// 254, 255, 339, 340, 341 and 701 keys (a key more than frames) end just before, on and after
// a block's end or span several, and come back key for key.
TEST_F(SiTest, LongScriptsReadBackKeyForKey) {
  for (const int frames : {253, 254, 338, 339, 340, 700}) {
    CQSIScript s;
    ASSERT_TRUE(s.ParseText(walkText(frames))) << frames;
    ASSERT_TRUE(s.ComputeVelocity(s.tracks[0])) << frames;
    plFileHandle f = plFileCreate("long.bin");
    ASSERT_TRUE(s.Write(f)) << frames;
    plFileClose(f);
    CQSIScript back;
    f = plFileOpenRead("long.bin");
    ASSERT_TRUE(back.Read(f)) << frames;
    plFileClose(f);
    ASSERT_EQ(back.frameCount, s.frameCount) << frames;
    for (int t = 0; t < 2; ++t)
      for (uint32_t k = 0; k <= s.frameCount; ++k) {
        const CQSITrack& a = *s.tracks[t];
        const CQSITrack& b = *back.tracks[t];
        // Compared as bytes because the floats travel as bit patterns and must return without any
        // rounding.
        ASSERT_EQ(std::memcmp(&a.translation[k], &b.translation[k], sizeof(qVec3)), 0)
            << frames << " " << t << " " << k;
        ASSERT_EQ(std::memcmp(&a.rotation[k], &b.rotation[k], sizeof a.rotation[k]), 0)
            << frames << " " << t << " " << k;
        if (t == 0) {
          ASSERT_EQ(std::memcmp(&a.velocity[k], &b.velocity[k], sizeof(qVec3)), 0) << frames << " " << k;
        }
      }
    EXPECT_EQ(back.tracks[1]->velocity, nullptr) << frames;
  }
}

// Reading takes the file a block at a time; what it did not use is given back, so whoever
// reads the handle next starts right after the script.
TEST_F(SiTest, ScriptsReadOneAfterAnotherFromOneFile) {
  CQSIScript a, b;
  ASSERT_TRUE(a.ParseText(walkText(6)));
  ASSERT_TRUE(b.ParseText(walkText(3)));
  plFileHandle f = plFileCreate("two.bin");
  ASSERT_TRUE(a.Write(f));
  ASSERT_TRUE(b.Write(f));
  // A marker behind both scripts: it reads back correctly only if the second script ended exactly
  // at its last byte.
  const uint8_t tail[4] = {1, 2, 3, 4};
  ASSERT_TRUE(plFileWrite(f, tail, 4, nullptr));
  plFileClose(f);
  f = plFileOpenRead("two.bin");
  CQSIScript first, second;
  // Read may use everything up to the end of the file, so the second script lies within the first
  // one's limit. Only the counts in the header tell it where to stop.
  ASSERT_TRUE(first.Read(f));
  ASSERT_TRUE(second.Read(f));
  uint8_t got[4] = {};
  uint32_t n = 0;
  EXPECT_TRUE(plFileRead(f, got, 4, &n));
  plFileClose(f);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::memcmp(got, tail, 4), 0);
  EXPECT_EQ(first.frameCount, 6u);
  EXPECT_EQ(second.frameCount, 3u);
  EXPECT_STREQ(second.tracks[1]->name, "lfoot");
}

TEST_F(SiTest, DamagedBinaryIsRefused) {
  CQSIScript s;
  ASSERT_TRUE(s.ParseText(walkText(2)));
  plFileHandle f = plFileCreate("ok.bin");
  s.Write(f);
  plFileClose(f);
  const auto good = korv3test::readBytes("ok.bin");
  // Returns a copy of the good file with the 32-bit field at byte `at` replaced, low byte first as
  // in the format, so each case has a single fault.
  auto with = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good;
    for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
    return b;
  };
  // The first track's mask follows the 24-byte header, the 4-byte name length and the 3 letters of
  // "hip".
  const size_t mask = 24 + 4 + 3;
  // Offsets 0, 8 and 12 are the version, frame and track counts, and 24 is the first name length.
  // The good file has 216 bytes, so the large counts fail the size check before allocation. The
  // file cut by one byte passes that check and fails only in the last rotations.
  const std::vector<uint8_t> cases[] = {
      with(0, 3),                                          // version
      with(8, 0),                                          // no frames
      with(8, 1000000),                                    // frames beyond the file
      with(12, 0x40000000),                                // tracks beyond the file
      with(24, 999),                                       // name beyond the file
      with(mask, 8 | 4 | 1),                               // unknown mask bit
      with(mask, 4),                                       // no translations
      std::vector<uint8_t>(good.begin(), good.end() - 1),  // cut short
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    korv3test::writeFile("bad.bin", std::string(cases[i].begin(), cases[i].end()));
    CQSIScript b;
    f = plFileOpenRead("bad.bin");
    EXPECT_FALSE(b.Read(f)) << i;
    plFileClose(f);
    // Holds for files refused at the header and for those whose tracks were already allocated and
    // had to be freed again.
    EXPECT_EQ(b.trackCount, 0u);
  }
  // Without rotations the keys are identities.
  auto noRotation = with(mask, 8);
  korv3test::writeFile("norot.bin", std::string(noRotation.begin(), noRotation.end()));
  CQSIScript b;
  // The first leftover float is a w near 1. Its bits taken as a name length give over a billion,
  // far more than the bytes left.
  f = plFileOpenRead("norot.bin");
  EXPECT_FALSE(b.Read(f));  // the rotation bytes that follow are read as the next track
  plFileClose(f);
}

TEST_F(SiTest, ArchiveFirstThenPathsThenThePath) {
  CQSIScript text;
  ASSERT_TRUE(text.ParseText(walkText(5)));
  // A loop time that differs from 30 frames per second, so the last check on the archive script
  // can tell whether the stored time was replaced.
  text.SetLoopTime(2.0f);
  // The archive holds the binary form of "walk"; the path list a different text "walk.qan".
  {
    CQArchive a;
    ASSERT_TRUE(a.Create("motion.qbd"));
    a.AddEntryWith(
        "walk",
        [](plFileHandle f, void* u) -> uint32_t {
          auto* s = static_cast<CQSIScript*>(u);
          // The callback reports how many bytes it wrote, taken as the difference of the file
          // positions around Write.
          const int64_t before = plFileSeek(f, 0, PL_SEEK_CURRENT);
          s->Write(f);
          return uint32_t(plFileSeek(f, 0, PL_SEEK_CURRENT) - before);
        },
        &text);
    a.Close();
  }
  korv3test::writeFile("anims/walk.qan", walkText(3));
  CQSIScript::AddPaths("anims");
  // No archive is open yet, so the name is found through the search path. The frame counts, 3 in
  // the text and 5 in the archive, tell which source was used.
  CQSIScript fromText("walk");
  ASSERT_TRUE(fromText.valid);
  EXPECT_EQ(fromText.frameCount, 3u);
  ASSERT_TRUE(CQSIScript::OpenArchive("motion.qbd"));
  // The entry was added as "walk", so this also shows that the archive lookup ignores case.
  CQSIScript fromArchive("WALK");
  ASSERT_TRUE(fromArchive.valid);
  EXPECT_EQ(fromArchive.frameCount, 5u);
  EXPECT_FLOAT_EQ(fromArchive.loopTime, 5.0f / 30.0f);  // loading by name sets 30 fps
  // The name is in none of the three places, so the constructor clears valid and files one report.
  CQSIScript missing("nothing_here");
  EXPECT_FALSE(missing.valid);
  EXPECT_EQ(qErrCount("Script (nothing_here) not loaded"), 1);
  EXPECT_FALSE(CQSIScript::OpenArchive("none.qbd"));
  CQSIScript copy(fromText);
  // A copy shares the key arrays and does not free them. It is declared after fromText and so is
  // destroyed before it, while the keys still exist.
  EXPECT_EQ(copy.tracks[0]->translation, fromText.tracks[0]->translation);
  EXPECT_EQ(copy.tracks[0]->ownsKeys, 0);
}

}  // namespace

namespace {

TEST_F(SiTest, StartFrameMirrorAndSwap) {
  CQSIScript s;
  ASSERT_TRUE(s.ParseText(walkText(5)));
  ASSERT_TRUE(s.SetStartFrame(2));
  EXPECT_FLOAT_EQ(s.tracks[0]->translation[0].z, -2.0f);
  // With 5 frames starting at old frame 2, key 3 takes old key (3 + 2) % 5 = 0. Key 5 closes the
  // loop and equals the new key 0.
  EXPECT_FLOAT_EQ(s.tracks[0]->translation[3].z, 0.0f);
  EXPECT_FLOAT_EQ(s.tracks[0]->translation[5].z, -2.0f);
  EXPECT_FALSE(s.SetStartFrame(5));
  CQSITrack* foot = s.FindTrack("lfoot", true);
  const qQuat before = foot->rotation[1];
  // 5 is the index of the closing key, so both ends of the loop are mirrored and stay equal.
  foot->Mirror(5);
  EXPECT_FLOAT_EQ(foot->translation[0].x, -1.0f);
  EXPECT_FLOAT_EQ(foot->translation[5].x, -1.0f);
  foot->Mirror(5);  // twice gives back the keys
  EXPECT_NEAR(foot->rotation[1].w, before.w, 1e-5f);
  EXPECT_NEAR(std::fabs(foot->rotation[1].y), std::fabs(before.y), 1e-5f);
  s.tracks[0]->SwapKeys(s.tracks[1]);
  EXPECT_STREQ(s.tracks[0]->name, "hip");
  // The hip now has the foot's translation, whose x is 1 again after two mirrorings. The keys
  // changed places while the names stayed.
  EXPECT_FLOAT_EQ(s.tracks[0]->translation[0].x, 1.0f);
  EXPECT_FLOAT_EQ(s.tracks[1]->translation[0].z, -2.0f);
}

}  // namespace

namespace {

TEST_F(SiTest, TransformsAndBlends) {
  CQSIScript s;
  ASSERT_TRUE(s.ParseText(walkText(4)));
  s.SetLoopTime(1.0f);
  CQSITrack* hip = s.tracks[0];
  CQSITrack* foot = s.tracks[1];
  s.ComputeVelocity(hip);
  qMat34 shift = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}};
  qMat34 turn = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0}};  // x goes to -z
  hip->SetTransform(&shift, false);
  hip->SetTransform(&turn, true);  // turn first, then the old shift
  qVec3 p;
  hip->GetTranslation(0.5f, &p);  // (0, 0, -2) turned: (-2, 0, 0), shifted: (8, 0, 0)
  EXPECT_NEAR(p.x, 8.0f, 1e-4f);
  EXPECT_NEAR(p.z, 0.0f, 1e-4f);
  qQuat q;
  hip->GetRotation(0.5f, &q);  // rotations are not transformed
  EXPECT_FLOAT_EQ(q.w, 1.0f);
  // BlendVelocity does not apply transforms but GetVelocity does, so the transform must be off for
  // the two to be compared below.
  hip->SetTransform(nullptr, false);
  s.SetTimeScale(2.0f);
  qVec3 v;
  foot->BlendVelocity(0.25f, hip, 0.5f, &v);  // the foot has no velocity keys: zero stands in
  qVec3 hv;
  hip->GetVelocity(0.25f, &hv);
  // Both results contain the time scale of 2, so it cancels and only the blend weight of one half
  // remains.
  EXPECT_NEAR(v.z, hv.z * 0.5f, 1e-4f);
  qVec3 mid;
  foot->BlendTranslation(0.25f, hip, 0.5f, &mid);
  EXPECT_NEAR(mid.x, 0.5f, 1e-5f);  // halfway between x = 1 and x = 0
}

}  // namespace
