// Ground vehicles and their dynamics over a world built in code: speed steps, the ledge, the
// wall, the ceiling and the class-5 floor; hits with knock-back, destruction and crushing; the
// engine sound two vehicles share; creation, the motion model and the status lines.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "../../tools/animCompile.h"
#include "ai/unitGroup.h"
#include "common/options.h"
#include "common/worldLinks.h"
#include "hud/hudOverlays.h"
#include "qEffect.h"
#include "qSettings.h"
#include "testSupport.h"
#include "vehicleFixture.h"
#include "world/gameCamera.h"
#include "world/mobileFieldBase.h"

namespace {

using vehiclefixture::kCeilingX;
using vehiclefixture::kClass5X;
using vehiclefixture::kDt;
using vehiclefixture::kFlatX;
using vehiclefixture::kLedgeX;
using vehiclefixture::kWallX;

// MakeTank takes a name, an x and z, a heading in radians and, where a test needs its own numbers,
// a dynamics block in script text. The fixture adds nothing to VehicleWorld but the name these
// tests run under.
class GroundVehicleTest : public vehiclefixture::VehicleWorld {};

// ---- dynamics ----------------------------------------------------------------------------------

TEST_F(GroundVehicleTest, ThrottleZeroDecaysForwardSpeedEachStep) {
  CGroundVehicle* v = MakeTank("t", kFlatX, 0, 0);
  ASSERT_NE(v, nullptr);
  Steps(v, 30);  // settles on its supports
  ASSERT_EQ(D(v).airborne, 0);
  // Both signs are tried because the decay is a factor, e^(-30 dt), not a fixed amount taken off:
  // speed shrinks towards zero from either side without crossing it. At 30 steps a second one step
  // leaves e^-1, so -10 becomes about -3.68 and 6 becomes about 2.21.
  for (float start : {-10.0f, 6.0f}) {
    D(v).localVelocity.z = start;
    K(v)->throttle = 0.0f;
    Steps(v, 1);
    EXPECT_NEAR(D(v).localVelocity.z, start * std::exp(-30.0f * kDt), 1e-4f) << start;
  }
}

TEST_F(GroundVehicleTest, ForwardSpeedNeverExceedsThrottleTimesMaximum) {
  CGroundVehicle* v = MakeTank("t", kFlatX, 60, 0);
  ASSERT_NE(v, nullptr);
  Steps(v, 30);
  // The order matters: going from 1 to 0.5 and from -1 to 0.25 drops the limit while the vehicle
  // may still be fast. The bound must hold on the very first step after the change, so an eased
  // slowdown would fail here.
  const float throttles[] = {1.0f, 0.5f, -0.5f, -1.0f, 0.25f};
  for (float t : throttles) {
    K(v)->throttle = t;
    for (int i = 0; i < 20; ++i) {
      Steps(v, 1);
      // 30 is the default tank's top speed, so a throttle of 0.25 allows 7.5 either way.
      EXPECT_LE(std::fabs(D(v).localVelocity.z), std::fabs(t) * 30.0f + 1e-4f) << "throttle " << t << " step " << i;
    }
  }
  // The loop above compares magnitudes only, so the direction needs this check of its own.
  K(v)->throttle = 1.0f;
  Steps(v, 5);
  EXPECT_LT(D(v).localVelocity.z, 0.0f) << "forward is negative z";
}

// Drives at full throttle from the high ground, at y 10, over the edge to the low ground at y 0,
// and watches the attitude on each airborne step. The limits are tested only while airborne; the
// flags prove that the flight and the nose-down really happened, as the loop would otherwise pass
// without testing anything.
TEST_F(GroundVehicleTest, OffTheLedgeTrackVehicleNosesDownWithinLimits) {
  CGroundVehicle* v = MakeTank("t", kLedgeX, 10, 0);
  ASSERT_NE(v, nullptr);
  Steps(v, 30);
  ASSERT_NEAR(v->GetWorldPosition()->y, 10.0f, 0.2f);
  K(v)->throttle = 1.0f;
  bool airborne = false, nosedDown = false;
  float pitch = D(v).angles.x;
  for (int i = 0; i < 200; ++i) {
    Steps(v, 1);
    const float p = D(v).angles.x;
    if (D(v).airborne) {
      airborne = true;
      // 0.5236 radians is 30 degrees, the limit for pitch here and for roll below.
      EXPECT_LE(std::fabs(p), 0.5236f + 1e-5f) << i;
      EXPECT_LE(std::fabs(D(v).angles.z), 0.5236f + 1e-5f) << i;
      // The pitch may change by at most 0.7 radians a second, about 0.023 in a step of a thirtieth
      // of a second; the extra 0.001 is slack.
      EXPECT_LE(std::fabs(p - pitch), 0.7f * kDt + 1e-3f) << "pitch rate at step " << i;
      if (p < pitch) nosedDown = true;
    }
    // Kept on grounded steps too, so the first airborne step is measured against the last one on
    // the ground.
    pitch = p;
  }
  EXPECT_TRUE(airborne);
  EXPECT_TRUE(nosedDown);
  EXPECT_EQ(D(v).airborne, 0) << "lands on the low ground";
  EXPECT_NEAR(v->GetWorldPosition()->y, 0.0f, 0.5f);
}

// Places the probes and speeds by hand and runs the sweep alone, so the outcome depends on one
// known crossing and not on how the vehicle drove there.
TEST_F(GroundVehicleTest, HeadOnIntoTheWallHalvesAndReversesTheNormalSpeed) {
  CGroundVehicle* v = MakeTank("t", kWallX, -50, 0);
  ASSERT_NE(v, nullptr);
  Steps(v, 10);
  VehicleDynamics& d = D(v);
  // The expected speeds below rest on this value: 10 into the wall times 0.5 comes back as 5.
  ASSERT_FLOAT_EQ(d.params.collisionBounce, 0.5f);
  const qVec3 at = *v->GetWorldPosition();
  // The front probe crosses the wall this frame; the others stay put.
  for (int s = 0; s < 12; ++s) d.probePrevious[s] = d.params.probeWorld[s] = {at.x, 1.0f, at.z};
  // The wall stands at z -60, so this probe's path from -58 to -62 overshoots it by 2. Reflected,
  // the probe belongs at -58 again, which moves the vehicle by twice the overshoot: the 4 expected
  // below.
  d.probePrevious[0] = {at.x, 1.0f, -58.0f};
  d.params.probeWorld[0] = {at.x, 1.0f, -62.0f};
  d.localVelocity = {0.0f, 0.0f, -10.0f};
  d.worldVelocity = {0.0f, 0.0f, -10.0f};
  // With no yaw the local and world axes agree, so both velocities must come out as the same 5.
  d.angles.y = 0.0f;
  SweepProbes(v);
  EXPECT_EQ(d.wallContact, 1);
  EXPECT_NEAR(d.worldVelocity.z, 5.0f, 1e-4f);
  EXPECT_NEAR(d.worldVelocity.x, 0.0f, 1e-4f);
  EXPECT_NEAR(d.localVelocity.z, 5.0f, 1e-4f) << "now moving backward";
  EXPECT_NEAR(v->GetWorldPosition()->z, at.z + 4.0f, 1e-3f) << "pushed back out by the overshoot, reflected";
}

// The same wall as above, but reached by ordinary steps. The vehicle has 30 units to cover, and
// 120 steps give it about four seconds, ample at a top speed of 30.
TEST_F(GroundVehicleTest, DrivingIntoTheWallStopsAtIt) {
  CGroundVehicle* v = MakeTank("t", kWallX, -30, 0);
  ASSERT_NE(v, nullptr);
  Steps(v, 10);
  K(v)->throttle = 1.0f;
  bool contact = false;
  for (int i = 0; i < 120; ++i) {
    Steps(v, 1);
    // Gathered over the whole run, because the flag after the last step alone need not show a
    // contact made earlier.
    contact = contact || D(v).wallContact;
    EXPECT_GT(v->GetWorldPosition()->z, -60.0f) << "never through the wall, step " << i;
  }
  EXPECT_TRUE(contact);
}

TEST_F(GroundVehicleTest, TheCeilingReversesUpwardSpeed) {
  CGroundVehicle* v = MakeTank("t", kCeilingX, 0, 0);
  ASSERT_NE(v, nullptr);
  Steps(v, 10);
  VehicleDynamics& d = D(v);
  const qVec3 at = *v->GetWorldPosition();
  // The other probes are set 30 units aside with equal start and end points, so only probe 0 has a
  // path that can meet the ceiling.
  for (int s = 0; s < 12; ++s) d.probePrevious[s] = d.params.probeWorld[s] = {at.x + 30.0f, 1.0f, at.z};
  d.probePrevious[0] = {at.x, 2.0f, -3.0f};
  d.params.probeWorld[0] = {at.x, 4.0f, -3.0f};
  // A support's own vertical speed has to turn round with the body's, or the suspension would go
  // on pushing up into the ceiling.
  d.params.supportSpeed[1] = 2.0f;
  d.previousMatrix.T.y = at.y;
  d.localVelocity = {0.0f, 5.0f, -1.0f};
  d.worldVelocity = {0.0f, 5.0f, -1.0f};
  SweepProbes(v);
  EXPECT_EQ(d.ceilingContact, 1);
  EXPECT_EQ(d.wallContact, 0);
  // The whole speed is turned round, 5 to -5, unlike the wall, which gives back only half.
  EXPECT_FLOAT_EQ(d.worldVelocity.y, -5.0f);
  EXPECT_FLOAT_EQ(d.params.supportSpeed[1], -2.0f);
  EXPECT_FLOAT_EQ(d.params.probeWorld[0].y, 2.0f) << "the probe back at its previous height";
}

TEST_F(GroundVehicleTest, AClass5FloorSetsItsFlagAndIsNoWall) {
  CGroundVehicle* v = MakeTank("t", kClass5X, 30, 0);
  ASSERT_NE(v, nullptr);
  // Two points over different parts of the floor: the first lies on class-5 ground, the second
  // does not.
  const struct {
    float x, z;
    int flag;
  } cases[] = {{kClass5X + 25.0f, -25.0f, 1}, {kClass5X + 50.0f, 30.0f, 0}};
  for (const auto& c : cases) {
    // Cleared for each case, so the second cannot read the flag the first one left behind.
    D(v).class5Contact = 0;
    // A vertical path from 1 above to 1 below the ground, so it must cross the floor.
    const qVec3 seg[2] = {{c.x, 1.0f, c.z}, {c.x, -1.0f, c.z}};
    ProbeHits hits;
    EXPECT_TRUE(ProbeSegments(v, seg, 2, &hits)) << "a floor is recorded in no list";
    EXPECT_EQ(hits.wall, nullptr);
    EXPECT_EQ(D(v).class5Contact, c.flag) << c.x;
  }
}

TEST_F(GroundVehicleTest, BasicSitsOnTheHighestSupportAndStrafesOverhead) {
  // The vehicle starts with a heading of 0.5, so the yaw of exactly 0 expected later shows that
  // the overhead step sets it, not that it was never turned.
  CGroundVehicle* v = MakeTank("t", kFlatX, -60, 0.5f, "mode ( basic ) mode_alt ( 2.0 )");
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(D(v).params.mode, VM_BASIC);
  Steps(v, 2);
  // The flat ground is at 0, so the height is the 2.0 of mode_alt alone.
  EXPECT_NEAR(v->GetWorldPosition()->y, 2.0f, 1e-4f);
  EXPECT_EQ(D(v).angles.x, 0.0f);
  EXPECT_EQ(D(v).angles.z, 0.0f);
  GameCameraSelectMode(CGroundVehicle::kOverheadCameraMode);
  K(v)->turn = 1.0f;
  Steps(v, 1);
  EXPECT_EQ(D(v).angles.y, 0.0f);
  EXPECT_LT(D(v).localVelocity.x, 0.0f) << "the turn becomes sideways speed";
  // The camera mode is set through a free function, not on the vehicle, so it is put back for
  // whatever runs next.
  GameCameraSelectMode(0);
}

// Supports in a line give no plane: the fit must not divide by zero.
TEST_F(GroundVehicleTest, CollinearSupportsKeepTheAttitudeFinite) {
  // A model of its own, with its twelve collision nodes in one line along z, from -6 to 5.
  gw_node* rail = gwObject3DNew();
  gwNodeSetDescription(rail, "rail");
  char name[24];
  for (int i = 0; i < 12; ++i) {
    std::snprintf(name, sizeof name, "collide%02d", i);
    Child(rail, name, 0, 1, static_cast<float>(i) - 6.0f);
  }
  CGroundVehicle* v = CreateGroundVehicle(nullptr, "rail", "r");
  ASSERT_NE(v, nullptr);
  const qVec3 at{kFlatX + 40, 5, 0};
  v->PlaceAt(&at, 0);
  // Four supports, as many as track mode needs, but all at x 0: the directions between them are
  // parallel, so their cross product is zero and has no normal to scale.
  qRdrValue* dyn = Parse("mode ( track ) platform ( ( 0 0 -2 ) ( 0 0 -1 ) ( 0 0 1 ) ( 0 0 2 ) )");
  int32_t probes = 0;
  ASSERT_TRUE(ReadDynamicsParams(v, dyn, "r", "rail", &probes));
  qRdrFree(dyn);
  PlaceCollisionProbes(v);
  K(v)->throttle = 0.5f;
  for (int i = 0; i < 60; ++i) {
    Steps(v, 1);
    // Asserts rather than expects, because one non-finite value spreads into each later step and
    // would bury the step where it began.
    ASSERT_TRUE(std::isfinite(D(v).angles.x) && std::isfinite(D(v).angles.z)) << i;
    ASSERT_TRUE(std::isfinite(D(v).angularRates.x) && std::isfinite(D(v).angularRates.z)) << i;
    ASSERT_TRUE(std::isfinite(v->GetWorldPosition()->y)) << i;
  }
}

TEST_F(GroundVehicleTest, ATrackBlockWithoutFourSupportsStepsAsBasic) {
  CGroundVehicle* v = MakeTank("t", kFlatX, -100, 0, "mode ( track ) mode_alt ( 1.5 )");
  ASSERT_NE(v, nullptr);
  // The block is valid when read and its mode stays track; only the support count is spoilt
  // afterwards. The step must then fall back to the 1.5 of mode_alt instead of fitting a plane to
  // missing supports.
  VehicleDynamicsParams& p = D(v).params;
  p.supportCount = 3;  // as a damaged block would leave it
  Steps(v, 3);
  EXPECT_NEAR(v->GetWorldPosition()->y, 1.5f, 1e-4f);
  EXPECT_EQ(D(v).airborne, 0);
}

TEST_F(GroundVehicleTest, TheGunAimsOnlyWithinItsPitchBandInAnyDirection) {
  // A direction at pitch p and yaw a: (-sin a cos p, sin p, -cos a cos p).
  auto at = [](float pitch, float yaw) {
    return qVec3{-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
  };
  CGroundVehicle* banded = MakeTank("banded", kFlatX, -60, 0, "mode ( basic ) gun_pitch ( -0.1 0.3 )");
  CGroundVehicle* plain = MakeTank("plain", kFlatX, -20, 0, "mode ( basic )");
  ASSERT_TRUE(banded && plain);
  // The banded vehicle allows -0.1 to 0.3, so 0.2 passes, even at a yaw of 3.0, almost straight
  // behind, while 0.4 and -0.2 fail. The plain one has no gun_pitch and falls back to a default
  // band that holds 0.45 but not -0.3.
  struct Case {
    CGroundVehicle* v;
    float pitch, yaw;
    bool inside;
  } cases[] = {
      {banded, 0.2f, 0.0f, true},    {banded, 0.2f, 3.0f, true}, {banded, 0.4f, 0.0f, false},
      {banded, -0.2f, -2.0f, false}, {plain, 0.45f, 1.0f, true}, {plain, -0.3f, 0.0f, false},
  };
  for (const Case& c : cases) {
    const qVec3 d = at(c.pitch, c.yaw);
    EXPECT_EQ(c.v->TestAimArc(&d), c.inside) << c.pitch << " " << c.yaw;
    qVec3 out{};
    // The clamp answers whether the direction was already inside, the same answer as the test; the
    // direction it hands back is checked only when it had to change.
    EXPECT_EQ(c.v->ClampAimArc(&d, &out), c.inside) << c.pitch << " " << c.yaw;
    if (!c.inside) {
      EXPECT_TRUE(c.v->TestAimArc(&out)) << "the clamped direction is allowed";
    }
  }
}

// ---- hits -------------------------------------------------------------------------------------

int hitVehicle(void* user, const QWepType* type, const gw_di_hit* hit, float damage) {
  // The user pointer is the vehicle given to qWepSetDestroyCallback, so that call must pass a
  // CGroundVehicle or this cast is wrong.
  return static_cast<CGroundVehicle*>(user)->OnWeaponHit(type, hit, damage);
}

// Stands in for an attacker and only remembers which victim it was credited with.
class Shooter : public korv3test::FakeVehicle {
 public:
  using korv3test::FakeVehicle::FakeVehicle;
  void CreditKill(CWorldEntity* victim) override { credited = victim; }
  CWorldEntity* credited = nullptr;
};

TEST_F(GroundVehicleTest, KnockBackOnlyAboveFiveDamage) {
  QWepType type{};
  // The threshold is strict: exactly 5 takes health but leaves the vehicle still, 5.01 also moves
  // it.
  for (float damage : {5.0f, 5.01f}) {
    CGroundVehicle* v = MakeTank(damage > 5.0f ? "b" : "a", kFlatX + (damage > 5.0f ? 40.0f : -40.0f), 100, 0);
    ASSERT_NE(v, nullptr);
    qWepSetDestroyCallback(v, v->GetNode(), 1, hitVehicle);
    const qVec3 at = *v->GetWorldPosition();
    const qVec3 from{at.x - 20.0f, at.y + 1.0f, at.z};  // from the left
    gw_di_hit hit{};
    hit.node = v->GetNode();
    hit.point = {at.x, at.y + 1.0f, at.z};
    qWepApplyDamage(&type, nullptr, &from, &hit, damage);
    EXPECT_FLOAT_EQ(K(v)->health, 100.0f - damage);
    if (damage > 5.0f) {
      EXPECT_LT(D(v).localVelocity.x, 0.0f) << "knocked sideways";
      EXPECT_GT(D(v).angles.z, 0.0f) << "and rolled";
    } else {
      EXPECT_EQ(D(v).localVelocity.x, 0.0f);
      EXPECT_EQ(D(v).angles.z, 0.0f);
    }
  }
}

TEST_F(GroundVehicleTest, HealthExactlyZeroDestroysAndCreditsTheShooter) {
  CGroundVehicle* v = MakeTank("t", kFlatX, 100, 0);
  ASSERT_NE(v, nullptr);
  Shooter* shooter = make<Shooter>("shooter", kFlatX + 50, 100, 1);
  qWepSetDestroyCallback(v, v->GetNode(), 1, hitVehicle);
  QWepType type{};
  const qVec3 at = *v->GetWorldPosition();
  gw_di_hit hit{};
  hit.node = v->GetNode();
  hit.point = at;
  // The attacker is passed as a node; the credit must find its way from there back to the shooter
  // entity. The damage equals the full health of 100, so the vehicle dies at exactly 0, not only
  // below it.
  qWepApplyDamage(&type, shooter->GetNode(), &at, &hit, 100.0f);
  EXPECT_EQ(v->alive, 0);
  EXPECT_EQ(K(v)->aiState, VAI_TURN);
  EXPECT_TRUE(K(v)->IsInert());
  EXPECT_EQ(shooter->credited, v);
  EXPECT_EQ(qWepGetKilled(), 1);
  EXPECT_EQ(v->weaponSet, nullptr);
}

TEST_F(GroundVehicleTest, CrushingDestroysWithoutCreditOrKnock) {
  // Crushing by 20 leaves a health of 10 at 0, not at -10, and a health of 100 at 80.
  const struct {
    float health;
    bool destroyed;
    float left;
  } cases[] = {{10.0f, true, 0.0f}, {100.0f, false, 80.0f}};
  int i = 0;
  for (const auto& c : cases) {
    ++i;
    CGroundVehicle* v = MakeTank(i > 1 ? "b" : "a", kFlatX + 20.0f * float(i), -30, 0);
    ASSERT_NE(v, nullptr);
    K(v)->health = c.health;
    EXPECT_EQ(v->Crush(20.0f), c.destroyed) << c.health;
    EXPECT_FLOAT_EQ(K(v)->health, c.left);
    EXPECT_EQ(v->alive != 0, !c.destroyed);
    // 20 is well above the 5 that knocks a vehicle back when a weapon hits, yet crushing must not
    // move it.
    EXPECT_EQ(D(v).localVelocity.x, 0.0f);
    EXPECT_EQ(D(v).localVelocity.z, 0.0f);
  }
}

// A destroyed vehicle's end plays on its own tree, the copy of its type's: the wreck shows
// there (also on a second vehicle destroyed while the first one's end still runs), while the
// type's tree stays out of the world and whole for the vehicles made later.
TEST_F(GroundVehicleTest, TheDestroyAnimationWrecksTheVehicleItselfNotItsType) {
  // Added to the type and hidden before any vehicle is made, so that each copy starts with the
  // wreck out of sight.
  gwNodeSetActive(Child(tank_, "tank_wreck", 0, 0, 0), 0);
  qEffInit();
  qEffAnimSetWorld(world_);
  std::string error;
  // Node numbers in the events count from 1 in the nodes list: the sequence hides the body at once
  // and shows the wreck at 0.1 seconds.
  const std::vector<uint8_t> bytes = animcompile::compileText(
      "ANIMATIONS ((\"tank\" root \"tank\" nodes (\"body\" \"tank_wreck\")"
      " sequence (\"boom\" events ((NODE_ACTIVE active 0 node 1) (NODE_ACTIVE cond 3 time 0.1 active 1 node 2)))))",
      &error);
  ASSERT_TRUE(error.empty()) << error;
  korv3test::writeFile("anim.qbd", std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  qEffAnimSetQBDFile("anim.qbd");
  // Loaded before the vehicles are made, since each finds its destroy animation by the type's name
  // at creation.
  ASSERT_EQ(qEffAnimLoad(), 0);
  auto shown = [](gw_node* tree, const char* part) {
    gw_node* n = gwNodeFindSubNode(tree, part);
    return n && (n->flags & GW_NODE_ACTIVE) != 0;
  };
  CGroundVehicle* a = MakeTank("a", kFlatX, 0, 0);
  CGroundVehicle* b = MakeTank("b", kFlatX + 30, 0, 0);
  ASSERT_TRUE(a && b);
  ASSERT_NE(K(a)->dynamics.params.destroyAnimation, nullptr) << "found by the type's name";
  a->Destroy();
  // Destroyed before any frame has run, so both animations play over the same frames.
  b->Destroy();
  // Ten frames come to about a third of a second, well past the wreck's event at 0.1.
  for (int f = 0; f < 10; ++f) {
    qTimerFrameTime = kDt;
    gwListRunActionCallbacks();
  }
  for (CGroundVehicle* v : {a, b}) {
    EXPECT_TRUE(shown(v->GetNode(), "tank_wreck")) << v->GetName();
    EXPECT_FALSE(shown(v->GetNode(), "body")) << v->GetName();
  }
  EXPECT_TRUE(shown(tank_, "body"));
  EXPECT_FALSE(shown(tank_, "tank_wreck"));
  EXPECT_EQ(tank_->parent_count, 0) << "the type's tree never joined the world";
  CGroundVehicle* later = MakeTank("c", kFlatX + 60, 0, 0);
  ASSERT_NE(later, nullptr);
  EXPECT_TRUE(shown(later->GetNode(), "body"));
  EXPECT_FALSE(shown(later->GetNode(), "tank_wreck"));
  // The vehicles go before the effects shut down, because their parameters still point at a loaded
  // animation.
  delete later;
  delete b;
  delete a;
  qEffTerminate();
}

// The game intensity scales what a hit takes off: double at 0, as is at 1, half at 2.
TEST_F(GroundVehicleTest, TheGameIntensityScalesTheDamageAHitDoes) {
  const struct {
    int intensity;
    float left;
  } cases[] = {{0, 80.0f}, {1, 90.0f}, {2, 95.0f}};
  qSettingsInit("Westmoor", "Korvath 3", "1.0");
  std::filesystem::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sample/detail.qrd", "detail.qrd",
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_EQ(OptionsInit("detail.qrd"), 1);
  const char* names[] = {"a", "b", "c"};
  int i = 0;
  for (const auto& c : cases) {
    OptionsSetIntensity(c.intensity);
    CGroundVehicle* v = MakeTank(names[i], kFlatX + 20.0f * float(i + 1), 100, 0);
    ++i;
    ASSERT_NE(v, nullptr);
    v->OnWeaponHit(nullptr, nullptr, 4.0f);  // below the knock-back's 5
    v->OnWeaponHit(nullptr, nullptr, 1.0f);
    // The three hits add up to 10 before scaling: doubled they take 20 and leave 80, unscaled they
    // leave 90, halved they take 5 and leave 95. Neither a weapon type nor hit details are needed
    // for the damage to count.
    v->OnWeaponHit(nullptr, nullptr, 5.0f);
    EXPECT_FLOAT_EQ(K(v)->health, c.left) << c.intensity;
  }
  OptionsShutdown();
}

// A freezing weapon drains the vehicle's level without harming it until the level falls below a
// half, where the vehicle is held fast; a heating one burns it and glows the hotter the more is
// burnt. Its destruction ends both.
TEST_F(GroundVehicleTest, FreezingHoldsTheVehicleFastAndHeatBurnsIt) {
  QWepType ice{}, fire{};
  ice.flags = QWEP_THERMAL | QWEP_FREEZE;
  fire.flags = QWEP_THERMAL | QWEP_HEAT;
  CGroundVehicle* v = MakeTank("cold", kFlatX, 100, 0);
  ASSERT_NE(v, nullptr);
  v->OnWeaponHit(&ice, nullptr, 30.0f);
  // A hit moves the level by its damage over 100: 30 gives -0.3, still above -0.5, and the second
  // brings it to -0.6, which freezes.
  EXPECT_FLOAT_EQ(v->thermal.level, -0.3f);
  EXPECT_EQ(D(v).frozen, 0);
  EXPECT_FLOAT_EQ(K(v)->health, 100.0f) << "freezing does no damage";
  v->OnWeaponHit(&ice, nullptr, 30.0f);
  EXPECT_EQ(D(v).frozen, 1) << "held fast below -0.5";
  EXPECT_EQ(v->thermal.parent, v->GetNode()) << "the effect is bound to the vehicle's node";

  CGroundVehicle* w = MakeTank("hot", kFlatX + 40.0f, 100, 0);
  ASSERT_NE(w, nullptr);
  w->OnWeaponHit(&fire, nullptr, 20.0f);
  // Heat differs from cold in taking health as well: 20 of damage costs 20 and raises the level by
  // 0.2.
  EXPECT_FLOAT_EQ(K(w)->health, 80.0f);
  EXPECT_FLOAT_EQ(w->thermal.level, 0.2f);
  w->Destroy();
  EXPECT_EQ(w->thermal.level, 0.0f) << "a wreck does not glow";
  EXPECT_EQ(w->thermal.light, nullptr);
}

TEST_F(GroundVehicleTest, AHitOnAFrozenVehicleNeverHeals) {
  CGroundVehicle* v = MakeTank("t", kFlatX, 100, 0);
  ASSERT_NE(v, nullptr);
  D(v).frozen = 1;
  // The stored cold is paid out with the next hit: 0.8 of 100 plus the hit's 10 takes 90 and
  // leaves 10. The level is negative, so using it with its sign would add 80 to the health
  // instead.
  v->thermal.level = -0.8f;
  v->OnWeaponHit(nullptr, nullptr, 10.0f);
  EXPECT_FLOAT_EQ(K(v)->health, 100.0f - (0.8f * 100.0f + 10.0f));
}

// ---- engine sounds ------------------------------------------------------------------------------

TEST(EngineSounds, TheFirstToPlayOwnsTheVoiceUntilReleased) {
  EngineSoundSlot slot;
  slot.sound = nullptr;
  EngineSoundHandle a, b;
  a.slot = b.slot = &slot;
  const qVec3 p{1, 2, 3}, vel{};
  // Ownership is taken even though no sound can start, so the -1 tells nothing about who holds the
  // slot; the owner field has to be checked.
  EXPECT_EQ(a.Play(&p, &vel, 1), -1) << "nothing to start without a sound";
  EXPECT_EQ(slot.owner, &a);
  EXPECT_EQ(b.Play(&p, &vel, 1), -1);
  EXPECT_EQ(slot.owner, &a) << "the second waits";
  a.Release();
  EXPECT_EQ(slot.owner, nullptr);
  b.Play(&p, &vel, 1);
  EXPECT_EQ(slot.owner, &b);
  // A handle that was given no slot must also answer -1.
  EngineSoundHandle none;
  EXPECT_EQ(none.Play(&p, &vel, 1), -1);
}

// ---- creation, motion model, status -----------------------------------------------------------

TEST_F(GroundVehicleTest, CreationFromANamedNodeOrACopyOfTheType) {
  EXPECT_EQ(CreateGroundVehicle(nullptr, "nothing", "nobody"), nullptr);
  // Placed before the vehicle is created, because a node bearing the vehicle's name is taken over
  // as it is; a copy of the type is made only when there is none.
  gw_node* placed = place("named", 5, 0, 5);
  CGroundVehicle* a = CreateGroundVehicle(nullptr, "tank", "named");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetNode(), placed) << "the scene's node of the vehicle's name";
  CGroundVehicle* b = CreateGroundVehicle(nullptr, "tank", "copy");
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->GetNode(), tank_);
  EXPECT_STREQ(b->GetName(), "copy");
  // Finding the turret shows that the copy includes the type's parts, not just its root node.
  EXPECT_NE(gwNodeFindSubNode(b->GetNode(), "turret"), nullptr);
  EXPECT_NE(CVehicleAiController::Of(b), nullptr) << "the patrol AI by default";
  EXPECT_EQ(b->groupLink, b);
}

// The expected numbers come from the block: top speed 20, braking 4 and turn rate 2. Half throttle
// gives 10, a speed of 5 needs 5/20, stopping from 8 takes 8/4 and from the current 10 takes 10/4,
// and speed 4 at full turn gives a radius of 4/2.
TEST_F(GroundVehicleTest, MotionModelAnswers) {
  CGroundVehicle* v =
      MakeTank("t", kFlatX, 0, 0, "mode ( track ) rates ( 10.0 20.0 ) rate_damping ( 30.0 4.0 ) turns ( 0.6 2.0 )");
  ASSERT_NE(v, nullptr);
  K(v)->throttle = 0.5f;
  EXPECT_FLOAT_EQ(v->GetSpeed(), 10.0f);
  EXPECT_FLOAT_EQ(v->SpeedToThrottle(5.0f), 0.25f);
  EXPECT_FLOAT_EQ(v->StoppingDistance(8.0f), 2.0f);
  EXPECT_FLOAT_EQ(v->GetStoppingDistance(), 2.5f);
  EXPECT_FLOAT_EQ(v->TurnRadius(4.0f, 1.0f), 2.0f);
  // Negative, zero and very large distances, with a turn of -3 that is out of range, must still
  // give a throttle from 0 to 1.
  for (float s : {-10.0f, 0.0f, 3.0f, 1000.0f}) {
    const float t = v->ThrottleForStoppingDistance(s);
    EXPECT_TRUE(t >= 0.0f && t <= 1.0f) << s;
    const float r = v->ThrottleForTurnRadius(s, -3.0f);
    EXPECT_TRUE(r >= 0.0f && r <= 1.0f) << s;
  }
  EXPECT_EQ(v->GetCameraMode(3), 3);
  EXPECT_EQ(v->GetCameraMode(2), -1);
  EXPECT_EQ(CGroundVehicle::CameraModes().Find(3)->distance, 150.0f);
}

TEST_F(GroundVehicleTest, StatusLines) {
  CGroundVehicle* v = MakeTank("t", kFlatX, 0, 1.0f);
  ASSERT_NE(v, nullptr);
  v->ShowStatus(1);
  // The heading of 1 radian is shown in degrees, 57.3 without its fraction. Only the start of the
  // line is compared.
  EXPECT_EQ(HudDebugPanel().texts[1].rfind("POS 0 0 0 YAW 57", 0), 0u) << HudDebugPanel().texts[1];
  EXPECT_EQ(VehicleStatusLine(v, 0), "") << "net 0: neither driving nor dead";
  // The status goes by the controller's activity, not by health: the vehicle is unharmed and still
  // reads as dead.
  CVehicleAiController::Of(v)->activity = CVehicleAiController::kInert;
  EXPECT_EQ(VehicleStatusLine(v, 0), "t is DEAD!");
  EXPECT_EQ(VehicleStatusLine(v, 3), "CAM ZONES(0): ");
}

// A controller whose commands stand as given; the vehicle runs its own step every frame.
class StandingCommands : public CVehicleController {
 public:
  StandingCommands() : CVehicleController(nullptr) {}
  int Update(float) override { return 1; }
  bool IsInert() override { return false; }
};

// A field base turning in place on the ground family's dynamics: its node, and so the heading
// its pilot steers by, turns with each step (a step's turn is not lost when the entity hands
// its matrix back to the node).
TEST_F(GroundVehicleTest, AFieldBaseTurningInPlaceTurnsItsNodeWithItsDynamics) {
  // The group is shared by all bases, so it is emptied before the test and again after the base is
  // deleted.
  FieldBaseGroup().MissionInit();
  auto* k = new StandingCommands;
  CMobileFieldBase* b = CMobileFieldBase::Create(k, "tank", "base");  // the tank's tree as its model
  ASSERT_NE(b, nullptr);
  const qVec3 at{kFlatX, 20.0f, 60.0f};
  b->SetPosition(&at);
  b->PlaceAt(&at, 0.0f);
  qRdrValue* dyn = Parse("mode ( track ) turns ( 2.0 1.0 )");
  int32_t probes = 0;
  ASSERT_TRUE(ReadDynamicsParams(b, dyn, "base", "tank", &probes));
  qRdrFree(dyn);
  PlaceCollisionProbes(b);
  b->PlaceAt(&at, 0.0f);
  k->SetThrottle(0.0f);
  k->SetTurn(1.0f);
  for (int i = 0; i < 30; ++i) {
    // Update receives only the length of the step, so the game clock has to be moved on by hand.
    qTimerGameTime += kDt;
    // The entity's full update, not just the dynamics step, because the heading could be lost when
    // the matrix goes back to the node.
    b->Update(kDt);
  }
  const float yaw = D(b).angles.y;
  EXPECT_GT(std::fabs(yaw), 0.3f) << "a second's turn";
  qVec3 f{};
  b->GetForwardXZ(&f);
  // Forward is negative z at yaw 0, hence (-sin, -cos).
  EXPECT_NEAR(f.x, -std::sin(yaw), 0.01f);
  EXPECT_NEAR(f.z, -std::cos(yaw), 0.01f);
  delete b;
  FieldBaseGroup().MissionInit();
}

}  // namespace

namespace {

// The tank turning on its tracks: its node turns with each step, so the heading its pilot
// steers by and the way it drives follow the dynamics' yaw (a step's turn is not lost when the
// entity hands its matrix back to the node).
TEST_F(GroundVehicleTest, ATankTurningTurnsItsNodeWithItsDynamics) {
  CGroundVehicle* v = MakeTank("t", kFlatX, 0, 0);
  ASSERT_NE(v, nullptr);
  Steps(v, 30);
  // Moving as well as turning, unlike the field base above, and compared after each step so that a
  // node lagging even briefly is caught.
  K(v)->throttle = 0.5f;
  K(v)->turn = 1.0f;
  for (int i = 0; i < 30; ++i) {
    Steps(v, 1);
    const float yaw = D(v).angles.y;
    qVec3 f{};
    v->GetForwardXZ(&f);
    ASSERT_NEAR(f.x, -std::sin(yaw), 0.01f) << "step " << i;
    ASSERT_NEAR(f.z, -std::cos(yaw), 0.01f) << "step " << i;
  }
  EXPECT_GT(std::fabs(D(v).angles.y), 0.3f) << "a second's turn";
}

}  // namespace
