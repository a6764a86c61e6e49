// Hit callbacks: records shared by a subtree, the damage dispatch and its animations, and the
// deferred damage queue.
#include <vector>

#include "../qWepLocal.h"
#include "wepFixture.h"

namespace {

struct Target {
  int calls = 0;
  float damage = 0;
  gw_node* node = nullptr;
  float health = 1.0f;  // reported after each hit
  int kill = 0;
  int result = 0;
  gw_node* removeOnHit = nullptr;  // the callback removes this node's record (its owner dies)
};

int onHitDamage(void* user, const QWepType*, const gw_di_hit* hit, float damage) {
  auto* t = static_cast<Target*>(user);
  ++t->calls;
  t->damage += damage;
  t->node = hit->node;
  qWepSetHealthFraction(t->health);
  if (t->kill) qWepSetKilled(1, hit);
  if (t->removeOnHit) qWepRemoveHitCallbacks(t->removeOnHit);
  return t->result;
}

float onCollide(void* user, const gw_di_hit*, float amount) {
  ++static_cast<Target*>(user)->calls;
  return amount * 2;
}

gw_di_hit hitOn(gw_node* node, float x = 1, float y = 2, float z = 3) {
  gw_di_hit h{};
  h.node = node;
  h.point = {x, y, z};
  return h;
}

class WepHitTest : public WepTest {
 protected:
  void SetUp() override {
    WepTest::SetUp();
    root = object("mech");
    leg = object("leg", 0, 0, 0, root);
    foot = object("foot", 0, 0, 0, leg);
  }
  void TearDown() override {
    for (gw_node* n : {foot, leg, root}) qWepRemoveHitCallbacks(n);
    WepTest::TearDown();
  }
  gw_node *root = nullptr, *leg = nullptr, *foot = nullptr;
};

TEST_F(WepHitTest, AHitOnAChildReachesTheRootsCallback) {
  Target t;
  ASSERT_EQ(qWepSetDestroyCallback(&t, root, 0, onHitDamage), 1);
  EXPECT_EQ(qWepHasOwnHitRecord(root), 1);
  EXPECT_EQ(qWepHasOwnHitRecord(foot), 0);  // inherited
  const gw_di_hit h = hitOn(foot);
  const qVec3 start{9, 9, 9};
  gw_node* shooter = object("shooter");
  EXPECT_EQ(qWepApplyDamage(nullptr, shooter, &start, &h, 2.5f), 0);
  EXPECT_EQ(t.calls, 1);
  EXPECT_FLOAT_EQ(t.damage, 2.5f);
  EXPECT_EQ(t.node, foot);
  EXPECT_EQ(qWepGetDamageSource(), shooter);
  EXPECT_FLOAT_EQ(qWepGetHitPoint()[0].x, 9);
  EXPECT_FLOAT_EQ(qWepGetHitPoint()[1].z, 3);
  // A second slot 0 on the same owner is refused; removing from a sharing child does nothing.
  EXPECT_EQ(qWepSetDestroyCallback(&t, root, 0, onHitDamage), 0);
  EXPECT_EQ(qWepRemoveHitCallbacks(foot), 0);
  EXPECT_EQ(qWepRemoveHitCallbacks(root), 1);
  EXPECT_EQ(foot->hit_callbacks, nullptr);
  EXPECT_EQ(qWepApplyDamage(nullptr, nullptr, nullptr, &h, 1), 0);
  EXPECT_EQ(t.calls, 1);
}

namespace {
std::vector<gw_node*> gKilled;
void onKill(const QWepType*, gw_node*, const gw_di_hit* hit, float) { gKilled.push_back(hit->node); }
}  // namespace

// The kill observer hears of the dispatches whose callback reported its target destroyed, and
// only of those; the record's owner is the topmost node sharing the record, below an owner of
// another record too.
TEST_F(WepHitTest, TheKillObserverHearsOfKillsAndTheRecordsOwnerIsFound) {
  Target t;
  ASSERT_EQ(qWepSetDestroyCallback(&t, root, 0, onHitDamage), 1);
  EXPECT_EQ(qWepHitRecordOwner(foot), root);
  EXPECT_EQ(qWepHitRecordOwner(root), root);
  gw_node* bare = object("bare");
  EXPECT_EQ(qWepHitRecordOwner(bare), nullptr);
  EXPECT_EQ(qWepHitRecordOwner(nullptr), nullptr);
  gKilled.clear();
  qWepSetKillObserver(onKill);
  const gw_di_hit h = hitOn(foot);
  qWepApplyDamage(nullptr, nullptr, nullptr, &h, 1);
  EXPECT_TRUE(gKilled.empty()) << "a hit that kills nothing";
  t.kill = 1;
  qWepApplyDamage(nullptr, nullptr, nullptr, &h, 1);
  ASSERT_EQ(gKilled.size(), 1u);
  EXPECT_EQ(gKilled[0], foot);
  Target inner;
  ASSERT_EQ(qWepSetCollideCallback(&inner, leg, onCollide), 1);
  EXPECT_EQ(qWepHitRecordOwner(foot), leg);
  qWepSetKillObserver(nullptr);
  const gw_di_hit onRoot = hitOn(root);
  qWepApplyDamage(nullptr, nullptr, nullptr, &onRoot, 1);
  EXPECT_EQ(gKilled.size(), 1u) << "nobody watches";
}

TEST_F(WepHitTest, ASlotOneBelowAnInheritingNodeHidesSlotZeroThere) {
  Target weapon, collide;
  ASSERT_EQ(qWepSetDestroyCallback(&weapon, root, 0, onHitDamage), 1);
  ASSERT_EQ(qWepSetCollideCallback(&collide, leg, onCollide), 1);
  EXPECT_EQ(qWepHasOwnHitRecord(leg), 1);
  EXPECT_EQ(foot->hit_callbacks, leg->hit_callbacks);
  const gw_di_hit onFoot = hitOn(foot), onRoot = hitOn(root);
  qWepApplyDamage(nullptr, nullptr, nullptr, &onFoot, 1);
  EXPECT_EQ(weapon.calls, 0);
  EXPECT_FLOAT_EQ(qWepApplyCollideDamage(nullptr, &onFoot, 3), 6);
  EXPECT_FLOAT_EQ(qWepApplyCollideDamage(nullptr, &onRoot, 3), 0);
  qWepApplyDamage(nullptr, nullptr, nullptr, &onRoot, 1);
  EXPECT_EQ(weapon.calls, 1);
  // Removing the leg's record leaves the subtree without one (not the root's back).
  EXPECT_EQ(qWepRemoveHitCallbacks(leg), 1);
  EXPECT_EQ(foot->hit_callbacks, nullptr);
  EXPECT_EQ(root->hit_callbacks != nullptr, true);
}

TEST_F(WepHitTest, TheReportsChooseTheAnimation) {
  ASSERT_EQ(load("ANIMATIONS ((\"A\" root \"world\" sequence (\"m\" events ((NOTIFY code 1))))"
                 "(\"B\" root \"world\" sequence (\"m\" events ((NOTIFY code 1))))"
                 "(\"C\" root \"world\" sequence (\"m\" events ((NOTIFY code 1))))"
                 "(\"K\" root \"world\" sequence (\"m\" events ((NOTIFY code 1))))"
                 "(\"O\" root \"world\" sequence (\"m\" events ((NOTIFY code 1)))))"),
            0);
  ASSERT_EQ(loadTypes("t (IMPACT (KILL_ANIMATION \"K\" DAMAGE_ANIM_ON_HEALTH ((0.75 \"A\") (0.5 \"B\") (0.25 \"C\"))))"
                      " bare ()"),
            0);
  const QWepType* t = qWepFindType("t");
  const QWepType* bare = qWepFindType("bare");
  struct Case {
    const QWepType* type;
    float health;
    int kill;
    const char* override;
    const char* expected;  // null: no animation
  };
  const Case cases[] = {
      {t, 0.3f, 0, nullptr, "A"},     {t, 0.6f, 0, nullptr, "A"},    {t, 0.75f, 0, nullptr, "A"},
      {t, 0.8f, 0, nullptr, nullptr}, {t, 0.3f, 1, nullptr, "K"},    {t, 0.3f, 1, "O", "K"},
      {bare, 0.3f, 0, "O", "O"},      {bare, 0.3f, 1, "O", nullptr}, {bare, 0.3f, 0, nullptr, nullptr},
  };
  Target target;
  ASSERT_EQ(qWepSetDestroyCallback(&target, root, 0, onHitDamage), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.health << " kill " << c.kill << " " << (c.override ? c.override : "-"));
    target.health = c.health;
    target.kill = c.kill;
    const gw_di_hit h = hitOn(leg);
    qWepApplyDamage(c.type, nullptr, nullptr, &h, 1, c.override ? qEffAnimFind(c.override) : nullptr);
    EXPECT_EQ(qWepGetLastDamageAnimation(), c.expected ? qEffAnimFind(c.expected) : nullptr);
    EXPECT_EQ(qWepGetKilled(), c.kill);
  }
}

