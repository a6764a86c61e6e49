// Fuzzes the target definition reader: any text is read as "targets.qrd" and every record
// read into a definition.
#include <cstdint>
#include <cstdio>

#include "ai/aivReader.h"
#include "fuzzReader.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "world/valves.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReaderSetUpOnce("targetDefs");
  FuzzWriteFile("targets.qrd", data, size);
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
