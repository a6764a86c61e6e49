// The sample's sounds: every effect and every music track sounds unlike the others, and a data
// build without espeak-ng gives silent voice lines as long as the spoken ones and says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../soundSynth.h"
#include "mech/mechLib.h"
#include "testSupport.h"

namespace {

// Energies of the first 2048 samples (Hann-windowed) in octave bands from 125 Hz up, as
// fractions of their sum.
std::vector<double> bandShares(const std::vector<float>& mono, int rate, size_t from = 0) {
  const size_t n = 2048;
  std::vector<double> bands(7, 0.0);
  std::vector<float> x(n, 0.0f);
  for (size_t i = 0; i < n && from + i < mono.size(); ++i) x[i] = mono[from + i];
  for (size_t k = 1; k < n / 2; ++k) {
    const double hz = static_cast<double>(k) * rate / n;
    if (hz < 125) continue;
    double re = 0, im = 0;
    for (size_t i = 0; i < n; ++i) {
      const double v = x[i] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
      re += v * std::cos(2 * M_PI * static_cast<double>(k * i) / n);
      im -= v * std::sin(2 * M_PI * static_cast<double>(k * i) / n);
    }
    bands[std::min<size_t>(6, static_cast<size_t>(std::log2(hz / 125)))] += re * re + im * im;
  }
  double total = 0;
  for (double b : bands) total += b;
  if (total > 0)
    for (double& b : bands) b /= total;
  return bands;
}

// The largest difference of two band profiles, relative to the larger share.
double difference(const std::vector<double>& a, const std::vector<double>& b) {
  double most = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    const double top = std::max(a[k], b[k]);
    if (top > 0.02) most = std::max(most, std::fabs(a[k] - b[k]) / top);
  }
  return most;
}

TEST(SoundSample, EveryEffectSoundsUnlikeTheOthers) {
  const soundsynth::Format f{22050, 16, 1};
  const auto sounds = soundsynth::effectSounds(f);
  ASSERT_GE(sounds.size(), 40u);
  std::vector<std::vector<double>> profiles;
  for (const auto& [name, samples] : sounds) {
    float peak = 0;
    for (float v : samples) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.2f) << name << " is (nearly) silent";
    profiles.push_back(bandShares(samples, f.rate));
  }
  for (size_t a = 0; a < sounds.size(); ++a)
    for (size_t b = a + 1; b < sounds.size(); ++b) {
      const bool otherLength = sounds[a].second.size() != sounds[b].second.size();
      EXPECT_TRUE(otherLength || difference(profiles[a], profiles[b]) > 0.10)
          << sounds[a].first << " and " << sounds[b].first << " sound the same";
    }
}

