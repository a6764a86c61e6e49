// Fuzzes the salvage inventory block: any bytes read as a block give a stock whose block,
// read and written again, is the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "fuzzScratch.h"
#include "mech/mechSalvage.h"
#include "qError.h"

namespace {

// Gives back only the bytes the read reported; a size of zero or less gives an empty vector.
std::vector<uint8_t> readAll(const std::string& path) {
  std::vector<uint8_t> out;
  plFileHandle f = plFileOpenRead(path.c_str());
  const int64_t size = plFileSize(f);
  if (size > 0) {
    out.resize(size_t(size));
    uint32_t got = 0;
    plFileRead(f, out.data(), uint32_t(size), &got);
    // A short read must not leave zero padding at the end, which would count as content when two
    // blocks are compared.
    out.resize(got);
  }
  plFileClose(f);
  return out;
}

// The handle is closed before the path is opened again for reading, so the bytes come from the
// finished file.
std::vector<uint8_t> writeOut(const CSalvageInventory& inv, const std::string& path) {
  plFileHandle f = plFileCreate(path.c_str());
  inv.WriteBlock(f);
  plFileClose(f);
  return readAll(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  static const std::string dir = FuzzScratchDir("salvage").string();
  const std::string in = dir + "/in.bin", out = dir + "/out.bin";
  plFileHandle f = plFileCreate(in.c_str());
  plFileWrite(f, data, uint32_t(size), nullptr);
  plFileClose(f);

  CSalvageInventory first;
  f = plFileOpenRead(in.c_str());
  // The result is ignored here: even after a refused read, the stock left behind has to survive
  // the round trip below.
  first.ReadBlock(f, "fuzz");
  plFileClose(f);
  for (const CSalvageItem* i : first.Items()) {
    i->GetTonnage(-1);
    i->GetDisplayName();
  }
  const std::vector<uint8_t> once = writeOut(first, out);

  CSalvageInventory second;
  f = plFileOpenRead(out.c_str());
  if (!second.ReadBlock(f, "fuzz")) std::abort();
  plFileClose(f);
  // This overwrites the file second was read from, which is already closed. The comparison is with
  // the first written block, not the raw input, which need not match it.
  if (writeOut(second, out) != once) std::abort();
  plRemoveFile(in.c_str());
  plRemoveFile(out.c_str());
  qErrClearRecords();
  return 0;
}
