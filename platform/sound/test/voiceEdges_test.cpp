// Voices that begin or end on a hard edge fade: the mix never jumps where a voice starts,
// resumes, is stopped, let go of or plays out on a sample far from silence; one that starts
// at silence plays its samples as they are. A music stream paused, resumed or closed while it
// sounds fades too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sound/plSound.h"

namespace {

constexpr int kEdgeRate = 44100;
constexpr int16_t kLevel = 16000;  // about half of full scale
// A fade of 5 ms over a level of kLevel moves it by about 73 a frame; a cut moves it by kLevel.
constexpr int kMostStep = 120;

class PlSoundEdges : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(plSndOpen("loopback"), 1); }
  void TearDown() override {
    plSndClose();
    EXPECT_EQ(plSndLiveBuffers(), 0);
  }
  // A mono 16-bit buffer at the device's rate holding one level throughout: every start and
  // end of it is a hard edge.
  static plSndBuffer level(double seconds) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * kEdgeRate), kLevel);
    return plSndCreateBuffer({kEdgeRate, 16, 1}, s.data(), static_cast<uint32_t>(s.size() * 2), 0);
  }
  // The largest step between two frames of the left channel of what `act` makes the device
  // render next, over `seconds`, and the frames rendered.
  template <class Act>
  static int mostStep(double seconds, Act act, std::vector<int16_t>* frames = nullptr) {
    plSndCaptureStart();
    plSndAdvance(0.01);  // silence first, so that a start jumps from it
    act();
    plSndAdvance(seconds);
    const std::vector<int16_t> mix = plSndCaptureStop();
    int most = 0;
    for (size_t i = 2; i + 1 < mix.size(); i += 2) most = std::max(most, std::abs(mix[i] - mix[i - 2]));
    if (frames)
      for (size_t i = 0; i < mix.size(); i += 2) frames->push_back(mix[i]);
    return most;
  }
};

TEST_F(PlSoundEdges, HardStartsStopsAndEndsFade) {
  plSndBuffer b = level(0.3);
  ASSERT_NE(b, nullptr);
  const struct {
    const char* what;
    void (*act)(plSndBuffer);
  } cases[] = {
      {"a start", [](plSndBuffer v) { plSndPlay(v, true); }},
      {"a stop", [](plSndBuffer v) { plSndStop(v); }},
      {"a resumption", [](plSndBuffer v) { plSndPlay(v, true); }},
      {"a one-shot playing out",
       [](plSndBuffer v) {
         plSndStop(v);
         plSndSetPosition(v, 0);
         plSndPlay(v, false);
       }},
  };
  for (const auto& c : cases) {
    const int step = mostStep(0.4, [&] { c.act(b); });
    EXPECT_LE(step, kMostStep) << c.what;
    EXPECT_GT(step, 0) << c.what << ": nothing was heard";
  }
  EXPECT_FALSE(plSndIsPlaying(b)) << "the one-shot played out";
  // Let go of while it sounds, too.
  plSndPlay(b, true);
  plSndAdvance(0.05);
  EXPECT_LE(mostStep(0.05, [&] { plSndRelease(b); }), kMostStep) << "a release";
}

TEST_F(PlSoundEdges, AStopIsToldAtOnceAndFadesAfter) {
  plSndBuffer b = level(1.0);
  plSndPlay(b, true);
  plSndAdvance(0.1);
  std::vector<int16_t> frames;
  mostStep(
      0.05,
      [&] {
        plSndStop(b);
        EXPECT_FALSE(plSndIsPlaying(b));
      },
      &frames);
  // The level goes on from the stop and falls to silence within the fade.
  ASSERT_GT(frames.size(), 441u + 300u);
  EXPECT_GT(frames[441], kLevel * 9 / 10) << "still sounding as the stop comes";
  EXPECT_EQ(frames[441 + 300], 0) << "silent once the fade is over";
  plSndRelease(b);
}

TEST_F(PlSoundEdges, AStartAtSilenceIsPlayedAsItIs) {
  std::vector<int16_t> s(4410);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 441 * i / kEdgeRate));
  plSndBuffer b = plSndCreateBuffer({kEdgeRate, 16, 1}, s.data(), static_cast<uint32_t>(s.size() * 2), 0);
  ASSERT_NE(b, nullptr);
  std::vector<int16_t> frames;
  mostStep(
      0.05, [&] { plSndPlay(b, false); }, &frames);
  size_t onset = 0;
  while (onset < frames.size() && frames[onset] == 0) ++onset;
  ASSERT_LT(onset + 20, frames.size());
  for (size_t i = 0; i < 20; ++i) EXPECT_NEAR(frames[onset + i], s[i + 1], 1) << i;
  plSndRelease(b);
}

// A music stream of one level throughout, paused, resumed and closed while it sounds: each
// fades (out to silence within a few ms, in to its level), and nothing is pulled once it is
// closed.
TEST_F(PlSoundEdges, AMusicStreamFadesAsItPausesResumesAndCloses) {
  struct Source {
    bool closed = false;
    int pulledAfterClose = 0;
  } source;
  plSndStream s = plSndStreamOpen(
      kEdgeRate, 1,
      [](void* user, int16_t* out, long frames) {
        auto* src = static_cast<Source*>(user);
        if (src->closed) ++src->pulledAfterClose;
        std::fill(out, out + frames, kLevel);
        return frames;
      },
      &source);
  ASSERT_NE(s, nullptr);
  plSndStreamSetGain(s, 1.0f);
  plSndStreamPlay(s);
  plSndAdvance(0.1);
  const struct {
    const char* what;
    bool heardAfter;  // its level is heard once the fade is over
    bool closes;
    void (*act)(plSndStream);
  } cases[] = {
      {"a pause", false, false, [](plSndStream st) { plSndStreamPause(st); }},
      {"a resumption", true, false, [](plSndStream st) { plSndStreamPlay(st); }},
      {"a pause and a resumption at once", true, false,
       [](plSndStream st) {
         plSndStreamPause(st);
         plSndStreamPlay(st);
       }},
      {"a close", false, true, [](plSndStream st) { plSndStreamClose(st); }},
  };
  for (const auto& c : cases) {
    std::vector<int16_t> frames;
    const int step = mostStep(
        0.05,
        [&] {
          source.closed = c.closes;
          c.act(s);
        },
        &frames);
    EXPECT_LE(step, kMostStep) << c.what;
    ASSERT_GT(frames.size(), 441u + 900u);
    EXPECT_NEAR(frames.back(), c.heardAfter ? kLevel : 0, 2) << c.what << ": the level once the fade is over";
    EXPECT_NEAR(frames[441 + 900], c.heardAfter ? kLevel : 0, 2) << c.what << ": the fade takes longer than 20 ms";
  }
  EXPECT_EQ(source.pulledAfterClose, 0) << "a closed stream was still pulled from";
}

}  // namespace
