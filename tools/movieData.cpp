// Makes the sample data set's movies: movieData <data folder>
// common/movies/campaign.avi (320 x 240, 15 fps, 2 s, 24-bit frames, 22050 Hz 16-bit sound: a
// lance walking along a ridge at dusk), c1m1.avi (RLE8, a key frame every 10 frames: a mech
// crossing the valley towards the base), c4win.avi (the campaign's last movie: RLE8, 1 s, no
// sound: a mech on a hill at sunrise) and attract.mpg (MPEG-1 with MP2 sound). The pictures
// are drawn by tools/movieScenes.h.
#include <cstdio>
#include <filesystem>
#include <string>

#include "movieScenes.h"
#include "movieWrite.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: movieData <data folder>\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/common/movies";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  moviewrite::Movie campaign;
  campaign.width = 320;
  campaign.height = 240;
  campaign.frames = 30;
  campaign.soundRate = 22050;
  campaign.toneHz = 110;
  campaign.picture = [](int f) { return moviescenes::campaign(320, 240, f); };
  moviewrite::Movie c1m1;
  c1m1.width = 320;
  c1m1.height = 240;
  c1m1.frames = 45;
  c1m1.codec = moviewrite::Codec::Rle8;
  c1m1.keyEvery = 10;
  c1m1.picture = [](int f) { return moviescenes::mission(320, 240, f, 256); };
  moviewrite::Movie c4win;
  c4win.width = 320;
  c4win.height = 240;
  c4win.frames = 15;
  c4win.codec = moviewrite::Codec::Rle8;
  c4win.keyEvery = 5;
  c4win.picture = [](int f) { return moviescenes::victory(320, 240, f, 256); };
  bool ok = moviewrite::save(dir + "/campaign.avi", moviewrite::writeAvi(campaign)) &&
            moviewrite::save(dir + "/c1m1.avi", moviewrite::writeAvi(c1m1)) &&
            moviewrite::save(dir + "/c4win.avi", moviewrite::writeAvi(c4win));
#if KORV3_HAVE_LIBAV
  ok = ok && moviewrite::writeMpeg(dir + "/attract.mpg", 320, 240, 15, 60);
#endif
  if (!ok) std::fprintf(stderr, "movieData: could not write the sample movies under %s\n", dir.c_str());
  return ok ? 0 : 1;
}
