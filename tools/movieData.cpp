// Makes the sample data set's drawn movies: movieData <data folder>
// common/movies/c4win.avi (the campaign's last movie: 320 x 240, RLE8, 1 s, no sound: a mech on
// a hill at sunrise) and attract.mpg (MPEG-1 with MP2 sound). The pictures are drawn by
// tools/movieScenes.h; the cut-scenes the engine renders come from tools/cutsceneData.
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
  moviewrite::Movie c4win;
  c4win.width = 320;
  c4win.height = 240;
  c4win.frames = 15;
  c4win.codec = moviewrite::Codec::Rle8;
  c4win.keyEvery = 5;
  c4win.picture = [](int f) { return moviescenes::victory(320, 240, f, 256); };
  bool ok = moviewrite::save(dir + "/c4win.avi", moviewrite::writeAvi(c4win));
#if KORV3_HAVE_LIBAV
  ok = ok && moviewrite::writeMpeg(dir + "/attract.mpg", 320, 240, 15, 60);
#endif
  if (!ok) std::fprintf(stderr, "movieData: could not write the sample movies under %s\n", dir.c_str());
  return ok ? 0 : 1;
}
