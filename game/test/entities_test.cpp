// World entities: team codes and relations, the lead aim point, target cycling and the
// remembered targets, forgetting an entity, sensor ranges, line of sight past a wall, named
// entities and the priority order with the lance; deaths told in the log and on the HUD.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/eventLog.h"
#include "common/hudLine.h"
#include "common/worldState.h"
#include "mech/weapon.h"
#include "mech/weaponSet.h"
#include "qMath.h"
#include "qUtil.h"
#include "world/vehicleNames.h"
#include "worldFakes.h"

namespace {

using korv3test::FakeMech;
using korv3test::FakePilot;
using korv3test::FakeVehicle;

class EntityTest : public korv3test::WorldTest {};

TEST(Teams, CodesMasksAndRelations) {
  struct Case {
    uint32_t code, mask, allies, enemies;
  } cases[] = {
      {0, 1, 0, 0xFFFFFFFE},
      {1, 2, 2, 0xFFFFFFFC},
      {131, 0x18, 0x18, ~0x18u & ~1u},
      {31, 0x80000000u, 0x80000000u, 0x7FFFFFFE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const TeamMasks m = TeamMasksFromCode(c.code);
    EXPECT_EQ(m.team, c.mask);
    EXPECT_EQ(m.allies, c.allies);
    EXPECT_EQ(m.enemies, c.enemies);
    EXPECT_EQ(TeamMaskToCodes(c.mask), c.code);
  }
  for (uint32_t n = 0; n < 32; ++n) EXPECT_EQ(TeamMaskToCodes(1u << n), n);
  EXPECT_EQ(TeamMaskToCodes(0x3F << 1), 1u | 2u << 5 | 3u << 10 | 4u << 15 | 5u << 20 | 6u << 25);
  EXPECT_EQ(TeamMaskToCodes(0x7F << 1), TeamMaskToCodes(0x3F << 1));  // six teams at most
  EXPECT_EQ(DefaultTeamCode(0), 1u);
  EXPECT_EQ(DefaultTeamCode(1), 2u);
  EXPECT_EQ(DefaultTeamCode(7), 0u);
  EXPECT_EQ(TeamCodeForName("player"), 1u);
  EXPECT_EQ(TeamCodeForName("stealth"), 0u);
  EXPECT_EQ(TeamCodeForName(nullptr), 0u);
  EXPECT_EQ(TeamCodeForName("tank"), 2u);
}

TEST_F(EntityTest, RelationsAsATable) {
  CWorldEntity* neutral = make<FakeVehicle>("n", 0, 0, 0);
  CWorldEntity* blue = make<FakeVehicle>("b", 0, 0, 1);
  CWorldEntity* red = make<FakeVehicle>("r", 0, 0, 2);
  CWorldEntity* both = make<FakeVehicle>("rb", 0, 0, 1 + 32 * 2);
  struct Case {
    CWorldEntity *self, *other;
    bool ally, enemy;
  } cases[] = {
      {blue, blue, true, false},    {blue, red, false, true},         {blue, neutral, false, false},
      {neutral, blue, false, true}, {neutral, neutral, false, false}, {both, red, true, false},
      {red, both, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.self->GetName()) + " to " + c.other->GetName());
    EXPECT_EQ(c.self->IsAlly(c.other), c.ally);
    EXPECT_EQ(c.self->IsEnemy(c.other), c.enemy);
    EXPECT_EQ(c.self->IsOfKind(0, c.other), c.ally);
    EXPECT_EQ(c.self->IsOfKind(1, c.other), c.enemy);
    EXPECT_EQ(c.self->IsOfKind(2, c.other), !c.ally && !c.enemy);
    EXPECT_TRUE(c.self->IsOfKind(3, c.other));
  }
}

class TestWeapon : public CWeapon {
 public:
  explicit TestWeapon(gw_node* firepoint) : firepoint_(firepoint) {}
  gw_node* GetFirepoint() override { return firepoint_; }
  bool IsBeamOrInstant() const override { return beam; }
  float GetProjectileSpeed() const override { return speed; }
  bool beam = false;
  float speed = 100.0f;

