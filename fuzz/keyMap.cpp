// Key-map files: any reader text read into a fresh command map leaves every binding inside
// the input tables and every axis source known, and the map written from it reads back to the
// same bindings.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/axes.h"
#include "common/commands.h"
#include "core/plCore.h"
#include "fuzzReader.h"
#include "fuzzScratch.h"
#include "qError.h"
#include "qInput.h"
#include "qList.h"
#include "qReader.h"

namespace {

std::vector<uint32_t> bindings() {
  std::vector<uint32_t> words(CMD_COUNT * 4);
  for (int cmd = 1; cmd < CMD_COUNT; ++cmd) {
    const int a = qInCmdGetKeyA(cmd), b = qInCmdGetKeyB(cmd);
    const int joy = qInCmdGetJoyButton(cmd), mouse = qInCmdGetMouseButton(cmd);
    if (a < 0 || a >= Q_KEY_TABLE_SIZE || b < 0 || b >= Q_KEY_TABLE_SIZE) std::abort();
    if (joy < 0 || joy >= Q_CMD_JOY_BUTTONS || mouse < 0 || mouse >= Q_CMD_MOUSE_BUTTONS) std::abort();
    words[cmd * 4] = a;
    words[cmd * 4 + 1] = b;
    words[cmd * 4 + 2] = joy;
    words[cmd * 4 + 3] = mouse;
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    // Memory-backed when the machine has it: every write is flushed to the disk.
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const std::filesystem::path d = FuzzScratchDir("keymap", base);
    static std::string made = d.string();
    return made;
  }();
  const std::string in = dir + "/in.qrd", out = dir + "/out.qrd";
  FuzzWriteFile(in.c_str(), data, size);

  qInCmdMapInit(CMD_COUNT, nullptr);
  CmdMapSetDefaults();
  KeyMapRead(in.c_str());
  const std::vector<uint32_t> read = bindings();
  for (const AxisRecord& r : AxisMapGet().record)
    if (r.source < 0 || r.source > AXIS_SOURCE_LAST) std::abort();

  // What was read, written and read again into the defaults, binds the same.
  if (!KeyMapWrite(out.c_str())) std::abort();
  CmdMapSetDefaults();
  if (!KeyMapRead(out.c_str())) std::abort();
  if (bindings() != read) std::abort();

  CmdGroupsClear();
  qInCmdMapTerm();
  qErrClearRecords();
  return 0;
}
