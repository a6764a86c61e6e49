// The texture directory: every texture the world names, loaded group by group from the
// texture archives; names ending in "_1" start chains of animation frames. The directory is
// also the texture section of the scene file.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qError.h"
#include "qImage.h"
#include "qImgLocal.h"
#include "qReader.h"
#include "qRender.h"
#include "qVideo.h"

using namespace qimg;

namespace {

// Keeps the textures in one fixed table and moves each entry through its states: named when added,
// loaded with an image, marked for reload when its image is dropped, and free. Because the table
// never moves, pointers into it stay usable and an entry's position serves as its index in the
// scene file. The lookup and load functions take the shared lock and call each other while holding
// it, so the lock must allow one thread to take it again. The helpers in the unnamed namespace
// take no lock and rely on their caller's. An archive has to be registered before loading can find
// real images; until then entries get the default image.
TextureEntry gTable[QIMG_MAX_TEXTURES];
// Stands outside gTable, so it is not counted, is never freed with the other entries and has the
// index -1.
TextureEntry gDefaultEntry;

constexpr char kDefaultName[] = "DEFAULT_TEXTURE";

// Many entries can hold the default image at once, so code that frees an image or its buffers has
// to ask this first.
bool isDefaultImage(const Image* image) { return image == qImgGetDefaultImage(); }

void freeImage(Image* image) {
  if (image && !isDefaultImage(image)) qImgFree(image);
}

// The default texture is spared here; qImgClearTextureDirectory frees that one itself.
void freeTexture(VidTexture* texture) {
  if (texture && texture != state().defaultTexture && qVidDriver.FreeTexture) qVidDriver.FreeTexture(texture);
}

// Frees what an entry holds (its image when loaded, its hardware texture whatever its state)
// and makes it free.
void freeEntry(TextureEntry& e) {
  if (e.state == QIMG_TEX_LOADED) freeImage(e.image);
  freeTexture(e.texture);
  e = TextureEntry{};
}

// Pointers to entries that callers still hold point at blank slots afterwards, and the same slots
// are handed out again.
void freeAllEntries() {
  State& s = state();
  for (int i = 0; i < s.textureCount; ++i) freeEntry(gTable[i]);
  s.textureCount = 0;
}

// The comparison is exact and expects a base name. When a name occurs twice, the entry lower in
// the table wins.
TextureEntry* findInUse(const char* name) {
  const State& s = state();
  for (int i = 0; i < s.textureCount; ++i)
    if (gTable[i].state != QIMG_TEX_FREE && std::strcmp(gTable[i].name, name) == 0) return &gTable[i];
  return nullptr;
}

// The first free entry below the count, else a new one at the end; null when full.
TextureEntry* takeEntry() {
  // The slot comes back uncleared and unmarked. The caller must give it a state other than free,
  // or the next call hands it out again.
  State& s = state();
  for (int i = 0; i < s.textureCount; ++i)
    if (gTable[i].state == QIMG_TEX_FREE) return &gTable[i];
  if (s.textureCount >= QIMG_MAX_TEXTURES) return nullptr;
  return &gTable[s.textureCount++];
}

// The base name cut to the entry's field, with a warning when it is cut.
void entryName(const char* path, char* out) {
  if (qImgBaseName(path, out, QIMG_TEXTURE_NAME_SIZE))
    Q_REPORT(QERR_WARNING, "Texture name %s cut to %d characters (%s)", path, QIMG_TEXTURE_NAME_SIZE - 1, out);
}

// Makes a new entry without looking for an existing one of that name. It does not return null: a
// full table gives the shared default entry instead.
TextureEntry* newNamedEntry(const char* path, int group) {
  TextureEntry* e = takeEntry();
  if (!e) {
    Q_REPORT(QERR_WARNING, "Texture directory full (%d entries): %s gets the default texture", QIMG_MAX_TEXTURES, path);
    return qImgGetDefaultTexture();
  }
  *e = TextureEntry{};
  entryName(path, e->name);
  e->state = QIMG_TEX_NAMED;
  e->group = group;
  return e;
}

// A power of two has one bit set, so v & (v - 1) clears it: 64 & 63 is 0, while 96 & 95 leaves 64.
bool powerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

// In software mode an image becomes a texture only when the span routines have a width for it:
// 8 to 1024 texels wide and at most 1024 high, powers of two. Others are refused for the
// default image. The texture values are then filled.
Image* makeSoftwareTexture(Image* image, const char* name) {
  if (!isDefaultImage(image) && !(powerOfTwo(image->width) && image->width >= 8 && image->width <= 1024 &&
                                  powerOfTwo(image->height) && image->height <= 1024)) {
    Q_REPORT(QERR_WARNING,
             "Texture %s is %dx%d: software textures are 8 to 1024 texels wide and at most 1024 high, powers "
             "of two; the default texture is used",
             name, image->width, image->height);
    // The refused image is freed here, so callers must go on with the returned pointer and not the
    // one they passed in.
    qImgFree(image);
    image = qImgGetDefaultImage();
  }
  qRndrSetupTexture(image);
  return image;
}

// Links the frames name_2, name_3 ... after an entry named name_1 (up to name_9).
void linkFrames(TextureEntry* first) {
  // The entry's image must be set before this runs, since its width is the measure for the frames.
  // "fire_1" looks for "fire_2", then "fire_3", and stops at the first without an image.
  const size_t len = std::strlen(first->name);
  // The first "_1" must also be the end of the name: "wall_10" starts no chain.
  const char* at = std::strstr(first->name, "_1");
  if (!at || at + 2 != first->name + len || !first->image) return;
  char name[QIMG_TEXTURE_NAME_SIZE];
  std::memcpy(name, first->name, len + 1);
  const int firstWidth = first->image->width;
  TextureEntry* previous = first;
  for (char digit = '2'; digit <= '9'; ++digit) {
    name[len - 1] = digit;
    TextureEntry* e = findInUse(name);
    Image* image = nullptr;
    // A frame that was only named, or was unloaded, is loaded here along with the first one,
    // whatever group it belongs to.
    if (!e || e->state == QIMG_TEX_NAMED || e->state == QIMG_TEX_RELOAD) {
      image = qImgFindImage(name);
      if (!image) break;
      // The image is looked up before a slot is taken, so a frame that does not exist uses up no
      // entry.
      if (!e) {
        e = takeEntry();
        if (!e) {
          Q_REPORT(QERR_WARNING, "Texture directory full: the frames of %s end before %s", first->name, name);
          qImgFree(image);
          break;
        }
        *e = TextureEntry{};
        std::memcpy(e->name, name, len + 1);
        e->group = first->group;
      }
      image = qVidHardwareMode ? (qRndrSetupTexture(image), image) : makeSoftwareTexture(image, name);
      e->image = image;
      e->state = QIMG_TEX_LOADED;
      // On the device a frame needs its texture as much as the first: a material that cycles
      // through the frames (an effect's MAPS) draws each of them, and a later load of the
      // frame's name finds it loaded already.
      if (qVidHardwareMode && !e->texture && qVidDriver.CreateTexture)
        e->texture = qVidDriver.CreateTexture(e->name, image, (image->flags & QIMG_HAS_ALPHA) ? 1 : 0,
                                              image->addressFlags & 1, (image->addressFlags >> 1) & 1);
    } else {
      image = e->image;
    }
    previous->next = e;
    // Ends the chain here until the next pass extends it, which also drops any link the frame had
    // before.
    e->next = nullptr;
    // A frame wider than the first cannot be a smaller level: it keeps scale 1.
    if (image && !isDefaultImage(image)) {
      // Whole-number division: a first frame 128 wide and this one 32 wide give scale 4.
      const int w = image->width;
      image->levelScale = (w > 0 && w <= firstWidth) ? static_cast<float>(firstWidth / w) : 1.0f;
    }
    previous = e;
  }
}

// The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 would
// reach the sign bit of an int.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void put32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

TextureEntry* qimg::textureTable() { return gTable; }

// ---- names ------------------------------------------------------------------------------------

int qImgBaseName(const char* path, char* out, int size) {
  // Strips folders and everything from the first dot: "tex/wall.old.bmp" gives "wall". A slash
  // counts as a separator only when the path has no backslash. Returns 1 when the name was cut or
  // there is no room for output; a null path gives an empty name and 0.
  if (!out || size < 1) return 1;
  out[0] = 0;
  if (!path) return 0;
  const char* start = std::strrchr(path, '\\');
  if (!start) start = std::strrchr(path, '/');
  start = start ? start + 1 : path;
  size_t len = std::strcspn(start, ".");
  int cut = 0;
  if (len > static_cast<size_t>(size - 1)) {
    len = static_cast<size_t>(size - 1);
    cut = 1;
  }
  std::memcpy(out, start, len);
  out[len] = 0;
  return cut;
}

// Replaces what follows the first dot, appends an extension when there is no dot, or with a null
// extension cuts at the dot. Returns 1 and leaves the path as it was when the result does not fit.
int qImgSetExtension(char* path, int size, const char* extension) {
  if (!path || size < 1) return 1;
  // The search for the dot starts at the first separator, so the dot of a leading "./" is not
  // taken for the start of an extension.
  char* from = std::strchr(path, '\\');
  if (!from) from = std::strchr(path, '/');
  if (!from) from = path;
  char* dot = std::strchr(from, '.');
  const size_t extLen = extension ? std::strlen(extension) : 0;
  if (dot) {
    if (!extension) {
      *dot = 0;
      return 0;
    }
    // The size needed counts the text before the dot, the dot, the extension and the ending zero:
    // "wall.b" with "tga" needs 4 + 1 + 3 + 1 = 9 bytes.
    if (static_cast<size_t>(dot - path) + 1 + extLen + 1 > static_cast<size_t>(size)) return 1;
    std::memcpy(dot + 1, extension, extLen + 1);
    return 0;
  }
  if (!extension) return 0;
  const size_t len = std::strlen(path);
  if (len + 1 + extLen + 1 > static_cast<size_t>(size)) return 1;
  path[len] = '.';
  std::memcpy(path + len + 1, extension, extLen + 1);
  return 0;
}

// ---- the directory ----------------------------------------------------------------------------

void SetTextureDirectory(const char* dirs) {
  if (!dirs) return;
  Guard g(lock());
  State& s = state();
  if (!s.searchPath)
    s.searchPath = qPathListCreate(dirs);
  else
    qPathListAdd(s.searchPath, dirs);
}

void qImgResetTextures(int registerArchive) { qImgResetTextureDirectory(registerArchive); }

// Empties the table but keeps a default hardware texture that already exists; only a missing one
// is created. With registerArchive zero no archive is added.
void qImgResetTextureDirectory(int registerArchive) {
  Guard g(lock());
  State& s = state();
  freeAllEntries();
  if (qVidHardwareMode && !s.defaultTexture && qVidDriver.CreateTexture)
    s.defaultTexture = qVidDriver.CreateTexture(kDefaultName, qImgGetDefaultImage(), 0, 0, 0);
  if (!registerArchive) return;
  uint32_t total = 0, free = 0;
  if (qVidHardwareMode && qVidDriver.QueryTextureMemory && qVidDriver.QueryTextureMemory(-1, &total, &free) &&
      total > 0) {
    // The shift divides by 1048576, so a reported total of 67108864 asks for level 64.
    qImgAddTextureArchive("texture", static_cast<int>(total >> 20), 1);
    return;
  }
  // Used when the driver reports no memory total. A setting of 1 gives level 12, 3 gives 8 and 6
  // gives 2; a setting outside 1 to 6 gives level 0.
  static const int kLevels[7] = {0, 12, 10, 8, 6, 4, 2};
  const int m = s.textureMemory;
  qImgAddTextureArchive("texture", (m >= 1 && m <= 6) ? kLevels[m] : 0, 0);
}

void qImgClearTextureDirectory() {
  Guard g(lock());
  State& s = state();
  // Entries go while s.defaultTexture is still set, because freeTexture compares against it to
  // spare the shared texture.
  freeAllEntries();
  s.currentGroup = 0;
  if (qVidDriver.Unused10) qVidDriver.Unused10();
  if (s.defaultTexture) {
    VidTexture* t = s.defaultTexture;
    s.defaultTexture = nullptr;
    if (qVidDriver.FreeTexture) qVidDriver.FreeTexture(t);
  }
  paletteListClear();
  destroyArchives(QIMG_TEXTURE_ARCHIVES);
  // The image archives' palettes went with the list: their directories are read again.
  forgetDirectories(QIMG_IMAGE_ARCHIVES);
}

// Drops the search path as well, so SetTextureDirectory has to be called again before the path can
// be used.
void qImgFreeTextureDirectory() {
  Guard g(lock());
  qImgClearTextureDirectory();
  state().searchPath = qPathListDestroy(state().searchPath);
}

// Only names the texture; loading is a separate step. Folders and extensions are ignored, so
// "a/wall.bmp" and "b/wall.tga" share one entry, which keeps the group it was first given.
TextureEntry* TextureAdd(const char* name) {
  if (!name) return qImgGetDefaultTexture();
  Guard g(lock());
  char base[QIMG_TEXTURE_NAME_SIZE];
  qImgBaseName(name, base, sizeof base);
  if (TextureEntry* e = findInUse(base)) return e;
  return newNamedEntry(name, state().currentGroup);
}

// Adds a second entry even when the name is already in the table. If the table is full, the
// default entry comes back and qImgLoadTexture leaves it alone.
TextureEntry* qImgAddAndLoadTexture(const char* name, int group, int dropPixels) {
  if (!name) return qImgGetDefaultTexture();
  Guard g(lock());
  TextureEntry* e = newNamedEntry(name, group);
  qImgLoadTexture(e, dropPixels);
  return e;
}

TextureEntry* qImgFindTexture(const char* name) {
  if (!name) return nullptr;
  Guard g(lock());
  return findInUse(name);
}

// The entry is refilled on each call, since the default image and its hardware texture can have
// changed since the last one. Being marked loaded, it is passed over by loading.
TextureEntry* qImgGetDefaultTexture() {
  Guard g(lock());
  gDefaultEntry.image = qImgGetDefaultImage();
  gDefaultEntry.texture = state().defaultTexture;
  std::memcpy(gDefaultEntry.name, kDefaultName, sizeof kDefaultName);
  gDefaultEntry.state = QIMG_TEX_LOADED;
  gDefaultEntry.group = 0;
  gDefaultEntry.next = nullptr;
  return &gDefaultEntry;
}

void qImgSetTextureGroup(int group) {
  Guard g(lock());
  state().currentGroup = group;
}

int qImgGetTextureGroup() {
  Guard g(lock());
  return state().currentGroup;
}

// Counts the slots in use from the start of the table, including free ones among them, so it is
// the bound for indexes and not the number of textures.
int qImgTextureCount() {
  Guard g(lock());
  return state().textureCount;
}

void qImgLoadTexture(TextureEntry* entry, int dropPixels) {
  if (!entry || entry == &gDefaultEntry) return;
  Guard g(lock());
  // A loaded entry returns here, so calling again for the same texture costs little and changes
  // nothing.
  if (entry->state != QIMG_TEX_NAMED && entry->state != QIMG_TEX_RELOAD) return;
  Image* image = qImgFindImage(entry->name);
  if (!image) image = qImgGetDefaultImage();
  entry->next = nullptr;
  // Must come before linkFrames: the image can be swapped for the default one, and the frames are
  // scaled against the final width.
  if (!qVidHardwareMode) image = makeSoftwareTexture(image, entry->name);
  entry->image = image;
  linkFrames(entry);
  if (qVidHardwareMode) {
    // Unloading keeps the hardware texture, so a reload refills it in place.
    if (entry->state == QIMG_TEX_RELOAD && entry->texture) {
      if (qVidDriver.UpdateTexture) qVidDriver.UpdateTexture(entry->texture, image);
    } else if (!entry->texture && qVidDriver.CreateTexture) {
      entry->texture = qVidDriver.CreateTexture(entry->name, image, (image->flags & QIMG_HAS_ALPHA) ? 1 : 0,
                                                image->addressFlags & 1, (image->addressFlags >> 1) & 1);
      // Pixels are dropped only after a new hardware texture was made from them, and not for the
      // default image, which other entries still use.
      if (dropPixels && !isDefaultImage(image)) qImgFreeBuffers(image);
    }
  }
  entry->state = QIMG_TEX_LOADED;
}

void qImgLoadTextureGroup(int group) {
  {
    Guard g(lock());
    qImgOpenArchives(QIMG_TEXTURE_ARCHIVES);
  }
  // One entry at a time, so the other thread is never held for a whole group.
  for (int i = 0;; ++i) {
    Guard g(lock());
    // The count is read again on each pass, because linkFrames can append frames and another
    // thread can add names between passes.
    if (i >= state().textureCount) break;
    TextureEntry& e = gTable[i];
    // Group -1 loads every entry. Frames appended by linkFrames are met later in the loop, already
    // loaded, and skipped.
    if (group == -1 || e.group == group) qImgLoadTexture(&e, 1);
  }
  Guard g(lock());
  qImgCloseArchives(QIMG_TEXTURE_ARCHIVES);
}

void qImgLoadTextures() { qImgLoadTextureGroup(0); }

// Frees the images along the chain but keeps names, links and hardware textures. It stops at the
// first entry that is not loaded, which also ends a chain that loops back on itself.
void qImgUnloadTextureChain(TextureEntry* entry) {
  Guard g(lock());
  while (entry && entry != &gDefaultEntry && entry->state == QIMG_TEX_LOADED) {
    freeImage(entry->image);
    entry->image = nullptr;
    entry->state = QIMG_TEX_RELOAD;
    entry = entry->next;
  }
}

// Frames count from 0 and k past the end gives the last one: with three frames, k = 5 returns the
// third.
Image* qImgGetTextureFrame(TextureEntry* entry, int k) {
  if (!entry) return qImgGetDefaultImage();
  Guard g(lock());
  for (int i = 0; i < k && entry->next; ++i) entry = entry->next;
  return entry->image ? entry->image : qImgGetDefaultImage();
}

Image* qImgGetTextureLevel(TextureEntry* entry, int n) {
  if (!entry) return qImgGetDefaultImage();
  Guard g(lock());
  const Image* first = entry->image ? entry->image : qImgGetDefaultImage();
  for (int i = 0; i < n && entry->next; ++i) {
    const Image* next = entry->next->image;
    // The width is compared with the first frame's, not the previous one's. Widths 64, 32, 128
    // with n = 2 stop at the 32 wide frame.
    if (!next || next->width > first->width) break;
    entry = entry->next;
  }
  return entry->image ? entry->image : qImgGetDefaultImage();
}

// ---- the scene file's section -----------------------------------------------------------------

int qImgTextureIndex(const TextureEntry* entry) {
  if (!entry) return -1;
  Guard g(lock());
  if (entry < gTable || entry >= gTable + state().textureCount) return -1;
  return static_cast<int>(entry - gTable);
}

TextureEntry* qImgTextureFromIndex(int index) {
  if (index == -1) return nullptr;
  Guard g(lock());
  if (index < 0 || index >= state().textureCount) {
    Q_REPORT(QERR_WARNING, "Texture index %d outside the directory of %d entries", index, state().textureCount);
    return nullptr;
  }
  return &gTable[index];
}

// Returns the number of entries written, and 0 both for an empty directory and for a failed write.
// Free slots are written too, so the stored indexes keep their meaning.
int qImgWriteTextureDir(plFileHandle file) {
  Guard g(lock());
  const int count = state().textureCount;
  if (count == 0) return 0;
  std::vector<uint8_t> block(static_cast<size_t>(count) * QIMG_TEXTURE_ENTRY_SIZE, 0);
  for (int i = 0; i < count; ++i) {
    const TextureEntry& e = gTable[i];
    uint8_t* p = block.data() + static_cast<size_t>(i) * QIMG_TEXTURE_ENTRY_SIZE;
    // Bytes 0..7: the image and texture pointers mean nothing in a file and are written as 0.
    std::memcpy(p + 8, e.name, QIMG_TEXTURE_NAME_SIZE);
    put32(p + 28, static_cast<uint32_t>(e.state));
    put32(p + 32, static_cast<uint32_t>(e.group));
    put32(p + 36, static_cast<uint32_t>(e.next ? qImgTextureIndex(e.next) : -1));
  }
  if (!plFileWrite(file, block.data(), static_cast<uint32_t>(block.size()), nullptr)) {
    Q_REPORT(QERR_FAILURE, "Error writing texture directory.");
    return 0;
  }
  return count;
}

// The whole block is read and checked before the table is emptied, so a failed read returns -1
// with the directory unchanged. A count of 0 also leaves it as it was.
int qImgReadTextureDir(int count, plFileHandle file) {
  if (count == 0) return 0;
  if (count < 0 || count > QIMG_MAX_TEXTURES) {
    Q_REPORT(QERR_FAILURE, "Too many textures for texture array size.");
    return -1;
  }
  std::vector<uint8_t> block(static_cast<size_t>(count) * QIMG_TEXTURE_ENTRY_SIZE);
  uint32_t got = 0;
  if (!plFileRead(file, block.data(), static_cast<uint32_t>(block.size()), &got) || got != block.size()) {
    Q_REPORT(QERR_FAILURE, "Error reading Brelk Texture directory data.");
    return -1;
  }
  Guard g(lock());
  State& s = state();
  freeAllEntries();
  for (int i = 0; i < count; ++i) {
    const uint8_t* p = block.data() + static_cast<size_t>(i) * QIMG_TEXTURE_ENTRY_SIZE;
    TextureEntry& e = gTable[i];
    e = TextureEntry{};
    std::memcpy(e.name, p + 8, QIMG_TEXTURE_NAME_SIZE);
    if (!std::memchr(e.name, 0, QIMG_TEXTURE_NAME_SIZE)) {
      e.name[QIMG_TEXTURE_NAME_SIZE - 1] = 0;
      Q_REPORT(QERR_WARNING, "Texture name %s cut to %d characters", e.name, QIMG_TEXTURE_NAME_SIZE - 1);
    }
    // Whatever state was stored, an entry read is named (its pointers were only memory
    // addresses); free entries stay free.
    e.state = static_cast<int32_t>(le32(p + 28)) == QIMG_TEX_FREE ? QIMG_TEX_FREE : QIMG_TEX_NAMED;
    if (e.state == QIMG_TEX_FREE) e.name[0] = 0;
    // The stored group is not used: entries join the group that is current at the time of reading.
    e.group = s.currentGroup;
    const int32_t next = static_cast<int32_t>(le32(p + 36));
    if (next >= 0 && next < count) {
      // The link can point at a slot not yet filled; that is fine because slots have fixed
      // addresses and filling one does not touch the others.
      e.next = &gTable[next];
    } else if (next != -1) {
      Q_REPORT(QERR_WARNING, "Texture %s: next frame %d outside the directory of %d entries", e.name, next, count);
    }
  }
  s.textureCount = count;
  return count;
}
