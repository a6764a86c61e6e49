// animCompile: compiles an animation description (reader text; data/sample/anims.qrd documents
// the format) into the binary animation file the engine loads.
//
//   animCompile <source.qrd> <output file>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "animCompile.h"
#include "core/plCore.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: animCompile <source.qrd> <output file>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "animCompile: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  animcompile::Compiler compiler;
  std::vector<uint8_t> bytes;
  if (!compiler.compile(text, &bytes)) {
    std::fprintf(stderr, "animCompile: %s: %s\n", argv[1], compiler.error.c_str());
    return 1;
  }
  if (!plWriteFileAtomic(argv[2], std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))) {
    std::fprintf(stderr, "animCompile: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
