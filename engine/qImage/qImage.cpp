// The image record, the built-in default image, resampling, and the module's start and stop.
#include "qImage.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qError.h"
#include "qImgLocal.h"
#include "qPool.h"
#include "qSettings.h"
#include "qVideo.h"

namespace qimg {

// Never destroyed: what the module holds when the program ends without stopping it stays
// reachable instead of being half torn down by static destructors.
State& state() {
  static State& s = *new State();
  return s;
}

// Recursive because locked code calls other locking functions: qImgShutdown holds it while
// qImgReleasePixelBuffers takes it again, which would deadlock on a plain mutex.
std::recursive_mutex& lock() {
  static std::recursive_mutex m;
  return m;
}

// Only the green width is asked for, since it alone tells the two 16-bit layouts apart: 5 bits in
// 5-5-5, 6 in 5-6-5.
bool screen555() {
  int green = 0;
  qVidGetChannelBits(nullptr, &green, nullptr);
  return green == 5;
}

}  // namespace qimg

using namespace qimg;

namespace {

// The 8 x 8 checker: red where x / 2 + y is even, green elsewhere.
struct DefaultImage {
  // The image record points into this array, so a copied DefaultImage would still refer to the
  // pixels of the one it was copied from.
  uint16_t pixels[64];
  Image image{};
  DefaultImage() {
    // Each cell is two pixels wide and one high: row 0 starts red, red, green, green, and row 1
    // starts green, green, red, red.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = ((x / 2 + y) % 2 == 0) ? 0xF800 : 0x03E0;
    image.pixelCount = 64;
    image.width = image.height = 8;
    image.stride = 8;
    image.flags = QIMG_TWO_BYTES | QIMG_FILE_FLAG;
    image.pixels = pixels;
    image.levelScale = 1.0f;
  }
};

// Built on the first call. Its image carries no ownership flags, and the freeing functions
// recognise it by address and leave it alone.
DefaultImage& defaultImage() {
  static DefaultImage d;
  return d;
}

// Pixel buffers handed out by qImgTakePixelBuffer: the buffers still in use (so that freeing
// one gives it back instead), and the last ones given back, kept for the next asks.
struct PixelBuffers {
  static constexpr int kInUse = 8, kKept = 2;
  struct Lent {
    void* pixels = nullptr;
    size_t bytes = 0;
  } inUse[kInUse];
  QKeptBlock kept[kKept];
  // The slot of kept that takes the next returned buffer; it runs 0, 1, 0 and so on.
  int nextKept = 0;
};

PixelBuffers& pixelBuffers() {
  static PixelBuffers& b = *new PixelBuffers();
  return b;
}

// The size of a lent buffer, forgetting it; 0 for any other buffer.
size_t forgetLent(const void* pixels) {
  // Unused entries hold null, so a null pointer must not reach the search.
  if (!pixels) return 0;
  for (auto& l : pixelBuffers().inUse)
    if (l.pixels == pixels) {
      // The size is read before the entry is cleared, as the caller needs it to file the block.
      const size_t bytes = l.bytes;
      l = {};
      return bytes;
    }
  return 0;
}

// Frees an image's own pixel buffer: one that qImgTakePixelBuffer lent is kept instead.
void freeOwnedPixels(void* pixels) {
  // Held from the lookup until the block is handed over, so that no other thread sees the buffer
  // as neither lent nor kept.
  Guard g(lock());
  if (const size_t bytes = forgetLent(pixels)) {
    PixelBuffers& b = pixelBuffers();
    QKeptBlock& slot = b.kept[b.nextKept];
    b.nextKept = (b.nextKept + 1) % PixelBuffers::kKept;
    slot.Give(pixels, bytes, 1);
    return;
  }
  std::free(pixels);
}

// A named integer setting of the settings store; a missing one counts as 0.
int readIntSetting(const char* name) {
  // A setting of another type also counts as 0, because value.i is read only when the type says
  // integer.
  const qSetting* s = qSettingsFind(name);
  return (s && s->type == Q_SETTING_INT) ? s->value.i : 0;
}

// The driver's own hook goes first, with the built-in routine as the fallback when it has none.
// Clearing the pointer makes a second call do nothing.
void releaseSurface(Image* image) {
  if (!image->surface) return;
  if (qVidDriver.FreeImageSurface)
    qVidDriver.FreeImageSurface(image);
  else
    qVidDDFreeImageSurface(image);
  image->surface = nullptr;
}

}  // namespace

// ---- the image record -------------------------------------------------------------------------

Image* qImgCreate() { return new (std::nothrow) Image{}; }

