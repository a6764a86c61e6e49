// Movie scripts read from fmv.qrd: waits, fades, blurs, sounds and pictures run on the tick
// clock, skipped by their keys, started again after Stop(0); bad steps are reported and left
// out.
#include <fstream>
#include <string>

#include "../../../tools/soundSynth.h"
#include "fmvFixture.h"

namespace {

using namespace fmvtest;

class ScriptTest : public MovieTest {
 protected:
  // A script of one section written to fmv.qrd; the number Load returned.
  int load(CQFmvScript& script, const std::string& section) {
    std::ofstream("fmv.qrd") << "FMV_PATH \".\"\nS " << section << "\n";
    return script.Load("fmv.qrd", "S");
  }
  static void fill(uint16_t pixel) {
    for (int y = 0; y < qVidGetDisplayHeight(); ++y)
      for (int x = 0; x < qVidGetDisplayWidth(); ++x)
        reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(qVidGetDisplayPixels()) +
                                    static_cast<size_t>(y) * qVidGetDisplayPitch())[x] = pixel;
  }
  static void advance(double seconds) { plTimeAdvanceMicros(static_cast<uint64_t>(seconds * 1e6)); }
};

TEST_F(ScriptTest, AWaitThenAMissingSoundEndsOnTheUpdateAfterTwoSeconds) {
  CQFmvScript script(nullptr, nullptr, window);
  ASSERT_EQ(load(script, "( ( WAIT 2.0 ) ( PLAYSOUND \"boom\" ) )"), 2);
  ASSERT_TRUE(script.Start());
  for (int i = 0; i < 3; ++i) {
    advance(0.5);
    EXPECT_TRUE(script.Update());
    EXPECT_NE(dynamic_cast<CQFmvWaitStep*>(script.Current()), nullptr) << "still waiting at " << 0.5 * (i + 1);
  }
  advance(0.5);
  EXPECT_TRUE(script.Update());  // two seconds: the wait ends, the sound step begins (no sound)
  EXPECT_NE(dynamic_cast<CQFmvSoundStep*>(script.Current()), nullptr);
  advance(0.02);
  EXPECT_TRUE(script.Update());
  EXPECT_EQ(script.Current(), nullptr) << "the sound step ended on the next update";
  EXPECT_FALSE(script.Update());
}

// Voices playing now (a snapshot's first entry holds the master volume).
int voicesPlaying() {
  qList* playing = qSndListPlaying();
  const int n = playing ? playing->count - 1 : 0;
  qSndFreeList(playing);
  return n;
}

TEST_F(ScriptTest, EscapeEndsTheScriptAndSilencesEverything) {
  // A sound of the movies' set "FMV", long enough to be still playing.
  const soundsynth::Format f{};
  ASSERT_TRUE(
      moviewrite::save("boom.wav", soundsynth::wav(f, soundsynth::pcm(f, soundsynth::tone(f, 3.0, {{440, 0.5}})))));
  qSndShutdown();
  ASSERT_EQ(qSndInit(nullptr), 1);
  std::ofstream("sounds.qrd") << "SYNTAX 2 SOUND_PATH \".\" SETS ( \"FMV\" ( ( \"boom\" \"boom.wav\" ) ) )";
  ASSERT_EQ(qSndOpen(nullptr, "sounds.qrd", nullptr, 0), 1);
  CQFmvScript script(nullptr, nullptr, window);
  ASSERT_EQ(load(script, "( ( PLAYSOUND \"boom\" ) ( WAIT 5.0 ) ( WAIT 1.0 ) )"), 3);
  ASSERT_TRUE(script.Start());
  advance(0.5);
  tick(0.5f);
  EXPECT_TRUE(script.Update());
  EXPECT_EQ(voicesPlaying(), 1) << "the sound plays";
  plInScriptKey(1, true);
  qInPoll(0);
  advance(0.02);
  EXPECT_FALSE(script.Update());
  EXPECT_EQ(script.Current(), nullptr);
  EXPECT_EQ(voicesPlaying(), 0);
  plInScriptKey(1, false);
  qInPoll(0);
  // Stopped with 0, the script runs again from its first step.
  script.Stop(0);
  ASSERT_TRUE(script.Start());
  advance(1.0);
  EXPECT_TRUE(script.Update());
  EXPECT_TRUE(script.Update());
  EXPECT_NE(dynamic_cast<CQFmvWaitStep*>(script.Current()), nullptr);
}

