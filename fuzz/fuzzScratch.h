// The scratch folder of a fuzz process: made once per name, named by the target and the
// process (parallel jobs never share one), and removed with everything in it at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// Where scratch folders go: the shared-memory folder when there is one we may write to, else
// the temporary folder (also when TMPDIR names one). Targets that save a file per input (and
// flush it to the disk, as saves do) then write to memory, not to a disk shared with builds.
inline std::filesystem::path FuzzScratchBase() {
  std::error_code ec;
  if (!std::getenv("TMPDIR") && std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
  return std::filesystem::temp_directory_path();
}

inline std::filesystem::path FuzzScratchDir(const char* tag, const std::filesystem::path& base = FuzzScratchBase()) {
  // Never freed: the exit handler reads it after static objects may have gone.
  static auto* made = new std::vector<std::filesystem::path>();
  // The folder handed out lies one level inside the process's own: a relative path that
  // climbs out of it ("..\\data\\...") is then looked up in a folder of one entry, not in the
  // shared temporary folder, whose thousands of entries a lookup by any letter case would
  // read on every miss.
  const std::filesystem::path top = base / (std::string("korv3-fuzz-") + tag + "-" + std::to_string(::getpid()));
  const std::filesystem::path d = top / "work";
  std::filesystem::create_directories(d);
  if (made->empty())
    std::atexit([] {
      for (const auto& p : *made) {
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
      }
    });
  made->push_back(top);
  return d;
}
