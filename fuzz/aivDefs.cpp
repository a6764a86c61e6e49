// Fuzzes the AI vehicle definition file: any text is read as "aiv.qrd", every record parsed,
// stored as an edited definition, loaded back and compared; then all is released.
#include <cstdint>
#include <cstdio>

#include "QRdrAiv.h"
#include "aiRegion.h"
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
  if (FILE* f = std::fopen("aiv.qrd", "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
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
