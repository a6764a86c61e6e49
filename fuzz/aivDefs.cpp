// Fuzzes the AI vehicle definition file: any text is read as "aiv.qrd", every record parsed,
// stored as an edited definition, loaded back and compared; then all is released.
#include <cstdint>
#include <cstdio>

#include "ai/aiRegion.h"
#include "ai/aivReader.h"
#include "fuzzReader.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "world/valves.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReaderSetUpOnce("aivDefs");
  FuzzWriteFile("aiv.qrd", data, size);
  {
    CAiVehicleDef d;
    CAiVehicleDef again;
    const int32_t n = AiVehicleDefList().RecordCount();
    for (int32_t i = 0; i < n && i < 256; ++i) {
      const char* name = nullptr;
      if (!d.LoadRecord(i, &name)) continue;
      if (name && CAiVehicleDef::StoreEdited(name, &d) && again.Load(name)) again.SameAs(d);
      d.Load(name);
    }
  }
  ValveClearAll();
  RegionDeleteAll();
  std::remove("aiv.qrd");
  qErrClearRecords();
  return 0;
}
