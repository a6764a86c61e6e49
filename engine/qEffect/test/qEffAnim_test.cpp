// Animation definitions and their state machine: binding to the scene at load, files that fail
// and leave nothing behind, starts, stops, re-arming, gating, damage and per-node copies.
#include <cstring>
#include <string>
#include <vector>

#include "effFixture.h"
#include "qWeapon.h"

namespace {

const char* const kOneSequence = " sequence (\"main\" events ((NOTIFY code 1)))";

// ---- binding ------------------------------------------------------------------------------------

TEST_F(EffTest, DefinitionsSharingARootNameTakeSuccessiveNodes) {
  gw_node* p1 = object("pillar", 10);
  gw_node* p2 = object("pillar", 20);
  ASSERT_EQ(load("ANIMATIONS ((\"a\" root \"pillar\") (\"b\" root \"pillar\") (\"c\" root \"pillar\"))"), 0);
  gw_node* a = qEffAnimFind("a")->root;
  gw_node* b = qEffAnimFind("b")->root;
  EXPECT_TRUE(a == p1 || a == p2);
  EXPECT_TRUE(b == p1 || b == p2);
  EXPECT_NE(a, b);
  EXPECT_EQ(qEffAnimFind("c")->root, a);
  EXPECT_EQ(qEffAnimFind("a")->flags & QEFF_ANIM_OWNS_TREE, 0u);
}

// Several sources make one file: their definitions in the order of the sources. Only the first
// may skip records or name messages (a later one's MESSAGE events would count from the first's
// table), and every source needs its definitions list.
TEST_F(EffTest, SeveralSourcesCompileIntoOneFileInTheirOrder) {
  object("pillar");
  std::string error;
  const std::vector<uint8_t> bytes =
      animcompile::compileText(std::vector<std::string>{"SKIP 1 MESSAGES (\"m\") ANIMATIONS ((\"a\" root \"pillar\"))",
                                                        "ANIMATIONS ((\"b\" root \"pillar\") (\"c\" root \"pillar\"))"},
                               &error);
  ASSERT_TRUE(error.empty()) << error;
  writeBytes("anim.qbd", bytes);
  qEffAnimSetQBDFile("anim.qbd");
  ASSERT_EQ(qEffAnimLoad(), 0);
  ASSERT_EQ(qEffAnimCount(), 4);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(qEffAnimAt(i)->name, std::string(1, char('a' + i - 1)));
  EXPECT_EQ(qEffAnimMessageCount(), 1);
  const struct {
    const char* second;
    const char* error;
  } refused[] = {{"SKIP 1 ANIMATIONS ()", "only the first source may have SKIP or MESSAGES"},
                 {"MESSAGES (\"n\") ANIMATIONS ()", "only the first source may have SKIP or MESSAGES"},
                 {"(\"d\" root \"pillar\")", "no ANIMATIONS list"},
                 {"ANIMATIONS ((\"d\" root \"pillar\"", "the text is not a reader file (unbalanced parentheses?)"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.second);
    error.clear();
    EXPECT_TRUE(
        animcompile::compileText(std::vector<std::string>{"ANIMATIONS ((\"a\" root \"pillar\"))", r.second}, &error)
            .empty());
    EXPECT_EQ(error, r.error);
  }
}

TEST_F(EffTest, ARootInALibraryTreeGetsItsOwnCopy) {
  object("door");
  gw_node* library = gwObject3DNew();  // a tree outside the world
  gwNodeSetDescription(library, "crate");
  gw_node* lid = gwObject3DNew();
  gwNodeSetDescription(lid, "lid");
  gwNodeAddChild(library, lid);
  const int before = gwNodeCountUsed();
  ASSERT_EQ(load("ANIMATIONS ((\"smash\" root \"crate\" target \"lid\") (\"open\" root \"door\"))"), 0);
  QEffAnimation* smash = qEffAnimFind("smash");
  ASSERT_NE(smash, nullptr);
  EXPECT_NE(smash->root, library);
  EXPECT_STREQ(smash->root->description, "crate");
  EXPECT_NE(smash->target, lid);
  EXPECT_STREQ(smash->target->description, "lid");
  EXPECT_EQ(smash->target->parents[0], smash->root);
  EXPECT_TRUE(smash->flags & QEFF_ANIM_OWNS_TREE);
  // The copy is a free root: started, it joins the world; stopped, it leaves it.
  ASSERT_EQ(qEffAnimStart(smash, nullptr, 5, 0, 0, 0, 0, 0, 0, 0, 0), smash);
  EXPECT_TRUE(smash->flags & QEFF_ANIM_FREE_ROOT);
  EXPECT_EQ(smash->root->parents[0], world);
  // Started again while it runs: a second instance with a tree of its own, also in the world.
  QEffAnimation* second = qEffAnimStart(smash, nullptr, 9, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, smash);
  EXPECT_EQ(smash->next, second);
  EXPECT_NE(second->root, smash->root);
  EXPECT_TRUE(second->flags & QEFF_ANIM_OWNS_TREE);
  EXPECT_EQ(second->root->parents[0], world);
  frame(0.1f);
  EXPECT_EQ(smash->root->parent_count, 0);
  EXPECT_EQ(second->root->parent_count, 0);
  qEffAnimFreeCopies();
  EXPECT_EQ(smash->next, nullptr);
  qEffAnimUnload();
  EXPECT_EQ(gwNodeCountUsed(), before);  // the copy and the control nodes are gone
  gwNodeDeleteTree(library);
}

TEST_F(EffTest, CopyOnLoadGivesTheDefinitionItsOwnTree) {
  gw_node* door = object("door");
  object("hinge", 0, 0, 0, door);
  const int before = gwNodeCountUsed();
  ASSERT_EQ(load("ANIMATIONS ((\"a\" root \"door\" target \"hinge\" flags (COPY_ON_LOAD)))"), 0);
  QEffAnimation* a = qEffAnimFind("a");
  EXPECT_NE(a->root, door);
  EXPECT_STREQ(a->root->description, "door");
  EXPECT_EQ(a->target->parents[0], a->root);
  EXPECT_EQ(a->flags & (QEFF_ANIM_OWNS_TREE | QEFF_ANIM_COPY_ON_LOAD), QEFF_ANIM_OWNS_TREE);
  qEffAnimUnload();
  EXPECT_EQ(gwNodeCountUsed(), before);
}

TEST_F(EffTest, AMissingEffectFailsTheWholeFileAndLeavesNothing) {
  object("door");
  object("lamp");
  const int before = gwNodeCountUsed();
  EXPECT_EQ(load("ANIMATIONS ((\"ok\" root \"door\" lights (\"glow\") sound_nodes (\"hum\") puffers (\"smoke\"))"
                 " (\"bad\" root \"lamp\" effects (\"nowhere\")))"),
            -1);
  EXPECT_FALSE(qEffAnimIsLoaded());
  EXPECT_EQ(qEffAnimCount(), 0);
  EXPECT_EQ(qEffAnimFind("ok"), nullptr);
  EXPECT_EQ(gwNodeCountUsed(), before);
  EXPECT_EQ(gModPuffEmitterCount(), 0);
  EXPECT_GE(qErrCount("nowhere"), 1);
  EXPECT_GE(qErrCount("was not loaded"), 1);
}

TEST_F(EffTest, FindIsExactAndSkipsElementZeroAndCorruptDefinitions) {
  object("door");
  ASSERT_EQ(load("ANIMATIONS ((\"Door\" root \"door\") (\"broken\" root \"door\" state CORRUPT))"), 0);
  EXPECT_NE(qEffAnimFind("Door"), nullptr);
  EXPECT_EQ(qEffAnimFind("door"), nullptr);
  EXPECT_EQ(qEffAnimFind("broken"), nullptr);
  EXPECT_EQ(qEffAnimFind(""), nullptr);  // element 0 has the empty name
  EXPECT_EQ(qErrCount("Corrupt animation loaded:"), 1);
}

TEST_F(EffTest, AMissingPrerequisiteNodeDropsThePrerequisites) {
  object("door");
  ASSERT_EQ(load("ANIMATIONS ((\"a\" root \"door\" required 1 prerequisites ((active \"ghost\" wanted 1)))"
                 " (\"b\" root \"door\" required 1 prerequisites ((anim \"a\" counted 1))))"),
            0);
  EXPECT_EQ(qEffAnimFind("a")->prereqCount, 0);
  EXPECT_GE(qErrCount("ACTIVATION_PREREQUISITE"), 1);
  // b needs a started: a is ready after load, so b may not start yet.
  QEffAnimation* b = qEffAnimFind("b");
  _qEffAnimReset(qEffAnimFind("a"), nullptr, 0);
  EXPECT_EQ(qEffAnimStart(b, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  ASSERT_NE(qEffAnimStart(qEffAnimFind("a"), nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(qEffAnimStart(b, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), b);
}

TEST_F(EffTest, LightListsHoldAtMost255Entries) {
  object("door");
  ASSERT_EQ(load("ANIMATIONS ((\"a\" root \"door\"))"), 0);
  QEffAnimation* a = qEffAnimFind("a");
  char name[16];
  for (int i = 1; i <= 254; ++i) {
    std::snprintf(name, sizeof name, "l%d", i);
    ASSERT_EQ(qEffAnimAddLight(a, name), i);
  }
  EXPECT_EQ(qEffAnimAddLight(a, "l7"), 7);
  EXPECT_EQ(qEffAnimAddLight(a, "one_more"), -1);
  EXPECT_EQ(qErrCount("Light list overflow."), 1);
  EXPECT_EQ(qEffAnimFindNode(a, "l200"), a->lights[200].node);
  // The light made for the refused entry is freed with the scene (not leaked).
  gwNodeDeleteTree(gwListFindNode(GW_LIST_ALL, "one_more"));
}

// ---- the state machine --------------------------------------------------------------------------

TEST_F(EffTest, AOneShotStartsAgainOnlyAfterAReset) {
  object("door");
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"a\" root \"door\" rearm -99") + kOneSequence + "))"), 0);
  QEffAnimation* a = qEffAnimFind("a");
  ASSERT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), a);
  EXPECT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  frame(0.1f);
  EXPECT_EQ(a->state, ANIM_STATE_EXECUTED);
  EXPECT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  _qEffAnimReset(a, nullptr, 0);
  EXPECT_EQ(a->state, ANIM_STATE_READY);
  EXPECT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), a);
}

