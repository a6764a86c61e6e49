// A fixed script over the sample sounds, rendered through the loopback device, against a
// golden recording (KORV3_UPDATE_REFERENCES=1 rewrites it), and against the recording of the
// same script mixed by OpenAL Soft itself.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "qRandom.h"
#include "sndFixture.h"
#include "sound/plSound.h"

namespace {

namespace fs = std::filesystem;
using sndtest::SoundTest;

std::vector<uint8_t> wavOf(const std::vector<int16_t>& mix) {
  const soundsynth::Format f{44100, 16, 2};
  std::vector<uint8_t> data;
  for (int16_t s : mix) {
    data.push_back(static_cast<uint8_t>(s & 0xFF));
    data.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
  }
  return soundsynth::wav(f, data);
}

class SoundScript : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(soundsynth::writeSample("data", 3.0), 0);
#if KORV3_HAVE_VORBISENC
    // The recordings were made over this piece as track 2: the script plays it, whatever
    // music the sample set has.
    ASSERT_TRUE(soundsynth::writeOgg("data/common/music/track02.ogg", 44100, 2, soundsynth::musicPiece(3.0, 110.0)));
#endif
    fs::create_directories("bin");
    fs::copy_file(std::string(KORV3_SOURCE_DIR) + "/data/sounds.qrd", "bin/sounds.qrd",
                  fs::copy_options::overwrite_existing);
    fs::current_path("bin");
  }
  void TearDown() override {
    SoundTest::TearDown();
    fs::current_path("..");
  }
};

// How far the voices' mix may stray from the device's own: per sample, and in all (the
// difference's energy against the signal's).
constexpr int kWorstStep = 1;
constexpr double kErrorDb = -90.0;

// The script's mix as a 16-bit stereo WAV image (empty when a step fails).
std::vector<uint8_t> renderScript(const std::function<void(float)>& step) {
  if (qSndOpen(nullptr, "sounds.qrd", nullptr, 0) != 1 || qSndLoadSet("world") != 1) return {};
  qSRand(7);
  qMat34 listener{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qSndSetListener(&listener, nullptr);
  plSndCaptureStart();
  if (qCdPlay(2, 2) != 1 || !qSndPlay(qSndFind("tone"), 0.7f)) return {};
  const qVec3 velocity{120, 0, 0};
  qVec3 at{-60, 0, -10};
  QSndVoice* noise = qSndPlay3D(qSndFind("noise"), &at, 1.0f, &velocity);
  if (!noise) return {};
  QSndVoice* hum = nullptr;
  const float dt = 1.0f / 60;
  for (int frame = 0; frame < 120; ++frame) {
    if (frame == 12 && !qSndPlay(qSndFind("chatter"), 0.8f)) return {};
    if (frame == 18) hum = qSndPlay(qSndFind("hum"), 1.0f);
    if (frame == 24 && qSndFadeVoice(hum, 1, 0.0f) != nullptr) return {};
    if (frame == 30) {
      qSndPlay(qSndFind("radio1"), 1.0f);
      qSndPlay(qSndFind("radio2"), 1.0f);
    }
    at.x += velocity.x * dt;
    if (frame < 60) qSndSetVoice3D(noise, &at, &velocity, 1);
    step(dt);
  }
  return wavOf(plSndCaptureStop());
}

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<int16_t> samplesOf(const std::vector<uint8_t>& wav) {
  std::vector<int16_t> out;
  for (size_t i = 44; i + 1 < wav.size(); i += 2) out.push_back(static_cast<int16_t>(wav[i] | (wav[i + 1] << 8)));
  return out;
}

TEST_F(SoundScript, SampleSoundsMixToTheGoldenRecording) {
#if !KORV3_HAVE_VORBISENC
  GTEST_SKIP() << "built without the Vorbis encoder (no music track)";
#endif
  const std::vector<uint8_t> got = renderScript([this](float dt) { step(dt); });
  ASSERT_EQ(got.size(), 44 + 2u * 2 * 88200);
  const std::string golden = std::string(KORV3_TEST_DIR) + "/golden_script.wav";
  if (std::getenv("KORV3_UPDATE_REFERENCES")) {
    std::ofstream(golden, std::ios::binary)
        .write(reinterpret_cast<const char*>(got.data()), static_cast<std::streamsize>(got.size()));
  }
  const std::vector<uint8_t> want = readFile(golden);
  ASSERT_FALSE(want.empty()) << golden << " missing (run with KORV3_UPDATE_REFERENCES=1 to make it)";
  ASSERT_EQ(got.size(), want.size());
  size_t firstDiff = got.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i]) {
      firstDiff = i;
      break;
    }
  EXPECT_EQ(firstDiff, got.size()) << "the mix differs from byte " << firstDiff;
  // The mix is not silence.
  int peak = 0;
  for (int16_t v : samplesOf(got)) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_GT(peak, 3000);
}

// The same script as OpenAL Soft's own mixer rendered it, one source per channel of every voice
// (script_device_mix.wav): the layer's mix of the voices must sound the same, every sample
// within one rounding step, the difference some 90 dB below the signal.
TEST_F(SoundScript, TheVoicesMixSoundsAsTheDevicesOwnMixer) {
#if !KORV3_HAVE_VORBISENC
  GTEST_SKIP() << "built without the Vorbis encoder (no music track)";
#endif
  // The device's mixer starts and stops its sources on their samples as they are: the edges'
  // fades, which the mix adds against clicks, are off for the comparison.
  plSndSetEdgeFades(false);
  const std::vector<int16_t> got = samplesOf(renderScript([this](float dt) { step(dt); }));
  plSndSetEdgeFades(true);
  const std::vector<int16_t> want = samplesOf(readFile(std::string(KORV3_TEST_DIR) + "/script_device_mix.wav"));
  ASSERT_EQ(got.size(), want.size());
  ASSERT_FALSE(got.empty());
  int worst = 0;
  double signal = 0, error = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    const int d = got[i] - want[i];
    worst = std::max(worst, std::abs(d));
    signal += static_cast<double>(want[i]) * want[i];
    error += static_cast<double>(d) * d;
  }
  EXPECT_LE(worst, kWorstStep);
  EXPECT_LT(10 * std::log10((error + 1e-9) / signal), kErrorDb);
}

}  // namespace
