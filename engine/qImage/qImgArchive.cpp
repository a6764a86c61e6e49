// Image archives: families of .qbd files of named images and shared 256-colour palettes. The
// file of a family is chosen once by its detail level; images are found by name, any case.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/plCore.h"
#include "qError.h"
#include "qImage.h"
#include "qImgLocal.h"
#include "qReader.h"

using namespace qimg;

namespace {

// Finds images by name in registered archive families and decodes their records into Image
// objects. Registering stores only the family, level and prefix; the first search or open picks
// the file, opens it and loads its directory and palettes. qImgFindImage walks one list and then
// the other, and readEntry seeks to the record, decodes it with qImgReadImage and attaches a
// shared palette if the entry names one. The archive lists and the global palette list live in
// state(), and the helpers that change them count on the recursive lock being held.
uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool readExact(plFileHandle file, void* buffer, uint32_t size) {
  uint32_t got = 0;
  return plFileRead(file, buffer, size, &got) && got == size;
}

int equalNoCase(const char* a, const char* b) {
  // tolower needs a value in the unsigned char range, so the casts keep bytes from 0x80 up from
  // arriving as negative numbers.
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return 0;
  return *a == *b;
}

// Takes the first candidate found on the texture search path.
bool tryName(ImageArchive* a, const std::string& candidate) {
  const char* found = qPathListFind(state().searchPath, candidate.c_str());
  if (!found) return false;
  a->name = found;
  return true;
}

// Chooses the family's file: "<f>.qbd" at level 0 (else on from level 8), then
// "<f><n>.qbd" for n = level down to 1, then "<f>.qbd".
void resolveName(ImageArchive* a) {
  // Cleared before the search, so the choice is made once: a family that is not found stays
  // missing and is not reported again.
  a->namePending = 0;
  // With family "tex", level 3 and prefixR set, the candidates are rtex3.qbd, rtex2.qbd, rtex1.qbd
  // and then rtex.qbd.
  const std::string base = (a->prefixR ? "r" : "") + a->family;
  int level = a->level;
  if (level == 0) {
    if (tryName(a, base + ".qbd")) return;
    level = 8;
  }
  for (int n = level; n >= 1; --n)
    if (tryName(a, base + std::to_string(n) + ".qbd")) return;
  if (tryName(a, base + ".qbd")) return;
  a->missing = 1;
  // Drawing goes on without the family's textures: said once, with the folders searched.
  std::string folders;
  if (qList* list = state().searchPath) {
    qListNode* n = list->head;
    for (int i = 0; n && i < list->count; ++i, n = n->next) {
      if (!folders.empty()) folders += "; ";
      folders += static_cast<const char*>(n->data);
    }
  }
  Q_REPORT(QERR_WARNING,
           "Image archive %s not found (%s.qbd or %s1..%d.qbd) in the texture folders: %s; its images are drawn "
           "without textures",
           base.c_str(), base.c_str(), base.c_str(), level < 1 ? 8 : level, folders.empty() ? "none" : folders.c_str());
}

void closeFile(ImageArchive* a) {
  if (a->file != PL_INVALID_FILE) plFileClose(a->file);
  a->file = PL_INVALID_FILE;
}

void freeDirectory(ImageArchive* a) {
  delete a->directory;
  a->directory = nullptr;
}

// Usable at any stage of readDirectory, since an invalid handle is not closed and deleting a null
// directory does nothing. Returns false so that the caller can pass the result straight on.
bool failOpen(ImageArchive* a, const char* why) {
  Q_REPORT(QERR_WARNING, "Image archive %s: %s", a->name.c_str(), why);
  a->damaged = 1;
  closeFile(a);
  freeDirectory(a);
  return false;
}

// Reads the header, the directory and the palettes; every count is bounded by the file.
bool readDirectory(ImageArchive* a) {
  char why[200];
  if (!readExact(a->file, a->header, QIMG_ARCHIVE_HEADER_SIZE)) {
    std::snprintf(why, sizeof why, "short header: file ends at byte %lld inside the header (expected %d bytes)",
                  static_cast<long long>(a->fileSize), QIMG_ARCHIVE_HEADER_SIZE);
    return failOpen(a, why);
  }
  const uint32_t version = le32(a->header + 4);
  if (version != QIMG_ARCHIVE_VERSION) {
    Q_REPORT(QERR_WARNING, "Image archive %s: version %u, expected %u", a->name.c_str(), version, QIMG_ARCHIVE_VERSION);
    a->damaged = 1;
    closeFile(a);
    return false;
  }
  const uint64_t paletteCount = le32(a->header + 8), entryCount = le32(a->header + 12);
  // Computed in 64 bits so that two 32-bit counts cannot wrap it, and checked before allocating.
  // With the layout qImgArchiveEncode writes (24-byte header, 40 bytes an entry, 512 a palette),
  // 10 entries and 2 palettes need 24 + 400 + 1024 = 1448 bytes.
  const uint64_t need =
      QIMG_ARCHIVE_HEADER_SIZE + entryCount * QIMG_ARCHIVE_ENTRY_SIZE + paletteCount * QIMG_PALETTE_ENTRIES * 2;
  if (need > static_cast<uint64_t>(a->fileSize)) {
    std::snprintf(why, sizeof why,
                  "directory or palettes beyond the end of the file: file ends at byte %lld inside the directory "
                  "(expected %llu %d-byte entries and %llu palettes to byte %llu)",
                  static_cast<long long>(a->fileSize), static_cast<unsigned long long>(entryCount),
                  QIMG_ARCHIVE_ENTRY_SIZE, static_cast<unsigned long long>(paletteCount),
                  static_cast<unsigned long long>(need));
    return failOpen(a, why);
  }
  std::vector<uint8_t> raw(entryCount * QIMG_ARCHIVE_ENTRY_SIZE);
  if (!raw.empty() && !readExact(a->file, raw.data(), static_cast<uint32_t>(raw.size())))
    return failOpen(a, "short directory");
  a->directory = new std::vector<ImageArchive::Entry>(entryCount);
  for (uint64_t i = 0; i < entryCount; ++i) {
    const uint8_t* p = raw.data() + i * QIMG_ARCHIVE_ENTRY_SIZE;
    ImageArchive::Entry& e = (*a->directory)[i];
    std::memcpy(e.name, p, QIMG_ARCHIVE_NAME_SIZE);
    // A stored name may fill its field without a terminator, so the entry keeps one more byte for
    // it.
    e.name[QIMG_ARCHIVE_NAME_SIZE] = 0;
    e.offset = le32(p + 32);
    e.paletteIndex = static_cast<int32_t>(le32(p + 36));
  }
  State& s = state();
  // Must be taken before the palettes are added: palette i of this file then sits at paletteBase +
  // i in the global list. With 5 palettes already there, this file's palette 2 is global palette
  // 7.
  a->paletteBase = static_cast<int32_t>(s.palettes.size());
  a->paletteCount = static_cast<int32_t>(paletteCount);
  uint8_t bytes[QIMG_PALETTE_ENTRIES * 2];
  for (uint64_t i = 0; i < paletteCount; ++i) {
    if (!readExact(a->file, bytes, sizeof bytes)) return failOpen(a, "short palette");
    auto* pal = static_cast<uint16_t*>(std::malloc(QIMG_PALETTE_ENTRIES * 2));
    if (!pal) return failOpen(a, "out of memory");
    const bool convert = screen555();
    for (int k = 0; k < QIMG_PALETTE_ENTRIES; ++k) {
      uint16_t v = le16(bytes + 2 * k);
      pal[k] = convert ? to555(v) : v;
    }
    // Comes after the conversion because the shade levels are computed from base entries in the
    // screen's layout. The block may move, so only the returned pointer counts afterwards; on
    // failure the old block still exists and has to be freed.
    uint16_t* extended = qImgExtendPalette(pal, QIMG_PALETTE_ENTRIES);
    if (!extended) {
      std::free(pal);
      return failOpen(a, "out of memory");
    }
    paletteListAdd(extended);
  }
  return true;
}

// Opens the archive for searching; false when it cannot be searched now.
bool openArchive(ImageArchive* a) {
  if (!state().archivesEnabled) return false;
  if (a->namePending) resolveName(a);
  if (a->file != PL_INVALID_FILE) return true;
  if (a->missing || a->damaged) return false;
  a->file = plFileOpenRead(a->name.c_str());
  if (a->file == PL_INVALID_FILE) return false;
  a->fileSize = plFileSize(a->file);
  // A file that was closed and is opened again keeps its directory, so its palettes are not added
  // a second time.
  if (!a->directory) return readDirectory(a);
  return true;
}

// Touches no file. Archives are searched in the order they were added, so the earlier one wins
// when two hold the same image name.
void addArchive(int list, const char* family, int level, int prefixR) {
  if (!family) return;
  Guard g(lock());
  auto* a = new ImageArchive();
  a->name = family;
  a->family = family;
  a->level = level;
  a->prefixR = prefixR ? 1 : 0;
  state().archives[list].push_back(a);
}

// Reads the image of directory entry e of an open archive and gives it its palette.
Image* readEntry(ImageArchive* a, const ImageArchive::Entry& e) {
  if (plFileSeek(a->file, e.offset, PL_SEEK_BEGIN) < 0) {
    Q_REPORT(QERR_WARNING, "Image %s: cannot seek in %s", e.name, a->name.c_str());
    return nullptr;
  }
  Image* image = qImgReadImage(a->file);
  if (!image) {
    Q_REPORT(QERR_WARNING, "Image %s in %s is damaged", e.name, a->name.c_str());
    return nullptr;
  }
  if (e.paletteIndex != -1) {
    // Without this range check an index could pick another archive's palette from the global list.
    // A bad index is only reported: an image with its own palette stays usable, and a paletted one
    // without any is rejected below.
    if (e.paletteIndex < 0 || e.paletteIndex >= a->paletteCount) {
      Q_REPORT(QERR_WARNING, "Image %s: palette %d of %d in %s", e.name, e.paletteIndex, a->paletteCount,
               a->name.c_str());
    } else {
      if (image->flags & QIMG_OWNS_PALETTE) std::free(image->palette);
      image->flags &= static_cast<uint8_t>(~QIMG_OWNS_PALETTE);
      image->palette = state().palettes[static_cast<size_t>(a->paletteBase + e.paletteIndex)];
      image->flags |= QIMG_SHARED_PALETTE;
      paletteRetain(image->palette);
    }
  }
  // An indexed image without a palette could not be drawn safely.
  if (image->paletteSize && !image->palette) {
    Q_REPORT(QERR_WARNING, "Image %s in %s has no palette", e.name, a->name.c_str());
    qImgFree(image);
    return nullptr;
  }
  if ((image->flags & QIMG_HAS_ALPHA) && image->alpha) qImgClearTransparent(image);
  return image;
}

// The first matching name ends the search of this list, even when its record is damaged and null
// comes back. When openArchive returns true, the directory is there to walk.
Image* searchList(int list, const char* name) {
  for (ImageArchive* a : state().archives[list]) {
    if (!openArchive(a)) continue;
    for (const ImageArchive::Entry& e : *a->directory)
      if (equalNoCase(e.name, name)) return readEntry(a, e);
  }
  return nullptr;
}

}  // namespace