 private:
  gw_node* firepoint_;
};

TEST_F(EntityTest, ComputeImpactLeadsAMovingTarget) {
  EXPECT_EQ(qFastSqrt(4.0f), 2.0f);
  EXPECT_NEAR(qFastSqrt(1e8f), 10199.5f, 0.05f);  // not 10000
  CWorldEntity* shooter = make<FakeVehicle>("s", 1000, -1000, 1);
  CWorldEntity* target = make<FakeVehicle>("t", 1000, -1100, 2);  // 100 ahead (-z)
  target->velocity = {0, 0, -10};                                 // receding at 10
  SensorContact c(shooter, target);
  TestWeapon weapon(shooter->GetNode());
  const qVec3 marker = *target->GetTargetWorldPosition();

  qVec3 out{};
  weapon.beam = true;
  ASSERT_TRUE(shooter->ComputeImpact(&c, &weapon, &out));
  EXPECT_EQ(out.z, marker.z);

  weapon.beam = false;
  ASSERT_TRUE(shooter->ComputeImpact(&c, &weapon, &out));
  EXPECT_NEAR(out.z, marker.z - 11.3126f, 1e-3f);  // t = (1000 + 10199.5) / 9900
  EXPECT_EQ(out.x, marker.x);

  target->velocity = {0, 0, -200};  // faster than the shot: no interception
  EXPECT_FALSE(shooter->ComputeImpact(&c, &weapon, &out));
  target->velocity = {};  // at rest: aim straight at the marker
  ASSERT_TRUE(shooter->ComputeImpact(&c, &weapon, &out));
  EXPECT_EQ(out.z, marker.z);
}

// A shell that falls (its type's GRAVITY) aims above the still target by its drop over the
// flight, t from |d + (0, g t^2 / 2, 0)| = s t; a target beyond the farthest any shot of that
// speed carries (s^2 / g, at 45 degrees) has no interception, so the pilot does not aim at all.
TEST_F(EntityTest, ComputeImpactRaisesAFallingShellAndFindsNoneBeyondItsReach) {
  CWorldEntity* shooter = make<FakeVehicle>("s", 1000, -1000, 1);
  QWepType shell{};
  shell.velocity = 100.0f;
  shell.gravity = 9.8f;  // reach 100^2 / 9.8 = 1020
  TestWeapon weapon(shooter->GetNode());
  weapon.type = &shell;
  struct Case {
    float distance;
    bool reached;
  } cases[] = {{100, true}, {400, true}, {900, true}, {1100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.distance) + " units ahead");
    CWorldEntity* target = make<FakeVehicle>("t", 1000, -1000 - c.distance, 2);
    SensorContact contact(shooter, target);
    const qVec3 marker = *target->GetTargetWorldPosition();
    qVec3 out{};
    if (!c.reached) {
      EXPECT_FALSE(shooter->ComputeImpact(&contact, &weapon, &out));
      continue;
    }
    ASSERT_TRUE(shooter->ComputeImpact(&contact, &weapon, &out));
    EXPECT_EQ(out.x, marker.x);
    EXPECT_EQ(out.z, marker.z);
    const float rise = out.y - marker.y, t = std::sqrt(rise / 4.9f);
    EXPECT_GT(rise, 0.0f);
    qVec3 muzzle{};
    ASSERT_EQ(gwNodeGetWorldPosition(shooter->GetNode(), &muzzle), 0);
    const float dx = out.x - muzzle.x, dy = out.y - muzzle.y, dz = out.z - muzzle.z;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 100.0f * t, 1e-3f * c.distance) << "the shell's flight";
  }
}

// A player with contacts at rising distances: friends F1 F2 F3, enemy E; F2 out of view.
class TargetTest : public EntityTest {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    p = make<FakeMech>("p", 500, -500, 1);
    const char* names[] = {"f1", "e", "f2", "f3"};
    const uint32_t teams[] = {1, 2, 1, 1};
    for (int i = 0; i < 4; ++i) {
      others[i] = make<FakeVehicle>(names[i], 500, -510.0f - 10.0f * i, teams[i]);
      auto* c = new SensorContact(p, others[i]);
      c->flags = i == 2 ? 0 : 1;
      p->contacts.push_back(c);
    }
  }
  const char* target() { return p->currentTarget ? p->currentTarget->GetEntity()->GetName() : "none"; }
  FakeMech* p = nullptr;
  CWorldEntity* others[4] = {};
};

