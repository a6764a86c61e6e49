// Sounds start and stop without clicks: the capture of a run where the player hears them one
// at a time (data/sample/quietSound.keys: the menu's buttons, the briefing's music, the
// power-up, three weapon groups fired seconds apart, a jump, a torso twist, a shutdown and
// restart, a walk, an alpha strike's heat warning, the pause screen) has no jump between two
// samples where a voice starts or where one is stopped before its end that stands out of what
// played just before.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "playScenario.h"

namespace {

using integrationtest::EventsOf;
using integrationtest::GameEvent;

// The largest step between two neighbouring samples of the capture from `from` to `to` seconds.
double LargestStep(const playcheck::Sound& s, double from, double to) {
  const long a = std::max(1L, static_cast<long>(from * s.rate));
  const long b = std::min(static_cast<long>(s.samples.size()), static_cast<long>(to * s.rate) + 1);
  double most = 0;
  for (long i = a; i < b; ++i) most = std::max(most, static_cast<double>(std::fabs(s.samples[i] - s.samples[i - 1])));
  return most;
}

class SoundEdges : public integrationtest::PlayScenario {};

// Where a voice starts or is stopped (the event log's "sample": the frame of the capture its
// first sample, or the first of its fade-out, is mixed into), the capture moves no more from one
// sample to the next than it did in the 10 ms before, give or take a small step (kClick, well
// below the 0.05 to 0.13 of full scale the hard starts of the looping sounds made): a sound that
// begins or ends on a hard edge fades in or out. The 10 ms before hold a whole period of every
// sound above 100 Hz, and of the beam's 220 Hz hum twice: the largest step of a mix comes once a
// period of its loudest low sound (the hum's sawtooth drops once every 4.5 ms), and a shorter
// look back can fall between two such drops and take the next one, at the edge, for a click
// (in the alpha strike's loud mix, where two hums stop as two zaps start, the same run without
// the stops and the starts steps by as much there).
TEST_F(SoundEdges, FiringJumpingAndShuttingDownStartAndStopEverySoundWithoutAClick) {
  constexpr double kClick = 0.012;
  ASSERT_EQ(
      integrationtest::run(
          {KORV3_PROGRAM}, bin_,
          {home_, "KORV3_BACKEND=headless", "KORV3_INPUT_SCRIPT=" + ScriptPath("quietSound.keys"),
           "KORV3_EXIT_AFTER_FRAMES=30000", "KORV3_EVENT_LOG=" + EventsPath(), "KORV3_SOUND_CAPTURE=" + CapturePath()}),
      0)
      << Log();
  const playcheck::Sound capture = Capture();
  ASSERT_GT(capture.Seconds(), 30.0) << "no capture of the run";
  const auto events = Events();
  int starts = 0, stops = 0;
  for (const GameEvent& e : events) {
    const bool start = e.Kind() == "sound" && !e.Has("cue");
    const bool stop = e.Kind() == "stop";
    if (!(start || stop) || !e.Has("sample") || e.Number("sample") < 0) continue;
    const double at = e.Number("sample") / capture.rate;
    if (at < 0.011 || at + 0.01 > capture.Seconds()) continue;
    const double before = LargestStep(capture, at - 0.010, at - 0.0002);
    const double edge = LargestStep(capture, at - 0.0001, at + 0.0005);
    EXPECT_LE(edge, before + kClick) << (start ? "the start" : "the stop") << " of " << e["name"] << " at " << at
                                     << " s: a step of " << edge << " where " << before << " came before";
    (start ? starts : stops) += 1;
  }
  EXPECT_GT(starts, 30) << "the run's sounds were not logged";
  EXPECT_GT(stops, 3) << "no sound was stopped before its end (the beams, the jump jets, the engine)";
}

}  // namespace
