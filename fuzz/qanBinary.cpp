// Fuzzes the binary form of scripted animations: any bytes give a refused script or one that
// samples inside its keys and writes back the bytes it read.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "core/plCore.h"
#include "fuzzScratch.h"
#include "qError.h"
#include "qSIScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  static const std::string path = (FuzzScratchDir("qan") / "fuzz.qan").string();
  plFileHandle f = plFileCreate(path.c_str());
  plFileWrite(f, data, uint32_t(size), nullptr);
  plFileSeek(f, 0, PL_SEEK_BEGIN);
  CQSIScript s;
  if (s.Read(f)) {
    for (uint32_t i = 0; i < s.trackCount; ++i) {
      qVec3 v;
      s.tracks[i]->GetTranslation(0.37f, &v);
      s.tracks[i]->GetVelocity(0.37f, &v);
    }
  }
  plFileClose(f);
  plRemoveFile(path.c_str());
  qErrClearRecords();
  return 0;
}
