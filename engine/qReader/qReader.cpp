// Reader files: the reader search path, the open reader archives and opening a file by name.
#include "qReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "qArchive.h"
#include "qError.h"
#include "qRdrPrivate.h"

namespace {

struct RdrState {
  qList* path = nullptr;      // the reader search path
  qList* archives = nullptr;  // open reader archives, searched in order
  CQArchive* kept = nullptr;  // the archive that survives qRdrCloseArchives(0)
};
RdrState gRdr;

// The damaged files' names in the order found (the mission loader's thread reads files too).
std::mutex gDamageLock;
std::vector<std::string> gDamaged;

void noteDamaged(const char* name) {
  std::lock_guard<std::mutex> hold(gDamageLock);
  gDamaged.emplace_back(name ? name : "");
}

const char* nameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

// Reads a whole open file into memory.
bool readAll(plFileHandle file, std::vector<char>* bytes) {
  int64_t size = plFileSize(file);
  if (size < 0 || size > 0x7FFFFFFF) return false;
  bytes->resize(static_cast<size_t>(size));
  uint32_t got = 0;
  if (size && !plFileRead(file, bytes->data(), static_cast<uint32_t>(size), &got)) return false;
  bytes->resize(got);
  return true;
}

qRdrValue* openFromArchive(plFileHandle file, uint32_t size, const char* name) {
  std::vector<uint8_t> entry(size);
  uint32_t got = 0;
  if (size && (!plFileRead(file, entry.data(), size, &got) || got != size)) {
    Q_REPORT(QERR_FAILURE, "reader: cannot read archive entry %s", name);
    noteDamaged(name);
    return nullptr;
  }
  auto* root = static_cast<qRdrValue*>(std::calloc(1, sizeof(qRdrValue)));
  if (!root) return nullptr;
  if (qRdrReadBuffer(entry.data(), entry.size(), root) < 0) {
    Q_REPORT(QERR_FAILURE, "reader: archive entry %s is damaged", name);
    noteDamaged(name);
    return qRdrFree(root);
  }
  return root;
}

// The offset of the first byte a text definition never holds (a NUL or another control
// character than tab, line and page breaks: the file is another kind or damaged), or -1.
long firstNonText(const std::vector<char>& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return static_cast<long>(i);
  }
  return -1;
}

// A text whose last line has no line break (blanks after it aside) was probably cut short
// between two whole definitions: the definitions after the cut are missing without any list
// left open. The number of that last line, or 0 for a text that ends as written.
long cutInsideLine(const std::vector<char>& text) {
  size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r' || text[end - 1] == '\f'))
    --end;
  if (end == 0 || text[end - 1] == '\n') return 0;
  long lines = 1;
  for (size_t i = 0; i < end; ++i) lines += text[i] == '\n';
  return lines;
}

}  // namespace

// ---- module ---------------------------------------------------------------------------------

int qRdrInit(const char* path) {
  if (gRdr.archives) return 0;
  gRdr.archives = qListCreate();
  qRdrSetPath(path);
  gRdr.kept = nullptr;
  return 0;
}

void qRdrTerm() {
  gRdr.path = qPathListDestroy(gRdr.path);
  qRdrCloseArchives(1);
  gRdr.archives = qListDestroy(gRdr.archives);
  std::lock_guard<std::mutex> hold(gDamageLock);
  gDamaged.clear();
}

long qRdrDamageMark() {
  std::lock_guard<std::mutex> hold(gDamageLock);
  return static_cast<long>(gDamaged.size());
}

std::vector<std::string> qRdrDamagedSince(long mark) {
  std::lock_guard<std::mutex> hold(gDamageLock);
  std::vector<std::string> out;
  for (size_t i = static_cast<size_t>(std::max(0L, mark)); i < gDamaged.size(); ++i)
    if (std::find(out.begin(), out.end(), gDamaged[i]) == out.end()) out.push_back(gDamaged[i]);
  return out;
}