TEST_F(ScriptTest, AFadeOutOverTwoSecondsIsHalfWayAtOneSecond) {
  const uint16_t white = rgb565(255, 255, 255);
  fill(white);
  CQFmvScript script(nullptr, nullptr, window);
  ASSERT_EQ(load(script, "( ( FADEOUT ( 0 0 0 ) 2.0 1.0 ) )"), 1);
  ASSERT_TRUE(script.Start());
  auto* fade = dynamic_cast<CQFmvFadeStep*>(script.Current());
  ASSERT_NE(fade, nullptr);
  advance(1.0);
  EXPECT_TRUE(script.Update());
  EXPECT_NEAR(fade->level, 0.5, 0.005);  // the tick clock counts whole milliseconds
  // Toward black at the level: every channel keeps trunc((1 - level) x 32) / 32 of itself.
  const int keep = static_cast<int>((1.0 - fade->level) * 32);
  EXPECT_EQ(at(10, 10), (31 * keep / 32) << 11 | (63 * keep / 32) << 5 | (31 * keep / 32));
  advance(0.9);
  EXPECT_TRUE(script.Update());
  advance(0.2);
  EXPECT_TRUE(script.Update());  // past two seconds: the fade's last picture, and it ends
  EXPECT_EQ(script.Current(), nullptr);
  EXPECT_EQ(at(10, 10), 0);
}

TEST_F(ScriptTest, ABlurSpreadsAPointInOneUpdate) {
  fill(0);
  const int x = 100, y = 100;
  reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(qVidGetDisplayPixels()) +
                              static_cast<size_t>(y) * qVidGetDisplayPitch())[x] = rgb565(255, 255, 255);
  CQFmvBlurStep blur;
  blur.mode = 1;  // along rows
  blur.passes = 1;
  blur.Run();
  EXPECT_NE(at(x - 1, y), 0);
  EXPECT_NE(at(x + 1, y), 0);
  EXPECT_EQ(at(x, y - 1), 0);
  EXPECT_EQ(at(x, y + 1), 0);
}

TEST_F(ScriptTest, BadStepsAreReportedWithFileSectionAndStepAndLeftOut) {
  const struct {
    const char* step;
    const char* report;
  } cases[] = {
      {"( WAIT 2 )", "fmv.qrd, section S, step 1: the seconds are not a float"},
      {"( WAIT )", "fmv.qrd, section S, step 1: the seconds are not a float"},
      {"( FADEOUT ( 0 0 0 ) 0.0 1.0 )", "fmv.qrd, section S, step 1: a fade needs more than 0 seconds"},
      {"( FADEIN ( 0 0 ) 1.0 1.0 )", "fmv.qrd, section S, step 1: a fade needs ( red green blue ), seconds"},
      {"( PLAYSOUND \"s12345678901234567890123456789012345678901234567890\" )",
       "fmv.qrd, section S, step 1: the sound name is longer than 49 characters"},
      {"( BLITIMAGE \"x\" )", "fmv.qrd, section S, step 1: the position is not two ints"},
      {"( SHOWIMAGE \"x\" 1.0 2 )", "fmv.qrd, section S, step 1: the position is not two ints"},
      {"( BLUR \"two\" )", "fmv.qrd, section S, step 1: the passes are not an int"},
      {"( 7 )", "fmv.qrd, section S, step 1: no keyword"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    qErrClearRecords();
    CQFmvScript script(nullptr, nullptr, window);
    EXPECT_EQ(load(script, std::string("( ") + c.step + " ( WAIT 0.5 ) ( NOSUCHSTEP 1 ) )"), 3);
    EXPECT_EQ(reports(c.report), 1);
    ASSERT_TRUE(script.Start());
    EXPECT_NE(dynamic_cast<CQFmvWaitStep*>(script.Current()), nullptr) << "only the good step was added";
  }
  // A blur's passes all run within one frame: a count beyond 64 is held there, with a report.
  for (const int passes : {64, 65, 2000000000}) {
    SCOPED_TRACE(passes);
    qErrClearRecords();
    CQFmvScript script(nullptr, nullptr, window);
    ASSERT_EQ(load(script, "( ( BLURH " + std::to_string(passes) + " ) )"), 1);
    ASSERT_TRUE(script.Start());
    auto* blur = dynamic_cast<CQFmvBlurStep*>(script.Current());
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->passes, 64);
    const std::string report =
        "fmv.qrd, section S, step 1: " + std::to_string(passes) + " blur passes are more than 64; 64 are made";
    EXPECT_EQ(reports(report.c_str()), passes > 64 ? 1 : 0);
  }
  // A missing picture makes its step do nothing: it ends at once.
  CQFmvScript script(nullptr, nullptr, window);
  ASSERT_EQ(load(script, "( ( SHOWIMAGE \"nowhere\" ) )"), 1);
  const uint32_t presented = qVidFrameNumber;
  ASSERT_TRUE(script.Start());
  EXPECT_TRUE(script.Update());
  EXPECT_EQ(script.Current(), nullptr);
  EXPECT_EQ(qVidFrameNumber, presented);
}

}  // namespace
