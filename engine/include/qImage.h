// qImage: images, the image library, image archives, the texture directory, shade palettes
// and fonts.
//
// Every bitmap of the engine is an Image: textures, screen art, font sheets, captured screens.
// Pictures come from image archives (.qbd files of named images and shared 256-colour
// palettes, in families such as "texture" and "image", one file per family chosen by a detail
// level); the image library shares the pictures the screens load by name, and the texture
// directory names the world's textures long before a mission loads them group by group.
//
// The module's tables (library, archives, palettes, shades, texture directory, fonts) are
// shared by the main thread and the mission loader thread: every function here takes the
// module's lock, so they may be called from either. Entry pointers stay valid until the
// directory is cleared; an image belongs to whoever holds it as described per function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/plFile.h"

struct plVidSurface;
struct VidTexture;
struct plFont;

// ---- the image record -------------------------------------------------------------------------

// Flag bits of Image::flags.
enum : uint8_t {
  QIMG_TWO_BYTES = 0x01,       // two bytes per pixel (else one)
  QIMG_HAS_ALPHA = 0x02,       // an alpha buffer is attached; blits are colour-keyed
  QIMG_FILE_FLAG = 0x04,       // carried from the file, not interpreted
  QIMG_ALPHA_PLANE = 0x08,     // the file stores an alpha plane
  QIMG_SHARED_PALETTE = 0x10,  // the palette belongs to an archive
  QIMG_OWNS_PIXELS = 0x20,
  QIMG_OWNS_ALPHA = 0x40,
  QIMG_OWNS_PALETTE = 0x80,
};

// The engine's bitmap.
struct Image {
  int32_t pixelCount;  // width x height
  int16_t width, height;
  uint8_t type;           // kind byte carried from the image file
  uint8_t flags;          // QIMG_*
  uint16_t addressFlags;  // bit 0 clamp u, bit 1 clamp v (hardware textures)
  int16_t paletteSize;    // nonzero: one byte per pixel indexing the palette
  uint16_t* pixels;       // 16-bit pixels of the screen format, or 8-bit indices
  uint8_t* alpha;         // one byte per pixel, or null
  uint16_t* palette;      // base entries then the shade levels, or null
  // Texture values, filled by qRndrSetupTexture.
  uint8_t log2Width, log2Height;
  float levelScale;  // 1 for a full-size image; smaller levels carry their own
  int32_t textureShift, uMask, vMask;
  plVidSurface* surface;  // the video layer's image surface, or null
  int32_t stride;         // pixels per row
};

// A zeroed image, or null when memory runs out.
Image* qImgCreate();
// Width, height, stride = width, pixelCount = width x height.
void qImgSetSize(Image* image, int width, int height);
void qImgSetFlags(Image* image, uint8_t flags);
void qImgSetType(Image* image, uint8_t type);
// Attaches both buffers; a non-null alpha sets QIMG_HAS_ALPHA.
void qImgSetPixels(Image* image, void* pixels, uint8_t* alpha);
// 2 with QIMG_TWO_BYTES, else 1.
int qImgBytesPerPixel(const Image* image);
// Bytes of the pixel buffer: pixelCount when paletted, else bytes per pixel x pixelCount.
int qImgDataSize(const Image* image);
// Frees the owned pixel, alpha and palette buffers, clearing each pointer and flag freed; a
// shared archive palette is let go (it lives while any image still uses it).
void qImgFreeBuffers(Image* image);
// Releases the image's video surface, frees its owned buffers and the record. Null and the
// built-in default image are ignored.
void qImgFree(Image* image);
// A zeroed pixel buffer of that many bytes (null when none can be had, or for 0) for an image
// that will own it (QIMG_OWNS_PIXELS) and free it with its buffers, never freed otherwise: for
// screen-sized buffers made and freed over and over, such as screen captures. When the image
// frees it, it is kept (the last two such) and handed out again for the same size instead of
// mapping fresh pages; a kept buffer is poisoned for the address checker until taken again.
void* qImgTakePixelBuffer(size_t bytes);
// Frees the kept pixel buffers.
void qImgReleasePixelBuffers();
// qImgFree except for the built-in default image; null.
Image* qImgFreeUnlessDefault(Image* image);
// The built-in 8 x 8 red and green checker used wherever an image cannot be found. Never freed.
Image* qImgGetDefaultImage();
// For an image without palette: every pixel whose alpha byte is 0 becomes 0.
void qImgClearTransparent(Image* image);
// Resamples to size x size by the nearest pixel (pixels and alpha); the image owns the new
// buffers and loses its video surface. 0, or 1 (reported) for a size below 1 or no memory.
int qImgResampleSquare(Image* image, int size);

