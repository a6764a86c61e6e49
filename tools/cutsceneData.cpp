// Makes the sample data set's cut-scenes, rendered by the engine in the sample worlds:
// cutsceneData <run folder>, after the worlds, the chassis and the sounds are made. Writes
// data/common/movies/campaign.avi, c1m1.avi to c1m4.avi and c4win.avi (320 x 240, 12 frames a
// second, 16-bit frames, 22050 Hz 16-bit sound; tools/cutsceneScenes.h) and says how long it
// took.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cutsceneScenes.h"
#include "movieWrite.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cutsceneData <run folder>\n");
    return 2;
  }
  const auto started = std::chrono::steady_clock::now();
  namespace fs = std::filesystem;
  const fs::path run = fs::absolute(argv[1]);
  const fs::path movies = run / "data" / "common" / "movies";
  std::error_code ec;
  fs::create_directories(movies, ec);
  const fs::path home = fs::current_path();
  fs::current_path(run / "bin", ec);
  if (ec) {
    std::fprintf(stderr, "cutsceneData: no run folder %s\n", run.string().c_str());
    return 1;
  }
  const bool speak = soundsynth::haveEspeak();
  int failed = 0;
  for (const cutscene::Movie& m : cutscene::movies()) {
    cutscene::Stage stage(m.scene);
    if (!stage.ok()) {
      std::fprintf(stderr, "cutsceneData: the world %s could not be loaded for %s\n", m.scene.kind, m.file);
      ++failed;
      continue;
    }
    moviewrite::Movie movie;
    movie.width = m.scene.width;
    movie.height = m.scene.height;
    movie.rate = static_cast<uint32_t>(m.scene.fps);
    movie.frames = m.scene.frames();
    movie.codec = moviewrite::Codec::Dib16;
    movie.soundRate = 22050;
    movie.soundPcm = cutscene::soundTrack(m, speak);
    movie.picture = [&stage](int f) { return stage.render(f); };
    if (!moviewrite::save((movies / m.file).string(), moviewrite::writeAvi(movie))) {
      std::fprintf(stderr, "cutsceneData: could not write %s\n", (movies / m.file).string().c_str());
      ++failed;
    }
  }
  fs::current_path(home, ec);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("cutsceneData: %zu cut-scenes rendered in %.1f s%s\n", cutscene::movies().size(), seconds,
              speak ? "" : " (espeak-ng is not installed: their voices are silent)");
  return failed ? 1 : 0;
}
