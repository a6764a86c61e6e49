// Fuzzes the image archive reader: any file gives no images or images whose buffers hold
// what their sizes say; every image found is read whole and blitted.
//
// The seeds in fuzz/corpus/imgArchive are archives made by tools/imgArchive (pack mode over
// small PPM/PGM pictures: 16-bit, alpha, own-palette and shared-palette images) and the
// sample data set's texture archive.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzzInput.h"
#include "fuzzScratch.h"
#include "qError.h"
#include "qImage.h"
#include "qList.h"
#include "qReader.h"
#include "qRender.h"
#include "qVideo.h"

namespace {

// Reads every byte an image claims to hold and draws it.
void exercise(Image* image) {
  if (image->width < 1 || image->height < 1 || image->pixelCount != image->width * image->height) std::abort();
  if (!image->pixels) std::abort();
  const auto* bytes = reinterpret_cast<const uint8_t*>(image->pixels);
  const size_t size = static_cast<size_t>(qImgDataSize(image));
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += bytes[i];
  if (image->alpha)
    for (int i = 0; i < image->pixelCount; ++i) sum += image->alpha[i];
  if (image->paletteSize && !image->palette) std::abort();
  if (image->palette)
    for (int i = 0; i < image->pixelCount; ++i) sum += image->palette[bytes[i]];
  static uint16_t target[64 * 32];
  qRndrRect r{0, 0, 64, 32};
  qRndrSetTarget(target, &r, 16, 128);
  image->flags |= QIMG_HAS_ALPHA;
  qRndrBlitImage(image, -3, -2, 0, nullptr);
  qRndrBlitImage(image, 10, 5, static_cast<int>(sum & 0xFF), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzInputScope scope;
  static std::string dir = [] {
    qErrSetEcho(0);
    qListPoolInit(64);
    qRdrInit(nullptr);
    qVidSetPixelFormat(5, 6, 5, 0xF800, 0x07E0, 0x001F);
    const std::filesystem::path d = FuzzScratchDir("img");
    return d.string();
  }();
  FILE* f = std::fopen((dir + "/texture.qbd").c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  qImgInit(nullptr, 0);
  SetTextureDirectory(dir.c_str());
  qImgAddTextureArchive("texture", 0, 0);
  // The names the directory claims, as they are and in upper case; a shade extends palettes.
  const ShadeRecord shade{{0, 0, 0}, {1, 1, 1}, 0, 1};
  if (size > 0 && data[0] & 1) qImgAddShade(&shade);
  for (size_t at = 24; at + 40 <= size && at < 24 + 40 * 64; at += 40) {
    std::string name(reinterpret_cast<const char*>(data + at), strnlen(reinterpret_cast<const char*>(data + at), 32));
    for (int upper = 0; upper < 2; ++upper) {
      if (upper)
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (Image* image = qImgFindImage(name.c_str())) {
        exercise(image);
        qImgFree(image);
      }
    }
    TextureEntry* e = TextureAdd(name.c_str());
    qImgLoadTexture(e, 0);
  }
  qImgShutdown();
  return 0;
}
