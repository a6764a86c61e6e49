// The volume scale, the 3-D model, voices and the pool.
#include <cmath>
#include <vector>

#include "sndFixture.h"

namespace {

using sndtest::SoundTest;

TEST(SoundVolume, ScaleToHundredthsOfDecibels) {
  const struct {
    float v;
    int db;
  } cases[] = {{1.0f, 0},      {2.0f, 0},       {0.5f, -1000}, {0.25f, -2000}, {1.0f / 1024, -10000},
               {0.0f, -10000}, {-1.0f, -10000}, {NAN, -10000}, {0.75f, -415}};
  for (const auto& c : cases) EXPECT_EQ(qSndVolumeToDb(c.v), c.db) << c.v;
}

class Sound3D : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    open(
        "SYNTAX 2 SETS (\"s\" ((\"one\" \"tone.wav\" 3D FREQUENCY RANGE (64 1024))"
        " (\"loop\" \"tone.wav\" 3D LOOPED FREQUENCY RANGE (64 1024)) (\"flat\" \"tone.wav\")))",
        {{"tone.wav", sndtest::toneWav(2.0)}});
    ASSERT_EQ(qSndLoadSet("s"), 1);
    qMat34 m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    qSndSetListener(&m, nullptr);
  }
  int volumeOf(QSndVoice* v) {
    int vol = 1;
    plSndGetVolume(v->buffer, &vol);
    return vol;
  }
};

