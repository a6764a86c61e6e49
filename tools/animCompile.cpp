// animCompile: compiles animation descriptions (reader text; data/sample/anims.qrd documents
// the format) into the binary animation file the engine loads. Several sources make one file:
// their definitions follow one another in the order given.
//
//   animCompile <source.qrd> [<source.qrd> ...] <output file>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "animCompile.h"
#include "core/plCore.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: animCompile <source.qrd> [<source.qrd> ...] <output file>\n");
    return 2;
  }
  std::vector<std::string> texts;
  for (int i = 1; i < argc - 1; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "animCompile: cannot read %s\n", argv[i]);
      return 1;
    }
    texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  animcompile::Compiler compiler;
  std::vector<uint8_t> bytes;
  if (!compiler.compile(texts, &bytes)) {
    std::string sources = argv[1];
    for (int i = 2; i < argc - 1; ++i) sources += std::string(" + ") + argv[i];
    std::fprintf(stderr, "animCompile: %s: %s\n", sources.c_str(), compiler.error.c_str());
    return 1;
  }
  const char* output = argv[argc - 1];
  if (!plWriteFileAtomic(output, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    std::fprintf(stderr, "animCompile: cannot write %s\n", output);
    return 1;
  }
  return 0;
}
