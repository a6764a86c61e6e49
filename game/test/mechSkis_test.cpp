// Ski ground contact on small worlds: a floor, a slope steeper than a ski can stand on, a
// water pool and a step; settling, sliding, the push out of the ground, water, the jet ceiling.
#include <gtest/gtest.h>

#include <cmath>

#include "mechBodyFixture.h"

namespace {

using bodyfixture::BodyMech;
using bodyfixture::BodyTest;

class SkisTest : public BodyTest {
 protected:
  // A mech with skis only (no body), standing at (x, y, z).
  void MakeSkier(float x, float y, float z) {
    mech = new BodyMech(place("mech", x, y, z));
    mech->Update();
    mech->skis = new CMechSkis(mech, 1.0f, 12.0f);
  }
  // One frame: ground contact, then the body moved by its vertical speed.
  bool Frame(float dt) {
    const bool airborne = mech->skis->Update(dt);
    gwObject3DAddTranslate(mech->GetNode(), 0, mech->localVelocity.y * dt, 0);
    return airborne;
  }
  float Y() {
    qVec3 p;
    gwNodeGetWorldPosition(mech->GetNode(), &p);
    return p.y;
  }
  // A plane rising by k per unit of -z through height 0 at z = -50, over x 0..100.
  void Slope(float k, int soil = 0, float x0 = 0) {
    const qVec3 c[4] = {{x0, -k * 40, -10}, {x0 + 100, -k * 40, -10}, {x0 + 100, k * 40, -90}, {x0, k * 40, -90}};
    Ground("slope", c, soil);
  }
};

TEST_F(SkisTest, TheSkisAreBuiltUnderTheMech) {
  MakeSkier(50, 0, -50);
  CMechSkis* s = mech->skis;
  ASSERT_NE(s->skiBase, nullptr);
  EXPECT_STREQ(s->skiBase->description, "ski base");
  EXPECT_EQ(s->skiBase->parents[0], mech->GetNode());
  EXPECT_STREQ(s->skis[0]->description, "left ski");
  EXPECT_STREQ(s->skis[1]->description, "right ski");
  EXPECT_FALSE(s->skis[0]->flags & GW_NODE_ACTIVE);
  EXPECT_FALSE(s->skis[1]->flags & GW_NODE_ALTITUDE_SURFACE);
  EXPECT_FLOAT_EQ(s->localPoints[0].x, -1.0f);
  EXPECT_FLOAT_EQ(s->localPoints[5].z, 6.0f);
  // The curve passes through the three supports.
  s->support[0] = 2;
  s->support[1] = 1;
  s->support[2] = 3;
  s->UpdateCurve(0);
  EXPECT_NEAR(s->CurveHeight(0, -6, nullptr), 2, 1e-5f);
  EXPECT_NEAR(s->CurveHeight(0, 0, nullptr), 1, 1e-5f);
  EXPECT_NEAR(s->CurveHeight(0, 6, nullptr), 3, 1e-5f);
  EXPECT_EQ(s->SectionPoint(0, 0.5f), 1);
  EXPECT_EQ(s->SectionPoint(1, 4.0f), 5);
  EXPECT_EQ(s->SectionPoint(1, -4.0f), 3);
}

// The clearance above the line through the ski's middle and front points (heights 1 and 4,
// half length 6), extended behind the middle; each answer names its section's ground hit.
TEST_F(SkisTest, LineClearanceMeasuresFromTheMiddleToFrontLine) {
  MakeSkier(50, 0, -50);
  CMechSkis* s = mech->skis;
  s->worldPoints[1].y = 1;
  s->worldPoints[2].y = 4;
  struct Case {
    float y, z, clearance;
    int section;
  } cases[] = {{5, 0, 4, 1}, {5, 3, 2.5f, 2}, {4, 6, 0, 2}, {0, -6, 2, 0}, {-1, 0, -2, 1}};
  for (const Case& c : cases) {
    const gw_di_hit* hit = nullptr;
    EXPECT_NEAR(s->LineClearance(0, c.y, c.z, &hit), c.clearance, 1e-5f) << c.y << " at " << c.z;
    EXPECT_EQ(hit, &s->groundHit[c.section]) << c.z;
  }
  EXPECT_NEAR(s->LineClearance(0, 2, 0, nullptr), 1, 1e-5f);
}

TEST_F(SkisTest, AMechAboveTheFloorFallsAtFourTimesGravityAndSettles) {
  Floor(0, 100, -100, 0, 0);
  MakeSkier(50, 3.5f, -50);
  const float dt = 1.0f / 30.0f;
  EXPECT_TRUE(Frame(dt)) << "off the ground while it falls";
  EXPECT_NEAR(Y(), 3.5f - 4 * 30 * dt * dt, 1e-4f);
  int frames = 1;
  while (Y() > 0.001f && frames < 10) {
    Frame(dt);
    ++frames;
  }
  EXPECT_EQ(frames, 3) << "two frames of falling, then within 3 of the floor it snaps down";
  EXPECT_NEAR(Y(), 0.0f, 1e-3f);
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(Frame(dt));
  EXPECT_NEAR(Y(), 0.0f, 1e-3f);
  EXPECT_TRUE(mech->skis->grounded[0] && mech->skis->grounded[1]);
  // A mech 2.5 above settles in one frame.
  gwObject3DSetTranslate(mech->GetNode(), 50, 2.5f, -50);
  Frame(dt);
  EXPECT_NEAR(Y(), 0.0f, 1e-3f);
  // Four or more above the floor it is airborne.
  gwObject3DSetTranslate(mech->GetNode(), 50, 20, -50);
  Frame(dt);
  EXPECT_TRUE(Frame(dt));
}

TEST_F(SkisTest, ASlopeTooSteepClampsThePitchAndSlides) {
  // The ski's points lie along the tilted ski: it settles where the slope along it (the
  // pitch's sine) is k / sqrt(1 + k^2). The slope's soil keeps the ground's own slide away.
  struct Row {
    float k;
    bool slides;
    float x0;
  } rows[] = {{0.3f, false, 0}, {0.9f, true, 200}};
  for (const Row& r : rows) {
    Slope(r.k, 10, r.x0);
    MakeSkier(r.x0 + 50, 0, -50);
    for (int i = 0; i < 40; ++i) Frame(0.1f);
    const float expected = std::min(r.k / std::sqrt(1 + r.k * r.k), CMechSkis::kMaxPitch);
    EXPECT_NEAR(std::fabs(mech->skis->pitch[0]), expected, 1e-5f) << r.k;
    EXPECT_EQ(mech->skis->sliding, r.slides ? 1 : 0) << r.k;
    if (r.slides) {
      // Along the ski, downhill (+z).
      EXPECT_GT(mech->slideVelocity.z, 0.0f);
      EXPECT_NEAR(mech->slideVelocity.x, 0.0f, 1e-4f);
    } else {
      EXPECT_EQ(mech->slideVelocity.z, 0.0f);
    }
    DeleteParts();
  }
}

TEST_F(SkisTest, SurfacesFarTooSteepSlideTheMechByTheirNormal) {
  gw_di_hit hit{};
  qVec3 slide{};
  hit.normal = {0.6f, 0.8f, 0};
  EXPECT_TRUE(SkiSlopeSlide(hit, &slide, 0.1f));
  EXPECT_NEAR(slide.x, 30 * 0.1f * 0.6f, 1e-6f);
  hit.normal = {0.5f, 0.86f, 0};
  EXPECT_FALSE(SkiSlopeSlide(hit, &slide, 0.1f));
  Material noSlip{};
  noSlip.soil = 10;
  hit.normal = {0.6f, 0.8f, 0};
  hit.material = &noSlip;
  EXPECT_FALSE(SkiSlopeSlide(hit, &slide, 0.1f));
}

TEST_F(SkisTest, APointPushedOutOfTheGroundFasterThanTwentyIsMarked) {
  struct Row {
    float height, speed, support;
    bool pushed;
    float outHeight, outSpeed;
  } rows[] = {
      {5.0f, 0.0f, 0.0f, false, 5.0f - 120.0f / 900.0f, -4.0f},  // falls
      {-1.0f, 0.0f, 0.0f, true, 0.0f, 30.0f},                    // pushed up at 30
      {-0.5f, 0.0f, 0.0f, false, 0.0f, 15.0f},                   // at 15: not marked
  };
  for (const Row& r : rows) {
    float h = r.height, v = r.speed;
    EXPECT_EQ(SkiIntegrateVertical(&h, &v, 1.0f / 30.0f, r.support, 120.0f), r.pushed) << r.height;
    EXPECT_NEAR(h, r.outHeight, 1e-4f) << r.height;
    EXPECT_NEAR(v, r.outSpeed, 1e-2f) << r.height;
  }
  // In the world: a mech sunk 1 into the floor is pushed out, and loses the push next frame.
  Floor(0, 100, -100, 0, 0);
  MakeSkier(50, -1, -50);
  Frame(1.0f / 30.0f);
  for (int k = 0; k < CMechSkis::kPoints; ++k) EXPECT_TRUE(mech->skis->pushedUp[k]) << k;
  mech->skis->SetVerticalSpeed(5.0f);
  Frame(1.0f / 30.0f);
  EXPECT_LE(mech->skis->verticalSpeed[CMechSkis::kCentre], 0.0f);
}

TEST_F(SkisTest, SupportsFromTheHitsUnderAPoint) {
  Material water{}, ground{};
  water.soil = 1;
  auto hits = [](std::initializer_list<std::pair<float, Material*>> list) {
    gw_di_result r{};
    for (auto [y, m] : list) {
      r.hits[r.count].point.y = y;
      r.hits[r.count].material = m;
      ++r.count;
    }
    return r;
  };
  struct Row {
    const char* what;
    gw_di_result r;
    float y;
    float support;
    int waterFlag;
    float waterHeight;
  } rows[] = {
      {"no hits: its own height", hits({}), 7.0f, 7.0f, 0, -300.0f},
      {"highest within a step", hits({{0, &ground}, {3, &ground}, {9, &ground}}), 2.0f, 3.0f, 0, -300.0f},
      {"all above the step: the lowest", hits({{12, &ground}, {10, &ground}}), 0.0f, 10.0f, 0, -300.0f},
      {"water never supports", hits({{0, &ground}, {2, &water}}), 2.5f, 0.0f, 1, 2.0f},
      {"only water below: its own height", hits({{2, &water}}), 2.5f, 2.5f, 1, 2.0f},
      {"water far below", hits({{0, &ground}, {2, &water}}), 20.0f, 0.0f, 0, 2.0f},
  };
  for (const Row& r : rows) {
    int32_t flag = -1;
    float level = 0;
    int index = 0;
    EXPECT_FLOAT_EQ(SkiFindSupport(r.r, r.y, 2.0f, true, &flag, &level, &index), r.support) << r.what;
    EXPECT_EQ(flag, r.waterFlag) << r.what;
    EXPECT_FLOAT_EQ(level, r.waterHeight) << r.what;
  }
  // Over nothing in the world: each point stands where it is.
  MakeSkier(50, 12, -50);
  mech->skis->Update(0.05f);
  EXPECT_FLOAT_EQ(mech->skis->support[CMechSkis::kCentre], 12.0f);
  EXPECT_FALSE(mech->skis->hasGround[0]);
}

TEST_F(SkisTest, WaterAndTheStep) {
  Floor(0, 100, -100, 0, 0);
  Floor(40, 60, -60, -40, 1.2f, 1, "pool");   // a water surface 1.2 above the floor
  Floor(0, 100, -100, -56, 0.6f, 0, "step");  // a step under the front of the skis
  MakeSkier(50, 0, -50);
  for (int i = 0; i < 5; ++i) Frame(0.05f);
  CMechSkis* s = mech->skis;
  EXPECT_EQ(s->waterFlag[CMechSkis::kCentre], 1);
  EXPECT_FLOAT_EQ(s->waterHeight[CMechSkis::kCentre], 1.2f);
  EXPECT_NEAR(s->support[CMechSkis::kCentre], 0.0f, 1e-5f) << "the water surface does not hold it";
  float level = 0;
  EXPECT_TRUE(s->GetSectionWater(0, 0, &level));
  EXPECT_FLOAT_EQ(level, 1.2f);
  // The back points (local z -6, the mech's front) stand on the step.
  EXPECT_NEAR(s->support[0], 0.6f, 1e-5f);
  EXPECT_NEAR(s->support[2], 0.0f, 1e-5f);
}

TEST_F(SkisTest, NearTheJetCeilingTheRiseIsLimited) {
  MakeSkier(50, 140, -50);
  mech->airborneVelocity = 100.0f;
  EXPECT_TRUE(Frame(0.05f));
  EXPECT_FLOAT_EQ(mech->localVelocity.y, (150.0f - 140.0f) / 4.0f);
}

TEST_F(SkisTest, AZeroLengthFrameStaysFinite) {
  Floor(0, 100, -100, 0, 0);
  MakeSkier(50, 1, -50);
  mech->skis->Update(0.0f);
  EXPECT_TRUE(std::isfinite(mech->localVelocity.y));
  for (float v : mech->skis->verticalSpeed) EXPECT_TRUE(std::isfinite(v));
  for (float p : mech->skis->pitch) EXPECT_TRUE(std::isfinite(p));
}

TEST_F(SkisTest, OffItsSkisOnlyTheCentreIsTested) {
  Slope(1.5f);  // normal y 0.55: the ground slides the mech
  MakeSkier(50, 0, -50);
  mech->flagsWord = 0;
  mech->skis->Update(0.1f);
  CMechSkis* s = mech->skis;
  for (int k = 0; k < CMechSkis::kCentre; ++k) {
    EXPECT_EQ(s->support[k], s->support[CMechSkis::kCentre]) << k;
    EXPECT_EQ(s->verticalSpeed[k], s->verticalSpeed[CMechSkis::kCentre]) << k;
  }
  // The centre's slide, tripled.
  EXPECT_TRUE(s->sliding);
  EXPECT_NEAR(mech->slideVelocity.z, 3 * 30 * 0.1f * s->groundHit[CMechSkis::kCentre].normal.z, 1e-4f);
  EXPECT_EQ(s->pitch[0], 0.0f);
}

}  // namespace
