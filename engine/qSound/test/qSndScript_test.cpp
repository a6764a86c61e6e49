// A fixed script over the sample sounds, rendered through the loopback device, against a
// golden recording (KORV3_UPDATE_REFERENCES=1 rewrites it).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "qRandom.h"
#include "sndFixture.h"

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

TEST_F(SoundScript, SampleSoundsMixToTheGoldenRecording) {
#if !KORV3_HAVE_VORBISENC
  GTEST_SKIP() << "built without the Vorbis encoder (no music track)";
#endif
  ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd", nullptr, 0), 1);
  ASSERT_EQ(qSndLoadSet("world"), 1);
  qSRand(7);
  qMat34 listener{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  qSndSetListener(&listener, nullptr);
  plSndCaptureStart();
  ASSERT_EQ(qCdPlay(2, 2), 1);
  ASSERT_NE(qSndPlay(qSndFind("tone"), 0.7f), nullptr);
  const qVec3 velocity{120, 0, 0};
  qVec3 at{-60, 0, -10};
  QSndVoice* noise = qSndPlay3D(qSndFind("noise"), &at, 1.0f, &velocity);
  ASSERT_NE(noise, nullptr);
  QSndVoice* hum = nullptr;
  const float dt = 1.0f / 60;
  for (int frame = 0; frame < 120; ++frame) {
    if (frame == 12) {
      ASSERT_NE(qSndPlay(qSndFind("chatter"), 0.8f), nullptr);
    }
    if (frame == 18) hum = qSndPlay(qSndFind("hum"), 1.0f);
    if (frame == 24) {
      EXPECT_EQ(qSndFadeVoice(hum, 1, 0.0f), nullptr);
    }
    if (frame == 30) {
      qSndPlay(qSndFind("radio1"), 1.0f);
      qSndPlay(qSndFind("radio2"), 1.0f);
    }
    at.x += velocity.x * dt;
    if (frame < 60) qSndSetVoice3D(noise, &at, &velocity, 1);
    step(dt);
  }
  const std::vector<uint8_t> got = wavOf(plSndCaptureStop());
  EXPECT_EQ(got.size(), 44 + 2u * 2 * 88200);
  const std::string golden = std::string(KORV3_TEST_DIR) + "/golden_script.wav";
  if (std::getenv("KORV3_UPDATE_REFERENCES")) {
    std::ofstream(golden, std::ios::binary)
        .write(reinterpret_cast<const char*>(got.data()), static_cast<std::streamsize>(got.size()));
  }
  std::ifstream in(golden, std::ios::binary);
  ASSERT_TRUE(in) << golden << " missing (run with KORV3_UPDATE_REFERENCES=1 to make it)";
  const std::vector<uint8_t> want{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
  for (size_t i = 44; i + 1 < got.size(); i += 2)
    peak = std::max(peak, std::abs(static_cast<int16_t>(got[i] | (got[i + 1] << 8))));
  EXPECT_GT(peak, 3000);
}

}  // namespace
