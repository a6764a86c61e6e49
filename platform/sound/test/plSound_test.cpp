// Sound buffers on the loopback device: volume, pan and frequency as the engine means them,
// voices sharing samples, stop and play positions, music streams.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "sound/plSound.h"
#include "testSupport.h"

namespace {

// The library's configuration is a file of the run in the per-user runtime folder, gone once
// the device is open; one left by a killed run is swept there.
TEST(PlSoundConfiguration, LivesInTheRuntimeFolderOnlyWhileTheDeviceOpens) {
  namespace fs = std::filesystem;
  const std::string runtime = fs::absolute("runtime").string();
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  fs::create_directories(runtime + "/korv3");
  // A run gone: a process that has ended.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string left = runtime + "/korv3/alsoft.conf.tmp." + std::to_string(gone) + ".AbCdEf";
  korv3test::writeFile(left, "[general]\n");
  ASSERT_EQ(plSndOpen("loopback"), 1);
  const char* conf = std::getenv("ALSOFT_CONF");
  ASSERT_NE(conf, nullptr);
  EXPECT_EQ(std::string(conf).rfind(runtime + "/korv3/alsoft.conf.tmp.", 0), 0u) << conf;
  EXPECT_TRUE(fs::is_empty(runtime + "/korv3")) << "the configuration and the one left behind are gone";
  plSndClose();
  unsetenv("XDG_RUNTIME_DIR");
}

class PlSound : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(plSndOpen("loopback"), 1); }
  void TearDown() override {
    plSndClose();
    EXPECT_EQ(plSndLiveBuffers(), 0);
  }
  // A mono 16-bit tone at 44100 Hz (the device's rate: no resampling).
  plSndBuffer tone(double seconds, unsigned options = PL_SND_CTRL_PAN | PL_SND_CTRL_FREQUENCY, int rate = 44100) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 441 * i / rate));
    return plSndCreateBuffer({rate, 16, 1}, s.data(), static_cast<uint32_t>(s.size() * 2), options);
  }
  // Power of each channel over seconds of rendering, in dB relative to full scale.
  std::pair<double, double> levels(double seconds) {
    plSndCaptureStart();
    plSndAdvance(seconds);
    std::vector<int16_t> mix = plSndCaptureStop();
    double l = 1e-9, r = 1e-9;
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
      l += static_cast<double>(mix[i]) * mix[i];
      r += static_cast<double>(mix[i + 1]) * mix[i + 1];
    }
    const double n = static_cast<double>(mix.size() / 2) * 32768.0 * 32768.0;
    return {10 * std::log10(l / n), 10 * std::log10(r / n)};
  }
};

TEST_F(PlSound, VolumeAndPanInHundredthsOfDecibels) {
  plSndBuffer b = tone(1.0);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(plSndPlay(b, true), PL_SND_OK);
  plSndAdvance(0.05);
  const auto [l0, r0] = levels(0.2);
  EXPECT_NEAR(l0, r0, 0.001);
  const struct {
    int volume, pan;
    double left, right;  // dB relative to the full-volume centre
  } cases[] = {{-1000, 0, -10, -10}, {0, -1600, 0, -16}, {0, 1600, -16, 0}, {-600, 2500, -31, -6}};
  for (const auto& c : cases) {
    ASSERT_EQ(plSndSetVolume(b, c.volume), PL_SND_OK);
    ASSERT_EQ(plSndSetPan(b, c.pan), PL_SND_OK);
    plSndAdvance(0.05);  // past the gain ramp
    const auto [l, r] = levels(0.2);
    EXPECT_NEAR(l - l0, c.left, 0.01) << c.volume << " " << c.pan;
    EXPECT_NEAR(r - r0, c.right, 0.01) << c.volume << " " << c.pan;
  }
  EXPECT_EQ(plSndSetVolume(b, 1), PL_SND_ERR_INVALIDPARAM);
  EXPECT_EQ(plSndSetPan(b, -10001), PL_SND_ERR_INVALIDPARAM);
  plSndBuffer flat = tone(0.1, 0);
  EXPECT_EQ(plSndSetPan(flat, 100), PL_SND_ERR_CONTROLUNAVAIL);
  EXPECT_EQ(plSndSetFrequency(flat, 22050), PL_SND_ERR_CONTROLUNAVAIL);
  plSndRelease(flat);
  plSndRelease(b);
}