// Width and height are stored in 16 bits while stride and pixelCount use the full values, so sizes
// must stay within 32767 for the fields to agree. Rows are taken as packed; a caller with padded
// rows has to set stride afterwards.
void qImgSetSize(Image* image, int width, int height) {
  if (!image) return;
  image->width = static_cast<int16_t>(width);
  image->height = static_cast<int16_t>(height);
  image->stride = width;
  image->pixelCount = width * height;
}

// Replaces the whole set, ownership bits included, so buffers the image owns need their bits in
// the new value to be freed later.
void qImgSetFlags(Image* image, uint8_t flags) {
  if (image) image->flags = flags;
}

void qImgSetType(Image* image, uint8_t type) {
  if (image) image->type = type;
}

// Neither frees the previous buffers nor marks the new ones as owned; ownership is set separately
// through the flags.
void qImgSetPixels(Image* image, void* pixels, uint8_t* alpha) {
  if (!image) return;
  image->pixels = static_cast<uint16_t*>(pixels);
  image->alpha = alpha;
  if (alpha) image->flags |= QIMG_HAS_ALPHA;
}

int qImgBytesPerPixel(const Image* image) { return (image && (image->flags & QIMG_TWO_BYTES)) ? 2 : 1; }

// Paletted pixels are one-byte indices whatever the flags say. The 8 x 8 default image gives 2 *
// 64 = 128 bytes; alpha and palette are not counted.
int qImgDataSize(const Image* image) {
  if (!image) return 0;
  return image->paletteSize ? image->pixelCount : qImgBytesPerPixel(image) * image->pixelCount;
}

// Frees only what the flags mark as owned and leaves borrowed pointers in place. Each ownership
// bit is dropped with its pointer, so a repeated call cannot free the same buffer twice.
void qImgFreeBuffers(Image* image) {
  if (!image || image == &defaultImage().image) return;
  if (image->flags & QIMG_OWNS_PIXELS) {
    freeOwnedPixels(image->pixels);
    image->pixels = nullptr;
    image->flags &= static_cast<uint8_t>(~QIMG_OWNS_PIXELS);
  }
  if (image->flags & QIMG_OWNS_ALPHA) {
    std::free(image->alpha);
    image->alpha = nullptr;
    image->flags &= static_cast<uint8_t>(~QIMG_OWNS_ALPHA);
  }
  // The shared flag outranks the ownership flag: a shared palette may serve other images, so it
  // goes back through paletteRelease and is never freed directly here.
  if ((image->flags & QIMG_OWNS_PALETTE) && !(image->flags & QIMG_SHARED_PALETTE)) {
    std::free(image->palette);
    image->palette = nullptr;
    image->flags &= static_cast<uint8_t>(~QIMG_OWNS_PALETTE);
  } else if ((image->flags & QIMG_SHARED_PALETTE) && image->palette) {
    Guard g(lock());
    if (paletteRelease(image->palette)) image->palette = nullptr;
  }
}

// Reuses a kept block only when its size matches exactly. The image that receives the buffer needs
// QIMG_OWNS_PIXELS, or qImgFreeBuffers will not give it back.
void* qImgTakePixelBuffer(size_t bytes) {
  if (bytes == 0) return nullptr;
  Guard g(lock());
  PixelBuffers& b = pixelBuffers();
  void* pixels = nullptr;
  for (QKeptBlock& k : b.kept)
    if (k.block && k.bytes == bytes) {
      pixels = k.Take(bytes, 1);
      break;
    }
  if (!pixels) pixels = std::calloc(bytes, 1);
  if (!pixels) return nullptr;
  for (auto& l : b.inUse)
    if (!l.pixels) {
      // Recording the address and size is what later lets freeOwnedPixels keep the block instead
      // of freeing it.
      l = {pixels, bytes};
      return pixels;
    }
  return pixels;  // more lent than remembered: this one is freed as any other
}

// Buffers still lent are untouched and can be kept again once their images are freed.
void qImgReleasePixelBuffers() {
  Guard g(lock());
  for (QKeptBlock& k : pixelBuffers().kept) k.Release();
}

void qImgFree(Image* image) {
  if (!image || image == &defaultImage().image) return;
  // The surface goes first, while the record and the pixels beneath it still exist.
  releaseSurface(image);
  qImgFreeBuffers(image);
  delete image;
}

// Lets a caller free and clear its pointer in one assignment; null comes back for the default
// image too, though that one survives.
Image* qImgFreeUnlessDefault(Image* image) {
  qImgFree(image);
  return nullptr;
}

Image* qImgGetDefaultImage() { return &defaultImage().image; }

void qImgClearTransparent(Image* image) {
  // Paletted images are left out because a 0 there would be a palette index, not a blank colour.
  if (!image || image->paletteSize || !image->alpha || !image->pixels) return;
  const int w = image->width, h = image->height, stride = image->stride;
  if (image->flags & QIMG_TWO_BYTES) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (image->alpha[y * stride + x] == 0) image->pixels[y * stride + x] = 0;
  } else {
    auto* bytes = reinterpret_cast<uint8_t*>(image->pixels);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (image->alpha[y * stride + x] == 0) bytes[y * stride + x] = 0;
  }
}

