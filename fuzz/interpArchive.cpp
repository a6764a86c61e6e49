// Fuzzes the compiled script archive: any bytes as "interp.qbd" are refused at opening or run
// as compiled scripts ("a.gs", "b.gs" and "A.GS", which have no text files) without a crash,
// a leak or a read out of bounds.
//
// The harness works in one scratch directory and breaks the word "source" in the bytes (a
// script sourcing itself several times per line does work exponential in the nesting depth).
// Seeds in fuzz/corpus/interpArchive are archives made by tools/interpCompile.

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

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
  std::filesystem::current_path(FuzzScratchDir("interpArchive"));
  qErrSetEcho(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  enterScratch();
  if (size > (1u << 20)) return 0;
  std::string bytes(reinterpret_cast<const char*>(data), size);
  for (size_t at; (at = bytes.find("source")) != std::string::npos;) bytes[at + 5] = 'X';
  for (char& c : bytes)
    if (c == '/' || c == '\\') c = '_';
  if (FILE* f = std::fopen("interp.qbd", "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  qListPoolInit(64);
  qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
  qImgInit(nullptr, 0);
  gModInit();
  gModCreateModelArray();
  gClsInit();
  gClsStartScene();
  {
    CQInterp interp("interp.qbd", ".");
    interp.SetOutput(quiet);
    int number = 0;
    interp.AddVariable("number", Q_VAR_INT, &number);
    for (const char* path : {"a.gs", "b.gs", "A.GS"}) interp.Source(path);
  }
  qInterpScrollAlwaysClear();
  qInterpClutterFree();
  gClsTerminate();
  gModShutdown();
  qImgShutdown();
  qPathListFreeDefault();
  qListPoolTerm();
  return 0;
}