TEST_F(TargetTest, NextAndPreviousFriendWrapAndSkipWhatIsOutOfView) {
  p->SelectNextContact(0);
  EXPECT_STREQ(target(), "f1");
  p->SelectNextContact(0);
  EXPECT_STREQ(target(), "f3");  // f2 is out of view
  p->SelectNextContact(0);
  EXPECT_STREQ(target(), "f1");  // wraps
  p->SelectPreviousContact(0);
  EXPECT_STREQ(target(), "f3");
  p->SelectNextContactExcept(0);  // the next enemy: none remembered, the nearest
  EXPECT_STREQ(target(), "e");
  p->SelectNextContact(0);  // back to the remembered friend first
  EXPECT_STREQ(target(), "f3");
  p->SelectNextContactExcept(0);  // back to the remembered enemy
  EXPECT_STREQ(target(), "e");
  p->SelectNextContactExcept(0);  // the only enemy in view: the target stays
  EXPECT_STREQ(target(), "e");
}

// The enemy keys reach the mechs that are not on the player's side before the other enemies,
// and those before the scenery, whatever lies nearer: a neutral crate at 10, an enemy tank at
// 20, a neutral mech at 30 and an enemy mech at 40 (the friend at 5 is never taken).
TEST_F(EntityTest, TheEnemyKeysPickHostileMechsBeforeScenery) {
  FakeMech* player = make<FakeMech>("player", 0, 0, 1);
  const struct {
    const char* name;
    float z;
    uint32_t team;
    bool mech;
  } around[] = {{"friend", -5, 1, true},
                {"crate", -10, 0, false},
                {"tank", -20, 2, false},
                {"stray", -30, 0, true},
                {"raider", -40, 2, true}};
  for (const auto& a : around) {
    CWorldEntity* e = a.mech ? static_cast<CWorldEntity*>(make<FakeMech>(a.name, 0, a.z, a.team))
                             : make<FakeVehicle>(a.name, 0, a.z, a.team);
    auto* c = new SensorContact(player, e);
    c->flags = 1;
    player->contacts.push_back(c);
  }
  auto target = [&] { return std::string(player->currentTarget ? player->currentTarget->GetEntity()->GetName() : ""); };
  player->SelectNearestContactExcept(0);
  EXPECT_EQ(target(), "stray") << "the nearest mech not on the player's side";
  player->SetTarget(nullptr, false);
  std::vector<std::string> next;
  for (int i = 0; i < 4; ++i) {
    player->SelectNextContactExcept(0);
    next.push_back(target());
  }
  EXPECT_EQ(next, (std::vector<std::string>{"stray", "raider", "tank", "crate"}));
  player->SelectPreviousContactExcept(0);  // back to the enemy remembered last first
  EXPECT_EQ(target(), "tank");
  player->SelectPreviousContactExcept(0);
  EXPECT_EQ(target(), "raider");
}

TEST_F(TargetTest, NoFriendInViewKeepsTheTarget) {
  for (int i : {0, 3}) p->contacts[i]->flags = 0;
  p->SetTarget(p->contacts[1], false);
  p->SelectNextContact(0);
  EXPECT_STREQ(target(), "e");
}

TEST_F(TargetTest, ClearingTheFriendlyTargetKeepsTheEnemyOne) {
  p->SetTarget(p->contacts[1], false);
  p->SetTarget(p->contacts[0], false);
  EXPECT_EQ(p->friendlyTarget, p->contacts[0]);
  EXPECT_EQ(p->enemyTarget, p->contacts[1]);
  p->SetTarget(nullptr, false);
  EXPECT_EQ(p->friendlyTarget, nullptr);
  EXPECT_EQ(p->enemyTarget, p->contacts[1]);
  p->SetTarget(p->contacts[3], true);  // keeping sides: nothing remembered
  EXPECT_EQ(p->friendlyTarget, nullptr);
  EXPECT_TRUE(p->IsContact(others[1]));
  EXPECT_STREQ(target(), "e");
  p->MarkTarget();
  EXPECT_EQ(p->GetMarkedContact(), p->contacts[1]);
  p->ClearMark();
  EXPECT_EQ(p->GetMarkedContact(), p->friendlyTarget);
}