TEST(SoundSample, EveryMusicTrackSoundsUnlikeTheOthers) {
  std::vector<std::vector<double>> profiles;
  for (int track = 1; track <= 6; ++track) {
    const std::vector<float> stereo = soundsynth::sampleTrack(track, 8.0, 11025);
    ASSERT_FALSE(stereo.empty());
    std::vector<float> mono(stereo.size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = stereo[2 * i] + stereo[2 * i + 1];
    // Four slices across the piece, summed.
    std::vector<double> sum(7, 0.0);
    for (int s = 0; s < 4; ++s) {
      const auto p = bandShares(mono, 11025, mono.size() * s / 4);
      for (size_t k = 0; k < sum.size(); ++k) sum[k] += p[k] / 4;
    }
    profiles.push_back(sum);
  }
  for (size_t a = 0; a < profiles.size(); ++a)
    for (size_t b = a + 1; b < profiles.size(); ++b)
      EXPECT_GT(difference(profiles[a], profiles[b]), 0.10) << "tracks " << a + 1 << " and " << b + 1;
}

// The sample's footfalls by chassis weight: each chassis steps with the footfall of its class
// (light to 35 tons, medium to 55, heavy to 75, assault above), and the heavier the class, the
// longer and deeper its footfall (the spectral centroid of its first 2048 samples falls).
TEST(SoundSample, FootfallsDeepenWithTheChassisWeight) {
  const soundsynth::Format f{22050, 16, 1};
  const auto sounds = soundsynth::effectSounds(f);
  const char* const classes[] = {"step_light.wav", "step_medium.wav", "step_heavy.wav", "step_assault.wav"};
  double lastCentroid = 1e9;
  size_t lastLength = 0;
  for (const char* file : classes) {
    const std::vector<float>* samples = nullptr;
    for (const auto& [name, s] : sounds)
      if (name == file) samples = &s;
    ASSERT_NE(samples, nullptr) << file;
    const size_t n = std::min<size_t>(2048, samples->size());
    double weighted = 0, total = 0;
    for (size_t k = 1; k < n / 2; ++k) {
      double re = 0, im = 0;
      for (size_t i = 0; i < n; ++i) {
        re += (*samples)[i] * std::cos(2 * M_PI * static_cast<double>(k * i) / n);
        im -= (*samples)[i] * std::sin(2 * M_PI * static_cast<double>(k * i) / n);
      }
      weighted += static_cast<double>(k) * f.rate / n * (re * re + im * im);
      total += re * re + im * im;
    }
    const double centroid = total > 0 ? weighted / total : 0;
    EXPECT_LT(centroid, lastCentroid) << file << " is no deeper than the class below";
    EXPECT_GT(samples->size(), lastLength) << file << " is no longer than the class below";
    lastCentroid = centroid;
    lastLength = samples->size();
  }
  const std::string config = korv3test::readFile(std::string(KORV3_SOURCE_DIR) + "/data/sounds.qrd");
  for (int c = 0; c < CMechLib::kChassisCount; ++c) {
    const float tons = CMechLib::ChassisTonnage(c);
    const char* file = tons <= 35 ? classes[0] : tons <= 55 ? classes[1] : tons <= 75 ? classes[2] : classes[3];
    const std::string entry = std::string("(\"") + CMechLib::ChassisName(c) + "Default\" \"";
    const size_t at = config.find(entry);
    ASSERT_NE(at, std::string::npos) << CMechLib::ChassisName(c) << " has no footfall";
    EXPECT_EQ(config.compare(at + entry.size(), std::strlen(file), file), 0)
        << CMechLib::ChassisName(c) << " (" << tons << " t) does not step with " << file;
  }
}

// With no espeak-ng on the search path, the data build says so and the voice lines are
// silence as long as each line takes to say.
TEST(SoundSample, WithoutEspeakTheVoiceLinesAreSilentAndTheBuildSaysSo) {
  std::filesystem::create_directories("nobin");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", std::filesystem::absolute("nobin").c_str(), 1);
  testing::internal::CaptureStdout();
  const int rc = soundsynth::writeSample("data", 1.0, true);
  const std::string said = testing::internal::GetCapturedStdout();
  const auto sounds = soundsynth::sampleSounds(true, true);
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(said.find("espeak-ng is not installed"), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::exists("data/common/sounds/soundsH.qbd"));
  size_t found = 0;
  for (const soundsynth::VoiceLine& line : soundsynth::voiceLines())
    for (const auto& [name, image] : sounds) {
      if (name != line.file) continue;
      ++found;
      // The data chunk follows the 44-byte header: 16-bit mono at 22050 Hz, all zero.
      ASSERT_GT(image.size(), 44u);
      const double seconds = static_cast<double>(image.size() - 44) / (2 * 22050);
      EXPECT_NEAR(seconds, soundsynth::spokenSeconds(line.text), 0.01) << name;
      bool silent = true;
      for (size_t i = 44; i < image.size(); ++i) silent = silent && image[i] == 0;
      EXPECT_TRUE(silent) << name;
    }
  EXPECT_EQ(found, soundsynth::voiceLines().size());
}

}  // namespace
