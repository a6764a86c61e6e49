// rdrArchive: turns a folder of reader text files (.qrd) into a reader archive, each file's
// tree stored in binary form under the file's name.
//
//   rdrArchive [-D NAME]... <folder> <archive>
//
// -D defines a name for the files' #ifdef sections, as the game does before it reads its
// files (the game defines FRENCH_BUILD), so that the archive holds what the game would read.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "qArchive.h"
#include "qList.h"
#include "qReader.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: rdrArchive [-D NAME]... <folder> <archive>\n");
  // Exit code 2 marks a wrong command line; a run that fails later exits with 1.
  return 2;
}

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast
  // to unsigned char first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The length test keeps substr in range and refuses a bare ".qrd"; "A.QRD" passes, since the
// ending is compared in lower case.
bool endsWithQrd(const std::string& name) { return name.size() > 4 && lower(name.substr(name.size() - 4)) == ".qrd"; }

// Succeeds only if the whole file and its time were read; on false, *text may already be resized
// or partly filled.
bool readText(const std::string& path, std::string* text, plFileTime* time) {
  plFileHandle f = plFileOpenRead(path.c_str());
  if (f == PL_INVALID_FILE) return false;
  int64_t size = plFileSize(f);
  // This bound keeps the casts of size to uint32_t below from losing bits.
  bool ok = size >= 0 && size < 0x7FFFFFFF;
  if (ok) {
    text->resize(static_cast<size_t>(size));
    uint32_t got = 0;
    ok = plFileRead(f, text->data(), static_cast<uint32_t>(size), &got) && got == size && plFileGetTime(f, time);
  }
  plFileClose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-D") == 0) {
      if (++i == argc) return usage();
      // Parsing starts only after all arguments are read, so a -D counts for every file even when
      // it follows the folder.
      qRdrDefine(argv[i], nullptr);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (args.size() != 2) return usage();
  std::string folder = args[0];
  qListPoolInit(64);

  std::vector<std::string> names;
  for (std::string& name : plListDir(folder.c_str()))
    if (endsWithQrd(name)) names.push_back(name);
  // Sorting by lower-case name puts names that differ only in case side by side, which the
  // duplicate check in the loop relies on.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });

  CQArchive archive;
  if (!archive.Create(args[1])) {
    std::fprintf(stderr, "rdrArchive: cannot create %s\n", args[1]);
    return 1;
  }
  int failures = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    if (name.size() > 63) {
      std::fprintf(stderr, "rdrArchive: %s: names are limited to 63 characters\n", name.c_str());
      ++failures;
      continue;
    }
    // With "A.qrd" and "a.qrd" in the folder, whichever sorts second is refused here; the
    // comparison is with the previous name in the list, even if that one was itself skipped.
    if (i > 0 && lower(names[i - 1]) == lower(name)) {
      std::fprintf(stderr, "rdrArchive: %s: a file of the same name in other letter case is already stored\n",
                   name.c_str());
      ++failures;
      continue;
    }
    std::string text;
    plFileTime time{};
    std::string path = folder + "/" + name;
    if (!readText(path, &text, &time)) {
      std::fprintf(stderr, "rdrArchive: cannot read %s\n", path.c_str());
      ++failures;
      continue;
    }
    qRdrValue* tree = qRdrParseText(text.data(), text.size());
    if (!tree) {
      std::fprintf(stderr, "rdrArchive: %s: parentheses do not pair up or nest too deep\n", path.c_str());
      ++failures;
      continue;
    }
    std::vector<uint8_t> bytes;
    qRdrEncode(tree, &bytes);
    // Freed before AddEntry, so the continue on failure there leaves no tree behind.
    qRdrFree(tree);
    if (!archive.AddEntry(name.c_str(), bytes.data(), static_cast<uint32_t>(bytes.size()), name.c_str(), &time)) {
      ++failures;
      continue;
    }
    std::printf("%-40s %8zu bytes\n", name.c_str(), bytes.size());
  }
  int closed = archive.Close();
  qListPoolTerm();
  if (failures || !closed) {
    std::fprintf(stderr, "rdrArchive: %d file(s) failed\n", failures);
    return 1;
  }
  // Reached only with no failures, so names.size() is also the number of entries stored; a folder
  // without .qrd files gives 0.
  std::printf("%s: %zu entries\n", args[1], names.size());
  return 0;
}
