// Fuzzes the archive directory: any file gives a refused archive or entries that lie inside
// the file; every entry reads whole, and reader entries open through the reader archives.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzzInput.h"
#include "fuzzScratch.h"
#include "qArchive.h"
#include "qError.h"
#include "qList.h"
#include "qReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  static std::string path = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    return (FuzzScratchDir("archive") / "fuzz.qar").string();
  }();
  plFileHandle f = plFileCreate(path.c_str());
  if (f == PL_INVALID_FILE) std::abort();
  plFileWrite(f, data, static_cast<uint32_t>(size), nullptr);
  plFileClose(f);

  CQArchive archive;
  if (archive.Open(path.c_str())) {
    for (int i = 0; i < archive.GetCount(); ++i) {
      const qArchiveEntry* e = archive.GetEntry(i);
      if (static_cast<uint64_t>(e->offset) + e->size > size) std::abort();
      std::vector<uint8_t> buf(e->size);
      uint32_t got = e->size;
      if (archive.Read(i, buf.data(), &got) != 0 || got != e->size) std::abort();
      std::string name(e->name, strnlen(e->name, sizeof e->name));
      int found = archive.Find(name.c_str());
      if (found < 0 || found > i) std::abort();
    }
  }
  archive.Close();

  // The same file as a reader archive: open every entry whose name has no directories.
  if (qRdrOpenArchive(path.c_str(), 0)) {
    CQArchive names;
    names.Open(path.c_str());
    for (int i = 0; i < names.GetCount(); ++i) {
      std::string name(names.GetEntry(i)->name, strnlen(names.GetEntry(i)->name, 64));
      if (name.empty() || name.find_first_of("\\/:") != std::string::npos) continue;
      qRdrFree(qRdrOpen(name.c_str(), nullptr, 0));
    }
    qRdrCloseArchives(1);
  }
  return 0;
}
