// interpCompile: compiles interpreter scripts into the compiled script archive.
//
//   interpCompile [-C <folder>] <archive> <script>...
//
// Script paths are stored as given (written the Windows way, as the scripts that source them
// name them) and read relative to the folder (-C, else the current one), where the program
// will run; the archive's path is relative to it too.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "interpCompile.h"

int main(int argc, char** argv) {
  int i = 1;
  if (i + 1 < argc && std::strcmp(argv[i], "-C") == 0) {
    std::error_code ec;
    std::filesystem::current_path(argv[i + 1], ec);
    if (ec) {
      std::fprintf(stderr, "interpCompile: cannot enter %s\n", argv[i + 1]);
      return 1;
    }
    i += 2;
  }
  if (argc - i < 2) {
    std::fprintf(stderr, "usage: interpCompile [-C <folder>] <archive> <script>...\n");
    return 2;
  }
  const std::string archive = argv[i++];
  std::vector<interpcompile::Script> scripts;
  for (; i < argc; ++i) scripts.push_back({argv[i]});
  std::string error;
  if (!interpcompile::write(plPathNative(archive), scripts, &error)) {
    std::fprintf(stderr, "interpCompile: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