TEST_F(EffTest, ARearmDelayResetsTheAnimationLater) {
  for (int skip = 0; skip <= 1; ++skip) {
    SCOPED_TRACE(skip);
    object("door");
    ASSERT_EQ(load(std::string("ANIMATIONS ((\"a\" root \"door\" rearm 2") + kOneSequence + "))"), 0);
    QEffAnimation* a = qEffAnimFind("a");
    qEffAnimSetSkipDelays(skip);
    ASSERT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), a);
    frame(0.5f);  // the sequence ends: stopped, re-arming
    if (skip) {
      EXPECT_EQ(a->state, ANIM_STATE_READY);
    } else {
      for (int f = 0; f < 5; ++f) {
        EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
        frame(0.5f);
      }
      EXPECT_EQ(a->state, ANIM_STATE_READY);  // 2.5 s after the stop
    }
    EXPECT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), a);
    qEffTerminate();
    qEffInit();
    qEffAnimSetWorld(world);
  }
}

TEST_F(EffTest, RangeGatingWaitsForAReferencePosition) {
  object("door", 100, 0, 0);
  ASSERT_EQ(
      load(std::string("ANIMATIONS ((\"a\" root \"door\" flags (RANGE_GATED) range (0 400)") + kOneSequence + "))"), 0);
  QEffAnimation* a = qEffAnimFind("a");
  NotifyLog log;
  qEffAnimSetCallback(a, NotifyLog::record, &log);
  ASSERT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), a);
  for (int f = 0; f < 5; ++f) frame(0.1f);
  EXPECT_EQ(log.text, "");
  EXPECT_FLOAT_EQ(a->elapsed, 0);
  EXPECT_EQ(a->gating, 0);
  const qVec3 far{0, 0, 0};  // squared distance 10000: outside
  qEffAnimSetReferencePosition(&far);
  frame(0.1f);
  EXPECT_EQ(log.text, "");
  const qVec3 near{110, 0, 0};  // squared distance 100
  qEffAnimSetReferencePosition(&near);
  for (int f = 0; f < 12 && log.text.empty(); ++f) frame(0.1f);  // the failed test sleeps a few frames
  EXPECT_EQ(log.text, "1 0");
}

