// imgArchive: makes image archives (.qbd) with the engine's writer.
//
//   imgArchive pack <archive.qbd> <item>...
//   imgArchive sample <data folder>
//
// pack stores pictures given as binary PPM files (P6, 8 bits per channel); an item is
//   NAME=FILE.ppm              a 16-bit image (5-6-5)
//   NAME=FILE.ppm+ALPHA.pgm    the same with an alpha plane from a binary PGM (P5)
//   NAME=FILE.ppm:8            an 8-bit image with its own palette (at most 256 colours)
//   NAME=FILE.ppm:shared       an 8-bit image through the archive's palette, which all
//                              ":shared" items fill together (at most 256 colours)
// sample writes the sample data set's archives (tools/imgSample.h).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/plCore.h"
#include "core/plText.h"
#include "imgSample.h"
#include "qImage.h"

namespace {

// Returns 2 so that callers can pass the result straight on as the exit status; 1 is kept for
// input or output that failed and 0 for success.
int usage() {
  std::fprintf(stderr,
               "usage: imgArchive pack <archive.qbd> NAME=FILE.ppm[+ALPHA.pgm][:8|:shared]...\n"
               "       imgArchive sample <data folder>\n");
  return 2;
}

// Packs by dropping the low bits of each channel: (255, 128, 8) becomes 31, 32 and 1, which is
// 0xFC01. Nothing is masked, so a channel above 255 would spill into its neighbour's bits.
uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// ---- netpbm input ----------------------------------------------------------------------------

struct Picture {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> bytes;
};

// Skips whitespace and '#' comments, then collects characters up to the next whitespace, which it
// consumes. After the last header token that one byte is the separator, so the file then stands on
// the first sample. A '#' within a token is kept as part of it.
bool readToken(FILE* f, std::string* out) {
  out->clear();
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c == '#') {
      while ((c = std::fgetc(f)) != EOF && c != '\n') {
      }
      continue;
    }
    if (!std::isspace(c)) break;
  }
  if (c == EOF) return false;
  do out->push_back(static_cast<char>(c));
  while ((c = std::fgetc(f)) != EOF && !std::isspace(c));
  return true;
}

bool readNetpbm(const std::string& path, const char* magic, int channels, Picture* out) {
  FILE* f = plFopen(path.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "imgArchive: cannot open %s\n", path.c_str());
    return false;
  }
  std::string tok, w, h, max;
  bool ok =
      readToken(f, &tok) && tok == magic && readToken(f, &w) && readToken(f, &h) && readToken(f, &max) && max == "255";
  if (ok) {
    out->width = std::atoi(w.c_str());
    out->height = std::atoi(h.c_str());
    out->channels = channels;
    // atoi gives 0 for text that is no number, so this range check rejects that too.
    ok = out->width > 0 && out->height > 0 && out->width <= 0x7FFF && out->height <= 0x7FFF;
  }
  if (ok) {
    out->bytes.resize(static_cast<size_t>(out->width) * out->height * channels);
    // A file with too few samples fails here; bytes after the last sample are ignored.
    ok = std::fread(out->bytes.data(), 1, out->bytes.size(), f) == out->bytes.size();
  }
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "imgArchive: %s is no 8-bit binary %s file\n", path.c_str(), magic);
  return ok;
}

// Adds the picture's colours to a palette; false when it would exceed 256 entries.
bool indexColours(const Picture& p, std::vector<uint16_t>* palette, std::vector<uint8_t>* indices) {
  // Seeded from the palette as it stands, so a shared one gives colours of earlier items their
  // existing index again.
  std::map<uint16_t, int> index;
  for (size_t k = 0; k < palette->size(); ++k) index[(*palette)[k]] = static_cast<int>(k);
  indices->clear();
  for (size_t i = 0; i < p.bytes.size(); i += 3) {
    // Colours are compared after the reduction to 5-6-5: (255, 0, 0) and (250, 3, 7) take one
    // entry, and the limit counts reduced colours.
    const uint16_t c = rgb565(p.bytes[i], p.bytes[i + 1], p.bytes[i + 2]);
    auto it = index.find(c);
    if (it == index.end()) {
      if (palette->size() == QIMG_PALETTE_ENTRIES) return false;
      it = index.emplace(c, static_cast<int>(palette->size())).first;
      palette->push_back(c);
    }
    indices->push_back(static_cast<uint8_t>(it->second));
  }
  return true;
}

