// Fuzzes the packed configuration that travels over the network: any bytes give a refused
// form or a configuration whose own packed form unpacks to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "mech/mechConfig.h"
#include "qError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  std::unique_ptr<CMechConfig> c(CMechConfig::Unpack(data, size));
  if (c) {
    const std::vector<uint8_t> packed = c->Pack();
    std::unique_ptr<CMechConfig> again(CMechConfig::Unpack(packed.data(), packed.size()));
    if (!again || again->Pack() != packed) std::abort();
    c->UpdateFreeSlots();
    c->IsValid(true);
  }
  qErrClearRecords();
  return 0;
}