// ---- module-private ---------------------------------------------------------------------------

namespace qimg {

void closeArchives(int list) {
  for (ImageArchive* a : state().archives[list]) closeFile(a);
}

void destroyArchives(int list) {
  for (ImageArchive* a : state().archives[list]) {
    closeFile(a);
    freeDirectory(a);
    delete a;
  }
  state().archives[list].clear();
}

// The chosen name and the missing and damaged marks stay. The next open reads the directory again
// and places the palettes at the end the global list has by then.
void forgetDirectories(int list) {
  for (ImageArchive* a : state().archives[list]) {
    closeFile(a);
    freeDirectory(a);
    a->paletteBase = 0;
    a->paletteCount = 0;
  }
}

}  // namespace qimg

// ---- public -----------------------------------------------------------------------------------

void qImgAddTextureArchive(const char* family, int level, int prefixR) {
  addArchive(QIMG_TEXTURE_ARCHIVES, family, level, prefixR);
}

void qImgAddImageArchive(const char* family, int level, int prefixR) {
  addArchive(QIMG_IMAGE_ARCHIVES, family, level, prefixR);
}

// The list that answered last is tried first, which spares a run of lookups in one list from
// searching the other. A name held by both lists therefore resolves by what was found before. Each
// successful call reads a new image.
Image* qImgFindImage(const char* name) {
  if (!name) return nullptr;
  Guard g(lock());
  State& s = state();
  if (!s.archivesEnabled) return nullptr;
  if (Image* image = searchList(s.currentList, name)) return image;
  const int other = 1 - s.currentList;
  if (Image* image = searchList(other, name)) {
    s.currentList = other;
    return image;
  }
  return nullptr;
}

