// Fuzzes AI net files: any text is read as a net file (header, every record with and without
// the cache), records are stored into the cache and both printers and the whole-file writer
// run over the result; the file object is then dropped.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ai/aiNetReader.h"
#include "fuzzScratch.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"
#include "world/valves.h"

namespace {
const std::string& dir() {
  static std::string d = [] {
    qListPoolInit(256);
    qRdrInit(nullptr);
    qErrSetEcho(0);
    std::string s = FuzzScratchDir("aiNetFile").string();
    qRdrAddPath(s.c_str());
    return s;
  }();
  return d;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = dir() + "/net_07.qrd";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CQRdrAiNet* file = AiNetFileFind("net_07", 7);
  file->Acquire();
  std::string text;
  file->WriteHeader(&text);
  for (int32_t i = 0; i < file->RecordCount() && i < 256; ++i) {
    const char* name = nullptr;
    const CAiNodeParams* p = file->FileNodeParams(i, &name);
    if (!p) continue;
    CAiNodeParams copy(*p);
    file->WriteNode(&copy, &text, "net_07");
    copy.position.x += 1;
    if (name) file->Store(name, (i & 1) ? &copy : nullptr);
    file->NodeParams(i, nullptr);
  }
  file->IsModified();
  file->WriteFile(dir().c_str());
  file->Release();
  AiNetFileRegistryClear();
  ValveClearAll();
  qErrClearRecords();
  return 0;
}
