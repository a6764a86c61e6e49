// Least version of the animation module's file name and debug frame: stored for the
// animation system, which replaces this file.
#include <cstring>

#include "qError.h"
#include "qVideo.h"

namespace {
char gAnimFile[128] = {};
uint32_t gDebugFrame = 0;
}  // namespace

int qEffAnimSetQBDFile(const char* path) {
  if (!path) return 0;
  const size_t n = std::strlen(path);
  if (n >= sizeof gAnimFile) {
    Q_REPORT(QERR_FAILURE, "Animation QBD filename too long: %s\n", path);
    return 0;
  }
  std::memcpy(gAnimFile, path, n + 1);
  return static_cast<int>(n + 1);
}

const char* qEffAnimGetQBDFile() { return gAnimFile; }
void qEffAnimSetDebugFrame() { gDebugFrame = qVidFrameNumber + 1; }
