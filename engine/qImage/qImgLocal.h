// The image module's private state: one record for the whole module, guarded by one lock
// that the main thread and the mission loader share.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "qImage.h"
#include "qList.h"

struct qRdrValue;

namespace qimg {

// One registered archive family of a list.
struct ImageArchive {
  std::string name;  // the family until the file is chosen, then the file's path
  plFileHandle file = PL_INVALID_FILE;
  uint8_t header[QIMG_ARCHIVE_HEADER_SIZE] = {};
  struct Entry {
    char name[QIMG_ARCHIVE_NAME_SIZE + 1];
    uint32_t offset;
    int32_t paletteIndex;
  };
  std::vector<Entry>* directory = nullptr;  // null until read
  int32_t paletteBase = 0;                  // the file's first palette in the global list
  int32_t level = 0;
  uint8_t namePending = 1, prefixR = 0, missing = 0;
  uint8_t damaged = 0;  // its directory could not be read (reported once); never searched again
  std::string family;
  int32_t paletteCount = 0;
  int64_t fileSize = 0;
};

struct LibraryEntry {
  char* name;
  Image* image;
  int count;
  uint32_t serial;  // the order entries were added in (marks compare with it)
};

struct State {
  int textureMemory = 0;
  uint16_t fontTransparent = 0;
  int currentGroup = 0;
  // Archives: two lists, the one that found the last image, the switch.
  std::vector<ImageArchive*> archives[2];
  int currentList = QIMG_TEXTURE_ARCHIVES;
  bool archivesEnabled = true;
  // Every archive palette (each extended by the shades), and the references held on shared
  // palettes: the list holds one on each of its palettes, every image using one holds one.
  std::vector<uint16_t*> palettes;
  std::unordered_map<uint16_t*, int> paletteRefs;
  std::vector<ShadeRecord> shades;
  // Texture directory.
  int textureCount = 0;
  qList* searchPath = nullptr;
  VidTexture* defaultTexture = nullptr;
  // Image library, created on first use.
  std::vector<LibraryEntry>* library = nullptr;
  uint32_t nextLibrarySerial = 0;
  // Fonts.
  BitmapFont* fonts[QIMG_MAX_FONTS] = {};
  std::vector<WinFont*>* winFonts = nullptr;
};

State& state();
std::recursive_mutex& lock();
using Guard = std::lock_guard<std::recursive_mutex>;

// The texture directory's entries (a fixed table, so entry pointers stay valid).
TextureEntry* textureTable();

// True on a 5-5-5 screen.
bool screen555();
// A 5-6-5 value in 5-5-5 layout.
inline uint16_t to555(uint16_t v) { return static_cast<uint16_t>(((v >> 1) & 0x7FE0) | (v & 0x1F)); }

// Shared palettes.
void paletteRetain(uint16_t* palette);
// False when the palette is no shared palette.
bool paletteRelease(uint16_t* palette);
// Appends a palette (already converted and extended) to the global list; its index.
int paletteListAdd(uint16_t* palette);
// Drops the list's references (palettes still used by images live on), empties the shades.
void paletteListClear();

// Archives.
void destroyArchives(int list);
void closeArchives(int list);
// Forgets the directories of a list so they and their palettes are read again.
void forgetDirectories(int list);

// The WinFont table: built once from the font file's WINDOWS_FONTS list; freed.
void buildWinFonts(const qRdrValue* list);
void freeWinFonts();

}  // namespace qimg
