// Fuzzes configuration records: any bytes read as an export file (.k3c) and as an entry of a
// configuration list give a refused record or a valid one that packs and unpacks.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/plCore.h"
#include "fuzzScratch.h"
#include "mech/mechConfig.h"
#include "qError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  static const std::string path = (FuzzScratchDir("k3c") / "fuzz.k3c").string();
  plFileHandle f = plFileCreate(path.c_str());
  plFileWrite(f, data, uint32_t(size), nullptr);
  plFileClose(f);
  std::unique_ptr<CMechConfig> imported(CMechConfig::ImportFromFile(path.c_str()));
  f = plFileOpenRead(path.c_str());
  std::unique_ptr<CMechConfig> entry(CMechConfig::ReadEntry("entry", f, size));
  plFileClose(f);
  for (CMechConfig* c : {imported.get(), entry.get()}) {
    if (!c) continue;
    const std::vector<uint8_t> packed = c->Pack();
    delete CMechConfig::Unpack(packed.data(), packed.size());
    c->GetFreeSlots();
  }
  plRemoveFile(path.c_str());
  qErrClearRecords();
  return 0;
}