// Other callers' names for the same operations.
inline void qImgFreeSystemCopies(Image* image) { qImgFreeBuffers(image); }

// ---- module -----------------------------------------------------------------------------------

// Starts the image module: texture group 0, the texture-memory setting read, the "image"
// archive family registered when withImageArchives is set, the fonts read when a font file
// is given. 0.
int qImgInit(const char* fontFile, int withImageArchives);
// Frees the texture directory and search path, the fonts, the image library, the archive
// records, palettes and shades; 0.
int qImgShutdown();
// The texture-memory setting read by qImgInit (TextureMemory_HW or _SW; 0 when missing).
int qImgGetTextureMemorySetting();

// ---- image library ----------------------------------------------------------------------------

// The shared image of that name (case-sensitive), its count raised; otherwise found in the
// image archives and added with count 1. Null for a null name or a name found nowhere.
Image* qImgLibraryGet(const char* name);
// Lowers the count of the image's entry, freeing entry and image at 0; an image that is no
// library entry is freed at once (never the default image). Null.
Image* qImgLibraryRelease(Image* image);
// Frees every entry (names and images) and the library.
void qImgLibraryShutdown();

// ---- image archives ---------------------------------------------------------------------------

// Registers an archive family for the texture (or image) list: the file is chosen on first
// use among "<family>.qbd" and "<family><n>.qbd" (n = level down to 1), with an "r" in front
// when prefixR is set, found on the texture search path.
void qImgAddTextureArchive(const char* family, int level, int prefixR);
void qImgAddImageArchive(const char* family, int level, int prefixR);
// A new image (owned by the caller) of that name (any case) from the registered archives,
// searching the list that found the last image first; null when none holds it.
Image* qImgFindImage(const char* name);
// Opens (resolving names, reading directories and palettes once) or closes the files of a
// list: 0 the texture archives, 1 the image archives. Closing keeps directories and palettes.
void qImgOpenArchives(int list);
void qImgCloseArchives(int list);
// Closes the files, frees the directories and the records, empties the list.
void qImgDestroyArchives(int list);
// Off: no archive is opened and every lookup fails. On at start.
void qImgEnableArchives(int on);
// Reads one image record at the file's position; the data must lie within the file. Null
// (reported) for a damaged record.
Image* qImgReadImage(plFileHandle file);
// The file chosen for a registered family ("" while unresolved or missing); for tools.
std::string qImgArchiveFileName(int list, const char* family);

enum : int { QIMG_TEXTURE_ARCHIVES = 0, QIMG_IMAGE_ARCHIVES = 1 };

// File layout constants.
enum : int {
  QIMG_ARCHIVE_VERSION = 1,
  QIMG_ARCHIVE_HEADER_SIZE = 24,
  QIMG_ARCHIVE_ENTRY_SIZE = 40,
  QIMG_ARCHIVE_NAME_SIZE = 32,
  QIMG_RECORD_HEADER_SIZE = 16,
  QIMG_PALETTE_ENTRIES = 256,
};

// ---- image archive writer (for the tools that make archives) -----------------------------------

// One image as stored. Pixels are the stored bytes: 16-bit 5-6-5 values little-endian, or
// one index per pixel when paletteSize is nonzero or paletteIndex names an archive palette.
struct qImgArchiveItem {
  std::string name;  // at most 31 characters
  int16_t width = 0, height = 0;
  uint8_t flags = 0;  // QIMG_TWO_BYTES, QIMG_HAS_ALPHA, QIMG_FILE_FLAG, QIMG_ALPHA_PLANE, QIMG_SHARED_PALETTE
  uint8_t type = 0;
  uint16_t addressFlags = 0;
  int16_t paletteSize = 0;           // own palette entries (0 for none)
  int32_t paletteIndex = -1;         // archive palette, or -1
  std::vector<uint8_t> data;         // the pixels
  std::vector<uint8_t> alpha;        // with QIMG_ALPHA_PLANE: width x height bytes
  std::vector<uint16_t> ownPalette;  // paletteSize entries when QIMG_SHARED_PALETTE is clear
};

struct qImgArchiveContents {
  uint32_t version = QIMG_ARCHIVE_VERSION;
  std::vector<std::vector<uint16_t>> palettes;  // 256 entries each, 5-6-5
  std::vector<qImgArchiveItem> images;
};