// Distances are powers of two, where the module's square root estimate is exact.
TEST_F(Sound3D, DistanceAttenuationAndRange) {
  const struct {
    qVec3 at;
    int volume;
    bool started;
  } cases[] = {
      {{0, 0, 0}, 0, true},          // at the listener: own volume
      {{0, 0, -64}, 0, true},        // range min: no attenuation
      {{0, 0, -128}, -600, true},    // twice range min
      {{0, 0, -1024}, -9000, true},  // range max: still audible
      {{0, 0, -1100}, -10000, false},
  };
  for (const auto& c : cases) {
    QSndSound* s = qSndFind("one");
    QSndVoice* v = qSndPlay3D(s, &c.at, 1.0f, nullptr);
    EXPECT_EQ(v != nullptr, c.started) << c.at.z;
    if (v) {
      EXPECT_EQ(volumeOf(v), c.volume) << c.at.z;
      qSndStop(v);
    }
  }
  // A looping sound beyond range starts silent.
  const qVec3 far{0, 0, -2000};
  QSndVoice* v = qSndPlay3D(qSndFind("loop"), &far, 1.0f, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(volumeOf(v), -10000);
  EXPECT_EQ(qSndIsPlaying(v), 1);
}

TEST_F(Sound3D, FlatSoundIgnoresPositionAndHugeDistancesStaySilent) {
  const qVec3 right{300, 0, 0};
  QSndVoice* v = qSndPlay3D(qSndFind("flat"), &right, 1.0f, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->positioned, 0);
  EXPECT_EQ(volumeOf(v), 0);
  // With a volume of its own it plays flat at that volume, not at the buffer's last one.
  qSndStop(v);
  QSndVoice* half = qSndPlay3D(qSndFind("flat"), &right, 0.5f, nullptr);
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(volumeOf(half), -1000);
  const float c = 5.0518491e18f;
  const qVec3 huge{c, -c, c};
  QSndVoice* l = qSndPlay3D(qSndFind("loop"), &huge, 1.0f, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(volumeOf(l), -10000);
  EXPECT_EQ(qSndSetVoice3D(l, &huge, nullptr, 1), 0);
}

TEST_F(Sound3D, DopplerShiftsTheVoiceFrequencyOnce) {
  const qVec3 at{0, 0, -64};
  const qVec3 coming{0, 0, 34.5f};  // a tenth of the speed of sound, toward the listener
  QSndVoice* v = qSndPlay3D(qSndFind("loop"), &at, 1.0f, nullptr);
  ASSERT_NE(v, nullptr);
  uint32_t hz = 0;
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(qSndSetVoice3D(v, &at, &coming, 1), 1);
    plSndGetFrequency(v->buffer, &hz);
    EXPECT_EQ(hz, 24255u) << "call " << i;  // not compounded
  }
}

TEST_F(Sound3D, PanThroughTheLoopbackDevice) {
  // A voice to the left: the right channel 16 dB below the left one.
  const qVec3 left{-64, 0, 0};
  QSndVoice* v = qSndPlay3D(qSndFind("loop"), &left, 1.0f, nullptr);
  ASSERT_NE(v, nullptr);
  plSndAdvance(0.05);
  plSndCaptureStart();
  plSndAdvance(0.5);
  std::vector<int16_t> mix = plSndCaptureStop();
  ASSERT_GT(mix.size(), 1000u);
  double l = 0, r = 0;
  for (size_t i = 0; i + 1 < mix.size(); i += 2) {
    l += static_cast<double>(mix[i]) * mix[i];
    r += static_cast<double>(mix[i + 1]) * mix[i + 1];
  }
  EXPECT_NEAR(10.0 * std::log10(r / l), -16.0, 0.01);
}

// What the mix carries of a 440 Hz loop placed by the 3-D model: a source passing the listener
// at a tenth of the speed of sound is heard higher as it comes than as it goes (the Doppler
// factor 1 -+ v cos(a) / c), and a far one is fainter by 6 dB for every near range (64 m) it
// lies beyond the first.
TEST_F(Sound3D, APassingSourceSoundsHigherComingThanGoingAndAFarOneFainter) {
  // The left channel of half a second of the mix, after a twentieth to settle.
  const auto mixOf = [](std::vector<double>* out) {
    plSndAdvance(0.05);
    plSndCaptureStart();
    plSndAdvance(0.5);
    const std::vector<int16_t> mix = plSndCaptureStop();
    out->clear();
    for (size_t i = 0; i + 1 < mix.size(); i += 2) out->push_back(mix[i] / 32768.0);
  };
  // Pitch by rising zero crossings over the span between the first and the last.
  const auto pitchOf = [](const std::vector<double>& x, int rate) {
    size_t first = 0, last = 0;
    int rises = -1;
    for (size_t i = 1; i < x.size(); ++i)
      if (x[i - 1] < 0 && x[i] >= 0) {
        if (rises < 0) first = i;
        last = i;
        ++rises;
      }
    return rises > 0 ? rises * static_cast<double>(rate) / static_cast<double>(last - first) : 0.0;
  };
  const auto rmsOf = [](const std::vector<double>& x) {
    double sum = 0;
    for (double v : x) sum += v * v;
    return x.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(x.size()));
  };
  const int rate = plSndOutputRate();
  ASSERT_GT(rate, 0);
  const qVec3 start{-64, 0, -8}, passing{34.5f, 0, 0};
  QSndVoice* v = qSndPlay3D(qSndFind("loop"), &start, 1.0f, &passing);
  ASSERT_NE(v, nullptr);
  const struct {
    const char* what;
    qVec3 at;
    double hz;
  } passes[] = {
      // cos(a) = 64 / |(64, 0, 8)|: 440 x (1 + 0.1 x 0.99228) and 440 x (1 - 0.1 x 0.99228).
      {"coming", {-64, 0, -8}, 483.66},
      {"abeam", {0, 0, -64}, 440.0},
      {"going", {64, 0, -8}, 396.34},
  };
  std::vector<double> mix;
  for (const auto& p : passes) {
    ASSERT_EQ(qSndSetVoice3D(v, &p.at, &passing, 1), 1) << p.what;
    mixOf(&mix);
    EXPECT_NEAR(pitchOf(mix, rate), p.hz, p.hz * 0.01) << p.what;
  }
  const qVec3 still{0, 0, 0};
  double nearRms = 0;
  for (const float distance : {64.0f, 128.0f, 256.0f}) {
    const qVec3 at{0, 0, -distance};
    ASSERT_EQ(qSndSetVoice3D(v, &at, &still, 1), 1);
    mixOf(&mix);
    const double rms = rmsOf(mix);
    ASSERT_GT(rms, 0.0) << distance;
    if (distance == 64.0f)
      nearRms = rms;
    else
      EXPECT_NEAR(20.0 * std::log10(rms / nearRms), distance == 128.0f ? -6.0 : -18.0, 0.5) << distance << " m";
  }
}