TEST_F(PlSound, PositionsStopsEndsAndFrequency) {
  plSndBuffer b = tone(1.0);
  plSndPlay(b, false);
  plSndAdvance(0.25);
  plSndStop(b);
  EXPECT_FALSE(plSndIsPlaying(b));
  const uint32_t at = plSndGetPosition(b);
  EXPECT_NEAR(static_cast<double>(at), 0.25 * 44100 * 2, 2 * 256);
  plSndAdvance(0.25);
  EXPECT_EQ(plSndGetPosition(b), at);
  plSndPlay(b, false);  // goes on from where it stood
  plSndAdvance(0.5);
  EXPECT_GT(plSndGetPosition(b), at + 40000);
  plSndAdvance(0.3);
  EXPECT_FALSE(plSndIsPlaying(b));  // a one-shot ends by itself
  // Double the frequency: half the time.
  ASSERT_EQ(plSndSetFrequency(b, 88200), PL_SND_OK);
  uint32_t hz = 0;
  plSndGetFrequency(b, &hz);
  EXPECT_EQ(hz, 88200u);
  plSndSetPosition(b, 0);
  plSndPlay(b, false);
  plSndAdvance(0.48);
  EXPECT_TRUE(plSndIsPlaying(b));
  plSndAdvance(0.04);
  EXPECT_FALSE(plSndIsPlaying(b));
  EXPECT_EQ(plSndSetFrequency(b, 50), PL_SND_ERR_INVALIDPARAM);
  plSndRelease(b);
}

TEST_F(PlSound, DuplicatesShareSamplesAndPlayOnTheirOwn) {
  plSndBuffer a = tone(1.0);
  plSndBuffer d = plSndDuplicate(a);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(plSndBufferBytes(d), plSndBufferBytes(a));
  plSndPlay(a, true);
  plSndAdvance(0.1);
  EXPECT_FALSE(plSndIsPlaying(d));
  plSndPlay(d, false);
  plSndRelease(a);  // the samples stay with the duplicate
  plSndAdvance(0.1);
  EXPECT_TRUE(plSndIsPlaying(d));
  // Writing a buffer that plays is refused; stopped, it is heard.
  void *p1, *p2;
  uint32_t n1, n2;
  ASSERT_EQ(plSndLock(d, 0, 0, &p1, &n1, &p2, &n2), PL_SND_OK);
  EXPECT_EQ(n1, plSndBufferBytes(d));
  EXPECT_EQ(plSndUnlock(d, p1, n1, p2, n2), PL_SND_ERR_INVALIDCALL);
  plSndAdvance(1.0);
  std::fill_n(static_cast<uint8_t*>(p1), n1, 0);
  EXPECT_EQ(plSndUnlock(d, p1, n1, p2, n2), PL_SND_OK);
  plSndSetPosition(d, 0);
  plSndPlay(d, false);
  const auto [l, r] = levels(0.2);
  EXPECT_LT(l, -90);
  plSndRelease(d);
}

struct Music {
  long left = 44100 / 2;
  int ended = 0;
};

TEST_F(PlSound, MusicStreamsTellTheirEndOnce) {
  Music m;
  plSndStream s = plSndStreamOpen(
      44100, 1,
      [](void* u, int16_t* out, long frames) {
        auto* mu = static_cast<Music*>(u);
        const long n = std::min(frames, mu->left);
        for (long i = 0; i < n; ++i) out[i] = 4000;
        mu->left -= n;
        return n;
      },
      &m, [](void* u) { ++static_cast<Music*>(u)->ended; });
  ASSERT_NE(s, nullptr);
  plSndAdvance(0.2);
  EXPECT_EQ(m.left, 44100 / 2 - 4 * 2048);  // paused: only the queue filled
  plSndStreamPlay(s);
  plSndStreamSetGain(s, 0.5f);
  plSndAdvance(0.45);
  EXPECT_FALSE(plSndStreamFinished(s));
  plSndAdvance(0.1);
  EXPECT_TRUE(plSndStreamFinished(s));
  plSndAdvance(0.5);
  EXPECT_EQ(m.ended, 1);
  plSndStreamClose(s);
}