// A 16-bit image (5-6-5 pixels), with an alpha plane when alpha is given.
qImgArchiveItem qImgArchiveItem16(const std::string& name, int width, int height, const uint16_t* pixels,
                                  const uint8_t* alpha = nullptr);
// An 8-bit image through archive palette paletteIndex, or through its own palette when
// paletteIndex is -1 (ownPalette of ownCount entries).
qImgArchiveItem qImgArchiveItem8(const std::string& name, int width, int height, const uint8_t* indices,
                                 int paletteIndex, const uint16_t* ownPalette = nullptr, int ownCount = 0,
                                 const uint8_t* alpha = nullptr);
// The archive file's bytes: header, directory, palettes, then the image records.
std::vector<uint8_t> qImgArchiveEncode(const qImgArchiveContents& contents);
// Encodes and writes the file through the platform's file layer; 1, or 0 when it fails.
int qImgArchiveWrite(const char* path, const qImgArchiveContents& contents);

// ---- texture directory ------------------------------------------------------------------------

enum : int32_t {
  QIMG_TEX_FREE = 0,
  QIMG_TEX_LOADED = 1,
  QIMG_TEX_NAMED = 2,   // named, to be loaded
  QIMG_TEX_RELOAD = 3,  // image released, texture kept
  QIMG_MAX_TEXTURES = 4096,
  QIMG_TEXTURE_NAME_SIZE = 20,
  QIMG_TEXTURE_ENTRY_SIZE = 40,  // bytes of an entry in the scene file
};

// One texture of the world. In the scene file: image and texture as 32-bit zeros, the name,
// state, group and the next frame's index (-1 for none), 40 bytes.
struct TextureEntry {
  Image* image;
  VidTexture* texture;
  char name[QIMG_TEXTURE_NAME_SIZE];  // no directory, no extension
  int32_t state;                      // QIMG_TEX_*
  int32_t group;
  TextureEntry* next;  // the next animation frame (or smaller level), or null
};

// Adds the ';'-separated directories to the texture search path (created on first use).
void SetTextureDirectory(const char* dirs);
// Empties the directory (freeing what its entries still hold); with register set, registers
// the "texture" archive family at the level the machine allows.
void qImgResetTextures(int registerArchive);
void qImgResetTextureDirectory(int registerArchive);
// Frees every entry, the texture archives, the palettes and shades; closes the image archives.
void qImgClearTextureDirectory();
// qImgClearTextureDirectory, then frees the texture search path.
void qImgFreeTextureDirectory();
// The entry of the name's base name (directory and extension cut, case-sensitive), or a new
// named entry in the current group; the default entry when the directory is full. A base name
// longer than 19 characters is cut with a warning.
TextureEntry* TextureAdd(const char* name);
// A new entry of the group, loaded at once.
TextureEntry* qImgAddAndLoadTexture(const char* name, int group, int dropPixels);
// The first in-use entry of exactly that name, or null.
TextureEntry* qImgFindTexture(const char* name);
// The entry outside the directory that stands for a missing texture (the default image).
TextureEntry* qImgGetDefaultTexture();
void qImgSetTextureGroup(int group);
int qImgGetTextureGroup();
// Loads a named (or to-reload) entry from the archives (the default image when none holds it)
// and links its animation frames when its name ends in "_1"; state becomes loaded. Software
// textures must be 8 to 1024 texels wide and at most 1024 high, powers of two; others are
// refused with a report and get the default image.
void qImgLoadTexture(TextureEntry* entry, int dropPixels);
// Loads every entry of the group (-1: every entry) with the texture archives open.
void qImgLoadTextureGroup(int group);
void qImgLoadTextures();
// Frees the images of a loaded entry and of its following frames; they become to-reload.
void qImgUnloadTextureChain(TextureEntry* entry);
inline void qImgReleaseTexture(TextureEntry* entry) { qImgUnloadTextureChain(entry); }
// The image k frames along the chain (stopping at the last); the default image for null.
Image* qImgGetTextureFrame(TextureEntry* entry, int k);
// The image n smaller levels along the chain for the rasteriser's level choice: stops at the
// last frame and before a frame wider than the entry's own image; the entry's image for n <= 0.
Image* qImgGetTextureLevel(TextureEntry* entry, int n);
// Writes the section at the file's position; the count written, 0 when empty or on failure.
int qImgWriteTextureDir(plFileHandle file);
// Reads count entries of the section into the directory; the count, -1 on failure (the
// directory unchanged). Every entry read is named; next indexes outside the section are dropped.
int qImgReadTextureDir(int count, plFileHandle file);
// Entry to index (-1 for null or an entry outside the directory) and back (null for -1 or an
// index beyond the count).
int qImgTextureIndex(const TextureEntry* entry);
TextureEntry* qImgTextureFromIndex(int index);
inline int qImgTextureToIndex(const TextureEntry* entry) { return qImgTextureIndex(entry); }
// Entries in use including free ones below them.
int qImgTextureCount();
// The part after the last '\' (or '/') cut at its first '.', into out (size bytes, cut to fit);
// 1 when it had to be cut.
int qImgBaseName(const char* path, char* out, int size);
// Replaces the extension of the path's name in place (null: cuts it; none there: appends it);
// 0, or 1 when the result would not fit size bytes (path unchanged).
int qImgSetExtension(char* path, int size, const char* extension);

