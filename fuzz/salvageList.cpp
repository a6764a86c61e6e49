// Fuzzes the reader-list form of a salvage stock: any text parsed and built into a stock
// gives none or a stock whose items all have their names and weights.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "mech/mechSalvage.h"
#include "qError.h"
#include "qReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  qRdrValue* root = qRdrParseText(reinterpret_cast<const char*>(data), size);
  if (!root) return 0;
  std::unique_ptr<CSalvageInventory> inv(CSalvageInventory::CreateFromReader(root));
  if (inv) {
    if (inv->Items().empty()) std::abort();
    for (const CSalvageItem* i : inv->Items()) {
      if (i->count < 0) std::abort();
      i->GetTonnage(-1);
      i->GetDisplayName();
    }
  }
  qRdrFree(root);
  qErrClearRecords();
  return 0;
}
