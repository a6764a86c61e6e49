// Fuzzes the text form of scripted animations: any text gives a refused script or one whose
// tracks all hold frame count + 1 keys that sample without reading outside them.
#include <cstdint>
#include <string_view>

#include "qError.h"
#include "qSIScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  CQSIScript s;
  if (s.ParseText(std::string_view(reinterpret_cast<const char*>(data), size))) {
    for (uint32_t i = 0; i < s.trackCount; ++i) {
      qVec3 p;
      qQuat q;
      s.tracks[i]->GetTranslation(s.loopTime * 0.7f, &p);
      s.tracks[i]->GetRotation(s.loopTime * 1.3f, &q);
    }
    if (s.frameCount < 64) s.SetFrameCount(s.frameCount + 1);
  }
  qErrClearRecords();
  return 0;
}
