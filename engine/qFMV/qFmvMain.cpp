// PLAYMCI: MPEG movies decoded by the platform's movie service and presented into the game's
// window at their time, with their sound, in a blocking loop that pumps the window's events.
#include <cstdlib>
#include <cstring>

#include "media/plMpeg.h"
#include "qError.h"
#include "qFMV.h"
#include "qInput.h"
#include "qRender.h"
#include "qVideo.h"
#include "sound/plSound.h"

namespace {

constexpr const char* kSource = "qFMV\\fmv_main";
constexpr int kKeyEscape = 1;
constexpr int kMciError = 263;  // the device's "cannot play the file" error number

long pullSound(void* user, int16_t* out, long frames) {
  return static_cast<plMpegMovie*>(user)->PullSound(out, frames);
}

// Whether the player pressed Esc (every buffered key is read).
bool escapePressed() {
  bool esc = false;
  for (int key; (key = qInKbdReadKey(0)) != 0;)
    if (key == kKeyEscape) esc = true;
  return esc;
}

}  // namespace

CQMciMovie::CQMciMovie(const char* p, plWindow w) : window(w) {
  if (p) {
    path = static_cast<char*>(std::malloc(std::strlen(p) + 1));
    if (path) std::strcpy(path, p);
  }
}

CQMciMovie::~CQMciMovie() {
  Close();
  std::free(path);
}

int CQMciMovie::Play(int from, int to, int repeat) {
  framesShown = 0;
  broken = false;
  plAviOutput out;
  out.bits = qVidGetBitsPerPixel() == 24 ? 24 : 16;
  uint32_t r = 0, g = 0, b = 0;
  qVidGetChannelMasks(&r, &g, &b);
  if (out.bits == 16 && r && g && b) {
    out.redMask = r;
    out.greenMask = g;
    out.blueMask = b;
  }
  std::string error;
  movie = plMpegMovie::Open(path, out, &error);
  if (!movie) {
    if (error.size() > 127) error.resize(127);
    qErrReport(QERR_WARNING, kSource, __LINE__, "%s", error.empty() ? "Unknown Error ID" : error.c_str());
    return kMciError;
  }
  deviceId = 1;
  const plAviOutput& o = movie->Output();
  lastPixels.assign(static_cast<size_t>(o.stride) * o.height * (o.bits / 8), 0);
  lastFrame = Image{};
  lastFrame.width = static_cast<int16_t>(o.width);
  lastFrame.height = static_cast<int16_t>(o.height);
  lastFrame.stride = o.stride;
  lastFrame.pixelCount = o.width * o.height;
  lastFrame.flags = o.bits == 16 ? QIMG_TWO_BYTES : 0;
  lastFrame.pixels = reinterpret_cast<uint16_t*>(lastPixels.data());
  VidRect dest = destination;
  if (!(options & 1)) dest = {0, 0, qVidGetDisplayWidth(), qVidGetDisplayHeight()};

  // The sound plays through the sound device when one is open.
  plSndStream sound = nullptr;
  if (movie->SoundRate() > 0 && plSndIsOpen()) {
    sound = plSndStreamOpen(movie->SoundRate(), movie->SoundChannels(), pullSound, movie.get());
    if (sound) plSndStreamPlay(sound);
  }
  const bool headless = plCoreIsHeadless();
  // The game's loop is held up meanwhile, so the movie feeds the sound device itself.
  uint64_t fedUs = plTimeMicros();
  const auto feedSound = [&] {
    const uint64_t now = plTimeMicros();
    if (sound && !headless && now > fedUs) plSndAdvance(static_cast<double>(now - fedUs) / 1.0e6);
    fedUs = now;
  };
  const double first = from > 0 ? from / 1000.0 : 0.0;
  const double last = to >= 0 ? to / 1000.0 : 1.0e30;
  uint64_t startUs = plTimeMicros();
  while (!broken) {
    double t = 0.0;
    if (!movie->NextFrame(lastPixels.data(), &t) || t > last) {
      if (!repeat || !movie->Rewind()) break;
      startUs = plTimeMicros();
      continue;
    }
    if (from > 0 && t + 0.001 < first) continue;
    // Wait for the picture's time, pumping the window's events; headless runs do not wait.
    while (!headless) {
      const double now = static_cast<double>(plTimeMicros() - startUs) / 1.0e6;
      if (now >= t - first) break;
      while (plMsgPeek())
        if (!plMsgPump()) {
          broken = true;
          break;
        }
      if (broken) break;
      feedSound();
      const double left = t - first - now;
      plSleepMs(static_cast<uint32_t>(left > 0.005 ? 5 : 1));
    }
    if (lastFrame.surface) qVidDDFreeImageSurface(&lastFrame);
    if (o.bits == 16) qVidDriver.BlitImage(&lastFrame, 0, nullptr, &dest);
    qVidPresent(nullptr, nullptr, 0, 0);
    ++framesShown;
    feedSound();
    if (onFrame) onFrame(this, framesShown);
    if (headless)
      while (plMsgPeek() && plMsgPump()) {
      }
    if (escapePressed()) broken = true;
  }
  if (sound) plSndStreamClose(sound);
  if (lastFrame.surface) qVidDDFreeImageSurface(&lastFrame);
  // The Esc that ended the movie was the movie's: it does not reach the game (a script goes on
  // with its next step).
  if (broken) qInKbdFlush();
  return 0;
}

int CQMciMovie::Close() {
  if (lastFrame.surface) qVidDDFreeImageSurface(&lastFrame);
  movie.reset();
  deviceId = 0;
  return 0;
}

// ---- the step ---------------------------------------------------------------------------------------

CQFmvMciStep::CQFmvMciStep(plWindow window, const char* moviePath, const char* fileName) {
  path = qFmvJoinPath(moviePath, fileName);
  movie = new CQMciMovie(path, window);
  int w = 0, h = 0, bits = 0, pitch = 0;
  qRndrGetTarget(&w, &h, &bits, &pitch);
  movie->SetDestination({0, 0, w, h});
}

CQFmvMciStep::~CQFmvMciStep() {
  delete movie;
  std::free(path);
}

void CQFmvMciStep::Begin(double) { movie->Play(0, -1, 0); }

void CQFmvMciStep::End() {
  qVidLockWindowSurface();
  Image* shot = qVidCaptureSurface(2);
  qVidUnlockWindowSurface();
  const auto show = [&] {
    if (!shot) return;
    qVidDriver.BlitImage(shot, 0, nullptr, nullptr);
    qVidPresent(nullptr, nullptr, 0, 0);
  };
  show();
  movie->Close();
  show();
  qImgFree(shot);
}
