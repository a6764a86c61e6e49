// The mission update: objective sets in their order, the objective voice by priority, the end
// of a mission by record kind, and the objectives read from text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../test_support/standingVehicle.h"
#include "mech/mech.h"
#include "mech/mechSalvage.h"
#include "missionFixture.h"
#include "qClass.h"
#include "qUtil.h"
#include "world/entities.h"

namespace {

using PlayerFake = korv3test::StandingVehicle<CMech>;

// Each test runs the same path: load() puts objectives into the one shared Mission(), set()
// changes the valves their conditions watch, Update() evaluates them, and playing() or the HUD and
// end screen records show the result.
class MissionUpdate : public missiontest::SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    open(
        "SYNTAX 2 SETS (\"a\" ((\"com_success\" \"s.wav\") (\"com_failed\" \"f.wav\") (\"obj_primary\" \"p.wav\")"
        " (\"obj_secondary\" \"q.wav\") (\"o1\" \"o1.wav\") (\"o2\" \"o2.wav\")))",
        {"s", "f", "p", "q", "o1", "o2"}, 3.0);
    // The set has to be loaded before the four lookups below, which ask for its sounds by name.
    // The mission keeps the pointers, so tests can compare them directly with what plays.
    ASSERT_EQ(qSndLoadSet("a"), 1);
    CMission& m = Mission();
    m.soundSuccess = qSndFind("com_success");
    m.soundFailed = qSndFind("com_failed");
    m.soundPrimary = qSndFind("obj_primary");
    m.soundSecondary = qSndFind("obj_secondary");
    // The mission code reaches the player through these globals, so player_ is a fixture member
    // and lives as long as the test does.
    SetPlayerMech(&player_);
    SetFollowedEntity(&player_);
  }
  // Objectives from an entry of an objectives text.
  void load(const std::string& text, const char* entry = "m1") {
    // The text goes through a real file because the loader takes a file name. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    missiontest::writeText("objectives.qrd", text);
    ASSERT_TRUE(ObjectivesLoad("objectives.qrd", entry, &Mission().objectives));
  }
  // The valve is created when nobody has named it yet, so a test may set one before or after the
  // objectives that watch it are loaded.
  static void set(const char* valve, int value) { ValveFindOrCreate(valve)->SetValue(value); }
  // Null means either that no voice was started or that the last one has stopped. Otherwise the
  // result is the sound itself, comparable with qSndFind().
  static const QSndSound* playing() {
    const CMission& m = Mission();
    return m.playingVoice && qSndIsPlaying(m.playingVoice) == 1 ? m.playingVoice->sound : nullptr;
  }

  PlayerFake player_{nullptr, 0u};
};

TEST_F(MissionUpdate, TheVoiceGoesByPriorityAndTheLaterOfEqualOnes) {
  load(
      "m1 ( secondary ( valve_change ( valve ( a ) sound ( o1 ) ) valve_change ( valve ( b ) sound ( o2 ) ) )"
      " primary ( valve_change ( valve ( c ) sound ( o1 ) ) valve_change ( valve ( d ) sound ( o2 ) ) ) )");
  CMission& m = Mission();
  set("a", 1), set("b", 1);
  // Valves a and b complete both secondary objectives in this one update, so o1 and o2 compete for
  // the single voice and the later member wins.
  m.Update(0.1f);
  EXPECT_EQ(playing(), qSndFind("o2")) << "two objectives of one update: the later plays";
  set("c", 1), set("d", 1);
  // Completing c and d fulfils the primary set. There is no final set here, so the mission
  // finishes in the same update and its success sound enters the competition too.
  m.Update(0.1f);
  EXPECT_TRUE(m.finished);
  EXPECT_EQ(playing(), m.soundSuccess) << "the success sound beats both objectives";
  // A secondary objective of lower priority than the voice still playing is dropped.
  ObjectiveSetsClear(&m.objectives);
  // The success voice is still playing when this objective completes, so o1 has to compete with a
  // running voice rather than with a request of the same update.
  load("m1 ( secondary ( valve_change ( valve ( e ) sound ( o1 ) ) ) )");
  set("e", 1);
  m.Update(0.1f);
  EXPECT_EQ(playing(), m.soundSuccess);
  // No valve changes before this second update, so a sound that had been queued behind the voice
  // would show up here.
  m.Update(0.1f);
  EXPECT_EQ(playing(), m.soundSuccess) << "dropped, not delayed";
}

