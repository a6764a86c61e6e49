// Fuzzes the binary form of reader values: any bytes give a value or a failed read, never
// more than the bytes given, and a value read encodes back to what was consumed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qError.h"
#include "qReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    qErrSetEcho(0);
    return true;
  }();
  (void)once;
  qRdrValue v;
  int n = qRdrReadBuffer(data, size, &v);
  if (n < 0) return 0;
  if (static_cast<size_t>(n) > size) std::abort();
  int i = 0;
  float f3[3];
  qRdrGetInt(&v, "a", &i);
  qRdrGetVec3(&v, "a", f3);
  qRdrGetString(&v, "detail");
  std::vector<uint8_t> bytes;
  qRdrEncode(&v, &bytes);
  // Without unknown types (which the reader counts as 0 bytes) the encoding is what was read.
  if (n > 0 && bytes.size() == static_cast<size_t>(n) && std::memcmp(bytes.data(), data, n) != 0) std::abort();
  qRdrFreeContents(&v);
  return 0;
}
