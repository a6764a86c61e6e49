// Writes a sample world kind's light points: the scene file of its lamp models and the script
// that hangs them under their nodes (tools/lightSample.h).
// Usage: lightData KIND OUT.qbd OUT.gs
#include <cstdio>
#include <string>

#include "lightSample.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lightData KIND OUT.qbd OUT.gs\n");
    return 2;
  }
  if (lightsample::writeScene(argv[1], argv[2]) != 0) return 1;
  const std::string script = lightsample::attachScript(argv[1]);
  FILE* f = std::fopen(argv[3], "wb");
  if (!f || std::fwrite(script.data(), 1, script.size(), f) != script.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "lightData: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
