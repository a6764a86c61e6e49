// PLAYAVI: an AVI movie shown scaled over the render target, frame by frame.
#include <cstdlib>
#include <cstring>

#include "qFMV.h"
#include "qRender.h"
#include "qUtil.h"
#include "qVideo.h"

// Either part may be null and then counts as empty, but the backslash is written regardless. The
// size covers both strings, the separator and the terminator: "MOV" and "A.AVI" take 3 + 1 + 5 + 1
// = 10 bytes. The caller frees the result.
char* qFmvJoinPath(const char* moviePath, const char* fileName) {
  const char* dir = moviePath ? moviePath : "";
  const char* name = fileName ? fileName : "";
  const size_t n = std::strlen(dir) + 1 + std::strlen(name) + 1;
  auto* out = static_cast<char*>(std::malloc(n));
  if (!out) return nullptr;
  std::snprintf(out, n, "%s\\%s", dir, name);
  return out;
}

CQFmvAviStep::CQFmvAviStep(const char* moviePath, const char* fileName, int stream) : streamFlag(stream) {
  path = qFmvJoinPath(moviePath, fileName);
  if (path && !qFileExists(path)) {
    // A file missing at the joined path is searched for elsewhere. When that fails too, path stays
    // null, and Begin and Update then do nothing.
    const char* found = qUtlFindFileOnDrive(5, path);
    std::free(path);
    path = nullptr;
    if (found) {
      path = static_cast<char*>(std::malloc(std::strlen(found) + 1));
      if (path) std::strcpy(path, found);
    }
  }
}

CQFmvAviStep::~CQFmvAviStep() {
  delete player;
  std::free(path);
}

void CQFmvAviStep::Begin(double) {
  if (!path) return;
  delete player;
  player = new CQAviPlayer(path, streamFlag);
  int w = 0, h = 0, bits = 0, pitch = 0;
  qRndrGetTarget(&w, &h, &bits, &pitch);
  dest = {0, 0, w, h};
  lastShown = -1;
  started = false;
}

bool CQFmvAviStep::Update(double elapsed) {
  if (!path || !player) return false;
  // The movie's clock starts at the first Update, so time spent opening the player in Begin skips
  // no frames.
  if (!started) {
    started = true;
    startTime = elapsed;
  }
  const int frame = player->FrameAt(elapsed - startTime);
  // Updates come faster than frames change; an unchanged frame is neither decoded nor presented
  // again.
  if (frame == lastShown) return true;
  const bool lock = qVidHardwareMode != 2;
  if (lock) qVidLockDisplaySurface();
  const int next = player->DecodeFrame(frame);
  if (lock) qVidUnlockDisplaySurface();
  if (Image* picture = player->FrameImage()) {
    qVidDriver.BlitImage(picture, 0, nullptr, &dest);
    qVidPresent(nullptr, nullptr, 0, 0);
  }
  lastShown = frame;
  return next != 0;
}

void CQFmvAviStep::End() {
  delete player;
  player = nullptr;
}
