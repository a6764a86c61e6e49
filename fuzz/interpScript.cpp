// Fuzzes the command interpreter with script text: the text runs through a fresh interpreter
// over a small scene (a world, a camera, a window, a model), either as a script file or line by
// line as console lines. Nothing may crash, leak or read out of bounds.
//
// The input's bytes choose the way: the text runs as a file when their sum is odd, as console
// lines when it is even. One way per input costs half of running both, and almost any change
// of a byte moves an input to the other way, so the fuzzer still tries every text both ways.
//
// Every file the script names stays inside one scratch directory: the harness works there and
// takes the path separators out of the text. It also breaks the word "source", since a script
// sourcing itself several times per line does work exponential in the nesting depth (the unit
// tests cover nested scripts). Seeds in fuzz/corpus/interpScript: the sample scene script and
// small scripts of the preprocessor and the keywords, each both ways (the copies named *.lines.*
// and *.file.* end in a tab, which moves them to the other way).

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "../engine/qClass/qClsLocal.h"
#include "fuzzInput.h"
#include "fuzzScratch.h"
#include "qClass.h"
#include "qError.h"
#include "qImage.h"
#include "qInterp.h"
#include "qList.h"
#include "qModel.h"
#include "qReader.h"
#include "qVideo.h"

namespace {

void quiet(const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
}

void enterScratch() {
  static bool done = false;
  if (done) return;
  done = true;
  std::filesystem::current_path(FuzzScratchDir("interpScript"));
  qErrSetEcho(0);
}

// What a script wrote (scene files, folders) goes with its input: a later input reads only
// what it wrote itself, never a whole scene file an earlier one left behind.
void clearScratch() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) std::filesystem::remove_all(entry.path(), ec);
}

const char* const kScene[] = {
    "NewWorld w",
    "WorldOrigin -100 100",
    "WorldExtents 200 -200",
    "WorldPartition 100 -100",
    "NewWindow win",
    "WindowResolution 64 48",
    "NewCamera cam",
    "CameraSetWorld w",
    "CameraSetWindow win",
    "MatlNew",
    "ModelNew box",
    "ModelPolygonBegin",
    "ModelPolygonVertex 0 0 0",
    "ModelPolygonVertex 0 1 0",
    "ModelPolygonVertex 1 1 0",
    "ModelPolygonEnd",
    "FindNode w",
    "AddChild box",
    "FindNode box",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  enterScratch();
  if (size > 65536) return 0;
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  const bool asFile = (sum & 1) != 0;
  std::string text;
  for (size_t i = 0; i < size; ++i)
    if (data[i] != '/' && data[i] != '\\') text.push_back(static_cast<char>(data[i]));
  for (size_t at; (at = text.find("source")) != std::string::npos;) text[at + 5] = 'X';
  if (FILE* f = std::fopen("fuzz.gs", "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  qListPoolInit(64);
  qRdrInit(nullptr);
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qImgInit(nullptr, 0);
  gModInit();
  // A small model array: every scene file a script writes or reads holds a record for each
  // model of the array, and a script fills a small one as readily as the default one.
  SetModel3DArraySize(64);
  gModCreateModelArray();
  gClsInit();
  // Small node pool blocks, for the same reason: a scene file holds every slot of the pool, and
  // a script's few nodes fill a small block as readily as the usual one of 2500 slots. Pools of
  // several blocks become common too.
  gCls.pool.slotsPerBlock = 64;
  gClsStartScene();
  {
    CQInterp interp("interp.qbd", ".;qbd");
    interp.SetOutput(quiet);
    int number = 1;
    float ratio = 0;
    char name[32] = "fuzz";
    interp.AddVariable("number", Q_VAR_INT, &number);
    interp.AddVariable("ratio", Q_VAR_FLOAT, &ratio);
    interp.AddVariable("name", Q_VAR_STRING, name);
    for (const char* line : kScene) interp.Execute(line);
    if (asFile) interp.Source("fuzz.gs");
    size_t start = 0;
    while (!asFile && start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      interp.Execute(text.substr(start, end - start).c_str());
      start = end + 1;
    }
  }
  qInterpScrollAlwaysClear();
  qInterpClutterFree();
  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  qRdrTerm();
  qPathListFreeDefault();
  qListPoolTerm();
  clearScratch();
  return 0;
}
