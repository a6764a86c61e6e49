// Fuzzes the pilot file: any bytes loaded as a pilot either are refused or load what they
// hold; the loaded pilot is written, read and written again, and both writes are equal.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/plCore.h"
#include "fuzzScratch.h"
#include "pilot/pilotProfile.h"
#include "qError.h"

namespace {

std::string slurp(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qErrSetEcho(0);
  static const std::string home = [] {
    const std::string h = FuzzScratchDir("pilot").string();
    setenv("KORV3_HOME", h.c_str(), 1);
    // The records look their mechs' definitions up on the reader's relative paths: from the
    // scratch folder, not from wherever the fuzzer was started (its folders read on every miss,
    // and its data, would make an input's outcome depend on that).
    std::error_code ec;
    std::filesystem::current_path(h, ec);
    return h;
  }();
  plMkdirs(PilotGamesDirectory().c_str());
  const std::string path = PilotDirectory() + "fuzz.kv3";
  plWriteFileAtomic(path.c_str(), std::string_view(reinterpret_cast<const char*>(data), size));
  if (CPilotProfile* p = PilotProfileLoad("fuzz")) {
    p->SaveFile();
    const std::string first = slurp(path);
    PilotProfileFreeAll();
    CPilotProfile* again = PilotProfileLoad("fuzz");
    if (!again) std::abort();
    again->SaveFile();
    if (slurp(path) != first) std::abort();
    PilotProfileFreeAll();
  }
  plRemoveFile(path.c_str());
  plRemoveFile((path + ".damaged").c_str());
  qErrClearRecords();
  return 0;
}