void qImgOpenArchives(int list) {
  if (list != QIMG_TEXTURE_ARCHIVES && list != QIMG_IMAGE_ARCHIVES) return;
  Guard g(lock());
  for (ImageArchive* a : state().archives[list]) openArchive(a);
}

void qImgCloseArchives(int list) {
  if (list != QIMG_TEXTURE_ARCHIVES && list != QIMG_IMAGE_ARCHIVES) return;
  Guard g(lock());
  closeArchives(list);
}

void qImgDestroyArchives(int list) {
  if (list != QIMG_TEXTURE_ARCHIVES && list != QIMG_IMAGE_ARCHIVES) return;
  Guard g(lock());
  destroyArchives(list);
}

// Files already open and directories already read are kept, so switching on again needs no reload.
void qImgEnableArchives(int on) {
  Guard g(lock());
  state().archivesEnabled = on != 0;
}

// Unlike image names, the family is compared with exact case. Resolves the file name if no search
// has done so yet; an unknown or missing family gives an empty string.
std::string qImgArchiveFileName(int list, const char* family) {
  if (list != QIMG_TEXTURE_ARCHIVES && list != QIMG_IMAGE_ARCHIVES) return "";
  Guard g(lock());
  for (ImageArchive* a : state().archives[list])
    if (family && a->family == family) {
      if (a->namePending) resolveName(a);
      return a->missing ? "" : a->name;
    }
  return "";
}

