// msgSeal: the message catalogue as the run tree holds it, sealed (its version line given the
// CRC-32 of the whole file), so that the game refuses a copy damaged anywhere as the catalogue.
//
//   msgSeal <catalogue> <sealed catalogue>
//
// The sealed file is written only when its contents change.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "core/plCore.h"

namespace {

bool readAll(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: msgSeal <catalogue> <sealed catalogue>\n");
    return 2;
  }
  std::string text;
  if (!readAll(argv[1], &text)) {
    std::fprintf(stderr, "msgSeal: %s cannot be read\n", argv[1]);
    return 1;
  }
  const std::string sealed = plMsgCatalogSeal(text);
  if (sealed == text) {
    std::fprintf(stderr, "msgSeal: %s has no version line to seal\n", argv[1]);
    return 1;
  }
  std::string before;
  if (readAll(argv[2], &before) && before == sealed) return 0;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << sealed;
  out.close();
  if (!out) {
    std::fprintf(stderr, "msgSeal: %s cannot be written\n", argv[2]);
    return 1;
  }
  return 0;
}
