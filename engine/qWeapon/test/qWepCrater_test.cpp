// Impacts that dig: crater types leave a crater on deformable ground, within their random
// spread; quicksand types leave craters at ordinary impacts and
// quicksand on the ground below what they destroyed.
#include <vector>

#include "../../qDEClient/test/decFixture.h"
#include "../qWepLocal.h"
#include "qWeapon.h"

namespace {

int gKill = 0;
int onCraterDamage(void*, const QWepType*, const gw_di_hit* hit, float) {
  if (gKill) qWepSetKilled(1, hit);
  return 0;
}
int gHookBits = 0;
int hook(QWepType*, QWepProjectile*, const gw_di_hit*) { return gHookBits; }

class WepCraterTest : public DecTest {
 protected:
  void SetUp() override {
    DecTest::SetUp();
    qWepInit();
    ASSERT_EQ(start("QUICK_SAND (DEFAULT_TEXTURE (\"mud\"))\n"), 0);
    korv3test::writeFile("weapons.qrd",
                         "VERSION 2\nBALLISTICS (\n"
                         " dig (CRATER (points (6 9) radius (6 9) depth (2 3)))\n"
                         " sink (QUICKSAND (radius (8 8) depth (2 2)))\n"
                         " plain (DAMAGE 1))\n");
    ASSERT_EQ(qWepLoad(world, "weapons.qrd", nullptr), 0);
    gKill = 0;
    gHookBits = 0;
  }
  void TearDown() override {
    if (target) qWepRemoveHitCallbacks(target);
    qWepUnload(nullptr);
    DecTest::TearDown();
  }
  gw_di_hit groundHit(float x, float z, int column, int row) {
    gw_di_hit h{};
    h.normal = {0, 1, 0};
    h.point = {x, 0, z};
    h.material = grass;
    h.node = ground[row][column];
    return h;
  }
  gw_node* target = nullptr;
};

TEST_F(WepCraterTest, CratersOnlyOnDeformableGround) {
  Material t{};
  MatlNew(&t);
  t.soil = 1;
  Material* water = gModMatlNew(&t);
  struct Case {
    const char* name;
    const char* type;
    int hookBits;
    bool deformable;
    Material* material;
    int craters;
  } cases[] = {
      {"crater type on ground", "dig", 0, true, nullptr, 1},
      {"hook says no crater", "dig", 2, true, nullptr, 0},
      {"hook says no sound", "dig", 1, true, nullptr, 1},
      {"ground that may not be cut", "dig", 0, false, nullptr, 0},
      {"deformable water", "dig", 0, true, water, 1},
      {"quicksand type: a crater", "sink", 0, true, nullptr, 1},
      {"no crater block", "plain", 0, true, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qDecRemoveAllFeatures();
    qDecClearFeatureRecords();
    QWepType* type = qWepFindType(c.type);
    ASSERT_NE(type, nullptr);
    gHookBits = c.hookBits;
    qWepSetImpactHook(type, hook);
    gw_di_hit hit = groundHit(50, -50, 0, 0);
    if (c.material) hit.material = c.material;
    if (!c.deformable) hit.node->flags &= ~GW_NODE_CAN_MODIFY;
    qWepImpact(type, &hit, nullptr, nullptr);
    hit.node->flags |= GW_NODE_CAN_MODIFY;
    ASSERT_EQ(qDecFeatureCount(), c.craters);
    if (c.craters == 0) continue;
    const QDecCraterRequest& r = qDecFeatureAt(0)->request.crater;
    EXPECT_EQ(qDecFeatureAt(0)->kind, static_cast<uint32_t>(QDEC_KIND_CRATER));
    EXPECT_EQ(r.groundKey, qDecMaterialKey(c.material ? c.material : grass));
    EXPECT_FLOAT_EQ(r.position[0], 50);
    if (std::string(c.type) == "dig") {
      EXPECT_GE(r.points, 6);
      EXPECT_LE(r.points, 9);
      EXPECT_GE(r.radius, 6);
      EXPECT_LE(r.radius, 9);
      EXPECT_GE(r.depth, 2);
      EXPECT_LE(r.depth, 3);
    } else {
      EXPECT_FLOAT_EQ(r.radius, 8);
      EXPECT_EQ(r.points, 7);
    }
  }
}

TEST_F(WepCraterTest, SpreadDrawsEachValueOnItsOwn) {
  QWepType* dig = qWepFindType("dig");
  std::vector<float> radii;
  const float spots[3][2] = {{30, -30}, {150, -40}, {60, -150}};
  const int cells[3][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (int i = 0; i < 3; ++i) {
    gw_di_hit hit = groundHit(spots[i][0], spots[i][1], cells[i][0], cells[i][1]);
    qWepImpact(dig, &hit, nullptr, nullptr);
  }
  ASSERT_EQ(qDecFeatureCount(), 3);
  for (int i = 0; i < 3; ++i) radii.push_back(qDecFeatureAt(i)->request.crater.radius);
  EXPECT_FALSE(radii[0] == radii[1] && radii[1] == radii[2]);
}

TEST_F(WepCraterTest, QuicksandTypeLeavesQuicksandBelowAKill) {
  target = object("target", 150, 5, -150);
  qWepSetDestroyCallback(nullptr, target, 0, onCraterDamage);
  QWepType* sink = qWepFindType("sink");
  gw_di_hit hit{};
  hit.point = {150, 5, -150};
  hit.node = target;
  gKill = 0;
  qWepImpact(sink, &hit, nullptr, nullptr);
  EXPECT_EQ(qDecFeatureCount(), 0);  // a hit that destroyed nothing, on no ground
  gKill = 1;
  qWepImpact(sink, &hit, nullptr, nullptr);
  ASSERT_EQ(qDecFeatureCount(), 1);
  EXPECT_EQ(qDecFeatureAt(0)->kind, static_cast<uint32_t>(QDEC_KIND_QUICKSAND));
  EXPECT_FLOAT_EQ(qDecFeatureAt(0)->request.quicksand.position[1], 0);  // on the ground below
  EXPECT_FLOAT_EQ(qDecFeatureAt(0)->request.quicksand.radius, 8);
  // A crater type makes nothing where the kill was not on ground it may cut.
  qWepImpact(qWepFindType("dig"), &hit, nullptr, nullptr);
  EXPECT_EQ(qDecFeatureCount(), 1);
  // No quicksand on water.
  Material t{};
  MatlNew(&t);
  t.soil = 1;
  ground[1][0]->graphics_data->polygons[0].material = gModMatlNew(&t);
  gwObject3DSetTranslate(target, 50, 5, -150);
  gwListFlushUpdates();
  hit.point = {50, 5, -150};
  qWepImpact(sink, &hit, nullptr, nullptr);
  EXPECT_EQ(qDecFeatureCount(), 1);
}

}  // namespace

namespace {
gw_node* gImpactOwner = nullptr;
std::vector<gw_node*> gCraterOwners;
void noteOwner(gw_node* owner) { gImpactOwner = owner; }
int craterOnlyFromTarget(const QDecCraterRequest*) {
  gCraterOwners.push_back(gImpactOwner);
  return gImpactOwner != nullptr;  // 0 refuses the crater
}
}  // namespace

namespace {

// The game tells weapons of its own machine from others' by the owner it hears of before the
// impact's crater request.
TEST_F(WepCraterTest, TheImpactOwnerIsKnownBeforeTheCraterRequest) {
  target = object("target", 150, 5, -150);
  gImpactOwner = reinterpret_cast<gw_node*>(1);
  gCraterOwners.clear();
  const QWepImpactOwnerHook old = qWepSetImpactOwnerHook(noteOwner);
  qDecSetCraterHook(craterOnlyFromTarget);
  QWepType* dig = qWepFindType("dig");
  QWepProjectile shot{};
  shot.owner = target;
  shot.damageScale = 1.0f;
  gw_di_hit hit = groundHit(50, -50, 0, 0);
  qWepImpact(dig, &hit, &shot, nullptr);
  hit = groundHit(150, -40, 1, 0);
  qWepImpact(dig, &hit, nullptr, nullptr);  // no shot: no owner
  qDecSetCraterHook(nullptr);
  qWepSetImpactOwnerHook(old);
  EXPECT_EQ(gCraterOwners, (std::vector<gw_node*>{target, nullptr}));
  EXPECT_EQ(qDecFeatureCount(), 1);
}

}  // namespace

namespace {

// Shells landing beside a crater already dug, or where the cell holds all the craters it may,
// leave none and report nothing: a battle's impacts are no faults.
TEST_F(WepCraterTest, ShellsBesideACraterOrInAFullCellDigNothingAndReportNothing) {
  gwWorldSetPartitionMaxDECFeatureCount(world, 2);
  QWepType* dig = qWepFindType("dig");
  struct Shot {
    float x, z;
    int column, row;
    int craters;  // after it
  } shots[] = {
      {50, -50, 0, 0, 1},  // free ground
      {52, -48, 0, 0, 1},  // beside the first
      {50, -50, 0, 0, 1},  // in it
      {20, -85, 0, 0, 2},  // far enough: the cell's second and last
      {85, -15, 0, 0, 2},  // the cell is full
  };
  qErrClearRecords();
  for (const Shot& s : shots) {
    SCOPED_TRACE(testing::Message() << s.x << ", " << s.z);
    gw_di_hit hit = groundHit(s.x, s.z, s.column, s.row);
    qWepImpact(dig, &hit, nullptr, nullptr);
    EXPECT_EQ(qDecFeatureCount(), s.craters);
  }
  EXPECT_EQ(qErrCount("Failed to instance crater"), 0);
}

}  // namespace
