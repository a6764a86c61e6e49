// Motion events: ballistic pieces falling, bouncing and resting on the ground (by soil), over a
// hole, landing exactly; transform interpolation on a camera; keyed paths across keys; and a
// stretch that runs on while its length stays under the threshold.
#include <cmath>

#include "effFixture.h"

namespace {

// The working velocity of a ballistic event (the first event of the first sequence).
qVec3 workingVelocity(QEffAnimation* a) {
  const uint8_t* e = a->sequences[0].data;
  float v[3];
  std::memcpy(v, e + 88, sizeof v);
  return {v[0], v[1], v[2]};
}
float length(const qVec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

class MotionTest : public EffTest {};

struct BallisticCase {
  const char* name;
  bool ground;
  float startY;
  const char* velocity;
  float dt;
  int maxFrames;
  int minFrames;  // it must still run before this many frames
  float restY;    // the height it rests at (NAN: not checked)
};

const BallisticCase kBallistic[] = {
    // Launched upward with some sideways speed: bounces on the ground and comes to rest on it.
    {"BouncesAndRests", true, 5.0f, "(2 6 0)", 0.02f, 2000, 10, NAN},
    // Falling straight down: lands exactly on the ground without bouncing up.
    {"LandsExactly", true, 1.0f, "(0 -3 0)", 0.05f, 100, 1, 0.0f},
    // Over a hole: finished after 15 seconds of falling, not before.
    {"HoleEndsAfterFifteenSeconds", false, 5.0f, "(0 -1 0)", 0.5f, 30, 30, NAN},
};

void PrintTo(const BallisticCase& c, std::ostream* os) { *os << c.name; }
class BallisticTest : public MotionTest, public ::testing::WithParamInterface<BallisticCase> {};

TEST_P(BallisticTest, FallsBouncesAndEnds) {
  const BallisticCase& c = GetParam();
  if (c.ground) ground("floor", 0.0f, 0);
  gw_node* piece = object("piece", 0, c.startY, 0);
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"fly\" root \"piece\" nodes (\"piece\") sequence (\"s\" events ("
                             "(BALLISTIC flags 5 node 1 gravity -9.8 velocity ") +
                 c.velocity + ")))))"),
            0);
  QEffAnimation* a = run("fly");
  ASSERT_NE(a, nullptr);
  int frames = 0;
  float previousSpeed = 0.0f;
  bool sawBounce = false;
  while (a->state == ANIM_STATE_RUNNING && frames < c.maxFrames) {
    const qVec3 before = workingVelocity(a);
    frame(c.dt);
    ++frames;
    const qVec3 after = workingVelocity(a);
    // A bounce turns the fall upward at a fifth of the speed (the frame's gravity added after).
    if (before.y < 0.0f && after.y > 0.0f && a->state == ANIM_STATE_RUNNING) {
      const qVec3 damped{after.x, after.y + 9.8f * c.dt, after.z};
      EXPECT_NEAR(length(damped), 0.2f * length(before), 1e-3f) << "frame " << frames;
      sawBounce = true;
    }
    previousSpeed = length(after);
    if (c.ground) {
      ASSERT_GE(position(piece).y, -0.001f) << "frame " << frames;
    }
  }
  (void)previousSpeed;
  EXPECT_EQ(a->state, ANIM_STATE_EXECUTED) << frames << " frames";
  EXPECT_GE(frames, c.minFrames);
  if (std::string(c.name) == "BouncesAndRests") {
    EXPECT_TRUE(sawBounce);
  }
  if (!std::isnan(c.restY)) {
    EXPECT_FLOAT_EQ(position(piece).y, c.restY);
  }
}

INSTANTIATE_TEST_SUITE_P(Motion, BallisticTest, ::testing::ValuesIn(kBallistic),
                         [](const auto& info) { return std::string(info.param.name); });

// A bounce wakes the dormant sequence of the ground kind's entry; soil 4 is entry 2, and an
// entry naming no sequence falls back to entry 0.
struct SoilCase {
  const char* name;
  int soil;
  const char* entry2;
  int code;
};
const SoilCase kSoil[] = {
    {"Soil4WakesEntry2", 4, "\"hard\"", 42},
    {"EmptyEntry2FallsBackToEntry0", 4, "\"\"", 40},
    {"OtherSoilWakesEntry0", 2, "\"hard\"", 40},
};
void PrintTo(const SoilCase& c, std::ostream* os) { *os << c.name; }
class SoilTest : public MotionTest, public ::testing::WithParamInterface<SoilCase> {};

