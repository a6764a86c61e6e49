// The queue, cue tracking, fades, snapshot lists, driven frame by frame.
#include "sndFixture.h"

namespace {

using sndtest::SoundTest;
namespace ss = soundsynth;

// The tests start sounds from one loaded set and move time on in frames of usually 1/60 s. A step
// sets the frame time, advances the timers and calls qSndUpdate, which moves the queue, the cue
// tracking and the fades. Results are read back from the voices' buffers or from a callback, so
// expected times can be counted in frames.
class SoundTimed : public SoundTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because open needs the reader and the sound module it starts.
    SoundTest::SetUp();
    // In this format 88200 bytes are 44100 samples or 2 s, so the cue points at 11025 and 22050
    // lie at 0.5 s and 1.0 s.
    const ss::Format f{22050, 16, 1};
    open(
        "SYNTAX 2 SETS (\"s\" ((\"r1\" \"r1.wav\" QUEUE (5.0)) (\"r2\" \"r2.wav\" QUEUE (5.0))"
        " (\"long\" \"long.wav\" QUEUE (5.0)) (\"lq\" \"r1.wav\" QUEUE (1.0) LOOPED)"
        " (\"cue\" \"cue.wav\") (\"hum\" \"hum.wav\" LOOPED) (\"tone\" \"tone.wav\" 3D)))",
        {{"r1.wav", sndtest::toneWav(0.5)},
         {"r2.wav", sndtest::toneWav(0.5, 660)},
         {"long.wav", sndtest::toneWav(6.0)},
         {"cue.wav", ss::wav(f, std::vector<uint8_t>(88200, 0), {11025, 22050})},
         {"hum.wav", sndtest::toneWav(1.0, 110)},
         {"tone.wav", sndtest::toneWav(3.0)}});
    ASSERT_EQ(qSndLoadSet("s"), 1);
  }
  QSndSound* find(const char* n) { return qSndFind(n); }
  bool anyPlays(QSndSound* s) {
    // A queued sound gives its caller no voice, so the first voice and the extra ones are all
    // looked at.
    if (plSndIsPlaying(s->firstVoice.buffer)) return true;
    for (int i = 0; i < s->voiceCount; ++i)
      if (plSndIsPlaying(s->voices[i]->buffer)) return true;
    return false;
  }
};

TEST_F(SoundTimed, QueueNewestFirstHalfASecondApart) {
  QSndSound* r1 = find("r1");
  QSndSound* r2 = find("r2");
  EXPECT_EQ(qSndPlay(r1, 1.0f), nullptr);  // queued
  EXPECT_EQ(qSndPlay(r2, 1.0f), nullptr);
  step(1.0f / 60);
  EXPECT_TRUE(anyPlays(r2));
  EXPECT_FALSE(anyPlays(r1));
  // r2 lasts 0.5 s; r1 starts 0.5 s of queue clock after it ended.
  float t = 1.0f / 60;
  while (!anyPlays(r1) && t < 3.0f) {
    step(1.0f / 60);
    t += 1.0f / 60;
  }
  // 0.5 s of r2 and 0.5 s of pause make 1.0 s; the tolerance is between three and four frames.
  EXPECT_NEAR(t, 1.0f, 0.06f);
  // Queued sounds wait while the queue does not run.
  run(1.0f);
  qSndPlay(r2, 1.0f);
  // The last argument 0 holds the queue for 60 frames. The entry is still there afterwards, as the
  // next normal step starts it.
  run(1.0f, 1.0f / 60, 0);
  EXPECT_FALSE(anyPlays(r2));
  step(1.0f / 60);
  EXPECT_TRUE(anyPlays(r2));
}

TEST_F(SoundTimed, ExpiredEntriesAreDroppedAndQueuedLoopsWarn) {
  qSndPlay(find("long"), 1.0f);
  step(1.0f / 60);
  qSndPlay(find("r1"), 1.0f);  // waits 6 s behind "long", longer than its 5 s
  // 7 s reach past the end of "long" and the pause after it, so r1 is silent because it expired
  // and not because it still waits.
  run(7.0f);
  EXPECT_FALSE(anyPlays(find("r1")));
  qSndPlay(find("lq"), 1.0f);
  EXPECT_EQ(qErrCount("lq: queued sound is also looped."), 1);
  // The flush comes before the next frame, so "lq" is removed while it still waits.
  qSndFlushQueue(1);
  run(1.0f);
  EXPECT_FALSE(anyPlays(find("lq")));
}

