// Mech motions: clocks and speed rules, preparing cycles, sampling parts, blends and one-shots.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "mech/mechAnim.h"
#include "motionFixture.h"
#include "qArchive.h"
#include "qError.h"
#include "qReader.h"
#include "qUtil.h"

namespace {

using motionfixture::script;
using motionfixture::ScriptSpec;

// Builds looping motions, blends of two and one-shot motions from small generated scripts, then
// checks their clocks, speeds and sampled poses. A test writes a script into a directory of its
// own process, Create finds it by its bare name on the search path set in SetUp, and the Get calls
// read the pose at the current clock. The clock runs in played time: clock times timeScale is the
// place in the script's loop, which is why many checks compare that product and not the clock. The
// tests own what Create returns.
class MechAnim : public ::testing::Test {
 protected:
  std::string dir;
  void SetUp() override {
    // Some tests provoke errors on purpose, so the echo is off and the records start empty.
    qErrSetEcho(0);
    qErrClearRecords();
    qUtlInit();
    // The process id keeps test programs that run side by side from overwriting each other's
    // scripts.
    dir = ::testing::TempDir() + "mechAnim" + std::to_string(getpid()) + "/";
    plMkdirs(dir.c_str());
    CQSIScript::AddPaths(dir.c_str());
  }
  void TearDown() override {
    // The search path outlives the fixture, so it is cleared for the next test.
    CQSIScript::ClearPaths();
    qPathListFreeDefault();
  }
  // Adds the .qan ending that Create's callers leave out. A failed ASSERT returns only from this
  // helper, and the test goes on.
  void write(const char* name, const std::string& text) {
    ASSERT_TRUE(plWriteFileAtomic((dir + name + ".qan").c_str(), text));
  }
};

// Position of the hip at the motion's current clock; the rotation is not asked for.
qVec3 hip(CBodyMotion& m) {
  qVec3 p{};
  m.GetHip(&p, nullptr);
  return p;
}

TEST_F(MechAnim, ScriptsThatAreNoBodyMotionGiveNull) {
  const struct {
    const char* what;
    ScriptSpec spec;
    // Text that an error record must contain. A missing hip or torso shows up as a null address in
    // the message.
    const char* report;
  } cases[] = {
      {"no lfoot", {.skip = "lfoot"}, "Motion (m"},  {"no rfoot", {.skip = "rfoot"}, "Motion (m"},
      {"no hip", {.skip = "hip"}, "hip=0x00000000"}, {"no torso", {.skip = "torso"}, "torso=0x00000000"},
      {"one frame", {.frames = 1}, "is no motion"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that a report left by the one before cannot satisfy the count.
    qErrClearRecords();
    write("m", script(c.spec));
    EXPECT_EQ(CBodyMotion::Create("m", 60, 5), nullptr) << c.what;
    EXPECT_EQ(CCannedMotion::Create("m", 60), nullptr) << c.what;
    EXPECT_GE(qErrCount(c.report), 1) << c.what;
  }
  EXPECT_EQ(CBodyMotion::Create("absent", 60, 5), nullptr);
  EXPECT_EQ(CBodyMotionBlend::Create(nullptr, nullptr), nullptr);
}

TEST_F(MechAnim, PrepareMeasuresRebasesAndResamples) {
  // The script has 20 keys, and Create is asked for 60 frames at a reference speed of 6.
  write("walk", script({.frames = 20, .stride = 3.0f, .rearKey = 5}));
  std::unique_ptr<CBodyMotion> m(CBodyMotion::Create("walk", 60, 6.0f));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->frameCount, 60u);
  // The hip is measured over 19 of the 20 steps, so a stride of 3 gives 2.85.
  EXPECT_NEAR(m->cycleDistance, 3.0f * 19 / 20, 1e-4f);  // key 0 to key F-1
  // The time scale at which the hip moves at the reference speed. Unscaled it covers 2.85 in 0.667
  // s, or 4.275 a second, and 4.275 x 1.404 gives 6.
  EXPECT_NEAR(m->rateFactor, 6.0f * m->loopTime / m->cycleDistance, 1e-5f);
  // Resampling to 60 frames leaves the loop's duration as it was.
  EXPECT_NEAR(m->loopTime, 20.0f / 30.0f, 1e-5f);
  // The rearmost left-foot key (script key 5, z = -0.8) is now the first.
  EXPECT_NEAR(m->parts[CBodyMotion::kLFoot]->translation[0].z, -0.8f, 1e-4f);
  // Only the body's tracks survive.
  int present = 0;
  // Dropped tracks leave null entries within trackCount. The four that remain are the hip, the
  // torso and the two feet, without which Create gives null.
  for (uint32_t i = 0; i < m->trackCount; ++i) present += m->tracks[i] != nullptr;
  EXPECT_EQ(present, 4);
}

// Archive callback that writes the script passed as user and returns the number of bytes written.
// The size is a difference of two file positions because the entry need not begin at the start of
// the file.
uint32_t writeScript(plFileHandle file, void* user) {
  const int64_t before = plFileSeek(file, 0, PL_SEEK_CURRENT);
  static_cast<CQSIScript*>(user)->Write(file);
  return uint32_t(plFileSeek(file, 0, PL_SEEK_CURRENT) - before);
}

TEST_F(MechAnim, HipMovesAtTheReferenceSpeedTimesTheRatio) {
  // A binary script carries its stride as the cycle distance, as the motion archive does.
  CQSIScript source;
  ASSERT_TRUE(source.ParseText(script({.frames = 20, .stride = 4.0f})));
  // Set by hand to the full stride. Measured from the keys it would be 4 x 19 / 20 = 3.8, so the 4
  // expected below shows that the stored value was used.
  source.cycleDistance = 4.0f;
  const std::string archivePath = dir + "motions.qar";
  {
    CQArchive archive;
    ASSERT_TRUE(archive.Create(archivePath.c_str()));
    archive.AddEntryWith("walk", writeScript, &source);
    ASSERT_TRUE(archive.Close());
  }
  ASSERT_TRUE(CQSIScript::OpenArchive(archivePath.c_str()));
  std::unique_ptr<CBodyMotion> m(CBodyMotion::Create("walk", 60, 5.0f));
  // Closed before the motion is sampled, so nothing read below may depend on the open archive.
  CQSIScript::CloseArchive();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cycleDistance, 4.0f);
  for (float ratio : {1.0f, 0.5f, 1.5f}) {
    m->SetSpeed(ratio);
    // Over a third of a cycle (no wrap), the hip covers ratio x reference speed x time.
    const float cycle = m->loopTime / m->timeScale;
    // Starting at a tenth of the cycle and going on for a third ends near 0.43, short of the wrap
    // that would spoil the difference. At ratio 1 a cycle of 4 units at speed 5 lasts 0.8 s.
    m->SetClock(0.1f * cycle);
    const float z0 = hip(*m).z;
    m->Advance(cycle / 3);
    const float z1 = hip(*m).z;
    // The hip travels towards negative z, so the earlier position is the greater one and the
    // velocity below is negative.
    EXPECT_NEAR((z0 - z1) / (cycle / 3), 5.0f * ratio, 0.01f * 5.0f * ratio) << ratio;
    qVec3 v{7, 7, 0};
    m->GetHipVelocity(&v);
    EXPECT_NEAR(v.z, -5.0f * ratio, 0.01f * 5.0f * ratio) << ratio;
    EXPECT_EQ(v.x, 7.0f);  // only z is written
  }
}

