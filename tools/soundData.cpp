// Makes the sample data set's sounds: soundData <data folder>
// (two sound banks of synthesised WAV sounds and spoken lines, and the music tracks).
#include <cstdio>

#include "qError.h"
#include "soundSynth.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: soundData <data folder>\n");
    return 2;
  }
  const int rc = soundsynth::writeSample(argv[1], 40.0, true);
  if (rc) std::fprintf(stderr, "soundData: could not write the sample sounds under %s\n", argv[1]);
  return rc;
}