TEST_F(TargetTest, ForgettingAnEntityLeavesNothingPointingAtIt) {
  CWorldEntity* gone = others[1];
  p->SetTarget(p->contacts[1], false);
  p->MarkTarget();
  p->playerContact = p->ownedPlayerContact = new SensorContact(p, gone);
  p->contacts.insert(p->contacts.begin() + 2, nullptr);
  others[0]->contacts.push_back(new SensorContact(others[0], gone));
  others[0]->SetTarget(others[0]->contacts[0], false);
  ForgetEntityEverywhere(gone);
  delete gone;
  EXPECT_EQ(p->currentTarget, nullptr);
  EXPECT_EQ(p->enemyTarget, nullptr);
  EXPECT_EQ(p->markedContact, nullptr);
  EXPECT_EQ(p->playerContact, nullptr);
  ASSERT_EQ(p->contacts.size(), 3u);  // the null entry and the gone one removed, order kept
  EXPECT_STREQ(p->contacts[0]->GetEntity()->GetName(), "f1");
  EXPECT_STREQ(p->contacts[1]->GetEntity()->GetName(), "f2");
  EXPECT_TRUE(others[0]->contacts.empty());
  EXPECT_EQ(others[0]->currentTarget, nullptr);
  for (SensorContact* c : p->contacts) EXPECT_NE(c->GetEntity(), nullptr);  // ASan reads them
}

TEST_F(EntityTest, SensorRangeIsCappedExceptForThePlayerInOpenPlay) {
  FakeMech* player = make<FakeMech>("p", 0, 0, 1);
  FakeMech* ai = make<FakeMech>("a", 0, 0, 1);
  auto* remote = make<korv3test::FakeOf<CRemoteMech>>("r", 0, 0, 2);
  SetPlayerMech(player);
  struct Case {
    CWorldEntity* who;
    bool profile;
    int kind;
    float range, effective;
  } cases[] = {
      {ai, true, 2, 2000, 1000},     {player, true, 2, 2000, 50000}, {player, true, 3, 500, 50000},
      {player, true, 1, 2000, 1000}, {player, false, 2, 2000, 1000}, {remote, true, 3, 800, 50000},
      {ai, true, 2, 600, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.who->GetName()) + " kind " + std::to_string(c.kind));
    SetPilotRecord(c.profile, c.kind);
    c.who->SetSensorRange(c.range);
    EXPECT_EQ(c.who->effectiveRange, c.effective);
    EXPECT_EQ(c.who->effectiveRangeSq, c.effective * c.effective);
    EXPECT_EQ(c.who->sensorRange, c.range);
  }
}

TEST_F(EntityTest, LineOfSightStopsAtAWallButNotAtTheEntitiesOrSightExcluded) {
  FakeVehicle* a = make<FakeVehicle>("a", 1000, -1000, 1);
  FakeVehicle* b = make<FakeVehicle>("b", 1200, -1000, 2);
  EXPECT_TRUE(a->HasLineOfSightTo(b));
  gw_node* w = wall(1100, -1000, 50);
  EXPECT_FALSE(a->HasLineOfSightTo(b));
  const qVec3 beside{1000, 0, -1200};
  EXPECT_TRUE(a->HasLineOfSightTo(b, &beside));
  w->flags |= GW_NODE_SIGHT_EXCLUDE;
  EXPECT_TRUE(a->HasLineOfSightTo(b));
  EXPECT_NE(a->GetNode()->flags & GW_NODE_INTERSECT_SURFACE, 0u);  // restored
  EXPECT_NE(b->GetNode()->flags & GW_NODE_INTERSECT_SURFACE, 0u);
}

TEST_F(EntityTest, NamedEntitiesAreFoundByNameAndLeaveTheListBySwap) {
  auto* a = new CNamedEntity(place("Gate", 0, 0, 0));
  auto* b = new CNamedEntity(place("gate", 0, 0, 0));
  auto* c = new CNamedEntity(place("tower", 0, 0, 0));
  FakeVehicle* v = make<FakeVehicle>("tower", 0, 0, 1);
  EXPECT_EQ(qEntCount(), 1);  // named entities stay out of the registry
  EXPECT_EQ(CNamedEntity::FindByName("Gate"), a);
  EXPECT_EQ(CNamedEntity::FindByName("gate"), b);
  EXPECT_EQ(CNamedEntity::FindByName("tower"), v);  // the registry first
  EXPECT_EQ(CNamedEntity::FindByName("GATE"), nullptr);
  EXPECT_EQ(a->AsTarget(), a);
  EXPECT_EQ(a->teamMask, 1u);
  delete a;
  ASSERT_EQ(NamedEntityList().size(), 2u);
  EXPECT_EQ(NamedEntityList()[0], c);  // the last took its place
  EXPECT_EQ(NamedEntityList()[1], b);
  NamedEntityListDeleteAll();
  EXPECT_TRUE(NamedEntityList().empty());
}