int qRdrSetPath(const char* dirs) {
  if (gRdr.path) {
    qPathListClear(gRdr.path);
    qPathListAdd(gRdr.path, dirs);
  } else {
    gRdr.path = qPathListCreate(dirs);
  }
  return 0;
}

int qRdrAddPath(const char* dirs) {
  if (!gRdr.path) return qRdrSetPath(dirs);
  qPathListAdd(gRdr.path, dirs);
  return 0;
}

// ---- archives --------------------------------------------------------------------------------

int qRdrOpenArchive(const char* path, int keep) {
  auto* archive = new CQArchive;
  if (!archive->Open(path)) {
    delete archive;
    return 0;
  }
  if (!gRdr.archives) gRdr.archives = qListCreate();
  qListAppend(gRdr.archives, archive);
  if (keep) gRdr.kept = archive;
  return 1;
}

void qRdrCloseArchives(int all) {
  while (auto* archive = static_cast<CQArchive*>(qListPopFront(gRdr.archives))) {
    if (archive == gRdr.kept && !all) continue;
    delete archive;
  }
  if (all) {
    gRdr.kept = nullptr;
  } else if (gRdr.kept) {
    qListAppend(gRdr.archives, gRdr.kept);
  }
}

plFileHandle qRdrFindInArchives(const char* name, uint32_t* size) {
  if (!gRdr.archives || !gRdr.archives->head || !name) return PL_INVALID_FILE;
  qListNode* node = gRdr.archives->head;
  do {
    auto* archive = static_cast<CQArchive*>(node->data);
    int index = archive->Find(name);
    if (index >= 0) {
      plFileHandle file = archive->Seek(index, size);
      if (file != PL_INVALID_FILE) return file;
    }
    node = node->next;
  } while (node != gRdr.archives->head);
  return PL_INVALID_FILE;
}

// ---- files -----------------------------------------------------------------------------------

const char* qRdrFindFile(const char* path, const char* extraDirs) {
  if (!path) return nullptr;
  if (plFileExists(path)) return path;
  const char* found = nullptr;
  if (extraDirs && *extraDirs) {
    qList* extra = qPathListCreate(extraDirs);
    found = qPathListFind(extra, path);
    qPathListDestroy(extra);
  }
  if (!found) found = qPathListFind(gRdr.path, path);
  return found;
}

qRdrValue* qRdrOpen(const char* path, const char* extraDirs, int) {
  if (!path) return nullptr;
  const char* name = nameOf(path);
  uint32_t size = 0;
  plFileHandle entry = qRdrFindInArchives(name, &size);
  if (entry != PL_INVALID_FILE) return openFromArchive(entry, size, name);

  const char* found = qRdrFindFile(path, extraDirs);
  if (!found) return nullptr;
  plFileHandle file = plFileOpenRead(found);
  if (file == PL_INVALID_FILE) return nullptr;
  std::vector<char> text;
  bool ok = readAll(file, &text);
  plFileClose(file);
  if (!ok) {
    Q_REPORT(QERR_FAILURE, "reader: cannot read %s", found);
    noteDamaged(found);
    return nullptr;
  }
  if (const long at = firstNonText(text); at >= 0) {
    Q_REPORT(QERR_FAILURE, "reader: %s is no text definition (byte 0x%02x at offset %ld)", found,
             static_cast<unsigned>(static_cast<unsigned char>(text[static_cast<size_t>(at)])), at);
    noteDamaged(found);
    return nullptr;
  }
  qRdrSetParsingName(found);
  qRdrValue* root = qRdrParseText(text.data(), text.size());
  qRdrSetParsingName(nullptr);
  bool damaged = true;
  if (!root)
    Q_REPORT(QERR_WARNING, "reader: %s: parentheses do not pair up or nest too deep", found);
  else if (qRdrItemCount(root) == 0)
    Q_REPORT(QERR_WARNING, "reader: %s holds no definitions", found);
  else if (const long line = cutInsideLine(text); line > 0)
    Q_REPORT(QERR_WARNING, "reader: %s ends inside its line %ld: the file may be cut short", found, line);
  else
    damaged = false;
  if (damaged) noteDamaged(found);
  return root;
}
