// Screen capture: surfaces copied into images, and screen pictures written as 24-bit
// bottom-up bitmap files.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qError.h"
#include "qImage.h"
#include "qVidState.h"

namespace {

// An index outside 0..2 gives null, which both capture functions turn into a null result.
VidSurface* pickSurface(int which) {
  switch (which) {
    case 0: return &qVidRenderSurface;
    case 1: return &qVidDisplaySurface;
    case 2: return &qVidWindowSurface;
    default: return nullptr;
  }
}

// A new 16-bit image with its own black pixels, or null.
Image* newImage(int width, int height) {
  // With both sides at most 0x7FFF the byte count stays at or below 32767 * 32767 * 2 =
  // 2147352578, which still fits a signed 32-bit integer.
  if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return nullptr;
  Image* image = qImgCreate();
  if (!image) return nullptr;
  auto* pixels = static_cast<uint16_t*>(qImgTakePixelBuffer(static_cast<size_t>(width) * height * 2));
  if (!pixels) {
    qImgFree(image);
    return nullptr;
  }
  qImgSetSize(image, width, height);
  qImgSetFlags(image, QIMG_TWO_BYTES | QIMG_OWNS_PIXELS);
  qImgSetPixels(image, pixels, nullptr);
  return image;
}

// The pitch counts bytes, not pixels, so the step is made on a byte pointer: row 2 of a surface
// with pitch 1344 starts 2688 bytes in.
const uint16_t* rowOf(const VidSurface& s, int y) {
  return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(s.pixels) +
                                           static_cast<size_t>(y) * s.pitch);
}

// The pitch must hold a full row of 16-bit pixels, or the row copies would run into the next row
// and past the last one.
bool readable(const VidSurface& s) { return s.pixels && s.width > 0 && s.height > 0 && s.pitch >= s.width * 2; }

// Low byte first, whatever the host's byte order: 0x4D42 goes out as 42 4D, the letters BM that
// open a bitmap file.
void put16(FILE* f, uint16_t v) {
  std::fputc(v & 0xFF, f);
  std::fputc(v >> 8, f);
}
void put32(FILE* f, uint32_t v) {
  for (int i = 0; i < 4; ++i) std::fputc((v >> (8 * i)) & 0xFF, f);
}

}  // namespace

// The caller owns the returned image and frees it with qImgFree. The surface is tested after the
// lock, so pixels and pitch are those in force during the copy, and a failed test still reaches
// the unlock.
Image* qVidCaptureSurface(int which) {
  qVidFinishRenderFill();
  VidSurface* s = pickSurface(which);
  if (!s) return nullptr;
  qVidD3DReadInto(s);
  qVidLockWindowSurface();
  Image* image = readable(*s) ? newImage(s->width, s->height) : nullptr;
  if (image) {
    // Rows without padding lie end to end, so one copy takes them together: width 640 with pitch
    // 1280 does, pitch 1344 goes row by row.
    if (s->pitch / 2 == s->width) {
      std::memcpy(image->pixels, s->pixels, static_cast<size_t>(s->width) * s->height * 2);
    } else {
      for (int y = 0; y < s->height; ++y)
        std::memcpy(image->pixels + static_cast<size_t>(y) * s->width, rowOf(*s, y), static_cast<size_t>(s->width) * 2);
    }
  }
  qVidUnlockWindowSurface();
  return image;
}

// The image has the size of the rectangle as given, and the visible part lands at its place inside
// it. What lies off the surface stays black in a new image and untouched in the caller's. On
// return *rect holds the clipped rectangle.
Image* qVidCaptureRect(int which, VidRect* rect, Image* image) {
  qVidFinishRenderFill();
  VidSurface* s = pickSurface(which);
  if (s) qVidD3DReadInto(s);
  if (!s || !rect || !readable(*s)) return nullptr;
  // Kept because the clipping below changes *rect, while the size and offsets need the unclipped
  // edges.
  const VidRect given = *rect;
  const int W = s->width, H = s->height;
  if (given.left > W || given.top > H || given.right < 0 || given.bottom < 0) return nullptr;
  qVidClipCoord(&rect->left, 0, W);
  qVidClipCoord(&rect->right, 0, W);
  qVidClipCoord(&rect->top, 0, H);
  qVidClipCoord(&rect->bottom, 0, H);
  if (rect->right <= rect->left || rect->bottom <= rect->top) return nullptr;
  const int gw = given.right - given.left, gh = given.bottom - given.top;
  if (!image) {
    image = newImage(gw, gh);
    if (!image) return nullptr;
  } else if (!image->pixels || !(image->flags & QIMG_TWO_BYTES) || image->paletteSize != 0 ||
             static_cast<int64_t>(image->pixelCount) < static_cast<int64_t>(gw) * gh) {
    // The copy lays rows gw pixels apart: an image smaller than the rectangle would overflow.
    QVID_FAIL("qVidCaptureRect: the image (%d x %d) is smaller than the rectangle (%d x %d)", image->width,
              image->height, gw, gh);
    return nullptr;
  }
  // For left -10 and right 50 on a 640-wide surface, gw is 60, the clipped left is 0, colOff is 10
  // and w is 50.
  const int colOff = rect->left - given.left, rowOff = rect->top - given.top;
  const int w = rect->right - rect->left;
  for (int y = rect->top; y < rect->bottom; ++y)
    std::memcpy(image->pixels + static_cast<size_t>(rowOff + y - rect->top) * gw + colOff, rowOf(*s, y) + rect->left,
                static_cast<size_t>(w) * 2);
  return image;
}