TEST_F(WepHitTest, DispatchesWithoutAShooterAreCounted) {
  Target t;
  ASSERT_EQ(qWepSetDestroyCallback(&t, root, 0, onHitDamage), 1);
  qWepSetHitCounter(0);
  const gw_di_hit h = hitOn(root);
  qWepApplyDamage(nullptr, nullptr, nullptr, &h, 1);
  qWepApplyDamage(nullptr, leg, nullptr, &h, 1);
  qWepApplyDamage(nullptr, nullptr, nullptr, &h, 1);
  EXPECT_EQ(qWepGetHitCounter(), 2);
  // A node without a hit record, or no node at all, has nothing to tell: not counted.
  gw_node* bare = object("rock");
  const gw_di_hit none = hitOn(bare);
  EXPECT_EQ(qWepApplyDamage(nullptr, nullptr, nullptr, &none, 1), 0);
  gw_di_hit nowhere = h;
  nowhere.node = nullptr;
  EXPECT_EQ(qWepApplyDamage(nullptr, nullptr, nullptr, &nowhere, 1), 0);
  EXPECT_EQ(qWepGetHitCounter(), 2);
}

TEST_F(WepHitTest, AShootableShotLosesFlyoutHealth) {
  QWepProjectile shot{};
  shot.flyoutHealth = 2;
  gw_node* missile = object("missile");
  missile->hit_callbacks = reinterpret_cast<void*>(1);
  missile->owner = &shot;
  const gw_di_hit h = hitOn(missile);
  qWepApplyDamage(nullptr, nullptr, nullptr, &h, 1.5f);
  EXPECT_FLOAT_EQ(shot.flyoutHealth, 0.5f);
  qWepApplyDamage(nullptr, nullptr, nullptr, &h, 1.5f);
  EXPECT_FLOAT_EQ(shot.flyoutHealth, 0);  // not below 0
  missile->hit_callbacks = nullptr;
  missile->owner = nullptr;
}