TEST_F(EffTest, DrawGatingWaitsUntilTheTargetWasDrawn) {
  gw_node* door = object("door");
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"a\" root \"door\" flags (DRAW_GATED)") + kOneSequence + "))"), 0);
  QEffAnimation* a = qEffAnimFind("a");
  NotifyLog log;
  qEffAnimSetCallback(a, NotifyLog::record, &log);
  ASSERT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), a);
  for (int f = 0; f < 20; ++f) frame(0.1f);
  EXPECT_EQ(log.text, "");
  EXPECT_LE(a->gating, 10);
  door->flags |= GW_NODE_DRAWN;  // as the render traversal marks it
  for (int f = 0; f < 11 && log.text.empty(); ++f) frame(0.1f);
  EXPECT_EQ(log.text, "1 0");
  EXPECT_FALSE(door->flags & GW_NODE_DRAWN);  // consumed
}

TEST_F(EffTest, AResetSequenceRunsBeforeTheAnimationIsReady) {
  object("door");
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"a\" root \"door\" reset (events ((NOTIFY code 7) (NOP cond 3 time 0.5)"
                             " (NOTIFY code 8)))") +
                 kOneSequence + "))"),
            0);
  QEffAnimation* a = qEffAnimFind("a");
  NotifyLog log;
  qEffAnimSetCallback(a, NotifyLog::record, &log);
  ASSERT_EQ(_qEffAnimReset(a, nullptr, 0), 0);
  EXPECT_EQ(log.text, "7");
  EXPECT_EQ(a->state, ANIM_STATE_NEW);
  frame(0.25f);
  EXPECT_EQ(a->state, ANIM_STATE_NEW);
  frame(0.25f);
  EXPECT_EQ(log.text, "7 8");
  EXPECT_EQ(a->state, ANIM_STATE_READY);
}