TEST_F(MissionUpdate, SilentObjectivesAndSetsPlayNothing) {
  // Silence is asked for twice, by the set for itself and by the objective for its own sound, with
  // the two spellings "on" and "true".
  load("m1 ( secondary ( silent ( on ) valve_change ( valve ( a ) sound ( o1 ) silent ( true ) ) ) )");
  set("a", 1);
  Mission().Update(0.1f);
  // Completion is checked first, so that the silence below cannot come from an objective that
  // simply never fired.
  EXPECT_TRUE(Mission().objectives.secondary->completed);
  EXPECT_EQ(playing(), nullptr) << "neither the objective's sound nor the set's progress";
}

TEST_F(MissionUpdate, AFailureEndsTheMissionAfterEightSecondsAndSoundsOnce) {
  load("m1 ( fail ( valve_change ( valve ( lost ) ) valve_change ( valve ( other ) ) ) )");
  CMission& m = Mission();
  // With neither valve set, an update must leave the mission running.
  m.Update(0.5f);
  EXPECT_FALSE(m.failed);
  set("lost", 1);  // one member of two: a fail set fails with one
  m.Update(0.5f);
  ASSERT_TRUE(m.failed);
  EXPECT_FLOAT_EQ(m.endCountdown, 8.0f);
  EXPECT_EQ(m.objectives.TriggeredFail(), m.objectives.fail);
  m.OnFailed();  // a second call changes nothing
  EXPECT_FLOAT_EQ(m.endCountdown, 8.0f);
  // The update that failed the mission left the full 8.0 on the countdown. Fifteen steps of 0.5
  // use up 7.5 of it, and the sixteenth reaches zero. Steps of 0.5 are exact in binary, so no
  // rounding shifts the end by a frame.
  for (int i = 0; i < 15; ++i) m.Update(0.5f);
  EXPECT_EQ(gEndScreenRequests.count, 0) << "7.5 s";
  m.Update(0.5f);
  EXPECT_EQ(gEndScreenRequests.count, 1) << "8.0 s";
  EXPECT_EQ(gEndScreenRequests.last, END_RESULT);
}

TEST_F(MissionUpdate, TheObjectivesPanelShowsOnlyWhenThePrimarySetFirstCompletes) {
  load("m1 ( primary ( valve_change ( valve ( p ) ) ) final ( valve_change ( valve ( f ) ) ) )");
  CMission& m = Mission();
  set("p", 1);
  m.Update(0.1f);
  EXPECT_EQ(HudMissionRecordGet().panelShown, 1);
  // Once the primary set is complete, the final set is what the mission still waits for, so it is
  // pending and the mission is not finished.
  EXPECT_EQ(m.objectives.PendingFinal(), m.objectives.final);
  EXPECT_FALSE(m.finished);
  // The primary set is still complete in this update. The panel count must stay at 1, since only
  // the change to complete shows it.
  m.Update(0.1f);
  EXPECT_EQ(HudMissionRecordGet().panelShown, 1);
  set("f", 1);
  m.Update(0.1f);
  EXPECT_TRUE(m.finished);
}

TEST_F(MissionUpdate, InstantActionWavesStopAfterTwentyOnlyInGameTypeTwo) {
  struct Case {
    int gameType, wave;
    bool finished;
    int bestWave;
  };
  // Waves 20 and 5 of game type 2 lie on either side of the end. Type 1 goes on even at wave 40
  // and leaves the best wave at 0.
  const Case cases[] = {{2, 20, true, 20}, {2, 5, false, 5}, {1, 20, false, 0}, {1, 40, false, 0}};
  for (const Case& c : cases) {
    // Every row starts from a fresh mission, so the player, the record and the success sound are
    // set up again after the reset.
    missiontest::resetMission();
    SetPlayerMech(&player_);
    SetFollowedEntity(&player_);
    SetPilotRecord(true, 2);
    InstantActionRecord().scenarioType = c.gameType;
    InstantActionRecord().currentWave = c.wave;
    InstantActionRecord().iaNumber = 1;
    CMission& m = Mission();
    m.soundSuccess = qSndFind("com_success");
    load("ia1 ( primary ( valve_change ( valve ( w ) ) ) )", "ia1");
    set("w", 1);
    m.Update(0.1f);
    EXPECT_EQ(m.finished, c.finished) << c.gameType << " wave " << c.wave;
    // The pilot's record, which the pilot file keeps, counts the waves.
    EXPECT_EQ(InstantActionRecord().highestWave, c.bestWave);
    // The counter moves on even when the mission finishes: the row with wave 20 ends with
    // currentWave 21, while highestWave keeps the completed 20.
    EXPECT_EQ(InstantActionRecord().currentWave, c.wave + 1);
    EXPECT_EQ(InstantActionRecord().wavesThisRun, 1);
    EXPECT_EQ(playing(), nullptr) << "waves never play the success sound";
  }
}

