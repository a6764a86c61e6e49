// The sensor pass over scripted scenes: strict ranges, the visibility rule, the close
// contact, sharing between the player's computer and an allied unit (also with more named
// entities than registered ones), player and group contacts, re-found and lost targets,
// update flags and the engine sound's vehicle.
#include <algorithm>

#include "world/groundVehicle.h"
#include "world/sensorShareTable.h"
#include "worldFakes.h"

namespace {

using korv3test::FakeMech;
using korv3test::FakeVehicle;

class SensorTest : public korv3test::WorldTest {
 protected:
  static SensorContact* contactFor(CWorldEntity* observer, CWorldEntity* seen) {
    for (SensorContact* c : observer->contacts)
      if (c->GetEntity() == seen) return c;
    return nullptr;
  }
};

TEST_F(SensorTest, RangesAreStrictAndThePassRunsWithoutAPlayer) {
  for (float gap : {999.0f, 1000.0f}) {
    SCOPED_TRACE(gap);
    FakeVehicle* a = make<FakeVehicle>("a", 1000, -1000, 1);
    FakeVehicle* b = make<FakeVehicle>("b", 1000 + gap, -1000, 2);
    SensorPass();  // no player yet
    EXPECT_EQ(a->contacts.size(), gap < 1000 ? 1u : 0u);
    EXPECT_EQ(b->contacts.size(), gap < 1000 ? 1u : 0u);
    EXPECT_EQ(a->enabled, 1);
    delete a;
    delete b;
  }
}

TEST_F(SensorTest, TheVisibilityRule) {
  struct Side {
    bool radarOff = false;
    int shutDown = 0;
    int probe = 0, ecm = 0;
    bool hidden = false;
  };
  struct Case {
    const char* what;
    Side o, x;
    bool inView;
  } cases[] = {
      {"both radars on", {}, {}, true},
      {"seen's radar off", {}, {.radarOff = true}, true},
      {"both radars off", {.radarOff = true}, {.radarOff = true}, false},
      {"observer's radar off", {.radarOff = true}, {}, true},
      {"seen shut down", {}, {.shutDown = 1}, false},
      {"seen shut down, probe", {.probe = 1}, {.shutDown = 1}, true},
      {"seen shut down with jammer, probe", {.probe = 1}, {.shutDown = 1, .ecm = 1}, false},
      {"probe with radar off", {.radarOff = true, .probe = 1}, {.shutDown = 1}, false},
      {"observer shut down", {.shutDown = 1}, {}, false},
      {"observer shut down with probe", {.shutDown = 1, .probe = 1}, {}, false},
      {"seen hidden, probe", {.probe = 1}, {.hidden = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeMech* o = make<FakeMech>("o", 1000, -1000, 1);
    FakeMech* x = make<FakeMech>("x", 1100, -1000, 2);
    auto set = [](FakeMech* m, const Side& s) {
      if (s.radarOff) m->entityFlags |= ENT_RADAR_OFF;
      m->shutDown = s.shutDown;
      m->probe = s.probe;
      m->ecm = s.ecm;
      m->hidden = s.hidden;
    };
    set(o, c.o);
    set(x, c.x);
    SensorPass();
    SensorContact* seen = contactFor(o, x);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->InView(), c.inView);
    EXPECT_EQ((x->entityFlags & ENT_SPOTTED) != 0, c.inView);  // an enemy has it in view
    delete o;
    delete x;
  }
}

TEST_F(SensorTest, TheCloseContactIsNearerThanEight) {
  for (float gap : {7.9937f, 8.0f}) {
    SCOPED_TRACE(gap);
    FakeVehicle* a = make<FakeVehicle>("a", 1000, -1000, 1);
    FakeVehicle* b = make<FakeVehicle>("b", 1000 + gap, -1000, 1);
    make<FakeVehicle>("far", 1300, -1000, 1);
    SensorPass();
    ASSERT_EQ(a->contacts.size(), 2u);
    EXPECT_LT(a->contacts[0]->squaredDistance, a->contacts[1]->squaredDistance);  // nearest first
    EXPECT_EQ(a->closeContact, gap < 8.0f ? a->contacts[0] : nullptr);
    qEntDestroyAll();
    (void)b;
  }
}

// Lists of every length the sort handles differently, with pairs of contacts at equal
// distances (one east, one west): nearest first, each other entity exactly once.
TEST_F(SensorTest, LongContactListsSortNearestFirstAndKeepEveryContact) {
  for (int others : {17, 64, 333, 401}) {
    SCOPED_TRACE(others);
    FakeVehicle* o = make<FakeVehicle>("o", 1500, -1500, 1);
    std::vector<CWorldEntity*> placed;
    for (int i = 0; i < others; ++i) {
      const float d = 10.0f + static_cast<float>((others - i) / 2);
      placed.push_back(make<FakeVehicle>("x", 1500 + (i % 2 ? d : -d), -1500, 2));
    }
    SensorPass();
    ASSERT_EQ(o->contacts.size(), static_cast<size_t>(others));
    EXPECT_TRUE(std::is_sorted(o->contacts.begin(), o->contacts.end(),
                               [](auto* a, auto* b) { return a->squaredDistance < b->squaredDistance; }));
    std::vector<CWorldEntity*> seen;
    for (SensorContact* c : o->contacts) seen.push_back(c->GetEntity());
    std::sort(seen.begin(), seen.end());
    std::sort(placed.begin(), placed.end());
    EXPECT_EQ(seen, placed);
    qEntDestroyAll();
  }
}

// The player, a sharing master, and an allied member 900 to its east that senses an enemy
// 1700 from the player; the rest of the six-entity scene: a neutral tank, a far enemy and a
// lancemate.
class SceneTest : public SensorTest {
 protected:
  void SetUp() override {
    SensorTest::SetUp();
    player = make<FakeMech>("player", 500, -2000, 1);
    player->c3 = 1;
    SetPlayerMech(player);
    member = make<FakeMech>("member", 1400, -2000, 1);
    member->c3slave = 1;
    enemy = make<FakeMech>("enemy", 2200, -2000, 2);
    tank = make<FakeVehicle>("tank", 900, -2400, 0);
    far = make<FakeVehicle>("far", 3900, -2000, 2);
  }
  FakeMech *player = nullptr, *member = nullptr, *enemy = nullptr;
  FakeVehicle *tank = nullptr, *far = nullptr;
};

TEST_F(SceneTest, ThePlayersComputerHoldsWhatItsMemberSenses) {
  SensorPass();
  SensorContact* shared = contactFor(player, enemy);
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(shared->InView());
  EXPECT_EQ(shared->observer, player);
  EXPECT_FLOAT_EQ(shared->squaredDistance, 1700.0f * 1700.0f);
  EXPECT_EQ(player->contacts.back(), shared);  // sorted by distance again
  EXPECT_EQ(contactFor(player, member)->observer, player);
  EXPECT_EQ(contactFor(player, player), nullptr);
  // The member keeps its own contacts: nothing is shared back.
  EXPECT_EQ(contactFor(member, far), nullptr);
  EXPECT_EQ(player->enabled, 0);
  EXPECT_EQ(member->enabled, 1);
}

TEST_F(SceneTest, MoreNamedEntitiesThanRegisteredOnesAreShared) {
  std::vector<CNamedEntity*> named;
  for (int i = 0; i < 40; ++i) named.push_back(new CNamedEntity(place("crate", 1600.0f + 5 * i, 0, -2100)));
  SensorPass();  // the merge table holds both lists (ASan checks)
  int crates = 0;
  for (SensorContact* c : player->contacts) crates += std::string(c->GetEntity()->GetName()) == "crate";
  EXPECT_EQ(crates, 40);
  EXPECT_TRUE(std::is_sorted(player->contacts.begin(), player->contacts.end(),
                             [](auto* a, auto* b) { return a->squaredDistance < b->squaredDistance; }));
  EXPECT_GE(gSensorShareTable.size(), 40u);
  for (CNamedEntity* n : named) {
    EXPECT_EQ(n->playerContact, n->groupContact);  // each describes the player
    ASSERT_NE(n->playerContact, nullptr);
    EXPECT_EQ(n->playerContact->GetEntity(), player);
  }
}

TEST_F(SceneTest, OutOfThePlayersRangeStillGivesPlayerAndGroupContacts) {
  FakeMech* mate = make<FakeMech>("mate", 3000, -2000, 1);
  korv3test::FakePilot pilot;
  pilot.lancemateState = 1;
  mate->controller.pilot = &pilot;
  SortEntitiesByPriority();
  ASSERT_EQ(qEntAt(1), mate);
  SensorPass();
  // far is 3400 from the player: an owned fallback contact, in view by the rule.
  ASSERT_NE(far->playerContact, nullptr);
  EXPECT_EQ(far->playerContact, far->ownedPlayerContact);
  EXPECT_EQ(far->playerContact->GetEntity(), player);
  EXPECT_FLOAT_EQ(far->playerContact->squaredDistance, 3400.0f * 3400.0f);
  EXPECT_TRUE(far->playerContact->InView());
  // The lancemate is 900 from far and in its range: far's group contact describes it.
  ASSERT_NE(far->groupContact, nullptr);
  EXPECT_EQ(far->groupContact->GetEntity(), mate);
  EXPECT_EQ(far->groupContact, contactFor(far, mate));
  // The tank is nearer the player than the lancemate: its group contact is the player's.
  EXPECT_EQ(tank->groupContact, tank->playerContact);
  EXPECT_EQ(tank->groupContact->GetEntity(), player);
  // The enemy is 800 from the lancemate, nearer than the player (1700, out of its range).
  EXPECT_EQ(enemy->groupContact->GetEntity(), mate);
  EXPECT_NE(enemy->ownedPlayerContact, nullptr);
}

TEST_F(SceneTest, TargetsAreFoundAgainOrGiveWayToTheNearestOfTheirSide) {
  SensorPass();
  ASSERT_TRUE(member->IsContact(enemy));
  SensorPass();
  ASSERT_NE(member->currentTarget, nullptr);
  EXPECT_EQ(member->currentTarget->GetEntity(), enemy);  // re-found
  EXPECT_EQ(member->enemyTarget, member->currentTarget);
  EXPECT_NE(enemy->entityFlags & ENT_TARGETED, 0);
  EXPECT_EQ(enemy->entityFlags & ENT_SEEN_BY_PLAYER, 0);  // shared contacts set no flags
  EXPECT_NE(member->entityFlags & ENT_SEEN_BY_PLAYER, 0);

  // The enemy leaves: the nearest in-view non-friend takes its place.
  const qVec3 gone{2200, 0, -3500};
  enemy->SetPosition(&gone);
  SensorPass();
  ASSERT_NE(member->currentTarget, nullptr);
  EXPECT_EQ(member->currentTarget->GetEntity(), tank);  // neutral counts as non-friend
  // None left in view: no target.
  tank->hidden = true;
  ASSERT_TRUE(member->IsContact(tank));
  const qVec3 away{500, 0, -3900};
  tank->SetPosition(&away);
  SensorPass();
  EXPECT_EQ(member->currentTarget, nullptr);
}

TEST_F(SceneTest, ALostFriendGivesWayToTheNearestFriendInView) {
  FakeVehicle* ally = make<FakeVehicle>("ally", 2300, -2300, 1);  // 949 from the member, the enemy 800
  SensorPass();
  ASSERT_TRUE(member->IsContact(player));
  EXPECT_EQ(member->friendlyTarget, member->currentTarget);
  SensorPass();
  ASSERT_NE(member->currentTarget, nullptr);
  EXPECT_EQ(member->currentTarget->GetEntity(), player);  // re-found
  EXPECT_EQ(member->friendlyTarget, member->currentTarget);
  const qVec3 away{500, 0, -3900};
  player->SetPosition(&away);
  SensorPass();
  ASSERT_NE(member->currentTarget, nullptr);
  EXPECT_EQ(member->currentTarget->GetEntity(), ally);  // not the nearer enemy
}

TEST_F(SceneTest, UpdateFlagsFollowWhoTakesPart) {
  FakeVehicle* debug = make<FakeVehicle>("debug", 600, -2000, 1);
  SetDebugVehicle(debug);
  tank->alive = 0;
  far->sensing = false;
  SensorPass();
  EXPECT_EQ(player->enabled, 0);
  EXPECT_EQ(debug->enabled, 0);
  EXPECT_TRUE(debug->contacts.empty());
  EXPECT_EQ(tank->enabled, 0);
  EXPECT_TRUE(tank->contacts.empty());
  EXPECT_EQ(contactFor(player, tank), nullptr);
  EXPECT_EQ(far->enabled, 0);
  EXPECT_EQ(member->enabled, 1);
}

TEST_F(SceneTest, TheEngineSoundGoesToTheNearestGroundVehicle) {
  struct Ground : korv3test::FakeOf<CGroundVehicle> {
    using korv3test::FakeOf<CGroundVehicle>::FakeOf;
    void PlayEngineSound() override { ++played; }
    int played = 0;
  };
  Ground* near = make<Ground>("near", 800, -2000, 2);
  Ground* further = make<Ground>("further", 900, -2000, 2);
  SetFollowedEntity(player);
  SensorPass();
  EXPECT_EQ(near->played, 1);
  EXPECT_EQ(further->played, 0);
}

}  // namespace
