// A set's own look-ups (by name through its sub-sets, by index), the resume of one sound's
// voices that a snapshot stopped, and group instances started directly.
#include "../qSndLocal.h"
#include "sndFixture.h"

namespace {

using sndtest::SoundTest;

class SetsGroupsResume : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    open(
        "SYNTAX 2 SETS (\"A\" ((\"a\" \"t.wav\")) \"B\" ((\"b\" \"t.wav\") (\"missing\" \"none.wav\"))"
        " \"C\" ((\"c\" \"t.wav\" LOOPED) (\"d\" \"t.wav\") SUB_SET (\"A\" \"B\")))"
        " SOUND_GROUPS ((\"g\" (\"c\")) (\"once\" (\"d\" PLAY_COUNT 1)) (\"solo\" PLAY_SOLO (\"c\")))\n",
        {{"t.wav", sndtest::toneWav(2.0)}});
  }
  static int volumeOf(const QSndVoice* v) {
    int volume = 1;
    plSndGetVolume(v->buffer, &volume);
    return volume;
  }
};

TEST_F(SetsGroupsResume, SetFindsItsLoadedSoundsThenItsSubSets) {
  QSndSet* c = qSndFindSet("C");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->FindSound("c"), nullptr) << "not loaded yet";
  ASSERT_EQ(qSndLoadSet("C"), 1);
  struct Case {
    const char* name;
    QSndSound* found;
  };
  const Case cases[] = {
      {"c", &c->sounds[0]}, {"a", &qSndFindSet("A")->sounds[0]}, {"b", &qSndFindSet("B")->sounds[0]},
      {"missing", nullptr},  // no buffer: not findable
      {"C", nullptr},        // a set's name is no sound's
      {nullptr, nullptr},
  };
  for (const Case& k : cases) EXPECT_EQ(c->FindSound(k.name), k.found) << (k.name ? k.name : "null");
  // A sub-set does not look upward.
  EXPECT_EQ(qSndFindSet("A")->FindSound("c"), nullptr);

  QSndSet* b = qSndFindSet("B");
  EXPECT_EQ(b->GetSound(0), &b->sounds[0]);
  EXPECT_EQ(b->GetSound(1), &b->sounds[1]) << "loaded or not";
  EXPECT_EQ(b->GetSound(2), nullptr);
  EXPECT_EQ(b->GetSound(-1), nullptr);
}

TEST_F(SetsGroupsResume, ResumePlaysAgainWhatTheSnapshotStopped) {
  ASSERT_EQ(qSndLoadSet("C"), 1);
  QSndSound* c = qSndFind("c");
  QSndSound* d = qSndFind("d");
  // Two voices stopped by an earlier snapshot (a movie's); a later play takes one of them again.
  QSndVoice* e1 = qSndPlay(d, 1.0f);
  QSndVoice* e2 = qSndPlay(d, 1.0f);
  ASSERT_NE(e1, e2);
  qList* movie = qSndListPlaying();
  qSndStopList(movie);
  qSndFreeList(movie);

  QSndVoice* c1 = qSndPlay(c, 0.5f);
  QSndVoice* c2 = qSndPlay(c, 1.0f);
  QSndVoice* d1 = qSndPlay(d, 1.0f);
  ASSERT_TRUE(d1 == e1 || d1 == e2);
  QSndVoice* earlier = d1 == e1 ? e2 : e1;  // still stopped by the movie's snapshot
  ASSERT_NE(c1, c2);
  const int c1Volume = c1->volume;
  qList* pause = qSndListPlaying();
  qSndStopList(pause);
  EXPECT_EQ(qSndIsPlaying(c1), 0);
  // While paused, the game stops one voice for good.
  qSndStop(d1);
  // The master volume halved since: every voice played again loses as much.
  qSndSetMasterVolume(0.5f);
  const int change = qSndVolumeToDb(0.5f) - qSndVolumeToDb(1.0f);
  ASSERT_LT(change, 0);
  ASSERT_EQ(qSndResumeList(pause), 1);
  EXPECT_EQ(qSndIsPlaying(c1), 1);
  EXPECT_EQ(qSndIsPlaying(c2), 1);
  EXPECT_EQ(c1->volume, c1Volume + change) << "listed twice (two voices), changed once";
  EXPECT_EQ(volumeOf(c2), change);
  EXPECT_EQ(qSndIsPlaying(d1), 0) << "stopped after the snapshot";
  EXPECT_EQ(qSndIsPlaying(earlier), 0) << "stopped by another snapshot";
  EXPECT_EQ(qSndResumeSound(c, 0), 0) << "nothing left to resume";
  qSndFreeList(pause);

  // Outside a list's resume: the voices the last list stopped; a quiet voice goes no lower than -10000.
  qSndSetMasterVolume(1.0f);
  QSndVoice* quiet = qSndPlay(d, 0.01f);
  qList* again = qSndListPlaying();
  qSndStopList(again);
  EXPECT_EQ(qSndResumeSound(d, -20000), 1);
  EXPECT_EQ(quiet->volume, -10000);
  EXPECT_EQ(qSndIsPlaying(quiet), 1);
  EXPECT_EQ(qSndResumeSound(nullptr, 0), 0);
  qSndFreeList(again);
}

