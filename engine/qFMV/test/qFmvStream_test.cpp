// The AVI player and its step: the picture following the streamed sound, catching up after a
// long frame, frame numbers of fractional rates, and movies the player refuses.
#include <cmath>
#include <map>

#include "fmvFixture.h"
#include "media/plAvi.h"

namespace {

using namespace fmvtest;
using moviewrite::Codec;
using moviewrite::Movie;

Movie campaignLike() {
  Movie m;
  m.width = 80;
  m.height = 60;
  m.frames = 30;  // 2 s at 15 fps
  m.soundRate = 22050;
  m.soundBufferSize = 22050;  // H: half a second of 16-bit mono
  return m;
}

// The movie's sound is streamed and leads the picture: at 60 game frames a second each movie
// frame is decoded once and shown about four game frames, and the halves of the sound buffer
// are refilled where the play position says.
TEST_F(MovieTest, StreamedSoundLeadsThePicture) {
  CQFmvAviStep step(".", write("campaign.avi", campaignLike()).c_str(), 1);
  step.Begin(0.0);
  ASSERT_NE(step.player, nullptr);
  ASSERT_TRUE(step.player->HasAudio());
  EXPECT_EQ(step.player->halfSize, 22050u);
  std::map<int, int> shown;  // frame -> game frames it stayed on screen
  double elapsed = 0.0;
  int atOneSecond = -1;
  bool going = true;
  for (int n = 0; going && n < 200; ++n) {
    going = step.Update(elapsed);
    if (n == 60) atOneSecond = step.player->lastDecoded;
    ++shown[step.player->lastDecoded];
    tick(1.0f / 60.0f);
    elapsed += 1.0 / 60.0;
  }
  EXPECT_FALSE(going);
  EXPECT_EQ(atOneSecond, 15);
  EXPECT_EQ(step.player->hurriedCount, 0);
  EXPECT_EQ(step.player->decodedCount, 30);
  for (auto [frame, games] : shown) {
    if (frame == 29) continue;  // the last frame ends the movie
    EXPECT_GE(games, 3) << "frame " << frame;
    EXPECT_LE(games, 5) << "frame " << frame;
  }
  // The second half is refilled while the first plays (from its byte 0, where the sound wraps
  // round), the first while the second plays.
  ASSERT_GE(step.player->refills.size(), 3u);
  for (size_t i = 0; i < step.player->refills.size(); ++i) {
    const auto [position, half] = step.player->refills[i];
    EXPECT_EQ(half, i % 2 == 0 ? 1 : 0);
    if (half == 1) {
      EXPECT_GE(position, 0);
      EXPECT_LT(position, 22050);
    } else {
      EXPECT_GT(position, 22050);
    }
  }
  // The picture is the movie's own last frame.
  EXPECT_EQ(pixelsOf(step.player->FrameImage()), pattern565(80, 60, 29));
  step.End();
  EXPECT_EQ(step.player, nullptr);
}

// A game frame of one second on an RLE movie without sound: the next update shows frame 15,
// decoding 10..14 in hurry-up mode from the key frame before.
TEST_F(MovieTest, ALongFrameCatchesUpFromTheKeyFrame) {
  Movie m;
  m.codec = Codec::Rle8;
  m.frames = 30;
  m.keyEvery = 10;
  CQFmvAviStep step(".", write("c1m1.avi", m).c_str(), 1);
  step.Begin(0.0);
  ASSERT_FALSE(step.player->HasAudio());
  EXPECT_TRUE(step.Update(5.0));  // the first update starts the clock
  EXPECT_EQ(step.player->lastDecoded, 0);
  EXPECT_TRUE(step.Update(6.0));
  EXPECT_EQ(step.player->lastDecoded, 15);
  EXPECT_EQ(step.player->hurriedCount, 5);
  EXPECT_EQ(step.player->decodedCount, 2);
  EXPECT_EQ(pixelsOf(step.player->FrameImage()), pattern565(64, 48, 15, 256));
  // Frames close behind the last one decode in order without hurrying.
  EXPECT_TRUE(step.Update(6.0 + 2.0 / 15 + 0.01));
  EXPECT_EQ(step.player->lastDecoded, 17);
  EXPECT_EQ(step.player->hurriedCount, 6);
  EXPECT_EQ(pixelsOf(step.player->FrameImage()), pattern565(64, 48, 17, 256));
  // Past the end the movie is over.
  EXPECT_FALSE(step.Update(30.0));
}

// Asked for a frame that stands just before a key frame, the player shows the key frame in
// its place, whether it fell behind or plays in order: nothing before the key frame is
// decoded. The next frame asked for is then already in the picture.
TEST_F(MovieTest, AKeyFrameJustAheadIsShownAtOnce) {
  const struct {
    int before;  // the frame shown before (0: only the first)
    int hurried;
    int decoded;
  } cases[] = {{0, 0, 2}, {18, 8, 3}};  // behind; in order (18 hurries 10..17 from its key frame)
  for (const auto& c : cases) {
    Movie m;
    m.codec = Codec::Rle8;
    m.frames = 30;
    m.keyEvery = 10;
    CQFmvAviStep step(".", write("c1m1.avi", m).c_str(), 1);
    step.Begin(0.0);
    EXPECT_TRUE(step.Update(5.0));
    EXPECT_EQ(step.player->lastDecoded, 0);
    if (c.before) {
      EXPECT_TRUE(step.Update(5.0 + c.before / 15.0 + 0.01));
      EXPECT_EQ(step.player->lastDecoded, c.before);
    }
    EXPECT_TRUE(step.Update(5.0 + 19.0 / 15 + 0.01));  // frame 19; frame 20 is a key frame
    EXPECT_EQ(step.player->lastDecoded, 20) << c.before;
    EXPECT_EQ(step.player->hurriedCount, c.hurried) << c.before;
    EXPECT_EQ(step.player->decodedCount, c.decoded) << c.before;
    EXPECT_EQ(pixelsOf(step.player->FrameImage()), pattern565(64, 48, 20, 256)) << c.before;
    EXPECT_TRUE(step.Update(5.0 + 20.0 / 15 + 0.01));
    EXPECT_EQ(step.player->lastDecoded, 20) << c.before;
    EXPECT_EQ(step.player->decodedCount, c.decoded) << c.before;
    step.End();
  }
}

// Frame numbers come from rate and scale: a 29.97 fps movie is on frame 1798 after a minute
// (an integer rate of 29 would be 58 frames behind), and integral rates give floor(t x fps).
TEST_F(MovieTest, FrameNumbersFromRateAndScale) {
  struct Case {
    uint32_t rate, scale;
    double seconds;
    int frame;
  } cases[] = {
      {30000, 1001, 60.0, 1798}, {30000, 1001, 1.0, 29}, {15, 1, 1.0, 15},           {15, 1, 0.999, 14},
      {15, 1, 2.5, 37},          {25, 1, 0.04, 1},       {1000000, 40000, 3.99, 99}, {15, 1, 0.0, 0},
  };
  for (const Case& c : cases) {
    Movie m;
    m.frames = 2;
    m.width = 8;
    m.height = 8;
    m.rate = c.rate;
    m.scale = c.scale;
    const std::string name = write("rate.avi", m);
    CQAviPlayer p(name.c_str(), 0);
    ASSERT_TRUE(p.HasVideo());
    EXPECT_EQ(p.FrameAt(c.seconds), c.frame) << c.rate << "/" << c.scale << " at " << c.seconds;
  }
}

// Movies the player refuses, or plays without their sound, with a report naming the file.
TEST_F(MovieTest, RefusedStreamsAreReported) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    bool video, audio;
    const char* report;
  } cases[] = {
      {"video scale 0",
       [](std::vector<uint8_t>& b) { moviewrite::set32(b, moviewrite::findChunk(b, "strh") + 8 + 20, 0); }, false,
       false, "Cannot Read AVI Stream Info"},
      {"video rate 0",
       [](std::vector<uint8_t>& b) { moviewrite::set32(b, moviewrite::findChunk(b, "strh") + 8 + 24, 0); }, false,
       false, "Cannot Read AVI Stream Info"},
      {"sound sample size 0",
       [](std::vector<uint8_t>& b) { moviewrite::set32(b, moviewrite::findChunk(b, "strh", 1) + 8 + 44, 0); }, true,
       false, "Cannot Read AVI Sound Stream Info"},
      {"sound rate 0",
       [](std::vector<uint8_t>& b) { moviewrite::set32(b, moviewrite::findChunk(b, "strf", 1) + 8 + 4, 0); }, true,
       false, "Cannot Read AVI Sound Stream Info"},
      {"sound not PCM", [](std::vector<uint8_t>& b) { b[moviewrite::findChunk(b, "strf", 1) + 8] = 0x55; }, true, false,
       "not PCM"},
      {"unknown codec",
       [](std::vector<uint8_t>& b) {
         const size_t f = moviewrite::findChunk(b, "strf") + 8;
         moviewrite::set32(b, f + 16, plFourCC('Z', 'Z', 'Z', 'Z'));
         moviewrite::set32(b, moviewrite::findChunk(b, "strh") + 8 + 4, plFourCC('Z', 'Z', 'Z', 'Z'));
       },
       false, false, "Cannot Decompress AVI Video Stream"},
      {"not a movie", [](std::vector<uint8_t>& b) { b.resize(40); }, false, false, "Cannot Open AVI File"},
  };
  Movie m = campaignLike();
  m.frames = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qErrClearRecords();
    std::vector<uint8_t> b = moviewrite::writeAvi(m);
    c.damage(b);
    ASSERT_TRUE(moviewrite::save("bad.avi", b));
    CQAviPlayer p("bad.avi", 1);
    EXPECT_EQ(p.HasVideo(), c.video);
    EXPECT_EQ(p.HasAudio(), c.audio);
    ASSERT_EQ(qErrCount(c.report), 1);
    const qErrRecord& r = qErrRecords().back();
    EXPECT_NE(r.message.find("bad.avi"), std::string::npos) << r.message;
    EXPECT_EQ(r.file, "qFMV\\fmv_stream");
    EXPECT_EQ(r.errClass, 0x400);
    if (!c.video) {
      EXPECT_EQ(p.DecodeFrame(0), 0);
    } else {
      // Without sound the caller's frame is shown.
      EXPECT_EQ(p.DecodeFrame(2), 3);
      EXPECT_EQ(p.lastDecoded, 2);
    }
  }
}

