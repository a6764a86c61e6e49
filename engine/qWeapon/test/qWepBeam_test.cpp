// Beams: damage by length, timed damage on a target, and the designator's dwell.
#include "../qWepLocal.h"
#include "wepFixture.h"

namespace {

// Fires beams at flat walls in a small world and checks what the walls' damage callbacks record.
// Each test that fires loads its weapon types from text, hangs a callback on a wall, then creates
// and starts a beam and steps frames, since damage and dwell build up only as frames pass. The
// callbacks hold pointers to records local to the test, so they are removed before it ends.
struct Record {
  int calls = 0;
  float damage = 0;
};
// The user pointer is cast back blindly, so this callback must be registered with a Record.
int onDamage(void* user, const QWepType*, const gw_di_hit*, float damage) {
  auto* r = static_cast<Record*>(user);
  ++r->calls;
  r->damage += damage;
  return 0;
}
// A global because the impact hook gets no user pointer; a test using it must zero it first.
int gImpacts = 0;
int countImpact(QWepType*, QWepProjectile*, const gw_di_hit*) {
  ++gImpacts;
  return 0;
}

class WepBeamTest : public WepTest {
 protected:
  gw_node* wall(const char* name, float z) {
    Material t{};
    MatlNew(&t);
    Model3D* m = gModModelNew();
    // A 20 by 20 quad whose z is built into the vertices, so a later translate adds to it: z -30
    // moved by 60 stands at 30.
    qVec3 p[4] = {{-10, -10, z}, {10, -10, z}, {10, 10, z}, {-10, 10, z}};
    gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, nullptr, nullptr);
    gw_node* n = object(name);
    gwNodeSetModel(n, m);
    return n;
  }
  const qVec3 origin{0, 0, 0}, ahead{0, 0, -1};
};

TEST_F(WepBeamTest, DamageFallsToTheShareAtMaximumRange) {
  ASSERT_EQ(loadTypes("laser (BEAM (DAMAGE_AT_MAX_RANGE 0.25) DAMAGE 8 RANGE 100)"
                      " flat (BEAM (DAMAGE_AT_MAX_RANGE 1) DAMAGE 8 RANGE 100)"),
            0);
  const QWepType* laser = qWepFindType("laser");
  struct Case {
    const QWepType* type;
    float length, rangeScale, expected;
  };
  // The expected values follow damage * (1 - length / (range * scale)), held at the share as a
  // floor: at 90 the fall-off alone would give 0.8, but 8 * 0.25 keeps it at 2. A scale of 2 makes
  // length 100 half the range, hence 4.
  const Case cases[] = {
      {laser, 0, 1, 8},  {laser, 50, 1, 4},  {laser, 100, 1, 2},
      {laser, 90, 1, 2}, {laser, 100, 2, 4}, {qWepFindType("flat"), 100, 1, 8},
  };
  for (const Case& c : cases) EXPECT_NEAR(qWepBeamDamage(c.type, c.length, c.rangeScale), c.expected, 1e-4f);
}

TEST_F(WepBeamTest, ATimedBeamDealsDamagePerSecondOfContact) {
  // Reaching full range in 0.01 s takes less than one 1/30 s frame, and a share of 1 removes the
  // fall-off, so the wall at 50 takes the full 6 a second, 0.2 a frame.
  ASSERT_EQ(loadTypes("laser (BEAM (TIME_TO_MAX_RANGE 0.01 DAMAGE_AT_MAX_RANGE 1) DAMAGE 6 RANGE 100)"
                      " pulse (BEAM (TIMED_DAMAGE 0 TIME_TO_MAX_RANGE 0.01 DAMAGE_AT_MAX_RANGE 1) DAMAGE 6 RANGE 100)"),
            0);
  Record r;
  gw_node* w = wall("wall", -50);
  qWepSetDestroyCallback(&r, w, 0, onDamage);
  QWepBeam* beam = qWepBeamCreate(qWepFindType("laser"), nullptr, nullptr, &origin, &ahead, 8);
  ASSERT_NE(beam, nullptr);
  qWepBeamStart(beam);
  for (int i = 0; i < 30; ++i) frame(1.0f / 30);
  EXPECT_NEAR(r.damage, 6.0f * 29 / 30, 0.3f);  // the first frame grows the beam
  EXPECT_NEAR(qWepBeamLength(beam), 50, 1e-3f);
  qWepBeamStop(beam);
  const float dealt = r.damage;
  frame(1.0f / 30);
  EXPECT_EQ(r.damage, dealt);
  qWepBeamFree(beam);
  // An untimed beam deals its damage once per firing.
  r = Record{};
  beam = qWepBeamCreate(qWepFindType("pulse"), nullptr, nullptr, &origin, &ahead, 8);
  qWepBeamStart(beam);
  for (int i = 0; i < 10; ++i) frame(1.0f / 30);
  EXPECT_EQ(r.calls, 1);
  // The full 6 in one call, not the 0.2 that one frame of a timed beam deals.
  EXPECT_FLOAT_EQ(r.damage, 6);
  qWepBeamStop(beam);
  qWepBeamFree(beam);
  qWepRemoveHitCallbacks(w);
  EXPECT_EQ(qWepBeamCreate(qWepFindType("nothing"), nullptr, nullptr, &origin, &ahead, 1), nullptr);
}

