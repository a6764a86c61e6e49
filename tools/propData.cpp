// Writes the scene scripts of a sample mission's buildings and land dressing, and of the tank's
// parts and the mobile field base's tree (tools/propSample.h).
// Usage: propData base WORLD OUT.gs | propData land WORLD KIND OUT.gs | propData tank OUT.gs |
//        propData fieldbase OUT.gs
#include <cstdio>
#include <cstring>
#include <string>

#include "propSample.h"

int main(int argc, char** argv) {
  std::string script;
  const char* out = nullptr;
  if (argc == 4 && std::strcmp(argv[1], "base") == 0) {
    script = propsample::baseScript(argv[2]);
    out = argv[3];
  } else if (argc == 5 && std::strcmp(argv[1], "land") == 0) {
    script = propsample::landScript(argv[2], terrainsample::landOf(argv[3]));
    out = argv[4];
  } else if (argc == 3 && std::strcmp(argv[1], "tank") == 0) {
    script = propsample::tankScript();
    out = argv[2];
  } else if (argc == 3 && std::strcmp(argv[1], "fieldbase") == 0) {
    script = propsample::fieldBaseScript();
    out = argv[2];
  } else {
    std::fprintf(stderr,
                 "usage: propData base WORLD OUT.gs | propData land WORLD KIND OUT.gs | propData tank OUT.gs | "
                 "propData fieldbase OUT.gs\n");
    return 2;
  }
  FILE* f = std::fopen(out, "wb");
  if (!f || std::fwrite(script.data(), 1, script.size(), f) != script.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "propData: cannot write %s\n", out);
    return 1;
  }
  return 0;
}