// Nearest-pixel scaling without blending. Returns 0 on success and 1 on failure, and a failure
// leaves the image as it was.
int qImgResampleSquare(Image* image, int size) {
  if (!image) return 1;
  // The upper limit is the largest value the 16-bit width and height can hold.
  if (size < 1 || size > 0x7FFF || !image->pixels || image->width < 1 || image->height < 1) {
    Q_REPORT(QERR_FAILURE, "qImgResampleSquare: cannot resample a %dx%d image to %d", image->width, image->height,
             size);
    return 1;
  }
  const int elem = image->paletteSize ? 1 : qImgBytesPerPixel(image);
  const size_t count = static_cast<size_t>(size) * size;
  auto* pixels = static_cast<uint8_t*>(std::malloc(count * elem));
  uint8_t* alpha = image->alpha ? static_cast<uint8_t*>(std::malloc(count)) : nullptr;
  // Both buffers must exist before the image is changed; freeing the one that is null does no
  // harm.
  if (!pixels || (image->alpha && !alpha)) {
    std::free(pixels);
    std::free(alpha);
    Q_REPORT(QERR_FAILURE, "qImgResampleSquare: out of memory");
    return 1;
  }
  const float fy = static_cast<float>(image->height) / static_cast<float>(size);
  const float fx = static_cast<float>(image->width) / static_cast<float>(size);
  const auto* src = reinterpret_cast<const uint8_t*>(image->pixels);
  for (int i = 0; i < size; ++i) {
    // Truncation picks the source row at or above the exact position: from 4 rows to 8, fy is 0.5
    // and rows 0 to 7 read 0, 0, 1, 1, 2, 2, 3, 3.
    int sy = static_cast<int>(static_cast<float>(i) * fy);
    if (sy >= image->height) sy = image->height - 1;  // rounding of very tall images
    for (int j = 0; j < size; ++j) {
      int sx = static_cast<int>(static_cast<float>(j) * fx);
      if (sx >= image->width) sx = image->width - 1;
      const size_t from = static_cast<size_t>(sy) * image->stride + sx;
      std::memcpy(pixels + (static_cast<size_t>(i) * size + j) * elem, src + from * elem, elem);
      if (alpha) alpha[static_cast<size_t>(i) * size + j] = image->alpha[from];
    }
  }
  // The video surface lies over the old pixels: let it go before they do.
  releaseSurface(image);
  // The old pixels were the copy's source, so they can go only now; borrowed ones stay with their
  // owner.
  if (image->flags & QIMG_OWNS_PIXELS) freeOwnedPixels(image->pixels);
  if (image->alpha && (image->flags & QIMG_OWNS_ALPHA)) std::free(image->alpha);
  image->pixels = reinterpret_cast<uint16_t*>(pixels);
  image->flags |= QIMG_OWNS_PIXELS;
  if (alpha) {
    image->alpha = alpha;
    image->flags |= QIMG_OWNS_ALPHA;
  }
  // Also resets stride to the new size, as the new rows are packed even if the old ones were
  // padded.
  qImgSetSize(image, size, size);
  return 0;
}

// ---- module -----------------------------------------------------------------------------------

int qImgInit(const char* fontFile, int withImageArchives) {
  {
    Guard g(lock());
    State& s = state();
    s.currentGroup = 0;
    s.fontTransparent = 0;
    // The hardware mode picks the setting's name, so it must be settled before this call. The
    // value is read once and kept for qImgGetTextureMemorySetting.
    s.textureMemory = readIntSetting(qVidHardwareMode ? "TextureMemory_HW" : "TextureMemory_SW");
  }
  if (withImageArchives) qImgAddImageArchive("image", 0, 1);
  if (fontFile) qImgLoadFonts(fontFile);
  return 0;
}

int qImgShutdown() {
  Guard g(lock());
  qImgReleasePixelBuffers();
  qImgFreeTextureDirectory();
  qImgFreeFonts();
  qImgLibraryShutdown();
  destroyArchives(QIMG_TEXTURE_ARCHIVES);
  destroyArchives(QIMG_IMAGE_ARCHIVES);
  paletteListClear();
  State& s = state();
  // The state object outlives a shutdown, so its fields are put back by hand; qImgInit does not
  // set currentList or archivesEnabled itself.
  s.currentList = QIMG_TEXTURE_ARCHIVES;
  s.archivesEnabled = true;
  s.textureMemory = 0;
  s.currentGroup = 0;
  return 0;
}

int qImgGetTextureMemorySetting() {
  Guard g(lock());
  return state().textureMemory;
}
