// Image module start and stop, and the image record.
#include "qImage.h"

#include <cstdlib>
#include <new>
#include <vector>

#include "qVideo.h"

Image* qImgCreate() { return new (std::nothrow) Image{}; }

void qImgSetSize(Image* image, int width, int height) {
  if (!image) return;
  image->width = static_cast<int16_t>(width);
  image->height = static_cast<int16_t>(height);
  image->stride = width;
  image->pixelCount = width * height;
}

void qImgSetFlags(Image* image, uint8_t flags) {
  if (image) image->flags = flags;
}

void qImgSetPixels(Image* image, void* pixels, uint8_t* alpha) {
  if (!image) return;
  image->pixels = static_cast<uint16_t*>(pixels);
  image->alpha = alpha;
  if (alpha) image->flags |= QIMG_HAS_ALPHA;
}

int qImgBytesPerPixel(const Image* image) { return (image && (image->flags & QIMG_TWO_BYTES)) ? 2 : 1; }

void qImgFreeBuffers(Image* image) {
  if (!image) return;
  if (image->flags & QIMG_OWNS_PIXELS) {
    std::free(image->pixels);
    image->pixels = nullptr;
    image->flags &= static_cast<uint8_t>(~QIMG_OWNS_PIXELS);
  }
  if (image->flags & QIMG_OWNS_ALPHA) {
    std::free(image->alpha);
    image->alpha = nullptr;
    image->flags &= static_cast<uint8_t>(~QIMG_OWNS_ALPHA);
  }
  if ((image->flags & QIMG_OWNS_PALETTE) && !(image->flags & QIMG_SHARED_PALETTE)) {
    std::free(image->palette);
    image->palette = nullptr;
    image->flags &= static_cast<uint8_t>(~QIMG_OWNS_PALETTE);
  }
}

void qImgFree(Image* image) {
  if (!image) return;
  if (image->surface) qVidDDFreeImageSurface(image);
  qImgFreeBuffers(image);
  delete image;
}

namespace {

struct ImageState {
  std::vector<ShadeRecord> shades;  // in registration order; a shade's index is its position
};
ImageState gImg;

bool equalShade(const ShadeRecord& a, const ShadeRecord& b) {
  for (int i = 0; i < 3; ++i)
    if (a.colorA[i] != b.colorA[i] || a.colorB[i] != b.colorB[i]) return false;
  return a.weightA == b.weightA && a.weightB == b.weightB;
}

}  // namespace

int qImgFindShade(const ShadeRecord* record) {
  if (!record) return -1;
  for (size_t i = 0; i < gImg.shades.size(); ++i)
    if (equalShade(gImg.shades[i], *record)) return static_cast<int>(i);
  return -1;
}

int qImgAddShade(const ShadeRecord* record) {
  if (!record) return -1;
  const int found = qImgFindShade(record);
  if (found >= 0) return found;
  gImg.shades.push_back(*record);
  return static_cast<int>(gImg.shades.size()) - 1;
}

int qImgFindTintShade(const float* rgb) {
  if (!rgb) return -1;
  const ShadeRecord key{{0.0f, 0.0f, 0.0f}, {rgb[0], rgb[1], rgb[2]}, 0.0f, 1.0f};
  return qImgFindShade(&key);
}

int qImgShadeCount() { return static_cast<int>(gImg.shades.size()); }

int qImgInit(const char*, int) {
  gImg = {};
  return 0;
}

int qImgShutdown() {
  gImg = {};
  return 0;
}