TEST_F(EffTest, TheCoverTestLooksStraightUp) {
  // A roof: a square at height 10 over x, z in -5..5.
  gw_node* roof = object("roof");
  Material t{};
  MatlNew(&t);
  Model3D* m = gModModelNew();
  qVec3 p[4] = {{-5, 10, -5}, {5, 10, -5}, {5, 10, 5}, {-5, 10, 5}};
  gModModelAddPolygon(m, 4, p, nullptr, nullptr, 0, nullptr, nullptr, gModMatlGet(&t), 0, 1, nullptr, nullptr);
  gwNodeSetModel(roof, m);
  const qVec3 under{0, 0, 0}, beside{50, 0, 0}, onTop{0, 10, 0};
  EXPECT_TRUE(qEffAnimCoverTest(&under, 20, nullptr));
  EXPECT_FALSE(qEffAnimCoverTest(&under, 5, nullptr));
  EXPECT_TRUE(qEffAnimCoverTest(&under, 0, nullptr));  // no height given: 50
  EXPECT_FALSE(qEffAnimCoverTest(&beside, 20, nullptr));
  EXPECT_FALSE(qEffAnimCoverTest(&onTop, 20, roof));  // the node tested is not its own cover
  EXPECT_TRUE(roof->flags & GW_NODE_INTERSECT_SURFACE);
  roof->flags |= GW_NODE_SIGHT_EXCLUDE;
  EXPECT_FALSE(qEffAnimCoverTest(&under, 20, nullptr));
  EXPECT_EQ(gwDISetExcludeFlags(0), 0u);  // the query's options are left as they were
}

TEST_F(EffTest, CollisionDamageBeyondTheHealthStartsTheAnimation) {
  gw_node* door = object("door");
  ASSERT_EQ(
      load(std::string("ANIMATIONS ((\"a\" root \"door\" kind COLLIDE threshold 4 max_health 5") + kOneSequence + "))"),
      0);
  QEffAnimation* a = qEffAnimFind("a");
  EXPECT_EQ(a->state, ANIM_STATE_NEW);
  gw_di_hit hit{};
  hit.node = door;
  EXPECT_FLOAT_EQ(qWepApplyCollideDamage(nullptr, &hit, 3), 5);  // below the threshold
  EXPECT_FLOAT_EQ(qWepApplyCollideDamage(nullptr, &hit, 10), -1);
  EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
  // Weapon hits do not reach a collision-only animation.
  EXPECT_EQ(qWepApplyDamage(nullptr, nullptr, nullptr, &hit, 100), 0);
}

