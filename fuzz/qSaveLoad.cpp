// Fuzz target: loading a save-game archive (header check, directory, item names and data
// handed to the loaders) from arbitrary bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/plCore.h"
#include "fuzzScratch.h"
#include "qError.h"
#include "qSave.h"

namespace {

// Touches every byte handed over, so that a loader given more than the item holds is caught.
void load(qSaveContext* context, const char* item, void* data, uint32_t size, void* user) {
  volatile uint8_t sum = 0;
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < size; ++i) sum = sum + p[i];
  if (std::strlen(item) > 63 || std::strchr(item, ' ') || !context || context->client->user != user) __builtin_trap();
  // The stream form of the same data.
  if (FILE* f = qLoadTmpFile(data, size)) {
    char buf[64];
    while (std::fread(buf, 1, sizeof buf, f) > 0) {
    }
    qLoadTmpDone(f);
  }
}

int gUser[3];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = (FuzzScratchDir("save") / "fuzz.kv3").string();
  qErrSetEcho(0);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  qSaveInit();
  qSaveRegisterClient("GWWorld", nullptr, load, 1000, &gUser[0]);
  qSaveRegisterClient("Weapons", nullptr, load, 1000, &gUser[1]);
  qSaveRegisterClient("AnimActivation", nullptr, load, 50, &gUser[2]);
  qLoadGame(path.c_str(), -1);
  qLoadGame(path.c_str(), 2);
  qSaveTerm();
  std::remove(path.c_str());
  qErrClearRecords();
  return 0;
}