TEST_F(EntityTest, NodeEventsAndHighlight) {
  FakeVehicle* v = make<FakeVehicle>("v", 0, 0, 1);
  EXPECT_EQ(v->OnNodeEvent(nullptr, 7), 7);
  EXPECT_EQ(v->OnNodeEvent(nullptr, 0), 0);
  v->SetHighlight(true);
  auto* o = static_cast<gw_object3d*>(v->GetNode()->class_data);
  EXPECT_NE(o->flags & GW_OBJ_TINT, 0u);
  EXPECT_EQ(o->tint.y, 1.0f);
  EXPECT_FLOAT_EQ(o->tint_amount, 0.6f);
  v->SetHighlight(false);
  EXPECT_EQ(o->flags & GW_OBJ_TINT, 0u);
}

TEST_F(EntityTest, PriorityOrderPutsThePlayerFirstAndTheDebugVehicleLast) {
  FakeVehicle* debug = make<FakeVehicle>("debug", 0, 0, 1);
  FakeMech* enemy = make<FakeMech>("enemy", 0, 0, 2);
  FakeVehicle* tank = make<FakeVehicle>("tank", 0, 0, 1);
  FakeMech* mate = make<FakeMech>("mate", 0, 0, 1);
  FakeMech* player = make<FakeMech>("player", 0, 0, 1);
  FakeMech* mate2 = make<FakeMech>("mate2", 0, 0, 1);
  FakePilot auto_, manual;
  auto_.lancemateState = 2;
  manual.lancemateState = 1;
  mate->controller.pilot = &auto_;
  mate2->controller.pilot = &manual;
  SetPlayerMech(player);
  SetDebugVehicle(debug);
  EXPECT_FALSE(PriorityOrderValid());
  SortEntitiesByPriority();
  EXPECT_TRUE(PriorityOrderValid());
  ASSERT_EQ(qEntCount(), 6);
  EXPECT_EQ(qEntAt(0), player);
  EXPECT_EQ(qEntAt(5), debug);
  EXPECT_NE(mate->entityFlags & ENT_LANCEMATE, 0);
  EXPECT_NE(mate2->entityFlags & ENT_LANCEMATE, 0);
  EXPECT_EQ(enemy->entityFlags & ENT_LANCEMATE, 0);
  // The lancemates follow the player (in the order they were made), then the other ally, the
  // enemy; the lance is the run of allied mechs after the player.
  EXPECT_EQ(qEntAt(1), mate);
  EXPECT_EQ(qEntAt(2), mate2);
  EXPECT_EQ(qEntAt(3), tank);
  EXPECT_EQ(qEntAt(4), enemy);
  make<FakeVehicle>("late", 0, 0, 1);
  EXPECT_FALSE(PriorityOrderValid());

  // The lance turns: both lancemates and nothing beyond them.
  TurnLancematesHostile();
  EXPECT_TRUE(mate->IsEnemy(player));
  EXPECT_FALSE(mate->IsAlly(player));
  EXPECT_TRUE(mate2->IsEnemy(player));
  EXPECT_FALSE(tank->IsEnemy(player));
  EXPECT_TRUE(tank->IsAlly(player));
  EXPECT_EQ(player->enemies & 0x80000000u, 0u);
}

// Entities of one priority keep the order they were made in, wherever the allocator put them:
// the walk's order decides which pilot thinks first, so a run that sorted by address played a
// different battle when the loads' allocations came out otherwise.
TEST_F(EntityTest, PriorityOrderKeepsTheOrderOfMakingBetweenEqualEntities) {
  FakeMech* player = make<FakeMech>("player", 0, 0, 1);
  std::vector<CQMovingEntity*> made;
  for (int i = 0; i < 40; ++i) made.push_back(make<FakeMech>(("enemy" + std::to_string(i)).c_str(), 0, 0, 2));
  SetPlayerMech(player);
  // Reversed, so that the making order and the addresses disagree for at least one pair.
  std::reverse(made.begin(), made.end());
  for (CQMovingEntity* e : made) qEntUnregister(e);
  for (CQMovingEntity* e : made) qEntRegister(e);
  SortEntitiesByPriority();
  ASSERT_EQ(qEntCount(), 41);
  EXPECT_EQ(qEntAt(0), player);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(qEntAt(i + 1), made[i]) << "entity " << i + 1;
}
}  // namespace