TEST_F(EffTest, WeaponDamageReportsTheHealthLeftThenTheKill) {
  gw_node* door = object("door");
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"a\" root \"door\" kind WEAPON max_health 10") + kOneSequence + "))"), 0);
  QEffAnimation* a = qEffAnimFind("a");
  gw_di_hit hit{};
  hit.node = door;
  qWepApplyDamage(nullptr, nullptr, nullptr, &hit, 4);
  EXPECT_FLOAT_EQ(qWepGetHealthFraction(), 0.6f);
  EXPECT_EQ(qWepGetKilled(), 0);
  qWepApplyDamage(nullptr, nullptr, nullptr, &hit, 7);
  EXPECT_EQ(qWepGetKilled(), 1);
  EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
  // A shot into the falling ruin destroys nothing more.
  qWepApplyDamage(nullptr, nullptr, nullptr, &hit, 7);
  EXPECT_EQ(qWepGetKilled(), 0) << "destroyed a second time while it falls";
  EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
  qEffAnimUnload();
  EXPECT_EQ(door->hit_callbacks, nullptr);
}

TEST_F(EffTest, DamageCallbacksFollowTheDefinitionToANewNode) {
  // A definition started on another node is bound to it: its damage record moves along, so
  // hits on the old node no longer start it and unloading leaves no record behind.
  gw_node* door = object("door");
  gw_node* gate = object("gate");
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"a\" root \"door\" kind BOTH max_health 10") + kOneSequence + "))"), 0);
  QEffAnimation* a = qEffAnimFind("a");
  ASSERT_NE(door->hit_callbacks, nullptr);
  ASSERT_EQ(qEffAnimStart(a, gate, 0, 0, 0, 0, 0, 0, 0, 0, 0), a);
  EXPECT_EQ(a->target, gate);
  EXPECT_EQ(door->hit_callbacks, nullptr);
  EXPECT_NE(gate->hit_callbacks, nullptr);
  qEffAnimStop(a);
  gw_di_hit hit{};
  hit.node = gate;
  qWepApplyDamage(nullptr, nullptr, nullptr, &hit, 11);
  EXPECT_EQ(qWepGetKilled(), 1);
  EXPECT_EQ(a->state, ANIM_STATE_RUNNING);
  qEffAnimUnload();
  EXPECT_EQ(gate->hit_callbacks, nullptr);
}

