// MPEG movies played into the game's window: every picture decoded headless, the last one
// kept and shown, Esc ending a play, device errors, and a script going on after the movie.
#include <cstdlib>

#include "../../../tools/soundSynth.h"
#include "fmvFixture.h"

#if KORV3_HAVE_LIBAV

namespace {

using namespace fmvtest;

class MciTest : public MovieTest {
 protected:
  void SetUp() override {
    MovieTest::SetUp();
    ASSERT_TRUE(moviewrite::writeMpeg("clip.mpg", kW, kH, 15, kFrames));
  }
  static constexpr int kW = 96, kH = 64, kFrames = 20;
};

// The mean of each channel over 8 x 8 blocks of two 5-6-5 pictures differ by at most tol
// (in 8-bit steps).
testing::AssertionResult sameByRegion(const Image* got, const std::vector<uint16_t>& want, int w, int h, int tol) {
  for (int by = 0; by + 8 <= h; by += 8)
    for (int bx = 0; bx + 8 <= w; bx += 8) {
      long sum[2][3]{};
      for (int y = by; y < by + 8; ++y)
        for (int x = bx; x < bx + 8; ++x) {
          const uint16_t p[2] = {got->pixels[static_cast<size_t>(y) * got->stride + x],
                                 want[static_cast<size_t>(y) * w + x]};
          for (int k = 0; k < 2; ++k) {
            sum[k][0] += (p[k] >> 11) << 3;
            sum[k][1] += ((p[k] >> 5) & 63) << 2;
            sum[k][2] += (p[k] & 31) << 3;
          }
        }
      for (int c = 0; c < 3; ++c)
        if (std::labs(sum[0][c] - sum[1][c]) / 64 > tol)
          return testing::AssertionFailure() << "block (" << bx << ", " << by << ") channel " << c << ": "
                                             << sum[0][c] / 64 << " against " << sum[1][c] / 64;
    }
  return testing::AssertionSuccess();
}

TEST_F(MciTest, HeadlessPlayDecodesEveryPictureAndKeepsTheLast) {
  CQMciMovie movie("clip.mpg", window);
  movie.SetDestination({0, 0, 640, 480});
  ASSERT_EQ(movie.Play(0, -1, 0), 0);
  EXPECT_EQ(movie.framesShown, kFrames);
  EXPECT_FALSE(movie.broken);
  ASSERT_EQ(movie.lastFrame.width, kW);
  EXPECT_TRUE(sameByRegion(&movie.lastFrame, pattern565(kW, kH, kFrames - 1), kW, kH, 12));
  // The picture fills the destination: the movie's top-left block lands scaled at the corner.
  EXPECT_EQ(at(2, 2), movie.lastFrame.pixels[0]);
  EXPECT_EQ(movie.Close(), 0);
  // From and to, in milliseconds, pick the pictures between.
  ASSERT_EQ(movie.Play(400, 800, 0), 0);
  EXPECT_EQ(movie.framesShown, 7);  // pictures at 6/15 .. 12/15 s
}

void pressEscapeAtFive(CQMciMovie*, int frame) {
  if (frame == 5) plInScriptKey(1, true);
  if (frame == 6) plInScriptKey(1, false);
}

// Esc ends the movie; the script goes on with its next step (the Esc was the movie's), and
// both display pages keep the movie's last picture.
TEST_F(MciTest, EscapeEndsTheMovieAndTheScriptGoesOn) {
  moviewrite::Movie m;
  m.frames = 3;
  write("after.avi", m);
  CQFmvScript script(nullptr, nullptr, window);
  auto* mci = new CQFmvMciStep(window, ".", "clip.mpg");
  mci->movie->onFrame = pressEscapeAtFive;
  auto* avi = new CQFmvAviStep(".", "after.avi", 0);
  ASSERT_TRUE(script.AddStep(mci));
  ASSERT_TRUE(script.AddStep(avi));
  const uint32_t presented = qVidFrameNumber;
  ASSERT_TRUE(script.Start());  // plays the movie, blocking
  EXPECT_TRUE(mci->movie->broken);
  EXPECT_EQ(mci->movie->framesShown, 5);
  EXPECT_EQ(qVidFrameNumber - presented, 5u);
  const uint16_t corner = mci->movie->lastFrame.pixels[0];
  qInPoll(0);
  EXPECT_TRUE(script.Update());                // the movie step ends; the AVI step begins
  EXPECT_EQ(qVidFrameNumber - presented, 7u);  // the last picture presented on both pages
  EXPECT_EQ(at(2, 2), corner);
  ASSERT_NE(avi->player, nullptr);
  EXPECT_TRUE(script.Update());
  EXPECT_EQ(avi->player->lastDecoded, 0);
}

// A script read from fmv.qrd plays its movie steps in order to the end.
TEST_F(MciTest, ScriptFromTheDefinitionFile) {
  moviewrite::Movie m;
  m.frames = 2;
  write("after.avi", m);
  std::ofstream("fmv.qrd") << "FMV_PATH \".\"\nATTRACT ( ( PLAYMCI \"clip.mpg\" ) ( SHOWIMAGE \"x\" ) "
                              "( PLAYAVI \"after.avi\" 0 ) )\nBAD ( ( PLAYMCI \"clip.mpg\" ) 7 )\n";
  CQFmvScript script(nullptr, nullptr, window);
  EXPECT_EQ(script.Load("fmv.qrd", "ATTRACT"), 3);
  ASSERT_TRUE(script.Start());
  int updates = 0;
  while (script.Update() && updates < 1000) {
    plTimeAdvanceMicros(20000);
    ++updates;
  }
  EXPECT_GT(updates, 2);
  EXPECT_LT(updates, 1000);
  CQFmvScript bad(nullptr, nullptr, window);
  EXPECT_EQ(bad.Load("fmv.qrd", "BAD"), 0);
  EXPECT_EQ(qErrCount("Error in parsing fmv actions:  file=fmv.qrd, tag=BAD"), 1);
  EXPECT_EQ(CQFmvScript(nullptr, nullptr, window).Load("nothere.qrd", "ATTRACT"), -1);
}

TEST_F(MciTest, DeviceErrorsAreReported) {
  const soundsynth::Format f{};
  ASSERT_TRUE(
      moviewrite::save("tone.wav", soundsynth::wav(f, soundsynth::pcm(f, soundsynth::tone(f, 0.2, {{440, 0.5}})))));
  struct Case {
    const char* file;
  } cases[] = {{"missing.mpg"}, {"tone.wav"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    qErrClearRecords();
    CQMciMovie movie(c.file, window);
    EXPECT_NE(movie.Play(0, -1, 0), 0);
    EXPECT_EQ(movie.framesShown, 0);
    ASSERT_EQ(qErrRecords().size(), 1u);
    EXPECT_EQ(qErrRecords()[0].file, "qFMV\\fmv_main");
    EXPECT_EQ(qErrRecords()[0].errClass, 0x200);
    EXPECT_LE(qErrRecords()[0].message.size(), 128u);
  }
}

}  // namespace

#endif