namespace {

std::vector<std::string>& hudLines() {
  static std::vector<std::string> lines;
  return lines;
}
void keepHudLine(float, const char* text) { hudLines().push_back(text); }

// Each death is told twice: a "death" line in the event log (who, cause, killer) and a line on
// the HUD that names the killer or, without one, the cause; the player's own mech is "Your mech".
// The HUD names by display names alone: a killer known only by its scene node ("gun1") leaves
// the cause to tell, and a victim known only by its node is not told of.
TEST_F(EntityTest, ADeathIsLoggedAndToldOnTheHudWithItsKillerOrCause) {
  ASSERT_EQ(qLocInit((std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg").c_str()), 1);
  const std::string log = ::testing::TempDir() + "deaths.log";
  std::remove(log.c_str());
  EventLogOpenFile(log);
  HudLineSetSink(keepHudLine);
  hudLines().clear();
  FakeVehicle* tank = make<FakeVehicle>("tank_1", 0, 0, 2);
  FakeVehicle* raider = make<FakeVehicle>("raider", 50, 0, 1);
  FakeVehicle* player = make<FakeVehicle>("player", 90, 0, 1);
  FakeVehicle* gun = make<FakeVehicle>("gun1", 70, 0, 2);
  FakeVehicle* crate = make<FakeVehicle>("crate_7", 20, 0, 0);
  SetVehicleDisplayName(tank, "Patrol Tank");
  SetVehicleDisplayName(raider, "Raider");
  SetPlayerMech(player);
  struct Case {
    FakeVehicle* victim;
    const char* cause;
    FakeVehicle* killer;
    const char* loggedCause;
    const char* loggedKiller;
    const char* told;
  } cases[] = {
      {tank, "weapon", raider, "weapon", "Raider", "Patrol Tank was destroyed by Raider."},
      {tank, nullptr, raider, "weapon", "Raider", "Patrol Tank was destroyed by Raider."},
      {tank, "collision", raider, "collision", "Raider", "Patrol Tank was destroyed by Raider."},
      {tank, "collision", nullptr, "collision", "", "Patrol Tank was destroyed in a collision."},
      {player, "heat", nullptr, "heat", "", "Your mech was destroyed by overheating."},
      {player, "ammunition", nullptr, "ammunition", "", "Your mech was destroyed by an ammunition explosion."},
      {player, "fall", nullptr, "fall", "", "Your mech was destroyed by a fall."},
      {player, "weapon", player, "weapon", "", "Your mech was destroyed."},  // its own shot: no killer
      {tank, nullptr, nullptr, "unknown", "", "Patrol Tank was destroyed."},
      {player, "weapon", gun, "weapon", "gun1", "Your mech was destroyed."},  // a nameless killer
      {crate, "weapon", raider, "weapon", "Raider", nullptr},                 // a nameless victim
  };
  for (const Case& c : cases) ReportDeath(c.victim, c.cause, c.killer);
  EventLogOpenFile("");
  HudLineSetSink(nullptr);
  SetPlayerMech(nullptr);
  qLocTerm();

  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), std::size(cases));
  std::vector<std::string> told;
  for (const Case& c : cases)
    if (c.told) told.push_back(c.told);
  EXPECT_EQ(hudLines(), told);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.told ? c.told : c.victim->GetName());
    EXPECT_NE(lines[i].find("\"ev\": \"death\""), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(std::string("\"who\": \"") + ShownName(c.victim) + "\""), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(std::string("\"cause\": \"") + c.loggedCause + "\""), std::string::npos) << lines[i];
    EXPECT_NE(lines[i].find(std::string("\"killer\": \"") + c.loggedKiller + "\""), std::string::npos) << lines[i];
  }
  std::remove(log.c_str());
}

}  // namespace