TEST_F(EffTest, StartsOnASecondNodeChainACopy) {
  gw_node* d1 = object("door");
  gw_node* d2 = object("door2");
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"a\" root \"door\" lights (\"glow\")") + kOneSequence + "))"), 0);
  QEffAnimation* a = qEffAnimFind("a");
  ASSERT_EQ(qEffAnimStart(a, d1, 0, 0, 0, 0, 0, 0, 0, 0, 0), a);
  EXPECT_EQ(qEffAnimStart(a, d1, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  QEffAnimation* copy = qEffAnimStart(a, d2, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, a);
  EXPECT_EQ(a->next, copy);
  EXPECT_EQ(copy->root, d2);
  EXPECT_EQ(copy->target, d2);
  EXPECT_EQ(copy->state, ANIM_STATE_RUNNING);
  ASSERT_EQ(copy->lightCount, 2);
  EXPECT_NE(copy->lights[1].node, a->lights[1].node);  // its own light
  EXPECT_NE(copy->control, a->control);
  frame(0.1f);
  EXPECT_EQ(a->state, ANIM_STATE_EXECUTED);
  EXPECT_EQ(copy->state, ANIM_STATE_EXECUTED);
}

TEST_F(EffTest, ResetRestoresTheRecordedNodeStates) {
  object("door");
  gw_node* panel = object("panel", 1, 2, 3);
  ASSERT_EQ(load(std::string("ANIMATIONS ((\"a\" root \"door\" flags (STATES_RESTORABLE) node_states (\"panel\")") +
                 kOneSequence + "))"),
            0);
  QEffAnimation* a = qEffAnimFind("a");
  ASSERT_EQ(qEffAnimStart(a, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), a);
  gwObject3DSetTranslate(panel, 9, 9, 9);
  gwObject3DSetOpacity(panel, 0.5f);
  gwObject3DSetOpacityIsSet(panel, 1);
  gwNodeSetActive(panel, 0);
  frame(0.1f);
  ASSERT_EQ(_qEffAnimReset(a, nullptr, 1), 0);
  float t[3];
  gwObject3DGetTranslate(panel, t);
  EXPECT_FLOAT_EQ(t[0], 1);
  EXPECT_FLOAT_EQ(t[2], 3);
  EXPECT_TRUE(panel->flags & GW_NODE_ACTIVE);
  int opacitySet = 1;
  gwObject3DGetOpacityIsSet(panel, &opacitySet);
  EXPECT_EQ(opacitySet, 0);
}

TEST_F(EffTest, BulkStopAndResetAll) {
  gw_node* door = object("door");
  object("gate");
  ASSERT_EQ(load("ANIMATIONS ((\"d\" root \"door\" sequence (\"s\" events ((NOP cond 1 time 10))))"
                 " (\"g\" root \"gate\" sequence (\"s\" events ((NOP cond 1 time 10))))"
                 " (\"auto\" root \"gate\" kind AUTO sequence (\"s\" events ((NOP cond 1 time 10)))))"),
            0);
  QEffAnimation* d = qEffAnimFind("d");
  QEffAnimation* g = qEffAnimFind("g");
  EXPECT_EQ(qEffAnimFind("auto")->state, ANIM_STATE_RUNNING);  // started at load
  qEffAnimStart(d, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  qEffAnimStart(g, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  qEffAnimStopForNode(door, 1, 1);
  EXPECT_EQ(d->state, ANIM_STATE_EXECUTED);
  EXPECT_EQ(g->state, ANIM_STATE_RUNNING);
  EXPECT_EQ(d->root, door);
  qEffAnimStopAll(1);
  EXPECT_EQ(g->state, ANIM_STATE_EXECUTED);
  qEffAnimDisable(g);
  EXPECT_EQ(g->state, ANIM_STATE_INVALID);
  EXPECT_EQ(qEffAnimStart(g, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0), nullptr);
  qEffAnimResetAll(1);
  EXPECT_EQ(d->state, ANIM_STATE_READY);
  EXPECT_EQ(g->state, ANIM_STATE_READY);
  EXPECT_EQ(qEffAnimFind("auto")->state, ANIM_STATE_RUNNING);
}

// ---- damaged files ------------------------------------------------------------------------------

const char* const kRichFile =
    "SKIP 1 MESSAGES (\"msg_a\")"
    " ANIMATIONS ((\"a\" root \"door\" lights (\"glow\") sound_nodes (\"hum\") puffers (\"smoke\")"
    " node_states (\"door\") nodes (\"door\") sounds (\"bang\") prerequisites ((step \"door\"))"
    " linked (1) reset (events ((NOP))) sequence (\"s\" events ((NOTIFY code 1) (LOOP count 2))))"
    " (\"b\" root \"door\" kind AUTO sequence (\"t\" mode 3 events ((NOP)))))";

TEST_F(EffTest, EveryTruncationOfAFileFailsCleanly) {
  object("door");
  const std::vector<uint8_t> bytes = compile(kRichFile);
  ASSERT_FALSE(bytes.empty());
  writeBytes("anim.qbd", bytes);
  qEffAnimSetQBDFile("anim.qbd");
  ASSERT_EQ(qEffAnimLoad(), 0);
  EXPECT_EQ(qEffAnimMessageCount(), 1);
  qEffAnimUnload();
  const int before = gwNodeCountUsed();
  for (size_t n = 0; n < bytes.size(); ++n) {
    writeBytes("cut.qbd", std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    qEffAnimSetQBDFile("cut.qbd");
    ASSERT_EQ(qEffAnimLoad(), -1) << n;
    ASSERT_EQ(qEffAnimCount(), 0) << n;
    ASSERT_EQ(gwNodeCountUsed(), before) << n;
  }
}

TEST_F(EffTest, FieldsOutOfRangeMakeADefinitionCorrupt) {
  object("door");
  struct Case {
    const char* keys;
    bool corrupt;
  } cases[] = {
      {"state 7", true}, {"kind 5", true}, {"priority 6", true}, {"state RUNNING_INVALID kind AUTO priority 5", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(load(std::string("ANIMATIONS ((\"x\" root \"door\" ") + c.keys + ") (\"ok\" root \"door\"))"), 0);
    EXPECT_EQ(qEffAnimFind("x") == nullptr, c.corrupt);
    EXPECT_NE(qEffAnimFind("ok"), nullptr);
    qEffAnimUnload();
  }
}

TEST_F(EffTest, BadHeadersAndCountsAreRefused) {
  object("door");
  const std::vector<uint8_t> good = compile("MESSAGES (\"m\") ANIMATIONS ((\"a\" root \"door\"))");
  auto patched = [&](size_t at, std::vector<uint8_t> patch) {
    std::vector<uint8_t> b = good;
    std::copy(patch.begin(), patch.end(), b.begin() + static_cast<long>(at));
    return b;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* report;
  } cases[] = {
      {"magic", patched(0, {1, 2, 3, 4}), "wrong magic"},
      {"version", patched(4, {40}), "version"},
      {"skip count", patched(8, {0xFF, 0xFF, 0xFF, 0x7F}), "skipped"},
      {"no definitions", patched(12 + 10, {0, 0}), "no definitions"},
      {"negative count", patched(12 + 10, {0xFF, 0xFF}), "no definitions"},
      {"too many definitions", patched(12 + 10, {0xFF, 0x7F}), "definition count"},
      {"message count", patched(12 + 16, {0xFF, 0xFF, 0xFF, 0xFF}), "message count"},
      {"list count", patched(12 + 68 + 316 + 64 + 266, {200}), "past the end"},
      {"event size", patched(12 + 68 + 316 + 64 + 316 + 60, {0xF0, 0xFF, 0xFF, 0xFF}), "event data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qErrClearRecords();
    writeBytes("bad.qbd", c.bytes);
    qEffAnimSetQBDFile("bad.qbd");
    EXPECT_EQ(qEffAnimLoad(), -1);
    EXPECT_EQ(qEffAnimCount(), 0);
    EXPECT_GE(qErrCount(c.report), 1);
    EXPECT_GE(qErrCount("bad.qbd"), 1);
  }
  writeBytes("good.qbd", good);
  qEffAnimSetQBDFile("good.qbd");
  EXPECT_EQ(qEffAnimLoad(), 0);
  std::string longPath(130, 'x');
  EXPECT_EQ(qEffAnimSetQBDFile(longPath.c_str()), 0);
  EXPECT_EQ(qErrCount("Animation QBD filename too long"), 1);
}

TEST_F(EffTest, UnterminatedNamesAreCut) {
  object("door");
  // A 40-character name fills its 32-byte field without a terminator.
  ASSERT_EQ(load("ANIMATIONS ((\"abcdefghijklmnopqrstuvwxyz0123456789ABCD\" root \"door\"))"), 0);
  EXPECT_NE(qEffAnimFind("abcdefghijklmnopqrstuvwxyz01234"), nullptr);
}

}  // namespace

// Started at a node, an animation moves along the direction only when some component is above
// 0.01 in magnitude; a smaller one starts it at rest, velocity and flag both cleared.
TEST_F(EffTest, AStartAtANodeMovesOnlyAlongADirectionAboveTheThreshold) {
  gw_node* post = object("post", 3, 0, 0);
  const struct {
    qVec3 direction;
    bool moving;
  } cases[] = {{{0, 0, 0.005f}, false}, {{0.01f, -0.01f, 0}, false}, {{0, 0, 0.02f}, true}, {{-3, 0, 0}, true}};
  std::string defs = "ANIMATIONS (";
  for (int i = 0; i < 4; ++i) {
    object(("door" + std::to_string(i)).c_str());
    defs += "(\"slide" + std::to_string(i) + "\" root \"door" + std::to_string(i) +
            "\" sequence (\"s\" events ((NOP cond 1 time 5))))";
  }
  ASSERT_EQ(load(defs + ")"), 0);
  int i = 0;
  for (const auto& c : cases) {
    const qVec3 p{1, 2, 3};
    QEffAnimation* run =
        qEffAnimStartAtNode(qEffAnimFind(("slide" + std::to_string(i++)).c_str()), nullptr, post, &p, &c.direction);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ((run->flags & QEFF_ANIM_VELOCITY) != 0, c.moving) << c.direction.z;
    const qVec3 expected = c.moving ? c.direction : qVec3{};
    EXPECT_EQ(run->velocity.x, expected.x);
    EXPECT_EQ(run->velocity.y, expected.y);
    EXPECT_EQ(run->velocity.z, expected.z);
  }
}
