// KORV3_BENCH_OWN_MAIN
// Movie frames at 640 x 480: decoded into the 5-6-5 screen format and blitted scaled onto a
// 640 x 480 headless display, per frame, for 24-bit uncompressed AVI, RLE8 AVI (a key frame
// every 10 frames) and MPEG-1 (through the MPEG movie player, headless: no waiting).
// Last line: "movieFrame: dib D us, rle R us, mpeg M us per 640x480 frame".
#include <cstdio>
#include <string>

#include "../tools/movieWrite.h"
#include "core/plCore.h"
#include "qError.h"
#include "qFMV.h"
#include "qRender.h"
#include "qVideo.h"
#include "video/plVideo.h"

namespace {

constexpr int W = 640, H = 480, kFrames = 30, kRounds = 4;

intptr_t proc(void*, const plMsg&) { return 0; }

// Microseconds per frame of decoding every frame of the movie kRounds times, each blitted.
double aviPerFrame(const std::string& path) {
  CQAviPlayer player(path.c_str(), 0);
  if (!player.HasVideo()) return -1;
  const VidRect dest{0, 0, W, H};
  const uint64_t t0 = plTimeMicros();
  for (int r = 0; r < kRounds; ++r)
    for (int n = 0; n < player.FrameCount(); ++n) {
      player.DecodeFrame(n);
      qVidDriver.BlitImage(player.FrameImage(), 0, nullptr, &dest);
    }
  return static_cast<double>(plTimeMicros() - t0) / (kRounds * player.FrameCount());
}

}  // namespace

int main() {
  if (!plCoreInit()) return 1;
  qErrSetEcho(0);
  plVidRequestPixelFormat({});
  plWindow window = plWindowCreate("movieFrame", "movieFrame", plRect{0, 0, W, H}, proc, nullptr);
  qVidInit();
  qRndrInit();
  if (qVidOpen(window, 0, 1, 5) != 0) return 1;
  qRndrRect rect{0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};
  qRndrSetTarget(qVidGetDisplayPixels(), &rect, 16, qVidGetDisplayPitch());

  const std::string dir = plTempDir();
  moviewrite::Movie dib;
  dib.width = W;
  dib.height = H;
  dib.frames = kFrames;
  moviewrite::Movie rle = dib;
  rle.codec = moviewrite::Codec::Rle8;
  rle.keyEvery = 10;
  moviewrite::save(dir + "bench_dib.avi", moviewrite::writeAvi(dib));
  moviewrite::save(dir + "bench_rle.avi", moviewrite::writeAvi(rle));
  const double dibUs = aviPerFrame(dir + "bench_dib.avi");
  const double rleUs = aviPerFrame(dir + "bench_rle.avi");
  double mpegUs = -1;
#if KORV3_HAVE_LIBAV
  if (moviewrite::writeMpeg(dir + "bench.mpg", W, H, 15, kFrames)) {
    CQMciMovie movie((dir + "bench.mpg").c_str(), window);
    int shown = 0;
    uint64_t total = 0;
    for (int r = 0; r < kRounds; ++r) {
      const uint64_t t0 = plTimeMicros();
      movie.Play(0, -1, 0);
      total += plTimeMicros() - t0;
      shown += movie.framesShown;
      movie.Close();
    }
    if (shown) mpegUs = static_cast<double>(total) / shown;
  }
#endif
  std::printf("movieFrame: dib %.0f us, rle %.0f us, mpeg %.0f us per 640x480 frame\n", dibUs, rleUs, mpegUs);
  qVidClose();
  plWindowDestroy(window);
  plCoreShutdown();
  return 0;
}
