// Writes the scene script of a sample mission's ground (tools/terrainSample.h).
// Usage: terrainData WORLD MODEL OUT.gs
#include <cstdio>

#include "terrainSample.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: terrainData WORLD MODEL OUT.gs\n");
    return 2;
  }
  const std::string script = terrainsample::groundScript(argv[1], argv[2], 32.0);
  FILE* f = std::fopen(argv[3], "wb");
  if (!f || std::fwrite(script.data(), 1, script.size(), f) != script.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "terrainData: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
