// Search-path lists: directories searched front to back for a file's name and extension, and
// the process-wide default list that every addition also feeds.
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/plCore.h"
#include "qReader.h"

namespace {

qList* gDefault = nullptr;

bool holds(qList* list, const char* dir) {
  return qListFindIfStr(
             list, [](const char* a, const char* b) { return std::strcmp(a, b); }, dir) != nullptr;
}

void addTo(qList* list, const char* dirs) {
  std::string copy(dirs);
  size_t pos = 0;
  while (pos <= copy.size()) {
    size_t next = copy.find(';', pos);
    if (next == std::string::npos) next = copy.size();
    std::string dir = copy.substr(pos, next - pos);
    pos = next + 1;
    if (dir.empty() || holds(list, dir.c_str()) || !plFileExists(dir.c_str())) continue;
    if (char* heap = strdup(dir.c_str())) qListPrepend(list, heap);
  }
}

// The file's name and extension: what follows the last directory separator or drive colon.
const char* nameOf(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
  return name;
}

// Searches one list; the found entry or null. candidate receives "<dir>\<name>".
char* searchIn(qList* list, const char* name, std::string* candidate) {
  if (!list || !list->head) return nullptr;
  qListNode* node = list->head;
  do {
    auto* dir = static_cast<char*>(node->data);
    *candidate = std::string(dir) + "\\" + name;
    if (plFileExists(candidate->c_str())) return dir;
    node = node->next;
  } while (node != list->head);
  return nullptr;
}

}  // namespace

qList* qPathListCreate(const char* dirs) {
  qList* list = qListCreate();
  qPathListAdd(list, dirs);
  return list;
}

void qPathListAdd(qList* list, const char* dirs) {
  if (!dirs) return;
  if (list && list != gDefault) addTo(list, dirs);
  if (!gDefault) gDefault = qListCreate();
  addTo(gDefault, dirs);
}

void qPathListClear(qList* list) {
  if (!list) list = gDefault;
  while (void* dir = qListPopFront(list)) std::free(dir);
}

qList* qPathListDestroy(qList* list) {
  if (!list) return nullptr;
  qPathListClear(list);
  if (list == gDefault) gDefault = nullptr;
  return qListDestroy(list);
}

const char* qPathListFind(qList* list, const char* path) {
  thread_local char result[260];
  if (!path) return nullptr;
  const char* name = nameOf(path);
  if (!*name) return nullptr;
  std::string candidate;
  char* dir = searchIn(list ? list : gDefault, name, &candidate);
  if (!dir && list && list != gDefault) dir = searchIn(gDefault, name, &candidate);
  if (!dir) return nullptr;
  // A directory listed with a trailing backslash loses it.
  size_t length = std::strlen(dir);
  if (length && dir[length - 1] == '\\') dir[length - 1] = 0;
  int n = std::snprintf(result, sizeof result, "%s\\%s", dir, name);
  if (n < 0 || static_cast<size_t>(n) >= sizeof result) return nullptr;
  return result;
}

FILE* qPathListOpen(qList* list, const char* path, const char* mode) {
  const char* found = qPathListFind(list, path);
  return plFopen(found ? found : path, mode);
}

void qPathListFreeDefault() {
  if (!gDefault) return;
  qPathListClear(gDefault);
  gDefault = qListDestroy(gDefault);
}
