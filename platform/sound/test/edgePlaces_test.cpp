// Where a voice starts and stops in the capture of the run (KORV3_SOUND_CAPTURE): the sound
// layer names the very frame, so that a check of the capture can look at the edge itself; and a
// voice moved while it sounds (a sound played again on its busy voice) fades out where it was
// and in where it goes on instead of jumping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/plSound.h"

// A namespace of its own: the room's tests are compiled together, one unity file for several.
namespace edgeplacestest {

constexpr int kRate = 44100;
constexpr int16_t kLevel = 16000;
// A 5 ms fade over twice kLevel moves about 150 a frame; a jump moves 2 x kLevel.
constexpr int kMostStep = 300;

double dbGainOf(int hundredths) { return std::pow(10.0, hundredths / 2000.0); }

// A mono buffer at the device's rate: kLevel for its first half, -kLevel for its second.
plSndBuffer twoLevels(double seconds) {
  std::vector<int16_t> s(static_cast<size_t>(seconds * kRate), kLevel);
  for (size_t i = s.size() / 2; i < s.size(); ++i) s[i] = -kLevel;
  return plSndCreateBuffer({kRate, 16, 1}, s.data(), static_cast<uint32_t>(s.size() * 2), 0);
}

// The left channel of a 16-bit stereo WAV the capture wrote (its 44-byte header skipped).
std::vector<int> leftOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int> left;
  for (size_t i = 44; i + 3 < bytes.size(); i += 4)
    left.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8));
  return left;
}

TEST(PlSoundEdgePlaces, EachStartAndStopIsPlacedOnItsFrameOfTheCapture) {
  const std::string path = (std::filesystem::current_path() / "capture.wav").string();
  ASSERT_EQ(setenv("KORV3_SOUND_CAPTURE", path.c_str(), 1), 0);
  // Two opens of the device: the capture runs on across them, and so do its frames.
  int64_t starts[2] = {}, stops[2] = {}, restarts[2] = {};
  for (int open = 0; open < 2; ++open) {
    ASSERT_EQ(plSndOpen("loopback"), 1);
    EXPECT_EQ(plSndLastEdgeFrame(), open == 0 ? -1 : stops[0]) << "an edge before any voice";
    plSndBuffer b = twoLevels(0.2);
    ASSERT_NE(b, nullptr);
    plSndAdvance(0.0503);  // not a whole number of the device's slices
    ASSERT_EQ(plSndPlay(b, true), PL_SND_OK);
    starts[open] = plSndLastEdgeFrame();
    plSndAdvance(0.15);  // into the buffer's second half
    ASSERT_EQ(plSndSetPosition(b, 0), PL_SND_OK);
    restarts[open] = plSndLastEdgeFrame();
    plSndAdvance(0.03);
    ASSERT_EQ(plSndStop(b), PL_SND_OK);
    stops[open] = plSndLastEdgeFrame();
    plSndAdvance(0.03);
    EXPECT_EQ(plSndStop(b), PL_SND_OK);
    EXPECT_EQ(plSndLastEdgeFrame(), stops[open]) << "a voice stopped already stops nowhere again";
    plSndRelease(b);
    plSndClose();
  }
  unsetenv("KORV3_SOUND_CAPTURE");
  const std::vector<int> left = leftOf(path);
  const int64_t perOpen = 2218 + 6615 + 1323 + 1323;  // the frames each open rendered
  ASSERT_EQ(static_cast<int64_t>(left.size()), 2 * perOpen);
  for (int open = 0; open < 2; ++open) {
    const int64_t base = open * perOpen;
    const int64_t restart = base + 2218 + 6615;
    EXPECT_EQ(starts[open], base + 2218);
    EXPECT_EQ(restarts[open], restart);
    EXPECT_EQ(stops[open], restart + 1323);
    // Silence up to the start's frame, which is its fade's first (silent) one; sound after it.
    for (int64_t i = base; i <= starts[open]; ++i) ASSERT_EQ(left[i], 0) << "frame " << i << " before the start";
    EXPECT_NE(left[starts[open] + 1], 0) << "the voice starts on the frame after its first";
    // From the stop's frame the voice fades to silence within 5 ms.
    EXPECT_NE(left[stops[open]], 0) << "the stop's frame begins its fade-out";
    for (int64_t i = stops[open] + 221; i < base + perOpen; ++i)
      ASSERT_EQ(left[i], 0) << "frame " << i << " after the stop";
    // The restart from the second half (-kLevel) to the first (kLevel) never jumps.
    int most = 0;
    for (int64_t i = restart - 100; i < restart + 500; ++i) most = std::max(most, std::abs(left[i] - left[i - 1]));
    EXPECT_LE(most, kMostStep) << "the restart jumped";
    EXPECT_GT(left[restart + 400], kLevel / 2) << "the restart plays the buffer from its start";
  }
}

// A sound that starts at silence but sets in at once with large steps (a crack, a rasp) fades
// in as a start far from silence does; a quiet one, or a tone rising from a zero crossing, plays
// as it is.
TEST(PlSoundEdgePlaces, ASoundThatLeapsFromSilenceFadesIn) {
  ASSERT_EQ(plSndOpen("loopback"), 1);
  const struct {
    const char* what;
    int16_t swing;  // the samples after the first (0) alternate between +swing and -swing
    int volume;
    bool fades;
  } cases[] = {
      {"a loud crack", 8000, 0, true},
      {"the crack 30 dB down", 8000, -3000, false},
      {"a faint rasp", 200, 0, false},
  };
  for (const auto& c : cases) {
    std::vector<int16_t> s(4410);
    for (size_t i = 1; i < s.size(); ++i) s[i] = static_cast<int16_t>(i % 2 ? c.swing : -c.swing);
    plSndBuffer b = plSndCreateBuffer({kRate, 16, 1}, s.data(), static_cast<uint32_t>(s.size() * 2), 0);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(plSndSetVolume(b, c.volume), PL_SND_OK);
    plSndCaptureStart();
    plSndAdvance(0.01);
    plSndPlay(b, false);
    plSndAdvance(0.02);
    const std::vector<int16_t> mix = plSndCaptureStop();
    const size_t at = 441 * 2;  // the start's frame, left channel
    ASSERT_GT(mix.size(), at + 600);
    // Its third frame: a tenth of its swing, or less, while it fades in; the swing itself if not.
    const int third = std::abs(mix[at + 4]);
    if (c.fades)
      EXPECT_LT(third, c.swing / 10) << c.what;
    else
      EXPECT_GT(third, c.swing * dbGainOf(c.volume) * 0.9) << c.what;
    plSndRelease(b);
  }
  plSndClose();
}

}  // namespace edgeplacestest
