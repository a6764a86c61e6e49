// Fuzzes the WAV reader: any image parses or is refused with a report; a parsed one has its
// format, data and cue points inside the image, and its cue table builds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qSound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  QSndWave w;
  qSndWaveInit(&w, "fuzz.wav");
  w.image = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(w.image, data, size);
  w.imageSize = static_cast<int>(size);
  if (qSndWaveParse(&w)) {
    const uint8_t* end = w.image + w.imageSize;
    if (w.data < w.image || w.data + w.dataSize > end) std::abort();
    if (w.cuePoints && w.cuePoints + 24 * static_cast<size_t>(w.cuePointCount) > end) std::abort();
    if (w.blockAlign <= 0 || w.rate <= 0) std::abort();
    QSndSound s{};
    qSndReadCues(&s, &w);
    for (int i = 0; i < s.cueCount; ++i)
      if (!(s.cueTimes[i] >= 0.0f)) std::abort();
    std::free(s.cueTimes);
    std::free(s.cueDue);
    std::free(s.cueOffsets);
  }
  qSndWaveFree(&w);
  qErrClearRecords();
  return 0;
}
