// Shots in a small world: a wall ahead, a floor below, damage, ranges, duds, splash and mines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "../qWepLocal.h"
#include "qRandom.h"
#include "qVideo.h"
#include "wepFixture.h"

namespace {

struct ShotRecord {
  int calls = 0;
  float damage = 0;
};
int onShotDamage(void* user, const QWepType*, const gw_di_hit*, float damage) {
  auto* r = static_cast<ShotRecord*>(user);
  ++r->calls;
  r->damage += damage;
  return 0;
}

int gShotImpacts = 0;
int countShotImpact(QWepType*, QWepProjectile*, const gw_di_hit*) {
  ++gShotImpacts;
  return 0;
}

class WepShotTest : public WepTest {
 protected:
  // A square of half-size h centred at c, facing along the axis (0: wall across z, 1: floor).
  gw_node* square(const char* name, qVec3 c, float h, int floor, int soil = 0) {
    Material t{};
    MatlNew(&t);
    t.soil = soil;
    Model3D* m = gModModelNew();
    qVec3 p[4];
    if (floor) {
      p[0] = {c.x - h, c.y, c.z - h}, p[1] = {c.x + h, c.y, c.z - h}, p[2] = {c.x + h, c.y, c.z + h},
      p[3] = {c.x - h, c.y, c.z + h};
    } else {
      p[0] = {c.x - h, c.y - h, c.z}, p[1] = {c.x + h, c.y - h, c.z}, p[2] = {c.x + h, c.y + h, c.z},
      p[3] = {c.x - h, c.y + h, c.z};
    }
    // Every square gets a material of its own: interned, a plain material of soil 0 would match
    // the water's (soil 0 matches any soil) and the wall would count as water.
    Material* material = gModMatlNew(&t);
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, material, 0, 1, nullptr, nullptr);
    gw_node* n = object(name);
    gwNodeSetModel(n, m);
    return n;
  }
  // Runs frames of 1/30 s until the shot is no longer flying (at most n).
  void run(int n = 200) {
    for (int i = 0; i < n; ++i) frame(1.0f / 30);
  }
  void TearDown() override {
    for (gw_node* n : owned) qWepRemoveHitCallbacks(n);
    WepTest::TearDown();
  }
  gw_node* target(const char* name, qVec3 c, ShotRecord* r, int findByRadius = 0) {
    gw_node* n = square(name, c, 10, 0);
    qWepSetDestroyCallback(r, n, findByRadius, onShotDamage);
    owned.push_back(n);
    return n;
  }
  std::vector<gw_node*> owned;
  const qVec3 origin{0, 0, 0}, ahead{0, 0, -1};
};

