// Fuzzes the reader text parser: any text gives a tree or none, lookups over every key of the
// tree stay inside it, and the tree survives the binary form unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzzInput.h"
#include "qError.h"
#include "qReader.h"

namespace {

void lookUpKeys(const qRdrValue* root, const qRdrValue* list, int depth) {
  for (int i = 1; i <= qRdrItemCount(list); ++i) {
    const qRdrValue& item = list->list[i];
    if (item.type == Q_RDR_LIST && depth < 8) lookUpKeys(root, &item, depth + 1);
    if (item.type != Q_RDR_STRING) continue;
    int n;
    float f, v[3];
    const char* s;
    qRdrGetInt(root, item.s, &n);
    qRdrGetFloat(root, item.s, &f);
    qRdrGetString(root, item.s);
    qRdrGetStringEx(root, item.s, &s);
    qRdrGetVec3(root, item.s, v);
    qRdrGetBool(root, item.s, &n);
    qRdrToTriState(qRdrFind(root, item.s), &n);
    qRdrGetStringFrom(list, item.s, i);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  static bool once = [] {
    qErrSetEcho(0);
    qRdrDefine("FRENCH_BUILD", nullptr);
    return true;
  }();
  (void)once;
  qRdrValue* root = qRdrParseText(reinterpret_cast<const char*>(data), size);
  if (!root) return 0;
  lookUpKeys(root, root, 0);
  std::vector<uint8_t> bytes;
  qRdrEncode(root, &bytes);
  qRdrValue back;
  if (qRdrReadBuffer(bytes.data(), bytes.size(), &back) != static_cast<int>(bytes.size())) std::abort();
  std::vector<uint8_t> again;
  qRdrEncode(&back, &again);
  if (again != bytes) std::abort();
  qRdrFreeContents(&back);
  qRdrFree(root);
  return 0;
}
