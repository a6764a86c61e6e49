// Fuzzes the target definition reader: any text is read as "targets.qrd" and every record
// read into a definition.
#include <cstdint>
#include <cstdio>

#include "QRdrAiv.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "valves.h"

namespace {
void setUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  qListPoolInit(256);
  qRdrInit(nullptr);
  qErrSetEcho(0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUpOnce();
  if (FILE* f = std::fopen("targets.qrd", "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CQAiTargetDefList& list = TargetDefList();
  list.Acquire();
  {
    CQAiTargetDef d;
    for (int32_t i = 0; i < list.RecordCount() && i < 256; ++i) {
      const char* name = nullptr;
      const qRdrValue* v = list.Record(i, &name);
      if (d.Read(v, name) && d.thresholds)
        for (const CQAiTargetThreshold& t : *d.thresholds)
          if (!t.valve) __builtin_trap();
    }
  }
  list.Release();
  ValveClearAll();
  std::remove("targets.qrd");
  qErrClearRecords();
  return 0;
}
