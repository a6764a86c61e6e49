// Particle puffers: emission by time and distance, lifetimes, drag toward the wind, the wind's
// random walk, the tick node, and bad input from animation files.
#include <cmath>

#include "../qModLocal.h"
#include "modFixture.h"
#include "qClass.h"
#include "qRandom.h"

namespace {

class PuffTest : public ModTest {
 protected:
  void SetUp() override {
    ModTest::SetUp();
    gClsInit();
    qSRand(7);
    ASSERT_EQ(gModPuffInit(), 0);
  }
  void TearDown() override {
    gModPuffShutdown();
    gClsTerminate();
    ModTest::TearDown();
  }
  // An emitter switched on with long-lived particles.
  static gModPuffer* emitter(float interval) {
    gModPuffer* p = gModPufferNew();
    gModPufferSetInterval(p, interval);
    gModPufferSetLifetimeMin(p, 100);
    gModPufferSetLifetimeMax(p, 100);
    gModPufferSetOn(p, 1);
    return p;
  }
  static ModPuffParticleView particle(int i) {
    ModPuffParticleView v{};
    EXPECT_TRUE(modPuffParticleAt(i, &v)) << i;
    return v;
  }
};

TEST_F(PuffTest, TimeEmissionCarriesTheRemainder) {
  emitter(0.5f);
  gModPuffTick(0.1f);
  EXPECT_EQ(gModPuffParticleCount(), 0);  // the first tick only records the position
  int emissions = 0, before = 0;
  for (int frame = 1; frame <= 50; ++frame) {
    gModPuffTick(0.1f);
    const int made = gModPuffParticleCount() - before;
    before = gModPuffParticleCount();
    EXPECT_LE(made, 1) << frame;
    emissions += made;
  }
  EXPECT_GE(emissions, 9);
  EXPECT_LE(emissions, 10);
  // A particle born inside the frame is aged by the part of the frame after its emission.
  EXPECT_GE(particle(0).age, 0.0f);
}

TEST_F(PuffTest, DistanceEmissionAndJumps) {
  gModPuffer* p = emitter(1.0f);
  gModPufferSetSpawnByDistance(p, 1);
  gModPuffTick(0.1f);
  const qVec3 far{250, 0, 0};
  gModPufferSetPosition(p, &far);
  gModPuffTick(0.1f);
  EXPECT_EQ(gModPuffParticleCount(), 0);  // a jump over 200 units
  const qVec3 next{253, 0, 0};
  gModPufferSetPosition(p, &next);
  gModPuffTick(0.1f);
  ASSERT_EQ(gModPuffParticleCount(), 3);
  // Spread along the move: u = 1/3, 2/3, 1 of the way from the previous position.
  EXPECT_NEAR(particle(0).position.x, 251.0f, 1e-3f);
  EXPECT_NEAR(particle(2).position.x, 253.0f, 1e-3f);
}

TEST_F(PuffTest, LifetimesThatMakeNothing) {
  struct Case {
    const char* what;
    float startAge, lifetime;
  } cases[] = {{"start age above lifetime", 2, 1}, {"start age equal", 1, 1}, {"lifetime 0", 0, 0}};
  for (const Case& k : cases) {
    gModPuffer* p = emitter(0.1f);
    gModPufferSetStartAgeMin(p, k.startAge);
    gModPufferSetStartAgeMax(p, k.startAge);
    gModPufferSetLifetimeMin(p, k.lifetime);
    gModPufferSetLifetimeMax(p, k.lifetime);
    for (int i = 0; i < 20; ++i) gModPuffTick(0.1f);
    EXPECT_EQ(gModPuffParticleCount(), 0) << k.what;
    gModPufferDelete(p);
  }
  // Particles die when their age reaches the lifetime.
  gModPuffer* p = emitter(0.25f);
  gModPufferSetLifetimeMin(p, 1.0f);
  gModPufferSetLifetimeMax(p, 1.0f);
  gModPuffTick(0.25f);
  gModPuffTick(0.25f);  // born at the frame's end, then aged by the frame
  ASSERT_EQ(gModPuffParticleCount(), 1);
  EXPECT_FLOAT_EQ(particle(0).age, 0.25f);
  gModPufferSetOn(p, 0);
  gModPuffTick(0.5f);
  EXPECT_EQ(gModPuffParticleCount(), 1);
  gModPuffTick(0.25f);
  EXPECT_EQ(gModPuffParticleCount(), 0);
}

TEST_F(PuffTest, DragTowardTheWind) {
  const qVec3 wind{10, 0, 0};
  GlobalWindStaticVelocity(&wind);
  struct Case {
    float drag, factor;
    qVec3 velocity;
  } cases[] = {{0, 1, {0, 0, 0}}, {100, 0.5f, {5, 0, 0}}, {100, 2, {20, 0, 0}}};
  for (const Case& k : cases) {
    gModPuffer* p = emitter(1.0f);
    gModPufferSetDrag(p, k.drag);
    gModPufferSetWindFactor(p, k.factor);
    gModPuffTick(1.0f);
    gModPuffTick(1.0f);
    ASSERT_EQ(gModPuffParticleCount(), 1);
    gModPufferSetOn(p, 0);
    gModPuffTick(0.1f);
    const ModPuffParticleView v = particle(0);
    EXPECT_FLOAT_EQ(v.velocity.x, k.velocity.x) << k.drag;
    EXPECT_FLOAT_EQ(v.velocity.z, 0.0f) << k.drag;
    gModPuffStopAll();
    gModPufferDelete(p);
  }
}

TEST_F(PuffTest, NegativeRandomSpeedTurnsTheHeading) {
  // A seed whose second number (the speed step) is below the middle.
  uint32_t seed = 1;
  for (;; ++seed) {
    qSRand(seed);
    qRand();
    if (qRand() < QRAND_MAX / 4) break;
  }
  GlobalWindRandomMaxSpeed(100);
  GlobalWindRandomAccel(5);
  gModPuffSetWindRandom(1.0f, 0.0f);
  qSRand(seed);
  gModPuffTick(0.1f);
  float heading = 0, speed = 0;
  gModPuffWindRandom(&heading, &speed);
  EXPECT_FLOAT_EQ(heading, 1.0f + 3.1415927f);
  EXPECT_GT(speed, 0.0f);
  const qVec3 w = gModPuffWind();
  EXPECT_NEAR(w.x, speed * std::cos(heading), 1e-4f);
  EXPECT_NEAR(w.z, speed * std::sin(heading), 1e-4f);
  // The speed is capped at the maximum.
  GlobalWindRandomMaxSpeed(0.5f);
  gModPuffTick(0.1f);
  gModPuffWindRandom(&heading, &speed);
  EXPECT_LE(speed, 0.5f);
}

TEST_F(PuffTest, TickNodeMadeOnceAndStopAll) {
  const int nodes = gwListCount(GW_LIST_ACTION0 + 5);
  EXPECT_GE(nodes, 1);
  EXPECT_EQ(gModPuffInit(), 0);
  EXPECT_EQ(gwListCount(GW_LIST_ACTION0 + 5), nodes);
  gModPuffer* p = emitter(0.1f);
  gModPuffTick(0.1f);
  gModPuffTick(0.1f);
  EXPECT_GT(gModPuffParticleCount(), 0);
  gModPuffStopAll();
  EXPECT_EQ(gModPuffParticleCount(), 0);
  gModPuffTick(0.1f);
  EXPECT_EQ(gModPuffParticleCount(), 0);  // off
  gModPufferSetOn(p, 1);
  gModPuffTick(0.1f);
  EXPECT_EQ(gModPuffParticleCount(), 0);  // on again: the first tick records the position
  EXPECT_EQ(gModPuffEmitterCount(), 1);
}

TEST_F(PuffTest, BadInputIsRefusedOnceAndMemoryStaysBounded) {
  gModPuffer* p = emitter(0.5f);
  const qVec3 bad{NAN, 0, INFINITY};
  qErrClearRecords();
  gModPufferSetPosition(p, &bad);
  gModPufferSetDirection(p, &bad);
  gModPufferSetAcceleration(p, nullptr);
  EXPECT_EQ(qErrCount(), 1);  // reported once
  for (float v : {-1.0f, NAN}) {
    gModPufferSetSizeMin(p, v);
    gModPufferSetLifetimeMax(p, v);
    gModPufferSetInterval(p, v);
  }
  gModPufferSetCount(p, -3);
  gModPufferSetInterval(p, 1e-45f);  // its rate is not finite
  for (int i = 0; i < 7; ++i) gModPuffTick(0.1f);
  EXPECT_EQ(gModPuffParticleCount(), 1);  // the old values stand: interval 0.5, one per emission
  const ModPuffParticleView v = particle(0);
  EXPECT_FLOAT_EQ(v.lifetime, 100.0f);
  EXPECT_FLOAT_EQ(v.size, 1.0f);
  EXPECT_TRUE(std::isfinite(v.position.x));
  for (int i = 0; i < 100; ++i) gModPufferAddSizeKey(p, i * 0.01f, 1);
  for (int i = 0; i < 100; ++i) gModPufferAddColourKey(p, 1, 1, 1, 1, i * 0.01f);
  gModPufferAddColourKey(p, NAN, 1, 1, 1, 0);

  // A tiny interval and a huge count emit a bounded number per tick; the live total is bounded.
  gModPufferSetInterval(p, 1e-6f);
  gModPufferSetCount(p, 1000000);
  for (int i = 0; i < 20; ++i) {
    const int before = gModPuffParticleCount();
    gModPuffTick(0.1f);
    EXPECT_LE(gModPuffParticleCount() - before, Q_PUFF_EMIT_MAX);
  }
  gModPuffer* q = emitter(1e-6f);
  gModPufferSetCount(q, Q_PUFF_EMIT_MAX);
  for (int i = 0; i < Q_PUFF_PARTICLES_MAX / Q_PUFF_EMIT_MAX + 5; ++i) gModPuffTick(0.01f);
  EXPECT_EQ(gModPuffParticleCount(), Q_PUFF_PARTICLES_MAX);
  EXPECT_EQ(qErrCount("no more are made"), 1);
}

}  // namespace
