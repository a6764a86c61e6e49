// Sound groups: weighted picks, play counts, repeats, chains, handles and nesting.
#include "../qSndLocal.h"
#include "qRandom.h"
#include "sndFixture.h"

namespace {

using sndtest::SoundTest;

// Plays groups made of short synthetic tones and checks which voices sound and what the returned
// handles report. Playing a group picks a member and returns a handle for the running instance;
// the member's voice is started by a later group update, so the tests step or run before they
// listen. An instance that stops or finishes is likewise retired by an update. The keyword test at
// the end has its own fixture, because each of its cases opens a different sound file.
class SoundGroups : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    // The tones a, b and c last 0.1 s, so they are over well before the delays under test; "long"
    // lasts 5 s and outlives the test that uses it.
    open(
        "SYNTAX 2 SETS (\"s\" ((\"a\" \"a.wav\") (\"b\" \"a.wav\") (\"c\" \"a.wav\") (\"long\" \"l.wav\")))"
        " SOUND_GROUPS ("
        " (\"w\" (\"a\" WEIGHT 1) (\"b\" WEIGHT 1) (\"c\" WEIGHT 2))"
        " (\"dyn\" DYNAMIC_WEIGHTS 0.5 (\"a\" WEIGHT 50) (\"b\" WEIGHT 50))"
        " (\"count\" (\"a\" PLAY_COUNT 2))"
        " (\"rep\" REPEAT 2 DELAY_REPEAT 1.5 (\"a\"))"
        " (\"forever\" REPEAT -1 DELAY_REPEAT 0.2 (\"a\"))"
        " (\"tail\" DELAY_TERMINATION 3 (\"a\"))"
        " (\"chain\" ((\"a\") (\"b\" DELAY_PLAY 2)))"
        " (\"self\" (\"self\"))"
        " (\"ping\" (\"pong\")) (\"pong\" (\"ping\"))"
        " (\"solo\" PLAY_SOLO (\"long\"))"
        " (\"n1\" (\"n2\")) (\"n2\" (\"n3\")) (\"n3\" (\"n4\")) (\"n4\" (\"n5\")) (\"n5\" (\"a\"))"
        ")",
        {{"a.wav", sndtest::toneWav(0.1)}, {"l.wav", sndtest::toneWav(5.0)}});
    ASSERT_EQ(qSndLoadSet("s"), 1);
    a_ = qSndFind("a");
  }
  // Voices of the sound playing now.
  int playing(const char* name) {
    // The name must be that of a loaded sound: the result is used without a null check, and for a
    // group's name qSndFind returns a group behind the same pointer type.
    QSndSound* s = qSndFind(name);
    int n = plSndIsPlaying(s->firstVoice.buffer) ? 1 : 0;
    // The first voice is not in the array: three overlapping plays are firstVoice plus voices[0]
    // and voices[1].
    for (int i = 0; i < s->voiceCount; ++i) n += plSndIsPlaying(s->voices[i]->buffer) ? 1 : 0;
    return n;
  }
  QSndGroup* group(const char* name) { return qSndFindGroup(name); }
  QSndSound* a_ = nullptr;
};

TEST_F(SoundGroups, WeightsPickInProportion) {
  qSRand(12345);
  int third = 0;
  for (int i = 0; i < 10000; ++i) {
    QSndVoice* h = qSndPlay(qSndFind("w"), 1.0f);
    // With no frame time the update only starts the picked member, and no delay runs on.
    qTimerFrameTime = 0.0f;
    qSndUpdateGroups();
    if (playing("c")) ++third;
    qSndStop(h);
    // Stopping and updating ends the instance before the next pick; a "c" left sounding would be
    // counted again in the next pass.
    qSndUpdateGroups();
  }
  // "c" has 2 of the 4 weight units, so half of the 10000 picks. The standard deviation is 50,
  // which makes 250 five of them.
  EXPECT_NEAR(third, 5000, 250);
}

TEST_F(SoundGroups, DynamicWeightsRescale) {
  QSndGroup* g = group("dyn");
  EXPECT_FLOAT_EQ(g->weightFactor, 0.5f);
  qSRand(1);  // the first number is 41: member 1
  qSndPlay(reinterpret_cast<QSndSound*>(g), 1.0f);
  // The pick itself rescales, with no update needed: the picked member falls to 50 x 0.5 = 25, the
  // sum to 75, and scaling back to 100 gives 25 / 75 = 33.33 and 50 / 75 = 66.67.
  EXPECT_NEAR(g->members[0].weight, 33.33f, 0.01f);
  EXPECT_NEAR(g->members[1].weight, 66.67f, 0.01f);
}