// Decodes one record at the file's current position. The header fields and the total size are
// checked before pixel memory is allocated; pixels, alpha plane and own palette are then read in
// the order they are stored. Returns null on failure.
Image* qImgReadImage(plFileHandle file) {
  const int64_t at = plFileSeek(file, 0, PL_SEEK_CURRENT), size = plFileSize(file);
  if (at < 0 || size < 0) return nullptr;
  uint8_t h[QIMG_RECORD_HEADER_SIZE];
  if (size - at < QIMG_RECORD_HEADER_SIZE || !readExact(file, h, sizeof h)) return nullptr;
  const uint8_t fileFlags = h[0] & 0x1F;  // ownership bits are the reader's own
  const int width = static_cast<int16_t>(le16(h + 4)), height = static_cast<int16_t>(le16(h + 6));
  const int paletteSize = static_cast<int16_t>(le16(h + 12));
  if (width < 1 || height < 1 || paletteSize < 0 || paletteSize > QIMG_PALETTE_ENTRIES) return nullptr;
  // The flag gives the size of a colour: in a paletted image it sizes the palette entries, while
  // pixels stay one-byte indices. A 64x32 image with 16 own two-byte colours needs 2048 + 32 =
  // 2080 bytes after its header.
  const int bpp = (fileFlags & QIMG_TWO_BYTES) ? 2 : 1;
  const uint64_t count = static_cast<uint64_t>(width) * height;
  const uint64_t dataBytes = paletteSize ? count : count * bpp;
  const uint64_t alphaBytes = (fileFlags & QIMG_ALPHA_PLANE) ? count : 0;
  const bool ownPalette = paletteSize && !(fileFlags & QIMG_SHARED_PALETTE);
  const uint64_t paletteBytes = ownPalette ? static_cast<uint64_t>(paletteSize) * bpp : 0;
  if (dataBytes + alphaBytes + paletteBytes > static_cast<uint64_t>(size - at - QIMG_RECORD_HEADER_SIZE) ||
      dataBytes > 0x7FFFFFFF)
    return nullptr;

  Image* image = qImgCreate();
  if (!image) return nullptr;
  qImgSetSize(image, width, height);
  image->flags = fileFlags;
  image->type = h[8];
  image->paletteSize = static_cast<int16_t>(paletteSize);
  image->addressFlags = le16(h + 14);
  image->levelScale = 1.0f;
  // Pixels: 16-bit values are read little-endian whatever the machine.
  std::vector<uint8_t> raw(dataBytes);
  void* pixels = std::malloc(paletteSize ? count : count * bpp);
  if (!pixels || !readExact(file, raw.data(), static_cast<uint32_t>(raw.size()))) {
    std::free(pixels);
    delete image;
    return nullptr;
  }
  image->pixels = static_cast<uint16_t*>(pixels);
  // Each ownership flag is set only once its buffer is stored, so a later failure hands qImgFree
  // flags that match what the image holds.
  image->flags |= QIMG_OWNS_PIXELS;
  if (!paletteSize && bpp == 2) {
    for (uint64_t i = 0; i < count; ++i) image->pixels[i] = le16(raw.data() + 2 * i);
  } else {
    std::memcpy(pixels, raw.data(), raw.size());
  }
  if (alphaBytes) {
    image->alpha = static_cast<uint8_t*>(std::malloc(count));
    if (!image->alpha || !readExact(file, image->alpha, static_cast<uint32_t>(count))) {
      qImgFree(image);
      return nullptr;
    }
    image->flags |= QIMG_OWNS_ALPHA;
  }
  if (ownPalette) {
    // At least 256 entries, so that any index stays inside the palette.
    auto* pal = static_cast<uint16_t*>(std::calloc(QIMG_PALETTE_ENTRIES, 2));
    std::vector<uint8_t> bytes(paletteBytes);
    if (!pal || !readExact(file, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
      std::free(pal);
      qImgFree(image);
      return nullptr;
    }
    for (int k = 0; k < paletteSize; ++k) pal[k] = bpp == 2 ? le16(bytes.data() + 2 * k) : bytes[k];
    image->palette = pal;
    image->flags |= QIMG_OWNS_PALETTE;
  }
  // Shared palettes are left out because readDirectory converts them. In a paletted image only the
  // palette changes, since its pixels are indices and not colours.
  if ((image->flags & QIMG_TWO_BYTES) && !(image->flags & QIMG_SHARED_PALETTE) && screen555()) {
    if (image->palette) {
      for (int k = 0; k < paletteSize; ++k) image->palette[k] = to555(image->palette[k]);
    } else if (!paletteSize) {
      for (uint64_t i = 0; i < count; ++i) image->pixels[i] = to555(image->pixels[i]);
    }
  }
  if (image->palette) {
    Guard g(lock());
    // Runs last, so that the shade levels come from converted colours. On failure image->palette
    // still points to the old block, which goes with the image.
    uint16_t* extended = qImgExtendPalette(image->palette, paletteSize);
    if (!extended) {
      qImgFree(image);
      return nullptr;
    }
    image->palette = extended;
  }
  return image;
}
