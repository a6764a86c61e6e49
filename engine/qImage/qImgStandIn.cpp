// The least of the texture directory that the model module needs until the image module's
// own texture directory replaces this file: named entries, the default entry, the index
// form used by scene files, and releasing an entry's images.
#include <cstring>

#include "qImage.h"

namespace {

constexpr int kMaxTextures = 4096;

struct StandInDirectory {
  TextureEntry entries[kMaxTextures];
  int count;
  TextureEntry defaultEntry;
};

StandInDirectory dir = {{}, 0, {nullptr, nullptr, "DEFAULT_TEXTURE", 1, 0, nullptr}};

// The part after the last '\' (or '/'), cut at its first '.', at most 19 characters.
void baseName(const char* path, char out[20]) {
  const char* start = std::strrchr(path, '\\');
  if (!start) start = std::strrchr(path, '/');
  start = start ? start + 1 : path;
  size_t n = std::strcspn(start, ".");
  if (n > 19) n = 19;
  std::memcpy(out, start, n);
  out[n] = '\0';
}

}  // namespace

TextureEntry* qImgGetDefaultTexture() { return &dir.defaultEntry; }

TextureEntry* qImgFindTexture(const char* name) {
  if (!name) return nullptr;
  for (int i = 0; i < dir.count; ++i)
    if (dir.entries[i].state != 0 && std::strcmp(dir.entries[i].name, name) == 0) return &dir.entries[i];
  return nullptr;
}

TextureEntry* TextureAdd(const char* name) {
  if (!name) return qImgGetDefaultTexture();
  char base[20];
  baseName(name, base);
  if (TextureEntry* found = qImgFindTexture(base)) return found;
  TextureEntry* entry = nullptr;
  for (int i = 0; i < dir.count && !entry; ++i)
    if (dir.entries[i].state == 0) entry = &dir.entries[i];
  if (!entry) {
    if (dir.count == kMaxTextures) return qImgGetDefaultTexture();
    entry = &dir.entries[dir.count++];
  }
  *entry = TextureEntry{};
  std::memcpy(entry->name, base, sizeof base);
  entry->state = 2;
  return entry;
}

int qImgTextureToIndex(const TextureEntry* entry) {
  if (!entry || entry < dir.entries || entry >= dir.entries + dir.count) return -1;
  return static_cast<int>(entry - dir.entries);
}

TextureEntry* qImgTextureFromIndex(int index) {
  if (index < 0 || index >= dir.count) return nullptr;
  return &dir.entries[index];
}

void qImgReleaseTexture(TextureEntry* entry) {
  for (TextureEntry* e = entry; e && e != &dir.defaultEntry; e = e->next) {
    if (e->state != 1) break;
    qImgFree(e->image);
    e->image = nullptr;
    e->state = 3;
  }
}

void qImgFreeSystemCopies(Image* image) { qImgFreeBuffers(image); }