TEST_F(MechAnim, ClockAndSpeedEdges) {
  write("stand", script({.frames = 12, .stride = 0.5f}));  // under 1: a standing pose
  std::unique_ptr<CBodyMotion> m(CBodyMotion::Create("stand", 60, 5.0f));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->cycleDistance, 0.0f);
  // With no distance to divide by, the factor is 1 and the speed ratio itself becomes the time
  // scale.
  EXPECT_EQ(m->rateFactor, 1.0f);
  m->SetSpeed(0.7f);
  EXPECT_FLOAT_EQ(m->timeScale, 0.7f);
  // The phase survives a change of speed.
  m->SetClock(0.3f);
  m->SetSpeed(1.4f);
  // The place in the script is 0.3 x 0.7 = 0.21. At scale 1.4 the clock must therefore be 0.15,
  // the value that is still there after the stop below.
  EXPECT_FLOAT_EQ(m->clock * m->timeScale, 0.3f * 0.7f);
  // Speed 0 stops the script and leaves the clock; sampling then reads the first key.
  m->SetSpeed(0);
  EXPECT_EQ(m->timeScale, 0.0f);
  EXPECT_FLOAT_EQ(m->clock, 0.15f);
  EXPECT_FLOAT_EQ(hip(*m).y, m->parts[CBodyMotion::kHip]->translation[0].y);
  m->footTimes[0] = 0.2f;
  m->SetSpeed(2);
  m->SetClockFromFootTime(0);
  EXPECT_FLOAT_EQ(m->clock, 0.4f);
  // Index -1 names no foot time and puts the clock back to the start.
  m->SetClockFromFootTime(-1);
  EXPECT_EQ(m->clock, 0.0f);
}

