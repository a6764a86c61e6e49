// Makes the sample data set's drawn movie: movieData <data folder>
// common/movies/attract.mpg (the menu's attract loop: MPEG-1 with MP2 sound), where the movie
// libraries are there. The cut-scenes, the campaign's closing movie among them, are rendered by
// the engine in the sample worlds (tools/cutsceneData).
#include <cstdio>
#include <filesystem>
#include <string>

#include "movieWrite.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: movieData <data folder>\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/common/movies";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  bool ok = !ec;
#if KORV3_HAVE_LIBAV
  ok = ok && moviewrite::writeMpeg(dir + "/attract.mpg", 320, 240, 15, 60);
#endif
  if (!ok) std::fprintf(stderr, "movieData: could not write the sample movies under %s\n", dir.c_str());
  return ok ? 0 : 1;
}
