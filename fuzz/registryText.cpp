// Fuzzes the registry store's text form: any file in the place of a scope's file gives keys
// that read, take new values and are written again; what was written reads back the same, and
// a save of both scopes together leaves no file of its commit behind.
//
// The seeds in fuzz/corpus/registryText are stores as the game writes them, with values of
// every form, escaped names and damaged lines.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/plCore.h"
#include "core/plRegistry.h"
#include "fuzzInput.h"
#include "fuzzScratch.h"

namespace {

const char* kKey = "SOFTWARE\\Westmoor\\Title\\1.0";

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  static std::string home = [] {
    // Every save flushes its files to the disk: in memory (tmpfs) that costs little.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm")
                                           ? std::filesystem::path("/dev/shm")
                                           : std::filesystem::temp_directory_path();
    const std::filesystem::path d = FuzzScratchDir("reg", base);
    ::setenv("KORV3_HOME", d.c_str(), 1);
    return d.string() + "/";
  }();
  writeFile(plRegFilePath(PL_REG_USER), data, size);
  writeFile(plRegFilePath(PL_REG_MACHINE), data, size / 2);

  // Whatever was read, a value set is read back exactly, in both scopes.
  plRegKey keys[2] = {plRegCreate(PL_REG_USER, kKey), plRegCreate(PL_REG_MACHINE, kKey)};
  const uint32_t value = 0x12345678u ^ static_cast<uint32_t>(size);
  for (plRegKey k : keys)
    if (k && !plRegSet(k, "Fuzz\"Value\\", PL_REG_DWORD, &value, 4)) std::abort();
  const bool stored = plRegCloseTogether(keys, 2);
  for (plRegScope scope : {PL_REG_USER, PL_REG_MACHINE}) {
    plRegKey k = plRegOpen(scope, kKey);
    plRegValue v;
    if (stored && (!k || !plRegQuery(k, "fuzz\"value\\", &v) || v.bytes.size() != 4 ||
                   std::memcmp(v.bytes.data(), &value, 4) != 0))
      std::abort();
    plRegClose(k);
  }
  if (std::filesystem::exists(home + "registry.commit") || std::filesystem::exists(home + "user.reg.new")) std::abort();
  return 0;
}