TEST_F(MechAnim, FootTimesAreCrossingsHalfALoopApart) {
  write("walk", script({.frames = 20}));
  std::unique_ptr<CBodyMotion> m(CBodyMotion::Create("walk", 60, 5.0f));
  ASSERT_NE(m, nullptr);
  const float best = m->FindFootTimes();
  EXPECT_LT(best, 0.2f);
  const float h = m->loopTime / 2;
  EXPECT_NEAR(std::fabs(m->footTimes[1] - m->footTimes[0]), h, 1e-5f);
  // The third time lies a quarter loop after the earlier crossing: with a loop of 0.667 s, 0.167 s
  // later.
  EXPECT_NEAR(m->footTimes[2], std::min(m->footTimes[0], m->footTimes[1]) + h / 2, 1e-5f);
  qVec3 l, r;
  m->parts[CBodyMotion::kLFoot]->GetTranslation(m->footTimes[0], &l);
  m->parts[CBodyMotion::kRFoot]->GetTranslation(m->footTimes[0], &r);
  // Absolute values are compared, so one foot as far in front as the other is behind also counts
  // as a crossing.
  EXPECT_LT(std::fabs(std::fabs(l.z) - std::fabs(r.z)), 0.2f);
}

TEST_F(MechAnim, HipVelocityOverAThousandReadsZeroOnlyFromASingleMotion) {
  write("dash", script({.frames = 10, .stride = 6000.0f}));
  std::unique_ptr<CBodyMotion> a(CBodyMotion::Create("dash", 60, 3000.0f));
  std::unique_ptr<CBodyMotion> b(CBodyMotion::Create("dash", 60, 3000.0f));
  ASSERT_TRUE(a && b);
  std::unique_ptr<CBodyMotionBlend> blend(CBodyMotionBlend::Create(a.get(), b.get()));
  ASSERT_NE(blend, nullptr);
  a->SetSpeed(1);
  blend->SetSpeed(1);
  a->SetClock(0.05f);
  blend->SetClock(0.05f);
  // The blend's vector starts at ones to show that it writes x and y as well; a single motion
  // writes only z.
  qVec3 single{}, blended{1, 1, 1};
  a->GetHipVelocity(&single);
  blend->GetHipVelocity(&blended);
  EXPECT_EQ(single.z, 0.0f);
  EXPECT_LT(blended.z, -1000.0f);
  EXPECT_EQ(blended.x, 0.0f);
  EXPECT_EQ(blended.y, 0.0f);
}

