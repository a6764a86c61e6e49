// Fuzzes the binary form of reader values: any bytes give a value or a failed read, never
// more than the bytes given, and the value read survives another trip through the form.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzzInput.h"
#include "qError.h"
#include "qReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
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
  // Strings end at their first zero byte, so the first encoding may be shorter than what was
  // read; from there on the form is stable.
  std::vector<uint8_t> bytes, again;
  qRdrEncode(&v, &bytes);
  qRdrValue back;
  if (qRdrReadBuffer(bytes.data(), bytes.size(), &back) < 0) std::abort();
  qRdrEncode(&back, &again);
  if (again != bytes) std::abort();
  qRdrFreeContents(&back);
  qRdrFreeContents(&v);
  return 0;
}
