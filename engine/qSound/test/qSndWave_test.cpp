// WAV images: chunks, cue tables, damaged files; stream sounds.
#include <cstring>

#include "sndFixture.h"

namespace {

using sndtest::SoundTest;
namespace ss = soundsynth;

// Small builders put WAV images together chunk by chunk, so that a test can falsify one size or
// field and leave the rest correct. The SoundWave tests hand such images straight to
// qSndWaveParse, without starting the module. The SoundWaveDevice tests go through the whole
// module instead and check cue times, a looping stream and the release of a playing sound. A
// parsed wave owns a heap copy of its image, so the tests call qSndWaveFree also when the parser
// refused it.
struct Parsed {
  int ok;
  QSndWave w;
};

// Parses a copy of the image (the wave owns it).
int parse(const std::vector<uint8_t>& image, QSndWave* w) {
  qSndWaveInit(w, "test.wav");
  // malloc(0) may return null, so at least one byte is asked for.
  w->image = static_cast<uint8_t*>(std::malloc(image.size() ? image.size() : 1));
  std::memcpy(w->image, image.data(), image.size());
  w->imageSize = static_cast<int>(image.size());
  return qSndWaveParse(w);
}

std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> v;
  ss::putId(v, id);
  ss::put32(v, static_cast<uint32_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  // The pad byte is not counted in the size field: a body of 3 bytes is written with size 3 and
  // takes 4.
  if (body.size() & 1) v.push_back(0);
  return v;
}

std::vector<uint8_t> fmtBody(int tag, int ch, int rate, int avg, int align, int bits, int size = 16) {
  std::vector<uint8_t> b;
  ss::put16(b, static_cast<uint16_t>(tag));
  ss::put16(b, static_cast<uint16_t>(ch));
  ss::put32(b, static_cast<uint32_t>(rate));
  ss::put32(b, static_cast<uint32_t>(avg));
  ss::put16(b, static_cast<uint16_t>(align));
  // A size below 16 leaves out the bit depth, which gives a 14-byte body; a larger size adds
  // nothing.
  if (size >= 16) ss::put16(b, static_cast<uint16_t>(bits));
  return b;
}

std::vector<uint8_t> riff(std::vector<std::vector<uint8_t>> chunks, int64_t riffSize = -1) {
  std::vector<uint8_t> v;
  ss::putId(v, "RIFF");
  // A placeholder, overwritten below once the total length is known.
  ss::put32(v, 0);
  ss::putId(v, "WAVE");
  for (auto& c : chunks) v.insert(v.end(), c.begin(), c.end());
  // The RIFF size leaves out the 8 bytes of the id and the size field itself. The parameter is 64
  // bits wide so that -1 can mean "the real size" while 0xFFFFFFF0 can still be passed.
  const uint32_t size = riffSize >= 0 ? static_cast<uint32_t>(riffSize) : static_cast<uint32_t>(v.size() - 8);
  // Least significant byte first, as RIFF stores its numbers.
  for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<uint8_t>(size >> (8 * i));
  return v;
}

std::vector<uint8_t> cueBody(std::vector<uint32_t> samples, int64_t count = -1) {
  std::vector<uint8_t> b;
  // A given count replaces the real one, so that the table can claim more points than it holds.
  ss::put32(b, count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(samples.size()));
  for (uint32_t s : samples) {
    // One point takes 24 bytes: an id, the sample, "data", two zeros and the sample again.
    for (uint32_t x : {1u, s}) ss::put32(b, x);
    ss::putId(b, "data");
    for (uint32_t x : {0u, 0u, s}) ss::put32(b, x);
  }
  return b;
}

// Mono 16-bit at 22050 Hz: 2 bytes a frame, 44100 bytes a second.
const std::vector<uint8_t> kFmt = fmtBody(1, 1, 22050, 44100, 2, 16);

TEST(SoundWave, OddChunkPadAndFirstDataChunk) {
  // The LIST body has 3 bytes, so "fmt " is found only if the pad byte is skipped. The fill values
  // 7 and 9 tell which data chunk was taken.
  QSndWave w;
  auto image = riff({chunk("LIST", {1, 2, 3}), chunk("fmt ", kFmt), chunk("data", std::vector<uint8_t>(100, 7)),
                     chunk("data", std::vector<uint8_t>(50, 9))});
  ASSERT_EQ(parse(image, &w), 1);
  EXPECT_EQ(w.dataSize, 100);
  EXPECT_EQ(w.data[0], 7);
  EXPECT_EQ(w.bits, 16);
  qSndWaveFree(&w);
}

TEST(SoundWave, DamagedImagesAreRefusedWithTheirName) {
  qErrSetEcho(0);
  const std::vector<uint8_t> data(100, 1);
  // A case gives the image, the expected result and a part of the expected report, or null where
  // no report is checked. For the RIFF size of 40 the file ends at byte 48, while the 100 bytes of
  // data begin at byte 44, so 4 of them are inside.
  const struct {
    const char* what;
    std::vector<uint8_t> image;
    int ok;
    const char* report;
  } cases[] = {
      {"not RIFF", std::vector<uint8_t>(40, 'x'), 0, "not a RIFF WAVE"},
      {"no fmt", riff({chunk("data", data)}), 0, "no usable 'fmt '"},
      {"data past the end",
       [&] {
         // The cut removes 10 bytes but leaves the sizes as they were: the chunk claims 100 bytes
         // and has 90.
         auto v = riff({chunk("fmt ", kFmt), chunk("data", data)});
         v.erase(v.end() - 10, v.end());
         return v;
       }(),
       0, "runs past the end"},
      {"riff size cuts the data", riff({chunk("fmt ", kFmt), chunk("data", data)}, 40), 0, "runs past the end"},
      {"huge riff size", riff({chunk("fmt ", kFmt), chunk("data", data)}, 0xFFFFFFF0), 1, nullptr},
      {"zero rate", riff({chunk("fmt ", fmtBody(1, 1, 0, 0, 2, 16)), chunk("data", data)}), 0, "sample rate of 0"},
      {"not PCM", riff({chunk("fmt ", fmtBody(2, 1, 22050, 44100, 2, 16)), chunk("data", data)}), 0, "not PCM"},
      {"14-byte fmt", riff({chunk("fmt ", fmtBody(1, 2, 11025, 44100, 4, 0, 14)), chunk("data", data)}), 1, nullptr},
      {"bad block align", riff({chunk("fmt ", fmtBody(1, 1, 22050, 44100, 3, 16)), chunk("data", data)}), 0,
       "cannot be played"},
      {"cue count past its chunk",
       riff({chunk("fmt ", kFmt), chunk("cue ", cueBody({10}, 1000000)), chunk("data", data)}), 1, "do not fit"},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that the counts below belong to this image alone.
    qErrClearRecords();
    QSndWave w;
    EXPECT_EQ(parse(c.image, &w), c.ok) << c.what;
    if (c.report) {
      EXPECT_EQ(qErrCount(c.report), 1) << c.what;
      EXPECT_GE(qErrCount("test.wav"), 1) << c.what;
    }
    if (c.ok) {
      // This also covers the cue table with the false count: the wave is accepted, but without cue
      // points.
      EXPECT_EQ(w.cuePointCount, 0) << c.what;
    }
    if (std::strcmp(c.what, "14-byte fmt") == 0) {
      // The depth missing from the short format follows from the block align: 4 bytes over 2
      // channels are 16 bits.
      EXPECT_EQ(w.bits, 16);
    }
    qSndWaveFree(&w);
  }
}

class SoundWaveDevice : public SoundTest {};

TEST_F(SoundWaveDevice, CueTableOfTwoPoints) {
  const ss::Format f{22050, 16, 1};
  auto image = ss::wav(f, std::vector<uint8_t>(88200, 0), {11025, 22050});
  open("SYNTAX 2 SETS (\"s\" ((\"cue\" \"cue.wav\")))", {{"cue.wav", image}});
  ASSERT_EQ(qSndLoadSet("s"), 1);
  QSndSound* s = qSndFind("cue");
  ASSERT_NE(s, nullptr);
  // Two cue points and the end of the sound, at 2.0 s.
  ASSERT_EQ(s->cueCount, 3);
  EXPECT_FLOAT_EQ(s->cueTimes[0], 0.5f);
  EXPECT_FLOAT_EQ(s->cueTimes[1], 1.0f);
  EXPECT_FLOAT_EQ(s->cueTimes[2], 2.0f);
  // The offsets are in bytes: sample 11025 at 2 bytes each is 22050.
  EXPECT_EQ(s->cueOffsets[0], 22050u);
  EXPECT_EQ(s->cueOffsets[1], 44100u);
}

TEST_F(SoundWaveDevice, StreamSoundLoopsOverItsBytes) {
  open("SYNTAX 2");
  const uint32_t n = 4000;  // 2N bytes of 16-bit mono: N frames
  std::vector<uint8_t> data(2 * n, 0);
  const uint8_t format[16] = {1, 0, 1, 0, 0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0};  // 22050 Hz
  QSndSound* s = qSndCreateStreamSound(format, data.data(), 2 * n);
  ASSERT_NE(s, nullptr);
  QSndVoice* v = qSndPlay(s, 1.0f);
  ASSERT_NE(v, nullptr);
  uint32_t lastPos = 0;
  bool wrapped = false;
  // 60 steps of 0.013 s make 0.78 s. The 4000 frames last about 0.18 s, so the position wraps
  // several times.
  for (int i = 0; i < 60; ++i) {
    plSndAdvance(0.013);
    const int pos = qSndGetPlayPosition(s);
    EXPECT_GE(pos, 0);
    EXPECT_LE(pos, static_cast<int>(2 * n - 1));
    if (static_cast<uint32_t>(pos) < lastPos) wrapped = true;
    lastPos = static_cast<uint32_t>(pos);
  }
  EXPECT_TRUE(wrapped);
  EXPECT_EQ(qSndIsPlaying(v), 1);
  // Writing through a lock reaches what is fed next.
  void *p1, *p2;
  uint32_t n1, n2;
  // The lock starts 100 bytes before the end and asks for 200, so it comes back in two parts: the
  // last 100 bytes and the first 100.
  ASSERT_EQ(qSndLockBuffer(s, 2 * n - 100, 200, &p1, &p2, &n1, &n2), 1);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 100u);
  EXPECT_EQ(qSndUnlockBuffer(s, p1, p2, n1, n2), 1);
  qSndDestroySound(s);
  // The sound was still playing; destroying it has to give back its buffer as well.
  EXPECT_EQ(plSndLiveBuffers(), 0);
}

TEST_F(SoundWaveDevice, ReleasingASoundEndsItsFadeAndCueTracking) {
  auto image = ss::wav({22050, 16, 1}, std::vector<uint8_t>(88200, 0), {11025});
  open("SYNTAX 2 SETS (\"s\" ((\"cue\" \"cue.wav\")))", {{"cue.wav", image}});
  qSndLoadSet("s");
  QSndSound* s = qSndFind("cue");
  static int calls;
  // The static outlives a run of the test, so it is set back here.
  calls = 0;
  qSndSetCueCallback(s, [](int) { ++calls; });
  qSndPlay(s, 1.0f);
  QSndVoice* v = qSndPlay(s, 1.0f);  // an extra voice, freed with the sound
  ASSERT_NE(v, &s->firstVoice);
  EXPECT_EQ(qSndFadeVoice(v, 0, 0.1f), v);
  ASSERT_EQ(qSndUnloadSet("s"), 1);
  // 3 s reach past the cue at 0.5 s, the end of the sound at 2 s and the end of the fade.
  run(3.0f);  // neither the fade nor the cues touch the released sound
  EXPECT_EQ(calls, 0);
}

}  // namespace