// The count belongs to the group's member, not to one instance, so separate plays use it up
// together.
TEST_F(SoundGroups, PlayCountIsUsedUpUntilGroupsStop) {
  QSndSound* g = qSndFind("count");
  for (int i = 0; i < 2; ++i) {
    qSndPlay(g, 1.0f);
    step(0.0f);
    EXPECT_EQ(playing("a"), i + 1);
  }
  QSndVoice* third = qSndPlay(g, 1.0f);
  step(0.0f);
  EXPECT_EQ(playing("a"), 2);
  // This outlasts the 0.1 s tones too, so the single voice counted at the end is a new one.
  run(0.2f);
  EXPECT_EQ(qSndIsPlaying(third), 0);
  qSndStopGroups();
  qSndPlay(g, 1.0f);
  step(0.0f);
  EXPECT_EQ(playing("a"), 1);
}

TEST_F(SoundGroups, RepeatTerminationAndChains) {
  // REPEAT 2: three passes, each 1.5 s after the last ended its steps.
  int starts = 0, was = 0;
  QSndVoice* h = qSndPlay(qSndFind("rep"), 1.0f);
  for (int f = 0; f < 60 * 6; ++f) {
    step(1.0f / 60);
    const int now = playing("a");
    // Counts silent-to-sounding changes, as one tone spans several frames. The 1.5 s delay leaves
    // silence between passes, so each pass gives one change.
    if (now && !was) ++starts;
    was = now;
  }
  EXPECT_EQ(starts, 3);
  EXPECT_EQ(qSndIsPlaying(h), 0);
  // DELAY_TERMINATION 3: the instance runs 3 s after its step started.
  h = qSndPlay(qSndFind("tail"), 1.0f);
  // The tone ended long ago; only the termination delay keeps the handle playing. The checks at
  // 2.9 s and 3.2 s enclose the 3 s.
  run(2.9f);
  EXPECT_EQ(qSndIsPlaying(h), 1);
  run(0.3f);
  EXPECT_EQ(qSndIsPlaying(h), 0);
  // ( a ( b DELAY_PLAY 2 ) ): b two seconds after a.
  qSndPlay(qSndFind("chain"), 1.0f);
  step(1.0f / 60);
  EXPECT_EQ(playing("a"), 1);
  // With the first frame this makes about 1.92 s, just short of the delay; the next run reaches
  // about 2.07 s.
  run(1.9f);
  EXPECT_EQ(playing("b"), 0);
  run(0.15f);
  EXPECT_EQ(playing("b"), 1);
  // REPEAT -1 runs until stopped.
  h = qSndPlay(qSndFind("forever"), 1.0f);
  run(5.0f);
  EXPECT_EQ(qSndIsPlaying(h), 1);
  EXPECT_EQ(qSndStop(h), 1);
  run(0.1f);
  EXPECT_EQ(qSndIsPlaying(h), 0);
}

TEST_F(SoundGroups, OldHandlesDoNotNameRecycledInstances) {
  QSndVoice* old = qSndPlay(qSndFind("tail"), 1.0f);
  // A group handle is no voice: it cannot be locked or placed, but it can be stopped.
  EXPECT_EQ(qSndLockVoice(old), 0);
  EXPECT_EQ(qSndSetVoice3D(old, nullptr, nullptr, 0), -1);
  EXPECT_EQ(qSndStop(old), 1);
  run(0.1f);  // recycled
  EXPECT_EQ(qSndIsPlaying(old), 0);
  QSndVoice* now = qSndPlay(qSndFind("tail"), 1.0f);
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, old);
  // The stale handle stops nothing and returns 0, where the live one returned 1.
  EXPECT_EQ(qSndStop(old), 0);
  EXPECT_EQ(qSndIsPlaying(now), 1);
  // PLAY_SOLO: one instance at a time.
  EXPECT_NE(qSndPlay(qSndFind("solo"), 1.0f), nullptr);
  EXPECT_EQ(qSndPlay(qSndFind("solo"), 1.0f), nullptr);
}

