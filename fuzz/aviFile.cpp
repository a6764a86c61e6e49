// Fuzzes the AVI player: any file opens or is refused with a report; an opened one decodes
// every frame (headless, into the 5-6-5 screen format) while its sound's clock runs on the
// loopback device, reading nothing outside the file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/plCore.h"
#include "fuzzScratch.h"
#include "qError.h"
#include "qFMV.h"
#include "qList.h"
#include "qReader.h"
#include "qSound.h"
#include "qVideo.h"
#include "sound/plSound.h"

namespace {

bool setUp() {
  qErrSetEcho(0);
  qListPoolInit(64);
  qRdrInit(nullptr);
  qSndInit(nullptr);
  qSndOpen(nullptr, nullptr, nullptr, 0);
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = setUp();
  (void)ready;
  static const std::string path = (FuzzScratchDir("avi") / "movie.avi").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (int stream : {1, 0}) {
    CQAviPlayer player(path.c_str(), stream);
    const int frames = player.FrameCount() < 300 ? player.FrameCount() : 300;
    for (int n = 0; n < frames; ++n) {
      if (player.DecodeFrame(n) == 0) break;
      plSndAdvance(1.0 / 15.0);
    }
    if (player.HasVideo() && player.FrameImage()->stride % 4 != 0) __builtin_trap();
  }
  qErrClearRecords();
  return 0;
}
