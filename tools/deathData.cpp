// Writes the sample chassis' death animations as animation source text, which tools/animCompile
// compiles into every sample world kind's animation file.
//   deathData <output.qrd>
#include <cstdio>

#include "core/plCore.h"
#include "deathSample.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: deathData <output.qrd>\n");
    return 2;
  }
  if (!plWriteFileAtomic(argv[1], deathsample::text())) {
    std::fprintf(stderr, "deathData: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
