// The set-up the reader-file fuzz targets share. Once per process the target moves into a
// scratch folder of its own (removed at exit), so that the files it writes for the code under
// test to read never land in the folder it was started in and parallel jobs never share them;
// then the list pool and the reader start, with their reports kept quiet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "fuzzScratch.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"

// True on the first call only, when the caller adds a set-up of its own.
inline bool FuzzReaderSetUpOnce(const char* tag) {
  static bool done = false;
  if (done) return false;
  done = true;
  std::error_code ec;
  std::filesystem::current_path(FuzzScratchDir(tag), ec);
  qListPoolInit(256);
  qRdrInit(nullptr);
  qErrSetEcho(0);
  return true;
}

// The input as the named file of the scratch folder.
inline void FuzzWriteFile(const char* name, const uint8_t* data, size_t size) {
  if (FILE* f = std::fopen(name, "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}