TEST_F(MissionUpdate, TrainingRunsThroughEveryTupleBeforeTheSuccessSound) {
  SetPilotRecord(true, 4);
  // The list belongs to the training record, which is made current by the line above.
  CObjectiveSetList& list = TrainingRecord().objectives;
  missiontest::writeText("objectives.qrd", "t ( primary ( valve_change ( valve ( done ) ) ) )");
  for (int i = 0; i < 3; ++i) {
    ObjectiveSets sets;
    ASSERT_TRUE(ObjectivesLoad("objectives.qrd", "t", &sets));
    EXPECT_EQ(list.AddSet(sets), i);
  }
  CMission& m = Mission();
  // Next() hands the first tuple, index 0, to the mission. The later ones are fetched by the
  // mission's own updates.
  ASSERT_EQ(list.Next(&m.objectives), 0);
  set("done", 1);
  // All three tuples wait for the same valve, which stays at 1, so each update completes one.
  // Updates one and two only move to the next tuple; the third, after the loop, finishes the
  // mission.
  for (int tuple = 1; tuple < 3; ++tuple) {
    m.Update(0.1f);
    EXPECT_FALSE(m.finished) << tuple;
    EXPECT_NE(playing(), m.soundSuccess);
  }
  m.Update(0.1f);
  EXPECT_TRUE(m.finished);
  EXPECT_EQ(playing(), m.soundSuccess);
  // The same command 113 leads to a different end screen here because the current record is of
  // kind 4.
  m.OnCommand(113);
  EXPECT_EQ(gEndScreenRequests.last, END_TRAINING);
}

TEST_F(MissionUpdate, EndingCommandsActOnlyWhereTheyMay) {
  struct Case {
    int recordKind;
    bool finished, failed;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*act)(CMission&);
    int requests;
    bool failedAfter;
  };
  const Case cases[] = {
      {1, false, false, [](CMission& m) { m.OnCommand(113); }, 0, false},  // running: nothing
      {1, true, false, [](CMission& m) { m.OnCommand(113); }, 1, false},   // complete: ends
      {1, true, true, [](CMission& m) { m.OnCommand(113); }, 1, true},     // failing: ends
      {1, true, false, [](CMission& m) { m.OnCommand(114); }, 0, false},   // 114 never acts
      {3, false, false, [](CMission& m) { m.EndNow(); }, 0, false},        // multiplayer: nothing
      {1, false, false,
       [](CMission& m) {
         // EndNow() on a running mission counts as a failure. The update of zero length shows that
         // the end screen does not wait for the eight seconds of an ordinary failure.
         m.EndNow();
         m.Update(0.0f);
       },
       1, true},
  };
  for (const Case& c : cases) {
    // The expected request counts are per row, so the reset must also bring the count back to
    // zero.
    missiontest::resetMission();
    SetPilotRecord(true, c.recordKind);
    CMission& m = Mission();
    m.finished = c.finished;
    m.failed = c.failed;
    c.act(m);
    EXPECT_EQ(gEndScreenRequests.count, c.requests) << &c - cases;
    EXPECT_EQ(m.failed, c.failedAfter) << &c - cases;
  }
}

// ---- objectives --------------------------------------------------------------------------------

TEST_F(MissionUpdate, SetsWithoutConditionsAreDroppedAndAFailSetNeedsOneMember) {
  ObjectiveSets sets;
  // The primary set has only attributes and no condition, while the fail set has one known
  // condition and one of an unknown type.
  missiontest::writeText("objectives.qrd",
                         "m1 ( desc ( MSG_M1 ) primary ( desc ( MSG_P ) sound ( o1 ) visible ( 1 ) )"
                         " fail ( valve_change ( valve ( x ) ) unknown_type ( 1 2 ) ) )");
  ASSERT_TRUE(ObjectivesLoad("objectives.qrd", "m1", &sets));
  EXPECT_EQ(sets.primary, nullptr) << "attributes only: no set";
  ASSERT_NE(sets.fail, nullptr);
  EXPECT_EQ(sets.fail->members.size(), 1u) << "an unknown type adds nothing";
  EXPECT_EQ(qErrCount("objectives.qrd: fail: condition \"unknown_type\" gives no objective"), 1);
  // A fail set needs one member by default, so any single condition in it is enough to fail the
  // mission.
  EXPECT_EQ(sets.fail->goalCount, 1);
  EXPECT_EQ(sets.description, "MSG_M1");
  EXPECT_FALSE(ObjectivesLoad("objectives.qrd", "m2", &sets));
  EXPECT_FALSE(ObjectivesLoad("missing.qrd", "m1", &sets));
  ObjectiveSetsDestroy(&sets);
}