// A loopback device kept across a close is taken up again by the next open as if new: closed
// in between, its buffers released, nothing of the last session heard, its frame count from 0;
// turning keeping off closes it for good.
TEST_F(PlSound, AKeptLoopbackDeviceOpensAgainAsNew) {
  plSndBuffer b = tone(1.0);
  ASSERT_EQ(plSndPlay(b, true), PL_SND_OK);
  plSndAdvance(0.05);
  const auto [l0, r0] = levels(0.2);
  plSndKeepLoopback(true);
  for (int session = 0; session < 2; ++session) {
    plSndClose();  // the looping tone is still playing
    EXPECT_FALSE(plSndIsOpen());
    EXPECT_EQ(plSndLiveBuffers(), 0);
    EXPECT_STREQ(plSndDeviceKind(), "none");
    ASSERT_EQ(plSndOpen("loopback"), 1);
    EXPECT_STREQ(plSndDeviceKind(), "loopback");
    EXPECT_EQ(plSndRenderedFrames(), 0u);
    EXPECT_EQ(plSndOutputRate(), 44100);
    const auto [ls, rs] = levels(0.2);
    EXPECT_LT(ls, -90) << session;  // silence
    EXPECT_LT(rs, -90) << session;
    b = tone(1.0);
    ASSERT_EQ(plSndPlay(b, true), PL_SND_OK);
    plSndAdvance(0.05);
    const auto [l, r] = levels(0.2);
    EXPECT_NEAR(l, l0, 0.001) << session;
    EXPECT_NEAR(r, r0, 0.001) << session;
  }
  plSndClose();
  plSndKeepLoopback(false);
  ASSERT_EQ(plSndOpen("loopback"), 1);  // a new device
  EXPECT_EQ(plSndRenderedFrames(), 0u);
}

// With KORV3_SOUND_CAPTURE set, what the loopback device renders goes to a WAV file, appended
// at each close; the capture's seconds so far place what starts playing in it.
TEST(PlSoundCapture, TheLoopbackDeviceWritesWhatItRendersToTheFileAcrossOpens) {
  std::remove("capture.wav");
  ::setenv("KORV3_SOUND_CAPTURE", "capture.wav", 1);
  ASSERT_EQ(plSndOpen("loopback"), 1);
  std::vector<int16_t> s(44100 / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 441 * i / 44100.0));
  plSndBuffer b = plSndCreateBuffer({44100, 16, 1}, s.data(), static_cast<uint32_t>(s.size() * 2), 0);
  ASSERT_NE(b, nullptr);
  plSndAdvance(0.25);  // silence first
  EXPECT_NEAR(plSndCaptureSeconds(), 0.25, 1e-3);
  ASSERT_EQ(plSndPlay(b, false), 0);
  plSndAdvance(0.5);
  plSndClose();
  ASSERT_EQ(plSndOpen("loopback"), 1);
  EXPECT_NEAR(plSndCaptureSeconds(), 0.75, 1e-3) << "the second session goes on after the first";
  plSndAdvance(0.25);
  plSndClose();
  ::unsetenv("KORV3_SOUND_CAPTURE");

  std::ifstream in("capture.wav", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
  const size_t frames = (bytes.size() - 44) / 4;
  EXPECT_NEAR(static_cast<double>(frames), 44100.0, 2.0) << "a second of sound in all";
  uint32_t dataSize = 0;
  for (int i = 3; i >= 0; --i) dataSize = (dataSize << 8) | static_cast<uint8_t>(bytes[40 + i]);
  EXPECT_EQ(dataSize, bytes.size() - 44) << "the header's size follows the data";
  // Silent before the tone, loud while it plays, silent after.
  auto level = [&](double from, double to) {
    double sum = 0;
    size_t n = 0;
    for (size_t f = static_cast<size_t>(from * 44100); f < static_cast<size_t>(to * 44100) && f < frames; ++f, ++n) {
      const int16_t v = static_cast<int16_t>(static_cast<uint8_t>(bytes[44 + f * 4]) |
                                             (static_cast<uint8_t>(bytes[44 + f * 4 + 1]) << 8));
      sum += static_cast<double>(v) * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  };
  EXPECT_LT(level(0.0, 0.24), 10.0);
  EXPECT_GT(level(0.3, 0.7), 1000.0);
  EXPECT_LT(level(0.8, 1.0), 10.0);
}

}  // namespace