TEST_F(WepShotTest, AStraightShotDeliversItsScaledDamage) {
  ASSERT_EQ(loadTypes("gun (DAMAGE 4 VELOCITY 300 RANGE 500 FIRE_RATE 1)"), 0);
  ShotRecord r;
  target("wall", {0, 0, -100}, &r);
  QWepType* gun = qWepFindType("gun");
  qWepSetNextDamageScale(1.5f);
  QWepProjectile* s = qWepFireProjectile(gun, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  ASSERT_NE(s, nullptr);
  int32_t stats[4];
  qWepGetStats(stats);
  EXPECT_EQ(stats[2], 1);
  run(30);
  EXPECT_EQ(r.calls, 1);
  EXPECT_FLOAT_EQ(r.damage, 6.0f);
  qWepGetStats(stats);
  EXPECT_EQ(stats[1], stats[0]);  // back in the pool
  EXPECT_EQ(stats[2], 0);
  // The scale went with that shot only.
  qWepFireProjectile(gun, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  run(30);
  EXPECT_FLOAT_EQ(r.damage, 10.0f);
}

// RANDOM_DEVIATION: a straight shot wanders off its line of flight, a little each frame and
// within a few metres over five seconds (the pull turns it back past about a metre, but the
// swings widen as it flies on); without the flag it flies the line exactly.
TEST_F(WepShotTest, ARandomDeviationShotWobblesAboutItsLine) {
  struct Case {
    const char* type;
    bool wobbles;
  } cases[] = {{"(VELOCITY 50 RANGE 400 FIRE_RATE 1 RANDOM_DEVIATION 1)", true},
               {"(VELOCITY 50 RANGE 400 FIRE_RATE 1)", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(loadTypes(std::string("t ") + c.type), 0);
    QWepType* t = qWepFindType("t");
    qWepSetWobbleSeed(7);
    qWepFireProjectile(t, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
    QWepProjectile* s = t->active;
    ASSERT_NE(s, nullptr);
    float widest = 0.0f, highest = 0.0f;
    for (int i = 0; i < 150 && s->state == QWEP_SHOT_FLYING; ++i) {
      frame(1.0f / 30);
      widest = std::max(widest, std::fabs(s->position.x));
      highest = std::max(highest, std::fabs(s->position.y));
    }
    if (c.wobbles) {
      EXPECT_GT(widest + highest, 0.05f) << "the shot kept to its line";
      EXPECT_LT(widest, 5.0f);
      EXPECT_LT(highest, 5.0f);
    } else {
      EXPECT_EQ(widest, 0.0f);
      EXPECT_EQ(highest, 0.0f);
    }
    qWepUnload(nullptr);
  }
}

TEST_F(WepShotTest, AnEmptyPoolFiresNothing) {
  ASSERT_EQ(loadTypes("gun (VELOCITY 100 RANGE 100 FIRE_RATE 1)"), 0);  // a pool of 2
  QWepType* gun = qWepFindType("gun");
  EXPECT_NE(qWepFireProjectile(gun, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr), nullptr);
  EXPECT_NE(qWepFireProjectile(gun, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(qWepFireProjectile(gun, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr), nullptr);
  run(60);  // both end at their range and go back to the pool
  EXPECT_NE(qWepFireProjectile(gun, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr), nullptr);
}

TEST_F(WepShotTest, RangeEndsAndDuds) {
  ASSERT_EQ(load("ANIMATIONS ((\"pop\" root \"world\" sequence (\"m\" events ((NOTIFY code 1)))))"), 0);
  struct Case {
    const char* type;
    qVec3 wall;  // where the damageable wall stands
    int impacts, calls;
    bool destroyed;  // DESTROY_ANIMATION started
  };
  const Case cases[] = {
      {"(VELOCITY 100 RANGE 50 FIRE_RATE 1)", {0, 0, -500}, 0, 0, false},  // ends silently
      {"(VELOCITY 100 RANGE 50 FIRE_RATE 1 DETONATE_AT_RANGE 1)", {0, 0, -500}, 1, 0, false},
      {"(VELOCITY 100 RANGE 50 FIRE_RATE 1 LOCK_ON 1 EXPIRES 1)", {0, 0, -500}, 0, 0, false},
      {"(VELOCITY 100 RANGE 500 FIRE_RATE 1 RANGE_MINIMUM (80 0) DESTROY_ANIMATION \"pop\")", {0, 0, -41}, 0, 0, true},
      {"(VELOCITY 100 RANGE 500 FIRE_RATE 1 RANGE_MINIMUM (80 0.5))", {0, 0, -41}, 1, 1, false},
      {"(VELOCITY 100 RANGE 500 FIRE_RATE 1 RANGE_MINIMUM (20 0))", {0, 0, -41}, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    ASSERT_EQ(loadTypes(std::string("t ") + c.type), 0);
    ShotRecord r;
    gw_node* wall = target("wall", c.wall, &r);
    QWepType* t = qWepFindType("t");
    qWepSetImpactHook(t, countShotImpact);
    const int popBefore = qEffAnimFind("pop")->state;
    gShotImpacts = 0;
    qWepFireProjectile(t, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
    run(90);
    EXPECT_EQ(gShotImpacts, c.impacts);
    EXPECT_EQ(r.calls, c.calls);
    EXPECT_EQ(qEffAnimFind("pop")->state != popBefore, c.destroyed);
    qEffAnimStopAll(1);
    qEffAnimResetAll(0);
    qWepRemoveHitCallbacks(wall);
    owned.clear();
    gwWorldRemoveChild(world, wall);
    gwNodeDeleteTree(wall);
    qWepUnload(nullptr);
  }
}

TEST_F(WepShotTest, WaterStopsOnlyTheShotsThatDetonateOnIt) {
  ASSERT_EQ(load("ANIMATIONS ((\"splash\" root \"world\" sequence (\"m\" events ((NOTIFY code 1)))))"), 0);
  for (const bool detonates : {true, false}) {
    SCOPED_TRACE(detonates);
    ASSERT_EQ(loadTypes(std::string("gun (DAMAGE 1 VELOCITY 300 RANGE 500 FIRE_RATE 1 DETONATE_ON_WATER ") +
                        (detonates ? "1" : "0") + " IMPACT (water (ANIMATION \"splash\")))"),
              0);
    ShotRecord r;
    gw_node* water = square("water", {0, 0, -51}, 10, 0, 1);
    gw_node* wall = target("wall", {0, 0, -101}, &r);
    const int before = qEffAnimFind("splash")->state;
    qWepFireProjectile(qWepFindType("gun"), nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
    run(30);
    EXPECT_EQ(r.calls, detonates ? 0 : 1);
    EXPECT_NE(qEffAnimFind("splash")->state, before);  // the water's own animation either way
    qEffAnimStopAll(1);
    qEffAnimResetAll(0);
    qWepRemoveHitCallbacks(wall);
    owned.clear();
    for (gw_node* n : {water, wall}) {
      gwWorldRemoveChild(world, n);
      gwNodeDeleteTree(n);
    }
    qWepUnload(nullptr);
  }
}

TEST_F(WepShotTest, SplashLandsOnTheNextTick) {
  ASSERT_EQ(loadTypes("bomb (DAMAGE 10 VELOCITY 300 RANGE 500 FIRE_RATE 1 IMPACT_PROXIMITY 40)"), 0);
  ShotRecord wallHit, nearby;
  target("wall", {0, 0, -100}, &wallHit);
  target("shed", {0, 0, -130}, &nearby, 1);  // its sphere within reach
  qWepFireProjectile(qWepFindType("bomb"), nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  int frames = 0;
  while (wallHit.calls == 0 && frames < 30) frame(1.0f / 30), ++frames;
  ASSERT_EQ(wallHit.calls, 1);
  EXPECT_EQ(nearby.calls, 0);
  EXPECT_EQ(qWepQueuedDamageCount(), 1);
  frame(1.0f / 30);
  EXPECT_EQ(nearby.calls, 1);
  EXPECT_GT(nearby.damage, 0.0f);
  EXPECT_LT(nearby.damage, 10.0f);  // less with distance
}

TEST_F(WepShotTest, AMineSkipsThenLandsThenGoesOffNearATarget) {
  ASSERT_EQ(loadTypes("mine (MINE 1 DAMAGE 7 VELOCITY 4 RANGE 100 FIRE_RATE 1 IMPACT_PROXIMITY 30)"), 0);
  square("ground", {0, 0, 0}, 50, 1);
  QWepType* mine = qWepFindType("mine");
  const qVec3 from{0, 0.2f, 0}, down{0, -1, 0};
  QWepProjectile* s = qWepFireProjectile(mine, nullptr, nullptr, &from, &down, nullptr, 0, nullptr);
  ASSERT_NE(s, nullptr);
  std::vector<float> speeds;
  for (int i = 0; i < 60 && qWepShotState(s) == QWEP_SHOT_FLYING; ++i) {
    frame(1.0f / 30);
    if (speeds.empty() || speeds.back() != qWepShotSpeed(s)) speeds.push_back(qWepShotSpeed(s));
  }
  ASSERT_EQ(qWepShotState(s), QWEP_SHOT_RESTING);
  EXPECT_EQ(speeds.back(), 0.0f);
  EXPECT_NEAR(qWepShotPosition(s).y, 0.0f, 1e-3f);
  // Nothing near: it rests; a damageable node found by radius sets it off.
  run(5);
  EXPECT_EQ(qWepShotState(s), QWEP_SHOT_RESTING);
  ShotRecord r;
  target("walker", {0, 0, -10}, &r, 1);
  run(3);
  EXPECT_GE(r.calls, 1);
  EXPECT_FLOAT_EQ(r.damage, 7.0f);  // mines deal their whole damage
  int32_t stats[4];
  qWepGetStats(stats);
  EXPECT_EQ(stats[2], 0);
}

TEST_F(WepShotTest, RemoteMinesWaitForTheDetonation) {
  ASSERT_EQ(
      loadTypes("mine (MINE 1 REMOTE_DETONATE 1 DAMAGE 7 VELOCITY 0.1 RANGE 100 FIRE_RATE 1 IMPACT_PROXIMITY 30)"), 0);
  square("ground", {0, 0, 0}, 50, 1);
  QWepType* mine = qWepFindType("mine");
  const qVec3 from{0, 0.001f, 0}, down{0, -1, 0};
  gw_node* owner = object("owner", 500, 0, 0);
  QWepProjectile* s = qWepFireProjectile(mine, owner, nullptr, &from, &down, nullptr, 0, nullptr);
  run(10);
  ASSERT_EQ(qWepShotState(s), QWEP_SHOT_RESTING);
  ShotRecord r;
  target("walker", {0, 0, -10}, &r, 1);
  run(3);
  EXPECT_EQ(r.calls, 0);
  EXPECT_EQ(qWepDetonate(mine, nullptr, object("someone else")), 0);
  EXPECT_EQ(qWepDetonate(mine, nullptr, owner), 1);
  run(2);
  EXPECT_EQ(r.calls, 1);
}

TEST_F(WepShotTest, AHomingShotTurnsToItsLockAndTakesItOnce) {
  ASSERT_EQ(loadTypes("srm (LOCK_ON 0.5 TURN_RATE 20 VELOCITY 100 RANGE 400 FIRE_RATE 1 DAMAGE 2)"), 0);
  ShotRecord r;
  target("side", {60, 0, -60}, &r);
  const qVec3 aim{60, 0, -60};
  int count = 1;
  qWepSetLockTarget(&count, &aim);
  QWepType* srm = qWepFindType("srm");
  qWepFireProjectile(srm, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  run(60);
  EXPECT_EQ(r.calls, 1);
  // The next shot has no lock and flies straight past.
  qWepFireProjectile(srm, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  run(60);
  EXPECT_EQ(r.calls, 1);
}

TEST_F(WepShotTest, ALeadingShotHeadsForWhereItMeetsACrossingTarget) {
  ASSERT_EQ(loadTypes("lead (LOCK_ON 0.01 LOCK_ON_LEAD (0 0.1) TURN_RATE 50 VELOCITY 100 RANGE 2000 FIRE_RATE 1)"
                      " chase (LOCK_ON 0.01 TURN_RATE 50 VELOCITY 100 RANGE 2000 FIRE_RATE 1)"),
            0);
  qVec3 aim{0, 0, -300};
  const qVec3 velocity{40, 0, 0};
  int count = 1;
  qWepSetLockTarget(&count, &aim);
  QWepProjectile* lead =
      qWepFireProjectile(qWepFindType("lead"), nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  count = 1;
  qWepSetLockTarget(&count, &aim);
  QWepProjectile* chase =
      qWepFireProjectile(qWepFindType("chase"), nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  qVec3 leadWas{}, chaseWas{};
  for (int i = 0; i < 15; ++i) {
    leadWas = qWepShotPosition(lead);
    chaseWas = qWepShotPosition(chase);
    aim.x += velocity.x / 30;
    frame(1.0f / 30);
  }
  const qVec3 leadAt = qWepShotPosition(lead), chaseAt = qWepShotPosition(chase);
  qVec3 leadDir{}, chaseDir{}, meetDir{}, meet{};
  qVecDirection(&leadWas, &leadAt, &leadDir);
  qVecDirection(&chaseWas, &chaseAt, &chaseDir);
  ASSERT_EQ(qVecIntercept(&aim, &leadAt, qWepShotSpeed(lead), &velocity, &meet), 1);
  qVecDirection(&leadAt, &meet, &meetDir);
  EXPECT_GT(leadDir.x, chaseDir.x + 0.05f);  // ahead of the target, not at it
  EXPECT_GT(leadDir.x * meetDir.x + leadDir.y * meetDir.y + leadDir.z * meetDir.z, 0.999f);
}

TEST_F(WepShotTest, BallisticAim) {
  ASSERT_EQ(loadTypes("lob (GRAVITY 9.8 RANGE 500) mine (MINE 1 GRAVITY 9.8 RANGE 100) flat ()"), 0);
  const qVec3 from{0, 0, 0}, near{240, 30, 320}, far{600, 0, 0};
  float d = 0;
  const float tan = qWepAimElevation(qWepFindType("lob"), &from, &near, &d);
  EXPECT_NEAR(d, 400, 20);  // the bit-level root
  EXPECT_NEAR(tan, 30 / d + 0.24f * d / 500, 1e-5f);
  EXPECT_EQ(qWepAimElevation(qWepFindType("lob"), &from, &far, &d), -1);
  EXPECT_NEAR(qWepAimElevation(qWepFindType("mine"), &from, &far, &d), 0.24f, 1e-5f);
  EXPECT_EQ(qWepAimElevation(qWepFindType("flat"), &from, &near, &d), -1);
}

}  // namespace

namespace {

int gObserved = 0;
float gObservedDamage = 0;
void observe(const QWepType*, gw_node*, const gw_di_hit*, float damage) {
  ++gObserved;
  gObservedDamage += damage;
}

// The FLYOUT block's MODEL is the node of that name, wherever it hangs: it rides under each
// flying shot's node (and under each beam segment), leaves the shot's node when the shot ends
// and is never hit itself. The hit observer sees each dispatch to a damage callback.
TEST_F(WepShotTest, TheFlyoutModelFliesWithTheShotAndTheObserverSeesTheHit) {
  gw_node* holder = object("models");
  gwNodeSetActive(holder, 0);
  gw_node* model = square("tracer_model", {0, 0, -0.5f}, 0.5f, 0);
  gwNodeRemoveChild(world, model);
  gwNodeAddChild(holder, model);
  ASSERT_EQ(loadTypes("gun (DAMAGE 4 VELOCITY 300 RANGE 500 FIRE_RATE 1 FLYOUT (MODEL \"tracer_model\"))"
                      "laser (BEAM () DAMAGE 5 RANGE 200 FIRE_RATE 1 FLYOUT (MODEL \"tracer_model\"))"),
            0);
  QWepType* gun = qWepFindType("gun");
  ASSERT_EQ(gun->flyout.model, model);
  EXPECT_FALSE(model->flags & GW_NODE_INTERSECT_SURFACE) << "what flies is never hit";
  ShotRecord r;
  target("wall", {0, 0, -100}, &r);
  gObserved = 0;
  gObservedDamage = 0;
  qWepSetHitObserver(observe);
  QWepProjectile* s = qWepFireProjectile(gun, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  ASSERT_NE(s, nullptr);
  gw_node* node = s->node;
  ASSERT_EQ(node->child_count, 1);
  EXPECT_EQ(node->children[0], model);
  run(30);
  qWepSetHitObserver(nullptr);
  EXPECT_EQ(r.calls, 1) << "the wall, not the model, took the shot";
  EXPECT_EQ(gObserved, 1);
  EXPECT_FLOAT_EQ(gObservedDamage, 4.0f);
  EXPECT_EQ(node->child_count, 0) << "the ended shot let go of the model";
  EXPECT_EQ(model->parent_count, 1) << "the model stays with its own tree";

  QWepBeam* beam = qWepBeamCreate(qWepFindType("laser"), nullptr, nullptr, &origin, &ahead, 2);
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(model->parent_count, 3) << "each segment shows the model";
  qWepBeamFree(beam);
  EXPECT_EQ(model->parent_count, 1);
}

// ---- flight: the wobble's bounds, terrain following, the path found at launch, flyouts --------

// The wobble's pull turns the offset back whenever it passes its bounds (1 across, 0.75 up and
// down). The pushes keep adding speed, so the swings widen slowly, but over the five seconds of
// a long-range missile's flight the shot keeps within a few metres of its line and keeps
// crossing it; what it strays is exactly the offset the wobble keeps.
TEST_F(WepShotTest, TheWobbleStaysNearItsLineOverALongFlight) {
  ASSERT_EQ(loadTypes("t (VELOCITY 60 RANGE 100000 FIRE_RATE 1 RANDOM_DEVIATION 1)"), 0);
  QWepType* t = qWepFindType("t");
  for (unsigned seed : {1u, 7u, 4242u}) {
    SCOPED_TRACE(seed);
    qWepSetWobbleSeed(seed);
    QWepProjectile* s = qWepFireProjectile(t, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
    ASSERT_NE(s, nullptr);
    float wide = 0, high = 0;
    int crossings = 0;  // sign changes of the offset across or up and down
    qVec3 last{};
    for (int i = 0; i < 150; ++i) {
      frame(1.0f / 30);
      wide = std::max(wide, std::fabs(s->wobbleOffset.x));
      high = std::max(high, std::fabs(s->wobbleOffset.y));
      crossings += (s->wobbleOffset.x > 0) != (last.x > 0) && i > 0;
      crossings += (s->wobbleOffset.y > 0) != (last.y > 0) && i > 0;
      last = s->wobbleOffset;
    }
    EXPECT_LT(wide, 5.0f);
    EXPECT_LT(high, 5.0f);
    EXPECT_GE(crossings, 2) << "the pull never brought the shot back across its line";
    const qVec3 p = qWepShotPosition(s);
    EXPECT_NEAR(p.x, s->wobbleOffset.x, 1e-3f);
    EXPECT_NEAR(p.y, s->wobbleOffset.y, 1e-3f);
    s->state = QWEP_SHOT_FINISHED;
    frame(0);
  }
}

// A wobble draws from the shot's own random sequence: its flight is the same whatever the shared
// sequence holds and however often others draw from it meanwhile, and it leaves that sequence
// where it was. The shots of one salvo take sequences of their own and part ways.
TEST_F(WepShotTest, TheWobbleKeepsToItsOwnRandomNumbers) {
  ASSERT_EQ(loadTypes("t (VELOCITY 60 RANGE 1000 FIRE_RATE 1 RANDOM_DEVIATION 1)"), 0);
  QWepType* t = qWepFindType("t");
  struct Case {
    uint32_t shared;  // the shared sequence's seed
    bool othersDraw;  // someone draws from it every frame
  } cases[] = {{1, false}, {99, false}, {1234, true}};
  std::vector<std::vector<qVec3>> flights;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shared);
    qWepSetWobbleSeed(3);
    qSRand(c.shared);
    QWepProjectile* a = qWepFireProjectile(t, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
    QWepProjectile* b = qWepFireProjectile(t, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::vector<qVec3> flight;
    float apart = 0.0f;
    for (int i = 0; i < 60; ++i) {
      if (c.othersDraw) qRand();
      const uint32_t before = qRandState();
      frame(1.0f / 30);
      EXPECT_EQ(qRandState(), before) << "frame " << i << ": a wobble drew from the shared sequence";
      const qVec3 pa = qWepShotPosition(a), pb = qWepShotPosition(b);
      flight.push_back(pa);
      apart = std::max(apart, std::fabs(pa.x - pb.x) + std::fabs(pa.y - pb.y));
    }
    EXPECT_GT(apart, 0.05f) << "the two shots of one salvo wobbled alike";
    flights.push_back(flight);
    a->state = b->state = QWEP_SHOT_FINISHED;
    frame(0);
  }
  for (size_t k = 1; k < flights.size(); ++k)
    for (size_t i = 0; i < flights[0].size(); ++i) {
      ASSERT_EQ(flights[k][i].x, flights[0][i].x) << "case " << k << " frame " << i;
      ASSERT_EQ(flights[k][i].y, flights[0][i].y) << "case " << k << " frame " << i;
    }
}

// A straight shot tests its whole path once, at launch, against what stands still; in flight
// it tests its steps only against what has moved since. The frame stamp is set well past the
// scene's making, so that the walls count as standing still when a shot leaves.
class WepPathTest : public WepShotTest {
 protected:
  void SetUp() override {
    WepShotTest::SetUp();
    savedFrame = qVidFrameNumber;
  }
  void TearDown() override {
    qVidFrameNumber = savedFrame;
    WepShotTest::TearDown();
  }
  uint32_t savedFrame = 0;
};

TEST_F(WepPathTest, TheLaunchTestsThePathAndFlightTestsWhatMoves) {
  ASSERT_EQ(loadTypes("gun (DAMAGE 2 VELOCITY 100 RANGE 400 FIRE_RATE 1)"), 0);
  QWepType* gun = qWepFindType("gun");
  // What stands beside the wall: nothing, a damageable mech, a plain post, or the shooter itself.
  enum class Other { None, Mech, Post, Shooter };
  // What happens to it right after the launch.
  enum class After { Nothing, WalksIn, WalksOut, Deleted };
  struct Case {
    const char* what;
    qVec3 wall;  // the damageable wall behind
    Other other;
    qVec3 at;  // where the other stands at launch
    After after;
    const char* first;  // the first surface the launch found on its path (null: none)
    int wallCalls, mechCalls;
  };
  // Nothing stands where a step of 10/3 ends: a step that ends on a surface, and the next one
  // that starts there, both pass it.
  const Case cases[] = {
      {"a wall ahead", {0, 0, -101}, Other::None, {}, After::Nothing, "wall", 1, 0},
      {"the mech before the wall is struck first",
       {0, 0, -301},
       Other::Mech,
       {0, 0, -151},
       After::Nothing,
       "mech",
       0,
       1},
      {"an open shot flies to its range", {60, 0, -101}, Other::None, {}, After::Nothing, nullptr, 0, 0},
      {"a mech walks into the path after launch",
       {0, 0, -301},
       Other::Mech,
       {40, 0, -151},
       After::WalksIn,
       "wall",
       0,
       1},
      {"a mech walks out of the path after launch",
       {0, 0, -301},
       Other::Mech,
       {0, 0, -151},
       After::WalksOut,
       "mech",
       1,
       0},
      {"a post deleted after launch", {0, 0, -301}, Other::Post, {0, 0, -151}, After::Deleted, "post", 1, 0},
      {"the shooter at the muzzle", {0, 0, -101}, Other::Shooter, {0, 0, -2}, After::Nothing, "wall", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShotRecord wallHits, mechHits;
    gw_node* wall = target("wall", c.wall, &wallHits);
    gw_node* other = nullptr;
    if (c.other == Other::Mech)
      other = target("mech", c.at, &mechHits);
    else if (c.other != Other::None)
      other = square(c.other == Other::Post ? "post" : "shooter", c.at, 10, 0);
    gwListFlushUpdates();
    qVidFrameNumber += 1000;  // all of it stands still by now
    QWepProjectile* s = qWepFireProjectile(gun, c.other == Other::Shooter ? other : nullptr, nullptr, &origin, &ahead,
                                           nullptr, 0, nullptr);
    ASSERT_NE(s, nullptr) << "the shot was refused";
    EXPECT_EQ(s->hasPath, 1);
    ASSERT_EQ(s->pathHasHit != 0, c.first != nullptr);
    if (c.first) {
      EXPECT_STREQ(s->pathHit.node->description, c.first);
    }
    if (c.after == After::WalksIn) gwObject3DSetTranslate(other, -c.at.x, 0, 0);
    if (c.after == After::WalksOut) gwObject3DSetTranslate(other, 40, 0, 0);
    if (c.after == After::Deleted) {
      gwWorldRemoveChild(world, other);
      gwNodeDeleteTree(other);
      other = nullptr;
    }
    int flying = 0;
    while (qWepShotState(s) == QWEP_SHOT_FLYING && flying < 200) frame(1.0f / 30), ++flying;
    EXPECT_EQ(wallHits.calls, c.wallCalls);
    EXPECT_EQ(mechHits.calls, c.mechCalls);
    if (c.wallCalls + c.mechCalls == 0) {
      EXPECT_GE(flying, 115) << "it should fly its whole range of 400";
    }
    frame(0);
    for (gw_node* n : owned) qWepRemoveHitCallbacks(n);
    owned.clear();
    for (gw_node* n : {wall, other})
      if (n) {
        gwWorldRemoveChild(world, n);
        gwNodeDeleteTree(n);
      }
  }
}

// A building's model whose far wall comes first among its polygons: a segment query gives one
// hit of each model, not always its nearest, so the launch cuts its path back until no nearer
// hit is left, and the shot strikes the near wall.
TEST_F(WepPathTest, TheLaunchFindsTheNearestWallOfABuilding) {
  ASSERT_EQ(loadTypes("gun (DAMAGE 2 VELOCITY 100 RANGE 400 FIRE_RATE 1)"), 0);
  Material t{};
  MatlNew(&t);
  Material* material = gModMatlNew(&t);
  Model3D* m = gModModelNew();
  for (const float z : {-201.0f, -101.0f}) {
    qVec3 p[4] = {{-10, -10, z}, {10, -10, z}, {10, 10, z}, {-10, 10, z}};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, material, 0, 1, nullptr, nullptr);
  }
  gw_node* building = object("building");
  gwNodeSetModel(building, m);
  ShotRecord r;
  qWepSetDestroyCallback(&r, building, 0, onShotDamage);
  owned.push_back(building);
  gwListFlushUpdates();
  qVidFrameNumber += 1000;
  QWepProjectile* s = qWepFireProjectile(qWepFindType("gun"), nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  ASSERT_TRUE(s->pathHasHit);
  EXPECT_NEAR(s->pathHit.point.z, -101.0f, 1e-3f);
  int flying = 0;
  while (qWepShotState(s) == QWEP_SHOT_FLYING && flying < 200) frame(1.0f / 30), ++flying;
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(flying, 31) << "it should strike the near wall, 101 away, on the 31st frame";
}

// The water on a path found at launch: a shot that does not detonate on water splashes through
// it as it reaches it and strikes the wall behind; one that does stops there.
TEST_F(WepPathTest, ThePathsWaterSplashesWhenTheShotReachesIt) {
  ASSERT_EQ(load("ANIMATIONS ((\"splash\" root \"world\" sequence (\"m\" events ((NOTIFY code 1)))))"), 0);
  for (const bool detonates : {true, false}) {
    SCOPED_TRACE(detonates);
    ASSERT_EQ(loadTypes(std::string("gun (DAMAGE 1 VELOCITY 30 RANGE 500 FIRE_RATE 1 DETONATE_ON_WATER ") +
                        (detonates ? "1" : "0") + " IMPACT (water (ANIMATION \"splash\")))"),
              0);
    ShotRecord r;
    gw_node* water = square("water", {0, 0, -51}, 10, 0, 1);
    gw_node* wall = target("wall", {0, 0, -101}, &r);
    gwListFlushUpdates();
    qVidFrameNumber += 1000;
    const int before = qEffAnimFind("splash")->state;
    QWepProjectile* s = qWepFireProjectile(qWepFindType("gun"), nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
    ASSERT_TRUE(s->pathHasHit);
    EXPECT_STREQ(s->pathHit.node->description, "water");
    run(30);  // 30 m: short of the water
    EXPECT_EQ(qEffAnimFind("splash")->state, before) << "the splash came before the shot";
    run(120);
    EXPECT_EQ(r.calls, detonates ? 0 : 1);
    EXPECT_NE(qEffAnimFind("splash")->state, before);
    qEffAnimStopAll(1);
    qEffAnimResetAll(0);
    qWepRemoveHitCallbacks(wall);
    owned.clear();
    for (gw_node* n : {water, wall}) {
      gwWorldRemoveChild(world, n);
      gwNodeDeleteTree(n);
    }
    qWepUnload(nullptr);
  }
}

// A ridge across the line of flight: flat ground, then a slope up to its crest and down again.
class WepTerrainTest : public WepShotTest {
 protected:
  void SetUp() override {
    WepShotTest::SetUp();
    ground("flat", 0.0f, 0, 600.0f);
    Material t{};
    MatlNew(&t);
    Material* m = gModMatlNew(&t);
    Model3D* model = gModModelNew();
    qVec3 up[4] = {{-300, 0, -100}, {300, 0, -100}, {300, kCrest, -150}, {-300, kCrest, -150}};
    qVec3 down[4] = {{-300, kCrest, -150}, {300, kCrest, -150}, {300, 0, -200}, {-300, 0, -200}};
    gModModelAddPolygon(model, 4, up, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 1, nullptr, nullptr);
    gModModelAddPolygon(model, 4, down, nullptr, nullptr, 0, nullptr, nullptr, m, 0, 1, nullptr, nullptr);
    ridge = object("ridge");
    gwNodeSetModel(ridge, model);
    gwNodeSetAltitudeSurface(ridge, 1);
    gwListFlushUpdates();
  }
  // The height of the ground (ridge or flat) below x, z.
  float groundAt(qVec3 p) {
    gw_di_result r{};
    gwDIGroundHeight(world, &p, &r);
    return r.count > 0 ? r.hits[0].point.y : 0.0f;
  }
  static constexpr float kCrest = 40.0f;
  gw_node* ridge = nullptr;
};

// A tether-guided missile homing on a point high above and beyond the ridge climbs towards it
// only as far as its cruise height above the ground allows, over the flat and over the crest.
TEST_F(WepTerrainTest, ATetheredMissileKeepsBelowItsCruiseHeightOverARidge) {
  ASSERT_EQ(loadTypes("m (LOCK_ON 0 TURN_RATE 3 PITCH_RATE 3 VELOCITY 60 RANGE 900 FIRE_RATE 1 TETHER_GUIDED 1)"
                      "free (LOCK_ON 0 TURN_RATE 3 PITCH_RATE 3 VELOCITY 60 RANGE 900 FIRE_RATE 1)"),
            0);
  struct Case {
    const char* type;
    bool tethered;
  } cases[] = {{"m", true}, {"free", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const qVec3 start{0, 5, 0}, high{0, 400, -700};
    int count = 1;
    qWepSetLockTarget(&count, &high);
    QWepProjectile* s = qWepFireProjectile(qWepFindType(c.type), nullptr, nullptr, &start, &ahead, nullptr, 0, nullptr);
    ASSERT_NE(s, nullptr);
    float highest = 0.0f, overCrest = 0.0f;
    for (int i = 0; i < 300 && s->state == QWEP_SHOT_FLYING && s->position.z > -650; ++i) {
      frame(1.0f / 30);
      const float h = s->position.y - groundAt(s->position);
      highest = std::max(highest, h);
      if (s->position.z < -140 && s->position.z > -160) overCrest = std::max(overCrest, s->position.y);
    }
    if (c.tethered) {
      // One frame's fall of the ground behind the crest is all it may be above.
      EXPECT_LT(highest, 30.0f + 2.0f);
      EXPECT_GT(highest, 25.0f) << "it should climb to its cruise height";
      EXPECT_GT(overCrest, kCrest + 20.0f) << "over the crest it flies higher with the ground";
    } else {
      EXPECT_GT(highest, 60.0f) << "an untethered missile climbs straight at its target";
    }
    s->state = QWEP_SHOT_FINISHED;
    frame(0);
  }
}

// With the terrain-following flag (the lock-on bonus) a homing missile flying low at a target
// hidden behind the ridge pitches up over it and hits; without it, it flies into the ridge.
TEST_F(WepTerrainTest, TerrainFollowingCarriesAHomingMissileOverTheRidge) {
  ASSERT_EQ(loadTypes("m (LOCK_ON 0 TURN_RATE 3 PITCH_RATE 1 VELOCITY 60 RANGE 900 FIRE_RATE 1 DAMAGE 3)"), 0);
  QWepType* m = qWepFindType("m");
  ShotRecord r;
  target("behind", {0, 10, -320}, &r);
  const qVec3 aim{0, 5, -320};
  struct Case {
    int follow;
    int hits;
  } cases[] = {{1, 1}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.follow);
    r = ShotRecord{};
    const qVec3 start{0, 5, 0};
    int count = 1;
    qWepSetLockTarget(&count, &aim);
    qWepSetNextHoming(2.0f, 2.0f, c.follow);  // the scales the lock-on bonus gives
    QWepProjectile* s = qWepFireProjectile(m, nullptr, nullptr, &start, &ahead, nullptr, 0, nullptr);
    ASSERT_NE(s, nullptr);
    float lowest = 1e9f;
    for (int i = 0; i < 300 && s->state == QWEP_SHOT_FLYING; ++i) {
      frame(1.0f / 30);
      if (s->state == QWEP_SHOT_FLYING && s->position.z < -100 && s->position.z > -200)
        lowest = std::min(lowest, s->position.y - groundAt(s->position));
    }
    EXPECT_EQ(r.calls, c.hits);
    if (c.follow) {
      EXPECT_GT(lowest, 0.0f) << "it kept above the ridge";
    }
    frame(0);
  }
}

// Every flyout animation of a shot starts with it: the animation linked to the shot's node, the
// one attached at the node, and the model's own on a copy of the model that only this shot
// flies. When the shot ends they stop and the copy waits for the next shot, which takes it.
TEST_F(WepShotTest, EachFlyoutAnimationStartsWithItsShotAndStopsWithIt) {
  gw_node* library = gwObject3DNew();  // templates outside the world
  gwNodeSetDescription(library, "library");
  gw_node* trail = gwObject3DNew();
  gwNodeSetDescription(trail, "trail_root");
  gwNodeAddChild(library, trail);
  gw_node* flare = gwObject3DNew();
  gwNodeSetDescription(flare, "flare_root");
  gwNodeAddChild(library, flare);
  gw_node* holder = object("models");
  gwNodeSetActive(holder, 0);
  gw_node* model = object("rocket", 0, 0, 0, holder);
  object("fin", 0, 0, 0, model);
  const std::string forever = " sequence (\"s\" events ((NOP time 1) (LOOP count -1)))";
  ASSERT_EQ(load("ANIMATIONS ((\"trail\" root \"trail_root\"" + forever + ") (\"flare\" root \"flare_root\"" + forever +
                 ") (\"spin\" root \"rocket\" target \"fin\"" + forever + "))"),
            0);
  ASSERT_EQ(loadTypes("rkt (DAMAGE 1 VELOCITY 100 RANGE 1000 FIRE_RATE 1 FLYOUT (MODEL \"rocket\" ANIMATION \"trail\" "
                      "ANIMATION_ATTACHED \"flare\" MODEL_ANIMATION \"spin\"))"),
            0);
  QWepType* rkt = qWepFindType("rkt");
  QWepProjectile* a = qWepFireProjectile(rkt, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  QWepProjectile* b = qWepFireProjectile(rkt, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  ASSERT_TRUE(a && b);
  for (QWepProjectile* s : {a, b}) {
    ASSERT_TRUE(s->linkedFlyout && s->attachedFlyout && s->movingFlyout);
    EXPECT_EQ(s->linkedFlyout->state, ANIM_STATE_RUNNING);
    EXPECT_EQ(s->linkedFlyout->startNode, s->node);
    EXPECT_EQ(s->attachedFlyout->state, ANIM_STATE_RUNNING);
    EXPECT_EQ(s->attachedFlyout->startNode, s->node);
    EXPECT_EQ(s->movingFlyout->state, ANIM_STATE_RUNNING);
    ASSERT_NE(s->flyoutCopy, nullptr);
    EXPECT_NE(s->flyoutCopy, model);
    EXPECT_EQ(s->movingFlyout->root, s->flyoutCopy);
    ASSERT_EQ(s->node->child_count, 1);
    EXPECT_EQ(s->node->children[0], s->flyoutCopy);
  }
  EXPECT_NE(a->linkedFlyout, b->linkedFlyout);
  EXPECT_NE(a->flyoutCopy, b->flyoutCopy);

  // The first shot ends: its animations stop, the second's run on.
  QEffAnimation* trailA = a->linkedFlyout;
  QEffAnimation* flareA = a->attachedFlyout;
  QEffAnimation* spinA = a->movingFlyout;
  gw_node* copyA = a->flyoutCopy;
  a->state = QWEP_SHOT_FINISHED;
  frame(1.0f / 30);
  EXPECT_NE(trailA->state, ANIM_STATE_RUNNING);
  EXPECT_NE(flareA->state, ANIM_STATE_RUNNING);
  EXPECT_NE(spinA->state, ANIM_STATE_RUNNING);
  EXPECT_EQ(b->linkedFlyout->state, ANIM_STATE_RUNNING);
  EXPECT_EQ(b->movingFlyout->state, ANIM_STATE_RUNNING);
  EXPECT_EQ(rkt->spareFlyouts, copyA);
  EXPECT_EQ(copyA->parent_count, 0);

  // The next shot flies the idle copy; a shot told to show no flyout starts none.
  QWepProjectile* c = qWepFireProjectile(rkt, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->flyoutCopy, copyA);
  EXPECT_EQ(rkt->spareFlyouts, nullptr);
  EXPECT_EQ(c->movingFlyout->state, ANIM_STATE_RUNNING);
  rkt->flyout.chosenAnimation = -1;
  QWepProjectile* d = qWepFireProjectile(rkt, nullptr, nullptr, &origin, &ahead, nullptr, 0, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->linkedFlyout, nullptr);
  EXPECT_EQ(d->attachedFlyout, nullptr);
  EXPECT_EQ(d->movingFlyout, nullptr);
  qWepUnload(nullptr);
  qEffAnimUnload();
  gwNodeDeleteTree(library);
}

}  // namespace