// Converts every item before the archive is written, so an error in any item returns with nothing
// written.
int pack(int argc, char** argv) {
  if (argc < 4) return usage();
  qImgArchiveContents contents;
  std::vector<uint16_t> shared;
  for (int i = 3; i < argc; ++i) {
    std::string item = argv[i];
    const size_t eq = item.find('=');
    if (eq == std::string::npos || eq == 0 || eq > 31) return usage();
    const std::string name = item.substr(0, eq);
    std::string rest = item.substr(eq + 1), mode;
    // The mode is cut off before the '+' is looked for, so in "A.ppm+B.pgm:8" it applies to the
    // whole item and not to the alpha path.
    if (size_t colon = rest.rfind(':'); colon != std::string::npos) {
      mode = rest.substr(colon + 1);
      rest = rest.substr(0, colon);
    }
    std::string alphaPath;
    if (size_t plus = rest.find('+'); plus != std::string::npos) {
      alphaPath = rest.substr(plus + 1);
      rest = rest.substr(0, plus);
    }
    Picture pic, alpha;
    if (!readNetpbm(rest, "P6", 3, &pic)) return 1;
    if (!alphaPath.empty()) {
      if (!readNetpbm(alphaPath, "P5", 1, &alpha)) return 1;
      if (alpha.width != pic.width || alpha.height != pic.height) {
        std::fprintf(stderr, "imgArchive: %s is not the size of %s\n", alphaPath.c_str(), rest.c_str());
        return 1;
      }
    }
    // Points into this pass's alpha picture; null stands for an item without an alpha plane.
    const uint8_t* a = alphaPath.empty() ? nullptr : alpha.bytes.data();
    if (mode.empty()) {
      std::vector<uint16_t> pixels;
      for (size_t k = 0; k < pic.bytes.size(); k += 3)
        pixels.push_back(rgb565(pic.bytes[k], pic.bytes[k + 1], pic.bytes[k + 2]));
      contents.images.push_back(qImgArchiveItem16(name, pic.width, pic.height, pixels.data(), a));
    } else if (mode == "8" || mode == "shared") {
      std::vector<uint16_t> own;
      std::vector<uint8_t> indices;
      // "own" starts empty for each item, while "shared" lives outside the loop and keeps growing.
      std::vector<uint16_t>* palette = mode == "8" ? &own : &shared;
      if (!indexColours(pic, palette, &indices)) {
        std::fprintf(stderr, "imgArchive: more than 256 colours for %s\n", name.c_str());
        return 1;
      }
      // An own palette is handed over with index -1; a shared item instead names archive palette
      // 0, which is added only after the loop, once all items have filled it.
      contents.images.push_back(mode == "8"
                                    ? qImgArchiveItem8(name, pic.width, pic.height, indices.data(), -1, own.data(),
                                                       static_cast<int>(own.size()), a)
                                    : qImgArchiveItem8(name, pic.width, pic.height, indices.data(), 0, nullptr, 0, a));
    } else {
      return usage();
    }
  }
  if (!shared.empty()) {
    // Padding with zeros keeps the indices already given out valid, since entries are only ever
    // appended.
    shared.resize(QIMG_PALETTE_ENTRIES, 0);
    contents.palettes.push_back(shared);
  }
  if (!qImgArchiveWrite(argv[2], contents)) {
    std::fprintf(stderr, "imgArchive: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "pack") == 0) return pack(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "sample") == 0) return imgsample::writeSample(argv[2]);
  return usage();
}
