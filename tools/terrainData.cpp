// Writes the scene script of a sample mission's ground, or of its sky (tools/terrainSample.h).
// Usage: terrainData WORLD MODEL OUT.gs [KIND]   the ground of the world kind's land (the
//                                                valley without a kind)
//        terrainData sky WORLD KIND OUT.gs       the node "horizon" and the kind's sky "sky_KIND"
#include <cstdio>
#include <cstring>

#include "terrainSample.h"

int main(int argc, char** argv) {
  std::string script;
  const char* out = nullptr;
  if (argc == 5 && std::strcmp(argv[1], "sky") == 0) {
    const terrainsample::Land land = terrainsample::landOf(argv[3]);
    script = terrainsample::skyScript(argv[2], std::string("sky_") + argv[3], terrainsample::skyOf(land), true);
    out = argv[4];
  } else if (argc == 4 || argc == 5) {
    const terrainsample::Land land = argc == 5 ? terrainsample::landOf(argv[4]) : terrainsample::Land::valley;
    script = terrainsample::groundScript(argv[1], argv[2], 32.0, land);
    out = argv[3];
  } else {
    std::fprintf(stderr, "usage: terrainData WORLD MODEL OUT.gs [KIND] | terrainData sky WORLD KIND OUT.gs\n");
    return 2;
  }
  FILE* f = std::fopen(out, "wb");
  if (!f || std::fwrite(script.data(), 1, script.size(), f) != script.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "terrainData: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
