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
// sample writes the sample data set's archives: common\fonts\rimage.qbd (font sheets drawn
// with the system's outline font, a pointer with alpha, a paletted backdrop) and
// common\textures\texture.qbd (procedural textures, an animated fire_1..fire_3 chain).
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
#include "qImage.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: imgArchive pack <archive.qbd> NAME=FILE.ppm[+ALPHA.pgm][:8|:shared]...\n"
               "       imgArchive sample <data folder>\n");
  return 2;
}

uint16_t rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// ---- netpbm input ----------------------------------------------------------------------------

struct Picture {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> bytes;
};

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
    ok = out->width > 0 && out->height > 0 && out->width <= 0x7FFF && out->height <= 0x7FFF;
  }
  if (ok) {
    out->bytes.resize(static_cast<size_t>(out->width) * out->height * channels);
    ok = std::fread(out->bytes.data(), 1, out->bytes.size(), f) == out->bytes.size();
  }
  std::fclose(f);
  if (!ok) std::fprintf(stderr, "imgArchive: %s is no 8-bit binary %s file\n", path.c_str(), magic);
  return ok;
}

// Adds the picture's colours to a palette; false when it would exceed 256 entries.
bool indexColours(const Picture& p, std::vector<uint16_t>* palette, std::vector<uint8_t>* indices) {
  std::map<uint16_t, int> index;
  for (size_t k = 0; k < palette->size(); ++k) index[(*palette)[k]] = static_cast<int>(k);
  indices->clear();
  for (size_t i = 0; i < p.bytes.size(); i += 3) {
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
    const uint8_t* a = alphaPath.empty() ? nullptr : alpha.bytes.data();
    if (mode.empty()) {
      std::vector<uint16_t> pixels;
      for (size_t k = 0; k < pic.bytes.size(); k += 3)
        pixels.push_back(rgb565(pic.bytes[k], pic.bytes[k + 1], pic.bytes[k + 2]));
      contents.images.push_back(qImgArchiveItem16(name, pic.width, pic.height, pixels.data(), a));
    } else if (mode == "8" || mode == "shared") {
      std::vector<uint16_t> own;
      std::vector<uint8_t> indices;
      std::vector<uint16_t>* palette = mode == "8" ? &own : &shared;
      if (!indexColours(pic, palette, &indices)) {
        std::fprintf(stderr, "imgArchive: more than 256 colours for %s\n", name.c_str());
        return 1;
      }
      contents.images.push_back(mode == "8"
                                    ? qImgArchiveItem8(name, pic.width, pic.height, indices.data(), -1, own.data(),
                                                       static_cast<int>(own.size()), a)
                                    : qImgArchiveItem8(name, pic.width, pic.height, indices.data(), 0, nullptr, 0, a));
    } else {
      return usage();
    }
  }
  if (!shared.empty()) {
    shared.resize(QIMG_PALETTE_ENTRIES, 0);
    contents.palettes.push_back(shared);
  }
  if (!qImgArchiveWrite(argv[2], contents)) {
    std::fprintf(stderr, "imgArchive: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

// ---- the sample data set ---------------------------------------------------------------------

// A font sheet: the glyphs '!' to '~' side by side, each followed by one empty column. A
// column left empty inside a glyph (the gap of '"') gets a dark pixel on the bottom row, so
// that the engine's scan sees one glyph. The sheet is at least 95 x (space + 1) wide, so the
// engine's space width matches the face's.
qImgArchiveItem fontSheet(const std::string& name, int pixelHeight, int weight, uint32_t color) {
  plFontDesc d;
  d.height = -pixelHeight;
  d.weight = weight;
  std::strcpy(d.face, "Arial");
  plFont* font = plTextCreateFont(d);
  plTextMetrics m{pixelHeight + 4, pixelHeight, 4};
  if (font) plTextGetMetrics(font, &m);
  const int h = m.height;
  std::vector<std::vector<uint16_t>> glyphs;  // column-major glyph pictures
  for (int c = '!'; c <= '~'; ++c) {
    const std::string text(1, static_cast<char>(c));
    int w = 0;
    std::vector<uint16_t> cell;
    if (font) {
      plTextMeasure(font, text, &w, nullptr);
      w = std::max(w + 2, 2);
      cell.assign(static_cast<size_t>(w) * h, 0);
      plTextTarget t{cell.data(), w, h, w * 2, 6};
      plTextDraw(font, t, 1, 0, text, color);
    } else {
      w = std::max(2, pixelHeight / 2);  // no outline font: a block per glyph
      cell.assign(static_cast<size_t>(w) * h, rgb565(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    }
    // Trim empty columns at both ends, keep at least one column.
    auto columnEmpty = [&](int x) {
      for (int y = 0; y < h; ++y)
        if (cell[static_cast<size_t>(y) * w + x]) return false;
      return true;
    };
    int first = 0, last = w - 1;
    while (first < last && columnEmpty(first)) ++first;
    while (last > first && columnEmpty(last)) --last;
    std::vector<uint16_t> glyph;
    for (int x = first; x <= last; ++x) {
      const bool empty = columnEmpty(x);
      for (int y = 0; y < h; ++y) {
        uint16_t v = cell[static_cast<size_t>(y) * w + x];
        if (empty && y == h - 1) v = rgb565(8, 8, 8);
        glyph.push_back(v);
      }
    }
    glyphs.push_back(std::move(glyph));
  }
  int spaceAdvance = pixelHeight / 3;
  if (font) plTextMeasure(font, " ", &spaceAdvance, nullptr);
  plTextFreeFont(font);
  int width = 0;
  for (auto& g : glyphs) width += static_cast<int>(g.size()) / h + 1;
  width = std::max(width, QIMG_FONT_GLYPHS * (spaceAdvance + 1));
  std::vector<uint16_t> pixels(static_cast<size_t>(width) * h, 0);
  int x = 0;
  for (auto& g : glyphs) {
    const int gw = static_cast<int>(g.size()) / h;
    for (int gx = 0; gx < gw; ++gx)
      for (int y = 0; y < h; ++y) pixels[static_cast<size_t>(y) * width + x + gx] = g[static_cast<size_t>(gx) * h + y];
    x += gw + 1;
  }
  return qImgArchiveItem16(name, width, h, pixels.data());
}

qImgArchiveItem pointer() {
  const int n = 16;
  std::vector<uint16_t> px(n * n, 0);
  std::vector<uint8_t> alpha(n * n, 0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x <= y && x < n; ++x) {
      const bool edge = x == 0 || x == y || y == n - 1;
      px[y * n + x] = edge ? rgb565(20, 20, 20) : rgb565(240, 240, 200);
      alpha[y * n + x] = edge ? 255 : 200;
    }
  return qImgArchiveItem16("pointer", n, n, px.data(), alpha.data());
}

// A palette running from deep blue through orange to white.
std::vector<uint16_t> warmPalette() {
  std::vector<uint16_t> p(QIMG_PALETTE_ENTRIES);
  for (int i = 0; i < QIMG_PALETTE_ENTRIES; ++i) {
    const double t = i / 255.0;
    const int r = static_cast<int>(255 * std::min(1.0, t * 1.6));
    const int g = static_cast<int>(255 * std::max(0.0, t * 1.4 - 0.4));
    const int b = static_cast<int>(255 * std::max(0.0, 0.5 - t) + 255 * std::max(0.0, t - 0.8) * 2.5);
    p[i] = rgb565(r, g, std::min(b, 255));
  }
  return p;
}

// The engine's generator, so the sample is the same on every machine.
struct Random {
  uint32_t state = 1;
  int next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

int sample(const char* dataDir) {
  const std::string root = std::string(dataDir) + "/common/";
  if (!plMkdirs((root + "fonts").c_str()) || !plMkdirs((root + "textures").c_str())) {
    std::fprintf(stderr, "imgArchive: cannot make the folders under %s\n", dataDir);
    return 1;
  }
  Random rnd;
  // Screen art and font sheets.
  qImgArchiveContents images;
  images.palettes.push_back(warmPalette());
  images.images.push_back(fontSheet("font_small", 12, 400, 0xF0F0F0));
  images.images.push_back(fontSheet("font_large", 18, 700, 0x40C8FF));
  images.images.push_back(pointer());
  {
    const int w = 64, h = 48;
    std::vector<uint8_t> idx(w * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        idx[y * w + x] = static_cast<uint8_t>(((y * 255) / (h - 1)) ^ (((x / 8 + y / 8) & 1) * 16));
    images.images.push_back(qImgArchiveItem8("backdrop", w, h, idx.data(), 0));
  }
  // World textures.
  qImgArchiveContents textures;
  textures.palettes.push_back(warmPalette());
  {
    const int n = 64;
    std::vector<uint16_t> px(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const int v = 70 + ((x / 8 + y / 8) & 1) * 30 + rnd.next() % 24;
        px[y * n + x] = rgb565(v / 2, v, v / 3);
      }
    textures.images.push_back(qImgArchiveItem16("ground", n, n, px.data()));
  }
  {
    const int n = 32;
    std::vector<uint8_t> idx(n * n);
    for (auto& v : idx) v = static_cast<uint8_t>(40 + rnd.next() % 60);
    textures.images.push_back(qImgArchiveItem8("rock", n, n, idx.data(), 0));
  }
  for (int frame = 1; frame <= 3; ++frame) {
    const int n = 32;
    std::vector<uint16_t> px(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) {
        const double flame = std::sin(x * 0.4 + frame * 2.1) * 4 + (n - y) * 7;
        const int heat = std::clamp(static_cast<int>(255 - flame) + rnd.next() % 32, 0, 255);
        px[y * n + x] = rgb565(heat, heat * heat / 400, heat > 220 ? heat - 100 : 0);
      }
    textures.images.push_back(qImgArchiveItem16("fire_" + std::to_string(frame), n, n, px.data()));
  }
  {
    const int n = 32;
    std::vector<uint16_t> px(n * n, rgb565(120, 180, 220));
    std::vector<uint8_t> alpha(n * n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) alpha[y * n + x] = (x == 0 || y == 0 || x == n - 1 || y == n - 1) ? 255 : 96;
    textures.images.push_back(qImgArchiveItem16("glass", n, n, px.data(), alpha.data()));
  }
  if (!qImgArchiveWrite((root + "fonts/rimage.qbd").c_str(), images) ||
      !qImgArchiveWrite((root + "textures/texture.qbd").c_str(), textures)) {
    std::fprintf(stderr, "imgArchive: cannot write the sample archives under %s\n", dataDir);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "pack") == 0) return pack(argc, argv);
  if (argc == 3 && std::strcmp(argv[1], "sample") == 0) return sample(argv[2]);
  return usage();
}
