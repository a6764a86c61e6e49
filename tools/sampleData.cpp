// sampleData: makes the sample data set's world scene file, its texture archive and the
// node-tree library from the text sources in data/sample (see tools/sampleData.h).
//
//   sampleData <source folder> <run tree>
#include <cstdio>

#include "sampleData.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: sampleData <source folder> <run tree>\n");
    return 2;
  }
  return sampledata::make(argv[1], argv[2]);
}
