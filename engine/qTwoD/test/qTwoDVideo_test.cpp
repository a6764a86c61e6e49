// The video element on the AVI player: the frame of the elapsed time, looping, drawn at the
// element's place; movies without frames or without a file draw nothing.
#include "../../../tools/movieWrite.h"
#include "qFMV.h"
#include "twodFixture.h"

namespace {

using namespace twodtest;

class VideoElementTest : public ScreenTest {
 protected:
  // The screen's rectangle at (x, y) of the movie's size.
  static std::vector<uint16_t> region(int x0, int y0, int w, int h) {
    std::vector<uint16_t> out;
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) out.push_back(at(x, y));
    return out;
  }
  static std::vector<uint16_t> frame(int w, int h, int n) {
    const moviewrite::Picture p = moviewrite::pattern(w, h, n);
    std::vector<uint16_t> out;
    for (const moviewrite::Rgb& c : p.rgb) out.push_back(rgb(c.r, c.g, c.b));
    return out;
  }
};

TEST_F(VideoElementTest, ShowsTheFrameOfTheElapsedTimeAndLoops) {
  moviewrite::Movie m;
  m.width = 41;  // lines of 44 pixels in the frame image
  m.height = 30;
  m.frames = 30;
  m.soundRate = 11025;
  ASSERT_TRUE(moviewrite::save("loop.avi", moviewrite::writeAvi(m)));
  clear(rgb(0, 0, 90));
  CQTwoDVideo video;
  video.SetPosition(100, 50);
  video.Open("loop.avi");
  ASSERT_NE(video.player, nullptr);
  EXPECT_EQ(video.player->FrameImage()->stride, 44);
  EXPECT_EQ(video.backgroundRect.right, 141);
  struct Step {
    float dt;  // the update's frame time; the frame shown is that of the time before it
    int frame;
  } steps[] = {{2.0f, 0}, {0.5f, 0}, {0.25f, 7}, {0.5f, 11}, {1.0f, 18}, {0.0f, 3}};
  for (const Step& s : steps) {
    video.Update(s.dt);
    EXPECT_EQ(video.player->lastDecoded, s.frame) << "at " << video.elapsed - s.dt;
    EXPECT_EQ(region(100, 50, 41, 30), frame(41, 30, s.frame)) << "frame " << s.frame;
  }
  EXPECT_EQ(at(99, 50), rgb(0, 0, 90));
  EXPECT_EQ(at(141, 79), rgb(0, 0, 90));
}

TEST_F(VideoElementTest, MoviesWithoutFramesDrawNothing) {
  moviewrite::Movie m;
  m.frames = 0;
  ASSERT_TRUE(moviewrite::save("empty.avi", moviewrite::writeAvi(m)));
  clear(rgb(1, 2, 3));
  const std::vector<uint16_t> before = snapshot();
  for (const char* name : {"empty.avi", "missing.avi"}) {
    CQTwoDVideo video;
    video.Open(name);
    video.SetPosition(10, 10);
    video.Update(0.5f);
    video.Update(0.5f);
    EXPECT_EQ(snapshot(), before) << name;
  }
}

}  // namespace