// ---- shade palettes ---------------------------------------------------------------------------

// A shade: two target colours (0..1) and their weights; level 0 moves a palette entry towards
// A by weightA, level 31 towards B by weightB.
struct ShadeRecord {
  float colorA[3];  // red, green, blue
  float colorB[3];
  float weightA, weightB;
};

enum : int { QIMG_SHADE_LEVELS = 32, QIMG_SHADE_BYTES = 16384 };

// Whether two records are the same shade: all eight floats equal (the table's own test).
bool qImgSameShade(const ShadeRecord& a, const ShadeRecord& b);

// The index of an equal record, or the new one after every palette was extended.
int qImgAddShade(const ShadeRecord* record);
// The index of an equal record (all eight floats), or -1.
int qImgFindShade(const ShadeRecord* record);
// The index of the shade {A black, B colour, weights 0 and 1}, or -1 (none is added).
int qImgFindTintShade(const float* rgb);
int qImgShadeCount();
// A number that changes whenever a shade is added or the table emptied (never goes back to an
// earlier value); read without the lock, so that a caller may keep an index it was given for
// as long as the number stays the same.
uint32_t qImgShadeStamp();
// Reallocates a palette (malloc'd) to count x 16384 + 512 bytes and fills the levels of every
// shade from its n base entries; unchanged without shades. Null when memory runs out (the old
// palette then stays the caller's).
uint16_t* qImgExtendPalette(uint16_t* palette, int n);
// One level (0..31) of a shade for n base entries, in the screen's pixel format.
void qImgShadeLevel(const ShadeRecord* shade, const uint16_t* palette, int n, int level, uint16_t* out);
// Bytes of a palette extended by every registered shade.
int qImgExtendedPaletteBytes();

// ---- fonts ------------------------------------------------------------------------------------

enum : int { QIMG_MAX_FONTS = 20, QIMG_FONT_GLYPHS = 95 };

struct qImgGlyph {
  int32_t left, top, right, bottom;  // right exclusive, one transparent column included
};

// A font sheet: the printable characters '!' to '~' side by side.
struct BitmapFont {
  Image* sheet;
  int32_t spaceWidth;
  qImgGlyph glyphs[QIMG_FONT_GLYPHS];  // glyph k is '!' + k
};

// The description of a Windows font, as the desktop's LOGFONT holds it.
struct qImgLogFont {
  int32_t height, width, escapement, orientation, weight;
  uint8_t italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
  char faceName[32];
};

// A text style of the font file, shared by name.
struct WinFont {
  char* name;
  qImgLogFont logFont;
  int32_t refCount;
  plFont* font;       // created on first use, freed with the table
  uint32_t color;     // r | g << 8 | b << 16
  uint32_t gradient;  // the same packing
  int32_t align;      // 0 left, 1 center, 2 right
  uint8_t shadow;
};

// Reads the font file: FONTS (sheet names, FontID = position) and WINDOWS_FONTS (name, keys).
void qImgLoadFonts(const char* fileName);
// Frees the bitmap fonts and the WinFont table.
void qImgFreeFonts();
// The font of that exact name, referenced, its font created on first use; with a null name the
// first font without one yet. Null when none.
WinFont* qImgWinFontGet(const char* name);
// One reference less (the font lives until the table is freed).
void qImgWinFontRelease(WinFont* font);
// The font of the id; null (reported) outside 0..19; font 0 (reported) for an empty slot.
BitmapFont* qImgFontGet(int fontId);
// Width of the widest line and height of all lines of a text; nothing for an id without font.
// Characters below '!' measure as '!', characters above '~' as a space.
void qImgFontTextSize(const char* text, int fontId, int* width, int* height);
// Scans a sheet's glyphs: the glyph count found plus one (95 for a whole sheet). The scan
// ends at the sheet's width.
int qImgScanFontGlyphs(BitmapFont* font);