// ---- CaptureImage ---------------------------------------------------------------------------------

CaptureImage::CaptureImage() = default;
CaptureImage::~CaptureImage() { FreeData(); }

void CaptureImage::FreeData() {
  std::free(data);
  data = nullptr;
}

// The channel widths and masks must be fetched before SetImage, which converts with them. SetImage
// makes its own copy, so the image is freed here either way.
int CaptureImage::CaptureScreen() {
  Image* image = qVidCaptureSurface(2);
  qVidGetChannelBits(&redBits, &greenBits, &blueBits);
  qVidGetChannelMasks(&redMask, &greenMask, &blueMask);
  if (!image) return 0;
  int ok = SetImage(image);
  qImgFree(image);
  return ok;
}

// Input refused by the first two tests leaves the previous picture in place. After a failed
// allocation data is null, which SwapRows and WriteFile check.
int CaptureImage::SetImage(const Image* image) {
  if (!image || !image->pixels || !(image->flags & QIMG_TWO_BYTES) || image->width <= 0 || image->height <= 0) return 0;
  // The shifts below need channel widths of a 16-bit format.
  if (redBits < 1 || greenBits < 1 || blueBits < 1 || blueBits > 8 || greenBits + blueBits < 8 ||
      redBits + greenBits + blueBits > 16)
    return 0;
  FreeData();
  width = image->width;
  height = image->height;
  // Rows of a bitmap file are padded to 4 bytes (no padding for display widths).
  rowBytes = (width * 3 + 3) & ~3;
  // A width of 5 needs 15 bytes, and (15 + 3) & ~3 makes the row 16.
  const uint32_t size = static_cast<uint32_t>(rowBytes) * height;
  data = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!data) return 0;
  // The pixels start at byte 54: 14 bytes of file header and 40 of info header, as WriteFile puts
  // them out.
  fileHeader = {0x4D42, size + 54, 0, 0, 54};
  infoHeader = {40, width, height, 1, 24, 0, size, 2, 2, 0, 0};
  const int stride = image->stride > 0 ? image->stride : width;
  // These shifts bring a channel's top bit to bit 7. For 5-6-5 green moves by 3 and red by 8, so
  // white 0xFFFF becomes F8, FC, F8; the file wants blue first.
  const int greenShift = greenBits + blueBits - 8, redShift = redBits + greenBits + blueBits - 8;
  for (int y = 0; y < height; ++y) {
    const uint16_t* src = image->pixels + static_cast<size_t>(y) * stride;
    uint8_t* dst = data + static_cast<size_t>(y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      const uint32_t p = src[x];
      dst[x * 3 + 0] = static_cast<uint8_t>(((p & 0xFF) & blueMask) << (8 - blueBits));
      dst[x * 3 + 1] = static_cast<uint8_t>((p & greenMask) >> greenShift);
      dst[x * 3 + 2] = static_cast<uint8_t>((p & redMask) >> redShift);
    }
  }
  // Turns the picture bottom-up. With 5 rows, 0 swaps with 4 and 1 with 3, and row 2 stays.
  for (int i = 0; i < height / 2; ++i) SwapRows(i, height - 1 - i);
  return 1;
}

int CaptureImage::SwapRows(int a, int b) {
  if (a == b) return 1;
  if (!data || a < 0 || b < 0 || a >= height || b >= height) return 0;
  uint8_t* ra = data + static_cast<size_t>(a) * rowBytes;
  uint8_t* rb = data + static_cast<size_t>(b) * rowBytes;
  for (int i = 0; i < rowBytes; ++i) {
    uint8_t t = ra[i];
    ra[i] = rb[i];
    rb[i] = t;
  }
  return 1;
}

// The headers go out field by field, so struct padding cannot reach the file; the order of these
// calls is the file layout.
int CaptureImage::WriteFile(const char* fileName) {
  if (!data || !fileName) return 0;
  FILE* f = plFopen(fileName, "wb");
  if (!f) return 0;
  put16(f, fileHeader.type);
  put32(f, fileHeader.size);
  put16(f, fileHeader.reserved1);
  put16(f, fileHeader.reserved2);
  put32(f, fileHeader.offBits);
  put32(f, infoHeader.size);
  put32(f, static_cast<uint32_t>(infoHeader.width));
  put32(f, static_cast<uint32_t>(infoHeader.height));
  put16(f, infoHeader.planes);
  put16(f, infoHeader.bitCount);
  put32(f, infoHeader.compression);
  put32(f, infoHeader.sizeImage);
  put32(f, static_cast<uint32_t>(infoHeader.xPelsPerMeter));
  put32(f, static_cast<uint32_t>(infoHeader.yPelsPerMeter));
  put32(f, infoHeader.clrUsed);
  put32(f, infoHeader.clrImportant);
  std::fwrite(data, 1, static_cast<size_t>(rowBytes) * height, f);
  const bool ok = !std::ferror(f);
  // fclose can fail while flushing, so its result counts too. It stands first in the test so that
  // the file is closed even after a write error.
  return (std::fclose(f) == 0 && ok) ? 1 : 0;
}

// Saves the picture already held and captures nothing itself. A cancelled dialog and a failed
// write both return 0.
int CaptureImage::SaveWithDialog(plWindow owner) {
  if (qVidHardwareMode) qVidFlipToGDI();
  char path[260];
  plCursorShow(true);
  bool chosen = plVidSaveFileDialog(owner, "Save Captured Image", "Bitmap Images", "*.bmp", ".bmp", path, sizeof path);
  plCursorShow(false);
  return chosen ? WriteFile(path) : 0;
}
