// The valves file: definitions read and built onto valves, their reports, the actions that run
// at their triggers, delayed updates on the mission clock and the four combinations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../test_support/standingVehicle.h"
#include "../../test_support/worldFakes.h"
#include "common/worldState.h"
#include "hud/hudMission.h"
#include "mech/mech.h"
#include "missionFixture.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "qUtil.h"
#include "world/entities.h"
#include "world/mission.h"
#include "world/valveReader.h"
#include "world/valveTimers.h"
#include "world/valves.h"

namespace {

using missiontest::writeText;

// Remembers the values it hears.
struct Heard : CValveListener {
  explicit Heard(std::vector<int>* log) : log(log) {}
  void OnValveChanged(CValve* v) override { log->push_back(v->GetValue()); }
  std::vector<int>* log;
};

// The valves file over a world with named entities.
class ValveFile : public korv3test::WorldTest {
 protected:
  // TearDown undoes this in reverse: the valves go first, while the reader and the list pool still
  // exist, and the base world goes last. Keep the two in step when adding anything here.
  void SetUp() override {
    WorldTest::SetUp();
    qListPoolInit(64);
    qRdrInit(nullptr);
    // Delayed updates count from this clock, so each test starts at 0 and can work out its due
    // times from the delays alone.
    Mission().elapsed = 0;
  }
  void TearDown() override {
    ValveClearAll();
    qRdrTerm();
    qListPoolTerm();
    WorldTest::TearDown();
  }
  // LoadValves takes no argument and reads a fixed file name, so the text has to be written under
  // that name first. Nothing is cleared here: tests that load several texts in a loop call
  // ValveClearAll themselves.
  static void load(const std::string& text) {
    writeText("valves.qrd", text + "\n");  // a whole file ends with its line
    LoadValves();
  }
  // A name not seen before gives a new valve holding 0, so asking for a valve also makes it. Tests
  // that check ValveCount must do so before calling this.
  static CValve* valve(const char* name) { return ValveFindOrCreate(name); }
  static int reports(const char* text) { return qErrCount(text); }
};

// The overrides only write down what they are asked to do, so a test can check which part or state
// was requested, and in which order.
struct Mech : korv3test::StandingVehicle<CMech> {
  using StandingVehicle::StandingVehicle;
  void DestroyPart(int part) override { destroyed.push_back(part); }
  void SetShutdown(bool on) override { shutdowns.push_back(on); }
  std::vector<int> destroyed;
  std::vector<bool> shutdowns;
};

// No text is written before the load here, so the loader meets a missing file.
TEST_F(ValveFile, MissingFileDefinesNothingAndSaysNothing) {
  LoadValves();
  EXPECT_EQ(ValveCount(), 0);
  EXPECT_EQ(qErrCount(), 0);
}

TEST_F(ValveFile, InitialValuesTellNobodyAndCombinationsIgnoreThem) {
  std::vector<int> log;
  // Valve b is defined twice: the first definition attaches the update of c, the second stores 5.
  // Valve e is a combination, so its value is worked out from f and g and the 9 has no effect.
  load("a ( value ( 7 ) ) b ( update ( c ) ) b ( value ( 5 ) ) e ( any_zero namelist ( f g ) value ( 9 ) )");
  EXPECT_EQ(valve("a")->GetValue(), 7);
  EXPECT_EQ(valve("b")->GetValue(), 5);
  EXPECT_EQ(valve("e")->GetValue(), 1) << "both sources 0: any_zero starts at 1";
  valve("c")->AddListener(new Heard(&log));
  EXPECT_TRUE(log.empty()) << "a stored value is not a change";
  valve("b")->SetValue(6);
  // An update passes on the notification, not the value. Setting b to 6 makes c tell its listeners
  // again, and c itself still holds 0, so 0 is logged and not 6.
  EXPECT_EQ(log, std::vector<int>{0}) << "the first definition's update runs";
}

TEST_F(ValveFile, KeysAreFoundInNestedListsAndTwoDefinitionsBothAttachInOrder) {
  std::vector<int> log;
  load("v ( ( ( update ( first ) ) ) ) v ( update ( second ) ) first ( ) second ( )");
  valve("first")->AddListener(new Heard(&log));
  valve("second")->AddListener(new Heard(&log));
  // The two targets get different values, 0 and 2, so the log shows which one was told first.
  // Setting this one logs a 2 of its own, which the clear below removes.
  valve("second")->SetValue(2);
  log.clear();
  valve("v")->SetValue(1);
  EXPECT_EQ(log, (std::vector<int>{0, 2}));
}

TEST_F(ValveFile, DelayedUpdateWaitsOnTheMissionClock) {
  // An integer delay is that many seconds, not the bits of a real.
  for (const char* delay : {"2.0", "2"}) {
    SCOPED_TRACE(delay);
    // Without this the second pass would add its update to the valve of the first, and t would
    // still hold 5 when it is expected to be 0.
    ValveClearAll();
    load(std::string("v ( delayupdate ( t ") + delay + " ) )");
    // The change comes at 10 with a delay of 2, so it is due at 12. Polls at 11.9 and at exactly
    // 12.0 leave t alone and the one at 12.05 fires: the clock has to pass the due time, not just
    // reach it.
    Mission().elapsed = 10;
    valve("v")->SetValue(5);
    Mission().elapsed = 11.9f;
    ValvePollTimers();
    EXPECT_EQ(valve("t")->GetValue(), 0);
    Mission().elapsed = 12.0f;
    ValvePollTimers();
    EXPECT_EQ(valve("t")->GetValue(), 0) << "due at 12: not yet";
    Mission().elapsed = 12.05f;
    ValvePollTimers();
    EXPECT_EQ(valve("t")->GetValue(), 5);
    EXPECT_EQ(gValveTimers, nullptr);
  }
}

TEST_F(ValveFile, TwoChangesWithinTheDelaySetTheTargetTwiceInOrder) {
  std::vector<int> log;
  // Each change of v starts a delayed update of its own, with the value v had at that moment. The
  // first is due at 1.0 with value 1, the second at 1.5 with value 2, and the single poll at 3
  // fires both. A later change neither replaces nor restarts an earlier one.
  load("v ( delayupdate ( t 1.0 ) )");
  valve("t")->AddListener(new Heard(&log));
  valve("v")->SetValue(1);
  Mission().elapsed = 0.5f;
  valve("v")->SetValue(2);
  Mission().elapsed = 3;
  ValvePollTimers();
  EXPECT_EQ(log, (std::vector<int>{1, 2}));
}

TEST_F(ValveFile, CombinationsComputeAndReNotify) {
  struct Case {
    const char* tag;
    int a, b, want;
  };
  const Case cases[] = {
      {"any_nonzero", 0, 0, 0}, {"any_nonzero", 0, 3, 1}, {"any_zero", 1, 1, 0}, {"any_zero", 1, 0, 1},
      {"all_nonzero", 1, 0, 0}, {"all_nonzero", 2, 1, 1}, {"all_zero", 0, 1, 0}, {"all_zero", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.a) + " " + std::to_string(c.b));
    ValveClearAll();
    load(std::string("c ( ") + c.tag + " namelist ( a b ) )");
    // Sources start at 0, so setting one to 0 changes nothing and the combination must already be
    // right without being told. The result is 0 or 1 whatever the sources hold: all_nonzero over 2
    // and 1 gives 1.
    valve("a")->SetValue(c.a);
    valve("b")->SetValue(c.b);
    EXPECT_EQ(valve("c")->GetValue(), c.want);
  }
  // all_nonzero over A and B: told on every change of a source, also when it stays 1.
  ValveClearAll();
  std::vector<int> log;
  load("c ( all_nonzero namelist ( a b ) )");
  valve("c")->AddListener(new Heard(&log));
  valve("a")->SetValue(1);
  valve("b")->SetValue(1);
  valve("a")->SetValue(2);
  // The three entries follow the three changes: with a=1 and b=0 the result is 0, with b=1 it
  // becomes 1, and with a=2 it is 1 again. The first and last show that a combination does not
  // compare with its old result before telling its listeners.
  EXPECT_EQ(log, (std::vector<int>{0, 1, 1}));
}