TEST_F(Sound3D, NinthPlayRestartsTheFirstVoiceAndHeldVoicesAreKept) {
  QSndSound* s = qSndFind("flat");
  std::vector<QSndVoice*> voices;
  for (int i = 0; i < 8; ++i) {
    voices.push_back(qSndPlay(s, 1.0f));
    plSndAdvance(0.01);
  }
  EXPECT_EQ(s->voiceCount, 7);
  EXPECT_EQ(voices[0], &s->firstVoice);
  for (int i = 1; i < 8; ++i) EXPECT_NE(voices[i], voices[0]);
  const uint32_t before = plSndGetPosition(s->firstVoice.buffer);
  EXPECT_GT(before, 0u);
  EXPECT_EQ(qSndPlay(s, 1.0f), &s->firstVoice);  // the ninth
  EXPECT_EQ(plSndGetPosition(s->firstVoice.buffer), 0u);
  // A held voice is not handed to another play even when it has stopped.
  for (QSndVoice* v : voices) qSndStop(v);
  ASSERT_EQ(qSndLockVoice(voices[0]), 1);
  EXPECT_EQ(qSndLockVoice(voices[0]), 0);
  EXPECT_EQ(qSndPlay(s, 1.0f), voices[1]);
  EXPECT_EQ(qSndUnlockVoice(voices[0]), 1);
  EXPECT_EQ(qSndUnlockVoice(voices[0]), 0);
}

TEST_F(Sound3D, StopKeepsThePositionAndNullsAreAccepted) {
  QSndVoice* v = qSndPlay(qSndFind("flat"), 1.0f);
  plSndAdvance(0.25);
  EXPECT_EQ(qSndStop(v), 0);
  EXPECT_EQ(qSndIsPlaying(v), 0);
  const uint32_t at = plSndGetPosition(v->buffer);
  EXPECT_NEAR(static_cast<double>(at), 0.25 * 22050 * 2, 2 * 300);
  plSndAdvance(0.25);
  EXPECT_EQ(plSndGetPosition(v->buffer), at);
  EXPECT_EQ(qSndStop(nullptr), -1);
  EXPECT_EQ(qSndIsPlaying(nullptr), -1);
  EXPECT_EQ(qSndPlay(nullptr, 1.0f), nullptr);
  // A one-shot ends by itself once its length has been rendered.
  plSndPlay(v->buffer, false);
  plSndAdvance(2.0);
  EXPECT_EQ(qSndIsPlaying(v), 0);
}

TEST_F(SoundTest, MutedVoicesPlaySilent) {
  qSndShutdown();
  qSetting* mute = qSettingsAdd("MuteSound", Q_SETTING_INT, 4, Q_SCOPE_MEMORY);
  mute->value.i = 1;
  ASSERT_EQ(qSndInit(nullptr), 1);
  open("SYNTAX 2 SETS (\"s\" ((\"flat\" \"tone.wav\")))", {{"tone.wav", sndtest::toneWav(0.5)}});
  qSndLoadSet("s");
  EXPECT_TRUE(qSndIsMuted());
  QSndVoice* v = qSndPlay(qSndFind("flat"), 1.0f);
  ASSERT_NE(v, nullptr);
  int vol = 0;
  plSndGetVolume(v->buffer, &vol);
  EXPECT_EQ(vol, -10000);
  qSettingsTerm();
}

// The playback format in force is the rate the device mixes at, as the device reports it; the
// voices play on across a change.
class SoundPlaybackFormat : public SoundTest {};

TEST_F(SoundPlaybackFormat, TheDeviceMixesAtTheFormatsRate) {
  open("SYNTAX 2 PLAYBACK_FORMAT (HIGH (22050 16 2) MED (11025 16 1)) SETS (\"s\" ((\"a\" \"a.wav\" LOOPED)))",
       {{"a.wav", sndtest::toneWav(0.2)}});
  ASSERT_EQ(qSndLoadSet("s"), 1);  // the bank of the quality in force sets its format
  EXPECT_EQ(plSndDeviceRate(), 22050);
  EXPECT_EQ(plSndOutputRate(), 22050);
  QSndVoice* v = qSndPlay(qSndFind("a"), 1.0f);
  ASSERT_NE(v, nullptr);
  qSndSetPlaybackFormat(1);
  EXPECT_EQ(plSndDeviceRate(), 11025);
  plSndCaptureStart();
  plSndAdvance(0.1);
  const std::vector<int16_t> heard = plSndCaptureStop();
  EXPECT_EQ(heard.size(), 2u * 1102) << "a tenth of a second at the new rate";
  int peak = 0;
  for (int16_t x : heard) peak = std::max(peak, std::abs(static_cast<int>(x)));
  EXPECT_GT(peak, 1000) << "the looping voice plays on";
  EXPECT_EQ(qSndIsPlaying(v), 1);
}

}  // namespace