TEST_F(MissionUpdate, GroupsCountTheirMembersByTheirRule) {
  struct Case {
    bool simultaneous;
    // Zero means that every member is needed.
    int goal;
    std::vector<std::vector<const char*>> steps;  // valves set before each evaluation
    std::vector<bool> complete;
  };
  const Case cases[] = {
      // A simultaneous pair: one alone is cleared again, then both hold in one update.
      {true, 0, {{"a"}, {}, {"a", "b"}}, {false, false, true}},
      {false, 0, {{"a"}, {}, {"b"}}, {false, false, true}},
      {false, 2, {{"a"}, {"c"}}, {false, true}},  // goal 2 of 3: any two
  };
  for (const Case& c : cases) {
    ValveClearAll();
    // The group is filled by hand so that its rule can be tested without a mission around it.
    CObjectiveGroup group;
    group.simultaneous = c.simultaneous;
    group.goalCount = c.goal;
    missiontest::writeText("o.qrd",
                           "x ( primary ( valve_change ( valve ( a ) ) valve_change ( valve ( b ) )"
                           " valve_change ( valve ( c ) ) ) )");
    ObjectiveSets sets;
    ASSERT_TRUE(ObjectivesLoad("o.qrd", "x", &sets));
    // The swap moves the loaded objectives into the group and leaves the set with an empty list,
    // so destroying the sets below does not delete objectives the group still uses.
    group.members.swap(sets.primary->members);
    if (c.goal == 0) {  // the pair: a and b only
      // The vector holds plain pointers, so pop_back() alone would not free the objective. Without
      // removing c, a goal of zero would also wait for that valve.
      delete group.members.back();
      group.members.pop_back();
    }
    ObjectiveSetsDestroy(&sets);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      for (const char* v : c.steps[i]) set(v, 1);
      // The simultaneous pair must forget a's completion here, so that the last step succeeds only
      // because a and b are both set again. In the other rows a keeps its value.
      if (c.simultaneous && i == 1) set("a", 0);  // a no longer holds
      EXPECT_EQ(group.Evaluate(false), c.complete[i]) << &c - cases << " step " << i;
    }
    if (c.simultaneous) {
      EXPECT_TRUE(group.members[0]->completed);
    }
  }
}

TEST_F(MissionUpdate, ACompletedObjectiveSetsItsValveOnce) {
  load("m1 ( primary ( valve_change ( valve ( trigger ) set_valve ( out 5 ) desc ( \"first\nsecond\nthird\" ) ) ) )");
  CMission& m = Mission();
  set("trigger", 1);
  m.Update(0.1f);
  EXPECT_EQ(ValveFind("out")->GetValue(), 5);
  // The description holds two line breaks and arrives as three separate HUD lines.
  EXPECT_EQ(HudMissionRecordGet().lines.size(), 3u);
  set("out", 0);
  // The trigger is still 1, so an objective that completed again would put 5 back into the valve.
  m.Update(0.1f);
  EXPECT_EQ(ValveFind("out")->GetValue(), 0);
}