TEST_F(ValveFile, CombinationReportsAndConflicts) {
  struct Case {
    const char* text;
    const char* report;
    bool combined;  // valve c ends a combination
  };
  // The first three texts are turned down as a whole, so c stays a plain valve that stores its own
  // value. In the last one the first definition stands and only the second is refused, so c
  // remains a combination over a.
  const Case cases[] = {
      {"c ( any_zero )", "Expected non empty namelist for valve \"c\"", false},
      {"c ( namelist ( a b ) )", "Expected no namelist for valve \"c\"", false},
      {"c ( any_zero all_zero namelist ( a ) )", "Conflicting tags for valve \"c\"", false},
      {"c ( any_zero namelist ( a ) ) c ( all_zero namelist ( b ) update ( x ) )",
       "Conflicting definition for valve \"c\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ValveClearAll();
    // The counts below are exact, so reports of the case before must not be left over.
    qErrClearRecords();
    load(c.text);
    EXPECT_EQ(reports(c.report), 1);
    EXPECT_EQ(valve("c")->GetSource()->IsPlain(), !c.combined);
  }
  // The conflicting second definition added nothing: x is never told.
  std::vector<int> log;
  // This part relies on the valves and reports left by the last case of the loop, so that case has
  // to stay last.
  valve("x")->AddListener(new Heard(&log));
  valve("a")->SetValue(1);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(reports("Failed to create valve \"c\""), 2) << "by the valve, then once more by the file's loader";
}

TEST_F(ValveFile, CombinationsNamingThemselvesStopAtTheNestingGuard) {
  // The first text closes the circle through c itself, the second through d, which has c as its
  // source while c has d.
  for (const char* text :
       {"c ( any_nonzero namelist ( c a ) )", "c ( any_nonzero namelist ( d a ) ) d ( any_nonzero namelist ( c ) )"}) {
    SCOPED_TRACE(text);
    ValveClearAll();
    qErrClearRecords();
    load(text);
    valve("a")->SetValue(1);
    EXPECT_EQ(valve("c")->GetValue(), 1);
    // This is counted before the next change of a, because a new cascade may run into the guard
    // and report again.
    EXPECT_EQ(qErrCount(), 1) << "one report of the runaway cycle";
    valve("a")->SetValue(0);
    // Valve c was 1 and is among its own sources, yet it does not hold itself at 1: once a is back
    // at 0, so is c.
    EXPECT_EQ(valve("c")->GetValue(), 0);
  }
}

TEST_F(ValveFile, BadArgumentsLeaveTheActionOutWithItsMessage) {
  struct Case {
    const char* definition;
    const char* report;
  };
  // The name in a message is the first argument if that could be read as a name, and empty
  // otherwise: "sound ( boom x )" reports "boom", while "message ( 4 1 )" reports "". Delays must
  // be present, not negative and within the range of a float, which ends near 3.4e38, so 1e39 is
  // refused.
  const Case cases[] = {
      {"sound ( )", "Failed to get sound \"\" for valve \"v\""},
      {"sound ( boom x )", "Failed to get sound \"boom\" for valve \"v\""},
      {"animation ( 3 1 )", "Failed to get animation \"\" for valve \"v\""},
      {"scan_aim ( nobody 1 1 )", "Failed to create scan aim on vehicle \"nobody\" for valve \"v\""},
      {"scan_time ( nobody 1 1 )", "Failed to create scan time on vehicle \"nobody\" for valve \"v\""},
      {"canleave ( m 1 1 )", "Failed to create canleave on vehicle \"m\" for valve \"v\""},
      {"shutdown ( m 1 )", "Failed to create shutdown on vehicle \"m\" for valve \"v\""},
      {"destroy ( m )", "Failed to create destroy on entity \"m\" for valve \"v\""},
      {"setteam ( m 2.5 1 )", "Failed to create setteam on entity \"m\" for valve \"v\""},
      {"attack_strategy ( m 1 )", "Failed to create attack_strategy on entity \"m\" for valve \"v\""},
      {"teleport ( m ( 1 2 ) 0 1 )", "Failed to create teleport on entity \"m\" for valve \"v\""},
      {"missionabort ( )", "Failed to create mission abort for valve \"v\""},
      {"missioncomplete ( x )", "Failed to create mission complete for valve \"v\""},
      {"missionreset ( 1 )", "Failed to create mission reset for valve \"v\""},
      {"update ( 4 )", "Failed to create update on valve \"\" for valve \"v\""},
      {"delayupdate ( t )", "Failed to create delayed update on valve \"t\" for valve \"v\""},
      {"delayupdate ( t -1.0 )", "Failed to create delayed update on valve \"t\" for valve \"v\""},
      {"delayupdate ( t 1e39 )", "Failed to create delayed update on valve \"t\" for valve \"v\""},
      {"message ( 4 1 )", "Failed to create message \"\" for valve \"v\""},
      {"message ( MSG_CALL )", "Failed to create message \"MSG_CALL\" for valve \"v\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    ValveClearAll();
    qErrClearRecords();
    // A good update after the bad action still attaches.
    load(std::string("v ( ") + c.definition + " ) v ( update ( after ) )");
    EXPECT_EQ(reports(c.report), 1);
    std::vector<int> log;
    valve("after")->AddListener(new Heard(&log));
    valve("v")->SetValue(1);
    valve("v")->SetValue(0);
    // The valve changes twice, to 1 and back to 0, and the update of the second definition hears
    // both.
    EXPECT_EQ(log.size(), 2u);
    // Those two changes would have started timers had one of the refused delayed updates been
    // attached after all.
    EXPECT_EQ(gValveTimers, nullptr);
  }
}

TEST_F(ValveFile, SetTeamPacksFiveBitGroups) {
  struct Case {
    const char* team;
    uint32_t mask, allies;
  };
  // The team number is read five bits at a time, and each group names one team. 65 is 2 * 32 + 1,
  // so its groups are 1 and 2 and both bits are set. Upper groups of 0 add nothing, as 3 shows,
  // while a plain 0 gives team 0, which has no allies.
  const Case cases[] = {{"3", 1u << 3, 1u << 3}, {"0", 1u, 0u}, {"65", (1u << 1) | (1u << 2), (1u << 1) | (1u << 2)}};
  auto* e = new CNamedEntity(place("gate", 0, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.team);
    ValveClearAll();
    load(std::string("v ( setteam ( gate ") + c.team + " 1 ) )");
    valve("v")->SetValue(1);
    EXPECT_EQ(e->teamMask, c.mask);
    EXPECT_EQ(e->allies, c.allies);
    // Everyone who is not an ally is an enemy, except team 0, whose bit is left out in every case.
    EXPECT_EQ(e->enemies, ~c.allies & ~1u);
    EXPECT_FALSE(PriorityOrderValid());
  }
}

TEST_F(ValveFile, NamedEntitiesAreFoundWhenTheActionRuns) {
  // The last number of each action is its trigger. For shutdown the number before it is the state
  // to set, so v shuts m1 down at 2 and w starts it again at 1.
  load("v ( destroy ( m1 1 ) shutdown ( m1 1 2 ) ) w ( shutdown ( m1 0 1 ) )");
  valve("v")->SetValue(1);  // nobody of that name yet: nothing
  Mech* m = new Mech(place("m1", 0, 0, 0), 1u);
  // The valve already holds 1, and setting the same value tells nobody, so it has to leave 1
  // before the trigger can be reached again.
  valve("v")->SetValue(0);
  valve("v")->SetValue(1);
  valve("v")->SetValue(2);
  valve("w")->SetValue(1);
  EXPECT_EQ(m->destroyed, std::vector<int>{1}) << "a mech loses its torso";
  EXPECT_EQ(m->shutdowns, (std::vector<bool>{true, false}));
}

// A message shows the library's text in the HUD message window each time its valve reaches the
// trigger; a name the library lacks shows as written.
TEST_F(ValveFile, MessagesShowTheLibrarysTextAtTheirTrigger) {
  writeText("msg.msg", "version 1536\nmessages 1\n4140 MSG_CALL Mast crew: reserve lance, move in!\n");
  ASSERT_EQ(qLocInit("msg.msg"), 1);
  HudMissionRecordGet() = HudMissionRecord{};
  std::vector<int> log;
  load("v ( message ( MSG_CALL 1 ) update ( after ) ) w ( message ( MSG_NONE 2 ) )");
  valve("after")->AddListener(new Heard(&log));
  // All four values are changes, as v starts at 0. Two of them reach 1, so the message shows
  // twice, while the update has no trigger and runs four times.
  for (int value : {2, 1, 0, 1}) valve("v")->SetValue(value);
  valve("w")->SetValue(2);
  qLocTerm();
  const std::vector<std::string>& lines = HudMissionRecordGet().lines;
  EXPECT_EQ(lines, (std::vector<std::string>{"Mast crew: reserve lance, move in!", "Mast crew: reserve lance, move in!",
                                             "MSG_NONE"}));
  EXPECT_EQ(log.size(), 4u) << "the other action ran on every change";
  // The record outlives the test, so it is emptied here as well as at the start.
  HudMissionRecordGet() = HudMissionRecord{};
}

// Sounds on the loopback device.
class ValveFileSound : public missiontest::SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    open("SYNTAX 2 SETS (\"a\" ((\"boom\" \"boom.wav\") (\"bell\" \"bell.wav\")))", {"boom", "bell"}, 3.0);
    ASSERT_EQ(qSndLoadSet("a"), 1);
  }
  // Voices of the sound playing now.
  static int plays(const char* name) {
    // A sound started again while it is still playing takes another voice, so the first voice and
    // the further ones are added up. The name must belong to the loaded set.
    const QSndSound* s = qSndFind(name);
    auto playing = [](const QSndVoice* v) { return v && v->buffer && plSndIsPlaying(v->buffer) ? 1 : 0; };
    int n = playing(&s->firstVoice);
    for (int i = 0; i < s->voiceCount; ++i) n += playing(s->voices[i]);
    return n;
  }
};

TEST_F(ValveFileSound, SoundsPlayAtTheirTriggerAndOnceOnlyOnce) {
  struct Case {
    const char* definition;
    int boom, bell;
  };
  // In the third row both tags stand in one definition and only sound_once takes effect, so boom
  // stays silent though the valve reaches 1 twice.
  const Case cases[] = {
      {"sound ( boom 1 )", 2, 0},
      {"sound_once ( boom 1 )", 1, 0},
      {"sound ( boom 1 ) sound_once ( bell 0 )", 0, 1},
      {"sound ( nosuch 1 )", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.definition);
    ValveClearAll();
    // Voices still playing from the case before would be counted in this one.
    qSndStopAll();
    writeText("valves.qrd", std::string("v ( ") + c.definition + " )");
    LoadValves();
    // The valve starts at 0, so the first 0 is no change and the actions hear 1, 0, 1. A trigger
    // of 1 is therefore met twice and a trigger of 0 once.
    for (int value : {0, 1, 0, 1}) ValveFindOrCreate("v")->SetValue(value);
    EXPECT_EQ(plays("boom"), c.boom);
    EXPECT_EQ(plays("bell"), c.bell);
  }
}

}  // namespace