TEST_F(SoundGroups, UnloadingTheSetLeavesNoVoiceInARunningGroup) {
  QSndVoice* h = qSndPlay(qSndFind("chain"), 1.0f);
  step(1.0f / 60);
  qSndPlay(a_, 1.0f);
  qSndPlay(a_, 1.0f);  // extra voices, freed with the set
  QSndVoice* r = qSndPlay(qSndFind("forever"), 1.0f);
  // Both instances have now started a voice of the set, so unloading hits them while they run.
  step(1.0f / 60);
  ASSERT_EQ(qSndUnloadSet("s"), 1);
  run(3.0f);  // the instances tick on without touching the freed voices
  EXPECT_EQ(qSndIsPlaying(h), 0);
  // The endless group keeps its instance although its sound is gone; the chain came to its end.
  EXPECT_EQ(qSndIsPlaying(r), 1);
}

TEST_F(SoundGroups, GroupsStartingThemselvesPlayNothing) {
  for (const char* name : {"self", "ping"}) {
    qErrClearRecords();
    QSndVoice* h = qSndPlay(qSndFind(name), 1.0f);
    run(1.0f);
    // One report in a second of updates: the refused start is not tried again each frame.
    EXPECT_EQ(qErrCount("would start a group already playing it"), 1) << name;
    qSndStop(h);
    run(0.1f);
  }
  // Four levels of groups play; a fifth does not.
  qErrClearRecords();
  // n2, n3, n4 and n5 are the four levels above the sound; starting at n1 adds the fifth.
  qSndPlay(qSndFind("n2"), 1.0f);
  run(0.1f);
  EXPECT_EQ(playing("a"), 1);
  qSndPlay(qSndFind("n1"), 1.0f);
  run(0.1f);
  EXPECT_EQ(qErrCount("nest past 4 levels"), 1);
}

// A word where a key wants a number is skipped with a report: it neither renames the group
// nor becomes a step's sound, and the keys after it are read as usual.
TEST(SoundGroupKeys, AWordAfterANumberKeyIsSkippedWithAReport) {
  struct Case {
    const char* group;
    const char* report;
  };
  const Case cases[] = {
      {"(\"g\" REPEAT \"x\" (\"a\") (\"b\"))", "g: REPEAT takes a number; \"x\" skipped"},
      {"(\"g\" (\"a\" WEIGHT \"heavy\") (\"b\"))", "a: WEIGHT takes a number; \"heavy\" skipped"},
      {"(\"g\" DELAY_REPEAT \"soon\" (\"a\") (\"b\" DELAY_PLAY \"later\" PLAY_COUNT \"two\"))",
       "g: DELAY_REPEAT takes a number; \"soon\" skipped"},
  };
  for (const Case& c : cases) {
    // TestBody is pure virtual in the base and needs a body here; the using lines make the
    // protected members callable from the loop.
    struct Fixture : SoundTest {
      void TestBody() override {}
      using SoundTest::open;
      using SoundTest::SetUp;
      using SoundTest::TearDown;
    } f;
    // The framework does not run this hand-made object, so the loop calls SetUp and TearDown
    // itself.
    f.SetUp();
    f.open(std::string("SYNTAX 2 SETS (\"s\" ((\"a\" \"a.wav\") (\"b\" \"a.wav\"))) SOUND_GROUPS (") + c.group + ")",
           {{"a.wav", sndtest::toneWav(0.1)}});
    SCOPED_TRACE(c.group);
    EXPECT_EQ(qErrCount(c.report), 1) << c.report;
    QSndGroup* g = qSndFindGroup("g");
    ASSERT_NE(g, nullptr) << "the group keeps its name";
    EXPECT_EQ(qSndFindGroup("x"), nullptr);
    EXPECT_EQ(qSndFindGroup("heavy"), nullptr);
    // One set of expectations serves all cases, since a skipped word leaves its key at the
    // default.
    EXPECT_EQ(g->repeat, 0);
    EXPECT_FLOAT_EQ(g->delayRepeat, 0.0f);
    ASSERT_EQ(g->memberCount, 2);
    EXPECT_STREQ(g->members[0].soundName, "a");
    EXPECT_STREQ(g->members[1].soundName, "b");
    EXPECT_FLOAT_EQ(g->members[0].weight, 50.0f) << "no member has a weight: each gets 100 / 2";
    EXPECT_FLOAT_EQ(g->members[1].delayPlay, 0.0f);
    EXPECT_EQ(g->members[1].playCount, -1);
    f.TearDown();
  }
}

}  // namespace