// A player with its sound loaded whole shows the frame asked for; its sound starts on the
// first decode and loops.
TEST_F(MovieTest, WholeSoundPlayerShowsTheFrameAskedFor) {
  CQAviPlayer p(write("whole.avi", campaignLike()).c_str(), 0);
  ASSERT_TRUE(p.HasAudio());
  EXPECT_TRUE(p.refills.empty());
  EXPECT_EQ(p.DecodeFrame(7), 8);
  EXPECT_EQ(p.lastDecoded, 7);
  for (int i = 0; i < 180; ++i) tick(1.0f / 60.0f);  // 3 s: past the 2 s track, looping
  EXPECT_EQ(p.DecodeFrame(3), 4);
  EXPECT_EQ(p.lastDecoded, 3);
  EXPECT_EQ(pixelsOf(p.FrameImage()), pattern565(80, 60, 3));
  EXPECT_EQ(qSndIsPlaying(&p.sound->firstVoice), 1);
}

// Suggested buffer sizes of 0 or beyond the file become one second of sound (whole blocks)
// and the largest frame; others are rounded down to whole blocks.
TEST_F(MovieTest, SuggestedBufferSizes) {
  struct Case {
    uint32_t sound, video;
    uint32_t half;
    bool largestFrame;
  } cases[] = {
      {0, 0, 44100, true},
      {0xFFFFFFF0u, 0xFFFFFFF0u, 44100, true},
      {22051, 20000, 22050, false},
      {1, 1, 2, true},
  };
  Movie m = campaignLike();
  m.frames = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sound << " " << c.video);
    std::vector<uint8_t> b = moviewrite::writeAvi(m);
    moviewrite::set32(b, moviewrite::findChunk(b, "strh", 1) + 8 + 36, c.sound);
    moviewrite::set32(b, moviewrite::findChunk(b, "strh") + 8 + 36, c.video);
    ASSERT_TRUE(moviewrite::save("sizes.avi", b));
    CQAviPlayer p("sizes.avi", 1);
    ASSERT_TRUE(p.HasAudio());
    EXPECT_EQ(p.halfSize, c.half);
    EXPECT_EQ(p.inputBuffer.size(), c.largestFrame ? p.videoStream->largestChunk : c.video);
    EXPECT_EQ(p.DecodeFrame(0), 1);
  }
}

TEST_F(MovieTest, AMissingMovieEndsItsStepAtOnce) {
  CQFmvAviStep step("..\\movies", "nothere.avi", 1);
  EXPECT_EQ(step.path, nullptr);
  step.Begin(0.0);
  EXPECT_FALSE(step.Update(0.0));
  step.End();
}

}  // namespace