TEST_F(MechAnim, BlendEndsSampleEachMotionAndKeepPhaseAndSpeedRatio) {
  write("walk", script({.frames = 20, .stride = 3.0f}));
  write("run", script({.frames = 12, .stride = 5.0f, .extra = {"larm"}}));
  // Both are prepared with 60 frames although their scripts have 20 and 12 keys, because a blend
  // needs equal frame counts.
  std::unique_ptr<CBodyMotion> walk(CBodyMotion::Create("walk", 60, 4.0f));
  std::unique_ptr<CBodyMotion> run(CBodyMotion::Create("run", 60, 9.0f));
  ASSERT_TRUE(walk && run);
  std::unique_ptr<CBodyMotionBlend> blend(CBodyMotionBlend::Create(walk.get(), run.get()));
  ASSERT_NE(blend, nullptr);
  EXPECT_EQ(blend->referenceSpeed, 9.0f);
  blend->SetSpeed(0.8f);
  blend->SetClock(0.2f);
  for (float w : {0.0f, 1.0f}) {
    blend->SetBlend(w);
    CBodyMotion* only = w == 0 ? walk.get() : run.get();
    // Converts the blend's clock to the single motion's, so that both sample the same place in the
    // script despite different time scales.
    only->SetClock(blend->clock * blend->timeScale / only->timeScale);
    qVec3 pb, po;
    qQuat rb, ro;
    blend->GetPart(CBodyMotion::kLFoot, &pb, &rb);
    only->GetPart(CBodyMotion::kLFoot, &po, &ro);
    EXPECT_NEAR(pb.z, po.z, 1e-4f) << w;
    EXPECT_NEAR(pb.y, po.y, 1e-4f) << w;
    EXPECT_NEAR(rb.x, ro.x, 1e-4f) << w;
    // The tracks are back with their own motions.
    EXPECT_EQ(walk->parts[CBodyMotion::kLFoot]->owner, walk.get());
    EXPECT_EQ(run->parts[CBodyMotion::kLFoot]->owner, run.get());
  }
  // Phase and speed ratio survive a change of weight.
  const float phase = blend->clock * blend->timeScale / blend->loopTime;
  // This quotient is the ratio given to SetSpeed, here 0.8.
  const float ratio = blend->timeScale / blend->rateFactor;
  // The walk's loop lasts 0.667 s and the run's 0.4 s, so a new weight can move the loop time, the
  // time scale and the clock together. Only the two quotients have to stay.
  blend->SetBlend(0.35f);
  EXPECT_NEAR(blend->clock * blend->timeScale / blend->loopTime, phase, 1e-5f);
  EXPECT_NEAR(blend->timeScale / blend->rateFactor, ratio, 1e-5f);
  // An arm only the run has: the run answers alone; a hand neither has: false.
  qVec3 arm;
  EXPECT_TRUE(blend->GetArm(0, &arm, nullptr));
  EXPECT_FALSE(blend->GetArm(1, &arm, nullptr));
  EXPECT_FALSE(blend->GetHand(0, &arm, nullptr));
  // Several seconds of play give finite poses.
  for (int i = 0; i < 300; ++i) {
    // The weight swings between 0 and 1. Over 300 frames, or 5 seconds, the sine goes through 15
    // radians, more than two full swings.
    blend->SetBlend(0.5f + 0.5f * std::sin(0.05f * float(i)));
    blend->Advance(1.0f / 60);
    qVec3 p;
    qQuat q;
    blend->GetHip(&p, &q);
    // A single infinite or NaN term makes the whole sum non-finite, so one test covers all seven
    // values.
    ASSERT_TRUE(std::isfinite(p.x + p.y + p.z + q.w + q.x + q.y + q.z)) << i;
  }
}

TEST_F(MechAnim, BlendOfDifferentFrameCountsIsRefused) {
  write("walk", script({.frames = 20}));
  std::unique_ptr<CBodyMotion> a(CBodyMotion::Create("walk", 60, 4.0f));
  // The same script prepared with 30 frames; only the frame count differs.
  std::unique_ptr<CBodyMotion> b(CBodyMotion::Create("walk", 30, 4.0f));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(CBodyMotionBlend::Create(a.get(), b.get()), nullptr);
}

TEST_F(MechAnim, CannedMotionStopsAtEitherEnd) {
  write("fall", script({.frames = 15, .extra = {"lthigh", "rthigh", "lcalf", "rcalf"}}));
  std::unique_ptr<CCannedMotion> m(CCannedMotion::Create("fall", 60));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->looping, 0);
  // The one-shot keeps the script's 15 keys although 60 is passed, unlike a looping motion, which
  // is resampled.
  EXPECT_EQ(m->frameCount, 15u);
  EXPECT_FLOAT_EQ(m->loopTime, 1.0f);  // 15 frames at 15 per second
  EXPECT_FALSE(m->IsOffStart());
  const struct {
    bool backwards;
    float step;
    float end;
  } cases[] = {{false, 0.4f, 1.0f}, {true, 0.45f, 0.0f}};
  // The order of the cases matters: the backward one starts at the clock of 1.0 where the forward
  // one stopped. Three steps make 1.2 and 1.35, so each run goes past its end and must be held
  // there.
  for (const auto& c : cases) {
    if (c.backwards) m->PlayBackwards();
    for (int i = 0; i < 3; ++i) m->Advance(c.step);
    EXPECT_EQ(m->finished, 1) << c.backwards;
    EXPECT_EQ(m->clock, c.end) << c.backwards;
    m->Advance(c.step);
    EXPECT_EQ(m->clock, c.end) << c.backwards;
    // True even at clock 0 after playing backwards, so this is no test of the clock alone; Rewind
    // is what clears it.
    EXPECT_TRUE(m->IsOffStart()) << c.backwards;
  }
  m->Rewind();
  EXPECT_FALSE(m->IsOffStart());
  EXPECT_EQ(m->finished, 0);
  // At the end the last key is sampled; thighs and calves are there.
  m->Advance(5);
  qVec3 p;
  ASSERT_TRUE(m->GetThigh(1, &p, nullptr));
  EXPECT_NEAR(p.y, 14.0f, 1e-4f);
  EXPECT_TRUE(m->GetCalf(0, &p, nullptr));
  // A copy starts rewound and shares the keys.
  CCannedMotion copy(*m);
  EXPECT_EQ(copy.clock, 0.0f);
  // Addresses are compared, not values: a write to these keys through one motion shows in the
  // other.
  EXPECT_EQ(copy.parts[CBodyMotion::kHip]->translation, m->parts[CBodyMotion::kHip]->translation);
  EXPECT_NE(copy.legs[CCannedMotion::kLCalf], nullptr);
}

