// qImage: images, the image library, textures and fonts.
#pragma once

#include <cstdint>

struct plVidSurface;

// ---- the image record -------------------------------------------------------------------------

// Flag bits of Image::flags.
enum : uint8_t {
  QIMG_TWO_BYTES = 0x01,    // two bytes per pixel (else one palette index)
  QIMG_HAS_ALPHA = 0x02,    // an alpha buffer is attached; blits are colour-keyed
  QIMG_FILE_FLAG = 0x04,    // carried from the file
  QIMG_ALPHA_PLANE = 0x08,  // the file stores an alpha plane
  QIMG_SHARED_PALETTE = 0x10,
  QIMG_OWNS_PIXELS = 0x20,
  QIMG_OWNS_ALPHA = 0x40,
  QIMG_OWNS_PALETTE = 0x80,
};

// The engine's bitmap.
struct Image {
  int32_t pixelCount;  // width x height
  int16_t width, height;
  uint8_t type;                   // kind byte carried from the image file
  uint8_t flags;                  // QIMG_*
  uint16_t addressFlags;          // bit 0 clamp u, bit 1 clamp v
  int16_t paletteSize;            // nonzero: one byte per pixel indexing the palette
  uint16_t* pixels;               // 16-bit pixels of the screen format (or 8-bit indices)
  uint8_t* alpha;                 // one byte per pixel, or null
  uint16_t* palette;              // or null
  uint8_t log2Width, log2Height;  // texture values, filled by the rasteriser
  float levelScale;
  int32_t textureShift, uMask, vMask;
  plVidSurface* surface;  // the video layer's image surface, or null
  int32_t stride;         // pixels per row
};

// A zeroed image, or null when memory runs out.
Image* qImgCreate();
// Width, height, stride = width, pixelCount = width x height.
void qImgSetSize(Image* image, int width, int height);
void qImgSetFlags(Image* image, uint8_t flags);
// Attaches both buffers; a non-null alpha sets QIMG_HAS_ALPHA.
void qImgSetPixels(Image* image, void* pixels, uint8_t* alpha);
// 2 with QIMG_TWO_BYTES, else 1.
int qImgBytesPerPixel(const Image* image);
// Frees the owned pixel, alpha and palette buffers, clearing each pointer and flag freed.
void qImgFreeBuffers(Image* image);
// Releases the image's video surface, frees its owned buffers and the record. Null is ignored.
void qImgFree(Image* image);

// ---- texture directory ----------------------------------------------------------------------------
// (The directory itself comes with the image module's texture work; engine/qImage/qImgStandIn.cpp
// holds the least of it that the model module needs until then.)

struct VidTexture;

// One entry of the texture directory.
struct TextureEntry {
  Image* image;         // the loaded picture, or null
  VidTexture* texture;  // the Direct3D texture, or null
  char name[20];        // no directory, no extension
  int32_t state;        // 0 free, 1 loaded, 2 named (to be loaded), 3 to reload
  int32_t group;
  TextureEntry* next;  // next animation frame, or null
};

// The built-in default entry (outside the directory), used when no texture is given.
TextureEntry* qImgGetDefaultTexture();
// The in-use entry of exactly that name, or null.
TextureEntry* qImgFindTexture(const char* name);
// The entry of that name (directory and extension ignored), added named-not-loaded when new;
// the default entry when the directory is full.
TextureEntry* TextureAdd(const char* name);
// Directory index of an entry, -1 for null or an entry outside the directory; the entry at
// an index, null for one outside the directory.
int qImgTextureToIndex(const TextureEntry* entry);
TextureEntry* qImgTextureFromIndex(int index);
// Frees the images of a loaded entry and of its following frames and marks them for reload.
void qImgReleaseTexture(TextureEntry* entry);
// Frees the pixel, alpha and shade buffers the image owns.
void qImgFreeSystemCopies(Image* image);

// ---- shade palettes ----------------------------------------------------------------------------

// A shade: two target colours that paletted textures are blended towards over 32 levels
// (level 0 towards A by weight A, level 31 towards B by weight B).
struct ShadeRecord {
  float colorA[3];
  float colorB[3];
  float weightA, weightB;
};

// The index of an equal shade (all eight floats equal), or of the shade newly appended.
// (No palettes are kept by the image module yet, so none is extended.)
int qImgAddShade(const ShadeRecord* record);
// The index of an equal shade, or -1.
int qImgFindShade(const ShadeRecord* record);
// The index of the shade {A 0, 0, 0; B colour; weights 0 and 1}, or -1 (none is added).
int qImgFindTintShade(const float* rgb);
// Number of registered shades.
int qImgShadeCount();

// ---- module -----------------------------------------------------------------------------------

// Starts the image module (the font file read when a name is given); 0 on success.
int qImgInit(const char* fontFile, int flag);
// Frees the texture directory, the image archive lists and the fonts; 0.
int qImgShutdown();
