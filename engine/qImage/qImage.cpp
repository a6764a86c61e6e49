// Image module start and stop, and the image record.
#include "qImage.h"

#include <cstdlib>
#include <new>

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

int qImgInit(const char*, int) { return 0; }
int qImgShutdown() { return 0; }
