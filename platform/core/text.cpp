// Outline-font text into 16-bit buffers, on FreeType with the DejaVu fonts.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/plCore.h"
#include "core/plText.h"

#ifdef KORV3_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#endif

#ifdef KORV3_HAVE_FREETYPE

// The glyphs' per-pixel loops carry no coverage hooks when built with clang (the fuzz build):
// a dialog's texts drawn per input ran a hook per pixel, a large part of the input's time,
// for branches on coverage values that tell the fuzzer nothing. The address and
// undefined-behaviour checks stay.
#if defined(__clang__)
#define PL_TEXT_PIXEL_LOOP __attribute__((no_sanitize("coverage")))
#else
#define PL_TEXT_PIXEL_LOOP
#endif

namespace {

std::mutex gTextMutex;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The DejaVu file for a description: serif, mono or sans; bold from weight 600.
std::string fileNameFor(const plFontDesc& d) {
  const std::string face = lower(std::string_view(d.face, strnlen(d.face, sizeof d.face)));
  auto has = [&](const char* word) { return face.find(word) != std::string::npos; };
  const int family = d.pitchAndFamily & 0xF0;
  std::string base = "DejaVuSans";
  if (has("mono") || has("courier") || has("consol") || has("terminal") || has("fixed") || has("typewriter") ||
      (d.pitchAndFamily & 3) == 1 || family == 0x30)
    base = "DejaVuSansMono";
  else if (has("times") || has("serif") || has("roman") || has("georgia") || has("garamond") || has("book") ||
           family == 0x10)
    base = has("sans") ? "DejaVuSans" : "DejaVuSerif";
  return base + (d.weight >= 600 ? "-Bold" : "") + ".ttf";
}

// The first directory holding the file: $KORV3_FONT_DIR, then the system's font folders.
std::string searchFontFile(const std::string& name) {
  std::vector<std::string> dirs;
  if (const char* env = std::getenv("KORV3_FONT_DIR")) dirs.emplace_back(env);
  dirs.emplace_back("/usr/share/fonts/truetype/dejavu");
  dirs.emplace_back("/usr/share/fonts/dejavu");
  dirs.emplace_back("/usr/local/share/fonts");
  for (const std::string& dir : dirs) {
    std::string path = dir + "/" + name;
    if (plFileExists(path.c_str())) return path;
  }
  return "";
}

// The same search, remembered per name and font folder: a menu screen makes dozens of fonts.
// A file not found is searched for again next time (it may have been installed since).
std::string findFontFile(const std::string& name) {
  static std::unordered_map<std::string, std::string> found;
  const char* env = std::getenv("KORV3_FONT_DIR");
  const std::string key = (env ? env : "") + std::string(1, '\0') + name;
  if (auto it = found.find(key); it != found.end()) return it->second;
  std::string path = searchFontFile(name);
  if (!path.empty()) found.emplace(key, path);
  return path;
}

uint16_t pixelOf(uint32_t color, int greenBits) {
  const uint32_t r = color & 0xFF, g = (color >> 8) & 0xFF, b = (color >> 16) & 0xFF;
  if (greenBits == 6) return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

// Mixes src over dst by coverage a (0..255), channel by channel.
uint16_t blend(uint16_t dst, uint16_t src, int a, int greenBits) {
  const int gShift = 5, rShift = greenBits == 6 ? 11 : 10;
  const int gMask = greenBits == 6 ? 0x3F : 0x1F;
  auto mix = [a](int d, int s) { return (d * (255 - a) + s * a + 127) / 255; };
  const int r = mix((dst >> rShift) & 0x1F, (src >> rShift) & 0x1F);
  const int g = mix((dst >> gShift) & gMask, (src >> gShift) & gMask);
  const int b = mix(dst & 0x1F, src & 0x1F);
  return static_cast<uint16_t>((r << rShift) | (g << gShift) | b);
}

PL_TEXT_PIXEL_LOOP void putPixel(const plTextTarget& t, int x, int y, uint16_t pixel, int coverage) {
  if (x < 0 || y < 0 || x >= t.width || y >= t.height || coverage <= 0) return;
  auto* row = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(t.pixels) + static_cast<ptrdiff_t>(y) * t.pitch);
  row[x] = coverage >= 255 ? pixel : blend(row[x], pixel, coverage, t.greenBits);
}

}  // namespace