// The next frame dispatches splash damage newest first.
TEST_F(WepHitTest, SplashDamageLandsAtTheNextTick) {
  ASSERT_EQ(loadTypes("t ()"), 0);
  gw_node* tower = object("tower");
  std::vector<gw_node*> order;
  static std::vector<gw_node*>* seen;
  seen = &order;
  const auto record = [](void*, const QWepType*, const gw_di_hit* hit, float) {
    seen->push_back(hit->node);
    return 0;
  };
  ASSERT_EQ(qWepSetDestroyCallback(nullptr, root, 0, record), 1);
  ASSERT_EQ(qWepSetDestroyCallback(nullptr, tower, 0, record), 1);
  const gw_di_hit a = hitOn(leg), b = hitOn(tower);
  EXPECT_EQ(qWepQueueDamage(qWepFindType("t"), nullptr, nullptr, &a, 1), 1);
  EXPECT_EQ(qWepQueueDamage(qWepFindType("t"), nullptr, nullptr, &b, 1), 1);
  EXPECT_TRUE(order.empty());
  frame(1.0f / 30);
  EXPECT_EQ(order, (std::vector<gw_node*>{tower, leg}));
  EXPECT_EQ(qWepQueuedDamageCount(), 0);
  // The queue holds 32 records.
  int taken = 0;
  for (int i = 0; i < 40; ++i) taken += qWepQueueDamage(nullptr, nullptr, nullptr, &a, 1);
  EXPECT_EQ(taken, 32);
  qWepRemoveHitCallbacks(tower);
}

// A callback whose target dies removes its record before the node goes: the waiting records
// for that node are dropped instead of dispatched to freed memory.
TEST_F(WepHitTest, DamageWaitingForANodeThatGoesAwayIsDropped) {
  gw_node* tower = object("tower");
  Target towerTarget, mechTarget;
  ASSERT_EQ(qWepSetDestroyCallback(&towerTarget, tower, 0, onHitDamage), 1);
  ASSERT_EQ(qWepSetDestroyCallback(&mechTarget, root, 0, onHitDamage), 1);
  mechTarget.removeOnHit = tower;  // the mech's hit takes the tower down with it
  const gw_di_hit onTower = hitOn(tower), onMech = hitOn(foot);
  qWepQueueDamage(nullptr, nullptr, nullptr, &onTower, 1);
  qWepQueueDamage(nullptr, tower, nullptr, &onMech, 1);  // newest: dispatched first
  qWepQueueDamage(nullptr, tower, nullptr, &onTower, 1);
  qWepFlushDamageQueue();
  EXPECT_EQ(towerTarget.calls, 1);  // the newest record only
  EXPECT_EQ(mechTarget.calls, 1);
  gwNodeDeleteTree(tower);  // as the owner would; nothing refers to it any more
  // Records still waiting when the owner removes its record are dropped too, as are those a
  // deleted shooter left (qWepForgetNode).
  gw_node* shooter = object("shooter");
  mechTarget.removeOnHit = nullptr;
  qWepQueueDamage(nullptr, nullptr, nullptr, &onMech, 1);
  qWepQueueDamage(nullptr, shooter, nullptr, &onMech, 1);
  qWepForgetNode(shooter);
  qWepFlushDamageQueue();
  EXPECT_EQ(mechTarget.calls, 2);
  qWepQueueDamage(nullptr, nullptr, nullptr, &onMech, 1);
  qWepRemoveHitCallbacks(root);
  qWepFlushDamageQueue();
  EXPECT_EQ(mechTarget.calls, 2);
}

}  // namespace