TEST_F(MechAnim, MirrorTurnsALeftLedMotionIntoARightLedOne) {
  // The feet stand at x of different size, so a swap can be told from a reflection: the mirrored
  // left foot must be at -0.7, not at 0.5.
  ScriptSpec spec{.frames = 10, .lfootX = -0.5f, .rfootX = 0.7f, .extra = {"lcalf", "rcalf", "ltoe01", "rtoe01"}};
  write("collapser", script(spec));
  // Two separate loads, because a copy would share its keys with the motion it is compared to.
  std::unique_ptr<CCannedMotion> right(CCannedMotion::Create("collapser", 10));
  std::unique_ptr<CCannedMotion> left(CCannedMotion::Create("collapser", 10));
  ASSERT_TRUE(right && left);
  left->Mirror(0, 10);
  using P = CBodyMotion;
  for (uint32_t k = 0; k < 10; ++k) {
    // Feet and calves change sides and are reflected in x; toes change sides only.
    EXPECT_FLOAT_EQ(left->parts[P::kLFoot]->translation[k].x, -right->parts[P::kRFoot]->translation[k].x) << k;
    // Only x is reflected; z goes over to the other foot with its sign unchanged.
    EXPECT_FLOAT_EQ(left->parts[P::kRFoot]->translation[k].z, right->parts[P::kLFoot]->translation[k].z) << k;
    EXPECT_FLOAT_EQ(left->legs[CCannedMotion::kLCalf]->translation[k].x,
                    -right->legs[CCannedMotion::kRCalf]->translation[k].x)
        << k;
    EXPECT_FLOAT_EQ(left->parts[P::kLToe]->translation[k].x, right->parts[P::kRToe]->translation[k].x) << k;
    EXPECT_FLOAT_EQ(left->parts[P::kHip]->translation[k].z, right->parts[P::kHip]->translation[k].z) << k;
  }
}

TEST_F(MechAnim, CopiesShareKeysAndKeepTheirOwnClock) {
  write("walk", script({.frames = 20, .extra = {"lhand"}}));
  std::unique_ptr<CBodyMotion> m(CBodyMotion::Create("walk", 60, 4.0f));
  ASSERT_NE(m, nullptr);
  // Called before the copy is made, so that there are foot times for it to carry over.
  m->FindFootTimes();
  CBodyMotion copy(*m);
  EXPECT_EQ(copy.footTimes[1], m->footTimes[1]);
  EXPECT_EQ(copy.parts[CBodyMotion::kLHand]->translation, m->parts[CBodyMotion::kLHand]->translation);
  // The track objects differ although the keys are shared, and so each motion can be sampled at
  // its own clock.
  EXPECT_NE(copy.parts[CBodyMotion::kLHand], m->parts[CBodyMotion::kLHand]);
  copy.SetClock(0.3f);
  m->SetClock(0.1f);
  qVec3 a, b;
  copy.GetHand(0, &a, nullptr);
  m->GetHand(0, &b, nullptr);
  EXPECT_NE(a.y, b.y);
  qMat34 lift{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  lift.T.y = 10;
  copy.SetHipTransform(&lift);
  // Only the copy is lifted. The tolerance takes up the small difference in hip height between the
  // clocks 0.3 and 0.1.
  EXPECT_NEAR(hip(copy).y - hip(*m).y, 10.0f, 0.2f);
}

}  // namespace
