// Fuzzes the message catalogue and its formatter: any catalogue text loads, and every message
// of it formats with a fixed, typed argument list, never reading past the arguments given,
// whatever inserts and conversions the text names.
//
// The seeds in fuzz/corpus/msgFormat are small catalogues: repeated inserts with one and with
// two conversions, inserts beyond the arguments, "%0", "%%" and an unterminated "!".
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/plCore.h"
#include "fuzzScratch.h"
#include "qError.h"
#include "qUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string path = [] {
    qErrSetEcho(0);
    const std::filesystem::path d = FuzzScratchDir("msg");
    return (d / "fuzz.msg").string();
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  char buf[1024];

  // The text itself as one message, with and without arguments.
  const plMsgArg list[] = {plMsgArg("name"), plMsgArg(42), plMsgArg(-7LL), plMsgArg(3u), plMsgArg(nullptr)};
  const plMsgArgs args(list, 5), none(list, 0);
  plFormatMessageText(text, buf, sizeof buf, &args);
  plFormatMessageText(text, buf, sizeof buf, &none);
  plFormatMessageText(text, buf, sizeof buf, nullptr);

  // The text as a catalogue: every id named at a line's start, through the engine's calls.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  if (qLocInit(path.c_str())) {
    size_t start = 0;
    for (int lines = 0; start < text.size() && lines < 64; ++lines) {
      size_t end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const std::string line(text.substr(start, end - start));
      const long id = std::strtol(line.c_str(), nullptr, 0);
      if (id > 0 && id <= 0x7FFFFFFF) {
        qLocFormat(buf, sizeof buf, static_cast<int>(id), "name", 42, -7LL, 3u);
        qLocFormat(buf, 16, static_cast<int>(id), "name");
        qLocFormat(buf, sizeof buf, static_cast<int>(id));
        qLocGetString(static_cast<int>(id));
      }
      start = end + 1;
    }
  }
  qLocTerm();
  qErrClearRecords();
  return 0;
}