TEST_F(WepBeamTest, AChainBeamJumpsBetweenItsTargetsUntilASurfaceBlocksIt) {
  ASSERT_EQ(loadTypes("zap (BEAM (TIME_TO_MAX_RANGE 0.01 DAMAGE_AT_MAX_RANGE 1) MULTI_TARGET 1 DAMAGE 6 RANGE 200)"),
            0);
  const qVec3 points[3] = {{-30, 0, -40}, {0, 0, -60}, {30, 0, -80}};
  Record records[3];
  gw_node* walls[3];
  for (int i = 0; i < 3; ++i) {
    walls[i] = wall(("target" + std::to_string(i)).c_str(), 0);
    gwObject3DSetTranslate(walls[i], points[i].x, 0, points[i].z);
    qWepSetDestroyCallback(&records[i], walls[i], 0, onDamage);
  }
  struct Case {
    const char* name;
    int targets;
    bool blocked;
    int damaged;  // how many of the targets take damage
  } cases[] = {
      {"three targets", 3, false, 3},
      {"one target", 1, false, 1},
      {"a rock in the way", 3, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Record& r : records) r = Record{};
    gw_node* rock = nullptr;
    if (c.blocked) {
      rock = wall("rock", 0);
      // The segment to the first target, (-30, 0, -40), is at x = -3.75 when z is -5, inside the
      // rock's -10 to 10.
      gwObject3DSetTranslate(rock, 0, 0, -5);  // across the first segment
    }
    int count = c.targets;
    // The single target is the middle wall, so its damage lands in records[1].
    const qVec3* targets = c.targets == 1 ? &points[1] : points;
    qWepSetLockTarget(&count, targets);
    QWepBeam* beam = qWepBeamCreate(qWepFindType("zap"), nullptr, nullptr, &origin, &ahead, 8);
    qWepBeamStart(beam);
    for (int i = 0; i < 10; ++i) frame(1.0f / 30);
    int damaged = 0;
    for (const Record& r : records) damaged += r.calls > 0;
    EXPECT_EQ(damaged, c.damaged);
    if (c.targets == 1) {
      // Ten frames at 6 a second make 2.0; a bound of 1.8 lets less than one frame's damage go
      // missing.
      EXPECT_GT(records[1].damage, 6.0f * 9 / 30);
    }
    qWepBeamStop(beam);
    qWepBeamFree(beam);
    if (rock) {
      gwWorldRemoveChild(world, rock);
      gwNodeDeleteTree(rock);
    }
  }
  for (gw_node* w : walls) qWepRemoveHitCallbacks(w);
}

TEST_F(WepBeamTest, ADesignatorImpactsAfterItsDwellOnATarget) {
  ASSERT_EQ(loadTypes("tag (BEAM (TIMED_DAMAGE 0 TIME_TO_MAX_RANGE 0.01) DAMAGE 0 RANGE 200"
                      " IMPACT (DESIGNATE (10 20 0 1 0 0 3)))"),
            0);
  QWepType* tag = qWepFindType("tag");
  qWepSetImpactHook(tag, countImpact);
  gImpacts = 0;
  Record r;
  gw_node* target = wall("target", -50);
  qWepSetDestroyCallback(&r, target, 0, onDamage);
  // The beam follows later changes to this variable through the pointer it was given, so dir must
  // outlive the beam.
  qVec3 dir = ahead;
  QWepBeam* beam = qWepBeamCreate(tag, nullptr, nullptr, &origin, &dir, 8);
  qWepBeamStart(beam);
  for (int i = 0; i < 61; ++i) frame(0.05f);  // just past 3 s
  EXPECT_EQ(gImpacts, 1);
  EXPECT_NEAR(qWepBeamContact(beam), 0, 0.06f);
  for (int i = 0; i < 20; ++i) frame(0.05f);  // 1 s on the target
  EXPECT_NEAR(qWepBeamContact(beam), 1, 0.06f);
  // On a plain surface the count runs back.
  gw_node* rock = wall("rock", -30);
  // Without hit callbacks the rock counts as a plain surface, not as a target to dwell on.
  rock->hit_callbacks = nullptr;
  const qVec3 side{0, 0, 1};
  dir = side;
  gwObject3DSetTranslate(rock, 0, 0, 60);  // the rock stands behind
  for (int i = 0; i < 10; ++i) frame(0.05f);
  // Ten frames of 0.05 s take 0.5 off the 1 s gathered on the target.
  EXPECT_NEAR(qWepBeamContact(beam), 0.5f, 0.06f);
  // Nothing ahead: the count restarts.
  const qVec3 up{0, 1, 0};
  dir = up;
  frame(0.05f);
  // One frame clears the count outright; running back would have left about 0.45.
  EXPECT_EQ(qWepBeamContact(beam), 0);
  EXPECT_EQ(gImpacts, 1);
  qWepBeamStop(beam);
  qWepBeamFree(beam);
  qWepRemoveHitCallbacks(target);
}

}  // namespace