TEST_F(MissionUpdate, ACompletedObjectiveGrantsItsSalvageAndTheConditionalSalvageOfItsNodesOnce) {
  // The nodes below need a scene, and they must exist under their names before the objectives are
  // loaded, because the conditions look them up then.
  gClsInit();
  gClsStartScene();
  gw_node* gate = gwObject3DNew();
  gwNodeSetDescription(gate, "gate");
  gw_node* shed = gwObject3DNew();
  gwNodeSetDescription(shed, "shed");
  gwNodeSetActive(shed, 0);
  load(
      "m1 ( secondary ( valve_change ( valve ( a ) salvage ( weapons ( ( AC5 sphere ) ) )"
      " cond_salvage ( node_state ( node ( gate ) state ( active ) salvage ( weapons ( ( AC10 sphere ) ) ) )"
      " node_state ( node ( shed ) state ( active ) salvage ( weapons ( ( AC20 sphere ) ) ) )"
      " node_state ( node ( nosuch ) salvage ( weapons ( ( AC2 sphere ) ) ) ) ) ) ) )");
  CMission& m = Mission();
  ASSERT_NE(m.objectives.secondary, nullptr);
  const CObjective* o = m.objectives.secondary->members[0];
  EXPECT_EQ(o->condSalvage.size(), 2u) << "an entry without its node is skipped";
  // The gate is already active in this update, yet nothing is granted: conditional salvage waits
  // for its objective to complete.
  m.Update(0.1f);
  EXPECT_TRUE(m.salvage.Items().empty());
  // The objective has no text: its salvage is told all the same.
  ASSERT_EQ(qLocInit((std::string(KORV3_SOURCE_DIR) + "/data/korv3Msg.msg").c_str()), 1);
  // Lines already on the HUD are skipped, so only those told by this completion are counted.
  const size_t before = HudMissionRecordGet().lines.size();
  set("a", 1);
  m.Update(0.1f);
  const std::vector<std::string>& lines = HudMissionRecordGet().lines;
  int told = 0;
  for (size_t i = before; i < lines.size(); ++i)
    if (lines[i].rfind("Salvage: ", 0) == 0) ++told;
  EXPECT_EQ(told, 2) << "its own item and the gate's";
  qLocTerm();
  auto has = [&](int weaponId) {
    for (const CSalvageItem* item : m.salvage.Items())
      if (item->GetId() == weaponId) return true;
    return false;
  };
  EXPECT_TRUE(has(1)) << "its own salvage";
  EXPECT_TRUE(has(2)) << "the gate is active as expected";
  EXPECT_FALSE(has(3)) << "the shed is not active";
  EXPECT_EQ(m.salvage.Items().size(), 2u);
  // Granting uses up both the salvage and the conditional list, including the shed's entry whose
  // condition did not hold. That is why completing again finds nothing to give.
  EXPECT_EQ(o->salvage, nullptr);
  EXPECT_TRUE(o->condSalvage.empty());
  // Completing again grants nothing more.
  const_cast<CObjective*>(o)->SetCompleted(true);
  EXPECT_EQ(m.salvage.Items().size(), 2u);
  ObjectiveSetsClear(&m.objectives);
  gClsTerminate();
}

TEST_F(MissionUpdate, ACampaignFailsWhenItsFieldBasesAreLost) {
  SetPilotRecord(true, 1);
  ObjectiveSets none;
  missiontest::writeText("objectives.qrd", "m1 ( primary ( valve_change ( valve ( p ) ) ) )");
  // Loaded before any entity exists, the same text yields no fail set, which shows that the one
  // found later comes from the entities.
  ASSERT_TRUE(ObjectivesLoad("objectives.qrd", "m1", &none));
  EXPECT_EQ(none.fail, nullptr) << "no field base: nothing added";
  ObjectiveSetsDestroy(&none);
  gw_node* one = gwObject3DNew();
  gw_node* three = gwObject3DNew();
  gwNodeSetDescription(one, "mobilehq_01");
  gwNodeSetDescription(three, "mobilehq_03");
  auto* a = new CNamedEntity(one);
  auto* b = new CNamedEntity(three);
  // The entities have to exist by now, since loading for a campaign record turns them into a fail
  // condition. The numbers 01 and 03 show that a gap between them does no harm.
  load("m1 ( primary ( valve_change ( valve ( p ) ) ) )");
  CMission& m = Mission();
  ASSERT_NE(m.objectives.fail, nullptr);
  ASSERT_EQ(m.objectives.fail->members.size(), 1u);
  // Both bases sit in one group inside the fail set. As direct members, the loss of either would
  // already fail the mission; the group asks for both.
  EXPECT_EQ(m.objectives.fail->members[0]->AsGroup()->members.size(), 2u);
  a->alive = 0;
  m.Update(0.1f);
  EXPECT_FALSE(m.failed) << "one of two lost";
  b->alive = 0;
  m.Update(0.1f);
  EXPECT_TRUE(m.failed);
  // The objectives go first, then the entities they watch, and last the scene with the entities'
  // nodes.
  ObjectiveSetsClear(&m.objectives);
  NamedEntityListDeleteAll();
  gClsFreeScene();
}

}  // namespace