TEST_P(SoilTest, BounceWakesTheSequenceOfItsGroundKind) {
  const SoilCase& c = GetParam();
  ground("floor", 0.0f, c.soil);
  object("piece", 0, 1, 0);
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"fly\" root \"piece\" nodes (\"piece\") sequence (\"s\" events ("
                             "(BALLISTIC flags (1 4 0x800) node 1 gravity -9.8 velocity (3 -5 0) bounce0_sequence "
                             "\"soft\" bounce2_sequence ") +
                 c.entry2 +
                 ")))"
                 " sequence (\"soft\" mode 3 events ((NOTIFY code 40)))"
                 " sequence (\"hard\" mode 3 events ((NOTIFY code 42)))))"),
            0);
  QEffAnimation* a = qEffAnimFind("fly");
  NotifyLog log;
  qEffAnimSetCallback(a, NotifyLog::record, &log);
  ASSERT_NE(run("fly"), nullptr);
  for (int f = 0; f < 20 && log.text.empty(); ++f) frame(0.05f);
  // The sequence woken first (the piece may come to rest in the same frame).
  EXPECT_EQ(log.text.substr(0, log.text.find(' ')), std::to_string(c.code)) << log.text;
}

INSTANTIATE_TEST_SUITE_P(Motion, SoilTest, ::testing::ValuesIn(kSoil),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MotionTest, InterpolationOnACameraEndsAtItsEndRotation) {
  object("rig");
  gw_node* cam = gwCameraNew();
  gwNodeSetDescription(cam, "cam");
  ASSERT_EQ(load("ANIMATIONS ((\"pan\" root \"rig\" nodes (\"cam\") sequence (\"s\" events ("
                 "(INTERPOLATE channels 3 node 1 translation_start (0 0 0) translation_end (4 0 0) "
                 "translation_rate (2 0 0) rotation_start (0 0 0) rotation_end (0 1.5 0) rotation_rate (0 0.7 0) "
                 "duration 2)))))"),
            0);
  QEffAnimation* a = run("pan");
  for (int f = 0; f < 6; ++f) frame(0.3f);
  EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
  frame(0.3f);  // 2.1 s: past the end
  const auto* c = static_cast<const gw_camera*>(cam->class_data);
  EXPECT_FLOAT_EQ(c->rotate.y, 1.5f);
  EXPECT_FLOAT_EQ(c->translate.x, 4.0f);
  gwNodeDeleteTree(cam);
}

TEST_F(MotionTest, KeyedPathJoinsKeysWithTheSameChannelsAndCompletes) {
  gw_node* n = object("crate");
  // x = t over two keys of one second: the second takes over directly from the first.
  ASSERT_EQ(load("ANIMATIONS ((\"slide\" root \"crate\" nodes (\"crate\") sequence (\"s\" events ("
                 "(KEYED_PATH node 1 keys ((start 0 end 1 translation (0 0 0 1 0 0))"
                 " (start 1 end 2 translation (1 0 0 1 0 0))))"
                 " (NOTIFY code 9)))))"),
            0);
  QEffAnimation* a = qEffAnimFind("slide");
  NotifyLog log;
  qEffAnimSetCallback(a, NotifyLog::record, &log);
  run("slide");
  float t = 0.0f;
  for (int f = 0; f < 6; ++f) {
    frame(0.3f);
    t += 0.3f;
    EXPECT_NEAR(position(n).x, std::min(t, 2.0f), 1e-4f) << "at " << t;
  }
  frame(0.3f);  // 2.1 s: the last key has ended
  EXPECT_NEAR(position(n).x, 2.0f, 1e-5f);
  EXPECT_EQ(log.text, "9 0");
}

TEST_F(MotionTest, CubicKeyFollowsItsPolynomial) {
  gw_node* n = object("crate");
  // y = 1 + 2t + 3t^2 (cubic mode; translation block: base, rate, then x, y, z coefficients).
  ASSERT_EQ(load("ANIMATIONS ((\"arc\" root \"crate\" nodes (\"crate\") sequence (\"s\" events ("
                 "(KEYED_PATH node 1 cubic 1 keys ((start 0 end 1 translation "
                 "(0 0 0 0 0 0  0 0 0 0  1 2 3 0  0 0 0 0))))))))"),
            0);
  run("arc");
  frame(0.5f);
  EXPECT_NEAR(position(n).y, 1.0f + 2.0f * 0.5f + 3.0f * 0.25f, 1e-5f);
}

TEST_F(MotionTest, StretchWith0x8000RunsOnUntilItsLengthPassesTheThreshold) {
  gw_node* beam = object("beam");
  gw_node* tip = object("tip", 0, 0, -2);
  ASSERT_EQ(load("ANIMATIONS ((\"stretch\" root \"beam\" nodes (\"beam\" \"tip\") sequence (\"s\" events ("
                 "(STRETCH flags (8 0x20 0x8000) node 1 to_node 2 from (0 0 0) duration 1 threshold 5.5)))))"),
            0);
  QEffAnimation* a = run("stretch");
  float scale[3];
  for (int f = 0; f < 4; ++f) {
    frame(0.5f);  // past the duration after two frames: runs on while the length is at most 5.5
    ASSERT_EQ(a->state, ANIM_STATE_RUNNING) << f;
    gwObject3DGetScale(beam, scale);
    EXPECT_NEAR(scale[2], 2.0f + f, 0.13f * (2.0f + f));
    gwObject3DAddTranslate(tip, 0, 0, -1);
  }
  gwObject3DSetTranslate(tip, 0, 0, -8);
  frame(0.5f);
  EXPECT_EQ(a->state, ANIM_STATE_EXECUTED);
}

}  // namespace