// A rendered glyph kept per font: coverage bytes (255 or 0 for sharp fonts), placement and
// advance. Rendering a glyph once is what makes re-rendering a changed text cheap.
struct plGlyph {
  bool tried = false, ok = false;
  int left = 0, top = 0, advance = 0, width = 0, rows = 0;
  double advanceLength = 0;  // along the line, unrounded: what a turned line advances by
  std::vector<uint8_t> coverage;
};

struct plFont {
  std::string key;  // what fonts of the same look share (see plTextCreateFont)
  int users = 1;
  plFontDesc desc;  // what it was made from
  std::string file;
  FT_Face face = nullptr;
  bool sharp = true;
  bool underline = false, strikeOut = false;
  FT_Matrix matrix{0x10000, 0, 0, 0x10000};
  // The line's direction on the target (y down) and whether it is turned at all: an unturned
  // font keeps whole-pixel advances.
  double lineX = 1, lineY = 0;
  bool turned = false;
  plTextMetrics metrics{};
  plGlyph glyphs[256];
};

namespace {

FT_Library gLibrary = nullptr;
int gFontCount = 0;
// Fonts made, by what sets their look: a description asked for again shares the face, its
// size and its rendered glyphs (opening a face reads the font file).
std::unordered_map<std::string, plFont*> gFonts;

bool libraryUp() {
  if (gLibrary) return true;
  return FT_Init_FreeType(&gLibrary) == 0;
}

void libraryDownIfUnused() {
  if (gFontCount == 0 && gLibrary) {
    FT_Done_FreeType(gLibrary);
    gLibrary = nullptr;
  }
}

bool loadGlyph(plFont* f, unsigned char c) {
  FT_Set_Transform(f->face, &f->matrix, nullptr);
  const FT_Int32 load = FT_LOAD_DEFAULT | (f->sharp ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  if (FT_Load_Char(f->face, c, load) != 0) return false;
  return FT_Render_Glyph(f->face->glyph, f->sharp ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
}

int advanceOf(const plFont* f) { return static_cast<int>((f->face->glyph->advance.x + 32) >> 6); }

// A rendered glyph's bitmap as one coverage byte per pixel.
PL_TEXT_PIXEL_LOOP void copyCoverage(const FT_Bitmap& bm, int width, int rows, uint8_t* out) {
  for (int row = 0; row < rows; ++row) {
    const unsigned char* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
    uint8_t* dst = out + static_cast<size_t>(row) * width;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int col = 0; col < width; ++col) dst[col] = (src[col >> 3] & (0x80 >> (col & 7))) ? 255 : 0;
    } else {
      std::memcpy(dst, src, static_cast<size_t>(width));
    }
  }
}

// The glyph of a character, rendered on first use (the caller holds the text mutex).
const plGlyph* glyphOf(plFont* f, unsigned char c) {
  plGlyph& g = f->glyphs[c];
  if (g.tried) return g.ok ? &g : nullptr;
  g.tried = true;
  if (!loadGlyph(f, c)) return nullptr;
  const FT_GlyphSlot slot = f->face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.advance = advanceOf(f);
  g.advanceLength = std::hypot(static_cast<double>(slot->advance.x), static_cast<double>(slot->advance.y)) / 64.0;
  if (f->turned) g.advance = static_cast<int>(std::lround(g.advanceLength));
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.coverage.assign(static_cast<size_t>(g.width) * g.rows, 0);
  copyCoverage(bm, g.width, g.rows, g.coverage.data());
  g.ok = true;
  return &g;
}

void freeFont(plFont* font) {
  if (!font->key.empty()) gFonts.erase(font->key);
  if (font->face) {
    FT_Done_Face(font->face);
    --gFontCount;
  }
  delete font;
  libraryDownIfUnused();
}

}  // namespace

bool plTextAvailable() {
  std::lock_guard<std::mutex> g(gTextMutex);
  if (findFontFile("DejaVuSans.ttf").empty() || !libraryUp()) return false;
  libraryDownIfUnused();
  return true;
}