// A lambda passed as a plain function pointer cannot capture locals, so the callback writes to
// globals.
int gCues[8];
int gCueCount;

TEST_F(SoundTimed, CueCallbacksOnThreeFrames) {
  gCueCount = 0;
  QSndSound* s = find("cue");
  qSndSetCueCallback(s, [](int i) { gCues[gCueCount++] = i; });
  qSndPlay(s, 1.0f);
  int frames[3] = {};
  for (int f = 1; f <= 150 && gCueCount < 3; ++f) {
    const int before = gCueCount;
    step(1.0f / 60);
    if (gCueCount > before) frames[gCueCount - 1] = f;
  }
  ASSERT_EQ(gCueCount, 3);
  EXPECT_EQ(gCues[0], 0);
  EXPECT_EQ(gCues[1], 1);
  EXPECT_EQ(gCues[2], 2);
  EXPECT_NEAR(frames[0], 30, 1);
  EXPECT_NEAR(frames[1], 60, 1);
  // At 60 frames a second the cues at 0.5 s and 1.0 s fall on frames 30 and 60. The third callback
  // marks the end of the sound, 2 s or frame 120.
  EXPECT_NEAR(frames[2], 120, 1);
  run(1.0f);
  EXPECT_EQ(gCueCount, 3);  // tracking ended
}

TEST_F(SoundTimed, FadeEndsAfterEightTenthsOfASecond) {
  QSndSound* s = find("hum");
  QSndVoice* v = qSndPlay(s, 1.0f);
  // Set directly on the buffer, so that the fade starts from a known level.
  plSndSetVolume(v->buffer, -3000);
  // Halving the volume takes off 1000, and 0.03125 is 1 halved five times.
  ASSERT_EQ(qSndFadeVoice(v, 0, 0.03125f), v);  // -5000
  int frames = 0;
  int vol = -3000;
  while (vol != -5000 && frames < 200) {
    step(1.0f / 60);
    ++frames;
    plSndGetVolume(v->buffer, &vol);
  }
  EXPECT_EQ(vol, -5000);
  // 0.8 s at 60 frames a second are 48 frames.
  EXPECT_NEAR(frames, 48, 1);
  // With stop at end the voice ends with the fade.
  EXPECT_EQ(qSndFadeVoice(v, 1, 0.0f), nullptr);
  run(2.5f);
  EXPECT_EQ(qSndIsPlaying(v), 0);
  // Target -1: no fade.
  QSndVoice* w = qSndPlay3DFade(s, nullptr, 1.0f, nullptr, -1.0f, 1);
  run(1.0f);
  EXPECT_EQ(qSndIsPlaying(w), 1);
}

TEST_F(SoundTimed, SnapshotResumesExactlyTheListedVoices) {
  QSndSound* hum = find("hum");
  QSndSound* tone = find("tone");
  QSndVoice* a = qSndPlay(hum, 1.0f);  // full volume
  QSndVoice* b = qSndPlay(tone, 0.5f);
  QSndVoice* c = qSndPlay(hum, 1.0f);  // stopped before the snapshot: not listed
  // A second play of a sound that is still playing takes another voice, so stopping c leaves a
  // alone.
  ASSERT_NE(c, a);
  qSndStop(c);
  run(0.1f);
  qList* list = qSndListPlaying();
  EXPECT_EQ(qListCount(list), 3);
  qSndStopList(list);
  EXPECT_EQ(qSndIsPlaying(a), 0);
  EXPECT_EQ(qSndIsPlaying(b), 0);
  // Changed between stop and resume, to show that resuming applies the current master volume.
  qSndSetMasterVolume(0.5f);
  qSndResumeList(list);
  EXPECT_EQ(qSndIsPlaying(a), 1);
  EXPECT_EQ(qSndIsPlaying(b), 1);
  EXPECT_EQ(qSndIsPlaying(c), 0);
  int va = 1, vb = 1;
  plSndGetVolume(a->buffer, &va);
  plSndGetVolume(b->buffer, &vb);
  // a has 1.0 * 0.5 = 0.5, one halving or -1000; b has 0.5 * 0.5 = 0.25, two halvings or -2000.
  EXPECT_EQ(va, -1000);
  EXPECT_EQ(vb, -2000);
  qSndFreeList(list);
  qSndFreeList(nullptr);
}

}  // namespace
