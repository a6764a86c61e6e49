// Writes the sample chassis' motions: each as text "<name>.qan" in the animations directory
// and in binary form as an entry of the motion archive.
//   motionData <animations dir> <motion archive>
#include <cstdio>
#include <string>

#include "core/plCore.h"
#include "motionSample.h"
#include "qArchive.h"
#include "qSIScript.h"

namespace {

uint32_t writeScript(plFileHandle file, void* user) {
  const int64_t before = plFileSeek(file, 0, PL_SEEK_CURRENT);
  static_cast<CQSIScript*>(user)->Write(file);
  return uint32_t(plFileSeek(file, 0, PL_SEEK_CURRENT) - before);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: motionData <animations dir> <motion archive>\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  plMkdirs(argv[1]);
  CQArchive archive;
  if (!archive.Create(argv[2])) return 1;
  for (const auto& [name, text] : motionsample::all()) {
    if (!plWriteFileAtomic((dir + name + ".qan").c_str(), text)) {
      std::fprintf(stderr, "motionData: cannot write %s.qan\n", name.c_str());
      return 1;
    }
    CQSIScript script;
    if (!script.ParseText(text)) return 1;
    if (const float d = motionsample::cycleDistance(name); d > 0) script.cycleDistance = d;
    archive.AddEntryWith(name.c_str(), writeScript, &script);
  }
  return archive.Close() ? 0 : 1;
}