plFont* plTextCreateFont(const plFontDesc& asked) {
  // Sizes are held to kMaxFontPixels (a glyph that size is half a 640 x 480 screen): a damaged
  // definition asking for a font thousands of pixels tall made every glyph of it megabytes.
  plFontDesc desc = asked;
  desc.height = std::clamp(desc.height, -kMaxFontPixels, kMaxFontPixels);
  desc.width = std::clamp(desc.width, -kMaxFontPixels, kMaxFontPixels);
  std::lock_guard<std::mutex> g(gTextMutex);
  std::string name = fileNameFor(desc);
  std::string path = findFontFile(name);
  if (path.empty() && desc.weight >= 600) path = findFontFile(name.substr(0, name.find("-Bold")) + ".ttf");
  if (path.empty() || !libraryUp()) return nullptr;
  const bool sharp = !(desc.quality == 4 || desc.quality == 5);
  std::string key = path;
  for (int v : {desc.height, desc.width, desc.height < 0 ? 1 : 0, desc.italic ? 1 : 0, sharp ? 1 : 0,
                desc.underline ? 1 : 0, desc.strikeOut ? 1 : 0, desc.escapement % 3600, desc.orientation % 3600})
    key += "/" + std::to_string(v);
  if (auto it = gFonts.find(key); it != gFonts.end()) {
    ++it->second->users;
    return it->second;
  }
  auto* f = new plFont();
  f->file = path;
  f->desc = desc;
  if (FT_New_Face(gLibrary, path.c_str(), 0, &f->face) != 0) {
    delete f;
    libraryDownIfUnused();
    return nullptr;
  }
  ++gFontCount;
  FT_Size_RequestRec req{};
  if (desc.height < 0) {
    req.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    req.height = static_cast<FT_Long>(-desc.height) * 64;
  } else {
    req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    req.height = static_cast<FT_Long>(desc.height > 0 ? desc.height : 16) * 64;
  }
  if (FT_Request_Size(f->face, &req) != 0) {
    freeFont(f);
    return nullptr;
  }
  // A requested average width scales the glyphs horizontally; italic slants them.
  if (desc.width > 0) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
    const double avg = os2 && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : f->face->units_per_EM / 2.0;
    const double natural = avg * f->face->size->metrics.x_ppem / f->face->units_per_EM;
    if (natural > 0) f->matrix.xx = static_cast<FT_Fixed>(desc.width / natural * 65536.0 + 0.5);
  }
  if (desc.italic) f->matrix.xy = 0x3800;  // about 12 degrees
  // Each character is turned by the orientation (FreeType's y axis points up, so a positive
  // angle turns counter-clockwise on the target too); the line follows the escapement.
  if (desc.orientation % 3600 != 0) {
    const double a = desc.orientation * 3.14159265358979323846 / 1800.0;
    const double c = std::cos(a), sn = std::sin(a);
    const FT_Matrix m = f->matrix;
    auto fixed = [](double v) { return static_cast<FT_Fixed>(std::lround(v * 65536.0)); };
    f->matrix.xx = fixed(c * m.xx / 65536.0 - sn * m.yx / 65536.0);
    f->matrix.xy = fixed(c * m.xy / 65536.0 - sn * m.yy / 65536.0);
    f->matrix.yx = fixed(sn * m.xx / 65536.0 + c * m.yx / 65536.0);
    f->matrix.yy = fixed(sn * m.xy / 65536.0 + c * m.yy / 65536.0);
  }
  if (desc.escapement % 3600 != 0 || desc.orientation % 3600 != 0) {
    const double e = desc.escapement * 3.14159265358979323846 / 1800.0;
    f->lineX = std::cos(e);
    f->lineY = -std::sin(e);
    f->turned = true;
  }
  f->sharp = sharp;
  f->underline = desc.underline;
  f->strikeOut = desc.strikeOut;
  const FT_Size_Metrics& m = f->face->size->metrics;
  f->metrics.ascent = static_cast<int>((m.ascender + 63) >> 6);
  f->metrics.descent = static_cast<int>((-m.descender + 63) >> 6);
  f->metrics.height = f->metrics.ascent + f->metrics.descent;
  f->metrics.internalLeading = std::max(0, f->metrics.height - static_cast<int>(m.y_ppem));
  f->metrics.externalLeading = 0;
  f->key = key;
  gFonts.emplace(key, f);
  return f;
}

void plTextFreeFont(plFont* font) {
  if (!font) return;
  std::lock_guard<std::mutex> g(gTextMutex);
  if (--font->users == 0) freeFont(font);
}

void plTextMeasure(plFont* font, std::string_view text, int* width, int* height) {
  int w = 0;
  if (font) {
    std::lock_guard<std::mutex> g(gTextMutex);
    double along = 0;
    for (char c : text)
      if (const plGlyph* gl = glyphOf(font, static_cast<unsigned char>(c))) {
        w += gl->advance;
        along += gl->advanceLength;
      }
    if (font->turned) w = static_cast<int>(std::lround(along));
  }
  if (width) *width = w;
  if (height) *height = font ? font->metrics.height : 0;
}

