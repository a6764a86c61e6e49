// The scratch folder of a fuzz process: made once per name, named by the target and the
// process (parallel jobs never share one), and removed with everything in it at exit.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

inline std::filesystem::path FuzzScratchDir(
    const char* tag, const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
  // Never freed: the exit handler reads it after static objects may have gone.
  static auto* made = new std::vector<std::filesystem::path>();
  const std::filesystem::path d = base / (std::string("korv3-fuzz-") + tag + "-" + std::to_string(::getpid()));
  std::filesystem::create_directories(d);
  if (made->empty())
    std::atexit([] {
      for (const auto& p : *made) {
        std::error_code ec;
        std::filesystem::remove_all(p, ec);
      }
    });
  made->push_back(d);
  return d;
}