TEST_F(SetsGroupsResume, GroupInstancesStartedDirectly) {
  ASSERT_EQ(qSndLoadSet("C"), 1);
  QSndGroup* g = qSndFindGroup("g");
  ASSERT_NE(g, nullptr);
  const qVec3 at{1, 2, 3}, moving{0, 0, 4};
  struct Case {
    const char* what;
    int positioned;
    const qVec3* position;
    const qVec3* velocity;
    int wantPositioned;
    float z, vz;
  };
  const Case cases[] = {
      {"flat", 0, &at, &moving, 0, 0, 0},
      {"positioned", 1, &at, &moving, 1, 3, 4},
      {"positioned without velocity", 1, &at, nullptr, 1, 3, 0},
      {"asked positioned without a position", 1, nullptr, &moving, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QSndVoice* h = qSndStartGroupInstance(g, c.positioned, 0.7f, c.position, c.velocity);
    QSndGroupPlay* p = qSndGroupFromHandle(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->group, g);
    EXPECT_FLOAT_EQ(p->volume, 0.7f);
    EXPECT_EQ(p->positioned, c.wantPositioned);
    EXPECT_FLOAT_EQ(p->position.z, c.z);
    EXPECT_FLOAT_EQ(p->velocity.z, c.vz);
    EXPECT_EQ(p->state, 1) << "a member picked";
    EXPECT_EQ(p->IsPlaying(), 1);
    qSndStop(h);
  }
  // A PLAY_SOLO group runs once at a time.
  QSndGroup* solo = qSndFindGroup("solo");
  EXPECT_NE(qSndStartGroupInstance(solo, 0, 1.0f, nullptr, nullptr), nullptr);
  EXPECT_EQ(qSndStartGroupInstance(solo, 0, 1.0f, nullptr, nullptr), nullptr);

  // A group whose one member is used up stops at once, yet plays until it is recycled.
  QSndGroup* once = qSndFindGroup("once");
  QSndVoice* first = qSndStartGroupInstance(once, 0, 1.0f, nullptr, nullptr);
  step(1.0f / 60);  // plays its one step
  run(2.5f);        // the step's sound ends; the instance is recycled
  EXPECT_EQ(qSndIsPlaying(first), 0);
  QSndVoice* spent = qSndStartGroupInstance(once, 0, 1.0f, nullptr, nullptr);
  QSndGroupPlay* p = qSndGroupFromHandle(spent);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->state, 4);
  EXPECT_EQ(p->IsPlaying(), 1) << "until the next update recycles it";
  step(1.0f / 60);
  EXPECT_EQ(qSndGroupFromHandle(spent), nullptr);
  EXPECT_EQ(qSndIsPlaying(spent), 0);
  EXPECT_EQ(qSndStartGroupInstance(nullptr, 0, 1.0f, nullptr, nullptr), nullptr);
}

}  // namespace