namespace {

// A turned line: the pen walks from (x, y) + ascent along the line's downward normal, in
// steps of each glyph's advance along the line's direction.
PL_TEXT_PIXEL_LOOP int drawTurned(plFont* font, const plTextTarget& target, int x, int y, std::string_view text,
                                  uint16_t pixel) {
  const double dx = font->lineX, dy = font->lineY;
  // The normal pointing down the characters (for an unturned line, +y on the target).
  const double nx = -dy, ny = dx;
  const double startX = x + nx * font->metrics.ascent, startY = y + ny * font->metrics.ascent;
  double along = 0;
  for (char c : text) {
    const plGlyph* gl = glyphOf(font, static_cast<unsigned char>(c));
    if (!gl) continue;
    const int left = static_cast<int>(std::lround(startX + dx * along)) + gl->left;
    const int top = static_cast<int>(std::lround(startY + dy * along)) - gl->top;
    const uint8_t* cov = gl->coverage.data();
    for (int row = 0; row < gl->rows; ++row, cov += gl->width)
      for (int col = 0; col < gl->width; ++col)
        if (cov[col]) putPixel(target, left + col, top + row, pixel, cov[col]);
    along += gl->advanceLength;
  }
  const int thickness = std::max(1, font->metrics.height / 16);
  auto line = [&](double offset) {
    for (int t = 0; t < thickness; ++t)
      for (double s = 0; s < along; s += 0.5)
        putPixel(target, static_cast<int>(std::lround(startX + dx * s + nx * (offset + t))),
                 static_cast<int>(std::lround(startY + dy * s + ny * (offset + t))), pixel, 255);
  };
  if (font->underline) line(std::max(1, font->metrics.descent / 3));
  if (font->strikeOut) line(-font->metrics.ascent / 3.0);
  return static_cast<int>(std::lround(along));
}

}  // namespace

PL_TEXT_PIXEL_LOOP int plTextDraw(plFont* font, const plTextTarget& target, int x, int y, std::string_view text,
                                  uint32_t color) {
  if (!font || !target.pixels) return 0;
  std::lock_guard<std::mutex> g(gTextMutex);
  const uint16_t pixel = pixelOf(color, target.greenBits);
  if (font->turned) return drawTurned(font, target, x, y, text, pixel);
  const int baseline = y + font->metrics.ascent;
  int pen = x;
  for (char c : text) {
    const plGlyph* gl = glyphOf(font, static_cast<unsigned char>(c));
    if (!gl) continue;
    const int left = pen + gl->left, top = baseline - gl->top;
    const uint8_t* cov = gl->coverage.data();
    for (int row = 0; row < gl->rows; ++row, cov += gl->width) {
      const int py = top + row;
      if (py < 0 || py >= target.height) continue;
      for (int col = 0; col < gl->width; ++col)
        if (cov[col]) putPixel(target, left + col, py, pixel, cov[col]);
    }
    pen += gl->advance;
  }
  const int thickness = std::max(1, font->metrics.height / 16);
  auto line = [&](int lineY) {
    for (int t = 0; t < thickness; ++t)
      for (int px = x; px < pen; ++px) putPixel(target, px, lineY + t, pixel, 255);
  };
  if (font->underline) line(baseline + std::max(1, font->metrics.descent / 3));
  if (font->strikeOut) line(baseline - font->metrics.ascent / 3);
  return pen - x;
}

const char* plTextFontFile(const plFont* font) { return font ? font->file.c_str() : ""; }

bool plTextGetDesc(const plFont* font, plFontDesc* out) {
  if (!font || !out) return false;
  *out = font->desc;  // set once when the font is made
  return true;
}

bool plTextGetMetrics(const plFont* font, plTextMetrics* out) {
  if (!font || !out) return false;
  *out = font->metrics;
  return true;
}

#else  // no FreeType: no font can be made

struct plFont {};

bool plTextAvailable() { return false; }
plFont* plTextCreateFont(const plFontDesc&) { return nullptr; }
void plTextFreeFont(plFont*) {}
bool plTextGetDesc(const plFont*, plFontDesc*) { return false; }
const char* plTextFontFile(const plFont*) { return ""; }
bool plTextGetMetrics(const plFont*, plTextMetrics*) { return false; }
void plTextMeasure(plFont*, std::string_view, int* width, int* height) {
  if (width) *width = 0;
  if (height) *height = 0;
}
int plTextDraw(plFont*, const plTextTarget&, int, int, std::string_view, uint32_t) { return 0; }

#endif
